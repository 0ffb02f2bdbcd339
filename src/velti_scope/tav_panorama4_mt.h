// The panorama object's worker thread. It takes task messages from a task
// queue and puts their results on a result queue (both bounded blocking
// queues of the owner). Kinds 1 and 3 are the motion engine's (matching and
// joint solving); kinds 5, 7 and 9 are the canvas work of the panorama
// object: stitching one shot, redrawing every shot, and redrawing in a
// pseudo-random order while marking shots that add no new cell.
//
// A task that fails does not end the thread: its status is ORed into
// `failures`, and when its result cannot be posted `lostResults` counts it,
// so that the owner can settle its count of tasks in flight. The owner
// takes both words with tav_Panorama4MT_takeFailures.
//
// A stop request is seen only when a poll of the task queue finds nothing,
// so every task queued before it is handled first. While the result queue
// is full the worker waits in its put; an owner that stops the worker must
// keep draining results until the thread has finished (see
// tav_Panorama4MT_isFinished) and only then join it.
#pragma once
#include <cstdint>

#include "foundation/tav_atomic.h"
#include "foundation/tav_heap2.h"
#include "foundation/tav_linked_blocking_queue.h"
#include "foundation/tav_thread.h"
#include "velti_scope/engine/tav_panorama4_engine_task.h"

extern "C" {

enum : int32_t {
  TAV_P4MT_CONSTRUCTED = 0,
  TAV_P4MT_INITIALISED = 1,
  TAV_P4MT_RUNNING = 2,
  TAV_P4MT_STOP_REQUESTED = 3,
  TAV_P4MT_STOPPED = 4,
};

struct tav_Panorama4MT {
  tav_AtomicInt32 state;  // TAV_P4MT_*
  tav_LinkedBlockingQueue* taskQueue;
  tav_LinkedBlockingQueue* resultQueue;
  tav_Thread thread;
  int32_t pollMillis;  // 10
  tav_Environment* heap;
  tav_AtomicInt32 finished;     // 1 once the thread body has returned
  tav_AtomicInt32 failures;     // OR of the statuses of failed tasks
  tav_AtomicInt32 lostResults;  // results of kinds 6, 8, 10 that could not be posted
  int32_t handled;              // tasks handled since run (worker thread only)
};

uint32_t tav_construct_Panorama4MT(tav_Panorama4MT* mt, tav_Environment* heap);
uint32_t tav_destruct_Panorama4MT(tav_Panorama4MT* mt);
uint32_t tav_Panorama4MT_init(tav_Panorama4MT* mt, tav_LinkedBlockingQueue* taskQueue,
                              tav_LinkedBlockingQueue* resultQueue);
uint32_t tav_Panorama4MT_run(tav_Panorama4MT* mt);
// Running -> stop requested; returns 1 when the request was made (or stands).
int32_t tav_Panorama4MT_requestStop(tav_Panorama4MT* mt);
int32_t tav_Panorama4MT_isFinished(tav_Panorama4MT* mt);
// Joins a thread that was asked to stop; state 4. Other states: 0.
uint32_t tav_Panorama4MT_join(tav_Panorama4MT* mt);
// requestStop, then join. Only for callers that know the result queue has
// room for every result still to come.
uint32_t tav_Panorama4MT_stop(tav_Panorama4MT* mt);
// Takes (and clears) the failure status and the count of lost results.
uint32_t tav_Panorama4MT_takeFailures(tav_Panorama4MT* mt, uint32_t* status, int32_t* lostResults);
// Handles one task message on the calling thread (the worker's body uses
// it); *result becomes the message to post, or null.
uint32_t tav_Panorama4MT_handle(tav_Panorama4MTTask* task, tav_Panorama4MTTask** result);

// The pseudo-random order of a redraw with erasure: order[i] is the i-th
// frame index to draw; the same (generation, eraseGeneration, count) always
// gives the same order.
void tav_Panorama4MT_redrawOrder(int32_t* order, int32_t count, int32_t generation, int32_t eraseGeneration);

// Messages of kinds 5 to 10. Arrays are copied into the message.
uint32_t tav_Panorama4MTTask_initStitchTask(tav_Panorama4MTTask* msg, tav_Panorama4Stitcher* stitcher,
                                            tav_Image* image, const tav_Mvec8Real* motion);
uint32_t tav_Panorama4MTTask_initStitchResult(tav_Panorama4MTTask* msg);
// Records the frames fetched for the task (entries with a null image are
// left out); the result of the task carries them back to the owner.
uint32_t tav_Panorama4MTTask_holdImages(tav_Panorama4MTTask* msg, int32_t count, const int32_t* ids,
                                         tav_Image* const* images);
uint32_t tav_Panorama4MTTask_initRedrawTask(tav_Panorama4MTTask* msg, tav_Panorama4Stitcher* stitcher,
                                            int32_t count, tav_Image* const* images,
                                            const tav_Mvec8Real* motions, int32_t generation,
                                            const int32_t* currentGeneration);
uint32_t tav_Panorama4MTTask_initRedrawResult(tav_Panorama4MTTask* msg);
uint32_t tav_Panorama4MTTask_initRedrawWithEraseTask(tav_Panorama4MTTask* msg, tav_Panorama4Stitcher* stitcher,
                                                     int32_t count, const int32_t* ids, tav_Image* const* images,
                                                     const tav_Mvec8Real* motions, const int32_t* states,
                                                     int32_t generation, const int32_t* currentGeneration,
                                                     int32_t eraseGeneration);
uint32_t tav_Panorama4MTTask_initRedrawWithEraseResult(tav_Panorama4MTTask* msg, int32_t count, const int32_t* ids,
                                                       const int32_t* states, int32_t eraseGeneration);

}  // extern "C"
