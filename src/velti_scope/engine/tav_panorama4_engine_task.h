// Worker messages of the motion engine. A tav_Panorama4MTTask is a tagged
// record: odd kinds are tasks the engine puts on the worker's task queue,
// even kinds the results the worker puts back. The engine queues kinds 1
// (match a frame against a stored keyframe) and 3 (solve a copy of the
// global solver) and takes kinds 2 and 4 back through its accept
// operations. Whoever takes a message destroys it and frees it to its heap.
//
// tav_Panorama4MTTask_runEngineTask does the worker's part of kinds 1 and 3
// on the calling thread and makes the result message (or none).
#pragma once
#include <cstdint>

#include "foundation/tav_atomic.h"
#include "foundation/tav_heap2.h"
#include "image/tav_image.h"
#include "motion/tav_milsm.h"
#include "motion/tav_mvec8_real.h"
#include "softgyro/tav_softgyro.h"

extern "C" {

enum : uint32_t {
  TAV_P4TASK_SG_ADD_IMAGE = 1u,
  TAV_P4TASK_SG_ADD_IMAGE_RESULT = 2u,
  TAV_P4TASK_SOLVE_MILSM = 3u,
  TAV_P4TASK_SOLVE_MILSM_RESULT = 4u,
  // Canvas work of the panorama object (see velti_scope/tav_panorama4_mt.h).
  TAV_P4TASK_STITCH = 5u,
  TAV_P4TASK_STITCH_RESULT = 6u,
  TAV_P4TASK_REDRAW = 7u,
  TAV_P4TASK_REDRAW_RESULT = 8u,
  TAV_P4TASK_REDRAW_ERASE = 9u,
  TAV_P4TASK_REDRAW_ERASE_RESULT = 10u,
};

struct tav_Panorama4Stitcher;

struct tav_Panorama4SGAddImageTask {
  tav_SoftGyro* softGyro;
  const uint8_t* featureData;
  uint32_t featureSize;
  tav_Image* levelImages;  // owned deep copies, one per pyramid level
  int32_t levelCount;
  int32_t tag0, tag1;
  tav_Mvec8Real prediction, refA, refB;
  // Settings of the soft gyro for this match, applied by the worker (the
  // soft gyro belongs to the worker while tasks are queued).
  int32_t globalSearchMode;
  double angleOfView;
};

struct tav_Panorama4SGAddImageResult {
  int32_t tag0, tag1;
  tav_Mvec8Real motion;
};

struct tav_Panorama4SolveMILsmTask {
  tav_MILsm solver;  // a copy owned by the message
  int32_t width, height, scale, tag;
  double angleOfView;
  tav_AtomicInt32* lock;  // spin word held while solving, or null
};

struct tav_Panorama4SolveMILsmResult {
  int32_t count;
  int32_t tag;
  tav_Mvec8Real* motions;  // owned, count entries
};

struct tav_Panorama4StitchTask {
  tav_Panorama4Stitcher* stitcher;
  tav_Image* image;      // not owned
  tav_Mvec8Real motion;  // at canvas scale
};

// Kinds 7 and 9 (ids and states are used by kind 9 only).
struct tav_Panorama4RedrawTask {
  tav_Panorama4Stitcher* stitcher;
  int32_t count;
  int32_t* ids;            // owned
  tav_Image** images;      // owned array, images not owned
  tav_Mvec8Real* motions;  // owned
  int32_t* states;         // owned
  int32_t generation;
  const int32_t* currentGeneration;  // the owner's generation, read without a lock
  int32_t eraseGeneration;
};

struct tav_Panorama4RedrawEraseResult {
  int32_t count;
  int32_t* ids;     // owned
  int32_t* states;  // owned
  int32_t eraseGeneration;
};

struct tav_Panorama4MTTask {
  uint32_t kind;
  union {
    tav_Panorama4SGAddImageTask sgAddImage;
    tav_Panorama4SGAddImageResult sgAddImageResult;
    tav_Panorama4SolveMILsmTask solve;
    tav_Panorama4SolveMILsmResult solveResult;
    tav_Panorama4StitchTask stitch;
    tav_Panorama4RedrawTask redraw;
    tav_Panorama4RedrawEraseResult redrawResult;
  };
  // The frames the owner fetched for a stitch or redraw task: the worker
  // moves them from the task to its result, and the owner hands each back
  // once it has handled that result. Both arrays are owned.
  int32_t heldCount;
  int32_t* heldIds;
  tav_Image** heldImages;
  tav_Environment* heap;
};

uint32_t tav_construct_Panorama4MTTask(tav_Panorama4MTTask* msg, tav_Environment* heap);
uint32_t tav_destruct_Panorama4MTTask(tav_Panorama4MTTask* msg);
// levelImages: levelCount images (the soft gyro's level count), each
// copied. The global search mode and angle of view are the soft gyro's
// settings for this match.
uint32_t tav_Panorama4MTTask_initSGAddImageTask(tav_Panorama4MTTask* msg, tav_SoftGyro* softGyro,
                                                const uint8_t* featureData, uint32_t featureSize,
                                                const tav_Image* levelImages, int32_t levelCount, int32_t tag0,
                                                int32_t tag1, const tav_Mvec8Real* prediction,
                                                const tav_Mvec8Real* refA, const tav_Mvec8Real* refB,
                                                int32_t globalSearchMode, double angleOfView);
uint32_t tav_Panorama4MTTask_initSGAddImageResult(tav_Panorama4MTTask* msg, int32_t tag0, int32_t tag1,
                                                  const tav_Mvec8Real* motion);
uint32_t tav_Panorama4MTTask_initSolveMILsmTask(tav_Panorama4MTTask* msg, const tav_MILsm* solver, int32_t width,
                                                int32_t height, int32_t scale, tav_AtomicInt32* lock, int32_t tag,
                                                double angleOfView);
uint32_t tav_Panorama4MTTask_initSolveMILsmResult(tav_Panorama4MTTask* msg, tav_MILsm* solver, int32_t width,
                                                  int32_t height, int32_t scale, int32_t tag, double angleOfView);

// Allocates a message from heap and constructs it; null without memory.
tav_Panorama4MTTask* tav_Panorama4MTTask_create(tav_Environment* heap);
// Destroys a message and frees it to its heap (null: nothing).
void tav_Panorama4MTTask_release(tav_Panorama4MTTask* msg);

// The worker's handling of kinds 1 and 3: *result becomes the result
// message (from the task's heap), or null when none is to be posted (a
// failed match, a result that could not be allocated, another kind).
uint32_t tav_Panorama4MTTask_runEngineTask(tav_Panorama4MTTask* task, tav_Panorama4MTTask** result);

}  // extern "C"
