// The converter's front end (rotation, slot table, checks of convert, seeds,
// draw rectangle, component offsets) and the fixed values of its colour
// arithmetic, sampling and dither, through convert and single kernels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "convert_testutil.h"
#include "jpeg/base/qjx_test_image.h"

using namespace conv_test;
using Fn = tav_qjx_ImageConverterExpandFunction;

namespace {

constexpr uint32_t kArg = 0x80000001u, kState = 0x80000002u, kUnsupported = 0x80000010u;

struct Conv {
  tav_qjx_ImageConverter c;
  Conv() { tav_qjx_construct_ImageConverter(&c, nullptr); }
  tav_qjx_Status init(uint32_t dstF, uint32_t srcF, int32_t deg = 0, int32_t dither = 0,
                      int32_t interp = 0, const uint32_t *pal = nullptr) {
    return tav_qjx_ImageConverter_init(&c, dstF, srcF, deg, dither, interp, pal);
  }
  tav_qjx_Status run(tav_qjx_Image *d, const tav_qjx_Image *s, int32_t sx = 32768, int32_t sy = 32768) {
    const int32_t rect[4] = {0, 0, 0, 0};
    return tav_qjx_ImageConverter_convert(&c, d, s, rect, sx, sy, 0, 0);
  }
};

// The first pixel of an image: its bytes (semiplanar: the luma byte, then the chroma pair).
void setRow(qjx_test::Image &im, const std::vector<uint8_t> &bytes) {
  const bool semi = im->format >= 24 && im->format <= 28;
  memcpy(im->plane0, bytes.data(), semi ? 1 : bytes.size());
  if (semi) memcpy(im->plane1, bytes.data() + 1, 2);
}

uint32_t gPal[256];

}  // namespace

TEST(Converter, RotationFromDegreesTruncates) {
  const int32_t cases[][2] = {{0, 0},    {90, 1},  {135, 1},  {180, 2},  {270, 3},  {360, 0},  {450, 1},
                              {45, 0},   {-45, 0}, {-90, -1}, {-180, -2}, {-270, -3}, {-360, 0}};
  for (const auto &c : cases) {
    Conv v;
    EXPECT_EQ(v.init(0, 0, c[0]), 0u);
    EXPECT_EQ(v.c.rotation, c[1]) << c[0];
  }
  // A negative quarter-turn count is refused by convert, nothing drawn.
  qjx_test::Image s(3, 3, 0), d(3, 3, 0);
  qjx_test::fillPlanes(d.get(), 3);
  const auto before = qjx_test::planeBytes(d.get());
  Conv v;
  v.init(0, 0, -90);
  v.c.srcWidth = v.c.srcHeight = 3;
  EXPECT_EQ(v.run(d.get(), s.get()), kArg);
  EXPECT_EQ(qjx_test::planeBytes(d.get()), before);
}

TEST(Converter, ConstructAndInitSetTheFields) {
  Conv v;
  EXPECT_EQ(v.c.dstFormat, 255u);
  EXPECT_EQ(v.c.srcFormat, 255u);
  EXPECT_EQ(v.c.kernel, nullptr);
  for (uint32_t s : v.c.seeds) EXPECT_EQ(s, 0u);
  // Unsupported destinations: settings stored, no kernel.
  for (uint32_t dstF : {4u, 255u, 56u}) {
    EXPECT_EQ(v.init(dstF, 0, 180, 7), kUnsupported);
    EXPECT_EQ(v.c.kernel, nullptr);
    EXPECT_EQ(v.c.rotation, 2);
    EXPECT_EQ(v.c.dither, 7);
    EXPECT_EQ(v.c.seeds[0], 0xDEADBEEFu);
    EXPECT_EQ(v.c.seeds[1], 0xFEE1BAADu);
    EXPECT_EQ(v.c.seeds[2], 0xBAADF00Du);
    EXPECT_EQ(v.c.seeds[3], 0xBADDCAFEu);
  }
  EXPECT_EQ(v.init(0, 4), kUnsupported);
  EXPECT_EQ(v.c.kernel, nullptr);
  // init leaves the source size alone.
  v.c.srcWidth = 5;
  v.init(0, 0);
  EXPECT_EQ(v.c.srcWidth, 5);
}

// The slot table over every pair and option: palette (none, given), interpolation
// (0, 1, 2), dither (-1, 0, 5).
TEST(Converter, SlotTableOverEveryPairAndOption) {
#define K(n) tav_qjx_ImageConverter_expand##n
#define NB(n) K(n), nullptr, K(n##_Bilinear), nullptr
#define NBD(n) K(n), K(n##_Dither), K(n##_Bilinear), K(n##_Bilinear_Dither)
  struct Pair {
    uint32_t src, dst;
    Fn n, d, b, bd;
  };
  const Pair pairs[] = {
      {0, 0, NB(Rgb565ToRgb565)},            {1, 0, NBD(Uint888ToRgb565)},
      {3, 0, NBD(Uint8888ToRgb565)},         {24, 0, NBD(Yuv422SemiplanarToRgb565)},
      {28, 0, NBD(Yuv420SemiplanarToRgb565)}, {29, 0, NBD(Yuv444InterleavedToRgb565)},
      {56, 0, NBD(Uint8ToRgb565)},
      {0, 2, NB(Rgb565ToUint888)},            {2, 1, NB(Uint888ToUint888)},
      {9, 1, NB(Uint8888ToUint888)},          {27, 2, NB(Yuv422SemiplanarToUint888)},
      {26, 1, NB(Yuv420SemiplanarToUint888)}, {29, 1, NB(Yuv444InterleavedToUint888)},
      {56, 2, NB(Index8ToUint888)},
      {0, 8, NB(Rgb565ToUint8888)},            {1, 3, NB(Uint888ToUint8888)},
      {8, 9, NB(Uint8888ToUint8888)},          {24, 8, NB(Yuv422SemiplanarToUint8888)},
      {26, 3, NB(Yuv420SemiplanarToUint8888)}, {29, 9, NB(Yuv444InterleavedToUint8888)},
      {56, 8, NB(Index8ToUint8888)},
      {0, 29, NB(Rgb565ToYuv444Interleaved)},            {2, 29, NB(Uint888ToYuv444Interleaved)},
      {3, 29, NB(Uint8888ToYuv444Interleaved)},          {27, 29, NB(Yuv422SemiplanarToYuv444Interleaved)},
      {28, 29, NB(Yuv420SemiplanarToYuv444Interleaved)}, {29, 29, NB(Yuv444InterleavedToYuv444Interleaved)},
      {56, 29, NB(Index8ToYuv444Interleaved)},
      {0, 24, NB(Rgb565ToYuv422Semiplanar)},  {1, 27, NB(Uint888ToYuv422Semiplanar)},
      {9, 24, NB(Uint8888ToYuv422Semiplanar)}, {56, 27, NB(Index8ToYuv422Semiplanar)},
      {0, 26, NB(Rgb565ToYuv420Semiplanar)},  {2, 28, NB(Uint888ToYuv420Semiplanar)},
      {3, 26, NB(Uint8888ToYuv420Semiplanar)}, {56, 28, NB(Index8ToYuv420Semiplanar)},
      {29, 24, NB(Yuv444InterleavedToYuv422Semiplanar)}, {27, 24, NB(Yuv422SemiplanarToYuv422Semiplanar)},
      {26, 27, NB(Yuv420SemiplanarToYuv422Semiplanar)},  {29, 28, NB(Yuv444InterleavedToYuv420Semiplanar)},
      {24, 26, NB(Yuv422SemiplanarToYuv420Semiplanar)},  {28, 26, NB(Yuv420SemiplanarToYuv420Semiplanar)},
  };
#undef NBD
#undef NB
#undef K
  for (const Pair &p : pairs) {
    for (const uint32_t *pal : {(const uint32_t *)nullptr, (const uint32_t *)gPal}) {
      for (int32_t interp : {0, 1, 2}) {
        for (int32_t dither : {-1, 0, 5}) {
          Fn want = interp == 1 ? (dither > 0 && p.bd ? p.bd : p.b) : (dither > 0 && p.d ? p.d : p.n);
          if (p.src == 56 && !pal) want = nullptr;
          Conv v;
          EXPECT_EQ(v.init(p.dst, p.src, 0, dither, interp, pal), want ? 0u : kUnsupported)
              << p.src << " " << p.dst << " " << interp << " " << dither;
          EXPECT_EQ(v.c.kernel, want) << p.src << " " << p.dst << " " << interp << " " << dither;
        }
      }
    }
  }
}

TEST(Converter, ConvertRefusesWhatItCannotDraw) {
  qjx_test::Image s(4, 3, 26), d(4, 3, 8), wrong(4, 3, 1), rgb(4, 3, 1);
  qjx_test::fillPlanes(d.get(), 1);
  const auto before = qjx_test::planeBytes(d.get());
  {  // no kernel installed
    Conv v;
    v.c.srcWidth = 4, v.c.srcHeight = 3;
    EXPECT_EQ(v.run(d.get(), s.get()), kState);
    v.init(8, 4);
    EXPECT_EQ(v.run(d.get(), s.get()), kState);
  }
  Conv v;
  ASSERT_EQ(v.init(8, 26), 0u);
  struct Case {
    int32_t w, h;
  };
  for (const Case c : {Case{0, 3}, Case{4, 0}, Case{-1, 3}, Case{4, -2}, Case{5, 3}, Case{4, 4}}) {
    v.c.srcWidth = c.w, v.c.srcHeight = c.h;
    EXPECT_EQ(v.run(d.get(), s.get()), kArg) << c.w << " " << c.h;
  }
  v.c.srcWidth = 4, v.c.srcHeight = 3;
  // Images of other kinds than init's.
  EXPECT_EQ(v.run(wrong.get(), s.get()), kArg);
  EXPECT_EQ(v.run(d.get(), rgb.get()), kArg);
  // A semiplanar source without its chroma plane; null images.
  tav_qjx_Image noChroma = *s.get();
  noChroma.plane1 = nullptr;
  EXPECT_EQ(v.run(d.get(), &noChroma), kArg);
  EXPECT_EQ(v.run(nullptr, s.get()), kArg);
  EXPECT_EQ(v.run(d.get(), nullptr), kArg);
  EXPECT_EQ(v.run(d.get(), s.get(), -32768, 32768), kArg);
  EXPECT_EQ(qjx_test::planeBytes(d.get()), before);
  // Another code of the same kind is fine.
  qjx_test::Image s28(4, 3, 28);
  EXPECT_EQ(v.run(d.get(), s28.get()), 0u);
}

// Convert draws the whole destination in the upright frame, with the scales
// exchanged for odd rotations; the kernel is the reference model's.
TEST(Converter, ConvertHandsTheKernelTheUprightFrame) {
  for (int32_t deg : {0, 90, 180, 270}) {
    qjx_test::Image s(9, 6, 3), d(deg % 180 ? 5 : 7, deg % 180 ? 7 : 5, 1), ref(d->width, d->height, 1);
    qjx_test::fillPlanes(s.get(), 4);
    Conv v;
    ASSERT_EQ(v.init(1, 3, deg, 0, 1), 0u);
    v.c.srcWidth = 8, v.c.srcHeight = 6;
    const int32_t sx = 32768 * 7 / 8 + 1, sy = 32768 * 5 / 6 + 1;
    const int32_t rect[4] = {2, 2, 3, 3};
    ASSERT_EQ(tav_qjx_ImageConverter_convert(&v.c, d.get(), s.get(), rect, deg % 180 ? sy : sx,
                                             deg % 180 ? sx : sy, 0, 0),
              0u);
    const Call c = {{0, 0, 7, 5}, {sx, sy, 8, 6, 8, 6}, uint32_t(deg / 90), 0, 0, 0, 0, nullptr};
    reference(ref.get(), s.get(), c, true, false);
    EXPECT_EQ(qjx_test::planeBytes(d.get()), qjx_test::planeBytes(ref.get())) << deg;
  }
}

TEST(Converter, DitherContinuesAcrossConvertsAndRestartsAtInit) {
  // With amplitude 256 the noise is s >> 5 of the draws s = 222, 226, 133, 9,
  // 91, 168: 6, 7, 4, 0, 2, 5 (green half of it). A channel of 8 - n then
  // packs to 1 and one of 7 - n to 0, so each pixel shows its noise exactly.
  const uint8_t noise[6] = {6, 7, 4, 0, 2, 5};
  for (int base : {8, 7}) {
    qjx_test::Image s(6, 1, 8), d(6, 1, 0);
    for (int i = 0; i < 6; i++) {
      uint8_t *p = s->plane0 + 4 * i;
      // Green packs by >> 2 and takes half the noise: 4 - n/2 packs to 1, 3 - n/2 to 0.
      p[0] = uint8_t(base - noise[i]), p[1] = uint8_t(base / 2 - noise[i] / 2), p[2] = p[0], p[3] = 0;
    }
    Conv v;
    ASSERT_EQ(v.init(0, 8, 0, 256), 0u);
    v.c.srcWidth = 6, v.c.srcHeight = 1;
    ASSERT_EQ(v.run(d.get(), s.get()), 0u);
    for (int i = 0; i < 6; i++) {
      const int p = d->plane0[2 * i] | d->plane0[2 * i + 1] << 8;
      const int want = base == 8 ? (1 << 11 | 1 << 5 | 1) : 0;
      EXPECT_EQ(p, want) << i;
    }
    // The seed moved on six times.
    uint32_t seed = 0xDEADBEEFu;
    for (int i = 0; i < 6; i++) seed = seed * 69069u + 1u;
    EXPECT_EQ(v.c.seeds[0], seed);
  }
  // A second convert draws other noise; after a new init the same again.
  qjx_test::Image s(16, 8, 1), d1(16, 8, 0), d2(16, 8, 0), d3(16, 8, 0);
  qjx_test::fillPlanes(s.get(), 3);
  Conv v;
  v.init(0, 1, 0, 3000);
  v.c.srcWidth = 16, v.c.srcHeight = 8;
  v.run(d1.get(), s.get());
  v.run(d2.get(), s.get());
  v.init(0, 1, 0, 3000);
  v.run(d3.get(), s.get());
  EXPECT_NE(qjx_test::planeBytes(d1.get()), qjx_test::planeBytes(d2.get()));
  EXPECT_EQ(qjx_test::planeBytes(d1.get()), qjx_test::planeBytes(d3.get()));
}

// Amplitudes past 16383 would overflow amplitude << 17; they act as 16383.
TEST(Converter, DitherAmplitudeIsBounded) {
  qjx_test::Image s(9, 4, 29), d1(9, 4, 0), d2(9, 4, 0);
  qjx_test::fillPlanes(s.get(), 8);
  for (uint32_t src : {29u, 26u, 8u}) {
    qjx_test::Image si(9, 4, src);
    qjx_test::fillPlanes(si.get(), 9);
    for (int32_t interp : {0, 1}) {
      Conv a, b;
      a.init(0, src, 0, 16383, interp);
      b.init(0, src, 0, 0x7FFFFFFF, interp);
      a.c.srcWidth = b.c.srcWidth = 9, a.c.srcHeight = b.c.srcHeight = 4;
      ASSERT_EQ(a.run(d1.get(), si.get()), 0u);
      ASSERT_EQ(b.run(d2.get(), si.get()), 0u);
      EXPECT_EQ(qjx_test::planeBytes(d1.get()), qjx_test::planeBytes(d2.get())) << src << interp;
    }
  }
}

TEST(Converter, AdjustDrawRectWidensEmptyExtents) {
  qjx_test::Image d(10, 20, 0);
  const int32_t cases[][9] = {{5, 5, 5, 9, 0, 5, 5, 6, 9},
                              {12, 0, 3, 0, 1, 12, 0, 13, 1},
                              {25, 0, 25, 4, 1, 25, 0, 20, 4}};
  for (const auto &c : cases) {
    int32_t r[4] = {c[0], c[1], c[2], c[3]};
    EXPECT_EQ(tav_qjx_ImageConverter_adjustDrawRect(r, d.get(), c[4]), 0u);
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), std::vector<int32_t>(c + 5, c + 9));
  }
}

TEST(Converter, ElementsOffsetsOfTheByteFormats) {
  const int32_t table[][5] = {{1, 0, 1, 2, -1},  {29, 0, 1, 2, -1}, {2, 2, 1, 0, -1}, {3, 2, 1, 0, 3},
                              {8, 0, 1, 2, 3},   {9, 3, 2, 1, 0},   {24, 0, 0, 1, -1}, {26, 0, 0, 1, -1},
                              {27, 0, 1, 0, -1}, {28, 0, 1, 0, -1}};
  for (const auto &t : table) {
    int32_t o[4];
    EXPECT_EQ(tav_qjx_ImageConverter_getElementsOffset(&o[0], &o[1], &o[2], &o[3], uint32_t(t[0])), 0u);
    EXPECT_EQ(std::vector<int32_t>(o, o + 4), std::vector<int32_t>(t + 1, t + 5)) << t[0];
  }
  for (uint32_t f : {0u, 56u, 4u, 255u}) {
    int32_t a = 7, c = 7;
    EXPECT_EQ(tav_qjx_ImageConverter_getElementsOffset(&a, nullptr, &c, nullptr, f), 0x80000000u);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(c, -1);
  }
}

// Fixed values of the colour arithmetic, one pixel each, through convert.
TEST(Converter, ColourValuesOfSinglePixels) {
  struct Case {
    uint32_t srcF, dstF;
    int32_t interp;
    std::vector<uint8_t> in, out;
  };
  gPal[7] = 0xC8332211u;  // bytes 0x11, 0x22, 0x33, 0xC8
  gPal[8] = 0xFFFF8040u;  // R 0x40, G 0x80, B 0xFF
  gPal[9] = 0xFFFF0000u;  // B 255, top byte set
  const std::vector<Case> cases = {
      {29, 1, 0, {255, 128, 255}, {255, 164, 255}},  // R limited from 433
      {29, 1, 0, {0, 0, 0}, {0, 135, 0}},
      {29, 1, 0, {128, 128, 128}, {128, 128, 128}},
      {29, 8, 0, {76, 85, 255}, {254, 0, 0, 0}},    // blue -1 limited; alpha 0
      {29, 8, 0, {16, 128, 128}, {16, 16, 16, 0}},  // no range expansion
      {29, 0, 0, {128, 128, 128}, {0x10, 0x84}},    // R5 16, G6 32, B5 16
      {29, 0, 0, {255, 128, 255}, {0x3F, 0xFD}},    // R5 31 (54 limited), G6 41, B5 31
      {29, 0, 0, {0, 0, 0}, {0x20, 0x04}},          // G6 33 only
      {0, 1, 0, {0xFF, 0xFF}, {248, 252, 248}},     // no replication of the top bits
      {0, 1, 1, {0xFF, 0xFF}, {252, 254, 252}},     // the half unit shows as +4/+2
      {0, 8, 1, {0, 0}, {4, 2, 4, 0}},
      {2, 0, 0, {0x10, 0x20, 0x30}, {0x02, 0x31}},  // BGR888: R5 6, G6 8, B5 2
      {1, 0, 0, {0x10, 0x20, 0x30}, {0x06, 0x11}},  // RGB888: R5 2, G6 8, B5 6
      {3, 0, 0, {0x10, 0x20, 0x30, 0x99}, {0x02, 0x31}},
      {9, 0, 0, {0xFF, 0x10, 0x20, 0x30}, {0x02, 0x31}},
      {56, 0, 0, {8}, {0x1F, 0x44}},
      {56, 8, 0, {7}, {0x11, 0x22, 0x33, 255}},  // top byte ignored, alpha 255
      {56, 2, 0, {7}, {0x33, 0x22, 0x11}},       // BGR888 holds B first
      {8, 9, 0, {1, 2, 3, 4}, {4, 3, 2, 1}},     // ABGR: alpha in byte 0, R in byte 3
      {3, 8, 0, {1, 2, 3, 4}, {3, 2, 1, 4}},
      {1, 3, 0, {1, 2, 3}, {3, 2, 1, 0}},
      {8, 29, 0, {255, 255, 255, 0}, {255, 128, 128}},
      {8, 29, 0, {0, 0, 0, 9}, {0, 128, 128}},
      {8, 29, 0, {255, 0, 0, 0}, {76, 84, 255}},
      {3, 29, 0, {255, 0, 0, 0}, {29, 255, 107}},  // BGRA: blue
      {1, 29, 0, {255, 0, 0}, {76, 84, 255}},
      {0, 29, 0, {0, 0}, {0, 128, 128}},
      {0, 29, 0, {0x10, 0x84}, {128, 128, 128}},   // fields 16, 32, 16
      {0, 29, 0, {0xFF, 0xFF}, {250, 126, 126}},   // widened 248, 252, 248
      {56, 29, 0, {9}, {29, 255, 107}},            // entry B 255 with the top byte set
      {28, 29, 0, {7, 200, 50}, {7, 50, 200}},     // YVU: V first in the pair
  };
  for (const Case &c : cases) {
    qjx_test::Image s(1, 1, c.srcF), d(1, 1, c.dstF);
    setRow(s, c.in);
    Conv v;
    ASSERT_EQ(v.init(c.dstF, c.srcF, 0, 0, c.interp, c.srcF == 56 ? gPal : nullptr), 0u);
    v.c.srcWidth = v.c.srcHeight = 1;
    ASSERT_EQ(v.run(d.get(), s.get()), 0u);
    EXPECT_EQ(std::vector<uint8_t>(d->plane0, d->plane0 + c.out.size()), c.out)
        << c.srcF << " -> " << c.dstF << " interp " << c.interp;
  }
}

// Semiplanar colour and the chroma of each luma row: YUV 4:2:0 rows 2k and
// 2k + 1 read chroma row k; the same chroma swapped within pairs as code 27
// gives the same picture as code 24.
TEST(Converter, SemiplanarChromaRowsAndOrders) {
  qjx_test::Image s(2, 4, 26), d(2, 4, 8);
  memset(s->plane0, 255, s->pitch0 * 4);
  const uint8_t pairs[2][2] = {{128, 255}, {0, 0}};  // U, V per chroma row
  for (int k = 0; k < 2; k++) memcpy(s->plane1 + k * s->pitch1, pairs[k], 2);
  for (int k = 0; k < 4; k++) s->plane0[k * s->pitch0] = s->plane0[k * s->pitch0 + 1] = uint8_t(k == 0 ? 255 : 0);
  Conv v;
  v.init(8, 26);
  v.c.srcWidth = 2, v.c.srcHeight = 4;
  ASSERT_EQ(v.run(d.get(), s.get()), 0u);
  const uint8_t want[4][4] = {{255, 164, 255, 0}, {178, 0, 0, 0}, {0, 135, 0, 0}, {0, 135, 0, 0}};
  for (int y = 0; y < 4; y++)
    EXPECT_EQ(0, memcmp(d->plane0 + y * d->pitch0, want[y], 4)) << y;
  // 24 against 27 with the pair bytes exchanged.
  qjx_test::Image a(7, 3, 24), b(7, 3, 27), da(7, 3, 0), db(7, 3, 0);
  qjx_test::fillPlanes(a.get(), 6);
  memcpy(b->plane0, a->plane0, a->pitch0 * 3);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 8; x += 2) {
      b->plane1[y * b->pitch1 + x] = a->plane1[y * a->pitch1 + x + 1];
      b->plane1[y * b->pitch1 + x + 1] = a->plane1[y * a->pitch1 + x];
    }
  for (int32_t interp : {0, 1}) {
    Conv va, vb;
    va.init(0, 24, 0, 0, interp);
    vb.init(0, 27, 0, 0, interp);
    va.c.srcWidth = vb.c.srcWidth = 7, va.c.srcHeight = vb.c.srcHeight = 3;
    va.run(da.get(), a.get());
    vb.run(db.get(), b.get());
    EXPECT_EQ(qjx_test::planeBytes(da.get()), qjx_test::planeBytes(db.get()));
  }
}

// The sampling's fixed cases, on single rows of distinct values.
TEST(Converter, NearestAndBilinearSamplingPositions) {
  qjx_test::Image s(8, 1, 56), d(4, 1, 8);
  for (int i = 0; i < 8; i++) s->plane0[i] = uint8_t(i);
  for (int i = 0; i < 256; i++) gPal[i] = uint32_t(i);
  struct Case {
    int32_t scale;
    int64_t offX;
    int32_t interp;
    int32_t fullW;
    uint8_t want[4];
  };
  const Case cases[] = {
      {65536, 0, 0, 8, {0, 0, 1, 1}},  {16384, 0, 0, 8, {0, 2, 4, 6}},
      {32768, 16384, 0, 8, {0, 0, 1, 2}},  // column -1 limited to 0
      {32768, -98304, 0, 8, {3, 4, 5, 6}},
  };
  for (const Case &c : cases) {
    Conv v;
    v.init(8, 56, 0, 0, c.interp, gPal);
    v.c.srcWidth = c.fullW, v.c.srcHeight = 1;
    const int32_t rect[4] = {0, 0, 0, 0};
    ASSERT_EQ(tav_qjx_ImageConverter_convert(&v.c, d.get(), s.get(), rect, c.scale, 32768, c.offX, 0), 0u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(d->plane0[4 * i], c.want[i]) << c.scale << " " << i;
  }
  // Bilinear twofold enlargement of A, B: A, (A + B + 1) >> 1, B, B.
  qjx_test::Image s2(2, 1, 29), d2(4, 1, 1);
  const uint8_t ab[6] = {10, 128, 128, 61, 128, 128};
  memcpy(s2->plane0, ab, 6);
  Conv v;
  v.init(1, 29, 0, 0, 1);
  v.c.srcWidth = 2, v.c.srcHeight = 1;
  ASSERT_EQ(v.run(d2.get(), s2.get(), 65536, 32768), 0u);
  const uint8_t want[4] = {10, 35, 61, 61};
  for (int i = 0; i < 4; i++) EXPECT_EQ(d2->plane0[3 * i + 1], want[i]) << i;
}

// Where the rotations put source pixels: a 3 x 2 source onto a 2 x 3 destination.
TEST(Converter, RotationWalksPlaceSourcePixels) {
  qjx_test::Image s(3, 2, 56);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) s->plane0[y * s->pitch0 + x] = uint8_t(10 * y + x);
  for (int i = 0; i < 256; i++) gPal[i] = uint32_t(i);
  struct Place {
    int sx, sy, col, row;
  };
  const struct {
    int32_t deg;
    int w, h;
    std::vector<Place> places;
  } cases[] = {{90, 2, 3, {{0, 0, 0, 2}, {2, 0, 0, 0}, {0, 1, 1, 2}}},
               {270, 2, 3, {{0, 0, 1, 0}, {0, 1, 0, 0}}},
               {180, 3, 2, {{0, 0, 2, 1}}}};
  for (const auto &c : cases) {
    qjx_test::Image d(c.w, c.h, 1);
    Conv v;
    v.init(1, 56, c.deg, 0, 0, gPal);
    v.c.srcWidth = 3, v.c.srcHeight = 2;
    ASSERT_EQ(v.run(d.get(), s.get()), 0u);
    for (const Place &p : c.places)
      EXPECT_EQ(d->plane0[p.row * d->pitch0 + 3 * p.col], 10 * p.sy + p.sx) << c.deg;
  }
}

// The chroma phase of the semiplanar nearest kernels: from column 0 at 1:1 the
// destination columns 0 to 4 read the pairs starting at 0, 2, 2, 4, 4; from
// column 1 the columns read 0, 2, 2, 4; on a source 4 wide column 3 reads the
// last pair.
TEST(Converter, SemiplanarChromaPhase) {
  qjx_test::Image s(8, 1, 24);
  memset(s->plane0, 128, 8);
  for (int k = 0; k < 4; k++) s->plane1[2 * k] = 128, s->plane1[2 * k + 1] = uint8_t(128 + 20 * k);
  struct Case {
    int32_t srcW;
    int64_t offX;
    std::vector<int> pairs;
  };
  for (const Case &c : {Case{8, 0, {0, 1, 1, 2, 2}}, Case{8, -32768, {0, 1, 1, 2}}, Case{4, 0, {0, 1, 1, 1}}}) {
    qjx_test::Image d(int(c.pairs.size()), 1, 1);
    Conv v;
    v.init(1, 24);
    v.c.srcWidth = c.srcW, v.c.srcHeight = 1;
    const int32_t rect[4] = {};
    ASSERT_EQ(tav_qjx_ImageConverter_convert(&v.c, d.get(), s.get(), rect, 32768, 32768, c.offX, 0), 0u);
    for (size_t i = 0; i < c.pairs.size(); i++) {
      const int vv = 20 * c.pairs[i];
      EXPECT_EQ(d->plane0[3 * i], std::min(255, 128 + ((45941 * vv) >> 15))) << c.offX << " " << i;
    }
  }
}

// Alpha: 0 from sources without alpha, 255 from the palette, the source's own
// from 32-bit sources (the top-left neighbour's when bilinear), and a source's
// alpha never shows in an RGB565 destination.
TEST(Converter, AlphaBytesBySourceKind) {
  for (uint32_t srcF : {0u, 1u, 2u, 24u, 26u, 29u, 56u, 3u, 9u}) {
    for (int32_t interp : {0, 1}) {
      qjx_test::Image s(5, 4, srcF), d(5, 4, 8);
      qjx_test::fillPlanes(s.get(), 3);
      Conv v;
      v.init(8, srcF, 0, 0, interp, gPal);
      v.c.srcWidth = 5, v.c.srcHeight = 4;
      ASSERT_EQ(v.run(d.get(), s.get()), 0u);
      const int ao = srcF == 3 ? 3 : 0;
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++) {
          const uint8_t a = d->plane0[y * d->pitch0 + 4 * x + 3];
          const uint8_t want = srcF == 56 ? 255 : (srcF == 3 || srcF == 9) ? s->plane0[y * s->pitch0 + 4 * x + ao] : 0;
          EXPECT_EQ(a, want) << srcF << " " << interp;
        }
    }
  }
  for (uint32_t srcF : {3u, 8u, 9u}) {
    for (int32_t interp : {0, 1}) {
      qjx_test::Image s(5, 4, srcF), d1(5, 4, 0), d2(5, 4, 0);
      qjx_test::fillPlanes(s.get(), 4);
      Conv v;
      v.init(0, srcF, 0, 0, interp);
      v.c.srcWidth = 5, v.c.srcHeight = 4;
      v.run(d1.get(), s.get());
      const int ao = srcF == 9 ? 0 : 3;
      for (int i = 0; i < 20; i++) s->plane0[(i / 5) * s->pitch0 + 4 * (i % 5) + ao] ^= 0x5A;
      v.run(d2.get(), s.get());
      EXPECT_EQ(qjx_test::planeBytes(d1.get()), qjx_test::planeBytes(d2.get()));
    }
  }
}

// Fixed values of the pair writers: luma per pixel, the chroma pair from the
// mean of two pixels or from the pixel the rules name.
TEST(Converter, PairWriterValues) {
  const std::vector<uint8_t> red = {255, 0, 0, 0}, blue = {0, 0, 255, 0}, green = {0, 255, 0, 0},
                             white = {255, 255, 255, 0};
  struct Case {
    uint32_t srcF, dstF;
    int32_t deg, interp, sw, sh;
    std::vector<std::vector<uint8_t>> px;  // source pixels, rows in order
    std::vector<uint8_t> luma, chroma;     // destination plane 0 rows, then the chroma pairs
  };
  const std::vector<Case> cases = {
      {0, 24, 0, 0, 2, 1, {{0x00, 0xF8}, {0x1F, 0x00}}, {74, 28}, {169, 179}},
      {0, 27, 0, 0, 2, 1, {{0x00, 0xF8}, {0x1F, 0x00}}, {74, 28}, {179, 169}},
      {8, 24, 0, 0, 2, 1, {red, blue}, {76, 29}, {170, 181}},
      {8, 26, 0, 0, 2, 2, {red, blue, green, white}, {76, 29, 149, 255}, {85, 74}},
      {8, 26, 0, 1, 2, 2, {red, blue, green, white}, {76, 29, 149, 255}, {170, 181}},
      {8, 28, 0, 0, 2, 2, {red, blue, green, white}, {76, 29, 149, 255}, {74, 85}},
      {8, 26, 90, 0, 2, 2, {red, blue, green, white}, {29, 255, 76, 149}, {84, 255}},
      {8, 26, 90, 1, 2, 2, {red, blue, green, white}, {29, 255, 76, 149}, {255, 107}},
      {8, 26, 270, 0, 4, 2, {red, blue, green, white, white, white, white, white}, {}, {84, 255, 43, 21}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.srcF << " -> " << c.dstF << " deg " << c.deg << " interp " << c.interp);
    qjx_test::Image s(c.sw, c.sh, c.srcF);
    const int bpp = c.srcF == 0 ? 2 : 4;
    for (size_t i = 0; i < c.px.size(); i++)
      memcpy(s->plane0 + (int(i) / c.sw) * s->pitch0 + (int(i) % c.sw) * bpp, c.px[i].data(), bpp);
    const bool odd = c.deg % 180 != 0;
    qjx_test::Image d(odd ? c.sh : c.sw, odd ? c.sw : c.sh, c.dstF);
    Conv v;
    ASSERT_EQ(v.init(c.dstF, c.srcF, c.deg, 0, c.interp), 0u);
    v.c.srcWidth = c.sw, v.c.srcHeight = c.sh;
    ASSERT_EQ(v.run(d.get(), s.get()), 0u);
    std::vector<uint8_t> luma, chroma;
    for (int y = 0; y < d->height; y++)
      luma.insert(luma.end(), d->plane0 + y * d->pitch0, d->plane0 + y * d->pitch0 + d->width);
    const int crows = c.dstF == 26 || c.dstF == 28 ? (d->height + 1) / 2 : d->height;
    for (int y = 0; y < crows; y++) chroma.insert(chroma.end(), d->plane1 + y * d->pitch1, d->plane1 + y * d->pitch1 + 2);
    if (!c.luma.empty()) EXPECT_EQ(luma, c.luma);
    EXPECT_EQ(chroma, c.chroma);
  }
}

// The YUV kinds into the semiplanar ones at 1:1: copies, pair orders exchanged
// between YUV and YVU codes, and the chroma rows that 4:2:2 and 4:2:0 trade.
TEST(Converter, YuvCopiesAtOneToOne) {
  const int W = 6, H = 4;
  auto chromaRow = [](qjx_test::Image &im, int r, bool swap) {
    std::vector<uint8_t> v(im->plane1 + r * im->pitch1, im->plane1 + r * im->pitch1 + W);
    if (swap)
      for (int i = 0; i < W; i += 2) std::swap(v[i], v[i + 1]);
    return v;
  };
  struct Case {
    uint32_t srcF, dstF;
    std::vector<int> rows;  // source chroma row of each destination chroma row
  };
  for (const Case &c : {Case{24, 24, {0, 1, 2, 3}}, Case{27, 24, {0, 1, 2, 3}}, Case{26, 26, {0, 1}},
                        Case{28, 26, {0, 1}}, Case{26, 27, {0, 0, 1, 1}}, Case{24, 28, {1, 3}}}) {
    qjx_test::Image s(W, H, c.srcF), d(W, H, c.dstF);
    qjx_test::fillPlanes(s.get(), c.srcF);
    Conv v;
    ASSERT_EQ(v.init(c.dstF, c.srcF), 0u);
    v.c.srcWidth = W, v.c.srcHeight = H;
    ASSERT_EQ(v.run(d.get(), s.get()), 0u);
    for (int y = 0; y < H; y++) EXPECT_EQ(0, memcmp(d->plane0 + y * d->pitch0, s->plane0 + y * s->pitch0, W));
    const bool swap = (c.srcF == 27 || c.srcF == 28) != (c.dstF == 27 || c.dstF == 28);
    for (size_t r = 0; r < c.rows.size(); r++)
      EXPECT_EQ(chromaRow(d, int(r), false), chromaRow(s, c.rows[r], swap)) << c.srcF << " -> " << c.dstF << " " << r;
  }
  // From 4:4:4 into 4:2:0: the pair of block (k, j) takes the means of source
  // pixels (2k, 2j) and (2k + 1, 2j) (nearest), or pixel (2k, 2j) alone (bilinear).
  qjx_test::Image s(W, H, 29);
  qjx_test::fillPlanes(s.get(), 5);
  for (int32_t interp : {0, 1}) {
    qjx_test::Image d(W, H, 26);
    Conv v;
    ASSERT_EQ(v.init(26, 29, 0, 0, interp), 0u);
    v.c.srcWidth = W, v.c.srcHeight = H;
    ASSERT_EQ(v.run(d.get(), s.get()), 0u);
    for (int y = 0; y < H; y++) EXPECT_EQ(d->plane0[y * d->pitch0 + 3], s->plane0[y * s->pitch0 + 9]);
    for (int j = 0; j < H / 2; j++)
      for (int k = 0; k < W / 2; k++) {
        const uint8_t *a = s->plane0 + 2 * j * s->pitch0 + 6 * k, *b = a + 3;
        for (int ch = 1; ch < 3; ch++) {
          const int want = interp ? a[ch] : (a[ch] + b[ch]) >> 1;
          EXPECT_EQ(d->plane1[j * d->pitch1 + 2 * k + ch - 1], want) << interp << " " << j << " " << k;
        }
      }
  }
}
