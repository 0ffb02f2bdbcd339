// Format and rectangle checks shared by the image size expander and reducer.
#pragma once
#include <algorithm>
#include <cstdint>

#include "jpeg/base/tav_qjx_format_class.h"
#include "jpeg/base/tav_qjx_image.h"

namespace tav_qjx_resize {

// Packed formats of three bytes per pixel (RGB888, BGR888, the 4:4:4 orders).
inline bool is3Byte(uint32_t f) {
  const tav_qjx_FormatClass &c = *tav_qjx_FormatClass_of(f);
  return c.planes == 1 && c.bytesPerPixel == 3;
}

// Formats that a kernel chosen for `format` can read and write: the same
// memory layout, so that no plane is addressed with another layout's sizes.
inline bool sameLayout(uint32_t format, uint32_t other) {
  const tav_qjx_FormatClass &a = *tav_qjx_FormatClass_of(format), &b = *tav_qjx_FormatClass_of(other);
  if (is3Byte(format)) return is3Byte(other);
  if (a.family == TAV_QJX_FAMILY_UINT8888) return b.family == TAV_QJX_FAMILY_UINT8888;
  if (a.planes == 2) return b.planes == 2 && b.chroma == a.chroma;  // YUV or YVU order
  return format == other;
}

// Every plane the image's format addresses is present (the subsampled
// chroma planes; 4:4:4 planar images are not resized).
inline bool hasPlanes(const tav_qjx_Image *im) {
  if (im->plane0 == nullptr) return false;
  const tav_qjx_FormatClass &c = *tav_qjx_FormatClass_of(im->format);
  const bool subsampled = c.chroma == TAV_QJX_CHROMA_422 || c.chroma == TAV_QJX_CHROMA_420;
  if (subsampled && c.planes >= 2 && im->plane1 == nullptr) return false;
  if (subsampled && c.planes == 3 && im->plane2 == nullptr) return false;
  return true;
}

// out = rect clipped to the destination's logical frame (the destination
// before rotation) and to the landing area {left, top, right, bottom} of the
// scaled source.
inline void clipToLanding(int32_t out[4], const int32_t rect[4], const tav_qjx_Image *dst,
                          uint32_t rotation, int32_t left, int32_t top, int32_t right,
                          int32_t bottom) {
  const bool odd = (rotation & 1) != 0;
  const int32_t boundW = odd ? dst->height : dst->width;
  const int32_t boundH = odd ? dst->width : dst->height;
  out[0] = std::max(std::max(0, rect[0]), left);
  out[1] = std::max(std::max(0, rect[1]), top);
  out[2] = std::min(std::min(rect[2], boundW), right);
  out[3] = std::min(std::min(rect[3], boundH), bottom);
}

}  // namespace tav_qjx_resize
