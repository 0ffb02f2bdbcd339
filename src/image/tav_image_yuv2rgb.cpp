// YUV to RGB888 and four-byte conversions.
#include "image/tav_image_yuv2rgb.h"

#include "image/tav_image_color.h"
#include "image/tav_image_layout.h"
#include "image/tav_image_rows.h"

namespace {

// The -1 marks a layout with no alpha byte, so put writes three bytes a pixel; the last value is
// the pixel size that the row steps use.
const tav_RgbOut kRgb888Out = {0, 1, 2, -1, 3};

// Output positions of a four-byte destination; false for another format.
bool uint8888Out(const tav_Image* dst, tav_RgbOut* out) {
  int32_t b = 0, g = 1, r = 2, a = 3;
  // The lookup reports positions in the order B, G, R, A while tav_RgbOut holds R, G, B, A, so the
  // values are reordered below. On failure *out stays unset and must not be used.
  if (!dst || tav_ImageUint8888_getUint8888Index(&b, &g, &r, &a, dst->format) != TAV_OK) return false;
  *out = {(int8_t)r, (int8_t)g, (int8_t)b, (int8_t)a, 4};
  return true;
}

// Rows [y0, y1), columns [x0, x1) (x0 even) of a source with chroma halved
// horizontally, and vertically when vshift is 1.
void convertHalf(tav_Image* dst, const tav_Image* src, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                 int vshift, const tav_RgbOut* out) {
  const uint32_t f = src->format;
  const bool planar = tav_Image_isYuvPlanar(f);
  // In these two formats each chroma pair holds V before U; the flag only swaps the two starting
  // pointers below.
  const bool vFirst = f == 27 || f == 28;
  const int n = x1 - x0;
  if (n <= 0) return;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* yr = tav_image_row(src, 0, y) + x0;
    // With vshift 1, luma rows 6 and 7 both read chroma row 3; with 0, each luma row has its own.
    const int64_t cy = y >> vshift;
    const uint8_t *u, *v;
    int step;
    if (planar) {
      // One chroma sample covers two columns, so column 6 starts at sample 3.
      u = tav_image_row(src, 1, cy) + (x0 >> 1);
      v = tav_image_row(src, 2, cy) + (x0 >> 1);
      step = 1;
    } else {
      // A pair takes two bytes and covers two columns, so the byte offset equals x0 itself: column
      // 6 starts at byte 6. An odd x0 would land in the middle of a pair and swap U with V.
      const uint8_t* c = tav_image_row(src, 1, cy) + x0;
      u = vFirst ? c + 1 : c;
      v = vFirst ? c : c + 1;
      step = 2;
    }
    // Pixels keep their coordinates: column x0 of the source goes to column x0 of dst, not to
    // column 0.
    TAV_ROW(tav_row_yuvHalfToRgb)(yr, u, v, step, tav_image_row(dst, 0, y) + (int64_t)x0 * out->bpp, n, out);
  }
}

// Whole-image conversion of a 4:2:x planar or semiplanar source of code f.
uint32_t convertWhole(tav_Image* dst, const tav_Image* src, uint32_t f, const tav_RgbOut* out,
                      uint32_t dstFormat) {
  // convertHalf picks the plane layout from src->format, so that must match the f used for the
  // checks and for vshift.
  if (!src || !dst || src->format != f) return TAV_E_INVALID_ARG;
  // Both images are measured against the source's size, because that is the area read and written.
  if (!tav_image_holds(src, f, src->width, src->height) ||
      !tav_image_holds(dst, dstFormat, src->width, src->height))
    return TAV_E_INVALID_ARG;
  // These formats halve the chroma rows too; for the others each luma row reads its own chroma
  // row.
  const int vshift = (f == 25 || f == 26 || f == 28) ? 1 : 0;
  convertHalf(dst, src, 0, src->width, 0, src->height, vshift, out);
  return TAV_OK;
}

uint32_t toRgb888Whole(tav_Image* dst, const tav_Image* src, uint32_t f) {
  return convertWhole(dst, src, f, &kRgb888Out, TAV_FMT_RGB888);
}

uint32_t toUint8888Whole(tav_Image* dst, const tav_Image* src, uint32_t f) {
  tav_RgbOut out;
  // The byte order comes from dst's own format, so dst is examined first, and a null dst is
  // reported as unsupported here.
  if (!uint8888Out(dst, &out)) return TAV_E_UNSUPPORTED;
  return convertWhole(dst, src, f, &out, dst->format);
}

uint32_t rect420ToRgb888(tav_Image* dst, const tav_Image* src, int32_t* rect, uint32_t f) {
  if (!dst || !src || !rect || src->format != f || dst->format != TAV_FMT_RGB888) return TAV_E_INVALID_ARG;
  // The rectangle has to fit both images, since pixels are written at the coordinates they are
  // read from.
  if (!tav_image_rectInside(rect, src->width, src->height) ||
      !tav_image_rectInside(rect, dst->width, dst->height))
    return TAV_E_INVALID_ARG;
  // With a 101x51 dst, {3, 5, 9, 51} becomes {2, 4, 8, 51}: the bottom stays odd because it equals
  // dst's height. An even left edge is what convertHalf requires.
  int32_t l = rect[0] & ~1, t = rect[1] & ~1, r = rect[2], b = rect[3];
  if (r != dst->width) r &= ~1;
  if (b != dst->height) b &= ~1;
  if (!tav_image_holds(src, f, r, b) || !tav_image_holds(dst, TAV_FMT_RGB888, r, b)) return TAV_E_INVALID_ARG;
  // The caller's rectangle changes only once every check has passed; a refused call leaves it as
  // it was.
  rect[0] = l, rect[1] = t, rect[2] = r, rect[3] = b;
  // Row pairs share one chroma row; an odd last row is converted alone with
  // chroma row (b - 1) >> 1, which is what y >> 1 gives.
  convertHalf(dst, src, l, r, t, b, 1, &kRgb888Out);
  return TAV_OK;
}

// 4:2:2 interleaved and 4:4:4 interleaved/planar sources, scalar rows.
void put(uint8_t* px, const tav_RgbOut* out, int32_t y, int32_t u, int32_t v) {
  uint8_t r, g, b;
  tav_yuvToRgb(y, u, v, &r, &g, &b);
  px[out->r] = r;
  px[out->g] = g;
  px[out->b] = b;
  // Formats without alpha carry a negative position, which must not be used as an index.
  if (out->a >= 0) px[out->a] = 255;
}

uint32_t interleaved422(tav_Image* dst, const tav_Image* src, const tav_RgbOut* out, uint32_t dstFormat) {
  int32_t y0, y1, u, v;
  // The lookup also serves as the source format check, as it fails for codes outside the
  // interleaved 4:2:2 family.
  if (tav_ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, src->format) != TAV_OK) return TAV_E_UNSUPPORTED;
  if (!tav_image_holds(src, src->format, src->width, src->height) ||
      !tav_image_holds(dst, dstFormat, src->width, src->height))
    return TAV_E_INVALID_ARG;
  for (int32_t y = 0; y < src->height; ++y) {
    const uint8_t* s = tav_image_row(src, 0, y);
    uint8_t* d = tav_image_row(dst, 0, y);
    for (int32_t x = 0; x < src->width; ++x) {
      // Four bytes hold two pixels. Column 5 uses the group at byte 8 and its second luma, sharing
      // u and v with column 4.
      const uint8_t* g = s + (x >> 1) * 4;
      put(d + (int64_t)x * out->bpp, out, g[(x & 1) ? y1 : y0], g[u], g[v]);
    }
  }
  return TAV_OK;
}

}  // namespace

extern "C" {

uint32_t tav_ImageYuv420Semiplanar_toRgb888_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return rect420ToRgb888(dst, src, rect, TAV_FMT_YUV420_SEMIPLANAR);
}
uint32_t tav_ImageYvu420Semiplanar_toRgb888_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return rect420ToRgb888(dst, src, rect, TAV_FMT_YVU420_SEMIPLANAR);
}
uint32_t tav_ImageYuv420Planar_toRgb888_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return rect420ToRgb888(dst, src, rect, TAV_FMT_YUV420_PLANAR);
}
uint32_t tav_ImageYuv420Semiplanar_toRgb888(tav_Image* dst, const tav_Image* src) {
  // src is read to build the rectangle, so it is tested here; dst is tested further down.
  if (!src) return TAV_E_INVALID_ARG;
  // The rounding changes only this local array. It still applies, so an odd source width is
  // converted in full only when dst has the same width; otherwise the last column is left out.
  // Rows follow the same rule.
  int32_t rect[4] = {0, 0, src->width, src->height};
  return tav_ImageYuv420Semiplanar_toRgb888_withRect(dst, src, rect);
}
uint32_t tav_ImageYvu420Semiplanar_toRgb888(tav_Image* dst, const tav_Image* src) {
  if (!src) return TAV_E_INVALID_ARG;
  int32_t rect[4] = {0, 0, src->width, src->height};
  return tav_ImageYvu420Semiplanar_toRgb888_withRect(dst, src, rect);
}
uint32_t tav_ImageYuv420Planar_toRgb888(tav_Image* dst, const tav_Image* src) {
  if (!src) return TAV_E_INVALID_ARG;
  int32_t rect[4] = {0, 0, src->width, src->height};
  return tav_ImageYuv420Planar_toRgb888_withRect(dst, src, rect);
}

// No rectangle is involved here, so nothing is rounded and an odd last row or column is converted
// too.
uint32_t tav_ImageYuv420Semiplanar_toUint8888(tav_Image* dst, const tav_Image* src) {
  return toUint8888Whole(dst, src, TAV_FMT_YUV420_SEMIPLANAR);
}
uint32_t tav_ImageYvu420Semiplanar_toUint8888(tav_Image* dst, const tav_Image* src) {
  return toUint8888Whole(dst, src, TAV_FMT_YVU420_SEMIPLANAR);
}
uint32_t tav_ImageYuv420Planar_toUint8888(tav_Image* dst, const tav_Image* src) {
  return toUint8888Whole(dst, src, TAV_FMT_YUV420_PLANAR);
}
uint32_t tav_ImageYuv422Semiplanar_toRgb888(tav_Image* dst, const tav_Image* src) {
  return toRgb888Whole(dst, src, TAV_FMT_YUV422_SEMIPLANAR);
}
uint32_t tav_ImageYuv422Semiplanar_toUint8888(tav_Image* dst, const tav_Image* src) {
  return toUint8888Whole(dst, src, TAV_FMT_YUV422_SEMIPLANAR);
}
uint32_t tav_ImageYvu422Semiplanar_toRgb888(tav_Image* dst, const tav_Image* src) {
  return toRgb888Whole(dst, src, TAV_FMT_YVU422_SEMIPLANAR);
}
uint32_t tav_ImageYvu422Semiplanar_toUint8888(tav_Image* dst, const tav_Image* src) {
  return toUint8888Whole(dst, src, TAV_FMT_YVU422_SEMIPLANAR);
}
uint32_t tav_ImageYuv422Planar_toRgb888(tav_Image* dst, const tav_Image* src) {
  return toRgb888Whole(dst, src, TAV_FMT_YUV422_PLANAR);
}
uint32_t tav_ImageYuv422Planar_toUint8888(tav_Image* dst, const tav_Image* src) {
  return toUint8888Whole(dst, src, TAV_FMT_YUV422_PLANAR);
}

uint32_t tav_ImageYuv422Interleaved_toRgb888(tav_Image* dst, const tav_Image* src) {
  // interleaved422 reads both images without a null test of its own.
  if (!dst || !src) return TAV_E_INVALID_ARG;
  return interleaved422(dst, src, &kRgb888Out, TAV_FMT_RGB888);
}
uint32_t tav_ImageYuv422Interleaved_toUint8888(tav_Image* dst, const tav_Image* src) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  tav_RgbOut out;
  if (!uint8888Out(dst, &out)) return TAV_E_UNSUPPORTED;
  return interleaved422(dst, src, &out, dst->format);
}

uint32_t tav_ImageYuv444Planar_toRgb888(tav_Image* dst, const tav_Image* src) {
  if (!dst || !src || src->format != TAV_FMT_YUV444_PLANAR) return TAV_E_INVALID_ARG;
  if (!tav_image_holds(src, src->format, src->width, src->height) ||
      !tav_image_holds(dst, TAV_FMT_RGB888, src->width, src->height))
    return TAV_E_INVALID_ARG;
  for (int32_t y = 0; y < src->height; ++y) {
    const uint8_t* ys = tav_image_row(src, 0, y);
    const uint8_t* us = tav_image_row(src, 1, y);
    const uint8_t* vs = tav_image_row(src, 2, y);
    uint8_t* d = tav_image_row(dst, 0, y);
    // Chroma has full resolution here, so x indexes all three planes alike.
    for (int32_t x = 0; x < src->width; ++x) put(d + 3 * x, &kRgb888Out, ys[x], us[x], vs[x]);
  }
  return TAV_OK;
}

uint32_t tav_ImageYuv444Interleaved_toRgb888_withRect(tav_Image* dst, const tav_Image* src,
                                                      const int32_t* rect) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  int32_t yi, ui, vi;
  if (tav_ImageYuv444Interleaved_getYuvIndex(&yi, &ui, &vi, src->format) != TAV_OK) return TAV_E_UNSUPPORTED;
  const int32_t whole[4] = {0, 0, src->width, src->height};
  // whole is declared outside the condition so that rect stays valid for the rest of the function.
  if (!rect) rect = whole;
  if (!tav_image_rectInside(rect, src->width, src->height)) return TAV_E_INVALID_ARG;
  // These are the divisors of the scaling below, so an area below 1 in either direction is refused
  // first.
  const int64_t areaW = dst->width != 0 ? dst->width : rect[2] - rect[0];
  const int64_t areaH = dst->height != 0 ? dst->height : rect[3] - rect[1];
  if (areaW < 1 || areaH < 1) return TAV_ERROR;
  // Pixels (x, y) of the rectangle go to dst (x - left, y - top) and read the
  // source at (x * width / areaW, y * height / areaH); both stay inside.
  const int64_t cols = rect[2] - rect[0] < dst->width ? rect[2] - rect[0] : dst->width;
  const int64_t rows = rect[3] - rect[1] < dst->height ? rect[3] - rect[1] : dst->height;
  if (!tav_image_holds(dst, TAV_FMT_RGB888, (int32_t)cols, (int32_t)rows) ||
      !tav_image_holds(src, src->format, src->width, src->height))
    return TAV_E_INVALID_ARG;
  for (int64_t j = 0; j < rows; ++j) {
    // With a source height of 100, areaH 50 and top 10, row 0 reads source row 20. The 64-bit j
    // keeps the product from overflowing.
    int64_t sy = (rect[1] + j) * src->height / areaH;
    // In the same case, row 45 gives 55 * 100 / 50 = 110, which is held at the last row, 99.
    if (sy >= src->height) sy = src->height - 1;
    const uint8_t* s = tav_image_row(src, 0, sy);
    uint8_t* d = tav_image_row(dst, 0, j);
    for (int64_t i = 0; i < cols; ++i) {
      int64_t sx = (rect[0] + i) * src->width / areaW;
      // Columns are limited like the rows, so the last source column repeats when the scaled
      // position runs past it.
      if (sx >= src->width) sx = src->width - 1;
      const uint8_t* p = s + 3 * sx;
      put(d + 3 * i, &kRgb888Out, p[yi], p[ui], p[vi]);
    }
  }
  return TAV_OK;
}

uint32_t tav_ImageYuv444Interleaved_toRgb888(tav_Image* dst, const tav_Image* src) {
  return tav_ImageYuv444Interleaved_toRgb888_withRect(dst, src, nullptr);
}

}  // extern "C"
