// Vector form of the converting family's group path for whole 8x8 blocks of
// RGB sources: the same integer arithmetic as the per-pixel code (Q15 luma,
// chroma of the rounded 2x2 averages, arithmetic shifts), eight pixels per row
// step, so the samples are identical.
#include <cstddef>

#include "jpeg/codec/encode/tav_qjx_jpeg_enc_input_kernels.h"
#include "simd/tav_neon.h"

namespace {

struct Row {
  uint8x8_t r, g, b;
};

// order: the byte positions of R, G and B; fixed (ri, gi, bi) >= 0 let the
// compiler pick the lanes, -1 takes them from order at run time.
template <uint32_t bpp, int ri, int gi, int bi>
inline Row loadRow(const uint8_t *p, const uint32_t *order) {
  uint8x8_t c[4];
  if (bpp == 3) {
    const uint8x8x3_t v = vld3_u8(p);
    c[0] = v.val[0], c[1] = v.val[1], c[2] = v.val[2];
  } else {
    const uint8x8x4_t v = vld4_u8(p);
    c[0] = v.val[0], c[1] = v.val[1], c[2] = v.val[2], c[3] = v.val[3];
  }
  if (ri >= 0) return Row{c[ri], c[gi], c[bi]};
  return Row{c[order[0]], c[order[1]], c[order[2]]};
}

inline uint8x8_t luma(const Row &x) {
  const uint16x8_t r = vmovl_u8(x.r), g = vmovl_u8(x.g), b = vmovl_u8(x.b);
  uint32x4_t lo = vmull_n_u16(vget_low_u16(r), 9798);
  lo = vmlal_n_u16(lo, vget_low_u16(g), 19235);
  lo = vmlal_n_u16(lo, vget_low_u16(b), 3735);
  uint32x4_t hi = vmull_n_u16(vget_high_u16(r), 9798);
  hi = vmlal_n_u16(hi, vget_high_u16(g), 19235);
  hi = vmlal_n_u16(hi, vget_high_u16(b), 3735);
  return vmovn_u16(vcombine_u16(vshrn_n_u32(lo, 15), vshrn_n_u32(hi, 15)));
}

// Rounded averages of the four 2x2 groups of two rows of one channel.
inline int32x4_t average(uint8x8_t a, uint8x8_t b) {
  const uint32x4_t sum = vpaddlq_u16(vaddl_u8(a, b));
  return vreinterpretq_s32_u32(vshrq_n_u32(vaddq_u32(sum, vdupq_n_u32(2)), 2));
}

inline uint8x8_t chroma(int32x4_t r, int32x4_t g, int32x4_t b, int32_t wr, int32_t wg, int32_t wb) {
  int32x4_t s = vmulq_n_s32(r, wr);
  s = vmlaq_n_s32(s, g, wg);
  s = vmlaq_n_s32(s, b, wb);
  s = vaddq_s32(vshrq_n_s32(s, 15), vdupq_n_s32(128));
  const int16x4_t n = vmovn_s32(s);
  return vmovn_u16(vreinterpretq_u16_s16(vcombine_s16(n, n)));
}

inline void store4(uint8_t *p, uint8x8_t v) { vst1_lane_u32(reinterpret_cast<uint32_t *>(p), vreinterpret_u32_u8(v), 0); }

template <uint32_t bpp, int ri = -1, int gi = -1, int bi = -1>
void block(const uint8_t *src, uint32_t pitch, const uint32_t *order, uint8_t *lb, uint8_t *cb, uint8_t *cr,
           uint32_t h, uint32_t v, int32_t i, int32_t j) {
  for (int32_t k = 0; k < 4; ++k) {
    const Row up = loadRow<bpp, ri, gi, bi>(src + size_t(pitch) * uint32_t(2 * k), order);
    const Row dn = loadRow<bpp, ri, gi, bi>(src + size_t(pitch) * uint32_t(2 * k + 1), order);
    vst1_u8(lb + 16 * k, luma(up));
    vst1_u8(lb + 16 * k + 8, luma(dn));
    const int32x4_t ra = average(up.r, dn.r), ga = average(up.g, dn.g), ba = average(up.b, dn.b);
    uint8x8_t u = chroma(ra, ga, ba, -5538, -10846, 16384), w = chroma(ra, ga, ba, 16384, -13730, -2654);
    // Each group's chroma goes to the one, two or four positions its pixels map to.
    if (h == 1) u = vzip_u8(u, u).val[0], w = vzip_u8(w, w).val[0];
    const int32_t row = v == 2 ? 4 * i + k : 2 * k, col = h == 2 ? 4 * j : 0;
    for (int32_t rep = 0; rep < (v == 1 ? 2 : 1); ++rep) {
      uint8_t *pu = cb + 8 * (row + rep) + col, *pw = cr + 8 * (row + rep) + col;
      if (h == 1) {
        vst1_u8(pu, u), vst1_u8(pw, w);
      } else {
        store4(pu, u), store4(pw, w);
      }
    }
  }
}

// Chroma samples of one row (u first or second in each pair) placed as the
// copying family places them.
inline void placeChroma(uint8x8_t u, uint8x8_t w, uint8_t *cb, uint8_t *cr, int32_t dstRow, uint32_t h, int32_t j) {
  uint8_t *pu = cb + 8 * dstRow, *pw = cr + 8 * dstRow;
  if (h == 2) {
    store4(pu + 4 * j, u), store4(pw + 4 * j, w);
  } else {
    vst1_u8(pu, vzip_u8(u, u).val[0]), vst1_u8(pw, vzip_u8(w, w).val[0]);
  }
}

}  // namespace

extern "C" void tav_qjx_JpegEncFunc_semiplanarBlock_NEON(const uint8_t *y, uint32_t pitchY, const uint8_t *c,
                                                         uint32_t pitchC, uint32_t halfHeight, uint32_t uFirst,
                                                         uint8_t *luma, uint8_t *cb, uint8_t *cr, uint32_t h, uint32_t v,
                                                         int32_t i, int32_t j) {
#pragma GCC unroll 8
  for (int32_t r = 0; r < 8; ++r) vst1_u8(luma + 8 * r, vld1_u8(y + size_t(pitchY) * uint32_t(r)));
#pragma GCC unroll 4
  for (int32_t k = 0; k < 4; ++k)
    for (int32_t s = v == 2 ? 1 : 0; s < 2; ++s) {
      const int32_t row = halfHeight ? k : 2 * k + s;
      const uint8x8_t pairs = vld1_u8(c + size_t(pitchC) * uint32_t(row));
      const uint8x8x2_t split = vuzp_u8(pairs, pairs);
      placeChroma(uFirst ? split.val[0] : split.val[1], uFirst ? split.val[1] : split.val[0], cb, cr,
                  v == 2 ? 4 * i + k : 2 * k + s, h, j);
    }
}

extern "C" void tav_qjx_JpegEncFunc_rgbGroupBlock_NEON(const uint8_t *src, uint32_t pitch, uint32_t bpp,
                                                       const uint32_t order[3], uint8_t *luma, uint8_t *cb, uint8_t *cr,
                                                       uint32_t h, uint32_t v, int32_t i, int32_t j) {
  // The usual orders with their lanes fixed; the others by look-up.
  const uint32_t key = order[0] * 16 + order[1] * 4 + order[2];
  if (bpp == 3) {
    if (key == 0 * 16 + 1 * 4 + 2) return block<3, 0, 1, 2>(src, pitch, order, luma, cb, cr, h, v, i, j);
    if (key == 2 * 16 + 1 * 4 + 0) return block<3, 2, 1, 0>(src, pitch, order, luma, cb, cr, h, v, i, j);
    return block<3>(src, pitch, order, luma, cb, cr, h, v, i, j);
  }
  if (key == 0 * 16 + 1 * 4 + 2) return block<4, 0, 1, 2>(src, pitch, order, luma, cb, cr, h, v, i, j);
  if (key == 2 * 16 + 1 * 4 + 0) return block<4, 2, 1, 0>(src, pitch, order, luma, cb, cr, h, v, i, j);
  block<4>(src, pitch, order, luma, cb, cr, h, v, i, j);
}
