/*
 * Fits one similarity per image to point correspondences by linear least squares. Each add call
 * reduces a correspondence to a few products, which accumulate folds into the sums of its image
 * pair and, for pairs with image 0, into the right side; the points themselves are not kept. Solve
 * expands the sums into a dense matrix in scratch memory and leaves them as they were, so more
 * points can be added before another solve. Init has to come first. The outputs invert the
 * estimates, giving the motion from the reference to image k.
 */
#include "motion/tav_milsm4.h"

#include "foundation/tav_status.h"
#include "motion/tav_milsm_common.h"
#include "motion/tav_motion_linalg.h"
#include "motion/tav_motion_util.h"

using namespace tav_motion;

namespace {

// Positions inside a block. A diagonal block uses P, XI, YI and W for the sums of w |p|^2, w x, w
// y and w of its own image; a block above the diagonal holds the negated sums of its pair, with P
// from dot and Q from crs.
enum { P, Q, XI, YI, XJ, YJ, W, kSums };

// Blocks lie row by row, 7 doubles each. With unknownNum 3, block (1, 2) starts at (1 * 3 + 2) * 7
// = 35.
double* block(tav_MILsm4* m, uint32_t r, uint32_t c) { return m->blocks + ((uint64_t)r * m->unknownNum + c) * kSums; }

// All or nothing: if one array is missing the others are given back, so the caller never has to
// deal with a partial set.
bool allocate(tav_Heap2* arena, uint32_t u, double*& blocks, double*& rhs, double*& est) {
  blocks = allocArray<double>(arena, (uint64_t)u * u * kSums);
  rhs = allocArray<double>(arena, (uint64_t)u * 4);
  est = allocArray<double>(arena, (uint64_t)u * 4);
  if (blocks && rhs && est) return true;
  freeArray(arena, blocks);
  freeArray(arena, rhs);
  freeArray(arena, est);
  return false;
}

// One correspondence with its products already formed: the sums of the
// normal equations of the pair (i < j).
struct Terms {
  double w, wxi, wyi, wxj, wyj, wii, wjj, dot, crs;  // dot = w (xi xj + yi yj), crs = w (yi xj - xi yj)
};

uint32_t accumulate(tav_MILsm4* m, int32_t i, int32_t j, const Terms& t) {
  if (!m->blocks) return TAV_E_INVALID_STATE;
  // Has to pass before the subtraction below: image 0 has no unknowns, and j = 0 would wrap to a
  // huge index.
  if (!validPair(i, j, m->imageNum)) return TAV_E_INVALID_ARG;
  uint32_t kj = (uint32_t)j - 1;
  double* bj = block(m, kj, kj);
  bj[P] += t.wjj;
  bj[XI] += t.wxj;
  bj[YI] += t.wyj;
  bj[W] += t.w;
  // The reference point is known, so it goes to the right side: the four terms are the transposed
  // derivatives by (a, b, tx, ty) times that point.
  if (i == 0) {
    double* r = m->rhs + 4 * (uint64_t)kj;
    r[0] += t.dot;
    r[1] += t.crs;
    r[2] += t.wxi;
    r[3] += t.wyi;
    return TAV_OK;
  }
  uint32_t ki = (uint32_t)i - 1;
  double* bi = block(m, ki, ki);
  bi[P] += t.wii;
  bi[XI] += t.wxi;
  bi[YI] += t.wyi;
  bi[W] += t.w;
  // The mirror block (j, i), which solve never reads, keeps what the pair
  // added to image i's diagonal block, so that dropping image j can take it
  // back out (see tav_MILsm4_changeImageNum).
  double* side = block(m, kj, ki);
  side[P] += t.wii;
  side[XI] += t.wxi;
  side[YI] += t.wyi;
  side[W] += t.w;
  // The residual is mapped point i minus mapped point j, so the cross terms are negative while
  // both diagonal blocks grow.
  double* b = block(m, ki, kj);
  b[P] -= t.dot;
  b[Q] -= t.crs;
  b[XI] -= t.wxi;
  b[YI] -= t.wyi;
  b[XJ] -= t.wxj;
  b[YJ] -= t.wyj;
  b[W] -= t.w;
  return TAV_OK;
}

// The inverse similarity of image k > 0 (reference to image k coordinates).
bool inverseOf(const tav_MILsm4* m, int32_t k, double* r) {
  const double* e = m->estimates + 4 * (uint64_t)(k - 1);
  double a = e[0], b = e[1], tx = e[2], ty = e[3];
  double d = a * a + b * b;
  // Estimates still zeroed by init or changeImageNum end here, so output fails for an image k > 0
  // that has not been solved.
  if (absd(d) < 1e-8) return false;
  // With a = 2, b = 0, tx = 4, ty = 0, d is 4 and x maps to 0.5 x - 2, which undoes 2 x + 4.
  r[0] = a / d, r[1] = b / d, r[2] = -(a * tx + b * ty) / d;
  r[3] = -b / d, r[4] = a / d, r[5] = (b * tx - a * ty) / d;
  return true;
}

}  // namespace

extern "C" {

uint32_t tav_construct_MILsm4(tav_MILsm4* m, tav_Heap2* arena) { return constructModel(m, arena); }

uint32_t tav_MILsm4_memClear(tav_MILsm4* m) {
  freeArray(m->arena, m->blocks);
  freeArray(m->arena, m->rhs);
  freeArray(m->arena, m->estimates);
  return TAV_OK;
}

uint32_t tav_destruct_MILsm4(tav_MILsm4* m) { return tav_MILsm4_memClear(m); }

uint32_t tav_MILsm4_init(tav_MILsm4* m, int32_t n) {
  // The old arrays go first, so even an invalid n drops the earlier sums and estimates.
  uint32_t s = tav_MILsm4_memClear(m);
  if (n < 1) return s | TAV_E_INVALID_ARG;
  m->imageNum = n;
  m->unknownNum = (uint32_t)n - 1;
  if (!allocate(m->arena, m->unknownNum, m->blocks, m->rhs, m->estimates)) return s | TAV_E_NO_MEMORY;
  zeroArray(m->estimates, (uint64_t)m->unknownNum * 4);
  return s | tav_MILsm4_clear(m);
}

uint32_t tav_MILsm4_clear(tav_MILsm4* m) {
  if (!m->blocks) return TAV_E_INVALID_STATE;
  // The estimates stay, so the last solution can still be output while new points are gathered.
  zeroArray(m->blocks, (uint64_t)m->unknownNum * m->unknownNum * kSums);
  zeroArray(m->rhs, (uint64_t)m->unknownNum * 4);
  return TAV_OK;
}

uint32_t tav_MILsm4_changeImageNum(tav_MILsm4* m, int32_t n) {
  if (n < 1) return TAV_E_INVALID_ARG;
  if (!m->blocks) return TAV_E_INVALID_STATE;
  uint32_t u = (uint32_t)n - 1;
  double *blocks, *rhs, *est;
  // The new arrays are complete before the old ones are released, so running out of memory leaves
  // the model intact.
  if (!allocate(m->arena, u, blocks, rhs, est)) return TAV_E_NO_MEMORY;
  zeroArray(blocks, (uint64_t)u * u * kSums);
  zeroArray(rhs, (uint64_t)u * 4);
  zeroArray(est, (uint64_t)u * 4);
  // Going from 4 images to 3 gives u = 2 and keep = 2: a 2 x 2 square of blocks is copied, and the
  // shares in mirror blocks (2, 0) and (2, 1) are taken out of diagonals 0 and 1. Only the highest
  // images are dropped, so a dropped partner is the j of its pair.
  uint32_t keep = u < m->unknownNum ? u : m->unknownNum;
  copyArray(rhs, m->rhs, (uint64_t)keep * 4);
  copyArray(est, m->estimates, (uint64_t)keep * 4);
  for (uint32_t r = 0; r < keep; ++r)
    copyArray(blocks + ((uint64_t)r * u) * kSums, block(m, r, 0), (uint64_t)keep * kSums);
  // The pairs of a remaining image r with a removed image c also added to
  // r's diagonal block; their mirror blocks hold what to take back out.
  for (uint32_t r = 0; r < keep; ++r) {
    double* diag = blocks + ((uint64_t)r * u + r) * kSums;
    for (uint32_t c = keep; c < m->unknownNum; ++c) {
      const double* side = block(m, c, r);
      diag[P] -= side[P];
      diag[XI] -= side[XI];
      diag[YI] -= side[YI];
      diag[W] -= side[W];
    }
  }
  tav_MILsm4_memClear(m);
  m->blocks = blocks, m->rhs = rhs, m->estimates = est;
  m->imageNum = n;
  m->unknownNum = u;
  return TAV_OK;
}

uint32_t tav_MILsm4_copy(tav_MILsm4* dst, const tav_MILsm4* src) {
  if (!src->blocks) return TAV_E_INVALID_STATE;
  uint32_t s = TAV_OK;
  // Equal sizes reuse the arrays of dst; otherwise init replaces them from dst's own arena. The
  // failure code is not copied.
  if (dst->imageNum != src->imageNum || !dst->blocks) {
    s = tav_MILsm4_init(dst, src->imageNum);
    if (tav_failed(s)) return s;
  }
  uint64_t u = src->unknownNum;
  copyArray(dst->blocks, src->blocks, u * u * kSums);
  copyArray(dst->rhs, src->rhs, u * 4);
  copyArray(dst->estimates, src->estimates, u * 4);
  return s;
}

uint32_t tav_MILsm4_add(tav_MILsm4* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                        int32_t w) {
  // Ordering comes before the products because crs changes sign when the two points trade places.
  orderPair(i, j, xi, yi, xj, yj);
  // Every product, weight included, in 32-bit arithmetic before it is summed.
  Terms t;
  t.w = w;
  t.wxi = wmul(w, xi), t.wyi = wmul(w, yi), t.wxj = wmul(w, xj), t.wyj = wmul(w, yj);
  // Exact only while the result fits 32 bits: x = y = 30000 gives 1800000000 with w = 1, but w = 2
  // goes past 2147483647.
  t.wii = wmul(w, wadd(wmul(xi, xi), wmul(yi, yi)));
  t.wjj = wmul(w, wadd(wmul(xj, xj), wmul(yj, yj)));
  t.dot = wmul(w, wadd(wmul(xi, xj), wmul(yi, yj)));
  t.crs = wmul(w, wsub(wmul(yi, xj), wmul(xi, yj)));
  return accumulate(m, i, j, t);
}

uint32_t tav_MILsm4_addReal(tav_MILsm4* m, int32_t i, int32_t j, double xi, double yi, double xj, double yj,
                            double w) {
  orderPair(i, j, xi, yi, xj, yj);
  Terms t;
  t.w = w;
  t.wxi = w * xi, t.wyi = w * yi, t.wxj = w * xj, t.wyj = w * yj;
  t.wii = w * (xi * xi + yi * yi);
  t.wjj = w * (xj * xj + yj * yj);
  t.dot = w * (xi * xj + yi * yj);
  t.crs = w * (yi * xj - xi * yj);
  return accumulate(m, i, j, t);
}

uint32_t tav_MILsm4_addF32(tav_MILsm4* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                           int32_t yj, int32_t w) {
  // The weight is scaled too; a factor common to all weights cancels out of the solution.
  const double s = kQ15ToReal;
  return tav_MILsm4_addReal(m, i, j, xi * s, yi * s, xj * s, yj * s, w * s);
}

uint32_t tav_MILsm4_solve(tav_MILsm4* m) {
  if (!m->blocks) return TAV_E_INVALID_STATE;
  const uint32_t u = m->unknownNum;
  const uint64_t d = 4ull * u;
  double* a = allocArray<double>(m->arena, d * d);
  double* rhs = allocArray<double>(m->arena, d);
  m->failureCode = 0;
  if (!a || !rhs) {
    freeArray(m->arena, a);
    freeArray(m->arena, rhs);
    m->failureCode = 5;
    return TAV_E_NO_MEMORY;
  }
  copyArray(rhs, m->rhs, d);
  zeroArray(a, d * d);
  for (uint32_t r = 0; r < u; ++r) {
    for (uint32_t c = r; c < u; ++c) {
      const double* b = block(m, r, c);
      // Rows stand for (a, b, tx, ty) of image r + 1, columns for those of image c + 1. Diagonal
      // blocks never receive XJ and YJ, so the matrix is valid only on and above its diagonal.
      // With u = 2, r = 0, c = 1, row 1 and column 2 of the pattern go to a[1 * 8 + 4 + 2] =
      // a[14].
      const double pattern[16] = {b[P],  b[Q],   b[XI], b[YI], -b[Q], b[P], -b[YI], b[XI],
                                  b[XJ], -b[YJ], b[W],  0.0,   b[YJ], b[XJ], 0.0,   b[W]};
      for (int pr = 0; pr < 4; ++pr)
        for (int pc = 0; pc < 4; ++pc) a[(4 * r + pr) * d + 4 * c + pc] = pattern[4 * pr + pc];
    }
  }
  if (ldltDecompose(a, (int32_t)d, 1e-16) >= 0) {
    // The earlier estimates stay and the call still returns TAV_OK, so the caller has to read the
    // failure code.
    m->failureCode = 2;
  } else {
    ldltSolve(a, (int32_t)d, rhs, m->estimates);
  }
  freeArray(m->arena, a);
  freeArray(m->arena, rhs);
  return TAV_OK;
}

uint32_t tav_MILsm4_outputMvec(tav_MILsm4* m, int32_t* out6, int32_t k) {
  if (!out6) return TAV_E_INVALID_ARG;
  if (!m->estimates) return TAV_E_INVALID_STATE;
  if (!validImage(k, m->imageNum)) return TAV_E_INVALID_ARG;
  if (k == 0) {
    const int32_t id[6] = {32768, 0, 0, 0, 32768, 0};
    for (int i = 0; i < 6; ++i) out6[i] = id[i];
    return TAV_OK;
  }
  double r[6];
  if (!inverseOf(m, k, r)) return TAV_ERROR;
  // Translation is scaled like the rest: 0.5 becomes 16384 and -2 becomes -65536.
  for (int i = 0; i < 6; ++i) out6[i] = roundToInt32(r[i] * 32768.0);
  out6[4] = out6[0];
  return TAV_OK;
}

uint32_t tav_MILsm4_outputMvec8(tav_MILsm4* m, tav_Mvec8F32* out, int32_t k) {
  if (!out) return TAV_E_INVALID_ARG;
  tav_Mvec8F32_setIdentity(out);
  // A failed call leaves t untouched, so out receives the identity together with the error status.
  // The real variant below leaves out unchanged instead.
  int32_t t[6] = {32768, 0, 0, 0, 32768, 0};
  uint32_t s = tav_MILsm4_outputMvec(m, t, k);
  for (int i = 0; i < 6; ++i) out->m[i] = t[i];
  return s;
}

uint32_t tav_MILsm4_outputMvec8Real(tav_MILsm4* m, tav_Mvec8Real* out, int32_t k) {
  if (!out) return TAV_E_INVALID_ARG;
  if (!m->estimates) return TAV_E_INVALID_STATE;
  if (!validImage(k, m->imageNum)) return TAV_E_INVALID_ARG;
  double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (k > 0 && !inverseOf(m, k, r)) return TAV_ERROR;
  r[6] = 0, r[7] = 0, r[8] = 1;
  for (int i = 0; i < 9; ++i) out->m[i] = r[i];
  return TAV_OK;
}

uint32_t tav_MILsm4_getFailureCode(tav_MILsm4* m, uint32_t* code) { return reportFailureCode(m, code); }

// Leaves the model as it is. The share that a pair adds to the diagonal block of its image j is
// not recorded separately, so it could not be taken out again.
uint32_t tav_MILsm4_clearBlock(tav_MILsm4*, int32_t, int32_t) { return TAV_E_UNSUPPORTED; }

}  // extern "C"
