// Engine version 2, the dispatcher's default, inside the panorama object
// with the object's worker thread and the engine's background worker: a
// capture out to 90 degrees and back on the photographed scene with sensor
// matrices for every frame. The stored shots come back with motions close
// to the truth before and after the end of the capture, and the object's
// release gives back every byte of the arena.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/photo_scene.h"
#include "velti_scope/engine/engine_testutil.h"
#include "velti_scope/tav_panorama4.h"

using namespace engine_test;
using tav_test::Mat3;

namespace {

constexpr double kAov = 60.0;
#if defined(__SANITIZE_ADDRESS__) || defined(__aarch64__) || defined(__SANITIZE_THREAD__)
constexpr int kFrames = 30;
#else
constexpr int kFrames = 90;
#endif

Mat3 truth(int i) {
  const int k = i <= kFrames / 2 ? i : kFrames - i;
  return tav_test::makeRotation(tav_test::deg2rad(180.0 / kFrames * k), tav_test::deg2rad(0.5), 0);
}

double worstShotError(tav_Panorama4* obj, const std::vector<int>& shotFrames, double aov) {
  double worst = 0;
  for (int32_t k = 0; k < (int32_t)shotFrames.size(); ++k) {
    tav_Mvec8Real m, r;
    EXPECT_EQ(0u, tav_Panorama4_getShotMotion(obj, k, &m));
    tav_Mvec8Real_estimateRotationMatrix(&r, &m, kW, kH, aov);
    Mat3 est;
    std::copy(r.m, r.m + 9, est.begin());
    const Mat3 t = tav_test::matMul(truth(shotFrames[k]), tav_test::matTranspose(truth(0)));
    worst = std::max(worst, tav_test::rotationDistanceDeg(est, t));
  }
  return worst;
}

TEST(EngineV2Panorama, CaptureOutAndBack) {
  const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
  tav_test::Camera cam;
  cam.aovDeg = kAov;
  Arena a(200u << 20);
  const uint32_t used = a.env.usedBytes;
  tav_Panorama4 obj;
  ASSERT_EQ(0u, tav_construct_Panorama4(&obj, &a.env));
  ASSERT_EQ(0u, tav_Panorama4_init(&obj, kW, kH, TAV_FMT_YUV420_SEMIPLANAR, 2, kAov));
  ASSERT_NE(nullptr, static_cast<tav_Panorama4EngineV2*>(obj.engine.impl)->background);
  const Mat3 F = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  std::vector<int> shotFrames;
  for (int i = 0; i <= kFrames; ++i) {
    const Mat3 s = tav_test::matMul(tav_test::matTranspose(F), tav_test::matTranspose(truth(i)));
    for (int32_t slot : {0, 1}) ASSERT_EQ(0u, tav_Panorama4_setSensorRotationMatrix(&obj, s.data(), slot));
    tav_test::Frame f = scene.render(cam, truth(i), 1.0, 2.0, 300u + (uint32_t)i, true);
    tav_Image img;
    tav_construct_Image(&img, &a.env);
    uint8_t* planes[2] = {f.yuv.data(), f.yuv.data() + kW * kH};
    tav_Image_init(&img, kW, kH, planes, TAV_FMT_YUV420_SEMIPLANAR);
    int32_t id = 0;
    const uint32_t st = tav_Panorama4_addImage(&obj, &img, &id);
    ASSERT_EQ(0u, st) << i << " status " << std::hex << st;
    if (id >= 0) shotFrames.push_back(i);
  }
  ASSERT_EQ(0u, tav_Panorama4_flushWorker(&obj));
  ASSERT_GT(obj.imageIdList.size, 2);
  ASSERT_EQ((size_t)obj.imageIdList.size, shotFrames.size());
  const double before = worstShotError(&obj, shotFrames, kAov);
  EXPECT_EQ(0u, tav_Panorama4_end(&obj));
  const double after = worstShotError(&obj, shotFrames, obj.engine.param.angleOfView);
  std::printf("[figures] panorama object on engine 2, out to 90 deg and back: %d shots, worst shot rotation "
              "error %.3f deg before the end, %.3f deg after it (angle of view %.3f)\n",
              (int)shotFrames.size(), before, after, obj.engine.param.angleOfView);
  EXPECT_LT(before, 0.05);
  EXPECT_LT(after, 0.3);
  EXPECT_EQ(0u, tav_destruct_Panorama4(&obj));
  EXPECT_EQ(used, a.env.usedBytes);
}

}  // namespace
