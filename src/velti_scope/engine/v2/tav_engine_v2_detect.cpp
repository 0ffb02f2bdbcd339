// Engine version 2 (foreground), per frame: the frame's motion from its
// sensor rotation, the soft gyro's tracking against the base image, the
// keyframe decision with the keyframe queued to the background engine, and
// the motion outputs.
#include <cmath>
#include <cstring>

#include "foundation/tav_array_list_steps.h"
#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "velti_scope/engine/v2/tav_engine_v2_internal.h"
#include "velti_scope/projection/tav_panorama4_util.h"

using namespace tav_p4v2;

namespace {

double dist(const tav_Panorama4EngineV2* e, const tav_Mvec8Real& m) {
  return distance(m, e->tracker.modelType, e->param->width, e->param->height, e->tracker.aov);
}

// Yaw, pitch and roll of m for the frame's camera.
void anglesOf(const tav_Panorama4EngineV2* e, const tav_Mvec8Real& m, double* a, double* b, double* c) {
  tav_Mvec8Real_estimateRotationAngle(a, b, c, &m, e->param->width, e->param->height, e->param->angleOfView);
}

tav_Mvec8Real H(const tav_Panorama4EngineV2* e, const double* rotation) {
  return homography(rotation, e->param->width, e->param->height, e->param->angleOfView);
}

double minAbs(double x, double y) { return std::fmin(std::fabs(x), std::fabs(y)); }

// Target update: scores the open and current targets against the current
// output motion; the best one near enough becomes current. When no target
// is scored the best target of earlier frames is kept.
void updateTargets(tav_Panorama4EngineV2* e) {
  tav_Panorama4EngineParam* p = e->param;
  tav_Mvec8Real cur;
  tav_Panorama4EngineV2_outputMvec(e, &cur);
  const tav_Mvec8Real L = H(e, e->levelling);
  double yc, pc, rc;
  anglesOf(e, mult(cur, L), &yc, &pc, &rc);
  int32_t best = -1;
  double bestScore = 0;
  for (int32_t i = 0; i < p->targetCount; ++i) {
    const int32_t s = p->targetStates[i];
    if (s != TAV_P4ENGINE_TARGET_OPEN && s != TAV_P4ENGINE_TARGET_CURRENT) continue;
    p->targetStates[i] = TAV_P4ENGINE_TARGET_OPEN;
    tav_Mvec8Real m;
    multInv(&m, &e->targetMotions[i], &cur);
    double score = 100.0;
    if (dist(e, m) < 0.5) {
      double yt, pt, rt;
      anglesOf(e, mult(e->targetMotions[i], L), &yt, &pt, &rt);
      if (yt - yc > kPi) yt -= 2 * kPi;
      if (yt - yc < -kPi) yt += 2 * kPi;
      const double f = minAbs(pt - kPi / 2, pt + kPi / 2);
      score = 3.0 * std::sqrt(f * (yt - yc) * (yt - yc) + 3.0 * (pt - pc) * (pt - pc));
    }
    if (best < 0 || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  if (best < 0) return;
  e->bestTarget = best;
  if (bestScore < 5.0 / 3.0) p->targetStates[best] = TAV_P4ENGINE_TARGET_CURRENT;
}

// Whether the frame is to be shot at the best target.
bool gridDecision(tav_Panorama4EngineV2* e, const tav_Mvec8Real& cur) {
  tav_Panorama4EngineParam* p = e->param;
  const int32_t t = e->bestTarget;
  if (t < 0 || t >= p->targetCount) return false;
  tav_Mvec8Real m;
  multInv(&m, &e->targetMotions[t], &cur);
  const double d = dist(e, m);
  if (d >= 0.003) return false;
  double ym, pm, rm, yt, pt, rt;
  anglesOf(e, m, &ym, &pm, &rm);
  anglesOf(e, mult(e->targetMotions[t], H(e, e->levelling)), &yt, &pt, &rt);
  double r = std::fabs(rm);
  if (r > kPi) r = 2 * kPi - r;
  if (r < 2.0 * std::fabs(pt) + 0.2) return true;
  if (rm > 2 * kPi) rm -= 2 * kPi;
  if (rm < -2 * kPi) rm += 2 * kPi;
  p->engineStatus |= rm > 0 ? TAV_P4V2_STATUS_ROLL_POSITIVE : TAV_P4V2_STATUS_ROLL_NEGATIVE;
  return false;
}

void shotBookkeeping(tav_Panorama4EngineV2* e, const tav_Mvec8Real& cur) {
  tav_Panorama4EngineParam* p = e->param;
  if (e->bestTarget >= 0 && e->bestTarget < p->targetCount) p->targetStates[e->bestTarget] = TAV_P4ENGINE_TARGET_SHOT;
  const double t = p->gridKind == 2 ? 0.0 : 0.3;
  for (int32_t i = 0; i < p->targetCount; ++i) {
    if (p->targetStates[i] >= 0) continue;
    tav_Mvec8Real m;
    multInv(&m, &e->targetMotions[i], &cur);
    if (dist(e, m) < 0.6 && overlap(m, p->width, p->height) > t) p->targetStates[i] = TAV_P4ENGINE_TARGET_OPEN;
  }
}

// Keeps the panorama level with the sensors' gravity direction.
void level(tav_Panorama4EngineV2* e) {
  tav_Panorama4EngineParam* p = e->param;
  // Both slots are needed: without either the levelling stays as it is.
  if (!p->sensorSlotSet[0] || !p->sensorSlotSet[4]) return;
  tav_Mvec8Real A, B;
  tav_Panorama4EngineV2_calcSensorMvec(e, &A, 0, 0);
  tav_Panorama4EngineV2_calcSensorMvec(e, &B, 4, 0);
  A = mult(mult(inverse(B), A), p->initialMvec);
  const tav_Mvec8Real R = rotationOf(A, p->width, p->height, p->angleOfView);
  for (int k = 0; k < 3; ++k) e->gravity[k] += R.m[3 * k + 1];
  const double n = std::sqrt(e->gravity[0] * e->gravity[0] + e->gravity[1] * e->gravity[1] +
                             e->gravity[2] * e->gravity[2]);
  if (!(n > 0)) return;
  const double gx = e->gravity[0] / n, gy = e->gravity[1] / n, gz = e->gravity[2] / n;
  p->initialMvec = angleMotion(p->width, p->height, 0, 0.0, tav_RawDouble_asin(gz), -tav_RawDouble_atan2(gx, gy),
                               p->angleOfView);
}

// The frame's motion between the sensor's readings. The soft gyro's step
// from the previous frame predicts it; a new reading of the sensor pulls the
// prediction towards itself by the share a scalar Kalman filter gives, from
// the readings' noise as the changes of their disagreement with the
// predictions show it (an exact sensor is taken as it stands, a noisy one is
// smoothed by the pictures), compared at the lag where the readings follow
// the pictures (a log behind the camera's timestamps). A repeated reading
// is no new step, so the prediction stands there. A reading far from the
// prediction replaces it: a sudden turn the pictures missed. Where that
// happens on every new reading for a while although the pictures track, the
// sensor steadily disagrees with them (a wrong scale, a broken sensor), and
// the pictures place the frames from then on, the sensor's step remaining the
// fallback where the track fails.
constexpr double kStepVariance = 0.0007 * 0.0007;  // the pictures' step, squared radians per frame
constexpr double kFarReading = 0.07;               // radians (4 degrees) between a reading and the prediction
constexpr int32_t kSteadyDisagreement = 6;         // new readings in a row
constexpr int32_t kLags = 4;                        // frames a reading may lie behind, 0 to 3
constexpr int32_t kSettled = 8;                     // readings before their noise or lag is told
constexpr double kLagEvidence = 2.0 * kStepVariance;  // the scatter a lag must stand out of

// Rotation angle of the homography m, and its rotation in *R.
double turnOf(const tav_Panorama4EngineV2* e, const tav_Mvec8Real& m, tav_Mvec8Real* R) {
  *R = rotationOf(m, e->param->width, e->param->height, e->param->angleOfView);
  return turnAngle(R->m);
}

// The turn by the angle a about the unit axis u as a homography.
tav_Mvec8Real axisTurn(const tav_Panorama4EngineV2* e, const double* u, double a) {
  double P[9];
  axisRotation(u, a, P);
  return H(e, P);
}

// The share k of the rotation R (of angle t) as a homography.
tav_Mvec8Real partOf(const tav_Panorama4EngineV2* e, const tav_Mvec8Real& R, double t, double k) {
  const double* r = R.m;
  double u[3] = {r[7] - r[5], r[2] - r[6], r[3] - r[1]};
  const double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  tav_Mvec8Real m;
  identity(&m);
  if (!(n > 1e-15)) return m;
  for (double& v : u) v /= n;
  return axisTurn(e, u, k * t);
}

// The sensor's heading drift from the pictures. A gyroscope's heading drifts
// at a steady rate, which makes the readings' heading offset from the
// pictures' own chain grow along a line over the frames, where white noise, a
// late or a repeated reading only scatter it about one. A wrong angle of view
// makes it grow with the heading the pictures turned instead: where the
// camera's speed changes (a pause between shots) the two are told apart by
// fitting both, and the heading's part is left to the angle-of-view
// estimate; at a steady speed they cannot be, and the offset is taken as
// drift. A slope over the frames that stands out of the scatter, exceeds what
// the pictures' own error leaves (their chain's heading keeps to the exact
// sensor's within 0.009 degrees a frame) and stays below what a gyroscope
// drifts (a faster one is rather an angle of view several degrees off: 0.19
// degrees a frame for 5 degrees off at 2 degrees a frame) is the sensor's
// drift: from then on it is taken off every reading, so the frames are
// placed, spaced and compared at the pictures' speed, and the background
// engine's records carry the sensor's turn without it. (The pitch and roll of
// the offset are left alone: over a flat sky the pictures' chain strays there
// as fast as a drift.)
constexpr double kDriftFloor = 0.0004;      // radians per frame (0.023 degrees)
constexpr double kDriftCeiling = 0.0015;    // radians per frame (2.6 degrees a second at 30 frames)
constexpr double kDriftSignificance = 6.0;  // the slope against its standard error
constexpr double kSteadySpeed = 1e-3;       // 1 - the squared correlation of frames and heading

// The world's vertical in the camera's frame of the motion m (unit).
void verticalOf(const tav_Panorama4EngineV2* e, const tav_Mvec8Real& m, double* v) {
  const tav_Mvec8Real W = rotationOf(mult(m, H(e, e->levelling)), e->param->width, e->param->height,
                                     e->param->angleOfView);
  const double n = std::sqrt(W.m[1] * W.m[1] + W.m[4] * W.m[4] + W.m[7] * W.m[7]);
  for (int c = 0; c < 3; ++c) v[c] = n > 0 ? W.m[3 * c + 1] / n : (c == 1 ? 1.0 : 0.0);
}

// Adds the heading offset h of the reading at frame f, with the pictures'
// heading p there, to the fit, and takes its slope over the frames as the
// drift once it is told.
void fitDrift(tav_Panorama4V2Estimate& s, double f, double p, double h) {
  double* S = s.driftSums;
  const double terms[10] = {1, f, p, h, f * f, p * p, f * p, f * h, p * h, h * h};
  for (int k = 0; k < 10; ++k) S[k] += terms[k];
  const double n = S[0];
  if (n < kSettled) return;
  // Centred sums.
  const double ff = S[4] - S[1] * S[1] / n, pp = S[5] - S[2] * S[2] / n, fp = S[6] - S[1] * S[2] / n;
  const double fh = S[7] - S[1] * S[3] / n, ph = S[8] - S[2] * S[3] / n, hh = S[9] - S[3] * S[3] / n;
  if (!(ff > 0)) return;
  const double det = ff * pp - fp * fp;
  double r, error;
  if (!(det > kSteadySpeed * ff * pp) || n < kSettled + 1) {
    r = fh / ff;
    error = std::fmax(hh - r * fh, 0.0) / ((n - 2) * ff);
  } else {
    r = (pp * fh - fp * ph) / det;
    const double q = (ff * ph - fp * fh) / det;
    error = std::fmax(hh - r * fh - q * ph, 0.0) / (n - 3) * pp / det;
  }
  const bool drifts = std::fabs(r) > kDriftFloor && std::fabs(r) < kDriftCeiling;
  if (drifts && r * r > kDriftSignificance * kDriftSignificance * error) s.driftRate = r;
}

// The reading without the heading drift told so far, which grows by its rate
// with every frame.
tav_Mvec8Real withoutDrift(tav_Panorama4EngineV2* e, const tav_Mvec8Real& reading) {
  tav_Panorama4V2Estimate& s = e->estimate;
  s.drift += s.driftRate;
  if (s.drift == 0) return reading;
  double v[3];
  verticalOf(e, e->current, v);
  return mult(axisTurn(e, v, -s.drift), reading);
}

// The heading, pitch and roll of the motion m in the level frame.
void levelAngles(const tav_Panorama4EngineV2* e, const tav_Mvec8Real& m, double* v) {
  anglesOf(e, mult(m, H(e, e->levelling)), &v[0], &v[1], &v[2]);
}

// The motion of the level frame's heading, pitch and roll v.
tav_Mvec8Real levelMotion(const tav_Panorama4EngineV2* e, const double* v) {
  const tav_Mvec8Real m = angleMotion(e->param->width, e->param->height, 0, v[0], v[1], v[2], e->param->angleOfView);
  return mult(m, inverse(H(e, e->levelling)));
}

double wrapped(double d) { return d > kPi ? d - 2 * kPi : (d < -kPi ? d + 2 * kPi : d); }

// The change of heading (the turn about the level frame's vertical) from the
// motion b to the motion a.
double headingOf(const tav_Panorama4EngineV2* e, const tav_Mvec8Real& a, const tav_Mvec8Real& b) {
  double va[3], vb[3];
  levelAngles(e, a, va);
  levelAngles(e, b, vb);
  return wrapped(va[0] - vb[0]);
}

// The motion m turned on by the heading change d, its pitch and roll as they
// were: between a slow sensor's readings the hand's shake goes up and down
// and the turn over the last readings is no guide to it, while the sweep
// turns on steadily.
tav_Mvec8Real headingAhead(const tav_Panorama4EngineV2* e, const tav_Mvec8Real& m, double d) {
  double v[3];
  levelAngles(e, m, v);
  v[0] += d;
  return levelMotion(e, v);
}

constexpr int32_t kStepMemory = 16;   // readings the statistics of their steps run over
constexpr int32_t kStepsTold = 4;     // pairs of steps before the readings' noise is told
constexpr double kHandStep = 0.0015;  // radians: the hand's own motion per frame about the sweep's

// The steps from reading to reading where a reading comes every frame, per
// level angle: their mean (the sweep's rate) and the mean product of
// consecutive deviations from it. White noise of variance r on the readings
// makes that product -r (each reading's error enters two steps with opposite
// signs), while the hand's own motion from frame to frame keeps consecutive
// steps alike. A slower sensor's steps span several frames of the hand's
// shake, which then makes them unlike: they tell no noise.
void readingSteps(tav_Panorama4EngineV2* e, const tav_Mvec8Real& sensor) {
  tav_Panorama4V2Estimate& s = e->estimate;
  double v[3];
  levelAngles(e, sensor, v);
  if (s.interval != 1 || !s.readValid) {
    std::memcpy(s.readAngles, v, sizeof v);
    std::memcpy(s.readMean, v, sizeof v);
    s.readValid = 1;
    s.steps = 0;
    return;
  }
  s.steps += 1;
  for (int k = 0; k < 3; ++k) s.readMean[k] += wrapped(v[k] - s.readMean[k]) / (s.steps + 1);
  const double w = 1.0 / (s.steps < kStepMemory ? s.steps : kStepMemory);
  const double wp = 1.0 / (s.steps - 1 < kStepMemory ? s.steps - 1 : kStepMemory);
  for (int k = 0; k < 3; ++k) {
    const double d = wrapped(v[k] - s.readAngles[k]);
    if (s.steps > 1) s.stepProduct[k] += wp * ((d - s.stepMean[k]) * (s.lastStep[k] - s.stepMean[k]) - s.stepProduct[k]);
    s.stepMean[k] += w * (d - s.stepMean[k]);
    s.lastStep[k] = d;
  }
  std::memcpy(s.readAngles, v, sizeof v);
}

// The readings' noise per level angle (squared radians) as their steps tell
// it; < 0 while they tell none (too few steps, a sensor slower than the
// camera, or an exact one).
double stepNoise(const tav_Panorama4V2Estimate& s) {
  const double r = -(s.stepProduct[0] + s.stepProduct[1] + s.stepProduct[2]) / 3.0;
  return s.interval == 1 && s.steps > kStepsTold && r > 0 ? r : -1.0;
}

// A new reading where the pictures give no step (a flat sky): the previous
// frame's motion turned on at the sweep's rate, its pitch and roll held,
// predicts it, and the reading pulls each level angle of the prediction by
// the share a scalar Kalman filter gives from the readings' noise (the mean
// over the three angles) and the hand's own motion per frame. An exact
// sensor's steps tell no noise and it is taken as it stands; so is every
// reading before enough steps tell.
// Where the filter starts, the previous frame's pitch and roll are a raw
// reading of the noise told: the filter starts there with that variance, or
// at the mean of the readings so far where that mean is the better estimate
// although the hand's shake moved the camera between them. (Started at the
// raw reading as if it were exact, a degree of noise left an error of 2
// degrees that faded over 30 frames: over the plain evening sky, level, seed
// 7, 30.9 dB and a horizon spread of 18 pixels, now 39.2 dB and 7.) The
// heading starts at the previous frame's as before: an offset there turns
// the whole sweep alike.
constexpr double kStartShake = 0.007;  // radians (0.4 degrees): the hand's shake over the first readings

tav_Mvec8Real smoothReading(tav_Panorama4EngineV2* e, const tav_Mvec8Real& sensor, const tav_Mvec8Real& previous) {
  tav_Panorama4V2Estimate& s = e->estimate;
  const double r = stepNoise(s);
  if (!(r > 0)) {
    for (double& v : s.spread) v = -1;
    return sensor;
  }
  double z[3], x[3];
  levelAngles(e, sensor, z);
  levelAngles(e, previous, x);
  if (s.spread[0] < 0) s.spread[0] = 0;
  for (int k = 0; k < 3; ++k) {
    if (s.spread[k] < 0) {
      const double mean = r / (s.steps + 1) + kStartShake * kStartShake;
      if (mean < r) {
        x[k] = s.readMean[k];
        s.spread[k] = mean;
        continue;
      }
      s.spread[k] = r;
    }
    const double predicted = x[k] + (k == 0 ? s.stepMean[0] : 0.0);
    const double p = s.spread[k] + kHandStep * kHandStep;
    const double gain = p / (p + r);
    s.spread[k] = p * (1.0 - gain);
    x[k] = predicted + gain * wrapped(z[k] - predicted);
  }
  return levelMotion(e, x);
}

// Where the readings' lag is told anew, the frames so far were placed at the
// old lag (a log two frames late, taken as it stood, left every estimate two
// frames behind, so that each reading at its lag lay farther than a far
// reading from it and the sensor was overruled for good): the reading, which
// describes the frame `lag` frames before, carried on to this frame by the
// pictures' own chain since then, places the frame anew, and the readings'
// noise, measured at the old lag, is measured again.
tav_Mvec8Real placedAtLag(tav_Panorama4EngineV2* e, const tav_Mvec8Real& sensor, int32_t lag) {
  tav_Panorama4V2Estimate& s = e->estimate;
  const tav_Mvec8Real& then = lag == 0 ? s.pictureNow : s.pictures[(s.frames + 1 - lag) & 3];
  s.disagreements = 0;
  s.variance = std::fmax(s.noise, 0.0);
  s.noise = 0;
  s.innovations = 0;
  s.square = 0;
  const tav_Mvec8Real placed = mult(mult(s.pictureNow, inverse(then)), sensor);
  // The frames before it, which later readings are compared with at the
  // lag, move with it along the chain.
  const tav_Mvec8Real back = mult(inverse(s.pictureNow), placed);
  for (int32_t l = 1; l < kLags && l <= s.frames; ++l) {
    const int32_t f = (s.frames + 1 - l) & 3;
    s.past[f] = mult(s.pictures[f], back);
  }
  return placed;
}

// The drift where the frame-to-frame track fails for a while (a plain sky),
// so that the pictures' chain cannot tell it: from the background engine's
// measured matches of consecutive shots, the heading each placed its shot at
// against the sensor's, over the frames between the two shots. The noise of
// the two readings (as their steps tell it) and the match's own error scatter
// that offset; a slope over the frames that stands out of both, within the
// bounds of a drift, is taken off the readings from then on. The pictures'
// own fit, once it tells, replaces it.
constexpr double kMatchedHeading = 0.0012;  // radians (0.07 degrees): one match over low-contrast structure
constexpr double kMatchedSignificance = 3.5;

void matchedDrift(tav_Panorama4EngineV2* e, bool stepped) {
  tav_Panorama4V2Estimate& s = e->estimate;
  s.trackless = stepped ? 0 : s.trackless + 1;
  if (s.trackless < kSettled || s.driftRate != 0 || s.interval != 1 || s.steps < kStepMemory) return;
  tav_Panorama4Engine2* b = e->background;
  lockEngine(b);
  const double offset = b->driftOffset;
  const int32_t frames = b->driftFrames, pairs = b->driftPairs;
  unlockEngine(b);
  if (pairs <= 0 || frames <= 0) return;
  // The noise as the angle that shows the most of it tells it: the hand's
  // shake makes consecutive steps alike, and hides the noise of the others.
  const double r = std::fmax(-std::fmin(std::fmin(s.stepProduct[0], s.stepProduct[1]), s.stepProduct[2]), 0.0);
  const double rate = offset / frames;
  const double scatter = pairs * (2.0 * r + kMatchedHeading * kMatchedHeading);
  if (std::fabs(rate) > kDriftFloor && std::fabs(rate) < kDriftCeiling &&
      offset * offset > kMatchedSignificance * kMatchedSignificance * scatter)
    s.driftRate = rate;
}

// The frame's motion from its sensor motion, whether the own slot's reading
// is new, and the pictures' step since the previous frame (null where the
// track failed); tracked is the track's motion from the last keyframe.
tav_Mvec8Real estimateMotion(tav_Panorama4EngineV2* e, const tav_Mvec8Real& reading, bool fresh,
                             const tav_Mvec8Real* step, const tav_Mvec8Real* tracked) {
  tav_Panorama4V2Estimate& s = e->estimate;
  matchedDrift(e, step != nullptr);
  const tav_Mvec8Real sensor = withoutDrift(e, reading);
  const tav_Mvec8Real previous = e->current;
  const tav_Mvec8Real sensorStep = mult(sensor, inverse(s.sensor));
  s.sensor = sensor;
  s.replaced = 0;
  // The pictures' own chain, started again where a track fails.
  s.chained = step != nullptr;
  // The vertical as the previous frame stands, for the headings of the
  // pictures' step and of the reading's offset from their chain.
  double vertical[3] = {0, 1, 0};
  if (step) {
    s.pictureNow = mult(*step, s.pictures[s.frames & 3]);
    tav_Mvec8Real Q;
    const double q = turnOf(e, *step, &Q);
    double u[3];
    rotationVector(Q.m, q, u);
    verticalOf(e, previous, vertical);
    s.heading += u[0] * vertical[0] + u[1] * vertical[1] + u[2] * vertical[2];
  } else {
    std::memset(s.lagValid, 0, sizeof s.lagValid);
    std::memset(s.driftSums, 0, sizeof s.driftSums);
  }
  s.variance += kStepVariance;
  s.unread = 1;
  // The sensor's change of heading per frame between its last two new
  // readings.
  s.sinceReading += 1;
  if (fresh) {
    s.interval = s.sinceReading;
    s.headingRate = headingOf(e, sensor, s.reading) / s.interval;
    readingSteps(e, sensor);
    s.reading = sensor;
    s.sinceReading = 0;
    s.pictured = 1;
  } else if (!step) {
    s.pictured = 0;
  }
  if (s.byPictures) return mult(step ? *step : sensorStep, previous);
  // Without the pictures' step a sensor slower than the camera is taken on at
  // its own heading rate until its next reading is due.
  if (!step && !fresh && s.interval > 1 && s.sinceReading < s.interval)
    return headingAhead(e, s.reading, s.headingRate * s.sinceReading);
  if (!step) {
    s.disagreements = 0;
    s.variance = std::fmax(s.noise, 0.0);
    s.innovations = 0;
    s.square = 0;
    s.unread = 0;
    return fresh ? smoothReading(e, sensor, previous) : sensor;
  }
  for (double& v : s.spread) v = s.variance;
  const tav_Mvec8Real predicted = mult(*step, previous);
  if (!fresh) return predicted;
  s.unread = 0;
  // The reading against the estimate of this frame and of the frames before
  // it: a log whose timestamps lie behind the camera's agrees best with an
  // earlier frame, and is compared there.
  tav_Mvec8Real R[kLags];
  double t[kLags];
  const int32_t lags = s.frames + 1 < kLags ? s.frames + 1 : kLags;
  for (int32_t l = 0; l < lags; ++l)
    t[l] = turnOf(e, mult(sensor, inverse(l == 0 ? predicted : s.past[(s.frames + 1 - l) & 3])), &R[l]);
  // Which earlier frame that is shows in the turns: the sensor's from
  // reading to reading follows the pictures' at its lag, and the change of
  // the reading's difference from the pictures' own chain at that lag stays
  // small (the hand's shake makes the other lags differ).
  for (int32_t l = 0; l < lags && s.chained; ++l) {
    tav_Mvec8Real Q;
    const tav_Mvec8Real& pictures = l == 0 ? s.pictureNow : s.pictures[(s.frames + 1 - l) & 3];
    const double q = turnOf(e, mult(sensor, inverse(pictures)), &Q);
    double u[3];
    rotationVector(Q.m, q, u);
    // A change as large as a far reading is no sample of the scatter: the
    // difference's rotation vector jumps where its angle passes a half turn,
    // and one such jump outweighed a hundred readings at the right lag.
    if (s.lagValid[l]) {
      const double c0 = u[0] - s.lagVector[l][0], c1 = u[1] - s.lagVector[l][1], c2 = u[2] - s.lagVector[l][2];
      const double c = c0 * c0 + c1 * c1 + c2 * c2;
      if (c <= kFarReading * kFarReading) {
        s.readings[l] += 1;
        const double w = 1.0 / (s.readings[l] < 8 ? s.readings[l] : 8);
        s.scatter[l] += w * (c - s.scatter[l]);
      }
    }
    std::memcpy(s.lagVector[l], u, sizeof u);
    s.lagValid[l] = 1;
  }
  const int32_t L = s.lag;
  s.replaced = L != s.lagUsed;
  s.lagUsed = L;
  if (s.replaced || !(t[L] <= kFarReading)) std::memset(s.driftSums, 0, sizeof s.driftSums);
  if (s.replaced) return placedAtLag(e, sensor, L);
  if (!(t[L] <= kFarReading)) {
    if (++s.disagreements < kSteadyDisagreement || !tracked) {
      s.variance = std::fmax(s.noise, 0.0);
      s.innovations = 0;
      s.square = 0;
      s.unread = 0;
      return sensor;
    }
    // The frames before were placed by the sensor: their speed is not the
    // pictures'.
    s.byPictures = 1;
    s.replaced = 1;
    std::memset(s.shift, 0, sizeof s.shift);
    return *tracked;
  }
  s.disagreements = 0;
  {
    // The reading's heading offset from the pictures' chain at its lag,
    // drift and all.
    tav_Mvec8Real Q;
    const tav_Mvec8Real& chain = L == 0 ? s.pictureNow : s.pictures[(s.frames + 1 - L) & 3];
    // An offset as large as a far reading is no point of the line (the
    // chain's rotation, read from a homography, can come out half a turn
    // off once the turn passes a quarter): the line starts again.
    const double q = turnOf(e, mult(reading, inverse(chain)), &Q);
    if (q <= kFarReading) {
      double u[3];
      rotationVector(Q.m, q, u);
      fitDrift(s, s.frames + 1, s.heading, u[0] * vertical[0] + u[1] * vertical[1] + u[2] * vertical[2]);
    } else {
      std::memset(s.driftSums, 0, sizeof s.driftSums);
    }
  }
  // The readings' own noise, from how the disagreement changes from reading
  // to reading: white noise on the readings makes consecutive changes
  // anticorrelated (their product's mean is minus the noise), while an error
  // of the pictures' step, which the readings are there to take out, makes
  // them independent.
  double v[3], d[3] = {0, 0, 0};
  rotationVector(R[L].m, t[L], v);
  if (s.innovations > 0) {
    for (int i = 0; i < 3; ++i) d[i] = v[i] - s.innovation[i];
    const double w = 1.0 / (s.innovations < 16 ? s.innovations : 16);
    if (s.innovations > 1)
      s.noise += w * (-(d[0] * s.delta[0] + d[1] * s.delta[1] + d[2] * s.delta[2]) - s.noise);
  }
  s.innovations += 1;
  std::memcpy(s.innovation, v, sizeof v);
  std::memcpy(s.delta, d, sizeof d);
  // Until enough consecutive changes tell, the disagreement itself bounds the
  // noise from below: from three changes the mean of their products came out
  // 0 by chance and a log one frame late was taken as it stood, the frames
  // placed a frame behind the pictures up to the first shot.
  s.square += (t[L] * t[L] - s.square) / (s.innovations < 16 ? s.innovations : 16);
  const double noise = s.innovations < kSettled ? std::fmax(s.square, s.noise) : std::fmax(s.noise, 0.0);
  // A reading three times as far from the prediction as the filter expects,
  // which agrees with the estimate of an earlier frame instead, is not
  // taken: a log that lags the camera before its lag is told (consecutive
  // readings a frame behind change little, so their noise reads as 0 and
  // they would be taken as they stand).
  const double expected = s.variance + std::fmax(noise, 1e-12);
  bool outlier = false;
  if (s.innovations >= kSettled && t[L] * t[L] > 9.0 * expected)
    for (int32_t l = 0; l < lags; ++l) outlier = outlier || (l != L && t[l] * t[l] <= 9.0 * expected);
  const double k = outlier ? 0.0 : s.variance / expected;
  if (outlier) s.unread = 1;
  s.variance *= 1.0 - k;
  const tav_Mvec8Real out = mult(partOf(e, R[L], t[L], k), predicted);
  // Another lag is taken once its scatter is clearly the smaller, and
  // smaller by more than the pictures' own error over the steps between
  // readings: over a perfectly steady turn every lag scatters by that error
  // alone, and one came out below half of another by chance (an exact log
  // over a steady sweep was told 3 frames late: 3.6e-7 against 7.7e-7
  // squared radians).
  for (int32_t l = 0; l < kLags; ++l)
    if (s.readings[l] >= kSettled && s.scatter[l] < 0.5 * s.scatter[s.lag] &&
        s.scatter[s.lag] - s.scatter[l] > kLagEvidence)
      s.lag = l;
  return out;
}

// Gathers the latest keyframe's rotation as a fresh reading places it: the
// keyframe's own reading, or a later frame's carried back to the keyframe by
// the pictures' track against the keyframe's image (track: the frame's motion
// from the keyframe, null for the keyframe itself). The estimate keeps the
// first reading's gravity error wherever the pictures carry it, and the
// readings' white noise averages out over the frames, so the level is taken
// from these means (1 degree of noise tilted a level sweep 0.9 degrees by
// the first reading alone). Only a sensor told noisier than the pictures'
// step and read without a lag takes part: an exact log's own reading is
// better than any mean.
constexpr double kGatheredNoise = 9.0 * kStepVariance;

void gatherReading(tav_Panorama4EngineV2* e, const tav_Mvec8Real& sensor, const tav_Mvec8Real* track) {
  const tav_Panorama4V2Estimate& s = e->estimate;
  if (s.innovations < kSettled || !(s.noise > kGatheredNoise) || s.lag != 0 || s.byPictures) return;
  if (track && !s.fromKeyframe) return;
  const tav_Mvec8Real m = track ? mult(inverse(*track), sensor) : sensor;
  const tav_Mvec8Real R = rotationOf(m, e->param->width, e->param->height, e->sensorAov);
  tav_Panorama4Engine2* b = e->background;
  const int32_t k = e->keyframes.size - 1;
  lockEngine(b);
  if (k >= 0 && k < b->sensorBlocks.size) {
    tav_Panorama4E2SensorBlock* block = at<tav_Panorama4E2SensorBlock>(&b->sensorBlocks, k);
    for (int32_t i = 0; i < 9; ++i) block->readingSum[i] += R.m[i];
    block->readingCount += 1;
  }
  unlockEngine(b);
}

// Keeps the raw reading of the frames right after the latest keyframe in its
// block: a log up to three frames late describes the keyframe with one of
// them (the records are set from them at the end, once the lag is told).
void keepLaterReading(tav_Panorama4EngineV2* e, bool fresh) {
  tav_Panorama4V2Estimate& s = e->estimate;
  if (s.sinceKeyframe < kLags) s.sinceKeyframe += 1;
  const int32_t d = s.sinceKeyframe;
  if (!fresh || d >= kLags) return;
  tav_Panorama4Engine2* b = e->background;
  const int32_t k = e->keyframes.size - 1;
  lockEngine(b);
  if (k >= 0 && k < b->sensorBlocks.size) {
    tav_Panorama4E2SensorBlock* block = at<tav_Panorama4E2SensorBlock>(&b->sensorBlocks, k);
    std::memcpy(block->later[d - 1], e->param->sensorMatrix[e->ownSlot], sizeof block->later[0]);
    block->laterSet |= 1 << (d - 1);
  }
  unlockEngine(b);
}

// Keeps the frame's final motion for the comparisons of later readings.
void remember(tav_Panorama4EngineV2* e) {
  tav_Panorama4V2Estimate& s = e->estimate;
  s.frames += 1;
  s.past[s.frames & 3] = e->current;
  s.pictures[s.frames & 3] = s.chained ? s.pictureNow : e->current;
}

uint32_t firstFrame(tav_Panorama4EngineV2* e, const tav_Image* frame) {
  tav_Panorama4EngineParam* p = e->param;
  const int32_t w = p->width, h = p->height;
  const double aov = p->angleOfView;
  std::memcpy(e->baseSensor, p->sensorMatrix, sizeof e->baseSensor);
  std::memcpy(e->previousSensor, p->sensorMatrix, sizeof e->previousSensor);
  tav_Mvec8Real id;
  identity(&id);
  std::memset(&e->estimate, 0, sizeof e->estimate);
  e->estimate.sensor = id;
  e->estimate.past[0] = id;
  e->estimate.pictures[0] = id;
  e->estimate.reading = id;
  uint32_t st = tav_Panorama4EngineV2_addKeyframe(e, frame, &id, -1);

  // F turns the sensor's device frame into the camera frame.
  static const double F[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  double S[9];
  tav_Panorama4Util_multMatrix3(S, F, e->baseSensor[1]);
  tav_Mvec8Real Hs = H(e, S);
  double a, b, c;
  anglesOf(e, inverse(Hs), &a, &b, &c);
  const double m0 = std::fmin(std::fabs(c), minAbs(c - kPi, c + kPi));
  const double m90 = minAbs(c - kPi / 2, c + kPi / 2);
  e->rotated = m90 < m0 ? 1 : 0;
  const double sideRoll = std::fabs(c - kPi / 2) > std::fabs(c + kPi / 2) ? kPi / 2 : -kPi / 2;

  Hs = mult(angleMotion(w, h, 1, a, 0, 0, aov), Hs);
  double a1, b1, c1, a2, b2, c2;
  anglesOf(e, Hs, &a1, &b1, &c1);
  tav_Panorama4Util_calcRotationMatrix(S, 1, a1, b1, c1);
  anglesOf(e, H(e, S), &a2, &b2, &c2);
  const tav_Mvec8Real M = angleMotion(w, h, 0, 0.0, b2, c2, aov);
  std::memcpy(e->levelling, rotationOf(M, w, h, aov).m, sizeof e->levelling);
  if (e->background) std::memcpy(e->background->levelling, e->levelling, sizeof e->levelling);

  if (p->gridKind != 0) {
    uint32_t g = TAV_OK;
    if (e->rotated)
      g = tav_Panorama4EngineV2_layGrid(e, 1, sideRoll);
    else if (minAbs(c2 + kPi, c2 - kPi) < std::fabs(c2))
      g = tav_Panorama4EngineV2_layGrid(e, 0, kPi);
    if (g == TAV_E_NO_MEMORY) return st | TAV_E_NO_MEMORY;
    for (int32_t t = 0; t < p->targetCount; ++t) {
      double T[9];
      tav_Panorama4EngineV2_multMatrix3(T, e->levelling, &e->targetRotations[9 * t]);
      std::memcpy(&e->targetRotations[9 * t], T, sizeof T);
      e->targetMotions[t] = inverse(H(e, T));
    }
  }
  tav_Panorama4EngineV2_calcSensorMvec(e, &e->current, e->ownSlot, 0);
  tav_Mvec8Real cur;
  st |= tav_Panorama4EngineV2_outputMvec(e, &cur);
  for (int32_t t = 0; t < p->targetCount; ++t) {
    if (p->targetStates[t] >= 0) continue;
    tav_Mvec8Real m;
    multInv(&m, &e->targetMotions[t], &cur);
    if (dist(e, m) >= 0.6) continue;
    const double o = overlap(m, w, h);
    if (o > 0.2 && p->targetStates[t] < 1) p->targetStates[t] = TAV_P4ENGINE_TARGET_OPEN;
    if (o > 0.75 && p->targetStates[t] < 3) p->targetStates[t] = TAV_P4ENGINE_TARGET_SHOT;
  }
  return st;
}

}  // namespace

uint32_t tav_Panorama4EngineV2_detectMotion(tav_Panorama4EngineV2* e, const tav_Image* frame) {
  if (!e || !frame) return TAV_E_INVALID_ARG;
  tav_Panorama4EngineParam* p = e->param;
  if (!p || !e->background) return TAV_E_INVALID_STATE;
  p->decision = TAV_P4ENGINE_DECISION_SKIP;
  p->engineStatus = 0;
  const bool forced = p->forced != 0;
  const int32_t ring = e->frameCount & 3;
  if (e->frameCount >= 2) {
    tav_Mvec8Real out;
    tav_Panorama4EngineV2_outputMvec(e, &out);
    e->imageShift[ring] = tav_Panorama4EngineV2_calcCenterShift(p, &out, &e->previousOutput);
    e->previousOutput = out;
    const int32_t s = p->sensorSlot;
    if ((p->engineFlags & TAV_P4ENGINE_FLAG_AOV_CALIBRATION) && s >= 0 && s < 5 && p->sensorSlotSet[s]) {
      tav_Mvec8Real m;
      tav_Panorama4EngineV2_calcSensorMvec(e, &m, s, 1);
      e->sensorShift[ring] = tav_Panorama4EngineV2_calcCenterShift(p, &m, nullptr);
    }
  }
  ++e->frameCount;
  const bool fresh =
      std::memcmp(e->previousSensor[e->ownSlot], p->sensorMatrix[e->ownSlot], sizeof e->previousSensor[0]) != 0;
  // A sensor slower than the camera hands over its latest matrices again.
  e->repeats = std::memcmp(e->previousSensor, p->sensorMatrix, sizeof e->previousSensor) == 0 ? e->repeats + 1 : 0;
  std::memcpy(e->previousSensor, p->sensorMatrix, sizeof e->previousSensor);
  if (e->frameCount == 1) return firstFrame(e, frame);

  tav_SoftGyro_addImage(&e->tracker, frame);
  uint32_t failure = 0;
  tav_SoftGyro_getFailureCode(&e->tracker, &failure);
  tav_Mvec8Real g;
  tav_SoftGyro_outputMvecReal(&e->tracker, &g);
  // The frame's motion as the pictures track it from the last keyframe, and
  // their step since the previous frame.
  const tav_Mvec8Real tracked = mult(g, e->baseAccumulation);
  tav_Panorama4V2Estimate& est = e->estimate;
  const bool stepped = failure == 0 && est.trackValid;
  const tav_Mvec8Real step = stepped ? mult(g, inverse(est.track)) : g;
  est.track = g;
  est.trackValid = failure == 0;
  const bool fromKeyframe = est.fromKeyframe != 0;
  if (dist(e, g) > 0.2 * 0.2) {
    est.fromKeyframe = 0;
    e->baseAccumulation = tracked;
    tav_SoftGyro_setBaseImage(&e->tracker, frame);
    identity(&est.track);
    est.trackValid = 1;
  }

  // Without a matrix in the own slot the motion stays as it was.
  tav_Mvec8Real before = e->current, sensor;
  const bool sensed = !tav_failed(tav_Panorama4EngineV2_calcSensorMvec(e, &sensor, e->ownSlot, 0));
  if (sensed) {
    e->current = estimateMotion(e, sensor, fresh, stepped ? &step : nullptr, failure == 0 ? &tracked : nullptr);
    setAngles(&e->current, p->width, p->height, e->sensorAov);
    remember(e);
    if (fresh && failure == 0 && fromKeyframe) gatherReading(e, sensor, &g);
  }
  keepLaterReading(e, sensed && fresh);
  // The speed of the frames as placed: on an exact sensor the sensor's own,
  // without the jumps of noisy or repeated readings.
  // Where the estimate was placed anew (the pictures took over, or the
  // readings' lag was found), the frame moved by the pictures' step.
  if (est.replaced && stepped) before = mult(inverse(step), e->current);
  if (e->frameCount >= 3) est.shift[ring] = tav_Panorama4EngineV2_calcCenterShift(p, &e->current, &before);
  const int32_t v = est.shift[0] + est.shift[1] + est.shift[2] + est.shift[3];
  if (v > p->movingThreshold) {
    p->engineStatus |= TAV_P4V2_STATUS_MOVING;
    if (!forced) return TAV_OK;
  }
  double a, b, c;
  anglesOf(e, e->current, &a, &b, &c);
  if (std::fabs(c) > 0.1) p->engineStatus |= TAV_P4V2_STATUS_ROLLED;
  if (p->gridKind != 0) updateTargets(e);

  tav_Mvec8Real cur;
  tav_Panorama4EngineV2_outputMvec(e, &cur);
  double dmin = 1e100;
  for (int32_t k = 0; k < e->keyframes.size; ++k) {
    tav_Mvec8Real m;
    multInv(&m, &cur, at<tav_Mvec8Real>(&e->keyframes, k));
    dmin = std::fmin(dmin, dist(e, m));
  }
  if (dmin > p->engineRatio * p->engineRatio) {
    p->engineStatus |= TAV_P4V2_STATUS_FAR;
    if (!forced) return TAV_OK;
  }
  uint32_t kept = TAV_OK;
  bool take = p->gridKind == 0 ? dmin > p->distanceThreshold : gridDecision(e, cur);
  take = take || forced;
  if (take) {
    if (v > p->motionlessThreshold) {
      p->engineStatus |= TAV_P4V2_STATUS_SHOT_TOO_FAST;
      if (!forced) return TAV_OK;
    }
    if (failure == 0) {
      const tav_Mvec8Real R = rotationOf(inverse(tracked), p->width, p->height, p->angleOfView);
      tav_Panorama4Engine2_setSensorRotationMatrix(e->background, 2, R.m);
    }
    if (p->gridKind != 0) shotBookkeeping(e, cur);
    kept = tav_Panorama4EngineV2_addKeyframe(e, frame, &cur, e->referenceKeyframe);
    e->referenceKeyframe = 0;
    e->current = cur;
    if (sensed && fresh && p->decision == TAV_P4ENGINE_DECISION_STORE) gatherReading(e, sensor, nullptr);
  }
  level(e);
  // A keyframe that could not be stored is the frame's failure.
  return tav_failed(kept) ? kept : TAV_OK;
}

uint32_t tav_Panorama4EngineV2_addKeyframe(tav_Panorama4EngineV2* e, const tav_Image* frame,
                                           const tav_Mvec8Real* motion, int32_t) {
  if (!e || !frame || !motion) return TAV_E_INVALID_ARG;
  tav_Panorama4EngineParam* p = e->param;
  if (!p || !e->background) return TAV_E_INVALID_STATE;
  if (p->engineFlags & TAV_P4ENGINE_FLAG_MOVING) return TAV_OK;
  // A failed growth would empty the list and leave no reference keyframe.
  if (tav_failed(tav_list::reserveOne(&e->keyframes))) return TAV_E_NO_MEMORY;
  p->decision = TAV_P4ENGINE_DECISION_STORE;
  tav_Mvec8Real m = *motion;
  uint32_t st = setAngles(&m, p->width, p->height, e->tracker.aov);
  st |= tav_SoftGyro_setBaseImage(&e->tracker, frame);
  identity(&e->estimate.track);
  e->estimate.trackValid = 1;
  e->estimate.fromKeyframe = 1;
  e->estimate.sinceKeyframe = 0;
  st |= tav_ArrayList_add(&e->keyframes, &m);  // room was made
  e->referenceKeyframe = e->keyframes.size - 1;
  e->current = m;
  e->baseAccumulation = m;
  for (int32_t s = 0; s < 5; ++s)
    if (p->sensorSlotSet[s]) tav_Panorama4Engine2_setSensorRotationMatrix(e->background, s, p->sensorMatrix[s]);
  e->background->sensorRepeated = e->repeats > 0 ? 1 : 0;
  e->background->sensorFrame = e->frameCount;
  e->background->sensorCarried = 0;
  e->background->sensorPictured = e->estimate.drift != 0 ? 1 : 0;
  if (p->sensorSlotSet[e->ownSlot]) {
    // The background engine predicts and places by the own slot's reading:
    // it gets the frame's motion as that reading (S = B R^T for the motion
    // H(S^T B)), the reading itself where the sensor is exact, smoothed by
    // the pictures where it is noisy. A motion that is not the frame's own
    // reading (a repeated one, a late one before its lag is told, a reading
    // the filter did not take, or a sensor the pictures overruled)
    // is no measurement. Where the readings come late, the record stays the
    // reading as it came, which describes a frame as many frames before as
    // the readings of the keyframes before the lag was told did: the
    // background engine predicts every pair of keyframes alike (records of
    // either kind gave a pair of shots a turn two frames off, which the
    // matcher took over the pitched Path: 23.2 against 33.9 dB), and at the
    // end each record becomes the keyframe's own reading.
    if (!lateReadings(e->estimate)) {
      const tav_Mvec8Real R = rotationOf(m, p->width, p->height, e->sensorAov);
      double Rt[9], S[9];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) Rt[3 * i + j] = R.m[3 * j + i];
      tav_Panorama4Util_multMatrix3(S, e->baseSensor[e->ownSlot], Rt);
      tav_Panorama4Engine2_setSensorRotationMatrix(e->background, e->ownSlot, S);
    }
    if (e->estimate.unread) e->background->sensorRepeated = 1;
    // The noise over the three axes, per angle, once enough readings tell
    // it: the readings', and the record's, which is the estimate's own
    // variance where the pictures smoothed the readings (weighed as a raw
    // reading, 0.1 degrees of noise left the held pitches over the level
    // water to the pictures' drift: 36.9 against 39.7 dB).
    const tav_Panorama4V2Estimate& est = e->estimate;
    const bool told = est.innovations >= kSettled;
    e->background->readingNoise = told ? std::fmax(est.noise, 0.0) / 3.0 : -1.0;
    e->background->sensorNoise = told ? std::fmin(std::fmax(est.noise, 0.0), est.variance) / 3.0 : -1.0;
    // Where the pictures gave no step (a flat sky) the readings' steps tell
    // their noise. The records are smoothed readings, but every difference
    // the final solve weighs is taken against the first keyframe's, a raw
    // reading: weighed by the smoothed records' variance, a degree of noise
    // put the shots' pitches a degree off the first shot's (the level sweep
    // over the evening sky, seed 7: 31.8 against 39.2 dB, tilted 1.07
    // degrees).
    const double r = stepNoise(est);
    if (!told && !est.chained && r > 0) {
      e->background->readingNoise = r;
      e->background->sensorNoise = r;
    }
    // A repeated reading's record is the pictures' motion from the reading a
    // frame or two before: as good for the shot's pitch and roll once the
    // readings' noise is told, or where the pictures stepped every frame
    // since that reading (its pitch and roll then as good as the reading's
    // own), though no new turn for the angle of view. Where the track failed
    // on the way, the pitch and roll are the reading's, held.
    e->background->sensorCarried = e->repeats > 0 && (est.innovations >= kSettled || est.pictured) &&
                                           est.sinceReading <= 2 && !est.byPictures
                                       ? 1
                                       : 0;
  }
  // A frame the background engine could not take is reported: its motion
  // would never be refined.
  st |= tav_Panorama4Engine2_detectMotion(e->background, frame);
  return st;
}

uint32_t tav_Panorama4EngineV2_outputMvec(tav_Panorama4EngineV2* e, tav_Mvec8Real* out) {
  if (!e || !out) return TAV_E_INVALID_ARG;
  tav_Mvec8Real m;
  const uint32_t st = tav_Mvec8Real_normalize(&m, &e->current);
  m.yaw = e->current.yaw;
  m.pitch = e->current.pitch;
  m.roll = e->current.roll;
  *out = m;
  return st;
}

uint32_t tav_Panorama4EngineV2_getCurMotionId(tav_Panorama4EngineV2* e, tav_Panorama4MotionId* id) {
  if (!e || !id || !e->param) return TAV_E_INVALID_ARG;
  if (e->param->decision < TAV_P4ENGINE_DECISION_STORE) return TAV_E_UNSUPPORTED;
  const int32_t r = e->referenceKeyframe;
  if (r < 0 || r >= e->keyframes.size) return TAV_E_INVALID_STATE;
  const tav_Mvec8Real* k = at<tav_Mvec8Real>(&e->keyframes, r);
  tav_Mvec8Real out;
  uint32_t st = tav_Panorama4EngineV2_outputMvec(e, &out);
  id->keyframe = r;
  id->ownKeyframe = e->keyframes.size - 1;
  st |= multInv(&id->motion, &out, k);
  id->motion.yaw = out.yaw - k->yaw;
  id->motion.pitch = out.pitch - k->pitch;
  id->motion.roll = out.roll - k->roll;
  return st;
}

uint32_t tav_Panorama4EngineV2_getMotion(tav_Panorama4EngineV2* e, tav_Mvec8Real* out,
                                         const tav_Panorama4MotionId* id) {
  if (!e || !out || !id) return TAV_E_INVALID_ARG;
  if (id->keyframe < 0 || id->keyframe >= e->keyframes.size) {
    return TAV_ERROR | tav_Mvec8Real_setIdentity(out);
  }
  const tav_Mvec8Real* k = at<tav_Mvec8Real>(&e->keyframes, id->keyframe);
  tav_Mvec8Real m;
  uint32_t st = tav_Mvec8Real_mult(&m, &id->motion, k);
  if (e->background) tav_Panorama4Engine2_getMotion(e->background, &m, id);
  st |= tav_Mvec8Real_normalize(&m, &m);
  m.yaw = id->motion.yaw + k->yaw;
  m.pitch = id->motion.pitch + k->pitch;
  m.roll = id->motion.roll + k->roll;
  *out = m;
  return st;
}
