// Frame intake, shot decision, result draining and flushing of the worker.
#include <cstdlib>
#include <cstring>

#include "foundation/tav_array_list_steps.h"
#include "foundation/tav_status.h"
#include "softgyro/tav_softgyro_util.h"
#include "velti_scope/projection/tav_panorama4_util.h"
#include "velti_scope/tav_panorama4_internal.h"

using namespace tav_p4obj;
using tav_list::eraseInPlace;
using tav_list::reserveOne;

namespace {

int32_t velocity(const tav_Panorama4* o) {
  return o->shiftRing[0] + o->shiftRing[1] + o->shiftRing[2] + o->shiftRing[3];
}

// Hands back the frames fetched for a task.
uint32_t releaseHeld(tav_Panorama4* o, int32_t count, const int32_t* ids, tav_Image* const* images) {
  uint32_t st = TAV_OK;
  for (int32_t k = 0; k < count; ++k)
    if (images[k]) st |= tav_Panorama4ImageListManager_release(&o->canvasImages, images[k], ids[k]);
  return st;
}

bool isHeld(const tav_Panorama4* o, int32_t id) {
  const int32_t* held = static_cast<const int32_t*>(o->heldFrameIds.data);
  for (int32_t k = 0; k < o->heldFrameIds.size; ++k)
    if (held[k] == id) return true;
  return false;
}

// Records the frames a task holds until its result is handled; all or
// nothing.
uint32_t noteHeld(tav_Panorama4* o, const tav_Panorama4MTTask* msg) {
  tav_ArrayList* l = &o->heldFrameIds;
  for (int32_t k = 0; k < msg->heldCount; ++k) {
    if (tav_failed(reserveOne(l))) {
      l->size -= k;  // the ids noted so far were the last entries
      return TAV_E_NO_MEMORY;
    }
    tav_ArrayList_add(l, &msg->heldIds[k]);  // room was made
  }
  return TAV_OK;
}

void forgetHeld(tav_Panorama4* o, const tav_Panorama4MTTask* msg) {
  tav_ArrayList* l = &o->heldFrameIds;
  for (int32_t k = 0; k < msg->heldCount; ++k) {
    const int32_t* held = static_cast<const int32_t*>(l->data);
    for (int32_t i = l->size - 1; i >= 0; --i)
      if (held[i] == msg->heldIds[k]) {
        eraseInPlace(l, i);
        break;
      }
  }
}

// Hands back the frames a message holds and frees it.
uint32_t releaseMessage(tav_Panorama4* o, tav_Panorama4MTTask* msg) {
  uint32_t st = releaseHeld(o, msg->heldCount, msg->heldIds, msg->heldImages);
  forgetHeld(o, msg);
  st |= tav_destruct_Panorama4MTTask(msg);
  tav_Heap2_free(msg->heap, msg);
  return st;
}

// Puts a task whose frames are noted on the worker's queue and counts it in
// flight. A task that cannot be queued is released with its frames.
uint32_t queueTask(tav_Panorama4* o, tav_Panorama4MTTask* msg) {
  if (tav_LinkedBlockingQueue_put(o->taskQueue, msg)) {
    ++o->tasksInFlight;
    return TAV_OK;
  }
  return TAV_E_INVALID_STATE | releaseMessage(o, msg);
}

// Makes a task message holding the given frames, noted until its result is
// handled; null and the status when it cannot be made (the frames are then
// handed back).
tav_Panorama4MTTask* heldMessage(tav_Panorama4* o, int32_t count, const int32_t* ids, tav_Image* const* images,
                                 uint32_t* status) {
  tav_Panorama4MTTask* msg = tav_Panorama4MTTask_create(o->heap);
  uint32_t st = msg ? tav_Panorama4MTTask_holdImages(msg, count, ids, images) : TAV_E_NO_MEMORY;
  if (!tav_failed(st)) st |= noteHeld(o, msg);
  if (tav_failed(st)) {
    // Nothing was noted: the frames go back through the caller's arrays.
    st |= releaseHeld(o, count, ids, images);
    tav_Panorama4MTTask_release(msg);
    msg = nullptr;
  }
  *status = st;
  return msg;
}

// Acts on one result message, hands back the frames its task held, and
// frees it.
uint32_t acceptResult(tav_Panorama4* o, tav_Panorama4MTTask* msg) {
  uint32_t st = TAV_OK;
  switch (msg->kind) {
    case TAV_P4TASK_SG_ADD_IMAGE_RESULT:
      st |= tav_Panorama4Engine_acceptSGAddImageResult(&o->engine, msg);
      break;
    case TAV_P4TASK_SOLVE_MILSM_RESULT:
      st |= tav_Panorama4Engine_acceptSolveMiLsmResult(&o->engine, msg);
      break;
    case TAV_P4TASK_STITCH_RESULT:
    case TAV_P4TASK_REDRAW_RESULT:
      --o->tasksInFlight;
      break;
    case TAV_P4TASK_REDRAW_ERASE_RESULT: {
      const tav_Panorama4RedrawEraseResult& r = msg->redrawResult;
      if (r.eraseGeneration == o->eraseGeneration) {
        const int32_t n = shotCount(o);
        int32_t at = 0;
        for (int32_t i = 0; i < r.count && n > 0; ++i) {
          for (int32_t t = 0; t < n; ++t) {
            const int32_t k = (at + t) % n;
            if (ids(o)[k] == r.ids[i]) {
              states(o)[k] = r.states[i];
              at = k;
              break;
            }
          }
        }
      }
      --o->tasksInFlight;
      break;
    }
    default:
      break;
  }
  return st | releaseMessage(o, msg);
}

// Failures of the worker's tasks and results it could not post.
uint32_t takeWorkerFailures(tav_Panorama4* o) {
  if (!o->worker) return TAV_OK;
  uint32_t failures = 0;
  int32_t lost = 0;
  tav_Panorama4MT_takeFailures(o->worker, &failures, &lost);
  o->tasksInFlight -= lost;
  if (o->tasksInFlight < 0) o->tasksInFlight = 0;
  return failures;
}

// Removes entry k of the four shot lists.
uint32_t eraseShot(tav_Panorama4* o, int32_t k) {
  uint32_t st = eraseInPlace(&o->imageIdList, k);
  st |= eraseInPlace(&o->motionIdList, k);
  st |= eraseInPlace(&o->imageStateList, k);
  return st | eraseInPlace(&o->imageUseList, k);
}

// Records a shot in the four lists and both image list managers, all or
// nothing: a failed append undoes the others, so the lists stay equal.
uint32_t storeShot(tav_Panorama4* o, tav_Image* frame, int32_t id, int32_t state, int32_t use) {
  tav_Panorama4MotionId mid;
  std::memset(&mid, 0, sizeof mid);
  uint32_t st = tav_Panorama4Engine_getCurMotionId(&o->engine, &mid);
  tav_ArrayList* lists[4] = {&o->imageIdList, &o->motionIdList, &o->imageStateList, &o->imageUseList};
  for (tav_ArrayList* l : lists)
    if (tav_failed(reserveOne(l))) return st | TAV_E_NO_MEMORY;
  uint32_t s1 = tav_Panorama4ImageListManager_add(&o->sourceImages, id, frame);
  if (tav_failed(s1)) return st | s1;
  const uint32_t s2 = tav_Panorama4ImageListManager_add(&o->canvasImages, id, frame);
  if (tav_failed(s2)) {
    tav_Panorama4ImageListManager_erase(&o->sourceImages, id);
    return st | s2;
  }
  const void* values[4] = {&id, &mid, &state, &use};
  for (int i = 0; i < 4; ++i) st |= tav_ArrayList_add(lists[i], values[i]);  // room was made
  return st | s1 | s2;
}

uint32_t queueRedraw(tav_Panorama4* o) {
  uint32_t st = TAV_OK;
  const bool erase = flag0(o, TAV_P4_F0_REDRAW_WITH_ERASE);
  if (erase) {
    for (int32_t k = shotCount(o) - 1; k >= 0; --k) {
      if (states(o)[k] != TAV_P4_SHOT_ERASE) continue;
      const int32_t id = ids(o)[k];
      // A task in flight still draws this frame: the shot stays marked and
      // goes with a later redraw.
      if (isHeld(o, id)) continue;
      st |= tav_Panorama4ImageListManager_erase(&o->sourceImages, id);
      st |= tav_Panorama4ImageListManager_erase(&o->canvasImages, id);
      st |= eraseShot(o, k);
      ++o->eraseGeneration;
    }
  }
  const int32_t n = shotCount(o);
  const uint32_t un = (uint32_t)(n > 0 ? n : 1);
  auto* images = static_cast<tav_Image**>(tav_Heap2_malloc(o->heap, (uint32_t)sizeof(tav_Image*) * un));
  auto* motions = static_cast<tav_Mvec8Real*>(tav_Heap2_malloc(o->heap, (uint32_t)sizeof(tav_Mvec8Real) * un));
  auto* idArr = static_cast<int32_t*>(tav_Heap2_malloc(o->heap, 4u * un));
  auto* stateArr = static_cast<int32_t*>(tav_Heap2_malloc(o->heap, 4u * un));
  auto release = [&] {
    tav_Heap2_free(o->heap, images);
    tav_Heap2_free(o->heap, motions);
    tav_Heap2_free(o->heap, idArr);
    tav_Heap2_free(o->heap, stateArr);
  };
  if (!images || !motions || !idArr || !stateArr) {
    release();
    return st | TAV_E_NO_MEMORY;
  }
  for (int32_t k = 0; k < n; ++k) {
    images[k] = nullptr;
    st |= tav_Panorama4ImageListManager_get(&o->canvasImages, &images[k], ids(o)[k]);
    tav_Mvec8Real m;
    st |= tav_Panorama4Engine_getMotion(&o->engine, &m, &motionIds(o)[k]);
    st |= toCanvasScale(o, &motions[k], &m);
    idArr[k] = ids(o)[k];
    stateArr[k] = states(o)[k];
  }
  uint32_t hold = TAV_OK;
  tav_Panorama4MTTask* msg = heldMessage(o, n, idArr, images, &hold);
  if (!msg) {
    release();
    return st | hold;
  }
  const int32_t gen = o->engine.param.refineGeneration;
  uint32_t mk = erase ? tav_Panorama4MTTask_initRedrawWithEraseTask(msg, &o->stitcher, n, idArr, images, motions,
                                                                    stateArr, gen, &o->redrawGeneration,
                                                                    o->eraseGeneration)
                      : tav_Panorama4MTTask_initRedrawTask(msg, &o->stitcher, n, images, motions, gen,
                                                           &o->redrawGeneration);
  release();
  if (tav_failed(mk)) return st | mk | releaseMessage(o, msg);
  // The worker compares the task's generation with this one: it is set
  // before the task can be taken, and taken back when the task never went.
  const int32_t before = o->redrawGeneration;
  __atomic_store_n(&o->redrawGeneration, gen, __ATOMIC_RELEASE);
  const uint32_t queued = queueTask(o, msg);
  if (tav_failed(queued)) __atomic_store_n(&o->redrawGeneration, before, __ATOMIC_RELEASE);
  return st | queued;
}

}  // namespace

extern "C" {

uint32_t tav_Panorama4_acceptTaskResults(tav_Panorama4* o) {
  if (!o) return TAV_E_INVALID_ARG;
  uint32_t st = TAV_OK;
  if (!o->resultQueue) return st;
  while (void* m = tav_LinkedBlockingQueue_poll(o->resultQueue)) st |= acceptResult(o, static_cast<tav_Panorama4MTTask*>(m));
  return st | takeWorkerFailures(o);
}

uint32_t tav_Panorama4_flushWorker(tav_Panorama4* o) {
  if (!o) return TAV_E_INVALID_ARG;
  if (!o->worker) return TAV_OK;
  uint32_t st = TAV_OK;
  if (tav_Panorama4MT_requestStop(o->worker)) {
    // Drain while the worker finishes its queue: it may wait in a put on a
    // full result queue, so joining first could wait forever.
    while (!tav_Panorama4MT_isFinished(o->worker)) {
      if (void* m = tav_LinkedBlockingQueue_pollMillis(o->resultQueue, 2))
        st |= acceptResult(o, static_cast<tav_Panorama4MTTask*>(m));
    }
    st |= tav_Panorama4MT_join(o->worker);
  }
  st |= tav_Panorama4_acceptTaskResults(o);
  // Tasks queued while no thread ran (a worker that was never started, or
  // whose thread failed to start) are handled here.
  while (void* m = tav_LinkedBlockingQueue_poll(o->taskQueue)) {
    auto* task = static_cast<tav_Panorama4MTTask*>(m);
    tav_Panorama4MTTask* result = nullptr;
    st |= tav_Panorama4MT_handle(task, &result);
    tav_Panorama4MTTask_release(task);
    if (result) st |= acceptResult(o, result);
  }
  return st;
}

}  // extern "C"

namespace {

// Colours of the guide mark: searching, and a shot target reached.
constexpr uint8_t kMarkSearching[3] = {255, 128, 128};
constexpr uint8_t kMarkOnTarget[3] = {255, 128, 255};

void setMark(tav_Panorama4* o, const uint8_t (&c)[3]) {
  o->markColor[0] = c[0], o->markColor[1] = c[1], o->markColor[2] = c[2];
}

// The frame-centre velocity from the last two engine outputs, kept in the
// object's ring of the last four shifts.
int32_t trackVelocity(tav_Panorama4* o, uint32_t* st) {
  tav_Mvec8Real cur;
  *st |= tav_Panorama4Engine_outputMvec(&o->engine, &cur);
  tav_Mvec8Real prevInv;
  tav_Mvec8Real_inv(&prevInv, &o->prevMotion);
  tav_Mvec8Real_mult(&o->frameMotion, &cur, &prevInv);
  o->prevMotion = cur;
  const int32_t cx = o->width * 16384, cy = o->height * 16384;
  int32_t x = cx, y = cy;
  *st |= tav_Mvec8Real_trans2DF32(&o->frameMotion, &x, &y, cx, cy);
  const int64_t dist = std::llabs((int64_t)cx - x) + std::llabs((int64_t)cy - y);
  o->shiftRing[o->frameCount & 3] = (int32_t)(dist / (o->width > o->height ? o->width : o->height));
  return velocity(o);
}

// The engine's detection of the frame (told whether the camera moves and
// whether the frame is forced), its motion into *cur and its status bits.
uint32_t detectFrame(tav_Panorama4* o, tav_Image* frame, int32_t idIn, int32_t v, tav_Mvec8Real* cur) {
  tav_Panorama4EngineParam& p = o->engine.param;
  if (flag1(o, TAV_P4_F1_MOTIONLESS_GATE)) {
    if (o->motionlessThreshold > v)
      p.engineFlags = (uint8_t)(p.engineFlags & ~TAV_P4ENGINE_FLAG_MOVING);
    else
      p.engineFlags = (uint8_t)(p.engineFlags | TAV_P4ENGINE_FLAG_MOVING);
  }
  p.forced = idIn > 0 ? 1 : 0;
  uint32_t st = tav_Panorama4Engine_detectMotion(&o->engine, frame);
  st |= tav_Panorama4Engine_outputMvec(&o->engine, cur);
  o->status |= p.engineStatus;
  if (o->engine.version == 1 && o->frameCount > 3) {
    if (o->movingThreshold >= v)
      o->status &= ~TAV_P4_STATUS_TOO_FAST;
    else
      o->status |= TAV_P4_STATUS_TOO_FAST;
  }
  return st;
}

// The shot stored by the previous call is stitched now, with the motion
// refined by this frame's detection. False when the call must end here.
bool stitchPending(tav_Panorama4* o, uint32_t* st) {
  const int32_t k = indexOf(o, o->pendingStitchId);
  if (k < 0) {
    *st |= TAV_ERROR;
    return false;
  }
  tav_Mvec8Real m, mc;
  *st |= tav_Panorama4Engine_getMotion(&o->engine, &m, &motionIds(o)[k]);
  tav_Image* img = nullptr;
  *st |= tav_Panorama4ImageListManager_get(&o->canvasImages, &img, o->pendingStitchId);
  *st |= toCanvasScale(o, &mc, &m);
  uint32_t hold = TAV_OK;
  tav_Panorama4MTTask* msg = heldMessage(o, 1, &o->pendingStitchId, &img, &hold);
  if (!msg) {
    *st |= hold;
    return false;
  }
  *st |= tav_Panorama4MTTask_initStitchTask(msg, &o->stitcher, img, &mc);
  // A stitch that cannot be queued stays pending for the next frame.
  const uint32_t queued = queueTask(o, msg);
  if (tav_failed(queued)) {
    *st |= queued;
    return false;
  }
  o->pendingStitchId = -1;
  return true;
}

// Whether the frame becomes a shot: forced, the first, on a guide target,
// or far enough from every shot; otherwise the engine's verdict decides.
// Sets the status bits and the guide mark on the way.
bool decideShot(tav_Panorama4* o, int32_t idIn, int32_t v, const tav_Mvec8Real& cur, uint32_t* st) {
  const tav_Panorama4EngineParam& p = o->engine.param;
  bool store = false, verdict = false;
  const bool still = o->motionlessThreshold > v;
  if (idIn > 0) {
    store = true;
  } else if (idIn < 0) {
    verdict = true;
  } else if (p.decision == TAV_P4ENGINE_DECISION_SKIP) {
    store = false;
  } else if (shotCount(o) == 0) {
    o->status |= TAV_P4_STATUS_TARGET;
    store = true;
  } else if (o->guideMode >= 0) {
    setMark(o, kMarkSearching);
    int32_t hit = 0;
    *st |= tav_Panorama4Guide_update(&o->guide, &hit, &cur, still ? 0 : 1);
    if (!hit) {
      verdict = true;
    } else {
      o->status |= TAV_P4_STATUS_TARGET;
      setMark(o, kMarkOnTarget);
      if (still) {
        store = true;
      } else {
        o->status |= TAV_P4_STATUS_TOO_FAST;
        verdict = true;
      }
    }
  } else {
    const uint32_t model = trackingModel(o);
    bool anyNear = false, allFar = true;
    tav_Mvec8Real identity;
    tav_Mvec8Real_setIdentity(&identity);
    for (int32_t k = 0; k < shotCount(o); ++k) {
      tav_Mvec8Real m, inv, rel;
      *st |= tav_Panorama4Engine_getMotion(&o->engine, &m, &motionIds(o)[k]);
      tav_Mvec8Real_inv(&inv, &m);
      tav_Mvec8Real_mult(&rel, &cur, &inv);
      int32_t nearK = 0, within = 0;
      *st |= tav_Panorama4Util_calcDistance2(&nearK, &rel, &identity, (int32_t)model, o->width, o->height,
                                             o->useThreshold, p.angleOfView);
      *st |= tav_Panorama4Util_calcDistance2(&within, &rel, &identity, (int32_t)model, o->width, o->height,
                                             15 * o->useThreshold, p.angleOfView);
      anyNear = anyNear || nearK;
      allFar = allFar && !within;
    }
    setMark(o, kMarkSearching);
    if (anyNear) {
      verdict = true;
    } else if (allFar) {
      o->status |= TAV_P4_STATUS_FAR;
      verdict = true;
    } else {
      setMark(o, kMarkOnTarget);
      o->status |= TAV_P4_STATUS_TARGET;
      if (o->engine.version == 1 && still) {
        store = true;
      } else {
        o->status |= TAV_P4_STATUS_TOO_FAST;
        verdict = true;
      }
    }
  }
  if (verdict) store = p.decision > TAV_P4ENGINE_DECISION_NONE;
  return store;
}

// The shot stored under the next id (hidden shots get no id out and are not
// stitched). False when the frame could not be stored: no list holds it.
bool storeDecided(tav_Panorama4* o, tav_Image* frame, int32_t idIn, int32_t* idInOut, uint32_t* st) {
  const tav_Panorama4EngineParam& p = o->engine.param;
  const int32_t id = o->nextImageId;
  const bool hidden = p.decision == TAV_P4ENGINE_DECISION_HIDDEN;
  const uint32_t s = storeShot(o, frame, id, idIn > 0 ? TAV_P4_SHOT_FORCED : TAV_P4_SHOT_NORMAL, hidden ? 0 : 1);
  *st |= s;
  if (tav_failed(s)) {
    o->status &= ~TAV_P4_STATUS_SHOT;
    return false;
  }
  ++o->nextImageId;
  if (!hidden) {
    *idInOut = id;
    o->pendingStitchId = id;
    o->status |= TAV_P4_STATUS_SHOT;
  }
  return true;
}

}  // namespace

extern "C" {

// One frame of the capture, in its steps: velocity, detection, the previous
// shot's stitch, the shot decision, storing, a redraw when the engine has
// refined its motions, and a part of the preview stitch while idle.
uint32_t tav_Panorama4_addImage(tav_Panorama4* o, tav_Image* frame, int32_t* idInOut) {
  if (!o || !frame || !idInOut) return TAV_E_INVALID_ARG;
  if (!o->taskQueue || !o->engine.impl) return TAV_E_INVALID_STATE;
  const int32_t idIn = *idInOut;
  ++o->frameCount;
  o->status = 0;
  uint32_t st = tav_Panorama4_acceptTaskResults(o);

  const int32_t v = trackVelocity(o, &st);
  tav_Mvec8Real cur;
  st |= detectFrame(o, frame, idIn, v, &cur);

  const bool drawing = flag0(o, TAV_P4_F0_STITCH_PREVIEW) || flag0(o, TAV_P4_F0_REDRAW_WITH_ERASE);
  if (o->pendingStitchId >= 0 && drawing && !stitchPending(o, &st)) return st;

  lockPreview(o);
  const bool store = decideShot(o, idIn, v, cur, &st);
  o->previewMotion = cur;
  unlockPreview(o);

  *idInOut = -1;
  if (store && !storeDecided(o, frame, idIn, idInOut, &st)) return st;

  if (o->engine.param.refineGeneration > o->redrawGeneration && drawing && o->pendingStitchId < 0) {
    const uint32_t r = queueRedraw(o);
    st |= r;
    if (tav_failed(r) && (r & TAV_E_NO_MEMORY) == TAV_E_NO_MEMORY) return st;
  }

  if (o->tasksInFlight == 0 && flag0(o, TAV_P4_F0_STITCH_PREVIEW)) {
    lockPreview(o);
    st |= tav_Panorama4Stitcher_stitchPartial(&o->stitcher, 50);
    unlockPreview(o);
  }
  return st;
}

}  // extern "C"
