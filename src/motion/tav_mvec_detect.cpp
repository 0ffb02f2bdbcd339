// Block-matching motion detector: set-up, pyramids, feature lists and the
// coarse-to-fine detection.
#include "motion/tav_mvec_detect.h"

#include "foundation/tav_memory.h"
#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "motion/tav_mvec_detect_internal.h"

namespace {

// ---- record and model tables ------------------------------------------------

template <class R>
struct RecordOps;

// Binds the calls of one record type to untyped slots. The lambdas capture nothing, so they
// convert to plain function pointers, and each casts its void pointers back to the concrete type.
// A record must therefore reach these slots only through the table filled for its own type.
template <>
struct RecordOps<tav_Mvec6F32> {
  static void fill(tav_MvecDetectRecordOps* t) {
    t->create = [](tav_Environment* a) -> void* { return tav_create_Mvec6F32(a); };
    t->destroy = [](tav_Environment* a, void* r) { return tav_destroy_Mvec6F32(a, (tav_Mvec6F32*)r); };
    t->copy = [](void* d, const void* a) { return tav_Mvec6F32_copy((tav_Mvec6F32*)d, (const tav_Mvec6F32*)a); };
    t->setIdentity = [](void* d) { return tav_Mvec6F32_setIdentity((tav_Mvec6F32*)d); };
    t->shift = [](void* d, int32_t dx, int32_t dy) { return tav_Mvec6F32_shift((tav_Mvec6F32*)d, dx, dy); };
    t->trans = [](const void* a, int32_t* ox, int32_t* oy, int32_t x, int32_t y) {
      return tav_Mvec6F32_trans((const tav_Mvec6F32*)a, ox, oy, x, y);
    };
    t->changeOrigin = [](void* d, int32_t ox, int32_t oy) {
      return tav_Mvec6F32_changeOrigin((tav_Mvec6F32*)d, ox, oy);
    };
    t->scale = [](void* d, int32_t sx, int32_t sy) { return tav_Mvec6F32_scale((tav_Mvec6F32*)d, sx, sy); };
  }
};

// Same slots for the rolling record. Its layout differs from tav_Mvec6F32, so code that reads
// fields directly must look at modelCode first, as tav_MvecDetect_translation does.
template <>
struct RecordOps<tav_MvecRolling> {
  static void fill(tav_MvecDetectRecordOps* t) {
    t->create = [](tav_Environment* a) -> void* { return tav_create_MvecRolling(a); };
    t->destroy = [](tav_Environment* a, void* r) { return tav_destroy_MvecRolling(a, (tav_MvecRolling*)r); };
    t->copy = [](void* d, const void* a) {
      return tav_MvecRolling_copy((tav_MvecRolling*)d, (const tav_MvecRolling*)a);
    };
    t->setIdentity = [](void* d) { return tav_MvecRolling_setIdentity((tav_MvecRolling*)d); };
    t->shift = [](void* d, int32_t dx, int32_t dy) {
      return tav_MvecRolling_shift((tav_MvecRolling*)d, dx, dy);
    };
    t->trans = [](const void* a, int32_t* ox, int32_t* oy, int32_t x, int32_t y) {
      return tav_MvecRolling_trans((const tav_MvecRolling*)a, ox, oy, x, y);
    };
    t->changeOrigin = [](void* d, int32_t ox, int32_t oy) {
      return tav_MvecRolling_changeOrigin((tav_MvecRolling*)d, ox, oy);
    };
    t->scale = [](void* d, int32_t sx, int32_t sy) {
      return tav_MvecRolling_scale((tav_MvecRolling*)d, sx, sy);
    };
  }
};

template <class R>
void fillRecordOps(tav_MvecDetectRecordOps* t) {
  RecordOps<R>::fill(t);
  t->setZero = [](void*) { return 0u; };
  t->mult = [](void*, const void*, const void*) { return 0u; };
}

// The four solver functions are template arguments, not run-time parameters, so each lambda can
// name its function without a capture and still become a plain pointer. A is the accumulator type
// and M the record type that Solve and Lower write to.
template <class A, class M, void (*Init)(A*), void (*Add)(A*, int32_t, int32_t, int32_t, int32_t, int32_t),
          void (*Solve)(A*, M*), void (*Lower)(A*, M*)>
void fillModel(tav_MvecDetectModel* m, A* acc) {
  // Points into the detector itself, so the detector must not be moved or copied by bytes while
  // this model is in use.
  m->accumulator = acc;
  m->init = [](void* a) { Init((A*)a); };
  m->add = [](void* a, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2) { Add((A*)a, x, y, w, x2, y2); };
  m->solve = [](void* a, void* mv) { Solve((A*)a, (M*)mv); };
  m->solveLowerDOF = [](void* a, void* mv) { Lower((A*)a, (M*)mv); };
}

// Pastes the four suffixes onto one name: tav_Lsm4 yields tav_Lsm4_init, tav_Lsm4_add,
// tav_Lsm4_solve and tav_Lsm4_solveLowerDOF.
#define TAV_FILL_MODEL(m, acc, A, M, name) \
  fillModel<A, M, name##_init, name##_add, name##_solve, name##_solveLowerDOF>(m, acc)

// Chooses solver and record type together from modelCode. They must agree, because the solver
// writes straight into a record that the record table created. A code outside the list, such as 1
// or 5, returns false before the record table is touched.
bool setModel(tav_MvecDetect* d) {
  tav_MvecDetectAccumulators* a = &d->accumulators;
  tav_MvecDetectModel* m = &d->model;
  switch (d->modelCode) {
    case 0: TAV_FILL_MODEL(m, &a->lsm0, tav_Lsm0, tav_Mvec6F32, tav_Lsm0); break;
    case 2: TAV_FILL_MODEL(m, &a->lsm2, tav_Lsm2, tav_Mvec6F32, tav_Lsm2); break;
    case 3: TAV_FILL_MODEL(m, &a->lsm3R, tav_Lsm3R, tav_Mvec6F32, tav_Lsm3R); break;
    case -3: TAV_FILL_MODEL(m, &a->lsm3S, tav_Lsm3S, tav_Mvec6F32, tav_Lsm3S); break;
    case 4: TAV_FILL_MODEL(m, &a->lsm4, tav_Lsm4, tav_Mvec6F32, tav_Lsm4); break;
    case 6: TAV_FILL_MODEL(m, &a->lsm6, tav_Lsm6, tav_Mvec6F32, tav_Lsm6); break;
    case 7: TAV_FILL_MODEL(m, &a->lsmRolling, tav_LsmRolling, tav_MvecRolling, tav_LsmRolling); break;
    default: return false;
  }
  // Code 7 is the one case whose solver writes a tav_MvecRolling; the other accepted codes share
  // tav_Mvec6F32.
  if (d->modelCode == 7)
    fillRecordOps<tav_MvecRolling>(&d->record);
  else
    fillRecordOps<tav_Mvec6F32>(&d->record);
  return true;
}

inline int32_t minI(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t maxI(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t absI(int32_t v) { return v < 0 ? -v : v; }

// Saturates instead of wrapping, so an oversized ratio or sum keeps its sign and stays large.
int32_t clampI32(int64_t v) {
  return (int32_t)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

// Q15 ratio num / den of two sizes (den >= 1).
int32_t ratioQ15(int32_t num, int32_t den) { return clampI32(((int64_t)num << 15) / den); }

// Re-initialises an image as 0 by 0 with no plane and no format, the state in which
// tav_MvecDetect_isUint8 rejects it.
void releaseImage(tav_Image* img) { tav_Image_init(img, 0, 0, nullptr, TAV_FMT_NONE); }

// The whole block of a point lies inside the image.
bool blockInside(const tav_Image* img, int32_t x, int32_t y, int32_t size) {
  // The block runs from x - h to x - h + size - 1. With size 15, h is 7, so x = 7 is the smallest
  // column that fits and width - 8 the largest. The upper sums are in 64 bits so that a far-off
  // coordinate cannot wrap.
  const int32_t h = size >> 1;
  return x - h >= 0 && y - h >= 0 && (int64_t)x - h + size <= img->width &&
         (int64_t)y - h + size <= img->height;
}

}  // namespace

// ---- shared with the quality measures ---------------------------------------

bool tav_MvecDetect_begun(const tav_MvecDetect* d) { return d && d->inputPyramid && d->basePyramid; }

// Used as the test for an image that really holds pixels; format, plane and size are all checked
// before any code reads through plane0.
bool tav_MvecDetect_isUint8(const tav_Image* img) {
  return img->format == TAV_FMT_UINT8 && img->plane0 && img->width > 0 && img->height > 0;
}

// Reads the shift part of a record in whole pixels. The branch must follow the type begin created,
// so modelCode has to stay unchanged while records exist.
void tav_MvecDetect_translation(const tav_MvecDetect* d, const void* rec, int32_t* tx, int32_t* ty) {
  if (d->modelCode == 7) {
    const tav_MvecRolling* r = (const tav_MvecRolling*)rec;
    *tx = tav_DoubleToInt32(r->r[2]);
    *ty = tav_DoubleToInt32(r->r[5]);
  } else {
    // The fixed-point entries are Q15, and the right shift rounds down rather than toward zero:
    // 49152 (1.5) gives 1, while -16384 (-0.5) gives -1.
    const tav_Mvec6F32* m = (const tav_Mvec6F32*)rec;
    *tx = m->m[2] >> 15;
    *ty = m->m[5] >> 15;
  }
}

extern "C" {

// ---- set-up -------------------------------------------------------------------

uint32_t tav_construct_MvecDetect(tav_MvecDetect* d, tav_Environment* arena) {
  if (!d) return TAV_E_INVALID_ARG;
  // Zeroing makes every owned pointer null, which is how begin and end tell whether something is
  // allocated. The defaults below must come after it.
  tav_custom_memset(d, 0, sizeof *d);
  d->featWindow = 4;
  d->blockSize = 15;
  d->modelCode = 6;
  d->minMatches = 4;
  d->normalize = 1;
  d->refine = 1;
  d->strengthScale = 32768;
  d->minShrinkRatio = 2;
  d->spread = 65535;
  d->arena = arena;
  return TAV_OK;
}

// Derives the working size and the centred crop from the image size, and returns the integer
// shrink factor k. For 1000x600 with maxSide 160, k = 1000 / 160 = 6, the working size is 160x96
// and the crop covers 960x576, from (20, 12) to (980, 588). The other set-up steps read these
// fields, so this call comes first.
int32_t tav_MvecDetect_setInputImageParam(tav_MvecDetect* d, int32_t maxSide, int32_t width,
                                          int32_t height) {
  if (!d || maxSide < 1 || width < 1 || height < 1) return (int32_t)TAV_E_INVALID_ARG;
  const int32_t L = maxI(width, height);
  int32_t k = maxI(1, L / maxSide);
  // Enforces a minimum reduction even for small images: 200x100 with maxSide 160 would give k = 1,
  // but the default ratio 2 makes the working size 100x50.
  k = maxI(k, d->minShrinkRatio);
  const int32_t s = minI(L / k, maxSide);
  d->width = (int32_t)((int64_t)s * width / L);
  // Rounds down, so a very long, thin image can end with a side of 0: 4000x10 with maxSide 160
  // gives 160 * 10 / 4000 = 0. setResoParam and begin both refuse such a size.
  d->height = (int32_t)((int64_t)s * height / L);
  const int64_t spanX = (int64_t)k * d->width, spanY = (int64_t)k * d->height;
  // The crop is exactly k times the working size; the pixels lost to rounding are split between
  // both borders, with an odd one left on the right or bottom.
  d->cropLeft = (int32_t)((width - spanX) >> 1);
  d->cropRight = (int32_t)(d->cropLeft + spanX);
  d->cropTop = (int32_t)((height - spanY) >> 1);
  d->cropBottom = (int32_t)(d->cropTop + spanY);
  return k;
}

// Plans the pyramid from the working size and returns -1 if that size is not set. For 160x96 and
// coarsestSide 24 the levels are 160x96, 79x47 and 38x22, provided the level limit allows three.
// Call it before begin, since begin sizes its arrays from levelCount and points.
int32_t tav_MvecDetect_setResoParam(tav_MvecDetect* d, int32_t coarsestSide, int32_t points,
                                    int32_t minPoints, int32_t radius, int32_t percent) {
  if (!d || d->width < 1 || d->height < 1) return -1;
  // Search radius as a percentage of the square root of the level's area: 38x22 gives isqrt(836) =
  // 28, so 25 percent is a radius of 7.
  auto coarseRadius = [percent](int32_t w, int32_t h) {
    const int64_t area = (int64_t)maxI(w, 0) * maxI(h, 0);
    return clampI32((int64_t)tav_isqrt(clampI32(area)) * percent / 100);
  };
  for (int32_t i = 0; i < TAV_MVEC_DETECT_MAX_LEVELS; ++i) d->points[i] = d->radius[i] = 0;
  // An image that is already small gets a single level with 0 points, which means global search
  // only and no feature matching.
  if (minI(d->width, d->height) <= coarsestSide) {
    d->levelCount = 1;
    d->points[0] = 0;
    d->radius[0] = coarseRadius(d->width, d->height);
    return 0;
  }
  int32_t w = d->width, h = d->height, n = 1;
  while (n < TAV_MVEC_DETECT_MAX_LEVELS) {
    // Must stay the same halving as the size check in begin, otherwise a planned level could turn
    // out to have no pixels.
    w = (w - 2) >> 1;
    h = (h - 2) >> 1;
    ++n;
    if (minI(w, h) <= coarsestSide) break;
  }
  d->levelCount = n;
  d->points[0] = points;
  d->radius[0] = radius;
  // Each coarser level gets half the points of the one below it, but not fewer than minPoints.
  // With 200 points and a minimum of 60 the sequence is 200, 100, 60.
  for (int32_t i = 1; i < n - 1; ++i) {
    d->points[i] = maxI(d->points[i - 1] >> 1, minPoints);
    d->radius[i] = radius;
  }
  // Zero points marks the coarsest level for the global search. detectMvecAtEachResolution and
  // createMultiResoImages both test for this value.
  d->points[n - 1] = 0;
  d->radius[n - 1] = coarseRadius(w, h);
  return 0;
}

// Releases everything begin made. It also serves as begin's clean-up after a partial allocation,
// hence the null tests, and a second call finds only null pointers and does nothing.
uint32_t tav_MvecDetect_end(tav_MvecDetect* d) {
  if (!d) return TAV_E_INVALID_ARG;
  tav_Image* pyramids[3] = {d->basePyramid, d->secondPyramid, d->inputPyramid};
  for (tav_Image* p : pyramids) {
    if (!p) continue;
    // levelCount must still be the value begin used, because it is the only record of how long the
    // arrays are. Image contents go before the array that holds them.
    for (int32_t i = 0; i < d->levelCount; ++i) releaseImage(&p[i]);
    tav_Heap2_free(d->arena, p);
  }
  tav_FeatPntList* lists[2] = {d->baseFeats, d->secondFeats};
  for (tav_FeatPntList* l : lists) {
    if (!l) continue;
    for (int32_t i = 0; i < d->levelCount; ++i) tav_destruct_FeatPntList(&l[i]);
    tav_Heap2_free(d->arena, l);
  }
  d->basePyramid = d->secondPyramid = d->inputPyramid = nullptr;
  d->baseFeats = d->secondFeats = nullptr;
  if (d->outputMvec) d->record.destroy(d->arena, d->outputMvec);
  if (d->workMvec) d->record.destroy(d->arena, d->workMvec);
  d->outputMvec = d->workMvec = nullptr;
  return TAV_OK;
}

// Allocates records, pyramids and lists for the planned levels. Both setInputImageParam and
// setResoParam must have succeeded before, and a detector that has begun needs end before it can
// begin again.
uint32_t tav_MvecDetect_begin(tav_MvecDetect* d) {
  if (!d) return TAV_E_INVALID_ARG;
  if (d->outputMvec || d->workMvec || d->basePyramid || d->inputPyramid)
    return TAV_E_INVALID_STATE;
  if (d->width < 1 || d->height < 1 || d->levelCount < 1 ||
      d->levelCount > TAV_MVEC_DETECT_MAX_LEVELS || d->cropRight - d->cropLeft < 1 ||
      d->cropBottom - d->cropTop < 1)
    return TAV_E_INVALID_STATE;
  // Every level of the pyramid must hold pixels.
  for (int32_t i = 0, w = d->width, h = d->height; i < d->levelCount; ++i) {
    if (w < 1 || h < 1) return TAV_E_INVALID_STATE;
    w = (w - 2) >> 1;
    h = (h - 2) >> 1;
  }
  // Has to precede the first allocation, because record.create comes from the table filled here.
  if (!setModel(d)) return TAV_E_UNSUPPORTED;
  const int32_t n = d->levelCount;
  d->outputMvec = d->record.create(d->arena);
  d->workMvec = d->record.create(d->arena);
  d->basePyramid = (tav_Image*)tav_Heap2_malloc(d->arena, (uint32_t)n * sizeof(tav_Image));
  d->secondPyramid = (tav_Image*)tav_Heap2_malloc(d->arena, (uint32_t)n * sizeof(tav_Image));
  d->inputPyramid = (tav_Image*)tav_Heap2_malloc(d->arena, (uint32_t)n * sizeof(tav_Image));
  d->baseFeats = (tav_FeatPntList*)tav_Heap2_malloc(d->arena, (uint32_t)n * sizeof(tav_FeatPntList));
  d->secondFeats = (tav_FeatPntList*)tav_Heap2_malloc(d->arena, (uint32_t)n * sizeof(tav_FeatPntList));
  // Arrays are made usable before end may see them.
  tav_Image* pyramids[3] = {d->basePyramid, d->secondPyramid, d->inputPyramid};
  for (tav_Image* p : pyramids)
    if (p)
      for (int32_t i = 0; i < n; ++i) tav_construct_Image(&p[i], d->arena);
  tav_FeatPntList* lists[2] = {d->baseFeats, d->secondFeats};
  for (tav_FeatPntList* l : lists)
    if (l)
      for (int32_t i = 0; i < n; ++i) tav_construct_FeatPntList(&l[i], 0, d->arena);
  if (!d->outputMvec || !d->workMvec || !d->basePyramid || !d->secondPyramid || !d->inputPyramid ||
      !d->baseFeats || !d->secondFeats) {
    // Works on any mix of null and allocated pointers, since each array that exists has had its
    // elements constructed above.
    tav_MvecDetect_end(d);
    return TAV_E_NO_MEMORY;
  }
  uint32_t st = TAV_OK;
  for (tav_FeatPntList* l : lists)
    for (int32_t i = 0; i < n; ++i) {
      // Room for twice the requested points, computed in 64 bits so the doubling cannot overflow
      // before the cap.
      const int64_t capacity = 2 * (int64_t)maxI(d->points[i], 0);
      // Status values are combined with OR, so one failure does not stop the loop. On failure the
      // detector stays allocated, and the caller still has to call end.
      st |= tav_construct_FeatPntList(&l[i], capacity > INT32_MAX ? INT32_MAX : (int32_t)capacity,
                                      d->arena);
    }
  d->record.setIdentity(d->outputMvec);
  d->record.setIdentity(d->workMvec);
  d->spread = 65535;
  return st;
}

// ---- pyramids and feature lists ---------------------------------------------

uint32_t tav_MvecDetect_createMultiResoImages(tav_MvecDetect* d, int32_t which) {
  if (!d || which < 0 || which > 2) return TAV_E_INVALID_ARG;
  if (!tav_MvecDetect_begun(d)) return TAV_E_INVALID_STATE;
  tav_Image* p = which == 0 ? d->inputPyramid : which == 1 ? d->basePyramid : d->secondPyramid;
  uint32_t st;
  // Normalising comes before shrinking so that the coarser levels inherit the normalised pixels.
  if (d->normalize) {
    st = tav_ImageUint8_normForMvecDetect(&p[0], &p[0]);
    if (st != TAV_OK) return st;
  }
  for (int32_t i = 1; i < d->levelCount; ++i) {
    st = tav_ImageUint8_shrink2ForMvecDetect(&p[i], &p[i - 1]);
    if (st != TAV_OK) return st;
  }
  // Runs only after all shrinking is done. It overwrites a level in place, and the next coarser
  // level would otherwise be built from the altered pixels. Only global-search levels (0 points)
  // are treated.
  for (int32_t i = 0; i < d->levelCount; ++i)
    if (d->points[i] == 0) {
      st = tav_ImageUint8_calcLocalY(&p[i], &p[i]);
      if (st != TAV_OK) return st;
    }
  return TAV_OK;
}

// Extracts features for every level except the coarsest, and for the base list also measures how
// widely the points are spread. The pyramid must be complete by then.
uint32_t tav_MvecDetect_createFeatPntList(tav_MvecDetect* d, int32_t which) {
  if (!d || (which != 1 && which != 2)) return TAV_E_INVALID_ARG;
  if (!tav_MvecDetect_begun(d)) return TAV_E_INVALID_STATE;
  tav_Image* p = which == 1 ? d->basePyramid : d->secondPyramid;
  tav_FeatPntList* lists = which == 1 ? d->baseFeats : d->secondFeats;
  const int32_t scale = maxI(d->strengthScale, 32768);
  uint32_t st = TAV_OK;
  for (int32_t i = 0; i < d->levelCount - 1; ++i) {
    tav_FeatPntList* l = &lists[i];
    st |= tav_calcFeatPntList(l, &p[i], maxI(d->points[i], 0), d->blockSize, d->refine, scale,
                              d->featWindow);
    for (int32_t k = 0; k < l->count; ++k) {
      tav_FeatPnt* f = &l->points[k];
      // Stored once here so that the block searches need not recompute it for every candidate. The
      // 0 for a block that crosses the border is not used in matching, because shiftMap and
      // perPointFit reject such points with the same blockInside test.
      f->blockMean = blockInside(&p[i], f->x, f->y, d->blockSize)
                         ? tav_MvecDetect_calcBlockMean(p[i].plane0, p[i].pitch0, f->x, f->y,
                                                        d->blockSize)
                         : 0;
    }
  }
  if (which == 1) {
    // Mean over all pairs of level-0 points of their squared distance
    // relative to the image area (Q15) times the product of their strengths.
    const int32_t n = d->levelCount > 1 ? lists[0].count : 0;
    const int64_t area = (int64_t)p[0].width * p[0].height;
    int64_t sum = 0;
    if (n >= 2 && area > 0) {
      // 0x2000000 is 2^25: 15 bits for the Q15 result and 10 bits of extra precision that the
      // shift by 10 removes. For 160x96 the area is 15360 and unit 2184; two points 80 pixels
      // apart give 6400 * 2184 >> 10 = 13650, about 0.417 in Q15, matching 6400 / 15360.
      const int64_t unit = 0x2000000 / area;
      const tav_FeatPnt* f = lists[0].points;
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) {
          const int64_t dx = f[i].x - f[j].x, dy = f[i].y - f[j].y;
          sum += (((unit * (dx * dx + dy * dy)) >> 10) * ((int64_t)f[i].strength * f[j].strength)) >> 15;
        }
      // Divides by the number of pairs, for example 6 for 4 points. The n >= 2 test above keeps
      // this from being zero.
      sum /= (int64_t)n * (n - 1) / 2;
    }
    // With fewer than two points the spread becomes 0, so a positive spreadThreshold then selects
    // the shift-only path.
    d->spread = clampI32(sum);
  }
  return st;
}

// Makes the current input the new base by swapping pointers, without copying pixels. The coarser
// input levels must already be built, since the feature extraction reads them. Afterwards the
// input slot holds the old base images.
uint32_t tav_MvecDetect_setBaseImage(tav_MvecDetect* d) {
  if (!d) return TAV_E_INVALID_ARG;
  if (!tav_MvecDetect_begun(d) || !tav_MvecDetect_isUint8(&d->inputPyramid[0]))
    return TAV_E_INVALID_STATE;
  tav_Image* t = d->basePyramid;
  d->basePyramid = d->inputPyramid;
  d->inputPyramid = t;
  return tav_MvecDetect_createFeatPntList(d, 1);
}

// ---- detection ----------------------------------------------------------------

namespace {

// Exhaustive search of the shift of the whole level around (tx, ty): the
// lowest SAD per overlapping pixel wins, compared in 64 bits as
// (SAD >> n) * (best area >> n) < (area >> n) * (best SAD >> n).
void globalSearch(const tav_Image* base, const tav_Image* input, int32_t tx, int32_t ty, int32_t r,
                  int32_t* outDx, int32_t* outDy) {
  // Picks n so that areas stay near 2896 or below after the shift, which keeps the products small:
  // 160x96 = 15360 pixels needs n = 3, as 2896 << 2 = 11584 is still too small.
  const int64_t wh = (int64_t)input->width * input->height;
  int32_t n = 0;
  while (((int64_t)2896 << n) < wh) ++n;
  // Starts at a cost of 256 per pixel, more than the largest possible byte difference of 255. If
  // no shift overlaps or beats it, the result is (0, 0).
  int64_t bestSad = wh * 256, bestArea = wh;
  int32_t bestDx = 0, bestDy = 0;
  for (int64_t dy = (int64_t)ty - r; dy <= (int64_t)ty + r; ++dy)
    for (int64_t dx = (int64_t)tx - r; dx <= (int64_t)tx + r; ++dx) {
      // Bounds of the overlap in base coordinates, where base x pairs with input x + dx. With both
      // widths 38, dx = 3 leaves columns 0 to 34 and dx = -3 leaves 3 to 37.
      const int64_t x0 = dx < 0 ? -dx : 0, y0 = dy < 0 ? -dy : 0;
      const int64_t x1 = base->width < input->width - dx ? base->width : input->width - dx;
      const int64_t y1 = base->height < input->height - dy ? base->height : input->height - dy;
      if (x0 >= x1 || y0 >= y1) continue;
      int64_t sad = 0;
      for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* b = base->plane0 + y * base->pitch0;
        // The offset dx is built into the pointer, so in[x] is input column x + dx. For a negative
        // dx the loop starts at x0 = -dx, which is column 0.
        const uint8_t* in = input->plane0 + (y + dy) * input->pitch0 + dx;
        for (int64_t x = x0; x < x1; ++x) sad += absI((int32_t)b[x] - (int32_t)in[x]);
      }
      const int64_t area = (x1 - x0) * (y1 - y0);
      // Cross-multiplied to compare SAD per pixel without division, so a small overlap is not
      // favoured for its small sum. The strict comparison keeps the earliest shift in scan order
      // on a tie.
      if ((sad >> n) * (bestArea >> n) < (area >> n) * (bestSad >> n)) {
        bestSad = sad;
        bestArea = area;
        bestDx = (int32_t)dx;
        bestDy = (int32_t)dy;
      }
    }
  *outDx = bestDx;
  *outDy = bestDy;
}

// The position of a point's match window stays inside the input band.
bool windowInside(const tav_Image* input, int32_t x, int32_t y, int32_t r, int32_t h) {
  // With h = 7, r = 2 and width 160, x may run from 9 to 150: at 150 the farthest candidate block
  // ends at column 159, the last one.
  return !((int64_t)x - r < h || (int64_t)x + r >= (int64_t)input->width - h ||
           (int64_t)y - r < h || (int64_t)y + r >= (int64_t)input->height - h);
}

// Finds one shift for all points of a level and applies it to M. Each usable point adds its block
// cost for every offset within the radius to a shared table of (2r + 1) squared cells, and the
// cheapest cell wins. It suits levels whose points lie too close together to support a full model.
uint32_t shiftMap(tav_MvecDetect* d, int32_t level, void* M) {
  const tav_Image* base = &d->basePyramid[level];
  const tav_Image* input = &d->inputPyramid[level];
  tav_FeatPntList* list = &d->baseFeats[level];
  const int32_t r = maxI(d->radius[level], 0), size = d->blockSize, h = size >> 1;
  const uint64_t side = 2 * (uint64_t)r + 1, cells = side * side;
  // The allocator takes a 32-bit size, so the byte count is checked before the cast below could
  // truncate it.
  if (cells * sizeof(int64_t) > 0xFFFFFFF0u) return TAV_E_NO_MEMORY;
  // Sums of many block costs: kept in 64 bits so that no count of points
  // can wrap them.
  int64_t* counter = (int64_t*)tav_Heap2_malloc(base->heap, (uint32_t)(cells * sizeof(int64_t)));
  if (!counter) return TAV_E_NO_MEMORY;
  for (uint64_t i = 0; i < cells; ++i) counter[i] = 0;
  for (int32_t k = 0; k < list->count; ++k) {
    tav_FeatPnt* f = &list->points[k];
    d->record.trans(M, &f->matchedX, &f->matchedY, f->x, f->y);
    // A point is skipped as a whole rather than for single offsets; otherwise the cells would sum
    // over different sets of points and could not be compared.
    if (!windowInside(input, f->matchedX, f->matchedY, r, h) || !blockInside(base, f->x, f->y, size)) {
      f->weight = 0;
      continue;
    }
    // One quarter of the strength, capped at 32: strength 100 gives 25, and 128 or more gives 32.
    f->weight = f->strength >= 128 ? 32 : f->strength / 4;
    int64_t* c = counter;
    for (int32_t dy = -r; dy <= r; ++dy)
      for (int32_t dx = -r; dx <= r; ++dx)
        *c++ += tav_MvecDetect_calcBlockSad(base->plane0, base->pitch0, f->x, f->y, f->blockMean,
                                            input, f->matchedX + dx, f->matchedY + dy, 0x40000000,
                                            size);
  }
  int64_t best = INT64_MAX;
  int32_t bestDx = 0, bestDy = 0, bestDist = INT32_MAX;
  const int64_t* c = counter;
  for (int32_t dy = -r; dy <= r; ++dy)
    for (int32_t dx = -r; dx <= r; ++dx, ++c) {
      const int32_t dist = absI(dx) + absI(dy);
      // Ties go to the offset nearest the prediction. This matters when no point was usable: every
      // cell is 0 and the result is (0, 0), not the corner of the window.
      if (*c < best || (*c == best && dist < bestDist)) {
        best = *c;
        bestDx = dx;
        bestDy = dy;
        bestDist = dist;
      }
    }
  tav_Heap2_free(base->heap, counter);
  d->record.shift(M, bestDx, bestDy);
  return TAV_OK;
}

// Match weight from a point's strength and its per-pixel block cost.
int32_t matchWeight(int32_t strength, int32_t cost) {
  return minI((int32_t)(((int64_t)strength * 4) / ((int64_t)cost + 4)), 32);
}

// Weight of a match faded by its squared distance d2 from the fitted motion:
// gone at 2 pixels.
int32_t fadedWeight(int32_t w, int64_t d2) {
  if (d2 >= 4) return 0;
  // A weight of 16 stays 16 at d2 = 0, drops to 12 at 1 and 8 at 2, and is 0 from 4 on.
  return maxI((int32_t)(((256 - 64 * d2) * w) >> 8), 0);
}

// Fits the full model in two passes. The first searches a block match for each point around the
// position M predicts and solves; the second reuses those matches with weights faded by their
// distance from that solution. T maps points of the second image into base coordinates at this
// level and may be null.
uint32_t perPointFit(tav_MvecDetect* d, int32_t level, void* M, const void* T) {
  const tav_Image* base = &d->basePyramid[level];
  const tav_Image* input = &d->inputPyramid[level];
  const tav_Image* second = &d->secondPyramid[level];
  tav_FeatPntList* list = &d->baseFeats[level];
  tav_FeatPntList* slist = &d->secondFeats[level];
  const bool useSecond = T && tav_MvecDetect_isUint8(second);
  const int32_t r = d->radius[level], size = d->blockSize;
  void* P = d->record.create(d->arena);
  if (!P) return TAV_E_NO_MEMORY;
  // Keeps the incoming prediction so that it can be restored if too few matches survive the second
  // pass.
  d->record.copy(P, M);
  tav_MvecDetectModel* m = &d->model;
  m->init(m->accumulator);
  int32_t matches = 0;
  for (int32_t k = 0; k < list->count; ++k) {
    tav_FeatPnt* f = &list->points[k];
    int32_t x, y, cost = 0x40000000;
    d->record.trans(M, &x, &y, f->x, f->y);
    int32_t w = 0;
    if (blockInside(base, f->x, f->y, size) &&
        tav_MvecDetect_searchBlock(&x, &y, &cost, base, input, f->x, f->y, f->blockMean, r, size) == 0)
      w = matchWeight(f->strength, cost) >> 1;
    f->matchedX = x;
    f->matchedY = y;
    f->weight = w;
    if (w > 0) {
      m->add(m->accumulator, f->x, f->y, w, x, y);
      ++matches;
    }
  }
  if (useSecond)
    for (int32_t k = 0; k < slist->count; ++k) {
      tav_FeatPnt* f = &slist->points[k];
      int32_t u, v, x, y, cost = 0x40000000;
      d->record.trans(T, &u, &v, f->x, f->y);
      // Second-image points go through T to base coordinates and then through M to the input. The
      // accumulator gets (u, v) as the source, so both lists constrain the same base-to-input
      // motion.
      d->record.trans(M, &x, &y, u, v);
      int32_t w = 0;
      if (blockInside(second, f->x, f->y, size) &&
          tav_MvecDetect_searchBlock(&x, &y, &cost, second, input, f->x, f->y, f->blockMean, r,
                                     size) == 0)
        w = matchWeight(f->strength, cost) << 1;
      f->matchedX = x;
      f->matchedY = y;
      f->weight = w;
      if (w > 0) {
        m->add(m->accumulator, u, v, w, x, y);
        ++matches;
      }
    }
  // Strictly more than minMatches: with the default 4, five matches are needed. Otherwise M
  // remains the prediction, and the second pass fades the matches around that instead.
  if (matches > d->minMatches) m->solve(m->accumulator, M);

  // Second pass: every match again, its weight faded by its distance from
  // the first fit.
  m->init(m->accumulator);
  // Accumulator and count both restart, since the second pass adds the same matches again with new
  // weights.
  matches = 0;
  auto refit = [&](int32_t x, int32_t y, const tav_FeatPnt* f) {
    if (f->weight <= 0) return;
    int32_t ex, ey;
    d->record.trans(M, &ex, &ey, x, y);
    const int64_t dx = (int64_t)ex - f->matchedX, dy = (int64_t)ey - f->matchedY;
    const int32_t w = fadedWeight(f->weight, dx * dx + dy * dy);
    if (w > 0) {
      m->add(m->accumulator, x, y, w, f->matchedX, f->matchedY);
      ++matches;
    }
  };
  for (int32_t k = 0; k < list->count; ++k) refit(list->points[k].x, list->points[k].y, &list->points[k]);
  if (useSecond)
    for (int32_t k = 0; k < slist->count; ++k) {
      int32_t u, v;
      d->record.trans(T, &u, &v, slist->points[k].x, slist->points[k].y);
      refit(u, v, &slist->points[k]);
    }
  if (matches > d->minMatches)
    m->solve(m->accumulator, M);
  else
    d->record.copy(M, P);
  d->record.destroy(d->arena, P);
  return TAV_OK;
}

}  // namespace

// Refines the work record at one level. Levels must be run from the coarsest down, because each
// starts from what the previous call left in workMvec, while the coarsest resets both records.
uint32_t tav_MvecDetect_detectMvecAtEachResolution(tav_MvecDetect* d, int32_t level,
                                                   const void* initialMvec, const void* secondMvec) {
  if (!d) return TAV_E_INVALID_ARG;
  if (!tav_MvecDetect_begun(d)) return TAV_E_INVALID_STATE;
  if (level < 0 || level >= d->levelCount) return TAV_E_INVALID_ARG;
  const tav_Image* base = &d->basePyramid[level];
  const tav_Image* input = &d->inputPyramid[level];
  const int32_t cw = d->cropRight - d->cropLeft, ch = d->cropBottom - d->cropTop;
  if (!tav_MvecDetect_isUint8(base) || !tav_MvecDetect_isUint8(input) || cw < 1 || ch < 1)
    return TAV_E_INVALID_STATE;
  // Q15 ratios from crop pixels to pixels of this level. They bring the caller's motions, given in
  // full-image coordinates, to the level's scale.
  const int32_t sx = ratioQ15(input->width, cw), sy = ratioQ15(input->height, ch);
  void* M = d->workMvec;
  if (level == d->levelCount - 1) {
    d->record.setIdentity(d->outputMvec);
    d->record.setIdentity(M);
  }
  void* T = nullptr;
  if (secondMvec) {
    T = d->record.create(d->arena);
    if (!T) return TAV_E_NO_MEMORY;
    // The caller's motion is copied, then moved to the crop origin and scaled, so secondMvec
    // itself stays unchanged for the next level.
    d->record.copy(T, secondMvec);
    d->record.changeOrigin(T, d->cropLeft, d->cropTop);
    d->record.scale(T, sx, sy);
  }
  const bool global = d->points[level] == 0;
  const bool spreadLow = d->spread < d->spreadThreshold;
  if (initialMvec) {
    // These paths estimate only a shift, so the initial motion is reduced to the movement of the
    // crop centre. For the crop (20, 12) to (980, 588) the centre is (500, 300); if it maps to
    // (512, 296), the shift is (12, -4).
    if (global || spreadLow) {
      const int32_t cx = (d->cropLeft + d->cropRight) >> 1, cy = (d->cropTop + d->cropBottom) >> 1;
      int32_t x, y;
      d->record.trans(initialMvec, &x, &y, cx, cy);
      d->record.setIdentity(M);
      d->record.shift(M, x - cx, y - cy);
    } else {
      d->record.copy(M, initialMvec);
      d->record.changeOrigin(M, d->cropLeft, d->cropTop);
    }
    d->record.scale(M, sx, sy);
    // Halves the record in advance to cancel the doubling below, since the initial motion is
    // already at this level's scale.
    d->record.scale(M, 16384, 16384);
  }
  // 65536 is 2 in Q15: the result of the coarser level is carried to this one, whose pixels are
  // half as large.
  d->record.scale(M, 65536, 65536);
  uint32_t st = TAV_OK;
  if (global) {
    int32_t tx, ty, dx, dy;
    tav_MvecDetect_translation(d, M, &tx, &ty);
    globalSearch(base, input, tx, ty, maxI(d->radius[level], 0), &dx, &dy);
    // The search returns a total shift, not a correction to the prediction, so M is cleared before
    // it is applied.
    d->record.setIdentity(M);
    d->record.shift(M, dx, dy);
  } else if (spreadLow) {
    st = shiftMap(d, level, M);
  } else {
    st = perPointFit(d, level, M, T);
  }
  if (T) d->record.destroy(d->arena, T);
  return st;
}

// Converts the work record from working-size pixels to full-image coordinates. It undoes the input
// conversion in reverse order: first scale up, for example by 960 / 160 = 6, then move the origin
// from the crop corner back to the image corner.
uint32_t tav_MvecDetect_outputMvec(tav_MvecDetect* d) {
  if (!d) return TAV_E_INVALID_ARG;
  if (!d->outputMvec || !d->workMvec || d->width < 1 || d->height < 1) return TAV_E_INVALID_STATE;
  d->record.copy(d->outputMvec, d->workMvec);
  d->record.scale(d->outputMvec, ratioQ15(d->cropRight - d->cropLeft, d->width),
                  ratioQ15(d->cropBottom - d->cropTop, d->height));
  d->record.changeOrigin(d->outputMvec, -d->cropLeft, -d->cropTop);
  // The result field has the tav_Mvec6F32 layout, so for model 7 the motion is available only
  // through outputMvec.
  if (d->modelCode != 7) tav_Mvec6F32_copy(&d->result, (const tav_Mvec6F32*)d->outputMvec);
  return TAV_OK;
}

// Runs a whole detection on the image in inputPyramid[0]: builds its pyramid, prepares the second
// image if secondMvec is given, refines from coarse to fine and converts the result. The base is
// left as it is after a normal run; setBaseImage replaces it.
uint32_t tav_MvecDetect_detectMvec(tav_MvecDetect* d, const void* initialMvec, const void* secondMvec) {
  if (!d) return TAV_E_INVALID_ARG;
  if (!tav_MvecDetect_begun(d) || !tav_MvecDetect_isUint8(&d->inputPyramid[0]))
    return TAV_E_INVALID_STATE;
  uint32_t st = tav_MvecDetect_createMultiResoImages(d, 0);
  if (st != TAV_OK) return st;
  if (secondMvec) {
    st = tav_MvecDetect_createMultiResoImages(d, 2);
    if (st == TAV_OK) st = tav_MvecDetect_createFeatPntList(d, 2);
    if (st != TAV_OK) return st;
  }
  // Without a base there is nothing to compare with, so the first image becomes the base and the
  // motion is reported as identity.
  if (d->basePyramid[0].format == TAV_FMT_NONE) {
    st = tav_MvecDetect_setBaseImage(d);
    d->record.setIdentity(d->outputMvec);
    d->record.setIdentity(d->workMvec);
    tav_Mvec6F32_setIdentity(&d->result);
    return st;
  }
  // The initial motion goes only to the coarsest level. Passed to a finer one, it would overwrite
  // the estimate carried down in workMvec.
  for (int32_t level = d->levelCount - 1; level >= 0; --level) {
    st = tav_MvecDetect_detectMvecAtEachResolution(d, level,
                                                   level == d->levelCount - 1 ? initialMvec : nullptr,
                                                   secondMvec);
    if (st != TAV_OK) return st;
  }
  return tav_MvecDetect_outputMvec(d);
}

}  // extern "C"
