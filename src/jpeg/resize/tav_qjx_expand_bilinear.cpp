// Bilinear expansion kernels for the packed formats: a centre-aligned 2 x 2
// neighbourhood per output pixel. The 3-byte and 32-bit kernels truncate, the
// RGB565 kernel rounds each field in its own precision.
#include "jpeg/base/tav_qjx_image_helpers.h"
#include "jpeg/resize/tav_qjx_expand_kernels.h"
#include "jpeg/resize/tav_qjx_expand_walk.h"

using namespace tav_qjx_expand;

namespace {

// The weights add up to at most 0x400000 (1 << 22), so 8-bit samples stay below 2^32 and a shift
// by 22 restores their scale. At the exact centre each weight is 1 << 20: samples 10, 20, 30 and
// 40 give 25.
inline uint32_t blend(const Weights &w, uint32_t ul, uint32_t ur, uint32_t ll, uint32_t lr) {
  return w.ul * ul + w.ur * ur + w.ll * ll + w.lr * lr;
}

// Assembled from bytes, low byte first, so neither the alignment of p nor the host's byte order
// matters.
inline uint32_t load565(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_ImageSizeExpander_getUint8888Index(uint32_t *b, uint32_t *g, uint32_t *r,
                                                          uint32_t *a, uint32_t format) {
  return tav_qjx_ImageUint8888_getUint8888Index(b, g, r, a, format);
}

TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint888_Bilinear_sub) {
  const bool ok = bilinearPacked<3, 3>(
      dst, src, rect, transform, rotation, offsetX, offsetY, dstWidth, dstHeight, stepMode, stepX,
      stepY,
      [](uint8_t *d, const uint8_t *ul, const uint8_t *ur, const uint8_t *ll, const uint8_t *lr,
         const Weights &w) {
        // Truncated weights can sum to slightly less than 1 << 22, so a flat area of 255 may come
        // out as 254.
        for (int k = 0; k < 3; k++) d[k] = uint8_t(blend(w, ul[k], ur[k], ll[k], lr[k]) >> 22);
      });
  // Unlike in the nearest kernels, a rotation above 3 is an error here.
  return ok ? TAV_QJX_OK : TAV_QJX_E_ARG;
}

TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint8888_Bilinear_sub) {
  uint32_t ib, ig, ir, ia;
  // One set of byte positions serves both reading and writing, so the two formats must be the
  // same.
  if (src->format != dst->format ||
      tav_qjx_ImageSizeExpander_getUint8888Index(&ib, &ig, &ir, &ia, src->format) != TAV_QJX_OK)
    return TAV_QJX_E_ARG;
  const uint32_t chans[3] = {ib, ig, ir};
  const bool ok = bilinearPacked<4, 4>(
      dst, src, rect, transform, rotation, offsetX, offsetY, dstWidth, dstHeight, stepMode, stepX,
      stepY,
      [&](uint8_t *d, const uint8_t *ul, const uint8_t *ur, const uint8_t *ll, const uint8_t *lr,
          const Weights &w) {
        for (uint32_t k : chans) d[k] = uint8_t(blend(w, ul[k], ur[k], ll[k], lr[k]) >> 22);
        // Alpha is not blended but taken from the upper left neighbour.
        d[ia] = ul[ia];
      });
  return ok ? TAV_QJX_OK : TAV_QJX_E_ARG;
}

TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandRgb565_Bilinear_sub) {
  const bool ok = bilinearPacked<2, 2>(
      dst, src, rect, transform, rotation, offsetX, offsetY, dstWidth, dstHeight, stepMode, stepX,
      stepY,
      [](uint8_t *d, const uint8_t *pul, const uint8_t *pur, const uint8_t *pll,
         const uint8_t *plr, const Weights &w) {
        const uint32_t ul = load565(pul), ur = load565(pur), ll = load565(pll), lr = load565(plr);
        // Fields are blended separately so that no carry crosses between them. Adding half of 1 <<
        // 22 rounds to nearest, and the result cannot exceed the mask: four samples of 31 give 31.
        auto field = [&](int shift, uint32_t mask) {
          return (blend(w, (ul >> shift) & mask, (ur >> shift) & mask, (ll >> shift) & mask,
                        (lr >> shift) & mask) + 0x200000u) >> 22;
        };
        const uint32_t v = field(11, 31) << 11 | field(5, 63) << 5 | field(0, 31);
        d[0] = uint8_t(v);
        d[1] = uint8_t(v >> 8);
      });
  return ok ? TAV_QJX_OK : TAV_QJX_E_ARG;
}

// With both steps at 1 the lattice has no shift in any stepMode, so these kernels address every
// destination pixel of the rectangle.
TAV_QJX_EXPAND_KERNEL_OF_ROW_WRITER(tav_qjx_ImageSizeExpander_expandRgb565_Bilinear)
TAV_QJX_EXPAND_KERNEL_OF_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint888_Bilinear)
TAV_QJX_EXPAND_KERNEL_OF_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint8888_Bilinear)

}  // extern "C"
