/*
 * Carries out canvas work on a worker thread. workerMain polls a task message,
 * tav_Panorama4MT_handle turns it into a result message, the task is released and the result goes
 * onto the second queue. Task messages are filled by the init functions before they are queued,
 * result messages inside handle. The state word orders the calls: init, run, requestStop, join,
 * after which run is allowed again. Failures never travel in the results; they collect in two
 * atomic words that the owner empties.
 */
#include "velti_scope/tav_panorama4_mt.h"

#include <cstring>

#include "canvas_kernels/tav_panorama4_image_records.h"
#include "foundation/tav_status.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/stitch/tav_panorama4_stitcher.h"

namespace {

// The target is null after any failure and for an empty array, so no caller sees an unset pointer.
// A null source is an error only when count is positive.
template <typename T>
uint32_t copyArray(tav_Environment* heap, T** dst, const T* src, int32_t count) {
  *dst = nullptr;
  if (count <= 0) return TAV_OK;
  if (!src) return TAV_E_INVALID_ARG;
  *dst = static_cast<T*>(tav_Heap2_malloc(heap, (uint32_t)(sizeof(T) * (uint32_t)count)));
  if (!*dst) return TAV_E_NO_MEMORY;
  std::memcpy(*dst, src, sizeof(T) * (size_t)count);
  return TAV_OK;
}

// The frames held for a task go with its result (same heap).
void moveHeld(tav_Panorama4MTTask* result, tav_Panorama4MTTask* task) {
  // Only pointers move. The task's fields are cleared because workerMain releases the task while
  // the result lives on, and the arrays must have one owner. The result's own fields are
  // overwritten without a free, so it has to be a fresh message.
  result->heldCount = task->heldCount;
  result->heldIds = task->heldIds;
  result->heldImages = task->heldImages;
  task->heldCount = 0;
  task->heldIds = nullptr;
  task->heldImages = nullptr;
}

// Unsigned arithmetic wraps modulo 2^32. s * s + s is even for every s, so the new value is always
// odd: 2 gives 7, 7 gives 57. The lowest bit therefore carries no randomness, and redrawOrder
// shifts the low five bits away before using the value.
inline uint32_t step(uint32_t s) { return s * s + s + 1u; }

// A redraw is stale once the owner asked for a newer one.
bool stale(const tav_Panorama4RedrawTask& t) {
  // A negative generation or a missing counter switches the check off, and such a redraw is always
  // drawn.
  if (t.generation < 0 || !t.currentGeneration) return false;
  // The counter can change on another thread while the task waits, hence the atomic load. Any
  // difference counts as stale, not just a higher number.
  return t.generation != __atomic_load_n(t.currentGeneration, __ATOMIC_ACQUIRE);
}

// Both clears run even if the first one fails; the statuses are combined.
uint32_t clearCanvas(tav_Panorama4Stitcher* st) {
  uint32_t s = tav_Panorama4Image_clear(st->canvas);
  return s | tav_Panorama4Stitcher_clear(st);
}

uint32_t drawAll(tav_Panorama4MTTask* task) {
  tav_Panorama4RedrawTask& t = task->redraw;
  // Tested before the clear, so a stale redraw leaves the canvas as it was. It is tested only
  // once: a redraw that has begun runs to its end. The result message is still made by handle.
  if (stale(t) || !t.stitcher) return TAV_OK;  // a newer redraw follows
  uint32_t st = clearCanvas(t.stitcher);
  if (task->kind == TAV_P4TASK_REDRAW) {
    for (int32_t k = 0; k < t.count; ++k) st |= tav_Panorama4Stitcher_stitch(t.stitcher, t.images[k], &t.motions[k], 1);
    return st;
  }
  if (t.count <= 0) return st;
  int32_t* order = static_cast<int32_t*>(tav_Heap2_malloc(task->heap, (uint32_t)(4u * (uint32_t)t.count)));
  if (!order) return st | TAV_E_NO_MEMORY;
  // The order changes with the generations, so which of two overlapping shots is drawn first, and
  // which one may be marked, varies between redraws.
  tav_Panorama4MT_redrawOrder(order, t.count, t.generation, t.eraseGeneration);
  for (int32_t i = 0; i < t.count; ++i) {
    const int32_t k = order[i];
    st |= tav_Panorama4Stitcher_stitch(t.stitcher, t.images[k], &t.motions[k], 1);
    // Only state 0 turns into 1; other states stay as the owner set them. The states are the
    // message's own copy, so the owner learns of the marks only through the result.
    if (t.stitcher->newCellCount == 0 && t.states[k] == 0) t.states[k] = 1;  // mark for erasure
  }
  tav_Heap2_free(task->heap, order);
  return st;
}

void* workerMain(void* arg) {
  auto* mt = static_cast<tav_Panorama4MT*>(arg);
  for (;;) {
    auto* task = static_cast<tav_Panorama4MTTask*>(tav_LinkedBlockingQueue_pollMillis(mt->taskQueue, mt->pollMillis));
    if (!task) {
      // An idle worker wakes after each pollMillis, so with the value 10 a stop request is noticed
      // after about 10 ms without tasks.
      if (tav_AtomicInt32_get(&mt->state) == TAV_P4MT_STOP_REQUESTED) break;
      continue;
    }
    // Copied now because the task is released before the kind is needed again.
    const uint32_t kind = task->kind;
    tav_Panorama4MTTask* result = nullptr;
    uint32_t st = tav_Panorama4MT_handle(task, &result);
    // Released before the result is posted, so a result must not point into its task; that is why
    // handle copies or moves the arrays.
    tav_Panorama4MTTask_release(task);
    ++mt->handled;
    // These three kinds owe the owner exactly one result. Other kinds may end without one and are
    // not counted as lost.
    const bool answered = kind == TAV_P4TASK_STITCH || kind == TAV_P4TASK_REDRAW || kind == TAV_P4TASK_REDRAW_ERASE;
    if (result && !tav_LinkedBlockingQueue_put(mt->resultQueue, result)) {
      // A result the owner can never take counts as one that could not be made.
      tav_Panorama4MTTask_release(result);
      result = nullptr;
      st |= TAV_E_INVALID_STATE;
    }
    // Reached both when handle made no result and when the put failed, so a task adds at most one
    // to the count.
    if (!result && answered) tav_AtomicInt32_getAndIncrement(&mt->lostResults);
    // The thread goes on after a failed task; the owner reads the failure.
    if (st != TAV_OK) {
      // The OR is built from compare-and-set. If the owner takes and clears the word between the
      // read and the write, the exchange fails and the loop starts again from the new value, so
      // cleared bits do not come back.
      int32_t old = tav_AtomicInt32_get(&mt->failures);
      while (!tav_AtomicInt32_compareAndSet(&mt->failures, old, (int32_t)((uint32_t)old | st)))
        old = tav_AtomicInt32_get(&mt->failures);
    }
  }
  // Set after the last put, so an owner that sees 1 knows that no further result will arrive.
  tav_AtomicInt32_set(&mt->finished, 1);
  return nullptr;
}

}  // namespace

extern "C" {

// The memset leaves both queue pointers null; the state set here makes run refuse until init has
// supplied them.
uint32_t tav_construct_Panorama4MT(tav_Panorama4MT* mt, tav_Environment* heap) {
  if (!mt) return TAV_E_INVALID_ARG;
  std::memset(mt, 0, sizeof *mt);
  mt->heap = heap;
  mt->pollMillis = 10;
  tav_AtomicInt32_init(&mt->state, TAV_P4MT_CONSTRUCTED);
  tav_AtomicInt32_init(&mt->finished, 0);
  tav_AtomicInt32_init(&mt->failures, 0);
  tav_AtomicInt32_init(&mt->lostResults, 0);
  return tav_construct_Thread(&mt->thread, heap);
}

// The thread is stopped and joined before its object is destroyed. When nothing runs, the stop
// does nothing.
uint32_t tav_destruct_Panorama4MT(tav_Panorama4MT* mt) {
  if (!mt) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4MT_stop(mt);
  return st | tav_destruct_Thread(&mt->thread);
}

// The queues are borrowed and must outlive the thread. Call this only while no thread runs: it
// overwrites the state, and requestStop acts only on a running one.
uint32_t tav_Panorama4MT_init(tav_Panorama4MT* mt, tav_LinkedBlockingQueue* taskQueue,
                              tav_LinkedBlockingQueue* resultQueue) {
  if (!mt || !taskQueue || !resultQueue) return TAV_E_INVALID_ARG;
  mt->taskQueue = taskQueue;
  mt->resultQueue = resultQueue;
  tav_AtomicInt32_set(&mt->state, TAV_P4MT_INITIALISED);
  return TAV_OK;
}

uint32_t tav_Panorama4MT_run(tav_Panorama4MT* mt) {
  if (!mt) return TAV_E_INVALID_ARG;
  const int32_t s = tav_AtomicInt32_get(&mt->state);
  // Leaves the initialised and the stopped state, so a joined worker can be started again on the
  // same queues.
  if (s == TAV_P4MT_CONSTRUCTED || s == TAV_P4MT_RUNNING || s == TAV_P4MT_STOP_REQUESTED) return TAV_E_INVALID_STATE;
  // Cleared before the start, or isFinished would still report the previous run. The failure words
  // are not reset; they carry over until they are taken.
  tav_AtomicInt32_set(&mt->finished, 0);
  mt->handled = 0;
  // Running before the thread starts, so that a stop right after run is seen.
  tav_AtomicInt32_set(&mt->state, TAV_P4MT_RUNNING);
  const uint32_t st = tav_Thread_start(&mt->thread, workerMain, mt);
  // Going back to the earlier state keeps a later stop from joining a thread that never started.
  if (st != TAV_OK) tav_AtomicInt32_set(&mt->state, s);
  return st;
}

int32_t tav_Panorama4MT_requestStop(tav_Panorama4MT* mt) {
  if (!mt) return 0;
  // The exchange succeeds only from the running state, so a late request cannot disturb a stopped
  // or unstarted worker. A repeated request changes nothing and still returns 1.
  tav_AtomicInt32_compareAndSet(&mt->state, TAV_P4MT_RUNNING, TAV_P4MT_STOP_REQUESTED);
  return tav_AtomicInt32_get(&mt->state) == TAV_P4MT_STOP_REQUESTED;
}

// A null worker counts as finished, so a loop that waits for the end does not hang on it.
int32_t tav_Panorama4MT_isFinished(tav_Panorama4MT* mt) { return mt ? tav_AtomicInt32_get(&mt->finished) : 1; }

uint32_t tav_Panorama4MT_join(tav_Panorama4MT* mt) {
  if (!mt) return TAV_E_INVALID_ARG;
  // After a join the state is stopped, so a second join returns here and does not touch the
  // thread.
  if (tav_AtomicInt32_get(&mt->state) != TAV_P4MT_STOP_REQUESTED) return TAV_OK;
  const uint32_t st = tav_Thread_join(&mt->thread);
  tav_AtomicInt32_set(&mt->state, TAV_P4MT_STOPPED);
  return st;
}

uint32_t tav_Panorama4MT_stop(tav_Panorama4MT* mt) {
  if (!mt) return TAV_E_INVALID_ARG;
  if (!tav_Panorama4MT_requestStop(mt)) return TAV_OK;
  return tav_Panorama4MT_join(mt);
}

// Each word is swapped with 0 in one step, so an update that arrives meanwhile is kept for the
// next call. The two words are taken separately: a lost result may show up in one call and its
// status in the next.
uint32_t tav_Panorama4MT_takeFailures(tav_Panorama4MT* mt, uint32_t* status, int32_t* lostResults) {
  if (!mt || !status || !lostResults) return TAV_E_INVALID_ARG;
  *status = (uint32_t)tav_AtomicInt32_getAndSet(&mt->failures, 0);
  *lostResults = tav_AtomicInt32_getAndSet(&mt->lostResults, 0);
  return TAV_OK;
}

void tav_Panorama4MT_redrawOrder(int32_t* order, int32_t count, int32_t generation, int32_t eraseGeneration) {
  // The loop below steps the generator count times before the first draw, so count shapes the
  // order as well as the two generations.
  uint32_t s = ((uint32_t)generation | ((uint32_t)eraseGeneration << 15)) * 123456789u + 12345u;
  // order doubles as the list of entries left; the drawn entries go to the
  // front in drawing order.
  for (int32_t i = 0; i < count; ++i) {
    order[i] = i;
    s = step(s);
  }
  for (int32_t done = 0; done < count; ++done) {
    const uint32_t r = (uint32_t)(count - done);
    // idx lies between done and count - 1. For both generations 0 and count 2, the seed 12345
    // becomes 2916277413 after two steps; shifted right by five it is 91133669, which is odd, so
    // idx is 1 and the order is 1, 0.
    const int32_t idx = done + (int32_t)((s >> 5) % r);
    const int32_t k = order[idx];
    // Shifting instead of swapping keeps the entries left in ascending order: 0 1 2 3 with idx 2
    // becomes 2 0 1 3. The ranges overlap, hence memmove; with idx equal to done nothing moves.
    std::memmove(order + done + 1, order + done, sizeof(int32_t) * (size_t)(idx - done));
    order[done] = k;
    s = step(s);
  }
}

// The task stays the caller's to release; a result, if there is one, passes to the caller.
uint32_t tav_Panorama4MT_handle(tav_Panorama4MTTask* task, tav_Panorama4MTTask** result) {
  if (!task || !result) return TAV_E_INVALID_ARG;
  *result = nullptr;
  switch (task->kind) {
    case TAV_P4TASK_SG_ADD_IMAGE:
    case TAV_P4TASK_SOLVE_MILSM:
      return tav_Panorama4MTTask_runEngineTask(task, result);
    case TAV_P4TASK_STITCH: {
      tav_Panorama4StitchTask& t = task->stitch;
      uint32_t st = t.stitcher ? tav_Panorama4Stitcher_stitch(t.stitcher, t.image, &t.motion, 1) : TAV_E_INVALID_ARG;
      // The result is made even when the stitch failed, since it also takes the held frames back
      // to the owner.
      tav_Panorama4MTTask* out = tav_Panorama4MTTask_create(task->heap);
      if (!out) return st | TAV_E_NO_MEMORY;
      tav_Panorama4MTTask_initStitchResult(out);
      moveHeld(out, task);
      *result = out;
      return st;
    }
    case TAV_P4TASK_REDRAW:
    case TAV_P4TASK_REDRAW_ERASE: {
      uint32_t st = drawAll(task);
      tav_Panorama4MTTask* out = tav_Panorama4MTTask_create(task->heap);
      if (!out) return st | TAV_E_NO_MEMORY;
      const tav_Panorama4RedrawTask& t = task->redraw;
      // A result whose arrays cannot be copied is still posted (with no
      // states), so that the owner's count of tasks in flight drops.
      st |= task->kind == TAV_P4TASK_REDRAW
                ? tav_Panorama4MTTask_initRedrawResult(out)
                : tav_Panorama4MTTask_initRedrawWithEraseResult(out, t.count, t.ids, t.states, t.eraseGeneration);
      moveHeld(out, task);
      *result = out;
      return st;
    }
    // Unknown kinds, and result kinds queued by mistake, are dropped without an error or a result.
    default:
      return TAV_OK;
  }
}

uint32_t tav_Panorama4MTTask_initStitchTask(tav_Panorama4MTTask* msg, tav_Panorama4Stitcher* stitcher,
                                            tav_Image* image, const tav_Mvec8Real* motion) {
  if (!msg || !motion) return TAV_E_INVALID_ARG;
  msg->kind = TAV_P4TASK_STITCH;
  msg->stitch.stitcher = stitcher;
  msg->stitch.image = image;
  // The motion is copied, but the stitcher and the image are only pointed to and must stay valid
  // until the task is handled.
  msg->stitch.motion = *motion;
  return TAV_OK;
}

uint32_t tav_Panorama4MTTask_holdImages(tav_Panorama4MTTask* msg, int32_t count, const int32_t* ids,
                                         tav_Image* const* images) {
  if (!msg || count < 0 || (count > 0 && (!ids || !images))) return TAV_E_INVALID_ARG;
  int32_t n = 0;
  for (int32_t k = 0; k < count; ++k) n += images[k] ? 1 : 0;
  uint32_t st = TAV_OK;
  if (n > 0) {
    int32_t* heldIds = nullptr;
    tav_Image** heldImages = nullptr;
    // These copies serve to allocate n entries; the loop below writes the right ones. With ids 7,
    // 8, 9 and a null second image, n is 2, the copy holds 7, 8 and the loop turns it into 7, 9.
    st |= copyArray(msg->heap, &heldIds, ids, n);
    st |= copyArray(msg->heap, &heldImages, const_cast<tav_Image**>(images), n);
    if (tav_failed(st)) {
      tav_Heap2_free(msg->heap, heldIds);
      tav_Heap2_free(msg->heap, heldImages);
      return st;
    }
    n = 0;
    for (int32_t k = 0; k < count; ++k) {
      if (!images[k]) continue;
      heldIds[n] = ids[k];
      heldImages[n++] = images[k];
    }
    // The old arrays go only once the new ones are complete, so a failed call leaves the message's
    // earlier list intact.
    tav_Heap2_free(msg->heap, msg->heldIds);
    tav_Heap2_free(msg->heap, msg->heldImages);
    msg->heldIds = heldIds;
    msg->heldImages = heldImages;
  }
  msg->heldCount = n;
  return st;
}

uint32_t tav_Panorama4MTTask_initStitchResult(tav_Panorama4MTTask* msg) {
  if (!msg) return TAV_E_INVALID_ARG;
  msg->kind = TAV_P4TASK_STITCH_RESULT;
  return TAV_OK;
}

uint32_t tav_Panorama4MTTask_initRedrawResult(tav_Panorama4MTTask* msg) {
  if (!msg) return TAV_E_INVALID_ARG;
  msg->kind = TAV_P4TASK_REDRAW_RESULT;
  return TAV_OK;
}

uint32_t tav_Panorama4MTTask_initRedrawWithEraseTask(tav_Panorama4MTTask* msg, tav_Panorama4Stitcher* stitcher,
                                                     int32_t count, const int32_t* ids, tav_Image* const* images,
                                                     const tav_Mvec8Real* motions, const int32_t* states,
                                                     int32_t generation, const int32_t* currentGeneration,
                                                     int32_t eraseGeneration) {
  if (!msg || count < 0) return TAV_E_INVALID_ARG;
  msg->kind = TAV_P4TASK_REDRAW_ERASE;
  tav_Panorama4RedrawTask& t = msg->redraw;
  t.stitcher = stitcher;
  t.generation = generation;
  t.currentGeneration = currentGeneration;
  t.eraseGeneration = eraseGeneration;
  uint32_t st = copyArray(msg->heap, &t.ids, ids, count);
  st |= copyArray(msg->heap, &t.images, const_cast<tav_Image**>(images), count);
  st |= copyArray(msg->heap, &t.motions, motions, count);
  st |= copyArray(msg->heap, &t.states, states, count);
  // If one copy failed, the count of 0 keeps drawAll from indexing a missing array.
  t.count = tav_failed(st) ? 0 : count;
  return st;
}

uint32_t tav_Panorama4MTTask_initRedrawTask(tav_Panorama4MTTask* msg, tav_Panorama4Stitcher* stitcher,
                                            int32_t count, tav_Image* const* images,
                                            const tav_Mvec8Real* motions, int32_t generation,
                                            const int32_t* currentGeneration) {
  if (!msg || count < 0) return TAV_E_INVALID_ARG;
  msg->kind = TAV_P4TASK_REDRAW;
  tav_Panorama4RedrawTask& t = msg->redraw;
  t.stitcher = stitcher;
  t.generation = generation;
  t.currentGeneration = currentGeneration;
  // The plain redraw draws in the order given and reads neither this value nor ids and states.
  t.eraseGeneration = 0;
  uint32_t st = copyArray(msg->heap, &t.images, const_cast<tav_Image**>(images), count);
  st |= copyArray(msg->heap, &t.motions, motions, count);
  t.count = tav_failed(st) ? 0 : count;
  return st;
}

uint32_t tav_Panorama4MTTask_initRedrawWithEraseResult(tav_Panorama4MTTask* msg, int32_t count, const int32_t* ids,
                                                       const int32_t* states, int32_t eraseGeneration) {
  if (!msg || count < 0) return TAV_E_INVALID_ARG;
  msg->kind = TAV_P4TASK_REDRAW_ERASE_RESULT;
  tav_Panorama4RedrawEraseResult& r = msg->redrawResult;
  r.eraseGeneration = eraseGeneration;
  // Copied because the task's arrays do not outlive the task, which the worker releases before it
  // posts this message.
  uint32_t st = copyArray(msg->heap, &r.ids, ids, count);
  st |= copyArray(msg->heap, &r.states, states, count);
  r.count = tav_failed(st) ? 0 : count;
  return st;
}

}  // extern "C"
