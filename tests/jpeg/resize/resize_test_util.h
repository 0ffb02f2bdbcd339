// Test helpers of the resampler tests: the rotation map, and test-side
// reading of the 4:2:2 and 4:2:0 layouts (the luma byte of pixel (x, y) and
// the two chroma bytes of its chroma unit: U and V, or a semiplanar pair in
// stored order).
#pragma once
#include <cstdint>
#include <utility>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/base/tav_qjx_image_helpers.h"

namespace yuv_test {

// Destination (column, row) of logical pixel (x, y) in a W x H destination.
inline void rotate(int rotation, int x, int y, int W, int H, int *c, int *r) {
  switch (rotation) {
    case 0: *c = x, *r = y; break;
    case 1: *c = y, *r = H - 1 - x; break;
    case 2: *c = W - 1 - x, *r = H - 1 - y; break;
    default: *c = W - 1 - y, *r = x; break;
  }
}

inline bool is420(uint32_t f) { return f == 25 || f == 26 || f == 28; }

inline uint8_t *luma(const tav_qjx_Image *im, int x, int y) {
  if (im->format >= 15 && im->format <= 22) {
    uint32_t y0, y1, u, v;
    tav_qjx_ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, im->format);
    return im->plane0 + y * im->pitch0 + (x / 2) * 4 + ((x & 1) ? y1 : y0);
  }
  return im->plane0 + y * im->pitch0 + x;
}

inline std::pair<uint8_t *, uint8_t *> chroma(const tav_qjx_Image *im, int x, int y) {
  const uint32_t f = im->format;
  const int r = is420(f) ? y / 2 : y;
  if (f >= 15 && f <= 22) {
    uint32_t y0, y1, u, v;
    tav_qjx_ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, f);
    uint8_t *g = im->plane0 + y * im->pitch0 + (x / 2) * 4;
    return {g + u, g + v};
  }
  if (f == 23 || f == 25)
    return {im->plane1 + r * im->pitch1 + x / 2, im->plane2 + r * im->pitch2 + x / 2};
  uint8_t *p = im->plane1 + r * im->pitch1 + (x & ~1);
  return {p, p + 1};
}

}  // namespace yuv_test
