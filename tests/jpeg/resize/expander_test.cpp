// The expander's front end: kernel choice, landing area and clipping, the
// minimum-extent rule, the centre-aligned source rules and the refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "jpeg/base/qjx_test_image.h"
#include "jpeg/resize/tav_qjx_expand_kernels.h"
#include "jpeg/resize/tav_qjx_image_size_expander.h"

using qjx_test::Image;

namespace {

// A kernel that records what the front end hands it.
struct Seen {
  // Fixture resets this to 0, so a count of 1 after a call shows that the front end reached the
  // kernel exactly once, and 0 that it refused first.
  int calls = 0;
  // Left, top, right, bottom in destination pixels, with right and bottom exclusive: a full 200 x
  // 100 frame is {0, 0, 200, 100}.
  int32_t rect[4];
  tav_qjx_ExpandTransform t;
  uint32_t rotation;
} g_seen;

// The macro supplies the signature, including the names rect, transform and rotation used below.
// The return value 0x1234 matches none of the front end's own codes (0 and the 0x800000xx
// refusals), so seeing it come out of expand2 shows that the kernel's result is passed through.
TAV_QJX_EXPAND_KERNEL(recordingKernel) {
  g_seen.calls++;
  std::memcpy(g_seen.rect, rect, sizeof(g_seen.rect));
  g_seen.t = *transform;
  g_seen.rotation = rotation;
  return 0x1234;
}

// An expander that runs through the real front end but ends in recordingKernel. The kernel draws
// nothing, so tests that use it check the arguments in g_seen, not pixels.
struct Fixture {
  tav_qjx_ImageSizeExpander e;
  Fixture(uint32_t format = 1) {
    tav_qjx_construct_ImageSizeExpander(&e, nullptr);
    tav_qjx_ImageSizeExpander_init(&e, format, 0, 0);
    // This has to follow init, which stores its own kernel choice in expand and would overwrite
    // the recorder.
    e.expand = recordingKernel;
    // Value-initialisation also zeroes rect, t and rotation, so nothing recorded by an earlier
    // case can satisfy a later expectation.
    g_seen = Seen();
  }
};

TEST(QjxExpander, ConstructAndInit) {
  qjx_test::Env env;
  tav_qjx_ImageSizeExpander e;
  // Garbage in every byte first, so a field the constructor forgets reads as 0x5a5a5a5a instead of
  // passing by luck as zero.
  std::memset(&e, 0x5a, sizeof(e));
  tav_qjx_construct_ImageSizeExpander(&e, &env.env);
  EXPECT_EQ(e.format, 255u);
  EXPECT_EQ(e.mode, 0);
  EXPECT_EQ(e.expand, nullptr);
  EXPECT_EQ(e.rotation, 0u);
  EXPECT_EQ(e.dither, 0);
  EXPECT_EQ(e.alignWidth, 0);
  EXPECT_EQ(e.alignHeight, 0);
  EXPECT_EQ(e.env, &env.env);

  struct Row {
    uint32_t format;
    int dither;
    tav_qjx_ExpandKernel nearest, bilinear;
  };
  // A non-zero dither changes the choice for format 1 but not for format 2, which keeps the plain
  // 3-byte kernels even with dither 3. Formats 1, 2 and 31 share those kernels.
  const Row rows[] = {
      {0, 0, tav_qjx_ImageSizeExpander_expandRgb565, tav_qjx_ImageSizeExpander_expandRgb565_Bilinear},
      {1, 0, tav_qjx_ImageSizeExpander_expandUint888, tav_qjx_ImageSizeExpander_expandUint888_Bilinear},
      {1, 3, tav_qjx_ImageSizeExpander_expandUint888WithDither,
       tav_qjx_ImageSizeExpander_expandUint888_BilinearWithDither},
      {2, 3, tav_qjx_ImageSizeExpander_expandUint888, tav_qjx_ImageSizeExpander_expandUint888_Bilinear},
      {31, 0, tav_qjx_ImageSizeExpander_expandUint888, tav_qjx_ImageSizeExpander_expandUint888_Bilinear},
      {14, 0, tav_qjx_ImageSizeExpander_expandUint8888, tav_qjx_ImageSizeExpander_expandUint8888_Bilinear},
      {17, 0, tav_qjx_ImageSizeExpander_expandYuv422Interleaved,
       tav_qjx_ImageSizeExpander_expandYuv422Interleaved_Bilinear},
      {23, 0, tav_qjx_ImageSizeExpander_expandYuv422Planar, tav_qjx_ImageSizeExpander_expandYuv422Planar_Bilinear},
      {27, 0, tav_qjx_ImageSizeExpander_expandYuv422Semiplanar,
       tav_qjx_ImageSizeExpander_expandYuv422Semiplanar_Bilinear},
      {25, 0, tav_qjx_ImageSizeExpander_expandYuv420Planar, tav_qjx_ImageSizeExpander_expandYuv420Planar_Bilinear},
      {28, 0, tav_qjx_ImageSizeExpander_expandYuv420Semiplanar,
       tav_qjx_ImageSizeExpander_expandYuv420Semiplanar_Bilinear},
  };
  for (const Row &r : rows) {
    // init reads dither while choosing the kernel, so it must be set beforehand; changing it later
    // would leave the old kernel in place.
    e.dither = r.dither;
    EXPECT_EQ(tav_qjx_ImageSizeExpander_init(&e, r.format, 0, 2), 0u);
    EXPECT_EQ(e.expand, r.nearest) << r.format;
    EXPECT_EQ(e.mode, 2);
    EXPECT_EQ(tav_qjx_ImageSizeExpander_init(&e, r.format, 1, 0), 0u);
    EXPECT_EQ(e.expand, r.bilinear) << r.format;
    // The third argument selects bilinear when it is 1. An unknown value such as 7 falls back to
    // nearest and is not refused. The expander still holds the bilinear kernel from the call
    // before, so this also shows that init replaces it.
    EXPECT_EQ(tav_qjx_ImageSizeExpander_init(&e, r.format, 7, 0), 0u);
    EXPECT_EQ(e.expand, r.nearest);
  }
  // The 9s are not valid byte indices, so an index left unwritten would spoil the packed number
  // below. 2310 reads as b = 2, g = 3, r = 1, a = 0.
  uint32_t b = 9, g = 9, r = 9, a = 9;
  EXPECT_EQ(tav_qjx_ImageSizeExpander_getUint8888Index(&b, &g, &r, &a, 13), 0u);
  EXPECT_EQ(b * 1000 + g * 100 + r * 10 + a, 2310u);  // ARBG8888
  EXPECT_EQ(tav_qjx_ImageSizeExpander_getUint8888Index(&b, &g, &r, &a, 2), 0x80000010u);
  EXPECT_EQ(tav_qjx_ImageSizeExpander_getUint8888Index(&b, &g, &r, &a, 15), 0x80000010u);
  // A refused init still records format and mode but clears expand. The last row left a valid
  // kernel there, so a null pointer here proves the clearing, and a later expand cannot run a
  // stale kernel.
  for (uint32_t f : {35u, 36u, 56u, 255u}) {
    EXPECT_EQ(tav_qjx_ImageSizeExpander_init(&e, f, 0, 3), 0x80000010u);
    EXPECT_EQ(e.expand, nullptr);
    EXPECT_EQ(e.format, f);
    EXPECT_EQ(e.mode, 3);
  }
}

TEST(QjxExpander, LandingAreaAndClip) {
  struct Case {
    int sw, sh, dw, dh;
    uint32_t rot;
    // Scales and offsets are Q15: 32768 is 1:1, 65536 doubles and 16384 halves.
    int32_t scaleX, scaleY;
    int64_t offX, offY;
    int32_t rect[4];
    // The landing area rounds outwards and is then cut to rect and the frame. In the third case
    // the x offset -40000 is -1.22, so the right edge is 100 - 1.22 = 98.78, rounded up to 99, and
    // the left edge is clamped to 0. The y offset 49152 is 1.5, so the top is rounded down to 1
    // and the bottom, 51.5, up to 52.
    int32_t want[4];
    int32_t tsx, tsy;  // scales along the source's axes
  };
  // In the rotation 1 case the width is 100 x 16384 / 32768 = 50 and the height 50 x 65536 / 32768
  // = 100, so the two scales reach the kernel swapped.
  const Case cases[] = {
      {100, 50, 200, 100, 0, 65536, 65536, 0, 0, {0, 0, 200, 100}, {0, 0, 200, 100}, 65536, 65536},
      {100, 50, 200, 100, 0, 16384, 16384, 0, 0, {0, 0, 200, 100}, {0, 0, 50, 25}, 16384, 16384},
      {100, 50, 200, 100, 0, 32768, 32768, -40000, 49152, {0, 0, 200, 100}, {0, 1, 99, 52}, 32768, 32768},
      {100, 50, 200, 100, 0, 32768, 32768, 49152, 0, {-5, -5, 300, 300}, {1, 0, 102, 50}, 32768, 32768},
      // Rotation 1: bounds are 100 x 200 and the x axis takes the vertical scale.
      {100, 50, 200, 100, 1, 65536, 16384, 0, 0, {0, 0, 1000, 1000}, {0, 0, 50, 100}, 16384, 65536},
      {100, 50, 200, 100, 3, 65536, 65536, 0, 0, {10, 20, 90, 150}, {10, 20, 90, 100}, 65536, 65536},
      {100, 50, 200, 100, 2, 65536, 65536, 0, 0, {10, 20, 90, 150}, {10, 20, 90, 100}, 65536, 65536},
  };
  for (const Case &c : cases) {
    Fixture fx;
    Image src(c.sw, c.sh, 1), dst(c.dw, c.dh, 1);
    fx.e.rotation = c.rot;
    // Deliberately different from the 100 x 50 image. The landing area follows the image (half
    // scale gives 50 columns, where 77 would give 39), while the kernel receives 77 x 33 as the
    // usable source. alignWidth and alignHeight are still 0 and so take these values too.
    fx.e.srcWidth = 77, fx.e.srcHeight = 33;
    EXPECT_EQ(tav_qjx_ImageSizeExpander_expand2(&fx.e, dst.get(), src.get(), c.rect, c.scaleX,
                                                c.scaleY, c.offX, c.offY, 0),
              0x1234u);
    ASSERT_EQ(g_seen.calls, 1);
    for (int k = 0; k < 4; k++) EXPECT_EQ(g_seen.rect[k], c.want[k]) << k;
    EXPECT_EQ(g_seen.t.scaleX, c.tsx);
    EXPECT_EQ(g_seen.t.scaleY, c.tsy);
    EXPECT_EQ(g_seen.t.srcWidth, 77);
    EXPECT_EQ(g_seen.t.srcHeight, 33);
    EXPECT_EQ(g_seen.t.alignWidth, 77);
    EXPECT_EQ(g_seen.t.alignHeight, 33);
    EXPECT_EQ(g_seen.rotation, c.rot);
  }
  // alignWidth/alignHeight above 0 pass through; srcWidth/srcHeight never
  // exceed the source image.
  Fixture fx;
  Image src(10, 10, 1), dst(20, 20, 1);
  // 500 is cut to the image's 10, and 6 is kept. alignWidth 30 is not cut to the image, and
  // alignHeight -1 falls back to the usable height 6.
  fx.e.srcWidth = 500, fx.e.srcHeight = 6, fx.e.alignWidth = 30, fx.e.alignHeight = -1;
  const int32_t r[4] = {0, 0, 20, 20};
  // expand takes a single scale for both axes, where expand2 takes one per axis.
  tav_qjx_ImageSizeExpander_expand(&fx.e, dst.get(), src.get(), r, 65536, 0, 0, 0);
  EXPECT_EQ(g_seen.t.srcWidth, 10);
  EXPECT_EQ(g_seen.t.srcHeight, 6);
  EXPECT_EQ(g_seen.t.alignWidth, 30);
  EXPECT_EQ(g_seen.t.alignHeight, 6);
}

TEST(QjxExpander, AdjustDrawRect) {
  Image dst(100, 40, 1);
  // Modes 1 and 3 ask for at least two columns and mode 2 for at least two rows, counted along the
  // destination's own axes, so under rotation 1 modes 1 and 2 trade places in the rectangle.
  // Otherwise the minimum is one pixel, even for an inverted input: {5, 7, 3, 2} becomes {5, 7, 6,
  // 8}. Growth moves the right or bottom edge and stops at the frame, which is 40 x 100 under
  // rotation 1.
  struct Case {
    uint32_t rot;
    int mode;
    int32_t in[4], out[4];
  };
  const Case cases[] = {
      {0, 1, {10, 0, 11, 5}, {10, 0, 12, 5}},   {0, 1, {99, 0, 100, 5}, {99, 0, 100, 5}},
      {0, 3, {10, 0, 10, 5}, {10, 0, 12, 5}},   {0, 2, {10, 0, 11, 1}, {10, 0, 11, 2}},
      {1, 1, {10, 0, 11, 1}, {10, 0, 11, 2}},   {1, 2, {10, 0, 11, 1}, {10, 0, 12, 1}},
      {1, 4, {39, 99, 40, 100}, {39, 99, 40, 100}}, {0, 0, {5, 5, 5, 5}, {5, 5, 6, 6}},
      {0, 9, {5, 7, 3, 2}, {5, 7, 6, 8}},       {0, 0, {100, 0, 100, 5}, {100, 0, 100, 5}},
  };
  for (const Case &c : cases) {
    int32_t r[4];
    std::memcpy(r, c.in, sizeof(r));
    // The result is 0 even when the rectangle stays empty at the frame edge, as with {100, 0, 100,
    // 5}; rejecting it is left to the caller.
    EXPECT_EQ(tav_qjx_ImageSizeExpander_adjustDrawRect(r, dst.get(), c.rot, c.mode), 0u);
    for (int k = 0; k < 4; k++) EXPECT_EQ(r[k], c.out[k]) << c.rot << " " << c.mode << " " << k;
  }
}

TEST(QjxExpander, SourceRules) {
  int32_t out = -1;
  EXPECT_EQ(tav_qjx_ImageSizeExpander_calcSrcXBeg(&out, 0, 100, 50, 200, 100, 0), 0u);
  EXPECT_EQ(out, 0);  // -8192 clamped
  tav_qjx_ImageSizeExpander_calcSrcXBeg(&out, 32768, 100, 50, 200, 100, 0);
  // Position 1 at half the source density: 1.5 x 100 / 200 - 0.5 = 0.25, which is 8192 in Q15.
  EXPECT_EQ(out, 8192);
  tav_qjx_ImageSizeExpander_calcSrcYBeg(&out, 0, 100, 100, 200, 200, 0);
  // The row rule adds one whole row to the centre-aligned position: -0.25 + 1 = 0.75, or 24576.
  // The column rule has no such bias.
  EXPECT_EQ(out, 24576);
  // Rotation 1 divides by the destination height (x) and width (y).
  tav_qjx_ImageSizeExpander_calcSrcXBeg(&out, 32768, 100, 50, 400, 200, 1);
  EXPECT_EQ(out, 8192);
  tav_qjx_ImageSizeExpander_calcSrcYBeg(&out, 0, 100, 100, 200, 400, 3);
  EXPECT_EQ(out, 24576);
  // A destination width of 0 yields position 0 instead of a division by zero.
  tav_qjx_ImageSizeExpander_calcSrcXBeg(&out, 12345, 100, 50, 0, 100, 0);
  EXPECT_EQ(out, 0);
  // Closed form over a range of positions: ((p + 1/2) S / D - 1/2) in Q15.
  for (int p = 0; p < 50; p++) {
    tav_qjx_ImageSizeExpander_calcSrcXBeg(&out, int64_t(p) << 15, 30, 1, 70, 1, 2);
    // The same formula over the common denominator 2D, with S = 30 and D = 70. For p = 1 it is (60
    // - 40) x 32768 / 140 = 4681 after truncation; p = 0 is negative and clamps to 0. Rotation 2
    // divides by the width, as rotation 0 does.
    const int64_t want = std::max<int64_t>(0, (2 * 30 * (int64_t(p) << 15) + (30 - 70) * 32768) / 140);
    EXPECT_EQ(out, want) << p;
  }
  // The row rule's one-row bias near the 32-bit top: row 65534 of 65536 still
  // fits, row 65535 (65536 rows after the bias) stays at the largest position
  // instead of wrapping to a negative one and so to row 0.
  struct Top {
    int64_t row;
    int32_t want;
  };
  // With equal source and destination heights the centre terms cancel and the result is simply row
  // + 1 in Q15. 65536 x 32768 is 2^31, one more than INT32_MAX.
  for (const Top &t : {Top{65534, 65535 * 32768}, Top{65535, INT32_MAX}, Top{70000, INT32_MAX}}) {
    tav_qjx_ImageSizeExpander_calcSrcYBeg(&out, t.row << 15, 1, 65536, 1, 65536, 0);
    EXPECT_EQ(out, t.want) << t.row;
  }
  // A marker value: a refused rotation must leave the output untouched.
  out = 77;
  EXPECT_EQ(tav_qjx_ImageSizeExpander_calcSrcXBeg(&out, 0, 1, 1, 1, 1, 4), 0x80000001u);
  EXPECT_EQ(tav_qjx_ImageSizeExpander_calcSrcYBeg(&out, 0, 1, 1, 1, 1, 9), 0x80000001u);
  EXPECT_EQ(out, 77);
}

// Every refusal writes nothing.
TEST(QjxExpander, Refusals) {
  Image src(8, 8, 1), dst(16, 16, 1), dst565(16, 16, 0), dstBgr(16, 16, 2);
  qjx_test::fillPlanes(src.get(), 3);
  std::memset(dst->plane0, 0xa5, 16 * 16 * 3);
  // Snapshot compared after the whole run of refusals, so a single stray write by any of those
  // calls into dst shows up.
  const std::vector<uint8_t> clean = qjx_test::planeBytes(dst.get());
  const int32_t all[4] = {0, 0, 16, 16};
  tav_qjx_ImageSizeExpander e;
  tav_qjx_construct_ImageSizeExpander(&e, nullptr);
  // init takes no source size, so the caller sets the usable size itself; a width of 0 is refused
  // further down.
  e.srcWidth = 8, e.srcHeight = 8;

  // No kernel: never initialised, or refused by init.
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src.get(), all, 65536, 0, 0, 0), 0x80000002u);
  tav_qjx_ImageSizeExpander_init(&e, 40, 0, 0);
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src.get(), all, 65536, 0, 0, 0), 0x80000002u);

  ASSERT_EQ(tav_qjx_ImageSizeExpander_init(&e, 1, 1, 0), 0u);
  e.rotation = 4;
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src.get(), all, 65536, 0, 0, 0), 0x80000001u);
  // Restored so that the next refusal can only come from the layout mismatch, not from the
  // rotation.
  e.rotation = 0;
  // A destination (or source) whose layout is not the kernel's.
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst565.get(), src.get(), all, 65536, 0, 0, 0), 0x80000001u);
  Image src8888(8, 8, 8);
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src8888.get(), all, 65536, 0, 0, 0), 0x80000001u);
  // Empty or inverted after adjustment: outside the frame or the landing area.
  const int32_t beyond[4] = {16, 0, 20, 16}, below[4] = {0, 16, 16, 20};
  // Clipping to the 16-pixel frame leaves columns 16 to 16, and the minimum-extent rule cannot
  // widen past the frame, so the rectangle stays empty.
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src.get(), beyond, 65536, 0, 0, 0), 0x80000001u);
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src.get(), below, 65536, 0, 0, 0), 0x80000001u);
  // The offset is 16 pixels in Q15, so the doubled 8-pixel source lands on columns 16 to 32, just
  // outside the frame.
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src.get(), all, 65536, int64_t(16) << 15, 0, 0),
            0x80000001u);
  // Non-positive scales and an unusable source size.
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src.get(), all, 0, 0, 0, 0), 0x80000001u);
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expand2(&e, dst.get(), src.get(), all, 65536, -5, 0, 0, 0), 0x80000001u);
  e.srcWidth = 0;
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src.get(), all, 65536, 0, 0, 0), 0x80000001u);
  e.srcWidth = 8;
  EXPECT_EQ(qjx_test::planeBytes(dst.get()), clean);

  // The 3-byte kernel copies between 3-byte formats as they are.
  tav_qjx_ImageSizeExpander_init(&e, 1, 0, 0);
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dstBgr.get(), src.get(), all, 65536, 0, 0, 0), 0u);
  EXPECT_EQ(dstBgr->plane0[0], src->plane0[0]);
  // The dithered kernels need the destination's environment.
  e.dither = 1;
  tav_qjx_ImageSizeExpander_init(&e, 1, 0, 0);
  std::memset(dst565->plane0, 0xa5, 16 * 16 * 2);
  // dst565 was built without an environment. The layouts suit the dithered kernel, so the missing
  // environment is what causes the refusal.
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst565.get(), src.get(), all, 65536, 0, 0, 0), 0x80000001u);
  for (int i = 0; i < 16 * 16 * 2; i++) ASSERT_EQ(dst565->plane0[i], 0xa5);
}

TEST(QjxExpander, RowWritersStayInsideForAnyLattice) {
  // The row writers take their lattice steps from the caller; a lattice that
  // would leave the destination is refused.
  Image src(4, 4, 1), dst(8, 8, 1);
  qjx_test::fillPlanes(src.get(), 5);
  const tav_qjx_ExpandTransform t = {32768, 32768, 4, 4, 4, 4};
  const int32_t rect[4] = {0, 0, 4, 4};
  // Four pixels at step 2 land on 0, 2, 4 and 6, inside the 8 x 8 destination. At step 3 the last
  // would land on 9, which is why the later calls with that step are refused.
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expandUint888_sub(dst.get(), src.get(), rect, t, 0, 0, 0, 8, 8, 1, 2, 2), 0u);
  EXPECT_EQ(dst->plane0[2 * 3], src->plane0[3]);       // (1, 0) lands at (2, 0)
  // Source pixel (1, 1) lands at (2, 2); the row strides are 8 x 3 = 24 and 4 x 3 = 12 bytes.
  EXPECT_EQ(dst->plane0[2 * 24 + 2 * 3], src->plane0[12 + 3]);
  // Wipes the pixels of the successful call, so the loop below can show that the next three calls
  // wrote nothing. The middle one returns 0 and still draws nothing.
  std::memset(dst->plane0, 0xa5, 8 * 8 * 3);
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expandUint888_sub(dst.get(), src.get(), rect, t, 0, 0, 0, 8, 8, 1, 3, 3),
            0x80000001u);
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expandUint888_sub(dst.get(), src.get(), rect, t, 5, 0, 0, 8, 8, 0, 1, 1), 0u);
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expandUint888_Bilinear_sub(dst.get(), src.get(), rect, t, 2, 0, 0, 8, 8, 2, 3, 1),
            0x80000001u);
  for (int i = 0; i < 8 * 8 * 3; i++) ASSERT_EQ(dst->plane0[i], 0xa5) << i;
  // With step mode 0 the steps are ignored.
  EXPECT_EQ(tav_qjx_ImageSizeExpander_expandUint888_sub(dst.get(), src.get(), rect, t, 0, 0, 0, 8, 8, 0, 3, 3), 0u);
  // Pixel 1 lands right beside pixel 0, at byte 3, although step 3 was passed.
  EXPECT_EQ(dst->plane0[3], src->plane0[3]);
}

}  // namespace
