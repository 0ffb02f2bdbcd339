// The pixel-format converter: copies one source image into one destination
// image in a single pass, scaled by a Q15 factor on each axis (nearest or
// bilinear), turned by quarter turns and converted between the source kinds
// Rgb565, Uint888, Uint8888, the YUV semiplanar and 4:4:4 kinds and 8-bit
// palette indices, with random dither for RGB565 destinations.
//
// init picks one kernel for the pair of kinds and the options; convert hands
// it the whole destination in the upright frame (the destination before the
// rotation: {0, 0, W, H} for rotations 0 and 2, {0, 0, H, W} for 1 and 3).
// The dither kernels advance seeds[0] once per pixel and leave it in the
// converter, so that a later convert continues the noise.
#pragma once
#include <cstdint>

#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/resize/tav_qjx_image_size_expander.h"

extern "C" {

// Six i32: scaleX, scaleY (Q15, along the source's axes), source width and
// height (the last column and row), full width and height (the centre-aligned
// bilinear mapping).
typedef tav_qjx_ExpandTransform tav_qjx_ImageConverterTransform;

typedef tav_qjx_Status (*tav_qjx_ImageConverterExpandFunction)(
    tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],
    const tav_qjx_ImageConverterTransform *transform, uint32_t rotation, int32_t dither,
    uint32_t *seeds, int64_t offX, int64_t offY, const uint32_t *palette);

typedef struct tav_qjx_ImageConverter {
  uint32_t dstFormat;
  uint32_t srcFormat;
  tav_qjx_ImageConverterExpandFunction kernel;
  int32_t srcWidth;   // set by the caller after init, before convert
  int32_t srcHeight;
  int32_t rotation;   // (degrees / 90) % 4, truncated toward zero
  int32_t dither;     // above 0 selects a dither kernel where one exists
  uint32_t seeds[4];  // only seeds[0] is used
  const uint32_t *palette;  // 256 entries (R bits 0-7, G 8-15, B 16-23), borrowed
  int32_t interpolation;    // 1 = bilinear, else nearest
  tav_qjx_Environment *env;
} tav_qjx_ImageConverter;

tav_qjx_Status tav_qjx_construct_ImageConverter(tav_qjx_ImageConverter *conv,
                                                tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_ImageConverter(tav_qjx_ImageConverter *conv);
tav_qjx_Status tav_qjx_ImageConverter_init(tav_qjx_ImageConverter *conv, uint32_t dstFormat,
                                           uint32_t srcFormat, int32_t degrees, int32_t dither,
                                           int32_t interpolation, const uint32_t *palette);
// rect is accepted for the caller's bookkeeping; the whole destination is drawn.
tav_qjx_Status tav_qjx_ImageConverter_convert(tav_qjx_ImageConverter *conv, tav_qjx_Image *dst,
                                              const tav_qjx_Image *src, const int32_t rect[4],
                                              int32_t scaleX, int32_t scaleY, int64_t offX,
                                              int64_t offY);
tav_qjx_Status tav_qjx_ImageConverter_adjustDrawRect(int32_t rect[4], const tav_qjx_Image *dst,
                                                     int32_t rotation);
// Byte offsets of R/Y, G/U, B/V and alpha of a byte-oriented format; -1 and
// 0x80000000 for any other format. Null pointers are skipped.
tav_qjx_Status tav_qjx_ImageConverter_getElementsOffset(int32_t *o0, int32_t *o1, int32_t *o2,
                                                        int32_t *o3, uint32_t format);

// Source switches of the destination kinds.
tav_qjx_Status tav_qjx_ImageConverter_setExpandFunctionRgb565(tav_qjx_ImageConverter *conv);
tav_qjx_Status tav_qjx_ImageConverter_setExpandFunctionUint888(tav_qjx_ImageConverter *conv);
tav_qjx_Status tav_qjx_ImageConverter_setExpandFunctionUint8888(tav_qjx_ImageConverter *conv);
tav_qjx_Status tav_qjx_ImageConverter_setExpandFunctionYuv422Semiplanar(tav_qjx_ImageConverter *conv);
tav_qjx_Status tav_qjx_ImageConverter_setExpandFunctionYuv420Semiplanar(tav_qjx_ImageConverter *conv);
tav_qjx_Status tav_qjx_ImageConverter_setExpandFunctionYuv444Interleaved(tav_qjx_ImageConverter *conv);

// Selectors: one per pair of kinds, the palette source named Uint8.
#define TAV_QJX_CONVERTER_SELECTOR(S, D) \
  tav_qjx_Status tav_qjx_ImageConverter_get##S##To##D##Function(tav_qjx_ImageConverter *conv);
#define TAV_QJX_CONVERTER_SELECTORS_INTO(D)                                                  \
  TAV_QJX_CONVERTER_SELECTOR(Rgb565, D) TAV_QJX_CONVERTER_SELECTOR(Uint888, D)                \
  TAV_QJX_CONVERTER_SELECTOR(Uint8888, D) TAV_QJX_CONVERTER_SELECTOR(Yuv422Semiplanar, D)     \
  TAV_QJX_CONVERTER_SELECTOR(Yuv420Semiplanar, D) TAV_QJX_CONVERTER_SELECTOR(Yuv444Interleaved, D) \
  TAV_QJX_CONVERTER_SELECTOR(Uint8, D)
TAV_QJX_CONVERTER_SELECTORS_INTO(Rgb565)
TAV_QJX_CONVERTER_SELECTORS_INTO(Uint888)
TAV_QJX_CONVERTER_SELECTORS_INTO(Uint8888)
TAV_QJX_CONVERTER_SELECTORS_INTO(Yuv422Semiplanar)
TAV_QJX_CONVERTER_SELECTORS_INTO(Yuv420Semiplanar)
TAV_QJX_CONVERTER_SELECTORS_INTO(Yuv444Interleaved)
#undef TAV_QJX_CONVERTER_SELECTORS_INTO
#undef TAV_QJX_CONVERTER_SELECTOR

// Kernels, all of the signature above.
#define TAV_QJX_CONVERTER_KERNEL(name)                                                      \
  tav_qjx_Status tav_qjx_ImageConverter_expand##name(                                       \
      tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],                  \
      const tav_qjx_ImageConverterTransform *transform, uint32_t rotation, int32_t dither, \
      uint32_t *seeds, int64_t offX, int64_t offY, const uint32_t *palette)
#define TAV_QJX_CONVERTER_KERNEL_NB(name) \
  TAV_QJX_CONVERTER_KERNEL(name);         \
  TAV_QJX_CONVERTER_KERNEL(name##_Bilinear);
#define TAV_QJX_CONVERTER_KERNEL_NBD(name) \
  TAV_QJX_CONVERTER_KERNEL_NB(name)        \
  TAV_QJX_CONVERTER_KERNEL(name##_Dither); \
  TAV_QJX_CONVERTER_KERNEL(name##_Bilinear_Dither);

TAV_QJX_CONVERTER_KERNEL_NB(Rgb565ToRgb565)
TAV_QJX_CONVERTER_KERNEL_NBD(Uint8ToRgb565)
TAV_QJX_CONVERTER_KERNEL_NBD(Uint8888ToRgb565)
TAV_QJX_CONVERTER_KERNEL_NBD(Uint888ToRgb565)
TAV_QJX_CONVERTER_KERNEL_NBD(Yuv422SemiplanarToRgb565)
TAV_QJX_CONVERTER_KERNEL_NBD(Yuv420SemiplanarToRgb565)
TAV_QJX_CONVERTER_KERNEL_NBD(Yuv444InterleavedToRgb565)

TAV_QJX_CONVERTER_KERNEL_NB(Rgb565ToUint888)
TAV_QJX_CONVERTER_KERNEL_NB(Uint8888ToUint888)
TAV_QJX_CONVERTER_KERNEL_NB(Uint888ToUint888)
TAV_QJX_CONVERTER_KERNEL_NB(Index8ToUint888)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv444InterleavedToUint888)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv422SemiplanarToUint888)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv420SemiplanarToUint888)

TAV_QJX_CONVERTER_KERNEL_NB(Rgb565ToUint8888)
TAV_QJX_CONVERTER_KERNEL_NB(Uint8888ToUint8888)
TAV_QJX_CONVERTER_KERNEL_NB(Uint888ToUint8888)
TAV_QJX_CONVERTER_KERNEL_NB(Index8ToUint8888)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv444InterleavedToUint8888)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv422SemiplanarToUint8888)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv420SemiplanarToUint8888)

TAV_QJX_CONVERTER_KERNEL_NB(Rgb565ToYuv422Semiplanar)
TAV_QJX_CONVERTER_KERNEL_NB(Uint8888ToYuv422Semiplanar)
TAV_QJX_CONVERTER_KERNEL_NB(Uint888ToYuv422Semiplanar)
TAV_QJX_CONVERTER_KERNEL_NB(Index8ToYuv422Semiplanar)
TAV_QJX_CONVERTER_KERNEL_NB(Rgb565ToYuv420Semiplanar)
TAV_QJX_CONVERTER_KERNEL_NB(Uint8888ToYuv420Semiplanar)
TAV_QJX_CONVERTER_KERNEL_NB(Uint888ToYuv420Semiplanar)
TAV_QJX_CONVERTER_KERNEL_NB(Index8ToYuv420Semiplanar)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv444InterleavedToYuv422Semiplanar)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv422SemiplanarToYuv422Semiplanar)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv420SemiplanarToYuv422Semiplanar)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv444InterleavedToYuv420Semiplanar)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv422SemiplanarToYuv420Semiplanar)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv420SemiplanarToYuv420Semiplanar)

TAV_QJX_CONVERTER_KERNEL_NB(Rgb565ToYuv444Interleaved)
TAV_QJX_CONVERTER_KERNEL_NB(Uint8888ToYuv444Interleaved)
TAV_QJX_CONVERTER_KERNEL_NB(Uint888ToYuv444Interleaved)
TAV_QJX_CONVERTER_KERNEL_NB(Index8ToYuv444Interleaved)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv444InterleavedToYuv444Interleaved)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv422SemiplanarToYuv444Interleaved)
TAV_QJX_CONVERTER_KERNEL_NB(Yuv420SemiplanarToYuv444Interleaved)

#undef TAV_QJX_CONVERTER_KERNEL_NBD
#undef TAV_QJX_CONVERTER_KERNEL_NB

}  // extern "C"
