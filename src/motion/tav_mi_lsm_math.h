// Q15 elementary functions: table lookup with linear interpolation, and the
// double-precision functions of tav_RawDouble outside the tables.
//
// Angles are Q15 radians (32768 = 1 radian; pi/2 = 51472, pi = 102944);
// ratios and function values are Q15 (32768 = 1.0).
#pragma once
#include <cstdint>

extern "C" {

int32_t tav_mi_lsm_sin(int32_t angle);  // valid for |angle| < 2^21
// *sinOut = sin(angle), *cosOut = sin(angle + pi/2); returns the cosine.
int32_t tav_mi_lsm_sincos(int32_t* sinOut, int32_t* cosOut, int32_t angle);
int32_t tav_mi_lsm_tan(int32_t angle);
int32_t tav_mi_lsm_tanh(int32_t x);
int32_t tav_mi_lsm_asin(int32_t x);
int32_t tav_mi_lsm_atan2(int32_t y, int32_t x);  // -102944 .. 102944
int32_t tav_mi_lsm_log(int32_t x);               // x > 0
uint32_t tav_mi_lsm_sqrt(uint32_t x);            // floor of the square root, no scaling
int32_t tav_mi_lsm_invsqrt(uint32_t x);          // Q15 reciprocal square root of a Q15 value

// The constant tables (rules in tav_mi_lsm_tables.cpp).
extern const int32_t tav_mi_lsm_sinTable[808];
extern const int32_t tav_mi_lsm_tanTable[404];
extern const int32_t tav_mi_lsm_tanhTable[260];
extern const int32_t tav_mi_lsm_asinCoarseTable[260];
extern const int32_t tav_mi_lsm_asinFineTable[100];
extern const int32_t tav_mi_lsm_asinTailTable[20];
extern const int32_t tav_mi_lsm_logTable[1280];
extern const int32_t tav_mi_lsm_invsqrtSeedTable[33];

}  // extern "C"
