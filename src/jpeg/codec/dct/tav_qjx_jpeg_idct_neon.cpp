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

#include <cstring>
#include <type_traits>

namespace {

struct Consts {
  int16x8_t c4, c2, c6, c26, nc26;
};

// The constants a kernel's transform uses (side by side: pairs of loads).
template <int N>
inline Consts loadConsts(const int16_t *k) {
  const uint8_t *b = reinterpret_cast<const uint8_t *>(k);
  auto at = [b](uint32_t offset) { return vld1q_s16(reinterpret_cast<const int16_t *>(b + offset)); };
  Consts c;
  c.c26 = at(TAV_QJX_IDCT_K_C26);
  if (N == 2) return c;
  c.c4 = at(TAV_QJX_IDCT_K_C4);
  c.c2 = at(TAV_QJX_IDCT_K_C2);
  c.c6 = at(TAV_QJX_IDCT_K_C6);
  if (N == 8) c.nc26 = at(TAV_QJX_IDCT_K_NC26);
  return c;
}

// Saturating doubling (x + x saturated equals the saturating shift by one).
inline int16x8_t D(int16x8_t x) { return vqaddq_s16(x, x); }
inline int16x8_t M(int16x8_t x, int16x8_t k) { return vqdmulhq_s16(x, k); }

// Sums that wrap (the kernels' arithmetic) or saturate (S: the check of a
// block the range test refuses, whose results equal the wrapping ones only
// where no sum left 16 bits).
template <bool S>
inline int16x8_t add(int16x8_t a, int16x8_t b) { return S ? vqaddq_s16(a, b) : vaddq_s16(a, b); }
template <bool S>
inline int16x8_t sub(int16x8_t a, int16x8_t b) { return S ? vqsubq_s16(a, b) : vsubq_s16(a, b); }

// Inlined into the kernel so that the eight vectors stay in registers.
template <bool S>
[[gnu::always_inline]] inline void t8(int16x8_t *r, const Consts &k) {
  const int16x8_t z11 = add<S>(r[1], r[7]), z12 = sub<S>(r[1], r[7]);
  const int16x8_t z13 = add<S>(r[5], r[3]), z10 = sub<S>(r[5], r[3]);
  const int16x8_t t7 = add<S>(z11, z13);
  const int16x8_t t11 = M(D(sub<S>(z11, z13)), k.c4);
  const int16x8_t z5 = M(D(add<S>(z10, z12)), k.c2);
  const int16x8_t t10 = sub<S>(M(D(z12), k.c6), z5);
  const int16x8_t t12 = add<S>(D(M(D(z10), k.nc26)), z5);
  const int16x8_t t6 = sub<S>(t12, t7), t5 = sub<S>(t11, t6), t4 = add<S>(t10, t5);
  const int16x8_t e10 = add<S>(r[0], r[4]), e11 = sub<S>(r[0], r[4]), e13 = add<S>(r[2], r[6]);
  const int16x8_t e12 = sub<S>(M(D(sub<S>(r[2], r[6])), k.c4), e13);
  const int16x8_t t0 = add<S>(e10, e13), t3 = sub<S>(e10, e13);
  const int16x8_t t1 = add<S>(e11, e12), t2 = sub<S>(e11, e12);
  r[0] = add<S>(t0, t7);
  r[1] = add<S>(t1, t6);
  r[2] = add<S>(t2, t5);
  r[3] = sub<S>(t3, t4);
  r[4] = add<S>(t3, t4);
  r[5] = sub<S>(t2, t5);
  r[6] = sub<S>(t1, t6);
  r[7] = sub<S>(t0, t7);
}

template <bool S>
inline void t4(int16x8_t *r, const Consts &k) {
  const int16x8_t a = M(sub<S>(r[1], r[3]), k.c2);
  const int16x8_t b = sub<S>(M(r[1], k.c6), a);
  const int16x8_t c = add<S>(M(D(r[3]), k.c26), a);
  const int16x8_t e = M(r[2], k.c4);
  const int16x8_t p = add<S>(r[0], e), m = sub<S>(r[0], e);
  r[0] = add<S>(p, c);
  r[1] = sub<S>(m, b);
  r[2] = add<S>(m, b);
  r[3] = sub<S>(p, c);
}

template <bool S>
inline void t2(int16x8_t *r, const Consts &k) {
  const int16x8_t t = M(r[1], k.c26);
  const int16x8_t r0 = r[0];
  r[0] = add<S>(r0, t);
  r[1] = sub<S>(r0, t);
}

// The reduced kernels dequantise their rows with lanes v >= n zero, so the
// first pass leaves those lanes zero (sums and products of zeros), and
// transposing the n x n corner alone leaves lanes x >= n zero: every pair the
// transposition steps form there is a pair of zero lanes. The 4x4 kernel
// loads lanes v < 4 alone; the 2x2 kernel's checked path (Check) loads whole
// rows and dequantises them by weighted entries, which are 0 at v >= 2 (see
// transform), the others load lanes v < 2 alone.
template <int N, bool Check>
[[gnu::always_inline]] inline int16x8_t loadRow(const int16_t *row) {
  if constexpr (N == 8 || (N == 2 && Check)) {
    return vld1q_s16(row);
  } else if constexpr (N == 4) {
    return vcombine_s16(vld1_s16(row), vdup_n_s16(0));  // a 64-bit load clears the upper half
  } else {
    uint32_t pair;
    std::memcpy(&pair, row, sizeof pair);
    return vreinterpretq_s16_u32(vsetq_lane_u32(pair, vdupq_n_u32(0), 0));
  }
}
inline void transpose4(int16x8_t *m) {
  const int16x8x2_t t01 = vtrnq_s16(m[0], m[1]), t23 = vtrnq_s16(m[2], m[3]);
  const int32x4x2_t u02 = vtrnq_s32(vreinterpretq_s32_s16(t01.val[0]), vreinterpretq_s32_s16(t23.val[0]));
  const int32x4x2_t u13 = vtrnq_s32(vreinterpretq_s32_s16(t01.val[1]), vreinterpretq_s32_s16(t23.val[1]));
  m[0] = vreinterpretq_s16_s32(u02.val[0]);
  m[1] = vreinterpretq_s16_s32(u13.val[0]);
  m[2] = vreinterpretq_s16_s32(u02.val[1]);
  m[3] = vreinterpretq_s16_s32(u13.val[1]);
}
inline void transpose2(int16x8_t *m) {
  const int16x8x2_t t = vtrnq_s16(m[0], m[1]);
  m[0] = t.val[0];
  m[1] = t.val[1];
}

// Sample rows y < N: clamp(o >> 5, -128, 127) + 128. Biased: the rows hold
// o + 4096 (see kernel), and the unsigned saturating narrowing shift gives
// the same bytes in one step, two rows to a vector.
// Strided (biased, n = 4 or 2): the n samples of row y alone, at out + y x
// stride.
template <int N, bool Biased, bool Strided = false>
[[gnu::always_inline]] inline void storeRows(uint8_t *out, const int16x8_t *m, int32_t stride = 8) {
  static_assert(!Strided || Biased);
  if constexpr (Strided && N == 4) {
#pragma GCC unroll 4
    for (int y = 0; y < 4; ++y) {
      const uint32_t row = vget_lane_u32(vreinterpret_u32_u8(vqshrun_n_s16(m[y], 5)), 0);
      std::memcpy(out + y * stride, &row, 4);
    }
  } else if constexpr (Strided) {
    static_assert(N == 2);
    const uint16x8_t rows = vreinterpretq_u16_u8(vqshrun_high_n_s16(vqshrun_n_s16(m[0], 5), m[1], 5));
    const uint16_t row0 = vgetq_lane_u16(rows, 0), row1 = vgetq_lane_u16(rows, 4);
    std::memcpy(out, &row0, 2);
    std::memcpy(out + stride, &row1, 2);
  } else if constexpr (Biased) {
#pragma GCC unroll 4
    for (int i = 0; i < N / 2; ++i)
      vst1q_u8(out + 16 * i, vqshrun_high_n_s16(vqshrun_n_s16(m[2 * i], 5), m[2 * i + 1], 5));
  } else {
    const uint8x8_t bias = vdup_n_u8(128);
#pragma GCC unroll 8
    for (int y = 0; y < N; ++y) vst1_u8(out + 8 * y, vadd_u8(vreinterpret_u8_s8(vqshrn_n_s16(m[y], 5)), bias));
  }
}

// Dequantise rows u < n, run pass 1, transpose (lanes x >= n of the result are
// 0), run pass 2 and store rows y < n. With Check the range test of
// tav_qjx_jpeg_idct_range.h runs on the rows first, and a block past the
// biased limit returns kPast before anything is written (pastBiased); at
// 8x8 and 4x4 a block whose only coefficient in the n x n corner is d(0, 0)
// returns kDcOnly, unwritten too (dcOnly; at 2x2 the kernel costs less than
// that test), and at 8x8 a block whose rows 4..7 are 0 runs with those rows
// known to be 0. The sum is taken twice over in signed 32-bit lanes that
// saturate (the doubling multiply-accumulate; min(|c|, 32767) and the
// weighted entries fit signed 16 bits, so each doubled product is below
// 2^31), all rows in two accumulators (the reduced kernels need lanes v < 4
// only: one); a lane that saturates holds a sum past the limit, and the four
// lanes are added in 64 bits.
// A block within the biased limit takes the biased output: 4096 (128 << 5)
// added to every lane of the second pass's frequency-0 vector reaches every
// output through sums alone (the 16-bit sums are exact modulo 2^16, and no
// multiply or doubling of either pass reads that vector's lanes), so each
// output is o + 4096 with no other value changed, lanes x >= n included
// (0 + 4096: the bytes of 128). The limit keeps |o| + 4096 within 16 bits,
// so the sum neither wraps nor saturates. The plain and the saturating
// kernels (Check off) narrow the outputs without the bias.
enum Outcome { kDone, kPast, kDcOnly };

// The paths out of line take the entries' arguments, so that an entry
// reaches them with a jump and its arguments where they are.
using Path = tav_qjx_Status (*)(uint8_t *, int16_t *, const int16_t *, const uint16_t *, int32_t, const int16_t *,
                                const uint32_t *);

// Twice the range test's sum over rows u < R (the others known to be 0).
template <int N, int R>
[[gnu::always_inline]] inline uint64_t rangeSum(const int16x8_t *rows, const uint16_t *quant) {
  const int16_t *weighted = reinterpret_cast<const int16_t *>(quant + tav_qjx_idct::kQuantRange<N>);
  int32x4_t acc[2];
#pragma GCC unroll 8
  for (int u = 0; u < R; ++u) {
    const int16x8_t c = rows[u];
    if (N <= 4) {
      // Whole rows of weighted entries (lanes v >= 4 unused): pairs of loads.
      const int16x4_t a = vqabs_s16(vget_low_s16(c)), w = vget_low_s16(vld1q_s16(weighted + 8 * u));
      acc[0] = u == 0 ? vqdmull_s16(a, w) : vqdmlal_s16(acc[0], a, w);
    } else {
      const int16x8_t a = vqabsq_s16(c), w = vld1q_s16(weighted + 8 * u);
      if (u == 0) {
        acc[0] = vqdmull_s16(vget_low_s16(a), vget_low_s16(w));
        acc[1] = vqdmull_high_s16(a, w);
      } else {
        acc[0] = vqdmlal_s16(acc[0], vget_low_s16(a), vget_low_s16(w));
        acc[1] = vqdmlal_high_s16(acc[1], a, w);
      }
    }
  }
  const int32x4_t sum = N <= 4 ? acc[0] : vqaddq_s32(acc[0], acc[1]);
  return vaddlvq_u32(vreinterpretq_u32_s32(sum));
}

// The kernel on loaded rows, of which rows u >= R are known to be 0 (the
// range test and the dequantisation skip them; pass 1 runs on zero vectors,
// whose sums fold away).
template <int N, void (*T)(int16x8_t *, const Consts &), bool S, bool Check, int R, bool Strided = false>
[[gnu::always_inline]] inline Outcome transform(uint8_t *out, const int16x8_t *rows, const uint16_t *quant,
                                                const int16_t *constants, int32_t stride = 8) {
  int16x8_t m[8];
  if (Check && rangeSum<N, R>(rows, quant) > 2 * uint64_t(tav_qjx_idct::Range<N>::kBiasedLimit)) return kPast;
  // The 2x2 kernel's weights are 16 (1 in Q4), so its weighted entries in
  // the corner are the kernel's entries, but for those kept at 32767 (an
  // entry past it, or one of 0 that drops its coefficient), where any
  // coefficient other than 0 fails the test: for a block that passes, c x
  // weighted entry is c x entry at every position, and 0 past the corner.
  const uint16_t *const entries = Check && N == 2 ? quant + tav_qjx_idct::kQuantRange<2> : quant;
#pragma GCC unroll 8
  for (int u = 0; u < R; ++u) {
    const int16x8_t c = rows[u], q = vreinterpretq_s16_u16(vld1q_u16(entries + 8 * u));
    if (S)
      m[u] = vcombine_s16(vqmovn_s32(vmull_s16(vget_low_s16(c), vget_low_s16(q))),
                          vqmovn_s32(vmull_s16(vget_high_s16(c), vget_high_s16(q))));
    else
      m[u] = vmulq_s16(c, q);
  }
#pragma GCC unroll 8
  for (int u = R; u < N; ++u) m[u] = vdupq_n_s16(0);
  const Consts k = loadConsts<N>(constants);
  T(m, k);
  if (N == 8)
    tav_qjx_transpose8x8_s16(m);
  else if (N == 4)
    transpose4(m);
  else
    transpose2(m);
  if (Check) m[0] = vaddq_s16(m[0], vdupq_n_s16(4096));
  T(m, k);
  storeRows<N, Check, Strided>(out, m, stride);
  return kDone;
}

template <int N, void (*T)(int16x8_t *, const Consts &), bool S = false, bool Check = false, bool Strided = false>
[[gnu::always_inline]] inline Outcome kernel(uint8_t *out, const int16_t *coef, const uint16_t *quant,
                                          const int16_t *constants, int32_t stride = 8) {
  int16x8_t rows[N];
#pragma GCC unroll 8
  for (int u = 0; u < N; ++u) rows[u] = loadRow<N, Check>(coef + 8 * u);
  if constexpr (Check && N == 8) {
    // Whether rows 4..7 are 0 (half the blocks of a smooth photograph, few
    // of a detailed one: the one test all blocks pay), then whether d(0, 0)
    // is the only coefficient (lanes 1..7 of row 0, moved down by one with
    // row 1's lane 0 after them, and rows 1..3).
    auto zero = [](int16x8_t v) {
      return vget_lane_u64(vreinterpret_u64_u32(vqmovn_u64(vreinterpretq_u64_s16(v))), 0) == 0;
    };
    if (zero(vorrq_s16(vorrq_s16(rows[4], rows[5]), vorrq_s16(rows[6], rows[7])))) {
      if (zero(vorrq_s16(vorrq_s16(vextq_s16(rows[0], rows[1], 1), rows[1]), vorrq_s16(rows[2], rows[3]))))
        return kDcOnly;
      return transform<N, T, S, Check, 4, Strided>(out, rows, quant, constants, stride);
    }
  } else if constexpr (Check && N == 4) {
    // The 4x4 corner but d(0, 0): lanes 1..3 of row 0 (a 64-bit shift)
    // and lanes 0..3 of rows 1..3.
    const uint64x1_t r0 = vshr_n_u64(vreinterpret_u64_s16(vget_low_s16(rows[0])), 16);
    const int16x4_t other = vget_low_s16(vorrq_s16(vorrq_s16(rows[1], rows[2]), rows[3]));
    if (vget_lane_u64(vorr_u64(r0, vreinterpret_u64_s16(other)), 0) == 0) return kDcOnly;
  }
  return transform<N, T, S, Check, N, Strided>(out, rows, quant, constants, stride);
}

// The accurate 8x8 transform of tav_qjx_JpegDecIDCT_accurate in 32-bit and
// 64-bit lanes, the same integers step for step, so the same bytes. Its
// steps: d = c x q (exact in 32 bits: |c| <= 32768, q <= 65535), w(x, v) =
// (sum_u A(x, u) d(u, v) + 128) >> 8, s(x, y) = (sum_v A(y, v) w(x, v) +
// 2^21) >> 22 clamped. Each row of A sums to 86567 in magnitude, so with
// every |d| <= 24806 the first sums stay below 2^31 and every w below 2^23;
// the second sums run in 64 bits. A block with a larger |d| returns false.
// Rows x and 7 - x of A differ only in the sign of the odd columns, so each
// pass forms the even and odd halves once: value(x) = E + O, value(7 - x) =
// E - O, exact integer identities.
constexpr int32_t kAccurate8[4][8] = {
    {11585, 16069, 15137, 13623, 11585, 9102, 6270, 3196},
    {11585, 13623, 6270, -3196, -11585, -16069, -15137, -9102},
    {11585, 9102, -6270, -16069, -11585, 3196, 15137, 13623},
    {11585, 3196, -15137, -9102, 11585, 13623, -6270, -16069},
};
constexpr int32_t kAccurateLimit = 24806;

// Each basis entry as a sign and a lane of two constant vectors, so that the
// multiplies take their factor from a register lane.
constexpr int32_t kAccurateMag[8] = {11585, 16069, 15137, 13623, 9102, 6270, 3196, 0};
constexpr int accurateLane(int32_t b) {
  int i = 0;
  while (kAccurateMag[i] != (b < 0 ? -b : b)) ++i;
  return i;
}

// acc +- A(r, c) x d, lanes of 32 bits (first pass) and of 64 bits from the
// low or high pair (second pass).
template <int R, int C>
[[gnu::always_inline]] inline int32x4_t mac(int32x4_t acc, int32x4_t d, int32x4_t k0, int32x4_t k1) {
  constexpr int32_t b = kAccurate8[R][C];
  constexpr int l = accurateLane(b);
  const int32x4_t k = l < 4 ? k0 : k1;
  const int32x4_t f = vdupq_laneq_s32(k, l & 3);
  if constexpr (C < 2) return vmulq_s32(d, f);  // the first terms, all positive
  return b > 0 ? vmlaq_s32(acc, d, f) : vmlsq_s32(acc, d, f);
}
template <int R, int C, bool High>
[[gnu::always_inline]] inline int64x2_t mac(int64x2_t acc, int32x4_t d, int32x4_t k0, int32x4_t k1) {
  constexpr int32_t b = kAccurate8[R][C];
  constexpr int l = accurateLane(b);
  const int32x4_t k = l < 4 ? k0 : k1;
  const int32x4_t f = vdupq_laneq_s32(k, l & 3);
  if constexpr (C < 2 && High) return vmull_high_s32(d, f);
  if constexpr (C < 2 && !High) return vmull_s32(vget_low_s32(d), vget_low_s32(f));
  if constexpr (High)
    return b > 0 ? vmlal_high_s32(acc, d, f) : vmlsl_high_s32(acc, d, f);
  else
    return b > 0 ? vmlal_s32(acc, vget_low_s32(d), vget_low_s32(f)) : vmlsl_s32(acc, vget_low_s32(d), vget_low_s32(f));
}

inline void transpose4x4(int32x4_t &a, int32x4_t &b, int32x4_t &c, int32x4_t &d) {
  const int32x4x2_t ab = vtrnq_s32(a, b), cd = vtrnq_s32(c, d);
  a = vcombine_s32(vget_low_s32(ab.val[0]), vget_low_s32(cd.val[0]));
  b = vcombine_s32(vget_low_s32(ab.val[1]), vget_low_s32(cd.val[1]));
  c = vcombine_s32(vget_high_s32(ab.val[0]), vget_high_s32(cd.val[0]));
  d = vcombine_s32(vget_high_s32(ab.val[1]), vget_high_s32(cd.val[1]));
}

__attribute__((noinline)) bool accurate8(uint8_t *out, const int16_t *coef, const uint16_t *quant) {
  const uint16_t *qs = quant + tav_qjx_idct::kQuantStream;
  int32x4_t d[8][2];  // d[u][v / 4], lanes v
  uint32x4_t big = vdupq_n_u32(0);
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) {
    const int16x8_t c = vld1q_s16(coef + 8 * u);
    const uint16x8_t q = vld1q_u16(qs + 8 * u);
    d[u][0] = vmulq_s32(vmovl_s16(vget_low_s16(c)), vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(q))));
    d[u][1] = vmulq_s32(vmovl_high_s16(c), vreinterpretq_s32_u32(vmovl_high_u16(q)));
    big = vmaxq_u32(big, vmaxq_u32(vreinterpretq_u32_s32(vabsq_s32(d[u][0])),
                                   vreinterpretq_u32_s32(vabsq_s32(d[u][1]))));
  }
  if (vmaxvq_u32(big) > uint32_t(kAccurateLimit)) return false;
  // First pass, lanes v: w[x][h] holds w(x, 4h .. 4h + 3).
  const int32x4_t k0 = vld1q_s32(kAccurateMag), k1 = vld1q_s32(kAccurateMag + 4);
  int32x4_t w[8][2];
  auto row1 = [&]<int X>(std::integral_constant<int, X>) {
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      const int32x4_t z = vdupq_n_s32(0);  // not read: the first terms are products
      int32x4_t e = mac<X, 6>(mac<X, 4>(mac<X, 2>(mac<X, 0>(z, d[0][h], k0, k1), d[2][h], k0, k1), d[4][h], k0, k1),
                              d[6][h], k0, k1);
      int32x4_t o = mac<X, 7>(mac<X, 5>(mac<X, 3>(mac<X, 1>(z, d[1][h], k0, k1), d[3][h], k0, k1), d[5][h], k0, k1),
                              d[7][h], k0, k1);
      w[X][h] = vrshrq_n_s32(vaddq_s32(e, o), 8);
      w[7 - X][h] = vrshrq_n_s32(vsubq_s32(e, o), 8);
    }
  };
  row1(std::integral_constant<int, 0>{});
  row1(std::integral_constant<int, 1>{});
  row1(std::integral_constant<int, 2>{});
  row1(std::integral_constant<int, 3>{});
  // Transpose: t[v][g] holds w(4g .. 4g + 3, v), lanes x.
  int32x4_t t[8][2];
#pragma GCC unroll 2
  for (int g = 0; g < 2; ++g)
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      int32x4_t a = w[4 * g][h], b = w[4 * g + 1][h], c = w[4 * g + 2][h], e = w[4 * g + 3][h];
      transpose4x4(a, b, c, e);
      t[4 * h][g] = a;
      t[4 * h + 1][g] = b;
      t[4 * h + 2][g] = c;
      t[4 * h + 3][g] = e;
    }
  // Second pass in 64 bits, lanes x (four pairs per row); rows y and 7 - y.
  const uint8x8_t bias = vdup_n_u8(128);
  auto store = [&](int y, const int64x2_t *s) {
    // |sum| < 86567 x 2^23 < 2^40, so the rounded shift by 22 fits 32 bits.
    const int32x4_t lo = vcombine_s32(vrshrn_n_s64(s[0], 22), vrshrn_n_s64(s[1], 22));
    const int32x4_t hi = vcombine_s32(vrshrn_n_s64(s[2], 22), vrshrn_n_s64(s[3], 22));
    const int16x8_t v = vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi));
    vst1_u8(out + 8 * y, vadd_u8(vreinterpret_u8_s8(vqmovn_s16(v)), bias));
  };
  auto row2 = [&]<int Y>(std::integral_constant<int, Y>) {
    int64x2_t p[4], m[4];
#pragma GCC unroll 2
    for (int g = 0; g < 2; ++g) {
      const int64x2_t z = vdupq_n_s64(0);  // not read
      auto half = [&]<bool H>(std::bool_constant<H>) {
        const int64x2_t e =
            mac<Y, 6, H>(mac<Y, 4, H>(mac<Y, 2, H>(mac<Y, 0, H>(z, t[0][g], k0, k1), t[2][g], k0, k1), t[4][g], k0, k1),
                         t[6][g], k0, k1);
        const int64x2_t o =
            mac<Y, 7, H>(mac<Y, 5, H>(mac<Y, 3, H>(mac<Y, 1, H>(z, t[1][g], k0, k1), t[3][g], k0, k1), t[5][g], k0, k1),
                         t[7][g], k0, k1);
        p[2 * g + H] = vaddq_s64(e, o);
        m[2 * g + H] = vsubq_s64(e, o);
      };
      half(std::bool_constant<false>{});
      half(std::bool_constant<true>{});
    }
    store(Y, p);
    store(7 - Y, m);
  };
  row2(std::integral_constant<int, 0>{});
  row2(std::integral_constant<int, 1>{});
  row2(std::integral_constant<int, 2>{});
  row2(std::integral_constant<int, 3>{});
  return true;
}

// A block the range test refuses: the kernel's bytes where no coefficient
// sits on an entry of 0 and the kernel with saturating sums gives the same
// bytes (no value left 16 bits), else the accurate transform. The entry
// reaches it (and the other paths out of line) with a jump.
template <int N, void (*TW)(int16x8_t *, const Consts &), void (*TS)(int16x8_t *, const Consts &)>
__attribute__((noipa)) tav_qjx_Status refused(uint8_t *out, int16_t *, const int16_t *coef, const uint16_t *quant,
                                              int32_t, const int16_t *constants, const uint32_t *) {
  if (!tav_qjx_idct::dropsCoefficient<N>(coef, quant)) {
    alignas(16) uint8_t check[64];
    kernel<N, TW>(out, coef, quant, constants);
    kernel<N, TS, true>(check, coef, quant, constants);
    if (std::memcmp(out, check, static_cast<size_t>(8 * N)) == 0) return TAV_QJX_OK;
  }
  if (N == 8 && accurate8(out, coef, quant)) return TAV_QJX_OK;
  tav_qjx_JpegDecIDCT_accurate(out, coef, quant, N);
  return TAV_QJX_OK;
}

// A block past the biased limit (a few in a thousand blocks of a
// photograph): the kernel with the plain output where the plain limit holds
// it (the sum again), else the refused path. One path out of line for both
// keeps the entries' registers free.
template <int N, void (*TW)(int16x8_t *, const Consts &), Path Refused>
__attribute__((noipa)) tav_qjx_Status pastBiased(uint8_t *out, int16_t *work, const int16_t *coef,
                                                 const uint16_t *quant, int32_t one, const int16_t *constants,
                                                 const uint32_t *gains) {
  int16x8_t rows[N];
  for (int u = 0; u < N; ++u) rows[u] = loadRow<N, true>(coef + 8 * u);
  if (rangeSum<N, N>(rows, quant) > 2 * uint64_t(tav_qjx_idct::Range<N>::kLimit))
    return Refused(out, work, coef, quant, one, constants, gains);
  kernel<N, TW>(out, coef, quant, constants);
  return TAV_QJX_OK;
}

// A block with d(0, 0) alone in the n x n corner (at 8x8 a third of the
// blocks of a smooth photograph): both passes carry d(0, 0) through sums
// alone, so every sample of the corner is the byte of d(0, 0) + 4096 (and
// the other lanes of the written rows 128), on the terms of the range test,
// whose sum is the one term of d(0, 0) (past the biased limit: pastBiased,
// as for any block). The test takes |c| for -32768 as 32768, not 32767: with
// any weighted entry other than 0 both products are past the limit, with 0
// both are 0.
template <int N, Path Refused,
          void (*TW)(int16x8_t *, const Consts &)>
__attribute__((noipa)) tav_qjx_Status dcOnly(uint8_t *out, int16_t *work, const int16_t *coef, const uint16_t *quant,
                                             int32_t one, const int16_t *constants, const uint32_t *gains) {
  const int32_t c0 = coef[0];
  const uint32_t a = static_cast<uint32_t>(c0 < 0 ? -c0 : c0);
  const uint32_t term = a * quant[tav_qjx_idct::kQuantRange<N>];
  if (term > tav_qjx_idct::Range<N>::kBiasedLimit)
    return pastBiased<N, TW, Refused>(out, work, coef, quant, one, constants, gains);
  const int32_t d = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(c0) * quant[0]));
  const int32_t v = d >> 5;
  uint8x16_t b = vdupq_n_u8(static_cast<uint8_t>((v < -128 ? -128 : (v > 127 ? 127 : v)) + 128));
  static_assert(N == 8 || N == 4);
  if constexpr (N == 4) {
    // Bytes x < 4 of two rows.
    alignas(16) static constexpr uint8_t kCorner[16] = {255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0};
    b = vbslq_u8(vld1q_u8(kCorner), b, vdupq_n_u8(128));
  }
#pragma GCC unroll 4
  for (int i = 0; i < N / 2; ++i) vst1q_u8(out + 16 * i, b);
  return TAV_QJX_OK;
}

// The 1x1 kernel's refused blocks: the closed form, whose arithmetic is exact.
__attribute__((noipa)) tav_qjx_Status refused1x1(uint8_t *out, int16_t *, const int16_t *coef, const uint16_t *quant,
                                                 int32_t, const int16_t *, const uint32_t *) {
  tav_qjx_idct::inverseDCT1x1Gained(out, coef, quant);
  return TAV_QJX_OK;
}

// The rest of an entry after the checked kernel: nothing, or a jump to the
// path out of line the outcome names.
template <int N, void (*TW)(int16x8_t *, const Consts &),
          Path Refused>
[[gnu::always_inline]] inline tav_qjx_Status finish(Outcome o, uint8_t *out, int16_t *work, const int16_t *coef,
                                                    const uint16_t *quant, int32_t one, const int16_t *constants,
                                                    const uint32_t *gains) {
  if (o == kDone) return TAV_QJX_OK;
  if constexpr (N >= 4)
    if (o == kDcOnly) return dcOnly<N, Refused, TW>(out, work, coef, quant, one, constants, gains);
  return pastBiased<N, TW, Refused>(out, work, coef, quant, one, constants, gains);
}

// The strided entries (tav_qjx_jpeg_idct.h): the checked kernel storing
// the corner alone; a block it leaves, and every block with gains, goes
// through the entry into a block of its own, whose corner is then copied
// (viaBlock), but for a block with d(0, 0) alone below the biased limit,
// whose one byte fills the corner (as dcOnly writes it).
template <int N, Path Entry>
__attribute__((noipa)) tav_qjx_Status viaBlock(uint8_t *out, int32_t stride, const int16_t *coef,
                                               const uint16_t *quant, const int16_t *constants,
                                               const uint32_t *gains) {
  alignas(16) uint8_t block[64];
  Entry(block, nullptr, coef, quant, 1, constants, gains);
  for (int y = 0; y < N; ++y) std::memcpy(out + y * stride, block + 8 * y, N);
  return TAV_QJX_OK;
}

template <int N, Path Entry>
__attribute__((noipa)) tav_qjx_Status dcOnlyStrided(uint8_t *out, int32_t stride, const int16_t *coef,
                                                    const uint16_t *quant, const int16_t *constants,
                                                    const uint32_t *gains) {
  const int32_t c0 = coef[0];
  const uint32_t a = static_cast<uint32_t>(c0 < 0 ? -c0 : c0);
  if (a * quant[tav_qjx_idct::kQuantRange<N>] > tav_qjx_idct::Range<N>::kBiasedLimit)
    return viaBlock<N, Entry>(out, stride, coef, quant, constants, gains);
  const int32_t d = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(c0) * quant[0]));
  const int32_t v = d >> 5;
  std::memset(out, (v < -128 ? -128 : (v > 127 ? 127 : v)) + 128, N);
  for (int y = 1; y < N; ++y) std::memcpy(out + y * stride, out, N);
  return TAV_QJX_OK;
}

template <int N, void (*TW)(int16x8_t *, const Consts &), Path Entry>
[[gnu::always_inline]] inline tav_qjx_Status strided(uint8_t *out, int32_t stride, const int16_t *coef,
                                                     const uint16_t *quant, const int16_t *constants,
                                                     const uint32_t *gains) {
  if (gains != nullptr) return viaBlock<N, Entry>(out, stride, coef, quant, constants, gains);
  const Outcome o = kernel<N, TW, false, true, true>(out, coef, quant, constants, stride);
  if (o == kDone) return TAV_QJX_OK;
  if (N == 4 && o == kDcOnly) return dcOnlyStrided<N, Entry>(out, stride, coef, quant, constants, gains);
  return viaBlock<N, Entry>(out, stride, coef, quant, constants, gains);
}

}  // namespace

extern "C" {

// The entry of kernel n (gains of kernel gainN): without gains (the usual
// case) the kernel, else the gain step first, out of line, so that the
// usual path needs no stack frame and reaches the paths out of line with a
// jump (the 1x1 kernel's step always runs: it also clears (1, 1)).
#define TAV_QJX_IDCT_NEON(name, gainN, n, t, otherwise)                                                   \
  [[gnu::noipa]] static tav_qjx_Status name##Gained(uint8_t *, int16_t *, const int16_t *, const uint16_t *, \
                                                    int32_t, const int16_t *, const uint32_t *);           \
  tav_qjx_Status name(uint8_t *samples, int16_t *work, const int16_t *coefficients, const uint16_t *quant,   \
                      int32_t one, const int16_t *constants, const uint32_t *gains) {                      \
    if (gains != nullptr || gainN == 1)                                                                    \
      return name##Gained(samples, work, coefficients, quant, one, constants, gains);                      \
    return finish<n, t<false>, otherwise>(kernel<n, t<false>, false, true>(samples, coefficients, quant, constants), \
                                          samples, work, coefficients, quant, one, constants, gains);      \
  }                                                                                                        \
  static tav_qjx_Status name##Gained(uint8_t *samples, int16_t *work, const int16_t *coefficients,          \
                                     const uint16_t *quant, int32_t one, const int16_t *constants,           \
                                     const uint32_t *gains) {                                                \
    int16_t *c = const_cast<int16_t *>(coefficients); /* gains are applied in place */                     \
    tav_qjx_idct::applyGains<gainN>(c, gains);                                                            \
    return finish<n, t<false>, otherwise>(kernel<n, t<false>, false, true>(samples, c, quant, constants),  \
                                          samples, work, c, quant, one, constants, gains);                 \
  }
TAV_QJX_IDCT_NEON(tav_qjx_JpegDecFunc_inverseDCT8x8NEON, 8, 8, t8, (refused<8, t8<false>, t8<true>>))
TAV_QJX_IDCT_NEON(tav_qjx_JpegDecFunc_inverseDCT4x4NEON, 4, 4, t4, (refused<4, t4<false>, t4<true>>))
TAV_QJX_IDCT_NEON(tav_qjx_JpegDecFunc_inverseDCT2x2NEON, 2, 2, t2, (refused<2, t2<false>, t2<true>>))
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT4x4StridedNEON(uint8_t *samples, int32_t stride,
                                                            const int16_t *coefficients, const uint16_t *quant,
                                                            const int16_t *constants, const uint32_t *gains) {
  return strided<4, t4<false>, tav_qjx_JpegDecFunc_inverseDCT4x4NEON>(samples, stride, coefficients, quant,
                                                                      constants, gains);
}
tav_qjx_Status tav_qjx_JpegDecFunc_inverseDCT2x2StridedNEON(uint8_t *samples, int32_t stride,
                                                            const int16_t *coefficients, const uint16_t *quant,
                                                            const int16_t *constants, const uint32_t *gains) {
  return strided<2, t2<false>, tav_qjx_JpegDecFunc_inverseDCT2x2NEON>(samples, stride, coefficients, quant,
                                                                      constants, gains);
}
// The 2x2 samples of three coefficients.
TAV_QJX_IDCT_NEON(tav_qjx_JpegDecFunc_inverseDCT1x1NEON, 1, 2, t2, refused1x1)

}  // extern "C"
