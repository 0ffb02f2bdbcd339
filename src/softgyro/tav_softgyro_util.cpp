// Soft gyro geometry helpers and image steps.
#include "softgyro/tav_softgyro_util.h"

#include "foundation/tav_raw_double.h"
#include "image/tav_image_color.h"
#include "image/tav_image_shrink.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Focal length in pixels, from half the image diagonal and half the angle aov, which is in degrees
// across the diagonal. For 640x480 and 90 degrees this is 400 / tan(45°) = 400.
double focalOf(int32_t width, int32_t height, double aov) {
  double w = width, h = height;
  return 0.5 * tav_RawDouble_sqrt(w * w + h * h) / tav_RawDouble_tan(aov * kPi / 360.0);
}

// Formats whose plane0 is read as one luminance byte per pixel, so the image steps can index it
// directly.
bool isYPlane(uint32_t format) {
  return format == TAV_FMT_UINT8 || tav_Image_isYuvPlanar(format) || tav_Image_isYuvSemiplanar(format) ||
         tav_Image_isYvuSemiplanar(format);
}

// Row band of one image step.
struct BandTask {
  // Rows row0 up to but excluding row1 of dst belong to the band; x0 and y0 are the origin of the
  // sampled area in src.
  tav_Image* dst;
  const tav_Image* src;
  int32_t x0, y0;
  int32_t row0, row1;
};

// One band of a whole-step shrink with the sampling rules of the plain
// (unbanded) luminance shrink, so that a pool changes no result: f = 2 the
// mean of the cell's diagonal pair, f = 3 and 4 the corners of the even
// sub-grid, f >= 5 the cell's first sample.
uint32_t shrinkTask(void* arg, int32_t f) {
  // Makes no range check: the caller must ensure that dst->width * f columns and row1 * f rows
  // from the origin exist in src.
  const BandTask* t = (const BandTask*)arg;
  const int32_t w = t->dst->width;
  const int32_t pitch = t->src->pitch0;
  for (int32_t y = t->row0; y < t->row1; ++y) {
    const uint8_t* s0 = t->src->plane0 + (int64_t)(t->y0 + (int64_t)f * y) * pitch + t->x0;
    uint8_t* o = t->dst->plane0 + (int64_t)y * t->dst->pitch0;
    if (f == 2) {
      const uint8_t* s1 = s0 + pitch;
      for (int32_t x = 0; x < w; ++x) o[x] = (uint8_t)((s0[2 * x] + s1[2 * x + 1]) >> 1);
    } else if (f <= 4) {
      // The offsets 0 and 2 stay within a cell of 3 or 4, so no tap reaches into the next cell.
      const uint8_t* s2 = s0 + 2 * (int64_t)pitch;
      for (int32_t x = 0; x < w; ++x) {
        const int32_t c = f * x;
        o[x] = (uint8_t)((s0[c] + s0[c + 2] + s2[c] + s2[c + 2]) >> 2);
      }
    } else {
      for (int32_t x = 0; x < w; ++x) o[x] = s0[(int64_t)f * x];
    }
  }
  return 0;
}

// Splits the rows into adjoining bands without gap or overlap, whatever the remainder: 10 rows in
// 4 bands start at 0, 2, 5 and 7. With fewer rows than bands some are empty. The join runs even
// after a failed fork, so bands already started are waited for.
uint32_t forkBands(tav_ParallelExecutor* ex, tav_ParallelExecutorFunction fn, BandTask base, int32_t rows,
                   int32_t bands) {
  uint32_t st = 0;
  for (int32_t k = 0; k < bands; ++k) {
    BandTask t = base;
    t.row0 = (int32_t)((int64_t)rows * k / bands);
    t.row1 = (int32_t)((int64_t)rows * (k + 1) / bands);
    // t ends with each loop pass, before the join, so this relies on fork having no further use
    // for its address once it returns.
    st |= tav_ParallelExecutor_fork(ex, fn, &t, sizeof t);
  }
  return st | tav_ParallelExecutor_join(ex);
}

// Each task writes its totals through its own pointers, so the tasks need no lock; the caller adds
// them up after the join.
struct StatsTask {
  const tav_Image* src;
  int32_t row0, row1;
  uint64_t* sum;
  uint64_t* sumSq;
};

// The table is shared by the tasks and only read, so it must be complete before the fork and live
// until the join.
struct ApplyTask {
  tav_Image* dst;
  const tav_Image* src;
  int32_t row0, row1;
  const uint32_t* table;
  int32_t mean, gain;
};

struct Shrink2Task {
  tav_Image* dst;
  const tav_Image* src;
  int32_t row0, row1;
};

// Each output pixel takes six samples of a 4x4 window at (2x, 2y): four of weight 1 and two of
// weight 2, in all 8, hence the shift by 3. The pattern is mirrored for odd x, yet both forms are
// centred on (2x + 1.5, 2y + 1.5), so neighbours have no offset against each other.
void shrink2Rows(tav_Image* dst, const tav_Image* src, int32_t row0, int32_t row1) {
  const int32_t W = dst->width;
  const int32_t p = src->pitch0;
  for (int32_t y = row0; y < row1; ++y) {
    const uint8_t* r0 = src->plane0 + (int64_t)(2 * y) * p;
    // The window reaches column 2 * W + 1 and row 2 * row1 + 1 of src, which is why a level is
    // made from the source size less 2.
    const uint8_t* r1 = r0 + p;
    const uint8_t* r2 = r1 + p;
    const uint8_t* r3 = r2 + p;
    uint8_t* o = dst->plane0 + (int64_t)y * dst->pitch0;
    for (int32_t x = 0; x < W; ++x) {
      int32_t c = 2 * x;
      int32_t v;
      if ((x & 1) == 0)
        v = r0[c + 2] + r1[c + 3] + r2[c] + r3[c + 1] + 2 * (r1[c + 1] + r2[c + 2]);
      else
        v = r0[c + 1] + r1[c] + r2[c + 3] + r3[c + 2] + 2 * (r1[c + 2] + r2[c + 1]);
      o[x] = (uint8_t)(v >> 3);
    }
  }
}

void statsRows(const tav_Image* src, int32_t row0, int32_t row1, uint64_t* sum, uint64_t* sumSq) {
  uint64_t s = 0, q = 0;
  for (int32_t y = row0; y < row1; ++y) {
    const uint8_t* r = src->plane0 + (int64_t)y * src->pitch0;
    uint32_t rs = 0, rq = 0;
    for (int32_t x = 0; x < src->width; ++x) {
      rs += r[x];
      rq += (uint32_t)r[x] * r[x];
      // The 32-bit partial sums are emptied every 1024 pixels: 1024 * 255 * 255 is about 66.6
      // million, far below the 32-bit limit however wide the row is.
      if ((x & 1023) == 1023) {
        s += rs;
        q += rq;
        rs = rq = 0;
      }
    }
    s += rs;
    q += rq;
  }
  *sum = s;
  *sumSq = q;
}

// Each pixel depends on its own value alone, so dst and src may be the same image.
void applyRows(tav_Image* dst, const tav_Image* src, int32_t row0, int32_t row1, const uint32_t* table) {
  for (int32_t y = row0; y < row1; ++y) {
    const uint8_t* r = src->plane0 + (int64_t)y * src->pitch0;
    uint8_t* o = dst->plane0 + (int64_t)y * dst->pitch0;
    for (int32_t x = 0; x < src->width; ++x) o[x] = (uint8_t)table[r[x]];
  }
}

}  // namespace

extern "C" {

// These wrappers fix the factor, because a pool function takes only the argument pointer.
uint32_t tav_SoftGyroUtil_shrink2Task(void* arg) { return shrinkTask(arg, 2); }
uint32_t tav_SoftGyroUtil_shrink3Task(void* arg) { return shrinkTask(arg, 3); }
uint32_t tav_SoftGyroUtil_shrink4Task(void* arg) { return shrinkTask(arg, 4); }

uint32_t tav_SoftGyroUtil_shrink2ForMvecDetectTask(void* arg) {
  Shrink2Task* t = (Shrink2Task*)arg;
  shrink2Rows(t->dst, t->src, t->row0, t->row1);
  return 0;
}

uint32_t tav_SoftGyroUtil_normalizeStatsTask(void* arg) {
  StatsTask* t = (StatsTask*)arg;
  statsRows(t->src, t->row0, t->row1, t->sum, t->sumSq);
  return 0;
}

uint32_t tav_SoftGyroUtil_normalizeApplyTask(void* arg) {
  ApplyTask* t = (ApplyTask*)arg;
  applyRows(t->dst, t->src, t->row0, t->row1, t->table);
  return 0;
}

// Does not check the area against the source; shrinkImage does so before calling.
uint32_t tav_SoftGyroUtil_shrink3Parallel(tav_Image* dst, const tav_Image* src, int32_t x0, int32_t y0,
                                          tav_ParallelExecutor* ex) {
  BandTask base{dst, src, x0, y0, 0, 0};
  return forkBands(ex, tav_SoftGyroUtil_shrink3Task, base, dst->height, 4);
}

void tav_SoftGyroUtil_multMatrix3(double* dst, const double* a, const double* b) {
  tav_Mvec8Real_multMatrix3(dst, a, b);
}

void tav_SoftGyroUtil_rotationFromAngles(double* rot, double a, double b, double c) {
  tav_Mvec8Real_rotationFromAngles(rot, a, b, c, 0);
}

// Computes K * R * K^-1 multiplied by f, where K holds the focal length f and the centre (cx, cy);
// this avoids dividing by f. The result is therefore not scaled to m8 = 1: for the identity
// rotation m0, m4 and m8 all equal f. Only the matrix is written, not the angle fields of out.
void tav_SoftGyroUtil_rotationToHomography(tav_Mvec8Real* out, const double* R, double f, double cx, double cy) {
  double t = f * R[8] - cx * R[6] - cy * R[7];
  double* m = out->m;
  m[0] = f * R[0] + cx * R[6];
  m[1] = f * R[1] + cx * R[7];
  m[2] = f * (f * R[2] - cx * R[0] - cy * R[1]) + cx * t;
  m[3] = f * R[3] + cy * R[6];
  m[4] = f * R[4] + cy * R[7];
  m[5] = f * (f * R[5] - cx * R[3] - cy * R[4]) + cy * t;
  m[6] = R[6];
  m[7] = R[7];
  m[8] = t;
}

uint32_t tav_SoftGyroUtil_calcShrinkRatio(uint32_t* ratio, int32_t target, int32_t width, int32_t height) {
  if (!ratio) return TAV_E_INVALID_ARG;
  if (target <= 0) {
    // A target of 0 would accept every ratio; it is refused like a negative one.
    *ratio = 1;
    return TAV_E_INVALID_ARG;
  }
  // Pixel count after a reduction by r, each side rounded down.
  auto area = [&](int64_t r) { return (int64_t)(width / r) * (int64_t)(height / r); };
  if ((int64_t)target > area(2)) {
    *ratio = 1;
    return TAV_OK;
  }
  // Finds the largest ratio that still leaves at least target pixels. For 1920x1080 and a target
  // of 100000, ratio 4 gives 480 * 270 = 129600 and ratio 5 gives 82944, so the answer is 4. The
  // loop ends because the area falls to 0 and the target is positive.
  int64_t r = 3;
  while ((int64_t)target <= area(r)) ++r;
  *ratio = (uint32_t)(r - 1);
  return TAV_OK;
}

uint32_t tav_SoftGyroUtil_calcResoNum(uint32_t* levels, int32_t minimum, int32_t width, int32_t height) {
  if (!levels) return TAV_E_INVALID_ARG;
  uint32_t k = 0;
  // Counts the halvings that still hold at least minimum pixels: 640x480 with 5000 gives 3, as 160
  // * 120 = 19200 passes and 80 * 60 = 4800 does not. The count is 0 if the full size is already
  // too small.
  while (k < 100) {
    // Shifting a 32-bit value by 32 or more is undefined, so from 31 on the limit value is used
    // directly.
    int64_t w = k < 31 ? (width >> k) : (width < 0 ? -1 : 0);
    int64_t h = k < 31 ? (height >> k) : (height < 0 ? -1 : 0);
    if (w * h < (int64_t)minimum) break;
    ++k;
  }
  // With a minimum of 0 or less the product never falls below it; the cap ends the loop and levels
  // is left unwritten.
  if (k >= 100) return TAV_E_INVALID_ARG;
  *levels = k;
  return TAV_OK;
}

uint32_t tav_SoftGyroUtil_similarTransform(tav_Mvec8Real* out, const tav_Mvec8Real* in, const int32_t* rect,
                                           uint32_t direction, double scale) {
  if (!out || !in) return TAV_E_INVALID_ARG;
  double ox = rect ? rect[0] : 0, oy = rect ? rect[1] : 0, s = scale;
  tav_Mvec8Real S{}, Si{}, t{};
  // S maps reduced coordinates to full ones (times scale, plus the rect origin) and Si is its
  // inverse, so scale must not be 0.
  S.m[0] = s, S.m[2] = ox, S.m[4] = s, S.m[5] = oy, S.m[8] = 1;
  Si.m[0] = 1 / s, Si.m[2] = -ox / s, Si.m[4] = 1 / s, Si.m[5] = -oy / s, Si.m[8] = 1;
  uint32_t st;
  // A non-zero direction takes a full-image motion to the reduced image, 0 goes the other way. The
  // first product goes to t, and in is not read again, so out may be the same object as in.
  if (direction != 0) {
    st = tav_Mvec8Real_mult(&t, in, &S);
    st |= tav_Mvec8Real_mult(out, &Si, &t);
  } else {
    st = tav_Mvec8Real_mult(&t, in, &Si);
    st |= tav_Mvec8Real_mult(out, &S, &t);
  }
  return st | tav_Mvec8Real_normalize(out, out);
}

uint32_t tav_SoftGyroUtil_scaleMvec(double aov, tav_Mvec8Real* out, const tav_Mvec8Real* in, int32_t width0,
                                    int32_t height0, int32_t level0, int32_t width1, int32_t height1,
                                    int32_t level1, int32_t modelType) {
  if (!out || !in) return TAV_E_INVALID_ARG;
  // The copy lets out and in be the same object.
  const tav_Mvec8Real src = *in;
  *out = src;
  if (modelType == 4) {
    double f1 = focalOf(width1, height1, aov);
    tav_Mvec8Real inv;
    uint32_t st = tav_Mvec8Real_inv(&inv, &src);
    // A rotation cannot be rescaled by its matrix entries alone, so it is rebuilt for the new
    // focal length. The inverse motion is applied to the centre and to the point one pixel to its
    // right, and both offsets are scaled to the new size.
    double hx = width0 / 2, hy = height0 / 2;
    double px, py, qx, qy;
    st |= tav_Mvec8Real_trans2DReal(&inv, &px, &py, hx, hy);
    st |= tav_Mvec8Real_trans2DReal(&inv, &qx, &qy, hx + 1, hy);
    double X0 = width1 * (px - hx) / width0, Y0 = height1 * (py - hy) / height0;
    double X1 = width1 * (qx - hx) / width0, Y1 = height1 * (qy - hy) / height0;
    // The centre fixes the first two angles. With those applied, the third is the one that turns
    // the neighbour's direction back onto the x axis, which is why the matrix is built twice.
    double a = tav_RawDouble_atan2(-X0, f1);
    double b = tav_RawDouble_atan2(Y0, tav_RawDouble_cos(a) * f1 - tav_RawDouble_sin(a) * X0);
    double R[9];
    tav_SoftGyroUtil_rotationFromAngles(R, a, b, 0);
    double c = tav_RawDouble_atan2(-(R[5] * f1 + R[3] * X1 + R[4] * Y1), R[2] * f1 + R[0] * X1 + R[1] * Y1);
    tav_SoftGyroUtil_rotationFromAngles(R, a, b, c);
    tav_SoftGyroUtil_rotationToHomography(out, R, f1, width1 * 0.5, height1 * 0.5);
    return st;
  }
  if (level0 >= 0 && level1 >= 0) {
    int32_t diff = level0 > level1 ? level0 - level1 : level1 - level0;
    double d = (double)((int64_t)1 << (diff < 62 ? diff : 62));
    // Each level halves the coordinates: shifts shrink and perspective terms grow by the same
    // factor. From level 0 to 2 a shift of 12 becomes 3 and an m6 of 0.001 becomes 0.004, while
    // the linear part stays.
    if (level1 > level0) {
      out->m[2] /= d, out->m[5] /= d, out->m[6] *= d, out->m[7] *= d;
    } else {
      out->m[2] *= d, out->m[5] *= d, out->m[6] /= d, out->m[7] /= d;
    }
    return TAV_OK;
  }
  // Without both level numbers the ratio of the widths is used, for vertical terms too.
  double k = (double)width1 / (double)width0;
  out->m[2] *= k, out->m[5] *= k, out->m[6] /= k, out->m[7] /= k;
  return TAV_OK;
}

uint32_t tav_SoftGyroUtil_shift8R(tav_Mvec8Real* out, const tav_Mvec8Real* in, int32_t width, int32_t height,
                                  double dx, double dy, double aov) {
  if (!out || !in) return TAV_E_INVALID_ARG;
  double f = focalOf(width, height, aov);
  double a = 0, b = 0, c = 0;
  uint32_t st = tav_Mvec8Real_estimateRotationAngle(&a, &b, &c, in, width, height, aov);
  // A small shift is taken as an angle of shift over focal length: 4 pixels at f = 400 turn by
  // 0.01 radian. Vertical shifts have the opposite sign. The angles are read from in before out is
  // written, so both may be the same motion, as in the global search.
  a += dx / f;
  b -= dy / f;
  double R[9];
  tav_SoftGyroUtil_rotationFromAngles(R, a, b, c);
  tav_SoftGyroUtil_rotationToHomography(out, R, f, width * 0.5, height * 0.5);
  out->yaw = out->pitch = out->roll = 0;
  return st;
}

uint32_t tav_SoftGyroUtil_shrinkYuv422Interleaved(tav_Image* dst, const tav_Image* src, int32_t x0, int32_t y0,
                                                  int32_t step) {
  int32_t iy0, iy1, iu, iv;
  if (tav_failed(tav_ImageYuv422Interleaved_getYuvIndex(&iy0, &iy1, &iu, &iv, src->format)))
    return TAV_E_UNSUPPORTED;
  const int32_t w = dst->width;
  for (int32_t j = 0; j < dst->height; ++j) {
    // Four bytes hold two pixels, so an odd x0 is rounded down to the start of its pair.
    const uint8_t* row = src->plane0 + (int64_t)(y0 + (int32_t)(((int64_t)j * step) >> 15)) * src->pitch0 +
                         (int64_t)(x0 >> 1) * 4;
    uint8_t* o = dst->plane0 + (int64_t)j * dst->pitch0;
    int32_t i = 0;
    // Output pixels are filled in pairs from one source group: at a step of 49152 (1.5), k = 1
    // gives 98304 >> 16 = group 1. The last three or four pixels are left to the loop below, which
    // picks a group for each and takes its first luminance byte.
    for (int32_t k = 0; w - i > 4; ++k, i += 2) {
      int64_t g = ((int64_t)2 * k * step) >> 16;
      o[i] = row[g * 4 + iy0];
      o[i + 1] = row[g * 4 + iy1];
    }
    for (; i < w; ++i) o[i] = row[(((int64_t)i * step) >> 16) * 4 + iy0];
  }
  return TAV_OK;
}

uint32_t tav_SoftGyroUtil_shrinkImage(tav_Image* dst, const tav_Image* src, const int32_t* rect, int32_t step,
                                      tav_ParallelExecutor* executor) {
  if (!dst || !src || !rect || step < 1) return TAV_E_INVALID_ARG;
  const int32_t x0 = rect[0], y0 = rect[1];
  const int32_t w = dst->width, h = dst->height;
  // step has 15 fraction bits, so 32768 means 1:1. Fractional steps take the nearest sample at or
  // before the position: i = 3 at 1.5 reads offset 4.
  if (step & 0x7fff) {
    if (x0 < 0 || y0 < 0 || w < 0 || h < 0) return TAV_E_INVALID_ARG;
    if (w == 0 || h == 0) return TAV_OK;
    // Every sample must lie inside the source.
    int64_t lastX = x0 + (((int64_t)(w - 1) * step) >> 15);
    int64_t lastY = y0 + (((int64_t)(h - 1) * step) >> 15);
    if (lastX >= src->width || lastY >= src->height || !dst->plane0 || !src->plane0) return TAV_E_INVALID_ARG;
    const uint32_t fmt = src->format;
    int32_t bytes;
    if (isYPlane(fmt))
      bytes = 1;
    else if (fmt == TAV_FMT_YUV444_YUV)
      bytes = 3;
    else if (tav_Image_isYuv422Interleaved(fmt))
      return tav_SoftGyroUtil_shrinkYuv422Interleaved(dst, src, x0, y0, step);
    else
      return TAV_E_UNSUPPORTED;
    for (int32_t j = 0; j < h; ++j) {
      const uint8_t* row = src->plane0 + (int64_t)(y0 + (int32_t)(((int64_t)j * step) >> 15)) * src->pitch0;
      uint8_t* o = dst->plane0 + (int64_t)j * dst->pitch0;
      for (int32_t i = 0; i < w; ++i) o[i] = row[(int64_t)bytes * (x0 + (((int64_t)i * step) >> 15))];
    }
    return TAV_OK;
  }
  // Whole steps are split over the pool only for a luminance plane and f of 2 or more; other cases
  // go to the plain shrink.
  const int32_t f = step >> 15;
  if (!executor || !isYPlane(src->format) || f == 1) return tav_Image_toYUint8Shrink(dst, src, rect, (uint32_t)f);
  if (x0 < 0 || y0 < 0 || w < 0 || h < 0 || !dst->plane0 || !src->plane0) return TAV_E_INVALID_ARG;
  // Every tap (up to f - 1 past the cell origin for f >= 5) must lie inside the source.
  if ((int64_t)x0 + (int64_t)w * f > src->width || (int64_t)y0 + (int64_t)h * f > src->height)
    return TAV_E_INVALID_ARG;
  BandTask base{dst, src, x0, y0, 0, 0};
  if (f == 2) return forkBands(executor, tav_SoftGyroUtil_shrink2Task, base, h, 4);
  if (f == 3) return tav_SoftGyroUtil_shrink3Parallel(dst, src, x0, y0, executor);
  if (f == 4) return forkBands(executor, tav_SoftGyroUtil_shrink4Task, base, h, 4);
  base.row1 = h;
  shrinkTask(&base, f);  // f >= 5: one sample per cell, in the calling thread
  return TAV_OK;
}

uint32_t tav_SoftGyroUtil_normalizeImage(tav_Image* dst, const tav_Image* src, int32_t* meanIo,
                                         int32_t* deviationIo, int32_t minDeviation,
                                         tav_ParallelExecutor* executor) {
  if (!dst || !src || src->format != TAV_FMT_UINT8) return TAV_E_INVALID_ARG;
  if (dst != src) {
    // In-place use must skip this, since setting up dst would replace the pixels still to be read.
    uint32_t st = tav_Image_init(dst, src->width, src->height, nullptr, TAV_FMT_UINT8);
    if (st) return st;
  }
  uint32_t* table = (uint32_t*)tav_Heap2_malloc(src->heap, 256 * sizeof(uint32_t));
  if (!table) return TAV_E_NO_MEMORY;
  const int32_t w = src->width, h = src->height;
  int32_t mean, dev;
  uint32_t st = 0;
  if (meanIo && deviationIo && *meanIo <= 0 && *deviationIo < 1) {
    mean = *meanIo;
    dev = *deviationIo;
  } else {
    uint64_t sum = 0, sumSq = 0;
    if (executor) {
      // One slot per half; they must stay alive until the join.
      uint64_t s[2] = {0, 0}, q[2] = {0, 0};
      StatsTask a{src, 0, h / 2, &s[0], &q[0]};
      StatsTask b{src, h / 2, h, &s[1], &q[1]};
      st |= tav_ParallelExecutor_fork(executor, tav_SoftGyroUtil_normalizeStatsTask, &a, sizeof a);
      st |= tav_ParallelExecutor_fork(executor, tav_SoftGyroUtil_normalizeStatsTask, &b, sizeof b);
      st |= tav_ParallelExecutor_join(executor);
      sum = s[0] + s[1];
      sumSq = q[0] + q[1];
    } else {
      statsRows(src, 0, h, &sum, &sumSq);
    }
    // An empty image has n = 0 and ends with mean 0 and deviation 1, without a division.
    uint64_t n = (uint64_t)(w > 0 ? w : 0) * (uint64_t)(h > 0 ? h : 0);
    int64_t m = n ? (int64_t)(sum / n) : 0;
    int64_t m2 = n ? (int64_t)(sumSq / n) : 0;
    int64_t var = m2 - m * m;
    mean = (int32_t)m;
    dev = var > 0 ? tav_isqrt((int32_t)var) : 0;
    if (dev <= 0) dev = 1;
  }
  // Raising the deviation limits the gain, so noise in a nearly flat image is not stretched
  // without bound.
  if (dev < minDeviation) dev = minDeviation;
  // A given deviation below 1 with no positive minimum would divide by 0.
  if (dev < 1) dev = 1;
  // The gain falls as the deviation grows: 40 gives 32768 / 80 = 409.
  const int32_t gain = 32768 / (2 * dev);
  for (int32_t v = 0; v < 256; ++v) table[v] = tav_SoftGyroUtil_normValue(v, mean, gain);
  if (executor) {
    ApplyTask a{dst, src, 0, h / 2, table, mean, gain};
    ApplyTask b{dst, src, h / 2, h, table, mean, gain};
    st |= tav_ParallelExecutor_fork(executor, tav_SoftGyroUtil_normalizeApplyTask, &a, sizeof a);
    st |= tav_ParallelExecutor_fork(executor, tav_SoftGyroUtil_normalizeApplyTask, &b, sizeof b);
    // The table may be freed only after this join, as both tasks read it.
    st |= tav_ParallelExecutor_join(executor);
  } else {
    applyRows(dst, src, 0, h, table);
  }
  tav_Heap2_free(src->heap, table);
  if (meanIo) *meanIo = mean;
  // The value handed back is the one after the limits, not the measured one.
  if (deviationIo) *deviationIo = dev;
  return st;
}

uint32_t tav_SoftGyroUtil_shrink2ForMvecDetect(tav_Image* dst, const tav_Image* src,
                                               tav_ParallelExecutor* executor) {
  if (!dst || !src || src->format != TAV_FMT_UINT8 || dst == src) return TAV_E_INVALID_ARG;
  // Leaves room for the 4x4 window at the right and bottom edges: a width of 640 gives 319, not
  // 320.
  const int32_t W = (src->width - 2) >> 1, H = (src->height - 2) >> 1;
  if (W < 0 || H < 0) return TAV_E_INVALID_ARG;
  // Must be read before the init sets the new height. The choice of thread thus follows the former
  // height of dst, but both ways compute the same pixels.
  const int32_t heightBefore = dst->height;
  uint32_t st = tav_Image_init(dst, W, H, nullptr, TAV_FMT_UINT8);
  if (st) return st;
  if (!executor || heightBefore < 31) {
    shrink2Rows(dst, src, 0, H);
    return TAV_OK;
  }
  for (int32_t k = 0; k < 4; ++k) {
    Shrink2Task t{dst, src, H * k / 4, H * (k + 1) / 4};
    st |= tav_ParallelExecutor_fork(executor, tav_SoftGyroUtil_shrink2ForMvecDetectTask, &t, sizeof t);
  }
  return st | tav_ParallelExecutor_join(executor);
}

}  // extern "C"
