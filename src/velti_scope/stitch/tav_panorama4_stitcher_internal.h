// Pieces shared by the stitcher's sources: the projector of a frame, the walk
// over a grid of cell corners, and bits of the cell masks.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "foundation/tav_status.h"
#include "velti_scope/canvas/tav_panorama4_binary_image.h"
#include "velti_scope/projection/tav_panorama4_projector.h"
#include "velti_scope/stitch/tav_panorama4_stitcher.h"

namespace tav_stitch {

inline int32_t wmul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
inline int32_t wshl(int32_t a, int s) { return (int32_t)((uint32_t)a << s); }

// The projector of a frame of the stitcher: type, frame reduced by s, the
// motion brought to the reduced frame.
struct FrameProjector {
  FrameProjector(const tav_Panorama4Stitcher* st, const tav_Mvec8Real* motion);
  ~FrameProjector() { tav_destruct_Panorama4Projector(&p); }
  FrameProjector(const FrameProjector&) = delete;
  FrameProjector& operator=(const FrameProjector&) = delete;
  tav_Panorama4Projector p;
  uint32_t status;
};

// A grid point: its frame position (Q15, 0xC0000000 when unmapped) and
// whether it lies in the source and in the inner rectangle.
struct GridPoint {
  int32_t x, y;
  uint8_t inSrc, inInner;
};

// A cell that has just received a render info, for the queue modes other
// than drawing at once: deferred cells go on the pending list of their state,
// the coverage mode only marks whether the cell will be covered, then drops
// its render infos.
uint32_t queueCell(tav_Panorama4Stitcher* st, tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas);

// The canvas cells under a walk of grid cells, row by row: the row's cell
// iterator is opened when a row begins (x0, y in canvas pixels) and unlocked
// when it ends; cell() fetches the cell under grid cell cx, creating it when
// missing, and counts the cells the inner rectangle reaches for the first
// time. Shared by the frame stitcher and the mesh stitcher.
struct CanvasRowCells {
  tav_Panorama4Image* canvas;
  int32_t x0;
  int32_t newCells = 0;
  tav_Panorama4ImageCellIterator* it = nullptr;

  uint32_t begin(int32_t y, bool* use) {
    uint32_t lookup = 0;
    const uint32_t r = tav_Panorama4Image_getCellIterator(canvas, &it, &lookup, x0, y, 1);
    *use = it != nullptr;
    return r;
  }
  void end() { tav_Panorama4ImageCellIterator_unlock(it); }
  // Non-zero (with the error bit) when the iterator fails.
  uint32_t cell(int32_t cx, const GridPoint* c, tav_Panorama4ImageCell** cell, uint32_t* lookup) {
    tav_Panorama4ImageCellIterator_seek(it, cx);
    const uint32_t r = tav_Panorama4ImageCellIterator_getCell(it, cell, lookup, canvas, 1);
    if (r) return r | TAV_ERROR;
    const bool inner = c[0].inInner || c[1].inInner || c[2].inInner || c[3].inInner;
    if (inner && (!*cell || !((*cell)->flags & TAV_P4CELL_FLAG_INSIDE))) ++newCells;
    return 0;
  }
};

inline bool inRect(const int32_t r[4], int32_t x, int32_t y) {
  const int64_t q = 32768;
  return r[0] * q <= x && x < r[2] * q && r[1] * q <= y && y < r[3] * q;
}

// A grid point at frame position (x, y), placed in the stitcher's source and
// inner rectangles.
inline GridPoint placedPoint(const tav_Panorama4Stitcher* st, int32_t x, int32_t y) {
  GridPoint p;
  p.x = x;
  p.y = y;
  p.inSrc = inRect(st->srcRect, x, y);
  p.inInner = inRect(st->innerRect, x, y);
  return p;
}

// Walks the cells (cx, cy), X0 <= cx < X1, Y0 <= cy < Y1, row by row; every
// grid point is mapped once. rowBegin(cy, &use) starts a row (use false: its
// cells are skipped, its lower grid points still mapped); cell(cx, cy, c)
// gets the corners top-left, top-right, bottom-left, bottom-right; rowEnd(cy)
// closes a row that was begun. A failing status ends the walk.
template <class Map, class RowBegin, class Cell, class RowEnd>
uint32_t walkGrid(tav_Heap2* heap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, Map map, RowBegin rowBegin,
                  Cell cell, RowEnd rowEnd) {
  const int64_t count = (int64_t)X1 - X0 + 1;
  if (count * (int64_t)sizeof(GridPoint) > 0x7FFFFFF0) return TAV_E_NO_MEMORY;
  auto* row = static_cast<GridPoint*>(tav_Heap2_malloc(heap, (uint32_t)(count * sizeof(GridPoint))));
  if (!row) return TAV_E_NO_MEMORY;
  for (int32_t gx = X0; gx <= X1; ++gx) row[gx - X0] = map(gx, Y0);
  uint32_t st = 0;
  for (int32_t cy = Y0; cy < Y1 && !tav_failed(st); ++cy) {
    bool use = false;
    st |= rowBegin(cy, &use);
    if (tav_failed(st)) break;
    GridPoint corners[4];
    GridPoint bl = map(X0, cy + 1);
    for (int32_t cx = X0; cx < X1; ++cx) {
      GridPoint br = map(cx + 1, cy + 1);
      corners[0] = row[cx - X0];
      corners[1] = row[cx - X0 + 1];
      corners[2] = bl;
      corners[3] = br;
      row[cx - X0] = bl;
      bl = br;
      if (use && !tav_failed(st)) st |= cell(cx, cy, corners);
    }
    row[X1 - X0] = bl;
    if (use) rowEnd(cy);
  }
  tav_Heap2_free(heap, row);
  return st;
}

// Bit (x, y) of a binary image; bits outside it read as 0 and are not written.
inline bool getBit(const tav_Panorama4BinaryImage* b, int32_t x, int32_t y) {
  if (!b || !b->bits || x < 0 || y < 0 || x >= b->width || y >= b->height) return false;
  return (b->bits[(int64_t)y * b->wordsPerRow + (x >> 5)] >> (x & 31)) & 1u;
}
inline void setBit(tav_Panorama4BinaryImage* b, int32_t x, int32_t y, bool v) {
  if (!b || !b->bits || x < 0 || y < 0 || x >= b->width || y >= b->height) return;
  uint32_t& w = b->bits[(int64_t)y * b->wordsPerRow + (x >> 5)];
  w = v ? (w | (1u << (x & 31))) : (w & ~(1u << (x & 31)));
}

// A cell record laid over a rectangle of an image: planes at the image
// position (x, y), the image's pitches, valid rectangle {vx0, vy0, vx1, vy1}.
void viewOver(tav_Panorama4ImageCell* view, const Panorama4ImageFuncTable* funcs, tav_Image* image, int32_t x,
              int32_t y, const int32_t valid[4]);
// Blackens w by h pixels of the image from (x, y) through slots 2 and 3.
void blacken(const Panorama4ImageFuncTable* funcs, tav_Image* image, int32_t x, int32_t y, int32_t w, int32_t h);

}  // namespace tav_stitch
