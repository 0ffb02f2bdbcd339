// Expansion of the 4:2:2 and 4:2:0 layouts, nearest and bilinear. Every image
// here owns a block sized exactly by the size query, so that ASan reports any
// write past a plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "jpeg/base/qjx_test_image.h"
#include "jpeg/resize/tav_qjx_image_size_expander.h"
#include "jpeg/resize/resize_test_util.h"

using qjx_test::Image;
using yuv_test::rotate;
using yuv_test::chroma;
using yuv_test::luma;

namespace {

const uint32_t kLayouts[] = {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 27, 25, 26, 28};

tav_qjx_Status expand(Image &dst, const Image &src, uint32_t format, int alg, uint32_t rot,
                      int32_t scale, const int32_t rect[4], int64_t offX = 0, int64_t offY = 0) {
  tav_qjx_ImageSizeExpander e;
  tav_qjx_construct_ImageSizeExpander(&e, nullptr);
  tav_qjx_ImageSizeExpander_init(&e, format, alg, 0);
  e.rotation = rot;
  e.srcWidth = src.im.width;
  e.srcHeight = src.im.height;
  return tav_qjx_ImageSizeExpander_expand(&e, dst.get(), &src.im, rect, scale, offX, offY, 0);
}

void fillFlat(tav_qjx_Image *im, uint8_t v) {
  std::memset(im->plane0, v, tav_qjx_Image_getSize(im->width, im->height, im->format, 0));
}

TEST(QjxExpandYuv, IdentityAtScaleOne) {
  for (uint32_t f : kLayouts)
    for (int alg = 0; alg < 2; alg++) {
      SCOPED_TRACE(testing::Message() << "format " << f << " alg " << alg);
      Image src(10, 6, f), dst(10, 6, f);
      qjx_test::fillPlanes(src.get(), f + 7 * alg);
      const int32_t all[4] = {0, 0, 10, 6};
      ASSERT_EQ(expand(dst, src, f, alg, 0, 32768, all), 0u);
      EXPECT_EQ(qjx_test::planeBytes(dst.get()), qjx_test::planeBytes(src.get()));
    }
}

TEST(QjxExpandYuv, FlatStaysFlat) {
  for (uint32_t f : kLayouts)
    for (int alg = 0; alg < 2; alg++)
      for (uint32_t rot = 0; rot < 4; rot++)
        for (int32_t scale : {12124, 32768, 49152, 121241}) {
          SCOPED_TRACE(testing::Message() << f << " alg " << alg << " rot " << rot << " scale " << scale);
          Image src(7, 5, f), dst((rot & 1) ? 15 : 17, (rot & 1) ? 17 : 15, f);
          fillFlat(src.get(), 77);
          fillFlat(dst.get(), 0);
          const int32_t all[4] = {0, 0, 17, 15};
          ASSERT_EQ(expand(dst, src, f, alg, rot, scale, all), 0u);
          // Every pixel the scaled source covers is 77 in luma and chroma.
          const int lw = std::min(17, int((7 * int64_t(scale) + 32767) >> 15));
          const int lh = std::min(15, int((5 * int64_t(scale) + 32767) >> 15));
          for (int y = 0; y < lh; y++)
            for (int x = 0; x < lw; x++) {
              int c, r;
              rotate(int(rot), x, y, dst->allocWidth, dst->allocHeight, &c, &r);
              if (c >= dst->width || r >= dst->height) continue;
              ASSERT_EQ(*luma(dst.get(), c, r), 77) << x << "," << y;
              ASSERT_EQ(*chroma(dst.get(), c, r).first, 77) << x << "," << y;
              ASSERT_EQ(*chroma(dst.get(), c, r).second, 77) << x << "," << y;
            }
        }
}

TEST(QjxExpandYuv, QuarterTurnsCancel) {
  for (uint32_t f : kLayouts)
    for (int alg = 0; alg < 2; alg++) {
      SCOPED_TRACE(testing::Message() << f << " alg " << alg);
      Image src(8, 6, f), mid(6, 8, f), back(8, 6, f);
      qjx_test::fillPlanes(src.get(), f * 3 + alg);
      // Chroma shared down a column in 4:2:2 cannot survive a quarter turn, so
      // start from chroma that is equal within each 2 x 2 block.
      for (int y = 0; y < 6; y += 2)
        for (int x = 0; x < 8; x += 2) {
          auto top = chroma(src.get(), x, y), bot = chroma(src.get(), x, y + 1);
          *bot.first = *top.first;
          *bot.second = *top.second;
        }
      const int32_t r1[4] = {0, 0, 8, 6}, r3[4] = {0, 0, 6, 8};
      ASSERT_EQ(expand(mid, src, f, alg, 1, 32768, r1), 0u);
      ASSERT_EQ(expand(back, mid, f, alg, 3, 32768, r3), 0u);
      EXPECT_EQ(qjx_test::planeBytes(back.get()), qjx_test::planeBytes(src.get()));
    }
}

// Nearest luma equals what the 3-byte packed kernel makes of an RGB888 image
// whose three bytes all equal the luma.
TEST(QjxExpandYuv, NearestLumaMatchesPackedKernel) {
  for (uint32_t f : kLayouts)
    for (uint32_t rot = 0; rot < 4; rot++)
      for (int32_t scale : {12124, 32768, 49152, 121241}) {
        SCOPED_TRACE(testing::Message() << f << " rot " << rot << " scale " << scale);
        Image src(9, 7, f), rgb(9, 7, 1);
        qjx_test::fillPlanes(src.get(), f + rot);
        for (int y = 0; y < 7; y++)
          for (int x = 0; x < 9; x++)
            std::memset(rgb->plane0 + y * rgb->pitch0 + x * 3, *luma(src.get(), x, y), 3);
        const int LW = 20, LH = 16;
        Image dst((rot & 1) ? LH : LW, (rot & 1) ? LW : LH, f), out((rot & 1) ? LH : LW, (rot & 1) ? LW : LH, 1);
        const int32_t all[4] = {0, 0, LW, LH};
        const int64_t offX = 3 * 32768 + 5000, offY = 2 * 32768;  // whole-pixel aligned start
        ASSERT_EQ(expand(dst, src, f, 0, rot, scale, all, offX, offY), 0u);
        ASSERT_EQ(expand(out, rgb, 1, 0, rot, scale, all, offX, offY), 0u);
        const int lx0 = int(offX >> 15), ly0 = int(offY >> 15);
        const int lx1 = std::min(LW, int((9 * int64_t(scale) + 32767 + offX) >> 15));
        const int ly1 = std::min(LH, int((7 * int64_t(scale) + 32767 + offY) >> 15));
        for (int y = ly0; y < ly1; y++)
          for (int x = lx0; x < lx1; x++) {
            int c, r;
            rotate(int(rot), x, y, dst->width, dst->height, &c, &r);  // even sizes: allocated = visible
            ASSERT_EQ(*luma(dst.get(), c, r), out->plane0[r * out->pitch0 + c * 3]) << x << "," << y;
          }
      }
}

// 4:2:2 semiplanar, rotation 3, a source 5 rows high at scale 1: rows 0 to 4
// go to destination columns 5 to 1 of the allocated width 6, and column 0 is
// a copy of column 1. Rotation 1 puts rows 0 to 4 in columns 0 to 4 and a
// copy of column 4 in the extra column 5.
TEST(QjxExpandYuv, MirroringAndPairCompletion) {
  for (int alg = 0; alg < 2; alg++) {
    Image src(4, 5, 24);
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 4; x++) *luma(src.get(), x, y) = uint8_t(10 * y + x);
    Image d3(5, 4, 24), d1(5, 4, 24);
    const int32_t all[4] = {0, 0, 4, 5};
    ASSERT_EQ(expand(d3, src, 24, alg, 3, 32768, all), 0u);
    ASSERT_EQ(expand(d1, src, 24, alg, 1, 32768, all), 0u);
    for (int r = 0; r < 4; r++) {
      const int rows3[6] = {4, 4, 3, 2, 1, 0};
      for (int c = 0; c < 6; c++)
        EXPECT_EQ(d3->plane0[r * d3->pitch0 + c], 10 * rows3[c] + r) << "alg " << alg << " column " << c;
      const int rows1[6] = {0, 1, 2, 3, 4, 4};
      for (int c = 0; c < 6; c++)
        EXPECT_EQ(d1->plane0[r * d1->pitch0 + c], 10 * rows1[c] + (3 - r)) << "alg " << alg << " column " << c;
    }
  }
}

TEST(QjxExpandYuv, NearestLineExamples) {
  // 4:2:2, rotation 0, a rectangle 3 wide: four luma samples and two chroma
  // units per row, the fourth pixel completing the pair.
  Image src(8, 2, 23), dst(8, 2, 23);
  qjx_test::fillPlanes(src.get(), 3);
  fillFlat(dst.get(), 0);
  const int32_t r3[4] = {2, 0, 5, 2};
  ASSERT_EQ(expand(dst, src, 23, 0, 0, 32768, r3), 0u);
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 8; x++)
      EXPECT_EQ(*luma(dst.get(), x, y), x >= 2 && x < 6 ? *luma(src.get(), x, y) : 0) << x;
    for (int u = 0; u < 4; u++)
      EXPECT_EQ(dst->plane1[y * dst->pitch1 + u], u == 1 || u == 2 ? src->plane1[y * src->pitch1 + u] : 0);
  }

  // A rectangle ending on an odd row in rotation 1 (4:2:2) duplicates its last
  // destination column into the next, which shares its chroma.
  Image s2(4, 6, 15), d2(6, 4, 15);
  qjx_test::fillPlanes(s2.get(), 4);
  fillFlat(d2.get(), 0);
  const int32_t upper[4] = {0, 0, 4, 3};
  ASSERT_EQ(expand(d2, s2, 15, 0, 1, 32768, upper), 0u);
  for (int r = 0; r < 4; r++) EXPECT_EQ(*luma(d2.get(), 3, r), *luma(d2.get(), 2, r));
  EXPECT_EQ(*luma(d2.get(), 2, 3), *luma(s2.get(), 0, 2));

  // 4:2:0 planar: of two rows sharing a chroma row the second's chroma stays;
  // semiplanar takes it from the first row of the pair.
  for (uint32_t f : {25u, 26u}) {
    Image s(4, 4, f), d(4, 8, f);
    qjx_test::fillPlanes(s.get(), 5);
    const int32_t all[4] = {0, 0, 4, 8};
    tav_qjx_ImageSizeExpander e;
    tav_qjx_construct_ImageSizeExpander(&e, nullptr);
    tav_qjx_ImageSizeExpander_init(&e, f, 0, 0);
    e.srcWidth = 4, e.srcHeight = 4;
    ASSERT_EQ(tav_qjx_ImageSizeExpander_expand2(&e, d.get(), s.get(), all, 32768, 49152, 0, 0, 0), 0u);
    // At 1.5 vertically destination rows 2 and 3 come from source rows 1 and
    // 2: planar keeps the chroma of row 3 (source chroma row 1), semiplanar
    // that of row 2 (source chroma row 0).
    const int srcRowOfChroma = f == 25 ? 2 : 1;
    EXPECT_EQ(*chroma(d.get(), 0, 2).first, *chroma(s.get(), 0, srcRowOfChroma).first) << f;
  }

  // 4:2:0 semiplanar from an odd first row: chroma comes from rows 1, 3, ...
  // and the last pair of a rectangle ending on an odd row gets a copy of the
  // chroma line before it.
  Image s9(4, 8, 26), d9(4, 8, 26);
  qjx_test::fillPlanes(s9.get(), 12);
  fillFlat(d9.get(), 0);
  const int32_t odd[4] = {0, 1, 4, 7};
  ASSERT_EQ(expand(d9, s9, 26, 0, 0, 32768, odd), 0u);
  EXPECT_EQ(*chroma(d9.get(), 0, 0).first, *chroma(s9.get(), 0, 1).first);
  EXPECT_EQ(*chroma(d9.get(), 0, 2).first, *chroma(s9.get(), 0, 3).first);
  EXPECT_EQ(*chroma(d9.get(), 0, 4).first, *chroma(s9.get(), 0, 5).first);
  EXPECT_EQ(*chroma(d9.get(), 0, 6).first, *chroma(s9.get(), 0, 5).first);
  EXPECT_EQ(*chroma(d9.get(), 2, 6).second, *chroma(d9.get(), 2, 4).second);
  // An even first row never copies.
  fillFlat(d9.get(), 0);
  const int32_t even[4] = {0, 0, 4, 7};
  ASSERT_EQ(expand(d9, s9, 26, 0, 0, 32768, even), 0u);
  EXPECT_EQ(*chroma(d9.get(), 0, 6).first, *chroma(s9.get(), 0, 6).first);

  // YUV422_YYUV at scale 2: destination luma bytes 0, 1, 4, 5, 8, 9 of a row
  // take source luma bytes 0, 0, 1, 1, 4, 4.
  Image sy(4, 1, 17), dy(8, 1, 17);
  qjx_test::fillPlanes(sy.get(), 6);
  const int32_t r8[4] = {0, 0, 8, 1};
  ASSERT_EQ(expand(dy, sy, 17, 0, 0, 65536, r8), 0u);
  const int dbytes[6] = {0, 1, 4, 5, 8, 9}, sbytes[6] = {0, 0, 1, 1, 4, 4};
  for (int i = 0; i < 6; i++) EXPECT_EQ(dy->plane0[dbytes[i]], sy->plane0[sbytes[i]]) << i;
}

TEST(QjxExpandYuv, BilinearLineExamples) {
  // An odd rectangle width in rotation 0 writes one more luma sample, limited
  // to the last source column.
  Image src(6, 2, 24), dst(6, 2, 24);
  qjx_test::fillPlanes(src.get(), 7);
  fillFlat(dst.get(), 0);
  const int32_t r3[4] = {0, 0, 3, 2};
  ASSERT_EQ(expand(dst, src, 24, 1, 0, 32768, r3), 0u);
  for (int y = 0; y < 2; y++) {
    EXPECT_EQ(*luma(dst.get(), 3, y), *luma(src.get(), 3, y));
    EXPECT_EQ(*luma(dst.get(), 4, y), 0);
  }
  // 4:2:0 with an odd visible height, all rows, rotation 0: the extra row is a
  // copy of the last visible one.
  Image s5(6, 5, 25), d5(6, 5, 25);
  qjx_test::fillPlanes(s5.get(), 8);
  const int32_t all5[4] = {0, 0, 6, 5};
  ASSERT_EQ(expand(d5, s5, 25, 1, 0, 32768, all5), 0u);
  for (int x = 0; x < 6; x++) {
    EXPECT_EQ(d5->plane0[5 * d5->pitch0 + x], d5->plane0[4 * d5->pitch0 + x]);
    EXPECT_EQ(d5->plane0[4 * d5->pitch0 + x], *luma(s5.get(), x, 4));
  }
  // Rotation 2 with an odd visible width: rectangle column 0 lands in the
  // extra column, visible column 0 takes the extra sample.
  Image s7(5, 2, 23), d7(5, 2, 23);
  qjx_test::fillPlanes(s7.get(), 9);
  const int32_t all7[4] = {0, 0, 5, 2};
  ASSERT_EQ(expand(d7, s7, 23, 1, 2, 32768, all7), 0u);
  EXPECT_EQ(d7->plane0[1 * d7->pitch0 + 5], *luma(s7.get(), 0, 0));
  EXPECT_EQ(d7->plane0[1 * d7->pitch0 + 0], *luma(s7.get(), 4, 0));  // the extra sample, limited
  // Planar, first source column even: chroma along the row from one column only.
  Image sp(8, 1, 23), dp(16, 1, 23);
  qjx_test::fillPlanes(sp.get(), 10);
  const int32_t r16[4] = {0, 0, 16, 1};
  ASSERT_EQ(expand(dp, sp, 23, 1, 0, 65536, r16), 0u);
  for (int k = 0; k < 8; k++) {
    const int v = dp->plane1[k];
    bool single = false;
    for (int u = 0; u < 4; u++) single |= v == sp->plane1[u];
    EXPECT_TRUE(single) << k;
  }
}

// Expected result of one expansion of the whole logical frame, built from the
// closed forms of the sampling rules and the line rules over the allocated
// frame W x H:
// - nearest: luma output i of logical row y takes source column
//   floor((xs + i step) / 32768), xs = (((x0 << 15) - offsetX) << 15) / scaleX,
//   row (((y << 15) - offsetY) << 15) / scaleY >> 15, both clamped; chroma
//   output k takes source unit (xs >> 15 >> 1) + floor(((xs & 0x7fff) + k step)
//   / 32768), clamped to the last column's unit;
// - bilinear: centre-aligned xs = max(0, (2 S p + (S - D) 32768) / (2 D)) and
//   ys the same plus one row; corner weights (b a) >> 8, ((32768 - a) b) >> 8,
//   ((32768 - b) a) >> 8 and the rest of 0x400000, rounded by 0x200000; the
//   chroma columns X >> 1 and (X + 1) >> 1 ((X >> 1) + 1 interleaved) move
//   together one unit per 32768;
// - line lengths, 4:2:2 chroma down a column, 4:2:0 semiplanar chroma from
//   every second row, pair completion, and writes outside W x H dropped.
// usableW, usableH: srcWidth, srcHeight; alignW, alignH: the centre-aligned
// source extent.
void modelExpand(tav_qjx_Image *m, const tav_qjx_Image *src, int alg, int rot, int32_t scaleA,
                 int32_t scaleB, int64_t offX, int64_t offY, int usableW, int usableH, int alignW,
                 int alignH) {
  using Chroma = std::pair<uint8_t, uint8_t>;
  const uint32_t f = src->format;
  const bool odd = rot & 1, q = yuv_test::is420(f), inter = f >= 15 && f <= 22;
  const bool semi = f == 24 || f == 27 || f == 26 || f == 28, sp420 = f == 26 || f == 28;
  const int w = m->width, h = m->height, W = int(m->allocWidth), H = int(m->allocHeight);
  const int LW = odd ? h : w, LH = odd ? w : h;
  const int32_t sx = odd ? scaleB : scaleA, sy = odd ? scaleA : scaleB;
  const int x0 = std::max<int>(0, int(std::max<int64_t>(offX >> 15, 0)));
  const int y0 = std::max<int>(0, int(std::max<int64_t>(offY >> 15, 0)));
  const int x1 = std::min<int>(LW, int((int64_t(src->width) * sx + 32767 + offX) >> 15));
  const int y1 = std::min<int>(LH, int((int64_t(src->height) * sy + 32767 + offY) >> 15));
  ASSERT_LT(x0, x1);
  ASSERT_LT(y0, y1);
  const int n = x1 - x0, L = (q || !odd) ? (n + 1) & ~1 : n;
  // Columns clamp to the usable width; rows to the usable height (nearest) or
  // to the source image's last row (bilinear).
  const int lastCol = usableW - 1, lastUnit = lastCol >> 1, lastRow = alg == 0 ? usableH - 1 : src->height - 1;
  const int64_t step = 0x40000000 / sx;
  auto place = [&](int x, int y, int *c, int *r) {
    rotate(rot, x, y, W, H, c, r);
    return *c >= 0 && *r >= 0 && *c < W && *r < H;
  };
  auto putL = [&](int x, int y, uint8_t v) {
    int c, r;
    if (place(x, y, &c, &r)) *luma(m, c, r) = v;
  };
  auto putC = [&](int x, int y, Chroma v) {
    int c, r;
    if (!place(x, y, &c, &r)) return;
    auto d = chroma(m, c, r);
    *d.first = v.first, *d.second = v.second;
  };
  auto srcC = [&](int unit, int row) {
    auto s = chroma(src, 2 * unit, row);
    return Chroma{*s.first, *s.second};
  };
  auto blend = [](uint32_t a, uint32_t b, uint32_t ul, uint32_t ur, uint32_t ll, uint32_t lr) {
    const uint32_t wul = (b * a) >> 8, wur = ((32768 - a) * b) >> 8, wll = ((32768 - b) * a) >> 8;
    return uint8_t((wul * ul + wur * ur + wll * ll + (0x400000 - wul - wur - wll) * lr + 0x200000) >> 22);
  };
  auto centre = [](int64_t p, int64_t S, int64_t D) { return std::max<int64_t>(0, (2 * S * p + (S - D) * 32768) / (2 * D)); };
  const int A = odd ? W : H, V = odd ? w : h;
  const int64_t xsN = int32_t(((int64_t(x0) << 15) - offX) * 32768 / sx);
  const int64_t xsB = centre((int64_t(x0) << 15) - offX, alignW, odd ? h : w);
  for (int y = y0; y < y1; y++) {
    if (alg == 0) {
      const int s = std::clamp(int32_t(((int64_t(y) << 15) - offY) * 32768 / sy) >> 15, 0, lastRow);
      for (int i = 0; i < L; i++)
        putL(x0 + i, y, *luma(src, int(std::clamp<int64_t>((xsN + i * step) >> 15, 0, lastCol)), s));
      auto unitValue = [&](int k) {
        const int64_t u = ((xsN >> 15) >> 1) + (((xsN & 0x7fff) + k * step) >> 15);
        return srcC(int(std::clamp<int64_t>(u, 0, lastUnit)), s);
      };
      if (q || !odd) {
        if (!sp420 || (y - y0) % 2 == 0) {
          const bool copy = sp420 && (y & 1) &&
                            ((y == A - 3 && V % 2) || (y == y1 - 2 && y1 % 2 && y <= A - 3));
          for (int k = 0; k < L / 2; k++) {
            putC(x0 + 2 * k, y, unitValue(k));
            if (copy) putC(x0 + 2 * k, y + 2, unitValue(k));
          }
        }
      } else {
        for (int k = 0; k < L / 2; k++) putC(x0 + 2 * k, y, unitValue(k)), putC(x0 + 2 * k + 1, y, unitValue(k));
        if (L % 2) putC(x0 + L - 1, y, unitValue(semi && L > 1 ? L / 2 - 1 : L / 2));
      }
    } else {
      const int64_t ys = std::max<int64_t>(0, (2 * int64_t(alignH) * ((int64_t(y) << 15) - offY) +
                                               (int64_t(alignH) - (odd ? w : h)) * 32768) /
                                                  (2 * int64_t(odd ? w : h)) + 32768);
      const uint32_t b = 32768 - uint32_t(ys & 0x7fff);
      const int up = std::clamp(int(ys >> 15) - 1, 0, lastRow), lo = std::clamp(int(ys >> 15), 0, lastRow);
      for (int i = 0; i < L; i++) {
        const int64_t p = xsB + i * step;
        const int c0 = int(std::min<int64_t>(p >> 15, lastCol)), c1 = int(std::min<int64_t>((p >> 15) + 1, lastCol));
        putL(x0 + i, y, blend(32768 - uint32_t(p & 0x7fff), b, *luma(src, c0, up), *luma(src, c1, up),
                              *luma(src, c0, lo), *luma(src, c1, lo)));
      }
      const int X = int(xsB >> 15);
      for (int k = 0; k < (n + 1) / 2; k++) {
        const int64_t p = (xsB & 0x7fff) + k * step;
        const int l = int(std::min<int64_t>((X >> 1) + (p >> 15), lastUnit));
        const int r = int(std::min<int64_t>((inter ? (X >> 1) + 1 : (X + 1) >> 1) + (p >> 15), lastUnit));
        const uint32_t a = 32768 - uint32_t(p & 0x7fff);
        const Chroma ul = srcC(l, up), ur = srcC(r, up), ll = srcC(l, lo), lr = srcC(r, lo);
        const Chroma v = {blend(a, b, ul.first, ur.first, ll.first, lr.first),
                          blend(a, b, ul.second, ur.second, ll.second, lr.second)};
        putC(x0 + 2 * k, y, v);
        if (!q && odd && 2 * k + 1 < L) putC(x0 + 2 * k + 1, y, v);
      }
    }
    if ((q || odd) && ((y == A - 2 && V % 2) || (y == y1 - 1 && y1 % 2 && y <= A - 2))) {
      const int count = alg == 0 || sp420 ? L : n;
      for (int i = 0; i < count; i++) {
        int c, r, c2, r2;
        if (place(x0 + i, y, &c, &r) && place(x0 + i, y + 1, &c2, &r2)) *luma(m, c2, r2) = *luma(m, c, r);
      }
    }
  }
}

TEST(QjxExpandYuv, MatchesClosedForms) {
  struct Geometry {
    int32_t scaleA, scaleB;  // expand2's scales, along the destination's axes
    int64_t offX, offY;
  };
  const Geometry geometries[] = {{12124, 12124, 0, 0},          {49152, 40000, 16384, 8192},
                                 {75366, 65536, -20000, -30000}, {52000, 70000, 40000, 45000},
                                 {19661, 45000, 0, 40000}};
  for (uint32_t f : kLayouts)
    for (int alg = 0; alg < 2; alg++)
      for (int rot = 0; rot < 4; rot++)
        for (const Geometry &g : geometries)
          for (int lw : {13, 12})
            for (int lh : {11, 10})
              for (int variant = 0; variant < 2; variant++) {
                SCOPED_TRACE(testing::Message() << "format " << f << " alg " << alg << " rot " << rot << " scales "
                                                << g.scaleA << "," << g.scaleB << " offsets " << g.offX << ","
                                                << g.offY << " logical " << lw << "x" << lh << " variant "
                                                << variant);
                Image src(9, 7, f), dst((rot & 1) ? lh : lw, (rot & 1) ? lw : lh, f);
                Image model((rot & 1) ? lh : lw, (rot & 1) ? lw : lh, f);
                qjx_test::fillPlanes(src.get(), f * 7 + alg + rot);
                fillFlat(dst.get(), 0xa5);
                fillFlat(model.get(), 0xa5);
                tav_qjx_ImageSizeExpander e;
                tav_qjx_construct_ImageSizeExpander(&e, nullptr);
                ASSERT_EQ(tav_qjx_ImageSizeExpander_init(&e, f, alg, 0), 0u);
                // Variant 1: a usable source smaller than the image and an
                // alignment extent of its own.
                const int uw = variant ? 6 : 9, uh = variant ? 5 : 7, aw = variant ? 14 : uw, ah = variant ? 9 : uh;
                e.rotation = uint32_t(rot), e.srcWidth = uw, e.srcHeight = uh;
                e.alignWidth = variant ? aw : 0, e.alignHeight = variant ? ah : 0;
                const int32_t all[4] = {0, 0, lw, lh};
                ASSERT_EQ(tav_qjx_ImageSizeExpander_expand2(&e, dst.get(), src.get(), all, g.scaleA, g.scaleB,
                                                            g.offX, g.offY, 0), 0u);
                modelExpand(model.get(), src.get(), alg, rot, g.scaleA, g.scaleB, g.offX, g.offY, uw, uh, aw, ah);
                const std::vector<uint8_t> got = qjx_test::planeBytes(dst.get()), want = qjx_test::planeBytes(model.get());
                const auto mm = std::mismatch(got.begin(), got.end(), want.begin());
                ASSERT_TRUE(mm.first == got.end()) << "first differing plane byte " << (mm.first - got.begin());
              }
}

// The YUV kernels have no lattice: step modes 1 and 2 give what 0 gives. A
// kernel handed a scale of 0 repeats its first position: the nearest ones
// source pixel (0, 0) everywhere.
TEST(QjxExpandYuv, StepModesAndZeroScale) {
  for (uint32_t f : kLayouts)
    for (int alg = 0; alg < 2; alg++)
      for (uint32_t rot = 0; rot < 4; rot++) {
        SCOPED_TRACE(testing::Message() << f << " alg " << alg << " rot " << rot);
        Image src(9, 7, f);
        qjx_test::fillPlanes(src.get(), f + 40);
        std::vector<uint8_t> first;
        for (uint32_t mode : {0u, 1u, 2u}) {
          Image dst((rot & 1) ? 11 : 13, (rot & 1) ? 13 : 11, f);
          fillFlat(dst.get(), 0);
          tav_qjx_ImageSizeExpander e;
          tav_qjx_construct_ImageSizeExpander(&e, nullptr);
          ASSERT_EQ(tav_qjx_ImageSizeExpander_init(&e, f, alg, 0), 0u);
          e.rotation = rot, e.srcWidth = 9, e.srcHeight = 7;
          const int32_t all[4] = {0, 0, 13, 11};
          ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src.get(), all, 50000, 7000, 9000, mode), 0u);
          if (mode == 0)
            first = qjx_test::planeBytes(dst.get());
          else
            EXPECT_EQ(qjx_test::planeBytes(dst.get()), first) << "step mode " << mode;
          if (alg == 1 || rot != 0 || mode != 0) continue;
          // The kernel itself at scale 0.
          tav_qjx_ExpandTransform t = {0, 0, 9, 7, 9, 7};
          fillFlat(dst.get(), 0);
          ASSERT_EQ(e.expand(dst.get(), src.get(), all, &t, 0, 5000, 3000, 0), 0u);
          for (int y = 0; y < 11; y++)
            for (int x = 0; x < 13; x++) {
              ASSERT_EQ(*luma(dst.get(), x, y), *luma(src.get(), 0, 0)) << x << "," << y;
              ASSERT_EQ(*chroma(dst.get(), x, y).first, *chroma(src.get(), 0, 0).first) << x << "," << y;
              ASSERT_EQ(*chroma(dst.get(), x, y).second, *chroma(src.get(), 0, 0).second) << x << "," << y;
            }
        }
      }
}

// Odd starts and odd counts at the allocated edge, in every rotation and
// layout: every write stays inside the exactly sized planes.
TEST(QjxExpandYuv, OddRectanglesStayInside) {
  for (uint32_t f : kLayouts)
    for (int alg = 0; alg < 2; alg++)
      for (uint32_t rot = 0; rot < 4; rot++)
        for (int w : {5, 6})
          for (int h : {3, 4}) {
            SCOPED_TRACE(testing::Message() << f << " alg " << alg << " rot " << rot << " " << w << "x" << h);
            Image src(7, 5, f), dst(w, h, f);
            qjx_test::fillPlanes(src.get(), 11);
            const int lw = (rot & 1) ? h : w, lh = (rot & 1) ? w : h;
            for (int x0 = 0; x0 < lw; x0++)
              for (int y0 = 0; y0 < lh; y0 += 1) {
                const int32_t r[4] = {x0, y0, lw, lh};
                ASSERT_EQ(expand(dst, src, f, alg, rot, 40000, r), 0u);
              }
          }
}

}  // namespace
