// Small helpers shared by the blob detector and the feature descriptors.
#pragma once
#include <cstdint>

#include "image/tav_image.h"

namespace tav_feature {

// Truncation toward zero of a double, saturated to the int32 range (NaN
// gives 0), so that out-of-range values never reach an undefined conversion.
inline int32_t truncSat(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return (int32_t)0x80000000u;
  return (int32_t)v;
}

inline void releaseImage(tav_Image* img) { tav_Image_init(img, 0, 0, nullptr, TAV_FMT_NONE); }

inline bool hasSize(const tav_Image* img, int32_t w, int32_t h) {
  return img && img->width == w && img->height == h && img->plane0 != nullptr;
}

}  // namespace tav_feature
