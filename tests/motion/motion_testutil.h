// Helpers of the motion tests: an arena over a heap buffer, and points of a
// synthetic scene.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"

namespace motion_test {

struct TestArena {
  explicit TestArena(uint32_t bytes = 8u << 20);
  ~TestArena();
  tav_Heap2* heap() { return &env; }
  std::vector<uint8_t> buffer;
  tav_Environment env;
};

// Deterministic pseudo-random numbers in [lo, hi).
struct Lcg {
  uint64_t state;
  explicit Lcg(uint64_t seed) : state(seed) {}
  double next(double lo, double hi) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return lo + (hi - lo) * (double)(state >> 11) * (1.0 / 9007199254740992.0);
  }
};

// Maps a point through a homography (row-major, nine doubles).
void applyHomography(const double* h, double x, double y, double* ox, double* oy);

// Largest element difference of two homographies after both are scaled to
// element 8 = 1.
double homographyDistance(const double* a, const double* b);

}  // namespace motion_test
