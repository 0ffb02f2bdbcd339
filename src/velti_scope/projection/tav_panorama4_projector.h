// The projector dispatcher: relates the panorama canvas to one frame under the
// frame's rotation. trans maps a canvas point to the frame point that shows
// the same direction, invTrans a frame point to its canvas point. The
// projection type picks the map of the sphere; the dispatcher allocates the
// implementation of that type from the arena and forwards every call to it.
//
// Types: 0 perspective; 1 Mercator (2 Miller, 3 Mollweide, 4 equirectangular
// perform the same mapping); 5 cylindrical; 6 fisheye; 7 Mercator with the
// latitude along canvas x; 8 and 11 cylindrical with the longitude along
// canvas y; 9 conical; 10 and 12 as 5.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"
#include "velti_scope/projection/tav_panorama4_warp_mesh.h"

extern "C" {

struct tav_Panorama4Projector {
  void* base;  // the implementation record (same as impl)
  void* impl;  // null when there is none
  uint32_t (*init)(void* impl, int32_t width, int32_t height, double aov);
  uint32_t (*setMvec)(void* impl, const tav_Mvec8Real* motion);
  uint32_t (*transF32)(void* impl, int32_t* outX, int32_t* outY, int32_t x, int32_t y);
  uint32_t (*invTransF32)(void* impl, int32_t* outX, int32_t* outY, int32_t x, int32_t y);
  uint32_t (*transReal)(void* impl, double* outX, double* outY, double x, double y);
  uint32_t (*invTransReal)(void* impl, double* outX, double* outY, double x, double y);
  uint32_t (*copy)(void* dst, const void* src);  // null for every type: records copy bytewise
  uint32_t (*setTransWarpMesh)(void* impl, tav_Panorama4WarpMesh* mesh, int32_t shift);  // cylindrical only
  uint32_t (*destruct)(void* impl);
  int32_t type;
  int32_t width;
  int32_t height;
  uint32_t implSize;
  double aov;  // diagonal angle of view, degrees
  tav_Heap2* heap;
};

uint32_t tav_construct_Panorama4Projector(tav_Panorama4Projector* proj, tav_Heap2* heap);
uint32_t tav_destruct_Panorama4Projector(tav_Panorama4Projector* proj);
uint32_t tav_Panorama4Projector_memClear(tav_Panorama4Projector* proj);
uint32_t tav_Panorama4Projector_init(tav_Panorama4Projector* proj, int32_t type, int32_t width, int32_t height,
                                     double aov);
uint32_t tav_Panorama4Projector_copy(tav_Panorama4Projector* dst, const tav_Panorama4Projector* src);
uint32_t tav_Panorama4Projector_setMvec(tav_Panorama4Projector* proj, const tav_Mvec8Real* motion);
uint32_t tav_Panorama4Projector_transF32(tav_Panorama4Projector* proj, int32_t* outX, int32_t* outY, int32_t x,
                                         int32_t y);
uint32_t tav_Panorama4Projector_invTransF32(tav_Panorama4Projector* proj, int32_t* outX, int32_t* outY, int32_t x,
                                            int32_t y);
uint32_t tav_Panorama4Projector_transReal(tav_Panorama4Projector* proj, double* outX, double* outY, double x, double y);
uint32_t tav_Panorama4Projector_invTransReal(tav_Panorama4Projector* proj, double* outX, double* outY, double x,
                                             double y);
// 0x80000010 for the types without a warp-mesh operation.
uint32_t tav_Panorama4Projector_setTransWarpMesh(tav_Panorama4Projector* proj, tav_Panorama4WarpMesh* mesh,
                                                 int32_t shift);
// Canvas rectangle (pixels) covered by a frame rectangle, sampled every step
// pixels (edges and centre always included). A step below 1 is refused.
uint32_t tav_Panorama4Projector_getBoundingRect(tav_Panorama4Projector* proj, int32_t outRect[4], const int32_t rect[4],
                                                int32_t step);

}  // extern "C"
