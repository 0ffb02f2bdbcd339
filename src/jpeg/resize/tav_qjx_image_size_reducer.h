// The image size reducer: shrinks a source image into a rectangle of a
// destination image by area averaging (every destination pixel is the mean of
// the source area under it, weighted by exact Q12 overlaps), at ratios up to
// 1, turned by a multiple of a quarter turn, and for RGB888 sources optionally
// into dithered RGB565. init picks the kernel and allocates the line of
// accumulators for one destination row.
//
// Ratios are destination pixels per source pixel along the source's axes, Q15
// at this interface (32768 = 1:1); offsets are Q15 positions of the source's
// left and top edges in logical destination pixels.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_image.h"

extern "C" {

// Kernels take Q12 ratios and offsets and a line buffer of accumulators.
typedef tav_qjx_Status (*tav_qjx_ReduceKernel)(tav_qjx_Image *dst, const tav_qjx_Image *src,
                                               const int32_t rect[4], int32_t ratioX,
                                               int32_t ratioY, uint32_t rotation, int32_t offsetX,
                                               int32_t offsetY, uint32_t *lineBuffer,
                                               int32_t srcWidth, int32_t srcHeight,
                                               uint32_t stepMode);

typedef struct tav_qjx_ImageSizeReducer {
  uint32_t format;       // format of the selected kernel; 255 = none
  uint32_t *lineBuffer;  // accumulators of one destination row (owned)
  int32_t lineWidth;     // destination pixels the buffer holds; 0 = none
  int32_t mode;          // minimum-extent mode, 0 to 4
  tav_qjx_ReduceKernel reduce;
  uint32_t rotation;  // 0 to 3, set by the caller
  int32_t dither;     // 1 or more with format 1: dithered RGB565 output (read by init)
  int32_t srcWidth;   // usable source size, set by the caller
  int32_t srcHeight;
  tav_qjx_Environment *env;
} tav_qjx_ImageSizeReducer;

tav_qjx_Status tav_qjx_construct_ImageSizeReducer(tav_qjx_ImageSizeReducer *r,
                                                  tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_ImageSizeReducer(tav_qjx_ImageSizeReducer *r);
// width: the widest destination rectangle to be drawn.
tav_qjx_Status tav_qjx_ImageSizeReducer_init(tav_qjx_ImageSizeReducer *r, uint32_t format,
                                             int32_t width, int32_t mode);
tav_qjx_Status tav_qjx_ImageSizeReducer_adjustDrawRect(int32_t rect[4], const tav_qjx_Image *dst,
                                                       uint32_t rotation, int32_t mode);
tav_qjx_Status tav_qjx_ImageSizeReducer_reduce2(tav_qjx_ImageSizeReducer *r, tav_qjx_Image *dst,
                                                const tav_qjx_Image *src, const int32_t rect[4],
                                                int32_t ratioX, int32_t ratioY, int32_t offsetX,
                                                int32_t offsetY, uint32_t stepMode);
tav_qjx_Status tav_qjx_ImageSizeReducer_reduce(tav_qjx_ImageSizeReducer *r, tav_qjx_Image *dst,
                                               const tav_qjx_Image *src, const int32_t rect[4],
                                               int32_t ratio, int32_t offsetX, int32_t offsetY,
                                               uint32_t stepMode);

#define TAV_QJX_REDUCE_KERNEL(name)                                                            \
  tav_qjx_Status name(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],     \
                      int32_t ratioX, int32_t ratioY, uint32_t rotation, int32_t offsetX,      \
                      int32_t offsetY, uint32_t *lineBuffer, int32_t srcWidth,                 \
                      int32_t srcHeight, uint32_t stepMode)
#define TAV_QJX_REDUCE_ROW_WRITER(name)                                                        \
  tav_qjx_Status name(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],     \
                      int32_t ratioX, int32_t ratioY, uint32_t rotation, int32_t offsetX,      \
                      int32_t offsetY, uint32_t *lineBuffer, int32_t srcWidth,                 \
                      int32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight,                \
                      uint32_t stepMode, uint32_t stepX, uint32_t stepY)

TAV_QJX_REDUCE_KERNEL(tav_qjx_ImageSizeReducer_reduceRgb565);
TAV_QJX_REDUCE_KERNEL(tav_qjx_ImageSizeReducer_reduceUint888);
TAV_QJX_REDUCE_KERNEL(tav_qjx_ImageSizeReducer_reduceUint8888);
TAV_QJX_REDUCE_KERNEL(tav_qjx_ImageSizeReducer_reduceUint888WithDither);
TAV_QJX_REDUCE_ROW_WRITER(tav_qjx_ImageSizeReducer_reduceRgb565_sub);
TAV_QJX_REDUCE_ROW_WRITER(tav_qjx_ImageSizeReducer_reduceUint888_sub);
TAV_QJX_REDUCE_ROW_WRITER(tav_qjx_ImageSizeReducer_reduceUint8888_sub);
TAV_QJX_REDUCE_ROW_WRITER(tav_qjx_ImageSizeReducer_reduceUint888WithDither_sub);
TAV_QJX_REDUCE_KERNEL(tav_qjx_ImageSizeReducer_reduceYuv422Interleaved);
TAV_QJX_REDUCE_KERNEL(tav_qjx_ImageSizeReducer_reduceYuv422Planar);
TAV_QJX_REDUCE_KERNEL(tav_qjx_ImageSizeReducer_reduceYuv422Semiplanar);
TAV_QJX_REDUCE_KERNEL(tav_qjx_ImageSizeReducer_reduceYuv420Planar);
TAV_QJX_REDUCE_KERNEL(tav_qjx_ImageSizeReducer_reduceYuv420Semiplanar);

}  // extern "C"
