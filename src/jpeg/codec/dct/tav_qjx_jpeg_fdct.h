// Forward DCT and quantisation of the encoder: one 8x8 block of 8-bit samples
// (byte 8y + x) into 64 quantised coefficients stored transposed (index 8u + v
// for horizontal frequency u, vertical frequency v).
//
// The AAN factorisation in 16-bit lanes: sums wrap, constant products are a
// saturating doubling followed by the saturating doubling multiply-high by a
// Q14 constant. The level shift is folded into the first pass (-256 on each
// pair sum) and the AAN output scale into the 16-bit reciprocals, so the
// quantisation is one multiply and two shifts.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_types.h"

extern "C" {

// Byte offsets in the 16-byte-aligned constant block (each row eight equal
// 16-bit lanes), filled by tav_qjx_JpegEncFunc_initDCTConstants.
enum : uint32_t {
  TAV_QJX_FDCT_K_0382 = 0,    // 6270:  0.382683433 in Q14
  TAV_QJX_FDCT_K_0541 = 16,   // 8867:  0.541196100
  TAV_QJX_FDCT_K_1306 = 32,   // 21407: 1.306562965
  TAV_QJX_FDCT_K_0707 = 48,   // 11585: 0.707106781
  TAV_QJX_FDCT_K_ONE = 64,    // 1, rounding of the quantisation
  TAV_QJX_FDCT_K_SHIFT = 80,  // 256, twice the level shift
  TAV_QJX_FDCT_CONSTANTS_SIZE = 96,
};

void tav_qjx_JpegEncFunc_initDCTConstants(uint16_t *constants);

typedef void (*tav_qjx_JpegEncFunc_ForwardDCT)(int16_t *coefficients, const uint8_t *samples,
                                                const uint16_t *reciprocals, const uint16_t *constants);

// Vector kernel (the encoder's transform slot); reciprocals at most 32767.
void tav_qjx_JpegEncFunc_forwardDCT_SIMD(int16_t *coefficients, const uint8_t *samples, const uint16_t *reciprocals,
                                         const uint16_t *constants);
// Portable form, lane for lane the same result.
void tav_qjx_JpegEncFunc_forwardDCT_Scalar(int16_t *coefficients, const uint8_t *samples,
                                           const uint16_t *reciprocals, const uint16_t *constants);

}  // extern "C"
