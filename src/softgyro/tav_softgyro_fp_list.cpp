// Tracked point list of one soft gyro level.
#include "softgyro/tav_softgyro_fp_list.h"

#include <cstring>

namespace {

// Owns the tracked points of a level and follows them into new images. The arrays run in parallel,
// so one index names the same point in all of them, and residual holds two integers per index.
// Tracking predicts each position through a motion, lets the block aligner refine it and stores
// the result or a negative marker; a later update step gathers how far the results lay from a
// motion. Filling, copying and loading clear the list first, so it must have been constructed
// before.
void freeArray(tav_Environment* arena, int32_t*& p) {
  if (p) tav_Heap2_free(arena, p);
  p = nullptr;
}

// One half-open index range of a list. Tasks share the list but write only their own indices, so
// they need no lock; what the pointers refer to must live until the join.
struct TrackTask {
  tav_SoftGyroFPList* list;
  const tav_Image* image;
  const tav_Mvec8Real* motion;
  const int32_t* parameters;
  int32_t begin, end;
};

// Accepts Q15 positions at least 3 pixels from the left and top (0x18000 is 3 * 32768). The width
// is reduced by 3 here, but heightBound must arrive already reduced. For width 640, x must stay
// below 637. The 64-bit products keep large sizes from overflowing.
bool insideForAlignment(int32_t px, int32_t py, int32_t width, int32_t heightBound) {
  return px >= 0x18000 && (int64_t)px < (int64_t)(width - 3) * 32768 && py >= 0x18000 &&
         (int64_t)py < (int64_t)heightBound * 32768;
}

uint32_t trackRange(tav_SoftGyroFPList* l, const tav_Image* image, const tav_Mvec8Real* motion,
                    const int32_t* parameters, int32_t begin, int32_t end) {
  uint32_t st = 0;
  for (int32_t i = begin; i < end; ++i) {
    int32_t px = 0, py = 0;
    st |= tav_Mvec8Real_trans2DF32(motion, &px, &py, (int32_t)((uint32_t)l->x[i] << 15),
                                   (int32_t)((uint32_t)l->y[i] << 15));
    if (insideForAlignment(px, py, image->width, image->height - 3)) {
      st |= l->table.alignment(&l->blocks[i], image, &px, &py, parameters, &l->score[i]);
    } else {
      // The marker replaces both coordinates, and the score keeps its earlier value because the
      // aligner did not run.
      px = py = (int32_t)TAV_SOFTGYRO_OUTSIDE;
    }
    l->newX[i] = px;
    l->newY[i] = py;
    // Each tracking pass starts with no point used; the fitters set the flag afterwards.
    l->used[i] = 0;
  }
  return st;
}

}  // namespace

extern "C" {

uint32_t tav_SoftGyroFPList_updatePosTask(void* arg) {
  TrackTask* t = (TrackTask*)arg;
  return trackRange(t->list, t->image, t->motion, t->parameters, t->begin, t->end);
}

uint32_t tav_construct_SoftGyroFPList(tav_SoftGyroFPList* list, tav_Environment* arena) {
  if (!list) return TAV_E_INVALID_ARG;
  // Zeroed pointers let the first clear run without freeing anything. A list that still owns
  // arrays must be cleared before it is constructed again, or they are lost.
  std::memset(list, 0, sizeof *list);
  list->arena = arena;
  return tav_SoftGyroBlock_getFuncTbl(&list->table, 2);
}

// Frees the arrays but keeps the arena and function table, so the list can be filled again. Each
// pointer becomes null, which makes a second call harmless.
uint32_t tav_SoftGyroFPList_clear(tav_SoftGyroFPList* list) {
  if (!list) return TAV_E_INVALID_ARG;
  list->count = 0;
  freeArray(list->arena, list->x);
  freeArray(list->arena, list->y);
  freeArray(list->arena, list->newX);
  freeArray(list->arena, list->newY);
  freeArray(list->arena, list->score);
  freeArray(list->arena, list->used);
  freeArray(list->arena, list->residual);
  if (list->blocks) tav_Heap2_free(list->arena, list->blocks);
  list->blocks = nullptr;
  return TAV_OK;
}

uint32_t tav_destruct_SoftGyroFPList(tav_SoftGyroFPList* list) { return tav_SoftGyroFPList_clear(list); }

// Overwrites the pointers without freeing them, so the list must be cleared first. On failure the
// arrays already obtained stay in the list, and the caller has to clear it. The count is left to
// the caller.
uint32_t tav_SoftGyroFPList_allocate(tav_SoftGyroFPList* l, int32_t n) {
  const uint32_t bytes = (uint32_t)n * 4u;
  int32_t** arrays[6] = {&l->x, &l->y, &l->newX, &l->newY, &l->score, &l->used};
  for (int32_t** a : arrays) {
    *a = (int32_t*)tav_Heap2_malloc(l->arena, bytes);
    if (!*a) return TAV_E_NO_MEMORY;
  }
  l->blocks = (tav_SoftGyroBlockHybrid*)tav_Heap2_malloc(l->arena, (uint32_t)n * sizeof(tav_SoftGyroBlockHybrid));
  return l->blocks ? TAV_OK : TAV_E_NO_MEMORY;
}

// Makes a zeroed pair per point: the residual sum at 2 * i and the number of updates at 2 * i + 1.
uint32_t tav_SoftGyroFPList_allocateStats(tav_SoftGyroFPList* l, int32_t n) {
  l->residual = (int32_t*)tav_Heap2_malloc(l->arena, (uint32_t)n * 8u);
  if (!l->residual) return TAV_E_NO_MEMORY;
  std::memset(l->residual, 0, (size_t)n * 8u);
  return TAV_OK;
}

uint32_t tav_SoftGyroFPList_updatePos(tav_SoftGyroFPList* list, const tav_Image* image, const tav_Mvec8Real* motion,
                                      const int32_t* parameters, tav_ParallelExecutor* executor) {
  if (!list || !image || !motion || !parameters) return TAV_E_INVALID_ARG;
  if (list->count > 0 && !list->table.alignment) return TAV_E_INVALID_STATE;
  // Longer lists are split into two ranges that do not overlap: 65 points give 0..31 and 32..64.
  // The join must come before a and b go out of scope and before the results are read.
  if (executor && list->count > 64) {
    const int32_t half = list->count / 2;
    TrackTask a{list, image, motion, parameters, 0, half};
    TrackTask b{list, image, motion, parameters, half, list->count};
    uint32_t st = tav_ParallelExecutor_fork(executor, tav_SoftGyroFPList_updatePosTask, &a, sizeof a);
    st |= tav_ParallelExecutor_fork(executor, tav_SoftGyroFPList_updatePosTask, &b, sizeof b);
    return st | tav_ParallelExecutor_join(executor);
  }
  return trackRange(list, image, motion, parameters, 0, list->count);
}

// Tracks like tav_SoftGyroFPList_updatePos, but aligns against a small copy of the image around
// each predicted point, with pixel values mapped through table. As the index is an image byte,
// table needs 256 entries, of which the low 8 bits are used.
uint32_t tav_SoftGyroFPList_updatePos2(tav_SoftGyroFPList* list, const tav_Image* image,
                                       const tav_Mvec8Real* motion, const int32_t* parameters, int32_t, int32_t,
                                       const uint32_t* table) {
  if (!list || !image || !motion || !parameters || !table) return TAV_E_INVALID_ARG;
  if (list->count <= 0) return TAV_OK;
  if (!list->table.alignment) return TAV_E_INVALID_STATE;
  int32_t r;
  switch (list->blockKind) {
    case 0:
    case 1:
    case 3: r = parameters[0]; break;
    case 2:
    case 4: r = parameters[0] > parameters[1] ? parameters[0] : parameters[1]; break;
    default: r = 0;
  }
  if (r < 0) r = 0;
  // The window reaches r pixels plus a 3 pixel margin to each side of its centre: r = 4 gives half
  // = 7 and side = 15.
  const int32_t side = 2 * r + 7, half = r + 3;
  tav_Image win;
  tav_construct_Image(&win, list->arena);
  uint32_t st = tav_Image_init(&win, side, side, nullptr, TAV_FMT_UINT8);
  if (st) return st;
  for (int32_t i = 0; i < list->count; ++i) {
    int32_t px = 0, py = 0;
    st |= tav_Mvec8Real_trans2DF32(motion, &px, &py, (int32_t)((uint32_t)list->x[i] << 15),
                                   (int32_t)((uint32_t)list->y[i] << 15));
    bool ok = insideForAlignment(px, py, image->width, (image->height - 3) & 0x1ffff);
    if (ok) {
      const int32_t ix = px >> 15, iy = py >> 15;
      // The whole window must lie in the image, as the copy below does no clipping; a point that
      // fails this is marked outside.
      ok = ix - half >= 0 && iy - half >= 0 && ix + half < image->width && iy + half < image->height;
      if (ok) {
        for (int32_t j = 0; j < side; ++j) {
          const uint8_t* s = image->plane0 + (int64_t)(iy - half + j) * image->pitch0 + (ix - half);
          uint8_t* d = win.plane0 + (int64_t)j * win.pitch0;
          for (int32_t k = 0; k < side; ++k) d[k] = (uint8_t)table[s[k]];
        }
        // The aligner works in window coordinates. With ix = 100 and half = 7 the origin is 93, so
        // a prediction of 100.5 goes in as 7.5, and a result of 8.25 comes back as 101.25.
        const int32_t ox = (ix - half) << 15, oy = (iy - half) << 15;
        int32_t wx = px - ox, wy = py - oy;
        st |= list->table.alignment(&list->blocks[i], &win, &wx, &wy, parameters, &list->score[i]);
        if (wx >= 0) {
          px = wx + ox;
          py = wy + oy;
        } else {
          // A negative result is a marker and must pass through unchanged; adding the origin could
          // turn it into a plausible position.
          px = wx;
          py = wy;
        }
      }
    }
    if (!ok) px = py = (int32_t)TAV_SOFTGYRO_OUTSIDE;
    list->newX[i] = px;
    list->newY[i] = py;
    list->used[i] = 0;
  }
  tav_Image_init(&win, 0, 0, nullptr, TAV_FMT_NONE);
  return st;
}

// Adds each tracked point's distance from the given motion to its running statistics, which
// tav_SoftGyro_fitMvecReal later turns into weights. Call it after tracking, while newX and newY
// still hold that result. Untracked points keep their sums and counts.
uint32_t tav_SoftGyroFPList_updateSt(tav_SoftGyroFPList* list, const tav_Mvec8Real* motion) {
  if (!list || !motion) return TAV_E_INVALID_ARG;
  ++list->updateCounter;
  if (!list->residual) return TAV_OK;
  uint32_t st = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->newX[i] < 0) continue;
    int32_t px = 0, py = 0;
    st |= tav_Mvec8Real_trans2DF32(motion, &px, &py, (int32_t)((uint32_t)list->x[i] << 15),
                                   (int32_t)((uint32_t)list->y[i] << 15));
    // The subtraction is unsigned so that it wraps, and the cast back makes the shift a signed
    // one. One pixel off in x gives dx = 32 and adds 1024 >> 5 = 32 to the sum.
    int32_t dx = (int32_t)((uint32_t)list->newX[i] - (uint32_t)px) >> 10;
    int32_t dy = (int32_t)((uint32_t)list->newY[i] - (uint32_t)py) >> 10;
    // Sums wrap instead of overflowing after very many updates.
    const uint32_t add = (uint32_t)(((int64_t)dx * dx + (int64_t)dy * dy) >> 5);
    list->residual[2 * i] = (int32_t)((uint32_t)list->residual[2 * i] + add);
    list->residual[2 * i + 1] = (int32_t)((uint32_t)list->residual[2 * i + 1] + 1u);
  }
  return st;
}

// dst and src must be different lists, because dst is cleared before src is read. Running out of
// memory leaves dst empty.
uint32_t tav_SoftGyroFPList_copy(tav_SoftGyroFPList* dst, const tav_SoftGyroFPList* src) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  tav_SoftGyroFPList_clear(dst);
  // At least one slot is allocated, so an empty source still gives valid arrays.
  const int32_t n = src->count > 1 ? src->count : 1;
  if (tav_SoftGyroFPList_allocate(dst, n) || tav_SoftGyroFPList_allocateStats(dst, n)) {
    tav_SoftGyroFPList_clear(dst);
    return TAV_E_NO_MEMORY;
  }
  const size_t c = (size_t)(src->count > 0 ? src->count : 0);
  dst->count = (int32_t)c;
  if (c) {
    std::memcpy(dst->x, src->x, c * 4);
    std::memcpy(dst->y, src->y, c * 4);
    std::memcpy(dst->newX, src->newX, c * 4);
    std::memcpy(dst->newY, src->newY, c * 4);
    std::memcpy(dst->score, src->score, c * 4);
    std::memcpy(dst->used, src->used, c * 4);
    std::memcpy(dst->blocks, src->blocks, c * sizeof(tav_SoftGyroBlockHybrid));
    // A source without statistics leaves the zeroes from the allocation in place.
    if (src->residual) std::memcpy(dst->residual, src->residual, c * 8);
  }
  return TAV_OK;
}

uint32_t tav_SoftGyroFPList_getDumpSize(const tav_SoftGyroFPList* list, uint32_t* size) {
  if (!list || !size) return TAV_E_INVALID_ARG;
  uint32_t per = list->table.getPackedSize ? (uint32_t)list->table.getPackedSize() : 0;
  *size = per * (uint32_t)(list->count > 0 ? list->count : 0);
  return TAV_OK;
}

// Writes the records back to back with no header. The buffer must have the size from
// tav_SoftGyroFPList_getDumpSize, and the reader must be told count and kind. Tracking results and
// statistics are not stored.
uint32_t tav_SoftGyroFPList_dumpPacked(const tav_SoftGyroFPList* list, uint8_t* out) {
  if (!list || !out) return TAV_E_INVALID_ARG;
  if (list->count <= 0) return TAV_OK;
  if (!list->table.pack) return TAV_E_INVALID_STATE;
  const int32_t per = list->table.getPackedSize();
  uint32_t st = 0;
  for (int32_t i = 0; i < list->count; ++i, out += per)
    st |= list->table.pack(&list->blocks[i], out, list->x[i], list->y[i], list->score[i]);
  return st;
}

// Replaces the list with count records of getPackedSize bytes each, which the input must hold in
// full. Null arguments leave everything as it was and still return TAV_OK.
uint32_t tav_SoftGyroFPList_loadPacked(tav_SoftGyroFPList* list, int32_t count, const uint8_t* in, int32_t kind) {
  if (!list || !in) return TAV_OK;
  tav_SoftGyroFPList_clear(list);
  if (count < 0) return TAV_E_INVALID_ARG;
  uint32_t st = tav_SoftGyroBlock_getFuncTbl(&list->table, kind);
  if (!list->table.unpack) return st;
  const int32_t n = count > 1 ? count : 1;
  if (tav_SoftGyroFPList_allocate(list, n)) {
    tav_SoftGyroFPList_clear(list);
    return TAV_E_NO_MEMORY;
  }
  const int32_t per = list->table.getPackedSize();
  list->count = count;
  for (int32_t i = 0; i < count; ++i, in += per) {
    uint32_t u = list->table.unpack(&list->blocks[i], &list->x[i], &list->y[i], &list->score[i], in);
    if (tav_failed(u)) {
      tav_SoftGyroFPList_clear(list);
      return st | u;
    }
    // The records carry no tracking result, so the points start out as not tracked.
    list->newX[i] = list->newY[i] = (int32_t)TAV_SOFTGYRO_NOT_TRACKED;
    list->used[i] = 0;
  }
  if (tav_SoftGyroFPList_allocateStats(list, n)) {
    tav_SoftGyroFPList_clear(list);
    return TAV_E_NO_MEMORY;
  }
  return st;
}

}  // extern "C"
