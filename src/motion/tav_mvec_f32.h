// Q15 motion records of the fixed-point side:
// - tav_Mvec6F32: 2-D affine motion, six int32 in Q15 (translations in Q15
//   pixels); (x, y) -> ((m0 x + m1 y + m2 + 16384) >> 15, (m3 x + m4 y + m5 + 16384) >> 15).
// - tav_Mvec8F32: 3x3 projective motion in Q15, m8 = 32768 after every
//   operation that produces one; m6 and m7 are Q15 per pixel.
// - tav_MvecRolling: rolling-shutter motion in software doubles,
//   x' = x + r0 y^2 + r1 y + r2, y' = r3 y^2 + r4 y + r5.
// Integer arithmetic is signed 32-bit with wrap-around and arithmetic shifts.
#pragma once
#include <cstdint>

#include "foundation/tav_double.h"
#include "foundation/tav_heap2.h"

extern "C" {

struct tav_Mvec6F32 {
  int32_t m[6];
};

struct tav_Mvec8F32 {
  int32_t m[9];
};

struct tav_MvecRolling {
  tav_Double r[6];
};

tav_Mvec6F32* tav_create_Mvec6F32(tav_Heap2* arena);
uint32_t tav_destroy_Mvec6F32(tav_Heap2* arena, tav_Mvec6F32* mvec);  // always 1
uint32_t tav_Mvec6F32_copy(tav_Mvec6F32* d, const tav_Mvec6F32* a);
uint32_t tav_Mvec6F32_setIdentity(tav_Mvec6F32* d);
uint32_t tav_Mvec6F32_setZero(tav_Mvec6F32* d);
uint32_t tav_Mvec6F32_shift(tav_Mvec6F32* d, int32_t dx, int32_t dy);
uint32_t tav_Mvec6F32_trans(const tav_Mvec6F32* a, int32_t* outX, int32_t* outY, int32_t x, int32_t y);
uint32_t tav_Mvec6F32_changeOrigin(tav_Mvec6F32* d, int32_t ox, int32_t oy);
uint32_t tav_Mvec6F32_scale(tav_Mvec6F32* d, int32_t sx, int32_t sy);
uint32_t tav_Mvec6F32_mult(tav_Mvec6F32* d, const tav_Mvec6F32* a, const tav_Mvec6F32* b);
uint32_t tav_Mvec6F32_mult2(tav_Mvec6F32* d, const tav_Mvec6F32* a, const tav_Mvec6F32* b);
uint32_t tav_Mvec6F32_mult3(tav_Mvec6F32* d, const tav_Mvec6F32* a, const tav_Mvec6F32* b);
uint32_t tav_Mvec6F32_multDouble(tav_Mvec6F32* d, const tav_Mvec6F32* a, const tav_Mvec6F32* b);
uint32_t tav_Mvec6F32_inv(tav_Mvec6F32* d, const tav_Mvec6F32* a);
uint32_t tav_Mvec6F32_inv2(tav_Mvec6F32* d, const tav_Mvec6F32* a);
uint32_t tav_Mvec6F32_div(tav_Mvec6F32* d, const tav_Mvec6F32* a, const tav_Mvec6F32* b);

uint32_t tav_Mvec8F32_setIdentity(tav_Mvec8F32* d);
uint32_t tav_Mvec8F32_trans2D(const tav_Mvec8F32* a, int32_t* outX, int32_t* outY, int32_t x, int32_t y);
uint32_t tav_Mvec8F32_trans2DF32(const tav_Mvec8F32* a, int32_t* outX, int32_t* outY, int32_t x,
                                 int32_t y);
uint32_t tav_Mvec8F32_trans2DReal(const tav_Mvec8F32* a, double* outX, double* outY, double x, double y);
uint32_t tav_Mvec8F32_inv(tav_Mvec8F32* d, const tav_Mvec8F32* a);

tav_MvecRolling* tav_create_MvecRolling(tav_Heap2* arena);
uint32_t tav_destroy_MvecRolling(tav_Heap2* arena, tav_MvecRolling* mvec);  // 0
uint32_t tav_MvecRolling_copy(tav_MvecRolling* d, const tav_MvecRolling* a);
uint32_t tav_MvecRolling_setIdentity(tav_MvecRolling* d);
uint32_t tav_MvecRolling_setZero(tav_MvecRolling* d);
uint32_t tav_MvecRolling_shift(tav_MvecRolling* d, int32_t dx, int32_t dy);
uint32_t tav_MvecRolling_mult(void* d, const void* a, const void* b);  // not supported
uint32_t tav_MvecRolling_trans(const tav_MvecRolling* a, int32_t* outX, int32_t* outY, int32_t x,
                               int32_t y);
uint32_t tav_MvecRolling_changeOrigin(tav_MvecRolling* d, int32_t ox, int32_t oy);
uint32_t tav_MvecRolling_scale(tav_MvecRolling* d, int32_t sx, int32_t sy);

}  // extern "C"
