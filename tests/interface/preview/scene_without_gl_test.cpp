// Drawing where nothing can be drawn: this program never makes a GL context
// current (and cross builds run it with no GL library at all), so the GL
// layer's program cannot be built. Every render call that passes its entry
// checks reports the missing context instead of success.
#include <gtest/gtest.h>

#include <vector>

#include "interface/if_testutil.h"
#include "interface/preview/tav_scene.h"

namespace {

constexpr int kW = 640, kH = 480;

TEST(RenderWithoutGl, PreviewAndPostviewReportTheMissingContext) {
  tavrel_VeltiScopeInitParam p = if_test::captureParam();
  p.render_mode = 1;
  if_test::Context c(p);
  ASSERT_EQ(0u, c.status);
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  std::vector<uint8_t> pix((size_t)kW * kH * 3 / 2, 128);
  RawImage frame{kW, kH, pix.data(), pix.data() + kW * kH, nullptr};
  int32_t id = 0, status = 0;
  ASSERT_EQ(0u, tavrel_VeltiScope_attach(c.h(), &frame, 0, &id, &status));
  // The entry checks keep their own statuses.
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_renderPreview(nullptr, &frame, id, 0, 0, 0));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_renderPreview(c.h(), &frame, 4096, 0, 0, 0));
  // From the first call that cannot draw, and every one after it.
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(0x80000002u, tavrel_VeltiScope_renderPreview(c.h(), &frame, id, 1, 0, 0)) << call;
    EXPECT_EQ(1u, c.ctx->preview.gl_built);
  }
  ASSERT_EQ(0u, tavrel_VeltiScope_setDrawBgBlankMode(c.h(), 2));
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_renderPreview(c.h(), nullptr, -1, 0, 0, 0));
  ASSERT_EQ(0u, tavrel_VeltiScope_setDrawBgBlankMode(c.h(), 0));
  const tavrel_VeltiScopePostViewParam view{0.0, 0.0, 1.0};
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_renderPostview(c.h(), &view, 0));
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_renderPostviewAngle(c.h(), &view, 0));
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_renderPostviewDefault(c.h(), 0));
}

}  // namespace
