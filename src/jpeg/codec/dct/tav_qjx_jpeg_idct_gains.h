// Positions and constants of the sharpness gains of the four inverse-DCT
// kernels, and the gain step itself, inline so that each kernel applies its own
// fixed list without a call; also the 1x1 kernel in closed form, inline so that
// the decoder's 1/8 loop runs it without a call per block.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tav_qjx_idct {

struct GainPos {
  uint8_t u, v;
  int32_t k;  // gain = 256 + floor(s K / 32768); K < 0: the 1x1 form without the base
};

// Positions by kernel; symmetric positions share one constant.
inline constexpr GainPos kGains8[] = {{2, 7, 52429}, {7, 2, 52429}, {3, 7, 58982}, {7, 3, 58982}, {4, 7, 75367},
                                      {7, 4, 75367}, {5, 7, 91750}, {7, 5, 91750}, {6, 7, 114688}, {7, 6, 114688},
                                      {7, 7, 114688}, {5, 6, 62260}, {6, 5, 62260}, {6, 6, 96027}};
inline constexpr GainPos kGains4[] = {{0, 3, 45875}, {3, 0, 45875}, {1, 3, 58982}, {3, 1, 58982},
                                      {2, 2, 32768}, {2, 3, 91750}, {3, 2, 91750}, {3, 3, 114688}};
inline constexpr GainPos kGains2[] = {{0, 1, 49152}, {1, 0, 49152}, {1, 1, 90112}};
inline constexpr GainPos kGains1[] = {{0, 1, -26214}, {1, 0, -26214}};

// coef = (coef x gain + 128) >> 8 at each listed position: a 32-bit product,
// an arithmetic shift, kept to 16 bits. Gain 256 changes nothing, so a list
// of unit gains (sharpness 0) costs one test, and no table (a caller that
// knows every gain is 256) none.
template <size_t N>
inline void applyGainList(int16_t *c, const uint32_t *gains, const GainPos (&pos)[N]) {
  if (gains == nullptr) return;
  uint32_t any = 0;
  for (const GainPos &p : pos) any |= gains[8 * p.u + p.v] ^ 256u;
  if (any == 0) return;
  for (const GainPos &p : pos) {
    const int idx = 8 * p.u + p.v;
    const uint32_t prod = static_cast<uint32_t>(static_cast<int32_t>(c[idx])) * gains[idx] + 128u;
    const int32_t shifted = static_cast<int32_t>(prod) >> 8;
    c[idx] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(shifted)));
  }
}

// The gain step of kernel n = 8, 4, 2 or 1 (the 1x1 kernel also drops (1, 1)).
template <int N>
inline void applyGains(int16_t *c, const uint32_t *gains) {
  if constexpr (N == 8) {
    applyGainList(c, gains, kGains8);
  } else if constexpr (N == 4) {
    applyGainList(c, gains, kGains4);
  } else if constexpr (N == 2) {
    applyGainList(c, gains, kGains2);
  } else {
    applyGainList(c, gains, kGains1);
    c[8 * 1 + 1] = 0;
  }
}

// The 1x1 kernel (gain step included): after the gains only d(0, 0), d(1, 0)
// and d(0, 1) are non-zero, so both passes of the 2-point transform reduce to
// two multiplies. The 16 written bytes equal the vector kernel's: the four
// samples of the 2x2 corner and 128 in the other lanes of rows 0 and 1. The
// arithmetic is exact (M(x, 21407) never saturates, so it is the plain
// (x K) >> 15): where the kernel's 16-bit values hold the block it gives
// their results, and the kernel takes it for the blocks they do not hold.
// Its two gains are applied without the unit-gain test (gain 256 would leave
// a coefficient unchanged anyway).
inline void gains1x1(int16_t *c, const uint32_t *gains) {
  auto gain = [](int16_t x, uint32_t g) {
    return static_cast<int16_t>(static_cast<uint16_t>(
        static_cast<uint32_t>(static_cast<int32_t>(static_cast<uint32_t>(x) * g + 128u) >> 8)));
  };
  c[1] = gain(c[1], gains[1]);
  c[8] = gain(c[8], gains[8]);
  c[9] = 0;
}

// Sample (0, 0) of the 1x1 kernel alone, the only one the output functions
// read at 1/8: d(0, 0) + M(d(1, 0)) + M(d(0, 1)) in exact arithmetic (the
// kernel's values where they fit 16 bits). Writes byte 0 of the sample block
// and nothing else.
inline void inverseDCT1x1Sample0(uint8_t *samples, int16_t *c, const uint16_t *quant, const uint32_t *gains) {
  gains1x1(c, gains);
  const int64_t o = int64_t(c[0]) * quant[0] + ((int64_t(c[8]) * quant[8] * 21407) >> 15) +
                    ((int64_t(c[1]) * quant[1] * 21407) >> 15);
  const int64_t v = o >> 5;
  samples[0] = static_cast<uint8_t>((v < -128 ? -128 : (v > 127 ? 127 : v)) + 128);
}

// The closed form on coefficients whose gains are applied.
inline void inverseDCT1x1Gained(uint8_t *samples, const int16_t *c, const uint16_t *quant) {
  const int64_t d00 = int64_t(c[0]) * quant[0];
  const int64_t m10 = (int64_t(c[8]) * quant[8] * 21407) >> 15;
  const int64_t m01 = (int64_t(c[1]) * quant[1] * 21407) >> 15;
  const int64_t w0 = d00 + m10, w1 = d00 - m10;
  auto out = [](int64_t o) -> uint64_t {
    const int64_t s = o >> 5;
    return static_cast<uint64_t>((s < -128 ? -128 : (s > 127 ? 127 : s)) + 128);
  };
  const uint64_t rest = 0x8080808080800000ull;  // bytes 2..7 of a row, little-endian
  uint64_t r0 = rest | out(w0 + m01) | (out(w1 + m01) << 8);
  uint64_t r1 = rest | out(w0 - m01) | (out(w1 - m01) << 8);
  if constexpr (std::endian::native == std::endian::big) {
    r0 = __builtin_bswap64(r0);
    r1 = __builtin_bswap64(r1);
  }
  std::memcpy(samples, &r0, 8);
  std::memcpy(samples + 8, &r1, 8);
}

inline void inverseDCT1x1(uint8_t *samples, int16_t *c, const uint16_t *quant, const uint32_t *gains) {
  gains1x1(c, gains);
  inverseDCT1x1Gained(samples, c, quant);
}

}  // namespace tav_qjx_idct
