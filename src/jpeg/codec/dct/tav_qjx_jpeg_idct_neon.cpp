// Scaled inverse DCT, eight 16-bit lanes at a time. A pass holds the values of
// one frequency index for all eight positions of the other axis in one vector:
// the first pass runs along the horizontal frequency (the rows of the
// column-major coefficient block), a lane transposition follows, and the second
// pass runs along the vertical frequency, giving one sample row per vector.
// M is the saturating doubling multiply-high, D the saturating doubling.
// Blocks the 16-bit form does not hold go to the accurate transform.
#include "jpeg/codec/dct/tav_qjx_jpeg_idct.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct_gains.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct_range.h"
#include "simd/tav_neon.h"

namespace {

struct Consts {
  int16x8_t c4, c2, c6, c26, nc26;
  uint8x8_t bias;
};

inline Consts loadConsts(const int16_t *k) {
  const uint8_t *b = reinterpret_cast<const uint8_t *>(k);
  Consts c;
  c.c4 = vld1q_s16(reinterpret_cast<const int16_t *>(b + TAV_QJX_IDCT_K_C4));
  c.c2 = vld1q_s16(reinterpret_cast<const int16_t *>(b + TAV_QJX_IDCT_K_C2));
  c.c6 = vld1q_s16(reinterpret_cast<const int16_t *>(b + TAV_QJX_IDCT_K_C6));
  c.c26 = vld1q_s16(reinterpret_cast<const int16_t *>(b + TAV_QJX_IDCT_K_C26));
  c.nc26 = vld1q_s16(reinterpret_cast<const int16_t *>(b + TAV_QJX_IDCT_K_NC26));
  c.bias = vld1_u8(b + TAV_QJX_IDCT_K_128);
  return c;
}

// Saturating doubling (x + x saturated equals the saturating shift by one).
inline int16x8_t D(int16x8_t x) { return vqaddq_s16(x, x); }
inline int16x8_t M(int16x8_t x, int16x8_t k) { return vqdmulhq_s16(x, k); }

// Inlined into the kernel so that the eight vectors stay in registers.
[[gnu::always_inline]] inline void t8(int16x8_t *r, const Consts &k) {
  const int16x8_t z11 = vaddq_s16(r[1], r[7]), z12 = vsubq_s16(r[1], r[7]);
  const int16x8_t z13 = vaddq_s16(r[5], r[3]), z10 = vsubq_s16(r[5], r[3]);
  const int16x8_t t7 = vaddq_s16(z11, z13);
  const int16x8_t t11 = M(D(vsubq_s16(z11, z13)), k.c4);
  const int16x8_t z5 = M(D(vaddq_s16(z10, z12)), k.c2);
  const int16x8_t t10 = vsubq_s16(M(D(z12), k.c6), z5);
  const int16x8_t t12 = vaddq_s16(D(M(D(z10), k.nc26)), z5);
  const int16x8_t t6 = vsubq_s16(t12, t7), t5 = vsubq_s16(t11, t6), t4 = vaddq_s16(t10, t5);
  const int16x8_t e10 = vaddq_s16(r[0], r[4]), e11 = vsubq_s16(r[0], r[4]), e13 = vaddq_s16(r[2], r[6]);
  const int16x8_t e12 = vsubq_s16(M(D(vsubq_s16(r[2], r[6])), k.c4), e13);
  const int16x8_t t0 = vaddq_s16(e10, e13), t3 = vsubq_s16(e10, e13);
  const int16x8_t t1 = vaddq_s16(e11, e12), t2 = vsubq_s16(e11, e12);
  r[0] = vaddq_s16(t0, t7);
  r[1] = vaddq_s16(t1, t6);
  r[2] = vaddq_s16(t2, t5);
  r[3] = vsubq_s16(t3, t4);
  r[4] = vaddq_s16(t3, t4);
  r[5] = vsubq_s16(t2, t5);
  r[6] = vsubq_s16(t1, t6);
  r[7] = vsubq_s16(t0, t7);
}

inline void t4(int16x8_t *r, const Consts &k) {
  const int16x8_t a = M(vsubq_s16(r[1], r[3]), k.c2);
  const int16x8_t b = vsubq_s16(M(r[1], k.c6), a);
  const int16x8_t c = vaddq_s16(M(D(r[3]), k.c26), a);
  const int16x8_t e = M(r[2], k.c4);
  const int16x8_t p = vaddq_s16(r[0], e), m = vsubq_s16(r[0], e);
  r[0] = vaddq_s16(p, c);
  r[1] = vsubq_s16(m, b);
  r[2] = vaddq_s16(m, b);
  r[3] = vsubq_s16(p, c);
}

inline void t2(int16x8_t *r, const Consts &k) {
  const int16x8_t t = M(r[1], k.c26);
  const int16x8_t r0 = r[0];
  r[0] = vaddq_s16(r0, t);
  r[1] = vsubq_s16(r0, t);
}

// The reduced kernels transpose only their n x n corner and clear lanes x >= n.
inline void transpose4(int16x8_t *m) {
  const int16x8x2_t t01 = vtrnq_s16(m[0], m[1]), t23 = vtrnq_s16(m[2], m[3]);
  const int32x4x2_t u02 = vtrnq_s32(vreinterpretq_s32_s16(t01.val[0]), vreinterpretq_s32_s16(t23.val[0]));
  const int32x4x2_t u13 = vtrnq_s32(vreinterpretq_s32_s16(t01.val[1]), vreinterpretq_s32_s16(t23.val[1]));
  const int16x8_t low4 = vcombine_s16(vdup_n_s16(-1), vdup_n_s16(0));
  m[0] = vandq_s16(vreinterpretq_s16_s32(u02.val[0]), low4);
  m[1] = vandq_s16(vreinterpretq_s16_s32(u13.val[0]), low4);
  m[2] = vandq_s16(vreinterpretq_s16_s32(u02.val[1]), low4);
  m[3] = vandq_s16(vreinterpretq_s16_s32(u13.val[1]), low4);
}
inline void transpose2(int16x8_t *m) {
  const int16x8x2_t t = vtrnq_s16(m[0], m[1]);
  const int16x8_t low2 = vreinterpretq_s16_s32(vsetq_lane_s32(-1, vdupq_n_s32(0), 0));
  m[0] = vandq_s16(t.val[0], low2);
  m[1] = vandq_s16(t.val[1], low2);
}

// The range test of tav_qjx_jpeg_idct_range.h over rows u < n: per lane
// min(|c|, 32767) x q, limited to 65535, times the weight, summed in 32 bits.
template <int N>
inline bool fits(const int16_t *coef, const uint16_t *table) {
  const uint16_t *quant = table + tav_qjx_idct::kQuantRange;
  uint32x4_t lo = vdupq_n_u32(0), hi = vdupq_n_u32(0);
  for (int u = 0; u < N; ++u) {
    const uint16x8_t a = vreinterpretq_u16_s16(vqabsq_s16(vld1q_s16(coef + 8 * u)));
    const uint16x8_t q = vld1q_u16(quant + 8 * u);
    const uint16x8_t d = vcombine_u16(vqmovn_u32(vmull_u16(vget_low_u16(a), vget_low_u16(q))),
                                      vqmovn_u32(vmull_u16(vget_high_u16(a), vget_high_u16(q))));
    const uint16x8_t w = vld1q_u16(tav_qjx_idct::Range<N>::kWeight + 8 * u);
    lo = vmlal_u16(lo, vget_low_u16(d), vget_low_u16(w));
    hi = vmlal_u16(hi, vget_high_u16(d), vget_high_u16(w));
  }
  return vaddvq_u32(vaddq_u32(lo, hi)) <= tav_qjx_idct::Range<N>::kLimit;
}

// Dequantise rows u < n, run pass 1, transpose (lanes x >= n of the result are
// 0), run pass 2 and store rows y < n: clamp(o >> 5) + 128.
template <int N, void (*T)(int16x8_t *, const Consts &)>
inline void kernel(uint8_t *out, const int16_t *coef, const uint16_t *quant, const int16_t *constants) {
  const Consts k = loadConsts(constants);
  int16x8_t m[8];
  for (int u = 0; u < N; ++u)
    m[u] = vmulq_s16(vld1q_s16(coef + 8 * u), vreinterpretq_s16_u16(vld1q_u16(quant + 8 * u)));
  T(m, k);
  if (N == 8)
    tav_qjx_transpose8x8_s16(m);
  else if (N == 4)
    transpose4(m);
  else
    transpose2(m);
  T(m, k);
  for (int y = 0; y < N; ++y)
    vst1_u8(out + 8 * y, vadd_u8(vreinterpret_u8_s8(vqshrn_n_s16(m[y], 5)), k.bias));
}

}  // namespace

extern "C" {

// Blocks the 16-bit form does not hold: the accurate transform (the 1x1
// kernel: the closed form, whose arithmetic is exact).
#define TAV_QJX_IDCT_NEON(name, gainN, n, t, wide)                                                        \
  tav_qjx_Status name(uint8_t *samples, int16_t *, const int16_t *coefficients, const uint16_t *quant, int32_t, \
                      const int16_t *constants, const uint32_t *gains) {                                   \
    int16_t *c = const_cast<int16_t *>(coefficients); /* gains are applied in place */                     \
    tav_qjx_idct::applyGains<gainN>(c, gains);                                                            \
    if (fits<n>(c, quant))                                                                                 \
      kernel<n, t>(samples, c, quant, constants);                                                          \
    else                                                                                                   \
      wide;                                                                                                \
    return TAV_QJX_OK;                                                                                     \
  }
TAV_QJX_IDCT_NEON(tav_qjx_JpegDecFunc_inverseDCT8x8NEON, 8, 8, t8, tav_qjx_JpegDecIDCT_wide(samples, c, quant, 8))
TAV_QJX_IDCT_NEON(tav_qjx_JpegDecFunc_inverseDCT4x4NEON, 4, 4, t4, tav_qjx_JpegDecIDCT_wide(samples, c, quant, 4))
TAV_QJX_IDCT_NEON(tav_qjx_JpegDecFunc_inverseDCT2x2NEON, 2, 2, t2, tav_qjx_JpegDecIDCT_wide(samples, c, quant, 2))
// The 2x2 samples of three coefficients.
TAV_QJX_IDCT_NEON(tav_qjx_JpegDecFunc_inverseDCT1x1NEON, 1, 2, t2, tav_qjx_idct::inverseDCT1x1Gained(samples, c, quant))

}  // extern "C"
