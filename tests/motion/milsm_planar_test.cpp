// The planar models (similarity, rigid, homography, restrained homography)
// at their own interfaces: outputs, pair storage, image counts and the
// restraint's priors and widths.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/tav_status.h"
#include "motion/tav_milsm3r.h"
#include "motion/tav_milsm4.h"
#include "motion/tav_milsm8.h"
#include "motion/tav_milsm8st.h"
#include "motion_testutil.h"

namespace {

using motion_test::TestArena;

TEST(MILsm4, OutputsAndDegenerateEstimates) {
  TestArena arena;
  tav_MILsm4 m;
  tav_construct_MILsm4(&m, arena.heap());
  EXPECT_EQ(m.failureCode, 4);
  ASSERT_EQ(tav_MILsm4_init(&m, 1), TAV_OK);  // no unknowns
  EXPECT_EQ(tav_MILsm4_solve(&m), TAV_OK);
  EXPECT_EQ(m.failureCode, 0);
  ASSERT_EQ(tav_MILsm4_init(&m, 2), TAV_OK);
  int32_t six[6];
  ASSERT_EQ(tav_MILsm4_outputMvec(&m, six, 0), TAV_OK);
  const int32_t id6[6] = {32768, 0, 0, 0, 32768, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(six[i], id6[i]);
  tav_Mvec8F32 f;
  ASSERT_EQ(tav_MILsm4_outputMvec8(&m, &f, 0), TAV_OK);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f.m[i], i % 4 == 0 ? 32768 : 0);
  // A known similarity of image 1 (a = 0.8, b = 0.6, t = (3, -2)) maps its
  // points to the reference; the output is its inverse.
  for (int p = 0; p < 6; ++p) {
    double x = 10.0 * p, y = 7.0 * (p % 3);
    tav_MILsm4_addReal(&m, 1, 0, x, y, 0.8 * x - 0.6 * y + 3, 0.6 * x + 0.8 * y - 2, 1.0);
  }
  ASSERT_EQ(tav_MILsm4_solve(&m), TAV_OK);
  ASSERT_EQ(m.failureCode, 0);
  tav_Mvec8Real r;
  r.yaw = 9.0;
  ASSERT_EQ(tav_MILsm4_outputMvec8Real(&m, &r, 1), TAV_OK);
  const double inv[9] = {0.8, 0.6, -(0.8 * 3 - 0.6 * 2), -0.6, 0.8, (0.6 * 3 + 0.8 * 2), 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.m[i], inv[i], 1e-9) << i;
  EXPECT_EQ(r.yaw, 9.0);  // the angle doubles are left alone
  ASSERT_EQ(tav_MILsm4_outputMvec(&m, six, 1), TAV_OK);
  EXPECT_EQ(six[4], six[0]);
  EXPECT_NEAR(six[2], inv[2] * 32768, 0.5);
  // A degenerate estimate has no inverse.
  m.estimates[0] = m.estimates[1] = 0.0;
  EXPECT_EQ(tav_MILsm4_outputMvec(&m, six, 1), TAV_ERROR);
  EXPECT_EQ(tav_MILsm4_outputMvec8Real(&m, &r, 1), TAV_ERROR);
  EXPECT_EQ(tav_MILsm4_clearBlock(&m, 0, 1), TAV_E_UNSUPPORTED);
  tav_destruct_MILsm4(&m);
  EXPECT_EQ(arena.env.usedBytes, 0u);
}

TEST(MILsm4, PairsAreStoredUnderTheLowerIndex) {
  TestArena arena;
  tav_MILsm4 a, b;
  tav_construct_MILsm4(&a, arena.heap());
  tav_construct_MILsm4(&b, arena.heap());
  tav_MILsm4_init(&a, 3);
  tav_MILsm4_init(&b, 3);
  tav_MILsm4_add(&a, 1, 10, 20, 2, 30, 40, 3);
  tav_MILsm4_add(&b, 2, 30, 40, 1, 10, 20, 3);
  tav_MILsm4_add(&a, 0, 5, 6, 2, 7, 8, 2);
  tav_MILsm4_add(&b, 2, 7, 8, 0, 5, 6, 2);
  for (int k = 0; k < 4 * 7; ++k) EXPECT_EQ(a.blocks[k], b.blocks[k]);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(a.rhs[k], b.rhs[k]);
  EXPECT_EQ(a.blocks[0 * 7 + 0], 3.0 * (100 + 400));  // P of image 1
  EXPECT_EQ(a.blocks[1 * 7 + 6], -3.0);               // W of the pair block
  EXPECT_EQ(a.rhs[4 + 0], 2.0 * (5 * 7 + 6 * 8));     // image 2 against the reference
  tav_destruct_MILsm4(&a);
  tav_destruct_MILsm4(&b);
}

TEST(MILsm3R, StartsFromZeroAndClearsPairsEitherWay) {
  TestArena arena;
  tav_MILsm3R m;
  tav_construct_MILsm3R(&m, arena.heap());
  ASSERT_EQ(tav_MILsm3R_init(&m, 1), TAV_OK);
  EXPECT_EQ(tav_MILsm3R_solve(&m), TAV_OK);
  EXPECT_EQ(m.failureCode, 0);
  ASSERT_EQ(tav_MILsm3R_init(&m, 3), TAV_OK);
  const double c = std::cos(0.05), s = std::sin(0.05);
  for (int p = 0; p < 10; ++p) {
    double x = 13.0 * p, y = 5.0 * (p % 4);
    // image 1 maps to the reference by the rotation 0.05 and (4, -3)
    tav_MILsm3R_addReal(&m, 0, 1, c * x - s * y + 4, s * x + c * y - 3, x, y, 1.0);
    tav_MILsm3R_addReal(&m, 2, 0, x, y, x + 1, y + 2, 1.0);
  }
  ASSERT_EQ(tav_MILsm3R_solve(&m), TAV_OK);
  ASSERT_EQ(m.failureCode, 0);
  EXPECT_NEAR(m.estimates[3], 0.05, 1e-9);
  EXPECT_NEAR(m.estimates[4], 4.0, 1e-7);
  EXPECT_NEAR(m.estimates[6], 0.0, 1e-9);
  EXPECT_NEAR(m.estimates[7], 1.0, 1e-7);
  int32_t six[6];
  tav_MILsm3R_outputMvec(&m, six, 1);
  EXPECT_NEAR(six[0], c * 32768, 0.5);
  EXPECT_NEAR(six[1], s * 32768, 0.5);
  // A starting motion changes nothing: the solve always starts from zero.
  double before[9];
  for (int k = 0; k < 9; ++k) before[k] = m.estimates[k];
  tav_Mvec8Real start;
  tav_Mvec8Real_setIdentity(&start);
  start.m[2] = 50;
  EXPECT_EQ(tav_MILsm3R_setInitialMvecReal(&m, &start, 1), TAV_OK);
  tav_MILsm3R_solve(&m);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(m.estimates[k], before[k]);
  // The same count keeps everything; the pair (1, 2) clears from either side.
  ASSERT_EQ(tav_MILsm3R_changeImageNum(&m, 3), TAV_OK);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(m.estimates[k], before[k]);
  tav_MILsm3R_addReal(&m, 1, 2, 1, 2, 3, 4, 1.0);
  tav_MILsm3R_clearBlock(&m, 2, 1);
  for (int k = 0; k < 13; ++k) EXPECT_EQ(m.blocks[(1 * 3 + 2) * 13 + k], 0.0);
  tav_MILsm3R_addReal(&m, 2, 1, 1, 2, 3, 4, 1.0);
  tav_MILsm3R_clearBlock(&m, 1, 2);
  for (int k = 0; k < 13; ++k) EXPECT_EQ(m.blocks[(1 * 3 + 2) * 13 + k], 0.0);
  // Shrinking keeps the remaining images' blocks and estimates.
  ASSERT_EQ(tav_MILsm3R_changeImageNum(&m, 2), TAV_OK);
  EXPECT_EQ(m.estimates[3], before[3]);
  tav_MILsm3R_solve(&m);
  EXPECT_NEAR(m.estimates[3], 0.05, 1e-9);
  tav_destruct_MILsm3R(&m);
  EXPECT_EQ(arena.env.usedBytes, 0u);
}

void addHomographyPoints(tav_MILsm8* m, int32_t img, const double* h, int count) {
  for (int p = 0; p < count; ++p) {
    double x = 20.0 + 37.0 * (p % 5), y = 15.0 + 29.0 * (p / 5), u, v;
    motion_test::applyHomography(h, x, y, &u, &v);  // image img to the reference
    tav_MILsm8_addReal(m, img, 0, x, y, u, v, 1.0);
  }
}

TEST(MILsm8, EstimatesPairsAndImageCounts) {
  TestArena arena;
  tav_MILsm8 m;
  tav_construct_MILsm8(&m, arena.heap());
  EXPECT_EQ(tav_MILsm8_clear(&m), TAV_E_INVALID_STATE);
  ASSERT_EQ(tav_MILsm8_init(&m, 2), TAV_OK);
  const double h[9] = {1.05, 0.02, 7.0, -0.03, 0.98, -4.0, 3e-5, -2e-5, 1.0};
  addHomographyPoints(&m, 1, h, 20);
  ASSERT_EQ(tav_MILsm8_solve(&m), TAV_OK);
  ASSERT_EQ(m.failureCode, 0);
  tav_Mvec8Real out, prod;
  tav_MILsm8_outputMvecReal(&m, &out, 1);
  EXPECT_EQ(out.m[8], 1.0);
  tav_Mvec8Real hm;
  tav_Mvec8Real_setIdentity(&hm);
  for (int i = 0; i < 9; ++i) hm.m[i] = h[i];
  tav_Mvec8Real_mult(&prod, &out, &hm);  // output is the inverse of h
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(prod.m[i] / prod.m[8], i % 4 == 0 ? 1.0 : 0.0, 1e-7) << i;
  // Index checks of the starting motion.
  tav_Mvec8F32 f;
  tav_Mvec8F32_setIdentity(&f);
  EXPECT_EQ(tav_MILsm8_setInitialMvec(&m, &f, 0), TAV_E_INVALID_ARG);
  EXPECT_EQ(tav_MILsm8_setInitialMvec(&m, &f, 2), TAV_E_INVALID_ARG);
  EXPECT_EQ(tav_MILsm8_setInitialMvecReal(&m, &out, 1), TAV_OK);
  EXPECT_NEAR(m.estimates[2], 7.0, 1e-6);  // the estimate is the inverse of the motion
  // No correspondences: the decomposition fails and the estimate stays.
  tav_MILsm8_clear(&m);
  m.estimates[2] = 5.0;
  ASSERT_EQ(tav_MILsm8_solve(&m), TAV_OK);
  EXPECT_EQ(m.failureCode, 1);
  EXPECT_EQ(m.estimates[2], 5.0);
  // An estimate with h0 h4 = h1 h3 gives the identity.
  m.estimates[0] = 2, m.estimates[1] = 1, m.estimates[3] = 4, m.estimates[4] = 2;
  tav_MILsm8_outputMvecReal(&m, &out, 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out.m[i], i % 4 == 0 ? 1.0 : 0.0);
  tav_MILsm8_outputMvec(&m, &f, 1);
  EXPECT_EQ(f.m[8], 32768);
  EXPECT_EQ(f.m[2], 0);

  // Four images: clearBlock(3, 0) clears image 3's block with the reference;
  // shrinking to three keeps images 1 and 2 and their pair.
  ASSERT_EQ(tav_MILsm8_init(&m, 4), TAV_OK);
  addHomographyPoints(&m, 3, h, 5);
  tav_MILsm8_addReal(&m, 2, 1, 1, 2, 3, 4, 1.0);
  tav_MILsm8_addReal(&m, 1, 2, 5, 6, 7, 8, 2.0);
  m.estimates[8] = 1.5;  // image 2, h0
  double pair12[36];
  for (int k = 0; k < 36; ++k) pair12[k] = m.blocks[(0 * 3 + 1) * 36 + k];
  EXPECT_EQ(pair12[0], 3.0);
  EXPECT_EQ(pair12[1], 1.0 * 3 + 2.0 * 5);  // p is image 1's x
  ASSERT_EQ(tav_MILsm8_clearBlock(&m, 3, 0), TAV_OK);
  for (int k = 0; k < 36; ++k) EXPECT_EQ(m.blocks[(2 * 3 + 2) * 36 + k], 0.0);
  ASSERT_EQ(tav_MILsm8_changeImageNum(&m, 3), TAV_OK);
  EXPECT_EQ(m.estimates[8], 1.5);
  for (int k = 0; k < 36; ++k) EXPECT_EQ(m.blocks[(0 * 2 + 1) * 36 + k], pair12[k]);
  tav_destruct_MILsm8(&m);
  EXPECT_EQ(arena.env.usedBytes, 0u);
}

TEST(MILsm8St, PriorsAndWidths) {
  TestArena arena;
  tav_MILsm8St m;
  tav_construct_MILsm8St(&m, arena.heap());
  ASSERT_EQ(tav_MILsm8St_init(&m, 3), TAV_OK);
  const double defaults[8] = {1.0, 1.0, 1e10, 1.0, 1.0, 1e10, 0.001, 0.001};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(m.widths[k], defaults[k % 8]);
  double w[8] = {2, 2, 2, 2, 2, 2, 2, 2};
  EXPECT_EQ(tav_MILsm8St_setRestraint(&m, w, 0), TAV_E_INVALID_ARG);
  EXPECT_EQ(tav_MILsm8St_setRestraint(&m, w, 3), TAV_E_INVALID_ARG);
  ASSERT_EQ(tav_MILsm8St_setRestraint(&m, w, 2), TAV_OK);
  // Widths the solve cannot divide by are refused and change nothing.
  for (double bad : {0.0, -1.0, std::nan(""), static_cast<double>(INFINITY)}) {
    double wb[8] = {3, 3, 3, 3, 3, 3, 3, bad};
    EXPECT_EQ(tav_MILsm8St_setRestraint(&m, wb, 1), TAV_E_INVALID_ARG);
    EXPECT_EQ(m.widths[0], defaults[0]);
  }
  tav_Mvec8Real t;
  tav_Mvec8Real_setIdentity(&t);
  t.m[2] = -6.0;  // reference to image 1: shift by -6
  EXPECT_EQ(tav_MILsm8St_setInitialMvecReal(&m, &t, 0), TAV_E_INVALID_ARG);
  ASSERT_EQ(tav_MILsm8St_setInitialMvecReal(&m, &t, 1), TAV_OK);
  EXPECT_NEAR(m.estimates[2], 6.0, 1e-12);
  EXPECT_EQ(m.priors[2], m.estimates[2]);
  // Growing keeps the old priors and widths and gives new images the defaults.
  ASSERT_EQ(tav_MILsm8St_changeImageNum(&m, 5), TAV_OK);
  EXPECT_EQ(m.priors[2], m.estimates[2]);
  EXPECT_EQ(m.widths[8], 2.0);
  for (int k = 16; k < 32; ++k) {
    EXPECT_EQ(m.widths[k], defaults[k % 8]);
    EXPECT_EQ(m.priors[k], (k % 8 == 0 || k % 8 == 4) ? 1.0 : 0.0);
    EXPECT_EQ(m.estimates[k], m.priors[k]);
  }
  // Clear resets priors and widths.
  tav_MILsm8St_clear(&m);
  EXPECT_EQ(m.priors[2], 0.0);
  EXPECT_EQ(m.widths[8], 1.0);
  // An image without correspondences stops the decomposition (never the
  // substitution failure 2); the estimates keep their values.
  m.estimates[0] = 1.25;
  ASSERT_EQ(tav_MILsm8St_solve(&m), TAV_OK);
  EXPECT_EQ(m.failureCode, 1);
  EXPECT_EQ(m.estimates[0], 1.25);
  tav_destruct_MILsm8St(&m);
  EXPECT_EQ(arena.env.usedBytes, 0u);
}

}  // namespace
