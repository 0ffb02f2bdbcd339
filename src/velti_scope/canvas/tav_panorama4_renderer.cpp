// The renderer of queued render infos: render type, kernel slot, coverage
// bookkeeping, and the two passes of renderAll (find the last render info that
// overwrites the whole cell, then draw from there).
#include "velti_scope/canvas/tav_panorama4_renderer.h"

#include "foundation/tav_memory.h"
#include "velti_scope/canvas/tav_panorama4_image.h"

namespace {

// Draws a cell's queued render infos and keeps its record of which pixels are covered. Each info
// is first reduced to a type number from its weights, its corners and the cell's state; the type
// selects a slot, and the slot a kernel from the function table. blend does this for one info,
// while renderAll runs it over the queue, starting at the last info that hides all earlier ones,
// and then empties the queue. A cell's coverage is either null, a block of its own or the canvas's
// shared full block, and coveredCount has to agree with it.
bool cornerInside(const int32_t* r, int32_t x, int32_t y) {
  // The products need 64 bits: 65536 * 32768 is already 2^31, one more than int32_t holds.
  const int64_t q = 32768;
  return r[0] * q <= x && x < r[2] * q - TAV_P4_SAMPLING_MARGIN && r[1] * q <= y && y < r[3] * q - TAV_P4_SAMPLING_MARGIN;
}

enum Slot { kNone, kClear, kOpaque, kOpaqueClipped, kAlpha, kAlphaClipped, kOpaqueCorr, kOpaqueClippedCorr,
            kAlphaCorr, kAlphaClippedCorr };

// The two negative types are tested first, as they would otherwise pass the test for types below
// 32. Type 4 is opaque over a partly covered cell and needs no clipping, so it shares a slot with
// 0; 12 is 4 + 8, opaque with a corner outside. Whatever is left, such as 16 for an opaque part
// cell, takes the clipped alpha slot. Types from 32 repeat the pattern with correction, so 44
// matches 12.
Slot slotOf(int32_t type) {
  if (type == TAV_P4RT_NOTHING) return kNone;
  if (type == TAV_P4RT_CLEAR) return kClear;
  if (type < 32) {
    if (type == 0 || type == 4) return kOpaque;
    if (type >= 1 && type <= 3) return kAlpha;
    if (type == 12) return kOpaqueClipped;
    return kAlphaClipped;
  }
  if (type == 32 || type == 36) return kOpaqueCorr;
  if (type >= 33 && type <= 35) return kAlphaCorr;
  if (type == 44) return kOpaqueClippedCorr;
  return kAlphaClippedCorr;
}

tav_P4RenderFunc renderSlot(const Panorama4ImageFuncTable* f, Slot s) {
  switch (s) {
    case kOpaque: return f->renderOpaque;
    case kOpaqueClipped: return f->renderOpaqueClipped;
    case kAlpha: return f->renderAlpha;
    case kAlphaClipped: return f->renderAlphaClipped;
    case kOpaqueCorr: return f->renderOpaqueCorrected;
    case kOpaqueClippedCorr: return f->renderOpaqueClippedCorrected;
    case kAlphaCorr: return f->renderAlphaCorrected;
    case kAlphaClippedCorr: return f->renderAlphaClippedCorrected;
    default: return nullptr;
  }
}

// These slots come only from types without the corner-outside and part-cell flags, so the drawing
// reaches the whole cell and blend may set the count to N itself.
bool writesWholeRect(Slot s) { return s == kOpaque || s == kAlpha || s == kOpaqueCorr || s == kAlphaCorr; }

// The cell becomes full: its own coverage block goes back, the shared one comes in.
void takeFullBlock(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas) {
  // The shared block must not go back to the allocator, because other full cells may point to it.
  if (cell->coverage && cell->coverage != canvas->fullCoverage)
    tav_Panorama4BlockAllocator_free(&canvas->coverageAlloc, cell->coverage);
  cell->coverage = canvas->fullCoverage;
}

// Planes a cell and a source of the canvas format must have.
int32_t planeCount(const tav_Panorama4Image* canvas) {
  // Counting stops at the first plane without channels, so the planes in use must come first.
  int32_t k = 0;
  while (k < 3 && canvas->channels[k]) k++;
  return k;
}

bool planesPresent(uint8_t* const* planes, int32_t count) {
  for (int32_t i = 0; i < count; i++)
    if (!planes[i]) return false;
  return true;
}

uint32_t ensureCoverage(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas) {
  if (cell->coverage) return 0;
  auto* cov = static_cast<uint8_t*>(tav_Panorama4BlockAllocator_alloc(&canvas->coverageAlloc));
  if (!cov) return TAV_E_NO_MEMORY;
  // Coverage takes one byte per pixel, and the block is attached only after it has been zeroed.
  tav_custom_memset(cov, 0, (uint32_t)canvas->cellPixels);
  cell->coverage = cov;
  return 0;
}

}  // namespace

extern "C" {

// Adds a weight class from 0 to 3 and the flags. Mixed weights over a partly covered cell with a
// coverage block, all corners inside and the full valid rectangle, give 3 + 4 = 7; with colour
// correction it becomes 39.
uint32_t tav_Panorama4Renderer_getRenderType(int32_t* type, const tav_Panorama4ImageCell* cell,
                                             const tav_Panorama4Image* canvas,
                                             const tav_Panorama4ImageCellRenderInfo* info,
                                             const Panorama4ImageFuncTable* funcs) {
  if (!type || !cell || !canvas) return TAV_E_INVALID_ARG;
  if (!info || !info->srcPlanes[0]) {
    *type = TAV_P4RT_CLEAR;
    return 0;
  }
  const int32_t c = cell->coveredCount, N = canvas->cellPixels, n = canvas->cellSide;
  const int32_t* w = info->weights;
  int32_t t;
  // An empty cell has nothing to mix with, so any weights count as opaque there; otherwise all
  // four must reach 64.
  if (c <= 0 || (w[0] >= 64 && w[1] >= 64 && w[2] >= 64 && w[3] >= 64)) {
    t = TAV_P4RT_OPAQUE;
  } else if (w[0] == 32 && w[1] == 32 && w[2] == 32 && w[3] == 32) {
    t = TAV_P4RT_HALF;
  } else if (w[0] == w[1] && w[1] == w[2] && w[2] == w[3]) {
    t = TAV_P4RT_UNIFORM;
  } else if (w[0] <= 0 && w[1] <= 0 && w[2] <= 0 && w[3] <= 0 && c == N) {
    *type = TAV_P4RT_NOTHING;
    return 0;
  } else {
    t = TAV_P4RT_MIXED;
  }
  const int32_t* k = info->corners;
  // For a source rectangle from 0 to 640 the upper limit is 640 * 32768 - 98304 = 20873216, which
  // is pixel 637: the margin is three pixels wide.
  const bool inside = cornerInside(info->srcRect, k[0], k[1]) && cornerInside(info->srcRect, k[2], k[3]) &&
                      cornerInside(info->srcRect, k[4], k[5]) && cornerInside(info->srcRect, k[6], k[7]);
  if (inside) {
    if (c != 0 && c != N && cell->coverage) t += TAV_P4RT_PARTLY_COVERED;
  } else {
    // Once a corner is outside, a coverage block alone adds the partly-covered flag, even when the
    // count is 0 or N.
    t += cell->coverage ? TAV_P4RT_PARTLY_COVERED + TAV_P4RT_CORNER_OUTSIDE : TAV_P4RT_CORNER_OUTSIDE;
  }
  const int32_t* v = cell->validRect;
  if (v[0] != 0 || v[1] != 0 || v[2] != n || v[3] != n) t += TAV_P4RT_PART_CELL;
  if (info->colorFlag) t += TAV_P4RT_CORRECTED;
  *type = t;
  return 0;
}

uint32_t tav_Panorama4Renderer_blend(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas,
                                     const tav_Panorama4ImageCellRenderInfo* info,
                                     const Panorama4ImageFuncTable* funcs) {
  if (!cell || !canvas || !funcs) return TAV_E_INVALID_ARG;
  int32_t type = 0;
  // The status can be dropped: getRenderType refuses only null pointers that have been ruled out
  // above.
  tav_Panorama4Renderer_getRenderType(&type, cell, canvas, info, funcs);
  const int32_t* v = cell->validRect;
  if (type == TAV_P4RT_NOTHING || v[0] >= v[2] || v[1] >= v[3]) return 0;
  const int32_t c = cell->coveredCount, N = canvas->cellPixels, n = canvas->cellSide;
  const Slot s = slotOf(type);
  // Refused, nothing written: a cell without its planes, a valid rectangle
  // that leaves the cell, a drawing whose frame lacks a plane of the format.
  const int32_t planes = planeCount(canvas);
  if (!planesPresent(cell->planes, planes)) return TAV_E_INVALID_STATE;
  if (v[0] < 0 || v[1] < 0 || v[2] > n || v[3] > n) return TAV_E_INVALID_ARG;
  // The slot is tested first because info may be null for a clear request, and only then.
  if (s != kClear && !planesPresent(info->srcPlanes, planes)) return TAV_E_INVALID_ARG;
  if (s == kClear) {
    if (!funcs->clearCell) return TAV_E_UNSUPPORTED;
    funcs->clearCell(cell, (int32_t)canvas->format);
  } else {
    const tav_P4RenderFunc f = renderSlot(funcs, s);
    if (!f) return TAV_E_UNSUPPORTED;
    // The clipped kernels mark coverage: a cell drawn without renderAll may have none yet.
    if (!writesWholeRect(s)) {
      const uint32_t cs = ensureCoverage(cell, canvas);
      if (cs) return cs;
    }
    // A kernel this build does not carry draws nothing; the cell stays as it was.
    if (f(cell, canvas, info) == TAV_E_UNSUPPORTED) return TAV_E_UNSUPPORTED;
    if (writesWholeRect(s)) {
      cell->coveredCount = N;
      // The swap is needed only on the change to full; a cell that was full before keeps the block
      // it has.
      if (c != N) takeFullBlock(cell, canvas);
      return 0;
    }
  }
  // Clipped kernels and clearCell leave their result in coveredCount, so it is read again here to
  // notice a cell that has just become full.
  if (c != N && cell->coveredCount == N) takeFullBlock(cell, canvas);
  return 0;
}

uint32_t tav_Panorama4Renderer_renderAll(tav_Panorama4ImageCell* cell, uint32_t* count, tav_Panorama4Image* canvas,
                                         const Panorama4ImageFuncTable* funcs) {
  if (!cell || !canvas || !funcs) return TAV_E_INVALID_ARG;
  uint32_t st = 0, walked = 0;
  const int32_t N = canvas->cellPixels;
  tav_Panorama4ImageCellRenderInfo* start = cell->renderInfos;
  if (start) {
    // The first pass plays the queue through on coveredCount without drawing, as getRenderType
    // depends on it; the real value is put back before the second pass.
    const int32_t c = cell->coveredCount;
    bool drawable = false;
    for (tav_Panorama4ImageCellRenderInfo* ri = start; ri; ri = ri->next) {
      int32_t t = 0;
      tav_Panorama4Renderer_getRenderType(&t, cell, canvas, ri, funcs);
      if (t == TAV_P4RT_CLEAR) {
        // The 1 stands for partly covered. A 0 would make the next info count as opaque whatever
        // its weights.
        cell->coveredCount = 1;
        continue;
      }
      drawable = true;
      // Only a plain type 0 moves the start. In a full cell with a half, an opaque and a mixed
      // info that all reach every corner, the opaque one becomes the start and two infos are
      // walked.
      if (t == TAV_P4RT_OPAQUE) {
        start = ri;
        cell->coveredCount = N;
      } else {
        cell->coveredCount = (t & TAV_P4RT_CORNER_OUTSIDE) ? 1 : N;
      }
    }
    cell->coveredCount = c;
    if (drawable) {
      const uint32_t cs = ensureCoverage(cell, canvas);
      // Leaving here keeps the queue and the restored count, so the call can be repeated.
      if (cs) return st | cs;
    }
    for (tav_Panorama4ImageCellRenderInfo* ri = start; ri; ri = ri->next) {
      walked++;
      const int32_t* w = ri->weights;
      // An info without weight changes nothing on a full cell. The plane test keeps clear requests
      // from being skipped, since their weights are zero too.
      if (ri->srcPlanes[0] && w[0] < 1 && w[1] < 1 && w[2] < 1 && w[3] < 1 && cell->coveredCount == N) continue;
      st |= tav_Panorama4Renderer_blend(cell, canvas, ri, funcs);
    }
  }
  // The whole queue is released, including infos before the start and those whose drawing failed.
  st |= tav_Panorama4ImageCell_clearRenderInfo(cell, canvas);
  cell->state = cell->coveredCount == N ? TAV_P4CELL_FULL : TAV_P4CELL_PARTIAL;
  cell->flags |= TAV_P4CELL_FLAG_RENDERED;
  if (count) *count = walked;
  return st;
}

// Unpacks the argument record for a caller that can pass only one pointer; the record is not freed
// here.
uint32_t tav_Panorama4RendererRenderAllArg_run(void* arg) {
  if (!arg) return TAV_E_INVALID_ARG;
  auto* a = static_cast<tav_Panorama4RendererRenderAllArg*>(arg);
  return tav_Panorama4Renderer_renderAll(a->cell, a->count, a->canvas, a->funcs);
}

}  // extern "C"
