// The reducer against a brute-force area integration written here: every
// destination pixel x of a logical row y is the sum over source columns c and
// rows r of sample(min(c, last column), min(r, last row)) times the Q12
// overlap of [x 4096, (x + 1) 4096) with [c rX + oX, (c + 1) rX + oX) times
// the overlap of the rows, shifted right by 24.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "jpeg/base/qjx_test_image.h"
#include "jpeg/resize/tav_qjx_image_size_reducer.h"
#include "jpeg/resize/resize_test_util.h"

using qjx_test::Image;
using yuv_test::rotate;

namespace {

const uint8_t kSentinel = 0xa5;

int64_t overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

struct Geometry {
  int32_t rX, rY, oX, oY;  // Q12
  int sw, sh;              // source extent
  // Source indices and overlaps under destination unit p along one axis.
  static void under(int p, int32_t r, int32_t o, std::vector<std::pair<int, int64_t>> &out) {
    out.clear();
    for (int c = 0;; c++) {
      const int64_t lo = int64_t(c) * r + o, hi = lo + r;
      if (lo >= int64_t(p + 1) * 4096) break;
      const int64_t ov = overlap(int64_t(p) * 4096, int64_t(p + 1) * 4096, lo, hi);
      if (ov > 0) out.push_back({c, ov});
    }
  }
  // Area mean of logical pixel (x, y) of a channel read by sample(c, r).
  uint32_t mean(int x, int y, const std::function<int(int, int)> &sample) const {
    std::vector<std::pair<int, int64_t>> cx, cy;
    under(x, rX, oX, cx);
    under(y, rY, oY, cy);
    uint64_t acc = 0;
    for (auto [r, wy] : cy)
      for (auto [c, wx] : cx) acc += uint64_t(sample(std::min(c, sw - 1), std::min(r, sh - 1))) * wx * wy;
    return uint32_t(acc >> 24);
  }
};

int bppOf(uint32_t f) { return f == 0 ? 2 : (f >= 3 && f <= 14 ? 4 : 3); }

struct Case {
  int sw, sh;
  int32_t ratioX, ratioY, offX, offY;  // Q15
};

// Q12 geometry of a case.
Geometry geometryOf(const Case &c) {
  return {(c.ratioX + 4) >> 3, (c.ratioY + 4) >> 3, (c.offX + 4) >> 3, (c.offY + 4) >> 3, c.sw, c.sh};
}

// The destination rectangle the front end draws: the landing area clipped to
// the logical frame (every case here lands inside the frame).
void landing(const Case &c, const Geometry &g, int LW, int LH, int r[4]) {
  r[0] = std::max(0, (g.oX + 4095) >> 12);
  r[1] = std::max(0, (g.oY + 4095) >> 12);
  r[2] = std::min(LW, int((int64_t(c.sw) * g.rX + g.oX + 4095) >> 12));
  r[3] = std::min(LH, int((int64_t(c.sh) * g.rY + g.oY + 4095) >> 12));
}

const Case kCases[] = {
    {9, 7, 16384, 16384, 0, 0},        {11, 6, 20000, 9000, 3000, 5000},
    {8, 8, 32768, 32768, 0, 0},        {13, 9, 11111, 25000, 40000, 0},
    {10, 10, 30000, 30000, 1000, 70000},
};

TEST(QjxReducer, PackedMatchesAreaIntegration) {
  std::vector<uint32_t> formats = {0, 1, 2, 29, 34};
  for (uint32_t f = 3; f <= 14; f++) formats.push_back(f);
  for (uint32_t f : formats)
    for (const Case &c : kCases)
      for (int rot = 0; rot < 4; rot++)
        for (int usable = 0; usable < 2; usable++) {
          SCOPED_TRACE(testing::Message() << "format " << f << " source " << c.sw << "x" << c.sh
                                          << " ratios " << c.ratioX << "," << c.ratioY << " rot " << rot
                                          << " usable " << usable);
          // usable 1: the kernels clamp to a usable source smaller than the image.
          Geometry g = geometryOf(c);
          if (usable) g.sw -= 3, g.sh -= 2;
          const int LW = 12, LH = 10;
          Image src(c.sw, c.sh, f), dst((rot & 1) ? LH : LW, (rot & 1) ? LW : LH, f);
          qjx_test::fillPlanes(src.get(), f * 17 + rot);
          std::memset(dst->plane0, kSentinel, tav_qjx_Image_getSize(dst->width, dst->height, f, 0));
          tav_qjx_ImageSizeReducer red;
          tav_qjx_construct_ImageSizeReducer(&red, nullptr);
          ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, f, LW, 0), 0u);
          red.rotation = uint32_t(rot), red.srcWidth = g.sw, red.srcHeight = g.sh;
          const int32_t all[4] = {0, 0, LW, LH};
          ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dst.get(), src.get(), all, c.ratioX, c.ratioY,
                                                     c.offX, c.offY, 0), 0u);
          int r[4];
          landing(c, g, LW, LH, r);
          const int bpp = bppOf(f);
          for (int y = 0; y < LH; y++)
            for (int x = 0; x < LW; x++) {
              int col, row;
              rotate(rot, x, y, dst->width, dst->height, &col, &row);
              const uint8_t *d = dst->plane0 + row * dst->pitch0 + col * bpp;
              const bool in = x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
              if (!in) {
                for (int k = 0; k < bpp; k++) ASSERT_EQ(d[k], kSentinel) << x << "," << y;
                continue;
              }
              auto at = [&](int cc, int rr) { return src->plane0 + rr * src->pitch0 + cc * bpp; };
              if (f == 0) {
                const int shifts[3] = {11, 5, 0}, masks[3] = {31, 63, 31};
                uint32_t v = 0;
                for (int k = 0; k < 3; k++)
                  v |= g.mean(x, y, [&](int cc, int rr) {
                    const uint8_t *p = at(cc, rr);
                    return ((p[0] | p[1] << 8) >> shifts[k]) & masks[k];
                  }) << shifts[k];
                ASSERT_EQ(uint32_t(d[0] | d[1] << 8), v) << x << "," << y;
              } else {
                for (int k = 0; k < bpp; k++)
                  ASSERT_EQ(d[k], g.mean(x, y, [&](int cc, int rr) { return at(cc, rr)[k]; }))
                      << x << "," << y << " byte " << k;
              }
            }
          tav_qjx_destruct_ImageSizeReducer(&red);
        }
}

TEST(QjxReducer, DitheredMatchesAreaIntegrationAndGenerator) {
  for (const Case &c : kCases)
    for (int rot = 0; rot < 4; rot++) {
      qjx_test::Env env;
      env.env.ditherAmplitude = 100;
      env.env.ditherState = 0x9abcdef0u;
      const Geometry g = geometryOf(c);
      const int LW = 12, LH = 10;
      Image src(c.sw, c.sh, 1), dst((rot & 1) ? LH : LW, (rot & 1) ? LW : LH, 0, &env.env);
      qjx_test::fillPlanes(src.get(), 99 + rot);
      tav_qjx_ImageSizeReducer red;
      tav_qjx_construct_ImageSizeReducer(&red, nullptr);
      red.dither = 1;
      ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, 1, LW, 0), 0u);
      red.rotation = uint32_t(rot), red.srcWidth = c.sw, red.srcHeight = c.sh;
      const int32_t all[4] = {0, 0, LW, LH};
      ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dst.get(), src.get(), all, c.ratioX, c.ratioY,
                                                 c.offX, c.offY, 0), 0u);
      int r[4];
      landing(c, g, LW, LH, r);
      uint32_t state = 0x9abcdef0u;
      const uint32_t amp = uint32_t(int32_t(100u << 18) >> 8);
      for (int y = r[1]; y < r[3]; y++)
        for (int x = r[0]; x < r[2]; x++) {
          const uint32_t n = (state >> 24) * amp;
          state = state * 69069u + 1u;
          uint32_t ch[3];
          for (int k = 0; k < 3; k++) {
            // The mean before truncation: redo the sum at full precision.
            std::vector<std::pair<int, int64_t>> cx, cy;
            Geometry::under(x, g.rX, g.oX, cx);
            Geometry::under(y, g.rY, g.oY, cy);
            uint64_t acc = 0;
            for (auto [rr, wy] : cy)
              for (auto [cc, wx] : cx)
                acc += uint64_t(src->plane0[std::min(rr, c.sh - 1) * src->pitch0 + std::min(cc, c.sw - 1) * 3 + k]) * wx * wy;
            ch[k] = std::min<uint32_t>(uint32_t(((acc >> 1) + (k == 1 ? n >> 1 : n)) >> 23), 255);
          }
          const uint32_t want = (ch[0] & 0xF8) << 8 | (ch[1] & 0xFC) << 3 | (ch[2] & 0xF8) >> 3;
          int col, row;
          rotate(rot, x, y, dst->width, dst->height, &col, &row);
          const uint8_t *d = dst->plane0 + row * dst->pitch0 + col * 2;
          ASSERT_EQ(uint32_t(d[0] | d[1] << 8), want) << rot << " " << x << "," << y;
        }
      EXPECT_EQ(env.env.ditherState, state);
      tav_qjx_destruct_ImageSizeReducer(&red);
    }
}

TEST(QjxReducer, Thumbnail) {
  Image src(4000, 3000, 1), dst(160, 120, 1);
  qjx_test::fillPlanes(src.get(), 4000);
  tav_qjx_ImageSizeReducer red;
  tav_qjx_construct_ImageSizeReducer(&red, nullptr);
  ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, 1, 4000, 0), 0u);
  red.srcWidth = 4000, red.srcHeight = 3000;
  const int32_t ratio = 160 * 32768 / 4000;
  const int32_t rect[4] = {0, 0, 160, 120};
  ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dst.get(), src.get(), rect, ratio, ratio, 0, 0, 0), 0u);
  const Geometry g = {(ratio + 4) >> 3, (ratio + 4) >> 3, 0, 0, 4000, 3000};
  for (int y = 0; y < 120; y += 7)
    for (int x = 0; x < 160; x++)
      for (int k = 0; k < 3; k++)
        ASSERT_EQ(dst->plane0[y * dst->pitch0 + x * 3 + k],
                  g.mean(x, y, [&](int c, int r) { return src->plane0[size_t(r) * src->pitch0 + c * 3 + k]; }))
            << x << "," << y;
  tav_qjx_destruct_ImageSizeReducer(&red);
}

// A source that is a view into a larger image (pitch above width x bytes per
// pixel) reduces like a tightly packed copy of the view.
TEST(QjxReducer, PitchedSourceView) {
  for (uint32_t f : {0u, 1u, 8u, 23u, 28u}) {
    Image big(20, 15, f), tight(10, 8, f);
    qjx_test::fillPlanes(big.get(), 5);
    tav_qjx_Image view = big.im;
    view.width = 10, view.height = 8;
    view.plane0 = big->plane0 + 2 * big->pitch0 + (f == 0 ? 8 : f == 8 ? 16 : f == 1 ? 12 : 4);
    if (f == 23) view.plane1 += 2 * big->pitch1 + 2, view.plane2 += 2 * big->pitch2 + 2;
    if (f == 28) view.plane1 += 1 * big->pitch1 + 4;
    const int bpp = f == 0 ? 2 : f == 8 ? 4 : 3;
    if (f >= 23) {
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 10; x++) {
          *yuv_test::luma(tight.get(), x, y) = *yuv_test::luma(&view, x, y);
          auto a = yuv_test::chroma(tight.get(), x, y), b = yuv_test::chroma(&view, x, y);
          *a.first = *b.first, *a.second = *b.second;
        }
    } else {
      for (int y = 0; y < 8; y++)
        std::memcpy(tight->plane0 + y * tight->pitch0, view.plane0 + y * view.pitch0, 10 * bpp);
    }
    Image d1(7, 6, f), d2(7, 6, f);
    std::memset(d1->plane0, 0, tav_qjx_Image_getSize(7, 6, f, 0));
    std::memset(d2->plane0, 0, tav_qjx_Image_getSize(7, 6, f, 0));
    tav_qjx_ImageSizeReducer red;
    tav_qjx_construct_ImageSizeReducer(&red, nullptr);
    ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, f, 7, 0), 0u);
    red.srcWidth = 10, red.srcHeight = 8, red.rotation = 2;
    const int32_t rect[4] = {0, 0, 7, 6};
    ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce(&red, d1.get(), &view, rect, 21000, 0, 0, 0), 0u);
    ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce(&red, d2.get(), tight.get(), rect, 21000, 0, 0, 0), 0u);
    EXPECT_EQ(qjx_test::planeBytes(d1.get()), qjx_test::planeBytes(d2.get())) << f;
    tav_qjx_destruct_ImageSizeReducer(&red);
  }
}

TEST(QjxReducer, Examples) {
  tav_qjx_ImageSizeReducer red;
  tav_qjx_construct_ImageSizeReducer(&red, nullptr);
  // 2 x 2 mean, truncated: 10, 11, 11, 11 give 10.
  Image src(2, 2, 1), dst(1, 1, 1);
  const uint8_t px[12] = {10, 0, 0, 11, 0, 0, 11, 0, 0, 11, 0, 0};
  std::memcpy(src->plane0, px, 12);
  tav_qjx_ImageSizeReducer_init(&red, 1, 1, 0);
  red.srcWidth = 2, red.srcHeight = 2;
  const int32_t one[4] = {0, 0, 1, 1};
  ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce(&red, dst.get(), src.get(), one, 16384, 0, 0, 0), 0u);
  EXPECT_EQ(dst->plane0[0], 10);
  // RGB565 keeps 5-bit red: 31, 31, 31, 30 give 30.
  Image s565(2, 2, 0), d565(1, 1, 0);
  const uint16_t reds[4] = {31 << 11, 31 << 11, 31 << 11, 30 << 11};
  for (int i = 0; i < 4; i++) s565->plane0[2 * i] = uint8_t(reds[i]), s565->plane0[2 * i + 1] = uint8_t(reds[i] >> 8);
  tav_qjx_ImageSizeReducer_init(&red, 0, 1, 0);
  ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce(&red, d565.get(), s565.get(), one, 16384, 0, 0, 0), 0u);
  EXPECT_EQ(d565->plane0[1] >> 3, 30);
  // Ratio 1: a copy.
  Image s8(5, 3, 8), d8(5, 3, 8);
  qjx_test::fillPlanes(s8.get(), 8);
  tav_qjx_ImageSizeReducer_init(&red, 8, 5, 0);
  red.srcWidth = 5, red.srcHeight = 3;
  const int32_t all[4] = {0, 0, 5, 3};
  ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce(&red, d8.get(), s8.get(), all, 32768, 0, 0, 0), 0u);
  EXPECT_EQ(qjx_test::planeBytes(d8.get()), qjx_test::planeBytes(s8.get()));
  tav_qjx_destruct_ImageSizeReducer(&red);
}

// The line buffer holds a rectangle exactly as wide as init was told, for
// every format with a kernel (ASan sees any accumulator past its end); at
// ratio 1 the packed formats come out as copies.
TEST(QjxReducer, LineBufferHoldsTheWidestRectangle) {
  for (uint32_t f = 0; f <= 34; f++) {
    SCOPED_TRACE(testing::Message() << "format " << f);
    const int W = 37;
    Image src(W, 3, f), dst(W, 3, f);
    qjx_test::fillPlanes(src.get(), f + 90);
    tav_qjx_ImageSizeReducer red;
    tav_qjx_construct_ImageSizeReducer(&red, nullptr);
    ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, f, W, 0), 0u);
    red.srcWidth = W, red.srcHeight = 3;
    const int32_t all[4] = {0, 0, W, 3};
    ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce(&red, dst.get(), src.get(), all, 32768, 0, 0, 0), 0u);
    if (f <= 14 || f >= 29) {
      EXPECT_EQ(qjx_test::planeBytes(dst.get()), qjx_test::planeBytes(src.get()));
    }
    tav_qjx_destruct_ImageSizeReducer(&red);
  }
}

TEST(QjxReducer, InitAndFrontEnd) {
  tav_qjx_ImageSizeReducer red;
  std::memset(&red, 0x5a, sizeof(red));
  tav_qjx_construct_ImageSizeReducer(&red, nullptr);
  EXPECT_EQ(red.format, 255u);
  EXPECT_EQ(red.lineBuffer, nullptr);
  EXPECT_EQ(red.lineWidth, 0);
  EXPECT_EQ(red.reduce, nullptr);
  ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, 1, 100, 0), 0u);
  uint32_t *buf = red.lineBuffer;
  ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, 1, 100, 0), 0u);
  EXPECT_EQ(red.lineBuffer, buf);  // unchanged arguments keep the buffer
  ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, 1, 50, 0), 0u);
  EXPECT_EQ(red.lineWidth, 50);
  EXPECT_EQ(tav_qjx_ImageSizeReducer_init(&red, 40, 50, 0), 0x80000010u);
  EXPECT_EQ(red.lineWidth, 0);
  EXPECT_EQ(red.lineBuffer, nullptr);
  EXPECT_EQ(red.format, 40u);
  EXPECT_EQ(tav_qjx_ImageSizeReducer_init(&red, 40, 0, 0), 0u);

  // Landing area of a half ratio: 101 x 50 lands on 51 x 25.
  Image src(101, 50, 1), dst(100, 100, 1);
  qjx_test::fillPlanes(src.get(), 1);
  std::memset(dst->plane0, kSentinel, 100 * 100 * 3);
  ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, 1, 100, 0), 0u);
  red.srcWidth = 101, red.srcHeight = 50;
  const int32_t all[4] = {0, 0, 100, 100};
  ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dst.get(), src.get(), all, 16384, 16384, 0, 0, 0), 0u);
  EXPECT_NE(dst->plane0[24 * 300 + 50 * 3], kSentinel);
  EXPECT_EQ(dst->plane0[24 * 300 + 51 * 3], kSentinel);
  EXPECT_EQ(dst->plane0[25 * 300 + 0], kSentinel);

  const std::vector<uint8_t> before = qjx_test::planeBytes(dst.get());
  EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dst.get(), src.get(), all, 32769, 16384, 0, 0, 0), 0x80000001u);
  EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce(&red, dst.get(), src.get(), all, 32769, 0, 0, 0), 0x80000001u);
  // Ratios whose Q12 value is 0 or below would never finish the area walk.
  for (int32_t bad : {3, 0, -4, -100000})
    EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dst.get(), src.get(), all, bad, 16384, 0, 0, 0), 0x80000001u) << bad;
  EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce(&red, dst.get(), src.get(), all, 2, 0, 0, 0), 0x80000001u);
  Image other(100, 100, 2);
  EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, other.get(), src.get(), all, 16384, 16384, 0, 0, 0), 0x80000001u);
  red.rotation = 4;
  EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dst.get(), src.get(), all, 16384, 16384, 0, 0, 0), 0x80000001u);
  red.rotation = 0;
  // Wider than the line buffer: refused; exactly as wide: drawn.
  ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, 1, 50, 0), 0u);
  EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dst.get(), src.get(), all, 32768, 16384, 0, 0, 0), 0x80000001u);
  const int32_t r51[4] = {0, 0, 51, 10}, r50[4] = {0, 0, 50, 10};
  EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dst.get(), src.get(), r51, 32768, 16384, 0, 0, 0), 0x80000001u);
  EXPECT_EQ(qjx_test::planeBytes(dst.get()), before);
  EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dst.get(), src.get(), r50, 32768, 16384, 0, 0, 0), 0u);
  // Nothing lands: 0 and nothing drawn.
  const int32_t away[4] = {100, 0, 100, 10};
  EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dst.get(), src.get(), away, 32768, 16384, 0, 0, 0), 0u);

  // Offsets: 4096 in Q15 is 512 in Q12 and moves the left edge to 1; 3 rounds to 0.
  Image s2(8, 2, 1), d2(8, 2, 1);
  qjx_test::fillPlanes(s2.get(), 2);
  std::memset(d2->plane0, kSentinel, 48);
  ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, 1, 8, 0), 0u);
  red.srcWidth = 8, red.srcHeight = 2;
  const int32_t r8[4] = {0, 0, 8, 2};
  ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, d2.get(), s2.get(), r8, 16384, 32768, 4096, 0, 0), 0u);
  EXPECT_EQ(d2->plane0[0], kSentinel);
  EXPECT_NE(d2->plane0[3], kSentinel);
  Image dZero(8, 2, 1), dThree(8, 2, 1);
  std::memset(dZero->plane0, kSentinel, 48);
  std::memset(dThree->plane0, kSentinel, 48);
  ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dZero.get(), s2.get(), r8, 16384, 32768, 0, 0, 0), 0u);
  ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dThree.get(), s2.get(), r8, 16384, 32768, 3, 3, 0), 0u);
  EXPECT_EQ(qjx_test::planeBytes(dThree.get()), qjx_test::planeBytes(dZero.get()));
  EXPECT_NE(dZero->plane0[0], kSentinel);

  // Rotation 1 swaps the bounds, the x ratio still scales the source width.
  Image d3(100, 200, 1);
  ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, 1, 200, 0), 0u);
  red.rotation = 1, red.srcWidth = 101, red.srcHeight = 50;
  const int32_t big[4] = {0, 0, 1000, 1000};
  EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, d3.get(), src.get(), big, 32768, 16384, 0, 0, 0), 0u);
  red.rotation = 0;

  // The dithered kernel is reached through reduce2 only, RGB888 into RGB565.
  qjx_test::Env env;
  Image d565(8, 2, 0, &env.env);
  red.dither = 1;
  ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, 1, 8, 1), 0u);
  red.srcWidth = 8, red.srcHeight = 2;
  EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce(&red, d565.get(), s2.get(), r8, 32768, 0, 0, 0), 0x80000001u);
  EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, d565.get(), s2.get(), r8, 32768, 32768, 0, 0, 0), 0u);
  EXPECT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, d2.get(), s2.get(), r8, 32768, 32768, 0, 0, 0), 0x80000001u);
  tav_qjx_destruct_ImageSizeReducer(&red);
  EXPECT_EQ(red.lineBuffer, nullptr);
}

// YUV layouts. Values: luma value i of a line that starts at x0 is the area
// mean of logical pixel x0 + i over the luma samples; chroma pair k is the
// integration over chroma samples, sample m (from unit c0 / 2 of the first
// column c0) covering [h0 + (m - 1) rX, h0 + m rX) and pair k covering
// [4096 k, 4096 (k + 1)), h0 being the part of column c0 inside the first
// pixel. A destination of odd width or height repeats the last luma value and
// the last chroma pair of every line.
//
// Placement over the allocated frame W x H (W even; H even for 4:2:0) of the
// n luma values and P chroma pairs of line y:
// - rotation 0: row y from column x0 (4:2:2 interleaved: x0 rounded down to
//   even) to the right; rotation 2: row H - 1 - y from column W - 1 - that
//   start to the left; pair k goes to the chroma unit of luma value 2k.
// - rotation 1: column y from row H - 1 - x0 upwards, a 4:2:0 run starting
//   one row higher when that row is even and its last row is odd and not
//   negative; rotation 3: column W - 1 - y from row x0 downwards, 4:2:0 luma
//   from row x0 - 1 when x0 is odd. 4:2:2 puts pair k into the rows of luma
//   values 2k and 2k + 1; 4:2:0 puts it into chroma row (first row >> 1) - k
//   (rotation 1) or (x0 >> 1) + k (rotation 3).
// - Pair completion (4:2:0 always, 4:2:2 in rotations 1 and 3): after line y,
//   when y = A - 2 and the visible extent V is odd, or y = y1 - 1 with y1 odd
//   and y <= A - 2 (A, V: W and the width in rotations 1 and 3, H and the
//   height in 0 and 2), the luma just written is copied into the partner
//   line (rotations 0 to 3: the row below, the column to the right, the row
//   above, the column to the left), which shares its chroma units.
// Writes that would fall outside the allocated frame are dropped.
struct YuvFrame {
  uint32_t f;
  int rot, width, height, W, H;  // visible and allocated destination size
  bool inside(std::pair<int, int> p) const { return p.first >= 0 && p.second >= 0 && p.first < W && p.second < H; }
};

using Pos = std::pair<int, int>;  // destination (column, row)

struct LinePlacement {
  std::vector<Pos> luma;                 // of value i
  std::vector<std::vector<Pos>> chroma;  // pixels whose chroma unit takes pair k
};

LinePlacement placeLine(const YuvFrame &fr, int x0, int y, int n, int pairs) {
  const bool interleaved = fr.f >= 15 && fr.f <= 22, q = yuv_test::is420(fr.f);
  LinePlacement p;
  p.chroma.resize(pairs);
  if (fr.rot == 0 || fr.rot == 2) {
    const int start = interleaved ? x0 & ~1 : x0;
    const int dir = fr.rot == 0 ? 1 : -1, col = fr.rot == 0 ? start : fr.W - 1 - start;
    const int row = fr.rot == 0 ? y : fr.H - 1 - y;
    for (int i = 0; i < n; i++) p.luma.push_back({col + dir * i, row});
    for (int k = 0; k < pairs; k++) p.chroma[k].push_back({col + dir * 2 * k, row});
    return p;
  }
  const int col = fr.rot == 1 ? y : fr.W - 1 - y, dir = fr.rot == 1 ? -1 : 1;
  int first = fr.rot == 1 ? fr.H - 1 - x0 : x0;
  if (q && fr.rot == 1 && first % 2 == 0 && first - n + 1 >= 0 && (first - n + 1) % 2 == 1) first--;
  if (q && fr.rot == 3 && x0 % 2 == 1) first = x0 - 1;
  for (int i = 0; i < n; i++) p.luma.push_back({col, first + dir * i});
  for (int k = 0; k < pairs; k++) {
    if (q) {
      const int chromaRow = fr.rot == 1 ? (first >> 1) - k : (x0 >> 1) + k;
      p.chroma[k].push_back({col, 2 * chromaRow});
    } else {
      for (int h = 0; h < 2 && 2 * k + h < n; h++) p.chroma[k].push_back({col, first + dir * (2 * k + h)});
    }
  }
  return p;
}

// First differing plane byte of two images of one layout, or -1.
long firstDifference(const tav_qjx_Image *a, const tav_qjx_Image *b) {
  const std::vector<uint8_t> x = qjx_test::planeBytes(a), y = qjx_test::planeBytes(b);
  const auto m = std::mismatch(x.begin(), x.end(), y.begin());
  return m.first == x.end() ? -1 : long(m.first - x.begin());
}

TEST(QjxReducer, YuvMatchesAreaIntegration) {
  struct Size {
    int LW, LH;  // logical frame
  };
  const Size sizes[] = {{12, 10}, {11, 9}, {11, 10}, {12, 9}};
  const Case geometries[] = {{25, 21, 16384, 16384, 0, 0},
                             {16, 13, 27000, 26000, -3000, -5000},
                             // These two land inside the frame: their last pixels reach
                             // past the last source column, odd and even.
                             {9, 7, 16384, 16384, 0, 0},
                             {10, 8, 14000, 16384, 0, 0}};
  for (uint32_t f : {15u, 16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 24u, 27u, 25u, 26u, 28u})
    for (int rot = 0; rot < 4; rot++)
      for (const Size &sz : sizes)
        for (const Case &c : geometries)
          for (int usable = 0; usable < (&c == &geometries[2] ? 2 : 1); usable++) {
            // usable 1: the kernels clamp to a usable source smaller than the image.
            const int uw = c.sw - 3 * usable, uh = c.sh - 2 * usable;
            Geometry g = geometryOf(c);
            g.sw = uw, g.sh = uh;
            const int LW = sz.LW, LH = sz.LH;
            const int width = (rot & 1) ? LH : LW, height = (rot & 1) ? LW : LH;
            const bool q = yuv_test::is420(f), down = rot & 1;
            const YuvFrame fr = {f, rot, width, height, (width + 1) & ~1, q ? (height + 1) & ~1 : height};
            Image src(c.sw, c.sh, f);
            qjx_test::fillPlanes(src.get(), f * 5 + rot + LW * 3 + c.sw);
            // Luma means of the logical pixels, one column past the frame for
            // a count rounded up to even.
            std::vector<uint8_t> means(size_t(LW + 1) * LH);
            for (int y = 0; y < LH; y++)
              for (int x = 0; x <= LW; x++)
                means[y * (LW + 1) + x] =
                    uint8_t(g.mean(x, y, [&](int cc, int rr) { return *yuv_test::luma(src.get(), cc, rr); }));
            int land[4];
            landing(c, g, LW, LH, land);
            tav_qjx_ImageSizeReducer red;
            tav_qjx_construct_ImageSizeReducer(&red, nullptr);
            ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, f, LW, 0), 0u);
            red.rotation = uint32_t(rot), red.srcWidth = uw, red.srcHeight = uh;
            for (int x0 = 0; x0 < 4; x0++)
              for (int x1 : {LW, LW - 1, x0 + 1, x0 + 2})
                for (int inset = 0; inset < 2; inset++) {
                  const int32_t rect[4] = {x0, inset, x1, LH - inset};
                  const int r[4] = {std::max(x0, land[0]), std::max(inset, land[1]), std::min(x1, land[2]),
                                    std::min(LH - inset, land[3])};
                  if (r[0] >= r[2] || r[1] >= r[3]) continue;
                  SCOPED_TRACE(testing::Message() << "format " << f << " rot " << rot << " logical " << LW << "x"
                                                  << LH << " source " << c.sw << "x" << c.sh << " usable " << uw << "x" << uh << " rect " << r[0]
                                                  << "," << r[1] << "," << r[2] << "," << r[3]);
                  Image dst(width, height, f), model(width, height, f);
                  const size_t bytes = tav_qjx_Image_getSize(width, height, f, 0);
                  std::memset(dst->plane0, kSentinel, bytes);
                  std::memset(model->plane0, kSentinel, bytes);
                  ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dst.get(), src.get(), rect, c.ratioX, c.ratioY,
                                                             c.offX, c.offY, 0), 0u);
                  const int x0c = r[0], w = r[2] - r[0];
                  const int n = (q || !down) ? (w + 1) & ~1 : w, pairs = (w + 1) >> 1;
                  const bool odd = (width & 1) || (height & 1);
                  const int nFill = odd && n >= 2 ? n - 1 : n, pFill = odd && pairs >= 2 ? pairs - 1 : pairs;
                  const int c0 = ((x0c << 12) - g.oX) / g.rX, h0 = (c0 + 1) * g.rX + g.oX - (x0c << 12);
                  const int A = down ? fr.W : fr.H, V = down ? width : height;
                  for (int y = r[1]; y < r[3]; y++) {
                    const LinePlacement p = placeLine(fr, x0c, y, n, pairs);
                    for (int i = 0; i < n; i++)
                      if (fr.inside(p.luma[i]))
                        *yuv_test::luma(model.get(), p.luma[i].first, p.luma[i].second) =
                            means[y * (LW + 1) + x0c + std::min(i, nFill - 1)];
                    std::vector<std::pair<int, int64_t>> cy;
                    Geometry::under(y, g.rY, g.oY, cy);
                    for (int k = 0; k < pairs; k++) {
                      const int kk = std::min(k, pFill - 1);
                      uint64_t acc[2] = {0, 0};
                      for (int m = 0;; m++) {
                        const int64_t lo = h0 + int64_t(m - 1) * g.rX, hi = lo + g.rX;
                        if (lo >= int64_t(kk + 1) * 4096) break;
                        const int64_t ov = overlap(int64_t(kk) * 4096, int64_t(kk + 1) * 4096, lo, hi);
                        const int unit = std::min(c0 / 2 + m, (uw - 1) / 2);
                        for (auto [rr, wy] : cy) {
                          auto s = yuv_test::chroma(src.get(), 2 * unit, std::min(rr, uh - 1));
                          acc[0] += uint64_t(*s.first) * ov * wy;
                          acc[1] += uint64_t(*s.second) * ov * wy;
                        }
                      }
                      for (const Pos &at : p.chroma[k])
                        if (fr.inside(at)) {
                          auto d = yuv_test::chroma(model.get(), at.first, at.second);
                          *d.first = uint8_t(acc[0] >> 24);
                          *d.second = uint8_t(acc[1] >> 24);
                        }
                    }
                    if ((q || down) && ((y == A - 2 && V % 2 == 1) || (y == r[3] - 1 && r[3] % 2 == 1 && y <= A - 2)))
                      for (const Pos &at : p.luma) {
                        if (!fr.inside(at)) continue;
                        const Pos to = rot == 0 ? Pos{at.first, at.second + 1}
                                       : rot == 1 ? Pos{at.first + 1, at.second}
                                       : rot == 2 ? Pos{at.first, at.second - 1}
                                                  : Pos{at.first - 1, at.second};
                        *yuv_test::luma(model.get(), to.first, to.second) =
                            *yuv_test::luma(model.get(), at.first, at.second);
                      }
                  }
                  ASSERT_EQ(firstDifference(dst.get(), model.get()), -1);
                }
            tav_qjx_destruct_ImageSizeReducer(&red);
          }
}

// Lines that start at an odd x0, worked by hand at ratio 1 (each value is
// the source sample of its logical pixel, columns past the source repeat
// the last one): the destination luma positions filled, and every other luma
// position of the allocated frame untouched.
TEST(QjxReducer, YuvOddStartPlacement) {
  struct Put {
    int col, row, srcCol;
  };
  struct Example {
    uint32_t f;
    int rot, width, height;
    int32_t x0, x1;
    std::vector<Put> puts;
  };
  const Example examples[] = {
      // 4:2:2 interleaved starts at the group of x0.
      {15, 0, 8, 2, 3, 6, {{2, 0, 3}, {3, 0, 4}, {4, 0, 5}, {5, 0, 6}}},
      {20, 2, 8, 2, 1, 8, {{7, 1, 1}, {6, 1, 2}, {5, 1, 3}, {4, 1, 4}, {3, 1, 5}, {2, 1, 6}, {1, 1, 7}, {0, 1, 7}}},
      // Other layouts start at x0; the value past the line's end is dropped.
      {24, 0, 8, 2, 5, 8, {{5, 0, 5}, {6, 0, 6}, {7, 0, 7}}},
      {23, 2, 8, 2, 1, 8, {{6, 1, 1}, {5, 1, 2}, {4, 1, 3}, {3, 1, 4}, {2, 1, 5}, {1, 1, 6}, {0, 1, 7}}},
      // 4:2:0 rotation 1: first row 6 and last row 1, so the run moves one
      // row up; the rectangle's odd end completes column 1.
      {25, 1, 2, 8, 1, 6, {{0, 5, 1}, {0, 4, 2}, {0, 3, 3}, {0, 2, 4}, {0, 1, 5}, {0, 0, 6},
                           {1, 5, 1}, {1, 4, 2}, {1, 3, 3}, {1, 2, 4}, {1, 1, 5}, {1, 0, 6}}},
      // Last row -1: no move, and the value for row -1 is dropped.
      {28, 1, 2, 8, 1, 8, {{0, 6, 1}, {0, 5, 2}, {0, 4, 3}, {0, 3, 4}, {0, 2, 5}, {0, 1, 6}, {0, 0, 7},
                           {1, 6, 1}, {1, 5, 2}, {1, 4, 3}, {1, 3, 4}, {1, 2, 5}, {1, 1, 6}, {1, 0, 7}}},
      // 4:2:0 rotation 3 starts at row x0 - 1.
      {26, 3, 2, 8, 3, 8, {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {1, 6, 7}, {1, 7, 7},
                           {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 7}, {0, 7, 7}}},
      // 4:2:2 rotation 3 starts at row x0.
      {17, 3, 2, 8, 3, 6, {{1, 3, 3}, {1, 4, 4}, {1, 5, 5}, {0, 3, 3}, {0, 4, 4}, {0, 5, 5}}},
  };
  for (const Example &e : examples) {
    SCOPED_TRACE(testing::Message() << "format " << e.f << " rot " << e.rot << " x " << e.x0 << ".." << e.x1);
    const int LW = (e.rot & 1) ? e.height : e.width;
    Image src(LW, 2, e.f), dst(e.width, e.height, e.f);
    qjx_test::fillPlanes(src.get(), e.f + 3);
    std::memset(dst->plane0, kSentinel, tav_qjx_Image_getSize(e.width, e.height, e.f, 0));
    tav_qjx_ImageSizeReducer red;
    tav_qjx_construct_ImageSizeReducer(&red, nullptr);
    ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, e.f, LW, 0), 0u);
    red.rotation = uint32_t(e.rot), red.srcWidth = LW, red.srcHeight = 2;
    const int32_t rect[4] = {e.x0, 0, e.x1, 1};
    ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce(&red, dst.get(), src.get(), rect, 32768, 0, 0, 0), 0u);
    for (int row = 0; row < e.height; row++)
      for (int col = 0; col < e.width; col++) {
        int want = kSentinel;
        for (const Put &p : e.puts)
          if (p.col == col && p.row == row) want = *yuv_test::luma(src.get(), p.srcCol, 0);
        EXPECT_EQ(*yuv_test::luma(dst.get(), col, row), want) << col << "," << row;
      }
    if (e.f == 25) {
      // Chroma pairs 0, 1, 2 (source units 0, 1, 2) in chroma rows 2, 1, 0;
      // row 3 stays untouched.
      for (int k = 0; k < 3; k++) {
        EXPECT_EQ(dst->plane1[(2 - k) * dst->pitch1], src->plane1[k]) << k;
        EXPECT_EQ(dst->plane2[(2 - k) * dst->pitch2], src->plane2[k]) << k;
      }
      EXPECT_EQ(dst->plane1[3 * dst->pitch1], kSentinel);
      EXPECT_EQ(dst->plane2[3 * dst->pitch2], kSentinel);
    }
    tav_qjx_destruct_ImageSizeReducer(&red);
  }
}

// Odd destination widths repeat the last luma value of each row (into the
// padding column of the allocated width) and keep every
// write inside the exactly sized planes, at any start and width.
TEST(QjxReducer, YuvOddDestinations) {
  for (uint32_t f : {15u, 23u, 24u, 25u, 26u})
    for (int rot = 0; rot < 4; rot++)
      for (int x0 = 0; x0 < 4; x0++) {
        SCOPED_TRACE(testing::Message() << f << " rot " << rot << " x0 " << x0);
        Image src(14, 10, f), dst((rot & 1) ? 5 : 7, (rot & 1) ? 7 : 5, f);
        qjx_test::fillPlanes(src.get(), 77);
        tav_qjx_ImageSizeReducer red;
        tav_qjx_construct_ImageSizeReducer(&red, nullptr);
        ASSERT_EQ(tav_qjx_ImageSizeReducer_init(&red, f, 7, 0), 0u);
        red.rotation = uint32_t(rot), red.srcWidth = 14, red.srcHeight = 10;
        const int32_t rect[4] = {x0, 0, 7, 5};
        ASSERT_EQ(tav_qjx_ImageSizeReducer_reduce2(&red, dst.get(), src.get(), rect, 16384, 16384, 0, 0, 0), 0u);
        if (rot == 0 && x0 == 0) {
          for (int y = 0; y < 5; y++)
            EXPECT_EQ(*yuv_test::luma(dst.get(), 7, y), *yuv_test::luma(dst.get(), 6, y)) << y;  // the padding column
        }
        tav_qjx_destruct_ImageSizeReducer(&red);
      }
}

}  // namespace
