// Elementary functions on hardware doubles, from polynomials and identities.
// Every operation is a plain IEEE double operation in a fixed order (the build
// forbids contraction into fused multiply-add), so the results are the same
// bits on every platform.
#include "foundation/tav_raw_double.h"

#include <bit>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kLog2E = 1.4426950408889634;
constexpr double kTwoLog2E = 2.8853900817779268;
constexpr double kLn2 = 0.6931471805599453;

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kExpMask = 0x7ff0000000000000ull;
constexpr uint64_t kFracMask = 0x000fffffffffffffull;
constexpr uint64_t kQuietBit = 0x0008000000000000ull;

inline uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }
inline double fromBits(uint64_t b) { return std::bit_cast<double>(b); }
inline int32_t biasedExp(uint64_t b) { return static_cast<int32_t>((b >> 52) & 0x7ff); }
inline double fabsBits(double x) { return fromBits(bits(x) & ~kSignBit); }
inline bool isNaN(double x) { return (bits(x) & ~kSignBit) > kExpMask; }

// Horner's rule, coefficients from the highest power down.
template <int N>
inline double horner(const double (&c)[N], double x) {
  double r = c[0];
  for (int i = 1; i < N; ++i) r = r * x + c[i];
  return r;
}

// 2^f on [0, 1).
constexpr double kExp2Poly[] = {
    1.0006697217452461e-08, 9.433920362359275e-08, 1.3318412101751585e-06,
    1.5243996624121435e-05, 0.00015404004101871477, 0.0013333541706066724,
    0.00961812946262613,    0.05550410862015973,    0.24022650696198009,
    0.6931471805598729,     1.0000000000000002,
};

// log2(m) = s * P(s^2) with s = (m - 1) / (m + 1), m in [sqrt(1/2), sqrt 2).
constexpr double kLog2Poly[] = {
    0.2136777781712274,  0.22091114554609512, 0.2623344309522164, 0.3205985333399848,
    0.41219858585711044, 0.5770780163454408,  0.9617966939259899, 2.8853900817779268,
};

// cos(a) = Q(a^2) on [0, pi/2].
constexpr double kCosPoly[] = {
    -1.5119893746599977e-16, 4.776872981008344e-14,  -1.1470670199182995e-11,
    2.087675566742367e-09,   -2.7557319209666754e-07, 2.4801587301492746e-05,
    -0.001388888888888853,   0.04166666666666666,     -0.5,
    1.0,
};

// atan(x) = x * R(x^2) on [-1, 1]: a near-minimax odd polynomial of degree 39
// (absolute error about 1.4e-16).
constexpr double kAtanPoly[] = {
    -1.4296106976230644e-05, 0.00016570823487120233, -0.0009091897317495229, 0.0031600169961181032,
    -0.00787873081103769,    0.015192732321478478,   -0.023986699521840602,  0.032608765416625204,
    -0.04002630209246443,    0.046305564497358065,   -0.05222906294282256,   0.05872547373879188,
    -0.06664798964877515,    0.0769203567348394,     -0.09090879722126304,   0.11111108861045656,
    -0.14285714170762942,    0.1999999999642143,     -0.3333333333327423,    0.9999999999999961,
};

}  // namespace

extern "C" {

const double tav_RawDouble_const_NAN = std::bit_cast<double>(0x7ff8000000000000ull);
const double tav_RawDouble_const_POSITIVE_INFINITY = std::bit_cast<double>(0x7ff0000000000000ull);
const double tav_RawDouble_const_NEGATIVE_INFINITY = std::bit_cast<double>(0xfff0000000000000ull);

double tav_RawDouble_ceil(double x) {
  uint64_t b = bits(x);
  int32_t e = biasedExp(b) - 1023;
  if (e < 0) {
    if (!(b & kSignBit) && b != 0) return 1.0;  // (0, 1)
    return fromBits(b & kSignBit);               // zero with the sign of x
  }
  if (e > 51) return x;  // integers, infinities, NaN
  uint64_t mask = kFracMask >> e;
  if ((b & mask) == 0) return x;
  if (!(b & kSignBit)) b += mask;
  return fromBits(b & ~mask);
}

double tav_RawDouble_floor(double x) {
  uint64_t b = bits(x);
  int32_t e = biasedExp(b) - 1023;
  if (e < 0) {
    if ((b & kSignBit) && (b & ~kSignBit) != 0) return -1.0;  // (-1, 0)
    return fromBits(b & kSignBit);
  }
  if (e > 51) return x;
  uint64_t mask = kFracMask >> e;
  if ((b & mask) == 0) return x;
  if (b & kSignBit) b += mask;
  return fromBits(b & ~mask);
}

double tav_RawDouble_round(double x) {
  // Halves go away from zero. The fraction is taken from the truncated value
  // rather than from x +- 0.5, whose own rounding would move integers beyond
  // 2^52 and the largest double below 0.5 up by one.
  if (biasedExp(bits(x)) - 1023 > 51) return x;  // integers, infinities, NaN
  if (x < 0) {
    double r = tav_RawDouble_ceil(x);
    return r - x >= 0.5 ? r - 1 : r;
  }
  double r = tav_RawDouble_floor(x);
  return x - r >= 0.5 ? r + 1 : r + 0.0;  // + 0.0: -0.0 rounds to +0.0
}

double tav_RawDouble_exp2(double x) {
  // NaN fails every comparison below and must not reach the integer conversion.
  if (isNaN(x)) return x;
  if (x <= -1075.0) return 0.0;
  if (x <= -1074.0) return fromBits(1);
  if (x >= 1024.0) return tav_RawDouble_const_POSITIVE_INFINITY;
  int32_t n = static_cast<int32_t>(x);  // x lies in (-1074, 1024)
  if (x < static_cast<double>(n)) n -= 1;
  double scale = n + 1023 > 0 ? fromBits(static_cast<uint64_t>(n + 1023) << 52)
                              : fromBits(1ull << (n + 1074));
  double dn = static_cast<double>(n);
  if (x == dn) return scale;
  return scale * horner(kExp2Poly, x - dn);
}

double tav_RawDouble_log2(double x) {
  uint64_t b = bits(x);
  if (biasedExp(b) == 2047) return (b & kSignBit) ? fromBits(b | kQuietBit) : x;
  if ((b & ~kSignBit) == 0) return tav_RawDouble_const_NEGATIVE_INFINITY;
  if (b & kSignBit) return fromBits(0xfff8000000000000ull);
  int32_t k;
  uint64_t frac;
  if (biasedExp(b) == 0) {  // subnormal: normalise by the leading set bit
    int32_t lead = 63 - std::countl_zero(b);
    k = lead - 1074;
    frac = (b << (52 - lead)) & kFracMask;
  } else {
    k = biasedExp(b) - 1023;
    frac = b & kFracMask;
  }
  double m = fromBits((1023ull << 52) | frac);
  uint32_t hi = static_cast<uint32_t>(bits(m) >> 32);
  uint32_t lo = static_cast<uint32_t>(bits(m));
  if (hi > 0x3ff6a09eu || (hi == 0x3ff6a09eu && lo >= 0x667f3bcdu)) {
    k += 1;
    m = m / 2;
  }
  double s = (m - 1) / (m + 1);
  double z = s * s;
  return static_cast<double>(k) + s * horner(kLog2Poly, z);
}

double tav_RawDouble_exp(double x) { return tav_RawDouble_exp2(x * kLog2E); }

double tav_RawDouble_log(double x) { return tav_RawDouble_log2(x) * kLn2; }

double tav_RawDouble_incomplete_pow(double x, double y) {
  if (x < 0) return tav_RawDouble_const_NAN;
  return tav_RawDouble_exp2(tav_RawDouble_log2(x) * y);
}

double tav_RawDouble_sqrt(double x) {
  if (x == 0) return 0.0;  // -0.0 too, as exp2(0.5 * log2(-0.0)) = exp2(-infinity) gives
  if (x < 0) return tav_RawDouble_const_NAN;
  return tav_RawDouble_exp2(0.5 * tav_RawDouble_log2(x));
}

double tav_RawDouble_cbrt(double x) {
  if (x < 0) return -tav_RawDouble_exp2(tav_RawDouble_log2(-x) / 3);
  return tav_RawDouble_exp2(tav_RawDouble_log2(x) / 3);
}

double tav_RawDouble_hypot(double x, double y) {
  double ax = fabsBits(x), ay = fabsBits(y);
  if (ax == tav_RawDouble_const_POSITIVE_INFINITY || ay == tav_RawDouble_const_POSITIVE_INFINITY)
    return tav_RawDouble_const_POSITIVE_INFINITY;
  if (ax == 0 && ay == 0) return 0.0;
  double b, r;
  if (ax > ay) {
    b = ax;
    r = y / x;
  } else {
    b = ay;
    r = x / y;
  }
  return b * tav_RawDouble_sqrt(1 + r * r);
}

double tav_RawDouble_ulp(double x) {
  uint64_t b = bits(x);
  int32_t e = biasedExp(b);
  if (e == 2047) return fabsBits(x);
  if (e == 0) return fromBits(1);
  if (e > 52) return fromBits(static_cast<uint64_t>(e - 52) << 52);
  return fromBits(1ull << (e - 1));  // 2^(e - 1075) is subnormal
}

double tav_RawDouble_cos(double x) {
  if (biasedExp(bits(x)) == 2047) return tav_RawDouble_const_NAN;
  double a = fabsBits(x);
  while (a > kPi) a = fabsBits(a - tav_RawDouble_ceil((a - kPi) / kTwoPi) * kTwoPi);
  double sign = 1.0;
  if (a > kHalfPi) {
    a = kPi - a;
    sign = -1.0;
  }
  return sign * horner(kCosPoly, a * a);
}

double tav_RawDouble_sin(double x) { return tav_RawDouble_cos(x - kHalfPi); }

double tav_RawDouble_tan(double x) { return tav_RawDouble_sin(x) / tav_RawDouble_cos(x); }

double tav_RawDouble_atan(double x) {
  bool inverted = false;
  bool negative = x < 0;
  if (fabsBits(x) > 1.0) {
    x = -1 / x;
    inverted = true;
  }
  double r = x * horner(kAtanPoly, x * x);
  if (inverted) r = negative ? r - kHalfPi : r + kHalfPi;
  return r;
}

double tav_RawDouble_atan2(double y, double x) {
  bool xNeg = (bits(x) & kSignBit) != 0;
  bool yNeg = (bits(y) & kSignBit) != 0;
  if (x == 0 && y == 0) {
    double r = xNeg ? kPi : 0.0;
    return yNeg ? -r : r;
  }
  double a = fabsBits(x), b = fabsBits(y);
  double r;
  if (a == b)
    r = kQuarterPi;
  else if (a > b)
    r = tav_RawDouble_atan(b / a);
  else
    r = kHalfPi - tav_RawDouble_atan(a / b);
  if (xNeg) r = kPi - r;
  if (yNeg) r = -r;
  return r;
}

double tav_RawDouble_asin(double x) {
  return 2 * tav_RawDouble_atan2(x, 1 + tav_RawDouble_sqrt(1 - x * x));
}

double tav_RawDouble_acos(double x) { return kHalfPi - tav_RawDouble_asin(x); }

double tav_RawDouble_sinh(double x) {
  double t = x * kLog2E;
  return tav_RawDouble_exp2(t - 1) - tav_RawDouble_exp2(-t - 1);
}

double tav_RawDouble_cosh(double x) {
  double t = x * kLog2E;
  return tav_RawDouble_exp2(t - 1) + tav_RawDouble_exp2(-t - 1);
}

double tav_RawDouble_tanh(double x) {
  double u = tav_RawDouble_exp2(x * kTwoLog2E);
  // Beyond x of about 355 u overflows and (u - 1) / (u + 1) would be NaN.
  if (u == tav_RawDouble_const_POSITIVE_INFINITY) return 1.0;
  return (u - 1) / (u + 1);
}

int32_t tav_isqrt(int32_t n) {
  if (n <= 0) return 0;  // negative arguments have no root; 0 keeps callers safe
  if (n == 1) return 1;
  int32_t s = 1, t = n;
  while (s < t) {
    s <<= 1;
    t >>= 1;
  }
  for (;;) {
    int32_t next = (s + n / s) >> 1;
    if (s <= next) return s;
    s = next;
  }
}

int32_t tav_getCOS(int32_t angle) {
  // 64-bit so that no angle overflows into a negative step index.
  int64_t mag = angle < 0 ? -static_cast<int64_t>(angle) : angle;
  int64_t q = (32 * mag) / 3217;
  int32_t v = static_cast<int32_t>(q % 2048) * 32;
  if (v > 32768) v = 65536 - v;
  if (v <= 16384) return tav_cosTableQ15[v / 16];
  return -tav_cosTableQ15[(32768 - v) / 16];
}

int32_t tav_getASIN(uint32_t v) {
  if (v > 1024) return 0;
  return tav_asinTableDeci[v];
}

}  // extern "C"
