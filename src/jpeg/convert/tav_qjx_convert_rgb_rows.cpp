// RGB to YUV rows: luma of every pixel and, on the rows that carry chroma,
// one U, V pair per two pixels from their floor mean, with a scalar twin.
#include "jpeg/convert/tav_qjx_convert_rows.h"

#include "simd/tav_neon.h"

namespace tav_qjx_convert {

namespace {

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

// p += n. The empty statement hides the new pointer from the compiler, which
// otherwise merges the loads of a step into one induction variable and
// spends a second pointer and separate additions on them: this way each
// load is one post-indexed instruction on ARM64.
template <class T>
inline void advance(T *&p, int32_t n) {
  p += n;
#if defined(__aarch64__)
  asm("" : "+r"(p));
#endif
}

// 32 bytes from two registers, the pointer moved past them: one post-indexed
// store pair on ARM64. Of loaded pixels still in use after it the compiler
// keeps copies in memory, so a loop step stores only when done with them.
inline void store2(uint8_t *&p, uint8x16_t a, uint8x16_t b) {
#if defined(__aarch64__)
  asm("stp %q2, %q3, [%0], #32" : "+r"(p), "=m"(*reinterpret_cast<uint8_t(*)[32]>(p)) : "w"(a), "w"(b));
#else
  vst1q_u8(p, a), vst1q_u8(p + 16, b), p += 32;
#endif
}

// Sixteen pixels' R, G, B; the pointer moves past them.
template <int B, int oR, int oG, int oB>
struct Rgb16 {
  uint8x16_t r, g, b;
  explicit Rgb16(const uint8_t *&s) {
    if constexpr (B == 4) {
      const uint8x16x4_t p = vld4q_u8(s);
      r = p.val[oR], g = p.val[oG], b = p.val[oB];
    } else {
      const uint8x16x3_t p = vld3q_u8(s);
      r = p.val[oR], g = p.val[oG], b = p.val[oB];
    }
    advance(s, 16 * B);
  }
};

// Y of sixteen pixels, exactly: twice the weighted sum splits as
// 2 (9798 R + 19235 G + 3735 B) = 256 H + L with H = 76 R + 150 G + 29 B and
// L = 140 R + 70 G + 46 B, both within 16 bits, so Y = (H + (L >> 8)) >> 8,
// the high byte of H + (L >> 8) (at most 65280: the limit 255 never acts).
inline uint8x16_t luma16(uint8x16_t r, uint8x16_t g, uint8x16_t b) {
  const uint8x16_t hr = vdupq_n_u8(76), hg = vdupq_n_u8(150), hb = vdupq_n_u8(29);
  const uint8x16_t lr = vdupq_n_u8(140), lg = vdupq_n_u8(70), lb = vdupq_n_u8(46);
  uint16x8_t l0 = vmull_u8(vget_low_u8(r), vget_low_u8(lr)), l1 = vmull_high_u8(r, lr);
  l0 = vmlal_u8(l0, vget_low_u8(g), vget_low_u8(lg)), l1 = vmlal_high_u8(l1, g, lg);
  l0 = vmlal_u8(l0, vget_low_u8(b), vget_low_u8(lb)), l1 = vmlal_high_u8(l1, b, lb);
  uint16x8_t h0 = vshrq_n_u16(l0, 8), h1 = vshrq_n_u16(l1, 8);
  h0 = vmlal_u8(h0, vget_low_u8(r), vget_low_u8(hr)), h1 = vmlal_high_u8(h1, r, hr);
  h0 = vmlal_u8(h0, vget_low_u8(g), vget_low_u8(hg)), h1 = vmlal_high_u8(h1, g, hg);
  h0 = vmlal_u8(h0, vget_low_u8(b), vget_low_u8(hb)), h1 = vmlal_high_u8(h1, b, hb);
  return vuzp2q_u8(vreinterpretq_u8_u16(h0), vreinterpretq_u8_u16(h1));
}

// The chroma pairs of eight pair means r, g, b, U first when kUFirst, as
// sixteen bytes. With d = r - g and e = b - g the weights' zero sums give
// 2 (-5538 r - 10846 g + 16384 b) = 32768 e - 11076 d and
// 2 (16384 r - 13730 g - 2654 b) = 32768 d - 5308 e, so, e and d being whole,
// U - 128 = (e + floor(-11076 d / 32768)) >> 1 and
// V - 128 = (d + floor(-5308 e / 32768)) >> 1: one doubling high-half product
// and one halving add each, already within -128 .. 127. Their low bytes
// interleave into the pairs; + 128 flips the top bit.
template <bool kUFirst>
inline uint8x16_t pairs8(uint8x8_t r, uint8x8_t g, uint8x8_t b) {
  const int16x8_t d = vreinterpretq_s16_u16(vsubl_u8(r, g)), e = vreinterpretq_s16_u16(vsubl_u8(b, g));
  const uint8x16_t u = vreinterpretq_u8_s16(vhaddq_s16(e, vqdmulhq_n_s16(d, -11076)));
  const uint8x16_t v = vreinterpretq_u8_s16(vhaddq_s16(d, vqdmulhq_n_s16(e, -5308)));
  return veorq_u8(kUFirst ? vtrn1q_u8(u, v) : vtrn1q_u8(v, u), vdupq_n_u8(0x80));
}

// Luma of n16 pixels (a multiple of 16) and, when kChroma, the chroma pairs
// of the same pixels from one load: 32 pixels a step, the pair means the
// halving add of the even and the odd pixels. Out of line: inlined into the
// dispatcher, all variants share one register allocation and their loops
// spill and rebuild constants.
template <int B, int oR, int oG, int oB, bool kChroma, bool kUFirst>
__attribute__((noinline)) void rgbRowNeon(const uint8_t *s, uint8_t *y, uint8_t *c, int32_t n16) {
  using Px = Rgb16<B, oR, oG, oB>;
  for (int32_t steps = n16 >> 5; steps > 0; steps--) {
    const Px p(s), q(s);
    const uint8x16_t y0 = luma16(p.r, p.g, p.b), y1 = luma16(q.r, q.g, q.b);
    if constexpr (kChroma) {
      const uint8x16_t r = vhaddq_u8(vuzp1q_u8(p.r, q.r), vuzp2q_u8(p.r, q.r));
      const uint8x16_t g = vhaddq_u8(vuzp1q_u8(p.g, q.g), vuzp2q_u8(p.g, q.g));
      const uint8x16_t b = vhaddq_u8(vuzp1q_u8(p.b, q.b), vuzp2q_u8(p.b, q.b));
      store2(c, pairs8<kUFirst>(vget_low_u8(r), vget_low_u8(g), vget_low_u8(b)),
             pairs8<kUFirst>(vget_high_u8(r), vget_high_u8(g), vget_high_u8(b)));
    }
    store2(y, y0, y1);
  }
  if (n16 & 16) {  // sixteen pixels left
    const Px p(s);
    vst1q_u8(y, luma16(p.r, p.g, p.b));
    if constexpr (kChroma) {
      const uint8x16_t r = vhaddq_u8(vuzp1q_u8(p.r, p.r), vuzp2q_u8(p.r, p.r));
      const uint8x16_t g = vhaddq_u8(vuzp1q_u8(p.g, p.g), vuzp2q_u8(p.g, p.g));
      const uint8x16_t b = vhaddq_u8(vuzp1q_u8(p.b, p.b), vuzp2q_u8(p.b, p.b));
      vst1q_u8(c, pairs8<kUFirst>(vget_low_u8(r), vget_low_u8(g), vget_low_u8(b)));
    }
  }
}

// Whole sixteen-pixel groups through the vector row, the remainder scalar.
template <int B, int oR, int oG, int oB>
void rgbRow(const uint8_t *s, uint8_t *y, uint8_t *c, bool uFirst, int32_t nPairs) {
  const int32_t n16 = (2 * nPairs) & ~15;
  if (!c)
    rgbRowNeon<B, oR, oG, oB, false, false>(s, y, c, n16);
  else if (uFirst)
    rgbRowNeon<B, oR, oG, oB, true, true>(s, y, c, n16);
  else
    rgbRowNeon<B, oR, oG, oB, true, false>(s, y, c, n16);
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

}  // namespace tav_qjx_convert
