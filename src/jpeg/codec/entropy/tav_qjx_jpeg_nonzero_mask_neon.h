// Which coefficients of a block are nonzero, in coding order (bit k for the
// coefficient at block index zz[k]): lane tests in block order, one table
// look-up through the zig-zag order, bit weights summed pairwise. Inline, so
// that the entropy decoders' loops make no call for it.
#pragma once
#include <cstdint>

#include "simd/tav_neon.h"

static inline uint64_t tav_qjx_JpegDecFunc_nonzeroMaskInline(const int16_t *block, const uint8_t *zz) {
  uint8x16x4_t flags;
  for (int q = 0; q < 4; ++q) {
    const int16x8_t a = vld1q_s16(block + 16 * q), b = vld1q_s16(block + 16 * q + 8);
    flags.val[q] = vcombine_u8(vmovn_u16(vtstq_s16(a, a)), vmovn_u16(vtstq_s16(b, b)));
  }
  static const uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t weights = vld1q_u8(kWeights);
  uint8x16_t p[4];
  for (int q = 0; q < 4; ++q) p[q] = vandq_u8(vqtbl4q_u8(flags, vld1q_u8(zz + 16 * q)), weights);
  const uint8x16_t t = vpaddq_u8(vpaddq_u8(p[0], p[1]), vpaddq_u8(p[2], p[3]));
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(t, t)), 0);
}
