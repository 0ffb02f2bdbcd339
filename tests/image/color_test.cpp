/*
 * Checks the channel position tables of the packed formats and the colour formulas on single
 * pixels. Table lookups are compared with expected byte positions and tried with codes just
 * outside their ranges; the formulas are first pinned by worked examples, then swept against the
 * reference versions in timg. No pixel memory is needed.
 */
#include <gtest/gtest.h>

#include "image/image_testutil.h"
#include "image/tav_image_color.h"

namespace {

TEST(ImageColor, ChannelPositionTables) {
  tav_Image im{};
  int32_t r, g, b;
  im.format = 1;
  ASSERT_EQ(tav_ImageRgb888_getRgbIndex(&im, &r, &g, &b), 0u);
  // Packs three positions into one decimal number: 0, 1, 2 reads as 12 and 2, 1, 0 as 210.
  EXPECT_EQ(r * 100 + g * 10 + b, 12);
  im.format = 2;
  ASSERT_EQ(tav_ImageRgb888_getRgbIndex(&im, &r, &g, &b), 0u);
  EXPECT_EQ(r * 100 + g * 10 + b, 210);
  im.format = 56;
  // This lookup zeroes its outs when it refuses, hence the nonzero start; the lookups below leave
  // theirs alone, so 4 * 9 stays 36.
  r = g = b = 7;
  EXPECT_EQ(tav_ImageRgb888_getRgbIndex(&im, &r, &g, &b), 0x80000010u);
  EXPECT_EQ(r | g | b, 0);

  for (uint32_t f = 3; f <= 14; ++f) {
    int eb, eg, er, ea;
    timg::fourBytePositions(f, &eb, &eg, &er, &ea);
    int32_t pb, pg, pr, pa;
    ASSERT_EQ(tav_ImageUint8888_getUint8888Index(&pb, &pg, &pr, &pa, f), 0u);
    EXPECT_EQ(pb, eb) << f;
    EXPECT_EQ(pg, eg) << f;
    EXPECT_EQ(pr, er) << f;
    EXPECT_EQ(pa, ea) << f;
  }
  for (uint32_t f : {2u, 15u, 0u, 255u}) {
    int32_t pb = 9, pg = 9, pr = 9, pa = 9;
    EXPECT_EQ(tav_ImageUint8888_getUint8888Index(&pb, &pg, &pr, &pa, f), 0x80000010u);
    EXPECT_EQ(pb + pg + pr + pa, 36);
  }

  // Each row lists the byte positions of Y0, Y1, U and V; 0, 2, 1, 3 means the bytes run Y0 U Y1
  // V.
  const int yuv422[8][4] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
                            {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}};
  for (uint32_t f = 15; f <= 22; ++f) {
    int32_t y0, y1, u, v;
    ASSERT_EQ(tav_ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, f), 0u);
    const int* e = yuv422[f - 15];
    EXPECT_EQ(y0, e[0]);
    EXPECT_EQ(y1, e[1]);
    EXPECT_EQ(u, e[2]);
    EXPECT_EQ(v, e[3]);
  }
  const int yuv444[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (uint32_t f = 29; f <= 34; ++f) {
    int32_t y, u, v;
    ASSERT_EQ(tav_ImageYuv444Interleaved_getYuvIndex(&y, &u, &v, f), 0u);
    EXPECT_EQ(y, yuv444[f - 29][0]);
    EXPECT_EQ(u, yuv444[f - 29][1]);
    EXPECT_EQ(v, yuv444[f - 29][2]);
  }
  int32_t a = 5, c = 5, d = 5, e = 5;
  EXPECT_EQ(tav_ImageYuv422Interleaved_getYuvIndex(&a, &c, &d, &e, 23), 0x80000010u);
  EXPECT_EQ(tav_ImageYuv444Interleaved_getYuvIndex(&a, &c, &d, 35), 0x80000010u);
  EXPECT_EQ(a + c + d + e, 20);
}

TEST(ImageColor, FormulaExamples) {
  struct F {
    int r, g, b, y, u, v;
  } fwd[] = {{255, 255, 255, 255, 128, 128}, {0, 0, 0, 0, 128, 128}, {255, 0, 0, 76, 84, 255}};
  for (auto& t : fwd) {
    EXPECT_EQ(tav_rgbToY(t.r, t.g, t.b), t.y);
    EXPECT_EQ(tav_rgbToU(t.r, t.g, t.b), t.u);
    EXPECT_EQ(tav_rgbToV(t.r, t.g, t.b), t.v);
    // The pair forms take the sum of two pixels, so twice one pixel must give that pixel's own
    // chroma.
    EXPECT_EQ(tav_rgbPairToU(2 * t.r, 2 * t.g, 2 * t.b), t.u);
    EXPECT_EQ(tav_rgbPairToV(2 * t.r, 2 * t.g, 2 * t.b), t.v);
  }
  struct I {
    // (0, 0, 0) pulls red and blue below 0, where they clamp, while the low chroma lifts green to
    // 136.
    int y, u, v, r, g, b;
  } inv[] = {{255, 128, 255, 255, 165, 255}, {0, 0, 0, 0, 136, 0}, {128, 128, 128, 128, 128, 128}};
  for (auto& t : inv) {
    uint8_t r, g, b;
    tav_yuvToRgb(t.y, t.u, t.v, &r, &g, &b);
    EXPECT_EQ(r, t.r);
    EXPECT_EQ(g, t.g);
    EXPECT_EQ(b, t.b);
  }
  // Grey gives neutral chroma for every level; all formulas match the
  // written-out reference over a sweep.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(tav_rgbToU(i, i, i), 128);
    EXPECT_EQ(tav_rgbToV(i, i, i), 128);
  }
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 3)
      for (int b = 0; b < 256; b += 7) {
        ASSERT_EQ(tav_rgbToY(r, g, b), timg::refY(r, g, b));
        ASSERT_EQ(tav_rgbToU(r, g, b), timg::refU1(r, g, b));
        ASSERT_EQ(tav_rgbToV(r, g, b), timg::refV1(r, g, b));
        uint8_t R, G, B;
        int er, eg, eb;
        // The same triple serves again as Y, U and V.
        tav_yuvToRgb(r, g, b, &R, &G, &B);
        timg::refRgb(r, g, b, &er, &eg, &eb);
        ASSERT_EQ(R, er);
        ASSERT_EQ(G, eg);
        ASSERT_EQ(B, eb);
      }
  EXPECT_EQ(tav_packRgb565(255, 0, 0), 0xF800);
  // 8 >> 3, 4 >> 2 and 8 >> 3 are each 1, and 0x0800 + 0x0020 + 0x0001 makes 0x0821.
  EXPECT_EQ(tav_packRgb565(8, 4, 8), 0x0821);
}

}  // namespace
