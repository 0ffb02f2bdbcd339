// The live preview in a real GL context: entry checks, the blank mode, and a
// short capture of the photograph drawn after every attach (saved as a PNG
// into the build folder for a person to look at).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "interface/gl/gl_testutil.h"
#include "interface/if_testutil.h"
#include "interface/preview/tav_scene.h"
#include "support/photo_scene.h"

namespace {

constexpr int kW = 640, kH = 480;
const FrameColor kMagenta{1.0f, 0.0f, 1.0f, 1.0f, 3.0f};

tavrel_VeltiScopeInitParam previewParam() {
  tavrel_VeltiScopeInitParam p = if_test::captureParam();
  p.render_mode = 1;
  p.bg_color = {0.0f, 0.0f, 0.0f, 1.0f};
  // Every outline colour alike: whatever the state, the outline is magenta.
  for (FrameColor* c : {&p.preview_frame_color, &p.effective_input_frame_color,
                        &p.state_warning_need_to_stop_frame_color, &p.state_info_stitchable_frame_color,
                        &p.state_warning_toofast_frame_color, &p.state_warning_toofar_frame_color,
                        &p.state_error_alignment_frame_color, &p.state_warning_rotated_frame_color})
    *c = kMagenta;
  p.registered_frame_color = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
  return p;
}

std::vector<uint8_t> readAll() {
  std::vector<uint8_t> px((size_t)tgl::kSide * tgl::kSide * 4);
  glReadPixels(0, 0, tgl::kSide, tgl::kSide, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

bool allOpaque(const std::vector<uint8_t>& px) {
  for (size_t i = 3; i < px.size(); i += 4)
    if (px[i] != 255) return false;
  return true;
}

// A PNG of stored deflate blocks, rows top first.
void savePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
  auto crc = [](const std::vector<uint8_t>& d, size_t from) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < d.size(); ++i) {
      c ^= d[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
  };
  auto be32 = [](std::vector<uint8_t>& d, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) d.push_back((uint8_t)(v >> s));
  };
  auto chunk = [&](std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    be32(out, (uint32_t)data.size());
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    be32(out, crc(body, 0));
  };
  std::vector<uint8_t> raw;
  for (int y = h - 1; y >= 0; --y) {
    raw.push_back(0);
    raw.insert(raw.end(), &rgba[(size_t)y * w * 4], &rgba[(size_t)(y + 1) * w * 4]);
  }
  std::vector<uint8_t> z{0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  for (size_t off = 0; off < raw.size(); off += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - off);
    z.push_back(off + n == raw.size() ? 1 : 0);
    z.push_back((uint8_t)n), z.push_back((uint8_t)(n >> 8));
    z.push_back((uint8_t)~n), z.push_back((uint8_t)(~n >> 8));
    z.insert(z.end(), raw.begin() + (long)off, raw.begin() + (long)(off + n));
  }
  be32(z, (b << 16) | a);
  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ihdr;
  be32(ihdr, (uint32_t)w), be32(ihdr, (uint32_t)h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
  }
}

std::string buildDir() {
#ifdef TAV_BINARY_DIR
  return TAV_BINARY_DIR;
#else
  return ".";
#endif
}

struct YuvFrame {
  std::vector<uint8_t> pix;
  RawImage raw{};
  YuvFrame() : pix((size_t)kW * kH * 3 / 2, 128) { raw = {kW, kH, pix.data(), pix.data() + kW * kH, nullptr}; }
};

// start, then one frame attached; 0 or the first failing status.
uint32_t startWithOneFrame(if_test::Context& c, YuvFrame& f, int32_t* id) {
  int32_t status = 0;
  const uint32_t st = tavrel_VeltiScope_start(c.h(), 0);
  return st ? st : tavrel_VeltiScope_attach(c.h(), &f.raw, 0, id, &status);
}

TEST(PreviewRender, EntryChecks) {
  TGL_REQUIRE_CONTEXT();
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_renderPreview(nullptr, nullptr, -1, 0, 0, 0));
  if_test::Context c(previewParam());
  ASSERT_EQ(0u, c.status);
  YuvFrame f;
  // Before any attach: refused after the GL object is built, nothing drawn.
  tgl::clear();
  glClearColor(10 / 255.f, 20 / 255.f, 30 / 255.f, 40 / 255.f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_renderPreview(c.h(), &f.raw, -1, 0, 0, 0));
  EXPECT_EQ(1u, c.ctx->preview.gl_built);
  const tgl::Rgba untouched = tgl::pixel(5, 250);
  EXPECT_TRUE(tgl::near(untouched, 10, 20, 30, 0));
  EXPECT_EQ(untouched.a, 40);
  // Blank mode 2 draws without the state check: background colour, alpha 1.
  ASSERT_EQ(0u, tavrel_VeltiScope_setDrawBgBlankMode(c.h(), 2));
  c.ctx->bg_color = {0.5f, 0.25f, 0.75f, 0.0f};
  EXPECT_EQ(0u, tavrel_VeltiScope_renderPreview(c.h(), nullptr, -1, 0, 4, 0));
  EXPECT_TRUE(tgl::near(tgl::pixel(128, 128), 128, 64, 191, 1));
  EXPECT_TRUE(allOpaque(readAll()));
  ASSERT_EQ(0u, tavrel_VeltiScope_setDrawBgBlankMode(c.h(), 0));
  // Frames attached: a frame that is not the capture's, or an index past the
  // frame tables, is refused before anything is drawn.
  int32_t id = 0, status = 0;
  ASSERT_EQ(0u, tavrel_VeltiScope_attach(c.h(), &f.raw, 0, &id, &status));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_renderPreview(c.h(), &f.raw, 4096, 0, 0, 0));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_renderPreview(c.h(), nullptr, -1, 0, 0, 0));
  RawImage small{320, 240, f.pix.data(), f.pix.data() + 320 * 240, nullptr};
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_renderPreview(c.h(), &small, -1, 0, 0, 0));
  EXPECT_EQ(0u, tavrel_VeltiScope_renderPreview(c.h(), &f.raw, id, 1, -1, 0));
  EXPECT_TRUE(allOpaque(readAll()));
  // Drawing the same id again keeps its texture name.
  const uint32_t name = c.ctx->preview.texture_names[id];
  EXPECT_NE(name, 0u);
  EXPECT_EQ(0u, tavrel_VeltiScope_renderPreview(c.h(), &f.raw, id, 0, 0, 0));
  EXPECT_EQ(c.ctx->preview.texture_names[id], name);
  // Render mode 0 and the viewer are refused.
  tavrel_VeltiScopeInitParam p0 = previewParam();
  p0.render_mode = 0;
  if_test::Context c0(p0);
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c0.h(), 0));
  ASSERT_EQ(0u, tavrel_VeltiScope_attach(c0.h(), &f.raw, 0, &id, &status));
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_renderPreview(c0.h(), &f.raw, -1, 0, 0, 0));
}

TEST(PreviewRender, BlinkRaisesTheClearColourForShots) {
  TGL_REQUIRE_CONTEXT();
  tavrel_VeltiScopeInitParam p = previewParam();
  p.blink_preview_mode = 1;
  p.bg_color = {0.2f, 0.1f, 0.0f, 1.0f};
  if_test::Context c(p);
  ASSERT_EQ(0u, c.status);
  YuvFrame f;
  int32_t id = 0;
  ASSERT_EQ(0u, startWithOneFrame(c, f, &id));
  ASSERT_EQ(0u, tavrel_VeltiScope_renderPreview(c.h(), &f.raw, -1, 0, 0, 0));
  EXPECT_TRUE(tgl::near(tgl::pixel(250, 250), 51, 26, 0, 1));
  ASSERT_EQ(0u, tavrel_VeltiScope_renderPreview(c.h(), &f.raw, id, 0, 0, 0));
  EXPECT_TRUE(tgl::near(tgl::pixel(250, 250), 128, 102, 77, 1));
}

// With the arena used up the globe and the matrix pushes get no memory: the
// drawings are skipped and every state the second view changes comes back.
TEST(PreviewRender, SkippedDrawingsLeaveTheStateAsFound) {
  TGL_REQUIRE_CONTEXT();
  tgl::clear();
  if_test::Context c(previewParam());
  ASSERT_EQ(0u, c.status);
  YuvFrame f;
  int32_t id = 0;
  ASSERT_EQ(0u, startWithOneFrame(c, f, &id));
  ASSERT_EQ(0u, tavrel_VeltiScope_renderPreview(c.h(), &f.raw, id, 0, 0, 0));
  std::vector<void*> blocks;
  for (uint32_t size = 1u << 24; size >= 16; size /= 2)
    while (void* b = tav_Heap2_malloc(&c.ctx->env, size)) blocks.push_back(b);
  // A smaller viewport: the mask is measured again for it.
  glViewport(0, 0, 192, 192);
  EXPECT_EQ(0u, tavrel_VeltiScope_renderPreview(c.h(), &f.raw, -1, 0, 0, 0));
  for (void* b : blocks) tav_Heap2_free(&c.ctx->env, b);
  EXPECT_EQ(c.ctx->scene.mini_mask_vw, 192);
  EXPECT_LT(c.ctx->scene.mini_mask_centre_x, 64.0);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 192);
  EXPECT_EQ(vp[3], 192);
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  GLboolean mask[4], depth = GL_FALSE;
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
  for (GLboolean m : mask) EXPECT_TRUE(m);
  EXPECT_TRUE(depth);
  for (float v : c.ctx->preview.gl.shift) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(c.ctx->preview.gl.stackTop, nullptr);
  EXPECT_EQ(c.ctx->preview.gl.lostPushes, 0);
  EXPECT_EQ(c.ctx->preview.gl.flag[2], 0);  // circle mask off
  EXPECT_TRUE(allOpaque(readAll()));
  glViewport(0, 0, tgl::kSide, tgl::kSide);
}

// Engine version 2 with its 9-row grid: the second view paints shot cells
// (bluish) and borders every cell.
TEST(PreviewRender, SecondViewPaintsShotCells) {
  TGL_REQUIRE_CONTEXT();
  tavrel_VeltiScopeInitParam p = previewParam();
  p.version = 1;
  if_test::Context c(p);
  ASSERT_EQ(0u, c.status);
  ASSERT_EQ(0u, tavrel_VeltiScope_setGuideType(c.h(), 4));
  YuvFrame f;
  int32_t id = 0;
  ASSERT_EQ(0u, startWithOneFrame(c, f, &id));
  tav_Panorama4EngineParam& ep = c.ctx->panorama.engine.param;
  ASSERT_EQ(ep.targetCount, 64);  // 1 + 5 + 9 + 11 + 12 + 11 + 9 + 5 + 1
  // Bluish pixels in the lower left third, and the most runs of them along
  // one row (cell borders cut a painted row into pieces).
  int runs = 0;
  auto bluish = [&]() -> int {
    EXPECT_EQ(0u, tavrel_VeltiScope_renderPreview(c.h(), &f.raw, -1, 0, 0, 0));
    const std::vector<uint8_t> px = readAll();
    int n = 0, grey = 0;
    runs = 0;
    for (int y = 0; y < tgl::kSide / 3; ++y) {
      int rowRuns = 0;
      bool in = false;
      for (int x = 0; x < tgl::kSide / 3; ++x) {
        const uint8_t* q = &px[4 * ((size_t)y * tgl::kSide + x)];
        const bool b = q[2] > q[0] + 40;
        n += b;
        rowRuns += b && !in;
        in = b;
        grey += q[0] == q[1] && q[1] == q[2] && q[0] > 20;
      }
      runs = std::max(runs, rowRuns);
    }
    EXPECT_GT(grey, 50);  // the lit globe
    return n;
  };
  for (int32_t t = 0; t < ep.targetCount; ++t) ep.targetStates[t] = 0;
  const int none = bluish();
  EXPECT_EQ(c.ctx->preview.guide.rowCount, 9);
  // The horizon row's first shot and its neighbours, facing the globe's viewer.
  for (int32_t t = 26; t < 38; ++t) ep.targetStates[t] = 3;
  const int shot = bluish();
  EXPECT_EQ(none, 0);
  EXPECT_GT(shot, 50);
  EXPECT_GE(runs, 3);
}

// The ring takes its phase from the closeness to the first guide target while
// its image slot is filled, and leaves its own later phases alone.
TEST(PreviewRender, RingFollowsTheFirstTarget) {
  TGL_REQUIRE_CONTEXT();
  if_test::Context c(previewParam());
  ASSERT_EQ(0u, c.status);
  ASSERT_EQ(0u, tavrel_VeltiScope_setGuideType(c.h(), 0));
  YuvFrame f;
  int32_t id = 0;
  ASSERT_EQ(0u, startWithOneFrame(c, f, &id));
  int32_t count = 0;
  double targets[36];
  ASSERT_EQ(0u, tavrel_VeltiScope_getGuideRotationMatrix(c.h(), &count, targets, 4));
  ASSERT_GT(count, 0);
  std::vector<uint8_t> rgba(8 * 8 * 4, 200);
  RawImage ring{8, 8, rgba.data(), nullptr, nullptr};
  ASSERT_EQ(0u, tav_PreviewState_setGuideImage(&c.ctx->preview, 13, &ring, "RGBA8888"));
  c.ctx->animation_style = 1;
  c.ctx->animation_progress = 7;
  ASSERT_EQ(0u, tavrel_VeltiScope_renderPreview(c.h(), &f.raw, -1, 0, 0, 0));
  EXPECT_EQ(c.ctx->animation_style, 3u);
  EXPECT_LE(c.ctx->animation_progress, 10922u);
  EXPECT_EQ(c.ctx->preview.animation_progress, c.ctx->animation_progress);
  c.ctx->animation_progress = 20000;
  ASSERT_EQ(0u, tavrel_VeltiScope_renderPreview(c.h(), &f.raw, -1, 0, 0, 0));
  EXPECT_EQ(c.ctx->animation_progress, 20000u);
  EXPECT_TRUE(allOpaque(readAll()));
}

// Views that must come out alike: orientation 4 and -1 draw as 0, and with the
// device level fix_current_image 2 draws as 0.
TEST(PreviewRender, EquivalentViews) {
  TGL_REQUIRE_CONTEXT();
  const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
  tav_test::Frame fr = scene.render(tav_test::Camera{}, tav_test::makeRotation(0, 0, 0), 1.0, 0.0, 1, true);
  RawImage raw{kW, kH, fr.yuv.data(), fr.yuv.data() + kW * kH, nullptr};
  auto draw = [&](uint32_t fix, int32_t orientation) {
    tavrel_VeltiScopeInitParam p = previewParam();
    p.fix_current_image = (int32_t)fix;
    p.disp_current_image = 1;
    if_test::Context c(p);
    EXPECT_EQ(0u, c.status);
    EXPECT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
    int32_t id = 0, status = 0;
    EXPECT_EQ(0u, tavrel_VeltiScope_attach(c.h(), &raw, 0, &id, &status));
    EXPECT_EQ(0u, tavrel_VeltiScope_renderPreview(c.h(), &raw, id, 0, orientation, 0));
    EXPECT_EQ(0u, tavrel_VeltiScope_renderPreview(c.h(), &raw, -1, 0, orientation, 0));
    return readAll();
  };
  const std::vector<uint8_t> base = draw(0, 0);
  int lit = 0;
  for (size_t i = 0; i < base.size(); i += 4) lit += base[i] + base[i + 1] + base[i + 2] > 30;
  EXPECT_GT(lit, 10000);
  EXPECT_TRUE(draw(0, 4) == base);
  EXPECT_TRUE(draw(0, -1) == base);
  EXPECT_TRUE(draw(2, 0) == base);
  EXPECT_FALSE(draw(0, 1) == base);  // a quarter turn is another view
}

// A short capture: the photograph seen by a camera turning right.
TEST(PreviewRender, ShortCaptureShowsFramesOutlineAndGlobe) {
  TGL_REQUIRE_CONTEXT();
  tgl::clear();
  tavrel_VeltiScopeInitParam p = previewParam();
  p.mask_poles = 1;
  if_test::Context c(p);
  ASSERT_EQ(0u, c.status);
  const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
  tav_test::Camera cam;
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  std::vector<int32_t> ids;
  const int n = 8;
  for (int i = 0; i < n; ++i) {
    const tav_test::Mat3 r = tav_test::makeRotation(tav_test::deg2rad(4.0 * i), 0.0, 0.0);
    tav_test::Frame fr = scene.render(cam, r, 1.0, 1.0, 100u + (uint32_t)i, true);
    const tav_test::Mat3 s = tav_test::matTranspose(r);
    ASSERT_EQ(0u, tavrel_VeltiScope_setAngleMatrix(c.h(), s.data(), 0));
    RawImage raw{kW, kH, fr.yuv.data(), fr.yuv.data() + kW * kH, nullptr};
    int32_t id = 0, status = 0;
    ASSERT_EQ(0u, tavrel_VeltiScope_attach(c.h(), &raw, 0, &id, &status)) << i;
    if (id >= 0) ids.push_back(id);
    ASSERT_EQ(0u, tavrel_VeltiScope_renderPreview(c.h(), &raw, id, 0, 0, 0)) << i;
    ASSERT_TRUE(allOpaque(readAll())) << i;
    if (i == 2) {
      // The viewer over the capture's frames, before more are attached.
      const tavrel_VeltiScopePostViewParam v{0, 0, 1};
      ASSERT_EQ(0u, tavrel_VeltiScope_renderPostviewAngle(c.h(), &v, 0));
    }
  }
  ASSERT_FALSE(ids.empty());
  for (int32_t id : ids) EXPECT_EQ(c.ctx->preview.frame_uploaded[id], 1) << id;
  const std::vector<uint8_t> px = readAll();
  savePng(buildDir() + "/preview_short_capture.png", px, tgl::kSide, tgl::kSide);
  // Frames: textured pixels above the lower third; the outline in magenta.
  int textured = 0, magenta = 0;
  for (int y = tgl::kSide / 3; y < tgl::kSide; ++y)
    for (int x = 0; x < tgl::kSide; ++x) {
      const uint8_t* q = &px[4 * ((size_t)y * tgl::kSide + x)];
      if (q[0] > 250 && q[1] < 5 && q[2] > 250) ++magenta;
      else if (q[0] + q[1] + q[2] > 30) ++textured;
    }
  EXPECT_GT(textured, tgl::kSide * tgl::kSide / 10);
  EXPECT_GT(magenta, 100);
  // The globe: its mask circle lies in the lower left third, lit pixels inside.
  const tav_SceneState& s = c.ctx->scene;
  ASSERT_EQ(s.mini_mask_set, 1u);
  EXPECT_LT(s.mini_mask_centre_x, tgl::kSide / 3.0);
  EXPECT_LT(s.mini_mask_centre_y, tgl::kSide / 3.0);
  EXPECT_GT(s.mini_mask_radius, 5.0);
  const tgl::Rgba centre = tgl::pixel((int)s.mini_mask_centre_x, (int)s.mini_mask_centre_y);
  EXPECT_GT(centre.r + centre.g + centre.b, 60);
  // Viewport and shift are back after the second view.
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], tgl::kSide);
  EXPECT_EQ(vp[3], tgl::kSide);
  for (float v : c.ctx->preview.gl.shift) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(c.ctx->preview.gl.stackTop, nullptr);
  // Without ring images the animation is left alone.
  EXPECT_EQ(c.ctx->animation_style, 0u);
  EXPECT_EQ(c.ctx->animation_progress, 0u);
  // The viewer draws the frames placed again at this draw (more than at its
  // first draw).
  const tavrel_VeltiScopePostViewParam v{0, 0, 1};
  ASSERT_EQ(0u, tavrel_VeltiScope_renderPostviewAngle(c.h(), &v, 0));
  EXPECT_GE(c.ctx->scene.viewer_capacity, 12 * (ids.back() + 1));
  ASSERT_EQ(0u, tavrel_VeltiScope_end(c.h()));
  // After end the frames stand where the re-alignment put them: the corners of
  // the draw are R (+-hx, +-hy, 1) x 0.019 of the rotation now held.
  ASSERT_EQ(0u, tavrel_VeltiScope_renderPostviewAngle(c.h(), &v, 0));
  double aov = 0;
  tav_Panorama4_getAngleOfViewDegree(&c.ctx->panorama, &aov);
  const double t = std::tan(aov * 3.1415926 / 180 * 0.5) / 400.0, hx = 320 * t, hy = 240 * t;
  for (int32_t id : ids) {
    double R[9];
    ASSERT_EQ(0u, tavrel_VeltiScope_getRotationMatrix(c.h(), R, id));
    const double sx[4] = {-hx, -hx, hx, hx}, sy[4] = {-hy, hy, hy, -hy};
    for (int k = 0; k < 4; ++k)
      for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(c.ctx->scene.viewer_vertices[12 * id + 3 * k + r],
                    (R[3 * r] * sx[k] + R[3 * r + 1] * sy[k] + R[3 * r + 2]) * 0.019, 1e-8)
            << id << " " << k << " " << r;
  }
  // A new capture drops the measured mask and the second textures.
  c.ctx->preview.frame_rewritten[0] = 1;
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  EXPECT_EQ(c.ctx->scene.mini_mask_set, 0u);
  EXPECT_EQ(c.ctx->preview.frame_rewritten[0], 0);
}

}  // namespace
