// NEON luma rows, eight pixels per step. Positions and weights advance in
// 32-bit lanes (wrapping like the scalar accumulation); the samples are
// gathered per lane. Interpolation and mixing run in 16-bit lanes through
// exact identities of the scalar formulas:
//   (a * (32768 - f) + b * f) >> 15 == a + (((b - a) * f) >> 15)
//   (s * w + o * (64 - w)) >> 6      == o + (((s - o) * w) >> 6)
// (a * 32768 and o * 64 are multiples of the divisor, so the floors agree),
// and ((b - a) * f) >> 15 is vqdmulh of the 16-bit difference and fraction,
// which never saturates for |b - a| <= 255. The scalar row finishes a row.
#include <cstring>

#include "canvas_kernels/tav_panorama4_image_func_internal.h"
#include "canvas_kernels/tav_panorama4_yuv420_rows.h"
#include "image/tav_image_neon.h"

namespace {

inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// a + ((b - a) * f) >> 15 in 16-bit lanes.
inline int16x8_t lerp8(int16x8_t a, int16x8_t b, int16x8_t f) { return vaddq_s16(a, vqdmulhq_s16(vsubq_s16(b, a), f)); }

inline int16x8_t widen(uint8x8_t v) { return vreinterpretq_s16_u16(vmovl_u8(v)); }

template <bool kNearest, bool kAlpha>
void lumaRow8(const tav_P4LumaRow* r) {
  const int32_t n8 = r->count & ~7;
  static const uint32_t kLane[4] = {0, 1, 2, 3};
  const uint32x4_t lane = vld1q_u32(kLane);
  const uint32_t sX = (uint32_t)r->stepX, sY = (uint32_t)r->stepY, sW = (uint32_t)r->stepW;
  uint32x4_t sx0 = vaddq_u32(vdupq_n_u32((uint32_t)r->sx), vmulq_n_u32(lane, sX));
  uint32x4_t sy0 = vaddq_u32(vdupq_n_u32((uint32_t)r->sy), vmulq_n_u32(lane, sY));
  uint32x4_t wv0 = vaddq_u32(vdupq_n_u32((uint32_t)r->weight), vmulq_n_u32(lane, sW));
  const uint32x4_t sx4 = vdupq_n_u32(4u * sX), sy4 = vdupq_n_u32(4u * sY), sw4 = vdupq_n_u32(4u * sW);
  const uint32x4_t frac = vdupq_n_u32(0x7fff);
  const int32x4_t wShift = vdupq_n_s32(-r->weightShift);
  const int32_t pitch = r->pitch;
  const uint8_t* src = r->src;
  for (int32_t i = 0; i < n8; i += 8) {
    const uint32x4_t sx1 = vaddq_u32(sx0, sx4), sy1 = vaddq_u32(sy0, sy4);
    int32_t o[8];
    const int32x4_t ix0 = vshrq_n_s32(vreinterpretq_s32_u32(sx0), 15), ix1 = vshrq_n_s32(vreinterpretq_s32_u32(sx1), 15);
    const int32x4_t iy0 = vshrq_n_s32(vreinterpretq_s32_u32(sy0), 15), iy1 = vshrq_n_s32(vreinterpretq_s32_u32(sy1), 15);
    vst1q_s32(o, vreinterpretq_s32_u32(vaddq_u32(vmulq_n_u32(vreinterpretq_u32_s32(iy0), (uint32_t)pitch),
                                                 vreinterpretq_u32_s32(ix0))));
    vst1q_s32(o + 4, vreinterpretq_s32_u32(vaddq_u32(vmulq_n_u32(vreinterpretq_u32_s32(iy1), (uint32_t)pitch),
                                                     vreinterpretq_u32_s32(ix1))));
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
#define TAV_P4_GATHER(k)                              \
  t = vsetq_lane_u16(load16(src + o[k]), t, k);       \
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
      const int16x8_t fx = vreinterpretq_s16_u16(vcombine_u16(vmovn_u32(vandq_u32(sx0, frac)), vmovn_u32(vandq_u32(sx1, frac))));
      const int16x8_t fy = vreinterpretq_s16_u16(vcombine_u16(vmovn_u32(vandq_u32(sy0, frac)), vmovn_u32(vandq_u32(sy1, frac))));
      const int16x8_t top = lerp8(widen(tp.val[0]), widen(tp.val[1]), fx);
      const int16x8_t bottom = lerp8(widen(bp.val[0]), widen(bp.val[1]), fx);
      s = lerp8(top, bottom, fy);
    }
    uint8_t* d = r->dst + i;
    if (kAlpha) {
      const uint32x4_t wv1 = vaddq_u32(wv0, sw4);
      const int32x4_t lo = vshlq_s32(vreinterpretq_s32_u32(wv0), wShift), hi = vshlq_s32(vreinterpretq_s32_u32(wv1), wShift);
      int16x8_t w = vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi));
      w = vminq_s16(vmaxq_s16(w, vdupq_n_s16(0)), vdupq_n_s16(64));
      const int16x8_t old = widen(vld1_u8(d));
      s = vaddq_s16(old, vshrq_n_s16(vmulq_s16(vsubq_s16(s, old), w), 6));
      wv0 = vaddq_u32(wv1, sw4);
    }
    vst1_u8(d, vmovn_u16(vreinterpretq_u16_s16(s)));
    sx0 = vaddq_u32(sx1, sx4);
    sy0 = vaddq_u32(sy1, sy4);
  }
  if (n8 < r->count) {
    tav_P4LumaRow rest = *r;
    rest.dst += n8;
    rest.count -= n8;
    rest.sx = tav_p4_add(r->sx, tav_p4_mul(n8, r->stepX));
    rest.sy = tav_p4_add(r->sy, tav_p4_mul(n8, r->stepY));
    rest.weight = tav_p4_add(r->weight, tav_p4_mul(n8, r->stepW));
    tav_p4_lumaRow_C(&rest, kNearest, kAlpha);
  }
}

}  // namespace

void tav_p4_lumaRow_NEON(const tav_P4LumaRow* r, int nearest, int alpha) {
  if (nearest)
    alpha ? lumaRow8<true, true>(r) : lumaRow8<true, false>(r);
  else
    alpha ? lumaRow8<false, true>(r) : lumaRow8<false, false>(r);
}
