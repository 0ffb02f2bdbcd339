// Corner points of soft gyro levels: the corner feature list with the
// response image optionally computed in four bands on an executor, and the
// making of the tracked point lists from them.
#include "softgyro/tav_softgyro_feat_pnt_list.h"

#include "motion/tav_feat_pnt.h"
#include "softgyro/tav_softgyro.h"

namespace {

// Finds corner points for one pyramid level and turns them into tracked points. The calc step
// samples a corner response on a grid, either in one call or as four row bands forked on an
// executor, and the select step fills the feature list from it. The set step then copies those
// features into a tracked list, with a block record for each point kept. The detect step chains
// the two and, given a frame, repeats the second with scaled coordinates.
struct FeatImageTask {
  tav_Image* response;
  const tav_Image* source;
  int32_t step, blockSize, window, band, bands;
};

}  // namespace

extern "C" {

uint32_t tav_SoftGyroFeatPntList_featImageTask(void* arg) {
  const FeatImageTask* t = (const FeatImageTask*)arg;
  int32_t c0, c1, r0, r1;
  tav_FeatImage_band(t->source->width, t->source->height, t->step, t->blockSize, &c0, &c1, &r0, &r1);
  const int32_t rows = r1 - r0;
  if (rows <= 0 || c1 <= c0) return TAV_OK;
  // Both limits use one formula, with band and band + 1, so neighbouring bands meet without gap or
  // overlap: 10 rows in four bands start at 0, 2, 5 and 7. The 64-bit product keeps large row
  // counts from overflowing.
  const int32_t b0 = r0 + (int32_t)((int64_t)rows * t->band / t->bands);
  const int32_t b1 = r0 + (int32_t)((int64_t)rows * (t->band + 1) / t->bands);
  tav_FeatImage_fillRows(t->response, t->source, t->step, c0, c1, b0, b1);
  return TAV_OK;
}

uint32_t tav_SoftGyroFeatPntList_calc(tav_FeatPntList* list, const tav_Image* source, int32_t n, uint32_t blockSize,
                                      uint32_t refine, uint32_t scale, uint32_t window,
                                      tav_ParallelExecutor* executor) {
  if (!list || !source) return TAV_E_INVALID_ARG;
  uint32_t st = tav_FeatPntList_init(list);
  if (n <= 0 || source->width < 24 || source->height < 24) return st;
  int32_t side = 0, step = 0;
  tav_FeatPntList_geometry(source->width, source->height, n, &side, &step);
  tav_Image response;
  tav_construct_Image(&response, list->arena);
  if (!executor || window != 4) {
    uint32_t s = tav_calcFeatImage(&response, source, step, (int32_t)blockSize, (int32_t)window);
    if (tav_failed(s)) {
      tav_Image_init(&response, 0, 0, nullptr, TAV_FMT_NONE);
      return st | s;
    }
  } else {
    if (source->format != TAV_FMT_UINT8 || blockSize < 2) return st;
    // Grid samples start at pixel 0, so width 100 with step 3 gives 99 / 3 + 1 = 34 columns.
    const int32_t gw = (source->width - 1) / step + 1, gh = (source->height - 1) / step + 1;
    if (tav_Image_init(&response, gw, gh, nullptr, TAV_FMT_INT32)) {
      tav_Image_init(&response, 0, 0, nullptr, TAV_FMT_NONE);
      return st;
    }
    // The bands fill only the rows and columns that tav_FeatImage_band reports, so the cells
    // outside them rely on this zero.
    tav_ImageInt32_clear(&response, 0);
    for (int32_t k = 0; k < 4; ++k) {
      FeatImageTask t{&response, source, step, (int32_t)blockSize, (int32_t)window, k, 4};
      tav_ParallelExecutor_fork(executor, tav_SoftGyroFeatPntList_featImageTask, &t, sizeof t);
    }
    // Selection reads the whole response, so the bands must be finished first.
    tav_ParallelExecutor_join(executor);
  }
  st |= tav_FeatPntList_select(list, &response, source->width, source->height, side, step, n, (int32_t)refine,
                               (int32_t)scale);
  tav_Image_init(&response, 0, 0, nullptr, TAV_FMT_NONE);
  return st;
}

uint32_t tav_SoftGyroFPList_set(tav_SoftGyroFPList* list, const tav_FeatPntList* features, const tav_Image* image,
                                int32_t kind) {
  if (!list || !features || !image) return TAV_E_INVALID_ARG;
  tav_SoftGyroFPList_clear(list);
  uint32_t st = tav_SoftGyroBlock_getFuncTbl(&list->table, kind);
  const int32_t n = features->count;
  if (n < 1 || !list->table.init) return st;
  if (tav_SoftGyroFPList_allocate(list, n)) {
    tav_SoftGyroFPList_clear(list);
    return st | TAV_E_NO_MEMORY;
  }
  list->blockKind = kind;
  int32_t k = 0;
  // k advances only when a point is kept, so a rejected one is overwritten by the next. With five
  // features and the third rejected, the fourth lands in slot 2 and count ends at 4, while the
  // arrays keep room for five.
  for (int32_t i = 0; i < n; ++i) {
    const tav_FeatPnt& p = features->points[i];
    list->x[k] = p.x;
    list->y[k] = p.y;
    list->newX[k] = list->newY[k] = (int32_t)TAV_SOFTGYRO_NOT_TRACKED;
    list->score[k] = p.strength;
    list->used[k] = 0;
    if (p.x >= 4 && p.x < image->width - 4 && p.y >= 4 && p.y < image->height - 4 &&
        list->table.init(&list->blocks[k], image, p.x, p.y, p.strength) == 0)
      ++k;
  }
  list->count = k;
  if (tav_SoftGyroFPList_allocateStats(list, n)) {
    tav_SoftGyroFPList_clear(list);
    return st | TAV_E_NO_MEMORY;
  }
  return st;
}

uint32_t tav_SoftGyro_localContrast(tav_Image* image) { return tav_ImageUint8_calcLocalY(image, image); }

uint32_t tav_SoftGyro_detectLevelPoints(tav_SoftGyro* sg, int32_t level, const tav_Image* frame) {
  tav_FeatPntList features;
  uint32_t st = tav_construct_FeatPntList(&features, sg->pointsPerLevel, sg->arena);
  if (tav_failed(st)) return st;
  const tav_Image* base = &sg->basePyramid[level];
  st |= tav_SoftGyroFeatPntList_calc(&features, base, sg->pointsPerLevel, 7, 0, 16384, 4, sg->executor);
  st |= tav_SoftGyroFPList_set(&sg->lists[level], &features, base, sg->blockKind);
  if (frame) {
    // The level's list already holds its own positions, so the features can be rescaled here. Each
    // moves to the middle of its r by r cell: with r = 4, x = 10 becomes 42.
    const int32_t r = sg->shrinkRatio;
    for (int32_t i = 0; i < features.count; ++i) {
      tav_FeatPnt& p = features.points[i];
      p.x = p.x * r + r / 2;
      p.y = p.y * r + r / 2;
      p.strength = -1;
    }
    st |= tav_SoftGyroFPList_set(&sg->fullResList, &features, frame, sg->blockKind);
  }
  tav_destruct_FeatPntList(&features);
  return st;
}

}  // extern "C"
