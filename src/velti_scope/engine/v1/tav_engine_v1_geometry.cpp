#include <cmath>

#include "foundation/tav_status.h"
#include "softgyro/tav_softgyro_util.h"
#include "velti_scope/engine/v1/tav_engine_v1_internal.h"

namespace tav_p4v1 {

void rotationMatrix(double* out, int32_t inverse, double a, double b, double c) {
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
               sc = std::sin(c);
  // With inverse the angles change sign and the order reverses.
  const double s = inverse ? -1.0 : 1.0;
  const double rx[9] = {1, 0, 0, 0, cb, -s * sb, 0, s * sb, cb};
  const double ry[9] = {ca, 0, s * sa, 0, 1, 0, -s * sa, 0, ca};
  const double rz[9] = {cc, -s * sc, 0, s * sc, cc, 0, 0, 0, 1};
  double t[9];
  if (!inverse) {
    tav_Panorama4EngineV1_multMatrix3(t, rz, rx);
    tav_Panorama4EngineV1_multMatrix3(out, t, ry);
  } else {
    tav_Panorama4EngineV1_multMatrix3(t, ry, rx);
    tav_Panorama4EngineV1_multMatrix3(out, t, rz);
  }
}

double overlapRatio(const tav_Mvec8Real* m, int32_t width, int32_t height) {
  const int32_t n = width < height ? width : height;
  int32_t step = 1, start = 0;
  if (n > 15) {
    step = n >> 4;
    start = n >> 5;
  }
  int64_t hits = 0, samples = 0;
  const double* h = m->m;
  for (int32_t y = start; y < height; y += step) {
    // Along a row X, Y and Z grow by the first column times the step.
    double X = h[0] * start + h[1] * y + h[2];
    double Y = h[3] * start + h[4] * y + h[5];
    double Z = h[6] * start + h[7] * y + h[8];
    const double dX = h[0] * step, dY = h[3] * step, dZ = h[6] * step;
    for (int32_t x = start; x < width; x += step) {
      const double u = X / width, v = Y / height;
      if (u > 0 && v > 0 && Z > 0 && u < Z && v < Z) ++hits;
      ++samples;
      X += dX;
      Y += dY;
      Z += dZ;
    }
  }
  return samples ? (double)hits / (double)samples : 0.0;
}

double distance(const tav_Panorama4EngineV1* e, const tav_Mvec8Real* m) {
  const tav_Panorama4EngineParam* p = e->param;
  tav_Mvec8Real ra, rb, id;
  identity(&id);
  tav_Mvec8Real_estimateRotationMatrix(&ra, m, p->width, p->height, e->tracker.aov);
  tav_Mvec8Real_estimateRotationMatrix(&rb, &id, p->width, p->height, e->tracker.aov);
  double d = 0;
  for (int k = 2; k < 9; k += 3) {
    const double t = ra.m[k] - rb.m[k];
    d += t * t;
  }
  return d;
}

uint32_t toWorking(const tav_Panorama4EngineV1* e, tav_Mvec8Real* out, const tav_Mvec8Real* in) {
  return tav_SoftGyroUtil_similarTransform(out, in, nullptr, 1, (double)e->tracker.shrinkRatio);
}

uint32_t toInput(const tav_Panorama4EngineV1* e, tav_Mvec8Real* out, const tav_Mvec8Real* in) {
  return tav_SoftGyroUtil_similarTransform(out, in, nullptr, 0, (double)e->tracker.shrinkRatio);
}

uint32_t estimateAngles(const tav_Panorama4EngineV1* e, tav_Mvec8Real* m) {
  return tav_Mvec8Real_estimateRotationAngle(&m->yaw, &m->pitch, &m->roll, m, e->param->width, e->param->height,
                                             e->tracker.aov);
}

}  // namespace tav_p4v1
