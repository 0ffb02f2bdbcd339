// Helpers between the exchange record RawImage and the panorama side's image
// record: wrapping caller planes, sizing a frame by format name, and the
// display-size classes of a frame.
#pragma once
#include <cstdint>

#include "exchange/tav_raw_image.h"
#include "image/tav_image.h"

extern "C" {

enum : int32_t { TAV_IF_DISPLAY_CLASSES = 23, TAV_IF_DISPLAY_SMALL = 23, TAV_IF_DISPLAY_LARGE = 24 };

// Wraps raw's planes (no copy) in the constructed image, in the format code:
// three planes for planar formats, two for semiplanar, plane0 otherwise.
uint32_t tav_IF_initImage(tav_Image* image, const RawImage* raw, uint32_t format);
// The reverse: size and plane pointers of the image into raw; planes the
// format does not have keep what raw held.
uint32_t tav_IF_initImageData(RawImage* raw, const tav_Image* image);
// Whether raw has every plane its format needs (non-null pointers).
int32_t tav_IF_hasPlanes(const RawImage* raw, uint32_t format);

// Bytes of a whole frame / of one plane in the named format (0 for an unknown
// name or a plane the format lacks).
uint32_t tav_IF_getImageSize(uint32_t width, uint32_t height, const char* format);
uint32_t tav_IF_getImageSizeY(uint32_t width, uint32_t height, const char* format);
uint32_t tav_IF_getImageSizeU(uint32_t width, uint32_t height, const char* format);
uint32_t tav_IF_getImageSizeV(uint32_t width, uint32_t height, const char* format);
uint32_t tav_IF_getImageSizeUV(uint32_t width, uint32_t height, const char* format);

// Display-size class 0 .. 24 of a frame; the pixel product is taken in 64 bits.
int32_t tav_IF_getDisplayMode(uint32_t width, uint32_t height);
// Pixel count of class 0 .. 22, else 0.
uint32_t tav_IF_getPixelSize(int32_t displayClass);

}  // extern "C"
