// Slots 14 to 17 of every family: line drawing, subsampling, scrolling and
// shrinking to YUV 4:4:4, against the rules written out in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "canvas_kernels/tav_panorama4_image_func.h"
#include "canvas_kernels/tav_panorama4_image_func_image.h"
#include "image/tav_image.h"
#include "image/tav_image_color.h"

namespace {

// An image over vectors, planes laid out as the family's chroma positions want.
struct Img {
  // The bytes depend only on format, size and seed, so a second Img built with the same arguments
  // is an exact copy of the first. The tests use such twins as the picture before the call.
  Img(uint32_t format, int32_t w, int32_t h, uint32_t seed = 1) {
    im = {};
    im.width = w, im.height = h, im.format = format;
    // Chroma sizes round up, so an odd last column or row still has a sample: width 7 gives 4
    // pairs.
    int32_t cw = (w + 1) >> 1, ch = (h + 1) >> 1;
    // Each pitch is wider than its row, so code that takes the width for the pitch goes astray: a
    // format 29 row of 7 pixels has 21 bytes in a pitch of 26.
    int32_t pitch[3] = {w + 3, 0, 0}, rows[3] = {h, 0, 0};
    if (format == 29 || format <= 2) pitch[0] = 3 * w + 5;
    if (format >= 3 && format <= 14) pitch[0] = 4 * w + 4;
    if (format >= 15 && format <= 22) pitch[0] = 4 * cw + 4;
    if (format == 24 || format == 27) pitch[1] = 2 * cw + 2, rows[1] = h;
    if (format == 26 || format == 28) pitch[1] = 2 * cw + 2, rows[1] = ch;
    if (format == 23) pitch[1] = pitch[2] = cw + 1, rows[1] = rows[2] = h;
    if (format == 25) pitch[1] = pitch[2] = cw + 1, rows[1] = rows[2] = ch;
    std::mt19937 rng(seed);
    for (int p = 0; p < 3; ++p) {
      // The extra byte keeps the vectors of unused planes from being empty, so their plane
      // pointers are not null although their pitch is 0.
      planes[p].resize((size_t)pitch[p] * rows[p] + 1);
      for (auto& b : planes[p]) b = (uint8_t)rng();
    }
    im.plane0 = planes[0].data(), im.pitch0 = pitch[0];
    im.plane1 = planes[1].data(), im.pitch1 = pitch[1];
    im.plane2 = planes[2].data(), im.pitch2 = pitch[2];
  }
  // Channels 0, 1, 2 of pixel (x, y) at the positions of the format's family.
  uint8_t* ch(int32_t x, int32_t y, int k) {
    const uint32_t f = im.format;
    uint8_t* row = im.plane0 + y * im.pitch0;
    if (f == 29 || f <= 2) return row + 3 * x + k;
    if (f >= 3 && f <= 14) {
      int32_t b, g, r, a;
      tav_ImageUint8888_getUint8888Index(&b, &g, &r, &a, f);
      // Channel 0 is blue, 1 green and 2 red whatever the byte order of the code, so tests can
      // name channels without knowing the layout.
      return row + 4 * x + (k == 0 ? b : k == 1 ? g : r);
    }
    if (f >= 15 && f <= 22) {
      int32_t y0, y1, u, v;
      tav_ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, f);
      // Two pixels share a group of four bytes: x = 5 lies in group 2 at byte 8 and takes y1,
      // while its U and V are also those of x = 4.
      return row + 4 * (x >> 1) + (k == 0 ? (x & 1 ? y1 : y0) : k == 1 ? u : v);
    }
    if (k == 0) return row + x;
    int32_t cy = (f == 25 || f == 26 || f == 28) ? y >> 1 : y;
    if (f == 23 || f == 25) return (k == 1 ? im.plane1 + cy * im.pitch1 : im.plane2 + cy * im.pitch2) + (x >> 1);
    // Channels 1 and 2 are the first and second stored byte of the pair, whichever of U and V
    // comes first in the format. Pixels x = 4 and 5 both reach the pair at byte 4.
    return im.plane1 + cy * im.pitch1 + (x & ~1) + (k - 1);
  }
  // Only for the four-byte codes 3 to 14, which alone have an alpha index.
  uint8_t* alpha(int32_t x, int32_t y) {
    int32_t b, g, r, a;
    tav_ImageUint8888_getUint8888Index(&b, &g, &r, &a, im.format);
    return im.plane0 + y * im.pitch0 + 4 * x + a;
  }
  // Row padding and the spare bytes are included, so comparing two results also catches writes
  // outside the pixels.
  std::vector<uint8_t> all() const {
    std::vector<uint8_t> v;
    for (const auto& p : planes) v.insert(v.end(), p.begin(), p.end());
    return v;
  }
  // Holds raw pointers into the vectors below. Resizing a plane would leave them dangling, and a
  // copied Img would still point at the planes of its source.
  tav_Image im;
  std::vector<uint8_t> planes[3];
};

Panorama4ImageFuncTable tableOf(int32_t format) {
  Panorama4ImageFuncTable t;
  // EXPECT is needed here because a gtest ASSERT can only stand in a function returning void.
  EXPECT_EQ(tav_Panorama4ImageFunc_getFuncTable(&t, format, 0), 0u);
  return t;
}

// One format of every family (two for the four-byte and semi-planar ones).
const uint32_t kFormats[] = {29, 1, 8, 4, 17, 23, 24, 27, 25, 26, 28};

TEST(ImageOps, DrawLineWalk) {
  struct Case {
    int32_t x0, y0, x1, y1;
    std::set<std::pair<int, int>> plotted;
  };
  // The start pixel is drawn and the end pixel is not, so a line of no length draws nothing, and
  // points left of the image are dropped. Halfway between two rows the walk stays on the row it
  // came from: x = 1 of the first case lies at y = 0.5 and plots 0, x = 4 of the fifth lies at 2.5
  // and plots 3.
  const Case cases[] = {
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}}, {0, 0, 0, 0, {}},
      {-2, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
      {5, 3, 1, 1, {{5, 3}, {4, 3}, {3, 2}, {2, 2}}}, {2, 4, 2, 0, {{2, 4}, {2, 3}, {2, 2}, {2, 1}}},
  };
  for (const Case& c : cases) {
    Img img(29, 8, 6);
    std::vector<uint8_t> before = img.all();
    Panorama4ImageFuncTable t = tableOf(29);
    ASSERT_EQ(t.drawLine(&img.im, c.x0, c.y0, c.x1, c.y1, 7, 8, 9), 0u);
    Img fresh(29, 8, 6);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        bool on = c.plotted.count({x, y}) > 0;
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(*img.ch(x, y, k), on ? 7 + k : *fresh.ch(x, y, k)) << c.x1 << " " << x << "," << y;
      }
  }
}

TEST(ImageOps, DrawLineBytesPerFamily) {
  for (uint32_t f : kFormats) {
    Img img(f, 9, 5), fresh(f, 9, 5);
    Panorama4ImageFuncTable t = tableOf(f);
    ASSERT_NE(t.drawLine, nullptr);
    t.drawLine(&img.im, 3, 2, 5, 2, 11, 22, 33);  // pixels (3, 2) and (4, 2)
    for (int32_t x : {3, 4}) {
      EXPECT_EQ(*img.ch(x, 2, 0), 11) << f;
      EXPECT_EQ(*img.ch(x, 2, 1), 22) << f;
      EXPECT_EQ(*img.ch(x, 2, 2), 33) << f;
      if (f >= 3 && f <= 14) EXPECT_EQ(*img.alpha(x, 2), 255) << f;
    }
    // Only channel 0 can be compared beside the line: in the subsampled formats pixel 2 shares its
    // chroma with the drawn pixel 3, and pixel 5 with pixel 4.
    EXPECT_EQ(*img.ch(2, 2, 0), *fresh.ch(2, 2, 0)) << f;
    EXPECT_EQ(*img.ch(5, 2, 0), *fresh.ch(5, 2, 0)) << f;
  }
}

TEST(ImageOps, SubsamplePerFamily) {
  for (uint32_t f : kFormats) {
    for (int32_t s : {1, 2, 3}) {
      // Odd sizes bring in the remainders: step 2 gives 11 x 8 and step 3 gives 7 x 5, with source
      // columns and rows left over.
      Img src(f, 23, 17, 5), dst(f, 23 / s, 17 / s, 9);
      Panorama4ImageFuncTable t = tableOf(f);
      ASSERT_EQ(t.subsampleImage(&dst.im, &src.im, s), 0u);
      const bool semi420 = f == 26 || f == 28, planar420 = f == 25;
      for (int32_t y = 0; y < dst.im.height; ++y)
        for (int32_t x = 0; x < dst.im.width; ++x) {
          int32_t want = *src.ch(s * x, s * y, 0);
          // 4:2:2 interleaved groups are copied whole: group k from source group k * s.
          if (f >= 15 && f <= 22) want = *src.ch(2 * ((x >> 1) * s) + (x & 1), s * y, 0);
          if (semi420 && s >= 2) {
            // The mean is of four samples half a step apart, not of the whole block: for s = 3, h
            // is 1 and pixel x = 1 uses columns 3 and 4. The 2 added before the shift rounds to
            // nearest.
            int32_t h = s >> 1;
            want = (*src.ch(s * x, s * y, 0) + *src.ch(s * x + h, s * y, 0) + *src.ch(s * x, s * y + h, 0) +
                    *src.ch(s * x + h, s * y + h, 0) + 2) >>
                   2;
          }
          ASSERT_EQ(*dst.ch(x, y, 0), want) << f << " s " << s << " " << x << "," << y;
          // These formats store all three channels for each pixel, so chroma follows the same
          // point sampling as channel 0.
          if (f == 29 || f == 1 || (f >= 3 && f <= 14)) {
            for (int k = 1; k < 3; ++k) ASSERT_EQ(*dst.ch(x, y, k), *src.ch(s * x, s * y, k)) << f;
            continue;
          }
          // Chroma of the pair (or sample) k = x >> 1 comes from source pair k * s.
          int32_t sx = 2 * ((x >> 1) * s), sy = s * y;
          // ch() halves the row again, so chroma row 2 with s = 3 is read through luma row 12,
          // which is source chroma row 6.
          if (semi420) sy = (y >> 1) * 2 * s;
          // For rows 2 and 3 with s = 3 this gives luma row 8, chroma row 4, where the even row
          // would have given 3.
          if (planar420) sy = ((y | 1) * s) & ~1;  // the odd row of the two stands
          // An odd height leaves the last row without an odd partner, so its own chroma stays: y =
          // 4 of 5 rows with s = 3 reads luma row 12.
          if (planar420 && (y | 1) >= dst.im.height) sy = (y * s) & ~1;
          for (int k = 1; k < 3; ++k)
            ASSERT_EQ(*dst.ch(x, y, k), *src.ch(sx, sy, k)) << f << " s " << s << " " << x << "," << y << " k " << k;
        }
    }
  }
}

TEST(ImageOps, ShrinkToYuv444) {
  // Uniform grey and the rounding of f = 0x400000 / s^2.
  for (uint32_t f : {8u, 29u, 26u}) {
    // The factor for s = 3 is cut to 466033, so 9 * 255 * 466033 falls just short of 255 << 22.
    // Without the added half the result would be 254, and a block of ones would give 0.
    for (auto [s, v] : {std::pair<int, int>{4, 128}, {3, 255}, {3, 1}}) {
      Img src(f, 12, 12), dst(29, 12 / s, 12 / s);
      for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x)
          for (int k = 0; k < 3; ++k) *src.ch(x, y, k) = (uint8_t)v;
      Panorama4ImageFuncTable t = tableOf(f);
      ASSERT_EQ(t.shrinkToYuv444(&dst.im, &src.im, s), 0u);
      // The four-byte family converts from B, G, R: grey gives luma v and neutral chroma.
      int32_t want1 = f == 8 ? 128 : v;
      for (int32_t y = 0; y < dst.im.height; ++y)
        for (int32_t x = 0; x < dst.im.width; ++x) {
          EXPECT_NEAR(*dst.ch(x, y, 0), v, f == 8 ? 1 : 0) << f << " s " << s;
          EXPECT_EQ(*dst.ch(x, y, 1), want1) << f << " s " << s;
        }
    }
  }
  // Random images: the mean of each channel over the block, rounded as specified.
  // Blocks of 8 and 11 pixels take the vector sums of the packed families.
  for (uint32_t f : kFormats)
    for (int32_t s : {3, 8, 11}) {
      // The extra source column and row belong to no whole block and must not enter any mean.
      Img src(f, 6 * s + 1, 4 * s + 1, 3), dst(29, 6, 4);
      Panorama4ImageFuncTable t = tableOf(f);
      ASSERT_EQ(t.shrinkToYuv444(&dst.im, &src.im, s), 0u);
      const uint32_t mul = 0x400000 / (uint32_t)(s * s);
      for (int32_t Y = 0; Y < 4; ++Y)
        for (int32_t X = 0; X < 6; ++X) {
          int32_t m[3];
          for (int k = 0; k < 3; ++k) {
            uint32_t sum = 0;
            for (int32_t j = 0; j < s; ++j)
              for (int32_t i = 0; i < s; ++i) sum += *src.ch(s * X + i, s * Y + j, k);
            // Sum times factor is at most 255 << 22 whatever the block size, so with the half
            // added it still fits in 32 bits.
            m[k] = (int32_t)((sum * mul + 0x200000) >> 22);
          }
          // The block is averaged first and its rounded means are converted; converting every
          // pixel and then averaging would round differently.
          if (f >= 3 && f <= 14) {
            int32_t b = m[0], g = m[1], r = m[2];
            // The luma weights add up to 32768, so white stays 255. Each set of chroma weights
            // adds up to 0, so any grey comes out as 128.
            int32_t yy = std::min((19235 * g + 9798 * r + 3735 * b) >> 15, 255);
            int32_t u = std::clamp((-10846 * g - 5538 * r + 16384 * b) >> 15, -128, 127) + 128;
            int32_t v = std::clamp((-13730 * g + 16384 * r - 2654 * b) >> 15, -128, 127) + 128;
            m[0] = yy, m[1] = u, m[2] = v;
          }
          for (int k = 0; k < 3; ++k) ASSERT_EQ(*dst.ch(X, Y, k), m[k]) << f << " " << X << "," << Y << " k " << k;
        }
    }
  // A destination of another format is refused untouched; s <= 0 gives black.
  Img src(26, 8, 8), other(26, 4, 4), dst(29, 4, 4);
  std::vector<uint8_t> before = other.all();
  Panorama4ImageFuncTable t = tableOf(26);
  EXPECT_EQ(t.shrinkToYuv444(&other.im, &src.im, 2), 0x80000010u);
  EXPECT_EQ(other.all(), before);
  // Black here is zero in all three channels, the chroma included, and the call still reports
  // success.
  ASSERT_EQ(t.shrinkToYuv444(&dst.im, &src.im, 0), 0u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(*dst.ch(2, 3, k), 0);
}

TEST(ImageOps, VectorByteSumsMatchScalar) {
  std::mt19937 rng(4);
  std::vector<uint8_t> row(4 * 64);
  for (auto& b : row) b = (uint8_t)rng();
  for (int32_t bpp : {3, 4})
    for (int32_t count = 0; count <= 41; ++count) {
      // Equal nonzero starting totals expose a form that overwrites while the other adds. The
      // fourth total is compared for three-byte pixels as well.
      uint32_t a[4] = {5, 6, 7, 8}, b[4] = {5, 6, 7, 8};
      // Starting at byte 1 avoids an aligned address, and counts from 0 to 41 take in the empty
      // row and many different remainders after whole vectors.
      tav_p4_sumPixelsRow_C(row.data() + 1, count, bpp, a);
      tav_p4_sumPixelsRow_NEON(row.data() + 1, count, bpp, b);
      for (int k = 0; k < 4; ++k) ASSERT_EQ(a[k], b[k]) << bpp << " " << count << " " << k;
    }
}

TEST(ImageOps, ScrollInPlace) {
  Panorama4ImageFuncTable yuv = tableOf(29), sm = tableOf(26);
  EXPECT_EQ(sm.scrollImage, nullptr);  // only the four-byte and 4:4:4 families scroll
  for (uint32_t f : {29u, 8u}) {
    Panorama4ImageFuncTable t = tableOf(f);
    ASSERT_NE(t.scrollImage, nullptr);
    // Both signs matter in place, because the copy has to run in the direction that reads a pixel
    // before overwriting it. A shift of (0, 9) leaves no source row in the image, and (6, 0)
    // leaves one source column.
    for (auto [dx, dy] : {std::pair<int, int>{3, 2}, {-4, 1}, {2, -3}, {-1, -1}, {0, 0}, {0, 9}, {6, 0}}) {
      Img img(f, 7, 9), orig(f, 7, 9);
      ASSERT_EQ(t.scrollImage(&img.im, dx, dy), 0u);
      for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 7; ++x) {
          // Pixel (x, y) takes the old pixel at (x + dx, y + dy). Where that lies outside, the old
          // value stays: with dx = 3, columns 4 to 6 are not cleared.
          bool inside = x + dx >= 0 && x + dx < 7 && y + dy >= 0 && y + dy < 9;
          for (int k = 0; k < 3; ++k)
            ASSERT_EQ(*img.ch(x, y, k), inside ? *orig.ch(x + dx, y + dy, k) : *orig.ch(x, y, k))
                << f << " " << dx << "," << dy << " at " << x << "," << y;
        }
    }
  }
}

int clampByte(int v) { return std::min(255, std::max(0, v)); }

// Slot 18 on random images of its three families against the rules, every
// other byte (padding included) unchanged.
TEST(ImageOps, AddOffsetsPerFamily) {
  // The offsets of 300 and -300 exceed the byte range, so they drive every sum to a limit and test
  // the clamping.
  const int32_t offs[][3] = {{0, 0, 0}, {300, -300, 0}, {7, -9, 40}, {-1, 1, -128}};
  for (uint32_t f : {29u, 2u, 26u, 28u, 8u, 12u})
    for (const auto& o : offs) {
      Img img(f, 7, 5, f), want(f, 7, 5, f);
      ASSERT_EQ(tableOf((int32_t)f).addOffsets(&img.im, o), 0u);
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) {
          if (f >= 3 && f <= 14) {
            // All three are read before any is written, since the results go back into the same
            // pixel of want.
            const int b = *want.ch(x, y, 0), g = *want.ch(x, y, 1), r = *want.ch(x, y, 2);
            const int Y = clampByte(((19235 * g + 9798 * r + 3735 * b) >> 15) + o[0]);
            // Chroma is clamped in its stored form around 128 and then centred again, so U and V
            // stay within -128 to 127.
            const int U = clampByte(((-10846 * g - 5538 * r + 16384 * b) >> 15) + 128 + o[1]) - 128;
            const int V = clampByte(((-13730 * g + 16384 * r - 2654 * b) >> 15) + 128 + o[2]) - 128;
            *want.ch(x, y, 2) = (uint8_t)clampByte(Y + ((45941 * V) >> 15));
            *want.ch(x, y, 1) = (uint8_t)clampByte(Y - ((23396 * V + 11272 * U) >> 15));
            *want.ch(x, y, 0) = (uint8_t)clampByte(Y + ((58065 * U) >> 15));
            continue;
          }
          // In the 4:2:0 formats up to four pixels share a pair. Without the even-position test
          // the offset would be added once for each of them.
          for (int k = 0; k < 3; ++k)
            if (f == 29 || f <= 2 || k == 0 || (x % 2 == 0 && y % 2 == 0))  // chroma pairs once
              *want.ch(x, y, k) = (uint8_t)clampByte(*want.ch(x, y, k) + o[k]);
        }
      EXPECT_EQ(img.all(), want.all()) << f << " " << o[0] << "," << o[1] << "," << o[2];
    }
}

TEST(ImageOps, AddOffsetsFourByteRoundTrip) {
  // (R, G, B) through luma and chroma and back with no offsets.
  const uint8_t cases[][6] = {{128, 128, 128, 128, 128, 128}, {0, 0, 0, 0, 0, 0}, {255, 255, 255, 255, 255, 255},
                              {255, 0, 0, 254, 1, 0},         {200, 100, 50, 199, 100, 49}};
  // Red loses one step through the shifts: 255, 0, 0 gives Y 76, U -44 and V 127, and back come 76
  // + 178 = 254, 76 - 75 = 1, and 76 - 78, clamped to 0.
  for (const auto& c : cases) {
    uint8_t px[4] = {c[0], c[1], c[2], 77};  // RGBA8888
    tav_Image im{};
    im.width = im.height = 1, im.format = 8, im.plane0 = px, im.pitch0 = 4;
    const int32_t zero[3] = {0, 0, 0};
    ASSERT_EQ(tableOf(8).addOffsets(&im, zero), 0u);
    EXPECT_EQ(px[0], c[3]);
    EXPECT_EQ(px[1], c[4]);
    EXPECT_EQ(px[2], c[5]);
    // Alpha takes no part in the conversion and keeps its value, unlike in drawLine, which sets it
    // to 255.
    EXPECT_EQ(px[3], 77);
  }
}

// Int32 map images of one size, pitch wider than the rows.
struct Maps {
  Maps(int32_t w, int32_t h) {
    for (int c = 0; c < 3; ++c) {
      data[c].assign((size_t)(w + 2) * h, 0);
      m[c] = {};
      m[c].width = w, m[c].height = h, m[c].format = 57;
      // The pitch counts bytes while at() steps in whole int32 values, so w + 2 has to agree in
      // both.
      m[c].plane0 = reinterpret_cast<uint8_t*>(data[c].data()), m[c].pitch0 = 4 * (w + 2);
    }
  }
  int32_t& at(int c, int32_t x, int32_t y) { return data[c][(size_t)y * (m[c].width + 2) + x]; }
  std::vector<int32_t> data[3];
  tav_Image m[3];
};

TEST(ImageOps, ApplyColorCorrectMap) {
  Panorama4ImageFuncTable t = tableOf(29);
  {  // zeros change nothing; a constant 10 adds 10 to every channel, clamped
    Img img(29, 12, 9, 5), keep(29, 12, 9, 5);
    Maps z(3, 3);
    ASSERT_EQ(t.applyColorCorrectMap(&img.im, z.m), 0u);
    EXPECT_EQ(img.all(), keep.all());
    for (auto& d : z.data)
      for (auto& v : d) v = 32768 * 10;
    // Map values are Q15, so 32768 * 10 stands for 10. The zero maps left img as it was, so keep
    // is still its state before this call.
    ASSERT_EQ(t.applyColorCorrectMap(&img.im, z.m), 0u);
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 12; ++x)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(*img.ch(x, y, k), clampByte(*keep.ch(x, y, k) + 10));
  }
  // Random maps, image sizes that are and are not multiples of the maps, and
  // a map of width 1, against the interpolation written out here.
  std::mt19937 rng(3);
  const int32_t sizes[][4] = {{12, 9, 3, 3}, {13, 10, 4, 3}, {16, 16, 1, 4}, {10, 7, 5, 4}, {9, 9, 2, 2}};
  for (const auto& sz : sizes) {
    const int32_t W = sz[0], H = sz[1], MW = sz[2], MH = sz[3];
    Img img(29, W, H, 9), want(29, W, H, 9);
    Maps maps(MW, MH);
    for (int c = 0; c < 3; ++c)
      for (int32_t y = 0; y < MH; ++y)
        for (int32_t x = 0; x < MW; ++x) maps.at(c, x, y) = (int32_t)(rng() % (80u << 15)) - (40 << 15);
    ASSERT_EQ(t.applyColorCorrectMap(&img.im, maps.m), 0u);
    // The Q15 step comes from the widths and serves the rows too. For 12 pixels over 3 map columns
    // r is 8192, so x = 5 gives 40960: map column 1 and a fraction of 8192, a quarter.
    const int32_t r = (MW << 15) / W;
    for (int32_t y = 0; y < H; ++y) {
      const int32_t my = std::min(MH - 1, (y * r) >> 15), fy = (y * r) & 0x7fff;
      // The last two map rows are used without blending: lower equals my there, and the two
      // weights add up to 32768 for the same row.
      const int32_t lower = my < MH - 2 ? my + 1 : my;
      for (int32_t x = 0; x < W; ++x) {
        const int32_t mx = (x * r) >> 15, fx = (x * r) & 0x7fff;
        for (int c = 0; c < 3; ++c) {
          auto col = [&](int32_t row) {
            if (mx >= MW) return maps.at(c, MW - 1, row) >> 10;
            // The last two columns are likewise taken as they are. A map of width 1 always ends
            // here, so mx + 1 is never read past its edge.
            if (mx >= MW - 2) return maps.at(c, mx, row) >> 10;
            // Dropping 10 bits first leaves 5 fraction bits and keeps the products within 32 bits;
            // a value of 40 in full Q15 times 32768 would not fit.
            return ((maps.at(c, mx + 1, row) >> 10) * fx + (maps.at(c, mx, row) >> 10) * (32768 - fx)) >> 15;
          };
          // Five fraction bits from the map and 15 from fy make the shift 20. With a constant 10
          // the columns give 320, and 320 * 32768 >> 20 is 10 again.
          const int32_t off = (fy * col(lower) + (32768 - fy) * col(my)) >> 20;
          *want.ch(x, y, c) = (uint8_t)clampByte(*want.ch(x, y, c) + off);
        }
      }
    }
    EXPECT_EQ(img.all(), want.all()) << W << "x" << H << " maps " << MW << "x" << MH;
  }
}

}  // namespace
