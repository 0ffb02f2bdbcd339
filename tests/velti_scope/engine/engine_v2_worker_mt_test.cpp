// The background engine of version 2 with its worker thread: stopping
// right after init and with jobs still queued, the sensor motions it hands
// out before the end and the refined ones after it, and keyframes whose
// jobs are skipped, which must leave every per-keyframe store on its own
// keyframe. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/tav_status.h"
#include <android/log.h>

#include "platform/standin/tav_log_sink.h"
#include "velti_scope/engine/engine_testutil.h"
#include "velti_scope/engine/v2/tav_engine_v2_internal.h"

using namespace engine_test;

namespace {

constexpr int32_t kSW = 320, kSH = 240;
constexpr double kAov = 60.0;

struct Background {
  explicit Background(Arena& a) : arena(a), used(a.env.usedBytes) {
    tav_construct_Panorama4Engine2(&e, &a.env);
  }
  ~Background() { tav_destruct_Panorama4Engine2(&e); }
  Arena& arena;
  uint32_t used;
  tav_Panorama4Engine2 e;
};

// Rotation Rz(0) Rx(0) Ry(yaw), row-major.
std::vector<double> yawRotation(double yaw) {
  tav_Mvec8Real m = rotationMotion(yaw, 0, 0, kAov, kSW, kSH);
  tav_Mvec8Real r;
  tav_Mvec8Real_estimateRotationMatrix(&r, &m, kSW, kSH, kAov);
  return std::vector<double>(r.m, r.m + 9);
}

// Queues keyframe k at a yaw of 8 degrees (or the given step) a keyframe;
// slot 1 renewed unless told otherwise.
void queue(tav_Panorama4Engine2* e, const tav_Image& frame, int k, bool renewSlot1 = true, double stepDeg = 8.0) {
  const std::vector<double> r = yawRotation(k * stepDeg * M_PI / 180.0);
  ASSERT_EQ(0u, tav_Panorama4Engine2_setSensorRotationMatrix(e, 0, r.data()));
  if (renewSlot1) ASSERT_EQ(0u, tav_Panorama4Engine2_setSensorRotationMatrix(e, 1, r.data()));
  ASSERT_EQ(0u, tav_Panorama4Engine2_detectMotion(e, &frame));
}

// inverse(H(R_k)) x H(R_0): the sensor motion of keyframe k.
tav_Mvec8Real sensorMotion(int k, double stepDeg = 8.0) {
  tav_Mvec8Real hk, h0, m;
  const std::vector<double> rk = yawRotation(k * stepDeg * M_PI / 180.0), r0 = yawRotation(0);
  tav_Mvec8Real_setRotationMatrix(&hk, rk.data(), kSW, kSH, 0, kAov);
  tav_Mvec8Real_setRotationMatrix(&h0, r0.data(), kSW, kSH, 0, kAov);
  tav_Mvec8Real_inv(&hk, &hk);
  tav_Mvec8Real_mult(&m, &hk, &h0);
  return m;
}

double yawOf(const tav_Mvec8Real& m) {
  double a, b, c;
  tav_Mvec8Real_estimateRotationAngle(&a, &b, &c, &m, kSW, kSH, kAov);
  return a;
}

// Keyframes queued on a freshly started engine; the skipped ones without a
// renewed slot 1. The frames live as long as the result.
std::vector<std::unique_ptr<Frame>> queueKeyframes(Arena& a, tav_Panorama4Engine2* e, uint32_t seed,
                                             std::vector<int> skipped = {}, double aov = kAov, int count = 6,
                                             double stepDeg = 8.0) {
  EXPECT_EQ(0u, tav_Panorama4Engine2_init(e, kSW, kSH, aov));
  std::vector<std::unique_ptr<Frame>> frames;
  for (int k = 0; k < count; ++k) {
    frames.push_back(std::make_unique<Frame>(a, seed + k, kSW, kSH));
    queue(e, frames.back()->image, k, std::find(skipped.begin(), skipped.end(), k) == skipped.end(), stepDeg);
  }
  return frames;
}

tav_Image* storedPyramid(const tav_Panorama4Engine2& e, int k) { return static_cast<tav_Image**>(e.pyramids.data)[k]; }

TEST(EngineV2Worker, StopsRightAfterInitAndLeavesNothingInTheArena) {
  Arena a(64u << 20);
  const uint32_t used = a.env.usedBytes;
  for (int round = 0; round < 20; ++round) {
    Background b(a);
    ASSERT_EQ(0u, tav_Panorama4Engine2_init(&b.e, kSW, kSH, kAov));
    if (round % 2 == 0) {
      EXPECT_EQ(0u, tav_Panorama4Engine2_end(&b.e));
      EXPECT_EQ(0, b.e.refined.size);
      double aov = 0;
      tav_Panorama4Engine2_getAOV(&b.e, &aov);
      EXPECT_EQ(kAov, aov);
    }
    // An init on a running engine stops the old worker first.
    if (round == 1) ASSERT_EQ(0u, tav_Panorama4Engine2_init(&b.e, kSW, kSH, kAov));
  }
  EXPECT_EQ(used, a.env.usedBytes);

  // The same through engine version 2 behind the dispatcher.
  {
    Engine e(a, kAov, 1, kSW, kSH, 2);
    ASSERT_EQ(0u, e.initStatus);
    EXPECT_EQ(0u, tav_Panorama4Engine_end(&e.dispatcher));
    EXPECT_EQ(kAov, e.param().angleOfView);
    EXPECT_EQ(0, e.param().baseOrientationWord);
  }
  EXPECT_EQ(used, a.env.usedBytes);
}

TEST(EngineV2Worker, EndWithJobsQueuedProcessesThemAll) {
  Arena a(96u << 20);
  const uint32_t used = a.env.usedBytes;
  {
    Background b(a);
    const auto frames = queueKeyframes(a, &b.e, 40u);
    // Before the end: the pure sensor motion of a keyframe.
    tav_Panorama4MotionId id{};
    ASSERT_EQ(0u, tav_Panorama4Engine2_getCurMotionId(&b.e, &id));
    EXPECT_EQ(5, id.ownKeyframe);
    EXPECT_EQ(0, id.keyframe);
    tav_Mvec8Real m;
    ASSERT_EQ(0u, tav_Panorama4Engine2_getMotion(&b.e, &m, &id));
    const tav_Mvec8Real s5 = sensorMotion(5);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(s5.m[i], m.m[i], 1e-9 * (1 + std::fabs(s5.m[i])));

    EXPECT_EQ(0u, tav_Panorama4Engine2_end(&b.e) & 0x80000000u);
    EXPECT_EQ(0u, tav_LinkedBlockingQueue_size(&b.e.jobs));
    ASSERT_EQ(6, b.e.pyramids.size);
    for (int k = 0; k < 6; ++k) EXPECT_NE(nullptr, storedPyramid(b.e, k)) << k;
    ASSERT_EQ(6, b.e.refined.size);
    // After the end: the refined motion, which follows the sensor here.
    ASSERT_EQ(0u, tav_Panorama4Engine2_getMotion(&b.e, &m, &id));
    EXPECT_NEAR(yawOf(s5), yawOf(m), 0.01);
  }
  EXPECT_EQ(used, a.env.usedBytes);
}

TEST(EngineV2Worker, SkippedJobsLeaveEveryStoreOnItsKeyframe) {
  Arena a(96u << 20);
  const uint32_t used = a.env.usedBytes;
  {
    Background b(a);
    // Keyframes 2 and 3 come without a renewed slot 1: their jobs are
    // skipped, the others are processed.
    const auto frames = queueKeyframes(a, &b.e, 70u, {2, 3});
    tav_Panorama4Engine2_end(&b.e);
    ASSERT_EQ(6, b.e.pyramids.size);
    ASSERT_EQ(6, b.e.descriptors.size);
    ASSERT_EQ(6, b.e.featureData.size);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(k == 2 || k == 3, storedPyramid(b.e, k) == nullptr) << k;
    for (int32_t r = 0; r < b.e.pairs.size; ++r) {
      const tav_Panorama4E2Pair* p = static_cast<tav_Panorama4E2Pair*>(b.e.pairs.data) + r;
      EXPECT_TRUE(p->first < 6 && p->second < 6 && p->first >= 0 && p->second >= 0);
    }
    // Every keyframe's refined motion is its own, the last one included.
    ASSERT_EQ(6, b.e.refined.size);
    for (int k = 0; k < 6; ++k) {
      tav_Panorama4MotionId id{};
      id.ownKeyframe = k;
      tav_Mvec8Real m;
      tav_Panorama4Engine2_getMotion(&b.e, &m, &id);
      EXPECT_NEAR(yawOf(sensorMotion(k)), yawOf(m), 0.01) << k;
    }
  }
  EXPECT_EQ(used, a.env.usedBytes);
}

// Three noise frames 8 degrees apart give pair records that all run one way: no
// full turn, so the angle of view comes from the worker's samples, clamped
// to [50, 85], or is the engine's own (70) without any (before, the default
// 60 stood there).
TEST(EngineV2Worker, AngleOfViewWithoutAFullTurn) {
  struct Case {
    double sum, count, expected;
  };
  const Case cases[] = {{0, 0, 70.0}, {110, 2, 55.0}, {40, 1, 50.0}, {90, 1, 85.0}};
  Arena a(96u << 20);
  for (const Case& c : cases) {
    Background b(a);
    const auto frames = queueKeyframes(a, &b.e, 90u, {}, 70.0, 3);
    ASSERT_EQ(0u, tav_Panorama4Engine2_stop(&b.e));
    EXPECT_EQ(0.0, b.e.aovCount);
    ASSERT_GT(b.e.pairs.size, 0);
    b.e.aovSum = c.sum;
    b.e.aovCount = c.count;
    tav_Panorama4Engine2_end(&b.e);
    EXPECT_EQ(0u, b.e.fullTurn);
    double aov = 0;
    tav_Panorama4Engine2_getAOV(&b.e, &aov);
    EXPECT_EQ(c.expected, aov) << c.sum;
    EXPECT_EQ(c.expected, b.e.solvedAov);
  }
}

// The luminance mismatch by which the worker picks a pair's motion, on the
// level-1 images of its tracker (level 0 the frame halved, level 1 narrower
// than half of it: 159 x 119). Two frames of a texture shifted by 200 pixels:
// among motions of that shift scaled by up to 1 %, the true one mismatches
// least (a level-1 scale taken from the ratio of the widths favours the one
// 0.6 % too long, and the angle of view calibrated from such pairs came out
// 0.3 degrees narrow).
TEST(EngineV2Worker, MismatchIsLowestAtTheTrueShift) {
  Arena a(96u << 20);
  constexpr int32_t W = 640, H = 480, kShift = 200;
  Background b(a);
  ASSERT_EQ(0u, tav_Panorama4Engine2_init(&b.e, W, H, kAov));
  tav_SoftGyro* sg = &b.e.tracker;
  ASSERT_EQ(2, sg->shrinkRatio);
  ASSERT_GE(sg->levelNum, 2);
  Frame base(a, 7u, W, H), current(a, 7u, W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x + kShift < W; ++x) current.bytes[(size_t)y * W + x] = base.bytes[(size_t)y * W + x + kShift];
  // The current frame's pyramid, kept as the worker keeps a keyframe's.
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(sg, &current.image));
  std::vector<tav_Image> kept((size_t)sg->levelNum);
  for (int32_t l = 0; l < sg->levelNum; ++l) {
    tav_construct_Image(&kept[l], &a.env);
    ASSERT_EQ(0u, tav_Image_copy(&kept[l], &sg->basePyramid[l]));
  }
  ASSERT_EQ(159, sg->basePyramid[1].width);
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(sg, &base.image));
  tav_Image* own = sg->currentPyramid;
  sg->currentPyramid = kept.data();
  auto mismatchAt = [&](double scale) {
    tav_Mvec8Real m;
    tav_Mvec8Real_setIdentity(&m);
    m.m[2] = -kShift * scale;  // a base point x lies at x - 200 in the current frame
    return tav_p4v2::mismatch(&b.e, m);
  };
  const int32_t truth = mismatchAt(1.0);
  for (const double s : {0.99, 0.994, 0.997, 1.003, 1.006, 1.01}) EXPECT_LT(truth, mismatchAt(s)) << "scale " << s;
  sg->currentPyramid = own;
  for (tav_Image& l : kept) tav_Image_init(&l, 0, 0, nullptr, 255);
}

struct LogLines {
  int lines = 0, checks = 0;
};
void countLines(void* context, int prio, const char* tag, const char* text) {
  auto* c = static_cast<LogLines*>(context);
  if (prio != 6 || std::string(tag) != "TAVREL") return;
  ++c->lines;
  if (std::string(text).rfind("checking value", 0) == 0) ++c->checks;
}

// Three keyframes 70 degrees apart overlap nowhere: no pair record, so the
// angle of view stays and the refined motions follow the sensor alone. The
// closing report has the levelling line and, unless the scene word is 1,
// one line per keyframe comparing it with the sensor.
TEST(EngineV2Worker, ThreeKeyframesWithoutPairsAndTheClosingReport) {
  Arena a(96u << 20);
  for (int32_t scene : {0, 1}) {
    Background b(a);
    tav_Panorama4EngineParam param{};
    param.scene = scene;
    b.e.param = &param;
    const auto frames = queueKeyframes(a, &b.e, 20u, {}, kAov, 3, 70.0);
    LogLines log;
    tav_Log_setSink(countLines, &log);
    tav_Panorama4Engine2_end(&b.e);
    tav_Log_setSink(nullptr, nullptr);
    EXPECT_EQ(0, b.e.pairs.size);
    EXPECT_EQ(0u, b.e.fullTurn);
    EXPECT_EQ(kAov, b.e.aov);
    EXPECT_EQ(kAov, param.angleOfView);
    EXPECT_EQ(scene, param.scene);
    EXPECT_EQ(scene ? 1 : 4, log.lines);
    EXPECT_EQ(0, log.checks);
    ASSERT_EQ(3, b.e.refined.size);
    for (int k = 0; k < 3; ++k) {
      tav_Mvec8Real s = sensorMotion(k, 70.0), r = static_cast<tav_Mvec8Real*>(b.e.refined.data)[k];
      EXPECT_NEAR(yawOf(s), yawOf(r), 1e-3) << k;
    }
  }
}

}  // namespace
