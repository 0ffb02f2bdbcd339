/*
 * Converts between the caller's plane pointers and the panorama side's image record, and measures
 * frames. Wrapping and unwrapping share pointers and copy no pixels, so the caller's memory must
 * outlive the wrapped image. The size queries go through one helper that turns the format name
 * into a code, while the display classes come from a fixed table of pixel counts.
 */
#include "interface/tav_if_raw_image.h"

#include "foundation/tav_status.h"

namespace {

// Must stay in descending order: tav_IF_getDisplayMode takes the first entry that is not above the
// frame's pixel count.
constexpr uint32_t kDisplayPixels[TAV_IF_DISPLAY_CLASSES] = {
    33177600, 12000000, 10077696, 7990272, 7680000, 5038848, 3981312, 3145728,
    2073600,  1920000,  1470000,  1310720, 1228800, 1049088, 995328,  921600,
    786432,   480000,   307200,   76800,   57600,   25344,   12288};

// query selects what is measured: 0 the whole frame, 2 Y, 4 U, 6 V, 8 the interleaved UV plane.
uint32_t sizeOf(uint32_t width, uint32_t height, const char* format, uint32_t query) {
  return tav_Image_getSize(width, height, tav_Image_getImageFormat(format), query);
}

}  // namespace

extern "C" {

uint32_t tav_IF_initImage(tav_Image* image, const RawImage* raw, uint32_t format) {
  if (!image || !raw) return TAV_E_INVALID_ARG;
  // The image record takes signed 32-bit sides, so a larger value would turn negative in the casts
  // below.
  if (raw->width > 0x7FFFFFFFu || raw->height > 0x7FFFFFFFu) return TAV_E_INVALID_ARG;
  void* planes[3] = {raw->plane0, raw->plane1, raw->plane2};
  void* buffer = raw->plane0;
  // For formats with separate planes, buffer is the array of plane pointers; for the others it is
  // the pixel pointer itself.
  if (tav_Image_isYuvPlanar(format) || tav_Image_isYuvSemiplanar(format) ||
      tav_Image_isYvuSemiplanar(format)) {
    buffer = planes;
  }
  return tav_Image_init(image, (int32_t)raw->width, (int32_t)raw->height, buffer, format);
}

uint32_t tav_IF_initImageData(RawImage* raw, const tav_Image* image) {
  if (!raw || !image) return TAV_E_INVALID_ARG;
  raw->width = (uint32_t)image->width;
  raw->height = (uint32_t)image->height;
  raw->plane0 = image->plane0;
  const uint32_t f = image->format;
  if (tav_Image_isYuvPlanar(f)) {
    raw->plane1 = image->plane1;
    raw->plane2 = image->plane2;
  } else if (tav_Image_isYuvSemiplanar(f) || tav_Image_isYvuSemiplanar(f)) {
    raw->plane1 = image->plane1;
  }
  return TAV_OK;
}

// tav_IF_initImage does not test the plane pointers, so callers ask here first.
int32_t tav_IF_hasPlanes(const RawImage* raw, uint32_t format) {
  if (!raw || !raw->plane0) return 0;
  if (tav_Image_isYuvPlanar(format)) return raw->plane1 && raw->plane2;
  if (tav_Image_isYuvSemiplanar(format) || tav_Image_isYvuSemiplanar(format)) return raw->plane1 != nullptr;
  return 1;
}

uint32_t tav_IF_getImageSize(uint32_t w, uint32_t h, const char* f) { return sizeOf(w, h, f, 0); }
uint32_t tav_IF_getImageSizeY(uint32_t w, uint32_t h, const char* f) { return sizeOf(w, h, f, 2); }
uint32_t tav_IF_getImageSizeU(uint32_t w, uint32_t h, const char* f) { return sizeOf(w, h, f, 4); }
uint32_t tav_IF_getImageSizeV(uint32_t w, uint32_t h, const char* f) { return sizeOf(w, h, f, 6); }
uint32_t tav_IF_getImageSizeUV(uint32_t w, uint32_t h, const char* f) { return sizeOf(w, h, f, 8); }

// 1920 x 1080 is 2073600 pixels, class 8; 1000 x 1000 falls to the next lower entry, 995328, class
// 14; 100 x 100 is below the last entry and gives 23.
int32_t tav_IF_getDisplayMode(uint32_t width, uint32_t height) {
  const uint64_t p = (uint64_t)width * height;
  if (p > kDisplayPixels[0]) return TAV_IF_DISPLAY_LARGE;
  for (int32_t i = 0; i < TAV_IF_DISPLAY_CLASSES; ++i) {
    if (kDisplayPixels[i] <= p) return i;
  }
  return TAV_IF_DISPLAY_SMALL;
}

uint32_t tav_IF_getPixelSize(int32_t displayClass) {
  if (displayClass < 0 || displayClass >= TAV_IF_DISPLAY_CLASSES) return 0;
  return kDisplayPixels[displayClass];
}

}  // extern "C"
