// A real photograph as a 360-degree scene around a virtual camera, for the
// panorama tests: frames are rendered by a pinhole camera on a known path, so
// that tracking, stitching and output can be compared with ground truth.
//
// The scene: the photograph (the "Path" forest wallpaper, converted to a PPM at
// configure time into TAV_BINARY_DIR/scene_path.ppm) is laid out on a sphere in
// equirectangular form, tiled with a mirror image of itself so that a full turn
// of yaw is continuous: 2 * width pixels span 360 degrees, the same pixel scale
// is used for pitch, rows above and below the picture are reflected.
//
// Directions: world x to the right, y down, z forward (yaw 0, pitch 0 looks
// along +z). yaw turns to the right (towards +x), pitch up (towards -y).
// A camera with rotation R (row-major, world to camera) sees the world ray
// d = R^T * (x + 0.5 - w/2, y + 0.5 - h/2, f) through pixel (x, y).
// makeRotation(yaw, pitch, roll) = Rz(roll) * Rx(pitch) * Ry(yaw).
//
// Focal length from the diagonal angle of view: f = sqrt(w^2 + h^2) / (2 tan(aov / 2)).
//
// Colours: the photograph's RGB, YCbCr with the full-range BT.601 formulas of
// JPEG (Y = 0.299 R + 0.587 G + 0.114 B, Cb/Cr = 128 + ...).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tav_test {

using Mat3 = std::array<double, 9>;  // row-major

inline Mat3 matMul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  return r;
}

inline Mat3 matTranspose(const Mat3& a) {
  return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]};
}

inline constexpr double kPi = 3.14159265358979323846;
inline double deg2rad(double d) { return d * kPi / 180.0; }
inline double rad2deg(double r) { return r * 180.0 / kPi; }

// Rz(roll) * Rx(pitch) * Ry(yaw), angles in radians.
inline Mat3 makeRotation(double yaw, double pitch, double roll) {
  const double cy = std::cos(yaw), sy = std::sin(yaw);
  const double cp = std::cos(pitch), sp = std::sin(pitch);
  const double cr = std::cos(roll), sr = std::sin(roll);
  const Mat3 ry{cy, 0, -sy, 0, 1, 0, sy, 0, cy};
  const Mat3 rx{1, 0, 0, 0, cp, sp, 0, -sp, cp};
  const Mat3 rz{cr, -sr, 0, sr, cr, 0, 0, 0, 1};
  return matMul(rz, matMul(rx, ry));
}

// Angle in degrees of the rotation a^T * b (how far apart two rotations are).
inline double rotationDistanceDeg(const Mat3& a, const Mat3& b) {
  const Mat3 d = matMul(matTranspose(a), b);
  double c = (d[0] + d[4] + d[8] - 1.0) * 0.5;
  c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
  return rad2deg(std::acos(c));
}

struct Camera {
  int width = 640;
  int height = 480;
  double aovDeg = 60.0;  // diagonal angle of view
  double focal() const {
    return std::sqrt(double(width) * width + double(height) * height) /
           (2.0 * std::tan(deg2rad(aovDeg) * 0.5));
  }
};

// Frame planes: RGB888 interleaved, or YUV 4:2:0 semiplanar (luma plane of
// width*height bytes, then interleaved chroma pairs, width/2 * height/2 pairs;
// uFirst selects Cb,Cr order (NV12) or Cr,Cb (NV21)).
struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;   // width * height * 3
  std::vector<uint8_t> yuv;   // width * height * 3 / 2 (even sizes)
};

class PhotoScene {
 public:
  // The scene of the tests; aborts with a message when the photograph is
  // missing (the test command installs it and the build converts it).
  static const PhotoScene& get() {
    static const PhotoScene scene(defaultPath());
    return scene;
  }

  static std::string defaultPath() {
#ifdef TAV_BINARY_DIR
    return std::string(TAV_BINARY_DIR) + "/scene_path.ppm";
#else
    return "scene_path.ppm";
#endif
  }

  explicit PhotoScene(const std::string& path) {
    if (!load(path)) {
      std::fprintf(stderr, "photo scene: cannot read %s (install plasma-workspace-wallpapers "
                           "and libjpeg-turbo-progs, then re-run cmake)\n", path.c_str());
      std::abort();
    }
  }

  int width() const { return w_; }
  int height() const { return h_; }
  // Pixels of the tiled panorama per radian, horizontally and vertically.
  double pixelsPerRadian() const { return (2.0 * w_) / (2.0 * kPi); }

  // Bilinear sample of the scene in direction (yaw, pitch), radians; out[0..2]
  // = R, G, B as doubles in 0..255.
  void sampleRGB(double yaw, double pitch, double out[3]) const {
    double u = yaw * pixelsPerRadian() + 0.5 * w_ - 0.5;
    double v = -pitch * pixelsPerRadian() + 0.5 * h_ - 0.5;
    const double period = 2.0 * w_;
    u = std::fmod(u, period);
    if (u < 0) u += period;
    const double fu = std::floor(u), fv = std::floor(v);
    const int x0 = int(fu), y0 = int(fv);
    const double ax = u - fu, ay = v - fv;
    for (int c = 0; c < 3; ++c) out[c] = 0;
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        const double wgt = (dx ? ax : 1 - ax) * (dy ? ay : 1 - ay);
        const uint8_t* p = pixel(x0 + dx, y0 + dy);
        for (int c = 0; c < 3; ++c) out[c] += wgt * p[c];
      }
  }

  // World direction of pixel (x, y) (pixel centres at +0.5) of a camera with
  // rotation R (world to camera).
  static void pixelRay(const Camera& cam, const Mat3& r, double x, double y, double d[3]) {
    const double c[3] = {x + 0.5 - cam.width * 0.5, y + 0.5 - cam.height * 0.5, cam.focal()};
    for (int i = 0; i < 3; ++i) d[i] = r[i] * c[0] + r[3 + i] * c[1] + r[6 + i] * c[2];
  }

  static void rayAngles(const double d[3], double* yaw, double* pitch) {
    *yaw = std::atan2(d[0], d[2]);
    *pitch = std::atan2(-d[1], std::sqrt(d[0] * d[0] + d[2] * d[2]));
  }

  // Renders a frame: every pixel's colour is the scene along its ray, scaled
  // by gain, plus uniform noise of +-noise levels (deterministic from seed).
  Frame render(const Camera& cam, const Mat3& r, double gain = 1.0, double noise = 0.0,
               uint32_t seed = 1, bool uFirst = false) const {
    Frame f;
    f.width = cam.width;
    f.height = cam.height;
    f.rgb.resize(size_t(cam.width) * cam.height * 3);
    uint32_t s = seed ? seed : 1;
    for (int y = 0; y < cam.height; ++y)
      for (int x = 0; x < cam.width; ++x) {
        double d[3], yaw, pitch, rgb[3];
        pixelRay(cam, r, x, y, d);
        rayAngles(d, &yaw, &pitch);
        sampleRGB(yaw, pitch, rgb);
        for (int c = 0; c < 3; ++c) {
          double val = rgb[c] * gain;
          if (noise > 0) {
            s ^= s << 13; s ^= s >> 17; s ^= s << 5;
            val += noise * ((s & 0xFFFF) / 32767.5 - 1.0);
          }
          f.rgb[(size_t(y) * cam.width + x) * 3 + c] = clamp8(val);
        }
      }
    f.yuv = rgbToYuv420sp(f.rgb.data(), cam.width, cam.height, uFirst);
    return f;
  }

  // RGB888 -> YUV 4:2:0 semiplanar; chroma from the mean of each 2x2 block.
  static std::vector<uint8_t> rgbToYuv420sp(const uint8_t* rgb, int w, int h, bool uFirst) {
    std::vector<uint8_t> out(size_t(w) * h + size_t(w / 2) * (h / 2) * 2);
    for (int i = 0; i < w * h; ++i) {
      const uint8_t* p = rgb + size_t(i) * 3;
      out[i] = clamp8(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
    }
    uint8_t* uv = out.data() + size_t(w) * h;
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x) {
        double r = 0, g = 0, b = 0;
        for (int k = 0; k < 4; ++k) {
          const uint8_t* p = rgb + (size_t(2 * y + k / 2) * w + 2 * x + k % 2) * 3;
          r += p[0]; g += p[1]; b += p[2];
        }
        r *= 0.25; g *= 0.25; b *= 0.25;
        const uint8_t cb = clamp8(128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b);
        const uint8_t cr = clamp8(128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b);
        uv[(size_t(y) * (w / 2) + x) * 2 + 0] = uFirst ? cb : cr;
        uv[(size_t(y) * (w / 2) + x) * 2 + 1] = uFirst ? cr : cb;
      }
    return out;
  }

  static uint8_t clamp8(double v) {
    v = std::floor(v + 0.5);
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
  }

 private:
  const uint8_t* pixel(int x, int y) const {
    // Horizontal: period 2w, the second copy mirrored; vertical: reflected.
    const int period = 2 * w_;
    x %= period;
    if (x < 0) x += period;
    if (x >= w_) x = period - 1 - x;
    while (y < 0 || y >= h_) y = y < 0 ? -1 - y : 2 * h_ - 1 - y;
    return rgb_.data() + (size_t(y) * w_ + x) * 3;
  }

  bool load(const std::string& path) {
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    char magic[3] = {0};
    int maxv = 0;
    const bool ok = std::fscanf(fp, "%2s %d %d %d", magic, &w_, &h_, &maxv) == 4 &&
                    std::string(magic) == "P6" && maxv == 255 && w_ > 0 && h_ > 0;
    if (ok) {
      std::fgetc(fp);
      rgb_.resize(size_t(w_) * h_ * 3);
      const bool full = std::fread(rgb_.data(), 1, rgb_.size(), fp) == rgb_.size();
      std::fclose(fp);
      return full;
    }
    std::fclose(fp);
    return false;
  }

  int w_ = 0, h_ = 0;
  std::vector<uint8_t> rgb_;
};

}  // namespace tav_test
