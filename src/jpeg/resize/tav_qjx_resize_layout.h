// Format and rectangle checks shared by the image size expander and reducer.
#pragma once
#include <algorithm>
#include <cstdint>

#include "jpeg/base/tav_qjx_image.h"

namespace tav_qjx_resize {

// Formats of three bytes per pixel.
inline bool is3Byte(uint32_t f) { return f == 1 || f == 2 || (f >= 29 && f <= 34); }

// Formats that a kernel chosen for `format` can read and write: the same
// memory layout, so that no plane is addressed with another layout's sizes.
inline bool sameLayout(uint32_t format, uint32_t other) {
  if (is3Byte(format)) return is3Byte(other);
  if (format >= 3 && format <= 14) return other >= 3 && other <= 14;
  if (format == 24 || format == 27) return other == 24 || other == 27;
  if (format == 26 || format == 28) return other == 26 || other == 28;
  return format == other;
}

// Every plane the image's format addresses is present.
inline bool hasPlanes(const tav_qjx_Image *im) {
  if (im->plane0 == nullptr) return false;
  const uint32_t f = im->format;
  if ((f >= 23 && f <= 28) && im->plane1 == nullptr) return false;
  if ((f == 23 || f == 25) && im->plane2 == nullptr) return false;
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
