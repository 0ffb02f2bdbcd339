// Mesh stitching for the output image: a shot is drawn onto the canvas
// through a warp mesh (canvas pixel to frame position in 1/64 pixel) instead
// of a projector, with blend weights from a seam mask and colour offsets from
// three correction maps, optionally rendering the cells on a fork/join pool.
#pragma once
#include <cstdint>

#include "foundation/tav_parallel_executor.h"
#include "image/tav_image.h"
#include "velti_scope/projection/tav_panorama4_warp_mesh.h"
#include "velti_scope/stitch/tav_panorama4_stitcher.h"

extern "C" {

// seamMask: UINT8 weights over the frame at any reduced size (null: 32 at
// every corner). colourMaps: three INT32 planes of Q15 offsets of channels
// 0, 1, 2 over the frame at any reduced size (null: none). In queue mode 0
// with a pool every cell is rendered by a pool task; the caller joins the
// pool before it uses the canvas. Sets the new-cell count.
uint32_t tav_Panorama4Stitcher_stitch2(tav_Panorama4Stitcher* stitcher, const tav_Panorama4WarpMesh* mesh,
                                       tav_Image* frame, tav_Image* seamMask, tav_Image colourMaps[3],
                                       uint32_t withFrame, tav_ParallelExecutor* pool);

}  // extern "C"
