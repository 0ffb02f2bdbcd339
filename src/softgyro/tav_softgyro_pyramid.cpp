// Pyramid build of the soft gyro: level 0 normalised (or tone-mapped), the
// levels below by 2:1 reductions, and the coarsest level prepared for the
// global search (local contrast, or an INT32 band-pass image).
#include "foundation/tav_raw_double.h"
#include "softgyro/tav_softgyro.h"
#include "softgyro/tav_softgyro_feat_pnt_list.h"
#include "softgyro/tav_softgyro_util.h"

namespace {

// Mean and deviation of level 0 and the tone-map table.
void measureToneMap(tav_SoftGyro* sg, const tav_Image* img) {
  const int32_t w = img->width, h = img->height;
  const int64_t n = (int64_t)w * h;
  int64_t mean = 0, meanSq = 0;
  // Small images divide the totals once. From 65536 pixels up each row mean is truncated before
  // averaging, so the result can come out lower: two rows averaging 10.5 and 11.5 would give (10 +
  // 11) / 2 = 10 by rows, but 11 from the totals.
  if (n > 0 && n < 65536) {
    uint64_t s = 0, q = 0;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* r = img->plane0 + (int64_t)y * img->pitch0;
      for (int32_t x = 0; x < w; ++x) s += r[x], q += (uint32_t)r[x] * r[x];
    }
    mean = (int64_t)(s / (uint64_t)n);
    meanSq = (int64_t)(q / (uint64_t)n);
  } else if (n > 0) {
    // Per-row means, averaged over the rows.
    int64_t sm = 0, sq = 0;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* r = img->plane0 + (int64_t)y * img->pitch0;
      uint64_t s = 0, q = 0;
      for (int32_t x = 0; x < w; ++x) s += r[x], q += (uint32_t)r[x] * r[x];
      sm += (int64_t)(s / (uint64_t)w);
      sq += (int64_t)(q / (uint64_t)w);
    }
    mean = sm / h;
    meanSq = sq / h;
  }
  const int64_t var = meanSq - mean * mean;
  int32_t dev = var > 0 ? tav_isqrt((int32_t)var) : 0;
  int32_t gain;
  // A flat image would divide by 0; the pair 1 and 16384 is what the other branch gives for a
  // deviation of 1.
  if (dev <= 0) {
    dev = 1;
    gain = 16384;
  } else {
    gain = 32768 / (2 * dev);
  }
  sg->toneMean = (int32_t)mean;
  sg->toneDeviation = dev;
  for (int32_t v = 0; v < 256; ++v) sg->toneTable[v] = tav_SoftGyroUtil_normValue(v, (int32_t)mean, gain);
}

// Normalised Gaussian taps exp(-i^2 / d), i = -r..r, the centre taking the
// remainder so that they sum to 1.
void gaussTaps(double* g, int32_t r, double d) {
  double sum = 0;
  for (int32_t i = -r; i <= r; ++i) sum += g[i + r] = tav_RawDouble_exp(-(double)(i * i) / d);
  double rest = 0;
  for (int32_t i = -r; i <= r; ++i) {
    g[i + r] /= sum;
    if (i != 0) rest += g[i + r];
  }
  g[r] = 1.0 - rest;
}

int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Works in two passes: a 9x9 Gaussian reduction of src into out, then the subtraction of a 7x7
// Gaussian average, which leaves signed detail. out keeps its size but is set up again as INT32,
// so its former pixels are lost and src must be another image.
uint32_t buildBandPass(tav_SoftGyro* sg, tav_Image* out, const tav_Image* src) {
  const int32_t W = out->width, H = out->height;
  if (W <= 0 || H <= 0) return TAV_E_INVALID_ARG;
  // The sampling pitch comes from the widths and serves both axes: 66 columns over 32 give 2.
  const int32_t s = src->width / W;
  uint32_t st = tav_Image_init(out, W, H, nullptr, TAV_FMT_INT32);
  if (st) return st;
  double g[9], hh[7];
  gaussTaps(g, 4, 8.0);
  gaussTaps(hh, 3, 4.5);
  for (int32_t y = 0; y < H; ++y) {
    int32_t* o = (int32_t*)(out->plane0 + (int64_t)y * out->pitch0);
    for (int32_t x = 0; x < W; ++x) {
      double acc = 0;
      for (int32_t j = -4; j <= 4; ++j) {
        const uint8_t* r = src->plane0 + (int64_t)clampi(y * s + j, 0, src->height - 1) * src->pitch0;
        for (int32_t i = -4; i <= 4; ++i) acc += g[i + 4] * g[j + 4] * r[clampi(x * s + i, 0, src->width - 1)];
      }
      // The factor 81 keeps fraction bits that whole grey levels would lose; the largest value is
      // 81 * 255 = 20655.
      o[x] = (int32_t)(81.0 * acc + 0.5);
    }
  }
  // The second pass overwrites out in place, so it must read its neighbours from an unchanged
  // copy.
  tav_Image copy;
  tav_construct_Image(&copy, sg->arena);
  st = tav_Image_copy(&copy, out);
  if (st) return st;
  for (int32_t y = 0; y < H; ++y) {
    int32_t* o = (int32_t*)(out->plane0 + (int64_t)y * out->pitch0);
    for (int32_t x = 0; x < W; ++x) {
      double acc = 0, wsum = 0;
      for (int32_t j = -3; j <= 3; ++j) {
        if (y + j < 0 || y + j >= H) continue;
        const int32_t* r = (const int32_t*)(copy.plane0 + (int64_t)(y + j) * copy.pitch0);
        for (int32_t i = -3; i <= 3; ++i) {
          if (x + i < 0 || x + i >= W) continue;
          const double w = hh[i + 3] * hh[j + 3];
          acc += w * r[x + i];
          wsum += w;
        }
      }
      // Taps outside the image were skipped, so dividing by the weight actually used keeps border
      // averages on the same scale as inner ones.
      o[x] -= (int32_t)(acc / wsum);
    }
  }
  tav_Image_init(&copy, 0, 0, nullptr, TAV_FMT_NONE);
  return TAV_OK;
}

}  // namespace

extern "C" {

uint32_t tav_SoftGyro_buildPyramid(tav_SoftGyro* sg, tav_Image* pyr, int32_t L) {
  if (!sg || !pyr || L < 1) return TAV_E_INVALID_ARG;
  uint32_t st = 0;
  if (!sg->toneMap) {
    // Normalising must come first, since each level is reduced from the one above it. The minimum
    // deviation of 16 limits the gain to 32768 / 32 = 1024.
    if (sg->normalize) st |= tav_SoftGyroUtil_normalizeImage(&pyr[0], &pyr[0], nullptr, nullptr, 16, sg->executor);
    for (int32_t k = 1; k < L; ++k) st |= tav_SoftGyroUtil_shrink2ForMvecDetect(&pyr[k], &pyr[k - 1], sg->executor);
  } else {
    measureToneMap(sg, &pyr[0]);
    for (int32_t k = 1; k < L; ++k) st |= tav_SoftGyroUtil_shrink2ForMvecDetect(&pyr[k], &pyr[k - 1], sg->executor);
    // Only the coarsest level goes through the table; the finer ones keep their plain luminance.
    tav_Image* c = &pyr[L - 1];
    for (int32_t y = 0; y < c->height; ++y) {
      uint8_t* r = c->plane0 + (int64_t)y * c->pitch0;
      for (int32_t x = 0; x < c->width; ++x) r[x] = (uint8_t)sg->toneTable[r[x]];
    }
  }
  if (!sg->bandPass) {
    if (sg->globalSearchMode != 0) st |= tav_SoftGyro_localContrast(&pyr[L - 1]);
  } else if (L >= 2) {
    // The band-pass samples level L - 2 and replaces the coarsest level, hence the need for two
    // levels.
    st |= buildBandPass(sg, &pyr[L - 1], &pyr[L - 2]);
  }
  return st;
}

}  // extern "C"
