/*
 * Turns an 8-bit image into smoothed gradients and samples them around key points to make
 * descriptors. init keeps a pointer to the image and sizes a float image of interleaved magnitude
 * and direction. setImage fills that image only when gradientFlag, which construct clears, is
 * nonzero. getFeat6 then reads it to find the point's orientation and gather raw histogram sums,
 * and tav_FeatVector_normalize scales those sums and derives the comparison code. The vector is
 * rewritten in place at each step, so the two must run in that order.
 */
#include "softgyro/tav_feat_descriptor.h"

#include "foundation/tav_memory.h"
#include "foundation/tav_raw_double.h"
#include "softgyro/tav_feature_common.h"
#include "softgyro/tav_float_blur.h"

namespace {

using tav_feature::hasSize;
using tav_feature::releaseImage;
using tav_feature::truncSat;

constexpr int32_t kHalfTaps = 20;  // 41 taps: offsets -20..20
constexpr int32_t kCells = 4, kBins = 8, kValues = 128;

// The width and height tests come first because a size match alone would also accept an empty
// image.
bool gradientsReady(const tav_FeatDescriptor* d) {
  return d->width > 0 && d->height > 0 && hasSize(&d->gradients, 2 * d->width, d->height);
}

// All-zero bytes are 0.0f, so every pixel gets magnitude 0 and adds nothing to a histogram.
void clearGradients(tav_FeatDescriptor* d) {
  if (d->gradients.plane0)
    tav_custom_memset(d->gradients.plane0, 0,
                      (uint32_t)d->gradients.height * (uint32_t)d->gradients.pitch0);
}

}  // namespace

extern "C" {

uint32_t tav_construct_FeatDescriptor(tav_FeatDescriptor* desc, tav_Environment* arena) {
  if (!desc) return TAV_E_INVALID_ARG;
  desc->arena = arena;
  desc->image = nullptr;
  desc->width = desc->height = 0;
  desc->options = 0;
  desc->integral = nullptr;
  desc->gradientFlag = 0;
  // Both embedded images are constructed before the allocation that can fail, so destruct can
  // still release them when edge is null.
  tav_construct_Image(&desc->integralImage, arena);
  tav_construct_Image(&desc->gradients, arena);
  desc->edge = (tav_Image*)tav_Heap2_malloc(arena, sizeof(tav_Image));
  if (!desc->edge) return TAV_E_NO_MEMORY;
  tav_construct_Image(desc->edge, arena);
  return TAV_OK;
}

uint32_t tav_destruct_FeatDescriptor(tav_FeatDescriptor* desc) {
  if (!desc) return TAV_E_INVALID_ARG;
  releaseImage(&desc->integralImage);
  releaseImage(&desc->gradients);
  if (desc->edge) {
    releaseImage(desc->edge);
    tav_Heap2_free(desc->arena, desc->edge);
    desc->edge = nullptr;
  }
  desc->integral = nullptr;
  desc->image = nullptr;
  desc->width = desc->height = 0;
  return TAV_OK;
}

// The image is not copied: it must stay alive until setImage has computed the gradients from it.
// Both allocations are tried even if the first fails, so a missing edge image still leaves usable
// gradients.
uint32_t tav_FeatDescriptor_init(tav_FeatDescriptor* desc, const tav_Image* image) {
  if (!desc || !image || image->width < 0 || image->height < 0) return TAV_E_INVALID_ARG;
  const int32_t w = image->width, h = image->height;
  desc->image = image;
  desc->width = w;
  desc->height = h;
  desc->options = 0;
  uint32_t st = TAV_OK;
  // The 64-bit product keeps 24 * w from overflowing; the widest image accepted here is 89478485
  // pixels.
  if (desc->edge && (int64_t)w * 24 <= 0x7fffffff) st |= tav_Image_init(desc->edge, 24 * w, h, nullptr, TAV_FMT_INT32);
  else st |= TAV_E_NO_MEMORY;
  st |= tav_Image_init(&desc->gradients, 2 * w, h, nullptr, TAV_FMT_INT32);
  // Until setImage computes them, the gradients are zero: points describe as empty.
  if (gradientsReady(desc)) clearGradients(desc);
  return st ? TAV_E_NO_MEMORY : TAV_OK;
}

uint32_t tav_FeatDescriptor_setParams(tav_FeatDescriptor* desc, uint32_t bits) {
  if (!desc) return TAV_E_INVALID_ARG;
  // Bits accumulate over calls; init is what clears them again.
  desc->options |= bits;
  return TAV_OK;
}

uint32_t tav_FeatDescriptor_setImage(tav_FeatDescriptor* desc, const tav_Image* image) {
  if (!desc || !image) return TAV_E_INVALID_ARG;
  uint32_t st = TAV_OK;
  // The gradients come from the image given to init, not from this call's argument, which feeds
  // only the integral image.
  if (desc->gradientFlag && desc->image) st |= tav_FeatDescriptor_calSumEdgImageO(desc, desc->edge, desc->image);
  if (!desc->integral) {
    desc->integral = &desc->integralImage;
    uint32_t s = tav_Image_init(&desc->integralImage, image->width + 1, image->height + 1, nullptr, TAV_FMT_INT32);
    if (s == TAV_OK) s = tav_FeatDescriptor_calcIntegralImage(desc, &desc->integralImage, image);
    st |= s;
  }
  return st;
}

uint32_t tav_FeatDescriptor_normalizeKernel(float* kernel) {
  // The small addend in the divisor keeps an all-zero kernel at zero instead of dividing by zero.
  float sum = 0.0f;
  for (int32_t i = 0; i < 2 * kHalfTaps + 1; ++i) sum += kernel[i];
  const float inv = 1.0f / (sum + 1e-9f);
  for (int32_t i = 0; i < 2 * kHalfTaps + 1; ++i) kernel[i] *= inv;
  return TAV_OK;
}

uint32_t tav_FeatDescriptor_calSumEdgImageO(tav_FeatDescriptor* desc, tav_Image* unused, const tav_Image* image) {
  (void)unused;
  if (!desc || !image) return TAV_E_INVALID_ARG;
  const int32_t w = desc->width, h = desc->height;
  if (!gradientsReady(desc) || !hasSize(image, w, h)) return TAV_E_INVALID_ARG;
  const uint64_t n = (uint64_t)w * (uint64_t)h;
  // Two buffers of 4 * n bytes are needed; the limit keeps even their combined size within 32
  // bits.
  if (n * 8 > 0xffffffffu) return TAV_E_NO_MEMORY;
  float* B = (float*)tav_Heap2_malloc(desc->arena, (uint32_t)(n * sizeof(float)));
  float* T = (float*)tav_Heap2_malloc(desc->arena, (uint32_t)(n * sizeof(float)));
  if (!B || !T) {
    if (B) tav_Heap2_free(desc->arena, B);
    if (T) tav_Heap2_free(desc->arena, T);
    // Zeroing drops gradients left from an earlier call, so points describe as empty rather than
    // from stale data.
    clearGradients(desc);
    return TAV_E_NO_MEMORY;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = image->plane0 + (int64_t)y * image->pitch0;
    for (int32_t x = 0; x < w; ++x) B[(int64_t)y * w + x] = (float)row[x];
  }
  float kernel[2 * kHalfTaps + 1];
  for (int32_t i = 0; i <= kHalfTaps; ++i) {
    // The divisor 4.5 is 2 * sigma * sigma for a sigma of 1.5 pixels; the tap at offset 3 is
    // exp(-2), about 0.135 before normalisation.
    const float arg = (float)(-(i * i)) / 4.5f;
    const float t = (float)tav_RawDouble_exp((double)arg);
    kernel[kHalfTaps + i] = kernel[kHalfTaps - i] = t;
  }
  tav_FeatDescriptor_normalizeKernel(kernel);
  const int32_t r = tav_FloatBlur_cutKernel(kernel + kHalfTaps, kHalfTaps, 0.001953125f);
  // The cut is handed only the centre and right half, so the left half is mirrored from it before
  // the sum is brought back to 1.
  for (int32_t i = 1; i <= kHalfTaps; ++i) kernel[kHalfTaps - i] = kernel[kHalfTaps + i];
  tav_FeatDescriptor_normalizeKernel(kernel);
  tav_FloatBlur_separable(B, B, T, w, h, kernel + kHalfTaps, r);

  float* G = (float*)desc->gradients.plane0;
  // Border pixels lack a neighbour for the central difference and are skipped, so they keep the
  // zeros written by init.
  for (int32_t y = 1; y <= h - 2; ++y) {
    const float* b = B + (int64_t)y * w;
    float* g = G + (int64_t)y * 2 * w;
    for (int32_t x = 1; x <= w - 2; ++x) {
      float gx = b[x + 1] - b[x - 1];
      float gy = b[x + w] - b[x - w];
      float base = 0.0f;
      // Two folds bring the vector into the first quadrant, with base holding the angle removed: a
      // half turn if gy is negative, then a quarter turn if gx is. For (-3, -4) the first gives
      // (3, 4) and base pi.
      if (gy < 0) {
        gx = -gx;
        gy = -gy;
        base = 3.1415927f;
      }
      float t = gy;
      if (gx < 0) {
        t = -gx;
        gx = gy;
        base += 1.5707964f;
      }
      const float s = gx + t;
      const float q = t / (s + 1e-9f);
      // A cubic in q = t / (gx + t) stands in for the arctangent: it gives 0 at q = 0, pi/4 at 0.5
      // and pi/2 at 1. For (3, 4) it yields 0.924 where the exact angle is 0.927.
      const float dir = -1.5020854f * q * q * q + 2.2531283f * q * q + 0.8197536f * q + base;
      // Approximates the length without a square root: (3, 4) gives 0.4269 * 7 + 0.5074 * 4, about
      // 5.02.
      const float mag = 0.4269444f * s + 0.5073788f * (gx > t ? gx : t);
      g[2 * x] = mag;
      g[2 * x + 1] = dir;
    }
  }
  tav_Heap2_free(desc->arena, T);
  tav_Heap2_free(desc->arena, B);
  return TAV_OK;
}

// Each cell holds the sum of all pixels above and to the left of it, so dst is one larger each way
// and its first row and column are zero. For rows 1 2 and 3 4 the last cell is 3 + 7 = 10. Sums
// wrap modulo 2^32, which cancels in box differences whose true value fits.
uint32_t tav_FeatDescriptor_calcIntegralImage(tav_FeatDescriptor* desc, tav_Image* dst, const tav_Image* src) {
  (void)desc;
  if (!dst || !src || !hasSize(dst, src->width + 1, src->height + 1) || (src->width > 0 && src->height > 0 && !src->plane0))
    return TAV_E_INVALID_ARG;
  const int32_t w = src->width, h = src->height, stride = w + 1;
  uint32_t* I = (uint32_t*)dst->plane0;
  for (int32_t x = 0; x <= w; ++x) I[x] = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = src->plane0 + (int64_t)y * src->pitch0;
    uint32_t* prev = I + (int64_t)y * stride;
    uint32_t* cur = prev + stride;
    cur[0] = 0;
    uint32_t rowSum = 0;
    for (int32_t x = 0; x < w; ++x) {
      rowSum += row[x];
      cur[x + 1] = prev[x + 1] + rowSum;
    }
  }
  return TAV_OK;
}

// Builds 24 summed tables at once, interleaved per pixel, one for each direction sector. Row 0 and
// column 0 must be zeroed first because the recurrence reads them.
uint32_t tav_FeatDescriptor_calSumEdgImage(tav_FeatDescriptor* desc, tav_Image* dst, const tav_Image* src) {
  (void)desc;
  if (!dst || !src || src->width <= 0 || src->height <= 0 || !src->plane0) return TAV_E_INVALID_ARG;
  const int32_t w = src->width, h = src->height;
  if (!hasSize(dst, 24 * w, h)) return TAV_E_INVALID_ARG;
  const int64_t stride = (int64_t)24 * w;
  uint32_t* E = (uint32_t*)dst->plane0;
  for (int64_t k = 0; k < stride; ++k) E[k] = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t c = 0; c < 24; ++c) E[y * stride + c] = 0;
  if (h < 3) return TAV_OK;
  const uint8_t* S = src->plane0;  // read with a row stride of w bytes
  for (int32_t y = 1; y <= h - 2; ++y)
    for (int32_t x = 1; x <= w - 2; ++x) {
      const int64_t at = (int64_t)y * w + x;
      const int32_t dx0 = (int32_t)S[at + 1] - (int32_t)S[at - 1];
      const int32_t dy0 = (int32_t)S[at + w] - (int32_t)S[at - w];
      int32_t dx = dx0, dy = dy0;
      // Both differences are shrunk together until they fit the table's -16..15 range, which
      // roughly keeps the direction: (200, -40) becomes (50, -10), then (12, -3).
      while (dx + 16 < 0 || dx + 16 > 31 || dy + 16 < 0 || dy + 16 > 31) {
        dx >>= 2;
        dy >>= 2;
      }
      const int32_t bin = tav_FeatDescriptor_directionTable[(dy + 16) * 33 + (dx + 16)];
      const int32_t ax = dx0 < 0 ? -dx0 : dx0, ay = dy0 < 0 ? -dy0 : dy0;
      // Uses the unshrunk differences. This integer length estimate is 123 times the true length
      // along an axis: (10, 0) gives 720 + 510 = 1230.
      const uint32_t mag = (uint32_t)(72 * (ax > ay ? ax : ay) + 51 * (ax + ay));
      uint32_t* cur = E + y * stride + (int64_t)x * 24;
      const uint32_t* up = cur - stride;
      const uint32_t* left = cur - 24;
      const uint32_t* upLeft = up - 24;
      // The upper-left sum is contained in both the upper and the left one, so it is subtracted
      // once.
      for (int32_t c = 0; c < 24; ++c) cur[c] = up[c] + left[c] - upLeft[c];
      cur[bin] += mag;
    }
  return TAV_OK;
}

// Works in two passes over the gradients: a circular one finds the orientation, then a square one
// fills the cells in the frame turned by it. Without gradients it still succeeds, with all 128
// values zero.
uint32_t tav_FeatDescriptor_getFeat6(tav_FeatDescriptor* desc, tav_FeatVector* vec, int32_t x, int32_t y,
                                     int32_t scale) {
  if (!desc || !vec) return TAV_E_INVALID_ARG;
  int32_t* out = vec->w;
  // Rounds Q15 to the nearest pixel, so 1.5 (49152) becomes 2. This centre only places the
  // windows; the cell coordinates use the exact position.
  const int32_t cx = (int32_t)(((int64_t)x + 16384) >> 15), cy = (int32_t)(((int64_t)y + 16384) >> 15);
  out[TAV_FEATVEC_X] = x;
  out[TAV_FEATVEC_Y] = y;
  out[TAV_FEATVEC_SCALE] = scale;
  out[TAV_FEATVEC_W165] = 128;
  out[TAV_FEATVEC_W166] = 128;
  const int32_t w = desc->width, h = desc->height;
  const bool have = gradientsReady(desc);
  const float* G = have ? (const float*)desc->gradients.plane0 : nullptr;
  // Gives half-open ranges clipped to the interior pixels that have gradients. A point far outside
  // the image yields an empty range.
  auto window = [&](int32_t R, int32_t& c0, int32_t& c1, int32_t& r0, int32_t& r1) {
    const int64_t a0 = (int64_t)cx - R, a1 = (int64_t)cx + R + 1, b0 = (int64_t)cy - R, b1 = (int64_t)cy + R + 1;
    c0 = (int32_t)(a0 > 1 ? a0 : 1);
    c1 = (int32_t)(a1 < w - 1 ? a1 : w - 1);
    r0 = (int32_t)(b0 > 1 ? b0 : 1);
    r1 = (int32_t)(b1 < h - 1 ? b1 : h - 1);
    if (!have) c1 = c0;  // nothing to gather
  };

  // Orientation histogram.
  float hist[64] = {0};
  // The scale is sigma times 4096, so the radius is 5 sigma: sigma 2 gives 8192 * 5 >> 12 = 10
  // pixels.
  const int32_t R = (int32_t)(((int64_t)scale * 5) >> 12);
  int32_t c0, c1, r0, r1;
  window(R, c0, c1, r0, r1);
  const int64_t R2sq = (int64_t)R * R;
  for (int32_t r = r0; r < r1; ++r)
    for (int32_t c = c0; c < c1; ++c) {
      const int64_t dc = c - cx, dr = r - cy;
      if (dc * dc + dr * dr > R2sq) continue;
      const float* g = G + (int64_t)r * 2 * w + 2 * c;
      // The factor is 64 / (2 pi), so direction pi falls in bin 32; the mask folds a full turn
      // back to bin 0.
      const int32_t bin = truncSat((double)g[1] * 10.185916357881302) & 63;
      hist[bin] += g[0];
    }
  // Circular three-bin sums, repeated four times, smooth the histogram. The copy is needed so that
  // each sum reads values from before the pass. The gain of 81 is left in, as only the peak's
  // position is used.
  for (int32_t pass = 0; pass < 4; ++pass) {
    float prev[64];
    for (int32_t i = 0; i < 64; ++i) prev[i] = hist[i];
    for (int32_t i = 0; i < 64; ++i) hist[i] = prev[(i + 63) & 63] + prev[i] + prev[(i + 1) & 63];
  }
  int32_t p = 0;
  int32_t m = truncSat(hist[0]);
  for (int32_t i = 1; i < 64; ++i)
    if (hist[i] > (float)m) {
      m = truncSat(hist[i]);
      p = i;
    }
  const float hm = hist[(p + 63) & 63], hp = hist[(p + 1) & 63];
  // Fits a parabola through the peak and its neighbours. With m = 10, hm = 6 and hp = 8 the offset
  // is -1 / -6 = 0.167, towards the larger neighbour. A flat top has div 0 and no offset.
  const float div = hm + hp - 2.0f * (float)m;
  const float o = div != 0.0f ? (hm - hp) * 0.5f / div : 0.0f;
  // Adding 0.5 moves to the bin's centre, and a bin spans 5.625 degrees: peak 16 with offset 0.167
  // gives 93.
  int32_t orient = truncSat((double)(((float)p + o + 0.5f) * 5.625f));
  // Whole turns are removed as the repeated additions or subtractions of 360 would.
  if (orient < 0) orient += (int32_t)((((int64_t)-orient + 359) / 360) * 360);
  // 360 itself is kept and 720 becomes 360, while 361 becomes 1.
  if (orient > 360) orient -= (int32_t)((((int64_t)orient - 1) / 360) * 360);
  out[TAV_FEATVEC_ORIENT] = orient;

  // Descriptor in the turned frame.
  for (int32_t k = 0; k < kValues; ++k) out[k] = 0;
  const float a = (float)((double)orient * 0.017453292519943295);
  // Converts pixels to cells: a cell is 6 sigma wide, so the whole grid spans 24 sigma.
  const float k = 682.6667f / (float)scale;
  const float ks = (float)(tav_RawDouble_sin((double)a) * (double)k);
  const float kc = (float)(tav_RawDouble_cos((double)a) * (double)k);
  // A half-width of 14.4 sigma reaches past the grid's own 12, since the turned grid sticks out of
  // an upright square of its size.
  const int32_t Rd = truncSat((double)scale * 0.003515625 + 0.5);
  window(Rd, c0, c1, r0, r1);
  const float x0 = (float)x / 32768.0f, y0 = (float)y / 32768.0f;
  for (int32_t r = r0; r < r1; ++r) {
    const float dyr = y0 - (float)r, dxc = x0 - (float)c0;
    // u and v are the turned offset from the pixel to the point, in cells. One column to the right
    // lowers dxc by 1, hence the steps of -kc and +ks in the loop. Pixels ahead along the
    // orientation have negative u and land in the low columns.
    float u = ks * dyr + kc * dxc;
    float v = kc * dyr - ks * dxc;
    const float* g = G ? G + (int64_t)r * 2 * w : nullptr;
    for (int32_t c = c0; c < c1; ++c, u -= kc, v += ks) {
      // The negated comparisons also reject NaN, which a scale of 0 produces, so the conversions
      // below see only values from 0 to under 4.
      if (!(u >= -2.0f) || !(v >= -2.0f)) continue;
      const float uu = u + 2.0f, vv = v + 2.0f;
      if (!(uu < (float)kCells) || !(vv < (float)kCells)) continue;
      // Adding 2 before truncating makes the cast round down; casting u directly would merge the
      // two cells around zero.
      const int32_t col = (int32_t)uu, row = (int32_t)vv;
      const float d = a - g[2 * c + 1];
      double bd = (double)d * 1.2732395447351628;
      // Adding a full turn before truncation keeps negative differences in their own bins: -0.5
      // becomes 7.5 and bin 7, not 0. An orientation of pi/2 against a direction of pi gives -2 +
      // 8 = 6.
      if (d < 0) bd += 8.0;
      const int32_t bin = truncSat(bd) & (kBins - 1);
      int32_t& cell = out[row * 32 + col * 8 + bin];
      // Each magnitude is truncated before it is added, so one below 1 counts as nothing. The
      // unsigned sum makes overflow wrap instead of being undefined.
      cell = (int32_t)((uint32_t)cell + (uint32_t)truncSat((double)g[2 * c]));
    }
  }
  return TAV_OK;
}

// Scales the values to length 32768, caps the large ones and scales again to length 255, so that a
// few strong gradients cannot dominate. Raw values 3 and 4 become 19660 and 26214, both cap at
// 6553 and end as 180.
uint32_t tav_FeatVector_normalize(tav_FeatVector* vec) {
  if (!vec) return TAV_E_INVALID_ARG;
  int32_t* v = vec->w;
  double sum = 0;
  for (int32_t k = 0; k < kValues; ++k) sum += (double)v[k] * (double)v[k];
  // The addend keeps an empty descriptor from dividing by zero; its values stay 0.
  double n = tav_RawDouble_sqrt(sum) + 1e-9;
  for (int32_t k = 0; k < kValues; ++k) {
    v[k] = truncSat((double)v[k] * 32768.0 / n);
    // The cap is 0.2 of the full length.
    if ((double)v[k] >= 6553.6) v[k] = 6553;
  }
  sum = 0;
  for (int32_t k = 0; k < kValues; ++k) sum += (double)v[k] * (double)v[k];
  n = tav_RawDouble_sqrt(sum) + 1e-9;
  for (int32_t k = 0; k < kValues; ++k) v[k] = truncSat((double)v[k] * 255.0 / n);
  for (int32_t word = 0; word < 32; ++word) {
    uint32_t bits = 0;
    for (int32_t j = 0; j < 32; ++j) {
      const int32_t p = 32 * word + j;
      const int32_t a = tav_FeatDescriptor_pairTable[2 * p], b = tav_FeatDescriptor_pairTable[2 * p + 1];
      // Compares the final scaled values, so this must follow the second scaling. Ties set the
      // bit, which gives an empty descriptor a code of all ones.
      bits = (bits << 1) | (v[a] <= v[b] ? 1u : 0u);
    }
    v[TAV_FEATVEC_CODE + word] = (int32_t)bits;
  }
  v[TAV_FEATVEC_STATE] = 2;
  return TAV_OK;
}

}  // extern "C"
