// The one-shot conversion and resize calls against the converter and the
// expander they wrap, with corner-marked and flat pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "jpeg/base/tav_qjx_format.h"
#include "jpeg/convert/tav_qjx_image_converter.h"
#include "jpeg/interface/tav_image_converter_call.h"
#include "jpeg/resize/tav_qjx_image_size_expander.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Four zeros select the whole image. A rectangle that is only partly zero, such as {0, 0, 0, 4},
// gets no such reading and is refused as empty.
const int32_t kWhole[4] = {0, 0, 0, 0};

Bytes noise(size_t n, uint32_t seed) {
  Bytes b(n);
  for (auto &v : b) {
    // The multiplication wraps modulo 2^32, so a seed gives the same bytes on every run. The top
    // byte is taken because the low bits of such a generator repeat quickly; the lowest one merely
    // alternates.
    seed = seed * 69069u + 1u;
    v = uint8_t(seed >> 24);
  }
  return b;
}

// The result borrows the vector's storage, so the vector must outlive it and must not be resized
// meanwhile. Rows are taken as tightly packed, and the null planes suit single-plane formats only.
RawImage packed(Bytes &b, uint32_t w, uint32_t h) { return RawImage{w, h, b.data(), nullptr, nullptr}; }

// Reference: the converter driven directly.
Bytes directConvert(uint32_t dw, uint32_t dh, uint32_t df, int dbpp, const RawImage &src, uint32_t sf,
                    int32_t code, int32_t sx, int32_t sy) {
  Bytes out(size_t(dw) * dh * size_t(dbpp));
  RawImage dr = packed(out, dw, dh);
  tav_qjx_Image d, s;
  tav_qjx_construct_Image(&d, nullptr);
  tav_qjx_construct_Image(&s, nullptr);
  // EXPECT, not ASSERT, here and below: a fatal assertion returns without a value, which does not
  // compile in a function returning Bytes.
  EXPECT_EQ(tav_qjx_IF_initImage(&d, &dr, df), 0u);
  EXPECT_EQ(tav_qjx_IF_initImage(&s, &src, sf), 0u);
  tav_qjx_ImageConverter c;
  tav_qjx_construct_ImageConverter(&c, nullptr);
  EXPECT_EQ(tav_qjx_ImageConverter_init(&c, df, sf, 0, 0, 0, nullptr), 0u);
  // Rotation and source size are plain fields, set between init and convert. The rotation is the
  // converter's own code, not degrees: the 90 degree call is compared with code 3.
  c.rotation = code;
  c.srcWidth = s.width;
  c.srcHeight = s.height;
  // Rectangles are left, top, right, bottom with the last two exclusive, so {0, 0, dw, dh} covers
  // the destination exactly.
  const int32_t rect[4] = {0, 0, int32_t(dw), int32_t(dh)};
  EXPECT_EQ(tav_qjx_ImageConverter_convert(&c, &d, &s, rect, sx, sy, 0, 0), 0u);
  return out;
}

TEST(ImageConverterCall, QuarterTurnRunsTheConverterWithCodeThreeAtUnitScale) {
  Bytes src = noise(640 * 480 * 3, 7);
  RawImage s = packed(src, 640, 480);
  Bytes dst(480 * 640 * 4);
  RawImage d = packed(dst, 480, 640);
  ASSERT_EQ(tavrel_ImageConverter_convert(&d, &s, "RGBA8888", "RGB888", kWhole, kWhole, 90, 0, 0, nullptr), 0u);
  // Format codes 8 and 1 pair with the names RGBA8888 and RGB888 above. Turned, the 640 x 480
  // source is already 480 x 640, so both scales are one, 32768 in Q15. Comparing whole buffers
  // also covers the alpha bytes.
  EXPECT_EQ(dst, directConvert(480, 640, 8, 4, s, 1, 3, 32768, 32768));
  // 90 degrees turns clockwise: the source's top-left pixel ends top-right.
  EXPECT_EQ(dst[(479) * 4 + 0], src[0]);
  EXPECT_EQ(dst[(479) * 4 + 1], src[1]);
  EXPECT_EQ(dst[(479) * 4 + 2], src[2]);
}

TEST(ImageConverterCall, SourceRectangleIsScaledToFillTheDestination) {
  Bytes src = noise(320 * 240 * 3, 11);
  RawImage s = packed(src, 320, 240);
  Bytes dst(200 * 100 * 3);
  RawImage d = packed(dst, 200, 100);
  // The right and bottom edges are exclusive, so this is 100 x 50 pixels filling 200 x 100: a
  // ratio of 2 on both axes. Destination column 5 reads source column 100 + 5 / 2 = 102.
  const int32_t sr[4] = {100, 100, 200, 150};
  ASSERT_EQ(tavrel_ImageConverter_convert(&d, &s, "RGB888", "RGB888", kWhole, sr, 0, 0, 0, nullptr), 0u);
  // Scale 65536 with nearest sampling: every source pixel doubled.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(dst[(size_t(y) * 200 + x) * 3 + k], src[(size_t(100 + y / 2) * 320 + 100 + x / 2) * 3 + k])
            << x << "," << y;
}

TEST(ImageConverterCall, DestinationRectangleLeavesTheRestAlone) {
  Bytes src(4 * 4 * 3, 200);
  RawImage s = packed(src, 4, 4);
  Bytes dst(10 * 8 * 3, 0);
  RawImage d = packed(dst, 10, 8);
  // The rectangle is 4 x 4, the size of the source, so nothing is scaled and only the placement is
  // tested.
  const int32_t dr[4] = {2, 3, 6, 7};
  ASSERT_EQ(tavrel_ImageConverter_convert(&d, &s, "RGB888", "RGB888", dr, kWhole, 0, 0, 0, nullptr), 0u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      // Half-open bounds again: columns 2 to 5 and rows 3 to 6 are written, 16 pixels. The others
      // must keep the zero they were filled with.
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
      ASSERT_EQ(dst[(size_t(y) * 10 + x) * 3], inside ? 200 : 0) << x << "," << y;
    }
}

// Corner marks through every rotation: the mark at the source's top-left
// lands in the corner a clockwise turn of that many degrees takes it to.
TEST(ImageConverterCall, CornerMarkFollowsEveryRotation) {
  struct Case {
    int degrees;
    int cx, cy;  // corner index of the destination (0 left/top, 1 right/bottom)
  } cases[] = {{0, 0, 0}, {90, 1, 0}, {180, 1, 1}, {270, 0, 1}, {360, 0, 0}, {450, 1, 0}};
  const uint32_t sw = 40, sh = 30;
  Bytes src(sw * sh * 3, 20);
  // Only the first channel carries the 4 x 4 mark, 250 against a ground of 20.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src[(size_t(y) * sw + x) * 3] = 250;
  RawImage s = packed(src, sw, sh);
  for (const Case &c : cases) {
    // An odd number of quarter turns swaps the sides. 450 / 90 = 5 is odd, so that case needs a 30
    // x 40 destination just as 90 does.
    const bool odd = (c.degrees / 90) & 1;
    const uint32_t dw = odd ? sh : sw, dh = odd ? sw : sh;
    Bytes dst(dw * dh * 3, 0);
    RawImage d = packed(dst, dw, dh);
    ASSERT_EQ(tavrel_ImageConverter_convert(&d, &s, "RGB888", "RGB888", kWhole, kWhole, c.degrees, 0, 0, nullptr),
              0u);
    // The probe sits one pixel in from both edges. At 90 degrees dw is 30, so it reads column 28,
    // row 1, within the mark's columns 26 to 29.
    const int x = c.cx ? int(dw) - 2 : 1, y = c.cy ? int(dh) - 2 : 1;
    EXPECT_EQ(dst[(size_t(y) * dw + x) * 3], 250) << c.degrees;
    // The diagonally opposite corner must still show the ground, which rules out a picture filled
    // with the mark's value.
    const int ox = c.cx ? 1 : int(dw) - 2, oy = c.cy ? 1 : int(dh) - 2;
    EXPECT_EQ(dst[(size_t(oy) * dw + ox) * 3], 20) << c.degrees;
  }
}

// A flat colour converted into each destination family and back stays the
// colour (within the rounding of YUV and RGB565), at every rotation.
TEST(ImageConverterCall, FlatColourSurvivesEveryFormatPairAndRotation) {
  struct Fmt {
    const char *name;
    // Largest allowed difference per channel after the round trip. RGB565 needs the most room
    // because it drops low bits: 50 without its lowest three becomes 48.
    int tolerance;
  } fmts[] = {{"RGB888", 0},       {"BGR888", 0},        {"RGBA8888", 0},      {"BGRA8888", 0},
              {"RGB565", 8},       {"YUV444_YUV", 3},    {"YUV420_SEMIPLANAR", 3}, {"YUV422_SEMIPLANAR", 3},
              {"YVU420_SEMIPLANAR", 3}};
  const uint32_t w = 16, h = 12;
  Bytes src(w * h * 3);
  for (size_t i = 0; i < src.size(); i += 3) src[i] = 200, src[i + 1] = 100, src[i + 2] = 50;
  RawImage s = packed(src, w, h);
  for (const Fmt &f : fmts) {
    for (int deg : {0, 90, 180, 270}) {
      const bool odd = (deg / 90) & 1;
      const uint32_t mw = odd ? h : w, mh = odd ? w : h;
      const uint32_t code = tav_qjx_IF_getImageFormat(f.name);
      ASSERT_NE(code, 255u) << f.name;
      // Sized by the format's own rule, since the intermediate formats differ in bytes per pixel
      // and in planes.
      Bytes mid(tav_qjx_Image_getSize(int32_t(mw), int32_t(mh), code, 0), 0);
      RawImage m{mw, mh, mid.data(), nullptr, nullptr};
      // Semiplanar formats keep chroma in a second plane, which must be pointed to explicitly.
      // Here it lies in the same buffer, at the offset the size call gives for selector 2.
      if (tav_qjx_Image_isYuvSemiplanar(code) || tav_qjx_Image_isYvuSemiplanar(code))
        m.plane1 = mid.data() + tav_qjx_Image_getSize(int32_t(mw), int32_t(mh), code, 2);
      ASSERT_EQ(tavrel_ImageConverter_convert(&m, &s, f.name, "RGB888", kWhole, kWhole, deg, 0, 0, nullptr), 0u)
          << f.name << " " << deg;
      Bytes back(mw * mh * 3, 0);
      RawImage b = packed(back, mw, mh);
      // The way back does not rotate, so its destination keeps the intermediate's sides. With a
      // flat colour, pixel positions need no undoing.
      ASSERT_EQ(tavrel_ImageConverter_convert(&b, &m, "RGB888", f.name, kWhole, kWhole, 0, 0, 1, nullptr), 0u)
          << f.name;
      for (size_t i = 0; i < back.size(); i += 3) {
        ASSERT_NEAR(back[i], 200, f.tolerance) << f.name << " " << deg;
        ASSERT_NEAR(back[i + 1], 100, f.tolerance) << f.name << " " << deg;
        ASSERT_NEAR(back[i + 2], 50, f.tolerance) << f.name << " " << deg;
      }
    }
  }
}

TEST(ImageConverterCall, RefusesBadArgumentsAndRectanglesOutsideTheImages) {
  Bytes a(8 * 8 * 3), b(8 * 8 * 3);
  RawImage d = packed(a, 8, 8), s = packed(b, 8, 8);
  // Valid pixels but zero width, so the size alone must cause the refusal.
  RawImage empty{0, 8, a.data(), nullptr, nullptr};
  auto call = [&](const RawImage *dd, const RawImage *ss, const char *df, const char *sf, const int32_t *dr,
                  const int32_t *sr, int deg) {
    return tavrel_ImageConverter_convert(dd, ss, df, sf, dr, sr, deg, 0, 0, nullptr);
  };
  EXPECT_EQ(call(nullptr, &s, "RGB888", "RGB888", kWhole, kWhole, 0), 0x80000001u);
  EXPECT_EQ(call(&d, &empty, "RGB888", "RGB888", kWhole, kWhole, 0), 0x80000001u);
  EXPECT_EQ(call(&d, &s, nullptr, "RGB888", kWhole, kWhole, 0), 0x80000001u);
  EXPECT_EQ(call(&d, &s, "RGB888", "NOPE", kWhole, kWhole, 0), 0x80000001u);
  EXPECT_EQ(call(&d, &s, "RGB888", "RGB888", nullptr, kWhole, 0), 0x80000001u);
  // In order: negative left, negative top, right past 8, bottom past 8, no width, no height,
  // reversed edges, and no width at the origin.
  const int32_t bad[][4] = {{-1, 0, 4, 4}, {0, -2, 4, 4}, {0, 0, 9, 4}, {0, 0, 4, 9},
                            {3, 0, 3, 4},  {0, 5, 4, 5},  {5, 0, 4, 4}, {0, 0, 0, 4}};
  for (const auto &r : bad) {
    // Each rectangle is tried on both sides with the other side whole, so a check missing on one
    // side shows.
    EXPECT_EQ(call(&d, &s, "RGB888", "RGB888", r, kWhole, 0), 0x80000001u) << r[0] << r[1] << r[2] << r[3];
    EXPECT_EQ(call(&d, &s, "RGB888", "RGB888", kWhole, r, 0), 0x80000001u) << r[0] << r[1] << r[2] << r[3];
  }
  // Failures past the arguments give the general failure only.
  EXPECT_EQ(call(&d, &s, "RGB888", "RGB888", kWhole, kWhole, -90), 0x80000000u);
  // This name passes the lookup that stops "NOPE", so the failure comes later and has the other
  // status.
  EXPECT_EQ(call(&d, &s, "YUV422_YUYV", "RGB888", kWhole, kWhole, 0), 0x80000000u);
}

// The scale is destination over source times 32768: 150 / 100 gives 49152 and 50 / 100 gives
// 16384. One call thus enlarges across and reduces down.
TEST(ResizerCall, ScalesAreTheSizeRatiosInQ15) {
  Bytes src = noise(100 * 100 * 3, 3);
  RawImage s = packed(src, 100, 100);
  Bytes dst(150 * 50 * 3);
  RawImage d = packed(dst, 150, 50);
  ASSERT_EQ(tavrel_Resizer_resize(&d, &s, "RGB888"), 0u);
  // Reference: the bilinear expander at sx = 49152, sy = 16384.
  Bytes ref(150 * 50 * 3);
  RawImage r = packed(ref, 150, 50);
  tav_qjx_Image di, si;
  tav_qjx_construct_Image(&di, nullptr);
  tav_qjx_construct_Image(&si, nullptr);
  ASSERT_EQ(tav_qjx_IF_initImage(&di, &r, 1), 0u);
  ASSERT_EQ(tav_qjx_IF_initImage(&si, &s, 1), 0u);
  tav_qjx_ImageSizeExpander e;
  tav_qjx_construct_ImageSizeExpander(&e, nullptr);
  ASSERT_EQ(tav_qjx_ImageSizeExpander_init(&e, 1, 1, 0), 0u);
  // As with the converter, the source size is set by hand after init and before the expansion.
  e.srcWidth = 100;
  e.srcHeight = 100;
  const int32_t rect[4] = {0, 0, 150, 50};
  ASSERT_EQ(tav_qjx_ImageSizeExpander_expand2(&e, &di, &si, rect, 49152, 16384, 0, 0, 0), 0u);
  EXPECT_EQ(dst, ref);
}

TEST(ResizerCall, FlatPicturesStayFlatInEveryFormat) {
  for (const char *name : {"RGB888", "RGBA8888", "RGB565", "YUV444_YUV"}) {
    const uint32_t code = tav_qjx_IF_getImageFormat(name);
    // Equal bytes make equal pixels in each of these formats, so one fill value serves them all.
    // The ratio 13 / 20 is 21299.2 in Q15, so the vertical scale is not exact either.
    Bytes src(tav_qjx_Image_getSize(30, 20, code, 0), 77), dst(tav_qjx_Image_getSize(45, 13, code, 0), 0);
    RawImage s = packed(src, 30, 20), d = packed(dst, 45, 13);
    ASSERT_EQ(tavrel_Resizer_resize(&d, &s, name), 0u) << name;
    for (uint8_t v : dst) ASSERT_NEAR(v, 77, 1) << name;  // the bilinear weights truncate
  }
}

TEST(ResizerCall, RefusesBadArguments) {
  Bytes a(64 * 3);
  RawImage d = packed(a, 8, 8), zero{8, 0, a.data(), nullptr, nullptr};
  EXPECT_EQ(tavrel_Resizer_resize(nullptr, &d, "RGB888"), 0x80000001u);
  EXPECT_EQ(tavrel_Resizer_resize(&d, &zero, "RGB888"), 0x80000001u);
  EXPECT_EQ(tavrel_Resizer_resize(&d, &d, nullptr), 0x80000001u);
  EXPECT_EQ(tavrel_Resizer_resize(&d, &d, "RGB9"), 0x80000001u);
  EXPECT_EQ(tavrel_Resizer_resize(&d, &d, "INT32"), 0x80000000u);  // no kernel for it
}

// 65536 * 32768 is 2^31, one more than a signed 32-bit integer holds, while 65535 * 32768 =
// 2147450880 still fits.
TEST(ResizerCall, SidesPastTheQ15RangeAreRefused) {
  // Q15 positions of 65536 rows or columns leave 32 bits: refused before
  // any pixel is touched; 65535 is still drawn.
  struct Case {
    uint32_t sw, sh, dw, dh, status;
  };
  for (const Case &k : {Case{65536, 1, 1, 1, 0x80000001u}, Case{1, 65536, 1, 1, 0x80000001u},
                        Case{1, 1, 65536, 1, 0x80000001u}, Case{1, 1, 1, 65536, 0x80000001u},
                        Case{65535, 1, 4, 1, 0u}, Case{1, 2, 1, 65535, 0u}}) {
    // The 9 marks untouched destination bytes. It is far enough from the source's 50 that a pixel
    // left undrawn fails the accepted cases too.
    Bytes src(size_t(k.sw) * k.sh * 3, 50), dst(size_t(k.dw) * k.dh * 3, 9);
    RawImage s = packed(src, k.sw, k.sh), d = packed(dst, k.dw, k.dh);
    EXPECT_EQ(tavrel_Resizer_resize(&d, &s, "RGB888"), k.status) << k.sw << "x" << k.sh << " " << k.dw << "x" << k.dh;
    if (k.status != 0) {
      EXPECT_EQ(dst, Bytes(dst.size(), 9));
    } else {
      for (uint8_t v : dst) ASSERT_NEAR(v, 50, 1);  // a flat picture stays flat (weights truncate)
    }
  }
}

}  // namespace
