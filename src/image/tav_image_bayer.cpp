// Bayer mosaicking and demosaicing.
#include "image/tav_image_bayer.h"

#include "image/tav_image_color.h"
#include "image/tav_image_layout.h"

namespace {

// These values double as array indices: they address the channel positions in cellOffsets, the val
// triple that demosaic hands to emit, and the per-channel tables and gains of the unpacked
// conversion, whose order is R, G, B.
enum { CR = 0, CG = 1, CB = 2 };

// Colours of the top-left 2 x 2 cell in row order, per pattern RGGB, GRBG,
// GBRG, BGGR.
const int8_t kCell[4][4] = {{CR, CG, CG, CB}, {CG, CR, CB, CG}, {CG, CB, CR, CG}, {CB, CG, CG, CR}};

// Each group of four Bayer codes starts a multiple of 4 after 36 and lists its patterns in the
// order of kCell, so the same formula serves 8-, 10-, 12- and 16-bit codes. TAV_FMT_BAYER16_GBRG
// is 54: (54 - 36) % 4 = 2, the GBRG row.
inline int patternOf(uint32_t f) { return (int)((f - 36) % 4); }

// The four source byte offsets of a cell for pattern p and channel positions
// (r, g, b) inside a 3-byte pixel.
void cellOffsets(int p, int32_t r, int32_t g, int32_t b, int32_t* c) {
  const int32_t pos[3] = {r, g, b};
  // Odd k is the right-hand pixel of the cell, hence the 3 extra bytes. RGGB with r, g, b at 0, 1,
  // 2 gives offsets 0, 4, 1, 5.
  for (int k = 0; k < 4; ++k) c[k] = pos[kCell[p][k]] + ((k & 1) ? 3 : 0);
}

// The shared mosaic walk; `bytes` is 1 or 2 per sample, scale multiplies.
uint32_t mosaic(tav_Image* dst, const tav_Image* src, const int32_t* c, int bytes, int32_t scale) {
  if (!dst || !src || dst == src) return TAV_E_INVALID_ARG;  // dst is re-initialised
  // A cell spans two 3-byte pixels per row, so 0 to 5 are the only offsets that stay inside it. At
  // the last cell, x = w - 2, offset 5 lands on byte 3w - 1, the last one of the row.
  for (int k = 0; k < 4; ++k)
    if (c[k] < 0 || c[k] > 5) return TAV_E_INVALID_ARG;
  // The exported mosaic workers test only the destination format, so the demand for three bytes
  // per source pixel is made here for them.
  if (!tav_image_holds(src, src->format, src->width, src->height) ||
      tav_image_planeNeeds(src->format, 1, 1).rowBytes[0] != 3)
    return TAV_E_INVALID_ARG;
  // Only whole 2 x 2 cells are written: a 5 x 3 source gives a 4 x 2 mosaic, and its last column
  // and row are dropped.
  const int32_t w = src->width & ~1, h = src->height & ~1;
  uint32_t st = tav_Image_init(dst, w, h, nullptr, dst->format);
  if (st != TAV_OK) return st;
  if (!tav_image_holds(dst, dst->format, w, h)) return TAV_E_INVALID_ARG;
  for (int32_t y = 0; y < h; y += 2) {
    const uint8_t* s0 = tav_image_row(src, 0, y);
    const uint8_t* s1 = tav_image_row(src, 0, y + 1);
    uint8_t* d0 = tav_image_row(dst, 0, y);
    uint8_t* d1 = tav_image_row(dst, 0, y + 1);
    for (int32_t x = 0; x < w; x += 2) {
      const int32_t v[4] = {s0[3 * x + c[0]], s0[3 * x + c[1]], s1[3 * x + c[2]], s1[3 * x + c[3]]};
      if (bytes == 1) {
        d0[x] = (uint8_t)v[0], d0[x + 1] = (uint8_t)v[1], d1[x] = (uint8_t)v[2], d1[x + 1] = (uint8_t)v[3];
      } else {
        // With the largest scale passed in, 256, a sample of 255 becomes 65280, which still fits
        // in 16 bits.
        const uint16_t o[4] = {(uint16_t)(v[0] * scale), (uint16_t)(v[1] * scale), (uint16_t)(v[2] * scale),
                               (uint16_t)(v[3] * scale)};
        // Copies two 16-bit samples at once in native byte order, without needing the row address
        // to be aligned.
        __builtin_memcpy(d0 + 2 * x, o, 4);
        __builtin_memcpy(d1 + 2 * x, o + 2, 4);
      }
    }
  }
  return TAV_OK;
}

uint32_t mosaicEntry(tav_Image* dst, const tav_Image* src, bool bayer16, int32_t scale, bool fixedRgb,
                     bool yuv444) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  // The caller picks the pattern by setting the destination's format beforehand; the format is
  // read here and kept through the re-initialisation in mosaic.
  const uint32_t f = dst->format;
  if (bayer16 ? !tav_Image_isBayer16(f) : !tav_Image_isBayer8(f)) return TAV_E_INVALID_ARG;
  int32_t r = 0, g = 1, b = 2;
  if (yuv444) {
    // For 4:4:4 data the three bytes are taken by position, byte 0 standing where red would, so no
    // channel lookup is made.
    if (!tav_Image_isYuv444Interleaved(src->format)) return TAV_E_INVALID_ARG;
  } else if (tav_ImageRgb888_getRgbIndex(src, &r, &g, &b) != TAV_OK) {
    // The lookup also serves as the source format check, which is why it runs even when fixedRgb
    // then replaces its result.
    return TAV_E_INVALID_ARG;
  } else if (fixedRgb) {
    r = 0, g = 1, b = 2;
  }
  int32_t c[4];
  cellOffsets(bayer16 ? (int)((f - 52) % 4) : patternOf(f), r, g, b, c);
  return mosaic(dst, src, c, bayer16 ? 2 : 1, scale);
}

// ---- demosaicing -------------------------------------------------------------

inline int32_t mirror(int32_t i, int32_t n) { return i < 0 ? 1 : i >= n ? n - 2 : i; }

template <int Bytes>
inline int32_t sampleAt(const uint8_t* row, int32_t x) {
  return (int32_t)tav_image_sample<Bytes>(row, x);
}

// Demosaics a source of at least 2 x 2 samples. Rows are walked with three row
// pointers (the rows outside the image mirrored), the colours of the row's
// even and odd columns taken once per row; the first and last pixel of a row,
// whose outer neighbour is mirrored, are handled apart from the two-pixel inner
// loop. emit(x, y, val) receives the raw (averaged) R, G and B of a pixel;
// smoothGreen selects the smoothed green of the unpacked demosaic.
template <int Bytes, typename Emit>
void demosaic(const tav_Image* src, int pattern, bool smoothGreen, Emit emit) {
  const int32_t w = src->width, h = src->height;
  for (int32_t y = 0; y < h; ++y) {
    // Mirroring keeps the row's parity: row -1 becomes 1 and row h becomes h - 2, so the
    // substituted row carries the same colours as the one it replaces. Both results need h to be
    // at least 2, which the callers check.
    const uint8_t* up = tav_image_row(src, 0, mirror(y - 1, h));
    const uint8_t* cur = tav_image_row(src, 0, y);
    const uint8_t* down = tav_image_row(src, 0, mirror(y + 1, h));
    const int colour[2] = {kCell[pattern][(y & 1) << 1], kCell[pattern][((y & 1) << 1) | 1]};
    // The rows above and below share a parity, so this one pair describes both. For RGGB at y = 0,
    // colour is {R, G} and below is {G, B}.
    const int below[2] = {kCell[pattern][((~y) & 1) << 1], kCell[pattern][(((~y) & 1) << 1) | 1]};
    // Pixel x with its left and right neighbour columns xl and xr.
    auto pixel = [&](int32_t x, int32_t xl, int32_t xr) {
      const int own = colour[x & 1];
      int32_t val[3];
      const int32_t c = sampleAt<Bytes>(cur, x);
      const int32_t left = sampleAt<Bytes>(cur, xl), right = sampleAt<Bytes>(cur, xr);
      const int32_t u = sampleAt<Bytes>(up, x), d = sampleAt<Bytes>(down, x);
      const int32_t diag =
          sampleAt<Bytes>(up, xl) + sampleAt<Bytes>(up, xr) + sampleAt<Bytes>(down, xl) + sampleAt<Bytes>(down, xr);
      if (own == CG) {
        // The diagonal neighbours of a green sample are green too. The centre weighs 4 and each
        // diagonal 1, eight in all: a centre of 100 with diagonals of 60 gives (400 + 240 + 4) >>
        // 3 = 80.
        val[CG] = smoothGreen ? (4 * c + diag + 4) >> 3 : c;
        // At a green sample, one missing colour lies left and right and the other above and below;
        // which is which depends on the row, so both are looked up.
        val[colour[(x + 1) & 1]] = (left + right + 1) >> 1;
        val[below[x & 1]] = (u + d + 1) >> 1;
      } else {
        val[own] = c;
        // Around a red or blue sample the four edge neighbours are green and the four diagonal
        // ones hold the opposite colour.
        val[CG] = (u + d + left + right + 2) >> 2;
        val[own == CR ? CB : CR] = (diag + 2) >> 2;
      }
      emit(x, y, val);
    };
    pixel(0, 1, 1);
    int32_t x = 1;
    for (; x + 1 < w - 1; x += 2) {
      pixel(x, x - 1, x + 1);
      pixel(x + 1, x, x + 2);
    }
    if (x < w - 1) pixel(x, x - 1, x + 1);
    pixel(w - 1, w - 2, w - 2);
  }
}

uint32_t prepareRgbDst(tav_Image* dst, const tav_Image* src, bool alwaysInit) {
  // Without alwaysInit, a destination of matching size keeps its present planes and format, so the
  // check that follows must confirm that it can take RGB888.
  if (alwaysInit || dst->width != src->width || dst->height != src->height) {
    uint32_t st = tav_Image_init(dst, src->width, src->height, nullptr, TAV_FMT_RGB888);
    if (st != TAV_OK) return st;
  }
  if (!tav_image_holds(dst, TAV_FMT_RGB888, src->width, src->height)) return TAV_E_INVALID_ARG;
  return TAV_OK;
}

}  // namespace

extern "C" {

uint32_t tav_ImageBayer16ConvParam_init(tav_ImageBayer16ConvParam* p) {
  if (!p) return TAV_E_INVALID_ARG;
  for (int i = 0; i < 3; ++i) p->blackLevel[i] = 0, p->gain[i] = 32768, p->reserved[i] = 32768;
  // Indices 0, 4 and 8 are the diagonal, which makes this the identity matrix in Q15.
  for (int i = 0; i < 9; ++i) p->colorMatrix[i] = (i % 4 == 0) ? 32768 : 0;
  return TAV_OK;
}

uint32_t tav_ImageRgb888_toBayer8(tav_Image* dst, const tav_Image* src) {
  return mosaicEntry(dst, src, false, 1, false, false);
}
uint32_t tav_ImageRgb888_toBayer16(tav_Image* dst, const tav_Image* src) {
  return mosaicEntry(dst, src, true, 1, false, false);
}
uint32_t tav_Image_conv_Rgb888ToBayer16(tav_Image* dst, const tav_Image* src) {
  return mosaicEntry(dst, src, true, 256, true, false);
}
uint32_t tav_ImageYuv444Interleaved_toBayer8(tav_Image* dst, const tav_Image* src) {
  return mosaicEntry(dst, src, false, 1, true, true);
}

uint32_t tav_ImageRgb888_mosaicToBayer8(tav_Image* dst, const tav_Image* src, int32_t c0, int32_t c1,
                                        int32_t c2, int32_t c3) {
  if (!dst || !tav_Image_isBayer8(dst->format)) return TAV_E_INVALID_ARG;
  const int32_t c[4] = {c0, c1, c2, c3};
  return mosaic(dst, src, c, 1, 1);
}
uint32_t tav_ImageRgb888_mosaicToBayer16(tav_Image* dst, const tav_Image* src, int32_t c0, int32_t c1,
                                         int32_t c2, int32_t c3) {
  if (!dst || !tav_Image_isBayer16(dst->format)) return TAV_E_INVALID_ARG;
  const int32_t c[4] = {c0, c1, c2, c3};
  return mosaic(dst, src, c, 2, 1);
}
uint32_t tav_Image_conv_mosaicRgb888ToBayer16(tav_Image* dst, const tav_Image* src, int32_t c0, int32_t c1,
                                              int32_t c2, int32_t c3) {
  if (!dst || !tav_Image_isBayer16(dst->format)) return TAV_E_INVALID_ARG;
  const int32_t c[4] = {c0, c1, c2, c3};
  return mosaic(dst, src, c, 2, 256);
}
uint32_t tav_ImageYuv444Interleaved_mosaicToBayer8(tav_Image* dst, const tav_Image* src, int32_t c0,
                                                   int32_t c1, int32_t c2, int32_t c3) {
  // The shared worker looks only at byte offsets and pixel size, so 4:4:4 interleaved data needs
  // no code of its own.
  return tav_ImageRgb888_mosaicToBayer8(dst, src, c0, c1, c2, c3);
}

uint32_t tav_ImageBayer8_toRgb888(tav_Image* dst, const tav_Image* src) {
  if (!dst || !src || dst == src || !tav_Image_isBayer8(src->format)) return TAV_E_INVALID_ARG;
  const bool empty = src->width == 0 || src->height == 0;
  // The neighbour mirroring in demosaic needs two samples each way. An empty source is let through
  // and yields an empty destination.
  if (!empty && (src->width < 2 || src->height < 2)) return TAV_E_INVALID_ARG;
  if (!tav_image_holds(src, src->format, src->width, src->height)) return TAV_E_INVALID_ARG;
  uint32_t st = prepareRgbDst(dst, src, false);
  if (st != TAV_OK || empty) return st;
  demosaic<1>(src, patternOf(src->format), false, [&](int32_t x, int32_t y, const int32_t* v) {
    uint8_t* px = tav_image_row(dst, 0, y) + 3 * x;
    // Rounded averages of 8-bit samples cannot exceed 255, so no clamp is needed.
    px[0] = (uint8_t)v[CR], px[1] = (uint8_t)v[CG], px[2] = (uint8_t)v[CB];
  });
  return TAV_OK;
}

uint32_t tav_ImageBayer16_toRgb888WithParam(tav_Image* dst, const tav_Image* src,
                                            const tav_ImageBayer16ConvParam* param) {
  if (!dst || !src || dst == src || !tav_Image_isBayerUnpacked(src->format)) return TAV_E_INVALID_ARG;
  const bool empty = src->width == 0 || src->height == 0;
  if (!empty && (src->width < 2 || src->height < 2)) return TAV_E_INVALID_ARG;
  if (!tav_image_holds(src, src->format, src->width, src->height)) return TAV_E_INVALID_ARG;
  tav_ImageBayer16ConvParam defaults;
  if (!param) {
    tav_ImageBayer16ConvParam_init(&defaults);
    param = &defaults;
  }
  uint32_t st = prepareRgbDst(dst, src, true);
  if (st != TAV_OK) return st;
  const uint32_t f = src->format;
  // N is the number of distinct sample values, and so the length of each lookup table.
  const int32_t N = tav_Image_isBayer10Unpacked(f) ? 1024 : tav_Image_isBayer12Unpacked(f) ? 4096 : 65536;
  int32_t* table[3] = {nullptr, nullptr, nullptr};
  for (int c = 0; c < 3; ++c) {
    // The tables come from the destination's arena and must be given back on every path out. The
    // destination has already been re-initialised, so a failure here leaves it resized but not
    // filled.
    table[c] = (int32_t*)tav_Heap2_malloc(dst->heap, (uint32_t)N * 4u);
    if (!table[c]) {
      for (int k = c - 1; k >= 0; --k) tav_Heap2_free(dst->heap, table[k]);
      return TAV_E_NO_MEMORY;
    }
    // In 64 bits: a gain above 1.0 on 16-bit data overflows 32 bits.
    const int64_t black = param->blackLevel[c] >> 15;
    const int64_t gain = param->gain[c];
    for (int32_t i = 0; i < N; ++i) {
      // Black level and gain are applied first, with results below black set to 0; the value is
      // then scaled to a 10-bit range whatever the source depth. At 12 bits with default
      // parameters, 2048 becomes (2048 << 10) / 4096 = 512.
      int64_t v = ((int64_t)i - black) * gain;
      v = v < 0 ? 0 : v >> 15;
      int64_t t = (v << 10) / N;
      table[c][i] = (int32_t)(t > 0x7FFFFFFF ? 0x7FFFFFFF : t);
    }
  }
  const int pattern = patternOf(f);
  const int32_t* m = param->colorMatrix;
  if (!empty) {
    demosaic<2>(src, pattern, true, [&](int32_t x, int32_t y, const int32_t* v) {
      int64_t t[3];
      for (int c = 0; c < 3; ++c) t[c] = table[c][v[c] < N ? v[c] : N - 1];  // wider samples clamp
      uint8_t* px = tav_image_row(dst, 0, y) + 3 * x;
      for (int k = 0; k < 3; ++k) {
        // The shift by 17 removes the 15 fraction bits of the matrix and the 2 extra bits of the
        // 10-bit table values: 512 * 32768 >> 17 = 128. Negative coefficients or large gains can
        // leave 0 to 255, hence the clamp below.
        const int64_t o = (m[3 * k] * t[0] + m[3 * k + 1] * t[1] + m[3 * k + 2] * t[2]) >> 17;
        px[k] = (uint8_t)(o < 0 ? 0 : o > 255 ? 255 : o);
      }
    });
  }
  tav_Heap2_free(dst->heap, table[2]);
  tav_Heap2_free(dst->heap, table[1]);
  tav_Heap2_free(dst->heap, table[0]);
  return TAV_OK;
}

uint32_t tav_ImageBayer16_toRgb888(tav_Image* dst, const tav_Image* src) {
  return tav_ImageBayer16_toRgb888WithParam(dst, src, nullptr);
}

}  // extern "C"
