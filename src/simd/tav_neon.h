// NEON intrinsics for every vector kernel of both halves of the library:
// native on ARM64, through SIMDe elsewhere, so that x86-64 builds run the very
// same vector code and give the same bytes. What SIMDe lacks or emulates with
// undefined signed overflow or byte-by-byte steps is supplied here, only for
// the SIMDe build.
#pragma once
#if defined(__ARM_NEON) || defined(__aarch64__)
#include <arm_neon.h>
#else
#ifndef SIMDE_ENABLE_NATIVE_ALIASES
#define SIMDE_ENABLE_NATIVE_ALIASES
#endif
#include <simde/arm/neon.h>

// Shift left and insert: (b << n) | (a & ((1 << n) - 1)) per lane.
#ifndef vsliq_n_u16
#define vsliq_n_u16(a, b, n)                                                                  \
  vorrq_u16(vandq_u16((a), vdupq_n_u16(static_cast<uint16_t>((1u << (n)) - 1u))), \
            vshlq_n_u16((b), (n)))
#endif

// SIMDe multiplies 32-bit unsigned lanes through signed arithmetic, whose
// overflow is undefined; these wrap as the instruction does.
#include <cstdint>
static inline simde_uint32x4_t tav_qjx_simde_vmulq_u32(simde_uint32x4_t a, simde_uint32x4_t b) {
  uint32_t x[4], y[4];
  simde_vst1q_u32(x, a);
  simde_vst1q_u32(y, b);
  for (int i = 0; i < 4; ++i) x[i] *= y[i];
  return simde_vld1q_u32(x);
}
#undef vmulq_u32
#define vmulq_u32(a, b) tav_qjx_simde_vmulq_u32((a), (b))
#undef vmulq_n_u32
#define vmulq_n_u32(a, b) tav_qjx_simde_vmulq_u32((a), simde_vdupq_n_u32(b))

// SIMDe widens-and-shifts and subtracts-and-takes-high-halves lane by lane;
// the same lanes through steps it vectorises: widen, then shift; subtract,
// then narrow the shifted difference.
#undef vshll_n_u8
#define vshll_n_u8(a, n) simde_vshlq_n_u16(simde_vmovl_u8(a), (n))
#undef vsubhn_u32
#define vsubhn_u32(a, b) simde_vshrn_n_u32(simde_vsubq_u32((a), (b)), 16)

// SIMDe forms a saturating doubling multiply-high lane by lane through 32-bit
// products; SSE2 gets it from the two halves of the 16 x 16 product:
// (2ab) >> 16 = (ab) >> 15 = hi << 1 | lo >> 15. Only -32768 x -32768 leaves
// the range, and it is the only product that yields 0x8000 there, which
// saturates to 0x7fff.
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#include <cstring>
static inline simde_int16x8_t tav_qjx_sse2_vqdmulhq_s16(simde_int16x8_t a, simde_int16x8_t b) {
  const __m128i x = simde_int16x8_to_m128i(a), y = simde_int16x8_to_m128i(b);
  const __m128i r = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(x, y), 1), _mm_srli_epi16(_mm_mullo_epi16(x, y), 15));
  return simde_int16x8_from_m128i(_mm_xor_si128(r, _mm_cmpeq_epi16(r, _mm_set1_epi16(-32768))));
}
#undef vqdmulhq_s16
#define vqdmulhq_s16(a, b) tav_qjx_sse2_vqdmulhq_s16((a), (b))

// Lane transpositions of the inverse DCT, lane by lane in SIMDe: masks and
// shifts for 16-bit lanes, unpacks for 32-bit lanes.
static inline simde_int16x8x2_t tav_qjx_sse2_vtrnq_s16(simde_int16x8_t a, simde_int16x8_t b) {
  const __m128i x = simde_int16x8_to_m128i(a), y = simde_int16x8_to_m128i(b), lo = _mm_set1_epi32(0xffff);
  simde_int16x8x2_t r;
  r.val[0] = simde_int16x8_from_m128i(_mm_or_si128(_mm_and_si128(x, lo), _mm_slli_epi32(y, 16)));
  r.val[1] = simde_int16x8_from_m128i(_mm_or_si128(_mm_srli_epi32(x, 16), _mm_andnot_si128(lo, y)));
  return r;
}
static inline simde_int32x4x2_t tav_qjx_sse2_vtrnq_s32(simde_int32x4_t a, simde_int32x4_t b) {
  const __m128i x = simde_int32x4_to_m128i(a), y = simde_int32x4_to_m128i(b);
  const __m128i l = _mm_unpacklo_epi32(x, y), h = _mm_unpackhi_epi32(x, y);
  simde_int32x4x2_t r;
  r.val[0] = simde_int32x4_from_m128i(_mm_unpacklo_epi64(l, h));
  r.val[1] = simde_int32x4_from_m128i(_mm_unpackhi_epi64(l, h));
  return r;
}
#undef vtrnq_s16
#define vtrnq_s16(a, b) tav_qjx_sse2_vtrnq_s16((a), (b))
#undef vtrnq_s32
#define vtrnq_s32(a, b) tav_qjx_sse2_vtrnq_s32((a), (b))

// Interleaving stores of the block output kernels, which SIMDe writes byte by
// byte without SSSE3. Four-byte pixels come from two unpack steps; three-byte
// pixels drop the fourth byte of each in 64-bit words.
static inline void tav_qjx_sse2_vst4_u8(uint8_t *p, simde_uint8x8x4_t v) {
  const __m128i a = _mm_unpacklo_epi8(simde_uint8x16_to_m128i(simde_vcombine_u8(v.val[0], v.val[0])),
                                      simde_uint8x16_to_m128i(simde_vcombine_u8(v.val[1], v.val[1])));
  const __m128i b = _mm_unpacklo_epi8(simde_uint8x16_to_m128i(simde_vcombine_u8(v.val[2], v.val[2])),
                                      simde_uint8x16_to_m128i(simde_vcombine_u8(v.val[3], v.val[3])));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_unpacklo_epi16(a, b));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 16), _mm_unpackhi_epi16(a, b));
}
static inline void tav_qjx_sse2_vst3_u8(uint8_t *p, simde_uint8x8x3_t v) {
  const __m128i a = _mm_unpacklo_epi8(simde_uint8x16_to_m128i(simde_vcombine_u8(v.val[0], v.val[0])),
                                      simde_uint8x16_to_m128i(simde_vcombine_u8(v.val[1], v.val[1])));
  const __m128i b = _mm_unpacklo_epi8(simde_uint8x16_to_m128i(simde_vcombine_u8(v.val[2], v.val[2])), _mm_setzero_si128());
  const __m128i lo = _mm_unpacklo_epi16(a, b), hi = _mm_unpackhi_epi16(a, b);
  // Two pixels x 4 bytes -> 6 bytes.
  auto two = [](uint64_t q) { return (q & 0xffffffu) | ((q >> 8) & 0xffffff000000u); };
  const uint64_t c0 = two(static_cast<uint64_t>(_mm_cvtsi128_si64(lo)));
  const uint64_t c1 = two(static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lo, lo))));
  const uint64_t c2 = two(static_cast<uint64_t>(_mm_cvtsi128_si64(hi)));
  const uint64_t c3 = two(static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(hi, hi))));
  const uint64_t w[3] = {c0 | c1 << 48, c1 >> 16 | c2 << 32, c2 >> 32 | c3 << 16};
  std::memcpy(p, w, 24);  // little-endian, as the byte order of the lanes
}
// Widening 16 x 16 -> 32-bit multiply-accumulate from the low and high
// halves of the 16-bit products (SSE2 has no 32-bit lane multiply), and the
// signed-to-unsigned saturating narrowing shift (SSE2 packs only signed words:
// the clamped value is moved down by 32768 and back).
static inline __m128i tav_qjx_sse2_mull_u16(simde_uint16x4_t a, uint16_t b) {
  const __m128i x = simde_uint16x8_to_m128i(simde_vcombine_u16(a, a)), k = _mm_set1_epi16(static_cast<short>(b));
  return _mm_unpacklo_epi16(_mm_mullo_epi16(x, k), _mm_mulhi_epu16(x, k));
}
static inline simde_uint32x4_t tav_qjx_sse2_vmlal_n_u16(simde_uint32x4_t acc, simde_uint16x4_t a, uint16_t b) {
  return simde_uint32x4_from_m128i(_mm_add_epi32(simde_uint32x4_to_m128i(acc), tav_qjx_sse2_mull_u16(a, b)));
}
static inline simde_uint32x4_t tav_qjx_sse2_vmlsl_n_u16(simde_uint32x4_t acc, simde_uint16x4_t a, uint16_t b) {
  return simde_uint32x4_from_m128i(_mm_sub_epi32(simde_uint32x4_to_m128i(acc), tav_qjx_sse2_mull_u16(a, b)));
}
static inline simde_uint16x4_t tav_qjx_sse2_vqshrun_n_s32(simde_int32x4_t a, int n) {
  __m128i x = _mm_sra_epi32(simde_int32x4_to_m128i(a), _mm_cvtsi32_si128(n));
  x = _mm_and_si128(x, _mm_cmpgt_epi32(x, _mm_setzero_si128()));
  const __m128i top = _mm_set1_epi32(65535), over = _mm_cmpgt_epi32(x, top);
  x = _mm_or_si128(_mm_andnot_si128(over, x), _mm_and_si128(over, top));
  x = _mm_packs_epi32(_mm_sub_epi32(x, _mm_set1_epi32(32768)), _mm_setzero_si128());
  return simde_vget_low_u16(simde_uint16x8_from_m128i(_mm_xor_si128(x, _mm_set1_epi16(-32768))));
}
#undef vmlal_n_u16
#define vmlal_n_u16(acc, a, b) tav_qjx_sse2_vmlal_n_u16((acc), (a), (b))
#undef vmlsl_n_u16
#define vmlsl_n_u16(acc, a, b) tav_qjx_sse2_vmlsl_n_u16((acc), (a), (b))
#undef vqshrun_n_s32
#define vqshrun_n_s32(a, n) tav_qjx_sse2_vqshrun_n_s32((a), (n))

#undef vst3_u8
#define vst3_u8(p, v) tav_qjx_sse2_vst3_u8((p), (v))
#undef vst4_u8
#define vst4_u8(p, v) tav_qjx_sse2_vst4_u8((p), (v))
#endif

// Saturating doubling multiply-accumulates SIMDe lacks: the saturating
// doubled product, then the saturating sum, as the instruction forms them.
#ifndef vqdmlal_s16
#define vqdmlal_s16(acc, a, b) simde_vqaddq_s32((acc), simde_vqdmull_s16((a), (b)))
#endif
#ifndef vqdmull_high_s16
#define vqdmull_high_s16(a, b) simde_vqdmull_s16(simde_vget_high_s16(a), simde_vget_high_s16(b))
#endif
#ifndef vqdmlal_high_s16
#define vqdmlal_high_s16(acc, a, b) simde_vqaddq_s32((acc), vqdmull_high_s16((a), (b)))
#endif

// SIMDe's 64-bit saturating absolute value negates each 16-bit lane, which
// is undefined for -32768; the instruction gives 32767. (a ^ s) - s with s
// the lane's sign, subtracted with saturation, is the same without the
// overflow.
static inline int16x4_t tav_simde_vqabs_s16(int16x4_t a) {
  const int16x4_t s = simde_vshr_n_s16(a, 15);
  return simde_vqsub_s16(simde_veor_s16(a, s), s);
}
#undef vqabs_s16
#define vqabs_s16(a) tav_simde_vqabs_s16(a)
// Narrowing into the high half, which SIMDe lacks: the same bytes from the
// plain form.
#ifndef vqshrun_high_n_s16
#define vqshrun_high_n_s16(lo, a, n) simde_vcombine_u8((lo), simde_vqshrun_n_s16((a), (n)))
#endif
#endif

// 8x8 transpose of 16-bit lanes (vector i, lane j -> vector j, lane i) by
// interleaving adjacent 16-bit lanes, then 32-bit pairs, then 64-bit halves
// (one instruction per vector at each step).
static inline void tav_qjx_transpose8x8_s16(int16x8_t *m) {
  const int16x8x2_t t01 = vtrnq_s16(m[0], m[1]), t23 = vtrnq_s16(m[2], m[3]);
  const int16x8x2_t t45 = vtrnq_s16(m[4], m[5]), t67 = vtrnq_s16(m[6], m[7]);
  const int32x4x2_t u02 = vtrnq_s32(vreinterpretq_s32_s16(t01.val[0]), vreinterpretq_s32_s16(t23.val[0]));
  const int32x4x2_t u13 = vtrnq_s32(vreinterpretq_s32_s16(t01.val[1]), vreinterpretq_s32_s16(t23.val[1]));
  const int32x4x2_t u46 = vtrnq_s32(vreinterpretq_s32_s16(t45.val[0]), vreinterpretq_s32_s16(t67.val[0]));
  const int32x4x2_t u57 = vtrnq_s32(vreinterpretq_s32_s16(t45.val[1]), vreinterpretq_s32_s16(t67.val[1]));
  m[0] = vreinterpretq_s16_s64(vtrn1q_s64(vreinterpretq_s64_s32(u02.val[0]), vreinterpretq_s64_s32(u46.val[0])));
  m[1] = vreinterpretq_s16_s64(vtrn1q_s64(vreinterpretq_s64_s32(u13.val[0]), vreinterpretq_s64_s32(u57.val[0])));
  m[2] = vreinterpretq_s16_s64(vtrn1q_s64(vreinterpretq_s64_s32(u02.val[1]), vreinterpretq_s64_s32(u46.val[1])));
  m[3] = vreinterpretq_s16_s64(vtrn1q_s64(vreinterpretq_s64_s32(u13.val[1]), vreinterpretq_s64_s32(u57.val[1])));
  m[4] = vreinterpretq_s16_s64(vtrn2q_s64(vreinterpretq_s64_s32(u02.val[0]), vreinterpretq_s64_s32(u46.val[0])));
  m[5] = vreinterpretq_s16_s64(vtrn2q_s64(vreinterpretq_s64_s32(u13.val[0]), vreinterpretq_s64_s32(u57.val[0])));
  m[6] = vreinterpretq_s16_s64(vtrn2q_s64(vreinterpretq_s64_s32(u02.val[1]), vreinterpretq_s64_s32(u46.val[1])));
  m[7] = vreinterpretq_s16_s64(vtrn2q_s64(vreinterpretq_s64_s32(u13.val[1]), vreinterpretq_s64_s32(u57.val[1])));
}
