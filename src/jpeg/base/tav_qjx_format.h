// Format names of the JPEG engine (codes 0-61 of the shared numbering), size
// queries by name, the translation between raw exchange records and image
// records, and the display-size classes.
#pragma once
#include <cstdint>
#include "exchange/tav_raw_image.h"
#include "jpeg/base/tav_qjx_image.h"

extern "C" {

// RawImage followed by the row pitch of each plane.
typedef struct RawImageEx {
  uint32_t width;
  uint32_t height;
  void *plane0;
  void *plane1;
  void *plane2;
  uint32_t pitch0;
  uint32_t pitch1;
  uint32_t pitch2;
} RawImageEx;

uint32_t tav_qjx_IF_getImageFormat(const char *name);      // 255 when unknown
const char *tav_qjx_IF_getImageFormatStr(int32_t code);    // NULL outside 0-61
uint32_t tav_qjx_IF_getImageSize(uint32_t width, uint32_t height, const char *name);
uint32_t tav_qjx_IF_getImageSizeY(uint32_t width, uint32_t height, const char *name);
uint32_t tav_qjx_IF_getImageSizeU(uint32_t width, uint32_t height, const char *name);
uint32_t tav_qjx_IF_getImageSizeV(uint32_t width, uint32_t height, const char *name);
uint32_t tav_qjx_IF_getImageSizeUV(uint32_t width, uint32_t height, const char *name);
tav_qjx_Status tav_qjx_IF_initImage(tav_qjx_Image *image, const RawImage *raw, uint32_t format);
tav_qjx_Status tav_qjx_IF_initImageEx(tav_qjx_Image *image, const RawImageEx *raw, uint32_t format);
tav_qjx_Status tav_qjx_IF_initImageData(RawImage *raw, const tav_qjx_Image *image);
int32_t tav_qjx_IF_getDisplayMode(uint32_t width, uint32_t height);
int32_t tav_qjx_IF_getPixelSize(int32_t mode);

}  // extern "C"
