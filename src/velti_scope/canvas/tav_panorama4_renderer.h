// The renderer: draws a cell's queue of render infos through the kernel slot
// that each render info's type selects, keeping coverage, covered count and
// state. The caller holds whatever guards the cell.
#pragma once
#include <cstdint>

#include "canvas_kernels/tav_panorama4_image_func.h"
#include "canvas_kernels/tav_panorama4_image_records.h"

extern "C" {

// Render types: -1 clear request, -2 nothing to draw, else a weight class in
// bits 0-1 plus the flags below.
enum : int32_t {
  TAV_P4RT_CLEAR = -1,
  TAV_P4RT_NOTHING = -2,
  TAV_P4RT_OPAQUE = 0,
  TAV_P4RT_HALF = 1,
  TAV_P4RT_UNIFORM = 2,
  TAV_P4RT_MIXED = 3,
  TAV_P4RT_PARTLY_COVERED = 4,
  TAV_P4RT_CORNER_OUTSIDE = 8,
  TAV_P4RT_PART_CELL = 16,
  TAV_P4RT_CORRECTED = 32,
};

// Frame pixels kept free at the right and bottom source edges, Q15.
enum : int32_t { TAV_P4_SAMPLING_MARGIN = 98304 };

struct tav_Panorama4RendererRenderAllArg {
  tav_Panorama4ImageCell* cell;
  uint32_t* count;
  tav_Panorama4Image* canvas;
  const Panorama4ImageFuncTable* funcs;
};

uint32_t tav_Panorama4Renderer_getRenderType(int32_t* type, const tav_Panorama4ImageCell* cell,
                                             const tav_Panorama4Image* canvas,
                                             const tav_Panorama4ImageCellRenderInfo* info,
                                             const Panorama4ImageFuncTable* funcs);
uint32_t tav_Panorama4Renderer_blend(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas,
                                     const tav_Panorama4ImageCellRenderInfo* info,
                                     const Panorama4ImageFuncTable* funcs);
// Draws and empties the whole queue; count (may be null) receives the number
// of render infos walked from the starting one.
uint32_t tav_Panorama4Renderer_renderAll(tav_Panorama4ImageCell* cell, uint32_t* count,
                                         tav_Panorama4Image* canvas, const Panorama4ImageFuncTable* funcs);
uint32_t tav_Panorama4RendererRenderAllArg_run(void* arg);

}  // extern "C"
