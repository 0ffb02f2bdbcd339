// Rendered sliding frame sets for the multi-frame detector tests: the true
// pixel motions of a panning camera and one run of the detector over five
// frames, checked against them.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "softgyro/softgyro_testutil.h"
#include "softgyro/tav_mvec_detect_multi.h"

namespace mvec_multi_test {

using sg_test::Arena;

constexpr int32_t kW = 160, kH = 120;

// Pixel motion between two yaw/pitch turns of the renderer's camera (small
// angles, no roll): from the frame turned by a to the frame turned by b.
inline void trueMotion(double* H, const sg_test::Camera& cam, double yawA, double pitchA, double yawB, double pitchB) {
  auto rot = [](double yaw, double pitch, double* R) {
    const double ca = std::cos(yaw), sa = std::sin(yaw), cb = std::cos(pitch), sb = std::sin(pitch);
    const double Ry[9] = {ca, 0, sa, 0, 1, 0, -sa, 0, ca}, Rx[9] = {1, 0, 0, 0, cb, -sb, 0, sb, cb};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) R[3 * i + j] = Rx[3 * i] * Ry[j] + Rx[3 * i + 1] * Ry[3 + j] + Rx[3 * i + 2] * Ry[6 + j];
  };
  double Ra[9], Rb[9], M[9];
  rot(yawA, pitchA, Ra);
  rot(yawB, pitchB, Rb);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[3 * i + j] = Rb[3 * i] * Ra[3 * j] + Rb[3 * i + 1] * Ra[3 * j + 1] + Rb[3 * i + 2] * Ra[3 * j + 2];
  const double f = cam.focal(), cx = kW * 0.5 - 0.5, cy = kH * 0.5 - 0.5;
  const double K[9] = {f, 0, cx, 0, f, cy, 0, 0, 1}, Ki[9] = {1 / f, 0, -cx / f, 0, 1 / f, -cy / f, 0, 0, 1};
  double T[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) T[3 * i + j] = M[3 * i] * Ki[j] + M[3 * i + 1] * Ki[3 + j] + M[3 * i + 2] * Ki[6 + j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) H[3 * i + j] = K[3 * i] * T[j] + K[3 * i + 1] * T[3 + j] + K[3 * i + 2] * T[6 + j];
}

inline double maxError(const double* A, const double* B) {
  double worst = 0;
  for (double x : {30.0, 80.0, 130.0})
    for (double y : {25.0, 60.0, 95.0}) {
      auto map = [&](const double* H, double& u, double& v) {
        const double w = H[6] * x + H[7] * y + H[8];
        u = (H[0] * x + H[1] * y + H[2]) / w;
        v = (H[3] * x + H[4] * y + H[5]) / w;
      };
      double u, v, p, q;
      map(A, u, v);
      map(B, p, q);
      worst = std::max(worst, std::hypot(u - p, v - q));
    }
  return worst;
}

struct Detector {
  tav_MvecDetectMulti d;
  explicit Detector(Arena& a) { EXPECT_EQ(tav_construct_MvecDetectMulti(&d, &a.env), 0u); }
  ~Detector() { tav_destruct_MvecDetectMulti(&d); }
};

// Frames of a camera panning right and down by known steps (5.4 pixels a
// frame): after every frame the motions between the newest frame and the
// older ones match the true ones within 0.75 pixel. With b = 0 ages 1 and 2
// are the two frames before; with b = 1 age 2 is the base slot, which keeps
// the first frame.
inline void slidingSet(sg_test::Pool* pool, int32_t base, int32_t mode) {
  Arena a(64u << 20);
  const sg_test::Camera cam{kW, kH, 60.0};
  Detector det(a);
  det.d.executor = pool ? &pool->p : nullptr;
  det.d.mode = mode;
  ASSERT_EQ(tav_MvecDetectMulti_setBaseNum(&det.d, base), 0u);
  ASSERT_EQ(tav_MvecDetectMulti_init(&det.d, kW, kH, 3), 0u);
  const double step = 1.5 * M_PI / 180, pitchStep = 0.5 * M_PI / 180;
  std::vector<uint8_t> frame;
  for (int32_t t = 0; t < 5; ++t) {
    SCOPED_TRACE(t);
    sg_test::renderFrame(cam, t * step, t * pitchStep, 0, frame);
    tav_Image img = sg_test::wrapNv12(a, kW, kH, frame);
    ASSERT_EQ(tav_MvecDetectMulti_addImage(&det.d, &img), 0u);
    ASSERT_EQ(tav_MvecDetectMulti_solve(&det.d), 0u);
    int32_t failure = -1;
    tav_MvecDetectMulti_getFailureCode(&det.d, &failure);
    if (t >= 1) {
      EXPECT_EQ(failure, 0);
      for (int32_t age = 1; age <= 2; ++age) {
        SCOPED_TRACE(age);
        tav_Mvec8Real m;
        ASSERT_EQ(tav_MvecDetectMulti_outputMvecReal(&det.d, &m, age, 0), 0u);
        const int32_t old = base == 1 && age == 2 ? 0 : t - age < 0 ? 0 : t - age;
        double H[9];
        trueMotion(H, cam, t * step, t * pitchStep, old * step, old * pitchStep);
        EXPECT_LT(maxError(m.m, H), 0.75);
      }
    }
    tav_Mvec8Real same;
    ASSERT_EQ(tav_MvecDetectMulti_outputMvecReal(&det.d, &same, 1, 1), 0u);
    for (int32_t k = 0; k < 9; ++k) EXPECT_NEAR(same.m[k], k % 4 == 0 ? 1.0 : 0.0, 1e-9);
    ASSERT_EQ(tav_MvecDetectMulti_updateIntermediateImage(&det.d), 0u);
  }
}

}  // namespace mvec_multi_test
