// Scalar row kernels (see tav_image_rows.h).
#include "image/tav_image_rows.h"

#include "image/tav_image_color.h"

static inline void putRgb(uint8_t* px, const tav_RgbOut* out, uint8_t r, uint8_t g, uint8_t b) {
  px[out->r] = r;
  px[out->g] = g;
  px[out->b] = b;
  if (out->a >= 0) px[out->a] = 255;
}

void tav_row_yuvHalfToRgb_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, int step,
                            uint8_t* dst, int n, const tav_RgbOut* out) {
  for (int i = 0; i < n; ++i) {
    uint8_t r, g, b;
    tav_yuvToRgb(y[i], u[(i >> 1) * step], v[(i >> 1) * step], &r, &g, &b);
    putRgb(dst + i * out->bpp, out, r, g, b);
  }
}

void tav_row_rgb888ToRgb565_C(const uint8_t* src, uint8_t* dst, int n) {
  for (int i = 0; i < n; ++i) {
    const uint16_t w = tav_packRgb565(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
    __builtin_memcpy(dst + 2 * i, &w, 2);
  }
}

void tav_row_rgb888ToYuvHalf_C(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v, int step, int n) {
  for (int i = 0; i < n; ++i) y[i] = tav_rgbToY(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
  if (!u) return;
  int k = 0;
  for (; 2 * k + 1 < n; ++k) {
    const uint8_t* p = src + 6 * k;
    const int32_t sr = p[0] + p[3], sg = p[1] + p[4], sb = p[2] + p[5];
    u[k * step] = tav_rgbPairToU(sr, sg, sb);
    v[k * step] = tav_rgbPairToV(sr, sg, sb);
  }
  if (2 * k < n) {
    const uint8_t* p = src + 6 * k;
    u[k * step] = tav_rgbToU(p[0], p[1], p[2]);
    v[k * step] = tav_rgbToV(p[0], p[1], p[2]);
  }
}

void tav_row_shrink8_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f) {
  switch (f) {
    case 1:
      for (int x = 0; x < w; ++x) out[x] = r0[x];
      break;
    case 2:
      for (int x = 0; x < w; ++x) out[x] = (uint8_t)((r0[2 * x] + rk[2 * x + 1]) >> 1);
      break;
    default:  // 3 and 4: four samples two apart
      for (int x = 0; x < w; ++x) {
        const int c = f * x;
        out[x] = (uint8_t)((r0[c] + r0[c + 2] + rk[c] + rk[c + 2]) >> 2);
      }
      break;
  }
}
