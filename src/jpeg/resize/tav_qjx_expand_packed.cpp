// Nearest expansion kernels for the packed formats: RGB565, the 3-byte
// formats and the twelve 32-bit orders. Pixels are copied unchanged.
#include <cstring>

#include "jpeg/resize/tav_qjx_expand_kernels.h"
#include "jpeg/resize/tav_qjx_expand_walk.h"

using namespace tav_qjx_expand;

namespace {

template <uint32_t bpp>
tav_qjx_Status copyNearest(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],
                           const tav_qjx_ExpandTransform &t, uint32_t rotation, int64_t offsetX,
                           int64_t offsetY, uint32_t dstWidth, uint32_t dstHeight,
                           uint32_t stepMode, uint32_t stepX, uint32_t stepY) {
  const bool drawn = nearestPacked<bpp, bpp>(
      dst, src, rect, t, rotation, offsetX, offsetY, dstWidth, dstHeight, stepMode, stepX, stepY,
      [](uint8_t *d, const uint8_t *s) { std::memcpy(d, s, bpp); });
  // A rotation above 3 draws nothing and is not an error here; a lattice
  // that would leave the destination is.
  return drawn || rotation > 3 ? TAV_QJX_OK : TAV_QJX_E_ARG;
}

}  // namespace

extern "C" {

TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandRgb565_sub) {
  return copyNearest<2>(dst, src, rect, transform, rotation, offsetX, offsetY, dstWidth,
                        dstHeight, stepMode, stepX, stepY);
}

TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint888_sub) {
  return copyNearest<3>(dst, src, rect, transform, rotation, offsetX, offsetY, dstWidth,
                        dstHeight, stepMode, stepX, stepY);
}

TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint8888_sub) {
  if (src->format != dst->format) return TAV_QJX_E_ARG;
  return copyNearest<4>(dst, src, rect, transform, rotation, offsetX, offsetY, dstWidth,
                        dstHeight, stepMode, stepX, stepY);
}

TAV_QJX_EXPAND_KERNEL_OF_ROW_WRITER(tav_qjx_ImageSizeExpander_expandRgb565)
TAV_QJX_EXPAND_KERNEL_OF_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint888)
TAV_QJX_EXPAND_KERNEL_OF_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint8888)

}  // extern "C"
