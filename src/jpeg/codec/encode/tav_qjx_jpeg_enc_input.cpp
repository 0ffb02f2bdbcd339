// Encoder input functions, two template families over a small per-format
// reader: the converting family (RGB sources and YUV 4:4:4, chroma formed per
// 2x2 group or per pixel) and the copying family (YUV 4:2:2 and 4:2:0
// sources, samples copied and chroma rows placed or thinned).
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "jpeg/base/tav_qjx_color.h"
#include "jpeg/base/tav_qjx_image_helpers.h"
#include "jpeg/base/tav_qjx_util.h"
#include "jpeg/codec/encode/tav_qjx_jpeg_enc_input.h"
#include "jpeg/codec/encode/tav_qjx_jpeg_enc_input_kernels.h"

namespace {

using tav_qjx_color::uOf;
using tav_qjx_color::vOf;

// Widening the pitch to size_t keeps the byte offset from wrapping at 32 bits. The row must not be
// negative, as the unsigned cast would turn it into a huge offset.
inline const uint8_t *row0(const tav_qjx_Image *im, int32_t r) { return im->plane0 + size_t(im->pitch0) * uint32_t(r); }

// The Q15 weights add up to 32768, so grey input keeps its value and 255, 255, 255 gives exactly
// 255. The shift truncates: pure red 255 gives 2498490 >> 15 = 76.
inline uint8_t lumaOf(int32_t r, int32_t g, int32_t b) { return uint8_t((9798 * r + 19235 * g + 3735 * b) >> 15); }

// The valid area of one luminance block of the MCU.
struct BlockArea {
  // Image coordinates with exclusive ends; eachBlock passes on only areas of 1 to 8 rows and 1 to
  // 8 columns.
  int32_t rowStart, rowEnd, colStart, colEnd;
  int32_t i, j;  // block row and column in the MCU
};

// Calls fn(area) for every block of the MCU that has valid samples.
template <class Fn>
void eachBlock(const tav_qjx_Image *im, int32_t xEnd, int32_t yEnd, int32_t x, int32_t y, uint32_t h, uint32_t v,
               Fn fn) {
  for (int32_t i = 0; i < int32_t(v); ++i) {
    const int32_t rowStart = y + 8 * i;
    // Blocks wholly below the image are left unwritten. With height 20, y = 16 and v = 2, the
    // second block would start at row 24 and is skipped.
    if (rowStart >= im->height) continue;
    const int32_t rowEnd = std::min(rowStart + 8, yEnd);
    for (int32_t j = 0; j < int32_t(h); ++j) {
      const int32_t colStart = x + 8 * j;
      if (colStart >= im->width) continue;
      const int32_t colEnd = std::min(colStart + 8, xEnd);
      // The limits may end before a block that still starts inside the image: width 40, xEnd 20
      // and colStart 24 give colEnd 20, a negative width, so the block is dropped.
      if (rowEnd - rowStart <= 0 || colEnd - colStart <= 0) continue;
      fn(BlockArea{rowStart, rowEnd, colStart, colEnd, i, j});
    }
  }
}

// ---- Converting family -------------------------------------------------
// A reader gives the three components of pixel c of a row; colour sources
// give R, G, B, YUV 4:4:4 gives Y, U, V.

struct Rgb565Reader {
  explicit Rgb565Reader(const tav_qjx_Image *) {}
  static constexpr bool kYuv = false;
  static constexpr uint32_t kBpp = 0;  // no vector group path
  // Not read for this format, but convertBlock names rd.order in a plain if, so each reader needs
  // the member to compile.
  uint32_t order[3] = {};
  void at(const uint8_t *row, int32_t c, int32_t *p) const {
    // The pixel is assembled from bytes, low byte first, so the result depends neither on the
    // host's byte order nor on row alignment.
    const int32_t w = row[2 * c] | row[2 * c + 1] << 8;
    // Each component is placed at the middle of its quantisation step: five bits 0 and 31 become 4
    // and 252, and six-bit green runs from 2 to 254.
    p[0] = (w >> 11) * 8 + 4;
    p[1] = ((w >> 5) & 0x3F) * 4 + 2;
    p[2] = (w & 0x1F) * 8 + 4;
  }
};

struct Rgb888Reader {
  uint32_t r = 0, g = 1, b = 2;
  uint32_t order[3];
  explicit Rgb888Reader(const tav_qjx_Image *im) {
    tav_qjx_ImageRgb888_getRgbIndex(im, &r, &g, &b);
    // The same positions are kept in R, G, B order for the vector kernel, so both paths read the
    // same channels.
    order[0] = r, order[1] = g, order[2] = b;
  }
  static constexpr bool kYuv = false;
  static constexpr uint32_t kBpp = 3;
  void at(const uint8_t *row, int32_t c, int32_t *p) const {
    const uint8_t *q = row + 3 * c;
    p[0] = q[r], p[1] = q[g], p[2] = q[b];
  }
};

struct Uint8888Reader {
  uint32_t r = 2, g = 1, b = 0, a = 3;
  uint32_t order[3];
  explicit Uint8888Reader(const tav_qjx_Image *im) {
    // The pointers go in as blue, green, red, alpha, unlike the member order. The alpha position
    // is received but at() does not use it, so alpha has no effect on the samples.
    tav_qjx_ImageUint8888_getUint8888Index(&b, &g, &r, &a, im->format);
    order[0] = r, order[1] = g, order[2] = b;
  }
  static constexpr bool kYuv = false;
  static constexpr uint32_t kBpp = 4;
  void at(const uint8_t *row, int32_t c, int32_t *p) const {
    const uint8_t *q = row + 4 * c;
    p[0] = q[r], p[1] = q[g], p[2] = q[b];
  }
};

// Packed three-byte pixels in the fixed order Y, U, V; kYuv makes the helpers below pass these
// values on without colour conversion.
struct Yuv444Reader {
  explicit Yuv444Reader(const tav_qjx_Image *) {}
  static constexpr bool kYuv = true;
  static constexpr uint32_t kBpp = 0;
  uint32_t order[3] = {};
  void at(const uint8_t *row, int32_t c, int32_t *p) const {
    const uint8_t *q = row + 3 * c;
    p[0] = q[0], p[1] = q[1], p[2] = q[2];
  }
};

template <class R>
inline uint8_t lumaOfPixel(const int32_t *p) {
  return R::kYuv ? uint8_t(p[0]) : lumaOf(p[0], p[1], p[2]);
}
template <class R>
inline void chromaOfPixel(const int32_t *p, uint8_t *u, uint8_t *v) {
  if (R::kYuv) {
    *u = uint8_t(p[1]), *v = uint8_t(p[2]);
  } else {
    *u = uOf(p[0], p[1], p[2], 15), *v = vOf(p[0], p[1], p[2], 15);
  }
}

// vector: whole 8x8 blocks of RGB sources go to the vector group path.
template <class R, bool vector = false>
void convertBlock(const R &rd, const BlockArea &a, uint8_t *const *luma, uint8_t *cb, uint8_t *cr,
                  const tav_qjx_Image *im, uint32_t h, uint32_t v) {
  // Entries are spaced for two blocks per row whatever h is: with h = 1 and v = 2 the lower block
  // is entry 2, and entry 1 is not touched.
  uint8_t *lb = luma[2 * a.i + a.j];
  const int32_t nR = a.rowEnd - a.rowStart, nC = a.colEnd - a.colStart;
  // The kernel handles only full blocks, so areas cut by an image edge or limit fall through to
  // the scalar code.
  if (vector && R::kBpp != 0 && nR == 8 && nC == 8) {
    tav_qjx_JpegEncFunc_rgbGroupBlock_NEON(row0(im, a.rowStart) + R::kBpp * uint32_t(a.colStart), im->pitch0, R::kBpp,
                                           rd.order, lb, cb, cr, h, v, a.i, a.j);
    return;
  }
  // Sampling factors 1 and 2 become shifts of 0 and 1.
  const int32_t sh = int32_t(h) - 1, sv = int32_t(v) - 1;
  // Groups of 2x2 need an even number of rows and columns; one odd dimension sends the whole area
  // to the per-pixel loop below.
  if ((nR & 1) == 0 && (nC & 1) == 0) {
    for (int32_t r = a.rowStart; r < a.rowEnd; r += 2) {
      const uint8_t *up = row0(im, r), *dn = row0(im, r + 1);
      // Luminance is addressed within its block (br, bc), chroma within the MCU (mr, mc), because
      // one chroma block serves all luminance blocks. In block row 1, br = 2 gives mr = 10, which
      // is chroma row 5 when v = 2.
      const int32_t br = r - a.rowStart, mr = 8 * a.i + br;
      for (int32_t c = a.colStart; c < a.colEnd; c += 2) {
        int32_t p[4][3];
        rd.at(up, c, p[0]);
        rd.at(up, c + 1, p[1]);
        rd.at(dn, c, p[2]);
        rd.at(dn, c + 1, p[3]);
        const int32_t bc = c - a.colStart, mc = 8 * a.j + bc;
        lb[8 * br + bc] = lumaOfPixel<R>(p[0]);
        lb[8 * br + bc + 1] = lumaOfPixel<R>(p[1]);
        lb[8 * br + 8 + bc] = lumaOfPixel<R>(p[2]);
        lb[8 * br + 8 + bc + 1] = lumaOfPixel<R>(p[3]);
        uint8_t u, w;
        if (R::kYuv) {
          // The YUV average truncates while the RGB one below rounds: a sum of 7 gives 1 here and
          // 2 there.
          u = uint8_t((p[0][1] + p[1][1] + p[2][1] + p[3][1]) >> 2);
          w = uint8_t((p[0][2] + p[1][2] + p[2][2] + p[3][2]) >> 2);
        } else {
          int32_t avg[3];
          // Channels are averaged before conversion, so chroma is computed once per group. The + 2
          // must stay in step with the vector kernel, which rounds the same way.
          for (int k = 0; k < 3; ++k) avg[k] = (p[0][k] + p[1][k] + p[2][k] + p[3][k] + 2) >> 2;
          chromaOfPixel<R>(avg, &u, &w);
        }
        // The chroma positions the group's four pixels map to (1, 2 or 4).
        for (int32_t dr = 0; dr < 2; ++dr)
          for (int32_t dc = 0; dc < 2; ++dc) {
            // mr and mc are even, so a group does not straddle two subsampled positions. With h =
            // 2, v = 1, mr = 2 and mc = 10 the targets are 21 and 29; with h = v = 1 all four
            // positions receive the same averaged pair.
            const int32_t k = 8 * ((mr + dr) >> sv) + ((mc + dc) >> sh);
            cb[k] = u;
            cr[k] = w;
          }
      }
    }
    return;
  }
  // No averaging here: pixels sharing a chroma position overwrite each other, so the last valid
  // one in row order stays. With h = v = 2 that is the lower right pixel of a complete group.
  for (int32_t r = a.rowStart; r < a.rowEnd; ++r) {
    const uint8_t *row = row0(im, r);
    const int32_t br = r - a.rowStart, mr = 8 * a.i + br;
    for (int32_t c = a.colStart; c < a.colEnd; ++c) {
      int32_t p[3];
      rd.at(row, c, p);
      const int32_t bc = c - a.colStart, mc = 8 * a.j + bc;
      lb[8 * br + bc] = lumaOfPixel<R>(p);
      const int32_t k = 8 * (mr >> sv) + (mc >> sh);
      chromaOfPixel<R>(p, &cb[k], &cr[k]);
    }
  }
}

template <class R, bool vector>
tav_qjx_Status convertMcu(uint8_t *const *luma, uint8_t *cb, uint8_t *cr, const tav_qjx_Image *im, int32_t xEnd,
                          int32_t yEnd, int32_t x, int32_t y, uint32_t h, uint32_t v) {
  // The reader is built once per MCU, so the channel order is looked up once and shared by its
  // blocks.
  const R rd(im);
  eachBlock(im, xEnd, yEnd, x, y, h, v,
            [&](const BlockArea &a) { convertBlock<R, vector>(rd, a, luma, cb, cr, im, h, v); });
  return TAV_QJX_OK;
}

// ---- Copying family ----------------------------------------------------
// A reader copies luminance and yields the chroma pair of source chroma
// column cc for image row r.

struct Yuv422InterleavedReader {
  uint32_t y0 = 0, y1 = 2, u = 1, v = 3;
  explicit Yuv422InterleavedReader(const tav_qjx_Image *im) {
    tav_qjx_ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, im->format);
  }
  static constexpr bool kSemiplanar = false;
  void luma(uint8_t *dst, const tav_qjx_Image *im, int32_t r, int32_t c0, int32_t n) const {
    // Two pixels share four bytes, so c0 must be even; an odd start would be pulled back to the
    // first pixel of its pair.
    const uint8_t *p = row0(im, r) + 4 * (c0 >> 1);
    // Samples are written in pairs, so n = 5 stores six. As n is at most 8, the extra one still
    // falls inside the block row.
    for (int32_t k = 0; 2 * k < n; ++k) dst[2 * k] = p[4 * k + y0], dst[2 * k + 1] = p[4 * k + y1];
  }
  void luma8(uint8_t *dst, const tav_qjx_Image *im, int32_t r, int32_t c0) const { luma(dst, im, r, c0, 8); }
  void chroma(const tav_qjx_Image *im, int32_t r, int32_t cc, uint8_t *cu, uint8_t *cv) const {
    const uint8_t *p = row0(im, r) + 4 * cc;
    *cu = p[u], *cv = p[v];
  }
};

template <bool halfHeight>
struct PlanarReader {
  explicit PlanarReader(const tav_qjx_Image *) {}
  static constexpr bool kHalfHeight = halfHeight;
  static constexpr bool kSemiplanar = false;
  void luma(uint8_t *dst, const tav_qjx_Image *im, int32_t r, int32_t c0, int32_t n) const {
    tav_qjx_custom_memcpy(dst, row0(im, r) + c0, uint32_t(n));
  }
  void luma8(uint8_t *dst, const tav_qjx_Image *im, int32_t r, int32_t c0) const { std::memcpy(dst, row0(im, r) + c0, 8); }
  void chroma(const tav_qjx_Image *im, int32_t r, int32_t cc, uint8_t *cu, uint8_t *cv) const {
    // For 4:2:0 two image rows share a chroma row: rows 6 and 7 both read row 3.
    const int32_t cr = halfHeight ? r >> 1 : r;
    *cu = im->plane1[size_t(im->pitch1) * uint32_t(cr) + uint32_t(cc)];
    *cv = im->plane2[size_t(im->pitch2) * uint32_t(cr) + uint32_t(cc)];
  }
};

template <bool halfHeight>
struct SemiplanarReader {
  uint32_t u = 0, v = 1;
  explicit SemiplanarReader(const tav_qjx_Image *im) {
    // YVU formats store V first in each pair, so only the two byte offsets are exchanged.
    if (tav_qjx_Image_isYvuSemiplanar(im->format)) u = 1, v = 0;
  }
  static constexpr bool kHalfHeight = halfHeight;
  static constexpr bool kSemiplanar = true;
  void luma(uint8_t *dst, const tav_qjx_Image *im, int32_t r, int32_t c0, int32_t n) const {
    // Rounding up turns n = 5 into 6, and 8 stays 8, so the copy cannot run past the block row.
    tav_qjx_custom_memcpy(dst, row0(im, r) + c0, uint32_t((n + 1) & ~1));  // whole pixel pairs
  }
  void luma8(uint8_t *dst, const tav_qjx_Image *im, int32_t r, int32_t c0) const { std::memcpy(dst, row0(im, r) + c0, 8); }
  void chroma(const tav_qjx_Image *im, int32_t r, int32_t cc, uint8_t *cu, uint8_t *cv) const {
    const uint8_t *p = im->plane1 + size_t(im->pitch1) * uint32_t(halfHeight ? r >> 1 : r) + 2 * uint32_t(cc);
    *cu = p[u], *cv = p[v];
  }
};

// A whole 8x8 block: the same samples with fixed-size copies; with V = 2 only
// the lower row of each pair is placed, as it overwrites the upper one.
template <class R>
void copyWholeBlock(const R &rd, const BlockArea &a, uint8_t *lb, uint8_t *cb, uint8_t *cr, const tav_qjx_Image *im,
                    uint32_t h, uint32_t v) {
  for (int32_t r = 0; r < 8; ++r) rd.luma8(lb + 8 * r, im, a.rowStart + r, a.colStart);
  const int32_t cc0 = a.colStart >> 1;
  for (int32_t k = 0; k < 4; ++k) {
    for (int32_t s = v == 2 ? 1 : 0; s < 2; ++s) {
      // With v = 2 each luminance block fills four chroma rows, the lower block starting at row 4:
      // i = 1, k = 3 gives row 7. With v = 1 there is one block row, so i is not needed.
      const int32_t dstRow = v == 2 ? 4 * a.i + k : 2 * k + s;
      uint8_t u[4], w[4];
      for (int32_t m = 0; m < 4; ++m) rd.chroma(im, a.rowStart + 2 * k + s, cc0 + m, &u[m], &w[m]);
      uint8_t *ub = cb + 8 * dstRow, *vb = cr + 8 * dstRow;
      // Four source chroma samples cover eight pixels. With h = 2 they fill the left or right half
      // of the row, chosen by j; with h = 1 each is doubled to fill all eight columns.
      if (h == 2) {
        std::memcpy(ub + 4 * a.j, u, 4), std::memcpy(vb + 4 * a.j, w, 4);
      } else {
        for (int32_t m = 0; m < 4; ++m) ub[2 * m] = ub[2 * m + 1] = u[m], vb[2 * m] = vb[2 * m + 1] = w[m];
      }
    }
  }
}

template <class R>
void copyBlock(const R &rd, const BlockArea &a, uint8_t *const *luma, uint8_t *cb, uint8_t *cr,
               const tav_qjx_Image *im, uint32_t h, uint32_t v) {
  uint8_t *lb = luma[2 * a.i + a.j];
  // An odd width still needs the chroma sample of its last pixel: nC = 5 uses 3 samples.
  const int32_t nC = a.colEnd - a.colStart, nChroma = (nC + 1) >> 1, cc0 = a.colStart >> 1;
  if (nC == 8 && a.rowEnd - a.rowStart == 8) {
    // This must be if constexpr: the branch uses kHalfHeight and rd.u, which not every reader has,
    // and is discarded for those.
    if constexpr (R::kSemiplanar) {
      const int32_t chromaRow = R::kHalfHeight ? a.rowStart >> 1 : a.rowStart;
      tav_qjx_JpegEncFunc_semiplanarBlock_NEON(row0(im, a.rowStart) + a.colStart, im->pitch0,
                                               im->plane1 + size_t(im->pitch1) * uint32_t(chromaRow) + uint32_t(a.colStart),
                                               im->pitch1, R::kHalfHeight, rd.u == 0, lb, cb, cr, h, v, a.i, a.j);
    } else {
      copyWholeBlock(rd, a, lb, cb, cr, im, h, v);
    }
    return;
  }
  for (int32_t r = a.rowStart; r < a.rowEnd; r += 2) {
    // An odd last row is paired with itself. With five valid rows, row 4 also fills block row 5,
    // which still lies in the block because br is then at most 6.
    const int32_t r2 = std::min(r + 1, a.rowEnd - 1), br = r - a.rowStart;
    rd.luma(lb + 8 * br, im, r, a.colStart, nC);
    rd.luma(lb + 8 * br + 8, im, r2, a.colStart, nC);
    // Chroma rows of image rows r (upper) and r2 (lower); with V = 2 both
    // land on one row and the lower one stays.
    const int32_t mr = 8 * a.i + br;
    // With v = 1 the two rows keep separate chroma rows; with v = 2 and i = 1, br = 6 gives mr =
    // 14 and both go to row 7.
    const int32_t upperRow = v == 1 ? mr : mr >> 1, lowerRow = v == 1 ? mr + 1 : mr >> 1;
    const int32_t srcRows[2] = {r, r2}, dstRows[2] = {upperRow, lowerRow};
    for (int s = 0; s < 2; ++s) {
      uint8_t *ub = cb + 8 * dstRows[s], *vb = cr + 8 * dstRows[s];
      for (int32_t k = 0; k < nChroma; ++k) {
        uint8_t cu, cv;
        rd.chroma(im, srcRows[s], cc0 + k, &cu, &cv);
        // nChroma is at most 4, so the half-row and the doubled form both stay within eight
        // columns.
        if (h == 2) {
          ub[4 * a.j + k] = cu, vb[4 * a.j + k] = cv;
        } else {
          ub[2 * k] = ub[2 * k + 1] = cu;
          vb[2 * k] = vb[2 * k + 1] = cv;
        }
      }
    }
  }
}

template <class R>
tav_qjx_Status copyMcu(uint8_t *const *luma, uint8_t *cb, uint8_t *cr, const tav_qjx_Image *im, int32_t xEnd,
                       int32_t yEnd, int32_t x, int32_t y, uint32_t h, uint32_t v) {
  // As in convertMcu, one reader serves the whole MCU, with any byte order resolved in its
  // constructor.
  const R rd(im);
  eachBlock(im, xEnd, yEnd, x, y, h, v, [&](const BlockArea &a) { copyBlock(rd, a, luma, cb, cr, im, h, v); });
  return TAV_QJX_OK;
}

}  // namespace

extern "C" {

TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageRgb565) {
  const Rgb565Reader rd(image);
  // Areas passed in are 1 to 8 columns wide, so the remainder test below means exactly eight.
  // Other areas, and all blocks with h = 2, take the scalar path.
  eachBlock(image, xEnd, yEnd, x, y, h, v, [&](const BlockArea &a) {
    // 8-wide blocks with eight image rows and columns go to the vector kernels.
    if (h == 1 && (a.colEnd - a.colStart) % 8 == 0 && image->width - a.colStart > 7 &&
        image->height - a.rowStart > 7) {
      // The kernels count chroma rows from the pointer they get, so it must start at this block's
      // share: row 4 for i = 1 and v = 2.
      const int32_t chromaRow = (8 * a.i) >> (v - 1);
      const tav_qjx_JpegEncFunc_Rgb565Block kernel =
          v == 1 ? tav_qjx_JpegEncFunc_Rgb565toImageYuv444_NEON : tav_qjx_JpegEncFunc_Rgb565toImageYuv422_NEON;
      kernel(luma[2 * a.i + a.j], cb + 8 * chromaRow, cr + 8 * chromaRow, image, a.colStart, a.rowStart, a.colEnd,
             a.rowEnd);
      return;
    }
    // The vector argument keeps its default of false, so convertBlock uses its scalar group or
    // per-pixel path.
    convertBlock(rd, a, luma, cb, cr, image, h, v);
  });
  return TAV_QJX_OK;
}

TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageRgb888) {
  return convertMcu<Rgb888Reader, true>(luma, cb, cr, image, xEnd, yEnd, x, y, h, v);
}
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageUint8888) {
  return convertMcu<Uint8888Reader, true>(luma, cb, cr, image, xEnd, yEnd, x, y, h, v);
}
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageRgb888_C) {
  return convertMcu<Rgb888Reader, false>(luma, cb, cr, image, xEnd, yEnd, x, y, h, v);
}
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageUint8888_C) {
  return convertMcu<Uint8888Reader, false>(luma, cb, cr, image, xEnd, yEnd, x, y, h, v);
}
// With no vector path for this reader, full blocks also go through the 2x2 averaging, even when h
// = v = 1.
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageYuv444Yuv) {
  return convertMcu<Yuv444Reader, false>(luma, cb, cr, image, xEnd, yEnd, x, y, h, v);
}
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageYuv422Interleaved) {
  return copyMcu<Yuv422InterleavedReader>(luma, cb, cr, image, xEnd, yEnd, x, y, h, v);
}
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageYuv422Planar) {
  return copyMcu<PlanarReader<false>>(luma, cb, cr, image, xEnd, yEnd, x, y, h, v);
}
// Chroma has a row for each image row here, so with v = 2 only the lower row of each pair
// survives.
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageYuv422Semiplanar) {
  return copyMcu<SemiplanarReader<false>>(luma, cb, cr, image, xEnd, yEnd, x, y, h, v);
}
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageYuv420Planar) {
  return copyMcu<PlanarReader<true>>(luma, cb, cr, image, xEnd, yEnd, x, y, h, v);
}
// Chroma is already at half height, so with v = 1 each source row is stored twice and with v = 2
// it is stored once.
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageYuv420Semiplanar) {
  return copyMcu<SemiplanarReader<true>>(luma, cb, cr, image, xEnd, yEnd, x, y, h, v);
}

}  // extern "C"
