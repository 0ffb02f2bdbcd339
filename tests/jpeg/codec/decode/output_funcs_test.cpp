// Decoder output classes: colour examples, sample addressing against an ideal
// replicated sampling for every path, writes bounded by the MCU cell and the
// planes for every format, and the per-layout chroma rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "jpeg/base/tav_qjx_image_helpers.h"
#include "jpeg/codec/output_funcs_testutil.h"

namespace {

using tavtest::Mcu;
using tavtest::OutClass;
using tavtest::OutImage;

struct Env {
  tav_qjx_Environment env;
  tavtest::Clamp clamp;
  explicit Env(bool q15 = true) {
    tav_qjx_construct_Environment(&env, nullptr, 0);
    tavtest::neutralTone(&env, q15);
  }
};

struct Sampling {
  int32_t f[6];  // H0, V0, H1, V1, H2, V2
  bool fast() const { return f[0] <= 2 && f[1] <= 2 && f[2] <= 1 && f[3] <= 1 && f[4] <= 1 && f[5] <= 1; }
  int hmax() const { return std::max({f[0], f[2], f[4]}); }
  int vmax() const { return std::max({f[1], f[3], f[5]}); }
};
const Sampling kSamplings[] = {
    {{1, 1, 1, 1, 1, 1}}, {{2, 1, 1, 1, 1, 1}}, {{1, 2, 1, 1, 1, 1}}, {{2, 2, 1, 1, 1, 1}},
    {{1, 1, 0, 0, 0, 0}},  // one component: grey chroma blocks
    {{4, 1, 1, 1, 1, 1}}, {{1, 4, 1, 1, 1, 1}}, {{2, 2, 2, 1, 2, 1}}, {{2, 2, 1, 2, 1, 2}},
    {{1, 1, 1, 2, 1, 2}}, {{2, 1, 2, 1, 1, 1}},
};

tav_qjx_Status call(const OutClass &cls, bool fast, tav_qjx_Image *img, Mcu &m, const tav_qjx_Rect &r,
                    const Sampling &s, uint32_t scale, const uint8_t *clamp) {
  return (fast ? cls.fast : cls.all)(img, m.ptr[0], m.ptr[1], m.ptr[2], &r, s.f[0], s.f[1], s.f[2], s.f[3], s.f[4],
                                     s.f[5], scale, clamp);
}

int shiftOf(int f) { return f >= 4 ? 2 : (f >= 2 ? 1 : 0); }

// The sample of component c that covers MCU-local output pixel (X, Y).
uint8_t ideal(const Mcu &m, const Sampling &s, int c, int X, int Y, uint32_t scale) {
  const int bs = 8 >> scale, hc = s.f[2 * c], vc = s.f[2 * c + 1];
  const int cx = X >> (shiftOf(s.hmax()) - shiftOf(hc)), cy = Y >> (shiftOf(s.vmax()) - shiftOf(vc));
  const int blk = (cy / bs) * hc + cx / bs;
  return m.blocks[c][blk][8 * (cy % bs) + cx % bs];
}

void rgbRef(int y, int cb, int cr, int out[3]) {
  const int t = y * 32768, u = cb - 128, v = cr - 128;
  const int r = (t + 45941 * v) >> 15, g = (t - 11272 * u - 23396 * v) >> 15, b = (t + 58065 * u) >> 15;
  out[0] = std::clamp(r, 0, 255);
  out[1] = std::clamp(g, 0, 255);
  out[2] = std::clamp(b, 0, 255);
}

TEST(OutputFuncs, ColourExamples) {
  Env e;
  struct Case {
    int y, cb, cr, r, g, b;
  };
  const Case cases[] = {{128, 128, 128, 128, 128, 128}, {0, 128, 0, 0, 91, 0}, {100, 200, 50, 0, 130, 227},
                        {255, 255, 255, 255, 120, 255}, {77, 128, 128, 77, 77, 77}};
  for (const Case &c : cases) {
    Mcu m;
    m.fill(uint8_t(c.y), uint8_t(c.cb), uint8_t(c.cr));
    const Sampling s = kSamplings[0];
    const tav_qjx_Rect r = {0, 0, 4, 4};
    OutImage rgb(&e.env, TAV_QJX_RGB888, 4, 4), bgra(&e.env, TAV_QJX_BGRA8888, 4, 4), p565(&e.env, 0, 4, 4);
    call(tavtest::outClassFor(1, false), true, &rgb.img, m, r, s, 1, e.clamp.zero());
    call(tavtest::outClassFor(3, false), true, &bgra.img, m, r, s, 1, e.clamp.zero());
    call(tavtest::outClassFor(0, false), true, &p565.img, m, r, s, 1, e.clamp.zero());
    const uint8_t *p = rgb.row(0, 3) + 9, *q = bgra.row(0, 3) + 12;
    EXPECT_EQ(p[0], c.r);
    EXPECT_EQ(p[1], c.g);
    EXPECT_EQ(p[2], c.b);
    EXPECT_EQ(q[2], c.r);
    EXPECT_EQ(q[1], c.g);
    EXPECT_EQ(q[0], c.b);
    EXPECT_EQ(q[3], 255);
    const unsigned px = p565.row(0, 3)[6] | p565.row(0, 3)[7] << 8;
    EXPECT_EQ(px, unsigned((c.r & 0xF8) << 8 | (c.g & 0xFC) << 3 | c.b >> 3));
    if (c.y == 100) {
      EXPECT_EQ(px, 0x041Cu);
    }
  }
}

// Every path places and replicates samples as the ideal sampling says, for
// MCUs inside the image and cut by each of its edges.
TEST(OutputFuncs, SampleAddressingMatchesIdealSampling) {
  Env rgbEnv(true), yuvEnv(false);
  const uint32_t formats[] = {TAV_QJX_RGB888, TAV_QJX_BGRA8888, TAV_QJX_YUV444_YUV};
  uint32_t seed = 1;
  for (const Sampling &s : kSamplings)
    for (uint32_t scale = 0; scale < 4; ++scale)
      for (int fast = 0; fast < 2; ++fast) {
        if (fast && !s.fast()) continue;
        const int W = (8 * s.hmax()) >> scale, H = (8 * s.vmax()) >> scale;
        const int places[][2] = {{0, 0}, {W, 2}, {-4, -2}, {30 - W / 2, 24 - H / 2}, {-2 * W, 0}};
        for (uint32_t fmt : formats) {
          Env &e = fmt == TAV_QJX_YUV444_YUV ? yuvEnv : rgbEnv;
          for (const auto &pl : places) {
            Mcu m;
            m.fillRandom(seed++);
            OutImage out(&e.env, fmt, 31, 25);
            const tav_qjx_Rect r = {pl[0], pl[1], pl[0] + W, pl[1] + H};
            call(tavtest::outClassFor(fmt, false), fast, &out.img, m, r, s, scale, e.clamp.zero());
            ASSERT_TRUE(out.guardsIntact());
            const int bpp = fmt == TAV_QJX_BGRA8888 ? 4 : 3;
            for (int y = 0; y < 25; ++y)
              for (int x = 0; x < 31; ++x) {
                const uint8_t *p = out.row(0, y) + bpp * x;
                const bool in = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                if (!in) {
                  for (int k = 0; k < bpp; ++k) ASSERT_EQ(p[k], tavtest::kFill) << x << "," << y;
                  continue;
                }
                const int X = x - r.x0, Y = y - r.y0;
                const int yv = ideal(m, s, 0, X, Y, scale), cb = ideal(m, s, 1, X, Y, scale),
                          cr = ideal(m, s, 2, X, Y, scale);
                if (fmt == TAV_QJX_YUV444_YUV) {
                  ASSERT_EQ(p[0], yv);
                  ASSERT_EQ(p[1], cb);
                  ASSERT_EQ(p[2], cr);
                  continue;
                }
                int ref[3];
                rgbRef(yv, cb, cr, ref);
                const int got[3] = {p[bpp == 3 ? 0 : 2], p[1], p[bpp == 3 ? 2 : 0]};
                // Whole blocks through the vector kernels may lift green by one.
                const int lift = (fast && scale == 0) ? 1 : 0;
                ASSERT_EQ(got[0], ref[0]) << "scale " << scale << " fast " << fast << " at " << x << "," << y;
                ASSERT_GE(got[1], ref[1]);
                ASSERT_LE(got[1], ref[1] + lift);
                ASSERT_EQ(got[2], ref[2]);
                if (bpp == 4) {
                  ASSERT_EQ(p[3], 255);
                }
              }
          }
        }
      }
}

// The layouts with one chroma pair per two pixels, through toImageFast at
// pair-aligned places: luma (toned only where the layout tones it) at every
// pixel; each pair's U and V the mean of its two pixels' samples, rounded down
// (equal samples where chroma is subsampled), taken from the even row for 4:2:0.
TEST(OutputFuncs, PairLayoutsMatchIdealSampling) {
  Env e(false);
  for (int v = 0; v < 256; ++v) e.env.toneTable[v] = uint32_t(255 - v);
  uint32_t seed = 500;
  for (uint32_t fmt = 15; fmt <= 28; ++fmt)
    for (int si = 0; si < 5; ++si) {
      const Sampling &s = kSamplings[si];
      for (uint32_t scale = 0; scale < 3; ++scale) {
        const int W = (8 * s.hmax()) >> scale, H = (8 * s.vmax()) >> scale;
        const int places[][2] = {{0, 0}, {W, 2}, {-4, -2}, {(30 - W / 2) & ~1, (24 - H / 2) & ~1}};
        for (const auto &pl : places) {
          Mcu m;
          m.fillRandom(seed++);
          OutImage out(&e.env, fmt, 31, 25);
          const tav_qjx_Rect r = {pl[0], pl[1], pl[0] + W, pl[1] + H};
          call(tavtest::outClassFor(fmt, false), true, &out.img, m, r, s, scale, e.clamp.zero());
          ASSERT_TRUE(out.guardsIntact());
          const bool c420 = fmt == 25 || fmt == 26 || fmt == 28, toned = fmt == 24 || fmt >= 26;
          const int aw = int(out.img.allocWidth), ah = int(out.img.allocHeight);
          uint32_t iy0 = 0, iy1 = 2, iu = 1, iv = 3;
          tav_qjx_ImageYuv422Interleaved_getYuvIndex(&iy0, &iy1, &iu, &iv, fmt);
          for (int y = std::max(r.y0, 0); y < std::min(r.y1, ah); ++y)
            for (int x = std::max(r.x0, 0); x < std::min(r.x1, aw); x += 2) {
              const int X = x - r.x0, Y = y - r.y0;
              for (int k = 0; k < 2; ++k) {
                const int yv = ideal(m, s, 0, X + k, Y, scale);
                const uint8_t want = uint8_t(toned ? 255 - yv : yv);
                const uint8_t got = fmt <= 22 ? out.row(0, y)[2 * x + (k ? iy1 : iy0)] : out.row(0, y)[x + k];
                ASSERT_EQ(got, want) << "format " << fmt << " luma at " << x + k << "," << y;
              }
              if (c420 && (y & 1) != 0) continue;
              const int u = (ideal(m, s, 1, X, Y, scale) + ideal(m, s, 1, X + 1, Y, scale)) >> 1;
              const int w = (ideal(m, s, 2, X, Y, scale) + ideal(m, s, 2, X + 1, Y, scale)) >> 1;
              const int cy = c420 ? y >> 1 : y;
              int gu, gv;
              if (fmt <= 22) {
                gu = out.row(0, y)[2 * x + iu];
                gv = out.row(0, y)[2 * x + iv];
              } else if (fmt == 23 || fmt == 25) {
                gu = out.row(1, cy)[x >> 1];
                gv = out.row(2, cy)[x >> 1];
              } else {
                const bool vFirst = fmt == 27 || fmt == 28;
                gu = out.row(1, cy)[x + (vFirst ? 1 : 0)];
                gv = out.row(1, cy)[x + (vFirst ? 0 : 1)];
              }
              ASSERT_EQ(gu, u) << "format " << fmt << " sampling " << si << " scale " << scale << " U at " << x << ","
                               << y;
              ASSERT_EQ(gv, w) << "format " << fmt << " sampling " << si << " scale " << scale << " V at " << x << ","
                               << y;
            }
        }
      }
    }
}

// The pixels a byte of an output plane belongs to: [x0, x1) x [y0, y1).
struct Span {
  int x0, x1, y0, y1;
};
Span spanOf(const OutImage &o, int plane, size_t off) {
  const uint32_t f = o.img.format;
  const int y = int(off / size_t(o.rowBytes[plane])), b = int(off % size_t(o.rowBytes[plane]));
  const bool c420 = f == 25 || f == 26 || f == 28;
  if (plane == 0) {
    if (f >= 15 && f <= 22) return {2 * (b / 4), 2 * (b / 4) + 2, y, y + 1};
    if (f >= 23 && f <= 28) return {b, b + 1, y, y + 1};
    const int bpp = f == 0 ? 2 : (f <= 2 || f == 29 ? 3 : 4);
    return {b / bpp, b / bpp + 1, y, y + 1};
  }
  const int px = (f == 23 || f == 25) ? 2 * b : 2 * (b / 2);
  return {px, px + 2, c420 ? 2 * y : y, c420 ? 2 * y + 2 : y + 1};
}

// Decodes a random picture MCU by MCU like the decoder's row reader (clear of
// the edge MCUs' cells, rectangles with x1 rounded up to even), into exactly
// sized planes: every byte written belongs to a pixel of the MCU's cell inside
// the image (or to the padding row of an odd-height 4:2:0 image).
TEST(OutputFuncs, WritesStayInsideCellsAndPlanes) {
  Env rgbEnv(true), yuvEnv(false);
  rgbEnv.env.ditherAmplitude = 200;
  const int sizes[][2] = {{13, 7}, {17, 9}, {1, 1}};
  const int offsets[][2] = {{0, 0}, {-3, -1}, {5, 2}};
  uint32_t seed = 7;
  for (uint32_t fmt = 0; fmt < 30; ++fmt)
    for (int dither = 0; dither < (fmt == 0 ? 2 : 1); ++dither) {
      const OutClass cls = tavtest::outClassFor(fmt, dither != 0);
      Env &e = tavtest::isYuvFormat(fmt) ? yuvEnv : rgbEnv;
      for (const Sampling &s : kSamplings)
        for (uint32_t scale = 0; scale < 4; ++scale)
          for (int fast = 0; fast < 2; ++fast) {
            if (fast && !s.fast()) continue;
            for (const auto &sz : sizes)
              for (const auto &of : offsets) {
                const int mw = 8 * s.hmax(), mh = 8 * s.vmax();
                const int half = (1 << scale) >> 1;
                const int ow = (sz[0] + half) >> scale, oh = (sz[1] + half) >> scale;
                const int W = mw >> scale, H = mh >> scale;
                const int cols = (sz[0] - 1) / mw + 1, rows = (sz[1] - 1) / mh + 1;
                OutImage out(&e.env, fmt, std::max(ow + of[0], 1), std::max(oh + of[1], 1));
                Mcu m;
                m.fillRandom(seed++);
                for (int my = 0; my < rows; ++my)
                  for (int mx = 0; mx < cols; ++mx) {
                    const int w = mx == cols - 1 ? ((ow - 1) & (W - 1)) + 1 : W;
                    const int h = my == rows - 1 ? ((oh - 1) & (H - 1)) + 1 : H;
                    tav_qjx_Rect r = {W * mx + of[0], H * my + of[1], 0, 0};
                    r.x1 = r.x0 + w;
                    r.y1 = r.y0 + h;
                    const tav_qjx_Rect cell = {std::clamp(r.x0, 0, out.img.width), std::clamp(r.y0, 0, out.img.height),
                                               std::clamp(r.x0 + W, 0, out.img.width),
                                               std::clamp(r.y0 + H, 0, out.img.height)};
                    std::vector<uint8_t> before[3];
                    for (int p = 0; p < out.planeCount; ++p) before[p] = out.planes[p];
                    if ((mx == cols - 1 || my == rows - 1) && cell.x0 < cell.x1 && cell.y0 < cell.y1)
                      cls.clear(&out.img, &cell);
                    if (r.x1 > 0 && r.y1 > 0 && r.x0 < out.img.width && r.y0 < out.img.height) {
                      tav_qjx_Rect rr = r;
                      rr.x1 = std::min((r.x1 + 1) & ~1, int(out.img.allocWidth));
                      call(cls, fast, &out.img, m, rr, s, scale, e.clamp.zero());
                    }
                    ASSERT_TRUE(out.guardsIntact()) << "format " << fmt << " scale " << scale;
                    const int cx0 = r.x0, cx1 = r.x0 + W, cy0 = r.y0, cy1 = r.y0 + H;
                    for (int p = 0; p < out.planeCount; ++p)
                      for (size_t k = 0; k + tavtest::kGuardBytes < out.planes[p].size(); ++k) {
                        if (out.planes[p][k] == before[p][k]) continue;
                        const Span sp = spanOf(out, p, k);
                        const bool inCell = sp.x0 < cx1 && sp.x1 > cx0 && sp.y0 < cy1 && sp.y1 > cy0;
                        const bool padding = p == 0 && sp.y0 == out.img.height;
                        ASSERT_TRUE(inCell || padding)
                            << "format " << fmt << " sampling " << s.f[0] << "x" << s.f[1] << " scale " << scale
                            << " fast " << fast << " mcu " << mx << "," << my << " plane " << p << " byte " << k;
                      }
                  }
              }
          }
    }
}

// A grayscale picture (chroma blocks of 128) decoded MCU by MCU through the
// gray slot gives the bytes of the three-component paths, for every format at
// every scale, on whole blocks and on blocks cut by the image's edges, with
// the neutral tone and with another one.
TEST(OutputFuncs, GrayPathsGiveTheThreeComponentBytes) {
  const Sampling &s = kSamplings[4];
  const int sizes[][2] = {{40, 24}, {21, 13}, {3, 5}};
  for (int toned = 0; toned < 2; ++toned)
    for (uint32_t fmt = 0; fmt < 30; ++fmt) {
      const bool yuv = tavtest::isYuvFormat(fmt);
      Env e(!yuv);
      if (toned)
        for (int v = 0; v < 256; ++v) e.env.toneTable[v] = uint32_t(v * v / 255) * (yuv ? 1u : 32768u);
      e.env.toneIdentity = toned ? TAV_QJX_TONE_CURVE : (yuv ? TAV_QJX_TONE_IDENTITY : TAV_QJX_TONE_IDENTITY_Q15);
      const OutClass cls = tavtest::outClassFor(fmt, false);
      for (uint32_t scale = 0; scale < 4; ++scale)
        for (const auto &sz : sizes) {
          const int half = (1 << scale) >> 1, W = 8 >> scale;
          const int ow = (sz[0] + half) >> scale, oh = (sz[1] + half) >> scale;
          OutImage a(&e.env, fmt, ow, oh), b(&e.env, fmt, ow, oh);
          uint32_t seed = 77 + scale;
          for (int y0 = 0; y0 < oh; y0 += W)
            for (int x0 = 0; x0 < ow; x0 += W) {
              Mcu m;
              m.fillRandom(seed++);
              for (int c = 1; c < 3; ++c) std::memset(m.ptr[c][0], 128, 64);
              const tav_qjx_Rect r = {x0, y0, std::min((std::min(x0 + W, ow) + 1) & ~1, int(a.img.allocWidth)),
                                      std::min(y0 + W, oh)};
              call(cls, true, &a.img, m, r, s, scale, e.clamp.zero());
              cls.gray(&b.img, m.ptr[0], m.ptr[1], m.ptr[2], &r, 1, 1, 0, 0, 0, 0, scale, e.clamp.zero());
            }
          ASSERT_TRUE(b.guardsIntact());
          for (int p = 0; p < a.planeCount; ++p)
            ASSERT_EQ(a.planes[p], b.planes[p]) << "format " << fmt << " scale " << scale << " size " << sz[0] << "x"
                                                << sz[1] << " plane " << p << " toned " << toned;
        }
    }
}

TEST(OutputFuncs, EighthScaleTakesOnePixelPerBlock) {
  Env e;
  Mcu m;
  m.fillRandom(11);
  const Sampling s = kSamplings[3];  // 2 x 2 luma
  OutImage out(&e.env, TAV_QJX_RGB888, 4, 4);
  const tav_qjx_Rect r = {1, 1, 2, 3};  // one column wide: pixels (1, 1) and (1, 2)
  call(tavtest::outClassFor(1, false), true, &out.img, m, r, s, 3, e.clamp.zero());
  int ref[3];
  rgbRef(m.blocks[0][2][0], m.blocks[1][0][0], m.blocks[2][0][0], ref);
  EXPECT_EQ(out.row(0, 2)[3], ref[0]);
  EXPECT_EQ(out.row(0, 2)[4], ref[1]);
  EXPECT_EQ(out.row(0, 2)[5], ref[2]);
  EXPECT_EQ(out.row(0, 1)[6], tavtest::kFill);  // (2, 1) lies outside the one-column rectangle
}

// The RGB888 class hands a block to the kernel only with 11 columns and rows of
// room, the RGB565 and 32-bit classes with 8. (128, 0, 16) shows the path: the
// kernel gives green 252, the per-pixel path 251.
TEST(OutputFuncs, WholeBlockRoomByFormat) {
  Env e;
  Mcu m;
  m.fill(128, 0, 16);
  const Sampling s = kSamplings[0];
  for (int room : {8, 10, 11}) {
    for (uint32_t fmt : {TAV_QJX_RGB888, TAV_QJX_RGBA8888, TAV_QJX_RGB565}) {
      OutImage out(&e.env, fmt, room, room);
      const tav_qjx_Rect r = {0, 0, 8, 8};
      call(tavtest::outClassFor(fmt, false), true, &out.img, m, r, s, 0, e.clamp.zero());
      const bool kernel = room >= (fmt == TAV_QJX_RGB888 ? 11 : 8);
      const int g = fmt == TAV_QJX_RGB565 ? ((out.row(0, 0)[0] | out.row(0, 0)[1] << 8) >> 5 & 63)
                                          : out.row(0, 0)[1];
      EXPECT_EQ(g, fmt == TAV_QJX_RGB565 ? (kernel ? 252 : 251) >> 2 : (kernel ? 252 : 251))
          << "format " << fmt << " room " << room;
    }
  }
  // A whole block at the picture's edge inside a larger image is written
  // completely by the kernel; at 1/2 the same MCU stops at the rectangle.
  OutImage big(&e.env, TAV_QJX_RGB565, 16, 16);
  const tav_qjx_Rect r = {0, 0, 3, 2};
  call(tavtest::outClassFor(0, false), true, &big.img, m, r, s, 0, e.clamp.zero());
  EXPECT_NE(big.row(0, 7)[14], tavtest::kFill);
  OutImage half(&e.env, TAV_QJX_RGB565, 16, 16);
  call(tavtest::outClassFor(0, false), true, &half.img, m, r, s, 1, e.clamp.zero());
  EXPECT_NE(half.row(0, 1)[4], tavtest::kFill);
  EXPECT_EQ(half.row(0, 1)[6], tavtest::kFill);
  EXPECT_EQ(half.row(0, 2)[0], tavtest::kFill);
}

// 4:2:0 outputs: toImageFast fills the padding row of an odd-height image with
// a copy of the last row; toImageAll and the 1/8 path leave it alone.
TEST(OutputFuncs, OddHeight420PaddingRow) {
  Env e(false);
  for (uint32_t fmt : {TAV_QJX_YUV420_PLANAR, TAV_QJX_YUV420_SEMIPLANAR, TAV_QJX_YVU420_SEMIPLANAR}) {
    for (int path = 0; path < 3; ++path) {
      Mcu m;
      m.fillRandom(fmt * 3 + uint32_t(path));
      OutImage out(&e.env, fmt, 8, 5);  // allocated height 6
      const uint32_t scale = path == 2 ? 3 : 1;
      const tav_qjx_Rect r = {0, 0, 8 >> (scale == 3 ? 2 : 0), 5};
      Sampling s = kSamplings[path == 2 ? 0 : 3];
      call(tavtest::outClassFor(fmt, false), path != 1, &out.img, m, r, s, scale, e.clamp.zero());
      if (path == 0) {
        EXPECT_EQ(0, std::memcmp(out.row(0, 5), out.row(0, 4), 8)) << fmt;
      } else {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(out.row(0, 5)[x], tavtest::kFill) << fmt << " path " << path;
      }
    }
  }
}

// Only the padding row is filled: a picture that ends inside a taller odd-height
// image leaves the rows below it alone.
TEST(OutputFuncs, OnlyThePaddingRowIsCopied) {
  Env e(false);
  Mcu m;
  m.fillRandom(5);
  OutImage out(&e.env, TAV_QJX_YUV420_PLANAR, 8, 7);
  const tav_qjx_Rect r = {0, 0, 8, 5};
  call(tavtest::outClassFor(25, false), true, &out.img, m, r, kSamplings[0], 0, e.clamp.zero());
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out.row(0, 5)[x], tavtest::kFill);
}

// Chroma choices of the layouts with one chroma pair per two pixels.
TEST(OutputFuncs, ChromaPairRules) {
  Env e(false);
  Mcu m;
  for (int i = 0; i < 64; ++i) {
    m.blocks[0][0][i] = uint8_t(i);
    m.blocks[1][0][i] = uint8_t(2 * i);       // Cb: 2 x index
    m.blocks[2][0][i] = uint8_t(200 - 2 * i);  // Cr
  }
  const Sampling s444 = kSamplings[0];
  const tav_qjx_Rect r = {0, 0, 8, 8};
  // toImageFast from 4:4:4 (single-row path): the mean of the pair's two samples.
  OutImage pl(&e.env, TAV_QJX_YUV422_PLANAR, 8, 8);
  call(tavtest::outClassFor(23, false), true, &pl.img, m, r, s444, 0, e.clamp.zero());
  EXPECT_EQ(pl.row(1, 1)[2], (m.blocks[1][0][12] + m.blocks[1][0][13]) >> 1);
  EXPECT_EQ(pl.row(2, 1)[2], (m.blocks[2][0][12] + m.blocks[2][0][13]) >> 1);
  EXPECT_EQ(pl.row(0, 3)[5], 29);  // luma copied
  // toImageAll: the pair's first pixel; semi-planar writes each pixel's own byte.
  OutImage pa(&e.env, TAV_QJX_YUV422_PLANAR, 8, 8), sp(&e.env, TAV_QJX_YVU422_SEMIPLANAR, 8, 8);
  call(tavtest::outClassFor(23, false), false, &pa.img, m, r, s444, 0, e.clamp.zero());
  call(tavtest::outClassFor(27, false), false, &sp.img, m, r, s444, 0, e.clamp.zero());
  EXPECT_EQ(pa.row(1, 1)[2], m.blocks[1][0][12]);
  EXPECT_EQ(sp.row(1, 1)[4], m.blocks[2][0][12]);  // V first: even byte takes Cr of pixel 4
  EXPECT_EQ(sp.row(1, 1)[5], m.blocks[1][0][13]);  // odd byte Cb of pixel 5
  // 4:2:0 semi-planar through toImageAll from full vertical chroma: the odd row's chroma remains.
  OutImage s420(&e.env, TAV_QJX_YUV420_SEMIPLANAR, 8, 8);
  call(tavtest::outClassFor(26, false), false, &s420.img, m, r, s444, 0, e.clamp.zero());
  EXPECT_EQ(s420.row(1, 1)[0], m.blocks[1][0][8 * 3 + 0]);
  // 4:2:2 source through toImageFast into 4:2:0: chroma row k is the source row 2k.
  const Sampling s422 = kSamplings[1];
  const tav_qjx_Rect r2 = {0, 0, 16, 8};
  OutImage p420(&e.env, TAV_QJX_YUV420_PLANAR, 16, 8);
  call(tavtest::outClassFor(25, false), true, &p420.img, m, r2, s422, 0, e.clamp.zero());
  for (int k = 0; k < 4; ++k) EXPECT_EQ(p420.row(1, k)[1], m.blocks[1][0][8 * 2 * k + 1]);
  // Interleaved slots by code: YUYV and UVYY.
  for (uint32_t fmt : {TAV_QJX_YUV422_YUYV, TAV_QJX_YUV422_UVYY}) {
    OutImage il(&e.env, fmt, 16, 8);
    call(tavtest::outClassFor(fmt, false), true, &il.img, m, r2, s422, 0, e.clamp.zero());
    uint32_t y0, y1, u, v;
    tav_qjx_ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, fmt);
    const uint8_t *g = il.row(0, 2) + 4 * 3;  // pixels 6 and 7 of row 2
    EXPECT_EQ(g[y0], m.blocks[0][0][16 + 6]);
    EXPECT_EQ(g[y1], m.blocks[0][0][16 + 7]);
    EXPECT_EQ(g[u], m.blocks[1][0][16 + 3]);
    EXPECT_EQ(g[v], m.blocks[2][0][16 + 3]);
  }
}

TEST(OutputFuncs, EighthScaleLayouts) {
  Env e(false);
  e.env.toneTable[40] = 99;  // toned luma shows where the tone table applies
  Mcu m;
  m.fill(40, 60, 70);
  const Sampling s = kSamplings[1];  // 2 x 1 luma: two pixels per MCU
  const tav_qjx_Rect r = {2, 1, 4, 2};
  struct Case {
    uint32_t fmt;
    int plane, y, x;  // byte to look at
    int value;
  };
  const Case cases[] = {
      {TAV_QJX_YUV422_YUYV, 0, 1, 4, 40},     {TAV_QJX_YUV422_YUYV, 0, 1, 5, 60},
      {TAV_QJX_YUV422_YUYV, 0, 1, 7, 70},     {TAV_QJX_YUV422_PLANAR, 1, 1, 1, 60},
      {TAV_QJX_YUV422_PLANAR, 2, 1, 1, 70},   {TAV_QJX_YUV422_SEMIPLANAR, 0, 1, 2, 99},
      {TAV_QJX_YUV422_SEMIPLANAR, 1, 1, 2, 60}, {TAV_QJX_YUV422_SEMIPLANAR, 1, 1, 3, 70},
      {TAV_QJX_YVU422_SEMIPLANAR, 1, 1, 2, 70}, {TAV_QJX_YUV444_YUV, 0, 1, 6, 99},
      {TAV_QJX_YUV444_YUV, 0, 1, 7, 60},      {TAV_QJX_YUV420_PLANAR, 1, 0, 1, tavtest::kFill},  // odd row
  };
  for (const Case &c : cases) {
    OutImage out(&e.env, c.fmt, 6, 4);
    call(tavtest::outClassFor(c.fmt, false), true, &out.img, m, r, s, 3, e.clamp.zero());
    EXPECT_EQ(out.row(c.plane, c.y)[c.x], c.value) << "format " << c.fmt;
  }
}

TEST(OutputFuncs, ClearsWriteTheFormatsBlack) {
  Env e;
  const tav_qjx_Rect r = {1, 1, 6, 3};  // odd width 5
  OutImage pl(&e.env, TAV_QJX_YUV422_PLANAR, 8, 4), il(&e.env, TAV_QJX_YUV422_UYVY, 8, 4),
      sp(&e.env, TAV_QJX_YUV420_SEMIPLANAR, 8, 4), y444(&e.env, TAV_QJX_YUV444_YUV, 8, 4),
      rgb(&e.env, TAV_QJX_BGR888, 8, 4), d565(&e.env, 0, 8, 4);
  tavtest::outClassFor(23, false).clear(&pl.img, &r);
  tavtest::outClassFor(20, false).clear(&il.img, &r);
  tavtest::outClassFor(26, false).clear(&sp.img, &r);
  tavtest::outClassFor(29, false).clear(&y444.img, &r);
  tavtest::outClassFor(2, false).clear(&rgb.img, &r);
  tavtest::outClassFor(0, true).clear(&d565.img, &r);
  // Planar: 5 >> 1 = 2 chroma samples from x0 >> 1.
  EXPECT_EQ(pl.row(1, 1)[0], 128);
  EXPECT_EQ(pl.row(1, 1)[1], 128);
  EXPECT_EQ(pl.row(1, 1)[2], tavtest::kFill);
  EXPECT_EQ(pl.row(0, 1)[5], 0);
  EXPECT_EQ(pl.row(0, 1)[6], tavtest::kFill);
  // UYVY: 10 bytes from group 0: U Y V Y U Y V Y U Y.
  const uint8_t expect[10] = {128, 0, 128, 0, 128, 0, 128, 0, 128, 0};
  EXPECT_EQ(0, std::memcmp(il.row(0, 2), expect, 10));
  EXPECT_EQ(il.row(0, 2)[10], tavtest::kFill);
  // 4:2:0 semi-planar: chroma only from even rows (row 2 -> chroma row 1), 5 bytes from x0 & ~1.
  EXPECT_EQ(sp.row(1, 0)[0], tavtest::kFill);
  EXPECT_EQ(sp.row(1, 1)[0], 128);
  EXPECT_EQ(sp.row(1, 1)[4], 128);
  EXPECT_EQ(sp.row(1, 1)[5], tavtest::kFill);
  EXPECT_EQ(y444.row(0, 1)[3], 0);
  EXPECT_EQ(y444.row(0, 1)[4], 128);
  EXPECT_EQ(rgb.row(0, 2)[17], 0);
  EXPECT_EQ(rgb.row(0, 2)[18], tavtest::kFill);
  EXPECT_EQ(d565.row(0, 1)[11], 0);
  EXPECT_EQ(d565.row(0, 1)[12], tavtest::kFill);
}

// The RGB888 class also serves dithered RGB565 requests through an RGB888
// strip; handed an image of another layout it writes nothing.
TEST(OutputFuncs, Rgb888ClassLeavesOtherLayoutsAlone) {
  Env e;
  Mcu m;
  m.fillRandom(3);
  const OutClass cls = tavtest::outClassFor(1, false);
  OutImage out(&e.env, TAV_QJX_RGB565, 16, 16);
  const std::vector<uint8_t> before = out.planes[0];
  const tav_qjx_Rect r = {0, 0, 16, 16};
  for (uint32_t scale = 0; scale < 4; ++scale) {
    call(cls, true, &out.img, m, r, kSamplings[3], scale, e.clamp.zero());
    call(cls, false, &out.img, m, r, kSamplings[3], scale, e.clamp.zero());
  }
  cls.clear(&out.img, &r);
  EXPECT_EQ(out.planes[0], before);
}

uint32_t step(uint32_t s) { return s * 69069u + 1u; }

TEST(OutputFuncs, DitheredRgb565) {
  Env e;
  e.env.ditherAmplitude = 255;  // noise scale 1020
  Mcu m;
  m.fill(100, 128, 128);
  const Sampling s = kSamplings[0];
  OutImage out(&e.env, 0, 4, 1);
  const tav_qjx_Rect r = {0, 0, 4, 1};
  call(tavtest::outClassFor(0, true), true, &out.img, m, r, s, 1, e.clamp.zero());
  // First pixel: n = 222 x 1020: R = B = 106, G = 103.
  const unsigned p0 = out.row(0, 0)[0] | out.row(0, 0)[1] << 8;
  EXPECT_EQ(p0, unsigned((106 & 0xF8) << 8 | (103 & 0xFC) << 3 | 106 >> 3));
  // The next three pixels draw 226, 133 and 9.
  uint32_t st = 0xdeadbeef;
  const int tops[4] = {222, 226, 133, 9};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(int(st >> 24), tops[k]);
    const int n = tops[k] * 1020;
    const int rb = std::min((100 * 32768 + n) >> 15, 255), g = std::min((100 * 32768 + (n >> 1)) >> 15, 255);
    const unsigned px = out.row(0, 0)[2 * k] | out.row(0, 0)[2 * k + 1] << 8;
    EXPECT_EQ(px, unsigned((rb & 0xF8) << 8 | (g & 0xFC) << 3 | rb >> 3)) << k;
    st = step(st);
  }
  EXPECT_EQ(e.env.ditherState, st);  // one draw per pixel, the state runs on
  // A red term past 255 is limited before packing.
  Mcu hi;
  hi.fill(255, 128, 255);
  OutImage h(&e.env, 0, 2, 1);
  call(tavtest::outClassFor(0, true), true, &h.img, hi, {0, 0, 2, 1}, s, 1, e.clamp.zero());
  EXPECT_EQ(h.row(0, 0)[1] & 0xF8, 0xF8);
  // Amplitude 0 writes the plain result and still draws once per pixel.
  e.env.ditherAmplitude = 0;
  const uint32_t before = e.env.ditherState;
  OutImage z(&e.env, 0, 4, 1), plain(&e.env, 0, 4, 1);
  call(tavtest::outClassFor(0, true), true, &z.img, m, r, s, 1, e.clamp.zero());
  call(tavtest::outClassFor(0, false), true, &plain.img, m, r, s, 1, e.clamp.zero());
  EXPECT_EQ(z.planes[0], plain.planes[0]);
  EXPECT_EQ(e.env.ditherState, step(step(step(step(before)))));
  // Whole blocks go to the dithered kernel: 16 steps of each of the four states.
  e.env.ditherAmplitude = 10;
  const uint32_t s0 = e.env.ditherState, s3 = e.env.seeds[2];
  OutImage blk(&e.env, 0, 8, 8);
  call(tavtest::outClassFor(0, true), true, &blk.img, m, {0, 0, 8, 8}, s, 0, e.clamp.zero());
  uint32_t a = s0, b = s3;
  for (int i = 0; i < 16; ++i) a = step(a), b = step(b);
  EXPECT_EQ(e.env.ditherState, a);
  EXPECT_EQ(e.env.seeds[2], b);
}

}  // namespace

namespace {

// The dithered member draws once per pixel in the order in which it writes
// them: toImageAll block by block and row by row; the row-pair path of
// toImageFast each pixel pair of row y, then the same pair of row y + 1; the
// single-row path and the 1/8 function row by row.
TEST(OutputFuncs, DitherDrawOrderByPath) {
  Env e;
  e.env.ditherAmplitude = 255;
  Mcu m;
  m.fill(100, 128, 128);
  struct Case {
    bool fast;
    int sampling;
    uint32_t scale;
    int w, h;
    std::vector<std::pair<int, int>> order;
  };
  std::vector<Case> cases;
  Case all{false, 1, 1, 8, 4, {}}, pairs{true, 1, 1, 8, 4, {}}, single{true, 0, 1, 4, 4, {}},
      eighth{true, 3, 3, 2, 2, {}};
  for (int bx = 0; bx < 2; ++bx)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) all.order.push_back({4 * bx + x, y});
  for (int bx = 0; bx < 2; ++bx)
    for (int y = 0; y < 4; y += 2)
      for (int x = 0; x < 4; x += 2)
        for (int k : {0, 1, 2, 3}) pairs.order.push_back({4 * bx + x + (k & 1), y + (k >> 1)});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) single.order.push_back({x, y});
  eighth.order = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const Case *c : {&all, &pairs, &single, &eighth}) {
    e.env.ditherState = 0xdeadbeef;
    OutImage out(&e.env, 0, c->w, c->h);
    const tav_qjx_Rect r = {0, 0, c->w, c->h};
    call(tavtest::outClassFor(0, true), c->fast, &out.img, m, r, kSamplings[c->sampling], c->scale, e.clamp.zero());
    uint32_t st = 0xdeadbeef;
    for (const auto &p : c->order) {
      const int n = int(st >> 24) * 1020;
      st = step(st);
      const int rb = std::min((100 * 32768 + n) >> 15, 255), g = std::min((100 * 32768 + (n >> 1)) >> 15, 255);
      const uint8_t *px = out.row(0, p.second) + 2 * p.first;
      ASSERT_EQ(unsigned(px[0] | px[1] << 8), unsigned((rb & 0xF8) << 8 | (g & 0xFC) << 3 | rb >> 3))
          << "fast " << c->fast << " sampling " << c->sampling << " at " << p.first << "," << p.second;
    }
    EXPECT_EQ(e.env.ditherState, st);
  }
}

}  // namespace
