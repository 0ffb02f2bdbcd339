// Reduction kernels for the 4:2:2 and 4:2:0 YUV layouts: luma and chroma of
// each destination row are averaged in two area walks over the same source
// rows (the chroma walk takes each chroma sample as one source unit and each
// destination chroma unit as one destination unit, with the luma walk's start
// and ratio), then placed over the destination's allocated frame like the
// expansion kernels' lines, except that a line starting at an odd x0 is
// moved by one pixel onto whole chroma units (placementShift).
#include "jpeg/resize/tav_qjx_image_size_reducer.h"
#include "jpeg/resize/tav_qjx_reduce_walk.h"
#include "jpeg/resize/tav_qjx_yuv_lines.h"

using namespace tav_qjx_yuv;
using namespace tav_qjx_reduce;

namespace {

// Logical shift of the placement of every line of a rectangle that starts at
// an odd x0, so that the values land on whole chroma units:
// - 4:2:2 interleaved, rotations 0 and 2: the line starts at the pixel group
//   of x0, i.e. at x0 rounded down to even;
// - 4:2:0, rotation 1: a run whose first row (allocated height - 1 - x0) is
//   even and whose last row (first - n + 1) is odd and not negative starts
//   one row higher, luma and chroma;
// - 4:2:0, rotation 3: the luma run starts at row x0 - 1 (its chroma row is
//   that of x0 either way).
// A shifted line can still reach past the allocated frame; those writes are
// dropped by Dest.
template <Layout L>
int32_t placementShift(int32_t x0, int32_t n, uint32_t rotation, int32_t allocHeight) {
  if (L == kInterleaved422 && !(rotation & 1)) return (x0 & ~1) - x0;
  if (!is420(L)) return 0;
  if (rotation == 1) {
    const int32_t first = allocHeight - 1 - x0, last = first - n + 1;
    return (!(first & 1) && (last & 1) && last >= 0) ? 1 : 0;
  }
  if (rotation == 3) return (x0 & 1) ? -1 : 0;
  return 0;
}

template <Layout L>
tav_qjx_Status reduceYuv(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],
                         int32_t rX, int32_t rY, uint32_t rotation, int32_t oX, int32_t oY,
                         uint32_t *acc, int32_t srcWidth, int32_t srcHeight) {
  if (rotation > 3) return TAV_QJX_OK;
  const Dest<L> d(dst, src->format, rotation);
  const Planes<L> s(src, src->format);
  const int32_t x0 = rect[0], y1 = rect[3], w = rect[2] - rect[0];
  const int32_t n = (is420(L) || !(rotation & 1)) ? (w + 1) & ~1 : w;
  const int32_t pairs = (w + 1) >> 1;
  const int32_t xPlace = x0 + placementShift<L>(x0, n, rotation, d.H);  // where value 0 is placed
  const Start sx = startOf(x0, rX, oX);
  const Start sc = {sx.index >> 1, sx.cover};
  const int32_t lastCol = srcWidth - 1, lastUnit = lastCol >> 1;
  // Odd destinations repeat the last luma value and the last chroma pair.
  const bool oddDst = (dst->width & 1) || (dst->height & 1);
  const int32_t nFill = oddDst && n >= 2 ? n - 1 : n;
  const int32_t pFill = oddDst && pairs >= 2 ? pairs - 1 : pairs;
  uint32_t *luma = acc, *chroma = acc + n;
  for (int32_t y = rect[1]; y < y1; y++) {
    std::memset(acc, 0, sizeof(uint32_t) * size_t(n + 2 * pairs));
    walkRows(y, rY, oY, srcHeight - 1, [&](int32_t r, uint32_t v) {
      walkRow<1>(luma, nFill, sx, rX, lastCol, v,
                 [&](uint32_t *a, int32_t c, uint32_t wt) { a[0] += *s.luma(c, r) * wt; });
      walkRow<2>(chroma, pFill, sc, rX, lastUnit, v, [&](uint32_t *a, int32_t u, uint32_t wt) {
        const Chroma c = s.chroma(u, r);
        a[0] += c.a * wt;
        a[1] += c.b * wt;
      });
    });
    for (int32_t i = 0; i < n; i++) d.putLuma(xPlace + i, y, uint8_t(luma[std::min(i, nFill - 1)] >> 24));
    for (int32_t k = 0; k < pairs; k++) {
      const uint32_t *a = chroma + 2 * std::min(k, pFill - 1);
      const Chroma c = {uint8_t(a[0] >> 24), uint8_t(a[1] >> 24)};
      d.putChroma(xPlace + 2 * k, y, c);
      if (!is420(L) && (rotation & 1) && 2 * k + 1 < n) d.putChroma(xPlace + 2 * k + 1, y, c);
    }
    if (d.completes() && d.needsPair(y, y1, d.visibleAcross(dst))) d.completePair(xPlace, n, y);
  }
  return TAV_QJX_OK;
}

}  // namespace

extern "C" {

#define TAV_QJX_REDUCE_YUV(Name, Lay)                                                          \
  TAV_QJX_REDUCE_KERNEL(tav_qjx_ImageSizeReducer_reduce##Name) {                               \
    (void)stepMode;                                                                            \
    return reduceYuv<Lay>(dst, src, rect, ratioX, ratioY, rotation, offsetX, offsetY,          \
                          lineBuffer, srcWidth, srcHeight);                                    \
  }
TAV_QJX_REDUCE_YUV(Yuv422Interleaved, kInterleaved422)
TAV_QJX_REDUCE_YUV(Yuv422Planar, kPlanar422)
TAV_QJX_REDUCE_YUV(Yuv422Semiplanar, kSemiplanar422)
TAV_QJX_REDUCE_YUV(Yuv420Planar, kPlanar420)
TAV_QJX_REDUCE_YUV(Yuv420Semiplanar, kSemiplanar420)
#undef TAV_QJX_REDUCE_YUV

}  // extern "C"
