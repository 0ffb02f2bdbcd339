// Luminance extraction with shrinking: the dispatcher and the non-Bayer
// members.
#include "image/tav_image_shrink.h"

#include "image/tav_image_color.h"
#include "image/tav_image_layout.h"
#include "image/tav_image_rows.h"
#include "image/tav_image_shrink_common.h"

// Turns a rectangle of a frame into an 8-bit luminance image with one sample per f x f cell.
// tav_Image_toYUint8Shrink picks a member by format code, and the members can also be called
// directly. A member checks the source, sets up dst, and only then builds row pointers, because
// the setup re-initialises dst and may leave it without a block. Small factors go through row
// kernels that read at most two source rows per output row. Larger ones go through
// tav_shrink_apply with a lambda that fetches one luminance sample.
bool tav_shrink_checkSource(const tav_Image* dst, const tav_Image* src, const int32_t* rect) {
  // dst is re-initialised first, so it must not be the source itself.
  if (!dst || !src || dst == src || !rect || !tav_image_rectInside(rect, src->width, src->height)) return false;
  // An empty rectangle passes before plane and pitch are looked at, so its status comes from
  // tav_shrink_setupDest.
  if (rect[2] == rect[0] || rect[3] == rect[1]) return true;  // nothing is read
  // A negative pitch must be refused here: cast to uint64_t below, it would become huge and pass
  // the size test.
  if (!src->plane0 || src->pitch0 < 0) return false;
  // Bayer factor-1 rules may read one pixel right of the rectangle; 4:2:2
  // interleaved rows are read in whole groups.
  const int64_t cols = rect[2] < src->width ? rect[2] + 1 : rect[2];
  // Only plane 0 is measured, for a single row. In a frame 12 pixels wide, a rectangle ending at
  // column 10 needs a row of 11 pixels, and one ending at column 12 needs 12.
  const uint64_t need = tav_image_planeNeeds(src->format, (uint64_t)cols, 1).rowBytes[0];
  return (uint64_t)src->pitch0 >= need;
}

// The divisions drop incomplete cells: 10 columns at f = 3 give w = 3, and the last column is left
// out. f = 0 gives 0 x 0 instead of a division by zero.
uint32_t tav_shrink_setupDest(tav_Image* dst, const int32_t* rect, uint32_t f, int32_t* w, int32_t* h) {
  *w = f == 0 ? 0 : (int32_t)((rect[2] - rect[0]) / (int64_t)f);
  *h = f == 0 ? 0 : (int32_t)((rect[3] - rect[1]) / (int64_t)f);
  tav_Image_init(dst, *w, *h, nullptr, TAV_FMT_UINT8);
  return dst->plane0 ? TAV_OK : TAV_E_NO_MEMORY;
}

namespace {

inline bool in(uint32_t f, uint32_t lo, uint32_t hi) { return f >= lo && f <= hi; }

// One-byte samples (UINT8, Y planes): vector rows for f = 1..4.
uint32_t shrinkBytes(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f, uint32_t maxSpecial) {
  int32_t w, h;
  uint32_t st = tav_shrink_setupDest(dst, rect, f, &w, &h);
  if (st != TAV_OK) return st;
  const int64_t l = rect[0], t = rect[1];
  // f is at least 1 here, because f = 0 gives an empty result and has already returned. maxSpecial
  // is the largest factor sent to the row kernel.
  if (f <= maxSpecial) {
    // Offset of the second row read in a cell: row 1 at f = 2, row 2 at f = 3 and 4. With t = 10,
    // f = 4 and y = 3 the rows are 22 and 24.
    const int k = f == 2 ? 1 : 2;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* r0 = tav_image_row(src, 0, t + (int64_t)f * y) + l;
      // At f = 1 a cell has one row, so rk repeats r0 instead of pointing past the rectangle.
      const uint8_t* rk = f == 1 ? r0 : tav_image_row(src, 0, t + (int64_t)f * y + k) + l;
      TAV_ROW_SHRINK(tav_row_shrink8)(r0, rk, dst->plane0 + (int64_t)y * dst->pitch0, w, (int)f);
    }
  } else {
    // The lambda gets coordinates relative to the rectangle's corner and adds l and t itself.
    tav_shrink_apply(dst, w, h, f, [&](int64_t x, int64_t y) -> uint32_t {
      return tav_image_row(src, 0, t + y)[l + x];
    }, maxSpecial);
  }
  return TAV_OK;
}

// Multi-byte pixels whose luminance is one byte at `pos` of `bpp`.
// The rows of such a member, dst already set up for w x h.
void shrinkPixelRows(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f, int32_t w, int32_t h,
                     int bpp, int pos) {
  const int64_t l = rect[0], t = rect[1];
  if (f <= 4) {
    const int k = f == 2 ? 1 : 2;
    for (int32_t y = 0; y < h; ++y) {
      // Adding pos once puts the pointer on a luminance byte, and the next one lies bpp bytes on.
      // With l = 5, bpp = 3 and pos = 1 it starts at byte 16.
      const uint8_t* r0 = tav_image_row(src, 0, t + (int64_t)f * y) + l * bpp + pos;
      const uint8_t* rk = f == 1 ? r0 : tav_image_row(src, 0, t + (int64_t)f * y + k) + l * bpp + pos;
      tav_row_shrinkPixelByte_C(r0, rk, dst->plane0 + (int64_t)y * dst->pitch0, w, (int)f, bpp);
    }
    return;
  }
  tav_shrink_apply(dst, w, h, f, [&](int64_t x, int64_t y) -> uint32_t {
    return tav_image_row(src, 0, t + y)[(l + x) * bpp + pos];
  });
}

uint32_t shrinkPixelByte(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f, int bpp, int pos) {
  int32_t w, h;
  uint32_t st = tav_shrink_setupDest(dst, rect, f, &w, &h);
  if (st != TAV_OK) return st;
  shrinkPixelRows(dst, src, rect, f, w, h, bpp, pos);
  return TAV_OK;
}

}  // namespace

extern "C" {

uint32_t tav_ImageUint8_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f) {
  if (!tav_shrink_checkSource(dst, src, rect) || src->format != TAV_FMT_UINT8) return TAV_E_INVALID_ARG;
  return shrinkBytes(dst, src, rect, f, 4);
}

uint32_t tav_ImageYuvPlanarSemiplanar_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                     uint32_t f) {
  // Chroma placement does not matter here, since only plane 0 is read.
  if (!tav_shrink_checkSource(dst, src, rect) || !(in(src->format, 23, 28) || src->format == 35))
    return TAV_E_INVALID_ARG;
  return shrinkBytes(dst, src, rect, f, 4);
}

uint32_t tav_ImageYuv444Planar_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                              uint32_t f) {
  if (!tav_shrink_checkSource(dst, src, rect) || src->format != TAV_FMT_YUV444_PLANAR) return TAV_E_INVALID_ARG;
  // With a limit of 2, factors 3 and 4 also take the tav_shrink_apply path.
  return shrinkBytes(dst, src, rect, f, 2);
}

uint32_t tav_ImageYuv444Interleaved_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                   uint32_t f) {
  if (!tav_shrink_checkSource(dst, src, rect)) return TAV_E_INVALID_ARG;
  int32_t w, h;
  uint32_t st = tav_shrink_setupDest(dst, rect, f, &w, &h);
  if (st != TAV_OK) return st;
  int32_t yi, ui, vi;
  // The format is judged after the setup, so a refused format finds dst already re-initialised,
  // and an empty result is reported first.
  if (tav_ImageYuv444Interleaved_getYuvIndex(&yi, &ui, &vi, src->format) != TAV_OK) return TAV_E_INVALID_ARG;
  shrinkPixelRows(dst, src, rect, f, w, h, 3, yi);
  return TAV_OK;
}

uint32_t tav_ImageYuv422Interleaved_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                   uint32_t f) {
  if (!tav_shrink_checkSource(dst, src, rect)) return TAV_E_INVALID_ARG;
  int32_t w, h;
  uint32_t st = tav_shrink_setupDest(dst, rect, f, &w, &h);
  if (st != TAV_OK) return st;
  int32_t y0, y1, u, v;
  if (tav_ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, src->format) != TAV_OK) return TAV_E_INVALID_ARG;
  // Samples are taken relative to the group boundary at or left of `left`.
  const int64_t L = rect[0] & ~1, t = rect[1];
  if (f <= 4) {
    const int k = f == 2 ? 1 : 2;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* r0 = tav_image_row(src, 0, t + (int64_t)f * y) + (L >> 1) * 4;
      const uint8_t* rk = f == 1 ? r0 : tav_image_row(src, 0, t + (int64_t)f * y + k) + (L >> 1) * 4;
      TAV_ROW_SHRINK(tav_row_shrink422)(r0, rk, dst->plane0 + (int64_t)y * dst->pitch0, w, (int)f, y0, y1);
    }
    return TAV_OK;
  }
  tav_shrink_apply(dst, w, h, f, [&](int64_t x, int64_t y) -> uint32_t {
    const int64_t c = L + x;
    // Two pixels share a 4-byte group: column 7 is in group 3, at byte 12 + y1.
    return tav_image_row(src, 0, t + y)[(c >> 1) * 4 + ((c & 1) ? y1 : y0)];
  });
  return TAV_OK;
}

uint32_t tav_ImageRgb888_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f) {
  // Green is the middle byte in both accepted formats, so one position serves both.
  if (!tav_shrink_checkSource(dst, src, rect) || !(src->format == 1 || src->format == 2)) return TAV_E_INVALID_ARG;
  return shrinkPixelByte(dst, src, rect, f, 3, 1);
}

uint32_t tav_ImageUint8888_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f) {
  int32_t b = 0, g = 1, r = 2, a = 3;
  // The source check must come first, as it proves src non-null before its format is read.
  if (!tav_shrink_checkSource(dst, src, rect) ||
      tav_ImageUint8888_getUint8888Index(&b, &g, &r, &a, src->format) != TAV_OK)
    return TAV_E_INVALID_ARG;
  return shrinkPixelByte(dst, src, rect, f, 4, g);
}

uint32_t tav_ImageRgb565_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f) {
  if (!tav_shrink_checkSource(dst, src, rect) || src->format != TAV_FMT_RGB565) return TAV_E_INVALID_ARG;
  int32_t w, h;
  uint32_t st = tav_shrink_setupDest(dst, rect, f, &w, &h);
  if (st != TAV_OK) return st;
  const int64_t l = rect[0], t = rect[1];
  if (f <= 4) {
    const int k = f == 2 ? 1 : 2;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* r0 = tav_image_row(src, 0, t + (int64_t)f * y) + 2 * l;
      const uint8_t* rk = f == 1 ? r0 : tav_image_row(src, 0, t + (int64_t)f * y + k) + 2 * l;
      TAV_ROW_SHRINK(tav_row_shrink565)(r0, rk, dst->plane0 + (int64_t)y * dst->pitch0, w, (int)f);
    }
    return TAV_OK;
  }
  // 4 x the green field: the rules' means then give 4 x the mean green.
  tav_shrink_apply(dst, w, h, f, [&](int64_t x, int64_t y) -> uint32_t {
    uint16_t word;
    // memcpy keeps the 16-bit read valid at any row address.
    __builtin_memcpy(&word, tav_image_row(src, 0, t + y) + 2 * (l + x), 2);
    // The mask keeps bits 5 to 10. A full field of 63 is 0x7e0, and shifted by 3 it gives 252,
    // which still fits a byte.
    return (word & 0x7e0u) >> 3;
  });
  return TAV_OK;
}

uint32_t tav_Image_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f) {
  // f = 0 is an argument error here, while a member called directly with a valid source returns
  // TAV_E_NO_MEMORY for it. dst and rect are left to the member's check.
  if (f == 0 || !src) return TAV_E_INVALID_ARG;
  const uint32_t c = src->format;
  if (c == 0) return tav_ImageRgb565_toYUint8Shrink(dst, src, rect, f);
  // Code 2 is not routed and ends as TAV_E_UNSUPPORTED, although the member accepts it when called
  // directly.
  if (c == 1) return tav_ImageRgb888_toYUint8Shrink(dst, src, rect, f);
  if (in(c, 3, 14)) return tav_ImageUint8888_toYUint8Shrink(dst, src, rect, f);
  if (in(c, 15, 22)) return tav_ImageYuv422Interleaved_toYUint8Shrink(dst, src, rect, f);
  // Code 35 gets the member with a kernel limit of 4; tav_ImageYuv444Planar_toYUint8Shrink is not
  // called from here.
  if (in(c, 23, 28) || c == 35) return tav_ImageYuvPlanarSemiplanar_toYUint8Shrink(dst, src, rect, f);
  if (in(c, 29, 34)) return tav_ImageYuv444Interleaved_toYUint8Shrink(dst, src, rect, f);
  // Each Bayer layout owns four consecutive codes counted from 36. greenFlag relies on this
  // spacing: code 43 gives (43 - 36) % 4 = 3, so its flag is 1.
  if (in(c, 36, 39)) return tav_ImageBayer8_toYUint8Shrink(dst, src, rect, f);
  if (in(c, 40, 43)) return tav_ImageBayer10Unpacked_toYUint8Shrink(dst, src, rect, f);
  if (in(c, 44, 47)) return tav_ImageBayer10M8L2Packed_toYUint8Shrink(dst, src, rect, f);
  if (in(c, 48, 51)) return tav_ImageBayer12Unpacked_toYUint8Shrink(dst, src, rect, f);
  if (in(c, 52, 55)) return tav_ImageBayer16_toYUint8Shrink(dst, src, rect, f);
  if (c == 56) return tav_ImageUint8_toYUint8Shrink(dst, src, rect, f);
  return TAV_E_UNSUPPORTED;
}

}  // extern "C"
