// Software double arithmetic on IEEE-754 bit patterns with integer operations.
#include "foundation/tav_double.h"

#include <bit>

namespace {

constexpr uint64_t kSign = TAV_DOUBLE_SIGN;
constexpr uint64_t kFrac = 0x000fffffffffffffull;
constexpr uint64_t kHidden = 1ull << 52;
constexpr tav_Double kOne = 0x3ff0000000000000ull;
constexpr tav_Double kTwo = 0x4000000000000000ull;
constexpr tav_Double kPi = 0x400921fb54442d18ull;
constexpr tav_Double kE = 0x4005bf0a8b145769ull;

inline uint64_t signOf(tav_Double a) { return a & kSign; }
inline int32_t expOf(tav_Double a) { return static_cast<int32_t>((a >> 52) & 0x7ff); }
inline uint64_t fracOf(tav_Double a) { return a & kFrac; }
inline uint64_t mantOf(tav_Double a) { return fracOf(a) | kHidden; }
inline bool isZero(tav_Double a) { return (a & ~kSign) == 0; }
inline bool isInf(tav_Double a) { return expOf(a) == 2047 && fracOf(a) == 0; }
inline bool isNaN(tav_Double a) { return expOf(a) == 2047 && fracOf(a) != 0; }
inline tav_Double infinity(uint64_t sign) { return sign | TAV_DOUBLE_POSITIVE_INFINITY; }
inline tav_Double nanPattern(uint64_t sign) { return sign | TAV_DOUBLE_NAN; }
inline tav_Double pack(uint64_t sign, int64_t exp, uint64_t mant) {
  return sign | (static_cast<uint64_t>(exp) << 52) | (mant & kFrac);
}

// Magnitude comparison: exponent first, then mantissa.
inline bool magnitudeGreater(tav_Double a, tav_Double b) {
  return (a & ~kSign) > (b & ~kSign);
}

// A 53-bit mantissa reduced to its upper 32 bits, rounded: 2^31 .. 2^32.
inline uint64_t reduce32(uint64_t mant) { return (mant + (1ull << 20)) >> 21; }

inline uint64_t shiftRight(uint64_t v, int64_t n) { return n >= 64 ? 0 : v >> n; }
inline uint64_t shiftLeft(uint64_t v, int64_t n) { return n >= 64 ? 0 : v << n; }

// The magnitude as an integer: the mantissa scaled by 2^(exp - 1075),
// truncated; shifts of 64 or more in either direction give 0.
uint64_t magnitudeToU64(int64_t exp, uint64_t mant) {
  if (exp > 1075) return shiftLeft(mant, exp - 1075);
  return shiftRight(mant, 1075 - exp);
}

// The leading set bit's position of a non-zero magnitude gives the exponent;
// bits below the 53 most significant ones are dropped.
tav_Double fromMagnitude(uint64_t sign, uint64_t u) {
  if (u == 0) return 0;
  int lead = 63 - std::countl_zero(u);
  uint64_t mant = lead <= 52 ? u << (52 - lead) : u >> (lead - 52);
  return pack(sign, 1023 + lead, mant);
}

inline tav_Double neg(tav_Double a) { return a ^ kSign; }

}  // namespace

extern "C" {

tav_Double tav_Int32ToDouble(int32_t i) {
  uint64_t sign = i < 0 ? kSign : 0;
  uint64_t mag = i < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(i)) : static_cast<uint64_t>(i);
  return fromMagnitude(sign, mag);
}

tav_Double tav_Uint32ToDouble(uint32_t u) { return fromMagnitude(0, u); }

tav_Double tav_Int64ToDouble(int64_t i) {
  uint64_t u = static_cast<uint64_t>(i);
  if (i < 0) return fromMagnitude(kSign, ~u + 1);
  return fromMagnitude(0, u);
}

tav_Double tav_Uint64ToDouble(uint64_t u) { return fromMagnitude(0, u); }

uint64_t tav_DoubleToUint64(tav_Double d) { return magnitudeToU64(expOf(d), mantOf(d)); }

int64_t tav_DoubleToInt64(tav_Double d) {
  uint64_t u = tav_DoubleToUint64(d);
  return static_cast<int64_t>(signOf(d) ? ~u + 1 : u);
}

uint32_t tav_DoubleToUint32(tav_Double d) { return static_cast<uint32_t>(tav_DoubleToUint64(d)); }

int32_t tav_DoubleToInt32(tav_Double d) { return static_cast<int32_t>(tav_DoubleToInt64(d)); }

tav_Double tav_F32ToDouble(int32_t q) {
  tav_Double d = tav_Int32ToDouble(q);
  int32_t e = expOf(d) - 15;
  if (e < 1) return 0;
  return pack(signOf(d), e, fracOf(d));
}

int32_t tav_DoubleToF32(tav_Double d) {
  // The exponent is raised outside the pattern so that an out-of-range value
  // cannot spill into the sign bit.
  uint64_t u = magnitudeToU64(static_cast<int64_t>(expOf(d)) + 15, mantOf(d));
  return static_cast<int32_t>(static_cast<uint32_t>(signOf(d) ? ~u + 1 : u));
}

tav_Double tav_Double_mul2(tav_Double a, int32_t k) {
  if (isZero(a)) return 0;
  if (expOf(a) == 2047) return a;  // infinities and NaN stay what they are
  int64_t e = static_cast<int64_t>(expOf(a)) + k;
  if (e > 2046) return nanPattern(signOf(a));
  if (e < 1) return 0;
  return pack(signOf(a), e, fracOf(a));
}

tav_Double tav_Double_add(tav_Double a, tav_Double b) {
  if (signOf(a) != signOf(b)) return tav_Double_sub(a, neg(b));
  uint64_t s = signOf(a);
  if (isInf(a) || isInf(b)) return infinity(s);
  if (isNaN(a) || isNaN(b)) return nanPattern(s);
  if (isZero(a)) return b;
  if (isZero(b)) return a;
  tav_Double big = a, small = b;
  if (magnitudeGreater(b, a)) {
    big = b;
    small = a;
  }
  int32_t diff = expOf(big) - expOf(small);
  uint64_t sum = mantOf(big) + (mantOf(small) >> (diff > 63 ? 63 : diff));
  int64_t e = expOf(big);
  if (sum >= (1ull << 53)) {
    sum = (sum + 1) >> 1;
    e += 1;
    if (e > 2046) return nanPattern(s);
  }
  return pack(s, e, sum);
}

tav_Double tav_Double_sub(tav_Double a, tav_Double b) {
  if (signOf(a) != signOf(b)) return tav_Double_add(a, neg(b));
  uint64_t s = signOf(a);
  if (isInf(a)) return infinity(s);
  if (isInf(b)) return infinity(s ^ kSign);
  if (isNaN(a) || isNaN(b)) return nanPattern(s);
  if (isZero(a)) return neg(b);
  if (isZero(b)) return a;
  tav_Double big = a, small = b;
  if (magnitudeGreater(b, a)) {
    big = b;
    small = a;
    s ^= kSign;
  }
  int32_t diff = expOf(big) - expOf(small);
  uint64_t m1 = mantOf(big) << 11;
  int32_t shift = 11 - diff;
  uint64_t m2 = shift >= 0 ? mantOf(small) << shift : shiftRight(mantOf(small), -shift);
  uint64_t d = m1 - m2;
  if (d == 0) return 0;
  int lead = 63 - std::countl_zero(d);
  int64_t e = static_cast<int64_t>(expOf(big)) - (63 - lead);
  if (e < 0) return 0;
  uint64_t mant = lead >= 52 ? d >> (lead - 52) : d << (52 - lead);
  return pack(s, e, mant);
}

tav_Double tav_Double_mul(tav_Double a, tav_Double b) {
  uint64_t s = signOf(a) ^ signOf(b);
  if (isInf(a) || isInf(b)) return infinity(s);
  if (isNaN(a) || isNaN(b)) return nanPattern(s);
  if (isZero(a) || isZero(b)) return 0;
  // Each reduced mantissa may round up to 2^32, so the product needs 65 bits.
  unsigned __int128 p = static_cast<unsigned __int128>(reduce32(mantOf(a))) * reduce32(mantOf(b));
  int64_t e = static_cast<int64_t>(expOf(a)) + expOf(b);
  uint64_t mant;
  if (p >> 63) {
    mant = static_cast<uint64_t>((p + 1024) >> 11);
    e -= 1022;
  } else {
    mant = static_cast<uint64_t>((p + 512) >> 10);
    e -= 1023;
  }
  if (mant >= (1ull << 53)) {  // rounding carried into a new leading bit
    mant >>= 1;
    e += 1;
  }
  if (e < 1) return 0;
  if (e > 2046) return nanPattern(s);
  return pack(s, e, mant);
}

tav_Double tav_Double_div(tav_Double a, tav_Double b) {
  uint64_t s = signOf(a) ^ signOf(b);
  if (isInf(a) || isInf(b)) return infinity(s);
  if (isNaN(a) || isNaN(b)) return nanPattern(s);
  if (isZero(b)) return infinity(s);
  if (isZero(a)) return 0;
  // The reduced divisor lies in [2^31, 2^32]; it is kept in 64 bits.
  uint64_t q = (mantOf(a) << 11) / reduce32(mantOf(b));
  int64_t e = static_cast<int64_t>(expOf(a)) - expOf(b);
  uint64_t mant;
  if (q > 0xFFFFFFFFull) {
    mant = q << 20;
    e += 1023;
  } else {
    mant = q << 21;
    e += 1022;
  }
  if (e < 0) return 0;
  if (e > 2046) return nanPattern(s);
  return pack(s, e, mant);
}

int32_t tav_Double_isLessThan(tav_Double a, tav_Double b) {
  bool aNeg = signOf(a) != 0, bNeg = signOf(b) != 0;
  if (aNeg != bNeg) return aNeg ? 1 : 0;
  uint64_t ma = a & ~kSign, mb = b & ~kSign;  // exponent, then mantissa
  return (aNeg ? ma > mb : ma < mb) ? 1 : 0;
}

tav_Double tav_Double_sqrt(tav_Double a) {
  if (isZero(a)) return 0;
  if (signOf(a)) return TAV_DOUBLE_NEGATIVE_INFINITY;
  int32_t e = ((expOf(a) - 1023) >> 1) + 1023;
  tav_Double x = pack(0, e, fracOf(a));
  tav_Double next = x;
  for (int step = 0; step < 16; ++step) {
    next = tav_Double_add(tav_Double_mul2(x, -1), tav_Double_div(a, tav_Double_mul(kTwo, x)));
    if (next == x) return x;
    x = next;
  }
  return next;
}

tav_Double tav_Double_cos(tav_Double x) {
  const tav_Double reduce[3] = {tav_Double_mul2(kPi, 30), tav_Double_mul2(kPi, 20),
                                tav_Double_mul2(kPi, 10)};
  const tav_Double limit = tav_Double_mul2(kPi, 40);
  const tav_Double halfPi = tav_Double_mul2(kPi, -1);
  const tav_Double twoPi = tav_Double_mul2(kPi, 1);
  const tav_Double threeHalfPi = tav_Double_add(kPi, halfPi);
  auto less = [](tav_Double p, tav_Double q) { return tav_Double_isLessThan(p, q) != 0; };

  if (less(x, neg(limit)) || less(limit, x)) x = 0;
  for (tav_Double c : reduce) {
    while (less(x, neg(c))) x = tav_Double_add(x, c);
    while (less(c, x)) x = tav_Double_sub(x, c);
  }
  if (less(x, 0)) {
    while (less(x, 0)) x = tav_Double_add(x, twoPi);
    if (less(twoPi, x)) x = tav_Double_sub(x, twoPi);
  }
  while (less(twoPi, x)) x = tav_Double_sub(x, twoPi);

  bool negate = false;
  if (less(threeHalfPi, x)) {
    x = tav_Double_sub(twoPi, x);
  } else if (less(kPi, x)) {
    x = tav_Double_sub(x, kPi);
    negate = true;
  } else if (less(halfPi, x)) {
    x = tav_Double_sub(kPi, x);
    negate = true;
  }

  // 1 - z/2! + z^2/4! - ... + z^6/12!
  tav_Double z = tav_Double_mul(x, x);
  tav_Double sum = kOne, power = kOne, factorial = kOne;
  for (int32_t k = 1; k <= 6; ++k) {
    power = tav_Double_mul(power, z);
    factorial = tav_Double_mul(factorial, tav_Int32ToDouble(2 * k - 1));
    factorial = tav_Double_mul(factorial, tav_Int32ToDouble(2 * k));
    tav_Double term = tav_Double_div(power, factorial);
    sum = (k & 1) ? tav_Double_sub(sum, term) : tav_Double_add(sum, term);
  }
  return negate ? neg(sum) : sum;
}

tav_Double tav_Double_sin(tav_Double x) {
  return tav_Double_cos(tav_Double_sub(x, tav_Double_mul2(kPi, -1)));
}

tav_Double tav_Double_exp(tav_Double x) {
  auto less = [](tav_Double p, tav_Double q) { return tav_Double_isLessThan(p, q) != 0; };
  if (less(tav_Int32ToDouble(710), x)) return TAV_DOUBLE_NAN;
  if (less(x, tav_Int32ToDouble(-708))) return 0;
  tav_Double r = kOne;
  while (less(kOne, x)) {
    r = tav_Double_mul(r, kE);
    x = tav_Double_sub(x, kOne);
  }
  while (less(x, 0)) {
    r = tav_Double_div(r, kE);
    x = tav_Double_add(x, kOne);
  }
  // 1 + x/1! + x^2/2! + ... + x^7/7!
  tav_Double sum = kOne, term = kOne;
  for (int32_t k = 1; k <= 7; ++k) {
    term = tav_Double_div(tav_Double_mul(term, x), tav_Int32ToDouble(k));
    sum = tav_Double_add(sum, term);
  }
  return tav_Double_mul(r, sum);
}

tav_Double tav_Double_log(tav_Double x) {
  // The search below only ends for finite positive x: zero, negative values
  // and NaN have no logarithm, and +infinity has no finite one.
  if (isNaN(x) || isZero(x) || signOf(x)) return TAV_DOUBLE_NAN;
  if (isInf(x)) return TAV_DOUBLE_POSITIVE_INFINITY;
  auto less = [](tav_Double p, tav_Double q) { return tav_Double_isLessThan(p, q) != 0; };
  tav_Double y = kOne, m = x;
  while (less(kE, m)) {
    y = tav_Double_add(y, kOne);
    m = tav_Double_div(m, kE);
  }
  while (less(m, kOne)) {
    y = tav_Double_sub(y, kOne);
    m = tav_Double_mul(m, kE);
  }
  for (int step = 0; step < 8; ++step) {
    // The search leaves y at the upper end of log x's unit interval, so for x
    // above e^709 exp(y) overflows; x / exp(y) is then (x / e) / exp(y - 1).
    tav_Double ey = tav_Double_exp(y);
    tav_Double q = isNaN(ey) ? tav_Double_div(tav_Double_div(x, kE), tav_Double_exp(tav_Double_sub(y, kOne)))
                             : tav_Double_div(x, ey);
    y = tav_Double_add(tav_Double_sub(y, kOne), q);
  }
  return y;
}

tav_Double tav_Double_pow(tav_Double x, tav_Double y) {
  if (x == 0) return 0;
  tav_Double l = tav_Double_log(x);
  if (isNaN(l)) return TAV_DOUBLE_NAN;
  return tav_Double_exp(tav_Double_mul(y, l));
}

}  // extern "C"
