// Single-pair least-squares models: each family solves correspondences of a
// known motion back (tolerance in Q15 units, stated per case), falls back
// to fewer degrees of freedom when it must, and accumulates as documented.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "foundation/tav_double.h"
#include "motion/tav_lsm.h"

namespace {

double real(tav_Double d) {
  double v;
  std::memcpy(&v, &d, sizeof v);
  return v;
}

tav_Double soft(double v) {
  tav_Double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

struct Point {
  int32_t x, y, w;
};

std::vector<Point> grid(int count) {
  std::vector<Point> p;
  for (int k = 0; k < count; ++k) p.push_back({-40 + 17 * (k % 6), -30 + 13 * (k / 6), 1 + k % 3});
  return p;
}

// An affine motion in doubles (x' = a x + b y + c, y' = d x + e y + f), fed
// with rounded targets through the model's add, solved, compared in Q15.
struct Family {
  const char* name;
  std::function<void(const std::vector<Point>&, const double*, tav_Mvec6F32*)> run;
  double truth[6];
  double linTol, transTol;  // Q15 units
};

template <typename A, void (*Init)(A*), void (*Add)(A*, int32_t, int32_t, int32_t, int32_t, int32_t),
          void (*Solve)(A*, tav_Mvec6F32*)>
void runModel(const std::vector<Point>& pts, const double* m, tav_Mvec6F32* out) {
  A acc;
  Init(&acc);
  for (const Point& p : pts) {
    double u = m[0] * p.x + m[1] * p.y + m[2], v = m[3] * p.x + m[4] * p.y + m[5];
    Add(&acc, p.x, p.y, p.w, (int32_t)std::lround(u), (int32_t)std::lround(v));
  }
  Solve(&acc, out);
}

TEST(Lsm, FamiliesSolveKnownMotions) {
  const double c = std::cos(0.1), s = std::sin(0.1);
  // The targets are rounded to whole pixels: the fits then stay within 160
  // units (0.005) of the linear part and 6000 (0.18 pixel) of the translation.
  const Family families[] = {
      {"translation", runModel<tav_Lsm2, tav_Lsm2_init, tav_Lsm2_add, tav_Lsm2_solve>, {1, 0, 7, 0, 1, -5}, 0, 0},
      {"rigid", runModel<tav_Lsm3R, tav_Lsm3R_init, tav_Lsm3R_add, tav_Lsm3R_solve>, {c, s, 6, -s, c, -3}, 160, 6000},
      {"scale", runModel<tav_Lsm3S, tav_Lsm3S_init, tav_Lsm3S_add, tav_Lsm3S_solve>, {1.2, 0, -4, 0, 1.2, 9}, 160, 6000},
      {"similarity", runModel<tav_Lsm4, tav_Lsm4_init, tav_Lsm4_add, tav_Lsm4_solve>,
       {1.1 * c, 1.1 * s, 3, -1.1 * s, 1.1 * c, 8}, 160, 6000},
      {"affine", runModel<tav_Lsm6, tav_Lsm6_init, tav_Lsm6_add, tav_Lsm6_solve>, {1.1, 0.2, -6, -0.1, 0.9, 4}, 160, 6000},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    tav_Mvec6F32 out;
    f.run(grid(24), f.truth, &out);
    for (int i = 0; i < 6; ++i) {
      double tol = (i == 2 || i == 5) ? f.transTol : f.linTol;
      EXPECT_NEAR(out.m[i], f.truth[i] * 32768.0, tol + 1) << i;
    }
  }
}

TEST(Lsm, CountOfPositiveWeightsDecidesBetweenSolveAndFallback) {
  // x' = 2x + 3, y' = 2y - 1 on points of weight 1.
  auto feed = [](auto* acc, auto add, int n, int zeroWeights) {
    for (int k = 0; k < n + zeroWeights; ++k) {
      int32_t x = 3 * k - 5, y = (k * k) % 7 - 2, w = k < n ? 1 : (k % 2 ? 0 : -1);
      add(acc, x, y, w, 2 * x + 3, 2 * y - 1);
    }
  };
  tav_Mvec6F32 m;
  tav_Lsm4 s4;
  tav_Lsm4_init(&s4);
  feed(&s4, tav_Lsm4_add, 4, 0);
  EXPECT_EQ(s4.n, 4);
  tav_Lsm4_solve(&s4, &m);
  // Four points: the weighted mean translation, truncated toward zero.
  double mx = 0, my = 0;
  for (int k = 0; k < 4; ++k) mx += (3 * k - 5) + 3, my += ((k * k) % 7 - 2) - 1;
  EXPECT_EQ(m.m[0], 32768);
  EXPECT_EQ(m.m[2], (int32_t)(mx / 4 * 32768));
  EXPECT_EQ(m.m[5], (int32_t)(my / 4 * 32768));
  // Weights of 0 and below do not count towards n (but enter the sums).
  tav_Lsm4_init(&s4);
  feed(&s4, tav_Lsm4_add, 4, 3);
  EXPECT_EQ(s4.n, 4);
  EXPECT_EQ(s4.s[3], 4 - 2);  // sum of weights: four ones, one 0 and two -1
  // Five points solve.
  tav_Lsm4_init(&s4);
  feed(&s4, tav_Lsm4_add, 5, 0);
  tav_Lsm4_solve(&s4, &m);
  EXPECT_NEAR(m.m[0], 65536, 1);
  EXPECT_NEAR(m.m[2], 3 * 32768, 4);
  tav_Lsm3S s3;
  tav_Lsm3S_init(&s3);
  feed(&s3, tav_Lsm3S_add, 5, 0);
  tav_Lsm3S_solve(&s3, &m);
  EXPECT_NEAR(m.m[0], 65536, 1);
  EXPECT_EQ(m.m[1], 0);
  EXPECT_NEAR(m.m[5], -32768, 4);
  // The rigid model turns the scale-2 similarity into a pure rotation that
  // moves the mean point like the similarity does.
  tav_Lsm3R r;
  tav_Lsm3R_init(&r);
  feed(&r, tav_Lsm3R_add, 5, 0);
  tav_Lsm3R_solve(&r, &m);
  EXPECT_NEAR(m.m[0], 32768, 1);
  EXPECT_NEAR(m.m[1], 0, 1);
  double cx = r.sumX / 5.0, cy = r.sumY / 5.0;
  EXPECT_NEAR(m.m[2] / 32768.0 + cx, 2 * cx + 3, 1e-3);
  EXPECT_NEAR(m.m[5] / 32768.0 + cy, 2 * cy - 1, 1e-3);
}

TEST(Lsm, PivotBandAndFallbacks) {
  tav_Lsm6 a;
  tav_Lsm6_init(&a);
  EXPECT_EQ(real(a.pivotHigh), 1.0 / 256);
  EXPECT_EQ(real(a.pivotLow), -1.0 / 256);
  // The first pivot is sum w x^2 = 1; a pivot on the bound itself passes.
  auto feed = [](tav_Lsm6* acc) {
    const int32_t pts[4][2] = {{1, 0}, {0, 1}, {0, 2}, {0, 0}};
    for (auto& p : pts) tav_Lsm6_add(acc, p[0], p[1], 1, p[0] + 2, p[1] + 1);
  };
  tav_Mvec6F32 m;
  feed(&a);
  a.pivotLow = soft(-1.0), a.pivotHigh = soft(1.0);
  tav_Lsm6_solve(&a, &m);
  EXPECT_NEAR(m.m[0], 32768, 1);
  EXPECT_NEAR(m.m[2], 65536, 2);
  a.pivotHigh = soft(1.0 + 1.0 / 1024);  // now the pivot lies inside the band
  a.pivotLow = soft(-1.0 - 1.0 / 1024);
  tav_Lsm6_solve(&a, &m);
  EXPECT_EQ(m.m[0], 32768);
  EXPECT_EQ(m.m[1], 0);
  EXPECT_EQ(m.m[2], 65536);  // mean displacement (2, 1)
  EXPECT_EQ(m.m[5], 32768);
  // No weight at all: the identity.
  tav_Lsm6_init(&a);
  tav_Lsm6_solve(&a, &m);
  EXPECT_EQ(m.m[0], 32768);
  EXPECT_EQ(m.m[2], 0);
  // The translation model's own fallback is the identity.
  tav_Lsm2 t;
  tav_Lsm2_init(&t);
  tav_Lsm2_add(&t, 0, 0, 2, 5, 5);
  tav_Lsm2_solve(&t, &m);
  EXPECT_EQ(m.m[2], 5 * 32768);
  tav_Lsm2_solveLowerDOF(&t, &m);
  EXPECT_EQ(m.m[2], 0);
  EXPECT_EQ(m.m[4], 32768);
  tav_Lsm0 z;
  tav_Lsm0_init(&z);
  tav_Lsm0_add(&z, 1, 2, 3, 4, 5);
  tav_Lsm0_solve(&z, &m);
  EXPECT_EQ(m.m[0], 32768);
  EXPECT_EQ(m.m[5], 0);
  // All points mapped onto one point: no rotation exists, the rigid model
  // writes the mean translation.
  tav_Lsm3R r;
  tav_Lsm3R_init(&r);
  for (int k = 0; k < 6; ++k) tav_Lsm3R_add(&r, 4 * k - 10, 3 * (k % 3) - 3, 1, 7, 7);
  tav_Lsm3R_solve(&r, &m);
  EXPECT_EQ(m.m[0], 32768);
  EXPECT_EQ(m.m[1], 0);
}

TEST(Lsm, RollingShutter) {
  // x' - x = r0 y^2 + r1 y + r2, y' = r3 y^2 + r4 y + r5, exact on integers.
  const double r[6] = {1.0 / 64, -0.5, 3, -1.0 / 64, 1.25, -2};
  tav_LsmRolling acc;
  tav_LsmRolling_init(&acc);
  for (int y = -16; y <= 16; y += 8)
    for (int x = -20; x <= 20; x += 10)
      tav_LsmRolling_add(&acc, x, y, 2, x + (int32_t)(r[0] * y * y + r[1] * y + r[2]),
                         (int32_t)(r[3] * y * y + r[4] * y + r[5]));
  tav_MvecRolling m;
  tav_LsmRolling_solve(&acc, &m);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(real(m.r[i]), r[i], 1e-6) << i;
  // All points on row 0: the first pivot is exactly 0 and the mean
  // translation is written.
  tav_LsmRolling_init(&acc);
  tav_LsmRolling_add(&acc, 0, 0, 1, 4, 2);
  tav_LsmRolling_add(&acc, 10, 0, 3, 16, 6);
  tav_LsmRolling_solve(&acc, &m);
  EXPECT_EQ(real(m.r[0]), 0.0);
  EXPECT_EQ(real(m.r[4]), 1.0);
  EXPECT_NEAR(real(m.r[2]), (1 * 4 + 3 * 6) / 4.0, 1e-6);
  EXPECT_NEAR(real(m.r[5]), (1 * 2 + 3 * 6) / 4.0, 1e-6);
  tav_LsmRolling_init(&acc);
  tav_LsmRolling_solveLowerDOF(&acc, &m);
  EXPECT_EQ(real(m.r[2]), 0.0);
  EXPECT_EQ(real(m.r[4]), 1.0);
}

TEST(Lsm, ProjectiveMomentsOnly) {
  tav_Lsm8 acc;
  EXPECT_EQ(tav_Lsm8_init(&acc), 0u);
  EXPECT_EQ(tav_Lsm8_add(&acc, 2, 3, 5, 7, 4), 0u);
  EXPECT_EQ(acc.s[0], 4.0);
  EXPECT_EQ(acc.s[12], 4.0 * 2 * 2 * 5);           // w x^2 x'
  EXPECT_EQ(acc.s[22], 4.0 * 3 * 3 * (25 + 49));   // w y^2 q
  EXPECT_EQ(tav_Lsm8_solve(&acc), 0u);
  EXPECT_EQ(tav_Lsm8_outputMvec(&acc), 0u);
}

}  // namespace
