/*
 * Fits motion models to weighted point pairs by forming the normal equations as running sums and
 * solving them by elimination in software doubles. An accumulator must be initialised first, then
 * fed points, then solved; solving builds fresh matrices and leaves the sums as they are, so a
 * failed fit can still fall back on them. The fallback is the mean translation, or the identity
 * when the weights sum to 0. The models up to affine write fixed-point matrices, while the rolling
 * model keeps its coefficients as doubles.
 */
#include "motion/tav_lsm.h"

#include "foundation/tav_status.h"
#include "motion/tav_motion_util.h"

using namespace tav_motion;

namespace {

typedef tav_Double D;

inline D dint(int32_t v) { return tav_Int32ToDouble(v); }
inline D dlong(int64_t v) { return tav_Int64ToDouble(v); }
inline D dadd(D a, D b) { return tav_Double_add(a, b); }
inline D dsub(D a, D b) { return tav_Double_sub(a, b); }
inline D dmul(D a, D b) { return tav_Double_mul(a, b); }
inline D ddiv(D a, D b) { return tav_Double_div(a, b); }
// Works on the bit pattern, so negating zero gives -0; dIsZero masks the sign bit to accept both
// zeros. A literal 0 in the matrices below is likewise the pattern of +0.
inline D dneg(D a) { return a ^ TAV_DOUBLE_SIGN; }
inline bool dIsZero(D a) { return (a & ~TAV_DOUBLE_SIGN) == 0; }
inline int32_t toQ15(D v) { return tav_DoubleToF32(v); }

// 1/256 and its negative, the default pivot bounds.
inline D pivotBound() { return tav_Double_mul2(dint(1), -8); }

// A pivot passes unless it lies strictly inside the band of the bounds; the
// rolling model (no band) rejects only an exact zero.
struct Pivot {
  // When false, low and high are not read.
  bool band;
  D low, high;
  // With bounds of -1/256 and 1/256, a pivot of 0.003 fails, while -3 and exactly 1/256 pass.
  // Negative pivots are legitimate, so the test is on closeness to zero, not on sign.
  bool ok(D p) const {
    if (!band) return !dIsZero(p);
    return !(tav_Double_isLessThan(low, p) && tav_Double_isLessThan(p, high));
  }
};

// Gaussian elimination without row exchanges on an n x n system with one or
// two right-hand sides. False when a pivot test fails.
bool eliminate(D (*a)[4], D (*b)[4], int n, int rhs, const Pivot& pivot, D (*x)[4]) {
  // Works in place, so a and b are destroyed even on failure. The arrays are 4 wide for every n;
  // with n = 3 the last row and column are ignored. Example for n = 2: rows (2, 1 | 4) and (4, 5 |
  // 14) give f = 2, then second row (0, 3 | 6), so x1 = 2 and x0 = (4 - 2) / 2 = 1.
  for (int k = 0; k < n; ++k) {
    if (!pivot.ok(a[k][k])) return false;
    // The last pivot has no rows below it but must still pass the test above, since back
    // substitution divides by it.
    if (k == n - 1) break;
    for (int i = k + 1; i < n; ++i) {
      // The factor has to be taken before a[i][k] is cleared on the next line.
      D f = ddiv(a[i][k], a[k][k]);
      a[i][k] = 0;
      for (int j = k + 1; j < n; ++j) a[i][j] = dsub(a[i][j], dmul(a[k][j], f));
      for (int r = 0; r < rhs; ++r) b[r][i] = dsub(b[r][i], dmul(b[r][k], f));
    }
  }
  for (int k = n - 1; k >= 0; --k) {
    if (!pivot.ok(a[k][k])) return false;
    for (int r = 0; r < rhs; ++r) {
      x[r][k] = ddiv(b[r][k], a[k][k]);
      // Once x[k] is known, its share is moved to the right-hand side of the rows above, so each
      // of them is left with a single unknown when its turn comes.
      for (int i = 0; i < k; ++i) b[r][i] = dsub(b[r][i], dmul(a[i][k], x[r][k]));
    }
  }
  return true;
}

// Identity, and when the weights do not sum to 0 the weighted mean
// displacement in Q15.
void translationFallback(tav_Mvec6F32* m, int32_t sw, int32_t swx, int32_t swy, int32_t swx2, int32_t swy2) {
  tav_Mvec6F32_setIdentity(m);
  // Returning here keeps the identity and avoids dividing by zero.
  if (sw == 0) return;
  D w = dint(sw);
  // Converting before subtracting keeps the difference from wrapping in 32 bits. Weights 1 and 3
  // with x displacements 2 and 6 give (2 + 18) / 4 = 5.
  m->m[2] = toQ15(ddiv(dsub(dint(swx2), dint(swx)), w));
  m->m[5] = toQ15(ddiv(dsub(dint(swy2), dint(swy)), w));
}

// The first eight sums shared by tav_Lsm3R, tav_Lsm3S and tav_Lsm4.
void addSimilaritySums(int32_t* s, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2) {
  // Sums for the model x' = a x + b y + tx, y' = -b x + a y + ty. The 32-bit range limits the
  // input: x = y = 1000 with weight 1000 adds 2,000,000,000 to s[0], so a second such point wraps
  // it without any error being reported.
  s[0] = wadd(s[0], wmul(w, wadd(wmul(x, x), wmul(y, y))));
  s[1] = wadd(s[1], wmul(w, x));
  s[2] = wadd(s[2], wmul(w, y));
  s[3] = wadd(s[3], w);
  s[4] = wadd(s[4], wmul(w, wadd(wmul(x, x2), wmul(y, y2))));
  s[5] = wadd(s[5], wmul(w, wsub(wmul(y, x2), wmul(x, y2))));
  s[6] = wadd(s[6], wmul(w, x2));
  s[7] = wadd(s[7], wmul(w, y2));
}

void similarityFallback(const int32_t* s, tav_Mvec6F32* m) { translationFallback(m, s[3], s[1], s[2], s[6], s[7]); }

// Solves the similarity system; false when a pivot fails.
bool solveSimilarity(const int32_t* s, const Pivot& pivot, D* abt) {
  // The unknowns are ordered a, b, tx, ty, and each row is the derivative of the squared error by
  // one of them. Negation follows the conversion to double, so INT32_MIN is no special case.
  D a[4][4] = {{dint(s[0]), 0, dint(s[1]), dint(s[2])},
               {0, dint(s[0]), dint(s[2]), dneg(dint(s[1]))},
               {dint(s[1]), dint(s[2]), dint(s[3]), 0},
               {dint(s[2]), dneg(dint(s[1])), 0, dint(s[3])}};
  D b[1][4] = {{dint(s[4]), dint(s[5]), dint(s[6]), dint(s[7])}};
  D x[1][4];
  if (!eliminate(a, b, 4, 1, pivot, x)) return false;
  for (int k = 0; k < 4; ++k) abt[k] = x[0][k];
  return true;
}

void writeSimilarity(tav_Mvec6F32* m, D a, D b, D tx, D ty) {
  m->m[0] = toQ15(a);
  m->m[1] = toQ15(b);
  m->m[2] = toQ15(tx);
  m->m[5] = toQ15(ty);
  // Derived from the converted values rather than converted again, so the matrix keeps its exact
  // similarity form after rounding.
  m->m[3] = wneg(m->m[1]);
  m->m[4] = m->m[0];
}

template <typename A>
Pivot bandOf(const A* acc) {
  return Pivot{true, acc->pivotLow, acc->pivotHigh};
}

template <typename A>
void setBounds(A* acc) {
  // The band is symmetric about zero.
  acc->pivotHigh = pivotBound();
  acc->pivotLow = dneg(acc->pivotHigh);
}

}  // namespace

extern "C" {

void tav_Lsm0_init(tav_Lsm0*) {}
void tav_Lsm0_add(tav_Lsm0*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void tav_Lsm0_solve(tav_Lsm0*, tav_Mvec6F32* motion) { tav_Mvec6F32_setIdentity(motion); }
void tav_Lsm0_solveLowerDOF(tav_Lsm0*, tav_Mvec6F32* motion) { tav_Mvec6F32_setIdentity(motion); }

void tav_Lsm2_init(tav_Lsm2* acc) { *acc = tav_Lsm2{}; }

void tav_Lsm2_add(tav_Lsm2* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2) {
  acc->sw = wadd(acc->sw, w);
  acc->swx = wadd(acc->swx, wmul(w, x));
  acc->swy = wadd(acc->swy, wmul(w, y));
  acc->swx2 = wadd(acc->swx2, wmul(w, x2));
  acc->swy2 = wadd(acc->swy2, wmul(w, y2));
}

void tav_Lsm2_solve(tav_Lsm2* acc, tav_Mvec6F32* motion) {
  translationFallback(motion, acc->sw, acc->swx, acc->swy, acc->swx2, acc->swy2);
}

void tav_Lsm2_solveLowerDOF(tav_Lsm2*, tav_Mvec6F32* motion) { tav_Mvec6F32_setIdentity(motion); }

void tav_Lsm3R_init(tav_Lsm3R* acc) {
  *acc = tav_Lsm3R{};
  // Must follow the zeroing. With both bounds left at 0 the band would be empty and even a zero
  // pivot would pass.
  setBounds(acc);
}

void tav_Lsm3R_add(tav_Lsm3R* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2) {
  addSimilaritySums(acc->s, x, y, w, x2, y2);
  // Points of zero or negative weight still enter the sums above but neither the mean point nor
  // the count.
  if (w > 0) {
    acc->sumX = wadd(acc->sumX, x);
    acc->sumY = wadd(acc->sumY, y);
    acc->n = wadd(acc->n, 1);
  }
}

// The fitted similarity made a pure rotation about the mean point of the
// positive-weight points. When the fit has no rotation at all (a = b = 0)
// the rotation is undefined and the translation fallback is written.
void tav_Lsm3R_solve(tav_Lsm3R* acc, tav_Mvec6F32* motion) {
  D r[4];
  // The count test also guarantees that the division by n below is not by zero.
  if (acc->n <= 4 || !solveSimilarity(acc->s, bandOf(acc), r)) {
    tav_Lsm3R_solveLowerDOF(acc, motion);
    return;
  }
  D a = r[0], b = r[1];
  D norm = tav_Double_sqrt(dadd(dmul(a, a), dmul(b, b)));
  if (dIsZero(norm)) {
    tav_Lsm3R_solveLowerDOF(acc, motion);
    return;
  }
  D n = dint(acc->n);
  D mx = ddiv(dint(acc->sumX), n), my = ddiv(dint(acc->sumY), n);
  D a1 = ddiv(a, norm), b1 = ddiv(b, norm);
  // Replacing (a, b) by the unit pair (a1, b1) would move the points, so the translation is
  // corrected to leave the image of the mean point unchanged. With a = 2, b = 0, tx = 0 and mean
  // point (10, 0), a1 = 1 and tx = 10, so x = 10 still maps to 20.
  D tx = dadd(dadd(r[2], dmul(dsub(a, a1), mx)), dmul(dsub(b, b1), my));
  D ty = dadd(dadd(r[3], dmul(dsub(b1, b), mx)), dmul(dsub(a, a1), my));
  writeSimilarity(motion, a1, b1, tx, ty);
}

void tav_Lsm3R_solveLowerDOF(tav_Lsm3R* acc, tav_Mvec6F32* motion) { similarityFallback(acc->s, motion); }

void tav_Lsm3S_init(tav_Lsm3S* acc) {
  *acc = tav_Lsm3S{};
  setBounds(acc);
}

void tav_Lsm3S_add(tav_Lsm3S* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2) {
  addSimilaritySums(acc->s, x, y, w, x2, y2);
  if (w > 0) acc->n = wadd(acc->n, 1);
}

void tav_Lsm3S_solve(tav_Lsm3S* acc, tav_Mvec6F32* motion) {
  const int32_t* s = acc->s;
  // The similarity system with b fixed at 0: its row and column drop out, and s[5] is not used.
  // The unknowns are scale, tx and ty.
  D a[4][4] = {{dint(s[0]), dint(s[1]), dint(s[2]), 0}, {dint(s[1]), dint(s[3]), 0, 0}, {dint(s[2]), 0, dint(s[3]), 0}, {}};
  D b[1][4] = {{dint(s[4]), dint(s[6]), dint(s[7]), 0}};
  D x[1][4];
  if (acc->n <= 4 || !eliminate(a, b, 3, 1, bandOf(acc), x)) {
    tav_Lsm3S_solveLowerDOF(acc, motion);
    return;
  }
  motion->m[0] = motion->m[4] = toQ15(x[0][0]);
  motion->m[1] = motion->m[3] = 0;
  motion->m[2] = toQ15(x[0][1]);
  motion->m[5] = toQ15(x[0][2]);
}

void tav_Lsm3S_solveLowerDOF(tav_Lsm3S* acc, tav_Mvec6F32* motion) { similarityFallback(acc->s, motion); }

// tav_Lsm4 is the same type as tav_Lsm3S and shares its init and add; the two models differ only
// in solve, so a change to those sums affects both.
void tav_Lsm4_init(tav_Lsm4* acc) { tav_Lsm3S_init(acc); }

void tav_Lsm4_add(tav_Lsm4* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2) {
  tav_Lsm3S_add(acc, x, y, w, x2, y2);
}

void tav_Lsm4_solve(tav_Lsm4* acc, tav_Mvec6F32* motion) {
  D r[4];
  if (acc->n <= 4 || !solveSimilarity(acc->s, bandOf(acc), r)) {
    tav_Lsm4_solveLowerDOF(acc, motion);
    return;
  }
  writeSimilarity(motion, r[0], r[1], r[2], r[3]);
}

void tav_Lsm4_solveLowerDOF(tav_Lsm4* acc, tav_Mvec6F32* motion) { similarityFallback(acc->s, motion); }

void tav_Lsm6_init(tav_Lsm6* acc) {
  *acc = tav_Lsm6{};
  setBounds(acc);
}

void tav_Lsm6_add(tav_Lsm6* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2) {
  int64_t* s = acc->s;
  // The order must match the indices used in solve. Each product is limited to 32 bits, but the
  // totals are 64-bit: with w = 1, x = 46340 still squares without wrapping and 46341 does not.
  const int32_t t[12] = {wmul(wmul(w, x), x), wmul(wmul(w, y), y), w,  wmul(wmul(w, x), y),
                         wmul(w, y),          wmul(w, x),          wmul(wmul(w, x), x2), wmul(wmul(w, y), x2),
                         wmul(w, x2),         wmul(wmul(w, x), y2), wmul(wmul(w, y), y2), wmul(w, y2)};
  for (int k = 0; k < 12; ++k) s[k] = wadd64(s[k], t[k]);
}

void tav_Lsm6_solve(tav_Lsm6* acc, tav_Mvec6F32* motion) {
  const int64_t* s = acc->s;
  D a[4][4] = {{dlong(s[0]), dlong(s[3]), dlong(s[5]), 0},
               {dlong(s[3]), dlong(s[1]), dlong(s[4]), 0},
               {dlong(s[5]), dlong(s[4]), dlong(s[2]), 0},
               {}};
  // Both output rows share one matrix, so a single elimination serves x' and y'. No point count is
  // tested: points that all lie on one line make the matrix singular, and rejecting that is left
  // to the pivot test.
  D b[2][4] = {{dlong(s[6]), dlong(s[7]), dlong(s[8]), 0}, {dlong(s[9]), dlong(s[10]), dlong(s[11]), 0}};
  D x[2][4];
  if (!eliminate(a, b, 3, 2, bandOf(acc), x)) {
    tav_Lsm6_solveLowerDOF(acc, motion);
    return;
  }
  for (int k = 0; k < 3; ++k) {
    motion->m[k] = toQ15(x[0][k]);
    motion->m[3 + k] = toQ15(x[1][k]);
  }
}

void tav_Lsm6_solveLowerDOF(tav_Lsm6* acc, tav_Mvec6F32* motion) {
  const int64_t* s = acc->s;
  // Narrowing to 32 bits gives the right mean only while these sums fit in int32. Note the order:
  // s[5] is the x sum and s[4] the y sum.
  translationFallback(motion, (int32_t)s[2], (int32_t)s[5], (int32_t)s[4], (int32_t)s[8], (int32_t)s[11]);
}

void tav_LsmRolling_init(tav_LsmRolling* acc) { *acc = tav_LsmRolling{}; }

void tav_LsmRolling_add(tav_LsmRolling* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2) {
  int64_t* s = acc->s;
  // The first products are formed in 32 bits and then widened, so the higher powers of y are
  // multiplied in 64 bits.
  const int64_t wy = wmul(w, y), wd = wmul(w, wsub(x2, x)), wy2 = wmul(w, y2), yy = y;
  const int64_t t[11] = {wmul64(wmul64(wmul64(wy, yy), yy), yy), wmul64(wmul64(wy, yy), yy), wmul64(wy, yy), wy, w,
                         wmul64(wmul64(wd, yy), yy), wmul64(wd, yy), wd, wmul64(wmul64(wy2, yy), yy),
                         wmul64(wy2, yy), wy2};
  for (int k = 0; k < 11; ++k) s[k] = wadd64(s[k], t[k]);
}

void tav_LsmRolling_solve(tav_LsmRolling* acc, tav_MvecRolling* motion) {
  const int64_t* s = acc->s;
  // Fits two quadratics in the row y alone: x' - x = r0 y^2 + r1 y + r2 and y' = r3 y^2 + r4 y +
  // r5.
  D a[4][4] = {{dlong(s[0]), dlong(s[1]), dlong(s[2]), 0},
               {dlong(s[1]), dlong(s[2]), dlong(s[3]), 0},
               {dlong(s[2]), dlong(s[3]), dlong(s[4]), 0},
               {}};
  D b[2][4] = {{dlong(s[5]), dlong(s[6]), dlong(s[7]), 0}, {dlong(s[8]), dlong(s[9]), dlong(s[10]), 0}};
  D x[2][4];
  if (!eliminate(a, b, 3, 2, Pivot{false, 0, 0}, x)) {
    tav_LsmRolling_solveLowerDOF(acc, motion);
    return;
  }
  for (int k = 0; k < 3; ++k) {
    motion->r[k] = x[0][k];
    motion->r[3 + k] = x[1][k];
  }
}

void tav_LsmRolling_solveLowerDOF(tav_LsmRolling* acc, tav_MvecRolling* motion) {
  const int64_t* s = acc->s;
  tav_MvecRolling_setIdentity(motion);
  if (s[4] == 0) return;
  D w = dlong(s[4]);
  motion->r[2] = ddiv(dlong(s[7]), w);
  // s[7] already sums displacements, but s[10] sums w y' itself, so w y is subtracted here: y = 10
  // and y' = 13 with weight 1 give 3.
  motion->r[5] = ddiv(dsub(dlong(s[10]), dlong(s[3])), w);
}

uint32_t tav_Lsm8_init(tav_Lsm8* acc) {
  *acc = tav_Lsm8{};
  return TAV_OK;
}

// The weight is the last argument here, unlike in the other add functions. Products with u, v and
// q are formed in double, so they do not wrap as the int32 factors can.
uint32_t tav_Lsm8_add(tav_Lsm8* acc, int32_t x, int32_t y, int32_t x2, int32_t y2, int32_t w) {
  const double wx = wmul(w, x), wy = wmul(w, y), wx2 = wmul(w, x2), wy2 = wmul(w, y2);
  const double wxx = wmul(wmul(w, x), x), wyy = wmul(wmul(w, y), y), wxy = wmul(wmul(w, x), y);
  const double wxx2 = wmul(wmul(w, x), x2), wxy2 = wmul(wmul(w, x), y2);
  const double wyx2 = wmul(wmul(w, y), x2), wyy2 = wmul(wmul(w, y), y2);
  const double q = wadd(wmul(x2, x2), wmul(y2, y2));
  const double u = x2, v = y2;
  const double t[23] = {(double)w, wx,      wy,      wx2,     wy2,     wxx,     wyy,     wxy,
                        wxx2,      wxy2,    wyx2,    wyy2,    wxx * u, wyy * u, wxy * u, wxx * v,
                        wyy * v,   wxy * v, wx * q,  wy * q,  wxx * q, wxy * q, wyy * q};
  for (int k = 0; k < 23; ++k) acc->s[k] += t[k];
  return TAV_OK;
}

uint32_t tav_Lsm8_solve(tav_Lsm8*) { return TAV_OK; }
uint32_t tav_Lsm8_outputMvec(void*) { return TAV_OK; }

}  // extern "C"
