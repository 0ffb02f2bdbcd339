// Engine version 2 frame by frame: what init writes, the shot grids and
// guide queries, the sensor motion and centre-shift helpers, the first
// frame's keyframe, keyframe spacing and speed gates, grid shots with and
// without the needed roll, a grid with no target left to score, and frames
// the track fails on, placed by the readings alone with the drift the shots'
// matches tell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/tav_status.h"
#include "support/photo_scene.h"
#include "velti_scope/engine/engine_testutil.h"

using namespace engine_test;

namespace {

constexpr double kAov = 60.0;

// Sensor matrices of slots 0 and 1 for a camera rotation Rz(roll) Rx(pitch)
// Ry(yaw) of a device held upright: F^T R^T.
void giveSensor(Engine& e, double yaw, double pitch = 0, double roll = 0) {
  const tav_test::Mat3 F = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  const tav_test::Mat3 s =
      tav_test::matMul(tav_test::matTranspose(F), tav_test::matTranspose(tav_test::makeRotation(yaw, pitch, roll)));
  for (int32_t slot : {0, 1}) ASSERT_EQ(0u, tav_Panorama4Engine_setSensorRotationMatrix(&e.dispatcher, s.data(), slot));
}

uint32_t detect(Engine& e, Frame& f) { return tav_Panorama4Engine_detectMotion(&e.dispatcher, &f.image); }

TEST(EngineV2Detect, InitWritesTheParameterRecordAndTracker) {
  Arena a;
  Engine e(a, kAov, 0, kW, kH, 2);
  ASSERT_EQ(0u, e.initStatus);
  const tav_Panorama4EngineParam& p = e.param();
  EXPECT_EQ(1310, p.sensorThreshold);
  EXPECT_EQ(0.9, p.engineRatio);
  EXPECT_EQ(0.09, p.distanceThreshold);
  EXPECT_EQ(1, p.decision);
  EXPECT_EQ(1, p.sensorSlot);
  EXPECT_EQ(0, p.refineGeneration);
  EXPECT_EQ(TAV_P4ENGINE_FLAG_SENSOR_FALLBACK | TAV_P4ENGINE_FLAG_AOV_CALIBRATION, p.engineFlags & 0x0E);
  const tav_SoftGyro& sg = e.v2()->tracker;
  EXPECT_EQ(19200, sg.targetPixels);
  EXPECT_EQ(600, sg.minPixelsPerLevel);
  EXPECT_EQ(4, sg.modelType);
  EXPECT_EQ(3, sg.fitKind);
  EXPECT_EQ(1310, sg.minMeanScore);
  int32_t v = -1;
  EXPECT_EQ(0u, tav_Panorama4Engine_getVelocity(&e.dispatcher, &v));
  EXPECT_EQ(0, v);
  EXPECT_EQ(0u, tav_Panorama4Engine_getSensorVelocity(&e.dispatcher, &v));
  EXPECT_EQ(0, v);
  EXPECT_NE(nullptr, e.v2()->background);
}

TEST(EngineV2Detect, GridsOfEveryKind) {
  struct Case {
    int32_t kind, rotated, targets;
    std::vector<int32_t> counts, pitches;
  };
  const Case cases[] = {
      {1, 0, 64, {1, 5, 9, 11, 12, 11, 9, 5, 1}, {-90, -60, -40, -20, 0, 20, 40, 60, 90}},
      {2, 0, 39, {1, 6, 8, 9, 8, 6, 1}, {-90, -57, -28, 0, 28, 57, 90}},
      {1, 1, 62, {1, 8, 14, 16, 14, 8, 1}, {-90, -52, -26, 0, 26, 52, 90}},
      {2, 1, 44, {6, 10, 12, 10, 6}, {-64, -32, 0, 32, 64}},
      {3, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    Arena a(32u << 20);
    Engine e(a, kAov, c.kind, kW, kH, 2);
    ASSERT_EQ(0u, e.initStatus);
    if (c.rotated) ASSERT_EQ(0u, tav_Panorama4EngineV2_layGrid(e.v2(), 1, 0.0));
    e.v2()->rotated = c.rotated;
    ASSERT_EQ(c.targets, e.param().targetCount) << c.kind;
    for (int32_t t = 0; t < c.targets; ++t) EXPECT_EQ(-1, e.param().targetStates[t]);
    int32_t rows = -1, pitches[9], counts[9];
    ASSERT_EQ(0u, tav_Panorama4EngineV2_getGuideInfo(e.v2(), &rows, pitches, counts));
    ASSERT_EQ((int32_t)c.counts.size(), rows);
    EXPECT_EQ(c.counts, std::vector<int32_t>(counts, counts + rows));
    EXPECT_EQ(c.pitches, std::vector<int32_t>(pitches, pitches + rows));
    // The same rows through the dispatcher, which hides the version.
    int32_t drows = -1, dpitches[9], dcounts[9];
    ASSERT_EQ(0u, tav_Panorama4Engine_getGuideInfo(&e.dispatcher, &drows, dpitches, dcounts));
    ASSERT_EQ(rows, drows);
    EXPECT_EQ(c.counts, std::vector<int32_t>(dcounts, dcounts + drows));
    EXPECT_EQ(c.pitches, std::vector<int32_t>(dpitches, dpitches + drows));
  }
  // Version 1 has no grid of rows: none through the dispatcher.
  {
    Arena a1(32u << 20);
    Engine e1(a1, kAov, 1, kW, kH, 1);
    ASSERT_EQ(0u, e1.initStatus);
    int32_t rows = -1, pitches[9], counts[9];
    EXPECT_EQ(0u, tav_Panorama4Engine_getGuideInfo(&e1.dispatcher, &rows, pitches, counts));
    EXPECT_EQ(0, rows);
  }
  // No grid at all with kind 0.
  Arena a(32u << 20);
  Engine e(a, kAov, 0, kW, kH, 2);
  EXPECT_EQ(0, e.param().targetCount);
  EXPECT_EQ(nullptr, e.param().targetStates);
}

TEST(EngineV2Detect, GuideRotationsOfCurrentTargetsUpToTheMaximum) {
  Arena a(32u << 20);
  Engine e(a, kAov, 1, kW, kH, 2);
  e.param().targetStates[3] = e.param().targetStates[7] = TAV_P4ENGINE_TARGET_CURRENT;
  double m[18];
  int32_t n = -1;
  EXPECT_EQ(0u, tav_Panorama4Engine_getGuideRotationMatrix(&e.dispatcher, &n, m, 0));
  EXPECT_EQ(0, n);
  EXPECT_EQ(0u, tav_Panorama4Engine_getGuideRotationMatrix(&e.dispatcher, &n, m, 1));
  ASSERT_EQ(1, n);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(e.v2()->targetRotations[27 + k], m[k]);
  EXPECT_EQ(0u, tav_Panorama4Engine_getGuideRotationMatrix(&e.dispatcher, &n, m, 5));
  ASSERT_EQ(2, n);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(e.v2()->targetRotations[63 + k], m[9 + k]);
}

TEST(EngineV2Detect, SensorMotionAndCentreShift) {
  Arena a(32u << 20);
  Engine e(a, kAov, 0, kW, kH, 2);
  tav_Mvec8Real out;
  out.m[0] = 7;
  EXPECT_EQ(TAV_E_UNSUPPORTED, tav_Panorama4Engine_outputSensorMvec(&e.dispatcher, &out, 3, 0));
  EXPECT_EQ(7, out.m[0]);
  giveSensor(e, 0.1);
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_Panorama4Engine_outputSensorMvec(&e.dispatcher, &out, 0, 2));

  tav_Mvec8Real id, shift;
  tav_Mvec8Real_setIdentity(&id);
  EXPECT_EQ(0, tav_Panorama4EngineV2_calcCenterShift(&e.param(), &id, nullptr));
  shift = id;
  shift.m[2] = kW;
  EXPECT_EQ(32768, tav_Panorama4EngineV2_calcCenterShift(&e.param(), &shift, nullptr));
  EXPECT_EQ(0, tav_Panorama4EngineV2_calcCenterShift(&e.param(), &shift, &shift));
}

TEST(EngineV2Detect, FirstFrameIsKeyframeZero) {
  Arena a;
  Engine e(a, kAov, 0, kW, kH, 2);
  Frame f(a, 1);
  tav_Panorama4MotionId id{};
  tav_Mvec8Real m;
  EXPECT_EQ(TAV_ERROR, tav_Panorama4Engine_getMotion(&e.dispatcher, &m, &id));
  for (int k = 0; k < 9; ++k) EXPECT_EQ(k % 4 == 0 ? 1.0 : 0.0, m.m[k]);
  giveSensor(e, 0.3, 0.05, 0.02);
  ASSERT_EQ(0u, detect(e, f));
  EXPECT_EQ(2, e.param().decision);
  ASSERT_EQ(1, tav_Panorama4EngineV2_keyframeCount(e.v2()));
  ASSERT_EQ(0u, tav_Panorama4Engine_getCurMotionId(&e.dispatcher, &id));
  EXPECT_EQ(0, id.keyframe);
  EXPECT_EQ(0, id.ownKeyframe);
  // Normalised: the diagonal divided by sqrt(3).
  ASSERT_EQ(0u, tav_Panorama4Engine_outputMvec(&e.dispatcher, &m));
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(k % 4 == 0 ? 1.0 / std::sqrt(3.0) : 0.0, m.m[k], 1e-12);
  id.keyframe = -1;
  EXPECT_EQ(TAV_ERROR, tav_Panorama4Engine_getMotion(&e.dispatcher, &m, &id));

  // The moving flag refuses the first frame's keyframe.
  Engine e2(a, kAov, 0, kW, kH, 2);
  e2.param().engineFlags |= TAV_P4ENGINE_FLAG_MOVING;
  giveSensor(e2, 0);
  ASSERT_EQ(0u, detect(e2, f));
  EXPECT_EQ(0, e2.param().decision);
  EXPECT_EQ(0, tav_Panorama4EngineV2_keyframeCount(e2.v2()));
}

// The second frame at a yaw away from the first: spacing decides.
TEST(EngineV2Detect, KeyframeSpacing) {
  struct Case {
    double yaw;  // radians; squared direction distance 2 - 2 cos(yaw)
    int32_t forced;
    int32_t decision;
    uint32_t status;
  };
  const Case cases[] = {
      {0.25, 0, 0, 0},                        // 0.062: too near
      {0.5, 0, 2, 0},                         // 0.245: a keyframe
      {1.2, 0, 0, TAV_P4V2_STATUS_FAR},       // 1.275: too far from every keyframe
      {1.2, 1, 2, TAV_P4V2_STATUS_FAR},       // forced
      {0.25, 1, 2, 0},                        // forced
  };
  for (const Case& c : cases) {
    Arena a;
    Engine e(a, kAov, 0, kW, kH, 2);
    Frame f(a, 2);
    giveSensor(e, 0);
    ASSERT_EQ(0u, detect(e, f));
    giveSensor(e, c.yaw);
    e.param().forced = c.forced;
    ASSERT_EQ(0u, detect(e, f));
    EXPECT_EQ(c.decision, e.param().decision) << c.yaw;
    EXPECT_EQ(c.status, e.param().engineStatus) << c.yaw;
    tav_Panorama4MotionId id{};
    if (c.decision == 2) {
      ASSERT_EQ(0u, tav_Panorama4Engine_getCurMotionId(&e.dispatcher, &id));
      EXPECT_EQ(1, id.ownKeyframe);
      EXPECT_EQ(0, id.keyframe);  // motions are related to keyframe 0
      tav_Mvec8Real m, out;
      ASSERT_EQ(0u, tav_Panorama4Engine_getMotion(&e.dispatcher, &m, &id));
      tav_Panorama4Engine_outputMvec(&e.dispatcher, &out);
      for (int k = 0; k < 9; ++k) EXPECT_NEAR(out.m[k], m.m[k], 1e-9) << c.yaw;
    } else {
      EXPECT_EQ(TAV_E_UNSUPPORTED, tav_Panorama4Engine_getCurMotionId(&e.dispatcher, &id));
    }
  }
}

TEST(EngineV2Detect, FastSensorEndsTheFrameEarly) {
  Arena a;
  Engine e(a, kAov, 0, kW, kH, 2);
  Frame f(a, 3);
  e.param().movingThreshold = 100;
  for (int i = 0; i < 4; ++i) {
    giveSensor(e, 0.5 * i, 0, 0.3 * i);  // rolled and far as well
    ASSERT_EQ(0u, detect(e, f));
  }
  EXPECT_EQ(TAV_P4V2_STATUS_MOVING, e.param().engineStatus);
  EXPECT_EQ(0, e.param().decision);
  int32_t v = 0;
  tav_Panorama4Engine_getSensorVelocity(&e.dispatcher, &v);
  EXPECT_GT(v, 100);
}

// First frame at yaw 0 opens the targets around it; the targets at 30
// degrees of yaw on the horizon are 27 and 37.
TEST(EngineV2Detect, GridShotsAndTheRollTheyNeed) {
  for (double roll : {0.0, 0.5}) {
    Arena a;
    Engine e(a, kAov, 1, kW, kH, 2);
    Frame f(a, 4);
    giveSensor(e, 0);
    ASSERT_EQ(0u, detect(e, f));
    EXPECT_EQ(TAV_P4ENGINE_TARGET_SHOT, e.param().targetStates[26]);
    for (double yaw : {0.3, 0.45, M_PI / 6}) {
      giveSensor(e, yaw, 0, yaw == M_PI / 6 ? roll : 0.0);
      ASSERT_EQ(0u, detect(e, f));
    }
    const int32_t* s = e.param().targetStates;
    const bool shot = s[27] == TAV_P4ENGINE_TARGET_SHOT || s[37] == TAV_P4ENGINE_TARGET_SHOT;
    if (roll == 0.0) {
      EXPECT_EQ(2, e.param().decision);
      EXPECT_TRUE(shot);
    } else {
      EXPECT_EQ(0, e.param().decision);
      EXPECT_FALSE(shot);
      const uint32_t st = e.param().engineStatus;
      EXPECT_TRUE(st & TAV_P4V2_STATUS_ROLLED);
      EXPECT_TRUE((st & (TAV_P4V2_STATUS_ROLL_POSITIVE | TAV_P4V2_STATUS_ROLL_NEGATIVE)) != 0) << st;
    }
  }
}

// With every target locked or shot no target scores: the best target of
// earlier frames is kept, and without one no shot is taken.
TEST(EngineV2Detect, NoTargetLeftToScore) {
  Arena a;
  Engine e(a, kAov, 1, kW, kH, 2);
  Frame f(a, 5);
  giveSensor(e, 0);
  ASSERT_EQ(0u, detect(e, f));
  int32_t* s = e.param().targetStates;
  for (int32_t t = 0; t < e.param().targetCount; ++t) s[t] = TAV_P4ENGINE_TARGET_SHOT;
  giveSensor(e, 0.02);
  ASSERT_EQ(0u, detect(e, f));
  EXPECT_EQ(0, e.param().decision);
  EXPECT_EQ(-1, e.v2()->bestTarget);

  s[27] = TAV_P4ENGINE_TARGET_OPEN;
  giveSensor(e, 0.3);
  ASSERT_EQ(0u, detect(e, f));
  EXPECT_EQ(27, e.v2()->bestTarget);
  s[27] = TAV_P4ENGINE_TARGET_SHOT;
  giveSensor(e, 0.31);
  ASSERT_EQ(0u, detect(e, f));
  EXPECT_EQ(27, e.v2()->bestTarget);
  EXPECT_EQ(0, e.param().decision);
}

}  // namespace

// A keyframe, or a frame's sensor block, that finds no room in the arena is
// refused without losing the ones stored: the reference keyframe stays
// valid and block k stays the k-th queued frame's.
TEST(EngineV2Detect, KeyframeWithoutRoomKeepsTheStoredOnes) {
  Arena a;
  Engine e(a, kAov, 0, kW, kH, 2);
  Frame f(a, 1);
  giveSensor(e, 0);
  ASSERT_EQ(0u, detect(e, f));
  tav_Panorama4EngineV2* v = e.v2();
  for (int k = 1; k < 4; ++k) {
    const tav_Mvec8Real m = rotationMotion(0.3 * k, 0, 0, kAov);
    ASSERT_EQ(0u, tav_Panorama4EngineV2_addKeyframe(v, &f.image, &m, k - 1));
  }
  ASSERT_EQ(tav_Panorama4EngineV2_keyframeCount(v), 4);
  ASSERT_EQ(v->referenceKeyframe, 3);
  tav_Panorama4Engine2* bg = v->background;
  // The background engine has taken its jobs when every block is in.
  ASSERT_EQ(bg->sensorBlocks.size, 4);
  // Its thread has done them all (a stored pyramid each, and the arena's use
  // settled) before the arena runs out: memory it frees inside the window
  // below would let the calls there succeed.
  auto processed = [&] { return *static_cast<volatile int32_t*>(&bg->pyramids.size); };
  auto used = [&] { return *static_cast<volatile uint32_t*>(&a.env.usedBytes); };
  for (int i = 0; i < 10000 && processed() < 4; ++i) usleep(1000);
  ASSERT_EQ(processed(), 4);
  for (int i = 0, still = 0; i < 10000 && still < 200; ++i) {
    const uint32_t before = used();
    usleep(1000);
    still = used() == before ? still + 1 : 0;
  }
  const int32_t queued = bg->keyframe;
  const tav_Mvec8Real m = rotationMotion(1.2, 0, 0, kAov);
  {
    Hog hog(a);
    EXPECT_EQ(tav_Panorama4EngineV2_addKeyframe(v, &f.image, &m, 3) & TAV_E_NO_MEMORY, TAV_E_NO_MEMORY);
    EXPECT_EQ(tav_Panorama4EngineV2_keyframeCount(v), 4);
    EXPECT_EQ(v->referenceKeyframe, 3);
    EXPECT_EQ(tav_Panorama4Engine2_detectMotion(bg, &f.image) & TAV_E_NO_MEMORY, TAV_E_NO_MEMORY);
    EXPECT_EQ(bg->sensorBlocks.size, 4);
    EXPECT_EQ(bg->keyframe, queued);
  }
  EXPECT_EQ(tav_Panorama4EngineV2_addKeyframe(v, &f.image, &m, 3), 0u);
  EXPECT_EQ(tav_Panorama4EngineV2_keyframeCount(v), 5);
  EXPECT_EQ(bg->sensorBlocks.size, 5);
  // A forced frame whose keyframe finds no room fails the frame's detection.
  // The background thread is stopped first (it drains its jobs), so that none
  // of its memory comes free inside the window.
  tav_Panorama4Engine2_stop(bg);
  Hog hog(a);
  giveSensor(e, 1.5);
  e.param().forced = 1;
  EXPECT_EQ(detect(e, f) & TAV_E_NO_MEMORY, TAV_E_NO_MEMORY);
}

namespace {

// A flat frame, on which the soft gyro finds nothing to track: the readings
// alone place the frames (a plain evening sky).
void flatten(Frame& f) { std::fill(f.bytes.begin(), f.bytes.end(), uint8_t{128}); }

// The frame's output motion and the sensor motion of the own slot's matrix.
tav_Mvec8Real output(Engine& e) {
  tav_Mvec8Real m;
  EXPECT_EQ(0u, tav_Panorama4Engine_outputMvec(&e.dispatcher, &m));
  return m;
}
tav_Mvec8Real sensorMotion(Engine& e) {
  tav_Mvec8Real m;
  EXPECT_EQ(0u, tav_Panorama4EngineV2_calcSensorMvec(e.v2(), &m, 0, 0));
  EXPECT_EQ(0u, tav_Mvec8Real_normalize(&m, &m));
  return m;
}
void angles(const tav_Mvec8Real& m, double* v) {
  tav_Mvec8Real_estimateRotationAngle(&v[0], &v[1], &v[2], &m, kW, kH, kAov);
}
// The angle (radians, small) of a x inverse(b).
double apart(const tav_Mvec8Real& a, const tav_Mvec8Real& b) {
  tav_Mvec8Real inv, d;
  EXPECT_EQ(0u, tav_Mvec8Real_inv(&inv, &b));
  EXPECT_EQ(0u, tav_Mvec8Real_mult(&d, &a, &inv));
  double v[3];
  angles(d, v);
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// White noise of `degrees` per angle (Box-Muller over a linear congruential
// generator).
struct Noise {
  double degrees;
  uint32_t seed;
  double uniform() {
    seed = seed * 1664525u + 1013904223u;
    return ((seed >> 8) + 0.5) / 16777216.0;
  }
  double operator()() {
    const double u = uniform(), w = uniform();
    return degrees * 3.14159265358979 / 180.0 * std::sqrt(-2.0 * std::log(u)) * std::cos(2 * 3.14159265358979 * w);
  }
};

// A sweep turning 1.7 degrees a frame with a hand's shake in pitch and roll.
void pose(int32_t i, double* v) {
  v[0] = 0.03 * i;
  v[1] = 0.01 * std::sin(0.6 * i);
  v[2] = 0.008 * std::sin(1.1 * i);
}

}  // namespace

// Where the track fails, an exact reading is taken as it stands: its steps
// show no noise.
TEST(EngineV2Detect, WithoutATrackAnExactReadingStands) {
  Arena a;
  Engine e(a, kAov, 0, kW, kH, 2);
  Frame f(a, 1);
  flatten(f);
  for (int32_t i = 0; i < 40; ++i) {
    double v[3];
    pose(i, v);
    giveSensor(e, v[0], v[1], v[2]);
    ASSERT_EQ(0u, detect(e, f));
    const tav_Mvec8Real out = output(e), s = sensorMotion(e);
    for (int k = 0; k < 9; ++k) ASSERT_NEAR(s.m[k], out.m[k], 1e-12) << "frame " << i;
  }
}

// Where the track fails, noisy readings are smoothed: the sweep's rate
// predicts each frame and a reading pulls the prediction by its noise's
// share. Before, each reading was taken as it stood.
TEST(EngineV2Detect, WithoutATrackNoisyReadingsAreSmoothed) {
  Arena a;
  Engine e(a, kAov, 0, kW, kH, 2);
  Frame f(a, 1);
  flatten(f);
  Noise gauss{0.5, 12345};
  double raw = 0, smoothed = 0;
  for (int32_t i = 0; i < 60; ++i) {
    double v[3];
    pose(i, v);
    // The exact log's motion for this frame (from the same first reading),
    // then the reading as the sensor delivers it.
    tav_Mvec8Real exact;
    if (i > 0) {
      giveSensor(e, v[0], v[1], v[2]);
      exact = sensorMotion(e);
    }
    const double n0 = gauss(), n1 = gauss(), n2 = gauss();
    giveSensor(e, v[0] + n0, v[1] + n1, v[2] + n2);
    ASSERT_EQ(0u, detect(e, f));
    if (i < 20) continue;
    const double r = apart(sensorMotion(e), exact), s = apart(output(e), exact);
    raw += r * r;
    smoothed += s * s;
  }
  EXPECT_GT(raw, 0);
  EXPECT_LT(smoothed, 0.5 * raw);
}

// Between a slow sensor's readings, where the track fails, the heading goes
// on at the readings' rate and pitch and roll stay as the last reading had
// them: the hand's shake turns back within a few frames. Before, the frames
// went on at the whole turn between the last two readings.
TEST(EngineV2Detect, WithoutATrackASlowSensorsPitchAndRollAreHeld) {
  Arena a;
  Engine e(a, kAov, 0, kW, kH, 2);
  Frame f(a, 1);
  flatten(f);
  double last[3] = {0, 0, 0}, before[3] = {0, 0, 0};
  int32_t held = 0;
  for (int32_t i = 0; i < 31; ++i) {
    if (i % 3 == 0) {
      double v[3];
      pose(i, v);
      giveSensor(e, v[0], v[1], v[2]);
    }
    ASSERT_EQ(0u, detect(e, f));
    if (i % 3 == 0) {
      std::copy(last, last + 3, before);
      angles(sensorMotion(e), last);
      continue;
    }
    if (i < 6) continue;
    double o[3];
    angles(output(e), o);
    const double rate = (last[0] - before[0]) / 3;
    EXPECT_NEAR(last[0] + rate * (i % 3), o[0], 1e-9) << "frame " << i;
    EXPECT_NEAR(last[1], o[1], 1e-9) << "frame " << i;
    EXPECT_NEAR(last[2], o[2], 1e-9) << "frame " << i;
    ++held;
  }
  EXPECT_EQ(16, held);
}

// Where the track fails for a while, the drift comes from the background
// engine's measured matches of consecutive shots: their heading against the
// sensor's over the frames between them (written here as the worker sums
// them; the flat frames give it no match of its own). A slope that stands out
// of the readings' noise and the match's error, within a drift's bounds, is
// taken off the readings from then on; noise, a slope too steep for a drift
// and a slow sensor's repeated readings are not. Before, a drifting sensor
// over a plain sky spaced and placed the shots as it drifted.
TEST(EngineV2Detect, WithoutATrackTheShotsMatchesTellTheDrift) {
  struct Case {
    const char* what;
    double noise;     // degrees of white noise per angle
    int32_t every;    // a new reading every that many frames
    double offset;    // radians the matches found over 16 frames
    int32_t pairs;
    double rate;      // the drift taken, radians per frame
  };
  const Case cases[] = {
      {"a drift", 0, 1, 0.016, 2, 0.001},
      {"no offset", 0, 1, 0, 2, 0},
      {"within the noise", 0.5, 1, 0.016, 2, 0},
      {"too steep for a drift", 0, 1, 0.048, 2, 0},
      {"repeated readings", 0, 2, 0.016, 2, 0},
  };
  for (const Case& c : cases) {
    Arena a;
    Engine e(a, kAov, 0, kW, kH, 2);
    Frame f(a, 1);
    flatten(f);
    Noise gauss{c.noise, 777};
    tav_Panorama4Engine2* bg = e.v2()->background;
    double told = 0;
    int32_t from = -1;
    for (int32_t i = 0; i < 30; ++i) {
      if (i == 1) {
        bg->driftOffset = c.offset;
        bg->driftFrames = 16;
        bg->driftPairs = c.pairs;
      }
      if (i % c.every == 0) {
        double v[3];
        pose(i, v);
        giveSensor(e, v[0] + gauss(), v[1] + gauss(), v[2] + gauss());
      }
      ASSERT_EQ(0u, detect(e, f)) << c.what;
      if (from < 0 && e.v2()->estimate.driftRate != 0) {
        from = i;
        told = e.v2()->estimate.driftRate;
      }
    }
    EXPECT_NEAR(c.rate, told, 1e-12) << c.what;
    if (c.rate == 0) continue;
    // Told once 16 steps of the readings told their noise, and taken off the
    // reading from then on, so that the frame stands that much short of it.
    EXPECT_EQ(18, from) << c.what;
    double o[3], s[3];
    angles(output(e), o);
    angles(sensorMotion(e), s);
    EXPECT_NEAR(-c.rate * (29 - from + 1), o[0] - s[0], 2e-4) << c.what;
  }
}
