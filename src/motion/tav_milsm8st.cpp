/*
 * Estimates one homography of eight parameters for each image after image 0 from point
 * correspondences between pairs of images. The add functions gather moments in blocks through the
 * shared ops helpers, and solve turns them into Newton-type steps on the estimates, pulled towards
 * the priors as strongly as the widths ask. Construct comes first, because init and memClear read
 * the arena and the array pointers; init must then size the arrays before solve can run. Numerical
 * trouble while solving shows in failureCode, not in the returned status.
 */
#include "motion/tav_milsm8st.h"

#include "foundation/tav_status.h"
#include "motion/tav_milsm8_core.h"
#include "motion/tav_milsm8_ops.h"
#include "motion/tav_milsm_common.h"
#include "motion/tav_motion_linalg.h"

using namespace tav_motion;
namespace ops = tav_motion::homography_ops;

namespace {

// The restraint's curvature is 2 / width^2, so 1e10 leaves a translation practically free (2e-20)
// while 0.001 holds a perspective parameter hard (2e6).
constexpr double kDefaultWidths[8] = {1.0, 1.0, 1e10, 1.0, 1.0, 1e10, 0.001, 0.001};

struct Arrays {
  double *blocks, *est, *priors, *widths;
};

// All or nothing: when one array is refused, those already taken go back to the arena. freeArray
// skips null pointers, so the failure path need not know which request failed.
bool allocate(tav_Heap2* arena, uint64_t u, Arrays& a) {
  a.blocks = allocArray<double>(arena, u * u * kHomographyMoments);
  a.est = allocArray<double>(arena, u * 8);
  a.priors = allocArray<double>(arena, u * 8);
  a.widths = allocArray<double>(arena, u * 8);
  if (a.blocks && a.est && a.priors && a.widths) return true;
  freeArray(arena, a.blocks);
  freeArray(arena, a.est);
  freeArray(arena, a.priors);
  freeArray(arena, a.widths);
  return false;
}

void resetImage(const Arrays& a, uint64_t k) {
  homographySetIdentity(a.est + 8 * k);
  homographySetIdentity(a.priors + 8 * k);
  for (int t = 0; t < 8; ++t) a.widths[8 * k + t] = kDefaultWidths[t];
}

// Restraint terms added to one image's diagonal block and right side: the
// pair's half error c enters as if multiplied by the exponential of the
// image's restraint, with the exponential itself left out.
void addRestraintDiag(double* a, double* g, uint64_t dim, uint64_t base, const double* b, const double* d1,
                      const double* d2, double c) {
  for (int t = 0; t < 8; ++t) {
    // b is the gradient of the half error, so b + c * d1 is the gradient of the restrained error
    // with the exponential divided out; the right side collects its negative.
    g[base + t] -= b[t] + c * d1[t];
    a[(base + t) * dim + base + t] += 2.0 * d1[t] * b[t] + c * d2[t];
    // Only the upper triangle is filled, which is all ldltDecompose reads. The diagonal term above
    // needs no d1 * d1 part of its own because d2 already holds it.
    for (int u = t + 1; u < 8; ++u) a[(base + t) * dim + base + u] += d1[t] * b[u] + b[t] * d1[u] + c * d1[t] * d1[u];
  }
}

// A block on the diagonal adds its upper triangle only; a block to the right of it lies wholly in
// the upper triangle of a and is added in full.
void addJtJ(double* a, uint64_t dim, uint64_t rb, uint64_t cb, const double* s, bool diagonal) {
  for (int k = 0; k < 8; ++k)
    for (int l = diagonal ? k : 0; l < 8; ++l) a[(rb + k) * dim + cb + l] += s[8 * k + l];
}

// Everything here is added, so a and g must come in zeroed. Blocks are visited with k >= r, which
// keeps the writes to a in its upper triangle.
void assemble(tav_MILsm8St* m, double* a, double* g, const double* d1, const double* d2, uint64_t dim) {
  const int32_t u = (int32_t)ops::unknowns(m);
  HomographyPairTerms t;
  for (int32_t r = 0; r < u; ++r) {
    const uint64_t br = 8 * (uint64_t)r;
    const double* hr = m->estimates + br;
    // Without a second estimate the error depends on image r alone, so just its own gradient and
    // curvature are used.
    homographyPairTerms(ops::blockAt(m, r, r), hr, nullptr, &t);
    addRestraintDiag(a, g, dim, br, t.ar, d1 + br, d2 + br, 0.5 * t.e);
    addJtJ(a, dim, br, br, t.aa, true);
    for (int32_t k = r + 1; k < u; ++k) {
      const uint64_t bk = 8 * (uint64_t)k;
      homographyPairTerms(ops::blockAt(m, r, k), hr, m->estimates + bk, &t);
      double c = 0.5 * t.e;
      addRestraintDiag(a, g, dim, br, t.ar, d1 + br, d2 + br, c);
      addRestraintDiag(a, g, dim, bk, t.br, d1 + bk, d2 + bk, c);
      addJtJ(a, dim, br, br, t.aa, true);
      addJtJ(a, dim, bk, bk, t.bb, true);
      // Mixed second derivatives of c times both images' restraints: by the product rule, the
      // plain term, each image's gradient times the other's d1, and c times both d1.
      for (int p = 0; p < 8; ++p)
        for (int q = 0; q < 8; ++q)
          a[(br + p) * dim + bk + q] += t.ab[8 * p + q] + d1[br + p] * t.br[q] + t.ar[p] * d1[bk + q] +
                                        c * d1[br + p] * d1[bk + q];
    }
  }
}

}  // namespace

extern "C" {

uint32_t tav_construct_MILsm8St(tav_MILsm8St* m, tav_Heap2* arena) { return constructModel(m, arena); }

// imageNum keeps its value, so a null blocks pointer is what marks a model without arrays. The
// pointers are nulled as they are freed, so a repeated call frees nothing twice.
uint32_t tav_MILsm8St_memClear(tav_MILsm8St* m) {
  freeArray(m->arena, m->blocks);
  freeArray(m->arena, m->estimates);
  freeArray(m->arena, m->priors);
  freeArray(m->arena, m->widths);
  return TAV_OK;
}

uint32_t tav_destruct_MILsm8St(tav_MILsm8St* m) { return tav_MILsm8St_memClear(m); }

uint32_t tav_MILsm8St_init(tav_MILsm8St* m, int32_t n) {
  uint32_t s = tav_MILsm8St_memClear(m);
  if (n < 1) return s | TAV_E_INVALID_ARG;
  m->imageNum = n;
  Arrays a;
  if (!allocate(m->arena, (uint64_t)(n - 1), a)) return s | TAV_E_NO_MEMORY;
  m->blocks = a.blocks, m->estimates = a.est, m->priors = a.priors, m->widths = a.widths;
  return s | tav_MILsm8St_clear(m);
}

// Restraints and starting values set earlier are lost along with the moments.
uint32_t tav_MILsm8St_clear(tav_MILsm8St* m) {
  if (!m->blocks) return TAV_E_INVALID_STATE;
  uint64_t u = ops::unknowns(m);
  zeroArray(m->blocks, u * u * kHomographyMoments);
  Arrays a{m->blocks, m->estimates, m->priors, m->widths};
  for (uint64_t k = 0; k < u; ++k) resetImage(a, k);
  return TAV_OK;
}

uint32_t tav_MILsm8St_changeImageNum(tav_MILsm8St* m, int32_t n) {
  if (n < 1) return TAV_E_INVALID_ARG;
  if (!m->blocks) return TAV_E_INVALID_STATE;
  uint64_t u = (uint64_t)(n - 1), old = ops::unknowns(m);
  Arrays a;
  // The new arrays are complete before the old ones are freed, so running out of memory leaves the
  // model as it was.
  if (!allocate(m->arena, u, a)) return TAV_E_NO_MEMORY;
  zeroArray(a.blocks, u * u * kHomographyMoments);
  for (uint64_t k = 0; k < u; ++k) resetImage(a, k);
  uint64_t keep = u < old ? u : old;
  copyArray(a.est, m->estimates, keep * 8);
  copyArray(a.priors, m->priors, keep * 8);
  copyArray(a.widths, m->widths, keep * 8);
  // Rows are copied one at a time because their length follows the image count: going from 3 to 4
  // images moves row 1 from block 2 to block 3.
  for (uint64_t r = 0; r < keep; ++r)
    copyArray(a.blocks + r * u * kHomographyMoments, ops::blockAt(m, (int32_t)r, 0), keep * kHomographyMoments);
  tav_MILsm8St_memClear(m);
  m->blocks = a.blocks, m->estimates = a.est, m->priors = a.priors, m->widths = a.widths;
  m->imageNum = n;
  return TAV_OK;
}

uint32_t tav_MILsm8St_copy(tav_MILsm8St* dst, const tav_MILsm8St* src) {
  if (!src->blocks) return TAV_E_INVALID_STATE;
  uint32_t s = TAV_OK;
  // Equal counts are not enough, since memClear frees the arrays without changing the count.
  if (dst->imageNum != src->imageNum || !dst->blocks) {
    s = tav_MILsm8St_init(dst, src->imageNum);
    if (tav_failed(s)) return s;
  }
  uint64_t u = ops::unknowns(src);
  copyArray(dst->blocks, src->blocks, u * u * kHomographyMoments);
  copyArray(dst->estimates, src->estimates, u * 8);
  copyArray(dst->priors, src->priors, u * 8);
  copyArray(dst->widths, src->widths, u * 8);
  return s;
}

uint32_t tav_MILsm8St_add(tav_MILsm8St* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                          int32_t yj, int32_t w) {
  return ops::add(m, i, xi, yi, j, xj, yj, w);
}

uint32_t tav_MILsm8St_addF32(tav_MILsm8St* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                             int32_t yj, int32_t w) {
  return ops::addF32(m, i, xi, yi, j, xj, yj, w);
}

uint32_t tav_MILsm8St_addReal(tav_MILsm8St* m, int32_t i, int32_t j, double xi, double yi, double xj,
                              double yj, double w) {
  return ops::addReal(m, i, j, xi, yi, xj, yj, w);
}

// A singular system or a lack of convergence still returns TAV_OK, so callers must read
// failureCode. The priors do not move here: a second solve starts from the first one's result but
// is pulled towards the same values.
uint32_t tav_MILsm8St_solve(tav_MILsm8St* m) {
  if (!m->blocks) return TAV_E_INVALID_STATE;
  const uint64_t u = ops::unknowns(m), dim = 8 * u;
  m->failureCode = 0;
  ScratchArrays scratch(m->arena);
  const ops::NewtonArrays w(scratch, dim);
  double* d1 = scratch.take<double>(dim);
  double* d2 = scratch.take<double>(dim);
  // One test covers every array taken from the holder, and it must come before any of them is
  // used.
  if (!scratch.complete()) {
    m->failureCode = 5;
    return TAV_E_NO_MEMORY;
  }
  const int32_t n = (int32_t)dim;
  int iter = 0;
  for (; iter < 100; ++iter) {
    ops::beginStep(w, m->estimates, dim);
    for (uint64_t k = 0; k < dim; ++k) {
      double s = m->widths[k] * m->widths[k];
      // First and second derivative of the restraint exponential exp((x - prior)^2 / s), each
      // divided by the exponential. With width 0.001 and an estimate 0.002 above its prior, s is
      // 1e-6, d1 is 4000 and d2 is 2e6 + 1.6e7 = 1.8e7.
      d1[k] = 2.0 * (m->estimates[k] - m->priors[k]) / s;
      d2[k] = 2.0 / s + d1[k] * d1[k];
    }
    assemble(m, w.a, w.g, d1, d2, dim);
    // A pivot below 1e-8 in size ends the solve, and the estimates stay where the previous step
    // left them.
    if (ldltDecompose(w.a, n, 1e-8) >= 0) {
      m->failureCode = 1;
      break;
    }
    ldltSolve(w.a, n, w.g, w.x);
    if (ops::takeStep(w, m->estimates, dim)) break;
  }
  // iter reaches 100 only when no break ended the loop; a stop in the last pass leaves it at 99.
  if (iter == 100) m->failureCode = 3;
  return TAV_OK;
}

uint32_t tav_MILsm8St_outputMvec(tav_MILsm8St* m, tav_Mvec8F32* out, int32_t k) {
  return ops::outputMvec(m, out, k);
}

uint32_t tav_MILsm8St_outputMvecReal(tav_MILsm8St* m, tav_Mvec8Real* out, int32_t k) {
  return ops::outputMvecReal(m, out, k);
}

uint32_t tav_MILsm8St_setInitialMvec(tav_MILsm8St* m, const tav_Mvec8F32* mvec, int32_t k) {
  uint32_t s = ops::setInitialMvec(m, mvec, k);
  // The prior moves with the start, so a solve that follows directly begins with d1 = 0 for this
  // image.
  if (s == TAV_OK) copyArray(m->priors + 8 * (uint64_t)(k - 1), m->estimates + 8 * (uint64_t)(k - 1), 8);
  return s;
}

uint32_t tav_MILsm8St_setInitialMvecReal(tav_MILsm8St* m, const tav_Mvec8Real* mvec, int32_t k) {
  uint32_t s = ops::setInitialMvecReal(m, mvec, k);
  if (s == TAV_OK) copyArray(m->priors + 8 * (uint64_t)(k - 1), m->estimates + 8 * (uint64_t)(k - 1), 8);
  return s;
}

uint32_t tav_MILsm8St_setRestraint(tav_MILsm8St* m, const double* widths8, int32_t k) {
  if (!widths8) return TAV_E_INVALID_ARG;
  if (!m->widths) return TAV_E_INVALID_STATE;
  // Image 0 has no group of widths; image k uses group k - 1.
  if (k < 1 || k >= m->imageNum) return TAV_E_INVALID_ARG;
  // The solve divides by the widths: a zero, negative or non-finite width
  // would turn every estimate into NaN.
  for (int t = 0; t < 8; ++t)
    if (!(widths8[t] > 0.0) || widths8[t] > 1.7976931348623157e308) return TAV_E_INVALID_ARG;
  // Reached only after all eight widths pass, so a refused call leaves the old ones in force.
  copyArray(m->widths + 8 * (uint64_t)(k - 1), widths8, 8);
  return TAV_OK;
}

uint32_t tav_MILsm8St_getFailureCode(tav_MILsm8St* m, uint32_t* code) { return reportFailureCode(m, code); }

uint32_t tav_MILsm8St_clearBlock(tav_MILsm8St* m, int32_t i, int32_t j) { return ops::clearBlock(m, i, j); }

}  // extern "C"
