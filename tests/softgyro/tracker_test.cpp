// The soft gyro on frames rendered from a textured scene by known camera
// rotations: measured rotations against the truth, the same results with a
// pool of workers and from stored feature data, and failure bits on frames
// that cannot be tracked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "softgyro/softgyro_testutil.h"
#include "softgyro/tav_softgyro.h"
#include "softgyro/tav_softgyro_util.h"

using namespace sg_test;

namespace {

constexpr int32_t kW = 640, kH = 480;
constexpr double kAov = 61.0;
constexpr double kDeg = M_PI / 180.0;

struct Pose {
  double yaw, pitch, roll;  // degrees
};

// Yaw steps of 1 to 4 degrees with small pitch and roll.
const Pose kPoses[] = {{0, 0, 0}, {1.0, 0.2, -0.1}, {4.0, 0.5, 0}, {6.5, 0.3, 0.5}, {9.0, -0.2, 0.3}};
constexpr int kFrames = sizeof(kPoses) / sizeof(kPoses[0]);

const std::vector<std::vector<uint8_t>>& frames() {
  static std::vector<std::vector<uint8_t>> f = [] {
    std::vector<std::vector<uint8_t>> v(kFrames);
    Camera cam{kW, kH, kAov};
    for (int i = 0; i < kFrames; ++i)
      renderFrame(cam, kPoses[i].yaw * kDeg, kPoses[i].pitch * kDeg, kPoses[i].roll * kDeg, v[i]);
    return v;
  }();
  return f;
}

void configure(tav_SoftGyro* sg) {
  sg->modelType = 4;
  sg->fitKind = 3;
  sg->aov = kAov;
}

struct Result {
  tav_Mvec8Real motion;
  uint32_t failure;
  uint32_t status;
};

// Tracks frames 1.. against frame 0 (or against loaded feature data).
std::vector<Result> track(Arena& a, tav_SoftGyro* sg, bool setBase) {
  std::vector<std::vector<uint8_t>> copies = frames();
  if (setBase) {
    tav_Image f0 = wrapNv12(a, kW, kH, copies[0]);
    EXPECT_EQ(0u, tav_SoftGyro_setBaseImage(sg, &f0));
  }
  std::vector<Result> out;
  for (int i = 1; i < kFrames; ++i) {
    tav_Image f = wrapNv12(a, kW, kH, copies[i]);
    Result r{};
    r.status = tav_SoftGyro_addImage(sg, &f);
    EXPECT_EQ(0u, tav_SoftGyro_outputMvecReal(sg, &r.motion));
    EXPECT_EQ(0u, tav_SoftGyro_getFailureCode(sg, &r.failure));
    out.push_back(r);
  }
  return out;
}

void expectIdentical(const std::vector<Result>& a, const std::vector<Result>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].failure, b[i].failure) << i;
    for (int k = 0; k < 9; ++k) EXPECT_EQ(a[i].motion.m[k], b[i].motion.m[k]) << "frame " << i << " element " << k;
  }
}

// Angle of the rotation between the measured motion and the truth, degrees.
double rotationError(const tav_Mvec8Real& measured, const Pose& truth) {
  tav_Mvec8Real want;
  tav_Mvec8Real_setRotationAngle(&want, kW, kH, 0, truth.yaw * kDeg, truth.pitch * kDeg, truth.roll * kDeg, kAov);
  double y = 0, p = 0, r = 0;
  tav_Mvec8Real_estimateRotationAngle(&y, &p, &r, &measured, kW, kH, kAov);
  double diff[3] = {y / kDeg - truth.yaw, p / kDeg - truth.pitch, r / kDeg - truth.roll};
  return std::sqrt(diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2]);
}

struct Gyro {
  explicit Gyro(Arena& a) { tav_construct_SoftGyro(&sg, &a.env); }
  ~Gyro() { tav_destruct_SoftGyro(&sg); }
  tav_SoftGyro sg;
};

}  // namespace

TEST(SoftGyroTracker, StatesAndFirstOutputs) {
  Arena a;
  Gyro g(a);
  uint32_t code = 0;
  tav_SoftGyro_getFailureCode(&g.sg, &code);
  EXPECT_EQ(0x40000000u, code);
  EXPECT_EQ(0x80000002u, tav_SoftGyro_setBaseImage(&g.sg, nullptr));
  configure(&g.sg);
  ASSERT_EQ(0u, tav_SoftGyro_init(&g.sg, kW, kH));
  EXPECT_EQ(2, g.sg.shrinkRatio);
  EXPECT_EQ(4, g.sg.levelNum);
  EXPECT_EQ(320, g.sg.basePyramid[0].width);
  EXPECT_EQ(159, g.sg.basePyramid[1].width);  // (320 - 2) >> 1
  std::vector<uint8_t> f = frames()[1];
  tav_Image frame = wrapNv12(a, kW, kH, f);
  EXPECT_EQ(0x80000002u, tav_SoftGyro_addImage(&g.sg, &frame));
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&g.sg, &frame));
  tav_Mvec8Real m;
  ASSERT_EQ(0u, tav_SoftGyro_outputMvecReal(&g.sg, &m));
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(i % 4 == 0 ? m.m[0] : 0.0, m.m[i], 1e-12) << i;
  g.sg.reportFailures = 0;
  g.sg.failureBits = 5;
  tav_SoftGyro_getFailureCode(&g.sg, &code);
  EXPECT_EQ(0u, code);
}

TEST(SoftGyroTracker, MeasuresKnownRotations) {
  Arena a;
  Gyro g(a);
  configure(&g.sg);
  ASSERT_EQ(0u, tav_SoftGyro_init(&g.sg, kW, kH));
  std::vector<Result> res = track(a, &g.sg, true);
  std::vector<double> errors;
  for (int i = 1; i < kFrames; ++i) {
    const Result& r = res[i - 1];
    EXPECT_EQ(0u, r.status) << i;
    EXPECT_EQ(0u, r.failure) << i;
    errors.push_back(rotationError(r.motion, kPoses[i]));
    EXPECT_LT(errors.back(), 0.15) << "frame " << i;
  }
  std::sort(errors.begin(), errors.end());
  const double median = (errors[1] + errors[2]) / 2;
  EXPECT_LT(median, 0.05) << "median rotation error, degrees";

  // The same frames on a pool of workers give bit-identical results.
  Pool pool(a, 3);
  Gyro p(a);
  configure(&p.sg);
  p.sg.executor = &pool.p;
  ASSERT_EQ(0u, tav_SoftGyro_init(&p.sg, kW, kH));
  expectIdentical(res, track(a, &p.sg, true));

  // Feature data written after the base and read by a second soft gyro of
  // the same configuration track alike.
  Gyro w(a), r(a);
  configure(&w.sg);
  configure(&r.sg);
  ASSERT_EQ(0u, tav_SoftGyro_init(&w.sg, kW, kH));
  ASSERT_EQ(0u, tav_SoftGyro_init(&r.sg, kW, kH));
  std::vector<uint8_t> f0 = frames()[0];
  tav_Image base = wrapNv12(a, kW, kH, f0);
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&w.sg, &base));
  uint32_t size = 0;
  ASSERT_EQ(0u, tav_SoftGyro_getFeatDataSize(&w.sg, &size, 1));
  std::vector<uint8_t> data(size, 0xEE);
  ASSERT_EQ(0u, tav_SoftGyro_dumpFeatData(&w.sg, data.data(), 1));
  ASSERT_EQ(0u, tav_SoftGyro_loadFeatData(&r.sg, data.data(), size));
  EXPECT_EQ(2, r.sg.state);
  // Loading leaves the coarse image of the incremental search alone; the
  // owner hands over the previous frame's (here the base's) with setState.
  tav_Mvec8Real id;
  tav_Mvec8Real_setIdentity(&id);
  ASSERT_EQ(0u, tav_SoftGyro_setState(&r.sg, &w.sg.coarseImage, &id));
  expectIdentical(res, track(a, &r.sg, false));
}

// Every configuration path measures the rotations: fit kinds, block kinds,
// search modes, the tone-mapped and band-pass pyramids, the full-resolution
// list, and the engines' own settings (within 0.1 degrees on every frame).
TEST(SoftGyroTracker, ConfigurationsMeasureTheRotations) {
  struct Config {
    const char* name;
    void (*set)(tav_SoftGyro*);
  } configs[] = {
      {"fit kind 0", [](tav_SoftGyro* s) { s->fitKind = 0; }},
      {"fit kind 1", [](tav_SoftGyro* s) { s->fitKind = 1; }},
      {"fit kind 2", [](tav_SoftGyro* s) { s->fitKind = 2; }},
      {"fit kind 4", [](tav_SoftGyro* s) { s->fitKind = 4; }},
      {"fit kind 5", [](tav_SoftGyro* s) { s->fitKind = 5; }},
      {"block kind 0", [](tav_SoftGyro* s) { s->blockKind = 0; }},
      {"block kind 3", [](tav_SoftGyro* s) { s->blockKind = 3; }},
      {"search mode -1", [](tav_SoftGyro* s) { s->globalSearchMode = -1; }},
      {"search on the base", [](tav_SoftGyro* s) { s->incrementalSearch = 0; }},
      {"tone map", [](tav_SoftGyro* s) { s->toneMap = 1; }},
      {"band pass", [](tav_SoftGyro* s) { s->bandPass = 1; }},
      {"full resolution", [](tav_SoftGyro* s) { s->fullResFlag = 1; }},
      {"version-1 engine", [](tav_SoftGyro* s) { s->modelType = 5; s->minMeanScore = 1000; }},
      {"version-2 engine", [](tav_SoftGyro* s) { s->targetPixels = 19200; s->minMeanScore = 1310; }},
      {"keyframe worker",
       [](tav_SoftGyro* s) {
         s->normalize = 0;
         s->searchRadiusRatio = 4096;
         s->blockKind = 3;
         s->incrementalSearch = 0;
       }},
  };
  Arena a;
  for (const Config& c : configs) {
    Gyro g(a);
    configure(&g.sg);
    c.set(&g.sg);
    ASSERT_EQ(0u, tav_SoftGyro_init(&g.sg, kW, kH)) << c.name;
    std::vector<Result> res = track(a, &g.sg, true);
    for (int i = 1; i < kFrames; ++i) {
      EXPECT_EQ(0u, res[i - 1].failure & ~2u) << c.name << " frame " << i;
      EXPECT_LT(rotationError(res[i - 1].motion, kPoses[i]), 0.1) << c.name << " frame " << i;
    }
    if (g.sg.fullResFlag) {
      EXPECT_EQ(1, g.sg.fullResValid);
    }
    // Refitting level 0 with the homography model agrees with the result.
    tav_Mvec8Real refit;
    ASSERT_EQ(0u, tav_SoftGyro_recalcMvec(&g.sg, &refit, 2)) << c.name;
    if (!g.sg.fullResFlag) {
      EXPECT_LT(rotationError(refit, kPoses[kFrames - 1]), 0.2) << c.name;
    }
  }
}

TEST(SoftGyroTracker, LevelsTrackedBySearchModeAndWeakLevels) {
  Arena a;
  std::vector<uint8_t> f0 = frames()[0], f1 = frames()[1];
  for (int32_t mode : {0, -1}) {
    Gyro g(a);
    configure(&g.sg);
    g.sg.globalSearchMode = mode;
    ASSERT_EQ(0u, tav_SoftGyro_init(&g.sg, kW, kH));
    ASSERT_EQ(4, g.sg.levelNum);
    tav_Image b = wrapNv12(a, kW, kH, f0), f = wrapNv12(a, kW, kH, f1);
    ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&g.sg, &b));
    ASSERT_EQ(0u, tav_SoftGyro_addImage(&g.sg, &f));
    int32_t tracked = 0;
    const tav_SoftGyroFPList& c = g.sg.lists[3];
    for (int32_t i = 0; i < c.count; ++i) tracked += c.newX[i] >= 0;
    if (mode == 0)
      EXPECT_EQ(0, tracked) << "the coarsest level is not tracked";
    else
      EXPECT_GT(tracked, 16);
    for (int32_t k = 0; k < 3; ++k) EXPECT_GT(g.sg.levelStats[3 * k], 16384) << mode << " level " << k;
  }
  // A level with only 15 points: bit 1, and that level keeps its prediction.
  Gyro g(a);
  configure(&g.sg);
  ASSERT_EQ(0u, tav_SoftGyro_init(&g.sg, kW, kH));
  tav_Image b = wrapNv12(a, kW, kH, f0), f = wrapNv12(a, kW, kH, f1);
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&g.sg, &b));
  g.sg.lists[1].count = 15;
  ASSERT_EQ(0u, tav_SoftGyro_addImage(&g.sg, &f));
  uint32_t code = 0;
  tav_SoftGyro_getFailureCode(&g.sg, &code);
  EXPECT_EQ(1u, code);
  EXPECT_EQ(0, std::memcmp(&g.sg.predicted[1], &g.sg.results[1], sizeof(tav_Mvec8Real)));
  EXPECT_NE(0, std::memcmp(&g.sg.predicted[0], &g.sg.results[0], sizeof(tav_Mvec8Real)));
}

TEST(SoftGyroTracker, UntrackableFramesGiveFailureBits) {
  Arena a;
  Gyro g(a);
  configure(&g.sg);
  ASSERT_EQ(0u, tav_SoftGyro_init(&g.sg, kW, kH));
  std::vector<uint8_t> base = frames()[0];
  tav_Image f0 = wrapNv12(a, kW, kH, base);
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&g.sg, &f0));
  std::vector<uint8_t> noise((size_t)kW * kH * 3 / 2, 128), flat((size_t)kW * kH * 3 / 2, 90);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) noise[(size_t)y * kW + x] = (uint8_t)hash2(x, y, 11);
  for (std::vector<uint8_t>* bad : {&noise, &flat}) {
    tav_Image f = wrapNv12(a, kW, kH, *bad);
    tav_SoftGyro_addImage(&g.sg, &f);
    uint32_t code = 0;
    tav_SoftGyro_getFailureCode(&g.sg, &code);
    EXPECT_NE(0u, code & 0xFu) << (bad == &flat ? "uniform" : "noise");
  }
  // A uniform base has no corners: every level reports too few tracks.
  tav_Image fu = wrapNv12(a, kW, kH, flat);
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&g.sg, &fu));
  EXPECT_EQ(0, g.sg.lists[0].count);
  tav_Image f1 = wrapNv12(a, kW, kH, base);
  tav_SoftGyro_addImage(&g.sg, &f1);
  uint32_t code = 0;
  tav_SoftGyro_getFailureCode(&g.sg, &code);
  EXPECT_EQ(1u, code & 1u);
}

// The engines' rebase: the tracking soft gyro loads a keyframe's feature
// data and is told the motion from that keyframe to the last frame; the
// next frame is measured from the keyframe. The incremental search keeps
// comparing frame with frame, so the prediction is not counted twice.
TEST(SoftGyroTracker, RebaseOntoLoadedKeyframe) {
  Arena a;
  std::vector<std::vector<uint8_t>> f = frames();
  Gyro t(a), k(a);
  configure(&t.sg);
  configure(&k.sg);
  ASSERT_EQ(0u, tav_SoftGyro_init(&t.sg, kW, kH));
  ASSERT_EQ(0u, tav_SoftGyro_init(&k.sg, kW, kH));
  tav_Image f0 = wrapNv12(a, kW, kH, f[0]), f1 = wrapNv12(a, kW, kH, f[1]);
  tav_Image f2 = wrapNv12(a, kW, kH, f[2]), f3 = wrapNv12(a, kW, kH, f[3]);
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&t.sg, &f0));
  tav_Mvec8Real m01, m02;
  ASSERT_EQ(0u, tav_SoftGyro_addImage(&t.sg, &f1));
  tav_SoftGyro_outputMvecReal(&t.sg, &m01);
  ASSERT_EQ(0u, tav_SoftGyro_addImage(&t.sg, &f2));
  tav_SoftGyro_outputMvecReal(&t.sg, &m02);
  // Keyframe: frame 1, stored with its coarse image.
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&k.sg, &f1));
  uint32_t size = 0;
  ASSERT_EQ(0u, tav_SoftGyro_getFeatDataSize(&k.sg, &size, 1));
  std::vector<uint8_t> data(size);
  ASSERT_EQ(0u, tav_SoftGyro_dumpFeatData(&k.sg, data.data(), 1));

  tav_Mvec8Real inv01, relative;
  ASSERT_EQ(0u, tav_Mvec8Real_inv(&inv01, &m01));
  tav_Mvec8Real_mult(&relative, &m02, &inv01);
  ASSERT_EQ(0u, tav_SoftGyro_loadFeatData(&t.sg, data.data(), size));
  ASSERT_EQ(0u, tav_SoftGyro_setState(&t.sg, nullptr, &relative));
  ASSERT_EQ(0u, tav_SoftGyro_addImage(&t.sg, &f3));
  tav_Mvec8Real m13;
  ASSERT_EQ(0u, tav_SoftGyro_outputMvecReal(&t.sg, &m13));
  // The coarse prediction (after the search) already lies near the truth.
  const int32_t L = t.sg.levelNum;
  const tav_Image& c = t.sg.basePyramid[L - 1];
  double cy = 0, cp = 0, cr = 0;
  tav_Mvec8Real_estimateRotationAngle(&cy, &cp, &cr, &t.sg.results[L - 1], c.width, c.height, kAov);
  EXPECT_NEAR(kPoses[3].yaw - kPoses[1].yaw, cy / kDeg, 1.5) << "coarse prediction, degrees";
  uint32_t code = 0;
  tav_SoftGyro_getFailureCode(&t.sg, &code);
  EXPECT_EQ(0u, code);
  // Truth: frame 1 to frame 3 is H3 * H1^-1 of the two camera poses.
  tav_Mvec8Real h1, h3, h1i, want, err;
  tav_Mvec8Real_setRotationAngle(&h1, kW, kH, 0, kPoses[1].yaw * kDeg, kPoses[1].pitch * kDeg, kPoses[1].roll * kDeg,
                                 kAov);
  tav_Mvec8Real_setRotationAngle(&h3, kW, kH, 0, kPoses[3].yaw * kDeg, kPoses[3].pitch * kDeg, kPoses[3].roll * kDeg,
                                 kAov);
  tav_Mvec8Real_inv(&h1i, &h1);
  tav_Mvec8Real_mult(&want, &h3, &h1i);
  tav_Mvec8Real_inv(&h1i, &want);
  tav_Mvec8Real_mult(&err, &m13, &h1i);
  double y = 0, p = 0, r = 0;
  tav_Mvec8Real_estimateRotationAngle(&y, &p, &r, &err, kW, kH, kAov);
  EXPECT_LT(std::sqrt(y * y + p * p + r * r) / kDeg, 0.1) << "rotation error after the rebase, degrees";
}

// A ratio and crop that init computed belong to that frame size: a later
// init for another size computes them again; values the owner wrote stay.
TEST(SoftGyroTracker, InitAgainAfterASizeChange) {
  Arena a;
  Gyro g(a);
  struct Step {
    int32_t w, h, ratio, level0w;
  } steps[] = {{640, 480, 2, 320}, {320, 240, 1, 320}, {1280, 960, 4, 320}, {1920, 1080, 5, 384}};
  for (const Step& s : steps) {
    ASSERT_EQ(0u, tav_SoftGyro_init(&g.sg, s.w, s.h)) << s.w;
    EXPECT_EQ(s.ratio, g.sg.shrinkRatio) << s.w;
    const int32_t full[4] = {0, 0, s.w, s.h};
    EXPECT_EQ(0, std::memcmp(full, g.sg.crop, sizeof full)) << s.w;
    EXPECT_EQ(s.level0w, g.sg.basePyramid[0].width) << s.w;
  }
  // The owner's ratio and crop are kept by every init.
  g.sg.shrinkRatio = 3;
  const int32_t crop[4] = {10, 20, 610, 470};
  std::memcpy(g.sg.crop, crop, sizeof crop);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(0u, tav_SoftGyro_init(&g.sg, 640, 480));
    EXPECT_EQ(3, g.sg.shrinkRatio);
    EXPECT_EQ(0, std::memcmp(crop, g.sg.crop, sizeof crop));
    EXPECT_EQ(200, g.sg.basePyramid[0].width);
  }
  // A changed target after an init that computed the ratio takes effect.
  Gyro t(a);
  ASSERT_EQ(0u, tav_SoftGyro_init(&t.sg, 640, 480));
  EXPECT_EQ(2, t.sg.shrinkRatio);
  t.sg.targetPixels = 19200;
  ASSERT_EQ(0u, tav_SoftGyro_init(&t.sg, 640, 480));
  EXPECT_EQ(4, t.sg.shrinkRatio);
}

// Outputs by state, the Q15 output, the owner's switches (reset prediction,
// rebuild, minimum mean score), a frame of another size and memClear.
TEST(SoftGyroTracker, OutputsAndOwnerSwitches) {
  Arena a;
  Gyro g(a);
  configure(&g.sg);
  // The search compares with the base: a prediction reset to the identity
  // is then corrected by the search (the incremental search would only see
  // the shift from the previous frame).
  g.sg.incrementalSearch = 0;
  int32_t q[9];
  tav_Mvec8Real m, id;
  tav_Mvec8Real_setIdentity(&id);
  EXPECT_EQ(0x80000002u, tav_SoftGyro_outputMvec(&g.sg, q));
  EXPECT_EQ(0x80000002u, tav_SoftGyro_outputMvecReal(&g.sg, &m));
  EXPECT_EQ(0x80000002u, tav_SoftGyro_setState(&g.sg, nullptr, &id));
  ASSERT_EQ(0u, tav_SoftGyro_init(&g.sg, kW, kH));
  EXPECT_EQ(0x80000002u, tav_SoftGyro_outputMvec(&g.sg, q));
  EXPECT_EQ(0u, tav_SoftGyro_outputMvecReal(&g.sg, &m));
  std::vector<std::vector<uint8_t>> f = frames();
  tav_Image f0 = wrapNv12(a, kW, kH, f[0]), f2 = wrapNv12(a, kW, kH, f[2]);
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&g.sg, &f0));
  ASSERT_EQ(0u, tav_SoftGyro_addImage(&g.sg, &f2));
  ASSERT_EQ(0u, tav_SoftGyro_outputMvecReal(&g.sg, &m));
  ASSERT_EQ(0u, tav_SoftGyro_outputMvec(&g.sg, q));
  for (int i = 0; i < 9; ++i) {
    const double v = m.m[i] * 32768;
    EXPECT_EQ((int32_t)(v >= 0 ? v + 0.5 : v - 0.5), q[i]) << i;
  }
  const int32_t L = g.sg.levelNum;
  const tav_Image& c = g.sg.basePyramid[L - 1];
  auto centreShift = [&](const tav_Mvec8Real& p) {
    const double x = c.width / 2.0, y = c.height / 2.0;
    const double w = p.m[6] * x + p.m[7] * y + p.m[8];
    return (p.m[0] * x + p.m[1] * y + p.m[2]) / w - x;
  };
  // The next frame is predicted from the last motion, or from the identity.
  ASSERT_EQ(0u, tav_SoftGyro_addImage(&g.sg, &f2));
  EXPECT_GT(centreShift(g.sg.predicted[L - 1]), 2.0);
  g.sg.resetPrediction = 1;
  ASSERT_EQ(0u, tav_SoftGyro_addImage(&g.sg, &f2));
  EXPECT_NEAR(0.0, centreShift(g.sg.predicted[L - 1]), 1e-9);
  ASSERT_EQ(0u, tav_SoftGyro_outputMvecReal(&g.sg, &m));
  EXPECT_LT(rotationError(m, kPoses[2]), 0.1) << "tracked from the identity";
  g.sg.resetPrediction = 0;

  // A minimum mean score that no level reaches sets bit 2.
  g.sg.minMeanScore = 1 << 30;
  ASSERT_EQ(0u, tav_SoftGyro_addImage(&g.sg, &f2));
  uint32_t code = 0;
  tav_SoftGyro_getFailureCode(&g.sg, &code);
  EXPECT_EQ(2u, code);
  g.sg.minMeanScore = 0;

  // A frame of half the size fills the same working image.
  Camera half{kW / 2, kH / 2, kAov};
  std::vector<uint8_t> small;
  renderFrame(half, kPoses[2].yaw * kDeg, kPoses[2].pitch * kDeg, kPoses[2].roll * kDeg, small);
  tav_Image fs = wrapNv12(a, kW / 2, kH / 2, small);
  ASSERT_EQ(0u, tav_SoftGyro_addImage(&g.sg, &fs));
  EXPECT_EQ(320, g.sg.currentPyramid[0].width);
  ASSERT_EQ(0u, tav_SoftGyro_outputMvecReal(&g.sg, &m));
  EXPECT_LT(rotationError(m, kPoses[2]), 0.15);

  // Without a frame the base pyramid stays, unless the rebuild flag is set.
  tav_Image* b = g.sg.basePyramid;
  std::memset(b[1].plane0, 7, (size_t)b[1].width * b[1].height);
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&g.sg, nullptr));
  EXPECT_EQ(7, b[1].plane0[b[1].width * 3 + 5]);
  g.sg.rebuild = 1;
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&g.sg, nullptr));
  tav_Image next;
  tav_construct_Image(&next, &a.env);
  ASSERT_EQ(0u, tav_SoftGyroUtil_shrink2ForMvecDetect(&next, &b[0], nullptr));
  EXPECT_EQ(0, std::memcmp(next.plane0, b[1].plane0, (size_t)next.width * next.height));
  release(&next);

  // memClear drops the working data and keeps the configuration.
  ASSERT_EQ(0u, tav_SoftGyro_memClear(&g.sg));
  EXPECT_EQ(0, g.sg.state);
  EXPECT_EQ(0, g.sg.levelNum);
  EXPECT_EQ(3, g.sg.fitKind);
  EXPECT_EQ(0x80000002u, tav_SoftGyro_addImage(&g.sg, &f2));
}
