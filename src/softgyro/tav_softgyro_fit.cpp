// Motion fitters of the soft gyro: the tracked points of one level (or of
// several) fed into that level's least-squares solver, by fit kind.
#include "softgyro/tav_softgyro.h"

namespace {

// Fits a motion to tracked point pairs by least squares, in several variants that differ in
// weighting and in how they treat outliers. The variants clear the solver, add the points whose
// newX is not negative (negative values are markers, not positions) and go through one shared
// solve step that replaces the motion only on success. Failures collect as a bit in a caller-owned
// word, and the used flags record which points entered the fit or agree with it. A dispatcher
// picks the variant from the fit kind.
const double kThirtySeconds[33] = {
    0.0 / 32,  1.0 / 32,  2.0 / 32,  3.0 / 32,  4.0 / 32,  5.0 / 32,  6.0 / 32,  7.0 / 32,  8.0 / 32,
    9.0 / 32,  10.0 / 32, 11.0 / 32, 12.0 / 32, 13.0 / 32, 14.0 / 32, 15.0 / 32, 16.0 / 32, 17.0 / 32,
    18.0 / 32, 19.0 / 32, 20.0 / 32, 21.0 / 32, 22.0 / 32, 23.0 / 32, 24.0 / 32, 25.0 / 32, 26.0 / 32,
    27.0 / 32, 28.0 / 32, 29.0 / 32, 30.0 / 32, 31.0 / 32, 32.0 / 32};

int32_t clampScore(int32_t s, int32_t lo, int32_t hi) { return s < lo ? lo : s > hi ? hi : s; }

// Squared Q15 residual of a tracked point against a motion, in (1/32 px)^2.
int64_t residual2(const tav_Mvec8Real* m, int32_t bx, int32_t by, int32_t nx, int32_t ny, int32_t shift,
                  uint32_t* st) {
  // The base point is scaled up by shift levels and to Q15 in one move. Shifting as unsigned
  // avoids undefined behaviour for negative or large values.
  int32_t px = 0, py = 0;
  *st |= tav_Mvec8Real_trans2DF32(m, &px, &py, (int32_t)((uint32_t)bx << (shift + 15)),
                                  (int32_t)((uint32_t)by << (shift + 15)));
  int64_t sx = (int64_t)nx << shift, sy = (int64_t)ny << shift;
  // Dropping 10 of the 15 fraction bits leaves 1/32 pixel units, so an error of one pixel along
  // one axis gives 32 * 32 = 1024.
  int64_t dx = (sx - px) >> 10, dy = (sy - py) >> 10;
  return dx * dx + dy * dy;
}

// Initial motion, solve, and the fitted motion when the solver succeeded.
// A failed solve sets bit 4 and leaves out unchanged.
uint32_t solveInto(tav_MILsm* solver, const tav_Mvec8Real* initial, tav_Mvec8Real* out, uint32_t* failure,
                   bool* ok) {
  // initial and out may be the same object, as the single-pass fitters pass them, so the starting
  // motion is handed over before out is written.
  uint32_t st = tav_MILsm_setInitialMvecReal(solver, initial, 1);
  st |= tav_MILsm_solve(solver);
  uint32_t code = 0;
  st |= tav_MILsm_getFailureCode(solver, &code);
  *ok = code == 0 && !tav_failed(st);
  if (*ok) {
    tav_Mvec8Real r = *out;
    st |= tav_MILsm_outputMvecReal(solver, &r, 1);
    *out = r;
  } else {
    *failure |= TAV_SOFTGYRO_FAIL_FIT;
  }
  return st;
}

// A small full-period generator for the consensus draws (Knuth's LCG); the
// index comes from the high bits, whose period is the longest.
uint32_t nextSeed(uint32_t x) { return x * 1664525u + 1013904223u; }
// The top 24 bits act as a fraction of count, which keeps the result in 0..count - 1 without a
// modulo: x = 0x80000000 and count = 10 give 5.
int32_t indexOf(uint32_t x, int32_t count) { return (int32_t)(((uint64_t)(x >> 8) * (uint32_t)count) >> 24); }

}  // namespace

extern "C" {

// Keeps the whole pixels and the top five fraction bits and drops the lower ten. For v = 50152
// that is 1 + 16/32 = 1.5, although v stands for about 1.53. Negative values work too, because the
// shift rounds down and the fraction is added back.
double tav_SoftGyro_q15ToReal(int32_t v) { return (double)(v >> 15) + kThirtySeconds[(v >> 10) & 31]; }

// The plainest fit: tracked positions are cut to whole pixels and all weigh the same. Solver
// trouble is reported only through the failure word, since the return value is TAV_OK once the
// arguments pass.
uint32_t tav_SoftGyro_fitMvec(uint32_t* failure, tav_Mvec8Real* motion, tav_SoftGyroFPList* l, tav_MILsm* solver) {
  if (!failure || !motion || !l || !solver) return TAV_E_INVALID_ARG;
  tav_MILsm_clear(solver);
  for (int32_t i = l->count - 1; i >= 0; --i) {
    if (l->newX[i] < 0) continue;
    tav_MILsm_add(solver, 0, l->x[i], l->y[i], 1, l->newX[i] >> 15, l->newY[i] >> 15, 1);
    l->used[i] = 1;
  }
  bool ok;
  solveInto(solver, motion, motion, failure, &ok);
  return TAV_OK;
}

uint32_t tav_SoftGyro_fitMvecWeighted(uint32_t* failure, tav_Mvec8Real* motion, tav_SoftGyroFPList* l,
                                      tav_MILsm* solver) {
  if (!failure || !motion || !l || !solver) return TAV_E_INVALID_ARG;
  uint32_t st = tav_MILsm_clear(solver);
  for (int32_t i = 0; i < l->count; ++i) {
    if (l->newX[i] < 0) continue;
    // The weight runs from 0 to 127 << 8 = 32512, so negative scores add a point with no weight.
    st |= tav_MILsm_addF32(solver, 0, (int32_t)((uint32_t)l->x[i] << 15), (int32_t)((uint32_t)l->y[i] << 15), 1,
                           l->newX[i], l->newY[i], clampScore(l->score[i], 0, 127) << 8);
    l->used[i] = 1;
  }
  bool ok;
  return st | solveInto(solver, motion, motion, failure, &ok);
}

// Solves from up to 256 random samples of at most 16 points and keeps the motion that the most
// tracked points agree with. The winner is not solved again on its inliers. If no trial gains an
// inlier, the motion stays at the prediction and the failure bit is set. The advanced seed is
// written back, so equal seeds and inputs repeat the same draws and the next call continues the
// sequence.
uint32_t tav_SoftGyro_fitMvecConsensus(uint32_t* failure, uint32_t* seed, tav_Mvec8Real* motion,
                                       tav_SoftGyroFPList* l, tav_MILsm* solver) {
  if (!failure || !seed || !motion || !l || !solver) return TAV_E_INVALID_ARG;
  const int32_t count = l->count;
  int32_t tracked = 0;
  for (int32_t i = 0; i < count; ++i) tracked += l->newX[i] >= 0;
  const int32_t m = count < 16 ? count : 16;
  uint32_t x = *seed, st = 0;
  int32_t best = 0;
  const tav_Mvec8Real prediction = *motion;
  tav_Mvec8Real bestMotion = prediction;
  // Draws of one trial are bounded: a trial that cannot gather m tracked
  // points in 64 draws per point is dropped.
  const int32_t maxDraws = 64 * (m > 0 ? m : 1);
  for (int32_t trial = 0; trial < 256 && tracked > 0 && m > 0; ++trial) {
    st |= tav_MILsm_clear(solver);
    int32_t added = 0;
    for (int32_t draw = 0; draw < maxDraws && added < m; ++draw) {
      x = nextSeed(x);
      // Draws are made with replacement, so one point can occur several times in a sample, and
      // untracked points cost a draw.
      const int32_t i = indexOf(x, count);
      if (l->newX[i] < 0) continue;
      st |= tav_MILsm_addReal(solver, 0, 1, l->x[i], l->y[i], tav_SoftGyro_q15ToReal(l->newX[i]),
                              tav_SoftGyro_q15ToReal(l->newY[i]), 1.0);
      ++added;
    }
    if (added < m) continue;
    tav_Mvec8Real T = prediction;
    // A single failed trial is no failure of the whole fit, so its bit goes to a throwaway word.
    uint32_t ignored = 0;
    bool ok;
    st |= solveInto(solver, &prediction, &T, &ignored, &ok);
    if (!ok) continue;
    int32_t inliers = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (l->newX[i] < 0) continue;
      int32_t qx = 0, qy = 0;
      st |= tav_Mvec8Real_trans2D(&T, &qx, &qy, l->x[i], l->y[i]);
      int64_t dx = ((int64_t)l->newX[i] - ((int64_t)qx << 15)) >> 10;
      int64_t dy = ((int64_t)l->newY[i] - ((int64_t)qy << 15)) >> 10;
      // The limit of 1023 lies just under one pixel squared. Offsets of 0.5 and 0.75 pixel become
      // 16 and 24, and 256 + 576 = 832 counts as an inlier.
      inliers += dx * dx + dy * dy <= 1023;
    }
    // The strict comparison keeps the earliest of equally good trials.
    if (inliers > best) {
      best = inliers;
      bestMotion = T;
    }
  }
  if (best == 0) *failure |= TAV_SOFTGYRO_FAIL_FIT;
  *motion = bestMotion;
  // The points that agree with the reported motion are the ones it used.
  for (int32_t i = 0; i < count; ++i) {
    l->used[i] = 0;
    if (best == 0 || l->newX[i] < 0) continue;
    int32_t qx = 0, qy = 0;
    st |= tav_Mvec8Real_trans2D(&bestMotion, &qx, &qy, l->x[i], l->y[i]);
    int64_t dx = ((int64_t)l->newX[i] - ((int64_t)qx << 15)) >> 10;
    int64_t dy = ((int64_t)l->newY[i] - ((int64_t)qy << 15)) >> 10;
    l->used[i] = dx * dx + dy * dy <= 1023;
  }
  *seed = x;
  return st;
}

// Fits all tracked points, drops those far from that first result, then fits the rest starting
// from it. The caller's motion changes only if the second solve succeeds; when the first fails,
// the used flags are left alone as well.
uint32_t tav_SoftGyro_fitMvecTwoPass(uint32_t* failure, tav_Mvec8Real* motion, tav_SoftGyroFPList* l,
                                     tav_MILsm* solver) {
  if (!failure || !motion || !l || !solver) return TAV_E_INVALID_ARG;
  uint32_t st = tav_MILsm_clear(solver);
  auto add = [&](int32_t i) {
    // The clamped score can be negative, so it is multiplied by 256 instead of shifted.
    st |= tav_MILsm_addF32(solver, 0, (int32_t)((uint32_t)l->x[i] << 15), (int32_t)((uint32_t)l->y[i] << 15), 1,
                           l->newX[i], l->newY[i], clampScore(l->score[i], -127, 127) * 256);
  };
  for (int32_t i = 0; i < l->count; ++i)
    if (l->newX[i] >= 0) add(i);
  tav_Mvec8Real T = *motion;
  bool ok;
  st |= solveInto(solver, motion, &T, failure, &ok);
  if (!ok) return st;
  st |= tav_MILsm_clear(solver);
  for (int32_t i = 0; i < l->count; ++i) {
    if (l->newX[i] < 0) continue;
    // A squared distance of 3071 is about 55/32, or 1.7 pixels; points beyond it are left out of
    // the second solve.
    if (residual2(&T, l->x[i], l->y[i], l->newX[i], l->newY[i], 0, &st) > 3071) {
      l->used[i] = 0;
    } else {
      add(i);
      l->used[i] = 1;
    }
  }
  return st | solveInto(solver, &T, motion, failure, &ok);
}

uint32_t tav_SoftGyro_fitMvecReal(uint32_t* failure, tav_Mvec8Real* motion, tav_SoftGyroFPList* l,
                                  tav_MILsm* solver) {
  if (!failure || !motion || !l || !solver) return TAV_E_INVALID_ARG;
  uint32_t st = tav_MILsm_clear(solver);
  for (int32_t i = 0; i < l->count; ++i) {
    if (l->newX[i] < 0) continue;
    double w = 1.0;
    // Once the list has had three updates, points are weighted by their history, which
    // tav_SoftGyroFPList_updateSt gathers as a sum and a count. A mean of 32, which a steady error
    // of one pixel gives, leaves 256 - 32 = 224; a mean of 255 or more falls to the floor of 1.
    if (l->updateCounter > 2 && l->residual) {
      int32_t n = l->residual[2 * i + 1];
      const int64_t v = 256 - (int64_t)l->residual[2 * i] / (n > 1 ? n : 1);
      w = v > 1 ? (double)v : 1.0;
    }
    st |= tav_MILsm_addReal(solver, 0, 1, l->x[i], l->y[i], tav_SoftGyro_q15ToReal(l->newX[i]),
                            tav_SoftGyro_q15ToReal(l->newY[i]), w);
    l->used[i] = 1;
  }
  bool ok;
  return st | solveInto(solver, motion, motion, failure, &ok);
}

// Two solves over the points of the given level and the coarser ones, all expressed in the given
// level's pixels. The list must be an element of sg->lists, because its index is taken from the
// pointer. Both solves start from the prediction, and the first result serves only to sort out
// outliers.
uint32_t tav_SoftGyro_fitMvecAllLevels(tav_SoftGyro* sg, tav_Mvec8Real* motion, tav_SoftGyroFPList* list,
                                       tav_MILsm* solver) {
  if (!sg || !motion || !list || !solver) return TAV_E_INVALID_ARG;
  const int32_t level = (int32_t)(list - sg->lists);
  if (level < 0 || level >= sg->levelNum) return TAV_E_INVALID_ARG;
  const int32_t last = sg->levelNum - 2;  // the coarsest level takes no part
  uint32_t st = tav_MILsm_clear(solver);
  auto add = [&](tav_SoftGyroFPList* l, int32_t s, int32_t i) {
    // Each level up doubles the coordinates: at s = 2, x = 30 becomes 120 and a tracked 30.25
    // becomes 121.
    const double k = (double)(1 << s);
    st |= tav_MILsm_addReal(solver, 0, 1, (double)((int64_t)l->x[i] << s), (double)((int64_t)l->y[i] << s),
                            tav_SoftGyro_q15ToReal(l->newX[i]) * k, tav_SoftGyro_q15ToReal(l->newY[i]) * k,
                            (double)l->score[i]);
  };
  for (int32_t s = 0; level + s <= last; ++s) {
    tav_SoftGyroFPList* l = &sg->lists[level + s];
    for (int32_t i = 0; i < l->count; ++i)
      if (l->newX[i] >= 0) add(l, s, i);
  }
  const tav_Mvec8Real prediction = *motion;
  tav_Mvec8Real T = prediction;
  bool ok;
  st |= solveInto(solver, &prediction, &T, &sg->failureBits, &ok);
  if (!ok) return st;
  st |= tav_MILsm_clear(solver);
  for (int32_t s = 0; level + s <= last; ++s) {
    tav_SoftGyroFPList* l = &sg->lists[level + s];
    for (int32_t i = 0; i < l->count; ++i) {
      if (l->newX[i] < 0) continue;
      // The limit is about 1.4 pixels of the given level, so coarse points are judged more
      // strictly in their own pixels: one pixel off at s = 1 counts as two, giving 4096, and is
      // rejected.
      if (residual2(&T, l->x[i], l->y[i], l->newX[i], l->newY[i], s, &st) < 2048) {
        add(l, s, i);
        l->used[i] = 1;
      }
    }
  }
  return st | solveInto(solver, &prediction, motion, &sg->failureBits, &ok);
}

uint32_t tav_SoftGyro_fitByKind(tav_SoftGyro* sg, tav_Mvec8Real* motion, tav_SoftGyroFPList* list,
                                tav_MILsm* solver) {
  switch (sg->fitKind) {
    case 1: return tav_SoftGyro_fitMvecWeighted(&sg->failureBits, motion, list, solver);
    case 2: return tav_SoftGyro_fitMvecConsensus(&sg->failureBits, &sg->seed, motion, list, solver);
    case 3: return tav_SoftGyro_fitMvecTwoPass(&sg->failureBits, motion, list, solver);
    case 4: return tav_SoftGyro_fitMvecReal(&sg->failureBits, motion, list, solver);
    case 5:
      // The full-resolution list is not part of sg->lists, so it has no level index and takes the
      // two-pass fit instead.
      if (list == &sg->fullResList) return tav_SoftGyro_fitMvecTwoPass(&sg->failureBits, motion, list, solver);
      return tav_SoftGyro_fitMvecAllLevels(sg, motion, list, solver);
    default: return tav_SoftGyro_fitMvec(&sg->failureBits, motion, list, solver);
  }
}

}  // extern "C"
