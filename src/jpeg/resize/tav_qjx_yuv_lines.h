// Internal plane access of the 4:2:2 and 4:2:0 layouts shared by the YUV
// expansion and reduction kernels, and the placement of one logical line.
//
// A chroma unit is the chroma of two horizontally neighbouring pixels (4:2:2)
// or of a 2 x 2 block (4:2:0): a planar U and V sample, a semiplanar byte
// pair (kept in its stored order, so U-first and V-first layouts need no
// distinction) or the U and V bytes of an interleaved group.
//
// Placement: logical pixel (x, y) goes to the destination pixel of the
// rotation map taken over the allocated (even) width and height, so that
// pixels sharing a chroma unit in the logical frame share one in the
// destination. Every write is checked against the allocated frame.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/base/tav_qjx_image_helpers.h"

namespace tav_qjx_yuv {

enum Layout { kInterleaved422, kPlanar422, kSemiplanar422, kPlanar420, kSemiplanar420 };

constexpr bool is420(Layout l) { return l == kPlanar420 || l == kSemiplanar420; }

struct Chroma {
  uint8_t a, b;  // U, V (planar, interleaved) or the pair as stored (semiplanar)
};

// Byte access to one image in one layout.
template <Layout L>
struct Planes {
  uint8_t *p0, *p1, *p2;
  size_t pitch0, pitch1, pitch2;
  uint32_t iy0 = 0, iy1 = 0, iu = 0, iv = 0;  // interleaved byte positions

  explicit Planes(const tav_qjx_Image *im, uint32_t orderFormat)
      : p0(im->plane0), p1(im->plane1), p2(im->plane2), pitch0(im->pitch0), pitch1(im->pitch1),
        pitch2(im->pitch2) {
    if (L == kInterleaved422)
      tav_qjx_ImageYuv422Interleaved_getYuvIndex(&iy0, &iy1, &iu, &iv, orderFormat);
  }
  uint8_t *luma(int32_t col, int32_t row) const {
    if (L == kInterleaved422)
      return p0 + size_t(row) * pitch0 + size_t(col >> 1) * 4 + ((col & 1) ? iy1 : iy0);
    return p0 + size_t(row) * pitch0 + size_t(col);
  }
  // Chroma unit u of luma row `row`.
  Chroma chroma(int32_t u, int32_t row) const {
    const int32_t r = is420(L) ? row >> 1 : row;
    if (L == kInterleaved422) {
      const uint8_t *g = p0 + size_t(r) * pitch0 + size_t(u) * 4;
      return {g[iu], g[iv]};
    }
    if (L == kPlanar422 || L == kPlanar420)
      return {p1[size_t(r) * pitch1 + size_t(u)], p2[size_t(r) * pitch2 + size_t(u)]};
    const uint8_t *c = p1 + size_t(r) * pitch1 + size_t(u) * 2;
    return {c[0], c[1]};
  }
  void setChroma(int32_t u, int32_t row, Chroma c) const {
    const int32_t r = is420(L) ? row >> 1 : row;
    if (L == kInterleaved422) {
      uint8_t *g = p0 + size_t(r) * pitch0 + size_t(u) * 4;
      g[iu] = c.a;
      g[iv] = c.b;
    } else if (L == kPlanar422 || L == kPlanar420) {
      p1[size_t(r) * pitch1 + size_t(u)] = c.a;
      p2[size_t(r) * pitch2 + size_t(u)] = c.b;
    } else {
      uint8_t *p = p1 + size_t(r) * pitch1 + size_t(u) * 2;
      p[0] = c.a;
      p[1] = c.b;
    }
  }
};

// The destination side of one kernel call: allocated frame and rotation.
template <Layout L>
struct Dest {
  Planes<L> planes;
  int32_t W, H;  // allocated width and height
  uint32_t rotation;

  Dest(tav_qjx_Image *dst, uint32_t orderFormat, uint32_t rot)
      : planes(dst, orderFormat), W(int32_t(dst->allocWidth)), H(int32_t(dst->allocHeight)),
        rotation(rot) {}

  // Destination pixel of logical (x, y); false when it lies outside the frame.
  bool map(int32_t x, int32_t y, int32_t *col, int32_t *row) const {
    switch (rotation) {
      case 0: *col = x, *row = y; break;
      case 1: *col = y, *row = H - 1 - x; break;
      case 2: *col = W - 1 - x, *row = H - 1 - y; break;
      default: *col = W - 1 - y, *row = x; break;
    }
    return *col >= 0 && *row >= 0 && *col < W && *row < H;
  }
  void putLuma(int32_t x, int32_t y, uint8_t v) const {
    int32_t c, r;
    if (map(x, y, &c, &r)) *planes.luma(c, r) = v;
  }
  void putChroma(int32_t x, int32_t y, Chroma v) const {
    int32_t c, r;
    if (map(x, y, &c, &r)) planes.setChroma(c >> 1, r, v);
  }
  // Copies the luma of logical pixels x0 .. x0 + n - 1 of line y into line
  // y + 1, which shares its chroma units.
  void completePair(int32_t x0, int32_t n, int32_t y) const {
    for (int32_t i = 0; i < n; i++) {
      int32_t c, r, c2, r2;
      if (map(x0 + i, y, &c, &r) && map(x0 + i, y + 1, &c2, &r2))
        *planes.luma(c2, r2) = *planes.luma(c, r);
    }
  }
  // Whether line y of a rectangle ending at y1 completes its pair: the last
  // line of an odd-sized frame, or the last line of a rectangle that ends on
  // an odd line.
  bool needsPair(int32_t y, int32_t y1, int32_t visibleAcross) const {
    const int32_t A = (rotation & 1) ? W : H;
    return (y == A - 2 && (visibleAcross & 1)) || (y == y1 - 1 && (y1 & 1) && y <= A - 2);
  }
  // Whether this layout and rotation complete pairs at all: 4:2:0 always,
  // 4:2:2 only when lines run down the destination's columns.
  bool completes() const { return is420(L) || (rotation & 1); }
  int32_t visibleAcross(const tav_qjx_Image *dst) const {
    return (rotation & 1) ? dst->width : dst->height;
  }
};

// Writes one logical line: luma values at x0 .. x0 + nLuma - 1 and chroma
// values k = 0 .. nChroma - 1, value k going to the units of logical pixels
// x0 + 2k and x0 + 2k + 1 (the second only while it is below x0 + nLuma).
template <Layout L>
void writeLine(const Dest<L> &d, int32_t x0, int32_t y, const uint8_t *luma, int32_t nLuma,
               const Chroma *chroma, int32_t nChroma, bool writeChroma) {
  for (int32_t i = 0; i < nLuma; i++) d.putLuma(x0 + i, y, luma[i]);
  if (!writeChroma) return;
  for (int32_t k = 0; k < nChroma; k++) {
    d.putChroma(x0 + 2 * k, y, chroma[k]);
    // Lines down a column (rotations 1, 3) give each row of 4:2:2 its own unit.
    if ((d.rotation & 1) && !is420(L) && 2 * k + 1 < nLuma) d.putChroma(x0 + 2 * k + 1, y, chroma[k]);
  }
}

}  // namespace tav_qjx_yuv
