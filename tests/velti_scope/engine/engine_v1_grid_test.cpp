// Shot grids of engine version 1: the tables, the orientation of the grid
// by the way the device is held at the first frame, target states and the
// shot decision.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "foundation/tav_status.h"
#include "velti_scope/engine/engine_testutil.h"

using namespace engine_test;

namespace {

constexpr double kAov = 60.0;
constexpr double kPi = 3.14159265358979323846;

// Row-major 3x3 products and the elementary rotations written out.
void mul(double* out, const double* a, const double* b) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
}
void rx(double* m, double t) {
  const double v[9] = {1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t)};
  std::copy(v, v + 9, m);
}
void ry(double* m, double t) {
  const double v[9] = {std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t)};
  std::copy(v, v + 9, m);
}
void rz(double* m, double t) {
  const double v[9] = {std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1};
  std::copy(v, v + 9, m);
}
// Ry(-a) Rx(-b) Rz(-c).
void targetRotation(double* out, double a, double b, double c) {
  double y[9], x[9], z[9], t[9];
  ry(y, -a);
  rx(x, -b);
  rz(z, -c);
  mul(t, y, x);
  mul(out, t, z);
}

const double* rotationOfTarget(Engine& e, int32_t t) { return &e.v1()->targetRotations[9 * t]; }

void expectMatrix(const double* want, const double* got, const char* what) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(want[k], got[k], 1e-12) << what << " element " << k;
}

// The sensor matrix of a device held upright at yaw 0, turned by roll r
// about the optical axis: X S = Rz(r) with X the device-to-camera turn.
void holdDevice(Engine& e, double roll) {
  const double xt[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};  // transpose of X
  double z[9], s[9];
  rz(z, roll);
  mul(s, xt, z);
  tav_Panorama4Engine_setSensorRotationMatrix(&e.dispatcher, s, 1);
}

TEST(EngineV1Grid, Tables) {
  struct Case {
    int32_t kind, count;
  };
  for (const Case& k : {Case{1, 68}, Case{2, 45}}) {
    Arena a;
    Engine e(a, kAov, k.kind);
    ASSERT_EQ(0u, e.initStatus);
    ASSERT_EQ(k.count, e.param().targetCount);
    for (int32_t t = 0; t < k.count; ++t) EXPECT_EQ(TAV_P4ENGINE_TARGET_LOCKED, e.param().targetStates[t]);
    double r[9];
    if (k.kind == 1) {
      targetRotation(r, 0, -80 * kPi / 180, 0);
      expectMatrix(r, rotationOfTarget(e, 0), "target 0");
      targetRotation(r, kPi, -80 * kPi / 180, 0);
      expectMatrix(r, rotationOfTarget(e, 1), "target 1");
      targetRotation(r, 0, -60 * kPi / 180, 0);
      expectMatrix(r, rotationOfTarget(e, 2), "target 2");
    } else {
      targetRotation(r, 0, -90 * kPi / 180, 0);
      expectMatrix(r, rotationOfTarget(e, 0), "target 0");
      targetRotation(r, 0, -55 * kPi / 180, 0);
      expectMatrix(r, rotationOfTarget(e, 1), "target 1");
    }
    // The target motion is the inverse of the rotation's homography.
    tav_Mvec8Real h, p;
    tav_Mvec8Real_setRotationMatrix(&h, rotationOfTarget(e, 2), kW, kH, 0, kAov);
    tav_Mvec8Real_mult(&p, &h, &e.v1()->targetMotions[2]);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(i % 4 == 0 ? 1.0 : 0.0, p.m[i] / p.m[8], 1e-9);
    // Without a grid the next capture takes no arrays.
    e.param().gridKind = 0;
    const uint32_t used = a.env.usedBytes;
    ASSERT_EQ(0u, tav_Panorama4Engine_init(&e.dispatcher, kW, kH, 1, kAov));
    EXPECT_EQ(nullptr, e.param().targetStates);
    EXPECT_EQ(0, e.param().targetCount);
    EXPECT_GT(used, a.env.usedBytes);
  }
}

TEST(EngineV1Grid, FirstFrameTurnsTheGridToTheDevice) {
  // The device held upright, on either side and upside down: the side-held
  // table replaces the upright one, and the target of the middle row at yaw 0
  // covers the first frame however the device is held (its motion takes
  // every corner of the frame onto a corner; on the side the grid comes out
  // turned by half a turn, which covers the same frame).
  struct Case {
    double roll;
    int32_t count, front;  // target count, index of the middle row's first target
  };
  for (const Case& k : {Case{0, 45, 17}, Case{kPi / 2, 48, 17}, Case{-kPi / 2, 48, 17}, Case{kPi, 45, 17}}) {
    Arena a;
    Engine e(a, kAov, 2);
    holdDevice(e, k.roll);
    Frame f(a, 5);
    ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &f.image)) << k.roll;
    ASSERT_EQ(k.count, e.param().targetCount) << k.roll;
    const tav_Mvec8Real& m = e.v1()->targetMotions[k.front];
    for (const auto& c : {std::pair<double, double>{0, 0}, {kW, 0}, {0, kH}, {kW, kH}, {kW / 2.0, kH / 2.0}}) {
      double x = 0, y = 0;
      tav_Mvec8Real_trans2DReal(&m, &x, &y, c.first, c.second);
      const bool same = std::fabs(x - c.first) < 1e-6 && std::fabs(y - c.second) < 1e-6;
      const bool halfTurn = std::fabs(x - (kW - c.first)) < 1e-6 && std::fabs(y - (kH - c.second)) < 1e-6;
      EXPECT_TRUE(same || (halfTurn && k.count == 48)) << k.roll << ": (" << c.first << ", " << c.second << ") -> ("
                                                       << x << ", " << y << ")";
    }
    EXPECT_EQ(TAV_P4ENGINE_TARGET_OPEN, e.param().targetStates[k.front]) << k.roll;
  }
}

TEST(EngineV1Grid, AimingAtATargetMakesItCurrentAndShootsIt) {
  Arena a;
  Engine e(a, kAov, 2);
  holdDevice(e, 0);
  Frame f(a, 6);
  ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &f.image));
  tav_Panorama4EngineV1* v = e.v1();
  // Aim exactly at target 20 (row at 0 degrees pitch).
  const int32_t target = 20;
  setOutput(e, v->targetMotions[target]);
  e.param().targetStates[target] = TAV_P4ENGINE_TARGET_OPEN;
  ASSERT_EQ(0u, tav_Panorama4EngineV1_updateTargets(v));
  EXPECT_EQ(target, v->bestTarget);
  EXPECT_NEAR(1.0, v->bestCost, 1e-12);
  EXPECT_EQ(TAV_P4ENGINE_TARGET_CURRENT, e.param().targetStates[target]);
  int32_t count = -1;
  double mats[9 * 4];
  EXPECT_EQ(0u, tav_Panorama4Engine_getGuideRotationMatrix(&e.dispatcher, &count, mats, 0));
  EXPECT_EQ(0, count);
  EXPECT_EQ(0u, tav_Panorama4Engine_getGuideRotationMatrix(&e.dispatcher, &count, mats, 4));
  ASSERT_EQ(1, count);
  expectMatrix(rotationOfTarget(e, target), mats, "guide");

  // Due while the sensor moves: the frame ends and the decision stays.
  e.param().motionlessThreshold = 100.0;
  v->sensorShift[1] = 101;
  e.param().decision = 7;
  int32_t stop = 0;
  ASSERT_EQ(0u, tav_Panorama4EngineV1_decideShot(v, &stop));
  EXPECT_EQ(1, stop);
  EXPECT_EQ(7, e.param().decision);
  EXPECT_EQ(TAV_P4V1_STATUS_SHOT_TOO_FAST, e.param().engineStatus);
  EXPECT_EQ(TAV_P4ENGINE_TARGET_CURRENT, e.param().targetStates[target]);
  // Forced, the shot is taken all the same; still, it is taken anyway.
  for (int32_t forced : {1, 0}) {
    e.param().forced = forced;
    e.param().engineStatus = 0;
    if (!forced) v->sensorShift[1] = 0;
    e.param().targetStates[target] = TAV_P4ENGINE_TARGET_CURRENT;
    ASSERT_EQ(0u, tav_Panorama4EngineV1_decideShot(v, &stop));
    EXPECT_EQ(0, stop);
    EXPECT_EQ(TAV_P4ENGINE_DECISION_STORE, e.param().decision);
    EXPECT_EQ(TAV_P4ENGINE_TARGET_SHOT, e.param().targetStates[target]);
    EXPECT_EQ(1, e.param().sensorSlotSet[2]);
  }
  // Not due: nothing stored.
  v->bestCost = 20.0 / 19.0;
  ASSERT_EQ(0u, tav_Panorama4EngineV1_decideShot(v, &stop));
  EXPECT_EQ(TAV_P4ENGINE_DECISION_SKIP, e.param().decision);
}

TEST(EngineV1Grid, AShotOpensTheLockedTargetsAroundIt) {
  // Two locked targets 25 and 40 degrees beside the shot (overlaps of about
  // a half and a fifth): kind 2 opens both, kind 1 only the nearer one.
  struct Case {
    int32_t kind;
    bool farOpens;
  };
  for (const Case& k : {Case{1, false}, Case{2, true}}) {
    Arena a;
    Engine e(a, kAov, k.kind);
    holdDevice(e, 0);
    Frame f(a, 7);
    ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &f.image));
    tav_Panorama4EngineV1* v = e.v1();
    for (int32_t t = 0; t < e.param().targetCount; ++t) e.param().targetStates[t] = TAV_P4ENGINE_TARGET_SHOT;
    const double deg = kPi / 180;
    for (int32_t t : {3, 4}) {
      tav_Mvec8Real h = rotationMotion((t == 3 ? 25 : 40) * deg, 0, 0, kAov);
      tav_Mvec8Real_inv(&v->targetMotions[t], &h);
      e.param().targetStates[t] = TAV_P4ENGINE_TARGET_LOCKED;
    }
    v->bestTarget = -1;
    e.param().forced = 1;
    int32_t stop = 0;
    ASSERT_EQ(0u, tav_Panorama4EngineV1_decideShot(v, &stop));
    EXPECT_EQ(TAV_P4ENGINE_TARGET_OPEN, e.param().targetStates[3]) << k.kind;
    EXPECT_EQ(k.farOpens ? TAV_P4ENGINE_TARGET_OPEN : TAV_P4ENGINE_TARGET_LOCKED, e.param().targetStates[4]) << k.kind;
  }
}

}  // namespace
