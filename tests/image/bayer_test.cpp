/*
 * Checks the conversions between RGB888 and Bayer mosaics in both directions, along with their
 * refusals. Expected values come from code kept apart from the library: colourAt() says which
 * channel a mosaic pixel holds, refDemosaic() rebuilds the other two from the neighbours, and
 * refDemosaic16() adds black level, gain and colour matrix on top of it. Images not backed by a
 * Canvas own a block in an arena, and initialising them to 0 x 0 with format 255 gives that block
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/image_testutil.h"
#include "image/tav_image_bayer.h"

namespace {

using timg::Canvas;

// Colour (0 R, 1 G, 2 B) of the pattern's pixel (x, y); patterns RGGB, GRBG, GBRG, BGGR.
int colourAt(int pattern, int x, int y) {
  static const char* cells[4] = {"RGGB", "GRBG", "GBRG", "BGGR"};
  // The low bits of y and x pick one of four cells: GRBG at (3, 2) has row bit 0 and column bit 1,
  // so index 1, which is R.
  const char c = cells[pattern][(y & 1) * 2 + (x & 1)];
  return c == 'R' ? 0 : c == 'G' ? 1 : 2;
}

uint32_t word(const tav_Image& im, int x, int y) {
  uint16_t w;
  std::memcpy(&w, im.plane0 + y * im.pitch0 + 2 * x, 2);
  return w;
}

TEST(Bayer, MosaicEveryEntryAgainstReference) {
  struct E {
    uint32_t (*fn)(tav_Image*, const tav_Image*);
    // dstBase is the code of the RGGB form; adding the pattern number 0 to 3 gives the other
    // orders.
    uint32_t src, dstBase;
    int scale;
    bool byCode;  // channel positions from the source's code (else bytes 0, 1, 2)
  } table[] = {
      {tav_ImageRgb888_toBayer8, 1, 36, 1, true},        {tav_ImageRgb888_toBayer8, 2, 36, 1, true},
      {tav_ImageRgb888_toBayer16, 2, 52, 1, true},       {tav_Image_conv_Rgb888ToBayer16, 2, 52, 256, false},
      {tav_ImageYuv444Interleaved_toBayer8, 31, 36, 1, false},
  };
  uint32_t seed = 1;
  for (auto& e : table)
    for (int p = 0; p < 4; ++p) {
      Canvas s(e.src, 7, 5, seed++);
      tav_Image d;
      tav_construct_Image(&d, timg::arena());
      // A 7 x 5 source loses its odd column and row, so 6 x 4 samples of one or two bytes make 24
      // or 48 bytes. The slack check starts after them.
      const size_t used = 6 * 4 * (e.dstBase == 36 ? 1 : 2);
      ASSERT_EQ(tav_Image_init(&d, 6, 4, nullptr, e.dstBase + p), 0u);
      timg::fillSlack(d, used);
      ASSERT_EQ(e.fn(&d, &s.img), 0u);
      EXPECT_TRUE(timg::slackIntact(d, used));
      ASSERT_EQ(d.width, 6);
      ASSERT_EQ(d.height, 4);
      ASSERT_EQ(d.format, e.dstBase + p);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
          const int c = colourAt(p, x, y);
          // Format 2 stores blue first, so an entry that follows the code finds red at byte 2 and
          // blue at byte 0; 2 - c swaps those and leaves green at 1.
          const int pos = (e.byCode && e.src == 2) ? 2 - c : c;
          const uint32_t want = s.at(0, 3 * x + pos, y) * (uint32_t)e.scale;
          const uint32_t got = e.dstBase == 36 ? d.plane0[y * d.pitch0 + x] : word(d, x, y);
          ASSERT_EQ(got, want) << "src " << e.src << " pattern " << p << " at " << x << "," << y;
        }
      tav_Image_init(&d, 0, 0, nullptr, 255);
    }
}

TEST(Bayer, MosaicExamplesAndRefusals) {
  Canvas s(1, 5, 3, 9);
  tav_Image d;
  tav_construct_Image(&d, timg::arena());
  // Only the format is set: it selects the pattern, while the conversion takes the size from the
  // source, rounded down from 5 x 3 to 4 x 2.
  ASSERT_EQ(tav_Image_init(&d, 0, 0, nullptr, 36), 0u);
  ASSERT_EQ(tav_ImageRgb888_toBayer8(&d, &s.img), 0u);
  EXPECT_EQ(d.width, 4);
  EXPECT_EQ(d.height, 2);
  // The row runs R G R G and each pixel has 3 bytes, so the samples come from bytes 0, 3 + 1, 6
  // and 9 + 1.
  EXPECT_EQ(d.plane0[0], s.at(0, 0, 0));
  EXPECT_EQ(d.plane0[1], s.at(0, 4, 0));
  EXPECT_EQ(d.plane0[2], s.at(0, 6, 0));
  EXPECT_EQ(d.plane0[3], s.at(0, 10, 0));

  Canvas flat(1, 2, 2, 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      uint8_t* px = flat.at(flat.mem, 0, 3 * x, y);
      px[0] = 200, px[1] = 100, px[2] = 50;
    }
  ASSERT_EQ(tav_Image_init(&d, 0, 0, nullptr, 52), 0u);
  ASSERT_EQ(tav_ImageRgb888_toBayer16(&d, &flat.img), 0u);
  // The first function stores the 8-bit sample unchanged in the word; the second scales it by 256,
  // so 200 becomes 51200.
  EXPECT_EQ(word(d, 0, 0), 200u);
  EXPECT_EQ(word(d, 1, 0), 100u);
  ASSERT_EQ(tav_Image_conv_Rgb888ToBayer16(&d, &flat.img), 0u);
  EXPECT_EQ(word(d, 0, 0), 200u * 256);
  EXPECT_EQ(word(d, 1, 0), 100u * 256);

  ASSERT_EQ(tav_Image_init(&d, 3, 3, nullptr, 37), 0u);
  uint8_t* block = d.plane0;
  EXPECT_EQ(tav_ImageRgb888_toBayer16(&d, &s.img), 0x80000001u);
  EXPECT_EQ(tav_Image_conv_Rgb888ToBayer16(&d, &s.img), 0x80000001u);
  ASSERT_EQ(tav_Image_init(&d, 3, 3, nullptr, 1), 0u);
  EXPECT_EQ(tav_ImageRgb888_toBayer8(&d, &s.img), 0x80000001u);
  EXPECT_EQ(d.width, 3);
  (void)block;
  Canvas u8(56, 4, 4, 2);
  ASSERT_EQ(tav_Image_init(&d, 0, 0, nullptr, 36), 0u);
  EXPECT_EQ(tav_ImageRgb888_toBayer8(&d, &u8.img), 0x80000001u);  // one byte a pixel
  tav_Image_init(&d, 0, 0, nullptr, 255);
}

// Reference demosaic from the neighbour rules; raw(x, y) with mirrored edges.
template <typename Raw, typename Out>
void refDemosaic(int w, int h, int pattern, bool smooth, Raw raw, Out out) {
  // Mirroring around the edge pixel keeps the parity, and with it the colour: for w = 8, column 8
  // reads column 6 and column -1 reads column 1. It needs w and h of at least 2.
  auto at = [&](int x, int y) {
    x = x < 0 ? 1 : x >= w ? w - 2 : x;
    y = y < 0 ? 1 : y >= h ? h - 2 : y;
    return (int64_t)raw(x, y);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int64_t v[3];
      const int c = colourAt(pattern, x, y);
      const int64_t diag = at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
      if (c == 1) {
        // A green pixel's diagonals are green too. With smoothing the centre weighs 4 of 8: centre
        // 10 and diagonals of 12 give (40 + 48 + 4) >> 3 = 11.
        v[1] = smooth ? (4 * at(x, y) + diag + 4) >> 3 : at(x, y);
        // Beside a green pixel one missing colour lies left and right and the other above and
        // below, so looking one step right and one step down tells which is which.
        v[colourAt(pattern, x + 1, y)] = (at(x - 1, y) + at(x + 1, y) + 1) >> 1;
        v[colourAt(pattern, x, y + 1)] = (at(x, y - 1) + at(x, y + 1) + 1) >> 1;
      } else {
        v[c] = at(x, y);
        v[1] = (at(x, y - 1) + at(x, y + 1) + at(x - 1, y) + at(x + 1, y) + 2) >> 2;
        v[2 - c] = (diag + 2) >> 2;
      }
      out(x, y, v);
    }
}

TEST(Bayer, Demosaic8AgainstReference) {
  uint32_t seed = 30;
  for (int p = 0; p < 4; ++p)
    for (auto sz : {std::pair{7, 5}, std::pair{8, 6}, std::pair{2, 2}}) {
      Canvas s(36 + p, sz.first, sz.second, seed++);
      Canvas d(1, sz.first, sz.second, seed++);
      // Starts from the destination's bytes before the conversion, so any byte the reference
      // leaves alone must stay unchanged.
      auto want = d.mem;
      refDemosaic(sz.first, sz.second, p, false, [&](int x, int y) { return s.at(0, x, y); },
                  [&](int x, int y, const int64_t* v) {
                    for (int k = 0; k < 3; ++k) *d.at(want, 0, 3 * x + k, y) = (uint8_t)v[k];
                  });
      ASSERT_EQ(tav_ImageBayer8_toRgb888(&d.img, &s.img), 0u);
      EXPECT_EQ(timg::firstDiff(d.mem, want), "") << "pattern " << p << " " << sz.first << "x" << sz.second;
    }
  // A uniform mosaic gives grey; a destination of another size is made anew.
  Canvas u(38, 6, 4, 1);
  for (int y = 0; y < 4; ++y) std::memset(u.at(u.mem, 0, 0, y), 77, 6);
  tav_Image d;
  tav_construct_Image(&d, timg::arena());
  ASSERT_EQ(tav_ImageBayer8_toRgb888(&d, &u.img), 0u);
  EXPECT_EQ(d.format, 1u);
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < 18; ++i) EXPECT_EQ(d.plane0[y * d.pitch0 + i], 77);
  tav_Image_init(&d, 0, 0, nullptr, 255);
}

// Expected unpacked demosaic, with the lookup computed in 64 bits and
// samples beyond the format's range taken as its largest value.
std::vector<uint8_t> refDemosaic16(const Canvas& s, const Canvas& d, const tav_ImageBayer16ConvParam& prm) {
  const uint32_t f = s.img.format;
  const int64_t N = f <= 43 ? 1024 : f <= 51 ? 4096 : 65536;
  auto table = [&](int c, int64_t i) {
    if (i > N - 1) i = N - 1;
    // Black level and gain carry 15 fraction bits, 32768 being a gain of 1.0.
    int64_t v = ((i - (prm.blackLevel[c] >> 15)) * prm.gain[c]) >> 15;
    if (v < 0) v = 0;
    // Scales so that N maps to 1024 whatever the bit depth: with N = 1024, i = 512, no black level
    // and gain 65536, v is 1024 and t is 1024.
    int64_t t = (v << 10) / N;
    return t > 0x7FFFFFFF ? (int64_t)0x7FFFFFFF : t;
  };
  std::vector<uint8_t> want = d.mem;
  refDemosaic(s.img.width, s.img.height, (int)((f - 36) % 4), true,
              [&](int x, int y) {
                uint16_t w;
                std::memcpy(&w, &s.mem[s.off[0] + y * s.pitch[0] + 2 * x], 2);
                return w;
              },
              [&](int x, int y, const int64_t* v) {
                const int64_t t[3] = {table(0, v[0]), table(1, v[1]), table(2, v[2])};
                for (int k = 0; k < 3; ++k) {
                  const int32_t* m = prm.colorMatrix + 3 * k;
                  // The matrix has 15 fraction bits and t has 10, so shifting by 17 leaves an
                  // 8-bit value: 1023 * 32768 >> 17 is 255. Negative and larger sums are clamped.
                  int64_t o = (m[0] * t[0] + m[1] * t[1] + m[2] * t[2]) >> 17;
                  want[d.off[0] + y * d.pitch[0] + 3 * x + k] = (uint8_t)(o < 0 ? 0 : o > 255 ? 255 : o);
                }
              });
  return want;
}

TEST(Bayer, Demosaic16AgainstReference) {
  uint32_t seed = 70;
  std::mt19937 rng(5);
  // Covers the three table sizes: 1024 for 40 and 43, 4096 for 49, 65536 for 52 and 55.
  for (uint32_t f : {40u, 43u, 49u, 52u, 55u}) {
    tav_ImageBayer16ConvParam prm;
    tav_ImageBayer16ConvParam_init(&prm);
    for (int c = 0; c < 3; ++c) {
      prm.blackLevel[c] = (int32_t)(rng() % 64) << 15;
      prm.gain[c] = 32768 + (int32_t)(rng() % 65536);  // gains above 1.0
    }
    // The diagonal lies near 1.0 and the rest between -2000 and 1999, so negative terms reach the
    // sum.
    for (int i = 0; i < 9; ++i) prm.colorMatrix[i] = (i % 4 == 0 ? 30000 : -2000) + (int32_t)(rng() % 4000);
    // Random words, including ones beyond 10 and 12 significant bits.
    Canvas s(f, 9, 5, seed++), d(1, 9, 5, seed++);
    tav_Image dst;
    tav_construct_Image(&dst, timg::arena());
    ASSERT_EQ(tav_Image_init(&dst, 9, 5, nullptr, 1), 0u);
    timg::fillSlack(dst, 9 * 5 * 3);
    ASSERT_EQ(tav_ImageBayer16_toRgb888WithParam(&dst, &s.img, &prm), 0u);
    EXPECT_TRUE(timg::slackIntact(dst, 9 * 5 * 3));
    // Compare through a canvas-shaped copy of the owned result.
    auto want = refDemosaic16(s, d, prm);
    for (int y = 0; y < 5; ++y)
      for (int i = 0; i < 27; ++i)
        ASSERT_EQ(dst.plane0[y * dst.pitch0 + i], want[d.off[0] + y * d.pitch[0] + i]) << f << " " << i << "," << y;
    tav_Image_init(&dst, 0, 0, nullptr, 255);
  }
}

TEST(Bayer, Demosaic16FullScaleBlackAndTables) {
  Canvas s(52, 4, 4, 1);
  for (int y = 0; y < 4; ++y) std::memset(s.at(s.mem, 0, 0, y), 0xFF, 8);
  tav_Image d;
  tav_construct_Image(&d, timg::arena());
  ASSERT_EQ(tav_ImageBayer16_toRgb888(&d, &s.img), 0u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(d.plane0[i], 255);
  tav_ImageBayer16ConvParam prm;
  tav_ImageBayer16ConvParam_init(&prm);
  EXPECT_EQ(prm.gain[1], 32768);
  EXPECT_EQ(prm.reserved[2], 32768);
  EXPECT_EQ(prm.colorMatrix[4], 32768);
  EXPECT_EQ(prm.colorMatrix[1], 0);
  // 65535 * 32768 is 2147450880, which just fits in int32_t, and puts black at the highest sample.
  for (int c = 0; c < 3; ++c) prm.blackLevel[c] = 65535 * 32768;
  ASSERT_EQ(tav_ImageBayer16_toRgb888WithParam(&d, &s.img, &prm), 0u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(d.plane0[i], 0);
  // Gain 2.0 on full-scale 16-bit data stays at full scale (no wrap to dark).
  tav_ImageBayer16ConvParam_init(&prm);
  // Each sample gives v = 131070, t = 2047 and 511 after the matrix, which the clamp brings to
  // 255.
  for (int c = 0; c < 3; ++c) prm.gain[c] = 65536;
  ASSERT_EQ(tav_ImageBayer16_toRgb888WithParam(&d, &s.img, &prm), 0u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(d.plane0[i], 255);
  // 10-bit words of 0xFFFF are taken as full scale.
  Canvas t(41, 4, 4, 1);
  for (int y = 0; y < 4; ++y) std::memset(t.at(t.mem, 0, 0, y), 0xFF, 8);
  ASSERT_EQ(tav_ImageBayer16_toRgb888(&d, &t.img), 0u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(d.plane0[i], 255);
  tav_Image_init(&d, 0, 0, nullptr, 255);

  // An arena that holds the destination but not the tables.
  std::vector<uint8_t> buf(4096);
  tav_Environment env;
  tav_construct_Environment(&env, buf.data(), 4096);
  tav_construct_Image(&d, &env);
  EXPECT_EQ(tav_ImageBayer16_toRgb888(&d, &t.img), 0x80000004u);
  // The destination is made before the tables and stays with the caller after the failure; no
  // table memory remains in use, and the caller must release the image.
  EXPECT_EQ(env.usedBytes, 48u + 16u);  // only the 4 x 4 RGB888 block
  tav_Image_init(&d, 0, 0, nullptr, 255);
  EXPECT_EQ(env.usedBytes, 0u);
}

TEST(Bayer, DemosaicRefusals) {
  // tiny is one pixel wide, too narrow for a mirrored neighbour.
  Canvas rgb(1, 4, 4, 1), tiny(36, 1, 4, 2), b8(36, 4, 4, 3), dst(56, 4, 4, 4);
  tav_Image d;
  tav_construct_Image(&d, timg::arena());
  EXPECT_EQ(tav_ImageBayer8_toRgb888(&d, &rgb.img), 0x80000001u);
  EXPECT_EQ(tav_ImageBayer16_toRgb888(&d, &b8.img), 0x80000001u);
  EXPECT_EQ(tav_ImageBayer8_toRgb888(&d, &tiny.img), 0x80000001u);
  auto before = dst.mem;
  EXPECT_EQ(tav_ImageBayer8_toRgb888(&dst.img, &b8.img), 0x80000001u);  // same size, not RGB888
  EXPECT_EQ(dst.mem, before);
  EXPECT_EQ(d.plane0, nullptr);
  // An image demosaiced into itself.
  tav_Image self;
  tav_construct_Image(&self, timg::arena());
  ASSERT_EQ(tav_Image_init(&self, 4, 4, nullptr, 36), 0u);
  EXPECT_EQ(tav_ImageBayer8_toRgb888(&self, &self), 0x80000001u);
  EXPECT_EQ(self.format, 36u);
  tav_Image_init(&self, 0, 0, nullptr, 255);
}

}  // namespace
