// Block aligners: kind table, init rejections, gradient alignment to
// sub-pixel shifts, block matching and its relative score, hybrid switch
// points and the packed forms.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "softgyro/softgyro_testutil.h"
#include "softgyro/tav_softgyro_block.h"

using namespace sg_test;

namespace {

// Smooth texture shifted by (sx, sy) pixels: pixel (x, y) shows texture point (x - sx, y - sy).
tav_Image shifted(Arena& a, int32_t w, int32_t h, double sx, double sy, int32_t offset = 0) {
  // Pixel values are clamped before 0.5 is added, so 254.7 rounds to 255 and 255.3 stays 255. A
  // large offset can therefore saturate bright pixels, and such an image is no longer an exact
  // brightened copy.
  return makeU8(a, w, h, [&](int x, int y) {
    double v = texture((x - sx) / 5.0, (y - sy) / 5.0) + offset;
    return v < 0 ? 0 : v > 255 ? 255 : (int)(v + 0.5);
  });
}

}  // namespace

TEST(SoftGyroBlock, KindTableAndSpiralOrder) {
  const int32_t sizes[5] = {136, 68, 140, 68, 140};
  for (int32_t k = 0; k < 5; ++k) {
    tav_SoftGyroBlock t;
    ASSERT_EQ(0u, tav_SoftGyroBlock_getFuncTbl(&t, k));
    EXPECT_EQ(sizes[k], t.getPackedSize()) << k;
  }
  // Kinds 1 and 3 share a packed size, as do 2 and 4, so sizes alone cannot tell them apart; the
  // function pointers do.
  tav_SoftGyroBlock t;
  EXPECT_EQ(0u, tav_SoftGyroBlock_getFuncTbl(&t, 3));
  EXPECT_EQ((void*)tav_SoftGyroBlockBM7x7_alignmentWithRel, (void*)t.alignment);
  EXPECT_EQ(0u, tav_SoftGyroBlock_getFuncTbl(&t, 4));
  EXPECT_EQ((void*)tav_SoftGyroBlockHybrid_init2, (void*)t.init);
  // On the first pass t still holds the entries of kind 4, so the null checks prove that a refused
  // kind clears the table instead of leaving old pointers behind.
  for (int32_t bad : {5, -1}) {
    ASSERT_EQ(0x80000001u, tav_SoftGyroBlock_getFuncTbl(&t, bad));
    EXPECT_TRUE(!t.init && !t.alignment && !t.getPackedSize && !t.pack && !t.unpack);
  }
  std::vector<std::pair<int, int>> order;
  // With a callback that returns true every time, radius 2 visits all 5 x 5 = 25 cells. The order
  // matters because the block matcher settles ties by it: the second ring fills indices 9 to 24,
  // from (2, -1) round to (2, -2).
  tav_SoftGyro_spiral(2, [&](int32_t x, int32_t y) {
    order.push_back({x, y});
    return true;
  });
  const std::vector<std::pair<int, int>> ring1 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1},
                                                  {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  ASSERT_EQ(25u, order.size());
  const std::vector<std::pair<int, int>> first9(order.begin(), order.begin() + 9);
  EXPECT_EQ(ring1, first9);
  EXPECT_EQ(std::make_pair(2, -1), order[9]);
  EXPECT_EQ(std::make_pair(2, -2), order[24]);
}

TEST(SoftGyroBlock, IciaRejectsWeakTextureAndFindsSubpixelShifts) {
  Arena a;
  tav_SoftGyroBlockICIA7x7 b;
  // One grey level of contrast is too little to align on. The edge image below is strong but
  // varies along x alone, so a move along y would change nothing in the window.
  tav_Image flat = makeU8(a, 32, 32, [](int x, int) { return 100 + (x > 16); });
  EXPECT_EQ(0x80000000u, tav_SoftGyroBlockICIA7x7_init(&b, &flat, 16, 16, 0));
  tav_Image edge = makeU8(a, 32, 32, [](int x, int) { return x < 16 ? 40 : 200; });  // gy = 0
  EXPECT_EQ(0x80000000u, tav_SoftGyroBlockICIA7x7_init(&b, &edge, 16, 16, 0));

  tav_Image base = shifted(a, 48, 48, 0, 0);
  ASSERT_EQ(0u, tav_SoftGyroBlockICIA7x7_init(&b, &base, 24, 24, 0));
  const int32_t params[1] = {3};
  // Positions are Q15 fixed point, 32768 to the pixel. Aligning the block to its own image must
  // return the start exactly, without drift.
  int32_t x = 24 << 15, y = 24 << 15;
  ASSERT_EQ(0u, tav_SoftGyroBlockICIA7x7_alignment(&b, &base, &x, &y, params, nullptr));
  EXPECT_EQ(24 << 15, x);
  EXPECT_EQ(24 << 15, y);
  const double shifts[][2] = {{1.25, -0.5}, {-2.0, 0.75}, {0.4, 1.6}};
  for (const auto& s : shifts) {
    // The block stays the one taken from base and each search starts at the unshifted centre. For
    // the shift (1.25, -0.5) the expected place is (25.25, 23.5).
    tav_Image moved = shifted(a, 48, 48, s[0], s[1]);
    x = 24 << 15, y = 24 << 15;
    ASSERT_EQ(0u, tav_SoftGyroBlockICIA7x7_alignment(&b, &moved, &x, &y, params, nullptr));
    // A lost track is reported as a negative position, so this stops the test before the tolerance
    // checks run on a marker value.
    ASSERT_GE(x, 0) << s[0];
    EXPECT_NEAR(24 + s[0], x / 32768.0, 0.15) << s[0] << "," << s[1];
    EXPECT_NEAR(24 + s[1], y / 32768.0, 0.15) << s[0] << "," << s[1];
    release(&moved);
  }
  // A start whose window cannot stay inside the image is not tracked.
  x = 2 << 15, y = 24 << 15;
  // The 7 x 7 window around column 2 would begin at column -1. Loss is signalled through the
  // coordinates, and both are overwritten although y alone was fine.
  tav_SoftGyroBlockICIA7x7_alignment(&b, &base, &x, &y, params, nullptr);
  EXPECT_EQ((int32_t)0xc0000000, x);
  EXPECT_EQ((int32_t)0xc0000000, y);
}

TEST(SoftGyroBlock, IciaPackedForm) {
  Arena a;
  tav_Image base = shifted(a, 32, 32, 0, 0);
  tav_SoftGyroBlockICIA7x7 b;
  ASSERT_EQ(0u, tav_SoftGyroBlockICIA7x7_init(&b, &base, 16, 16, 0));
  // The extremes need nine bits each. Packing stores the upper eight in one byte and the lowest
  // bit elsewhere: -255 >> 1 is -128 with low bit 1, and -128 * 2 + 1 gives -255 again. Index 97
  // is the last of the 2 x 49 gradients.
  b.gradients[0] = -255;
  b.gradients[1] = 255;
  b.gradients[97] = -1;
  b.cx = -123456789;
  uint8_t packed[136];
  // The fill pattern makes bytes that pack leaves alone recognisable.
  std::memset(packed, 0xAA, sizeof packed);
  ASSERT_EQ(0u, tav_SoftGyroBlockICIA7x7_pack(&b, packed, 300, 65535, 77));
  EXPECT_EQ(300 & 255, packed[0]);
  EXPECT_EQ(300 >> 8, packed[1]);
  EXPECT_EQ(255, packed[2]);
  EXPECT_EQ(77, packed[4]);
  EXPECT_EQ(0xAA, packed[6]);  // reserved, not written
  int32_t cx;
  std::memcpy(&cx, packed + 8, 4);
  EXPECT_EQ(-123456789, cx);
  EXPECT_EQ((uint8_t)(int8_t)-128, packed[24]);  // -255 >> 1
  EXPECT_EQ(127, packed[25]);
  EXPECT_EQ(0x60, packed[122] & 0x60);  // low bits of gradients 0 and 1 in bits 6 and 5
  EXPECT_EQ(0, packed[122] & 0x80);
  tav_SoftGyroBlockICIA7x7 r;
  int32_t x, y, s;
  ASSERT_EQ(0u, tav_SoftGyroBlockICIA7x7_unpack(&r, &x, &y, &s, packed));
  EXPECT_EQ(300, x);
  // The position is read back unsigned: 65535 must not turn into -1.
  EXPECT_EQ(65535, y);
  EXPECT_EQ(77, s);
  // This compares the whole struct, so unpack has to restore every byte of it, including the
  // hand-set cx.
  EXPECT_EQ(0, std::memcmp(&b, &r, sizeof b));
}

TEST(SoftGyroBlock, BlockMatcher) {
  Arena a;
  tav_Image base = shifted(a, 40, 40, 0, 0);
  tav_SoftGyroBlockBM7x7 b;
  // The window reaches three pixels each way, so on a 40 x 40 image centre 2 would need column -1
  // and centre 37 would need row 40.
  EXPECT_EQ(0x80000000u, tav_SoftGyroBlockBM7x7_init(&b, &base, 2, 20, 0));
  EXPECT_EQ(0x80000000u, tav_SoftGyroBlockBM7x7_init(&b, &base, 20, 37, 0));
  ASSERT_EQ(0u, tav_SoftGyroBlockBM7x7_init(&b, &base, 20, 20, 0));
  int32_t sum = 0;
  for (int j = 0; j < 7; ++j)
    for (int i = 0; i < 7; ++i) sum += px(base, 17 + i, 17 + j);
  // The mean is a multiply and shift in place of a division by 49, and it can come out one lower:
  // 49 pixels of 100 sum to 4900, and 4900 * 1337 >> 16 is 99. A true division here would not
  // match.
  EXPECT_EQ((sum * 1337) >> 16, b.mean);
  const int32_t params[1] = {3};
  // Brightness offset and a whole-pixel move: zero-mean cost 0 at the true place.
  tav_Image moved = shifted(a, 40, 40, 2, -1, 30);
  int32_t x = 20 << 15, y = 20 << 15, cost = -1;
  ASSERT_EQ(0u, tav_SoftGyroBlockBM7x7_alignment(&b, &moved, &x, &y, params, nullptr));
  EXPECT_EQ(22 << 15, x);
  EXPECT_EQ(19 << 15, y);
  tav_Image brighter = shifted(a, 40, 40, 0, 0, 20);
  EXPECT_EQ(1u, tav_SoftGyroBlockBM7x7_calcSad(&b, &brighter, 20, 20, 12544, &cost));
  EXPECT_LE(cost, 2);  // only where the offset clipped or rounded the mean
  // Near the border the search does not fit: the prediction stays.
  x = (5 << 15) + 1234, y = 20 << 15;
  // Column 5 less the search range 3 and the half window 3 is -1. The odd fraction 1234 shows that
  // the prediction comes back untouched, not rounded to a whole pixel.
  ASSERT_EQ(0u, tav_SoftGyroBlockBM7x7_alignment(&b, &moved, &x, &y, params, nullptr));
  EXPECT_EQ((5 << 15) + 1234, x);

  // Two equally good places: relative score 0, the first in spiral order wins.
  tav_Image stripes = makeU8(a, 40, 40, [](int x, int y) { return (x % 2) * 100 + hash2(0, y, 1) / 4; });
  tav_SoftGyroBlockBM7x7 s;
  ASSERT_EQ(0u, tav_SoftGyroBlockBM7x7_init(&s, &stripes, 20, 20, 0));
  x = 20 << 15, y = 20 << 15;
  int32_t score = -1;
  // The columns repeat every two pixels, so moving two sideways matches as well as staying put,
  // while the per-row term keeps other rows from matching. The score starts at -1 so that the 0
  // must really be written.
  ASSERT_EQ(0u, tav_SoftGyroBlockBM7x7_alignmentWithRel(&s, &stripes, &x, &y, params, &score));
  EXPECT_EQ(0, score);
  EXPECT_EQ(20 << 15, x);
  // A unique place scores its margin (capped at 255).
  x = 21 << 15, y = 20 << 15;
  ASSERT_EQ(0u, tav_SoftGyroBlockBM7x7_alignmentWithRel(&b, &base, &x, &y, params, &score));
  EXPECT_EQ(20 << 15, x);
  EXPECT_GT(score, 0);
  EXPECT_LE(score, 255);

  uint8_t packed[68];
  ASSERT_EQ(0u, tav_SoftGyroBlockBM7x7_pack(&b, packed, 20, -7, 99));
  EXPECT_EQ(0, std::memcmp(packed, b.templ, 49));
  int32_t w;
  std::memcpy(&w, packed + 56, 4);
  // Positions here are signed 32-bit words, so a negative one survives, unlike in the gradient
  // form.
  EXPECT_EQ(-7, w);
  std::memcpy(&w, packed + 64, 4);
  EXPECT_EQ(b.mean, w);
  tav_SoftGyroBlockBM7x7 r;
  int32_t ux, uy, us;
  ASSERT_EQ(0u, tav_SoftGyroBlockBM7x7_unpack(&r, &ux, &uy, &us, packed));
  EXPECT_EQ(20, ux);
  EXPECT_EQ(-7, uy);
  EXPECT_EQ(99, us);
  EXPECT_EQ(0, std::memcmp(r.templ, b.templ, 49));
  EXPECT_EQ(b.mean, r.mean);
}

// The block matcher's packed form at the limits of its fields: template
// bytes 0 and 255, every int32 word at its extremes, little-endian at
// offsets 52, 56, 60 and 64.
TEST(SoftGyroBlock, BlockMatcherPackedFormAtTheLimits) {
  tav_SoftGyroBlockBM7x7 b{};
  for (int i = 0; i < 49; ++i) b.templ[i] = i % 2 ? 255 : 0;
  b.mean = INT32_MIN;
  const int32_t words[3] = {INT32_MIN, INT32_MAX, -1};
  uint8_t packed[68];
  ASSERT_EQ(0u, tav_SoftGyroBlockBM7x7_pack(&b, packed, words[0], words[1], words[2]));
  // The groups of four are x, y, score and mean. Spelling out the bytes catches a layout error
  // that pack and unpack share, which a round trip alone would miss.
  const uint8_t want[16] = {0, 0, 0, 0x80, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0x80};
  EXPECT_EQ(0, std::memcmp(want, packed + 52, 16));
  tav_SoftGyroBlockBM7x7 r;
  int32_t x, y, score;
  ASSERT_EQ(0u, tav_SoftGyroBlockBM7x7_unpack(&r, &x, &y, &score, packed));
  EXPECT_EQ(words[0], x);
  EXPECT_EQ(words[1], y);
  EXPECT_EQ(words[2], score);
  EXPECT_EQ(INT32_MIN, r.mean);
  EXPECT_EQ(0, std::memcmp(b.templ, r.templ, 49));
}

TEST(SoftGyroBlock, HybridSwitchPointsAndPacking) {
  Arena a;
  tav_Image base = shifted(a, 40, 40, 0, 0);
  // The first init picks the block matcher (kind 1) up to strength 30, negative values included,
  // and the gradient aligner (kind 0) from 31. The second init switches between 50 and 51 and
  // picks kind 3, the matcher with a relative score.
  struct Case {
    bool second;
    int32_t strength, inner;
  } cases[] = {{false, 30, 1}, {false, 31, 0}, {false, -1, 1}, {true, 50, 3}, {true, 51, 0}};
  for (const Case& c : cases) {
    tav_SoftGyroBlockHybrid h;
    uint32_t st = c.second ? tav_SoftGyroBlockHybrid_init2(&h, &base, 20, 20, c.strength)
                           : tav_SoftGyroBlockHybrid_init(&h, &base, 20, 20, c.strength);
    ASSERT_EQ(0u, st) << c.strength;
    EXPECT_EQ(c.inner, h.innerKind) << c.strength;
    uint8_t packed[140];
    ASSERT_EQ(0u, tav_SoftGyroBlockHybrid_pack(&h, packed, 20, 21, 5));
    // The first byte records the inner kind, which tells unpack what to rebuild.
    EXPECT_EQ(c.inner, packed[0]);
    tav_SoftGyroBlockHybrid r;
    int32_t x, y, s;
    ASSERT_EQ(0u, tav_SoftGyroBlockHybrid_unpack(&r, &x, &y, &s, packed));
    EXPECT_EQ(c.inner, r.innerKind);
    EXPECT_EQ(20, x);
    EXPECT_EQ(21, y);
    // The rebuilt block aligns like the original.
    tav_Image moved = shifted(a, 40, 40, 1, 1);
    const int32_t params[2] = {3, 3};
    // Both scores start equal, so the comparison also holds for an inner kind that writes none.
    int32_t x1 = 20 << 15, y1 = 20 << 15, x2 = x1, y2 = y1, s1 = 0, s2 = 0;
    tav_SoftGyroBlockHybrid_alignment(&h, &moved, &x1, &y1, params, &s1);
    tav_SoftGyroBlockHybrid_alignment(&r, &moved, &x2, &y2, params, &s2);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
    EXPECT_EQ(s1, s2);
    release(&moved);
  }
  // A block matcher inside uses the second range word.
  tav_SoftGyroBlockHybrid h;
  ASSERT_EQ(0u, tav_SoftGyroBlockHybrid_init(&h, &base, 20, 20, 0));
  tav_Image moved = shifted(a, 40, 40, 3, 0);
  // The true move is three pixels. With a second word of 1 the search ends at column 21 and cannot
  // reach 23; with 3 it just does. The first words are swapped the other way, so reading the wrong
  // one fails both checks.
  const int32_t narrow[2] = {3, 1}, wide[2] = {1, 3};
  int32_t x = 20 << 15, y = 20 << 15;
  tav_SoftGyroBlockHybrid_alignment(&h, &moved, &x, &y, narrow, nullptr);
  EXPECT_NE(23 << 15, x);
  x = 20 << 15, y = 20 << 15;
  tav_SoftGyroBlockHybrid_alignment(&h, &moved, &x, &y, wide, nullptr);
  EXPECT_EQ(23 << 15, x);
  // Stored data naming a hybrid (or any other kind) inside a hybrid is refused.
  uint8_t packed[140] = {};
  // Kinds 2 and 4 are valid in the function table, so a lookup there would accept them; unpack has
  // to refuse them on its own.
  for (uint8_t bad : {2, 4, 9}) {
    packed[0] = bad;
    tav_SoftGyroBlockHybrid r;
    int32_t ux, uy, us;
    EXPECT_EQ(0x80000001u, tav_SoftGyroBlockHybrid_unpack(&r, &ux, &uy, &us, packed)) << (int)bad;
  }
}
