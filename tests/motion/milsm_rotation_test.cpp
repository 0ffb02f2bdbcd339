// The rotation models (types 4 and 5): angles held fixed, the base-relative
// mode, starting motions, and the fixed-point model's integer path and
// single steps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "foundation/tav_status.h"
#include "milsm_scene_testutil.h"
#include "motion/tav_milsm.h"
#include "motion/tav_milsm8r.h"
#include "motion/tav_milsm8r_fixed_point.h"
#include "motion_testutil.h"

namespace {

using namespace motion_test;

uint32_t failureCode(tav_MILsm* m) {
  uint32_t c = 99;
  tav_MILsm_getFailureCode(m, &c);
  return c;
}

tav_Mvec8Real motionOf(const Mat3& h) {
  tav_Mvec8Real m;
  tav_Mvec8Real_setIdentity(&m);
  for (int i = 0; i < 9; ++i) m.m[i] = h[i];
  return m;
}

TEST(MILsm8R, OutputAnglesAreTheTrueAngles) {
  TestArena arena;
  tav_MILsm m;
  tav_construct_MILsm(&m, arena.heap());
  Scene s;
  s.width = 640, s.height = 480, s.aov = 61.0;
  s.truth = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, rotationMotion(s, 0.12, -0.07, 0.05), rotationMotion(s, 0.25, 0.04, -0.03)};
  ASSERT_EQ(tav_MILsm_init(&m, 4, 3), TAV_OK);
  tav_MILsm_setCameraParam(&m, s.width, s.height, s.aov);
  feed(&m, makeCorrespondences(s, starAndChain(3), 30, 0, 0, 2), AddKind::Real);
  ASSERT_EQ(tav_MILsm_solve(&m), TAV_OK);
  ASSERT_EQ(failureCode(&m), 0u);
  tav_Mvec8Real out;
  tav_MILsm_outputMvecReal(&m, &out, 2);
  EXPECT_NEAR(out.yaw, 0.25, 1e-9);
  EXPECT_NEAR(out.pitch, 0.04, 1e-9);
  EXPECT_NEAR(out.roll, -0.03, 1e-9);
  EXPECT_LT(homographyDistance(out.m, s.truth[2].data()), 1e-9);
  // The rotation behind a homography, K^-1 H K / f up to scale.
  double rot[9], ref[9];
  ASSERT_EQ(tav_MILsm8R_calcRotMat(static_cast<tav_MILsm8R*>(m.model), rot, &out), TAV_OK);
  tav_Mvec8Real_rotationFromAngles(ref, 0.25, 0.04, -0.03, 0);
  double scale = rot[8] / ref[8];
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(rot[i], scale * ref[i], 1e-9) << i;
  tav_MILsm_outputMvecReal(&m, &out, 0);
  EXPECT_EQ(out.yaw, 0.0);
  EXPECT_EQ(out.m[0], 1.0);
  // Indices the rotation model refuses.
  EXPECT_EQ(tav_MILsm_clearBlock(&m, 0, 1), TAV_E_UNSUPPORTED);
  tav_destruct_MILsm(&m);
}

TEST(MILsm8R, FixedAngleKeepsItsStartingValue) {
  TestArena arena;
  tav_MILsm m;
  tav_construct_MILsm(&m, arena.heap());
  Scene s;
  s.truth = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, rotationMotion(s, 0.1, -0.05, 0.08)};
  ASSERT_EQ(tav_MILsm_init(&m, 4, 2), TAV_OK);
  tav_MILsm_setCameraParam(&m, s.width, s.height, s.aov);
  // Start image 1 at roll 0.02 and hold its roll there.
  tav_Mvec8Real start;
  tav_Mvec8Real_setRotationAngle(&start, s.width, s.height, 0, 0.0, 0.0, 0.02, s.aov);
  ASSERT_EQ(tav_MILsm_setInitialMvecReal(&m, &start, 1), TAV_OK);
  auto* model = static_cast<tav_MILsm8R*>(m.model);
  model->fixedAngles[3 * 1 + 2] = 1;
  feed(&m, makeCorrespondences(s, {{0, 1}}, 40, 0, 0, 4), AddKind::Real);
  ASSERT_EQ(tav_MILsm_solve(&m), TAV_OK);
  EXPECT_EQ(failureCode(&m), 0u);
  tav_Mvec8Real out;
  tav_MILsm_outputMvecReal(&m, &out, 1);
  EXPECT_NEAR(out.roll, 0.02, 1e-9);
  EXPECT_NEAR(out.yaw, 0.1, 0.02);  // the free angles still fit the data
  EXPECT_NEAR(out.pitch, -0.05, 0.02);
  // Without the byte the same data gives the true roll.
  model->fixedAngles[5] = 0;
  tav_MILsm_setInitialMvecReal(&m, &start, 1);
  tav_MILsm_solve(&m);
  tav_MILsm_outputMvecReal(&m, &out, 1);
  EXPECT_NEAR(out.roll, 0.08, 1e-9);
  tav_destruct_MILsm(&m);
}

// With the base-relative flag, image 0 has the motion B: rays of image 0 are
// turned by its rotation, starting motions are absolute, and the outputs are
// still motions from image 0 to image k.
TEST(MILsm8R, BaseRelativeMode) {
  TestArena arena;
  tav_MILsm m;
  tav_construct_MILsm(&m, arena.heap());
  Scene world;
  const double absAngles[3][3] = {{0.2, -0.1, 0.05}, {0.3, -0.05, 0.02}, {0.42, -0.12, 0.0}};
  Mat3 abs[3];
  for (int k = 0; k < 3; ++k) abs[k] = rotationMotion(world, absAngles[k][0], absAngles[k][1], absAngles[k][2]);
  // Relative truth: image 0 to image k is abs[k] * abs[0]^-1.
  Scene rel = world;
  tav_Mvec8Real b = motionOf(abs[0]), bi, t;
  tav_Mvec8Real_inv(&bi, &b);
  for (int k = 0; k < 3; ++k) {
    tav_Mvec8Real a = motionOf(abs[k]);
    tav_Mvec8Real_mult(&t, &a, &bi);
    rel.truth.push_back({});
    for (int i = 0; i < 9; ++i) rel.truth[k][i] = t.m[i];
  }
  ASSERT_EQ(tav_MILsm_init(&m, 4, 3), TAV_OK);
  tav_MILsm_setCameraParam(&m, world.width, world.height, world.aov);
  static_cast<tav_MILsm8R*>(m.model)->baseRelative = 1;
  ASSERT_EQ(tav_MILsm_setInitialMvecReal(&m, &b, 0), TAV_OK);
  for (int k = 1; k < 3; ++k) {
    tav_Mvec8Real a = motionOf(abs[k]);
    ASSERT_EQ(tav_MILsm_setInitialMvecReal(&m, &a, k), TAV_OK);
  }
  // Before solving, the starting motions already give the relative motions.
  EXPECT_LT(outputError(&m, rel, 2), 1e-6);
  // Perturbed starts are pulled back to the truth by the data.
  tav_Mvec8Real off;
  tav_Mvec8Real_setRotationAngle(&off, world.width, world.height, 0, 0.35, -0.02, 0.04, world.aov);
  tav_MILsm_setInitialMvecReal(&m, &off, 1);
  feed(&m, makeCorrespondences(rel, starAndChain(3), 30, 0, 0, 8), AddKind::Real);
  ASSERT_EQ(tav_MILsm_solve(&m), TAV_OK);
  ASSERT_EQ(failureCode(&m), 0u);
  EXPECT_LT(outputError(&m, rel, 1), 1e-6);
  EXPECT_LT(outputError(&m, rel, 2), 1e-6);
  tav_destruct_MILsm(&m);
}

// A long chain of Q15 correspondences, each image linked only to the one
// before it and turned 0.02 rad further: the quantised input leaves the
// iteration's steps far below the step limit once it has converged, so the
// solve stops with failure word 0 (not 3) and every angle of every image
// is back within the spread that the Q15 rounding of the points allows.
TEST(MILsm8R, LongChainOfQ15CorrespondencesConverges) {
  constexpr int32_t kImages = 100, kW = 320, kH = 240;
  constexpr double kAov = 60.0;
  TestArena arena;
  tav_MILsm m;
  tav_construct_MILsm(&m, arena.heap());
  ASSERT_EQ(tav_MILsm_init(&m, 4, kImages), TAV_OK);
  tav_MILsm_setCameraParam(&m, kW, kH, kAov);
  auto angles = [](int32_t k) {
    return std::array<double, 3>{0.02 * k, 0.01 * (k % 3), 0.005 * (k % 5)};
  };
  std::vector<tav_Mvec8Real> motion(kImages);
  for (int32_t k = 0; k < kImages; ++k) {
    const auto a = angles(k);
    tav_Mvec8Real_setRotationAngle(&motion[k], kW, kH, 0, a[0], a[1], a[2], kAov);
  }
  Lcg rng(12345);
  for (int32_t k = 1; k < kImages; ++k) {
    tav_Mvec8Real back, rel;
    tav_Mvec8Real_inv(&back, &motion[k - 1]);
    tav_Mvec8Real_mult(&rel, &motion[k], &back);
    for (int p = 0; p < 50; ++p) {
      const double x = rng.next(40, 280), y = rng.next(30, 210);
      double xk, yk;
      tav_Mvec8Real_trans2DReal(&rel, &xk, &yk, x, y);
      ASSERT_EQ(tav_MILsm_addF32(&m, k - 1, (int32_t)(x * 32768), (int32_t)(y * 32768), k, (int32_t)(xk * 32768),
                                 (int32_t)(yk * 32768), 32768),
                TAV_OK);
    }
  }
  ASSERT_EQ(tav_MILsm_solve(&m), TAV_OK);
  EXPECT_EQ(failureCode(&m), 0u);
  double worst = 0;
  for (int32_t k = 1; k < kImages; ++k) {
    tav_Mvec8Real out;
    tav_MILsm_outputMvecReal(&m, &out, k);
    const auto a = angles(k);
    worst = std::fmax(worst, std::fabs(out.yaw - a[0]));
    worst = std::fmax(worst, std::fabs(out.pitch - a[1]));
    worst = std::fmax(worst, std::fabs(out.roll - a[2]));
  }
  EXPECT_LT(worst, 2e-6);
  tav_destruct_MILsm(&m);
}

TEST(MILsm8R, ChangeImageNumAndCopyAtTheModel) {
  TestArena arena;
  tav_MILsm8R a, b;
  tav_construct_MILsm8R(&a, arena.heap());
  tav_construct_MILsm8R(&b, arena.heap());
  EXPECT_EQ(a.failureCode, 4);
  EXPECT_EQ(a.focal, 250.0);
  EXPECT_EQ(a.stepLimit, 1e-12);
  EXPECT_EQ(tav_MILsm8R_init(&a, 1), TAV_E_INVALID_ARG);
  ASSERT_EQ(tav_MILsm8R_init(&a, 3), TAV_OK);
  ASSERT_EQ(tav_MILsm8R_init(&b, 4), TAV_OK);
  EXPECT_EQ(tav_MILsm8R_copy(&b, &a), TAV_E_INVALID_STATE);  // different counts: nothing copied
  EXPECT_EQ(b.imageNum, 4);
  tav_MILsm8R_addReal(&a, 1, 2, 10, 20, 30, 40, 1.0);
  tav_MILsm8R_addReal(&a, 0, 2, 50, 60, 70, 80, 1.0);
  a.angles[0] = 0.1, a.angles[5] = -0.2;
  a.fixedAngles[4] = 1;
  ASSERT_EQ(tav_MILsm8R_changeImageNum(&a, 5), TAV_OK);
  EXPECT_EQ(a.angles[0], 0.1);
  EXPECT_EQ(a.angles[5], -0.2);
  EXPECT_EQ(a.fixedAngles[4], 1);
  const tav_MILsm8RPairMoments& p = a.pairMoments[tav_MILsm8R_pairIndex(5, 1, 2)];
  EXPECT_EQ(p.count, 1);
  EXPECT_NE(p.cross[8], 0.0);
  for (int k = 6; k < 12; ++k) EXPECT_EQ(a.angles[k], 0.0);
  for (int k = 2 * 15; k < 4 * 15; ++k) EXPECT_EQ(a.imageMoments[k], 0.0);
  for (int j = 3; j < 5; ++j)
    for (int i = 1; i < j; ++i) EXPECT_EQ(a.pairMoments[tav_MILsm8R_pairIndex(5, i, j)].count, 0);
  // Adds in either order give the same moments.
  tav_MILsm8R c, d;
  tav_construct_MILsm8R(&c, arena.heap());
  tav_construct_MILsm8R(&d, arena.heap());
  tav_MILsm8R_init(&c, 3);
  tav_MILsm8R_init(&d, 3);
  tav_MILsm8R_addReal(&c, 1, 2, 10, 20, 30, 40, 0.5);
  tav_MILsm8R_addReal(&d, 2, 1, 30, 40, 10, 20, 0.5);
  for (int k = 0; k < 30; ++k) EXPECT_EQ(c.imageMoments[k], d.imageMoments[k]);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(c.pairMoments[0].cross[k], d.pairMoments[0].cross[k]);
  tav_destruct_MILsm8R(&a);
  tav_destruct_MILsm8R(&b);
  tav_destruct_MILsm8R(&c);
  tav_destruct_MILsm8R(&d);
  EXPECT_EQ(arena.env.usedBytes, 0u);
}

TEST(MILsm8RFixedPoint, CameraSizeChoosesTheAccumulationForGood) {
  TestArena arena;
  tav_MILsm8RFixedPoint m;
  EXPECT_EQ(tav_construct_MILsm8RFixedPoint(&m, nullptr), TAV_E_INVALID_ARG);
  tav_construct_MILsm8RFixedPoint(&m, arena.heap());
  ASSERT_EQ(tav_MILsm8RFixedPoint_init(&m, 2), TAV_OK);
  EXPECT_EQ(m.fixedPointAdd, 1);
  tav_MILsm8RFixedPoint_setCameraParam(&m, 80, 80, 60.0);
  EXPECT_EQ(m.fixedPointAdd, 1);
  EXPECT_EQ(m.centerXQ5, 40 * 32);
  EXPECT_EQ(m.focalQ5, (int32_t)(tav_Mvec8Real_focalLength(80, 80, 60.0) * 32 + 0.5));
  tav_MILsm8RFixedPoint_addF32(&m, 0, 10 << 15, 20 << 15, 1, 12 << 15, 21 << 15, 32768);
  EXPECT_NE(m.imageMoments[0].fixed[5], 0);  // zz of an integer ray
  EXPECT_EQ(m.imageMoments[0].real[5], 0.0);
  tav_MILsm8RFixedPoint_setCameraParam(&m, 81, 60, 60.0);
  EXPECT_EQ(m.fixedPointAdd, 0);
  tav_MILsm8RFixedPoint_setCameraParam(&m, 40, 30, 60.0);
  EXPECT_EQ(m.fixedPointAdd, 0);  // nothing sets it back
  tav_MILsm8RFixedPoint_clear(&m);
  tav_MILsm8RFixedPoint_addF32(&m, 0, 10 << 15, 20 << 15, 1, 12 << 15, 21 << 15, 32768);
  EXPECT_EQ(m.imageMoments[0].fixed[5], 0);
  EXPECT_GT(m.imageMoments[0].real[5], 0.0);
  int32_t block[6] = {0, 0, 0, 0, 0, 0};
  tav_MILsm8RFixedPoint_accumDiagF32(&m, block, 20 << 15, 15 << 15, 32768);
  EXPECT_EQ(block[5], ((32 * m.focalQ5) * m.focalQ5) >> 8);
  EXPECT_EQ(block[0], 0);  // the centre has no x offset
  EXPECT_EQ(tav_MILsm8RFixedPoint_clearBlock(&m, 0, 1), TAV_E_UNSUPPORTED);
  EXPECT_EQ(tav_MILsm8RFixedPoint_solve(nullptr), TAV_E_INVALID_ARG);
  tav_destruct_MILsm8RFixedPoint(&m);
  EXPECT_EQ(tav_MILsm8RFixedPoint_clear(&m), TAV_E_INVALID_STATE);
}

// Integer moments come back out exactly: shrunk from four images to three,
// the model holds the very accumulators of a model given only the three.
TEST(MILsm8RFixedPoint, ShrinkingTakesIntegerMomentsBackOutExactly) {
  TestArena arena;
  Scene s;
  s.width = 80, s.height = 60;
  s.truth = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, rotationMotion(s, 0.1, -0.05, 0.02), rotationMotion(s, 0.2, 0.03, -0.04),
             rotationMotion(s, 0.3, 0.01, 0.05)};
  auto corr = makeCorrespondences(s, {{0, 1}, {1, 2}, {2, 3}, {1, 3}, {0, 3}, {0, 2}}, 15, 0.3, 0, 5), kept = corr;
  std::erase_if(kept, [](const Correspondence& c) { return c.j >= 3; });
  tav_MILsm a, b;
  tav_construct_MILsm(&a, arena.heap());
  tav_construct_MILsm(&b, arena.heap());
  ASSERT_EQ(tav_MILsm_init(&a, 5, 4), TAV_OK);
  ASSERT_EQ(tav_MILsm_init(&b, 5, 3), TAV_OK);
  tav_MILsm_setCameraParam(&a, s.width, s.height, s.aov);
  tav_MILsm_setCameraParam(&b, s.width, s.height, s.aov);
  feed(&a, corr, AddKind::F32, true);
  feed(&b, kept, AddKind::F32);
  ASSERT_EQ(tav_MILsm_changeImageNum(&a, 3), TAV_OK);
  auto* ma = static_cast<tav_MILsm8RFixedPoint*>(a.model);
  auto* mb = static_cast<tav_MILsm8RFixedPoint*>(b.model);
  for (int k = 0; k < 2; ++k)
    for (int t = 0; t < 15; ++t) {
      EXPECT_EQ(ma->imageMoments[k].fixed[t], mb->imageMoments[k].fixed[t]) << k << "," << t;
      EXPECT_EQ(ma->imageMoments[k].real[t], 0.0);
    }
  EXPECT_NE(mb->imageMoments[1].fixed[0], 0);
  EXPECT_EQ(ma->pairMoments[0].count, 15);
  for (int t = 0; t < 9; ++t) EXPECT_EQ(ma->pairMoments[0].fixed[t], mb->pairMoments[0].fixed[t]);
  tav_destruct_MILsm(&a);
  tav_destruct_MILsm(&b);
  EXPECT_EQ(arena.env.usedBytes, 0u);
}

TEST(MILsm8RFixedPoint, EachSolveIsOneStep) {
  TestArena arena;
  tav_MILsm m;
  tav_construct_MILsm(&m, arena.heap());
  Scene s;
  s.width = 80, s.height = 60;
  s.truth = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, rotationMotion(s, 0.15, -0.1, 0.12)};
  ASSERT_EQ(tav_MILsm_init(&m, 5, 2), TAV_OK);
  tav_MILsm_setCameraParam(&m, s.width, s.height, s.aov);
  feed(&m, makeCorrespondences(s, {{0, 1}}, 30, 0, 0, 6), AddKind::F32);
  auto* model = static_cast<tav_MILsm8RFixedPoint*>(m.model);
  double e0 = outputError(&m, s, 1);
  ASSERT_EQ(tav_MILsm_solve(&m), TAV_OK);
  double a1[3] = {model->angles[0], model->angles[1], model->angles[2]};
  double e1 = outputError(&m, s, 1);
  ASSERT_EQ(tav_MILsm_solve(&m), TAV_OK);
  double e2 = outputError(&m, s, 1);
  EXPECT_NE(a1[0], model->angles[0]);  // the second call continues from the first
  EXPECT_LT(e1, e0);
  EXPECT_LT(e2, e1);
  for (int i = 0; i < 6; ++i) tav_MILsm_solve(&m);
  EXPECT_EQ(failureCode(&m), 0u);
  EXPECT_LT(outputError(&m, s, 1), 0.05);
  tav_destruct_MILsm(&m);
}

TEST(MILsm8RFixedPoint, StartingMotionRoundTrip) {
  TestArena arena;
  tav_MILsm m;
  tav_construct_MILsm(&m, arena.heap());
  ASSERT_EQ(tav_MILsm_init(&m, 5, 3), TAV_OK);
  tav_MILsm_setCameraParam(&m, 320, 240, 60.0);
  tav_Mvec8Real h, out;
  tav_Mvec8Real_setRotationAngle(&h, 320, 240, 0, 0.3, -0.2, 0.4, 60.0);
  EXPECT_EQ(tav_MILsm_setInitialMvecReal(&m, &h, 0), TAV_OK);  // ignored
  ASSERT_EQ(tav_MILsm_setInitialMvecReal(&m, &h, 2), TAV_OK);
  ASSERT_EQ(tav_MILsm_outputMvecReal(&m, &out, 2), TAV_OK);
  EXPECT_LT(homographyDistance(out.m, h.m), 1e-9);
  const double* t = static_cast<tav_MILsm8RFixedPoint*>(m.model)->angles + 3;
  EXPECT_EQ(out.yaw, -t[0]);
  EXPECT_EQ(out.pitch, -t[1]);
  EXPECT_EQ(out.roll, -t[2]);
  tav_MILsm_outputMvecReal(&m, &out, 1);  // untouched image: zero angles
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(out.m[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);
  tav_destruct_MILsm(&m);
}

}  // namespace

namespace {

using namespace motion_test;

uint64_t fnv(uint64_t h, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// Both rotation models compute with their own elementary functions and no
// fused multiply-add: the same data gives the same bits on every processor.
// The constants were taken from a run of this test.
TEST(RotationModels, SameBitsOnEveryProcessor) {
  uint64_t digest[2] = {0, 0};
  for (uint32_t type : {4u, 5u}) {
    TestArena arena;
    tav_MILsm m;
    tav_construct_MILsm(&m, arena.heap());
    Scene s;
    s.width = 80, s.height = 60;
    s.truth = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, rotationMotion(s, 0.1, -0.05, 0.02), rotationMotion(s, 0.2, 0.03, -0.04)};
    tav_MILsm_init(&m, type, 3);
    tav_MILsm_setCameraParam(&m, s.width, s.height, s.aov);
    feed(&m, makeCorrespondences(s, starAndChain(3), 20, 0.3, 0, 77), AddKind::F32);
    for (int i = 0; i < 4; ++i) tav_MILsm_solve(&m);
    uint64_t h = 1469598103934665603ull;
    for (int32_t k = 0; k < 3; ++k) {
      tav_Mvec8Real r;
      tav_MILsm_outputMvecReal(&m, &r, k);
      h = fnv(h, &r, sizeof r);
    }
    digest[type - 4] = h;
    tav_destruct_MILsm(&m);
  }
  EXPECT_EQ(digest[0], 13126451603672563458ull);
  EXPECT_EQ(digest[1], 13953872711358798460ull);
}

}  // namespace
