// Frames of the motion-engine benchmarks: the synthetic noise scene laid on
// a sphere of directions (yaw and pitch in scene pixels), seen by a 640x480
// camera of 60 degrees diagonal turning in yaw, as YUV 4:2:0 semi-planar.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_scene.h"

namespace engine_scene {

constexpr int32_t kW = 640, kH = 480;
constexpr double kAov = 60.0;

// Camera turned by yaw (radians) to the right, pitch 0.
inline std::vector<uint8_t> render(double yaw) {
  std::vector<uint8_t> f((size_t)kW * kH * 3 / 2, 128);
  const double focal = std::sqrt((double)kW * kW + (double)kH * kH) / (2.0 * std::tan(kAov * M_PI / 360.0));
  const double perRadian = 600.0;  // scene pixels per radian
  const double c = std::cos(yaw), s = std::sin(yaw);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const double cx = x + 0.5 - kW / 2.0, cy = y + 0.5 - kH / 2.0;
      const double dx = c * cx + s * focal, dz = -s * cx + c * focal;
      const double ray = std::atan2(dx, dz), up = std::atan2(-cy, std::sqrt(dx * dx + dz * dz));
      f[(size_t)y * kW + x] = (uint8_t)bench_scene::scene(ray * perRadian + 4000.0, -up * perRadian, 14, 5);
    }
  return f;
}

// A yaw sweep of n frames, `step` radians apart.
inline std::vector<std::vector<uint8_t>> sweep(int n, double step) {
  std::vector<std::vector<uint8_t>> v;
  for (int i = 0; i < n; ++i) v.push_back(render(i * step));
  return v;
}

}  // namespace engine_scene
