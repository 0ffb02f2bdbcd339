/*
 * Renders one row of 8-bit luma samples or interleaved chroma pairs in scalar code. The two entry
 * points turn their run-time flags into one template instance per row, and that instance walks the
 * elements by adding fixed steps to Q15 accumulators. Each sample is fetched, then offset and
 * clamped, then mixed with the byte already in the destination. The NEON rows hand their leftover
 * elements to these functions, so rounding and order must stay identical in both.
 */
#include "canvas_kernels/tav_panorama4_yuv420_rows.h"

#include "canvas_kernels/tav_panorama4_image_func_internal.h"

namespace {

// The shift floors, so q = -49152 (-1.5) adds -2, and s = 1 then clamps to 0.
inline int32_t offset(int32_t s, int32_t q) {
  s += q >> 15;
  return s < 0 ? 0 : s > 255 ? 255 : s;
}

template <bool kNearest, bool kAlpha, bool kCorr>
void lumaRow(const tav_P4Row* r) {
  int32_t sx = r->sx, sy = r->sy, wv = r->weight, q = r->q[0];
  for (int32_t i = 0; i < r->count; i++) {
    const int32_t ix = sx >> 15, iy = sy >> 15;
    const uint8_t* p = r->src + iy * r->pitch + ix;
    int32_t s;
    if (kNearest) {
      s = p[0];
    } else {
      const int32_t fx = sx & 0x7fff, fy = sy & 0x7fff;
      // With neighbours 100 and 200 and fx = 8192 (a quarter), this gives 4096000 >> 15 = 125. The
      // right and lower neighbours are read even when the fraction is 0, so they must be readable.
      const int32_t top = (p[0] * (32768 - fx) + p[1] * fx) >> 15;
      const int32_t bottom = (p[r->pitch] * (32768 - fx) + p[r->pitch + 1] * fx) >> 15;
      s = ((32768 - fy) * top + fy * bottom) >> 15;
    }
    if (kCorr) s = offset(s, q);
    if (kAlpha) {
      int32_t w = wv >> r->weightShift;
      w = w < 0 ? 0 : w > 64 ? 64 : w;
      // Weight 64 replaces the old byte and 0 keeps it; s = 100 over 20 at w = 16 gives 2560 >> 6
      // = 40.
      r->dst[i] = (uint8_t)((s * w + r->dst[i] * (64 - w)) >> 6);
    } else {
      r->dst[i] = (uint8_t)s;
    }
    sx = tav_p4_add(sx, r->stepX);
    sy = tav_p4_add(sy, r->stepY);
    wv = tav_p4_add(wv, r->stepW);
    q = tav_p4_add(q, r->stepQ[0]);
  }
}

template <bool kNearest, bool kAlpha, bool kCorr>
void semiChromaRow(const tav_P4Row* r) {
  int32_t sx = r->sx, sy = r->sy, wv = r->weight, q1 = r->q[1], q2 = r->q[2];
  const int32_t pitch = r->pitch;
  for (int32_t k = 0; k < r->count; k++) {
    const int32_t ix = sx >> 15, fx = sx & 0x7fff, fy = sy & 0x7fff;
    // Clearing the low bit of ix lands on the first byte of a pair: column 7 reads from byte 6.
    const int32_t top = (sy >> r->rowShift) * pitch + (ix & ~1);
    const uint8_t* p = r->src + top;
    const uint8_t* q = r->src + (top + pitch > r->lowerEnd - 4 ? r->lowerEnd - 4 : top + pitch);
    int32_t w = 64;
    if (kAlpha) {
      w = wv >> r->weightShift;
      w = w < 0 ? 0 : w > 64 ? 64 : w;
    }
    for (int c = 0; c < 2; c++) {
      int32_t s;
      if (kNearest) {
        s = p[c];
      } else {
        const int32_t top = (p[c] * (32768 - fx) + p[c + 2] * fx) >> 15;
        const int32_t bottom = (q[c] * (32768 - fx) + q[c + 2] * fx) >> 15;
        s = ((32768 - fy) * top + fy * bottom) >> 15;
      }
      if (kCorr) s = offset(s, c ? q2 : q1);
      uint8_t* d = r->dst + 2 * k + c;
      *d = kAlpha ? (uint8_t)((s * w + *d * (64 - w)) >> 6) : (uint8_t)s;
    }
    sx = tav_p4_add(sx, r->stepX);
    sy = tav_p4_add(sy, r->stepY);
    wv = tav_p4_add(wv, r->stepW);
    q1 = tav_p4_add(q1, r->stepQ[1]);
    q2 = tav_p4_add(q2, r->stepQ[2]);
  }
}

}  // namespace

// The corrected rows sample bilinearly.
void tav_p4_semiChromaRow_C(const tav_P4Row* r, int nearest, int alpha, int corrected) {
  if (corrected)
    alpha ? semiChromaRow<false, true, true>(r) : semiChromaRow<false, false, true>(r);
  else if (nearest)
    alpha ? semiChromaRow<true, true, false>(r) : semiChromaRow<true, false, false>(r);
  else
    alpha ? semiChromaRow<false, true, false>(r) : semiChromaRow<false, false, false>(r);
}

// A set corrected flag wins over nearest, which is then ignored.
void tav_p4_lumaRow_C(const tav_P4Row* r, int nearest, int alpha, int corrected) {
  if (corrected)
    alpha ? lumaRow<false, true, true>(r) : lumaRow<false, false, true>(r);
  else if (nearest)
    alpha ? lumaRow<true, true, false>(r) : lumaRow<true, false, false>(r);
  else
    alpha ? lumaRow<false, true, false>(r) : lumaRow<false, false, false>(r);
}
