// A self-contained image maker, used by none of the library's own paths: a
// client attaches frames with their motions, the maker stitches them onto
// its own canvas and copies the canvas into an output image on request,
// optionally overlaying a current frame at half weight. The settings fields
// (projection step, external pixels, cell side, stitcher modes, flags) are
// written by the client before init.
#pragma once
#include <cstdint>

#include "image/tav_image.h"
#include "motion/tav_mvec8_real.h"
#include "velti_scope/canvas/tav_panorama4_binary_image.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/stitch/tav_panorama4_stitcher.h"

extern "C" {

enum : uint32_t {
  TAV_P4IMAKER_INCREMENTAL = 0x04u,  // output copies only the cells changed since the last output
};

struct tav_Panorama4ImageMaker {
  tav_Environment* heap;
  tav_Panorama4Image canvas;
  tav_Panorama4Stitcher stitcher;
  tav_Image* outputImage;  // not owned
  int32_t outputArea[4];   // x0, y0, x1, y1 in the output image; empty: the whole image
  int32_t outputOrigin[4];  // x0, y0: canvas pixel at the output's top-left; empty x1, y1: none
  tav_Image* currentFrame;  // not owned
  tav_Mvec8Real currentMvec;
  int32_t width, height;
  uint32_t format;
  int32_t projectionStep;  // 1
  double aov;
  uint32_t projectionType;
  uint32_t externalPixels;  // 1: the canvas is laid over the output image
  int32_t cellSide;         // -1: chosen by init
  uint32_t queueMode, alphaMode, kernelMode;
  tav_Panorama4BinaryImage cellMask, rowMask;
  uint32_t flags;  // TAV_P4IMAKER_*
  tav_Mvec8Real initialMvec;
};

uint32_t tav_construct_Panorama4ImageMaker(tav_Panorama4ImageMaker* maker, tav_Environment* heap);
uint32_t tav_destruct_Panorama4ImageMaker(tav_Panorama4ImageMaker* maker);
uint32_t tav_Panorama4ImageMaker_memClear(tav_Panorama4ImageMaker* maker);
uint32_t tav_Panorama4ImageMaker_init(tav_Panorama4ImageMaker* maker, int32_t width, int32_t height, uint32_t format,
                                      uint32_t projectionType, double aov);
// Stitches the frame with motion x initial motion at once.
uint32_t tav_Panorama4ImageMaker_attach(tav_Panorama4ImageMaker* maker, tav_Image* frame, const tav_Mvec8Real* motion);
uint32_t tav_Panorama4ImageMaker_setInitialMvec(tav_Panorama4ImageMaker* maker, const tav_Mvec8Real* motion);
uint32_t tav_Panorama4ImageMaker_setCurrentFrame(tav_Panorama4ImageMaker* maker, tav_Image* frame,
                                                 const tav_Mvec8Real* motion);
uint32_t tav_Panorama4ImageMaker_setOutputImage(tav_Panorama4ImageMaker* maker, tav_Image* image);
uint32_t tav_Panorama4ImageMaker_setOutputParam(tav_Panorama4ImageMaker* maker, const int32_t area[4],
                                                const int32_t origin[4]);
uint32_t tav_Panorama4ImageMaker_output(tav_Panorama4ImageMaker* maker);
// In output coordinates; 0x80000010 while no output origin is set.
uint32_t tav_Panorama4ImageMaker_getBoundingRect(tav_Panorama4ImageMaker* maker, int32_t rect[4]);
uint32_t tav_Panorama4ImageMaker_getClippingRect(tav_Panorama4ImageMaker* maker, int32_t rect[4]);
uint32_t tav_Panorama4ImageMaker_getPImageBoundingRect(tav_Panorama4ImageMaker* maker, int32_t rect[4]);
uint32_t tav_Panorama4ImageMaker_getPImageClippingRect(tav_Panorama4ImageMaker* maker, int32_t rect[4]);
uint32_t tav_Panorama4ImageMaker_clear(tav_Panorama4ImageMaker* maker);
uint32_t tav_Panorama4ImageMaker_reflesh(tav_Panorama4ImageMaker* maker);
// The output position (Q15) of the Q15 frame position (x, y) of a frame
// with the given motion.
uint32_t tav_Panorama4ImageMaker_transform(tav_Panorama4ImageMaker* maker, const tav_Mvec8Real* motion, int32_t x,
                                           int32_t y, int32_t* outX, int32_t* outY);

}  // extern "C"
