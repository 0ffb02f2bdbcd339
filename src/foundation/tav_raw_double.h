// Elementary functions on hardware doubles.
//
// The panorama side takes none of its elementary functions from the system's
// mathematics library: these are computed from a few polynomials and
// identities with plain double arithmetic (no fused multiply-add), so that
// every platform gives bit-identical results. They are not correctly rounded;
// sqrt in particular is exp2(log2(x) / 2) and carries their error.
//
// Also here: the integer square root and two fixed-point lookups on
// quarter-wave tables (Q15 cosine, arcsine in tenths of a degree).
#pragma once
#include <cstdint>

extern "C" {

extern const double tav_RawDouble_const_NAN;                // bits 0x7ff8000000000000
extern const double tav_RawDouble_const_POSITIVE_INFINITY;  // bits 0x7ff0000000000000
extern const double tav_RawDouble_const_NEGATIVE_INFINITY;  // bits 0xfff0000000000000

double tav_RawDouble_ceil(double x);
double tav_RawDouble_floor(double x);
double tav_RawDouble_round(double x);  // halves away from zero

double tav_RawDouble_exp2(double x);
double tav_RawDouble_log2(double x);
double tav_RawDouble_exp(double x);
double tav_RawDouble_log(double x);
double tav_RawDouble_incomplete_pow(double x, double y);  // exp2(log2(x) * y); NaN for x < 0
double tav_RawDouble_sqrt(double x);
double tav_RawDouble_cbrt(double x);
double tav_RawDouble_hypot(double x, double y);
double tav_RawDouble_ulp(double x);

double tav_RawDouble_cos(double x);
double tav_RawDouble_sin(double x);
double tav_RawDouble_tan(double x);
double tav_RawDouble_atan(double x);
double tav_RawDouble_atan2(double y, double x);
double tav_RawDouble_asin(double x);
double tav_RawDouble_acos(double x);

double tav_RawDouble_sinh(double x);
double tav_RawDouble_cosh(double x);
double tav_RawDouble_tanh(double x);

// Floor of the square root for n >= 0 (Newton's iteration from above).
int32_t tav_isqrt(int32_t n);

// Quarter-wave tables, read-only.
// tav_cosTableQ15[i] = floor(32768 * cos(i * pi / 2048)), i = 0..1024 (32768 down to 0).
// tav_asinTableDeci[i] = floor(10 * asin(i / 1024) in degrees), i = 0..1024 (0 to 900).
extern const int32_t tav_cosTableQ15[1025];
extern const int16_t tav_asinTableDeci[1025];

// Cosine of a Q15 angle in radians (one turn = 205,887 units), in Q15.
int32_t tav_getCOS(int32_t angle);
// Arcsine of v / 1024 in tenths of a degree; 0 for v above 1024.
int32_t tav_getASIN(uint32_t v);

}  // extern "C"
