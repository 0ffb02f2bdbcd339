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
  ASSERT_EQ(tav_Panorama4_init(&obj, kCw, kCh, kFormat, 1, kAov), 0u);
  for (int i = 0; i < kFrames; ++i) {
    tav_test::Frame f = scene.render(cam, tav_test::makeRotation(tav_test::deg2rad(2.5 * i), 0, 0), 1.0, 1.0,
                                     500u + (uint32_t)i);
    uint8_t* planes[2] = {f.yuv.data(), f.yuv.data() + kCw * kCh};
    tav_Image img;
    tav_construct_Image(&img, &a.env);
    tav_Image_init(&img, kCw, kCh, planes, kFormat);
    int32_t id = 0;
    ASSERT_EQ(tav_Panorama4_addImage(&obj, &img, &id), 0u) << i;
  }
  ASSERT_EQ(tav_Panorama4_end(&obj), 0u);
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

namespace {

// Still capture: tracking on 320 x 240 preview frames, the stored shots
// fetched through the image callbacks as 640 x 480 still pictures. The
// re-alignment at the end feeds the stills to the engine at its own frame
// size and brings the refined motions to the still size; the panorama made
// from the stills matches the scene.
struct Stills {
  std::vector<tav_test::Frame> frames;  // by shot id
  std::vector<tav_Image> images;
};

TEST(OutputCapture, StillCaptureRealignedAtStillSize) {
  const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
  constexpr int32_t kPw = 320, kPh = 240;
  tav_test::Camera preview, still;
  preview.width = kPw, preview.height = kPh, preview.aovDeg = kAov;
  still.width = kCw, still.height = kCh, still.aovDeg = kAov;
  ptest::Arena a(160u << 20);
  Stills stills;
  stills.frames.reserve(kFrames);
  stills.images.reserve(kFrames);
  tav_Panorama4 obj;
  ASSERT_EQ(tav_construct_Panorama4(&obj, &a.env), 0u);
  const tav_Panorama4ImageCallback cb = {&stills,
                                         [](void* c, tav_Image** img, int32_t id) -> uint32_t {
                                           auto* s = static_cast<Stills*>(c);
                                           if (id < 0 || (size_t)id >= s->images.size()) return 0x80000020u;
                                           *img = &s->images[(size_t)id];
                                           return 0;
                                         },
                                         nullptr, [](void*, tav_Image*, int32_t) -> uint32_t { return 0; }};
  tav_Panorama4_setCallback(&obj, &cb);
  obj.flags[1] |= TAV_P4_F1_STILL_CAPTURE;
  ASSERT_EQ(tav_Panorama4_init(&obj, kPw, kPh, kFormat, 1, kAov), 0u);
  for (int i = 0; i < kFrames; ++i) {
    const tav_test::Mat3 r = tav_test::makeRotation(tav_test::deg2rad(2.5 * i), 0, 0);
    tav_test::Frame f = scene.render(preview, r, 1.0, 1.0, 700u + (uint32_t)i);
    uint8_t* planes[2] = {f.yuv.data(), f.yuv.data() + kPw * kPh};
    tav_Image img;
    tav_construct_Image(&img, &a.env);
    tav_Image_init(&img, kPw, kPh, planes, kFormat);
    int32_t id = 0;
    // The still of a frame that may become a shot is there before the frame.
    stills.frames.push_back(scene.render(still, r));
    tav_test::Frame& s = stills.frames.back();
    uint8_t* sp[2] = {s.yuv.data(), s.yuv.data() + kCw * kCh};
    stills.images.emplace_back();
    tav_construct_Image(&stills.images.back(), &a.env);
    tav_Image_init(&stills.images.back(), kCw, kCh, sp, kFormat);
    ASSERT_EQ(tav_Panorama4_addImage(&obj, &img, &id), 0u) << i;
    if (id < 0) {
      stills.frames.pop_back();
      stills.images.pop_back();
    }
  }
  ASSERT_EQ(tav_Panorama4_end(&obj), 0u);
  ASSERT_GE(obj.imageIdList.size, 3);
  ASSERT_EQ((size_t)obj.imageIdList.size, stills.images.size());
  const uint32_t ps = tav_Panorama4_perturb(&obj, kCw, kCh, kAov);
  ASSERT_EQ(ps, 0u) << std::hex << ps;
  ASSERT_NE(obj.loadedMotions, nullptr);
  tav_Mvec8Real base;
  ASSERT_EQ(tav_Panorama4_computeBaseMvec(&obj, &base), 0u);
  int32_t rect[4] = {-512, -320, 1152, 320};
  const int32_t left = rect[0], top = rect[1];
  tav_Image out;
  tav_construct_Image(&out, &a.env);
  ASSERT_EQ(tav_Image_init(&out, rect[2] - rect[0], rect[3] - rect[1], nullptr, kFormat), 0u);
  ASSERT_EQ(tav_Panorama4_outputImage2(&obj, &out, rect), 0u);
  writePpm(std::string(TAV_BINARY_DIR) + "/output_capture_still.ppm", out);
  ASSERT_GT(rect[2] - rect[0], 800);
  const std::vector<double> truth = truthLuma(base, left, top, out.width, out.height, kCw, kCh);
  const Compare c = compare(out, truth, rect);
  std::printf("%d stills: PSNR %.2f dB, worst block offset %.3f px over %d blocks\n", obj.imageIdList.size, c.psnr,
              c.worstShift, c.blocks);
  EXPECT_GE(c.psnr, 33.0);
  EXPECT_LT(c.worstShift, 0.5);
  tav_Image_init(&out, 0, 0, nullptr, 255);
  tav_destruct_Panorama4(&obj);
  EXPECT_TRUE(a.guardIntact());
}

}  // namespace
