/*
 * Turns point coordinates into unit rays, sums weighted products of rays into moments, and builds
 * the normal equations of the rotation models from those sums. Because the moments already hold
 * the sums over all correspondences, assembling the system costs the same however many points were
 * added. unitRay feeds the two add functions; rotationSet supplies the matrices and derivatives
 * that assembleRotationSystem combines with the moments. The add functions and the assembly
 * accumulate into their targets, so these must hold zeros or earlier sums beforehand.
 */
#include "motion/tav_rotation_moments.h"

#include "foundation/tav_raw_double.h"
#include "motion/tav_mvec8_real.h"

namespace tav_motion {

namespace {

// Full symmetric 3x3 from the six packed moments.
void unpack(const double* s, double* full) {
  full[0] = s[0], full[1] = s[1], full[2] = s[2];
  full[3] = s[1], full[4] = s[3], full[5] = s[4];
  full[6] = s[2], full[7] = s[4], full[8] = s[5];
}

// sum over rows a of p[a] S q[a]^T: the sum of w (P v).(Q v) over the rays
// whose moments are S.
double rowForm(const double* p, const double* s, const double* q) {
  double t = 0.0;
  for (int a = 0; a < 3; ++a)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) t += p[3 * a + r] * s[3 * r + c] * q[3 * a + c];
  return t;
}

// sum over r, c of C[r][c] (P^T Q)[r][c]: the sum of w (P u).(Q v) over the
// correspondences whose cross moments are C.
double crossForm(const double* p, const double* cm, const double* q) {
  double t = 0.0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Matrices are row-major, so p[r], p[3 + r], p[6 + r] is column r of P, and pq is entry (r,
      // c) of P^T Q.
      double pq = p[r] * q[c] + p[3 + r] * q[3 + c] + p[6 + r] * q[6 + c];
      t += cm[3 * r + c] * pq;
    }
  return t;
}

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

void unitRay(double* ray, double x, double y, double focal, double cx, double cy) {
  double a = x - cx, b = y - cy;
  // The length is at least |focal|, so a nonzero focal keeps the divisions defined even at the
  // image centre.
  double n = tav_RawDouble_sqrt(a * a + b * b + focal * focal);
  ray[0] = a / n, ray[1] = b / n, ray[2] = focal / n;
}

void addSymMoments(double* s, const double* v, double w) {
  s[0] += w * v[0] * v[0];
  s[1] += w * v[0] * v[1];
  s[2] += w * v[0] * v[2];
  s[3] += w * v[1] * v[1];
  s[4] += w * v[1] * v[2];
  s[5] += w * v[2] * v[2];
}

void addCrossMoments(double* c, const double* u, const double* v, double w) {
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) c[3 * r + k] += w * u[r] * v[k];
}

// Whatever the order, d[0], d[1] and d[2] belong to t[0], t[1] and t[2]; only the side on which
// the t[0] and t[2] factors stand changes.
void rotationSet(RotationSet* set, const double* t, RotationOrder order) {
  double c[3], s[3];
  for (int k = 0; k < 3; ++k) c[k] = tav_RawDouble_cos(t[k]), s[k] = tav_RawDouble_sin(t[k]);
  const double ry[9] = {c[0], 0, s[0], 0, 1, 0, -s[0], 0, c[0]};
  const double rx[9] = {1, 0, 0, 0, c[1], -s[1], 0, s[1], c[1]};
  const double rz[9] = {c[2], -s[2], 0, s[2], c[2], 0, 0, 0, 1};
  const double dy[9] = {-s[0], 0, c[0], 0, 0, 0, -c[0], 0, -s[0]};
  const double dx[9] = {0, 0, 0, 0, -s[1], -c[1], 0, c[1], -s[1]};
  const double dz[9] = {-s[2], -c[2], 0, c[2], -s[2], 0, 0, 0, 0};
  // first * second * third, with the derivative factor in place of one of them
  const double* first = order == RotationOrder::YawPitchRoll ? ry : rz;
  const double* third = order == RotationOrder::YawPitchRoll ? rz : ry;
  const double* dFirst = order == RotationOrder::YawPitchRoll ? dy : dz;
  const double* dThird = order == RotationOrder::YawPitchRoll ? dz : dy;
  double t1[9];
  tav_Mvec8Real_multMatrix3(t1, rx, third);
  tav_Mvec8Real_multMatrix3(set->r, first, t1);
  double* dFirstOut = order == RotationOrder::YawPitchRoll ? set->d[0] : set->d[2];
  double* dThirdOut = order == RotationOrder::YawPitchRoll ? set->d[2] : set->d[0];
  tav_Mvec8Real_multMatrix3(dFirstOut, dFirst, t1);
  // t1 is reused from here on, so both products that need rx * third must come before this line.
  tav_Mvec8Real_multMatrix3(t1, dx, third);
  tav_Mvec8Real_multMatrix3(set->d[1], first, t1);
  tav_Mvec8Real_multMatrix3(t1, rx, dThird);
  tav_Mvec8Real_multMatrix3(dThirdOut, first, t1);
}

void assembleRotationSystem(const RotationSystem& s) {
  const int32_t n = s.imageNum;
  auto A = [&](int64_t r, int64_t c) -> double& { return s.a[(uint64_t)r * s.dim + (uint64_t)c]; };
  for (int32_t k = 1; k < n; ++k) {
    const RotationSet& rk = s.rot[k - 1];
    const double* block = s.imageMoments + kRotationImageMoments * (uint64_t)(k - 1);
    double sym[9];
    unpack(block, sym);
    const int64_t base = 3 * (int64_t)(k - 1);
    for (int p = 0; p < 3; ++p) {
      for (int q = p; q < 3; ++q) A(base + p, base + q) += rowForm(rk.d[p], sym, rk.d[q]);
      // With r = u - R v against image 0, -J^T r is (dR v).u - (dR v).(R v): the first term comes
      // from the cross moments, the second from the symmetric ones. The latter include rays
      // matched with other free images, so the pair loop adds just cross terms.
      s.g[base + p] += crossForm(kIdentity, block + 6, rk.d[p]) - rowForm(rk.d[p], sym, rk.r);
    }
  }
  for (int32_t j = 2; j < n; ++j) {
    for (int32_t i = 1; i < j; ++i) {
      const tav_MILsm8RPairMoments& pm = s.pairMoments[tav_MILsm8R_pairIndex(n, i, j)];
      if (pm.count == 0) continue;
      const RotationSet& ri = s.rot[i - 1];
      const RotationSet& rj = s.rot[j - 1];
      const int64_t bi = 3 * (int64_t)(i - 1), bj = 3 * (int64_t)(j - 1);
      for (int p = 0; p < 3; ++p) {
        // The derivatives of R_i u - R_j v have opposite signs for the two images, hence the
        // subtraction. As i < j, the block lies above the diagonal.
        for (int q = 0; q < 3; ++q) A(bi + p, bj + q) -= crossForm(ri.d[p], pm.cross, rj.d[q]);
        s.g[bi + p] += crossForm(ri.d[p], pm.cross, rj.r);
        s.g[bj + p] += crossForm(ri.r, pm.cross, rj.d[p]);
      }
    }
  }
}

}  // namespace tav_motion
