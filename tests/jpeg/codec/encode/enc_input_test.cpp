// Encoder input functions and the RGB565 block kernels: exact sample values,
// the chroma each path forms, the vector kernels against their portable twins.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "jpeg/base/tav_qjx_format.h"
#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/encode/tav_qjx_jpeg_enc_input.h"

namespace {

struct Image {
  tav_qjx_Image im;
  Image(int w, int h, uint32_t format) {
    tav_qjx_construct_Image(&im, nullptr);
    EXPECT_EQ(0u, tav_qjx_Image_init(&im, w, h, nullptr, format));
  }
  ~Image() { tav_qjx_Image_init(&im, 0, 0, nullptr, 255); }
  // The third argument counts bytes, not pixels, so callers scale the column themselves: pixel x
  // of a three-byte format is at 3 * x. A plane number other than 0 or 1 selects plane 2.
  uint8_t *at(int plane, int r, int byteCol) {
    uint8_t *p = plane == 0 ? im.plane0 : plane == 1 ? im.plane1 : im.plane2;
    const uint32_t pitch = plane == 0 ? im.pitch0 : plane == 1 ? im.pitch1 : im.pitch2;
    return p + size_t(pitch) * r + byteCol;
  }
  // Stores the low byte first whatever the host's byte order: 0xF800 is written as 00 F8.
  void put565(int r, int c, uint16_t w) {
    at(0, r, 2 * c)[0] = uint8_t(w);
    at(0, r, 2 * c)[1] = uint8_t(w >> 8);
  }
};

// The MCU's sample blocks, preset to a marker value.
struct Blocks {
  // These arrays must stay first and in this order. The tests compare two objects with memcmp over
  // sizeof(luma) + 128 = 384 bytes, which takes in the four luminance blocks, Cb and Cr and stops
  // before ptrs, whose addresses differ between objects.
  uint8_t luma[4][64], cb[64], cr[64];
  // Block order within a 16x16 MCU is top left, top right, bottom left, bottom right. The pointers
  // refer to this object's own arrays, so a copied Blocks would still point into its source.
  uint8_t *ptrs[4] = {luma[0], luma[1], luma[2], luma[3]};
  // A sample that still holds the fill value was not stored, which is how the tests see where a
  // function stopped writing.
  explicit Blocks(uint8_t fill = 0xAA) {
    std::memset(luma, fill, sizeof(luma));
    std::memset(cb, fill, 64);
    std::memset(cr, fill, 64);
  }
};

// Bytes of one pixel of an RGB format, placed by the letters of its name.
std::vector<uint8_t> rgbPixel(uint32_t format, uint8_t r, uint8_t g, uint8_t b) {
  const std::string name = tav_qjx_IF_getImageFormatStr(int32_t(format));
  std::vector<uint8_t> px;
  for (char ch : name) {
    if (ch == 'R') px.push_back(r);
    if (ch == 'G') px.push_back(g);
    if (ch == 'B') px.push_back(b);
    // The alpha byte differs from the colour values used below, so a function that took it for a
    // colour component would miss the expected samples.
    if (ch == 'A') px.push_back(0x5C);
  }
  return px;
}

TEST(EncoderInput, RgbColoursInEveryByteOrder) {
  // The expected values follow from 15-bit weights with the shift rounding down. Red gives Y =
  // 9798 * 255 >> 15 = 76, Cb = (-5538 * 255 >> 15) + 128 = -44 + 128 = 84 and Cr = (16384 * 255
  // >> 15) + 128 = 255.
  const struct {
    uint8_t r, g, b, y, cb, cr;
  } colours[] = {{255, 255, 255, 255, 128, 128}, {0, 0, 0, 0, 128, 128}, {255, 0, 0, 76, 84, 255}, {0, 0, 255, 29, 255, 107}};
  for (uint32_t format = 1; format <= 14; ++format) {
    for (const auto &c : colours) {
      Image src(8, 8, format);
      const std::vector<uint8_t> px = rgbPixel(format, c.r, c.g, c.b);
      // Formats 1 and 2 have three bytes per pixel and 3 to 14 have four. The same split picks the
      // input function below, so a format added to the range must fit it.
      ASSERT_EQ(format <= 2 ? 3u : 4u, px.size());
      for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 8; ++x) std::memcpy(src.at(0, r, int(px.size()) * x), px.data(), px.size());
      Blocks b;
      const auto fn = format <= 2 ? tav_qjx_JpegEncFunc_fromImageRgb888 : tav_qjx_JpegEncFunc_fromImageUint8888;
      EXPECT_EQ(0u, fn(b.ptrs, b.cb, b.cr, &src.im, 8, 8, 0, 0, 1, 1));
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(c.y, b.luma[0][i]) << format;
        ASSERT_EQ(c.cb, b.cb[i]) << format;
        ASSERT_EQ(c.cr, b.cr[i]) << format;
      }
    }
  }
}

TEST(EncoderInput, Rgb565ScalarAndVectorValues) {
  // Scalar path (16-wide MCU) expands to the middle of each step; the kernels
  // (8-wide MCU inside the image) by plain shifts.
  const struct {
    // For 0xFFFF the plain shifts give 248, 252, 248 and so Y = 250. The middle of each step gives
    // 252, 254, 252 and so Y = 253. Black differs likewise: 0 by shifts, but 2 from the components
    // 4, 2, 4.
    uint16_t word;
    uint8_t sy, scb, scr, ny, ncb, ncr;
  } cases[] = {{0xFFFF, 253, 127, 127, 250, 126, 126}, {0x0000, 2, 128, 128, 0, 128, 128},
               {0xF800, 0, 0, 0, 74, 86, 252},         {0x07E0, 0, 0, 0, 147, 44, 22},
               {0x001F, 0, 0, 0, 28, 252, 107}};
  for (const auto &c : cases) {
    Image src(16, 16, TAV_QJX_RGB565);
    for (int r = 0; r < 16; ++r)
      for (int x = 0; x < 16; ++x) src.put565(r, x, c.word);
    // With h = 1 the MCU is 8 wide, which selects the kernels; v = 1 and v = 2 cover both MCU
    // heights. Sample 63 is the last one, so the blocks must have been filled to their end.
    for (uint32_t v = 1; v <= 2; ++v) {
      Blocks k;
      tav_qjx_JpegEncFunc_fromImageRgb565(k.ptrs, k.cb, k.cr, &src.im, 16, 16, 0, 0, 1, v);
      EXPECT_EQ(c.ny, k.luma[0][63]) << std::hex << c.word;
      EXPECT_EQ(c.ncb, k.cb[63]) << std::hex << c.word;
      EXPECT_EQ(c.ncr, k.cr[63]) << std::hex << c.word;
    }
    // A zero in sy marks a word with no recorded scalar values. Black is still checked, because
    // its scalar luminance is 2.
    if (c.sy == 0) continue;
    Blocks s;
    tav_qjx_JpegEncFunc_fromImageRgb565(s.ptrs, s.cb, s.cr, &src.im, 16, 16, 0, 0, 2, 2);
    EXPECT_EQ(c.sy, s.luma[3][63]);
    EXPECT_EQ(c.scb, s.cb[63]);
    EXPECT_EQ(c.scr, s.cr[63]);
  }
}

TEST(EncoderInput, Rgb565KernelsMatchPortableForms) {
  std::mt19937 rng(3);
  // 24 columns give three block positions. The 21 rows, with starts 3 apart, give odd and even
  // first rows as well as short blocks at the bottom.
  Image src(24, 21, TAV_QJX_RGB565);
  for (int r = 0; r < 21; ++r)
    for (int x = 0; x < 24; ++x) src.put565(r, x, uint16_t(rng()));
  const struct {
    tav_qjx_JpegEncFunc_Rgb565Block neon, c;
  } kernels[] = {{tav_qjx_JpegEncFunc_Rgb565toImageYuv444_NEON, tav_qjx_JpegEncFunc_Rgb565toImageYuv444_C},
                 {tav_qjx_JpegEncFunc_Rgb565toImageYuv422_NEON, tav_qjx_JpegEncFunc_Rgb565toImageYuv422_C}};
  for (const auto &k : kernels)
    for (int rowStart = 0; rowStart < 21; rowStart += 3)
      for (int rows = 0; rows <= 8 && rowStart + rows <= 21; ++rows)
        for (int col = 0; col <= 16; col += 8) {
          Blocks a, b;
          k.neon(a.luma[0], a.cb, a.cr, &src.im, col, rowStart, col + 8, rowStart + rows);
          k.c(b.luma[0], b.cb, b.cr, &src.im, col, rowStart, col + 8, rowStart + rows);
          // Comparing whole blocks includes the marker values, so the two forms must also agree on
          // which samples they leave alone, down to rows = 0.
          ASSERT_EQ(0, std::memcmp(&a, &b, sizeof(a.luma) + 128)) << rowStart << " " << rows << " " << col;
        }
  // Every word against the formula on plainly expanded components.
  Image all(8, 8192, TAV_QJX_RGB565);
  // Word w goes to row w / 8, column w % 8, so 8192 rows of 8 hold each 16-bit value exactly once.
  for (uint32_t w = 0; w < 65536; ++w) all.put565(int(w / 8), int(w % 8), uint16_t(w));
  for (int r0 = 0; r0 < 8192; r0 += 8) {
    Blocks b;
    tav_qjx_JpegEncFunc_Rgb565toImageYuv444_NEON(b.luma[0], b.cb, b.cr, &all.im, 0, r0, 8, r0 + 8);
    for (int i = 0; i < 64; ++i) {
      // Recovers the word from its position: r0 = 8 and i = 5 give 69, the pixel in row 8, column
      // 5. The shifts leave the low bits of each component zero.
      const int32_t w = r0 * 8 + i, R = (w >> 11) * 8, G = ((w >> 5) & 63) * 4, B = (w & 31) * 8;
      ASSERT_EQ((9798 * R + 19235 * G + 3735 * B) >> 15, b.luma[0][i]) << w;
      ASSERT_EQ(((-5538 * R - 10846 * G + 16384 * B) >> 15) + 128, b.cb[i]) << w;
      ASSERT_EQ(((16384 * R - 13730 * G - 2654 * B) >> 15) + 128, b.cr[i]) << w;
    }
  }
}

TEST(EncoderInput, Rgb565VerticalKernelTakesEvenRowsOnly) {
  Image src(8, 8, TAV_QJX_RGB565);
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < 8; ++x) src.put565(r, x, uint16_t(0x1234 * (x + 1) + r * 77));
  Blocks a;
  tav_qjx_JpegEncFunc_Rgb565toImageYuv422_NEON(a.luma[0], a.cb, a.cr, &src.im, 0, 0, 8, 8);
  // Only the odd rows turn white. Luminance must change, while the 32 chroma bytes, four rows of
  // eight, must not, as they come from rows 0, 2, 4 and 6.
  for (int r = 1; r < 8; r += 2)
    for (int x = 0; x < 8; ++x) src.put565(r, x, 0xFFFF);
  Blocks b;
  tav_qjx_JpegEncFunc_Rgb565toImageYuv422_NEON(b.luma[0], b.cb, b.cr, &src.im, 0, 0, 8, 8);
  EXPECT_NE(0, std::memcmp(a.luma[0], b.luma[0], 64));
  EXPECT_EQ(0, std::memcmp(a.cb, b.cb, 32));
  EXPECT_EQ(0, std::memcmp(a.cr, b.cr, 32));
  // Five rows from an even row: five luminance rows, three chroma rows.
  Blocks c;
  // The end row is exclusive, so this takes rows 2 to 6. Luminance fills 5 * 8 = 40 samples, and
  // chroma from rows 2, 4 and 6 fills 24.
  tav_qjx_JpegEncFunc_Rgb565toImageYuv422_NEON(c.luma[0], c.cb, c.cr, &src.im, 0, 2, 8, 7);
  EXPECT_EQ(0xAA, c.luma[0][40]);
  // This test needs a source pixel that does not convert to the marker itself. Row 6, column 7
  // holds 0x936E, whose luminance is 119 and Cb 123, both clear of 0xAA.
  EXPECT_NE(0xAA, c.luma[0][39]);
  EXPECT_EQ(0xAA, c.cb[24]);
  EXPECT_NE(0xAA, c.cb[23]);
  Blocks d;
  tav_qjx_JpegEncFunc_Rgb565toImageYuv444_NEON(d.luma[0], d.cb, d.cr, &src.im, 8, 0, 8, 8);
  EXPECT_EQ(0xAA, d.luma[0][0]) << "no columns, nothing stored";
}

TEST(EncoderInput, RgbVectorGroupPathMatchesPerPixelCode) {
  std::mt19937 rng(9);
  for (uint32_t format = 1; format <= 14; ++format) {
    Image src(37, 29, format);
    // About a quarter of the bytes are exactly 0 or 255, so the extremes meet often. The whole
    // pitch is filled, including any bytes past the 37th pixel.
    for (int r = 0; r < 29; ++r)
      for (uint32_t b = 0; b < src.im.pitch0; ++b) src.at(0, r, int(b))[0] = uint8_t(rng() % 4 == 0 ? 255 * (rng() & 1) : rng());
    const auto vec = format <= 2 ? tav_qjx_JpegEncFunc_fromImageRgb888 : tav_qjx_JpegEncFunc_fromImageUint8888;
    const auto scalar = format <= 2 ? tav_qjx_JpegEncFunc_fromImageRgb888_C : tav_qjx_JpegEncFunc_fromImageUint8888_C;
    for (uint32_t h = 1; h <= 2; ++h)
      for (uint32_t v = 1; v <= 2; ++v)
        for (int y = 0; y < 29; y += 8 * int(v))
          for (int x = 0; x < 37; x += 8 * int(h)) {
            // Both objects start from the same marker. At x = 32 only five columns remain, so
            // equal blocks there also prove that both functions leave the same samples unwritten.
            Blocks a, b;
            vec(a.ptrs, a.cb, a.cr, &src.im, 37, 29, x, y, h, v);
            scalar(b.ptrs, b.cb, b.cr, &src.im, 37, 29, x, y, h, v);
            ASSERT_EQ(0, std::memcmp(&a, &b, sizeof(a.luma) + 128)) << format << " " << h << "x" << v << " at " << x << "," << y;
          }
  }
}

TEST(EncoderInput, GroupAndSinglePathsAtAnOddWidth) {
  // 15 x 16 RGB with 16x16 MCUs: the left block averages 2x2 groups, the
  // right block (7 columns) keeps the chroma of the last pixel written.
  Image src(15, 16, TAV_QJX_RGB888);
  for (int r = 0; r < 16; ++r)
    for (int x = 0; x < 15; ++x) {
      uint8_t *p = src.at(0, r, 3 * x);
      p[0] = uint8_t(16 * x + r), p[1] = uint8_t(200 - 9 * x), p[2] = uint8_t(7 * r);
    }
  Blocks b;
  tav_qjx_JpegEncFunc_fromImageRgb888(b.ptrs, b.cb, b.cr, &src.im, 15, 16, 0, 0, 2, 2);
  auto cbOf = [](int R, int G, int B) { return uint8_t(((-5538 * R - 10846 * G + 16384 * B) >> 15) + 128); };
  for (int k = 0; k < 8; ++k) {
    for (int cc = 0; cc < 4; ++cc) {
      int sum[3] = {0, 0, 0};
      for (int dr = 0; dr < 2; ++dr)
        for (int dc = 0; dc < 2; ++dc) {
          const uint8_t *p = src.at(0, 2 * k + dr, 3 * (2 * cc + dc));
          for (int i = 0; i < 3; ++i) sum[i] += p[i];
        }
      // The components are averaged with rounding before conversion. For k = 0 and cc = 0 the reds
      // are 0, 16, 1 and 17, which sum to 34 and give (34 + 2) >> 2 = 9.
      EXPECT_EQ(cbOf((sum[0] + 2) >> 2, (sum[1] + 2) >> 2, (sum[2] + 2) >> 2), b.cb[8 * k + cc]);
    }
    // The last existing pixel of each chroma column, always in the lower row of the pair. Chroma
    // column 4 spans pixels 8 and 9 and keeps 9; column 7 spans 14 and 15, but only 14 exists.
    const int cols[4] = {9, 11, 13, 14};
    for (int cc = 4; cc < 8; ++cc) {
      const uint8_t *p = src.at(0, 2 * k + 1, 3 * cols[cc - 4]);
      EXPECT_EQ(cbOf(p[0], p[1], p[2]), b.cb[8 * k + cc]) << k << " " << cc;
    }
  }
  EXPECT_EQ(0xAA, b.luma[1][7]) << "column 15 lies outside";
}

TEST(EncoderInput, TinyImageWritesOneSample) {
  Image src(1, 1, TAV_QJX_RGB888);
  src.at(0, 0, 0)[0] = 255, src.at(0, 0, 0)[1] = 0, src.at(0, 0, 0)[2] = 0;
  Blocks b;
  tav_qjx_JpegEncFunc_fromImageRgb888(b.ptrs, b.cb, b.cr, &src.im, 1, 1, 0, 0, 2, 2);
  Blocks expect;
  // Just one sample per component may change. The other 381 bytes compared must keep the marker,
  // so edge extension is not this function's job.
  expect.luma[0][0] = 76, expect.cb[0] = 84, expect.cr[0] = 255;
  EXPECT_EQ(0, std::memcmp(&b, &expect, sizeof(b.luma) + 128));
}

TEST(EncoderInput, Yuv444GroupAverageTruncates) {
  Image src(8, 8, TAV_QJX_YUV444_YUV);
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < 8; ++x) {
      uint8_t *p = src.at(0, r, 3 * x);
      p[0] = uint8_t(x * 30), p[1] = (r == 0 && x == 0) ? 1 : 2, p[2] = 200;
    }
  Blocks b;
  tav_qjx_JpegEncFunc_fromImageYuv444Yuv(b.ptrs, b.cb, b.cr, &src.im, 8, 8, 0, 0, 1, 1);
  // The first group sums to 1 + 2 + 2 + 2 = 7, and 7 / 4 truncates to 1, where rounding would give
  // 2. All four positions of the 2x2 group receive that one value.
  for (int k : {0, 1, 8, 9}) EXPECT_EQ(1, b.cb[k]);
  EXPECT_EQ(2, b.cb[2]);
  EXPECT_EQ(200, b.cr[0]);
  EXPECT_EQ(90, b.luma[0][3]);
}

TEST(EncoderInput, InterleavedChromaThinnedOrKept) {
  Image src(16, 16, TAV_QJX_YUV422_YUYV);
  for (int r = 0; r < 16; ++r)
    for (int g = 0; g < 8; ++g) {
      uint8_t *p = src.at(0, r, 4 * g);
      p[0] = uint8_t(r * 16 + 2 * g), p[1] = uint8_t(10 * r + g), p[2] = uint8_t(r * 16 + 2 * g + 1), p[3] = uint8_t(250 - r);
    }
  Blocks a;
  tav_qjx_JpegEncFunc_fromImageYuv422Interleaved(a.ptrs, a.cb, a.cr, &src.im, 16, 16, 0, 0, 2, 2);
  for (int k = 0; k < 8; ++k)
    for (int c = 0; c < 8; ++c) {
      // With 16x16 MCUs chroma is taken from the odd row of each pair, not averaged: k = 1, c = 2
      // reads row 3 and gives 32. The 16x8 case further down keeps each row.
      EXPECT_EQ(10 * (2 * k + 1) + c, a.cb[8 * k + c]);
      EXPECT_EQ(250 - (2 * k + 1), a.cr[8 * k + c]);
    }
  EXPECT_EQ(16 * 9 + 13, a.luma[3][8 * 1 + 5]);  // row 9, column 13: block 3, (1, 5)
  Blocks b;
  tav_qjx_JpegEncFunc_fromImageYuv422Interleaved(b.ptrs, b.cb, b.cr, &src.im, 16, 8, 0, 0, 2, 1);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(10 * k + 3, b.cb[8 * k + 3]);
}

TEST(EncoderInput, SemiplanarAndPlanarChromaPlacement) {
  // YVU 4:2:0 semiplanar with 8x8 MCUs: each pair fills a 2x2 square, Cb from
  // the second byte.
  Image sp(8, 8, 28);
  for (int r = 0; r < 8; ++r) std::memset(sp.at(0, r, 0), 40 + r, 8);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) sp.at(1, r, 2 * c)[0] = uint8_t(100 + 10 * r + c), sp.at(1, r, 2 * c)[1] = uint8_t(10 * r + c);
  Blocks a;
  tav_qjx_JpegEncFunc_fromImageYuv420Semiplanar(a.ptrs, a.cb, a.cr, &sp.im, 8, 8, 0, 0, 1, 1);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      // The two bytes of a pair lie 100 apart, so swapped Cb and Cr cannot pass. Row 5, column 3
      // belongs to pair row 2, pair 1, and gives Cb 21 and Cr 121.
      EXPECT_EQ(10 * (r / 2) + c / 2, a.cb[8 * r + c]);
      EXPECT_EQ(100 + 10 * (r / 2) + c / 2, a.cr[8 * r + c]);
      EXPECT_EQ(40 + r, a.luma[0][8 * r + c]);
    }
  // YUV 4:2:0 planar with 16x8 MCUs: each chroma row fills two MCU rows.
  Image pl(16, 8, 25);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) pl.at(1, r, c)[0] = uint8_t(r * 8 + c), pl.at(2, r, c)[0] = uint8_t(200 + r);
  Blocks b;
  tav_qjx_JpegEncFunc_fromImageYuv420Planar(b.ptrs, b.cb, b.cr, &pl.im, 16, 8, 0, 0, 2, 1);
  // A 16-wide MCU needs no horizontal repetition of the eight chroma columns, only vertical: rows
  // 4 and 5 both show source row 2, values 16 to 23.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_EQ((r / 2) * 8 + c, b.cb[8 * r + c]) << r << " " << c;
}

TEST(EncoderInput, BlocksOutsideTheLimitsWriteNothing) {
  Image src(16, 16, TAV_QJX_RGB888);
  Blocks b;
  // The limits passed are 8 x 8 although the image is 16 x 16, so pixels exist at (8, 8). It is
  // the limits, not the image size, that must stop the function.
  tav_qjx_JpegEncFunc_fromImageRgb888(b.ptrs, b.cb, b.cr, &src.im, 8, 8, 8, 8, 2, 2);
  Blocks untouched;
  EXPECT_EQ(0, std::memcmp(&b, &untouched, sizeof(b.luma) + 128));
}

}  // namespace
