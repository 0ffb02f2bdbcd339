// Engine version 1, per frame: the soft gyro tracks the frame against the
// current keyframe (rebased onto a new keyframe when needed), and the frame's
// motion and shot verdict follow.
#include <cstring>

#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "velti_scope/engine/v1/tav_engine_v1_internal.h"

using namespace tav_p4v1;

namespace {

int32_t levelStat(const tav_SoftGyro* sg, int32_t k) { return sg->levelStats ? sg->levelStats[k] : 0; }

// The keyframe other than the current one whose distance to cur is below
// best (the first of equally near ones), or -1.
int32_t nearestKeyframe(tav_Panorama4EngineV1* e, const tav_Mvec8Real* cur, double best) {
  int32_t candidate = -1;
  for (int32_t k = 0; k < e->keyframes.size && k < e->featureData.size; ++k) {
    if (k == e->currentKeyframe || !at<tav_Panorama4V1FeatureData>(&e->featureData, k)->data) continue;
    tav_Mvec8Real a;
    multInv(&a, cur, keyframe(e, k));
    const double d = distance(e, &a);
    if (d < best) {
      best = d;
      candidate = k;
    }
  }
  return candidate;
}

// Largest angle (radians) between the tracked step from the previous frame
// and the sensor's step over the same frames that still counts as agreement.
// Sensor noise and a slightly wrong angle of view stay far below it at the
// speed of a sweep (hundredths of a degree); a track that locked onto a wrong
// position is off by degrees, or over a shaken sweep of low-contrast
// structure by a few tenths, mostly roll that every later keyframe keeps.
constexpr double kSensorDisagreement = 0.25 * kPi / 180;

// Whether the tracked relative motion, taken as a step from the previous
// relative motion, rotates within kSensorDisagreement of the sensor's step.
bool agreesWithSensor(const tav_Panorama4EngineV1* e, const tav_Mvec8Real* tracked, const tav_Mvec8Real* previous,
                      const tav_Mvec8Real* sensorStep) {
  tav_Mvec8Real step, diff, r;
  multInv(&step, tracked, previous);
  multInv(&diff, &step, sensorStep);
  const tav_Panorama4EngineParam* p = e->param;
  tav_Mvec8Real_estimateRotationMatrix(&r, &diff, p->width, p->height, e->tracker.aov);
  // The rotation angle a of r: its trace is 1 + 2 cos(a).
  return (r.m[0] + r.m[4] + r.m[8] - 1.0) * 0.5 >= tav_RawDouble_cos(kSensorDisagreement);
}

uint32_t firstFrame(tav_Panorama4EngineV1* e, const tav_Image* frame) {
  tav_Panorama4EngineParam* p = e->param;
  std::memcpy(e->baseSensor, p->sensorMatrix, sizeof e->baseSensor);
  std::memcpy(e->previousSensor, p->sensorMatrix, sizeof e->previousSensor);
  tav_Mvec8Real id;
  identity(&id);
  uint32_t st = tav_Panorama4EngineV1_addKeyframe(e, frame, &id, -1);
  st |= tav_Panorama4EngineV1_recordSensorShot(e);
  if (p->gridKind != 0) st |= tav_Panorama4EngineV1_orientGrid(e);
  return st;
}

}  // namespace

uint32_t tav_Panorama4EngineV1_rebaseSoftGyro(tav_Panorama4EngineV1* e, const tav_Mvec8Real* current, int32_t k) {
  if (!e || !current) return TAV_E_INVALID_ARG;
  if (k < 0 || k >= e->keyframes.size || k >= e->featureData.size) return TAV_E_INVALID_ARG;
  const tav_Panorama4V1FeatureData* fd = at<tav_Panorama4V1FeatureData>(&e->featureData, k);
  if (!fd->data) return TAV_E_INVALID_STATE;
  const tav_Mvec8Real kf = *keyframe(e, k);
  tav_Mvec8Real rel;
  uint32_t st = tav_SoftGyro_loadFeatData(&e->tracker, fd->data, fd->size);
  if (tav_failed(st)) return st;
  st |= multInv(&rel, current, &kf);
  st |= tav_SoftGyro_setState(&e->tracker, nullptr, &rel);
  e->currentKeyframe = k;
  st |= estimateAngles(e, &rel);
  e->relative = rel;
  e->base = kf;
  e->keyframeRef = kf;
  return st;
}

uint32_t tav_Panorama4EngineV1_detectMotion(tav_Panorama4EngineV1* e, const tav_Image* frame) {
  if (!e || !frame) return TAV_E_INVALID_ARG;
  if (!e->param || e->tracker.state < 1) return TAV_E_INVALID_STATE;
  tav_Panorama4EngineParam* p = e->param;
  uint32_t st = TAV_OK;

  // 1. Velocity rings.
  if (e->frameCount >= 2) {
    const uint32_t slot = (uint32_t)e->frameCount % 4u;
    tav_Mvec8Real out;
    st |= tav_Panorama4EngineV1_outputMvec(e, &out);
    e->imageShift[slot] = tav_Panorama4EngineV1_calcCenterShift(p, &out, &e->previousOutput);
    e->previousOutput = out;
    if (calibrationReady(e)) {
      tav_Mvec8Real s;
      st |= tav_Panorama4EngineV1_calcSensorMvec(e, &s, p->sensorSlot, 1);
      e->sensorShift[slot] = tav_Panorama4EngineV1_calcCenterShift(p, &s, nullptr);
    }
  }
  e->keyframeAdded = 0;
  e->frameCount += 1;
  if (e->frameCount == 1) return st | firstFrame(e, frame);

  // 3. Switch to a keyframe clearly nearer than the tracking base.
  {
    tav_Mvec8Real cur, rel;
    st |= tav_Panorama4EngineV1_outputMvec(e, &cur);
    multInv(&rel, &cur, &e->base);
    const int32_t k = nearestKeyframe(e, &cur, e->switchRatio * distance(e, &rel));
    if (k >= 0) st |= tav_Panorama4EngineV1_rebaseSoftGyro(e, &cur, k);
  }

  // 4. Tracking.
  st |= tav_SoftGyro_addImage(&e->tracker, frame);
  uint32_t failure = 0;
  st |= tav_SoftGyro_getFailureCode(&e->tracker, &failure);
  e->trackFailure = failure;

  // 5. Grid targets, still against the previous frame's motion.
  if (p->gridKind != 0) st |= tav_Panorama4EngineV1_updateTargets(e);

  // 6. Take the tracking result over, or fall back on the sensor. A result
  // whose step from the previous frame disagrees with the sensor's step is a
  // failed track too: over repeated or low-contrast structure the tracker can
  // lock onto a wrong position with a passable score. Only a sensor that
  // reported since the previous frame is compared with: a matrix given once
  // and never again says nothing about the step.
  const int32_t fs = p->fallbackSensorSlot;
  const bool fallback = (p->engineFlags & TAV_P4ENGINE_FLAG_SENSOR_FALLBACK) && fs >= 0 && fs < 5 && p->sensorSlotSet[fs];
  tav_Mvec8Real sensorStep, tracked;
  const uint32_t sensorStatus = fallback ? tav_Panorama4EngineV1_calcSensorMvec(e, &sensorStep, fs, 1) : TAV_OK;
  bool good = failure == 0 && levelStat(&e->tracker, 2) > p->sensorThreshold;
  if (good) st |= tav_SoftGyro_outputMvecReal(&e->tracker, &tracked);
  if (good && fallback && std::memcmp(p->sensorMatrix[fs], e->previousSensor[fs], sizeof e->previousSensor[fs]) != 0)
    good = agreesWithSensor(e, &tracked, &e->relative, &sensorStep);
  if (good) {
    e->relative = tracked;
    p->engineStatus = 0;
  } else {
    if (fallback) {
      st |= sensorStatus;
      tav_Mvec8Real_mult(&e->relative, &sensorStep, &e->relative);
      // The product's angles are not meaningful: estimate them again.
      st |= estimateAngles(e, &e->relative);
      p->engineStatus |= TAV_P4V1_STATUS_SENSOR_MOTION;
      p->engineStatus |= TAV_P4V1_STATUS_TRACK_FAILED;
      st |= tav_SoftGyro_setState(&e->tracker, nullptr, &e->relative);
    } else {
      p->engineStatus |= TAV_P4V1_STATUS_NO_FALLBACK;
      p->engineStatus |= TAV_P4V1_STATUS_TRACK_FAILED;
      return st;
    }
  }

  // 7. Grid shot decision.
  if (p->gridKind != 0) {
    int32_t stop = 0;
    st |= tav_Panorama4EngineV1_decideShot(e, &stop);
    if (stop) return st;
  }

  // 8. Loop closure.
  st |= tav_Panorama4EngineV1_searchLoopClosure(e);

  // 9. Keyframe policy.
  const double d = distance(e, &e->relative);
  if (d > e->keyframeDistance || levelStat(&e->tracker, 0) < 16384) {
    tav_Mvec8Real cur;
    st |= tav_Panorama4EngineV1_outputMvec(e, &cur);
    if (p->distanceThreshold > d) {
      // Re-base the tracker on this frame without a keyframe.
      tav_Mvec8Real b;
      tav_Mvec8Real_mult(&b, &e->relative, &e->base);
      b.yaw = e->relative.yaw + e->base.yaw;
      b.pitch = e->relative.pitch + e->base.pitch;
      b.roll = e->relative.roll + e->base.roll;
      e->base = b;
      identity(&e->relative);
      st |= tav_SoftGyro_setBaseImage(&e->tracker, frame);
    } else {
      const int32_t k = nearestKeyframe(e, &cur, d);
      if (k >= 0) {
        tav_Mvec8Real a;
        multInv(&a, &cur, keyframe(e, k));
        if (p->distanceThreshold > distance(e, &a)) {
          st |= tav_Panorama4EngineV1_rebaseSoftGyro(e, &cur, k);
        } else {
          st |= tav_Panorama4EngineV1_addKeyframe(e, frame, &cur, e->currentKeyframe);
        }
      } else {
        st |= tav_Panorama4EngineV1_addKeyframe(e, frame, &cur, e->currentKeyframe);
      }
    }
  }

  // 10. Sensor shot; the sensor matrices of this frame become the previous ones.
  st |= tav_Panorama4EngineV1_recordSensorShot(e);
  std::memcpy(e->previousSensor, p->sensorMatrix, sizeof e->previousSensor);
  return st;
}
