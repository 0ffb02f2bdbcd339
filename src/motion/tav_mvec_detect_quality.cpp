// Quality measures of the block-matching motion detector: spread and match
// weights of the base points, block differences and mean differences after
// motion compensation, and the texture anisotropy of the base frame.
#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "motion/tav_mvec_detect.h"
#include "motion/tav_mvec_detect_internal.h"

namespace {

inline int32_t absI(int32_t v) { return v < 0 ? -v : v; }

int32_t clampI32(int64_t v) {
  return (int32_t)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

inline uint8_t px(const tav_Image* img, int32_t x, int32_t y) {
  return img->plane0[(int64_t)y * img->pitch0 + x];
}

// Sum of the 2x2 block with top-left (x, y).
int32_t quad(const tav_Image* img, int32_t x, int32_t y) {
  return px(img, x, y) + px(img, x + 1, y) + px(img, x, y + 1) + px(img, x + 1, y + 1);
}

// The begun test has to come first, because the other two read the pyramids. Sizes are not
// compared here; callers that need equal sizes test them themselves.
bool levelZeroPair(const tav_MvecDetect* d) {
  return tav_MvecDetect_begun(d) && tav_MvecDetect_isUint8(&d->basePyramid[0]) &&
         tav_MvecDetect_isUint8(&d->inputPyramid[0]);
}

// (x, y) through the working motion with a rounding constant of its own for
// the Q15 affine records.
void mapRounded(const tav_MvecDetect* d, int32_t x, int32_t y, int32_t rounding, int32_t* ox,
                int32_t* oy) {
  // Model 7 keeps its record in software doubles, so it goes through its own trans and the
  // rounding argument has no effect.
  if (d->modelCode == 7) {
    d->record.trans(d->workMvec, ox, oy, x, y);
    return;
  }
  // Sums are 64-bit and clamped, so a far-off point stays far off instead of wrapping back into
  // the image as it could in tav_Mvec6F32_trans.
  const int32_t* m = ((const tav_Mvec6F32*)d->workMvec)->m;
  *ox = clampI32(((int64_t)m[0] * x + (int64_t)m[1] * y + m[2] + rounding) >> 15);
  *oy = clampI32(((int64_t)m[3] * x + (int64_t)m[4] * y + m[5] + rounding) >> 15);
}

}  // namespace

extern "C" {

int32_t tav_MvecDetect_calcFeatSum(const tav_MvecDetect* d) {
  // 65535 stands for "no measure": an image is missing or the level-0 sizes differ.
  if (!levelZeroPair(d) || d->basePyramid[0].width != d->inputPyramid[0].width ||
      d->basePyramid[0].height != d->inputPyramid[0].height)
    return 65535;
  return d->spread;
}

int32_t tav_MvecDetect_calcFeatRelSum(const tav_MvecDetect* d) {
  if (!tav_MvecDetect_begun(d) || !tav_MvecDetect_isUint8(&d->inputPyramid[0])) return 65535;
  // With a single level the weights are not consulted and the sum is 0.
  if (d->levelCount < 2) return 0;
  const tav_FeatPntList* l = &d->baseFeats[0];
  int64_t sum = 0;
  for (int32_t i = 0; i < l->count; ++i) sum += l->points[i].weight;
  return clampI32(sum);
}

int32_t tav_MvecDetect_calcDiff(const tav_MvecDetect* d, const int32_t* rect) {
  if (!rect || !levelZeroPair(d)) return 0;
  const tav_Image* base = &d->basePyramid[0];
  const tav_Image* input = &d->inputPyramid[0];
  int32_t largest = 0;
  // rect is left, top, right, bottom with the last two exclusive. The 64-bit counters keep the
  // step of 4 from overflowing near the int32 limit.
  for (int64_t y = rect[1]; y < rect[3]; y += 4)
    for (int64_t x = rect[0]; x < rect[2]; x += 4) {
      const int32_t bx = (int32_t)x - 2, by = (int32_t)y - 2;
      // The 4x4 block covers x - 2 to x + 1. Blocks that leave either image are skipped, so they
      // cannot raise the maximum.
      if (bx < 0 || bx >= base->width - 4 || by < 0 || by >= base->height - 4) continue;
      int32_t X, Y;
      mapRounded(d, (int32_t)x, (int32_t)y, 16384, &X, &Y);
      const int32_t ix = X - 2, iy = Y - 2;
      if (ix < 0 || ix >= input->width - 4 || iy < 0 || iy >= input->height - 4) continue;
      int32_t v = 0;
      // Differences are taken between 2x2 sums, so opposite pixel errors within a quad cancel. A
      // uniform difference of 10 gives 40 per quad, 160 in total and 10 after the shift by 4.
      for (int32_t qy = 0; qy < 4; qy += 2)
        for (int32_t qx = 0; qx < 4; qx += 2)
          v += absI(quad(base, bx + qx, by + qy) - quad(input, ix + qx, iy + qy));
      v >>= 4;
      if (v > largest) largest = v;
    }
  // With the default scale of 32768 the factor is 256 and the shift by 8 undoes it, so the largest
  // block difference is returned unchanged.
  return clampI32(((int64_t)(d->strengthScale >> 7) * largest) >> 8);
}

int32_t tav_MvecDetect_calcHighFreq(const tav_MvecDetect* d) {
  if (!tav_MvecDetect_begun(d) || !tav_MvecDetect_isUint8(&d->basePyramid[0])) return 0;
  const tav_Image* img = &d->basePyramid[0];
  const int32_t w = img->width, h = img->height;
  if (h <= 2) return 0;
  // The sampling step grows with the image to hold the sample count near 128: 320x240 gives 76241
  // >> 7 = 595 and a step of 24, which visits 14 x 10 points.
  int32_t s = tav_isqrt(clampI32(((int64_t)(w - 1) * (h - 1)) >> 7));
  // A step of 0 would never end the loops below.
  if (s == 0) s = 1;
  // Second differences across rows, columns and both diagonals: the two
  // outer lines of the 3x3 neighbourhood (its other six pixels) minus twice
  // the middle line through the centre.
  int64_t sums[4] = {0, 0, 0, 0};
  for (int32_t y = 1; y < h - 1; y += s)
    for (int32_t x = 1; x < w - 1; x += s) {
      int32_t all = 0;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) all += px(img, x + dx, y + dy);
      const int32_t c = px(img, x, y);
      const int32_t lines[4] = {
          px(img, x - 1, y) + c + px(img, x + 1, y),
          px(img, x, y - 1) + c + px(img, x, y + 1),
          px(img, x - 1, y - 1) + c + px(img, x + 1, y + 1),
          px(img, x + 1, y - 1) + c + px(img, x - 1, y + 1),
      };
      // all already contains the middle line once, so subtracting it three times leaves the outer
      // lines minus twice the middle. The added 1 keeps the sums of a flat image equal and above
      // zero.
      for (int k = 0; k < 4; ++k) sums[k] += absI(all - 3 * lines[k]) + 1;
    }
  int64_t lo = sums[0], hi = sums[0];
  for (int k = 1; k < 4; ++k) {
    if (sums[k] < lo) lo = sums[k];
    if (sums[k] > hi) hi = sums[k];
  }
  // Ratio of the strongest to the weakest direction in 1/256: about 256 means no preferred
  // direction, larger means stripes or edges along one. The 1 in the divisor covers an image too
  // narrow to give samples.
  return clampI32((hi << 8) / (lo + 1));
}

uint32_t tav_MvecDetect_calcYDiff(tav_MvecDetect* d, int32_t* out) {
  if (!d || !out) return TAV_E_INVALID_ARG;
  if (!levelZeroPair(d) || d->basePyramid[0].width != d->inputPyramid[0].width ||
      d->basePyramid[0].height != d->inputPyramid[0].height)
    return TAV_E_INVALID_STATE;
  const tav_Image* base = &d->basePyramid[0];
  const tav_Image* input = &d->inputPyramid[0];
  const int32_t hw = base->width / 2, hh = base->height / 2;
  tav_Image diff;
  tav_construct_Image(&diff, d->arena);
  uint32_t st = tav_Image_init(&diff, hw, hh, nullptr, TAV_FMT_UINT8);
  if (st != TAV_OK) return st == TAV_E_INVALID_ARG ? st : TAV_E_NO_MEMORY;
  int64_t sum = 0;
  for (int32_t j = 0; j < hh; ++j) {
    uint8_t* row = diff.plane0 + (int64_t)j * diff.pitch0;
    for (int32_t i = 0; i < hw; ++i) {
      // Each cell of diff stands for one 2x2 block of the base, so the sums below run over a
      // half-size image.
      const int32_t x = 2 * i, y = 2 * j;
      int32_t X, Y;
      mapRounded(d, x, y, 16386, &X, &Y);
      int32_t v = 0;
      // A cell whose mapped block leaves the input stays 0 but still counts in the average.
      if (X >= 0 && X < input->width - 1 && Y >= 0 && Y < input->height - 1) {
        for (int32_t dy = 0; dy < 2; ++dy)
          for (int32_t dx = 0; dx < 2; ++dx)
            v += absI((int32_t)px(base, x + dx, y + dy) - (int32_t)px(input, X + dx, Y + dy));
        // Four differences divided by 8 give half their mean, at most 127, which fits the UINT8
        // cell: a difference of 20 at each pixel is stored as 10.
        v >>= 3;
      }
      row[i] = (uint8_t)v;
      sum += v;
    }
  }
  // Average cell in 1/256 units. Dividing by the width before the shift keeps the numbers small at
  // the price of a truncated fraction.
  out[0] = hw > 0 && hh > 0 ? clampI32(((sum / hw) << 8) / hh) : 0;
  int64_t peak = 0;
  // Whole 6x6 tiles without overlap; leftover cells at the right and bottom edges do not enter the
  // peak.
  for (int32_t ty = 0; ty + 6 <= hh; ty += 6)
    for (int32_t tx = 0; tx + 6 <= hw; tx += 6) {
      int64_t t = 0;
      for (int32_t y = ty; y < ty + 6; ++y)
        for (int32_t x = tx; x < tx + 6; ++x) t += diff.plane0[(int64_t)y * diff.pitch0 + x];
      if (t > peak) peak = t;
    }
  // The strongest tile as a mean over its 36 cells, in the same 1/256 units as out[0].
  out[1] = clampI32(peak * 256 / 36);
  out[2] = 0;
  // diff gets this closing call after use; a return added after the successful init has to make it
  // too.
  tav_Image_init(&diff, 0, 0, nullptr, TAV_FMT_NONE);
  return TAV_OK;
}

}  // extern "C"
