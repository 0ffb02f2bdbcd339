// Internal helpers of the expansion kernels: the rotated destination walk and
// the Q15 source positions of nearest and bilinear sampling.
//
// Destination walk: rectangle rows are produced top to bottom and, in each,
// rectangle columns left to right whatever the rotation; a row of the
// rectangle is one line of the destination: a row (rotations 0, 2) or a
// column (1, 3), walked with a constant byte stride.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "jpeg/resize/tav_qjx_image_size_expander.h"

namespace tav_qjx_expand {

inline int64_t wrapMul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
inline int64_t wrapSub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
inline int32_t q15(int32_t v) { return int32_t(uint32_t(v) << 15); }
inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Q15 source distance between two output pixels.
inline int32_t stepOf(int32_t scale) { return scale > 0 ? 0x40000000 / scale : 0; }

// Edge-aligned Q15 source position of logical destination position p:
// ((p << 15) - offset) << 15) / scale, held as a signed 32-bit value.
inline int32_t edgeAligned(int32_t p, int64_t offset, int32_t scale) {
  if (scale <= 0) return 0;
  return int32_t(wrapMul(wrapSub(q15(p), offset), 32768) / scale);
}

// Destination lattice of the packed row writers.
struct Lattice {
  int64_t stepX, stepY, colShift, rowShift;
};

inline Lattice latticeOf(uint32_t stepMode, uint32_t stepX, uint32_t stepY) {
  if (stepMode == 0) stepX = stepY = 1;
  Lattice l = {stepX, stepY, 0, 0};
  if (stepMode == 2) {
    if (stepX >= 2)
      l.colShift = 1;
    else if (stepY > 1)
      l.rowShift = 1;
  }
  return l;
}

// Destination column and row of logical pixel (x, y).
inline void mapPixel(uint32_t rotation, int64_t x, int64_t y, int64_t W, int64_t H,
                     const Lattice &l, int64_t *col, int64_t *row) {
  switch (rotation) {
    case 0: *col = x * l.stepX; *row = y * l.stepY; break;
    case 1: *col = y * l.stepX; *row = H - (x + 1) * l.stepY; break;
    case 2: *col = W - (x + 1) * l.stepX; *row = H - (y + 1) * l.stepY; break;
    default: *col = W - (y + 1) * l.stepX; *row = x * l.stepY; break;
  }
  *col += l.colShift;
  *row += l.rowShift;
}

struct Line {
  uint8_t *start;    // first pixel of the line
  ptrdiff_t stride;  // bytes to the next pixel of the line
};

// The destination walk of one packed-format row writer: checks that every
// lattice point of the rectangle lies inside the destination, then calls
// rowFn(y, line) for each rectangle row. Returns false (nothing written) for a
// rotation above 3 or a lattice that leaves the image.
template <class RowFn>
bool walkPacked(tav_qjx_Image *dst, const int32_t rect[4], uint32_t rotation, uint32_t dstWidth,
                uint32_t dstHeight, uint32_t stepMode, uint32_t stepX, uint32_t stepY,
                uint32_t bpp, RowFn rowFn) {
  if (rotation > 3) return false;
  // An empty rectangle has no pixel to place: nothing to write, nothing wrong.
  if (rect[2] <= rect[0] || rect[3] <= rect[1]) return true;
  const Lattice l = latticeOf(stepMode, stepX, stepY);
  const int64_t W = dstWidth, H = dstHeight;
  const int64_t xs[2] = {rect[0], int64_t(rect[2]) - 1}, ys[2] = {rect[1], int64_t(rect[3]) - 1};
  for (int64_t x : xs)
    for (int64_t y : ys) {
      int64_t c, r;
      mapPixel(rotation, x, y, W, H, l, &c, &r);
      if (c < 0 || r < 0 || c >= dst->width || r >= dst->height) return false;
    }
  const ptrdiff_t pitch = ptrdiff_t(dst->pitch0);
  ptrdiff_t stride;
  switch (rotation) {
    case 0: stride = ptrdiff_t(l.stepX * bpp); break;
    case 1: stride = -ptrdiff_t(l.stepY) * pitch; break;
    case 2: stride = -ptrdiff_t(l.stepX * bpp); break;
    default: stride = ptrdiff_t(l.stepY) * pitch; break;
  }
  for (int32_t y = rect[1]; y < rect[3]; y++) {
    int64_t c, r;
    mapPixel(rotation, rect[0], y, W, H, l, &c, &r);
    rowFn(y, Line{dst->plane0 + ptrdiff_t(r) * pitch + ptrdiff_t(c) * bpp, stride});
  }
  return true;
}

// Bilinear source columns and weights of the output pixel at Q15 position
// pos (never negative): left and right column clamped to the last column,
// and wx, the weight of the left column, in 1 .. 32768.
struct BilinearX {
  int32_t left, right;
  uint32_t wx;
};

inline BilinearX bilinearX(int64_t pos, int32_t lastCol) {
  const int64_t c = pos >> 15;
  BilinearX b;
  b.left = int32_t(std::min<int64_t>(c, lastCol));
  b.right = int32_t(std::min<int64_t>(c + 1, lastCol));
  b.wx = 32768u - uint32_t(pos & 0x7fff);
  return b;
}

// Upper and lower source row and the upper row's weight of logical row y.
struct BilinearY {
  int32_t upper, lower;
  uint32_t wy;
};

inline BilinearY bilinearY(int32_t y, int64_t offsetY, const tav_qjx_ExpandTransform &t,
                           const tav_qjx_Image *dst, uint32_t rotation, int32_t lastRow) {
  int32_t ys = 0;
  tav_qjx_ImageSizeExpander_calcSrcYBeg(&ys, wrapSub(q15(y), offsetY), t.alignWidth,
                                        t.alignHeight, dst->width, dst->height, rotation);
  BilinearY b;
  b.wy = 32768u - uint32_t(ys & 0x7fff);
  const int32_t r = ys >> 15;
  b.upper = clampi(r - 1, 0, lastRow);
  b.lower = clampi(r, 0, lastRow);
  return b;
}

// Corner weights of Q15 weights wx (left column) and wy (upper row); their
// sum is at most 0x400000 (truncated products).
struct Weights {
  uint32_t ul, ur, ll, lr;
};

inline Weights weightsOf(uint32_t wx, uint32_t wy) {
  return {(wy * wx) >> 8, ((32768u - wx) * wy) >> 8, ((32768u - wy) * wx) >> 8,
          ((32768u - wy) * (32768u - wx)) >> 8};
}

// Nearest row writer over packed pixels of srcBpp bytes: output pixel i of a
// row takes source column floor((xs + i step) / 32768), the row
// ((y << 15) - offsetY) << 15) / scaleY >> 15, both clamped into the source;
// px(d, s) writes one destination pixel from one source pixel. Source rows
// are addressed through the source's pitch.
template <uint32_t srcBpp, uint32_t dstBpp, class Px>
bool nearestPacked(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],
                   const tav_qjx_ExpandTransform &t, uint32_t rotation, int64_t offsetX,
                   int64_t offsetY, uint32_t dstWidth, uint32_t dstHeight, uint32_t stepMode,
                   uint32_t stepX, uint32_t stepY, Px px) {
  const int64_t step = stepOf(t.scaleX);
  const int64_t xs = edgeAligned(rect[0], offsetX, t.scaleX);
  const int32_t lastCol = t.srcWidth - 1, lastRow = t.srcHeight - 1;
  const int32_t n = rect[2] - rect[0];
  return walkPacked(dst, rect, rotation, dstWidth, dstHeight, stepMode, stepX, stepY, dstBpp,
                    [&](int32_t y, Line line) {
                      const int32_t row = clampi(edgeAligned(y, offsetY, t.scaleY) >> 15, 0, lastRow);
                      const uint8_t *s = src->plane0 + size_t(row) * src->pitch0;
                      uint8_t *d = line.start;
                      int64_t pos = xs;
                      for (int32_t i = 0; i < n; i++, d += line.stride, pos += step) {
                        const int64_t c = std::clamp<int64_t>(pos >> 15, 0, lastCol);
                        px(d, s + size_t(c) * srcBpp);
                      }
                    });
}

// Bilinear row writer over packed pixels of srcBpp bytes, centre-aligned
// through calcSrcXBeg/calcSrcYBeg; px(d, ul, ur, ll, lr, weights) writes one
// destination pixel from the four neighbours. Returns false for a rotation
// above 3 (nothing written).
template <uint32_t srcBpp, uint32_t dstBpp, class Px>
bool bilinearPacked(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],
                    const tav_qjx_ExpandTransform &t, uint32_t rotation, int64_t offsetX,
                    int64_t offsetY, uint32_t dstWidth, uint32_t dstHeight, uint32_t stepMode,
                    uint32_t stepX, uint32_t stepY, Px px) {
  int32_t xs = 0;
  if (tav_qjx_ImageSizeExpander_calcSrcXBeg(&xs, wrapSub(q15(rect[0]), offsetX), t.alignWidth,
                                            t.alignHeight, dst->width, dst->height,
                                            rotation) != TAV_QJX_OK)
    return false;
  const int64_t step = stepOf(t.scaleX);
  const int32_t lastCol = t.srcWidth - 1, lastRow = t.srcHeight - 1;
  const int32_t n = rect[2] - rect[0];
  return walkPacked(dst, rect, rotation, dstWidth, dstHeight, stepMode, stepX, stepY, dstBpp,
                    [&](int32_t y, Line line) {
                      const BilinearY by = bilinearY(y, offsetY, t, dst, rotation, lastRow);
                      const uint8_t *up = src->plane0 + size_t(by.upper) * src->pitch0;
                      const uint8_t *lo = src->plane0 + size_t(by.lower) * src->pitch0;
                      uint8_t *d = line.start;
                      int64_t pos = xs;
                      for (int32_t i = 0; i < n; i++, d += line.stride, pos += step) {
                        const BilinearX bx = bilinearX(pos, lastCol);
                        const size_t l = size_t(bx.left) * srcBpp, r = size_t(bx.right) * srcBpp;
                        px(d, up + l, up + r, lo + l, lo + r, weightsOf(bx.wx, by.wy));
                      }
                    });
}

}  // namespace tav_qjx_expand
