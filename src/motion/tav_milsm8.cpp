/*
 * Fits one homography per image from accumulated moments, one block per image pair. The add calls
 * go through the shared homography operations, and solve reads the blocks without changing them.
 * With two images it solves a single linear system; with more, each round has assemble rebuild the
 * system from the moments and the current estimates, factors it and takes a step. The estimates
 * are both starting point and result of these rounds, so clear, which resets them to the identity,
 * has to come before an initial motion is set.
 */
#include "motion/tav_milsm8.h"

#include "foundation/tav_status.h"
#include "motion/tav_milsm8_core.h"
#include "motion/tav_milsm8_ops.h"
#include "motion/tav_milsm_common.h"
#include "motion/tav_motion_linalg.h"

using namespace tav_motion;
namespace ops = tav_motion::homography_ops;

namespace {

// Either both arrays are returned or neither is kept, so callers need only test the result.
bool allocate(tav_Heap2* arena, uint64_t u, double*& blocks, double*& est) {
  blocks = allocArray<double>(arena, u * u * kHomographyMoments);
  est = allocArray<double>(arena, u * 8);
  if (blocks && est) return true;
  freeArray(arena, blocks);
  freeArray(arena, est);
  return false;
}

// Assembles the Gauss-Newton system of every unknown image from the current
// estimates: a (upper triangle) and g = -J^T r.
void assemble(tav_MILsm8* m, double* a, double* g, uint64_t dim) {
  const int32_t u = (int32_t)ops::unknowns(m);
  HomographyPairTerms t;
  // Adds an 8 x 8 block at block position (r, c). On the diagonal only l >= k is written, which
  // keeps to the upper triangle; the callers pass r <= c. Because it adds, a must be zero when
  // assemble starts.
  auto addBlock = [&](int32_t r, int32_t c, const double* s) {
    for (int k = 0; k < 8; ++k)
      for (int l = 0; l < 8; ++l)
        if (r != c || l >= k) a[(8 * (uint64_t)r + k) * dim + 8 * (uint64_t)c + l] += s[8 * k + l];
  };
  for (int32_t r = 0; r < u; ++r) {
    const double* hr = m->estimates + 8 * (uint64_t)r;
    // A diagonal block holds the matches with the reference, with image r + 1 as the first image.
    // The null second estimate means that only aa, ar and e are formed, so bb, ab and br of t must
    // not be read here.
    homographyPairTerms(ops::blockAt(m, r, r), hr, nullptr, &t);
    addBlock(r, r, t.aa);
    for (int k = 0; k < 8; ++k) g[8 * r + k] -= t.ar[k];
    for (int32_t c = r + 1; c < u; ++c) {
      const double* hc = m->estimates + 8 * (uint64_t)c;
      homographyPairTerms(ops::blockAt(m, r, c), hr, hc, &t);
      // A pair of two unknown images feeds both diagonal blocks as well as its own. With u = 2,
      // the diagonal block of image 1 is the sum of aa from blocks (0, 0) and (0, 1).
      addBlock(r, r, t.aa);
      addBlock(c, c, t.bb);
      addBlock(r, c, t.ab);
      for (int k = 0; k < 8; ++k) {
        g[8 * r + k] -= t.ar[k];
        g[8 * c + k] -= t.br[k];
      }
    }
  }
}

}  // namespace

extern "C" {

uint32_t tav_construct_MILsm8(tav_MILsm8* m, tav_Heap2* arena) { return constructModel(m, arena); }

uint32_t tav_MILsm8_memClear(tav_MILsm8* m) {
  freeArray(m->arena, m->blocks);
  freeArray(m->arena, m->estimates);
  return TAV_OK;
}

uint32_t tav_destruct_MILsm8(tav_MILsm8* m) { return tav_MILsm8_memClear(m); }

uint32_t tav_MILsm8_init(tav_MILsm8* m, int32_t n) {
  uint32_t s = tav_MILsm8_memClear(m);
  if (n < 1) return s | TAV_E_INVALID_ARG;
  m->imageNum = n;
  // The check on n above keeps n - 1 from wrapping in the unsigned cast; n = 1 gives no unknowns.
  if (!allocate(m->arena, (uint64_t)(n - 1), m->blocks, m->estimates)) return s | TAV_E_NO_MEMORY;
  return s | tav_MILsm8_clear(m);
}

uint32_t tav_MILsm8_clear(tav_MILsm8* m) {
  if (!m->blocks || !m->estimates) return TAV_E_INVALID_STATE;
  uint64_t u = ops::unknowns(m);
  zeroArray(m->blocks, u * u * kHomographyMoments);
  // The identity is the start for Gauss-Newton, so clearing discards the previous solution as well
  // as the moments.
  for (uint64_t k = 0; k < u; ++k) homographySetIdentity(m->estimates + 8 * k);
  return TAV_OK;
}

uint32_t tav_MILsm8_changeImageNum(tav_MILsm8* m, int32_t n) {
  if (n < 1) return TAV_E_INVALID_ARG;
  if (!m->blocks) return TAV_E_INVALID_STATE;
  uint64_t u = (uint64_t)(n - 1), old = ops::unknowns(m);
  double *blocks, *est;
  if (!allocate(m->arena, u, blocks, est)) return TAV_E_NO_MEMORY;
  zeroArray(blocks, u * u * kHomographyMoments);
  for (uint64_t k = 0; k < u; ++k) homographySetIdentity(est + 8 * k);
  uint64_t keep = u < old ? u : old;
  copyArray(est, m->estimates, keep * 8);
  // Rows are copied one at a time because their length changes. From 4 images to 3, row 1 moves
  // from offset 1 * 3 * 36 = 108 to 1 * 2 * 36 = 72. No diagonal block needs correcting for
  // dropped images, since it holds only matches with the reference.
  for (uint64_t r = 0; r < keep; ++r)
    copyArray(blocks + r * u * kHomographyMoments, ops::blockAt(m, (int32_t)r, 0), keep * kHomographyMoments);
  tav_MILsm8_memClear(m);
  m->blocks = blocks, m->estimates = est;
  m->imageNum = n;
  return TAV_OK;
}

uint32_t tav_MILsm8_copy(tav_MILsm8* dst, const tav_MILsm8* src) {
  if (!src->blocks) return TAV_E_INVALID_STATE;
  uint32_t s = TAV_OK;
  // A dst of another size is initialised again, which frees its old arrays first. Its failure code
  // is not taken from src.
  if (dst->imageNum != src->imageNum || !dst->blocks) {
    s = tav_MILsm8_init(dst, src->imageNum);
    if (tav_failed(s)) return s;
  }
  uint64_t u = ops::unknowns(src);
  copyArray(dst->blocks, src->blocks, u * u * kHomographyMoments);
  copyArray(dst->estimates, src->estimates, u * 8);
  return s;
}

uint32_t tav_MILsm8_add(tav_MILsm8* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                        int32_t w) {
  return ops::add(m, i, xi, yi, j, xj, yj, w);
}

uint32_t tav_MILsm8_addF32(tav_MILsm8* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                           int32_t yj, int32_t w) {
  return ops::addF32(m, i, xi, yi, j, xj, yj, w);
}

uint32_t tav_MILsm8_addReal(tav_MILsm8* m, int32_t i, int32_t j, double xi, double yi, double xj, double yj,
                            double w) {
  return ops::addReal(m, i, j, xi, yi, xj, yj, w);
}

// Two images: one linear solve. A failed decomposition keeps the estimate as
// it was (failure word 1); the solution is stored only when the whole solve
// succeeded.
uint32_t tav_MILsm8_solve(tav_MILsm8* m) {
  if (!m->blocks) return TAV_E_INVALID_STATE;
  const uint64_t u = ops::unknowns(m), dim = 8 * u;
  m->failureCode = 0;
  ScratchArrays scratch(m->arena);
  const ops::NewtonArrays w(scratch, dim);
  if (!scratch.complete()) {
    m->failureCode = 5;
    return TAV_E_NO_MEMORY;
  }
  const int32_t n = (int32_t)dim;
  if (m->imageNum == 2) {
    // This fills all of the 8 x 8 matrix and the right side, so no zeroing is needed. The system
    // does not depend on the current estimate, and x is the whole homography rather than a step,
    // which is why it is copied and not added.
    homographyReferenceSystem(ops::blockAt(m, 0, 0), w.a, w.g);
    if (choleskyDecompose(w.a, n, 1e-8) >= 0)
      m->failureCode = 1;
    else if (choleskySolve(w.a, n, w.g, w.x, 1e-16) >= 0)
      m->failureCode = 2;
    else
      copyArray(m->estimates, w.x, 8);
    return TAV_OK;
  }
  int iter = 0;
  for (; iter < 100; ++iter) {
    // Has to precede assemble, which only adds to a and g.
    ops::beginStep(w, m->estimates, dim);
    assemble(m, w.a, w.g, dim);
    if (choleskyDecompose(w.a, n, 1e-8) >= 0) {
      m->failureCode = 1;
      break;
    }
    if (choleskySolve(w.a, n, w.g, w.x, 1e-16) >= 0) {
      m->failureCode = 2;
      break;
    }
    // A true result ends the rounds with failure code 0; otherwise the next round builds its
    // system from the updated estimates.
    if (ops::takeStep(w, m->estimates, dim)) break;
  }
  // Only a loop that ran out gets here with iter at 100; a break in the last round leaves it at
  // 99. The call still returns TAV_OK, so the code is the only sign.
  if (iter == 100) m->failureCode = 3;
  return TAV_OK;
}

uint32_t tav_MILsm8_outputMvec(tav_MILsm8* m, tav_Mvec8F32* out, int32_t k) { return ops::outputMvec(m, out, k); }

uint32_t tav_MILsm8_outputMvecReal(tav_MILsm8* m, tav_Mvec8Real* out, int32_t k) {
  return ops::outputMvecReal(m, out, k);
}

uint32_t tav_MILsm8_setInitialMvec(tav_MILsm8* m, const tav_Mvec8F32* mvec, int32_t k) {
  return ops::setInitialMvec(m, mvec, k);
}

uint32_t tav_MILsm8_setInitialMvecReal(tav_MILsm8* m, const tav_Mvec8Real* mvec, int32_t k) {
  return ops::setInitialMvecReal(m, mvec, k);
}

uint32_t tav_MILsm8_getFailureCode(tav_MILsm8* m, uint32_t* code) { return reportFailureCode(m, code); }

// Each pair of images has a block to itself, and the pairs are combined only in assemble, so one
// pair can be dropped without disturbing the others.
uint32_t tav_MILsm8_clearBlock(tav_MILsm8* m, int32_t i, int32_t j) { return ops::clearBlock(m, i, j); }

}  // extern "C"
