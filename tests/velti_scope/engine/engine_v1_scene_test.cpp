// Engine version 1 on captures rendered from a real photograph by a virtual
// camera on a known path (a full turn of yaw with a small pitch and roll
// wobble, a little noise and a slow exposure drift): frame-to-frame rotation
// error, drift over the full turn before and after loop closure, calibration
// of an angle of view that is 5 degrees off, and the sensor fallback on a
// flat grey wall. The figures are printed so that runs can be compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/photo_scene.h"
#include "velti_scope/engine/engine_testutil.h"

using namespace engine_test;
using tav_test::Mat3;

namespace {

constexpr double kAov = 60.0;

// The turn goes in 12 legs of 30 degrees; after each leg the camera holds
// still for a few frames, as a user does between shots. Sanitizer builds and
// the emulated ARM64 build take bigger steps.
constexpr int kLegs = 12;
#if defined(__SANITIZE_ADDRESS__) || defined(__aarch64__)
constexpr int kMoving = 10;
#else
constexpr int kMoving = 15;
#endif
constexpr int kStill = 4;
constexpr int kLast = kLegs * (kMoving + kStill);  // the last frame, back at the start

struct Pose {
  double yaw, pitch, roll;  // radians
};

// Share of the turn done at frame i.
double progress(int i) {
  const int leg = i / (kMoving + kStill), k = i % (kMoving + kStill);
  return (leg + (double)std::min(k, kMoving) / kMoving) / kLegs;
}

Pose poseAt(int i) {
  const double t = progress(i);
  return {2.0 * tav_test::kPi * t, tav_test::deg2rad(3.0 * std::sin(2.0 * tav_test::kPi * 2.0 * t)),
          tav_test::deg2rad(2.0 * std::sin(2.0 * tav_test::kPi * 3.0 * t + 0.5))};
}

Mat3 truthRotation(int i) {
  const Pose p = poseAt(i);
  return tav_test::makeRotation(p.yaw, p.pitch, p.roll);
}

// The sweep: frames 0 .. kLast.
const std::vector<std::vector<uint8_t>>& sweep() {
  static const std::vector<std::vector<uint8_t>> frames = [] {
    const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
    tav_test::Camera cam;
    cam.aovDeg = kAov;
    std::vector<std::vector<uint8_t>> v;
    for (int i = 0; i <= kLast; ++i) {
      const double gain = 1.0 + 0.04 * std::sin(2.0 * tav_test::kPi * i / kLast);
      v.push_back(scene.render(cam, truthRotation(i), gain, 2.0, 1000u + (uint32_t)i, true).yuv);
    }
    return v;
  }();
  return frames;
}

Mat3 toMat(const double* m) {
  Mat3 r;
  std::copy(m, m + 9, r.begin());
  return r;
}

// The rotation of an engine motion (first frame to frame).
Mat3 rotationOf(const tav_Mvec8Real& m, double aov) {
  tav_Mvec8Real r;
  tav_Mvec8Real_estimateRotationMatrix(&r, &m, kW, kH, aov);
  return toMat(r.m);
}

// Yaw, pitch and roll (degrees) of D = Rz(roll) Rx(pitch) Ry(yaw).
void anglesOf(const Mat3& d, double* yaw, double* pitch, double* roll) {
  *yaw = tav_test::rad2deg(std::atan2(d[6], d[8]));
  *pitch = tav_test::rad2deg(-std::asin(std::max(-1.0, std::min(1.0, d[7]))));
  *roll = tav_test::rad2deg(std::atan2(-d[1], d[4]));
}

struct Options {
  double aov = kAov;    // the angle of view the engine is told
  bool worker = false;  // run loop-closure and solve tasks
  bool sensor = false;  // give the true rotation as sensor matrices of slots 0 and 1
  bool calibrate = false;
};

struct SweepRun {
  std::vector<Mat3> estimates;  // per frame, first frame to frame
  std::vector<Mat3> keyframeErrors;  // per keyframe at the end, estimate x truth^T
  int keyframes = 0, matches = 0, matchResults = 0, solves = 0, dropped = 0, refinements = 0, failures = 0;
  double finalAov = 0;
};

void giveSensor(Engine& e, int i) {
  const Mat3 s = tav_test::matTranspose(truthRotation(i));
  for (int32_t slot : {0, 1}) tav_Panorama4Engine_setSensorRotationMatrix(&e.dispatcher, s.data(), slot);
}

SweepRun runSweep(const Options& o) {
  Arena a(160u << 20);
  Engine e(a, o.aov);
  EXPECT_EQ(0u, e.initStatus);
  if (!o.worker) e.param().taskQueue = nullptr;
  if (o.calibrate) e.param().engineFlags |= TAV_P4ENGINE_FLAG_AOV_CALIBRATION;
  SweepRun run;
  std::vector<std::vector<uint8_t>> frames = sweep();
  std::vector<int> keyframeFrames;
  for (int i = 0; i <= kLast; ++i) {
    if (o.sensor) giveSensor(e, i);
    tav_Image img;
    tav_construct_Image(&img, &a.env);
    uint8_t* planes[2] = {frames[i].data(), frames[i].data() + kW * kH};
    tav_Image_init(&img, kW, kH, planes, TAV_FMT_YUV420_SEMIPLANAR);
    EXPECT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &img) & 0x80000000u) << i;
    if (e.param().engineStatus & TAV_P4V1_STATUS_TRACK_FAILED) ++run.failures;
    if (o.worker) EXPECT_EQ(0u, e.drain()) << i;
    tav_Mvec8Real m;
    tav_Panorama4Engine_outputMvec(&e.dispatcher, &m);
    run.estimates.push_back(rotationOf(m, e.param().angleOfView));
    while ((int)keyframeFrames.size() < tav_Panorama4EngineV1_keyframeCount(e.v1())) keyframeFrames.push_back(i);
  }
  for (size_t k = 0; k < keyframeFrames.size(); ++k) {
    const Mat3 truth =
        tav_test::matMul(truthRotation(keyframeFrames[k]), tav_test::matTranspose(truthRotation(0)));
    const Mat3 est = rotationOf(*tav_Panorama4EngineV1_keyframe(e.v1(), (int32_t)k), e.param().angleOfView);
    run.keyframeErrors.push_back(tav_test::matMul(est, tav_test::matTranspose(truth)));
  }
  run.keyframes = tav_Panorama4EngineV1_keyframeCount(e.v1());
  run.matches = e.matchesRun;
  run.matchResults = e.matchResults;
  run.solves = e.solvesRun;
  run.dropped = e.solvesDropped;
  run.refinements = e.param().refineGeneration;
  run.finalAov = e.param().angleOfView;
  return run;
}

struct Drift {
  double total = 0, yaw = 0, pitch = 0, roll = 0;  // worst over the keyframes, degrees
};

// How far the keyframes of the turn have drifted from the truth.
Drift keyframeDrift(const SweepRun& r) {
  Drift d;
  const Mat3 id = tav_test::makeRotation(0, 0, 0);
  for (const Mat3& m : r.keyframeErrors) {
    double y, p, rl;
    anglesOf(m, &y, &p, &rl);
    d.total = std::max(d.total, tav_test::rotationDistanceDeg(m, id));
    d.yaw = std::max(d.yaw, std::fabs(y));
    d.pitch = std::max(d.pitch, std::fabs(p));
    d.roll = std::max(d.roll, std::fabs(rl));
  }
  return d;
}

TEST(EngineV1Scene, FrameToFrameRotationError) {
  const SweepRun r = runSweep(Options{});
  std::vector<double> err;
  for (int i = 1; i <= kLast; ++i) {
    if (progress(i) == progress(i - 1)) continue;  // still frames are not counted
    const Mat3 est = tav_test::matMul(r.estimates[i], tav_test::matTranspose(r.estimates[i - 1]));
    const Mat3 truth = tav_test::matMul(truthRotation(i), tav_test::matTranspose(truthRotation(i - 1)));
    err.push_back(tav_test::rotationDistanceDeg(est, truth));
  }
  std::sort(err.begin(), err.end());
  const double median = err[err.size() / 2], p95 = err[(size_t)(0.95 * (double)(err.size() - 1))];
  std::printf("[figures] frame-to-frame rotation error over %d moving frames: median %.4f deg, 95th percentile %.4f deg, "
              "max %.4f deg; %d keyframes, %d tracking failures\n",
              (int)err.size(), median, p95, err.back(), r.keyframes, r.failures);
  EXPECT_LT(median, 0.05);
  EXPECT_LT(p95, 0.15);
  EXPECT_EQ(0, r.failures);
}

TEST(EngineV1Scene, FullTurnDriftBeforeAndAfterLoopClosure) {
  const SweepRun before = runSweep(Options{});
  Options o;
  o.worker = true;
  const SweepRun after = runSweep(o);
  const Drift d0 = keyframeDrift(before), d1 = keyframeDrift(after);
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
    const Drift d = keyframeDrift(r);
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

}  // namespace
