// Soft gyro utilities: ratio and level counts, motion conversions, frame
// shrinking, normalisation and the 2:1 reduction.
#include <gtest/gtest.h>

#include <cmath>

#include "image/tav_image_shrink.h"
#include "softgyro/softgyro_testutil.h"
#include "softgyro/tav_softgyro_util.h"

using namespace sg_test;

namespace {

tav_Mvec8Real ident() {
  tav_Mvec8Real m;
  tav_Mvec8Real_setIdentity(&m);
  return m;
}

// Point mapped through a homography with projective division.
void mapPt(const tav_Mvec8Real& m, double x, double y, double* ox, double* oy) {
  double w = m.m[6] * x + m.m[7] * y + m.m[8];
  *ox = (m.m[0] * x + m.m[1] * y + m.m[2]) / w;
  *oy = (m.m[3] * x + m.m[4] * y + m.m[5]) / w;
}

void expectSameMapping(const tav_Mvec8Real& a, const tav_Mvec8Real& b, double w, double h, double tol) {
  for (double y : {0.0, h / 2, h})
    for (double x : {0.0, w / 2, w}) {
      double ax, ay, bx, by;
      mapPt(a, x, y, &ax, &ay);
      mapPt(b, x, y, &bx, &by);
      EXPECT_NEAR(ax, bx, tol) << x << "," << y;
      EXPECT_NEAR(ay, by, tol) << x << "," << y;
    }
}

}  // namespace

TEST(SoftGyroUtil, ShrinkRatioAndLevelCounts) {
  struct Case {
    int32_t target, w, h;
    uint32_t ratio, status;
  } cases[] = {{76800, 640, 480, 2, 0},   {76800, 1280, 960, 4, 0}, {76800, 320, 240, 1, 0},
               {19200, 640, 480, 4, 0},   {76800, 1920, 1080, 5, 0}, {-1, 640, 480, 1, 0x80000001u},
               {0, 640, 480, 1, 0x80000001u}};
  for (const Case& c : cases) {
    uint32_t r = 99;
    EXPECT_EQ(c.status, tav_SoftGyroUtil_calcShrinkRatio(&r, c.target, c.w, c.h)) << c.target << " " << c.w;
    EXPECT_EQ(c.ratio, r) << c.target << " " << c.w;
  }
  EXPECT_EQ(0x80000001u, tav_SoftGyroUtil_calcShrinkRatio(nullptr, 1, 640, 480));

  uint32_t n = 77;
  EXPECT_EQ(0u, tav_SoftGyroUtil_calcResoNum(&n, 600, 320, 240));
  EXPECT_EQ(4u, n);
  EXPECT_EQ(0u, tav_SoftGyroUtil_calcResoNum(&n, 600, 160, 120));
  EXPECT_EQ(3u, n);
  EXPECT_EQ(0u, tav_SoftGyroUtil_calcResoNum(&n, 1000, 20, 15));
  EXPECT_EQ(0u, n);
  n = 77;
  EXPECT_EQ(0x80000001u, tav_SoftGyroUtil_calcResoNum(&n, 0, 320, 240));  // never stops: refused
  EXPECT_EQ(77u, n);
  EXPECT_EQ(0x80000001u, tav_SoftGyroUtil_calcResoNum(nullptr, 600, 320, 240));
}

TEST(SoftGyroUtil, SimilarTransform) {
  const double r3 = 1.0 / std::sqrt(3.0);
  tav_Mvec8Real id = ident(), out;
  for (uint32_t dir : {0u, 1u}) {
    ASSERT_EQ(0u, tav_SoftGyroUtil_similarTransform(&out, &id, nullptr, dir, 2.0));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(i % 4 == 0 ? r3 : 0.0, out.m[i], 1e-12) << i;
  }
  // A working-resolution translation by (3, 4) is an input one by (6, 8).
  tav_Mvec8Real t = ident();
  t.m[2] = 6, t.m[5] = 8;
  t.yaw = 0.25;
  const int32_t rect[4] = {10, 20, 650, 500};
  out.yaw = -1;
  ASSERT_EQ(0u, tav_SoftGyroUtil_similarTransform(&out, &t, rect, 1, 2.0));
  const double want[9] = {r3, 0, 3 * r3, 0, r3, 4 * r3, 0, 0, r3};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(want[i], out.m[i], 1e-12) << i;
  EXPECT_EQ(-1.0, out.yaw);  // angles of out are left alone
  tav_Mvec8Real back;
  ASSERT_EQ(0u, tav_SoftGyroUtil_similarTransform(&back, &out, rect, 0, 2.0));
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(t.m[i] / std::sqrt(3.0), back.m[i], 1e-12) << i;
  EXPECT_EQ(0x80000001u, tav_SoftGyroUtil_similarTransform(nullptr, &t, rect, 0, 2.0));
}

TEST(SoftGyroUtil, ScaleMvecBetweenLevelsAndSizes) {
  tav_Mvec8Real m = ident(), out;
  m.m[2] = 8, m.m[5] = -12, m.m[6] = 0.001, m.m[7] = -0.002;
  ASSERT_EQ(0u, tav_SoftGyroUtil_scaleMvec(61, &out, &m, 320, 240, 0, 80, 60, 2, 2));
  EXPECT_EQ(2.0, out.m[2]);
  EXPECT_EQ(-3.0, out.m[5]);
  EXPECT_EQ(0.004, out.m[6]);
  EXPECT_EQ(-0.008, out.m[7]);
  tav_Mvec8Real back;
  ASSERT_EQ(0u, tav_SoftGyroUtil_scaleMvec(61, &back, &out, 80, 60, 2, 320, 240, 0, 2));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], back.m[i]);
  ASSERT_EQ(0u, tav_SoftGyroUtil_scaleMvec(61, &out, &m, 320, 240, -1, 640, 480, -1, 0));
  EXPECT_EQ(16.0, out.m[2]);
  EXPECT_EQ(-24.0, out.m[5]);
  EXPECT_EQ(0.0005, out.m[6]);

  // Rotation model: the rotation of a camera is re-expressed for another
  // image size (same angle of view).
  const double yaw = 0.05, pitch = -0.02, roll = 0.01;
  tav_Mvec8Real h0, h1, want;
  ASSERT_EQ(0u, tav_Mvec8Real_setRotationAngle(&h0, 320, 240, 0, yaw, pitch, roll, 61));
  ASSERT_EQ(0u, tav_Mvec8Real_setRotationAngle(&want, 40, 30, 0, yaw, pitch, roll, 61));
  ASSERT_EQ(0u, tav_SoftGyroUtil_scaleMvec(61, &h1, &h0, 320, 240, 0, 40, 30, 3, 4));
  expectSameMapping(h1, want, 40, 30, 1e-6);
  ASSERT_EQ(0u, tav_SoftGyroUtil_scaleMvec(61, &h1, &h1, 40, 30, 3, 320, 240, 0, 4));
  expectSameMapping(h1, h0, 320, 240, 1e-5);
}

TEST(SoftGyroUtil, Shift8RTurnsTheRotation) {
  const int32_t w = 80, h = 60;
  const double f = 0.5 * std::sqrt(80.0 * 80 + 60 * 60) / std::tan(61 * M_PI / 360);
  tav_Mvec8Real id = ident(), out, want;
  ASSERT_EQ(0u, tav_SoftGyroUtil_shift8R(&out, &id, w, h, 3.0, -2.0, 61));
  ASSERT_EQ(0u, tav_Mvec8Real_setRotationAngle(&want, w, h, 0, 3.0 / f, 2.0 / f, 0, 61));
  expectSameMapping(out, want, w, h, 1e-6);
  EXPECT_EQ(0.0, out.yaw);
  // The centre moves by about the shift.
  double cx, cy;
  mapPt(out, 40, 30, &cx, &cy);
  EXPECT_NEAR(43.0, cx, 0.05);
  EXPECT_NEAR(28.0, cy, 0.05);
}

TEST(SoftGyroUtil, ShrinkImageSampling) {
  Arena a;
  tav_Image src = makeU8(a, 64, 40, [](int x, int y) { return hash2(x, y, 7); });
  const int32_t rect[4] = {5, 3, 64, 40};
  tav_Image dst = makeU8(a, 10, 6, [](int, int) { return 0; });
  // Step 1.5: columns x0, x0 + 1, x0 + 3, x0 + 4, x0 + 6 ...
  ASSERT_EQ(0u, tav_SoftGyroUtil_shrinkImage(&dst, &src, rect, 49152, nullptr));
  const int32_t cols[5] = {5, 6, 8, 9, 11};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(px(src, cols[i], 3), px(dst, i, 0)) << i;
  EXPECT_EQ(px(src, 5, 4), px(dst, 0, 1));
  EXPECT_EQ(px(src, 6, 6), px(dst, 1, 2));
  // A fractional step reaching past the frame is refused.
  tav_Image big = makeU8(a, 60, 6, [](int, int) { return 0; });
  EXPECT_EQ(0x80000001u, tav_SoftGyroUtil_shrinkImage(&big, &src, rect, 49152, nullptr));
  EXPECT_EQ(0x80000001u, tav_SoftGyroUtil_shrinkImage(&dst, &src, rect, 0, nullptr));

  // Whole steps give exactly toYUint8Shrink, with or without a pool (the
  // pool's banded rows sample like the plain shrink: f = 2 the diagonal
  // pair, f = 3 and 4 the even sub-grid corners, f >= 5 the first sample).
  Pool pool(a, 3);
  for (int32_t f : {2, 3, 4, 5, 6}) {
    const int32_t w = (64 - 5) / f, h = (40 - 3) / f;
    tav_Image oracle;
    tav_construct_Image(&oracle, &a.env);
    ASSERT_EQ(0u, tav_Image_toYUint8Shrink(&oracle, &src, rect, (uint32_t)f));
    ASSERT_EQ(w, oracle.width);
    ASSERT_EQ(h, oracle.height);
    for (tav_ParallelExecutor* ex : {(tav_ParallelExecutor*)nullptr, &pool.p}) {
      tav_Image out = makeU8(a, w, h, [](int, int) { return 0; });
      ASSERT_EQ(0u, tav_SoftGyroUtil_shrinkImage(&out, &src, rect, f << 15, ex)) << f;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) ASSERT_EQ(px(oracle, x, y), px(out, x, y)) << "f=" << f << " " << x << "," << y;
      release(&out);
    }
    release(&oracle);
  }
  // Banded with a pool, a rectangle reaching past the frame is refused.
  tav_Image wide = makeU8(a, 40, 10, [](int, int) { return 0; });
  EXPECT_EQ(0x80000001u, tav_SoftGyroUtil_shrinkImage(&wide, &src, rect, 2 << 15, &pool.p));
}

TEST(SoftGyroUtil, ShrinkImageYuv422Interleaved) {
  Arena a;
  // YUYV: Y0 at byte 0, Y1 at byte 2 of each 4-byte group.
  tav_Image src;
  tav_construct_Image(&src, &a.env);
  ASSERT_EQ(0u, tav_Image_init(&src, 32, 4, nullptr, TAV_FMT_YUV422_YUYV));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t i = 0; i < 64; ++i) src.plane0[y * src.pitch0 + i] = (uint8_t)(i % 2 == 0 ? i / 2 : 200 + y);
  tav_Image dst = makeU8(a, 12, 2, [](int, int) { return 0; });
  const int32_t rect[4] = {0, 0, 32, 4};
  ASSERT_EQ(0u, tav_SoftGyroUtil_shrinkImage(&dst, &src, rect, 65536 + 16384, nullptr));  // 2.5
  // Pairs while more than four pixels remain: group (2k * 2.5) / 2 gives Y0, Y1.
  const int32_t want[12] = {0, 1, 4, 5, 10, 11, 14, 15, 20, 22, 24, 26};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(want[i], px(dst, i, 0)) << i;
}

TEST(SoftGyroUtil, NormalizeImage) {
  Arena a;
  Pool pool(a, 2);
  tav_Image flat = makeU8(a, 40, 30, [](int, int) { return 77; });
  ASSERT_EQ(0u, tav_SoftGyroUtil_normalizeImage(&flat, &flat, nullptr, nullptr, 16, nullptr));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(128, px(flat, x, y));
  // Deviation 4 is raised to the minimum 16: gain 1024, so v -> 128 + 4 (v - mean).
  for (tav_ParallelExecutor* ex : {(tav_ParallelExecutor*)nullptr, &pool.p}) {
    tav_Image src = makeU8(a, 40, 31, [](int x, int y) { return (x + y) % 2 ? 104 : 96; });
    tav_Image dst;
    tav_construct_Image(&dst, &a.env);
    int32_t mean = 5, dev = 5;
    ASSERT_EQ(0u, tav_SoftGyroUtil_normalizeImage(&dst, &src, &mean, &dev, 16, ex));
    EXPECT_EQ(100, mean);
    EXPECT_EQ(16, dev);
    EXPECT_EQ(112, px(dst, 0, 0));
    EXPECT_EQ(144, px(dst, 1, 0));
    EXPECT_EQ(144, px(dst, 1, 30));
    release(&dst);
    release(&src);
  }
  // Saturation at two deviations: a wide image maps into 0..255 with the mean at 128.
  tav_Image wide = makeU8(a, 64, 33, [](int x, int y) { return hash2(x, y, 3); });
  tav_Image n1, n2;
  tav_construct_Image(&n1, &a.env);
  tav_construct_Image(&n2, &a.env);
  ASSERT_EQ(0u, tav_SoftGyroUtil_normalizeImage(&n1, &wide, nullptr, nullptr, 16, nullptr));
  ASSERT_EQ(0u, tav_SoftGyroUtil_normalizeImage(&n2, &wide, nullptr, nullptr, 16, &pool.p));
  ASSERT_EQ(0, memcmp(n1.plane0, n2.plane0, 64 * 33));
  EXPECT_EQ(0x80000001u, tav_SoftGyroUtil_normalizeImage(&n1, nullptr, nullptr, nullptr, 16, nullptr));
  // Given values (mean 0 or less with deviation below 1) are used as they
  // are: a deviation still below 1 after the minimum counts as 1 (no
  // division by zero), and a mean far below 0 saturates without overflow.
  struct Given {
    int32_t mean, dev, minDev;
    uint8_t at0, at1, at2;
    int32_t devOut;
  } given[] = {{0, 0, 0, 128, 192, 255, 1}, {0, -5, -3, 128, 192, 255, 1}, {INT32_MIN, 0, 16, 255, 255, 255, 16}};
  tav_Image ramp = makeU8(a, 3, 1, [](int x, int) { return x; });
  for (const Given& g : given) {
    int32_t mean = g.mean, dev = g.dev;
    ASSERT_EQ(0u, tav_SoftGyroUtil_normalizeImage(&n1, &ramp, &mean, &dev, g.minDev, nullptr)) << g.mean;
    EXPECT_EQ(g.at0, px(n1, 0, 0)) << g.mean << " " << g.dev;
    EXPECT_EQ(g.at1, px(n1, 1, 0)) << g.mean << " " << g.dev;
    EXPECT_EQ(g.at2, px(n1, 2, 0)) << g.mean << " " << g.dev;
    EXPECT_EQ(g.mean, mean);
    EXPECT_EQ(g.devOut, dev);
  }
}

TEST(SoftGyroUtil, Shrink2ForMvecDetect) {
  Arena a;
  Pool pool(a, 3);
  tav_Image src = makeU8(a, 7, 7, [](int x, int y) { return hash2(x, y, 9); });
  tav_Image dst;
  tav_construct_Image(&dst, &a.env);
  ASSERT_EQ(0u, tav_SoftGyroUtil_shrink2ForMvecDetect(&dst, &src, nullptr));
  ASSERT_EQ(2, dst.width);
  ASSERT_EQ(2, dst.height);
  auto s = [&](int x, int y) { return (int)px(src, x, y); };
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      const int c = 2 * x, r = 2 * y;
      int v = x % 2 == 0 ? s(c + 2, r) + s(c + 3, r + 1) + s(c, r + 2) + s(c + 1, r + 3) + 2 * (s(c + 1, r + 1) + s(c + 2, r + 2))
                         : s(c + 1, r) + s(c, r + 1) + s(c + 3, r + 2) + s(c + 2, r + 3) + 2 * (s(c + 2, r + 1) + s(c + 1, r + 2));
      EXPECT_EQ(v >> 3, px(dst, x, y)) << x << "," << y;
    }
  tav_Image flat = makeU8(a, 20, 12, [](int, int) { return 201; });
  ASSERT_EQ(0u, tav_SoftGyroUtil_shrink2ForMvecDetect(&dst, &flat, nullptr));
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x) EXPECT_EQ(201, px(dst, x, y));
  // Banded on a pool (destination already tall enough) equals the plain rows.
  tav_Image big = makeU8(a, 130, 90, [](int x, int y) { return hash2(x, y, 4); });
  tav_Image d1 = makeU8(a, 64, 44, [](int, int) { return 0; });
  tav_Image d2 = makeU8(a, 64, 44, [](int, int) { return 0; });
  ASSERT_EQ(0u, tav_SoftGyroUtil_shrink2ForMvecDetect(&d1, &big, nullptr));
  ASSERT_EQ(0u, tav_SoftGyroUtil_shrink2ForMvecDetect(&d2, &big, &pool.p));
  ASSERT_EQ(0, memcmp(d1.plane0, d2.plane0, 64 * 44));
  tav_Image thin = makeU8(a, 1, 5, [](int, int) { return 0; });
  EXPECT_EQ(0x80000001u, tav_SoftGyroUtil_shrink2ForMvecDetect(&dst, &thin, nullptr));
}
