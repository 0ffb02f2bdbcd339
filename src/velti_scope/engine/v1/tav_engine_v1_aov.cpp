// Engine version 1, angle of view: sensor shots recorded beside the image
// shots, and the angle of view calibrated from pairs of them.
#include <cmath>

#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "velti_scope/engine/v1/tav_engine_v1_internal.h"

using namespace tav_p4v1;

namespace {

// The first sensor shot recorded for keyframe k, or null.
const tav_Panorama4V1SensorShot* shotOf(const tav_Panorama4EngineV1* e, int32_t k) {
  for (int32_t i = 0; i < e->sensorShots.size; ++i) {
    const tav_Panorama4V1SensorShot* s = at<tav_Panorama4V1SensorShot>(&e->sensorShots, i);
    if (s->keyframe == k) return s;
  }
  return nullptr;
}

// Yaw y and elevation atan2(sin p, cos p cos y) of a motion for a camera.
void yawElevation(const tav_Panorama4EngineParam* p, const tav_Mvec8Real* m, double aov, double* y, double* el) {
  double yaw = 0, pitch = 0, roll = 0;
  tav_Mvec8Real_estimateRotationAngle(&yaw, &pitch, &roll, m, p->width, p->height, aov);
  *y = yaw;
  *el = tav_RawDouble_atan2(tav_RawDouble_sin(pitch), tav_RawDouble_cos(pitch) * tav_RawDouble_cos(yaw));
}

// b - a with b moved by a full turn where that makes the step shorter.
double unwrappedStep(double a, double b) {
  const double twoPi = 2.0 * kPi;
  double d = b - a;
  if (std::fabs(d - twoPi) < std::fabs(d)) {
    b -= twoPi;
    d = b - a;
  }
  if (std::fabs(d + twoPi) < std::fabs(d)) b += twoPi;
  return b - a;
}

// The angle of view of the tracker and its level solvers (matches take it
// with their tasks).
uint32_t setTrackingAov(tav_Panorama4EngineV1* e, double aov) {
  uint32_t st = TAV_OK;
  tav_SoftGyro* sg = &e->tracker;
  sg->aov = aov;
  for (int32_t k = 0; k < sg->levelNum && sg->solvers && sg->basePyramid; ++k)
    st |= tav_MILsm_setCameraParam(&sg->solvers[k], sg->basePyramid[k].width, sg->basePyramid[k].height, aov);
  return st;
}

}  // namespace

uint32_t tav_Panorama4EngineV1_recordSensorShot(tav_Panorama4EngineV1* e) {
  if (!e || !e->param) return TAV_E_INVALID_ARG;
  tav_Panorama4EngineParam* p = e->param;
  if (!calibrationReady(e)) return TAV_OK;
  if (!(p->engineStatus & TAV_P4V1_STATUS_AWAIT_STILL) && e->sensorShots.size == 0)
    p->engineStatus |= TAV_P4V1_STATUS_AWAIT_STILL;
  int32_t v = 0;
  uint32_t st = tav_Panorama4EngineV1_getSensorVelocity(e, &v);
  if (((p->engineStatus & TAV_P4V1_STATUS_AWAIT_STILL) || e->keyframeAdded) && (double)v < e->stillThreshold) {
    tav_Panorama4V1SensorShot shot{};
    shot.keyframe = e->currentKeyframe;
    st |= tav_Panorama4EngineV1_outputMvec(e, &shot.image);
    st |= tav_Panorama4EngineV1_calcSensorMvec(e, &shot.sensor, p->sensorSlot, 0);
    st |= tav_ArrayList_add(&e->sensorShots, &shot);
    p->engineStatus = 0;
  }
  return st;
}

uint32_t tav_Panorama4EngineV1_updateAov(tav_Panorama4EngineV1* e, double* estimate, double* angleSum,
                                         int32_t length, const int32_t* path) {
  if (!e || !e->param || !estimate || !angleSum) return TAV_E_INVALID_ARG;
  if (calibrationReady(e) && path) return tav_Panorama4EngineV1_calcAovFromPairs(e, estimate, angleSum, length, path);
  *estimate = e->param->angleOfView;
  *angleSum = 0;
  return TAV_OK;
}

uint32_t tav_Panorama4EngineV1_calcAovFromPairs(tav_Panorama4EngineV1* e, double* estimate, double* angleSum,
                                                int32_t length, const int32_t* path) {
  if (!e || !e->param || !estimate || !angleSum || (!path && length > 0)) return TAV_E_INVALID_ARG;
  const tav_Panorama4EngineParam* p = e->param;
  const int32_t n = e->keyframes.size;
  double imageYaw = 0, imageElev = 0, sensorYaw = 0, sensorElev = 0;
  for (int32_t t = length; t >= 1; --t) {
    const int32_t a = path[t], b = path[t - 1];
    if (a < 0 || a >= n || b < 0 || b >= n) continue;
    // Each keyframe's sensor shot is looked up by the keyframe it belongs
    // to; an edge without both shots counts for neither sum.
    const tav_Panorama4V1SensorShot* sa = shotOf(e, a);
    const tav_Panorama4V1SensorShot* sb = shotOf(e, b);
    if (!sa || !sb) continue;
    double iyA, ieA, iyB, ieB, syA, seA, syB, seB;
    yawElevation(p, keyframe(e, a), p->angleOfView, &iyA, &ieA);
    yawElevation(p, keyframe(e, b), p->angleOfView, &iyB, &ieB);
    // Sensor motions were made with the sensor's camera.
    yawElevation(p, &sa->sensor, e->sensorAov, &syA, &seA);
    yawElevation(p, &sb->sensor, e->sensorAov, &syB, &seB);
    imageYaw += unwrappedStep(iyA, iyB);
    sensorYaw += unwrappedStep(syA, syB);
    // The elevation turns over by about half a turn where a view crosses
    // to the back hemisphere (cos y changes sign); such a step measures no
    // elevation and counts for neither elevation sum.
    const bool sameSide = std::cos(iyA) * std::cos(iyB) > 0 && std::cos(syA) * std::cos(syB) > 0;
    if (sameSide) {
      imageElev += unwrappedStep(ieA, ieB);
      sensorElev += unwrappedStep(seA, seB);
    }
  }
  const bool elevation = std::fabs(imageYaw) + std::fabs(sensorYaw) <= std::fabs(imageElev) + std::fabs(sensorElev);
  const double I = std::fabs(elevation ? imageElev : imageYaw);
  const double S = std::fabs(elevation ? sensorElev : sensorYaw);
  if (!(S > 0) || !std::isfinite(I) || !std::isfinite(S)) {
    // No sensor rotation along the path: the angle of view stays.
    *estimate = p->angleOfView;
    *angleSum = 0;
    return TAV_OK;
  }
  const double ratio = (I - S) / S;
  *angleSum = (I + S) / 2;
  *estimate = (1 - ratio) * p->angleOfView;
  return TAV_OK;
}

uint32_t tav_Panorama4EngineV1_calibrateAov(tav_Panorama4EngineV1* e, double estimate, int32_t length,
                                            const int32_t* path, int32_t* refused) {
  if (!e || !e->param || !refused) return TAV_E_INVALID_ARG;
  tav_Panorama4EngineParam* p = e->param;
  *refused = 0;
  int32_t v = 0;
  uint32_t st = tav_Panorama4EngineV1_getSensorVelocity(e, &v);
  if (v > 3000) {
    p->engineStatus |= TAV_P4V1_STATUS_AWAIT_STILL;
    *refused = 1;
    return st;
  }
  p->engineStatus = 0;
  while (!tav_AtomicInt32_compareAndSet(&e->solverLock, 0, 1)) {
  }
  const int32_t r = e->tracker.shrinkRatio > 0 ? e->tracker.shrinkRatio : 1;
  const int32_t n = e->keyframes.size;
  double angleSum = 0;
  for (int32_t round = 0; round < 10; ++round) {
    double delta = estimate - p->angleOfView;
    delta = delta < -3.0 ? -3.0 : (delta > 3.0 ? 3.0 : delta);
    p->angleOfView += delta;
    st |= setTrackingAov(e, p->angleOfView);
    st |= tav_MILsm_clear(&e->solver);
    st |= tav_MILsm_setCameraParam(&e->solver, p->width / r, p->height / r, p->angleOfView);
    for (int32_t k = 0; k < e->solver.imageNum && k < n; ++k) {
      tav_Mvec8Real w;
      st |= toWorking(e, &w, keyframe(e, k));
      st |= tav_MILsm_setInitialMvecReal(&e->solver, &w, k);
    }
    for (int32_t c = 0; c < e->constraints.size; ++c)
      st |= addCorrespondences(e, at<tav_Panorama4V1Constraint>(&e->constraints, c));
    // A solve that stops short still leaves its estimate.
    tav_MILsm_solve(&e->solver);
    tav_MILsm_solve(&e->solver);
    for (int32_t k = 0; k < e->solver.imageNum && k < n; ++k) {
      tav_Mvec8Real m;
      st |= tav_MILsm_outputMvecReal(&e->solver, &m, k);
      st |= toInput(e, &m, &m);
      st |= tav_Mvec8Real_normalize(&m, &m);
      st |= estimateAngles(e, &m);
      *keyframe(e, k) = m;
    }
    st |= followRefinement(e);
    p->refineGeneration += 1;
    st |= tav_Panorama4EngineV1_updateAov(e, &estimate, &angleSum, length, path);
    if (std::fabs(p->angleOfView - estimate) < 0.1) break;
  }
  st |= tav_Panorama4EngineV1_updateAov(e, &estimate, &angleSum, length, path);
  e->aovCalibrated = 1;
  tav_AtomicInt32_compareAndSet(&e->solverLock, 1, 0);
  return st;
}
