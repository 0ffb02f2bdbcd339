// Scaled inverse DCT: exact values of the fixed-point transform, the sharpness
// gains, vector against portable form over random and saturating blocks, and
// the transform against a float inverse DCT.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "jpeg/codec/dct/tav_qjx_jpeg_idct.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct_gains.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct_range.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_zigzag.h"

namespace {

typedef tav_qjx_Status (*Idct)(uint8_t *, int16_t *, const int16_t *, const uint16_t *, int32_t, const int16_t *,
                               const uint32_t *);
typedef tav_qjx_Status (*InitGain)(uint32_t *, uint32_t);

struct Kernel {
  const char *name;
  int n;  // meaningful samples per side
  int rows;  // rows written
  Idct neon, scalar;
  InitGain gain;
};

const Kernel kKernels[] = {
    {"8x8", 8, 8, tav_qjx_JpegDecFunc_inverseDCT8x8NEON, tav_qjx_JpegDecFunc_inverseDCT8x8Scalar,
     tav_qjx_JpegDecIDCTFunc8x8_initSharpnessGain},
    {"4x4", 4, 4, tav_qjx_JpegDecFunc_inverseDCT4x4NEON, tav_qjx_JpegDecFunc_inverseDCT4x4Scalar,
     tav_qjx_JpegDecIDCTFunc4x4_initSharpnessGain},
    {"2x2", 2, 2, tav_qjx_JpegDecFunc_inverseDCT2x2NEON, tav_qjx_JpegDecFunc_inverseDCT2x2Scalar,
     tav_qjx_JpegDecIDCTFunc2x2_initSharpnessGain},
    {"1x1", 1, 2, tav_qjx_JpegDecFunc_inverseDCT1x1NEON, tav_qjx_JpegDecFunc_inverseDCT1x1Scalar,
     tav_qjx_JpegDecIDCTFunc1x1_initSharpnessGain},
};

// The decoder's IDCT constant block, as its set-up writes it.
struct Constants {
  alignas(16) int16_t k[80];
  Constants() {
    std::memset(k, 0, sizeof k);
    const int16_t v[5] = {23170, 30274, 17734, 21407, -21407};
    for (int g = 0; g < 5; ++g)
      for (int i = 0; i < 8; ++i) k[32 + 8 * g + i] = v[g];
    std::memset(reinterpret_cast<uint8_t *>(k) + 144, 128, 16);
  }
};

// A decoder quantisation table: the test sets the kernel entries (and may set
// the stream quantisers); run() completes the rest as the marker reader does.
struct Block {
  alignas(16) int16_t coef[64] = {};
  alignas(16) uint16_t quant[tav_qjx_idct::kQuantEntries] = {};
  alignas(16) uint8_t out[64];
  alignas(16) int16_t work[64];
  uint32_t gains[64];
  Block() { std::memset(out, 0xA5, sizeof out); }
};

const Constants kConst;

// A stream quantiser the entry stands for: entry / AAN factor (in Q2), at least 1.
void completeQuant(uint16_t *q) {
  for (int i = 0; i < 64; ++i) {
    if (q[tav_qjx_idct::kQuantStream + i] == 0)
      q[tav_qjx_idct::kQuantStream + i] =
          uint16_t(std::max<uint32_t>(1, (q[i] * 4096u + tav_qjx_JpegAanScale[i] / 2) / tav_qjx_JpegAanScale[i]));
    tav_qjx_idct::setQuantPosition(q, i, q[tav_qjx_idct::kQuantStream + i]);
  }
}

void run(const Kernel &k, Block &b, uint32_t sharpness, bool neon = true) {
  completeQuant(b.quant);
  k.gain(b.gains, sharpness);
  (neon ? k.neon : k.scalar)(b.out, b.work, b.coef, b.quant, 1, kConst.k, b.gains);
}

int sample(const Block &b, int x, int y) { return int(b.out[8 * y + x]) - 128; }

TEST(Idct, DcOnlyBlockIsFlatAtEveryScale) {
  for (const Kernel &k : kKernels) {
    for (int c : {10, -10, 1000, -1000, 3}) {
      Block b;
      b.coef[0] = int16_t(c);
      for (int i = 0; i < 64; ++i) b.quant[i] = 4;
      run(k, b, 0);
      int expect = int(std::floor(c * 4 / 32.0));
      expect = std::clamp(expect, -128, 127) + 128;
      for (int y = 0; y < k.n; ++y)
        for (int x = 0; x < k.n; ++x) ASSERT_EQ(b.out[8 * y + x], expect) << k.name << " c=" << c;
      if (c == 10) {
        EXPECT_EQ(b.out[0], 129);
      }
    }
  }
}

TEST(Idct, GoldenRows) {
  struct Case {
    int kernel;  // index into kKernels
    int u, v, c, q;
    uint32_t sharpness;
    int row0[8];
  };
  const Case cases[] = {
      {1, 1, 0, 60, 4, 0, {6, 2, -3, -7}},
      {0, 1, 0, 10, 44, 0, {13, 11, 7, 2, -3, -8, -12, -14}},
      {0, 7, 7, 4, 100, 0, {12, -36, 53, -63, 62, -54, 35, -13}},
      {0, 7, 7, 4, 100, 255, {56, -128, 127, -128, 127, -128, 127, -56}},  // past 16 bits: accurate
  };
  for (const Case &t : cases) {
    const Kernel &k = kKernels[t.kernel];
    Block b;
    b.coef[8 * t.u + t.v] = int16_t(t.c);
    for (int i = 0; i < 64; ++i) b.quant[i] = uint16_t(t.q);
    run(k, b, t.sharpness);
    for (int x = 0; x < k.n; ++x) EXPECT_EQ(sample(b, x, 0), t.row0[x]) << k.name << " x=" << x;
    if (t.u == 1 && t.v == 0) {  // a horizontal frequency only: every row alike
      for (int y = 1; y < k.n; ++y)
        for (int x = 0; x < k.n; ++x) EXPECT_EQ(sample(b, x, y), t.row0[x]);
    }
  }
  // The gain is left in the block: (4 x 1148 + 128) >> 8 = 18.
  Block b;
  b.coef[63] = 4;
  for (int i = 0; i < 64; ++i) b.quant[i] = 100;
  run(kKernels[0], b, 255);
  EXPECT_EQ(b.coef[63], 18);
}

TEST(Idct, VerticalFrequencyRunsDownTheColumns) {
  Block b;
  b.coef[1] = 60;  // (u, v) = (0, 1)
  for (int i = 0; i < 64; ++i) b.quant[i] = 4;
  run(kKernels[1], b, 0);
  const int col[4] = {6, 2, -3, -7};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(sample(b, x, y), col[y]);
}

TEST(Idct, SharpnessGainsAtFullStrength) {
  struct Entry {
    int kernel, u, v;
    uint32_t gain;
  };
  const Entry entries[] = {
      {0, 2, 7, 664}, {0, 7, 2, 664}, {0, 3, 7, 714}, {0, 4, 7, 842}, {0, 5, 7, 969}, {0, 6, 7, 1148},
      {0, 7, 6, 1148}, {0, 7, 7, 1148}, {0, 5, 6, 740}, {0, 6, 5, 740}, {0, 6, 6, 1003}, {0, 0, 7, 256},
      {0, 5, 5, 256}, {1, 0, 3, 612}, {1, 3, 0, 612}, {1, 1, 3, 714}, {1, 2, 2, 511}, {1, 2, 3, 969},
      {1, 3, 3, 1148}, {1, 1, 1, 256}, {2, 0, 1, 638}, {2, 1, 0, 638}, {2, 1, 1, 957}, {3, 0, 1, 203},
      {3, 1, 0, 203}, {3, 0, 0, 256}};
  for (const Entry &e : entries) {
    uint32_t g[64];
    kKernels[e.kernel].gain(g, 255);
    EXPECT_EQ(g[8 * e.u + e.v], e.gain) << kKernels[e.kernel].name << " (" << e.u << "," << e.v << ")";
  }
  // Sharpness 0: plain transforms, except that the 1x1 kernel drops its AC terms.
  for (int i = 0; i < 3; ++i) {
    uint32_t g[64];
    kKernels[i].gain(g, 0);
    for (uint32_t v : g) EXPECT_EQ(v, 256u);
  }
  uint32_t g[64];
  tav_qjx_JpegDecIDCTFunc1x1_initSharpnessGain(g, 0);
  EXPECT_EQ(g[1], 0u);
  EXPECT_EQ(g[8], 0u);
  EXPECT_EQ(g[9], 256u);
}

TEST(Idct, EighthScaleIsTheBlockMeanAtSharpnessZero) {
  Block b;
  b.coef[0] = 40;
  b.coef[1] = 300;
  b.coef[8] = -300;
  b.coef[9] = 200;
  b.coef[20] = 77;
  for (int i = 0; i < 64; ++i) b.quant[i] = 4;
  run(kKernels[3], b, 0);
  EXPECT_EQ(b.out[0], 128 + 5);  // floor(40 x 4 / 32)
  EXPECT_EQ(b.coef[1], 0);
  EXPECT_EQ(b.coef[8], 0);
  EXPECT_EQ(b.coef[9], 0);
  // At full sharpness the sample moves towards the top-left quadrant.
  Block s;
  s.coef[0] = 40;
  s.coef[1] = 300;
  s.coef[8] = 300;
  for (int i = 0; i < 64; ++i) s.quant[i] = 4;
  run(kKernels[3], s, 255);
  EXPECT_GT(s.out[0], 128 + 5);
}

TEST(Idct, LargeValuesAreTransformedExactly) {
  // 1000 x 100 leaves 16 bits (it would wrap to 34464 - 65536, a dark
  // sample): the block is transformed exactly and the sample is white.
  for (const Kernel &k : kKernels)
    for (bool neon : {true, false}) {
      Block b;
      b.coef[0] = 1000;
      for (int i = 0; i < 64; ++i) b.quant[i] = 100;
      run(k, b, 0, neon);
      EXPECT_EQ(sample(b, 0, 0), 127) << k.name;
      Block n;  // and a dark one
      n.coef[0] = -1000;
      for (int i = 0; i < 64; ++i) n.quant[i] = 100;
      run(k, n, 0, neon);
      EXPECT_EQ(sample(n, 0, 0), -128) << k.name;
    }
}

TEST(Idct, VectorKernelsMatchPortableForms) {
  std::mt19937 rng(1234);
  for (const Kernel &k : kKernels) {
    for (int iter = 0; iter < 3000; ++iter) {
      Block a, s;
      const int mode = iter % 5;
      for (int i = 0; i < 64; ++i) {
        int c;
        uint32_t q;
        switch (mode) {
          case 0:  // typical: sparse, small
            c = (rng() % 4 == 0) ? int(rng() % 201) - 100 : 0;
            q = 1 + rng() % 400;
            break;
          case 1:  // anything
            c = int(int16_t(rng()));
            q = rng() & 0xFFFF;
            break;
          case 2:  // saturation corners
            c = (rng() & 1) ? 32767 : -32768;
            q = (rng() & 1) ? 1 : 0xFFFF;
            break;
          case 3:  // near the D/M saturation limit
            c = int(rng() % 33) - 16;
            q = 1900 + rng() % 200;
            break;
          default:
            c = int(rng() % 2049) - 1024;
            q = 1 + rng() % 64;
            break;
        }
        a.coef[i] = s.coef[i] = int16_t(c);
        a.quant[i] = s.quant[i] = uint16_t(q);
      }
      const uint32_t sharp = (iter & 1) ? rng() % 256 : 0;
      Block z = a;  // the decoder's own 1/8 step: sample (0, 0) alone
      run(k, a, sharp, true);
      run(k, s, sharp, false);
      if (k.n == 1) {
        k.gain(z.gains, sharp);
        tav_qjx_idct::inverseDCT1x1Sample0(z.out, z.coef, z.quant, z.gains);
        ASSERT_EQ(z.out[0], a.out[0]) << "iter " << iter;
        ASSERT_EQ(0, std::memcmp(z.coef, a.coef, sizeof a.coef)) << "iter " << iter;
        for (int i = 1; i < 64; ++i) ASSERT_EQ(z.out[i], 0xA5);
      }
      ASSERT_EQ(0, std::memcmp(a.out, s.out, size_t(8 * k.rows))) << k.name << " iter " << iter;
      ASSERT_EQ(0, std::memcmp(a.coef, s.coef, sizeof a.coef)) << k.name << " iter " << iter;
      // Rows past the written ones are untouched.
      for (int i = 8 * k.rows; i < 64; ++i) ASSERT_EQ(a.out[i], 0xA5);
    }
  }
}

// Blocks whose coefficients fill only a top-left area (rows u < r, lanes
// v < c), as most blocks of a photograph: d(0, 0) alone, the rows past 4
// empty, the reduced kernels' corners with d(0, 0) alone; small and large
// values (past both range limits), with and without sharpness gains.
TEST(Idct, VectorKernelsMatchPortableFormsOnSparseBlocks) {
  std::mt19937 rng(4321);
  const int areas[][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {4, 4}, {4, 8}, {8, 4}, {3, 5}};
  for (const Kernel &k : kKernels)
    for (const auto &area : areas)
      for (int iter = 0; iter < 200; ++iter) {
        Block a, s;
        const int amp = iter % 3 == 0 ? 64 : (iter % 3 == 1 ? 2048 : 32767);
        for (int i = 0; i < 64; ++i) {
          const int u = i / 8, v = i % 8;
          const bool inside = u < area[0] && v < area[1] && (i == 0 || rng() % 3 == 0);
          const int c = inside ? int(rng() % uint32_t(2 * amp + 1)) - amp : 0;
          a.coef[i] = s.coef[i] = int16_t(c);
          a.quant[i] = s.quant[i] = uint16_t(iter % 4 == 3 ? rng() % 3 : 1 + rng() % 64);
        }
        const uint32_t sharp = iter % 5 == 4 ? rng() % 256 : 0;
        run(k, a, sharp, true);
        run(k, s, sharp, false);
        ASSERT_EQ(0, std::memcmp(a.out, s.out, size_t(8 * k.rows)))
            << k.name << " area " << area[0] << "x" << area[1] << " iter " << iter;
        ASSERT_EQ(0, std::memcmp(a.coef, s.coef, sizeof a.coef)) << k.name << " iter " << iter;
        for (int i = 8 * k.rows; i < 64; ++i) ASSERT_EQ(a.out[i], 0xA5);
      }
}

// The strided 4x4 and 2x2 entries write the corner the block entries give,
// row y at y x stride, and nothing else, on blocks that take every path:
// d(0, 0) alone (small and past the limits), sparse and dense blocks, values
// past 16 bits and entries of 0, with and without sharpness gains.
TEST(Idct, StridedKernelsWriteTheCornerOfTheBlockKernels) {
  typedef tav_qjx_Status (*Strided)(uint8_t *, int32_t, const int16_t *, const uint16_t *, const int16_t *,
                                    const uint32_t *);
  const struct {
    int kernel;
    Strided strided;
  } cases[] = {{1, tav_qjx_JpegDecFunc_inverseDCT4x4StridedNEON}, {2, tav_qjx_JpegDecFunc_inverseDCT2x2StridedNEON}};
  constexpr int kStride = 13;
  std::mt19937 rng(2468);
  for (const auto &c : cases) {
    const Kernel &k = kKernels[c.kernel];
    for (int iter = 0; iter < 1500; ++iter) {
      Block a;
      const int mode = iter % 5;
      for (int i = 0; i < 64; ++i) {
        const int amp = mode == 0 ? 64 : (mode == 1 ? 1024 : 32767);
        const bool set = mode == 3 ? i == 0 : (mode == 4 || rng() % 3 == 0);
        a.coef[i] = int16_t(set ? int(rng() % uint32_t(2 * amp + 1)) - amp : 0);
        a.quant[i] = uint16_t(mode == 4 ? rng() % 3 : 1 + rng() % (mode == 2 ? 2000 : 64));
      }
      const uint32_t sharp = iter % 7 == 6 ? rng() % 256 : 0;
      Block b = a;
      run(k, a, sharp, true);
      completeQuant(b.quant);
      k.gain(b.gains, sharp);
      uint8_t canvas[8 * kStride];
      std::memset(canvas, 0xA5, sizeof canvas);
      // Unit gains as the decoder passes them: none.
      c.strided(canvas + kStride + 2, kStride, b.coef, b.quant, kConst.k, sharp == 0 ? nullptr : b.gains);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < kStride; ++x) {
          const int cy = y - 1, cx = x - 2;
          const bool corner = cy >= 0 && cy < k.n && cx >= 0 && cx < k.n;
          ASSERT_EQ(canvas[kStride * y + x], corner ? a.out[8 * cy + cx] : 0xA5)
              << k.name << " iter " << iter << " at " << cx << "," << cy;
        }
      ASSERT_EQ(0, std::memcmp(a.coef, b.coef, sizeof a.coef)) << k.name << " iter " << iter;
    }
  }
}

// The range test's sum, doubled, lands just past 2^32 (2 x 32767 x 32767 x 2
// + 2 x 8 x 16384 = 2^32 + 4) on one lane: a sum that wrapped would pass the
// block, whose 16-bit products wrap, with wrong bytes. Entries per position
// 0, 8, 16 (weights 16, 32, 32 at 8x8; 16, 16, 16 at 4x4), coefficients
// 32767, 32767, 8.
TEST(Idct, RangeTestSumThatPassesTwoToThe32IsRefused) {
  struct Case {
    int kernel, range;  // kKernels index, offset of its weighted entries
    uint16_t entry[3];
  };
  const Case cases[] = {{0, tav_qjx_idct::kQuantRange8, {32767, 16384, 8192}},
                        {1, tav_qjx_idct::kQuantRange4, {32767, 32767, 16384}}};
  for (const Case &c : cases) {
    const Kernel &k = kKernels[c.kernel];
    Block a;
    const int16_t coef[3] = {32767, 32767, 8};
    for (int j = 0; j < 3; ++j) {
      a.coef[8 * j] = coef[j];
      a.quant[8 * j] = c.entry[j];
    }
    Block s = a;
    run(k, a, 0, true);
    run(k, s, 0, false);
    uint64_t sum = 0;
    for (int j = 0; j < 3; ++j) sum += uint64_t(coef[j]) * s.quant[c.range + 8 * j];
    EXPECT_EQ(sum, (1ull << 31) + 2) << k.name;
    EXPECT_EQ(0, std::memcmp(a.out, s.out, size_t(8 * k.rows))) << k.name;
  }
}

// Blocks on either side of the range test's limits (the vector kernels add
// the output offset ahead of the narrowing shift only below the lower one),
// d(0, 0) alone (which the 8x8 kernel writes as one byte) and with one more
// coefficient: the portable form's bytes, and where the 16-bit form holds
// the block, every sample at clamp(d >> 5) + 128 with d = c(0, 0) on an
// entry of 1 (the one more coefficient is 1 on an entry of 1, below one
// level). The sums land at the lower limit, one past it, at the upper
// limit and one past it.
TEST(Idct, BlocksAroundTheRangeLimits) {
  const uint32_t lower[4] = {tav_qjx_idct::Range<8>::kBiasedLimit, tav_qjx_idct::Range<4>::kBiasedLimit,
                             tav_qjx_idct::Range<2>::kBiasedLimit, tav_qjx_idct::Range<2>::kBiasedLimit};
  const uint32_t upper[4] = {tav_qjx_idct::Range<8>::kLimit, tav_qjx_idct::Range<4>::kLimit,
                             tav_qjx_idct::Range<2>::kLimit, tav_qjx_idct::Range<2>::kLimit};
  for (int ki = 0; ki < 4; ++ki) {
    const Kernel &k = kKernels[ki];
    for (bool second : {false, true})
      for (int sign : {1, -1})
        for (int64_t sum : {int64_t(lower[ki]), int64_t(lower[ki]) + 1, int64_t(upper[ki]), int64_t(upper[ki]) + 1}) {
          Block a;
          for (int i = 0; i < 64; ++i) a.quant[i] = 1;
          completeQuant(a.quant);
          // The weighted entry of (1, 0) for this kernel: the second coefficient's term.
          const int range = ki == 0 ? tav_qjx_idct::kQuantRange8
                                    : (ki == 1 ? tav_qjx_idct::kQuantRange4 : tav_qjx_idct::kQuantRange2);
          const int64_t w1 = second ? a.quant[range + 8] : 0;
          ASSERT_EQ(a.quant[range], 1) << k.name;
          const int64_t c0 = sum - w1;
          a.coef[0] = int16_t(sign * c0);
          if (second) a.coef[8] = 1;
          Block s = a;
          run(k, a, 0, true);
          run(k, s, 0, false);
          ASSERT_EQ(0, std::memcmp(a.out, s.out, size_t(8 * k.rows))) << k.name << " sum " << sum << " sign " << sign;
          if (sum > int64_t(upper[ki])) continue;
          const int expect = std::clamp(int(std::floor(double(sign * c0) / 32.0)), -128, 127) + 128;
          const int corner = std::max(k.n, 2);  // the 1x1 kernel writes its 2x2 samples
          for (int y = 0; y < corner; ++y)
            for (int x = 0; x < corner; ++x)
              ASSERT_EQ(a.out[8 * y + x], expect) << k.name << " sum " << sum << " sign " << sign << " " << x << "," << y;
          // Outside that corner the written rows hold 128.
          for (int y = 0; y < k.rows; ++y)
            for (int x = corner; x < 8; ++x) ASSERT_EQ(a.out[8 * y + x], 128) << k.name << " " << x << "," << y;
        }
  }
}

// Blocks that take the accurate transform (a coefficient on an entry of 0,
// as quantiser 1 gives at (7, 7)) get its bytes from every form: the vector
// kernel's own accurate transform on either side of its 32-bit limit
// (|c x q| up to 24806) and the scalar one past it.
TEST(Idct, AccurateTransformSameInEveryForm) {
  std::mt19937 rng(77);
  const Kernel &k = kKernels[0];
  for (int iter = 0; iter < 2000; ++iter) {
    Block a;
    const int mode = iter % 4;
    for (int i = 0; i < 64; ++i) {
      a.quant[tav_qjx_idct::kQuantStream + i] = uint16_t(mode == 3 ? 1 + rng() % 0xFFFF : 1 + rng() % 3);
      a.quant[i] = uint16_t((a.quant[tav_qjx_idct::kQuantStream + i] * tav_qjx_JpegAanScale[i] + 2048) >> 12);
      const int amp = mode == 0 ? 1100 : (mode == 1 ? 8268 : (mode == 2 ? 24806 : 32768));
      int c = int(rng() % uint32_t(2 * amp + 1)) - amp;
      if (mode == 2 && rng() % 8 == 0) c = (rng() & 1) ? 24806 + int(rng() % 2) : -24806 - int(rng() % 2);
      a.coef[i] = int16_t(std::clamp(c, -32768, 32767));
    }
    a.coef[63] = int16_t(a.coef[63] == 0 ? 1 : a.coef[63]);
    a.quant[63] = 0;  // the entry that drops its coefficient
    a.quant[tav_qjx_idct::kQuantStream + 63] = 1;
    Block s = a, r = a;
    run(k, a, 0, true);
    run(k, s, 0, false);
    completeQuant(r.quant);
    tav_qjx_JpegDecIDCT_accurate(r.out, r.coef, r.quant, 8);
    ASSERT_EQ(0, std::memcmp(a.out, r.out, 64)) << "iter " << iter;
    ASSERT_EQ(0, std::memcmp(s.out, r.out, 64)) << "iter " << iter;
  }
}

// Largest difference, per kernel, between the kernels' samples and a float
// inverse DCT of the stream coefficients c x q (the quantisation entries
// built from q like the decoder does: AAN factors in Q14, result Q2), over
// random blocks with coefficients up to amp (ampFull for the 8x8 band) at
// the given density and stream quantisers qmin..qmax.
struct FloatCase {
  uint32_t seed;
  int ampFull, amp, density, qmin, qmax;
  bool neon;
};
std::array<int, 4> worstAgainstFloat(const FloatCase &fc) {
  double s[8];
  s[0] = 1.0;
  for (int k = 1; k < 8; ++k) s[k] = std::sqrt(2.0) * std::cos(k * M_PI / 16.0);
  std::mt19937 rng(fc.seed);
  std::array<int, 4> worst = {};
  for (int iter = 0; iter < 800; ++iter) {
    // Frequencies below the reduced kernels' band (lowest for the 1x1 kernel).
    const int band = 1 << (3 - (iter % 4));
    int16_t coef[64] = {};
    uint16_t q[64];
    Block base;
    for (int i = 0; i < 64; ++i) {
      const int qs = fc.qmin + int(rng() % uint32_t(fc.qmax - fc.qmin + 1));
      const int a = int(std::lround(16384.0 * s[i / 8] * s[i % 8]));
      q[i] = uint16_t((qs * a + 2048) >> 12);
      base.quant[i] = q[i];
      base.quant[tav_qjx_idct::kQuantStream + i] = uint16_t(qs);
      const int u = i / 8, v = i % 8;
      const int amp = band == 8 ? fc.ampFull : fc.amp;
      if (u < band && v < band && int(rng() % uint32_t(fc.density)) == 0)
        coef[i] = int16_t(int(rng() % uint32_t(2 * amp + 1)) - amp);
      base.coef[i] = coef[i];
      // Store the stream quantiser in work for the reference.
      base.work[i] = int16_t(qs);
    }
    double full[8][8];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        double acc = 0;
        for (int u = 0; u < 8; ++u)
          for (int v = 0; v < 8; ++v) {
            const double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
            acc += cu * cv * coef[8 * u + v] * base.work[8 * u + v] * std::cos((2 * x + 1) * u * M_PI / 16) *
                   std::cos((2 * y + 1) * v * M_PI / 16);
          }
        full[x][y] = acc / 4;
      }
    for (int ki = 0; ki < 4; ++ki) {
      const Kernel &k = kKernels[ki];
      if (k.n < band) continue;
      Block b = base;
      run(k, b, 0, fc.neon);
      const int area = 8 / k.n;
      for (int y = 0; y < k.n; ++y)
        for (int x = 0; x < k.n; ++x) {
          double mean = 0;
          for (int j = 0; j < area; ++j)
            for (int i = 0; i < area; ++i) mean += full[x * area + i][y * area + j];
          mean /= area * area;
          const int err = int(std::lround(std::fabs(sample(b, x, y) - std::clamp(mean, -128.0, 127.0))));
          worst[size_t(ki)] = std::max(worst[size_t(ki)], err);
        }
    }
  }
  return worst;
}

TEST(Idct, CloseToFloatTransform) {
  // Small enough that no intermediate value leaves 16 bits.
  const std::array<int, 4> worst = worstAgainstFloat({99, 6, 20, 3, 1, 24, true});
  // The output shift truncates, so results lean half a level low; within their
  // band the reduced kernels give the means of the areas their samples cover.
  EXPECT_LE(worst[0], 3);
  EXPECT_LE(worst[1], 2);
  EXPECT_LE(worst[2], 2);
  EXPECT_LE(worst[3], 1);
}

// Dense blocks of large coefficients, as extreme but valid pictures give (a
// one-pixel checkerboard, noise): at quantiser 1, whose entries drop the
// highest frequency, and with values past 16 bits. Such blocks are
// transformed accurately, in the vector kernels and the portable forms alike.
TEST(Idct, CloseToFloatTransformOnExtremeBlocks) {
  for (bool neon : {true, false}) {
    // Dense 8x8 blocks, all carrying (7, 7) (the reduced bands left empty).
    const std::array<int, 4> finest = worstAgainstFloat({7, 1024, 0, 1, 1, 1, neon});
    EXPECT_LE(finest[0], 2) << neon;
    // Coarser quantisers: the reduced kernels' bands, past 16 bits.
    const std::array<int, 4> wide = worstAgainstFloat({8, 1024, 1024, 1, 20, 24, neon});
    EXPECT_LE(wide[1], 2) << neon;
    EXPECT_LE(wide[2], 2) << neon;
    EXPECT_LE(wide[3], 1) << neon;
  }
}

}  // namespace
