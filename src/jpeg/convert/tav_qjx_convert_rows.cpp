#include "jpeg/convert/tav_qjx_convert_rows.h"

#include "simd/tav_neon.h"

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

// floor(k * x / 2^15) for 16-bit k, eight lanes: the doubling high-half
// product, exact while k * x stays inside 31 bits.
inline int16x8_t mulShift(int16x8_t x, int16_t k) { return vqdmulhq_n_s16(x, k); }

// Y + offset, saturated to bytes: the offsets added modulo 2^16 to the
// widened luma (the sum is the true one, within -128 .. 382).
inline uint8x16_t plus(uint8x16_t y, int16x8_t lo, int16x8_t hi) {
  const int16x8_t a = vreinterpretq_s16_u16(vaddw_u8(vreinterpretq_u16_s16(lo), vget_low_u8(y)));
  const int16x8_t b = vreinterpretq_s16_u16(vaddw_high_u8(vreinterpretq_u16_s16(hi), y));
  return vcombine_u8(vqmovun_s16(a), vqmovun_s16(b));
}

template <RowLayout L>
void rowNeon(const uint8_t *y, const uint8_t *c, int32_t uo, uint8_t *out, int32_t n16) {
  constexpr Order k = kOrders[L];
  const uint8x8_t bias = vdup_n_u8(128);
  for (int32_t i = 0; i < n16; i += 16, y += 16, c += 16, out += 16 * k.bytes) {
    const uint8x8x2_t pc = vld2_u8(c);
    const int16x8_t u = vreinterpretq_s16_u16(vsubl_u8(uo ? pc.val[1] : pc.val[0], bias));
    const int16x8_t v = vreinterpretq_s16_u16(vsubl_u8(uo ? pc.val[0] : pc.val[1], bias));
    // 45941 = 32768 + 13173 and 58065 = 65536 - 7471 keep the factors in 16 bits.
    const int16x8_t ro = vaddq_s16(v, mulShift(v, 13173));
    const int16x8_t bo = vaddq_s16(vaddq_s16(u, u), mulShift(u, -7471));
    const int16x8_t go = vcombine_s16(
        vshrn_n_s32(vmlal_n_s16(vmull_n_s16(vget_low_s16(u), -11272), vget_low_s16(v), -23396), 15),
        vshrn_n_s32(vmlal_high_n_s16(vmull_n_s16(vget_high_s16(u), -11272), v, -23396), 15));
    const uint8x16_t yy = vld1q_u8(y);
    const int16x8x2_t rz = vzipq_s16(ro, ro), gz = vzipq_s16(go, go), bz = vzipq_s16(bo, bo);
    const uint8x16_t r = plus(yy, rz.val[0], rz.val[1]);
    const uint8x16_t g = plus(yy, gz.val[0], gz.val[1]);
    const uint8x16_t b = plus(yy, bz.val[0], bz.val[1]);
    if constexpr (L == kRowRgb565) {
      // Little-endian 5:6:5 built bytewise: the high byte is R's top five bits
      // over G's top three, the low byte G's next three over B's top five.
      uint8x16x2_t o;
      o.val[0] = vsriq_n_u8(vshlq_n_u8(g, 3), b, 3);
      o.val[1] = vsriq_n_u8(r, g, 5);
      vst2q_u8(out, o);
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

inline uint8_t lumaOf(int32_t r, int32_t g, int32_t b) {
  const int32_t y = (9798 * r + 19235 * g + 3735 * b) >> 15;
  return uint8_t(y > 255 ? 255 : y);
}
inline uint8_t chromaOf(int32_t v) { return uint8_t((v < -128 ? -128 : v > 127 ? 127 : v) + 128); }

template <int B, int oR, int oG, int oB>
void rgbRowScalar(const uint8_t *s, uint8_t *y, uint8_t *c, bool uFirst, int32_t nPairs) {
  for (int32_t i = 0; i < nPairs; i++, s += 2 * B, y += 2) {
    const int32_t r0 = s[oR], g0 = s[oG], b0 = s[oB], r1 = s[B + oR], g1 = s[B + oG], b1 = s[B + oB];
    y[0] = lumaOf(r0, g0, b0), y[1] = lumaOf(r1, g1, b1);
    if (c) {
      const int32_t r = (r0 + r1) >> 1, g = (g0 + g1) >> 1, b = (b0 + b1) >> 1;
      const uint8_t u = chromaOf((-5538 * r - 10846 * g + 16384 * b) >> 15);
      const uint8_t v = chromaOf((16384 * r - 13730 * g - 2654 * b) >> 15);
      c[2 * i] = uFirst ? u : v, c[2 * i + 1] = uFirst ? v : u;
    }
  }
}

// Y of sixteen pixels, exactly: with the coefficients split into bytes,
// 9798 R + 19235 G + 3735 B = 256 hi + lo, hi = 38 R + 75 G + 14 B and
// lo = 70 R + 35 G + 151 B both within 16 bits, and
// floor((256 hi + lo) / 2^15) = (hi + (lo >> 8)) >> 7.
inline uint8x16_t lumaNeon(uint8x16_t r, uint8x16_t g, uint8x16_t b) {
  const uint8x8_t k38 = vdup_n_u8(38), k75 = vdup_n_u8(75), k14 = vdup_n_u8(14);
  const uint8x8_t k70 = vdup_n_u8(70), k35 = vdup_n_u8(35), k151 = vdup_n_u8(151);
  uint16x8_t h0 = vmull_u8(vget_low_u8(r), k38), h1 = vmull_high_u8(r, vdupq_n_u8(38));
  h0 = vmlal_u8(h0, vget_low_u8(g), k75), h1 = vmlal_high_u8(h1, g, vdupq_n_u8(75));
  h0 = vmlal_u8(h0, vget_low_u8(b), k14), h1 = vmlal_high_u8(h1, b, vdupq_n_u8(14));
  uint16x8_t l0 = vmull_u8(vget_low_u8(r), k70), l1 = vmull_high_u8(r, vdupq_n_u8(70));
  l0 = vmlal_u8(l0, vget_low_u8(g), k35), l1 = vmlal_high_u8(l1, g, vdupq_n_u8(35));
  l0 = vmlal_u8(l0, vget_low_u8(b), k151), l1 = vmlal_high_u8(l1, b, vdupq_n_u8(151));
  return vcombine_u8(vshrn_n_u16(vsraq_n_u16(h0, l0, 8), 7), vshrn_n_u16(vsraq_n_u16(h1, l1, 8), 7));
}
// ((16384 p - kq q - ks s) >> 15) + 128 of eight means, exactly: with
// kq = 256 aq + bq and ks = 256 as + bs, the sum is 256 hi - lo, hi =
// 64 p - aq q - as s, lo = bq q + bs s < 2^16, and floor((256 hi - lo) / 2^15)
// = (hi - ceil(lo / 256)) >> 7; 16384 added to hi makes it the + 128.
inline uint8x8_t chromaNeon(uint8x8_t p, uint8x8_t q, uint8x8_t s, uint8_t aq, uint8_t bq,
                            uint8_t as, uint8_t bs) {
  // Lanes wrap modulo 2^16 on the way; the final value lies in 0 .. 32767.
  uint16x8_t hi = vmlal_u8(vdupq_n_u16(16384), p, vdup_n_u8(64));
  hi = vmlsl_u8(hi, q, vdup_n_u8(aq)), hi = vmlsl_u8(hi, s, vdup_n_u8(as));
  const uint16x8_t lo = vmlal_u8(vmull_u8(q, vdup_n_u8(bq)), s, vdup_n_u8(bs));
  return vshrn_n_u16(vsubw_u8(hi, vaddhn_u16(lo, vdupq_n_u16(255))), 7);
}

template <int B, int oR, int oG, int oB>
inline void loadRgb(const uint8_t *s, uint8x16_t &r, uint8x16_t &g, uint8x16_t &b) {
  if constexpr (B == 4) {
    const uint8x16x4_t p = vld4q_u8(s);
    r = p.val[oR], g = p.val[oG], b = p.val[oB];
  } else {
    const uint8x16x3_t p = vld3q_u8(s);
    r = p.val[oR], g = p.val[oG], b = p.val[oB];
  }
}

// Luma of n16 pixels (a multiple of 16).
template <int B, int oR, int oG, int oB>
void lumaRowNeon(const uint8_t *s, uint8_t *y, int32_t n16) {
  for (int32_t i = 0; i < n16; i += 16, s += 16 * B, y += 16) {
    uint8x16_t r, g, b;
    loadRgb<B, oR, oG, oB>(s, r, g, b);
    vst1q_u8(y, lumaNeon(r, g, b));
  }
}

// Chroma pairs of n16 pixels (a multiple of 16), U first when kUFirst.
template <int B, int oR, int oG, int oB, bool kUFirst>
void chromaRowNeon(const uint8_t *s, uint8_t *c, int32_t n16) {
  for (int32_t i = 0; i < n16; i += 16, s += 16 * B, c += 16) {
    uint8x16_t R, G, Bl;
    loadRgb<B, oR, oG, oB>(s, R, G, Bl);
    const uint8x8_t r = vshrn_n_u16(vpaddlq_u8(R), 1), g = vshrn_n_u16(vpaddlq_u8(G), 1);
    const uint8x8_t b = vshrn_n_u16(vpaddlq_u8(Bl), 1);
    // U: 5538 = 21 * 256 + 162, 10846 = 42 * 256 + 94; V: 13730 = 53 * 256 + 162, 2654 = 10 * 256 + 94.
    const uint8x8_t u = chromaNeon(b, r, g, 21, 162, 42, 94);
    const uint8x8_t v = chromaNeon(r, g, b, 53, 162, 10, 94);
    uint8x8x2_t o;
    o.val[0] = kUFirst ? u : v, o.val[1] = kUFirst ? v : u;
    vst2_u8(c, o);
  }
}

// Luma and chroma each through its own row kernel, the remainder scalar.
template <int B, int oR, int oG, int oB>
void rgbRow(const uint8_t *s, uint8_t *y, uint8_t *c, bool uFirst, int32_t nPairs) {
  const int32_t n16 = (2 * nPairs) & ~15;
  lumaRowNeon<B, oR, oG, oB>(s, y, n16);
  if (c && uFirst)
    chromaRowNeon<B, oR, oG, oB, true>(s, c, n16);
  else if (c)
    chromaRowNeon<B, oR, oG, oB, false>(s, c, n16);
  rgbRowScalar<B, oR, oG, oB>(s + n16 * B, y + n16, c ? c + n16 : nullptr, uFirst, nPairs - n16 / 2);
}

}  // namespace

bool rgbToYuvRow(const uint8_t *src, int32_t bpp, int32_t oR, int32_t oG, int32_t oB, uint8_t *luma,
                 uint8_t *pairs, bool uFirst, int32_t nPairs) {
  switch (bpp * 1000 + oR * 100 + oG * 10 + oB) {
    case 3012: rgbRow<3, 0, 1, 2>(src, luma, pairs, uFirst, nPairs); return true;
    case 3210: rgbRow<3, 2, 1, 0>(src, luma, pairs, uFirst, nPairs); return true;
    case 4012: rgbRow<4, 0, 1, 2>(src, luma, pairs, uFirst, nPairs); return true;
    case 4210: rgbRow<4, 2, 1, 0>(src, luma, pairs, uFirst, nPairs); return true;
    case 4321: rgbRow<4, 3, 2, 1>(src, luma, pairs, uFirst, nPairs); return true;
    default: return false;
  }
}

void swapPairs(const uint8_t *from, uint8_t *to, int32_t n) {
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {  // 64 bytes a step: one load and one store of four registers
    uint8x16x4_t v = vld1q_u8_x4(from + 2 * i);
    for (int q = 0; q < 4; ++q) v.val[q] = vrev16q_u8(v.val[q]);
#if defined(__aarch64__)
    vst1q_u8_x4(to + 2 * i, v);
#else
    for (int q = 0; q < 4; ++q) vst1q_u8(to + 2 * i + 16 * q, v.val[q]);
#endif
  }
  for (; i + 8 <= n; i += 8) vst1q_u8(to + 2 * i, vrev16q_u8(vld1q_u8(from + 2 * i)));
  for (; i < n; i++) to[2 * i] = from[2 * i + 1], to[2 * i + 1] = from[2 * i];
}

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
