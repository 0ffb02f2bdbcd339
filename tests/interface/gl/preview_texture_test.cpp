/*
 * Checks how preview textures get from caller pixels to GL: guide images are shrunk, kept in a
 * slot, uploaded, replaced and deleted, and stored frames are fetched, subsampled and written into
 * frame textures. The first two tests need no GL and look at the kept image and the return codes.
 * The fixture's tests need the shared context and mostly read texels back through a framebuffer to
 * compare them with a generated pattern. A Frames object stands behind the frame source's
 * callbacks and counts fetches and releases.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "interface/gl/gl_testutil.h"
#include "interface/gl/tav_preview.h"

namespace {

// A recognisable RGBA pattern: pixel (x, y) = (x, y, x + y, 255) mod 256.
std::vector<uint8_t> pattern(int w, int h, int channels = 4) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * channels);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * channels];
      q[0] = static_cast<uint8_t>(x);
      q[1] = static_cast<uint8_t>(y);
      // Blue mixes both coordinates, modulo 256: pixel (10, 4) gives 7 * 10 + 3 * 4 = 82.
      q[2] = static_cast<uint8_t>(x * 7 + y * 3);
      if (channels == 4) q[3] = 255;
    }
  }
  return p;
}

using State = tgl::PreviewState;

uint32_t setImage(tav_PreviewState* st, int slot, std::vector<uint8_t>& px, int w, int h,
                  const char* format = "RGBA8888") {
  RawImage raw{static_cast<uint32_t>(w), static_cast<uint32_t>(h), px.data(), nullptr, nullptr};
  return tav_PreviewState_setGuideImage(st, slot, &raw, format);
}

TEST(PreviewTexture, GuideImageSizingAndHalving) {
  // The image is halved until both sides fit 2048, while the expected texture side is the given
  // side held within 64 to 2048. For 100 x 5000 the height goes 5000, 2500, 1250, so the factor is
  // 4 and the image 25 x 1250, but the texture is 100 x 2048.
  struct Case {
    int w, h, imageW, imageH, texW, texH, factor;
  } cases[] = {
      {32, 32, 32, 32, 64, 64, 1},
      {3000, 1000, 1500, 500, 2048, 1000, 2},
      {4096, 32, 2048, 16, 2048, 64, 2},
      {100, 5000, 25, 1250, 100, 2048, 4},
      {2048, 2048, 2048, 2048, 2048, 2048, 1},
  };
  State st;
  ASSERT_TRUE(st.ok);
  for (const Case& c : cases) {
    std::vector<uint8_t> px = pattern(c.w, c.h);
    ASSERT_EQ(setImage(st.get(), 17, px, c.w, c.h), 0u) << c.w << "x" << c.h;
    const tav_PreviewTexture* r = st->textures[17];
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->image.width, c.imageW);
    EXPECT_EQ(r->image.height, c.imageH);
    EXPECT_EQ(r->image.format, static_cast<uint32_t>(TAV_FMT_RGBA8888));
    EXPECT_EQ(r->textureWidth, c.texW);
    EXPECT_EQ(r->textureHeight, c.texH);
    EXPECT_EQ(r->state, 0u);
    // Pixel (x, y) of the kept image is pixel (factor x, factor y) of the given one.
    for (int y = 0; y < c.imageH; y += 97) {
      for (int x = 0; x < c.imageW; x += 89) {
        // Kept rows are found through pitch0, whereas the given pixels are tightly packed. With
        // factor 4, kept pixel (0, 97) is compared with given pixel (0, 388).
        const uint8_t* got = r->image.plane0 + y * r->image.pitch0 + 4 * x;
        const uint8_t* want = &px[(static_cast<size_t>(y) * c.factor * c.w + x * c.factor) * 4];
        ASSERT_EQ(0, std::memcmp(got, want, 4)) << x << "," << y;
      }
    }
  }
}

TEST(PreviewTexture, GuideImageArgumentChecks) {
  State st;
  std::vector<uint8_t> px = pattern(8, 8);
  // Slots run from 0 to 19, so 20 is the first one past the end; 19 is accepted below.
  for (int slot : {-1, 20, 21}) EXPECT_EQ(setImage(st.get(), slot, px, 8, 8), 0x80000001u) << slot;
  EXPECT_EQ(setImage(st.get(), 19, px, 8, 8), 0u);
  EXPECT_EQ(setImage(st.get(), 2, px, 8, 8, "RGB888"), 0x80000010u);
  EXPECT_EQ(setImage(st.get(), 2, px, 8, 8, nullptr), 0x80000010u);
  EXPECT_EQ(setImage(st.get(), 2, px, 0, 8), 0x80000001u);
  EXPECT_EQ(tav_PreviewState_setGuideImage(st.get(), 2, nullptr, "RGBA8888"), 0x80000001u);
  RawImage noPixels{8, 8, nullptr, nullptr, nullptr};
  EXPECT_EQ(tav_PreviewState_setGuideImage(st.get(), 2, &noPixels, "RGBA8888"), 0x80000001u);
  // The five rejected calls for slot 2 must leave it empty.
  EXPECT_EQ(st->textures[2], nullptr);
}

// Reads a texture's texels through a framebuffer.
std::vector<uint8_t> readTexture(uint32_t name, int w, int h) {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  // The 0xEE fill stays in place if the framebuffer is incomplete, so a failed read-back shows as
  // a mismatch and not as empty texels.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0xEE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return px;
}

// RGB888 frames: every factor-th pixel of every factor-th row.
uint32_t subsample3(tav_Image* dst, const tav_Image* src, int32_t factor) {
  // The size of dst sets how much is copied, so the source must reach at least column (width - 1)
  // * factor and row (height - 1) * factor.
  for (int y = 0; y < dst->height; ++y) {
    for (int x = 0; x < dst->width; ++x) {
      std::memcpy(dst->plane0 + y * dst->pitch0 + 3 * x,
                  src->plane0 + y * factor * src->pitch0 + 3 * x * factor, 3);
    }
  }
  return 0;
}

// Stored 40 x 20 RGB888 frames: id 0 can be fetched, every other id fails.
struct Frames {
  std::vector<uint8_t> px = pattern(40, 20, 3);
  int gets = 0, releases = 0;
  static uint32_t get(void* c, tav_Image* image, int32_t id) {
    auto* f = static_cast<Frames*>(c);
    // Counted before the id is checked, so failed fetches are included in gets.
    ++f->gets;
    if (id != 0) return 0x80000000u;
    return tav_Image_init(image, 40, 20, f->px.data(), TAV_FMT_RGB888);
  }
  static void release(void* c, tav_Image*, int32_t) { ++static_cast<Frames*>(c)->releases; }
};

class PreviewTextureGL : public ::testing::Test {
 protected:
  void SetUp() override { TGL_REQUIRE_CONTEXT(); }
  // Frame textures of preview size w x h at the ratio.
  void sizeFrames(int ratio, int w, int h) {
    frameState->preview_texture_ratio = ratio;
    frameState->preview_texture_width = w;
    frameState->preview_texture_height = h;
  }
  State frameState;
  Frames frames;
  tav_PreviewFrameSource src{TAV_FMT_RGB888, subsample3, &frames, Frames::get, Frames::release};
  // Leaves the texture bound. Binding also turns a name that was only generated into a texture
  // object, which changes what glIsTexture answers.
  int texParameter(uint32_t name, GLenum p) {
    GLint v = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexParameteriv(GL_TEXTURE_2D, p, &v);
    return v;
  }
};

TEST_F(PreviewTextureGL, UploadPlacesTheImageTopLeftAndClampsAtTheEdges) {
  State st;
  std::vector<uint8_t> px = pattern(100, 60);
  ASSERT_EQ(setImage(st.get(), 17, px, 100, 60), 0u);
  tav_PreviewTexture* r = st->textures[17];
  _tavrel_VeltiScope_uploadTexture(st.get(), r);
  EXPECT_EQ(r->state, 2u);
  ASSERT_NE(r->name, 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // 100 x 64 is not a power of two: ES 2 samples it only with edge clamping.
  EXPECT_EQ(texParameter(r->name, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(texParameter(r->name, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(texParameter(r->name, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(texParameter(r->name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  std::vector<uint8_t> tex = readTexture(r->name, 100, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 100; ++x) {
      const uint8_t* got = &tex[(static_cast<size_t>(y) * 100 + x) * 4];
      uint8_t want[4] = {0, 0, 0, 0};
      // The 60 image rows fill the first rows of the 64-row texture; rows 60 to 63 must be zero in
      // all four channels.
      if (y < 60) std::memcpy(want, &px[(static_cast<size_t>(y) * 100 + x) * 4], 4);
      ASSERT_EQ(0, std::memcmp(got, want, 4)) << x << "," << y;
    }
  }
  // A second upload of an uploaded record does nothing.
  const uint32_t name = r->name;
  _tavrel_VeltiScope_uploadTexture(st.get(), r);
  EXPECT_EQ(r->name, name);
}

TEST_F(PreviewTextureGL, NamesAreDeletedInTheirContextAndForgottenOnReset) {
  State st;
  std::vector<uint8_t> px = pattern(16, 16);
  ASSERT_EQ(setImage(st.get(), 12, px, 16, 16), 0u);
  _tavrel_VeltiScope_uploadTexture(st.get(), st->textures[12]);
  const uint32_t first = st->textures[12]->name;
  ASSERT_TRUE(glIsTexture(first));
  // Replacing a drawn image deletes its name at once.
  ASSERT_EQ(setImage(st.get(), 12, px, 16, 16), 0u);
  EXPECT_FALSE(glIsTexture(first));
  EXPECT_EQ(st->textures[12]->state, 0u);

  // A new capture: names are queued and deleted at the next draw.
  _tavrel_VeltiScope_uploadTexture(st.get(), st->textures[12]);
  const uint32_t second = st->textures[12]->name;
  st->frame_uploaded[5] = 1;
  glGenTextures(1, &st->texture_names[5]);
  // glIsTexture is true only once a name has been bound, so without this bind the later check for
  // deletion would prove nothing.
  glBindTexture(GL_TEXTURE_2D, st->texture_names[5]);
  const uint32_t frameName = st->texture_names[5];
  tav_PreviewState_startOver(st.get(), 1);
  EXPECT_EQ(st->gl_built, 0u);
  EXPECT_EQ(st->textures[12]->state, 0u);
  EXPECT_EQ(st->frame_uploaded[5], 0);
  // One name comes from image slot 12 and one from frame 5. They are queued, not yet deleted, so
  // second is still a texture.
  EXPECT_EQ(st->texture_name_count, 2);
  EXPECT_TRUE(glIsTexture(second));
  tav_PreviewState_getGL(st.get());
  tav_PreviewState_deletePending(st.get());
  EXPECT_FALSE(glIsTexture(second));
  EXPECT_FALSE(glIsTexture(frameName));
  EXPECT_EQ(st->texture_name_count, 0);

  // A lost context: nothing of the old one is deleted, everything is forgotten.
  _tavrel_VeltiScope_uploadTexture(st.get(), st->textures[12]);
  const uint32_t third = st->textures[12]->name;
  const uint32_t program = st->gl.program;
  // Queues a live name by hand: the reset must empty the queue without deleting, since in a new
  // context the same number may name another texture.
  st->texture_name_count = 1;
  st->pending_names[0] = third;
  EXPECT_EQ(tav_PreviewState_resetGL(st.get()), 0u);
  EXPECT_EQ(st->gl_built, 0u);
  EXPECT_EQ(st->gl.program, 0u);
  EXPECT_EQ(st->texture_name_count, 0);
  EXPECT_EQ(st->textures[12]->state, 0u);
  EXPECT_TRUE(glIsTexture(third));
  EXPECT_TRUE(glIsProgram(program));
  EXPECT_EQ(tav_PreviewState_resetGL(nullptr), 0x80000001u);
  // The reset has dropped these names, so the test frees them itself in the shared context.
  glDeleteTextures(1, &third);
  glDeleteProgram(program);
}

TEST_F(PreviewTextureGL, RewriteChecksTheFrameIdAndWritesAtTheScaledOffset) {
  sizeFrames(2, 64, 64);
  State& st = frameState;
  RawImage raw{40, 20, frames.px.data(), nullptr, nullptr};
  EXPECT_EQ(tav_PreviewState_rewriteTexture(st.get(), 4096, &raw, 0, 0, &src), 0x80000001u);
  EXPECT_EQ(tav_PreviewState_rewriteTexture(st.get(), -1, &raw, 0, 0, &src), 0x80000001u);
  // The offset is divided by the ratio like the frame: (50, 30) becomes (25, 15) and 40 x 20
  // becomes 20 x 10. 4095 is the highest valid id.
  ASSERT_EQ(tav_PreviewState_rewriteTexture(st.get(), 4095, &raw, 50, 30, &src), 0u);
  EXPECT_EQ(st->frame_rewritten[4095], 1);
  const uint32_t name = st->rewritten_texture_names[4095];
  EXPECT_EQ(texParameter(name, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  std::vector<uint8_t> tex = readTexture(name, 64, 64);
  auto texel = [&](int x, int y) { return &tex[(static_cast<size_t>(y) * 64 + x) * 4]; };
  // Written at (25, 15): texel (25 + x, 15 + y) is frame pixel (2x, 2y).
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      // Three bytes are compared, as the frame has no alpha: texel (26, 16) must equal frame pixel
      // (2, 2), which starts at byte (2 * 40 + 2) * 3 = 246.
      ASSERT_EQ(0, std::memcmp(texel(25 + x, 15 + y), &frames.px[(2 * y * 40 + 2 * x) * 3], 3));
    }
  }
  EXPECT_EQ(texel(24, 15)[0], 0);
  EXPECT_EQ(texel(25, 14)[1], 0);
}

TEST_F(PreviewTextureGL, ReRegisterSkipsFramesThatCannotBeFetched) {
  sizeFrames(1, 64, 32);
  State& st = frameState;
  uint32_t names[2];
  glGenTextures(2, names);  // generated, never bound: unknown to GL as textures
  for (int i = 0; i < 2; ++i) {
    st->frame_used[i] = st->frame_uploaded[i] = 1;
    st->texture_names[i] = names[i];
  }
  ASSERT_EQ(tav_PreviewState_reRegisterTexture(st.get(), 3, &src, 0), 0u);
  // Both marked frames are asked for, but only frame 0 is delivered, so one release is due. Frame
  // 2 lies within the count of 3 but is not marked, so it is not fetched.
  EXPECT_EQ(frames.gets, 2);
  EXPECT_EQ(frames.releases, 1);
  EXPECT_TRUE(glIsTexture(names[0]));
  EXPECT_FALSE(glIsTexture(names[1]));
  // The scales are the share of the texture that the frame fills: 40 / 64 and 20 / 32 are both
  // 0.625.
  EXPECT_EQ(st->texture_u_scale[0], 40.0f / 64.0f);
  EXPECT_EQ(st->texture_v_scale[0], 20.0f / 32.0f);
  std::vector<uint8_t> tex = readTexture(names[0], 64, 32);
  EXPECT_EQ(0, std::memcmp(&tex[(5 * 64 + 7) * 4], &frames.px[(5 * 40 + 7) * 3], 3));
  glDeleteTextures(2, names);
}

}  // namespace
