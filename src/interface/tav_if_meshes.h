// The preview meshes that the interface context builds once at initialize,
// beside the wire globe, textured sphere and floor square of the preview
// state: sphere colours, the inner sphere, the floor tiles, the pole caps and
// the coarse grid. Every array is an arena block of f32 values.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"

extern "C" {

enum : int32_t {
  TAV_IF_FLOOR_TILES = 400,     // 20 x 20, two triangles (6 vertices) each
  TAV_IF_POLE_ENTRIES = 72,     // per cap, 3 vertices each
  TAV_IF_COARSE_CELLS = 288,    // 12 x 24 cells of 4 vertices
  TAV_IF_SPHERE_VERTICES = 2 * 2628,
};

struct tav_IFPreviewMeshes {
  float* sphere_colors;          // RGBA per vertex of the sphere strips
  float* inner_sphere_vertices;  // the sphere strips' pairs at the base radius
  float* inner_sphere_colors;
  float* floor_vertices;
  float* floor_colors;
  int32_t floor_tile_count;
  float* pole_caps[2];  // pitch -1.398008707 and 1.743583893 radians; null without pole masks
  int32_t pole_entry_count;
  float* coarse_grid_vertices;
  int32_t coarse_grid_cell_count;
};

// 0 or 0x80000004 (what was allocated stays for tav_IF_freeMeshes).
uint32_t tav_IF_buildMeshes(tav_IFPreviewMeshes* m, tav_Environment* heap, int32_t maskPoles);
void tav_IF_freeMeshes(tav_IFPreviewMeshes* m, tav_Environment* heap);

// P(a, b) = r (-sin a cos b, sin b, cos a cos b), a and b in radians.
void tav_IF_meshPoint(float* out, double yaw, double pitch, double r);

}  // extern "C"
