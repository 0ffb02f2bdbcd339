/*
 * Factors dense symmetric matrices in place and solves linear systems with the result. Each
 * decomposition leaves the strict upper triangle as given, and the matching solve reads only the
 * diagonal and what lies below it. Except in solveSym3, a return of -1 means success and any other
 * value is the row whose diagonal term was too small.
 */
#include "motion/tav_motion_linalg.h"

#include "foundation/tav_raw_double.h"
#include "motion/tav_motion_util.h"

namespace tav_motion {

int32_t ldltDecompose(double* a, int32_t n, double minPivot, const int32_t* rowStart) {
  auto A = [&](int32_t r, int32_t c) -> double& { return a[(int64_t)r * n + c]; };
  for (int32_t i = 0; i < n; ++i) {
    int32_t si = rowStart ? rowStart[i] : 0;
    double d = A(i, i);
    for (int32_t m = si; m < i; ++m) d -= A(i, m) * A(i, m) * A(m, m);
    // Only the size is tested, so negative pivots pass and indefinite matrices can be factored.
    // For rows (4, 2) and (2, 3) the pivots are 4 and 3 - 0.5 * 0.5 * 4 = 2.
    if (absd(d) < minPivot) return i;
    A(i, i) = d;
    for (int32_t l = i + 1; l < n; ++l) {
      int32_t sl = rowStart ? rowStart[l] : 0;
      // The skipped cell is not set to zero, so ldltSolve must be given the same rowStart or it
      // would read stale values.
      if (i < sl) continue;  // outside the envelope of row l
      double v = A(i, l);
      // Left of either row's start one factor is zero, so the sum begins at the later start.
      for (int32_t m = si > sl ? si : sl; m < i; ++m) v -= A(m, m) * A(i, m) * A(l, m);
      A(l, i) = v / d;
    }
  }
  return -1;
}

int32_t ldltSolve(const double* a, int32_t n, const double* b, double* x, double minPivot,
                  const int32_t* rowStart) {
  auto A = [&](int32_t r, int32_t c) { return a[(int64_t)r * n + c]; };
  for (int32_t l = 0; l < n; ++l) {
    double v = b[l];
    for (int32_t m = rowStart ? rowStart[l] : 0; m < l; ++m) v -= A(l, m) * x[m];
    x[l] = v;
  }
  for (int32_t l = 0; l < n; ++l) {
    double d = A(l, l);
    if (minPivot > 0.0 && absd(d) < minPivot) return l;
    x[l] /= d;
  }
  for (int32_t l = n - 2; l >= 0; --l) {
    double v = x[l];
    for (int32_t m = l + 1; m < n; ++m) {
      if (rowStart && rowStart[m] > l) continue;
      v -= A(m, l) * x[m];
    }
    x[l] = v;
  }
  return -1;
}

int32_t choleskyDecompose(double* a, int32_t n, double minDiag) {
  auto A = [&](int32_t r, int32_t c) -> double& { return a[(int64_t)r * n + c]; };
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < i; ++j) {
      double v = A(j, i);
      for (int32_t k = 0; k < j; ++k) v -= A(i, k) * A(j, k);
      A(i, j) = v / A(j, j);
    }
    double s = A(i, i);
    for (int32_t j = 0; j < i; ++j) s -= A(i, j) * A(i, j);
    // Tested before the root: with a minDiag of 0 or more, a negative remainder never reaches the
    // square root.
    if (s < minDiag) return i;
    A(i, i) = tav_RawDouble_sqrt(s);
  }
  return -1;
}

int32_t choleskySolve(const double* l, int32_t n, const double* b, double* x, double minDiag) {
  auto L = [&](int32_t r, int32_t c) { return l[(int64_t)r * n + c]; };
  for (int32_t i = 0; i < n; ++i) {
    double v = b[i];
    for (int32_t j = 0; j < i; ++j) v -= L(i, j) * x[j];
    x[i] = v / L(i, i);
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    double d = L(i, i);
    if (absd(d) < minDiag) return i;
    double v = x[i];
    for (int32_t j = i + 1; j < n; ++j) v -= L(j, i) * x[j];
    x[i] = v / d;
  }
  return -1;
}

bool solveSym3(const double* a, const double* b, double* x, double minDet) {
  double a00 = a[0], a01 = a[1], a02 = a[2], a11 = a[4], a12 = a[5], a22 = a[8];
  double c00 = a11 * a22 - a12 * a12;
  double c01 = a02 * a12 - a01 * a22;
  double c02 = a01 * a12 - a02 * a11;
  double c11 = a00 * a22 - a02 * a02;
  double c12 = a01 * a02 - a00 * a12;
  double c22 = a00 * a11 - a01 * a01;
  double det = a00 * c00 + a01 * c01 + a02 * c02;
  if (absd(det) < minDet) return false;
  // The cofactor matrix of a symmetric matrix is symmetric, so six cofactors give the whole
  // inverse. The results wait in locals, which lets x and b be the same array.
  double r0 = (c00 * b[0] + c01 * b[1] + c02 * b[2]) / det;
  double r1 = (c01 * b[0] + c11 * b[1] + c12 * b[2]) / det;
  double r2 = (c02 * b[0] + c12 * b[1] + c22 * b[2]) / det;
  x[0] = r0, x[1] = r1, x[2] = r2;
  return true;
}

}  // namespace tav_motion
