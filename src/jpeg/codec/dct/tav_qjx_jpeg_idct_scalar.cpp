// Sharpness gains and the portable forms of the scaled inverse DCT. Every step
// is the lane arithmetic of the vector kernels: 16-bit sums that wrap, and the
// saturating D and M, so both forms agree bit for bit.
#include <cstring>
#include "jpeg/codec/dct/tav_qjx_jpeg_idct.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct_gains.h"

namespace {

using tav_qjx_idct::GainPos;

template <size_t N>
void fillGains(uint32_t *gains, uint32_t s, const GainPos (&pos)[N]) {
  for (int i = 0; i < 64; ++i) gains[i] = 256;
  for (const GainPos &p : pos) {
    const uint64_t k = static_cast<uint64_t>(p.k < 0 ? -p.k : p.k);
    const uint32_t add = static_cast<uint32_t>((static_cast<uint64_t>(s) * k) >> 15);
    gains[8 * p.u + p.v] = p.k < 0 ? add : 256u + add;
  }
}

inline int16_t wrap(int32_t x) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(x))); }
inline int16_t sat(int32_t x) { return static_cast<int16_t>(x < -32768 ? -32768 : (x > 32767 ? 32767 : x)); }
inline int16_t add(int16_t a, int16_t b) { return wrap(int32_t(a) + b); }
inline int16_t sub(int16_t a, int16_t b) { return wrap(int32_t(a) - b); }
inline int16_t D(int16_t x) { return sat(2 * int32_t(x)); }
// Saturating doubling multiply-high: (2 x K) >> 16.
inline int16_t M(int16_t x, int16_t k) { return sat(static_cast<int32_t>((int64_t(2) * x * k) >> 16)); }

const int16_t K4 = 23170, K2 = 30274, K6 = 17734, K26 = 21407, NK26 = -21407;

void t8(const int16_t *r, int16_t *o) {
  const int16_t z11 = add(r[1], r[7]), z12 = sub(r[1], r[7]), z13 = add(r[5], r[3]), z10 = sub(r[5], r[3]);
  const int16_t t7 = add(z11, z13);
  const int16_t t11 = M(D(sub(z11, z13)), K4);
  const int16_t z5 = M(D(add(z10, z12)), K2);
  const int16_t t10 = sub(M(D(z12), K6), z5);
  const int16_t t12 = add(D(M(D(z10), NK26)), z5);
  const int16_t t6 = sub(t12, t7), t5 = sub(t11, t6), t4 = add(t10, t5);
  const int16_t e10 = add(r[0], r[4]), e11 = sub(r[0], r[4]), e13 = add(r[2], r[6]);
  const int16_t e12 = sub(M(D(sub(r[2], r[6])), K4), e13);
  const int16_t t0 = add(e10, e13), t3 = sub(e10, e13), t1 = add(e11, e12), t2 = sub(e11, e12);
  o[0] = add(t0, t7);
  o[1] = add(t1, t6);
  o[2] = add(t2, t5);
  o[3] = sub(t3, t4);
  o[4] = add(t3, t4);
  o[5] = sub(t2, t5);
  o[6] = sub(t1, t6);
  o[7] = sub(t0, t7);
}

void t4(const int16_t *r, int16_t *o) {
  const int16_t a = M(sub(r[1], r[3]), K2);
  const int16_t b = sub(M(r[1], K6), a);
  const int16_t c = add(M(D(r[3]), K26), a);
  const int16_t e = M(r[2], K4);
  const int16_t p = add(r[0], e), m = sub(r[0], e);
  o[0] = add(p, c);
  o[1] = sub(m, b);
  o[2] = add(m, b);
  o[3] = sub(p, c);
}

void t2(const int16_t *r, int16_t *o) {
  const int16_t t = M(r[1], K26);
  o[0] = add(r[0], t);
  o[1] = sub(r[0], t);
}

// n-point transform along u, then along v; rows y < n written with 8 bytes.
void idct(uint8_t *out, const int16_t *coef, const uint16_t *quant, int n, void (*t)(const int16_t *, int16_t *)) {
  int16_t d[8][8] = {};  // d[u][v]
  for (int u = 0; u < n; ++u)
    for (int v = 0; v < n; ++v) d[u][v] = wrap(int32_t(coef[8 * u + v]) * int32_t(quant[8 * u + v]));
  int16_t w[8][8] = {};  // w[x][v]
  int16_t in[8], o[8];
  for (int v = 0; v < n; ++v) {
    for (int u = 0; u < n; ++u) in[u] = d[u][v];
    t(in, o);
    for (int k = 0; k < n; ++k) w[k][v] = o[k];
  }
  std::memset(out, 128, static_cast<size_t>(8 * n));
  for (int x = 0; x < n; ++x) {
    t(w[x], o);
    for (int y = 0; y < n; ++y) {
      int32_t s = o[y] >> 5;
      s = s < -128 ? -128 : (s > 127 ? 127 : s);
      out[8 * y + x] = static_cast<uint8_t>(s + 128);
    }
  }
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_JpegDecIDCTFunc8x8_initSharpnessGain(uint32_t *gains, uint32_t s) {
  fillGains(gains, s, tav_qjx_idct::kGains8);
  return TAV_QJX_OK;
}
tav_qjx_Status tav_qjx_JpegDecIDCTFunc4x4_initSharpnessGain(uint32_t *gains, uint32_t s) {
  fillGains(gains, s, tav_qjx_idct::kGains4);
  return TAV_QJX_OK;
}
tav_qjx_Status tav_qjx_JpegDecIDCTFunc2x2_initSharpnessGain(uint32_t *gains, uint32_t s) {
  fillGains(gains, s, tav_qjx_idct::kGains2);
  return TAV_QJX_OK;
}
tav_qjx_Status tav_qjx_JpegDecIDCTFunc1x1_initSharpnessGain(uint32_t *gains, uint32_t s) {
  fillGains(gains, s, tav_qjx_idct::kGains1);
  return TAV_QJX_OK;
}

void tav_qjx_JpegDecIDCT_applyGains(int16_t *c, const uint32_t *gains, int32_t n) {
  switch (n) {
    case 8: tav_qjx_idct::applyGains<8>(c, gains); break;
    case 4: tav_qjx_idct::applyGains<4>(c, gains); break;
    case 2: tav_qjx_idct::applyGains<2>(c, gains); break;
    default: tav_qjx_idct::applyGains<1>(c, gains); break;
  }
}

#define TAV_QJX_IDCT_SCALAR(name, gainN, n, t)                                                           \
  tav_qjx_Status name(uint8_t *samples, int16_t *, const int16_t *coefficients, const uint16_t *quant, int32_t, \
                      const int16_t *, const uint32_t *gains) {                                            \
    int16_t *c = const_cast<int16_t *>(coefficients); /* gains are applied in place */                     \
    tav_qjx_JpegDecIDCT_applyGains(c, gains, gainN);                                                       \
    idct(samples, c, quant, n, t);                                                                         \
    return TAV_QJX_OK;                                                                                     \
  }
TAV_QJX_IDCT_SCALAR(tav_qjx_JpegDecFunc_inverseDCT8x8Scalar, 8, 8, t8)
TAV_QJX_IDCT_SCALAR(tav_qjx_JpegDecFunc_inverseDCT4x4Scalar, 4, 4, t4)
TAV_QJX_IDCT_SCALAR(tav_qjx_JpegDecFunc_inverseDCT2x2Scalar, 2, 2, t2)

// The 1x1 kernel in its closed form (shared with the decoder's own 1/8 loop).
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT1x1Scalar(uint8_t *samples, int16_t *, const int16_t *coefficients,
                                                       const uint16_t *quant, int32_t, const int16_t *,
                                                       const uint32_t *gains) {
  tav_qjx_idct::inverseDCT1x1(samples, const_cast<int16_t *>(coefficients), quant, gains);
  return TAV_QJX_OK;
}

}  // extern "C"
