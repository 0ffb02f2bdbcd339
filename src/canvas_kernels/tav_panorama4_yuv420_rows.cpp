#include "canvas_kernels/tav_panorama4_yuv420_rows.h"

#include "canvas_kernels/tav_panorama4_image_func_internal.h"

namespace {

template <bool kNearest, bool kAlpha>
void lumaRow(const tav_P4LumaRow* r) {
  int32_t sx = r->sx, sy = r->sy, wv = r->weight;
  for (int32_t i = 0; i < r->count; i++) {
    const int32_t ix = sx >> 15, iy = sy >> 15;
    const uint8_t* p = r->src + iy * r->pitch + ix;
    int32_t s;
    if (kNearest) {
      s = p[0];
    } else {
      const int32_t fx = sx & 0x7fff, fy = sy & 0x7fff;
      const int32_t top = (p[0] * (32768 - fx) + p[1] * fx) >> 15;
      const int32_t bottom = (p[r->pitch] * (32768 - fx) + p[r->pitch + 1] * fx) >> 15;
      s = ((32768 - fy) * top + fy * bottom) >> 15;
    }
    if (kAlpha) {
      int32_t w = wv >> r->weightShift;
      w = w < 0 ? 0 : w > 64 ? 64 : w;
      r->dst[i] = (uint8_t)((s * w + r->dst[i] * (64 - w)) >> 6);
    } else {
      r->dst[i] = (uint8_t)s;
    }
    sx = tav_p4_add(sx, r->stepX);
    sy = tav_p4_add(sy, r->stepY);
    wv = tav_p4_add(wv, r->stepW);
  }
}

}  // namespace

void tav_p4_lumaRow_C(const tav_P4LumaRow* r, int nearest, int alpha) {
  if (nearest)
    alpha ? lumaRow<true, true>(r) : lumaRow<true, false>(r);
  else
    alpha ? lumaRow<false, true>(r) : lumaRow<false, false>(r);
}
