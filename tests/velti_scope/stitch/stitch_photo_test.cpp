// A real photograph seen by a virtual 640x480 camera at yaw 0 and 30 degrees,
// stitched onto the cylindrical canvas and rendered, against a direct
// cylindrical warp of the same frames computed here in doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/photo_scene.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/stitch/tav_panorama4_image_readout.h"
#include "velti_scope/stitch/tav_panorama4_stitcher.h"

namespace {

constexpr int32_t kW = 640, kH = 480;
constexpr double kAov = 60.0;
constexpr uint32_t kFormat = 28;  // YVU420_SEMIPLANAR: the scene's frames come with Cr first

struct Shot {
  tav_test::Mat3 r;
  tav_test::Frame frame;
  tav_Image image;
  tav_Mvec8Real motion;
};

struct Stitched {
  std::vector<uint8_t> buffer;
  tav_Environment env;
  tav_Panorama4Image canvas;
  tav_Panorama4Stitcher stitcher;
  std::vector<Shot> shots;
  int32_t bounds[4];
  tav_Image out;
  std::vector<uint8_t> outPixels;

  explicit Stitched(const std::vector<double>& yawsDeg) : buffer(64u << 20) {
    tav_construct_Environment(&env, buffer.data(), (uint32_t)buffer.size());
    tav_construct_Panorama4Image(&canvas, &env);
    EXPECT_EQ(tav_Panorama4Image_init(&canvas, 32, kFormat, 0), 0u);
    tav_construct_Panorama4Stitcher(&stitcher, &env);
    EXPECT_EQ(tav_Panorama4Stitcher_init(&stitcher, 5, &canvas, kW, kH, TAV_STITCH_QUEUE_RENDER, 0, 0, kAov), 0u);
    const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
    tav_test::Camera cam;
    shots.resize(yawsDeg.size());
    for (size_t k = 0; k < yawsDeg.size(); ++k) {
      Shot& s = shots[k];
      s.r = tav_test::makeRotation(tav_test::deg2rad(yawsDeg[k]), 0, 0);
      s.frame = scene.render(cam, s.r);
      uint8_t* planes[2] = {s.frame.yuv.data(), s.frame.yuv.data() + kW * kH};
      tav_construct_Image(&s.image, &env);
      EXPECT_EQ(tav_Image_init(&s.image, kW, kH, planes, kFormat), 0u);
      tav_Mvec8Real_setRotationMatrix(&s.motion, s.r.data(), kW, kH, 0, kAov);
      EXPECT_EQ(tav_Panorama4Stitcher_stitch(&stitcher, &s.image, &s.motion, 1), 0u);
    }
    EXPECT_EQ(tav_Panorama4Image_getBoundingRect(&canvas, bounds), 0u);
    const int32_t w = bounds[2] - bounds[0], h = bounds[3] - bounds[1];
    outPixels.assign((size_t)w * h * 3 / 2, 0);
    uint8_t* planes[2] = {outPixels.data(), outPixels.data() + (size_t)w * h};
    tav_construct_Image(&out, &env);
    EXPECT_EQ(tav_Image_init(&out, w, h, planes, kFormat), 0u);
    EXPECT_EQ(tav_Panorama4Image_getImage(&canvas, &out, nullptr, bounds, 32768, nullptr, nullptr, nullptr), 0u);
  }
  ~Stitched() {
    tav_destruct_Panorama4Stitcher(&stitcher);
    tav_destruct_Panorama4Image(&canvas);
  }
};

double bilinear(const uint8_t* p, int32_t pitch, double x, double y) {
  const int32_t x0 = (int32_t)std::floor(x), y0 = (int32_t)std::floor(y);
  const double ax = x - x0, ay = y - y0;
  const uint8_t* r0 = p + (size_t)y0 * pitch + x0;
  const uint8_t* r1 = r0 + pitch;
  return (1 - ay) * ((1 - ax) * r0[0] + ax * r0[1]) + ay * ((1 - ax) * r1[0] + ax * r1[1]);
}

// Frame position of canvas pixel (X, Y) under the cylindrical map of the
// frame's camera (longitude X / f, latitude Y / f); false behind the camera.
bool framePosition(const tav_test::Mat3& r, double X, double Y, double* fx, double* fy) {
  const double f = tav_test::Camera().focal();
  const double lon = X / f, lat = Y / f;
  const double d[3] = {std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
  const double x = r[0] * d[0] + r[1] * d[1] + r[2] * d[2];
  const double y = r[3] * d[0] + r[4] * d[1] + r[5] * d[2];
  const double z = r[6] * d[0] + r[7] * d[1] + r[8] * d[2];
  if (z <= 1e-8) return false;
  *fx = f * x / z + kW / 2.0;
  *fy = f * y / z + kH / 2.0;
  return true;
}

uint64_t fnv1a(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// The canvas comes out byte for byte the same on every platform (this test
// runs in the x86-64 and the ARM64 builds). The frames are checked first, so
// that a difference in the scene's rendering is not taken for one of the canvas.
TEST(StitchPhoto, CanvasBytesArePinned) {
  Stitched st({0.0, 30.0});
  uint64_t frames = 1469598103934665603ull;
  for (const Shot& s : st.shots) frames = fnv1a(s.frame.yuv.data(), s.frame.yuv.size(), frames);
  EXPECT_EQ(frames, 0x3443acae2872e306ull) << std::hex << frames;
  EXPECT_EQ(st.bounds[0], -320);
  EXPECT_EQ(st.bounds[2], 672);
  const uint64_t canvas = fnv1a(st.outPixels.data(), st.outPixels.size());
  EXPECT_EQ(canvas, 0x3d19b7d84ce56d8full) << std::hex << canvas;
}

TEST(StitchPhoto, MatchesDirectCylindricalWarp) {
  Stitched st({0.0, 30.0});
  const int32_t w = st.out.width, h = st.out.height;
  ASSERT_GT(w, kW);
  const double f = tav_test::Camera().focal();
  double sq = 0;
  int64_t count = 0, holes = 0;
  for (int32_t v = 0; v < h; ++v) {
    for (int32_t u = 0; u < w; ++u) {
      const double X = st.bounds[0] + u, Y = st.bounds[1] + v;
      // The frame whose centre lies nearer wins; the blend band between the
      // two centres (16 canvas pixels wide) is left out.
      double best = 1e30, second = 1e30;
      int k = -1;
      double fx = 0, fy = 0;
      for (size_t s = 0; s < st.shots.size(); ++s) {
        double x, y;
        if (!framePosition(st.shots[s].r, X, Y, &x, &y)) continue;
        if (x < 4 || y < 4 || x > kW - 5 || y > kH - 5) continue;  // inside with a margin
        const double centre = std::hypot(X - (s == 0 ? 0.0 : f * tav_test::deg2rad(30.0)), Y);
        if (centre < best) {
          second = best, best = centre, k = (int)s, fx = x, fy = y;
        } else if (centre < second) {
          second = centre;
        }
      }
      if (k < 0) continue;
      // Every pixel inside the covered area, on cell borders or not, is drawn.
      tav_Panorama4ImageCell* cell = nullptr;
      uint32_t lookup = 0;
      tav_Panorama4Image_getCell(&st.canvas, &cell, &lookup, (int32_t)X, (int32_t)Y, 0);
      const int32_t cx = (int32_t)X & 31, cy = (int32_t)Y & 31;
      if (!cell || !cell->coverage || !cell->coverage[cy * 32 + cx]) ++holes;
      if (second < 1e30 && second - best < 8.0) continue;
      const double want = bilinear(st.shots[k].frame.yuv.data(), kW, fx, fy);
      const double e = st.out.plane0[(size_t)v * st.out.pitch0 + u] - want;
      sq += e * e;
      ++count;
    }
  }
  ASSERT_GT(count, 640 * 400);
  EXPECT_EQ(holes, 0);
  const double psnr = 10 * std::log10(255.0 * 255.0 / (sq / count));
  EXPECT_GE(psnr, 40.0) << "PSNR " << psnr;
  std::printf("PSNR %.2f dB over %lld pixels\n", psnr, (long long)count);
}

}  // namespace
