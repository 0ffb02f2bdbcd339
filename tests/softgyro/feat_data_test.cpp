// Soft gyro feature data: layout, round trip, and refusal of data that does
// not fit the reading soft gyro (level count, point counts, length).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "softgyro/softgyro_testutil.h"
#include "softgyro/tav_softgyro.h"

using namespace sg_test;

namespace {

// The constructor uses EXPECT rather than ASSERT, because a fatal gtest assertion returns from its
// function and does not compile in a constructor.
struct Gyro {
  Gyro(Arena& a, int32_t w, int32_t h) {
    tav_construct_SoftGyro(&sg, &a.env);
    sg.modelType = 4;
    sg.fitKind = 3;
    EXPECT_EQ(0u, tav_SoftGyro_init(&sg, w, h));
  }
  ~Gyro() { tav_destruct_SoftGyro(&sg); }
  tav_SoftGyro sg;
};

// Words are little-endian. The cast keeps a top byte of 128 or more from being shifted into the
// sign bit of an int.
uint32_t word(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | (uint32_t)d[at + 3] << 24;
}
void setWord(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = (uint8_t)(v >> (8 * i));
}

}  // namespace

TEST(SoftGyroFeatData, LayoutAndRefusals) {
  Arena a;
  const int32_t W = 200, H = 160;
  tav_Image frame = makeU8(a, W, H, [](int x, int y) { return (int)texture(x / 4.0, y / 4.0); });
  // Writer and reader get the same size, so their level layouts agree. Both are declared after the
  // arena and therefore destroyed before it.
  Gyro w(a, W, H), r(a, W, H);
  uint32_t size = 0;
  // Before a base image is set there is nothing to measure.
  EXPECT_EQ(0x80000002u, tav_SoftGyro_getFeatDataSize(&w.sg, &size, 0));
  ASSERT_EQ(0u, tav_SoftGyro_setBaseImage(&w.sg, &frame));
  const int32_t L = w.sg.levelNum;
  ASSERT_EQ(3, L);
  ASSERT_EQ(0u, tav_SoftGyro_getFeatDataSize(&w.sg, &size, 0));
  uint32_t blocks = 0;
  for (int32_t k = 0; k < L; ++k) blocks += 140u * (uint32_t)w.sg.lists[k].count;
  // The sum is the level count, one count per level, 140 bytes per point, then two flag words.
  EXPECT_EQ(4 + 4u * L + blocks + 4 + 4, size);
  const tav_Image& c = w.sg.basePyramid[L - 1];
  uint32_t withImage = 0;
  ASSERT_EQ(0u, tav_SoftGyro_getFeatDataSize(&w.sg, &withImage, 1));
  // The image is padded to whole words: 10 pixels would take 12 bytes.
  EXPECT_EQ(size + ((uint32_t)(c.width * c.height) + 3) / 4 * 4, withImage);

  std::vector<uint8_t> data(withImage);
  ASSERT_EQ(0u, tav_SoftGyro_dumpFeatData(&w.sg, data.data(), 1));
  EXPECT_EQ((uint32_t)L, word(data, 0));
  EXPECT_EQ((uint32_t)w.sg.lists[0].count, word(data, 4));
  const size_t flags = 4 + 4 * L + blocks;
  EXPECT_EQ(0u, word(data, flags));      // no full-resolution list
  EXPECT_EQ(1u, word(data, flags + 4));  // image follows
  EXPECT_EQ(0, std::memcmp(data.data() + flags + 8, c.plane0, (size_t)c.width));

  // Refused: every cut of the data, another level count, a point count
  // above what a level holds or beyond the data, a flag that is not 0 or 1.
  struct Bad {
    const char* what;
    size_t at;
    uint32_t value;
  } bad[] = {{"levels", 0, (uint32_t)L + 1},
             {"levels", 0, 0},
             {"points", 4, 257},
             {"points", 4, 0x7fffffffu},
             {"points", 4, (uint32_t)w.sg.lists[0].count + 1},
             {"full-resolution flag", flags, 2},
             {"full-resolution list without its solver", flags, 1},
             {"image flag", flags + 4, 7}};
  // Each case damages one word in a copy of full length. The count 0x7fffffff times 140 wraps in
  // 32 bits to 2^32 - 140, so a wrapped length check could step backwards and accept it.
  for (const Bad& b : bad) {
    std::vector<uint8_t> d = data;
    setWord(d, b.at, b.value);
    EXPECT_EQ(0x80000001u, tav_SoftGyro_loadFeatData(&r.sg, d.data(), (uint32_t)d.size())) << b.what;
    EXPECT_EQ(1, r.sg.state) << b.what;
  }
  // The cuts fall inside and just after the level count, after the first point count, before the
  // flags, one byte short of the image flag's end, and one word short of the image's end.
  for (uint32_t cut : {0u, 3u, 4u, 8u, (uint32_t)flags, (uint32_t)flags + 7, withImage - 4})
    EXPECT_EQ(0x80000001u, tav_SoftGyro_loadFeatData(&r.sg, data.data(), cut))
        << cut;
  EXPECT_EQ(1, r.sg.state);

  ASSERT_EQ(0u, tav_SoftGyro_loadFeatData(&r.sg, data.data(), withImage));
  EXPECT_EQ(2, r.sg.state);
  for (int32_t k = 0; k < L; ++k) {
    ASSERT_EQ(w.sg.lists[k].count, r.sg.lists[k].count);
    for (int32_t i = 0; i < w.sg.lists[k].count; ++i) {
      EXPECT_EQ(w.sg.lists[k].x[i], r.sg.lists[k].x[i]);
      EXPECT_EQ(w.sg.lists[k].score[i], r.sg.lists[k].score[i]);
    }
  }
  EXPECT_EQ(0, std::memcmp(r.sg.basePyramid[L - 1].plane0, c.plane0, (size_t)c.width * c.height));
  // Without the image the pixel words are not needed.
  ASSERT_EQ(0u, tav_SoftGyro_dumpFeatData(&w.sg, data.data(), 0));
  // The buffer keeps its larger length, so size has to be passed to mark where the shorter dump
  // ends.
  EXPECT_EQ(0u, tav_SoftGyro_loadFeatData(&r.sg, data.data(), size));
  // A refused load leaves the loaded base as it was.
  const int32_t before = r.sg.lists[0].count;
  setWord(data, 0, 9);
  EXPECT_EQ(0x80000001u, tav_SoftGyro_loadFeatData(&r.sg, data.data(), size));
  EXPECT_EQ(before, r.sg.lists[0].count);

  tav_SoftGyro fresh;
  tav_construct_SoftGyro(&fresh, &a.env);
  // The data still carries the level count 9, yet the code differs from 0x80000001: an object
  // without init is refused for its state, not for the data.
  EXPECT_EQ(0x80000002u, tav_SoftGyro_loadFeatData(&fresh, data.data(), size));
  tav_destruct_SoftGyro(&fresh);
}
