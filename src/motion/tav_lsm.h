// Single-pair least-squares models: the motion between one pair of images
// from weighted correspondences (x, y) -> (x', y') with integer weights.
// Each model is an accumulator of sums with init, add, solve and
// solveLowerDOF (the motion of fewer degrees of freedom written when the
// full system cannot be trusted). Products of the int32 inputs are formed in
// 32-bit arithmetic with wrap-around; solving is done in software doubles,
// so results are the same on every processor.
//
// Codes: 0 identity, 2 translation, 3 rigid (tav_Lsm3R), -3 scale and
// translation (tav_Lsm3S), 4 similarity, 6 affine, 7 rolling shutter.
#pragma once
#include <cstdint>

#include "foundation/tav_double.h"
#include "motion/tav_mvec_f32.h"

extern "C" {

struct tav_Lsm0 {
  uint8_t unused;
};

struct tav_Lsm2 {
  int32_t sw, swx, swy, swx2, swy2;  // sums of w, w x, w y, w x', w y'
};

// Sums of w (x^2 + y^2), w x, w y, w, w (x x' + y y'), w (y x' - x y'), w x',
// w y' (s[0..7]), then over positive weights only and unweighted: sum x,
// sum y and the count n; then the pivot bounds.
struct tav_Lsm3R {
  int32_t s[8];
  int32_t sumX, sumY, n;
  tav_Double pivotLow, pivotHigh;
};

struct tav_Lsm3S {
  int32_t s[8];
  int32_t n;
  tav_Double pivotLow, pivotHigh;
};

typedef tav_Lsm3S tav_Lsm4;

// Sums of w x^2, w y^2, w, w x y, w y, w x, w x x', w y x', w x', w x y',
// w y y', w y' (each 32-bit product sign-extended), then the pivot bounds.
struct tav_Lsm6 {
  int64_t s[12];
  tav_Double pivotLow, pivotHigh;
};

// With d = x' - x: sums of w y^4, w y^3, w y^2, w y, w, w d y^2, w d y, w d,
// w y' y^2, w y' y, w y'.
struct tav_LsmRolling {
  int64_t s[11];
};

// The 23 moments of the projective model (accumulated only).
struct tav_Lsm8 {
  double s[23];
};

void tav_Lsm0_init(tav_Lsm0* acc);
void tav_Lsm0_add(tav_Lsm0* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2);
void tav_Lsm0_solve(tav_Lsm0* acc, tav_Mvec6F32* motion);
void tav_Lsm0_solveLowerDOF(tav_Lsm0* acc, tav_Mvec6F32* motion);

void tav_Lsm2_init(tav_Lsm2* acc);
void tav_Lsm2_add(tav_Lsm2* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2);
void tav_Lsm2_solve(tav_Lsm2* acc, tav_Mvec6F32* motion);
void tav_Lsm2_solveLowerDOF(tav_Lsm2* acc, tav_Mvec6F32* motion);

void tav_Lsm3R_init(tav_Lsm3R* acc);
void tav_Lsm3R_add(tav_Lsm3R* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2);
void tav_Lsm3R_solve(tav_Lsm3R* acc, tav_Mvec6F32* motion);
void tav_Lsm3R_solveLowerDOF(tav_Lsm3R* acc, tav_Mvec6F32* motion);

void tav_Lsm3S_init(tav_Lsm3S* acc);
void tav_Lsm3S_add(tav_Lsm3S* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2);
void tav_Lsm3S_solve(tav_Lsm3S* acc, tav_Mvec6F32* motion);
void tav_Lsm3S_solveLowerDOF(tav_Lsm3S* acc, tav_Mvec6F32* motion);

void tav_Lsm4_init(tav_Lsm4* acc);
void tav_Lsm4_add(tav_Lsm4* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2);
void tav_Lsm4_solve(tav_Lsm4* acc, tav_Mvec6F32* motion);
void tav_Lsm4_solveLowerDOF(tav_Lsm4* acc, tav_Mvec6F32* motion);

void tav_Lsm6_init(tav_Lsm6* acc);
void tav_Lsm6_add(tav_Lsm6* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2);
void tav_Lsm6_solve(tav_Lsm6* acc, tav_Mvec6F32* motion);
void tav_Lsm6_solveLowerDOF(tav_Lsm6* acc, tav_Mvec6F32* motion);

void tav_LsmRolling_init(tav_LsmRolling* acc);
void tav_LsmRolling_add(tav_LsmRolling* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2);
void tav_LsmRolling_solve(tav_LsmRolling* acc, tav_MvecRolling* motion);
void tav_LsmRolling_solveLowerDOF(tav_LsmRolling* acc, tav_MvecRolling* motion);

uint32_t tav_Lsm8_init(tav_Lsm8* acc);
uint32_t tav_Lsm8_add(tav_Lsm8* acc, int32_t x, int32_t y, int32_t x2, int32_t y2, int32_t w);
uint32_t tav_Lsm8_solve(tav_Lsm8* acc);
uint32_t tav_Lsm8_outputMvec(void* any);

}  // extern "C"
