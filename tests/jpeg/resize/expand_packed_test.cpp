// Expansion of the packed formats (nearest, bilinear, dithered RGB565)
// against a reference written from the closed forms of the sampling rules:
// nearest column floor((xs + i step) / 32768) with xs = ((x0 << 15) - offset)
// << 15 / scale, bilinear positions from the centre-aligned rule
// (2 S p + (S - D) 32768) / (2 D) and Q15 weights truncated by 8 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "jpeg/base/qjx_test_image.h"
#include "jpeg/resize/resize_test_util.h"
#include "jpeg/resize/tav_qjx_expand_kernels.h"
#include "jpeg/resize/tav_qjx_image_size_expander.h"

using qjx_test::Image;
using yuv_test::rotate;

namespace {

// Destinations are filled with this byte before a call, so a pixel that must stay untouched can be
// recognised afterwards.
const uint8_t kSentinel = 0xa5;

// For negative values this differs from a floor: -3 / 2 is -1, not -2. It shows in the row
// position of bilinear(), where a pixel is added after the division and the fraction is kept.
int64_t floorDiv(int64_t a, int64_t b) { return a / b; }  // truncating, as the rules say

// Valid just for the packed formats used in these tests: 0 has two bytes, 3 to 14 have four and
// the rest three.
int bppOf(uint32_t f) { return f == 0 ? 2 : (f >= 3 && f <= 14 ? 4 : 3); }

struct Params {
  // 32768 means 1.0, so 65536 doubles the size.
  int scaleQ15;  // both axes
  // Destination pixels with 15 fraction bits: 16384 moves the picture right or down by half a
  // pixel, and negative values push its start out of the frame.
  int64_t offX, offY;
  int rotation;
  bool bilinear;
  int usableW = 0, usableH = 0;  // srcWidth, srcHeight; 0: the source's size
  int alignW = 0, alignH = 0;    // alignWidth, alignHeight; 0: the usable size
};

// Expected bytes of one destination pixel, or empty when the pixel lies
// outside the landing area (left untouched).
struct Reference {
  const tav_qjx_Image *src, *dst;
  Params p;
  uint32_t dstFormat;
  int W, H;          // destination
  int LW, LH;        // logical frame
  int left, top, right, bottom;
  int32_t step;

  Reference(const tav_qjx_Image *s, const tav_qjx_Image *d, Params pp) : src(s), dst(d), p(pp) {
    W = d->width, H = d->height;
    // Expansion is described in the frame before rotation. For a quarter turn its width is the
    // destination's height, so an 11 x 13 destination has a 13 x 11 logical frame.
    LW = (p.rotation & 1) ? H : W;
    LH = (p.rotation & 1) ? W : H;
    // The shift rounds down, so a picture starting at 1.5 already claims column 1. Starts left of
    // or above the frame become 0.
    left = int(std::max<int64_t>(p.offX >> 15, 0));
    top = int(std::max<int64_t>(p.offY >> 15, 0));
    // The end is rounded up to a whole pixel: 7 columns at scale 1.5 reach 10.5, so right is 11.
    right = int((int64_t(s->width) * p.scaleQ15 + 32767 + p.offX) >> 15);
    bottom = int((int64_t(s->height) * p.scaleQ15 + 32767 + p.offY) >> 15);
    // Source distance per destination column with 15 fraction bits, cut to an integer. Scale 65536
    // gives 16384, half a source pixel; scale 49152 gives 21845 where the exact value is 21845.33.
    step = 0x40000000 / p.scaleQ15;
  }
  // The clipped rectangle, widened to at least one pixel inside the frame.
  int cx1() const {
    const int x1 = std::min(LW, right);
    return x1 - x0() < 1 ? std::min(x0() + 1, LW) : x1;
  }
  int cy1() const {
    const int y0 = std::max(0, top), y1 = std::min(LH, bottom);
    // Five rows at scale 0.37 with an offset of -70000 end above the frame, so top and bottom are
    // both 0. The rule then still makes row 0 land, and the kernels are expected to write it.
    return y1 - y0 < 1 ? std::min(y0 + 1, LH) : y1;
  }
  bool lands(int x, int y) const {
    return x >= x0() && x < cx1() && y >= std::max(0, top) && y < cy1();
  }
  int x0() const { return std::max(0, left); }
  // The usable size limits the samples, not the image: in a 7-pixel row with usableW 5 the last
  // column read is 4.
  int lastCol() const { return (p.usableW ? p.usableW : src->width) - 1; }
  int lastRow() const { return (p.usableH ? p.usableH : src->height) - 1; }
  int64_t alignW() const { return p.alignW ? p.alignW : lastCol() + 1; }
  int64_t alignH() const { return p.alignH ? p.alignH : lastRow() + 1; }
  // There is no range check, so callers pass indices already clamped to lastCol() and lastRow().
  const uint8_t *at(int x, int y) const {
    return src->plane0 + y * src->pitch0 + x * bppOf(src->format);
  }
  int nearestCol(int x) const {
    const int32_t xs = int32_t(((int64_t(x0()) << 15) - p.offX) * 32768 / p.scaleQ15);
    // The start is computed once and the truncated step is added up, because a direct division per
    // column gives other pixels. At scale 49152 and offset 0, column 3 is at 3 * 21845 = 65535,
    // which is source column 1, although 3 / 1.5 is exactly 2.
    const int64_t pos = int64_t(xs) + int64_t(x - x0()) * step;
    return int(std::clamp<int64_t>(pos >> 15, 0, lastCol()));
  }
  int nearestRow(int y) const {
    // Unlike columns, each row position is computed afresh from y, so no step error builds up from
    // row to row.
    const int32_t ys = int32_t(((int64_t(y) << 15) - p.offY) * 32768 / p.scaleQ15);
    return std::clamp(ys >> 15, 0, lastRow());
  }
  // Centre-aligned start, S source extent, D destination extent.
  static int64_t centre(int64_t pos, int64_t S, int64_t D) {
    // Pixel centres are matched, not corners: shrinking 4 to 2 starts at (4 - 2) * 32768 / 4 =
    // 16384, halfway between the first two source pixels. For an enlargement the start would be
    // negative and is held at 0.
    return std::max<int64_t>(0, floorDiv(2 * S * pos + (S - D) * 32768, 2 * D));
  }
  void bilinear(int x, int y, int cols[2], int rows[2], uint32_t *wx, uint32_t *wy) const {
    // The extents are those of the whole logical frame, not of the landing rectangle, so the same
    // picture in a larger destination gets another start.
    const int64_t Dx = (p.rotation & 1) ? H : W, Dy = (p.rotation & 1) ? W : H;
    const int64_t xs = centre((int64_t(x0()) << 15) - p.offX, alignW(), Dx);
    const int64_t pos = xs + int64_t(x - x0()) * step;
    // At the right edge both columns become the last one, so the weights blend a pixel with itself
    // and nothing beyond the row is read.
    cols[0] = int(std::min<int64_t>(pos >> 15, lastCol()));
    cols[1] = int(std::min<int64_t>((pos >> 15) + 1, lastCol()));
    *wx = 32768 - uint32_t(pos & 0x7fff);
    // The added 32768 shifts the position by one row, which keeps it non-negative just above the
    // first row; the row indices take it off again. For 5 rows enlarged to 10, y = 0 gives -8192 +
    // 32768 = 24576, so rows -1 and 0 are chosen and both clamp to row 0. Columns are handled
    // differently: their start is cut to 0.
    const int64_t ys = std::max<int64_t>(0, floorDiv(2 * alignH() * ((int64_t(y) << 15) - p.offY) +
                                                         (alignH() - Dy) * 32768, 2 * Dy) + 32768);
    *wy = 32768 - uint32_t(ys & 0x7fff);
    rows[0] = std::clamp(int(ys >> 15) - 1, 0, lastRow());
    rows[1] = std::clamp(int(ys >> 15), 0, lastRow());
  }
  // Corner weights (upper left, upper right, lower left, lower right) and samples.
  void corners(int x, int y, uint32_t w[4], const uint8_t *s[4]) const {
    int cols[2], rows[2];
    uint32_t wx, wy;
    bilinear(x, y, cols, rows, &wx, &wy);
    // Two 15-bit weights multiply to 30 bits and lose 8, so a full weight is 1 << 22 and four
    // weighted bytes fit in 32 bits. Each of the four products is truncated on its own, so their
    // sum may fall slightly below 1 << 22.
    w[0] = (wy * wx) >> 8;
    w[1] = ((32768 - wx) * wy) >> 8;
    w[2] = ((32768 - wy) * wx) >> 8;
    w[3] = ((32768 - wy) * (32768 - wx)) >> 8;
    s[0] = at(cols[0], rows[0]), s[1] = at(cols[1], rows[0]);
    s[2] = at(cols[0], rows[1]), s[3] = at(cols[1], rows[1]);
  }
};

std::vector<uint8_t> expectedPixel(const Reference &ref, int x, int y) {
  const uint32_t f = ref.src->format;
  const int bpp = bppOf(f);
  if (!ref.p.bilinear) {
    // Nearest sampling copies the bytes unchanged, so alpha and the packed 565 bits need no
    // separate treatment.
    const uint8_t *s = ref.at(ref.nearestCol(x), ref.nearestRow(y));
    return std::vector<uint8_t>(s, s + bpp);
  }
  uint32_t w[4];
  const uint8_t *s[4];
  ref.corners(x, y, w, s);
  std::vector<uint8_t> out(bpp);
  if (f == 0) {
    uint32_t v = 0;
    const int shifts[3] = {11, 5, 0};
    const uint32_t masks[3] = {31, 63, 31};
    for (int k = 0; k < 3; k++) {
      // 0x200000 is half of 1 << 22, so the 565 fields are rounded to nearest. The 3- and 4-byte
      // formats below start from 0 and truncate.
      uint32_t sum = 0x200000;
      // The three fields are taken apart before weighting; blending the 16-bit value as a whole
      // would carry bits from one colour into the next.
      for (int c = 0; c < 4; c++) sum += w[c] * (((s[c][0] | s[c][1] << 8) >> shifts[k]) & masks[k]);
      v |= (sum >> 22) << shifts[k];
    }
    out[0] = uint8_t(v), out[1] = uint8_t(v >> 8);
    return out;
  }
  // No channel index equals -1, so in the 3-byte formats every channel is interpolated.
  int alpha = -1;
  if (bpp == 4) {
    static const int kAlpha[12] = {3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0};  // BGRA..RBGA, then A first
    alpha = kAlpha[f - 3];
  }
  for (int k = 0; k < bpp; k++) {
    if (k == alpha) {
      out[k] = s[0][k];
      continue;
    }
    uint32_t sum = 0;
    for (int c = 0; c < 4; c++) sum += w[c] * s[c][k];
    out[k] = uint8_t(sum >> 22);
  }
  return out;
}

void expandAll(tav_qjx_ImageSizeExpander *e, Image &dst, const Image &src, const Params &p) {
  e->rotation = uint32_t(p.rotation);
  e->srcWidth = p.usableW ? p.usableW : src.im.width;
  e->srcHeight = p.usableH ? p.usableH : src.im.height;
  e->alignWidth = p.alignW;
  e->alignHeight = p.alignH;
  // Far larger than any frame here, so the expander itself has to clip to the landing area.
  const int32_t rect[4] = {0, 0, 1 << 20, 1 << 20};
  ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(e, dst.get(), &src.im, rect, p.scaleQ15, p.offX, p.offY, 0), 0u);
}

TEST(QjxExpandPacked, MatchesClosedFormsEverywhere) {
  const double scales[] = {0.37, 0.5, 1, 1.5, 2, 3.7};
  const int64_t offsets[][2] = {{0, 0}, {16384, 49152}, {-40000, -70000}};
  std::vector<uint32_t> formats = {0, 1, 2, 29, 30, 31, 32, 33, 34};
  for (uint32_t f = 3; f <= 14; f++) formats.push_back(f);
  int checked = 0;
  for (uint32_t f : formats)
    for (int alg = 0; alg < 2; alg++)
      for (double sc : scales)
        for (const auto &off : offsets)
          for (int rot = 0; rot < 4; rot++)
            for (int variant = 0; variant < 2; variant++) {
              // Variant 1: a usable source smaller than the image (the clamps)
              // and an alignment extent of its own (the centre-aligned start).
              Params p = {int(sc * 32768), off[0], off[1], rot, alg == 1};
              if (variant == 1) p.usableW = 5, p.usableH = 4, p.alignW = 11, p.alignH = 3;
              SCOPED_TRACE(testing::Message() << "format " << f << " alg " << alg << " scale " << sc
                                              << " off " << off[0] << "," << off[1] << " rot " << rot
                                              << " variant " << variant);
              Image src(7, 5, f);
              qjx_test::fillPlanes(src.get(), f * 131 + alg);
              // The frame is larger than the scaled picture so that there are pixels outside the
              // landing area to check. At scale 1.5 it has 13 columns, of which 11 are written at
              // offset 0.
              const int lw = int(7 * sc) + 3, lh = int(5 * sc) + 2;
              Image dst((rot & 1) ? lh : lw, (rot & 1) ? lw : lh, f);
              std::memset(dst->plane0, kSentinel, tav_qjx_Image_getSize(dst->width, dst->height, f, 0));
              tav_qjx_ImageSizeExpander e;
              tav_qjx_construct_ImageSizeExpander(&e, nullptr);
              ASSERT_EQ(tav_qjx_ImageSizeExpander_init(&e, f, alg, 0), 0u);
              expandAll(&e, dst, src, p);
              const Reference ref(src.get(), dst.get(), p);
              const int bpp = bppOf(f);
              // The walk covers the whole logical frame, not just the rectangle, so missing pixels
              // and stray writes both fail.
              for (int y = 0; y < ref.LH; y++)
                for (int x = 0; x < ref.LW; x++) {
                  int c, r;
                  // Turns the logical position into the destination's column and row; the
                  // reference itself knows nothing of rotated addresses.
                  rotate(rot, x, y, dst->width, dst->height, &c, &r);
                  const uint8_t *d = dst->plane0 + r * dst->pitch0 + c * bpp;
                  const std::vector<uint8_t> got(d, d + bpp);
                  if (ref.lands(x, y))
                    ASSERT_EQ(got, expectedPixel(ref, x, y)) << "logical " << x << "," << y;
                  else
                    ASSERT_EQ(got, std::vector<uint8_t>(bpp, kSentinel)) << "logical " << x << "," << y;
                }
              checked++;
            }
  // 21 formats (nine listed and the twelve from 3 to 14), times algorithms, scales, offsets,
  // rotations and variants: 6048 cases. A loop that was cut short would show here.
  EXPECT_EQ(checked, 21 * 2 * 6 * 3 * 4 * 2);
}

TEST(QjxExpandPacked, NearestExamples) {
  // Two-fold enlargement with a quarter-pixel start: columns 0,0,0,1,1,2,2.
  Image src(4, 1, 1), dst(7, 1, 1);
  // All three bytes of pixel k hold 10 * k, so an output byte names the source column it came
  // from.
  for (int i = 0; i < 12; i++) src->plane0[i] = uint8_t(i / 3 * 10);
  tav_qjx_ImageSizeExpander e;
  tav_qjx_construct_ImageSizeExpander(&e, nullptr);
  tav_qjx_ImageSizeExpander_init(&e, 1, 0, 0);
  e.srcWidth = 4, e.srcHeight = 1;
  const int32_t rect[4] = {0, 0, 7, 1};
  ASSERT_EQ(tav_qjx_ImageSizeExpander_expand2(&e, dst.get(), src.get(), rect, 65536, 32768, 16384, 0, 0), 0u);
  // The start is -16384 * 32768 / 65536 = -8192 and the step 16384. The positions -8192, 8192,
  // 24576, 40960, 57344, 73728 and 90112 give columns -1 (clamped to 0), 0, 0, 1, 1, 2 and 2.
  const int want[7] = {0, 0, 0, 10, 10, 20, 20};
  for (int i = 0; i < 7; i++) EXPECT_EQ(dst->plane0[i * 3], want[i]) << i;

  // Rotations of a 3x2 source at scale 1: where source pixel (0, 0) lands.
  Image s32(3, 2, 0);
  for (int i = 0; i < 6; i++) s32->plane0[2 * i] = uint8_t(i + 1), s32->plane0[2 * i + 1] = 0;
  // Rotation 1 takes the upper-left pixel to the lower left, a quarter turn counter-clockwise, and
  // rotation 3 takes it to the upper right.
  const int corner[4][2] = {{0, 0}, {0, 2}, {2, 1}, {1, 0}};  // (column, row) per rotation
  tav_qjx_ImageSizeExpander_init(&e, 0, 0, 0);
  e.srcWidth = 3, e.srcHeight = 2;
  for (int rot = 0; rot < 4; rot++) {
    Image d((rot & 1) ? 2 : 3, (rot & 1) ? 3 : 2, 0);
    e.rotation = uint32_t(rot);
    const int32_t all[4] = {0, 0, 3, 2};
    ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(&e, d.get(), s32.get(), all, 32768, 0, 0, 0), 0u);
    EXPECT_EQ(d->plane0[corner[rot][1] * d->pitch0 + corner[rot][0] * 2], 1) << rot;
  }
}

TEST(QjxExpandPacked, BilinearExamples) {
  tav_qjx_ImageSizeExpander e;
  tav_qjx_construct_ImageSizeExpander(&e, nullptr);
  // a, b enlarged to four: a, (a + b) / 2, b, b.
  Image src(2, 1, 1), dst(4, 1, 1);
  const uint8_t ab[6] = {10, 100, 200, 30, 0, 255};
  std::memcpy(src->plane0, ab, 6);
  tav_qjx_ImageSizeExpander_init(&e, 1, 1, 0);
  e.srcWidth = 2, e.srcHeight = 1;
  const int32_t rect[4] = {0, 0, 4, 1};
  ASSERT_EQ(tav_qjx_ImageSizeExpander_expand2(&e, dst.get(), src.get(), rect, 65536, 32768, 0, 0, 0), 0u);
  // The step is half a source pixel from a start of 0. Output 1 is therefore an even blend, where
  // (200 + 255) / 2 = 227.5 is truncated to 227, and outputs 2 and 3 read the second pixel because
  // the right neighbour is clamped.
  const uint8_t want[12] = {10, 100, 200, 20, 50, 227, 30, 0, 255, 30, 0, 255};
  for (int i = 0; i < 12; i++) EXPECT_EQ(dst->plane0[i], want[i]) << i;

  // Uniform white: the truncating 3-byte kernel may give 254, RGB565 rounds to 0xFFFF.
  Image w565(5, 5, 0), d565(13, 11, 0);
  std::memset(w565->plane0, 0xff, 50);
  tav_qjx_ImageSizeExpander_init(&e, 0, 1, 0);
  e.srcWidth = 5, e.srcHeight = 5;
  const int32_t big[4] = {0, 0, 13, 11};
  // At this scale five source pixels reach 12.8, rounded up to 13, so every pixel of the 13 x 11
  // destination is written and can be checked.
  ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(&e, d565.get(), w565.get(), big, 84000, 0, 0, 0), 0u);
  for (int i = 0; i < 13 * 11 * 2; i++) ASSERT_EQ(d565->plane0[i], 0xff) << i;

  // 32-bit: alpha is the upper-left sample's, never interpolated.
  Image s8(3, 3, 8), d8(7, 7, 8);
  qjx_test::fillPlanes(s8.get(), 3);
  tav_qjx_ImageSizeExpander_init(&e, 8, 1, 0);
  e.srcWidth = 3, e.srcHeight = 3;
  const int32_t r7[4] = {0, 0, 7, 7};
  ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(&e, d8.get(), s8.get(), r7, 76000, 0, 0, 0), 0u);
  for (int i = 0; i < 49; i++) {
    bool found = false;
    // The check accepts the alpha of any of the nine source pixels, so it detects blended values
    // but not a wrong choice of sample; the closed-form test covers that.
    for (int j = 0; j < 9; j++) found |= d8->plane0[i * 4 + 3] == s8->plane0[j * 4 + 3];
    EXPECT_TRUE(found) << i;
  }
  // Different 32-bit orders are refused, the destination untouched.
  Image dBgra(7, 7, 3);
  std::memset(dBgra->plane0, kSentinel, 7 * 7 * 4);
  for (int alg = 0; alg < 2; alg++) {
    tav_qjx_ImageSizeExpander_init(&e, 8, alg, 0);
    EXPECT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dBgra.get(), s8.get(), r7, 76000, 0, 0, 0), 0x80000001u);
  }
  for (int i = 0; i < 7 * 7 * 4; i++) ASSERT_EQ(dBgra->plane0[i], kSentinel);
}

// A source that is a view into a larger image (pitch above width x bytes per
// pixel) gives the same pixels as a tightly packed copy of the view.
TEST(QjxExpandPacked, PitchedSourceView) {
  for (uint32_t f : {0u, 1u, 8u})
    for (int alg = 0; alg < 2; alg++) {
      Image big(12, 9, f), tight(5, 4, f);
      qjx_test::fillPlanes(big.get(), 21);
      // Copies the descriptor, not the pixels: the view keeps the large image's pitch while its
      // start and size change, and big must outlive it.
      tav_qjx_Image view = big.im;
      const int bpp = bppOf(f);
      view.plane0 = big->plane0 + 3 * big->pitch0 + 4 * bpp;
      view.width = 5, view.height = 4;
      for (int y = 0; y < 4; y++) std::memcpy(tight->plane0 + y * tight->pitch0, view.plane0 + y * view.pitch0, 5 * bpp);
      Image d1(11, 9, f), d2(11, 9, f);
      std::memset(d1->plane0, kSentinel, 11 * 9 * bpp);
      std::memset(d2->plane0, kSentinel, 11 * 9 * bpp);
      tav_qjx_ImageSizeExpander e;
      tav_qjx_construct_ImageSizeExpander(&e, nullptr);
      tav_qjx_ImageSizeExpander_init(&e, f, alg, 0);
      e.srcWidth = 5, e.srcHeight = 4, e.rotation = 1;
      // The rectangle is given in the logical frame. With rotation 1 the 11 x 9 destination is 9
      // wide and 11 high there.
      const int32_t rect[4] = {0, 0, 9, 11};
      ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(&e, d1.get(), &view, rect, 70000, 0, 0, 0), 0u);
      ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(&e, d2.get(), tight.get(), rect, 70000, 0, 0, 0), 0u);
      EXPECT_EQ(qjx_test::planeBytes(d1.get()), qjx_test::planeBytes(d2.get())) << f << " " << alg;
    }
}

// Splitting a rectangle into two calls (upper rows, then lower rows) gives the
// same pixels as one call, dithered kernels included.
TEST(QjxExpandPacked, SplitRectangleEqualsOneCall) {
  struct Case {
    // The kernel format and the destination differ in the dithered case, which reads 3-byte pixels
    // and writes RGB565.
    uint32_t kernelFormat, srcFormat, dstFormat;
    int dither;
  };
  const Case cases[] = {{1, 1, 1, 0}, {8, 8, 8, 0}, {0, 0, 0, 0}, {1, 1, 0, 40}};
  for (const Case &c : cases)
    for (int alg = 0; alg < 2; alg++)
      for (int rot = 0; rot < 4; rot++) {
        SCOPED_TRACE(testing::Message() << c.kernelFormat << " dither " << c.dither << " alg " << alg << " rot " << rot);
        // Each destination has its own generator state. With a shared one the split run would go
        // on from where the single run ended and give other noise.
        qjx_test::Env env1, env2;
        env1.env.ditherAmplitude = env2.env.ditherAmplitude = 200;
        Image src(6, 5, c.srcFormat);
        qjx_test::fillPlanes(src.get(), 31);
        Image one(13, 13, c.dstFormat, &env1.env), two(13, 13, c.dstFormat, &env2.env);
        tav_qjx_ImageSizeExpander e;
        tav_qjx_construct_ImageSizeExpander(&e, nullptr);
        e.dither = c.dither;
        ASSERT_EQ(tav_qjx_ImageSizeExpander_init(&e, c.kernelFormat, alg, 0), 0u);
        e.srcWidth = 6, e.srcHeight = 5, e.rotation = uint32_t(rot);
        // The two parts meet at row 6 without overlap. They have to be drawn in this order, as
        // dithering uses up the generator row by row.
        const int32_t all[4] = {0, 0, 13, 13}, upper[4] = {0, 0, 13, 6}, lower[4] = {0, 6, 13, 13};
        ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(&e, one.get(), src.get(), all, 80000, 0, 0, 0), 0u);
        ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(&e, two.get(), src.get(), upper, 80000, 0, 0, 0), 0u);
        ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(&e, two.get(), src.get(), lower, 80000, 0, 0, 0), 0u);
        EXPECT_EQ(qjx_test::planeBytes(one.get()), qjx_test::planeBytes(two.get()));
        // Equal states show that both ways took the same number of steps, even if the pixels
        // happened to agree.
        EXPECT_EQ(env1.env.ditherState, env2.env.ditherState);
      }
}

// Kernels called directly. A scale of 0 gives a step of 0 and a start of 0
// (row 0 for the y scale): every output repeats source pixel (0, 0). An empty
// rectangle writes nothing, returns 0 and leaves the generator state alone.
TEST(QjxExpandPacked, KernelScaleZeroAndEmptyRectangle) {
  struct Kernel {
    tav_qjx_ExpandKernel nearest, bilinear;
    uint32_t srcFormat, dstFormat;
  };
  const Kernel kernels[] = {
      {tav_qjx_ImageSizeExpander_expandRgb565, tav_qjx_ImageSizeExpander_expandRgb565_Bilinear, 0, 0},
      {tav_qjx_ImageSizeExpander_expandUint888, tav_qjx_ImageSizeExpander_expandUint888_Bilinear, 1, 1},
      {tav_qjx_ImageSizeExpander_expandUint8888, tav_qjx_ImageSizeExpander_expandUint8888_Bilinear, 8, 8},
      {tav_qjx_ImageSizeExpander_expandUint888WithDither,
       tav_qjx_ImageSizeExpander_expandUint888_BilinearWithDither, 1, 0},
  };
  for (const Kernel &k : kernels)
    for (uint32_t rot = 0; rot < 4; rot++) {
      SCOPED_TRACE(testing::Message() << "formats " << k.srcFormat << "->" << k.dstFormat << " rot " << rot);
      qjx_test::Env env;
      Image src(5, 4, k.srcFormat), dst(6, 6, k.dstFormat, &env.env);
      qjx_test::fillPlanes(src.get(), 61);
      const int sb = bppOf(k.srcFormat), db = bppOf(k.dstFormat);
      std::memset(dst->plane0, kSentinel, 6 * 6 * db);
      const tav_qjx_ExpandTransform zero = {0, 0, 5, 4, 5, 4};
      const int32_t all[4] = {0, 0, 6, 6};
      // The offsets are nonzero on purpose: with a scale of 0 they must not move the start either.
      ASSERT_EQ(k.nearest(dst.get(), src.get(), all, &zero, rot, 20000, 30000, 0), 0u);
      std::vector<uint8_t> want(src->plane0, src->plane0 + sb);
      if (k.dstFormat == 0 && k.srcFormat == 1) {  // dithered with amplitude 0: truncation
        // The top 5, 6 and 5 bits are kept and stored low byte first: (7, 3, 200) becomes 0, 0 and
        // 25, that is 0x0019.
        const uint32_t v = (want[0] >> 3) << 11 | (want[1] >> 2) << 5 | want[2] >> 3;
        want = {uint8_t(v), uint8_t(v >> 8)};
      }
      for (int i = 0; i < 36; i++)
        ASSERT_EQ(std::vector<uint8_t>(dst->plane0 + i * db, dst->plane0 + (i + 1) * db), want) << i;

      std::memset(dst->plane0, kSentinel, 6 * 6 * db);
      env.env.ditherAmplitude = 300;
      env.env.ditherState = 0x13572468u;
      const tav_qjx_ExpandTransform t = {40000, 40000, 5, 4, 5, 4};
      // The first rectangle has no columns, the second no rows, and the third is empty at the
      // frame's far corner. Amplitude and scales are nonzero here, so an unwanted pixel or
      // generator step would show.
      for (tav_qjx_ExpandKernel kern : {k.nearest, k.bilinear})
        for (const auto &r : {std::array<int32_t, 4>{2, 1, 2, 5}, std::array<int32_t, 4>{0, 3, 6, 3},
                              std::array<int32_t, 4>{6, 6, 6, 6}})
          EXPECT_EQ(kern(dst.get(), src.get(), r.data(), &t, rot, 0, 0, 0), 0u);
      for (int i = 0; i < 6 * 6 * db; i++) ASSERT_EQ(dst->plane0[i], kSentinel) << i;
      EXPECT_EQ(env.env.ditherState, 0x13572468u);
    }
}

// Steps the generator n times, wrapping modulo 2^32 by unsigned arithmetic; n = 0 returns s
// unchanged.
uint32_t advance(uint32_t s, int n) {
  while (n-- > 0) s = s * 69069u + 1u;
  return s;
}

TEST(QjxExpandDither, GeneratorAndPixelRule) {
  for (int alg = 0; alg < 2; alg++)
    for (int rot = 0; rot < 4; rot++) {
      SCOPED_TRACE(testing::Message() << "alg " << alg << " rot " << rot);
      qjx_test::Env env;
      env.env.ditherAmplitude = 256;
      env.env.ditherState = 0x12345678u;
      Image src(5, 4, 1), dst((rot & 1) ? 9 : 11, (rot & 1) ? 11 : 9, 0, &env.env);
      qjx_test::fillPlanes(src.get(), 41);
      // White is the value that noise pushes over 255, so this pixel exercises the saturation.
      for (int i = 0; i < 3; i++) src->plane0[i] = 255;  // one white pixel
      tav_qjx_ImageSizeExpander e;
      tav_qjx_construct_ImageSizeExpander(&e, nullptr);
      e.dither = 1;
      ASSERT_EQ(tav_qjx_ImageSizeExpander_init(&e, 1, alg, 0), 0u);
      e.srcWidth = 5, e.srcHeight = 4, e.rotation = uint32_t(rot);
      const int32_t rect[4] = {0, 0, 11, 9};
      const int scale = 72000;
      ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src.get(), rect, scale, 0, 0, 0), 0u);
      const Params p = {scale, 0, 0, rot, alg == 1};
      const Reference ref(src.get(), dst.get(), p);
      // The walk goes rectangle row by row, left to right, one state step per pixel.
      uint32_t state = 0x12345678u;
      // For amplitude 256 this is 131072. The largest top byte, 255, then gives 33423360, just
      // under 8 in units of 1 << 22, so a channel gains at most 7.
      const uint32_t amp = uint32_t(int32_t(256u << 17) >> 8);
      int n = 0;
      for (int y = 0; y < ref.LH; y++)
        for (int x = 0; x < ref.LW; x++) {
          // Skipped pixels must not advance the state, or all later noise would be out of step
          // with the kernel.
          if (!ref.lands(x, y)) continue;
          // The noise comes from the state before its update, so the first pixel uses the seed
          // itself.
          const uint32_t noise = (state >> 24) * amp;
          state = state * 69069u + 1u;
          n++;
          uint32_t rgb[3];
          if (!p.bilinear) {
            const uint8_t *s = ref.at(ref.nearestCol(x), ref.nearestRow(y));
            const uint32_t v = noise >> 22;
            // Green gets half the noise because it keeps six bits: its steps are 4 apart, those of
            // red and blue 8.
            rgb[0] = s[0] + v, rgb[1] = s[1] + (v >> 1), rgb[2] = s[2] + v;
          } else {
            uint32_t w[4];
            const uint8_t *s[4];
            ref.corners(x, y, w, s);
            for (int k = 0; k < 3; k++) {
              // Here the noise joins the sum before the shift, so its fraction can still tip a
              // channel to the next value. The nearest branch adds whole units only.
              uint32_t sum = k == 1 ? noise >> 1 : noise;
              for (int c = 0; c < 4; c++) sum += w[c] * s[c][k];
              rgb[k] = sum >> 22;
            }
          }
          // Saturation has to come before packing: 255 + 7 = 262 has no bits left under the mask
          // 0xF8, so white would turn black.
          for (uint32_t &v : rgb) v = std::min(v, 255u);
          const uint32_t want = (rgb[0] & 0xF8) << 8 | (rgb[1] & 0xFC) << 3 | (rgb[2] & 0xF8) >> 3;
          int c, r;
          rotate(rot, x, y, dst->width, dst->height, &c, &r);
          const uint8_t *d = dst->plane0 + r * dst->pitch0 + c * 2;
          ASSERT_EQ(uint32_t(d[0] | d[1] << 8), want) << x << "," << y;
        }
      EXPECT_GT(n, 0);
      // The count ties the state to the number of written pixels; the next check compares it with
      // the state this loop reached itself.
      EXPECT_EQ(env.env.ditherState, advance(0x12345678u, n));
      EXPECT_EQ(env.env.ditherState, state);
    }
}

TEST(QjxExpandDither, WhiteStaysWhiteAndAmplitudeZeroTruncates) {
  for (int amplitude : {0, 1, 255, 256, 1000, 100000, -5})
    for (int alg = 0; alg < 2; alg++) {
      qjx_test::Env env;
      env.env.ditherAmplitude = amplitude;
      Image src(4, 4, 1), dst(9, 9, 0, &env.env);
      std::memset(src->plane0, 255, 48);
      tav_qjx_ImageSizeExpander e;
      tav_qjx_construct_ImageSizeExpander(&e, nullptr);
      e.dither = 1;
      tav_qjx_ImageSizeExpander_init(&e, 1, alg, 0);
      e.srcWidth = 4, e.srcHeight = 4;
      const int32_t rect[4] = {0, 0, 9, 9};
      ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src.get(), rect, 73000, 0, 0, 0), 0u);
      // Truncated weights may bring a bilinear white down to 254, but 254 still packs to 31 and
      // 63, so all bytes stay 0xff.
      for (int i = 0; i < 81 * 2; i++) ASSERT_EQ(dst->plane0[i], 0xff) << amplitude << " " << alg << " " << i;
      // The scale fills the whole 9 x 9 destination, so 81 steps are due for every amplitude, 0
      // included.
      EXPECT_EQ(env.env.ditherState, advance(0xdeadbeefu, 81));
    }
  qjx_test::Env env;  // amplitude 0: plain truncation, state still advances
  Image src(3, 1, 1), dst(3, 1, 0, &env.env);
  const uint8_t px[9] = {7, 3, 200, 255, 128, 9, 0, 0, 0};
  std::memcpy(src->plane0, px, 9);
  tav_qjx_ImageSizeExpander e;
  tav_qjx_construct_ImageSizeExpander(&e, nullptr);
  // Here, as with 1 and 40 in other tests, the value just selects the dithered kernels; the
  // strength of the noise comes from the environment's ditherAmplitude.
  e.dither = 5;
  tav_qjx_ImageSizeExpander_init(&e, 1, 0, 0);
  e.srcWidth = 3, e.srcHeight = 1;
  const int32_t rect[4] = {0, 0, 3, 1};
  ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src.get(), rect, 32768, 0, 0, 0), 0u);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(dst->plane0[2 * i] | dst->plane0[2 * i + 1] << 8,
              (px[3 * i] >> 3) << 11 | (px[3 * i + 1] >> 2) << 5 | px[3 * i + 2] >> 3);
  EXPECT_EQ(env.env.ditherState, advance(0xdeadbeefu, 3));
  // Amplitude 256, black, top state byte 0xFF: 7, 3, 7 before packing, so 0.
  env.env.ditherAmplitude = 256;
  env.env.ditherState = 0xff000000u;
  // Covers the third pixel alone, the black one, so the generator's first draw falls on it and the
  // seeded state decides the result.
  const int32_t first[4] = {2, 0, 3, 1};
  ASSERT_EQ(tav_qjx_ImageSizeExpander_expand(&e, dst.get(), src.get(), first, 32768, 0, 0, 0), 0u);
  EXPECT_EQ(dst->plane0[4] | dst->plane0[5] << 8, 0);
}

}  // namespace
