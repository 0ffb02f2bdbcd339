// Engine version 1, shot grid: the grid oriented to the capture, the targets
// updated as shots are taken, the shot decision of a frame, and the guide's
// rotation matrix.
#include <cmath>
#include <cstring>

#include "foundation/tav_status.h"
#include "velti_scope/engine/v1/tav_engine_v1_internal.h"

using namespace tav_p4v1;

namespace {

// A := target motion x inverse(F).
void targetRelative(const tav_Panorama4EngineV1* e, tav_Mvec8Real* a, int32_t t, const tav_Mvec8Real* f) {
  multInv(a, &e->targetMotions[t], f);
}

// The cost is the reciprocal of the overlap: a full match costs 1, a half-covered frame 2. A
// direction too far off or no overlap at all gives 100, which is still below the 1e100 that
// updateTargets starts from.
double targetCost(const tav_Panorama4EngineV1* e, int32_t t, const tav_Mvec8Real* f) {
  tav_Mvec8Real a;
  targetRelative(e, &a, t, f);
  if (distance(e, &a) >= 0.5) return 100.0;
  const double r = overlapRatio(&a, e->param->width, e->param->height);
  return r > 0 ? 1.0 / r : 100.0;
}

// Opens every locked target near F: distance below 0.6, overlap above minOverlap.
void openTargets(tav_Panorama4EngineV1* e, const tav_Mvec8Real* f, double minOverlap) {
  tav_Panorama4EngineParam* p = e->param;
  for (int32_t t = 0; t < p->targetCount; ++t) {
    // Only locked targets change state here, so a target already shot is not opened a second time.
    if (p->targetStates[t] != TAV_P4ENGINE_TARGET_LOCKED) continue;
    tav_Mvec8Real a;
    targetRelative(e, &a, t, f);
    if (distance(e, &a) < 0.6 && overlapRatio(&a, p->width, p->height) > minOverlap)
      p->targetStates[t] = TAV_P4ENGINE_TARGET_OPEN;
  }
}

double minAbs3(double a, double b, double c) {
  const double x = std::fabs(a), y = std::fabs(b), z = std::fabs(c);
  return x < y ? (x < z ? x : z) : (y < z ? y : z);
}

}  // namespace

// Turns the grid that init laid out for an upright device to the orientation at the start. G is
// multiplied into the stored rotations, so a second call on the same arrays would apply it twice.
uint32_t tav_Panorama4EngineV1_orientGrid(tav_Panorama4EngineV1* e) {
  tav_Panorama4EngineParam* p = e->param;
  if (!p->targetStates || p->targetCount <= 0) return TAV_OK;
  const int32_t w = p->width, h = p->height;
  const double aov = p->angleOfView;
  // X turns the sensor's device frame into the camera frame. Without a
  // sensor matrix of slot 1 the device counts as upright at yaw 0.
  static const double X[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (p->sensorSlotSet[1]) tav_Panorama4EngineV1_multMatrix3(R, X, e->baseSensor[1]);
  tav_Mvec8Real H, Hi;
  uint32_t st = tav_Mvec8Real_setRotationMatrix(&H, R, w, h, 0, aov);
  st |= tav_Mvec8Real_inv(&Hi, &H);
  double a = 0, b = 0, c = 0;
  st |= tav_Mvec8Real_estimateRotationAngle(&a, &b, &c, &Hi, w, h, aov);
  // The roll c counts as side-held when it is nearer to a quarter turn than to 0 or a half turn.
  // With c = 1.4, dL is 1.4 and dP is 0.17, so side is true and sideRoll becomes -kPi / 2.
  const double dL = minAbs3(c, c - kPi, c + kPi);
  const double dP = std::fmin(std::fabs(c - kPi / 2), std::fabs(c + kPi / 2));
  const bool side = dP < dL;
  const double sideRoll = std::fabs(c - kPi / 2) > std::fabs(c + kPi / 2) ? kPi / 2 : -kPi / 2;
  // G: the starting orientation with its yaw removed.
  tav_Mvec8Real Y, H2;
  st |= tav_Mvec8Real_setRotationAngle(&Y, w, h, 1, a, 0, 0, aov);
  tav_Mvec8Real_mult(&H2, &Y, &H);
  double a2 = 0, b2 = 0, c2 = 0;
  st |= tav_Mvec8Real_estimateRotationAngle(&a2, &b2, &c2, &H2, w, h, aov);
  double G[9];
  rotationMatrix(G, 1, a2, b2, c2);
  // Rebuilding has to come before the loop below: buildGrid replaces the arrays with unoriented,
  // locked targets, and a side grid can hold a different number of them.
  if (side) {
    if (tav_Panorama4EngineV1_buildGrid(e, 1, sideRoll) == TAV_E_NO_MEMORY) return st | TAV_E_NO_MEMORY;
  } else if (std::fmin(std::fabs(c2 + kPi), std::fabs(c2 - kPi)) < std::fabs(c2)) {
    if (tav_Panorama4EngineV1_buildGrid(e, 0, kPi) == TAV_E_NO_MEMORY) return st | TAV_E_NO_MEMORY;
  }
  for (int32_t t = 0; t < p->targetCount; ++t) {
    double T[9];
    // The product goes through T because the target's rotation is both an input and the
    // destination.
    tav_Panorama4EngineV1_multMatrix3(T, G, &e->targetRotations[9 * t]);
    std::memcpy(&e->targetRotations[9 * t], T, sizeof T);
    // Derives the motion from the turned rotation just as buildGrid does, so that targetRotations
    // and targetMotions keep describing the same view.
    st |= tav_Mvec8Real_setRotationMatrix(&e->targetMotions[t], T, w, h, 0, aov);
    st |= tav_Mvec8Real_inv(&e->targetMotions[t], &e->targetMotions[t]);
  }
  tav_Mvec8Real f;
  st |= tav_Panorama4EngineV1_outputMvec(e, &f);
  openTargets(e, &f, 0.2);
  return st;
}

uint32_t tav_Panorama4EngineV1_updateTargets(tav_Panorama4EngineV1* e) {
  tav_Panorama4EngineParam* p = e->param;
  tav_Mvec8Real f;
  uint32_t st = tav_Panorama4EngineV1_outputMvec(e, &f);
  e->bestTarget = -1;
  e->bestCost = 1e100;
  for (int32_t t = 0; t < p->targetCount; ++t) {
    int32_t& s = p->targetStates[t];
    if (s != TAV_P4ENGINE_TARGET_OPEN && s != TAV_P4ENGINE_TARGET_CURRENT) continue;
    // Demoting the former current target before the comparison leaves at most one current target
    // after each update.
    s = TAV_P4ENGINE_TARGET_OPEN;
    const double c = targetCost(e, t, &f);
    // The strict comparison lets the lower index win a tie.
    if (c < e->bestCost) {
      e->bestCost = c;
      e->bestTarget = t;
    }
  }
  // 5/3 is 1/0.6, so a target becomes current only when more than 60 percent of the frame overlaps
  // it.
  if (e->bestTarget >= 0 && e->bestCost < 5.0 / 3.0) p->targetStates[e->bestTarget] = TAV_P4ENGINE_TARGET_CURRENT;
  return st;
}

uint32_t tav_Panorama4EngineV1_decideShot(tav_Panorama4EngineV1* e, int32_t* stop) {
  tav_Panorama4EngineParam* p = e->param;
  *stop = 0;
  // Uses the best target and cost left by updateTargets, which therefore runs first for the frame.
  // The constructor's threshold 20/19 is 1/0.95, an overlap above 95 percent.
  const bool due = (e->bestTarget >= 0 && e->bestCost < e->shotCostThreshold) || p->forced != 0;
  if (!due) {
    p->decision = TAV_P4ENGINE_DECISION_SKIP;
    return TAV_OK;
  }
  int32_t v = 0;
  uint32_t st = tav_Panorama4EngineV1_getSensorVelocity(e, &v);
  if ((double)v > p->motionlessThreshold) {
    p->engineStatus |= TAV_P4V1_STATUS_SHOT_TOO_FAST;
    // A forced shot goes on despite the speed and leaves only the status bit as a trace.
    if (!p->forced) {
      *stop = 1;
      return st;
    }
  }
  tav_Mvec8Real f;
  st |= tav_Panorama4EngineV1_outputMvec(e, &f);
  if (e->trackFailure == 0) {
    // The image-derived rotation of the shot: the rotation part of the
    // inverse of the frame's absolute motion.
    tav_Mvec8Real inv, rot;
    st |= tav_Mvec8Real_inv(&inv, &f);
    st |= tav_Mvec8Real_estimateRotationMatrix(&rot, &inv, p->width, p->height, p->angleOfView);
    st |= tav_Panorama4EngineV1_setSensorRotationMatrix(e, rot.m, e->imageRotationSlot);
  }
  // The state changes before openTargets, which passes over it and unlocks neighbours for the next
  // updateTargets.
  if (e->bestTarget >= 0) p->targetStates[e->bestTarget] = TAV_P4ENGINE_TARGET_SHOT;
  openTargets(e, &f, p->gridKind == 2 ? 0.0 : 0.3);
  p->decision = TAV_P4ENGINE_DECISION_STORE;
  return st;
}

// Copies the rotations of current targets, nine doubles each, so matrices needs room for 9 * max
// values. With max at 0 or below it may be null and the count stays 0.
uint32_t tav_Panorama4EngineV1_getGuideRotationMatrix(tav_Panorama4EngineV1* e, int32_t* count, double* matrices,
                                                      int32_t max) {
  if (!e || !count || !e->param) return TAV_E_INVALID_ARG;
  const tav_Panorama4EngineParam* p = e->param;
  *count = 0;
  if (p->gridKind == 0 || !p->targetStates) return TAV_OK;
  if (max > 0 && !matrices) return TAV_E_INVALID_ARG;
  int32_t n = 0;
  for (int32_t t = 0; t < p->targetCount && n < max; ++t) {
    if (p->targetStates[t] != TAV_P4ENGINE_TARGET_CURRENT) continue;
    std::memcpy(&matrices[9 * n], &e->targetRotations[9 * t], 9 * sizeof(double));
    ++n;
  }
  *count = n;
  return TAV_OK;
}
