/*
 * Checks the conversion interface, whose entries are named after the target and choose the work
 * from the source's format. Two tests run an entry and the conversion it should reach on
 * destinations that start with equal bytes, then compare their whole memory, so both the route and
 * the untouched bytes are covered. The others cover refusals, plain copies when the formats agree
 * and the sizing of Bayer destinations.
 */
#include <gtest/gtest.h>

#include "image/image_testutil.h"
#include "image/tav_image_bayer.h"
#include "image/tav_image_conv.h"
#include "image/tav_image_rgb2x.h"
#include "image/tav_image_yuv2rgb.h"

namespace {

using timg::Canvas;
// The shape shared by the whole-image entries and the direct conversions in the table, which lets
// one loop call both.
typedef uint32_t (*Whole)(tav_Image*, const tav_Image*);

// Each entry picks the conversion named for the source's format: the entry
// and the direct call give the same status and the same bytes.
TEST(ConvInterface, RoutesEverySourceToItsConversion) {
  // dst and src are format codes. The codes vary within a family, such as 7, 5 and 3 for the
  // four-byte formats, whose conversions read the exact code from the image.
  struct R {
    Whole entry;
    uint32_t dst, src;
    Whole direct;
  } table[] = {
      {tav_Image_conv_toRgb565, 0, 1, tav_ImageRgb888_toRgb565},
      {tav_Image_conv_toRgb565, 0, 7, tav_ImageUint8888_toRgb565},
      {tav_Image_conv_toRgb888, 1, 5, tav_ImageUint8888_toRgb888},
      {tav_Image_conv_toRgb888, 1, 0, tav_ImageRgb565_toRgb888},
      {tav_Image_conv_toRgb888, 1, 18, tav_ImageYuv422Interleaved_toRgb888},
      {tav_Image_conv_toRgb888, 1, 23, tav_ImageYuv422Planar_toRgb888},
      {tav_Image_conv_toRgb888, 1, 24, tav_ImageYuv422Semiplanar_toRgb888},
      {tav_Image_conv_toRgb888, 1, 25, tav_ImageYuv420Planar_toRgb888},
      {tav_Image_conv_toRgb888, 1, 26, tav_ImageYuv420Semiplanar_toRgb888},
      {tav_Image_conv_toRgb888, 1, 27, tav_ImageYvu422Semiplanar_toRgb888},
      {tav_Image_conv_toRgb888, 1, 28, tav_ImageYvu420Semiplanar_toRgb888},
      {tav_Image_conv_toRgb888, 1, 29, tav_ImageYuv444Interleaved_toRgb888},
      {tav_Image_conv_toRgb888, 1, 39, tav_ImageBayer8_toRgb888},
      {tav_Image_conv_toRgb888, 1, 53, tav_ImageBayer16_toRgb888},
      {tav_Image_conv_toUint8888, 12, 1, tav_ImageRgb888_toUint8888},
      {tav_Image_conv_toUint8888, 12, 0, tav_ImageRgb565_toUint8888},
      {tav_Image_conv_toUint8888, 4, 16, tav_ImageYuv422Interleaved_toUint8888},
      {tav_Image_conv_toUint8888, 4, 23, tav_ImageYuv422Planar_toUint8888},
      {tav_Image_conv_toUint8888, 4, 24, tav_ImageYuv422Semiplanar_toUint8888},
      {tav_Image_conv_toUint8888, 4, 25, tav_ImageYuv420Planar_toUint8888},
      {tav_Image_conv_toUint8888, 4, 26, tav_ImageYuv420Semiplanar_toUint8888},
      {tav_Image_conv_toUint8888, 4, 27, tav_ImageYvu422Semiplanar_toUint8888},
      {tav_Image_conv_toUint8888, 4, 28, tav_ImageYvu420Semiplanar_toUint8888},
      {tav_Image_conv_toYuv422Interleaved, 21, 1, tav_ImageRgb888_toYuv422Interleaved},
      {tav_Image_conv_toYuv422Planar, 23, 1, tav_ImageRgb888_toYuv422Planar},
      {tav_Image_conv_toYuv422Planar, 23, 3, tav_ImageUint8888_toYuv422Planar},
      {tav_Image_conv_toYuv422Semiplanar, 24, 1, tav_ImageRgb888_toYuv422Semiplanar},
      {tav_Image_conv_toYuv422Semiplanar, 24, 9, tav_ImageUint8888_toYuv422Semiplanar},
      {tav_Image_conv_toYuv420Planar, 25, 1, tav_ImageRgb888_toYuv420Planar},
      {tav_Image_conv_toYuv420Planar, 25, 10, tav_ImageUint8888_toYuv420Planar},
      {tav_Image_conv_toYuv420Semiplanar, 26, 1, tav_ImageRgb888_toYuv420Semiplanar},
      {tav_Image_conv_toYuv420Semiplanar, 26, 11, tav_ImageUint8888_toYuv420Semiplanar},
      {tav_Image_conv_toYvu422Semiplanar, 27, 1, tav_ImageRgb888_toYvu422Semiplanar},
      {tav_Image_conv_toYvu422Semiplanar, 27, 13, tav_ImageUint8888_toYvu422Semiplanar},
      {tav_Image_conv_toYvu420Semiplanar, 28, 1, tav_ImageRgb888_toYvu420Semiplanar},
      {tav_Image_conv_toYvu420Semiplanar, 28, 14, tav_ImageUint8888_toYvu420Semiplanar},
  };
  uint32_t seed = 1;
  for (auto& r : table) {
    // a and b are built from the same seed and so start out equal; afterwards even bytes that
    // neither call wrote can be compared. The source has another seed, and the even size suits the
    // halved chroma planes.
    Canvas s(r.src, 10, 6, seed), a(r.dst, 10, 6, seed + 1), b(r.dst, 10, 6, seed + 1);
    seed += 2;
    // The direct call must succeed first, otherwise two equal failures would pass as a match.
    const uint32_t want = r.direct(&b.img, &s.img);
    ASSERT_EQ(want, 0u) << r.src << "->" << r.dst;
    EXPECT_EQ(r.entry(&a.img, &s.img), want) << r.src << "->" << r.dst;
    EXPECT_EQ(timg::firstDiff(a.mem, b.mem), "") << r.src << "->" << r.dst;
  }
  // 4:2:2 interleaved targets take RGB565 and four-byte sources whole.
  Canvas s565(0, 8, 4, 90), s4(6, 8, 4, 91), a(15, 8, 4, 92), b(15, 8, 4, 92);
  EXPECT_EQ(tav_Image_conv_toYuv422Interleaved(&a.img, &s565.img), 0u);
  EXPECT_EQ(tav_ImageRgb565_toYuv422Interleaved(&b.img, &s565.img, nullptr), 0u);
  EXPECT_EQ(a.mem, b.mem);
  // a and b can be reused as they are, since the first pair of calls has to leave them equal.
  EXPECT_EQ(tav_Image_conv_toYuv422Interleaved(&a.img, &s4.img), 0u);
  EXPECT_EQ(tav_ImageUint8888_toYuv422Interleaved(&b.img, &s4.img, nullptr), 0u);
  EXPECT_EQ(a.mem, b.mem);
}

TEST(ConvInterface, RefusalsTouchNothing) {
  // Two statuses are told apart: 0x80000001 when the destination's format is not one the entry
  // produces, 0x80000010 when the destination fits but the entry has no route for the source.
  // Source 40 gets the second, although tav_ImageBayer16_toRgb888WithParam accepts that format
  // when called directly.
  struct C {
    Whole entry;
    uint32_t dst, src, want;
  } table[] = {
      {tav_Image_conv_toRgb565, 1, 1, 0x80000001}, {tav_Image_conv_toRgb565, 1, 3, 0x80000001},
      {tav_Image_conv_toRgb888, 2, 1, 0x80000001}, {tav_Image_conv_toRgb888, 1, 2, 0x80000010},
      {tav_Image_conv_toRgb888, 1, 30, 0x80000010}, {tav_Image_conv_toRgb888, 1, 35, 0x80000010},
      {tav_Image_conv_toRgb888, 1, 40, 0x80000010}, {tav_Image_conv_toRgb888, 1, 56, 0x80000010},
      {tav_Image_conv_toUint8888, 3, 8, 0x80000010}, {tav_Image_conv_toUint8888, 1, 26, 0x80000001},
      {tav_Image_conv_toYuv422Interleaved, 15, 20, 0x80000010},
      {tav_Image_conv_toYuv422Interleaved, 23, 1, 0x80000001},
      {tav_Image_conv_toYuv420Planar, 25, 26, 0x80000010}, {tav_Image_conv_toYvu420Semiplanar, 26, 1, 0x80000001},
      {tav_Image_conv_toBayer8, 36, 2, 0x80000010},  {tav_Image_conv_toBayer8, 40, 1, 0x80000001},
      {tav_Image_conv_toBayer16, 36, 1, 0x80000001}, {tav_Image_conv_toUint8, 56, 1, 0x80000010},
      {tav_Image_conv_toUint8, 57, 56, 0x80000001},
  };
  uint32_t seed = 100;
  for (auto& c : table) {
    Canvas s(c.src, 8, 4, seed++), d(c.dst, 8, 4, seed++);
    // A snapshot of the canvas memory, since a refused call must not have written a single byte
    // first.
    auto before = d.mem;
    EXPECT_EQ(c.entry(&d.img, &s.img), c.want) << c.src << "->" << c.dst;
    EXPECT_EQ(d.mem, before) << c.src << "->" << c.dst;
  }
}

TEST(ConvInterface, SameFormatIsCopied) {
  const std::pair<uint32_t, Whole> cases[] = {{1u, tav_Image_conv_toRgb888},
                                              {26u, tav_Image_conv_toYuv420Semiplanar},
                                              {56u, tav_Image_conv_toUint8},
                                              {37u, tav_Image_conv_toBayer8},
                                              {5u, tav_Image_conv_toUint8888}};
  for (auto& fc : cases) {
    Canvas s(fc.first, 6, 4, 1), d(fc.first, 6, 4, 2);
    // Expected memory is the destination's own bytes with the source's row bytes laid over them,
    // plane by plane; anything between rows must keep what d held.
    auto want = d.mem;
    for (int p = 0; p < s.pl.count; ++p)
      for (int y = 0; y < s.pl.rows[p]; ++y)
        for (int i = 0; i < s.pl.rowBytes[p]; ++i) *d.at(want, p, i, y) = s.at(p, i, y);
    ASSERT_EQ(fc.second(&d.img, &s.img), 0u) << fc.first;
    EXPECT_EQ(timg::firstDiff(d.mem, want), "") << fc.first;
  }
  // The rectangle form copies the rectangle only.
  Canvas s(1, 6, 4, 3), d(1, 6, 4, 4);
  auto want = d.mem;
  // The rectangle is left, top, right, bottom with the last two exclusive: 2, 1, 5, 3 covers
  // columns 2 to 4 of rows 1 and 2, which are bytes 6 to 14.
  for (int y = 1; y < 3; ++y)
    for (int i = 3 * 2; i < 3 * 5; ++i) *d.at(want, 0, i, y) = s.at(0, i, y);
  int32_t rect[4] = {2, 1, 5, 3};
  ASSERT_EQ(tav_Image_conv_toRgb888_withRect(&d.img, &s.img, rect), 0u);
  EXPECT_EQ(timg::firstDiff(d.mem, want), "");
}

TEST(ConvInterface, RectangleReachesOnlyRectangleForms) {
  // A 4:2:0 source: only the rounded rectangle is converted.
  Canvas s(26, 8, 6, 1), a(1, 8, 6, 2), b(1, 8, 6, 2);
  // Each call needs a rectangle of its own because the rounded one is written back: left 3 and
  // right 7 both go down to even columns, 2 and 6, to match chroma shared by two pixels.
  int32_t r1[4] = {3, 1, 7, 5}, r2[4] = {3, 1, 7, 5};
  ASSERT_EQ(tav_Image_conv_toRgb888_withRect(&a.img, &s.img, r1), 0u);
  ASSERT_EQ(tav_ImageYuv420Semiplanar_toRgb888_withRect(&b.img, &s.img, r2), 0u);
  EXPECT_EQ(a.mem, b.mem);
  EXPECT_EQ(r1[0], 2);
  EXPECT_EQ(r1[2], 6);
  // A 4:2:2 planar source is converted whole, whatever the rectangle.
  Canvas p(23, 8, 6, 3), c(1, 8, 6, 4), e(1, 8, 6, 4);
  int32_t r3[4] = {2, 2, 4, 4};
  ASSERT_EQ(tav_Image_conv_toRgb888_withRect(&c.img, &p.img, r3), 0u);
  ASSERT_EQ(tav_ImageYuv422Planar_toRgb888(&e.img, &p.img), 0u);
  EXPECT_EQ(c.mem, e.mem);
}

TEST(ConvInterface, BayerTargetsInitialiseTheirDestination) {
  Canvas s(1, 7, 5, 1);
  tav_Image d;
  tav_construct_Image(&d, timg::arena());
  // The format alone picks the kind of mosaic; the size comes from the 7 x 5 source, rounded down
  // to even.
  ASSERT_EQ(tav_Image_init(&d, 0, 0, nullptr, 39), 0u);
  ASSERT_EQ(tav_Image_conv_toBayer8(&d, &s.img), 0u);
  EXPECT_EQ(d.width, 6);
  EXPECT_EQ(d.height, 4);
  ASSERT_EQ(tav_Image_init(&d, 0, 0, nullptr, 54), 0u);
  ASSERT_EQ(tav_Image_conv_toBayer16(&d, &s.img), 0u);
  EXPECT_EQ(d.format, 54u);
  ASSERT_EQ(tav_Image_init(&d, 0, 0, nullptr, 41), 0u);
  EXPECT_EQ(tav_Image_conv_toBayer16(&d, &s.img), 0x80000001u);  // only 16-bit mosaics are made
  tav_Image_init(&d, 0, 0, nullptr, 255);
}

}  // namespace
