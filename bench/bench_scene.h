// Synthetic luminance scene of the benchmarks: smooth value noise of two
// octaves over a hashed lattice, sampled at real coordinates (0..255).
#pragma once
#include <cmath>
#include <cstdint>

namespace bench_scene {

inline uint32_t hash2(int32_t x, int32_t y) {
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return (h ^ (h >> 16)) & 255u;
}

// The coarse octave has lattice cells of `coarse` pixels and weight 0.65,
// the fine one cells of `fine` pixels and weight 0.35.
inline double scene(double u, double v, double coarse, double fine) {
  auto noise = [](double u, double v, int s) {
    double fu = std::floor(u), fv = std::floor(v), a = u - fu, b = v - fv;
    int iu = (int)fu + s * 101, iv = (int)fv;
    return (hash2(iu, iv) * (1 - a) + hash2(iu + 1, iv) * a) * (1 - b) +
           (hash2(iu, iv + 1) * (1 - a) + hash2(iu + 1, iv + 1) * a) * b;
  };
  return 0.65 * noise(u / coarse, v / coarse, 0) + 0.35 * noise(u / fine, v / fine, 1);
}

}  // namespace bench_scene
