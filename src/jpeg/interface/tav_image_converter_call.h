// One-shot calls without a context: a rectangle of one raw image converted
// into a rectangle of another (scaled to fit it exactly, turned by quarter
// turns, pixel format changed), and a whole raw image resized bilinearly
// into another of the same format. Both work over the caller's memory and
// allocate nothing for pixels.
#pragma once
#include "exchange/tav_api.h"
#include <cstdint>

#include "exchange/tav_raw_image.h"
#include "jpeg/base/tav_qjx_types.h"

extern "C" {

// Rectangles are {left, top, right, bottom} with right and bottom exclusive;
// all four 0 means the whole image. Argument errors give 0x80000001 (also a
// rectangle outside its image or empty), any later failure 0x80000000.
TAV_API tav_qjx_Status tavrel_ImageConverter_convert(const RawImage *dst, const RawImage *src, const char *dstFormat,
                                             const char *srcFormat, const int32_t *dstRect, const int32_t *srcRect,
                                             int32_t degrees, int32_t dither, int32_t interpolation,
                                             const uint32_t *palette);

// The whole source scaled into the whole destination, both of the format.
TAV_API tav_qjx_Status tavrel_Resizer_resize(const RawImage *dst, const RawImage *src, const char *format);

}  // extern "C"
