// Warp meshes: grid layout, interpolation, filling from a homography and from
// the cylindrical projector, inversion, and degenerate inputs.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "projection_helpers.h"
#include "velti_scope/projection/tav_panorama4_projector.h"
#include "velti_scope/projection/tav_panorama4_warp_mesh.h"

using namespace projection_test;

namespace {

// Ties construct and destruct of a warp mesh to a scope. The mesh takes its memory from the
// arena's heap, so an Arena has to be declared before the Mesh and thereby outlive it.
struct Mesh {
  explicit Mesh(Arena& a) { tav_construct_Panorama4WarpMesh(&m, a.heap()); }
  ~Mesh() { tav_destruct_Panorama4WarpMesh(&m); }
  tav_Panorama4WarpMesh m;
};

// Maps each point to itself and marks it valid, which makes the expected mesh contents simply the
// node positions. The return value is a status, with 0 for success.
uint32_t identityCallback(void*, int32_t* valid, int32_t* x, int32_t* y, int32_t px, int32_t py) {
  *valid = 1;
  *x = px;
  *y = py;
  return 0;
}

TEST(WarpMesh, InitLayoutAndRefusals) {
  Arena arena;
  Mesh mesh(arena);
  const int32_t rect[4] = {5, 5, 70, 40};
  // 24 is not a power of two, and the mesh works with a shift and a mask (5 and 31 for a spacing
  // of 32). The refusal leaves nodes null.
  EXPECT_EQ(tav_Panorama4WarpMesh_init(&mesh.m, rect, 24), 0x80000001u);
  EXPECT_EQ(mesh.m.nodes, nullptr);
  EXPECT_EQ(tav_Panorama4WarpMesh_init(&mesh.m, rect, 0), 0x80000001u);
  ASSERT_EQ(tav_Panorama4WarpMesh_init(&mesh.m, rect, 32), 0u);
  EXPECT_EQ(mesh.m.originX, 0);
  EXPECT_EQ(mesh.m.originY, 0);
  // The count is ((spacing + right - origin) >> log2) + 1, here ((32 + 70 - 0) >> 5) + 1 = 4. The
  // origin is the left edge 5 rounded down to a multiple of 32.
  EXPECT_EQ(mesh.m.columns, 4);
  EXPECT_EQ(mesh.m.rows, 3);
  EXPECT_EQ(mesh.m.spacingLog2, 5);
  EXPECT_EQ(mesh.m.spacingMask, 31);
  const int32_t negative[4] = {-33, -1, -1, 0};
  ASSERT_EQ(tav_Panorama4WarpMesh_init(&mesh.m, negative, 32), 0u);
  // Negative origins round towards minus infinity: -33 gives -64, where truncation would give -32
  // and leave the left edge outside the grid.
  EXPECT_EQ(mesh.m.originX, -64);
  EXPECT_EQ(mesh.m.originY, -32);
  EXPECT_EQ(mesh.m.columns, 3);  // ((32 - 1 + 64) >> 5) + 1
  EXPECT_EQ(mesh.m.rows, 3);
  EXPECT_EQ(tav_Panorama4WarpMesh_init(&mesh.m, rect, 1), 0u);
  // An inverted rectangle would size a grid of no nodes.
  const int32_t inverted[4] = {100, 0, 0, 10};
  EXPECT_EQ(tav_Panorama4WarpMesh_init(&mesh.m, inverted, 8), 0x80000001u);
  // The refusal also drops the grid of the preceding successful init, so a mesh must not be used
  // as if its old nodes survived a failed init.
  EXPECT_EQ(mesh.m.nodes, nullptr);
  int32_t valid = 7, x, y;
  // A mesh without nodes still returns success, so callers have to look at valid. It starts at 7
  // to show that the call writes it.
  EXPECT_EQ(tav_Panorama4WarpMesh_trans(&mesh.m, &valid, &x, &y, 0, 0), 0u);
  EXPECT_EQ(valid, 0);
  const int32_t zero[4] = {8, 8, 8, 8};  // a zero-size rectangle still has one cell
  ASSERT_EQ(tav_Panorama4WarpMesh_init(&mesh.m, zero, 8), 0u);
  EXPECT_EQ(mesh.m.columns, 2);
  EXPECT_EQ(mesh.m.rows, 2);
}

TEST(WarpMesh, TransInterpolatesAndStopsAtTheLastNodes) {
  Arena arena;
  Mesh mesh(arena);
  const int32_t rect[4] = {0, 0, 64, 32};
  ASSERT_EQ(tav_Panorama4WarpMesh_init(&mesh.m, rect, 16), 0u);
  // Nodes of an affine map x' = 3x + y / 2 - 7.25, y' = -x + 2y + 0.5: bilinear
  // interpolation reproduces it exactly between nodes.
  for (int32_t j = 0; j < mesh.m.rows; ++j)
    for (int32_t i = 0; i < mesh.m.columns; ++i) {
      double px = i * 16, py = j * 16;
      mesh.m.nodes[j * mesh.m.columns + i] = {3 * px + py / 2 - 7.25, -px + 2 * py + 0.5};
    }
  // Steps of 5 and 7 put most samples between the nodes, which are 16 apart.
  for (int32_t y = 0; y < 48; y += 5)
    for (int32_t x = 0; x < 80; x += 7) {
      int32_t valid, ox, oy;
      ASSERT_EQ(tav_Panorama4WarpMesh_trans(&mesh.m, &valid, &ox, &oy, x, y), 0u);
      bool inside = x < 16 * (mesh.m.columns - 1) && y < 16 * (mesh.m.rows - 1);
      ASSERT_EQ(valid, inside ? 1 : 0) << x << "," << y;
      if (!inside) continue;
      EXPECT_EQ(ox, (int32_t)std::lround(3.0 * x + y / 2.0 - 7.25)) << x << "," << y;
      // Here y' always ends in .5, so this pins how ties round: away from zero. At x = 7, y = 0
      // the value is -6.5 and -7 is expected.
      EXPECT_EQ(oy, (int32_t)std::lround(-x + 2.0 * y + 0.5)) << x << "," << y;
    }
  int32_t valid, ox, oy;
  tav_Panorama4WarpMesh_trans(&mesh.m, &valid, &ox, &oy, -1, 0);
  EXPECT_EQ(valid, 0);
  // A NaN node makes the four cells around it empty.
  mesh.m.nodes[1 * mesh.m.columns + 2] = {tav_RawDouble_const_NAN, tav_RawDouble_const_NAN};
  // The NaN node (2, 1) sits at pixel (32, 16). These samples fall in columns 1 and 2 and rows 0
  // and 1, the cells that have it as a corner.
  for (int32_t x : {17, 33, 47})
    for (int32_t y : {1, 17}) {
      tav_Panorama4WarpMesh_trans(&mesh.m, &valid, &ox, &oy, x, y);
      EXPECT_EQ(valid, 0) << x << "," << y;
    }
  // Cell (0, 0) does not touch the NaN node and keeps working.
  tav_Panorama4WarpMesh_trans(&mesh.m, &valid, &ox, &oy, 5, 5);
  EXPECT_EQ(valid, 1);
  int32_t box[4];
  // The NaN node is still in the mesh and must not spoil the minimum and maximum taken over the
  // other nodes.
  tav_Panorama4WarpMesh_getDstBoundingRect(&mesh.m, box);
  // Nodes span x 0..80 and y 0..48 (one spacing past the rectangle).
  EXPECT_EQ(box[0], -7);   // trunc(-7.25) at node (0, 0)
  EXPECT_EQ(box[1], -79);  // trunc(-80 + 0.5) at node (5, 0)
  EXPECT_EQ(box[2], 256);  // trunc(240 + 24 - 7.25) at node (5, 3)
  EXPECT_EQ(box[3], 96);   // trunc(96 + 0.5) at node (0, 3)
}

TEST(WarpMesh, BoundingRectWithoutNumbers) {
  Arena arena;
  Mesh mesh(arena);
  const int32_t rect[4] = {0, 0, 10, 10};
  ASSERT_EQ(tav_Panorama4WarpMesh_init(&mesh.m, rect, 8), 0u);
  const double zero[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // W = 0 everywhere: no node has a value
  tav_Panorama4WarpMesh_setMvec(&mesh.m, zero, 0);
  int32_t box[4];
  tav_Panorama4WarpMesh_getDstBoundingRect(&mesh.m, box);
  // With no node to widen it the box stays inverted, left and top at 2^30 and right and bottom at
  // -2^30, so a caller can tell it is empty by right < left.
  EXPECT_EQ(box[0], 0x40000000);
  EXPECT_EQ(box[1], 0x40000000);
  EXPECT_EQ(box[2], (int32_t)0xC0000000);
  EXPECT_EQ(box[3], (int32_t)0xC0000000);
}

TEST(WarpMesh, SetMvecEvaluatesTheHomography) {
  Arena arena;
  Mesh mesh(arena);
  const int32_t rect[4] = {-40, -20, 100, 60};
  ASSERT_EQ(tav_Panorama4WarpMesh_init(&mesh.m, rect, 32), 0u);
  const double h[9] = {1.1, 0.05, 3.0, -0.02, 0.95, -7.0, 0.0004, -0.0003, 1.0};
  // The shift scales node values by a power of two: 3 stores positions in eighths of a pixel.
  for (int32_t shift : {0, 3}) {
    tav_Panorama4WarpMesh_setMvec(&mesh.m, h, shift);
    for (int32_t j = 0; j < mesh.m.rows; ++j)
      for (int32_t i = 0; i < mesh.m.columns; ++i) {
        double px = mesh.m.originX + 32.0 * i, py = mesh.m.originY + 32.0 * j;
        // Over this grid, x from -64 to 128 and y from -32 to 64, w stays above 0.95, so all nodes
        // have a value to compare.
        double w = h[6] * px + h[7] * py + h[8];
        const tav_Panorama4WarpMeshNode& n = mesh.m.nodes[j * mesh.m.columns + i];
        EXPECT_NEAR(n.x, (h[0] * px + h[1] * py + h[2]) / w * (1 << shift), 1e-9);
        EXPECT_NEAR(n.y, (h[3] * px + h[4] * py + h[5]) / w * (1 << shift), 1e-9);
      }
  }
  // Behind the plane (W < 0) and beyond 32768 pixels the nodes have no value.
  const double behind[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
  tav_Panorama4WarpMesh_setMvec(&mesh.m, behind, 0);
  EXPECT_TRUE(std::isnan(mesh.m.nodes[0].x));
  const double far[9] = {1, 0, 40000, 0, 1, 0, 0, 0, 1};
  // The first node lies at x = -64 and maps to 39936, past the limit of 32768.
  tav_Panorama4WarpMesh_setMvec(&mesh.m, far, 0);
  EXPECT_TRUE(std::isnan(mesh.m.nodes[0].x));
}

TEST(WarpMesh, InverseOfIdentityAndOfAnAffineMap) {
  Arena arena;
  Mesh src(arena), dst(arena);
  const int32_t rect[4] = {0, 0, 256, 128};
  ASSERT_EQ(tav_Panorama4WarpMesh_init(&src.m, rect, 32), 0u);
  ASSERT_EQ(tav_Panorama4WarpMesh_set(&src.m, nullptr, identityCallback), 0u);
  ASSERT_EQ(tav_Panorama4WarpMesh_init(&dst.m, rect, 16), 0u);
  // The inverse reads the forward map in src and fills the nodes dst was given by init, so both
  // must be initialised first. At half the source's spacing, every second dst node falls midway
  // between source nodes.
  ASSERT_EQ(tav_Panorama4WarpMesh_inv(&dst.m, &src.m), 0u);
  for (int32_t j = 0; j < dst.m.rows; ++j)
    for (int32_t i = 0; i < dst.m.columns; ++i) {
      const tav_Panorama4WarpMeshNode& n = dst.m.nodes[j * dst.m.columns + i];
      if (i * 16 > 256 + 32 || j * 16 > 128 + 32) continue;  // outside the source's nodes
      EXPECT_NEAR(n.x, i * 16.0, 1e-4) << i << "," << j;
      EXPECT_NEAR(n.y, j * 16.0, 1e-4) << i << "," << j;
    }
  // An affine map x' = 0.5 x + 10, y' = 2 y - 5: the inverse recovers x = 2 (x' - 10).
  const double h[9] = {0.5, 0, 10, 0, 2, -5, 0, 0, 1};
  tav_Panorama4WarpMesh_setMvec(&src.m, h, 0);
  // The image of the source rectangle under h: x' runs from 0.5 * 0 + 10 = 10 to 0.5 * 256 + 10 =
  // 138, y' from -5 to 2 * 128 - 5 = 251.
  const int32_t dstRect[4] = {10, -5, 138, 251};
  ASSERT_EQ(tav_Panorama4WarpMesh_init(&dst.m, dstRect, 8), 0u);
  tav_Panorama4WarpMesh_inv(&dst.m, &src.m);
  int checked = 0;
  for (int32_t j = 0; j < dst.m.rows; ++j)
    for (int32_t i = 0; i < dst.m.columns; ++i) {
      double qx = dst.m.originX + 8.0 * i, qy = dst.m.originY + 8.0 * j;
      double x = 2 * (qx - 10), y = (qy + 5) / 2;
      // The dst origin rounds down to (8, -8), which maps back to x = -4, y = -1.5. Nodes that
      // come from outside the source rectangle are not compared.
      if (x < 0 || x > 256 || y < 0 || y > 128) continue;
      const tav_Panorama4WarpMeshNode& n = dst.m.nodes[j * dst.m.columns + i];
      EXPECT_NEAR(n.x, x, 1e-3);
      EXPECT_NEAR(n.y, y, 1e-3);
      ++checked;
    }
  // Guards against a loop that skips everything and passes; 16 by 32 nodes, 512 in all, lie inside
  // the rectangle.
  EXPECT_GT(checked, 100);
}

TEST(WarpMesh, InverseOfCollapsedCellsStaysEmpty) {
  Arena arena;
  Mesh src(arena), dst(arena);
  const int32_t rect[4] = {0, 0, 64, 64};
  ASSERT_EQ(tav_Panorama4WarpMesh_init(&src.m, rect, 32), 0u);
  // Every node at one point: the cells have no extent, no division may fault.
  const double point[9] = {0, 0, 5, 0, 0, 5, 0, 0, 1};
  tav_Panorama4WarpMesh_setMvec(&src.m, point, 0);
  ASSERT_EQ(tav_Panorama4WarpMesh_init(&dst.m, rect, 4), 0u);
  EXPECT_EQ(tav_Panorama4WarpMesh_inv(&dst.m, &src.m), 0u);
  Mesh copy(arena);
  // The target has only been constructed, not initialised, so copy has to set up its grid as well
  // as its node values.
  ASSERT_EQ(tav_Panorama4WarpMesh_copy(&copy.m, &src.m), 0u);
  EXPECT_EQ(copy.m.columns, src.m.columns);
  EXPECT_EQ(copy.m.nodes[3].x, 5.0);
}

TEST(WarpMesh, CylindricalMeshHoldsFramePositionsIn64ths) {
  Arena arena;
  tav_Panorama4Projector p;
  tav_construct_Panorama4Projector(&p, arena.heap());
  ASSERT_EQ(tav_Panorama4Projector_init(&p, 5, 640, 480, 60.0), 0u);
  tav_Mvec8Real m = motionOf({0.2, -0.1, 0}, 640, 480, 60.0);
  // The motion must be set before the mesh is filled, since both the mesh and the point-by-point
  // reference below are computed from it.
  tav_Panorama4Projector_setMvec(&p, &m);
  Mesh mesh(arena);
  const int32_t rect[4] = {-400, -300, 400, 300};
  ASSERT_EQ(tav_Panorama4WarpMesh_init(&mesh.m, rect, 32), 0u);
  // The 6 asks for node values in 64ths of a pixel, the scale the comparison below converts to.
  ASSERT_EQ(tav_Panorama4Projector_setTransWarpMesh(&p, &mesh.m, 6), 0u);
  for (int32_t j = 0; j < mesh.m.rows; ++j)
    for (int32_t i = 0; i < mesh.m.columns; ++i) {
      int32_t gx = mesh.m.originX + 32 * i, gy = mesh.m.originY + 32 * j, fx, fy;
      tav_Panorama4Projector_transF32(&p, &fx, &fy, gx << 15, gy << 15);
      const tav_Panorama4WarpMeshNode& n = mesh.m.nodes[j * mesh.m.columns + i];
      // transF32 reports a point without a frame position by this value in x; the mesh marks the
      // same point with NaN.
      if (fx == (int32_t)0xC0000000) {
        EXPECT_TRUE(std::isnan(n.x));
        continue;
      }
      // Q15 to 64ths drops 15 - 6 = 9 bits, and adding 256, half of 512, rounds to nearest: fx =
      // 1000 gives 1256 >> 9 = 2. Nodes hold whole numbers, so exact comparison works.
      EXPECT_EQ(n.x, (double)((fx + 256) >> 9));
      EXPECT_EQ(n.y, (double)((fy + 256) >> 9));
    }
  // The projector has no scoped wrapper like Mesh, so it is destructed by hand while the arena
  // still exists.
  tav_destruct_Panorama4Projector(&p);
}

}  // namespace
