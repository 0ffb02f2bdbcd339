// The expander's kernels, one per format family and sampling, all of the form
// tav_qjx_ExpandKernel. The packed kernels forward to a row writer (_sub) that
// also takes the destination size and the lattice steps.
#pragma once
#include "jpeg/resize/tav_qjx_image_size_expander.h"

extern "C" {

#define TAV_QJX_EXPAND_KERNEL(name)                                                           \
  tav_qjx_Status name(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],    \
                      const tav_qjx_ExpandTransform *transform, uint32_t rotation,            \
                      int64_t offsetX, int64_t offsetY, uint32_t stepMode)
#define TAV_QJX_EXPAND_ROW_WRITER(name)                                                       \
  tav_qjx_Status name(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],    \
                      tav_qjx_ExpandTransform transform, uint32_t rotation, int64_t offsetX,  \
                      int64_t offsetY, uint32_t dstWidth, uint32_t dstHeight,                 \
                      uint32_t stepMode, uint32_t stepX, uint32_t stepY)
// Defines kernel `name` as its row writer name##_sub run over the whole
// destination with unit steps.
#define TAV_QJX_EXPAND_KERNEL_OF_ROW_WRITER(name)                                             \
  TAV_QJX_EXPAND_KERNEL(name) {                                                               \
    return name##_sub(dst, src, rect, *transform, rotation, offsetX, offsetY,                 \
                      uint32_t(dst->width), uint32_t(dst->height), stepMode, 1, 1);           \
  }

// Nearest, packed formats.
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandRgb565);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandUint888);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandUint8888);
TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandRgb565_sub);
TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint888_sub);
TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint8888_sub);

// Bilinear, packed formats.
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandRgb565_Bilinear);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandUint888_Bilinear);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandUint8888_Bilinear);
TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandRgb565_Bilinear_sub);
TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint888_Bilinear_sub);
TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint8888_Bilinear_sub);
// Byte positions of B, G, R, A in a 32-bit pixel; 0x80000010 outside 3-14.
tav_qjx_Status tav_qjx_ImageSizeExpander_getUint8888Index(uint32_t *b, uint32_t *g, uint32_t *r,
                                                          uint32_t *a, uint32_t format);

// RGB888 source into dithered RGB565.
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandUint888WithDither);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandUint888_BilinearWithDither);
TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint888WithDither_sub);
TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint888_BilinearWithDither_sub);

// YUV layouts, nearest and bilinear.
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv422Interleaved);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv422Planar);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv422Semiplanar);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv420Planar);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv420Semiplanar);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv422Interleaved_Bilinear);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv422Planar_Bilinear);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv422Semiplanar_Bilinear);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv420Planar_Bilinear);
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv420Semiplanar_Bilinear);

}  // extern "C"
