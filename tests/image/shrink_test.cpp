#include <gtest/gtest.h>

#include <cstring>

#include "image/image_testutil.h"
#include "image/tav_image_shrink.h"

namespace {

using timg::Canvas;
typedef uint32_t (*Member)(tav_Image*, const tav_Image*, const int32_t*, uint32_t);

// Luminance sample of source pixel (X, Y) for the non-Bayer families.
uint32_t lum(const Canvas& s, int64_t X, int64_t Y) {
  const uint32_t f = s.img.format;
  if (f == 0) {
    uint16_t w;
    std::memcpy(&w, &s.mem[s.off[0] + Y * s.pitch[0] + 2 * X], 2);
    return 4 * ((w >> 5) & 63);
  }
  if (f == 1 || f == 2) return s.at(0, 3 * X + 1, Y);
  if (f >= 3 && f <= 14) {
    int b, g, r, a;
    timg::fourBytePositions(f, &b, &g, &r, &a);
    return s.at(0, 4 * X + g, Y);
  }
  if (f >= 15 && f <= 22) {
    static const int y0[8] = {0, 0, 0, 0, 1, 1, 2, 2}, y1[8] = {2, 2, 1, 1, 3, 3, 3, 3};
    return s.at(0, (X / 2) * 4 + ((X & 1) ? y1[f - 15] : y0[f - 15]), Y);
  }
  if (f >= 29 && f <= 34) return s.at(0, 3 * X + (int)((f - 29) / 2), Y);
  return s.at(0, X, Y);
}

// Expected output of the luminance rules; maxSpecial is the largest factor
// with its own rule.
std::vector<uint8_t> refShrink(const Canvas& s, const int* r, uint32_t f, uint32_t maxSpecial = 4) {
  const int64_t L = (s.img.format >= 15 && s.img.format <= 22) ? (r[0] & ~1) : r[0];
  const int w = (r[2] - r[0]) / (int)f, h = (r[3] - r[1]) / (int)f;
  auto p = [&](int64_t x, int64_t y) { return lum(s, L + x, r[1] + y); };
  std::vector<uint8_t> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int64_t a = (int64_t)f * x, b = (int64_t)f * y;
      uint32_t v;
      if (f == 1 || f > maxSpecial) v = p(a, b);
      else if (f == 2) v = (p(a, b) + p(a + 1, b + 1)) >> 1;
      else v = (p(a, b) + p(a + 2, b) + p(a, b + 2) + p(a + 2, b + 2)) >> 2;
      out.push_back((uint8_t)v);
    }
  return out;
}

std::vector<uint8_t> result(const tav_Image& d) {
  std::vector<uint8_t> out;
  for (int y = 0; y < d.height; ++y) out.insert(out.end(), d.plane0 + y * d.pitch0, d.plane0 + y * d.pitch0 + d.width);
  return out;
}

struct Dst {
  Dst() { tav_construct_Image(&img, timg::arena()); }
  ~Dst() { tav_Image_init(&img, 0, 0, nullptr, 255); }
  tav_Image img;
};

TEST(LumaShrink, EveryFamilyAndFactorAgainstReference) {
  const uint32_t formats[] = {56, 23, 25, 26, 28, 35, 1, 3, 9, 12, 0, 15, 17, 19, 21, 29, 31, 33};
  const int rects[][4] = {{3, 2, 44, 15}, {0, 0, 45, 16}, {5, 1, 40, 14}};
  uint32_t seed = 1;
  for (uint32_t fmt : formats)
    for (auto& r : rects)
      for (uint32_t f = 1; f <= 7; ++f) {
        Canvas s(fmt, 45, 16, seed++);
        Dst d;
        // A block of the result's size is kept; the bytes behind the result are canaries.
        const int w = (r[2] - r[0]) / (int)f, h = (r[3] - r[1]) / (int)f;
        ASSERT_EQ(tav_Image_init(&d.img, w, h, nullptr, 56), 0u);
        uint8_t* block = d.img.plane0;
        timg::fillSlack(d.img, (size_t)w * h);
        ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, r, f), 0u) << fmt << " f" << f;
        EXPECT_EQ(d.img.plane0, block);
        EXPECT_TRUE(timg::slackIntact(d.img, (size_t)w * h)) << fmt << " f" << f;
        EXPECT_EQ(d.img.format, 56u);
        EXPECT_EQ(d.img.width, (r[2] - r[0]) / (int)f);
        EXPECT_EQ(d.img.height, (r[3] - r[1]) / (int)f);
        EXPECT_EQ(d.img.pitch0, d.img.width);
        EXPECT_EQ(result(d.img), refShrink(s, r, f)) << "format " << fmt << " f " << f << " left " << r[0];
      }
  // Members called directly: BGR888 as RGB888, and the 4:4:4 planar member
  // with its own rules for factors 1 and 2 only.
  for (uint32_t f = 1; f <= 5; ++f) {
    const int r[4] = {1, 1, 44, 15};
    Canvas bgr(2, 45, 16, seed++), p444(35, 45, 16, seed++);
    Dst a, b;
    ASSERT_EQ(tav_ImageRgb888_toYUint8Shrink(&a.img, &bgr.img, r, f), 0u);
    EXPECT_EQ(result(a.img), refShrink(bgr, r, f));
    ASSERT_EQ(tav_ImageYuv444Planar_toYUint8Shrink(&b.img, &p444.img, r, f), 0u);
    EXPECT_EQ(result(b.img), refShrink(p444, r, f, 2)) << f;
  }
}

TEST(LumaShrink, Examples) {
  Canvas s(56, 4, 2, 1);
  const uint8_t rows[2][4] = {{10, 20, 30, 40}, {50, 60, 70, 80}};
  for (int y = 0; y < 2; ++y) std::memcpy(s.at(s.mem, 0, 0, y), rows[y], 4);
  Dst d;
  const int all[4] = {0, 0, 4, 2};
  ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, all, 2), 0u);
  EXPECT_EQ(result(d.img), (std::vector<uint8_t>{35, 55}));
  *s.at(s.mem, 0, 0, 0) = 1, *s.at(s.mem, 0, 1, 1) = 2;
  const int cell[4] = {0, 0, 2, 2};
  ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, cell, 2), 0u);
  EXPECT_EQ(result(d.img), (std::vector<uint8_t>{1}));

  // Rectangle narrower or lower than the factor: empty result, no block.
  EXPECT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, all, 3), 0x80000004u);
  EXPECT_EQ(d.img.plane0, nullptr);
  EXPECT_EQ(d.img.width, 1);
  EXPECT_EQ(d.img.height, 0);

  // Ten columns at f = 3: three outputs, the tenth column is never used.
  Canvas t(56, 10, 3, 2);
  const int ten[4] = {0, 0, 10, 3};
  ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &t.img, ten, 3), 0u);
  EXPECT_EQ(d.img.width, 3);
  EXPECT_EQ(d.img.plane0[2], (t.at(0, 6, 0) + t.at(0, 8, 0) + t.at(0, 6, 2) + t.at(0, 8, 2)) >> 2);

  // A destination that already owns a block of the result size keeps it.
  ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &t.img, ten, 1), 0u);
  uint8_t* block = d.img.plane0;
  ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &t.img, ten, 1), 0u);
  EXPECT_EQ(d.img.plane0, block);

  // RGB565 green fields.
  for (uint16_t word : {0xFFFF, 0x07E0, 0xF81F}) {
    Canvas c(0, 8, 8, 3);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) std::memcpy(c.at(c.mem, 0, 2 * x, y), &word, 2);
    const int r[4] = {0, 0, 8, 8};
    for (uint32_t f = 1; f <= 6; ++f) {
      ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &c.img, r, f), 0u);
      for (uint8_t v : result(d.img)) EXPECT_EQ(v, word == 0xF81F ? 0 : 252) << f;
    }
  }

  // YUYV with an odd left: the window starts at the pair boundary.
  Canvas y(15, 4, 1, 4);
  const uint8_t row[8] = {11, 90, 12, 91, 13, 92, 14, 93};
  std::memcpy(y.at(y.mem, 0, 0, 0), row, 8);
  const int odd[4] = {1, 0, 4, 1};
  ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &y.img, odd, 1), 0u);
  EXPECT_EQ(result(d.img), (std::vector<uint8_t>{11, 12, 13}));

  // UYVY at f = 3: pixels 0 and 2 (bytes 1, 5), then 3 and 5 (bytes 7, 11).
  Canvas u(20, 6, 3, 5);
  const int six[4] = {0, 0, 6, 3};
  ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &u.img, six, 3), 0u);
  EXPECT_EQ(d.img.plane0[0], (u.at(0, 1, 0) + u.at(0, 5, 0) + u.at(0, 1, 2) + u.at(0, 5, 2)) >> 2);
  EXPECT_EQ(d.img.plane0[1], (u.at(0, 7, 0) + u.at(0, 11, 0) + u.at(0, 7, 2) + u.at(0, 11, 2)) >> 2);

  // ABRG8888: luminance is byte 3.
  Canvas a(10, 2, 1, 6);
  const int px[4] = {0, 0, 2, 1};
  ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &a.img, px, 1), 0u);
  EXPECT_EQ(d.img.plane0[1], a.at(0, 7, 0));
}

TEST(LumaShrink, RefusalsAndStatuses) {
  Canvas s(56, 8, 8, 1), bgr(2, 8, 8, 2), i32(57, 8, 8, 3), none(58, 8, 8, 4), u8(56, 8, 8, 5);
  const int r[4] = {0, 0, 8, 8};
  Dst d;
  ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, r, 2), 0u);
  uint8_t* block = d.img.plane0;
  EXPECT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, r, 0), 0x80000001u);
  EXPECT_EQ(tav_Image_toYUint8Shrink(&d.img, &bgr.img, r, 2), 0x80000010u);
  EXPECT_EQ(tav_Image_toYUint8Shrink(&d.img, &i32.img, r, 2), 0x80000010u);
  EXPECT_EQ(tav_Image_toYUint8Shrink(&d.img, &none.img, r, 2), 0x80000010u);
  const int outside[4] = {0, 0, 9, 8}, reversed[4] = {4, 0, 2, 8}, negative[4] = {-2, 0, 4, 8};
  EXPECT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, outside, 2), 0x80000001u);
  EXPECT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, reversed, 2), 0x80000001u);
  EXPECT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, negative, 2), 0x80000001u);
  EXPECT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, nullptr, 2), 0x80000001u);
  EXPECT_EQ(d.img.plane0, block);
  EXPECT_EQ(d.img.width, 4);
  // Wrong codes given to the checking members: refused after the set-up.
  EXPECT_EQ(tav_ImageYuv422Interleaved_toYUint8Shrink(&d.img, &u8.img, r, 4), 0x80000001u);
  EXPECT_EQ(d.img.width, 2);
  EXPECT_EQ(tav_ImageYuv444Interleaved_toYUint8Shrink(&d.img, &u8.img, r, 1), 0x80000001u);
  EXPECT_EQ(d.img.width, 8);
  // A member given factor 0 directly: empty result.
  EXPECT_EQ(tav_ImageUint8_toYUint8Shrink(&d.img, &s.img, r, 0), 0x80000004u);
  // Shrinking an image into itself would release the source first.
  EXPECT_EQ(tav_Image_toYUint8Shrink(&d.img, &d.img, r, 1), 0x80000001u);
  // A source row narrower than the rectangle claims.
  tav_Image thin = s.img;
  thin.pitch0 = 4;
  EXPECT_EQ(tav_Image_toYUint8Shrink(&d.img, &thin, r, 1), 0x80000001u);
}

// ---- Bayer members -------------------------------------------------------------

// Raw sample and scaling of the Bayer families; green when X + Y + gf is even.
struct BayerSrc {
  const Canvas& s;
  uint32_t f;
  uint64_t raw(int64_t X, int64_t Y) const {
    const size_t row = s.off[0] + Y * s.pitch[0];
    if (f <= 39) return s.mem[row + X];
    if (f >= 44 && f <= 47) return s.mem[row + X + X / 4];
    uint16_t w;
    std::memcpy(&w, &s.mem[row + 2 * X], 2);
    return w;
  }
  uint32_t shift() const { return (f >= 40 && f <= 43) ? 2 : (f >= 48 && f <= 51) ? 4 : (f >= 52) ? 8 : 0; }
  uint32_t gf() const { return ((f - 36) % 4 == 0 || (f - 36) % 4 == 3) ? 1 : 0; }
  bool green(int64_t X, int64_t Y) const { return ((X + Y + gf()) & 1) == 0; }
};

std::vector<uint8_t> refBayer(const BayerSrc& b, const int* r, uint32_t f) {
  const int w = (r[2] - r[0]) / (int)f, h = (r[3] - r[1]) / (int)f;
  const uint32_t s = b.shift();
  const bool b8 = b.f <= 39, packed = b.f >= 44 && b.f <= 47;
  std::vector<uint8_t> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int64_t X = r[0] + (int64_t)f * x, Y = r[1] + (int64_t)f * y;
      uint64_t v = 0;
      if (f == 1) {
        int64_t G;
        if (packed) {
          G = b.green(X, Y) ? X : X + 1;
        } else {
          const int64_t pair = r[0] + 2 * (x / 2);
          G = b.green(pair, Y) ? pair : pair + 1;
        }
        // At the row's end a missing right-hand green is replaced by the
        // nearest green to the left.
        if (G >= b.s.img.width) G = packed ? X - 1 : G - 2;
        v = b.raw(G, Y) >> s;
      } else if (f == 2) {
        const int64_t a = b.green(X, Y) ? X : X + 1, c = b.green(X, Y + 1) ? X : X + 1;
        v = ((b.raw(a, Y) + b.raw(c, Y + 1)) >> 1) >> s;
      } else if (f == 3 || f == 4 || (f == 5 && b8)) {
        std::vector<std::pair<int, int>> pts;
        if (f == 3)
          pts = b.green(X, Y) ? std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {0, 2}, {2, 2}}
                              : std::vector<std::pair<int, int>>{{1, 0}, {0, 1}, {2, 1}, {1, 2}};
        else if (f == 4) {
          const int c = b.green(X, Y) ? 0 : 1;
          pts = {{c, 0}, {c + 2, 0}, {c, 2}, {c + 2, 2}};
        } else {
          pts = b.green(X + 1, Y + 1) ? std::vector<std::pair<int, int>>{{1, 1}, {3, 1}, {1, 3}, {3, 3}}
                                      : std::vector<std::pair<int, int>>{{0, 1}, {2, 1}, {2, 3}, {4, 3}};
        }
        uint64_t sum = 0;
        for (auto& p : pts) sum += b.raw(X + p.first, Y + p.second);
        v = (sum >> 2) >> s;
      } else {
        uint64_t sum = 0, n = 0;
        for (int j = 0; j < (int)f; ++j)
          for (int i = 0; i < (int)f; ++i)
            if (b.green(X + i, Y + j)) sum += b.raw(X + i, Y + j), ++n;
        v = (b8 || packed ? sum : sum >> s) / n;
      }
      out.push_back((uint8_t)v);
    }
  return out;
}

// One member call against the reference, with canaries behind the result.
void checkBayer(uint32_t fmt, int srcW, int srcH, const int* r, uint32_t f, uint32_t seed) {
  Canvas s(fmt, srcW, srcH, seed);
  Dst d;
  const int w = (r[2] - r[0]) / (int)f, h = (r[3] - r[1]) / (int)f;
  ASSERT_EQ(tav_Image_init(&d.img, w, h, nullptr, 56), 0u);
  timg::fillSlack(d.img, (size_t)w * h);
  ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, r, f), 0u) << fmt << " f" << f;
  EXPECT_TRUE(timg::slackIntact(d.img, (size_t)w * h)) << fmt << " f" << f;
  EXPECT_EQ(d.img.width, w);
  EXPECT_EQ(result(d.img), refBayer(BayerSrc{s, fmt}, r, f))
      << "format " << fmt << " f " << f << " rect " << r[0] << "," << r[1] << " source width " << srcW;
}

const uint32_t kBayerFormats[] = {36, 37, 38, 39, 40, 42, 44, 45, 46, 47, 49, 51, 52, 53};

TEST(BayerShrink, EveryLayoutPhaseAndFactorAgainstReference) {
  const int rects[][4] = {{0, 0, 42, 14}, {3, 1, 41, 14}, {6, 6, 40, 13}, {1, 2, 30, 11}};
  uint32_t seed = 1;
  for (uint32_t fmt : kBayerFormats)
    for (auto& r : rects)
      for (uint32_t f = 1; f <= 7; ++f) checkBayer(fmt, 44, 15, r, f, seed++);
}

// Rows long enough for whole vector steps at every factor, rectangles that end
// at the row's end, and the general rule over more columns than one pass of
// its column sums holds.
TEST(BayerShrink, WideRowsAgainstReference) {
  const int rects[][4] = {{0, 0, 230, 12}, {5, 1, 229, 13}, {2, 3, 227, 11}};
  uint32_t seed = 1000;
  for (uint32_t fmt : kBayerFormats)
    for (auto& r : rects)
      for (uint32_t f = 1; f <= 7; ++f) checkBayer(fmt, 230, 13, r, f, seed++);
  for (uint32_t fmt : {36u, 39u, 40u, 53u})
    for (uint32_t f : {6u, 7u}) {
      const int r[4] = {1, 0, 2101, 7};
      checkBayer(fmt, 2102, 7, r, f, seed++);
    }
}

// A cell wider than one pass of the column sums: the whole 2049 x 2049
// rectangle becomes one sample, the mean of its greens.
TEST(BayerShrink, CellWiderThanOnePass) {
  const int r[4] = {1, 0, 2050, 2049};
  checkBayer(37, 2050, 2049, r, 2049, 7);
  checkBayer(48, 2050, 2049, r, 2049, 8);
}

TEST(BayerShrink, Examples) {
  Dst d;
  {
    Canvas s(36, 2, 2, 1);
    *s.at(s.mem, 0, 0, 0) = 10, *s.at(s.mem, 0, 1, 0) = 20, *s.at(s.mem, 0, 0, 1) = 30, *s.at(s.mem, 0, 1, 1) = 40;
    const int r[4] = {0, 0, 2, 2};
    ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, r, 2), 0u);
    EXPECT_EQ(result(d.img), (std::vector<uint8_t>{25}));
  }
  {
    Canvas s(37, 6, 2, 2);
    const uint8_t r0[6] = {1, 2, 3, 4, 5, 6}, r1[6] = {5, 6, 7, 8, 9, 10};
    std::memcpy(s.at(s.mem, 0, 0, 0), r0, 6);
    std::memcpy(s.at(s.mem, 0, 0, 1), r1, 6);
    const int r[4] = {0, 0, 4, 2};
    ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, r, 1), 0u);
    EXPECT_EQ(result(d.img), (std::vector<uint8_t>{1, 1, 3, 3, 6, 6, 8, 8}));
    const int shifted[4] = {1, 0, 5, 1};
    ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, shifted, 1), 0u);
    EXPECT_EQ(result(d.img), (std::vector<uint8_t>{3, 3, 5, 5}));
  }
  {
    // Packed 10-bit GRBG: non-green pixels take their right neighbour.
    Canvas s(45, 8, 1, 3);
    const uint8_t bytes[7] = {1, 2, 3, 4, 0xEE, 5, 6};
    std::memcpy(s.at(s.mem, 0, 0, 0), bytes, 7);
    const int r[4] = {0, 0, 4, 1};
    ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, r, 1), 0u);
    EXPECT_EQ(result(d.img), (std::vector<uint8_t>{1, 3, 3, 5}));
  }
  {
    // Full-scale words give 255 at every factor.
    for (uint32_t fmt : {40u, 48u, 52u}) {
      const uint16_t full = fmt == 40 ? 1023 : fmt == 48 ? 4095 : 65535;
      Canvas s(fmt, 12, 12, 4);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) std::memcpy(s.at(s.mem, 0, 2 * x, y), &full, 2);
      const int r[4] = {0, 0, 12, 12};
      for (uint32_t f = 1; f <= 6; ++f) {
        ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, r, f), 0u);
        for (uint8_t v : result(d.img)) ASSERT_EQ(v, 255) << fmt << " f" << f;
      }
    }
  }
  {
    // An unpacked member given a null source leaves the destination alone.
    Canvas s(56, 8, 8, 5);
    const int r[4] = {0, 0, 8, 8};
    ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, r, 2), 0u);
    uint8_t* block = d.img.plane0;
    EXPECT_EQ(tav_ImageBayer16_toYUint8Shrink(&d.img, nullptr, r, 2), 0x80000001u);
    EXPECT_EQ(tav_ImageBayer12Unpacked_toYUint8Shrink(&d.img, &s.img, r, 2), 0x80000001u);
    EXPECT_EQ(tav_ImageBayer10Unpacked_toYUint8Shrink(nullptr, &s.img, r, 2), 0x80000001u);
    EXPECT_EQ(d.img.plane0, block);
    EXPECT_EQ(d.img.width, 4);
    // The Bayer 8 and packed members refuse after the set-up.
    EXPECT_EQ(tav_ImageBayer8_toYUint8Shrink(&d.img, &s.img, r, 1), 0x80000001u);
    EXPECT_EQ(d.img.width, 8);
    EXPECT_EQ(tav_ImageBayer10M8L2Packed_toYUint8Shrink(&d.img, &s.img, r, 4), 0x80000001u);
    EXPECT_EQ(d.img.width, 2);
  }
  {
    // Factor 1 with the rectangle at the row's end: the last pair's other
    // pixel does not exist, and no read leaves the row.
    // RGGB row 0 has its greens at odd columns: the last output takes the
    // nearest green inside the row, column 3.
    Canvas s(36, 5, 2, 6, 0);
    const int r[4] = {0, 0, 5, 2};
    ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &s.img, r, 1), 0u);
    EXPECT_EQ(d.img.plane0[4], s.at(0, 3, 0));
    Canvas p(46, 5, 2, 7, 0);
    ASSERT_EQ(tav_Image_toYUint8Shrink(&d.img, &p.img, r, 1), 0u);
  }
}

}  // namespace
