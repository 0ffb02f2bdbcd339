// Worker messages of the motion engine: creation, release and the run of a
// soft-gyro add-image task or a joint-solve task on the panorama object's
// worker thread, with the results they send back.
#include "velti_scope/engine/tav_panorama4_engine_task.h"

#include <cstring>

#include "foundation/tav_status.h"
#include "softgyro/tav_softgyro_util.h"

// Messages pass through these functions in a fixed order. A message is first zeroed and given its
// heap, then one init function writes its kind and fills the matching union member, allocating
// from that heap. Running a task leaves the task itself alone and builds a second message from the
// same heap for the result. Release reads the kind again to decide what to free. The init
// functions write the kind before they allocate, so a message whose init failed halfway can still
// be released.
uint32_t tav_construct_Panorama4MTTask(tav_Panorama4MTTask* msg, tav_Environment* heap) {
  if (!msg) return TAV_E_INVALID_ARG;
  // Zeroing leaves kind 0, which matches no case in the destructor, so a message that was never
  // initialised has no union member freed.
  std::memset(msg, 0, sizeof *msg);
  msg->heap = heap;
  return TAV_OK;
}

uint32_t tav_destruct_Panorama4MTTask(tav_Panorama4MTTask* msg) {
  if (!msg) return TAV_E_INVALID_ARG;
  uint32_t st = TAV_OK;
  // The payloads share one union, so kind must name the member that was filled; otherwise the
  // bytes of another payload would be read as pointers.
  switch (msg->kind) {
    case TAV_P4TASK_SG_ADD_IMAGE: {
      tav_Panorama4SGAddImageTask& t = msg->sgAddImage;
      if (t.levelImages) {
        // The copies own their pixels, so each image is reset to empty before the array goes;
        // freeing the array alone would lose the pointers to them.
        for (int32_t k = 0; k < t.levelCount; ++k) tav_Image_init(&t.levelImages[k], 0, 0, nullptr, 255);
        tav_Heap2_free(msg->heap, t.levelImages);
      }
      t.levelImages = nullptr;
      t.levelCount = 0;
      break;
    }
    case TAV_P4TASK_SOLVE_MILSM:
      st = tav_destruct_MILsm(&msg->solve.solver);
      break;
    case TAV_P4TASK_SOLVE_MILSM_RESULT:
      if (msg->solveResult.motions) tav_Heap2_free(msg->heap, msg->solveResult.motions);
      msg->solveResult.motions = nullptr;
      msg->solveResult.count = 0;
      break;
    case TAV_P4TASK_REDRAW:
    case TAV_P4TASK_REDRAW_ERASE: {
      tav_Panorama4RedrawTask& t = msg->redraw;
      tav_Heap2_free(msg->heap, t.ids);
      tav_Heap2_free(msg->heap, t.images);
      tav_Heap2_free(msg->heap, t.motions);
      tav_Heap2_free(msg->heap, t.states);
      t.ids = t.states = nullptr;
      t.images = nullptr;
      t.motions = nullptr;
      t.count = 0;
      break;
    }
    case TAV_P4TASK_REDRAW_ERASE_RESULT:
      tav_Heap2_free(msg->heap, msg->redrawResult.ids);
      tav_Heap2_free(msg->heap, msg->redrawResult.states);
      msg->redrawResult.ids = msg->redrawResult.states = nullptr;
      msg->redrawResult.count = 0;
      break;
    default:
      break;
  }
  // These arrays lie outside the union and are freed for every kind. Only the arrays go: the
  // frames they list must have been handed back by then.
  tav_Heap2_free(msg->heap, msg->heldIds);
  tav_Heap2_free(msg->heap, msg->heldImages);
  msg->heldIds = nullptr;
  msg->heldImages = nullptr;
  msg->heldCount = 0;
  return st;
}

// Images and motions are copied, but softGyro and featureData are kept as plain pointers, so both
// must stay valid until the task has run. After a failure the caller still has to release the
// message.
uint32_t tav_Panorama4MTTask_initSGAddImageTask(tav_Panorama4MTTask* msg, tav_SoftGyro* softGyro,
                                                const uint8_t* featureData, uint32_t featureSize,
                                                const tav_Image* levelImages, int32_t levelCount, int32_t tag0,
                                                int32_t tag1, const tav_Mvec8Real* prediction,
                                                const tav_Mvec8Real* refA, const tav_Mvec8Real* refB,
                                                int32_t globalSearchMode, double angleOfView) {
  if (!msg || !softGyro || !levelImages || !prediction || !refA || !refB) return TAV_E_INVALID_ARG;
  msg->kind = TAV_P4TASK_SG_ADD_IMAGE;
  tav_Panorama4SGAddImageTask& t = msg->sgAddImage;
  t.softGyro = softGyro;
  t.featureData = featureData;
  t.featureSize = featureSize;
  t.tag0 = tag0;
  t.tag1 = tag1;
  t.prediction = *prediction;
  t.refA = *refA;
  t.refB = *refB;
  t.globalSearchMode = globalSearchMode;
  t.angleOfView = angleOfView;
  const int32_t L = levelCount;
  // Cleared before the early returns below, so that the destructor finds no images when the level
  // count is bad or the allocation fails.
  t.levelImages = nullptr;
  t.levelCount = 0;
  if (L <= 0) return TAV_E_INVALID_STATE;
  t.levelImages = (tav_Image*)tav_Heap2_malloc(msg->heap, (uint32_t)(sizeof(tav_Image) * (uint32_t)L));
  if (!t.levelImages) return TAV_E_NO_MEMORY;
  t.levelCount = L;
  uint32_t st = TAV_OK;
  // Every image is constructed before the first copy. If copy 1 of 3 fails, image 2 is never
  // filled, yet the destructor walks all three and needs each in a valid state.
  for (int32_t k = 0; k < L; ++k) tav_construct_Image(&t.levelImages[k], msg->heap);
  for (int32_t k = 0; k < L && !tav_failed(st); ++k) st |= tav_Image_copy(&t.levelImages[k], &levelImages[k]);
  return st;
}

uint32_t tav_Panorama4MTTask_initSGAddImageResult(tav_Panorama4MTTask* msg, int32_t tag0, int32_t tag1,
                                                  const tav_Mvec8Real* motion) {
  if (!msg || !motion) return TAV_E_INVALID_ARG;
  msg->kind = TAV_P4TASK_SG_ADD_IMAGE_RESULT;
  msg->sgAddImageResult.tag0 = tag0;
  msg->sgAddImageResult.tag1 = tag1;
  msg->sgAddImageResult.motion = *motion;
  return TAV_OK;
}

// The solver is copied into the message, so the caller may go on changing its own while the worker
// solves. Width, height and scale are only carried along for building the result.
uint32_t tav_Panorama4MTTask_initSolveMILsmTask(tav_Panorama4MTTask* msg, const tav_MILsm* solver, int32_t width,
                                                int32_t height, int32_t scale, tav_AtomicInt32* lock, int32_t tag,
                                                double angleOfView) {
  if (!msg || !solver) return TAV_E_INVALID_ARG;
  msg->kind = TAV_P4TASK_SOLVE_MILSM;
  tav_Panorama4SolveMILsmTask& t = msg->solve;
  t.width = width;
  t.height = height;
  t.scale = scale;
  t.tag = tag;
  t.angleOfView = angleOfView;
  t.lock = lock;
  uint32_t st = tav_construct_MILsm(&t.solver, msg->heap);
  st |= tav_MILsm_copy(&t.solver, solver);
  return st;
}

uint32_t tav_Panorama4MTTask_initSolveMILsmResult(tav_Panorama4MTTask* msg, tav_MILsm* solver, int32_t width,
                                                  int32_t height, int32_t scale, int32_t tag, double angleOfView) {
  if (!msg || !solver) return TAV_E_INVALID_ARG;
  msg->kind = TAV_P4TASK_SOLVE_MILSM_RESULT;
  tav_Panorama4SolveMILsmResult& r = msg->solveResult;
  r.tag = tag;
  r.count = 0;
  r.motions = nullptr;
  const int32_t n = solver->imageNum;
  // A solver without images gives a valid result with count 0 and null motions, not an error.
  if (n <= 0) return TAV_OK;
  r.motions = (tav_Mvec8Real*)tav_Heap2_malloc(msg->heap, (uint32_t)(sizeof(tav_Mvec8Real) * (uint32_t)n));
  if (!r.motions) return TAV_E_NO_MEMORY;
  // Set only after the allocation succeeded, so a positive count always comes with an array.
  r.count = n;
  uint32_t st = TAV_OK;
  for (int32_t i = 0; i < n; ++i) {
    tav_Mvec8Real* m = &r.motions[i];
    st |= tav_MILsm_outputMvecReal(solver, m, i);
    // Scaling comes before the angle estimate, so width and height must be the frame size at the
    // scaled-up resolution, not the one the solver worked at. An error in one motion is collected
    // in st and the loop carries on with the rest.
    st |= tav_SoftGyroUtil_similarTransform(m, m, nullptr, 0, (double)scale);
    st |= tav_Mvec8Real_normalize(m, m);
    st |= tav_Mvec8Real_estimateRotationAngle(&m->yaw, &m->pitch, &m->roll, m, width, height, angleOfView);
  }
  return st;
}

tav_Panorama4MTTask* tav_Panorama4MTTask_create(tav_Environment* heap) {
  auto* msg = (tav_Panorama4MTTask*)tav_Heap2_malloc(heap, sizeof(tav_Panorama4MTTask));
  if (msg) tav_construct_Panorama4MTTask(msg, heap);
  return msg;
}

void tav_Panorama4MTTask_release(tav_Panorama4MTTask* msg) {
  if (!msg) return;
  tav_destruct_Panorama4MTTask(msg);
  // The destructor leaves msg->heap in place, which is why it can still be read here.
  tav_Heap2_free(msg->heap, msg);
}

namespace {

// Statuses are joined with |=, so this asks whether all bits of the code are present; a plain ==
// would miss it once another error is mixed in.
bool noMemory(uint32_t st) { return (st & TAV_E_NO_MEMORY) == TAV_E_NO_MEMORY; }

// TAV_OK with a null result means the match gave nothing to post; only a bad state or missing
// memory is returned as an error.
uint32_t runMatch(tav_Panorama4MTTask* task, tav_Panorama4MTTask** result) {
  tav_Panorama4SGAddImageTask& t = task->sgAddImage;
  tav_SoftGyro* sg = t.softGyro;
  // The task's images stand in for the soft gyro's pyramid below and are indexed up to levelNum,
  // so the counts must agree.
  if (!sg || t.levelCount != sg->levelNum) return TAV_E_INVALID_STATE;
  sg->globalSearchMode = t.globalSearchMode;
  // The level solvers get new camera parameters only when the angle of view differs from the last
  // one used.
  if (sg->aov != t.angleOfView) {
    sg->aov = t.angleOfView;
    for (int32_t k = 0; k < sg->levelNum; ++k)
      tav_MILsm_setCameraParam(&sg->solvers[k], t.levelImages[k].width, t.levelImages[k].height, t.angleOfView);
  }
  uint32_t st = tav_SoftGyro_loadFeatData(sg, t.featureData, t.featureSize);
  if (tav_failed(st)) return TAV_OK;  // data that does not fit: no result, the pair is not retried
  tav_Image* own = sg->currentPyramid;
  // The soft gyro borrows the task's levels for this call. Its own pointer must be put back before
  // any return, or it would keep pointing at images that are freed with the task.
  sg->currentPyramid = t.levelImages;
  st |= tav_SoftGyro_setState(sg, nullptr, &t.prediction);
  st |= tav_SoftGyro_addImage(sg, nullptr);
  sg->currentPyramid = own;
  tav_Mvec8Real m;
  st |= tav_SoftGyro_outputMvecReal(sg, &m);
  uint32_t failure = 0;
  st |= tav_SoftGyro_getFailureCode(sg, &failure);
  if (failure != 0 || tav_failed(st)) return TAV_OK;
  // m maps the keyframe to the frame; refB x inverse(refA) carries it on to
  // the keyframe that was current when the match was queued.
  tav_Mvec8Real invA, r;
  // For pure sideways shifts with refA 30, refB 50 and m 5, the result is 50 - 30 + 5 = 25.
  tav_Mvec8Real_inv(&invA, &t.refA);
  tav_Mvec8Real_mult(&r, &t.refB, &invA);
  tav_Mvec8Real_mult(&r, &r, &m);
  tav_Panorama4MTTask* out = tav_Panorama4MTTask_create(task->heap);
  if (!out) return TAV_E_NO_MEMORY;
  tav_Panorama4MTTask_initSGAddImageResult(out, t.tag0, t.tag1, &r);
  *result = out;
  return TAV_OK;
}

uint32_t runSolve(tav_Panorama4MTTask* task, tav_Panorama4MTTask** result) {
  tav_Panorama4SolveMILsmTask& t = task->solve;
  // Spins until the word goes from 0 to 1, then holds it through the solve and the building of the
  // result.
  if (t.lock)
    while (!tav_AtomicInt32_compareAndSet(t.lock, 0, 1)) {
    }
  uint32_t st = tav_MILsm_solve(&t.solver);
  tav_Panorama4MTTask* out = tav_Panorama4MTTask_create(task->heap);
  if (!out) {
    st |= TAV_E_NO_MEMORY;
  } else {
    // Its status is kept apart from st: errors other than missing memory neither hold the result
    // back nor fail the task.
    const uint32_t s = tav_Panorama4MTTask_initSolveMILsmResult(out, &t.solver, t.width, t.height, t.scale, t.tag,
                                                                t.angleOfView);
    if (noMemory(s)) {
      tav_Panorama4MTTask_release(out);  // motions missing: not posted
    } else {
      *result = out;
    }
  }
  // No path above returns early, so a lock that was taken is always given back here; a new early
  // return would leave other users spinning.
  if (t.lock) tav_AtomicInt32_compareAndSet(t.lock, 1, 0);
  // A solve that did not converge still posts its estimate; only missing
  // memory is a failure of the task.
  return noMemory(st) ? TAV_E_NO_MEMORY : TAV_OK;
}

}  // namespace

// The task stays with the caller, who releases it as well as the result. Check the pointer as well
// as the status, since TAV_OK can come with a null result.
uint32_t tav_Panorama4MTTask_runEngineTask(tav_Panorama4MTTask* task, tav_Panorama4MTTask** result) {
  if (!task || !result) return TAV_E_INVALID_ARG;
  *result = nullptr;
  if (task->kind == TAV_P4TASK_SG_ADD_IMAGE) return runMatch(task, result);
  if (task->kind == TAV_P4TASK_SOLVE_MILSM) return runSolve(task, result);
  return TAV_OK;
}
