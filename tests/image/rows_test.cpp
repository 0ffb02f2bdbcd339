// The vector row kernels give the same bytes as the scalar ones, for every
// length around the vector width and on random and extreme contents.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image/tav_image_rows.h"

namespace {

// The same seed and mode give the same bytes on each run, so a failing case can be repeated. Mode
// 0 covers the full byte range, mode 1 gives only 0 and 255 to push sums to their ends, and mode 2
// stays at 126 to 128, around the chroma midpoint.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed, int mode) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = mode == 0 ? (uint8_t)rng() : mode == 1 ? (uint8_t)(rng() & 1 ? 255 : 0) : (uint8_t)(rng() % 3 + 126);
  return v;
}

// Multiples of 16 stand beside lengths that leave a remainder, and 1, 2 and 15 are too short to
// fill a 16-byte register.
const int kLengths[] = {1, 2, 15, 16, 17, 31, 32, 33, 47, 64, 100};

TEST(RowKernels, YuvToRgbVectorEqualsScalar) {
  const tav_RgbOut outs[] = {{0, 1, 2, -1, 3}, {2, 1, 0, 3, 4}, {1, 3, 2, 0, 4}};
  uint32_t seed = 1;
  for (int n : kLengths)
    for (int mode = 0; mode < 3; ++mode)
      for (int step : {1, 2})
        for (const auto& out : outs)
          for (bool vFirst : {false, true}) {
            auto y = randomBytes(n, seed++, mode), c = randomBytes(2 * n + 2, seed++, mode);
            // Step 1 reads U and V as two planes inside c, with V starting at n. Step 2 reads them
            // interleaved, and vFirst swaps the two starts; at step 1 it changes nothing but the
            // seeds.
            const uint8_t* u = step == 1 ? c.data() : c.data() + (vFirst ? 1 : 0);
            const uint8_t* v = step == 1 ? c.data() + n : c.data() + (vFirst ? 0 : 1);
            // At least 8 bytes behind the pixels keep the fill value. Comparing the whole vectors
            // also catches a kernel that writes past its row when the other does not.
            std::vector<uint8_t> a(4 * n + 8, 0xCD), b(4 * n + 8, 0xCD);
            tav_row_yuvHalfToRgb_C(y.data(), u, v, step, a.data(), n, &out);
            tav_row_yuvHalfToRgb_NEON(y.data(), u, v, step, b.data(), n, &out);
            ASSERT_EQ(a, b) << "n " << n << " step " << step << " bpp " << out.bpp;
          }
}

TEST(RowKernels, RgbToYuvAnd565VectorEqualsScalar) {
  uint32_t seed = 100;
  for (int n : kLengths)
    for (int mode = 0; mode < 3; ++mode) {
      auto rgb = randomBytes(3 * n, seed++, mode);
      std::vector<uint8_t> a(2 * n + 4, 0xCD), b(2 * n + 4, 0xCD);
      tav_row_rgb888ToRgb565_C(rgb.data(), a.data(), n);
      tav_row_rgb888ToRgb565_NEON(rgb.data(), b.data(), n);
      ASSERT_EQ(a, b) << n;
      for (int step : {1, 2})
        for (bool chroma : {true, false}) {
          std::vector<uint8_t> ya(n + 4, 0xCD), yb(n + 4, 0xCD), ca(2 * n + 4, 0xCD), cb(2 * n + 4, 0xCD);
          // Null chroma pointers ask for luminance alone, as the odd rows of a 4:2:0 target need.
          uint8_t* ua = chroma ? ca.data() : nullptr;
          uint8_t* ub = chroma ? cb.data() : nullptr;
          const size_t vo = step == 1 ? (size_t)n : 1;
          tav_row_rgb888ToYuvHalf_C(rgb.data(), ya.data(), ua, chroma ? ca.data() + vo : nullptr, step, n);
          tav_row_rgb888ToYuvHalf_NEON(rgb.data(), yb.data(), ub, chroma ? cb.data() + vo : nullptr, step, n);
          ASSERT_EQ(ya, yb) << n;
          ASSERT_EQ(ca, cb) << n << " step " << step;
        }
    }
}

TEST(RowKernels, ShrinkVectorEqualsScalar) {
  uint32_t seed = 200;
  for (int w : kLengths)
    for (int f = 1; f <= 4; ++f)
      for (int mode = 0; mode < 2; ++mode) {
        // The rows hold exactly f * w bytes for w outputs, so neither kernel may count on readable
        // bytes behind them.
        auto r0 = randomBytes((size_t)f * w, seed++, mode), rk = randomBytes((size_t)f * w, seed++, mode);
        std::vector<uint8_t> a(w + 4, 0xCD), b(w + 4, 0xCD);
        tav_row_shrink8_C(r0.data(), rk.data(), a.data(), w, f);
        tav_row_shrink8_NEON(r0.data(), rk.data(), b.data(), w, f);
        ASSERT_EQ(a, b) << "w " << w << " f " << f;
      }
}

}  // namespace

namespace {

TEST(RowKernels, InterleavedAnd565ShrinkVectorEqualsScalar) {
  const int yPos[][2] = {{0, 2}, {0, 1}, {1, 3}, {2, 3}};
  uint32_t seed = 300;
  for (int w : kLengths)
    for (int f = 1; f <= 4; ++f)
      for (int mode = 0; mode < 2; ++mode) {
        // A pixel takes two bytes. The 4 spare bytes cover the rest of the last group when f * w
        // is odd, and the odd start of the 565 rows.
        auto r0 = randomBytes(2 * (size_t)f * w + 4, seed++, mode), rk = randomBytes(2 * (size_t)f * w + 4, seed++, mode);
        for (auto& yp : yPos) {
          std::vector<uint8_t> a(w + 4, 0xCD), b(w + 4, 0xCD);
          tav_row_shrink422_C(r0.data(), rk.data(), a.data(), w, f, yp[0], yp[1]);
          tav_row_shrink422_NEON(r0.data(), rk.data(), b.data(), w, f, yp[0], yp[1]);
          ASSERT_EQ(a, b) << "422 w " << w << " f " << f;
        }
        for (int odd : {0, 1}) {  // word rows at an odd address too
          std::vector<uint8_t> a(w + 4, 0xCD), b(w + 4, 0xCD);
          tav_row_shrink565_C(r0.data() + odd, rk.data() + odd, a.data(), w, f);
          tav_row_shrink565_NEON(r0.data() + odd, rk.data() + odd, b.data(), w, f);
          ASSERT_EQ(a, b) << "565 w " << w << " f " << f << " odd " << odd;
        }
      }
}

TEST(RowKernels, BayerGreenShrinkVectorEqualsScalar) {
  uint32_t seed = 400;
  for (int w : kLengths)
    for (int f : {1, 2, 4})
      for (int bytes : {1, 2})
        for (int ph0 : {0, 1})
          for (int s : {0, 2, 4, 8}) {
            if (bytes == 1 && s != 0) continue;
            // At factor 1 a pixel that is not green takes a neighbour's value, which can lie one
            // column past the last output, hence w + 1 samples. For w = 16 and two-byte samples
            // this gives 2 * 17 + 4 = 38 bytes.
            const size_t n = (size_t)bytes * (f == 1 ? w + 1 : f * w) + 4;
            // Words use all 16 bits, so after a shift below 8 a value can exceed 255. The kernels
            // must also agree on how such a value becomes a byte.
            auto r0 = randomBytes(n, seed++, 0), rk = randomBytes(n, seed++, 0);
            for (int odd = 0; odd < bytes; ++odd) {  // word rows at an odd address too
              std::vector<uint8_t> a(w + 4, 0xCD), b(w + 4, 0xCD);
              tav_row_shrinkGreen_C(r0.data() + odd, rk.data() + odd, a.data(), w, f, ph0, bytes, s);
              tav_row_shrinkGreen_NEON(r0.data() + odd, rk.data() + odd, b.data(), w, f, ph0, bytes, s);
              ASSERT_EQ(a, b) << "w " << w << " f " << f << " bytes " << bytes << " ph " << ph0 << " s " << s;
            }
          }
}

}  // namespace

namespace {

// Factor 3 and 5 green rows and the column sums of the general rule; 16-bit
// rows also start at an odd address, which the vector kernels must accept.
TEST(RowKernels, BayerGreenFactor3And5AndColumnSumsVectorEqualsScalar) {
  uint32_t seed = 500;
  for (int w : kLengths)
    for (int mode = 0; mode < 2; ++mode)
      for (int first : {0, 1}) {
        for (int bytes : {1, 2})
          for (int s : {0, 2, 4, 8})
            for (int odd : {0, 1}) {
              if (bytes == 1 && (s != 0 || odd)) continue;
              // Each output needs three samples per row; the extra byte leaves room for the odd
              // start.
              const size_t n = (size_t)bytes * 3 * w + 1;
              auto r0 = randomBytes(n, seed++, mode), r1 = randomBytes(n, seed++, mode), r2 = randomBytes(n, seed++, mode);
              std::vector<uint8_t> a(w + 4, 0xCD), b(w + 4, 0xCD);
              tav_row_shrinkGreen3_C(r0.data() + odd, r1.data() + odd, r2.data() + odd, a.data(), w, first, bytes, s);
              tav_row_shrinkGreen3_NEON(r0.data() + odd, r1.data() + odd, r2.data() + odd, b.data(), w, first, bytes, s);
              ASSERT_EQ(a, b) << "f3 w " << w << " bytes " << bytes << " first " << first << " s " << s;
            }
        // Only rows 1 and 3 of the five-row cell are passed, since the factor 5 rule takes its
        // four greens from them.
        auto r1 = randomBytes(5 * (size_t)w, seed++, mode), r3 = randomBytes(5 * (size_t)w, seed++, mode);
        std::vector<uint8_t> a(w + 4, 0xCD), b(w + 4, 0xCD);
        tav_row_shrinkGreen5_C(r1.data(), r3.data(), a.data(), w, first);
        tav_row_shrinkGreen5_NEON(r1.data(), r3.data(), b.data(), w, first);
        ASSERT_EQ(a, b) << "f5 w " << w << " first " << first;
      }
  for (int n : kLengths)
    for (int bytes : {1, 2})
      for (int odd : {0, 1}) {
        auto row = randomBytes((size_t)bytes * n + 1, seed++, 0);
        // Sums start from large values so that carries into the upper bytes show.
        std::mt19937 rng(seed++);
        // Every second column is green, so about n / 2 sums are in use, and the entries behind
        // them reveal a write past the end.
        std::vector<uint32_t> a((size_t)n / 2 + 6);
        // Values stay below 2^28, so adding a 16-bit sample cannot wrap the 32-bit sum.
        for (auto& v : a) v = rng() >> 4;
        std::vector<uint32_t> b = a;
        tav_row_addGreens_C(row.data() + odd, a.data(), n, bytes);
        tav_row_addGreens_NEON(row.data() + odd, b.data(), n, bytes);
        ASSERT_EQ(a, b) << "sums n " << n << " bytes " << bytes;
      }
}

}  // namespace
