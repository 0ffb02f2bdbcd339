// Motion matrices in doubles: composition, inversion, normalisation,
// mapping, and the round trip between camera rotations and homographies.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/tav_status.h"
#include "motion/tav_mvec8_real.h"
#include "motion_testutil.h"

namespace {

tav_Mvec8Real identity() {
  tav_Mvec8Real m;
  tav_Mvec8Real_setIdentity(&m);
  return m;
}

tav_Mvec8Real fromRows(std::initializer_list<double> v) {
  tav_Mvec8Real m = identity();
  int i = 0;
  for (double x : v) m.m[i++] = x;
  return m;
}

// The rotation Rz(roll) Rx(pitch) Ry(yaw), written out from its definition.
void referenceRotation(double yaw, double pitch, double roll, double* r) {
  double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  double cr = std::cos(roll), sr = std::sin(roll);
  double rx[9] = {1, 0, 0, 0, cp, -sp, 0, sp, cp};
  double ry[9] = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
  double rz[9] = {cr, -sr, 0, sr, cr, 0, 0, 0, 1};
  double t[9];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      t[3 * a + b] = 0;
      for (int k = 0; k < 3; ++k) t[3 * a + b] += rx[3 * a + k] * ry[3 * k + b];
    }
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      r[3 * a + b] = 0;
      for (int k = 0; k < 3; ++k) r[3 * a + b] += rz[3 * a + k] * t[3 * k + b];
    }
}

TEST(Mvec8Real, IdentityMappingAndRounding) {
  tav_Mvec8Real m = fromRows({1, 0, 2.5, 0, 1, -2.5, 0, 0, 1});
  m.yaw = m.pitch = m.roll = 7.0;
  int32_t x, y;
  ASSERT_EQ(tav_Mvec8Real_trans2D(&m, &x, &y, 0, 0), TAV_OK);
  EXPECT_EQ(x, 3);  // halves go away from zero
  EXPECT_EQ(y, -3);
  tav_Mvec8Real_setIdentity(&m);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], (i % 4 == 0) ? 1.0 : 0.0);
  EXPECT_EQ(m.yaw, 0.0);
  EXPECT_EQ(m.roll, 0.0);
  for (int32_t q : {0, 1, -1, 16384, -98304, 123456789}) {
    ASSERT_EQ(tav_Mvec8Real_trans2DF32(&m, &x, &y, q, -q), TAV_OK);
    EXPECT_EQ(x, q);
    EXPECT_EQ(y, -q);
  }
  // A projective motion, against the formula.
  tav_Mvec8Real p = fromRows({1.1, 0.2, 3.0, -0.1, 0.9, -4.0, 1e-4, -2e-4, 1.0});
  double dx, dy;
  tav_Mvec8Real_trans2DReal(&p, &dx, &dy, 40.0, -25.0);
  double w = 1e-4 * 40 + 2e-4 * 25 + 1.0;
  EXPECT_DOUBLE_EQ(dx, (1.1 * 40 - 0.2 * 25 + 3.0) / w);
  EXPECT_DOUBLE_EQ(dy, (-0.1 * 40 - 0.9 * 25 - 4.0) / w);
  ASSERT_EQ(tav_Mvec8Real_trans2DF32(&p, &x, &y, 40 * 32768, -25 * 32768), TAV_OK);
  EXPECT_NEAR(x, dx * 32768.0, 0.5);
  EXPECT_NEAR(y, dy * 32768.0, 0.5);
  double X, Y, Z;
  tav_Mvec8Real_trans3DReal(&p, &X, &Y, &Z, 2.0, 3.0, 4.0);
  EXPECT_DOUBLE_EQ(X, 1.1 * 2 + 0.2 * 3 + 3.0 * 4);
  EXPECT_DOUBLE_EQ(Z, 1e-4 * 2 - 2e-4 * 3 + 4.0);
}

TEST(Mvec8Real, InverseProductAndNormalisation) {
  tav_Mvec8Real a = fromRows({1.1, 0.2, 3.0, -0.1, 0.9, -4.0, 1e-3, -2e-3, 1.2});
  tav_Mvec8Real b = fromRows({0.7, -0.3, 10.0, 0.4, 1.3, 2.0, -5e-4, 1e-3, 0.9});
  a.yaw = 0.5;
  tav_Mvec8Real ai = a, prod;
  ASSERT_EQ(tav_Mvec8Real_inv(&ai, &ai), TAV_OK);  // in place
  EXPECT_EQ(ai.yaw, 0.5);                           // angles untouched
  tav_Mvec8Real_mult(&prod, &a, &ai);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(prod.m[i], (i % 4 == 0) ? 1.0 : 0.0, 1e-12);

  // The product into one of its operands equals the product into a third record.
  tav_Mvec8Real c, a2 = a, b2 = b;
  tav_Mvec8Real_mult(&c, &a, &b);
  tav_Mvec8Real_mult(&a2, &a2, &b);
  tav_Mvec8Real_mult(&b2, &a, &b2);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(a2.m[i], c.m[i]);
    EXPECT_EQ(b2.m[i], c.m[i]);
  }
  EXPECT_DOUBLE_EQ(c.m[1], 1.1 * -0.3 + 0.2 * 1.3 + 3.0 * 1e-3);

  // Singular: identity with zero angles and the bare error bit.
  tav_Mvec8Real s = fromRows({1, 2, 3, 2, 4, 6, 0, 0, 1});
  s.roll = 1.0;
  EXPECT_EQ(tav_Mvec8Real_inv(&s, &s), TAV_ERROR);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(s.m[i], (i % 4 == 0) ? 1.0 : 0.0);
  EXPECT_EQ(s.roll, 0.0);

  tav_Mvec8Real n = identity();
  tav_Mvec8Real_normalize(&n, &n);
  EXPECT_NEAR(n.m[0], 1.0 / std::sqrt(3.0), 1e-14);
  EXPECT_NEAR(n.m[8], 1.0 / std::sqrt(3.0), 1e-14);
  EXPECT_EQ(n.m[1], 0.0);
}

TEST(Mvec8Real, NullArgumentsAreRefused) {
  tav_Mvec8Real m = identity();
  int32_t x;
  double d;
  EXPECT_EQ(tav_Mvec8Real_setIdentity(nullptr), TAV_E_INVALID_ARG);
  EXPECT_EQ(tav_Mvec8Real_trans2D(&m, &x, nullptr, 0, 0), TAV_E_INVALID_ARG);
  EXPECT_EQ(tav_Mvec8Real_trans2DReal(nullptr, &d, &d, 0, 0), TAV_E_INVALID_ARG);
  EXPECT_EQ(tav_Mvec8Real_inv(nullptr, &m), TAV_E_INVALID_ARG);
  EXPECT_EQ(tav_Mvec8Real_mult(&m, nullptr, &m), TAV_E_INVALID_ARG);
  EXPECT_EQ(tav_Mvec8Real_estimateRotationAngle(&d, &d, nullptr, &m, 640, 480, 60.0), TAV_E_INVALID_ARG);
  EXPECT_EQ(tav_Mvec8Real_setRotationAngle(nullptr, 640, 480, 0, 0, 0, 0, 60.0), TAV_E_INVALID_ARG);
  EXPECT_EQ(tav_Mvec8Real_setRotationMatrix(&m, nullptr, 640, 480, 0, 60.0), TAV_E_INVALID_ARG);
}

// The homography of a rotation is f K R K^-1 scaled; the angles come back
// from it for every camera over a grid of yaw, pitch and roll.
TEST(Mvec8Real, RotationRoundTripOverGrid) {
  struct Camera {
    int32_t w, h;
    double aov;
  };
  const Camera cams[] = {{640, 480, 60.0}, {320, 240, 61.0}, {1920, 1080, 75.0}, {80, 60, 45.0}};
  for (const Camera& c : cams) {
    const double f = (std::sqrt((double)c.w * c.w + (double)c.h * c.h) / 2) / std::tan(c.aov * M_PI / 360.0);
    EXPECT_NEAR(tav_Mvec8Real_focalLength(c.w, c.h, c.aov), f, 1e-9 * f);
    for (double yaw = -1.2; yaw <= 1.21; yaw += 0.4)
      for (double pitch = -1.2; pitch <= 1.21; pitch += 0.4)
        for (double roll = -2.8; roll <= 2.81; roll += 0.7) {
          tav_Mvec8Real h;
          ASSERT_EQ(tav_Mvec8Real_setRotationAngle(&h, c.w, c.h, 0, yaw, pitch, roll, c.aov), TAV_OK);
          // Against K R K^-1 built in the test.
          double r[9], k[9] = {f, 0, c.w * 0.5, 0, f, c.h * 0.5, 0, 0, 1};
          double ki[9] = {1 / f, 0, -c.w * 0.5 / f, 0, 1 / f, -c.h * 0.5 / f, 0, 0, 1};
          referenceRotation(yaw, pitch, roll, r);
          double t[9], ref[9];
          for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
              t[3 * a + b] = 0;
              for (int q = 0; q < 3; ++q) t[3 * a + b] += r[3 * a + q] * ki[3 * q + b];
            }
          for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
              ref[3 * a + b] = 0;
              for (int q = 0; q < 3; ++q) ref[3 * a + b] += k[3 * a + q] * t[3 * q + b];
            }
          double norm = std::hypot(ref[0], ref[1]);
          for (int i = 0; i < 9; ++i) ASSERT_NEAR(h.m[i], ref[i] / norm, 1e-9 * (1 + std::fabs(ref[i] / norm)));
          double y, p, ro;
          ASSERT_EQ(tav_Mvec8Real_estimateRotationAngle(&y, &p, &ro, &h, c.w, c.h, c.aov), TAV_OK);
          EXPECT_NEAR(y, yaw, 1e-9);
          EXPECT_NEAR(p, pitch, 1e-9);
          EXPECT_NEAR(ro, roll, 1e-9);
          // The rotation matrix recovered from the homography.
          tav_Mvec8Real rot;
          tav_Mvec8Real_estimateRotationMatrix(&rot, &h, c.w, c.h, c.aov);
          for (int i = 0; i < 9; ++i) ASSERT_NEAR(rot.m[i], r[i], 1e-9);
          // setRotationMatrix of the same rotation gives the same homography.
          tav_Mvec8Real h2;
          tav_Mvec8Real_setRotationMatrix(&h2, r, c.w, c.h, 0, c.aov);
          for (int i = 0; i < 9; ++i) ASSERT_NEAR(h2.m[i], h.m[i], 1e-9 * (1 + std::fabs(h.m[i])));
        }
  }
}

TEST(Mvec8Real, InverseFlagGivesTheInverseRotation) {
  tav_Mvec8Real h, hi, prod;
  tav_Mvec8Real_setRotationAngle(&h, 640, 480, 0, 0.3, -0.2, 0.7, 60.0);
  tav_Mvec8Real_setRotationAngle(&hi, 640, 480, 1, 0.3, -0.2, 0.7, 60.0);
  tav_Mvec8Real_mult(&prod, &h, &hi);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(prod.m[i] / prod.m[8], (i % 4 == 0) ? 1.0 : 0.0, 1e-12);
  // setRotationMatrix with the flag inverts the homography before scaling.
  double r[9];
  referenceRotation(0.3, -0.2, 0.7, r);
  tav_Mvec8Real hm;
  hm.yaw = 3.0, hm.pitch = 2.0, hm.roll = 1.0;
  tav_Mvec8Real_setRotationMatrix(&hm, r, 640, 480, 1, 60.0);
  EXPECT_EQ(hm.yaw, 3.0);  // only the nine elements are written
  EXPECT_EQ(hm.roll, 1.0);
  const double zero[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // no inverse: still the angles stay
  tav_Mvec8Real hz = hm;
  tav_Mvec8Real_setRotationMatrix(&hz, zero, 640, 480, 1, 60.0);
  EXPECT_EQ(hz.pitch, 2.0);
  EXPECT_LT(motion_test::homographyDistance(hm.m, hi.m), 1e-12);
  EXPECT_NEAR(std::hypot(hm.m[0], hm.m[1]), 1.0, 1e-14);
  // The zero rotation is the identity.
  tav_Mvec8Real z;
  tav_Mvec8Real_setRotationAngle(&z, 640, 480, 0, 0, 0, 0, 60.0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(z.m[i], (i % 4 == 0) ? 1.0 : 0.0, 1e-12);
}

TEST(Mvec8Real, AnglesOfDegenerateMotions) {
  // The inverse maps the centre to infinity (Z1 = 0): the angles still come out.
  tav_Mvec8Real h;
  tav_Mvec8Real_setRotationAngle(&h, 640, 480, 0, M_PI / 2, 0.0, 0.0, 60.0);
  double y, p, r;
  EXPECT_EQ(tav_Mvec8Real_estimateRotationAngle(&y, &p, &r, &h, 640, 480, 60.0), TAV_OK);
  EXPECT_NEAR(std::fabs(y), M_PI / 2, 1e-6);
  EXPECT_TRUE(std::isfinite(p) && std::isfinite(r));
  // A singular motion reports its inversion failure and uses the identity.
  tav_Mvec8Real s = fromRows({0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(tav_Mvec8Real_estimateRotationAngle(&y, &p, &r, &s, 640, 480, 60.0), TAV_ERROR);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(r, 0.0);
}

}  // namespace
