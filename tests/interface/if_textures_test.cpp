// The preview textures' exported calls on a real context: the handle and
// state checks in front of the texture records, and the argument refusals
// that reach the caller through them (no GL context needed: nothing here
// draws).
#include <gtest/gtest.h>

#include <vector>

#include "if_testutil.h"
#include "interface/tav_if_textures.h"

namespace {

TEST(InterfaceTextures, HandlesSlotsFormatsAndIds) {
  for (auto call : {0, 1, 2, 3}) {
    uint32_t st = 0;
    switch (call) {
      case 0: st = tavrel_VeltiScope_setGuideImage(nullptr, 0, nullptr, "RGBA8888"); break;
      case 1: st = tavrel_VeltiScope_rewriteTexture(nullptr, 0, nullptr, 0, 0); break;
      case 2: st = tavrel_VeltiScope_reRegisterTexture(nullptr); break;
      default: st = tavrel_VeltiScope_resetGL(nullptr); break;
    }
    EXPECT_EQ(0x80000001u, st) << call;
  }
  if_test::Context c(if_test::captureParam());
  ASSERT_EQ(0u, c.status);
  std::vector<uint8_t> px(32 * 32 * 4, 0x7F);
  RawImage img{32, 32, px.data(), nullptr, nullptr};
  // Slots 0..19 only (20 has no decoration to draw it).
  for (int32_t slot : {-1, 20, 21}) EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setGuideImage(c.h(), slot, &img, "RGBA8888")) << slot;
  EXPECT_EQ(0x80000010u, tavrel_VeltiScope_setGuideImage(c.h(), 3, &img, "RGB888"));
  EXPECT_EQ(0u, tavrel_VeltiScope_setGuideImage(c.h(), 3, &img, "RGBA8888"));
  ASSERT_NE(nullptr, c.ctx->preview.textures[3]);
  // Frame ids outside the tables.
  for (int32_t id : {-1, 4096, 5000}) EXPECT_EQ(0x80000001u, tavrel_VeltiScope_rewriteTexture(c.h(), id, &img, 0, 0)) << id;
  // Nothing uploaded yet: rebuilding and forgetting have nothing to do.
  EXPECT_EQ(0u, tavrel_VeltiScope_reRegisterTexture(c.h()));
  EXPECT_EQ(0u, tavrel_VeltiScope_resetGL(c.h()));
  EXPECT_NE(nullptr, c.ctx->preview.textures[3]) << "the image is kept for the next draw";
}

}  // namespace
