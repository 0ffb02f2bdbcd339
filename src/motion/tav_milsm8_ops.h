// Operations common to the two homography model records (tav_MILsm8 and
// tav_MILsm8St), written once over the record type: both begin with the
// image count, the failure word, the pair blocks and the estimates.
#pragma once
#include <cstdint>

#include "foundation/tav_status.h"
#include "motion/tav_milsm8_core.h"
#include "motion/tav_milsm_common.h"
#include "motion/tav_motion_util.h"
#include "motion/tav_mvec8_real.h"
#include "motion/tav_mvec_f32.h"

namespace tav_motion::homography_ops {

template <typename M>
uint64_t unknowns(const M* m) {
  return m->imageNum > 0 ? (uint64_t)(m->imageNum - 1) : 0;
}

template <typename M>
double* blockAt(M* m, int32_t r, int32_t c) {
  return m->blocks + ((uint64_t)r * unknowns(m) + (uint64_t)c) * kHomographyMoments;
}

// Adds one correspondence to its pair block with the given accumulator (of
// integer or real points), the points put in the order of the block.
template <typename M, typename T>
uint32_t addPair(M* m, int32_t i, int32_t j, T xi, T yi, T xj, T yj, T w,
                 void (*addMoments)(double*, T, T, T, T, T)) {
  if (!m->blocks) return TAV_E_INVALID_STATE;
  if (!validPair(i, j, m->imageNum)) return TAV_E_INVALID_ARG;
  orderPair(i, j, xi, yi, xj, yj);
  int32_t r, c;
  homographyBlockOf(i, j, &r, &c);
  if (i == 0)
    addMoments(blockAt(m, r, c), xj, yj, xi, yi, w);
  else
    addMoments(blockAt(m, r, c), xi, yi, xj, yj, w);
  return TAV_OK;
}

template <typename M>
uint32_t addReal(M* m, int32_t i, int32_t j, double xi, double yi, double xj, double yj, double w) {
  return addPair(m, i, j, xi, yi, xj, yj, w, homographyAddMomentsReal);
}

template <typename M>
uint32_t add(M* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj, int32_t w) {
  return addPair(m, i, j, xi, yi, xj, yj, w, homographyAddMomentsInt);
}

template <typename M>
uint32_t addF32(M* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj, int32_t w) {
  const double s = kQ15ToReal;
  return addReal(m, i, j, xi * s, yi * s, xj * s, yj * s, w * s);
}

template <typename M>
uint32_t clearBlock(M* m, int32_t i, int32_t j) {
  if (!m->blocks) return TAV_E_INVALID_STATE;
  if (!validPair(i, j, m->imageNum)) return TAV_E_INVALID_ARG;
  if (i > j) {
    int32_t t = i;
    i = j, j = t;
  }
  int32_t r, c;
  homographyBlockOf(i, j, &r, &c);
  zeroArray(blockAt(m, r, c), kHomographyMoments);
  return TAV_OK;
}

// The inverse of image k's estimate (reference to image k), or false for the
// reference and for a degenerate estimate.
template <typename M>
bool outputOf(const M* m, int32_t k, double* out9) {
  if (k == 0) return false;
  return homographyInverse(m->estimates + 8 * (uint64_t)(k - 1), out9);
}

template <typename M>
uint32_t outputMvec(M* m, tav_Mvec8F32* out, int32_t k) {
  if (!out) return TAV_E_INVALID_ARG;
  if (!m->estimates) return TAV_E_INVALID_STATE;
  if (!validImage(k, m->imageNum)) return TAV_E_INVALID_ARG;
  tav_Mvec8F32_setIdentity(out);
  double h[9];
  if (outputOf(m, k, h))
    for (int i = 0; i < 9; ++i) out->m[i] = roundToInt32(h[i] * 32768.0);
  return TAV_OK;
}

template <typename M>
uint32_t outputMvecReal(M* m, tav_Mvec8Real* out, int32_t k) {
  if (!out) return TAV_E_INVALID_ARG;
  if (!m->estimates) return TAV_E_INVALID_STATE;
  if (!validImage(k, m->imageNum)) return TAV_E_INVALID_ARG;
  tav_Mvec8Real_setIdentity(out);
  double h[9];
  if (outputOf(m, k, h))
    for (int i = 0; i < 9; ++i) out->m[i] = h[i];
  return TAV_OK;
}

// Stores the inverse of the motion (given in the reference-to-image
// direction) as image k's estimate; false when k is no unknown image.
template <typename M>
uint32_t setInitial(M* m, const double* m8, int32_t k) {
  if (!m->estimates) return TAV_E_INVALID_STATE;
  if (k < 1 || k >= m->imageNum) return TAV_E_INVALID_ARG;
  homographyFromMotion(m8, m->estimates + 8 * (uint64_t)(k - 1));
  return TAV_OK;
}

template <typename M>
uint32_t setInitialMvec(M* m, const tav_Mvec8F32* mvec, int32_t k) {
  if (!mvec) return TAV_E_INVALID_ARG;
  double h[8];
  for (int i = 0; i < 8; ++i) h[i] = mvec->m[i] * kQ15ToReal;
  return setInitial(m, h, k);
}

template <typename M>
uint32_t setInitialMvecReal(M* m, const tav_Mvec8Real* mvec, int32_t k) {
  if (!mvec) return TAV_E_INVALID_ARG;
  return setInitial(m, mvec->m, k);
}

// Largest absolute change of any parameter against a copy.
inline double largestChange(const double* a, const double* b, uint64_t count) {
  double largest = 0.0;
  for (uint64_t i = 0; i < count; ++i) {
    double v = absd(a[i] - b[i]);
    if (v > largest) largest = v;
  }
  return largest;
}

// Work arrays of a Gauss-Newton solve over dim parameters, taken from the
// scratch in this order: the system (dim x dim, upper triangle used), the
// right side, the estimates before the step and the step.
struct NewtonArrays {
  NewtonArrays(ScratchArrays& s, uint64_t dim)
      : a(s.take<double>(dim * dim)), g(s.take<double>(dim)), prev(s.take<double>(dim)), x(s.take<double>(dim)) {}
  double *a, *g, *prev, *x;
};

// Keeps the estimates and clears the system for the next step.
inline void beginStep(const NewtonArrays& w, const double* estimates, uint64_t dim) {
  copyArray(w.prev, estimates, dim);
  zeroArray(w.a, dim * dim);
  zeroArray(w.g, dim);
}

// Adds the step to the estimates; true once no parameter moved by 1e-8 or
// more.
inline bool takeStep(const NewtonArrays& w, double* estimates, uint64_t dim) {
  for (uint64_t k = 0; k < dim; ++k) estimates[k] += w.x[k];
  return largestChange(estimates, w.prev, dim) < 1e-8;
}

}  // namespace tav_motion::homography_ops
