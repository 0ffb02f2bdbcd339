// NEON rows of the unclipped 4:2:0 kernels, eight elements per step.
// Positions and weights advance in 32-bit lanes (wrapping like the scalar
// accumulation); the samples are gathered per lane. Interpolation and mixing
// run in 16-bit lanes through exact identities of the scalar formulas:
//   (a * (32768 - f) + b * f) >> 15 == a + (((b - a) * f) >> 15)
//   (s * w + o * (64 - w)) >> 6      == o + (((s - o) * w) >> 6)
// (a * 32768 and o * 64 are multiples of the divisor, so the floors agree),
// and ((b - a) * f) >> 15 is vqdmulh of the 16-bit difference and fraction,
// which never saturates for |b - a| <= 255. The scalar rows finish a row.
#include <cstring>

#include "canvas_kernels/tav_panorama4_yuv420_rows.h"
#include "simd/tav_neon.h"

namespace {

inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// a + ((b - a) * f) >> 15 in 16-bit lanes.
inline int16x8_t lerp8(int16x8_t a, int16x8_t b, int16x8_t f) { return vaddq_s16(a, vqdmulhq_s16(vsubq_s16(b, a), f)); }
// o + ((s - o) * w) >> 6.
inline int16x8_t mix8(int16x8_t s, int16x8_t o, int16x8_t w) { return vaddq_s16(o, vshrq_n_s16(vmulq_s16(vsubq_s16(s, o), w), 6)); }

inline int16x8_t widen(uint8x8_t v) { return vreinterpretq_s16_u16(vmovl_u8(v)); }

// s + offset clamped to 0 .. 255, s in 0 .. 255: the offset saturated to
// 16 bits and a saturating add lie outside 0 .. 255 exactly when the exact
// sum does.
inline int16x8_t corrected8(int16x8_t s, int16x8_t whole) {
  return vminq_s16(vmaxq_s16(vqaddq_s16(s, whole), vdupq_n_s16(0)), vdupq_n_s16(255));
}

// Positions, weights and (kCorr) colour offsets of eight consecutive
// elements of a row.
template <bool kCorr>
struct Lanes {
  explicit Lanes(const tav_P4Row* r) : shift(vdupq_n_s32(-r->weightShift)) {
    static const uint32_t kLane[4] = {0, 1, 2, 3};
    const uint32x4_t lane = vld1q_u32(kLane);
    sx = vaddq_u32(vdupq_n_u32((uint32_t)r->sx), vmulq_n_u32(lane, (uint32_t)r->stepX));
    sy = vaddq_u32(vdupq_n_u32((uint32_t)r->sy), vmulq_n_u32(lane, (uint32_t)r->stepY));
    w = vaddq_u32(vdupq_n_u32((uint32_t)r->weight), vmulq_n_u32(lane, (uint32_t)r->stepW));
    dx = vdupq_n_u32(4u * (uint32_t)r->stepX);
    dy = vdupq_n_u32(4u * (uint32_t)r->stepY);
    dw = vdupq_n_u32(4u * (uint32_t)r->stepW);
    if (kCorr)
      for (int c = 0; c < 3; c++) {
        q[c] = vaddq_u32(vdupq_n_u32((uint32_t)r->q[c]), vmulq_n_u32(lane, (uint32_t)r->stepQ[c]));
        dq[c] = vdupq_n_u32(4u * (uint32_t)r->stepQ[c]);
      }
  }
  // Whole-number offsets of channel c, saturated to 16 bits.
  int16x8_t whole(int c) const {
    const int32x4_t lo = vshrq_n_s32(vreinterpretq_s32_u32(q[c]), 15);
    const int32x4_t hi = vshrq_n_s32(vreinterpretq_s32_u32(vaddq_u32(q[c], dq[c])), 15);
    return vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi));
  }
  // Lanes 4 to 7 of the current step.
  uint32x4_t sx1() const { return vaddq_u32(sx, dx); }
  uint32x4_t sy1() const { return vaddq_u32(sy, dy); }
  static int32x4_t asr15(uint32x4_t v) { return vshrq_n_s32(vreinterpretq_s32_u32(v), 15); }
  static int16x8_t fraction(uint32x4_t a, uint32x4_t b) {
    const uint32x4_t m = vdupq_n_u32(0x7fff);
    return vreinterpretq_s16_u16(vcombine_u16(vmovn_u32(vandq_u32(a, m)), vmovn_u32(vandq_u32(b, m))));
  }
  int16x8_t fx() const { return fraction(sx, sx1()); }
  int16x8_t fy() const { return fraction(sy, sy1()); }
  // Weights clamped to 0 .. 64.
  int16x8_t weights() const {
    const int32x4_t lo = vshlq_s32(vreinterpretq_s32_u32(w), shift);
    const int32x4_t hi = vshlq_s32(vreinterpretq_s32_u32(vaddq_u32(w, dw)), shift);
    const int16x8_t v = vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi));
    return vminq_s16(vmaxq_s16(v, vdupq_n_s16(0)), vdupq_n_s16(64));
  }
  // Offsets row * pitch + column of the eight elements.
  void offsets(int32x4_t col0, int32x4_t col1, int32x4_t row0, int32x4_t row1, int32_t pitch, int32_t* o) const {
    vst1q_s32(o, vreinterpretq_s32_u32(vaddq_u32(vmulq_n_u32(vreinterpretq_u32_s32(row0), (uint32_t)pitch),
                                                 vreinterpretq_u32_s32(col0))));
    vst1q_s32(o + 4, vreinterpretq_s32_u32(vaddq_u32(vmulq_n_u32(vreinterpretq_u32_s32(row1), (uint32_t)pitch),
                                                     vreinterpretq_u32_s32(col1))));
  }
  void advance() {
    sx = vaddq_u32(sx, vaddq_u32(dx, dx));
    sy = vaddq_u32(sy, vaddq_u32(dy, dy));
    w = vaddq_u32(w, vaddq_u32(dw, dw));
    if (kCorr)
      for (int c = 0; c < 3; c++) q[c] = vaddq_u32(q[c], vaddq_u32(dq[c], dq[c]));
  }
  uint32x4_t sx, sy, w, dx, dy, dw, q[3], dq[3];
  int32x4_t shift;
};

template <bool kNearest, bool kAlpha, bool kCorr>
void lumaRow8(const tav_P4Row* r) {
  const int32_t n8 = r->count & ~7, pitch = r->pitch;
  const uint8_t* src = r->src;
  Lanes<kCorr> l(r);
  for (int32_t i = 0; i < n8; i += 8, l.advance()) {
    int32_t o[8];
    l.offsets(l.asr15(l.sx), l.asr15(l.sx1()), l.asr15(l.sy), l.asr15(l.sy1()), pitch, o);
    int16x8_t s;
    if (kNearest) {
      uint8x8_t g = vdup_n_u8(0);
      g = vset_lane_u8(src[o[0]], g, 0);
      g = vset_lane_u8(src[o[1]], g, 1);
      g = vset_lane_u8(src[o[2]], g, 2);
      g = vset_lane_u8(src[o[3]], g, 3);
      g = vset_lane_u8(src[o[4]], g, 4);
      g = vset_lane_u8(src[o[5]], g, 5);
      g = vset_lane_u8(src[o[6]], g, 6);
      g = vset_lane_u8(src[o[7]], g, 7);
      s = widen(g);
    } else {
      // Each lane's left and right neighbours as one 16-bit load, top and bottom rows.
      uint16x8_t t = vdupq_n_u16(0), b = vdupq_n_u16(0);
#define TAV_P4_GATHER(k)                        \
  t = vsetq_lane_u16(load16(src + o[k]), t, k); \
  b = vsetq_lane_u16(load16(src + o[k] + pitch), b, k);
      TAV_P4_GATHER(0)
      TAV_P4_GATHER(1)
      TAV_P4_GATHER(2)
      TAV_P4_GATHER(3)
      TAV_P4_GATHER(4)
      TAV_P4_GATHER(5)
      TAV_P4_GATHER(6)
      TAV_P4_GATHER(7)
#undef TAV_P4_GATHER
      const uint8x8x2_t tp = vuzp_u8(vget_low_u8(vreinterpretq_u8_u16(t)), vget_high_u8(vreinterpretq_u8_u16(t)));
      const uint8x8x2_t bp = vuzp_u8(vget_low_u8(vreinterpretq_u8_u16(b)), vget_high_u8(vreinterpretq_u8_u16(b)));
      const int16x8_t fx = l.fx();
      s = lerp8(lerp8(widen(tp.val[0]), widen(tp.val[1]), fx), lerp8(widen(bp.val[0]), widen(bp.val[1]), fx), l.fy());
    }
    uint8_t* d = r->dst + i;
    if (kCorr) s = corrected8(s, l.whole(0));
    if (kAlpha) s = mix8(s, widen(vld1_u8(d)), l.weights());
    vst1_u8(d, vmovn_u16(vreinterpretq_u16_s16(s)));
  }
  if (n8 < r->count) {
    const tav_P4Row rest = tav_p4_rowAfter(r, n8, 1);
    tav_p4_lumaRow_C(&rest, kNearest, kAlpha, kCorr);
  }
}

// Semi-planar chroma, eight blocks or pairs per step: one 32-bit load per
// element and row holds pair A and pair A + 2 (left and right samples of
// both bytes).
template <bool kNearest, bool kAlpha, bool kCorr>
void semiChromaRow8(const tav_P4Row* r) {
  const int32_t n8 = r->count & ~7, pitch = r->pitch;
  const uint8_t* src = r->src;
  const int32x4_t even = vdupq_n_s32(~1), rowShift = vdupq_n_s32(-r->rowShift);
  const int32_t lowest = r->lowerEnd - 4;  // last start of the 4 bytes of a lower row
  Lanes<kCorr> l(r);
  for (int32_t i = 0; i < n8; i += 8, l.advance()) {
    int32_t o[8];
    l.offsets(vandq_s32(l.asr15(l.sx), even), vandq_s32(l.asr15(l.sx1()), even),
              vshlq_s32(vreinterpretq_s32_u32(l.sy), rowShift), vshlq_s32(vreinterpretq_s32_u32(l.sy1()), rowShift),
              pitch, o);
    uint8_t* d = r->dst + 2 * i;
    int16x8_t c0, c1;
    if (kNearest) {
      uint16x8_t g = vdupq_n_u16(0);
      g = vsetq_lane_u16(load16(src + o[0]), g, 0);
      g = vsetq_lane_u16(load16(src + o[1]), g, 1);
      g = vsetq_lane_u16(load16(src + o[2]), g, 2);
      g = vsetq_lane_u16(load16(src + o[3]), g, 3);
      g = vsetq_lane_u16(load16(src + o[4]), g, 4);
      g = vsetq_lane_u16(load16(src + o[5]), g, 5);
      g = vsetq_lane_u16(load16(src + o[6]), g, 6);
      g = vsetq_lane_u16(load16(src + o[7]), g, 7);
      if (!kAlpha) {
        vst1q_u8(d, vreinterpretq_u8_u16(g));
        continue;
      }
      const uint8x8x2_t p = vuzp_u8(vget_low_u8(vreinterpretq_u8_u16(g)), vget_high_u8(vreinterpretq_u8_u16(g)));
      c0 = widen(p.val[0]);
      c1 = widen(p.val[1]);
    } else {
      uint32_t top[8], bot[8];
      for (int k = 0; k < 8; k++) {
        std::memcpy(&top[k], src + o[k], 4);
        std::memcpy(&bot[k], src + (o[k] + pitch > lowest ? lowest : o[k] + pitch), 4);
      }
      // Bytes of each load: first and second byte of pair A, then of pair A + 2.
      const uint8x8x4_t t = vld4_u8(reinterpret_cast<const uint8_t*>(top));
      const uint8x8x4_t b = vld4_u8(reinterpret_cast<const uint8_t*>(bot));
      const int16x8_t fx = l.fx(), fy = l.fy();
      c0 = lerp8(lerp8(widen(t.val[0]), widen(t.val[2]), fx), lerp8(widen(b.val[0]), widen(b.val[2]), fx), fy);
      c1 = lerp8(lerp8(widen(t.val[1]), widen(t.val[3]), fx), lerp8(widen(b.val[1]), widen(b.val[3]), fx), fy);
    }
    if (kCorr) {
      c0 = corrected8(c0, l.whole(1));
      c1 = corrected8(c1, l.whole(2));
    }
    if (kAlpha) {
      const int16x8_t w = l.weights();
      const uint8x8x2_t old = vld2_u8(d);
      c0 = mix8(c0, widen(old.val[0]), w);
      c1 = mix8(c1, widen(old.val[1]), w);
    }
    uint8x8x2_t out;
    out.val[0] = vmovn_u16(vreinterpretq_u16_s16(c0));
    out.val[1] = vmovn_u16(vreinterpretq_u16_s16(c1));
    vst2_u8(d, out);
  }
  if (n8 < r->count) {
    const tav_P4Row rest = tav_p4_rowAfter(r, n8, 2);
    tav_p4_semiChromaRow_C(&rest, kNearest, kAlpha, kCorr);
  }
}

}  // namespace

void tav_p4_lumaRow_NEON(const tav_P4Row* r, int nearest, int alpha, int corrected) {
  if (corrected)
    alpha ? lumaRow8<false, true, true>(r) : lumaRow8<false, false, true>(r);
  else if (nearest)
    alpha ? lumaRow8<true, true, false>(r) : lumaRow8<true, false, false>(r);
  else
    alpha ? lumaRow8<false, true, false>(r) : lumaRow8<false, false, false>(r);
}

void tav_p4_semiChromaRow_NEON(const tav_P4Row* r, int nearest, int alpha, int corrected) {
  if (corrected)
    alpha ? semiChromaRow8<false, true, true>(r) : semiChromaRow8<false, false, true>(r);
  else if (nearest)
    alpha ? semiChromaRow8<true, true, false>(r) : semiChromaRow8<true, false, false>(r);
  else
    alpha ? semiChromaRow8<false, true, false>(r) : semiChromaRow8<false, false, false>(r);
}
