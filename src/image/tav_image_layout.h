// Internal helpers of the image subsystem: layout classes, exact sizes and the
// geometry checks that every operation makes before it touches a plane.
#pragma once
#include <cstdint>
#include "image/tav_image.h"

enum { TAV_LAYOUT_PACKED = 0, TAV_LAYOUT_PLANAR = 1, TAV_LAYOUT_SEMIPLANAR = 2 };

static inline int tav_image_layoutClass(uint32_t f) {
  if (tav_Image_isYuvPlanar(f)) return TAV_LAYOUT_PLANAR;
  if (tav_Image_isYuvSemiplanar(f) || tav_Image_isYvuSemiplanar(f)) return TAV_LAYOUT_SEMIPLANAR;
  return TAV_LAYOUT_PACKED;
}

// The byte and row counts of tav_Image_getSize, exact (no 32-bit wrap).
uint64_t tav_image_size64(uint64_t w, uint64_t h, uint32_t f, uint32_t query);
uint64_t tav_image_chromaPlaneSize64(uint64_t w, uint64_t h, uint32_t f);

// Bytes that one row of `cols` pixels occupies in each plane of format f, and
// the rows each plane has for an image of `rows` rows. Planes the format does
// not use get 0. Chroma rows of 4:2:x formats hold ceil(cols / 2) samples
// (planar) or ceil(cols / 2) sample pairs (semiplanar).
struct tav_ImagePlaneNeeds {
  int planes;           // 1, 2 or 3
  uint64_t rowBytes[3];
  uint64_t rows[3];
};
tav_ImagePlaneNeeds tav_image_planeNeeds(uint32_t f, uint64_t cols, uint64_t rows);

// True when `image` has format f, at least cols x rows pixels, non-null planes
// and pitches that hold a row of its own width in every plane it uses. Images
// whose layout cannot hold their own size (odd widths with a too narrow
// chroma pitch) fail this test.
bool tav_image_holds(const tav_Image* image, uint32_t f, int32_t cols, int32_t rows);

// The same for any format of a predicate family.
bool tav_image_holdsAny(const tav_Image* image, int32_t cols, int32_t rows);

// True when rect = {l, t, r, b} satisfies 0 <= l <= r <= width and
// 0 <= t <= b <= height.
bool tav_image_rectInside(const int32_t* rect, int32_t width, int32_t height);

static inline uint8_t* tav_image_row(const tav_Image* im, int plane, int64_t y) {
  uint8_t* base = plane == 0 ? im->plane0 : plane == 1 ? im->plane1 : im->plane2;
  int32_t pitch = plane == 0 ? im->pitch0 : plane == 1 ? im->pitch1 : im->pitch2;
  return base + y * (int64_t)pitch;
}

// Sample i of a row of bytes (Bytes 1) or of 16-bit words in machine order
// (Bytes 2, any alignment).
template <int Bytes>
static inline uint32_t tav_image_sample(const uint8_t* row, int64_t i) {
  if (Bytes == 1) return row[i];
  uint16_t w;
  __builtin_memcpy(&w, row + 2 * i, 2);
  return w;
}
