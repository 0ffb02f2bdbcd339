// The pair algebra shared by the two homography models: the 36 moments of a
// pair block, the algebraic residual of a correspondence and its
// Gauss-Newton terms evaluated from the moments, and the inverse of an
// estimate.
//
// A homography h0..h7 maps (x, y) to ((h0 x + h1 y + h2) / Z, (h3 x + h4 y + h5) / Z)
// with Z = h6 x + h7 y + 1. For a correspondence with first point (p, q) in
// image a and second point (u, v) in image b, (Xa, Ya, Za) = Ha (p, q, 1) and
// (Xb, Yb, Zb) = Hb (u, v, 1), the residual is (Xa Zb - Xb Za, Ya Zb - Yb Za).
#pragma once
#include <cstdint>

namespace tav_motion {

constexpr int kHomographyMoments = 36;

// Where a correspondence between images i < j is stored: block (row, col)
// of the (n-1) x (n-1) table; for i = 0 the diagonal block of image j with
// image j's point as the first point.
inline void homographyBlockOf(int32_t i, int32_t j, int32_t* row, int32_t* col) {
  if (i == 0) {
    *row = *col = j - 1;
  } else {
    *row = i - 1;
    *col = j - 1;
  }
}

void homographyAddMomentsReal(double* block, double p, double q, double u, double v, double w);
// Products w p, w q, w u, w v, w p p, w p q, w q q, w p u, w p v, w q u and
// w q v in 32-bit arithmetic; further factors in doubles.
void homographyAddMomentsInt(double* block, int32_t p, int32_t q, int32_t u, int32_t v, int32_t w);

// Gauss-Newton terms of one pair block: J^T J of the first image's
// parameters (aa), of the second's (bb) and between them (ab, row = first),
// J^T r of each, and E = sum of w |r|^2. hb null stands for the reference
// (identity, no parameters: bb, ab and br are not formed).
struct HomographyPairTerms {
  double aa[64], bb[64], ab[64];
  double ar[8], br[8];
  double e;
};
void homographyPairTerms(const double* block, const double* ha, const double* hb, HomographyPairTerms* out);

// The linear system of the first image's parameters against the reference
// when only that image is unknown: a (8 x 8) and the right side.
void homographyReferenceSystem(const double* block, double* a, double* rhs);

// Inverse of an estimate, scaled so that its element 8 is 1; false (out
// untouched) when |h0 h4 - h1 h3| < 1e-16.
bool homographyInverse(const double* h, double* out9);

// Estimates from a motion in the other direction (elements 0..7, element 8
// taken as 1): false when it has no inverse.
inline bool homographyFromMotion(const double* m8, double* h) {
  double t[9];
  if (!homographyInverse(m8, t)) return false;
  for (int i = 0; i < 8; ++i) h[i] = t[i];
  return true;
}

inline void homographySetIdentity(double* h) {
  for (int i = 0; i < 8; ++i) h[i] = 0.0;
  h[0] = h[4] = 1.0;
}

}  // namespace tav_motion
