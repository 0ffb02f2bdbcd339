// Rectangle copy between images of one format, and the per-class clears.
#include "foundation/tav_memory.h"
#include "image/tav_image.h"
#include "image/tav_image_color.h"
#include "image/tav_image_layout.h"

namespace {

// Copies rectangles between images of one format and fills whole images with a constant pixel. A
// copy first turns the rectangle into one byte span per plane, checks every span against both
// images, and only then moves rows, so a refused copy leaves the destination untouched. Each clear
// checks the format, lays out one pixel or group as a short byte pattern and passes it to
// fillPlane for each plane. Odd sizes are rounded up wherever two columns or rows share chroma.
inline int64_t evenUp(int64_t x) { return (x + 1) & ~int64_t(1); }

// One plane of a rectangle copy: byte offset of the rectangle in a row and
// bytes per row, for a given column x, count n; first row and row count.
struct PlaneSpan {
  int plane;
  // Offsets and length are in bytes, already scaled from pixels.
  int64_t srcOff, dstOff, bytes;
  // Rows count in the plane's own units, so they are halved for 4:2:0 chroma.
  int64_t srcRow, dstRow, rows;
};

bool spanFits(const tav_Image* im, int plane, int64_t off, int64_t bytes, int64_t row, int64_t rows) {
  // An empty span needs no memory, so it passes even with a null plane.
  if (rows == 0 || bytes == 0) return true;
  const uint8_t* base = plane == 0 ? im->plane0 : plane == 1 ? im->plane1 : im->plane2;
  const int64_t pitch = plane == 0 ? im->pitch0 : plane == 1 ? im->pitch1 : im->pitch2;
  // Comparing with the pitch keeps a row's copy from running into the next row.
  if (!base || pitch < 0 || off + bytes > pitch) return false;
  // Rows beyond the plane's own row count are never touched: the rectangle
  // lies inside the image and chroma rows are derived from it.
  (void)row;
  return true;
}

}  // namespace

extern "C" {

uint32_t tav_Image_partialCopy(tav_Image* dst, const tav_Image* src, int32_t dstX, int32_t dstY,
                               const int32_t* rect) {
  if (!dst || !src || !rect) return TAV_E_INVALID_ARG;
  // Widened to 64 bits so that the sums and byte offsets below cannot overflow, even with a dstX
  // near the 32-bit limit.
  const int64_t l = rect[0], t = rect[1], r = rect[2], b = rect[3];
  if (!(l <= r && t <= b && l >= 0 && t >= 0 && r <= src->width && b <= src->height && dstX >= 0 &&
        dstY >= 0 && dstX + (r - l) <= dst->width && dstY + (b - t) <= dst->height &&
        dst->format == src->format))
    return TAV_E_INVALID_ARG;
  // Comes after the bounds test but before the format choice: an empty rectangle succeeds even at
  // an odd position or in a format with no copy rule.
  if (l == r || t == b) return TAV_OK;
  const uint32_t f = src->format;
  const int64_t n = r - l, m = b - t;
  const int64_t sx = l, sy = t, dx = dstX, dy = dstY;
  PlaneSpan spans[3];
  int count = 0;
  // Span for formats with one plane and whole bytes per pixel. With 3 bytes per pixel, sx = 10 and
  // n = 4 give offset 30 and length 12.
  auto one = [&](int64_t bpp) { spans[count++] = {0, sx * bpp, dx * bpp, n * bpp, sy, dy, m}; };
  if (f == 56 || tav_Image_isBayer8(f)) {
    one(1);
  } else if (f == 0 || tav_Image_isBayerUnpacked(f)) {
    one(2);
  } else if (f == 1 || f == 2 || tav_Image_isYuv444Interleaved(f)) {
    one(3);
  } else if (tav_Image_isUint8888(f) || f == 57) {
    one(4);
  } else if (f == 35) {
    for (int p = 0; p < 3; ++p) spans[count++] = {p, sx, dx, n, sy, dy, m};
  } else if (tav_Image_isYuv422Interleaved(f)) {
    // The OR tests both start columns at once. An odd start would fall inside a 4-byte group,
    // which holds two pixels and their shared chroma. The width may be odd.
    if ((dx | sx) & 1) return TAV_E_INVALID_ARG;
    // sx = 4, n = 3 gives offset 8 and 8 bytes, that is two groups. With an odd width the last
    // group also carries the column just right of the rectangle, so that destination pixel changes
    // too.
    spans[count++] = {0, (sx >> 1) * 4, (dx >> 1) * 4, ((n + 1) >> 1) * 4, sy, dy, m};
  } else if (f == 23) {
    if ((dx | sx) & 1) return TAV_E_INVALID_ARG;
    spans[count++] = {0, sx, dx, n, sy, dy, m};
    // One chroma sample per two columns: sx = 6, n = 5 gives offset 3 and 3 samples, while the
    // rows stay those of the luma plane.
    spans[count++] = {1, sx >> 1, dx >> 1, (n + 1) >> 1, sy, dy, m};
    spans[count++] = {2, sx >> 1, dx >> 1, (n + 1) >> 1, sy, dy, m};
  } else if (f == 24 || f == 27) {
    if ((dx | sx) & 1) return TAV_E_INVALID_ARG;
    spans[count++] = {0, sx, dx, n, sy, dy, m};
    // A two-byte chroma pair covers two columns, so the pair for even column x starts at byte x.
    // sx = 6, n = 5 copies 6 bytes from offset 6, or three pairs.
    spans[count++] = {1, sx & ~int64_t(1), dx & ~int64_t(1), evenUp(n), sy, dy, m};
  } else if (f == 25) {
    // Rows are subsampled as well, so the start rows must be even too; otherwise the rectangle
    // would begin in the middle of a chroma row.
    if ((dx | sx | dy | sy) & 1) return TAV_E_INVALID_ARG;
    spans[count++] = {0, sx, dx, n, sy, dy, m};
    // With sy = 4 and m = 5 the chroma span starts at row 2 and has 3 rows, the last one serving a
    // single luma row of the rectangle.
    spans[count++] = {1, sx >> 1, dx >> 1, (n + 1) >> 1, sy >> 1, dy >> 1, (m + 1) >> 1};
    spans[count++] = {2, sx >> 1, dx >> 1, (n + 1) >> 1, sy >> 1, dy >> 1, (m + 1) >> 1};
  } else if (f == 26 || f == 28) {
    if ((dx | sx | dy | sy) & 1) return TAV_E_INVALID_ARG;
    spans[count++] = {0, sx, dx, n, sy, dy, m};
    spans[count++] = {1, sx & ~int64_t(1), dx & ~int64_t(1), evenUp(n), sy >> 1, dy >> 1, (m + 1) >> 1};
  } else if (tav_Image_isBayer10M8L2Packed(f)) {
    // Four pixels share a 5-byte group, so copies must start on a column that is a multiple of 4.
    // Even start rows keep the two-row Bayer pattern in step.
    if (((dx | sx) & 3) || ((dy | sy) & 1)) return TAV_E_INVALID_ARG;
    // sx = 8 gives offset 8 + 2 = 10, and n = 6 rounds up to two groups, 10 bytes. The last group
    // is copied whole, including pixels past the right edge.
    spans[count++] = {0, sx + (sx >> 2), dx + (dx >> 2), ((n + 3) >> 2) * 5, sy, dy, m};
  } else {
    return TAV_E_UNSUPPORTED;
  }
  // Every row must lie inside its plane on both sides before anything moves.
  for (int i = 0; i < count; ++i) {
    const PlaneSpan& s = spans[i];
    if (!spanFits(src, s.plane, s.srcOff, s.bytes, s.srcRow, s.rows) ||
        !spanFits(dst, s.plane, s.dstOff, s.bytes, s.dstRow, s.rows))
      return TAV_E_INVALID_ARG;
  }
  for (int i = 0; i < count; ++i) {
    const PlaneSpan& s = spans[i];
    for (int64_t row = 0; row < s.rows; ++row)
      tav_custom_memcpy(tav_image_row(dst, s.plane, s.dstRow + row) + s.dstOff,
                        tav_image_row(src, s.plane, s.srcRow + row) + s.srcOff, (uint32_t)s.bytes);
  }
  return TAV_OK;
}

uint32_t tav_Image_copy(tav_Image* dst, const tav_Image* src) {
  if (!dst || !src || dst == src) return TAV_E_INVALID_ARG;
  // When the sizes agree, dst is not initialised again, so its format must already equal the
  // source's or the partial copy refuses it.
  if (dst->width != src->width || dst->height != src->height) {
    // An image on an external buffer is never given a new size here; a mismatch is an error.
    if (dst->externalBuffer) return TAV_E_INVALID_ARG;
    uint32_t st = tav_Image_init(dst, src->width, src->height, nullptr, src->format);
    if (st != TAV_OK) return st;
  }
  const int32_t rect[4] = {0, 0, src->width, src->height};
  return tav_Image_partialCopy(dst, src, 0, 0, rect);
}

}  // extern "C"

// ---- clears ----------------------------------------------------------------

namespace {

// Fills `rows` rows of a plane with a repeating pattern of `patLen` bytes over
// `bytes` bytes per row, never beyond the row's pitch.
void fillPlane(uint8_t* plane, int32_t pitch, int64_t rows, int64_t bytes, const uint8_t* pat,
               int patLen) {
  if (!plane || rows <= 0 || pitch <= 0) return;
  // A pitch narrower than the row shortens the fill instead of letting it spill into the next row.
  if (bytes > pitch) bytes = pitch;
  if (bytes <= 0) return;
  // A one-byte pattern has no phase to keep, so each row can be set directly.
  if (patLen == 1) {
    for (int64_t y = 0; y < rows; ++y) tav_custom_memset(plane + y * pitch, pat[0], (uint32_t)bytes);
    return;
  }
  // Build one row, then copy it to the other rows.
  uint8_t* first = plane;
  int64_t i = 0;
  for (; i < bytes && i < 48; ++i) first[i] = pat[i % patLen];
  // 48 is a multiple of 2, 3 and 4: extend by doubling copies of whole periods.
  while (i < bytes) {
    // The filled part [0, i) is the source, and a chunk is never longer than i, so source and
    // target do not overlap.
    int64_t chunk = i < bytes - i ? i : bytes - i;
    // Trimming to whole patterns keeps the phase right for the next copy. For 100 bytes and a
    // 3-byte pattern: 48 are seeded, 48 copied to reach 96, then 3 to reach 99, and the last byte
    // is written singly as pat[0].
    chunk -= chunk % patLen;
    // Fewer bytes than one pattern remain; they are written one at a time, which also ends the
    // loop.
    if (chunk == 0) {
      first[i] = pat[i % patLen];
      ++i;
      continue;
    }
    tav_custom_memcpy(first + i, first, (uint32_t)chunk);
    i += chunk;
  }
  // Starts at row 1 because row 0 is the template.
  for (int64_t y = 1; y < rows; ++y) tav_custom_memcpy(plane + y * pitch, first, (uint32_t)bytes);
}

inline int64_t halfUp(int64_t x) { return (x + 1) >> 1; }

// Clears use this after their format check, so an empty image of the right format is a success
// with nothing written.
bool ok(const tav_Image* im) { return im && im->width > 0 && im->height > 0; }

}  // namespace

extern "C" {

uint32_t tav_ImageUint8_clear(tav_Image* image, uint8_t value) {
  if (!image || image->format != TAV_FMT_UINT8) return TAV_E_INVALID_ARG;
  if (ok(image)) fillPlane(image->plane0, image->pitch0, image->height, image->width, &value, 1);
  return TAV_OK;
}

uint32_t tav_ImageInt32_clear(tav_Image* image, uint32_t value) {
  if (!image || image->format != TAV_FMT_INT32) return TAV_E_INVALID_ARG;
  uint8_t pat[4];
  // Keeps the machine's byte order: on a little-endian machine 0x11223344 is written as 44 33 22
  // 11.
  __builtin_memcpy(pat, &value, 4);
  if (ok(image)) fillPlane(image->plane0, image->pitch0, image->height, 4 * (int64_t)image->width, pat, 4);
  return TAV_OK;
}

uint32_t tav_ImageRgb565_clear(tav_Image* image, uint16_t value) {
  if (!image || image->format != TAV_FMT_RGB565) return TAV_E_INVALID_ARG;
  uint8_t pat[2];
  __builtin_memcpy(pat, &value, 2);
  if (ok(image)) fillPlane(image->plane0, image->pitch0, image->height, 2 * (int64_t)image->width, pat, 2);
  return TAV_OK;
}

uint32_t tav_ImageRgb888_clear(tav_Image* image, uint8_t r, uint8_t g, uint8_t b) {
  int32_t ri, gi, bi;
  // The lookup doubles as the format check, since it fails for anything but RGB888 and BGR888.
  if (!image || tav_ImageRgb888_getRgbIndex(image, &ri, &gi, &bi) != TAV_OK) return TAV_E_INVALID_ARG;
  uint8_t pat[3];
  pat[ri] = r, pat[gi] = g, pat[bi] = b;
  if (ok(image)) fillPlane(image->plane0, image->pitch0, image->height, 3 * (int64_t)image->width, pat, 3);
  return TAV_OK;
}

uint32_t tav_ImageUint8888_clear(tav_Image* image, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  if (!image || !tav_Image_isUint8888(image->format)) return TAV_E_INVALID_ARG;
  int32_t bi = 0, gi = 1, ri = 2, ai = 3;
  tav_ImageUint8888_getUint8888Index(&bi, &gi, &ri, &ai, image->format);
  uint8_t pat[4];
  // Code 14 has positions {3, 2, 1, 0}, so the bytes in memory become a, r, g, b.
  pat[bi] = b, pat[gi] = g, pat[ri] = r, pat[ai] = a;
  if (ok(image)) fillPlane(image->plane0, image->pitch0, image->height, 4 * (int64_t)image->width, pat, 4);
  return TAV_OK;
}

uint32_t tav_ImageYuv422Interleaved_clear_sub(tav_Image* image, uint8_t b0, uint8_t b1, uint8_t b2,
                                              uint8_t b3) {
  if (!image || !tav_Image_isYuv422Interleaved(image->format)) return TAV_E_INVALID_ARG;
  // The bytes are used in memory order, not as named channels; the caller must arrange Y0, Y1, U
  // and V for the image's format.
  const uint8_t pat[4] = {b0, b1, b2, b3};
  // Width 5 fills three groups, 12 bytes, unless the pitch is smaller.
  if (ok(image)) fillPlane(image->plane0, image->pitch0, image->height, 4 * halfUp(image->width), pat, 4);
  return TAV_OK;
}

uint32_t tav_ImageYuv444Interleaved_clear_sub(tav_Image* image, uint8_t b0, uint8_t b1, uint8_t b2) {
  if (!image || !tav_Image_isYuv444Interleaved(image->format)) return TAV_E_INVALID_ARG;
  // Also in memory order: the three values are not rearranged for the format code.
  const uint8_t pat[3] = {b0, b1, b2};
  if (ok(image)) fillPlane(image->plane0, image->pitch0, image->height, 3 * (int64_t)image->width, pat, 3);
  return TAV_OK;
}

}  // extern "C"

namespace {

// cw and ch are the chroma plane's width and height, worked out by the caller for its subsampling.
uint32_t clearPlanar(tav_Image* im, uint32_t f, uint8_t y, uint8_t u, uint8_t v, int64_t cw, int64_t ch) {
  if (!im || im->format != f) return TAV_E_INVALID_ARG;
  if (!ok(im)) return TAV_OK;
  fillPlane(im->plane0, im->pitch0, im->height, im->width, &y, 1);
  fillPlane(im->plane1, im->pitch1, ch, cw, &u, 1);
  fillPlane(im->plane2, im->pitch2, ch, cw, &v, 1);
  return TAV_OK;
}

uint32_t clearSemiplanar(tav_Image* im, bool halfRows, uint8_t y, uint8_t c0, uint8_t c1) {
  // The format is not tested here; both callers do that first.
  if (!ok(im)) return TAV_OK;
  // c0 goes to the first byte of each pair whichever chroma order the format has, so the caller
  // picks the order.
  const uint8_t pair[2] = {c0, c1};
  fillPlane(im->plane0, im->pitch0, im->height, im->width, &y, 1);
  // A 5 x 5 image gets 6 chroma bytes per row, in 3 rows if halfRows is set and in 5 otherwise.
  fillPlane(im->plane1, im->pitch1, halfRows ? halfUp(im->height) : im->height, 2 * halfUp(im->width),
            pair, 2);
  return TAV_OK;
}

}  // namespace

extern "C" {

uint32_t tav_ImageYuv444Planar_clear(tav_Image* image, uint8_t y, uint8_t u, uint8_t v) {
  // Needed although clearPlanar tests for null as well, because the arguments below read the
  // image's size.
  if (!image) return TAV_E_INVALID_ARG;
  return clearPlanar(image, 35, y, u, v, image->width, image->height);
}

uint32_t tav_ImageYuv422Planar_clear(tav_Image* image, uint8_t y, uint8_t u, uint8_t v) {
  if (!image) return TAV_E_INVALID_ARG;
  return clearPlanar(image, 23, y, u, v, halfUp(image->width), image->height);
}

uint32_t tav_ImageYuv420Planar_clear(tav_Image* image, uint8_t y, uint8_t u, uint8_t v) {
  if (!image) return TAV_E_INVALID_ARG;
  return clearPlanar(image, 25, y, u, v, halfUp(image->width), halfUp(image->height));
}

uint32_t tav_ImageYuv422Semiplanar_clear(tav_Image* image, uint8_t y, uint8_t c0, uint8_t c1) {
  if (!image || (image->format != 24 && image->format != 27)) return TAV_E_INVALID_ARG;
  return clearSemiplanar(image, false, y, c0, c1);
}

uint32_t tav_ImageYuv420Semiplanar_clear(tav_Image* image, uint8_t y, uint8_t c0, uint8_t c1) {
  if (!image || (image->format != 26 && image->format != 28)) return TAV_E_INVALID_ARG;
  return clearSemiplanar(image, true, y, c0, c1);
}

uint32_t tav_ImageBayerUnpacked_clear(tav_Image* image) {
  if (!image || !tav_Image_isBayerUnpacked(image->format)) return TAV_E_INVALID_ARG;
  const uint8_t zero = 0;
  // Zero is the same in both bytes of a 16-bit sample, so a one-byte pattern over twice the width
  // is enough.
  if (ok(image)) fillPlane(image->plane0, image->pitch0, image->height, 2 * (int64_t)image->width, &zero, 1);
  return TAV_OK;
}

}  // extern "C"
