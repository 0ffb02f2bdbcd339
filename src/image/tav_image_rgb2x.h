// Conversions from RGB888, the four-byte formats and RGB565 to RGB565,
// RGB888, the four-byte formats and every YUV layout. Each form checks its
// images before it writes (formats, a destination that holds the area,
// planes and pitches that hold their rows).
#pragma once
#include <cstdint>
#include "image/tav_image.h"

extern "C" {

// RGB888 sources. Rectangle forms keep the destination at the source's
// coordinates, except the 4:2:2 interleaved form, which writes its groups
// densely from dst's first byte. Planar and semiplanar targets round rect in
// place: left down to even, right down to even unless it equals dst's width.
uint32_t tav_ImageRgb888_toRgb565(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageRgb888_toRgb565_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_ImageRgb888_toUint8888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageRgb888_toUint8888_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_ImageRgb888_toYuv422Interleaved(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageRgb888_toYuv422Interleaved_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_ImageRgb888_toYuv422Planar(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageRgb888_toYuv422Planar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_ImageRgb888_toYuv422Semiplanar(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageRgb888_toYuv422Semiplanar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_ImageRgb888_toYvu422Semiplanar(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageRgb888_toYvu422Semiplanar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_ImageRgb888_toYuv420Planar(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageRgb888_toYuv420Planar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_ImageRgb888_toYuv420Semiplanar(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageRgb888_toYuv420Semiplanar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_ImageRgb888_toYvu420Semiplanar(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageRgb888_toYvu420Semiplanar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_ImageRgb888_toYuv444Interleaved(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageRgb888_toYuv444Planar(tav_Image* dst, const tav_Image* src);

// Rectangle workers of the RGB888 forms: the source's plane 0 and pitch (or
// the source image for the 4:2:2 interleaved worker).
uint32_t tav_ImageRgb888_convertRectToRgb565(tav_Image* dst, const uint8_t* plane, int32_t pitch, int32_t* rect);
uint32_t tav_ImageRgb888_convertRectToUint8888(tav_Image* dst, const uint8_t* plane, int32_t pitch, int32_t* rect);
uint32_t tav_ImageRgb888_convertRectToYuv422Interleaved(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_ImageRgb888_convertRectToYuv422Planar(tav_Image* dst, const uint8_t* plane, int32_t pitch,
                                                   int32_t* rect);
uint32_t tav_ImageRgb888_convertRectToYuv422Semiplanar(tav_Image* dst, const uint8_t* plane, int32_t pitch,
                                                       int32_t* rect);
uint32_t tav_ImageRgb888_convertRectToYvu422Semiplanar(tav_Image* dst, const uint8_t* plane, int32_t pitch,
                                                       int32_t* rect);
uint32_t tav_ImageRgb888_convertRectToYuv420Planar(tav_Image* dst, const uint8_t* plane, int32_t pitch,
                                                   int32_t* rect);
uint32_t tav_ImageRgb888_convertRectToYuv420Semiplanar(tav_Image* dst, const uint8_t* plane, int32_t pitch,
                                                       int32_t* rect);
uint32_t tav_ImageRgb888_convertRectToYvu420Semiplanar(tav_Image* dst, const uint8_t* plane, int32_t pitch,
                                                       int32_t* rect);

// RGB565 sources. rect null: columns 0 .. width rounded down to even, all
// rows; an odd source width repeats the last group of each row behind it.
uint32_t tav_ImageRgb565_toRgb888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageRgb565_toUint8888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageRgb565_toYuv422Interleaved(tav_Image* dst, const tav_Image* src, const int32_t* rect);

// Four-byte sources (channel positions of the source's code; alpha ignored).
uint32_t tav_ImageUint8888_toRgb888(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageUint8888_toRgb565(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageUint8888_toYuv422Interleaved(tav_Image* dst, const tav_Image* src, const int32_t* rect);
uint32_t tav_ImageUint8888_toYuv422Planar(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageUint8888_toYuv422Semiplanar(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageUint8888_toYvu422Semiplanar(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageUint8888_toYuv420Planar(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageUint8888_toYuv420Semiplanar(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageUint8888_toYvu420Semiplanar(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageUint8888_toYuv444Interleaved(tav_Image* dst, const tav_Image* src);
uint32_t tav_ImageUint8888_toYuv444Planar(tav_Image* dst, const tav_Image* src);

}  // extern "C"
