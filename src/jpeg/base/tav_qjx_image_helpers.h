// Per-format helpers on tav_qjx_Image, by source layout: channel-order
// lookups, clears, whole-image colour conversions, the shrink to an 8-bit
// luminance image and the Bayer mosaic. Destination first everywhere.
//
// Conversions neither create nor check the destination: it must already have
// the source's width and height in its own format.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_image.h"

extern "C" {

// Channel orders. The YUV lookups return 1 for a known code and 0 otherwise
// (outputs untouched); the 32-bit lookup returns 0 or 0x80000010 (outputs
// untouched); getRgbIndex zeroes its outputs first and returns 0 or 0x80000010.
uint32_t tav_qjx_ImageYuv422Interleaved_getYuvIndex(uint32_t *y0, uint32_t *y1, uint32_t *u,
                                                    uint32_t *v, uint32_t format);
uint32_t tav_qjx_ImageYuv444Interleaved_getYuvIndex(uint32_t *y, uint32_t *u, uint32_t *v,
                                                    uint32_t format);
tav_qjx_Status tav_qjx_ImageUint8888_getUint8888Index(uint32_t *b, uint32_t *g, uint32_t *r,
                                                      uint32_t *a, uint32_t format);
tav_qjx_Status tav_qjx_ImageRgb888_getRgbIndex(const tav_qjx_Image *image, uint32_t *r,
                                               uint32_t *g, uint32_t *b);

// Clears of every row at its pitch.
tav_qjx_Status tav_qjx_ImageRgb888_clear(tav_qjx_Image *image, uint8_t r, uint8_t g, uint8_t b);
tav_qjx_Status tav_qjx_ImageUint8888_clear(tav_qjx_Image *image, uint8_t b, uint8_t g, uint8_t r,
                                           uint8_t a);
tav_qjx_Status tav_qjx_ImageYuv422Interleaved_clear_sub(tav_qjx_Image *image, uint8_t c0,
                                                        uint8_t c1, uint8_t c2, uint8_t c3);
tav_qjx_Status tav_qjx_ImageYuv444Interleaved_clear_sub(tav_qjx_Image *image, uint8_t c0,
                                                        uint8_t c1, uint8_t c2);
tav_qjx_Status tav_qjx_ImageYuv422Semiplanar_clear(tav_qjx_Image *image, uint8_t y, uint8_t u,
                                                   uint8_t v);
tav_qjx_Status tav_qjx_ImageYuv420Semiplanar_clear(tav_qjx_Image *image, uint8_t y, uint8_t u,
                                                   uint8_t v);

// YUV to RGB.
tav_qjx_Status tav_qjx_ImageYuv420Semiplanar_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageYuv420Semiplanar_toUint8888(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageYuv422Semiplanar_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageYuv422Semiplanar_toUint8888(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageYuv422Interleaved_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageYuv422Interleaved_toUint8888(tav_qjx_Image *dst, const tav_qjx_Image *src);
// rect in destination coordinates (NULL: the source size); nearest resize.
tav_qjx_Status tav_qjx_ImageYuv444Interleaved_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src,
                                                       const tav_qjx_Rect *rect);

// RGB to RGB.
tav_qjx_Status tav_qjx_ImageUint8888_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageUint8888_toRgb565(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageRgb888_toUint8888(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageRgb888_toRgb565(tav_qjx_Image *dst, const tav_qjx_Image *src);

// RGB to YUV. rect: source rectangle, NULL for the whole source.
tav_qjx_Status tav_qjx_ImageUint8888_toYuv422Interleaved(tav_qjx_Image *dst, const tav_qjx_Image *src,
                                                         const tav_qjx_Rect *rect);
tav_qjx_Status tav_qjx_ImageRgb888_toYuv422Interleaved(tav_qjx_Image *dst, const tav_qjx_Image *src,
                                                       const tav_qjx_Rect *rect);
tav_qjx_Status tav_qjx_ImageUint8888_toYuv422Planar(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageUint8888_toYuv422Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageUint8888_toYvu422Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageUint8888_toYuv420Planar(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageUint8888_toYuv420Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageUint8888_toYvu420Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageUint8888_toYuv444Interleaved(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageUint8888_toYuv444Planar(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageRgb888_toYuv422Planar(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageRgb888_toYuv422Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageRgb888_toYvu422Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageRgb888_toYuv420Planar(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageRgb888_toYuv420Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageRgb888_toYvu420Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageRgb888_toYuv444Interleaved(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageRgb888_toYuv444Planar(tav_qjx_Image *dst, const tav_qjx_Image *src);

// Shrink of a source rectangle to a UINT8 luminance image by factor f.
tav_qjx_Status tav_qjx_ImageRgb888_toYUint8Shrink(tav_qjx_Image *dst, const tav_qjx_Image *src,
                                                  const tav_qjx_Rect *rect, int32_t f);
tav_qjx_Status tav_qjx_ImageUint8888_toYUint8Shrink(tav_qjx_Image *dst, const tav_qjx_Image *src,
                                                    const tav_qjx_Rect *rect, int32_t f);
tav_qjx_Status tav_qjx_ImageYuv422Interleaved_toYUint8Shrink(tav_qjx_Image *dst,
                                                             const tav_qjx_Image *src,
                                                             const tav_qjx_Rect *rect, int32_t f);
tav_qjx_Status tav_qjx_ImageYuv444Interleaved_toYUint8Shrink(tav_qjx_Image *dst,
                                                             const tav_qjx_Image *src,
                                                             const tav_qjx_Rect *rect, int32_t f);

// Bayer mosaic; the destination's format (36-39) chooses the pattern.
tav_qjx_Status tav_qjx_ImageRgb888_toBayer8(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_ImageYuv444Interleaved_toBayer8(tav_qjx_Image *dst, const tav_qjx_Image *src);

}  // extern "C"
