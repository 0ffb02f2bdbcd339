// The tiled canvas: rows of cells in a tree map keyed by cell y, cells created
// on demand within the clip rectangle and the maximum extent, the canvas and
// row locks, clearing and laying the canvas over an output image.
#include "velti_scope/canvas/tav_panorama4_image.h"

#include <cstdio>

#include "foundation/tav_memory.h"
#include "velti_scope/canvas/tav_panorama4_renderer.h"
#include "velti_scope/canvas/tav_panorama4_spin.h"

namespace {

// Largest cell side whose pixel counts still fit in 32 bits.
constexpr int32_t kMaxCellSide = 32768;

// Returns -1 for zero, negative numbers and anything that is not a power of two; 64 gives 6. The
// loop cannot shift too far, because the largest power of two in an int32_t is 1 << 30.
int32_t log2Exact(int32_t n) {
  if (n <= 0 || (n & (n - 1))) return -1;
  int32_t s = 0;
  while ((1 << s) < n) s++;
  return s;
}

// The box is half open, right and bottom excluded, so the all-zero box left by memClear counts as
// empty.
bool boundsEmpty(const int32_t* b) { return b[0] >= b[2] || b[1] >= b[3]; }

// The bounding cells grown to include cell (cx, cy).
void grownBounds(const int32_t* b, int32_t cx, int32_t cy, int32_t* out) {
  // An empty box is replaced, not extended; otherwise its zero corners would pull cell (0, 0) into
  // the extent. Cell (5, -2) alone gives {5, -2, 6, -1}, and adding cell (7, -2) then gives {5,
  // -2, 8, -1}.
  if (boundsEmpty(b)) {
    out[0] = cx, out[1] = cy, out[2] = cx + 1, out[3] = cy + 1;
    return;
  }
  out[0] = cx < b[0] ? cx : b[0];
  out[1] = cy < b[1] ? cy : b[1];
  out[2] = cx + 1 > b[2] ? cx + 1 : b[2];
  out[3] = cy + 1 > b[3] ? cy + 1 : b[3];
}

// An empty or inverted clip rectangle switches clipping off instead of refusing every cell.
bool clipOn(const tav_Panorama4Image* c) { return c->clip[0] < c->clip[2] && c->clip[1] < c->clip[3]; }

// The limit is in pixels and the box in cells, so the limit is rounded down to whole cells: 1000
// pixels with 64-pixel cells allow 15 columns. A limit of 0 or less means no limit.
bool tooWide(const tav_Panorama4Image* c, const int32_t* box) {
  return c->maxWidth > 0 && box[2] - box[0] > c->maxWidth >> c->shift;
}
bool tooHigh(const tav_Panorama4Image* c, const int32_t* box) {
  return c->maxHeight > 0 && box[3] - box[1] > c->maxHeight >> c->shift;
}

// The map stores row pointers, so the value handed out is the address of a pointer and is
// dereferenced once more. Null tells the caller to end its walk.
tav_Panorama4ImageCellIterator* rowOf(tav_TreeMapIterator* walk) {
  void* value = nullptr;
  if (tav_TreeMapIterator_next(walk, nullptr, &value) != 0 || !value) return nullptr;
  return *static_cast<tav_Panorama4ImageCellIterator**>(value);
}

}  // namespace

extern "C" {

// Keys are pixel rows shifted right by at least 3, since cell sides are multiples of 8. They stay
// within 2^28 of zero, so their difference fits in 32 bits.
int32_t tav_Panorama4Image_compareKey(const void* a, const void* b) {
  return tav_p4_add32(*static_cast<const int32_t*>(a), -*static_cast<const int32_t*>(b));
}

// The canvas is not usable yet: funcs stays null until init, and lookups, clear and setOutputImage
// answer TAV_E_INVALID_STATE while it is. The zeroed maximum width and height mean no limit.
uint32_t tav_construct_Panorama4Image(tav_Panorama4Image* c, tav_Environment* heap) {
  if (!c) return TAV_E_INVALID_ARG;
  tav_custom_memset(c, 0, sizeof(*c));
  c->heap = heap;
  c->clip[0] = c->clip[1] = -32768;
  c->clip[2] = c->clip[3] = 32768;
  uint32_t st = tav_construct_TreeMap(&c->rows, heap, sizeof(int32_t), sizeof(void*));
  st |= tav_TreeMap_setKeyFunc(&c->rows, nullptr, nullptr, nullptr, nullptr, tav_Panorama4Image_compareKey);
  st |= tav_construct_Panorama4BlockAllocator(&c->renderInfoAlloc, heap);
  st |= tav_construct_Panorama4BlockAllocator(&c->coverageAlloc, heap);
  st |= tav_construct_Panorama4BlockAllocator(&c->cellAlloc, heap);
  tav_AtomicInt32_init(&c->lock, 0);
  tav_AtomicInt32_init(&c->boundsLock, 0);
  return st;
}

uint32_t tav_destruct_Panorama4Image(tav_Panorama4Image* c) {
  if (!c) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4Image_memClear(c);
  st |= tav_destruct_TreeMap(&c->rows);
  st |= tav_destruct_Panorama4BlockAllocator(&c->renderInfoAlloc);
  st |= tav_destruct_Panorama4BlockAllocator(&c->coverageAlloc);
  st |= tav_destruct_Panorama4BlockAllocator(&c->cellAlloc);
  return st;
}

// Takes no lock and frees the rows that hold the row locks, so no other thread may use the canvas
// or keep a row or cell pointer across this call.
uint32_t tav_Panorama4Image_memClear(tav_Panorama4Image* c) {
  if (!c) return TAV_E_INVALID_ARG;
  uint32_t st = 0;
  tav_TreeMapIterator walk;
  st |= tav_TreeMap_iterator(&c->rows, &walk);
  while (tav_TreeMapIterator_hasNext(&walk)) {
    tav_Panorama4ImageCellIterator* row = rowOf(&walk);
    if (!row) break;
    tav_Panorama4ImageCellIterator_seek(row, TAV_P4ITER_START);
    // Pixel blocks are reached through the cells, so they must be freed before cellAlloc drops its
    // chunks below. With external pixels the planes point into the output image, which the canvas
    // does not own.
    if (!c->externalPixels)
      for (tav_Panorama4ImageCell* cell = row->cell; cell; cell = cell->next) {
        st |= tav_Heap2_free(c->heap, cell->planes[0]);
        cell->planes[0] = nullptr;
      }
    st |= tav_Heap2_free(c->heap, row);
  }
  st |= tav_TreeMap_clear(&c->rows);
  st |= tav_Panorama4BlockAllocator_freeAll(&c->renderInfoAlloc);
  st |= tav_Panorama4BlockAllocator_freeAll(&c->coverageAlloc);
  st |= tav_Panorama4BlockAllocator_freeAll(&c->cellAlloc);
  st |= tav_Heap2_free(c->heap, c->funcs);
  st |= tav_Heap2_free(c->heap, c->fullCoverage);
  c->funcs = nullptr;
  c->fullCoverage = nullptr;
  for (int32_t& b : c->bounds) b = 0;
  return st;
}

// Everything the canvas held is dropped first, even if the new side is then refused. After such a
// refusal funcs is null, so lookups fail before they could use the shift of -1.
uint32_t tav_Panorama4Image_init(tav_Panorama4Image* c, int32_t n, uint32_t format, uint32_t externalPixels) {
  if (!c) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4Image_memClear(c);
  c->cellSide = n;
  c->format = format;
  c->externalPixels = externalPixels;
  const int32_t L = log2Exact(n);
  // Sides that are no power of two, no multiple of 8 or too large for 32-bit
  // pixel counts are refused before anything is built.
  if (L < 0 || n % 8 != 0 || n > kMaxCellSide) {
    c->shift = -1;
    c->cellPixels = 0;
    return st | TAV_E_INVALID_ARG;
  }
  // The largest side allowed, 32768, gives 2^30 pixels, which still fits in int32_t.
  c->cellPixels = n * n;
  c->shift = L;
  c->funcs = static_cast<Panorama4ImageFuncTable*>(tav_Heap2_malloc(c->heap, sizeof(Panorama4ImageFuncTable)));
  if (!c->funcs) return st | TAV_E_NO_MEMORY;
  const uint32_t ft = tav_Panorama4ImageFunc_getFuncTable(c->funcs, (int32_t)format, -1);
  st |= ft;
  if (tav_failed(ft)) return st;
  uint32_t total = 0, bytes[3] = {0, 0, 0}, pitch[3] = {0, 0, 0};
  c->funcs->getPixelLayout(&c->pixelUnits, c->channels);
  c->funcs->getCellLayout(&total, bytes, pitch, n);
  c->cellBytes = total;
  for (int i = 0; i < 3; i++) c->planeBytes[i] = (int32_t)bytes[i], c->cellPitches[i] = (int32_t)pitch[i];
  st |= tav_TreeMap_clear(&c->rows);
  for (int32_t& b : c->bounds) b = 0;
  st |= tav_Panorama4BlockAllocator_init(&c->renderInfoAlloc, sizeof(tav_Panorama4ImageCellRenderInfo), 128, -1);
  st |= tav_Panorama4BlockAllocator_init(&c->coverageAlloc, (uint32_t)(n * n), 32, -1);
  st |= tav_Panorama4BlockAllocator_init(&c->cellAlloc, sizeof(tav_Panorama4ImageCell), 128, -1);
  c->fullCoverage = static_cast<uint8_t*>(tav_Heap2_malloc(c->heap, (uint32_t)(n * n)));
  if (!c->fullCoverage) return st | TAV_E_NO_MEMORY;
  tav_custom_memset(c->fullCoverage, 1, (uint32_t)(n * n));
  return st;
}

uint32_t tav_Panorama4Image_lock(tav_Panorama4Image* c) {
  if (!c) return TAV_E_INVALID_ARG;
  tav_p4_spinLock(&c->lock);
  return 0;
}

uint32_t tav_Panorama4Image_unlock(tav_Panorama4Image* c) {
  if (!c) return TAV_E_INVALID_ARG;
  tav_p4_spinUnlock(&c->lock);
  return 0;
}

// When a row comes back it is locked even if the returned status is a failure, so the caller must
// unlock whenever the pointer is not null. A missing row can come with status 0; the lookup value
// then tells why.
uint32_t tav_Panorama4Image_getCellIterator(tav_Panorama4Image* c, tav_Panorama4ImageCellIterator** out,
                                            uint32_t* lookup, int32_t x, int32_t y, uint32_t create) {
  if (!c || !out || !lookup) return TAV_E_INVALID_ARG;
  *out = nullptr;
  *lookup = TAV_P4LOOKUP_FOUND;
  if (!c->funcs) return TAV_E_INVALID_STATE;
  // The right shift rounds down for negative coordinates too: with 64-pixel cells, pixel -1 falls
  // in cell -1 and pixel 64 in cell 1.
  const int32_t L = c->shift, cy = y >> L, cx = x >> L;
  uint32_t st = 0;
  tav_p4_spinLock(&c->lock);
  void* found = tav_TreeMap_get(&c->rows, &cy);
  if (found) {
    tav_Panorama4ImageCellIterator* row = *static_cast<tav_Panorama4ImageCellIterator**>(found);
    // The row lock is taken while the canvas lock is still held, and the canvas lock is released
    // only at the end. Code that takes the canvas lock while holding a row lock could deadlock
    // with this.
    tav_p4_spinLock(&row->lock);
    st = tav_Panorama4ImageCellIterator_seek(row, cx);
    *out = row;
  } else if (!create) {
    *lookup = TAV_P4LOOKUP_ABSENT;
  } else if (clipOn(c) && (y < c->clip[1] || y >= c->clip[3])) {
    *lookup = TAV_P4LOOKUP_CLIPPED;
  } else {
    // This only tests the box that the new cell would produce. The bounds themselves grow in
    // getCell, when a cell is made, so a row without cells does not widen the extent.
    int32_t box[4];
    tav_p4_spinLock(&c->boundsLock);
    grownBounds(c->bounds, cx, cy, box);
    tav_p4_spinUnlock(&c->boundsLock);
    if (tooWide(c, box) || tooHigh(c, box)) {
      *lookup = TAV_P4LOOKUP_TOO_LARGE;
    } else {
      auto* row = static_cast<tav_Panorama4ImageCellIterator*>(
          tav_Heap2_malloc(c->heap, sizeof(tav_Panorama4ImageCellIterator)));
      if (!row) {
        st = TAV_E_NO_MEMORY;
      } else {
        tav_Panorama4ImageCellIterator_init(row, cy);
        tav_p4_spinLock(&row->lock);
        st = tav_TreeMap_put(&c->rows, &cy, &row);
        // The row can be freed while its own lock is held, because the canvas lock has kept it
        // hidden from other threads. The out pointer is still null then.
        if (tav_failed(st)) {
          tav_Heap2_free(c->heap, row);
        } else {
          st |= tav_Panorama4ImageCellIterator_seek(row, cx);
          *out = row;
        }
      }
    }
  }
  tav_p4_spinUnlock(&c->lock);
  return st;
}

uint32_t tav_Panorama4ImageCellIterator_getCell(tav_Panorama4ImageCellIterator* it, tav_Panorama4ImageCell** out,
                                                uint32_t* lookup, tav_Panorama4Image* c, uint32_t create) {
  if (!it || !out || !lookup || !c) return TAV_E_INVALID_ARG;
  *out = nullptr;
  *lookup = TAV_P4LOOKUP_FOUND;
  const int32_t L = c->shift, cx = it->currentX, cy = it->rowY;
  // The iterator may stand on a neighbour of the wanted cell, or on none if the row is empty. That
  // neighbour is the insertion point further down, so the seek must have left it next to column
  // cx.
  tav_Panorama4ImageCell* at = it->cell;
  if (at && at->x == cx) {
    *out = at;
    return 0;
  }
  if (!create) {
    *lookup = TAV_P4LOOKUP_ABSENT;
    return 0;
  }
  if (clipOn(c)) {
    // The test is on the cell's top-left pixel, not on its whole area: with a clip rectangle
    // starting at 10 and 64-pixel cells, cell 0 is refused although it reaches to pixel 63.
    const int64_t px = (int64_t)cx << L, py = (int64_t)cy << L;
    if (px < c->clip[0] || px >= c->clip[2] || py < c->clip[1] || py >= c->clip[3]) {
      *lookup = TAV_P4LOOKUP_CLIPPED;
      return 0;
    }
  }
  // The extent test and the growth of the bounding cells form one step, so
  // that creators in other rows lose no update.
  tav_p4_spinLock(&c->boundsLock);
  int32_t box[4];
  grownBounds(c->bounds, cx, cy, box);
  if (tooWide(c, box)) {
    tav_p4_spinUnlock(&c->boundsLock);
    *lookup = TAV_P4LOOKUP_TOO_LARGE;
    return 0;
  }
  for (int i = 0; i < 4; i++) c->bounds[i] = box[i];
  tav_p4_spinUnlock(&c->boundsLock);

  auto* cell = static_cast<tav_Panorama4ImageCell*>(tav_Panorama4BlockAllocator_alloc(&c->cellAlloc));
  // This failure shows only in the lookup value while the status is 0, so callers have to check
  // both, or test the cell pointer.
  if (!cell) {
    *lookup = TAV_P4LOOKUP_NO_MEMORY;
    return 0;
  }
  tav_Panorama4ImageCell_init(cell, cx, cy);
  // Cells of an external canvas have no pixels of their own; setOutputImage points their planes
  // into the image.
  if (!c->externalPixels) {
    const uint32_t st = tav_Panorama4ImageCell_allocateImage(cell, c);
    if (tav_failed(st)) {
      // A cell without its pixels must not join the row: drawing would
      // write through null planes.
      tav_Panorama4ImageCell_clearRenderInfo(cell, c);
      // The pixel block goes first, because handing the cell back writes the free-list link over
      // its first bytes.
      tav_Heap2_free(c->heap, cell->planes[0]);
      tav_Panorama4BlockAllocator_free(&c->cellAlloc, cell);
      *lookup = TAV_P4LOOKUP_NO_MEMORY;
      return st;
    }
  }
  if (at) {
    // The list stays sorted by x. With cells 2 and 5, the iterator on 5 and cx = 3, the new cell
    // gets next 5 and prev 2, and both neighbours are linked to it. The old at->prev must be used
    // before it is overwritten.
    if (at->x > cx) {
      cell->next = at;
      cell->prev = at->prev;
      if (at->prev) at->prev->next = cell;
      at->prev = cell;
    } else if (at->x < cx) {
      cell->prev = at;
      cell->next = at->next;
      if (at->next) at->next->prev = cell;
      at->next = cell;
    } else {
      fprintf(stderr, "%s:%d Unexpected error\n", "src/velti_scope/tav_panorama4_image", 824);
      return 0;
    }
  }
  // The iterator now stands on the new cell, so a second call at the same column finds it instead
  // of adding a duplicate.
  it->cell = cell;
  *out = cell;
  return 0;
}

uint32_t tav_Panorama4Image_getCell(tav_Panorama4Image* c, tav_Panorama4ImageCell** cell, uint32_t* lookup, int32_t x,
                                    int32_t y, uint32_t create) {
  if (!c || !cell || !lookup) return TAV_E_INVALID_ARG;
  *cell = nullptr;
  tav_Panorama4ImageCellIterator* row = nullptr;
  uint32_t st = tav_Panorama4Image_getCellIterator(c, &row, lookup, x, y, create);
  if (!row) return st;
  if (!tav_failed(st)) st |= tav_Panorama4ImageCellIterator_getCell(row, cell, lookup, c, create);
  if (tav_failed(st) || *lookup != TAV_P4LOOKUP_FOUND) *cell = nullptr;
  // Reached on success and failure alike, since the row arrived locked. The cell pointer outlives
  // the lock, so later changes to the cell are not guarded by it.
  tav_Panorama4ImageCellIterator_unlock(row);
  return st;
}

// Cells, rows and bounds are kept. Pixels are not touched here either: each cell gets a queued
// clear request, which takes effect when the cell is rendered.
uint32_t tav_Panorama4Image_clear(tav_Panorama4Image* c) {
  if (!c) return TAV_E_INVALID_ARG;
  if (!c->funcs) return TAV_E_INVALID_STATE;
  tav_p4_spinLock(&c->lock);
  // From here until the loop has reset them, the cells hold pointers into released chunks, so
  // nothing may render or queue work on this canvas meanwhile.
  uint32_t st = tav_Panorama4BlockAllocator_freeAll(&c->renderInfoAlloc);
  st |= tav_Panorama4BlockAllocator_freeAll(&c->coverageAlloc);
  tav_TreeMapIterator walk;
  st |= tav_TreeMap_iterator(&c->rows, &walk);
  while (!tav_failed(st) && tav_TreeMapIterator_hasNext(&walk)) {
    tav_Panorama4ImageCellIterator* row = rowOf(&walk);
    if (!row) break;
    tav_p4_spinLock(&row->lock);
    tav_Panorama4ImageCellIterator_seek(row, TAV_P4ITER_START);
    for (tav_Panorama4ImageCell* cell = row->cell; cell && !tav_failed(st); cell = cell->next) {
      cell->coveredCount = 0;
      cell->coverage = nullptr;
      for (uint32_t& m : cell->cornerMetric) m = TAV_P4CELL_NO_METRIC;
      // The old list head must be dropped before the push below, which would otherwise link the
      // new request to a released block.
      cell->renderInfos = nullptr;
      cell->flags = 0;
      st |= tav_Panorama4ImageCell_pushRenderInfo(cell, c, nullptr);
    }
    tav_p4_spinUnlock(&row->lock);
  }
  tav_p4_spinUnlock(&c->lock);
  return st;
}

uint32_t tav_Panorama4Image_setOutputImage(tav_Panorama4Image* c, tav_Image* image, int32_t originX, int32_t originY,
                                           uint32_t renderNow) {
  if (!c || !image || !image->plane0 || image->width < 0 || image->height < 0) return TAV_E_INVALID_ARG;
  if (!c->funcs) return TAV_E_INVALID_STATE;
  if (!c->externalPixels) return TAV_E_INVALID_STATE;
  // The cells are drawn with the canvas's kernels: the image must be of its
  // format, with every plane of it.
  if (image->format != c->format) return TAV_E_INVALID_ARG;
  const uint8_t* planes[3] = {image->plane0, image->plane1, image->plane2};
  for (int p = 0; p < 3 && c->channels[p]; p++)
    if (!planes[p]) return TAV_E_INVALID_ARG;
  const int32_t L = c->shift, n = c->cellSide;
  const int64_t ex = (int64_t)originX + image->width, ey = (int64_t)originY + image->height;
  // Leaves room for one more cell side beyond the image, so the rounded-up end below still fits in
  // 32 bits.
  if (ex + n > INT32_MAX || ey + n > INT32_MAX) return TAV_E_INVALID_ARG;
  // The cell range is half open. With originX = -10, width 100 and 64-pixel cells, cx0 is -1 and
  // cx1 is (90 + 63) >> 6 = 2, so columns -1, 0 and 1 cover canvas pixels -10 to 89.
  const int32_t cx0 = originX >> L, cx1 = (int32_t)((ex + n - 1) >> L);
  const int32_t cy0 = originY >> L, cy1 = (int32_t)((ey + n - 1) >> L);
  uint32_t st = 0;
  for (int32_t cy = cy0; cy < cy1; cy++) {
    tav_Panorama4ImageCellIterator* row = nullptr;
    uint32_t lookup = 0;
    const uint32_t rs = tav_Panorama4Image_getCellIterator(c, &row, &lookup, cx0 << L, cy << L, 1);
    st |= rs;
    // A row that is clipped or beyond the extent is passed over, and the rows after it are still
    // laid out.
    if (!row) continue;
    bool stop = false;
    for (int32_t cx = cx0; cx < cx1 && !stop; cx++) {
      tav_Panorama4ImageCell* cell = nullptr;
      const uint32_t cs = tav_Panorama4ImageCellIterator_getCell(row, &cell, &lookup, c, 1);
      st |= cs;
      if (cs != 0) {
        stop = true;
        break;
      }
      if (cell) {
        // Image coordinates of the cell's top-left pixel, negative when the cell begins left of or
        // above the image. In the example above, column -1 gives ix = -64 + 10 = -54.
        const int32_t ix = cx * n - originX, iy = cy * n - originY;
        c->funcs->getPixelAddress(cell->planes, image, ix, iy);
        cell->pitches[0] = image->pitch0;
        cell->pitches[1] = image->pitch1;
        cell->pitches[2] = image->pitch2;
        cell->coverage = nullptr;
        // Limits the cell to the pixels the image really has, in cell coordinates. For ix = -54
        // the valid columns are 54 to 63; for column 1, ix is 74 and they are 0 to 25.
        cell->validRect[0] = -ix > 0 ? -ix : 0;
        cell->validRect[1] = -iy > 0 ? -iy : 0;
        cell->validRect[2] = image->width - ix < n ? image->width - ix : n;
        cell->validRect[3] = image->height - iy < n ? image->height - iy : n;
        if (renderNow) {
          // The clear request goes to the head of the queue so that work already waiting is drawn
          // over it, not erased by it. The planes, pitches and valid rectangle must be set by now,
          // as rendering writes through them.
          uint32_t rst = tav_Panorama4ImageCell_pushFrontRenderInfo(cell, c, nullptr);
          if (!tav_failed(rst)) rst |= tav_Panorama4Renderer_renderAll(cell, nullptr, c, c->funcs);
          st |= rst;
          if (tav_failed(rst)) stop = true;
        }
      }
      // getCell works on the iterator's own column, so it must advance once per cx, also after a
      // clipped cell, or the planes would be set on the wrong cell.
      tav_Panorama4ImageCellIterator_next(row);
    }
    // The unlock comes before the test of stop, so a failed cell does not leave its row locked.
    tav_Panorama4ImageCellIterator_unlock(row);
    if (stop) break;
  }
  return st;
}

}  // extern "C"
