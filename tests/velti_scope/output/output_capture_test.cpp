// A capture of the photographed scene run end to end with motion engine
// version 1 (no ground truth given): the panorama object's output image is
// written as a PPM into the build folder for a person to look at, and
// compared with the scene's true cylindrical panorama placed by the
// registration the capture found.
#include <gtest/gtest.h>

#include <cstdio>

#include "output_photo_testutil.h"

using namespace otest;

namespace {

// Frames at least as sharp as the photograph's own sampling (smaller ones
// would alias it).
constexpr int32_t kCw = 640, kCh = 480;
constexpr int kFrames = 21;  // yaw 0 to 50 degrees

TEST(OutputCapture, EngineVersion1CaptureToPanorama) {
  const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
  tav_test::Camera cam;
  cam.width = kCw;
  cam.height = kCh;
  cam.aovDeg = kAov;
  ptest::Arena a(160u << 20);
  tav_Panorama4 obj;
  ASSERT_EQ(tav_construct_Panorama4(&obj, &a.env), 0u);
  obj.flags[1] |= TAV_P4_F1_COLOR_CORRECTION;
  ASSERT_EQ(tav_Panorama4_init(&obj, kCw, kCh, kFormat, 1, kAov) & 0x80000000u, 0u);
  for (int i = 0; i < kFrames; ++i) {
    tav_test::Frame f = scene.render(cam, tav_test::makeRotation(tav_test::deg2rad(2.5 * i), 0, 0), 1.0, 1.0,
                                     500u + (uint32_t)i);
    uint8_t* planes[2] = {f.yuv.data(), f.yuv.data() + kCw * kCh};
    tav_Image img;
    tav_construct_Image(&img, &a.env);
    tav_Image_init(&img, kCw, kCh, planes, kFormat);
    int32_t id = 0;
    ASSERT_EQ(tav_Panorama4_addImage(&obj, &img, &id) & 0x80000000u, 0u) << i;
  }
  ASSERT_EQ(tav_Panorama4_end(&obj) & 0x80000000u, 0u);
  ASSERT_GE(obj.imageIdList.size, 3);
  tav_Mvec8Real base;
  ASSERT_EQ(tav_Panorama4_computeBaseMvec(&obj, &base), 0u);
  int32_t rect[4] = {-512, -320, 1152, 320};
  const int32_t left = rect[0], top = rect[1];
  tav_Image out;
  tav_construct_Image(&out, &a.env);
  ASSERT_EQ(tav_Image_init(&out, rect[2] - rect[0], rect[3] - rect[1], nullptr, kFormat), 0u);
  ASSERT_EQ(tav_Panorama4_outputImage2(&obj, &out, rect), 0u);
  writePpm(std::string(TAV_BINARY_DIR) + "/output_capture_engine_v1.ppm", out);
  ASSERT_GT(rect[2] - rect[0], 800);
  ASSERT_GT(rect[3] - rect[1], 300);
  const std::vector<double> truth = truthLuma(base, left, top, out.width, out.height, kCw, kCh);
  const Compare c = compare(out, truth, rect);
  std::printf("%d shots: PSNR %.2f dB, worst block offset %.3f px over %d blocks\n", obj.imageIdList.size, c.psnr,
              c.worstShift, c.blocks);
  EXPECT_GE(c.psnr, 35.0);
  tav_Image_init(&out, 0, 0, nullptr, 255);
  tav_destruct_Panorama4(&obj);
  EXPECT_TRUE(a.guardIntact());
}

}  // namespace
