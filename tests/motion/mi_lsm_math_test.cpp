// Q15 elementary functions: the tables against their rules, the fixed
// values, and error bounds against double precision over dense grids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "motion/tav_mi_lsm_math.h"

namespace {

int64_t roundHalfAway(double v) { return v >= 0 ? (int64_t)(v + 0.5) : (int64_t)(v - 0.5); }

TEST(MiLsmTables, EntriesFollowTheirRules) {
  for (int k = 0; k <= 804; ++k) ASSERT_EQ(tav_mi_lsm_sinTable[k], roundHalfAway(std::sin(k / 256.0) * 1048576.0)) << k;
  for (int k = 0; k <= 402; ++k) ASSERT_EQ(tav_mi_lsm_tanTable[k], roundHalfAway(std::tan(128.0 * k / 32768) * 32768)) << k;
  for (int k = 0; k <= 256; ++k) ASSERT_EQ(tav_mi_lsm_tanhTable[k], roundHalfAway(std::tanh(512.0 * k / 32768) * 32768)) << k;
  for (int k = 0; k <= 256; ++k)
    ASSERT_EQ(tav_mi_lsm_asinCoarseTable[k], roundHalfAway(std::asin(128.0 * k / 32768) * 32768)) << k;
  for (int k = 0; k <= 96; ++k)
    ASSERT_EQ(tav_mi_lsm_asinFineTable[k], roundHalfAway(std::asin((32000.0 + 8 * k) / 32768) * 32768)) << k;
  EXPECT_EQ(tav_mi_lsm_asinFineTable[97], 51472);
  for (int k = 0; k <= 18; ++k)
    ASSERT_EQ(tav_mi_lsm_asinTailTable[k], roundHalfAway(std::asin(std::fmin(1.0, (32750.0 + k) / 32768)) * 32768)) << k;
  EXPECT_EQ(tav_mi_lsm_asinTailTable[18], 51472);
  for (int k = 2; k <= 1279; ++k) ASSERT_EQ(tav_mi_lsm_logTable[k], roundHalfAway(std::log(128.0 * k / 32768) * 32768)) << k;
  EXPECT_EQ(tav_mi_lsm_invsqrtSeedTable[0], tav_mi_lsm_invsqrtSeedTable[1]);
  EXPECT_EQ(tav_mi_lsm_invsqrtSeedTable[1], 5931642);
  EXPECT_EQ(tav_mi_lsm_invsqrtSeedTable[16], 32768);
  EXPECT_EQ(tav_mi_lsm_invsqrtSeedTable[31], 181);
  EXPECT_EQ(tav_mi_lsm_invsqrtSeedTable[32], 0);
}

TEST(MiLsm, FixedValues) {
  EXPECT_EQ(tav_mi_lsm_sin(0), 0);
  EXPECT_EQ(tav_mi_lsm_sin(51472), 32768);
  EXPECT_EQ(tav_mi_lsm_sin(-51472), -32768);
  EXPECT_EQ(tav_mi_lsm_sin(102944), 0);
  int32_t s = -1, c = -1;
  EXPECT_EQ(tav_mi_lsm_sincos(&s, &c, 0), 32768);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(c, 32768);
  EXPECT_NEAR(tav_mi_lsm_tan(25736), 32768, 1);
  EXPECT_NEAR(tav_mi_lsm_tan(-25736), -32768, 1);
  EXPECT_EQ(tav_mi_lsm_asin(32768), 51472);
  EXPECT_EQ(tav_mi_lsm_asin(40000), 51472);
  EXPECT_EQ(tav_mi_lsm_asin(-32768), -51472);
  EXPECT_EQ(tav_mi_lsm_asin(32750), tav_mi_lsm_asinTailTable[0]);
  EXPECT_EQ(tav_mi_lsm_atan2(0, 0), 0);
  EXPECT_EQ(tav_mi_lsm_atan2(5, 0), 51472);
  EXPECT_EQ(tav_mi_lsm_atan2(-5, 0), -51472);
  EXPECT_EQ(tav_mi_lsm_atan2(0, -7), 102944);
  EXPECT_NEAR(tav_mi_lsm_atan2(-1, -1000000), -102944, 3);
  EXPECT_NEAR(tav_mi_lsm_atan2(32768, 32768), 25736, 4);
  // The table steps carried out apart from the library (Q20 sine entry plus
  // the remainder times the entry a quarter turn on, (v + 16) >> 5; tangent
  // entries 128 apart interpolated, the double fallback above 44917, the
  // period 102944): exact values, including reflected and reduced angles.
  const int32_t sines[][2] = {{1000, 1000}, {12345, 12055}, {-40000, -30780}, {77777, 22764}, {300000, 8724}};
  for (const auto& v : sines) EXPECT_EQ(tav_mi_lsm_sin(v[0]), v[1]) << v[0];
  const int32_t tangents[][2] = {{1000, 1000}, {30001, 42639}, {-20000, -22919}, {60000, -123061}, {44918, 161643}};
  for (const auto& v : tangents) EXPECT_EQ(tav_mi_lsm_tan(v[0]), v[1]) << v[0];
  EXPECT_EQ(tav_mi_lsm_log(32768), 0);
  EXPECT_EQ(tav_mi_lsm_sqrt(0), 0u);
  EXPECT_EQ(tav_mi_lsm_sqrt(1), 1u);
  EXPECT_EQ(tav_mi_lsm_sqrt(15), 3u);
  EXPECT_EQ(tav_mi_lsm_sqrt(16), 4u);
  EXPECT_EQ(tav_mi_lsm_sqrt(4294967295u), 65535u);
  EXPECT_EQ(tav_mi_lsm_invsqrt(32768), 32768);
  EXPECT_EQ(tav_mi_lsm_invsqrt(8192), 65536);
  EXPECT_EQ(tav_mi_lsm_invsqrt(131072), 16384);
}

// Each function against the double formula; the bound is stated per case in
// Q15 units of the result.
TEST(MiLsm, ErrorBoundsAgainstDoubles) {
  const double q = 32768.0;
  for (int32_t a = -(1 << 21) + 1; a < (1 << 21); a += 37) {
    ASSERT_NEAR(tav_mi_lsm_sin(a), std::sin(a / q) * q, 3.0) << a;
  }
  for (int32_t a = -51000; a <= 51000; a += 7) {
    double ref = std::tan(a / q) * q;
    double tol = std::fabs(a) <= 44917 ? 2.0 + 1e-4 * std::fabs(ref) : 1.0;
    ASSERT_NEAR(tav_mi_lsm_tan(a), ref, tol) << a;
    ASSERT_EQ(tav_mi_lsm_tan(a + 102944), tav_mi_lsm_tan(a)) << a;
  }
  for (int32_t x = -300000; x <= 300000; x += 11) {
    ASSERT_NEAR(tav_mi_lsm_tanh(x), std::tanh(x / q) * q, 3.0) << x;  // step 512 on a curved function
    ASSERT_EQ(tav_mi_lsm_tanh(-x), -tav_mi_lsm_tanh(x));
  }
  for (int32_t x = -32768; x <= 32768; ++x) {
    // The arcsine is steep near 1: allow for the table step there.
    double ref = std::asin(x / q) * q;
    double tol = std::abs(x) < 28000 ? 2.0 : 30.0;
    ASSERT_NEAR(tav_mi_lsm_asin(x), ref, tol) << x;
  }
  for (int32_t y = -40000; y <= 40000; y += 997)
    for (int32_t x = -40000; x <= 40000; x += 1009) {
      if (x == 0 && y == 0) continue;
      // Three Newton steps from a linear first guess: about 8 units near the
      // vertical, much less elsewhere.
      ASSERT_NEAR(tav_mi_lsm_atan2(y, x), std::atan2((double)y, (double)x) * q, 10.0) << y << "," << x;
    }
  for (int32_t x = 1; x < 400000; x += 13) {
    double ref = std::log(x / q) * q;
    // Chord error of ln between entries 128 apart: 128^2 / 8 / a^2 in Q15,
    // a the left entry.
    double a = (double)((x >> 7) << 7);
    double tol = x >= 256 ? 2.0 + 2048.0 * 32768.0 / (a * a) : 1.0;
    ASSERT_NEAR(tav_mi_lsm_log(x), ref, tol) << x;
  }
  for (uint64_t x = 0; x <= 0xFFFFFFFFull; x += 65521) {
    uint32_t r = tav_mi_lsm_sqrt((uint32_t)x);
    ASSERT_LE((uint64_t)r * r, x);
    ASSERT_GT((uint64_t)(r + 1) * (r + 1), x);
  }
  for (uint64_t x = 1; x <= 0xFFFFFFFFull; x = x * 9 / 8 + 1) {
    double ref = q / std::sqrt(x / q);
    ASSERT_NEAR(tav_mi_lsm_invsqrt((uint32_t)x), ref, 1.0 + 2e-6 * ref) << x;
  }
}

}  // namespace
