/*
 * Renders a repeatable camera sweep, runs engine version 1 over it and measures how far its
 * motions stray from the known path. Every pose derives from the frame number through progress, so
 * the renderer, the simulated sensor and the error figures share one truth. runSweep feeds the
 * frames in order, optionally runs the queued tasks after each one, and collects per-frame
 * estimates as well as the final keyframe errors. Engine motions count from the first frame, so
 * truth rotations are made relative to frame 0 before they are compared.
 */
#include "velti_scope/engine/engine_scene_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace engine_scene {

using namespace engine_test;

// With 15 moving and 4 still frames a leg has 19 frames. Frame 7 gives 7/15/12, about 0.039;
// frames 15 to 18 are held at 1/12, and frame 19 starts leg 1 at the same 1/12.
double progress(int i) {
  const int leg = i / (kMoving + kStill), k = i % (kMoving + kStill);
  return (leg + (double)std::min(k, kMoving) / kMoving) / kLegs;
}

// Pitch and roll swing through whole periods (2 and 3 per turn), so the last frame ends in the
// starting pose. That pose is not the identity: roll starts at 2 sin(0.5), about 0.96 degrees.
Pose poseAt(int i) {
  const double t = progress(i);
  return {2.0 * tav_test::kPi * t, tav_test::deg2rad(3.0 * std::sin(2.0 * tav_test::kPi * 2.0 * t)),
          tav_test::deg2rad(2.0 * std::sin(2.0 * tav_test::kPi * 3.0 * t + 0.5))};
}

Mat3 truthRotation(int i) {
  const Pose p = poseAt(i);
  return tav_test::makeRotation(p.yaw, p.pitch, p.roll);
}

std::vector<uint8_t> renderFrame(int i, double aovDeg) {
  tav_test::Camera cam;
  cam.aovDeg = aovDeg;
  // The exposure swings by 4 percent either way, once over the sweep.
  const double gain = 1.0 + 0.04 * std::sin(2.0 * tav_test::kPi * i / kLast);
  return tav_test::PhotoScene::get().render(cam, truthRotation(i), gain, 2.0, 1000u + (uint32_t)i, true).yuv;
}

const std::vector<std::vector<uint8_t>>& sweep() {
  // Rendered once per process and then shared. The frames use the default angle of view, whatever
  // angle a test tells the engine.
  static const std::vector<std::vector<uint8_t>> frames = [] {
    std::vector<std::vector<uint8_t>> v;
    for (int i = 0; i <= kLast; ++i) v.push_back(renderFrame(i));
    return v;
  }();
  return frames;
}

Mat3 rotationOf(const tav_Mvec8Real& m, double aov) {
  tav_Mvec8Real r;
  tav_Mvec8Real_estimateRotationMatrix(&r, &m, kW, kH, aov);
  Mat3 out;
  std::copy(r.m, r.m + 9, out.begin());
  return out;
}

// The last row of D is (cos p sin y, -sin p, cos p cos y), so the common cos p cancels in atan2
// while pitch stays short of 90 degrees. The clamp keeps asin defined when rounding carries d[7]
// just past 1.
void anglesOf(const Mat3& d, double* yaw, double* pitch, double* roll) {
  *yaw = tav_test::rad2deg(std::atan2(d[6], d[8]));
  *pitch = tav_test::rad2deg(-std::asin(std::max(-1.0, std::min(1.0, d[7]))));
  *roll = tav_test::rad2deg(std::atan2(-d[1], d[4]));
}

ErrorFigures frameToFrame(const std::vector<Mat3>& estimates) {
  std::vector<double> err;
  for (int i = 1; i <= kLast; ++i) {
    // Exact comparison works because a held frame and the start of the next leg compute the same
    // quotient, such as (0 + 1) / 12 and (1 + 0) / 12.
    if (progress(i) == progress(i - 1)) continue;  // still frames are not counted
    // Both estimates start at the first frame, so multiplying by the transpose cancels it and
    // leaves the step from i - 1 to i.
    const Mat3 est = tav_test::matMul(estimates[i], tav_test::matTranspose(estimates[i - 1]));
    const Mat3 truth = tav_test::matMul(truthRotation(i), tav_test::matTranspose(truthRotation(i - 1)));
    err.push_back(tav_test::rotationDistanceDeg(est, truth));
  }
  std::sort(err.begin(), err.end());
  ErrorFigures f;
  f.count = (int)err.size();
  f.median = err[err.size() / 2];
  // The index is rounded down: 180 errors give 0.95 x 179 = 170.05, hence entry 170.
  f.p95 = err[(size_t)(0.95 * (double)(err.size() - 1))];
  f.max = err.back();
  return f;
}

Drift keyframeDrift(const std::vector<Mat3>& errors) {
  Drift d;
  const Mat3 id = tav_test::makeRotation(0, 0, 0);
  for (const Mat3& m : errors) {
    double y, p, rl;
    anglesOf(m, &y, &p, &rl);
    // Each figure keeps its own maximum, so they may come from different keyframes. An empty list
    // leaves them all at zero.
    d.total = std::max(d.total, tav_test::rotationDistanceDeg(m, id));
    d.yaw = std::max(d.yaw, std::fabs(y));
    d.pitch = std::max(d.pitch, std::fabs(p));
    d.roll = std::max(d.roll, std::fabs(rl));
  }
  return d;
}

Mat3 keyframeError(const Mat3& estimate, int i) {
  const Mat3 truth = tav_test::matMul(truthRotation(i), tav_test::matTranspose(truthRotation(0)));
  return tav_test::matMul(estimate, tav_test::matTranspose(truth));
}

void giveSensor(Engine& e, int i) {
  const Mat3 s = tav_test::matTranspose(truthRotation(i));
  // Version 1 reads slot 1 and falls back to slot 0, so both get the same matrix.
  for (int32_t slot : {0, 1}) tav_Panorama4Engine_setSensorRotationMatrix(&e.dispatcher, s.data(), slot);
}

SweepRun runSweep(const Options& o) {
  Arena a(160u << 20);
  Engine e(a, o.aov);
  EXPECT_EQ(0u, e.initStatus);
  if (!o.worker) e.param().taskQueue = nullptr;
  if (o.calibrate) e.param().engineFlags |= TAV_P4ENGINE_FLAG_AOV_CALIBRATION;
  SweepRun run;
  // A copy, because the plane pointers are not const and the shared sweep must stay unchanged.
  std::vector<std::vector<uint8_t>> frames = sweep();
  std::vector<int> keyframeFrames;
  for (int i = 0; i <= kLast; ++i) {
    if (o.sensor) giveSensor(e, i);
    tav_Image img;
    tav_construct_Image(&img, &a.env);
    uint8_t* planes[2] = {frames[i].data(), frames[i].data() + kW * kH};
    tav_Image_init(&img, kW, kH, planes, TAV_FMT_YUV420_SEMIPLANAR);
    // Only the top bit counts as failure here; other status bits may be set.
    EXPECT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &img) & 0x80000000u) << i;
    if (e.param().engineStatus & TAV_P4V1_STATUS_TRACK_FAILED) ++run.failures;
    // Tasks run before the output is read, so a refinement already shows in this frame's estimate.
    if (o.worker) EXPECT_EQ(0u, e.drain()) << i;
    tav_Mvec8Real m;
    tav_Panorama4Engine_outputMvec(&e.dispatcher, &m);
    run.estimates.push_back(rotationOf(m, e.param().angleOfView));
    while ((int)keyframeFrames.size() < tav_Panorama4EngineV1_keyframeCount(e.v1())) keyframeFrames.push_back(i);
  }
  // Errors are taken after the last frame, so they include every refinement. Entry k of
  // keyframeFrames is the frame during which keyframe k appeared.
  for (size_t k = 0; k < keyframeFrames.size(); ++k) {
    const Mat3 est = rotationOf(*tav_Panorama4EngineV1_keyframe(e.v1(), (int32_t)k), e.param().angleOfView);
    run.keyframeErrors.push_back(keyframeError(est, keyframeFrames[k]));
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

}  // namespace engine_scene
