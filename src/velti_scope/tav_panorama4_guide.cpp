#include "velti_scope/tav_panorama4_guide.h"

#include <cmath>
#include <cstring>

#include "foundation/tav_status.h"
#include "velti_scope/projection/tav_panorama4_util.h"

namespace {

constexpr int32_t kRoute[TAV_P4GUIDE_ROUTE_LENGTH] = {3, 4, 5, 4, 1, 4, 7, 4, 0, 4, 8, 4, 2, 4, 6};
constexpr int32_t kCentre = 4;

// 0.7 and 0.3 of an angle in degrees, as radians.
double big(double a) { return a * 2.199114857512855 / 180; }
double small(double a) { return a * 0.9424777960769379 / 180; }

void setStep(double s[3], double yaw, double pitch) {
  s[0] = yaw;
  s[1] = pitch;
  s[2] = 0;
}

void addStep(double a[3], const double s[3]) {
  for (int i = 0; i < 3; ++i) a[i] += s[i];
}

int32_t clampCount(int32_t n) { return n < 0 ? 0 : n > TAV_P4GUIDE_MAX_TARGETS ? TAV_P4GUIDE_MAX_TARGETS : n; }

void angles(const tav_Panorama4Guide* g, double* h, double* v) {
  const double d = std::sqrt((double)g->width * g->width + (double)g->height * g->height);
  *h = d > 0 ? g->angleOfView * g->width / d : 0;
  *v = d > 0 ? g->angleOfView * g->height / d : 0;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Panorama4Guide(tav_Panorama4Guide* guide, tav_Environment* heap) {
  if (!guide) return TAV_E_INVALID_ARG;
  std::memset(guide, 0, sizeof *guide);
  guide->heap = heap;
  return TAV_OK;
}

uint32_t tav_destruct_Panorama4Guide(tav_Panorama4Guide* guide) {
  if (!guide) return TAV_E_INVALID_ARG;
  tav_Heap2_free(guide->heap, guide->route);
  guide->route = nullptr;
  return TAV_OK;
}

uint32_t tav_Panorama4Guide_init(tav_Panorama4Guide* g, int32_t mode, int32_t width, int32_t height,
                                 uint32_t motionModel, double threshold, double aov) {
  if (!g) return TAV_E_INVALID_ARG;
  g->mode = (uint32_t)mode;
  g->threshold = threshold;
  g->width = width;
  g->height = height;
  g->motionModel = motionModel;
  g->angleOfView = aov;
  std::memset(g->stepAngle, 0, sizeof g->stepAngle);
  double h, v;
  angles(g, &h, &v);
  uint32_t st = TAV_OK;
  switch (g->mode) {
    case 0:
      g->targetCount = 2;
      setStep(g->stepAngle[0], big(h), 0);
      setStep(g->stepAngle[1], -big(h), 0);
      break;
    case 1:
      g->targetCount = 2;
      setStep(g->stepAngle[0], 0, big(v));
      setStep(g->stepAngle[1], 0, -big(v));
      break;
    case 2:
      g->targetCount = 1;
      g->stepIndex = 0;
      g->runLength = 1;
      g->direction = 0;
      setStep(g->stepAngle[0], small(h), 0);
      setStep(g->stepAngle[1], 0, small(v));
      setStep(g->stepAngle[2], -small(h), 0);
      setStep(g->stepAngle[3], 0, -small(v));
      break;
    case 3:
      g->targetCount = 1;
      g->stepIndex = 0;
      setStep(g->stepAngle[0], big(h), 0);
      setStep(g->stepAngle[1], 0, big(v));
      setStep(g->stepAngle[2], -big(h), 0);
      setStep(g->stepAngle[3], 0, -big(v));
      if (!g->route) {
        g->route = static_cast<int32_t*>(tav_Heap2_malloc(g->heap, sizeof kRoute));
        if (!g->route) return TAV_E_NO_MEMORY;
      }
      std::memcpy(g->route, kRoute, sizeof kRoute);
      break;
    case 4:
      if (g->callback.resetTargets) st |= g->callback.resetTargets(g->callback.context);
      if (g->callback.fillTargets) st |= g->callback.fillTargets(g->callback.context, &g->targetCount, g->stepAngle, 4);
      break;
    default:
      break;
  }
  // The table holds four targets, whatever count the host wrote.
  g->targetCount = clampCount(g->targetCount);
  std::memcpy(g->targetAngle, g->stepAngle, sizeof(double) * 3 * (size_t)g->targetCount);
  return st | tav_Panorama4Guide_updateAllTargets(g);
}

uint32_t tav_Panorama4Guide_updateTarget(tav_Panorama4Guide* g, int32_t i) {
  if (!g) return TAV_E_INVALID_ARG;
  if (i < 0) {
    uint32_t st = TAV_OK;
    for (int32_t k = 0; k < TAV_P4GUIDE_MAX_TARGETS; ++k) st |= tav_Panorama4Guide_updateTarget(g, k);
    return st;
  }
  if (i >= TAV_P4GUIDE_MAX_TARGETS) return TAV_E_INVALID_ARG;
  const double* a = g->targetAngle[i];
  tav_Mvec8Real* m = &g->targetMvec[i];
  uint32_t st = tav_Mvec8Real_setRotationAngle(m, g->width, g->height, 0, a[0], a[1], a[2], g->angleOfView);
  m->yaw = a[0];
  m->pitch = a[1];
  m->roll = a[2];
  return st | tav_Panorama4Util_calcRotationMatrix(g->targetRotation[i], 1, a[0], a[1], a[2]);
}

uint32_t tav_Panorama4Guide_updateAllTargets(tav_Panorama4Guide* g) {
  if (!g) return TAV_E_INVALID_ARG;
  uint32_t st = TAV_OK;
  for (int32_t k = 0; k < clampCount(g->targetCount); ++k) st |= tav_Panorama4Guide_updateTarget(g, k);
  return st;
}

uint32_t tav_Panorama4Guide_update(tav_Panorama4Guide* g, int32_t* hit, const tav_Mvec8Real* motion,
                                   int32_t noAdvance) {
  if (!g || !hit || !motion) return TAV_E_INVALID_ARG;
  *hit = 0;
  uint32_t st = TAV_OK;
  tav_Mvec8Real identity;
  tav_Mvec8Real_setIdentity(&identity);
  int32_t i = -1;
  for (int32_t k = 0; k < clampCount(g->targetCount) && i < 0; ++k) {
    tav_Mvec8Real inv, rel;
    st |= tav_Mvec8Real_inv(&inv, &g->targetMvec[k]);
    st |= tav_Mvec8Real_mult(&rel, motion, &inv);
    int32_t near = 0;
    st |= tav_Panorama4Util_calcDistance2(&near, &rel, &identity, (int32_t)g->motionModel, g->width, g->height,
                                          g->threshold, g->angleOfView);
    if (near) i = k;
  }
  if (i < 0) return st;
  *hit = 1;
  if (noAdvance || g->mode > 4) return st;
  double h, v;
  angles(g, &h, &v);
  switch (g->mode) {
    case 0:
      g->targetAngle[i][0] += g->stepAngle[i][0];
      return st | tav_Panorama4Guide_updateTarget(g, i);
    case 1:
      g->targetAngle[i][1] += g->stepAngle[i][1];
      return st | tav_Panorama4Guide_updateTarget(g, i);
    case 2:
      if (++g->stepIndex >= g->runLength) {
        g->stepIndex = 0;
        if (++g->direction == 4) {
          g->direction = 0;
          ++g->runLength;
        } else if (g->direction == 2) {
          ++g->runLength;
        }
      }
      addStep(g->targetAngle[0], g->stepAngle[g->direction]);
      return st | tav_Panorama4Guide_updateTarget(g, 0);
    case 3: {
      if (g->stepIndex <= 14 && g->route[g->stepIndex] == kCentre) *hit = 0;  // passed through
      if (++g->stepIndex > 14) {
        g->targetCount = 0;
        return st;
      }
      const int32_t e = g->route[g->stepIndex];
      const double H = big(h), V = big(v);
      g->targetAngle[0][0] = (e % 3 == 0) ? H : (e % 3 == 1) ? 0 : -H;
      g->targetAngle[0][1] = (e / 3 == 0) ? V : (e / 3 == 1) ? 0 : -V;
      return st | tav_Panorama4Guide_updateTarget(g, 0);
    }
    case 4:
      if (g->callback.targetReached) st |= g->callback.targetReached(g->callback.context, i);
      if (g->callback.fillTargets) st |= g->callback.fillTargets(g->callback.context, &g->targetCount, g->targetAngle, 4);
      g->targetCount = clampCount(g->targetCount);
      return st | tav_Panorama4Guide_updateTarget(g, i);
    default:
      return st;
  }
}

uint32_t tav_Panorama4Guide_getMvec(const tav_Panorama4Guide* g, int32_t* count, tav_Mvec8Real* motions,
                                    int32_t max) {
  if (!g || !count || (max > 0 && !motions)) return TAV_E_INVALID_ARG;
  const int32_t n = clampCount(g->targetCount) < max ? clampCount(g->targetCount) : (max > 0 ? max : 0);
  std::memcpy(motions, g->targetMvec, sizeof(tav_Mvec8Real) * (size_t)n);
  *count = n;
  return TAV_OK;
}

uint32_t tav_Panorama4Guide_getRotationMatrix(const tav_Panorama4Guide* g, int32_t* count, double* matrices,
                                              int32_t max) {
  if (!g || !count || (max > 0 && !matrices)) return TAV_E_INVALID_ARG;
  const int32_t n = clampCount(g->targetCount) < max ? clampCount(g->targetCount) : (max > 0 ? max : 0);
  std::memcpy(matrices, g->targetRotation, sizeof(double) * 9 * (size_t)n);
  *count = n;
  return TAV_OK;
}

}  // extern "C"
