/*
 * Checks the pixel helpers: channel lookups, clears, conversions between RGB and YUV layouts,
 * luminance shrinking and Bayer mosaics. Conversion tests fill a source with seeded bytes, run one
 * helper, then recompute pixels from the integer formulas restated here, so a result must match to
 * the bit. Two of them also track the worst distance from the floating-point equations. Refusals
 * are checked by status code, and the code differs between helper families.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "jpeg/base/qjx_test_image.h"
#include "jpeg/base/tav_qjx_image_helpers.h"

using qjx_test::Image;

namespace {

int asr(int v, int s) { return v >> s; }  // arithmetic shift, as the formulas say
int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The integer formulas, restated.
void refYuvToRgb(int Y, int U, int V, int out[3]) {
  // The factors are scaled by 32768, so 45941 stands for 1.402. With Y = 76 and V = 255 the red
  // term is 127 * 45941 >> 15 = 178, giving 254. Chroma can push a sum outside a byte, hence the
  // clamp.
  out[0] = clamp255(Y + asr((V - 128) * 45941, 15));
  out[1] = clamp255(Y - asr((U - 128) * 11272 + (V - 128) * 23396, 15));
  out[2] = clamp255(Y + asr((U - 128) * 58065, 15));
}
// The weights add up to exactly 32768, so white gives 255 and no clamp is needed. The shift
// truncates: pure red is 9798 * 255 >> 15 = 76.
int refY(int r, int g, int b) { return (9798 * r + 19235 * g + 3735 * b) >> 15; }
// The shift s is 15 for one pixel and 16 when r, g and b are sums over two pixels, which averages
// them in the same step. The weights add up to 0, so grey gives 128, and the extremes land on 0
// and 255 without a clamp. The shift must round toward minus infinity, as negative sums are
// common.
int refU(int r, int g, int b, int s) { return asr(-5538 * r - 10846 * g + 16384 * b, s) + 128; }
int refV(int r, int g, int b, int s) { return asr(16384 * r - 13730 * g - 2654 * b, s) + 128; }

TEST(QjxHelpers, ChannelOrderLookups) {
  // Each row lists the byte positions of the first luma, second luma, U and V within a 4-byte
  // group. Row 0 is code 15, YUYV, so luma sits at bytes 0 and 2.
  const uint32_t yuv422[8][4] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
                                 {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}};
  const uint32_t yuv444[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  // Rows are in the order B, G, R, A and start at code 3. The last one, code 14 (ARGB), has B at
  // byte 3 and A at byte 0.
  const uint32_t bgra[12][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {2, 0, 1, 3},
                                {1, 2, 0, 3}, {2, 1, 0, 3}, {1, 2, 3, 0}, {1, 3, 2, 0},
                                {2, 1, 3, 0}, {3, 1, 2, 0}, {2, 3, 1, 0}, {3, 2, 1, 0}};
  for (uint32_t c = 0; c < 64; c++) {
    // No lookup yields 9, so a 9 left in place shows that an unknown code did not touch the
    // outputs.
    uint32_t o[4] = {9, 9, 9, 9};
    const uint32_t r = tav_qjx_ImageYuv422Interleaved_getYuvIndex(&o[0], &o[1], &o[2], &o[3], c);
    if (c >= 15 && c <= 22) {
      EXPECT_EQ(r, 1u);
      for (int k = 0; k < 4; k++) EXPECT_EQ(o[k], yuv422[c - 15][k]) << c;
    } else {
      EXPECT_EQ(r, 0u);
      for (int k = 0; k < 4; k++) EXPECT_EQ(o[k], 9u);
    }
    uint32_t p[3] = {9, 9, 9};
    const uint32_t r4 = tav_qjx_ImageYuv444Interleaved_getYuvIndex(&p[0], &p[1], &p[2], c);
    EXPECT_EQ(r4, c >= 29 && c <= 34 ? 1u : 0u);
    for (int k = 0; k < 3; k++) EXPECT_EQ(p[k], c >= 29 && c <= 34 ? yuv444[c - 29][k] : 9u);
    uint32_t q[4] = {9, 9, 9, 9};
    const uint32_t r8 = tav_qjx_ImageUint8888_getUint8888Index(&q[0], &q[1], &q[2], &q[3], c);
    // This lookup returns a status, so 0 means found, the opposite of the two YUV lookups above,
    // which return 1 for found and 0 for not found.
    EXPECT_EQ(r8, c >= 3 && c <= 14 ? 0u : 0x80000010u);
    for (int k = 0; k < 4; k++) EXPECT_EQ(q[k], c >= 3 && c <= 14 ? bgra[c - 3][k] : 9u);
  }
  tav_qjx_Image im;
  tav_qjx_construct_Image(&im, nullptr);
  uint32_t r = 9, g = 9, b = 9;
  im.format = 2;
  EXPECT_EQ(tav_qjx_ImageRgb888_getRgbIndex(&im, &r, &g, &b), 0u);
  EXPECT_EQ(r, 2u);
  EXPECT_EQ(g, 1u);
  EXPECT_EQ(b, 0u);
  im.format = 3;
  EXPECT_EQ(tav_qjx_ImageRgb888_getRgbIndex(&im, &r, &g, &b), 0x80000010u);
  // Unlike the lookups by code, this one sets its outputs to 0 when it refuses the format.
  EXPECT_EQ(r | g | b, 0u);
}

// Clears write every pixel of every row at the pitch and nothing in the
// padding past the row.
TEST(QjxHelpers, ClearsRespectPitch) {
  std::vector<uint8_t> mem(1024, 0xee);
  Image im;
  // A row of five 3-byte pixels uses 15 of the 20 bytes, leaving 5 bytes of padding that have to
  // keep 0xee.
  tav_qjx_PlanesPacked d = {mem.data(), 20};
  ASSERT_EQ(tav_qjx_Image_initWithPitch(im.get(), 5, 3, &d, 2), 0u);
  tav_qjx_ImageRgb888_clear(im.get(), 10, 20, 30);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 20; x++) {
      // Code 2 stores blue first, so clearing to (10, 20, 30) puts 30 at byte 0 of each pixel and
      // 10 at byte 2.
      const uint8_t want = x >= 15 ? 0xee : (x % 3 == 0 ? 30 : (x % 3 == 1 ? 20 : 10));
      EXPECT_EQ(mem[y * 20 + x], want) << x << "," << y;
    }
  EXPECT_EQ(mem[60], 0xee);

  std::fill(mem.begin(), mem.end(), 0xee);
  ASSERT_EQ(tav_qjx_Image_initWithPitch(im.get(), 3, 2, &d, 14), 0u);  // ARGB: B at 3
  tav_qjx_ImageUint8888_clear(im.get(), 1, 2, 3, 4);
  const uint8_t argb[4] = {4, 3, 2, 1};
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 20; x++) EXPECT_EQ(mem[y * 20 + x], x < 12 ? argb[x % 4] : 0xee);

  std::fill(mem.begin(), mem.end(), 0xee);
  ASSERT_EQ(tav_qjx_Image_initWithPitch(im.get(), 3, 2, &d, 15), 0u);
  // The _sub clears take their values in memory order, not by channel, so 1, 2, 3, 4 land on bytes
  // 0 to 3. Width 3 rounds up to two groups, 8 bytes.
  tav_qjx_ImageYuv422Interleaved_clear_sub(im.get(), 1, 2, 3, 4);  // two groups per row
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 20; x++) EXPECT_EQ(mem[y * 20 + x], x < 8 ? x % 4 + 1 : 0xee);

  std::fill(mem.begin(), mem.end(), 0xee);
  ASSERT_EQ(tav_qjx_Image_initWithPitch(im.get(), 2, 2, &d, 33), 0u);
  tav_qjx_ImageYuv444Interleaved_clear_sub(im.get(), 7, 8, 9);
  for (int x = 0; x < 20; x++) EXPECT_EQ(mem[20 + x], x < 6 ? 7 + x % 3 : 0xee);

  // Semiplanar clears: odd width and height, chroma in (u, v) pairs.
  for (uint32_t f : {26u, 24u}) {
    std::fill(mem.begin(), mem.end(), 0xee);
    tav_qjx_PlanesSemiplanar s = {mem.data(), mem.data() + 512, 8, 10};
    // Size 5x3 rounds chroma up to three pairs, 6 bytes, per row: two rows for 4:2:0 and three for
    // 4:2:2. Luma is not rounded up by the clear, so column 5 and row 3 have to keep their fill.
    ASSERT_EQ(tav_qjx_Image_initWithPitch(im.get(), 5, 3, &s, f), 0u);
    if (f == 26)
      tav_qjx_ImageYuv420Semiplanar_clear(im.get(), 16, 100, 200);
    else
      tav_qjx_ImageYuv422Semiplanar_clear(im.get(), 16, 100, 200);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 8; x++) EXPECT_EQ(mem[y * 8 + x], y < 3 && x < 5 ? 16 : 0xee);
    const int chromaRows = f == 26 ? 2 : 3;
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 10; x++)
        EXPECT_EQ(mem[512 + y * 10 + x], y < chromaRows && x < 6 ? (x & 1 ? 200 : 100) : 0xee)
            << f << " " << x << "," << y;
  }
}

// YUV to RGB and RGB to YUV against the formulas, and within 1.1 of the
// floating-point BT.601 full-range equations.
TEST(QjxHelpers, YuvToRgbExactAndNearBt601) {
  const int W = 34, H = 6;
  double worst = 0;
  for (uint32_t f : {26u, 28u, 24u, 27u, 15u, 16u, 17u, 18u, 19u, 20u, 21u, 22u}) {
    for (uint32_t to : {1u, 8u, 14u}) {
      SCOPED_TRACE(testing::Message() << f << " -> " << to);
      Image src(W, H, f), dst(W, H, to);
      qjx_test::fillPlanes(src.get(), f * 7 + to);
      tav_qjx_Status s;
      const bool semi420 = f == 26 || f == 28, semi422 = f == 24 || f == 27;
      if (to == 1)
        s = semi420 ? tav_qjx_ImageYuv420Semiplanar_toRgb888(dst.get(), src.get())
            : semi422 ? tav_qjx_ImageYuv422Semiplanar_toRgb888(dst.get(), src.get())
                      : tav_qjx_ImageYuv422Interleaved_toRgb888(dst.get(), src.get());
      else
        s = semi420 ? tav_qjx_ImageYuv420Semiplanar_toUint8888(dst.get(), src.get())
            : semi422 ? tav_qjx_ImageYuv422Semiplanar_toUint8888(dst.get(), src.get())
                      : tav_qjx_ImageYuv422Interleaved_toUint8888(dst.get(), src.get());
      ASSERT_EQ(s, 0u);
      uint32_t y0 = 0, y1 = 0, iu = 0, iv = 0;
      // For the semiplanar codes this lookup finds nothing and leaves the zeros, which that branch
      // does not read.
      tav_qjx_ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &iu, &iv, f);
      const int pos[3][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 3}};  // R, G, B of 1, 8, 14
      const int *p = pos[to == 1 ? 0 : (to == 8 ? 1 : 2)];
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          int Y, U, V;
          if (semi420 || semi422) {
            Y = src->plane0[y * src->pitch0 + x];
            // Clearing the low bit turns a column into the byte offset of its chroma pair: columns
            // 4 and 5 both read bytes 4 and 5. For 4:2:0, rows 2 and 3 share chroma row 1.
            const uint8_t *c = src->plane1 + (semi420 ? y / 2 : y) * src->pitch1 + (x & ~1);
            U = c[0];
            V = c[1];
          } else {
            const uint8_t *g = src->plane0 + y * src->pitch0 + (x / 2) * 4;
            Y = g[x & 1 ? y1 : y0];
            U = g[iu];
            V = g[iv];
          }
          int want[3];
          refYuvToRgb(Y, U, V, want);
          const uint8_t *px = dst->plane0 + y * dst->pitch0 + x * (to == 1 ? 3 : 4);
          for (int k = 0; k < 3; k++) ASSERT_EQ(px[p[k]], want[k]) << x << "," << y;
          if (to != 1) {
            // The alpha byte, at 3 for code 8 and at 0 for code 14, has no source value and must
            // come out opaque.
            ASSERT_EQ(px[to == 8 ? 3 : 0], 255);
          }
          const double fr = Y + 1.402 * (V - 128), fg = Y - 0.344136 * (U - 128) - 0.714136 * (V - 128),
                       fb = Y + 1.772 * (U - 128);
          const double fl[3] = {fr, fg, fb};
          for (int k = 0; k < 3; k++)
            worst = std::max(worst, std::fabs(std::clamp(fl[k], 0.0, 255.0) - px[p[k]]));
        }
    }
  }
  // The shift rounds down, so a byte can lie almost 1 away from the real value. The bound of 1.1
  // allows for that and for the rounding of the integer factors, but not for a second truncation.
  EXPECT_LT(worst, 1.1);
  Image a(4, 4, 26), b(4, 4, 1);
  // A destination of the wrong layout gives 0x80000010, whereas one of the right format but too
  // small, further down, gives 0x80000001.
  EXPECT_EQ(tav_qjx_ImageYuv420Semiplanar_toUint8888(b.get(), a.get()), 0x80000010u);
  Image c(4, 4, 23);
  EXPECT_EQ(tav_qjx_ImageYuv422Interleaved_toRgb888(b.get(), c.get()), 0x80000010u);
  Image small(3, 4, 1);  // smaller than the source: refused
  EXPECT_EQ(tav_qjx_ImageYuv420Semiplanar_toRgb888(small.get(), a.get()), 0x80000001u);
}

TEST(QjxHelpers, RgbToYuvExample) {
  Image src(3, 1, 1), dst(3, 1, 23);
  // The pixels are red, blue and green. Red and blue share one chroma sample from their sum (255,
  // 0, 255): U is (10846 * 255 >> 16) + 128 = 170 and V is (13730 * 255 >> 16) + 128 = 181.
  const uint8_t px[9] = {255, 0, 0, 0, 0, 255, 0, 255, 0};
  std::memcpy(src->plane0, px, 9);
  ASSERT_EQ(tav_qjx_ImageRgb888_toYuv422Planar(dst.get(), src.get()), 0u);
  EXPECT_EQ(dst->plane0[0], 76);
  EXPECT_EQ(dst->plane0[1], 29);
  EXPECT_EQ(dst->plane0[2], 149);
  EXPECT_EQ(dst->plane1[0], 170);
  EXPECT_EQ(dst->plane2[0], 181);
  EXPECT_EQ(dst->plane1[1], refU(0, 255, 0, 15));  // the odd third pixel alone
  EXPECT_EQ(dst->plane2[1], refV(0, 255, 0, 15));
}

// Every RGB-to-YUV member, at odd sizes, against the formulas and BT.601.
TEST(QjxHelpers, RgbToYuvExactAndNearBt601) {
  const int W = 9, H = 5;
  struct Member {
    // The 16 converters share this signature, which lets one loop check them. The two codes choose
    // the images to build and how the loop reads them back.
    tav_qjx_Status (*fn)(tav_qjx_Image *, const tav_qjx_Image *);
    uint32_t src, dst;
  };
  // The source codes differ in channel order, so a converter that assumes one fixed order fails on
  // the others.
  const Member members[] = {
      {tav_qjx_ImageRgb888_toYuv422Planar, 1, 23},        {tav_qjx_ImageRgb888_toYuv422Semiplanar, 1, 24},
      {tav_qjx_ImageRgb888_toYvu422Semiplanar, 1, 27},    {tav_qjx_ImageRgb888_toYuv420Planar, 1, 25},
      {tav_qjx_ImageRgb888_toYuv420Semiplanar, 1, 26},    {tav_qjx_ImageRgb888_toYvu420Semiplanar, 1, 28},
      {tav_qjx_ImageRgb888_toYuv444Planar, 1, 35},        {tav_qjx_ImageRgb888_toYuv444Interleaved, 2, 31},
      {tav_qjx_ImageUint8888_toYuv422Planar, 8, 23},      {tav_qjx_ImageUint8888_toYuv422Semiplanar, 3, 24},
      {tav_qjx_ImageUint8888_toYvu422Semiplanar, 14, 27}, {tav_qjx_ImageUint8888_toYuv420Planar, 8, 25},
      {tav_qjx_ImageUint8888_toYuv420Semiplanar, 9, 26},  {tav_qjx_ImageUint8888_toYvu420Semiplanar, 8, 28},
      {tav_qjx_ImageUint8888_toYuv444Planar, 8, 35},      {tav_qjx_ImageUint8888_toYuv444Interleaved, 12, 34},
  };
  double worst = 0;
  for (const Member &m : members) {
    SCOPED_TRACE(testing::Message() << m.src << " -> " << m.dst);
    Image src(W, H, m.src), dst(W, H, m.dst);
    qjx_test::fillPlanes(src.get(), m.dst * 3 + m.src);
    ASSERT_EQ(m.fn(dst.get(), src.get()), 0u);
    uint32_t r = 0, g = 1, b = 2, a = 3;
    // The outputs come in the order B, G, R, A, so the arguments must be passed that way round.
    // The defaults above already fit code 1.
    if (m.src > 2) tav_qjx_ImageUint8888_getUint8888Index(&b, &g, &r, &a, m.src);
    if (m.src == 2) r = 2, g = 1, b = 0;
    const int bpp = m.src > 2 ? 4 : 3;
    auto rgb = [&](int x, int y, int k) {
      const uint8_t *p = src->plane0 + y * src->pitch0 + x * bpp;
      return int(p[k == 0 ? r : (k == 1 ? g : b)]);
    };
    const bool is420 = m.dst == 25 || m.dst == 26 || m.dst == 28;
    const bool is444 = m.dst == 35 || m.dst == 31 || m.dst == 34;
    uint32_t iy = 0, iu = 1, iv = 2;
    // Only the interleaved 4:4:4 targets use these positions; for other codes the lookup leaves
    // the defaults.
    tav_qjx_ImageYuv444Interleaved_getYuvIndex(&iy, &iu, &iv, m.dst);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const int R = rgb(x, y, 0), G = rgb(x, y, 1), B = rgb(x, y, 2);
        int Y, U, V;
        if (m.dst == 31 || m.dst == 34) {
          const uint8_t *p = dst->plane0 + y * dst->pitch0 + x * 3;
          Y = p[iy], U = p[iu], V = p[iv];
        } else {
          Y = dst->plane0[y * dst->pitch0 + x];
          // 4:2:0 targets have one chroma row for two luma rows, so rows 2 and 3 both read chroma
          // row 1. Row 4, the odd last one, has chroma row 2 to itself.
          const int cy = is420 ? y / 2 : y;
          if (m.dst == 35) {
            U = dst->plane1[y * dst->pitch1 + x];
            V = dst->plane2[y * dst->pitch2 + x];
          } else if (m.dst == 23 || m.dst == 25) {
            U = dst->plane1[cy * dst->pitch1 + x / 2];
            V = dst->plane2[cy * dst->pitch2 + x / 2];
          } else {
            const uint8_t *c = dst->plane1 + cy * dst->pitch1 + (x & ~1);
            // Codes 27 and 28 store V before U in each pair, so the two byte offsets swap.
            const bool vu = m.dst == 27 || m.dst == 28;
            U = c[vu ? 1 : 0];
            V = c[vu ? 0 : 1];
          }
        }
        ASSERT_EQ(Y, refY(R, G, B)) << x << "," << y;
        worst = std::max(worst, std::fabs(0.299 * R + 0.587 * G + 0.114 * B - Y));
        if (is444) {
          ASSERT_EQ(U, refU(R, G, B, 15));
          ASSERT_EQ(V, refV(R, G, B, 15));
          worst = std::max(worst, std::fabs(-0.168736 * R - 0.331264 * G + 0.5 * B + 128 - U));
          worst = std::max(worst, std::fabs(0.5 * R - 0.418688 * G - 0.081312 * B + 128 - V));
          continue;
        }
        // Chroma from the pair (x & ~1, x | 1) of row y (4:2:0: the even row),
        // an odd last column alone.
        const int cy = is420 ? y & ~1 : y, x0 = x & ~1;
        // At width 9, columns 0 to 7 form pairs whose sums go through the shift by 16. Column 8
        // has no partner and uses the shift by 15. For 4:2:0 the odd row adds nothing: chroma for
        // rows 2 and 3 comes from row 2 alone.
        if (x0 + 1 < W) {
          const int sr = rgb(x0, cy, 0) + rgb(x0 + 1, cy, 0), sg = rgb(x0, cy, 1) + rgb(x0 + 1, cy, 1),
                    sb = rgb(x0, cy, 2) + rgb(x0 + 1, cy, 2);
          ASSERT_EQ(U, refU(sr, sg, sb, 16)) << x << "," << y;
          ASSERT_EQ(V, refV(sr, sg, sb, 16)) << x << "," << y;
        } else {
          ASSERT_EQ(U, refU(rgb(x0, cy, 0), rgb(x0, cy, 1), rgb(x0, cy, 2), 15)) << x << "," << y;
          ASSERT_EQ(V, refV(rgb(x0, cy, 0), rgb(x0, cy, 1), rgb(x0, cy, 2), 15));
        }
      }
  }
  EXPECT_LT(worst, 1.1);
  Image s(4, 4, 1), d(4, 4, 25);
  // Code 25 is planar 4:2:0, not an interleaved 4:4:4 layout, so the converter refuses it by
  // format.
  EXPECT_EQ(tav_qjx_ImageRgb888_toYuv444Interleaved(d.get(), s.get()), 0x80000010u);
}

TEST(QjxHelpers, RgbToRgb) {
  Image src(5, 3, 1), d565(5, 3, 0), d8888(5, 3, 11), back(5, 3, 1), b565(5, 3, 0);
  qjx_test::fillPlanes(src.get(), 77);
  ASSERT_EQ(tav_qjx_ImageRgb888_toRgb565(d565.get(), src.get()), 0u);
  ASSERT_EQ(tav_qjx_ImageRgb888_toUint8888(d8888.get(), src.get()), 0u);
  ASSERT_EQ(tav_qjx_ImageUint8888_toRgb888(back.get(), d8888.get()), 0u);
  ASSERT_EQ(tav_qjx_ImageUint8888_toRgb565(b565.get(), d8888.get()), 0u);
  // Going through the 32-bit layout loses nothing, so the way back must equal the source, and both
  // routes to RGB565 must agree byte for byte.
  EXPECT_EQ(qjx_test::planeBytes(back.get()), qjx_test::planeBytes(src.get()));
  EXPECT_EQ(qjx_test::planeBytes(b565.get()), qjx_test::planeBytes(d565.get()));
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) {
      const uint8_t *p = src->plane0 + y * src->pitch0 + x * 3;
      const uint8_t *q = d565->plane0 + y * d565->pitch0 + x * 2;
      // The 16-bit value is stored low byte first, with red in the top 5 bits, green in the next 6
      // and blue in the low 5. Pure red is 0xF800, stored as 0x00 then 0xF8. The low bits are
      // dropped, not rounded.
      EXPECT_EQ(q[0] | q[1] << 8, (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
      const uint8_t *a = d8888->plane0 + y * d8888->pitch0 + x * 4;  // AGBR: A G B R
      EXPECT_EQ(a[0], 255);
      EXPECT_EQ(a[1], p[1]);
      EXPECT_EQ(a[2], p[2]);
      EXPECT_EQ(a[3], p[0]);
    }
  Image bad(5, 3, 2);
  EXPECT_EQ(tav_qjx_ImageRgb888_toUint8888(bad.get(), src.get()), 0x80000010u);
}

// 4:2:2 interleaved from an odd-width rectangle that ends at the source's last
// column: the last pair's second pixel is that column (the source holds no
// column past it; an exactly sized block lets ASan see any read beyond).
TEST(QjxHelpers, ToYuv422InterleavedOddEdge) {
  Image src(5, 2, 1), dst(5, 2, 20), wide(7, 2, 1);
  qjx_test::fillPlanes(src.get(), 5);
  ASSERT_EQ(tav_qjx_ImageRgb888_toYuv422Interleaved(dst.get(), src.get(), nullptr), 0u);
  for (int y = 0; y < 2; y++) {
    const uint8_t *p = src->plane0 + y * src->pitch0 + 12;  // column 4
    const uint8_t *g = dst->plane0 + y * dst->pitch0 + 8;   // group 2, UYVY
    // Column 4 stands alone, so its luma fills both slots of the group and its chroma uses the
    // single-pixel shift.
    EXPECT_EQ(g[1], refY(p[0], p[1], p[2]));
    EXPECT_EQ(g[3], refY(p[0], p[1], p[2]));
    EXPECT_EQ(g[0], refU(p[0], p[1], p[2], 15));
  }
  // Inside a wider source the column right of the rectangle completes the pair.
  qjx_test::fillPlanes(wide.get(), 6);
  // The right edge is exclusive, so this covers columns 1 to 3 and the second pair is columns 3
  // and 4. In YUYV the second luma of group 1 is byte 4 + 2 = 6, compared below with column 4 at
  // source byte 12.
  const tav_qjx_Rect r = {1, 0, 4, 2};
  Image d2(3, 2, 15);
  ASSERT_EQ(tav_qjx_ImageRgb888_toYuv422Interleaved(d2.get(), wide.get(), &r), 0u);
  const uint8_t *p4 = wide->plane0 + 12;
  EXPECT_EQ(d2->plane0[6], refY(p4[0], p4[1], p4[2]));
  const tav_qjx_Rect outside = {0, 0, 8, 2};
  EXPECT_EQ(tav_qjx_ImageRgb888_toYuv422Interleaved(d2.get(), wide.get(), &outside), 0x80000001u);
  Image u(5, 2, 8);
  qjx_test::fillPlanes(u.get(), 8);
  ASSERT_EQ(tav_qjx_ImageUint8888_toYuv422Interleaved(dst.get(), u.get(), nullptr), 0u);
}

TEST(QjxHelpers, Yuv444ToRgbNearestResize) {
  // The destination is twice the source in both directions, so each source pixel must appear as a
  // 2x2 block.
  Image src(4, 2, 29), dst(8, 4, 1);
  qjx_test::fillPlanes(src.get(), 9);
  ASSERT_EQ(tav_qjx_ImageYuv444Interleaved_toRgb888(dst.get(), src.get(), nullptr), 0u);
  // The rectangle is measured in destination pixels: 8x4 is accepted although the source is only
  // 4x2, and a right edge of 9 is refused below.
  const tav_qjx_Rect all = {0, 0, 8, 4};
  ASSERT_EQ(tav_qjx_ImageYuv444Interleaved_toRgb888(dst.get(), src.get(), &all), 0u);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 8; x++) {
      const uint8_t *s = src->plane0 + (y / 2) * src->pitch0 + (x / 2) * 3;
      int want[3];
      refYuvToRgb(s[0], s[1], s[2], want);
      const uint8_t *d = dst->plane0 + y * dst->pitch0 + x * 3;
      for (int k = 0; k < 3; k++) EXPECT_EQ(d[k], want[k]);
    }
  Image empty;
  tav_qjx_Image_init(empty.get(), 0, 0, nullptr, 1);
  const tav_qjx_Rect none = {0, 0, 0, 0};
  // An empty destination has a status of its own, 0x80000000, apart from the bad-argument code
  // used for a rectangle that runs past the edge.
  EXPECT_EQ(tav_qjx_ImageYuv444Interleaved_toRgb888(empty.get(), src.get(), &none), 0x80000000u);
  EXPECT_EQ(tav_qjx_ImageYuv444Interleaved_toRgb888(dst.get(), dst.get(), nullptr), 0x80000010u);
  const tav_qjx_Rect past = {0, 0, 9, 4};
  EXPECT_EQ(tav_qjx_ImageYuv444Interleaved_toRgb888(dst.get(), src.get(), &past), 0x80000001u);
}

TEST(QjxHelpers, ShrinkToLuminance) {
  Image src(10, 10, 1), dst;
  qjx_test::fillPlanes(src.get(), 11);
  // Reads byte k of pixel (x, y). The callers pass k = 1, which is green in RGB888, because the
  // shrink takes green as the luminance instead of weighing the three channels.
  auto S = [&](const Image &im, int bpp, int k, int x, int y) {
    return int(im.im.plane0[y * im.im.pitch0 + x * bpp + k]);
  };
  for (int f = 1; f <= 6; f++) {
    const tav_qjx_Rect r = {1, 0, 10, 10};
    ASSERT_EQ(tav_qjx_ImageRgb888_toYUint8Shrink(dst.get(), src.get(), &r, f), 0u);
    ASSERT_EQ(dst->format, 56u);
    // The destination starts empty and is re-created by the call. The rectangle is 9 wide and 10
    // high; the division drops leftovers, so factor 4 gives 2x2 and ignores the last column and
    // the last two rows.
    ASSERT_EQ(dst->width, 9 / f);
    ASSERT_EQ(dst->height, 10 / f);
    for (int j = 0; j < dst->height; j++)
      for (int i = 0; i < dst->width; i++) {
        const int X = 1 + f * i, Y = f * j;
        // The number of samples depends on the factor. Factors 1, 5 and 6 take the top left pixel
        // alone, factor 2 averages two pixels on the diagonal, and factors 3 and 4 average the
        // four corners of a 3x3 block. Averages truncate.
        int want = S(src, 3, 1, X, Y);
        if (f == 2) want = (S(src, 3, 1, X, Y) + S(src, 3, 1, X + 1, Y + 1)) >> 1;
        if (f == 3 || f == 4)
          want = (S(src, 3, 1, X, Y) + S(src, 3, 1, X + 2, Y) + S(src, 3, 1, X, Y + 2) +
                  S(src, 3, 1, X + 2, Y + 2)) >> 2;
        EXPECT_EQ(dst->plane0[j * dst->pitch0 + i], want) << f << " " << i << "," << j;
      }
  }
  const tav_qjx_Rect r10 = {0, 0, 10, 10};
  ASSERT_EQ(tav_qjx_ImageRgb888_toYUint8Shrink(dst.get(), src.get(), &r10, 3), 0u);
  EXPECT_EQ(dst->width, 3);
  // A factor of 0 or below is a bad argument.
  EXPECT_EQ(tav_qjx_ImageRgb888_toYUint8Shrink(dst.get(), src.get(), &r10, 0), 0x80000001u);
  EXPECT_EQ(tav_qjx_ImageRgb888_toYUint8Shrink(dst.get(), src.get(), &r10, -2), 0x80000001u);
  const tav_qjx_Rect past = {0, 0, 11, 10};
  EXPECT_EQ(tav_qjx_ImageRgb888_toYUint8Shrink(dst.get(), src.get(), &past, 1), 0x80000001u);
  // So is a rectangle smaller than the factor: nothing to shrink into.
  const tav_qjx_Rect tiny = {0, 0, 2, 9};
  EXPECT_EQ(tav_qjx_ImageRgb888_toYUint8Shrink(dst.get(), src.get(), &tiny, 3), 0x80000001u);

  // YYUV: odd columns take byte 1 of their group, to the row's end.
  Image yy(7, 2, 17);
  qjx_test::fillPlanes(yy.get(), 12);
  const tav_qjx_Rect r7 = {1, 0, 7, 2};
  ASSERT_EQ(tav_qjx_ImageYuv422Interleaved_toYUint8Shrink(dst.get(), yy.get(), &r7, 1), 0u);
  for (int i = 0; i < 6; i++) {
    const int x = 1 + i;
    // In YYUV the two lumas are bytes 0 and 1 of the group, so column 3 reads byte 4 + 1 = 5.
    // Starting at column 1 makes the first sample the second luma of its group.
    EXPECT_EQ(dst->plane0[i], yy->plane0[(x / 2) * 4 + (x & 1)]) << i;
  }
  Image argb(4, 4, 14), vuy(4, 4, 34);
  qjx_test::fillPlanes(argb.get(), 13);
  qjx_test::fillPlanes(vuy.get(), 14);
  const tav_qjx_Rect r4 = {0, 0, 4, 4};
  ASSERT_EQ(tav_qjx_ImageUint8888_toYUint8Shrink(dst.get(), argb.get(), &r4, 1), 0u);
  // Index 5 of the 4-wide result is row 1, column 1, so the source offset is one pitch plus one
  // 4-byte pixel plus the position of green.
  EXPECT_EQ(dst->plane0[5], argb->plane0[argb->pitch0 + 4 + 2]);  // G of ARGB at byte 2
  ASSERT_EQ(tav_qjx_ImageYuv444Interleaved_toYUint8Shrink(dst.get(), vuy.get(), &r4, 1), 0u);
  EXPECT_EQ(dst->plane0[5], vuy->plane0[vuy->pitch0 + 3 + 2]);
  // A source of the wrong format counts as a bad argument here, 0x80000001, not as the 0x80000010
  // that the converters return.
  EXPECT_EQ(tav_qjx_ImageYuv444Interleaved_toYUint8Shrink(dst.get(), argb.get(), &r4, 1), 0x80000001u);
  EXPECT_EQ(tav_qjx_ImageYuv422Interleaved_toYUint8Shrink(dst.get(), argb.get(), &r4, 1), 0x80000001u);
}

TEST(QjxHelpers, BayerMosaic) {
  Image src(5, 3, 1);
  qjx_test::fillPlanes(src.get(), 15);
  const char *patterns[4] = {"RGGB", "GRBG", "GBRG", "BGGR"};
  for (uint32_t f = 36; f <= 39; f++) {
    // The destination supplies only its format. Its 1x1 size is replaced by the source size
    // rounded down to even, so 5x3 gives 4x2 and the last column and row are dropped.
    Image dst(1, 1, f);
    ASSERT_EQ(tav_qjx_ImageRgb888_toBayer8(dst.get(), src.get()), 0u);
    ASSERT_EQ(dst->width, 4);
    ASSERT_EQ(dst->height, 2);
    ASSERT_EQ(dst->format, f);
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 4; x++) {
        // The pattern string is a 2x2 tile read row by row. For code 37, GRBG, column 1 of row 0
        // is index 1, so red is taken there.
        const char c = patterns[f - 36][(y & 1) * 2 + (x & 1)];
        const int k = c == 'R' ? 0 : (c == 'G' ? 1 : 2);
        EXPECT_EQ(dst->plane0[y * dst->pitch0 + x], src->plane0[y * src->pitch0 + x * 3 + k]);
      }
  }
  Image bgr(2, 2, 2), yuv(2, 2, 29), m(1, 1, 36);
  qjx_test::fillPlanes(bgr.get(), 16);
  // Both sources hold the same 12 bytes, so the two results differ only by rule: the RGB member
  // looks up where red is stored, byte 2 here, while the YUV member takes byte 0 as it is.
  std::memcpy(yuv->plane0, bgr->plane0, 12);
  ASSERT_EQ(tav_qjx_ImageRgb888_toBayer8(m.get(), bgr.get()), 0u);
  EXPECT_EQ(m->plane0[0], bgr->plane0[2]);  // R of BGR888 at byte 2
  ASSERT_EQ(tav_qjx_ImageYuv444Interleaved_toBayer8(m.get(), yuv.get()), 0u);
  EXPECT_EQ(m->plane0[0], yuv->plane0[0]);  // raw byte 0
  Image wrong(2, 2, 1);
  qjx_test::fillPlanes(wrong.get(), 17);
  const std::vector<uint8_t> before = qjx_test::planeBytes(wrong.get());
  // A destination that is not Bayer must be refused before anything is written, which the
  // comparison of its bytes confirms.
  EXPECT_EQ(tav_qjx_ImageRgb888_toBayer8(wrong.get(), src.get()), 0x80000001u);
  EXPECT_EQ(qjx_test::planeBytes(wrong.get()), before);
}

}  // namespace
