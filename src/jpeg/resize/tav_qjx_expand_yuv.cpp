// Nearest and bilinear expansion kernels for the 4:2:2 and 4:2:0 YUV layouts.
// Luma and chroma of each logical row are resampled in two passes from the
// same source rows; lines are placed over the destination's allocated frame
// and a pair that a rectangle would leave half written is completed by
// copying the luma line into its partner (tav_qjx_yuv::Dest).
#include "jpeg/resize/tav_qjx_expand_kernels.h"
#include "jpeg/resize/tav_qjx_expand_walk.h"
#include "jpeg/resize/tav_qjx_yuv_lines.h"

using namespace tav_qjx_yuv;
using tav_qjx_expand::clampi;
using tav_qjx_expand::edgeAligned;
using tav_qjx_expand::q15;
using tav_qjx_expand::stepOf;
using tav_qjx_expand::wrapSub;

namespace {

// Luma samples of a line: the rectangle width rounded up to even, except for
// 4:2:2 lines that run down a column, where every row has its own chroma.
template <Layout L>
int32_t lumaCount(int32_t w, uint32_t rotation) {
  return (is420(L) || !(rotation & 1)) ? (w + 1) & ~1 : w;
}

template <Layout L>
tav_qjx_Status nearestYuv(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],
                          const tav_qjx_ExpandTransform &t, uint32_t rotation, int64_t offsetX,
                          int64_t offsetY) {
  if (rotation > 3) return TAV_QJX_OK;
  const Dest<L> d(dst, src->format, rotation);
  const Planes<L> s(src, src->format);
  const int32_t x0 = rect[0], y0 = rect[1], y1 = rect[3], w = rect[2] - rect[0];
  const int64_t step = stepOf(t.scaleX);
  const int32_t xs = edgeAligned(x0, offsetX, t.scaleX);
  const int32_t unit0 = (xs >> 15) >> 1, frac = xs & 0x7fff;
  const int32_t lastCol = t.srcWidth - 1, lastUnit = lastCol >> 1, lastRow = t.srcHeight - 1;
  const int32_t n = lumaCount<L>(w, rotation), m = (w + 1) >> 1;
  const bool down422 = !is420(L) && (rotation & 1);
  for (int32_t y = y0; y < y1; y++) {
    const int32_t row = clampi(edgeAligned(y, offsetY, t.scaleY) >> 15, 0, lastRow);
    int64_t pos = xs;
    for (int32_t i = 0; i < n; i++, pos += step)
      d.putLuma(x0 + i, y, *s.luma(int32_t(std::clamp<int64_t>(pos >> 15, 0, lastCol)), row));
    // 4:2:0 semiplanar takes each chroma row from the first line of its pair.
    // With an odd first line the last pair has no such line: the chroma line
    // before it is copied into it.
    const int32_t A = (rotation & 1) ? d.W : d.H;
    const bool copyOn = L == kSemiplanar420 && (y & 1) &&
                        ((y == A - 3 && (d.visibleAcross(dst) & 1)) || (y == y1 - 2 && (y1 & 1) && y <= A - 3));
    if (L != kSemiplanar420 || ((y - y0) & 1) == 0) {
      Chroma prev = {0, 0};
      for (int32_t k = 0; k < m; k++) {
        const int64_t u = unit0 + ((frac + int64_t(k) * step) >> 15);
        Chroma c = s.chroma(int32_t(std::clamp<int64_t>(u, 0, lastUnit)), row);
        // A lone last row of a 4:2:2 semiplanar column repeats the pair before it.
        if (L == kSemiplanar422 && down422 && (w & 1) && k == m - 1 && k > 0) c = prev;
        d.putChroma(x0 + 2 * k, y, c);
        if (down422 && 2 * k + 1 < n) d.putChroma(x0 + 2 * k + 1, y, c);
        if (copyOn) d.putChroma(x0 + 2 * k, y + 2, c);
        prev = c;
      }
    }
    if (d.completes() && d.needsPair(y, y1, d.visibleAcross(dst))) d.completePair(x0, n, y);
  }
  return TAV_QJX_OK;
}

inline uint8_t blend(uint32_t a, uint32_t b, uint8_t ul, uint8_t ur, uint8_t ll, uint8_t lr) {
  const uint32_t wul = (b * a) >> 8, wur = ((32768u - a) * b) >> 8, wll = ((32768u - b) * a) >> 8;
  const uint32_t wlr = 0x400000u - wul - wur - wll;
  return uint8_t((wul * ul + wur * ur + wll * ll + wlr * lr + 0x200000u) >> 22);
}

template <Layout L>
tav_qjx_Status bilinearYuv(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],
                           const tav_qjx_ExpandTransform &t, uint32_t rotation, int64_t offsetX,
                           int64_t offsetY) {
  int32_t xs = 0;
  if (tav_qjx_ImageSizeExpander_calcSrcXBeg(&xs, wrapSub(q15(rect[0]), offsetX), t.alignWidth,
                                            t.alignHeight, dst->width, dst->height,
                                            rotation) != TAV_QJX_OK)
    return TAV_QJX_E_ARG;
  const Dest<L> d(dst, src->format, rotation);
  const Planes<L> s(src, src->format);
  const int32_t x0 = rect[0], y1 = rect[3], w = rect[2] - rect[0];
  const int64_t step = stepOf(t.scaleX);
  const int32_t X = xs >> 15, frac = xs & 0x7fff;
  const int32_t lastCol = t.srcWidth - 1, lastUnit = lastCol >> 1, lastRow = src->height - 1;
  const int32_t left0 = X >> 1, right0 = L == kInterleaved422 ? (X >> 1) + 1 : (X + 1) >> 1;
  const int32_t n = lumaCount<L>(w, rotation), m = (w + 1) >> 1;
  const bool down422 = !is420(L) && (rotation & 1);
  for (int32_t y = rect[1]; y < y1; y++) {
    int32_t ys = 0;
    tav_qjx_ImageSizeExpander_calcSrcYBeg(&ys, wrapSub(q15(y), offsetY), t.alignWidth,
                                          t.alignHeight, dst->width, dst->height, rotation);
    const uint32_t b = 32768u - uint32_t(ys & 0x7fff);
    const int32_t up = clampi((ys >> 15) - 1, 0, lastRow), lo = clampi(ys >> 15, 0, lastRow);
    int64_t pos = xs;
    for (int32_t i = 0; i < n; i++, pos += step) {
      const int32_t c = int32_t(std::min<int64_t>(pos >> 15, lastCol));
      const int32_t c1 = int32_t(std::min<int64_t>((pos >> 15) + 1, lastCol));
      const uint32_t a = 32768u - uint32_t(pos & 0x7fff);
      d.putLuma(x0 + i, y, blend(a, b, *s.luma(c, up), *s.luma(c1, up), *s.luma(c, lo), *s.luma(c1, lo)));
    }
    for (int32_t k = 0; k < m; k++) {
      const int64_t p = frac + int64_t(k) * step;
      const int32_t moved = int32_t(std::min<int64_t>(p >> 15, lastUnit + 1));
      const int32_t l = std::min(left0 + moved, lastUnit), r = std::min(right0 + moved, lastUnit);
      const uint32_t a = 32768u - uint32_t(p & 0x7fff);
      const Chroma ul = s.chroma(l, up), ur = s.chroma(r, up), ll = s.chroma(l, lo), lr = s.chroma(r, lo);
      const Chroma c = {blend(a, b, ul.a, ur.a, ll.a, lr.a), blend(a, b, ul.b, ur.b, ll.b, lr.b)};
      d.putChroma(x0 + 2 * k, y, c);
      if (down422 && 2 * k + 1 < n) d.putChroma(x0 + 2 * k + 1, y, c);
    }
    if (d.completes() && d.needsPair(y, y1, d.visibleAcross(dst)))
      d.completePair(x0, L == kSemiplanar420 ? n : w, y);
  }
  return TAV_QJX_OK;
}

}  // namespace

extern "C" {

#define TAV_QJX_YUV_KERNELS(Name, Lay)                                                        \
  TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expand##Name) {                             \
    (void)stepMode;                                                                           \
    return nearestYuv<Lay>(dst, src, rect, *transform, rotation, offsetX, offsetY);           \
  }                                                                                           \
  TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expand##Name##_Bilinear) {                  \
    (void)stepMode;                                                                           \
    return bilinearYuv<Lay>(dst, src, rect, *transform, rotation, offsetX, offsetY);          \
  }

TAV_QJX_YUV_KERNELS(Yuv422Interleaved, kInterleaved422)
TAV_QJX_YUV_KERNELS(Yuv422Planar, kPlanar422)
TAV_QJX_YUV_KERNELS(Yuv422Semiplanar, kSemiplanar422)
TAV_QJX_YUV_KERNELS(Yuv420Planar, kPlanar420)
TAV_QJX_YUV_KERNELS(Yuv420Semiplanar, kSemiplanar420)
#undef TAV_QJX_YUV_KERNELS

}  // extern "C"
