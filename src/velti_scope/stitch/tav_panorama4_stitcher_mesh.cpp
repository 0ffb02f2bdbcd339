/*
 * Pushes one render info onto each canvas cell that a warped shot reaches, then renders or queues
 * the cell. walkGrid drives the work: map turns grid points into frame positions, CanvasRowCells
 * opens each canvas row and fetches its cells, and cellFn fills the info and passes the cell to
 * render or queueCell. With a pool, rendering is forked in batches and the last batch is still
 * unjoined on return. Without a frame nothing is pushed, and in render mode the cells are rendered
 * without a new info.
 */
#include "velti_scope/stitch/tav_panorama4_stitcher_mesh.h"

#include <cstddef>

#include "foundation/tav_memory.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/canvas/tav_panorama4_renderer.h"
#include "velti_scope/stitch/tav_panorama4_stitcher_internal.h"

using namespace tav_stitch;

namespace {

// Forks allowed between two joins within one call. The next render after that many joins the pool
// first and counts as fork 1 of a new batch.
constexpr int32_t kForksPerJoin = 769;

// Position in a reduced image of the frame point (Q15) x: (x >> 15) * size /
// frame size, clamped into the image.
inline int32_t reducedAt(int32_t q15, int32_t size, int32_t frameSize) {
  // Frame pixel 100 of 1600 in a map 64 wide gives 100 * 64 / 1600 = 4. Corners outside the frame
  // take the nearest border sample.
  const int64_t v = frameSize > 0 ? (int64_t)(q15 >> 15) * size / frameSize : 0;
  return (int32_t)(v < 0 ? 0 : (v >= size ? size - 1 : v));
}

}  // namespace

extern "C" {

uint32_t tav_Panorama4Stitcher_stitch2(tav_Panorama4Stitcher* st, const tav_Panorama4WarpMesh* mesh,
                                       tav_Image* frame, tav_Image* seamMask, tav_Image colourMaps[3],
                                       uint32_t withFrame, tav_ParallelExecutor* pool) {
  if (!st || !mesh || (withFrame && !frame)) return TAV_E_INVALID_ARG;
  if (!st->canvas || !st->canvas->funcs) return TAV_E_INVALID_STATE;
  if (seamMask && (!seamMask->plane0 || seamMask->width <= 0 || seamMask->height <= 0)) seamMask = nullptr;
  if (colourMaps && (!colourMaps[0].plane0 || colourMaps[0].width <= 0 || colourMaps[0].height <= 0))
    colourMaps = nullptr;
  tav_Panorama4Image* canvas = st->canvas;
  const int32_t n = canvas->cellSide, L = canvas->shift, s = st->projStep;
  st->newCellCount = 0;
  const int32_t* D = mesh->rect;
  // The range reaches past the mesh rectangle on both sides, whatever the sign of its edges. With
  // n = 64, edges 100 and 200 give X0 = 37 / 64 - 1 = -1 and X1 = 263 / 64 + 1 = 5, so cells -1 to
  // 4 are walked.
  const int32_t X0 = (D[0] + 1 - n) / n - 1, Y0 = (D[1] + 1 - n) / n - 1;
  const int32_t X1 = (D[2] + n - 1) / n + 1, Y1 = (D[3] + n - 1) / n + 1;
  if (X1 <= X0 || Y1 <= Y0) return TAV_OK;
  const int32_t fw = frame ? frame->width : st->width, fh = frame ? frame->height : st->height;

  // Grid points whose mesh value is missing lie in neither rectangle; a
  // flag byte of 2 marks them invalid.
  auto map = [&](int32_t gx, int32_t gy) {
    GridPoint p;
    int32_t valid = 0, x = 0, y = 0;
    tav_Panorama4WarpMesh_trans(mesh, &valid, &x, &y, wshl(gx, L), wshl(gy, L));
    if (!valid) {
      p.x = p.y = (int32_t)0xC0000000;
      p.inSrc = 0;
      p.inInner = 2;
      return p;
    }
    // Shifting by 9 takes 1/64 pixel to Q15, and s takes the reduced frame to full size: 640 is 10
    // reduced pixels, and 20 frame pixels when s is 2.
    return placedPoint(st, wmul(wshl(x, 9), s), wmul(wshl(y, 9), s));
  };
  CanvasRowCells rows{canvas, X0 * n};
  auto rowBegin = [&](int32_t cy, bool* use) { return rows.begin(cy * n, use); };
  auto rowEnd = [&](int32_t) { rows.end(); };
  int32_t forks = 0;
  auto render = [&](tav_Panorama4ImageCell* cell) -> uint32_t {
    if (!pool) return tav_Panorama4Renderer_renderAll(cell, nullptr, canvas, &st->funcs);
    uint32_t r = TAV_OK;
    if (forks < kForksPerJoin) {
      ++forks;
    } else {
      forks = 1;
      r |= tav_ParallelExecutor_join(pool);
      if (tav_failed(r)) return r;
    }
    const tav_Panorama4RendererRenderAllArg arg = {cell, nullptr, canvas, &st->funcs};
    return r | tav_ParallelExecutor_fork(pool, tav_Panorama4RendererRenderAllArg_run, &arg, sizeof(arg));
  };
  auto cellFn = [&](int32_t cx, int32_t, const GridPoint* c) -> uint32_t {
    const int k = c[0].inSrc + c[1].inSrc + c[2].inSrc + c[3].inSrc;
    if (k == 0) return 0;
    // Must come before rows.cell, which tests inInner for non-zero and would count the marker 2 as
    // a hit on the inner rectangle.
    for (int j = 0; j < 4; ++j)
      if (c[j].inInner == 2) return 0;
    tav_Panorama4ImageCell* cell = nullptr;
    uint32_t lookup = 0;
    if (const uint32_t r = rows.cell(cx, c, &cell, &lookup)) return r;
    if (!withFrame) {
      if (st->queueMode == TAV_STITCH_QUEUE_RENDER && cell) return render(cell);
      return 0;
    }
    // Only a lack of memory ends the walk; a cell missing for another reason is skipped.
    if (!cell) return lookup == TAV_P4LOOKUP_NO_MEMORY ? (uint32_t)TAV_E_NO_MEMORY : 0u;
    // Set after rows.cell, whose new-area count tests this flag. A cell only partly in the source
    // rectangle stays unflagged and can count again in a later stitch.
    if (k == 4) cell->flags |= TAV_P4CELL_FLAG_INSIDE;
    tav_Panorama4ImageCellRenderInfo info;
    tav_custom_memset(&info, 0, sizeof(info));
    for (int j = 0; j < 4; ++j) {
      info.corners[2 * j] = c[j].x;
      info.corners[2 * j + 1] = c[j].y;
      if (seamMask) {
        const int32_t mx = reducedAt(c[j].x, seamMask->width, fw), my = reducedAt(c[j].y, seamMask->height, fh);
        info.weights[j] = seamMask->plane0[(size_t)my * seamMask->pitch0 + mx];
      } else {
        info.weights[j] = 32;
      }
      if (colourMaps) {
        // The position is worked out from map 0 and used for all three, so the maps must share one
        // size.
        const int32_t mx = reducedAt(c[j].x, colourMaps[0].width, fw);
        const int32_t my = reducedAt(c[j].y, colourMaps[0].height, fh);
        for (int ch = 0; ch < 3; ++ch)
          info.colorOffsets[3 * j + ch] =
              reinterpret_cast<const int32_t*>(colourMaps[ch].plane0 + (size_t)my * colourMaps[ch].pitch0)[mx];
      }
    }
    info.colorFlag = colourMaps ? 1u : 0u;
    uint32_t cs = tav_Panorama4ImageCellRenderInfo_initImage(&info, frame);
    for (int i = 0; i < 4; ++i) info.srcRect[i] = st->srcRect[i];
    cs |= tav_Panorama4ImageCell_pushRenderInfo(cell, canvas, &info);
    if (tav_failed(cs)) return cs;
    switch (st->queueMode) {
      case TAV_STITCH_QUEUE_RENDER:
        return render(cell);
      default:
        return tav_stitch::queueCell(st, cell, canvas);
    }
  };
  const uint32_t status = walkGrid(st->heap, X0, Y0, X1, Y1, map, rowBegin, cellFn, rowEnd);
  // Stored even when the walk failed, so it then counts only the cells reached before the failure.
  st->newCellCount = rows.newCells;
  return status;
}

}  // extern "C"
