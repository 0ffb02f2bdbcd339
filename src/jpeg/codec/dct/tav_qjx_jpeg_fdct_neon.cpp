// Forward DCT, eight 16-bit lanes at a time: the first pass runs down the
// columns (one vector per sample row), a lane transposition follows, and the
// second pass runs along the rows, giving one horizontal frequency per vector.
#include "jpeg/codec/dct/tav_qjx_jpeg_fdct.h"
#include "simd/tav_neon.h"

namespace {

struct Consts {
  int16x8_t k0382, k0541, k1306, k0707, one, shift;
};

inline int16x8_t loadK(const uint16_t *k, uint32_t offset) {
  // Offsets are in bytes while k counts 16-bit elements, hence the halving.
  return vreinterpretq_s16_u16(vld1q_u16(k + offset / 2));
}

// Q14 product: saturating doubling, then saturating doubling multiply-high.
inline int16x8_t mul(int16x8_t x, int16x8_t c) { return vqdmulhq_s16(vqaddq_s16(x, x), c); }

// Transforms eight vectors in place, leaving frequency i in d[i]. The bias l is taken from the
// pair sums only, because it cancels in the differences; it ends up in d[0] alone. With all
// samples 255 and l = 256, each sum is 254 and d[0] is 1016, which is 8 * 127.
[[gnu::always_inline]] inline void pass(int16x8_t *d, int16x8_t l, const Consts &k) {
  const int16x8_t tmp0 = vsubq_s16(vaddq_s16(d[0], d[7]), l), tmp7 = vsubq_s16(d[0], d[7]);
  const int16x8_t tmp1 = vsubq_s16(vaddq_s16(d[1], d[6]), l), tmp6 = vsubq_s16(d[1], d[6]);
  const int16x8_t tmp2 = vsubq_s16(vaddq_s16(d[2], d[5]), l), tmp5 = vsubq_s16(d[2], d[5]);
  const int16x8_t tmp3 = vsubq_s16(vaddq_s16(d[3], d[4]), l), tmp4 = vsubq_s16(d[3], d[4]);
  const int16x8_t e10 = vaddq_s16(tmp0, tmp3), e13 = vsubq_s16(tmp0, tmp3);
  const int16x8_t e11 = vaddq_s16(tmp1, tmp2), e12 = vsubq_s16(tmp1, tmp2);
  d[0] = vaddq_s16(e10, e11);
  d[4] = vsubq_s16(e10, e11);
  const int16x8_t z1 = mul(vaddq_s16(e12, e13), k.k0707);
  d[2] = vaddq_s16(e13, z1);
  d[6] = vsubq_s16(e13, z1);
  const int16x8_t o10 = vaddq_s16(tmp4, tmp5), o11 = vaddq_s16(tmp5, tmp6), o12 = vaddq_s16(tmp6, tmp7);
  // z5 is shared by z2 and z4, so this rotation takes three multiplications instead of four.
  const int16x8_t z5 = mul(vsubq_s16(o10, o12), k.k0382);
  const int16x8_t z2 = vaddq_s16(mul(o10, k.k0541), z5);
  const int16x8_t z4 = vaddq_s16(mul(o12, k.k1306), z5);
  const int16x8_t z3 = mul(o11, k.k0707);
  const int16x8_t z11 = vaddq_s16(tmp7, z3), z13 = vsubq_s16(tmp7, z3);
  d[5] = vaddq_s16(z13, z2);
  d[3] = vsubq_s16(z13, z2);
  d[1] = vaddq_s16(z11, z4);
  d[7] = vsubq_s16(z11, z4);
}

}  // namespace

extern "C" void tav_qjx_JpegEncFunc_forwardDCT_SIMD(int16_t *coefficients, const uint8_t *samples,
                                                    const uint16_t *reciprocals, const uint16_t *constants) {
  Consts k;
  k.k0382 = loadK(constants, TAV_QJX_FDCT_K_0382);
  k.k0541 = loadK(constants, TAV_QJX_FDCT_K_0541);
  k.k1306 = loadK(constants, TAV_QJX_FDCT_K_1306);
  k.k0707 = loadK(constants, TAV_QJX_FDCT_K_0707);
  k.one = loadK(constants, TAV_QJX_FDCT_K_ONE);
  k.shift = loadK(constants, TAV_QJX_FDCT_K_SHIFT);
  int16x8_t d[8];
#pragma GCC unroll 8
  // Zero extension keeps samples within 0 to 255, so the signed reinterpretation does not change
  // them.
  for (int y = 0; y < 8; ++y) d[y] = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(samples + 8 * y)));
  pass(d, k.shift, k);
  // pass combines vectors, not lanes, so the rows must become columns before the second run.
  // Leaving out a transposition back is what gives the 8u + v layout.
  tav_qjx_transpose8x8_s16(d);
  // The bias is zero because the first pass has already removed the level shift.
  pass(d, vdupq_n_s16(0), k);
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) {
    const int16x8_t r = vreinterpretq_s16_u16(vld1q_u16(reciprocals + 8 * u));
    // The doubling multiply and this shift give d * r >> 16; adding one and halving then rounds d
    // * r / 131072. For d = 1000 and r = 8192 the steps are 250, 125, 63; for d = -1000 they are
    // -250, -125, -62, so halves round upwards.
    const int16x8_t p = vshrq_n_s16(vqdmulhq_s16(d[u], r), 1);
    vst1q_s16(coefficients + 8 * u, vshrq_n_s16(vaddq_s16(p, k.one), 1));
  }
}
