// Engine version 1, lifecycle: construction, initialisation with its shot
// grid, end and release, and keyframe access.
#include <cstring>

#include "foundation/tav_status.h"
#include "motion/tav_milsm8r_fixed_point.h"
#include "velti_scope/engine/v1/tav_engine_v1_internal.h"

using namespace tav_p4v1;

namespace {

// One ring of targets at a single pitch, spread evenly over the full yaw circle: a count of 12
// puts them 30 degrees apart.
struct GridRow {
  int32_t count;
  int32_t pitchDegrees;
};
// Only the first rows entries of row are used; a table with 7 rows leaves the last two zero.
struct GridTable {
  int32_t rows;
  GridRow row[9];
};

// [kind - 1]: the grids for the device held upright, and held on its side.
const GridTable kGrids[2] = {
    {9, {{2, -80}, {6, -60}, {9, -40}, {11, -20}, {12, 0}, {11, 20}, {9, 40}, {6, 60}, {2, 80}}},
    {7, {{1, -90}, {7, -55}, {9, -27}, {11, 0}, {9, 27}, {7, 55}, {1, 90}}},
};
// The rows add up to 68 and 48 targets, against 68 and 45 in kGrids, so changing between the
// tables means allocating anew.
const GridTable kSideGrids[2] = {
    {7, {{4, -80}, {8, -50}, {14, -25}, {16, 0}, {14, 25}, {8, 50}, {4, 80}}},
    {7, {{1, -90}, {6, -62}, {10, -31}, {14, 0}, {10, 31}, {6, 62}, {1, 90}}},
};

// The states hang on the parameter record but come from the engine's arena, so e->param must still
// point to the record that holds them. Clearing the pointers and the count lets buildGrid and
// memClear call this repeatedly.
void freeGrid(tav_Panorama4EngineV1* e) {
  tav_Panorama4EngineParam* p = e->param;
  if (p) {
    freeBlock(e->arena, p->targetStates);
    p->targetStates = nullptr;
    p->targetCount = 0;
  }
  freeBlock(e->arena, e->targetRotations);
  freeBlock(e->arena, e->targetMotions);
  e->targetRotations = nullptr;
  e->targetMotions = nullptr;
}

// Feature data, both soft gyros and the global solver.
uint32_t releaseCaptureData(tav_Panorama4EngineV1* e) {
  // The list holds only records that point to the data, so the blocks are freed before clearing
  // the list loses their addresses.
  for (int32_t k = 0; k < e->featureData.size; ++k)
    freeBlock(e->arena, at<tav_Panorama4V1FeatureData>(&e->featureData, k)->data);
  uint32_t st = tav_ArrayList_clear(&e->featureData);
  st |= tav_SoftGyro_memClear(&e->tracker);
  st |= tav_SoftGyro_memClear(&e->matcher);
  st |= tav_MILsm_memClear(&e->solver);
  return st;
}

template <auto F>
using Slot = tav_Panorama4EngineSlot<tav_Panorama4EngineV1, F>;

// The entries are positional and must follow the field order of tav_Panorama4EngineOps.
const tav_Panorama4EngineOps kOps = {
    Slot<tav_destruct_Panorama4EngineV1>::call,
    Slot<tav_Panorama4EngineV1_memClear>::call,
    Slot<tav_Panorama4EngineV1_init>::call,
    Slot<tav_Panorama4EngineV1_detectMotion>::call,
    Slot<tav_Panorama4EngineV1_outputMvec>::call,
    Slot<tav_Panorama4EngineV1_getCurMotionId>::call,
    Slot<tav_Panorama4EngineV1_getMotion>::call,
    Slot<tav_Panorama4EngineV1_end>::call,
    Slot<tav_Panorama4EngineV1_acceptSGAddImageResult>::call,
    Slot<tav_Panorama4EngineV1_acceptSolveMiLsmResult>::call,
    Slot<tav_Panorama4EngineV1_perturbStart>::call,
    Slot<tav_Panorama4EngineV1_perturbAddImage>::call,
    Slot<tav_Panorama4EngineV1_perturbEnd>::call,
    Slot<tav_Panorama4EngineV1_getVelocity>::call,
    Slot<tav_Panorama4EngineV1_getSensorVelocity>::call,
    Slot<tav_Panorama4EngineV1_getGuideRotationMatrix>::call,
    Slot<tav_Panorama4EngineV1_calcSensorMvec>::call,
    Slot<tav_Panorama4EngineV1_setSensorRotationMatrix>::call,
    Slot<tav_Panorama4EngineV1_getSoftGyro>::call,
};

// Matches the untyped constructor in the version record; impl must offer at least the size given
// there.
uint32_t constructV1(void* impl, tav_Environment* heap) {
  return tav_construct_Panorama4EngineV1(static_cast<tav_Panorama4EngineV1*>(impl), heap);
}

}  // namespace

const tav_Panorama4EngineVersion tav_Panorama4EngineV1_version = {sizeof(tav_Panorama4EngineV1), constructV1, &kOps};

// Zeroes the record before constructing its parts, so that param and the grid pointers are null
// and a memClear before the first init finds no grid to free. Statuses are combined with OR, and a
// failing part does not stop the later ones.
uint32_t tav_construct_Panorama4EngineV1(tav_Panorama4EngineV1* e, tav_Environment* arena) {
  if (!e) return TAV_E_INVALID_ARG;
  std::memset(e, 0, sizeof *e);
  e->arena = arena;
  uint32_t st = tav_construct_SoftGyro(&e->tracker, arena);
  st |= tav_construct_SoftGyro(&e->matcher, arena);
  st |= tav_construct_MILsm(&e->solver, arena);
  st |= tav_construct_ArrayList(&e->keyframes, arena, sizeof(tav_Mvec8Real));
  st |= tav_construct_ArrayList(&e->featureData, arena, sizeof(tav_Panorama4V1FeatureData));
  st |= tav_construct_ArrayList(&e->pairs, arena, sizeof(tav_Panorama4V1Pair));
  st |= tav_construct_ArrayList(&e->sensorShots, arena, sizeof(tav_Panorama4V1SensorShot));
  st |= tav_construct_ArrayList(&e->pending, arena, sizeof(tav_Panorama4V1Pair));
  st |= tav_construct_ArrayList(&e->constraints, arena, sizeof(tav_Panorama4V1Constraint));
  tav_construct_AtomicInt32(&e->solverLock);
  // init passes this score on to the matcher. It leaves stillThreshold and shotCostThreshold
  // alone, so their values from here last across captures, while keyframeDistance and switchRatio
  // are overwritten there.
  e->matchScoreThreshold = 3276;
  e->keyframeDistance = 0.3;
  e->loopOverlap = 0.15;
  e->switchRatio = 0.9;
  e->stillThreshold = 32768.0;
  e->shotCostThreshold = 20.0 / 19.0;
  // The zeroed matrices have no inverse, so the motions start as identity.
  identity(&e->relative);
  identity(&e->base);
  identity(&e->keyframeRef);
  identity(&e->previousOutput);
  return st;
}

// Empties the engine but keeps its parts constructed, so init can start another capture on the
// same record.
uint32_t tav_Panorama4EngineV1_memClear(tav_Panorama4EngineV1* e) {
  if (!e) return TAV_E_INVALID_ARG;
  uint32_t st = releaseCaptureData(e);
  st |= tav_ArrayList_clear(&e->keyframes);
  st |= tav_ArrayList_clear(&e->pairs);
  st |= tav_ArrayList_clear(&e->sensorShots);
  st |= tav_ArrayList_clear(&e->pending);
  st |= tav_ArrayList_clear(&e->constraints);
  freeGrid(e);
  return st;
}

uint32_t tav_destruct_Panorama4EngineV1(tav_Panorama4EngineV1* e) {
  if (!e) return TAV_E_INVALID_ARG;
  // Contents go first, because freeing the feature blocks and clearing the lists needs the lists
  // still constructed.
  uint32_t st = tav_Panorama4EngineV1_memClear(e);
  st |= tav_destruct_ArrayList(&e->keyframes);
  st |= tav_destruct_ArrayList(&e->featureData);
  st |= tav_destruct_ArrayList(&e->pairs);
  st |= tav_destruct_ArrayList(&e->sensorShots);
  st |= tav_destruct_ArrayList(&e->pending);
  st |= tav_destruct_ArrayList(&e->constraints);
  st |= tav_destruct_SoftGyro(&e->tracker);
  st |= tav_destruct_SoftGyro(&e->matcher);
  st |= tav_destruct_MILsm(&e->solver);
  return st;
}

// Releases only the heavy capture data. Keyframe motions, pairs and the grid remain until
// memClear, so getMotion can still resolve ids after the end.
uint32_t tav_Panorama4EngineV1_end(tav_Panorama4EngineV1* e) {
  if (!e) return TAV_E_INVALID_ARG;
  return releaseCaptureData(e);
}

// Replaces any existing grid, leaving all targets locked and unoriented. Kinds other than 1 and 2
// end with no grid, which also keeps the table index within 0 and 1.
uint32_t tav_Panorama4EngineV1_buildGrid(tav_Panorama4EngineV1* e, int32_t sideHeld, double roll) {
  tav_Panorama4EngineParam* p = e->param;
  freeGrid(e);
  if (p->gridKind != 1 && p->gridKind != 2) return TAV_OK;
  const GridTable& g = (sideHeld ? kSideGrids : kGrids)[p->gridKind - 1];
  int32_t n = 0;
  for (int32_t r = 0; r < g.rows; ++r) n += g.row[r].count;
  int32_t* states = allocArray<int32_t>(e->arena, n);
  double* rotations = allocArray<double>(e->arena, 9 * n);
  tav_Mvec8Real* motions = allocArray<tav_Mvec8Real>(e->arena, n);
  // Blocks that were taken stay attached, so that memClear releases them.
  p->targetStates = states;
  e->targetRotations = rotations;
  e->targetMotions = motions;
  // freeGrid has set targetCount to 0 and it stays so on this path, so loops over the targets do
  // not touch the missing arrays.
  if (!states || !rotations || !motions) return TAV_E_NO_MEMORY;
  uint32_t st = TAV_OK;
  int32_t t = 0;
  for (int32_t r = 0; r < g.rows; ++r) {
    const int32_t m = g.row[r].count;
    for (int32_t j = 0; j < m; ++j, ++t) {
      states[t] = TAV_P4ENGINE_TARGET_LOCKED;
      // Target j of m has yaw 2 * kPi * j / m: with m = 12, j = 3 gives a quarter turn. A row with
      // a single target, as at a pitch of 90 degrees, gets yaw 0.
      rotationMatrix(&rotations[9 * t], 1, 2.0 * kPi * j / m, g.row[r].pitchDegrees * kPi / 180.0, roll);
      st |= tav_Mvec8Real_setRotationMatrix(&motions[t], &rotations[9 * t], p->width, p->height, 0, p->angleOfView);
      // The inverse is stored because targetRelative multiplies this motion by the inverse of a
      // frame's motion; a frame looking straight at the target then gives the identity.
      st |= tav_Mvec8Real_inv(&motions[t], &motions[t]);
    }
  }
  // Published last, once every entry is filled.
  p->targetCount = n;
  return st;
}

uint32_t tav_Panorama4EngineV1_init(tav_Panorama4EngineV1* e, tav_Panorama4EngineParam* p) {
  if (!e || !p) return TAV_E_INVALID_ARG;
  // The grid arrays of a previous capture hang on the previous record.
  uint32_t st = tav_Panorama4EngineV1_memClear(e);
  e->param = p;
  p->sensorThreshold = 1000;
  // The caller's other flags survive, but calibration is switched off and the sensor fallback on,
  // so a request for calibration has to be set after init.
  p->engineFlags = (uint8_t)((p->engineFlags & ~(TAV_P4ENGINE_FLAG_RESERVED | TAV_P4ENGINE_FLAG_AOV_CALIBRATION)) |
                             TAV_P4ENGINE_FLAG_SENSOR_FALLBACK);
  p->reserved0 = 0;
  p->fallbackSensorSlot = 0;
  p->sensorSlot = 1;
  p->decision = TAV_P4ENGINE_DECISION_NONE;
  p->distanceThreshold = 0.2;

  tav_SoftGyro* sgs[2] = {&e->tracker, &e->matcher};
  for (tav_SoftGyro* sg : sgs) {
    sg->targetPixels = 76800;
    sg->minPixelsPerLevel = 600;
    sg->modelType = 5;
    sg->fitKind = 3;
    sg->aov = p->angleOfView;
  }
  e->matcher.globalSearchMode = 0;
  e->matchSearchMode = 0;
  e->matcher.incrementalSearch = 0;
  e->matcher.minMeanScore = e->matchScoreThreshold;
  e->tracker.minMeanScore = p->sensorThreshold;
  e->tracker.reportFailures = 0;
  e->sensorAov = p->angleOfView;

  st |= tav_SoftGyro_init(&e->tracker, p->width, p->height);
  st |= tav_SoftGyro_init(&e->matcher, p->width, p->height);
  st |= tav_MILsm_init(&e->solver, 5, 2);
  // Double accumulation in the global solver; the second-coarsest level of
  // the tracker holds the roll of its frame fixed.
  if (e->solver.type == 5 && e->solver.model) static_cast<tav_MILsm8RFixedPoint*>(e->solver.model)->fixedPointAdd = 0;
  // Read after the tracker's init above, which sets up its levels.
  const int32_t L = e->tracker.levelNum;
  // At least two levels are needed for L - 2 to be a valid index, and the type check precedes the
  // cast to the rotation model's class.
  if (L >= 2 && e->tracker.solvers && e->tracker.solvers[L - 2].type == 5 && e->tracker.solvers[L - 2].model) {
    auto* m = static_cast<tav_MILsm8RFixedPoint*>(e->tracker.solvers[L - 2].model);
    if (m->fixedAngles) m->fixedAngles[3 * 1 + 2] = 1;
  }
  // The solver works at the tracker's reduced frame size: a width of 1280 with ratio 4 gives 320.
  // The angle of view stays the same, and a ratio of 0 is taken as 1 to avoid dividing by zero.
  const int32_t r = e->tracker.shrinkRatio > 0 ? e->tracker.shrinkRatio : 1;
  st |= tav_MILsm_setCameraParam(&e->solver, p->width / r, p->height / r, p->angleOfView);

  identity(&e->relative);
  identity(&e->base);
  identity(&e->keyframeRef);
  identity(&e->previousOutput);
  e->currentKeyframe = 0;
  e->frameCount = 0;
  e->keyframeAdded = 0;
  p->refineGeneration = 0;
  // distance returns squared distances, so the thresholds compared with it are squared too: 0.2
  // becomes 0.04, and the ratio 0.9 becomes 0.81.
  e->keyframeDistance = 0.2 * 0.2;
  p->distanceThreshold = p->distanceThreshold * p->distanceThreshold;
  e->switchRatio = 0.9 * 0.9;
  e->loopOverlap = 0.15;
  e->aovCalibrated = 0;
  p->engineStatus = 0;
  std::memset(e->imageShift, 0, sizeof e->imageShift);
  std::memset(e->sensorShift, 0, sizeof e->sensorShift);
  // Matrices given before init no longer count. Slot 1 must be set again before orientGrid, or the
  // device is taken as upright.
  std::memset(p->sensorSlotSet, 0, sizeof p->sensorSlotSet);
  e->imageRotationSlot = 2;
  // Together with the cost of 1e100 below, this keeps decideShot from finding a due target before
  // updateTargets has run.
  e->bestTarget = -1;
  identity(&e->stepMotion);
  e->stepSet = 0;
  e->stepFrame = 0;
  e->heldFrame = 0;
  identity(&e->sensorRate);
  e->scatterCount = 0;
  e->bestCost = 1e100;

  if (p->gridKind == 1 || p->gridKind == 2) {
    p->targetCount = 0;
    // Lays the upright grid for now; orientGrid turns or replaces it. buildGrid first frees what
    // p->targetStates points to, so a new record must arrive with that pointer null.
    const uint32_t g = tav_Panorama4EngineV1_buildGrid(e, 0, 0.0);
    if (g == TAV_E_NO_MEMORY) return st | TAV_E_NO_MEMORY;
  } else {
    p->targetStates = nullptr;
    p->targetCount = 0;
  }
  tav_AtomicInt32_set(&e->solverLock, 0);
  return st;
}

int32_t tav_Panorama4EngineV1_keyframeCount(const tav_Panorama4EngineV1* e) { return e ? e->keyframes.size : 0; }

// The result points into the list's own storage and is not a copy, so writing through it changes
// the keyframe.
tav_Mvec8Real* tav_Panorama4EngineV1_keyframe(const tav_Panorama4EngineV1* e, int32_t k) {
  if (!e || k < 0 || k >= e->keyframes.size) return nullptr;
  return keyframe(e, k);
}
