// Motion engine version 1. Every preview frame is tracked against the
// current keyframe by a soft gyro; keyframes keep their motion and the soft
// gyro's feature data, are linked by pair constraints and are refined
// jointly by a multi-image least-squares solver, partly on the owner's
// worker thread (loop closures against old keyframes, joint solves). The
// angle of view can be calibrated against the rotation sensor, and with a
// shot grid the engine keeps the grid targets' states and decides when a
// frame becomes a shot. Motions are tav_Mvec8Real homographies from the
// first frame to a frame (motion of a frame = its relative motion x the
// motion of its base), with three rotation angles.
#pragma once
#include <cstdint>

#include "foundation/tav_array_list.h"
#include "foundation/tav_atomic.h"
#include "motion/tav_milsm.h"
#include "softgyro/tav_softgyro.h"
#include "velti_scope/engine/tav_panorama4_engine.h"
#include "velti_scope/engine/tav_panorama4_engine_task.h"

extern "C" {

// engineStatus bits written by this engine.
enum : uint32_t {
  TAV_P4V1_STATUS_AWAIT_STILL = 0x1u,       // a still moment is awaited (or calibration refused)
  TAV_P4V1_STATUS_NO_FALLBACK = 0x4u,       // tracking failed without a sensor fallback
  TAV_P4V1_STATUS_TRACK_FAILED = 0x8u,      // tracking failed
  TAV_P4V1_STATUS_SENSOR_MOTION = 0x8000u,  // the motion comes from the sensor fallback
  TAV_P4V1_STATUS_SHOT_TOO_FAST = 0x10000u, // a grid shot was due while the sensor moved
};

struct tav_Panorama4V1Pair {
  int32_t first, second;
  tav_Mvec8Real motion;  // first keyframe's points to the second's, input scale
  int32_t cost;          // graph cost
};

struct tav_Panorama4V1Constraint {
  int32_t first, second;
  int32_t weight;  // Q15
  tav_Mvec8Real motion;
};

struct tav_Panorama4V1SensorShot {
  int32_t keyframe;
  tav_Mvec8Real image;
  tav_Mvec8Real sensor;
};

// A keyframe's stored soft gyro feature data.
struct tav_Panorama4V1FeatureData {
  uint8_t* data;
  uint32_t size;
};

struct tav_Panorama4EngineV1 {
  tav_Panorama4EngineParam* param;
  tav_SoftGyro tracker;   // tracks each frame against the current keyframe
  tav_SoftGyro matcher;   // matches a frame against another keyframe's data
  tav_MILsm solver;       // all keyframes, rotation model 5
  tav_ArrayList keyframes;    // tav_Mvec8Real per keyframe
  tav_ArrayList featureData;  // tav_Panorama4V1FeatureData per keyframe
  tav_Mvec8Real relative;     // latest frame relative to the tracking base
  tav_Mvec8Real keyframeRef;  // current keyframe's motion when the base was last set
  tav_Mvec8Real base;         // absolute motion of the tracking base
  tav_Mvec8Real previousOutput;
  int32_t currentKeyframe;
  double keyframeDistance;  // 0.04 after init
  double switchRatio;       // 0.81 after init
  double loopOverlap;       // 0.15
  int32_t frameCount;
  int32_t keyframeAdded;
  int32_t matchScoreThreshold;  // 3276
  int32_t matchSearchMode;      // global search mode of the next match (0 or 1)
  tav_ArrayList pairs;          // tav_Panorama4V1Pair
  tav_ArrayList sensorShots;    // tav_Panorama4V1SensorShot
  tav_ArrayList pending;        // tav_Panorama4V1Pair, indices only
  tav_ArrayList constraints;    // tav_Panorama4V1Constraint
  double sensorAov;
  int32_t imageShift[4];
  int32_t sensorShift[4];
  double previousSensor[5][9];
  double baseSensor[5][9];
  double stillThreshold;  // 32768.0
  int32_t aovCalibrated;
  tav_AtomicInt32 solverLock;  // 0 free, 1 held
  double* targetRotations;     // targetCount x 9
  tav_Mvec8Real* targetMotions;
  int32_t imageRotationSlot;  // 2
  double shotCostThreshold;   // 20/19
  tav_Environment* arena;
  // Per-frame scratch of the grid: best target and its cost, tracker failure.
  int32_t bestTarget;
  double bestCost;
  uint32_t trackFailure;
  // The sensor check of the tracked motion: the fallback slot's matrix and
  // the output motion at the frame its reading last changed (a reading
  // repeated over several frames is one step across all of them), and the
  // latest disagreements (radians) between those steps and the tracked ones,
  // the sensor's own measured scatter.
  double stepSensor[9];
  tav_Mvec8Real stepMotion;
  int32_t stepSet;
  // The frame count at that reading, and the sensor's motion per frame over
  // its latest step (identity before the second reading): where the matrix
  // repeats, the frame's expected motion.
  int32_t stepFrame;
  tav_Mvec8Real sensorRate;
  // The latest frame whose track failed while the sensor repeated its
  // matrix: the frame was held where the previous one stood.
  int32_t heldFrame;
  double scatter[8];
  int32_t scatterCount;
  // The level: the sum of the gravity directions (in the first frame's
  // camera) that the sensor's new readings give, each brought back to the
  // first frame by the frame's motion.
  tav_Mvec8Real levelStart;  // the initial motion at the first frame
  double gravity[3];
};

extern const tav_Panorama4EngineVersion tav_Panorama4EngineV1_version;

// Record and lifecycle.
uint32_t tav_construct_Panorama4EngineV1(tav_Panorama4EngineV1* e, tav_Environment* arena);
uint32_t tav_destruct_Panorama4EngineV1(tav_Panorama4EngineV1* e);
uint32_t tav_Panorama4EngineV1_memClear(tav_Panorama4EngineV1* e);
uint32_t tav_Panorama4EngineV1_init(tav_Panorama4EngineV1* e, tav_Panorama4EngineParam* param);
uint32_t tav_Panorama4EngineV1_end(tav_Panorama4EngineV1* e);

// Per-frame detection.
uint32_t tav_Panorama4EngineV1_detectMotion(tav_Panorama4EngineV1* e, const tav_Image* frame);
uint32_t tav_Panorama4EngineV1_rebaseSoftGyro(tav_Panorama4EngineV1* e, const tav_Mvec8Real* current, int32_t k);

// Shot grid.
uint32_t tav_Panorama4EngineV1_getGuideRotationMatrix(tav_Panorama4EngineV1* e, int32_t* count, double* matrices,
                                                      int32_t max);
// Lays the grid of a kind with a roll into fresh target arrays.
uint32_t tav_Panorama4EngineV1_buildGrid(tav_Panorama4EngineV1* e, int32_t sideHeld, double roll);
uint32_t tav_Panorama4EngineV1_orientGrid(tav_Panorama4EngineV1* e);
uint32_t tav_Panorama4EngineV1_updateTargets(tav_Panorama4EngineV1* e);
// 1: the frame ends here (a due shot while the sensor moves too fast).
uint32_t tav_Panorama4EngineV1_decideShot(tav_Panorama4EngineV1* e, int32_t* stop);

// Keyframe graph, loop closure and joint solve.
uint32_t tav_Panorama4EngineV1_addKeyframe(tav_Panorama4EngineV1* e, const tav_Image* frame,
                                           const tav_Mvec8Real* motion, int32_t previous);
uint32_t tav_Panorama4EngineV1_addPairConstraint(tav_Panorama4EngineV1* e, int32_t i, int32_t j,
                                                 const tav_Mvec8Real* motion, double weight);
uint32_t tav_Panorama4EngineV1_searchLoopClosure(tav_Panorama4EngineV1* e);
// Shortest path by graph cost from the current keyframe to the candidate:
// path[0] = current, path[*length] = candidate; *length = 0 when unreachable.
uint32_t tav_Panorama4EngineV1_findPath(tav_Panorama4EngineV1* e, int32_t candidate, int32_t* path,
                                        int32_t* length);
uint32_t tav_Panorama4EngineV1_acceptSGAddImageResult(tav_Panorama4EngineV1* e, const tav_Panorama4MTTask* result);
uint32_t tav_Panorama4EngineV1_acceptSolveMiLsmResult(tav_Panorama4EngineV1* e, const tav_Panorama4MTTask* result);
uint32_t tav_Panorama4EngineV1_perturbStart(tav_Panorama4EngineV1* e, int32_t width, int32_t height, int32_t count,
                                            double aov);
uint32_t tav_Panorama4EngineV1_perturbAddImage(tav_Panorama4EngineV1* e, const tav_Image* frame,
                                               const tav_Mvec8Real* motion, int32_t index);
uint32_t tav_Panorama4EngineV1_perturbEnd(tav_Panorama4EngineV1* e, tav_Mvec8Real* motions);

// Angle-of-view calibration and sensor shots.
uint32_t tav_Panorama4EngineV1_recordSensorShot(tav_Panorama4EngineV1* e);
uint32_t tav_Panorama4EngineV1_updateAov(tav_Panorama4EngineV1* e, double* estimate, double* angleSum, int32_t length,
                                         const int32_t* path);
uint32_t tav_Panorama4EngineV1_calcAovFromPairs(tav_Panorama4EngineV1* e, double* estimate, double* angleSum,
                                                int32_t length, const int32_t* path);
// Runs the damped re-solve rounds; *refused = 1 when the sensor moved too fast.
uint32_t tav_Panorama4EngineV1_calibrateAov(tav_Panorama4EngineV1* e, double estimate, int32_t length,
                                            const int32_t* path, int32_t* refused);

// Motion outputs, sensor motions and velocities.
uint32_t tav_Panorama4EngineV1_outputMvec(tav_Panorama4EngineV1* e, tav_Mvec8Real* out);
uint32_t tav_Panorama4EngineV1_getCurMotionId(tav_Panorama4EngineV1* e, tav_Panorama4MotionId* id);
uint32_t tav_Panorama4EngineV1_getMotion(tav_Panorama4EngineV1* e, tav_Mvec8Real* out,
                                         const tav_Panorama4MotionId* id);
uint32_t tav_Panorama4EngineV1_getVelocity(tav_Panorama4EngineV1* e, int32_t* out);
uint32_t tav_Panorama4EngineV1_getSensorVelocity(tav_Panorama4EngineV1* e, int32_t* out);
uint32_t tav_Panorama4EngineV1_getSoftGyro(tav_Panorama4EngineV1* e, tav_SoftGyro** out);
uint32_t tav_Panorama4EngineV1_calcSensorMvec(tav_Panorama4EngineV1* e, tav_Mvec8Real* out, int32_t slot,
                                              int32_t set);
// Shared by both engine versions: the sensor motion of a slot since the
// base (set 0) or previous (set 1) matrices, S^T x B as a homography with
// its angles.
uint32_t tav_Panorama4Engine_sensorMotion(const tav_Panorama4EngineParam* param, const double (*base)[9],
                                          const double (*previous)[9], double aov, tav_Mvec8Real* out, int32_t slot,
                                          int32_t set);
int32_t tav_Panorama4EngineV1_calcCenterShift(const tav_Panorama4EngineParam* param, const tav_Mvec8Real* motion,
                                              const tav_Mvec8Real* previous);
uint32_t tav_Panorama4EngineV1_setSensorRotationMatrix(tav_Panorama4EngineV1* e, const double* rotation,
                                                       int32_t slot);
void tav_Panorama4EngineV1_multMatrix3(double* out, const double* a, const double* b);

// Keyframe access for the owner's queries and tests.
int32_t tav_Panorama4EngineV1_keyframeCount(const tav_Panorama4EngineV1* e);
tav_Mvec8Real* tav_Panorama4EngineV1_keyframe(const tav_Panorama4EngineV1* e, int32_t k);

}  // extern "C"
