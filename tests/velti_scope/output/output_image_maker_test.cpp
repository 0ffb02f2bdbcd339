// The older image maker: the cell side it chooses, its refusals, the
// panorama of shots of the photographed scene with known rotations against
// the true cylindrical panorama, and the incremental output with a current
// frame blended over it at half weight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/tav_status.h"
#include "output_photo_testutil.h"
#include "velti_scope/output/tav_panorama4_image_maker.h"

using namespace otest;

namespace {

TEST(ImageMaker, ChoosesTheCellSideFromTheFrameSize) {
  ptest::Arena a(16u << 20);
  struct Case {
    int32_t w, h, step, side;
  } cases[] = {{640, 480, 1, 32}, {160, 120, 1, 16}, {40, 30, 1, 8}, {640, 480, 4, 16}, {20, 20, 1, 8}};
  for (const Case& c : cases) {
    tav_Panorama4ImageMaker m;
    ASSERT_EQ(tav_construct_Panorama4ImageMaker(&m, &a.env), 0u);
    m.projectionStep = c.step;
    EXPECT_EQ(tav_Panorama4ImageMaker_init(&m, c.w, c.h, kFormat, 5, kAov), 0u);
    EXPECT_EQ(m.cellSide, c.side) << c.w << "x" << c.h << " step " << c.step;
    EXPECT_EQ(m.canvas.cellSide, c.side);
    int32_t r[4];
    EXPECT_EQ(tav_Panorama4ImageMaker_getBoundingRect(&m, r), TAV_E_UNSUPPORTED);
    EXPECT_EQ(tav_Panorama4ImageMaker_getPImageBoundingRect(&m, r), TAV_E_UNSUPPORTED);
    tav_destruct_Panorama4ImageMaker(&m);
  }
  EXPECT_TRUE(a.guardIntact());
}

struct Made {
  explicit Made(ptest::Arena& a) : arena(a), pano(a, {0.0, 25.0, 50.0, 75.0}, {}, false) {
    EXPECT_EQ(tav_Panorama4_computeBaseMvec(&pano.obj, &base), 0u);
    tav_construct_Panorama4ImageMaker(&m, &a.env);
    EXPECT_EQ(tav_Panorama4ImageMaker_setInitialMvec(&m, &base), 0u);
    EXPECT_EQ(tav_Panorama4ImageMaker_init(&m, kW, kH, kFormat, 5, kAov), 0u);
    for (Shot& s : pano.shots) {
      tav_Mvec8Real mv;
      tav_Mvec8Real_setRotationMatrix(&mv, s.r.data(), kW, kH, 0, kAov);
      EXPECT_EQ(tav_Panorama4ImageMaker_attach(&m, &s.image, &mv), 0u);
    }
    EXPECT_EQ(tav_Image_init(&pano.out, rect[2] - rect[0], rect[3] - rect[1], nullptr, kFormat), 0u);
    std::memset(pano.out.plane0, 0, (size_t)pano.out.pitch0 * pano.out.height);
    tav_Panorama4ImageMaker_setOutputImage(&m, &pano.out);
    tav_Panorama4ImageMaker_setOutputParam(&m, nullptr, rect);
  }
  ~Made() { tav_destruct_Panorama4ImageMaker(&m); }
  ptest::Arena& arena;
  PhotoPano pano;
  tav_Mvec8Real base;
  tav_Panorama4ImageMaker m;
  int32_t rect[4] = {-384, -320, 1280, 320};
};

TEST(ImageMaker, MatchesTheTrueCylindricalPanorama) {
  ptest::Arena a(96u << 20);
  Made k(a);
  ASSERT_EQ(tav_Panorama4ImageMaker_output(&k.m), 0u);
  int32_t clip[4];
  ASSERT_EQ(tav_Panorama4ImageMaker_getClippingRect(&k.m, clip), 0u);
  // The clipping rectangle in output coordinates spans the four shots.
  EXPECT_GE(clip[0], 0);
  EXPECT_GE(clip[1], 0);
  EXPECT_LE(clip[2], k.pano.out.width);
  EXPECT_LE(clip[3], k.pano.out.height);
  ASSERT_GT(clip[2] - clip[0], 1000);
  ASSERT_GT(clip[3] - clip[1], 300);
  const std::vector<double> truth = truthLuma(k.base, k.rect[0], k.rect[1], k.pano.out.width, k.pano.out.height);
  const Compare c = compare(k.pano.out, truth, clip);
  std::printf("older maker: PSNR %.2f dB, worst block offset %.3f px over %d blocks\n", c.psnr, c.worstShift,
              c.blocks);
  EXPECT_GE(c.psnr, 33.0);
  EXPECT_LT(c.worstShift, 0.25);
  EXPECT_GT(c.blocks, 10);
  // Frame centres land where the truth puts them: the first shot's at the
  // canvas origin, output pixel (384, 320); each further 25 degrees of yaw
  // 25 degrees of the cylinder of radius 400 / tan(30 degrees) further right
  // (the angle of view spans the 800-pixel diagonal).
  const double radius = 400.0 / std::tan(30.0 * tav_test::kPi / 180.0);
  for (size_t j = 0; j < 3; ++j) {
    tav_Mvec8Real mv;
    tav_Mvec8Real_setRotationMatrix(&mv, k.pano.shots[j].r.data(), kW, kH, 0, kAov);
    int32_t x = 0, y = 0;
    ASSERT_EQ(tav_Panorama4ImageMaker_transform(&k.m, &mv, 320 << 15, 240 << 15, &x, &y), 0u);
    EXPECT_NEAR(x / 32768.0, 384.0 + radius * (25.0 * (double)j) * tav_test::kPi / 180.0, 0.02) << j;
    EXPECT_NEAR(y / 32768.0, 320.0, 0.02) << j;
  }
  EXPECT_TRUE(a.guardIntact());
}

// Incremental output: a second call copies nothing and blends the current
// frame (all white) at half weight over what the output holds; the cells
// under it are copied afresh by the call after.
TEST(ImageMaker, IncrementalOutputRecopiesOnlyTheOverlay) {
  ptest::Arena a(128u << 20);
  Made k(a);
  k.m.flags |= TAV_P4IMAKER_INCREMENTAL;
  ASSERT_EQ(tav_Panorama4ImageMaker_output(&k.m), 0u);
  const tav_Image& out = k.pano.out;
  std::vector<uint8_t> plain(out.plane0, out.plane0 + (size_t)out.pitch0 * out.height);
  // A white frame at the first shot's place.
  tav_Image white;
  tav_construct_Image(&white, &a.env);
  ASSERT_EQ(tav_Image_init(&white, kW, kH, nullptr, kFormat), 0u);
  std::memset(white.plane0, 255, (size_t)white.pitch0 * kH);
  std::memset(white.plane1, 128, (size_t)white.pitch1 * (kH / 2));
  tav_Mvec8Real mv;
  tav_Mvec8Real_setRotationMatrix(&mv, k.pano.shots[0].r.data(), kW, kH, 0, kAov);
  ASSERT_EQ(tav_Panorama4ImageMaker_setCurrentFrame(&k.m, &white, &mv), 0u);
  // Marks survive the second call (the one under the frame blended over).
  const int32_t cx = 384, cy = 320;  // the first shot's centre in the output
  const int32_t far[2] = {cx + 900, cy}, near[2] = {cx + 10, cy + 10};
  uint8_t* pf = out.plane0 + (size_t)far[1] * out.pitch0 + far[0];
  uint8_t* pn = out.plane0 + (size_t)near[1] * out.pitch0 + near[0];
  const uint8_t pnOld = *pn;
  *pf = (uint8_t)(*pf ^ 0x55);
  const uint8_t pfMarked = *pf;
  *pn = (uint8_t)(*pn ^ 0x55);
  ASSERT_EQ(tav_Panorama4ImageMaker_output(&k.m), 0u);
  EXPECT_EQ(*pf, pfMarked);
  EXPECT_NEAR(*pn, ((pnOld ^ 0x55) + 255) / 2.0, 1.5);
  // Inside the first shot every pixel is the half-way mix; beyond its
  // canvas rectangle and the next shots nothing changed.
  double worst = 0;
  for (int32_t y = cy - 150; y < cy + 150; y += 3)
    for (int32_t x = cx - 200; x < cx + 200; x += 3) {
      const size_t at = (size_t)y * out.pitch0 + x;
      worst = std::fmax(worst, std::fabs(out.plane0[at] - (plain[at] + 255) / 2.0));
    }
  EXPECT_LE(worst, 1.5);
  for (int32_t y = 0; y < out.height; y += 5)
    for (int32_t x = cx + 420; x < out.width; x += 5) {
      if (x == far[0] && y == far[1]) continue;
      const size_t at = (size_t)y * out.pitch0 + x;
      ASSERT_EQ(out.plane0[at], plain[at]) << x << "," << y;
    }
  ASSERT_EQ(tav_Panorama4ImageMaker_output(&k.m), 0u);
  EXPECT_NEAR(*pn, (pnOld + 255) / 2.0, 1.5);
  EXPECT_EQ(*pf, pfMarked);
  tav_Image_init(&white, 0, 0, nullptr, 255);
  EXPECT_TRUE(a.guardIntact());
}

}  // namespace
