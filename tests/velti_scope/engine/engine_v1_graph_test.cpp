// Keyframe graph of engine version 1 with keyframes placed by hand: the
// loop-closure rules by path length, pending pairs, solve results (stale
// ones dropped, later keyframes re-chained), pair constraints, and the
// angle-of-view estimate from sensor shots.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/tav_status.h"
#include "velti_scope/engine/engine_testutil.h"

using namespace engine_test;

namespace {

constexpr double kAov = 60.0;
constexpr double kDeg = M_PI / 180.0;

// Keyframe 0 from a real first frame, then keyframes 1 .. n - 1 at yaw
// steps of `step` degrees, each linked to the one before; the output is put
// back at the start (facing keyframe 0).
struct Chain {
  Chain(int32_t n, double step) : e(a, kAov), f(a, 3) {
    EXPECT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &f.image));
    for (int32_t k = 1; k < n; ++k) addKeyframe(e, rotationMotion(k * step * kDeg, 0, 0, kAov), k - 1);
    setOutput(e, rotationMotion(0.02, 0, 0, kAov));
  }
  tav_Panorama4EngineV1* v() { return e.v1(); }
  Arena a;
  Engine e;
  Frame f;
};

TEST(EngineV1Graph, TwoKeyframesHaveNoLoopClosure) {
  Chain c(2, 20.0);
  EXPECT_EQ(0u, tav_Panorama4EngineV1_searchLoopClosure(c.v()));
  EXPECT_TRUE(c.e.takeTasks().empty());
  EXPECT_EQ(0, c.v()->pending.size);
}

TEST(EngineV1Graph, PathLengthChoosesTheGlobalSearch) {
  // Steps of 50 degrees: only keyframe 0 overlaps the output.
  struct Case {
    int32_t edges;
    int32_t globalSearch;
  };
  for (const Case& k : {Case{5, 0}, Case{6, 1}}) {
    Chain c(k.edges + 1, 50.0);
    c.v()->matchSearchMode = 7;
    int32_t path[8], length = -1;
    ASSERT_EQ(0u, tav_Panorama4EngineV1_findPath(c.v(), 0, path, &length));
    ASSERT_EQ(k.edges, length);
    for (int32_t t = 0; t <= length; ++t) EXPECT_EQ(k.edges - t, path[t]);
    ASSERT_EQ(0u, tav_Panorama4EngineV1_searchLoopClosure(c.v()));
    EXPECT_EQ(k.globalSearch, c.v()->matchSearchMode) << k.edges;
    std::vector<tav_Panorama4MTTask*> tasks = c.e.takeTasks();
    ASSERT_EQ(1u, tasks.size()) << k.edges;
    EXPECT_EQ(TAV_P4TASK_SG_ADD_IMAGE, tasks[0]->kind);
    EXPECT_EQ(0, tasks[0]->sgAddImage.tag0);
    EXPECT_EQ(k.edges, tasks[0]->sgAddImage.tag1);
    EXPECT_EQ(c.v()->tracker.levelNum, tasks[0]->sgAddImage.levelCount);
    EXPECT_EQ(k.globalSearch, tasks[0]->sgAddImage.globalSearchMode);
    ASSERT_EQ(1, c.v()->pending.size);
    const auto* pending = static_cast<const tav_Panorama4V1Pair*>(c.v()->pending.data);
    EXPECT_EQ(k.edges, pending->first);
    EXPECT_EQ(0, pending->second);
    for (tav_Panorama4MTTask* t : tasks) tav_Panorama4MTTask_release(t);
    // The pending pair connects the two: no second match is queued.
    ASSERT_EQ(0u, tav_Panorama4EngineV1_searchLoopClosure(c.v()));
    EXPECT_TRUE(c.e.takeTasks().empty());
  }
}

TEST(EngineV1Graph, MatchResultClearsItsPendingPairInEitherOrder) {
  struct Case {
    int32_t tag0, tag1;
    bool matched;
  };
  for (const Case& k : {Case{0, 5, true}, Case{5, 0, true}, Case{0, 5, false}}) {
    Chain c(6, 50.0);
    ASSERT_EQ(0u, tav_Panorama4EngineV1_searchLoopClosure(c.v()));
    for (tav_Panorama4MTTask* t : c.e.takeTasks()) tav_Panorama4MTTask_release(t);
    ASSERT_EQ(1, c.v()->pending.size);
    const int32_t pairs = c.v()->pairs.size;
    tav_Panorama4MTTask r;
    tav_construct_Panorama4MTTask(&r, &c.a.env);
    tav_Mvec8Real m = *tav_Panorama4EngineV1_keyframe(c.v(), 5);
    if (!k.matched)
      for (double& x : m.m) x = 0;
    tav_Panorama4MTTask_initSGAddImageResult(&r, k.tag0, k.tag1, &m);
    ASSERT_EQ(0u, tav_Panorama4Engine_acceptSGAddImageResult(&c.e.dispatcher, &r));
    EXPECT_EQ(0, c.v()->pending.size);
    EXPECT_EQ(pairs + (k.matched ? 1 : 0), c.v()->pairs.size);
    std::vector<tav_Panorama4MTTask*> tasks = c.e.takeTasks();
    ASSERT_EQ(1u, tasks.size());
    EXPECT_EQ(TAV_P4TASK_SOLVE_MILSM, tasks[0]->kind);
    EXPECT_EQ(c.v()->keyframes.size, tasks[0]->solve.solver.imageNum);
    EXPECT_EQ(&c.v()->solverLock, tasks[0]->solve.lock);
    for (tav_Panorama4MTTask* t : tasks) tav_Panorama4MTTask_release(t);
  }
}

TEST(EngineV1Graph, SolveResults) {
  Chain c(4, 20.0);
  tav_Panorama4EngineParam& p = c.e.param();
  p.refineGeneration = 4;
  tav_Mvec8Real motions[3];
  for (int k = 0; k < 3; ++k) motions[k] = rotationMotion(k * 21.0 * kDeg, 0.01, 0, kAov);
  tav_Panorama4MTTask r;
  tav_construct_Panorama4MTTask(&r, &c.a.env);
  r.kind = TAV_P4TASK_SOLVE_MILSM_RESULT;
  r.solveResult.count = 3;
  r.solveResult.motions = motions;
  const tav_Mvec8Real kf1 = *tav_Panorama4EngineV1_keyframe(c.v(), 1);
  tav_Mvec8Real before;
  tav_Panorama4Engine_outputMvec(&c.e.dispatcher, &before);
  // A stale result changes nothing.
  r.solveResult.tag = 3;
  ASSERT_EQ(0u, tav_Panorama4Engine_acceptSolveMiLsmResult(&c.e.dispatcher, &r));
  EXPECT_EQ(4, p.refineGeneration);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(kf1.m[k], tav_Panorama4EngineV1_keyframe(c.v(), 1)->m[k]);
  // A current one replaces keyframes 0 .. 2 and re-chains keyframe 3
  // (added after the solve was queued) from its pair with keyframe 2.
  r.solveResult.tag = 4;
  ASSERT_EQ(0u, tav_Panorama4Engine_acceptSolveMiLsmResult(&c.e.dispatcher, &r));
  EXPECT_EQ(5, p.refineGeneration);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(motions[1].m[k], tav_Panorama4EngineV1_keyframe(c.v(), 1)->m[k]);
  double yaw, pitch, roll;
  tav_Mvec8Real_estimateRotationAngle(&yaw, &pitch, &roll, tav_Panorama4EngineV1_keyframe(c.v(), 3), kW, kH, kAov);
  EXPECT_NEAR(62.0 * kDeg, yaw, 1e-3);  // 42 degrees of keyframe 2 plus its 20-degree step
  // The output follows the refinement of the current keyframe (3, moved by 2 degrees).
  tav_Mvec8Real after;
  tav_Panorama4Engine_outputMvec(&c.e.dispatcher, &after);
  double y0, y1;
  tav_Mvec8Real_estimateRotationAngle(&y0, &pitch, &roll, &before, kW, kH, kAov);
  tav_Mvec8Real_estimateRotationAngle(&y1, &pitch, &roll, &after, kW, kH, kAov);
  EXPECT_NEAR(2.0 * kDeg, y1 - y0, 1e-3);
  r.solveResult.motions = nullptr;
}

TEST(EngineV1Graph, IdentityPairHasFullWeight) {
  Chain c(1, 0.0);
  tav_Mvec8Real id;
  tav_Mvec8Real_setIdentity(&id);
  tav_ArrayList_add(&c.v()->keyframes, &id);
  ASSERT_EQ(0u, tav_Panorama4EngineV1_addPairConstraint(c.v(), 0, 1, &id, -1.0));
  ASSERT_EQ(1, c.v()->constraints.size);
  const auto* con = static_cast<const tav_Panorama4V1Constraint*>(c.v()->constraints.data);
  EXPECT_EQ(32768, con->weight);
  const auto* pair = static_cast<const tav_Panorama4V1Pair*>(c.v()->pairs.data);
  EXPECT_EQ(1, pair->cost);
  EXPECT_EQ(2, c.v()->solver.imageNum);
}

// Sensor shots of keyframes 0 .. n - 1 at yaw steps of `sensorStep` radians.
void addSensorShots(Chain& c, int32_t n, double sensorStep) {
  for (int32_t k = 0; k < n; ++k) {
    tav_Panorama4V1SensorShot s{};
    s.keyframe = k;
    s.image = *tav_Panorama4EngineV1_keyframe(c.v(), k);
    s.sensor = rotationMotion(k * sensorStep, 0, 0, kAov);
    tav_ArrayList_add(&c.v()->sensorShots, &s);
  }
}

void enableCalibration(Chain& c) {
  c.e.param().engineFlags |= TAV_P4ENGINE_FLAG_AOV_CALIBRATION;
  c.e.param().sensorSlotSet[1] = 1;
}

TEST(EngineV1Aov, EstimateFromImageAndSensorSums) {
  // Six edges: the images turn by 7 radians, the sensor by 6.3.
  Chain c(7, 7.0 / 6.0 / kDeg);
  addSensorShots(c, 7, 6.3 / 6.0);
  const int32_t path[7] = {6, 5, 4, 3, 2, 1, 0};
  double estimate = 0, sum = 0;
  ASSERT_EQ(0u, tav_Panorama4EngineV1_updateAov(c.v(), &estimate, &sum, 6, path));
  EXPECT_EQ(kAov, estimate);  // calibration disabled
  EXPECT_EQ(0.0, sum);
  enableCalibration(c);
  ASSERT_EQ(0u, tav_Panorama4EngineV1_updateAov(c.v(), &estimate, &sum, 6, path));
  const double ratio = (7.0 - 6.3) / 6.3;
  std::printf("[figures] angle-of-view estimate from 7 / 6.3 radians at 60 degrees: %.4f (ratio %.4f, angle sum %.4f)\n",
              estimate, ratio, sum);
  EXPECT_NEAR((1.0 - ratio) * kAov, estimate, 1e-6);
  EXPECT_NEAR(6.65, sum, 1e-6);
}

TEST(EngineV1Aov, MissingSensorShotsAreNotRead) {
  // Shots for keyframes 0 and 1 only; the path runs over seven keyframes.
  Chain c(7, 30.0);
  enableCalibration(c);
  addSensorShots(c, 2, 31.0 * kDeg);
  const int32_t path[7] = {6, 5, 4, 3, 2, 1, 0};
  double estimate = 0, sum = 0;
  ASSERT_EQ(0u, tav_Panorama4EngineV1_calcAovFromPairs(c.v(), &estimate, &sum, 6, path));
  // Only the edge between keyframes 1 and 0 has both shots: 30 against 31 degrees.
  EXPECT_NEAR((1.0 - (30.0 - 31.0) / 31.0) * kAov, estimate, 1e-3);
  // A sensor that did not turn leaves the angle of view as it was.
  tav_ArrayList_clear(&c.v()->sensorShots);
  addSensorShots(c, 7, 0.0);
  ASSERT_EQ(0u, tav_Panorama4EngineV1_calcAovFromPairs(c.v(), &estimate, &sum, 6, path));
  EXPECT_EQ(kAov, estimate);
  EXPECT_EQ(0.0, sum);
  tav_ArrayList_clear(&c.v()->sensorShots);
  ASSERT_EQ(0u, tav_Panorama4EngineV1_calcAovFromPairs(c.v(), &estimate, &sum, 6, path));
  EXPECT_EQ(kAov, estimate);
}

TEST(EngineV1Aov, CalibrationWaitsForAStillSensor) {
  struct Case {
    int32_t velocity;
    bool runs;
  };
  for (const Case& k : {Case{3001, false}, Case{3000, true}}) {
    // Six edges of 50 degrees (300 in all) whose sensor saw 48 each: the
    // angle of view comes down, by at most 3 degrees a round.
    Chain c(7, 50.0);
    enableCalibration(c);
    addSensorShots(c, 7, 48.0 * kDeg);
    c.v()->sensorShift[0] = k.velocity;
    c.v()->matchSearchMode = 7;
    ASSERT_EQ(0u, tav_Panorama4EngineV1_searchLoopClosure(c.v()) & 0x80000000u);
    EXPECT_TRUE(c.e.takeTasks().empty()) << k.velocity;
    EXPECT_EQ(1, c.v()->matchSearchMode);
    EXPECT_EQ(k.runs ? 1 : 0, c.v()->aovCalibrated);
    if (k.runs) {
      EXPECT_EQ(0u, c.e.param().engineStatus);
      EXPECT_GT(c.e.param().refineGeneration, 0);
      EXPECT_GT(kAov, c.e.param().angleOfView);
      EXPECT_LE(kAov - 30.0, c.e.param().angleOfView);
      EXPECT_EQ(c.e.param().angleOfView, c.v()->tracker.aov);
      EXPECT_EQ(0, tav_AtomicInt32_get(&c.v()->solverLock));
    } else {
      EXPECT_EQ(TAV_P4V1_STATUS_AWAIT_STILL, c.e.param().engineStatus & TAV_P4V1_STATUS_AWAIT_STILL);
      EXPECT_EQ(kAov, c.e.param().angleOfView);
    }
  }
}

TEST(EngineV1Aov, FirstFrameRecordsASensorShot) {
  Arena a;
  Engine e(a, kAov);
  EXPECT_EQ(0, e.param().engineFlags & TAV_P4ENGINE_FLAG_AOV_CALIBRATION);
  e.param().engineFlags |= TAV_P4ENGINE_FLAG_AOV_CALIBRATION;
  double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  tav_Panorama4Engine_setSensorRotationMatrix(&e.dispatcher, r, 1);
  Frame f(a, 4);
  ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &f.image));
  ASSERT_EQ(1, e.v1()->sensorShots.size);
  EXPECT_EQ(0, static_cast<const tav_Panorama4V1SensorShot*>(e.v1()->sensorShots.data)->keyframe);
  EXPECT_EQ(0u, e.param().engineStatus);
}

}  // namespace

namespace {

// A keyframe that finds no room in the arena is refused as a whole: the
// keyframe list and its feature data keep one entry per keyframe.
TEST(EngineV1Graph, KeyframeWithoutRoomLeavesTheListsInStep) {
  Chain c(4, 10.0);
  ASSERT_EQ(c.v()->keyframes.size, 4);
  ASSERT_EQ(c.v()->featureData.size, 4);
  const tav_Mvec8Real m = rotationMotion(40 * kDeg, 0, 0, kAov);
  {
    Hog hog(c.a);
    EXPECT_EQ(tav_Panorama4EngineV1_addKeyframe(c.v(), &c.f.image, &m, 3) & TAV_E_NO_MEMORY, TAV_E_NO_MEMORY);
    EXPECT_EQ(c.v()->keyframes.size, 4);
    EXPECT_EQ(c.v()->featureData.size, 4);
  }
  EXPECT_EQ(tav_Panorama4EngineV1_addKeyframe(c.v(), &c.f.image, &m, 3), 0u);
  EXPECT_EQ(c.v()->keyframes.size, 5);
  EXPECT_EQ(c.v()->featureData.size, 5);
}

}  // namespace
