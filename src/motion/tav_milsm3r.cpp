/*
 * Estimates one rotation angle and translation per image, mapping its points into the frame of
 * image 0, by Gauss-Newton least squares. Adding a correspondence only updates 13 weighted sums
 * for its image pair, so the points are not stored and the cost of a solve does not grow with
 * their number. Solve mirrors those sums, then repeatedly builds and solves normal equations for
 * all images but the reference. The output calls invert the estimate, giving the motion from the
 * reference to the image. Init must come before adding, and solve before the output is meaningful.
 */
#include "motion/tav_milsm3r.h"

#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "motion/tav_milsm_common.h"
#include "motion/tav_motion_linalg.h"
#include "motion/tav_motion_util.h"

using namespace tav_motion;

namespace {

// Sums of a block over the pair's correspondences, point (xi, yi) of the
// block's first image and (xj, yj) of its second, each times the weight.
enum { S_W, S_XIXI, S_YIYI, S_XJXJ, S_YJYJ, S_XI, S_YI, S_XJ, S_YJ, S_XIXJ, S_XIYJ, S_YIXJ, S_YIYJ, kSums };

// Blocks form a row-major square of image pairs, 13 sums each: with rowLength 3, block (1, 2)
// starts at (1 * 3 + 2) * 13 = 65. The index is computed in 64 bits so that large image counts do
// not overflow.
double* block(tav_MILsm3R* m, int32_t i, int32_t j) {
  return m->blocks + ((uint64_t)i * (uint32_t)m->rowLength + (uint32_t)j) * kSums;
}

// Gives both arrays or neither, so callers have no half-built state to handle. The contents are
// not cleared here.
bool allocate(tav_Heap2* arena, int32_t n, double*& blocks, double*& est) {
  blocks = allocArray<double>(arena, (uint64_t)n * (uint64_t)n * kSums);
  est = allocArray<double>(arena, (uint64_t)n * 3);
  if (blocks && est) return true;
  freeArray(arena, blocks);
  freeArray(arena, est);
  return false;
}

// Expects the pair already ordered by the caller: solve takes the blocks with i < j as its source
// and overwrites the mirrored ones, so sums added there would be lost.
uint32_t accumulate(tav_MILsm3R* m, int32_t i, int32_t j, const double* terms) {
  if (!m->blocks) return TAV_E_INVALID_STATE;
  if (!validPair(i, j, m->imageNum)) return TAV_E_INVALID_ARG;
  double* b = block(m, i, j);
  for (int k = 0; k < kSums; ++k) b[k] += terms[k];
  return TAV_OK;
}

// The inverse rigid motion of image k (reference to image k coordinates).
bool inverseOf(const tav_MILsm3R* m, int32_t k, double* r) {
  const double* e = m->estimates + 3 * (uint64_t)k;
  double c = tav_RawDouble_cos(e[0]), s = tav_RawDouble_sin(e[0]);
  double tx = e[1], ty = e[2];
  // For a finite angle this is 1 up to rounding; dividing by it keeps the result a true inverse of
  // the rounded cosine and sine.
  double d = c * c + s * s;
  if (absd(d) < 1e-8) return false;
  // Transposed rotation, with the translation rotated and negated. For a quarter turn with
  // translation (5, 0) the rows are (0, 1, 0) and (-1, 0, 5), which take the reference point (5,
  // 0) back to (0, 0).
  r[0] = c / d, r[1] = s / d, r[2] = -(c * tx + s * ty) / d;
  r[3] = -s / d, r[4] = c / d, r[5] = (s * tx - c * ty) / d;
  return true;
}

// Adds the Gauss-Newton terms of block (a, b) seen from image a (a > 0): the
// diagonal block of a, the cross block (a, b) when b is unknown, and -Ja^T r.
void addPairTerms(tav_MILsm3R* m, double* h, double* g, int32_t dim, int32_t a, int32_t b) {
  const double* s = block(m, a, b);
  const double* ea = m->estimates + 3 * (uint64_t)a;
  const double* eb = m->estimates + 3 * (uint64_t)b;
  double c = tav_RawDouble_cos(ea[0]), sn = tav_RawDouble_sin(ea[0]);
  double C = tav_RawDouble_cos(eb[0]), S = tav_RawDouble_sin(eb[0]);
  double phi = eb[0] - ea[0];
  double cf = tav_RawDouble_cos(phi), sf = tav_RawDouble_sin(phi);
  // Sums of the angle derivative of image a's mapped point, and of b's.
  double dax = -sn * s[S_XI] - c * s[S_YI], day = c * s[S_XI] - sn * s[S_YI];
  double dbx = -S * s[S_XJ] - C * s[S_YJ], dby = C * s[S_XJ] - S * s[S_YJ];
  double dot = s[S_XIXJ] + s[S_YIYJ], crs = s[S_YIXJ] - s[S_XIYJ];
  double dtx = ea[1] - eb[1], dty = ea[2] - eb[2];

  // Image 0 is fixed and has no unknowns, so image a starts at 3 * (a - 1): image 2 owns rows 3 to
  // 5, as angle, x and y.
  int32_t ra = 3 * (a - 1);
  auto H = [&](int32_t r, int32_t col) -> double& { return h[(int64_t)r * dim + col]; };
  // Rotation preserves length, so the squared angle derivative is just x² + y² and does not depend
  // on the current angle.
  H(ra, ra) += s[S_XIXI] + s[S_YIYI];
  H(ra, ra + 1) += dax;
  H(ra, ra + 2) += day;
  H(ra + 1, ra) += dax;
  H(ra + 2, ra) += day;
  H(ra + 1, ra + 1) += s[S_W];
  H(ra + 2, ra + 2) += s[S_W];
  // Against the reference only a's diagonal block and gradient change. For another unknown image
  // the signs are negative because b's mapped point is subtracted in the residual; the transposed
  // block is filled when the pair is visited from b's side.
  if (b > 0) {
    int32_t rb = 3 * (b - 1);
    H(ra, rb) -= cf * dot + sf * crs;
    H(ra, rb + 1) -= dax;
    H(ra, rb + 2) -= day;
    H(ra + 1, rb) -= dbx;
    H(ra + 2, rb) -= dby;
    H(ra + 1, rb + 1) -= s[S_W];
    H(ra + 2, rb + 2) -= s[S_W];
  }
  // Ja^T r with r = Ra pa + ta - Rb pb - tb.
  double jr0 = dtx * dax + dty * day - (sf * dot - cf * crs);
  double jr1 = (c * s[S_XI] - sn * s[S_YI]) + s[S_W] * dtx - (C * s[S_XJ] - S * s[S_YJ]);
  double jr2 = (sn * s[S_XI] + c * s[S_YI]) + s[S_W] * dty - (S * s[S_XJ] + C * s[S_YJ]);
  // The gradient is stored negated so that the solved step can be added directly to the estimates.
  g[ra] -= jr0;
  g[ra + 1] -= jr1;
  g[ra + 2] -= jr2;
}

}  // namespace

extern "C" {

uint32_t tav_construct_MILsm3R(tav_MILsm3R* m, tav_Heap2* arena) { return constructModel(m, arena); }

uint32_t tav_MILsm3R_memClear(tav_MILsm3R* m) {
  freeArray(m->arena, m->blocks);
  freeArray(m->arena, m->estimates);
  return TAV_OK;
}

uint32_t tav_destruct_MILsm3R(tav_MILsm3R* m) { return tav_MILsm3R_memClear(m); }

uint32_t tav_MILsm3R_init(tav_MILsm3R* m, int32_t n) {
  uint32_t s = tav_MILsm3R_memClear(m);
  if (n < 1) return s | TAV_E_INVALID_ARG;
  m->imageNum = m->rowLength = n;
  if (!allocate(m->arena, n, m->blocks, m->estimates)) return s | TAV_E_NO_MEMORY;
  return s | tav_MILsm3R_clear(m);
}

// Drops both the sums and the estimates; the failure code keeps its value.
uint32_t tav_MILsm3R_clear(tav_MILsm3R* m) {
  if (!m->blocks) return TAV_E_INVALID_STATE;
  uint64_t n = (uint32_t)m->imageNum;
  zeroArray(m->blocks, n * n * kSums);
  zeroArray(m->estimates, n * 3);
  return TAV_OK;
}

// Keeps the sums and estimates of the images present in both sizes. The new arrays are allocated
// before the old ones are released, so running out of memory leaves the model unchanged.
uint32_t tav_MILsm3R_changeImageNum(tav_MILsm3R* m, int32_t n) {
  if (n < 1) return TAV_E_INVALID_ARG;
  if (!m->blocks) return TAV_E_INVALID_STATE;
  if (n == m->imageNum) return TAV_OK;
  double *blocks, *est;
  if (!allocate(m->arena, n, blocks, est)) return TAV_E_NO_MEMORY;
  zeroArray(blocks, (uint64_t)n * n * kSums);
  zeroArray(est, (uint64_t)n * 3);
  int32_t keep = n < m->imageNum ? n : m->imageNum;
  for (int32_t i = 0; i < keep; ++i) {
    // Rows are copied one at a time because their spacing changes: going from 3 to 5 images moves
    // row 1 from offset 39 to 65.
    copyArray(blocks + (uint64_t)i * (uint32_t)n * kSums, block(m, i, 0), (uint64_t)keep * kSums);
    copyArray(est + 3 * (uint64_t)i, m->estimates + 3 * (uint64_t)i, 3);
  }
  tav_MILsm3R_memClear(m);
  m->blocks = blocks, m->estimates = est;
  m->imageNum = m->rowLength = n;
  return TAV_OK;
}

// Reallocates only when the image counts differ or dst has no arrays. The arrays can be copied
// whole because a row is always exactly imageNum blocks long.
uint32_t tav_MILsm3R_copy(tav_MILsm3R* dst, const tav_MILsm3R* src) {
  if (!src->blocks) return TAV_E_INVALID_STATE;
  uint32_t s = TAV_OK;
  if (dst->imageNum != src->imageNum || !dst->blocks) {
    s = tav_MILsm3R_init(dst, src->imageNum);
    if (tav_failed(s)) return s;
  }
  uint64_t n = (uint32_t)src->imageNum;
  copyArray(dst->blocks, src->blocks, n * n * kSums);
  copyArray(dst->estimates, src->estimates, n * 3);
  return s;
}

// Takes coordinates and weight as plain integers, without the scaling of addF32, and forms each
// product with wmul before it becomes a double.
uint32_t tav_MILsm3R_add(tav_MILsm3R* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                         int32_t w) {
  orderPair(i, j, xi, yi, xj, yj);
  double t[kSums] = {(double)w,
                     (double)wmul(w, wmul(xi, xi)),
                     (double)wmul(w, wmul(yi, yi)),
                     (double)wmul(w, wmul(xj, xj)),
                     (double)wmul(w, wmul(yj, yj)),
                     (double)wmul(w, xi),
                     (double)wmul(w, yi),
                     (double)wmul(w, xj),
                     (double)wmul(w, yj),
                     (double)wmul(w, wmul(xi, xj)),
                     (double)wmul(w, wmul(xi, yj)),
                     (double)wmul(w, wmul(yi, xj)),
                     (double)wmul(w, wmul(yi, yj))};
  return accumulate(m, i, j, t);
}

uint32_t tav_MILsm3R_addReal(tav_MILsm3R* m, int32_t i, int32_t j, double xi, double yi, double xj,
                             double yj, double w) {
  orderPair(i, j, xi, yi, xj, yj);
  double t[kSums] = {w,          w * xi * xi, w * yi * yi, w * xj * xj, w * yj * yj, w * xi,     w * yi,
                     w * xj,     w * yj,      w * xi * xj, w * xi * yj, w * yi * xj, w * yi * yj};
  return accumulate(m, i, j, t);
}

// The weight is scaled as well as the coordinates, so correspondences given here and through add
// differ in both units and weight if mixed in one model.
uint32_t tav_MILsm3R_addF32(tav_MILsm3R* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                            int32_t yj, int32_t w) {
  const double s = kQ15ToReal;
  return tav_MILsm3R_addReal(m, i, j, xi * s, yi * s, xj * s, yj * s, w * s);
}

// Starts from zero motion each time, so the result does not depend on an earlier solve, and more
// correspondences may be added before solving again. Pivot failures and lack of convergence appear
// only in failureCode, while the status stays TAV_OK.
uint32_t tav_MILsm3R_solve(tav_MILsm3R* m) {
  if (!m->blocks) return TAV_E_INVALID_STATE;
  const int32_t n = m->imageNum;
  const int32_t dim = 3 * (n - 1);
  double* prev = allocArray<double>(m->arena, 3ull * (uint32_t)n);
  m->failureCode = 0;
  if (!prev) {
    m->failureCode = 5;
    return TAV_E_NO_MEMORY;
  }
  zeroArray(m->estimates, 3ull * (uint32_t)n);
  zeroArray(prev, 3ull * (uint32_t)n);
  // Mirror each pair into block (j, i) seen from image j.
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = i + 1; j < n; ++j) {
      const double* s = block(m, i, j);
      double* t = block(m, j, i);
      t[S_W] = s[S_W];
      t[S_XIXI] = s[S_XJXJ], t[S_YIYI] = s[S_YJYJ], t[S_XI] = s[S_XJ], t[S_YI] = s[S_YJ];
      t[S_XJXJ] = s[S_XIXI], t[S_YJYJ] = s[S_YIYI], t[S_XJ] = s[S_XI], t[S_YJ] = s[S_YI];
      t[S_XIXJ] = s[S_XIXJ], t[S_YIYJ] = s[S_YIYJ];
      // Only the difference S_YIXJ - S_XIYJ is ever used, and swapping the images must reverse its
      // sign. Negating both does that: sums 5 and 2 give 3, and the mirrored -5 and -2 give -3.
      t[S_XIYJ] = -s[S_XIYJ], t[S_YIXJ] = -s[S_YIXJ];
    }
  }
  uint32_t status = TAV_OK;
  int iter = 0;
  for (; iter < 100; ++iter) {
    copyArray(prev, m->estimates, 3ull * (uint32_t)n);
    uint64_t d = (uint32_t)dim;
    double* h = allocArray<double>(m->arena, d * d);
    double* g = allocArray<double>(m->arena, d);
    double* x = allocArray<double>(m->arena, d);
    if (!h || !g || !x) {
      freeArray(m->arena, h);
      freeArray(m->arena, g);
      freeArray(m->arena, x);
      m->failureCode = 5;
      status = TAV_E_NO_MEMORY;
      break;
    }
    // The terms are added with +=, and each pass linearises around new estimates, so the system
    // must start from zero every time.
    zeroArray(h, d * d);
    zeroArray(g, d);
    zeroArray(x, d);
    // Each pair of unknown images is visited from both sides, which fills both diagonal blocks and
    // both triangles without counting a residual twice.
    for (int32_t a = 1; a < n; ++a)
      for (int32_t b = 0; b < n; ++b)
        if (b != a) addPairTerms(m, h, g, dim, a, b);
    // Both routines signal success with a negative result. From here bad is -1 for a usable step,
    // -2 for failed substitution and -3 for failed decomposition.
    int32_t bad = ldltDecompose(h, dim, 1e-16);
    if (bad < 0) bad = ldltSolve(h, dim, g, x, 1e-16) >= 0 ? -2 : -1;
    else bad = -3;
    // Applied only on success, so a failed pass leaves the estimates of the pass before. The
    // offset 3 skips the reference image.
    if (bad == -1)
      for (int32_t k = 0; k < dim; ++k) m->estimates[3 + k] += x[k];
    freeArray(m->arena, h);
    freeArray(m->arena, g);
    freeArray(m->arena, x);
    if (bad == -3) {
      m->failureCode = 1;
      break;
    }
    if (bad == -2) {
      m->failureCode = 2;
      break;
    }
    // With the reference alone there are no unknowns to refine.
    if (n < 2) break;
    double largest = 0.0;
    for (int32_t k = 3; k < 3 * n; ++k) {
      double v = absd(m->estimates[k] - prev[k]);
      if (v > largest) largest = v;
    }
    // One limit covers angles and translations alike: the loop ends when no parameter moved by
    // 1e-8 or more in this pass.
    if (largest < 1e-8) break;
  }
  // Every break leaves iter below 100, so this marks only a loop that used up its passes;
  // converging in the last one still counts as success.
  if (iter == 100) m->failureCode = 3;
  freeArray(m->arena, prev);
  return status;
}

// Writes the top two rows of the inverse motion in Q15, translation included: a shift of 5 becomes
// 163840. On failure out6 is left untouched.
uint32_t tav_MILsm3R_outputMvec(tav_MILsm3R* m, int32_t* out6, int32_t k) {
  if (!out6) return TAV_E_INVALID_ARG;
  if (!m->estimates) return TAV_E_INVALID_STATE;
  if (!validImage(k, m->imageNum)) return TAV_E_INVALID_ARG;
  double r[6];
  if (!inverseOf(m, k, r)) return TAV_ERROR;
  for (int i = 0; i < 6; ++i) out6[i] = roundToInt32(r[i] * 32768.0);
  return TAV_OK;
}

// The identity is written first and t starts as the identity too, so out holds a valid motion even
// when the call returns an error.
uint32_t tav_MILsm3R_outputMvec8(tav_MILsm3R* m, tav_Mvec8F32* out, int32_t k) {
  if (!out) return TAV_E_INVALID_ARG;
  tav_Mvec8F32_setIdentity(out);
  int32_t t[6] = {32768, 0, 0, 0, 32768, 0};
  uint32_t s = tav_MILsm3R_outputMvec(m, t, k);
  for (int i = 0; i < 6; ++i) out->m[i] = t[i];
  return s;
}

// Unlike the fixed-point form, this leaves out unchanged on failure.
uint32_t tav_MILsm3R_outputMvec8Real(tav_MILsm3R* m, tav_Mvec8Real* out, int32_t k) {
  if (!out) return TAV_E_INVALID_ARG;
  if (!m->estimates) return TAV_E_INVALID_STATE;
  if (!validImage(k, m->imageNum)) return TAV_E_INVALID_ARG;
  double r[9];
  if (!inverseOf(m, k, r)) return TAV_ERROR;
  r[6] = 0, r[7] = 0, r[8] = 1;
  for (int i = 0; i < 9; ++i) out->m[i] = r[i];
  return TAV_OK;
}

// Starting motions are accepted and ignored, because solve resets the estimates to zero.
uint32_t tav_MILsm3R_setInitialMvec(tav_MILsm3R*, const tav_Mvec8F32*, int32_t) { return TAV_OK; }
uint32_t tav_MILsm3R_setInitialMvecReal(tav_MILsm3R*, const tav_Mvec8Real*, int32_t) { return TAV_OK; }

uint32_t tav_MILsm3R_getFailureCode(tav_MILsm3R* m, uint32_t* code) { return reportFailureCode(m, code); }

// Clears both orders, so the pair may be named either way and no mirrored sums from an earlier
// solve remain.
uint32_t tav_MILsm3R_clearBlock(tav_MILsm3R* m, int32_t i, int32_t j) {
  if (!m->blocks) return TAV_E_INVALID_STATE;
  if (!validPair(i, j, m->imageNum)) return TAV_E_INVALID_ARG;
  zeroArray(block(m, i, j), kSums);
  zeroArray(block(m, j, i), kSums);
  return TAV_OK;
}

}  // extern "C"
