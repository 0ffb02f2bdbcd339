// Per-frame detection of engine version 1 on frames of the photographed
// scene: the velocity rings, the first frame, the keyframe policy (new
// keyframes, switching back to old ones, re-basing on a frame whose points
// are lost), the moving flag, and the re-alignment of stored shots after
// the capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/photo_scene.h"
#include "velti_scope/engine/engine_testutil.h"

using namespace engine_test;

namespace {

constexpr double kAov = 60.0;

struct Capture {
  Capture() : e(a, kAov) {
    cam.aovDeg = kAov;
    e.param().taskQueue = nullptr;
  }
  // Renders the camera at yaw (degrees) and runs one frame; grey covers the
  // columns from greyFrom on.
  uint32_t frame(double yawDeg, int greyFrom = kW) {
    tav_test::Frame f = tav_test::PhotoScene::get().render(
        cam, tav_test::makeRotation(tav_test::deg2rad(yawDeg), 0, 0), 1.0, 1.0, ++seed, true);
    for (int y = 0; y < kH; ++y) std::memset(f.yuv.data() + (size_t)y * kW + greyFrom, 128, (size_t)(kW - greyFrom));
    tav_Image img;
    tav_construct_Image(&img, &a.env);
    uint8_t* planes[2] = {f.yuv.data(), f.yuv.data() + kW * kH};
    tav_Image_init(&img, kW, kH, planes, TAV_FMT_YUV420_SEMIPLANAR);
    return tav_Panorama4Engine_detectMotion(&e.dispatcher, &img);
  }
  tav_Mvec8Real output() {
    tav_Mvec8Real m;
    tav_Panorama4Engine_outputMvec(&e.dispatcher, &m);
    return m;
  }
  int32_t keyframes() { return tav_Panorama4EngineV1_keyframeCount(e.v1()); }
  Arena a;
  Engine e;
  tav_test::Camera cam;
  uint32_t seed = 0;
};

TEST(EngineV1Detect, RingsStartAtTheThirdFrame) {
  Capture c;
  tav_Panorama4EngineV1* v = c.e.v1();
  ASSERT_EQ(0u, c.frame(0));
  ASSERT_EQ(1, c.keyframes());
  ASSERT_EQ(0u, c.frame(1));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(0, v->imageShift[k]);
  ASSERT_EQ(0u, c.frame(2));
  // The third frame measures the move of the second (1 degree, about 12
  // pixels at 692 pixels of focal length: 12 / 640 of 32768).
  for (int k = 0; k < 4; ++k)
    if (k != 2) EXPECT_EQ(0, v->imageShift[k]);
  EXPECT_NEAR(12.1 / 640 * 32768, v->imageShift[2], 40);
  int32_t velocity = 0;
  tav_Panorama4Engine_getVelocity(&c.e.dispatcher, &velocity);
  EXPECT_EQ(v->imageShift[2], velocity);
}

TEST(EngineV1Detect, ReturningOverCoveredGroundSwitchesKeyframes) {
  Capture c;
  for (int i = 0; i <= 20; ++i) ASSERT_EQ(0u, c.frame(2.0 * i) & 0x80000000u);
  const int32_t out = c.keyframes();
  EXPECT_GE(out, 3);
  for (int i = 19; i >= 0; --i) ASSERT_EQ(0u, c.frame(2.0 * i) & 0x80000000u);
  EXPECT_EQ(out, c.keyframes());
  EXPECT_EQ(0, c.e.v1()->currentKeyframe);
  double yaw, pitch, roll;
  const tav_Mvec8Real m = c.output();
  tav_Mvec8Real_estimateRotationAngle(&yaw, &pitch, &roll, &m, kW, kH, kAov);
  EXPECT_NEAR(0.0, yaw, 0.1 * M_PI / 180);
}

TEST(EngineV1Detect, LostPointsRebaseTheTrackerOnTheFrame) {
  Capture c;
  ASSERT_EQ(0u, c.frame(0));
  ASSERT_EQ(0u, c.frame(0.5));
  // Three quarters of the view go grey: most points are lost, the rest
  // still give a result, and the tracker starts again from this frame: the
  // relative motion becomes the identity, the base takes the frame's motion,
  // and no keyframe is made.
  const tav_Mvec8Real before = c.e.v1()->base;
  ASSERT_EQ(0u, c.frame(1.0, kW / 4) & 0x80000000u);
  ASSERT_EQ(0u, c.e.param().engineStatus);
  EXPECT_LT(c.e.v1()->tracker.levelStats[0], 16384);
  EXPECT_EQ(1, c.keyframes());
  const tav_Mvec8Real& rel = c.e.v1()->relative;
  for (int k = 0; k < 9; ++k) EXPECT_EQ(k % 4 == 0 ? 1.0 : 0.0, rel.m[k]) << k;
  bool moved = false;
  for (int k = 0; k < 9; ++k) moved |= before.m[k] != c.e.v1()->base.m[k];
  EXPECT_TRUE(moved);
}

TEST(EngineV1Detect, MovingDeviceMakesNoKeyframesButTheFirst) {
  Capture c;
  c.e.param().engineFlags |= TAV_P4ENGINE_FLAG_MOVING;
  ASSERT_EQ(0u, c.frame(0));
  ASSERT_EQ(1, c.keyframes());
  for (int i = 1; i <= 12; ++i) ASSERT_EQ(0u, c.frame(2.0 * i) & 0x80000000u);
  EXPECT_EQ(1, c.keyframes());
  c.e.param().engineFlags &= (uint8_t)~TAV_P4ENGINE_FLAG_MOVING;
  ASSERT_EQ(0u, c.frame(26.0) & 0x80000000u);
  EXPECT_EQ(2, c.keyframes());
  tav_Panorama4MotionId id;
  ASSERT_EQ(0u, tav_Panorama4Engine_getCurMotionId(&c.e.dispatcher, &id));
  EXPECT_EQ(1, id.keyframe);
}

TEST(EngineV1Detect, RealignmentPullsShotsOntoTheKeyframes) {
  Capture c;
  for (int i = 0; i <= 15; ++i) ASSERT_EQ(0u, c.frame(2.0 * i) & 0x80000000u);
  const int32_t n = c.keyframes();
  // Three shots whose stored motions are off by 0.6 degrees of yaw.
  const double shots[3] = {5.0, 13.0, 21.0};
  ASSERT_EQ(0u, tav_Panorama4Engine_perturbStart(&c.e.dispatcher, kW, kH, 3, kAov));
  EXPECT_EQ(n + 3, c.e.v1()->solver.imageNum);
  std::vector<tav_test::Frame> frames;
  for (int t = 0; t < 3; ++t) {
    frames.push_back(tav_test::PhotoScene::get().render(
        c.cam, tav_test::makeRotation(tav_test::deg2rad(shots[t]), 0, 0), 1.0, 1.0, 900u + (uint32_t)t, true));
    tav_Image img;
    tav_construct_Image(&img, &c.a.env);
    uint8_t* planes[2] = {frames[t].yuv.data(), frames[t].yuv.data() + kW * kH};
    tav_Image_init(&img, kW, kH, planes, TAV_FMT_YUV420_SEMIPLANAR);
    const tav_test::Mat3 off = tav_test::makeRotation(tav_test::deg2rad(shots[t] + 0.6), 0, 0);
    tav_Mvec8Real guess;
    tav_Mvec8Real_setRotationMatrix(&guess, off.data(), kW, kH, 0, kAov);
    ASSERT_EQ(0u, tav_Panorama4Engine_perturbAddImage(&c.e.dispatcher, &img, &guess, t) & 0x80000000u);
  }
  tav_Mvec8Real out[3];
  ASSERT_EQ(0u, tav_Panorama4Engine_perturbEnd(&c.e.dispatcher, out) & 0x80000000u);
  double worst = 0;
  for (int t = 0; t < 3; ++t) {
    tav_Mvec8Real r;
    tav_Mvec8Real_estimateRotationMatrix(&r, &out[t], kW, kH, kAov);
    tav_test::Mat3 est;
    std::copy(r.m, r.m + 9, est.begin());
    worst = std::max(worst, tav_test::rotationDistanceDeg(est, tav_test::makeRotation(tav_test::deg2rad(shots[t]), 0, 0)));
  }
  std::printf("[figures] re-alignment of 3 shots stored 0.6 deg off: worst error after %.3f deg\n", worst);
  EXPECT_LT(worst, 0.15);
}

}  // namespace
