// Dense symmetric solvers of the multi-image models. Matrices are n x n
// doubles, row-major; the decompositions read only the upper triangle of the
// input and write their factor into the lower triangle and the diagonal, in
// place, without pivoting.
#pragma once
#include <cstdint>

namespace tav_motion {

// A = L D L^T with L unit lower triangular (stored below the diagonal) and D
// on the diagonal. Returns the first row whose |D| falls below minPivot, or
// -1 on success. rowStart, when given, is the first column of the envelope
// of each row: entries of L left of it are zero and never computed (the
// envelope must hold every non-zero of the upper triangle, read by columns).
int32_t ldltDecompose(double* a, int32_t n, double minPivot, const int32_t* rowStart = nullptr);

// Solves with the factor of ldltDecompose: x = A^-1 b (b and x may be the same
// array). With minPivot > 0 the division by D re-tests each pivot and returns
// its row on failure; otherwise returns -1.
int32_t ldltSolve(const double* a, int32_t n, const double* b, double* x, double minPivot = 0.0,
                  const int32_t* rowStart = nullptr);

// A = L L^T, row by row; a diagonal term below minDiag (compared signed) fails
// and its row is returned, -1 on success.
int32_t choleskyDecompose(double* a, int32_t n, double minDiag);

// Forward and backward substitution with the Cholesky factor; a diagonal below
// minDiag in magnitude met in the backward pass fails (row returned), else -1.
int32_t choleskySolve(const double* l, int32_t n, const double* b, double* x, double minDiag);

// Symmetric 3x3 system by cofactors, reading the upper triangle of a. Returns
// false (x untouched) when |det| < minDet.
bool solveSym3(const double* a, const double* b, double* x, double minDet);

}  // namespace tav_motion
