// The multi-image least-squares models behind the dispatcher, one table of
// cases per model family: correspondences generated from known motions are
// solved back within the tolerance each case states (pixels, measured by
// mapping a grid of reference points).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/tav_status.h"
#include "milsm_scene_testutil.h"
#include "motion/tav_milsm.h"
#include "motion/tav_milsm8r.h"
#include "motion/tav_milsm8st.h"
#include "motion_testutil.h"

namespace {

using namespace motion_test;

// Each row of cases() becomes one run of the Models test. The row's scene holds the true motions,
// from which correspondences are made and fed to two models of the same type, the second with the
// two sides of each pair exchanged. Both are solved equally often, then the first is measured
// against the truth and the second against the first.
struct Case {
  const char* name;
  uint32_t type;
  Scene scene;
  AddKind kind;
  double noise;   // pixels, uniform
  double tol;     // pixels
  int32_t solves; // solve calls (the fixed-point model steps once per call)
};

// Image 0 is the reference, so the identity goes in first and motions[k - 1] becomes the truth of
// image k: three motions make a four-image scene.
Scene planar(std::vector<Mat3> motions) {
  Scene s;
  s.truth.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1});
  for (auto& m : motions) s.truth.push_back(m);
  return s;
}

// The camera fields are set before the loop because rotationMotion takes the scene as an argument.
// Each triple is yaw, pitch, roll in radians.
Scene rotating(int32_t w, int32_t h, double aov, std::vector<std::array<double, 3>> angles) {
  Scene s;
  s.width = w, s.height = h, s.aov = aov;
  s.truth.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1});
  for (auto& a : angles) s.truth.push_back(rotationMotion(s, a[0], a[1], a[2]));
  return s;
}

// Row-major, with the perspective terms in the last row. kHomA takes (100, 100) to (109 / 1.001,
// 94 / 1.001), about (108.89, 93.91).
const Mat3 kHomA = {1.02, 0.03, 4.0, -0.02, 0.99, -3.0, 2e-5, -1e-5, 1.0};
const Mat3 kHomB = {0.97, -0.04, -6.0, 0.05, 1.01, 5.0, -1e-5, 3e-5, 1.0};
const Mat3 kHomC = {1.0, 0.02, 9.0, -0.01, 1.03, 2.0, 1e-5, 1e-5, 1.0};

std::vector<Case> cases() {
  return {
      {"rigid 2 images, Q15", 0, planar({similarityMotion(1, 0.08, 12, -7)}), AddKind::F32, 0, 1e-3, 1},
      {"rigid 4 images, noisy", 0,
       planar({similarityMotion(1, 0.05, 5, 3), similarityMotion(1, -0.1, -8, 4), similarityMotion(1, 0.15, 2, -9)}),
       AddKind::Real, 0.3, 0.3, 1},
      {"rigid 3 images, integer pixels", 0,
       planar({similarityMotion(1, 0.03, 6, 2), similarityMotion(1, -0.04, -3, 5)}), AddKind::Int, 0, 0.6, 1},
      {"similarity 2 images", 1, planar({similarityMotion(1.05, 0.1, 10, -4)}), AddKind::Real, 0, 1e-6, 1},
      {"similarity 4 images, noisy, Q15", 1,
       planar({similarityMotion(0.95, 0.05, 5, 3), similarityMotion(1.1, -0.1, -8, 4),
               similarityMotion(1.02, 0.2, 2, -9)}),
       AddKind::F32, 0.3, 0.3, 1},
      {"similarity 3 images, integer pixels", 1,
       planar({similarityMotion(1.03, 0.03, 6, 2), similarityMotion(0.98, -0.04, -3, 5)}), AddKind::Int, 0, 0.6, 1},
      {"homography 2 images", 2, planar({kHomA}), AddKind::Real, 0, 1e-4, 1},
      {"homography 4 images, noisy, Q15", 2, planar({kHomA, kHomB, kHomC}), AddKind::F32, 0.2, 0.4, 1},
      {"homography 3 images, integer pixels", 2, planar({kHomA, kHomB}), AddKind::Int, 0, 0.8, 1},
      {"restrained homography 2 images", 3, planar({kHomA}), AddKind::Real, 0, 1e-3, 1},
      {"restrained homography 3 images, noisy", 3, planar({kHomB, kHomC}), AddKind::F32, 0.2, 0.5, 1},
      {"rotation 2 images", 4, rotating(320, 240, 60, {{0.1, -0.05, 0.2}}), AddKind::Real, 0, 1e-6, 1},
      {"rotation 5 images, noisy, Q15", 4,
       rotating(640, 480, 61, {{0.05, 0.02, 0.01}, {0.1, 0.03, -0.02}, {0.15, -0.01, 0.03}, {0.2, 0.02, 0.0}}),
       AddKind::F32, 0.3, 0.3, 1},
      {"fixed-point rotation 80x60, integer moments", 5, rotating(80, 60, 60, {{0.05, -0.03, 0.04}, {0.1, 0.02, -0.03}}),
       AddKind::F32, 0, 0.05, 8},
      {"fixed-point rotation 320x240, double moments", 5,
       rotating(320, 240, 60, {{0.08, 0.03, -0.05}, {-0.06, 0.05, 0.02}, {0.12, -0.02, 0.06}}), AddKind::Real, 0.2, 0.3,
       8},
  };
}

class Models : public ::testing::TestWithParam<Case> {};

TEST_P(Models, SolvesKnownMotionsBack) {
  const Case& c = GetParam();
  TestArena arena;
  tav_MILsm m, swapped;
  tav_construct_MILsm(&m, arena.heap());
  tav_construct_MILsm(&swapped, arena.heap());
  const int32_t n = c.scene.count();
  ASSERT_EQ(tav_MILsm_init(&m, c.type, n), TAV_OK);
  ASSERT_EQ(tav_MILsm_init(&swapped, c.type, n), TAV_OK);
  // The camera must be set before any pair is added: the fixed-point model picks integer or double
  // moments from the image size, so 80x60 stays with integers and 320x240 switches to doubles.
  tav_MILsm_setCameraParam(&m, c.scene.width, c.scene.height, c.scene.aov);
  tav_MILsm_setCameraParam(&swapped, c.scene.width, c.scene.height, c.scene.aov);
  auto corr = makeCorrespondences(c.scene, starAndChain(n), 40, c.noise, 5, 1234 + c.type);
  ASSERT_EQ(feed(&m, corr, c.kind), TAV_OK);
  ASSERT_EQ(feed(&swapped, corr, c.kind, true), TAV_OK);
  // 99 is none of the expected codes, so a getter that wrote nothing would be noticed.
  uint32_t code = 99;
  ASSERT_EQ(tav_MILsm_getFailureCode(&m, &code), TAV_OK);
  EXPECT_EQ(code, 4u);  // nothing solved yet
  // Both models take the same number of steps, since a fixed-point solve continues from the angles
  // the last one left; unequal counts would break the exact comparison below.
  for (int32_t s = 0; s < c.solves; ++s) {
    ASSERT_EQ(tav_MILsm_solve(&m), TAV_OK);
    ASSERT_EQ(tav_MILsm_solve(&swapped), TAV_OK);
  }
  tav_MILsm_getFailureCode(&m, &code);
  // TAV_OK from solve is not enough, because a failed decomposition also returns it and shows up
  // only in this code.
  EXPECT_EQ(code, 0u);
  for (int32_t k = 1; k < n; ++k) EXPECT_LE(outputError(&m, c.scene, k), c.tol) << "image " << k;
  // The pairs added the other way round give the same solution, bit for bit.
  for (int32_t k = 0; k < n; ++k) {
    tav_Mvec8Real a, b;
    tav_MILsm_outputMvecReal(&m, &a, k);
    tav_MILsm_outputMvecReal(&swapped, &b, k);
    // Exact equality is intended; a tolerance would hide a model whose sums depend on which image
    // of a pair is named first.
    for (int i = 0; i < 9; ++i) ASSERT_EQ(a.m[i], b.m[i]) << k << "," << i;
  }
  // The Q15 output is the real output rounded.
  tav_Mvec8Real r;
  tav_Mvec8F32 f;
  tav_MILsm_outputMvecReal(&m, &r, n - 1);
  ASSERT_EQ(tav_MILsm_outputMvec(&m, &f, n - 1), TAV_OK);
  // Rounding to nearest moves a value by at most half a unit, and the extra 0.0001 is slack: 1.02
  // scales to 33423.36 and is stored as 33423, off by 0.36.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(f.m[i], r.m[i] * 32768.0, 0.5001) << i;
  tav_destruct_MILsm(&m);
  tav_destruct_MILsm(&swapped);
  // Checked only after both destructs, as the two models share this arena's heap.
  EXPECT_EQ(arena.env.usedBytes, 0u);
}

// gtest accepts only letters, digits and underscores here, so "rigid 2 images, Q15" becomes
// "rigid_2_images__Q15". Row names must stay distinct after this replacement.
INSTANTIATE_TEST_SUITE_P(AllFamilies, Models, ::testing::ValuesIn(cases()), [](const auto& info) {
  std::string s;
  for (const char* p = info.param.name; *p; ++p) s += isalnum((unsigned char)*p) ? *p : '_';
  return s;
});

}  // namespace
