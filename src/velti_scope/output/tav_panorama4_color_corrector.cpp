/*
 * Evens out colour between overlapping reduced shots by building a smooth additive map per shot
 * and channel. calc runs a fixed number of rounds with two phases each: matchTask collects the
 * differences from the other shots into a shot's sums and smooths them, and applyTask adds them to
 * the map and recomputes the working pixels from the original ones. A join separates the phases,
 * because matching reads the working pixels of other shots while applying writes them. Shots
 * finished by an earlier calc have state 1; they are not changed again but still serve as
 * references for new ones.
 */
#include "velti_scope/output/tav_panorama4_color_corrector.h"

#include <cmath>

#include "foundation/tav_array_list_steps.h"
#include "foundation/tav_memory.h"
#include "foundation/tav_status.h"
#include "softgyro/tav_softgyro_util.h"

namespace {

using Shot = tav_Panorama4ColorCorrectorShot;

// Lies far outside the real range of -255 to 255, so matchPair's outlier test catches these pixels
// without a check of their own.
constexpr int32_t kNoMatch = -1048576;
constexpr int kRounds = 10;

inline int32_t clamp8(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int32_t* elem(const tav_Image& im, int32_t x, int32_t y) {
  return reinterpret_cast<int32_t*>(im.plane0 + (size_t)y * im.pitch0) + x;
}

// Spins until the word goes from 0 to 1 and is not recursive, so it should enclose only short
// calls. The tasks use it around the shared correspondence manager.
void lock(tav_AtomicInt32* w) {
  while (!tav_AtomicInt32_compareAndSet(w, 0, 1)) {
  }
}
// Must be called by the holder only; on a free lock it would spin until someone else took it.
void unlock(tav_AtomicInt32* w) {
  while (!tav_AtomicInt32_compareAndSet(w, 1, 0)) {
  }
}

void releaseImages(Shot* s) {
  tav_Image* all[9] = {&s->workImage, &s->originalImage, &s->fullImage, &s->sums[0], &s->sums[1],
                       &s->sums[2],   &s->map[0],        &s->map[1],    &s->map[2]};
  for (tav_Image* im : all) tav_Image_init(im, 0, 0, nullptr, 255);
}

// Three INT32 planes of w x h, all 0; on failure none remains.
uint32_t makePlanes(tav_Image planes[3], int32_t w, int32_t h) {
  uint32_t st = TAV_OK;
  for (int c = 0; c < 3 && !tav_failed(st); ++c) {
    st |= tav_Image_init(&planes[c], w, h, nullptr, 57);
    if (!tav_failed(st)) st |= tav_ImageInt32_clear(&planes[c], 0);
  }
  if (tav_failed(st))
    for (int c = 0; c < 3; ++c) tav_Image_init(&planes[c], 0, 0, nullptr, 255);
  return st;
}

// One pass of the 31-tap box filter (centre counted twice, total weight 32,
// edges replicated) along every row of src, written transposed into dst.
void boxRowsTransposed(const int32_t* src, int32_t w, int32_t h, int32_t* dst) {
  for (int32_t y = 0; y < h; ++y) {
    const int32_t* v = src + (size_t)y * w;
    auto at = [&](int32_t x) { return v[x < 0 ? 0 : (x >= w ? w - 1 : x)]; };
    int64_t sum = 0;
    for (int32_t i = -15; i <= 15; ++i) sum += at(i);
    for (int32_t x = 0; x < w; ++x) {
      dst[(size_t)x * h + y] = (int32_t)((sum + v[x] + 16) >> 5);
      sum += at(x + 16) - at(x - 15);
    }
  }
}

// Running the row pass twice filters both directions and turns the plane back to its own
// orientation. Rows are read as w contiguous integers, so the pitch must be w * 4. Without memory
// the plane stays unfiltered.
uint32_t boxFilter(tav_Image* plane, tav_Environment* heap) {
  const int32_t w = plane->width, h = plane->height;
  auto* tmp = static_cast<int32_t*>(tav_Heap2_malloc(heap, (uint32_t)((size_t)w * h * 4)));
  if (!tmp) return TAV_E_NO_MEMORY;
  auto* p = reinterpret_cast<int32_t*>(plane->plane0);
  boxRowsTransposed(p, w, h, tmp);
  boxRowsTransposed(tmp, h, w, p);
  tav_Heap2_free(heap, tmp);
  return TAV_OK;
}

// Adds to A's sums what B says about A's pixels.
uint32_t matchPair(tav_Panorama4ColorCorrector* cc, Shot* A, const Shot* B) {
  tav_Mvec8Real M;
  tav_Mvec8Real_setIdentity(&M);
  lock(&cc->lock);
  tav_Panorama4CorrespondenceManager_getMvec(cc->correspondenceManager, &M, A->id, B->id);
  unlock(&cc->lock);
  tav_SoftGyroUtil_similarTransform(&M, &M, nullptr, 1, cc->reductionRatio);

  const int32_t W = A->workImage.width, H = A->workImage.height;
  const int32_t BW = B->workImage.width, BH = B->workImage.height;
  const uint64_t bytes = (uint64_t)W * H * 4 * 3;
  if (bytes > 0x7FFFFFF0u) return TAV_E_NO_MEMORY;
  auto* D = static_cast<int32_t*>(tav_Heap2_malloc(A->heap, (uint32_t)bytes));
  if (!D) return TAV_E_NO_MEMORY;
  const size_t planeSize = (size_t)W * H;

  // B positions of the block corners, 16 pixels apart, up to the first
  // multiple of 16 at or beyond each edge.
  const int32_t gw = (W + 15) / 16 + 1, gh = (H + 15) / 16 + 1;
  auto* corner = static_cast<int32_t*>(tav_Heap2_malloc(A->heap, (uint32_t)((size_t)gw * gh * 8)));
  if (!corner) {
    tav_Heap2_free(A->heap, D);
    return TAV_E_NO_MEMORY;
  }
  for (int32_t gy = 0; gy < gh; ++gy)
    for (int32_t gx = 0; gx < gw; ++gx) {
      int32_t* c = corner + ((size_t)gy * gw + gx) * 2;
      tav_Mvec8Real_trans2D(&M, &c[0], &c[1], gx * 16, gy * 16);
    }

  int64_t n = 0, sum[3] = {0, 0, 0}, square[3] = {0, 0, 0};
  const uint8_t* pa = A->workImage.plane0;
  const uint8_t* pb = B->workImage.plane0;
  const int32_t sa = A->workImage.pitch0, sb = B->workImage.pitch0;
  for (int32_t y = 0; y < H; ++y) {
    const int32_t by0 = y >> 4, r = y & 15;
    for (int32_t bx0 = 0; bx0 * 16 < W; ++bx0) {
      const int32_t* tl = corner + ((size_t)by0 * gw + bx0) * 2;
      const int32_t* tr = tl + 2;
      const int32_t* bl = tl + (size_t)gw * 2;
      const int32_t* br = bl + 2;
      // Ends of row r in sixteenths of a pixel; per pixel the 8.8 position
      // moves by (right - left) / 16 pixels.
      int32_t left[2], step[2], pos[2];
      for (int k = 0; k < 2; ++k) {
        // Corners at 100 and 116 give left = 1600 and right = 1856, so step is 256, exactly one
        // pixel of B per pixel of A.
        left[k] = 16 * tl[k] + r * (bl[k] - tl[k]);
        const int32_t right = 16 * tr[k] + r * (br[k] - tr[k]);
        step[k] = right - left[k];
        pos[k] = 16 * left[k] + 16;
      }
      const int32_t xe = bx0 * 16 + 16 < W ? bx0 * 16 + 16 : W;
      for (int32_t x = bx0 * 16; x < xe; ++x, pos[0] += step[0], pos[1] += step[1]) {
        const size_t k = (size_t)y * W + x;
        // The shift rounds down, so a position just left of or above B becomes -1 and is rejected
        // instead of landing on 0.
        const int32_t bx = pos[0] >> 8, by = pos[1] >> 8;
        if (bx < 0 || bx >= BW || by < 0 || by >= BH) {
          D[k] = D[planeSize + k] = D[2 * planeSize + k] = kNoMatch;
          continue;
        }
        const uint8_t* a = pa + (size_t)y * sa + (size_t)x * 3;
        const uint8_t* b = pb + (size_t)by * sb + (size_t)bx * 3;
        ++n;
        for (int c = 0; c < 3; ++c) {
          const int32_t d = (int32_t)b[c] - (int32_t)a[c];
          D[c * planeSize + k] = d;
          sum[c] += d;
          square[c] += d * d;
        }
      }
    }
  }
  tav_Heap2_free(A->heap, corner);
  // Too few common pixels for a usable mean and spread, so B adds nothing; this is not an error.
  if (n < 3) {
    tav_Heap2_free(A->heap, D);
    return TAV_OK;
  }
  // Weights are in 1/256. Between two open shots each takes half of the difference and they meet
  // in the middle.
  const int32_t s = B->state == 1 ? 256 : 128;  // B fixed: A takes the whole difference
  // An overlap below 1 % of A gives a less reliable mean, so only a much larger offset counts
  // there.
  const double threshold = (double)W * H * 0.01 > (double)n ? 128.0 : 32.0;
  for (int c = 0; c < 3; ++c) {
    const double mean = (double)sum[c] / (double)n;
    double var = (double)square[c] / (double)n - mean * mean;
    const double sd = var > 0 ? std::sqrt(var) : 0.0;
    int32_t outlier = 0;
    // Pixels without a match or far from the mean normally add nothing. When the mean itself is
    // beyond the threshold they get half of the excess: mean 40 with threshold 32 gives 8, halved
    // to 4, so 4 * 256 + 65537 = 66561.
    if (std::fabs(mean) > threshold) {
      const int32_t v = mean >= 0 ? (int32_t)(mean - threshold + 0.5) : (int32_t)(mean + threshold - 0.5);
      outlier = (int32_t)(v * 0.5) * 256 + 65537;
    }
    const int32_t clip = (int32_t)(2.0 * sd);
    for (int32_t y = 0; y < H; ++y) {
      int32_t* out = elem(A->sums[c], 0, y);
      const int32_t* d = D + c * planeSize + (size_t)y * W;
      for (int32_t x = 0; x < W; ++x) {
        const int32_t e = (int32_t)((double)d[x] - mean);
        const int32_t ae = e < 0 ? -e : e;
        // One vote packs three things: the weighted difference in 1/256 levels, a bias of 256
        // levels that keeps the sum positive, and a 1 in the low seven bits as a counter. d * s is
        // a multiple of 128 and leaves the counter alone, which holds up to 127 votes.
        const int32_t add = ae > clip ? outlier : d[x] * s + 65537;
        out[x] = (int32_t)((uint32_t)out[x] + (uint32_t)add);
      }
    }
  }
  tav_Heap2_free(A->heap, D);
  return TAV_OK;
}

// Turns the packed votes into a mean correction with 15 fraction bits and then smooths it.
void normalise(Shot* s, tav_Environment* heap, uint32_t* status) {
  int32_t T[128];
  for (int32_t k = 0; k < 128; ++k) T[k] = 32768 / (k > 1 ? k : 1);
  for (int c = 0; c < 3; ++c) {
    tav_Image& im = s->sums[c];
    for (int32_t y = 0; y < im.height; ++y) {
      int32_t* v = elem(im, 0, y);
      for (int32_t x = 0; x < im.width; ++x) {
        const int32_t k = v[x] & 127;
        // Differences 10 and 6 at half weight sum to 133122: the count is 2, the shifted value
        // 520, and 520 * 16384 - 8388608 = 131072, which is 4 levels, the mean of 5 and 3.
        // Subtracting 8388608 takes the bias out again.
        v[x] = k == 0 ? 0 : (int32_t)((int64_t)((v[x] + 128) >> 8) * T[k] - 8388608);
      }
    }
    // Repeated box filters come close to a Gaussian, and they also spread corrections into pixels
    // that had no votes.
    for (int pass = 0; pass < 3; ++pass) *status |= boxFilter(&im, heap);
  }
}

struct MatchArg {
  tav_Panorama4ColorCorrector* cc;
  Shot* shots;
  int32_t index;
  int32_t count;
};
struct ApplyArg {
  Shot* shots;
  int32_t index;
};

// Writes only to its own shot's sums, so the tasks of one round can run side by side.
uint32_t matchTask(void* p) {
  const MatchArg* a = static_cast<const MatchArg*>(p);
  Shot* A = &a->shots[a->index];
  if (!A->workImage.plane0) return TAV_OK;
  uint32_t st = makePlanes(A->sums, A->workImage.width, A->workImage.height);
  if (tav_failed(st)) return st;
  for (int32_t j = 0; j < a->count; ++j) {
    if (j == a->index || !a->shots[j].workImage.plane0) continue;
    double r = 0;
    lock(&a->cc->lock);
    tav_Panorama4CorrespondenceManager_calcOverlapRatio(a->cc->correspondenceManager, &r, A->id, a->shots[j].id);
    unlock(&a->cc->lock);
    if (r >= 0.01) st |= matchPair(a->cc, A, &a->shots[j]);
  }
  // Has to run even after a failed pair, because applyTask would misread sums that are still
  // packed.
  normalise(A, A->heap, &st);
  return st;
}

uint32_t applyTask(void* p) {
  const ApplyArg* a = static_cast<const ApplyArg*>(p);
  Shot* s = &a->shots[a->index];
  // Without sums, because the shot has no pixels or its planes could not be had, this round
  // changes nothing for it.
  if (!s->sums[0].plane0) return TAV_OK;
  const int32_t W = s->workImage.width, H = s->workImage.height;
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* work = s->workImage.plane0 + (size_t)y * s->workImage.pitch0;
    const uint8_t* orig = s->originalImage.plane0 + (size_t)y * s->originalImage.pitch0;
    for (int c = 0; c < 3; ++c) {
      int32_t* m = elem(s->map[c], 0, y);
      const int32_t* d = elem(s->sums[c], 0, y);
      for (int32_t x = 0; x < W; ++x) {
        m[x] = (int32_t)((uint32_t)m[x] + (uint32_t)d[x]);
        // Starting from the original each round keeps rounding and clamping from piling up. The
        // map is rounded to whole levels: 81920, or 2.5, adds 3.
        work[x * 3 + c] = (uint8_t)clamp8(orig[x * 3 + c] + ((m[x] + 16384) >> 15));
      }
    }
  }
  for (int c = 0; c < 3; ++c) tav_Image_init(&s->sums[c], 0, 0, nullptr, 255);
  return TAV_OK;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Panorama4ColorCorrector(tav_Panorama4ColorCorrector* cc, tav_Environment* heap) {
  if (!cc) return TAV_E_INVALID_ARG;
  tav_custom_memset(cc, 0, sizeof(*cc));
  cc->heap = heap;
  tav_AtomicInt32_init(&cc->lock, 0);
  return tav_construct_ArrayList(&cc->shots, heap, sizeof(Shot));
}

uint32_t tav_Panorama4ColorCorrector_memClear(tav_Panorama4ColorCorrector* cc) {
  if (!cc) return TAV_E_INVALID_ARG;
  Shot* s = static_cast<Shot*>(cc->shots.data);
  for (int32_t k = 0; k < cc->shots.size; ++k) releaseImages(&s[k]);
  return tav_ArrayList_clear(&cc->shots);
}

uint32_t tav_destruct_Panorama4ColorCorrector(tav_Panorama4ColorCorrector* cc) {
  if (!cc) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4ColorCorrector_memClear(cc);
  return st | tav_destruct_ArrayList(&cc->shots);
}

// Also resets the lock, so it must not be called while tasks are running.
uint32_t tav_Panorama4ColorCorrector_init(tav_Panorama4ColorCorrector* cc,
                                          tav_Panorama4CorrespondenceManager* manager, double reductionRatio) {
  if (!cc) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4ColorCorrector_memClear(cc);
  cc->correspondenceManager = manager;
  cc->reductionRatio = reductionRatio;
  tav_AtomicInt32_init(&cc->lock, 0);
  return st;
}

uint32_t tav_Panorama4ColorCorrector_addImage(tav_Panorama4ColorCorrector* cc, int32_t id, tav_Image* reduced) {
  if (!cc || !reduced) return TAV_E_INVALID_ARG;
  // A failed growth would empty the list and lose every shot in it.
  if (tav_failed(tav_list::reserveOne(&cc->shots))) return TAV_E_NO_MEMORY;
  Shot s;
  tav_custom_memset(&s, 0, sizeof(s));
  s.heap = cc->heap;
  s.blockFactor = cc->blockFactor;
  s.id = id;
  s.lockWord = &cc->lock;
  tav_Image* all[9] = {&s.workImage, &s.originalImage, &s.fullImage, &s.sums[0], &s.sums[1],
                       &s.sums[2],   &s.map[0],        &s.map[1],    &s.map[2]};
  for (tav_Image* im : all) tav_construct_Image(im, cc->heap);
  uint32_t st = TAV_OK;
  if (reduced->format == 29 && reduced->plane0 && reduced->width > 0 && reduced->height > 0) {
    tav_ImagePackedDesc view = {reduced->plane0, (uint32_t)reduced->pitch0};
    st |= tav_Image_initWithPitch(&s.workImage, reduced->width, reduced->height, &view, 29);
    // Copied before any correction, as applyTask needs the untouched pixels in every round. A shot
    // in another format keeps its id but gets no images.
    if (!tav_failed(st)) st |= tav_Image_copy(&s.originalImage, &s.workImage);
    if (!tav_failed(st)) st |= makePlanes(s.map, reduced->width, reduced->height);
    if (tav_failed(st)) {
      releaseImages(&s);
      return st;
    }
  }
  st |= tav_ArrayList_add(&cc->shots, &s);
  if (tav_failed(st)) releaseImages(&s);
  return st;
}

uint32_t tav_Panorama4ColorCorrector_calc(tav_Panorama4ColorCorrector* cc, tav_ParallelExecutor* pool) {
  if (!cc) return TAV_E_INVALID_ARG;
  if (cc->method != 0) return TAV_E_UNSUPPORTED;
  const int32_t n = cc->shots.size;
  if (n == 0) return TAV_OK;
  Shot* shots = static_cast<Shot*>(cc->shots.data);
  uint32_t st = TAV_OK;
  bool any = false;
  for (int32_t i = 0; i < n; ++i) any = any || shots[i].state == 0;
  if (!any) return TAV_OK;
  // Each round measures what the previous one left over, so the maps approach a balance between
  // all shots step by step.
  for (int round = 0; round < kRounds; ++round) {
    for (int32_t i = 0; i < n; ++i) {
      if (shots[i].state != 0) continue;
      const MatchArg a = {cc, shots, i, n};
      st |= tav_ParallelExecutor_fork(pool, matchTask, &a, sizeof(a));
    }
    // All matching must be finished here, before any working image changes.
    if (pool) st |= tav_ParallelExecutor_join(pool);
    for (int32_t i = 0; i < n; ++i) {
      if (shots[i].state != 0) continue;
      const ApplyArg a = {shots, i};
      st |= tav_ParallelExecutor_fork(pool, applyTask, &a, sizeof(a));
    }
    if (pool) st |= tav_ParallelExecutor_join(pool);
  }
  for (int32_t i = 0; i < n; ++i) {
    // From now on these shots are fixed references, even if a task reported a failure.
    shots[i].state = 1;
    for (int c = 0; c < 3; ++c) tav_Image_init(&shots[i].sums[c], 0, 0, nullptr, 255);
  }
  return st;
}

// Hands out the shot's array of three maps inside the list, which goes stale when the list grows
// or is cleared. Their planes are missing for a shot added without usable pixels.
uint32_t tav_Panorama4ColorCorrector_getColorCorrectMap(tav_Panorama4ColorCorrector* cc, tav_Image** maps, int32_t id) {
  if (!cc || !maps) return TAV_E_INVALID_ARG;
  *maps = nullptr;
  Shot* s = static_cast<Shot*>(cc->shots.data);
  for (int32_t k = 0; k < cc->shots.size; ++k)
    if (s[k].id == id) {
      *maps = s[k].map;
      break;
    }
  return TAV_OK;
}

}  // extern "C"
