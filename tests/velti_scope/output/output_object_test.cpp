// The panorama object's side of the output: the exposure equalisation of the
// stored frames after a capture, and the base motion of shots at another
// scale than the engine's frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/tav_status.h"
#include "velti_scope/panorama_testutil.h"
#include "velti_scope/tav_panorama4.h"

namespace {

using ptest::Arena;

// A panorama object whose shots (frames in test memory, handed out through
// the image callbacks) have the given motions, loaded as alignment data.
struct Loaded {
  Loaded(Arena& a, int32_t w, int32_t h, uint32_t format, const std::vector<tav_Mvec8Real>& motions) {
    const size_t n = motions.size();
    std::vector<uint8_t> block(24 + 100 * n);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(block.data() + at, &v, 4); };
    put(0, (uint32_t)n);
    put(4, (uint32_t)w);
    put(8, (uint32_t)h);
    put(12, 1);
    const double aov = ptest::kAov;
    std::memcpy(block.data() + 16, &aov, 8);
    for (size_t k = 0; k < n; ++k) {
      put(24 + 4 * k, (uint32_t)k);
      std::memcpy(block.data() + 24 + 4 * n + 96 * k, &motions[k], 96);
    }
    frames.resize(n);
    for (size_t k = 0; k < n; ++k) {
      tav_construct_Image(&frames[k], &a.env);
      EXPECT_EQ(tav_Image_init(&frames[k], w, h, nullptr, format), 0u);
    }
    tav_construct_Panorama4(&obj, &a.env);
    const tav_Panorama4ImageCallback cb = {this,
                                           [](void* c, tav_Image** img, int32_t id) -> uint32_t {
                                             *img = &static_cast<Loaded*>(c)->frames[(size_t)id];
                                             return 0;
                                           },
                                           nullptr, [](void*, tav_Image*, int32_t) -> uint32_t { return 0; }};
    tav_Panorama4_setCallback(&obj, &cb);
    EXPECT_EQ(tav_Panorama4_loadAlignmentData(&obj, block.data(), (uint32_t)block.size(), format), 0u);
  }
  ~Loaded() {
    for (tav_Image& f : frames) tav_Image_init(&f, 0, 0, nullptr, 255);
    tav_destruct_Panorama4(&obj);
  }
  std::vector<tav_Image> frames;
  tav_Panorama4 obj;
};

void fill444(tav_Image& im, uint8_t y, uint8_t u, uint8_t v) {
  for (int32_t r = 0; r < im.height; ++r)
    for (int32_t x = 0; x < im.width; ++x) {
      uint8_t* p = im.plane0 + (size_t)r * im.pitch0 + (size_t)x * 3;
      p[0] = y, p[1] = u, p[2] = v;
    }
}

// Two fully overlapping shots of mean luma 100 and 120 and equal chroma meet
// at 110 (offsets of +-10, then local maps of 0). The frames' size is not a
// multiple of the reduction factor 4: the local map is read at its last
// column and row for the frame's last pixels.
TEST(Equalisation, TwoShotsMeetHalfWay) {
  Arena a;
  const tav_Mvec8Real id = ptest::rotation(0);
  Loaded l(a, 130, 125, 29, {id, id});
  fill444(l.frames[0], 100, 90, 160);
  fill444(l.frames[1], 120, 90, 160);
  l.obj.flags[1] |= TAV_P4_F1_COLOR_CORRECTION;
  ASSERT_EQ(tav_Panorama4_perturb(&l.obj, 130, 125, -1.0), 0u);
  EXPECT_EQ(l.obj.width, 130);
  EXPECT_EQ(l.obj.loadedMotions != nullptr, true);  // kept from the alignment data
  for (const tav_Image& f : l.frames)
    for (int32_t y = 0; y < 125; y += 31)
      for (int32_t x = 0; x < 130; x += 43) {
        const uint8_t* p = f.plane0 + (size_t)y * f.pitch0 + (size_t)x * 3;
        ASSERT_EQ(p[0], 110) << x << "," << y;
        ASSERT_EQ(p[1], 90);
        ASSERT_EQ(p[2], 160);
      }
  EXPECT_TRUE(a.guardIntact());
}

TEST(Equalisation, WhatRunsAndWhatIsRefused) {
  Arena a;
  const tav_Mvec8Real id = ptest::rotation(0);
  {
    // Colour correction off and no angle: only the size is stored.
    Loaded l(a, 130, 125, 29, {id, id});
    fill444(l.frames[0], 100, 90, 160);
    l.obj.flags[1] &= (uint8_t)~TAV_P4_F1_COLOR_CORRECTION;
    EXPECT_EQ(tav_Panorama4_perturb(&l.obj, 260, 250, -1.0), 0u);
    EXPECT_EQ(l.obj.width, 260);
    EXPECT_EQ(l.obj.height, 250);
    EXPECT_EQ(l.frames[0].plane0[0], 100);
  }
  {
    // One shot: nothing to equalise.
    Loaded l(a, 130, 125, 29, {id});
    fill444(l.frames[0], 100, 90, 160);
    l.obj.flags[1] |= TAV_P4_F1_COLOR_CORRECTION;
    EXPECT_EQ(tav_Panorama4_perturb(&l.obj, 130, 125, -1.0), 0u);
    EXPECT_EQ(l.frames[0].plane0[0], 100);
  }
}

TEST(Equalisation, GaussianBlurKeepsConstantsAndSpreadsAPoint) {
  Arena a;
  tav_Image src, dst;
  tav_construct_Image(&src, &a.env);
  tav_construct_Image(&dst, &a.env);
  ASSERT_EQ(tav_Image_init(&src, 40, 36, nullptr, 57), 0u);
  ASSERT_EQ(tav_Image_init(&dst, 40, 36, nullptr, 57), 0u);
  auto at = [](tav_Image& im, int32_t x, int32_t y) -> int32_t& {
    return reinterpret_cast<int32_t*>(im.plane0 + (size_t)y * im.pitch0)[x];
  };
  tav_ImageInt32_clear(&src, 1000000);
  ASSERT_EQ(tav_Panorama4_gaussianBlur31(&dst, &src), 0u);
  for (int32_t y = 0; y < 36; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_NEAR(at(dst, x, y), 1000000, 2) << x << "," << y;
  // A point in the middle: the separable Gaussian of sigma 7.5, truncated.
  tav_ImageInt32_clear(&src, 0);
  at(src, 20, 18) = 1 << 24;
  ASSERT_EQ(tav_Panorama4_gaussianBlur31(&dst, &src), 0u);
  double sum = 0;
  for (int k = -15; k <= 15; ++k) sum += std::exp(-k * k / 112.5);
  const double w0 = 1.0 / sum, w5 = std::exp(-25 / 112.5) / sum;
  EXPECT_NEAR(at(dst, 20, 18), (1 << 24) * w0 * w0, 2.0);
  EXPECT_NEAR(at(dst, 25, 18), (1 << 24) * w5 * w0, 2.0);
  EXPECT_NEAR(at(dst, 25, 13), (1 << 24) * w5 * w5, 2.0);
  tav_Image_init(&src, 0, 0, nullptr, 255);
  tav_Image_init(&dst, 0, 0, nullptr, 255);
}

// The shots' motions at twice the engine's frame size (as after a still
// capture): the cylindrical base search reads their yaw with the camera of
// that size, so all shots at 30 degrees give a base at 30 degrees.
TEST(BaseMotion, ShotsAtAnotherScaleThanTheEngine) {
  Arena a;
  Loaded l(a, ptest::kW, ptest::kH, ptest::kFormat, {ptest::rotation(0), ptest::rotation(0)});
  ASSERT_EQ(tav_Panorama4_perturb(&l.obj, 2 * ptest::kW, 2 * ptest::kH, -1.0), 0u);
  const double yaw = 30.0 * 3.14159265358979323846 / 180.0;
  for (int k = 0; k < 2; ++k)
    l.obj.loadedMotions[k] = ptest::rotation(yaw, 0, 0, 2 * ptest::kW, 2 * ptest::kH);
  l.obj.flags[0] |= TAV_P4_F0_SEARCH_BASE;
  l.obj.flags[1] &= (uint8_t)~TAV_P4_F1_INITIAL_FROM_SENSOR;
  l.obj.projectionType = 5;
  tav_Mvec8Real base, want;
  ASSERT_EQ(tav_Panorama4_computeBaseMvec(&l.obj, &base), 0u);
  tav_Mvec8Real_setRotationAngle(&want, 2 * ptest::kW, 2 * ptest::kH, 1, yaw, 0, 0, ptest::kAov);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(base.m[i] / base.m[8], want.m[i] / want.m[8], 1e-9) << i;
}

}  // namespace
