// Conversions from the YUV layouts to RGB888 (bytes R, G, B) and to the
// four-byte formats (A = 255). Every form checks its images before it writes:
// source and destination of the right formats, a destination that holds the
// converted area, planes and pitches that hold their rows.
#pragma once
#include <cstdint>
#include "image/tav_image.h"

extern "C" {

// 4:2:0 sources, rectangle forms: rect is rounded in place (left and top down
// to even; right and bottom down to even unless equal to dst's width/height).
uint32_t tav_ImageYuv420Semiplanar_toRgb888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageYuv420Semiplanar_toRgb888_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_ImageYvu420Semiplanar_toRgb888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageYvu420Semiplanar_toRgb888_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_ImageYuv420Planar_toRgb888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageYuv420Planar_toRgb888_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);

uint32_t tav_ImageYuv420Semiplanar_toUint8888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageYvu420Semiplanar_toUint8888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageYuv420Planar_toUint8888(tav_Image* dst, const tav_Image* src);

uint32_t tav_ImageYuv422Semiplanar_toRgb888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageYuv422Semiplanar_toUint8888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageYvu422Semiplanar_toRgb888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageYvu422Semiplanar_toUint8888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageYuv422Planar_toRgb888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageYuv422Planar_toUint8888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageYuv422Interleaved_toRgb888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageYuv422Interleaved_toUint8888(tav_Image* dst, const tav_Image* src);

uint32_t tav_ImageYuv444Planar_toRgb888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageYuv444Interleaved_toRgb888(tav_Image* dst, const tav_Image* src);
// rect null: the whole source. The area is dst's size (the rect's extent
// where dst's size is 0); an empty area gives 0x80000000.
uint32_t tav_ImageYuv444Interleaved_toRgb888_withRect(tav_Image* dst, const tav_Image* src,
                                                      const int32_t* rect);

}  // extern "C"
