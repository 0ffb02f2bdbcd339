// Engine version 1 on the photo-scene sweep: frame-to-frame rotation
// error, drift over the full turn before and after loop closure,
// calibration of an angle of view that is 5 degrees off, and the sensor
// fallback on a flat grey wall, where the tracked step disagrees with the
// sensor's and after a sensor matrix that repeats. The figures are printed so that runs can be compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "velti_scope/engine/engine_scene_testutil.h"

using namespace engine_test;
using namespace engine_scene;

namespace {

TEST(EngineV1Scene, FrameToFrameRotationError) {
  const SweepRun r = runSweep(Options{});
  const ErrorFigures f = frameToFrame(r.estimates);
  std::printf("[figures] frame-to-frame rotation error over %d moving frames: median %.4f deg, 95th percentile %.4f deg, "
              "max %.4f deg; %d keyframes, %d tracking failures\n",
              f.count, f.median, f.p95, f.max, r.keyframes, r.failures);
  EXPECT_LT(f.median, 0.05);
  EXPECT_LT(f.p95, 0.15);
  EXPECT_EQ(0, r.failures);
}

TEST(EngineV1Scene, FullTurnDriftBeforeAndAfterLoopClosure) {
  const SweepRun before = runSweep(Options{});
  Options o;
  o.worker = true;
  const SweepRun after = runSweep(o);
  const Drift d0 = keyframeDrift(before.keyframeErrors), d1 = keyframeDrift(after.keyframeErrors);
  std::printf("[figures] full-turn drift without loop closure (worst of %d keyframes): %.3f deg (yaw %.3f, "
              "pitch %.3f, roll %.3f)\n",
              before.keyframes, d0.total, d0.yaw, d0.pitch, d0.roll);
  std::printf("[figures] full-turn drift after loop closure (worst of %d keyframes): %.3f deg (yaw %.3f, "
              "pitch %.3f, roll %.3f); %d matches queued, %d matched, %d solves, %d stale solves dropped, %d refinements\n",
              after.keyframes, d1.total, d1.yaw, d1.pitch, d1.roll, after.matches, after.matchResults, after.solves,
              after.dropped, after.refinements);
  EXPECT_LT(d0.total, 2.0);
  EXPECT_GT(after.matchResults, 0);
  EXPECT_GT(after.refinements, 0);
  EXPECT_EQ(after.solves, after.refinements + after.dropped);
  EXPECT_LE(d1.yaw, 0.5);
  EXPECT_LE(d1.pitch, 0.3);
  EXPECT_LE(d1.roll, 0.3);
}

TEST(EngineV1Scene, AngleOfViewCalibration) {
  for (double off : {-5.0, 5.0}) {
    Options o;
    o.aov = kAov + off;
    o.worker = true;
    o.sensor = true;
    o.calibrate = true;
    const SweepRun r = runSweep(o);
    const Drift d = keyframeDrift(r.keyframeErrors);
    std::printf("[figures] angle of view told %.1f (true %.1f): calibrated to %.3f deg; worst keyframe error "
                "%.3f deg (yaw %.3f, pitch %.3f, roll %.3f); %d stale solves dropped\n",
                o.aov, kAov, r.finalAov, d.total, d.yaw, d.pitch, d.roll, r.dropped);
    EXPECT_NEAR(kAov, r.finalAov, 1.0) << off;
  }
}

TEST(EngineV1Scene, SensorFallbackOnAFlatGreyWall) {
  Arena a(64u << 20);
  Engine e(a, kAov);
  e.param().taskQueue = nullptr;
  // Grey with one level of sensor noise, new in every frame.
  std::vector<uint8_t> wall((size_t)kW * kH * 3 / 2, 128);
  uint32_t s = 7;
  auto newNoise = [&] {
    for (size_t i = 0; i < (size_t)kW * kH; ++i) {
      s = s * 1664525u + 1013904223u;
      wall[i] = (uint8_t)(127 + (s >> 31));
    }
  };
  tav_Image img;
  tav_construct_Image(&img, &a.env);
  uint8_t* planes[2] = {wall.data(), wall.data() + kW * kH};
  tav_Image_init(&img, kW, kH, planes, TAV_FMT_YUV420_SEMIPLANAR);
  const int n = 30;
  int fallbacks = 0;
  double worst = 0;
  for (int i = 0; i <= n; ++i) {
    giveSensor(e, i);
    newNoise();
    ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &img) & 0x80000000u);
    if (i == 0) continue;
    EXPECT_EQ(TAV_P4V1_STATUS_SENSOR_MOTION | TAV_P4V1_STATUS_TRACK_FAILED, e.param().engineStatus) << i;
    if (e.param().engineStatus & TAV_P4V1_STATUS_SENSOR_MOTION) ++fallbacks;
    tav_Mvec8Real m;
    tav_Panorama4Engine_outputMvec(&e.dispatcher, &m);
    const Mat3 truth = tav_test::matMul(truthRotation(i), tav_test::matTranspose(truthRotation(0)));
    worst = std::max(worst, tav_test::rotationDistanceDeg(rotationOf(m, kAov), truth));
  }
  std::printf("[figures] flat grey wall: sensor fallback on %d of %d frames, worst rotation error %.5f deg\n",
              fallbacks, n, worst);
  EXPECT_EQ(n, fallbacks);
  EXPECT_LT(worst, 0.01);

  // Without the fallback slot's matrix the frame keeps its motion.
  Engine e2(a, kAov);
  e2.param().taskQueue = nullptr;
  ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e2.dispatcher, &img));
  tav_Mvec8Real before, after;
  tav_Panorama4Engine_outputMvec(&e2.dispatcher, &before);
  e2.param().decision = 7;
  newNoise();
  ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e2.dispatcher, &img) & 0x80000000u);
  EXPECT_EQ(TAV_P4V1_STATUS_NO_FALLBACK | TAV_P4V1_STATUS_TRACK_FAILED, e2.param().engineStatus);
  tav_Panorama4Engine_outputMvec(&e2.dispatcher, &after);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(before.m[k], after.m[k]);
  EXPECT_EQ(7, e2.param().decision);
}

// A frame whose picture jumped two frames' steps ahead of the sensor (as a
// track locked onto a wrong position reads): the tracker follows the picture
// with a good score, but its step disagrees with the sensor's, so the sensor's
// step is taken. The frames before it track as usual, in agreement with the
// sensor; those after it may be tracked against the jumped picture (the
// tracker re-bases on it) and fall back too, and every frame's motion stays on
// the truth. A picture turned by only 0.4 degrees about the optical axis (a
// lock a little off, as over a shaken sweep of water and reeds) is as wrong:
// taken over, its roll stays in every later keyframe and tilts the output.
// A sensor matrix given at the first frame only says nothing about later
// steps: the frames are tracked from their pictures alone.
TEST(EngineV1Scene, TrackedStepThatDisagreesWithTheSensorFallsBackOnIt) {
  struct Case {
    bool sensorEveryFrame;
    int jump;        // the frame whose picture is wrong (-1: none)
    double rollDeg;  // its picture turned by this about the optical axis; 0: that of two frames later
  };
  for (const Case c : {Case{true, 4, 0.0}, Case{true, 4, 0.4}, Case{false, -1, 0.0}}) {
    Arena a(64u << 20);
    Engine e(a, kAov);
    e.param().taskQueue = nullptr;
    tav_test::Camera cam;
    cam.aovDeg = kAov;
    for (int i = 0; i <= 8; ++i) {
      if (i == 0 || c.sensorEveryFrame) giveSensor(e, i);
      Mat3 seen = truthRotation(i);
      if (i == c.jump)
        seen = c.rollDeg != 0 ? tav_test::matMul(tav_test::makeRotation(0, 0, tav_test::deg2rad(c.rollDeg)), seen)
                              : truthRotation(i + 2);
      tav_test::Frame f = tav_test::PhotoScene::get().render(cam, seen, 1.0, 1.0, 50u + (uint32_t)i, true);
      tav_Image img;
      tav_construct_Image(&img, &a.env);
      uint8_t* planes[2] = {f.yuv.data(), f.yuv.data() + kW * kH};
      tav_Image_init(&img, kW, kH, planes, TAV_FMT_YUV420_SEMIPLANAR);
      ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &img) & 0x80000000u);
      if (i == 0) continue;
      if (c.jump < 0 || i <= c.jump) {
        EXPECT_EQ(i == c.jump ? TAV_P4V1_STATUS_SENSOR_MOTION | TAV_P4V1_STATUS_TRACK_FAILED : 0u,
                  e.param().engineStatus)
            << c.sensorEveryFrame << " " << c.rollDeg << " " << i;
      }
      tav_Mvec8Real m;
      tav_Panorama4Engine_outputMvec(&e.dispatcher, &m);
      const Mat3 truth = tav_test::matMul(truthRotation(i), tav_test::matTranspose(truthRotation(0)));
      EXPECT_LT(tav_test::rotationDistanceDeg(rotationOf(m, kAov), truth), 0.05)
          << c.sensorEveryFrame << " " << c.rollDeg << " " << i;
    }
  }
}

// A sensor that reads every second frame (the odd frames repeat the even
// frames' matrices) and a picture at a new reading that cannot be tracked (a
// grey wall): the frame falls back on the sensor's step from its last new
// reading, taken from the motion held there. The step since the previous
// frame's repeated matrix spans two frames, and applied on top of the
// previous frame's tracked motion it once placed the frame a frame's step
// (2 degrees) ahead. The frames before it are tracked from their pictures.
TEST(EngineV1Scene, FallbackAfterARepeatedSensorMatrixStepsFromTheLastNewReading) {
  Arena a(64u << 20);
  Engine e(a, kAov);
  e.param().taskQueue = nullptr;
  tav_test::Camera cam;
  cam.aovDeg = kAov;
  const int wall = 4;
  std::vector<uint8_t> grey((size_t)kW * kH * 3 / 2, 128);
  uint32_t s = 11;
  for (size_t i = 0; i < (size_t)kW * kH; ++i) {
    s = s * 1664525u + 1013904223u;
    grey[i] = (uint8_t)(127 + (s >> 31));
  }
  for (int i = 0; i <= wall; ++i) {
    giveSensor(e, i - i % 2);
    tav_test::Frame f = tav_test::PhotoScene::get().render(cam, truthRotation(i), 1.0, 1.0, 70u + (uint32_t)i, true);
    tav_Image img;
    tav_construct_Image(&img, &a.env);
    uint8_t* y = i == wall ? grey.data() : f.yuv.data();
    uint8_t* planes[2] = {y, y + kW * kH};
    tav_Image_init(&img, kW, kH, planes, TAV_FMT_YUV420_SEMIPLANAR);
    ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &img) & 0x80000000u);
    if (i == 0) continue;
    EXPECT_EQ(i == wall ? TAV_P4V1_STATUS_SENSOR_MOTION | TAV_P4V1_STATUS_TRACK_FAILED : 0u, e.param().engineStatus)
        << i;
    tav_Mvec8Real m;
    tav_Panorama4Engine_outputMvec(&e.dispatcher, &m);
    const Mat3 truth = tav_test::matMul(truthRotation(i), tav_test::matTranspose(truthRotation(0)));
    EXPECT_LT(tav_test::rotationDistanceDeg(rotationOf(m, kAov), truth), 0.05) << i;
  }
}

}  // namespace
