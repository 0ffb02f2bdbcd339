// Stage dct of the JPEG codec: the scaled inverse DCT (1/1 .. 1/8) and the
// forward DCT with quantisation, NEON kernels with scalar references. Pure
// block arithmetic; used by decode and encode.
//
// Scaled inverse DCT of the decoder: one 8x8 block of quantised coefficients
// (index 8u + v for horizontal frequency u, vertical frequency v) into 8-bit
// samples (byte 8y + x) at 1/1, 1/2, 1/4 or 1/8 of the block size.
//
// All four kernels follow the AAN factorisation in 16-bit fixed point: sums
// wrap, D (doubling) and M (Q15 multiply-high) saturate. The AAN scale
// factors are already folded into the quantisation table (Q2). A block whose
// values 16 bits do not hold, or with a coefficient whose entry is 0
// (tav_qjx_jpeg_idct_range.h), is transformed accurately instead. A quantisation table is 192 entries: the Q2 entries, the stream
// quantisers and the range entries.
// Before the transform a per-position sharpness gain (Q8, from the *_initSharpnessGain functions) is
// applied to selected high-frequency coefficients, in place.
//
// Written rows: 8x8 all eight; 4x4 rows 0-3; 2x2 and 1x1 rows 0-1; whole rows
// of 8 bytes each. Only the n x n top-left samples carry meaning (the 1x1
// kernel's sample is byte 0); this implementation writes 128 elsewhere in the
// written rows.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_types.h"

extern "C" {

// Byte offsets inside the decoder's 160-byte IDCT constant block.
enum : uint32_t {
  TAV_QJX_IDCT_K_C4 = 64,     // 8 x 23170: cos(pi/4)
  TAV_QJX_IDCT_K_C2 = 80,     // 8 x 30274: cos(pi/8)
  TAV_QJX_IDCT_K_C6 = 96,     // 8 x 17734: sqrt(2) cos(3pi/8)
  TAV_QJX_IDCT_K_C26 = 112,   // 8 x 21407: cos(pi/8) / sqrt(2)
  TAV_QJX_IDCT_K_NC26 = 128,  // 8 x -21407
  TAV_QJX_IDCT_K_128 = 144,   // 16 bytes of 128
};

// Vector kernels (the decoder's IDCT slot). work and one are not used.
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT8x8NEON(uint8_t *samples, int16_t *work, const int16_t *coefficients,
                                                     const uint16_t *quant, int32_t one, const int16_t *constants,
                                                     const uint32_t *gains);
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT4x4NEON(uint8_t *samples, int16_t *work, const int16_t *coefficients,
                                                     const uint16_t *quant, int32_t one, const int16_t *constants,
                                                     const uint32_t *gains);
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT2x2NEON(uint8_t *samples, int16_t *work, const int16_t *coefficients,
                                                     const uint16_t *quant, int32_t one, const int16_t *constants,
                                                     const uint32_t *gains);
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT1x1NEON(uint8_t *samples, int16_t *work, const int16_t *coefficients,
                                                     const uint16_t *quant, int32_t one, const int16_t *constants,
                                                     const uint32_t *gains);

// The 4x4 and 2x2 vector kernels writing the n x n samples alone, row y at
// samples + y x stride (rows the reduced-scale output gathers): the samples
// of the entry above, gain step included. Nothing else is written.
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT4x4StridedNEON(uint8_t *samples, int32_t stride,
                                                            const int16_t *coefficients, const uint16_t *quant,
                                                            const int16_t *constants, const uint32_t *gains);
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT2x2StridedNEON(uint8_t *samples, int32_t stride,
                                                            const int16_t *coefficients, const uint16_t *quant,
                                                            const int16_t *constants, const uint32_t *gains);

// Portable forms, lane for lane the same results (written bytes included).
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT8x8Scalar(uint8_t *samples, int16_t *work,
                                                       const int16_t *coefficients, const uint16_t *quant,
                                                       int32_t one, const int16_t *constants, const uint32_t *gains);
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT4x4Scalar(uint8_t *samples, int16_t *work,
                                                       const int16_t *coefficients, const uint16_t *quant,
                                                       int32_t one, const int16_t *constants, const uint32_t *gains);
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT2x2Scalar(uint8_t *samples, int16_t *work,
                                                       const int16_t *coefficients, const uint16_t *quant,
                                                       int32_t one, const int16_t *constants, const uint32_t *gains);
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT1x1Scalar(uint8_t *samples, int16_t *work,
                                                       const int16_t *coefficients, const uint16_t *quant,
                                                       int32_t one, const int16_t *constants, const uint32_t *gains);

// Gains for sharpness s (0..255): every entry 256, then the kernel's own positions.
tav_qjx_Status tav_qjx_JpegDecIDCTFunc8x8_initSharpnessGain(uint32_t *gains, uint32_t s);
tav_qjx_Status tav_qjx_JpegDecIDCTFunc4x4_initSharpnessGain(uint32_t *gains, uint32_t s);
tav_qjx_Status tav_qjx_JpegDecIDCTFunc2x2_initSharpnessGain(uint32_t *gains, uint32_t s);
tav_qjx_Status tav_qjx_JpegDecIDCTFunc1x1_initSharpnessGain(uint32_t *gains, uint32_t s);

// The gain step alone (shared by both forms): kernel n = 8, 4, 2 or 1.
void tav_qjx_JpegDecIDCT_applyGains(int16_t *coefficients, const uint32_t *gains, int32_t n);

// The accurate n x n transform (n = 8, 4 or 2; gains already applied) of a
// block the kernels' tests refuse: the inverse DCT (for n < 8 its area
// means) of the coefficients times the table's stream quantisers, in 64-bit
// integers, rounded. Writes the rows the n x n kernel writes.
void tav_qjx_JpegDecIDCT_accurate(uint8_t *samples, const int16_t *coefficients, const uint16_t *quant, int32_t n);

}  // extern "C"
