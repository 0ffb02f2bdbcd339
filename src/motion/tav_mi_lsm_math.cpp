#include "motion/tav_mi_lsm_math.h"

#include "foundation/tav_raw_double.h"
#include "motion/tav_motion_util.h"

using namespace tav_motion;

namespace {

constexpr int32_t kTurn = 210828714;     // one turn with 2^25 units per radian
constexpr int32_t kHalfTurn = 105414357;
constexpr int32_t kQuarterTurn = 52707179;
constexpr int32_t kHalfPiQ15 = 51472;
constexpr int32_t kPiQ15 = 102944;

// Linear interpolation between t[i] and t[i + 1] with step 2^s at offset f.
inline int32_t lerp(const int32_t* t, int32_t i, int32_t f, int s) {
  return (wadd(wmul(f, t[i + 1]), wmul((1 << s) - f, t[i]))) >> s;
}

inline int32_t fallbackQ15(double v) { return roundToInt32(v * 32768.0); }

inline uint32_t uabs(int32_t v) { return v < 0 ? 0u - (uint32_t)v : (uint32_t)v; }

}  // namespace

extern "C" {

int32_t tav_mi_lsm_sin(int32_t angle) {
  int32_t a = wshl(angle, 10);
  if (a < 0) {
    while (a < 0) a += kTurn;
  } else {
    while (a > kTurn - 1) a -= kTurn;
  }
  bool negate = false;
  if (a > kHalfTurn) {
    negate = true;
    a = kTurn - a;
  }
  if (a > kQuarterTurn) a = kHalfTurn - a;
  int32_t i = a >> 17;
  int32_t j = (a + kQuarterTurn) >> 17;
  int32_t f = (a >> 10) & 127;
  int32_t v = tav_mi_lsm_sinTable[i] + ((f * tav_mi_lsm_sinTable[j]) >> 15);
  int32_t r = (v + 16) >> 5;
  if (r > 32768) r = 32768;
  return negate ? -r : r;
}

int32_t tav_mi_lsm_sincos(int32_t* sinOut, int32_t* cosOut, int32_t angle) {
  int32_t s = tav_mi_lsm_sin(angle);
  int32_t c = tav_mi_lsm_sin(wadd(angle, kHalfPiQ15));
  if (sinOut) *sinOut = s;
  if (cosOut) *cosOut = c;
  return c;
}

int32_t tav_mi_lsm_tan(int32_t angle) {
  int32_t sign = angle < 0 ? -1 : 1;
  // |angle| taken in 64 bits so that -2^31 is reduced like any other angle.
  int64_t x = angle < 0 ? -(int64_t)angle : (int64_t)angle;
  while (x > 51471) x -= kPiQ15;
  int32_t sx = x < 0 ? -1 : 1;
  int32_t ax = (int32_t)(x < 0 ? -x : x);
  int32_t v;
  if (ax > 44917) {
    v = fallbackQ15(tav_RawDouble_tan(ax / 32768.0));
  } else {
    v = lerp(tav_mi_lsm_tanTable, ax >> 7, ax & 127, 7);
  }
  return sign * sx < 0 ? wneg(v) : v;
}

int32_t tav_mi_lsm_tanh(int32_t x) {
  uint32_t ax = uabs(x);
  int32_t v;
  if ((ax >> 9) > 255) {
    v = fallbackQ15(tav_RawDouble_tanh(ax / 32768.0));
  } else {
    int32_t a = (int32_t)ax;
    v = lerp(tav_mi_lsm_tanhTable, a >> 9, a & 511, 9);
  }
  return x < 0 ? -v : v;
}

int32_t tav_mi_lsm_asin(int32_t x) {
  uint32_t ax = uabs(x);
  int32_t v;
  if (ax < 32000) {
    int32_t a = (int32_t)ax;
    v = lerp(tav_mi_lsm_asinCoarseTable, a >> 7, a & 127, 7);
  } else if (ax < 32750) {
    int32_t t = (int32_t)ax - 32000;
    v = lerp(tav_mi_lsm_asinFineTable, t >> 3, t & 7, 3);
  } else {
    uint32_t t = ax - 32750;
    v = t <= 18 ? tav_mi_lsm_asinTailTable[t] : kHalfPiQ15;
  }
  return x < 0 ? -v : v;
}

int32_t tav_mi_lsm_atan2(int32_t y, int32_t x) {
  if (x == INT32_MIN) {  // -x would not fit: halve both, the angle is the same
    x >>= 1;
    y >>= 1;
  }
  if (x < 0) {
    int32_t a = tav_mi_lsm_atan2(y, -x);
    return y < 0 ? -kPiQ15 - a : kPiQ15 - a;
  }
  int64_t m = y < 0 ? -(int64_t)y : (int64_t)y;
  int64_t xx = x;
  while (m > 32767 || xx > 32767) {
    m >>= 1;
    xx >>= 1;
  }
  if (m == 0) return 0;
  if (xx == 0) return y < 0 ? -kHalfPiQ15 : kHalfPiQ15;
  int64_t q = ((xx - m) << 15) / (xx + m);
  int64_t t = 25736 - ((q * 25736) >> 15);
  for (int k = 0; k < 3; ++k) {
    int64_t c = tav_mi_lsm_sin((int32_t)(t + kHalfPiQ15));
    int64_t u = tav_mi_lsm_tan((int32_t)t);
    int64_t e = (m << 15) - xx * u;
    t += ((c * ((c * e) >> 15)) >> 15) / xx;
  }
  int32_t r = (int32_t)t;
  return y < 0 ? -r : r;
}

int32_t tav_mi_lsm_log(int32_t x) {
  int32_t i = x >> 7;
  if (x >= 256 && i <= 1278) return lerp(tav_mi_lsm_logTable, i, x & 127, 7);
  return fallbackQ15(tav_RawDouble_log(x / 32768.0));
}

uint32_t tav_mi_lsm_sqrt(uint32_t x) {
  if (x < 2) return x;
  uint32_t g = 1, h = x;
  while (g < h) {
    g <<= 1;
    h >>= 1;
  }
  for (;;) {
    uint32_t n = (uint32_t)(((uint64_t)(x / g) + g) >> 1);
    if (n >= g) return g;
    g = n;
  }
}

// Seed from the bit length of x (the Q15 reciprocal square root of the power
// of two at or just below x, within a factor sqrt(2) of the result), then
// Newton steps y' = y (3 - x y^2) / 2 with x y^2 kept in Q45 (128-bit
// products), so one path serves the whole argument range.
int32_t tav_mi_lsm_invsqrt(uint32_t x) {
  if (x == 0) return INT32_MAX;
  int k = 32 - __builtin_clz(x);
  // The table ends at bit length 31 (entry 32 is 0): above it the seed of
  // 2^31 is half that of 2^29.
  int64_t y = k < 32 ? tav_mi_lsm_invsqrtSeedTable[k] : tav_mi_lsm_invsqrtSeedTable[30] >> 1;
  for (int s = 0; s < 5; ++s) {
    // x (Q15) * y^2 (Q30) is x y^2 in Q45, at most 2^47 within the seed's range.
    __int128 xyy = (__int128)x * (y * y);
    y = (int64_t)(((__int128)y * (((__int128)3 << 45) - xyy)) >> 46);
  }
  return (int32_t)y;
}

}  // extern "C"
