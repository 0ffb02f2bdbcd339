// Software double arithmetic.
//
// A tav_Double is the IEEE-754 bit pattern of a double held in a u64 (sign
// bit 63, 11-bit exponent with bias 1023, 52-bit fraction) and computed with
// integer operations only. It is not IEEE arithmetic: there are no subnormal
// numbers (every non-zero pattern is treated as normal), products and
// quotients carry about 32 significant bits, most results are truncated
// rather than rounded, an overflow gives the NaN pattern (exponent 2047,
// fraction 1, with the result's sign) and an underflow gives +0.
//
// F32 is signed Q15: 32768 stands for 1.0.
#pragma once
#include <cstdint>

extern "C" {

typedef uint64_t tav_Double;

enum : uint64_t {
  TAV_DOUBLE_SIGN = 0x8000000000000000ull,
  TAV_DOUBLE_POSITIVE_INFINITY = 0x7ff0000000000000ull,
  TAV_DOUBLE_NEGATIVE_INFINITY = 0xfff0000000000000ull,
  TAV_DOUBLE_NAN = 0x7ff0000000000001ull,  // the NaN pattern, positive sign
};

// Conversions: exact where the value fits, otherwise truncating toward zero.
tav_Double tav_Int32ToDouble(int32_t i);
tav_Double tav_Uint32ToDouble(uint32_t u);
tav_Double tav_Int64ToDouble(int64_t i);
tav_Double tav_Uint64ToDouble(uint64_t u);
int32_t tav_DoubleToInt32(tav_Double d);
uint32_t tav_DoubleToUint32(tav_Double d);
int64_t tav_DoubleToInt64(tav_Double d);
uint64_t tav_DoubleToUint64(tav_Double d);
tav_Double tav_F32ToDouble(int32_t q);
int32_t tav_DoubleToF32(tav_Double d);

// Arithmetic.
tav_Double tav_Double_add(tav_Double a, tav_Double b);
tav_Double tav_Double_sub(tav_Double a, tav_Double b);
tav_Double tav_Double_mul(tav_Double a, tav_Double b);
tav_Double tav_Double_div(tav_Double a, tav_Double b);
tav_Double tav_Double_mul2(tav_Double a, int32_t k);  // a * 2^k
// 1 when a < b, on sign, exponent and mantissa only (-0 < +0; NaN not special).
int32_t tav_Double_isLessThan(tav_Double a, tav_Double b);

tav_Double tav_Double_sqrt(tav_Double a);
tav_Double tav_Double_cos(tav_Double x);
tav_Double tav_Double_sin(tav_Double x);
tav_Double tav_Double_exp(tav_Double x);
tav_Double tav_Double_log(tav_Double x);
tav_Double tav_Double_pow(tav_Double x, tav_Double y);

}  // extern "C"
