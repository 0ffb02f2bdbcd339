// Whole-image colour conversions of the per-format image helpers, the shrink
// to an 8-bit luminance image and the Bayer mosaic.
//
// Every conversion reads source row y at plane + y x pitch and writes the
// destination at its own pitches. The destination must already hold at least
// the source's width and height in its own format; a smaller one is refused.
#include <algorithm>

#include "jpeg/base/tav_qjx_color.h"
#include "jpeg/base/tav_qjx_image_helpers.h"

namespace {

using tav_qjx_color::Rgb;

// The plane number must be 0, 1 or 2. The pointer is writable even for a const image, because the
// record's const does not reach the pixels; code using it on a source must only read.
inline uint8_t *row(const tav_qjx_Image *im, int plane, int32_t y) {
  uint8_t *const p[3] = {im->plane0, im->plane1, im->plane2};
  const uint32_t pitch[3] = {im->pitch0, im->pitch1, im->pitch2};
  return p[plane] + size_t(y) * pitch[plane];
}

// Looks at plane 0 and the dimensions only. Chroma planes and formats are left to the callers, and
// a larger destination keeps its extra rows and columns as they were.
bool fits(const tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return dst->plane0 != nullptr && src->plane0 != nullptr && dst->width >= src->width &&
         dst->height >= src->height;
}

// Byte positions of R, G, B (and A) inside a source or destination pixel.
struct Order {
  uint32_t r, g, b, a;
};

Order bytes012() { return {0, 1, 2, 3}; }

// The helper takes its outputs as B, G, R, A, while Order is filled as R, G, B, A. The start
// values give the order a defined content of B, G, R, A should the helper leave them unwritten.
bool order8888(uint32_t format, Order *o) {
  uint32_t b = 0, g = 1, r = 2, a = 3;
  const bool ok = tav_qjx_ImageUint8888_getUint8888Index(&b, &g, &r, &a, format) == TAV_QJX_OK;
  *o = {r, g, b, a};
  return ok;
}

Order orderRgb(const tav_qjx_Image *im) {
  // The alpha position is a filler: putRgb writes alpha only for four-byte pixels.
  Order o = {0, 0, 0, 3};
  tav_qjx_ImageRgb888_getRgbIndex(im, &o.r, &o.g, &o.b);
  return o;
}

// Source of RGB pixels: a packed image of bpp bytes with the given order.
struct RgbSource {
  const tav_qjx_Image *im;
  uint32_t bpp;
  Order o;
  // Hides pixel size and channel order, so the converters below work on plain R, G, B values. With
  // 4 bytes per pixel, column 10 is read from byte 40. Coordinates are not checked here.
  Rgb at(int32_t x, int32_t y) const {
    const uint8_t *p = row(im, 0, y) + size_t(x) * bpp;
    return {p[o.r], p[o.g], p[o.b]};
  }
};

// Decides how source bytes are understood. The four-byte family takes its order from the format;
// three-byte sources do so only when useRgbIndex is set, and otherwise byte 0 is read as red, byte
// 1 as green and byte 2 as blue.
RgbSource rgbSource(const tav_qjx_Image *src, bool family8888, bool useRgbIndex) {
  if (family8888) {
    Order o;
    order8888(src->format, &o);
    return {src, 4, o};
  }
  return {src, 3, useRgbIndex ? orderRgb(src) : bytes012()};
}

// Destination of packed RGB pixels.
template <class Put>
void forEachPixel(int32_t w, int32_t h, Put put) {
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) put(x, y);
}

void putRgb(uint8_t *p, const Order &o, uint32_t bpp, const Rgb &c) {
  p[o.r] = c.r;
  p[o.g] = c.g;
  p[o.b] = c.b;
  // The sources carry no alpha into this step, so four-byte pixels are written as fully opaque.
  if (bpp == 4) p[o.a] = 255;
}

// YUV source reading: chroma of pixel x on row y, by layout.
enum class YuvLayout { Semi420, Semi422, Interleaved422, Interleaved444 };

// Format lookups come before the size test, so an unknown format is reported as unsupported even
// if the images do not fit either. Nothing is written to dst until the checks have passed.
tav_qjx_Status yuvToRgb(tav_qjx_Image *dst, const tav_qjx_Image *src, YuvLayout layout,
                        bool to8888) {
  Order o = bytes012();
  uint32_t bpp = 3;
  if (to8888) {
    if (!order8888(dst->format, &o)) return TAV_QJX_E_UNSUPPORTED;
    bpp = 4;
  }
  uint32_t iy0 = 0, iy1 = 0, iu = 0, iv = 0;
  if (layout == YuvLayout::Interleaved422 &&
      !tav_qjx_ImageYuv422Interleaved_getYuvIndex(&iy0, &iy1, &iu, &iv, src->format))
    return TAV_QJX_E_UNSUPPORTED;
  if (!fits(dst, src)) return TAV_QJX_E_ARG;
  if ((layout == YuvLayout::Semi420 || layout == YuvLayout::Semi422) && src->plane1 == nullptr)
    return TAV_QJX_E_ARG;
  forEachPixel(src->width, src->height, [&](int32_t x, int32_t y) {
    uint8_t Y, U, V;
    if (layout == YuvLayout::Interleaved422) {
      // Two pixels share a four-byte group. Column 5 lies in group 2, which starts at byte 8, and
      // being odd it takes the second luma byte; U and V are the same for columns 4 and 5.
      const uint8_t *g = row(src, 0, y) + size_t(x / 2) * 4;
      Y = g[(x & 1) ? iy1 : iy0];
      U = g[iu];
      V = g[iv];
    } else {
      Y = row(src, 0, y)[x];
      // Clearing the low bit of x finds the pair's first byte: columns 4 and 5 both read bytes 4
      // and 5. In 4:2:0, rows 6 and 7 both read chroma row 3. Chroma is repeated across the
      // pixels, not interpolated.
      const uint8_t *c = row(src, 1, layout == YuvLayout::Semi420 ? y / 2 : y) + (x & ~1);
      U = c[0];
      V = c[1];
    }
    putRgb(row(dst, 0, y) + size_t(x) * bpp, o, bpp, tav_qjx_color::yuvToRgb(Y, U, V));
  });
  return TAV_QJX_OK;
}

// RGB to YUV. Chroma of 4:2:2 layouts from column pairs (an odd last column
// alone); 4:2:0 from the pairs of even rows, written to chroma row y / 2.
enum class YuvOut { Planar422, Semi422, SemiVu422, Planar420, Semi420, SemiVu420, Planar444 };

// Writes luma for the row first and then its chroma, if the row has any. The layout comes from out
// alone; dst->format is not consulted, so the caller must pass a destination whose planes match.
tav_qjx_Status rgbToYuv(tav_qjx_Image *dst, const RgbSource &s, YuvOut out) {
  const tav_qjx_Image *src = s.im;
  if (!fits(dst, src) || dst->plane1 == nullptr) return TAV_QJX_E_ARG;
  const bool planar = out == YuvOut::Planar422 || out == YuvOut::Planar420 || out == YuvOut::Planar444;
  // Semiplanar output never touches plane 2, so it is required only for the planar kinds.
  if (planar && dst->plane2 == nullptr) return TAV_QJX_E_ARG;
  const bool is420 = out == YuvOut::Planar420 || out == YuvOut::Semi420 || out == YuvOut::SemiVu420;
  const bool vu = out == YuvOut::SemiVu422 || out == YuvOut::SemiVu420;
  const int32_t w = src->width, h = src->height;
  for (int32_t y = 0; y < h; y++) {
    uint8_t *ly = row(dst, 0, y);
    for (int32_t x = 0; x < w; x++) ly[x] = tav_qjx_color::lumaOf(s.at(x, y));
    // Full-resolution chroma has one U and one V per pixel and skips the pair handling below.
    if (out == YuvOut::Planar444) {
      for (int32_t x = 0; x < w; x++) {
        const Rgb c = s.at(x, y);
        row(dst, 1, y)[x] = tav_qjx_color::uOf(c.r, c.g, c.b, 15);
        row(dst, 2, y)[x] = tav_qjx_color::vOf(c.r, c.g, c.b, 15);
      }
      continue;
    }
    // Odd rows add only luma in 4:2:0. With a height of 5, rows 0, 2 and 4 fill chroma rows 0, 1
    // and 2, which is the rounded-up count the image reserves.
    if (is420 && (y & 1)) continue;
    const int32_t cy = is420 ? y / 2 : y;
    for (int32_t x = 0; x < w; x += 2) {
      uint8_t u, v;
      const Rgb p = s.at(x, y);
      // At width 5 the pairs are columns 0-1 and 2-3; column 4 has no partner and goes in with a
      // null second pixel, which keeps the read inside the source.
      if (x + 1 < w) {
        const Rgb q = s.at(x + 1, y);
        tav_qjx_color::pairChroma(p, &q, &u, &v);
      } else {
        tav_qjx_color::pairChroma(p, nullptr, &u, &v);
      }
      if (planar) {
        row(dst, 1, cy)[x / 2] = u;
        row(dst, 2, cy)[x / 2] = v;
      } else {
        // x is even here, so it is also the byte offset of the pair. At an odd width the last pair
        // ends one byte past the width: 5 columns write bytes 0 to 5, so the chroma pitch must be
        // rounded up to even as init does.
        uint8_t *c = row(dst, 1, cy) + x;
        c[0] = vu ? v : u;
        c[1] = vu ? u : v;
      }
    }
  }
  return TAV_QJX_OK;
}

// Converts a source rectangle, or the whole image when rect is null, and places it at the top-left
// corner of dst.
tav_qjx_Status rgbToYuv422Interleaved(tav_qjx_Image *dst, const RgbSource &s,
                                      const tav_qjx_Rect *rect) {
  const tav_qjx_Image *src = s.im;
  uint32_t iy0, iy1, iu, iv;
  if (!tav_qjx_ImageYuv422Interleaved_getYuvIndex(&iy0, &iy1, &iu, &iv, dst->format))
    return TAV_QJX_E_UNSUPPORTED;
  const tav_qjx_Rect r = rect ? *rect : tav_qjx_Rect{0, 0, src->width, src->height};
  // The rectangle must lie in the source, while only its size has to fit dst, because the output
  // starts at column 0 and row 0.
  if (r.x0 < 0 || r.y0 < 0 || r.x0 > r.x1 || r.y0 > r.y1 || r.x1 > src->width ||
      r.y1 > src->height || r.x1 - r.x0 > dst->width || r.y1 - r.y0 > dst->height ||
      dst->plane0 == nullptr || src->plane0 == nullptr)
    return TAV_QJX_E_ARG;
  for (int32_t y = r.y0; y < r.y1; y++) {
    uint8_t *g = row(dst, 0, y - r.y0);
    // Pairs are counted from the rectangle's left edge, not from even source columns: x0 = 3 joins
    // columns 3 and 4. A width of 5 writes 3 groups, so a destination row needs 12 bytes.
    for (int32_t x = r.x0; x < r.x1; x += 2, g += 4) {
      // The second pixel of an odd last pair is the column right of the
      // rectangle when the source has it, else the source's last column.
      const Rgb p = s.at(x, y), q = s.at(std::min(x + 1, src->width - 1), y);
      g[iy0] = tav_qjx_color::lumaOf(p);
      g[iy1] = tav_qjx_color::lumaOf(q);
      // Two pixels go in even at the source's last column, where q repeats p and the chroma is
      // that of one colour.
      tav_qjx_color::pairChroma(p, &q, &g[iu], &g[iv]);
    }
  }
  return TAV_QJX_OK;
}

// Keeps a separate U and V for each pixel, so odd sizes need no special care. The byte positions
// come from the destination format.
tav_qjx_Status rgbToYuv444Interleaved(tav_qjx_Image *dst, const RgbSource &s) {
  uint32_t iy, iu, iv;
  if (!tav_qjx_ImageYuv444Interleaved_getYuvIndex(&iy, &iu, &iv, dst->format))
    return TAV_QJX_E_UNSUPPORTED;
  if (!fits(dst, s.im)) return TAV_QJX_E_ARG;
  forEachPixel(s.im->width, s.im->height, [&](int32_t x, int32_t y) {
    const Rgb c = s.at(x, y);
    uint8_t *p = row(dst, 0, y) + size_t(x) * 3;
    p[iy] = tav_qjx_color::lumaOf(c);
    p[iu] = tav_qjx_color::uOf(c.r, c.g, c.b, 15);
    p[iv] = tav_qjx_color::vOf(c.r, c.g, c.b, 15);
  });
  return TAV_QJX_OK;
}

// Unless the target is a four-byte format, the three-byte output is written in R, G, B order
// whatever dst->format says.
tav_qjx_Status rgbToRgb(tav_qjx_Image *dst, const RgbSource &s, bool to565, bool to8888) {
  Order o = bytes012();
  if (to8888 && !order8888(dst->format, &o)) return TAV_QJX_E_UNSUPPORTED;
  if (!fits(dst, s.im)) return TAV_QJX_E_ARG;
  const uint32_t bpp = to565 ? 2 : (to8888 ? 4 : 3);
  forEachPixel(s.im->width, s.im->height, [&](int32_t x, int32_t y) {
    const Rgb c = s.at(x, y);
    uint8_t *p = row(dst, 0, y) + size_t(x) * bpp;
    if (to565) {
      const uint16_t v = tav_qjx_color::rgb565(c);
      // The 16-bit value is stored low byte first by hand, so the result is the same on hosts of
      // either byte order: 0x1234 becomes 0x34, 0x12.
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
    } else {
      putRgb(p, o, bpp, c);
    }
  });
  return TAV_QJX_OK;
}

// Luminance shrink. sample(x, y) gives the source's luma or green byte.
template <class Sample>
tav_qjx_Status shrink(tav_qjx_Image *dst, const tav_qjx_Image *src, const tav_qjx_Rect *rect,
                      int32_t f, Sample sample) {
  // The factor is tested before the divisions below, which a zero would break.
  if (f <= 0 || rect == nullptr || src->plane0 == nullptr) return TAV_QJX_E_ARG;
  const tav_qjx_Rect r = *rect;
  if (r.x0 < 0 || r.y0 < 0 || r.x0 > r.x1 || r.y0 > r.y1 || r.x1 > src->width ||
      r.y1 > src->height)
    return TAV_QJX_E_ARG;
  // Columns and rows that do not fill a whole cell are dropped: a rectangle 10 wide with f = 4
  // gives 2 output columns and ignores the last 2.
  const int32_t w = (r.x1 - r.x0) / f, h = (r.y1 - r.y0) / f;
  // A rectangle smaller than one cell is refused before dst is touched.
  if (w == 0 || h == 0) return TAV_QJX_E_ARG;
  // Reshapes dst to the result size and lets go of caller memory it may hold, so the pixels end up
  // in an owned block. It can also free dst's old block, which is why src must be a different
  // image.
  const tav_qjx_Status s = tav_qjx_Image_init(dst, w, h, nullptr, TAV_QJX_UINT8);
  if (s != TAV_QJX_OK) return s;
  if (dst->plane0 == nullptr) return TAV_QJX_E_NOMEM;
  for (int32_t j = 0; j < h; j++) {
    uint8_t *d = row(dst, 0, j);
    const int32_t Y = r.y0 + f * j;
    for (int32_t i = 0; i < w; i++) {
      const int32_t X = r.x0 + f * i;
      uint32_t v;
      // Factor 2 averages two diagonal pixels, rounding down: 10 and 13 give 11. Factors 3 and 4
      // average the four pixels at offsets 0 and 2, which need a cell at least 3 wide. Other
      // factors take the top-left pixel alone. All these offsets stay within the cell and so
      // within the rectangle.
      if (f == 2)
        v = (sample(X, Y) + sample(X + 1, Y + 1)) >> 1;
      else if (f == 3 || f == 4)
        v = (sample(X, Y) + sample(X + 2, Y) + sample(X, Y + 2) + sample(X + 2, Y + 2)) >> 2;
      else
        v = sample(X, Y);
      // An average of bytes cannot pass 255: four samples of 255 sum to 1020, and shifted by 2
      // that is 255 again.
      d[i] = uint8_t(v);
    }
  }
  return TAV_QJX_OK;
}

// Bayer mosaic of a 3-byte source with R, G, B at the positions of o.
tav_qjx_Status bayer(tav_qjx_Image *dst, const tav_qjx_Image *src, const Order &o) {
  // Channel of each cell position: top-left, top-right, bottom-left, bottom-right.
  static const char kPattern[4][4] = {{'R', 'G', 'G', 'B'}, {'G', 'R', 'B', 'G'},
                                      {'G', 'B', 'R', 'G'}, {'B', 'G', 'G', 'R'}};
  // The mosaic kind is taken from dst->format, so the caller must set a Bayer code there before
  // the call; it is read before init runs.
  const uint32_t f = dst->format;
  if (!tav_qjx_Image_isBayer8(f)) return TAV_QJX_E_ARG;
  if (src->plane0 == nullptr) return TAV_QJX_E_ARG;
  // Rounds down so that the mosaic consists of whole 2 x 2 cells: a 5 x 5 source gives 4 x 4.
  const int32_t w = src->width & ~1, h = src->height & ~1;
  const tav_qjx_Status s = tav_qjx_Image_init(dst, w, h, nullptr, f);
  if (s != TAV_QJX_OK) return s;
  // A source one pixel wide or high gives an empty image and success. This has to precede the null
  // test, since init allocates nothing for a size of 0.
  if (w == 0 || h == 0) return TAV_QJX_OK;
  if (dst->plane0 == nullptr) return TAV_QJX_E_NOMEM;
  // Relies on the Bayer codes being consecutive from RGGB on, in the order of the rows of
  // kPattern.
  const char *pat = kPattern[f - TAV_QJX_BAYER8_RGGB];
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      const uint8_t *p = row(src, 0, y) + size_t(x) * 3;
      // Row parity picks the half of the pattern and column parity the entry: an odd row and even
      // column give index 2, the bottom-left cell.
      const char c = pat[(y & 1) * 2 + (x & 1)];
      // One channel of the pixel is kept and the other two are dropped; neighbouring pixels are
      // not blended.
      row(dst, 0, y)[x] = p[c == 'R' ? o.r : (c == 'G' ? o.g : o.b)];
    }
  return TAV_QJX_OK;
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_ImageYuv420Semiplanar_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return yuvToRgb(dst, src, YuvLayout::Semi420, false);
}
tav_qjx_Status tav_qjx_ImageYuv420Semiplanar_toUint8888(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return yuvToRgb(dst, src, YuvLayout::Semi420, true);
}
tav_qjx_Status tav_qjx_ImageYuv422Semiplanar_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return yuvToRgb(dst, src, YuvLayout::Semi422, false);
}
tav_qjx_Status tav_qjx_ImageYuv422Semiplanar_toUint8888(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return yuvToRgb(dst, src, YuvLayout::Semi422, true);
}
tav_qjx_Status tav_qjx_ImageYuv422Interleaved_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return yuvToRgb(dst, src, YuvLayout::Interleaved422, false);
}
tav_qjx_Status tav_qjx_ImageYuv422Interleaved_toUint8888(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return yuvToRgb(dst, src, YuvLayout::Interleaved422, true);
}

// Scales by nearest sample. The size of dst stands for the whole scaled image, rect is given in
// those scaled coordinates, and the part it selects is written from the top-left corner of dst.
// With a source 4 wide, dst 8 wide and x from 2 to 8, column 2 reads source column 1 and column 7
// reads source column 3.
tav_qjx_Status tav_qjx_ImageYuv444Interleaved_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src,
                                                       const tav_qjx_Rect *rect) {
  uint32_t iy, iu, iv;
  if (!tav_qjx_ImageYuv444Interleaved_getYuvIndex(&iy, &iu, &iv, src->format))
    return TAV_QJX_E_UNSUPPORTED;
  const tav_qjx_Rect r = rect ? *rect : tav_qjx_Rect{0, 0, src->width, src->height};
  int32_t W = dst->width, H = dst->height;
  if (W == 0) W = r.x1 - r.x0;
  if (H == 0) H = r.y1 - r.y0;
  if (W < 1 || H < 1) return TAV_QJX_E_FAIL;
  // Every source index srcW x / W must stay below srcW, every write inside dst.
  if (r.x0 < 0 || r.y0 < 0 || r.x0 > r.x1 || r.y0 > r.y1 || r.x1 > W || r.y1 > H ||
      r.x1 - r.x0 > dst->width || r.y1 - r.y0 > dst->height || dst->plane0 == nullptr ||
      src->plane0 == nullptr)
    return TAV_QJX_E_ARG;
  for (int32_t y = r.y0; y < r.y1; y++) {
    // The product is formed in 64 bits, because a height of 50000 times a row near 50000 already
    // exceeds a signed 32-bit value.
    const uint8_t *s = row(src, 0, int32_t(int64_t(src->height) * y / H));
    uint8_t *d = row(dst, 0, y - r.y0);
    for (int32_t x = r.x0; x < r.x1; x++, d += 3) {
      const uint8_t *p = s + size_t(int64_t(src->width) * x / W) * 3;
      const Rgb c = tav_qjx_color::yuvToRgb(p[iy], p[iu], p[iv]);
      d[0] = c.r;
      d[1] = c.g;
      d[2] = c.b;
    }
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_ImageUint8888_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return rgbToRgb(dst, rgbSource(src, true, false), false, false);
}
tav_qjx_Status tav_qjx_ImageUint8888_toRgb565(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return rgbToRgb(dst, rgbSource(src, true, false), true, false);
}
// Only the destination's channel order is looked up; the source bytes are taken as R, G, B.
tav_qjx_Status tav_qjx_ImageRgb888_toUint8888(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return rgbToRgb(dst, rgbSource(src, false, false), false, true);
}
tav_qjx_Status tav_qjx_ImageRgb888_toRgb565(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return rgbToRgb(dst, rgbSource(src, false, false), true, false);
}

tav_qjx_Status tav_qjx_ImageUint8888_toYuv422Interleaved(tav_qjx_Image *dst, const tav_qjx_Image *src,
                                                         const tav_qjx_Rect *rect) {
  return rgbToYuv422Interleaved(dst, rgbSource(src, true, false), rect);
}
tav_qjx_Status tav_qjx_ImageRgb888_toYuv422Interleaved(tav_qjx_Image *dst, const tav_qjx_Image *src,
                                                       const tav_qjx_Rect *rect) {
  // Here the three-byte source order comes from its format, unlike the planar and semiplanar
  // conversions generated below.
  return rgbToYuv422Interleaved(dst, rgbSource(src, false, true), rect);
}

// Each use defines one exported function whose name is pasted together, so a search for the full
// name finds no definition: Uint8888 with Yuv422Planar becomes
// tav_qjx_ImageUint8888_toYuv422Planar.
#define TAV_QJX_RGB_TO_YUV(family, is8888, name, out)                                        \
  tav_qjx_Status tav_qjx_Image##family##_to##name(tav_qjx_Image *dst,                      \
                                                  const tav_qjx_Image *src) {              \
    return rgbToYuv(dst, rgbSource(src, is8888, false), YuvOut::out);                      \
  }
// The last two arguments must describe the same layout, because the out value alone decides which
// planes get written.
TAV_QJX_RGB_TO_YUV(Uint8888, true, Yuv422Planar, Planar422)
TAV_QJX_RGB_TO_YUV(Uint8888, true, Yuv422Semiplanar, Semi422)
TAV_QJX_RGB_TO_YUV(Uint8888, true, Yvu422Semiplanar, SemiVu422)
TAV_QJX_RGB_TO_YUV(Uint8888, true, Yuv420Planar, Planar420)
TAV_QJX_RGB_TO_YUV(Uint8888, true, Yuv420Semiplanar, Semi420)
TAV_QJX_RGB_TO_YUV(Uint8888, true, Yvu420Semiplanar, SemiVu420)
TAV_QJX_RGB_TO_YUV(Uint8888, true, Yuv444Planar, Planar444)
TAV_QJX_RGB_TO_YUV(Rgb888, false, Yuv422Planar, Planar422)
TAV_QJX_RGB_TO_YUV(Rgb888, false, Yuv422Semiplanar, Semi422)
TAV_QJX_RGB_TO_YUV(Rgb888, false, Yvu422Semiplanar, SemiVu422)
TAV_QJX_RGB_TO_YUV(Rgb888, false, Yuv420Planar, Planar420)
TAV_QJX_RGB_TO_YUV(Rgb888, false, Yuv420Semiplanar, Semi420)
TAV_QJX_RGB_TO_YUV(Rgb888, false, Yvu420Semiplanar, SemiVu420)
TAV_QJX_RGB_TO_YUV(Rgb888, false, Yuv444Planar, Planar444)
#undef TAV_QJX_RGB_TO_YUV

tav_qjx_Status tav_qjx_ImageUint8888_toYuv444Interleaved(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return rgbToYuv444Interleaved(dst, rgbSource(src, true, false));
}
tav_qjx_Status tav_qjx_ImageRgb888_toYuv444Interleaved(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return rgbToYuv444Interleaved(dst, rgbSource(src, false, true));
}

tav_qjx_Status tav_qjx_ImageRgb888_toYUint8Shrink(tav_qjx_Image *dst, const tav_qjx_Image *src,
                                                  const tav_qjx_Rect *rect, int32_t f) {
  // The green byte stands in for luminance, which spares a weighted sum per sample. Its position
  // is looked up once, before the loops.
  const uint32_t g = orderRgb(src).g;
  return shrink(dst, src, rect, f, [&](int32_t x, int32_t y) -> uint32_t {
    return row(src, 0, y)[size_t(x) * 3 + g];
  });
}

tav_qjx_Status tav_qjx_ImageUint8888_toYUint8Shrink(tav_qjx_Image *dst, const tav_qjx_Image *src,
                                                    const tav_qjx_Rect *rect, int32_t f) {
  Order o;
  order8888(src->format, &o);
  return shrink(dst, src, rect, f, [&](int32_t x, int32_t y) -> uint32_t {
    // Four bytes per pixel, so with green at position 1 column 3 reads byte 13.
    return row(src, 0, y)[size_t(x) * 4 + o.g];
  });
}

tav_qjx_Status tav_qjx_ImageYuv422Interleaved_toYUint8Shrink(tav_qjx_Image *dst,
                                                             const tav_qjx_Image *src,
                                                             const tav_qjx_Rect *rect, int32_t f) {
  uint32_t iy0, iy1, iu, iv;
  if (!tav_qjx_ImageYuv422Interleaved_getYuvIndex(&iy0, &iy1, &iu, &iv, src->format))
    return TAV_QJX_E_ARG;
  return shrink(dst, src, rect, f, [&](int32_t x, int32_t y) -> uint32_t {
    // The real luma byte is used here: column 5 is in the group at byte 8 and, being odd, takes
    // the second Y.
    return row(src, 0, y)[size_t(x / 2) * 4 + ((x & 1) ? iy1 : iy0)];
  });
}

tav_qjx_Status tav_qjx_ImageYuv444Interleaved_toYUint8Shrink(tav_qjx_Image *dst,
                                                             const tav_qjx_Image *src,
                                                             const tav_qjx_Rect *rect, int32_t f) {
  const uint32_t fmt = src->format;
  // The subtraction below makes sense only for codes of this group, so others have to be turned
  // away first.
  if (!tav_qjx_Image_isYuv444Interleaved(fmt)) return TAV_QJX_E_ARG;
  // The codes are numbered in pairs that share a luma position, and the division drops the
  // remainder: an offset of 3 gives byte 1, an offset of 4 gives byte 2.
  const uint32_t k = (fmt - TAV_QJX_YUV444_YUV) / 2;  // YUV, YVU: byte 0; UYV, VYU: 1; UVY, VUY: 2
  return shrink(dst, src, rect, f, [&](int32_t x, int32_t y) -> uint32_t {
    return row(src, 0, y)[size_t(x) * 3 + k];
  });
}

// The format of src decides where R, G and B are read, so both channel orders give the same mosaic
// for the same colours.
tav_qjx_Status tav_qjx_ImageRgb888_toBayer8(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  return bayer(dst, src, orderRgb(src));
}

tav_qjx_Status tav_qjx_ImageYuv444Interleaved_toBayer8(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  // The raw bytes are taken from the positions an RGB888 pixel would use.
  return bayer(dst, src, bytes012());
}

}  // extern "C"
