/*
 * Checks the YUV to RGB image converters against a per-pixel reference. sample picks the Y, U and
 * V bytes of one pixel out of a source Canvas, expected converts them with refRgb into a copy of
 * the destination's bytes, and the tests compare that copy with what the converter wrote. The
 * remaining tests cover fixed colour values, failure statuses and a rectangle whose reads are
 * clamped.
 */
#include <gtest/gtest.h>

#include "image/image_testutil.h"
#include "image/tav_image_yuv2rgb.h"

namespace {

using timg::Canvas;

// Y, U and V of source pixel (x, y), by the chroma position rules.
void sample(const Canvas& s, uint32_t f, int x, int y, int* Y, int* U, int* V) {
  // Four bytes carry two pixels. Each table row lists the offsets of the first Y, the second Y, U
  // and V, so format 15 at x = 5 starts its group at byte 8 and reads Y at 10, U at 9 and V at 11.
  if (f >= 15 && f <= 22) {
    static const int pos[8][4] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
                                  {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}};
    const int* p = pos[f - 15];
    const int g = (x / 2) * 4;
    *Y = s.at(0, g + p[x & 1], y);
    *U = s.at(0, g + p[2], y);
    *V = s.at(0, g + p[3], y);
    return;
  }
  if (f >= 29 && f <= 34) {
    static const int pos[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const int* p = pos[f - 29];
    *Y = s.at(0, 3 * x + p[0], y), *U = s.at(0, 3 * x + p[1], y), *V = s.at(0, 3 * x + p[2], y);
    return;
  }
  *Y = s.at(0, x, y);
  // These three formats share a chroma row between two luma rows, so rows 2 and 3 both read chroma
  // row 1; the others have one chroma row for each luma row.
  const int cy = (f == 25 || f == 26 || f == 28) ? y / 2 : y;
  if (f == 35) {
    *U = s.at(1, x, y), *V = s.at(2, x, y);
  } else if (f == 23 || f == 25) {
    *U = s.at(1, x / 2, cy), *V = s.at(2, x / 2, cy);
  } else {
    // U and V sit side by side, one pair for two pixels. Clearing the low bit finds the pair: x =
    // 5 gives bytes 4 and 5, U first unless the format is 27 or 28.
    const int c = x & ~1;
    const bool vFirst = f == 27 || f == 28;
    *U = s.at(1, c + (vFirst ? 1 : 0), cy);
    *V = s.at(1, c + (vFirst ? 0 : 1), cy);
  }
}

// Expected destination block: pixels of [x0, x1) x [y0, y1) converted.
std::vector<uint8_t> expected(const Canvas& s, const Canvas& d, uint32_t f, int x0, int y0, int x1, int y1) {
  // Starting from the destination's current bytes makes the comparison cover everything outside
  // the rectangle too, so call this before the conversion.
  std::vector<uint8_t> want = d.mem;
  // Positions for three-byte RGB. With no alpha there, pa stays -1 and the write of 255 is
  // skipped.
  int pb = 2, pg = 1, pr = 0, pa = -1, bpp = 3;
  if (d.img.format >= 3 && d.img.format <= 14) timg::fourBytePositions(d.img.format, &pb, &pg, &pr, &pa), bpp = 4;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      int Y, U, V, r, g, b;
      sample(s, f, x, y, &Y, &U, &V);
      timg::refRgb(Y, U, V, &r, &g, &b);
      uint8_t* px = d.at(want, 0, x * bpp, y);
      px[pr] = (uint8_t)r, px[pg] = (uint8_t)g, px[pb] = (uint8_t)b;
      if (pa >= 0) px[pa] = 255;
    }
  return want;
}

typedef uint32_t (*Conv)(tav_Image*, const tav_Image*);

TEST(YuvToRgb, EveryWholeImageFormAgainstReference) {
  struct C {
    Conv fn;
    uint32_t src;
    bool toFourByte;
  } table[] = {
      {tav_ImageYuv420Semiplanar_toRgb888, 26, false}, {tav_ImageYvu420Semiplanar_toRgb888, 28, false},
      {tav_ImageYuv420Planar_toRgb888, 25, false},     {tav_ImageYuv420Semiplanar_toUint8888, 26, true},
      {tav_ImageYvu420Semiplanar_toUint8888, 28, true}, {tav_ImageYuv420Planar_toUint8888, 25, true},
      {tav_ImageYuv422Semiplanar_toRgb888, 24, false}, {tav_ImageYuv422Semiplanar_toUint8888, 24, true},
      {tav_ImageYvu422Semiplanar_toRgb888, 27, false}, {tav_ImageYvu422Semiplanar_toUint8888, 27, true},
      {tav_ImageYuv422Planar_toRgb888, 23, false},     {tav_ImageYuv422Planar_toUint8888, 23, true},
      {tav_ImageYuv444Planar_toRgb888, 35, false},
  };
  // Odd and even sizes, rows long enough for the vector path and its tail.
  const int sizes[][2] = {{2, 2}, {37, 5}, {64, 3}, {17, 4}};
  uint32_t seed = 1;
  for (auto& c : table)
    for (auto& sz : sizes) {
      const uint32_t dstFormats[] = {1u, 3u, 8u, 14u, 10u};
      for (uint32_t df : dstFormats) {
        if (!c.toFourByte && df != 1) continue;
        if (c.toFourByte && df == 1) continue;
        Canvas s(c.src, sz[0], sz[1], seed++), d(df, sz[0] + 1, sz[1] + 1, seed++);
        // The 4:2:0 RGB888 forms go through the rectangle form, which rounds
        // odd edges down unless they reach dst's edge (dst is one larger).
        const bool rounds = !c.toFourByte && (c.src == 25 || c.src == 26 || c.src == 28);
        // A 37 x 5 source gives 36 x 4 on the forms that round, so the last column and row must
        // stay untouched, and the full 37 x 5 on the rest.
        auto want = expected(s, d, c.src, 0, 0, rounds ? sz[0] & ~1 : sz[0], rounds ? sz[1] & ~1 : sz[1]);
        ASSERT_EQ(c.fn(&d.img, &s.img), 0u) << c.src << " -> " << df;
        EXPECT_EQ(timg::firstDiff(d.mem, want), "") << c.src << " -> " << df << " " << sz[0] << "x" << sz[1];
      }
    }
}

TEST(YuvToRgb, InterleavedSourcesAgainstReference) {
  uint32_t seed = 50;
  for (uint32_t f = 15; f <= 22; ++f)
    for (uint32_t df : {1u, 5u}) {
      // The odd width ends halfway through a two-pixel group: pixel 8 uses the first Y of the
      // group at byte 16, and that group's second pixel has no place in the destination.
      Canvas s(f, 9, 3, seed++), d(df, 9, 3, seed++);
      auto want = expected(s, d, f, 0, 0, 9, 3);
      ASSERT_EQ(df == 1 ? tav_ImageYuv422Interleaved_toRgb888(&d.img, &s.img)
                        : tav_ImageYuv422Interleaved_toUint8888(&d.img, &s.img),
                0u);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "") << f << " -> " << df;
    }
  for (uint32_t f = 29; f <= 34; ++f) {
    Canvas s(f, 7, 3, seed++), d(1, 7, 3, seed++);
    auto want = expected(s, d, f, 0, 0, 7, 3);
    ASSERT_EQ(tav_ImageYuv444Interleaved_toRgb888(&d.img, &s.img), 0u);
    EXPECT_EQ(timg::firstDiff(d.mem, want), "") << f;
  }
}

// Rectangles are left, top, right, bottom, the last two exclusive. The converter writes the
// rounded edges back into the caller's array, which is why rect is checked after the call.
TEST(YuvToRgb, RectangleFormsRoundTheRectangle) {
  typedef uint32_t (*RectConv)(tav_Image*, const tav_Image*, int32_t*);
  const struct {
    RectConv fn;
    uint32_t f;
  } forms[] = {{tav_ImageYuv420Semiplanar_toRgb888_withRect, 26},
               {tav_ImageYvu420Semiplanar_toRgb888_withRect, 28},
               {tav_ImageYuv420Planar_toRgb888_withRect, 25}};
  for (auto& form : forms) {
    {
      Canvas s(form.f, 8, 8, 3), d(1, 8, 8, 4);
      int32_t rect[4] = {1, 1, 5, 5};
      auto want = expected(s, d, form.f, 0, 0, 4, 4);
      ASSERT_EQ(form.fn(&d.img, &s.img, rect), 0u);
      EXPECT_EQ(rect[0], 0);
      EXPECT_EQ(rect[1], 0);
      EXPECT_EQ(rect[2], 4);
      EXPECT_EQ(rect[3], 4);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "");
    }
    {
      Canvas s(form.f, 8, 7, 5), d(1, 8, 7, 6);
      // The bottom edge 7 is odd but equals the destination's height, so it is kept and row 6 is
      // converted with chroma row 3.
      int32_t rect[4] = {0, 0, 8, 7};
      auto want = expected(s, d, form.f, 0, 0, 8, 7);
      ASSERT_EQ(form.fn(&d.img, &s.img, rect), 0u);
      EXPECT_EQ(rect[3], 7);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "");
    }
    {
      // Odd right edge at dst's width, long rows: vector body and tail.
      Canvas s(form.f, 51, 6, 7), d(1, 51, 6, 8);
      int32_t rect[4] = {3, 2, 51, 5};
      // Left 3 drops to 2, and bottom 5 to 4 because the destination has six rows; right 51 is the
      // destination's width and stays.
      auto want = expected(s, d, form.f, 2, 2, 51, 4);
      ASSERT_EQ(form.fn(&d.img, &s.img, rect), 0u);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "");
    }
  }
}

TEST(YuvToRgb, Examples) {
  Canvas s(26, 4, 2, 1), d(1, 4, 2, 2);
  // Chroma 128 is neutral, so full luma must give pure white. Four bytes of plane 1 fill both
  // pairs of the single chroma row.
  for (int x = 0; x < 4; ++x) *s.at(s.mem, 0, x, 0) = *s.at(s.mem, 0, x, 1) = 255, *s.at(s.mem, 1, x, 0) = 128;
  ASSERT_EQ(tav_ImageYuv420Semiplanar_toRgb888(&d.img, &s.img), 0u);
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 12; ++i) EXPECT_EQ(d.at(0, i, y), 255);
  // U and V at 0 are 128 below neutral. Their weights in green are negative, which lifts it to
  // 136, while red and blue fall below 0 and clamp.
  for (int x = 0; x < 4; ++x) *s.at(s.mem, 0, x, 0) = *s.at(s.mem, 0, x, 1) = 0, *s.at(s.mem, 1, x, 0) = 0;
  ASSERT_EQ(tav_ImageYuv420Semiplanar_toRgb888(&d.img, &s.img), 0u);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(d.at(0, 3 * x, 1), 0);
    EXPECT_EQ(d.at(0, 3 * x + 1, 1), 136);
    EXPECT_EQ(d.at(0, 3 * x + 2, 1), 0);
  }
}

TEST(YuvToRgb, BadInputWritesNothing) {
  Canvas s420(26, 8, 4, 1), s422p(23, 8, 4, 2), s444(29, 8, 4, 3);
  Canvas rgb(1, 8, 4, 4), small(1, 7, 4, 5), low(1, 8, 3, 6), c565(0, 8, 4, 7), four(3, 8, 4, 8);
  // Statuses first; every destination block is compared afterwards.
  auto check = [](Canvas&, uint32_t got, uint32_t want, const char* what) { EXPECT_EQ(got, want) << what; };
  std::vector<uint8_t> r0 = rgb.mem, s0 = small.mem, l0 = low.mem, c0 = c565.mem, f0 = four.mem;
  check(c565, tav_ImageYuv420Semiplanar_toUint8888(&c565.img, &s420.img), 0x80000010u, "565 dst");
  check(rgb, tav_ImageYuv422Interleaved_toRgb888(&rgb.img, &s422p.img), 0x80000010u, "planar into interleaved");
  check(small, tav_ImageYuv420Semiplanar_toRgb888(&small.img, &s420.img), 0x80000001u, "narrow dst");
  check(low, tav_ImageYuv422Planar_toRgb888(&low.img, &s422p.img), 0x80000001u, "low dst");
  check(four, tav_ImageYuv420Semiplanar_toUint8888(&four.img, &s422p.img), 0x80000001u, "wrong source");
  check(rgb, tav_ImageYuv420Semiplanar_toRgb888(&rgb.img, &s422p.img), 0x80000001u, "wrong source");
  check(four, tav_ImageYuv420Planar_toRgb888(&four.img, &s420.img), 0x80000001u, "wrong dst");
  // Right edge 10 lies beyond the 8 pixel wide images, and a refused rectangle must come back
  // unclipped.
  int32_t outside[4] = {0, 0, 10, 4};
  check(rgb, tav_ImageYuv420Semiplanar_toRgb888_withRect(&rgb.img, &s420.img, outside), 0x80000001u, "rect");
  EXPECT_EQ(outside[2], 10);
  tav_Image empty;
  tav_construct_Image(&empty, timg::arena());
  ASSERT_EQ(tav_Image_init(&empty, 0, 0, nullptr, 1), 0u);
  int32_t rect[4] = {0, 0, 4, 4};
  EXPECT_EQ(tav_ImageYuv444Interleaved_toRgb888_withRect(&empty, &s444.img, rect), 0u);
  // Left equals right, so there is no width. The destination is the empty one that succeeded just
  // above, so an empty rectangle is reported ahead of an empty destination.
  int32_t none[4] = {2, 2, 2, 4};
  EXPECT_EQ(tav_ImageYuv444Interleaved_toRgb888_withRect(&empty, &s444.img, none), 0x80000000u);
  // Null planes.
  tav_Image bare = s420.img;
  bare.plane1 = nullptr;
  check(rgb, tav_ImageYuv420Semiplanar_toRgb888(&rgb.img, &bare), 0x80000001u, "null chroma");
  EXPECT_EQ(rgb.mem, r0);
  EXPECT_EQ(small.mem, s0);
  EXPECT_EQ(low.mem, l0);
  EXPECT_EQ(c565.mem, c0);
  EXPECT_EQ(four.mem, f0);
  // An owned odd-width 4:2:0 source cannot hold its last chroma pair.
  tav_Image odd;
  tav_construct_Image(&odd, timg::arena());
  // Source and destination are both 7 wide, so the odd right edge is kept and pixel 6 needs chroma
  // bytes 6 and 7.
  ASSERT_EQ(tav_Image_init(&odd, 7, 4, nullptr, 26), 0u);
  EXPECT_EQ(tav_ImageYuv420Semiplanar_toRgb888(&small.img, &odd), 0x80000001u);
  tav_Image_init(&odd, 0, 0, nullptr, 255);
}

TEST(YuvToRgb, Yuv444InterleavedRectangleStaysInsideBothImages) {
  // A rectangle smaller than the source into a smaller destination: reads
  // are mapped by area and clamped, writes start at dst's corner.
  Canvas s(29, 9, 6, 1), d(1, 3, 2, 2);
  int32_t rect[4] = {4, 3, 9, 6};
  ASSERT_EQ(tav_ImageYuv444Interleaved_toRgb888_withRect(&d.img, &s.img, rect), 0u);
  std::vector<uint8_t> want = d.mem;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) {
      // The offset is added before scaling, so the first pixel maps to x = 4 * 9 / 3 = 12 and y =
      // 3 * 6 / 2 = 9, which clamp to 8 and 5. Later pixels map further out, so all six take the
      // source's last pixel.
      int sx = (4 + i) * 9 / 3, sy = (3 + j) * 6 / 2;
      sx = sx > 8 ? 8 : sx, sy = sy > 5 ? 5 : sy;
      int r, g, b;
      timg::refRgb(s.at(0, 3 * sx, sy), s.at(0, 3 * sx + 1, sy), s.at(0, 3 * sx + 2, sy), &r, &g, &b);
      uint8_t* px = d.at(want, 0, 3 * i, j);
      px[0] = (uint8_t)r, px[1] = (uint8_t)g, px[2] = (uint8_t)b;
    }
  EXPECT_EQ(timg::firstDiff(d.mem, want), "");
}

}  // namespace
