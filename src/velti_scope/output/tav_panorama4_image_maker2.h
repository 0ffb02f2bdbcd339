// The output image maker: builds the final panorama from the shots of a
// capture. Each shot is drawn onto the maker's own canvas through a per-shot
// warp mesh, optionally with a colour-correction map and a seam blend mask
// computed on small YUV 4:4:4 copies of the shots (shorter side about 120).
//
// Output mode 1 (direct) lays the canvas over the caller's output image, so
// that stitching writes straight into it; mode 0 (canvas) keeps the canvas's
// own pixels and output copies them. With `deferred` set, attach only
// records the shot and output runs deformation, colour correction and masks
// once over all shots before stitching them, reporting progress; without it
// every attach stitches its shot at once.
#pragma once
#include <cstdint>

#include "foundation/tav_array_list.h"
#include "image/tav_image.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/output/tav_panorama4_blend_mask_maker.h"
#include "velti_scope/output/tav_panorama4_color_corrector.h"
#include "velti_scope/output/tav_panorama4_correspondence_manager.h"
#include "velti_scope/output/tav_panorama4_deformer.h"
#include "velti_scope/stitch/tav_panorama4_stitcher.h"

extern "C" {

enum : uint8_t {
  TAV_P4MAKER_DEFERRED = 0x01u,
  TAV_P4MAKER_DEFORM = 0x02u,
  TAV_P4MAKER_COLOR_CORRECT = 0x04u,
  TAV_P4MAKER_BLEND_MASK = 0x08u,
};

struct tav_Panorama4ProgressCallback {
  void* context;
  uint32_t (*function)(void* context, int32_t progressQ15);  // null: no reports
};

struct tav_Panorama4ImageMaker2 {
  tav_Environment* heap;
  tav_Panorama4Image canvas;
  tav_Panorama4Stitcher stitcher;
  tav_Panorama4CorrespondenceManager* correspondenceManager;  // not owned
  tav_Panorama4Deformer deformer;
  tav_Panorama4ColorCorrector colorCorrector;
  tav_Panorama4BlendMaskMaker blendMaskMaker;
  tav_Image* outputImage;  // not owned
  int32_t outputArea[4];   // x0, y0, x1, y1 of the output image filled in canvas mode
  int32_t canvasRect[4];   // canvas rectangle of the output image; left >= right: not set
  int32_t width, height;
  uint32_t format;
  int32_t projectionStep;  // 1
  double aov;
  int32_t projectionType;
  uint32_t outputMode;  // 0 canvas, 1 direct
  int32_t cellSide;     // -1: chosen by init
  int32_t queueMode, alphaMode, kernelMode;
  double reductionRatio;
  tav_ArrayList frames;         // tav_Image*, deferred processing only
  tav_ArrayList frameIds;       // i32
  tav_ArrayList reducedImages;  // tav_Image by value, owned
  uint8_t flags;                // TAV_P4MAKER_*
  tav_Panorama4ProgressCallback progress;
};

uint32_t tav_construct_Panorama4ImageMaker2(tav_Panorama4ImageMaker2* maker, tav_Environment* heap);
uint32_t tav_destruct_Panorama4ImageMaker2(tav_Panorama4ImageMaker2* maker);
uint32_t tav_Panorama4ImageMaker2_memClear(tav_Panorama4ImageMaker2* maker);
uint32_t tav_Panorama4ImageMaker2_setOutputImage(tav_Panorama4ImageMaker2* maker, tav_Image* image);
uint32_t tav_Panorama4ImageMaker2_setOutputParam(tav_Panorama4ImageMaker2* maker, const int32_t outputArea[4],
                                                 const int32_t canvasRect[4]);
// The OR of the statuses of the parts it sets up.
uint32_t tav_Panorama4ImageMaker2_init(tav_Panorama4ImageMaker2* maker, tav_Panorama4CorrespondenceManager* manager,
                                       int32_t width, int32_t height, uint32_t format, int32_t projectionType,
                                       double aov);
// A frame format without shrinkToYuv444 is refused with 0x80000010 (ORed
// with the kernel table's status) and the shot stays out of the image. In
// deferred mode the frame must stay valid until output has finished.
uint32_t tav_Panorama4ImageMaker2_attach(tav_Panorama4ImageMaker2* maker, int32_t id, tav_Image* frame);
// The OR of the statuses of the stages.
uint32_t tav_Panorama4ImageMaker2_output(tav_Panorama4ImageMaker2* maker);
// The shot's output mesh (constructed, empty) over canvas pixels, nodes the
// frame position x 64.
uint32_t tav_Panorama4ImageMaker2_makeWarpMesh(tav_Panorama4ImageMaker2* maker, tav_Panorama4WarpMesh* mesh,
                                               int32_t id);
// In output-image coordinates; 0x80000010 while canvasRect is not set.
uint32_t tav_Panorama4ImageMaker2_getBoundingRect(tav_Panorama4ImageMaker2* maker, int32_t rect[4]);
uint32_t tav_Panorama4ImageMaker2_getClippingRect(tav_Panorama4ImageMaker2* maker, int32_t rect[4]);
// In canvas coordinates.
uint32_t tav_Panorama4ImageMaker2_getPImageBoundingRect(tav_Panorama4ImageMaker2* maker, int32_t rect[4]);
uint32_t tav_Panorama4ImageMaker2_getPImageClippingRect(tav_Panorama4ImageMaker2* maker, int32_t rect[4]);
uint32_t tav_Panorama4ImageMaker2_clear(tav_Panorama4ImageMaker2* maker);
uint32_t tav_Panorama4ImageMaker2_reflesh(tav_Panorama4ImageMaker2* maker);

}  // extern "C"
