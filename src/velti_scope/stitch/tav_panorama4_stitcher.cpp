// The stitcher: frames to render infos, the pending lists and their partial
// rendering, and the alpha value calculator that weighs each cell corner.
#include "velti_scope/stitch/tav_panorama4_stitcher.h"

#include <initializer_list>

#include "foundation/tav_memory.h"
#include "foundation/tav_raw_double.h"
#include "foundation/tav_tree_map.h"
#include "softgyro/tav_softgyro_util.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/canvas/tav_panorama4_renderer.h"
#include "velti_scope/stitch/tav_panorama4_stitcher_internal.h"

using namespace tav_stitch;

namespace {

constexpr double kPi = 3.141592653589793;
// Marker in x for a canvas point that has no place in the frame; compare before doing arithmetic
// on it.
constexpr int32_t kUnmapped = (int32_t)0xC0000000;
constexpr int32_t kFar = 0x8000000;  // metrics and offsets beyond this hold no frame / no point

// Negating as unsigned keeps INT32_MIN defined: it gives 2^31, which still compares as larger than
// kFar.
inline uint32_t uabs(int32_t v) { return v < 0 ? 0u - (uint32_t)v : (uint32_t)v; }
inline int32_t clampWeight(int32_t v) { return v < -256 ? -256 : (v > 256 ? 256 : v); }

// A double to i32, truncated; NaN and values out of range give 0 (a turn of
// no width disables the wrap).
inline int32_t toInt32(double v) {
  // Written as a negated range test because NaN fails both comparisons and so lands here too,
  // before a cast that would be undefined for it.
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return (int32_t)v;
}

// The offset among v - W, v and v + W with the smallest magnitude (v on ties,
// then v - W), as i32.
inline int32_t wrapOffset(int64_t v, int64_t turn) {
  // With a turn of 360, an offset of 350 becomes -10. The strict comparisons below keep v on ties,
  // so a zero turn leaves it as it was.
  int64_t best = v;
  auto mag = [](int64_t a) { return a < 0 ? -a : a; };
  if (mag(v - turn) < mag(best)) best = v - turn;
  if (mag(v + turn) < mag(best)) best = v + turn;
  // The 64-bit result is saturated, not cut, so a far offset keeps its sign.
  if (best > INT32_MAX) best = INT32_MAX;
  if (best < INT32_MIN) best = INT32_MIN;
  return (int32_t)best;
}

// The two i32 metric words of corner j of a cell.
inline uint32_t* metricOf(tav_Panorama4ImageCell* cell, int j) { return &cell->cornerMetric[2 * j]; }

}  // namespace

namespace tav_stitch {

// Decides what happens to a cell that has just received a render info when it is not rendered at
// once. Deferred cells wait for stitchPartial; coverage mode draws nothing and just records
// whether the cell would be filled.
uint32_t queueCell(tav_Panorama4Stitcher* st, tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas) {
  switch (st->queueMode) {
    case TAV_STITCH_QUEUE_DEFER: {
      auto* node = static_cast<tav_Panorama4StitcherNode*>(tav_Panorama4BlockAllocator_alloc(&st->nodeAlloc));
      // Failing before the flag is set keeps QUEUED from appearing on a cell that is on no list.
      if (!node) return TAV_E_NO_MEMORY;
      cell->flags |= TAV_P4CELL_FLAG_QUEUED;
      // Cells that are not yet full go to pendingA, which stitchPartial empties first, so holes
      // are filled before finished cells are refined. Nodes are pushed at the head, so the newest
      // is taken first.
      tav_Panorama4StitcherNode** list = cell->state < TAV_P4CELL_FULL ? &st->pendingA : &st->pendingB;
      node->cell = cell;
      node->next = *list;
      *list = node;
      return 0;
    }
    case TAV_STITCH_QUEUE_COVERAGE: {
      for (const tav_Panorama4ImageCellRenderInfo* ri = cell->renderInfos; ri; ri = ri->next) {
        int32_t type = 0;
        tav_Panorama4Renderer_getRenderType(&type, cell, canvas, ri, &st->funcs);
        // One render info with no corner outside is enough to call the whole cell covered, which
        // is the value getClippingRect looks for. The infos are dropped afterwards in either case.
        if (type != TAV_P4RT_CLEAR && !(type & TAV_P4RT_CORNER_OUTSIDE)) {
          cell->coveredCount = canvas->cellPixels;
          break;
        }
      }
      return tav_Panorama4ImageCell_clearRenderInfo(cell, canvas);
    }
    default:
      return 0;
  }
}


// Sets up a projector for a frame reduced by projStep, so the motion is rescaled by the same step
// and points must be divided by it on the way in. init must have run, since it makes the step at
// least 1. Callers check status before using p.
FrameProjector::FrameProjector(const tav_Panorama4Stitcher* st, const tav_Mvec8Real* motion) {
  status = tav_construct_Panorama4Projector(&p, st->heap);
  const int32_t s = st->projStep;
  status |= tav_Panorama4Projector_init(&p, (int32_t)st->projType, st->width / s, st->height / s, st->aov);
  tav_Mvec8Real scaled;
  status |= tav_SoftGyroUtil_similarTransform(&scaled, motion, nullptr, 1, (double)s);
  if (p.impl) status |= tav_Panorama4Projector_setMvec(&p, &scaled);
}

}  // namespace tav_stitch

extern "C" {

// ---- alpha value calculator -----------------------------------------------------

uint32_t tav_construct_Panorama4AlphaValueCalculator(tav_Panorama4AlphaValueCalculator* calc, tav_Environment* heap) {
  if (!calc) return TAV_E_INVALID_ARG;
  tav_custom_memset(calc, 0, sizeof(*calc));
  calc->heap = heap;
  return TAV_OK;
}

uint32_t tav_destruct_Panorama4AlphaValueCalculator(tav_Panorama4AlphaValueCalculator* calc) {
  return calc ? TAV_OK : TAV_E_INVALID_ARG;
}

uint32_t tav_Panorama4AlphaValueCalculator_init(tav_Panorama4AlphaValueCalculator* calc, int32_t width, int32_t height,
                                                uint32_t mode) {
  if (!calc) return TAV_E_INVALID_ARG;
  calc->width = width;
  calc->height = height;
  calc->mode = mode;
  // 2^18 over the side, with the side held to at least 1 against division by zero; calc takes the
  // 18 bits off again.
  calc->xScale = 0x40000 / (width > 1 ? width : 1);
  calc->yScale = 0x40000 / (height > 1 ? height : 1);
  return TAV_OK;
}

uint32_t tav_Panorama4AlphaValueCalculator_calc(tav_Panorama4AlphaValueCalculator* calc, int32_t* weight,
                                                uint32_t metric[2], int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                                                int32_t c0, int32_t c1) {
  if (!calc || !weight || !metric) return TAV_E_INVALID_ARG;
  const uint32_t mode = calc->mode;
  // A constant weight that leaves the stored metric alone, so no frame ever takes over the corner
  // in this mode.
  if (mode == 3) {
    *weight = 32;
    return TAV_OK;
  }
  const int32_t a = dx >> 12, b = dy >> 12;  // mode 0: canvas offset in 1/8 pixels
  // Starting from the caller's weight means that a mode not handled below passes it through;
  // stitch supplies 0.
  int32_t m = 0, q = 0, raw = *weight;
  if (mode == 0) {
    // Both offsets lead to the same corner, so their difference is the vector between the two
    // frame centres, and e below is its length.
    const int32_t ex = a - c0, ey = b - c1;
    int32_t sq = (int32_t)((uint32_t)ex * (uint32_t)ex + (uint32_t)ey * (uint32_t)ey);
    // A negative sum of squares means it wrapped, and the largest value is used instead.
    const int32_t e = tav_isqrt(sq < 0 ? INT32_MAX : sq);
    const int32_t held = (int32_t)((uint32_t)c0 * (uint32_t)c0 + (uint32_t)c1 * (uint32_t)c1);
    const int32_t own = (int32_t)((uint32_t)a * (uint32_t)a + (uint32_t)b * (uint32_t)b);
    // Positive when the new frame's centre is nearer to the corner, and about four per pixel of
    // distance from the line midway between the centres. Held (80, 0) against own (16, 0) gives e
    // = 64 and 2 * (6400 - 256) / 513 = 23, for a corner 6 pixels past that line. The + 1 avoids
    // dividing by zero when the centres coincide.
    raw = (int32_t)(2u * (uint32_t)(held - own)) / (8 * e + 1);
  } else if (mode == 1 || mode == 2) {
    // Distance from the frame's centre relative to its size, 0 at the centre and 1024 at an edge:
    // for width 1024, xScale is 256 and sx = 512 * 32768, so (sx >> 4) * 256 is 2^28, and shifting
    // by 18 leaves 1024.
    const uint32_t mx = uabs(wmul(sx >> 4, calc->xScale)) >> 18, my = uabs(wmul(sy >> 4, calc->yScale)) >> 18;
    m = (int32_t)(mx > my ? mx : my);
    if (mode == 1) {
      // Smaller m wins: held 900 against a new 100 gives 800 >> 3 = 100. A lead of less than 8
      // shifts to 0 and does not change the holder.
      raw = clampWeight((c0 - m) >> 3);
    } else {
      // Squaring makes the weight steeper near the border: an edge gives 128 * 128 = 16384,
      // against 1024 for the linear form.
      q = (m >> 3) * (m >> 3);
      raw = clampWeight((c0 - q) >> 5);
    }
  } else if (mode == 4) {
    raw = 128;
  }
  bool update;
  // Tested ahead of the new point's own range, so the first frame to reach an unheld corner takes
  // it whatever its raw weight is.
  if (uabs(c0) > (uint32_t)kFar || uabs(c1) > (uint32_t)kFar) {  // no frame holds the corner
    *weight = 128;
    update = true;
  } else if (uabs(sx) > (uint32_t)kFar || uabs(sy) > (uint32_t)kFar ||
             (mode == 0 ? (uabs(a) > (uint32_t)kFar || uabs(b) > (uint32_t)kFar)
                        : (uabs(dx) > (uint32_t)kFar || uabs(dy) > (uint32_t)kFar))) {
    *weight = -128;  // an unmappable or absurd point
    update = false;
  } else {
    *weight = raw;
    // Only a strictly positive weight moves the corner to the new frame; on a draw the holder
    // keeps it.
    update = raw > 0;
  }
  if (update) {
    // The metric is stored in the unit of the current mode and comes back as c0 and c1 for the
    // next frame, so metrics kept from another mode would be compared in the wrong unit.
    switch (mode) {
      case 0:
        metric[0] = (uint32_t)a, metric[1] = (uint32_t)b;
        break;
      case 1:
        metric[0] = (uint32_t)m, metric[1] = 0;
        break;
      case 2:
        metric[0] = (uint32_t)q, metric[1] = 0;
        break;
      case 4:
        metric[0] = metric[1] = 0;
        break;
      default:
        break;
    }
  }
  return TAV_OK;
}

// ---- lifecycle ---------------------------------------------------------------------

uint32_t tav_construct_Panorama4Stitcher(tav_Panorama4Stitcher* st, tav_Environment* heap) {
  if (!st) return TAV_E_INVALID_ARG;
  // Zeroed rectangles and step count as unset for init, which fills in defaults; values written
  // between construct and init are kept when they are usable.
  tav_custom_memset(st, 0, sizeof(*st));
  st->heap = heap;
  uint32_t s = tav_construct_Panorama4BlockAllocator(&st->nodeAlloc, heap);
  s |= tav_construct_Panorama4AlphaValueCalculator(&st->alpha, heap);
  return s;
}

uint32_t tav_Panorama4Stitcher_clear(tav_Panorama4Stitcher* st) {
  if (!st) return TAV_E_INVALID_ARG;
  // The pending lists are made of nodes from this allocator, so both heads must be dropped
  // together with the memory.
  uint32_t s = tav_Panorama4BlockAllocator_freeAll(&st->nodeAlloc);
  st->pendingA = st->pendingB = nullptr;
  return s;
}

uint32_t tav_Panorama4Stitcher_memClear(tav_Panorama4Stitcher* st) { return tav_Panorama4Stitcher_clear(st); }

uint32_t tav_destruct_Panorama4Stitcher(tav_Panorama4Stitcher* st) {
  if (!st) return TAV_E_INVALID_ARG;
  // The nodes are released while their allocator still exists.
  uint32_t s = tav_Panorama4Stitcher_memClear(st);
  s |= tav_destruct_Panorama4BlockAllocator(&st->nodeAlloc);
  s |= tav_destruct_Panorama4AlphaValueCalculator(&st->alpha);
  return s;
}

uint32_t tav_Panorama4Stitcher_init(tav_Panorama4Stitcher* st, uint32_t projectionType, tav_Panorama4Image* canvas,
                                    int32_t w, int32_t h, uint32_t queueMode, uint32_t alphaMode, int32_t kernelMode,
                                    double angleOfView) {
  if (!st || !canvas) return TAV_E_INVALID_ARG;
  uint32_t s = tav_Panorama4Stitcher_memClear(st);
  st->projType = projectionType;
  st->canvas = canvas;
  st->width = w;
  st->height = h;
  st->queueMode = queueMode;
  st->aov = angleOfView;
  int32_t* r = st->srcRect;
  // An empty rectangle means the whole frame. One filled in by an earlier init counts as set, so
  // it survives a later init with another w and h.
  if (r[2] <= r[0] || r[3] <= r[1]) r[0] = 0, r[1] = 0, r[2] = w, r[3] = h;
  r = st->innerRect;
  if (r[2] <= r[0] || r[3] <= r[1]) r[0] = 0, r[1] = 0, r[2] = w, r[3] = h;
  // The step is used as a divisor throughout, so 0 must not remain.
  if (st->projStep < 1) st->projStep = 1;
  s |= tav_Panorama4ImageFunc_getFuncTable(&st->funcs, (int32_t)canvas->format, kernelMode);
  s |= tav_Panorama4BlockAllocator_init(&st->nodeAlloc, sizeof(tav_Panorama4StitcherNode), 128, -1);
  s |= tav_Panorama4AlphaValueCalculator_init(&st->alpha, w, h, alphaMode);
  return s;
}

// ---- stitching ---------------------------------------------------------------------

uint32_t tav_Panorama4Stitcher_stitch(tav_Panorama4Stitcher* st, tav_Image* frame, const tav_Mvec8Real* motion,
                                      uint32_t withFrame) {
  if (!st || !motion || (withFrame && !frame)) return TAV_E_INVALID_ARG;
  if (!st->canvas || !st->canvas->funcs) return TAV_E_INVALID_STATE;
  tav_Panorama4Image* canvas = st->canvas;
  const int32_t n = canvas->cellSide, L = canvas->shift, s = st->projStep, w = st->width, h = st->height;
  st->newCellCount = 0;
  FrameProjector fp(st, motion);
  uint32_t status = fp.status;
  if (tav_failed(status)) return status;
  tav_Panorama4Projector* proj = &fp.p;

  int32_t F[2];
  // The frame's centre on the canvas in Q15, from which the corner offsets are measured. The input
  // is half the reduced size: w = 4000 with s = 4 gives 500 pixels, shifted by 15.
  status |= tav_Panorama4Projector_invTransF32(proj, &F[0], &F[1], (int32_t)(((int64_t)w << 15) / (2 * s)),
                                               (int32_t)(((int64_t)h << 15) / (2 * s)));
  const double d = tav_RawDouble_sqrt((double)w * w + (double)h * h);
  const double t = tav_RawDouble_tan(st->aov * kPi / 180.0 * 0.5);
  // Canvas width of a full turn: 2 pi times the focal length d / (2t), with the angle of view
  // taken across the diagonal. A 3000 by 4000 frame at 90 degrees has d = 5000 and t = 1, giving
  // 15707 pixels, then Q15.
  const int64_t turn = (int64_t)toInt32(2.0 * d * kPi / (2.0 * t)) * 32768;

  const int32_t rect[4] = {st->srcRect[0] / s, st->srcRect[1] / s, st->srcRect[2] / s, st->srcRect[3] / s};
  int32_t B[4];
  status |= tav_Panorama4Projector_getBoundingRect(proj, B, rect, n);
  if (tav_failed(status)) return status;
  // Pixels to cells with a spare cell on each side, so rounding cannot lose an edge: with n = 64,
  // B[0] = 100 and B[2] = 300 give cells -1 up to 6. Spare cells fall out in cellFn when no corner
  // is in the source.
  const int32_t X0 = (B[0] + 1 - n) / n - 1, Y0 = (B[1] + 1 - n) / n - 1;
  const int32_t X1 = (B[2] + n - 1) / n + 1, Y1 = (B[3] + n - 1) / n + 1;
  if (X1 <= X0 || Y1 <= Y0) return status;

  auto map = [&](int32_t gx, int32_t gy) {
    int32_t x = 0, y = 0;
    tav_Panorama4Projector_transF32(proj, &x, &y, wshl(gx, L + 15), wshl(gy, L + 15));
    // The marker is left unscaled, because a step above 1 would turn it into an ordinary-looking
    // coordinate.
    if (x != kUnmapped) x = wmul(x, s), y = wmul(y, s);
    return placedPoint(st, x, y);
  };
  CanvasRowCells rows{canvas, X0 * n};
  auto rowBegin = [&](int32_t cy, bool* use) { return rows.begin(cy * n, use); };
  auto rowEnd = [&](int32_t) { rows.end(); };
  auto cellFn = [&](int32_t cx, int32_t cy, const GridPoint* c) -> uint32_t {
    const int k = c[0].inSrc + c[1].inSrc + c[2].inSrc + c[3].inSrc;
    if (k == 0) return 0;
    tav_Panorama4ImageCell* cell = nullptr;
    uint32_t lookup = 0;
    if (const uint32_t r = rows.cell(cx, c, &cell, &lookup)) return r;
    // Without a frame the walk adds no render info; in render mode it draws what the cells under
    // this motion already hold, and otherwise does nothing.
    if (!withFrame) {
      if (st->queueMode == TAV_STITCH_QUEUE_RENDER && cell)
        return tav_Panorama4Renderer_renderAll(cell, nullptr, canvas, &st->funcs);
      return 0;
    }
    // A missing cell is an error only when memory ran out; for other reasons the walk goes on
    // without it.
    if (!cell) return lookup == TAV_P4LOOKUP_NO_MEMORY ? TAV_E_NO_MEMORY : 0;
    if (k == 4) cell->flags |= TAV_P4CELL_FLAG_INSIDE;
    tav_Panorama4ImageCellRenderInfo info;
    tav_custom_memset(&info, 0, sizeof(info));
    uint32_t cs = 0;
    for (int j = 0; j < 4; ++j) {
      info.corners[2 * j] = c[j].x;
      info.corners[2 * j + 1] = c[j].y;
      // Bit 0 of j steps right and bit 1 steps down, so j = 3 is the bottom-right corner. The cast
      // comes first so that the Q15 product is formed in 64 bits.
      const int64_t px = (int64_t)(cx + (j & 1)) * n * 32768, py = (int64_t)(cy + (j >> 1)) * n * 32768;
      // Taking the shorter way round lets a frame across the panorama's seam be measured from its
      // near side.
      const int32_t dx = wrapOffset(px - F[0], turn), dy = wrapOffset(py - F[1], turn);
      uint32_t* metric = metricOf(cell, j);
      // w * 16384 is half the width in Q15, so sx and sy are counted from the frame's centre. The
      // old metric is passed by value as well, since calc may overwrite it through the pointer.
      cs |= tav_Panorama4AlphaValueCalculator_calc(
          &st->alpha, &info.weights[j], metric, (int32_t)((int64_t)c[j].x - (int64_t)w * 16384),
          (int32_t)((int64_t)c[j].y - (int64_t)h * 16384), dx, dy, (int32_t)metric[0], (int32_t)metric[1]);
    }
    cs |= tav_Panorama4ImageCellRenderInfo_initImage(&info, frame);
    for (int i = 0; i < 4; ++i) info.srcRect[i] = st->srcRect[i];
    cs |= tav_Panorama4ImageCell_pushRenderInfo(cell, canvas, &info);
    if (tav_failed(cs)) return cs;
    switch (st->queueMode) {
      case TAV_STITCH_QUEUE_RENDER:
        return tav_Panorama4Renderer_renderAll(cell, nullptr, canvas, &st->funcs);
      default:
        return tav_stitch::queueCell(st, cell, canvas);
    }
  };
  status |= walkGrid(st->heap, X0, Y0, X1, Y1, map, rowBegin, cellFn, rowEnd);
  // Written even when the walk fails, so the count covers the cells made up to that point.
  st->newCellCount = rows.newCells;
  return status;
}

uint32_t tav_Panorama4Stitcher_stitchAll(tav_Panorama4Stitcher* st) {
  if (!st) return TAV_E_INVALID_ARG;
  if (!st->canvas || !st->canvas->funcs) return TAV_E_INVALID_STATE;
  tav_Panorama4Image* canvas = st->canvas;
  const int32_t n = canvas->cellSide;
  const int32_t* b = canvas->bounds;
  uint32_t status = 0;
  for (int32_t cy = b[1]; cy < b[3]; ++cy) {
    tav_Panorama4ImageCellIterator* it = nullptr;
    uint32_t lookup = 0;
    status |= tav_Panorama4Image_getCellIterator(canvas, &it, &lookup, b[0] * n, cy * n, 0);
    // Here a row missing inside the bounds is an error, and returning is fine because no row lock
    // was obtained.
    if (!it) return status | TAV_E_INVALID_STATE;
    for (int32_t cx = b[0]; cx < b[2] && !tav_failed(status); ++cx) {
      tav_Panorama4ImageCell* cell = nullptr;
      tav_Panorama4ImageCellIterator_seek(it, cx);
      status |= tav_Panorama4ImageCellIterator_getCell(it, &cell, &lookup, canvas, 0);
      if (cell) status |= tav_Panorama4Renderer_renderAll(cell, nullptr, canvas, &st->funcs);
    }
    // Unlocking comes before the failure test, so an error leaves no row locked.
    tav_Panorama4ImageCellIterator_unlock(it);
    if (tav_failed(status)) break;
  }
  return status;
}

// Renders queued cells under the canvas lock until the budget is spent; a negative budget means no
// limit and 0 renders nothing. A cell is finished once begun, so with a budget of 5, cells that
// walk 3 and then 4 infos both complete and leave 0.
uint32_t tav_Panorama4Stitcher_stitchPartial(tav_Panorama4Stitcher* st, int32_t budget) {
  if (!st) return TAV_E_INVALID_ARG;
  if (!st->canvas) return TAV_E_INVALID_STATE;
  tav_Panorama4Image* canvas = st->canvas;
  tav_Panorama4Image_lock(canvas);
  if (st->queueMode == TAV_STITCH_QUEUE_RENDER) {
    tav_Panorama4Image_unlock(canvas);
    return 0;
  }
  for (tav_Panorama4StitcherNode** list : {&st->pendingA, &st->pendingB}) {
    while (*list && budget != 0) {
      tav_Panorama4StitcherNode* node = *list;
      *list = node->next;
      tav_Panorama4ImageCell* cell = node->cell;
      // A cell can be queued once per frame, so an earlier node may have used up its infos; such a
      // node costs no budget.
      if (!cell || !cell->renderInfos) continue;
      uint32_t walked = 0;
      uint32_t r = tav_Panorama4Renderer_renderAll(cell, &walked, canvas, &st->funcs);
      if (tav_failed(r)) {
        tav_Panorama4Image_unlock(canvas);
        return r;
      }
      if (budget > 0) budget = (int64_t)budget > (int64_t)walked ? budget - (int32_t)walked : 0;
    }
  }
  tav_Panorama4Image_unlock(canvas);
  return 0;
}

// Marks cells that were never queued as empty, which makes getImage paint them black. Pixels,
// metrics and coverage are not touched. The canvas lock is taken before the row locks and held for
// the whole walk.
uint32_t tav_Panorama4Stitcher_clearDust(tav_Panorama4Stitcher* st) {
  if (!st) return TAV_E_INVALID_ARG;
  if (!st->canvas) return TAV_E_INVALID_STATE;
  tav_Panorama4Image* canvas = st->canvas;
  tav_Panorama4Image_lock(canvas);
  tav_TreeMapIterator walk;
  uint32_t status = tav_TreeMap_iterator(&canvas->rows, &walk);
  while (!tav_failed(status) && tav_TreeMapIterator_hasNext(&walk)) {
    void *key = nullptr, *value = nullptr;
    status |= tav_TreeMapIterator_next(&walk, &key, &value);
    if (!value) continue;
    // The tree stores the address of a row pointer, hence the extra dereference.
    tav_Panorama4ImageCellIterator* row = *static_cast<tav_Panorama4ImageCellIterator**>(value);
    tav_Panorama4ImageCellIterator_lock(row);
    tav_Panorama4ImageCellIterator_seek(row, TAV_P4ITER_START);
    for (tav_Panorama4ImageCell* c = row->cell; c; c = c->next)
      if (!(c->flags & TAV_P4CELL_FLAG_QUEUED)) c->state = TAV_P4CELL_EMPTY;
    tav_Panorama4ImageCellIterator_unlock(row);
  }
  tav_Panorama4Image_unlock(canvas);
  return status;
}

// Projects without looking up or locking a cell; the canvas is needed just for its cell side.
uint32_t tav_Panorama4Stitcher_getBoundaryRect(tav_Panorama4Stitcher* st, int32_t out[4], const tav_Mvec8Real* motion,
                                               const int32_t rect[4]) {
  if (!st || !out || !motion || !rect) return TAV_E_INVALID_ARG;
  if (!st->canvas) return TAV_E_INVALID_STATE;
  FrameProjector fp(st, motion);
  if (tav_failed(fp.status)) return fp.status;
  return fp.status | tav_Panorama4Projector_getBoundingRect(&fp.p, out, rect, st->canvas->cellSide);
}

// Follows a frame point to the canvas and then to a picture that starts at origin. Unlike in
// getImage, scale is a plain divisor and not Q15: canvas x 100 with origin 20 and scale 4 gives
// 20. Fractions are cut toward zero.
uint32_t tav_Panorama4Stitcher_transform(tav_Panorama4Stitcher* st, int32_t* outX, int32_t* outY, int32_t, int32_t,
                                         const int32_t origin[2], const tav_Mvec8Real* motion, int32_t x, int32_t y,
                                         int32_t scale) {
  if (!st || !outX || !outY || !origin || !motion || scale == 0) return TAV_E_INVALID_ARG;
  FrameProjector fp(st, motion);
  if (tav_failed(fp.status)) return fp.status;
  const int32_t s = st->projStep;
  int32_t cx, cy;
  // Shifting before dividing keeps the fraction: x = 5 with a step of 2 becomes 81920, which is
  // 2.5 in Q15.
  uint32_t status = fp.status | tav_Panorama4Projector_invTransF32(&fp.p, &cx, &cy, (int32_t)(((int64_t)x << 15) / s),
                                                                   (int32_t)(((int64_t)y << 15) / s));
  *outX = toInt32((cx / 32768.0 - origin[0]) / scale);
  *outY = toInt32((cy / 32768.0 - origin[1]) / scale);
  return status;
}

}  // extern "C"
