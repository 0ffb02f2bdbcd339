// A long capture through the interface in work buffers too small for it:
// 640 frames turning more than a full circle, with frame copies kept in the
// buffer. Wherever the buffer runs out (during the capture, at its end or in
// the output), every call ends with a status, the capture statuses follow
// their rules, and nothing is read or written outside the buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "if_capture.h"
#include "if_testutil.h"
#include "support/photo_scene.h"

namespace {

using if_test::captureParam;

constexpr int kW = 640, kH = 480, kFrames = 640;
constexpr double kYawStepDeg = 0.75;

// A strip of smooth texture that wraps around: the frame at yaw t is the
// window that starts t x focal pixels to the right (a turn of the camera
// read as a shift, which is all the buffer's use depends on).
struct Strip {
  int width;
  std::vector<uint8_t> luma;
  Strip() {
    tav_test::Camera cam;
    width = (int)std::lround(2.0 * tav_test::kPi * cam.focal());
    constexpr int kCell = 12;
    const int gw = (width + kCell - 1) / kCell, gh = kH / kCell + 2;
    std::vector<uint8_t> grid((size_t)gw * gh);
    uint32_t s = 12345u;
    for (uint8_t& g : grid) {
      s = s * 1664525u + 1013904223u;
      g = (uint8_t)(40 + (s >> 24) * 170 / 255);
    }
    luma.resize((size_t)width * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < width; ++x) {
        const int gx = x / kCell, gy = y / kCell;
        const int fx = x % kCell, fy = y % kCell;
        auto at = [&](int i, int j) { return (int)grid[(size_t)j * gw + (i % gw)]; };
        const int top = at(gx, gy) * (kCell - fx) + at(gx + 1, gy) * fx;
        const int bottom = at(gx, gy + 1) * (kCell - fx) + at(gx + 1, gy + 1) * fx;
        luma[(size_t)y * width + x] = (uint8_t)((top * (kCell - fy) + bottom * fy) / (kCell * kCell));
      }
  }
  void frame(double yawDeg, std::vector<uint8_t>& out) const {
    tav_test::Camera cam;
    const int shift = (int)std::lround(tav_test::deg2rad(yawDeg) * cam.focal());
    out.assign((size_t)kW * kH * 3 / 2, 128);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) out[(size_t)y * kW + x] = luma[(size_t)y * width + (x + shift) % width];
  }
};

bool isFailure(uint32_t st) { return (st & 0x80000000u) != 0; }

struct Outcome {
  uint32_t init = 0, start = 0, end = 0, image = 0;
  int attached = 0, stored = 0;
  int32_t lastStatus = -1;
};

Outcome captureIn(uint32_t bytes, const Strip& strip) {
  Outcome r;
  std::vector<uint8_t> buffer(bytes);
  tavrel_VeltiScope* ctx = nullptr;
  const tavrel_VeltiScopeInitParam p = captureParam(kW, kH);
  r.init = tavrel_VeltiScope_initialize(&ctx, buffer.data(), (int32_t)bytes, &p);
  if (r.init != 0) {
    EXPECT_EQ(ctx, nullptr);
    EXPECT_TRUE(isFailure(r.init));
    return r;
  }
  tavrel_VeltiScopeHandle h = &ctx;
  r.start = tavrel_VeltiScope_start(h, 0);
  std::vector<uint8_t> pixels;
  bool refused = false;
  for (int i = 0; i < kFrames && r.start == 0; ++i) {
    const tav_test::Mat3 s = tav_test::matTranspose(tav_test::makeRotation(tav_test::deg2rad(kYawStepDeg * i), 0, 0));
    EXPECT_EQ(0u, tavrel_VeltiScope_setAngleMatrix(h, s.data(), 0));
    EXPECT_EQ(0u, tavrel_VeltiScope_setAngleMatrix(h, s.data(), 1));
    strip.frame(kYawStepDeg * i, pixels);
    RawImage raw{(uint32_t)kW, (uint32_t)kH, pixels.data(), pixels.data() + kW * kH, nullptr};
    int32_t id = -2, status = -1;
    const uint32_t st = tavrel_VeltiScope_attach(h, &raw, 0, &id, &status);
    if (refused) {
      // After a capture status of 1, 2 or 4 the capture takes no more frames.
      EXPECT_EQ(st, 0x80000002u) << "frame " << i;
      break;
    }
    ++r.attached;
    EXPECT_TRUE(status == 0 || status == 1 || status == 2 || (status >= 4 && status <= 12)) << status;
    if (status == 1) {
      EXPECT_EQ(st & 0x80000004u, 0x80000004u) << "frame " << i;
    }
    if (st != 0) {
      EXPECT_TRUE(isFailure(st)) << std::hex << st;
    }
    if (id >= 0) ++r.stored;
    r.lastStatus = status;
    refused = status == 1 || status == 2 || status == 4;
  }
  r.end = tavrel_VeltiScope_end(h);
  if (r.end == 0) {
    int32_t b[4] = {0, 0, 0, 0};
    EXPECT_EQ(0u, tavrel_VeltiScope_getBoundingRect(h, b));
    const int32_t w = (b[2] - b[0]) & ~1, hh = (b[3] - b[1]) & ~1;
    if (w > 0 && hh > 0) {
      std::vector<uint8_t> out((size_t)w * hh * 3 / 2);
      RawImage o{(uint32_t)w, (uint32_t)hh, out.data(), out.data() + (size_t)w * hh, nullptr};
      int32_t rect[4] = {b[0], b[1], b[0] + w, b[1] + hh};
      r.image = tavrel_VeltiScope_getImage(h, &o, rect);
      if (r.image == 0) {
        EXPECT_LE(0, rect[0]);
        EXPECT_LE(rect[2], w);
      }
    }
  } else {
    EXPECT_TRUE(isFailure(r.end)) << std::hex << r.end;
  }
  EXPECT_EQ(0u, tavrel_VeltiScope_finalize(h));
  return r;
}

TEST(InterfaceWorkBuffer, LongCaptureInSmallBuffersEndsWithAStatus) {
  const Strip strip;
  for (uint32_t mb : {4u, 8u, 10u, 16u, 32u}) {
    const Outcome r = captureIn(mb << 20, strip);
    std::printf("[figures] %2u MB: initialize %08x, %d frames attached, %d stored, last capture status %d, "
                "end %08x, getImage %08x\n",
                mb, r.init, r.attached, r.stored, r.lastStatus, r.end, r.image);
    EXPECT_TRUE(r.image == 0 || isFailure(r.image)) << mb << " MB";
    if (mb == 32) {
      // The whole capture fits: every frame is taken and the panorama made.
      EXPECT_EQ(r.attached, kFrames);
      EXPECT_EQ(r.image, 0u);
    }
  }
}

}  // namespace
