// Background engine of version 2: its record, job queue and worker thread,
// and the calls through which the foreground engine hands it keyframes and
// sensor rotations and reads back refined motions.
#include <cstring>

#include "foundation/tav_array_list_steps.h"
#include "foundation/tav_status.h"
#include "softgyro/tav_softgyro2.h"
#include "velti_scope/engine/v2/tav_engine_v2_internal.h"

using namespace tav_p4v2;

namespace {

// Runs one worker thread that takes copied keyframes off a queue and hands them to processFrame,
// while the caller's thread keeps adding frames and asking for motions. Each accepted frame
// appends a sensor block under the engine lock, and its index travels with the job, so later
// results can be matched to the frame. The state word carries the enable, stop, running and idle
// bits between the two threads. Construct comes first, then init, which also starts the worker;
// stop drains the queue and joins, and only after that are the stores released.
void setBits(tav_Panorama4Engine2* e, int32_t bits) {
  for (;;) {
    const int32_t s = tav_AtomicInt32_get(&e->state);
    // Both threads change bits of the same word, so a plain store could lose one. If the worker
    // sets IDLE between the read and this exchange, the exchange fails and the loop reads again,
    // which leaves both IDLE and STOP set.
    if (tav_AtomicInt32_compareAndSet(&e->state, s, s | bits)) return;
  }
}
void clearBits(tav_Panorama4Engine2* e, int32_t bits) {
  for (;;) {
    const int32_t s = tav_AtomicInt32_get(&e->state);
    if (tav_AtomicInt32_compareAndSet(&e->state, s, s & ~bits)) return;
  }
}

void releaseImage(tav_Image* img) { tav_Image_init(img, 0, 0, nullptr, TAV_FMT_NONE); }

// The job owns its copy of the frame, so the pixels go before the block that holds the image
// record.
void freeJob(tav_Panorama4Engine2* e, tav_Panorama4E2Job* job) {
  releaseImage(&job->frame);
  tav_Heap2_free(e->arena, job);
}

// Releases every per-keyframe store and empties the lists.
uint32_t releaseStores(tav_Panorama4Engine2* e) {
  // Three of the lists hold pointers to arena blocks, which must be freed before the lists are
  // cleared, since the pointers are lost with the elements. The other lists hold plain values and
  // need only the clear.
  for (int32_t k = 0; k < e->featureData.size; ++k) freeBlock(e->arena, *at<uint8_t*>(&e->featureData, k));
  for (int32_t k = 0; k < e->descriptors.size; ++k) freeBlock(e->arena, *at<uint8_t*>(&e->descriptors, k));
  for (int32_t k = 0; k < e->pyramids.size; ++k) {
    tav_Image* levels = *at<tav_Image*>(&e->pyramids, k);
    if (!levels) continue;
    // levelNum must still be the count the pyramids were built with, so init calls this before it
    // takes over the tracker's new count.
    for (int32_t l = 0; l < e->levelNum; ++l) releaseImage(&levels[l]);
    tav_Heap2_free(e->arena, levels);
  }
  tav_ArrayList* lists[] = {&e->sensorBlocks, &e->refined, &e->featureData, &e->pyramids,
                            &e->pairs,        &e->descriptors, &e->pitches, &e->prior};
  uint32_t st = TAV_OK;
  // Statuses are OR-ed so that one failing list does not keep the rest from being cleared.
  for (tav_ArrayList* l : lists) st |= tav_ArrayList_clear(l);
  return st;
}

}  // namespace

uint32_t tav_construct_Panorama4Engine2(tav_Panorama4Engine2* e, tav_Environment* arena) {
  if (!e) return TAV_E_INVALID_ARG;
  std::memset(e, 0, sizeof *e);
  e->arena = arena;
  uint32_t st = tav_construct_SoftGyro(&e->tracker, arena);
  tav_SoftGyro* sg = &e->tracker;
  sg->targetPixels = 76800;
  sg->minPixelsPerLevel = 600;
  sg->modelType = 4;
  sg->fitKind = 3;
  sg->globalSearchMode = 1;
  sg->blockKind = 3;
  sg->incrementalSearch = 0;
  sg->searchRadiusRatio = 4096;
  st |= tav_construct_ArrayList(&e->sensorBlocks, arena, sizeof(tav_Panorama4E2SensorBlock));
  st |= tav_construct_ArrayList(&e->refined, arena, sizeof(tav_Mvec8Real));
  st |= tav_construct_ArrayList(&e->featureData, arena, sizeof(uint8_t*));
  st |= tav_construct_ArrayList(&e->pyramids, arena, sizeof(tav_Image*));
  st |= tav_construct_ArrayList(&e->pairs, arena, sizeof(tav_Panorama4E2Pair));
  st |= tav_construct_ArrayList(&e->descriptors, arena, sizeof(uint8_t*));
  st |= tav_construct_ArrayList(&e->pitches, arena, sizeof(double));
  st |= tav_construct_ArrayList(&e->prior, arena, sizeof(tav_Mvec8Real));
  st |= tav_construct_Thread(&e->thread, arena);
  st |= tav_construct_LinkedBlockingQueue(&e->jobs, arena);
  st |= tav_LinkedBlockingQueue_init(&e->jobs, 128);
  tav_construct_AtomicInt32(&e->lock);
  tav_construct_AtomicInt32(&e->state);
  e->referenceSlot = 1;
  e->pollMillis = 10;
  // The number of the last accepted frame; -1 means none, so the first increment gives frame 0,
  // matching block 0.
  e->keyframe = -1;
  for (int32_t& s : e->stamps) s = -1;
  return st;
}

// May be called repeatedly: the second call finds threadStarted at 0 and does not join again. The
// join waits for the jobs already queued, so it can take as long as processing them does. STOP
// stays set until the next init.
uint32_t tav_Panorama4Engine2_stop(tav_Panorama4Engine2* e) {
  if (!e) return TAV_E_INVALID_ARG;
  setBits(e, TAV_P4E2_STOP);
  // Joined whenever a worker was started, whether or not it has run yet.
  uint32_t st = TAV_OK;
  if (e->threadStarted) {
    st = tav_Thread_join(&e->thread);
    e->threadStarted = 0;
  }
  // Jobs no worker will take (none was started) are released here.
  while (void* job = tav_LinkedBlockingQueue_poll(&e->jobs)) freeJob(e, static_cast<tav_Panorama4E2Job*>(job));
  return st;
}

uint32_t tav_Panorama4Engine2_memClear(tav_Panorama4Engine2* e) {
  if (!e) return TAV_E_INVALID_ARG;
  // The worker has to be gone before the stores are freed, as it could otherwise still be working
  // on them.
  uint32_t st = tav_Panorama4Engine2_stop(e);
  return st | releaseStores(e);
}

uint32_t tav_destruct_Panorama4Engine2(tav_Panorama4Engine2* e) {
  if (!e) return TAV_E_INVALID_ARG;
  const uint32_t st = tav_Panorama4Engine2_memClear(e);
  tav_destruct_SoftGyro(&e->tracker);
  tav_ArrayList* lists[] = {&e->sensorBlocks, &e->refined, &e->featureData, &e->pyramids,
                            &e->pairs,        &e->descriptors, &e->pitches, &e->prior};
  for (tav_ArrayList* l : lists) tav_destruct_ArrayList(l);
  tav_destruct_Thread(&e->thread);
  tav_destruct_LinkedBlockingQueue(&e->jobs);
  return st;
}

// Needs a constructed record, because it first stops any earlier worker and empties the lists. It
// can therefore be called again for a new size.
uint32_t tav_Panorama4Engine2_init(tav_Panorama4Engine2* e, int32_t width, int32_t height, double aov) {
  if (!e) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4Engine2_memClear(e);
  e->width = width;
  e->height = height;
  e->aov = aov;
  e->tracker.aov = aov;
  st |= tav_SoftGyro_init(&e->tracker, width, height);
  e->levelNum = e->tracker.levelNum;
  e->keyframe = -1;
  for (int32_t& s : e->stamps) s = -1;
  e->aovSum = e->aovCount = 0;
  // A negative noise means that the readings have not told it yet; the foreground engine passes -1
  // in the same sense.
  e->sensorNoise = -1;
  e->readingNoise = -1;
  e->sensorCarried = 0;
  e->sensorPictured = 0;
  for (double& t : e->sensorTilt) t = 0;
  e->fullTurn = 0;
  // Level until version 2 measures the device's tilt at its first frame.
  static const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(e->levelling, kIdentity, sizeof e->levelling);
  // Overwrites the whole word to drop the STOP bit that memClear has just set; with it the new
  // worker would leave at its first empty poll. It must precede the start, since the worker's loop
  // runs only while ENABLED is set.
  tav_AtomicInt32_set(&e->state, TAV_P4E2_ENABLED);
  tav_AtomicInt32_set(&e->lock, 0);
  const uint32_t t = tav_Thread_start(&e->thread, tav_Panorama4Engine2_workerMain, e);
  // After a failed start this stays 0, so stop skips the join and detectMotion refuses frames.
  e->threadStarted = tav_failed(t) ? 0 : 1;
  return st | t;
}

void* tav_Panorama4Engine2_workerMain(void* arg) {
  auto* e = static_cast<tav_Panorama4Engine2*>(arg);
  setBits(e, TAV_P4E2_RUNNING);
  while (tav_AtomicInt32_get(&e->state) & TAV_P4E2_ENABLED) {
    // The wait is bounded so that a worker with an empty queue still comes round to the STOP test
    // below.
    auto* job = static_cast<tav_Panorama4E2Job*>(tav_LinkedBlockingQueue_pollMillis(&e->jobs, e->pollMillis));
    if (!job) {
      setBits(e, TAV_P4E2_IDLE);
    } else {
      tav_Panorama4Engine2_processFrame(e, &job->frame, (int32_t)job->keyframe, job->stamps, job->sensor, job->block);
      clearBits(e, TAV_P4E2_IDLE);
      freeJob(e, job);
    }
    // Tested after the poll and together with the queue size, so a stop loses no work: with three
    // jobs queued, all three are processed before the loop ends.
    if ((tav_AtomicInt32_get(&e->state) & TAV_P4E2_STOP) && tav_LinkedBlockingQueue_size(&e->jobs) == 0) break;
  }
  clearBits(e, TAV_P4E2_RUNNING);
  return nullptr;
}

// Fills the working slot that the next detectMotion copies into its block and job, so it has to be
// called before that. It uses the size and angle of view set by init.
uint32_t tav_Panorama4Engine2_setSensorRotationMatrix(tav_Panorama4Engine2* e, int32_t slot, const double* rotation) {
  if (!e || !rotation || slot < 0 || slot >= 5) return TAV_E_INVALID_ARG;
  tav_Mvec8Real h;
  uint32_t st = tav_Mvec8Real_setRotationMatrix(&h, rotation, e->width, e->height, 0, e->aov);
  st |= tav_Mvec8Real_inv(&h, &h);
  st |= setAngles(&h, e->width, e->height, e->aov);
  e->sensor[slot] = h;
  // Stamps the slot with the number the next frame will get: after init keyframe is -1, so the
  // stamp is 0, the first frame's number. A slot not set again keeps its older stamp.
  e->stamps[slot] = e->keyframe + 1;
  return st;
}

uint32_t tav_Panorama4Engine2_detectMotion(tav_Panorama4Engine2* e, const tav_Image* frame) {
  if (!e || !frame) return TAV_E_INVALID_ARG;
  tav_Panorama4E2SensorBlock block;
  std::memcpy(block.record, e->sensor, sizeof block.record);
  block.repeated = e->sensorRepeated;
  block.carried = e->sensorCarried;
  block.pictured = e->sensorPictured;
  std::memset(block.readingSum, 0, sizeof block.readingSum);
  block.readingCount = 0;
  // The lock covers the growth, the count and the append together, so getMotion never sees them
  // half done. It is released before the image copy and the put, which can take long.
  lockEngine(e);
  // Block k belongs to frame k: room first, since a failed growth would
  // empty the list, and the frame counts only once its block is in.
  const uint32_t added = tav_list::reserveOne(&e->sensorBlocks);
  if (!tav_failed(added)) {
    ++e->keyframe;
    tav_ArrayList_add(&e->sensorBlocks, &block);
  }
  const int32_t blockIndex = e->sensorBlocks.size - 1;
  unlockEngine(e);
  if (tav_failed(added)) return added;
  // Without a worker nobody would take the job, and a full queue would
  // block here for good.
  if (!e->threadStarted) return TAV_E_INVALID_STATE;
  auto* job = static_cast<tav_Panorama4E2Job*>(tav_Heap2_malloc(e->arena, sizeof(tav_Panorama4E2Job)));
  if (!job) return TAV_E_NO_MEMORY;
  std::memset(job, 0, sizeof *job);
  tav_construct_Image(&job->frame, e->arena);
  // The worker reads the frame later, when the caller may have reused its image, so the job takes
  // its own copy.
  const uint32_t copied = tav_Image_copy(&job->frame, frame);
  if (tav_failed(copied)) {
    freeJob(e, job);
    return copied;
  }
  job->keyframe = (uint32_t)e->keyframe;
  job->block = blockIndex;
  std::memcpy(job->stamps, e->stamps, sizeof job->stamps);
  std::memcpy(job->sensor, e->sensor, sizeof job->sensor);
  // Once the put succeeds the worker owns and frees the job; on failure it is still owned here.
  if (!tav_LinkedBlockingQueue_put(&e->jobs, job)) {
    freeJob(e, job);
    return TAV_E_INVALID_STATE;
  }
  return TAV_OK;
}

// Gives the refined motion where there is one, otherwise the sensor's. For an index outside both
// lists it leaves *out untouched and still returns TAV_OK, so the caller must fill *out
// beforehand, as the foreground engine does with its own motion.
uint32_t tav_Panorama4Engine2_getMotion(tav_Panorama4Engine2* e, tav_Mvec8Real* out,
                                        const tav_Panorama4MotionId* id) {
  if (!e || !out || !id) return TAV_E_INVALID_ARG;
  const int32_t k = id->ownKeyframe;
  lockEngine(e);
  if (k >= 0 && k < e->refined.size) {
    *out = *at<tav_Mvec8Real>(&e->refined, k);
  } else if (k >= 0 && k < e->sensorBlocks.size) {
    const tav_Mvec8Real own = at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, k)->record[e->ownSlot];
    const tav_Mvec8Real first = at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, 0)->record[e->ownSlot];
    // The sensor motion is taken relative to frame 0, so frame 0 itself comes out as the identity.
    multInv(out, &own, &first);
  }
  unlockEngine(e);
  return TAV_OK;
}

uint32_t tav_Panorama4Engine2_getCurMotionId(tav_Panorama4Engine2* e, tav_Panorama4MotionId* id) {
  if (!e || !id) return TAV_E_INVALID_ARG;
  std::memset(id, 0, sizeof *id);
  // Only the own keyframe is filled in, the one field getMotion here reads. Before the first frame
  // it is -1, which getMotion treats as out of range.
  id->ownKeyframe = e->keyframe;
  return TAV_OK;
}

uint32_t tav_Panorama4Engine2_getAOV(tav_Panorama4Engine2* e, double* out) {
  if (!e || !out) return TAV_E_INVALID_ARG;
  *out = e->aov;
  return TAV_OK;
}
