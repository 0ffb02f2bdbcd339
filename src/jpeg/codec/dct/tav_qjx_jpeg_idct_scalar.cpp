// Sharpness gains and the portable forms of the scaled inverse DCT. Every step
// is the lane arithmetic of the vector kernels: 16-bit sums that wrap, and the
// saturating D and M, so both forms agree bit for bit; blocks the 16-bit
// form does not hold take the accurate transform in both forms.
#include <cstring>
#include "jpeg/codec/dct/tav_qjx_jpeg_idct.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct_gains.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct_range.h"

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

// The lane arithmetic: 16-bit sums that wrap, saturating D and M.
struct Narrow {
  using T = int16_t;
  T dequant(int16_t c, uint16_t q) const { return wrap(int32_t(c) * int32_t(q)); }
  T add(T a, T b) const { return wrap(int32_t(a) + b); }
  T sub(T a, T b) const { return wrap(int32_t(a) - b); }
  T D(T x) const { return sat(2 * int32_t(x)); }
  // Saturating doubling multiply-high: (2 x K) >> 16.
  T M(T x, int16_t k) const { return sat(static_cast<int32_t>((int64_t(2) * x * k) >> 16)); }
};

// The same steps with saturating sums and products (the check of a block
// the range test refuses).
struct Saturating : Narrow {
  T dequant(int16_t c, uint16_t q) const { return sat(int32_t(c) * int32_t(int16_t(q))); }
  T add(T a, T b) const { return sat(int32_t(a) + b); }
  T sub(T a, T b) const { return sat(int32_t(a) - b); }
};

const int16_t K4 = 23170, K2 = 30274, K6 = 17734, K26 = 21407, NK26 = -21407;

template <typename A>
void t8(const A &a_, const typename A::T *r, typename A::T *o) {
  using T = typename A::T;
  const auto add = [&](T x, T y) { return a_.add(x, y); };
  const auto sub = [&](T x, T y) { return a_.sub(x, y); };
  const auto D = [&](T x) { return a_.D(x); };
  const auto M = [&](T x, int16_t k) { return a_.M(x, k); };
  const T z11 = add(r[1], r[7]), z12 = sub(r[1], r[7]), z13 = add(r[5], r[3]), z10 = sub(r[5], r[3]);
  const T t7 = add(z11, z13);
  const T t11 = M(D(sub(z11, z13)), K4);
  const T z5 = M(D(add(z10, z12)), K2);
  const T t10 = sub(M(D(z12), K6), z5);
  const T t12 = add(D(M(D(z10), NK26)), z5);
  const T t6 = sub(t12, t7), t5 = sub(t11, t6), t4 = add(t10, t5);
  const T e10 = add(r[0], r[4]), e11 = sub(r[0], r[4]), e13 = add(r[2], r[6]);
  const T e12 = sub(M(D(sub(r[2], r[6])), K4), e13);
  const T t0 = add(e10, e13), t3 = sub(e10, e13), t1 = add(e11, e12), t2 = sub(e11, e12);
  o[0] = add(t0, t7);
  o[1] = add(t1, t6);
  o[2] = add(t2, t5);
  o[3] = sub(t3, t4);
  o[4] = add(t3, t4);
  o[5] = sub(t2, t5);
  o[6] = sub(t1, t6);
  o[7] = sub(t0, t7);
}

template <typename A>
void t4(const A &a_, const typename A::T *r, typename A::T *o) {
  using T = typename A::T;
  const auto add = [&](T x, T y) { return a_.add(x, y); };
  const auto sub = [&](T x, T y) { return a_.sub(x, y); };
  const auto D = [&](T x) { return a_.D(x); };
  const auto M = [&](T x, int16_t k) { return a_.M(x, k); };
  const T a = M(sub(r[1], r[3]), K2);
  const T b = sub(M(r[1], K6), a);
  const T c = add(M(D(r[3]), K26), a);
  const T e = M(r[2], K4);
  const T p = add(r[0], e), m = sub(r[0], e);
  o[0] = add(p, c);
  o[1] = sub(m, b);
  o[2] = add(m, b);
  o[3] = sub(p, c);
}

template <typename A>
void t2(const A &a, const typename A::T *r, typename A::T *o) {
  const typename A::T t = a.M(r[1], K26);
  o[0] = a.add(r[0], t);
  o[1] = a.sub(r[0], t);
}

// n-point transform along u, then along v; rows y < n written with 8 bytes.
template <int N, typename A>
void idct(const A &a, uint8_t *out, const int16_t *coef, const uint16_t *quant) {
  using T = typename A::T;
  void (*const t)(const A &, const T *, T *) = N == 8 ? t8<A> : (N == 4 ? t4<A> : t2<A>);
  T d[8][8] = {};  // d[u][v]
  for (int u = 0; u < N; ++u)
    for (int v = 0; v < N; ++v) d[u][v] = a.dequant(coef[8 * u + v], quant[8 * u + v]);
  T w[8][8] = {};  // w[x][v]
  T in[8], o[8];
  for (int v = 0; v < N; ++v) {
    for (int u = 0; u < N; ++u) in[u] = d[u][v];
    t(a, in, o);
    for (int k = 0; k < N; ++k) w[k][v] = o[k];
  }
  std::memset(out, 128, static_cast<size_t>(8 * N));
  for (int x = 0; x < N; ++x) {
    t(a, w[x], o);
    for (int y = 0; y < N; ++y) {
      const T s = o[y] >> 5;
      out[8 * y + x] = static_cast<uint8_t>((s < -128 ? -128 : (s > 127 ? 127 : s)) + 128);
    }
  }
}

// Basis of the accurate transform, Q15: A(x, u) = C(u) cos((2x + 1) u pi / 16)
// / 2 with C(0) = 1/sqrt(2), C(u) = 1 otherwise, and for the reduced sizes its
// mean over the 8/n positions a sample stands for (the area mean the 16-bit
// kernels approximate).
constexpr int32_t kBasis8[8][8] = {
    {11585, 16069, 15137, 13623, 11585, 9102, 6270, 3196},
    {11585, 13623, 6270, -3196, -11585, -16069, -15137, -9102},
    {11585, 9102, -6270, -16069, -11585, 3196, 15137, 13623},
    {11585, 3196, -15137, -9102, 11585, 13623, -6270, -16069},
    {11585, -3196, -15137, 9102, 11585, -13623, -6270, 16069},
    {11585, -9102, -6270, 16069, -11585, -3196, 15137, -13623},
    {11585, -13623, 6270, 3196, -11585, 16069, -15137, 9102},
    {11585, -16069, 15137, -13623, 11585, -9102, 6270, -3196},
};
constexpr int32_t kBasis4[4][4] = {
    {11585, 14846, 10703, 5213},
    {11585, 6149, -10703, -12586},
    {11585, -6149, -10703, 12586},
    {11585, -14846, 10703, -5213},
};
constexpr int32_t kBasis2[2][2] = {{11585, 10498}, {11585, -10498}};

// The accurate transform from the stream quantisers: coefficients times
// quantisers, both passes in 64 bits (the first kept to Q7), the samples
// rounded to nearest.
template <int N>
void idctAccurate(uint8_t *out, const int16_t *coef, const uint16_t *table, const int32_t (&basis)[N][N]) {
  const uint16_t *q = table + tav_qjx_idct::kQuantStream;
  int64_t w[N][N];  // w[x][v]
  for (int v = 0; v < N; ++v)
    for (int x = 0; x < N; ++x) {
      int64_t acc = 0;
      for (int u = 0; u < N; ++u) acc += int64_t(basis[x][u]) * (int64_t(coef[8 * u + v]) * q[8 * u + v]);
      w[x][v] = (acc + 128) >> 8;
    }
  std::memset(out, 128, static_cast<size_t>(8 * N));
  for (int x = 0; x < N; ++x)
    for (int y = 0; y < N; ++y) {
      int64_t acc = 0;
      for (int v = 0; v < N; ++v) acc += int64_t(basis[y][v]) * w[x][v];
      const int64_t s = (acc + (int64_t(1) << 21)) >> 22;
      out[8 * y + x] = static_cast<uint8_t>((s < -128 ? -128 : (s > 127 ? 127 : s)) + 128);
    }
}

// A block the range test refuses: the lane arithmetic's bytes where no
// coefficient sits on an entry of 0 and the saturating steps give the same
// bytes, else the accurate transform (as the vector kernels decide).
template <int N>
void idctRefused(uint8_t *out, const int16_t *coef, const uint16_t *quant) {
  if (!tav_qjx_idct::dropsCoefficient<N>(coef, quant)) {
    uint8_t check[64];
    idct<N>(Narrow{}, out, coef, quant);
    idct<N>(Saturating{}, check, coef, quant);
    if (std::memcmp(out, check, static_cast<size_t>(8 * N)) == 0) return;
  }
  tav_qjx_JpegDecIDCT_accurate(out, coef, quant, N);
}

// The 16-bit form where the range bound lets it run, else the refused path.
template <int N>
void idctChecked(uint8_t *out, const int16_t *coef, const uint16_t *quant) {
  if (tav_qjx_idct::fits<N>(coef, quant))
    idct<N>(Narrow{}, out, coef, quant);
  else
    idctRefused<N>(out, coef, quant);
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

void tav_qjx_JpegDecIDCT_accurate(uint8_t *samples, const int16_t *coefficients, const uint16_t *quant, int32_t n) {
  if (n == 8)
    idctAccurate<8>(samples, coefficients, quant, kBasis8);
  else if (n == 4)
    idctAccurate<4>(samples, coefficients, quant, kBasis4);
  else
    idctAccurate<2>(samples, coefficients, quant, kBasis2);
}

#define TAV_QJX_IDCT_SCALAR(name, gainN, n)                                                              \
  tav_qjx_Status name(uint8_t *samples, int16_t *, const int16_t *coefficients, const uint16_t *quant, int32_t, \
                      const int16_t *, const uint32_t *gains) {                                            \
    int16_t *c = const_cast<int16_t *>(coefficients); /* gains are applied in place */                     \
    tav_qjx_JpegDecIDCT_applyGains(c, gains, gainN);                                                       \
    idctChecked<n>(samples, c, quant);                                                                     \
    return TAV_QJX_OK;                                                                                     \
  }
TAV_QJX_IDCT_SCALAR(tav_qjx_JpegDecFunc_inverseDCT8x8Scalar, 8, 8)
TAV_QJX_IDCT_SCALAR(tav_qjx_JpegDecFunc_inverseDCT4x4Scalar, 4, 4)
TAV_QJX_IDCT_SCALAR(tav_qjx_JpegDecFunc_inverseDCT2x2Scalar, 2, 2)

// The 1x1 kernel in its closed form (shared with the decoder's own 1/8 loop).
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT1x1Scalar(uint8_t *samples, int16_t *, const int16_t *coefficients,
                                                       const uint16_t *quant, int32_t, const int16_t *,
                                                       const uint32_t *gains) {
  tav_qjx_idct::inverseDCT1x1(samples, const_cast<int16_t *>(coefficients), quant, gains);
  return TAV_QJX_OK;
}

}  // extern "C"
