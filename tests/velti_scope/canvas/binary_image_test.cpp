// The bitmap: layout, fills and shifts, against a model of one bool per bit.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "velti_scope/canvas/canvas_testutil.h"
#include "velti_scope/canvas/tav_panorama4_binary_image.h"

namespace {

// Checks the packed bitmap by writing its words directly, shifting it and reading the words back.
// Pixel x of a row sits in word x / 32 at bit x % 32, lowest bit first, so x = 37 is bit 5 of word
// 1. The bitmap is constructed on the shared arena, sized by init before its bits are touched, and
// destructed last.
bool bit(const tav_Panorama4BinaryImage& b, int x, int y) {
  return (b.bits[y * b.wordsPerRow + (x >> 5)] >> (x & 31)) & 1u;
}

TEST(BinaryImage, InitAndFill) {
  tav_Panorama4BinaryImage b;
  tav_construct_Panorama4BinaryImage(&b, tcv::arena());
  ASSERT_EQ(tav_Panorama4BinaryImage_init(&b, 37, 2, 1), 0u);
  EXPECT_EQ(b.wordsPerRow, 2);
  // 37 pixels round up to two words a row, and the fill reaches the unused bits 37 to 63 too, so
  // all four words match.
  for (int i = 0; i < 4; i++) EXPECT_EQ(b.bits[i], 0xFFFFFFFFu);
  ASSERT_EQ(tav_Panorama4BinaryImage_init(&b, 37, 2, 0), 0u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(b.bits[i], 0u);
  EXPECT_EQ(tav_Panorama4BinaryImage_init(&b, -1, 2, 0), 0x80000001u);
  EXPECT_EQ(b.bits, nullptr);
  // Both sides are positive here, but 2^30 by 2^10 bits would take 2^37 bytes, more than a 32-bit
  // size can hold.
  EXPECT_EQ(tav_Panorama4BinaryImage_init(&b, 1 << 30, 1 << 10, 0), 0x80000001u);
  EXPECT_EQ(tav_destruct_Panorama4BinaryImage(&b), 0u);
  EXPECT_EQ(b.width, 0);
}

TEST(BinaryImage, ShiftsMatchABitModel) {
  std::mt19937 rng(5);
  tav_Panorama4BinaryImage b;
  tav_construct_Panorama4BinaryImage(&b, tcv::arena());
  for (int it = 0; it < 600; it++) {
    const int w = std::uniform_int_distribution<int>(1, 130)(rng), h = std::uniform_int_distribution<int>(1, 6)(rng);
    const uint32_t fill = rng() & 1;
    ASSERT_EQ(tav_Panorama4BinaryImage_init(&b, w, h, fill), 0u);
    const int W = b.wordsPerRow, bitsPerRow = 32 * W;
    for (int i = 0; i < W * h; i++) b.bits[i] = (uint32_t)rng();
    // The model spans whole words, so it predicts the padding bits past w as well.
    std::vector<int> model(bitsPerRow * h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < bitsPerRow; x++) model[y * bitsPerRow + x] = bit(b, x, y);
    const bool inX = it % 2 == 0;
    const int lim = inX ? bitsPerRow : h;
    // Both limits are included, so a shift that pushes everything out and leaves only fill can
    // occur.
    const int d = std::uniform_int_distribution<int>(-lim, lim)(rng);
    std::vector<int> want(model.size());
    for (int y = 0; y < h; y++)
      for (int x = 0; x < bitsPerRow; x++) {
        // A positive d pulls from higher coordinates: with d = 3, x = 0 takes old bit 3.
        const int sx = inX ? x + d : x, sy = inX ? y : y + d;
        want[y * bitsPerRow + x] =
            sx >= 0 && sx < bitsPerRow && sy >= 0 && sy < h ? model[sy * bitsPerRow + sx] : (int)fill;
      }
    ASSERT_EQ(inX ? tav_Panorama4BinaryImage_shiftX(&b, d) : tav_Panorama4BinaryImage_shiftY(&b, d), 0u);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < bitsPerRow; x++)
        ASSERT_EQ((int)bit(b, x, y), want[y * bitsPerRow + x]) << (inX ? "x " : "y ") << d << " at " << x << "," << y;
  }
  tav_destruct_Panorama4BinaryImage(&b);
}

TEST(BinaryImage, ShiftExamples) {
  tav_Panorama4BinaryImage b;
  tav_construct_Panorama4BinaryImage(&b, tcv::arena());
  ASSERT_EQ(tav_Panorama4BinaryImage_init(&b, 64, 3, 0), 0u);
  for (int i = 0; i < 6; i++) b.bits[i] = 0x11111111u * (uint32_t)(i + 1);
  tav_Panorama4BinaryImage_shiftY(&b, 1);
  EXPECT_EQ(b.bits[0], 0x33333333u);
  EXPECT_EQ(b.bits[2], 0x55555555u);
  EXPECT_EQ(b.bits[4], 0u);
  tav_Panorama4BinaryImage_shiftY(&b, -1);
  EXPECT_EQ(b.bits[0], 0u);
  EXPECT_EQ(b.bits[2], 0x33333333u);
  EXPECT_EQ(b.bits[4], 0x55555555u);
  b.bits[0] = 0, b.bits[1] = 1;
  tav_Panorama4BinaryImage_shiftX(&b, 1);
  EXPECT_EQ(b.bits[0], 0x80000000u);  // bit 31 of word 0 took bit 0 of word 1
  EXPECT_EQ(b.bits[1], 0u);           // the last bit took the fill
  b.bits[2] = 7, b.bits[3] = 9;
  // A shift by one whole word: the 7 moves up a word and the 9 falls off the end of the row.
  tav_Panorama4BinaryImage_shiftX(&b, -32);
  EXPECT_EQ(b.bits[2], 0u);
  EXPECT_EQ(b.bits[3], 7u);
  const std::vector<uint32_t> before(b.bits, b.bits + 6);
  tav_Panorama4BinaryImage_shiftX(&b, 0);
  tav_Panorama4BinaryImage_shiftY(&b, 0);
  EXPECT_EQ(std::vector<uint32_t>(b.bits, b.bits + 6), before);
  tav_destruct_Panorama4BinaryImage(&b);
}

}  // namespace
