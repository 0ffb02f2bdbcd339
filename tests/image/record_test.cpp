/*
 * Tests the image record itself: byte counts for each format, the life of its memory block through
 * repeated initialisation, and the format names and predicates. Sizes are compared with a separate
 * 64-bit formula and with worked values. The memory tests mostly run on a private arena, so its
 * usage counters reflect one image alone and show whether a block was kept, freed or replaced. A
 * block is released by initialising to size 0 with format 255, the same state that construction
 * leaves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "image/image_testutil.h"
#include "image/tav_image.h"

namespace {

// Rounds up to even: 5 gives 6, 4 stays 4.
uint64_t ev(uint64_t x) { return (x + 1) & ~uint64_t(1); }

// Total bytes of query 0, from the format table.
uint64_t expectedTotal(uint32_t f, uint64_t w, uint64_t h) {
  // An odd row carries chroma for one pixel more than its width: 5 x 3 gives 3 * (5 + 6) = 33.
  if ((f >= 15 && f <= 24) || f == 27) return h * (w + ev(w));
  // Both chroma sides round up before halving: 5 x 3 gives 15 + ((6 * 4) >> 1) = 27.
  if (f == 25 || f == 26 || f == 28) return w * h + ((ev(w) * ev(h)) >> 1);
  if (f >= 29 && f <= 35) return 3 * w * h;
  if (f >= 36 && f <= 39) return w * h;
  // Rounds down once over the whole image and not per row, so 5 x 3 gives 75 >> 2 = 18.
  if (f >= 44 && f <= 47) return (5 * w * h) >> 2;
  if ((f >= 40 && f <= 43) || (f >= 48 && f <= 55)) return 2 * w * h;
  if (f >= 3 && f <= 14) return 4 * w * h;
  if (f == 0) return 2 * w * h;
  if (f == 1 || f == 2) return 3 * w * h;
  if (f == 56) return w * h;
  if (f == 57) return 4 * w * h;
  return 0;
}

struct Arena {
  // Here buf is declared before env, so its memory exists when the environment is built over it.
  // There is no destructor that tears env down; a test that wants this does it itself.
  explicit Arena(uint32_t size) : buf(size) { tav_construct_Environment(&env, buf.data(), size); }
  std::vector<uint8_t> buf;
  tav_Environment env;
};

TEST(ImageRecord, TotalSizeOfEveryFormatAtOddAndEvenSizes) {
  const int sizes[][2] = {{5, 3}, {4, 4}, {7, 1}, {6, 2}, {1, 1}, {0, 9}};
  // Codes 58 to 63 match no branch of expectedTotal and must give 0, as must the 0 x 9 size for
  // each code.
  for (uint32_t f = 0; f <= 63; ++f)
    for (auto& s : sizes)
      EXPECT_EQ(tav_Image_getSize(s[0], s[1], f, 0), expectedTotal(f, s[0], s[1]))
          << "format " << f << " " << s[0] << "x" << s[1];
  EXPECT_EQ(tav_Image_getSize(5, 3, 255, 0), 0u);
}

TEST(ImageRecord, SizeExamplesAndQueries) {
  EXPECT_EQ(tav_Image_getSize(5, 3, 25, 0), 27u);
  EXPECT_EQ(tav_Image_getSize(5, 3, 15, 0), 33u);
  EXPECT_EQ(tav_Image_getSize(4, 4, 44, 0), 20u);
  // Query 4 is the size of one chroma plane, and an odd product rounds down: 7 * 1 >> 1 = 3.
  EXPECT_EQ(tav_Image_getSize(7, 1, 23, 4), 3u);
  EXPECT_EQ(tav_Image_getSize(5, 3, 26, 10), 0u);
  EXPECT_EQ(tav_Image_getSize(5, 3, 58, 0), 0u);
  // Queries that make no sense for a layout give 0, such as the luma size of packed format 1 or a
  // planar chroma size for 26. Chroma sizes halve the product, not the width: 23 gives 5 * 3 >> 1
  // = 7, and 25 with its 2 chroma rows gives 5 * 2 >> 1 = 5. The interleaved plane of query 8 has
  // both samples, so 24 gives 15 and 26 gives 10.
  struct Q {
    uint32_t w, h, f, q, want;
  } table[] = {
      {5, 3, 25, 1, 3},  {5, 3, 25, 3, 3},  {5, 3, 25, 2, 15}, {5, 3, 1, 2, 0},   {5, 3, 25, 4, 5},
      {5, 3, 25, 6, 5},  {5, 3, 23, 4, 7},  {5, 3, 35, 6, 15}, {5, 3, 26, 4, 0},  {5, 3, 25, 5, 2},
      {5, 3, 26, 7, 2},  {5, 3, 28, 9, 2},  {5, 3, 24, 5, 3},  {5, 3, 24, 8, 15}, {5, 3, 27, 8, 15},
      {5, 3, 26, 8, 10}, {5, 3, 28, 8, 10}, {5, 3, 23, 8, 0},  {5, 3, 35, 2, 15},
  };
  for (auto& q : table)
    EXPECT_EQ(tav_Image_getSize(q.w, q.h, q.f, q.q), q.want) << q.w << "x" << q.h << " f" << q.f << " q" << q.q;
  EXPECT_EQ(tav_Image_getChromaPlaneSize(5, 3, 23), 7u);
  EXPECT_EQ(tav_Image_getChromaPlaneSize(5, 3, 25), 5u);
  EXPECT_EQ(tav_Image_getChromaPlaneSize(5, 3, 35), 15u);
  EXPECT_EQ(tav_Image_getChromaPlaneSize(5, 3, 1), 0u);
}

TEST(ImageRecord, SizesBeyond32BitsAreRefused) {
  // 4 * 40000 * 40000 bytes do not fit in 32 bits.
  EXPECT_EQ(tav_Image_getSize(40000, 40000, 8, 0), 0u);
  // The product is 4,900,000,000; cut to 32 bits it would be 605,032,704 and look like a valid
  // size, so the check needs wider arithmetic.
  EXPECT_EQ(tav_Image_getSize(70000, 70000, 56, 0), 0u);
  tav_Image im;
  tav_construct_Image(&im, timg::arena());
  ASSERT_EQ(tav_Image_init(&im, 4, 4, nullptr, 56), 0u);
  // Remembers the block to show that a refused size is turned down before the old memory is given
  // up.
  uint8_t* block = im.plane0;
  EXPECT_EQ(tav_Image_init(&im, 40000, 40000, nullptr, 8), 0x80000001u);
  EXPECT_EQ(tav_Image_init(&im, 70000, 70000, nullptr, 26), 0x80000001u);
  // The total is 0 bytes because the height is 0, so the total alone would not reveal the
  // oversized row of 4 * 0x7FFFFFFF bytes.
  EXPECT_EQ(tav_Image_init(&im, 0x7FFFFFFF, 0, nullptr, 3), 0x80000001u);  // one row does not fit
  EXPECT_EQ(im.width, 4);
  EXPECT_EQ(im.format, 56u);
  EXPECT_EQ(im.plane0, block);
  EXPECT_EQ(tav_Image_init(&im, 0, 0, nullptr, 255), 0u);
}

TEST(ImageRecord, ConstructAndNegativeSizes) {
  tav_Image im;
  // Filling the record with junk first makes sure that construction sets these fields itself and
  // does not depend on zeroed memory.
  std::memset(&im, 0x5a, sizeof im);
  EXPECT_EQ(tav_construct_Image(&im, timg::arena()), 0u);
  EXPECT_EQ(im.width, 0);
  EXPECT_EQ(im.height, 0);
  EXPECT_EQ(im.format, 255u);
  EXPECT_EQ(im.externalBuffer, 0u);
  EXPECT_EQ(im.plane0, nullptr);
  EXPECT_EQ(im.plane1, nullptr);
  EXPECT_EQ(im.plane2, nullptr);
  EXPECT_EQ(im.pitch0 | im.pitch1 | im.pitch2, 0);
  EXPECT_EQ(im.heap, timg::arena());
  // A negative size read as unsigned would be huge; it is refused, and the record stays as
  // constructed.
  EXPECT_EQ(tav_Image_init(&im, -1, 2, nullptr, 1), 0x80000001u);
  EXPECT_EQ(tav_Image_init(&im, 2, -1, nullptr, 1), 0x80000001u);
  EXPECT_EQ(im.format, 255u);
  EXPECT_EQ(im.plane0, nullptr);
}

TEST(ImageRecord, OwnedLayoutPitchesAndOffsets) {
  Arena a(1 << 16);
  // Owned rows have no padding, and odd chroma widths round down here. Format 25 at 6 x 4 has 24
  // luma bytes, then 2 rows of 3, so the third plane starts at 30; format 23 has 4 such rows and
  // starts it at 36. The two-plane 28 at width 5 has a chroma pitch of 5, not 6. Format 58 is
  // accepted but gets no memory.
  struct L {
    uint32_t f;
    int w, h;
    int32_t p0, p1, p2;
    int64_t off1, off2;  // -1: plane unused
  } table[] = {
      {1, 5, 3, 15, 0, 0, -1, -1},  {0, 5, 3, 10, 0, 0, -1, -1}, {15, 5, 3, 11, 0, 0, -1, -1},
      {44, 5, 3, 6, 0, 0, -1, -1},  {25, 6, 4, 6, 3, 3, 24, 30}, {23, 6, 4, 6, 3, 3, 24, 36},
      {35, 5, 3, 5, 5, 5, 15, 30},  {26, 6, 4, 6, 6, 0, 24, -1}, {24, 6, 4, 6, 6, 0, 24, -1},
      {28, 5, 3, 5, 5, 0, 15, -1},  {58, 5, 3, 0, 0, 0, -1, -1},
  };
  for (auto& l : table) {
    tav_Image im;
    tav_construct_Image(&im, &a.env);
    ASSERT_EQ(tav_Image_init(&im, l.w, l.h, nullptr, l.f), 0u) << l.f;
    EXPECT_EQ(im.width, l.w);
    EXPECT_EQ(im.height, l.h);
    EXPECT_EQ(im.format, l.f);
    EXPECT_EQ(im.externalBuffer, 0u);
    EXPECT_EQ(im.pitch0, l.p0) << l.f;
    if (l.f == 58) {
      EXPECT_EQ(im.plane0, nullptr);
    } else {
      EXPECT_NE(im.plane0, nullptr);
    }
    // Pitches of unused planes are not compared, so the zeros listed for them are placeholders.
    if (l.off1 >= 0) {
      EXPECT_EQ(im.plane1 - im.plane0, l.off1) << l.f;
      EXPECT_EQ(im.pitch1, l.p1) << l.f;
    }
    if (l.off2 >= 0) {
      EXPECT_EQ(im.plane2 - im.plane0, l.off2) << l.f;
      EXPECT_EQ(im.pitch2, l.p2) << l.f;
    }
    EXPECT_EQ(tav_Image_init(&im, 0, 0, nullptr, 255), 0u);
    EXPECT_EQ(im.plane0, nullptr);
    // Each pass must leave the arena empty; otherwise a leak in one layout would show up under the
    // next one.
    EXPECT_EQ(a.env.usedBytes, 0u) << l.f;
  }
}

TEST(ImageRecord, ReinitKeepsOrGivesUpTheBlock) {
  Arena a(1 << 16);
  tav_Image im;
  tav_construct_Image(&im, &a.env);
  ASSERT_EQ(tav_Image_init(&im, 8, 4, nullptr, 1), 0u);
  uint8_t* block = im.plane0;
  // A marker pixel tells a kept block from one that was freed and handed out again at the same
  // address.
  block[0] = 77;
  const uint32_t used = a.env.usedBytes;
  // Same size and format: same block, pixels kept, nothing allocated.
  ASSERT_EQ(tav_Image_init(&im, 8, 4, nullptr, 1), 0u);
  EXPECT_EQ(im.plane0, block);
  EXPECT_EQ(block[0], 77);
  EXPECT_EQ(a.env.usedBytes, used);
  // Another layout of the same total size (96 bytes): block kept, planes placed anew.
  ASSERT_EQ(tav_Image_init(&im, 8, 8, nullptr, 25), 0u);
  EXPECT_EQ(im.plane0, block);
  // 8 x 8 luma takes 64 bytes and each 4 x 4 chroma plane 16, so the planes start at 64 and 80 and
  // end at 96, the same total as 8 x 4 with 3 bytes per pixel.
  EXPECT_EQ(im.plane1, block + 64);
  EXPECT_EQ(im.plane2, block + 80);
  ASSERT_EQ(tav_Image_init(&im, 8, 8, nullptr, 26), 0u);
  EXPECT_EQ(im.plane0, block);
  EXPECT_EQ(im.plane1, block + 64);
  // Caller memory over an owned block of the same size: block freed.
  std::vector<uint8_t> mem(96);
  void* planes[2] = {mem.data(), mem.data() + 64};
  ASSERT_EQ(tav_Image_init(&im, 8, 8, planes, 26), 0u);
  EXPECT_EQ(im.externalBuffer, 1u);
  EXPECT_EQ(im.plane0, mem.data());
  EXPECT_EQ(im.plane1, mem.data() + 64);
  // The image now points at caller memory, so nothing else could free the old block later; it has
  // to go back during this call.
  EXPECT_EQ(a.env.usedBytes, 0u);
  // Releasing a caller-memory image only forgets the addresses.
  mem[0] = 9;
  ASSERT_EQ(tav_Image_init(&im, 0, 0, nullptr, 255), 0u);
  EXPECT_EQ(im.plane0, nullptr);
  EXPECT_EQ(im.externalBuffer, 0u);
  EXPECT_EQ(mem[0], 9);
  // Releasing an image that is already empty succeeds, so clean-up code may run twice.
  ASSERT_EQ(tav_Image_init(&im, 0, 0, nullptr, 255), 0u);
  // A different size frees and allocates.
  ASSERT_EQ(tav_Image_init(&im, 4, 4, nullptr, 56), 0u);
  ASSERT_EQ(tav_Image_init(&im, 5, 4, nullptr, 56), 0u);
  EXPECT_EQ(a.env.blockCount, 2u);
  ASSERT_EQ(tav_Image_init(&im, 0, 0, nullptr, 255), 0u);
  EXPECT_EQ(a.env.usedBytes, 0u);
  // Comes after the last block is returned, with the usage count at 0.
  EXPECT_EQ(tav_destruct_Environment(&a.env), 0u);
}

TEST(ImageRecord, ExhaustedArenaKeepsSizeAndHoldsNoMemory) {
  Arena a(1024);
  tav_Image im;
  tav_construct_Image(&im, &a.env);
  ASSERT_EQ(tav_Image_init(&im, 10, 10, nullptr, 56), 0u);
  // The new image needs 100 * 100 * 3 = 30000 bytes from an arena of 1024. The old block is freed
  // before the allocation is tried, so on failure the image has no memory while width and format
  // still describe the former one. Callers must look at the status or plane0, not at the size. A
  // refused size, by contrast, keeps the old block.
  EXPECT_EQ(tav_Image_init(&im, 100, 100, nullptr, 1), 0x80000004u);
  EXPECT_EQ(im.plane0, nullptr);
  EXPECT_EQ(im.width, 10);
  EXPECT_EQ(im.format, 56u);
  EXPECT_EQ(a.env.usedBytes, 0u);
}

TEST(ImageRecord, InitWithPitch) {
  Arena a(1 << 16);
  tav_Image im;
  tav_construct_Image(&im, &a.env);
  std::vector<uint8_t> mem(1000);
  // A pitch of 40 leaves 10 bytes of padding behind each row of 10 * 3 bytes.
  tav_ImagePackedDesc pd{mem.data(), 40};
  ASSERT_EQ(tav_Image_initWithPitch(&im, 10, 5, &pd, 1), 0u);
  EXPECT_EQ(im.externalBuffer, 1u);
  EXPECT_EQ(im.pitch0, 40);
  EXPECT_EQ(im.plane0, mem.data());
  // Owned planar block with the descriptor's pitches.
  tav_ImagePlanarDesc qd{nullptr, nullptr, nullptr, 12, 8, 7};
  ASSERT_EQ(tav_Image_initWithPitch(&im, 10, 5, &qd, 25), 0u);
  EXPECT_EQ(im.externalBuffer, 0u);
  EXPECT_EQ(im.plane1 - im.plane0, 60);
  EXPECT_EQ(im.plane2 - im.plane1, 24);
  EXPECT_EQ(im.pitch0, 12);
  EXPECT_EQ(im.pitch1, 8);
  EXPECT_EQ(im.pitch2, 7);
  tav_ImageSemiplanarDesc sd{mem.data(), mem.data() + 500, 16, 18};
  ASSERT_EQ(tav_Image_initWithPitch(&im, 10, 5, &sd, 28), 0u);
  EXPECT_EQ(im.plane1, mem.data() + 500);
  EXPECT_EQ(im.pitch1, 18);
  // Moving to caller memory has returned the owned planar block to the arena.
  EXPECT_EQ(a.env.usedBytes, 0u);
  EXPECT_EQ(tav_Image_initWithPitch(&im, 10, 5, nullptr, 28), 0x80000001u);
  EXPECT_EQ(tav_Image_initWithPitch(&im, -1, 5, &sd, 28), 0x80000001u);
}

TEST(ImageFormats, NamesBothWaysForAllCodes) {
  // The position in this table is the format code, so the order matters: entry 25 must be
  // "YUV420_PLANAR".
  static const char* names[63] = {
      "RGB565", "RGB888", "BGR888", "BGRA8888", "BRGA8888", "GBRA8888", "GRBA8888", "RBGA8888", "RGBA8888",
      "ABGR8888", "ABRG8888", "AGBR8888", "AGRB8888", "ARBG8888", "ARGB8888", "YUV422_YUYV", "YUV422_YVYU",
      "YUV422_YYUV", "YUV422_YYVU", "YUV422_VYUY", "YUV422_UYVY", "YUV422_VUYY", "YUV422_UVYY",
      "YUV422_PLANAR", "YUV422_SEMIPLANAR", "YUV420_PLANAR", "YUV420_SEMIPLANAR", "YVU422_SEMIPLANAR",
      "YVU420_SEMIPLANAR", "YUV444_YUV", "YUV444_YVU", "YUV444_UYV", "YUV444_VYU", "YUV444_UVY", "YUV444_VUY",
      "YUV444_PLANAR", "BAYER8_RGGB", "BAYER8_GRBG", "BAYER8_GBRG", "BAYER8_BGGR", "BAYER10_UNPACKED_RGGB",
      "BAYER10_UNPACKED_GRBG", "BAYER10_UNPACKED_GBRG", "BAYER10_UNPACKED_BGGR", "BAYER10_M8L2PACKED_RGGB",
      "BAYER10_M8L2PACKED_GRBG", "BAYER10_M8L2PACKED_GBRG", "BAYER10_M8L2PACKED_BGGR", "BAYER12_UNPACKED_RGGB",
      "BAYER12_UNPACKED_GRBG", "BAYER12_UNPACKED_GBRG", "BAYER12_UNPACKED_BGGR", "BAYER16_RGGB", "BAYER16_GRBG",
      "BAYER16_GBRG", "BAYER16_BGGR", "UINT8", "INT32", "HSV", "LAB", "UINT16", "RGB161616", "FLOAT"};
  for (uint32_t c = 0; c < 63; ++c) {
    ASSERT_NE(tav_Image_getImageFormatStr(c), nullptr);
    EXPECT_STREQ(tav_Image_getImageFormatStr(c), names[c]);
    EXPECT_EQ(tav_Image_getImageFormat(names[c]), c);
  }
  EXPECT_EQ(tav_Image_getImageFormatStr(63), nullptr);
  EXPECT_EQ(tav_Image_getImageFormatStr(255), nullptr);
  // Lookup is exact: other case, a mere prefix, an unknown name, an empty string and null all give
  // 255, the code of an image without a format.
  EXPECT_EQ(tav_Image_getImageFormat("yuv420_semiplanar"), 255u);
  EXPECT_EQ(tav_Image_getImageFormat("YUV420"), 255u);
  EXPECT_EQ(tav_Image_getImageFormat("RGB8888"), 255u);
  EXPECT_EQ(tav_Image_getImageFormat(""), 255u);
  EXPECT_EQ(tav_Image_getImageFormat(nullptr), 255u);
}

TEST(ImageFormats, Predicates) {
  auto range = [](uint32_t lo, uint32_t hi) {
    std::set<uint32_t> s;
    for (uint32_t i = lo; i <= hi; ++i) s.insert(i);
    return s;
  };
  struct P {
    // The codes listed must give exactly 1 and all others 0. The YVU codes 27 and 28 count as YUV
    // in general, but not in the YUV 4:2:2, 4:2:0 or semiplanar predicates, which have YVU
    // counterparts.
    int32_t (*fn)(uint32_t);
    std::set<uint32_t> yes;
  } table[] = {
      {tav_Image_isRgb, range(0, 2)},
      {tav_Image_isUint8888, range(3, 14)},
      {tav_Image_isYuv422Interleaved, range(15, 22)},
      {tav_Image_isYuv422, range(15, 24)},
      {tav_Image_isYvu422, {27}},
      {tav_Image_isYuv420, {25, 26}},
      {tav_Image_isYvu420, {28}},
      {tav_Image_isYuv444Interleaved, range(29, 34)},
      {tav_Image_isYuv444, range(29, 35)},
      {tav_Image_isYuv, range(15, 35)},
      {tav_Image_isYuvPlanar, {23, 25, 35}},
      {tav_Image_isYuvSemiplanar, {24, 26}},
      {tav_Image_isYvuSemiplanar, {27, 28}},
      {tav_Image_isBayer8, range(36, 39)},
      {tav_Image_isBayer10Unpacked, range(40, 43)},
      {tav_Image_isBayer10M8L2Packed, range(44, 47)},
      {tav_Image_isBayer12Unpacked, range(48, 51)},
      {tav_Image_isBayer16, range(52, 55)},
      {tav_Image_isBayerUnpacked, {40, 41, 42, 43, 48, 49, 50, 51, 52, 53, 54, 55}},
  };
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i)
    for (uint32_t c = 0; c < 300; ++c)
      EXPECT_EQ(table[i].fn(c), table[i].yes.count(c) ? 1 : 0) << "predicate " << i << " code " << c;
}

}  // namespace
