// Elementary functions on hardware doubles: exact edge values, error sweeps
// against the C library with a stated bound per function, the quarter-wave
// tables, and a pinned digest of outputs that must be the same on every
// platform.
#include "foundation/tav_raw_double.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

// Comparing bit patterns tells -0.0 from 0.0 and lets a NaN equal itself, neither of which == on
// doubles does.
uint64_t B(double x) { return std::bit_cast<uint64_t>(x); }
// Builds doubles by their pattern: D(1) is the smallest subnormal, 2^-1074, and D(52ull << 52) has
// exponent field 52 and a zero fraction.
double D(uint64_t b) { return std::bit_cast<double>(b); }
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;

// Ends in an open stream, so a caller can append more text with <<. Both arguments appear twice in
// the expansion and are evaluated again when the check fails, so they must have no side effects.
#define EXPECT_BITS(expected, actual) EXPECT_EQ(B(expected), B(actual)) << (expected) << " vs " << (actual)

TEST(RawDouble, Constants) {
  // Pinned as bits because a NaN is unequal even to itself. The trigonometric tests below compare
  // results with this same constant bit for bit.
  EXPECT_EQ(0x7ff8000000000000ull, B(tav_RawDouble_const_NAN));
  EXPECT_EQ(0x7ff0000000000000ull, B(tav_RawDouble_const_POSITIVE_INFINITY));
  EXPECT_EQ(0xfff0000000000000ull, B(tav_RawDouble_const_NEGATIVE_INFINITY));
}

// Mostly about the sign of zero and the halves. round(-0.4) is -0.0, yet round(-0.0) is 0.0, while
// ceil and floor keep the sign of -0.0. 0.49999999999999994 is the largest double below 0.5;
// adding 0.5 to it rounds to 1.0, so a plain floor(x + 0.5) would give 1 instead of the expected
// 0.
TEST(RawDouble, RoundingEdgeValues) {
  struct Case {
    double (*f)(double);
    double x, expected;
  } cases[] = {
      {tav_RawDouble_ceil, 0.2, 1.0},    {tav_RawDouble_ceil, -0.2, -0.0},
      {tav_RawDouble_ceil, -0.5, -0.0},  {tav_RawDouble_ceil, 0.0, 0.0},
      {tav_RawDouble_ceil, -0.0, -0.0},  {tav_RawDouble_ceil, 1.5, 2.0},
      {tav_RawDouble_ceil, -1.5, -1.0},  {tav_RawDouble_ceil, 3.0, 3.0},
      {tav_RawDouble_floor, -0.2, -1.0}, {tav_RawDouble_floor, 0.2, 0.0},
      {tav_RawDouble_floor, -0.0, -0.0}, {tav_RawDouble_floor, 1.5, 1.0},
      {tav_RawDouble_floor, -1.5, -2.0}, {tav_RawDouble_round, 2.5, 3.0},
      {tav_RawDouble_round, -2.5, -3.0}, {tav_RawDouble_round, 2.4999, 2.0},
      {tav_RawDouble_round, -0.4, -0.0}, {tav_RawDouble_round, 0.4, 0.0},
      {tav_RawDouble_round, -0.0, 0.0},  {tav_RawDouble_round, 0.49999999999999994, 0.0},
      {tav_RawDouble_round, -0.49999999999999994, -0.0},
  };
  for (const Case& c : cases) EXPECT_BITS(c.expected, c.f(c.x)) << "x=" << c.x;
  // Integers beyond 2^52, infinities and NaN come back unchanged.
  for (double x : {4503599627370497.0, -9007199254740993.0, 1e300, kInf, -kInf, kNaN}) {
    EXPECT_BITS(x, tav_RawDouble_ceil(x));
    EXPECT_BITS(x, tav_RawDouble_floor(x));
    // At 2^52 + 1 neighbouring doubles are 1 apart, so x + 0.5 is a tie that goes to the even
    // neighbour 2^52 + 2. Rounding by adding a half would therefore change a value that is already
    // an integer.
    EXPECT_BITS(x, tav_RawDouble_round(x));
  }
}

// ceil and floor are exact operations: they must match the C library bit for
// bit on every input, zeros' signs included.
TEST(RawDouble, CeilFloorMatchLibraryExactly) {
  // The fixed seed repeats the same raw bits on each run. The standard fixes the engine's output
  // but not that of uniform_real_distribution, so the even-numbered cases may differ between C++
  // libraries.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    double x;
    if (i % 2) {
      x = D(rng());  // any pattern, NaN included
    } else {
      std::uniform_real_distribution<double> u(-1e6, 1e6);
      // Random bit patterns are mostly huge or tiny, so this branch supplies values whose fraction
      // matters. i is even here, so the divisor runs from 1 to 2^28 and brings 1e6 down to about
      // 0.004.
      x = u(rng) / double(1 << (i % 30));
    }
    if (std::isnan(x)) {
      // An arbitrary NaN need only stay a NaN; the quiet NaN is held to its exact bits in
      // RoundingEdgeValues.
      EXPECT_TRUE(std::isnan(tav_RawDouble_ceil(x)));
      continue;
    }
    ASSERT_EQ(B(std::ceil(x)), B(tav_RawDouble_ceil(x))) << x;
    ASSERT_EQ(B(std::floor(x)), B(tav_RawDouble_floor(x))) << x;
    // Halves go away from zero, like the C library's round, for values whose
    // x +- 0.5 is exact (multiples of 1/8 here).
    double q = std::nearbyint(x * 8) / 8;
    // The mask drops the sign, because the two functions differ on negative zero: x = -0.01 gives
    // q = -0.0, which std::round keeps and tav_RawDouble_round turns into 0.0. For a huge x the
    // product x * 8 overflows and q is an infinity, which both return.
    ASSERT_EQ(B(std::round(q)) & 0x7fffffffffffffffull, B(tav_RawDouble_round(q)) & 0x7fffffffffffffffull) << q;
  }
}

TEST(RawDouble, Exp2Log2EdgeValues) {
  EXPECT_BITS(8.0, tav_RawDouble_exp2(3.0));
  EXPECT_BITS(0.125, tav_RawDouble_exp2(-3.0));
  EXPECT_EQ(1ull, B(tav_RawDouble_exp2(-1074.0)));
  // 2^-1074.5 is about 0.71 of the smallest subnormal and rounds up to it.
  EXPECT_EQ(1ull, B(tav_RawDouble_exp2(-1074.5)));
  // 2^-1023 is 2^51 times the smallest subnormal, hence a single set bit at position 51.
  EXPECT_EQ(1ull << 51, B(tav_RawDouble_exp2(-1023.0)));
  EXPECT_BITS(0.0, tav_RawDouble_exp2(-1075.5));
  // Exactly half of the smallest subnormal: the tie goes to the even pattern, which is zero.
  EXPECT_BITS(0.0, tav_RawDouble_exp2(-1075.0));
  EXPECT_BITS(0.0, tav_RawDouble_exp2(-kInf));
  EXPECT_BITS(kInf, tav_RawDouble_exp2(1024.0));
  EXPECT_BITS(kInf, tav_RawDouble_exp2(kInf));
  // The largest power of two that is finite; one more in the exponent gives infinity, as checked
  // above.
  EXPECT_BITS(D(0x7fe0000000000000ull), tav_RawDouble_exp2(1023.0));
  // NaN comes back as NaN (it must not reach the integer conversion).
  EXPECT_TRUE(std::isnan(tav_RawDouble_exp2(kNaN)));
  EXPECT_TRUE(std::isnan(tav_RawDouble_exp2(-kNaN)));

  EXPECT_BITS(-kInf, tav_RawDouble_log2(0.0));
  EXPECT_BITS(-kInf, tav_RawDouble_log2(-0.0));
  // This NaN has its sign bit set, unlike tav_RawDouble_const_NAN, so the exact pattern is pinned
  // instead of testing with isnan.
  EXPECT_EQ(0xfff8000000000000ull, B(tav_RawDouble_log2(-1.0)));
  EXPECT_EQ(0xfff8000000000000ull, B(tav_RawDouble_log2(-kInf)));
  EXPECT_BITS(kInf, tav_RawDouble_log2(kInf));
  EXPECT_BITS(3.0, tav_RawDouble_log2(8.0));
  EXPECT_BITS(0.0, tav_RawDouble_log2(1.0));
  EXPECT_BITS(-1074.0, tav_RawDouble_log2(D(1)));  // smallest subnormal
  // Pattern 2^44 stands for 2^44 * 2^-1074 = 2^-1030. Subnormals have no implicit leading bit, so
  // the exponent has to come from the position of the highest set bit.
  EXPECT_BITS(-1030.0, tav_RawDouble_log2(D(1ull << 44)));
  EXPECT_TRUE(std::isnan(tav_RawDouble_log2(kNaN)));
}

TEST(RawDouble, DerivedEdgeValues) {
  EXPECT_BITS(0.0, tav_RawDouble_sqrt(0.0));
  // Negative zero loses its sign here, whereas the C library's sqrt returns -0.0.
  EXPECT_BITS(0.0, tav_RawDouble_sqrt(-0.0));
  EXPECT_TRUE(std::isnan(tav_RawDouble_sqrt(-1.0)));
  // Doubles next above 2.0 are 2^-51 apart, so this allows four such steps; an exact 2.0 is not
  // demanded.
  EXPECT_NEAR(2.0, tav_RawDouble_sqrt(4.0), 4 * std::ldexp(1.0, -51));
  EXPECT_BITS(kInf, tav_RawDouble_sqrt(kInf));
  EXPECT_BITS(0.0, tav_RawDouble_cbrt(0.0));
  EXPECT_NEAR(-3.0, tav_RawDouble_cbrt(-27.0), 1e-14);
  // A negative base gives NaN even for a whole exponent, where std::pow would return 4.
  EXPECT_TRUE(std::isnan(tav_RawDouble_incomplete_pow(-2.0, 2.0)));

  // An infinite argument wins over a NaN, in either position and with either sign.
  EXPECT_BITS(kInf, tav_RawDouble_hypot(kInf, kNaN));
  EXPECT_BITS(kInf, tav_RawDouble_hypot(kNaN, -kInf));
  EXPECT_BITS(0.0, tav_RawDouble_hypot(0.0, -0.0));
  EXPECT_NEAR(5.0, tav_RawDouble_hypot(3.0, 4.0), 1e-14);
  EXPECT_NEAR(5.0, tav_RawDouble_hypot(-4.0, 3.0), 1e-14);

  // The result depends on the exponent alone, so 1.0 and -1.5 share the spacing 2^-52. Zero and
  // the subnormals below share the spacing 2^-1074.
  EXPECT_BITS(std::ldexp(1.0, -52), tav_RawDouble_ulp(1.0));
  EXPECT_BITS(std::ldexp(1.0, -52), tav_RawDouble_ulp(-1.5));
  EXPECT_BITS(D(1ull << 51), tav_RawDouble_ulp(D(52ull << 52)));  // E = 52: subnormal ulp
  EXPECT_BITS(D(1), tav_RawDouble_ulp(D(1ull << 52)));            // E = 1
  EXPECT_BITS(D(1), tav_RawDouble_ulp(0.0));
  EXPECT_BITS(D(1), tav_RawDouble_ulp(D(12345)));
  EXPECT_BITS(kInf, tav_RawDouble_ulp(-kInf));

  // tanh saturates instead of dividing infinity by infinity.
  EXPECT_BITS(1.0, tav_RawDouble_tanh(400.0));
  EXPECT_BITS(-1.0, tav_RawDouble_tanh(-400.0));
  // e^800 is beyond the largest double, which is near e^709.78, so the result has to be infinity
  // and not NaN.
  EXPECT_BITS(kInf, tav_RawDouble_cosh(800.0));
}

TEST(RawDouble, TrigEdgeValues) {
  EXPECT_BITS(tav_RawDouble_const_NAN, tav_RawDouble_cos(kInf));
  EXPECT_BITS(tav_RawDouble_const_NAN, tav_RawDouble_cos(-kInf));
  EXPECT_BITS(tav_RawDouble_const_NAN, tav_RawDouble_cos(kNaN));
  EXPECT_BITS(1.0, tav_RawDouble_cos(0.0));
  // The reduction loop brings 1e6 to the same angle the C library reduces to.
  EXPECT_NEAR(std::cos(1e6), tav_RawDouble_cos(1e6), 1e-9);
  // The tolerance is far wider than in the sweeps: doubles near 1e6 are already about 1.2e-10
  // apart, so reducing the angle costs digits.
  EXPECT_NEAR(std::cos(-1e6), tav_RawDouble_cos(-1e6), 1e-9);
  // Huge angles leave the reduction loop too (each pass shrinks the angle).
  for (double x : {1e20, 1e300, std::numeric_limits<double>::max()}) {
    double c = tav_RawDouble_cos(x);
    // Just the range is checked. Near 1e20 neighbouring doubles are 16384 apart, which is
    // thousands of turns, so no particular cosine is expected.
    EXPECT_TRUE(c >= -1.0 && c <= 1.0) << x;
  }

  // With both arguments zero, the sign of x chooses between pi and 0 and the sign of y becomes the
  // sign of the result.
  EXPECT_BITS(kPi, tav_RawDouble_atan2(0.0, -0.0));
  EXPECT_BITS(-kPi, tav_RawDouble_atan2(-0.0, -0.0));
  EXPECT_BITS(-0.0, tav_RawDouble_atan2(-0.0, 0.0));
  EXPECT_BITS(0.0, tav_RawDouble_atan2(0.0, 0.0));
  EXPECT_BITS(kPi / 4, tav_RawDouble_atan2(1.0, 1.0));
  EXPECT_BITS(kPi - kPi / 4, tav_RawDouble_atan2(1.0, -1.0));
  EXPECT_BITS(-(kPi - kPi / 4), tav_RawDouble_atan2(-1.0, -1.0));
  // Dividing the arguments would give NaN here, so two infinities need a case of their own.
  EXPECT_BITS(kPi / 4, tav_RawDouble_atan2(kInf, kInf));
  EXPECT_BITS(kPi / 2, tav_RawDouble_atan2(1.0, 0.0));
  EXPECT_BITS(kPi, tav_RawDouble_atan2(0.0, -5.0));
  EXPECT_BITS(kPi / 2, tav_RawDouble_atan(kInf));
  EXPECT_BITS(-kPi / 2, tav_RawDouble_atan(-kInf));
  EXPECT_BITS(kPi / 2, tav_RawDouble_asin(1.0));
  EXPECT_BITS(-kPi / 2, tav_RawDouble_asin(-1.0));
  EXPECT_TRUE(std::isnan(tav_RawDouble_asin(1.5)));
}

// Error of every function against the C library over dense grids. The bound
// is the largest error allowed, relative (|f - ref| / |ref|) or absolute.
struct Sweep {
  const char* name;
  std::function<double(double)> f;
  std::function<double(double)> ref;
  double lo, hi;
  // Exp over -700..700 runs from about 1e-304 to 1e304, where one absolute bound would say
  // nothing; there the error is divided by |ref|.
  bool relative;
  double bound;
  // An even linear grid over 1e-300..1e300 would step by 2.5e295 and leave nearly all magnitudes
  // untested.
  bool logGrid;  // points spaced evenly in log2(x) (lo, hi > 0)
};

TEST(RawDouble, ErrorAgainstLibrary) {
  // Some functions appear more than once because the attainable error depends on the range. log2
  // gets 2.3e-13 over the wide range, where results near 997 have neighbours 1.1e-13 apart, but
  // 4.5e-16 between 0.5 and 2.
  const Sweep sweeps[] = {
      {"exp2", tav_RawDouble_exp2, [](double x) { return std::exp2(x); }, -1020, 1020, true, 1e-15, false},
      {"exp2 small", tav_RawDouble_exp2, [](double x) { return std::exp2(x); }, -2, 2, true, 6e-16, false},
      {"log2", tav_RawDouble_log2, [](double x) { return std::log2(x); }, 1e-300, 1e300, false, 2.3e-13, true},
      {"log2 near 1", tav_RawDouble_log2, [](double x) { return std::log2(x); }, 0.5, 2, false, 4.5e-16, false},
      {"log2 subnormal", tav_RawDouble_log2, [](double x) { return std::log2(x); }, 1e-322, 1e-308, false, 2.3e-13, true},
      {"exp", tav_RawDouble_exp, [](double x) { return std::exp(x); }, -700, 700, true, 1e-13, false},
      {"log", tav_RawDouble_log, [](double x) { return std::log(x); }, 1e-300, 1e300, false, 1.6e-13, true},
      {"sqrt", tav_RawDouble_sqrt, [](double x) { return std::sqrt(x); }, 1e-300, 1e300, true, 5e-14, true},
      {"sqrt unit", tav_RawDouble_sqrt, [](double x) { return std::sqrt(x); }, 0.01, 100, true, 2e-15, false},
      {"cbrt", tav_RawDouble_cbrt, [](double x) { return std::cbrt(x); }, -1e6, 1e6, true, 4e-15, false},
      {"cos", tav_RawDouble_cos, [](double x) { return std::cos(x); }, -4, 4, false, 5e-16, false},
      {"cos wide", tav_RawDouble_cos, [](double x) { return std::cos(x); }, -1000, 1000, false, 2e-13, false},
      {"sin", tav_RawDouble_sin, [](double x) { return std::sin(x); }, -4, 4, false, 1e-15, false},
      {"tan", tav_RawDouble_tan, [](double x) { return std::tan(x); }, -1.4, 1.4, false, 1e-14, false},
      {"atan", tav_RawDouble_atan, [](double x) { return std::atan(x); }, -1000, 1000, false, 4.5e-16, false},
      {"atan unit", tav_RawDouble_atan, [](double x) { return std::atan(x); }, -1, 1, false, 2.5e-16, false},
      {"asin", tav_RawDouble_asin, [](double x) { return std::asin(x); }, -1, 1, false, 2.5e-15, false},
      {"acos", tav_RawDouble_acos, [](double x) { return std::acos(x); }, -1, 1, false, 2.5e-15, false},
      {"sinh", tav_RawDouble_sinh, [](double x) { return std::sinh(x); }, 0.5, 700, true, 1e-13, false},
      {"cosh", tav_RawDouble_cosh, [](double x) { return std::cosh(x); }, -700, 700, true, 1e-13, false},
      {"tanh", tav_RawDouble_tanh, [](double x) { return std::tanh(x); }, -20, 20, false, 1e-15, false},
      {"pow 1.7", [](double x) { return tav_RawDouble_incomplete_pow(x, 1.7); },
       [](double x) { return std::pow(x, 1.7); }, 1e-100, 1e100, true, 1.5e-13, true},
      {"pow -3", [](double x) { return tav_RawDouble_incomplete_pow(x, -3.0); },
       [](double x) { return std::pow(x, -3.0); }, 1e-50, 1e50, true, 1e-13, true},
      {"hypot", [](double x) { return tav_RawDouble_hypot(x, 0.75 * x + 1); },
       [](double x) { return std::hypot(x, 0.75 * x + 1); }, -1e4, 1e4, true, 2e-15, false},
  };
  constexpr int kPoints = 40000;
  for (const Sweep& s : sweeps) {
    double worst = 0, worstX = 0;
    // Runs to kPoints inclusive, so t reaches both 0 and 1 and a linear grid tests both ends of
    // its range.
    for (int i = 0; i <= kPoints; ++i) {
      double t = double(i) / kPoints;
      // The log grid is perturbed off the powers of two, whose logarithms are exact.
      double x = s.logGrid ? std::exp2(std::log2(s.lo) + t * (std::log2(s.hi) - std::log2(s.lo))) *
                                 (1.0 + 1e-3 * ((i * 7919) % 997))
                           : s.lo + t * (s.hi - s.lo);
      // On the log grid x can pass s.hi, since the factor reaches 1.996: at i = 1, 7919 % 997 =
      // 940 gives 1.94. A range must leave room for that below overflow.
      double ref = s.ref(x), got = s.f(x);
      double err = std::fabs(got - ref);
      if (s.relative) err /= std::fabs(ref);
      if (!(err <= worst)) {
        worst = err;
        worstX = x;
      }
    }
    // EXPECT rather than ASSERT lets the remaining sweeps run after one exceeds its bound.
    EXPECT_LE(worst, s.bound) << s.name << " worst at x=" << worstX;
  }
}

TEST(RawDouble, Atan2AgainstLibrary) {
  double worst = 0;
  for (int i = -200; i <= 200; ++i) {
    for (int j = -200; j <= 200; ++j) {
      // Covers all four quadrants and both axes. The products yield +0.0 for i or j = 0, so
      // negative zeros are left to TrigEdgeValues. The bound below is about two steps of a double
      // near pi.
      double y = i * 0.37, x = j * 0.53;
      worst = std::max(worst, std::fabs(tav_RawDouble_atan2(y, x) - std::atan2(y, x)));
    }
  }
  EXPECT_LE(worst, 9e-16);
}

TEST(RawDouble, IntegerSquareRoot) {
  // 46340 is the largest possible root: 46340^2 = 2147395600, and 46341^2 = 2147488281 no longer
  // fits in int32_t.
  const int32_t edge[][2] = {{0, 0},  {1, 1},  {2, 1},       {3, 1},          {4, 2},
                             {15, 3}, {16, 4}, {17, 4},      {2147395600, 46340},
                             {2147395599, 46339}, {2147483647, 46340}};
  for (const auto& e : edge) EXPECT_EQ(e[1], tav_isqrt(e[0])) << e[0];
  EXPECT_EQ(0, tav_isqrt(-5));  // no caller passes negatives; it must not divide by zero
  auto check = [](int32_t n) {
    // 64 bits are needed because (r + 1)^2 can exceed int32_t, as it does for r = 46340.
    int64_t r = tav_isqrt(n);
    return r >= 0 && r * r <= n && (r + 1) * (r + 1) > n;
  };
  for (int32_t n = 0; n < 70000; ++n) ASSERT_TRUE(check(n)) << n;
  std::mt19937 rng(3);
  for (int i = 0; i < 50000; ++i) {
    // The shift clears the top bit, which keeps n non-negative after the cast.
    int32_t n = static_cast<int32_t>(rng() >> 1);
    ASSERT_TRUE(check(n)) << n;
  }
}

TEST(RawDouble, QuarterWaveTables) {
  EXPECT_EQ(32768, tav_cosTableQ15[0]);
  EXPECT_EQ(0, tav_cosTableQ15[1024]);
  EXPECT_EQ(23170, tav_cosTableQ15[512]);  // 32768 / sqrt 2 = 23170.475
  EXPECT_EQ(0, tav_asinTableDeci[0]);
  EXPECT_EQ(300, tav_asinTableDeci[512]);
  EXPECT_EQ(900, tav_asinTableDeci[1024]);
  const long double pi = 3.141592653589793238462643383279502884L;
  // The table ends are pinned above, so the loop covers the inner entries. Both tables round down:
  // cosine is scaled by 32768 over a quarter turn, arcsine is in tenths of a degree for i / 1024.
  for (int i = 1; i < 1024; ++i) {
    long double c = 32768.0L * cosl(i * pi / 2048);
    EXPECT_EQ(static_cast<int32_t>(floorl(c)), tav_cosTableQ15[i]) << i;
    // Here the computed angle could land just under 300 and floor to 299, so this entry is pinned
    // above instead.
    if (i == 512) continue;  // asin(1/2) is exactly 30 degrees
    long double a = 10.0L * asinl(i / 1024.0L) * 180.0L / pi;
    EXPECT_EQ(static_cast<int32_t>(floorl(a)), tav_asinTableDeci[i]) << i;
  }
  for (int i = 0; i < 1024; ++i) {
    // Neighbours may be equal: cosine entries 1 and 2 are 32767.96 and 32767.85 before rounding
    // down, both 32767.
    EXPECT_GE(tav_cosTableQ15[i], tav_cosTableQ15[i + 1]);
    EXPECT_LE(tav_asinTableDeci[i], tav_asinTableDeci[i + 1]);
  }
}

TEST(RawDouble, FixedPointLookups) {
  EXPECT_EQ(32768, tav_getCOS(0));
  // Angles are radians times 32768: pi/2 is 51471.85, and 51472 is the first whole number past it.
  EXPECT_EQ(0, tav_getCOS(51472));        // pi/2
  EXPECT_EQ(-32768, tav_getCOS(102944));  // pi
  EXPECT_EQ(32768, tav_getCOS(205888));   // 2048 whole steps: one turn
  EXPECT_EQ(32767, tav_getCOS(205887));   // step 2047
  EXPECT_EQ(900, tav_getASIN(1024));
  EXPECT_EQ(300, tav_getASIN(512));
  EXPECT_EQ(0, tav_getASIN(0));
  // Indexes past the table's last entry give 0, including the largest unsigned value.
  EXPECT_EQ(0, tav_getASIN(1025));
  EXPECT_EQ(0, tav_getASIN(0xFFFFFFFFu));
  // A stride of 97 is shorter than one table step, about 100.5 units, so no step is jumped over.
  // The range is nearly three turns each way.
  for (int32_t a = -600000; a <= 600000; a += 97) {
    int32_t c = tav_getCOS(a);
    ASSERT_EQ(c, tav_getCOS(-a)) << a;
    // One step is 2 pi / 2048 of a turn: at most 101 Q15 units of cosine.
    ASSERT_NEAR(32768.0 * std::cos(a / 32768.0), c, 102.0) << a;
  }
  // Angles whose 32-fold product exceeds 32 bits still index the table.
  for (int32_t a : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                    1 << 27, -(1 << 30) - 12345}) {
    int32_t c = tav_getCOS(a);
    EXPECT_GE(c, -32768);
    EXPECT_LE(c, 32768);
  }
}

// A digest of the result bits of every function over a grid. The value was
// computed once; x86-64 and ARM64 builds must both reproduce it.
TEST(RawDouble, SameBitsOnEveryPlatform) {
  // The digest is 64-bit FNV-1a: each byte is xored in, then the state is multiplied.
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](double v) {
    uint64_t b = B(v);
    // Shifting takes the bytes lowest first, so the digest does not depend on the machine's byte
    // order.
    for (int i = 0; i < 8; ++i) {
      h ^= (b >> (8 * i)) & 0xff;
      h *= 0x100000001b3ull;
    }
  };
  for (int i = -2000; i <= 2000; ++i) {
    double x = i * 0.0123456789;
    // Reaches 980 at most, which keeps exp2(big) finite.
    double big = i * 0.49;
    mix(tav_RawDouble_ceil(x));
    mix(tav_RawDouble_floor(x));
    mix(tav_RawDouble_round(x));
    mix(tav_RawDouble_exp2(big));
    // The small offset keeps the argument above zero at i = 0; log(0) is still covered two lines
    // below.
    mix(tav_RawDouble_log2(std::fabs(big) + 1e-9));
    mix(tav_RawDouble_exp(x));
    mix(tav_RawDouble_log(std::fabs(x)));
    mix(tav_RawDouble_incomplete_pow(std::fabs(x), 2.5));
    mix(tav_RawDouble_sqrt(std::fabs(big)));
    mix(tav_RawDouble_cbrt(big));
    mix(tav_RawDouble_hypot(x, big));
    mix(tav_RawDouble_ulp(big));
    mix(tav_RawDouble_cos(big));
    mix(tav_RawDouble_sin(big));
    mix(tav_RawDouble_tan(x));
    mix(tav_RawDouble_atan(big));
    // x and big are both multiples of i, so without the -3 their quotient would be practically the
    // same at each point.
    mix(tav_RawDouble_atan2(x, big - 3));
    // |x| stays below 24.7, so x / 25 stays inside the domain of asin and acos.
    mix(tav_RawDouble_asin(x / 25));
    mix(tav_RawDouble_acos(x / 25));
    mix(tav_RawDouble_sinh(x));
    mix(tav_RawDouble_cosh(x));
    mix(tav_RawDouble_tanh(x));
  }
  // The order of the mix calls and the grid are part of this value, so changing either changes it.
  // Arguments use plain arithmetic and std::fabs, since functions like std::exp may differ in the
  // last bit between C libraries.
  EXPECT_EQ(0x920a2a8da82daefdull, h) << std::hex << h;
}

}  // namespace
