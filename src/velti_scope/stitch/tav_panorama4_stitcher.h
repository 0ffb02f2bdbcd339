// The stitcher: places frames on the tiled canvas. For every canvas cell a
// frame reaches it maps the cell's four corners into the frame through the
// projector, weighs each corner with the alpha value calculator and queues a
// render info; by its queue mode it renders the cell at once, defers it to
// pending lists that the application's thread renders a few at a time, or
// keeps coverage only. It also draws the live preview from the canvas.
//
// Frames are w by h stitcher frame pixels; the projector sees them reduced by
// the projection step s. Corner points and frame centres are Q15.
#pragma once
#include <cstdint>

#include "canvas_kernels/tav_panorama4_image_func.h"
#include "canvas_kernels/tav_panorama4_image_records.h"
#include "image/tav_image.h"
#include "motion/tav_mvec8_real.h"
#include "velti_scope/canvas/tav_panorama4_binary_image.h"

extern "C" {

// Weighs a corner against the frame that holds it. Modes: 0 nearest frame
// centre, 1 linear distance from the frame centre, 2 quadratic distance,
// 3 a constant half blend (weight 32), 4 the newest frame wins.
struct tav_Panorama4AlphaValueCalculator {
  int32_t width;
  int32_t height;
  uint32_t mode;
  int32_t xScale;  // 0x40000 / max(width, 1)
  int32_t yScale;
  tav_Environment* heap;
};

uint32_t tav_construct_Panorama4AlphaValueCalculator(tav_Panorama4AlphaValueCalculator* calc, tav_Environment* heap);
uint32_t tav_destruct_Panorama4AlphaValueCalculator(tav_Panorama4AlphaValueCalculator* calc);
uint32_t tav_Panorama4AlphaValueCalculator_init(tav_Panorama4AlphaValueCalculator* calc, int32_t width, int32_t height,
                                                uint32_t mode);
// (sx, sy): the corner's frame position relative to the frame centre; (dx, dy):
// its canvas position relative to the frame centre's (both Q15); (c0, c1): the
// corner's metric words, which metric (the same two words) may receive.
uint32_t tav_Panorama4AlphaValueCalculator_calc(tav_Panorama4AlphaValueCalculator* calc, int32_t* weight,
                                                uint32_t metric[2], int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                                                int32_t c0, int32_t c1);

enum : uint32_t {
  TAV_STITCH_QUEUE_RENDER = 0,    // render each cell at once
  TAV_STITCH_QUEUE_DEFER = 1,     // defer to the pending lists
  TAV_STITCH_QUEUE_COVERAGE = 2,  // keep coverage only
};

struct tav_Panorama4StitcherNode {
  tav_Panorama4ImageCell* cell;
  tav_Panorama4StitcherNode* next;
};

struct tav_Panorama4Stitcher {
  int32_t srcRect[4];    // part of every frame that is drawn; written by the owner
  int32_t innerRect[4];  // part whose cells count as new area; written by the owner
  int32_t projStep;      // s, written by the owner; init raises it to at least 1
  uint32_t projType;
  int32_t width;   // w
  int32_t height;  // h
  tav_Panorama4Image* canvas;
  uint32_t queueMode;
  Panorama4ImageFuncTable funcs;
  tav_Panorama4BlockAllocator nodeAlloc;  // pending nodes, 128 per chunk
  tav_Panorama4StitcherNode* pendingA;    // queued while not full (newest first)
  tav_Panorama4StitcherNode* pendingB;    // queued while full
  tav_Panorama4AlphaValueCalculator alpha;
  int32_t newCellCount;  // of the last stitch
  double aov;            // degrees
  tav_Environment* heap;
};

uint32_t tav_construct_Panorama4Stitcher(tav_Panorama4Stitcher* st, tav_Environment* heap);
uint32_t tav_destruct_Panorama4Stitcher(tav_Panorama4Stitcher* st);
uint32_t tav_Panorama4Stitcher_init(tav_Panorama4Stitcher* st, uint32_t projectionType, tav_Panorama4Image* canvas,
                                    int32_t w, int32_t h, uint32_t queueMode, uint32_t alphaMode, int32_t kernelMode,
                                    double angleOfView);
uint32_t tav_Panorama4Stitcher_memClear(tav_Panorama4Stitcher* st);
uint32_t tav_Panorama4Stitcher_clear(tav_Panorama4Stitcher* st);
uint32_t tav_Panorama4Stitcher_stitch(tav_Panorama4Stitcher* st, tav_Image* frame, const tav_Mvec8Real* motion,
                                      uint32_t withFrame);
uint32_t tav_Panorama4Stitcher_stitchAll(tav_Panorama4Stitcher* st);
uint32_t tav_Panorama4Stitcher_stitchPartial(tav_Panorama4Stitcher* st, int32_t budget);
uint32_t tav_Panorama4Stitcher_clearDust(tav_Panorama4Stitcher* st);
uint32_t tav_Panorama4Stitcher_getBoundaryRect(tav_Panorama4Stitcher* st, int32_t out[4], const tav_Mvec8Real* motion,
                                               const int32_t rect[4]);
uint32_t tav_Panorama4Stitcher_transform(tav_Panorama4Stitcher* st, int32_t* outX, int32_t* outY, int32_t unused0,
                                         int32_t unused1, const int32_t origin[2], const tav_Mvec8Real* motion,
                                         int32_t x, int32_t y, int32_t scale);

// Preview drawing. Preview pixel (x, y) shows canvas pixel (origin + (x, y) * step).
uint32_t tav_Panorama4Stitcher_getImage(tav_Panorama4Stitcher* st, tav_Image* preview, tav_Image* countMap,
                                        const int32_t origin[2], int32_t step, tav_Panorama4BinaryImage* cellMask,
                                        tav_Panorama4BinaryImage* rowMask);
uint32_t tav_Panorama4Stitcher_getImagePartial(tav_Panorama4Stitcher* st, tav_Image* preview, tav_Image* countMap,
                                               const int32_t origin[2], int32_t step,
                                               tav_Panorama4BinaryImage* cellMask, tav_Panorama4BinaryImage* rowMask,
                                               uint32_t rowClears, uint32_t cellClears, uint32_t cellCopies);
uint32_t tav_Panorama4Stitcher_drawImage(tav_Panorama4Stitcher* st, tav_Image* preview, const int32_t origin[2],
                                         tav_Image* frame, const tav_Mvec8Real* motion, int32_t alpha, int32_t step,
                                         tav_Image* countMap, int32_t frameScale, tav_Panorama4BinaryImage* cellMask,
                                         tav_Panorama4BinaryImage* rowMask);
uint32_t tav_Panorama4Stitcher_drawFrame(tav_Panorama4Stitcher* st, tav_Image* preview, const int32_t origin[2],
                                         const tav_Mvec8Real* motion, int32_t step, int32_t unused0, int32_t unused1,
                                         const uint8_t colour[3]);

}  // extern "C"
