/*
 * Measures how frames lie relative to each other from their motions, and supplies the matrix and
 * rectangle helpers that go with this. Nothing is kept between calls; the projector used for a
 * boundary rectangle is built and destroyed within one call. calcDistance gives a squared distance
 * that does not depend on the frame size, and calcDistance2 uses it as a coarse test before it
 * compares the offset of the frame centre in pixels.
 */
#include "velti_scope/projection/tav_panorama4_util.h"

#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "softgyro/tav_softgyro_util.h"
#include "velti_scope/projection/tav_panorama4_projector.h"

namespace {

bool isRotationModel(int32_t model) { return model == 4 || model == 5; }

// M = b * a^-1 applied to the frame centre (integer halves).
uint32_t relativeCentre(const tav_Mvec8Real* a, const tav_Mvec8Real* b, int32_t width, int32_t height, double* X,
                        double* Y, double* Z) {
  // The inverse of a leads from frame a back to the reference frame and b leads on to frame b. The
  // result stays homogeneous, so callers test Z before dividing by it.
  tav_Mvec8Real ai, m;
  uint32_t st = tav_Mvec8Real_inv(&ai, a);
  tav_Mvec8Real_mult(&m, b, &ai);
  tav_Mvec8Real_trans3DReal(&m, X, Y, Z, (double)(width / 2), (double)(height / 2), 1.0);
  return st;
}

}  // namespace

extern "C" {

int32_t tav_Panorama4Util_calcShift(uint32_t n) {
  // n & (n - 1) clears the lowest set bit: 8 & 7 is 0 and gives k = 3, while 12 & 11 is 8 and
  // gives -1. Zero would pass that test and match no shift in the loop, so it is refused
  // separately.
  if (n == 0 || (n & (n - 1)) != 0) return -1;
  int32_t k = 0;
  while ((1u << k) != n) ++k;
  return k;
}

void tav_Panorama4Util_multMatrix3(double out[9], const double a[9], const double b[9]) {
  tav_Mvec8Real_multMatrix3(out, a, b);
}

uint32_t tav_Panorama4Util_calcRotationMatrix(double out[9], int32_t inverse, double a, double b, double c) {
  if (!out) return TAV_E_INVALID_ARG;
  if (inverse) {
    a = -a;
    b = -b;
    c = -c;
  }
  const double ca = tav_RawDouble_cos(a), sa = tav_RawDouble_sin(a);
  const double cb = tav_RawDouble_cos(b), sb = tav_RawDouble_sin(b);
  const double cc = tav_RawDouble_cos(c), sc = tav_RawDouble_sin(c);
  const double rx[9] = {1, 0, 0, 0, cb, -sb, 0, sb, cb};
  const double ry[9] = {ca, 0, sa, 0, 1, 0, -sa, 0, ca};
  const double rz[9] = {cc, -sc, 0, sc, cc, 0, 0, 0, 1};
  double t[9];
  // The inverse of a product is the product of the inverses in reverse order, hence negated angles
  // and swapped factors. t holds the first product because out may not alias an operand.
  if (inverse) {
    tav_Panorama4Util_multMatrix3(t, ry, rx);
    tav_Panorama4Util_multMatrix3(out, t, rz);
  } else {
    tav_Panorama4Util_multMatrix3(t, rz, rx);
    tav_Panorama4Util_multMatrix3(out, t, ry);
  }
  return TAV_OK;
}

uint32_t tav_Panorama4Util_calcOverlapRatio(double* ratio, const tav_Mvec8Real* m, int32_t width, int32_t height) {
  if (!ratio || !m) return TAV_E_INVALID_ARG;
  // The grid has about 16 samples along the short side and starts half a step in. For 1920 x 1080,
  // step is 67 and start 33, which gives 29 x 16 samples; below 16 pixels each pixel is sampled.
  int32_t n = width < height ? width : height;
  int32_t step = 1, start = 0;
  if (n > 15) {
    step = n >> 4;
    start = n >> 5;
  }
  const double* q = m->m;
  const double w = width, h = height;
  int64_t hits = 0, samples = 0;
  for (int32_t y = start; y < height; y += step) {
    double X = q[0] * start + q[1] * y + q[2];
    double Y = q[3] * start + q[4] * y + q[5];
    double Z = q[6] * start + q[7] * y + q[8];
    for (int32_t x = start; x < width; x += step) {
      double u = X / w, v = Y / h;
      // With Z > 0, u < Z means X / Z < width, so no division by Z is needed. Points with Z <= 0
      // count as misses, as do points exactly on the border.
      if (u > 0.0 && v > 0.0 && Z > 0.0 && u < Z && v < Z) ++hits;
      ++samples;
      X += q[0] * step;
      Y += q[3] * step;
      Z += q[6] * step;
    }
  }
  *ratio = samples ? (double)hits / (double)samples : 0.0;
  return TAV_OK;
}

uint32_t tav_Panorama4Util_calcDistance(double* d, const tav_Mvec8Real* a, const tav_Mvec8Real* b, int32_t model,
                                        int32_t width, int32_t height, double aov) {
  if (!d || !a || !b) return TAV_E_INVALID_ARG;
  if (isRotationModel(model)) {
    tav_Mvec8Real ra, rb;
    tav_Mvec8Real_estimateRotationMatrix(&ra, a, width, height, aov);
    tav_Mvec8Real_estimateRotationMatrix(&rb, b, width, height, aov);
    double e = 0.0;
    // Elements 2, 5 and 8 are the third column, the direction of the rotated z axis. For unit
    // columns at angle t the sum is 2 - 2 cos t.
    for (int k = 2; k < 9; k += 3) e += (ra.m[k] - rb.m[k]) * (ra.m[k] - rb.m[k]);
    *d = e;
    return TAV_OK;
  }
  double X, Y, Z;
  uint32_t st = relativeCentre(a, b, width, height, &X, &Y, &Z);
  // A frame without area has no scale to measure the distance against.
  double area = (double)width * width + (double)height * height;
  if (area <= 0.0) {
    *d = 0.0;
    return st | TAV_E_INVALID_ARG;
  }
  // The centre has no finite image in front of frame b, so the distance is made huge and
  // calcDistance2 rejects the pair.
  if (Z <= 1e-16) {
    *d = 1e30 / area;
  } else {
    double dx = (double)(width / 2) - X / Z, dy = (double)(height / 2) - Y / Z;
    *d = (dx * dx + dy * dy) / area;
  }
  return st;
}

uint32_t tav_Panorama4Util_calcDistance2(int32_t* nearOut, const tav_Mvec8Real* a, const tav_Mvec8Real* b,
                                         int32_t model, int32_t width, int32_t height, double ratio, double aov) {
  if (!nearOut || !a || !b) return TAV_E_INVALID_ARG;
  double d = 0.0;
  uint32_t st = tav_Panorama4Util_calcDistance(&d, a, b, model, width, height, aov);
  *nearOut = 0;
  // The limit applies to a squared measure: about 0.95 of the diagonal, or for rotation models an
  // angle of about 57 degrees.
  if (d > 0.9) return TAV_OK;
  double X, Y, Z;
  st |= relativeCentre(a, b, width, height, &X, &Y, &Z);
  if (Z > 0.1) {
    double ex = X / Z - (double)(width / 2), ey = Y / Z - (double)(height / 2);
    if (ex < 0) ex = -ex;
    if (ey < 0) ey = -ey;
    // The limits are inclusive and separate for each axis: ratio 0.25 at 1920 x 1080 allows 480
    // pixels across and 270 down.
    if (ex <= width * ratio && ey <= height * ratio) *nearOut = 1;
  }
  return st;
}

uint32_t tav_Panorama4Util_calcBoundaryRect(int32_t out[4], const tav_Mvec8Real* motion, const int32_t rect[4],
                                            int32_t type, int32_t width, int32_t height, int32_t shrink,
                                            tav_Heap2* heap, double aov) {
  if (!out || !motion || !rect || shrink < 1) return TAV_E_INVALID_ARG;
  tav_Panorama4Projector proj;
  uint32_t st = tav_construct_Panorama4Projector(&proj, heap);
  st |= tav_Panorama4Projector_init(&proj, type, width / shrink, height / shrink, aov);
  tav_Mvec8Real scaled;
  st |= tav_SoftGyroUtil_similarTransform(&scaled, motion, nullptr, 1, (double)shrink);
  // Without an implementation there is nothing to map with, and out stays unwritten. The motion is
  // scaled by shrink to match the reduced size given to init, whereas rect is passed on unscaled.
  if (proj.impl) {
    st |= tav_Panorama4Projector_setMvec(&proj, &scaled);
    st |= tav_Panorama4Projector_getBoundingRect(&proj, out, rect, 32);
  }
  st |= tav_destruct_Panorama4Projector(&proj);
  return st;
}

}  // extern "C"
