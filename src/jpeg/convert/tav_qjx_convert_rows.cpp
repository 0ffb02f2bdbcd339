#include "jpeg/convert/tav_qjx_convert_rows.h"

#if defined(__ARM_NEON) || defined(__aarch64__)
#include <arm_neon.h>
#else
#ifndef SIMDE_ENABLE_NATIVE_ALIASES
#define SIMDE_ENABLE_NATIVE_ALIASES
#endif
#include <simde/arm/neon.h>
#endif

namespace tav_qjx_convert {

namespace {

struct Order {
  int r, g, b, a;  // byte offsets; a -1 for 3 bytes; r -1 for RGB565
  int bytes;
};
constexpr Order kOrders[] = {{2, 1, 0, 3, 4}, {0, 1, 2, 3, 4}, {3, 2, 1, 0, 4},
                             {0, 1, 2, -1, 3}, {2, 1, 0, -1, 3}, {-1, -1, -1, -1, 2}};

inline uint8_t sat(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

template <RowLayout L>
inline void put(uint8_t *o, int32_t y, int32_t ro, int32_t go, int32_t bo) {
  constexpr Order k = kOrders[L];
  const uint8_t r = sat(y + ro), g = sat(y + go), b = sat(y + bo);
  if constexpr (L == kRowRgb565) {
    const uint32_t p = uint32_t(r >> 3) << 11 | uint32_t(g >> 2) << 5 | uint32_t(b >> 3);
    o[0] = uint8_t(p), o[1] = uint8_t(p >> 8);
  } else {
    o[k.r] = r, o[k.g] = g, o[k.b] = b;
    if constexpr (k.a >= 0) o[k.a] = 0;
  }
}

template <RowLayout L>
void rowScalar(const uint8_t *y, const uint8_t *c, int32_t uo, uint8_t *out, int32_t n) {
  constexpr int B = kOrders[L].bytes;
  for (int32_t i = 0; i < n; i += 2, c += 2) {
    const int32_t u = c[uo] - 128, v = c[1 - uo] - 128;
    const int32_t ro = (45941 * v) >> 15, go = (-11272 * u - 23396 * v) >> 15, bo = (58065 * u) >> 15;
    put<L>(out + i * B, y[i], ro, go, bo);
    if (i + 1 < n) put<L>(out + (i + 1) * B, y[i + 1], ro, go, bo);
  }
}

// floor(k * x / 2^15) for 16-bit k, eight lanes.
inline int16x8_t mulShift(int16x8_t x, int16_t k) {
  return vcombine_s16(vshrn_n_s32(vmull_n_s16(vget_low_s16(x), k), 15),
                      vshrn_n_s32(vmull_n_s16(vget_high_s16(x), k), 15));
}

template <RowLayout L>
void rowNeon(const uint8_t *y, const uint8_t *c, int32_t uo, uint8_t *out, int32_t n16) {
  constexpr Order k = kOrders[L];
  const int16x8_t bias = vdupq_n_s16(128);
  for (int32_t i = 0; i < n16; i += 16, y += 16, c += 16, out += 16 * k.bytes) {
    const uint8x8x2_t pc = vld2_u8(c);
    const int16x8_t u = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(uo ? pc.val[1] : pc.val[0])), bias);
    const int16x8_t v = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(uo ? pc.val[0] : pc.val[1])), bias);
    // 45941 = 32768 + 13173 and 58065 = 65536 - 7471 keep the factors in 16 bits.
    const int16x8_t ro = vaddq_s16(v, mulShift(v, 13173));
    const int16x8_t bo = vaddq_s16(vaddq_s16(u, u), mulShift(u, -7471));
    const int16x8_t go = vcombine_s16(
        vshrn_n_s32(vmlal_n_s16(vmull_n_s16(vget_low_s16(u), -11272), vget_low_s16(v), -23396), 15),
        vshrn_n_s32(vmlal_n_s16(vmull_n_s16(vget_high_s16(u), -11272), vget_high_s16(v), -23396), 15));
    const uint8x16_t yy = vld1q_u8(y);
    const int16x8_t ylo = vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(yy)));
    const int16x8_t yhi = vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(yy)));
    const int16x8x2_t rz = vzipq_s16(ro, ro), gz = vzipq_s16(go, go), bz = vzipq_s16(bo, bo);
    const uint8x16_t r = vcombine_u8(vqmovun_s16(vaddq_s16(ylo, rz.val[0])), vqmovun_s16(vaddq_s16(yhi, rz.val[1])));
    const uint8x16_t g = vcombine_u8(vqmovun_s16(vaddq_s16(ylo, gz.val[0])), vqmovun_s16(vaddq_s16(yhi, gz.val[1])));
    const uint8x16_t b = vcombine_u8(vqmovun_s16(vaddq_s16(ylo, bz.val[0])), vqmovun_s16(vaddq_s16(yhi, bz.val[1])));
    if constexpr (L == kRowRgb565) {
      uint16x8_t p0 = vshll_n_u8(vget_low_u8(r), 8), p1 = vshll_n_u8(vget_high_u8(r), 8);
      p0 = vsriq_n_u16(p0, vshll_n_u8(vget_low_u8(g), 8), 5);
      p1 = vsriq_n_u16(p1, vshll_n_u8(vget_high_u8(g), 8), 5);
      p0 = vsriq_n_u16(p0, vshll_n_u8(vget_low_u8(b), 8), 11);
      p1 = vsriq_n_u16(p1, vshll_n_u8(vget_high_u8(b), 8), 11);
      vst1q_u8(out, vreinterpretq_u8_u16(p0));
      vst1q_u8(out + 16, vreinterpretq_u8_u16(p1));
    } else if constexpr (k.bytes == 4) {
      uint8x16x4_t o;
      o.val[k.r] = r, o.val[k.g] = g, o.val[k.b] = b, o.val[k.a] = vdupq_n_u8(0);
      vst4q_u8(out, o);
    } else {
      uint8x16x3_t o;
      o.val[k.r] = r, o.val[k.g] = g, o.val[k.b] = b;
      vst3q_u8(out, o);
    }
  }
}

template <RowLayout L>
void row(const uint8_t *y, const uint8_t *c, int32_t uo, uint8_t *out, int32_t n) {
  const int32_t n16 = n & ~15;
  rowNeon<L>(y, c, uo, out, n16);
  rowScalar<L>(y + n16, c + n16, uo, out + n16 * kOrders[L].bytes, n - n16);
}

}  // namespace

RowLayout rowLayoutOf(int32_t oR, int32_t oG, int32_t oB, int32_t oA, int bytes) {
  for (int l = 0; l < kRowNone; l++) {
    const Order &k = kOrders[l];
    if (k.bytes == bytes && (bytes == 2 || (k.r == oR && k.g == oG && k.b == oB && k.a == oA)))
      return RowLayout(l);
  }
  return kRowNone;
}

void yuvRow(RowLayout layout, const uint8_t *y, const uint8_t *pairs, int32_t uo, uint8_t *out,
            int32_t n) {
  switch (layout) {
    case kRowBgra: return row<kRowBgra>(y, pairs, uo, out, n);
    case kRowRgba: return row<kRowRgba>(y, pairs, uo, out, n);
    case kRowAbgr: return row<kRowAbgr>(y, pairs, uo, out, n);
    case kRowRgb: return row<kRowRgb>(y, pairs, uo, out, n);
    case kRowBgr: return row<kRowBgr>(y, pairs, uo, out, n);
    case kRowRgb565: return row<kRowRgb565>(y, pairs, uo, out, n);
    default: return;
  }
}

}  // namespace tav_qjx_convert
