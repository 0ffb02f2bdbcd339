// The output panorama of shots of the photographed scene with known
// rotations (loaded as alignment data) against the scene's true cylindrical
// panorama: the geometry (block phase correlation) and the luma (PSNR)
// inside the clipping rectangle, the exact progress, a pinned digest of the
// bytes (the same on x86-64 and ARM64), and the brightness steps of shots
// with different exposures with and without colour correction.
#include <gtest/gtest.h>

#include <cstdio>

#include "output_photo_testutil.h"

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
