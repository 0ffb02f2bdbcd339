// Encoder input functions: the samples of one MCU, taken from a caller's
// image of one pixel format, as up to four 8x8 luminance blocks (entry
// 2 x block row + block column) and one Cb and one Cr block (8x8 per MCU,
// whatever the sampling). Only samples inside the image and the limits x end,
// y end are written; the encoder core extends the edges.
//
// H, V: MCU width / 8 and height / 8. MCU-relative sample (row, column)
// belongs to chroma sample (row >> (V - 1), column >> (H - 1)).
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_image.h"

extern "C" {

typedef tav_qjx_Status (*tav_qjx_JpegEncFunc_FromImage)(uint8_t *const *luma, uint8_t *cb, uint8_t *cr,
                                                         const tav_qjx_Image *image, int32_t xEnd, int32_t yEnd,
                                                         int32_t x, int32_t y, uint32_t h, uint32_t v);

#define TAV_QJX_ENC_FROM_IMAGE(name)                                                                    \
  tav_qjx_Status name(uint8_t *const *luma, uint8_t *cb, uint8_t *cr, const tav_qjx_Image *image, int32_t xEnd, \
                      int32_t yEnd, int32_t x, int32_t y, uint32_t h, uint32_t v)

TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageRgb565);
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageRgb888);
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageUint8888);
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageYuv444Yuv);
// The RGB members without their vector group path (the same samples).
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageRgb888_C);
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageUint8888_C);
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageYuv422Interleaved);
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageYuv422Planar);
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageYuv422Semiplanar);
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageYuv420Planar);
TAV_QJX_ENC_FROM_IMAGE(tav_qjx_JpegEncFunc_fromImageYuv420Semiplanar);

// RGB565 block kernels: rows rowStart .. rowEnd - 1 of the eight columns from
// colStart (nothing when colEnd <= colStart), components expanded by plain
// shifts. The 4:4:4 form stores chroma for every row, the vertical 2:1 form
// only for even image rows. Each output pointer moves on by 8 per stored row.
typedef tav_qjx_Status (*tav_qjx_JpegEncFunc_Rgb565Block)(uint8_t *y, uint8_t *cb, uint8_t *cr,
                                                           const tav_qjx_Image *image, int32_t colStart,
                                                           int32_t rowStart, int32_t colEnd, int32_t rowEnd);
#define TAV_QJX_ENC_RGB565_BLOCK(name)                                                                 \
  tav_qjx_Status name(uint8_t *y, uint8_t *cb, uint8_t *cr, const tav_qjx_Image *image, int32_t colStart, \
                      int32_t rowStart, int32_t colEnd, int32_t rowEnd)

TAV_QJX_ENC_RGB565_BLOCK(tav_qjx_JpegEncFunc_Rgb565toImageYuv444_NEON);
TAV_QJX_ENC_RGB565_BLOCK(tav_qjx_JpegEncFunc_Rgb565toImageYuv422_NEON);
// Portable twins, value for value the same.
TAV_QJX_ENC_RGB565_BLOCK(tav_qjx_JpegEncFunc_Rgb565toImageYuv444_C);
TAV_QJX_ENC_RGB565_BLOCK(tav_qjx_JpegEncFunc_Rgb565toImageYuv422_C);

}  // extern "C"
