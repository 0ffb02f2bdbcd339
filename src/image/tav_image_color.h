// Channel positions inside the pixels of each interleaved format, and the
// fixed-point full-range BT.601 colour formulas (Q15, arithmetic shifts, no
// rounding constants) that every conversion uses.
#pragma once
#include <cstdint>
#include "image/tav_image.h"

extern "C" {

// RGB888 / BGR888 positions. All three results are set to 0 first; other
// formats give 0x80000010.
uint32_t tav_ImageRgb888_getRgbIndex(const tav_Image* image, int32_t* r, int32_t* g, int32_t* b);
// Four-byte formats 3..14; other codes give 0x80000010 and leave the results.
uint32_t tav_ImageUint8888_getUint8888Index(int32_t* b, int32_t* g, int32_t* r, int32_t* a,
                                            uint32_t format);
// 4:2:2 interleaved groups (codes 15..22): offsets of Y0, Y1, U, V in a group.
uint32_t tav_ImageYuv422Interleaved_getYuvIndex(int32_t* y0, int32_t* y1, int32_t* u, int32_t* v,
                                                uint32_t format);
// 4:4:4 interleaved pixels (codes 29..34).
uint32_t tav_ImageYuv444Interleaved_getYuvIndex(int32_t* y, int32_t* u, int32_t* v, uint32_t format);

}  // extern "C"

static inline uint8_t tav_clampU8(int32_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

// Forward formulas. The pair forms take the channel sums of two pixels.
static inline uint8_t tav_rgbToY(int32_t r, int32_t g, int32_t b) {
  return tav_clampU8((9798 * r + 19235 * g + 3735 * b) >> 15);
}
static inline uint8_t tav_rgbToU(int32_t r, int32_t g, int32_t b) {
  return tav_clampU8(((-5538 * r - 10846 * g + 16384 * b) >> 15) + 128);
}
static inline uint8_t tav_rgbToV(int32_t r, int32_t g, int32_t b) {
  return tav_clampU8(((16384 * r - 13730 * g - 2654 * b) >> 15) + 128);
}
static inline uint8_t tav_rgbPairToU(int32_t sr, int32_t sg, int32_t sb) {
  return tav_clampU8(((-5538 * sr - 10846 * sg + 16384 * sb) >> 16) + 128);
}
static inline uint8_t tav_rgbPairToV(int32_t sr, int32_t sg, int32_t sb) {
  return tav_clampU8(((16384 * sr - 13730 * sg - 2654 * sb) >> 16) + 128);
}

// Inverse formulas: one pixel from Y and its chroma U, V.
static inline void tav_yuvToRgb(int32_t y, int32_t u, int32_t v, uint8_t* r, uint8_t* g, uint8_t* b) {
  u -= 128;
  v -= 128;
  *r = tav_clampU8(y + ((45941 * v) >> 15));
  *g = tav_clampU8(y - ((23396 * v + 11272 * u) >> 15));
  *b = tav_clampU8(y + ((58065 * u) >> 15));
}

// RGB565 words: R in bits 15..11, G in 10..5, B in 4..0; expansion by shifts.
static inline uint16_t tav_packRgb565(int32_t r, int32_t g, int32_t b) {
  return (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
static inline void tav_unpackRgb565(uint16_t w, int32_t* r, int32_t* g, int32_t* b) {
  *r = (w >> 11) << 3;
  *g = ((w >> 5) & 63) << 2;
  *b = (w & 31) << 3;
}
