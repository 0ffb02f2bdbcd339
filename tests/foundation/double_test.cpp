// Software doubles against hardware doubles, over random and edge operands.
// Tolerances follow the arithmetic's own truncation: additions and
// subtractions lose at most the bits shifted out (2 units in the last place of
// the result); products and quotients work on mantissas reduced to 32 bits
// (relative error below 2^-30); comparisons are exact.
#include "foundation/tav_double.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// Comparing T values compares bit patterns: +0 and -0 differ, and a NaN pattern equals itself,
// neither of which holds for a comparison of doubles.
tav_Double T(double x) { return std::bit_cast<tav_Double>(x); }
double D(tav_Double b) { return std::bit_cast<double>(b); }
constexpr tav_Double kNaNPattern = 0x7ff0000000000001ull;
constexpr tav_Double kNegNaNPattern = 0xfff0000000000001ull;
constexpr tav_Double kPosInf = 0x7ff0000000000000ull;
constexpr tav_Double kNegInf = 0xfff0000000000000ull;
// The spacing of doubles in [1, 2). Multiplied by the magnitude of a normal value, it is at least
// one unit in that value's last place.
const double kUlp = std::ldexp(1.0, -52);

// Operands that stress alignment, carries and cancellation.
std::vector<double> edgeOperands() {
  std::vector<double> v;
  for (int e : {-1000, -300, -53, -52, -20, -1, 0, 1, 20, 52, 53, 300, 1000}) {
    double p = std::ldexp(1.0, e);
    v.push_back(p);
    v.push_back(std::nextafter(p, 0.0));  // just below a power of two
    v.push_back(std::nextafter(p, 2 * p));
    v.push_back(1.5 * p);
  }
  v.push_back(3.0);
  v.push_back(5.0);
  v.push_back(0.1);
  v.push_back(0.0);
  // The count is taken before the loop because push_back grows v; testing v.size() would never
  // end. The 56 values become 112, and 0.0 adds -0.0.
  size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  return v;
}

std::vector<double> randomOperands(int count, int maxExp, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> ex(-maxExp, maxExp);
  std::vector<double> v;
  for (int i = 0; i < count; ++i) {
    // The shift leaves 52 random bits, so m lies in [1, 2) and is exact, with every mantissa bit
    // in play.
    double m = 1.0 + double(rng() >> 12) * std::ldexp(1.0, -52);
    // The exponent is drawn uniformly, so magnitudes spread evenly over the powers of two instead
    // of crowding at the top of the range.
    double x = std::ldexp(m, ex(rng));
    v.push_back((rng() & 1) ? -x : x);
  }
  return v;
}

TEST(Double, IntegerConversions) {
  // The minimum has no positive counterpart in int32_t, so its magnitude only fits an unsigned
  // type.
  EXPECT_EQ(T(-2147483648.0), tav_Int32ToDouble(std::numeric_limits<int32_t>::min()));
  EXPECT_EQ(0u, tav_Int32ToDouble(0));
  EXPECT_EQ(0u, tav_Uint32ToDouble(0));
  EXPECT_EQ(T(4294967295.0), tav_Uint32ToDouble(0xFFFFFFFFu));
  EXPECT_EQ(T(2147483648.0), tav_Uint32ToDouble(0x80000000u));
  EXPECT_EQ(-2, tav_DoubleToInt32(T(-2.75)));
  EXPECT_EQ(0, tav_DoubleToInt32(T(0.75)));
  EXPECT_EQ(0, tav_DoubleToInt32(T(0.0)));
  EXPECT_EQ(std::numeric_limits<int32_t>::min(), tav_DoubleToInt32(T(-2147483648.0)));
  EXPECT_EQ(0xFFFFFFFFu, tav_DoubleToUint32(T(4294967295.0)));
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), tav_DoubleToInt64(T(-9223372036854775808.0)));
  EXPECT_EQ(0x8000000000000000ull, tav_DoubleToUint64(T(9223372036854775808.0)));
  EXPECT_EQ(1ull << 60, tav_DoubleToUint64(T(std::ldexp(1.0, 60))));
  EXPECT_EQ(0, tav_DoubleToInt64(T(std::ldexp(1.0, -70))));  // shift of 64 or more
  // Bits below the 53 most significant ones are dropped (toward zero).
  EXPECT_EQ(T(9007199254740992.0), tav_Uint64ToDouble((1ull << 53) + 1));
  // The top 53 of 64 one bits remain, giving 2^64 - 2048. Hardware rounding to nearest would give
  // 2^64 instead, so a plain cast can't serve as the reference for such values.
  EXPECT_EQ(T(18446744073709549568.0), tav_Uint64ToDouble(0xFFFFFFFFFFFFFFFFull));
  EXPECT_EQ(T(-9007199254740992.0), tav_Int64ToDouble(-(int64_t(1) << 53) - 1));
  EXPECT_EQ(T(-9223372036854775808.0), tav_Int64ToDouble(std::numeric_limits<int64_t>::min()));

  std::mt19937_64 rng(11);
  for (int i = 0; i < 100000; ++i) {
    uint64_t r = rng();
    int32_t i32 = static_cast<int32_t>(r);
    ASSERT_EQ(T(double(i32)), tav_Int32ToDouble(i32));
    ASSERT_EQ(T(double(uint32_t(r >> 32))), tav_Uint32ToDouble(uint32_t(r >> 32)));
    // 64-bit: keep the 53 leading bits, as truncation toward zero does.
    uint64_t u = r >> (r & 31);
    // Index of the highest set bit; u | 1 makes it 0 for u = 0. The shift by r & 31 above varies
    // it, so values both wider and narrower than 53 bits turn up.
    int lead = 63 - std::countl_zero(u | 1);
    // With lead = 54 the value has 55 bits, so the mask clears the lowest two. Up to lead = 52
    // everything fits and u stays as it is.
    uint64_t kept = lead > 52 ? u & ~((1ull << (lead - 52)) - 1) : u;
    ASSERT_EQ(T(double(kept)), tav_Uint64ToDouble(u)) << u;
    // Halving makes the value fit int64_t. It still has at most 53 significant bits, so the way to
    // double and back must be lossless.
    int64_t s = (r & 1) ? -static_cast<int64_t>(kept >> 1) : static_cast<int64_t>(kept >> 1);
    ASSERT_EQ(s, tav_DoubleToInt64(tav_Int64ToDouble(s)));
    // Truncation toward zero of fractions.
    double x = double(int64_t(r) >> 20) / 1024.0;
    // x has ten fractional bits and is exact; the C++ cast truncates toward zero, as the function
    // must.
    ASSERT_EQ(static_cast<int64_t>(x), tav_DoubleToInt64(T(x))) << x;
    double y = double(int32_t(r)) / 7.0;
    ASSERT_EQ(static_cast<int32_t>(y), tav_DoubleToInt32(T(y))) << y;
    // The absolute value is needed because casting a negative double at or below -1 to an unsigned
    // type is undefined, which would leave no reference.
    ASSERT_EQ(static_cast<uint32_t>(std::fabs(y)), tav_DoubleToUint32(T(std::fabs(y))));
  }
}

TEST(Double, Q15Conversions) {
  // The integer counts steps of 2^-15, so 32768 stands for 1.0 and -16384 for -0.5.
  EXPECT_EQ(T(1.0), tav_F32ToDouble(32768));
  EXPECT_EQ(0u, tav_F32ToDouble(0));
  EXPECT_EQ(T(-0.5), tav_F32ToDouble(-16384));
  EXPECT_EQ(16384, tav_DoubleToF32(T(0.5)));
  EXPECT_EQ(-32768, tav_DoubleToF32(T(-1.0)));
  EXPECT_EQ(0, tav_DoubleToF32(0));
  std::mt19937 rng(5);
  for (int i = 0; i < 100000; ++i) {
    int32_t q = static_cast<int32_t>(rng());
    // Dividing by a power of two is exact, so the bits must match, also for values far outside -1
    // to 1.
    ASSERT_EQ(T(q / 32768.0), tav_F32ToDouble(q)) << q;
    // x stays below about 21475 in magnitude, so x * 32768 is at most about 7.04e8 and fits
    // int32_t.
    double x = static_cast<int32_t>(rng()) / 1e5;
    ASSERT_EQ(static_cast<int32_t>(x * 32768.0), tav_DoubleToF32(T(x))) << x;
  }
}

TEST(Double, AddSubEdgeValues) {
  // The smaller operand lies wholly below the last mantissa bit of 1.0 and vanishes.
  EXPECT_EQ(T(1.0), tav_Double_add(T(1.0), T(std::ldexp(1.0, -60))));
  EXPECT_EQ(0u, tav_Double_sub(T(1.0), T(1.0)));
  EXPECT_EQ(T(-2.0), tav_Double_sub(T(3.0), T(5.0)));
  EXPECT_EQ(T(8.0), tav_Double_add(T(3.0), T(5.0)));
  EXPECT_EQ(T(-2.0), tav_Double_add(T(3.0), T(-5.0)));
  EXPECT_EQ(T(8.0), tav_Double_sub(T(3.0), T(-5.0)));
  EXPECT_EQ(T(5.0), tav_Double_add(0, T(5.0)));
  EXPECT_EQ(T(-5.0), tav_Double_sub(0, T(5.0)));
  EXPECT_EQ(T(5.0), tav_Double_sub(T(5.0), 0));
  // Infinities win over NaN; the NaN pattern takes the operation's sign.
  EXPECT_EQ(kPosInf, tav_Double_add(kPosInf, kNaNPattern));
  EXPECT_EQ(kNaNPattern, tav_Double_add(T(1.0), kNaNPattern));
  EXPECT_EQ(kNegNaNPattern, tav_Double_add(T(-1.0), kNegNaNPattern));
  // IEEE arithmetic would give NaN for this difference; here the first infinity decides.
  EXPECT_EQ(kPosInf, tav_Double_sub(kPosInf, kPosInf));
  EXPECT_EQ(kNegInf, tav_Double_sub(T(1.0), kPosInf));
  // A NaN with another mantissa goes in and the fixed pattern comes out: the operand's payload is
  // not kept.
  EXPECT_EQ(kNaNPattern, tav_Double_sub(T(1.0), 0x7ff8000000000000ull));
  // Overflow of a sum gives the NaN pattern.
  double big = std::numeric_limits<double>::max();
  EXPECT_EQ(kNaNPattern, tav_Double_add(T(big), T(big)));
  EXPECT_EQ(kNegNaNPattern, tav_Double_add(T(-big), T(-big)));
  // Cancellation to below the smallest normal gives 0.
  double tiny = std::numeric_limits<double>::min();
  // The true difference is 2^-1074, which hardware can hold as a subnormal.
  EXPECT_EQ(0u, tav_Double_sub(T(std::nextafter(tiny, 1.0)), T(tiny)));
}

void expectAddSubClose(double a, double b) {
  for (int op = 0; op < 2; ++op) {
    double hw = op ? a - b : a + b;
    // Near the ends of the range the software gives 0 or the NaN pattern where hardware gives
    // subnormals or infinity, so those results are left out. An exact zero is kept: its tolerance
    // is 0, so the software must return zero too.
    if (hw != 0 && (std::fabs(hw) < 0x1p-1000 || std::fabs(hw) > 0x1p1020)) continue;
    tav_Double sw = op ? tav_Double_sub(T(a), T(b)) : tav_Double_add(T(a), T(b));
    ASSERT_LE(std::fabs(D(sw) - hw), 2 * kUlp * std::fabs(hw))
        << a << (op ? " - " : " + ") << b << " = " << hw << " got " << D(sw);
  }
}

TEST(Double, AddSubAgainstHardware) {
  std::vector<double> edge = edgeOperands();
  for (double a : edge)
    for (double b : edge) expectAddSubClose(a, b);
  // Narrow exponent range: overlapping mantissas, carries and cancellation.
  std::vector<double> x = randomOperands(40000, 4, 1), y = randomOperands(40000, 4, 2);
  for (size_t i = 0; i < x.size(); ++i) expectAddSubClose(x[i], y[i]);
  // Exponents can now differ by up to 160, far beyond the 53 mantissa bits, so the smaller operand
  // often contributes little or nothing.
  x = randomOperands(40000, 80, 3);
  y = randomOperands(40000, 80, 4);
  for (size_t i = 0; i < x.size(); ++i) expectAddSubClose(x[i], y[i]);
  // Nearly equal operands.
  for (size_t i = 0; i < x.size(); ++i) {
    // n is the neighbour of x[i] toward zero. Their difference is a single unit in the last place,
    // so nearly all mantissa bits cancel, while their sum almost doubles x[i]. Passing -n swaps
    // the two cases between add and subtract.
    double n = std::nextafter(x[i], 0.0);
    expectAddSubClose(x[i], n);
    expectAddSubClose(x[i], -n);
  }
}

void expectMulDivClose(double a, double b) {
  const double tol = std::ldexp(1.0, -30);
  double p = a * b, q = a / b;
  if (std::fabs(p) > 0x1p-1000 && std::fabs(p) < 0x1p1020) {
    double got = D(tav_Double_mul(T(a), T(b)));
    ASSERT_LE(std::fabs(got - p), tol * std::fabs(p)) << a << " * " << b << " got " << got;
  }
  // The edge list contains zeros, so q can be infinite or NaN. Both fail this condition, and no
  // separate test for b == 0 is needed.
  if (std::fabs(q) > 0x1p-1000 && std::fabs(q) < 0x1p1020) {
    double got = D(tav_Double_div(T(a), T(b)));
    ASSERT_LE(std::fabs(got - q), tol * std::fabs(q)) << a << " / " << b << " got " << got;
  }
}

TEST(Double, MulDivAgainstHardware) {
  std::vector<double> edge = edgeOperands();
  for (double a : edge)
    for (double b : edge) expectMulDivClose(a, b);
  // Exponents up to 300 keep products and quotients within about 2^-601 to 2^602, so none of these
  // pairs is filtered out.
  std::vector<double> x = randomOperands(100000, 300, 5), y = randomOperands(100000, 300, 6);
  for (size_t i = 0; i < x.size(); ++i) expectMulDivClose(x[i], y[i]);
}

TEST(Double, MulDivSpecialValues) {
  // IEEE arithmetic gives NaN for zero times infinity.
  EXPECT_EQ(kPosInf, tav_Double_mul(0, kPosInf));  // infinity first
  EXPECT_EQ(kNegInf, tav_Double_mul(T(-2.0), kPosInf));
  EXPECT_EQ(kNegNaNPattern, tav_Double_mul(T(-2.0), kNaNPattern));
  // A zero product is +0 whatever the signs; hardware would give -0 here.
  EXPECT_EQ(0u, tav_Double_mul(T(-2.0), T(0.0)));
  EXPECT_EQ(0u, tav_Double_mul(T(-2.0), T(-0.0)));
  EXPECT_EQ(kNaNPattern, tav_Double_mul(T(1e200), T(1e200)));  // overflow: NaN pattern
  EXPECT_EQ(kNegNaNPattern, tav_Double_mul(T(-1e200), T(1e200)));
  EXPECT_EQ(0u, tav_Double_mul(T(1e-200), T(1e-200)));  // underflow: +0
  EXPECT_EQ(kNegInf, tav_Double_div(T(-1.0), 0));
  // The signs of both operands combine, and the sign of a zero divisor counts: -1 / -0.0 is
  // positive.
  EXPECT_EQ(kPosInf, tav_Double_div(T(-1.0), T(-0.0)));
  EXPECT_EQ(0u, tav_Double_div(0, T(3.0)));
  // An infinite divisor gives infinity as well, where IEEE division would give 0.
  EXPECT_EQ(kPosInf, tav_Double_div(T(1.0), kPosInf));
  EXPECT_EQ(kNaNPattern, tav_Double_div(T(1e300), T(1e-300)));
  EXPECT_EQ(0u, tav_Double_div(T(1e-300), T(1e300)));
  EXPECT_EQ(T(6.0), tav_Double_mul(T(2.0), T(3.0)));
  EXPECT_EQ(T(0.5), tav_Double_div(T(1.0), T(2.0)));
}

// Mantissas that reduce to exactly 2^32 (the top 32 bits round up), and
// products that reach 2^53 only through the final rounding.
TEST(Double, MulDivRoundingCarries) {
  const double tol = std::ldexp(1.0, -30);
  const double justBelowTwo = std::nextafter(2.0, 0.0);  // mantissa reduces to 2^32
  const double nearTwo = 2.0 - std::ldexp(1.0, -33);     // reduces to 2^32 as well
  for (double a : {justBelowTwo, nearTwo, -justBelowTwo, 1.0, 1.5})
    for (double b : {justBelowTwo, nearTwo, 1.75, -nearTwo}) {
      double got = D(tav_Double_mul(T(a), T(b)));
      EXPECT_LE(std::fabs(got - a * b), tol * std::fabs(a * b)) << a << " * " << b << " got " << got;
      got = D(tav_Double_div(T(a), T(b)));
      EXPECT_LE(std::fabs(got - a / b), tol * std::fabs(a / b)) << a << " / " << b << " got " << got;
    }
  // Reduced mantissas m1, m2 in [2^31, 2^32) whose product lies in
  // [2^63 - 512, 2^63): rounding the product carries into bit 53.
  const uint64_t pairs[][2] = {{2281422937ull, 4042815511ull},
                               {2323823089ull, 3969050863ull},
                               {2147483649ull, 4294967294ull},
                               {2148160872ull, 4293613275ull}};
  for (const auto& m : pairs) {
    unsigned __int128 p = static_cast<unsigned __int128>(m[0]) * m[1];
    // These two checks guard the table itself, so a mistyped pair fails here. For the third pair,
    // (2^31 + 1) * (2^32 - 2) = 2^63 - 2.
    ASSERT_GE(p, (static_cast<unsigned __int128>(1) << 63) - 512);
    ASSERT_LT(p, static_cast<unsigned __int128>(1) << 63);
    // Scaling by 2^-31 puts both factors in [1, 2), and 32-bit integers fit a double's mantissa.
    // The true product then lies just below 2.
    double a = std::ldexp(double(m[0]), -31), b = std::ldexp(double(m[1]), -31);  // exact
    double got = D(tav_Double_mul(T(a), T(b)));
    EXPECT_LE(std::fabs(got - a * b), tol * a * b) << m[0] << " * " << m[1] << " got " << got;
  }
}

TEST(Double, Mul2) {
  EXPECT_EQ(T(12.0), tav_Double_mul2(T(3.0), 2));
  EXPECT_EQ(T(-0.75), tav_Double_mul2(T(-3.0), -2));
  // The largest finite exponent is 1023 and the smallest normal one -1022, so the counts 1024 here
  // and -1023 below are each one step past an end.
  EXPECT_EQ(kNaNPattern, tav_Double_mul2(T(1.0), 1024));
  EXPECT_EQ(kNegNaNPattern, tav_Double_mul2(T(-1.0), 2000));
  EXPECT_EQ(0u, tav_Double_mul2(T(1.0), -1023));
  EXPECT_EQ(0u, tav_Double_mul2(T(1.0), std::numeric_limits<int32_t>::min()));
  // Adding this count to an exponent in 32 bits would overflow, so the extremes must be caught
  // without such a sum.
  EXPECT_EQ(kNaNPattern, tav_Double_mul2(T(1.0), std::numeric_limits<int32_t>::max()));
  // Zero stays zero and infinity stays infinite whatever the count.
  EXPECT_EQ(0u, tav_Double_mul2(0, 40));
  EXPECT_EQ(kPosInf, tav_Double_mul2(kPosInf, -1));
  // Exact scaling wherever the result stays normal.
  std::vector<double> v = randomOperands(20000, 500, 12);
  for (size_t i = 0; i < v.size(); ++i) {
    // The count cycles from -500 to 500. With operand exponents in the same range, results stay
    // normal and can be compared bit for bit.
    int32_t k = int32_t(i % 1001) - 500;
    double ref = std::ldexp(v[i], k);
    if (std::fabs(ref) < 0x1p-1022 || std::fabs(ref) > 0x1p1023) continue;
    ASSERT_EQ(T(ref), tav_Double_mul2(T(v[i]), k)) << v[i] << " " << k;
  }
}

TEST(Double, Comparison) {
  // The zeros are ordered by sign, unlike in a hardware comparison, which calls them equal.
  EXPECT_EQ(1, tav_Double_isLessThan(T(-0.0), T(0.0)));
  EXPECT_EQ(0, tav_Double_isLessThan(T(0.0), T(-0.0)));
  EXPECT_EQ(0, tav_Double_isLessThan(T(1.0), T(1.0)));
  // Between two negative numbers the larger magnitude is the smaller value, so the order of the
  // raw bits is reversed.
  EXPECT_EQ(1, tav_Double_isLessThan(T(-1.0), T(-0.5)));
  EXPECT_EQ(0, tav_Double_isLessThan(T(-0.5), T(-1.0)));
  std::vector<double> v = edgeOperands();
  std::vector<double> r = randomOperands(2000, 1000, 9);
  v.insert(v.end(), r.begin(), r.end());
  v.push_back(std::numeric_limits<double>::infinity());
  v.push_back(-std::numeric_limits<double>::infinity());
  // Every value stands on the left but only every seventh on the right, which makes about 640,000
  // pairs instead of 4.5 million.
  for (double a : v)
    for (size_t j = 0; j < v.size(); j += 7) {
      if (a == 0 && v[j] == 0) continue;  // the signed zeros are ordered, as checked above
      ASSERT_EQ(a < v[j] ? 1 : 0, tav_Double_isLessThan(T(a), T(v[j]))) << a << " " << v[j];
    }
}

TEST(Double, SquareRoot) {
  EXPECT_EQ(T(2.0), tav_Double_sqrt(T(4.0)));
  EXPECT_EQ(T(4.0), tav_Double_sqrt(T(16.0)));
  // 4 and 16 must come out exactly; 9 is held only to the relative tolerance of 2^-30.
  EXPECT_NEAR(3.0, D(tav_Double_sqrt(T(9.0))), 3.0 * std::ldexp(1.0, -30));
  // A negative operand gives negative infinity, not NaN as std::sqrt does. Negative zero must not
  // take that path and returns +0.
  EXPECT_EQ(kNegInf, tav_Double_sqrt(T(-1.0)));
  EXPECT_EQ(0u, tav_Double_sqrt(0));
  EXPECT_EQ(0u, tav_Double_sqrt(T(-0.0)));
  EXPECT_EQ(kPosInf, tav_Double_sqrt(kPosInf));
  for (double x : randomOperands(20000, 1000, 10)) {
    x = std::fabs(x);
    double got = D(tav_Double_sqrt(T(x)));
    ASSERT_LE(std::fabs(got - std::sqrt(x)), std::ldexp(1.0, -30) * std::sqrt(x)) << x;
  }
}

TEST(Double, Trigonometry) {
  EXPECT_EQ(T(1.0), tav_Double_cos(0));
  double worst = 0;
  for (int i = -20000; i <= 20000; ++i) {
    double x = i * 0.0051;  // about +-100 radians, both folds and every quadrant
    // The error is measured absolutely, since near the zeros of sine and cosine a relative error
    // would grow without bound.
    worst = std::max(worst, std::fabs(D(tav_Double_cos(T(x))) - std::cos(x)));
    worst = std::max(worst, std::fabs(D(tav_Double_sin(T(x))) - std::sin(x)));
  }
  // Series to z^6/12! leaves about 7e-9 at pi/2.
  EXPECT_LE(worst, 1e-8);
  // Coarse reduction steps for large angles; beyond pi * 2^40 the angle is 0.
  for (double x : {1e4, -3e5, 7e7, 1e10}) EXPECT_NEAR(std::cos(x), D(tav_Double_cos(T(x))), 1e-4) << x;
  // pi * 2^40 is about 3.45e12, so 1e13 is past the limit and the result is exactly cos(0).
  EXPECT_EQ(T(1.0), tav_Double_cos(T(1e13)));
}

TEST(Double, ExpLogPow) {
  EXPECT_EQ(kNaNPattern, tav_Double_exp(T(711.0)));
  // e^-709 is about 1.2e-308, below the smallest normal double of 2.2e-308, so the result is 0
  // rather than a subnormal.
  EXPECT_EQ(0u, tav_Double_exp(T(-709.0)));
  EXPECT_EQ(T(1.0), tav_Double_exp(0));
  // The series stops at x^7/7!, which leaves a relative error up to 1e-5.
  for (int i = -698; i <= 700; ++i) {  // results stay normal
    // The factor runs x from about -707.6 to 709.6, just inside the range of normal results, and
    // varies the fractional part from step to step.
    double x = i * 1.0137;
    ASSERT_LE(std::fabs(D(tav_Double_exp(T(x))) - std::exp(x)), 1.1e-5 * std::exp(x)) << x;
  }
  EXPECT_NEAR(1.0, D(tav_Double_log(0x4005bf0a8b145769ull)), 2e-5);  // log(e)
  for (int i = -300; i <= 300; ++i) {
    double x = std::pow(10.0, i) * 1.37;
    // The bound is absolute because a relative error e in the exponential shifts the logarithm by
    // about e: 1e-5 there becomes about 1e-5 here.
    ASSERT_NEAR(std::log(x), D(tav_Double_log(T(x))), 2e-5) << x;
  }
  // Above e^709 the first Newton step would need exp(710), which overflows.
  for (double x : {8.3e307, 1e308, std::numeric_limits<double>::max()}) {
    EXPECT_NEAR(std::log(x), D(tav_Double_log(T(x))), 2e-5) << x;
    // Raising to 0.5 gives a reference from std::sqrt and checks that such large bases also work
    // in pow.
    EXPECT_NEAR(std::sqrt(x), D(tav_Double_pow(T(x), T(0.5))), 1e-4 * std::sqrt(x)) << x;
  }
  EXPECT_EQ(0u, tav_Double_pow(0, T(2.0)));
  for (int i = 1; i <= 60; ++i) {
    // x grows from 0.05 to 180 while y cycles through eleven values from -1.8 to 1.9, so bases on
    // both sides of 1 meet exponents of both signs.
    double x = 0.05 * i * i, y = 0.37 * (i % 11) - 1.8;
    double ref = std::pow(x, y);
    ASSERT_NEAR(ref, D(tav_Double_pow(T(x), T(y))), 1e-4 * ref) << x << " ^ " << y;
  }
  EXPECT_NEAR(std::pow(2.5, 3.5), D(tav_Double_pow(T(2.5), T(3.5))), 1e-4 * std::pow(2.5, 3.5));
  EXPECT_NEAR(std::pow(0.3, -2.0), D(tav_Double_pow(T(0.3), T(-2.0))), 1e-4 * std::pow(0.3, -2.0));
}

// The logarithm's search only ends for finite positive values; everything
// else returns at once.
TEST(Double, LogAndPowOutsideTheirDomain) {
  for (double x : {0.0, -0.0, -1.0, -1e-300, -1e300, -std::numeric_limits<double>::infinity()})
    EXPECT_EQ(kNaNPattern, tav_Double_log(T(x))) << x;
  // NaN input of either sign gives the positive pattern, unlike addition and multiplication, where
  // the sign carries through.
  EXPECT_EQ(kNaNPattern, tav_Double_log(kNaNPattern));
  EXPECT_EQ(kNaNPattern, tav_Double_log(kNegNaNPattern));
  EXPECT_EQ(kPosInf, tav_Double_log(kPosInf));
  // Whole exponents get no special treatment: (-2)^3 is -8 in std::pow but the NaN pattern here.
  EXPECT_EQ(kNaNPattern, tav_Double_pow(T(-2.0), T(3.0)));
  EXPECT_EQ(kNaNPattern, tav_Double_pow(T(-2.0), T(-1.0)));
  // Only +0 counts as a zero base: pow(0, 2) gives 0 in the test above, while -0.0 is refused like
  // a negative number.
  EXPECT_EQ(kNaNPattern, tav_Double_pow(T(-0.0), T(2.0)));
}

}  // namespace
