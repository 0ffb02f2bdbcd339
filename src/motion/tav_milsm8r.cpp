/*
 * Collects weighted point correspondences as sums of ray products and solves from them for three
 * angles per image, with image 0 as the fixed reference. Adding a correspondence updates the sums
 * and keeps no point, so the cost of a solve depends on the image count and not on the number of
 * points. Rays are formed when a point arrives, so the camera has to be set first. Solve starts
 * from the stored angles and overwrites them, and the output calls turn their negatives into
 * motions.
 */
#include "motion/tav_milsm8r.h"

#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "motion/tav_milsm_common.h"
#include "motion/tav_motion_linalg.h"
#include "motion/tav_motion_util.h"
#include "motion/tav_rotation_arrays.h"
#include "motion/tav_rotation_moments.h"

using namespace tav_motion;

namespace {

void setIdentity9(double* r) {
  for (int i = 0; i < 9; ++i) r[i] = 0.0;
  r[0] = r[4] = r[8] = 1.0;
}

}  // namespace

extern "C" {

// Pairs run row by row over i < j. With n = 4 the pairs (1,2), (1,3) and (2,3) give 0, 1 and 2,
// the last as 1 * 3 + 2 - 3.
int32_t tav_MILsm8R_pairIndex(int32_t n, int32_t i, int32_t j) {
  return (i - 1) * (n - 1) + (j - 1) - i * (i + 1) / 2;
}

uint32_t tav_construct_MILsm8R(tav_MILsm8R* m, tav_Heap2* arena) {
  constructModel(m, arena);
  m->focal = 250.0;
  m->centerX = m->centerY = 160.0;
  m->stepLimit = 1e-12;
  tav_Mvec8Real_setIdentity(&m->baseMotion);
  setIdentity9(m->baseRotation);
  return TAV_OK;
}

uint32_t tav_MILsm8R_memClear(tav_MILsm8R* m) {
  rotationReleaseArrays(m);
  return TAV_OK;
}

uint32_t tav_destruct_MILsm8R(tav_MILsm8R* m) { return tav_MILsm8R_memClear(m); }

uint32_t tav_MILsm8R_init(tav_MILsm8R* m, int32_t n) {
  uint32_t st = rotationInitArrays(m, n);
  if (st != TAV_OK) return st;
  uint32_t s = tav_MILsm8R_clear(m);
  setIdentity9(m->baseRotation);
  return s;
}

uint32_t tav_MILsm8R_clear(tav_MILsm8R* m) {
  if (!rotationHasArrays(m)) return TAV_E_INVALID_STATE;
  rotationZeroData(m);
  // Base motion and base rotation describe the same base, so they are reset together.
  tav_Mvec8Real_setIdentity(&m->baseMotion);
  setIdentity9(m->baseRotation);
  return TAV_OK;
}

uint32_t tav_MILsm8R_changeImageNum(tav_MILsm8R* m, int32_t n) {
  if (n < 2) return TAV_E_INVALID_ARG;
  if (!rotationHasArrays(m)) return TAV_E_INVALID_STATE;
  return rotationResize(m, n);
}

uint32_t tav_MILsm8R_copy(tav_MILsm8R* dst, const tav_MILsm8R* src) {
  if (dst->imageNum != src->imageNum) return TAV_E_INVALID_STATE;
  if (!rotationHasArrays(dst) || !rotationHasArrays(src)) return TAV_E_INVALID_STATE;
  rotationCopyData(dst, src);
  dst->baseMotion = src->baseMotion;
  copyArray(dst->baseRotation, src->baseRotation, 9);
  return TAV_OK;
}

uint32_t tav_MILsm8R_addReal(tav_MILsm8R* m, int32_t i, int32_t j, double xi, double yi, double xj,
                             double yj, double w) {
  if (!rotationHasArrays(m)) return TAV_E_INVALID_STATE;
  if (!validPair(i, j, m->imageNum)) return TAV_E_INVALID_ARG;
  // From here i < j, so j is at least 1 and the index j - 1 below is valid.
  orderPair(i, j, xi, yi, xj, yj);
  double u[3], v[3];
  unitRay(u, xi, yi, m->focal, m->centerX, m->centerY);
  unitRay(v, xj, yj, m->focal, m->centerX, m->centerY);
  double* bj = m->imageMoments + kRotationImageMoments * (uint64_t)(j - 1);
  if (i == 0) {
    if (m->baseRelative) {
      // The loop overwrites u while it still needs all three old components, hence the copy.
      double t[3] = {u[0], u[1], u[2]};
      for (int r = 0; r < 3; ++r)
        u[r] = m->baseRotation[3 * r] * t[0] + m->baseRotation[3 * r + 1] * t[1] + m->baseRotation[3 * r + 2] * t[2];
    }
    // Image 0 has no unknowns, so its ray needs no symmetric moments and the pair gets no entry in
    // pairMoments.
    addSymMoments(bj, v, w);
    addCrossMoments(bj + 6, u, v, w);
    return TAV_OK;
  }
  addSymMoments(m->imageMoments + kRotationImageMoments * (uint64_t)(i - 1), u, w);
  // Repeats the share just added to image i, so that this pair's part stays known apart from the
  // image's total.
  addSymMoments(rotationPairSide(m, i, j).real, u, w);
  addSymMoments(bj, v, w);
  tav_MILsm8RPairMoments& p = m->pairMoments[tav_MILsm8R_pairIndex(m->imageNum, i, j)];
  p.count += 1;
  addCrossMoments(p.cross, u, v, w);
  return TAV_OK;
}

// Takes coordinates and weight as whole units; addF32 is the entry that scales them from Q15.
uint32_t tav_MILsm8R_add(tav_MILsm8R* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                         int32_t w) {
  return tav_MILsm8R_addReal(m, i, j, xi, yi, xj, yj, w);
}

uint32_t tav_MILsm8R_addF32(tav_MILsm8R* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                            int32_t yj, int32_t w) {
  const double s = kQ15ToReal;
  return tav_MILsm8R_addReal(m, i, j, xi * s, yi * s, xj * s, yj * s, w * s);
}

// Each held angle adds a Lagrange multiplier to the unknowns: with n = 3 and one held angle, M =
// 6, c = 1 and N = 7. Numerical failures still return TAV_OK and show up in failureCode alone,
// with the angles left as the last completed step made them.
uint32_t tav_MILsm8R_solve(tav_MILsm8R* m) {
  if (!rotationHasArrays(m)) return TAV_E_INVALID_STATE;
  const int32_t n = m->imageNum;
  const int32_t free = n - 1;
  const int32_t M = 3 * free;
  int32_t c = 0;
  // Counting starts at byte 3 because the first three bytes belong to image 0, which has no angles
  // to solve for.
  for (int32_t k = 3; k < 3 * n; ++k) c += m->fixedAngles[k] != 0;
  const int32_t N = M + c;
  const uint64_t un = (uint32_t)N;
  ScratchArrays scratch(m->arena);
  double* a = scratch.take<double>(un * un);
  double* g = scratch.take<double>(un);
  double* d = scratch.take<double>(un);
  RotationSet* rot = scratch.take<RotationSet>((uint64_t)free);
  double* start = scratch.take<double>((uint64_t)M);
  int32_t* fixedIndex = scratch.take<int32_t>((uint64_t)c);
  double* multiplier = scratch.take<double>((uint64_t)c);
  if (!scratch.complete()) {
    m->failureCode = 5;
    return TAV_E_NO_MEMORY;
  }
  m->failureCode = 0;
  copyArray(start, m->angles, (uint64_t)M);
  for (int32_t k = 3, f = 0; k < 3 * n; ++k) {
    if (!m->fixedAngles[k]) continue;
    fixedIndex[f] = k - 3;
    multiplier[f] = 1.0;
    ++f;
  }
  RotationSystem sys{a, g, un, m->imageMoments, m->pairMoments, n, rot};
  int iter = 0;
  for (; iter < 100; ++iter) {
    for (int32_t k = 0; k < free; ++k) rotationSet(&rot[k], m->angles + 3 * k, RotationOrder::YawPitchRoll);
    zeroArray(a, un * un);
    zeroArray(g, un);
    assembleRotationSystem(sys);
    // N is 3 just for two images with no held angle; a held angle would already make it 4.
    if (N == 3) {
      if (!solveSym3(a, g, d, 1e-8)) {
        m->failureCode = 2;
        break;
      }
    } else {
      // The multiplier rows have no diagonal of their own, so this tiny term also fills those
      // entries.
      for (int32_t k = 0; k < N; ++k) a[(uint64_t)k * un + k] += 1e-16;
      for (int32_t f = 0; f < c; ++f) {
        int32_t ai = fixedIndex[f];
        a[(uint64_t)ai * un + M + f] = 0.5;
        g[ai] -= 0.5 * multiplier[f];
        // Asks the step to bring the held angle back to its starting value; the right side is 0
        // while the angle has not drifted.
        g[M + f] = -0.5 * (m->angles[ai] - start[ai]);
      }
      if (ldltDecompose(a, N, 1e-16) >= 0) {
        m->failureCode = 1;
        break;
      }
      ldltSolve(a, N, g, d);
    }
    double step = 0.0;
    for (int32_t k = 0; k < M; ++k) {
      m->angles[k] += d[k];
      double t = m->angles[k];
      // Angles above 1 are judged by relative change: a step of 0.001 counts as 0.0005 at an angle
      // of 2.0 and as 0.001 at 0.5.
      double s = absd(d[k]) / (t > 1.0 ? t : 1.0);
      if (s > step) step = s;
    }
    for (int32_t f = 0; f < c; ++f) multiplier[f] += d[M + f];
    if (step < m->stepLimit) break;
  }
  // Reached without a break after 100 steps; convergence in the last pass leaves iter at 99 and
  // the code at 0.
  if (iter == 100) m->failureCode = 3;
  return TAV_OK;
}

uint32_t tav_MILsm8R_outputMvecReal(tav_MILsm8R* m, tav_Mvec8Real* out, int32_t k) {
  if (!out) return TAV_E_INVALID_ARG;
  if (!m->angles) return TAV_E_INVALID_STATE;
  if (!validImage(k, m->imageNum)) return TAV_E_INVALID_ARG;
  if (k == 0) return tav_Mvec8Real_setIdentity(out);
  const double* t = m->angles + 3 * (uint64_t)(k - 1);
  tav_Mvec8Real_setRotationAngle(out, m->width, m->height, 0, -t[0], -t[1], -t[2], m->aov);
  out->yaw = -t[0];
  out->pitch = -t[1];
  out->roll = -t[2];
  if (m->baseRelative) {
    tav_Mvec8Real bi;
    tav_Mvec8Real_inv(&bi, &m->baseMotion);
    // The output is also the left operand here, so the product has to work in place.
    tav_Mvec8Real_mult(out, out, &bi);
  }
  return TAV_OK;
}

uint32_t tav_MILsm8R_outputMvec(tav_MILsm8R* m, tav_Mvec8F32* out, int32_t k) {
  if (!out) return TAV_E_INVALID_ARG;
  tav_Mvec8Real t;
  uint32_t s = tav_MILsm8R_outputMvecReal(m, &t, k);
  if (s != TAV_OK) return s;
  for (int i = 0; i < 9; ++i) out->m[i] = roundToInt32(t.m[i] * 32768.0);
  return TAV_OK;
}

uint32_t tav_MILsm8R_setInitialMvec(tav_MILsm8R*, const tav_Mvec8F32*, int32_t) { return TAV_OK; }

// For image 0 this sets the base, for other images their starting angles. Without baseRelative the
// latter are composed with the inverse of the base at that moment, so image 0 has to be set before
// the others.
uint32_t tav_MILsm8R_setInitialMvecReal(tav_MILsm8R* m, const tav_Mvec8Real* mvec, int32_t k) {
  if (!mvec) return TAV_E_INVALID_ARG;
  if (!m->angles) return TAV_E_INVALID_STATE;
  if (!validImage(k, m->imageNum)) return TAV_E_INVALID_ARG;
  if (k == 0) {
    m->baseMotion = *mvec;
    tav_Mvec8Real inv, r;
    tav_Mvec8Real_inv(&inv, mvec);
    tav_Mvec8Real_estimateRotationMatrix(&r, &inv, m->width, m->height, m->aov);
    // Rotates image 0 rays added from now on when baseRelative is set; sums already collected keep
    // the earlier base.
    copyArray(m->baseRotation, r.m, 9);
    return TAV_OK;
  }
  tav_Mvec8Real t = *mvec;
  if (!m->baseRelative) {
    tav_Mvec8Real bi;
    tav_Mvec8Real_inv(&bi, &m->baseMotion);
    tav_Mvec8Real_mult(&t, mvec, &bi);
  }
  double y, p, r;
  tav_Mvec8Real_estimateRotationAngle(&y, &p, &r, &t, m->width, m->height, m->aov);
  double* a = m->angles + 3 * (uint64_t)(k - 1);
  a[0] = -y, a[1] = -p, a[2] = -r;
  return TAV_OK;
}

// Changes the rays of later points but not the moments already summed, so set the camera before
// adding. A 640 x 480 frame puts the centre at (320, 240).
uint32_t tav_MILsm8R_setCameraParam(tav_MILsm8R* m, int32_t width, int32_t height, double aov) {
  m->width = width;
  m->height = height;
  m->aov = aov;
  m->focal = tav_Mvec8Real_focalLength(width, height, aov);
  m->centerX = width * 0.5;
  m->centerY = height * 0.5;
  return TAV_OK;
}

uint32_t tav_MILsm8R_getFailureCode(tav_MILsm8R* m, uint32_t* code) { return reportFailureCode(m, code); }

uint32_t tav_MILsm8R_clearBlock(tav_MILsm8R*, int32_t, int32_t) { return TAV_E_UNSUPPORTED; }

uint32_t tav_MILsm8R_calcRotMat(tav_MILsm8R* m, double* out9, const tav_Mvec8Real* h) {
  if (!out9 || !h) return TAV_E_INVALID_ARG;
  tav_Mvec8Real_unprojectHomography(out9, h->m, m->focal, m->centerX, m->centerY);
  return TAV_OK;
}

}  // extern "C"
