/*
 * Builds scenes whose true motions are known and measures how far a solver's result lies from
 * them. Reference points go through the true motions to give correspondences, which are then added
 * to a solver in one of three number formats. The error check maps a grid through both the solved
 * and the true motion.
 */
#include "milsm_scene_testutil.h"

#include <cmath>

#include "motion_testutil.h"

namespace motion_test {

std::vector<Correspondence> makeCorrespondences(const Scene& s, const std::vector<std::pair<int32_t, int32_t>>& pairs,
                                                int32_t perPair, double noise, int32_t outliers, uint64_t seed) {
  Lcg rng(seed);
  std::vector<Correspondence> out;
  for (auto [i, j] : pairs) {
    for (int32_t p = 0; p < perPair + outliers; ++p) {
      // x is drawn before y, so a seed fixes the points; a width of 320 gives x in [32, 288).
      double x = rng.next(0.1 * s.width, 0.9 * s.width), y = rng.next(0.1 * s.height, 0.9 * s.height);
      Correspondence c{i, j, 0, 0, 0, 0, 1.0};
      applyHomography(s.truth[i].data(), x, y, &c.xi, &c.yi);
      applyHomography(s.truth[j].data(), x, y, &c.xj, &c.yj);
      c.xj += rng.next(-noise, noise);
      c.yj += rng.next(-noise, noise);
      if (p >= perPair) {  // a wrong match that carries no weight
        c.xj = rng.next(0, s.width);
        c.yj = rng.next(0, s.height);
        c.w = 0.0;
      }
      out.push_back(c);
    }
  }
  return out;
}

std::vector<std::pair<int32_t, int32_t>> starAndChain(int32_t n) {
  std::vector<std::pair<int32_t, int32_t>> p;
  for (int32_t k = 1; k < n; ++k) p.push_back({0, k});
  // Starts at 2 because the star already holds (0, 1); n = 4 adds (1, 2) and (2, 3).
  for (int32_t k = 2; k < n; ++k) p.push_back({k - 1, k});
  return p;
}

uint32_t feed(tav_MILsm* m, const std::vector<Correspondence>& cs, AddKind kind, bool swapped) {
  // Statuses are ORed, so one failed add shows in the result while later adds still run.
  uint32_t st = 0;
  for (const Correspondence& c0 : cs) {
    Correspondence c = c0;
    if (swapped) c = {c0.j, c0.i, c0.xj, c0.yj, c0.xi, c0.yi, c0.w};
    // Q15 with rounding: 1.5 pixels become 49152.
    auto q15 = [](double v) { return (int32_t)std::lround(v * 32768.0); };
    switch (kind) {
      case AddKind::Int:
        // Coordinates round to whole pixels, but the cast cuts a weight of 0.5 to 0.
        st |= tav_MILsm_add(m, c.i, (int32_t)std::lround(c.xi), (int32_t)std::lround(c.yi), c.j,
                            (int32_t)std::lround(c.xj), (int32_t)std::lround(c.yj), (int32_t)c.w);
        break;
      case AddKind::F32:
        st |= tav_MILsm_addF32(m, c.i, q15(c.xi), q15(c.yi), c.j, q15(c.xj), q15(c.yj), q15(c.w));
        break;
      case AddKind::Real:
        st |= tav_MILsm_addReal(m, c.i, c.j, c.xi, c.yi, c.xj, c.yj, c.w);
        break;
    }
  }
  return st;
}

double outputError(tav_MILsm* m, const Scene& s, int32_t k) {
  tav_Mvec8Real out;
  // Infinity fails any finite upper bound a test sets.
  if (tav_MILsm_outputMvecReal(m, &out, k) != 0) return INFINITY;
  double worst = 0.0;
  for (int gy = 1; gy < 8; ++gy)
    for (int gx = 1; gx < 8; ++gx) {
      double x = s.width * gx / 8.0, y = s.height * gy / 8.0, ex, ey, ax, ay;
      applyHomography(s.truth[k].data(), x, y, &ex, &ey);
      applyHomography(out.m, x, y, &ax, &ay);
      worst = std::fmax(worst, std::hypot(ax - ex, ay - ey));
    }
  return worst;
}

Mat3 rotationMotion(const Scene& s, double yaw, double pitch, double roll) {
  tav_Mvec8Real h;
  tav_Mvec8Real_setRotationAngle(&h, s.width, s.height, 0, yaw, pitch, roll, s.aov);
  Mat3 r;
  for (int i = 0; i < 9; ++i) r[i] = h.m[i];
  return r;
}

Mat3 similarityMotion(double scale, double angle, double tx, double ty) {
  // Scale 2 and a quarter turn give a near 0 and b = 2, so (1, 0) maps to (tx, ty + 2).
  double a = scale * std::cos(angle), b = scale * std::sin(angle);
  return {a, -b, tx, b, a, ty, 0, 0, 1};
}

}  // namespace motion_test
