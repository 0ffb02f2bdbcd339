// The viewer in a real GL context: postview tiles against the position and
// stepping formulas (texels read back through a framebuffer object), and the
// viewer aimed at the cells of an equirectangular panorama of flat cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "interface/tav_if_metadata.h"
#include "interface/if_testutil.h"
#include "interface/gl/gl_testutil.h"
#include "interface/preview/tav_scene.h"
#include "interface/tav_if_metadata.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180;

tavrel_VeltiScopeInitParam viewerParam() {
  tavrel_VeltiScopeInitParam p = if_test::captureParam(640, 480, "RGB888");
  p.mode = 1;
  p.render_mode = 1;
  p.mask_poles = 1;
  p.bg_color = {0.2f, 0.4f, 0.6f, 1.0f};
  return p;
}

GalleryData fullTurn(int32_t left = 0) { return {4352, 2176, left, 0, 4352, 2176}; }

// An RGB888 image whose pixels name their own coordinates (never black).
std::vector<uint8_t> coordinateImage(int w, int h) {
  std::vector<uint8_t> px((size_t)w * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[3 * ((size_t)y * w + x)];
      p[0] = (uint8_t)x;
      p[1] = (uint8_t)y;
      p[2] = (uint8_t)(0x80 | (x >> 8) | ((y >> 8) << 3));
    }
  return px;
}

std::vector<tavrel_VeltiScopePostviewTile*> tiles(tavrel_VeltiScope* c) {
  auto** t = static_cast<tavrel_VeltiScopePostviewTile**>(c->postview_tiles.data);
  return {t, t + c->postview_tiles.size};
}

std::vector<uint8_t> readTexture(uint32_t name, int side) {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  std::vector<uint8_t> out((size_t)side * side * 4);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
  glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return out;
}

// Q15 position of yaw a, pitch b (radians) for the cylindrical postview.
void q15(double f, int32_t L, int32_t T, double a, double b, int32_t* x, int32_t* y) {
  *x = (int32_t)((-f * a - L) * 32768 + 0.5);
  *y = (int32_t)((f * b - T) * 32768 + 0.5);
}

TEST(ViewerTiles, TexelsFollowTheSteppingFormula) {
  TGL_REQUIRE_CONTEXT();
  if_test::Context c(viewerParam());
  ASSERT_EQ(0u, c.status);
  const int W = 1088, H = 544;  // the full turn decoded at a quarter
  std::vector<uint8_t> px = coordinateImage(W, H);
  RawImage raw{(uint32_t)W, (uint32_t)H, px.data(), nullptr, nullptr};
  const GalleryData gd = fullTurn();
  ASSERT_EQ(0u, tavrel_VeltiScope_setGalleryDataWithScale(c.h(), &gd, &raw, 0, 0, 0.25));
  EXPECT_TRUE(c.ctx->state & 32u);
  EXPECT_EQ(c.ctx->preview.preview_image_width, 64);  // s = 8.5
  // The virtual 640 x 480 frame of focal length W / (2 pi), at a quarter.
  const double a = 2 * std::atan2(400.0, 4352 / (2 * kPi)) * 180 / kPi;
  const double f = std::sqrt(160.0 * 160 + 120 * 120) / (2 * std::tan(a * kPi / 360));
  const int32_t L = -544, T = -272;
  // 2 pi f is 1088 up to rounding: bit 0 cleared, 1086 or 1088.
  const int32_t fullW = c.ctx->scene.postview_full_width, fullH = c.ctx->scene.postview_full_height;
  EXPECT_NEAR(fullW, 2 * kPi * f, 2.01);
  EXPECT_EQ(fullW % 2, 0);
  EXPECT_NEAR(fullH, kPi * f, 2.01);
  // 19 x 9 candidate cells, every row kept in the columns that touch the
  // image (the column at yaw 190 touches its left edge at most).
  std::vector<tavrel_VeltiScopePostviewTile*> ts = tiles(c.ctx);
  ASSERT_GE(ts.size(), 18u * 9);
  ASSERT_LE(ts.size(), 19u * 9);
  for (size_t k : {size_t(0), size_t(4), size_t(80), size_t(161)}) {
    const tavrel_VeltiScopePostviewTile* t = ts[k];
    const double cy = -170 + 20.0 * (k / 9), cp = -80 + 20.0 * (k % 9);
    const double ca[4] = {cy - 10, cy - 10, cy + 10, cy + 10}, cb[4] = {cp - 10, cp + 10, cp - 10, cp + 10};
    int64_t P[8];
    for (int i = 0; i < 4; ++i) {
      int32_t x, y;
      q15(f, L, T, ca[i] * kDeg, cb[i] * kDeg, &x, &y);
      P[2 * i] = x >> 10;
      P[2 * i + 1] = y >> 10;
      EXPECT_EQ(t->corners[2 * i], P[2 * i]) << k << " corner " << i;
      EXPECT_EQ(t->corners[2 * i + 1], P[2 * i + 1]) << k << " corner " << i;
    }
    // Mesh corner c0 of sub-quad 5 (i 1, j 1) at yaw a0 + 5, pitch b0 + 5.
    const double ya = (cy - 5) * kDeg, pb = (cp - 5) * kDeg;
    EXPECT_NEAR(t->mesh[5][0][0], -std::sin(ya) * std::cos(pb), 1e-12);
    EXPECT_NEAR(t->mesh[5][0][1], std::sin(pb), 1e-12);
    const int side = 64, kk = 6;
    std::vector<uint8_t> texels = readTexture(t->texture, side);
    int mismatches = 0;
    for (int r = 0; r < side; ++r) {
      const int64_t lx = (P[0] * (side - r) + P[4] * r + side / 2) >> kk;
      const int64_t ly = (P[1] * (side - r) + P[5] * r + side / 2) >> kk;
      const int64_t rx = (P[2] * (side - r) + P[6] * r + side / 2) >> kk;
      const int64_t ry = (P[3] * (side - r) + P[7] * r + side / 2) >> kk;
      for (int col = 0; col < side; ++col) {
        int64_t x = (lx * side + (rx - lx) * col + (1 << (kk + 4))) >> (kk + 5);
        int64_t y = (ly * side + (ry - ly) * col + (1 << (kk + 4))) >> (kk + 5);
        if (x >= W) x -= fullW;
        if (x < 0) x += fullW;
        if (y >= H && H >= fullH) y = fullH - 1;
        uint8_t want[4] = {0, 0, 0, 0};
        if (x >= 0 && x < W && y >= 0 && y < H) {
          const uint8_t* p = &px[3 * ((size_t)y * W + x)];
          want[0] = p[0], want[1] = p[1], want[2] = p[2], want[3] = 255;
        }
        const uint8_t* got = &texels[4 * ((size_t)r * side + col)];
        for (int ch = 0; ch < 4; ++ch) {
          if (got[ch] != want[ch] && ++mismatches < 5)
            ADD_FAILURE() << "tile " << k << " texel " << r << "," << col << " ch " << ch << ": " << (int)got[ch]
                          << " != " << (int)want[ch];
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << k;
  }
  // Building again replaces the set, with the textures of the first deleted.
  const uint32_t old = ts[0]->texture;
  ASSERT_EQ(0u, tavrel_VeltiScope_setGalleryDataWithScale(c.h(), &gd, &raw, 1, 0, 0.25));
  EXPECT_EQ(tiles(c.ctx).size(), ts.size());
  EXPECT_DOUBLE_EQ(c.ctx->scene.view_orientation, kPi / 2);
  bool reused = false;
  for (auto* t : tiles(c.ctx)) reused = reused || t->texture == old;
  EXPECT_TRUE(reused || !glIsTexture(old));
}

TEST(ViewerTiles, OffCentreFullTurnLeavesNoGap) {
  TGL_REQUIRE_CONTEXT();
  if_test::Context c(viewerParam());
  ASSERT_EQ(0u, c.status);
  const int W = 1088, H = 544;
  std::vector<uint8_t> px = coordinateImage(W, H);
  RawImage raw{(uint32_t)W, (uint32_t)H, px.data(), nullptr, nullptr};
  const GalleryData gd = fullTurn(1000);  // the saved turn starts 1000 pixels right of the full one's left
  ASSERT_EQ(0u, tavrel_VeltiScope_setGalleryDataWithScale(c.h(), &gd, &raw, 0, 0, 0.25));
  int transparent = 0, checked = 0;
  for (auto* t : tiles(c.ctx)) {
    // Rows of cells away from the poles: every texel samples the image.
    if (t->mesh[0][0][1] < std::sin(-70 * kDeg) || t->mesh[15][3][1] > std::sin(70 * kDeg)) continue;
    std::vector<uint8_t> texels = readTexture(t->texture, 64);
    for (size_t i = 3; i < texels.size(); i += 4, ++checked) transparent += texels[i] == 0;
  }
  EXPECT_GT(checked, 0);
  EXPECT_EQ(transparent, 0);
}

TEST(ViewerTiles, ReadersRefuse) {
  TGL_REQUIRE_CONTEXT();
  if_test::Context c(viewerParam());
  ASSERT_EQ(0u, c.status);
  std::vector<uint8_t> px = coordinateImage(64, 32);
  RawImage raw{64, 32, px.data(), nullptr, nullptr};
  const GalleryData gd = fullTurn();
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setGalleryDataWithScale(nullptr, &gd, &raw, 0, 0, 1.0));
  RawImage none{64, 32, nullptr, nullptr, nullptr};
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setGalleryDataWithScale(c.h(), &gd, &none, 0, 0, 1.0));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setGalleryDataWithScale(c.h(), &gd, &raw, 0, 0, 0.0));
  const uint8_t bad[47] = {0xFF, 0xE9, 0x00, 0x2D, 'K', 'V', 'X', 'X'};
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setPostviewDataWithScale(c.h(), bad, 47, &raw, 0, 0, 1.0));
  EXPECT_EQ(0u, c.ctx->state & 32u);
  const tavrel_VeltiScopePostViewParam p{0, 0, 1};
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_renderPostviewAngle(c.h(), &p, 0));  // no tiles yet
  // A capture context is not a viewer.
  if_test::Context cap(if_test::captureParam());
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_setGalleryDataWithScale(cap.h(), &gd, &raw, 0, 0, 1.0));
}

// The 4352 x 2176 panorama of flat 20-degree cells, by the pixel centre's
// yaw and pitch.
struct Cells {
  static constexpr int W = 4352, H = 2176;
  double f;
  std::vector<uint8_t> px;
  Cells() : f(tav_Scene_postviewFocal(640, 480, 2 * std::atan2(400.0, W / (2 * kPi)) * 180 / kPi)), px((size_t)W * H * 3) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const double a = (W / 2 - (x + 0.5)) / f / kDeg, b = (y + 0.5 - H / 2) / f / kDeg;
        const int cx = std::clamp((int)std::floor((a + 180) / 20), 0, 17);
        const int cy = std::clamp((int)std::floor((b + 90) / 20), 0, 8);
        color(cx, cy, &px[3 * ((size_t)y * W + x)]);
      }
  }
  static void color(int cx, int cy, uint8_t* p) {
    p[0] = (uint8_t)(20 + 13 * cx);
    p[1] = (uint8_t)(20 + 26 * cy);
    p[2] = (uint8_t)(250 - 9 * cx - 5 * cy);
  }
};

TEST(ViewerScene, AimedAtCellCentres) {
  TGL_REQUIRE_CONTEXT();
  tgl::clear();
  if_test::Context c(viewerParam());
  ASSERT_EQ(0u, c.status);
  static const Cells cells;
  RawImage raw{Cells::W, Cells::H, const_cast<uint8_t*>(cells.px.data()), nullptr, nullptr};
  // First a crop of one quarter turn (fewer tiles), drawn once; then the full
  // turn with more tiles, drawn through the same context.
  const GalleryData part{4352, 2176, 0, 0, 1088, 2176};
  std::vector<uint8_t> partPx((size_t)1088 * 2176 * 3);
  for (int y = 0; y < 2176; ++y)
    std::copy_n(&cells.px[3 * (size_t)y * 4352], 3 * 1088, &partPx[3 * (size_t)y * 1088]);
  RawImage partRaw{1088, 2176, partPx.data(), nullptr, nullptr};
  ASSERT_EQ(0u, tavrel_VeltiScope_setGalleryDataWithScale(c.h(), &part, &partRaw, 0, 0, 1.0));
  const size_t partTiles = tiles(c.ctx).size();
  ASSERT_EQ(0u, tavrel_VeltiScope_renderPostviewDefault(c.h(), 0));
  const GalleryData gd = fullTurn();
  ASSERT_EQ(0u, tavrel_VeltiScope_setGalleryDataWithScale(c.h(), &gd, &raw, 0, 0, 1.0));
  EXPECT_EQ(c.ctx->preview.preview_image_width, 256);
  EXPECT_GT(tiles(c.ctx).size(), partTiles);

  struct Aim {
    int cx, cy;
  } aims[] = {{0, 4}, {8, 3}, {10, 6}, {17, 1}, {13, 7}, {4, 2}};
  for (const Aim& a : aims) {
    const double yaw = -170 + 20 * a.cx, pitch = -80 + 20 * a.cy;
    ASSERT_EQ(0u, tavrel_VeltiScope_renderPostviewDefault(c.h(), 0));
    // The view's pitch turns towards -y, the sphere's pitch towards +y.
    const tavrel_VeltiScopePostViewParam p{yaw, -pitch, 1.0};
    ASSERT_EQ(0u, tavrel_VeltiScope_renderPostviewAngle(c.h(), &p, 0));
    EXPECT_NEAR(c.ctx->viewer_y_rotate[1], -pitch * kDeg, 1e-12);
    uint8_t want[3];
    Cells::color(a.cx, a.cy, want);
    const tgl::Rgba got = tgl::pixel(128, 128);
    EXPECT_TRUE(tgl::near(got, want[0], want[1], want[2], 0))
        << a.cx << "," << a.cy << ": " << got.r << " " << got.g << " " << got.b;
    EXPECT_EQ(got.a, 255);
  }
  // Looking towards either pole as far as the limit allows: the caps in the
  // background colour fill the edge of the view, the pole position is on it.
  for (int side : {1, -1}) {
    ASSERT_EQ(0u, tavrel_VeltiScope_renderPostviewDefault(c.h(), 0));
    const tavrel_VeltiScopePostViewParam p{0, 90.0 * side, 1.0};
    ASSERT_EQ(0u, tavrel_VeltiScope_renderPostviewAngle(c.h(), &p, 0));
    EXPECT_NEAR(c.ctx->viewer_y_rotate[1], side * 65.2 * kDeg, 1e-9);
    const tgl::Rgba edge = tgl::pixel(128, side > 0 ? 253 : 2);
    EXPECT_TRUE(tgl::near(edge, 51, 102, 153, 1)) << side << ": " << edge.r << " " << edge.g << " " << edge.b;
    int32_t up[2], lo[2];
    ASSERT_EQ(0u, tavrel_VeltiScope_getPolesDispPosition(c.h(), up, lo));
    EXPECT_EQ((side > 0 ? up : lo)[0], 128);
    EXPECT_EQ((side > 0 ? lo : up)[0], -1);
  }
  std::vector<uint8_t> all(256 * 256 * 4);
  glReadPixels(0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
  for (size_t i = 3; i < all.size(); i += 4) ASSERT_EQ(all[i], 255) << i / 4;
  // The scale is clamped and read back; the base view returns.
  const tavrel_VeltiScopePostViewParam big{0, 0, 5.0};
  ASSERT_EQ(0u, tavrel_VeltiScope_renderPostview(c.h(), &big, 0));
  EXPECT_EQ(c.ctx->viewer_scale[1], 3.0);
  const tavrel_VeltiScopePostViewParam drag{0.1, 0, 1.0};
  ASSERT_EQ(0u, tavrel_VeltiScope_renderPostviewDefault(c.h(), 0));
  ASSERT_EQ(0u, tavrel_VeltiScope_renderPostview(c.h(), &drag, 0));
  EXPECT_NEAR(c.ctx->viewer_x_rotate[1], 0.1 * 42 * 1.3 * kDeg, 1e-12);
  // A base view set by the host is where the default view goes back to.
  const tavrel_VeltiScopePostViewParam view{0.5, 0.1, 2.0}, base{0.25, -0.2, 1.0};
  ASSERT_EQ(0u, tavrel_VeltiScope_setPostViewParam(c.h(), &view, &base));
  EXPECT_EQ(c.ctx->viewer_x_rotate[1], 0.5);
  ASSERT_EQ(0u, tavrel_VeltiScope_renderPostviewDefault(c.h(), 0));
  EXPECT_EQ(c.ctx->viewer_x_rotate[1], 0.25);
  EXPECT_EQ(c.ctx->viewer_y_rotate[1], -0.2);
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setPostViewParam(c.h(), nullptr, &base));
  tavrel_VeltiScopePostViewParam v, b;
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_getPostViewParam(c.h(), &v, &b));  // nothing captured
}

}  // namespace
