/*
 * Stores a coordinate mapping as a regular grid of nodes, each holding the mapped position of its
 * grid point, and interpolates between them. A mesh is constructed, then init allocates the grid,
 * and set, setMvec, inv or copy fills it; after that trans maps single points and
 * getDstBoundingRect gives the extent of the mapped positions. NaN in a node marks a grid point
 * without an image, and the readers skip such nodes or the cells that touch them. The mesh owns
 * its node array, which init replaces and memClear frees.
 */
#include "velti_scope/projection/tav_panorama4_warp_mesh.h"

#include <initializer_list>

#include "foundation/tav_memory.h"
#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "motion/tav_motion_util.h"

using namespace tav_motion;

namespace {

// NaN is the one value that differs from itself; compiler options that assume there are no NaNs
// would break this test and with it the marking of unmapped nodes.
inline bool isNan(double v) { return v != v; }

// Floor and ceiling of a / b for b > 0.
inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Plain division rounds toward zero, which is wrong for nodes left of or above the origin:
// floorDiv(-7, 4) is -2 and ceilDiv(-7, 4) is -1, where -7 / 4 gives -1 for both.
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// Nodes are stored row by row. The indices are not checked here, so callers keep i below columns
// and j below rows.
const tav_Panorama4WarpMeshNode& node(const tav_Panorama4WarpMesh* m, int32_t i, int32_t j) {
  return m->nodes[(int64_t)j * m->columns + i];
}

// Solves P00 + u (P10 - P00) + v (P01 - P00) + u v (P00 + P11 - P10 - P01) = q
// by alternating updates of u and v. Returns false when it does not settle.
bool solveBilinear(const tav_Panorama4WarpMeshNode& p00, const tav_Panorama4WarpMeshNode& p10,
                   const tav_Panorama4WarpMeshNode& p01, const tav_Panorama4WarpMeshNode& p11, double qx, double qy,
                   double* uOut, double* vOut) {
  // Coefficients of the u v term; both are zero when the cell is a parallelogram, and the
  // equations are then linear.
  const double cx = p00.x + p11.x - p10.x - p01.x;
  const double cy = p00.y + p11.y - p10.y - p01.y;
  double u = 0.5, v = 0.5, uPrev = 0.0, vPrev = 0.0;
  int32_t iter = 0;
  for (; iter < 100; ++iter) {
    // Leaving the loop here still returns true, with a u or v beyond 3 in size. The caller has to
    // check the range, as inv does with its limits of -1 and 2.
    if (absd(u) > 3.0 || absd(v) > 3.0) break;
    if (absd(u - uPrev) < 1e-5 && absd(v - vPrev) < 1e-5) break;
    uPrev = u;
    vPrev = v;
    double uNew = u, vNew = v;
    double du = p10.x - p00.x + v * cx;
    // The x equation is solved for u with v held fixed, then the y equation for v using the new u.
    if (absd(du) > 1e-8) uNew = (qx - p00.x - v * (p01.x - p00.x)) / du;
    double dv = p01.y - p00.y + u * cy;
    if (absd(dv) > 1e-8) vNew = (qy - p00.y - uNew * (p10.y - p00.y)) / dv;
    u = uNew;
    v = vNew;
  }
  if (iter == 100) return false;
  *uOut = u;
  *vOut = v;
  return true;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Panorama4WarpMesh(tav_Panorama4WarpMesh* mesh, tav_Heap2* heap) {
  if (!mesh) return TAV_E_INVALID_ARG;
  // Zeroing makes nodes null, which init relies on: it calls memClear first, and that would
  // otherwise free a stray pointer.
  tav_custom_memset(mesh, 0, sizeof(*mesh));
  mesh->heap = heap;
  return TAV_OK;
}

uint32_t tav_Panorama4WarpMesh_memClear(tav_Panorama4WarpMesh* mesh) {
  if (!mesh) return TAV_E_INVALID_ARG;
  if (mesh->nodes) tav_Heap2_free(mesh->heap, mesh->nodes);
  // Null tells the other functions that there is no grid, and lets memClear or the destructor run
  // again without a second free. The columns and rows fields keep their old values, so test nodes
  // and not the size.
  mesh->nodes = nullptr;
  return TAV_OK;
}

uint32_t tav_destruct_Panorama4WarpMesh(tav_Panorama4WarpMesh* mesh) { return tav_Panorama4WarpMesh_memClear(mesh); }

uint32_t tav_Panorama4WarpMesh_init(tav_Panorama4WarpMesh* mesh, const int32_t rect[4], int32_t spacing) {
  if (!mesh || !rect) return TAV_E_INVALID_ARG;
  // The old grid goes before spacing and rectangle are checked, so a call rejected for either of
  // them also leaves the mesh without nodes.
  tav_Panorama4WarpMesh_memClear(mesh);
  if (spacing <= 0 || (spacing & (spacing - 1)) != 0) return TAV_E_INVALID_ARG;
  // An inverted rectangle would give a grid of no or negative size.
  if (rect[2] < rect[0] || rect[3] < rect[1]) return TAV_E_INVALID_ARG;
  int32_t k = 0;
  while ((1 << k) != spacing) ++k;
  for (int i = 0; i < 4; ++i) mesh->rect[i] = rect[i];
  mesh->spacing = spacing;
  mesh->spacingLog2 = k;
  mesh->spacingMask = spacing - 1;
  // Shifting down and up rounds to a multiple of spacing toward minus infinity: with spacing 16, a
  // left edge of -5 gives origin -16, so the grid starts at or before the rectangle.
  mesh->originX = (rect[0] >> k) << k;
  mesh->originY = (rect[1] >> k) << k;
  // The extra nodes put the inclusive right edge inside a full cell. With origin 0, spacing 16 and
  // right edge 96, (16 + 96) >> 4 is 7, plus 1 makes 8 nodes at 0 to 112, and 96 falls in the cell
  // from 96 to 112.
  int64_t columns = (((int64_t)spacing + rect[2] - mesh->originX) >> k) + 1;
  int64_t rows = (((int64_t)spacing + rect[3] - mesh->originY) >> k) + 1;
  int64_t bytes = columns * rows * (int64_t)sizeof(tav_Panorama4WarpMeshNode);
  mesh->columns = 0;
  mesh->rows = 0;
  // The allocator takes a 32-bit size; a larger count would be cut by the cast and the grid would
  // overrun its block.
  if (bytes > 0xFFFFFFF0LL) return TAV_E_NO_MEMORY;
  mesh->nodes = (tav_Panorama4WarpMeshNode*)tav_Heap2_malloc(mesh->heap, (uint32_t)bytes);
  if (!mesh->nodes) return TAV_E_NO_MEMORY;
  mesh->columns = (int32_t)columns;
  mesh->rows = (int32_t)rows;
  return TAV_OK;
}

uint32_t tav_Panorama4WarpMesh_set(tav_Panorama4WarpMesh* mesh, void* context, tav_Panorama4WarpMeshCallback callback) {
  if (!mesh || !callback) return TAV_E_INVALID_ARG;
  if (!mesh->nodes) return TAV_E_INVALID_STATE;
  uint32_t st = TAV_OK;
  const int32_t k = mesh->spacingLog2;
  tav_Panorama4WarpMeshNode* n = mesh->nodes;
  for (int32_t j = 0; j < mesh->rows; ++j) {
    for (int32_t i = 0; i < mesh->columns; ++i, ++n) {
      int32_t valid = 0, x = 0, y = 0;
      // An error does not stop the loop: the status bits are collected and the remaining nodes are
      // still filled. Since valid starts at 0, a callback that leaves it alone yields an unmapped
      // node.
      st |= callback(context, &valid, &x, &y, wadd(mesh->originX, wshl(i, k)), wadd(mesh->originY, wshl(j, k)));
      if (valid) {
        n->x = x;
        n->y = y;
      } else {
        n->x = n->y = tav_RawDouble_const_NAN;
      }
    }
  }
  return st;
}

uint32_t tav_Panorama4WarpMesh_setMvec(tav_Panorama4WarpMesh* mesh, const double m[9], int32_t shift) {
  if (!mesh || !m) return TAV_E_INVALID_ARG;
  if (!mesh->nodes) return TAV_E_INVALID_STATE;
  double scale = 1.0;
  for (int32_t i = 0; i < shift && i < 1024; ++i) scale *= 2.0;
  const double s = mesh->spacing;
  tav_Panorama4WarpMeshNode* n = mesh->nodes;
  for (int32_t j = 0; j < mesh->rows; ++j) {
    double px = mesh->originX;
    double py = (double)mesh->originY + (double)j * s;
    double X = m[0] * px + m[1] * py + m[2];
    double Y = m[3] * px + m[4] * py + m[5];
    double W = m[6] * px + m[7] * py + m[8];
    for (int32_t i = 0; i < mesh->columns; ++i, ++n) {
      // This tests |X / W| < 32768 without dividing. W = 0 fails too, as no absolute value is
      // below 0, so the divisions are reached with W > 0. The limit holds before scaling: with
      // shift 4 a node can come close to 524288.
      if (W >= 0.0 && absd(X) < 32768.0 * W && absd(Y) < 32768.0 * W) {
        n->x = X / W * scale;
        n->y = Y / W * scale;
      } else {
        n->x = n->y = tav_RawDouble_const_NAN;
      }
      X += m[0] * s;
      Y += m[3] * s;
      W += m[6] * s;
    }
  }
  return TAV_OK;
}

uint32_t tav_Panorama4WarpMesh_trans(const tav_Panorama4WarpMesh* mesh, int32_t* valid, int32_t* outX, int32_t* outY,
                                     int32_t x, int32_t y) {
  if (!mesh || !valid || !outX || !outY) return TAV_E_INVALID_ARG;
  *valid = 0;
  if (!mesh->nodes) return TAV_OK;
  const int64_t dx = (int64_t)x - mesh->originX, dy = (int64_t)y - mesh->originY;
  if (dx < 0 || dy < 0) return TAV_OK;
  const int64_t i = dx >> mesh->spacingLog2, j = dy >> mesh->spacingLog2;
  // Interpolation needs a node to the right and one below, so the last column and row cannot start
  // a cell.
  if (i >= mesh->columns - 1 || j >= mesh->rows - 1) return TAV_OK;
  const tav_Panorama4WarpMeshNode& p00 = node(mesh, (int32_t)i, (int32_t)j);
  const tav_Panorama4WarpMeshNode& p10 = node(mesh, (int32_t)i + 1, (int32_t)j);
  const tav_Panorama4WarpMeshNode& p01 = node(mesh, (int32_t)i, (int32_t)j + 1);
  const tav_Panorama4WarpMeshNode& p11 = node(mesh, (int32_t)i + 1, (int32_t)j + 1);
  // Looking at x is enough, because set, setMvec and inv write NaN to both coordinates together.
  if (isNan(p00.x) || isNan(p10.x) || isNan(p01.x) || isNan(p11.x)) return TAV_OK;
  const double s = mesh->spacing;
  const double fx = (double)(dx & mesh->spacingMask), fy = (double)(dy & mesh->spacingMask);
  // Each node is weighted by the distance to the opposite side, and the four weights sum to s2.
  // With spacing 16, fx = 4 and fy = 0, x values of 100 and 116 give (100 * 12 + 116 * 4) / 16 =
  // 104.
  const double gx = s - fx, gy = s - fy, s2 = s * s;
  *outX = roundToInt32((gy * (p00.x * gx + p10.x * fx) + fy * (p01.x * gx + p11.x * fx)) / s2);
  *outY = roundToInt32((gy * (p00.y * gx + p10.y * fx) + fy * (p01.y * gx + p11.y * fx)) / s2);
  *valid = 1;
  return TAV_OK;
}

uint32_t tav_Panorama4WarpMesh_getDstBoundingRect(const tav_Panorama4WarpMesh* mesh, int32_t out[4]) {
  if (!mesh || !out) return TAV_E_INVALID_ARG;
  // The limits start inverted, so a mesh without mapped nodes returns a minimum above its maximum,
  // which callers can use to recognise an empty result.
  int32_t minX = 0x40000000, minY = 0x40000000, maxX = -0x40000000, maxY = -0x40000000;
  const int64_t count = mesh->nodes ? (int64_t)mesh->columns * mesh->rows : 0;
  for (int64_t k = 0; k < count; ++k) {
    const tav_Panorama4WarpMeshNode& n = mesh->nodes[k];
    if (isNan(n.x) || isNan(n.y)) continue;
    int32_t x = truncToInt32(n.x), y = truncToInt32(n.y);
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  out[0] = minX;
  out[1] = minY;
  out[2] = maxX;
  out[3] = maxY;
  return TAV_OK;
}

uint32_t tav_Panorama4WarpMesh_inv(tav_Panorama4WarpMesh* dst, const tav_Panorama4WarpMesh* src) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  if (!dst->nodes || !src->nodes) return TAV_E_INVALID_STATE;
  const int64_t dstCount = (int64_t)dst->columns * dst->rows;
  // Nodes that no source cell reaches stay unmapped. As this wipes dst first, src has to be a
  // different mesh, and its node values are read in the units of dst's grid.
  for (int64_t k = 0; k < dstCount; ++k) dst->nodes[k].x = dst->nodes[k].y = tav_RawDouble_const_NAN;
  if (src->rows < 2 || src->columns < 2) return TAV_OK;
  const int64_t ds = dst->spacing;
  const double ss = src->spacing;
  for (int32_t j = 0; j + 1 < src->rows; ++j) {
    for (int32_t i = 0; i + 1 < src->columns; ++i) {
      const tav_Panorama4WarpMeshNode& p00 = node(src, i, j);
      const tav_Panorama4WarpMeshNode& p10 = node(src, i + 1, j);
      const tav_Panorama4WarpMeshNode& p01 = node(src, i, j + 1);
      const tav_Panorama4WarpMeshNode& p11 = node(src, i + 1, j + 1);
      if (isNan(p00.x) || isNan(p10.x) || isNan(p01.x) || isNan(p11.x)) continue;
      int32_t minX = truncToInt32(p00.x), maxX = minX, minY = truncToInt32(p00.y), maxY = minY;
      for (const tav_Panorama4WarpMeshNode* p : {&p10, &p01, &p11}) {
        int32_t x = truncToInt32(p->x), y = truncToInt32(p->y);
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
      }
      // The range covers the cell's bounding box plus one node on each side, with c1 and r1
      // exclusive. For origin 0, spacing 16 and x from 20 to 50, c runs from 1 to 4, that is 16 to
      // 64.
      int64_t c0 = ceilDiv((int64_t)minX - dst->originX, ds) - 1;
      int64_t c1 = floorDiv((int64_t)maxX - dst->originX, ds) + 2;
      int64_t r0 = ceilDiv((int64_t)minY - dst->originY, ds) - 1;
      int64_t r1 = floorDiv((int64_t)maxY - dst->originY, ds) + 2;
      if (c0 < 0) c0 = 0;
      if (r0 < 0) r0 = 0;
      if (c1 > dst->columns) c1 = dst->columns;
      if (r1 > dst->rows) r1 = dst->rows;
      for (int64_t r = r0; r < r1; ++r) {
        for (int64_t c = c0; c < c1; ++c) {
          double qx = (double)(dst->originX + c * ds), qy = (double)(dst->originY + r * ds);
          double u, v;
          if (!solveBilinear(p00, p10, p01, p11, qx, qy, &u, &v)) continue;
          tav_Panorama4WarpMeshNode& n = dst->nodes[r * dst->columns + c];
          bool inside = u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0;
          bool near = u >= -1.0 && u <= 2.0 && v >= -1.0 && v <= 2.0;
          // A node inside the cell takes its value and replaces an extrapolated one. A node up to
          // one cell outside is extrapolated if it is still empty, which gives values just beyond
          // the mapped area, where trans needs all four corners of a cell.
          if (inside || (near && isNan(n.x))) {
            // u and v are fractions of the source cell: with source spacing 32, i = 3 and u =
            // 0.25, x is the source origin plus 96 + 8.
            n.x = (double)src->originX + (double)((int64_t)i << src->spacingLog2) + u * ss;
            n.y = (double)src->originY + (double)((int64_t)j << src->spacingLog2) + v * ss;
          }
        }
      }
    }
  }
  return TAV_OK;
}

uint32_t tav_Panorama4WarpMesh_copy(tav_Panorama4WarpMesh* dst, const tav_Panorama4WarpMesh* src) {
  if (!dst || !src || dst == src) return TAV_E_INVALID_ARG;
  // The same rectangle and spacing give dst the same columns and rows, so the block copy fits.
  // Init frees dst's nodes first, which is why dst == src is refused above; dst allocates from its
  // own heap.
  uint32_t st = tav_Panorama4WarpMesh_init(dst, src->rect, src->spacing);
  if (st != TAV_OK) return st;
  if (src->nodes)
    tav_custom_memcpy(dst->nodes, src->nodes,
                      (uint32_t)((int64_t)dst->columns * dst->rows * sizeof(tav_Panorama4WarpMeshNode)));
  return st;
}

}  // extern "C"
