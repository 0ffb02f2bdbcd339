// Forward DCT and quantisation: exact values of the fixed-point transform,
// vector kernel against portable form over random and extreme blocks, and the
// transform against a float DCT written from its definition.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "jpeg/codec/dct/tav_qjx_jpeg_fdct.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_zigzag.h"

namespace {

// Holds one block's buffers for the transform, aligned to 16 bytes. The constructor fills only k,
// so a test must set recip and samples before run(). Results are indexed by horizontal frequency
// first: out[8 * u + v].
struct Fdct {
  alignas(16) uint16_t k[48];
  alignas(16) uint16_t recip[64];
  alignas(16) uint8_t samples[64];
  alignas(16) int16_t out[64];
  Fdct() { tav_qjx_JpegEncFunc_initDCTConstants(k); }
  // Reciprocals for one divisor at every position: 2^28 / (d x AAN scale).
  void divisor(uint32_t d) {
    // The cast keeps 16 bits, so d times the scale must exceed 4096, where the quotient would
    // reach 65536. At a scale of 16384, d = 16 gives 1024.
    for (int i = 0; i < 64; ++i) recip[i] = uint16_t((1u << 28) / (d * tav_qjx_JpegAanScale[i]));
  }
  void run() { tav_qjx_JpegEncFunc_forwardDCT_SIMD(out, samples, recip, k); }
};

// Orthonormal DCT coefficient at horizontal frequency u, vertical v.
double referenceDct(const uint8_t *s, int u, int v) {
  const double pi = std::acos(-1.0);
  double sum = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      sum += (s[8 * y + x] - 128.0) * std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
  // These factors make the transform orthonormal: a flat block of 255 sums to 64 x 127 = 8128, and
  // 8128 x 0.25 x 0.5 = 1016, the DC value FlatBlocks expects.
  const double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
  return 0.25 * cu * cv * sum;
}

TEST(ForwardDct, ConstantBlockLayout) {
  Fdct f;
  const uint16_t rows[6] = {6270, 8867, 21407, 11585, 1, 256};
  for (int r = 0; r < 6; ++r)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rows[r], f.k[8 * r + i]);
}

TEST(ForwardDct, FlatBlocks) {
  Fdct f;
  // With unit divisors the AC reciprocals would not fit; AC is 0 anyway.
  for (auto &r : f.recip) r = 16384;
  const struct {
    uint8_t sample;
    int16_t dc;
  } cases[] = {{128, 0}, {255, 1016}, {0, -1024}};
  for (const auto &c : cases) {
    for (auto &s : f.samples) s = c.sample;
    f.run();
    EXPECT_EQ(c.dc, f.out[0]) << int(c.sample);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(0, f.out[i]) << int(c.sample) << " at " << i;
  }
}

TEST(ForwardDct, HorizontalCosineLandsAtIndex8) {
  Fdct f;
  f.divisor(16);
  const double pi = std::acos(-1.0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) f.samples[8 * y + x] = uint8_t(std::lround(128 + 100 * std::cos((2 * x + 1) * pi / 16)));
  f.run();
  // The wave is u = 1, v = 0. Its exact coefficient is about 566, or 35 after division by 16, so
  // 20 leaves a wide margin; a transposed layout would put it at index 1.
  EXPECT_GT(f.out[8], 20);
  for (int i = 0; i < 64; ++i) {
    if (i == 8) continue;
    EXPECT_LE(std::abs(f.out[i]), 1) << i;
  }
}

TEST(ForwardDct, WithinOneOfTheExactQuotient) {
  Fdct f;
  f.divisor(16);
  std::mt19937 rng(7);
  for (int trial = 0; trial < 2000; ++trial) {
    const int kind = trial % 3;
    for (int i = 0; i < 64; ++i) {
      const uint32_t r = rng();
      // Three kinds of input in turn: full-range noise, only 0 and 255 for the largest swings, and
      // low contrast from 100 to 139.
      f.samples[i] = kind == 0 ? uint8_t(r) : kind == 1 ? uint8_t((r & 1) ? 255 : 0) : uint8_t(100 + (r % 40));
    }
    f.run();
    for (int u = 0; u < 8; ++u)
      for (int v = 0; v < 8; ++v)
        ASSERT_LT(std::fabs(f.out[8 * u + v] - referenceDct(f.samples, u, v) / 16), 1.0)
            << "trial " << trial << " u " << u << " v " << v;
  }
}

TEST(ForwardDct, VectorAndPortableFormsAgree) {
  Fdct f;
  std::mt19937 rng(11);
  alignas(16) int16_t scalar[64];
  for (int trial = 0; trial < 20000; ++trial) {
    const int kind = trial % 4;
    for (int i = 0; i < 64; ++i) {
      const uint32_t r = rng();
      f.samples[i] = kind == 0 ? uint8_t(r) : kind == 1 ? uint8_t((r & 1) ? 255 : 0)
                                            : kind == 2 ? uint8_t(((i + (i >> 3)) & 1) ? 255 : 0)
                                                        : uint8_t(r % 3 + 254 * (i & 1));
      // Reciprocals from 1 to 32767 need not match real divisors, since both forms read the same
      // table; the range stays positive in signed 16 bits.
      f.recip[i] = uint16_t(1 + rng() % 32767);
    }
    f.run();
    tav_qjx_JpegEncFunc_forwardDCT_Scalar(scalar, f.samples, f.recip, f.k);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(scalar[i], f.out[i]) << "trial " << trial << " index " << i;
  }
}

}  // namespace
