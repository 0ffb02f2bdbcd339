// Block output kernels: colour arithmetic and packing exactly, vector against
// portable form over random blocks and tone curves, chroma replication, the
// dither generators, and the clears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "jpeg/base/tav_qjx_image_helpers.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec_block_out.h"

namespace {

// An image of w x h pixels inside a buffer with a guard margin of fill bytes.
struct Canvas {
  static constexpr int kGuard = 64;
  std::vector<uint8_t> mem;
  tav_qjx_Image img{};
  Canvas(tav_qjx_Environment *env, int w, int h, uint32_t format, int bpp) {
    mem.assign(size_t(w * bpp * h + 2 * kGuard), 0xCD);
    img.width = w;
    img.height = h;
    img.allocWidth = uint32_t(w);
    img.allocHeight = uint32_t(h);
    img.format = format;
    img.external = 1;
    img.plane0 = mem.data() + kGuard;
    img.pitch0 = uint32_t(w * bpp);
    img.env = env;
  }
  uint8_t *at(int x, int y, int bpp) { return img.plane0 + size_t(y) * img.pitch0 + size_t(x) * bpp; }
};

struct Env {
  tav_qjx_Environment env;
  Env() {
    tav_qjx_construct_Environment(&env, nullptr, 0);
    for (int v = 0; v < 256; ++v) env.toneTable[v] = uint32_t(v) * 32768u;
  }
};

typedef tav_qjx_Status (*K888)(tav_qjx_Image *, const uint8_t *, const uint8_t *, const uint8_t *, int32_t, int32_t,
                              int32_t, int32_t, int32_t);
typedef tav_qjx_Status (*K565)(tav_qjx_Image *, const uint8_t *, const uint8_t *, const uint8_t *, int32_t, int32_t);
typedef tav_qjx_Status (*K8888)(tav_qjx_Image *, const uint8_t *, const uint8_t *, const uint8_t *, int32_t,
                               int32_t, int32_t, int32_t, int32_t, int32_t);
typedef tav_qjx_Status (*KDither)(tav_qjx_Image *, const uint8_t *, const uint8_t *, const uint8_t *, int32_t,
                                 int32_t, int32_t, uint32_t *);

struct Sampling {
  int h, v;
  K888 rgb888;
  K565 rgb565;
  K8888 u8888;
  KDither dither;
};
const Sampling kSamplings[] = {
    {1, 1, tav_qjx_JpegDecFunc_Yuv444toImageRgb888_NEON, tav_qjx_JpegDecFunc_Yuv444toImageRgb565_NEON,
     tav_qjx_JpegDecFunc_Yuv444toImageUint8888_NEON, tav_qjx_JpegDecFunc_Yuv444toImageRgb565WithDither_NEON},
    {1, 2, tav_qjx_JpegDecFunc_Yuv422VtoImageRgb888_NEON, tav_qjx_JpegDecFunc_Yuv422VtoImageRgb565_NEON,
     tav_qjx_JpegDecFunc_Yuv422VtoImageUint8888_NEON, tav_qjx_JpegDecFunc_Yuv422VtoImageRgb565WithDither_NEON},
    {2, 1, tav_qjx_JpegDecFunc_Yuv422HtoImageRgb888_NEON, tav_qjx_JpegDecFunc_Yuv422HtoImageRgb565_NEON,
     tav_qjx_JpegDecFunc_Yuv422HtoImageUint8888_NEON, tav_qjx_JpegDecFunc_Yuv422HtoImageRgb565WithDither_NEON},
    {2, 2, tav_qjx_JpegDecFunc_Yuv420toImageRgb888_NEON, tav_qjx_JpegDecFunc_Yuv420toImageRgb565_NEON,
     tav_qjx_JpegDecFunc_Yuv420toImageUint8888_NEON, tav_qjx_JpegDecFunc_Yuv420toImageRgb565WithDither_NEON},
};

struct Samples {
  uint8_t y[64], cb[64], cr[64];
  void fill(uint8_t vy, uint8_t vcb, uint8_t vcr) {
    std::memset(y, vy, 64);
    std::memset(cb, vcb, 64);
    std::memset(cr, vcr, 64);
  }
};

// One pixel through the 4:4:4 kernels of every family: {R, G, B}, RGB565, alpha.
struct Pixel {
  int r, g, b;
  unsigned rgb565;
  int alpha;
};
Pixel convert(Env &e, int y, int cb, int cr) {
  Samples s;
  s.fill(uint8_t(y), uint8_t(cb), uint8_t(cr));
  Canvas c3(&e.env, 8, 8, TAV_QJX_RGB888, 3), c2(&e.env, 8, 8, TAV_QJX_RGB565, 2),
      c4(&e.env, 8, 8, TAV_QJX_RGBA8888, 4);
  tav_qjx_JpegDecFunc_Yuv444toImageRgb888_NEON(&c3.img, s.y, s.cb, s.cr, 0, 0, 0, 1, 2);
  tav_qjx_JpegDecFunc_Yuv444toImageRgb565_NEON(&c2.img, s.y, s.cb, s.cr, 0, 0);
  tav_qjx_JpegDecFunc_Yuv444toImageUint8888_NEON(&c4.img, s.y, s.cb, s.cr, 0, 0, 0, 1, 2, 3);
  const uint8_t *p = c3.at(7, 7, 3);
  EXPECT_EQ(0, std::memcmp(c4.at(7, 7, 4), p, 3));
  return {p[0], p[1], p[2], unsigned(c2.at(7, 7, 2)[0] | c2.at(7, 7, 2)[1] << 8), c4.at(7, 7, 4)[3]};
}

TEST(BlockOutput, ColourExamples) {
  Env e;
  struct Case {
    int y, cb, cr, r, g, b;
    unsigned rgb565;
  };
  const Case cases[] = {
      {0, 128, 128, 0, 0, 0, 0x0000},      {255, 128, 128, 255, 255, 255, 0xFFFF},
      {128, 0, 16, 0, 252, 0, 0x07E0},     // the per-pixel path gives G 251 here
      {255, 0, 255, 255, 208, 28, 0xFE83}, {128, 128, 128, 128, 128, 128, 0x8410},
  };
  for (const Case &c : cases) {
    const Pixel p = convert(e, c.y, c.cb, c.cr);
    EXPECT_EQ(p.r, c.r) << c.y << "," << c.cb << "," << c.cr;
    EXPECT_EQ(p.g, c.g);
    EXPECT_EQ(p.b, c.b);
    EXPECT_EQ(p.rgb565, c.rgb565);
    EXPECT_EQ(p.alpha, 255);
  }
}

// With the neutral curve the centring offsets only ever lift green, for 136
// (Cb, Cr) pairs, by one level against the per-pixel formula.
TEST(BlockOutput, OffsetsAgainstPerPixelFormula) {
  Env e;
  int greenHigher = 0, other = 0;
  for (int cb = 0; cb < 256; ++cb)
    for (int cr = 0; cr < 256; ++cr) {
      const int t = 100 * 32768;
      const int r0 = (t + 45941 * (cr - 128)) >> 15, r1 = (t + 45941 * cr - 5880414) >> 15;
      const int g0 = (t - 11272 * (cb - 128) - 23396 * (cr - 128)) >> 15;
      const int g1 = (t - 11272 * cb - 23396 * cr + 4437574) >> 15;
      const int b0 = (t + 58065 * (cb - 128)) >> 15, b1 = (t + 58065 * cb - 7432307) >> 15;
      greenHigher += g1 == g0 + 1;
      other += (r0 != r1) + (b0 != b1) + (g1 != g0 && g1 != g0 + 1);
    }
  EXPECT_EQ(greenHigher, 136);
  EXPECT_EQ(other, 0);
}

TEST(BlockOutput, Bgr888SwapsRedAndBlue) {
  Env e;
  std::mt19937 rng(5);
  Samples s;
  for (int i = 0; i < 64; ++i) s.y[i] = uint8_t(rng()), s.cb[i] = uint8_t(rng()), s.cr[i] = uint8_t(rng());
  Canvas a(&e.env, 8, 8, TAV_QJX_RGB888, 3), b(&e.env, 8, 8, TAV_QJX_BGR888, 3);
  tav_qjx_JpegDecFunc_Yuv444toImageRgb888_NEON(&a.img, s.y, s.cb, s.cr, 0, 0, 0, 1, 2);
  tav_qjx_JpegDecFunc_Yuv444toImageRgb888_NEON(&b.img, s.y, s.cb, s.cr, 0, 0, 2, 1, 0);
  for (int i = 0; i < 64; ++i) {
    const uint8_t *p = a.img.plane0 + 3 * i, *q = b.img.plane0 + 3 * i;
    ASSERT_EQ(p[0], q[2]);
    ASSERT_EQ(p[1], q[1]);
    ASSERT_EQ(p[2], q[0]);
  }
}

// Chroma replication: pixel (i, j) converts like a 4:4:4 pixel with the chroma
// sample (i / V, j / H).
TEST(BlockOutput, ChromaIsReplicatedBySampling) {
  Env e;
  std::mt19937 rng(8);
  for (const Sampling &sm : kSamplings) {
    Samples s, flat;
    for (int i = 0; i < 64; ++i) s.y[i] = uint8_t(rng()), s.cb[i] = uint8_t(rng()), s.cr[i] = uint8_t(rng());
    Canvas c(&e.env, 8, 8, TAV_QJX_RGB888, 3);
    sm.rgb888(&c.img, s.y, s.cb, s.cr, 0, 0, 0, 1, 2);
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) {
        const int k = 8 * (i / sm.v) + j / sm.h;
        flat.y[8 * i + j] = s.y[8 * i + j];
        flat.cb[8 * i + j] = s.cb[k];
        flat.cr[8 * i + j] = s.cr[k];
      }
    Canvas f(&e.env, 8, 8, TAV_QJX_RGB888, 3);
    tav_qjx_JpegDecFunc_Yuv444toImageRgb888_NEON(&f.img, flat.y, flat.cb, flat.cr, 0, 0, 0, 1, 2);
    EXPECT_EQ(0, std::memcmp(c.img.plane0, f.img.plane0, 192)) << sm.h << "x" << sm.v;
  }
}

// Every kernel against the portable form, on random and extreme samples and
// random tone curves; the kernel writes exactly its 8 x 8 pixels.
TEST(BlockOutput, VectorKernelsMatchPortableForm) {
  Env e;
  std::mt19937 rng(77);
  const uint32_t formats[3] = {TAV_QJX_RGB888, TAV_QJX_RGB565, TAV_QJX_ARGB8888};
  for (int iter = 0; iter < 120; ++iter) {
    // Identity curves both ways: looked up like any curve, and marked as the
    // identity so that the kernels add luma directly.
    e.env.toneIdentity = TAV_QJX_TONE_CURVE;
    if (iter % 3 == 1)
      for (auto &t : e.env.toneTable) t = rng() % (255u * 32768u + 1);
    else if (iter % 3 == 2)
      for (int v = 0; v < 256; ++v) e.env.toneTable[v] = uint32_t(v) * 32768u;
    if (iter % 6 == 5) e.env.toneIdentity = TAV_QJX_TONE_IDENTITY_Q15;
    // Chroma pointers may sit anywhere a caller puts them: give them a block of
    // their own so the kernel reads only what it must.
    Samples s;
    const int corner = iter % 4;
    for (int i = 0; i < 64; ++i) {
      if (corner == 0) {
        s.y[i] = uint8_t(rng() & 1 ? 255 : 0), s.cb[i] = uint8_t(rng() & 1 ? 255 : 0);
        s.cr[i] = uint8_t(rng() & 1 ? 255 : 0);
      } else {
        s.y[i] = uint8_t(rng()), s.cb[i] = uint8_t(rng()), s.cr[i] = uint8_t(rng());
      }
    }
    const int32_t amplitude = iter % 5 == 0 ? 1020 : int32_t(rng() % 1021);
    for (const Sampling &sm : kSamplings) {
      for (int kind = 0; kind < 4; ++kind) {
        const int bpp = kind == 0 ? 3 : (kind == 2 ? 4 : 2);
        const uint32_t fmt = formats[kind == 3 ? 1 : kind];
        Canvas a(&e.env, 12, 11, fmt, bpp), b(&e.env, 12, 11, fmt, bpp);
        const int x = 1 + iter % 4, y = 1 + iter % 3;
        const int32_t pos[4] = {1, 0, 3, 2};  // any permutation of the four bytes
        uint32_t sa[4] = {uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), uint32_t(rng())}, sb[4];
        std::memcpy(sb, sa, sizeof sa);
        switch (kind) {
          case 0: sm.rgb888(&a.img, s.y, s.cb, s.cr, x, y, 2, 0, 1); break;
          case 1: sm.rgb565(&a.img, s.y, s.cb, s.cr, x, y); break;
          case 2: sm.u8888(&a.img, s.y, s.cb, s.cr, x, y, pos[0], pos[1], pos[2], pos[3]); break;
          default: sm.dither(&a.img, s.y, s.cb, s.cr, x, y, amplitude, sa); break;
        }
        const int32_t p888[3] = {2, 0, 1};
        tav_qjx_JpegDecFunc_blockToImageScalar(&b.img, s.y, s.cb, s.cr, x, y, sm.h, sm.v, kind,
                                               kind == 0 ? p888 : pos, amplitude, sb);
        ASSERT_EQ(a.mem, b.mem) << "kind " << kind << " sampling " << sm.h << "x" << sm.v << " iter " << iter;
        ASSERT_EQ(0, std::memcmp(sa, sb, sizeof sa));
        // Only the block changed.
        for (int yy = 0; yy < 11; ++yy)
          for (int xx = 0; xx < 12; ++xx) {
            if (xx >= x && xx < x + 8 && yy >= y && yy < y + 8) continue;
            for (int k = 0; k < bpp; ++k) ASSERT_EQ(a.at(xx, yy, bpp)[k], 0xCD);
          }
        for (int k = 0; k < Canvas::kGuard; ++k) ASSERT_EQ(a.mem[size_t(k)], 0xCD);
      }
    }
  }
}

// The whole-MCU 4:2:0 kernel writes what the block kernel writes for its four
// blocks, with the identity curve (its own path) and with any other curve.
TEST(BlockOutput, Mcu420KernelEqualsItsFourBlocks) {
  Env e;
  std::mt19937 rng(5);
  for (int iter = 0; iter < 12; ++iter) {
    e.env.toneIdentity = iter % 2 == 0 ? TAV_QJX_TONE_IDENTITY_Q15 : TAV_QJX_TONE_CURVE;
    for (int v = 0; v < 256; ++v)
      e.env.toneTable[v] = iter % 4 == 3 ? rng() % (255u * 32768u + 1) : uint32_t(v) * 32768u;
    uint8_t y[4][64], cb[64], cr[64];
    for (int i = 0; i < 64; ++i) {
      for (auto &b : y) b[i] = uint8_t(iter % 3 == 0 ? (rng() & 1) * 255 : rng());
      cb[i] = uint8_t(iter % 3 == 0 ? (rng() & 1) * 255 : rng());
      cr[i] = uint8_t(iter % 3 == 0 ? (rng() & 1) * 255 : rng());
    }
    uint8_t *const luma[4] = {y[0], y[1], y[2], y[3]};
    const int x = 1 + iter % 3, top = 1 + iter % 2;
    const int32_t order = iter % 2 == 0 ? 0 : 2;  // RGB, BGR
    Canvas a(&e.env, 20, 19, TAV_QJX_RGB888, 3), b(&e.env, 20, 19, TAV_QJX_RGB888, 3);
    tav_qjx_JpegDecFunc_Yuv420McuToImageRgb888_NEON(&a.img, luma, cb, cr, x, top, order, 1, 2 - order);
    for (int k = 0; k < 4; ++k) {
      const int bx = k & 1, by = k >> 1;
      tav_qjx_JpegDecFunc_Yuv420toImageRgb888_NEON(&b.img, y[k], cb + 32 * by + 4 * bx, cr + 32 * by + 4 * bx,
                                                   x + 8 * bx, top + 8 * by, order, 1, 2 - order);
    }
    ASSERT_EQ(a.mem, b.mem) << "iter " << iter;
  }
}

// One pixel of the group and row kernels against the per-pixel formula
// written out here for the identity tone curve.
void expectFormula(const uint8_t *p, int l, int cbv, int crv, int kind, const int32_t *pos) {
  if (kind == 4) {
    ASSERT_EQ(p[0], l);
    ASSERT_EQ(p[1], cbv);
    ASSERT_EQ(p[2], crv);
    return;
  }
  const int u = cbv - 128, v = crv - 128, t = l * 32768;
  const int r = std::clamp((t + 45941 * v) >> 15, 0, 255);
  const int g = std::clamp((t - 11272 * u - 23396 * v) >> 15, 0, 255);
  const int bl = std::clamp((t + 58065 * u) >> 15, 0, 255);
  if (kind == 1) {
    ASSERT_EQ(p[0] | p[1] << 8, (r & 0xF8) << 8 | (g & 0xFC) << 3 | bl >> 3);
    return;
  }
  ASSERT_EQ(p[pos[0]], r);
  ASSERT_EQ(p[pos[1]], g);
  ASSERT_EQ(p[pos[2]], bl);
  if (kind == 2) ASSERT_EQ(p[pos[3]], 255);
}

// An output kind of the block and row kernels (3 is not one): its format,
// bytes per pixel and lane positions, which alternate with odd between the
// RGB and BGR orders of 3-byte pixels and two of the 32-bit orders.
struct KindLayout {
  uint32_t format;
  int bpp;
  int32_t pos[4];
};
KindLayout layoutOf(int kind, int odd) {
  const uint32_t formats[5] = {TAV_QJX_RGB888, TAV_QJX_RGB565, TAV_QJX_ARGB8888, 0, TAV_QJX_YUV444_YUV};
  return {formats[kind],
          kind == 1 ? 2 : (kind == 2 ? 4 : 3),
          {kind == 0 ? 2 * odd : (odd == 0 ? 2 : 3), 1, kind == 0 ? 2 - 2 * odd : (odd == 0 ? 0 : 2), odd == 0 ? 3 : 0}};
}

// The whole-MCU group kernels against their portable form, for every
// sampling, scale (block rows of 8, 4, 2 samples) and family, on random and
// extreme samples; each writes exactly the MCU's pixels. The pixels follow the
// per-pixel formula written out here for the identity tone curve.
TEST(BlockOutput, McuGroupKernelsMatchPortableFormAndFormula) {
  Env e;
  e.env.toneIdentity = TAV_QJX_TONE_IDENTITY_Q15;
  std::mt19937 rng(91);
  for (int iter = 0; iter < 12; ++iter)
    for (const Sampling &sm : kSamplings)
      for (int n : {8, 4, 2})
        for (int kind : {0, 1, 2, 4}) {
          uint8_t y[4][64], cb[64], cr[64];
          for (int i = 0; i < 64; ++i) {
            const bool extreme = iter % 3 == 0;
            for (auto &b : y) b[i] = uint8_t(extreme ? (rng() & 1) * 255 : rng());
            cb[i] = uint8_t(extreme ? (rng() & 1) * 255 : rng());
            cr[i] = uint8_t(extreme ? (rng() & 1) * 255 : rng());
          }
          uint8_t *const luma[4] = {y[0], y[1], y[2], y[3]};
          const KindLayout l = layoutOf(kind, iter % 2);
          const int bpp = l.bpp;
          const int32_t *pos = l.pos;
          const int w = sm.h * n, h = sm.v * n, x = 1 + iter % 3, top = 1 + iter % 2;
          Canvas a(&e.env, 20, 19, l.format, bpp), b(&e.env, 20, 19, l.format, bpp);
          tav_qjx_JpegDecFunc_mcuToImage_NEON(&a.img, luma, cb, cr, x, top, sm.h, sm.v, n, kind, pos);
          tav_qjx_JpegDecFunc_mcuToImageScalar(&b.img, luma, cb, cr, x, top, sm.h, sm.v, n, kind, pos);
          ASSERT_EQ(a.mem, b.mem) << "kind " << kind << " sampling " << sm.h << "x" << sm.v << " n " << n;
          for (int yy = 0; yy < 19; ++yy)
            for (int xx = 0; xx < 20; ++xx) {
              const uint8_t *p = a.at(xx, yy, bpp);
              if (xx < x || xx >= x + w || yy < top || yy >= top + h) {
                for (int k = 0; k < bpp; ++k) ASSERT_EQ(p[k], 0xCD);
                continue;
              }
              const int X = xx - x, Y = yy - top;
              const int c = 8 * (Y / sm.v) + X / sm.h;
              expectFormula(p, y[(Y / n) * sm.h + X / n][8 * (Y % n) + X % n], cb[c], cr[c], kind, pos);
              if (::testing::Test::HasFatalFailure()) return;
            }
        }
}

// The row kernel of 1/8 scale (one sample of each plane per pixel) against
// its portable form and the formula, at every length up to three vector steps
// (the tails included) and every family; only the row's pixels are written.
TEST(BlockOutput, RowKernelMatchesPortableFormAndFormula) {
  Env e;
  e.env.toneIdentity = TAV_QJX_TONE_IDENTITY_Q15;
  std::mt19937 rng(17);
  for (int n = 1; n <= 24; ++n)
    for (int kind : {0, 1, 2, 4}) {
      std::vector<uint8_t> y(static_cast<size_t>(n)), cb(y), cr(y);
      for (int i = 0; i < n; ++i) {
        const bool extreme = n % 3 == 0;
        y[size_t(i)] = uint8_t(extreme ? (rng() & 1) * 255 : rng());
        cb[size_t(i)] = uint8_t(extreme ? (rng() & 1) * 255 : rng());
        cr[size_t(i)] = uint8_t(extreme ? (rng() & 1) * 255 : rng());
      }
      const KindLayout l = layoutOf(kind, n % 2);
      const int bpp = l.bpp, x = n % 4, row = 1 + n % 2;
      const int32_t *pos = l.pos;
      Canvas a(&e.env, 28, 3, l.format, bpp), b(&e.env, 28, 3, l.format, bpp);
      tav_qjx_JpegDecFunc_rowToImage_NEON(&a.img, y.data(), cb.data(), cr.data(), x, row, n, kind, pos);
      tav_qjx_JpegDecFunc_rowToImageScalar(&b.img, y.data(), cb.data(), cr.data(), x, row, n, kind, pos);
      ASSERT_EQ(a.mem, b.mem) << "kind " << kind << " n " << n;
      for (int yy = 0; yy < 3; ++yy)
        for (int xx = 0; xx < 28; ++xx) {
          const uint8_t *p = a.at(xx, yy, bpp);
          if (yy != row || xx < x || xx >= x + n) {
            for (int k = 0; k < bpp; ++k) ASSERT_EQ(p[k], 0xCD) << "kind " << kind << " n " << n;
            continue;
          }
          const size_t i = size_t(xx - x);
          expectFormula(p, y[i], cb[i], cr[i], kind, pos);
          if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// Gray blocks: the vector kernel, its portable form and the formula with
// chroma 128 agree, for every kind, width and row count.
TEST(BlockOutput, GrayKernelMatchesPortableFormAndFormula) {
  Env e;
  e.env.toneIdentity = TAV_QJX_TONE_IDENTITY_Q15;
  std::mt19937 rng(23);
  for (int n = 1; n <= 16; ++n)
    for (int rows = 1; rows <= 3; ++rows)
      for (int kind : {0, 1, 2, 4}) {
        std::vector<uint8_t> y(16 * 3);
        for (auto &v : y) v = uint8_t(n % 3 == 0 ? (rng() & 1) * 255 : rng());
        const KindLayout l = layoutOf(kind, n % 2);
        const int bpp = l.bpp, x = n % 4;
        const int32_t *pos = l.pos;
        Canvas a(&e.env, 28, 4, l.format, bpp), b(&e.env, 28, 4, l.format, bpp);
        tav_qjx_JpegDecFunc_grayToImage_NEON(&a.img, y.data(), 16, x, 1, n, rows, kind, pos);
        tav_qjx_JpegDecFunc_grayToImageScalar(&b.img, y.data(), 16, x, 1, n, rows, kind, pos);
        ASSERT_EQ(a.mem, b.mem) << "kind " << kind << " n " << n << " rows " << rows;
        for (int yy = 0; yy < 4; ++yy)
          for (int xx = 0; xx < 28; ++xx) {
            const uint8_t *p = a.at(xx, yy, bpp);
            if (yy < 1 || yy > rows || xx < x || xx >= x + n) {
              for (int k = 0; k < bpp; ++k) ASSERT_EQ(p[k], 0xCD) << "kind " << kind << " n " << n;
              continue;
            }
            expectFormula(p, y[size_t(16 * (yy - 1) + xx - x)], 128, 128, kind, pos);
            if (::testing::Test::HasFatalFailure()) return;
          }
      }
}

uint32_t advance(uint32_t s, int steps) {
  while (steps-- > 0) s = s * 69069u + 1u;
  return s;
}

TEST(BlockOutput, DitherGeneratorsAdvanceSixteenSteps) {
  Env e;
  std::mt19937 rng(3);
  for (const Sampling &sm : kSamplings) {
    for (int32_t amp : {0, 4, 1020}) {
      Samples s;
      for (int i = 0; i < 64; ++i) s.y[i] = uint8_t(rng()), s.cb[i] = uint8_t(rng()), s.cr[i] = uint8_t(rng());
      uint32_t st[4] = {0xdeadbeef, 0xfee1baad, 0xbaadf00d, 0xbaddcafe};
      Canvas d(&e.env, 8, 8, TAV_QJX_RGB565, 2), p(&e.env, 8, 8, TAV_QJX_RGB565, 2);
      sm.dither(&d.img, s.y, s.cb, s.cr, 0, 0, amp, st);
      EXPECT_EQ(st[0], advance(0xdeadbeef, 16));
      EXPECT_EQ(st[1], advance(0xfee1baad, 16));
      EXPECT_EQ(st[2], advance(0xbaadf00d, 16));
      EXPECT_EQ(st[3], advance(0xbaddcafe, 16));
      sm.rgb565(&p.img, s.y, s.cb, s.cr, 0, 0);
      if (amp == 0) {
        EXPECT_EQ(d.mem, p.mem);
      } else {
        // Noise only lifts a channel; 255 stays 255.
        for (int i = 0; i < 64; ++i) {
          const unsigned a = d.img.plane0[2 * i] | d.img.plane0[2 * i + 1] << 8;
          const unsigned b = p.img.plane0[2 * i] | p.img.plane0[2 * i + 1] << 8;
          ASSERT_GE(a >> 11, b >> 11);
          ASSERT_GE((a >> 5) & 63, (b >> 5) & 63);
          ASSERT_GE(a & 31, b & 31);
        }
      }
    }
  }
}

// From the environment's initial states with amplitude factor 4, pixel 0 of
// row 0 gets 222 x 4 = 888 and pixel 4 gets 226 x 4 = 904 (the same generator
// one step on). Tone entries placed just below a red step show the noise.
TEST(BlockOutput, FirstDitherDraws) {
  Env e;
  tav_qjx_Environment &env = e.env;
  EXPECT_EQ(env.ditherState >> 24, 222u);
  EXPECT_EQ(advance(env.ditherState, 1) >> 24, 226u);
  // Cr = 128: R' = T + 34 + n. Red reaches 8 (RGB565 red 1) when T + 34 + n >= 8 x 32768.
  env.toneTable[10] = 8 * 32768 - 34 - 888;  // needs all of pixel 0's noise
  env.toneTable[11] = 8 * 32768 - 34 - 889;  // one short with 888
  env.toneTable[12] = 8 * 32768 - 34 - 904;  // needs all of pixel 4's noise
  env.toneTable[13] = 8 * 32768 - 34 - 905;
  for (int shortBy = 0; shortBy < 2; ++shortBy) {
    Samples s;
    s.fill(0, 128, 128);
    s.y[0] = uint8_t(10 + shortBy);
    s.y[4] = uint8_t(12 + shortBy);
    Canvas c(&env, 8, 8, TAV_QJX_RGB565, 2);
    uint32_t states[4] = {0xdeadbeef, 0xfee1baad, 0xbaadf00d, 0xbaddcafe};
    tav_qjx_JpegDecFunc_Yuv444toImageRgb565WithDither_NEON(&c.img, s.y, s.cb, s.cr, 0, 0, 4, states);
    auto red = [&](int j) { return (c.img.plane0[2 * j] | c.img.plane0[2 * j + 1] << 8) >> 11; };
    EXPECT_EQ(red(0), 1 - shortBy);
    EXPECT_EQ(red(4), 1 - shortBy);
  }
  // Pixels that share a chroma sample still take the noise of their own
  // columns: in 4:2:0 and 4:2:2 horizontal blocks pixel 1 draws from the
  // second generator, (0xfee1baad >> 24) x 4 = 1016.
  env.toneTable[14] = 8 * 32768 - 34 - 1016;
  env.toneTable[15] = 8 * 32768 - 34 - 1017;
  for (KDither k : {tav_qjx_JpegDecFunc_Yuv420toImageRgb565WithDither_NEON,
                    tav_qjx_JpegDecFunc_Yuv422HtoImageRgb565WithDither_NEON})
    for (int shortBy = 0; shortBy < 2; ++shortBy) {
      Samples s;
      s.fill(0, 128, 128);
      s.y[0] = uint8_t(10 + shortBy);
      s.y[1] = uint8_t(14 + shortBy);
      Canvas c(&env, 8, 8, TAV_QJX_RGB565, 2);
      uint32_t states[4] = {0xdeadbeef, 0xfee1baad, 0xbaadf00d, 0xbaddcafe};
      k(&c.img, s.y, s.cb, s.cr, 0, 0, 4, states);
      auto red = [&](int j) { return (c.img.plane0[2 * j] | c.img.plane0[2 * j + 1] << 8) >> 11; };
      EXPECT_EQ(red(0), 1 - shortBy);
      EXPECT_EQ(red(1), 1 - shortBy);
    }
}

TEST(BlockOutput, Clears) {
  Env e;
  struct Case {
    int x0, y0, x1, y1;
  };
  const Case cases[] = {{1, 1, 14, 3}, {0, 0, 16, 4}, {3, 2, 3, 4}, {5, 3, 9, 3}, {2, 0, 7, 1}};
  for (const Case &t : cases) {
    Canvas c(&e.env, 16, 4, TAV_QJX_RGB565, 2);
    const tav_qjx_Rect r = {t.x0, t.y0, t.x1, t.y1};
    tav_qjx_JpegDecFunc_clearImageRgb565_NEON(&c.img, &r);
    for (uint32_t fmt : {TAV_QJX_BGRA8888, TAV_QJX_ARGB8888, TAV_QJX_AGRB8888}) {
      Canvas q(&e.env, 16, 4, fmt, 4);
      tav_qjx_JpegDecFunc_clearImageUint8888_NEON(&q.img, &r);
      uint32_t b, g, rr, a;
      tav_qjx_ImageUint8888_getUint8888Index(&b, &g, &rr, &a, fmt);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
          const bool in = x >= t.x0 && x < t.x1 && y >= t.y0 && y < t.y1;
          for (int k = 0; k < 4; ++k) ASSERT_EQ(q.at(x, y, 4)[k], in ? (uint32_t(k) == a ? 255 : 0) : 0xCD);
        }
    }
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool in = x >= t.x0 && x < t.x1 && y >= t.y0 && y < t.y1;
        ASSERT_EQ(c.at(x, y, 2)[0], in ? 0 : 0xCD) << x << "," << y;
        ASSERT_EQ(c.at(x, y, 2)[1], in ? 0 : 0xCD);
      }
  }
}

}  // namespace
