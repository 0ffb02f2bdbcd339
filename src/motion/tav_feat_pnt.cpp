// Corner response, the bounded point list and the selection of corner points.
#include "motion/tav_feat_pnt.h"

#include <cstring>

#include "foundation/tav_memory.h"
#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"

namespace {

// Offsets are formed in 64 bits so that large images do not overflow, and memcpy avoids any demand
// on the alignment of plane0.
inline int32_t readCell(const tav_Image* img, int32_t col, int32_t row) {
  int32_t v;
  std::memcpy(&v, img->plane0 + (int64_t)row * img->pitch0 + (int64_t)col * 4, 4);
  return v;
}

inline void writeCell(tav_Image* img, int32_t col, int32_t row, int32_t v) {
  std::memcpy(img->plane0 + (int64_t)row * img->pitch0 + (int64_t)col * 4, &v, 4);
}

inline int32_t minI(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t maxI(int32_t a, int32_t b) { return a > b ? a : b; }

void releaseImage(tav_Image* img) { tav_Image_init(img, 0, 0, nullptr, TAV_FMT_NONE); }

}  // namespace

extern "C" {

// ---- corner response --------------------------------------------------------

int32_t tav_FeatImage_response(int32_t sxx, int32_t syy, int32_t sxy) {
  // The products reach about 7e10 for the steepest gradients, so they are
  // formed in 64 bits; the cell keeps the largest value an INT32 holds.
  const int64_t trace = (int64_t)sxx + syy;
  // Harris measure with k = 1/16. Equal gradients sxx = syy = 100, sxy = 0 give 10000 - 2500 =
  // 7500, while a straight edge with sxx = 100, syy = 0 gives -625 and ends as 0.
  const int64_t v = (int64_t)sxx * syy - (int64_t)sxy * sxy - ((trace * trace) >> 4);
  if (v < 0) return 0;
  if (v > INT32_MAX) return INT32_MAX;
  return (int32_t)v;
}

// Yields half-open cell ranges. With width 24, step 2 and blockSize 8, the columns run from 2 to
// 10, so the last cell, 9, sits at pixel 18 and reads up to pixel 21.
void tav_FeatImage_band(int32_t width, int32_t height, int32_t step, int32_t blockSize,
                        int32_t* colBegin, int32_t* colEnd, int32_t* rowBegin, int32_t* rowEnd) {
  const int32_t half = blockSize >> 1;
  // A cell at pixel p reads pixels p - 2 .. p + 3; the band stops short of
  // any cell that would read outside the source, whatever the block size.
  const int32_t first = maxI((half - 1) / step + 1, (step + 1) / step);
  // This is one past the last cell whose pixel is at most width - 4. Tiny sources get 0, which the
  // final maxI turns into an empty band.
  const int32_t colLimit = width >= 4 ? (width - 4) / step + 1 : 0;
  const int32_t rowLimit = height >= 4 ? (height - 4) / step + 1 : 0;
  *colBegin = first;
  *rowBegin = first;
  *colEnd = maxI(minI((width - half) / step, colLimit), first);
  *rowEnd = maxI(minI((height - half) / step, rowLimit), first);
}

// Sums central differences over the 4 x 4 pixels from p - 1 to p + 2. It does no bounds checks of
// its own, so the ranges must lie within those from tav_FeatImage_band. Cells outside the ranges
// are left untouched, so a caller may split the rows over several calls.
void tav_FeatImage_fillRows(tav_Image* response, const tav_Image* source, int32_t step,
                            int32_t colBegin, int32_t colEnd, int32_t rowBegin, int32_t rowEnd) {
  const uint8_t* src = source->plane0;
  const int64_t pitch = source->pitch0;
  for (int32_t j = rowBegin; j < rowEnd; ++j) {
    const int32_t py = j * step;
    for (int32_t i = colBegin; i < colEnd; ++i) {
      const int32_t px = i * step;
      int32_t sxx = 0, syy = 0, sxy = 0;
      for (int32_t y = py - 1; y <= py + 2; ++y) {
        const uint8_t* row = src + y * pitch;
        const uint8_t* up = row - pitch;
        const uint8_t* down = row + pitch;
        for (int32_t x = px - 1; x <= px + 2; ++x) {
          const int32_t gx = (int32_t)row[x + 1] - (int32_t)row[x - 1];
          const int32_t gy = (int32_t)down[x] - (int32_t)up[x];
          sxx += gx * gx;
          syy += gy * gy;
          sxy += gx * gy;
        }
      }
      // The 16 squares sum to at most 16 * 255 * 255 = 1040400, so the 32-bit sums cannot
      // overflow; the shift by 2 then keeps the response's products within their stated size.
      writeCell(response, i, j, tav_FeatImage_response(sxx >> 2, syy >> 2, sxy >> 2));
    }
  }
}

uint32_t tav_calcFeatImage(tav_Image* response, const tav_Image* source, int32_t step,
                           int32_t blockSize, int32_t window) {
  // The window must be 4 because the summing loops in tav_FeatImage_fillRows have that size built
  // in.
  if (window != 4 || !response || !source || source->format != TAV_FMT_UINT8 || step < 1 ||
      blockSize < 2)
    return TAV_E_INVALID_ARG;
  const int32_t w = source->width, h = source->height;
  // Rounds up, so that a cell exists for pixel 0 and each further multiple of step inside the
  // source: 24 pixels at step 2 give 12 cells, 25 give 13.
  uint32_t st = tav_Image_init(response, (w - 1) / step + 1, (h - 1) / step + 1, nullptr,
                               TAV_FMT_INT32);
  if (st != TAV_OK) return st;
  // The fill skips the border, so those cells need a defined value; 0 is one that
  // tav_FeatPntList_addFeatPnt rejects as a corner.
  tav_ImageInt32_clear(response, 0);
  int32_t c0, c1, r0, r1;
  tav_FeatImage_band(w, h, step, blockSize, &c0, &c1, &r0, &r1);
  tav_FeatImage_fillRows(response, source, step, c0, c1, r0, r1);
  return TAV_OK;
}

// ---- the list ---------------------------------------------------------------

uint32_t tav_construct_FeatPntList(tav_FeatPntList* list, int32_t capacity, tav_Environment* arena) {
  if (!list || capacity < 0) return TAV_E_INVALID_ARG;
  list->points = nullptr;
  list->count = 0;
  list->capacity = capacity;
  list->arena = arena;
  // A list of capacity 0 is valid, needs no arena and refuses every add.
  if (capacity == 0) return TAV_OK;
  const uint64_t bytes = (uint64_t)capacity * sizeof(tav_FeatPnt);
  // The allocator takes a 32-bit size, so the byte count is checked in 64 bits before it is
  // narrowed. On failure the capacity drops to 0, leaving a list that can still be passed to the
  // other functions.
  if (bytes > 0xFFFFFFF0u || !arena) {
    list->capacity = 0;
    return TAV_E_NO_MEMORY;
  }
  list->points = (tav_FeatPnt*)tav_Heap2_malloc(arena, (uint32_t)bytes);
  if (!list->points) {
    list->capacity = 0;
    return TAV_E_NO_MEMORY;
  }
  return TAV_OK;
}

// Empties the list but keeps its storage for reuse.
uint32_t tav_FeatPntList_init(tav_FeatPntList* list) {
  if (!list) return TAV_E_INVALID_ARG;
  list->count = 0;
  return TAV_OK;
}

uint32_t tav_destruct_FeatPntList(tav_FeatPntList* list) {
  if (!list) return TAV_E_INVALID_ARG;
  if (list->points) tav_Heap2_free(list->arena, list->points);
  // Clearing the pointer makes a second destruct harmless and makes later adds fail, although
  // capacity keeps its old value.
  list->points = nullptr;
  list->count = 0;
  return TAV_OK;
}

// Success returns the new count, not TAV_OK, so callers must not compare the result with TAV_OK. A
// full list is left unchanged.
uint32_t tav_FeatPntList_add(tav_FeatPntList* list, const tav_FeatPnt* point) {
  if (!list || !point) return TAV_E_INVALID_ARG;
  if (list->count >= list->capacity || !list->points) return TAV_E_INVALID_STATE;
  list->points[list->count] = *point;
  return (uint32_t)++list->count;
}

uint32_t tav_FeatPntList_addFeatPnt(tav_FeatPntList* list, const int32_t* region,
                                    const tav_Image* response, int32_t step, int32_t strict,
                                    int32_t scale) {
  if (!list || !region || !response || step < 1 || response->format != TAV_FMT_INT32)
    return TAV_E_INVALID_ARG;
  // Cells of the region, kept inside the response image.
  const int32_t c0 = maxI(region[0] / step, 0), c1 = minI(region[2] / step, response->width);
  // Both bounds round down, so neighbouring regions share no cell: at step 2, a region from 5 to 9
  // takes cells 2 and 3, and the next one starts at cell 4.
  const int32_t r0 = maxI(region[1] / step, 0), r1 = minI(region[3] / step, response->height);
  if (c0 >= c1 || r0 >= r1) return TAV_E_INVALID_ARG;
  int32_t best = -1, bestCol = c0, bestRow = r0;
  for (int32_t r = r0; r < r1; ++r)
    for (int32_t c = c0; c < c1; ++c) {
      const int32_t v = readCell(response, c, r);
      // With >=, the last of several equal cells in row order wins.
      if (v >= best) {
        best = v;
        bestCol = c;
        bestRow = r;
      }
    }
  if (best <= 0) return TAV_E_INVALID_STATE;
  // The fourth root compresses the response range, and scale is a Q15 factor: at 32768 the largest
  // response, INT32_MAX, becomes 215.
  const int64_t strength = ((int64_t)tav_isqrt(tav_isqrt(best)) * scale) >> 15;
  if (strict && strength <= 5) return TAV_E_INVALID_STATE;
  tav_FeatPnt p = {};
  // The region is kept with the point because tav_FeatPntList_div later splits it.
  p.left = region[0];
  p.top = region[1];
  p.right = region[2];
  p.bottom = region[3];
  p.x = bestCol * step;
  p.y = bestRow * step;
  p.strength = (int32_t)(strength > 255 ? 255 : strength < 0 ? 0 : strength);
  return tav_FeatPntList_add(list, &p);
}

// Counting sort by falling strength, then a cut to n entries. Equal strengths keep their order. If
// memory runs out, the list stays as it was.
uint32_t tav_FeatPntList_strip(tav_FeatPntList* list, int32_t n) {
  if (!list || n < 1) return TAV_E_INVALID_ARG;
  const int32_t count = list->count;
  if (count <= 0) return TAV_OK;
  tav_FeatPnt* copy = (tav_FeatPnt*)tav_Heap2_malloc(list->arena, (uint32_t)count * sizeof(tav_FeatPnt));
  int32_t* start = (int32_t*)tav_Heap2_malloc(list->arena, 256 * sizeof(int32_t));
  if (!copy || !start) {
    if (copy) tav_Heap2_free(list->arena, copy);
    if (start) tav_Heap2_free(list->arena, start);
    return TAV_E_NO_MEMORY;
  }
  // A point added from outside may carry any strength: its key is clamped so
  // that the counters are never indexed out of range.
  auto key = [](int32_t s) { return 255 - (s < 0 ? 0 : s > 255 ? 255 : s); };
  tav_custom_memcpy(copy, list->points, (uint32_t)count * sizeof(tav_FeatPnt));
  tav_custom_memset(start, 0, 256 * sizeof(int32_t));
  for (int32_t i = 0; i < count; ++i) ++start[key(copy[i].strength)];
  int32_t sum = 0;
  // Turns counts into first positions. Strengths 10, 200, 10 have keys 245, 55, 245, so 200 goes
  // to slot 0 and the two tens to slots 1 and 2.
  for (int32_t k = 0; k < 256; ++k) {
    const int32_t c = start[k];
    start[k] = sum;
    sum += c;
  }
  for (int32_t i = 0; i < count; ++i) list->points[start[key(copy[i].strength)]++] = copy[i];
  tav_Heap2_free(list->arena, copy);
  tav_Heap2_free(list->arena, start);
  if (n < list->count) list->count = n;
  return TAV_OK;
}

uint32_t tav_FeatPntList_div(tav_FeatPntList* list, int32_t index, const tav_Image* response,
                             int32_t step, int32_t scale) {
  if (!list || !response || response->format != TAV_FMT_INT32 || index < 0 ||
      index >= list->count || step < 1)
    return TAV_E_INVALID_ARG;
  // Taken by value, since the slot is overwritten below.
  const tav_FeatPnt entry = list->points[index];
  const int32_t l = entry.left, t = entry.top, r = entry.right, b = entry.bottom;
  // Two steps per side guarantee that each half is at least one step long and so spans a cell.
  if ((int64_t)r - l < 2 * (int64_t)step || (int64_t)b - t < 2 * (int64_t)step)
    return TAV_E_INVALID_STATE;
  const int32_t mx = (int32_t)(((int64_t)l + r) >> 1), my = (int32_t)(((int64_t)t + b) >> 1);
  const int32_t quads[4][4] = {{l, t, mx, my}, {mx, t, r, my}, {l, my, mx, b}, {mx, my, r, b}};
  // Results are ignored on purpose: a quarter without a strong enough corner adds nothing. The
  // parent's own corner lies in one of the quarters and returns with a smaller region if it passes
  // the strict test and there is room.
  for (const auto& q : quads) tav_FeatPntList_addFeatPnt(list, q, response, step, 1, scale);
  // The last entry fills the parent's slot, so order is lost until the next strip, and one call
  // changes the count by -1 to +3.
  list->points[index] = list->points[list->count - 1];
  --list->count;
  return TAV_OK;
}

// ---- selection --------------------------------------------------------------

void tav_FeatPntList_geometry(int32_t width, int32_t height, int32_t n, int32_t* side, int32_t* step) {
  // The side is that of a square holding one point's share of the image: 640 x 480 with n = 300
  // gives 1024 pixels, side 32 and step 8.
  int64_t area = n > 0 ? ((int64_t)width * height) / n : 0;
  if (area > INT32_MAX) area = INT32_MAX;
  const int32_t s = tav_isqrt((int32_t)area);
  if (s > 3) {
    *side = s;
    *step = s > 8 ? minI(s >> 2, 8) : 2;
  } else {
    *side = 4;
    *step = 2;
  }
}

uint32_t tav_FeatPntList_select(tav_FeatPntList* list, const tav_Image* response, int32_t width,
                                int32_t height, int32_t side, int32_t step, int32_t n,
                                int32_t refine, int32_t scale) {
  if (!list || !response || side < 1 || n < 1) return TAV_E_INVALID_ARG;
  // The 64-bit counters cannot overflow when side is added near the largest image size. The grid
  // may hold more regions than n, and points beyond the list's capacity are refused before the
  // strongest are chosen.
  for (int64_t y = 0; y < height; y += side)
    for (int64_t x = 0; x < width; x += side) {
      const int32_t region[4] = {(int32_t)x, (int32_t)y, (int32_t)(x + side < width ? x + side : width),
                                 (int32_t)(y + side < height ? y + side : height)};
      tav_FeatPntList_addFeatPnt(list, region, response, step, refine, scale);
    }
  uint32_t st = tav_FeatPntList_strip(list, n);
  if (st != TAV_OK) return st;
  if (!refine) return TAV_OK;
  for (;;) {
    const int32_t c = list->count;
    if (c < 1 || c >= n) break;
    // strip has sorted the list, so splitting begins with the strongest points. The count may
    // reach n + 3 inside a split, and if it falls below c, the index check in tav_FeatPntList_div
    // rejects the remaining values of i.
    for (int32_t i = 0; i < c && list->count < n; ++i)
      tav_FeatPntList_div(list, i, response, step, scale);
    st = tav_FeatPntList_strip(list, n);
    if (st != TAV_OK) return st;
    // A round that leaves the count unchanged ends the refinement, for example when the regions
    // have become too small to split.
    if (list->count == c) break;
  }
  return TAV_OK;
}

uint32_t tav_calcFeatPntList(tav_FeatPntList* list, const tav_Image* source, int32_t n,
                             int32_t blockSize, int32_t refine, int32_t scale, int32_t window) {
  if (!list || !source || n < 0) return TAV_E_INVALID_ARG;
  // Emptied before the early return, so a small source or n = 0 succeeds with no points rather
  // than with old ones.
  list->count = 0;
  if (n == 0 || source->width < 24 || source->height < 24) return TAV_OK;
  int32_t side, step;
  tav_FeatPntList_geometry(source->width, source->height, n, &side, &step);
  tav_Image response;
  tav_construct_Image(&response, list->arena);
  uint32_t st = tav_calcFeatImage(&response, source, step, blockSize, window);
  if (st == TAV_OK)
    st = tav_FeatPntList_select(list, &response, source->width, source->height, side, step, n,
                                refine, scale);
  // Reached on failure too, so the scratch image does not outlive the call; the points hold copies
  // and no reference to it.
  releaseImage(&response);
  return st;
}

}  // extern "C"
