// Vector block output kernels: eight pixels of one row per step. Luma goes
// through the tone table into two vectors of four 32-bit lanes; chroma is
// widened to eight 16-bit lanes (four samples repeated twice where luma has
// two columns per chroma sample); the colour terms are 16 x 16 -> 32-bit
// multiply-accumulates plus the Q22 centring offset, shifted right by 15 with
// signed-to-unsigned saturation.
#include <cstring>
#include <type_traits>
#include "jpeg/codec/decode/tav_qjx_jpeg_dec_block_out.h"
#include "simd/tav_neon.h"
#include "jpeg/base/tav_qjx_image_helpers.h"

namespace {

constexpr uint32_t kOffR = 5880414, kOffG = 4437574, kOffB = 7432307;

// The steps shared by every family.
// Lanes are assembled two at a time in 64-bit words rather than stored to
// memory and loaded back, which stalls the load on the eight narrow stores.
inline uint32x2_t tonePair(const uint32_t *tone, const uint8_t *y) {
  return vcreate_u32(uint64_t(tone[y[0]]) | uint64_t(tone[y[1]]) << 32);
}
inline void lookupLuma(const uint32_t *tone, const uint8_t *y, uint32x4_t *lo, uint32x4_t *hi) {
  *lo = vcombine_u32(tonePair(tone, y), tonePair(tone, y + 2));
  *hi = vcombine_u32(tonePair(tone, y + 4), tonePair(tone, y + 6));
}
inline uint16x8_t loadChroma(const uint8_t *p) { return vmovl_u8(vld1_u8(p)); }
inline uint16x8_t loadChromaX2(const uint8_t *p) {
  uint32_t w;
  std::memcpy(&w, p, 4);  // exactly four samples: the row may end there
  const uint8x8_t c = vreinterpret_u8_u32(vdup_n_u32(w));
  return vmovl_u8(vzip_u8(c, c).val[0]);
}
inline uint16x8_t finish(uint32x4_t lo, uint32x4_t hi) {
  return vcombine_u16(vqshrun_n_s32(vreinterpretq_s32_u32(lo), 15), vqshrun_n_s32(vreinterpretq_s32_u32(hi), 15));
}
inline uint16x8_t red(uint32x4_t ylo, uint32x4_t yhi, uint16x8_t cr, uint32x4_t nlo, uint32x4_t nhi) {
  const uint32x4_t off = vdupq_n_u32(kOffR);
  uint32x4_t lo = vsubq_u32(vmlal_n_u16(ylo, vget_low_u16(cr), 45941), off);
  uint32x4_t hi = vsubq_u32(vmlal_n_u16(yhi, vget_high_u16(cr), 45941), off);
  return finish(vaddq_u32(lo, nlo), vaddq_u32(hi, nhi));
}
inline uint16x8_t green(uint32x4_t ylo, uint32x4_t yhi, uint16x8_t cr, uint16x8_t cb, uint32x4_t nlo,
                        uint32x4_t nhi) {
  const uint32x4_t off = vdupq_n_u32(kOffG);
  uint32x4_t lo = vmlsl_n_u16(vmlsl_n_u16(ylo, vget_low_u16(cb), 11272), vget_low_u16(cr), 23396);
  uint32x4_t hi = vmlsl_n_u16(vmlsl_n_u16(yhi, vget_high_u16(cb), 11272), vget_high_u16(cr), 23396);
  return finish(vaddq_u32(vaddq_u32(lo, off), nlo), vaddq_u32(vaddq_u32(hi, off), nhi));
}
inline uint16x8_t blue(uint32x4_t ylo, uint32x4_t yhi, uint16x8_t cb, uint32x4_t nlo, uint32x4_t nhi) {
  const uint32x4_t off = vdupq_n_u32(kOffB);
  uint32x4_t lo = vsubq_u32(vmlal_n_u16(ylo, vget_low_u16(cb), 58065), off);
  uint32x4_t hi = vsubq_u32(vmlal_n_u16(yhi, vget_high_u16(cb), 58065), off);
  return finish(vaddq_u32(lo, nlo), vaddq_u32(hi, nhi));
}

// Each family keeps its own named copy of the shared steps.
#define TAV_QJX_FAMILY_STEPS(F)                                                                              \
  inline void tav_qjx_JpegDecFunc_##F##LookupLuma_NEON(const uint32_t *t, const uint8_t *y, uint32x4_t *lo,   \
                                                         uint32x4_t *hi) {                                   \
    lookupLuma(t, y, lo, hi);                                                                                \
  }                                                                                                          \
  inline uint16x8_t tav_qjx_JpegDecFunc_##F##LoadChromaX2_NEON(const uint8_t *p) { return loadChromaX2(p); } \
  inline uint16x8_t tav_qjx_JpegDecFunc_##F##Red_NEON(uint32x4_t lo, uint32x4_t hi, uint16x8_t cr,            \
                                                      uint32x4_t nlo, uint32x4_t nhi) {                      \
    return red(lo, hi, cr, nlo, nhi);                                                                        \
  }                                                                                                          \
  inline uint16x8_t tav_qjx_JpegDecFunc_##F##Green_NEON(uint32x4_t lo, uint32x4_t hi, uint16x8_t cr,          \
                                                        uint16x8_t cb, uint32x4_t nlo, uint32x4_t nhi) {     \
    return green(lo, hi, cr, cb, nlo, nhi);                                                                  \
  }                                                                                                          \
  inline uint16x8_t tav_qjx_JpegDecFunc_##F##Blue_NEON(uint32x4_t lo, uint32x4_t hi, uint16x8_t cb,           \
                                                       uint32x4_t nlo, uint32x4_t nhi) {                     \
    return blue(lo, hi, cb, nlo, nhi);                                                                       \
  }                                                                                                          \
  struct F##Steps {                                                                                          \
    static void luma(const uint32_t *t, const uint8_t *y, uint32x4_t *lo, uint32x4_t *hi) {                  \
      tav_qjx_JpegDecFunc_##F##LookupLuma_NEON(t, y, lo, hi);                                                \
    }                                                                                                        \
    static uint16x8_t chromaX2(const uint8_t *p) { return tav_qjx_JpegDecFunc_##F##LoadChromaX2_NEON(p); }   \
    static uint16x8_t r(uint32x4_t lo, uint32x4_t hi, uint16x8_t cr, uint32x4_t nlo, uint32x4_t nhi) {       \
      return tav_qjx_JpegDecFunc_##F##Red_NEON(lo, hi, cr, nlo, nhi);                                        \
    }                                                                                                        \
    static uint16x8_t g(uint32x4_t lo, uint32x4_t hi, uint16x8_t cr, uint16x8_t cb, uint32x4_t nlo,          \
                        uint32x4_t nhi) {                                                                    \
      return tav_qjx_JpegDecFunc_##F##Green_NEON(lo, hi, cr, cb, nlo, nhi);                                  \
    }                                                                                                        \
    static uint16x8_t b(uint32x4_t lo, uint32x4_t hi, uint16x8_t cb, uint32x4_t nlo, uint32x4_t nhi) {       \
      return tav_qjx_JpegDecFunc_##F##Blue_NEON(lo, hi, cb, nlo, nhi);                                       \
    }                                                                                                        \
  };

TAV_QJX_FAMILY_STEPS(Rgb888)
TAV_QJX_FAMILY_STEPS(Rgb565)
TAV_QJX_FAMILY_STEPS(Uint8888)
TAV_QJX_FAMILY_STEPS(Rgb565WithDither)

// Row stores by family.
// Each store takes the channels either as saturated 16-bit sums or already
// clamped to 8 bits.
// Lane positions of RGB888: held at run time, or fixed at compile time for
// RGB and BGR, whose channels then reach the store in registers (lanes picked
// at run time go through memory).
struct RgbPositions {
  int32_t r, g, b;
};
template <int R, int G, int B>
struct FixedRgbPositions {
  static constexpr int32_t r = R, g = G, b = B;
};
template <class Positions>
struct StoreRgb888 : Positions {
  void operator()(uint8_t *dst, uint16x8_t R, uint16x8_t G, uint16x8_t B) const {
    (*this)(dst, vqmovn_u16(R), vqmovn_u16(G), vqmovn_u16(B));
  }
  void operator()(uint8_t *dst, uint8x8_t R, uint8x8_t G, uint8x8_t B) const {
    uint8x8x3_t px;
    px.val[this->r] = R;
    px.val[this->g] = G;
    px.val[this->b] = B;
    vst3_u8(dst, px);
  }
};
// Calls f with the store for the lane positions (r, g, b).
template <class F>
inline void withRgb888Store(int32_t r, int32_t g, int32_t b, const F &f) {
  if (r == 0 && g == 1 && b == 2)
    f(StoreRgb888<FixedRgbPositions<0, 1, 2>>{});
  else if (r == 2 && g == 1 && b == 0)
    f(StoreRgb888<FixedRgbPositions<2, 1, 0>>{});
  else
    f(StoreRgb888<RgbPositions>{{r, g, b}});
}
struct StoreUint8888 {
  int32_t r, g, b, a;
  void operator()(uint8_t *dst, uint16x8_t R, uint16x8_t G, uint16x8_t B) const {
    (*this)(dst, vqmovn_u16(R), vqmovn_u16(G), vqmovn_u16(B));
  }
  void operator()(uint8_t *dst, uint8x8_t R, uint8x8_t G, uint8x8_t B) const {
    uint8x8x4_t px;
    px.val[r] = R;
    px.val[g] = G;
    px.val[b] = B;
    px.val[a] = vdup_n_u8(255);
    vst4_u8(dst, px);
  }
};
struct StoreRgb565 {
  void operator()(uint8_t *dst, uint16x8_t R, uint16x8_t G, uint16x8_t B) const {
    (*this)(dst, vqmovn_u16(R), vqmovn_u16(G), vqmovn_u16(B));
  }
  void operator()(uint8_t *dst, uint8x8_t R, uint8x8_t G, uint8x8_t B) const {
    const uint16x8_t r = vshrq_n_u16(vmovl_u8(R), 3);
    const uint16x8_t g = vshrq_n_u16(vmovl_u8(G), 2);
    const uint16x8_t b = vshrq_n_u16(vmovl_u8(B), 3);
    const uint16x8_t px = vsliq_n_u16(vsliq_n_u16(b, g, 5), r, 11);
    vst1q_u8(dst, vreinterpretq_u8_u16(px));  // low byte first
  }
};

// With the identity tone curve T[Y] = Y << 15 the luma term is a multiple of
// 2^15, so (T[Y] + C) >> 15 == Y + (C >> 15) exactly: the chroma part of each
// sum is shifted once per chroma sample, at chroma resolution, and every pixel
// only adds its luma with 16-bit saturation. Same bytes as the general path.
struct ChromaTerms {
  int16x8_t r, g, b;
};
// The terms of four samples from their doubles (2 Cb, 2 Cr): the sums come
// out doubled, and the high half of a doubled sum is the sum shifted right by
// 15 (sums wrap as unsigned; their high halves read as signed).
inline void chromaTerms4(uint16x4_t cb2, uint16x4_t cr2, int16x4_t *r, int16x4_t *g, int16x4_t *b) {
  *r = vreinterpret_s16_u16(vsubhn_u32(vmull_n_u16(cr2, 45941), vdupq_n_u32(2 * kOffR)));
  *g = vreinterpret_s16_u16(vsubhn_u32(vdupq_n_u32(2 * kOffG), vmlal_n_u16(vmull_n_u16(cb2, 11272), cr2, 23396)));
  *b = vreinterpret_s16_u16(vsubhn_u32(vmull_n_u16(cb2, 58065), vdupq_n_u32(2 * kOffB)));
}
template <int H>
inline ChromaTerms chromaTermsRow(const uint8_t *cb, const uint8_t *cr) {
  ChromaTerms t;
  if (H == 2) {  // four samples, each serving two columns
    uint32_t wb, wr;
    std::memcpy(&wb, cb, 4);
    std::memcpy(&wr, cr, 4);
    int16x4_t r, g, b;
    chromaTerms4(vget_low_u16(vshll_n_u8(vreinterpret_u8_u32(vdup_n_u32(wb)), 1)),
                 vget_low_u16(vshll_n_u8(vreinterpret_u8_u32(vdup_n_u32(wr)), 1)), &r, &g, &b);
    t.r = vcombine_s16(vzip_s16(r, r).val[0], vzip_s16(r, r).val[1]);
    t.g = vcombine_s16(vzip_s16(g, g).val[0], vzip_s16(g, g).val[1]);
    t.b = vcombine_s16(vzip_s16(b, b).val[0], vzip_s16(b, b).val[1]);
  } else {
    const uint16x8_t b2 = vshll_n_u8(vld1_u8(cb), 1), r2 = vshll_n_u8(vld1_u8(cr), 1);
    int16x4_t rl, gl, bl, rh, gh, bh;
    chromaTerms4(vget_low_u16(b2), vget_low_u16(r2), &rl, &gl, &bl);
    chromaTerms4(vget_high_u16(b2), vget_high_u16(r2), &rh, &gh, &bh);
    t.r = vcombine_s16(rl, rh);
    t.g = vcombine_s16(gl, gh);
    t.b = vcombine_s16(bl, bh);
  }
  return t;
}

// No noise: zero vectors. Dither: two draws of the four generators per row.
struct NoNoise {
  static constexpr bool kNone = true;
  void row(uint32x4_t *n0, uint32x4_t *n1) {
    *n0 = vdupq_n_u32(0);
    *n1 = vdupq_n_u32(0);
  }
};
struct Noise {
  static constexpr bool kNone = false;
  uint32x4_t s, amp;
  void draw(uint32x4_t *n) {
    *n = vmulq_u32(vshrq_n_u32(s, 24), amp);
    s = vaddq_u32(vmulq_n_u32(s, 69069u), vdupq_n_u32(1));
  }
  void row(uint32x4_t *n0, uint32x4_t *n1) {
    draw(n0);
    draw(n1);
  }
};

template <int H, int V, class Store>
inline void blockIdentityTone(tav_qjx_Image *image, const uint8_t *luma, const uint8_t *cb, const uint8_t *cr,
                              uint8_t *dst, const Store &store) {
  const uint32_t pitch = image->pitch0;
  for (int row = 0; row < 8 / V; ++row) {
    const ChromaTerms t = chromaTermsRow<H>(cb + 8 * row, cr + 8 * row);
    for (int k = 0; k < V; ++k, luma += 8, dst += pitch) {
      const int16x8_t l = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(luma)));
      store(dst, vqmovun_s16(vaddq_s16(l, t.r)), vqmovun_s16(vaddq_s16(l, t.g)), vqmovun_s16(vaddq_s16(l, t.b)));
    }
  }
}

// A whole 16 x 16 MCU of 4:2:0 with the identity tone curve: each chroma
// row's terms are formed once on its eight samples and serve the two luma
// rows of both block columns (the bytes of the four block kernels).
template <class Store>
inline void mcu420IdentityTone(tav_qjx_Image *image, uint8_t *const *luma, const uint8_t *cb, const uint8_t *cr,
                               uint8_t *dst, int32_t bpp, const Store &store) {
  const uint32_t pitch = image->pitch0;
  for (int row = 0; row < 8; ++row) {
    const ChromaTerms t = chromaTermsRow<1>(cb + 8 * row, cr + 8 * row);
    const ChromaTerms side[2] = {{vzip1q_s16(t.r, t.r), vzip1q_s16(t.g, t.g), vzip1q_s16(t.b, t.b)},
                                 {vzip2q_s16(t.r, t.r), vzip2q_s16(t.g, t.g), vzip2q_s16(t.b, t.b)}};
    for (int k = 0; k < 2; ++k, dst += pitch) {
      const int lr = 2 * row + k, b = (lr >> 3) * 2;
      for (int c = 0; c < 2; ++c) {
        const int16x8_t l = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(luma[b + c] + 8 * (lr & 7))));
        store(dst + 8 * c * bpp, vqmovun_s16(vaddq_s16(l, side[c].r)), vqmovun_s16(vaddq_s16(l, side[c].g)),
              vqmovun_s16(vaddq_s16(l, side[c].b)));
      }
    }
  }
}

template <int H, int V, class Steps, class Store, class N>
inline void block(tav_qjx_Image *image, const uint8_t *luma, const uint8_t *cb, const uint8_t *cr, int32_t x,
                  int32_t y, int32_t bpp, const Store &store, N &noise) {
  const uint32_t *tone = image->env->toneTable;
  uint8_t *dst = image->plane0 + static_cast<size_t>(y) * image->pitch0 + static_cast<size_t>(x) * bpp;
  if (N::kNone && image->env->toneIdentity == TAV_QJX_TONE_IDENTITY_Q15) {
    blockIdentityTone<H, V>(image, luma, cb, cr, dst, store);
    return;
  }
  uint16x8_t vcb = vdupq_n_u16(0), vcr = vdupq_n_u16(0);
  for (int i = 0; i < 8; ++i) {
    if (V == 1 || (i & 1) == 0) {  // vertically subsampled chroma is loaded on even rows only
      const int row = V == 2 ? i >> 1 : i;
      vcb = H == 2 ? Steps::chromaX2(cb + 8 * row) : loadChroma(cb + 8 * row);
      vcr = H == 2 ? Steps::chromaX2(cr + 8 * row) : loadChroma(cr + 8 * row);
    }
    uint32x4_t lo, hi, n0, n1;
    Steps::luma(tone, luma + 8 * i, &lo, &hi);
    noise.row(&n0, &n1);
    store(dst, Steps::r(lo, hi, vcr, n0, n1), Steps::g(lo, hi, vcr, vcb, n0, n1), Steps::b(lo, hi, vcb, n0, n1));
    dst += image->pitch0;
  }
}

template <int H, int V>
tav_qjx_Status rgb888(tav_qjx_Image *image, const uint8_t *l, const uint8_t *cb, const uint8_t *cr, int32_t x,
                      int32_t y, int32_t r, int32_t g, int32_t b) {
  NoNoise n;
  withRgb888Store(r, g, b, [&](const auto &store) { block<H, V, Rgb888Steps>(image, l, cb, cr, x, y, 3, store, n); });
  return TAV_QJX_OK;
}
template <int H, int V>
tav_qjx_Status rgb565(tav_qjx_Image *image, const uint8_t *l, const uint8_t *cb, const uint8_t *cr, int32_t x,
                      int32_t y) {
  NoNoise n;
  block<H, V, Rgb565Steps>(image, l, cb, cr, x, y, 2, StoreRgb565{}, n);
  return TAV_QJX_OK;
}
template <int H, int V>
tav_qjx_Status uint8888(tav_qjx_Image *image, const uint8_t *l, const uint8_t *cb, const uint8_t *cr, int32_t x,
                        int32_t y, int32_t r, int32_t g, int32_t b, int32_t a) {
  NoNoise n;
  block<H, V, Uint8888Steps>(image, l, cb, cr, x, y, 4, StoreUint8888{r, g, b, a}, n);
  return TAV_QJX_OK;
}
template <int H, int V>
tav_qjx_Status rgb565Dither(tav_qjx_Image *image, const uint8_t *l, const uint8_t *cb, const uint8_t *cr, int32_t x,
                            int32_t y, int32_t amplitude, uint32_t *states) {
  Noise n{vld1q_u32(states), vdupq_n_u32(static_cast<uint32_t>(amplitude))};
  block<H, V, Rgb565WithDitherSteps>(image, l, cb, cr, x, y, 2, StoreRgb565{}, n);
  vst1q_u32(states, n.s);
  return TAV_QJX_OK;
}

// Whole MCUs at 1/1, 1/2 and 1/4, eight pixels per step: W = H x N pixels a
// row; a group is one 8-pixel part of a row (W >= 8) or 8 / W whole rows.
// Its luma and chroma bytes are assembled in 64-bit words from the block rows
// (chroma samples doubled where H = 2).
inline uint64_t piece(const uint8_t *p, int len) {
  if (len == 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  if (len == 4) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
  uint16_t w;
  std::memcpy(&w, p, 2);
  return w;
}

// The three colour terms of eight pixels from their chroma: (45941 v) >> 15 as
// v + ((13173 v) >> 15) and (58065 u) >> 15 as u + ((25297 u) >> 15), both from
// doubling multiply-highs (which round down); green through 32-bit sums.
struct Terms {
  int16x8_t r, g, b;
};
inline Terms termsOf(uint8x8_t cb, uint8x8_t cr) {
  const int16x8_t u = vreinterpretq_s16_u16(vsubl_u8(cb, vdup_n_u8(128)));
  const int16x8_t v = vreinterpretq_s16_u16(vsubl_u8(cr, vdup_n_u8(128)));
  Terms t;
  t.r = vaddq_s16(v, vqdmulhq_n_s16(v, 13173));
  t.b = vaddq_s16(u, vqdmulhq_n_s16(u, 25297));
  const int32x4_t lo = vmlal_n_s16(vmull_n_s16(vget_low_s16(u), -11272), vget_low_s16(v), -23396);
  const int32x4_t hi = vmlal_n_s16(vmull_n_s16(vget_high_s16(u), -11272), vget_high_s16(v), -23396);
  t.g = vcombine_s16(vshrn_n_s32(lo, 15), vshrn_n_s32(hi, 15));
  return t;
}

struct StoreYuv444 {
  void operator()(uint8_t *dst, uint8x8_t Y, uint8x8_t Cb, uint8x8_t Cr) const {
    uint8x8x3_t px;
    px.val[0] = Y;
    px.val[1] = Cb;
    px.val[2] = Cr;
    vst3_u8(dst, px);
  }
};

// Colour conversion in front of an RGB store; the YUV store takes the bytes.
template <class Store>
struct ToRgb {
  Store store;
  void operator()(uint8_t *dst, uint8x8_t Y, uint8x8_t Cb, uint8x8_t Cr) const {
    const Terms t = termsOf(Cb, Cr);
    const int16x8_t l = vreinterpretq_s16_u16(vmovl_u8(Y));
    store(dst, vqmovun_s16(vaddq_s16(l, t.r)), vqmovun_s16(vaddq_s16(l, t.g)), vqmovun_s16(vaddq_s16(l, t.b)));
  }
};

template <int H, int V, int N, class Out>
void mcuGroups(tav_qjx_Image *image, uint8_t *const *luma, const uint8_t *cb, const uint8_t *cr, int32_t x,
               int32_t y, int32_t bpp, const Out &out) {
  constexpr int W = H * N, R = V * N;
  constexpr int PW = W < 8 ? W : 8;          // pixels of one row in a group
  constexpr int GR = 8 / PW;                 // rows in a group
  constexpr int LP = N < PW ? N : PW;        // luma bytes per piece
  constexpr int CW = PW / H;                 // chroma samples of one row in a group
  const size_t pitch = image->pitch0;
  uint8_t *base = image->plane0 + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bpp;
  for (int r = 0; r < R; r += GR) {
    for (int g = 0; g < W / PW; ++g) {
      uint64_t ly = 0, lb = 0, lr = 0;
      for (int i = 0; i < GR && r + i < R; ++i) {
        const int row = r + i;
        for (int k = 0; k < PW; k += LP) {
          const int col = g * PW + k;
          ly |= piece(luma[(row / N) * H + col / N] + 8 * (row % N) + col % N, LP) << (8 * (i * PW + k));
        }
        const int c = 8 * (row / V) + g * CW;
        lb |= piece(cb + c, CW) << (8 * i * CW);
        lr |= piece(cr + c, CW) << (8 * i * CW);
      }
      uint8x8_t vb = vcreate_u8(lb), vr = vcreate_u8(lr);
      if (H == 2) {
        vb = vzip_u8(vb, vb).val[0];
        vr = vzip_u8(vr, vr).val[0];
      }
      uint8_t *dst = base + static_cast<size_t>(r) * pitch + static_cast<size_t>(g) * PW * bpp;
      if (PW == 8) {
        out(dst, vcreate_u8(ly), vb, vr);
        continue;
      }
      uint8_t tmp[32];
      out(tmp, vcreate_u8(ly), vb, vr);
      for (int i = 0; i < GR && r + i < R; ++i)
        std::memcpy(dst + static_cast<size_t>(i) * pitch, tmp + i * PW * bpp, static_cast<size_t>(PW * bpp));
    }
  }
}

template <class Out>
using McuGroupsFn = void (*)(tav_qjx_Image *, uint8_t *const *, const uint8_t *, const uint8_t *, int32_t, int32_t,
                             int32_t, const Out &);
template <class Out>
void mcuDispatch(tav_qjx_Image *image, uint8_t *const *luma, const uint8_t *cb, const uint8_t *cr, int32_t x,
                 int32_t y, int32_t h, int32_t v, int32_t n, int32_t bpp, const Out &out) {
  static const McuGroupsFn<Out> k[2][2][3] = {
      {{mcuGroups<1, 1, 8, Out>, mcuGroups<1, 1, 4, Out>, mcuGroups<1, 1, 2, Out>},
       {mcuGroups<1, 2, 8, Out>, mcuGroups<1, 2, 4, Out>, mcuGroups<1, 2, 2, Out>}},
      {{mcuGroups<2, 1, 8, Out>, mcuGroups<2, 1, 4, Out>, mcuGroups<2, 1, 2, Out>},
       {mcuGroups<2, 2, 8, Out>, mcuGroups<2, 2, 4, Out>, mcuGroups<2, 2, 2, Out>}}};
  k[h - 1][v - 1][n == 8 ? 0 : (n == 4 ? 1 : 2)](image, luma, cb, cr, x, y, bpp, out);
}

// One output row of n pixels with a sample of each plane per pixel, eight
// pixels per step; the last part group goes through a padded copy.
template <class Out>
void rowGroups(uint8_t *dst, const uint8_t *luma, const uint8_t *cb, const uint8_t *cr, int32_t n, int32_t bpp,
               const Out &out) {
  int32_t k = 0;
  for (; k + 8 <= n; k += 8, dst += 8 * bpp) out(dst, vld1_u8(luma + k), vld1_u8(cb + k), vld1_u8(cr + k));
  if (k == n) return;
  uint8_t l[8] = {}, b[8] = {}, r[8] = {}, tmp[32];
  const size_t rest = static_cast<size_t>(n - k);
  std::memcpy(l, luma + k, rest);
  std::memcpy(b, cb + k, rest);
  std::memcpy(r, cr + k, rest);
  out(tmp, vld1_u8(l), vld1_u8(b), vld1_u8(r));
  std::memcpy(dst, tmp, rest * static_cast<size_t>(bpp));
}

// Grayscale pixels: the store's three channels all the luma (the colour
// terms of chroma 128 are 0), or Y with chroma 128 for YUV444.
template <class Store>
struct GrayRgb {
  Store store;
  void operator()(uint8_t *dst, uint8x8_t Y) const { store(dst, Y, Y, Y); }
};
struct GrayYuv444 {
  void operator()(uint8_t *dst, uint8x8_t Y) const { StoreYuv444{}(dst, Y, vdup_n_u8(128), vdup_n_u8(128)); }
};

// Rows of n gray pixels, eight per step; a last part group is stored through
// a padded copy (its luma loads read within the row's multiple of 8 bytes).
template <class Out>
void grayRows(uint8_t *dst, size_t pitch, const uint8_t *luma, int32_t stride, int32_t n, int32_t rows, int32_t bpp,
              const Out &out) {
  for (int32_t i = 0; i < rows; ++i, dst += pitch, luma += stride) {
    int32_t k = 0;
    uint8_t *d = dst;
    for (; k + 8 <= n; k += 8, d += 8 * bpp) out(d, vld1_u8(luma + k));
    if (k == n) continue;
    uint8_t tmp[32];
    out(tmp, vld1_u8(luma + k));
    std::memcpy(d, tmp, static_cast<size_t>(n - k) * static_cast<size_t>(bpp));
  }
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_JpegDecFunc_grayToImage_NEON(tav_qjx_Image *image, const uint8_t *luma, int32_t stride,
                                                    int32_t x, int32_t y, int32_t n, int32_t rows, int32_t kind,
                                                    const int32_t *pos) {
  const int32_t bpp = kind == TAV_QJX_BLOCK_RGB565 ? 2 : (kind == TAV_QJX_BLOCK_UINT8888 ? 4 : 3);
  uint8_t *dst = image->plane0 + static_cast<size_t>(y) * image->pitch0 + static_cast<size_t>(x) * bpp;
  const size_t pitch = image->pitch0;
  switch (kind) {
    case TAV_QJX_BLOCK_RGB888:  // every channel alike: the lane positions do not matter
      grayRows(dst, pitch, luma, stride, n, rows, 3, GrayRgb<StoreRgb888<FixedRgbPositions<0, 1, 2>>>{});
      break;
    case TAV_QJX_BLOCK_RGB565:
      grayRows(dst, pitch, luma, stride, n, rows, 2, GrayRgb<StoreRgb565>{});
      break;
    case TAV_QJX_BLOCK_UINT8888:
      grayRows(dst, pitch, luma, stride, n, rows, 4, GrayRgb<StoreUint8888>{{pos[0], pos[1], pos[2], pos[3]}});
      break;
    case TAV_QJX_BLOCK_YUV444:
      grayRows(dst, pitch, luma, stride, n, rows, 3, GrayYuv444{});
      break;
    default:
      break;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecFunc_rowToImage_NEON(tav_qjx_Image *image, const uint8_t *luma, const uint8_t *cb,
                                                   const uint8_t *cr, int32_t x, int32_t y, int32_t n, int32_t kind,
                                                   const int32_t *pos) {
  const int32_t bpp = kind == TAV_QJX_BLOCK_RGB565 ? 2 : (kind == TAV_QJX_BLOCK_UINT8888 ? 4 : 3);
  uint8_t *dst = image->plane0 + static_cast<size_t>(y) * image->pitch0 + static_cast<size_t>(x) * bpp;
  switch (kind) {
    case TAV_QJX_BLOCK_RGB888:
      withRgb888Store(pos[0], pos[1], pos[2], [&](const auto &store) {
        rowGroups(dst, luma, cb, cr, n, 3, ToRgb<std::decay_t<decltype(store)>>{store});
      });
      break;
    case TAV_QJX_BLOCK_RGB565:
      rowGroups(dst, luma, cb, cr, n, 2, ToRgb<StoreRgb565>{});
      break;
    case TAV_QJX_BLOCK_UINT8888:
      rowGroups(dst, luma, cb, cr, n, 4, ToRgb<StoreUint8888>{{pos[0], pos[1], pos[2], pos[3]}});
      break;
    case TAV_QJX_BLOCK_YUV444:
      rowGroups(dst, luma, cb, cr, n, 3, StoreYuv444{});
      break;
    default:
      break;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecFunc_Yuv420McuToImageRgb888_NEON(tav_qjx_Image *image, uint8_t *const *luma,
                                                              const uint8_t *cb, const uint8_t *cr, int32_t x,
                                                              int32_t y, int32_t posR, int32_t posG, int32_t posB) {
  if (image->env->toneIdentity != TAV_QJX_TONE_IDENTITY_Q15) {
    for (int b = 0; b < 4; ++b) {
      const int bx = b & 1, by = b >> 1;
      rgb888<2, 2>(image, luma[b], cb + 32 * by + 4 * bx, cr + 32 * by + 4 * bx, x + 8 * bx, y + 8 * by, posR, posG,
                   posB);
    }
    return TAV_QJX_OK;
  }
  uint8_t *dst = image->plane0 + static_cast<size_t>(y) * image->pitch0 + static_cast<size_t>(x) * 3;
  withRgb888Store(posR, posG, posB,
                  [&](const auto &store) { mcu420IdentityTone(image, luma, cb, cr, dst, 3, store); });
  return TAV_QJX_OK;
}

TAV_QJX_BLOCK_KERNEL_RGB888(tav_qjx_JpegDecFunc_Yuv444toImageRgb888_NEON) {
  return rgb888<1, 1>(image, luma, cb, cr, x, y, posR, posG, posB);
}
TAV_QJX_BLOCK_KERNEL_RGB888(tav_qjx_JpegDecFunc_Yuv422VtoImageRgb888_NEON) {
  return rgb888<1, 2>(image, luma, cb, cr, x, y, posR, posG, posB);
}
TAV_QJX_BLOCK_KERNEL_RGB888(tav_qjx_JpegDecFunc_Yuv422HtoImageRgb888_NEON) {
  return rgb888<2, 1>(image, luma, cb, cr, x, y, posR, posG, posB);
}
TAV_QJX_BLOCK_KERNEL_RGB888(tav_qjx_JpegDecFunc_Yuv420toImageRgb888_NEON) {
  return rgb888<2, 2>(image, luma, cb, cr, x, y, posR, posG, posB);
}
TAV_QJX_BLOCK_KERNEL_RGB565(tav_qjx_JpegDecFunc_Yuv444toImageRgb565_NEON) {
  return rgb565<1, 1>(image, luma, cb, cr, x, y);
}
TAV_QJX_BLOCK_KERNEL_RGB565(tav_qjx_JpegDecFunc_Yuv422VtoImageRgb565_NEON) {
  return rgb565<1, 2>(image, luma, cb, cr, x, y);
}
TAV_QJX_BLOCK_KERNEL_RGB565(tav_qjx_JpegDecFunc_Yuv422HtoImageRgb565_NEON) {
  return rgb565<2, 1>(image, luma, cb, cr, x, y);
}
TAV_QJX_BLOCK_KERNEL_RGB565(tav_qjx_JpegDecFunc_Yuv420toImageRgb565_NEON) {
  return rgb565<2, 2>(image, luma, cb, cr, x, y);
}
TAV_QJX_BLOCK_KERNEL_UINT8888(tav_qjx_JpegDecFunc_Yuv444toImageUint8888_NEON) {
  return uint8888<1, 1>(image, luma, cb, cr, x, y, posR, posG, posB, posA);
}
TAV_QJX_BLOCK_KERNEL_UINT8888(tav_qjx_JpegDecFunc_Yuv422VtoImageUint8888_NEON) {
  return uint8888<1, 2>(image, luma, cb, cr, x, y, posR, posG, posB, posA);
}
TAV_QJX_BLOCK_KERNEL_UINT8888(tav_qjx_JpegDecFunc_Yuv422HtoImageUint8888_NEON) {
  return uint8888<2, 1>(image, luma, cb, cr, x, y, posR, posG, posB, posA);
}
TAV_QJX_BLOCK_KERNEL_UINT8888(tav_qjx_JpegDecFunc_Yuv420toImageUint8888_NEON) {
  return uint8888<2, 2>(image, luma, cb, cr, x, y, posR, posG, posB, posA);
}
TAV_QJX_BLOCK_KERNEL_DITHER(tav_qjx_JpegDecFunc_Yuv444toImageRgb565WithDither_NEON) {
  return rgb565Dither<1, 1>(image, luma, cb, cr, x, y, amplitude, states);
}
TAV_QJX_BLOCK_KERNEL_DITHER(tav_qjx_JpegDecFunc_Yuv422VtoImageRgb565WithDither_NEON) {
  return rgb565Dither<1, 2>(image, luma, cb, cr, x, y, amplitude, states);
}
TAV_QJX_BLOCK_KERNEL_DITHER(tav_qjx_JpegDecFunc_Yuv422HtoImageRgb565WithDither_NEON) {
  return rgb565Dither<2, 1>(image, luma, cb, cr, x, y, amplitude, states);
}
TAV_QJX_BLOCK_KERNEL_DITHER(tav_qjx_JpegDecFunc_Yuv420toImageRgb565WithDither_NEON) {
  return rgb565Dither<2, 2>(image, luma, cb, cr, x, y, amplitude, states);
}

tav_qjx_Status tav_qjx_JpegDecFunc_mcuToImage_NEON(tav_qjx_Image *image, uint8_t *const *luma, const uint8_t *cb,
                                                   const uint8_t *cr, int32_t x, int32_t y, int32_t h, int32_t v,
                                                   int32_t n, int32_t kind, const int32_t *pos) {
  switch (kind) {
    case TAV_QJX_BLOCK_RGB888:
      withRgb888Store(pos[0], pos[1], pos[2], [&](const auto &store) {
        mcuDispatch(image, luma, cb, cr, x, y, h, v, n, 3, ToRgb<std::decay_t<decltype(store)>>{store});
      });
      break;
    case TAV_QJX_BLOCK_RGB565:
      mcuDispatch(image, luma, cb, cr, x, y, h, v, n, 2, ToRgb<StoreRgb565>{});
      break;
    case TAV_QJX_BLOCK_UINT8888:
      mcuDispatch(image, luma, cb, cr, x, y, h, v, n, 4, ToRgb<StoreUint8888>{{pos[0], pos[1], pos[2], pos[3]}});
      break;
    case TAV_QJX_BLOCK_YUV444:
      mcuDispatch(image, luma, cb, cr, x, y, h, v, n, 3, StoreYuv444{});
      break;
    default:
      break;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecFunc_clearImageRgb565_NEON(tav_qjx_Image *image, const tav_qjx_Rect *rect) {
  if (rect->x1 <= rect->x0) return TAV_QJX_OK;
  const int32_t n = rect->x1 - rect->x0, runs = n & ~7;
  const uint8x16_t zero = vdupq_n_u8(0);
  for (int32_t y = rect->y0; y < rect->y1; ++y) {
    uint8_t *p = image->plane0 + static_cast<size_t>(y) * image->pitch0 + 2 * static_cast<size_t>(rect->x0);
    int32_t i = 0;
    for (; i < runs; i += 8, p += 16) vst1q_u8(p, zero);
    for (; i < n; ++i, p += 2) p[0] = p[1] = 0;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecFunc_clearImageUint8888_NEON(tav_qjx_Image *image, const tav_qjx_Rect *rect) {
  if (rect->x1 <= rect->x0) return TAV_QJX_OK;
  uint32_t b = 0, g = 1, r = 2, a = 3;
  tav_qjx_ImageUint8888_getUint8888Index(&b, &g, &r, &a, image->format);
  uint8_t px[16] = {};
  for (int k = 0; k < 4; ++k) px[4 * k + a] = 255;
  const uint8x16_t quad = vld1q_u8(px);
  const int32_t n = rect->x1 - rect->x0, runs = n & ~3;
  for (int32_t y = rect->y0; y < rect->y1; ++y) {
    uint8_t *p = image->plane0 + static_cast<size_t>(y) * image->pitch0 + 4 * static_cast<size_t>(rect->x0);
    int32_t i = 0;
    for (; i < runs; i += 4, p += 16) vst1q_u8(p, quad);
    for (; i < n; ++i, p += 4) std::memcpy(p, px, 4);
  }
  return TAV_QJX_OK;
}

}  // extern "C"
