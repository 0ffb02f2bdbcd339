/*
 * Checks the image record itself: size arithmetic for each format code, how init lays out, keeps,
 * adopts or releases memory, and the two copy operations. The size tests come first, as the
 * layouts and offsets expected later follow from the same rows and pitches. Ownership runs through
 * the init tests: a null pointer asks for an owned block, while caller memory is marked external.
 * The copy tests compare pixels through a separate description of the layouts, so a fault in the
 * size code cannot hide itself there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "jpeg/base/qjx_test_image.h"
#include "jpeg/base/tav_qjx_image.h"

using qjx_test::Image;

namespace {

// Expected getSize values of kinds 0..13 for one format group, at 5x3 (odd)
// and 6x4 (even).
struct SizeRow {
  const char *group;
  std::vector<uint32_t> codes;
  // Kind 0 is the whole size. Kinds 2 to 4 are the size, rows and pitch of plane 0, 5 to 7 those
  // of U, 8 to 10 those of V, and 11 to 13 those of an interleaved chroma plane. For 4:2:0
  // semiplanar, 5x3 pads to 6x4, so 24 luma bytes plus 2 * 6 chroma bytes make 36.
  uint32_t odd[14];
  uint32_t even[14];
};

// Both ends are included: range(36, 39) gives four codes.
std::vector<uint32_t> range(uint32_t a, uint32_t b) {
  std::vector<uint32_t> v;
  for (uint32_t i = a; i <= b; i++) v.push_back(i);
  return v;
}

const std::vector<SizeRow> &sizeTable() {
  // The static table lives until the program ends, so the row pointers that the test below keeps
  // in byCode stay valid.
  static const std::vector<SizeRow> t = {
      // kinds:      0  1   2  3  4   5  6  7   8  9 10  11 12 13
      {"RGB565", {0}, {30, 3, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0},
       {48, 4, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0}},
      {"3-byte", {1, 2}, {45, 3, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0},
       {72, 4, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0}},
      {"32-bit", range(3, 14), {60, 3, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0},
       {96, 4, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0}},
      {"422 interleaved", range(15, 22), {36, 3, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0},
       {48, 4, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0}},
      {"422 planar", {23}, {36, 3, 18, 3, 6, 9, 3, 3, 9, 3, 3, 0, 3, 0},
       {48, 4, 24, 4, 6, 12, 4, 3, 12, 4, 3, 0, 4, 0}},
      {"422 semiplanar", {24, 27}, {36, 3, 18, 3, 6, 0, 3, 0, 0, 3, 0, 18, 3, 6},
       {48, 4, 24, 4, 6, 0, 4, 0, 0, 4, 0, 24, 4, 6}},
      {"420 planar", {25}, {36, 4, 24, 4, 6, 6, 2, 3, 6, 2, 3, 0, 2, 0},
       {36, 4, 24, 4, 6, 6, 2, 3, 6, 2, 3, 0, 2, 0}},
      {"420 semiplanar", {26, 28}, {36, 4, 24, 4, 6, 0, 2, 0, 0, 2, 0, 12, 2, 6},
       {36, 4, 24, 4, 6, 0, 2, 0, 0, 2, 0, 12, 2, 6}},
      {"444 interleaved", range(29, 34), {45, 3, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0},
       {72, 4, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0}},
      // Every plane of 4:4:4 planar is w bytes wide at every width.
      {"444 planar", {35}, {45, 3, 15, 3, 5, 15, 3, 5, 15, 3, 5, 0, 3, 0},
       {72, 4, 24, 4, 6, 24, 4, 6, 24, 4, 6, 0, 4, 0}},
      {"Bayer8", range(36, 39), {15, 3, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0},
       {24, 4, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0}},
      {"UINT8", {56}, {15, 3, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0},
       {24, 4, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0}},
      {"INT32", {57}, {60, 3, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0},
       {96, 4, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0}},
  };
  return t;
}

TEST(QjxImageSize, EveryKindOfEveryCode) {
  std::vector<const SizeRow *> byCode(256, nullptr);
  for (const SizeRow &r : sizeTable())
    for (uint32_t c : r.codes) byCode[c] = &r;
  // Codes without a table row have size and pitch 0, yet the row-count kinds 1, 3, 6, 9 and 12
  // still report the height. A caller cannot take a nonzero row count as a sign that the format
  // has a size.
  static const uint32_t kNone[14] = {0, 3, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0};
  static const uint32_t kNoneEven[14] = {0, 4, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0};
  for (uint32_t code = 0; code < 256; code++) {
    const SizeRow *r = byCode[code];
    for (uint32_t kind = 0; kind < 14; kind++) {
      SCOPED_TRACE(testing::Message() << "code " << code << " kind " << kind);
      EXPECT_EQ(tav_qjx_Image_getSize(5, 3, code, kind), r ? r->odd[kind] : kNone[kind]);
      EXPECT_EQ(tav_qjx_Image_getSize(6, 4, code, kind), r ? r->even[kind] : kNoneEven[kind]);
    }
    EXPECT_EQ(tav_qjx_Image_getSize(5, 3, code, 14), 0u);
    EXPECT_EQ(tav_qjx_Image_getSize(5, 3, code, 99), 0u);
  }
  // Three rows of 4:2:0 need (3 + 1) / 2 = 2 chroma rows, so the odd last row keeps its chroma.
  EXPECT_EQ(tav_qjx_Image_getSize(3, 3, 26, 12), 2u);
  // Five pixels need three 4-byte groups, 12 bytes per row and 24 for two rows.
  EXPECT_EQ(tav_qjx_Image_getSize(5, 2, 15, 0), 24u);
  EXPECT_EQ(tav_qjx_Image_getSize(10, 10, 58, 0), 0u);
}

// Every plane's size is its rows times its pitch, and the planes add up to the
// whole, at odd and even sizes, for every planar and semiplanar code.
TEST(QjxImageSize, PlanesAgreeWithPitches) {
  for (uint32_t f : {23u, 24u, 25u, 26u, 27u, 28u, 35u})
    for (int w = 1; w <= 8; w++)
      for (int h = 1; h <= 5; h++) {
        SCOPED_TRACE(testing::Message() << f << " " << w << "x" << h);
        const uint32_t y = tav_qjx_Image_getSize(w, h, f, 2);
        EXPECT_EQ(y, tav_qjx_Image_getSize(w, h, f, 3) * tav_qjx_Image_getSize(w, h, f, 4));
        uint32_t sum = y;
        // Codes 23, 25 and 35 have separate U and V planes; the others in the list keep both in
        // one plane, reported by kinds 11 to 13.
        if (f == 23 || f == 25 || f == 35) {
          const uint32_t u = tav_qjx_Image_getSize(w, h, f, 5);
          EXPECT_EQ(u, tav_qjx_Image_getSize(w, h, f, 6) * tav_qjx_Image_getSize(w, h, f, 7));
          EXPECT_EQ(tav_qjx_Image_getSize(w, h, f, 8),
                    tav_qjx_Image_getSize(w, h, f, 9) * tav_qjx_Image_getSize(w, h, f, 10));
          sum += u + tav_qjx_Image_getSize(w, h, f, 8);
        } else {
          const uint32_t uv = tav_qjx_Image_getSize(w, h, f, 11);
          EXPECT_EQ(uv, tav_qjx_Image_getSize(w, h, f, 12) * tav_qjx_Image_getSize(w, h, f, 13));
          sum += uv;
        }
        EXPECT_EQ(sum, tav_qjx_Image_getSize(w, h, f, 0));
      }
}

TEST(QjxImage, ConstructIsEmpty) {
  qjx_test::Env env;
  tav_qjx_Image im;
  // A record full of 0x5a bytes would pass for a live image with wild plane pointers, so
  // construction has to set every field checked here without reading any.
  std::memset(&im, 0x5a, sizeof(im));
  EXPECT_EQ(tav_qjx_construct_Image(&im, &env.env), 0u);
  EXPECT_EQ(im.width, 0);
  EXPECT_EQ(im.height, 0);
  EXPECT_EQ(im.format, 255u);
  EXPECT_EQ(im.external, 0u);
  EXPECT_EQ(im.plane0, nullptr);
  EXPECT_EQ(im.plane1, nullptr);
  EXPECT_EQ(im.plane2, nullptr);
  EXPECT_EQ(im.pitch0 | im.pitch1 | im.pitch2, 0u);
  EXPECT_EQ(im.env, &env.env);
}

TEST(QjxImage, InitLayouts) {
  // Both sides of a 4:2:0 image round up to even, so 3x3 is allocated as 4x4: 16 luma bytes, then
  // two chroma rows of 4, 24 in total.
  Image a(3, 3, 26);
  EXPECT_EQ(a->allocWidth, 4u);
  EXPECT_EQ(a->allocHeight, 4u);
  EXPECT_EQ(a->pitch0, 4u);
  EXPECT_EQ(a->pitch1, 4u);
  EXPECT_EQ(a->plane1, a->plane0 + 16);
  EXPECT_EQ(a->external, 0u);
  std::memset(a->plane0, 1, 24);  // the block holds 24 bytes

  // Interleaved 4:2:2 rounds only the width: 5 becomes 6, which is three groups or 12 bytes per
  // row, while the height stays 2.
  Image b(5, 2, 15);
  EXPECT_EQ(b->pitch0, 12u);
  EXPECT_EQ(b->allocWidth, 6u);
  EXPECT_EQ(b->allocHeight, 2u);
  std::memset(b->plane0, 1, 24);

  // 4:4:4 planar of odd width: three planes of w x h at pitch w, each row
  // inside the block.
  Image c(5, 3, 35);
  EXPECT_EQ(c->pitch0, 5u);
  EXPECT_EQ(c->pitch1, 5u);
  EXPECT_EQ(c->pitch2, 5u);
  EXPECT_EQ(c->plane1, c->plane0 + 15);
  EXPECT_EQ(c->plane2, c->plane1 + 15);
  for (int y = 0; y < 3; y++) {
    std::memset(c->plane0 + y * c->pitch0, 1, 5);
    std::memset(c->plane1 + y * c->pitch1, 2, 5);
    std::memset(c->plane2 + y * c->pitch2, 3, 5);
  }

  Image d(6, 4, 25);
  // Luma takes 6 * 4 = 24 bytes and each chroma plane 3 * 2 = 6, with V directly behind U.
  EXPECT_EQ(d->plane1, d->plane0 + 24);
  EXPECT_EQ(d->plane2, d->plane1 + 6);
  EXPECT_EQ(d->pitch1, 3u);
  EXPECT_EQ(d->pitch2, 3u);

  // A format without a size takes the record but no block.
  Image e(10, 10, 58);
  EXPECT_EQ(e->plane0, nullptr);
  EXPECT_EQ(e->pitch0, 0u);
  EXPECT_EQ(e->width, 10);
  EXPECT_EQ(e->format, 58u);
}

TEST(QjxImage, InitKeepsOrGivesUpItsBlock) {
  Image im(640, 480, 1);
  uint8_t *block = im->plane0;
  block[0] = 42;
  // Byte 921599 is the last of the block, so under ASan this write also checks that the full size
  // was allocated.
  block[640 * 480 * 3 - 1] = 43;
  // Same total size: the block and its contents stay.
  ASSERT_EQ(tav_qjx_Image_init(im.get(), 640, 480, nullptr, 29), 0u);
  // Code 29 also takes 3 bytes per pixel, so the total stays 921600 and the pointer must not
  // change. Only the record is rewritten for the new format.
  EXPECT_EQ(im->plane0, block);
  EXPECT_EQ(im->plane0[0], 42);
  EXPECT_EQ(im->format, 29u);
  // Another size: a new block.
  ASSERT_EQ(tav_qjx_Image_init(im.get(), 64, 48, nullptr, 1), 0u);
  ASSERT_NE(im->plane0, nullptr);
  std::memset(im->plane0, 0, 64 * 48 * 3);

  // Caller memory: the owned block is freed, the caller's is taken and later
  // dropped without being freed (ASan would report a free of a stack buffer).
  uint8_t mine[4 * 4 * 4];
  ASSERT_EQ(tav_qjx_Image_init(im.get(), 4, 4, mine, 8), 0u);
  EXPECT_EQ(im->plane0, mine);
  EXPECT_EQ(im->external, 1u);
  EXPECT_EQ(im->pitch0, 16u);
  uint8_t other[4 * 4 * 4];
  // Replacing one caller buffer with another must not free the first, and the null pointer after
  // it must end the loan with an owned block.
  ASSERT_EQ(tav_qjx_Image_init(im.get(), 4, 4, other, 8), 0u);
  EXPECT_EQ(im->plane0, other);
  ASSERT_EQ(tav_qjx_Image_init(im.get(), 4, 4, nullptr, 8), 0u);
  EXPECT_EQ(im->external, 0u);
  EXPECT_NE(im->plane0, other);

  // Planar caller memory comes as an array of plane pointers.
  uint8_t y[8 * 2], u[4 * 2], v[4 * 2];
  uint8_t *planes[3] = {y, u, v};
  // For a planar format the memory argument points to an array of plane pointers, not to pixels as
  // in the packed case above. Passing pixels here would make init read them as addresses.
  ASSERT_EQ(tav_qjx_Image_init(im.get(), 8, 2, planes, 23), 0u);
  EXPECT_EQ(im->plane0, y);
  EXPECT_EQ(im->plane1, u);
  EXPECT_EQ(im->plane2, v);
  EXPECT_EQ(im->pitch1, 4u);

  // Release.
  ASSERT_EQ(tav_qjx_Image_init(im.get(), 0, 0, nullptr, 255), 0u);
  // Size 0 with a null pointer leaves no block, so this call is also the way to drop memory the
  // record holds.
  EXPECT_EQ(im->plane0, nullptr);
  EXPECT_EQ(im->external, 0u);
}

TEST(QjxImage, InitRefusesBadSizes) {
  Image im(8, 8, 1);
  uint8_t *block = im->plane0;
  EXPECT_EQ(tav_qjx_Image_init(im.get(), -1, 8, nullptr, 1), 0x80000001u);
  EXPECT_EQ(tav_qjx_Image_init(im.get(), 8, -3, nullptr, 1), 0x80000001u);
  // A negative size is refused before anything changes, so the old block and width survive.
  EXPECT_EQ(im->plane0, block);
  EXPECT_EQ(im->width, 8);
  // A size whose bytes do not fit in 32 bits cannot be addressed.
  EXPECT_EQ(tav_qjx_Image_init(im.get(), 70000, 70000, nullptr, 8), 0x80000001u);
  // 70000 * 70000 * 4 is 19.6 billion bytes, far above 2^32. This refusal comes after the old
  // block was given up, so plane0 is null while width still says 8. After a failed init, test the
  // plane pointer and not the size.
  EXPECT_EQ(im->plane0, nullptr);
  EXPECT_EQ(im->width, 8);
}

TEST(QjxImage, InitWithPitch) {
  Image im;
  // A null descriptor is an error, since there is no pitch to read. A descriptor with a null plane
  // 0 is a request for an owned block.
  EXPECT_EQ(tav_qjx_Image_initWithPitch(im.get(), 4, 4, nullptr, 1), 0x80000001u);

  // NULL plane 0: an owned block of rows x pitch, planes one after another.
  tav_qjx_PlanesSemiplanar d = {nullptr, nullptr, 8, 10};
  ASSERT_EQ(tav_qjx_Image_initWithPitch(im.get(), 5, 3, &d, 26), 0u);
  EXPECT_EQ(im->external, 0u);
  EXPECT_EQ(im->pitch0, 8u);
  EXPECT_EQ(im->pitch1, 10u);
  // The height 3 pads to 4 rows, so chroma starts at 4 * 8 = 32. The wider pitches are kept as
  // given, not reduced to the 6 bytes a row needs.
  EXPECT_EQ(im->plane1, im->plane0 + 4 * 8);
  std::memset(im->plane0, 0, 4 * 8 + 2 * 10);

  tav_qjx_PlanesPlanar p = {nullptr, nullptr, nullptr, 7, 5, 6};
  ASSERT_EQ(tav_qjx_Image_initWithPitch(im.get(), 6, 3, &p, 25), 0u);
  EXPECT_EQ(im->plane1, im->plane0 + 4 * 7);
  EXPECT_EQ(im->plane2, im->plane1 + 2 * 5);
  // Four luma rows of 7, two U rows of 5 and two V rows of 6 make 50 bytes. The memset touches
  // each of them, so ASan would notice a block that is too short.
  std::memset(im->plane0, 0, 4 * 7 + 2 * 5 + 2 * 6);

  // An owned block is never made too small for its rows: a pitch below the
  // format's own row is refused, the record keeps its size and has no block.
  struct Short {
    int32_t w, h;
    uint32_t format;
    uint32_t pitch[3];
  };
  // Each case is one byte short in a single plane. Five RGB888 pixels need 15 and get 14; for code
  // 24 the luma pitch of 6 is enough but the chroma pitch of 5 is not, so the planes have to be
  // checked one by one.
  const Short shorts[] = {{5, 3, 1, {14, 0, 0}}, {5, 3, 0, {9, 0, 0}},     {5, 3, 15, {11, 0, 0}},
                          {5, 3, 26, {5, 6, 0}}, {5, 3, 24, {6, 5, 0}},    {6, 3, 25, {6, 2, 3}},
                          {6, 3, 23, {6, 3, 2}}, {5, 3, 35, {5, 5, 4}}};
  for (const Short &c : shorts) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    tav_qjx_PlanesPacked pk = {nullptr, c.pitch[0]};
    tav_qjx_PlanesSemiplanar ps = {nullptr, nullptr, c.pitch[0], c.pitch[1]};
    tav_qjx_PlanesPlanar pp = {nullptr, nullptr, nullptr, c.pitch[0], c.pitch[1], c.pitch[2]};
    const bool planar = c.format == 23 || c.format == 25 || c.format == 35;
    // The descriptor type must match the layout of the format, as init receives an untyped pointer
    // and can tell the struct only from the code.
    const void *desc = planar ? static_cast<const void *>(&pp)
                              : c.format >= 24 ? static_cast<const void *>(&ps) : static_cast<const void *>(&pk);
    EXPECT_EQ(tav_qjx_Image_initWithPitch(im.get(), c.w, c.h, desc, c.format), 0x80000001u);
    EXPECT_EQ(im->plane0, nullptr);
    // The 6 comes from the 6x3 init above: a refusal drops the block but leaves the recorded size,
    // and it stays so through all the cases.
    EXPECT_EQ(im->width, 6);
  }
  // The format's own pitches are enough.
  tav_qjx_PlanesSemiplanar exact = {nullptr, nullptr, 6, 6};
  ASSERT_EQ(tav_qjx_Image_initWithPitch(im.get(), 5, 3, &exact, 26), 0u);
  std::memset(im->plane0, 0, 4 * 6 + 2 * 6);

  uint8_t buf[3 * 20];
  tav_qjx_PlanesPacked k = {buf, 20};
  ASSERT_EQ(tav_qjx_Image_initWithPitch(im.get(), 5, 3, &k, 1), 0u);
  EXPECT_EQ(im->external, 1u);
  EXPECT_EQ(im->plane0, buf);
  EXPECT_EQ(im->pitch0, 20u);
}

// Independent statement of each layout: the bytes that describe pixel (x, y),
// its chroma included.
std::vector<uint8_t> pixelBytes(const tav_qjx_Image *im, int x, int y) {
  // Formats with shared chroma return the shared bytes too, so two pixels compare equal only if
  // their chroma also matches. This does not use getSize, only the record's planes and pitches.
  const uint32_t f = im->format;
  auto p0 = [&](int xx, int yy) { return im->plane0[yy * im->pitch0 + xx]; };
  auto p1 = [&](int xx, int yy) { return im->plane1[yy * im->pitch1 + xx]; };
  auto p2 = [&](int xx, int yy) { return im->plane2[yy * im->pitch2 + xx]; };
  auto packed = [&](int bpp) {
    std::vector<uint8_t> v;
    for (int k = 0; k < bpp; k++) v.push_back(p0(x * bpp + k, y));
    return v;
  };
  if (f == 56 || (f >= 36 && f <= 39)) return packed(1);
  if (f == 0) return packed(2);
  if (f == 1 || f == 2 || (f >= 29 && f <= 34)) return packed(3);
  if ((f >= 3 && f <= 14) || f == 57) return packed(4);
  if (f >= 15 && f <= 22) {
    std::vector<uint8_t> v;
    // The whole group is returned, so the neighbour's luma counts as well. Pixel 5 gives bytes 8
    // to 11, the same as pixel 4.
    for (int k = 0; k < 4; k++) v.push_back(p0((x / 2) * 4 + k, y));
    return v;
  }
  if (f == 23) return {p0(x, y), p1(x / 2, y), p2(x / 2, y)};
  if (f == 24 || f == 27) return {p0(x, y), p1(x & ~1, y), p1((x & ~1) + 1, y)};
  if (f == 25) return {p0(x, y), p1(x / 2, y / 2), p2(x / 2, y / 2)};
  if (f == 26 || f == 28) return {p0(x, y), p1(x & ~1, y / 2), p1((x & ~1) + 1, y / 2)};
  if (f == 35) return {p0(x, y), p1(x, y), p2(x, y)};
  return {};
}

TEST(QjxImagePartialCopy, EveryCopyableFormat) {
  for (uint32_t f : {0u, 1u, 2u, 3u, 8u, 14u, 15u, 20u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 29u,
                     34u, 35u, 36u, 39u, 56u, 57u}) {
    SCOPED_TRACE(testing::Message() << "format " << f);
    // The images differ in size, and for many formats in pitch, so a copy that uses one pitch for
    // both sides goes wrong from the second row.
    Image src(9, 7, f), dst(10, 8, f);
    qjx_test::fillPlanes(src.get(), 1 + f);
    qjx_test::fillPlanes(dst.get(), 100 + f);
    // Holds the destination's pixels before the copy, row by row with 10 per row, so pixel (x, y)
    // is entry y * 10 + x.
    std::vector<std::vector<uint8_t>> before;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 10; x++) before.push_back(pixelBytes(dst.get(), x, y));
    // The source columns 2 to 6 and rows 2 to 4 move to columns 4 to 8 and rows 2 to 4. All
    // origins are even, as the formats with shared chroma require.
    const tav_qjx_Rect r = {2, 2, 7, 5};  // odd width and height
    const int dx = 4, dy = 2;
    ASSERT_EQ(tav_qjx_Image_partialCopy(dst.get(), src.get(), dx, dy, &r), 0u);
    const bool halfX = f >= 15 && f <= 28;
    const bool halfY = f == 25 || f == 26 || f == 28;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 10; x++) {
        const bool in = x >= dx && x < dx + 5 && y >= dy && y < dy + 3;
        // Pixels that share a chroma unit or a pixel pair with the rectangle.
        const bool shared = (halfX && x == dx + 5 && y >= dy && y <= dy + 3) ||
                            (halfY && y == dy + 3 && x >= dx && x <= dx + 5);
        if (in) {
          EXPECT_EQ(pixelBytes(dst.get(), x, y), pixelBytes(src.get(), x - dx + 2, y - dy + 2))
              << x << "," << y;
        } else if (!shared) {
          EXPECT_EQ(pixelBytes(dst.get(), x, y), before[y * 10 + x]) << x << "," << y;
        }
      }
  }
}

TEST(QjxImagePartialCopy, ChecksInOrder) {
  struct Case {
    tav_qjx_Rect r;
    int dx, dy;
    uint32_t srcFormat, dstFormat;
    uint32_t want;
  };
  // The rows also fix the order of the checks. Differing formats are refused even for an empty
  // rectangle, and an empty rectangle succeeds even for code 58, which has no copy rule. Moving
  // the empty test to the front, or the copy rule before it, breaks one of these rows.
  const Case cases[] = {
      {{3, 0, 2, 1}, 0, 0, 1, 1, 0x80000001u},    // x0 > x1
      {{0, 3, 1, 2}, 0, 0, 1, 1, 0x80000001u},    // y0 > y1
      {{-1, 0, 1, 1}, 0, 0, 1, 1, 0x80000001u},   // x0 < 0
      {{0, -1, 1, 1}, 0, 0, 1, 1, 0x80000001u},   // y0 < 0
      {{0, 0, 9, 1}, 0, 0, 1, 1, 0x80000001u},    // x1 > src width
      {{0, 0, 1, 7}, 0, 0, 1, 1, 0x80000001u},    // y1 > src height
      {{0, 0, 1, 1}, -1, 0, 1, 1, 0x80000001u},   // dstX < 0
      {{0, 0, 1, 1}, 0, -1, 1, 1, 0x80000001u},   // dstY < 0
      {{0, 0, 4, 1}, 5, 0, 1, 1, 0x80000001u},    // past dst width
      {{0, 0, 1, 4}, 0, 3, 1, 1, 0x80000001u},    // past dst height
      {{0, 0, 2, 2}, 0, 0, 1, 2, 0x80000001u},    // formats differ
      {{2, 2, 2, 5}, 0, 0, 1, 2, 0x80000001u},    // empty, but formats differ
      {{2, 2, 2, 5}, 0, 0, 58, 58, 0u},           // empty: 0 even without a copy rule
      {{0, 0, 2, 2}, 0, 0, 58, 58, 0x80000010u},  // no copy rule
      {{0, 1, 2, 3}, 0, 0, 26, 26, 0x80000001u},  // 4:2:0 odd y0
      {{0, 0, 2, 2}, 0, 1, 25, 25, 0x80000001u},  // 4:2:0 odd dstY
      {{0, 0, 2, 2}, 1, 0, 15, 15, 0x80000001u},  // 4:2:2 interleaved odd dstX
      {{1, 0, 3, 2}, 0, 0, 23, 23, 0x80000001u},  // 4:2:2 planar odd x0
      {{1, 0, 3, 2}, 0, 0, 27, 27, 0x80000001u},
      {{0, 1, 2, 3}, 0, 1, 24, 24, 0u},           // 4:2:2 rows need no parity
      {{0, 0, 8, 6}, 0, 0, 1, 1, 0u},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.r.x0 << "," << c.r.y0 << "," << c.r.x1 << "," << c.r.y1
                                    << " at " << c.dx << "," << c.dy << " formats " << c.srcFormat
                                    << "/" << c.dstFormat);
    Image src(8, 6, c.srcFormat), dst(8, 6, c.dstFormat);
    // Code 58 has no size, so its images have no block to fill or compare.
    if (src->plane0) qjx_test::fillPlanes(src.get(), 3);
    if (dst->plane0) qjx_test::fillPlanes(dst.get(), 4);
    const std::vector<uint8_t> before = dst->plane0 ? qjx_test::planeBytes(dst.get()) : std::vector<uint8_t>();
    EXPECT_EQ(tav_qjx_Image_partialCopy(dst.get(), src.get(), c.dx, c.dy, &c.r), c.want);
    if (c.want != 0 && dst->plane0) {
      // A refused copy must not have written anything, so the checks have to come before the first
      // row is moved.
      EXPECT_EQ(qjx_test::planeBytes(dst.get()), before);
    }
  }
}

TEST(QjxImageCopy, Rules) {
  Image a(8, 8, 1), b(8, 8, 2);
  qjx_test::fillPlanes(a.get(), 9);
  // Source and destination must be different records; copying an image onto itself is an error,
  // not a no-op.
  EXPECT_EQ(tav_qjx_Image_copy(a.get(), a.get()), 0x80000001u);
  EXPECT_EQ(tav_qjx_Image_copy(b.get(), a.get()), 0x80000001u);  // same size, other format

  // An owned destination of another size is re-created in the source's format.
  Image c(3, 3, 8);
  // A size mismatch lets the destination take over the source's size and format, while the
  // equal-sized b above was refused for its format. An owned destination of equal size is
  // therefore not converted or re-created.
  ASSERT_EQ(tav_qjx_Image_copy(c.get(), a.get()), 0u);
  EXPECT_EQ(c->format, 1u);
  EXPECT_EQ(c->width, 8);
  EXPECT_EQ(qjx_test::planeBytes(c.get()), qjx_test::planeBytes(a.get()));

  // An external destination of another size is refused.
  uint8_t mine[4 * 4 * 3];
  Image d;
  tav_qjx_Image_init(d.get(), 4, 4, mine, 1);
  // Caller memory cannot be replaced by a larger block, so the 4x4 buffer is refused for an 8x8
  // source and stays attached.
  EXPECT_EQ(tav_qjx_Image_copy(d.get(), a.get()), 0x80000001u);
  EXPECT_EQ(d->plane0, mine);
}

TEST(QjxImage, Predicates) {
  struct P {
    uint32_t (*fn)(uint32_t);
    std::vector<uint32_t> yes;
  };
  // The names with Yvu hold the codes that store V first, and the narrower Yuv predicates leave
  // those out: isYuv422 stops at 24 and does not accept 27. isYuv covers both orders, 15 to 35.
  const P preds[] = {
      {tav_qjx_Image_isYuv422Interleaved, range(15, 22)},
      {tav_qjx_Image_isYuv422, range(15, 24)},
      {tav_qjx_Image_isYvu422, {27}},
      {tav_qjx_Image_isYuv420, {25, 26}},
      {tav_qjx_Image_isYvu420, {28}},
      {tav_qjx_Image_isYuv444Interleaved, range(29, 34)},
      {tav_qjx_Image_isYuv444, range(29, 35)},
      {tav_qjx_Image_isYuv, range(15, 35)},
      {tav_qjx_Image_isYuvPlanar, {23, 25, 35}},
      {tav_qjx_Image_isYuvSemiplanar, {24, 26}},
      {tav_qjx_Image_isYvuSemiplanar, {27, 28}},
      {tav_qjx_Image_isBayer8, range(36, 39)},
  };
  for (size_t i = 0; i < sizeof(preds) / sizeof(preds[0]); i++)
    for (uint32_t c = 0; c < 300; c++) {
      // The loop runs past 255 because these predicates take the full 32-bit code. Code 271 has
      // the low byte 15 and must still give 0.
      bool want = false;
      for (uint32_t y : preds[i].yes) want |= y == c;
      EXPECT_EQ(preds[i].fn(c), want ? 1u : 0u) << "predicate " << i << " code " << c;
    }
  for (uint32_t c = 0; c < 256; c++) {
    EXPECT_EQ(tav_qjx_Image_isRgb(uint8_t(c)), c <= 2 ? 1u : 0u);
    EXPECT_EQ(tav_qjx_Image_isUint8888(uint8_t(c)), c >= 3 && c <= 14 ? 1u : 0u);
  }
  // Only the low byte of the code counts for these two.
  EXPECT_EQ(tav_qjx_Image_isRgb(uint8_t(0x101)), 1u);
}

}  // namespace
