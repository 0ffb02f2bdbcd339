#include "jpeg/convert/tav_qjx_convert_rows.h"

#include <algorithm>
#include <cstddef>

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

// Whole blocks of sixteen, then a tail: a row of sixteen or more ends with one
// more block that starts on a pair and overlaps pixels already written (with
// the same values), which leaves at most one pixel to the scalar row.
template <RowLayout L>
void rowPaired(const uint8_t *y, const uint8_t *c, int32_t uo, uint8_t *out, int32_t n) {
  constexpr int B = kOrders[L].bytes;
  int32_t done = n & ~15;
  rowNeon<L>(y, c, uo, out, done);
  if (done == n) return;
  if (n >= 16) {
    const int32_t s = (n - 16) & ~1;
    rowNeon<L>(y + s, c + s, uo, out + ptrdiff_t(s) * B, 16);
    done = s + 16;
  }
  rowScalar<L>(y + done, c + done, uo, out + ptrdiff_t(done) * B, n - done);
}

template <RowLayout L>
void row(const uint8_t *y, const uint8_t *c, int32_t uo, uint8_t *out, int32_t n, bool firstAlone,
         int32_t nPairs) {
  constexpr int B = kOrders[L].bytes;
  if (n <= 0 || nPairs <= 0) return;
  if (firstAlone) {
    rowScalar<L>(y, c, uo, out, 1);
    y += 1, c += 2, out += B, n -= 1, nPairs -= 1;
  }
  const int32_t paired = std::min(n, 2 * nPairs);
  rowPaired<L>(y, c, uo, out, paired);
  // The pixels past the last pair: it serves each of them alone.
  for (int32_t j = paired; j < n; j++)
    rowScalar<L>(y + j, c + 2 * (nPairs - 1), uo, out + ptrdiff_t(j) * B, 1);
}

}  // namespace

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
            int32_t n, bool firstAlone, int32_t nPairs) {
  switch (layout) {
    case kRowBgra: return row<kRowBgra>(y, pairs, uo, out, n, firstAlone, nPairs);
    case kRowRgba: return row<kRowRgba>(y, pairs, uo, out, n, firstAlone, nPairs);
    case kRowAbgr: return row<kRowAbgr>(y, pairs, uo, out, n, firstAlone, nPairs);
    case kRowRgb: return row<kRowRgb>(y, pairs, uo, out, n, firstAlone, nPairs);
    case kRowBgr: return row<kRowBgr>(y, pairs, uo, out, n, firstAlone, nPairs);
    case kRowRgb565: return row<kRowRgb565>(y, pairs, uo, out, n, firstAlone, nPairs);
    default: return;
  }
}

}  // namespace tav_qjx_convert
