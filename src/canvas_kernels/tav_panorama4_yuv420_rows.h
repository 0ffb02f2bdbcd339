// Row kernels of the unclipped plain render kernels of the 4:2:0 and the
// 4:2:2 planar and semi-planar families: the luma of one cell row, and the
// semi-planar chroma of its blocks or pairs, sampled at positions stepped
// from the row's first element. The scalar row and
// its NEON twin give the same bytes; the kernels take the NEON row on ARM and
// the scalar one elsewhere (the vector row runs through an emulation layer
// there). Tests and the benchmark call both.
#pragma once
#include <cstdint>

#include "canvas_kernels/tav_panorama4_image_func.h"

// One row of samples: source plane and pitch, the first destination byte,
// and the positions and weights of its elements (pixels of a luma row, blocks
// of a chroma row), stepped from the first element's.
struct tav_P4Row {
  const uint8_t* src;
  int32_t pitch;
  uint8_t* dst;
  int32_t count;
  int32_t sx, sy;  // Q15 source position of the first element
  int32_t stepX, stepY;
  int32_t weight;  // weight accumulator of the first element (L + 15 fraction bits)
  int32_t stepW;
  int32_t weightShift;  // L + 15
  // Semi-planar chroma rows: source chroma row of a position sy >> rowShift
  // (16: 4:2:0, 15: 4:2:2); the 4 bytes of a lower row are read from at most
  // lowerEnd - 4 on (the end offset of the source rectangle in the plane).
  int32_t rowShift;
  int32_t lowerEnd;
  // Colour offsets (Q15) of channels 0, 1, 2 at the first element and their
  // steps: the corrected rows add offset >> 15 to a sample before mixing and
  // clamp it to 0 .. 255 (luma: channel 0; chroma pair bytes: 1 and 2).
  int32_t q[3];
  int32_t stepQ[3];
};

// The row from its element `done` on, the destination advanced by done * bytes.
static inline tav_P4Row tav_p4_rowAfter(const tav_P4Row* r, int32_t done, int32_t bytes) {
  tav_P4Row rest = *r;
  rest.dst += done * bytes;
  rest.count -= done;
  rest.sx = (int32_t)((uint32_t)r->sx + (uint32_t)done * (uint32_t)r->stepX);
  rest.sy = (int32_t)((uint32_t)r->sy + (uint32_t)done * (uint32_t)r->stepY);
  rest.weight = (int32_t)((uint32_t)r->weight + (uint32_t)done * (uint32_t)r->stepW);
  for (int c = 0; c < 3; c++) rest.q[c] = (int32_t)((uint32_t)r->q[c] + (uint32_t)done * (uint32_t)r->stepQ[c]);
  return rest;
}

// Luma rows: pixel i of the row. nearest: sample without interpolation;
// alpha: mix by the clamped weight; corrected (bilinear only): add the
// colour offset first.
void tav_p4_lumaRow_C(const tav_P4Row* row, int nearest, int alpha, int corrected);
void tav_p4_lumaRow_NEON(const tav_P4Row* row, int nearest, int alpha, int corrected);

// Semi-planar chroma rows: block or pair k takes the pair of the source
// block or pair holding its first pixel into bytes 2k and 2k + 1 (steps of
// two pixels' worth).
void tav_p4_semiChromaRow_C(const tav_P4Row* row, int nearest, int alpha, int corrected);
void tav_p4_semiChromaRow_NEON(const tav_P4Row* row, int nearest, int alpha, int corrected);

// Row forms of the unclipped kernels.
enum tav_P4RowForm : int32_t { TAV_P4ROW_DEFAULT = 0, TAV_P4ROW_C = 1, TAV_P4ROW_NEON = 2 };

// The unclipped kernel of a format of the 4:2:0 or 4:2:2 planar and
// semi-planar families with the chosen row form: renderOpaque / renderAlpha
// (alpha 0 / 1) in either sampling, or with corrected set (bilinear) their
// colour-corrected twins. The table's kernels are these with
// TAV_P4ROW_DEFAULT. Other formats: 0x80000010.
uint32_t tav_p4_renderUnclippedRows(tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas,
                                    const tav_Panorama4ImageCellRenderInfo* info, int32_t format, int nearest,
                                    int alpha, int corrected, tav_P4RowForm form);
