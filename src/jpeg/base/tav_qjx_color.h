// Integer BT.601 colour arithmetic of the JPEG engine's image helpers.
// >> is an arithmetic shift (rounding towards minus infinity).
#pragma once
#include <cstdint>

namespace tav_qjx_color {

struct Rgb {
  uint8_t r, g, b;
};

inline uint8_t clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline Rgb yuvToRgb(int32_t y, int32_t u, int32_t v) {
  u -= 128;
  v -= 128;
  return {clamp255(y + ((v * 45941) >> 15)), clamp255(y - ((u * 11272 + v * 23396) >> 15)),
          clamp255(y + ((u * 58065) >> 15))};
}

// The weights add up to 32768, so the result stays within 0..255.
inline uint8_t lumaOf(const Rgb &c) { return uint8_t((9798 * c.r + 19235 * c.g + 3735 * c.b) >> 15); }

// Chroma of one pixel (shift 15) or of the sum of a horizontal pair (shift 16).
inline uint8_t uOf(int32_t r, int32_t g, int32_t b, int shift) {
  return uint8_t(((-5538 * r - 10846 * g + 16384 * b) >> shift) + 128);
}
inline uint8_t vOf(int32_t r, int32_t g, int32_t b, int shift) {
  return uint8_t(((16384 * r - 13730 * g - 2654 * b) >> shift) + 128);
}

// U and V of the pair p, q, or of p alone when q is null.
inline void pairChroma(const Rgb &p, const Rgb *q, uint8_t *u, uint8_t *v) {
  if (q == nullptr) {
    *u = uOf(p.r, p.g, p.b, 15);
    *v = vOf(p.r, p.g, p.b, 15);
    return;
  }
  *u = uOf(p.r + q->r, p.g + q->g, p.b + q->b, 16);
  *v = vOf(p.r + q->r, p.g + q->g, p.b + q->b, 16);
}

inline uint16_t rgb565(const Rgb &c) {
  return uint16_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
}

}  // namespace tav_qjx_color
