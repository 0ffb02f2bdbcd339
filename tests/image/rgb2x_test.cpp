/*
 * Checks conversions from RGB565, RGB888 and four-byte pixels to other RGB layouts and to YUV
 * against a plain per-pixel reference. rgbAt turns a source pixel into R, G, B, and refHalf,
 * refInterleaved and refPacked write the expected bytes for their family of targets into a vector.
 * That vector must be copied from the destination before the conversion runs, so that bytes
 * outside the converted area count too. The last tests use hand-worked pixels and calls that must
 * be refused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/image_testutil.h"
#include "image/tav_image_rgb2x.h"

namespace {

using timg::Canvas;

// R, G, B of source pixel (x, y). RGB888 sources may be read as R, G, B
// whatever their code (byteOrder false) or by their own code.
void rgbAt(const Canvas& s, int x, int y, int* r, int* g, int* b, bool byCode = true) {
  const uint32_t f = s.img.format;
  if (f == 0) {
    uint16_t w;
    std::memcpy(&w, &s.mem[s.off[0] + y * s.pitch[0] + 2 * x], 2);
    *r = (w >> 11) << 3, *g = ((w >> 5) & 63) << 2, *b = (w & 31) << 3;
  } else if (f == 1 || f == 2) {
    const bool bgr = f == 2 && byCode;
    *r = s.at(0, 3 * x + (bgr ? 2 : 0), y), *g = s.at(0, 3 * x + 1, y), *b = s.at(0, 3 * x + (bgr ? 0 : 2), y);
  } else {
    int pb, pg, pr, pa;
    timg::fourBytePositions(f, &pb, &pg, &pr, &pa);
    *r = s.at(0, 4 * x + pr, y), *g = s.at(0, 4 * x + pg, y), *b = s.at(0, 4 * x + pb, y);
  }
}

// Planar and semiplanar targets over [l, r) x [t, b) (already rounded).
void refHalf(const Canvas& s, const Canvas& d, std::vector<uint8_t>& want, int l, int t, int r, int b) {
  const uint32_t f = d.img.format;
  // Codes 23, 24 and 27 keep one chroma row per pixel row; 25, 26 and 28 keep one per two rows. In
  // 27 and 28 the V byte comes before U.
  const bool planar = f == 23 || f == 25, half = f == 25 || f == 26 || f == 28, vFirst = f == 27 || f == 28;
  // Stores one chroma pair for the pixel pair that x belongs to. For x = 36, y = 4 in a
  // half-height target, the planar form writes column 18 of row 2, the semiplanar forms bytes 36
  // and 37 of row 2.
  auto putChroma = [&](int x, int y, int u, int v) {
    const int cy = half ? y / 2 : y;
    if (planar) {
      *d.at(want, 1, x / 2, cy) = (uint8_t)u, *d.at(want, 2, x / 2, cy) = (uint8_t)v;
    } else {
      *d.at(want, 1, (x & ~1) + (vFirst ? 1 : 0), cy) = (uint8_t)u;
      *d.at(want, 1, (x & ~1) + (vFirst ? 0 : 1), cy) = (uint8_t)v;
    }
  };
  for (int y = t; y < b; ++y) {
    for (int x = l; x < r; ++x) {
      int R, G, B;
      rgbAt(s, x, y, &R, &G, &B);
      *d.at(want, 0, x, y) = (uint8_t)timg::refY(R, G, B);
    }
    // Half-height chroma comes from even rows alone, with no averaging over two rows. The test
    // uses y itself, so rows 1 to 3 of a rectangle give chroma for row 2 only, stored in chroma
    // row 1.
    if (half && (y & 1)) continue;
    int x = l;
    // l must be even, or the pairs would not line up with the chroma columns. refU2 and refV2 take
    // the sums of the two pixels, not their mean.
    for (; x + 1 < r; x += 2) {
      int r0, g0, b0, r1, g1, b1;
      rgbAt(s, x, y, &r0, &g0, &b0);
      rgbAt(s, x + 1, y, &r1, &g1, &b1);
      putChroma(x, y, timg::refU2(r0 + r1, g0 + g1, b0 + b1), timg::refV2(r0 + r1, g0 + g1, b0 + b1));
    }
    // A pixel left over at an odd right edge has no partner, so the one-pixel formulas apply. With
    // l = 0 and r = 37 that is x = 36.
    if (x < r) {
      int R, G, B;
      rgbAt(s, x, y, &R, &G, &B);
      putChroma(x, y, timg::refU1(R, G, B), timg::refV1(R, G, B));
    }
  }
}

// 4:2:2 interleaved target: dense groups from dst's first byte.
void refInterleaved(const Canvas& s, const Canvas& d, std::vector<uint8_t>& want, int l, int t, int r, int b,
                    bool repeatLast) {
  // Each row gives the byte offsets of first Y, second Y, U and V in a four-byte group. Code 20
  // picks row 5, so its bytes run U, Y, V, Y.
  static const int pos[8][4] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
                                {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}};
  const int* p = pos[d.img.format - 15];
  // The offset ignores both the pitch and the rectangle's position: each row's groups start right
  // behind the last group of the row before.
  size_t o = d.off[0];
  for (int y = t; y < b; ++y) {
    for (int x = l; x < r; x += 2) {
      int r0, g0, b0, r1, g1, b1;
      rgbAt(s, x, y, &r0, &g0, &b0);
      // The partner is limited by the source's width, not by r, so an odd right edge inside the
      // source still mixes in the pixel just outside the rectangle. In a source 9 wide, x = 8
      // pairs with itself.
      const int x1 = x + 1 < s.img.width ? x + 1 : x;
      rgbAt(s, x1, y, &r1, &g1, &b1);
      want[o + p[0]] = (uint8_t)timg::refY(r0, g0, b0);
      want[o + p[1]] = (uint8_t)timg::refY(r1, g1, b1);
      want[o + p[2]] = (uint8_t)timg::refU2(r0 + r1, g0 + g1, b0 + b1);
      want[o + p[3]] = (uint8_t)timg::refV2(r0 + r1, g0 + g1, b0 + b1);
      o += 4;
    }
    if (repeatLast && r > l) {
      std::memcpy(&want[o], &want[o - 4], 4);
      o += 4;
    }
  }
}

// Handles targets with a full set of samples for each pixel, at the same x, y as in the source.
// The code must be 0, 1, 3 to 14 or 29 to 35, since the last branch uses f - 29 as an index into
// six rows.
void refPacked(const Canvas& s, const Canvas& d, std::vector<uint8_t>& want, int l, int t, int r, int b) {
  const uint32_t f = d.img.format;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) {
      int R, G, B;
      rgbAt(s, x, y, &R, &G, &B);
      if (f == 0) {
        // Low bits are cut off, not rounded: 8, 4, 8 becomes the fields 1, 1, 1 and the word
        // 0x0821.
        const uint16_t w = (uint16_t)(((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3));
        std::memcpy(d.at(want, 0, 2 * x, y), &w, 2);
      } else if (f == 1) {
        uint8_t* px = d.at(want, 0, 3 * x, y);
        px[0] = (uint8_t)R, px[1] = (uint8_t)G, px[2] = (uint8_t)B;
      } else if (f >= 3 && f <= 14) {
        int pb, pg, pr, pa;
        timg::fourBytePositions(f, &pb, &pg, &pr, &pa);
        uint8_t* px = d.at(want, 0, 4 * x, y);
        px[pr] = (uint8_t)R, px[pg] = (uint8_t)G, px[pb] = (uint8_t)B, px[pa] = 255;
      } else if (f == 35) {
        *d.at(want, 0, x, y) = (uint8_t)timg::refY(R, G, B);
        *d.at(want, 1, x, y) = (uint8_t)timg::refU1(R, G, B);
        *d.at(want, 2, x, y) = (uint8_t)timg::refV1(R, G, B);
      } else {
        static const int pos[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        const int* p = pos[f - 29];
        uint8_t* px = d.at(want, 0, 3 * x, y);
        px[p[0]] = (uint8_t)timg::refY(R, G, B), px[p[1]] = (uint8_t)timg::refU1(R, G, B);
        px[p[2]] = (uint8_t)timg::refV1(R, G, B);
      }
    }
}

// The destination comes first, then the source, and 0 means success. The rectangle form adds left,
// top, right, bottom and writes the rounded edges back.
typedef uint32_t (*Whole)(tav_Image*, const tav_Image*);
typedef uint32_t (*Rect)(tav_Image*, const tav_Image*, int32_t*);

const int kW = 37, kH = 5;  // odd sizes; rows long enough for the vector path

TEST(RgbToOther, Rgb888HalfTargetsWholeAndRectangle) {
  const struct {
    uint32_t f;
    Whole whole;
    Rect rect;
  } table[] = {
      {23, tav_ImageRgb888_toYuv422Planar, tav_ImageRgb888_toYuv422Planar_withRect},
      {24, tav_ImageRgb888_toYuv422Semiplanar, tav_ImageRgb888_toYuv422Semiplanar_withRect},
      {27, tav_ImageRgb888_toYvu422Semiplanar, tav_ImageRgb888_toYvu422Semiplanar_withRect},
      {25, tav_ImageRgb888_toYuv420Planar, tav_ImageRgb888_toYuv420Planar_withRect},
      {26, tav_ImageRgb888_toYuv420Semiplanar, tav_ImageRgb888_toYuv420Semiplanar_withRect},
      {28, tav_ImageRgb888_toYvu420Semiplanar, tav_ImageRgb888_toYvu420Semiplanar_withRect},
  };
  uint32_t seed = 1;
  for (auto& t : table) {
    {
      Canvas s(1, kW, kH, seed++), d(t.f, kW, kH, seed++);
      // Taken before the call, so the expected buffer keeps the canvas's first contents wherever
      // refHalf does not write, and a stray write shows up.
      auto want = d.mem;
      refHalf(s, d, want, 0, 0, kW, kH);
      ASSERT_EQ(t.whole(&d.img, &s.img), 0u);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "") << "whole " << t.f;
    }
    {
      Canvas s(1, kW, kH, seed++), d(t.f, kW + 2, kH, seed++);
      // Left 3 rounds down to 2, and right 35 to 34 because it is not the destination's width of
      // 39. Top and bottom stay as given, even for half-height targets.
      int32_t rect[4] = {3, 1, 35, 4};
      auto want = d.mem;
      refHalf(s, d, want, 2, 1, 34, 4);
      ASSERT_EQ(t.rect(&d.img, &s.img, rect), 0u);
      EXPECT_EQ(rect[0], 2);
      EXPECT_EQ(rect[2], 34);
      EXPECT_EQ(rect[1], 1);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "") << "rect " << t.f;
    }
  }
  // The rectangle {3, 0, 7, 2} keeps its odd right edge only at dst's width.
  for (int w : {8, 7}) {
    Canvas s(1, 8, 2, 3), d(23, w, 2, 4);
    int32_t rect[4] = {3, 0, 7, 2};
    auto want = d.mem;
    // At width 8 the right edge 7 falls to 6. At width 7 it stays, and column 6 gets its chroma
    // from one pixel.
    refHalf(s, d, want, 2, 0, w == 8 ? 6 : 7, 2);
    ASSERT_EQ(tav_ImageRgb888_toYuv422Planar_withRect(&d.img, &s.img, rect), 0u);
    EXPECT_EQ(rect[2], w == 8 ? 6 : 7);
    EXPECT_EQ(timg::firstDiff(d.mem, want), "") << w;
  }
}

TEST(RgbToOther, Rgb888PackedTargets) {
  uint32_t seed = 20;
  for (uint32_t df : {0u, 3u, 9u, 14u}) {
    Canvas s(1, kW, kH, seed++), d(df, kW, kH, seed++);
    auto want = d.mem;
    refPacked(s, d, want, 0, 0, kW, kH);
    ASSERT_EQ(df == 0 ? tav_ImageRgb888_toRgb565(&d.img, &s.img) : tav_ImageRgb888_toUint8888(&d.img, &s.img), 0u);
    EXPECT_EQ(timg::firstDiff(d.mem, want), "") << df;
    int32_t rect[4] = {5, 1, 30, 3};
    // A fresh destination is needed: d already holds the whole converted image, which would hide
    // pixels that the rectangle call missed or wrote outside its area.
    Canvas d2(df, kW, kH, seed++);
    want = d2.mem;
    refPacked(s, d2, want, 5, 1, 30, 3);
    ASSERT_EQ(df == 0 ? tav_ImageRgb888_toRgb565_withRect(&d2.img, &s.img, rect)
                      : tav_ImageRgb888_toUint8888_withRect(&d2.img, &s.img, rect),
              0u);
    EXPECT_EQ(timg::firstDiff(d2.mem, want), "") << df;
  }
  // Code 2 must be read in its own channel order here, because refPacked goes by the source's
  // code.
  for (uint32_t sf : {1u, 2u})
    for (uint32_t df : {29u, 32u, 34u}) {
      Canvas s(sf, 9, 3, seed++), d(df, 9, 3, seed++);
      auto want = d.mem;
      refPacked(s, d, want, 0, 0, 9, 3);
      ASSERT_EQ(tav_ImageRgb888_toYuv444Interleaved(&d.img, &s.img), 0u);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "") << sf << "->" << df;
    }
  Canvas s(1, 9, 3, seed++), d(35, 9, 3, seed++);
  auto want = d.mem;
  refPacked(s, d, want, 0, 0, 9, 3);
  ASSERT_EQ(tav_ImageRgb888_toYuv444Planar(&d.img, &s.img), 0u);
  EXPECT_EQ(timg::firstDiff(d.mem, want), "");
}

TEST(RgbToOther, Interleaved422TargetsAreDense) {
  uint32_t seed = 40;
  for (uint32_t df : {15u, 20u, 22u}) {
    for (uint32_t sf : {1u, 2u}) {
      Canvas s(sf, 10, 4, seed++), d(df, 10, 4, seed++);
      auto want = d.mem;
      refInterleaved(s, d, want, 0, 0, 10, 4, false);
      ASSERT_EQ(tav_ImageRgb888_toYuv422Interleaved(&d.img, &s.img), 0u);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "") << sf << "->" << df;
    }
    {
      // A rectangle: its groups follow each other from dst's first byte; an
      // odd right edge at the source's edge pairs the last pixel with itself.
      Canvas s(1, 9, 4, seed++), d(df, 9, 4, seed++);
      // Five columns make three groups, so each row takes 12 bytes and the second row starts at
      // byte 12 of the pixel data. Column 8 supplies both Y values of its group.
      int32_t rect[4] = {4, 1, 9, 3};
      auto want = d.mem;
      refInterleaved(s, d, want, 4, 1, 9, 3, false);
      ASSERT_EQ(tav_ImageRgb888_toYuv422Interleaved_withRect(&d.img, &s.img, rect), 0u);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "");
    }
    {
      // RGB565 with an odd width repeats the last group of each row.
      Canvas s(0, 7, 3, seed++), d(df, 8, 3, seed++);
      auto want = d.mem;
      // The reference stops before column 6 and repeats the group of columns 4 and 5, so the
      // seventh source pixel must not reach the output. Four groups fill the 16 bytes of an
      // 8-pixel row.
      refInterleaved(s, d, want, 0, 0, 6, 3, true);
      ASSERT_EQ(tav_ImageRgb565_toYuv422Interleaved(&d.img, &s.img, nullptr), 0u);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "");
    }
    {
      Canvas s(12, 8, 3, seed++), d(df, 8, 3, seed++);
      auto want = d.mem;
      refInterleaved(s, d, want, 0, 0, 8, 3, false);
      ASSERT_EQ(tav_ImageUint8888_toYuv422Interleaved(&d.img, &s.img, nullptr), 0u);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "");
    }
  }
}

TEST(RgbToOther, Rgb565AndFourByteSources) {
  uint32_t seed = 60;
  for (uint32_t sf : {0u, 3u, 6u, 10u, 13u}) {
    const bool is565 = sf == 0;
    for (uint32_t df : {1u, 0u, 4u, 8u}) {
      // The two skips leave RGB565 with targets 1, 4 and 8, and the four-byte sources with targets
      // 1 and 0. The choice of function below relies on this, as it looks at is565 and df == 1
      // alone.
      if (df == sf || (is565 && df == 0)) continue;
      if (!is565 && df >= 3) continue;
      Canvas s(sf, kW, kH, seed++), d(df, kW, kH, seed++);
      auto want = d.mem;
      refPacked(s, d, want, 0, 0, kW, kH);
      uint32_t st = is565 ? (df == 1 ? tav_ImageRgb565_toRgb888(&d.img, &s.img) : tav_ImageRgb565_toUint8888(&d.img, &s.img))
                          : (df == 1 ? tav_ImageUint8888_toRgb888(&d.img, &s.img) : tav_ImageUint8888_toRgb565(&d.img, &s.img));
      ASSERT_EQ(st, 0u) << sf << "->" << df;
      EXPECT_EQ(timg::firstDiff(d.mem, want), "") << sf << "->" << df;
    }
    if (is565) continue;
    const struct {
      uint32_t f;
      Whole fn;
    } halves[] = {{23, tav_ImageUint8888_toYuv422Planar},     {24, tav_ImageUint8888_toYuv422Semiplanar},
                  {27, tav_ImageUint8888_toYvu422Semiplanar}, {25, tav_ImageUint8888_toYuv420Planar},
                  {26, tav_ImageUint8888_toYuv420Semiplanar}, {28, tav_ImageUint8888_toYvu420Semiplanar}};
    for (auto& h : halves) {
      Canvas s(sf, kW, kH, seed++), d(h.f, kW, kH, seed++);
      auto want = d.mem;
      refHalf(s, d, want, 0, 0, kW, kH);
      ASSERT_EQ(h.fn(&d.img, &s.img), 0u);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "") << sf << "->" << h.f;
    }
    for (uint32_t df : {30u, 35u}) {
      Canvas s(sf, 9, 3, seed++), d(df, 9, 3, seed++);
      auto want = d.mem;
      refPacked(s, d, want, 0, 0, 9, 3);
      ASSERT_EQ(df == 35 ? tav_ImageUint8888_toYuv444Planar(&d.img, &s.img)
                         : tav_ImageUint8888_toYuv444Interleaved(&d.img, &s.img),
                0u);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "") << sf << "->" << df;
    }
  }
}

TEST(RgbToOther, Bgr888BytesAreTakenAsRgbWhereNoLookupIsNamed) {
  // The equal seeds matter: bgr and rgb must hold the same bytes under two codes, and a and b the
  // same first contents, because whole buffers are compared.
  Canvas bgr(2, 20, 3, 5), rgb(1, 20, 3, 5), a(26, 20, 3, 6), b(26, 20, 3, 6);
  ASSERT_EQ(tav_ImageRgb888_toYuv420Semiplanar(&a.img, &bgr.img), 0u);
  ASSERT_EQ(tav_ImageRgb888_toYuv420Semiplanar(&b.img, &rgb.img), 0u);
  EXPECT_EQ(a.mem, b.mem);
  // The 4:2:2 interleaved target reads channels by the source's code.
  Canvas c(15, 20, 3, 7), d(15, 20, 3, 7);
  ASSERT_EQ(tav_ImageRgb888_toYuv422Interleaved(&c.img, &bgr.img), 0u);
  ASSERT_EQ(tav_ImageRgb888_toYuv422Interleaved(&d.img, &rgb.img), 0u);
  EXPECT_NE(c.mem, d.mem);
}

TEST(RgbToOther, Examples) {
  Canvas s(1, 2, 2, 1), d(0, 2, 2, 2);
  // Row 1 is black so that mixing it into the 4:2:0 chroma would show. The red values of row 0 sum
  // to 255 + 8 = 263, the green to 4 and the blue to 8.
  const uint8_t px[2][6] = {{255, 0, 0, 8, 4, 8}, {0, 0, 0, 0, 0, 0}};
  for (int y = 0; y < 2; ++y) std::memcpy(s.at(s.mem, 0, 0, y), px[y], 6);
  ASSERT_EQ(tav_ImageRgb888_toRgb565(&d.img, &s.img), 0u);
  uint16_t w[2];
  std::memcpy(w, &d.mem[d.off[0]], 4);
  EXPECT_EQ(w[0], 0xF800);
  EXPECT_EQ(w[1], 0x0821);

  // 2 x 2 to 4:2:0 planar: chroma from row 0 only.
  Canvas q(25, 2, 2, 3);
  ASSERT_EQ(tav_ImageRgb888_toYuv420Planar(&q.img, &s.img), 0u);
  EXPECT_EQ(q.at(1, 0, 0), timg::refU2(263, 4, 8));
  EXPECT_EQ(q.at(2, 0, 0), timg::refV2(263, 4, 8));
  EXPECT_EQ(q.at(0, 0, 1), 0);

  // An all-ones word expands by shifting alone, to 31 << 3 = 248 and 63 << 2 = 252, so full scale
  // does not reach 255.
  Canvas c(0, 1, 1, 4), rgb(1, 1, 1, 5);
  *c.at(c.mem, 0, 0, 0) = 0xFF, *c.at(c.mem, 0, 1, 0) = 0xFF;
  ASSERT_EQ(tav_ImageRgb565_toRgb888(&rgb.img, &c.img), 0u);
  EXPECT_EQ(rgb.at(0, 0, 0), 248);
  EXPECT_EQ(rgb.at(0, 1, 0), 252);
  EXPECT_EQ(rgb.at(0, 2, 0), 248);

  Canvas a(14, 1, 1, 6), out(1, 1, 1, 7);
  const uint8_t argb[4] = {9, 1, 2, 3};
  std::memcpy(a.at(a.mem, 0, 0, 0), argb, 4);
  ASSERT_EQ(tav_ImageUint8888_toRgb888(&out.img, &a.img), 0u);
  EXPECT_EQ(out.at(0, 0, 0), 1);
  EXPECT_EQ(out.at(0, 1, 0), 2);
  EXPECT_EQ(out.at(0, 2, 0), 3);
}

// Functions that choose the layout from the destination's code return 0x80000010 when that code is
// outside their family, even if the size is wrong too. Wrong sizes, wrong sources and a wrong code
// for a fixed target return 0x80000001.
TEST(RgbToOther, BadInputWritesNothing) {
  Canvas rgb(1, 8, 4, 1), c565(0, 8, 4, 2), four(3, 8, 4, 3), uint8(56, 8, 4, 4);
  Canvas small565(0, 7, 4, 5), yuyv(15, 8, 4, 6), low420(26, 8, 3, 7), d420(25, 8, 4, 8);
  std::vector<std::vector<uint8_t>> before = {small565.mem, yuyv.mem, low420.mem, d420.mem, four.mem, uint8.mem};
  EXPECT_EQ(tav_ImageRgb888_toRgb565(&small565.img, &rgb.img), 0x80000001u);
  EXPECT_EQ(tav_ImageRgb888_toUint8888(&small565.img, &rgb.img), 0x80000010u);
  EXPECT_EQ(tav_ImageRgb888_toYuv422Interleaved(&d420.img, &rgb.img), 0x80000010u);
  EXPECT_EQ(tav_ImageRgb565_toYuv422Interleaved(&d420.img, &c565.img, nullptr), 0x80000010u);
  EXPECT_EQ(tav_ImageRgb888_toYuv444Interleaved(&d420.img, &rgb.img), 0x80000010u);
  EXPECT_EQ(tav_ImageRgb888_toYuv420Semiplanar(&low420.img, &rgb.img), 0x80000001u);
  EXPECT_EQ(tav_ImageRgb888_toYuv420Planar(&d420.img, &c565.img), 0x80000001u);
  EXPECT_EQ(tav_ImageUint8888_toYuv420Planar(&d420.img, &uint8.img), 0x80000001u);  // not four bytes a pixel
  EXPECT_EQ(tav_ImageUint8888_toRgb888(&four.img, &c565.img), 0x80000001u);
  EXPECT_EQ(tav_ImageRgb888_toYuv420Planar(&uint8.img, &rgb.img), 0x80000001u);
  // Dense 4:2:2 output larger than the destination.
  Canvas tiny(15, 2, 2, 9);
  // The 8 x 4 source needs 64 dense bytes, while the pixels of a 2 x 2 destination take 8.
  auto tinyBefore = tiny.mem;
  EXPECT_EQ(tav_ImageRgb888_toYuv422Interleaved(&tiny.img, &rgb.img), 0x80000001u);
  EXPECT_EQ(tiny.mem, tinyBefore);
  int32_t outside[4] = {0, 0, 9, 4};
  EXPECT_EQ(tav_ImageRgb888_toYuv420Planar_withRect(&d420.img, &rgb.img, outside), 0x80000001u);
  // A refused call must not have rounded or clipped the caller's rectangle.
  EXPECT_EQ(outside[2], 9);
  std::vector<std::vector<uint8_t>> after = {small565.mem, yuyv.mem, low420.mem, d420.mem, four.mem, uint8.mem};
  EXPECT_EQ(after, before);
}

}  // namespace
