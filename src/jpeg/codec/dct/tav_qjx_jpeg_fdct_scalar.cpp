// Forward DCT in portable code, value for value the vector kernel's lanes:
// 16-bit sums wrap, the constant products saturate as the NEON instructions do.
#include "jpeg/codec/dct/tav_qjx_jpeg_fdct.h"

namespace {

inline int16_t add(int32_t a, int32_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a + b)); }
inline int16_t sat(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }
// Saturating doubling multiply-high: (2ab) >> 16, saturated.
inline int16_t qdmulh(int32_t a, int32_t b) { return sat((2 * a * b) >> 16); }
inline int16_t mul(int32_t x, int32_t c) { return qdmulh(sat(2 * x), c); }

// One pass over eight inputs d[0..7] at stride s (one lane of the vector pass).
void pass(int16_t *d, int s, int32_t l, const uint16_t *k) {
  int16_t v[8];
  for (int i = 0; i < 8; ++i) v[i] = d[i * s];
  const int32_t c0382 = k[TAV_QJX_FDCT_K_0382 / 2], c0541 = k[TAV_QJX_FDCT_K_0541 / 2];
  const int32_t c1306 = k[TAV_QJX_FDCT_K_1306 / 2], c0707 = k[TAV_QJX_FDCT_K_0707 / 2];
  const int16_t tmp0 = add(add(v[0], v[7]), -l), tmp7 = add(v[0], -v[7]);
  const int16_t tmp1 = add(add(v[1], v[6]), -l), tmp6 = add(v[1], -v[6]);
  const int16_t tmp2 = add(add(v[2], v[5]), -l), tmp5 = add(v[2], -v[5]);
  const int16_t tmp3 = add(add(v[3], v[4]), -l), tmp4 = add(v[3], -v[4]);
  const int16_t e10 = add(tmp0, tmp3), e13 = add(tmp0, -tmp3), e11 = add(tmp1, tmp2), e12 = add(tmp1, -tmp2);
  const int16_t z1 = mul(add(e12, e13), c0707);
  const int16_t o10 = add(tmp4, tmp5), o11 = add(tmp5, tmp6), o12 = add(tmp6, tmp7);
  const int16_t z5 = mul(add(o10, -o12), c0382);
  const int16_t z2 = add(mul(o10, c0541), z5), z4 = add(mul(o12, c1306), z5), z3 = mul(o11, c0707);
  const int16_t z11 = add(tmp7, z3), z13 = add(tmp7, -z3);
  const int16_t out[8] = {add(e10, e11),  add(z11, z4),  add(e13, z1), add(z13, -z2),
                          add(e10, -e11), add(z13, z2), add(e13, -z1), add(z11, -z4)};
  for (int i = 0; i < 8; ++i) d[i * s] = out[i];
}

}  // namespace

extern "C" {

void tav_qjx_JpegEncFunc_initDCTConstants(uint16_t *constants) {
  const uint16_t rows[6] = {6270, 8867, 21407, 11585, 1, 256};
  for (int r = 0; r < 6; ++r)
    for (int i = 0; i < 8; ++i) constants[8 * r + i] = rows[r];
}

void tav_qjx_JpegEncFunc_forwardDCT_Scalar(int16_t *coefficients, const uint8_t *samples,
                                           const uint16_t *reciprocals, const uint16_t *constants) {
  // w[8y + x]: the first pass runs down each column x.
  int16_t w[64];
  for (int i = 0; i < 64; ++i) w[i] = samples[i];
  const int32_t shift = constants[TAV_QJX_FDCT_K_SHIFT / 2], one = constants[TAV_QJX_FDCT_K_ONE / 2];
  for (int x = 0; x < 8; ++x) pass(w + x, 8, shift, constants);
  // Now w[8v + x]; the second pass runs along each row v over x, giving u.
  for (int v = 0; v < 8; ++v) pass(w + 8 * v, 1, 0, constants);
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      const int16_t p = static_cast<int16_t>(qdmulh(w[8 * v + u], static_cast<int16_t>(reciprocals[8 * u + v])) >> 1);
      coefficients[8 * u + v] = static_cast<int16_t>(add(p, one) >> 1);
    }
}

}  // extern "C"
