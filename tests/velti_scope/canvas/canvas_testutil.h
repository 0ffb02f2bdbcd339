// Shared helpers of the canvas tests: an arena and random frames.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "image/tav_image.h"
#include "velti_scope/canvas/tav_panorama4_image.h"

namespace tcv {

tav_Environment* arena();

// A 4:2:0 semi-planar frame of random bytes in an owned block.
struct Frame {
  Frame(int w, int h, uint32_t seed, uint32_t format = TAV_FMT_YUV420_SEMIPLANAR);
  ~Frame();
  tav_Image img{};
};

// A render info over the frame whose cell corners form an axis-aligned square
// of side n at frame pixel (x, y), with the same weight at every corner.
tav_Panorama4ImageCellRenderInfo squareInfo(const Frame& f, int n, int x, int y, int weight);

}  // namespace tcv
