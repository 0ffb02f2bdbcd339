// Helpers of the soft gyro tests: an arena, a pool of workers, UINT8 images
// and a synthetic textured scene rendered by camera rotations.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/tav_parallel_executor.h"
#include "image/tav_image.h"

namespace sg_test {

struct Arena {
  explicit Arena(uint32_t bytes = 48u << 20);
  ~Arena();
  tav_Environment env;
  std::vector<uint8_t> buffer;
};

struct Pool {
  Pool(Arena& a, int32_t workers);
  ~Pool();
  tav_ParallelExecutor p;
};

// An owned UINT8 image of the arena, filled by f(x, y).
template <class F>
tav_Image makeU8(Arena& a, int32_t w, int32_t h, F f) {
  tav_Image img;
  tav_construct_Image(&img, &a.env);
  tav_Image_init(&img, w, h, nullptr, TAV_FMT_UINT8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img.plane0[y * img.pitch0 + x] = (uint8_t)f(x, y);
  return img;
}
void release(tav_Image* img);
uint8_t px(const tav_Image& img, int32_t x, int32_t y);

// Deterministic hash noise in 0..255.
uint32_t hash2(int32_t x, int32_t y, uint32_t seed);
// Smooth multi-octave value noise in 0..255 at real coordinates.
double texture(double u, double v);

// Camera: diagonal angle of view in degrees; rotation Rz(roll) Rx(pitch) Ry(yaw).
struct Camera {
  int32_t width, height;
  double aov;
  double focal() const;
};
// Renders the luminance of the scene (texture on a sphere of directions)
// seen by the camera turned by yaw, pitch and roll (radians) into a YUV420
// semiplanar frame (chroma 128).
void renderFrame(const Camera& cam, double yaw, double pitch, double roll, std::vector<uint8_t>& frame);
// Wraps such a frame as a tav_Image with external planes.
tav_Image wrapNv12(Arena& a, int32_t w, int32_t h, std::vector<uint8_t>& frame);

}  // namespace sg_test
