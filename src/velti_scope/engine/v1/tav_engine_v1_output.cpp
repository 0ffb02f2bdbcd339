// Engine version 1, outputs: the current motion and the motions of ids,
// velocities from images and from the sensor, sensor motions and the centre
// shift, and the sensor rotation matrices it is given.
#include <cstdlib>
#include <cstring>

#include "foundation/tav_status.h"
#include "velti_scope/engine/v1/tav_engine_v1_internal.h"
#include "motion/tav_mvec8_real.h"

using namespace tav_p4v1;

namespace {

// Angles are summed instead of being read back from the matrix, so they can run past a half turn:
// yaw 3.0 plus 0.5 stays 3.5, where the matrix alone could not tell it from -2.78.
void addAngles(tav_Mvec8Real* out, const tav_Mvec8Real* a, const tav_Mvec8Real* b, double sign) {
  out->yaw = a->yaw + sign * b->yaw;
  out->pitch = a->pitch + sign * b->pitch;
  out->roll = a->roll + sign * b->roll;
}

}  // namespace

void tav_Panorama4EngineV1_multMatrix3(double* out, const double* a, const double* b) {
  tav_Mvec8Real_multMatrix3(out, a, b);
}

uint32_t tav_Panorama4EngineV1_outputMvec(tav_Panorama4EngineV1* e, tav_Mvec8Real* out) {
  if (!e || !out) return TAV_E_INVALID_ARG;
  tav_Mvec8Real m;
  uint32_t st = tav_Mvec8Real_mult(&m, &e->relative, &e->base);
  st |= tav_Mvec8Real_normalize(&m, &m);
  // Set after the product and normalisation, which write to m. Working in a local also lets out be
  // one of the engine's own motions.
  addAngles(&m, &e->relative, &e->base, 1.0);
  *out = m;
  return st;
}

// Expresses the current motion relative to its keyframe, so an id kept by the caller follows the
// keyframe when refinement moves it. Without a keyframe there is nothing to refer to and the state
// is invalid.
uint32_t tav_Panorama4EngineV1_getCurMotionId(tav_Panorama4EngineV1* e, tav_Panorama4MotionId* id) {
  if (!e || !id) return TAV_E_INVALID_ARG;
  if (e->currentKeyframe < 0 || e->currentKeyframe >= e->keyframes.size) return TAV_E_INVALID_STATE;
  tav_Mvec8Real out;
  uint32_t st = tav_Panorama4EngineV1_outputMvec(e, &out);
  const tav_Mvec8Real* k = keyframe(e, e->currentKeyframe);
  id->keyframe = e->currentKeyframe;
  st |= multInv(&id->motion, &out, k);
  // Subtracts what getMotion adds back: 3.5 against a keyframe yaw of 3.0 stores 0.5.
  addAngles(&id->motion, &out, k, -1.0);
  return st;
}

uint32_t tav_Panorama4EngineV1_getMotion(tav_Panorama4EngineV1* e, tav_Mvec8Real* out,
                                         const tav_Panorama4MotionId* id) {
  if (!e || !out || !id) return TAV_E_INVALID_ARG;
  if (id->keyframe < 0 || id->keyframe >= e->keyframes.size) {
    // An unknown keyframe still gives the caller a defined motion along with the error.
    identity(out);
    return TAV_ERROR;
  }
  const tav_Mvec8Real* k = keyframe(e, id->keyframe);
  tav_Mvec8Real m;
  uint32_t st = tav_Mvec8Real_mult(&m, &id->motion, k);
  st |= tav_Mvec8Real_normalize(&m, &m);
  addAngles(&m, &id->motion, k, 1.0);
  *out = m;
  return st;
}

uint32_t tav_Panorama4EngineV1_getVelocity(tav_Panorama4EngineV1* e, int32_t* out) {
  if (!e || !out) return TAV_E_INVALID_ARG;
  *out = e->imageShift[0] + e->imageShift[1] + e->imageShift[2] + e->imageShift[3];
  return TAV_OK;
}

uint32_t tav_Panorama4EngineV1_getSensorVelocity(tav_Panorama4EngineV1* e, int32_t* out) {
  if (!e || !out) return TAV_E_INVALID_ARG;
  *out = e->sensorShift[0] + e->sensorShift[1] + e->sensorShift[2] + e->sensorShift[3];
  return TAV_OK;
}

// Hands out the engine's own tracker, so the pointer is valid only as long as the engine record.
uint32_t tav_Panorama4EngineV1_getSoftGyro(tav_Panorama4EngineV1* e, tav_SoftGyro** out) {
  if (!e || !out) return TAV_E_INVALID_ARG;
  *out = &e->tracker;
  return TAV_OK;
}

uint32_t tav_Panorama4EngineV1_calcSensorMvec(tav_Panorama4EngineV1* e, tav_Mvec8Real* out, int32_t slot,
                                              int32_t set) {
  if (!e) return TAV_E_INVALID_ARG;
  return tav_Panorama4Engine_sensorMotion(e->param, e->baseSensor, e->previousSensor, e->sensorAov, out, slot, set);
}

uint32_t tav_Panorama4Engine_sensorMotion(const tav_Panorama4EngineParam* p, const double (*base)[9],
                                          const double (*previous)[9], double aov, tav_Mvec8Real* out, int32_t slot,
                                          int32_t set) {
  if (!p || !out || slot < 0 || slot >= 5) return TAV_E_INVALID_ARG;
  // A slot without a matrix is reported before out is written, so the caller's motion stays as it
  // was.
  if (!p->sensorSlotSet[slot]) return TAV_E_UNSUPPORTED;
  if (set != 0 && set != 1) return TAV_E_INVALID_ARG;
  const double* S = p->sensorMatrix[slot];
  const double* B = set == 0 ? base[slot] : previous[slot];
  double St[9], M[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) St[3 * r + c] = S[3 * c + r];
  // For a rotation the transpose is the inverse, so M is the turn between the two readings and
  // becomes the identity when S equals B.
  tav_Panorama4EngineV1_multMatrix3(M, St, B);
  tav_Mvec8Real_setRotationMatrix(out, M, p->width, p->height, 0, aov);
  return tav_Mvec8Real_estimateRotationAngle(&out->yaw, &out->pitch, &out->roll, out, p->width, p->height, aov);
}

// Measures how far the frame centre moves, as the sum of both axes relative to the longer side,
// where 32768 means one full side. At 640 wide, a shift of 64 pixels gives 64 * 32768 / 640 =
// 3276. Missing input counts as no movement.
int32_t tav_Panorama4EngineV1_calcCenterShift(const tav_Panorama4EngineParam* p, const tav_Mvec8Real* motion,
                                              const tav_Mvec8Real* previous) {
  if (!p || !motion) return 0;
  tav_Mvec8Real d = *motion;
  if (previous) multInv(&d, motion, previous);
  const int32_t w = p->width, h = p->height;
  // Half the size in units of 1/32768 pixel: w * 16384 equals w / 2 * 32768. The product fits 32
  // bits for sides below 131072.
  const int32_t cx = w * 16384, cy = h * 16384;
  int32_t x = 0, y = 0;
  tav_Mvec8Real_trans2DF32(&d, &x, &y, cx, cy);
  const int32_t side = w > h ? w : h;
  if (side <= 0) return 0;
  // The differences are taken in 64 bits, as two 32-bit coordinates of opposite sign can differ by
  // more than an int32_t holds.
  const int64_t shift = std::llabs((int64_t)cx - x) + std::llabs((int64_t)cy - y);
  // Bounded so that a ring of four shifts cannot overflow.
  const int64_t v = shift / side;
  // Four times 0x1FFFFFFF is 0x7FFFFFFC, which still fits the int32_t sums in getVelocity and
  // getSensorVelocity.
  return v > 0x1FFFFFFF ? 0x1FFFFFFF : (int32_t)v;
}

// Copies the nine values and marks the slot as given, which sensorMotion requires. decideShot also
// stores the image-derived rotation of a shot through here.
uint32_t tav_Panorama4EngineV1_setSensorRotationMatrix(tav_Panorama4EngineV1* e, const double* rotation,
                                                       int32_t slot) {
  if (!e || !e->param || !rotation || slot < 0 || slot >= 5) return TAV_E_INVALID_ARG;
  e->param->sensorSlotSet[slot] = 1;
  std::memcpy(e->param->sensorMatrix[slot], rotation, sizeof e->param->sensorMatrix[slot]);
  return TAV_OK;
}
