/*
 * Fuses the results of several pairwise trackers into one joint solve. After init has built the
 * slots and the solver, addImage runs the trackers and turns their level 0 points into weighted
 * point pairs, solve fits them, and outputMvecReal reads the result back. A frame is named in
 * three ways: by slot, by solver image and by age. imageIndices ties a slot to its solver image,
 * and age is computed from the two ring positions. The update calls pick the slot that the next
 * addImage overwrites, so motions are to be read before them.
 */
#include "softgyro/tav_mvec_detect_multi.h"

#include "foundation/tav_memory.h"

namespace {

template <typename T>
T* allocArray(tav_Environment* arena, int32_t n) {
  return (T*)tav_Heap2_malloc(arena, (uint32_t)n * (uint32_t)sizeof(T));
}

void freeBlock(tav_Environment* arena, void* p) {
  if (p) tav_Heap2_free(arena, p);
}

// Releases the slots, their soft gyros and the arrays.
uint32_t releaseSlots(tav_MvecDetectMulti* d) {
  uint32_t st = TAV_OK;
  // init raises allocatedNum after each construction, so a setup that stopped halfway destroys
  // just the records that were constructed. The pointers are nulled below, which makes a second
  // call do nothing.
  if (d->softGyros)
    for (int32_t i = 0; i < d->allocatedNum; ++i) st |= tav_destruct_SoftGyro(&d->softGyros[i]);
  freeBlock(d->arena, d->slots);
  freeBlock(d->arena, d->softGyros);
  freeBlock(d->arena, d->imageIndices);
  freeBlock(d->arena, d->measured);
  freeBlock(d->arena, d->initial);
  d->slots = nullptr;
  d->softGyros = nullptr;
  d->imageIndices = nullptr;
  d->measured = d->initial = nullptr;
  d->allocatedNum = 0;
  return st;
}

// Set up, with ring positions that name slots (b may have been changed
// since init).
bool ready(const tav_MvecDetectMulti* d) {
  const int32_t n = d->slotNum;
  return d->allocatedNum >= 2 && d->allocatedNum == n && d->baseNum >= 0 && d->baseNum <= n - 1 &&
         d->currentSlot >= 0 && d->currentSlot < n && d->currentBaseSlot >= 0 && d->currentBaseSlot < n;
}

// The cast truncates toward zero, hence the half is first added away from zero: 2.5 gives 3 and
// -2.5 gives -3.
double roundHalfAway(double v) { return (double)(int64_t)(v >= 0 ? v + 0.5 : v - 0.5); }

double absd(double v) { return v < 0 ? -v : v; }

// Slot of a frame of age a (0 newest), or -1.
int32_t slotOfAge(const tav_MvecDetectMulti* d, int32_t a) {
  // The k youngest ages walk back through the intermediate ring from the current slot, the older
  // ones through the base ring from the slot before currentBaseSlot. With n = 6, b = 2, c = 3 and
  // currentBaseSlot = 1, ages 0 to 5 are slots 3, 2, 5, 4, 0, 1. With b = 0 every valid age is
  // below k, so the modulo by b is not reached.
  const int32_t n = d->slotNum, b = d->baseNum, c = d->currentSlot, k = n - b;
  if (a < 0 || a > n - 1) return -1;
  int32_t s;
  if (a < k)
    s = b + ((c - b - a + k) % k);
  else
    s = (b + d->currentBaseSlot - 1 + k - a) % b;
  return s >= 0 && s < n ? s : -1;
}

}  // namespace

extern "C" {

uint32_t tav_MvecDetectMulti_getBufferSize(void) { return 16777216u; }

uint32_t tav_construct_MvecDetectMulti(tav_MvecDetectMulti* d, tav_Environment* arena) {
  if (!d) return TAV_E_INVALID_ARG;
  // The zeroed fields are defaults too: mode 0, no base ring and no crop. Tracker settings must be
  // changed before init, which copies them into the soft gyros.
  tav_custom_memset(d, 0, sizeof *d);
  d->arena = arena;
  d->slotNum = 6;
  d->fitKind = 3;
  d->targetPixels = -1;
  d->pointsPerLevel = 256;
  d->alignerParams[0] = 3;
  d->alignerParams[1] = 1;
  d->residualFactor = 4.0;
  d->distanceWeightFactor = 1.0;
  d->baseWeightFactor = 1.0;
  d->firstFrame = 1;
  return tav_construct_MILsm(&d->solver, arena);
}

uint32_t tav_destruct_MvecDetectMulti(tav_MvecDetectMulti* d) {
  if (!d) return TAV_E_INVALID_ARG;
  uint32_t st = tav_destruct_MILsm(&d->solver);
  return st | releaseSlots(d);
}

uint32_t tav_MvecDetectMulti_setBaseNum(tav_MvecDetectMulti* d, int32_t b) {
  // The upper bound depends on N, so it is left to init and ready.
  if (!d || b < 0) return TAV_E_INVALID_ARG;
  d->baseNum = b;
  return TAV_OK;
}

uint32_t tav_MvecDetectMulti_init(tav_MvecDetectMulti* d, int32_t width, int32_t height, int32_t n) {
  if (!d || n < 2 || (d->mode != 0 && d->mode != 1)) return TAV_E_INVALID_ARG;
  // The current slot starts at b, so b must name a slot.
  if (d->baseNum > n - 1 || width <= 0 || height <= 0) return TAV_E_INVALID_ARG;
  // The argument checks come first, so a rejected call leaves an earlier setup as it was. From
  // here on the old slots are gone.
  uint32_t st = releaseSlots(d);
  d->width = width;
  d->height = height;
  d->slotNum = n;
  tav_Environment* a = d->arena;
  d->slots = allocArray<tav_SoftGyro*>(a, n);
  d->softGyros = allocArray<tav_SoftGyro>(a, n);
  d->imageIndices = allocArray<int32_t>(a, n);
  d->measured = allocArray<tav_Mvec8Real>(a, n);
  d->initial = allocArray<tav_Mvec8Real>(a, n);
  if (!d->slots || !d->softGyros || !d->imageIndices || !d->measured || !d->initial) {
    releaseSlots(d);
    return st | TAV_E_NO_MEMORY;
  }
  for (int32_t i = 0; i < n; ++i) {
    st |= tav_construct_SoftGyro(&d->softGyros[i], a);
    d->allocatedNum = i + 1;
    d->slots[i] = &d->softGyros[i];
    d->imageIndices[i] = i;
    tav_Mvec8Real_setIdentity(&d->measured[i]);
    tav_Mvec8Real_setIdentity(&d->initial[i]);
  }
  // The product is formed in 64 bits. A 1920 x 1080 frame gives a target of 518400 pixels.
  const int32_t target = d->targetPixels < 1 ? (int32_t)(((int64_t)width * height) / 4) : d->targetPixels;
  const int32_t* c = d->crop;
  const bool crop = c[0] < c[2] && c[1] < c[3];
  for (int32_t i = 0; i < n && !tav_failed(st); ++i) {
    tav_SoftGyro* sg = &d->softGyros[i];
    sg->modelType = 3;
    sg->fitKind = d->fitKind;
    sg->targetPixels = target;
    sg->pointsPerLevel = d->pointsPerLevel;
    sg->levelParams[0] = d->alignerParams[0];
    sg->levelParams[1] = d->alignerParams[1];
    sg->toneMap = 0;
    if (crop)
      for (int32_t k = 0; k < 4; ++k) sg->crop[k] = c[k];
    st |= tav_SoftGyro_init(sg, width, height);
    const int32_t L = sg->levelNum;
    if (tav_failed(st) || L < 1 || !sg->solvers) {
      st |= TAV_E_NO_MEMORY;
      break;
    }
    // This must follow tav_SoftGyro_init, which sets up every level's solver with modelType 3.
    // Only the coarsest level, and in mode 1 the next one too, is switched to model 0.
    st |= tav_MILsm_init(&sg->solvers[L - 1], 0, 2);
    if (d->mode == 1 && L >= 2) st |= tav_MILsm_init(&sg->solvers[L - 2], 0, 2);
  }
  st |= tav_MILsm_init(&d->solver, 3, n);
  if (tav_failed(st)) {
    // Any part that could not be made leaves the detector unset.
    releaseSlots(d);
    tav_MILsm_memClear(&d->solver);
    // The failure codes share their top bit, so the whole mask is compared. 0x80000001 alone does
    // not match, while 0x80000005 does and is returned as 0x80000004.
    return (st & TAV_E_NO_MEMORY) == TAV_E_NO_MEMORY ? TAV_E_NO_MEMORY : st;
  }
  d->currentSlot = d->baseNum;
  // With two or more base slots, slot 1 is the first to be replaced and slot 0 the last of the
  // round.
  d->currentBaseSlot = d->baseNum > 1 ? 1 : 0;
  d->failure = 0;
  d->firstFrame = 1;
  for (int32_t i = 0; i < n; ++i) d->softGyros[i].executor = d->executor;
  return st;
}

uint32_t tav_MvecDetectMulti_addImageTask(void* arg) {
  tav_MvecDetectMultiTask* t = (tav_MvecDetectMultiTask*)arg;
  // The tracker borrows the new frame's finished pyramid, and a null frame tells addImage to use
  // it as it stands. Its own pointer must come back afterwards, or memClear would release the
  // other soft gyro's images and lose its own.
  tav_Image* own = t->tracker->currentPyramid;
  t->tracker->currentPyramid = t->current->basePyramid;
  uint32_t st = tav_SoftGyro_addImage(t->tracker, nullptr);
  t->tracker->currentPyramid = own;
  return st | tav_SoftGyro_outputMvecReal(t->tracker, t->out);
}

uint32_t tav_MvecDetectMulti_addImage(tav_MvecDetectMulti* d, const tav_Image* image) {
  if (!d || !image) return TAV_E_INVALID_ARG;
  if (!ready(d)) return TAV_E_INVALID_STATE;
  const int32_t n = d->slotNum, c = d->currentSlot;
  uint32_t st = TAV_OK;
  d->failure = 0;
  if (d->firstFrame) {
    // Trackers refuse to run without a base, so the first frame becomes the base of every slot.
    for (int32_t i = 0; i < n; ++i)
      if (i != c) st |= tav_SoftGyro_setBaseImage(d->slots[i], image);
    d->firstFrame = 0;
  }
  st |= tav_SoftGyro_setBaseImage(d->slots[c], image);
  if (tav_failed(st)) return st;
  // The current slot's solver image now stands for a new frame, so the pairs gathered for its old
  // frame must go. Pairs among the other frames stay and take part in the next solve.
  for (int32_t i = 0; i < n; ++i)
    if (i != c) st |= tav_MILsm_clearBlock(&d->solver, d->imageIndices[c], d->imageIndices[i]);

  tav_SoftGyro* current = d->slots[c];
  // With two slots there is a single tracker, which is better served by its own executor. When the
  // trackers themselves are forked, their executors are taken away so that no task forks again,
  // and they are put back only after the join.
  if (n >= 3 && d->executor) {
    for (int32_t i = 0; i < n; ++i) d->slots[i]->executor = nullptr;
    for (int32_t i = 0; i < n; ++i) {
      if (i == c) continue;
      tav_MvecDetectMultiTask t{i, d->slots[i], current, &d->measured[i]};
      st |= tav_ParallelExecutor_fork(d->executor, tav_MvecDetectMulti_addImageTask, &t, sizeof t);
    }
    st |= tav_ParallelExecutor_join(d->executor);
    for (int32_t i = 0; i < n; ++i) d->slots[i]->executor = d->executor;
  } else {
    for (int32_t i = 0; i < n; ++i) {
      if (i == c) continue;
      tav_MvecDetectMultiTask t{i, d->slots[i], current, &d->measured[i]};
      st |= tav_MvecDetectMulti_addImageTask(&t);
    }
  }

  const int32_t imageC = d->imageIndices[c];
  const double half[2] = {d->width / 2.0, d->height / 2.0};
  const double size = d->width > d->height ? d->width : d->height;
  for (int32_t i = 0; i < n; ++i) {
    if (i == c) continue;
    tav_SoftGyro* sg = d->slots[i];
    // In mode 1 the new frame's solve starts from the motion measured by the slot that holds
    // solver image 0.
    if (d->imageIndices[i] == 0) d->initial[imageC] = d->measured[i];
    uint32_t code = 0;
    st |= tav_SoftGyro_getFailureCode(sg, &code);
    d->failure |= (int32_t)code;
    if (code != 0 || !sg->lists || sg->levelNum < 1) continue;
    const tav_SoftGyroFPList* list = &sg->lists[0];
    const double s = sg->shrinkRatio;
    // The limit is a squared distance in frame pixels. With the default factor 4 and s = 2 it is
    // 16, so a point may miss the fitted motion by just under 4 frame pixels, or 2 pixels at level
    // 0.
    const double limit = d->residualFactor * s * s;
    for (int32_t p = 0; p < list->count; ++p) {
      if (!list->used[p] || list->newX[p] < 0 || list->newY[p] < 0) continue;
      const double bx = list->x[p] * s, by = list->y[p] * s;
      const double nx = list->newX[p] / 32768.0 * s, ny = list->newY[p] / 32768.0 * s;
      double w = list->score[p];
      if (d->mode == 0) {
        const double dx = absd(bx - half[0]), dy = absd(by - half[1]);
        const double dist = dx > dy ? dx : dy;
        // The weight can only grow. In a frame 1920 wide, a point 960 pixels from the centre gets
        // f = 0.25 with factor 1, which leaves its weight alone, and f = 2 with factor 8, which
        // doubles it.
        const double f = (dist * d->distanceWeightFactor / size) * 0.5;
        w = roundHalfAway(w * (f > 1 ? f : 1));
        if (i < d->baseNum) w = roundHalfAway(w * d->baseWeightFactor);
      }
      double mx, my;
      tav_Mvec8Real_trans2DReal(&d->measured[i], &mx, &my, bx, by);
      if ((mx - nx) * (mx - nx) + (my - ny) * (my - ny) >= limit) continue;
      st |= tav_MILsm_addReal(&d->solver, d->imageIndices[i], imageC, bx, by, nx, ny, w);
    }
  }
  return st;
}

uint32_t tav_MvecDetectMulti_solve(tav_MvecDetectMulti* d) {
  if (!d) return TAV_E_INVALID_ARG;
  if (!ready(d)) return TAV_E_INVALID_STATE;
  uint32_t st = TAV_OK;
  // Image 0 is given no start motion.
  for (int32_t k = 1; k < d->slotNum; ++k) {
    tav_Mvec8Real m;
    if (d->mode == 1) {
      m = d->initial[k];
    } else if (k == d->currentSlot) {
      tav_Mvec8Real_setIdentity(&m);
    } else {
      st |= tav_MILsm_outputMvecReal(&d->solver, &m, k);
    }
    st |= tav_MILsm_setInitialMvecReal(&d->solver, &m, k);
  }
  // The tracker codes left by addImage are replaced by the solver's code, so a caller who wants
  // them must read them before solving.
  d->failure = 0;
  st |= tav_MILsm_solve(&d->solver);
  uint32_t code = 0;
  st |= tav_MILsm_getFailureCode(&d->solver, &code);
  d->failure = (int32_t)code;
  // Drops the stored starts, so that the next mode 1 solve does not begin from motions that led to
  // a failure.
  if (code != 0)
    for (int32_t k = 1; k < d->slotNum; ++k) tav_Mvec8Real_setIdentity(&d->initial[k]);
  return st;
}

uint32_t tav_MvecDetectMulti_outputMvecReal(tav_MvecDetectMulti* d, tav_Mvec8Real* out, int32_t i, int32_t j) {
  if (!d || !out) return TAV_E_INVALID_ARG;
  if (!ready(d)) return TAV_E_INVALID_STATE;
  const int32_t si = slotOfAge(d, i), sj = slotOfAge(d, j);
  if (si < 0 || sj < 0) return TAV_E_INVALID_ARG;
  tav_Mvec8Real mi, mj, inv;
  uint32_t st = tav_MILsm_outputMvecReal(&d->solver, &mi, d->imageIndices[si]);
  st |= tav_MILsm_outputMvecReal(&d->solver, &mj, d->imageIndices[sj]);
  // Both motions refer to the same solver reference, which cancels out when one is multiplied by
  // the inverse of the other.
  st |= tav_Mvec8Real_inv(&inv, &mj);
  tav_Mvec8Real_setIdentity(out);
  st |= tav_Mvec8Real_mult(out, &mi, &inv);
  return st;
}

uint32_t tav_MvecDetectMulti_getFailureCode(tav_MvecDetectMulti* d, int32_t* out) {
  if (!d || !out) return TAV_E_INVALID_ARG;
  *out = d->failure;
  return TAV_OK;
}

uint32_t tav_MvecDetectMulti_updateIntermediateImage(tav_MvecDetectMulti* d) {
  if (!d) return TAV_E_INVALID_ARG;
  // A single intermediate slot leaves no ring to step through. With N = 6 and b = 2 the slots run
  // 2, 3, 4, 5 and back to 2.
  if (d->baseNum >= d->slotNum - 1) return TAV_E_INVALID_ARG;
  d->currentSlot = d->currentSlot + 1 > d->slotNum - 1 ? d->baseNum : d->currentSlot + 1;
  return TAV_OK;
}

uint32_t tav_MvecDetectMulti_updateBaseImage(tav_MvecDetectMulti* d) {
  if (!d) return TAV_E_INVALID_ARG;
  if (d->baseNum < 1) return TAV_E_INVALID_ARG;
  if (!ready(d)) return TAV_E_INVALID_STATE;
  const int32_t c = d->currentSlot, cb = d->currentBaseSlot;
  // Only pointers move, no pixels. The newest frame enters the base ring, and the base it
  // displaces lands in the current slot, where the next addImage overwrites it. The image index
  // travels with the soft gyro, so the pairs already in the solver still belong to the right
  // frame.
  tav_SoftGyro* s = d->slots[c];
  d->slots[c] = d->slots[cb];
  d->slots[cb] = s;
  const int32_t t = d->imageIndices[c];
  d->imageIndices[c] = d->imageIndices[cb];
  d->imageIndices[cb] = t;
  d->currentBaseSlot = cb + 1 >= d->baseNum ? 0 : cb + 1;
  return TAV_OK;
}

}  // extern "C"
