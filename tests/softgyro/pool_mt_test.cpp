// The soft gyro's work forked onto a pool of workers (shrink, normalise,
// reduce, corner response, point tracking) gives the results of the calling
// thread alone, frame after frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "softgyro/softgyro_testutil.h"
#include "softgyro/tav_softgyro.h"

using namespace sg_test;

// Feeds the same frames to two trackers that differ only in their executor and compares them after
// each frame. A tracker carries state from frame to frame, so a difference may also surface later
// than the frame that caused it.
TEST(SoftGyroPool, TrackingOnWorkersMatchesTheCallingThread) {
  constexpr int32_t W = 320, H = 240;
  Camera cam{W, H, 61};
  std::vector<std::vector<uint8_t>> frames(4);
  for (int i = 0; i < 4; ++i) renderFrame(cam, i * 0.02, 0.004 * i, -0.003 * i, frames[i]);
  Arena a;
  Pool pool(a, 3);
  tav_SoftGyro plain, forked;
  for (tav_SoftGyro* sg : {&plain, &forked}) {
    tav_construct_SoftGyro(sg, &a.env);
    sg->modelType = 4;
    sg->fitKind = 3;
    // The frame has 76800 pixels, four times this target.
    sg->targetPixels = 19200;
  }
  // Set before init and the first image, so that all the work on frames can use the pool.
  forked.executor = &pool.p;
  ASSERT_EQ(0u, tav_SoftGyro_init(&plain, W, H));
  ASSERT_EQ(0u, tav_SoftGyro_init(&forked, W, H));
  tav_Image f0 = wrapNv12(a, W, H, frames[0]);
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&plain, &f0));
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&forked, &f0));
  for (int i = 1; i < 4; ++i) {
    tav_Image f = wrapNv12(a, W, H, frames[i]);
    ASSERT_EQ(0u, tav_SoftGyro_addImage(&plain, &f));
    ASSERT_EQ(0u, tav_SoftGyro_addImage(&forked, &f));
    tav_Mvec8Real p, q;
    tav_SoftGyro_outputMvecReal(&plain, &p);
    tav_SoftGyro_outputMvecReal(&forked, &q);
    // The comparison is bitwise, so even a floating-point sum taken in another order would fail.
    EXPECT_EQ(0, std::memcmp(p.m, q.m, sizeof p.m)) << "frame " << i;
    EXPECT_EQ(plain.failureBits, forked.failureBits);
  }
  tav_destruct_SoftGyro(&plain);
  tav_destruct_SoftGyro(&forked);
}
