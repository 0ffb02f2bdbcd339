// Geometry utilities: shifts, rotation matrices, overlap and distance between
// frame motions, and boundary rectangles.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/tav_status.h"
#include "projection_helpers.h"
#include "velti_scope/projection/tav_panorama4_projector.h"
#include "velti_scope/projection/tav_panorama4_util.h"

using namespace projection_test;

namespace {

tav_Mvec8Real identity() {
  tav_Mvec8Real m;
  tav_Mvec8Real_setIdentity(&m);
  return m;
}

TEST(GeometryUtil, CalcShift) {
  const struct {
    uint32_t n;
    int32_t k;
  } cases[] = {{32, 5}, {48, -1}, {1, 0}, {0, -1}, {0x80000000u, 31}, {3, -1}};
  for (const auto& c : cases) EXPECT_EQ(tav_Panorama4Util_calcShift(c.n), c.k) << c.n;
}

TEST(GeometryUtil, RotationMatrixAndItsInverse) {
  double fwd[9], inv[9], prod[9];
  for (int32_t inverse : {0, 1}) {
    tav_Panorama4Util_calcRotationMatrix(fwd, inverse, 0, 0, 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(fwd[i], i % 4 == 0 ? 1.0 : 0.0);
  }
  const Angles a = {0.7, -0.4, 1.1};
  tav_Panorama4Util_calcRotationMatrix(fwd, 0, a.yaw, a.pitch, a.roll);
  tav_Panorama4Util_calcRotationMatrix(inv, 1, a.yaw, a.pitch, a.roll);
  double ref[9];
  rotation(a, ref);  // Rz(roll) Rx(pitch) Ry(yaw)
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(fwd[i], ref[i], 1e-12);
  tav_Panorama4Util_multMatrix3(prod, inv, fwd);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(prod[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);
}

TEST(GeometryUtil, OverlapRatio) {
  tav_Mvec8Real m = identity();
  double r = -1;
  tav_Panorama4Util_calcOverlapRatio(&r, &m, 640, 480);
  EXPECT_EQ(r, 1.0);
  // A shift by half the width: samples start at 15 with step 30, so the
  // columns x = 15 .. 615 (21 of them) land inside when x + 320 < 640: 11.
  m.m[2] = 320;
  tav_Panorama4Util_calcOverlapRatio(&r, &m, 640, 480);
  EXPECT_DOUBLE_EQ(r, 11.0 / 21.0);
  // A small frame samples every pixel from 0: 10 by 8 shifted by 3 keeps
  // columns 0..6 (x + 3 < 10) and rows 1..7 (y > 0).
  m.m[2] = 3;
  tav_Panorama4Util_calcOverlapRatio(&r, &m, 10, 8);
  EXPECT_DOUBLE_EQ(r, 7.0 / 10.0 * 7.0 / 8.0);
  tav_Panorama4Util_calcOverlapRatio(&r, &m, 0, 0);
  EXPECT_EQ(r, 0.0);
}

TEST(GeometryUtil, DistanceAndNearness) {
  const double aov = 60.0;
  tav_Mvec8Real a = motionOf({0.1, 0.05, 0}, 640, 480, aov), b = motionOf({0.3, -0.1, 0}, 640, 480, aov);
  for (int32_t model : {0, 3, 4, 5, 8}) {
    double d = -1;
    EXPECT_EQ(tav_Panorama4Util_calcDistance(&d, &a, &a, model, 640, 480, aov), 0u);
    EXPECT_NEAR(d, 0.0, 1e-20) << model;
  }
  // Rotation models: squared distance of the viewing directions (third columns).
  double d;
  tav_Panorama4Util_calcDistance(&d, &a, &b, 4, 640, 480, aov);
  double ra[9], rb[9];
  rotation({0.1, 0.05, 0}, ra);
  rotation({0.3, -0.1, 0}, rb);
  double ref = 0;
  for (int k = 2; k < 9; k += 3) ref += (ra[k] - rb[k]) * (ra[k] - rb[k]);
  EXPECT_NEAR(d, ref, 1e-12);
  // Other models: centre offset under b a^-1 relative to the diagonal.
  tav_Mvec8Real s = identity(), t = identity();
  t.m[2] = 30;
  t.m[5] = -40;
  tav_Panorama4Util_calcDistance(&d, &s, &t, 0, 640, 480, aov);
  EXPECT_DOUBLE_EQ(d, 2500.0 / (640.0 * 640 + 480.0 * 480));
  t.m[8] = -1;  // the centre lands behind: a fixed large distance
  tav_Panorama4Util_calcDistance(&d, &s, &t, 0, 640, 480, aov);
  EXPECT_DOUBLE_EQ(d, 1e30 / (640.0 * 640 + 480.0 * 480));
  // A singular motion passes the inversion status out.
  tav_Mvec8Real z = {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0};
  EXPECT_EQ(tav_Panorama4Util_calcDistance(&d, &z, &s, 0, 640, 480, aov), 0x80000000u);
  // A frame without size is refused instead of dividing by zero.
  EXPECT_EQ(tav_Panorama4Util_calcDistance(&d, &s, &t, 0, 0, 0, aov), 0x80000001u);

  int32_t nearOut = -1;
  t = identity();
  t.m[2] = 0.3 * 640;  // exactly at the ratio
  tav_Panorama4Util_calcDistance2(&nearOut, &s, &t, 0, 640, 480, 0.3, aov);
  EXPECT_EQ(nearOut, 1);
  t.m[2] = 0.3 * 640 + 1;
  tav_Panorama4Util_calcDistance2(&nearOut, &s, &t, 0, 640, 480, 0.3, aov);
  EXPECT_EQ(nearOut, 0);
  // Far apart (d > 0.9): not near, whatever the ratio.
  tav_Mvec8Real back = motionOf({3.0, 0, 0}, 640, 480, aov);
  tav_Panorama4Util_calcDistance2(&nearOut, &s, &back, 4, 640, 480, 1e6, aov);
  EXPECT_EQ(nearOut, 0);
}

TEST(GeometryUtil, BoundaryRectAtTheWorkingScale) {
  Arena arena;
  tav_Mvec8Real m = motionOf({0.2, 0, 0}, 640, 480, 60.0);
  const int32_t rect[4] = {0, 0, 320, 240};
  int32_t out[4];
  ASSERT_EQ(tav_Panorama4Util_calcBoundaryRect(out, &m, rect, 5, 640, 480, 2, arena.heap(), 60.0), 0u);
  // The same as a projector on the half-size frame with the motion brought to it.
  tav_Panorama4Projector p;
  tav_construct_Panorama4Projector(&p, arena.heap());
  tav_Panorama4Projector_init(&p, 5, 320, 240, 60.0);
  tav_Mvec8Real half = motionOf({0.2, 0, 0}, 320, 240, 60.0);
  tav_Panorama4Projector_setMvec(&p, &half);
  int32_t ref[4];
  tav_Panorama4Projector_getBoundingRect(&p, ref, rect, 32);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], ref[i], 1) << i;
  EXPECT_LT(out[0], -100);  // turned right by 0.2 rad: the frame lies left of the origin
  tav_destruct_Panorama4Projector(&p);
  EXPECT_EQ(tav_Panorama4Util_calcBoundaryRect(out, &m, rect, 13, 640, 480, 2, arena.heap(), 60.0), 0x80000001u);
}

}  // namespace
