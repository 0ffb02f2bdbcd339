// NEON luma rows, four pixels per step: positions and weights in 32-bit
// lanes (wrapping like the scalar accumulation), the samples gathered per
// lane, interpolation and mixing in the lanes. The scalar row finishes a row.
#include "canvas_kernels/tav_panorama4_image_func_internal.h"
#include "canvas_kernels/tav_panorama4_yuv420_rows.h"
#include "image/tav_image_neon.h"

namespace {

inline uint32x4_t lerp4(uint32x4_t a, uint32x4_t b, uint32x4_t f, uint32x4_t one) {
  return vshrq_n_u32(vaddq_u32(vmulq_u32(a, vsubq_u32(one, f)), vmulq_u32(b, f)), 15);
}

template <bool kNearest, bool kAlpha>
void lumaRow4(const tav_P4LumaRow* r) {
  const int32_t n4 = r->count & ~3;
  if (n4 == 0) return tav_p4_lumaRow_C(r, kNearest, kAlpha);
  static const uint32_t kLane[4] = {0, 1, 2, 3};
  const uint32x4_t lane = vld1q_u32(kLane);
  uint32x4_t sx = vaddq_u32(vdupq_n_u32((uint32_t)r->sx), vmulq_n_u32(lane, (uint32_t)r->stepX));
  uint32x4_t sy = vaddq_u32(vdupq_n_u32((uint32_t)r->sy), vmulq_n_u32(lane, (uint32_t)r->stepY));
  uint32x4_t wv = vaddq_u32(vdupq_n_u32((uint32_t)r->weight), vmulq_n_u32(lane, (uint32_t)r->stepW));
  const uint32x4_t sx4 = vdupq_n_u32(4u * (uint32_t)r->stepX), sy4 = vdupq_n_u32(4u * (uint32_t)r->stepY);
  const uint32x4_t sw4 = vdupq_n_u32(4u * (uint32_t)r->stepW);
  const uint32x4_t frac = vdupq_n_u32(0x7fff), one = vdupq_n_u32(32768);
  const int32x4_t wShift = vdupq_n_s32(-r->weightShift);
  const int32_t pitch = r->pitch;
  const uint8_t* src = r->src;
  for (int32_t i = 0; i < n4; i += 4) {
    const int32x4_t ix = vshrq_n_s32(vreinterpretq_s32_u32(sx), 15);
    const int32x4_t iy = vshrq_n_s32(vreinterpretq_s32_u32(sy), 15);
    const uint32x4_t off = vaddq_u32(vmulq_n_u32(vreinterpretq_u32_s32(iy), (uint32_t)pitch), vreinterpretq_u32_s32(ix));
    uint32_t o[4];
    vst1q_u32(o, off);
    uint32x4_t s;
    if (kNearest) {
      const uint32_t g[4] = {src[(int32_t)o[0]], src[(int32_t)o[1]], src[(int32_t)o[2]], src[(int32_t)o[3]]};
      s = vld1q_u32(g);
    } else {
      uint32_t g00[4], g10[4], g01[4], g11[4];
      for (int k = 0; k < 4; k++) {
        const uint8_t* p = src + (int32_t)o[k];
        g00[k] = p[0], g10[k] = p[1], g01[k] = p[pitch], g11[k] = p[pitch + 1];
      }
      const uint32x4_t fx = vandq_u32(sx, frac), fy = vandq_u32(sy, frac);
      const uint32x4_t top = lerp4(vld1q_u32(g00), vld1q_u32(g10), fx, one);
      const uint32x4_t bottom = lerp4(vld1q_u32(g01), vld1q_u32(g11), fx, one);
      s = lerp4(top, bottom, fy, one);
    }
    uint8_t* d = r->dst + i;
    if (kAlpha) {
      int32x4_t w = vshlq_s32(vreinterpretq_s32_u32(wv), wShift);
      w = vminq_s32(vmaxq_s32(w, vdupq_n_s32(0)), vdupq_n_s32(64));
      const uint32_t oldB[4] = {d[0], d[1], d[2], d[3]};
      const uint32x4_t uw = vreinterpretq_u32_s32(w);
      s = vshrq_n_u32(vaddq_u32(vmulq_u32(s, uw), vmulq_u32(vld1q_u32(oldB), vsubq_u32(vdupq_n_u32(64), uw))), 6);
    }
    const uint8x8_t b = vmovn_u16(vcombine_u16(vmovn_u32(s), vdup_n_u16(0)));
    uint8_t out[8];
    vst1_u8(out, b);
    d[0] = out[0], d[1] = out[1], d[2] = out[2], d[3] = out[3];
    sx = vaddq_u32(sx, sx4);
    sy = vaddq_u32(sy, sy4);
    wv = vaddq_u32(wv, sw4);
  }
  if (n4 < r->count) {
    tav_P4LumaRow rest = *r;
    rest.dst += n4;
    rest.count -= n4;
    rest.sx = tav_p4_add(r->sx, tav_p4_mul(n4, r->stepX));
    rest.sy = tav_p4_add(r->sy, tav_p4_mul(n4, r->stepY));
    rest.weight = tav_p4_add(r->weight, tav_p4_mul(n4, r->stepW));
    tav_p4_lumaRow_C(&rest, kNearest, kAlpha);
  }
}

}  // namespace

void tav_p4_lumaRow_NEON(const tav_P4LumaRow* r, int nearest, int alpha) {
  if (nearest)
    alpha ? lumaRow4<true, true>(r) : lumaRow4<true, false>(r);
  else
    alpha ? lumaRow4<false, true>(r) : lumaRow4<false, false>(r);
}
