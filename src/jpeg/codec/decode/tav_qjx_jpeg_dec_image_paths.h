// Geometry and sample addressing shared by every decoder output class. The
// paths gather, for each output row run of one block, the luma and chroma
// sample of every written pixel (replicated, never interpolated) and hand the
// run to the class's row writer; the classes only know their pixel layout.
//
// A class M provides:
//   struct Ctx { Ctx(tav_qjx_Image *, const uint8_t *clamp); }
//   static void row(Ctx &, int y, int xs, int n, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
//                   Chroma mode, bool chromaRow);
//   static void rowPair(Ctx &, int y, int xs, int n, rows y and y + 1 of samples, bool chromaRow2);
//   static void eighth(Ctx &, int x, int y, uint8_t Y, uint8_t Cb, uint8_t Cr);
//   static bool pixelRow(Ctx &, int x, int y, int n, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr);
//     (n pixels of a row, a sample of each plane per pixel, in one step: the bytes
//     eighth writes for them; false: pixel by pixel)
//   static bool block(Ctx &, const uint8_t *luma, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v);
//     (a whole 8 x 8 block at scale 1/1; false leaves the block to the row paths)
//   static bool mcu(Ctx &, uint8_t *const *luma, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v);
//     (a whole MCU at scale 1/1 in one step, the bytes of its blocks; false: block by block)
//   static bool mcuScaled(Ctx &, uint8_t *const *luma, const uint8_t *cb, const uint8_t *cr, int x, int y,
//                         int h, int v, int n);
//     (a whole MCU of n x n samples per block, n = 4 or 2, and n = 8 for classes without block
//     kernels, lying inside the image: the bytes the row paths write for it; false: the row paths)
//   static bool grayBlock(Ctx &, const uint8_t *luma, int x, int y, int n);
//     (an n x n block of a grayscale picture, chroma 128, lying inside the image,
//     n = 8, 4 or 2: the bytes the paths above write for it; false: those paths)
//   static constexpr int kBlockRoom (0: no block kernels), bool kIs420, bool kAllRowsChroma;
//   static constexpr bool kPairedRows: the class also writes a row pair that starts on an even
//     column straight from the block rows, one chroma sample per pixel pair:
//     static void rowPairPaired(Ctx &, int y, int xs, int n, const uint8_t *Y0, const uint8_t *Y1,
//                               const uint8_t *Cb0, const uint8_t *Cr0, const uint8_t *Cb1,
//                               const uint8_t *Cr1, bool chromaRow2)
//     with exactly the bytes that rowPair writes for the same samples;
//   static void copyLumaRow(Ctx &, int from, int to, int xs, int n)   (4:2:0 classes)
#pragma once
#include <algorithm>
#include <cstdint>
#include "jpeg/base/tav_qjx_image.h"

namespace tav_qjx_dec_out {

// How the classes with one chroma pair per two pixels pick the pair's chroma.
enum class Chroma {
  kFirst,     // the samples current at the pair's first written pixel
  kMean,      // the mean of the pair's two pixels' samples, rounded down
  kPerPixel,  // semi-planar only: each pixel writes its own chroma byte
};

inline int shiftOf(int f) { return f >= 4 ? 2 : (f >= 2 ? 1 : 0); }

// One row of per-pixel samples through the class's vector row writer where it
// has one (the same bytes), else through its row writer.
template <class M>
inline void pixelsOfRow(typename M::Ctx &ctx, int y, int xs, int n, const uint8_t *Y, const uint8_t *Cb,
                        const uint8_t *Cr, Chroma mode, bool chromaRow) {
  if (!M::pixelRow(ctx, xs, y, n, Y, Cb, Cr)) M::row(ctx, y, xs, n, Y, Cb, Cr, mode, chromaRow);
}

template <class M>
void toImageAll(tav_qjx_Image *image, uint8_t *const *comp[3], const tav_qjx_Rect *r, const int32_t hf[3],
                const int32_t vf[3], uint32_t scale, const uint8_t *clamp) {
  typename M::Ctx ctx(image, clamp);
  const int hmax = std::max({hf[0], hf[1], hf[2]}), vmax = std::max({vf[0], vf[1], vf[2]});
  const int bs = 8 >> scale;
  const int aw = static_cast<int>(image->allocWidth), ah = static_cast<int>(image->allocHeight);
  const int xclip = std::min(r->x1, aw), yclip = std::min(r->y1, ah);
  int sx[3], sy[3];
  for (int c = 0; c < 3; ++c) {
    sx[c] = shiftOf(hmax) - shiftOf(hf[c]);
    sy[c] = shiftOf(vmax) - shiftOf(vf[c]);
  }
  uint8_t vals[3][8];
  for (int by = 0; by < vmax; ++by) {
    const int ystart = r->y0 + by * bs, ys = std::max(ystart, 0), ye = std::min(ystart + bs, yclip);
    if (ys >= ah) continue;
    for (int bx = 0; bx < hmax; ++bx) {
      const int xstart = r->x0 + bx * bs, xs = std::max(xstart, 0), xe = std::min(xstart + bs, xclip);
      if (xs >= aw || xs >= xe) continue;
      const int n = xe - xs, dx0 = xs - xstart;
      for (int y = ys; y < ye; ++y) {
        const int dy = y - ystart;
        for (int c = 0; c < 3; ++c) {
          const uint8_t *blk = comp[c][(by >> sy[c]) * hf[c] + (bx >> sx[c])];
          const int row = ((bs * (by & ((1 << sy[c]) - 1))) >> sy[c]) + (dy >> sy[c]);
          const int col = ((bs * (bx & ((1 << sx[c]) - 1))) >> sx[c]) + (dx0 >> sx[c]);
          const uint8_t *p = blk + 8 * row + col;
          const int reload = (1 << sx[c]) - 1;
          int counter = reload;
          for (int k = 0; k < n; ++k) {
            vals[c][k] = *p;
            if (counter == 0) {
              ++p;
              counter = reload;
            } else {
              --counter;
            }
          }
        }
        M::row(ctx, y, xs, n, vals[0], vals[1], vals[2], Chroma::kPerPixel, M::kAllRowsChroma || (y & 1) == 0);
      }
    }
  }
}

template <class M>
void toImageEighth(tav_qjx_Image *image, uint8_t *const *luma, uint8_t *const *cb, uint8_t *const *cr,
                   const tav_qjx_Rect *r, int h0, int v0, const uint8_t *clamp) {
  typename M::Ctx ctx(image, clamp);
  const int aw = static_cast<int>(image->allocWidth), ah = static_cast<int>(image->allocHeight);
  // The pixels inside the image, in the same order; the chroma is the MCU's one
  // sample pair (held in locals, so its terms can be formed once).
  const int i0 = std::max(0, -r->x0), i1 = std::min({h0, r->x1 - r->x0, aw - r->x0});
  const int j0 = std::max(0, -r->y0), j1 = std::min({v0, r->y1 - r->y0, ah - r->y0});
  const uint8_t u = cb[0][0], v = cr[0][0];
  for (int j = j0; j < j1; ++j)
    for (int i = i0; i < i1; ++i) M::eighth(ctx, r->x0 + i, r->y0 + j, luma[j * h0 + i][0], u, v);
}

template <class M>
void toImageRow(tav_qjx_Image *image, int x, int y, int n, const uint8_t *luma, const uint8_t *cb,
                      const uint8_t *cr, const uint8_t *clamp) {
  typename M::Ctx ctx(image, clamp);
  if (M::pixelRow(ctx, x, y, n, luma, cb, cr)) return;
  for (int i = 0; i < n; ++i) M::eighth(ctx, x + i, y, luma[i], cb[i], cr[i]);
}

// The MCU block by block with clipping, and row by row where a block is not
// whole (out of line: the whole-block path stays small).
template <class M>
[[gnu::noinline]] void toImageClipped(tav_qjx_Image *image, uint8_t *const *luma, uint8_t *const *cb,
                                      uint8_t *const *cr, const tav_qjx_Rect *r, int h0, int v0, uint32_t scale,
                                      const uint8_t *clamp) {
  typename M::Ctx ctx(image, clamp);
  const int bs = 8 >> scale;
  const int aw = static_cast<int>(image->allocWidth), ah = static_cast<int>(image->allocHeight);
  const int xclip = std::min(r->x1, aw), yclip = std::min(r->y1, ah);
  const int hs = h0 - 1, vs = v0 - 1;  // chroma shifts: 0 or 1
  uint8_t cb0[8], cr0[8], cb1[8], cr1[8];
  for (int by = 0; by < v0; ++by) {
    const int ystart = r->y0 + by * bs, ys = std::max(ystart, 0), ye = std::min(ystart + bs, yclip);
    if (ys >= ah || ys >= ye) continue;
    for (int bx = 0; bx < h0; ++bx) {
      const int xstart = r->x0 + bx * bs, xs = std::max(xstart, 0), xe = std::min(xstart + bs, xclip);
      if (xs >= aw || xs >= xe) continue;
      const uint8_t *lb = luma[by * h0 + bx];
      // Whole block to the vector kernel.
      if (M::kBlockRoom > 0 && scale == 0 && xstart >= 0 && ystart >= 0 && image->width - xs >= M::kBlockRoom &&
          image->height - ys >= M::kBlockRoom) {
        const int off = 32 * by + ((8 * bx) >> hs);
        if (M::block(ctx, lb, cb[0] + off, cr[0] + off, xs, ys, h0, v0)) continue;
      }
      const int n = xe - xs, dx0 = xs - xstart;
      auto chromaOff = [&](int y) {
        return (32 >> scale) * by + ((y - ystart) >> vs) * 8 + ((bx * bs + dx0) >> hs);
      };
      // The samples of every written pixel of one row: luma is always a run
      // of the block row; chroma too when it is not subsampled, otherwise each
      // sample is repeated for the two pixels it serves.
      struct Run {
        const uint8_t *y, *cb, *cr;
      };
      auto gather = [&](int dy, int off, uint8_t *cbv, uint8_t *crv) {
        Run run{lb + 8 * dy + dx0, cb[0] + off, cr[0] + off};
        if (hs != 0) {
          if (n == 8) {  // a whole block row: a loop of fixed length, unrolled
            for (int k = 0; k < 8; ++k) {
              cbv[k] = run.cb[k >> 1];
              crv[k] = run.cr[k >> 1];
            }
          } else {
            for (int k = 0; k < n; ++k) {
              cbv[k] = run.cb[k >> 1];
              crv[k] = run.cr[k >> 1];
            }
          }
          run.cb = cbv;
          run.cr = crv;
        }
        return run;
      };
      if (n % 2 == 0 && (ye - ys) % 2 == 0 && h0 == 2) {  // row pairs
        for (int y = ys; y < ye; y += 2) {
          const int dy = y - ystart, off = chromaOff(y), off1 = off + (v0 == 1 ? 8 : 0);
          if constexpr (M::kPairedRows) {
            if ((xs & 1) == 0) {  // one chroma sample per pixel pair of the image's pair grid
              M::rowPairPaired(ctx, y, xs, n, lb + 8 * dy + dx0, lb + 8 * (dy + 1) + dx0, cb[0] + off, cr[0] + off,
                               cb[0] + off1, cr[0] + off1, !M::kIs420);
              continue;
            }
          }
          const Run r0 = gather(dy, off, cb0, cr0), r1 = gather(dy + 1, off1, cb1, cr1);
          M::rowPair(ctx, y, xs, n, r0.y, r0.cb, r0.cr, r1.y, r1.cb, r1.cr, !M::kIs420);
        }
      } else if (M::kIs420) {  // single rows, stepped in pairs sharing one chroma row
        for (int y = ys; y < ye; y += 2) {
          const int dy = y - ystart, off = chromaOff(y);
          const Run r0 = gather(dy, off, cb0, cr0);
          M::row(ctx, y, xs, n, r0.y, r0.cb, r0.cr, Chroma::kMean, true);
          if (y + 1 < ye) {
            const Run r1 = gather(dy + 1, off, cb1, cr1);
            M::row(ctx, y + 1, xs, n, r1.y, r1.cb, r1.cr, Chroma::kMean, false);
          } else if (y + 1 == image->height && (image->height & 1) != 0 && y + 1 < ah) {
            M::copyLumaRow(ctx, y, y + 1, xs, n);  // the padding row repeats the last row
          }
        }
      } else {
        for (int y = ys; y < ye; ++y) {
          const Run r0 = gather(y - ystart, chromaOff(y), cb0, cr0);
          pixelsOfRow<M>(ctx, y, xs, n, r0.y, r0.cb, r0.cr, Chroma::kMean, true);
        }
      }
    }
  }
}

// Inline in every slot that takes it (the per-MCU call is the hot one).
template <class M>
[[gnu::always_inline]] inline void toImageFast(tav_qjx_Image *image, uint8_t *const *luma, uint8_t *const *cb, uint8_t *const *cr,
                 const tav_qjx_Rect *r, int h0, int v0, uint32_t scale, const uint8_t *clamp) {
  if (scale == 3) {
    toImageEighth<M>(image, luma, cb, cr, r, h0, v0, clamp);
    return;
  }
  typename M::Ctx ctx(image, clamp);
  // A whole MCU inside the image at a scale the block kernels do not serve.
  if ((scale > 0 || M::kBlockRoom == 0) && r->x0 >= 0 && r->y0 >= 0 &&
      r->x0 + ((8 * h0) >> scale) <= std::min(r->x1, image->width) &&
      r->y0 + ((8 * v0) >> scale) <= std::min(r->y1, image->height) &&
      M::mcuScaled(ctx, luma, cb[0], cr[0], r->x0, r->y0, h0, v0, 8 >> scale))
    return;
  // An MCU whose every block goes to the block kernel (the common case inside
  // the picture): the same calls as the clipped path without its clipping.
  if (M::kBlockRoom > 0 && scale == 0 && r->x0 >= 0 && r->y0 >= 0) {
    const int hs = h0 - 1;
    const int xl = r->x0 + 8 * hs, yl = r->y0 + 8 * (v0 - 1);  // the last block's corner
    const int xclip = std::min(r->x1, static_cast<int>(image->allocWidth));
    const int yclip = std::min(r->y1, static_cast<int>(image->allocHeight));
    if (image->width - xl >= M::kBlockRoom && image->height - yl >= M::kBlockRoom && xclip > xl && yclip > yl) {
      if (M::mcu(ctx, luma, cb[0], cr[0], r->x0, r->y0, h0, v0)) return;
      if (h0 == 1 && v0 == 1 && M::block(ctx, luma[0], cb[0], cr[0], r->x0, r->y0, 1, 1)) return;  // one block
      bool all = true;
      for (int by = 0; by < v0; ++by)
        for (int bx = 0; bx < h0; ++bx) {
          const int off = 32 * by + ((8 * bx) >> hs);
          all = M::block(ctx, luma[by * h0 + bx], cb[0] + off, cr[0] + off, r->x0 + 8 * bx, r->y0 + 8 * by, h0, v0) &&
                all;
        }
      if (all) return;
    }
  }
  toImageClipped<M>(image, luma, cb, cr, r, h0, v0, scale, clamp);  // its own context: this one stays in registers
}

// A grayscale picture (one component, chroma blocks of 128): an MCU of one
// block lying inside the image at 1/1, 1/2 or 1/4 through the class's gray
// block, everything else through the paths of three components.
template <class M>
void toImageGray(tav_qjx_Image *image, uint8_t *const *luma, uint8_t *const *cb, uint8_t *const *cr,
                 const tav_qjx_Rect *r, int h0, int v0, uint32_t scale, const uint8_t *clamp) {
  const int bs = 8 >> scale;
  if (scale < 3 && h0 == 1 && v0 == 1 && r->x0 >= 0 && r->y0 >= 0 && r->x0 + bs <= std::min(r->x1, image->width) &&
      r->y0 + bs <= std::min(r->y1, image->height)) {
    typename M::Ctx ctx(image, clamp);
    if (M::grayBlock(ctx, luma[0], r->x0, r->y0, bs)) return;
  }
  toImageFast<M>(image, luma, cb, cr, r, h0, v0, scale, clamp);
}

// The default pair of rows: row y, then row y + 1 (chroma rows as told), each
// through the vector row writer where the class has one.
template <class M>
void rowPairDefault(typename M::Ctx &ctx, int y, int xs, int n, const uint8_t *y0, const uint8_t *cb0,
                    const uint8_t *cr0, const uint8_t *y1, const uint8_t *cb1, const uint8_t *cr1,
                    bool chromaRow2) {
  pixelsOfRow<M>(ctx, y, xs, n, y0, cb0, cr0, Chroma::kFirst, true);
  if (chromaRow2)
    pixelsOfRow<M>(ctx, y + 1, xs, n, y1, cb1, cr1, Chroma::kFirst, true);
  else
    M::row(ctx, y + 1, xs, n, y1, cb1, cr1, Chroma::kFirst, false);
}

}  // namespace tav_qjx_dec_out

// The four slot functions of one class over the shared paths.
#define TAV_QJX_DEC_IMAGE_FUNC_DEFINE(cls, M)                                                                 \
  tav_qjx_Status cls##_clearImage(tav_qjx_Image *image, const tav_qjx_Rect *rect) {                           \
    M::clear(image, rect);                                                                                    \
    return TAV_QJX_OK;                                                                                        \
  }                                                                                                           \
  tav_qjx_Status cls##_toImageAll(tav_qjx_Image *image, uint8_t *const luma[4], uint8_t *const cb[4],         \
                                  uint8_t *const cr[4], const tav_qjx_Rect *rect, int32_t h0, int32_t v0,     \
                                  int32_t h1, int32_t v1, int32_t h2, int32_t v2, uint32_t scale,             \
                                  const uint8_t *clamp) {                                                     \
    uint8_t *const *comp[3] = {luma, cb, cr};                                                                 \
    const int32_t hf[3] = {h0, h1, h2}, vf[3] = {v0, v1, v2};                                                 \
    tav_qjx_dec_out::toImageAll<M>(image, comp, rect, hf, vf, scale, clamp);                                  \
    return TAV_QJX_OK;                                                                                        \
  }                                                                                                           \
  tav_qjx_Status cls##_toImageFast(tav_qjx_Image *image, uint8_t *const luma[4], uint8_t *const cb[4],        \
                                   uint8_t *const cr[4], const tav_qjx_Rect *rect, int32_t h0, int32_t v0,    \
                                   int32_t, int32_t, int32_t, int32_t, uint32_t scale, const uint8_t *clamp) { \
    tav_qjx_dec_out::toImageFast<M>(image, luma, cb, cr, rect, h0, v0, scale, clamp);                         \
    return TAV_QJX_OK;                                                                                        \
  }                                                                                                           \
  tav_qjx_Status cls##_toImageGray(tav_qjx_Image *image, uint8_t *const luma[4], uint8_t *const cb[4],        \
                                   uint8_t *const cr[4], const tav_qjx_Rect *rect, int32_t h0, int32_t v0,    \
                                   int32_t, int32_t, int32_t, int32_t, uint32_t scale, const uint8_t *clamp) { \
    tav_qjx_dec_out::toImageGray<M>(image, luma, cb, cr, rect, h0, v0, scale, clamp);                         \
    return TAV_QJX_OK;                                                                                        \
  }                                                                                                           \
  tav_qjx_Status cls##_toImageEighth(tav_qjx_Image *image, uint8_t *const luma[4], uint8_t *const cb[4],      \
                                     uint8_t *const cr[4], const tav_qjx_Rect *rect, int32_t h0, int32_t v0,  \
                                     const uint8_t *clamp) {                                                  \
    tav_qjx_dec_out::toImageEighth<M>(image, luma, cb, cr, rect, h0, v0, clamp);                              \
    return TAV_QJX_OK;                                                                                        \
  }                                                                                                           \
  tav_qjx_Status cls##_toImageRow(tav_qjx_Image *image, int32_t x, int32_t y, int32_t n,               \
                                        const uint8_t *luma, const uint8_t *cb, const uint8_t *cr,           \
                                        const uint8_t *clamp) {                                              \
    tav_qjx_dec_out::toImageRow<M>(image, x, y, n, luma, cb, cr, clamp);                                \
    return TAV_QJX_OK;                                                                                        \
  }
