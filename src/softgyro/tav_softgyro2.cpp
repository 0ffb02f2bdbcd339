/*
 * Measures the motion between a base image and a new one by matching feature descriptors.
 * Extraction fills set A for the base and set B for the new frame, coarse levels after fine ones,
 * with positions in full-frame Q15 pixels. addImage then pairs the sets, can drop pairs with odd
 * displacements, and fits a motion model; the motion stays in the object for the output call. A
 * match with a negative weight is rejected, and later steps skip it. init has to succeed before
 * extraction, since it allocates both sets. swap turns the new frame's set into the next base.
 */
#include "softgyro/tav_softgyro2.h"

#include "foundation/tav_array_list.h"
#include "foundation/tav_memory.h"
#include "motion/tav_milsm8r.h"
#include "softgyro/tav_blob_detector.h"
#include "softgyro/tav_softgyro_util.h"

namespace {

constexpr int32_t kRecordBytes = TAV_FEATVEC_WORDS * 4;  // 680
// Start value for the best and second distances in matchFeatures; a pair at this distance or above
// is no candidate. With a single candidate it also stays as the second distance, so the ratio test
// still has something to compare with.
constexpr int64_t kNoDistance = 1048576;

// Borrowed view of one feature set. total points into the owner, so a write through it changes the
// object; nothing here is freed through a Set.
struct Set {
  int32_t* total;
  int32_t* counts;
  tav_FeatVector* records;
};

// Non-zero selects set A, the base; 0 selects set B, the new frame. The functions taking a which
// argument share this meaning.
Set setOf(tav_SoftGyro2* sg, int32_t which) {
  return which ? Set{&sg->totalA, sg->countsA, sg->recordsA} : Set{&sg->totalB, sg->countsB, sg->recordsB};
}

// Writes the low byte first by shifts, so the stored data does not depend on the byte order of the
// machine; get32 is its inverse.
void put32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8), p[2] = (uint8_t)(v >> 16), p[3] = (uint8_t)(v >> 24);
}
uint32_t get32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The null test lets memClear run twice, or after an init that got only some of its blocks.
void freeBlock(tav_Environment* arena, void* p) {
  if (p) tav_Heap2_free(arena, p);
}

int64_t sq(int64_t v) { return v * v; }

// Squared whole-pixel distance between two Q15 positions.
int64_t pixelDist2(int64_t ax, int64_t ay, int64_t bx, int64_t by) { return sq((ax - bx) >> 15) + sq((ay - by) >> 15); }

const int32_t* words(const tav_FeatVector* v) { return v->w; }

// Maps a Q15 feature position through a motion.
void mapQ15(const tav_Mvec8Real* m, const tav_FeatVector* f, int32_t* u, int32_t* v) {
  // Input and output are both full-frame Q15, so the result can be compared directly with a
  // position stored in the other set.
  tav_Mvec8Real_trans2DF32(m, u, v, f->w[TAV_FEATVEC_X], f->w[TAV_FEATVEC_Y]);
}

// Ties a solver to a scope, so each return from estimateMvec after its creation releases it. The
// three setup codes are ORed together, so a later success cannot hide an earlier failure.
struct Solver {
  tav_MILsm s;
  uint32_t status;
  Solver(tav_SoftGyro2* sg) {
    status = tav_construct_MILsm(&s, sg->arena);
    status |= tav_MILsm_init(&s, (uint32_t)sg->model, 2);
    status |= tav_MILsm_setCameraParam(&s, sg->width, sg->height, sg->aov);
  }
  ~Solver() { tav_destruct_MILsm(&s); }
  bool ok() const { return !tav_failed(status) && s.modelRecord; }
};

// Adds one correspondence, A position to B position, per accepted match. The weight test must come
// before the index is used, because a match without a candidate holds index -1.
uint32_t addMatches(tav_SoftGyro2* sg, tav_MILsm* solver, const tav_SoftGyro2Match* matches) {
  uint32_t st = 0;
  for (int32_t i = 0; i < sg->totalA; ++i) {
    if (matches[i].weight < 0) continue;
    const int32_t* a = words(&sg->recordsA[i]);
    const int32_t* b = words(&sg->recordsB[matches[i].index]);
    st |= tav_MILsm_addF32(solver, 0, a[TAV_FEATVEC_X], a[TAV_FEATVEC_Y], 1, b[TAV_FEATVEC_X], b[TAV_FEATVEC_Y],
                           matches[i].weight);
  }
  return st;
}

// M is the starting point as well as the result. The correspondences must already have been added
// to the solver.
uint32_t solveFrom(tav_MILsm* solver, tav_Mvec8Real* M) {
  uint32_t st = tav_MILsm_setInitialMvecReal(solver, M, 1);
  st |= tav_MILsm_solve(solver);
  st |= tav_MILsm_outputMvecReal(solver, M, 1);
  return st;
}

// L1 distance of two descriptors in blocks of 8, stopping after a block whose
// running sum exceeds bound.
int64_t l1Distance(const int32_t* a, const int32_t* b, int64_t bound) {
  // A result up to bound is the full sum over 128 words; a larger one may be partial, which is
  // enough to know that the pair is too far apart. The differences are taken in 64 bits because
  // two int32 values can differ by more than an int32 holds.
  int64_t d = 0;
  for (int32_t k = 0; k < 128; k += 8) {
    for (int32_t m = k; m < k + 8; ++m) {
      const int64_t t = (int64_t)a[m] - (int64_t)b[m];
      d += t < 0 ? -t : t;
    }
    if (d > bound) break;
  }
  return d;
}

// Cheap test before the L1 distance: differing bits are summed over four code words and checked
// against a running limit after each. With 10 differing bits in the first word and 18 in the
// second, the sum 28 is within 30 and the test goes on; 15 in the first word reject the pair at
// once.
bool hammingPass(const int32_t* a, const int32_t* b) {
  const uint32_t* ca = (const uint32_t*)(a + TAV_FEATVEC_CODE);
  const uint32_t* cb = (const uint32_t*)(b + TAV_FEATVEC_CODE);
  static const uint32_t limits[4] = {14, 30, 46, 62};
  uint32_t h = 0;
  for (int32_t k = 0; k < 4; ++k) {
    h += tav_SoftGyro2_popCount(ca[k] ^ cb[k]);
    if (h > limits[k]) return false;
  }
  return true;
}

}  // namespace

extern "C" {

// Adds neighbouring bits in pairs, then in fours, then in bytes; the multiplication sums the four
// bytes into the top one. For 0xff the steps give 0xaa, 0x44 and 0x08, and the result is 8. The
// largest sum, 32, fits a byte.
uint32_t tav_SoftGyro2_popCount(uint32_t v) {
  v = v - ((v >> 1) & 0x55555555u);
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  v = (v + (v >> 4)) & 0x0f0f0f0fu;
  return (v * 0x01010101u) >> 24;
}

// Exchanges n bytes in place without a heap buffer. Equal pointers must return early, because
// XORing a byte with itself would turn it into 0.
void* _buffer_swap(void* a, void* b, int32_t n) {
  if (!a || !b || a == b || n <= 0) return a;
  uint8_t* p = (uint8_t*)a;
  uint8_t* q = (uint8_t*)b;
  int32_t k = 0;
  const uintptr_t gap = p > q ? (uintptr_t)(p - q) : (uintptr_t)(q - p);
  // The 16-byte path needs the regions at least 16 bytes apart, so that the two chunks of a step
  // do not overlap. Copying through locals also removes any alignment demand on a and b.
  if (n >= 16 && gap >= 16) {
    for (; k + 16 <= n; k += 16) {
      uint64_t x[2], y[2];
      tav_custom_memcpy(x, p + k, 16);
      tav_custom_memcpy(y, q + k, 16);
      // Three XORs swap the values: from x = 5, y = 3 they give x = 6, then y = 5, then x = 3.
      x[0] ^= y[0], x[1] ^= y[1];
      y[0] ^= x[0], y[1] ^= x[1];
      x[0] ^= y[0], x[1] ^= y[1];
      tav_custom_memcpy(p + k, x, 16);
      tav_custom_memcpy(q + k, y, 16);
    }
  }
  // Handles the last 0 to 15 bytes, or the whole range when the chunk path was not taken.
  for (; k < n; ++k) {
    p[k] ^= q[k];
    q[k] ^= p[k];
    p[k] ^= q[k];
  }
  return a;
}

// Zeroes the object, then sets the defaults that are not 0. A shrink ratio or level count left at
// 0, or an empty crop, is filled in by init. Do not call it on an object that holds blocks: their
// pointers are overwritten without being freed.
uint32_t tav_construct_SoftGyro2(tav_SoftGyro2* sg, tav_Environment* arena) {
  if (!sg) return TAV_E_INVALID_ARG;
  tav_custom_memset(sg, 0, sizeof *sg);
  sg->arena = arena;
  sg->targetPixels = 76800;
  sg->minLevelPixels = 1200;
  sg->maxFeatures = 1024;
  sg->model = 4;
  sg->aov = 60.0;
  tav_Mvec8Real_setIdentity(&sg->initialMotion);
  tav_Mvec8Real_setIdentity(&sg->resultMotion);
  // In whole frame pixels; used by matchFeatures when a prediction is set and the gate flag is on.
  sg->gateRadius = 600;
  sg->ratio = 0.8;
  sg->consensusMode = 1;
  // -1 means that no estimate has counted inliers yet, which differs from 0 inliers found.
  sg->inliers = -1;
  sg->seed = 0x12345678u;
  sg->flags |= 14u;
  return TAV_OK;
}

// Releases the sets but keeps the configuration, including frame size, crop and level count.
// Clearing pointers and sizes together keeps later calls from indexing freed blocks.
uint32_t tav_SoftGyro2_memClear(tav_SoftGyro2* sg) {
  if (!sg) return TAV_E_INVALID_ARG;
  freeBlock(sg->arena, sg->recordsA);
  freeBlock(sg->arena, sg->recordsB);
  freeBlock(sg->arena, sg->countsA);
  freeBlock(sg->arena, sg->countsB);
  sg->recordsA = sg->recordsB = nullptr;
  sg->countsA = sg->countsB = nullptr;
  sg->totalA = sg->totalB = 0;
  sg->capacity = sg->countCapacity = 0;
  return TAV_OK;
}

uint32_t tav_destruct_SoftGyro2(tav_SoftGyro2* sg) { return tav_SoftGyro2_memClear(sg); }

uint32_t tav_SoftGyro2_init(tav_SoftGyro2* sg, int32_t width, int32_t height) {
  if (!sg) return TAV_E_INVALID_ARG;
  // The old sets go first, even when the new size is then refused; after such a call extraction
  // returns TAV_E_INVALID_STATE.
  tav_SoftGyro2_memClear(sg);
  if (width <= 0 || height <= 0) return TAV_E_INVALID_ARG;
  sg->width = width;
  sg->height = height;
  int32_t* c = sg->crop;
  // A crop without area stands for the whole frame, so the widths below are positive.
  if (c[0] >= c[2] || c[1] >= c[3]) c[0] = 0, c[1] = 0, c[2] = width, c[3] = height;
  const int32_t cw = c[2] - c[0], ch = c[3] - c[1];
  uint32_t st = TAV_OK;
  if (sg->shrinkRatio < 1) {
    uint32_t r = 1;
    st |= tav_SoftGyroUtil_calcShrinkRatio(&r, sg->targetPixels, cw, ch);
    sg->shrinkRatio = (int32_t)r;
  }
  // The level count follows from the size after shrinking: a 1920x1080 crop with ratio 5 is judged
  // as 384x216.
  if (sg->levels < 1) {
    uint32_t l = 0;
    st |= tav_SoftGyroUtil_calcResoNum(&l, sg->minLevelPixels, cw / sg->shrinkRatio, ch / sg->shrinkRatio);
    sg->levels = (int32_t)l;
  }
  const int32_t cap = sg->maxFeatures > 0 ? sg->maxFeatures : 0;
  const int32_t levels = sg->levels > 0 ? sg->levels : 0;
  // Keeps the byte counts within int32, so at most 3158064 records of 680 bytes. swap relies on
  // this too, as it computes the same products in int32.
  if ((uint64_t)cap * kRecordBytes > 0x7fffffffu || levels > 0x10000000) return st | TAV_E_NO_MEMORY;
  const uint32_t recordBytes = (uint32_t)cap * kRecordBytes;
  sg->recordsA = (tav_FeatVector*)tav_Heap2_malloc(sg->arena, recordBytes);
  sg->recordsB = (tav_FeatVector*)tav_Heap2_malloc(sg->arena, recordBytes);
  sg->countsA = (int32_t*)tav_Heap2_malloc(sg->arena, (uint32_t)levels * 4);
  sg->countsB = (int32_t*)tav_Heap2_malloc(sg->arena, (uint32_t)levels * 4);
  if (!sg->recordsA || !sg->recordsB || !sg->countsA || !sg->countsB) {
    tav_SoftGyro2_memClear(sg);
    return st | TAV_E_NO_MEMORY;
  }
  // getData and matchFeatures read the counts even before the first extraction. The records need
  // no clearing here, because the totals are 0 and bound the reads.
  tav_custom_memset(sg->countsA, 0, (uint32_t)levels * 4);
  tav_custom_memset(sg->countsB, 0, (uint32_t)levels * 4);
  // Remembers what was really allocated. Extraction takes the smaller of these and the configured
  // values, so raising maxFeatures or levels after init cannot run past the blocks.
  sg->capacity = cap;
  sg->countCapacity = levels;
  return st;
}

// Shrinks the crop to level 0 and halves it level by level; on each level it detects blobs,
// describes them and appends the records to the set. The records therefore lie grouped by level,
// and counts gives the length of each group. The old content is dropped first, and a level that
// fails for want of memory leaves a count of 0 while the others go on.
uint32_t tav_SoftGyro2_extractFeatures(tav_SoftGyro2* sg, const tav_Image* image, int32_t which) {
  if (!sg || !image) return TAV_E_INVALID_ARG;
  Set set = setOf(sg, which);
  if (!set.records || !set.counts) return TAV_E_INVALID_STATE;
  *set.total = 0;
  const int32_t levels = sg->levels < sg->countCapacity ? sg->levels : sg->countCapacity;
  // Clears the slots above the used levels as well, since matchFeatures walks over countCapacity
  // groups.
  for (int32_t l = 0; l < sg->countCapacity; ++l) set.counts[l] = 0;
  const int32_t cap = sg->maxFeatures < sg->capacity ? sg->maxFeatures : sg->capacity;
  // One budget for the whole set, spent from the finest level on; coarser levels share what is
  // left.
  int32_t remaining = cap > 0 ? cap : 0;
  const int32_t ratio = sg->shrinkRatio;
  // The upper limit keeps ratio * 32768 within int32: 65535 gives 2147450880, while 65536 would
  // overflow.
  if (ratio < 1 || ratio > 0xffff || levels < 1) return TAV_E_INVALID_STATE;
  const int32_t* c = sg->crop;

  // Two images are enough for the whole pyramid, because a level depends only on the one before: l
  // & 1 is the current level and (l - 1) & 1 the previous one.
  tav_Image lv[2];
  tav_construct_Image(&lv[0], sg->arena);
  tav_construct_Image(&lv[1], sg->arena);
  tav_ArrayList points;
  tav_construct_ArrayList(&points, sg->arena, sizeof(tav_BlobKeyPoint));
  uint32_t st = tav_Image_init(&lv[0], (c[2] - c[0]) / ratio, (c[3] - c[1]) / ratio, nullptr, TAV_FMT_UINT8);
  if (st == TAV_OK) st = tav_SoftGyroUtil_shrinkImage(&lv[0], image, c, ratio * 32768, nullptr);
  // At least 256 points per level: 1024 features over 3 levels ask for 341 each, over 5 levels for
  // 256 instead of 204. The sum may exceed the budget, so n is cut to remaining below.
  const int32_t perLevel = sg->maxFeatures / levels > 256 ? sg->maxFeatures / levels : 256;
  int32_t offset = 0;
  uint32_t roomLost = TAV_OK;  // levels that found or described fewer points for want of memory
  for (int32_t l = 0; l < levels && !tav_failed(st); ++l) {
    tav_Image* cur = &lv[l & 1];
    if (l > 0) {
      st = tav_SoftGyroUtil_shrink2ForMvecDetect(cur, &lv[(l - 1) & 1], nullptr);
      if (tav_failed(st)) break;
    }
    tav_BlobDetector det;
    uint32_t ds = tav_construct_BlobDetector(&det, sg->arena);
    det.maxPoints = perLevel;
    if (ds == TAV_OK) ds = tav_BlobDetector_init(&det, cur);
    if (ds == TAV_OK) ds = tav_BlobDetector_getKeyPointList(&det, &points);
    tav_destruct_BlobDetector(&det);
    if (ds != TAV_OK) points.size = 0;  // a level whose detector had no room adds nothing
    roomLost |= ds;

    // Level size over frame size; dividing by it brings positions back to frame pixels. With a
    // whole-frame crop, a level 320 wide in a frame of 1280 gives sx = 0.25, and x = 10 becomes
    // 40.
    const float sx = (float)((double)cur->width / sg->width), sy = (float)((double)cur->height / sg->height);
    const int32_t n = points.size < remaining ? points.size : remaining;
    tav_FeatDescriptor* desc = n > 0 ? (tav_FeatDescriptor*)tav_Heap2_malloc(sg->arena, sizeof *desc) : nullptr;
    int32_t made = 0;
    if (desc) {
      uint32_t fs = tav_construct_FeatDescriptor(desc, sg->arena);
      if (fs == TAV_OK) fs = tav_FeatDescriptor_init(desc, cur);
      tav_FeatDescriptor_setParams(desc, 1);
      tav_FeatDescriptor_setParams(desc, 4);
      desc->gradientFlag = 1;
      if (fs == TAV_OK) fs = tav_FeatDescriptor_setImage(desc, cur);
      if (fs == TAV_OK) {
        const tav_BlobKeyPoint* kp = (const tav_BlobKeyPoint*)points.data;
        for (int32_t k = 0; k < n; ++k) {
          // offset + remaining stays equal to the starting budget and n is at most remaining, so
          // this index stays inside the allocated records.
          tav_FeatVector* v = &set.records[offset + k];
          tav_custom_memset(v, 0, sizeof *v);
          tav_FeatDescriptor_getFeat6(desc, v, kp[k].x, kp[k].y, (int32_t)(kp[k].scale * 0.5));
          v->w[TAV_FEATVEC_STATE] = 1;
          v->w[TAV_FEATVEC_X] = (int32_t)((float)v->w[TAV_FEATVEC_X] / sx);
          v->w[TAV_FEATVEC_Y] = (int32_t)((float)v->w[TAV_FEATVEC_Y] / sy);
          v->w[TAV_FEATVEC_SCALE] = (int32_t)((float)v->w[TAV_FEATVEC_SCALE] / ((sx + sy) * 0.5));
          tav_FeatVector_normalize(v);
        }
        made = n;
      }
      roomLost |= fs;
      tav_destruct_FeatDescriptor(desc);
      tav_Heap2_free(sg->arena, desc);
    } else if (n > 0) {
      roomLost |= TAV_E_NO_MEMORY;
    }
    // made is 0 when the descriptor could not be set up, so half-prepared records are not counted
    // and the next level writes over their place.
    set.counts[l] = made;
    offset += made;
    remaining -= made;
  }
  *set.total = cap - remaining;
  tav_destruct_ArrayList(&points);
  tav_Image_init(&lv[0], 0, 0, nullptr, TAV_FMT_NONE);
  tav_Image_init(&lv[1], 0, 0, nullptr, TAV_FMT_NONE);
  return st | roomLost;
}

uint32_t tav_SoftGyro2_setBaseImage(tav_SoftGyro2* sg, const tav_Image* image) {
  return tav_SoftGyro2_extractFeatures(sg, image, 1);
}

// Stores a prediction that maps base positions to positions in the new frame. It serves one
// addImage, which clears the flag on success and on failure.
uint32_t tav_SoftGyro2_setInitialMvec(tav_SoftGyro2* sg, const tav_Mvec8Real* motion) {
  if (!sg || !motion) return TAV_E_INVALID_ARG;
  sg->initialMotion = *motion;
  sg->flags |= TAV_SOFTGYRO2_INITIAL;
  return TAV_OK;
}

// For each A record, finds the nearest and second nearest B record by L1 distance, then applies a
// ratio test and a cross-check. matches needs room for totalA entries. A result has a weight up to
// 32768, larger for a clearer winner, or -1 when rejected.
uint32_t tav_SoftGyro2_matchFeatures(tav_SoftGyro2* sg, tav_SoftGyro2Match* matches) {
  if (!sg || !matches) return TAV_E_INVALID_ARG;
  const int32_t nA = sg->totalA, nB = sg->totalB;
  for (int32_t i = 0; i < nA; ++i) matches[i] = {-1, -1};
  if (nA <= 0) return TAV_OK;
  const uint32_t nb = (uint32_t)(nB > 0 ? nB : 0);
  // The extra bytes keep the request above zero when set B is empty.
  int64_t* bestDist = (int64_t*)tav_Heap2_malloc(sg->arena, nb * 8 + 8);
  int32_t* bestA = (int32_t*)tav_Heap2_malloc(sg->arena, nb * 4 + 4);
  if (!bestDist || !bestA) {
    freeBlock(sg->arena, bestDist);
    freeBlock(sg->arena, bestA);
    return TAV_E_NO_MEMORY;
  }
  for (uint32_t j = 0; j < nb; ++j) bestDist[j] = kNoDistance, bestA[j] = -1;
  // Gating needs a prediction; without one, candidates from the whole frame are allowed.
  const bool gate = (sg->flags & TAV_SOFTGYRO2_INITIAL) && (sg->flags & TAV_SOFTGYRO2_GATE);
  const int64_t gate2 = sq(sg->gateRadius);

  auto matchRange = [&](int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
    for (int32_t i = a0; i < a1; ++i) {
      const int32_t* a = words(&sg->recordsA[i]);
      int32_t u = 0, v = 0;
      if (gate) mapQ15(&sg->initialMotion, &sg->recordsA[i], &u, &v);
      int64_t best = kNoDistance, second = kNoDistance;
      int32_t bi = -1, si = -1;
      for (int32_t j = b0; j < b1; ++j) {
        const int32_t* b = words(&sg->recordsB[j]);
        if (gate && pixelDist2(b[TAV_FEATVEC_X], b[TAV_FEATVEC_Y], u, v) > gate2) continue;
        if (!hammingPass(a, b)) continue;
        // A pair farther than the current second best can change neither place, so the sum may
        // stop there.
        const int64_t d = l1Distance(a, b, second);
        // Remembers, from the side of B, which A record came closest; the cross-check at the end
        // reads it. On a tie the earlier A record stays.
        if (d < bestDist[j]) bestDist[j] = d, bestA[j] = i;
        // A new candidate enters as second and moves up if it beats the best. With best 100 and
        // second 150, a distance of 80 ends as best 80 and second 100.
        if (d < second) {
          second = d, si = j;
          if (second < best) {
            const int64_t t = best;
            best = second, second = t;
            const int32_t ti = bi;
            bi = si, si = ti;
          }
        }
      }
      matches[i].index = bi;
      // An ambiguous match is refused. With ratio 0.8, best 300 against second 1000 passes, as 300
      // < 800, and gets weight 22937; best 900 fails.
      if (bi >= 0 && (double)best < (double)second * sg->ratio) {
        const double den = second <= 1 ? 1.0 : (double)second;
        matches[i].weight = (int32_t)(32768.0 - (double)best * 32768.0 / den);
      } else {
        matches[i].weight = -1;
      }
    }
  };
  if (sg->flags & TAV_SOFTGYRO2_ALL_LEVELS) {
    matchRange(0, nA, 0, nB);
  } else {
    // Without the all-levels flag, a record is compared just with records of the same level. The
    // group starts are running sums of the counts, and the ends are clamped to the totals.
    int32_t a0 = 0, b0 = 0;
    for (int32_t l = 0; l < sg->countCapacity; ++l) {
      const int32_t a1 = a0 + sg->countsA[l], b1 = b0 + sg->countsB[l];
      matchRange(a0, a1 < nA ? a1 : nA, b0, b1 < nB ? b1 : nB);
      a0 = a1, b0 = b1;
    }
  }
  // Cross-check: the match stays only if this A record is also the one noted for its B record. Two
  // A records that chose the same B record cannot both survive, so a B record is used at most
  // once.
  for (int32_t i = 0; i < nA; ++i)
    if (matches[i].weight >= 0 && bestA[matches[i].index] != i) matches[i].weight = -1;
  tav_Heap2_free(sg->arena, bestA);
  tav_Heap2_free(sg->arena, bestDist);
  return TAV_OK;
}

// Rejects matches whose displacement lies far from the mean one. With a prediction, the
// displacement is what remains after the predicted motion, so a large but expected movement does
// not widen the spread.
uint32_t tav_SoftGyro2_removeDisplacementOutliers(tav_SoftGyro2* sg, tav_SoftGyro2Match* matches) {
  if (!sg || !matches) return TAV_E_INVALID_ARG;
  int32_t c = 0;
  for (int32_t i = 0; i < sg->totalA; ++i) c += matches[i].weight >= 0;
  if (c == 0) return TAV_OK;
  // Two 64-bit values per accepted match.
  int64_t* d = (int64_t*)tav_Heap2_malloc(sg->arena, (uint32_t)c * 16);
  if (!d) return TAV_OK;  // the removal is skipped without scratch memory
  const bool predicted = (sg->flags & TAV_SOFTGYRO2_INITIAL) != 0;
  double mx = 0, my = 0, mxx = 0, myy = 0;
  int32_t k = 0;
  for (int32_t i = 0; i < sg->totalA; ++i) {
    if (matches[i].weight < 0) continue;
    const int32_t* b = words(&sg->recordsB[matches[i].index]);
    int32_t u = sg->recordsA[i].w[TAV_FEATVEC_X], v = sg->recordsA[i].w[TAV_FEATVEC_Y];
    if (predicted) mapQ15(&sg->initialMotion, &sg->recordsA[i], &u, &v);
    const int64_t dx = ((int64_t)u - b[TAV_FEATVEC_X]) >> 15, dy = ((int64_t)v - b[TAV_FEATVEC_Y]) >> 15;
    d[2 * k] = dx, d[2 * k + 1] = dy, ++k;
    mx += (double)dx, my += (double)dy, mxx += (double)dx * (double)dx, myy += (double)dy * (double)dy;
  }
  mx /= c, my /= c, mxx /= c, myy /= c;
  // Variance of x and y added together, in squared pixels. With nine displacements of 0 and one of
  // (10, 0), the mean is 1 and the variance 9; the odd one deviates by 81, above 6 * 9 = 54, and
  // is dropped.
  const double var = (mxx - mx * mx) + (myy - my * my);
  k = 0;
  for (int32_t i = 0; i < sg->totalA; ++i) {
    if (matches[i].weight < 0) continue;
    const double ex = (double)d[2 * k] - mx, ey = (double)d[2 * k + 1] - my;
    // k advances for each match accepted on entry, before the weight can change, so the entries of
    // d stay paired with the matches of the first pass.
    ++k;
    if (ex * ex + ey * ey > 6 * var) matches[i].weight = -2;
  }
  tav_Heap2_free(sg->arena, d);
  return TAV_OK;
}

// Fits the accepted matches, drops those that the fit misses by 8 pixels or more, and fits the
// rest again from the first result. The solver must hold no correspondences on entry.
uint32_t tav_SoftGyro2_refineSolve(tav_SoftGyro2* sg, tav_MILsm* solver, tav_SoftGyro2Match* matches,
                                   tav_Mvec8Real* M) {
  uint32_t st = addMatches(sg, solver, matches);
  st |= solveFrom(solver, M);
  // Without this, the matches of the first fit, outliers included, would still count in the
  // second.
  st |= tav_MILsm_clear(solver);
  int32_t count = 0;
  for (int32_t i = 0; i < sg->totalA; ++i) {
    if (matches[i].weight < 0) continue;
    const int32_t* a = words(&sg->recordsA[i]);
    const int32_t* b = words(&sg->recordsB[matches[i].index]);
    int32_t u, v;
    mapQ15(M, &sg->recordsA[i], &u, &v);
    // Squared whole pixels: an error of (5, 6) gives 61 and stays, (8, 0) gives 64 and is dropped.
    if (pixelDist2(u, v, b[TAV_FEATVEC_X], b[TAV_FEATVEC_Y]) < 64) {
      st |= tav_MILsm_addF32(solver, 0, a[TAV_FEATVEC_X], a[TAV_FEATVEC_Y], 1, b[TAV_FEATVEC_X], b[TAV_FEATVEC_Y],
                             matches[i].weight);
      ++count;
    } else {
      matches[i].weight = -4;
    }
  }
  st |= solveFrom(solver, M);
  sg->inliers = count;
  // Three or fewer inliers set the failure code, but the motion is still handed back.
  if (count <= 3) sg->failure = 1;
  return st;
}

// Turns the matches into resultMotion, starting from the prediction or the identity. Mode 0, or
// fewer than 8 matches, takes the two-step fit; mode 1 otherwise runs 100 fits on random subsets
// and keeps the best-scoring one. Another mode returns the start motion unchanged.
uint32_t tav_SoftGyro2_estimateMvec(tav_SoftGyro2* sg, tav_SoftGyro2Match* matches) {
  if (!sg || !matches) return TAV_E_INVALID_ARG;
  sg->inliers = -1;
  tav_Mvec8Real M;
  if (sg->flags & TAV_SOFTGYRO2_INITIAL)
    M = sg->initialMotion;
  else
    tav_Mvec8Real_setIdentity(&M);
  if (sg->consensusMode != 0 && sg->consensusMode != 1) {
    sg->resultMotion = M;
    return TAV_OK;
  }
  Solver solver(sg);
  if (!solver.ok()) {
    sg->failure = 1;
    sg->resultMotion = M;
    return TAV_E_NO_MEMORY;
  }
  uint32_t st = TAV_OK;
  int32_t c = 0;
  for (int32_t i = 0; i < sg->totalA; ++i) c += matches[i].weight >= 0;
  if (sg->consensusMode == 0 || c <= 7) {
    st |= tav_SoftGyro2_refineSolve(sg, &solver.s, matches, &M);
  } else {
    const int32_t mx = sg->width > sg->height ? sg->width : sg->height;
    // Inlier radius of 5% of the longer side: 1280 pixels give 64 and T = 4096. T is at least 1,
    // so an exact hit still counts in a tiny frame.
    const double radius = 0.05 * mx;
    const int64_t t = (int64_t)radius;
    const int64_t T = radius < 1 ? 1 : t * t;
    // A match is drawn when a random byte exceeds q, which makes about 5 per trial. For c = 20, q
    // is 192, so 63 of 256 byte values draw the match, 4.9 matches on average.
    const uint32_t q = (uint32_t)(((c - 5) * 256) / c);
    const tav_Mvec8Real start = M;
    const bool rotation = sg->model == 4;
    const bool luminance = sg->basePyramid && sg->currentPyramid;
    uint32_t x = sg->seed;
    int32_t bestScore = 0;
    for (int32_t trial = 0; trial < 100; ++trial) {
      st |= tav_MILsm_clear(&solver.s);
      int32_t taken = 0;
      for (int32_t i = 0; i < sg->totalA; ++i) {
        if (matches[i].weight < 0) continue;
        // The step wraps modulo 2^32. x * (x + 1) is even, so the lowest bit is 1 after each step;
        // the draw therefore uses bits 16 to 23.
        x = x * (x + 1u) + 1u;
        if (((x >> 16) & 0xffu) <= q) continue;
        const int32_t* a = words(&sg->recordsA[i]);
        const int32_t* b = words(&sg->recordsB[matches[i].index]);
        st |= tav_MILsm_addF32(&solver.s, 0, a[TAV_FEATVEC_X], a[TAV_FEATVEC_Y], 1, b[TAV_FEATVEC_X],
                               b[TAV_FEATVEC_Y], matches[i].weight);
        ++taken;
      }
      // With model 4, one to three matches are still fitted, after one of the entries 3 to 5 of
      // fixedAngles is set at random; a byte of 200 picks entry 5. Other models need four matches
      // or the trial is skipped.
      if (rotation) {
        if (taken == 0) continue;
        if (taken <= 3) {
          x = x * (x + 1u) + 1u;
          const uint32_t b = (x >> 16) & 0xffu;
          tav_MILsm8R* model = (tav_MILsm8R*)solver.s.model;
          if (model && model->fixedAngles) model->fixedAngles[3 + b % 3] = 1;
        }
      } else if (taken <= 3) {
        continue;
      }
      // Trials start from the same motion, not from the best so far, so one poor fit does not
      // affect the next.
      tav_Mvec8Real G = start;
      st |= solveFrom(&solver.s, &G);
      int32_t score = 0;
      if (luminance) {
        score = tav_SoftGyro2_luminanceScore(sg, &G);
      } else {
        for (int32_t i = 0; i < sg->totalA; ++i) {
          if (matches[i].weight < 0) continue;
          const int32_t* b = words(&sg->recordsB[matches[i].index]);
          int32_t u, v;
          mapQ15(&G, &sg->recordsA[i], &u, &v);
          score += pixelDist2(u, v, b[TAV_FEATVEC_X], b[TAV_FEATVEC_Y]) < T;
        }
      }
      // Only a strictly better score replaces the motion, so the earlier trial wins a tie, and the
      // start motion remains if no trial scores above 0.
      if (score > bestScore) M = G, bestScore = score;
    }
    // Storing the state makes the next call draw other subsets, while a run from the same seed and
    // input stays repeatable.
    sg->seed = x;
    // Sorts the matches by the winning motion and counts the inliers. No further fit follows: the
    // result is the motion of the best trial.
    int32_t kept = 0;
    for (int32_t i = 0; i < sg->totalA; ++i) {
      if (matches[i].weight < 0) continue;
      const int32_t* b = words(&sg->recordsB[matches[i].index]);
      int32_t u, v;
      mapQ15(&M, &sg->recordsA[i], &u, &v);
      if (pixelDist2(u, v, b[TAV_FEATVEC_X], b[TAV_FEATVEC_Y]) < T)
        ++kept;
      else
        matches[i].weight = -4;
    }
    sg->inliers = kept;
    if (kept < 4) sg->failure = 1;
  }
  sg->resultMotion = M;
  return st;
}

// Scores a motion by warping level 1 of the base onto level 1 of the current pyramid and averaging
// the squared luminance differences. A higher score is better: a mean of 1 or less gives 2^30, a
// mean of 100 gives 10737418. The value 1 is returned when nothing can be compared, so such a
// motion ranks low but above 0.
int32_t tav_SoftGyro2_luminanceScore(tav_SoftGyro2* sg, const tav_Mvec8Real* G) {
  const tav_Image* U = &sg->basePyramid[1];
  const tav_Image* Q = &sg->currentPyramid[1];
  const int32_t W1 = U->width, H1 = U->height, Wc = Q->width, Hc = Q->height;
  // Bilinear reading needs a right and a lower neighbour, hence at least 2x2 pixels in the current
  // image.
  if (W1 < 1 || H1 < 1 || Wc < 2 || Hc < 2 || !U->plane0 || !Q->plane0) return 1;
  if ((H1 >> 3) < 1) return 1;
  // Frame pixels per level-1 pixel: twice the whole shrink ratio of level 0
  // (each level halves the one before; it is narrower than half only because
  // the halving keeps off the edges, so the ratio of the widths would be too
  // large and the score would favour motions that much too long).
  const int32_t W0 = sg->basePyramid[0].width;
  if (W0 < 1 || sg->width < W0) return 1;
  tav_Mvec8Real T1;
  tav_SoftGyroUtil_similarTransform(&T1, G, nullptr, 1, 2.0 * (sg->width / W0));
  const int32_t nPts = (W1 >> 3) + 1;
  // One block holds two grid rows of nPts + 1 points, two int32 each; just the row above and the
  // current one are needed at a time.
  int32_t* rows = (int32_t*)tav_Heap2_malloc(sg->arena, (uint32_t)(nPts + 1) * 16);
  if (!rows) return 1;
  int32_t* prev = rows;                    // x, y pairs of the previous grid row
  int32_t* cur = rows + 2 * (nPts + 1);    // and of the current one
  int64_t total = 0, count = 0;
  for (int32_t gy = 0; gy <= (H1 >> 3); ++gy) {
    for (int32_t gx = 0; gx < nPts; ++gx)
      tav_Mvec8Real_trans2DF32(&T1, &cur[2 * gx], &cur[2 * gx + 1], (8 * gx) << 15, (8 * gy) << 15);
    if (gy >= 1) {
      for (int32_t gx = 1; gx < nPts; ++gx) {
        const int32_t x0 = 8 * (gx - 1), y0 = 8 * (gy - 1);
        // Cells are 8 pixels wide, but the last pixel column is left out: for W1 = 80, the cell
        // starting at 72 is 7 wide. The height follows the same rule.
        const int32_t cw = W1 - 1 <= 8 * gx ? W1 - x0 - 1 : 8;
        const int32_t ch = H1 - 1 <= 8 * gy ? H1 - y0 - 1 : 8;
        const int32_t* P00 = &prev[2 * (gx - 1)];
        const int32_t* P10 = &prev[2 * gx];
        const int32_t* P01 = &cur[2 * (gx - 1)];
        const int32_t* P11 = &cur[2 * gx];
        int64_t n = 0, sU = 0, sQ = 0, S = 0;
        for (int32_t k = 0; k < ch; ++k) {
          int64_t left[2], right[2];
          for (int32_t a = 0; a < 2; ++a) {
            // Points on the left and right cell edges for row k, kept at 8 times Q15 so that the
            // division by 8 comes later.
            left[a] = 8 * (int64_t)P00[a] + k * ((int64_t)P01[a] - P00[a]);
            right[a] = 8 * (int64_t)P10[a] + k * ((int64_t)P11[a] - P10[a]);
          }
          const uint8_t* urow = U->plane0 + (int64_t)(y0 + k) * U->pitch0 + x0;
          for (int32_t j = 0; j < cw; ++j) {
            int64_t pos[2];
            // The corners are mapped exactly and the pixels between them interpolated. pos is in
            // 1/2^18 pixel: from 10.0 on the left to 18.0 on the right, j = 1 gives 2883584, and a
            // shift by 18 yields column 11.
            for (int32_t a = 0; a < 2; ++a) pos[a] = ((left[a] >> 3) << 3) + j * ((right[a] >> 3) - (left[a] >> 3));
            const int64_t ix = pos[0] >> 18, iy = pos[1] >> 18;
            // Checked for every pixel: when all four corners lie inside, every
            // position of the cell does too, so only the other cells lose pixels.
            if (pos[0] < 0 || pos[1] < 0 || ix >= Wc - 1 || iy >= Hc - 1) continue;
            const int32_t fx = (int32_t)((pos[0] >> 3) & 32767), fy = (int32_t)((pos[1] >> 3) & 32767);
            const uint8_t* q0 = Q->plane0 + iy * Q->pitch0 + ix;
            const uint8_t* q1 = q0 + Q->pitch0;
            const int32_t top = (fx * q0[1] + (32768 - fx) * q0[0]) >> 15;
            const int32_t bottom = (fx * q1[1] + (32768 - fx) * q1[0]) >> 15;
            const int32_t val = (fy * bottom + (32768 - fy) * top) >> 15;
            const int32_t uval = urow[j];
            ++n, sU += uval, sQ += val, S += sq(uval - val);
          }
        }
        // Subtracts the part caused by a constant brightness offset in the cell. Base pixels 10,
        // 20 against 15, 25 give S = 50 and 10 * 10 / 2 = 50, so the cell adds 0.
        if (n > 0) total += S - sq(sU - sQ) / n, count += n;
      }
    }
    // The current row becomes the upper edge of the next cells, and the old buffer is reused.
    int32_t* t = prev;
    prev = cur;
    cur = t;
  }
  tav_Heap2_free(sg->arena, rows);
  if (count == 0) return 1;
  int64_t avg = total / count;
  // Avoids a division by zero when the images agree exactly, and caps the score at 2^30.
  if (avg < 1) avg = 1;
  return (int32_t)((int64_t)1 << 30) / (int32_t)(avg > 0x7fffffff ? 0x7fffffff : avg);
}

// Runs one measurement: extraction into set B, matching, optional outlier removal, estimation. A
// null image keeps the present set B, for example one loaded by setData. If extraction reports an
// error but the sets exist, the run goes on with the records stored and the error is still
// returned.
uint32_t tav_SoftGyro2_addImage(tav_SoftGyro2* sg, const tav_Image* image) {
  if (!sg) return TAV_E_INVALID_ARG;
  sg->failure = 0;
  uint32_t st = TAV_OK;
  if (image) st |= tav_SoftGyro2_extractFeatures(sg, image, 0);
  if (!sg->recordsA || !sg->recordsB) {
    sg->failure = 1;
    sg->inliers = -1;
    sg->flags &= ~TAV_SOFTGYRO2_INITIAL;
    return st | TAV_E_INVALID_STATE;
  }
  const uint32_t n = (uint32_t)(sg->totalA > 0 ? sg->totalA : 0);
  tav_SoftGyro2Match* matches = (tav_SoftGyro2Match*)tav_Heap2_malloc(sg->arena, n * sizeof(tav_SoftGyro2Match) + 8);
  uint32_t ms = matches ? tav_SoftGyro2_matchFeatures(sg, matches) : TAV_E_NO_MEMORY;
  if (ms != TAV_OK) {
    // Without a match list there is no estimate: report it and keep no result.
    freeBlock(sg->arena, matches);
    sg->failure = 1;
    sg->inliers = -1;
    sg->flags &= ~TAV_SOFTGYRO2_INITIAL;
    return st | TAV_E_NO_MEMORY;
  }
  if (sg->flags & TAV_SOFTGYRO2_DISPLACEMENT) tav_SoftGyro2_removeDisplacementOutliers(sg, matches);
  st |= tav_SoftGyro2_estimateMvec(sg, matches);
  tav_Heap2_free(sg->arena, matches);
  // The prediction belonged to this frame pair; leaving the flag set would gate and start the next
  // frame with an old motion.
  sg->flags &= ~TAV_SOFTGYRO2_INITIAL;
  return st;
}

// Before the first estimate this is the identity set by the constructor.
uint32_t tav_SoftGyro2_outputMvecReal(tav_SoftGyro2* sg, tav_Mvec8Real* motion) {
  if (!sg || !motion) return TAV_E_INVALID_ARG;
  *motion = sg->resultMotion;
  return TAV_OK;
}

uint32_t tav_SoftGyro2_getFailureCode(tav_SoftGyro2* sg, uint32_t* out) {
  if (!sg || !out) return TAV_E_INVALID_ARG;
  *out = sg->failure;
  return TAV_OK;
}

// Size of the block getData writes: a level count, one count per level, then the records. Three
// levels and 100 records need 4 + 12 + 68000 = 68016 bytes.
uint32_t tav_SoftGyro2_getDataSize(tav_SoftGyro2* sg, uint32_t* size, int32_t which) {
  if (!sg || !size) return TAV_E_INVALID_ARG;
  Set set = setOf(sg, which);
  const uint32_t levels = (uint32_t)(sg->countCapacity > 0 ? sg->countCapacity : 0);
  const uint32_t total = (uint32_t)(*set.total > 0 ? *set.total : 0);
  *size = 4 + 4 * levels + (uint32_t)kRecordBytes * total;
  return TAV_OK;
}

// The buffer must have the size getDataSize reports for the same set, with no change to the set in
// between.
uint32_t tav_SoftGyro2_getData(tav_SoftGyro2* sg, uint8_t* buffer, int32_t which) {
  if (!sg || !buffer) return TAV_E_INVALID_ARG;
  Set set = setOf(sg, which);
  const int32_t levels = sg->countCapacity > 0 ? sg->countCapacity : 0;
  const int32_t total = *set.total > 0 ? *set.total : 0;
  put32(buffer, (uint32_t)levels);
  uint8_t* p = buffer + 4;
  for (int32_t l = 0; l < levels; ++l, p += 4) put32(p, (uint32_t)set.counts[l]);
  for (int32_t i = 0; i < total; ++i)
    for (int32_t k = 0; k < TAV_FEATVEC_WORDS; ++k, p += 4) put32(p, (uint32_t)set.records[i].w[k]);
  return TAV_OK;
}

// Reads a block in the layout of getData into a set allocated by init. The level count must equal
// both the configured and the allocated one. Counts and total are written after the length checks
// have passed.
uint32_t tav_SoftGyro2_setData(tav_SoftGyro2* sg, const uint8_t* blob, uint32_t size, int32_t which) {
  if (!sg || !blob) return TAV_E_INVALID_ARG;
  Set set = setOf(sg, which);
  if (!set.records || !set.counts) return TAV_E_INVALID_STATE;
  if (size < 4) return TAV_E_INVALID_ARG;
  const uint32_t levels = get32(blob);
  if (levels != (uint32_t)sg->levels || levels != (uint32_t)sg->countCapacity) {
    tav_custom_memset(set.records, 0, (uint32_t)sg->capacity * kRecordBytes);
    return TAV_ERROR;
  }
  // The counts come from outside: they must fit both the blob and the set.
  if ((uint64_t)size < 4 + 4 * (uint64_t)levels) return TAV_E_INVALID_ARG;
  // Summed in 64 bits, so that large counts cannot wrap to a small total: 0xffffffff and 2 would
  // add up to 1 in 32 bits.
  uint64_t total = 0;
  for (uint32_t l = 0; l < levels; ++l) total += get32(blob + 4 + 4 * l);
  if (total > (uint64_t)sg->capacity || (uint64_t)size < 4 + 4 * (uint64_t)levels + kRecordBytes * total)
    return TAV_E_INVALID_ARG;
  tav_custom_memset(set.records, 0, (uint32_t)sg->capacity * kRecordBytes);
  // The total is within the capacity by now, so each count fits an int32.
  for (uint32_t l = 0; l < levels; ++l) set.counts[l] = (int32_t)get32(blob + 4 + 4 * l);
  *set.total = (int32_t)total;
  const uint8_t* p = blob + 4 + 4 * levels;
  for (uint64_t i = 0; i < total; ++i)
    for (int32_t k = 0; k < TAV_FEATVEC_WORDS; ++k, p += 4) set.records[i].w[k] = (int32_t)get32(p);
  return TAV_OK;
}

// Makes the latest frame the base without extracting its features again. Contents are exchanged,
// not pointers, so the full capacity is moved whatever the totals are.
uint32_t tav_SoftGyro2_swap(tav_SoftGyro2* sg) {
  if (!sg) return TAV_E_INVALID_ARG;
  if (sg->countsA && sg->countsB) _buffer_swap(sg->countsA, sg->countsB, sg->countCapacity * 4);
  if (sg->recordsA && sg->recordsB) _buffer_swap(sg->recordsA, sg->recordsB, sg->capacity * kRecordBytes);
  _buffer_swap(&sg->totalA, &sg->totalB, 4);
  return TAV_OK;
}

}  // extern "C"
