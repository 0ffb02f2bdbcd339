// Small arithmetic helpers shared by the motion models: 32-bit arithmetic
// with explicit wrap-around, arithmetic shifts, and rounding of doubles to
// integers half away from zero.
#pragma once
#include <cstdint>

namespace tav_motion {

// Signed 32-bit arithmetic that wraps around (done in unsigned arithmetic so
// that the wrap is defined behaviour).
inline int32_t wadd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t wsub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t wmul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
inline int32_t wneg(int32_t a) { return (int32_t)(0u - (uint32_t)a); }
inline int32_t wshl(int32_t a, int n) { return (int32_t)((uint32_t)a << n); }
inline int64_t wadd64(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }
inline int64_t wmul64(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }
// Truncating division; the one quotient that does not fit (-2^31 / -1) wraps
// to -2^31. The divisor must not be 0.
inline int32_t wdiv(int32_t a, int32_t b) {
  if (b == -1) return wneg(a);
  return a / b;
}

// A double to int32, truncated toward zero; NaN gives 0 and values outside
// the int32 range saturate.
inline int32_t truncToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return (int32_t)v;
}

// Rounding half away from zero: add 0.5 to a value of 0 or more, subtract 0.5
// otherwise, then truncate toward zero.
inline int32_t roundToInt32(double v) { return truncToInt32(v >= 0.0 ? v + 0.5 : v - 0.5); }

inline double absd(double v) { return v < 0.0 ? -v : v; }

}  // namespace tav_motion
