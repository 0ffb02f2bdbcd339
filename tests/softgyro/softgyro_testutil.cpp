/*
 * Supplies the soft gyro tests with memory, workers and a synthetic view whose true rotation is
 * known. renderFrame turns each pixel into a world direction, then into longitude and latitude,
 * and samples texture there, which blends valueNoise octaves built on hash2. Seeds are fixed, so a
 * given camera and pose describe the same scene on each call.
 */
#include "softgyro/softgyro_testutil.h"

#include <cmath>

namespace sg_test {

// The environment works inside buffer, so it is constructed after the vector is allocated and
// destructed before the vector is freed.
Arena::Arena(uint32_t bytes) : buffer(bytes) { tav_construct_Environment(&env, buffer.data(), bytes); }
Arena::~Arena() { tav_destruct_Environment(&env); }

Pool::Pool(Arena& a, int32_t workers) {
  tav_construct_ParallelExecutor(&p, &a.env);
  tav_ParallelExecutor_init(&p, workers, 64);
}
// The executor is built on the arena's environment, so a Pool must be destroyed before its Arena.
Pool::~Pool() {
  tav_ParallelExecutor_shutdown(&p);
  tav_destruct_ParallelExecutor(&p);
}

void release(tav_Image* img) { tav_Image_init(img, 0, 0, nullptr, TAV_FMT_NONE); }
uint8_t px(const tav_Image& img, int32_t x, int32_t y) { return img.plane0[y * img.pitch0 + x]; }

uint32_t hash2(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return (h ^ (h >> 16)) & 255u;
}

namespace {
double valueNoise(double u, double v, uint32_t seed) {
  // floor, not a cast, keeps negative coordinates continuous: -0.3 gives cell -1 and fraction 0.7.
  double fu = std::floor(u), fv = std::floor(v);
  int32_t iu = (int32_t)fu, iv = (int32_t)fv;
  double a = u - fu, b = v - fv;
  a = a * a * (3 - 2 * a);
  b = b * b * (3 - 2 * b);
  double p00 = hash2(iu, iv, seed), p10 = hash2(iu + 1, iv, seed);
  double p01 = hash2(iu, iv + 1, seed), p11 = hash2(iu + 1, iv + 1, seed);
  return (p00 * (1 - a) + p10 * a) * (1 - b) + (p01 * (1 - a) + p11 * a) * b;
}
}  // namespace

double texture(double u, double v) {
  // The weights sum to 1, so the blend stays within 0..255.
  double t = 0.5 * valueNoise(u, v, 1) + 0.3 * valueNoise(u * 2.3, v * 2.3, 2) + 0.2 * valueNoise(u * 5.1, v * 5.1, 3);
  return t;
}

double Camera::focal() const {
  // Dividing by 360 both halves the angle and converts it to radians: 640x480 at 61 degrees gives
  // 400 / tan(30.5 degrees), about 679 pixels.
  return 0.5 * std::sqrt((double)width * width + (double)height * height) / std::tan(aov * M_PI / 360.0);
}

void renderFrame(const Camera& cam, double yaw, double pitch, double roll, std::vector<uint8_t>& frame) {
  const int32_t w = cam.width, h = cam.height;
  frame.assign((size_t)w * h * 3 / 2, 128);
  const double f = cam.focal(), cx = w * 0.5, cy = h * 0.5;
  // R = Rz(roll) Rx(pitch) Ry(yaw) maps world directions to camera ones; a
  // pixel's world direction is R^T d.
  auto rot = [](double a, double b, double c, double* R) {
    double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
           sc = std::sin(c);
    double Ry[9] = {ca, 0, sa, 0, 1, 0, -sa, 0, ca};
    double Rx[9] = {1, 0, 0, 0, cb, -sb, 0, sb, cb};
    double Rz[9] = {cc, -sc, 0, sc, cc, 0, 0, 0, 1};
    double T[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) T[3 * i + j] = Rx[3 * i] * Ry[j] + Rx[3 * i + 1] * Ry[3 + j] + Rx[3 * i + 2] * Ry[6 + j];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) R[3 * i + j] = Rz[3 * i] * T[j] + Rz[3 * i + 1] * T[3 + j] + Rz[3 * i + 2] * T[6 + j];
  };
  double R[9];
  rot(yaw, pitch, roll, R);
  const double scale = 30.0;  // texture cells per radian
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      double d[3] = {(x + 0.5 - cx) / f, (y + 0.5 - cy) / f, 1.0};
      // Reading R by columns applies its transpose, which is the inverse of a rotation.
      double wx = R[0] * d[0] + R[3] * d[1] + R[6] * d[2];
      double wy = R[1] * d[0] + R[4] * d[1] + R[7] * d[2];
      double wz = R[2] * d[0] + R[5] * d[1] + R[8] * d[2];
      double lon = std::atan2(wx, wz), lat = std::atan2(wy, std::sqrt(wx * wx + wz * wz));
      double t = texture(lon * scale, lat * scale);
      frame[(size_t)y * w + x] = (uint8_t)(t < 0 ? 0 : t > 255 ? 255 : t + 0.5);
    }
  }
}

tav_Image wrapNv12(Arena& a, int32_t w, int32_t h, std::vector<uint8_t>& frame) {
  tav_Image img;
  tav_construct_Image(&img, &a.env);
  // Chroma starts right after the w * h luminance bytes. The planes point into frame, which must
  // outlive the image and not be resized meanwhile.
  uint8_t* planes[2] = {frame.data(), frame.data() + (size_t)w * h};
  tav_Image_init(&img, w, h, planes, TAV_FMT_YUV420_SEMIPLANAR);
  return img;
}

}  // namespace sg_test
