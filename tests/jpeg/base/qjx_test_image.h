// Test helpers shared by the JPEG engine's tests: an image that owns one heap
// block of exactly the size the size query gives (so that ASan reports any
// byte written past a plane), a deterministic filler and pixel accessors.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/base/tav_qjx_image.h"

namespace qjx_test {

struct Env {
  tav_qjx_Environment env;
  Env() { tav_qjx_construct_Environment(&env, nullptr, 0); }
};

struct Image {
  tav_qjx_Image im;
  explicit Image(tav_qjx_Environment *env = nullptr) { tav_qjx_construct_Image(&im, env); }
  Image(int32_t w, int32_t h, uint32_t format, tav_qjx_Environment *env = nullptr) : Image(env) {
    tav_qjx_Image_init(&im, w, h, nullptr, format);
  }
  ~Image() { tav_qjx_Image_init(&im, 0, 0, nullptr, 255); }
  Image(const Image &) = delete;
  Image &operator=(const Image &) = delete;
  tav_qjx_Image *operator->() { return &im; }
  tav_qjx_Image *get() { return &im; }
};

// Deterministic pseudo-random bytes.
inline uint8_t noiseByte(uint32_t &s) {
  s = s * 1103515245u + 12345u;
  return uint8_t(s >> 16);
}

// Fills every byte of every plane row the image addresses (rows x pitch).
inline void fillPlanes(tav_qjx_Image *im, uint32_t seed) {
  const uint32_t f = im->format;
  uint8_t *planes[3] = {im->plane0, im->plane1, im->plane2};
  const uint32_t pitch[3] = {im->pitch0, im->pitch1, im->pitch2};
  const uint32_t kinds[3] = {3, (f == 23 || f == 25 || f == 35) ? 6u : 12u, 9};
  const int n = (f == 23 || f == 25 || f == 35) ? 3 : (f >= 24 && f <= 28 ? 2 : 1);
  for (int p = 0; p < n; p++) {
    const uint32_t rows = tav_qjx_Image_getSize(1, im->height, f, kinds[p]);
    for (uint32_t i = 0; i < rows * pitch[p]; i++) planes[p][i] = noiseByte(seed);
  }
}

// Every byte of every plane, for whole-image comparisons.
inline std::vector<uint8_t> planeBytes(const tav_qjx_Image *im) {
  const uint32_t f = im->format;
  const bool planar = f == 23 || f == 25 || f == 35;
  const int n = planar ? 3 : (f >= 24 && f <= 28 ? 2 : 1);
  const uint8_t *planes[3] = {im->plane0, im->plane1, im->plane2};
  const uint32_t pitch[3] = {im->pitch0, im->pitch1, im->pitch2};
  const uint32_t kinds[3] = {3, planar ? 6u : 12u, 9};
  std::vector<uint8_t> out;
  for (int p = 0; p < n; p++) {
    const uint32_t rows = tav_qjx_Image_getSize(1, im->height, f, kinds[p]);
    out.insert(out.end(), planes[p], planes[p] + size_t(rows) * pitch[p]);
  }
  return out;
}

}  // namespace qjx_test
