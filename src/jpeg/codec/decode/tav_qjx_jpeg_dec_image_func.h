// Decoder output functions: after the inverse DCT of one MCU, one of these
// writes its sample blocks, converted, scaled and clipped, straight into the
// output image. One class per pixel-format family, each with the two slot
// functions that the decoder's begin step installs:
//   clearImage(image, rect): the format's black over a rectangle inside the image;
//   toImageAll / toImageFast(image, Y, Cb, Cr, rect, H0, V0, H1, V1, H2, V2, scale, clamp):
//     toImageAll serves any sampling; toImageFast serves luma up to 2 x 2 with
//     1 x 1 chroma, hands whole 8 x 8 blocks of the packed RGB families to the
//     vector block kernels at full scale and one pixel per block to the class's
//     toImageEighth at 1/8; toImageGray, the same for a grayscale picture, hands
//     its whole blocks to the class's gray block writer.
//   toImageRow(image, x, y, n, Y, Cb, Cr, clamp): n pixels of one row from
//     one sample of each plane per pixel, lying inside the image: the bytes
//     toImageEighth writes for them at 1/8, and for the classes whose row
//     paths write every pixel on its own samples (rowsAtEveryScale) those of
//     toImageFast at every scale (the decoder gathers an MCU row's samples
//     and writes each pixel row in one call).
// Y, Cb, Cr: four 64-byte sample blocks each (block row r, column c at entry
// r x H + c), the top-left (8 >> scale)^2 samples meaningful. rect: where the
// MCU lands, ends exclusive, possibly partly outside the image; every write
// stays inside the allocated size. clamp: entry 0 of a table valid from -512
// to 511. All functions trust their caller and return 0.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_image.h"

extern "C" {

#define TAV_QJX_DEC_IMAGE_FUNC_CLASS(cls)                                                                     \
  tav_qjx_Status cls##_clearImage(tav_qjx_Image *image, const tav_qjx_Rect *rect);                            \
  tav_qjx_Status cls##_toImageAll(tav_qjx_Image *image, uint8_t *const luma[4], uint8_t *const cb[4],         \
                                  uint8_t *const cr[4], const tav_qjx_Rect *rect, int32_t h0, int32_t v0,     \
                                  int32_t h1, int32_t v1, int32_t h2, int32_t v2, uint32_t scale,             \
                                  const uint8_t *clamp);                                                      \
  tav_qjx_Status cls##_toImageFast(tav_qjx_Image *image, uint8_t *const luma[4], uint8_t *const cb[4],        \
                                   uint8_t *const cr[4], const tav_qjx_Rect *rect, int32_t h0, int32_t v0,    \
                                   int32_t h1, int32_t v1, int32_t h2, int32_t v2, uint32_t scale,            \
                                   const uint8_t *clamp);                                                     \
  tav_qjx_Status cls##_toImageGray(tav_qjx_Image *image, uint8_t *const luma[4], uint8_t *const cb[4],        \
                                   uint8_t *const cr[4], const tav_qjx_Rect *rect, int32_t h0, int32_t v0,    \
                                   int32_t h1, int32_t v1, int32_t h2, int32_t v2, uint32_t scale,            \
                                   const uint8_t *clamp);                                                     \
  tav_qjx_Status cls##_toImageEighth(tav_qjx_Image *image, uint8_t *const luma[4], uint8_t *const cb[4],      \
                                     uint8_t *const cr[4], const tav_qjx_Rect *rect, int32_t h0, int32_t v0,  \
                                     const uint8_t *clamp);                                                   \
  tav_qjx_Status cls##_toImageRow(tav_qjx_Image *image, int32_t x, int32_t y, int32_t n,               \
                                        const uint8_t *luma, const uint8_t *cb, const uint8_t *cr,           \
                                        const uint8_t *clamp);

TAV_QJX_DEC_IMAGE_FUNC_CLASS(tav_qjx_JpegDecImageFuncRgb565)
TAV_QJX_DEC_IMAGE_FUNC_CLASS(tav_qjx_JpegDecImageFuncRgb565WithDither)
TAV_QJX_DEC_IMAGE_FUNC_CLASS(tav_qjx_JpegDecImageFuncRgb888)
TAV_QJX_DEC_IMAGE_FUNC_CLASS(tav_qjx_JpegDecImageFuncUint8888)
TAV_QJX_DEC_IMAGE_FUNC_CLASS(tav_qjx_JpegDecImageFuncYuv422Interleaved)
TAV_QJX_DEC_IMAGE_FUNC_CLASS(tav_qjx_JpegDecImageFuncYuv422Planar)
TAV_QJX_DEC_IMAGE_FUNC_CLASS(tav_qjx_JpegDecImageFuncYuv422Semiplanar)
TAV_QJX_DEC_IMAGE_FUNC_CLASS(tav_qjx_JpegDecImageFuncYuv420Planar)
TAV_QJX_DEC_IMAGE_FUNC_CLASS(tav_qjx_JpegDecImageFuncYuv420Semiplanar)
TAV_QJX_DEC_IMAGE_FUNC_CLASS(tav_qjx_JpegDecImageFuncYuv444Yuv)

}  // extern "C"
