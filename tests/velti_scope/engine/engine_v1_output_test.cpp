// Motion outputs of engine version 1: shot motions through motion ids,
// sensor motions, centre shifts and the first frame.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/tav_status.h"
#include "velti_scope/engine/engine_testutil.h"

using namespace engine_test;

namespace {

constexpr double kAov = 60.0;

// The matrix is row-major 3x3, so k % 4 == 0 picks the diagonal, elements 0, 4 and 8. The entries
// are compared without dividing by m[8], so a scaled identity fails; a tol of 0 demands exact
// values.
void expectIdentity(const tav_Mvec8Real& m, double tol = 1e-12) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(k % 4 == 0 ? 1.0 : 0.0, m.m[k], tol) << k;
}

TEST(EngineV1Output, GetMotionOutsideTheKeyframesGivesTheIdentity) {
  Arena a;
  Engine e(a, kAov);
  Frame f(a, 1);
  ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &f.image));
  ASSERT_EQ(1, tav_Panorama4EngineV1_keyframeCount(e.v1()));
  // The first frame leaves one keyframe, so 0 is the sole valid index and -1 and 1 are its nearest
  // neighbours outside the range.
  for (int32_t k : {-1, 1}) {
    tav_Panorama4MotionId id{k, rotationMotion(0.2, 0, 0, kAov)};
    // Starting from a turned motion shows that the failing call itself writes the identity and
    // clears the angles.
    tav_Mvec8Real out = rotationMotion(0.3, 0.1, 0, kAov);
    EXPECT_EQ(TAV_ERROR, tav_Panorama4Engine_getMotion(&e.dispatcher, &out, &id)) << k;
    expectIdentity(out, 0);
    EXPECT_EQ(0.0, out.yaw);
    EXPECT_EQ(0.0, out.pitch);
    EXPECT_EQ(0.0, out.roll);
  }
}

TEST(EngineV1Output, MotionIdFollowsTheRefinedKeyframe) {
  Arena a;
  Engine e(a, kAov);
  Frame f(a, 1);
  ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &f.image));
  // The first frame holds index 0, so this keyframe gets index 1, which the id must name below.
  addKeyframe(e, rotationMotion(0.3, 0, 0, kAov), 0);
  const tav_Mvec8Real frame = rotationMotion(0.35, 0.02, 0, kAov);
  setOutput(e, frame);
  tav_Panorama4MotionId id;
  ASSERT_EQ(0u, tav_Panorama4Engine_getCurMotionId(&e.dispatcher, &id));
  EXPECT_EQ(1, id.keyframe);
  tav_Mvec8Real back;
  ASSERT_EQ(0u, tav_Panorama4Engine_getMotion(&e.dispatcher, &back, &id));
  // Homographies are equal up to a scale factor, so both sides are divided by their last element
  // first.
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(frame.m[k] / frame.m[8], back.m[k] / back.m[8], 1e-9) << k;
  EXPECT_NEAR(frame.yaw, back.yaw, 1e-12);
  // A refinement of keyframe 1 moves the shot with it.
  *tav_Panorama4EngineV1_keyframe(e.v1(), 1) = rotationMotion(0.31, 0, 0, kAov);
  ASSERT_EQ(0u, tav_Panorama4Engine_getMotion(&e.dispatcher, &back, &id));
  double yaw, pitch, roll;
  tav_Mvec8Real_estimateRotationAngle(&yaw, &pitch, &roll, &back, kW, kH, kAov);
  // The id keeps the motion relative to its keyframe, here about 0.35 - 0.3 = 0.05 rad of yaw.
  // With the keyframe moved to 0.31 the same id gives 0.36.
  EXPECT_NEAR(0.36, yaw, 1e-3);
}

TEST(EngineV1Output, SensorMotions) {
  Arena a;
  Engine e(a, kAov);
  tav_Mvec8Real out = rotationMotion(0.1, 0, 0, kAov);
  // With no sensor matrix given yet, the call must fail and leave the output as it was, unlike
  // getMotion, which resets it to the identity.
  const tav_Mvec8Real before = out;
  EXPECT_EQ(TAV_E_UNSUPPORTED, tav_Panorama4Engine_outputSensorMvec(&e.dispatcher, &out, 1, 0));
  for (int k = 0; k < 9; ++k) EXPECT_EQ(before.m[k], out.m[k]);
  double r[9];
  tav_Mvec8Real_rotationFromAngles(r, 0.3, 0.1, 0.05, 0);
  ASSERT_EQ(0u, tav_Panorama4Engine_setSensorRotationMatrix(&e.dispatcher, r, 1));
  EXPECT_EQ(1, e.param().sensorSlotSet[1]);
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_Panorama4Engine_outputSensorMvec(&e.dispatcher, &out, 1, 2));
  Frame f(a, 2);
  ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &f.image));
  ASSERT_EQ(0u, tav_Panorama4Engine_outputSensorMvec(&e.dispatcher, &out, 1, 0));
  // The matrix set before the first frame is the reference for sensor motions, so until a new one
  // arrives the motion is the identity.
  expectIdentity(out);
  // The device turns by R2 R1^T: the sensor motion is its homography.
  double r2[9];
  tav_Mvec8Real_rotationFromAngles(r2, 0.5, 0.1, 0.05, 0);
  ASSERT_EQ(0u, tav_Panorama4Engine_setSensorRotationMatrix(&e.dispatcher, r2, 1));
  ASSERT_EQ(0u, tav_Panorama4Engine_outputSensorMvec(&e.dispatcher, &out, 1, 0));
  double t[9], rel[9];
  // S^T B with S = r2, B = r.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[3 * i + j] = r2[3 * j + i];
  tav_Mvec8Real_multMatrix3(rel, t, r);
  tav_Mvec8Real expect;
  tav_Mvec8Real_setRotationMatrix(&expect, rel, kW, kH, 0, kAov);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(expect.m[k] / expect.m[8], out.m[k] / out.m[8], 1e-9) << k;
}

TEST(EngineV1Output, CenterShift) {
  tav_Panorama4EngineParam p{};
  p.width = 640;
  p.height = 480;
  tav_Mvec8Real id, shift;
  tav_Mvec8Real_setIdentity(&id);
  EXPECT_EQ(0, tav_Panorama4EngineV1_calcCenterShift(&p, &id, nullptr));
  shift = id;
  // Element 2 is the x translation: 6.4 pixels, one hundredth of the width. The result is not in
  // pixels.
  shift.m[2] = 6.4;
  EXPECT_EQ(327, tav_Panorama4EngineV1_calcCenterShift(&p, &shift, nullptr));
  EXPECT_EQ(327, tav_Panorama4EngineV1_calcCenterShift(&p, &shift, &id));
  // The shift is measured against the third argument: a motion compared with itself gives 0, and
  // null counts as the identity.
  EXPECT_EQ(0, tav_Panorama4EngineV1_calcCenterShift(&p, &shift, &shift));
}

TEST(EngineV1Output, EndKeepsTheMotions) {
  Arena a;
  Engine e(a, kAov);
  Frame f(a, 1);
  ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &f.image));
  addKeyframe(e, rotationMotion(0.3, 0, 0, kAov), 0);
  // The id is built by hand on keyframe 1, so its lookup after the end needs that keyframe's
  // motion to outlive the feature data.
  tav_Panorama4MotionId id{1, rotationMotion(0.05, 0, 0, kAov)};
  ASSERT_EQ(0u, tav_Panorama4Engine_end(&e.dispatcher));
  EXPECT_EQ(0, e.v1()->featureData.size);
  tav_Mvec8Real out;
  EXPECT_EQ(0u, tav_Panorama4Engine_getMotion(&e.dispatcher, &out, &id));
  // Both turns are pure yaw, so they add up: 0.3 + 0.05 = 0.35.
  EXPECT_NEAR(0.35, out.yaw, 1e-9);
}

}  // namespace
