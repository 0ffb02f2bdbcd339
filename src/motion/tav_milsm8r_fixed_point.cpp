/*
 * Estimates per-image rotations like the real-valued model, but can sum the moments in 32-bit
 * integers and builds its rotation matrices in Q15. Each record holds a real and a fixed-point set
 * of sums; the add calls choose one, and solve reads the total of both. A solve call makes a
 * single Gauss-Newton step from the stored angles, so a caller iterates by calling it again. The
 * camera call supplies the Q5 values that integer rays need and can switch integer summing off, so
 * it belongs before the adds.
 */
#include "motion/tav_milsm8r_fixed_point.h"

#include "foundation/tav_status.h"
#include "motion/tav_mi_lsm_math.h"
#include "motion/tav_milsm8r.h"
#include "motion/tav_milsm_common.h"
#include "motion/tav_motion_linalg.h"
#include "motion/tav_motion_util.h"
#include "motion/tav_rotation_arrays.h"
#include "motion/tav_rotation_moments.h"

using namespace tav_motion;

namespace {

using ImageMoments = tav_MILsm8RFixedPointImageMoments;
using PairMoments = tav_MILsm8RFixedPointPairMoments;

int32_t pairIndex(int32_t n, int32_t i, int32_t j) { return tav_MILsm8R_pairIndex(n, i, j); }

// Integer moment term: (w a b) >> 8 in 32-bit arithmetic.
inline int32_t term(int32_t w, int32_t a, int32_t b) { return wmul(wmul(w, a), b) >> 8; }

// Packed order is xx, xy, xz, yy, yz, zz, as in the real moments. With a weight of 32 (1.0 in Q5)
// and a coordinate of 1280 (40 pixels in Q5), one term is 52428800 >> 8 = 204800, so a sum has
// room for roughly ten thousand such points in 32 bits.
void addSymInt(int32_t* s, const int32_t* v, int32_t w) {
  s[0] = wadd(s[0], term(w, v[0], v[0]));
  s[1] = wadd(s[1], term(w, v[0], v[1]));
  s[2] = wadd(s[2], term(w, v[0], v[2]));
  s[3] = wadd(s[3], term(w, v[1], v[1]));
  s[4] = wadd(s[4], term(w, v[1], v[2]));
  s[5] = wadd(s[5], term(w, v[2], v[2]));
}

// Rows follow the ray of the lower-numbered image and columns that of the higher one; solve relies
// on this layout when it pairs the sums with matrix entries.
void addCrossInt(int32_t* c, const int32_t* u, const int32_t* v, int32_t w) {
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) c[3 * r + k] = wadd(c[3 * r + k], term(w, u[r], v[k]));
}

// These overloads let addCorrespondence pick real or integer arithmetic from the type of its rays.
inline void addSym(double* s, const double* v, double w) { addSymMoments(s, v, w); }
inline void addSym(int32_t* s, const int32_t* v, int32_t w) { addSymInt(s, v, w); }
inline void addCross(double* c, const double* u, const double* v, double w) { addCrossMoments(c, u, v, w); }
inline void addCross(int32_t* c, const int32_t* u, const int32_t* v, int32_t w) { addCrossInt(c, u, v, w); }

// Adds one correspondence (ray u of image i, ray v of image j, i < j, weight
// w) to the moments that `part` picks from each record: the real or the
// fixed-point ones.
template <typename T, typename Part>
void addCorrespondence(tav_MILsm8RFixedPoint* m, int32_t i, int32_t j, const T* u, const T* v, T w,
                       Part part) {
  ImageMoments& bj = m->imageMoments[j - 1];
  if (i == 0) {
    // Image 0 is the fixed reference, so its own ray is not summed and no pair record is touched.
    addSym(part(bj), v, w);
    addCross(part(bj) + 6, u, v, w);
    return;
  }
  addSym(part(m->imageMoments[i - 1]), u, w);
  // Keeps the pair's share of image i's symmetric moments separately, next to the total updated
  // above.
  addSym(part(rotationPairSide(m, i, j)), u, w);
  addSym(part(bj), v, w);
  PairMoments& p = m->pairMoments[pairIndex(m->imageNum, i, j)];
  // Solve takes a zero count to mean that two images are not linked, so the count goes up even if
  // the weight is 0.
  p.count += 1;
  addCross(part(p), u, v, w);
}

// Turns Q15 coordinates into a Q5 ray that is not normalized. For x = 50 pixels, 1638400 >> 10 =
// 1600, and with the centre at 40 pixels (1280) the component is 320, which is 10 pixels.
void integerRay(const tav_MILsm8RFixedPoint* m, int32_t* ray, int32_t x, int32_t y) {
  ray[0] = wsub(x >> 10, m->centerXQ5);
  ray[1] = wsub(y >> 10, m->centerYQ5);
  ray[2] = m->focalQ5;
}

// Q15 rotation R = Rz(t2) Rx(t1) Ry(t0) and its three derivatives.
struct RotationQ15 {
  int32_t r[9];
  // d[k] is the derivative of r by angle k, also in Q15.
  int32_t d[3][9];
};

// Shifts each product before summing: 32768 * 32768 is 2^30 and fits, while a sum of several such
// products might not. The local result lets out be one of the inputs.
void mulQ15(int32_t* out, const int32_t* a, const int32_t* b) {
  int32_t t[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      int32_t s = 0;
      for (int k = 0; k < 3; ++k) s = wadd(s, wmul(a[3 * r + k], b[3 * k + c]) >> 15);
      t[3 * r + c] = s;
    }
  for (int i = 0; i < 9; ++i) out[i] = t[i];
}

// Computes the matrices from angles rounded to 1/32768 radian, so smaller changes of an angle may
// leave them as they were.
void rotationQ15(RotationQ15* q, const double* t, const uint8_t* fixed) {
  int32_t c[3], s[3];
  for (int k = 0; k < 3; ++k) {
    int32_t a = roundToInt32(t[k] * 32768.0);
    s[k] = tav_mi_lsm_sin(a);
    // The cosine is taken as the sine a quarter turn ahead: pi / 2 * 32768 rounds to 51472.
    c[k] = tav_mi_lsm_sin(wadd(a, 51472));
  }
  const int32_t one = 32768;
  const int32_t ry[9] = {c[0], 0, s[0], 0, one, 0, -s[0], 0, c[0]};
  const int32_t rx[9] = {one, 0, 0, 0, c[1], -s[1], 0, s[1], c[1]};
  const int32_t rz[9] = {c[2], -s[2], 0, s[2], c[2], 0, 0, 0, one};
  const int32_t dy[9] = {-s[0], 0, c[0], 0, 0, 0, -c[0], 0, -s[0]};
  const int32_t dx[9] = {0, 0, 0, 0, -s[1], -c[1], 0, c[1], -s[1]};
  const int32_t dz[9] = {-s[2], -c[2], 0, c[2], -s[2], 0, 0, 0, 0};
  int32_t t1[9];
  mulQ15(t1, rx, ry);
  mulQ15(q->r, rz, t1);
  // Uses Rx Ry while t1 still holds it; the next product overwrites t1.
  mulQ15(q->d[2], dz, t1);
  mulQ15(t1, rx, dy);
  mulQ15(q->d[0], rz, t1);
  mulQ15(t1, dx, ry);
  mulQ15(q->d[1], rz, t1);
  // A zero derivative makes the angle's row, column and right side in solve come out as zero.
  for (int k = 0; k < 3; ++k)
    if (fixed[k])
      for (int i = 0; i < 9; ++i) q->d[k][i] = 0;
}

// Packed symmetric products over the three rows, Q27.
void addSymOuter(int32_t* p, const int32_t* a) {
  for (int r = 0; r < 3; ++r) {
    const int32_t* v = a + 3 * r;
    p[0] = wadd(p[0], wadd(wmul(v[0], v[0]), 4) >> 3);
    p[1] = wadd(p[1], wadd(wmul(v[0], v[1]), 2) >> 2);
    p[2] = wadd(p[2], wadd(wmul(v[0], v[2]), 2) >> 2);
    p[3] = wadd(p[3], wadd(wmul(v[1], v[1]), 4) >> 3);
    p[4] = wadd(p[4], wadd(wmul(v[1], v[2]), 2) >> 2);
    p[5] = wadd(p[5], wadd(wmul(v[2], v[2]), 4) >> 3);
  }
}

// The same packing for two different matrices: an off-diagonal entry takes u0 v1 + u1 v0 in place
// of the doubled product. With a equal to b it agrees with addSymOuter up to rounding.
void addSymCross(int32_t* p, const int32_t* a, const int32_t* b) {
  auto e = [](int32_t x, int32_t y) { return wadd(wmul(x, y), 4) >> 3; };
  for (int r = 0; r < 3; ++r) {
    const int32_t* u = a + 3 * r;
    const int32_t* v = b + 3 * r;
    p[0] = wadd(p[0], e(u[0], v[0]));
    p[1] = wadd(p[1], wadd(e(u[0], v[1]), e(u[1], v[0])));
    p[2] = wadd(p[2], wadd(e(u[0], v[2]), e(u[2], v[0])));
    p[3] = wadd(p[3], e(u[1], v[1]));
    p[4] = wadd(p[4], wadd(e(u[1], v[2]), e(u[2], v[1])));
    p[5] = wadd(p[5], e(u[2], v[2]));
  }
}

// o[r][c] = sum over rows a of (p[a][r] q[a][c] + 4) >> 3.
void addOuter(int32_t* o, const int32_t* p, const int32_t* q) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      int32_t s = 0;
      for (int a = 0; a < 3; ++a) s = wadd(s, wadd(wmul(p[3 * a + r], q[3 * a + c]), 4) >> 3);
      // Assigns instead of adding, so solve can reuse one array without clearing it, unlike the
      // packed helpers above.
      o[3 * r + c] = s;
    }
}

// Entries 0 to 5 are the symmetric moments and 6 to 14 the cross moments with image 0.
double symMoment(const ImageMoments& im, int k) { return im.real[k] + (double)im.fixed[k]; }
double pairMoment(const PairMoments& pm, int k) { return pm.real[k] + (double)pm.fixed[k]; }

}  // namespace

extern "C" {

// Integer summing starts switched on, but the Q5 camera values are not derived from the defaults
// here; setCameraParam does that and has to come before integer adds.
uint32_t tav_construct_MILsm8RFixedPoint(tav_MILsm8RFixedPoint* m, tav_Heap2* arena) {
  if (!m || !arena) return TAV_E_INVALID_ARG;
  constructModel(m, arena);
  m->fixedPointAdd = 1;
  m->focal = 250.0;
  m->centerX = m->centerY = 160.0;
  return TAV_OK;
}

uint32_t tav_MILsm8RFixedPoint_memClear(tav_MILsm8RFixedPoint* m) {
  if (!m) return TAV_E_INVALID_ARG;
  rotationReleaseArrays(m);
  return TAV_OK;
}

uint32_t tav_destruct_MILsm8RFixedPoint(tav_MILsm8RFixedPoint* m) { return tav_MILsm8RFixedPoint_memClear(m); }

uint32_t tav_MILsm8RFixedPoint_init(tav_MILsm8RFixedPoint* m, int32_t n) {
  if (!m) return TAV_E_INVALID_ARG;
  uint32_t st = rotationInitArrays(m, n);
  if (st != TAV_OK) return st;
  return tav_MILsm8RFixedPoint_clear(m);
}

uint32_t tav_MILsm8RFixedPoint_clear(tav_MILsm8RFixedPoint* m) {
  if (!m) return TAV_E_INVALID_ARG;
  if (m->imageNum < 2 || !rotationHasArrays(m)) return TAV_E_INVALID_STATE;
  rotationZeroData(m);
  return TAV_OK;
}

uint32_t tav_MILsm8RFixedPoint_changeImageNum(tav_MILsm8RFixedPoint* m, int32_t n) {
  if (!m || n < 2) return TAV_E_INVALID_ARG;
  if (m->imageNum < 2 || !rotationHasArrays(m)) return TAV_E_INVALID_STATE;
  return rotationResize(m, n);
}

uint32_t tav_MILsm8RFixedPoint_copy(tav_MILsm8RFixedPoint* dst, const tav_MILsm8RFixedPoint* src) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  if (!rotationHasArrays(dst) || !rotationHasArrays(src) || dst->imageNum != src->imageNum)
    return TAV_E_INVALID_STATE;
  rotationCopyData(dst, src);
  dst->fixedPointAdd = src->fixedPointAdd;
  // Integer rays added to dst later depend on these values, so they travel with the sums they were
  // used for.
  dst->focalQ5 = src->focalQ5, dst->centerXQ5 = src->centerXQ5, dst->centerYQ5 = src->centerYQ5;
  return TAV_OK;
}

uint32_t tav_MILsm8RFixedPoint_addReal(tav_MILsm8RFixedPoint* m, int32_t i, int32_t j, double xi, double yi,
                                       double xj, double yj, double w) {
  if (!m) return TAV_E_INVALID_ARG;
  if (!m->imageMoments || !m->pairMoments) return TAV_E_INVALID_STATE;
  if (!validPair(i, j, m->imageNum)) return TAV_E_INVALID_ARG;
  orderPair(i, j, xi, yi, xj, yj);
  double u[3], v[3];
  unitRay(u, xi, yi, m->focal, m->centerX, m->centerY);
  unitRay(v, xj, yj, m->focal, m->centerX, m->centerY);
  // The array member decays to a pointer on return, so the sums are updated inside the record and
  // not in a copy.
  addCorrespondence(m, i, j, u, v, w, [](auto& record) { return record.real; });
  return TAV_OK;
}

// Whole units without Q15 scaling; these points go to the real sums whatever fixedPointAdd says.
uint32_t tav_MILsm8RFixedPoint_add(tav_MILsm8RFixedPoint* m, int32_t i, int32_t xi, int32_t yi, int32_t j,
                                   int32_t xj, int32_t yj, int32_t w) {
  return tav_MILsm8RFixedPoint_addReal(m, i, j, xi, yi, xj, yj, w);
}

uint32_t tav_MILsm8RFixedPoint_addF32(tav_MILsm8RFixedPoint* m, int32_t i, int32_t xi, int32_t yi, int32_t j,
                                      int32_t xj, int32_t yj, int32_t w) {
  if (!m) return TAV_E_INVALID_ARG;
  if (!m->imageMoments || !m->pairMoments) return TAV_E_INVALID_STATE;
  if (!m->fixedPointAdd) {
    const double s = kQ15ToReal;
    return tav_MILsm8RFixedPoint_addReal(m, i, j, xi * s, yi * s, xj * s, yj * s, w * s);
  }
  if (!validPair(i, j, m->imageNum)) return TAV_E_INVALID_ARG;
  orderPair(i, j, xi, yi, xj, yj);
  int32_t u[3], v[3];
  integerRay(m, u, xi, yi);
  integerRay(m, v, xj, yj);
  // The weight drops from Q15 to Q5, so 32768 becomes 32, and a weight from 0 to 1023 adds nothing
  // to the sums although the pair is still counted.
  addCorrespondence(m, i, j, u, v, w >> 10, [](auto& record) { return record.fixed; });
  return TAV_OK;
}

// Adds the integer terms of one point to a block owned by the caller, who has to initialize it;
// the model supplies the camera values and stays unchanged.
uint32_t tav_MILsm8RFixedPoint_accumDiagF32(tav_MILsm8RFixedPoint* m, int32_t* block6, int32_t x, int32_t y,
                                            int32_t w) {
  if (!m || !block6) return TAV_E_INVALID_ARG;
  int32_t v[3];
  integerRay(m, v, x, y);
  addSymInt(block6, v, w >> 10);
  return TAV_OK;
}

// Makes one step and gives no sign of convergence. A singular system returns TAV_OK with
// failureCode 1 or 2 and leaves the angles as they were.
uint32_t tav_MILsm8RFixedPoint_solve(tav_MILsm8RFixedPoint* m) {
  if (!m) return TAV_E_INVALID_ARG;
  if (m->imageNum < 2 || !rotationHasArrays(m)) return TAV_E_INVALID_STATE;
  const int32_t n = m->imageNum, free = n - 1, N = 3 * free;
  const uint64_t un = (uint32_t)N;
  ScratchArrays scratch(m->arena);
  double* a = scratch.take<double>(un * un);
  double* g = scratch.take<double>(un);
  double* d = scratch.take<double>(un);
  RotationQ15* rot = scratch.take<RotationQ15>((uint64_t)free);
  int32_t* rowStart = scratch.take<int32_t>(un);
  if (!scratch.complete()) {
    m->failureCode = 5;
    return TAV_E_NO_MEMORY;
  }
  m->failureCode = 0;
  // Envelope: the rows of image j start at the first image linked to it.
  for (int32_t j = 1; j < n; ++j) {
    // With no earlier link the rows start at the image's own block. If image 4 is linked first to
    // image 2, rows 9 to 11 start at column 3.
    int32_t first = j;
    for (int32_t i = 1; i < j; ++i)
      if (m->pairMoments[pairIndex(n, i, j)].count != 0) {
        first = i;
        break;
      }
    for (int p = 0; p < 3; ++p) rowStart[3 * (j - 1) + p] = 3 * (first - 1);
  }
  // Entry k belongs to image k + 1, so its bytes in fixedAngles begin three further on, past those
  // of image 0.
  for (int32_t k = 0; k < free; ++k) rotationQ15(&rot[k], m->angles + 3 * k, m->fixedAngles + 3 * (k + 1));
  zeroArray(a, un * un);
  zeroArray(g, un);
  auto A = [&](int64_t r, int64_t c) -> double& { return a[(uint64_t)r * un + (uint64_t)c]; };
  for (int32_t k = 1; k < n; ++k) {
    const RotationQ15& rk = rot[k - 1];
    const ImageMoments& im = m->imageMoments[k - 1];
    const int64_t base = 3 * (int64_t)(k - 1);
    for (int p = 0; p < 3; ++p) {
      // Starting q at p fills just the upper triangle of the diagonal block.
      for (int q = p; q < 3; ++q) {
        int32_t packed[6] = {0, 0, 0, 0, 0, 0};
        if (p == q)
          addSymOuter(packed, rk.d[p]);
        else
          addSymCross(packed, rk.d[p], rk.d[q]);
        double s = 0.0;
        for (int t = 0; t < 6; ++t) s += symMoment(im, t) * (double)packed[t];
        A(base + p, base + q) += s;
      }
      double cross = 0.0;
      for (int t = 0; t < 9; ++t) cross += (double)rk.d[p][t] * symMoment(im, 6 + t);
      int32_t packed[6] = {0, 0, 0, 0, 0, 0};
      addSymCross(packed, rk.r, rk.d[p]);
      double sym = 0.0;
      for (int t = 0; t < 6; ++t) sym += symMoment(im, t) * (double)packed[t];
      // Cross terms carry one Q15 matrix, since image 0 is not rotated, while the packed ones are
      // Q27; 4096 is 2^12 and makes the scales equal. For an exact rotation sym would be zero, so
      // what it removes comes from the rounded matrices.
      g[base + p] += 4096.0 * cross - sym;
    }
  }
  for (int32_t j = 2; j < n; ++j) {
    for (int32_t i = 1; i < j; ++i) {
      const PairMoments& pm = m->pairMoments[pairIndex(n, i, j)];
      // The block of an unlinked pair stays zero, in agreement with the envelope computed above.
      if (pm.count == 0) continue;
      const RotationQ15& ri = rot[i - 1];
      const RotationQ15& rj = rot[j - 1];
      const int64_t bi = 3 * (int64_t)(i - 1), bj = 3 * (int64_t)(j - 1);
      int32_t o[9];
      for (int p = 0; p < 3; ++p) {
        for (int q = 0; q < 3; ++q) {
          addOuter(o, ri.d[p], rj.d[q]);
          double s = 0.0;
          for (int t = 0; t < 9; ++t) s += pairMoment(pm, t) * (double)o[t];
          // The residual is the rotated ray of i minus that of j, so the mixed second-order term
          // is negative. With i < j the whole block lies above the diagonal and all nine entries
          // are stored.
          A(bi + p, bj + q) -= s;
        }
        addOuter(o, ri.d[p], rj.r);
        double si = 0.0;
        for (int t = 0; t < 9; ++t) si += pairMoment(pm, t) * (double)o[t];
        // Takes just the cross part; the symmetric part for both images was subtracted in the
        // per-image loop, whose moments include these points.
        g[bi + p] += si;
        addOuter(o, ri.r, rj.d[p]);
        double sj = 0.0;
        for (int t = 0; t < 9; ++t) sj += pairMoment(pm, t) * (double)o[t];
        g[bj + p] += sj;
      }
    }
  }
  bool ok;
  if (N == 3) {
    ok = solveSym3(a, g, d, 1e-8);
    if (!ok) m->failureCode = 2;
  } else {
    // Decomposition and solve have to use the same envelope. A negative result means success.
    ok = ldltDecompose(a, N, 1e-16, rowStart) < 0;
    if (ok)
      ldltSolve(a, N, g, d, 0.0, rowStart);
    else
      m->failureCode = 1;
  }
  if (ok)
    for (int32_t k = 0; k < N; ++k) m->angles[k] += d[k];
  return TAV_OK;
}

uint32_t tav_MILsm8RFixedPoint_outputMvecReal(tav_MILsm8RFixedPoint* m, tav_Mvec8Real* out, int32_t k) {
  if (!m || !out) return TAV_E_INVALID_ARG;
  if (!m->angles) return TAV_E_INVALID_STATE;
  if (!validImage(k, m->imageNum)) return TAV_E_INVALID_ARG;
  if (k == 0) return tav_Mvec8Real_setIdentity(out);
  const double* t = m->angles + 3 * (uint64_t)(k - 1);
  uint32_t s = tav_Mvec8Real_setRotationAngle(out, m->width, m->height, 1, t[0], t[1], t[2], m->aov);
  // The stored angles went into the matrix unchanged, while these fields report them negated.
  out->yaw = -t[0];
  out->pitch = -t[1];
  out->roll = -t[2];
  return s;
}

uint32_t tav_MILsm8RFixedPoint_outputMvec(tav_MILsm8RFixedPoint* m, tav_Mvec8F32* out, int32_t k) {
  if (!m || !out) return TAV_E_INVALID_ARG;
  tav_Mvec8Real t;
  uint32_t s = tav_MILsm8RFixedPoint_outputMvecReal(m, &t, k);
  if (tav_failed(s)) return s;
  for (int i = 0; i < 9; ++i) out->m[i] = roundToInt32(t.m[i] * 32768.0);
  return s;
}

uint32_t tav_MILsm8RFixedPoint_setInitialMvec(tav_MILsm8RFixedPoint* m, const tav_Mvec8F32* mvec, int32_t) {
  if (!m || !mvec) return TAV_E_INVALID_ARG;
  return TAV_OK;
}

// Accepts image 0 without effect, as it has no angles. The estimate is written straight into the
// model, so the angles may change even if a status is returned.
uint32_t tav_MILsm8RFixedPoint_setInitialMvecReal(tav_MILsm8RFixedPoint* m, const tav_Mvec8Real* mvec,
                                                  int32_t k) {
  if (!m || !mvec) return TAV_E_INVALID_ARG;
  if (!m->angles) return TAV_E_INVALID_STATE;
  if (k == 0) return TAV_OK;
  if (!validImage(k, m->imageNum)) return TAV_E_INVALID_ARG;
  double* t = m->angles + 3 * (uint64_t)(k - 1);
  uint32_t s = tav_Mvec8Real_estimateRotationAngle(&t[0], &t[1], &t[2], mvec, m->width, m->height, m->aov);
  tav_Mvec8Real r;
  // Passes the angles through a motion and back, so the start is what the same conversion as in
  // outputMvecReal gives; the statuses are merged by OR, so none is lost.
  s |= tav_Mvec8Real_setRotationAngle(&r, m->width, m->height, 1, t[0], t[1], t[2], m->aov);
  s |= tav_Mvec8Real_estimateRotationAngle(&t[0], &t[1], &t[2], &r, m->width, m->height, m->aov);
  return s;
}

uint32_t tav_MILsm8RFixedPoint_setCameraParam(tav_MILsm8RFixedPoint* m, int32_t width, int32_t height,
                                              double aov) {
  if (!m) return TAV_E_INVALID_ARG;
  m->width = width;
  m->height = height;
  m->aov = aov;
  m->focal = tav_Mvec8Real_focalLength(width, height, aov);
  m->centerX = width * 0.5;
  m->centerY = height * 0.5;
  // Adding 0.5 before truncation rounds to the nearest step of 1/32 pixel: a focal length of 61.73
  // gives 1975.86 and is stored as 1975.
  m->focalQ5 = truncToInt32(m->focal * 32.0 + 0.5);
  m->centerXQ5 = truncToInt32(m->centerX * 32.0 + 0.5);
  m->centerYQ5 = truncToInt32(m->centerY * 32.0 + 0.5);
  // Up to 80 pixels, points inside the frame lie within 1280 Q5 units of the centre on each axis.
  // Larger frames send addF32 to the real sums, and a later call with a smaller frame does not
  // switch integer summing on again.
  if (width > 80 || height > 80) m->fixedPointAdd = 0;
  return TAV_OK;
}

uint32_t tav_MILsm8RFixedPoint_getFailureCode(tav_MILsm8RFixedPoint* m, uint32_t* code) {
  if (!m) return TAV_E_INVALID_ARG;
  return reportFailureCode(m, code);
}

uint32_t tav_MILsm8RFixedPoint_clearBlock(tav_MILsm8RFixedPoint*, int32_t, int32_t) {
  return TAV_E_UNSUPPORTED;
}

// Works from the real focal length and centre, not from their Q5 roundings.
uint32_t tav_MILsm8RFixedPoint_calcRotMat(tav_MILsm8RFixedPoint* m, double* out9, const tav_Mvec8Real* h) {
  if (!m || !out9 || !h) return TAV_E_INVALID_ARG;
  tav_Mvec8Real_unprojectHomography(out9, h->m, m->focal, m->centerX, m->centerY);
  return TAV_OK;
}

}  // extern "C"
