// The output panorama of shots of the photographed scene with known
// rotations (loaded as alignment data) against the scene's true cylindrical
// panorama: the geometry (block phase correlation) and the luma (PSNR)
// inside the clipping rectangle, the exact progress, a pinned digest of the
// bytes (the same on x86-64 and ARM64), and the brightness steps of shots
// with different exposures with and without colour correction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "output_photo_testutil.h"
#include "velti_scope/output/tav_panorama4_image_maker2.h"

using namespace otest;

namespace {

const std::vector<double> kYaws = {0.0, 25.0, 50.0, 75.0};

tav_Mvec8Real baseOf(tav_Panorama4* obj) {
  tav_Mvec8Real b;
  EXPECT_EQ(tav_Panorama4_computeBaseMvec(obj, &b), 0u);
  return b;
}

TEST(OutputPhoto, MatchesTheTrueCylindricalPanorama) {
  ptest::Arena a(96u << 20);
  PhotoPano p(a, kYaws, {}, true);
  int32_t rect[4] = {-384, -320, 1280, 320};
  const int32_t left = rect[0], top = rect[1];
  ASSERT_EQ(p.output(rect), 0u);
  EXPECT_EQ(p.progress, (std::vector<int32_t>{3276, 6552, 13104, 19656, 22932, 26208, 29484, 32760, 32768}));
  // The clipping rectangle, relative to the output's top-left, lies inside
  // the output and spans the four shots.
  ASSERT_GE(rect[0], 0);
  ASSERT_GE(rect[1], 0);
  ASSERT_LE(rect[2], p.out.width);
  ASSERT_LE(rect[3], p.out.height);
  ASSERT_GT(rect[2] - rect[0], 1000);
  ASSERT_GT(rect[3] - rect[1], 300);
  const std::vector<double> truth = truthLuma(baseOf(&p.obj), left, top, p.out.width, p.out.height);
  const Compare c = compare(p.out, truth, rect);
  EXPECT_GE(c.psnr, 35.0);
  EXPECT_LT(c.worstShift, 0.25);
  EXPECT_GT(c.blocks, 10);
  std::printf("PSNR %.2f dB, worst block offset %.3f px over %d blocks\n", c.psnr, c.worstShift, c.blocks);
  const uint64_t digest = fnv1a(p.out.plane0, (size_t)p.out.pitch0 * p.out.height * 3 / 2);
  EXPECT_EQ(digest, 0x13e9f999e79e5060ull) << std::hex << digest;
  writePpm(std::string(TAV_BINARY_DIR) + "/output_photo_known_motions.ppm", p.out);
  EXPECT_TRUE(a.guardIntact());
}

// Exposure gains 0.9 to 1.1: colour correction lowers the step in
// brightness across every seam at least threefold.
TEST(OutputPhoto, ColourCorrectionFlattensExposureSteps) {
  const std::vector<double> gains = {0.9, 1.1, 0.92, 1.08};
  std::vector<double> reference;
  ptest::Arena a(160u << 20);
  PhotoPano plain(a, kYaws, gains, false), corrected(a, kYaws, gains, true);
  int32_t rect[4] = {-384, -320, 1280, 320}, r2[4] = {-384, -320, 1280, 320};
  {
    PhotoPano unit(a, kYaws, {}, false);
    int32_t r0[4] = {-384, -320, 1280, 320};
    ASSERT_EQ(unit.output(r0), 0u);
    reference.resize((size_t)unit.out.width * unit.out.height);
    for (int32_t y = 0; y < unit.out.height; ++y)
      for (int32_t x = 0; x < unit.out.width; ++x)
        reference[(size_t)y * unit.out.width + x] = unit.out.plane0[(size_t)y * unit.out.pitch0 + x];
  }
  ASSERT_EQ(plain.output(rect), 0u);
  ASSERT_EQ(corrected.output(r2), 0u);
  const std::vector<double> s = seamSteps(plain.out, corrected.out, reference, gains, rect);
  ASSERT_EQ(s.size(), 9u);
  for (size_t k = 0; k < 3; ++k) {
    std::printf("seam %zu: step %.2f levels without, %.2f with colour correction (%g rows)\n", k, s[3 * k],
                s[3 * k + 1], s[3 * k + 2]);
    EXPECT_GT(s[3 * k + 2], 100.0) << k;
    EXPECT_GT(s[3 * k], 2.0) << k;
    EXPECT_GE(s[3 * k], 3.0 * s[3 * k + 1]) << k;
  }
}

}  // namespace

namespace {

// The older output, stitching the shots onto a temporary canvas laid over
// the output image, shows the same panorama.
TEST(OutputPhoto, OlderStitchingOutput) {
  ptest::Arena a(96u << 20);
  PhotoPano p(a, kYaws, {}, false);
  int32_t rect[4] = {-384, -320, 1280, 320};
  ASSERT_EQ(tav_Image_init(&p.out, rect[2] - rect[0], rect[3] - rect[1], nullptr, kFormat), 0u);
  ASSERT_EQ(tav_Panorama4_outputImage(&p.obj, &p.out, rect), 0u);
  const std::vector<double> truth = truthLuma(baseOf(&p.obj), rect[0], rect[1], p.out.width, p.out.height);
  const int32_t inner[4] = {400, 200, 1200, 440};  // well inside the four shots
  const Compare c = compare(p.out, truth, inner);
  EXPECT_GE(c.psnr, 33.0);
  EXPECT_LT(c.worstShift, 0.25);
}

// With deformation, shots whose motions are exact are measured again and get
// meshes that differ from the plain projector meshes by little more than the
// whole-pixel rounding.
TEST(OutputPhoto, DeformationOfExactShotsIsNearlyNone) {
  ptest::Arena a(160u << 20);
  PhotoPano p(a, {0.0, 25.0}, {}, false);
  tav_Panorama4CorrespondenceManager cm;
  tav_construct_Panorama4CorrespondenceManager(&cm, &a.env);
  tav_Panorama4CorrespondenceManager_init(&cm, kW, kH, 4, kAov);
  tav_Panorama4ImageMaker2 plain, bent;
  for (tav_Panorama4ImageMaker2* m : {&plain, &bent}) {
    tav_construct_Panorama4ImageMaker2(m, &a.env);
    m->flags |= TAV_P4MAKER_DEFERRED;
  }
  bent.flags |= TAV_P4MAKER_DEFORM;
  for (int k = 0; k < 2; ++k) {
    tav_Mvec8Real m;
    tav_Mvec8Real_setRotationMatrix(&m, p.shots[(size_t)k].r.data(), kW, kH, 0, kAov);
    tav_Panorama4CorrespondenceManager_add(&cm, k, &m);
  }
  for (tav_Panorama4ImageMaker2* m : {&plain, &bent}) {
    ASSERT_EQ(tav_Panorama4ImageMaker2_init(m, &cm, kW, kH, kFormat, 5, kAov), 0u);
    for (int k = 0; k < 2; ++k) ASSERT_EQ(tav_Panorama4ImageMaker2_attach(m, k, &p.shots[(size_t)k].image), 0u);
  }
  ASSERT_EQ(tav_Panorama4Deformer_calcDeform(&bent.deformer), 0u);
  EXPECT_EQ(cm.pairs.size, 1);  // the second shot measured against the first
  for (int k = 0; k < 2; ++k) {
    tav_Panorama4WarpMesh a0, a1;
    tav_construct_Panorama4WarpMesh(&a0, &a.env);
    tav_construct_Panorama4WarpMesh(&a1, &a.env);
    ASSERT_EQ(tav_Panorama4ImageMaker2_makeWarpMesh(&plain, &a0, k), 0u);
    ASSERT_EQ(tav_Panorama4ImageMaker2_makeWarpMesh(&bent, &a1, k), 0u);
    int32_t compared = 0;
    double worst = 0;
    for (int32_t y = -200; y <= 200; y += 40)
      for (int32_t x = -300; x <= 300; x += 40) {
        const int32_t cx = x + (int32_t)(k * 25 * 693 * 3.14159265 / 180);
        int32_t v0 = 0, v1 = 0, x0, y0, x1, y1;
        tav_Panorama4WarpMesh_trans(&a0, &v0, &x0, &y0, cx, y);
        tav_Panorama4WarpMesh_trans(&a1, &v1, &x1, &y1, cx, y);
        if (!v0 || !v1) continue;
        worst = std::fmax(worst, std::fmax(std::fabs(x1 - x0), std::fabs(y1 - y0)) / 64.0);
        ++compared;
      }
    EXPECT_GT(compared, 100) << k;
    EXPECT_LT(worst, 2.0) << k;  // frame pixels
    tav_destruct_Panorama4WarpMesh(&a0);
    tav_destruct_Panorama4WarpMesh(&a1);
  }
  for (tav_Panorama4ImageMaker2* m : {&plain, &bent}) tav_destruct_Panorama4ImageMaker2(m);
  tav_destruct_Panorama4CorrespondenceManager(&cm);
}

}  // namespace
