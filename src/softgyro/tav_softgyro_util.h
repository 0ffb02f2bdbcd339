// Stateless helpers of the soft gyro: working-resolution geometry (shrink
// ratio, pyramid level count, motion conversion between input and working
// resolution, motion rescaling between levels, image shift to rotation) and
// the image steps that feed tracking (frame to luminance, contrast
// normalisation, 2:1 reduction). The image steps may fork row bands onto a
// tav_ParallelExecutor; with none they run in the calling thread.
#pragma once
#include <cstdint>

#include "foundation/tav_parallel_executor.h"
#include "image/tav_image.h"
#include "motion/tav_mvec8_real.h"

extern "C" {

// Largest r >= 2 with (w / r) * (h / r) >= target, or 1 when the target is
// above (w / 2) * (h / 2). A target of 0 or below is refused (ratio 1).
uint32_t tav_SoftGyroUtil_calcShrinkRatio(uint32_t* ratio, int32_t target, int32_t width, int32_t height);
// Number of halvings k with (w >> i) * (h >> i) >= minimum for every i < k.
uint32_t tav_SoftGyroUtil_calcResoNum(uint32_t* levels, int32_t minimum, int32_t width, int32_t height);
// direction != 0: input to working resolution (S^-1 in S), 0: working to
// input (S in S^-1), S = [[s, 0, left], [0, s, top], [0, 0, 1]]; normalised.
uint32_t tav_SoftGyroUtil_similarTransform(tav_Mvec8Real* out, const tav_Mvec8Real* in, const int32_t* rect,
                                           uint32_t direction, double scale);
uint32_t tav_SoftGyroUtil_scaleMvec(double aov, tav_Mvec8Real* out, const tav_Mvec8Real* in, int32_t width0,
                                    int32_t height0, int32_t level0, int32_t width1, int32_t height1,
                                    int32_t level1, int32_t modelType);
uint32_t tav_SoftGyroUtil_shift8R(tav_Mvec8Real* out, const tav_Mvec8Real* in, int32_t width, int32_t height,
                                  double dx, double dy, double aov);
// step: Q15 distance in input pixels between neighbouring working pixels.
uint32_t tav_SoftGyroUtil_shrinkImage(tav_Image* dst, const tav_Image* src, const int32_t* rect, int32_t step,
                                      tav_ParallelExecutor* executor);
uint32_t tav_SoftGyroUtil_normalizeImage(tav_Image* dst, const tav_Image* src, int32_t* mean, int32_t* deviation,
                                         int32_t minDeviation, tav_ParallelExecutor* executor);
uint32_t tav_SoftGyroUtil_shrink2ForMvecDetect(tav_Image* dst, const tav_Image* src,
                                               tav_ParallelExecutor* executor);

// Internal helpers.
void tav_SoftGyroUtil_multMatrix3(double* dst, const double* a, const double* b);
void tav_SoftGyroUtil_rotationFromAngles(double* rot, double a, double b, double c);
// out.m = f K R K^-1 for K = [[f, 0, cx], [0, f, cy], [0, 0, 1]] (angles untouched).
void tav_SoftGyroUtil_rotationToHomography(tav_Mvec8Real* out, const double* rot, double f, double cx, double cy);
// Mapping of one byte by mean and gain: (gain * 128 * (v - mean)) >> 15, clamped around 128.
static inline uint8_t tav_SoftGyroUtil_normValue(int32_t v, int32_t mean, int32_t gain) {
  // 64 bits: a mean given by the caller may lie far outside 0..255.
  int64_t t = ((int64_t)gain * 128 * ((int64_t)v - mean)) >> 15;
  return (uint8_t)(t < -128 ? 0 : t >= 128 ? 255 : t + 128);
}

}  // extern "C"
