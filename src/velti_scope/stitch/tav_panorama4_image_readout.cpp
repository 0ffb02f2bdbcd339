/*
 * Measures a tiled canvas and copies it out. The two rectangle functions visit existing cells
 * through forRowCells and judge them by coveredCount; the copy walks rows and cells itself,
 * because it must also paint places where nothing exists. Such places go through blacken, which
 * wraps a piece of the output image in a temporary cell record from viewOver so that the canvas's
 * own clearing kernel can work on it. Successive copies are linked by the RENDERED flag kept in
 * the cells, which together with the cell mask lets unchanged tiles be skipped. The canvas must
 * have its function table first.
 */
#include "velti_scope/stitch/tav_panorama4_image_readout.h"

#include "foundation/tav_memory.h"
#include "foundation/tav_status.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/stitch/tav_panorama4_stitcher_internal.h"

using namespace tav_stitch;

namespace {

// Calls visit(cell) for every cell of row cy with x0 <= x < x1 under the
// row's lock; returns the lookup status (a missing row is no failure).
template <class Visit>
uint32_t forRowCells(tav_Panorama4Image* canvas, int32_t cy, int32_t x0, int32_t x1, Visit visit) {
  tav_Panorama4ImageCellIterator* it = nullptr;
  uint32_t lookup = 0;
  const uint32_t st =
      tav_Panorama4Image_getCellIterator(canvas, &it, &lookup, x0 * canvas->cellSide, cy * canvas->cellSide, 0);
  if (!it) return st;
  tav_Panorama4ImageCellIterator_seek(it, TAV_P4ITER_START);
  // Stopping at the first x at or past x1 relies on the row's list being sorted by ascending x.
  for (const tav_Panorama4ImageCell* c = it->cell; c && c->x < x1; c = c->next)
    if (c->x >= x0) visit(c);
  tav_Panorama4ImageCellIterator_unlock(it);
  return st;
}

// Null means there is no counter for this position: the map is optional and may be smaller than
// the output, so the result must be tested before use.
inline uint8_t* countByte(tav_Image* map, int32_t x, int32_t y) {
  if (!map || !map->plane0 || x < 0 || y < 0 || x >= map->width || y >= map->height) return nullptr;
  return map->plane0 + (intptr_t)y * map->pitch0 + x;
}

}  // namespace

namespace tav_stitch {

// Makes a cell record that borrows the image's pixels: the planes point at (x, y) inside the image
// and nothing is owned, so the view must not outlive the image. Fields not set here stay zero.
void viewOver(tav_Panorama4ImageCell* view, const Panorama4ImageFuncTable* funcs, tav_Image* image, int32_t x,
              int32_t y, const int32_t valid[4]) {
  tav_custom_memset(view, 0, sizeof(*view));
  funcs->getPixelAddress(view->planes, image, x, y);
  view->pitches[0] = image->pitch0;
  view->pitches[1] = image->pitch1;
  view->pitches[2] = image->pitch2;
  for (int i = 0; i < 4; ++i) view->validRect[i] = valid[i];
}

void blacken(const Panorama4ImageFuncTable* funcs, tav_Image* image, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || !funcs->getPixelAddress || !funcs->clearCell) return;
  tav_Panorama4ImageCell view;
  // The view's planes already start at (x, y), so its valid rectangle counts from 0.
  const int32_t valid[4] = {0, 0, w, h};
  viewOver(&view, funcs, image, x, y, valid);
  funcs->clearCell(&view, (int32_t)image->format);
}

}  // namespace tav_stitch

extern "C" {

uint32_t tav_Panorama4Image_getBoundingRect(tav_Panorama4Image* canvas, int32_t out[4]) {
  if (!canvas || !out) return TAV_E_INVALID_ARG;
  if (!canvas->funcs) return TAV_E_INVALID_STATE;
  const int32_t* b = canvas->bounds;
  const int32_t L = canvas->shift;
  // The minima start above the maxima, so minX > maxX after the walk means that no cell had
  // coverage.
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  uint32_t st = 0;
  for (int32_t cy = b[1]; cy < b[3]; ++cy)
    st |= forRowCells(canvas, cy, b[0], b[2], [&](const tav_Panorama4ImageCell* c) {
      if (!c->coveredCount) return;
      if (c->x < minX) minX = c->x;
      if (c->x > maxX) maxX = c->x;
      if (cy < minY) minY = cy;
      if (cy > maxY) maxY = cy;
    });
  if (minX > maxX) {
    out[0] = out[1] = out[2] = out[3] = 0;
  } else {
    // The + 1 makes the far edges exclusive: with shift 6, covered cells 2 to 4 give pixels 128 to
    // 320.
    out[0] = wshl(minX, L), out[1] = wshl(minY, L), out[2] = wshl(maxX + 1, L), out[3] = wshl(maxY + 1, L);
  }
  return st;
}

// Marks the full cells in a byte map, then grows rectangles through each of them: over a range of
// columns the height is the shortest full run above, plus the shortest below, plus the row itself.
// If no cell is full or the work memory is not obtained, best stays zero and the result is an
// empty rectangle at the top-left of the bounds.
uint32_t tav_Panorama4Image_getClippingRect(tav_Panorama4Image* canvas, int32_t out[4]) {
  if (!canvas || !out) return TAV_E_INVALID_ARG;
  if (!canvas->funcs) return TAV_E_INVALID_STATE;
  const int32_t* b = canvas->bounds;
  const int32_t L = canvas->shift;
  const int64_t W = (int64_t)b[2] - b[0], H = (int64_t)b[3] - b[1];
  int32_t best[4] = {0, 0, 0, 0};
  uint32_t st = 0;
  uint8_t* map = nullptr;
  int32_t* work = nullptr;
  // These limits keep both allocation sizes within 32 bits: W below 2^27 holds the four int32_t
  // work rows under 2^31 bytes.
  if (W > 0 && H > 0 && W * H < 0x40000000 && W < 0x8000000) {
    map = static_cast<uint8_t*>(tav_Heap2_malloc(canvas->heap, (uint32_t)(W * H)));
    work = static_cast<int32_t*>(tav_Heap2_malloc(canvas->heap, (uint32_t)(4 * W * sizeof(int32_t))));
  }
  if (map && work) {
    tav_custom_memset(map, 0, (uint32_t)(W * H));
    for (int32_t cy = b[1]; cy < b[3]; ++cy)
      st |= forRowCells(canvas, cy, b[0], b[2], [&](const tav_Panorama4ImageCell* c) {
        if (c->coveredCount == canvas->cellPixels) map[(cy - b[1]) * W + (c->x - b[0])] = 1;
      });
    int32_t *up = work, *down = work + W, *minUp = work + 2 * W, *minDown = work + 3 * W;
    auto full = [&](int64_t r, int64_t c) { return map[r * W + c] != 0; };
    int64_t bestArea = 0;
    for (int64_t r = 0; r < H; ++r) {
      for (int64_t c = 0; c < W; ++c) {
        // Each count builds on the one from the row before, so rows must be taken in order; at r =
        // 0 the short circuit keeps the unset work memory from being read.
        up[c] = r > 0 && full(r - 1, c) ? up[c] + 1 : 0;
        int32_t d = 0;
        while (r + 1 + d < H && full(r + 1 + d, c)) ++d;
        down[c] = d;
      }
      for (int64_t c = 0; c < W; ++c) {
        if (!full(r, c)) continue;
        minUp[c] = up[c], minDown[c] = down[c];
        int64_t left = c, right = c;  // the run's ends
        for (int64_t k = c - 1; k >= 0; --k) {
          if (!full(r, k)) {
            minUp[k] = minDown[k] = -1;
            break;
          }
          minUp[k] = minUp[k + 1] < up[k] ? minUp[k + 1] : up[k];
          minDown[k] = minDown[k + 1] < down[k] ? minDown[k + 1] : down[k];
          left = k;
        }
        for (int64_t k = c + 1; k < W; ++k) {
          if (!full(r, k)) {
            minUp[k] = minDown[k] = -1;
            break;
          }
          minUp[k] = minUp[k - 1] < up[k] ? minUp[k - 1] : up[k];
          minDown[k] = minDown[k - 1] < down[k] ? minDown[k - 1] : down[k];
          right = k;
        }
        for (int64_t l = c; l >= left; --l)
          for (int64_t e = c; e <= right; ++e) {
            // Both ranges meet at c, so the smaller of the two end values is the minimum over
            // columns l to e. Three columns with u = 1 and d = 2 make 3 * (1 + 2 + 1) = 12 cells.
            const int64_t u = minUp[l] < minUp[e] ? minUp[l] : minUp[e];
            const int64_t d = minDown[l] < minDown[e] ? minDown[l] : minDown[e];
            const int64_t area = (e + 1 - l) * (u + d + 1);
            if (area > bestArea) {
              bestArea = area;
              best[0] = (int32_t)l, best[1] = (int32_t)(r - u), best[2] = (int32_t)(e + 1),
              best[3] = (int32_t)(r + d + 1);
            }
          }
      }
    }
  }
  if (map) tav_Heap2_free(canvas->heap, map);
  if (work) tav_Heap2_free(canvas->heap, work);
  out[0] = wshl(best[0] + b[0], L), out[1] = wshl(best[1] + b[1], L);
  out[2] = wshl(best[2] + b[0], L), out[3] = wshl(best[3] + b[1], L);
  return st;
}

uint32_t tav_Panorama4Image_getImage(tav_Panorama4Image* canvas, tav_Image* out, const int32_t area[4],
                                     const int32_t origin[2], int32_t scale, tav_Image* countMap,
                                     tav_Panorama4BinaryImage* cellMask, tav_Panorama4BinaryImage* rowMask) {
  if (!canvas || !out || scale <= 0) return TAV_E_INVALID_ARG;
  if (!canvas->funcs) return TAV_E_INVALID_STATE;
  if (out->format != canvas->format) return TAV_E_INVALID_ARG;
  const Panorama4ImageFuncTable* f = canvas->funcs;
  const int32_t n = canvas->cellSide, L = canvas->shift;
  const int32_t a[4] = {area ? area[0] : 0, area ? area[1] : 0, area ? area[2] : out->width,
                        area ? area[3] : out->height};
  const int32_t ox = origin ? origin[0] : wshl(canvas->bounds[0], L);
  const int32_t oy = origin ? origin[1] : wshl(canvas->bounds[1], L);
  // Q15 reciprocal of the scale: 65536, two canvas pixels per output pixel, gives 16384, so canvas
  // pixels 64 to 128 past the origin become output 32 to 64.
  const int64_t inverse = 0x40000000 / scale;
  const int64_t aw = (int64_t)a[2] - a[0], ah = (int64_t)a[3] - a[1];
  const int64_t limU = (int64_t)out->width - a[0], limT = (int64_t)out->height - a[1];
  // Division truncates toward zero, so the range can begin a cell early: with n = 64 and origin
  // 100 it starts at 37 / 64 = 0, though pixel 100 lies in cell 1. The span of that extra cell
  // comes out empty and it is skipped.
  const int64_t cy0 = ((int64_t)oy + 1 - n) / n, cy1 = ((int64_t)oy + ((ah * scale) >> 15) + n - 1) / n;
  const int64_t cx0 = ((int64_t)ox + 1 - n) / n, cx1 = ((int64_t)ox + ((aw * scale) >> 15) + n - 1) / n;
  // Output span [lo, hi) of the cells from canvas pixel p0 to p1, relative to the area.
  auto span = [&](int64_t p0, int64_t p1, int64_t o, int64_t lim, int64_t* lo, int64_t* hi) {
    *lo = ((p0 - o) * inverse) >> 15;
    *hi = ((p1 - o) * inverse) >> 15;
    if (*lo < 0) *lo = 0;
    if (*hi > lim) *hi = lim;
    return *lo < *hi;
  };
  uint32_t st = 0;
  for (int64_t cy = cy0; cy < cy1; ++cy) {
    int64_t t0, t1;
    if (!span(cy * n, (cy + 1) * n, oy, limT, &t0, &t1)) continue;
    tav_Panorama4ImageCellIterator* it = nullptr;
    uint32_t lookup = 0;
    st |= tav_Panorama4Image_getCellIterator(canvas, &it, &lookup, (int32_t)(cx0 * n), (int32_t)(cy * n), 0);
    if (!it) {
      // Rounding t0 up gives a clipped first row its own mask index: with n = 64 and L = 6, rows
      // starting at t0 = 0, 28 and 92 use bits 0, 1 and 2.
      if (!getBit(rowMask, 0, (int32_t)((t0 + n - 1) >> L)))
        blacken(f, out, a[0], (int32_t)(a[1] + t0), (int32_t)limU, (int32_t)(t1 - t0));
      continue;
    }
    for (int64_t cx = cx0; cx < cx1; ++cx) {
      int64_t u0, u1;
      if (!span(cx * n, (cx + 1) * n, ox, limU, &u0, &u1)) continue;
      tav_Panorama4ImageCell* cell = nullptr;
      tav_Panorama4ImageCellIterator_seek(it, (int32_t)cx);
      tav_Panorama4ImageCellIterator_getCell(it, &cell, &lookup, canvas, 0);
      const int32_t mx = (int32_t)((u0 + n - 1) >> L), my = (int32_t)((t0 + n - 1) >> L);
      const bool masked = getBit(cellMask, mx, my);
      const int32_t rect[4] = {(int32_t)(a[0] + u0), (int32_t)(a[1] + t0), (int32_t)(a[0] + u1), (int32_t)(a[1] + t1)};
      if (cell && cell->state != TAV_P4CELL_EMPTY) {
        // Counted before the mask test, so a full cell whose copy is skipped still counts.
        if (cell->state == TAV_P4CELL_FULL)
          if (uint8_t* cnt = countByte(countMap, mx, my)) ++*cnt;
        if (masked && !(cell->flags & TAV_P4CELL_FLAG_RENDERED)) continue;  // unchanged since its copy
        // Where the first output pixel falls inside the cell. At scale 32768 with origin 10 and n
        // = 64, cell 0 starts at 10 and cell 1, with u0 = 54, at 10 + 54 - 64 = 0.
        const int32_t start[2] = {(int32_t)(ox + ((u0 * scale) >> 15) - cx * n),
                                  (int32_t)(oy + ((t0 * scale) >> 15) - cy * n)};
        f->copyCellToImageQ15(out, rect, cell, start, scale);
        // Clearing RENDERED while the row is still locked is what lets the next masked copy skip
        // this cell until the flag is set again.
        cell->flags = (cell->flags | TAV_P4CELL_FLAG_COPIED) & ~TAV_P4CELL_FLAG_RENDERED;
      } else if (!masked) {
        blacken(f, out, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
      }
    }
    tav_Panorama4ImageCellIterator_unlock(it);
  }
  return st;
}

}  // extern "C"
