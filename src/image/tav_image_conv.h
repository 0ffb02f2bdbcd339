// The conversion interface: one entry per target format family, picking the
// conversion that turns the source's format into the destination's. The
// destination must already be initialised with the target format and the
// source's size (the Bayer targets initialise it themselves). A source of the
// destination's own format is copied (the rectangle, or the whole image).
#pragma once
#include <cstdint>
#include "image/tav_image.h"

extern "C" {

// Declares the calls that change an image from one pixel format to another. Each plain entry
// covers the whole source, while its _withRect partner takes {left, top, right, bottom} with right
// and bottom exclusive; both hand over to the dispatcher of the same family. Results are status
// codes, so callers must test them before using the destination.
uint32_t tav_Image_conv_toRgb565(tav_Image* dst, const tav_Image* src);
uint32_t tav_Image_conv_toRgb565_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_toRgb888(tav_Image* dst, const tav_Image* src);
// The rectangle takes effect for 4:2:0 planar and semiplanar sources and for same-format copies;
// other conversions do not receive it.
uint32_t tav_Image_conv_toRgb888_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_toUint8888(tav_Image* dst, const tav_Image* src);
// The rectangle takes effect for RGB888 sources and same-format copies only.
uint32_t tav_Image_conv_toUint8888_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_toYuv422Interleaved(tav_Image* dst, const tav_Image* src);
uint32_t tav_Image_conv_toYuv422Interleaved_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_toYuv422Planar(tav_Image* dst, const tav_Image* src);
// For a same-format copy the rectangle's left edge must be even, since two columns share one
// chroma sample.
uint32_t tav_Image_conv_toYuv422Planar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_toYuv422Semiplanar(tav_Image* dst, const tav_Image* src);
uint32_t tav_Image_conv_toYuv422Semiplanar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_toYuv420Planar(tav_Image* dst, const tav_Image* src);
// For a same-format copy both left and top must be even, since each chroma sample covers 2 x 2
// pixels.
uint32_t tav_Image_conv_toYuv420Planar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_toYuv420Semiplanar(tav_Image* dst, const tav_Image* src);
uint32_t tav_Image_conv_toYuv420Semiplanar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_toYvu422Semiplanar(tav_Image* dst, const tav_Image* src);
uint32_t tav_Image_conv_toYvu422Semiplanar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_toYvu420Semiplanar(tav_Image* dst, const tav_Image* src);
uint32_t tav_Image_conv_toYvu420Semiplanar_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect);
// dst must already carry an 8-bit Bayer code, because the family is tested before the conversion
// is called.
uint32_t tav_Image_conv_toBayer8(tav_Image* dst, const tav_Image* src);
uint32_t tav_Image_conv_toBayer16(tav_Image* dst, const tav_Image* src);
// Copies a source that is already TAV_FMT_UINT8; other formats give TAV_E_UNSUPPORTED.
uint32_t tav_Image_conv_toUint8(tav_Image* dst, const tav_Image* src);

// Dispatchers behind the entries.
uint32_t tav_Image_conv_dispatchToRgb565(tav_Image* dst, const tav_Image* src, int32_t* rect);
// A dispatcher needs a non-null rect even for sources whose conversion ignores it.
uint32_t tav_Image_conv_dispatchToRgb888(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_dispatchToUint8888(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_dispatchToYuv422Interleaved(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_dispatchToYuv422Planar(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_dispatchToYuv422Semiplanar(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_dispatchToYuv420Planar(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_dispatchToYuv420Semiplanar(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_dispatchToYvu422Semiplanar(tav_Image* dst, const tav_Image* src, int32_t* rect);
uint32_t tav_Image_conv_dispatchToYvu420Semiplanar(tav_Image* dst, const tav_Image* src, int32_t* rect);

}  // extern "C"
