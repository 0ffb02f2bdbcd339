// Soft gyro lifecycle, base frame, tracking of new frames and outputs.
#include "softgyro/tav_softgyro.h"

#include <cstring>

#include "softgyro/tav_softgyro_feat_pnt_list.h"
#include "softgyro/tav_softgyro_util.h"

namespace {

void identity(tav_Mvec8Real* m) { tav_Mvec8Real_setIdentity(m); }

template <class T>
T* allocArray(tav_Environment* arena, int32_t n) {
  // The zero fill matters when init fails: memClear then walks every array that was obtained, even
  // if its records were never constructed.
  T* p = (T*)tav_Heap2_malloc(arena, (uint32_t)(sizeof(T) * (size_t)n));
  if (p) std::memset((void*)p, 0, sizeof(T) * (size_t)n);
  return p;
}

void releaseImage(tav_Image* image) { tav_Image_init(image, 0, 0, nullptr, TAV_FMT_NONE); }

// dst becomes a copy of src, re-created when size or format differ.
uint32_t copyImage(tav_Image* dst, const tav_Image* src) {
  // Storage of the right size and format is reused, so the copy of the coarsest image made for
  // each frame normally needs no new allocation. An empty source leaves dst empty and counts as
  // success.
  if (dst->format != src->format || dst->width != src->width || dst->height != src->height) {
    uint32_t st = tav_Image_init(dst, src->width, src->height, nullptr, src->format);
    if (st) return st;
  }
  if (src->width <= 0 || src->height <= 0) return TAV_OK;
  return tav_Image_copy(dst, src);
}

// The right and bottom edges are exclusive: {0, 0, width, height} is the whole frame.
int32_t cropWidth(const tav_SoftGyro* sg) { return sg->crop[2] - sg->crop[0]; }
int32_t cropHeight(const tav_SoftGyro* sg) { return sg->crop[3] - sg->crop[1]; }

// Frame to working level 0.
uint32_t shrinkFrame(tav_SoftGyro* sg, tav_Image* level0, const tav_Image* frame) {
  const int32_t w0 = cropWidth(sg) / sg->shrinkRatio, h0 = cropHeight(sg) / sg->shrinkRatio;
  uint32_t st;
  if (frame->width == sg->width && frame->height == sg->height) {
    // The step is in 1/32768 pixel, so a ratio of 2 is passed as 65536.
    st = tav_SoftGyroUtil_shrinkImage(level0, frame, sg->crop, sg->shrinkRatio * 32768, sg->executor);
  } else {
    // A frame of another size fills the same working image.
    const int32_t whole[4] = {0, 0, frame->width, frame->height};
    // For a soft gyro set up at width 1920 with ratio 4, the working width is 480, and a frame 960
    // wide gets a step of 65536, or 2 pixels. The product needs 64 bits for wide frames.
    const int32_t step = (int32_t)(((int64_t)frame->width * 32768) / (sg->width / sg->shrinkRatio));
    st = tav_SoftGyroUtil_shrinkImage(level0, frame, whole, step, sg->executor);
  }
  // The step comes from the width alone, so a frame of another shape can produce a different
  // height. It is refused here, because the pyramid levels were sized for w0 x h0.
  if (!tav_failed(st) && (level0->width != w0 || level0->height != h0)) st |= TAV_E_INVALID_ARG;
  return st;
}

}  // namespace

extern "C" {

uint32_t tav_construct_SoftGyro(tav_SoftGyro* sg, tav_Environment* arena) {
  if (!sg) return TAV_E_INVALID_ARG;
  // Has to run before init, which starts by releasing whatever the pointers name. The values below
  // are defaults that the owner may change between the two calls.
  std::memset(sg, 0, sizeof *sg);
  sg->arena = arena;
  sg->targetPixels = 76800;
  sg->minPixelsPerLevel = 600;
  sg->pointsPerLevel = 256;
  sg->globalSearchMode = 1;
  sg->blockKind = 4;
  sg->incrementalSearch = 1;
  sg->searchRadiusRatio = 8192;
  sg->levelParams[0] = sg->levelParams[1] = 3;
  sg->aov = 61.0;
  sg->globalSearchThreshold = 0x40000000;
  sg->reportFailures = 1;
  // Until init clears this bit, the failure code says that there is no frame.
  sg->failureBits = TAV_SOFTGYRO_FAIL_NO_FRAME;
  sg->fullResModelType = 4;
  sg->fullResParams[0] = 3;
  sg->fullResParams[1] = 1;
  sg->normalize = 1;
  identity(&sg->currentMotion);
  identity(&sg->fullResResult);
  uint32_t st = tav_construct_Image(&sg->coarseImage, arena);
  st |= tav_construct_SoftGyroFPList(&sg->fullResList, arena);
  st |= tav_construct_MILsm(&sg->fullResSolver, arena);
  return st;
}

uint32_t tav_SoftGyro_memClear(tav_SoftGyro* sg) {
  if (!sg) return TAV_E_INVALID_ARG;
  // Gives back all that belongs to the levels but keeps the settings, the coarse image and the
  // full-resolution solver. The null tests let it clean up after an init that obtained only some
  // of the arrays.
  tav_Environment* a = sg->arena;
  const int32_t L = sg->levelNum;
  // The contents of the levels go first, since the arrays that hold them are freed below.
  for (int32_t k = 0; k < L; ++k) {
    if (sg->basePyramid) releaseImage(&sg->basePyramid[k]);
    if (sg->currentPyramid) releaseImage(&sg->currentPyramid[k]);
    if (sg->lists) tav_destruct_SoftGyroFPList(&sg->lists[k]);
    if (sg->solvers) tav_destruct_MILsm(&sg->solvers[k]);
  }
  void* arrays[] = {sg->basePyramid, sg->currentPyramid, sg->lists, sg->solvers,
                    sg->predicted,   sg->results,        sg->levelStats};
  for (void* p : arrays)
    if (p) tav_Heap2_free(a, p);
  sg->basePyramid = sg->currentPyramid = nullptr;
  sg->lists = nullptr;
  sg->solvers = nullptr;
  sg->predicted = sg->results = nullptr;
  sg->levelStats = nullptr;
  sg->levelNum = 0;
  tav_SoftGyroFPList_clear(&sg->fullResList);
  sg->fullResValid = 0;
  // State 0 makes the calls that need a set-up soft gyro return an error until the next init.
  sg->state = 0;
  return TAV_OK;
}

uint32_t tav_destruct_SoftGyro(tav_SoftGyro* sg) {
  if (!sg) return TAV_E_INVALID_ARG;
  uint32_t st = tav_SoftGyro_memClear(sg);
  // memClear leaves the coarse image alone, so it is released here.
  releaseImage(&sg->coarseImage);
  st |= tav_destruct_SoftGyroFPList(&sg->fullResList);
  st |= tav_destruct_MILsm(&sg->fullResSolver);
  return st;
}

uint32_t tav_SoftGyro_init(tav_SoftGyro* sg, int32_t width, int32_t height) {
  if (!sg) return TAV_E_INVALID_ARG;
  uint32_t st = tav_SoftGyro_memClear(sg);
  sg->width = width;
  sg->height = height;
  if (width <= 0 || height <= 0) return st | TAV_E_INVALID_ARG;
  // A ratio or crop that the previous init computed (and the owner has not
  // replaced since) belongs to that init's frame size: compute it again.
  if (sg->computedShrinkRatio > 0 && sg->shrinkRatio == sg->computedShrinkRatio) sg->shrinkRatio = 0;
  // An all-zero computedCrop means that no crop was computed, since a recorded one always has a
  // positive width.
  if (sg->computedCrop[0] < sg->computedCrop[2] &&
      std::memcmp(sg->crop, sg->computedCrop, sizeof sg->crop) == 0)
    sg->crop[0] = sg->crop[1] = sg->crop[2] = sg->crop[3] = 0;
  sg->computedShrinkRatio = 0;
  std::memset(sg->computedCrop, 0, sizeof sg->computedCrop);
  if (sg->crop[0] >= sg->crop[2] || sg->crop[1] >= sg->crop[3]) {
    sg->crop[0] = sg->crop[1] = 0;
    sg->crop[2] = width;
    sg->crop[3] = height;
    std::memcpy(sg->computedCrop, sg->crop, sizeof sg->crop);
  }
  // Left < right and top < bottom hold by now, so these four tests are enough to place the crop
  // inside the frame.
  if (sg->crop[0] < 0 || sg->crop[1] < 0 || sg->crop[2] > width || sg->crop[3] > height)
    return st | TAV_E_INVALID_ARG;
  const int32_t cw = cropWidth(sg), ch = cropHeight(sg);
  if (sg->shrinkRatio <= 0) {
    uint32_t r = 1;
    st |= tav_SoftGyroUtil_calcShrinkRatio(&r, sg->targetPixels, cw, ch);
    sg->shrinkRatio = (int32_t)r;
    sg->computedShrinkRatio = (int32_t)r;
  }
  if (sg->levelNum <= 0) {
    uint32_t n = 0;
    st |= tav_SoftGyroUtil_calcResoNum(&n, sg->minPixelsPerLevel, cw / sg->shrinkRatio, ch / sg->shrinkRatio);
    sg->levelNum = (int32_t)n;
  }
  if (tav_failed(st) || sg->levelNum <= 0 || sg->levelNum > 30) {
    sg->levelNum = 0;
    return st | TAV_E_INVALID_ARG;
  }
  // Every level must keep some pixels.
  const int32_t L = sg->levelNum;
  {
    int32_t w = cw / sg->shrinkRatio, h = ch / sg->shrinkRatio;
    // A level is half the one before it after a loss of 2 pixels: 480, 239, 118, 58. A height of 5
    // goes to 1 and then to -1, so two levels pass and a third is refused. Checking before the
    // allocation means that there is nothing to undo.
    for (int32_t k = 0; k < L; ++k) {
      if (w < 1 || h < 1) {
        sg->levelNum = 0;
        return st | TAV_E_INVALID_ARG;
      }
      w = (w - 2) >> 1;
      h = (h - 2) >> 1;
    }
  }
  tav_Environment* a = sg->arena;
  sg->basePyramid = allocArray<tav_Image>(a, L);
  sg->currentPyramid = allocArray<tav_Image>(a, L);
  sg->lists = allocArray<tav_SoftGyroFPList>(a, L);
  sg->solvers = allocArray<tav_MILsm>(a, L);
  sg->predicted = allocArray<tav_Mvec8Real>(a, L);
  sg->results = allocArray<tav_Mvec8Real>(a, L);
  sg->levelStats = allocArray<int32_t>(a, 3 * L);
  bool ok = sg->basePyramid && sg->currentPyramid && sg->lists && sg->solvers && sg->predicted && sg->results &&
            sg->levelStats;
  if (ok) {
    int32_t w = cw / sg->shrinkRatio, h = ch / sg->shrinkRatio;
    // Every level is constructed before the first step that can fail, so the cleanup below meets
    // constructed records even at levels that were not reached.
    for (int32_t k = 0; k < L; ++k) {
      tav_construct_Image(&sg->basePyramid[k], a);
      tav_construct_Image(&sg->currentPyramid[k], a);
      tav_construct_SoftGyroFPList(&sg->lists[k], a);
      tav_construct_MILsm(&sg->solvers[k], a);
      identity(&sg->predicted[k]);
      identity(&sg->results[k]);
    }
    for (int32_t k = 0; k < L && ok; ++k) {
      uint32_t s = tav_Image_init(&sg->basePyramid[k], w, h, nullptr, TAV_FMT_UINT8);
      s |= tav_Image_init(&sg->currentPyramid[k], w, h, nullptr, TAV_FMT_UINT8);
      if (!s) {
        tav_ImageUint8_clear(&sg->basePyramid[k], 0);
        tav_ImageUint8_clear(&sg->currentPyramid[k], 0);
      }
      s |= tav_MILsm_init(&sg->solvers[k], (uint32_t)sg->modelType, 2);
      // The angle of view is the same at every level, but the pixel size is not, so each solver
      // gets its own dimensions.
      s |= tav_MILsm_setCameraParam(&sg->solvers[k], w, h, sg->aov);
      st |= s;
      ok = !tav_failed(s);
      w = (w - 2) >> 1;
      h = (h - 2) >> 1;
    }
  }
  if (ok) {
    const tav_Image* c = &sg->basePyramid[L - 1];
    // Keeps the coarsest level of the previous frame for the incremental search, hence the size of
    // level L - 1.
    uint32_t s = tav_Image_init(&sg->coarseImage, c->width, c->height, nullptr, TAV_FMT_UINT8);
    if (!s) tav_ImageUint8_clear(&sg->coarseImage, 0);
    st |= s;
    ok = !tav_failed(s);
  }
  sg->seed = 12345678u;
  if (ok && sg->fullResFlag) {
    uint32_t s = tav_MILsm_init(&sg->fullResSolver, (uint32_t)sg->fullResModelType, 2);
    s |= tav_MILsm_setCameraParam(&sg->fullResSolver, width, height, sg->aov);
    st |= s;
    ok = !tav_failed(s);
  }
  if (!ok) {
    sg->levelNum = L;  // so that memClear releases every level
    tav_SoftGyro_memClear(sg);
    return (st & ~TAV_E_NO_MEMORY) | TAV_E_NO_MEMORY;
  }
  identity(&sg->currentMotion);
  sg->failureBits = 0;
  // State 1 means set up but without a base. addImage waits for state 2, which setBaseImage sets.
  sg->state = 1;
  return st;
}

uint32_t tav_SoftGyro_setBaseImage(tav_SoftGyro* sg, const tav_Image* frame) {
  if (!sg) return TAV_E_INVALID_ARG;
  if (sg->state < 1) return TAV_E_INVALID_STATE;
  const int32_t L = sg->levelNum;
  uint32_t st = 0;
  if (frame) {
    st |= shrinkFrame(sg, &sg->basePyramid[0], frame);
    if (tav_failed(st)) return st;
    st |= tav_SoftGyro_buildPyramid(sg, sg->basePyramid, L);
  } else if (sg->rebuild) {
    st |= tav_SoftGyro_buildPyramid(sg, sg->basePyramid, L);
  }
  for (int32_t k = 0; k < L; ++k) {
    // With a positive search mode addImage fits from level L - 2 downward, so points at the
    // coarsest level would go unused. The list is emptied so that none from an earlier base
    // remain.
    if (k == L - 1 && sg->globalSearchMode != 0 && sg->bandPass) {
      tav_SoftGyroFPList_clear(&sg->lists[k]);
      continue;
    }
    const bool fullRes = k == 0 && sg->fullResFlag && frame;
    st |= tav_SoftGyro_detectLevelPoints(sg, k, fullRes ? frame : nullptr);
  }
  // Motion is measured from the base, so a new base starts at identity. The coarse image must
  // change with it, or the next incremental search would compare against a frame from before this
  // base.
  identity(&sg->currentMotion);
  st |= copyImage(&sg->coarseImage, &sg->basePyramid[L - 1]);
  const tav_Image* b = &sg->basePyramid[0];
  if (b->width <= 0 || b->height <= 0 || !b->plane0) return st | TAV_E_INVALID_STATE;
  const uint8_t* p = b->plane0;
  const int32_t w0 = b->width, h0 = b->height, pitch = b->pitch0;
  // The seed is built from the top left, top middle, left middle and centre pixels, so equal
  // images give equal seeds. Values 0x10, 0x20, 0x30 and 0x40 give 0x10203040.
  sg->seed = ((uint32_t)p[0] << 24) | ((uint32_t)p[w0 / 2] << 16) | ((uint32_t)p[(int64_t)(h0 / 2) * pitch] << 8) |
             (uint32_t)p[(int64_t)(h0 / 2) * pitch + w0 / 2];
  sg->failureBits = 0;
  sg->state = 2;
  return st;
}

uint32_t tav_SoftGyro_addImage(tav_SoftGyro* sg, const tav_Image* frame) {
  if (!sg) return TAV_E_INVALID_ARG;
  if (sg->state != 2) return TAV_E_INVALID_STATE;
  const int32_t L = sg->levelNum;
  // The motion of the previous frame, still relative to the base, serves as the prediction for
  // this one.
  tav_Mvec8Real M = sg->currentMotion;
  sg->failureBits = 0;
  if (sg->resetPrediction) identity(&M);
  uint32_t st = 0;
  // With a null frame the current pyramid is taken as already filled.
  // tav_MvecDetectMulti_addImageTask depends on this when it lends a tracker another soft gyro's
  // pyramid.
  if (frame) {
    st |= shrinkFrame(sg, &sg->currentPyramid[0], frame);
    if (tav_failed(st)) return st;
    st |= tav_SoftGyro_buildPyramid(sg, sg->currentPyramid, L);
  }
  const tav_Image* base = sg->basePyramid;
  const tav_Image* cur = sg->currentPyramid;
  st |= tav_SoftGyroUtil_scaleMvec(sg->aov, &M, &M, base[0].width, base[0].height, 0, base[L - 1].width,
                                   base[L - 1].height, L - 1, sg->modelType);
  sg->predicted[L - 1] = M;
  // s is the first level fitted from points. With L = 4 a negative mode fits levels 3, 2, 1, 0,
  // while mode 0 and the positive modes fit 2, 1, 0. With L = 1 only a negative mode fits at all.
  int32_t s = L - 2;
  if (sg->globalSearchMode < 0) {
    s = L - 1;
  } else if (sg->globalSearchMode > 0) {
    if (!sg->incrementalSearch) {
      st |= tav_SoftGyro_searchGlobalShift(sg, &M, &base[L - 1], &cur[L - 1]);
    } else {
      tav_Mvec8Real T;
      identity(&T);
      // T is the shift since the previous frame, not since the base, so it is multiplied onto the
      // prediction. The search has to come before the copy, or the new frame would be compared
      // with itself.
      st |= tav_SoftGyro_searchGlobalShift(sg, &T, &sg->coarseImage, &cur[L - 1]);
      st |= copyImage(&sg->coarseImage, &cur[L - 1]);
      tav_Mvec8Real_mult(&M, &M, &T);
    }
  }
  sg->results[L - 1] = M;
  for (int32_t k = s; k >= 0; --k) {
    // At the coarsest level M already has the right scale. At each finer level it is first scaled
    // up from the level above.
    if (k != L - 1) {
      st |= tav_SoftGyroUtil_scaleMvec(sg->aov, &M, &M, base[k + 1].width, base[k + 1].height, k + 1,
                                       base[k].width, base[k].height, k, sg->modelType);
      sg->predicted[k] = M;
    }
    tav_SoftGyroFPList* list = &sg->lists[k];
    if (sg->toneMap)
      st |= tav_SoftGyroFPList_updatePos2(list, &cur[k], &M, sg->levelParams, sg->toneMean, sg->toneDeviation,
                                          sg->toneTable);
    else
      st |= tav_SoftGyroFPList_updatePos(list, &cur[k], &M, sg->levelParams, sg->executor);
    // The fit refines M in place. When too few points were tracked, M stays as predicted and the
    // next level carries on from there.
    st |= tav_SoftGyro_fitLevel(sg, &M, list, &sg->solvers[k], &sg->levelStats[3 * k]);
    sg->results[k] = M;
  }
  sg->currentMotion = M;
  // Cleared before the early return, so that an old full-resolution result is not reported for
  // this frame.
  sg->fullResValid = 0;
  if (!frame || !sg->fullResFlag) return st;
  // The full-resolution fit works on its own copy. currentMotion stays at level 0 scale, as the
  // next prediction expects.
  tav_Mvec8Real M2;
  st |= tav_SoftGyroUtil_scaleMvec(sg->aov, &M2, &M, cur[0].width, cur[0].height, -1, frame->width, frame->height,
                                   -1, sg->fullResModelType);
  if (sg->toneMap)
    st |= tav_SoftGyroFPList_updatePos2(&sg->fullResList, frame, &M2, sg->fullResParams, sg->toneMean,
                                        sg->toneDeviation, sg->toneTable);
  else
    st |= tav_SoftGyroFPList_updatePos(&sg->fullResList, frame, &M2, sg->fullResParams, sg->executor);
  // These figures are dropped, so levelStats describes the pyramid levels only. Failure bits
  // raised by this fit do count.
  int32_t stats[3];
  st |= tav_SoftGyro_fitLevel(sg, &M2, &sg->fullResList, &sg->fullResSolver, stats);
  sg->fullResValid = 1;
  st |= tav_Mvec8Real_estimateRotationAngle(&M2.yaw, &M2.pitch, &M2.roll, &M2, frame->width, frame->height, sg->aov);
  sg->fullResResult = M2;
  return st;
}

uint32_t tav_SoftGyro_fitLevel(tav_SoftGyro* sg, tav_Mvec8Real* M, tav_SoftGyroFPList* list, tav_MILsm* solver,
                               int32_t* stats) {
  const int32_t n = list->count;
  int32_t tracked = 0, tried = 0;
  int64_t scoreSum = 0;
  for (int32_t i = 0; i < n; ++i) {
    // A point that left the image carries its own negative mark and is not held against the
    // tracker. Of 200 points with 150 tracked, 30 outside and 20 lost, tried ends up as 170.
    if (list->newX[i] >= 0) {
      ++tracked;
      scoreSum += list->score[i];
    } else if ((uint32_t)list->newX[i] != TAV_SOFTGYRO_OUTSIDE) {
      ++tried;
    }
  }
  tried += tracked;
  // The cap of 2^22 keeps the shifted sum at or below 2^29, within the int32 that stores it.
  const int64_t capped = scoreSum < 0x400000 ? scoreSum : 0x400000;
  // The first two figures are shares in 1/32768, the third is the mean score in 1/128. With 150 of
  // 200 tracked and a score sum of 1500 they start with 24576 and end with 1280.
  stats[0] = (int32_t)(((int64_t)tracked << 15) / (n > 1 ? n : 1));
  stats[1] = (int32_t)(((int64_t)tracked << 15) / (tried > 1 ? tried : 1));
  stats[2] = (int32_t)((capped << 7) / (tracked > 1 ? tracked : 1));
  // Below 16 tracked points no fit is tried, and M keeps the value it came in with.
  if (tracked < 16) {
    sg->failureBits |= TAV_SOFTGYRO_FAIL_TRACKS;
    return TAV_OK;
  }
  // A low mean score marks the frame as failed, but the fit still runs. The bits add up over the
  // levels, so one bad level is enough.
  if ((double)scoreSum / tracked < 3.0) sg->failureBits |= TAV_SOFTGYRO_FAIL_TRACKS;
  uint32_t st = tav_SoftGyro_fitByKind(sg, M, list, solver);
  int32_t used = 0;
  for (int32_t i = 0; i < n; ++i) used += list->used[i] != 0;
  // The share of tracked points is replaced by the share that the fit used. With 170 tried, 30
  // used points are 0.18 and fail the test below, while 40 are 0.24 and pass.
  stats[1] = (int32_t)(((int64_t)used << 15) / (tried > 1 ? tried : 1));
  if ((double)used / (tried > 0 ? tried : 1) < 0.2) sg->failureBits |= TAV_SOFTGYRO_FAIL_TRACKS;
  // The threshold is in 1/128 as well: 384 asks for a mean score of 3.
  if (stats[2] < sg->minMeanScore) sg->failureBits |= TAV_SOFTGYRO_FAIL_SCORE;
  return st;
}

uint32_t tav_SoftGyro_outputMvecReal(tav_SoftGyro* sg, tav_Mvec8Real* out) {
  if (!sg || !out) return TAV_E_INVALID_ARG;
  if (sg->state < 1) return TAV_E_INVALID_STATE;
  // The full-resolution result is already in frame coordinates and is returned unchanged.
  // Otherwise the level 0 motion is converted with the crop and the ratio.
  if (sg->fullResValid) {
    *out = sg->fullResResult;
    return TAV_OK;
  }
  uint32_t st = tav_SoftGyroUtil_similarTransform(out, &sg->currentMotion, sg->crop, 0, sg->shrinkRatio);
  if (sg->modelType == 4 || sg->modelType == 5) {
    out->yaw = sg->currentMotion.yaw;
    out->pitch = sg->currentMotion.pitch;
    out->roll = sg->currentMotion.roll;
  }
  return st;
}

uint32_t tav_SoftGyro_outputMvec(tav_SoftGyro* sg, int32_t* out) {
  if (!sg || !out) return TAV_E_INVALID_ARG;
  // Stricter than outputMvecReal, which also answers before a base is set. The full-resolution
  // result is not used here.
  if (sg->state != 2) return TAV_E_INVALID_STATE;
  tav_Mvec8Real m;
  uint32_t st = tav_SoftGyroUtil_similarTransform(&m, &sg->currentMotion, sg->crop, 0, sg->shrinkRatio);
  for (int32_t i = 0; i < 9; ++i) {
    // The output has 15 fraction bits, so 1.0 becomes 32768 and -0.25 becomes -8192, rounded half
    // away from zero.
    double v = m.m[i] * 32768.0;
    v = v >= 0 ? v + 0.5 : v - 0.5;
    // Converting a NaN or an out-of-range double to int32_t is undefined, so NaN becomes 0 and
    // large values are held at the limits.
    out[i] = !(v == v) ? 0 : v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : (int32_t)v;
  }
  return st;
}

uint32_t tav_SoftGyro_setState(tav_SoftGyro* sg, const tav_Image* coarse, const tav_Mvec8Real* motion) {
  if (!sg || !motion) return TAV_E_INVALID_ARG;
  if (sg->state < 1) return TAV_E_INVALID_STATE;
  uint32_t st = 0;
  // The given image takes the place of the previous frame's coarsest level, from which the next
  // incremental search measures.
  if (coarse) st |= copyImage(&sg->coarseImage, coarse);
  tav_Mvec8Real m = *motion;
  // The flag 1 asks for the opposite of the conversion in outputMvecReal: from frame coordinates
  // to level 0, where currentMotion is kept.
  st |= tav_SoftGyroUtil_similarTransform(&m, motion, sg->crop, 1, sg->shrinkRatio);
  sg->currentMotion = m;
  return st;
}

uint32_t tav_SoftGyro_getFailureCode(tav_SoftGyro* sg, uint32_t* code) {
  if (!sg || !code) return TAV_E_INVALID_ARG;
  *code = sg->reportFailures ? sg->failureBits : 0;
  return TAV_OK;
}

}  // extern "C"
