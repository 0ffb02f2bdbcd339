// The decode-to-output drawer against an independent reference: the whole
// picture decoded at the same inverse-DCT scale, then drawn by a size
// expander of its own in one call. Every Q15 scale class, every quarter turn,
// destination crops, nearest and bilinear, every decoder output format,
// dithered RGB565, plain decoding and decoding through a "JPM1" index; output
// planes exactly sized with guards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "jpeg/codec/decoder_testutil.h"
#include "jpeg/codec/jpeg_testutil.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_drawer.h"
#include "jpeg/codec/index/tav_qjx_jpeg_map.h"
#include "jpeg/codec/output_funcs_testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes picture(int w, int h) {
  tavtest::TestFrame f;
  f.width = w;
  f.height = h;
  f.seed = 9;
  f.restart = 4;
  tavtest::TestCoefficients coef;
  return tavtest::makeBaselineJpeg(f, &coef);
}

// The index of a stream, built by a whole decode.
struct Index {
  tav_qjx_JpegMap map;
  explicit Index(const Bytes &jpeg) {
    tav_qjx_construct_JpegMap(&map, nullptr);
    tavtest::MemDecoder md(jpeg, 0);
    EXPECT_EQ(0u, tav_qjx_JpegDec_setMode(&md.dec, 3, &map, 2));
    EXPECT_EQ(0u, tav_qjx_JpegDec_header(&md.dec, &md.mem.head));
    EXPECT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&md.dec));
    EXPECT_EQ(0u, tav_qjx_JpegDec_begin(&md.dec, 255, 0, 0));
    EXPECT_EQ(0u, tav_qjx_JpegDec_read(&md.dec, nullptr, 0, 0));
  }
  ~Index() { tav_qjx_destruct_JpegMap(&map); }
};

struct Job {
  uint32_t format = TAV_QJX_RGB888;
  int32_t dither = 0;
  uint32_t rotation = 0, algorithm = 1;
  int32_t sx = 32768, sy = 32768;
  int64_t ox = 0, oy = 0;
  int outW = 0, outH = 0;  // output image
  tav_qjx_Rect clip{};
};

// Output pixels (r, g, b or y, u, v, as the format stores them): compared
// channel by channel.
int maxDifference(const tavtest::OutImage &a, const tavtest::OutImage &b, uint32_t format, int rowLimit = 1 << 30) {
  int worst = 0;
  for (int p = 0; p < a.planeCount; ++p)
    for (int y = 0; y < std::min(a.rows[p], rowLimit); ++y)
      for (int x = 0; x < a.rowBytes[p]; ++x) {
        int va = a.planes[p][size_t(y) * a.rowBytes[p] + x], vb = b.planes[p][size_t(y) * b.rowBytes[p] + x];
        if (format == TAV_QJX_RGB565 && (x & 1) == 0) {  // one RGB565 pixel: its three fields
          const int pa = va | a.planes[p][size_t(y) * a.rowBytes[p] + x + 1] << 8;
          const int pb = vb | b.planes[p][size_t(y) * b.rowBytes[p] + x + 1] << 8;
          worst = std::max({worst, std::abs((pa >> 11) - (pb >> 11)), std::abs(((pa >> 5) & 63) - ((pb >> 5) & 63)),
                            std::abs((pa & 31) - (pb & 31))});
          ++x;
          continue;
        }
        worst = std::max(worst, std::abs(va - vb));
      }
  return worst;
}

struct Drawn {
  std::unique_ptr<tavtest::OutImage> out;
  tav_qjx_JpegDrawer dr{};
  int runs = 0;
};

// The drawer's picture (decoder mode 1, or 5 through the index); afterBegin
// looks into the decoder once the drawing has begun.
void draw(const Bytes &jpeg, const Job &j, const tav_qjx_JpegMap *index, Drawn *res,
          void (*afterBegin)(tav_qjx_JpegDec *) = nullptr) {
  tavtest::MemDecoder md(jpeg, 0);
  tav_qjx_JpegDec &d = md.dec;
  if (index != nullptr) {
    ASSERT_EQ(0u, tav_qjx_JpegDec_setMode(&d, 5, const_cast<tav_qjx_JpegMap *>(index), 0));
  }
  ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d, &md.mem.head));
  ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d));
  md.env.ditherAmplitude = j.dither;
  tav_qjx_JpegDrawer &dr = res->dr;
  ASSERT_EQ(0u, tav_qjx_construct_JpegDrawer(&dr, &md.env));
  dr.rotation = j.rotation;
  dr.ditherAmplitude = j.dither;
  // The strip as wide as the decoded picture: narrower than its MCU-widened
  // source area whenever the width is not a multiple of the MCU width.
  ASSERT_EQ(0u, tav_qjx_JpegDrawer_init(&dr, j.format, d.width, 0));
  ASSERT_EQ(0u, tav_qjx_JpegDrawer_setExpAlgo(&dr, j.algorithm));
  const tav_qjx_Rect outRect = {0, 0, j.outW, j.outH};
  ASSERT_EQ(0u, tav_qjx_JpegDrawer_setOutputSize(&dr, j.outW, j.outH, &outRect));
  ASSERT_EQ(0u, tav_qjx_JpegDrawer_begin(&dr, j.outW, j.outH, &d, j.sx, j.sy, j.ox, j.oy, &j.clip));
  if (afterBegin != nullptr) afterBegin(&d);
  res->out = std::make_unique<tavtest::OutImage>(&md.env, j.format, j.outW, j.outH);
  int lastProgress = 0;
  while (dr.progress < 32768) {
    ASSERT_EQ(0u, tav_qjx_JpegDrawer_run(&dr, &res->out->img));
    ASSERT_GE(dr.progress, lastProgress);
    lastProgress = dr.progress;
    ASSERT_LT(++res->runs, 1 << 20);
  }
  ASSERT_EQ(0u, tav_qjx_JpegDrawer_run(&dr, &res->out->img)) << "a run after the end does nothing";
  ASSERT_EQ(0u, tav_qjx_JpegDrawer_end(&dr));
  ASSERT_TRUE(res->out->guardsIntact());
  tav_qjx_destruct_JpegDrawer(&dr);
}

// The reference: the IDCT scale and residual scales by their definition, the
// whole picture decoded at that scale and drawn in one expander call into the
// clip rectangle.
std::unique_ptr<tavtest::OutImage> reference(const Bytes &jpeg, const Job &j) {
  int k = 0;
  while (k < 3 && std::max(j.sx, j.sy) <= (32768 >> (k + 1))) ++k;
  const uint32_t stripFormat = j.format == 0 && j.dither > 0 ? 1u : j.format;
  tavtest::MemDecoder md(jpeg, 0);
  EXPECT_EQ(0u, tav_qjx_JpegDec_header(&md.dec, &md.mem.head));
  EXPECT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&md.dec));
  EXPECT_EQ(0u, tav_qjx_JpegDec_begin(&md.dec, stripFormat, uint32_t(k), 0));
  tavtest::OutImage whole(&md.env, stripFormat, md.dec.outputWidth, md.dec.outputHeight);
  EXPECT_EQ(0u, tav_qjx_JpegDec_read(&md.dec, &whole.img, 0, 0));
  md.env.ditherAmplitude = j.dither;
  auto out = std::make_unique<tavtest::OutImage>(&md.env, j.format, j.outW, j.outH);
  tav_qjx_ImageSizeExpander e;
  tav_qjx_construct_ImageSizeExpander(&e, &md.env);
  e.rotation = j.rotation;
  e.dither = stripFormat != j.format ? j.dither : 0;
  EXPECT_EQ(0u, tav_qjx_ImageSizeExpander_init(&e, stripFormat, int32_t(j.algorithm), 0));
  const int32_t rx = j.sx << k, ry = j.sy << k;
  e.srcWidth = whole.img.width;
  e.srcHeight = whole.img.height;
  e.alignWidth = int32_t((j.clip.x1 - j.clip.x0) / (rx / 32768.0) + 0.5);
  e.alignHeight = int32_t((j.clip.y1 - j.clip.y0) / (ry / 32768.0) + 0.5);
  const int32_t rect[4] = {j.clip.x0, j.clip.y0, j.clip.x1, j.clip.y1};
  const bool odd = (j.rotation & 1) != 0;
  tav_qjx_ImageSizeExpander_expand2(&e, &out->img, &whole.img, rect, odd ? ry : rx, odd ? rx : ry, j.ox, j.oy, 3);
  return out;
}

// Rows and columns of the output the picture covers, in the unrotated space.
void extent(int w, int h, const Job &j, int *ew, int *eh) {
  int k = 0;
  while (k < 3 && std::max(j.sx, j.sy) <= (32768 >> (k + 1))) ++k;
  const int dw = (w + ((1 << k) >> 1)) >> k, dh = (h + ((1 << k) >> 1)) >> k;
  *ew = int((int64_t(dw) * (int64_t(j.sx) << k) + j.ox) >> 15);
  *eh = int((int64_t(dh) * (int64_t(j.sy) << k) + j.oy) >> 15);
}

TEST(Drawer, ScaleChoice) {
  const Bytes jpeg = picture(150, 110);
  struct Case {
    int32_t sx, sy;
    uint32_t k;
    int32_t rx, ry;
  } cases[] = {{32768, 32768, 0, 32768, 32768}, {10000, 10000, 1, 20000, 20000}, {4000, 4000, 3, 32000, 32000},
               {65536, 65536, 0, 65536, 65536}, {16384, 8192, 1, 32768, 16384},  {2000, 2000, 3, 16000, 16000}};
  for (const Case &c : cases) {
    tavtest::MemDecoder md(jpeg, 0);
    ASSERT_EQ(0u, tav_qjx_JpegDec_header(&md.dec, &md.mem.head));
    ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&md.dec));
    tav_qjx_JpegDrawer dr;
    tav_qjx_construct_JpegDrawer(&dr, &md.env);
    ASSERT_EQ(0u, tav_qjx_JpegDrawer_init(&dr, TAV_QJX_RGB888, 150, 0));
    const tav_qjx_Rect clip = {0, 0, 1000, 1000};
    ASSERT_EQ(0u, tav_qjx_JpegDrawer_begin(&dr, 1000, 1000, &md.dec, c.sx, c.sy, 0, 0, &clip));
    EXPECT_EQ(c.k, md.dec.scale) << c.sx;
    EXPECT_EQ(c.rx, dr.scaleX) << c.sx;
    EXPECT_EQ(c.ry, dr.scaleY) << c.sx;
    EXPECT_EQ((1 << 30) / c.rx, dr.recipX);
    tav_qjx_destruct_JpegDrawer(&dr);
  }
  tav_qjx_JpegDrawer dr;
  tav_qjx_construct_JpegDrawer(&dr, nullptr);
  EXPECT_EQ(0x80000010u, tav_qjx_JpegDrawer_init(&dr, 40, 16, 0));
  tav_qjx_destruct_JpegDrawer(&dr);
}

TEST(Drawer, EqualsDecodeThenResize) {
  const int w = 150, h = 110;  // taller than a strip at every scale; width not a multiple of 16
  const Bytes jpeg = picture(w, h);
  const Index index(jpeg);
  struct Scale {
    int32_t sx, sy;
  } scales[] = {{32768, 32768}, {65536, 65536}, {45000, 45000}, {16384, 16384}, {10000, 12000},
                {4096, 4096},   {3000, 3000},   {2500, 2500},   {20000, 9000}};
  int cases = 0;
  for (uint32_t format = 0; format < 30; ++format)
    for (int dither : {0, 25}) {
      if (dither != 0 && format != 0) continue;
      for (const Scale &s : scales)
        for (uint32_t rotation = 0; rotation < 4; ++rotation) {
          ++cases;
          if (cases % 3 != 0 && format != 0 && format != 1 && format != 25) continue;  // a sample of the rest
          Job j;
          j.format = format;
          j.dither = dither;
          j.rotation = rotation;
          // Bilinear where the strips' centre alignment is exact (below).
          const bool whole = (s.sx == s.sy) && (s.sx == 32768 || s.sx == 65536 || s.sx == 16384 || s.sx == 4096);
          j.algorithm = whole && cases % 2 ? 1 : 0;
          j.sx = s.sx;
          j.sy = s.sy;
          j.ox = j.algorithm ? 0 : (cases % 5) * 7000;  // sub-pixel offsets
          j.oy = j.algorithm ? 0 : (cases % 7) * 4500;
          int ew, eh;
          extent(w, h, j, &ew, &eh);
          const bool odd = rotation & 1;
          if (j.algorithm == 0) {
            // Nearest: a crop inside the picture's extent (unrotated space) in
            // a larger output, every other case the whole extent.
            j.outW = (odd ? eh : ew) + 3;
            j.outH = (odd ? ew : eh) + 2;
            j.clip = cases % 4 == 0 ? tav_qjx_Rect{ew / 5, eh / 4, ew - ew / 7, eh - eh / 3}
                                    : tav_qjx_Rect{1, 1, ew - 1, eh - 1};
          } else {
            // Bilinear positions are centre-aligned over the full source size
            // and the output's size; strip after strip they follow the
            // picture's rows only where the two stand in the ratio of the
            // scale: the whole output at scales whose source size is whole.
            j.outW = odd ? eh : ew;
            j.outH = odd ? ew : eh;
            j.clip = {0, 0, ew, eh};
          }
          if (j.clip.x1 <= j.clip.x0 + 1 || j.clip.y1 <= j.clip.y0 + 1) continue;
          SCOPED_TRACE("format " + std::to_string(format) + " dither " + std::to_string(dither) + " scale " +
                       std::to_string(s.sx) + "/" + std::to_string(s.sy) + " rotation " + std::to_string(rotation));
          const auto ref = reference(jpeg, j);
          for (const tav_qjx_JpegMap *map : {static_cast<const tav_qjx_JpegMap *>(nullptr), &index.map}) {
            if (map != nullptr && cases % 4 != 0) continue;
            Drawn got;
            draw(jpeg, j, map, &got);
            ASSERT_TRUE(got.out != nullptr);
            // Whole 8 x 8 blocks at full scale are converted by vector kernels
            // where the image has room for them and by scalar code elsewhere,
            // which differ by one step by design; the strip's last block row
            // takes the scalar code, the whole picture the kernel.
            const int tolerance = format <= 14 && std::max(s.sx, s.sy) > 16384 ? 1 : 0;
            ASSERT_LE(maxDifference(*got.out, *ref, format), tolerance) << (map ? "through the index" : "plain");
          }
        }
    }
}

// The empty destination and the very tall output: progress reaches 32768
// in 64-bit arithmetic and a run after the end does nothing.
TEST(Drawer, EmptyDestinationAndTallOutputs) {
  const Bytes jpeg = picture(40, 30);
  {
    Job j;
    j.outW = 40;
    j.outH = 30;
    j.clip = {50, 0, 60, 10};  // right of the picture
    Drawn got;
    draw(jpeg, j, nullptr, &got);
    EXPECT_EQ(1, got.runs);
    for (uint8_t b : got.out->planes[0]) ASSERT_EQ(tavtest::kFill, b);
  }
  // A strip of no width draws nothing and finishes.
  {
    tavtest::MemDecoder md(jpeg, 0);
    ASSERT_EQ(0u, tav_qjx_JpegDec_header(&md.dec, &md.mem.head));
    ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&md.dec));
    tav_qjx_JpegDrawer dr;
    tav_qjx_construct_JpegDrawer(&dr, &md.env);
    ASSERT_EQ(0u, tav_qjx_JpegDrawer_init(&dr, TAV_QJX_RGB888, 0, 0));
    tavtest::OutImage out(&md.env, TAV_QJX_RGB888, 40, 30);
    const tav_qjx_Rect clip = {0, 0, 40, 30};
    ASSERT_EQ(0u, tav_qjx_JpegDrawer_begin(&dr, 40, 30, &md.dec, 32768, 32768, 0, 0, &clip));
    ASSERT_EQ(0u, tav_qjx_JpegDrawer_run(&dr, &out.img));
    EXPECT_EQ(32768, dr.progress);
    for (uint8_t b : out.planes[0]) ASSERT_EQ(tavtest::kFill, b);
    tav_qjx_destruct_JpegDrawer(&dr);
  }
  // 100 rows drawn 720 times as high: 72000 output rows in several runs,
  // progress rising all the way.
  const Bytes tall = picture(40, 100);
  Job j;
  j.format = TAV_QJX_RGB565;
  j.sx = 800;
  j.sy = 720 * 32768;
  j.outW = 1;
  j.outH = 72000;
  j.clip = {0, 0, 1, 72000};
  Drawn got;
  draw(tall, j, nullptr, &got);
  EXPECT_GE(got.runs, 3);
  // The expander's Q15 row positions are 32-bit: rows from 65536 on are
  // compared in neither.
  const auto ref = reference(tall, j);
  EXPECT_EQ(0, maxDifference(*got.out, *ref, j.format, 65536));
}

// Calls of the decoder's output functions (an MCU, or a pixel row of a
// gathered MCU row, written out), counted through wrappers put in after
// begin.
int64_t gOutputCalls = 0;
tav_qjx_JpegDecToImageFunc gToImage = nullptr;
tav_qjx_JpegDecToImageRowFunc gToImageRow = nullptr;
tav_qjx_Status countedToImage(tav_qjx_Image *image, uint8_t *const luma[4], uint8_t *const cb[4], uint8_t *const cr[4],
                              const tav_qjx_Rect *rect, int32_t h0, int32_t v0, int32_t h1, int32_t v1, int32_t h2,
                              int32_t v2, uint32_t scale, const uint8_t *clamp) {
  ++gOutputCalls;
  return gToImage(image, luma, cb, cr, rect, h0, v0, h1, v1, h2, v2, scale, clamp);
}
tav_qjx_Status countedToImageRow(tav_qjx_Image *image, int32_t x, int32_t y, int32_t n, const uint8_t *luma,
                                 const uint8_t *cb, const uint8_t *cr, const uint8_t *clamp) {
  ++gOutputCalls;
  return gToImageRow(image, x, y, n, luma, cb, cr, clamp);
}
void countOutputCalls(tav_qjx_JpegDec *dec) {
  gOutputCalls = 0;
  gToImage = dec->toImage;
  gToImageRow = dec->toImageRow;
  dec->toImage = countedToImage;
  if (dec->toImageRow != nullptr) dec->toImageRow = countedToImageRow;
}

// A small picture's data under a frame header that declares 4096 x 4096:
// past the end of the data the picture is grey. Drawn at 1/8 (the decoder's
// 512 x 512 into an output of that size, bilinear) and fitted into 96 x 96
// (nearest), whole, its left half only (the strip's rows then move fewer
// columns than the decoder writes, and keep the data's first rows in the
// others) or turned, it equals the reference exactly, and in the packed
// formats the grey rows cost no output calls once the strip rows they would
// go to hold grey rows: a bounded number of MCU rows are written out, not
// all 256 of the frame. So are those of 4:2:2 planes, whose chroma rows are
// picture rows too, and of 4:2:0 planes, whose chroma rows pair them.
TEST(Drawer, RowsPastTheEndOfTheDataAreNotWrittenOutOneByOne) {
  tavtest::TestFrame f;
  f.width = 160;
  f.height = 48;
  f.seed = 5;
  tavtest::TestCoefficients coef;
  Bytes jpeg = tavtest::makeBaselineJpeg(f, &coef);
  const long sof = tavtest::findMarker(jpeg, 0xC0);
  ASSERT_GT(sof, 0);
  for (int i : {3, 4, 5, 6}) jpeg[size_t(sof) + i] = i == 3 || i == 5 ? 0x10 : 0x00;  // 4096 x 4096
  const int mcuColumns = 4096 / 16;
  struct Case {
    uint32_t format;
    bool bounded;  // grey rows passed over
    int32_t scale;
    int out;
    uint32_t algorithm;
    int clipWidth = 0;  // 0: the whole output
    uint32_t rotation = 0;
  } cases[] = {{TAV_QJX_RGB888, true, 4096, 512, 1},        {TAV_QJX_YUV444_YUV, true, 4096, 512, 1},
               {TAV_QJX_RGB565, true, 768, 96, 0},          {TAV_QJX_RGB888, true, 768, 96, 0},
               {TAV_QJX_YUV420_SEMIPLANAR, true, 768, 96, 0}, {TAV_QJX_YUV444_YUV, true, 768, 96, 1, 48},
               {TAV_QJX_RGB888, true, 4096, 512, 0, 200},   {TAV_QJX_YUV444_YUV, true, 768, 96, 1, 48, 1},
               {TAV_QJX_RGB888, true, 768, 96, 0, 0, 3},     {TAV_QJX_YVU422_SEMIPLANAR, true, 768, 96, 1, 48},
               {TAV_QJX_YUV422_PLANAR, true, 768, 96, 0, 0, 1},     {TAV_QJX_YUV420_PLANAR, true, 768, 96, 1, 48},
               {TAV_QJX_YVU420_SEMIPLANAR, true, 4096, 512, 1}, {TAV_QJX_YUV420_PLANAR, true, 4096, 512, 0, 200, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + " scale " + std::to_string(c.scale) + " clip " +
                 std::to_string(c.clipWidth) + " rotation " + std::to_string(c.rotation));
    Job j;
    j.format = c.format;
    j.algorithm = c.algorithm;
    j.rotation = c.rotation;
    j.sx = j.sy = c.scale;
    j.outW = j.outH = c.out;
    j.clip = {0, 0, c.clipWidth > 0 ? c.clipWidth : c.out, c.out};
    Drawn got;
    draw(jpeg, j, nullptr, &got, countOutputCalls);
    ASSERT_TRUE(got.out != nullptr);
    const auto ref = reference(jpeg, j);
    EXPECT_EQ(0, maxDifference(*got.out, *ref, c.format));
    if (c.bounded) {
      EXPECT_LT(gOutputCalls, 64 * mcuColumns);
    }
  }
}

}  // namespace
