// Which blocks the 16-bit inverse DCT holds. Every value the n-point
// transforms form in either pass (dequantised coefficient, sum, doubling,
// product, output) is a linear form in the dequantised coefficients d(u, v)
// plus the truncations of the multiplies. With K(u, v) the largest factor
// of d(u, v) in any of those forms and E the largest accumulated truncation,
// |value| <= sum K |d| + E; when that stays within 32767 nothing wraps or
// saturates. The bound is loose: a block past it goes on to a second test,
// which runs the kernel again with saturating sums and products; where both
// give the same bytes, no value that reached them left 16 bits and the
// block keeps the kernel's bytes. The 16-bit
// form also drops every coefficient whose entry is 0 (the highest
// frequencies of quantiser 1: 1247 / 4096 rounds to 0). Blocks with a value
// past 16 bits or a coefficient on such an entry take the accurate transform
// instead.
//
// The weights are K in Q4 rounded up (0 outside the kernel's n x n corner).
// The test runs on a table's weighted entries, ceil(entry x weight / 16),
// made when the table is read (32767 where the entry drops its coefficient):
// sum of min(|c|, 32767) x weighted entry <= 32767 - E. The vector kernels
// add 4096 to every output ahead of the narrowing shift where the sum stays
// within kBiasedLimit (4096 lower: the biased outputs stay within 16 bits
// too) and narrow the plain outputs between the two limits. A position that
// alone leaves the range fails the test. Every limit is below 32767, so an
// entry kept at 32767 fails the test with any coefficient on it, as a larger
// one would; the entries fit a signed 16-bit lane.
#pragma once
#include <cstdint>

namespace tav_qjx_idct {

// The output bias of the vector kernels (128 << 5, the sample offset ahead
// of the output shift), which kBiasedLimit leaves room for.
inline constexpr uint32_t kOutputBias = 4096u;

template <int N>
struct Range;

template <>
struct Range<8> {
  static constexpr uint32_t kLimit = 32767u - 221u;
  static constexpr uint32_t kBiasedLimit = kLimit - kOutputBias;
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
  static constexpr uint32_t kLimit = 32767u - 18u;
  static constexpr uint32_t kBiasedLimit = kLimit - kOutputBias;
  static constexpr uint16_t kWeight[64] = {
      16, 16, 16, 32, 0, 0, 0, 0,  //
      16, 16, 16, 30, 0, 0, 0, 0,  //
      16, 16, 16, 23, 0, 0, 0, 0,  //
      32, 32, 32, 32, 0, 0, 0, 0,  //
  };
};

template <>
struct Range<2> {
  static constexpr uint32_t kLimit = 32767u - 3u;
  static constexpr uint32_t kBiasedLimit = kLimit - kOutputBias;
  static constexpr uint16_t kWeight[64] = {
      16, 16, 0, 0, 0, 0, 0, 0,  //
      16, 16, 0, 0, 0, 0, 0, 0,  //
  };
};

// Layout of a decoder quantisation table: the kernels' 64 entries (stream
// quantiser x AAN factor, Q2), the 64 stream quantisers, and for each kernel
// size n = 8, 4, 2 the 64 weighted entries of its range test, each part in
// block order.
enum : int { kQuantStream = 64, kQuantRange8 = 128, kQuantRange4 = 192, kQuantRange2 = 256, kQuantEntries = 320 };

template <int N>
inline constexpr int kQuantRange = N == 8 ? kQuantRange8 : (N == 4 ? kQuantRange4 : kQuantRange2);

// The weighted entry of a position for kernel size N: ceil(e x weight / 16)
// for kernel entry e, limited to 32767 (past the limit: any coefficient
// there fails the test); 32767 where the entry is 0 for a stream quantiser q
// that is not (the coefficient would be dropped).
template <int N>
inline uint16_t rangeEntry(int index, uint32_t e, uint32_t q) {
  static_assert(Range<N>::kLimit < 32767u);
  const uint32_t w = Range<N>::kWeight[index];
  if (w == 0) return 0;
  if (e == 0 && q != 0) return 32767;
  const uint32_t r = (e * w + 15) / 16;
  return static_cast<uint16_t>(r > 32767 ? 32767 : r);
}

// Fills a table's stream quantiser and weighted entries of one position.
inline void setQuantPosition(uint16_t *table, int index, uint32_t q) {
  table[kQuantStream + index] = static_cast<uint16_t>(q);
  table[kQuantRange8 + index] = rangeEntry<8>(index, table[index], q);
  table[kQuantRange4 + index] = rangeEntry<4>(index, table[index], q);
  table[kQuantRange2 + index] = rangeEntry<2>(index, table[index], q);
}

// The test in scalar form (the vector kernels compute the same sum with
// saturating lanes, which changes nothing below the limit); table is the
// whole table.
template <int N>
inline bool fits(const int16_t *c, const uint16_t *table) {
  const uint16_t *weighted = table + kQuantRange<N>;
  uint64_t sum = 0;
  for (int u = 0; u < N; ++u)
    for (int v = 0; v < N; ++v) {
      const int i = 8 * u + v;
      const uint32_t a = c[i] < -32767 ? 32767u : static_cast<uint32_t>(c[i] < 0 ? -c[i] : c[i]);
      sum += uint64_t(a) * weighted[i];
    }
  return sum <= Range<N>::kLimit;
}

// Whether a non-zero coefficient of the n x n corner sits on an entry of 0
// that stands for a stream quantiser other than 0.
template <int N>
inline bool dropsCoefficient(const int16_t *c, const uint16_t *table) {
  bool dropped = false;
  for (int u = 0; u < N; ++u)
    for (int v = 0; v < N; ++v) {
      const int i = 8 * u + v;
      dropped |= c[i] != 0 && table[i] == 0 && table[kQuantStream + i] != 0;
    }
  return dropped;
}

}  // namespace tav_qjx_idct
