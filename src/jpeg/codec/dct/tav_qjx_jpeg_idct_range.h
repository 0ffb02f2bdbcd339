// Which blocks the 16-bit inverse DCT holds. Every value the n-point
// transforms form in either pass (dequantised coefficient, sum, doubling,
// product, output) is a linear form in the dequantised coefficients d(u, v)
// plus the truncations of the multiplies. With K(u, v) the largest factor
// of d(u, v) in any of those forms and E the largest accumulated truncation,
// |value| <= sum K |d| + E; when that stays within 32767 nothing wraps or
// saturates. The bound is loose: a block past it goes on to an exact test,
// which runs the 16-bit steps in 64 bits and looks at every value. The 16-bit
// form also drops every coefficient whose entry is 0 (the highest
// frequencies of quantiser 1: 1247 / 4096 rounds to 0). Blocks with a value
// past 16 bits or a coefficient on such an entry take the accurate transform
// instead.
//
// The weights are K in Q4 rounded up (0 outside the kernel's n x n corner).
// The test runs on the table's range entries (see rangeEntry): the kernel
// entry, or 65535 where it drops its coefficient. The sum takes min(|c|, 32767)
// x range entry limited to 65535 per position, so that it fits 32 bits and any
// position that alone leaves the range fails the test.
#pragma once
#include <cstdint>

namespace tav_qjx_idct {

template <int N>
struct Range;

template <>
struct Range<8> {
  static constexpr uint32_t kLimit = (32767u - 221u) * 16u;
  static constexpr uint16_t kWeight[64] = {
      16, 32,  32,  42,  16, 42,  39,  81,   //
      32, 32,  32,  42,  32, 42,  39,  81,   //
      32, 32,  32,  42,  32, 42,  39,  81,   //
      42, 42,  42,  50,  42, 50,  46,  95,   //
      16, 32,  32,  42,  16, 42,  39,  81,   //
      42, 57,  57,  74,  42, 74,  69,  143,  //
      39, 78,  78,  101, 39, 101, 94,  195,  //
      81, 161, 161, 211, 81, 211, 195, 405,
  };
};

template <>
struct Range<4> {
  static constexpr uint32_t kLimit = (32767u - 18u) * 16u;
  static constexpr uint16_t kWeight[64] = {
      16, 16, 16, 32, 0, 0, 0, 0,  //
      16, 16, 16, 30, 0, 0, 0, 0,  //
      16, 16, 16, 23, 0, 0, 0, 0,  //
      32, 32, 32, 32, 0, 0, 0, 0,  //
  };
};

template <>
struct Range<2> {
  static constexpr uint32_t kLimit = (32767u - 3u) * 16u;
  static constexpr uint16_t kWeight[64] = {
      16, 16, 0, 0, 0, 0, 0, 0,  //
      16, 16, 0, 0, 0, 0, 0, 0,  //
  };
};

// Layout of a decoder quantisation table: the kernels' 64 entries (stream
// quantiser x AAN factor, Q2), the 64 stream quantisers, and the 64 range
// entries, each part in block order.
enum : int { kQuantStream = 64, kQuantRange = 128, kQuantEntries = 192 };

// The range entry of a position with kernel entry e and stream quantiser q:
// e, or 65535 where the entry is 0 for a quantiser that is not.
inline uint16_t rangeEntry(uint32_t e, uint32_t q) { return e == 0 && q != 0 ? 65535 : static_cast<uint16_t>(e); }

// The test in scalar form (the vector kernels compute the same sum); quant is
// the whole table.
template <int N>
inline bool fits(const int16_t *c, const uint16_t *table) {
  const uint16_t *quant = table + kQuantRange;
  uint32_t sum = 0;
  for (int u = 0; u < N; ++u)
    for (int v = 0; v < N; ++v) {
      const int i = 8 * u + v;
      const uint32_t a = c[i] < -32767 ? 32767u : static_cast<uint32_t>(c[i] < 0 ? -c[i] : c[i]);
      const uint32_t d = a * quant[i];
      sum += (d > 65535u ? 65535u : d) * Range<N>::kWeight[i];
    }
  return sum <= Range<N>::kLimit;
}

}  // namespace tav_qjx_idct
