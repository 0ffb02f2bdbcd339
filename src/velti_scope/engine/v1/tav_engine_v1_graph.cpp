// Engine version 1, keyframe graph: keyframes and the pair constraints
// between them, paths through the graph, loop closure, and the results of the
// worker's tasks folded back in; the perturbation pass of the end.
#include <cmath>
#include <cstring>

#include "foundation/tav_array_list_steps.h"
#include "foundation/tav_status.h"
#include "velti_scope/engine/v1/tav_engine_v1_internal.h"

using namespace tav_p4v1;

namespace tav_p4v1 {

// Turns one pair motion into point matches for the solver: a grid in the first image, each point
// carried by the motion into the second. Grid and motion are both in the working scale. A 360 wide
// frame at ratio 1 gives x from -60 to 50 in steps of 10, so 12 columns, and the rows follow the
// same rule.
uint32_t addCorrespondences(tav_Panorama4EngineV1* e, const tav_Panorama4V1Constraint* c) {
  const tav_Panorama4EngineParam* p = e->param;
  const double r = (double)(e->tracker.shrinkRatio > 0 ? e->tracker.shrinkRatio : 1);
  tav_Mvec8Real mw, inv;
  uint32_t st = toWorking(e, &mw, &c->motion);
  st |= tav_Mvec8Real_inv(&inv, &mw);
  // Centre: halfway between the image centre and its preimage.
  const double hx = p->width / (2.0 * r), hy = p->height / (2.0 * r);
  // Taking the midpoint keeps the grid inside the overlap of both images. With a pure shift of
  // +100 on a 360 wide frame, the centre 180 has its preimage at 80, so the grid is centred on 130
  // and lands on 230, equally far from the centre on either side.
  double px = 0, py = 0;
  st |= tav_Mvec8Real_trans2DReal(&inv, &px, &py, hx, hy);
  const double cx = (hx + px) / 2, cy = (hy + py) / 2;
  const double sx = p->width / (6.0 * r), sy = p->height / (6.0 * r);
  const double dx = p->width / (36.0 * r), dy = p->height / (36.0 * r);
  for (double y = -sy; y < sy; y += dy) {
    for (double x = -sx; x < sx; x += dx) {
      const double ax = cx + x, ay = cy + y;
      double qx = 0, qy = 0;
      tav_Mvec8Real_trans2DReal(&mw, &qx, &qy, ax, ay);
      // Coordinates go in as Q15 fixed point, so pixel 180 becomes 5898240. The weight is already
      // Q15 in the constraint.
      st |= tav_MILsm_addF32(&e->solver, c->first, (int32_t)(32768.0 * ax), (int32_t)(32768.0 * ay), c->second,
                             (int32_t)(32768.0 * qx), (int32_t)(32768.0 * qy), c->weight);
    }
  }
  return st;
}

// Takes over the task on every path: the queue gets it, or it is released here. The caller must
// not touch it afterwards. Having no queue counts as success, a refused put does not.
uint32_t queueTask(tav_Panorama4EngineV1* e, tav_Panorama4MTTask* task) {
  tav_LinkedBlockingQueue* q = e->param->taskQueue;
  if (!q) {
    tav_Panorama4MTTask_release(task);
    return TAV_OK;
  }
  if (tav_LinkedBlockingQueue_put(q, task)) return TAV_OK;
  tav_Panorama4MTTask_release(task);
  return TAV_E_INVALID_STATE;
}

uint32_t queueSolve(tav_Panorama4EngineV1* e) {
  if (!e->param->taskQueue) return TAV_OK;
  tav_Panorama4MTTask* task = tav_Panorama4MTTask_create(e->arena);
  if (!task) return TAV_E_NO_MEMORY;
  const tav_Panorama4EngineParam* p = e->param;
  // The task gets the address of the live solver along with its lock, not a snapshot made here.
  // The current refineGeneration goes with it, so that acceptSolveMiLsmResult can tell a stale
  // result by its tag.
  const uint32_t st = tav_Panorama4MTTask_initSolveMILsmTask(task, &e->solver, p->width, p->height,
                                                             e->tracker.shrinkRatio, &e->solverLock,
                                                             p->refineGeneration, e->tracker.aov);
  if (tav_failed(st)) {
    tav_Panorama4MTTask_release(task);
    return st;
  }
  return queueTask(e, task);
}

// Carries the tracking base along when the current keyframe's motion was refined: the base's
// offset from the old keyframe motion is applied to the new one. The relative motion stays valid
// because it is measured from the base. This relies on keyframeRef holding the keyframe motion
// that the base was last aligned with.
uint32_t followRefinement(tav_Panorama4EngineV1* e) {
  if (e->currentKeyframe < 0 || e->currentKeyframe >= e->keyframes.size) return TAV_OK;
  const tav_Mvec8Real old = e->keyframeRef;
  e->keyframeRef = *keyframe(e, e->currentKeyframe);
  tav_Mvec8Real b;
  uint32_t st = multInv(&b, &e->base, &old);
  tav_Mvec8Real_mult(&b, &b, &e->keyframeRef);
  st |= estimateAngles(e, &b);
  e->base = b;
  return st;
}

}  // namespace tav_p4v1

namespace {

// An all-zero matrix is no motion at all; acceptSGAddImageResult takes it as a match that gave
// nothing.
bool nonZero(const tav_Mvec8Real* m) {
  for (double v : m->m)
    if (v != 0.0) return true;
  return false;
}

uint32_t queueMatch(tav_Panorama4EngineV1* e, int32_t k, const tav_Mvec8Real* f) {
  // Without a queue no result would come back to clear a pending entry, so none is made.
  if (!e->param->taskQueue) return TAV_OK;
  if (k >= e->featureData.size) return TAV_E_INVALID_STATE;
  const tav_Panorama4V1FeatureData* fd = at<tav_Panorama4V1FeatureData>(&e->featureData, k);
  if (!fd->data) return TAV_OK;
  tav_Mvec8Real pred;
  // The predicted motion leads from keyframe k to the current frame, the direction in which the
  // tracker measures against a base image.
  uint32_t st = multInv(&pred, f, keyframe(e, k));
  tav_Panorama4MTTask* task = tav_Panorama4MTTask_create(e->arena);
  if (!task) return st | TAV_E_NO_MEMORY;
  tav_Panorama4V1Pair pending{};
  pending.first = e->currentKeyframe;
  pending.second = k;
  // Recorded before the task is queued, so that searchLoopClosure counts the pair as connected and
  // does not ask for the same match again while the result is outstanding.
  st |= tav_ArrayList_add(&e->pending, &pending);
  if (tav_failed(st)) {
    tav_Panorama4MTTask_release(task);
    return st;
  }
  // The matcher belongs to the worker while tasks are queued: its settings
  // for this match go with the task.
  const uint32_t s = tav_Panorama4MTTask_initSGAddImageTask(
      task, &e->matcher, fd->data, fd->size, e->tracker.currentPyramid, e->tracker.levelNum, k, e->currentKeyframe,
      &pred, f, &e->keyframeRef, e->matchSearchMode, e->tracker.aov);
  if (tav_failed(s)) {
    tav_Panorama4MTTask_release(task);
    return st | s;
  }
  return st | queueTask(e, task);
}

}  // namespace

// Makes the frame the tracker's new base and appends its motion and feature data under the same
// index. A nonnegative previous also links it to that keyframe. While the moving flag is set, such
// a call returns TAV_OK and changes nothing, so success does not prove that a keyframe was added;
// keyframeAdded does.
uint32_t tav_Panorama4EngineV1_addKeyframe(tav_Panorama4EngineV1* e, const tav_Image* frame,
                                           const tav_Mvec8Real* motion, int32_t previous) {
  if (!e || !frame || !motion) return TAV_E_INVALID_ARG;
  tav_Panorama4EngineParam* p = e->param;
  // The first frame always becomes keyframe 0: without it nothing could be
  // tracked or refined later.
  if (previous >= 0 && (p->engineFlags & TAV_P4ENGINE_FLAG_MOVING)) return TAV_OK;
  // Room in both per-keyframe lists first: a failed growth would empty one
  // of them, and entry k of each belongs to keyframe k.
  if (tav_failed(tav_list::reserveOne(&e->keyframes)) || tav_failed(tav_list::reserveOne(&e->featureData)))
    return TAV_E_NO_MEMORY;
  e->keyframeAdded = 1;
  tav_Mvec8Real m = *motion;
  uint32_t st = estimateAngles(e, &m);
  // The pair to the previous keyframe: this frame relative to that
  // keyframe's current motion (the tracking base may be a later frame).
  tav_Mvec8Real rel;
  // Left unset when previous names no keyframe. The test before addPairConstraint below is the
  // same condition once the list has grown by one, so an unset rel is never used.
  if (previous >= 0 && previous < e->keyframes.size) st |= multInv(&rel, &m, keyframe(e, previous));
  st |= tav_SoftGyro_setBaseImage(&e->tracker, frame);
  st |= tav_Mvec8Real_normalize(&m, &m);
  // The tracker is based on this frame from here on, keyframe or not.
  identity(&e->relative);
  // Base and relative change together: identity times the new base gives this frame's motion
  // again, so the output does not jump.
  e->base = m;
  st |= tav_ArrayList_add(&e->keyframes, &m);  // room was made
  const int32_t n = e->keyframes.size;
  tav_Panorama4V1FeatureData fd{};
  st |= tav_SoftGyro_getFeatDataSize(&e->tracker, &fd.size, 1);
  // An empty or failed block still gets its list entry, with null data, to keep the indices
  // aligned. The call then reports TAV_E_NO_MEMORY although the keyframe exists.
  fd.data = fd.size ? static_cast<uint8_t*>(tav_Heap2_malloc(e->arena, fd.size)) : nullptr;
  if (fd.data) st |= tav_SoftGyro_dumpFeatData(&e->tracker, fd.data, 1);
  // Every keyframe keeps one entry; a keyframe without data is never
  // re-based to or matched against.
  st |= tav_ArrayList_add(&e->featureData, &fd);  // room was made
  if (!fd.data) st |= TAV_E_NO_MEMORY;
  if (previous >= 0 && previous < n - 1) {
    rel.yaw = rel.pitch = rel.roll = 0;
    // Comes after the keyframe was appended, since the solver is resized from the list's size and
    // must have room for index n - 1.
    st |= tav_Panorama4EngineV1_addPairConstraint(e, previous, n - 1, &rel, -1.0);
  }
  e->currentKeyframe = n - 1;
  // Same value as the list entry, which is what followRefinement later compares a refined motion
  // against.
  e->keyframeRef = m;
  return st;
}

// Stores one measured motion from image i to image j twice: as a pair with a cost for path search,
// and as a weighted constraint whose matches go to the solver. A negative weight asks for the
// overlap ratio of the motion instead.
uint32_t tav_Panorama4EngineV1_addPairConstraint(tav_Panorama4EngineV1* e, int32_t i, int32_t j,
                                                 const tav_Mvec8Real* motion, double weight) {
  if (!e || !motion) return TAV_E_INVALID_ARG;
  const tav_Panorama4EngineParam* p = e->param;
  if (weight < 0) weight = overlapRatio(motion, p->width, p->height);
  tav_Panorama4V1Pair pair{};
  pair.first = i;
  pair.second = j;
  pair.motion = *motion;
  uint32_t st = estimateAngles(e, &pair.motion);
  const double a = pair.motion.yaw, b = pair.motion.pitch;
  // The path cost grows with yaw and pitch only; roll is left out. Yaw 0.3 and pitch 0.4 give 256
  // x 0.5 = 128. The clamp to 1 through 1000000000 keeps costs positive and the sums in findPath
  // within 32 bits, and a NaN ends up as 1.
  const double c = 256.0 * std::sqrt(a * a + b * b);
  pair.cost = c >= 1.0 && c < 1e9 ? (int32_t)c : (c >= 1e9 ? 1000000000 : 1);
  st |= tav_ArrayList_add(&e->pairs, &pair);
  const int32_t n = e->keyframes.size;
  // Growing the solver sets the start motions of all keyframes but number 0 again. In the
  // perturbation pass perturbStart has already made room, so indices past the keyframes do not get
  // here.
  if (e->solver.imageNum < n) {
    st |= tav_MILsm_changeImageNum(&e->solver, n);
    for (int32_t k = 1; k < n; ++k) {
      tav_Mvec8Real w;
      st |= toWorking(e, &w, keyframe(e, k));
      st |= tav_MILsm_setInitialMvecReal(&e->solver, &w, k);
    }
  }
  tav_Panorama4V1Constraint con{};
  con.first = i;
  con.second = j;
  // Q15, so an overlap of 0.5 becomes 16384.
  con.weight = (int32_t)(weight * 32768.0);
  con.motion = *motion;
  st |= tav_ArrayList_add(&e->constraints, &con);
  st |= addCorrespondences(e, &con);
  return st;
}

// Dijkstra's search over the pairs, from the current keyframe to candidate, which must be a valid
// keyframe index. On success path[0] is the current keyframe and path[length] the candidate, so
// path needs room for n entries. Length counts steps; it stays 0 when there is no route or no
// memory.
uint32_t tav_Panorama4EngineV1_findPath(tav_Panorama4EngineV1* e, int32_t candidate, int32_t* path,
                                        int32_t* length) {
  const int32_t n = e->keyframes.size;
  *length = 0;
  int32_t* pred = allocArray<int32_t>(e->arena, n);
  int32_t* dist = allocArray<int32_t>(e->arena, n);
  uint8_t* done = allocArray<uint8_t>(e->arena, n);
  uint32_t st = TAV_OK;
  if (!pred || !dist || !done) {
    st = TAV_E_NO_MEMORY;
  } else {
    const int32_t kFar = 0x40000000;
    for (int32_t k = 0; k < n; ++k) {
      dist[k] = kFar;
      pred[k] = -1;
      done[k] = 0;
    }
    int32_t u = e->currentKeyframe;
    dist[u] = 0;
    for (int32_t round = 0; round < n - 1 && u != candidate; ++round) {
      done[u] = 1;
      for (int32_t r = 0; r < e->pairs.size; ++r) {
        const tav_Panorama4V1Pair* pr = at<tav_Panorama4V1Pair>(&e->pairs, r);
        int32_t v = -1;
        if (pr->first == u) v = pr->second;
        else if (pr->second == u) v = pr->first;
        // Pairs may name images beyond the keyframes, added by the perturbation pass; they take no
        // part in paths.
        if (v < 0 || v >= n) continue;
        // Cannot overflow: a settled distance is below 1073741824 and a cost at most 1000000000,
        // together below 2147483647.
        const int32_t alt = dist[u] + pr->cost;
        if (alt < dist[v]) {
          dist[v] = alt;
          pred[v] = u;
        }
      }
      // Settles the nearest open keyframe next, the lowest index among equals. None left means
      // that the candidate is unreachable.
      int32_t next = -1;
      for (int32_t k = 0; k < n; ++k)
        if (!done[k] && dist[k] < kFar && (next < 0 || dist[k] < dist[next])) next = k;
      if (next < 0) break;
      u = next;
    }
    // Read the path back; an unreachable candidate gives no path.
    if (dist[candidate] < kFar) {
      int32_t L = 0;
      for (int32_t v = candidate; v != e->currentKeyframe && L < n; v = pred[v]) ++L;
      int32_t v = candidate;
      // The predecessors lead from the candidate back to the start, so the path is filled from its
      // end. With current 3 and predecessors 5 to 1 to 3, L is 2 and the path reads 3, 1, 5.
      for (int32_t t = L; t >= 0; --t) {
        path[t] = v;
        if (t > 0) v = pred[v];
      }
      *length = L;
    }
  }
  freeBlock(e->arena, pred);
  freeBlock(e->arena, dist);
  freeBlock(e->arena, done);
  return st;
}

// Looks for one keyframe that overlaps the present frame but has no direct link to the current
// keyframe, and has it matched. At most one candidate is taken per call, which bounds the work per
// frame.
uint32_t tav_Panorama4EngineV1_searchLoopClosure(tav_Panorama4EngineV1* e) {
  if (!e) return TAV_E_INVALID_ARG;
  const tav_Panorama4EngineParam* p = e->param;
  const int32_t n = e->keyframes.size;
  if (n <= 0) return TAV_OK;
  uint8_t* connected = allocArray<uint8_t>(e->arena, n);
  if (!connected) return TAV_E_NO_MEMORY;
  std::memset(connected, 0, (size_t)n);
  tav_Mvec8Real f;
  uint32_t st = tav_Panorama4EngineV1_outputMvec(e, &f);
  const int32_t cur = e->currentKeyframe;
  connected[cur] = 1;
  // Pending matches count as links too, otherwise a slow worker would be handed the same pair
  // frame after frame.
  const tav_ArrayList* lists[2] = {&e->pairs, &e->pending};
  for (const tav_ArrayList* l : lists)
    for (int32_t r = 0; r < l->size; ++r) {
      const tav_Panorama4V1Pair* pr = at<tav_Panorama4V1Pair>(l, r);
      if (pr->first == cur && pr->second >= 0 && pr->second < n) connected[pr->second] = 1;
      if (pr->second == cur && pr->first >= 0 && pr->first < n) connected[pr->first] = 1;
    }
  const uint32_t g = (uint32_t)e->frameCount + 12345678u;
  // Scrambles the frame number into a starting index, so that successive frames do not all favour
  // the low keyframes. Unsigned arithmetic makes the wraparound well defined. With n = 5 and s % 5
  // = 3 the order is 3, 4, 0, 1, 2, and the first sufficient overlap wins, not the largest.
  const uint32_t s = ((g + 1u) * g + 1u) >> 8;
  int32_t candidate = -1;
  for (int32_t t = 0; t < n && candidate < 0; ++t) {
    const int32_t k = (int32_t)((s + (uint32_t)t) % (uint32_t)n);
    if (connected[k]) continue;
    tav_Mvec8Real a;
    multInv(&a, keyframe(e, k), &f);
    if (overlapRatio(&a, p->width, p->height) > e->loopOverlap) candidate = k;
  }
  freeBlock(e->arena, connected);
  if (candidate < 0) return st;

  int32_t* path = allocArray<int32_t>(e->arena, n);
  if (!path) return st | TAV_E_NO_MEMORY;
  int32_t L = 0;
  const uint32_t sp = tav_Panorama4EngineV1_findPath(e, candidate, path, &L);
  if (tav_failed(sp)) L = 0;  // treated like a short path
  st |= sp;
  // Few steps, or no path at all, mean an ordinary match in search mode 0. A longer path closes a
  // real loop, whose accumulated angles also feed the angle of view estimate.
  if (L <= 5) {
    e->matchSearchMode = 0;
    st |= queueMatch(e, candidate, &f);
  } else {
    double estimate = 0, angleSum = 0;
    st |= tav_Panorama4EngineV1_updateAov(e, &estimate, &angleSum, L, path);
    // Calibration needs a path turning through more than 270 degrees, runs only until
    // aovCalibrated is set, and needs a reading in the chosen sensor slot.
    const bool calibrate = angleSum > 3.0 * kPi / 2.0 && !e->aovCalibrated &&
                           (p->engineFlags & TAV_P4ENGINE_FLAG_AOV_CALIBRATION) && p->sensorSlot >= 0 &&
                           p->sensorSlot < 5 && p->sensorSlotSet[p->sensorSlot];
    if (calibrate) {
      int32_t refused = 0;
      st |= tav_Panorama4EngineV1_calibrateAov(e, estimate, L, path, &refused);
      e->matchSearchMode = 1;
    } else {
      // Must be set before queueMatch, which passes the mode on with the task.
      e->matchSearchMode = 1;
      st |= queueMatch(e, candidate, &f);
    }
  }
  freeBlock(e->arena, path);
  return st;
}

// Folds a finished match back into the graph. The pending entry goes even when the match gave no
// motion, so the pair can be tried again later. A solve is queued in either case.
uint32_t tav_Panorama4EngineV1_acceptSGAddImageResult(tav_Panorama4EngineV1* e, const tav_Panorama4MTTask* result) {
  if (!e || !result || result->kind != TAV_P4TASK_SG_ADD_IMAGE_RESULT) return TAV_E_INVALID_ARG;
  const tav_Panorama4SGAddImageResult& r = result->sgAddImageResult;
  uint32_t st = TAV_OK;
  for (int32_t i = 0; i < e->pending.size; ++i) {
    const tav_Panorama4V1Pair* pr = at<tav_Panorama4V1Pair>(&e->pending, i);
    // queueMatch stores the current keyframe first in the entry but passes it as the second tag,
    // hence the test in both orders.
    if ((pr->first == r.tag0 && pr->second == r.tag1) || (pr->first == r.tag1 && pr->second == r.tag0)) {
      st |= tav_ArrayList_erase(&e->pending, i);
      break;
    }
  }
  const int32_t n = e->keyframes.size;
  if (nonZero(&r.motion) && r.tag0 >= 0 && r.tag0 < n && r.tag1 >= 0 && r.tag1 < n)
    st |= tav_Panorama4EngineV1_addPairConstraint(e, r.tag0, r.tag1, &r.motion, -1.0);
  st |= queueSolve(e);
  return st;
}

// Takes refined keyframe motions over, then brings keyframes added since the solve, and the
// tracking base, into line with them.
uint32_t tav_Panorama4EngineV1_acceptSolveMiLsmResult(tav_Panorama4EngineV1* e, const tav_Panorama4MTTask* result) {
  if (!e || !result || result->kind != TAV_P4TASK_SOLVE_MILSM_RESULT) return TAV_E_INVALID_ARG;
  tav_Panorama4EngineParam* p = e->param;
  const tav_Panorama4SolveMILsmResult& r = result->solveResult;
  // Each accepted result raises the generation. Of two solves queued at generation 7, the first
  // accepted makes it 8 and the second, tagged 7, is dropped.
  if (r.tag < p->refineGeneration) return TAV_OK;
  const int32_t n = e->keyframes.size;
  const int32_t m = r.count < n ? r.count : n;
  for (int32_t k = 0; k < m; ++k) *keyframe(e, k) = r.motions[k];
  uint32_t st = TAV_OK;
  // Keyframes the result does not cover are chained onto refined ones through their first pair
  // with an earlier keyframe. With 4 results for 6 keyframes, 4 may follow from 3 and then 5 from
  // 4; ascending order ensures that the earlier one is already updated. A keyframe without such a
  // pair keeps its motion.
  for (int32_t i = m; i < n; ++i) {
    for (int32_t q = 0; q < e->pairs.size; ++q) {
      const tav_Panorama4V1Pair* pr = at<tav_Panorama4V1Pair>(&e->pairs, q);
      if (pr->second != i || pr->first < 0 || pr->first >= i) continue;
      tav_Mvec8Real mi;
      tav_Mvec8Real_mult(&mi, &pr->motion, keyframe(e, pr->first));
      st |= tav_Mvec8Real_normalize(&mi, &mi);
      st |= estimateAngles(e, &mi);
      *keyframe(e, i) = mi;
      break;
    }
  }
  // Only after the loops above, since it reads the current keyframe's new motion from the list.
  st |= followRefinement(e);
  p->refineGeneration += 1;
  return st;
}

// Reserves count solver images behind the keyframes. It must precede perturbAddImage, which
// refuses an index outside that room.
uint32_t tav_Panorama4EngineV1_perturbStart(tav_Panorama4EngineV1* e, int32_t, int32_t, int32_t count, double) {
  if (!e || count < 0) return TAV_E_INVALID_ARG;
  return tav_MILsm_changeImageNum(&e->solver, e->keyframes.size + count);
}

// Adds a frame as solver image n + index without making it a keyframe, and ties it to every
// keyframe that it overlaps enough and matches well.
uint32_t tav_Panorama4EngineV1_perturbAddImage(tav_Panorama4EngineV1* e, const tav_Image* frame,
                                               const tav_Mvec8Real* motion, int32_t index) {
  if (!e || !frame || !motion) return TAV_E_INVALID_ARG;
  const tav_Panorama4EngineParam* p = e->param;
  const int32_t n = e->keyframes.size, x = n + index;
  if (index < 0 || x >= e->solver.imageNum) return TAV_E_INVALID_ARG;
  tav_Mvec8Real w;
  uint32_t st = toWorking(e, &w, motion);
  st |= tav_MILsm_setInitialMvecReal(&e->solver, &w, x);
  for (int32_t k = 0; k < n && k < e->featureData.size; ++k) {
    tav_Mvec8Real a, ai;
    multInv(&a, keyframe(e, k), motion);
    if (overlapRatio(&a, p->width, p->height) <= e->loopOverlap) continue;
    const tav_Panorama4V1FeatureData* fd = at<tav_Panorama4V1FeatureData>(&e->featureData, k);
    if (!fd->data) continue;
    if (tav_failed(tav_SoftGyro_loadFeatData(&e->matcher, fd->data, fd->size))) continue;
    // The overlap test used the motion from the frame to the keyframe; the matcher has the
    // keyframe as its base and needs the inverse as its starting point.
    tav_Mvec8Real_inv(&ai, &a);
    st |= tav_SoftGyro_setState(&e->matcher, nullptr, &ai);
    st |= tav_SoftGyro_addImage(&e->matcher, frame);
    uint32_t failure = 0;
    tav_SoftGyro_getFailureCode(&e->matcher, &failure);
    const int32_t score = e->matcher.levelStats ? e->matcher.levelStats[2] : 0;
    // A score equal to the threshold passes here, whereas the per-frame tracking test asks for
    // more than the threshold.
    if (failure == 0 && score >= p->sensorThreshold) {
      tav_Mvec8Real m;
      st |= tav_SoftGyro_outputMvecReal(&e->matcher, &m);
      st |= tav_Panorama4EngineV1_addPairConstraint(e, k, x, &m, -1.0);
    }
  }
  return st;
}

// Solves on the spot and writes only the motions of the added images; the keyframes keep theirs.
// The array must hold one entry per image past the keyframes: with 10 keyframes and 13 solver
// images, 10 to 12 go to entries 0 to 2.
uint32_t tav_Panorama4EngineV1_perturbEnd(tav_Panorama4EngineV1* e, tav_Mvec8Real* motions) {
  if (!e || !motions) return TAV_E_INVALID_ARG;
  uint32_t st = tav_MILsm_solve(&e->solver);
  const int32_t n = e->keyframes.size;
  for (int32_t x = n; x < e->solver.imageNum; ++x) {
    tav_Mvec8Real m;
    st |= tav_MILsm_outputMvecReal(&e->solver, &m, x);
    // Solver motions are in the working scale, so they are converted before normalizing and before
    // the angles are estimated for the input size.
    st |= toInput(e, &m, &m);
    st |= tav_Mvec8Real_normalize(&m, &m);
    st |= estimateAngles(e, &m);
    motions[x - n] = m;
  }
  return st;
}
