/*
 * Sets up, resets and tears down the panorama object, and holds its small setters and the cipher
 * step for the alignment data. Construction zeroes the object and writes default settings; the
 * caller may change these before init, which derives the state of one capture from them. Init
 * first clears the previous capture, then starts a worker if no queues are set, and prepares
 * engine, canvas, stitcher, guide and image lists in turn. The queue pointers live both in the
 * object and in the engine's parameters, and the two places change together. Teardown stops the
 * worker before anything its tasks refer to is cleared.
 */
#include "velti_scope/tav_panorama4.h"

#include <cmath>
#include <initializer_list>
#include <cstring>

#include "foundation/tav_status.h"
#include "foundation/tav_cipher.h"
#include "softgyro/tav_softgyro_util.h"
#include "velti_scope/tav_panorama4_internal.h"

using namespace tav_p4obj;

namespace {

// Default key of the alignment data's cipher.
constexpr uint8_t kAlignmentKey[TAV_P4_CIPHER_KEY_BYTES] = {0x54, 0x61, 0x76, 0x52, 0x65, 0x6C, 0x50, 0x34,
                                                            0x41, 0x6C, 0x69, 0x67, 0x6E, 0x4B, 0x65, 0x79};

// The indices divisible by 4 (0, 4 and 8) are the diagonal of a 3 x 3 matrix stored as nine values
// in a row.
void identity9(double r[9]) {
  for (int i = 0; i < 9; ++i) r[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

void setColor(int32_t c[3], int32_t a, int32_t b, int32_t d) {
  c[0] = a;
  c[1] = b;
  c[2] = d;
}

// Builds the worker and its two queues and starts the thread. The object and the engine receive
// the pointers only once everything has succeeded, so after a failure they hold no half-made
// worker.
uint32_t makeWorker(tav_Panorama4* o) {
  tav_Environment* h = o->heap;
  auto* mt = static_cast<tav_Panorama4MT*>(tav_Heap2_malloc(h, sizeof(tav_Panorama4MT)));
  auto* tq = static_cast<tav_LinkedBlockingQueue*>(tav_Heap2_malloc(h, sizeof(tav_LinkedBlockingQueue)));
  auto* rq = static_cast<tav_LinkedBlockingQueue*>(tav_Heap2_malloc(h, sizeof(tav_LinkedBlockingQueue)));
  // All three blocks are checked before any is constructed, so this path only has to free memory
  // and needs no destructors.
  if (!mt || !tq || !rq) {
    tav_Heap2_free(h, mt);
    tav_Heap2_free(h, tq);
    tav_Heap2_free(h, rq);
    return TAV_E_NO_MEMORY;
  }
  uint32_t st = tav_construct_Panorama4MT(mt, h);
  st |= tav_construct_LinkedBlockingQueue(tq, h);
  st |= tav_construct_LinkedBlockingQueue(rq, h);
  st |= tav_LinkedBlockingQueue_init(tq, 100);
  st |= tav_LinkedBlockingQueue_init(rq, 100);
  // Constructor and queue statuses are gathered first; the worker is given the queues and run only
  // if none of them failed.
  if (!tav_failed(st)) st |= tav_Panorama4MT_init(mt, tq, rq);
  if (!tav_failed(st)) st |= tav_Panorama4MT_run(mt);
  if (tav_failed(st)) {
    // The worker was given both queues, so it is destructed before them.
    tav_destruct_Panorama4MT(mt);
    tav_destruct_LinkedBlockingQueue(tq);
    tav_destruct_LinkedBlockingQueue(rq);
    tav_Heap2_free(h, mt);
    tav_Heap2_free(h, tq);
    tav_Heap2_free(h, rq);
    return st;
  }
  o->worker = mt;
  o->taskQueue = tq;
  o->resultQueue = rq;
  o->engine.param.taskQueue = tq;
  o->engine.param.resultQueue = rq;
  return st;
}

// Integer division truncates toward zero: -32768 / 3 gives -10922. r must not be 0; init passes at
// least 1.
int32_t divided(int32_t v, int32_t r) { return v / r; }

}  // namespace

namespace tav_p4obj {

// Brings a motion from frame pixels to canvas pixels. Init leaves shrinkRatio at 1 when the canvas
// is not shrunk, so the same call serves both cases.
uint32_t toCanvasScale(const tav_Panorama4* o, tav_Mvec8Real* out, const tav_Mvec8Real* m) {
  return tav_SoftGyroUtil_similarTransform(out, m, nullptr, 1, (double)o->shrinkRatio);
}

// Does nothing without an own worker, so queues set through tav_Panorama4_setMTTaskQueue are not
// freed here. memClear flushes before calling this, because messages released here no longer reach
// the result handling.
uint32_t releaseWorker(tav_Panorama4* o) {
  if (!o->worker) return TAV_OK;
  // The worker goes before its queues, which it could otherwise still be using.
  uint32_t st = tav_destruct_Panorama4MT(o->worker);
  // Messages still queued (none after a flush) belong to whoever empties the queue.
  for (tav_LinkedBlockingQueue* q : {o->taskQueue, o->resultQueue}) {
    while (void* m = tav_LinkedBlockingQueue_poll(q)) tav_Panorama4MTTask_release(static_cast<tav_Panorama4MTTask*>(m));
    st |= tav_destruct_LinkedBlockingQueue(q);
    tav_Heap2_free(o->heap, q);
  }
  tav_Heap2_free(o->heap, o->worker);
  o->worker = nullptr;
  o->taskQueue = o->resultQueue = nullptr;
  // The engine holds the same two pointers and must not keep them once the queues are freed. The
  // null taskQueue also makes the next init build a new worker.
  o->engine.param.taskQueue = o->engine.param.resultQueue = nullptr;
  return st;
}

// Gives the model type of the engine's SoftGyro, or 4 when the engine cannot supply one; callers
// get no error.
uint32_t trackingModel(tav_Panorama4* o) {
  tav_SoftGyro* sg = nullptr;
  if (tav_failed(tav_Panorama4Engine_getSoftGyro(&o->engine, &sg)) || !sg) return 4;
  return (uint32_t)sg->modelType;
}

}  // namespace tav_p4obj

extern "C" {

uint32_t tav_construct_Panorama4(tav_Panorama4* o, tav_Environment* heap) {
  if (!o) return TAV_E_INVALID_ARG;
  // Zeroing makes worker, taskQueue and loadedMotions null, which memClear and init rely on to see
  // that there is nothing to release. shrinkRatio stays 0, so init computes it.
  std::memset(o, 0, sizeof *o);
  o->heap = heap;
  uint32_t st = tav_construct_Panorama4Engine(&o->engine, heap);
  st |= tav_construct_Panorama4Image(&o->image, heap);
  st |= tav_construct_Panorama4Stitcher(&o->stitcher, heap);
  st |= tav_construct_ArrayList(&o->imageIdList, heap, sizeof(int32_t));
  st |= tav_construct_ArrayList(&o->motionIdList, heap, sizeof(tav_Panorama4MotionId));
  st |= tav_construct_ArrayList(&o->imageStateList, heap, sizeof(int32_t));
  st |= tav_construct_ArrayList(&o->imageUseList, heap, sizeof(int32_t));
  st |= tav_construct_ArrayList(&o->heldFrameIds, heap, sizeof(int32_t));
  st |= tav_construct_Panorama4ImageListManager(&o->sourceImages, heap);
  st |= tav_construct_Panorama4ImageListManager(&o->canvasImages, heap);
  st |= tav_construct_Panorama4BinaryImage(&o->previewCellMask, heap);
  st |= tav_construct_Panorama4BinaryImage(&o->previewRowMask, heap);
  st |= tav_construct_Panorama4Guide(&o->guide, heap);
  o->projectionType = 5;
  // As an example of size, 320 x 240 is 76800 pixels. Init uses this target only while shrinkRatio
  // is below 1.
  o->targetPixelCount = 76800;
  o->cellSize = 32;
  o->flags[0] = TAV_P4_F0_STITCH_PREVIEW | 0x02u | TAV_P4_F0_PREVIEW_ATTR;
  o->flags[1] = 0;
  o->guideMode = -1;
  o->motionlessThreshold = o->movingThreshold = 32768;
  setColor(o->markColor, 255, 128, 128);
  o->blendType = 2;
  o->useThreshold = 0.3;
  o->guideThreshold = 0.1;
  o->pendingStitchId = -1;
  tav_Mvec8Real_setIdentity(&o->initialMvec);
  tav_Mvec8Real_setIdentity(&o->previewMotion);
  identity9(o->initialRotation);
  o->canvasClip[0] = o->canvasClip[1] = -32768;
  o->canvasClip[2] = o->canvasClip[3] = 32768;
  std::memcpy(o->alignmentKey, kAlignmentKey, sizeof kAlignmentKey);
  o->alignmentKeyLength = TAV_P4_CIPHER_KEY_BYTES;
  tav_AtomicInt32_init(&o->previewLock, 0);
  return st;
}

// Drops the data of a capture but keeps the settings, so init can follow on the same object.
// Statuses are combined and every step runs even if an earlier one failed.
uint32_t tav_Panorama4_memClear(tav_Panorama4* o) {
  if (!o) return TAV_E_INVALID_ARG;
  // The worker goes first: its tasks point into the canvas and the lists.
  uint32_t st = TAV_OK;
  if (o->worker) {
    // The flush handles outstanding results, which read the shot lists and hand frames back to
    // canvasImages, so both must still be filled at this point.
    st |= tav_Panorama4_flushWorker(o);
    st |= releaseWorker(o);
  }
  st |= tav_ArrayList_clear(&o->imageIdList);
  st |= tav_ArrayList_clear(&o->motionIdList);
  st |= tav_ArrayList_clear(&o->imageStateList);
  st |= tav_ArrayList_clear(&o->imageUseList);
  st |= tav_ArrayList_clear(&o->heldFrameIds);
  st |= tav_Panorama4ImageListManager_memClear(&o->sourceImages);
  st |= tav_Panorama4ImageListManager_memClear(&o->canvasImages);
  tav_Heap2_free(o->heap, o->loadedMotions);
  // Cleared so that a second memClear, such as the one in the destructor, does not free the
  // motions twice.
  o->loadedMotions = nullptr;
  o->tasksInFlight = 0;
  o->status = 0;
  return st;
}

// Destructs the members but does not free the object's own memory, which stays with the caller.
uint32_t tav_destruct_Panorama4(tav_Panorama4* o) {
  if (!o) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4_memClear(o);
  st |= tav_destruct_Panorama4Engine(&o->engine);
  st |= tav_destruct_Panorama4Stitcher(&o->stitcher);
  st |= tav_destruct_Panorama4Image(&o->image);
  st |= tav_destruct_ArrayList(&o->imageIdList);
  st |= tav_destruct_ArrayList(&o->motionIdList);
  st |= tav_destruct_ArrayList(&o->imageStateList);
  st |= tav_destruct_ArrayList(&o->imageUseList);
  st |= tav_destruct_ArrayList(&o->heldFrameIds);
  st |= tav_destruct_Panorama4ImageListManager(&o->sourceImages);
  st |= tav_destruct_Panorama4ImageListManager(&o->canvasImages);
  st |= tav_destruct_Panorama4BinaryImage(&o->previewCellMask);
  st |= tav_destruct_Panorama4BinaryImage(&o->previewRowMask);
  st |= tav_destruct_Panorama4Guide(&o->guide);
  return st;
}

uint32_t tav_Panorama4_setCallback(tav_Panorama4* o, const tav_Panorama4ImageCallback* cb) {
  if (!o || !cb) return TAV_E_INVALID_ARG;
  // Only stored here; init passes it to the source list, so a change takes effect with the next
  // init.
  o->imageCallback = *cb;
  return TAV_OK;
}

uint32_t tav_Panorama4_init(tav_Panorama4* o, int32_t width, int32_t height, uint32_t format, uint32_t version,
                            double aov) {
  if (!o || width <= 0 || height <= 0) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4_memClear(o);
  // memClear nulls taskQueue when it releases an own worker, so a new one is made for each
  // capture. Queues supplied by the caller survive, and then no worker is started.
  if (!o->taskQueue) {
    const uint32_t w = makeWorker(o);
    // The worker's status is kept apart because only its failure ends init here; a failure from
    // memClear is merely passed on in the result.
    st |= w;
    if (tav_failed(w)) return st;
  }
  o->width = width;
  o->height = height;
  o->format = format;
  // addImage increments this before use, so the first frame is number 0.
  o->frameCount = -1;
  o->nextImageId = 0;
  if (o->shrinkRatio < 1) {
    uint32_t r = 1;
    st |= tav_SoftGyroUtil_calcShrinkRatio(&r, o->targetPixelCount, width, height);
    o->shrinkRatio = (int32_t)r;
  }
  // Keeps the ratio, since shrinkRatio may be reset to 1 just below. With r = 4 and a 1920 x 1080
  // frame, a shrunk canvas works at 480 x 270 with projStep 1, the other at 1920 x 1080 with
  // projStep 4.
  const int32_t r = o->shrinkRatio;
  int32_t s = 1;
  if (flag0(o, TAV_P4_F0_SHRINK_CANVAS)) {
    s = r;
    o->stitcher.projStep = 1;
  } else {
    o->shrinkRatio = 1;
    o->stitcher.projStep = r;
  }
  const double sw = (double)width / s, sh = (double)height / s;
  o->stitcher.srcRect[0] = o->stitcher.srcRect[1] = 0;
  o->stitcher.srcRect[2] = (int32_t)sw;
  o->stitcher.srcRect[3] = (int32_t)sh;
  // Leaves a margin of 5 percent on each side, truncated to whole pixels: for a height of 270 the
  // inner range runs from 13 to 256.
  o->stitcher.innerRect[0] = (int32_t)(0.05 * sw);
  o->stitcher.innerRect[1] = (int32_t)(0.05 * sh);
  o->stitcher.innerRect[2] = (int32_t)(0.95 * sw);
  o->stitcher.innerRect[3] = (int32_t)(0.95 * sh);
  tav_Panorama4EngineParam& p = o->engine.param;
  if (flag1(o, TAV_P4_F1_MOTIONLESS_GATE)) p.distanceThreshold = o->useThreshold;
  p.gridKind = o->gridKind;
  p.movingThreshold = o->movingThreshold;
  p.motionlessThreshold = o->motionlessThreshold;
  st |= tav_Panorama4Engine_init(&o->engine, width, height, version, aov);
  st |= tav_Panorama4Image_init(&o->image, o->cellSize, format, flag0(o, TAV_P4_F0_STITCH_PREVIEW) ? 0u : 1u);
  // The canvas extent is kept in the object's settings and written divided,
  // so a new capture starts from the values as set, not from last time's.
  const int32_t d = r > 1 ? r : 1;
  // Divides by r, not by shrinkRatio, which may be 1 by now. With r = 4 a limit of 4000 becomes
  // 1000, the default clip of -32768 to 32768 becomes -8192 to 8192, and a limit of -1 becomes 0,
  // which still means no limit.
  o->image.maxWidth = divided(o->canvasMaxWidth, d);
  o->image.maxHeight = divided(o->canvasMaxHeight, d);
  for (int i = 0; i < 4; ++i) o->image.clip[i] = divided(o->canvasClip[i], d);
  st |= tav_Panorama4Stitcher_init(&o->stitcher, (uint32_t)o->projectionType, &o->image, width / o->shrinkRatio,
                                   height / o->shrinkRatio, TAV_STITCH_QUEUE_DEFER, (uint32_t)o->blendType, 1,
                                   p.angleOfView);
  tav_Mvec8Real_setIdentity(&o->prevMotion);
  tav_Mvec8Real_setIdentity(&o->frameMotion);
  tav_Mvec8Real_setIdentity(&o->previewMotion);
  std::memset(o->shiftRing, 0, sizeof o->shiftRing);
  // addImage queues a redraw when the engine's refineGeneration exceeds redrawGeneration, and
  // results of an erasing redraw count only if their eraseGeneration matches, so both counters
  // start afresh with the capture.
  o->redrawGeneration = o->eraseGeneration = 0;
  // trackingModel asks the engine, so this follows the engine's init. The guide works with the
  // full frame size, not the shrunk one.
  st |= tav_Panorama4Guide_init(&o->guide, o->guideMode, width, height, trackingModel(o), o->guideThreshold,
                                p.angleOfView);
  o->tasksInFlight = 0;

  tav_Panorama4ImageListManager& src = o->sourceImages;
  src.context = nullptr;
  src.getImage = nullptr;
  src.eraseImage = nullptr;
  src.releaseImage = nullptr;
  // Either a context or a getImage function is enough to select the caller's image store;
  // otherwise the list is set to deep copies.
  if (o->imageCallback.context || o->imageCallback.getImage) {
    src.context = o->imageCallback.context;
    src.getImage = o->imageCallback.getImage;
    src.eraseImage = o->imageCallback.eraseImage;
    src.releaseImage = o->imageCallback.releaseImage;
    src.mode = TAV_P4LIST_KEEP_NOTHING;
  } else {
    src.mode = TAV_P4LIST_DEEP_COPY;
  }
  src.storedWidth = 0;
  st |= tav_Panorama4ImageListManager_init(&src);
  tav_Panorama4ImageListManager& cv = o->canvasImages;
  cv.context = nullptr;
  cv.getImage = nullptr;
  cv.eraseImage = nullptr;
  cv.releaseImage = nullptr;
  if (!flag0(o, TAV_P4_F0_STITCH_PREVIEW)) {
    cv.mode = TAV_P4LIST_KEEP_NOTHING;
  } else if (flag0(o, TAV_P4_F0_SHRINK_CANVAS)) {
    // A shrunk canvas needs frames at its own scale, so this list subsamples by the same ratio
    // that toCanvasScale applies to the motions.
    cv.mode = TAV_P4LIST_SUBSAMPLE;
    cv.subsampleRatio = o->shrinkRatio;
  } else {
    cv.mode = TAV_P4LIST_KEEP_NOTHING;
    // A full-size canvas borrows its frames from the source list instead of storing them twice.
    // The context points into this object, so the object must not be moved or copied after init.
    cv.context = &o->sourceImages;
    cv.getImage = tav_Panorama4ImageListManager_get;
    cv.releaseImage = tav_Panorama4ImageListManager_release;
  }
  cv.storedWidth = 0;
  st |= tav_Panorama4ImageListManager_init(&cv);
  o->status = 0;
  o->pendingStitchId = -1;
  return st;
}

// Sets the queues for the object and the engine together. If they are in place before init and
// there is no own worker, init starts none, and flushWorker returns without draining anything.
uint32_t tav_Panorama4_setMTTaskQueue(tav_Panorama4* o, tav_LinkedBlockingQueue* tq, tav_LinkedBlockingQueue* rq) {
  if (!o) return TAV_E_INVALID_ARG;
  o->taskQueue = tq;
  o->resultQueue = rq;
  o->engine.param.taskQueue = tq;
  o->engine.param.resultQueue = rq;
  return TAV_OK;
}

uint32_t tav_Panorama4_setAngleOfViewDegree(tav_Panorama4* o, double degrees) {
  if (!o) return TAV_E_INVALID_ARG;
  // Needs an initialised engine. The SoftGyro keeps its own copy of the angle, which is updated
  // below when one exists.
  if (!o->engine.impl) return TAV_E_INVALID_STATE;
  o->engine.param.angleOfView = degrees;
  tav_SoftGyro* sg = nullptr;
  if (!tav_failed(tav_Panorama4Engine_getSoftGyro(&o->engine, &sg)) && sg) sg->aov = degrees;
  return TAV_OK;
}

uint32_t tav_Panorama4_getAngleOfViewDegree(tav_Panorama4* o, double* degrees) {
  if (!o || !degrees) return TAV_E_INVALID_ARG;
  *degrees = o->engine.param.angleOfView;
  return TAV_OK;
}

uint32_t tav_Panorama4_setInitialRotationMatrix(tav_Panorama4* o, const double rotation[9]) {
  if (!o || !rotation) return TAV_E_INVALID_ARG;
  std::memcpy(o->initialRotation, rotation, sizeof o->initialRotation);
  // The motion is computed from the frame size and angle of view held now; init does not recompute
  // it for a different size.
  const uint32_t st = tav_Mvec8Real_setRotationMatrix(&o->initialMvec, o->initialRotation, o->width, o->height, 0,
                                                      o->engine.param.angleOfView);
  o->engine.param.initialMvec = o->initialMvec;
  return st;
}

uint32_t tav_Panorama4_setScene(tav_Panorama4* o, int32_t scene) {
  if (!o) return TAV_E_INVALID_ARG;
  o->engine.param.scene = scene;
  return TAV_OK;
}

uint32_t tav_Panorama4_setSensorRotationMatrix(tav_Panorama4* o, const double matrix[9], int32_t slot) {
  // Slots run from 0 to 4. The matrix is recorded in the engine's parameters as well as passed to
  // the engine.
  if (!o || !matrix || slot < 0 || slot > 4) return TAV_E_INVALID_ARG;
  o->engine.param.sensorSlotSet[slot] = 1;
  std::memcpy(o->engine.param.sensorMatrix[slot], matrix, sizeof(double) * 9);
  return tav_Panorama4Engine_setSensorRotationMatrix(&o->engine, matrix, slot);
}

uint32_t tav_Panorama4_isEnd(tav_Panorama4* o, int32_t* flag) {
  if (!o || !flag) return TAV_E_INVALID_ARG;
  *flag = 0;
  const tav_Panorama4EngineParam& p = o->engine.param;
  // Only engine version 2 with a shot grid can report an end; any other setup leaves the flag at
  // 0.
  if (o->engine.version == 2 && p.gridKind != 0) {
    bool all = true;
    // State 3 means shot. States 3, 3, 1 give 0, and a positive count with no state table also
    // gives 0, while a grid without targets counts as ended.
    for (int32_t t = 0; t < p.targetCount && all; ++t) all = p.targetStates && p.targetStates[t] == 3;
    *flag = (p.targetCount < 1 || all) ? 1 : 0;
  }
  return TAV_OK;
}

// Works in place, so a failure midway leaves the earlier blocks already changed. A null block is
// accepted only with size 0.
uint32_t tav_Panorama4_cipherAlignmentData(tav_Panorama4* o, uint8_t* block, uint32_t size, int32_t encipher) {
  if (!o || (!block && size > 0)) return TAV_E_INVALID_ARG;
  tav_Cipher cipher;
  uint32_t st = tav_construct_Cipher(&cipher, o->heap);
  st |= tav_Cipher_init(&cipher, o->alignmentKeyLength, o->alignmentKey);
  // One shot's data is 24 + 100 = 124 bytes: 15 blocks cover 120 of them and the last 4 stay as
  // they are. If the cipher's setup fails, no byte is touched.
  for (uint32_t at = 0; !tav_failed(st) && at + 8 <= size; at += 8) {
    uint32_t lr[2];
    // Copied through lr because the byte block need not be aligned for 32-bit access.
    std::memcpy(lr, block + at, 8);
    st |= encipher ? tav_Cipher_encipher(&cipher, &lr[0], &lr[1]) : tav_Cipher_decipher(&cipher, &lr[0], &lr[1]);
    std::memcpy(block + at, lr, 8);
  }
  // The cipher is destructed on success and failure alike, and its status joins the result.
  return st | tav_destruct_Cipher(&cipher);
}

}  // extern "C"
