// Shared helpers of the canvas kernel tests: an arena, byte blocks with
// random guard bytes around every plane, and fixed-point helpers written from
// the kernels' formulas (independently of the library).
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "canvas_kernels/tav_panorama4_image_func.h"

namespace tck {

tav_Environment* arena();

// One block of random bytes holding up to three planes, each row `pad` bytes
// longer than it needs and each plane surrounded by `guard` random bytes.
struct Planes {
  Planes(int count, const int rowBytes[3], const int rows[3], std::mt19937& rng, int pad, int guard = 24);
  uint8_t* plane(int p) { return mem.data() + off[p]; }
  std::vector<uint8_t> mem;
  size_t off[3] = {0, 0, 0};
  int pitch[3] = {0, 0, 0};
  int rows[3] = {0, 0, 0};
};

// "" when equal, else the first differing index and both values.
std::string firstDiff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want);

// 32-bit wrap-around arithmetic of the kernels.
inline int32_t wrap(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }
inline int32_t asr(int32_t v, int s) { return v >> s; }

}  // namespace tck
