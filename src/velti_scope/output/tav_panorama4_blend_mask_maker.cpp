/*
 * Decides which of two overlapping shots shows at each pixel, by cutting the later shot's mask
 * along a cheap path through the overlap. Shots are added in order after init, calc works through
 * the pairs, and masks are then fetched by id. For a pair, calcSeam prices the overlap, finds
 * where it crosses the frame border, joins two crossings by a least-cost path and flood-fills the
 * side that stays visible. smoothMask softens that region, and a minimum with the old mask lets
 * seams against several earlier shots add up. boxBlur is a separate filter that the seam code does
 * not call.
 */
#include "velti_scope/output/tav_panorama4_blend_mask_maker.h"

#include <cmath>

#include "foundation/tav_array_deque.h"
#include "foundation/tav_array_list_steps.h"
#include "foundation/tav_memory.h"
#include "foundation/tav_priority_queue.h"
#include "foundation/tav_status.h"
#include "softgyro/tav_softgyro_util.h"

namespace {

using Entry = tav_Panorama4BlendMaskEntry;

constexpr int32_t kMaxTransitions = 16;

Entry* entries(tav_Panorama4BlendMaskMaker* m) { return static_cast<Entry*>(m->entries.data); }

inline int32_t iabs(int32_t v) { return v < 0 ? -v : v; }

// A scratch block from the arena that frees itself.
struct Scratch {
  // A size above 0x7FFFFFF0 is refused instead of being cut by the 32-bit cast, so p must be
  // tested before use.
  Scratch(tav_Environment* h, uint64_t bytes) : heap(h) {
    p = bytes <= 0x7FFFFFF0u ? tav_Heap2_malloc(h, (uint32_t)bytes) : nullptr;
  }
  ~Scratch() { tav_Heap2_free(heap, p); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  tav_Environment* heap;
  void* p;
};

// kind & 3 is the border edge (0 top, 1 right, 2 bottom, 3 left) and 4 is added for a leaving
// crossing. Both senses refer to a clockwise walk round the frame; x, y is the overlap pixel at
// the crossing, not its neighbour outside.
struct Transition {
  int32_t x, y, kind;
};

// priority is the negated cost of the path so far, so a cheaper path has the larger value.
// direction is the index into kDx and kDy of the step that reached x, y.
struct QueueItem {
  int32_t priority, x, y, direction;
};

// Border length of transition t: the walk along the border to the matching
// transition of the opposite sense, clockwise for entering kinds and
// anticlockwise for leaving ones.
int32_t borderLength(const Transition* tr, int32_t count, int32_t t, int32_t W, int32_t H) {
  const bool entering = tr[t].kind < 4;
  int32_t e = tr[t].kind & 3, x = tr[t].x, y = tr[t].y, length = 0;
  const int32_t enterCorner[4][2] = {{W - 1, 0}, {W - 1, H - 1}, {0, H - 1}, {0, 0}};
  const int32_t leaveCorner[4][2] = {{0, 0}, {W - 1, 0}, {W - 1, H - 1}, {0, H - 1}};
  // With W = 100 and H = 50, entering on top at x = 60 and leaving on the right at y = 20 gives 39
  // to the corner plus 20 down, 59 in all.
  for (int32_t step = 0; step < 4; ++step) {
    const int32_t edge = entering ? (e + step) & 3 : (e - step) & 3;
    const int32_t want = entering ? edge + 4 : edge;
    const bool horizontal = edge == 0 || edge == 2;
    for (int32_t k = 0; k < count; ++k) {
      if (tr[k].kind != want) continue;
      return length + (horizontal ? iabs(tr[k].x - x) : iabs(tr[k].y - y));
    }
    const int32_t* c = entering ? enterCorner[edge] : leaveCorner[edge];
    length += horizontal ? iabs(c[0] - x) : iabs(c[1] - y);
    x = c[0];
    y = c[1];
  }
  return length;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Panorama4BlendMaskMaker(tav_Panorama4BlendMaskMaker* maker, tav_Environment* heap) {
  if (!maker) return TAV_E_INVALID_ARG;
  tav_custom_memset(maker, 0, sizeof(*maker));
  maker->heap = heap;
  return tav_construct_ArrayList(&maker->entries, heap, sizeof(Entry));
}

// The list knows only the element size, so the images inside the entries have to be reset here
// before it is emptied.
uint32_t tav_Panorama4BlendMaskMaker_memClear(tav_Panorama4BlendMaskMaker* maker) {
  if (!maker) return TAV_E_INVALID_ARG;
  Entry* e = entries(maker);
  for (int32_t k = 0; k < maker->entries.size; ++k) {
    tav_Image_init(&e[k].shot, 0, 0, nullptr, 255);
    tav_Image_init(&e[k].mask, 0, 0, nullptr, 255);
  }
  return tav_ArrayList_clear(&maker->entries);
}

uint32_t tav_destruct_Panorama4BlendMaskMaker(tav_Panorama4BlendMaskMaker* maker) {
  if (!maker) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4BlendMaskMaker_memClear(maker);
  return st | tav_destruct_ArrayList(&maker->entries);
}

uint32_t tav_Panorama4BlendMaskMaker_init(tav_Panorama4BlendMaskMaker* maker,
                                          tav_Panorama4CorrespondenceManager* manager, double scale) {
  if (!maker) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4BlendMaskMaker_memClear(maker);
  maker->correspondenceManager = manager;
  maker->scale = scale;
  return st;
}

uint32_t tav_Panorama4BlendMaskMaker_addImage(tav_Panorama4BlendMaskMaker* maker, uint32_t id, tav_Image* shot) {
  if (!maker || !shot) return TAV_E_INVALID_ARG;
  // A failed growth would empty the list and lose every shot in it.
  if (tav_failed(tav_list::reserveOne(&maker->entries))) return TAV_E_NO_MEMORY;
  Entry e;
  tav_custom_memset(&e, 0, sizeof(e));
  e.heap = maker->heap;
  tav_construct_Image(&e.shot, maker->heap);
  tav_construct_Image(&e.mask, maker->heap);
  if (shot->format == 29 && shot->plane0 && shot->width > 0 && shot->height > 0) {
    e.id = id;
    // No pitch is passed on, so rows must be packed. The pixels must stay valid as long as the
    // entry does, because later shots are compared with them too.
    uint32_t st = tav_Image_init(&e.shot, shot->width, shot->height, shot->plane0, 29);
    st |= tav_Image_init(&e.mask, shot->width, shot->height, nullptr, 56);
    if (tav_failed(st)) {
      tav_Image_init(&e.shot, 0, 0, nullptr, 255);
      tav_Image_init(&e.mask, 0, 0, nullptr, 255);
      return st;
    }
    tav_ImageUint8_clear(&e.mask, 128);
  }
  uint32_t st = tav_ArrayList_add(&maker->entries, &e);
  if (tav_failed(st)) tav_Image_init(&e.mask, 0, 0, nullptr, 255);
  return st;
}

// Can be called again after more shots are added. With three entries the pairs are 1-0, 2-0 and
// 2-1; a fourth added later brings only 3-0, 3-1 and 3-2, and entry 0 is never cut.
uint32_t tav_Panorama4BlendMaskMaker_calc(tav_Panorama4BlendMaskMaker* maker) {
  if (!maker) return TAV_E_INVALID_ARG;
  uint32_t st = TAV_OK;
  for (int32_t i = 0; i < maker->entries.size; ++i) {
    Entry* e = entries(maker);
    if (e[i].processed) continue;
    for (int32_t j = 0; j < i; ++j) {
      double r = 0;
      tav_Panorama4CorrespondenceManager_calcOverlapRatio(maker->correspondenceManager, &r, (int32_t)e[i].id,
                                                          (int32_t)e[j].id);
      if (r < 0.01) continue;
      if (!e[i].mask.plane0 || !e[j].shot.plane0) continue;
      const uint32_t s = tav_Panorama4BlendMaskMaker_calcSeam(&e[i], &e[j], maker->correspondenceManager, maker->scale);
      // Other failures of a seam are dropped here. The whole code is compared because a single
      // shared bit would also match other statuses.
      if ((s & TAV_E_NO_MEMORY) == TAV_E_NO_MEMORY) st |= TAV_E_NO_MEMORY;
    }
    // Set even when a seam ran out of memory, so a later call does not try that entry again.
    e[i].processed = 1;
  }
  return st;
}

// The result points into the list's own storage, so it must not be kept across addImage, init or
// memClear. An unknown id still returns TAV_OK.
uint32_t tav_Panorama4BlendMaskMaker_getMask(tav_Panorama4BlendMaskMaker* maker, tav_Image** mask, uint32_t id) {
  if (!maker || !mask) return TAV_E_INVALID_ARG;
  *mask = nullptr;
  Entry* e = entries(maker);
  for (int32_t k = 0; k < maker->entries.size; ++k)
    if (e[k].id == id) {
      *mask = e[k].mask.plane0 ? &e[k].mask : nullptr;
      break;
    }
  return TAV_OK;
}

// ei's mask is first written after the path and the fill have succeeded, so every earlier return
// leaves it as it was.
uint32_t tav_Panorama4BlendMaskMaker_calcSeam(Entry* ei, Entry* ej, tav_Panorama4CorrespondenceManager* manager,
                                              double scale) {
  if (!ei || !ej || !manager) return TAV_E_INVALID_ARG;
  const int32_t W = ei->shot.width, H = ei->shot.height, Wj = ej->shot.width, Hj = ej->shot.height;
  if (!ei->mask.plane0 || !ej->shot.plane0 || W < 2 || H < 2) return TAV_E_INVALID_STATE;
  tav_Environment* heap = ei->heap;
  tav_Mvec8Real Hm;
  tav_Mvec8Real_setIdentity(&Hm);
  tav_Panorama4CorrespondenceManager_getMvec(manager, &Hm, (int32_t)ei->id, (int32_t)ej->id);
  uint32_t st = tav_SoftGyroUtil_similarTransform(&Hm, &Hm, nullptr, 1, scale);

  const uint64_t n = (uint64_t)W * (uint64_t)H;
  // keep holds the mask as it was, cost the price per pixel (0 means outside the overlap), region
  // first the search directions and then the new mask, and work the 32-bit sums for smoothing. The
  // first three have packed rows of W bytes, whatever the pitch of the mask.
  Scratch keep(heap, n), cost(heap, n), region(heap, n), work(heap, n * 4);
  if (!keep.p || !cost.p || !region.p || !work.p) return st | TAV_E_NO_MEMORY;
  auto* mask = ei->mask.plane0;
  const int32_t mp = ei->mask.pitch0;
  auto* K = static_cast<uint8_t*>(keep.p);
  auto* C = static_cast<uint8_t*>(cost.p);
  auto* R = static_cast<uint8_t*>(region.p);
  for (int32_t y = 0; y < H; ++y) tav_custom_memcpy(K + (size_t)y * W, mask + (size_t)y * mp, (uint32_t)W);
  tav_custom_memset(C, 0, (uint32_t)n);
  tav_custom_memset(R, 0, (uint32_t)n);

  // Cost of every overlap pixel: how much the two shots differ there.
  const uint8_t* pi = ei->shot.plane0;
  const uint8_t* pj = ej->shot.plane0;
  const int32_t si = ei->shot.pitch0, sj = ej->shot.pitch0;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      int32_t px = 0, py = 0;
      // Positions carry 15 fraction bits and half a pixel is added: x = 3 becomes 3 * 32768 +
      // 16384 = 114688, which is 3.5.
      tav_Mvec8Real_trans2DF32(&Hm, &px, &py, (int32_t)(((uint32_t)x << 15) + 16384u),
                               (int32_t)(((uint32_t)y << 15) + 16384u));
      const int32_t ix = px >> 15, iy = py >> 15;
      // The margin keeps the four samples read at ix, ix + 1, iy and iy + 1 inside ej. Pixels
      // skipped here keep cost 0.
      if (!(3 < ix && ix < Wj - 5 && 3 < iy && iy < Hj - 5)) continue;
      uint8_t& c = C[(size_t)y * W + x];
      // Dearer than the inner maximum of 128, so the path avoids running along the frame border,
      // yet not 0, so that crossings can still be found there.
      if (x < 1 || y < 1 || x >= W - 1 || y >= H - 1) {
        c = 250;
        continue;
      }
      const int32_t fx = (px >> 7) & 255, fy = (py >> 7) & 255;
      const uint8_t* a = pj + (size_t)iy * sj + (size_t)ix * 3;
      const uint8_t* b = a + sj;
      const uint8_t* own = pi + (size_t)y * si + (size_t)x * 3;
      int32_t d = 1;
      for (int ch = 0; ch < 3; ++ch) {
        const int32_t s = ((a[ch] * (256 - fx) + a[3 + ch] * fx) * (256 - fy) + (b[ch] * (256 - fx) + b[3 + ch] * fx) * fy) >> 16;
        // The first channel counts once and the other two sixteenfold: differences of 20, 3 and 2
        // give 1 + 20 + 48 + 32 = 101, and 25 after the shift.
        d += (ch == 0 ? 1 : 16) * iabs(s - own[ch]);
      }
      d >>= 2;
      // The lower limit matters: identical pixels would otherwise get 0 and drop out of the
      // overlap.
      c = (uint8_t)(d < 1 ? 1 : (d > 128 ? 128 : d));
    }
  }

  // Where the border walk enters and leaves the overlap.
  Transition tr[kMaxTransitions];
  int32_t count = 0, seedX = 0, seedY = 0;
  // The seed is the pixel just outside the overlap at the last recorded crossing. Only ei covers
  // it, so the fill that starts there marks the side of ei that stays visible.
  auto found = [&](int32_t kind, int32_t x, int32_t y, int32_t sx, int32_t sy) {
    if (count >= kMaxTransitions) return;
    tr[count++] = {x, y, kind};
    seedX = sx;
    seedY = sy;
  };
  auto at = [&](int32_t x, int32_t y) { return C[(size_t)y * W + x] != 0; };
  for (int32_t x = 0; x + 1 < W; ++x) {
    if (!at(x, 0) && at(x + 1, 0)) found(0, x + 1, 0, x, 0);
    if (at(x, 0) && !at(x + 1, 0)) found(4, x, 0, x + 1, 0);
  }
  // Along the bottom, growing x runs against the clockwise walk, so going from inside to outside
  // counts as entering (2). The left edge below is reversed in the same way.
  for (int32_t x = 0; x + 1 < W; ++x) {
    if (at(x, H - 1) && !at(x + 1, H - 1)) found(2, x, H - 1, x + 1, H - 1);
    if (!at(x, H - 1) && at(x + 1, H - 1)) found(6, x + 1, H - 1, x, H - 1);
  }
  for (int32_t y = 1; y < H; ++y) {
    if (!at(0, y - 1) && at(0, y)) found(7, 0, y, 0, y - 1);
    if (at(0, y - 1) && !at(0, y)) found(3, 0, y - 1, 0, y);
  }
  for (int32_t y = 1; y < H; ++y) {
    if (!at(W - 1, y - 1) && at(W - 1, y)) found(1, W - 1, y, W - 1, y - 1);
    if (at(W - 1, y - 1) && !at(W - 1, y)) found(5, W - 1, y - 1, W - 1, y);
  }
  // The overlap does not cut the border twice, for instance when it lies wholly inside the frame,
  // so there is no seam to draw.
  if (count < 2) return st;
  // Two crossings that match each other measure the same stretch of border, so sorting by length
  // brings the pair with the longest stretch to the front as start and end.
  if (count > 2) {
    int32_t len[kMaxTransitions];
    for (int32_t t = 0; t < count; ++t) len[t] = borderLength(tr, count, t, W, H);
    for (int32_t a = 1; a < count; ++a) {  // stable insertion sort, longest first
      const Transition v = tr[a];
      const int32_t l = len[a];
      int32_t b = a;
      for (; b > 0 && len[b - 1] < l; --b) {
        tr[b] = tr[b - 1];
        len[b] = len[b - 1];
      }
      tr[b] = v;
      len[b] = l;
    }
  }
  const int32_t sx = tr[0].x, sy = tr[0].y, ex = tr[1].x, ey = tr[1].y;

  // Least-cost path over the overlap from start to end.
  static const int32_t kDx[4] = {-1, 0, 1, 0}, kDy[4] = {0, 1, 0, -1};
  {
    tav_PriorityQueue q;
    tav_construct_PriorityQueue(&q, heap, sizeof(QueueItem));
    QueueItem first = {-(int32_t)C[(size_t)sy * W + sx], sx, sy, 0};
    uint32_t qs = tav_PriorityQueue_add(&q, &first);
    // Each pixel is settled once and then queues at most four neighbours, which is where the limit
    // of 4 * n comes from.
    for (uint64_t steps = 0; steps < 4 * n && q.list.size > 0 && !tav_failed(qs); ++steps) {
      const QueueItem top = *static_cast<const QueueItem*>(tav_PriorityQueue_front(&q));
      tav_PriorityQueue_pop(&q);
      uint8_t& r = R[(size_t)top.y * W + top.x];
      // A pixel can be queued from several neighbours; the first item taken out settles it and the
      // rest are dropped.
      if (r != 0) continue;
      // Stored plus one because 0 means not yet reached.
      r = (uint8_t)(top.direction + 1);
      if (top.x == ex && top.y == ey) break;
      for (int32_t d = 0; d < 4; ++d) {
        const int32_t x = top.x + kDx[d], y = top.y + kDy[d];
        if (x < 0 || y < 0 || x >= W || y >= H) continue;
        const uint8_t c = C[(size_t)y * W + x];
        if (c == 0 || R[(size_t)y * W + x] != 0) continue;
        QueueItem next = {top.priority - c, x, y, d};
        qs |= tav_PriorityQueue_add(&q, &next);
      }
    }
    tav_destruct_PriorityQueue(&q);
    if (tav_failed(qs)) return st | TAV_E_NO_MEMORY;
  }
  {
    int32_t x = ex, y = ey;
    // Walks back from the end by undoing each stored step: 3 stands for direction 2, reached by
    // moving right, so x drops by one. An end that was never reached holds 0 and stops the walk at
    // once; the fill then goes round that one pixel and the mask stays as it was.
    for (uint64_t steps = 0; steps < n; ++steps) {
      uint8_t& r = R[(size_t)y * W + x];
      const int32_t v = r;
      r = 128;
      if ((x == sx && y == sy) || v - 1 < 0 || v - 1 > 3) break;
      x -= kDx[v - 1];
      y -= kDy[v - 1];
    }
  }
  {
    tav_ArrayDeque stack;
    tav_construct_ArrayDeque(&stack, heap, sizeof(int32_t));
    // Unpacking needs y below 32768, and x must stay below 65536 to fit: (5, 7) packs to 163847,
    // which gives back 5 and 7.
    int32_t packed = seedX * 32768 + seedY;
    uint32_t ds = tav_ArrayDeque_addLast(&stack, &packed);
    while (!tav_failed(ds) && stack.tail != stack.head) {
      const int32_t p = *static_cast<int32_t*>(tav_ArrayDeque_getLast(&stack));
      tav_ArrayDeque_popLast(&stack);
      const int32_t x = p / 32768, y = p % 32768;
      uint8_t& r = R[(size_t)y * W + x];
      if (r >= 128) continue;
      r = 255;
      // Moves in the same four directions as the path, so the fill cannot slip through it
      // diagonally. Values from 128 up are path or already filled.
      for (int32_t d = 0; d < 4 && !tav_failed(ds); ++d) {
        const int32_t nx = x + kDx[d], ny = y + kDy[d];
        if (nx < 0 || ny < 0 || nx >= W || ny >= H || R[(size_t)ny * W + nx] >= 128) continue;
        packed = nx * 32768 + ny;
        ds |= tav_ArrayDeque_addLast(&stack, &packed);
      }
    }
    tav_destruct_ArrayDeque(&stack);
    if (tav_failed(ds)) return st | TAV_E_NO_MEMORY;
  }
  // Search directions 1 to 4 left beyond the path become 0, so the region now holds 255 visible,
  // 128 on the path and 0 hidden.
  for (uint64_t k = 0; k < n; ++k)
    if (R[k] < 16) R[k] = 0;

  tav_Image workImage;
  tav_construct_Image(&workImage, heap);
  workImage.width = W;
  workImage.height = H;
  workImage.format = 57;
  // The pixels belong to the scratch block, which frees them itself.
  workImage.externalBuffer = 1;
  workImage.plane0 = static_cast<uint8_t*>(work.p);
  workImage.pitch0 = W * 4;
  for (int32_t y = 0; y < H; ++y) tav_custom_memcpy(mask + (size_t)y * mp, R + (size_t)y * W, (uint32_t)W);
  // smoothMask knows no pitch and takes rows as packed, so a padded mask is smoothed in R and
  // copied back afterwards.
  if (mp == W) {
    for (int k = 0; k < 4; ++k) tav_Panorama4BlendMaskMaker_smoothMask(mask, W, H, mask, &workImage);
  } else {
    for (int k = 0; k < 4; ++k) tav_Panorama4BlendMaskMaker_smoothMask(R, W, H, R, &workImage);
    for (int32_t y = 0; y < H; ++y) tav_custom_memcpy(mask + (size_t)y * mp, R + (size_t)y * W, (uint32_t)W);
  }
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      uint8_t& m = mask[(size_t)y * mp + x];
      const uint8_t k = K[(size_t)y * W + x];
      // Brings the filled 255 back to the old level of at most 128 and keeps what earlier seams
      // have hidden.
      if (k < m) m = k;
    }
  return st;
}

uint32_t tav_Panorama4BlendMaskMaker_boxBlur(tav_Image* dst, const tav_Image* src, int32_t window) {
  if (!dst || !src || window < 0 || dst == src) return TAV_E_INVALID_ARG;
  if (window == 0) return tav_Image_copy(dst, src);
  if (src->format != 56 && src->format != 29) return TAV_OK;
  const int32_t W = src->width, H = src->height, ch = src->format == 29 ? 3 : 1;
  if (W <= 0 || H <= 0) return TAV_OK;
  if (dst->width != W || dst->height != H || dst->format != src->format || !dst->plane0) {
    const uint32_t st = tav_Image_init(dst, W, H, nullptr, src->format);
    if (tav_failed(st)) return st;
  }
  Scratch work(src->heap ? src->heap : dst->heap, (uint64_t)W * H * ch * 4);
  if (!work.p) return TAV_E_NO_MEMORY;
  auto* T = static_cast<int32_t*>(work.p);
  // The factor 1 / window in 15-bit fixed point, which saves a division per sample.
  const int32_t r = (window - 1) >> 1, q = 32768 / window;
  // One pass along a row of L samples (stride between samples `step`
  // elements), each output written through put(x, value).
  auto pass = [&](int32_t L, auto get, auto put) {
    // Edge samples are repeated beyond the ends. With r = 1, the row 10, 20, 30 starts at 10 + 10
    // + 20 = 40, and moving on adds 30 and drops 10, giving 60.
    int32_t sum = 0;
    for (int32_t i = -r; i <= r; ++i) sum += get(i < 0 ? 0 : (i >= L ? L - 1 : i));
    for (int32_t x = 0; x < L; ++x) {
      put(x, (int32_t)(((int64_t)sum * q) >> 15));
      const int32_t out = x - r, in = x + r + 1;
      sum += get(in >= L ? L - 1 : in) - get(out < 0 ? 0 : out);
    }
  };
  // The row results are stored transposed, so that the second pass reads each column as one
  // contiguous run.
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* row = src->plane0 + (size_t)y * src->pitch0;
    for (int32_t c = 0; c < ch; ++c)
      pass(W, [&](int32_t x) { return (int32_t)row[x * ch + c]; },
           [&](int32_t x, int32_t v) { T[((size_t)x * H + y) * ch + c] = v; });
  }
  for (int32_t x = 0; x < W; ++x) {
    const int32_t* col = T + (size_t)x * H * ch;
    for (int32_t c = 0; c < ch; ++c)
      pass(H, [&](int32_t y) { return col[y * ch + c]; },
           [&](int32_t y, int32_t v) {
             dst->plane0[(size_t)y * dst->pitch0 + (size_t)x * ch + c] = (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
           });
  }
  return TAV_OK;
}

uint32_t tav_Panorama4BlendMaskMaker_smoothMask(uint8_t* dst, int32_t width, int32_t height, const uint8_t* src,
                                                tav_Image* work) {
  if (!dst || !src || !work || !work->plane0 || width <= 0 || height <= 0 ||
      (int64_t)work->width * work->height < (int64_t)width * height)
    return TAV_E_INVALID_ARG;
  auto* T = reinterpret_cast<int32_t*>(work->plane0);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + (size_t)y * width;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t l = s[x > 0 ? x - 1 : 0], r = s[x + 1 < width ? x + 1 : width - 1];
      // All row sums are finished before dst is written, which is what allows dst to be src.
      T[(size_t)x * height + y] = l + 2 * s[x] + r;
    }
  }
  for (int32_t x = 0; x < width; ++x) {
    const int32_t* t = T + (size_t)x * height;
    for (int32_t y = 0; y < height; ++y) {
      const int32_t u = t[y > 0 ? y - 1 : 0], d = t[y + 1 < height ? y + 1 : height - 1];
      // The weights 1, 2, 1 in both directions add up to 16. Beside a straight path of 128, a
      // hidden pixel gets 4 * 128 = 512 and becomes 32 in the first pass; each further pass
      // reaches one pixel farther.
      const int32_t v = (u + 2 * t[y] + d + 8) >> 4;
      uint8_t& o = dst[(size_t)y * width + x];
      if (v > o) o = (uint8_t)(v > 255 ? 255 : v);
    }
  }
  return TAV_OK;
}

}  // extern "C"
