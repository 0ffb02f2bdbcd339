// Feature descriptors: record layout and constant tables, gradient
// direction and magnitude, normalisation and code, summed images, and
// rotation invariance of the described patches.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "softgyro/softgyro_testutil.h"
#include "softgyro/tav_feat_descriptor.h"

namespace {

using sg_test::Arena;

struct Builder {
  tav_FeatDescriptor d;
  explicit Builder(Arena& a, const tav_Image& img, bool gradients = true) {
    tav_construct_FeatDescriptor(&d, &a.env);
    EXPECT_EQ(tav_FeatDescriptor_init(&d, &img), 0u);
    tav_FeatDescriptor_setParams(&d, 1);
    tav_FeatDescriptor_setParams(&d, 4);
    EXPECT_EQ(d.options, 5u);
    d.gradientFlag = gradients ? 1 : 0;
    EXPECT_EQ(tav_FeatDescriptor_setImage(&d, &img), 0u);
  }
  ~Builder() { tav_destruct_FeatDescriptor(&d); }
  tav_FeatVector describe(double x, double y, int32_t scale, bool normalize = true) {
    tav_FeatVector v{};
    tav_FeatDescriptor_getFeat6(&d, &v, (int32_t)(x * 32768), (int32_t)(y * 32768), scale);
    if (normalize) tav_FeatVector_normalize(&v);
    return v;
  }
  float magnitude(int32_t x, int32_t y) const { return ((const float*)d.gradients.plane0)[y * 2 * d.width + 2 * x]; }
  float direction(int32_t x, int32_t y) const {
    return ((const float*)d.gradients.plane0)[y * 2 * d.width + 2 * x + 1];
  }
};

int64_t l1(const tav_FeatVector& a, const tav_FeatVector& b) {
  int64_t s = 0;
  for (int32_t k = 0; k < 128; ++k) s += std::abs(a.w[k] - b.w[k]);
  return s;
}

TEST(FeatDescriptor, RecordLayoutAndTables) {
  EXPECT_EQ(sizeof(tav_FeatVector), 680u);
  EXPECT_EQ(TAV_FEATVEC_CODE * 4, 512);
  EXPECT_EQ(TAV_FEATVEC_X * 4, 640);
  EXPECT_EQ(TAV_FEATVEC_ORIENT * 4, 676);
  const int32_t* p = tav_FeatDescriptor_pairTable;
  const int32_t first[10][2] = {{124, 61}, {70, 18}, {108, 86}, {123, 11}, {122, 110},
                                {91, 56},  {115, 108}, {92, 45}, {86, 45},  {124, 19}};
  for (int32_t k = 0; k < 10; ++k) {
    EXPECT_EQ(p[2 * k], first[k][0]);
    EXPECT_EQ(p[2 * k + 1], first[k][1]);
  }
  EXPECT_EQ(p[2046], 111);
  EXPECT_EQ(p[2047], 88);
  std::set<std::pair<int32_t, int32_t>> seen;
  for (int32_t k = 0; k < 1024; ++k) {
    EXPECT_LT(p[2 * k + 1], p[2 * k]);
    EXPECT_GE(p[2 * k + 1], 0);
    EXPECT_LE(p[2 * k], 127);
    seen.insert({p[2 * k], p[2 * k + 1]});
  }
  EXPECT_EQ(seen.size(), 1024u);
  const uint8_t* t = tav_FeatDescriptor_directionTable;
  auto dir = [&](int32_t dx, int32_t dy) { return t[(dy + 16) * 33 + dx + 16]; };
  EXPECT_EQ(dir(16, 0), 12);
  EXPECT_EQ(dir(0, 16), 18);
  EXPECT_EQ(dir(-16, 0), 0);
  EXPECT_EQ(dir(0, -16), 6);
  EXPECT_EQ(dir(0, 0), 12);
  for (int32_t k = 0; k < 33 * 33; ++k) EXPECT_LT(t[k], 24);
}

// Direction and magnitude of linear ramps against atan2 and the Euclidean
// gradient: the cubic and the weighted sum approximate them closely.
TEST(FeatDescriptor, GradientOfRamps) {
  Arena a(4u << 20);
  for (int32_t deg = 0; deg < 360; deg += 15) {
    SCOPED_TRACE(deg);
    const double th = deg * M_PI / 180, gx = 6 * std::cos(th), gy = 6 * std::sin(th);
    tav_Image img = sg_test::makeU8(a, 32, 32, [&](int32_t x, int32_t y) {
      return (int32_t)std::lround(128 + gx * (x - 15.5) / 2 + gy * (y - 15.5) / 2);
    });
    Builder b(a, img);
    const double mag = b.magnitude(16, 16), dir = b.direction(16, 16);
    EXPECT_NEAR(mag, std::hypot(gx, gy), 0.08 * std::hypot(gx, gy));  // 0.93 to 0.97 of it
    double err = std::fabs(dir - th);
    err = std::min(err, 2 * M_PI - err);
    EXPECT_LT(err, 0.02);
    EXPECT_GE(dir, 0.0);
    EXPECT_LE(dir, 2 * M_PI + 1e-6);
    sg_test::release(&img);
  }
}

TEST(FeatDescriptor, FlatImageAndOutsidePoints) {
  Arena a(4u << 20);
  tav_Image img = sg_test::makeU8(a, 48, 40, [](int32_t, int32_t) { return 90; });
  Builder b(a, img);
  for (double x : {20.0, -30.0, 500.0}) {
    tav_FeatVector v = b.describe(x, 20, 2 * 4096);
    for (int32_t k = 0; k < 128; ++k) EXPECT_EQ(v.w[k], 0);
    for (int32_t k = 0; k < 32; ++k) EXPECT_EQ((uint32_t)v.w[TAV_FEATVEC_CODE + k], 0xffffffffu);
    EXPECT_EQ(v.w[TAV_FEATVEC_ORIENT], 2);
    EXPECT_EQ(v.w[TAV_FEATVEC_STATE], 2);
    EXPECT_EQ(v.w[TAV_FEATVEC_X], (int32_t)(x * 32768));
    EXPECT_EQ(v.w[TAV_FEATVEC_SCALE], 2 * 4096);
    EXPECT_EQ(v.w[TAV_FEATVEC_W165], 128);
    EXPECT_EQ(v.w[TAV_FEATVEC_W166], 128);
  }
  sg_test::release(&img);
}

// Normalisation fixed by its steps: Q15 unit length, clamp at 6553, 255 scale.
TEST(FeatDescriptor, NormalizeValues) {
  tav_FeatVector v{};
  v.w[0] = 3, v.w[1] = 4, v.w[2] = 1;
  tav_FeatVector_normalize(&v);
  // 3 -> 19279 -> 6553, 4 -> 25705 -> 6553, 1 -> 6426; then x 255 / |(6553, 6553, 6426)|.
  EXPECT_EQ(v.w[0], 148);
  EXPECT_EQ(v.w[1], 148);
  EXPECT_EQ(v.w[2], 145);
  for (int32_t k = 3; k < 128; ++k) EXPECT_EQ(v.w[k], 0);
  // Comparison p = 32 w + j lands in bit 31 - j of word w; equal values give 1.
  for (int32_t p = 0; p < 1024; ++p) {
    const int32_t va = v.w[tav_FeatDescriptor_pairTable[2 * p]], vb = v.w[tav_FeatDescriptor_pairTable[2 * p + 1]];
    const uint32_t bit = ((uint32_t)v.w[TAV_FEATVEC_CODE + p / 32] >> (31 - p % 32)) & 1;
    EXPECT_EQ(bit, va <= vb ? 1u : 0u) << p;
  }
  // One dominant value: nothing above 255.
  tav_FeatVector big{};
  big.w[77] = 2000000;
  big.w[5] = 1;
  tav_FeatVector_normalize(&big);
  EXPECT_EQ(big.w[77], 254);  // 6553 * 255 / (6553 + 1e-9) truncated
  EXPECT_EQ(big.w[5], 0);
}

TEST(FeatDescriptor, IntegralImageMatchesSums) {
  Arena a(4u << 20);
  tav_Image img = sg_test::makeU8(a, 13, 9, [](int32_t x, int32_t y) { return (int32_t)sg_test::hash2(x, y, 3); });
  Builder b(a, img, false);
  ASSERT_EQ(b.d.integral, &b.d.integralImage);
  ASSERT_EQ(b.d.integralImage.width, 14);
  ASSERT_EQ(b.d.integralImage.height, 10);
  const uint32_t* I = (const uint32_t*)b.d.integralImage.plane0;
  for (int32_t y = 0; y <= 9; ++y)
    for (int32_t x = 0; x <= 13; ++x) {
      uint32_t s = 0;
      for (int32_t j = 0; j < y; ++j)
        for (int32_t i = 0; i < x; ++i) s += sg_test::px(img, i, j);
      EXPECT_EQ(I[y * 14 + x], s) << x << "," << y;
    }
  // A second setImage keeps the first integral image.
  const std::vector<uint32_t> first(I, I + 14 * 10);
  tav_Image other = sg_test::makeU8(a, 20, 20, [](int32_t, int32_t) { return 200; });
  EXPECT_EQ(tav_FeatDescriptor_setImage(&b.d, &other), 0u);
  EXPECT_EQ(b.d.integralImage.width, 14);
  EXPECT_EQ(std::vector<uint32_t>((const uint32_t*)b.d.integralImage.plane0, (const uint32_t*)b.d.integralImage.plane0 + 14 * 10), first);
  sg_test::release(&other);
  sg_test::release(&img);
}

// The 24-channel summed edge image against a direct sum of per-pixel
// magnitudes in each direction sector.
TEST(FeatDescriptor, SummedEdgeImage) {
  Arena a(4u << 20);
  const int32_t w = 11, h = 8;
  tav_Image img = sg_test::makeU8(a, w, h, [](int32_t x, int32_t y) { return (int32_t)sg_test::hash2(x, y, 9); });
  Builder b(a, img, false);
  tav_Image* E = b.d.edge;
  ASSERT_EQ(E->width, 24 * w);
  ASSERT_EQ(tav_FeatDescriptor_calSumEdgImage(&b.d, E, &img), 0u);
  std::vector<uint32_t> mag(w * h, 0), bin(w * h, 0);
  for (int32_t y = 1; y <= h - 2; ++y)
    for (int32_t x = 1; x <= w - 2; ++x) {
      const int32_t dx0 = sg_test::px(img, x + 1, y) - sg_test::px(img, x - 1, y);
      const int32_t dy0 = sg_test::px(img, x, y + 1) - sg_test::px(img, x, y - 1);
      int32_t dx = dx0, dy = dy0;
      while (std::abs(dx + 16 - 15.5) > 16 || std::abs(dy + 16 - 15.5) > 16) dx >>= 2, dy >>= 2;
      bin[y * w + x] = tav_FeatDescriptor_directionTable[(dy + 16) * 33 + dx + 16];
      mag[y * w + x] = 72 * std::max(std::abs(dx0), std::abs(dy0)) + 51 * (std::abs(dx0) + std::abs(dy0));
    }
  const uint32_t* e = (const uint32_t*)E->plane0;
  for (int32_t y = 0; y <= h - 2; ++y)
    for (int32_t x = 0; x <= w - 2; ++x)
      for (int32_t c = 0; c < 24; ++c) {
        uint32_t s = 0;
        for (int32_t j = 1; j <= y; ++j)
          for (int32_t i = 1; i <= x; ++i) s += bin[j * w + i] == (uint32_t)c ? mag[j * w + i] : 0;
        ASSERT_EQ(e[y * 24 * w + 24 * x + c], s) << x << "," << y << " ch " << c;
      }
  sg_test::release(&img);
}

// A patch and the same patch turned about its centre describe alike, and
// more alike than any other patch of the set; their orientations differ by
// the turn.
TEST(FeatDescriptor, RotatedPatchMatchesBest) {
  Arena a(4u << 20);
  const int32_t n = 41, c = 20, count = 8;
  for (int32_t deg : {90, 35}) {
    SCOPED_TRACE(deg);
    const double th = deg * M_PI / 180;
    std::vector<tav_FeatVector> plain, turned;
    for (int32_t k = 0; k < count; ++k) {
      // A smooth random patch (value noise at its own offset) with a bright
      // spot beside the centre that gives it one dominant direction, sampled
      // at pixel (x, y) turned by -t about the centre.
      const double phi = 0.7 * k;
      auto f = [&](double t, int32_t x, int32_t y) {
        const double dx = x - c, dy = y - c;
        const double u = std::cos(t) * dx + std::sin(t) * dy, v = -std::sin(t) * dx + std::cos(t) * dy;
        const double su = u - 6 * std::cos(phi), sv = v - 6 * std::sin(phi);
        return (int32_t)(0.6 * sg_test::texture(0.35 * u + 17.0 * k, 0.35 * v + 5.0 * k) +
                         100 * std::exp(-(su * su + sv * sv) / 18));
      };
      tav_Image img = sg_test::makeU8(a, n, n, [&](int32_t x, int32_t y) { return f(0, x, y); });
      tav_Image rot = sg_test::makeU8(a, n, n, [&](int32_t x, int32_t y) { return f(th, x, y); });
      {
        Builder b(a, img);
        plain.push_back(b.describe(c, c, 3 * 4096));
      }
      {
        Builder b(a, rot);
        turned.push_back(b.describe(c, c, 3 * 4096));
      }
      sg_test::release(&img);
      sg_test::release(&rot);
    }
    for (int32_t k = 0; k < count; ++k) {
      SCOPED_TRACE(k);
      const int64_t self = l1(plain[k], turned[k]);
      for (int32_t m = 0; m < count; ++m)
        if (m != k) {
          EXPECT_LT(self, l1(plain[k], turned[m])) << "other " << m;
        }
      // The turned patch's orientation is the plain one plus the turn, up to
      // a bin or two.
      const int32_t d = ((turned[k].w[TAV_FEATVEC_ORIENT] - plain[k].w[TAV_FEATVEC_ORIENT] - deg) % 360 + 360) % 360;
      EXPECT_LE(std::min(d, 360 - d), 12);
    }
  }
}

// One gradient direction everywhere (a ramp along x, and along y): every cell
// of the 4 x 4 grid gathers its weight in one direction bin, and the
// normalised values stay within 255.
TEST(FeatDescriptor, OneDirectionFillsOneBinPerCell) {
  Arena a(8u << 20);
  for (bool alongX : {true, false}) {
    SCOPED_TRACE(alongX);
    tav_Image img = sg_test::makeU8(a, 110, 110, [&](int32_t x, int32_t y) { return 20 + 2 * (alongX ? x : y); });
    Builder b(a, img);
    tav_FeatVector raw = b.describe(55.3, 54.8, 3 * 4096, false);
    tav_FeatVector v = raw;
    tav_FeatVector_normalize(&v);
    for (int32_t cell = 0; cell < 16; ++cell) {
      int32_t filled = 0;
      for (int32_t bin = 0; bin < 8; ++bin) filled += raw.w[cell * 8 + bin] != 0;
      EXPECT_EQ(filled, 1) << cell;
    }
    for (int32_t k = 0; k < 128; ++k) {
      EXPECT_GE(v.w[k], 0);
      EXPECT_LE(v.w[k], 255);
    }
    sg_test::release(&img);
  }
}

// Orientation 360 describes like orientation 0. The orientation comes from a
// two-pixel histogram at the centre (magnitudes below 1, so they add nothing
// to the values): equal weights in bins 63 and 0 peak at 63 with an offset
// just past one half (360), a heavier bin 0 peaks at 0 with an offset just
// short of minus one half (0). The values come from the ring beyond the
// histogram's radius, with directions in the middle of the eight bins.
TEST(FeatDescriptor, Orientation360DescribesLikeZero) {
  Arena a(4u << 20);
  const int32_t n = 100, c = 50, scale = 3 * 4096, R = (scale * 5) >> 12;
  tav_Image img = sg_test::makeU8(a, n, n, [](int32_t, int32_t) { return 0; });
  std::vector<tav_FeatVector> raw;
  for (float bin0 : {0.75f, 0.9f}) {
    tav_FeatDescriptor d;
    tav_construct_FeatDescriptor(&d, &a.env);
    ASSERT_EQ(tav_FeatDescriptor_init(&d, &img), 0u);
    float* g = (float*)d.gradients.plane0;
    for (int32_t y = 1; y < n - 1; ++y)
      for (int32_t x = 1; x < n - 1; ++x) {
        float* p = g + y * 2 * n + 2 * x;
        const int32_t r2 = (x - c) * (x - c) + (y - c) * (y - c);
        if (r2 <= R * R) {
          p[0] = x == c && y == c ? 0.75f : x == c + 1 && y == c ? bin0 : 0.0f;
          p[1] = x == c ? 6.2f : 0.05f;
        } else {
          p[0] = (float)(10 + (x * 7 + y * 3) % 50);
          p[1] = (float)(((x * 3 + y * 5) % 8 + 0.5) * M_PI / 4);
        }
      }
    tav_FeatVector v{};
    tav_FeatDescriptor_getFeat6(&d, &v, (int32_t)(50.25 * 32768), (int32_t)(50.25 * 32768), scale);
    raw.push_back(v);
    tav_destruct_FeatDescriptor(&d);
  }
  ASSERT_EQ(raw[0].w[TAV_FEATVEC_ORIENT], 360);
  ASSERT_EQ(raw[1].w[TAV_FEATVEC_ORIENT], 0);
  int64_t total = 0;
  for (int32_t k = 0; k < 128; ++k) {
    EXPECT_EQ(raw[0].w[k], raw[1].w[k]) << k;
    total += raw[0].w[k];
  }
  EXPECT_GT(total, 0);
  sg_test::release(&img);
}

// Without gradients (no setImage yet), every point describes as empty.
TEST(FeatDescriptor, NoGradientsDescribeEmpty) {
  Arena a(4u << 20);
  tav_Image img = sg_test::makeU8(a, 32, 32, [](int32_t x, int32_t y) { return (x * 7 + y * 3) & 255; });
  tav_FeatDescriptor d;
  tav_construct_FeatDescriptor(&d, &a.env);
  tav_FeatVector v{};
  tav_FeatDescriptor_getFeat6(&d, &v, 16 << 15, 16 << 15, 8192);  // before init
  EXPECT_EQ(v.w[TAV_FEATVEC_ORIENT], 2);
  ASSERT_EQ(tav_FeatDescriptor_init(&d, &img), 0u);
  tav_FeatDescriptor_getFeat6(&d, &v, 16 << 15, 16 << 15, 8192);
  for (int32_t k = 0; k < 128; ++k) EXPECT_EQ(v.w[k], 0);
  tav_destruct_FeatDescriptor(&d);
  sg_test::release(&img);
  EXPECT_EQ(a.env.usedBytes, 0u);
}

}  // namespace
