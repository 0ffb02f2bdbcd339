// Bayer mosaics: mosaicking RGB888 (and 4:4:4 interleaved by byte position)
// into 8- and 16-bit mosaics, and demosaicing 8-bit and unpacked 10/12/16-bit
// mosaics into RGB888.
#pragma once
#include <cstdint>
#include "image/tav_image.h"

extern "C" {

// Parameters of the unpacked demosaic, Q15 (32768 = 1.0).
struct tav_ImageBayer16ConvParam {
  int32_t blackLevel[3];  // R, G, B; the black level in sample units is value >> 15
  int32_t gain[3];        // R, G, B
  int32_t reserved[3];    // 32768 after init; not read
  int32_t colorMatrix[9]; // row-major; row k gives output channel k from R, G, B
};

uint32_t tav_ImageBayer16ConvParam_init(tav_ImageBayer16ConvParam* param);

// Mosaicking: dst is re-initialised (owned memory, its own format) to the
// source's size rounded down to even; every sample comes from the pixel at
// its own position.
uint32_t tav_ImageRgb888_toBayer8(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageRgb888_toBayer16(tav_Image* dst, const tav_Image* src);  // samples 0..255
uint32_t tav_Image_conv_Rgb888ToBayer16(tav_Image* dst, const tav_Image* src);  // samples * 256
uint32_t tav_ImageYuv444Interleaved_toBayer8(tav_Image* dst, const tav_Image* src);

// Workers: c0..c3 are the source byte offsets of the cell's four samples,
// c0 and c1 from the start of pixel (x, y), c2 and c3 from the start of pixel
// (x, y + 1) (so c1 and c3 include the 3 bytes of the first pixel).
uint32_t tav_ImageRgb888_mosaicToBayer8(tav_Image* dst, const tav_Image* src, int32_t c0, int32_t c1,
                                        int32_t c2, int32_t c3);
uint32_t tav_ImageRgb888_mosaicToBayer16(tav_Image* dst, const tav_Image* src, int32_t c0, int32_t c1,
                                         int32_t c2, int32_t c3);
uint32_t tav_Image_conv_mosaicRgb888ToBayer16(tav_Image* dst, const tav_Image* src, int32_t c0, int32_t c1,
                                              int32_t c2, int32_t c3);
uint32_t tav_ImageYuv444Interleaved_mosaicToBayer8(tav_Image* dst, const tav_Image* src, int32_t c0,
                                                   int32_t c1, int32_t c2, int32_t c3);

// Demosaicing into RGB888. Sources need at least 2 x 2 pixels.
uint32_t tav_ImageBayer8_toRgb888(tav_Image* dst, const tav_Image* src);
// param null: the defaults of tav_ImageBayer16ConvParam_init. Samples above
// the format's range are taken as its largest value.
uint32_t tav_ImageBayer16_toRgb888WithParam(tav_Image* dst, const tav_Image* src,
                                            const tav_ImageBayer16ConvParam* param);
uint32_t tav_ImageBayer16_toRgb888(tav_Image* dst, const tav_Image* src);

}  // extern "C"
