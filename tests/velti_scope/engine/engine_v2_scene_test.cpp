// Engine version 2 on the photo-scene sweep, beside version 1 on the same
// frames. Version 2 takes every frame's motion from the rotation sensor, so
// the sensor here is a realistic one: device-frame matrices with a little
// noise and a yaw drift that grows to 1.5 degrees over the turn. The
// background engine's refinement at the end of the capture must remove the
// drift from the keyframes by image matching and find the true angle of
// view when told one 5 degrees off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "velti_scope/engine/engine_scene_testutil.h"

using namespace engine_test;
using namespace engine_scene;

namespace {

constexpr double kDriftDeg = 1.5;

// Device to camera axes: the sensor of a device held upright reports F^T
// for the camera's identity rotation.
const Mat3 kF = {1, 0, 0, 0, 0, -1, 0, 1, 0};

// The sensor's rotation at frame i: the truth, a yaw drift and noise.
Mat3 sensorRotation(int i) {
  const Pose p = poseAt(i);
  uint32_t s = 2654435761u * (uint32_t)(i + 1);
  auto noise = [&s] {
    s = s * 1664525u + 1013904223u;
    return tav_test::deg2rad(0.01 * ((double)(s >> 8) / (1u << 24) * 2.0 - 1.0));
  };
  const double drift = tav_test::deg2rad(kDriftDeg) * progress(i);
  return tav_test::makeRotation(p.yaw + drift + noise(), p.pitch + noise(), p.roll + noise());
}

void giveDeviceSensor(Engine& e, const Mat3& rotation) {
  const Mat3 s = tav_test::matMul(tav_test::matTranspose(kF), tav_test::matTranspose(rotation));
  for (int32_t slot : {0, 1}) tav_Panorama4Engine_setSensorRotationMatrix(&e.dispatcher, s.data(), slot);
}

struct V2Run {
  std::vector<Mat3> estimates;
  std::vector<Mat3> before, after;  // keyframe errors before and after the end
  int keyframes = 0, pairs = 0, processed = 0;
  double finalAov = 0;
  int32_t fullTurn = 0;
  double driftRate = 0;  // the sensor's heading drift the engine found, degrees per frame
  int pictured = 0;      // keyframes whose record had that drift taken off
  double aovSamples = 0;
};

// Engine version 2 told the angle of view aov over the frames, with the
// sensor's rotation of every frame.
V2Run runV2(double aov, const std::vector<std::vector<uint8_t>>& frames = sweep(),
            Mat3 (*sensor)(int) = sensorRotation) {
  Arena a(256u << 20);
  const uint32_t used = a.env.usedBytes;
  V2Run run;
  {
    Engine e(a, aov, 0, kW, kH, 2);
    EXPECT_EQ(0u, e.initStatus);
    std::vector<tav_Panorama4MotionId> ids;
    std::vector<int> at;
    for (int i = 0; i < (int)frames.size(); ++i) {
      giveDeviceSensor(e, sensor(i));
      tav_Image img;
      tav_construct_Image(&img, &a.env);
      uint8_t* planes[2] = {const_cast<uint8_t*>(frames[i].data()), const_cast<uint8_t*>(frames[i].data()) + kW * kH};
      tav_Image_init(&img, kW, kH, planes, TAV_FMT_YUV420_SEMIPLANAR);
      EXPECT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &img)) << i;
      tav_Mvec8Real m;
      tav_Panorama4Engine_outputMvec(&e.dispatcher, &m);
      run.estimates.push_back(rotationOf(m, aov));
      tav_Panorama4MotionId id{};
      if (tav_Panorama4Engine_getCurMotionId(&e.dispatcher, &id) == 0) {
        ids.push_back(id);
        at.push_back(i);
      }
    }
    for (size_t k = 0; k < ids.size(); ++k) {
      tav_Mvec8Real m;
      EXPECT_EQ(0u, tav_Panorama4Engine_getMotion(&e.dispatcher, &m, &ids[k]));
      run.before.push_back(keyframeError(rotationOf(m, aov), at[k]));
    }
    EXPECT_EQ(0u, tav_Panorama4Engine_end(&e.dispatcher));
    run.finalAov = e.param().angleOfView;
    run.fullTurn = e.param().baseOrientationWord;
    for (size_t k = 0; k < ids.size(); ++k) {
      tav_Mvec8Real m;
      EXPECT_EQ(0u, tav_Panorama4Engine_getMotion(&e.dispatcher, &m, &ids[k]));
      run.after.push_back(keyframeError(rotationOf(m, run.finalAov), at[k]));
    }
    run.keyframes = (int)ids.size();
    const tav_Panorama4Engine2* bg = e.v2()->background;
    run.pairs = bg->pairs.size;
    run.driftRate = tav_test::rad2deg(e.v2()->estimate.driftRate);
    for (int32_t k = 0; k < bg->sensorBlocks.size; ++k)
      run.pictured += static_cast<const tav_Panorama4E2SensorBlock*>(bg->sensorBlocks.data)[k].pictured ? 1 : 0;
    run.aovSamples = bg->aovCount;
    for (int32_t k = 0; k < e.v2()->background->pyramids.size; ++k)
      run.processed += *static_cast<tav_Image**>(e.v2()->background->pyramids.data) ? 1 : 0;
  }
  EXPECT_EQ(used, a.env.usedBytes);
  return run;
}

void printDrift(const char* what, const Drift& d, int keyframes) {
  std::printf("[figures] %s (worst of %d keyframes): %.3f deg (yaw %.3f, pitch %.3f, roll %.3f)\n", what, keyframes,
              d.total, d.yaw, d.pitch, d.roll);
}

TEST(EngineV2Scene, FrameToFrameRotationErrorBesideVersionOne) {
  const ErrorFigures f1 = frameToFrame(runSweep(Options{}).estimates);
  const V2Run r = runV2(kAov);
  const ErrorFigures f2 = frameToFrame(r.estimates);
  std::printf("[figures] frame-to-frame rotation error over %d moving frames: version 1 median %.4f deg, 95th "
              "percentile %.4f deg, max %.4f deg; version 2 median %.4f deg, 95th percentile %.4f deg, max %.4f deg "
              "(%d keyframes)\n",
              f2.count, f1.median, f1.p95, f1.max, f2.median, f2.p95, f2.max, r.keyframes);
  EXPECT_LT(f2.median, 0.05);
  EXPECT_LT(f2.p95, 0.15);
}

TEST(EngineV2Scene, FullTurnBeforeAndAfterRefinementBesideVersionOne) {
  Options o;
  o.worker = true;
  const SweepRun v1 = runSweep(o);
  const V2Run r = runV2(kAov);
  const Drift d1 = keyframeDrift(v1.keyframeErrors), before = keyframeDrift(r.before), after = keyframeDrift(r.after);
  printDrift("version 1 full turn after loop closure", d1, v1.keyframes);
  printDrift("version 2 full turn before refinement (sensor)", before, r.keyframes);
  printDrift("version 2 full turn after refinement", after, r.keyframes);
  std::printf("[figures] version 2: %d pair records, full turn %d, angle of view %.3f\n", r.pairs, r.fullTurn,
              r.finalAov);
  EXPECT_GT(before.yaw, 1.0);  // the sensor's drift is there
  EXPECT_EQ(1, r.fullTurn);
  EXPECT_LE(after.yaw, 0.5);
  EXPECT_LE(after.pitch, 0.3);
  EXPECT_LE(after.roll, 0.3);
}

// Sanitizer builds and the emulated ARM64 build try one side only.
#if defined(__SANITIZE_ADDRESS__) || defined(__aarch64__)
const double kOffsets[] = {5.0};
#else
const double kOffsets[] = {-5.0, 5.0};
#endif

TEST(EngineV2Scene, AngleOfViewFoundBesideVersionOne) {
  for (double off : kOffsets) {
    Options o;
    o.aov = kAov + off;
    o.worker = true;
    o.sensor = true;
    o.calibrate = true;
    const SweepRun v1 = runSweep(o);
    const V2Run r = runV2(kAov + off);
    const Drift d = keyframeDrift(r.after);
    std::printf("[figures] angle of view told %.1f (true %.1f): version 1 calibrated to %.3f deg, version 2 found "
                "%.3f deg; version 2 worst keyframe error %.3f deg (yaw %.3f, pitch %.3f, roll %.3f)\n",
                o.aov, kAov, v1.finalAov, r.finalAov, d.total, d.yaw, d.pitch, d.roll);
    EXPECT_NEAR(kAov, r.finalAov, 1.0) << off;
  }
}

// A capture of the sweep's first three legs (90 degrees, no full turn: the
// final solve takes the angle of view from the pairs' samples) by a camera
// whose angle of view is not 60 degrees (the other scenes' and the demo's),
// told to the engine.
constexpr int kPartLast = 3 * (kMoving + kStill);
constexpr double kSensorDriftDeg = 0.05;  // a gyroscope's heading drift per frame

Mat3 driftingRotation(int i) {
  const Pose p = poseAt(i);
  return tav_test::makeRotation(p.yaw + tav_test::deg2rad(kSensorDriftDeg * i), p.pitch, p.roll);
}

struct AovCase {
  double cameraDeg;
  const char* sensorName;
  Mat3 (*sensor)(int);
  bool drifts;
};

// A sensor whose heading drifts has the drift taken off its readings once
// told, and its pairs give no angle-of-view sample (they turn with the
// pictures themselves); an exact sensor gives none either, since the pictures
// never improve on its prediction. Before, the default of 60 degrees then
// stood for the camera's own: the keyframes of a 66-degree camera came out up
// to 9.4 degrees off in yaw, of a 50-degree camera 19.7 degrees (under the
// drifting sensor, and under the exact one until the camera's own angle stood
// for the withheld samples alone).
#if defined(__SANITIZE_ADDRESS__) || defined(__aarch64__)
const AovCase kAovCases[] = {{66.0, "drifting", driftingRotation, true}, {66.0, "exact", truthRotation, false}};
#else
const AovCase kAovCases[] = {{50.0, "drifting", driftingRotation, true},
                             {50.0, "exact", truthRotation, false},
                             {66.0, "drifting", driftingRotation, true},
                             {66.0, "exact", truthRotation, false}};
#endif

TEST(EngineV2Scene, PartialTurnKeepsTheCamerasAngleOfView) {
  double rendered = 0;
  std::vector<std::vector<uint8_t>> frames;
  for (const AovCase& c : kAovCases) {
    if (rendered != c.cameraDeg) {
      frames.clear();
      for (int i = 0; i <= kPartLast; ++i) frames.push_back(renderFrame(i, c.cameraDeg));
      rendered = c.cameraDeg;
    }
    const V2Run r = runV2(c.cameraDeg, frames, c.sensor);
    const Drift d = keyframeDrift(r.after);
    std::printf("[figures] camera of %.1f degrees, %s sensor: angle of view %.3f, drift found %.4f degrees a frame, "
                "%d of %d keyframes with it taken off, %.0f samples; worst keyframe error %.3f deg (yaw %.3f, pitch "
                "%.3f, roll %.3f)\n",
                c.cameraDeg, c.sensorName, r.finalAov, r.driftRate, r.pictured, r.keyframes, r.aovSamples, d.total,
                d.yaw, d.pitch, d.roll);
    SCOPED_TRACE(std::string(c.sensorName) + " sensor, camera of " + std::to_string(c.cameraDeg) + " degrees");
    EXPECT_EQ(0, r.fullTurn);
    if (c.drifts) {
      // The drift was told and taken off, so no pair gave a sample.
      EXPECT_NEAR(kSensorDriftDeg, std::fabs(r.driftRate), 0.005);
      EXPECT_GT(r.pictured, 0);
      EXPECT_EQ(0.0, r.aovSamples);
    }
    EXPECT_NEAR(c.cameraDeg, r.finalAov, 0.5);
    EXPECT_LT(d.total, 0.3);
  }
}

}  // namespace
