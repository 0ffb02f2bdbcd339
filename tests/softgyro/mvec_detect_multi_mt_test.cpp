// Multi-frame motion detector on a pool of workers: the other slots track
// the newest frame in parallel, one task per slot, reading the current slot's
// base pyramid.
#include "softgyro/mvec_detect_multi_scene.h"

namespace {

using namespace mvec_multi_test;

TEST(MvecDetectMultiPool, SolvesSlidingSetOnPool) {
  Arena a(1u << 20);
  sg_test::Pool pool(a, 2);
  slidingSet(&pool, 0, 0);
}

TEST(MvecDetectMultiPool, SolvesSlidingSetWithBaseSlotOnPool) {
  Arena a(1u << 20);
  sg_test::Pool pool(a, 3);
  slidingSet(&pool, 1, 1);
}

}  // namespace
