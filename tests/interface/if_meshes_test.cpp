// The preview meshes built at initialize, against the point rule written here
// from its definition.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "if_testutil.h"
#include "interface/tav_if_meshes.h"

namespace {

constexpr double kPi = 3.1415926;
constexpr double kR = 0.01995;

void expectPoint(const float* got, double yawDeg, double pitch, const char* what) {
  const double a = yawDeg * kPi / 180.0;
  EXPECT_NEAR(kR * -std::sin(a) * std::cos(pitch), got[0], 1e-9) << what;
  EXPECT_NEAR(kR * std::sin(pitch), got[1], 1e-9) << what;
  EXPECT_NEAR(kR * std::cos(a) * std::cos(pitch), got[2], 1e-9) << what;
}

double deg(double d) { return d * kPi / 180.0; }

TEST(InterfaceMeshes, BuiltAtInitialize) {
  tavrel_VeltiScopeInitParam p = if_test::captureParam();
  p.mask_poles = 1;
  if_test::Context c(p);
  ASSERT_EQ(0u, c.status);
  const tav_IFPreviewMeshes& m = c.ctx->meshes;
  EXPECT_EQ(400, m.floor_tile_count);
  EXPECT_EQ(288, m.coarse_grid_cell_count);
  EXPECT_EQ(72, m.pole_entry_count);
  // Coarse grid cell (pitch -75, yaw 30): row 1, column 2.
  const float* cell = m.coarse_grid_vertices + (1 * 24 + 2) * 12;
  expectPoint(cell, 30, deg(-75), "coarse 0");
  expectPoint(cell + 3, 45, deg(-75), "coarse 1");
  expectPoint(cell + 9, 30, deg(-60), "coarse 3");
  // Pole caps at their fixed pitches, entry 3 = yaw 15.
  expectPoint(m.pole_caps[0] + 3 * 9, 15, -1.398008707, "cap 0");
  expectPoint(m.pole_caps[1] + 3 * 9 + 3, 20, 1.743583893, "cap 1");
  // Inner sphere pair (pitch -85, yaw 360 taken as 0): its second vertex at pitch -80.
  const float* inner = m.inner_sphere_vertices + (1 * 73 + 72) * 6;
  expectPoint(inner, 0, deg(-85), "inner");
  expectPoint(inner + 3, 0, deg(-80), "inner top");
  // Colours by pitch: warm at -90, grey 0.3 at 10 and above.
  const float* c0 = m.sphere_colors;
  EXPECT_FLOAT_EQ(0.25f, c0[0]);
  EXPECT_FLOAT_EQ(0.45f, c0[1]);
  EXPECT_FLOAT_EQ(0.65f, c0[2]);
  const float* c10 = m.sphere_colors + (20 * 73) * 8;  // pitch 10
  EXPECT_FLOAT_EQ(0.3f, c10[0]);
  EXPECT_FLOAT_EQ(0.3f - 0.00625f, c10[4]);  // its upper vertex at 15
  EXPECT_FLOAT_EQ(0.65f, m.inner_sphere_colors[5]);
  // Floor tile (0, 0): inset corners, alpha from the grid corner (-2, -2).
  EXPECT_FLOAT_EQ((float)(-1.99 * kR), m.floor_vertices[0]);
  EXPECT_FLOAT_EQ(0.01197f, m.floor_vertices[1]);
  EXPECT_FLOAT_EQ((float)((0.2 - 2 - 0.01) * kR), m.floor_vertices[3]);
  EXPECT_FLOAT_EQ(-1.0f, m.floor_colors[3]);
  // Tile (10, 10), first corner (0, 0): alpha 1.
  EXPECT_FLOAT_EQ(1.0f, m.floor_colors[(10 * 20 + 10) * 24 + 3]);

  if_test::Context plain(if_test::captureParam());
  EXPECT_EQ(nullptr, plain.ctx->meshes.pole_caps[0]);
  EXPECT_EQ(0, plain.ctx->meshes.pole_entry_count);
}

TEST(InterfaceMeshes, NoHalfBuiltContextWhenTheArenaRunsOut) {
  // Room for the context record but not for everything after it.
  tavrel_VeltiScopeInitParam p = if_test::captureParam();
  std::vector<uint8_t> buffer(sizeof(tavrel_VeltiScope) + (64 << 10));
  tavrel_VeltiScope* ctx = nullptr;
  EXPECT_EQ(0x80000004u, tavrel_VeltiScope_initialize(&ctx, buffer.data(), (int32_t)buffer.size(), &p));
  EXPECT_EQ(nullptr, ctx);
}

}  // namespace
