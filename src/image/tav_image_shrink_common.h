// Internal: the common steps of the luminance-shrink members.
#pragma once
#include <cstdint>
#include "image/tav_image.h"

// Checks dst, src and rect (inside the source, whose plane 0 holds the
// rectangle's rows). False: refuse with 0x80000001, dst untouched.
bool tav_shrink_checkSource(const tav_Image* dst, const tav_Image* src, const int32_t* rect);

// Sets dst up as UINT8 of the result size; returns 0 or 0x80000004 (no block).
uint32_t tav_shrink_setupDest(tav_Image* dst, const int32_t* rect, uint32_t f, int32_t* w, int32_t* h);

// Applies the output rules of the non-Bayer members to a sample accessor
// p(x, y) (coordinates relative to the rectangle). Factors above maxSpecial
// take the top-left sample of their cell.
template <typename P>
void tav_shrink_apply(tav_Image* dst, int32_t w, int32_t h, uint32_t f, P p, uint32_t maxSpecial = 4) {
  const uint32_t rule = f > maxSpecial ? 0 : f;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = dst->plane0 + (int64_t)y * dst->pitch0;
    const int64_t fy = (int64_t)f * y;
    for (int32_t x = 0; x < w; ++x) {
      const int64_t fx = (int64_t)f * x;
      uint32_t v;
      switch (rule) {
        case 1: v = p(fx, fy); break;
        case 2: v = (p(fx, fy) + p(fx + 1, fy + 1)) >> 1; break;
        case 3:
        case 4: v = (p(fx, fy) + p(fx + 2, fy) + p(fx, fy + 2) + p(fx + 2, fy + 2)) >> 2; break;
        default: v = p(fx, fy); break;
      }
      out[x] = (uint8_t)v;
    }
  }
}
