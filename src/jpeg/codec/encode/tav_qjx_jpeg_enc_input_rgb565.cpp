// RGB565 block kernels of the encoder: eight pixels per row step. Weights are
// the Q15 conversion weights times the expansion factor of each field over 4
// (R and B doubled, G as is) with a shift of 13, i.e. the conversion of the
// components expanded by plain shifts (R = 8 R5, G = 4 G6, B = 8 B5).
#include "jpeg/codec/encode/tav_qjx_jpeg_enc_input.h"
#include "simd/tav_neon.h"

namespace {

// One row of eight pixels into eight Y, Cb and Cr samples.
typedef void (*RowFn)(const uint8_t *px, uint8_t *y, uint8_t *cb, uint8_t *cr, bool chroma);

inline uint8_t satU8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void rowC(const uint8_t *px, uint8_t *y, uint8_t *cb, uint8_t *cr, bool chroma) {
  for (int i = 0; i < 8; ++i) {
    const int32_t w = px[2 * i] | px[2 * i + 1] << 8;
    const int32_t r5 = w >> 11, g6 = (w & 0x07E0) >> 5, b5 = w & 0x001F;
    y[i] = satU8(static_cast<int16_t>((19596 * r5 + 19235 * g6 + 7470 * b5) >> 13));
    if (!chroma) continue;
    cb[i] = satU8(static_cast<int16_t>((32768 * b5 - 10846 * g6 - 11076 * r5) >> 13) + 128);
    cr[i] = satU8(static_cast<int16_t>((32768 * r5 - 13730 * g6 - 5308 * b5) >> 13) + 128);
  }
}

inline int16x8_t narrow13(int32x4_t lo, int32x4_t hi) { return vcombine_s16(vshrn_n_s32(lo, 13), vshrn_n_s32(hi, 13)); }

void rowNeon(const uint8_t *px, uint8_t *y, uint8_t *cb, uint8_t *cr, bool chroma) {
  const uint16x8_t w = vreinterpretq_u16_u8(vld1q_u8(px));  // little-endian words
  const int16x8_t r5 = vreinterpretq_s16_u16(vshrq_n_u16(w, 11));
  const int16x8_t g6 = vreinterpretq_s16_u16(vshrq_n_u16(vandq_u16(w, vdupq_n_u16(0x07E0)), 5));
  const int16x8_t b5 = vreinterpretq_s16_u16(vandq_u16(w, vdupq_n_u16(0x001F)));
  const int16x4_t rl = vget_low_s16(r5), rh = vget_high_s16(r5), gl = vget_low_s16(g6), gh = vget_high_s16(g6);
  const int16x4_t bl = vget_low_s16(b5), bh = vget_high_s16(b5);
  const int32x4_t yl = vmlal_n_s16(vmlal_n_s16(vqdmull_s16(rl, vdup_n_s16(9798)), gl, 19235), bl, 7470);
  const int32x4_t yh = vmlal_n_s16(vmlal_n_s16(vqdmull_s16(rh, vdup_n_s16(9798)), gh, 19235), bh, 7470);
  vst1_u8(y, vqmovun_s16(narrow13(yl, yh)));
  if (!chroma) return;
  const int16x8_t bias = vdupq_n_s16(128);
  const int32x4_t ul = vmlsl_n_s16(vmlsl_n_s16(vqdmull_s16(bl, vdup_n_s16(16384)), gl, 10846), rl, 11076);
  const int32x4_t uh = vmlsl_n_s16(vmlsl_n_s16(vqdmull_s16(bh, vdup_n_s16(16384)), gh, 10846), rh, 11076);
  vst1_u8(cb, vqmovun_s16(vaddq_s16(narrow13(ul, uh), bias)));
  const int32x4_t vl = vmlsl_n_s16(vmlsl_n_s16(vqdmull_s16(rl, vdup_n_s16(16384)), gl, 13730), bl, 5308);
  const int32x4_t vh = vmlsl_n_s16(vmlsl_n_s16(vqdmull_s16(rh, vdup_n_s16(16384)), gh, 13730), bh, 5308);
  vst1_u8(cr, vqmovun_s16(vaddq_s16(narrow13(vl, vh), bias)));
}

// halfHeight: chroma only from even image rows (vertical 2:1 sampling).
template <RowFn Row, bool halfHeight>
tav_qjx_Status block(uint8_t *y, uint8_t *cb, uint8_t *cr, const tav_qjx_Image *image, int32_t colStart,
                     int32_t rowStart, int32_t colEnd, int32_t rowEnd) {
  if (colEnd <= colStart) return TAV_QJX_OK;
  for (int32_t r = rowStart; r < rowEnd; ++r) {
    const uint8_t *px = image->plane0 + size_t(image->pitch0) * uint32_t(r) + 2 * colStart;
    const bool chroma = !halfHeight || (r & 1) == 0;
    Row(px, y, cb, cr, chroma);
    y += 8;
    if (chroma) cb += 8, cr += 8;
  }
  return TAV_QJX_OK;
}

}  // namespace

extern "C" {

TAV_QJX_ENC_RGB565_BLOCK(tav_qjx_JpegEncFunc_Rgb565toImageYuv444_NEON) {
  return block<rowNeon, false>(y, cb, cr, image, colStart, rowStart, colEnd, rowEnd);
}
TAV_QJX_ENC_RGB565_BLOCK(tav_qjx_JpegEncFunc_Rgb565toImageYuv422_NEON) {
  return block<rowNeon, true>(y, cb, cr, image, colStart, rowStart, colEnd, rowEnd);
}
TAV_QJX_ENC_RGB565_BLOCK(tav_qjx_JpegEncFunc_Rgb565toImageYuv444_C) {
  return block<rowC, false>(y, cb, cr, image, colStart, rowStart, colEnd, rowEnd);
}
TAV_QJX_ENC_RGB565_BLOCK(tav_qjx_JpegEncFunc_Rgb565toImageYuv422_C) {
  return block<rowC, true>(y, cb, cr, image, colStart, rowStart, colEnd, rowEnd);
}

}  // extern "C"
