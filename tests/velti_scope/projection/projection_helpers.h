// Helpers of the projection tests: an arena, camera rotations built from the
// rotation's definition, and the projections of the sphere written out in
// doubles from their definitions (independent references).
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"

namespace projection_test {

struct Arena {
  explicit Arena(uint32_t bytes = 4u << 20) : buffer(bytes) { tav_construct_Environment(&env, buffer.data(), bytes); }
  tav_Heap2* heap() { return &env; }
  std::vector<uint8_t> buffer;
  tav_Environment env;
};

struct Angles {
  double yaw, pitch, roll;
};

// Rz(roll) Rx(pitch) Ry(yaw), row-major.
inline void rotation(const Angles& a, double* r) {
  double cy = std::cos(a.yaw), sy = std::sin(a.yaw), cp = std::cos(a.pitch), sp = std::sin(a.pitch);
  double cr = std::cos(a.roll), sr = std::sin(a.roll);
  double rx[9] = {1, 0, 0, 0, cp, -sp, 0, sp, cp};
  double ry[9] = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
  double rz[9] = {cr, -sr, 0, sr, cr, 0, 0, 0, 1};
  double t[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      t[3 * i + j] = rx[3 * i] * ry[j] + rx[3 * i + 1] * ry[3 + j] + rx[3 * i + 2] * ry[6 + j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[3 * i + j] = rz[3 * i] * t[j] + rz[3 * i + 1] * t[3 + j] + rz[3 * i + 2] * t[6 + j];
}

// The motion (homography K R K^-1) of a camera turned by the angles.
inline tav_Mvec8Real motionOf(const Angles& a, int32_t w, int32_t h, double aov) {
  tav_Mvec8Real m;
  tav_Mvec8Real_setRotationAngle(&m, w, h, 0, a.yaw, a.pitch, a.roll, aov);
  return m;
}

inline double focalOf(int32_t w, int32_t h, double aov) {
  return std::sqrt((double)w * w + (double)h * h) / 2.0 / std::tan(aov * M_PI / 360.0);
}

// A direction on the sphere seen by the camera: frame pixel, or false behind it.
inline bool directionToFrame(const double* r, double f, int32_t w, int32_t h, const double d[3], double* fx,
                             double* fy) {
  double X = r[0] * d[0] + r[1] * d[1] + r[2] * d[2];
  double Y = r[3] * d[0] + r[4] * d[1] + r[5] * d[2];
  double Z = r[6] * d[0] + r[7] * d[1] + r[8] * d[2];
  if (Z <= 1e-8) return false;
  *fx = f * X / Z + w / 2.0;
  *fy = f * Y / Z + h / 2.0;
  return true;
}

enum class Map { Cylindrical, CylindricalY, Mercator, MercatorY, Fisheye, Conical };

// Canvas pixel to direction for each map of the sphere, from its definition.
inline void canvasDirection(Map map, double f, double cx, double cy, double d[3]) {
  double a = cx / f, b = cy / f;
  switch (map) {
    case Map::Cylindrical:  // longitude a, latitude b
      d[0] = std::cos(b) * std::sin(a), d[1] = std::sin(b), d[2] = std::cos(b) * std::cos(a);
      return;
    case Map::CylindricalY:  // latitude a (toward x), longitude b
      d[0] = std::sin(a), d[1] = std::cos(a) * std::sin(b), d[2] = std::cos(a) * std::cos(b);
      return;
    case Map::Mercator: {  // longitude a, Mercator ordinate b = ln tan(pi/4 + lat/2)
      double lat = std::atan(std::sinh(b));
      d[0] = std::cos(lat) * std::sin(a), d[1] = std::sin(lat), d[2] = std::cos(lat) * std::cos(a);
      return;
    }
    case Map::MercatorY: {
      double lat = std::atan(std::sinh(a));
      d[0] = std::sin(lat), d[1] = std::cos(lat) * std::sin(b), d[2] = std::cos(lat) * std::cos(b);
      return;
    }
    case Map::Fisheye: {  // equidistant: distance / f is the angle from the axis
      double t = std::hypot(a, b), az = std::atan2(b, a);
      d[0] = std::sin(t) * std::cos(az), d[1] = std::sin(t) * std::sin(az), d[2] = std::cos(t);
      return;
    }
    case Map::Conical: {
      // Canvas radius p = atan2(|Z|, Y) and direction l = atan2(X, Z) of the
      // direction: solved for the direction.
      double p = std::hypot(a, b), l = std::atan2(b, a);
      double x = std::sin(p) * std::sin(l), y = std::cos(p) * std::fabs(std::cos(l)), z = std::sin(p) * std::cos(l);
      double n = std::sqrt(x * x + y * y + z * z);
      d[0] = x / n, d[1] = y / n, d[2] = z / n;
      return;
    }
  }
}

}  // namespace projection_test
