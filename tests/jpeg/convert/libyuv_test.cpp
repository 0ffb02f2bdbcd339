// The converter against libyuv's full-range (JPEG) YUV conversions, on smooth
// pictures only: the two are not bit-exact. Where they differ and why:
// - libyuv rounds with 6-bit coefficients in 16-bit lanes, the converter
//   truncates Q15 products: up to about 2 levels per channel;
// - chroma phase: at 1:1 the converter's column c reads the pair that starts
//   at (c + 1) AND ~1 (its chroma remainder starts at the luma remainder),
//   libyuv the pair of c AND ~1; on smooth chroma that is one column's slope;
// - alpha: the converter writes 0 from YUV sources, libyuv 255;
// - RGB565: both truncate the 8-bit channels, so they agree up to the
//   rounding above, at most one 5- or 6-bit step;
// - RGB to 4:2:0: libyuv rounds its 8-bit luma and averages the 2 x 2 block
//   for the chroma; the converter truncates and takes the mean of the two
//   pixels of the block's later draw row.
#include <gtest/gtest.h>

#include <cstdlib>

#include "jpeg/base/qjx_test_image.h"
#include "jpeg/convert/tav_qjx_image_converter.h"

#if TAV_HAVE_LIBYUV
#include <libyuv.h>

namespace {

// A smooth NV21 picture (code 28: V first in each pair).
void smoothNv21(tav_qjx_Image *im) {
  for (int y = 0; y < im->height; y++)
    for (int x = 0; x < im->width; x++) im->plane0[y * im->pitch0 + x] = uint8_t(16 + 150 * x / im->width + 60 * y / im->height);
  for (int y = 0; y < (im->height + 1) / 2; y++)
    for (int x = 0; x < (im->width + 1) / 2; x++) {
      im->plane1[y * im->pitch1 + 2 * x] = uint8_t(64 + 128 * x / im->width + 40 * y / im->height);  // V
      im->plane1[y * im->pitch1 + 2 * x + 1] = uint8_t(200 - 150 * x / im->width);  // U
    }
}

tav_qjx_Status convert(tav_qjx_Image *d, const tav_qjx_Image *s) {
  tav_qjx_ImageConverter c;
  tav_qjx_construct_ImageConverter(&c, nullptr);
  tav_qjx_Status st = tav_qjx_ImageConverter_init(&c, d->format, s->format, 0, 0, 0, nullptr);
  c.srcWidth = s->width, c.srcHeight = s->height;
  const int32_t rect[4] = {};
  if (st == 0) st = tav_qjx_ImageConverter_convert(&c, d, s, rect, 32768, 32768, 0, 0);
  return st;
}

}  // namespace

TEST(ConverterPeer, Nv21ToBgraWithinRoundingOfLibyuv) {
  const int W = 320, H = 240;
  qjx_test::Image s(W, H, 28), d(W, H, 3), p(W, H, 3);
  smoothNv21(s.get());
  ASSERT_EQ(convert(d.get(), s.get()), 0u);
  ASSERT_EQ(libyuv::NV21ToARGBMatrix(s->plane0, int(s->pitch0), s->plane1, int(s->pitch1), p->plane0,
                                     int(p->pitch0), &libyuv::kYuvJPEGConstants, W, H),
            0);
  int worst = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const uint8_t *a = d->plane0 + y * d->pitch0 + 4 * x, *b = p->plane0 + y * p->pitch0 + 4 * x;
      for (int ch = 0; ch < 3; ch++) worst = std::max(worst, std::abs(a[ch] - b[ch]));
      ASSERT_EQ(a[3], 0);
      ASSERT_EQ(b[3], 255);
    }
  EXPECT_LE(worst, 4);
}

TEST(ConverterPeer, Nv21ToRgb565WithinOneStepOfLibyuv) {
  const int W = 320, H = 240;
  qjx_test::Image s(W, H, 28), d(W, H, 0), p(W, H, 0);
  smoothNv21(s.get());
  ASSERT_EQ(convert(d.get(), s.get()), 0u);
  // NV21 through the NV12 entry: the VU plane with the mirrored matrix, which
  // also exchanges R and B of the result.
  ASSERT_EQ(libyuv::NV12ToRGB565Matrix(s->plane0, int(s->pitch0), s->plane1, int(s->pitch1), p->plane0,
                                       int(p->pitch0), &libyuv::kYvuJPEGConstants, W, H),
            0);
  int worst = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const int a = d->plane0[y * d->pitch0 + 2 * x] | d->plane0[y * d->pitch0 + 2 * x + 1] << 8;
      const int b = p->plane0[y * p->pitch0 + 2 * x] | p->plane0[y * p->pitch0 + 2 * x + 1] << 8;
      worst = std::max({worst, std::abs((a >> 11) - (b & 31)), std::abs(((a >> 5) & 63) - ((b >> 5) & 63)),
                        std::abs((a & 31) - (b >> 11))});
    }
  EXPECT_LE(worst, 1);
}
TEST(ConverterPeer, Rgb888ToNv21WithinRoundingOfLibyuv) {
  const int W = 320, H = 240;
  qjx_test::Image s(W, H, 1), d(W, H, 28), p(W, H, 28);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      uint8_t *px = s->plane0 + y * s->pitch0 + 3 * x;
      px[0] = uint8_t(20 + 200 * x / W), px[1] = uint8_t(40 + 150 * y / H), px[2] = uint8_t(230 - 180 * x / W);
    }
  ASSERT_EQ(convert(d.get(), s.get()), 0u);
  ASSERT_EQ(libyuv::RAWToJNV21(s->plane0, int(s->pitch0), p->plane0, int(p->pitch0), p->plane1, int(p->pitch1), W, H), 0);
  int worstY = 0, worstC = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) worstY = std::max(worstY, std::abs(d->plane0[y * d->pitch0 + x] - p->plane0[y * p->pitch0 + x]));
  for (int y = 0; y < H / 2; y++)
    for (int x = 0; x < W; x++) worstC = std::max(worstC, std::abs(d->plane1[y * d->pitch1 + x] - p->plane1[y * p->pitch1 + x]));
  EXPECT_LE(worstY, 1);
  EXPECT_LE(worstC, 2);
}
#else
TEST(ConverterPeer, DISABLED_NeedsLibyuv) {}
#endif
