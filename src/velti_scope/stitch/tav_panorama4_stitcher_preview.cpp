// The stitcher's preview drawing: the canvas copied into the preview at an
// integer reduction step (incrementally through cell masks), the live frame
// laid over it half-transparently, and the frame's outline.
#include "foundation/tav_memory.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/canvas/tav_panorama4_renderer.h"
#include "velti_scope/stitch/tav_panorama4_stitcher_internal.h"

using namespace tav_stitch;

namespace {

// What the projector returns for a point it cannot map. Read as Q15 it is -32768 pixels, which
// lies left of a source rectangle that starts at 0 or later.
constexpr int32_t kUnmapped = (int32_t)0xC0000000;

// Budgets of a partial preview refresh; null for a whole one.
struct Budgets {
  // Each counts down as its kind of work is done. At 0 that work is put off: the mask bit is left
  // as it was, so a later call finds the cell or row again.
  uint32_t rowClears, cellClears, cellCopies;
};

// A set mask bit means the preview already shows that canvas cell or empty row. Bits are set only
// when there is a budget; a whole refresh reads the masks but leaves them unchanged.
uint32_t copyToPreview(tav_Panorama4Stitcher* st, tav_Image* preview, tav_Image* countMap, const int32_t origin[2],
                       int32_t step, tav_Panorama4BinaryImage* cellMask, tav_Panorama4BinaryImage* rowMask,
                       Budgets* budget) {
  if (!st || !preview || !origin || step < 1) return TAV_E_INVALID_ARG;
  if (!st->canvas || !st->canvas->funcs) return TAV_E_INVALID_STATE;
  tav_Panorama4Image* canvas = st->canvas;
  const Panorama4ImageFuncTable* f = &st->funcs;
  const int32_t n = canvas->cellSide, L = canvas->shift, pw = preview->width, ph = preview->height;
  // Both edges of a cell come from multiples of the same product, so neighbours meet without a
  // gap. With n = 64 and step 3 it is 10922 * 64 = 699008, and the cells cover 0 to 21, 21 to 42
  // and 42 to 63.
  const int64_t advance = (int64_t)(32768 / step) * n;  // preview Q15 pixels per canvas cell
  // Rounded up so that a partly visible last cell is visited. A preview 100 wide at step 1 with n
  // = 64 visits cells 0, 1 and 2; cell 2 starts at 128 and is dropped by the left >= right test.
  const int64_t spanX = (int64_t)step * pw + n - 1, spanY = (int64_t)step * ph + n - 1;
  uint32_t status = 0;
  for (int64_t j = 0; j * n < spanY && !tav_failed(status); ++j) {
    int32_t top = (int32_t)((j * advance) >> 15), bottom = (int32_t)(((j + 1) * advance) >> 15);
    if (bottom > ph) bottom = ph;
    tav_Panorama4ImageCellIterator* it = nullptr;
    uint32_t lookup = 0;
    status |= tav_Panorama4Image_getCellIterator(canvas, &it, &lookup, origin[0], (int32_t)(origin[1] + j * n), 0);
    if (tav_failed(status)) break;
    // No iterator means the canvas has no cells in this row, so the whole strip is blackened at
    // once and remembered by a single row bit.
    if (!it) {
      if (getBit(rowMask, 0, (int32_t)j)) continue;
      if (budget) {
        if (!budget->rowClears) continue;
        --budget->rowClears;
        setBit(rowMask, 0, (int32_t)j, true);
      }
      blacken(f, preview, 0, top, pw, bottom - top);
      continue;
    }
    // The iterator advances in the loop header so that each continue below keeps it in step with
    // i.
    for (int64_t i = 0; i * n < spanX; ++i, tav_Panorama4ImageCellIterator_next(it)) {
      int32_t left = (int32_t)((i * advance) >> 15), right = (int32_t)(((i + 1) * advance) >> 15);
      if (right > pw) right = pw;
      if (left >= right || top >= bottom) continue;
      tav_Panorama4ImageCell* cell = nullptr;
      tav_Panorama4ImageCellIterator_getCell(it, &cell, &lookup, canvas, 0);
      const bool masked = getBit(cellMask, (int32_t)i, (int32_t)j);
      const int32_t rect[4] = {left, top, right, bottom};
      if (cell && cell->state != TAV_P4CELL_EMPTY) {
        // This also skips the count below, so drawImage will not take the preview cell for
        // complete.
        if (budget && !budget->cellCopies) continue;  // passed over entirely
        // Counts the full canvas cells under each preview cell, before the unchanged test so that
        // cells not copied again count too. At step 2 a finished preview cell reaches 4. The
        // counts are only added to, so the caller must supply a zeroed map.
        if (cell->state == TAV_P4CELL_FULL && countMap && countMap->plane0) {
          const int32_t mx = left >> L, my = top >> L;
          if (mx < countMap->width && my < countMap->height) ++countMap->plane0[(intptr_t)my * countMap->pitch0 + mx];
        }
        if (masked && !(cell->flags & TAV_P4CELL_FLAG_RENDERED)) continue;  // unchanged since its copy
        if (budget) {
          --budget->cellCopies;
          setBit(cellMask, (int32_t)i, (int32_t)j, true);
        }
        f->copyCellToImage(preview, rect, cell, step);
        // Clearing RENDERED after the copy is what lets the masked test above skip the cell until
        // it is rendered again.
        cell->flags = (cell->flags | TAV_P4CELL_FLAG_COPIED) & ~TAV_P4CELL_FLAG_RENDERED;
      } else if (!masked) {
        // Blackened cells use the same mask bit as copied ones. When such a cell later gains
        // content, its RENDERED flag gets it past the set bit.
        if (budget) {
          if (!budget->cellClears) continue;
          --budget->cellClears;
          setBit(cellMask, (int32_t)i, (int32_t)j, true);
        }
        blacken(f, preview, left, top, right - left, bottom - top);
      }
    }
    tav_Panorama4ImageCellIterator_unlock(it);
  }
  return status;
}

// Canvas point (Q15) to preview pixel for the reduction step.
inline int32_t toPreview(int32_t c, int32_t origin, int32_t step) {
  // Q15 less 10 bits leaves 5 fraction bits, and 256 / step adds 8, hence the final shift by 13.
  // At step 2, 300 canvas pixels give 9600 * 128 >> 13 = 150. Shifting down first keeps the
  // product within 32 bits.
  return wmul((int32_t)((uint32_t)c - ((uint32_t)origin << 15)) >> 10, 256 / step) >> 13;
}

}  // namespace

extern "C" {

uint32_t tav_Panorama4Stitcher_getImage(tav_Panorama4Stitcher* st, tav_Image* preview, tav_Image* countMap,
                                        const int32_t origin[2], int32_t step, tav_Panorama4BinaryImage* cellMask,
                                        tav_Panorama4BinaryImage* rowMask) {
  return copyToPreview(st, preview, countMap, origin, step, cellMask, rowMask, nullptr);
}

uint32_t tav_Panorama4Stitcher_getImagePartial(tav_Panorama4Stitcher* st, tav_Image* preview, tav_Image* countMap,
                                               const int32_t origin[2], int32_t step,
                                               tav_Panorama4BinaryImage* cellMask, tav_Panorama4BinaryImage* rowMask,
                                               uint32_t rowClears, uint32_t cellClears, uint32_t cellCopies) {
  // Without masks each call would spend its budget on the same first cells and never get further.
  if (!cellMask || !rowMask) return TAV_E_INVALID_ARG;
  Budgets b = {rowClears, cellClears, cellCopies};
  return copyToPreview(st, preview, countMap, origin, step, cellMask, rowMask, &b);
}

// Blends the frame straight into the preview planes, one preview cell of n by n pixels at a time,
// by laying a temporary cell record over them. The count map has to come from a canvas copy made
// with the same origin and step.
uint32_t tav_Panorama4Stitcher_drawImage(tav_Panorama4Stitcher* st, tav_Image* preview, const int32_t origin[2],
                                         tav_Image* frame, const tav_Mvec8Real* motion, int32_t alpha, int32_t step,
                                         tav_Image* countMap, int32_t frameScale, tav_Panorama4BinaryImage* cellMask,
                                         tav_Panorama4BinaryImage* rowMask) {
  if (!st || !preview || !origin || !frame || !motion || step < 1) return TAV_E_INVALID_ARG;
  if (!st->canvas || !st->canvas->funcs) return TAV_E_INVALID_STATE;
  tav_Panorama4Image* canvas = st->canvas;
  const int32_t n = canvas->cellSide, L = canvas->shift, s = st->projStep;
  FrameProjector fp(st, motion);
  uint32_t status = fp.status;
  if (tav_failed(status)) return status;
  const int32_t rect[4] = {st->srcRect[0] / s, st->srcRect[1] / s, st->srcRect[2] / s, st->srcRect[3] / s};
  int32_t B[4];
  status |= tav_Panorama4Projector_getBoundingRect(&fp.p, B, rect, n);
  if (tav_failed(status)) return status;
  auto cellOf = [&](int32_t v, int32_t o, int32_t round) { return (int32_t)((((int64_t)v - o) / step + round) >> L); };
  // With n = 64, step 2 and origin 0, canvas columns 300 to 900 become 150 to 450, so PX0 = 150 >>
  // 6 = 2 and PX1 = (450 + 63) >> 6 = 8.
  int32_t PX0 = cellOf(B[0], origin[0], 0), PY0 = cellOf(B[1], origin[1], 0);
  int32_t PX1 = cellOf(B[2], origin[0], n - 1), PY1 = cellOf(B[3], origin[1], n - 1);
  if (PX0 < 0) PX0 = 0;
  if (PY0 < 0) PY0 = 0;
  // Preview cells past the preview would lay views outside its planes.
  const int32_t cellsX = (preview->width + n - 1) >> L, cellsY = (preview->height + n - 1) >> L;
  if (PX1 > cellsX) PX1 = cellsX;
  if (PY1 > cellsY) PY1 = cellsY;
  // The blend below spoils what the preview shows, so the canvas cells beneath it lose their bits
  // and the next refresh restores them. A preview cell spans step by step canvas cells, with one
  // more cleared around the area: at step 2, PX0 = 2 and PX1 = 8 clear columns 3 to 16.
  if (cellMask) {
    const int64_t mx0 = (int64_t)step * PX0 - 1, mx1 = (int64_t)step * PX1 + 1;
    const int64_t my0 = (int64_t)step * PY0 - 1, my1 = (int64_t)step * PY1 + 1;
    for (int64_t y = my0 < 0 ? 0 : my0; y < my1 && y < cellMask->height; ++y) {
      for (int64_t x = mx0 < 0 ? 0 : mx0; x < mx1 && x < cellMask->width; ++x)
        setBit(cellMask, (int32_t)x, (int32_t)y, false);
      setBit(rowMask, 0, (int32_t)y, false);
    }
  }
  if (PX1 <= PX0 || PY1 <= PY0) return status;

  int32_t srcRect[4];
  for (int i = 0; i < 4; ++i) srcRect[i] = wmul(st->srcRect[i], frameScale);
  // Takes projector positions to pixels of the given frame, which has frameScale pixels per
  // stitcher pixel. With s = 4 and frameScale 2, position 10 becomes 80.
  const int32_t scale = wmul(s, frameScale);
  auto map = [&](int32_t gx, int32_t gy) {
    GridPoint p;
    const int32_t cx = (int32_t)((uint32_t)origin[0] + (uint32_t)gx * (uint32_t)n * (uint32_t)step);
    const int32_t cy = (int32_t)((uint32_t)origin[1] + (uint32_t)gy * (uint32_t)n * (uint32_t)step);
    tav_Panorama4Projector_transF32(&fp.p, &p.x, &p.y, wshl(cx, 15), wshl(cy, 15));
    // The unmapped marker must not be scaled: times 4 it would wrap to 0 and pass for the frame's
    // top-left corner.
    if (p.x != kUnmapped) p.x = wmul(p.x, scale), p.y = wmul(p.y, scale);
    p.inSrc = inRect(srcRect, p.x, p.y);
    p.inInner = 0;
    return p;
  };
  auto rowBegin = [](int32_t, bool* use) {
    *use = true;
    return 0u;
  };
  auto rowEnd = [](int32_t) {};
  const int32_t complete = step * step;
  auto cellFn = [&](int32_t gx, int32_t gy, const GridPoint* c) -> uint32_t {
    if (!(c[0].inSrc || c[1].inSrc || c[2].inSrc || c[3].inSrc)) return 0;
    // Here the finished canvas hides the live frame, which is drawn only where full cells are
    // still lacking.
    if (countMap && countMap->plane0 && gx < countMap->width && gy < countMap->height &&
        countMap->plane0[(intptr_t)gy * countMap->pitch0 + gx] == complete)
      return 0;
    tav_Panorama4ImageCell view;
    const int32_t px = gx * n, py = gy * n;
    // Clips the cell to the preview: at width 100 with px = 64, only 36 columns are valid.
    const int32_t valid[4] = {px < 0 ? -px : 0, py < 0 ? -py : 0, n < preview->width - px ? n : preview->width - px,
                              n < preview->height - py ? n : preview->height - py};
    tav_Panorama4ImageCell_init(&view, gx, gy);
    st->funcs.getPixelAddress(view.planes, preview, px, py);
    view.pitches[0] = preview->pitch0, view.pitches[1] = preview->pitch1, view.pitches[2] = preview->pitch2;
    for (int i = 0; i < 4; ++i) view.validRect[i] = valid[i];
    // Declares every pixel covered, because the preview already holds canvas pixels or black there
    // for the frame to mix with.
    view.coveredCount = canvas->cellPixels;
    view.coverage = canvas->fullCoverage;
    tav_Panorama4ImageCellRenderInfo info;
    tav_custom_memset(&info, 0, sizeof(info));
    for (int j = 0; j < 4; ++j) {
      info.corners[2 * j] = c[j].x;
      info.corners[2 * j + 1] = c[j].y;
      // Brings alpha to the scale of the corner weights: 128 becomes 32, the half blend.
      info.weights[j] = alpha >> 2;
    }
    uint32_t r = tav_Panorama4ImageCellRenderInfo_initImage(&info, frame);
    for (int i = 0; i < 4; ++i) info.srcRect[i] = srcRect[i];
    return r | tav_Panorama4Renderer_blend(&view, canvas, &info, &st->funcs);
  };
  status |= walkGrid(st->heap, PX0, PY0, PX1, PY1, map, rowBegin, cellFn, rowEnd);
  return status;
}

// Works the opposite way to drawImage: points of the reduced source rectangle are projected onto
// the canvas, then brought to preview pixels. Errors gather in status while drawing goes on.
uint32_t tav_Panorama4Stitcher_drawFrame(tav_Panorama4Stitcher* st, tav_Image* preview, const int32_t origin[2],
                                         const tav_Mvec8Real* motion, int32_t step, int32_t, int32_t,
                                         const uint8_t colour[3]) {
  if (!st || !preview || !origin || !motion || step < 1) return TAV_E_INVALID_ARG;
  if (!st->canvas || !st->funcs.drawLine) return TAV_E_INVALID_STATE;
  const uint8_t c0 = colour ? colour[0] : 255, c1 = colour ? colour[1] : 128, c2 = colour ? colour[2] : 128;
  const int32_t n = st->canvas->cellSide, s = st->projStep;
  FrameProjector fp(st, motion);
  uint32_t status = fp.status;
  if (tav_failed(status)) return status;
  const int32_t X0 = st->srcRect[0] / s, Y0 = st->srcRect[1] / s, X1 = st->srcRect[2] / s, Y1 = st->srcRect[3] / s;
  auto point = [&](int32_t fx, int32_t fy, int32_t* px, int32_t* py) {
    int32_t cx, cy;
    status |= tav_Panorama4Projector_invTransF32(&fp.p, &cx, &cy, fx, fy);
    *px = toPreview(cx, origin[0], step);
    *py = toPreview(cy, origin[1], step);
  };
  auto line = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    status |= st->funcs.drawLine(preview, ax, ay, bx, by, c0, c1, c2);
  };
  int32_t px, py;
  // A shift of 14 instead of 15 halves the sum, giving the centre in Q15: edges 0 and 160 give
  // pixel 80.
  point(wshl(X0 + X1, 14), wshl(Y0 + Y1, 14), &px, &py);
  line(px - 5, py, px + 5, py);
  line(px, py - 5, px, py + 5);
  // An edge from (ax, ay) along (dx, dy) in steps of n, the far end clamped.
  auto edge = [&](bool alongX, int32_t fixed) {
    const int32_t from = alongX ? X0 : Y0, to = alongX ? X1 : Y1;
    int32_t lx = 0, ly = 0;
    bool first = true;
    // Edges are drawn in short pieces because the projection can bend them. Running on to to + n
    // makes the last point land on to - 1: from 0 to 160 with n = 64 the points are 0, 64, 128 and
    // 159.
    for (int64_t v = from; v < (int64_t)to + n; v += n) {
      const int32_t at = (int32_t)(v < to - 1 ? v : to - 1);
      int32_t qx, qy;
      if (alongX)
        point(wshl(at, 15), wshl(fixed, 15), &qx, &qy);
      else
        point(wshl(fixed, 15), wshl(at, 15), &qx, &qy);
      if (!first) line(lx, ly, qx, qy);
      lx = qx, ly = qy, first = false;
    }
  };
  edge(true, Y0);
  // The rectangle's far edges are exclusive, so its last row and column lie at Y1 - 1 and X1 - 1.
  edge(true, Y1 - 1);
  edge(false, X0);
  edge(false, X1 - 1);
  return status;
}

}  // extern "C"
