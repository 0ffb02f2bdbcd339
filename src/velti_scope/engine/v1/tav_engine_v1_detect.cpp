// Engine version 1, per frame: the soft gyro tracks the frame against the
// current keyframe (rebased onto a new keyframe when needed), and the frame's
// motion and shot verdict follow.
#include <cstring>

#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "softgyro/tav_softgyro_fp_list.h"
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

// The bound (radians) on the angle between the tracked step and the
// sensor's step over the same frames beyond which the track counts as a
// wrong lock. An exact sensor and a slightly wrong angle of view stay at
// hundredths of a degree at the speed of a sweep; a track that locked onto a
// wrong position is off by degrees, or over a shaken sweep of low-contrast
// structure by a few tenths, mostly roll that every later keyframe keeps. A
// phone's sensor scatters by tenths of a degree, or by a degree under hand
// motion: its steps are then less reliable than a track and may not overrule
// one. So the bound is kScatterFactor times the sensor's measured scatter
// (the lower median of its latest disagreements with the tracked steps,
// this one among them), and at least kMinDisagreement.
constexpr double kMinDisagreement = 0.25 * kPi / 180;
constexpr double kScatterFactor = 3.0;
constexpr int32_t kScatterRing = 8;
// The share (Q15) of the tracked points of level 0 that a successful
// track's fit keeps at least. Over low-contrast structure (still water, a
// flat sky) the tracker can settle degrees away from the true motion with a
// mean score just above its threshold: most points find a match, but the fit
// keeps a third of them or fewer. A true track keeps nine in ten, also where
// most of the view was lost (those points are not tracked at all).
constexpr int32_t kMinFitShare = 16384;
// The share (Q15) of kept points from which a track counts as successful
// even with a mean score at or below the sensor threshold. Over a flat sky
// every match scores low, true ones too: there a true track keeps two thirds
// or more of its points and lands within a tenth of a degree of the exact
// rotation, while a wrong one keeps a third or fewer and is off by degrees.
// Replacing such a track with the sensor's step would place the frame with
// the sensor's scatter instead (tenths of a degree on a phone); the sensor
// still overrules it where the two disagree beyond the bound below.
constexpr int32_t kTrustedFitShare = 20480;

// The frames by which a late sensor's readings may trail the camera's.
constexpr int32_t kMaxSensorLead = 2;

int32_t fitShare(const tav_SoftGyro* sg) {
  if (!sg->lists || sg->levelNum < 1) return 0;
  const tav_SoftGyroFPList& l = sg->lists[0];
  int64_t tracked = 0, kept = 0;
  for (int32_t i = 0; i < l.count; ++i)
    if (l.newX[i] >= 0) {
      ++tracked;
      kept += l.used[i] != 0;
    }
  return tracked > 0 ? (int32_t)((kept << 15) / tracked) : 0;
}

// Whether the track with failure code failure succeeded: a mean score above
// the sensor threshold, or a fit that keeps most of its points; and never a
// fit that keeps fewer than half of them (a wrong lock).
bool trackSucceeded(const tav_Panorama4EngineV1* e, uint32_t failure) {
  const int32_t share = fitShare(&e->tracker);
  return failure == 0 && share >= kMinFitShare &&
         (levelStat(&e->tracker, 2) > e->param->sensorThreshold || share >= kTrustedFitShare);
}

// The rotation of motion m as the tracking camera sees it: its angle
// (radians) and unit axis (any unit axis for no rotation).
double rotationAxis(const tav_Panorama4EngineV1* e, const tav_Mvec8Real* m, double u[3]) {
  const tav_Panorama4EngineParam* p = e->param;
  tav_Mvec8Real r;
  tav_Mvec8Real_estimateRotationMatrix(&r, m, p->width, p->height, e->tracker.aov);
  // The axis part of r is sin(a) times the unit axis, its trace 1 + 2 cos(a).
  const double x = r.m[7] - r.m[5], y = r.m[2] - r.m[6], z = r.m[3] - r.m[1];
  const double n = tav_RawDouble_sqrt(x * x + y * y + z * z);
  u[0] = n > 0 ? x / n : 0.0, u[1] = n > 0 ? y / n : 1.0, u[2] = n > 0 ? z / n : 0.0;
  double sine = 0.5 * n;
  sine = sine > 1.0 ? 1.0 : sine;
  const double a = tav_RawDouble_asin(sine);
  return r.m[0] + r.m[4] + r.m[8] - 1.0 >= 0.0 ? a : kPi - a;
}

double rotationAngle(const tav_Panorama4EngineV1* e, const tav_Mvec8Real* m) {
  double u[3];
  return rotationAxis(e, m, u);
}

// The n-th part of motion m (n >= 1): the rotation about m's axis by its
// angle over n, with its angles.
uint32_t partOf(const tav_Panorama4EngineV1* e, const tav_Mvec8Real* m, int32_t n, tav_Mvec8Real* out) {
  double u[3];
  const double b = rotationAxis(e, m, u) / n, c = tav_RawDouble_cos(b), s = tav_RawDouble_sin(b), t = 1.0 - c;
  const double r[9] = {c + t * u[0] * u[0],        t * u[0] * u[1] - s * u[2], t * u[0] * u[2] + s * u[1],
                       t * u[0] * u[1] + s * u[2], c + t * u[1] * u[1],        t * u[1] * u[2] - s * u[0],
                       t * u[0] * u[2] - s * u[1], t * u[1] * u[2] + s * u[0], c + t * u[2] * u[2]};
  const tav_Panorama4EngineParam* p = e->param;
  uint32_t st = tav_Mvec8Real_setRotationMatrix(out, r, p->width, p->height, 0, e->tracker.aov);
  return st | estimateAngles(e, out);
}

// Whether disagreement a overrules the track: a beyond the bound of the
// latest disagreements with a among them. Only a track that stands adds its
// disagreement to the sensor's measured scatter: a run of wrong locks (a
// track that re-bases on a wrong picture stays off for several frames) would
// otherwise raise the bound until it let them through.
bool overrules(tav_Panorama4EngineV1* e, double a) {
  const int32_t held = e->scatterCount < kScatterRing ? e->scatterCount : kScatterRing;
  double v[kScatterRing + 1];
  v[0] = a;
  int32_t n = 1;
  for (int32_t i = 0; i < held; ++i, ++n) {
    int32_t j = n;
    for (; j > 0 && v[j - 1] > e->scatter[i]; --j) v[j] = v[j - 1];
    v[j] = e->scatter[i];
  }
  const double bound = kScatterFactor * v[(n - 1) / 2];
  if (a > (bound > kMinDisagreement ? bound : kMinDisagreement)) return true;
  e->scatter[e->scatterCount % kScatterRing] = a;
  e->scatterCount = e->scatterCount < 0x40000000 ? e->scatterCount + 1 : kScatterRing;
  return false;
}

// The sensor's step of slot fs from its last new reading to this frame's.
uint32_t sensorSpan(const tav_Panorama4EngineV1* e, int32_t fs, tav_Mvec8Real* out) {
  double from[5][9];
  std::memcpy(from[fs], e->stepSensor, sizeof from[fs]);
  return tav_Panorama4Engine_sensorMotion(e->param, e->baseSensor, from, e->sensorAov, out, fs, 1);
}

// The level from every new reading, not the first one alone: the first
// frame's tilt against gravity is the initial motion (from the device
// rotation when the capture began); reading k says the camera's tilt is
// S x initial, S its rotation since the first frame, so the frame's motion M
// brings it back to a tilt of the first frame, inverse(M) x S x initial.
// The mean of those gravity directions holds the level where each reading
// scatters; the pictures, not the sensor, carry it from frame to frame.
void addGravity(tav_Panorama4EngineV1* e, int32_t fs) {
  tav_Panorama4EngineParam* p = e->param;
  tav_Mvec8Real tilt = p->initialMvec, S, M, r;
  if (e->stepSet) {
    if (tav_failed(tav_Panorama4EngineV1_calcSensorMvec(e, &S, fs, 0))) return;
    tav_Mvec8Real inv;
    tav_Mvec8Real_inv(&inv, &e->stepMotion);
    tav_Mvec8Real_mult(&M, &S, &e->levelStart);
    tav_Mvec8Real_mult(&tilt, &inv, &M);
  } else {
    e->levelStart = p->initialMvec;
    e->gravity[0] = e->gravity[1] = e->gravity[2] = 0;
  }
  tav_Mvec8Real_estimateRotationMatrix(&r, &tilt, p->width, p->height, p->angleOfView);
  for (int k = 0; k < 3; ++k) e->gravity[k] += r.m[3 * k + 1];
  const double n = tav_RawDouble_sqrt(e->gravity[0] * e->gravity[0] + e->gravity[1] * e->gravity[1] +
                                      e->gravity[2] * e->gravity[2]);
  if (!(n > 0) || !e->stepSet) return;
  const double gx = e->gravity[0] / n, gy = e->gravity[1] / n, gz = e->gravity[2] / n;
  tav_Mvec8Real_setRotationAngle(&p->initialMvec, p->width, p->height, 0, 0.0, tav_RawDouble_asin(gz),
                                 -tav_RawDouble_atan2(gx, gy), p->angleOfView);
}

// A new reading of the fallback slot starts the next sensor step here and
// adds to the level.
uint32_t markSensorReading(tav_Panorama4EngineV1* e) {
  const tav_Panorama4EngineParam* p = e->param;
  const int32_t fs = p->fallbackSensorSlot;
  if (fs < 0 || fs >= 5 || !p->sensorSlotSet[fs]) return TAV_OK;
  if (e->stepSet && std::memcmp(p->sensorMatrix[fs], e->stepSensor, sizeof e->stepSensor) == 0) return TAV_OK;
  const uint32_t st = tav_Panorama4EngineV1_outputMvec(e, &e->stepMotion);
  addGravity(e, fs);
  std::memcpy(e->stepSensor, p->sensorMatrix[fs], sizeof e->stepSensor);
  e->stepSet = 1;
  e->stepFrame = e->frameCount;
  return st;
}

uint32_t firstFrame(tav_Panorama4EngineV1* e, const tav_Image* frame) {
  tav_Panorama4EngineParam* p = e->param;
  std::memcpy(e->baseSensor, p->sensorMatrix, sizeof e->baseSensor);
  std::memcpy(e->previousSensor, p->sensorMatrix, sizeof e->previousSensor);
  tav_Mvec8Real id;
  identity(&id);
  uint32_t st = tav_Panorama4EngineV1_addKeyframe(e, frame, &id, -1);
  st |= tav_Panorama4EngineV1_recordSensorShot(e);
  st |= markSensorReading(e);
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
  // whose motion since the sensor's last new reading disagrees with the
  // sensor's step over the same frames is a failed track too: over repeated
  // or low-contrast structure the tracker can lock onto a wrong position with
  // a passable score. Only a new reading makes a step: a matrix repeated
  // (a sensor slower than the camera) or given once says nothing about the
  // frames in between.
  const int32_t fs = p->fallbackSensorSlot;
  const bool fallback = (p->engineFlags & TAV_P4ENGINE_FLAG_SENSOR_FALLBACK) && fs >= 0 && fs < 5 && p->sensorSlotSet[fs];
  tav_Mvec8Real sensorStep, tracked, span;
  const uint32_t sensorStatus = fallback ? tav_Panorama4EngineV1_calcSensorMvec(e, &sensorStep, fs, 1) : TAV_OK;
  bool good = trackSucceeded(e, failure), overruled = false;
  const bool newReading = fallback && e->stepSet &&
                          std::memcmp(p->sensorMatrix[fs], e->stepSensor, sizeof e->stepSensor) != 0 &&
                          !tav_failed(sensorSpan(e, fs, &span));
  // The motion relative to the tracking base that the sensor's step over
  // its frames gives, from the motion at its last new reading.
  tav_Mvec8Real placed;
  identity(&placed);
  if (newReading) {
    tav_Mvec8Real out;
    tav_Mvec8Real_mult(&out, &span, &e->stepMotion);
    multInv(&placed, &out, &e->base);
    const int32_t frames = e->frameCount - e->stepFrame;
    st |= partOf(e, &span, frames > 1 ? frames : 1, &e->sensorRate);
  }
  const bool repeated = fallback && e->stepSet && !newReading;
  if (!good && (newReading || repeated)) {
    // The tracker searches around its last motion; over a flat sky a step
    // of a few degrees is then beyond its reach and it settles on a wrong
    // position. The sensor's step over its frames brings the search near
    // the true one; where it repeats its matrix (a sensor slower than the
    // camera), its motion per frame over its latest step, from the previous
    // frame's motion, does. The track is tried once more from there, and the
    // picture, not the sensor, places the frame when that track succeeds.
    tav_Mvec8Real from = placed;
    if (!newReading) {
      tav_Mvec8Real ahead;
      tav_Mvec8Real_mult(&ahead, &e->sensorRate, &e->previousOutput);
      multInv(&from, &ahead, &e->base);
    }
    // A frame held still since the last new reading (its track failed and
    // the matrix repeated) may have moved all the same: a sensor whose
    // readings arrive a frame or two late (its timestamps behind the
    // camera's) shows that motion only now, and its step falls that many
    // frames short of the picture. Its rate per frame ahead of the step then
    // brings the search near. Each further try only runs where the one
    // before failed, and the picture alone decides whether it stands. A
    // noisy sensor's rate is no guide elsewhere: ahead of its step a track
    // finds wrong positions that pass.
    const int32_t leads = newReading && e->heldFrame > e->stepFrame ? kMaxSensorLead : 0;
    for (int32_t lead = 0; lead <= leads && !good; ++lead) {
      if (lead > 0) {
        tav_Mvec8Real out, ahead;
        tav_Mvec8Real_mult(&out, &from, &e->base);
        tav_Mvec8Real_mult(&ahead, &e->sensorRate, &out);
        multInv(&from, &ahead, &e->base);
      }
      st |= tav_SoftGyro_setState(&e->tracker, nullptr, &from);
      st |= tav_SoftGyro_addImage(&e->tracker, nullptr);
      st |= tav_SoftGyro_getFailureCode(&e->tracker, &failure);
      e->trackFailure = failure;
      good = trackSucceeded(e, failure);
    }
  }
  if (good) st |= tav_SoftGyro_outputMvecReal(&e->tracker, &tracked);
  if (good && newReading) {
    tav_Mvec8Real out, moved, diff;
    tav_Mvec8Real_mult(&out, &tracked, &e->base);
    multInv(&moved, &out, &e->stepMotion);
    multInv(&diff, &moved, &span);
    const double a = rotationAngle(e, &diff);
    overruled = overrules(e, a);
    good = !overruled;
  }
  if (good) {
    e->relative = tracked;
    p->engineStatus = 0;
  } else if (overruled) {
    e->relative = placed;
    st |= estimateAngles(e, &e->relative);
    p->engineStatus |= TAV_P4V1_STATUS_SENSOR_MOTION;
    p->engineStatus |= TAV_P4V1_STATUS_TRACK_FAILED;
    st |= tav_SoftGyro_setState(&e->tracker, nullptr, &e->relative);
  } else {
    if (fallback) {
      // The sensor's step since the previous frame, or, where it brings a
      // new reading after repeated matrices, its step over every frame
      // since the last new reading from the motion held there: the frames
      // in between were already moved by their tracks, and the step since
      // the previous frame's (repeated) matrix would move them again.
      st |= sensorStatus;
      if (newReading) {
        e->relative = placed;
      } else {
        tav_Mvec8Real_mult(&e->relative, &sensorStep, &e->relative);
        if (repeated) e->heldFrame = e->frameCount;
      }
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
  st |= markSensorReading(e);
  return st;
}
