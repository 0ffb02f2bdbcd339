// tav_Panorama4Engine: the motion-engine dispatcher of the panorama object.
// It owns the engine parameter record that the panorama object, the
// exported interface and the engine implementation all read and write, and a
// table of 19 operations that init fills from the implementation of the
// chosen engine version. Every motion the panorama object needs goes through
// the wrappers below; a wrapper without an implementation or with an empty
// slot returns 0x80000002.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "foundation/tav_linked_blocking_queue.h"
#include "image/tav_image.h"
#include "motion/tav_mvec8_real.h"
#include "softgyro/tav_softgyro.h"

extern "C" {

struct tav_Panorama4MTTask;

// Bits of tav_Panorama4EngineParam::engineFlags.
enum : uint8_t {
  TAV_P4ENGINE_FLAG_MOVING = 1u,         // the device is moving (set per frame by the owner)
  TAV_P4ENGINE_FLAG_RESERVED = 2u,       // cleared by the engines and the interface
  TAV_P4ENGINE_FLAG_SENSOR_FALLBACK = 4u,  // use the rotation sensor when image tracking fails
  TAV_P4ENGINE_FLAG_AOV_CALIBRATION = 8u,  // calibrate the angle of view against the sensor
};

// Values of tav_Panorama4EngineParam::decision.
enum : int32_t {
  TAV_P4ENGINE_DECISION_SKIP = 0,
  TAV_P4ENGINE_DECISION_NONE = 1,
  TAV_P4ENGINE_DECISION_STORE = 2,
  TAV_P4ENGINE_DECISION_HIDDEN = 3,
};

// States of the grid targets in tav_Panorama4EngineParam::targetStates.
enum : int32_t {
  TAV_P4ENGINE_TARGET_LOCKED = -1,
  TAV_P4ENGINE_TARGET_OPEN = 1,
  TAV_P4ENGINE_TARGET_CURRENT = 2,
  TAV_P4ENGINE_TARGET_SHOT = 3,
};

struct tav_Panorama4EngineParam {
  int32_t width, height;
  int32_t sensorThreshold;      // sensor fallback threshold (0..32768 once the interface writes it)
  int32_t baseOrientationWord;  // 1 when the capture closed a full turn
  int32_t refineGeneration;     // raised whenever stored motions were re-solved
  int32_t decision;             // TAV_P4ENGINE_DECISION_*
  int32_t reserved0;
  int32_t fallbackSensorSlot;  // sensor slot used when image tracking fails
  int32_t sensorSlot;          // sensor slot compared with the image rotation
  int32_t sensorSlotSet[5];    // 1 once the matrix of slot i was given
  int32_t targetCount;
  int32_t* targetStates;      // TAV_P4ENGINE_TARGET_* per grid target
  double sensorMatrix[5][9];  // row-major sensor rotation per slot
  double angleOfView;         // diagonal, degrees
  double movingThreshold;
  double motionlessThreshold;
  double engineRatio;
  double distanceThreshold;  // shot spacing as a squared axis distance
  int32_t gridKind;          // 0 none, 1 or 2
  int32_t reserved1[2];
  int32_t forced;  // 1: the caller forces the current frame to be stored
  tav_Mvec8Real initialMvec;
  uint8_t engineFlags;  // TAV_P4ENGINE_FLAG_*
  int32_t scene;
  tav_LinkedBlockingQueue* taskQueue;
  tav_LinkedBlockingQueue* resultQueue;
  uint32_t engineStatus;  // status bits of the current frame
  uint8_t reserved2[4];
};

// Identifies the motion of a stored shot: the engine fills it for the
// current frame and later turns it back into the shot's latest motion. The
// panorama object stores it without looking inside.
struct tav_Panorama4MotionId {
  int32_t keyframe;
  tav_Mvec8Real motion;
  int32_t ownKeyframe;  // version 2: the keyframe made at this frame
};

typedef uint32_t (*tav_Panorama4Engine_implFn)(void* impl);
typedef uint32_t (*tav_Panorama4Engine_initFn)(void* impl, tav_Panorama4EngineParam* param);
typedef uint32_t (*tav_Panorama4Engine_detectMotionFn)(void* impl, const tav_Image* frame);
typedef uint32_t (*tav_Panorama4Engine_outputMvecFn)(void* impl, tav_Mvec8Real* out);
typedef uint32_t (*tav_Panorama4Engine_getCurMotionIdFn)(void* impl, tav_Panorama4MotionId* id);
typedef uint32_t (*tav_Panorama4Engine_getMotionFn)(void* impl, tav_Mvec8Real* out, const tav_Panorama4MotionId* id);
typedef uint32_t (*tav_Panorama4Engine_acceptFn)(void* impl, const tav_Panorama4MTTask* result);
typedef uint32_t (*tav_Panorama4Engine_perturbStartFn)(void* impl, int32_t width, int32_t height, int32_t count,
                                                        double aov);
typedef uint32_t (*tav_Panorama4Engine_perturbAddImageFn)(void* impl, const tav_Image* frame,
                                                           const tav_Mvec8Real* motion, int32_t index);
typedef uint32_t (*tav_Panorama4Engine_perturbEndFn)(void* impl, tav_Mvec8Real* motions);
typedef uint32_t (*tav_Panorama4Engine_velocityFn)(void* impl, int32_t* out);
typedef uint32_t (*tav_Panorama4Engine_guideFn)(void* impl, int32_t* count, double* matrices, int32_t max);
typedef uint32_t (*tav_Panorama4Engine_outputSensorMvecFn)(void* impl, tav_Mvec8Real* out, int32_t slot,
                                                            int32_t set);
typedef uint32_t (*tav_Panorama4Engine_setSensorFn)(void* impl, const double* rotation, int32_t slot);
typedef uint32_t (*tav_Panorama4Engine_getSoftGyroFn)(void* impl, tav_SoftGyro** out);

// The 19 slots, in slot order.
struct tav_Panorama4EngineOps {
  tav_Panorama4Engine_implFn destruct;
  tav_Panorama4Engine_implFn memClear;
  tav_Panorama4Engine_initFn init;
  tav_Panorama4Engine_detectMotionFn detectMotion;
  tav_Panorama4Engine_outputMvecFn outputMvec;
  tav_Panorama4Engine_getCurMotionIdFn getCurMotionId;
  tav_Panorama4Engine_getMotionFn getMotion;
  tav_Panorama4Engine_implFn end;
  tav_Panorama4Engine_acceptFn acceptSGAddImageResult;
  tav_Panorama4Engine_acceptFn acceptSolveMiLsmResult;
  tav_Panorama4Engine_perturbStartFn perturbStart;
  tav_Panorama4Engine_perturbAddImageFn perturbAddImage;
  tav_Panorama4Engine_perturbEndFn perturbEnd;
  tav_Panorama4Engine_velocityFn getVelocity;
  tav_Panorama4Engine_velocityFn getSensorVelocity;
  tav_Panorama4Engine_guideFn getGuideRotationMatrix;
  tav_Panorama4Engine_outputSensorMvecFn outputSensorMvec;
  tav_Panorama4Engine_setSensorFn setSensorRotationMatrix;
  tav_Panorama4Engine_getSoftGyroFn getSoftGyro;
};

// The rows of a version's shot grid: their count, and per row its pitch
// and number of shots (at most 9 rows).
typedef uint32_t (*tav_Panorama4Engine_guideInfoFn)(void* impl, int32_t* rows, int32_t* pitches, int32_t* counts);

// How one engine version is made: the size of its record, its constructor
// (record zero-filled before) and its table of operations; guideInfo is
// null for a version without a shot grid of rows.
struct tav_Panorama4EngineVersion {
  uint32_t recordSize;
  uint32_t (*construct)(void* impl, tav_Environment* heap);
  const tav_Panorama4EngineOps* ops;
  tav_Panorama4Engine_guideInfoFn guideInfo;
};

struct tav_Panorama4Engine {
  uint32_t version;  // 2 after construction; the version asked for after init
  void* impl;        // the implementation record, an arena block owned here
  void* implBlock;   // the same pointer
  tav_Panorama4EngineParam param;
  tav_Panorama4EngineOps ops;
  tav_Environment* heap;
  tav_Panorama4Engine_guideInfoFn guideInfo;  // from the version, null without
};

// The engine that init builds for a version (1 and 2), null for any other.
// It stands alone in its own source, so that a test program may link its own
// in its place (a scripted engine); init answers 0x80000010 when it gives
// null for version 1 or 2.
const tav_Panorama4EngineVersion* tav_Panorama4Engine_findVersion(uint32_t version);

uint32_t tav_construct_Panorama4Engine(tav_Panorama4Engine* engine, tav_Environment* heap);
uint32_t tav_destruct_Panorama4Engine(tav_Panorama4Engine* engine);
uint32_t tav_Panorama4Engine_memClear(tav_Panorama4Engine* engine);
uint32_t tav_Panorama4Engine_init(tav_Panorama4Engine* engine, int32_t width, int32_t height, uint32_t version,
                                  double angleOfViewDegrees);

uint32_t tav_Panorama4Engine_detectMotion(tav_Panorama4Engine* engine, const tav_Image* frame);
// The rows of the engine's shot grid (pitches, counts: room for 9 rows);
// *rows 0 when the version has none.
uint32_t tav_Panorama4Engine_getGuideInfo(tav_Panorama4Engine* engine, int32_t* rows, int32_t* pitches,
                                          int32_t* counts);
uint32_t tav_Panorama4Engine_outputMvec(tav_Panorama4Engine* engine, tav_Mvec8Real* out);
uint32_t tav_Panorama4Engine_getCurMotionId(tav_Panorama4Engine* engine, tav_Panorama4MotionId* id);
uint32_t tav_Panorama4Engine_getMotion(tav_Panorama4Engine* engine, tav_Mvec8Real* out,
                                       const tav_Panorama4MotionId* id);
uint32_t tav_Panorama4Engine_end(tav_Panorama4Engine* engine);
uint32_t tav_Panorama4Engine_acceptSGAddImageResult(tav_Panorama4Engine* engine, const tav_Panorama4MTTask* result);
uint32_t tav_Panorama4Engine_acceptSolveMiLsmResult(tav_Panorama4Engine* engine, const tav_Panorama4MTTask* result);
uint32_t tav_Panorama4Engine_perturbStart(tav_Panorama4Engine* engine, int32_t width, int32_t height, int32_t count,
                                          double aov);
uint32_t tav_Panorama4Engine_perturbAddImage(tav_Panorama4Engine* engine, const tav_Image* frame,
                                             const tav_Mvec8Real* motion, int32_t index);
uint32_t tav_Panorama4Engine_perturbEnd(tav_Panorama4Engine* engine, tav_Mvec8Real* motions);
uint32_t tav_Panorama4Engine_getVelocity(tav_Panorama4Engine* engine, int32_t* out);
uint32_t tav_Panorama4Engine_getSensorVelocity(tav_Panorama4Engine* engine, int32_t* out);
uint32_t tav_Panorama4Engine_getGuideRotationMatrix(tav_Panorama4Engine* engine, int32_t* count, double* matrices,
                                                    int32_t max);
uint32_t tav_Panorama4Engine_outputSensorMvec(tav_Panorama4Engine* engine, tav_Mvec8Real* out, int32_t slot,
                                              int32_t set);
uint32_t tav_Panorama4Engine_setSensorRotationMatrix(tav_Panorama4Engine* engine, const double* rotation,
                                                     int32_t slot);
uint32_t tav_Panorama4Engine_getSoftGyro(tav_Panorama4Engine* engine, tav_SoftGyro** out);

}  // extern "C"

// An operation of the implementation record R as a slot of the table: the
// slot takes the record as void* and hands it on with its own type, so that
// no operation is called through a pointer of another type.
template <typename R, auto F>
struct tav_Panorama4EngineSlot;
template <typename R, typename... A, uint32_t (*F)(R*, A...)>
struct tav_Panorama4EngineSlot<R, F> {
  static uint32_t call(void* impl, A... args) { return F(static_cast<R*>(impl), args...); }
};

