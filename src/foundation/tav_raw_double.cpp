// Stub bodies; filled in next.
#include "foundation/tav_raw_double.h"

extern "C" {

const double tav_RawDouble_const_NAN = __builtin_nan("");
const double tav_RawDouble_const_POSITIVE_INFINITY = __builtin_inf();
const double tav_RawDouble_const_NEGATIVE_INFINITY = -__builtin_inf();
const int32_t tav_cosTableQ15[1025] = {};
const int16_t tav_asinTableDeci[1025] = {};

double tav_RawDouble_ceil(double x) { return 0; }
double tav_RawDouble_floor(double x) { return 0; }
double tav_RawDouble_round(double x) { return 0; }
double tav_RawDouble_exp2(double x) { return 0; }
double tav_RawDouble_log2(double x) { return 0; }
double tav_RawDouble_exp(double x) { return 0; }
double tav_RawDouble_log(double x) { return 0; }
double tav_RawDouble_incomplete_pow(double x, double y) { return 0; }
double tav_RawDouble_sqrt(double x) { return 0; }
double tav_RawDouble_cbrt(double x) { return 0; }
double tav_RawDouble_hypot(double x, double y) { return 0; }
double tav_RawDouble_ulp(double x) { return 0; }
double tav_RawDouble_cos(double x) { return 0; }
double tav_RawDouble_sin(double x) { return 0; }
double tav_RawDouble_tan(double x) { return 0; }
double tav_RawDouble_atan(double x) { return 0; }
double tav_RawDouble_atan2(double y, double x) { return 0; }
double tav_RawDouble_asin(double x) { return 0; }
double tav_RawDouble_acos(double x) { return 0; }
double tav_RawDouble_sinh(double x) { return 0; }
double tav_RawDouble_cosh(double x) { return 0; }
double tav_RawDouble_tanh(double x) { return 0; }
int32_t tav_isqrt(int32_t n) { return 0; }
int32_t tav_getCOS(int32_t angle) { return 0; }
int32_t tav_getASIN(uint32_t v) { return 0; }

}  // extern "C"
