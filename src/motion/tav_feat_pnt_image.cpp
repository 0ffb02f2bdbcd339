// Preparation of UINT8 images for block matching: global contrast
// normalisation, the 2:1 reduction and the local-contrast image.
#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "motion/tav_feat_pnt.h"

namespace {

// Saturates where a bare cast would wrap: 256 gives 255 rather than 0, and -1 gives 0 rather than
// 255.
inline uint8_t clampByte(int32_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

extern "C" {

// The first pass gathers the mean and the deviation, the second maps the pixels through a
// 256-entry table. The table is finished before the first pixel is written, which is what makes
// the in-place call work. If the table cannot be allocated, a separate destination has already
// been initialised but holds no result.
uint32_t tav_ImageUint8_normForMvecDetect(tav_Image* destination, const tav_Image* source) {
  if (!destination || !source || source->format != TAV_FMT_UINT8) return TAV_E_INVALID_ARG;
  const int32_t w = source->width, h = source->height;
  if (destination != source) {
    uint32_t st = tav_Image_init(destination, w, h, nullptr, TAV_FMT_UINT8);
    if (st != TAV_OK) return st;
  }
  uint8_t* table = (uint8_t*)tav_Heap2_malloc(source->heap, 256);
  if (!table) return TAV_E_NO_MEMORY;
  int64_t sum = 0, sumSq = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = source->plane0 + (int64_t)y * source->pitch0;
    for (int32_t x = 0; x < w; ++x) {
      sum += row[x];
      sumSq += (int32_t)row[x] * row[x];
    }
  }
  const int64_t pixels = (int64_t)w * h;
  const int32_t mean = pixels > 0 ? (int32_t)(sum / pixels) : 0;
  const int32_t meanSq = pixels > 0 ? (int32_t)(sumSq / pixels) : 0;
  // Both means are rounded down, yet meanSq cannot fall below mean * mean, so the argument is
  // never negative.
  const int32_t deviation = tav_isqrt(meanSq - mean * mean);
  // A deviation of 32 gives gain 512: a pixel 64 above the mean maps to 256, clamped to 255, and
  // one 64 below maps to 0. Deviation 0 takes the same gain as deviation 1, which avoids the
  // division by zero. The largest product, 16384 * 128 * 255, fits in 32 bits.
  const int32_t gain = deviation <= 0 ? 16384 : 32768 / (2 * deviation);
  for (int32_t v = 0; v < 256; ++v) table[v] = clampByte(((gain * 128 * (v - mean)) >> 15) + 128);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = source->plane0 + (int64_t)y * source->pitch0;
    uint8_t* out = destination->plane0 + (int64_t)y * destination->pitch0;
    for (int32_t x = 0; x < w; ++x) out[x] = table[in[x]];
  }
  tav_Heap2_free(source->heap, table);
  return TAV_OK;
}

uint32_t tav_ImageUint8_shrink2ForMvecDetect(tav_Image* destination, const tav_Image* source) {
  // The destination is re-initialised, so it cannot be the source itself.
  if (!destination || !source || destination == source || source->format != TAV_FMT_UINT8)
    return TAV_E_INVALID_ARG;
  // The last output column reads source columns up to 2 * (w - 1) + 3, which stays inside the row:
  // width 10 gives w = 4 and a last read at column 9. Rows work the same way.
  const int32_t w = (source->width - 2) >> 1, h = (source->height - 2) >> 1;
  uint32_t st = tav_Image_init(destination, w, h, nullptr, TAV_FMT_UINT8);
  if (st != TAV_OK) return st;
  const int64_t pitch = source->pitch0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* r0 = source->plane0 + (int64_t)(2 * y) * pitch;
    const uint8_t* r1 = r0 + pitch;
    const uint8_t* r2 = r1 + pitch;
    const uint8_t* r3 = r2 + pitch;
    uint8_t* out = destination->plane0 + (int64_t)y * destination->pitch0;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t c = 2 * x;
      // The weights sum to 8, so the shift is an average rounded down. Their centroid is 12 / 8 =
      // 1.5 on both axes; moving one tap would shift the reduced image.
      out[x] = (uint8_t)((r0[c + 2] + r1[c + 3] + r2[c] + r3[c + 1] + 2 * (r1[c + 1] + r2[c + 2])) >> 3);
    }
  }
  return TAV_OK;
}

uint32_t tav_ImageUint8_calcLocalY(tav_Image* destination, const tav_Image* source) {
  // Both must be UINT8 images of one size; anything else is refused rather
  // than read or written past its planes.
  if (!destination || !source || source->format != TAV_FMT_UINT8 ||
      destination->format != TAV_FMT_UINT8 || destination->width != source->width ||
      destination->height != source->height)
    return TAV_E_INVALID_ARG;
  tav_Image copy;
  tav_construct_Image(&copy, source->heap);
  const tav_Image* in = source;
  // The window reaches pixels above and to the left that an in-place run would already have
  // overwritten, so the input is then a copy.
  if (destination == source) {
    uint32_t st = tav_Image_copy(&copy, source);
    if (st != TAV_OK) {
      tav_Image_init(&copy, 0, 0, nullptr, TAV_FMT_NONE);
      return st;
    }
    in = &copy;
  }
  const int32_t w = source->width, h = source->height;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t y0 = y - 2 < 0 ? 0 : y - 2, y1 = y + 2 > h - 1 ? h - 1 : y + 2;
    uint8_t* out = destination->plane0 + (int64_t)y * destination->pitch0;
    const uint8_t* centre = in->plane0 + (int64_t)y * in->pitch0;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t x0 = x - 2 < 0 ? 0 : x - 2, x1 = x + 2 > w - 1 ? w - 1 : x + 2;
      int32_t sum = 0;
      for (int32_t yy = y0; yy <= y1; ++yy) {
        const uint8_t* row = in->plane0 + (int64_t)yy * in->pitch0;
        for (int32_t xx = x0; xx <= x1; ++xx) sum += row[xx];
      }
      // The window holds 25 pixels in the interior and as few as 9 at a corner of a larger image.
      // In a flat area of 100 the reciprocal gives 2500 * 2621 >> 16 = 99, hence an output of 129,
      // while the exact division at the border gives 128.
      const int32_t count = (y1 - y0 + 1) * (x1 - x0 + 1);
      // 2621 / 65536 is a reciprocal of 25 that rounds down.
      const int32_t mean = count == 25 ? (sum * 2621) >> 16 : sum / count;
      out[x] = clampByte((int32_t)centre[x] - mean + 128);
    }
  }
  tav_Image_init(&copy, 0, 0, nullptr, TAV_FMT_NONE);
  return TAV_OK;
}

}  // extern "C"
