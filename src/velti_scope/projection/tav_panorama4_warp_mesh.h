// A warp mesh: a 2-D mapping sampled on a square grid whose spacing is a power
// of two, queried by bilinear interpolation between the four nodes around a
// point. A node without a value holds NaN in both coordinates; a query that
// touches such a node reports that it has no value.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"

extern "C" {

struct tav_Panorama4WarpMeshNode {
  double x, y;
};

struct tav_Panorama4WarpMesh {
  tav_Heap2* heap;
  int32_t rect[4];  // covered rectangle {x0, y0, x1, y1} given to init
  int32_t spacing;  // node spacing s = 2^spacingLog2
  int32_t spacingLog2;
  int32_t spacingMask;
  int32_t originX;  // x0 rounded down to a multiple of s
  int32_t originY;
  int32_t columns;
  int32_t rows;
  tav_Panorama4WarpMeshNode* nodes;  // columns * rows, row by row; owned
};

// Fills *valid, *x, *y for the node point (px, py).
typedef uint32_t (*tav_Panorama4WarpMeshCallback)(void* context, int32_t* valid, int32_t* x, int32_t* y, int32_t px,
                                                  int32_t py);

uint32_t tav_construct_Panorama4WarpMesh(tav_Panorama4WarpMesh* mesh, tav_Heap2* heap);
uint32_t tav_destruct_Panorama4WarpMesh(tav_Panorama4WarpMesh* mesh);
uint32_t tav_Panorama4WarpMesh_memClear(tav_Panorama4WarpMesh* mesh);
// Node values stay undefined until set, setMvec or inv writes them. An
// inverted rectangle (x1 < x0 or y1 < y0) or a spacing that is not a power of
// two is refused with 0x80000001.
uint32_t tav_Panorama4WarpMesh_init(tav_Panorama4WarpMesh* mesh, const int32_t rect[4], int32_t spacing);
uint32_t tav_Panorama4WarpMesh_set(tav_Panorama4WarpMesh* mesh, void* context, tav_Panorama4WarpMeshCallback callback);
// Nodes from a 3x3 homography, scaled by 2^shift when shift > 0.
uint32_t tav_Panorama4WarpMesh_setMvec(tav_Panorama4WarpMesh* mesh, const double m[9], int32_t shift);
uint32_t tav_Panorama4WarpMesh_trans(const tav_Panorama4WarpMesh* mesh, int32_t* valid, int32_t* outX, int32_t* outY,
                                     int32_t x, int32_t y);
uint32_t tav_Panorama4WarpMesh_getDstBoundingRect(const tav_Panorama4WarpMesh* mesh, int32_t out[4]);
// dst (initialised on its own grid) receives the inverse mapping of src.
uint32_t tav_Panorama4WarpMesh_inv(tav_Panorama4WarpMesh* dst, const tav_Panorama4WarpMesh* src);
uint32_t tav_Panorama4WarpMesh_copy(tav_Panorama4WarpMesh* dst, const tav_Panorama4WarpMesh* src);

}  // extern "C"
