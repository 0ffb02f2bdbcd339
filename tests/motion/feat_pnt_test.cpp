// Corner response, point list, point selection and the block-matching image
// preparation.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "motion/tav_feat_pnt.h"
#include "motion_testutil.h"

namespace {

using motion_test::TestArena;

// A UINT8 image over a vector of exactly its pixels, so that any read past
// the plane is caught by the address sanitizer.
struct Pixels {
  // The image borrows the vector's storage instead of allocating its own, so the vector must not
  // be resized while the image is in use. at() strides by img.width because the rows are packed
  // without padding.
  Pixels(int32_t w, int32_t h, TestArena& arena, uint8_t fill = 0) : data((size_t)w * h, fill) {
    tav_construct_Image(&img, &arena.env);
    tav_Image_init(&img, w, h, data.data(), TAV_FMT_UINT8);
  }
  uint8_t& at(int32_t x, int32_t y) { return data[(size_t)y * img.width + x]; }
  std::vector<uint8_t> data;
  tav_Image img;
};

// An output image that starts constructed but unsized, for the tested function to size. The
// destructor resets it to 0 x 0, which needs the arena, so declare the arena first and let it be
// destroyed last.
struct Owned {
  explicit Owned(TestArena& arena) { tav_construct_Image(&img, &arena.env); }
  ~Owned() { tav_Image_init(&img, 0, 0, nullptr, TAV_FMT_NONE); }
  // Reads step by pitch0 rather than the width, since rows of an arena image may be padded, unlike
  // the packed rows of Pixels.
  uint8_t at(int32_t x, int32_t y) const { return img.plane0[(int64_t)y * img.pitch0 + x]; }
  int32_t cell(int32_t x, int32_t y) const {
    return ((const int32_t*)(img.plane0 + (int64_t)y * img.pitch0))[x];
  }
  tav_Image img;
};

// Fills the half-open rectangle x0..x1, y0..y1 row by row; a negative end means the image edge.
// Pixels outside it keep their value, which lets a test confine the texture to one part of the
// image.
void fillNoise(Pixels& p, uint64_t seed, int32_t x0 = 0, int32_t y0 = 0, int32_t x1 = -1,
               int32_t y1 = -1) {
  motion_test::Lcg rng(seed);
  if (x1 < 0) x1 = p.img.width;
  if (y1 < 0) y1 = p.img.height;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) p.at(x, y) = (uint8_t)rng.next(0, 256);
}

// The corner response of a cell as the formula reads, in exact 64-bit
// integers (negative values are cut to 0 by the caller).
int64_t exactResponse(Pixels& p, int32_t px, int32_t py) {
  // The window is the 4 x 4 pixels from p - 1 to p + 2, and the central differences widen the
  // reads to p - 2 up to p + 3. Callers must keep that range inside the image, because at() checks
  // nothing.
  int64_t sxx = 0, syy = 0, sxy = 0;
  for (int32_t y = py - 1; y <= py + 2; ++y)
    for (int32_t x = px - 1; x <= px + 2; ++x) {
      const int64_t gx = (int64_t)p.at(x + 1, y) - p.at(x - 1, y);
      const int64_t gy = (int64_t)p.at(x, y + 1) - p.at(x, y - 1);
      sxx += gx * gx;
      syy += gy * gy;
      sxy += gx * gy;
    }
  // The sums lose two bits before they are multiplied, so the order of shift and product matters
  // for an exact match. The shift of a negative sxy rounds down, not towards zero.
  sxx >>= 2;
  syy >>= 2;
  sxy >>= 2;
  return sxx * syy - sxy * sxy - (((sxx + syy) * (sxx + syy)) >> 4);
}

// ---- corner response ----------------------------------------------------------

TEST(FeatImage, SingleBrightPixelGivesHandComputedResponses) {
  TestArena arena;
  Pixels src(8, 8, arena);
  // The pixel gives four non-zero gradients: gx = 10 at (2, 3) and -10 at (4, 3), and the same
  // pair for gy at (3, 2) and (3, 4). A response depends on how many of them its window covers;
  // with both of a pair, Sxx = 200 >> 2 = 50.
  src.at(3, 3) = 10;
  Owned resp(arena);
  // Block 6 with step 1: half 3, cells 3 and 4 in both directions.
  ASSERT_EQ(tav_calcFeatImage(&resp.img, &src.img, 1, 6, 4), 0u);
  EXPECT_EQ(resp.img.format, (uint32_t)TAV_FMT_INT32);
  EXPECT_EQ(resp.img.width, 8);
  EXPECT_EQ(resp.img.height, 8);
  // Sxx = Syy = 50, Sxy = 0: 2500 - 100^2 / 16.
  EXPECT_EQ(resp.cell(3, 3), 1875);
  // Sxx = 50, Syy = 25: 1250 - 75^2 >> 4.
  EXPECT_EQ(resp.cell(3, 4), 899);
  EXPECT_EQ(resp.cell(4, 3), 899);
  // Only one gradient of each pair is left in this window, so Sxx = Syy = 25: 625 - (2500 >> 4) =
  // 625 - 156 = 469.
  EXPECT_EQ(resp.cell(4, 4), 469);
  // Cell (2, 3) would score 1875 by the formula, since its window covers the four gradients too.
  // Its 0 therefore checks the band limit and not just flat surroundings.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x)
      if (x < 3 || x > 4 || y < 3 || y > 4) EXPECT_EQ(resp.cell(x, y), 0) << x << "," << y;
}

TEST(FeatImage, MatchesExactFormulaOverTheBandOfNoise) {
  TestArena arena;
  struct Case {
    int32_t w, h, step, block;
  } cases[] = {{37, 29, 1, 7}, {40, 33, 2, 7}, {41, 30, 3, 15}, {35, 35, 8, 4}, {30, 26, 2, 5}};
  for (const Case& c : cases) {
    Pixels src(c.w, c.h, arena);
    fillNoise(src, 11u + (uint64_t)c.w);
    Owned resp(arena);
    ASSERT_EQ(tav_calcFeatImage(&resp.img, &src.img, c.step, c.block, 4), 0u);
    // The grid has a cell for each multiple of the step inside the image, a rounded-up division:
    // width 40 with step 2 gives 20 cells, width 35 with step 8 gives 5.
    ASSERT_EQ(resp.img.width, (c.w - 1) / c.step + 1);
    ASSERT_EQ(resp.img.height, (c.h - 1) / c.step + 1);
    // The first cell is half / step rounded up, so that its pixel lies at least half a block from
    // the edge. Half 7 with step 3 gives 6 / 3 + 1 = 3, pixel 9; half 3 with step 2 gives cell 2,
    // pixel 4.
    const int32_t half = c.block >> 1, first = (half - 1) / c.step + 1;
    for (int32_t j = 0; j < resp.img.height; ++j)
      for (int32_t i = 0; i < resp.img.width; ++i) {
        const bool inBand = i >= first && i < (c.w - half) / c.step && j >= first &&
                            j < (c.h - half) / c.step;
        int64_t want = inBand ? exactResponse(src, i * c.step, j * c.step) : 0;
        // Flat areas and straight edges can make the exact value negative, and strong corners can
        // exceed the INT32 cell, so the expectation is clamped at both ends as the stored response
        // is.
        if (want < 0) want = 0;
        if (want > INT32_MAX) want = INT32_MAX;
        ASSERT_EQ(resp.cell(i, j), want) << c.w << "x" << c.h << " cell " << i << "," << j;
      }
  }
}

TEST(FeatImage, CheckerboardCornersSaturateInsteadOfWrapping) {
  TestArena arena;
  Pixels src(48, 48, arena);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 48; ++x) src.at(x, y) = ((x / 8 + y / 8) & 1) ? 255 : 0;
  // The fixture really leaves 32 bits: the exact response of a square corner.
  const int64_t corner = exactResponse(src, 16, 16);
  // Two columns and two rows of gradients of 255 cross this window, so Sxx = Syy = 8 * 65025 >> 2
  // = 130050, and the products in Sxy cancel. The response is 12684751875, nearly six times
  // INT32_MAX.
  ASSERT_GT(corner, (int64_t)INT32_MAX);
  Owned resp(arena);
  ASSERT_EQ(tav_calcFeatImage(&resp.img, &src.img, 2, 7, 4), 0u);
  for (int32_t j = 0; j < resp.img.height; ++j)
    for (int32_t i = 0; i < resp.img.width; ++i) {
      // Half 3 with step 2 puts the first cell at 2, and (48 - 3) / 2 = 22 is the exclusive end.
      int64_t want = (i >= 2 && i < 22 && j >= 2 && j < 22) ? exactResponse(src, 2 * i, 2 * j) : 0;
      want = want < 0 ? 0 : want > INT32_MAX ? INT32_MAX : want;
      ASSERT_EQ(resp.cell(i, j), want) << i << "," << j;
    }
  EXPECT_EQ(resp.cell(8, 8), INT32_MAX);
  // Regions of 8 pixels on a grid of 2: the only cells with any response
  // cover a corner of the squares (at it or 2 pixels before it), and every
  // region yields one at full strength.
  tav_FeatPntList list;
  ASSERT_EQ(tav_construct_FeatPntList(&list, 72, &arena.env), 0u);
  ASSERT_EQ(tav_calcFeatPntList(&list, &src.img, 36, 7, 0, 32768, 4), 0u);
  ASSERT_EQ(list.count, 36);
  for (int32_t k = 0; k < list.count; ++k) {
    const tav_FeatPnt& p = list.points[k];
    // Around a square edge at 16, the gradients lie in columns 15 and 16. On the even grid, only
    // windows starting from pixel 14 or 16 reach them, hence the remainders 6 and 0; rows behave
    // the same.
    EXPECT_TRUE(p.x % 8 == 0 || p.x % 8 == 6) << k << ": " << p.x;
    EXPECT_TRUE(p.y % 8 == 0 || p.y % 8 == 6) << k << ": " << p.y;
    EXPECT_EQ(p.strength, 215) << k;  // isqrt(isqrt(INT32_MAX))
  }
  tav_destruct_FeatPntList(&list);
}

TEST(FeatImage, ArgumentsAndSmallBlocksStayInsideTheSource) {
  TestArena arena;
  Pixels src(9, 7, arena);
  fillNoise(src, 5);
  Owned resp(arena);
  // The refused calls each spoil one argument of an otherwise valid call, so a failure points to
  // one check. Here it is the last argument, which has to be 4.
  EXPECT_EQ(tav_calcFeatImage(&resp.img, &src.img, 1, 7, 3), 0x80000001u);
  EXPECT_EQ(tav_calcFeatImage(nullptr, &src.img, 1, 7, 4), 0x80000001u);
  EXPECT_EQ(tav_calcFeatImage(&resp.img, nullptr, 1, 7, 4), 0x80000001u);
  EXPECT_EQ(tav_calcFeatImage(&resp.img, &src.img, 0, 7, 4), 0x80000001u);
  // Block 1 has a half of 0 and is refused, while block 2 is the smallest size accepted below.
  EXPECT_EQ(tav_calcFeatImage(&resp.img, &src.img, 1, 1, 4), 0x80000001u);
  Owned notGrey(arena);
  tav_Image_init(&notGrey.img, 9, 7, nullptr, TAV_FMT_RGB888);
  EXPECT_EQ(tav_calcFeatImage(&resp.img, &notGrey.img, 1, 7, 4), 0x80000001u);
  // Blocks 2 to 5 with step 1 would reach past the plane at the band's ends:
  // those cells are left 0 and the rest is computed as usual.
  for (int32_t block = 2; block <= 5; ++block) {
    ASSERT_EQ(tav_calcFeatImage(&resp.img, &src.img, 1, block, 4), 0u) << block;
    for (int32_t j = 0; j < 7; ++j)
      for (int32_t i = 0; i < 9; ++i) {
        // A response reads from p - 2 to p + 3. In 9 x 7 pixels this leaves columns 2 to 5 and
        // rows 2 to 3, narrower than the block's own band, which for block 2 is columns 1 to 7 and
        // rows 1 to 5.
        const bool safe = i >= 2 && i <= 5 && j >= 2 && j <= 3;
        const int32_t half = block >> 1;
        const bool band = i >= half && i < 9 - half && j >= half && j < 7 - half;
        int64_t want = safe && band ? exactResponse(src, i, j) : 0;
        want = want < 0 ? 0 : want > INT32_MAX ? INT32_MAX : want;
        EXPECT_EQ(resp.cell(i, j), want) << block << ": " << i << "," << j;
      }
  }
  // Too small for any cell.
  Pixels tiny(3, 3, arena);
  // Half 3 makes the band start at cell 3 and end before cell 0. An empty band is a success with a
  // zero response, not an error.
  ASSERT_EQ(tav_calcFeatImage(&resp.img, &tiny.img, 1, 6, 4), 0u);
  EXPECT_EQ(resp.cell(1, 1), 0);
}

// ---- list --------------------------------------------------------------------

tav_FeatPnt pointOf(int32_t strength, int32_t tag) {
  tav_FeatPnt p = {};
  p.strength = strength;
  // x carries a tag rather than a position, so that the tests can follow a point through sorting
  // and moving.
  p.x = tag;
  return p;
}

TEST(FeatPntList, ConstructAddAndFull) {
  TestArena arena;
  tav_FeatPntList list;
  EXPECT_EQ(tav_construct_FeatPntList(nullptr, 2, &arena.env), 0x80000001u);
  EXPECT_EQ(tav_construct_FeatPntList(&list, -1, &arena.env), 0x80000001u);
  // A capacity of 0 is valid: no buffer is held, and the first add already reports the list as
  // full.
  ASSERT_EQ(tav_construct_FeatPntList(&list, 0, &arena.env), 0u);
  EXPECT_EQ(list.points, nullptr);
  tav_FeatPnt p = pointOf(9, 1);
  EXPECT_EQ(tav_FeatPntList_add(&list, &p), 0x80000002u);
  EXPECT_EQ(tav_destruct_FeatPntList(&list), 0u);

  ASSERT_EQ(tav_construct_FeatPntList(&list, 2, &arena.env), 0u);
  EXPECT_EQ(list.capacity, 2);
  // A successful add returns the new count, not the index of the point. Error codes have the top
  // bit set, which keeps them apart from counts.
  EXPECT_EQ(tav_FeatPntList_add(&list, &p), 1u);
  p.x = 2;
  EXPECT_EQ(tav_FeatPntList_add(&list, &p), 2u);
  p.x = 3;
  EXPECT_EQ(tav_FeatPntList_add(&list, &p), 0x80000002u);
  EXPECT_EQ(list.count, 2);
  // The same p was changed to 3 after this add, so the 2 shows that the list stores a copy and
  // that the refused add changed nothing.
  EXPECT_EQ(list.points[1].x, 2);
  EXPECT_EQ(tav_FeatPntList_add(nullptr, &p), 0x80000001u);
  EXPECT_EQ(tav_FeatPntList_add(&list, nullptr), 0x80000001u);
  EXPECT_EQ(tav_FeatPntList_init(&list), 0u);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(tav_FeatPntList_init(nullptr), 0x80000001u);
  EXPECT_EQ(tav_destruct_FeatPntList(&list), 0u);
  EXPECT_EQ(list.points, nullptr);
  EXPECT_EQ(tav_destruct_FeatPntList(nullptr), 0x80000001u);

  // An arena of 256 bytes cannot hold 100 points. The failed construction must leave the number of
  // blocks as it was.
  TestArena small(256);
  const uint32_t before = small.env.blockCount;
  EXPECT_EQ(tav_construct_FeatPntList(&list, 100, &small.env), 0x80000004u);
  EXPECT_EQ(small.env.blockCount, before);
}

TEST(FeatPntList, StripIsStableStrongestFirst) {
  TestArena arena;
  tav_FeatPntList list;
  ASSERT_EQ(tav_construct_FeatPntList(&list, 8, &arena.env), 0u);
  // Taken after construction, so that the later comparison covers only the working memory of
  // strip.
  const uint32_t blocks = arena.env.blockCount;
  const int32_t strengths[] = {7, 200, 7, 255, 0, 200, 7};
  for (int32_t i = 0; i < 7; ++i) {
    tav_FeatPnt p = pointOf(strengths[i], i);
    tav_FeatPntList_add(&list, &p);
  }
  ASSERT_EQ(tav_FeatPntList_strip(&list, 10), 0u);  // above the count: sorts only
  // The tags are insertion indexes. Points 1 and 5 tie at 200, and 0, 2 and 6 tie at 7; ties stay
  // in insertion order, so a cut to four keeps 3, 1, 5 and 0.
  const int32_t order[] = {3, 1, 5, 0, 2, 6, 4};
  ASSERT_EQ(list.count, 7);
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(list.points[i].x, order[i]) << i;
  ASSERT_EQ(tav_FeatPntList_strip(&list, 4), 0u);
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list.points[3].x, 0);
  EXPECT_EQ(tav_FeatPntList_strip(&list, 0), 0x80000001u);
  EXPECT_EQ(tav_FeatPntList_strip(nullptr, 3), 0x80000001u);
  EXPECT_EQ(arena.env.blockCount, blocks);  // the buffers are returned

  // Strengths put in from outside the 0..255 range sort as their nearest end.
  tav_FeatPntList_init(&list);
  const int32_t odd[] = {-40, 300, 10, 255};
  for (int32_t i = 0; i < 4; ++i) {
    tav_FeatPnt p = pointOf(odd[i], i);
    tav_FeatPntList_add(&list, &p);
  }
  ASSERT_EQ(tav_FeatPntList_strip(&list, 4), 0u);
  // 300 counts as 255 and ties with point 3, staying ahead because it was added first; -40 counts
  // as 0 and goes last.
  const int32_t oddOrder[] = {1, 3, 2, 0};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(list.points[i].x, oddOrder[i]) << i;

  // An exhausted arena: the strip fails and gives back what it had.
  TestArena tiny(4096);
  tav_FeatPntList t;
  ASSERT_EQ(tav_construct_FeatPntList(&t, 2, &tiny.env), 0u);
  tav_FeatPnt p = pointOf(3, 0);
  tav_FeatPntList_add(&t, &p);
  tav_FeatPntList_add(&t, &p);
  // Uses up the arena in small pieces that are not freed one by one. The baseline below must be
  // read after this loop, or these blocks would be counted against strip.
  while (tav_Heap2_malloc(&tiny.env, 48)) {
  }
  const uint32_t tinyBlocks = tiny.env.blockCount;
  EXPECT_EQ(tav_FeatPntList_strip(&t, 1), 0x80000004u);
  EXPECT_EQ(tiny.env.blockCount, tinyBlocks);
  // The failed call leaves both points in place, although the requested limit was 1.
  EXPECT_EQ(t.count, 2);
  tav_destruct_FeatPntList(&t);
  tav_destruct_FeatPntList(&list);
}

// An INT32 response image of w x h cells, all 0.
struct Response {
  Response(TestArena& arena, int32_t w, int32_t h) : owned(arena) {
    tav_Image_init(&owned.img, w, h, nullptr, TAV_FMT_INT32);
    // The cells must be zeroed explicitly, because the tests set just a few of them and rely on
    // the rest having no response.
    tav_ImageInt32_clear(&owned.img, 0);
  }
  void set(int32_t x, int32_t y, int32_t v) {
    ((int32_t*)(owned.img.plane0 + (int64_t)y * owned.img.pitch0))[x] = v;
  }
  Owned owned;
};

TEST(FeatPntList, AddFeatPntTakesTheLastOfEqualMaxima) {
  TestArena arena;
  Response resp(arena, 10, 10);
  tav_FeatPntList list;
  ASSERT_EQ(tav_construct_FeatPntList(&list, 8, &arena.env), 0u);
  const int32_t region[4] = {4, 4, 16, 14};  // cells 2..7 by 2..6 with step 2
  // A region without any response is refused even with the strict switch off, because a strength
  // of 0 is not enough.
  EXPECT_EQ(tav_FeatPntList_addFeatPnt(&list, region, &resp.owned.img, 2, 0, 32768), 0x80000002u);
  resp.set(5, 3, 65536);
  resp.set(3, 5, 65536);
  resp.set(8, 6, 90000);  // outside the region's columns
  EXPECT_EQ(tav_FeatPntList_addFeatPnt(&list, region, &resp.owned.img, 2, 0, 32768), 1u);
  const tav_FeatPnt& p = list.points[0];
  // Both maxima are equal and the scan goes row by row, so cell (3, 5) replaces (5, 3). Cells are
  // scaled back by the step: 3 * 2 = 6 and 5 * 2 = 10. Strength is the fourth root,
  // isqrt(isqrt(65536)) = 16.
  EXPECT_EQ(p.x, 6);
  EXPECT_EQ(p.y, 10);
  EXPECT_EQ(p.strength, 16);
  EXPECT_EQ(p.left, 4);
  EXPECT_EQ(p.top, 4);
  EXPECT_EQ(p.right, 16);
  EXPECT_EQ(p.bottom, 14);
  EXPECT_EQ(p.matchedX | p.matchedY | p.blockMean | p.weight, 0);

  // The strict threshold: isqrt(isqrt(1295)) = 5 is refused, 1296 gives 6.
  Response weak(arena, 4, 4);
  const int32_t all[4] = {0, 0, 4, 4};
  weak.set(1, 1, 1295);
  // The fifth argument is a switch, not the threshold itself: with 1 the strength must exceed 5,
  // with 0 the same point of strength 5 is accepted on the next line.
  EXPECT_EQ(tav_FeatPntList_addFeatPnt(&list, all, &weak.owned.img, 1, 1, 32768), 0x80000002u);
  EXPECT_EQ(tav_FeatPntList_addFeatPnt(&list, all, &weak.owned.img, 1, 0, 32768), 2u);
  EXPECT_EQ(list.points[1].strength, 5);
  weak.set(2, 2, 1296);
  EXPECT_EQ(tav_FeatPntList_addFeatPnt(&list, all, &weak.owned.img, 1, 1, 32768), 3u);
  EXPECT_EQ(list.points[2].strength, 6);
  // Strength is scaled in Q15 and kept to 0..255.
  weak.set(3, 3, 0x7FFFFFFF);
  EXPECT_EQ(tav_FeatPntList_addFeatPnt(&list, all, &weak.owned.img, 1, 0, 16384), 4u);
  // The full response has strength 215, and 16384 is one half in Q15: 215 * 16384 >> 15 = 107. The
  // next call scales by 32768, so the product needs more than 32 bits before it is cut to 255.
  EXPECT_EQ(list.points[3].strength, 107);
  EXPECT_EQ(tav_FeatPntList_addFeatPnt(&list, all, &weak.owned.img, 1, 0, 1 << 30), 5u);
  EXPECT_EQ(list.points[4].strength, 255);

  // Bad arguments, empty ranges and regions reaching past the image.
  const int32_t empty[4] = {4, 4, 5, 16};
  EXPECT_EQ(tav_FeatPntList_addFeatPnt(&list, empty, &resp.owned.img, 2, 0, 32768), 0x80000001u);
  EXPECT_EQ(tav_FeatPntList_addFeatPnt(&list, region, &resp.owned.img, 0, 0, 32768), 0x80000001u);
  EXPECT_EQ(tav_FeatPntList_addFeatPnt(&list, region, nullptr, 2, 0, 32768), 0x80000001u);
  Pixels grey(4, 4, arena);
  EXPECT_EQ(tav_FeatPntList_addFeatPnt(&list, region, &grey.img, 2, 0, 32768), 0x80000001u);
  const int32_t huge[4] = {-100, -100, 1000, 1000};
  EXPECT_EQ(tav_FeatPntList_addFeatPnt(&list, huge, &resp.owned.img, 2, 0, 32768), 6u);
  // The region is clipped to the image, so the 90000 at cell (8, 6), left out of the first region,
  // now wins and gives pixel (16, 12).
  EXPECT_EQ(list.points[5].x, 16);
  EXPECT_EQ(list.points[5].y, 12);
  tav_destruct_FeatPntList(&list);
}

TEST(FeatPntList, DivSearchesQuadrantsAndReplacesTheEntry) {
  TestArena arena;
  Response resp(arena, 16, 16);
  tav_FeatPntList list;
  ASSERT_EQ(tav_construct_FeatPntList(&list, 8, &arena.env), 0u);
  tav_FeatPnt parent = {};
  parent.left = 0;
  parent.top = 0;
  parent.right = 32;
  parent.bottom = 32;
  parent.strength = 50;
  tav_FeatPnt other = pointOf(40, 99);
  tav_FeatPntList_add(&list, &parent);
  tav_FeatPntList_add(&list, &other);
  // Points in the top-right and bottom-left quadrants; the bottom-right one
  // is too weak for the strict search.
  resp.set(12, 2, 20000);
  resp.set(3, 9, 30000);
  // isqrt(isqrt(1000)) = 5, which does not pass the strict limit of 5; the other two give 11 and
  // 13.
  resp.set(12, 12, 1000);
  // The 32-pixel parent splits at 16. The children are appended behind the tag 99 entry, top-right
  // then bottom-left, and the last one then fills the parent's slot. Indexes are therefore not
  // stable across a split: 2 entries, plus 2 children, minus the parent, make 3.
  ASSERT_EQ(tav_FeatPntList_div(&list, 0, &resp.owned.img, 2, 32768), 0u);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.points[0].x, 6);  // the last one added moved to index 0
  EXPECT_EQ(list.points[0].y, 18);
  EXPECT_EQ(list.points[0].left, 0);
  EXPECT_EQ(list.points[0].top, 16);
  EXPECT_EQ(list.points[1].x, 99);
  EXPECT_EQ(list.points[2].x, 24);
  EXPECT_EQ(list.points[2].left, 16);
  EXPECT_EQ(list.points[2].bottom, 16);

  // Too small to split: unchanged.
  tav_FeatPnt small = {};
  small.right = 3;
  small.bottom = 8;
  tav_FeatPntList_add(&list, &small);
  EXPECT_EQ(tav_FeatPntList_div(&list, 3, &resp.owned.img, 2, 32768), 0x80000002u);
  EXPECT_EQ(list.count, 4);
  // Every quadrant refused on the last entry: it is removed.
  tav_FeatPnt flat = {};
  flat.left = 0;
  flat.top = 20;
  flat.right = 8;
  flat.bottom = 28;
  // This region covers cells 0 to 3 by 10 to 13, which are all 0; the point at row 9 lies just
  // above. As the last entry it is dropped without moving another, and index 3 is then out of
  // range for the next call.
  list.points[3] = flat;
  EXPECT_EQ(tav_FeatPntList_div(&list, 3, &resp.owned.img, 2, 32768), 0u);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(tav_FeatPntList_div(&list, 3, &resp.owned.img, 2, 32768), 0x80000001u);
  EXPECT_EQ(tav_FeatPntList_div(&list, -1, &resp.owned.img, 2, 32768), 0x80000001u);
  EXPECT_EQ(tav_FeatPntList_div(&list, 0, &resp.owned.img, 0, 32768), 0x80000001u);
  EXPECT_EQ(tav_FeatPntList_div(&list, 0, nullptr, 2, 32768), 0x80000001u);
  tav_destruct_FeatPntList(&list);
}

// ---- selection ----------------------------------------------------------------

TEST(FeatPntList, GeometryOfRegions) {
  struct Case {
    int32_t w, h, n, side, step;
  } cases[] = {
      {160, 120, 64, 17, 4},  // isqrt(300) = 17
      {640, 480, 16, 138, 8},  // step capped at 8
      {40, 40, 20, 8, 2},     // s = 8: step 2
      {30, 30, 100, 4, 2},    // s = 3: side 4
  };
  for (const Case& c : cases) {
    int32_t side = 0, step = 0;
    tav_FeatPntList_geometry(c.w, c.h, c.n, &side, &step);
    EXPECT_EQ(side, c.side) << c.w << "x" << c.h << " n " << c.n;
    EXPECT_EQ(step, c.step) << c.w << "x" << c.h << " n " << c.n;
  }
}

TEST(FeatPntList, CalcFeatPntListOnNoiseAndSmallSources) {
  TestArena arena;
  tav_FeatPntList list;
  ASSERT_EQ(tav_construct_FeatPntList(&list, 64, &arena.env), 0u);
  const uint32_t blocks = arena.env.blockCount;
  Pixels src(80, 60, arena);
  fillNoise(src, 21);
  ASSERT_EQ(tav_calcFeatPntList(&list, &src.img, 20, 7, 0, 32768, 4), 0u);
  EXPECT_EQ(list.count, 20);
  int32_t side, step;
  tav_FeatPntList_geometry(80, 60, 20, &side, &step);
  for (int32_t k = 0; k < list.count; ++k) {
    const tav_FeatPnt& p = list.points[k];
    if (k > 0) EXPECT_LE(p.strength, list.points[k - 1].strength);
    EXPECT_EQ(p.x % step, 0);
    EXPECT_EQ(p.y % step, 0);
    EXPECT_GE(p.x, p.left);
    EXPECT_LT(p.x, p.right);
    EXPECT_EQ(p.left % side, 0);
    // The side is isqrt(4800 / 20) = 15, which does not divide 80, so a region starting at 75 ends
    // at 80 rather than 90.
    EXPECT_EQ(p.right, p.left + side < 80 ? p.left + side : 80);
    // Block 7 has a half of 3, and the upper end of the band, 80 - 3, is exclusive, so 76 is the
    // last possible column.
    EXPECT_GE(p.x, 3);
    EXPECT_LE(p.x, 80 - 4);
  }
  EXPECT_EQ(arena.env.blockCount, blocks);  // the response image is released

  Pixels narrow(23, 60, arena), low(60, 23, arena);
  fillNoise(narrow, 3);
  fillNoise(low, 4);
  // A stale count, to show that a source too small to search succeeds with an emptied list instead
  // of keeping old points.
  list.count = 5;
  EXPECT_EQ(tav_calcFeatPntList(&list, &narrow.img, 20, 7, 1, 32768, 4), 0u);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(tav_calcFeatPntList(&list, &low.img, 20, 7, 1, 32768, 4), 0u);
  // Asking for 0 points is a valid request with an empty result, whereas a negative number is
  // refused below.
  EXPECT_EQ(tav_calcFeatPntList(&list, &src.img, 0, 7, 1, 32768, 4), 0u);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(tav_calcFeatPntList(&list, &src.img, 20, 7, 1, 32768, 5), 0x80000001u);
  EXPECT_EQ(tav_calcFeatPntList(&list, nullptr, 20, 7, 1, 32768, 4), 0x80000001u);
  EXPECT_EQ(tav_calcFeatPntList(&list, &src.img, -1, 7, 1, 32768, 4), 0x80000001u);
  tav_destruct_FeatPntList(&list);
}

TEST(FeatPntList, RefinementFindsMorePointsWhereTextureIsDense) {
  TestArena arena;
  Pixels src(96, 96, arena, 0);
  fillNoise(src, 8, 0, 0, 40, 40);
  tav_FeatPntList plain, refined;
  ASSERT_EQ(tav_construct_FeatPntList(&plain, 32, &arena.env), 0u);
  ASSERT_EQ(tav_construct_FeatPntList(&refined, 32, &arena.env), 0u);
  // Nine regions of 32 pixels; the texture touches four of them.
  ASSERT_EQ(tav_calcFeatPntList(&plain, &src.img, 9, 7, 0, 32768, 4), 0u);
  ASSERT_EQ(tav_calcFeatPntList(&refined, &src.img, 9, 7, 1, 32768, 4), 0u);
  EXPECT_LE(plain.count, 4);
  EXPECT_EQ(refined.count, 9);
  for (int32_t k = 0; k < refined.count; ++k) {
    // A response at p reads no pixel before p - 2, so beyond 41 it cannot see the noise that ends
    // at 39. The limit of 44 leaves a small margin.
    EXPECT_LT(refined.points[k].x, 44);
    EXPECT_LT(refined.points[k].y, 44);
    EXPECT_GT(refined.points[k].strength, 5);
  }
  tav_destruct_FeatPntList(&plain);
  tav_destruct_FeatPntList(&refined);
}

// ---- image preparation --------------------------------------------------------

TEST(MvecDetectImages, NormalisationMapsMeanAndDeviation) {
  TestArena arena;
  Pixels uniform(13, 7, arena, 77);
  Owned out(arena);
  // A uniform image has a deviation of 0, so this also covers the case where the gain has no
  // divisor; the result is the middle value 128.
  ASSERT_EQ(tav_ImageUint8_normForMvecDetect(&out.img, &uniform.img), 0u);
  ASSERT_EQ(out.img.width, 13);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 13; ++x) EXPECT_EQ(out.at(x, y), 128);
  // Half 0, half 200: mean 100, deviation 100, gain 32768 / 200 = 163.
  Pixels two(10, 4, arena, 0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 5; x < 10; ++x) two.at(x, y) = 200;
  ASSERT_EQ(tav_ImageUint8_normForMvecDetect(&out.img, &two.img), 0u);
  // The gain is in Q8: -100 * 163 >> 8 rounds down to -64, giving 64, while 100 * 163 >> 8 = 63
  // gives 191. The rounding makes the two ends uneven around 128.
  EXPECT_EQ(out.at(0, 0), 64);
  EXPECT_EQ(out.at(9, 3), 191);
  // In place gives the same.
  ASSERT_EQ(tav_ImageUint8_normForMvecDetect(&two.img, &two.img), 0u);
  EXPECT_EQ(two.at(0, 0), 64);
  EXPECT_EQ(two.at(9, 3), 191);
  EXPECT_EQ(tav_ImageUint8_normForMvecDetect(nullptr, &two.img), 0x80000001u);
  Owned rgb(arena);
  tav_Image_init(&rgb.img, 4, 4, nullptr, TAV_FMT_RGB888);
  EXPECT_EQ(tav_ImageUint8_normForMvecDetect(&out.img, &rgb.img), 0x80000001u);
  Pixels noArena(4, 4, arena);
  // Without a heap the call fails even in place, where the destination pixels already exist.
  noArena.img.heap = nullptr;
  EXPECT_EQ(tav_ImageUint8_normForMvecDetect(&noArena.img, &noArena.img), 0x80000004u);
}

TEST(MvecDetectImages, ShrinkKernelAndSizes) {
  TestArena arena;
  Pixels src(21, 15, arena);
  fillNoise(src, 17);
  Owned out(arena);
  ASSERT_EQ(tav_ImageUint8_shrink2ForMvecDetect(&out.img, &src.img), 0u);
  // The sizes in this test fit w / 2 - 1: 21 gives 9 and 15 gives 6. The last output column, 8,
  // reads source columns 16 to 19, inside the 21.
  ASSERT_EQ(out.img.width, 9);
  ASSERT_EQ(out.img.height, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 9; ++x) {
      // Six pixels of a 4 x 4 window along one diagonal direction, the two central ones counted
      // twice. The weights add up to 8, so the shift by 3 keeps flat areas at their value.
      const int32_t want = (src.at(2 * x + 2, 2 * y) + src.at(2 * x + 3, 2 * y + 1) +
                            src.at(2 * x, 2 * y + 2) + src.at(2 * x + 1, 2 * y + 3) +
                            2 * (src.at(2 * x + 1, 2 * y + 1) + src.at(2 * x + 2, 2 * y + 2))) >>
                           3;
      EXPECT_EQ(out.at(x, y), want) << x << "," << y;
    }
  struct Case {
    int32_t w, h, ow, oh;
  } sizes[] = {{7, 7, 2, 2}, {3, 9, 0, 3}, {2, 2, 0, 0}};
  for (const Case& c : sizes) {
    Pixels s(c.w, c.h, arena, 9);
    ASSERT_EQ(tav_ImageUint8_shrink2ForMvecDetect(&out.img, &s.img), 0u);
    EXPECT_EQ(out.img.width, c.ow);
    EXPECT_EQ(out.img.height, c.oh);
  }
  Pixels one(1, 5, arena);
  // A width of 1 is refused, while the widths 2 and 3 above succeed with an empty image. Unlike
  // the normalisation, shrinking in place is refused too.
  EXPECT_EQ(tav_ImageUint8_shrink2ForMvecDetect(&out.img, &one.img), 0x80000001u);
  EXPECT_EQ(tav_ImageUint8_shrink2ForMvecDetect(&src.img, &src.img), 0x80000001u);
  EXPECT_EQ(tav_ImageUint8_shrink2ForMvecDetect(nullptr, &src.img), 0x80000001u);
}

TEST(MvecDetectImages, LocalContrast) {
  TestArena arena;
  for (uint8_t v : {(uint8_t)0, (uint8_t)1, (uint8_t)200}) {
    Pixels src(9, 8, arena, v);
    ASSERT_EQ(tav_ImageUint8_calcLocalY(&src.img, &src.img), 0u);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 9; ++x) {
        // Inside, the 5 x 5 mean uses 2621 / 65536, slightly below 1 / 25, so a flat 200 averages
        // 5000 * 2621 >> 16 = 199 and gives 129. In the two-pixel border the window is clipped and
        // divided by its real pixel count, which gives exactly 128. A value of 0 has no such loss.
        const bool interior = x >= 2 && x < 7 && y >= 2 && y < 6;
        EXPECT_EQ(src.at(x, y), v > 0 && interior ? 129 : 128) << (int)v << ": " << x << "," << y;
      }
  }
  // A separate destination equals the in-place result; a bright pixel
  // stands out by its difference from the window mean.
  Pixels a(7, 7, arena, 10), b(7, 7, arena, 0);
  a.at(3, 3) = 110;
  a.at(0, 0) = 250;
  ASSERT_EQ(tav_ImageUint8_calcLocalY(&b.img, &a.img), 0u);
  // The window holds 24 * 10 + 110 = 350, whose mean comes out as 13, so the result is 225. The
  // 250 in the corner lies outside this window.
  EXPECT_EQ(b.at(3, 3), 110 - ((350 * 2621) >> 16) + 128);
  EXPECT_EQ(b.at(0, 0), 255);  // 250 - 330 / 9 + 128, clamped
  // Clipped at the corner, the window is 4 x 3 pixels and includes the 250: 250 + 11 * 10 = 360,
  // mean 30, result 108.
  EXPECT_EQ(b.at(1, 0), 10 - (360 / 12) + 128);
  // In place, later windows still need the source values of pixels already written. Comparing with
  // the separate result shows that overwritten pixels do not leak into them.
  ASSERT_EQ(tav_ImageUint8_calcLocalY(&a.img, &a.img), 0u);
  EXPECT_EQ(a.data, b.data);
  Pixels other(6, 7, arena);
  EXPECT_EQ(tav_ImageUint8_calcLocalY(&other.img, &a.img), 0x80000001u);
  EXPECT_EQ(tav_ImageUint8_calcLocalY(nullptr, &a.img), 0x80000001u);
}

}  // namespace
