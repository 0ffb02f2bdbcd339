// Row kernels of the unclipped 4:2:0 render kernels: the luma of one cell row,
// sampled at positions stepped from the row's first pixel. The scalar row and
// its NEON twin give the same bytes; the kernels take the NEON row on ARM and
// the scalar one elsewhere (the vector row runs through an emulation layer
// there). Tests and the benchmark call both.
#pragma once
#include <cstdint>

#include "canvas_kernels/tav_panorama4_image_func.h"

struct tav_P4LumaRow {
  const uint8_t* src;  // source plane 0
  int32_t pitch;       // its pitch
  uint8_t* dst;        // the row's first cell pixel
  int32_t count;       // pixels in the row
  int32_t sx, sy;      // Q15 source position of the first pixel
  int32_t stepX, stepY;
  int32_t weight;  // weight accumulator of the first pixel (L + 15 fraction bits)
  int32_t stepW;
  int32_t weightShift;  // L + 15
};

// nearest: sample without interpolation; alpha: mix by the clamped weight.
void tav_p4_lumaRow_C(const tav_P4LumaRow* row, int nearest, int alpha);
void tav_p4_lumaRow_NEON(const tav_P4LumaRow* row, int nearest, int alpha);

// Row forms of the unclipped kernels.
enum tav_P4RowForm : int32_t { TAV_P4ROW_DEFAULT = 0, TAV_P4ROW_C = 1, TAV_P4ROW_NEON = 2 };

// renderOpaque (alpha 0) or renderAlpha (alpha 1) of a 4:2:0 family with the
// chosen row form; the table's kernels are these with TAV_P4ROW_DEFAULT.
uint32_t tav_p4_renderYuv420Unclipped(tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas,
                                      const tav_Panorama4ImageCellRenderInfo* info, int planar, int nearest,
                                      int alpha, tav_P4RowForm form);
