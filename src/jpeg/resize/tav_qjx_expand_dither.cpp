// RGB888 source into RGB565 destination with dither noise, nearest and
// bilinear. The noise comes from the generator in the destination's
// environment, advanced once per output pixel in walk order; the state is
// read at entry and stored back after the last row.
#include "jpeg/resize/tav_qjx_expand_kernels.h"
#include "jpeg/resize/tav_qjx_expand_walk.h"

using namespace tav_qjx_expand;

namespace {

inline void store565(uint8_t *d, uint32_t r, uint32_t g, uint32_t b) {
  r = std::min(r, 255u);
  g = std::min(g, 255u);
  b = std::min(b, 255u);
  const uint32_t v = (r & 0xF8) << 8 | (g & 0xFC) << 3 | (b & 0xF8) >> 3;
  d[0] = uint8_t(v);
  d[1] = uint8_t(v >> 8);
}

struct Noise {
  uint32_t state, amp;
  // n = (state >> 24) x amp from the state before its update.
  uint32_t next() {
    const uint32_t n = (state >> 24) * amp;
    state = tav_qjx_ditherNext(state);
    return n;
  }
};

inline Noise noiseOf(const tav_qjx_Environment *env) {
  return {env->ditherState, uint32_t(int32_t(uint32_t(env->ditherAmplitude) << 17) >> 8)};
}

}  // namespace

extern "C" {

TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint888WithDither_sub) {
  if (dst->env == nullptr) return TAV_QJX_E_ARG;
  Noise noise = noiseOf(dst->env);
  const bool drawn = nearestPacked<3, 2>(
      dst, src, rect, transform, rotation, offsetX, offsetY, dstWidth, dstHeight, stepMode, stepX,
      stepY, [&](uint8_t *d, const uint8_t *s) {
        const uint32_t v = noise.next() >> 22;
        store565(d, s[0] + v, s[1] + (v >> 1), s[2] + v);
      });
  if (drawn) dst->env->ditherState = noise.state;
  return drawn || rotation > 3 ? TAV_QJX_OK : TAV_QJX_E_ARG;
}

TAV_QJX_EXPAND_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint888_BilinearWithDither_sub) {
  if (dst->env == nullptr) return TAV_QJX_E_ARG;
  Noise noise = noiseOf(dst->env);
  const bool drawn = bilinearPacked<3, 2>(
      dst, src, rect, transform, rotation, offsetX, offsetY, dstWidth, dstHeight, stepMode, stepX,
      stepY,
      [&](uint8_t *d, const uint8_t *ul, const uint8_t *ur, const uint8_t *ll, const uint8_t *lr,
          const Weights &w) {
        // Sums in 64 bits: a large amplitude must saturate, not wrap.
        const uint64_t n = noise.next();
        auto ch = [&](int k, uint64_t add) {
          const uint64_t s = uint64_t(w.ul) * ul[k] + uint64_t(w.ur) * ur[k] +
                             uint64_t(w.ll) * ll[k] + uint64_t(w.lr) * lr[k];
          return uint32_t(std::min<uint64_t>((s + add) >> 22, 255));
        };
        store565(d, ch(0, n), ch(1, n >> 1), ch(2, n));
      });
  if (!drawn) return TAV_QJX_E_ARG;
  dst->env->ditherState = noise.state;
  return TAV_QJX_OK;
}

TAV_QJX_EXPAND_KERNEL_OF_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint888WithDither)
TAV_QJX_EXPAND_KERNEL_OF_ROW_WRITER(tav_qjx_ImageSizeExpander_expandUint888_BilinearWithDither)

}  // extern "C"
