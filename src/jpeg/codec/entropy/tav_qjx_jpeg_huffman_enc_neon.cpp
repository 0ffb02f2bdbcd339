// What the block coder needs of a quantised block, eight lanes at a time:
// every coefficient's category and magnitude bits, the categories moved into
// coding order by one table look-up through the zig-zag order, and the
// nonzero map from them (bit weights summed pairwise).
#include "jpeg/codec/entropy/tav_qjx_jpeg_huffman_enc.h"
#include "simd/tav_neon.h"

extern "C" {

uint64_t tav_qjx_JpegEncFunc_prepareBlock(const int16_t *block, const uint8_t *zz, uint8_t sizes[64],
                                         uint16_t bits[64]) {
  const uint16x8_t sixteen = vdupq_n_u16(16), ones = vdupq_n_u16(0xFFFF);
  uint8x16x4_t cats;
  for (int q = 0; q < 4; ++q) {
    uint16x8_t c[2];
    for (int h = 0; h < 2; ++h) {
      const int16x8_t v = vld1q_s16(block + 16 * q + 8 * h);
      // Leading zeros of |v| (16 for 0; -32768 stays 0x8000, category 16).
      const uint16x8_t lz = vclzq_u16(vreinterpretq_u16_s16(vabsq_s16(v)));
      // v, or v - 1 when negative, cut to the category's width.
      const uint16x8_t low = vshlq_u16(ones, vnegq_s16(vreinterpretq_s16_u16(lz)));
      vst1q_u16(bits + 16 * q + 8 * h, vandq_u16(vreinterpretq_u16_s16(vsraq_n_s16(v, v, 15)), low));
      c[h] = vsubq_u16(sixteen, lz);
    }
    cats.val[q] = vcombine_u8(vmovn_u16(c[0]), vmovn_u16(c[1]));
  }
  // Weights from the top bit down, bytes reversed at the end: position k
  // lands on bit 63 - k.
  static const uint8_t kWeights[16] = {128, 64, 32, 16, 8, 4, 2, 1, 128, 64, 32, 16, 8, 4, 2, 1};
  const uint8x16_t weights = vld1q_u8(kWeights);
  uint8x16_t p[4];
  for (int q = 0; q < 4; ++q) {
    const uint8x16_t s = vqtbl4q_u8(cats, vld1q_u8(zz + 16 * q));
    vst1q_u8(sizes + 16 * q, s);
    p[q] = vandq_u8(vtstq_u8(s, s), weights);
  }
  const uint8x16_t t = vpaddq_u8(vpaddq_u8(p[0], p[1]), vpaddq_u8(p[2], p[3]));
  return __builtin_bswap64(vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(t, t)), 0));
}

uint64_t tav_qjx_JpegEncFunc_prepareBlock_C(const int16_t *block, const uint8_t *zz, uint8_t sizes[64],
                                           uint16_t bits[64]) {
  for (int i = 0; i < 64; ++i) {
    const int32_t v = block[i];
    const uint32_t a = static_cast<uint32_t>(v < 0 ? -v : v);
    const uint32_t n = a == 0 ? 0 : 32u - static_cast<uint32_t>(__builtin_clz(a));
    bits[i] = static_cast<uint16_t>(static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((1u << n) - 1u));
  }
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) {
    const int32_t v = block[zz[k]];
    const uint32_t a = static_cast<uint32_t>(v < 0 ? -v : v);
    sizes[k] = static_cast<uint8_t>(a == 0 ? 0 : 32u - static_cast<uint32_t>(__builtin_clz(a)));
    mask |= uint64_t(v != 0) << (63 - k);
  }
  return mask;
}

}  // extern "C"
