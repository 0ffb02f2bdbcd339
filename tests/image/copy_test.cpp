/*
 * Checks the image copy and clear calls by building the memory block a call should leave and
 * comparing it with the real one byte by byte. The expected block starts as a copy of the
 * destination's random bytes taken before the call; refCopy or refFill then writes the wanted
 * bytes at offsets worked out here, so stray writes into padding or guards show up too. Several
 * tests also require a refused call to leave the block untouched. Tests on owned images draw on
 * the shared arena and give the memory back by initialising to size 0 and format 255.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/image_testutil.h"
#include "image/tav_image.h"

namespace {

using timg::Canvas;

// Reference rectangle copy: each plane's rows by the column rules of the
// format (byte offset and byte count of a span of n pixels at column x).
void refCopy(const Canvas& s, const Canvas& d, std::vector<uint8_t>& want, uint32_t f, int dx, int dy,
             const int* r) {
  // The rectangle is left, top, right, bottom with the last two exclusive, so {4, 2, 9, 7} covers
  // 5 x 5 pixels.
  const int n = r[2] - r[0], m = r[3] - r[1];
  // Offsets count bytes within a plane row, and rows count from the top of that plane. Source
  // bytes come from s, but results go into want; d only lends its plane offsets and pitches.
  auto rowCopy = [&](int plane, int64_t sOff, int64_t dOff, int64_t bytes, int sRow, int dRow, int rows) {
    for (int k = 0; k < rows; ++k)
      for (int64_t i = 0; i < bytes; ++i) *d.at(want, plane, dOff + i, dRow + k) = s.at(plane, sOff + i, sRow + k);
  };
  const int sx = r[0], sy = r[1];
  // At 1 x 1 the row size equals the bytes of one pixel. Only the last branch relies on this,
  // because the others store pixels in groups or in several planes.
  const timg::Planes p = timg::planesOf(f, 1, 1);
  if (f == 35) {
    for (int pl = 0; pl < 3; ++pl) rowCopy(pl, sx, dx, n, sy, dy, m);
  } else if (f >= 15 && f <= 22) {
    // Two pixels share four bytes, so x is halved before scaling and an odd extent takes the whole
    // last pair: 5 pixels from column 4 start at byte 8 and take 3 pairs, 12 bytes.
    rowCopy(0, sx / 2 * 4, dx / 2 * 4, (n + 1) / 2 * 4, sy, dy, m);
  } else if (f == 23 || f == 25) {
    rowCopy(0, sx, dx, n, sy, dy, m);
    // Format 25 halves the chroma rows as well: 5 rows from row 2 become 3 chroma rows from row 1,
    // and a dy of 4 puts them at chroma row 2.
    const int cm = f == 25 ? (m + 1) / 2 : m, csy = f == 25 ? sy / 2 : sy, cdy = f == 25 ? dy / 2 : dy;
    for (int pl = 1; pl < 3; ++pl) rowCopy(pl, sx / 2, dx / 2, (n + 1) / 2, csy, cdy, cm);
  } else if (f == 24 || f == 26 || f == 27 || f == 28) {
    rowCopy(0, sx, dx, n, sy, dy, m);
    const bool half = f == 26 || f == 28;
    // Both chroma samples of a pair sit side by side, so the byte column equals the pixel column
    // rounded down to even, and 5 pixels need 6 bytes.
    rowCopy(1, sx & ~1, dx & ~1, (n + 1) & ~1, half ? sy / 2 : sy, half ? dy / 2 : dy, half ? (m + 1) / 2 : m);
  } else if (f >= 44 && f <= 47) {
    // Four pixels take five bytes, so the offset is a group start only when x is a multiple of 4:
    // column 4 gives byte 5, column 8 gives byte 10. An extent of 5 rounds up to two groups, 10
    // bytes.
    rowCopy(0, sx + sx / 4, dx + dx / 4, (n + 3) / 4 * 5, sy, dy, m);
  } else {
    const int bpp = (int)p.rowBytes[0];
    rowCopy(0, sx * bpp, dx * bpp, n * bpp, sy, dy, m);
  }
}

TEST(ImageCopy, EveryLayoutAgainstReference) {
  // Rectangles aligned as each layout demands, odd extents included.
  const uint32_t formats[] = {56, 36, 0, 40, 52, 1, 2, 29, 3, 14, 57, 35, 15, 20, 23, 24, 27, 25, 26, 28, 44};
  for (uint32_t f : formats) {
    // Different seeds and pitches keep the two blocks unlike each other, so a skipped copy or a
    // mixed-up pitch shows in the comparison.
    Canvas s(f, 13, 9, f), d(f, 14, 11, 100 + f, 6);
    const int rect[4] = {4, 2, 9, 7};  // 5 x 5
    const int dx = 8, dy = 4;
    // Must be taken before the call under test, or its writes would already be part of the
    // expectation.
    std::vector<uint8_t> want = d.mem;
    refCopy(s, d, want, f, dx, dy, rect);
    ASSERT_EQ(tav_Image_partialCopy(&d.img, &s.img, dx, dy, rect), 0u) << f;
    EXPECT_EQ(timg::firstDiff(d.mem, want), "") << "format " << f;
  }
}

TEST(ImageCopy, AlignmentAndBoundsTable) {
  // Each row gives format, rectangle, target position and expected status for an 11 x 7 source and
  // a 12 x 7 target. Formats with paired columns refuse an odd left edge or dx, but accept an odd
  // width: {2, 1, 5, 2} passes for 15. Format 25 also refuses an odd top or dy, and 44 needs left
  // edges in multiples of 4. Bounds may be touched but not crossed: 2 rows at dy 5 end at row 7
  // and pass, while 4 columns at dx 9 end at 13 and fail.
  struct C {
    uint32_t f;
    int rect[4];
    int dx, dy;
    uint32_t want;
  } table[] = {
      {56, {1, 1, 4, 3}, 3, 5, 0},           {1, {1, 1, 4, 3}, 1, 1, 0},
      {35, {1, 1, 4, 3}, 1, 1, 0},           {15, {1, 0, 4, 2}, 0, 0, 0x80000001},
      {15, {2, 0, 4, 2}, 1, 0, 0x80000001},  {15, {2, 1, 5, 2}, 4, 3, 0},
      {23, {3, 0, 4, 2}, 0, 0, 0x80000001},  {24, {2, 1, 4, 2}, 2, 3, 0},
      {27, {2, 0, 4, 2}, 3, 0, 0x80000001},  {25, {0, 1, 4, 3}, 0, 0, 0x80000001},
      {25, {0, 0, 4, 3}, 0, 1, 0x80000001},  {26, {2, 2, 5, 5}, 4, 2, 0},
      {28, {1, 2, 5, 5}, 4, 2, 0x80000001},  {44, {4, 2, 9, 4}, 4, 0, 0},
      {44, {2, 0, 6, 2}, 0, 0, 0x80000001},  {44, {4, 1, 8, 3}, 0, 0, 0x80000001},
      {44, {4, 0, 8, 2}, 0, 1, 0x80000001},  {56, {2, 1, 1, 3}, 0, 0, 0x80000001},
      {56, {0, 0, 12, 1}, 0, 0, 0x80000001}, {56, {0, 0, 4, 8}, 0, 0, 0x80000001},
      {56, {-1, 0, 3, 1}, 0, 0, 0x80000001}, {56, {0, 0, 4, 4}, -1, 0, 0x80000001},
      {56, {0, 0, 4, 4}, 9, 0, 0x80000001},  {56, {0, 0, 4, 4}, 0, 4, 0x80000001},
      {58, {0, 0, 4, 4}, 0, 0, 0x80000010},  {56, {3, 3, 3, 5}, 0, 0, 0},
  };
  for (auto& c : table) {
    Canvas s(c.f, 11, 7, 1), d(c.f, 12, 7, 2);
    std::vector<uint8_t> before = d.mem;
    EXPECT_EQ(tav_Image_partialCopy(&d.img, &s.img, c.dx, c.dy, c.rect), c.want)
        << "format " << c.f << " rect " << c.rect[0] << "," << c.rect[1] << "," << c.rect[2] << "," << c.rect[3];
    // An extent of zero is a success that writes nothing, so {3, 3, 3, 5} belongs with the
    // refusals here although its status is 0.
    if (c.want != 0 || c.rect[0] == c.rect[2]) {
      EXPECT_EQ(d.mem, before) << "refused or empty copy wrote, format " << c.f;
    } else {
      EXPECT_NE(d.mem, before);
    }
  }
  Canvas a(56, 4, 4, 1), b(1, 4, 4, 2);
  const int r[4] = {0, 0, 2, 2};
  EXPECT_EQ(tav_Image_partialCopy(&b.img, &a.img, 0, 0, r), 0x80000001u);  // formats differ
}

TEST(ImageCopy, OddChromaThatTheLayoutCannotHoldIsRefused) {
  // An owned 4:2:0 planar image of odd width has chroma rows of width >> 1
  // bytes; a copy of its last odd column would need one more.
  tav_Image a, b;
  tav_construct_Image(&a, timg::arena());
  tav_construct_Image(&b, timg::arena());
  ASSERT_EQ(tav_Image_init(&a, 5, 4, nullptr, 25), 0u);
  ASSERT_EQ(tav_Image_init(&b, 5, 4, nullptr, 25), 0u);
  // The whole width needs (5 + 1) / 2 = 3 chroma bytes where a row has 2. Stopping at column 4
  // needs exactly 2 and passes.
  const int whole[4] = {0, 0, 5, 4}, even[4] = {0, 0, 4, 4};
  EXPECT_EQ(tav_Image_partialCopy(&b, &a, 0, 0, whole), 0x80000001u);
  EXPECT_EQ(tav_Image_partialCopy(&b, &a, 0, 0, even), 0u);
  tav_Image_init(&a, 0, 0, nullptr, 255);
  tav_Image_init(&b, 0, 0, nullptr, 255);
}

TEST(ImageCopy, WholeImageCopy) {
  Canvas s(26, 6, 4, 5);
  tav_Image d;
  tav_construct_Image(&d, timg::arena());
  // An image may not be its own destination, even though nothing would change.
  EXPECT_EQ(tav_Image_copy(&s.img, &s.img), 0x80000001u);
  // The destination was only constructed, so the copy has to give it the source's size and format
  // and a block of its own.
  ASSERT_EQ(tav_Image_copy(&d, &s.img), 0u);
  EXPECT_EQ(d.format, 26u);
  // The owned copy has its own pitch, so pixels are compared by position; the source's padding is
  // not expected to come along.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(d.plane0[y * d.pitch0 + x], s.at(0, x, y));
  // Four luma rows mean two chroma rows, each with 3 pairs in 6 bytes.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(d.plane1[y * d.pitch1 + x], s.at(1, x, y));
  // Same size, other format: refused by the rectangle copy.
  Canvas other(56, 6, 4, 6);
  std::vector<uint8_t> before = other.mem;
  EXPECT_EQ(tav_Image_copy(&other.img, &s.img), 0x80000001u);
  // Caller memory of another size is never re-initialised.
  Canvas small(26, 4, 4, 7);
  EXPECT_EQ(tav_Image_copy(&small.img, &s.img), 0x80000001u);
  EXPECT_EQ(small.img.width, 4);
  EXPECT_EQ(other.mem, before);
  tav_Image_init(&d, 0, 0, nullptr, 255);
}

// Expected block after a clear: every plane row filled over `bytes` bytes
// (clipped to the pitch) with a repeating pattern.
void refFill(const Canvas& c, std::vector<uint8_t>& want, int plane, int rows, int64_t bytes,
             std::vector<uint8_t> pat) {
  if (bytes > c.pitch[plane]) bytes = c.pitch[plane];
  // The pattern restarts at byte 0 of each row, so the padding behind `bytes` keeps its random
  // values in the expected block.
  for (int y = 0; y < rows; ++y)
    for (int64_t i = 0; i < bytes; ++i) *c.at(want, plane, i, y) = pat[i % pat.size()];
}

TEST(ImageClear, EveryClearAgainstReference) {
  // Width 1 is less than a chroma pair, 6 is even and 37 is odd and longer; with height 5 the
  // halved sizes round up, as in hh = (5 + 1) / 2 = 3.
  for (int w : {1, 6, 37}) {
    const int h = 5, hw = (w + 1) / 2, hh = 3;
    {
      Canvas c(56, w, h, 1);
      auto want = c.mem;
      refFill(c, want, 0, h, w, {0xAB});
      EXPECT_EQ(tav_ImageUint8_clear(&c.img, 0xAB), 0u);
      EXPECT_EQ(timg::firstDiff(c.mem, want), "") << "uint8 " << w;
    }
    {
      Canvas c(57, w, h, 2);
      auto want = c.mem;
      const uint32_t v = 0x11223344;
      std::vector<uint8_t> pat(4);
      // Copying the value's own bytes gives the pattern in the byte order of the machine, which is
      // how a 32-bit store lays it out.
      std::memcpy(pat.data(), &v, 4);
      refFill(c, want, 0, h, 4 * w, pat);
      EXPECT_EQ(tav_ImageInt32_clear(&c.img, v), 0u);
      EXPECT_EQ(timg::firstDiff(c.mem, want), "") << "int32 " << w;
    }
    {
      Canvas c(0, w, h, 3);
      auto want = c.mem;
      const uint16_t v = 0xF81F;
      // Low byte first: 0xF81F is stored as 0x1F, 0xF8.
      refFill(c, want, 0, h, 2 * w, {0x1F, 0xF8});
      EXPECT_EQ(tav_ImageRgb565_clear(&c.img, v), 0u);
      EXPECT_EQ(timg::firstDiff(c.mem, want), "") << "565 " << w;
    }
    for (uint32_t f : {1u, 2u}) {
      Canvas c(f, w, h, 4);
      auto want = c.mem;
      // The arguments keep their meaning and not their position, so format 2 stores the same
      // colour with its bytes reversed.
      refFill(c, want, 0, h, 3 * w, f == 1 ? std::vector<uint8_t>{10, 20, 30} : std::vector<uint8_t>{30, 20, 10});
      EXPECT_EQ(tav_ImageRgb888_clear(&c.img, 10, 20, 30), 0u);
      EXPECT_EQ(timg::firstDiff(c.mem, want), "") << "rgb888 " << f;
    }
    for (uint32_t f = 3; f <= 14; ++f) {
      Canvas c(f, w, h, 5);
      auto want = c.mem;
      int b, g, r, a;
      timg::fourBytePositions(f, &b, &g, &r, &a);
      std::vector<uint8_t> pat(4);
      // The clear takes its values in the order B, G, R, A, whatever the layout. Format 4, BRGA,
      // therefore expects 1, 3, 2, 4 in memory.
      pat[b] = 1, pat[g] = 2, pat[r] = 3, pat[a] = 4;
      refFill(c, want, 0, h, 4 * w, pat);
      EXPECT_EQ(tav_ImageUint8888_clear(&c.img, 1, 2, 3, 4), 0u);
      EXPECT_EQ(timg::firstDiff(c.mem, want), "") << "four-byte " << f;
    }
    {
      Canvas c(19, w, h, 6);
      auto want = c.mem;
      // An odd width still fills its last pair completely: 37 pixels make 19 pairs, 76 bytes.
      refFill(c, want, 0, h, 4 * hw, {1, 2, 3, 4});
      EXPECT_EQ(tav_ImageYuv422Interleaved_clear_sub(&c.img, 1, 2, 3, 4), 0u);
      EXPECT_EQ(timg::firstDiff(c.mem, want), "") << "422i " << w;
    }
    {
      Canvas c(31, w, h, 7);
      auto want = c.mem;
      refFill(c, want, 0, h, 3 * w, {5, 6, 7});
      EXPECT_EQ(tav_ImageYuv444Interleaved_clear_sub(&c.img, 5, 6, 7), 0u);
      EXPECT_EQ(timg::firstDiff(c.mem, want), "") << "444i " << w;
    }
    // The three planar clears share one signature, so the cases differ only in the chroma extent:
    // full size for 35, half width for 23, and half width and height for 25.
    struct PlanarCase {
      uint32_t f;
      uint32_t (*fn)(tav_Image*, uint8_t, uint8_t, uint8_t);
      int cw, ch;
    } planar[] = {{35, tav_ImageYuv444Planar_clear, w, h},
                  {23, tav_ImageYuv422Planar_clear, hw, h},
                  {25, tav_ImageYuv420Planar_clear, hw, hh}};
    for (auto& pc : planar) {
      Canvas c(pc.f, w, h, 8);
      auto want = c.mem;
      refFill(c, want, 0, h, w, {9});
      refFill(c, want, 1, pc.ch, pc.cw, {8});
      refFill(c, want, 2, pc.ch, pc.cw, {7});
      EXPECT_EQ(pc.fn(&c.img, 9, 8, 7), 0u);
      EXPECT_EQ(timg::firstDiff(c.mem, want), "") << "planar " << pc.f << " " << w;
    }
    for (uint32_t f : {24u, 27u, 26u, 28u}) {
      Canvas c(f, w, h, 9);
      auto want = c.mem;
      const bool half = f == 26 || f == 28;
      refFill(c, want, 0, h, w, {9});
      // The second argument goes to the even chroma byte for all four codes; 27 and 28 do not swap
      // the pair.
      refFill(c, want, 1, half ? hh : h, 2 * hw, {8, 7});
      EXPECT_EQ(half ? tav_ImageYuv420Semiplanar_clear(&c.img, 9, 8, 7) : tav_ImageYuv422Semiplanar_clear(&c.img, 9, 8, 7),
                0u);
      EXPECT_EQ(timg::firstDiff(c.mem, want), "") << "semiplanar " << f << " " << w;
    }
    {
      Canvas c(48, w, h, 10);
      auto want = c.mem;
      refFill(c, want, 0, h, 2 * w, {0});
      EXPECT_EQ(tav_ImageBayerUnpacked_clear(&c.img), 0u);
      EXPECT_EQ(timg::firstDiff(c.mem, want), "") << "bayer " << w;
    }
  }
}

TEST(ImageClear, OwnedOddChromaStaysInsideTheBlock) {
  // A 4 x 3 4:2:0 planar image: 2 chroma rows of 2 bytes per chroma plane.
  tav_Image im;
  tav_construct_Image(&im, timg::arena());
  ASSERT_EQ(tav_Image_init(&im, 4, 3, nullptr, 25), 0u);
  ASSERT_EQ(tav_ImageYuv420Planar_clear(&im, 1, 2, 3), 0u);
  const uint8_t want[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
  // The owned planes lie back to back without padding, 12 + 4 + 4 bytes, so one run of 20 bytes
  // covers the image.
  EXPECT_EQ(std::vector<uint8_t>(im.plane0, im.plane0 + 20), std::vector<uint8_t>(want, want + 20));
  // Odd width: the rounded-up chroma extent is clipped to the chroma pitch,
  // so the arena's guards after the block stay sound.
  ASSERT_EQ(tav_Image_init(&im, 5, 1, nullptr, 25), 0u);
  ASSERT_EQ(tav_ImageYuv420Planar_clear(&im, 1, 2, 3), 0u);
  ASSERT_EQ(tav_Image_init(&im, 5, 1, nullptr, 23), 0u);
  ASSERT_EQ(tav_ImageYuv422Planar_clear(&im, 1, 2, 3), 0u);
  EXPECT_EQ(tav_Heap2_checks(timg::arena()), 1);
  tav_Image_init(&im, 0, 0, nullptr, 255);
}

TEST(ImageClear, WrongFormatWritesNothing) {
  Canvas c(56, 8, 4, 3);
  auto before = c.mem;
  EXPECT_EQ(tav_ImageRgb888_clear(&c.img, 1, 2, 3), 0x80000001u);
  EXPECT_EQ(tav_ImageUint8888_clear(&c.img, 1, 2, 3, 4), 0x80000001u);
  EXPECT_EQ(tav_ImageInt32_clear(&c.img, 7), 0x80000001u);
  // This clear works on two planes while the image has one, so the format must be checked before
  // any plane is touched.
  EXPECT_EQ(tav_ImageYuv420Semiplanar_clear(&c.img, 1, 2, 3), 0x80000001u);
  EXPECT_EQ(c.mem, before);
}

}  // namespace
