// RGB888, four-byte and RGB565 sources to the other formats. A source row is
// read in chunks of RGB triples (the RGB888 row itself when it is in R, G, B
// order), which the target's row kernel turns into its own layout.
#include "image/tav_image_rgb2x.h"

#include "foundation/tav_memory.h"
#include "image/tav_image_color.h"
#include "image/tav_image_layout.h"
#include "image/tav_image_rows.h"

namespace {

// Converts images that hold R, G and B in each pixel to packed RGB, RGB565 and YUV layouts. An
// entry point describes its source as an RgbSrc (address, pitch, pixel kind, channel positions),
// checks formats and sizes, and then runs one of four writers: writePacked, writeHalf,
// writeInterleaved422 or write444. The writers fetch pixels through rgbChunk, so they never deal
// with the source's own layout. writePacked and writeHalf check nothing, and the other two check
// only the destination, so the source has to be checked before any of them runs. No state outlives
// a call; scratch buffers live on the stack.
enum SrcKind { SRC_RGB3, SRC_565, SRC_RGB4 };

// Borrowed view of a source image: it holds plane 0's address and pitch and owns nothing, so the
// pixels must outlive it. It has no width or height, which is why callers compare the area with
// the image before reading through it.
struct RgbSrc {
  const uint8_t* plane;
  int64_t pitch;
  SrcKind kind;
  int8_t r, g, b;  // byte positions within a pixel (3- and 4-byte kinds)
};

const int kChunk = 256;  // pixels per chunk; even, so pixel pairs never split

// RGB triples of pixels x .. x + n - 1 of row y.
const uint8_t* rgbChunk(const RgbSrc& s, int64_t y, int64_t x, int n, uint8_t* tmp) {
  // y is 64-bit, so the row offset is computed in 64 bits even when pitch times height exceeds 32.
  const uint8_t* row = s.plane + y * s.pitch;
  if (s.kind == SRC_RGB3) {
    const uint8_t* p = row + 3 * x;
    // Triples already in R, G, B order are handed out in place, so the result may point into the
    // source instead of tmp. Treat it as read-only, and as valid only until tmp is filled again.
    if (s.r == 0 && s.g == 1 && s.b == 2) return p;
    // Writes 3 * n bytes, so n is limited by the caller's tmp. With r = 2, g = 1, b = 0 a pixel
    // stored as 10, 20, 30 comes out as 30, 20, 10.
    for (int i = 0; i < n; ++i) tmp[3 * i] = p[3 * i + s.r], tmp[3 * i + 1] = p[3 * i + s.g], tmp[3 * i + 2] = p[3 * i + s.b];
  } else if (s.kind == SRC_565) {
    const uint8_t* p = row + 2 * x;
    for (int i = 0; i < n; ++i) {
      uint16_t w;
      // The copy reads the 16-bit pixel in the machine's byte order without requiring p to be
      // aligned.
      __builtin_memcpy(&w, p + 2 * i, 2);
      int32_t r, g, b;
      tav_unpackRgb565(w, &r, &g, &b);
      tmp[3 * i] = (uint8_t)r, tmp[3 * i + 1] = (uint8_t)g, tmp[3 * i + 2] = (uint8_t)b;
    }
  } else {
    const uint8_t* p = row + 4 * x;
    for (int i = 0; i < n; ++i) tmp[3 * i] = p[4 * i + s.r], tmp[3 * i + 1] = p[4 * i + s.g], tmp[3 * i + 2] = p[4 * i + s.b];
  }
  return tmp;
}

// Source descriptions; false when the image does not have the kind's layout.
bool rgb888Src(const tav_Image* src, RgbSrc* s, bool byLookup) {
  if (!src) return false;
  int32_t r = 0, g = 1, b = 2;
  // byLookup decides how a B, G, R source is read. With it the positions follow the format;
  // without it TAV_FMT_BGR888 is accepted but keeps positions 0, 1, 2.
  if (byLookup) {
    if (tav_ImageRgb888_getRgbIndex(src, &r, &g, &b) != TAV_OK) return false;
  } else if (src->format != TAV_FMT_RGB888 && src->format != TAV_FMT_BGR888) {
    return false;  // any 3-byte RGB image is read as R, G, B here
  }
  *s = {src->plane0, src->pitch0, SRC_RGB3, (int8_t)r, (int8_t)g, (int8_t)b};
  return true;
}

// The channel positions stay 0 because rgbChunk takes the SRC_565 channels from the bits of the
// word and does not look at them.
bool rgb565Src(const tav_Image* src, RgbSrc* s) {
  if (!src || src->format != TAV_FMT_RGB565) return false;
  *s = {src->plane0, src->pitch0, SRC_565, 0, 0, 0};
  return true;
}

// Four-byte sources; INT32 images are read with the default B, G, R, A order.
bool uint8888Src(const tav_Image* src, RgbSrc* s) {
  if (!src || !(tav_Image_isUint8888(src->format) || src->format == TAV_FMT_INT32)) return false;
  int32_t b = 0, g = 1, r = 2, a = 3;
  // The status is not tested, since the format was checked above. INT32 depends on the four
  // defaults still standing after this call. The alpha position is fetched only because the lookup
  // returns it; RgbSrc has no place for it.
  tav_ImageUint8888_getUint8888Index(&b, &g, &r, &a, src->format);
  *s = {src->plane0, src->pitch0, SRC_RGB4, (int8_t)r, (int8_t)g, (int8_t)b};
  return true;
}

// The rectangle {l, t, r, b} must lie inside both images, which must hold it.
bool rectHolds(const tav_Image* dst, uint32_t dstFormat, const tav_Image* src, const int32_t* rect) {
  // Rows and columns are addressed from the image's origin, so the exclusive right and bottom
  // edges serve as the width and height each image must hold. A rectangle {10, 20, 30, 40} needs
  // 30 columns and 40 rows, not 20 by 20.
  return tav_image_rectInside(rect, src->width, src->height) &&
         tav_image_rectInside(rect, dst->width, dst->height) &&
         tav_image_holds(src, src->format, rect[2], rect[3]) && tav_image_holds(dst, dstFormat, rect[2], rect[3]);
}

// ---- per-target row writers over RGB chunks ---------------------------------

void writePacked(tav_Image* dst, const RgbSrc& s, int32_t l, int32_t t, int32_t r, int32_t b,
                 const tav_RgbOut* out, bool to565) {
  uint8_t tmp[3 * kChunk];
  for (int64_t y = t; y < b; ++y) {
    uint8_t* d = tav_image_row(dst, 0, y);
    for (int64_t x = l; x < r; x += kChunk) {
      // The last chunk of a row takes what is left: 600 pixels go out as 256, 256 and 88.
      const int n = (int)(r - x < kChunk ? r - x : kChunk);
      const uint8_t* rgb = rgbChunk(s, y, x, n, tmp);
      if (to565) {
        // This path does not read out, so callers that set to565 may pass it as null.
        TAV_ROW(tav_row_rgb888ToRgb565)(rgb, d + 2 * x, n);
      } else {
        uint8_t* px = d + x * out->bpp;
        for (int i = 0; i < n; ++i, px += out->bpp) {
          px[out->r] = rgb[3 * i], px[out->g] = rgb[3 * i + 1], px[out->b] = rgb[3 * i + 2];
          // A negative alpha position marks a layout without alpha, as in kRgb888Out. Elsewhere
          // alpha is set to opaque, whatever the source held.
          if (out->a >= 0) px[out->a] = 255;
        }
      }
    }
  }
}

// Planar and semiplanar targets 23..28, rect already rounded.
void writeHalf(tav_Image* dst, const RgbSrc& s, int32_t l, int32_t t, int32_t r, int32_t b) {
  const uint32_t f = dst->format;
  const bool planar = tav_Image_isYuvPlanar(f);
  const bool vFirst = f == 27 || f == 28;
  // With a shift of 1 two luma rows share one chroma row; codes 23, 24 and 27 keep a chroma row
  // for each luma row.
  const int vshift = (f == 25 || f == 26 || f == 28) ? 1 : 0;
  uint8_t tmp[3 * kChunk];
  for (int64_t y = t; y < b; ++y) {
    uint8_t* yr = tav_image_row(dst, 0, y);
    uint8_t *u = nullptr, *v = nullptr;
    int step = 1;
    // With vertical halving only even rows supply chroma, without averaging the row below. Row 6
    // fills chroma row 3; on row 7 u and v stay null and the kernel writes luma alone. A rectangle
    // that starts on an odd row therefore leaves its first chroma row as it was.
    if (!(vshift && (y & 1))) {
      const int64_t cy = y >> vshift;
      if (planar) {
        u = tav_image_row(dst, 1, cy) + (l >> 1);
        v = tav_image_row(dst, 2, cy) + (l >> 1);
      } else {
        // Each pixel pair owns two chroma bytes here, so pair l / 2 starts at byte l. This holds
        // only because toHalf has made l even.
        uint8_t* c = tav_image_row(dst, 1, cy) + l;
        u = vFirst ? c + 1 : c;
        v = vFirst ? c : c + 1;
        step = 2;
      }
    }
    for (int64_t x = l; x < r; x += kChunk) {
      const int n = (int)(r - x < kChunk ? r - x : kChunk);
      // Chroma offset of the chunk, counted from column l. The second chunk starts 256 pixels on,
      // which is pair 128: byte 128 in a planar target, byte 256 in a semiplanar one. An odd chunk
      // size would split a pair between two kernel calls and break this.
      const int64_t k = ((x - l) >> 1) * step;
      TAV_ROW(tav_row_rgb888ToYuvHalf)(rgbChunk(s, y, x, n, tmp), yr + x, u ? u + k : nullptr, v ? v + k : nullptr,
                                   step, n);
    }
  }
}

// 4:2:2 interleaved target: groups of pairs (x, x + 1) for x = l, l + 2, ...
// below r, written densely from dst's first byte. A pair whose second pixel
// lies beyond the source uses its first pixel twice. With repeatLast, each
// row's last group is written a second time behind it.
uint32_t writeInterleaved422(tav_Image* dst, const RgbSrc& s, int32_t srcWidth, int32_t l, int32_t t,
                             int32_t r, int32_t b, bool repeatLast) {
  int32_t y0, y1, ui, vi;
  if (tav_ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &ui, &vi, dst->format) != TAV_OK) return TAV_E_UNSUPPORTED;
  if (!tav_image_holds(dst, dst->format, dst->width, dst->height)) return TAV_E_INVALID_ARG;
  // Rounds up so that a lone last pixel still gets a group: columns 0 to 5 exclusive give 3
  // groups.
  const int64_t groups = (int64_t)(r - l + 1) >> 1;
  const int64_t perRow = groups + ((repeatLast && groups > 0) ? 1 : 0);
  const int64_t bytes = perRow * 4 * (b - t);
  // Bytes from dst's first byte to the end of its last row, where the last row counts only its own
  // groups and no padding. Width 5, height 2 and pitch 16 give 16 + 12 = 28. The output is dense
  // and ignores dst's pitch, so the total is compared instead of single rows.
  const int64_t capacity =
      dst->height == 0 ? 0 : (int64_t)(dst->height - 1) * dst->pitch0 + 4 * (((int64_t)dst->width + 1) >> 1);
  if (bytes > capacity) return TAV_E_INVALID_ARG;
  uint8_t* d = dst->plane0;
  uint8_t tmp[3 * 2];
  for (int64_t y = t; y < b; ++y) {
    for (int64_t x = l; x < r; x += 2) {
      // The test uses the source's width, not r. With an odd number of columns the last group
      // still takes the pixel at column r when the source has one.
      const bool two = x + 1 < srcWidth;
      const uint8_t* p = rgbChunk(s, y, x, two ? 2 : 1, tmp);
      const uint8_t* q = two ? p + 3 : p;
      // The pair functions expect sums over two pixels. A lone pixel is added to itself, which
      // keeps the scale the same.
      const int32_t sr = p[0] + q[0], sg = p[1] + q[1], sb = p[2] + q[2];
      const uint8_t yA = tav_rgbToY(p[0], p[1], p[2]), yB = tav_rgbToY(q[0], q[1], q[2]);
      d[y0] = yA, d[y1] = yB, d[ui] = tav_rgbPairToU(sr, sg, sb), d[vi] = tav_rgbPairToV(sr, sg, sb);
      d += 4;
    }
    // The groups test keeps an empty rectangle from copying the four bytes before dst's start. The
    // extra group was already counted in perRow.
    if (repeatLast && groups > 0) {
      tav_custom_memcpy(d, d - 4, 4);
      d += 4;
    }
  }
  return TAV_OK;
}

// Every pixel gets its own Y, U and V, so there is no pairing and no rounding of the area. The
// destination is checked here; callers must have checked that the source holds w by h pixels. The
// output starts at dst's origin.
uint32_t write444(tav_Image* dst, const RgbSrc& s, int32_t w, int32_t h) {
  const bool planar = dst->format == TAV_FMT_YUV444_PLANAR;
  int32_t yi = 0, ui = 0, vi = 0;
  if (!planar && tav_ImageYuv444Interleaved_getYuvIndex(&yi, &ui, &vi, dst->format) != TAV_OK)
    return TAV_E_UNSUPPORTED;
  // Comes after the format test, so an interleaved code without known positions reports
  // TAV_E_UNSUPPORTED rather than a size error.
  if (!tav_image_holds(dst, dst->format, w, h)) return TAV_E_INVALID_ARG;
  uint8_t tmp[3 * kChunk];
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; x += kChunk) {
      const int n = (int)(w - x < kChunk ? w - x : kChunk);
      const uint8_t* rgb = rgbChunk(s, y, x, n, tmp);
      for (int i = 0; i < n; ++i) {
        const uint8_t* p = rgb + 3 * i;
        const uint8_t Y = tav_rgbToY(p[0], p[1], p[2]), U = tav_rgbToU(p[0], p[1], p[2]),
                      V = tav_rgbToV(p[0], p[1], p[2]);
        if (planar) {
          tav_image_row(dst, 0, y)[x + i] = Y;
          tav_image_row(dst, 1, y)[x + i] = U;
          tav_image_row(dst, 2, y)[x + i] = V;
        } else {
          uint8_t* d = tav_image_row(dst, 0, y) + 3 * (x + i);
          d[yi] = Y, d[ui] = U, d[vi] = V;
        }
      }
    }
  }
  return TAV_OK;
}

// ---- drivers ------------------------------------------------------------------

const tav_RgbOut kRgb888Out = {0, 1, 2, -1, 3};

// Gives false both for a null dst and for a format without four-byte positions. Callers that
// answer TAV_E_UNSUPPORTED on false therefore test dst for null first.
bool uint8888Out(const tav_Image* dst, tav_RgbOut* out) {
  int32_t b = 0, g = 1, r = 2, a = 3;
  if (!dst || tav_ImageUint8888_getUint8888Index(&b, &g, &r, &a, dst->format) != TAV_OK) return false;
  *out = {(int8_t)r, (int8_t)g, (int8_t)b, (int8_t)a, 4};
  return true;
}

// Whole or rectangle conversion to a planar or semiplanar target of code f.
uint32_t toHalf(tav_Image* dst, const tav_Image* src, const RgbSrc& s, int32_t* rect, uint32_t f) {
  if (!dst || dst->format != f || !rect) return TAV_E_INVALID_ARG;
  if (!tav_image_rectInside(rect, src->width, src->height) || !tav_image_rectInside(rect, dst->width, dst->height))
    return TAV_E_INVALID_ARG;
  // Chroma is shared by pixel pairs, so the area has to start on a pair. The right edge may stay
  // odd only at dst's own edge, where the last chroma sample belongs to a single pixel. Columns 3
  // to 9 become 2 to 8 in a 16-wide dst, but 2 to 9 in a 9-wide one.
  const int32_t l = rect[0] & ~1;
  const int32_t r = rect[2] == dst->width ? rect[2] : rect[2] & ~1;
  if (!tav_image_holds(src, src->format, r, rect[3]) || !tav_image_holds(dst, f, r, rect[3]))
    return TAV_E_INVALID_ARG;
  // The caller's rectangle changes only once all checks have passed, so a failed call leaves it as
  // it was.
  rect[0] = l, rect[2] = r;
  writeHalf(dst, s, l, rect[1], r, rect[3]);
  return TAV_OK;
}

uint32_t rgb888ToHalf(tav_Image* dst, const tav_Image* src, int32_t* rect, uint32_t f) {
  RgbSrc s;
  if (!rgb888Src(src, &s, false)) return TAV_E_INVALID_ARG;
  return toHalf(dst, src, s, rect, f);
}

// Rounding is applied to a local rectangle and is not reported. If the source is 7 wide and dst 8,
// only columns 0 to 5 are converted. A source larger than dst is refused by toHalf.
uint32_t uint8888ToHalf(tav_Image* dst, const tav_Image* src, uint32_t f) {
  RgbSrc s;
  if (!uint8888Src(src, &s)) return TAV_E_INVALID_ARG;
  int32_t rect[4] = {0, 0, src->width, src->height};
  return toHalf(dst, src, s, rect, f);
}

// The source's size sets the area, so dst may be larger; whatever lies right of or below that area
// is left alone.
uint32_t wholePacked(tav_Image* dst, const tav_Image* src, const RgbSrc& s, uint32_t dstFormat,
                     const tav_RgbOut* out, bool to565) {
  if (!tav_image_holds(src, src->format, src->width, src->height) ||
      !tav_image_holds(dst, dstFormat, src->width, src->height))
    return TAV_E_INVALID_ARG;
  writePacked(dst, s, 0, 0, src->width, src->height, out, to565);
  return TAV_OK;
}

// Plane-and-pitch source of the rectangle workers, taken as RGB888 of the
// rectangle's extent (the caller vouches for its size).
tav_Image workerSource(const uint8_t* plane, int32_t pitch, const int32_t* rect) {
  // Right and bottom edges become the width and height, so the later check against the source
  // cannot fail on those edges. A null rect gives an empty image here and is refused by the
  // conversion that follows. The const_cast only fits the field's type; the pixels are not
  // written.
  tav_Image im{};
  im.width = rect ? rect[2] : 0;
  im.height = rect ? rect[3] : 0;
  im.format = TAV_FMT_RGB888;
  im.plane0 = const_cast<uint8_t*>(plane);
  im.pitch0 = pitch;
  return im;
}

}  // namespace

extern "C" {

// ---- RGB888 sources ---------------------------------------------------------------

uint32_t tav_ImageRgb888_toRgb565_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  RgbSrc s;
  if (!dst || !rgb888Src(src, &s, false) || !rect || !rectHolds(dst, TAV_FMT_RGB565, src, rect))
    return TAV_E_INVALID_ARG;
  writePacked(dst, s, rect[0], rect[1], rect[2], rect[3], nullptr, true);
  return TAV_OK;
}

uint32_t tav_ImageRgb888_toUint8888_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  tav_RgbOut out;
  // Null is tested before the format so that it yields TAV_E_INVALID_ARG. After that an unknown
  // target format wins over a bad source or rectangle.
  if (!dst || !src) return TAV_E_INVALID_ARG;
  if (!uint8888Out(dst, &out)) return TAV_E_UNSUPPORTED;
  RgbSrc s;
  if (!rgb888Src(src, &s, false) || !rect || !rectHolds(dst, dst->format, src, rect)) return TAV_E_INVALID_ARG;
  writePacked(dst, s, rect[0], rect[1], rect[2], rect[3], &out, false);
  return TAV_OK;
}

uint32_t tav_ImageRgb888_toYuv422Interleaved_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  RgbSrc s;
  if (!dst || !src) return TAV_E_INVALID_ARG;
  // Looks the channel order up, unlike the other RGB888 rectangle forms.
  if (!rgb888Src(src, &s, true)) return TAV_E_INVALID_ARG;
  if (!tav_Image_isYuv422Interleaved(dst->format)) return TAV_E_UNSUPPORTED;
  // Only the source is checked against the rectangle. The output is packed from dst's first byte,
  // so the rectangle need not fit dst's coordinates; writeInterleaved422 compares the total size.
  if (!rect || !tav_image_rectInside(rect, src->width, src->height) ||
      !tav_image_holds(src, src->format, rect[2], rect[3]))
    return TAV_E_INVALID_ARG;
  return writeInterleaved422(dst, s, src->width, rect[0], rect[1], rect[2], rect[3], false);
}

uint32_t tav_ImageRgb888_toYuv422Planar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return rgb888ToHalf(dst, src, rect, TAV_FMT_YUV422_PLANAR);
}
uint32_t tav_ImageRgb888_toYuv422Semiplanar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return rgb888ToHalf(dst, src, rect, TAV_FMT_YUV422_SEMIPLANAR);
}
uint32_t tav_ImageRgb888_toYvu422Semiplanar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return rgb888ToHalf(dst, src, rect, TAV_FMT_YVU422_SEMIPLANAR);
}
uint32_t tav_ImageRgb888_toYuv420Planar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return rgb888ToHalf(dst, src, rect, TAV_FMT_YUV420_PLANAR);
}
uint32_t tav_ImageRgb888_toYuv420Semiplanar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return rgb888ToHalf(dst, src, rect, TAV_FMT_YUV420_SEMIPLANAR);
}
uint32_t tav_ImageRgb888_toYvu420Semiplanar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return rgb888ToHalf(dst, src, rect, TAV_FMT_YVU420_SEMIPLANAR);
}

// Defines the whole-image form by calling the function of the same name with _withRect appended.
// src is tested here because its size is read; dst is left to the called form. Rounding of the
// rectangle stays in the local copy.
#define TAV_WHOLE(name)                                       \
  uint32_t name(tav_Image* dst, const tav_Image* src) {       \
    if (!src) return TAV_E_INVALID_ARG;                       \
    int32_t rect[4] = {0, 0, src->width, src->height};        \
    return name##_withRect(dst, src, rect);                   \
  }
TAV_WHOLE(tav_ImageRgb888_toRgb565)
TAV_WHOLE(tav_ImageRgb888_toUint8888)
TAV_WHOLE(tav_ImageRgb888_toYuv422Interleaved)
TAV_WHOLE(tav_ImageRgb888_toYuv422Planar)
TAV_WHOLE(tav_ImageRgb888_toYuv422Semiplanar)
TAV_WHOLE(tav_ImageRgb888_toYvu422Semiplanar)
TAV_WHOLE(tav_ImageRgb888_toYuv420Planar)
TAV_WHOLE(tav_ImageRgb888_toYuv420Semiplanar)
TAV_WHOLE(tav_ImageRgb888_toYvu420Semiplanar)
#undef TAV_WHOLE

uint32_t tav_ImageRgb888_toYuv444Interleaved(tav_Image* dst, const tav_Image* src) {
  RgbSrc s;
  if (!dst || !rgb888Src(src, &s, true)) return TAV_E_INVALID_ARG;
  if (!tav_Image_isYuv444Interleaved(dst->format)) return TAV_E_UNSUPPORTED;
  if (!tav_image_holds(src, src->format, src->width, src->height)) return TAV_E_INVALID_ARG;
  return write444(dst, s, src->width, src->height);
}

// Takes the channels in stored order, whereas the interleaved form above looks them up. Another
// target format is reported as TAV_E_INVALID_ARG here, not as unsupported.
uint32_t tav_ImageRgb888_toYuv444Planar(tav_Image* dst, const tav_Image* src) {
  RgbSrc s;
  if (!dst || !rgb888Src(src, &s, false) || dst->format != TAV_FMT_YUV444_PLANAR ||
      !tav_image_holds(src, src->format, src->width, src->height))
    return TAV_E_INVALID_ARG;
  return write444(dst, s, src->width, src->height);
}

uint32_t tav_ImageRgb888_convertRectToRgb565(tav_Image* dst, const uint8_t* plane, int32_t pitch, int32_t* rect) {
  const tav_Image src = workerSource(plane, pitch, rect);
  return tav_ImageRgb888_toRgb565_withRect(dst, &src, rect);
}
uint32_t tav_ImageRgb888_convertRectToUint8888(tav_Image* dst, const uint8_t* plane, int32_t pitch, int32_t* rect) {
  const tav_Image src = workerSource(plane, pitch, rect);
  return tav_ImageRgb888_toUint8888_withRect(dst, &src, rect);
}
// Takes the image rather than a plane: the channel order comes from its format, and the last pair
// depends on its real width. workerSource could supply neither.
uint32_t tav_ImageRgb888_convertRectToYuv422Interleaved(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return tav_ImageRgb888_toYuv422Interleaved_withRect(dst, src, rect);
}
// conv may round the rectangle, and since rect is passed straight on, the caller sees the rounded
// values.
#define TAV_WORKER(worker, conv)                                                             \
  uint32_t worker(tav_Image* dst, const uint8_t* plane, int32_t pitch, int32_t* rect) {      \
    const tav_Image src = workerSource(plane, pitch, rect);                                  \
    return conv(dst, &src, rect);                                                            \
  }
TAV_WORKER(tav_ImageRgb888_convertRectToYuv422Planar, tav_ImageRgb888_toYuv422Planar_withRect)
TAV_WORKER(tav_ImageRgb888_convertRectToYuv422Semiplanar, tav_ImageRgb888_toYuv422Semiplanar_withRect)
TAV_WORKER(tav_ImageRgb888_convertRectToYvu422Semiplanar, tav_ImageRgb888_toYvu422Semiplanar_withRect)
TAV_WORKER(tav_ImageRgb888_convertRectToYuv420Planar, tav_ImageRgb888_toYuv420Planar_withRect)
TAV_WORKER(tav_ImageRgb888_convertRectToYuv420Semiplanar, tav_ImageRgb888_toYuv420Semiplanar_withRect)
TAV_WORKER(tav_ImageRgb888_convertRectToYvu420Semiplanar, tav_ImageRgb888_toYvu420Semiplanar_withRect)
#undef TAV_WORKER

// ---- RGB565 sources ------------------------------------------------------------------

uint32_t tav_ImageRgb565_toRgb888(tav_Image* dst, const tav_Image* src) {
  RgbSrc s;
  if (!dst || !rgb565Src(src, &s)) return TAV_E_INVALID_ARG;
  return wholePacked(dst, src, s, TAV_FMT_RGB888, &kRgb888Out, false);
}

uint32_t tav_ImageRgb565_toUint8888(tav_Image* dst, const tav_Image* src) {
  RgbSrc s;
  tav_RgbOut out;
  if (!dst || !src) return TAV_E_INVALID_ARG;
  if (!uint8888Out(dst, &out)) return TAV_E_UNSUPPORTED;
  if (!rgb565Src(src, &s)) return TAV_E_INVALID_ARG;
  return wholePacked(dst, src, s, dst->format, &out, false);
}

uint32_t tav_ImageRgb565_toYuv422Interleaved(tav_Image* dst, const tav_Image* src, const int32_t* rect) {
  RgbSrc s;
  if (!dst || !rgb565Src(src, &s)) return TAV_E_INVALID_ARG;
  if (!tav_Image_isYuv422Interleaved(dst->format)) return TAV_E_UNSUPPORTED;
  // The default area leaves out an odd last column, and the repeated group stands in for it. Width
  // 5 converts columns 0 to 3 as two groups and writes the second again, giving the three groups a
  // 5-wide row needs.
  const int32_t whole[4] = {0, 0, src->width & ~1, src->height};
  if (!rect) rect = whole;
  if (!tav_image_rectInside(rect, src->width, src->height) || !tav_image_holds(src, src->format, rect[2], rect[3]))
    return TAV_E_INVALID_ARG;
  // The repeat depends on the source's width alone, so an explicit rectangle also gets the extra
  // group when that width is odd.
  return writeInterleaved422(dst, s, src->width, rect[0], rect[1], rect[2], rect[3], (src->width & 1) != 0);
}

// ---- four-byte sources -----------------------------------------------------------------

uint32_t tav_ImageUint8888_toRgb888(tav_Image* dst, const tav_Image* src) {
  RgbSrc s;
  if (!dst || !uint8888Src(src, &s)) return TAV_E_INVALID_ARG;
  return wholePacked(dst, src, s, TAV_FMT_RGB888, &kRgb888Out, false);
}

uint32_t tav_ImageUint8888_toRgb565(tav_Image* dst, const tav_Image* src) {
  RgbSrc s;
  if (!dst || !uint8888Src(src, &s)) return TAV_E_INVALID_ARG;
  return wholePacked(dst, src, s, TAV_FMT_RGB565, nullptr, true);
}

uint32_t tav_ImageUint8888_toYuv422Interleaved(tav_Image* dst, const tav_Image* src, const int32_t* rect) {
  RgbSrc s;
  if (!dst || !uint8888Src(src, &s)) return TAV_E_INVALID_ARG;
  if (!tav_Image_isYuv422Interleaved(dst->format)) return TAV_E_UNSUPPORTED;
  // The width is not rounded here, unlike in the RGB565 form. For width 5 the third group uses
  // pixel 4 twice, so no group has to be repeated.
  const int32_t whole[4] = {0, 0, src->width, src->height};
  if (!rect) rect = whole;
  if (!tav_image_rectInside(rect, src->width, src->height) || !tav_image_holds(src, src->format, rect[2], rect[3]))
    return TAV_E_INVALID_ARG;
  return writeInterleaved422(dst, s, src->width, rect[0], rect[1], rect[2], rect[3], false);
}

uint32_t tav_ImageUint8888_toYuv422Planar(tav_Image* dst, const tav_Image* src) {
  return uint8888ToHalf(dst, src, TAV_FMT_YUV422_PLANAR);
}
uint32_t tav_ImageUint8888_toYuv422Semiplanar(tav_Image* dst, const tav_Image* src) {
  return uint8888ToHalf(dst, src, TAV_FMT_YUV422_SEMIPLANAR);
}
uint32_t tav_ImageUint8888_toYvu422Semiplanar(tav_Image* dst, const tav_Image* src) {
  return uint8888ToHalf(dst, src, TAV_FMT_YVU422_SEMIPLANAR);
}
uint32_t tav_ImageUint8888_toYuv420Planar(tav_Image* dst, const tav_Image* src) {
  return uint8888ToHalf(dst, src, TAV_FMT_YUV420_PLANAR);
}
uint32_t tav_ImageUint8888_toYuv420Semiplanar(tav_Image* dst, const tav_Image* src) {
  return uint8888ToHalf(dst, src, TAV_FMT_YUV420_SEMIPLANAR);
}
uint32_t tav_ImageUint8888_toYvu420Semiplanar(tav_Image* dst, const tav_Image* src) {
  return uint8888ToHalf(dst, src, TAV_FMT_YVU420_SEMIPLANAR);
}

uint32_t tav_ImageUint8888_toYuv444Interleaved(tav_Image* dst, const tav_Image* src) {
  RgbSrc s;
  if (!dst || !uint8888Src(src, &s)) return TAV_E_INVALID_ARG;
  if (!tav_Image_isYuv444Interleaved(dst->format)) return TAV_E_UNSUPPORTED;
  if (!tav_image_holds(src, src->format, src->width, src->height)) return TAV_E_INVALID_ARG;
  return write444(dst, s, src->width, src->height);
}

// Needs the three-plane 4:4:4 code exactly; write444 would otherwise treat dst as interleaved.
uint32_t tav_ImageUint8888_toYuv444Planar(tav_Image* dst, const tav_Image* src) {
  RgbSrc s;
  if (!dst || !uint8888Src(src, &s) || dst->format != TAV_FMT_YUV444_PLANAR ||
      !tav_image_holds(src, src->format, src->width, src->height))
    return TAV_E_INVALID_ARG;
  return write444(dst, s, src->width, src->height);
}

}  // extern "C"
