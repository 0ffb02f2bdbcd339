// Engine version 2 (foreground), lifecycle and small operations: the record,
// its shot grid, velocities, sensor rotations and motions, the guide's
// information and rotation matrix.
#include <cmath>
#include <cstring>

#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "softgyro/tav_softgyro_util.h"
#include "velti_scope/engine/v1/tav_panorama4_engine_v1.h"
#include "velti_scope/engine/v2/tav_engine_v2_internal.h"
#include "velti_scope/projection/tav_panorama4_util.h"

using namespace tav_p4v2;

namespace tav_p4v2 {

// The returned status is that of the inversion alone, and out is written whether or not it
// succeeded, so a caller has to look at the status before using out. b is read in full before out
// is written, so out may be the same record as b.
uint32_t multInv(tav_Mvec8Real* out, const tav_Mvec8Real* a, const tav_Mvec8Real* b) {
  tav_Mvec8Real inv;
  const uint32_t st = tav_Mvec8Real_inv(&inv, b);
  tav_Mvec8Real_mult(out, a, &inv);
  return st;
}

// The status of the inversion is not passed on; a caller that has to know whether m could be
// inverted goes through multInv instead.
tav_Mvec8Real inverse(const tav_Mvec8Real& m) {
  tav_Mvec8Real r;
  tav_Mvec8Real_inv(&r, &m);
  return r;
}

tav_Mvec8Real mult(const tav_Mvec8Real& a, const tav_Mvec8Real& b) {
  tav_Mvec8Real r;
  tav_Mvec8Real_mult(&r, &a, &b);
  return r;
}

// The result starts at 0, so a call that writes nothing counts as no overlap at all.
double overlap(const tav_Mvec8Real& m, int32_t width, int32_t height) {
  double r = 0;
  tav_Panorama4Util_calcOverlapRatio(&r, &m, width, height);
  return r;
}

double distance(const tav_Mvec8Real& m, int32_t model, int32_t width, int32_t height, double aov) {
  tav_Mvec8Real id;
  identity(&id);
  double d = 0;
  tav_Panorama4Util_calcDistance(&d, &m, &id, model, width, height, aov);
  return d;
}

// The angles are written into the same record the matrix is read from; a motion built by a product
// or an inversion needs this call before its yaw, pitch and roll are relied on.
uint32_t setAngles(tav_Mvec8Real* m, int32_t width, int32_t height, double aov) {
  return tav_Mvec8Real_estimateRotationAngle(&m->yaw, &m->pitch, &m->roll, m, width, height, aov);
}

tav_Mvec8Real homography(const double* rotation, int32_t width, int32_t height, double aov) {
  tav_Mvec8Real h;
  tav_Mvec8Real_setRotationMatrix(&h, rotation, width, height, 0, aov);
  return h;
}

tav_Mvec8Real rotationOf(const tav_Mvec8Real& m, int32_t width, int32_t height, double aov) {
  tav_Mvec8Real r;
  tav_Mvec8Real_estimateRotationMatrix(&r, &m, width, height, aov);
  return r;
}

tav_Mvec8Real angleMotion(int32_t width, int32_t height, int32_t order, double a, double b, double c, double aov) {
  tav_Mvec8Real m;
  tav_Mvec8Real_setRotationAngle(&m, width, height, order, a, b, c, aov);
  return m;
}

// The differences of the off-diagonal entries form a vector of length 2 sin t, and the trace minus
// 1 is 2 cos t, so atan2 of their halves gives t from 0 to pi and stays accurate for tiny turns.
// For a quarter turn about z, r[3] = 1, r[1] = -1 and the trace is 1, which gives atan2(1, 0) =
// pi/2.
double turnAngle(const double* r) {
  const double x = r[7] - r[5], y = r[2] - r[6], z = r[3] - r[1];
  return tav_RawDouble_atan2(0.5 * std::sqrt(x * x + y * y + z * z), 0.5 * (r[0] + r[4] + r[8] - 1.0));
}

// t is the angle turnAngle gives for the same r. The same differences point along the axis with
// length 2 sin t, so they are scaled to length t: a quarter turn about z has (0, 0, 2), which
// becomes (0, 0, pi/2). They shrink to nothing at a half turn as well, so the axis can be read
// only from turns short of pi.
void rotationVector(const double* r, double t, double* v) {
  v[0] = r[7] - r[5];
  v[1] = r[2] - r[6];
  v[2] = r[3] - r[1];
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // For a vanishing turn t / n tends to 1/2, since n is then about 2t; using that limit avoids
  // dividing by zero.
  const double f = n > 1e-15 ? t / n : 0.5;
  for (int i = 0; i < 3; ++i) v[i] *= f;
}

// Rodrigues' formula, I + sin a K + (1 - cos a) K K, with K the cross product matrix of u. The
// loop writes the symmetric part, using K K = u u' - I, which holds only for a u of length 1; the
// lines after it add sin a K. A quarter turn about z gives the rows (0, -1, 0), (1, 0, 0), (0, 0,
// 1). P must not overlap u, which is still read while P is filled.
void axisRotation(const double* u, double a, double* P) {
  const double s = tav_RawDouble_sin(a), c1 = 1.0 - tav_RawDouble_cos(a);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) P[3 * i + j] = (i == j ? 1.0 : 0.0) + c1 * (u[i] * u[j] - (i == j ? 1.0 : 0.0));
  P[1] -= s * u[2];
  P[2] += s * u[1];
  P[3] += s * u[2];
  P[5] -= s * u[0];
  P[6] -= s * u[1];
  P[7] += s * u[0];
}

}  // namespace tav_p4v2

namespace {

// One ring of targets per row: count[r] targets spread evenly over the full circle at pitch[r]
// degrees. The arrays have room for nine rows, and entries from rows onwards are not used.
struct GridTable {
  int32_t rows;
  int32_t count[9];
  int32_t pitch[9];
};

// [kind - 1] of the grids for the device held upright, and held on its side.
const GridTable kGrids[2] = {
    {9, {1, 5, 9, 11, 12, 11, 9, 5, 1}, {-90, -60, -40, -20, 0, 20, 40, 60, 90}},
    {7, {1, 6, 8, 9, 8, 6, 1}, {-90, -57, -28, 0, 28, 57, 90}},
};
// The second table has no rows at the poles; its outermost rings lie at 64 degrees. The tables
// hold 62 and 44 targets, against 64 and 39 for the upright ones.
const GridTable kRotatedGrids[2] = {
    {7, {1, 8, 14, 16, 14, 8, 1}, {-90, -52, -26, 0, 26, 52, 90}},
    {5, {6, 10, 12, 10, 6}, {-64, -32, 0, 32, 64}},
};

// Null stands for a grid without targets; the callers' loops test for it before reading rows.
const GridTable* gridOf(int32_t kind, int32_t rotated) {
  if (kind != 1 && kind != 2) return nullptr;
  return &(rotated ? kRotatedGrids : kGrids)[kind - 1];
}

// The states hang on the parameter record, not on the engine, so that record must still exist
// whenever the engine is cleared. Pointers are nulled so that a second call frees nothing twice.
// targetCount is left as it is; layGrid and init reset it themselves.
void freeGrid(tav_Panorama4EngineV2* e) {
  if (tav_Panorama4EngineParam* p = e->param) {
    freeBlock(e->arena, p->targetStates);
    p->targetStates = nullptr;
  }
  freeBlock(e->arena, e->targetRotations);
  freeBlock(e->arena, e->targetMotions);
  e->targetRotations = nullptr;
  e->targetMotions = nullptr;
}

template <auto F>
using Slot = tav_Panorama4EngineSlot<tav_Panorama4EngineV2, F>;

// The entries are matched to the table's fields by position, so their order must not change. The
// five lambdas accept calls for which this engine has no work: they report success and leave their
// arguments untouched, including the motion the last of them could fill.
const tav_Panorama4EngineOps kOps = {
    Slot<tav_destruct_Panorama4EngineV2>::call,
    Slot<tav_Panorama4EngineV2_memClear>::call,
    Slot<tav_Panorama4EngineV2_init>::call,
    Slot<tav_Panorama4EngineV2_detectMotion>::call,
    Slot<tav_Panorama4EngineV2_outputMvec>::call,
    Slot<tav_Panorama4EngineV2_getCurMotionId>::call,
    Slot<tav_Panorama4EngineV2_getMotion>::call,
    Slot<tav_Panorama4EngineV2_end>::call,
    [](void*, const tav_Panorama4MTTask*) -> uint32_t { return TAV_OK; },
    [](void*, const tav_Panorama4MTTask*) -> uint32_t { return TAV_OK; },
    [](void*, int32_t, int32_t, int32_t, double) -> uint32_t { return TAV_OK; },
    [](void*, const tav_Image*, const tav_Mvec8Real*, int32_t) -> uint32_t { return TAV_OK; },
    [](void*, tav_Mvec8Real*) -> uint32_t { return TAV_OK; },
    Slot<tav_Panorama4EngineV2_getVelocity>::call,
    Slot<tav_Panorama4EngineV2_getSensorVelocity>::call,
    Slot<tav_Panorama4EngineV2_getGuideRotationMatrix>::call,
    Slot<tav_Panorama4EngineV2_calcSensorMvec>::call,
    Slot<tav_Panorama4EngineV2_setSensorRotationMatrix>::call,
    Slot<tav_Panorama4EngineV2_getSoftGyro>::call,
};

uint32_t constructV2(void* impl, tav_Environment* heap) {
  return tav_construct_Panorama4EngineV2(static_cast<tav_Panorama4EngineV2*>(impl), heap);
}

}  // namespace

const tav_Panorama4EngineVersion tav_Panorama4EngineV2_version = {sizeof(tav_Panorama4EngineV2), constructV2, &kOps,
                                                                  Slot<tav_Panorama4EngineV2_getGuideInfo>::call};

// Zeroing first leaves param, background and the grid pointers null, which lets memClear run
// before any init. For the same reason it must not be called on a record in use, whose blocks
// would be lost.
uint32_t tav_construct_Panorama4EngineV2(tav_Panorama4EngineV2* e, tav_Environment* arena) {
  if (!e) return TAV_E_INVALID_ARG;
  std::memset(e, 0, sizeof *e);
  e->arena = arena;
  uint32_t st = tav_construct_SoftGyro(&e->tracker, arena);
  st |= tav_construct_ArrayList(&e->keyframes, arena, sizeof(tav_Mvec8Real));
  identity(&e->current);
  identity(&e->previousOutput);
  identity(&e->baseAccumulation);
  // 0 is a valid target index, so -1 marks that there is none yet.
  e->bestTarget = -1;
  return st;
}

// Statuses are gathered with or, so a failing step does not keep the later ones from releasing
// their part. The lists and the tracker stay constructed and param stays set, so init can follow
// directly.
uint32_t tav_Panorama4EngineV2_memClear(tav_Panorama4EngineV2* e) {
  if (!e) return TAV_E_INVALID_ARG;
  uint32_t st = tav_ArrayList_clear(&e->keyframes);
  st |= tav_SoftGyro_memClear(&e->tracker);
  if (e->background) {
    st |= tav_destruct_Panorama4Engine2(e->background);
    tav_Heap2_free(e->arena, e->background);
    e->background = nullptr;
  }
  freeGrid(e);
  return st;
}

uint32_t tav_destruct_Panorama4EngineV2(tav_Panorama4EngineV2* e) {
  if (!e) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4EngineV2_memClear(e);
  st |= tav_destruct_ArrayList(&e->keyframes);
  st |= tav_destruct_SoftGyro(&e->tracker);
  return st;
}

// Fills three parallel arrays over the targets: a state, nine doubles of rotation and a motion.
// Target j of a ring of m stands at heading j x 360 / m degrees, so a ring of 12 has one every 30
// degrees. param must be set.
uint32_t tav_Panorama4EngineV2_layGrid(tav_Panorama4EngineV2* e, int32_t rotated, double roll) {
  tav_Panorama4EngineParam* p = e->param;
  freeGrid(e);
  const GridTable* g = gridOf(p->gridKind, rotated);
  int32_t n = 0;
  for (int32_t r = 0; g && r < g->rows; ++r) n += g->count[r];
  // Stays 0 until the arrays are filled, so that a failed allocation leaves a grid of no targets.
  p->targetCount = 0;
  // With n = 0 allocArray still asks for one element, so a null here means lack of memory and not
  // an empty grid.
  int32_t* states = allocArray<int32_t>(e->arena, n);
  double* rotations = allocArray<double>(e->arena, 9 * n);
  tav_Mvec8Real* motions = allocArray<tav_Mvec8Real>(e->arena, n);
  // Blocks that were taken stay attached, so that memClear releases them.
  p->targetStates = states;
  e->targetRotations = rotations;
  e->targetMotions = motions;
  if (!states || !rotations || !motions) return TAV_E_NO_MEMORY;
  uint32_t st = TAV_OK;
  for (int32_t r = 0, t = 0; g && r < g->rows; ++r) {
    const int32_t m = g->count[r];
    for (int32_t j = 0; j < m; ++j, ++t) {
      states[t] = TAV_P4ENGINE_TARGET_LOCKED;
      tav_Panorama4Util_calcRotationMatrix(&rotations[9 * t], 1, j * 2.0 * kPi / m, g->pitch[r] * kPi / 180.0, roll);
      st |= tav_Mvec8Real_setRotationMatrix(&motions[t], &rotations[9 * t], p->width, p->height, 0, p->angleOfView);
      // Inverted in place: what is stored is the inverse of the homography of the target's
      // rotation.
      st |= tav_Mvec8Real_inv(&motions[t], &motions[t]);
    }
  }
  p->targetCount = n;
  return st;
}

// Can be called again on a used engine, as memClear drops the earlier capture first. p is kept by
// pointer and written to here and later, so it has to outlive its use by the engine.
uint32_t tav_Panorama4EngineV2_init(tav_Panorama4EngineV2* e, tav_Panorama4EngineParam* p) {
  if (!e || !p) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4EngineV2_memClear(e);
  e->param = p;
  p->sensorThreshold = 1310;
  p->engineRatio = 0.9;
  // Only the reserved bits are cleared and two bits set; the other flags stay as the caller chose
  // them.
  p->engineFlags = (uint8_t)((p->engineFlags & ~TAV_P4ENGINE_FLAG_RESERVED) | TAV_P4ENGINE_FLAG_SENSOR_FALLBACK |
                             TAV_P4ENGINE_FLAG_AOV_CALIBRATION);
  p->reserved0 = 0;
  p->fallbackSensorSlot = 0;
  p->sensorSlot = 1;
  p->decision = TAV_P4ENGINE_DECISION_NONE;
  p->refineGeneration = 0;
  p->distanceThreshold = 0.09;
  p->engineStatus = 0;
  std::memset(p->sensorSlotSet, 0, sizeof p->sensorSlotSet);

  tav_SoftGyro* sg = &e->tracker;
  sg->targetPixels = 19200;
  sg->minPixelsPerLevel = 600;
  sg->modelType = 4;
  sg->fitKind = 3;
  sg->aov = p->angleOfView;
  sg->minMeanScore = p->sensorThreshold;
  st |= tav_SoftGyro_init(sg, p->width, p->height);
  // A copy of the starting angle of view: end overwrites param's angle with the refined one, while
  // sensor motions go on using this one.
  e->sensorAov = p->angleOfView;

  identity(&e->current);
  identity(&e->previousOutput);
  e->frameCount = 0;
  e->repeats = 0;
  std::memset(&e->estimate, 0, sizeof e->estimate);
  e->referenceKeyframe = 0;
  e->bestTarget = -1;
  std::memset(e->imageShift, 0, sizeof e->imageShift);
  std::memset(e->sensorShift, 0, sizeof e->sensorShift);

  e->ownSlot = 0;
  auto* bg = static_cast<tav_Panorama4Engine2*>(tav_Heap2_malloc(e->arena, sizeof(tav_Panorama4Engine2)));
  if (!bg) return st | TAV_E_NO_MEMORY;
  st |= tav_construct_Panorama4Engine2(bg, e->arena);
  // Attached before its own init runs, so that memClear releases it even if that init fails.
  e->background = bg;
  // Set before the worker starts, so that it never sees them change.
  bg->ownSlot = e->ownSlot;
  bg->param = p;
  st |= tav_Panorama4Engine2_init(bg, p->width, p->height, p->angleOfView);

  p->targetCount = 0;
  // layGrid begins by freeing the old grid, so a pointer left in the caller's record has to be
  // nulled first.
  p->targetStates = nullptr;
  if (p->gridKind != 0 && tav_Panorama4EngineV2_layGrid(e, 0, 0.0) == TAV_E_NO_MEMORY) return st | TAV_E_NO_MEMORY;

  e->rotated = 0;
  identity(&e->baseAccumulation);
  e->gravity[0] = e->gravity[1] = e->gravity[2] = 0;
  static const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(e->levelling, kIdentity, sizeof e->levelling);
  return st;
}

// Needs an init that got as far as the background engine. The refined angle of view is known only
// after the background's end, and is then given to both param and the tracker.
uint32_t tav_Panorama4EngineV2_end(tav_Panorama4EngineV2* e) {
  if (!e || !e->param) return TAV_E_INVALID_ARG;
  if (!e->background) return TAV_E_INVALID_STATE;
  // A late log, once its lag is told, describes every keyframe with the
  // reading that came that many frames after it: the records become those
  // readings (where the sensor's drift was not taken off, nor the sensor
  // overruled), as an exact log's would be. The worker is stopped first, so
  // that it never matches with records that change under it.
  if (lateReadings(e->estimate)) {
    tav_Panorama4Engine2_stop(e->background);
    tav_Panorama4Engine2_setLateRecords(e->background, e->estimate.lag);
  }
  tav_Panorama4Engine2_end(e->background);
  // Starts from the present angle, which therefore stays in force if no other is written.
  double aov = e->param->angleOfView;
  tav_Panorama4Engine2_getAOV(e->background, &aov);
  e->param->angleOfView = aov;
  e->tracker.aov = aov;
  e->param->baseOrientationWord = (int32_t)e->background->fullTurn;
  return TAV_OK;
}

// A sum over four stored shifts, not a mean: shifts of 3, 4, 4 and 5 give 16, so a limit compared
// with it must be on that scale. init zeroes all four.
uint32_t tav_Panorama4EngineV2_getVelocity(tav_Panorama4EngineV2* e, int32_t* out) {
  if (!e || !out) return TAV_E_INVALID_ARG;
  *out = e->imageShift[0] + e->imageShift[1] + e->imageShift[2] + e->imageShift[3];
  return TAV_OK;
}

uint32_t tav_Panorama4EngineV2_getSensorVelocity(tav_Panorama4EngineV2* e, int32_t* out) {
  if (!e || !out) return TAV_E_INVALID_ARG;
  *out = e->sensorShift[0] + e->sensorShift[1] + e->sensorShift[2] + e->sensorShift[3];
  return TAV_OK;
}

// The tracker is part of the engine record: the caller must not free it, and the pointer is good
// only as long as the engine is.
uint32_t tav_Panorama4EngineV2_getSoftGyro(tav_Panorama4EngineV2* e, tav_SoftGyro** out) {
  if (!e || !out) return TAV_E_INVALID_ARG;
  *out = &e->tracker;
  return TAV_OK;
}

// The matrix is copied, so the caller's array may be reused at once. The slot's set mark is
// cleared again by init.
uint32_t tav_Panorama4EngineV2_setSensorRotationMatrix(tav_Panorama4EngineV2* e, const double* rotation,
                                                       int32_t slot) {
  if (!e || !e->param || !rotation || slot < 0 || slot >= 5) return TAV_E_INVALID_ARG;
  e->param->sensorSlotSet[slot] = 1;
  std::memcpy(e->param->sensorMatrix[slot], rotation, sizeof e->param->sensorMatrix[slot]);
  return TAV_OK;
}

uint32_t tav_Panorama4EngineV2_calcSensorMvec(tav_Panorama4EngineV2* e, tav_Mvec8Real* out, int32_t slot,
                                              int32_t set) {
  if (!e) return TAV_E_INVALID_ARG;
  return tav_Panorama4Engine_sensorMotion(e->param, e->baseSensor, e->previousSensor, e->sensorAov, out, slot, set);
}

int32_t tav_Panorama4EngineV2_calcCenterShift(const tav_Panorama4EngineParam* p, const tav_Mvec8Real* motion,
                                              const tav_Mvec8Real* previous) {
  // Both versions measure the shift of the frame centre the same way.
  return tav_Panorama4EngineV1_calcCenterShift(p, motion, previous);
}

void tav_Panorama4EngineV2_multMatrix3(double* out, const double* a, const double* b) {
  tav_Panorama4Util_multMatrix3(out, a, b);
}

// The caller's arrays need room for nine rows, the longest table. The answer follows the current
// rotated state, so it has to be asked for again once that changes: kind 2 has 7 rows upright and
// 5 when rotated. Without a grid rows is 0 and the arrays are left untouched.
uint32_t tav_Panorama4EngineV2_getGuideInfo(tav_Panorama4EngineV2* e, int32_t* rows, int32_t* pitches,
                                            int32_t* counts) {
  if (!e || !e->param || !rows || !pitches || !counts) return TAV_E_INVALID_ARG;
  const GridTable* g = gridOf(e->param->gridKind, e->rotated);
  *rows = g ? g->rows : 0;
  for (int32_t r = 0; g && r < g->rows; ++r) {
    pitches[r] = g->pitch[r];
    counts[r] = g->count[r];
  }
  return TAV_OK;
}

// Gives the rotations of the targets in the current state only, at most max of them. matrices may
// be null to get just the count, which max still limits. Without a laid grid the count is 0 and
// the call succeeds.
uint32_t tav_Panorama4EngineV2_getGuideRotationMatrix(tav_Panorama4EngineV2* e, int32_t* count, double* matrices,
                                                      int32_t max) {
  if (!e || !e->param || !count) return TAV_E_INVALID_ARG;
  const tav_Panorama4EngineParam* p = e->param;
  *count = 0;
  if (p->gridKind == 0 || !p->targetStates || !e->targetRotations) return TAV_OK;
  for (int32_t t = 0; t < p->targetCount && *count < max; ++t) {
    if (p->targetStates[t] != TAV_P4ENGINE_TARGET_CURRENT) continue;
    // Packed in the order found, not by target index: if targets 4 and 7 are current, they fill
    // doubles 0 to 8 and 9 to 17.
    if (matrices) std::memcpy(matrices + 9 * *count, &e->targetRotations[9 * t], 9 * sizeof(double));
    ++*count;
  }
  return TAV_OK;
}

int32_t tav_Panorama4EngineV2_keyframeCount(const tav_Panorama4EngineV2* e) { return e ? e->keyframes.size : 0; }
