// Reduction kernels for the packed formats (RGB565, the 3-byte formats, the
// 32-bit orders) and the dithered RGB565 writer from RGB888. Every byte
// position (every RGB565 field) is averaged on its own and truncated.
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/resize/tav_qjx_expand_walk.h"
#include "jpeg/resize/tav_qjx_image_size_reducer.h"
#include "jpeg/resize/tav_qjx_reduce_walk.h"

using tav_qjx_expand::Line;
using tav_qjx_expand::walkPacked;
using namespace tav_qjx_reduce;

namespace {

// Assembling the value from bytes, low byte first, gives the same result on hosts of either byte
// order and at odd addresses.
inline uint32_t load565(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Accumulates logical row y into acc (ch words per pixel) and calls
// put(line pixel pointer, acc) for each pixel along the destination line.
template <int ch, uint32_t srcBpp, uint32_t dstBpp, class Sample, class Put>
bool reducePacked(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4], int32_t rX,
                  int32_t rY, uint32_t rotation, int32_t oX, int32_t oY, uint32_t *acc,
                  int32_t srcWidth, int32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight,
                  uint32_t stepMode, uint32_t stepX, uint32_t stepY, Sample sample, Put put) {
  const int32_t n = rect[2] - rect[0];
  // The horizontal start does not depend on y, so one value serves the whole call: rect[0] = 10,
  // rX = 2048, oX = 0 give index 20 and cover 2048.
  const Start sx = startOf(rect[0], rX, oX);
  return walkPacked(dst, rect, rotation, dstWidth, dstHeight, stepMode, stepX, stepY, dstBpp,
                    [&](int32_t y, Line line) {
                      // The buffer is shared by successive rows, so the sums must restart from
                      // zero here; acc needs room for ch * n words.
                      std::memset(acc, 0, sizeof(uint32_t) * ch * size_t(n));
                      walkRows(y, rY, oY, srcHeight - 1, [&](int32_t r, uint32_t v) {
                        // walkRows clamps r and walkRow clamps c, so neither index passes the
                        // usable source size even where ratio and offset run beyond its edge.
                        const uint8_t *row = src->plane0 + size_t(r) * src->pitch0;
                        walkRow<ch>(acc, n, sx, rX, srcWidth - 1, v,
                                    [&](uint32_t *a, int32_t c, uint32_t w) {
                                      sample(a, row + size_t(c) * srcBpp, w);
                                    });
                      });
                      uint8_t *d = line.start;
                      for (int32_t i = 0; i < n; i++, d += line.stride) put(d, acc + ch * i);
                    });
}

template <int bytes>
void addBytes(uint32_t *a, const uint8_t *p, uint32_t w) {
  // The weights of one pixel sum to 2^24, so the largest sum, 255 * 2^24 = 4278190080, still fits
  // in 32 bits.
  for (int k = 0; k < bytes; k++) a[k] += p[k] * w;
}

template <int bytes>
void putBytes(uint8_t *d, const uint32_t *a) {
  // The shift divides by the total weight: half 100 and half 101 give 100.
  for (int k = 0; k < bytes; k++) d[k] = uint8_t(a[k] >> 24);
}

// A rotation above 3 counts as success even with nothing drawn, the same answer reduceYuv gives.
tav_qjx_Status done(bool drawn, uint32_t rotation) {
  return drawn || rotation > 3 ? TAV_QJX_OK : TAV_QJX_E_ARG;
}

}  // namespace

extern "C" {

TAV_QJX_REDUCE_ROW_WRITER(tav_qjx_ImageSizeReducer_reduceUint888_sub) {
  return done(reducePacked<3, 3, 3>(dst, src, rect, ratioX, ratioY, rotation, offsetX, offsetY,
                                    lineBuffer, srcWidth, srcHeight, dstWidth, dstHeight, stepMode,
                                    stepX, stepY, addBytes<3>, putBytes<3>),
              rotation);
}

// The fourth byte is averaged like the other three, without weighting the colours by it.
TAV_QJX_REDUCE_ROW_WRITER(tav_qjx_ImageSizeReducer_reduceUint8888_sub) {
  return done(reducePacked<4, 4, 4>(dst, src, rect, ratioX, ratioY, rotation, offsetX, offsetY,
                                    lineBuffer, srcWidth, srcHeight, dstWidth, dstHeight, stepMode,
                                    stepX, stepY, addBytes<4>, putBytes<4>),
              rotation);
}

TAV_QJX_REDUCE_ROW_WRITER(tav_qjx_ImageSizeReducer_reduceRgb565_sub) {
  return done(reducePacked<3, 2, 2>(
                  dst, src, rect, ratioX, ratioY, rotation, offsetX, offsetY, lineBuffer, srcWidth,
                  srcHeight, dstWidth, dstHeight, stepMode, stepX, stepY,
                  [](uint32_t *a, const uint8_t *p, uint32_t w) {
                    // The fields are split before weighting, because sums over the raw 16-bit
                    // value would carry from one field into the next.
                    const uint32_t v = load565(p);
                    a[0] += (v >> 11) * w;
                    a[1] += ((v >> 5) & 63) * w;
                    a[2] += (v & 31) * w;
                  },
                  [](uint8_t *d, const uint32_t *a) {
                    const uint32_t v = (a[0] >> 24) << 11 | (a[1] >> 24) << 5 | (a[2] >> 24);
                    d[0] = uint8_t(v);
                    d[1] = uint8_t(v >> 8);
                  }),
              rotation);
}

TAV_QJX_REDUCE_ROW_WRITER(tav_qjx_ImageSizeReducer_reduceUint888WithDither_sub) {
  tav_qjx_Environment *env = dst->env;
  if (env == nullptr) return TAV_QJX_E_ARG;
  uint32_t state = env->ditherState;
  // For small amplitudes this is the amplitude times 1024. An amplitude of 256 gives 2^18, so the
  // noise peaks at 255 * 2^18, or 7.97 levels of 2^23, just under the 8 levels that a 5-bit field
  // drops.
  const uint32_t amp = uint32_t(int32_t(uint32_t(env->ditherAmplitude) << 18) >> 8);
  const bool drawn = reducePacked<3, 3, 2>(
      dst, src, rect, ratioX, ratioY, rotation, offsetX, offsetY, lineBuffer, srcWidth, srcHeight,
      dstWidth, dstHeight, stepMode, stepX, stepY, addBytes<3>, [&](uint8_t *d, const uint32_t *a) {
        // One noise value serves the three channels of a pixel, and the state advances once per
        // pixel, so the output depends on the order in which pixels are visited.
        const uint32_t n = (state >> 24) * amp;
        state = tav_qjx_ditherNext(state);
        // Sums in 64 bits, so that a large amplitude saturates instead of wrapping.
        auto ch = [](uint32_t acc, uint32_t noise) {
          return uint32_t(std::min<uint64_t>((uint64_t(acc >> 1) + noise) >> 23, 255));
        };
        // Green keeps six bits and so has half the step of red and blue, hence half the noise.
        // a[0] goes into the top field, so the source must store red first.
        const uint32_t R = ch(a[0], n), G = ch(a[1], n >> 1), B = ch(a[2], n);
        const uint32_t v = (R & 0xF8) << 8 | (G & 0xFC) << 3 | (B & 0xF8) >> 3;
        d[0] = uint8_t(v);
        d[1] = uint8_t(v >> 8);
      });
  // Storing the state lets the next call continue the sequence; a call that drew nothing leaves it
  // unchanged.
  if (drawn) env->ditherState = state;
  return done(drawn, rotation);
}

// The full-frame kernels read the destination size here, before any check, so dst must not be
// null.
#define TAV_QJX_FORWARD(name, step)                                                            \
  TAV_QJX_REDUCE_KERNEL(tav_qjx_ImageSizeReducer_##name) {                                     \
    return tav_qjx_ImageSizeReducer_##name##_sub(dst, src, rect, ratioX, ratioY, rotation,     \
                                                 offsetX, offsetY, lineBuffer, srcWidth,       \
                                                 srcHeight, uint32_t(dst->width),              \
                                                 uint32_t(dst->height), step, 1, 1);           \
  }
// The dithered kernel passes step mode 0 whatever its caller asked for; the other three forward
// stepMode.
TAV_QJX_FORWARD(reduceRgb565, stepMode)
TAV_QJX_FORWARD(reduceUint888, stepMode)
TAV_QJX_FORWARD(reduceUint8888, stepMode)
TAV_QJX_FORWARD(reduceUint888WithDither, 0)
#undef TAV_QJX_FORWARD

}  // extern "C"
