// Engine version 1 inside the panorama object, with the object's own worker
// thread: a capture out to 90 degrees and back on the photographed scene.
// The shots the object stores come back with their motions from the engine
// (refined by the loop closures on the way back) close to the truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/photo_scene.h"
#include "velti_scope/engine/engine_testutil.h"
#include "velti_scope/tav_panorama4.h"

using namespace engine_test;
using tav_test::Mat3;

namespace {

constexpr double kAov = 60.0;
constexpr int kFrames = 90;

Mat3 truth(int i) {
  const int k = i <= kFrames / 2 ? i : kFrames - i;
  return tav_test::makeRotation(tav_test::deg2rad(2.0 * k), tav_test::deg2rad(0.5), 0);
}

TEST(EngineV1Panorama, CaptureOutAndBack) {
  const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
  tav_test::Camera cam;
  cam.aovDeg = kAov;
  Arena a(200u << 20);
  tav_Panorama4 obj;
  ASSERT_EQ(0u, tav_construct_Panorama4(&obj, &a.env));
  ASSERT_EQ(0u, tav_Panorama4_init(&obj, kW, kH, TAV_FMT_YUV420_SEMIPLANAR, 1, kAov));
  std::vector<int> shotFrames;
  for (int i = 0; i <= kFrames; ++i) {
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
  const int32_t shots = obj.imageIdList.size;
  ASSERT_GT(shots, 2);
  ASSERT_EQ((size_t)shots, shotFrames.size());
  double worst = 0;
  for (int32_t k = 0; k < shots; ++k) {
    tav_Mvec8Real m, r;
    ASSERT_EQ(0u, tav_Panorama4_getShotMotion(&obj, k, &m));
    tav_Mvec8Real_estimateRotationMatrix(&r, &m, kW, kH, kAov);
    Mat3 est;
    std::copy(r.m, r.m + 9, est.begin());
    const Mat3 t = tav_test::matMul(truth(shotFrames[k]), tav_test::matTranspose(truth(0)));
    worst = std::max(worst, tav_test::rotationDistanceDeg(est, t));
  }
  auto* v = static_cast<tav_Panorama4EngineV1*>(obj.engine.impl);
  std::printf("[figures] panorama object on engine 1, out to 90 deg and back: %d shots, %d keyframes, "
              "%d refinements, worst shot rotation error %.3f deg\n",
              shots, tav_Panorama4EngineV1_keyframeCount(v), obj.engine.param.refineGeneration, worst);
  EXPECT_LT(worst, 0.3);
  EXPECT_GT(obj.engine.param.refineGeneration, 0);
  EXPECT_EQ(0u, tav_Panorama4_end(&obj));
  EXPECT_EQ(0u, tav_destruct_Panorama4(&obj));
}

}  // namespace
