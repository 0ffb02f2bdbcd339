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

static inline uint32_t y422(const uint8_t* row, int64_t c, int y0, int y1) {
  return row[(c >> 1) * 4 + ((c & 1) ? y1 : y0)];
}

void tav_row_shrink422_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f, int y0, int y1) {
  for (int x = 0; x < w; ++x) {
    const int64_t c = (int64_t)f * x;
    uint32_t v;
    if (f == 1) v = y422(r0, c, y0, y1);
    else if (f == 2) v = (y422(r0, c, y0, y1) + y422(rk, c + 1, y0, y1)) >> 1;
    else v = (y422(r0, c, y0, y1) + y422(r0, c + 2, y0, y1) + y422(rk, c, y0, y1) + y422(rk, c + 2, y0, y1)) >> 2;
    out[x] = (uint8_t)v;
  }
}

static inline uint32_t green565(const uint8_t* row, int64_t i) {
  uint16_t w;
  __builtin_memcpy(&w, row + 2 * i, 2);
  return (w >> 5) & 63u;
}

void tav_row_shrink565_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f) {
  for (int x = 0; x < w; ++x) {
    const int64_t c = (int64_t)f * x;
    uint32_t v;
    if (f == 1) v = 4 * green565(r0, c);
    else if (f == 2) v = 2 * (green565(r0, c) + green565(rk, c + 1));
    else v = green565(r0, c) + green565(r0, c + 2) + green565(rk, c) + green565(rk, c + 2);
    out[x] = (uint8_t)v;
  }
}

static inline uint32_t sampleAt(const uint8_t* row, int64_t i, int bytes) {
  if (bytes == 1) return row[i];
  uint16_t w;
  __builtin_memcpy(&w, row + 2 * i, 2);
  return w;
}

void tav_row_shrinkGreen_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f, int ph0,
                           int bytes, int s) {
  for (int x = 0; x < w; ++x) {
    uint32_t v;
    if (f == 1) {
      v = sampleAt(r0, 2 * (int64_t)(x >> 1) + ph0, bytes) >> s;
    } else if (f == 2) {
      v = ((sampleAt(r0, 2 * (int64_t)x + ph0, bytes) + sampleAt(rk, 2 * (int64_t)x + 1 - ph0, bytes)) >> 1) >> s;
    } else {
      const int64_t c = 4 * (int64_t)x + ph0;
      v = ((sampleAt(r0, c, bytes) + sampleAt(r0, c + 2, bytes) + sampleAt(rk, c, bytes) + sampleAt(rk, c + 2, bytes)) >>
           2) >> s;
    }
    out[x] = (uint8_t)v;
  }
}
