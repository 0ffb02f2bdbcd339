/*
 * Fills the preview's static vertex and colour arrays from fixed angular and tile steps. All
 * blocks are allocated first, then one running pointer per array writes them in drawing order, so
 * loop bounds and the TAV_IF_ counts must change together. Sphere, grid and cap points come from
 * tav_IF_meshPoint; the floor is computed directly. The caller frees the blocks with the heap that
 * built them, also after a failed build.
 */
#include "interface/tav_if_meshes.h"

#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"

namespace {

constexpr double kPi = 3.1415926;  // the preview geometry's own value of pi
constexpr double kRadius = 0.01995;
constexpr float kFloorY = 0.01197f;
constexpr double kPoleCap[2] = {-1.398008707, 1.743583893};

double rad(double deg) { return deg * kPi / 180.0; }

float* floats(tav_Environment* heap, uint32_t n) {
  return static_cast<float*>(tav_Heap2_malloc(heap, n * (uint32_t)sizeof(float)));
}

void rgba(float* c, double r, double g, double b, double a) {
  c[0] = (float)r;
  c[1] = (float)g;
  c[2] = (float)b;
  c[3] = (float)a;
}

// Colour of a sphere vertex at pitch t degrees: grey above 10 degrees, warm below.
void sphereColor(float* c, double t) {
  // Grey falls from 0.3 at 10 degrees to 0.2 at 90. Below 10 the colour starts near 0.75 and drops
  // to (0.25, 0.45, 0.65) at -90, so there is a visible step at 10 degrees.
  if (t >= 10.0) {
    const double g = 0.3 - (t - 10.0) * 0.1 / 80.0;
    rgba(c, g, g, g, 1.0);
  } else {
    const double d = t - 10.0;
    rgba(c, 0.75 + d * 0.005, 0.75 + d * 0.003, 0.75 + d * 0.001, 1.0);
  }
}

}  // namespace

extern "C" {

void tav_IF_meshPoint(float* out, double yaw, double pitch, double r) {
  const double cp = tav_RawDouble_cos(pitch);
  out[0] = (float)(r * (-tav_RawDouble_sin(yaw) * cp));
  out[1] = (float)(r * tav_RawDouble_sin(pitch));
  out[2] = (float)(r * (tav_RawDouble_cos(yaw) * cp));
}

uint32_t tav_IF_buildMeshes(tav_IFPreviewMeshes* m, tav_Environment* heap, int32_t maskPoles) {
  m->sphere_colors = floats(heap, TAV_IF_SPHERE_VERTICES * 4);
  m->inner_sphere_vertices = floats(heap, TAV_IF_SPHERE_VERTICES * 3);
  m->inner_sphere_colors = floats(heap, TAV_IF_SPHERE_VERTICES * 4);
  m->floor_vertices = floats(heap, TAV_IF_FLOOR_TILES * 6 * 3);
  m->floor_colors = floats(heap, TAV_IF_FLOOR_TILES * 6 * 4);
  m->coarse_grid_vertices = floats(heap, TAV_IF_COARSE_CELLS * 4 * 3);
  for (int k = 0; k < 2; ++k) m->pole_caps[k] = maskPoles ? floats(heap, TAV_IF_POLE_ENTRIES * 3 * 3) : nullptr;
  // Tested once for all blocks, before any vertex is written; the caps count only when pole masks
  // were asked for.
  if (!m->sphere_colors || !m->inner_sphere_vertices || !m->inner_sphere_colors || !m->floor_vertices ||
      !m->floor_colors || !m->coarse_grid_vertices || (maskPoles && (!m->pole_caps[0] || !m->pole_caps[1]))) {
    return TAV_E_NO_MEMORY;
  }
  float *c = m->sphere_colors, *v = m->inner_sphere_vertices, *ic = m->inner_sphere_colors;
  // 36 bands of 73 vertex pairs make 2628 pairs, which is TAV_IF_SPHERE_VERTICES / 2. Each pair
  // joins the lower and upper edge of its band.
  for (int pitch = -90; pitch <= 85; pitch += 5) {
    for (int k = 0; k <= 72; ++k) {
      // The last step, 360, wraps to 0, so the closing pair equals the first exactly; kPi is
      // rounded, and the sine of a full turn would not be quite 0.
      const int yaw = (5 * k) % 360;
      tav_IF_meshPoint(v, rad(yaw), rad(pitch), kRadius);
      tav_IF_meshPoint(v + 3, rad(yaw), rad(pitch + 5), kRadius);
      sphereColor(c, pitch);
      sphereColor(c + 4, pitch + 5);
      rgba(ic, 0.65, 0.65, 0.65, 1.0);
      rgba(ic + 4, 0.65, 0.65, 0.65, 1.0);
      v += 6;
      c += 8;
      ic += 8;
    }
  }
  float *fv = m->floor_vertices, *fc = m->floor_colors;
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 20; ++j) {
      // The floor spans -2 to 2 radii. Tile 0 covers -2 to -1.8 and is drawn from -1.99 to -1.81,
      // which leaves a gap between neighbours.
      const double U[2] = {0.2 * i - 2, 0.2 * (i + 1) - 2}, W[2] = {0.2 * j - 2, 0.2 * (j + 1) - 2};
      const double u[2] = {(U[0] + 0.01) * kRadius, (U[1] - 0.01) * kRadius};
      const double w[2] = {(W[0] + 0.01) * kRadius, (W[1] - 0.01) * kRadius};
      static const int corner[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
      for (const auto& k : corner) {
        fv[0] = (float)u[k[0]];
        fv[1] = kFloorY;
        fv[2] = (float)w[k[1]];
        // Opacity uses the corners without the inset, so adjoining tiles agree at a shared corner.
        // It is 1 at the centre, 0 at distance 2 and negative beyond, stored unclamped.
        rgba(fc, 0.4, 0.4, 0.4, 1.0 - (U[k[0]] * U[k[0]] + W[k[1]] * W[k[1]]) * 0.25);
        fv += 3;
        fc += 4;
      }
    }
  }
  m->floor_tile_count = TAV_IF_FLOOR_TILES;
  float* g = m->coarse_grid_vertices;
  for (int pitch = -90; pitch <= 75; pitch += 15) {
    for (int yaw = 0; yaw <= 345; yaw += 15) {
      // Each cell holds two segments from one corner, along the yaw and up the pitch; neighbouring
      // cells supply the other two sides.
      tav_IF_meshPoint(g, rad(yaw), rad(pitch), kRadius);
      tav_IF_meshPoint(g + 3, rad(yaw + 15), rad(pitch), kRadius);
      tav_IF_meshPoint(g + 6, rad(yaw), rad(pitch), kRadius);
      tav_IF_meshPoint(g + 9, rad(yaw), rad(pitch + 15), kRadius);
      g += 12;
    }
  }
  m->coarse_grid_cell_count = TAV_IF_COARSE_CELLS;
  m->pole_entry_count = 0;
  if (maskPoles) {
    for (int cap = 0; cap < 2; ++cap) {
      float* p = m->pole_caps[cap];
      for (int yaw = 0; yaw <= 355; yaw += 5) {
        tav_IF_meshPoint(p, rad(yaw), kPoleCap[cap], kRadius);
        tav_IF_meshPoint(p + 3, rad(yaw + 5), kPoleCap[cap], kRadius);
        // The third point repeats the first, so each entry is a triangle folded onto one edge.
        tav_IF_meshPoint(p + 6, rad(yaw), kPoleCap[cap], kRadius);
        p += 9;
      }
    }
    // Set only here, so the count stays 0 while the cap pointers are null.
    m->pole_entry_count = TAV_IF_POLE_ENTRIES;
  }
  return TAV_OK;
}

void tav_IF_freeMeshes(tav_IFPreviewMeshes* m, tav_Environment* heap) {
  float** blocks[] = {&m->sphere_colors,  &m->inner_sphere_vertices, &m->inner_sphere_colors, &m->floor_vertices,
                      &m->floor_colors,   &m->coarse_grid_vertices,  &m->pole_caps[0],        &m->pole_caps[1]};
  for (float** b : blocks) {
    // Null pointers are passed on as well, for caps that were not requested or a build that never
    // ran, so tav_Heap2_free has to accept them.
    tav_Heap2_free(heap, *b);
    *b = nullptr;
  }
}

}  // extern "C"
