/*
 * Tests a fixed-function style GL layer that runs on a shader program. The plain tests check the
 * matrix builders and calls on a null object; the GLLayerTest fixture constructs a tav_GL for each
 * test, which calls the layer and then reads uniforms, vertex attributes, pixels or log entries to
 * see the effect. Flags and colours are checked in the program's uniforms, while the current
 * matrix and its stack live in the tav_GL object and are uploaded from there. glGetError clears
 * what it reports, so the order of the error checks matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interface/gl/gl_testutil.h"
#include "interface/gl/tav_gl.h"
#include <android/log.h>

#include "platform/standin/tav_log_sink.h"

namespace {

// Element (row, column) of a column-major matrix.
float at(const float* m, int row, int col) { return m[4 * col + row]; }

// 1 / tan(21 degrees) = 2.6050891 to eight digits, stored as the nearest f32
// (within half an f32 step and half the last printed digit of the golden value).
const float kFocal = static_cast<float>(1.0L / std::tan(21.0L * 3.14159265358979323846L / 180.0L));

TEST(GLMatrices, PerspectiveAndLookAtGoldenValues) {
  // Floats near 2.6 are about 2.4e-7 apart, so half a step is 1.2e-7; another 0.5e-7 for the last
  // printed digit gives 1.7e-7.
  EXPECT_NEAR(kFocal, 2.6050891, 1.7e-7);
  float p[16];
  tav_GL_perspectiveMatrix(p, 42.0, 1.0, 0.001, 1000.0);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float want = 0.0f;
      if (r == c && r < 2) want = kFocal;
      // With near n = 0.001 and far f = 1000 the two depth terms are -(f + n) / (f - n) and -2fn /
      // (f - n). The -1 in the bottom row puts -z into w for the perspective divide.
      if (r == 2 && c == 2) want = -1.000002f;
      if (r == 2 && c == 3) want = -0.002000002f;
      if (r == 3 && c == 2) want = -1.0f;
      EXPECT_EQ(at(p, r, c), want) << r << "," << c;
    }
  }
  float l[16];
  tav_GL_lookAtMatrix(l, 0, 0, 0, 0, 0, 1, 0, 1, 0);
  // Looking along +z with y up makes the right-hand axis -x, and the third row is the reversed
  // view direction. The exact comparison still treats -0 and 0 as equal.
  const float rows[4][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(at(l, r, c), rows[r][c]) << r << "," << c;
  }
  // Eye off the origin: the translation column is the block times -eye.
  tav_GL_lookAtMatrix(l, 1, 2, 3, 1, 2, 4, 0, 1, 0);
  // The axes are the same as before, so eye (1, 2, 3) gives -(-1 * 1) = 1, -(1 * 2) = -2 and -(-1
  // * 3) = 3.
  EXPECT_EQ(at(l, 0, 3), 1.0f);
  EXPECT_EQ(at(l, 1, 3), -2.0f);
  EXPECT_EQ(at(l, 2, 3), 3.0f);
}

TEST(GLMatrices, RotationAboutMinusZTurnsXTowardsMinusY) {
  float m[16];
  tav_GL_rotationMatrix(m, 90.0f, 0, 0, -1);
  // Column 0 is where the x axis lands, (0, -1), and column 1 is where y lands, (1, 0). The
  // tolerance allows for a computed cosine of 90 degrees that is not exactly 0.
  EXPECT_NEAR(at(m, 0, 0), 0.0f, 1e-7);
  EXPECT_NEAR(at(m, 1, 0), -1.0f, 1e-7);
  EXPECT_NEAR(at(m, 0, 1), 1.0f, 1e-7);
  tav_GL_rotationMatrix(m, 0.0f, 0.6f, 0.0f, 0.8f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST(GLMatrices, ProductSumsSinglePrecisionProductsInDouble) {
  float a[16], b[16], out[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = 1.0f / static_cast<float>(i + 3);
    b[i] = static_cast<float>(i) * 0.37f - 2.0f;
  }
  tav_GL_multiply(out, a, b);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) {
        // The float variable rounds each product before it joins the double sum, and the sum is
        // rounded once at the end. Changing either step could alter the last bit, and the
        // comparison is exact.
        float prod = at(a, r, k) * at(b, k, c);
        s += prod;
      }
      EXPECT_EQ(at(out, r, c), static_cast<float>(s));
    }
  }
}

TEST(GLLayer, NullObjectIsIgnoredAndDestructIsGuarded) {
  float v[4] = {7, 7, 7, 7};
  tav_GLEnable(nullptr, TAV_GL_TEXTURE_2D);
  tav_GLColor4f(nullptr, 1, 1, 1, 1);
  tav_GLGetFloatv(nullptr, TAV_GL_CURRENT_COLOR, v);
  tav_GLPushMatrix(nullptr);
  tav_GLPopMatrix(nullptr);
  tav_GLPerspective(nullptr, 40, 1, 1, 2);
  EXPECT_EQ(tav_GLIsTexture(nullptr, 1), 0);
  EXPECT_EQ(v[0], 7.0f);
  EXPECT_EQ(tav_destruct_GL(nullptr), 0u);
}

class GLLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TGL_REQUIRE_CONTEXT();
    ASSERT_EQ(tav_construct_GL(&gl, tgl::arena()), 0u);
    ASSERT_NE(gl.program, 0u);
    // GL can hold several error flags and each call clears one, so loop until none is left. An
    // older error would otherwise surface in a test's first check.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override { tav_destruct_GL(&gl); }

  std::vector<int> ivec(const char* name) {
    std::vector<int> v(4, -99);
    glGetUniformiv(gl.program, glGetUniformLocation(gl.program, name), v.data());
    return v;
  }
  std::vector<float> fvec(const char* name, int n) {
    // n must be at least the uniform's component count, 16 for a mat4, because GL writes them all
    // without knowing the vector's size.
    std::vector<float> v(n, -99.0f);
    glGetUniformfv(gl.program, glGetUniformLocation(gl.program, name), v.data());
    return v;
  }
  int attrib(int32_t loc, GLenum what) {
    GLint v = -1;
    glGetVertexAttribiv(static_cast<GLuint>(loc), what, &v);
    return v;
  }

  // Zeroed because gtest runs TearDown even when SetUp fails early, and tav_destruct_GL then
  // receives this object.
  tav_GL gl{};
};

TEST_F(GLLayerTest, ConstructionSetsLocationsLightingAndShift) {
  EXPECT_GE(gl.locPosition, 0);
  EXPECT_GE(gl.locTexCoord, 0);
  EXPECT_GE(gl.locColorPoint, 0);
  EXPECT_GE(gl.locMatrix, 0);
  EXPECT_EQ(gl.lineWidth, 1.0f);
  EXPECT_EQ(attrib(gl.locPosition, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1);
  EXPECT_EQ(fvec("light.direction", 3), (std::vector<float>{0.8f, -0.6f, 0.0f}));
  EXPECT_EQ(fvec("material.diffuse_color", 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.0f}));
  EXPECT_EQ(fvec("gOffset", 4), (std::vector<float>{0, 0, 0, 0}));
  // The current matrix starts as zeros and not as the identity, so tests that draw or build on it
  // load one first.
  for (float e : gl.matrix) EXPECT_EQ(e, 0.0f);
}

TEST_F(GLLayerTest, TexturingIsEmulatedAndOtherCapabilitiesAreLoggedAndPassedOn) {
  tgl::LogCapture log;
  tav_GLEnable(&gl, TAV_GL_TEXTURE_2D);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Slot 0 is texturing. The vertex and fragment flags are separate uniforms, so both have to
  // change together.
  EXPECT_EQ(ivec("gvFlag"), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(ivec("gfFlag"), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(ivec("texture")[0], 0);
  EXPECT_EQ(attrib(gl.locTexCoord, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1);
  GLint unit = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  EXPECT_EQ(unit, GL_TEXTURE0);
  tav_GLDisable(&gl, TAV_GL_TEXTURE_2D);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(ivec("gvFlag")[0], 0);
  EXPECT_EQ(attrib(gl.locTexCoord, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0);
  EXPECT_TRUE(log.entries.empty());

  tav_GLEnable(&gl, GL_BLEND);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  tav_GLDisable(&gl, GL_BLEND);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  tav_GLEnable(&gl, TAV_GL_LIGHTING);
  // Reading the error clears it, so the check after tav_GLDisable sees that call's own error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));  // handed to glEnable
  EXPECT_TRUE(log.contains(6, "TAVREL", "tav_GLEnable:"));
  EXPECT_TRUE(log.contains(6, "TAVREL", " error unknown param:2896\n"));
  tav_GLDisable(&gl, TAV_GL_LIGHTING);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_TRUE(log.contains(6, "TAVREL", "tav_GLDisable:"));
}

TEST_F(GLLayerTest, ClientStatesColourAndQueries) {
  tgl::LogCapture log;
  tav_GLEnableClientState(&gl, TAV_GL_COLOR_ARRAY);
  EXPECT_EQ(ivec("gvFlag"), (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(ivec("gfFlag"), (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(attrib(gl.locColorPoint, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1);
  tav_GLDisableClientState(&gl, TAV_GL_COLOR_ARRAY);
  EXPECT_EQ(ivec("gvFlag")[1], 0);
  EXPECT_EQ(attrib(gl.locColorPoint, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0);
  tav_GLEnableClientState(&gl, TAV_GL_VERTEX_ARRAY);
  tav_GLDisableClientState(&gl, TAV_GL_TEXTURE_COORD_ARRAY);
  EXPECT_TRUE(log.entries.empty());
  tav_GLEnableClientState(&gl, -1);
  tav_GLDisableClientState(&gl, 0);
  EXPECT_TRUE(log.contains(6, "TAVREL", "unknown param : -1\n"));
  EXPECT_TRUE(log.contains(6, "TAVREL", "unknown param : 0\n"));

  tav_GLColor4f(&gl, 0.25f, 0.5f, 0.75f, 1.0f);
  EXPECT_EQ(fvec("gColor", 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  float c[4] = {};
  tav_GLGetFloatv(&gl, TAV_GL_CURRENT_COLOR, c);
  EXPECT_EQ(c[2], 0.75f);

  float w = 0;
  tav_GLGetFloatv(&gl, GL_LINE_WIDTH, &w);
  EXPECT_EQ(w, 1.0f);
  tav_GLLineWidth(&gl, 3.0f);
  tav_GLGetFloatv(&gl, GL_LINE_WIDTH, &w);
  EXPECT_EQ(w, 3.0f);
  float untouched = -5.0f;
  tav_GLGetFloatv(&gl, GL_VIEWPORT, &untouched);
  EXPECT_EQ(untouched, -5.0f);
  EXPECT_TRUE(log.contains(6, "TAVREL", "ERROR , tav_GLGetFloatv pname:2978\n"));

  // GL keeps the pointers without copying the data, so the arrays are static. Byte colours are
  // normalised, making 255 read as 1.0, while floats are used as they are.
  static const uint8_t bytes[16] = {};
  tav_GLColorPointer(&gl, 4, GL_UNSIGNED_BYTE, 0, bytes);
  EXPECT_EQ(attrib(gl.locColorPoint, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), 1);
  static const float floats[16] = {};
  tav_GLColorPointer(&gl, 4, GL_FLOAT, 0, floats);
  EXPECT_EQ(attrib(gl.locColorPoint, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), 0);
  tav_GLVertexPointer(&gl, 3, GL_FLOAT, 12, floats);
  EXPECT_EQ(attrib(gl.locPosition, GL_VERTEX_ATTRIB_ARRAY_SIZE), 3);
  EXPECT_EQ(attrib(gl.locPosition, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 12);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLLayerTest, CircleMaskGoesToTheFragmentFlagsOnlyAndShiftToOffset) {
  tav_GLPanoEnableCircleMask(&gl, 100.5, 20.0, 300.0);
  EXPECT_EQ(ivec("gfFlag"), (std::vector<int>{0, 0, 1, 0}));
  EXPECT_EQ(ivec("gvFlag"), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(fvec("gMaskCenter", 2), (std::vector<float>{100.5f, 20.0f}));
  EXPECT_EQ(fvec("gMaskRadius2", 1)[0], 90000.0f);
  tav_GLPanoDisableCircleMask(&gl);
  EXPECT_EQ(ivec("gfFlag")[2], 0);
  tav_GLPanoSetShiftAmmount(&gl, 0.5, -0.25, 0.125, 1.0);
  EXPECT_EQ(fvec("gOffset", 4), (std::vector<float>{0.5f, -0.25f, 0.125f, 1.0f}));
}

TEST_F(GLLayerTest, CircleMaskDiscardsOutsideAndShiftMovesTheImage) {
  tgl::clear();
  tav_GLLoadIdentity(&gl);
  tav_GLColor4f(&gl, 1, 1, 1, 1);
  const float square[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
  tav_GLVertexPointer(&gl, 3, GL_FLOAT, 0, square);
  tav_GLPanoEnableCircleMask(&gl, 128.0, 128.0, 50.0);
  tav_GLDrawArrays(&gl, GL_TRIANGLE_STRIP, 0, 4);
  EXPECT_TRUE(tgl::near(tgl::pixel(128, 128), 255, 255, 255, 0));
  EXPECT_TRUE(tgl::near(tgl::pixel(128 + 45, 128), 255, 255, 255, 0));
  EXPECT_TRUE(tgl::near(tgl::pixel(128 + 55, 128), 0, 0, 0, 0));
  // Radii past 255 pixels square to more than half precision holds.
  tgl::clear();
  // Half precision ends at 65504 and 300 squared is 90000, so squared distances held that way
  // would spoil the test against the radius.
  tav_GLPanoEnableCircleMask(&gl, 0.0, 0.0, 300.0);
  tav_GLDrawArrays(&gl, GL_TRIANGLE_STRIP, 0, 4);
  EXPECT_TRUE(tgl::near(tgl::pixel(200, 200), 255, 255, 255, 0));  // 283 from the centre
  EXPECT_TRUE(tgl::near(tgl::pixel(240, 240), 0, 0, 0, 0));        // 339
  tav_GLPanoDisableCircleMask(&gl);

  // A shift of (0.5, 0, 0, 0) moves normalised x by 0.5, that is 64 pixels.
  tgl::clear();
  // The square reaches about 13 pixels each way from the centre, so once moved by 64 it no longer
  // covers pixel 128.
  const float small[12] = {-0.1f, -0.1f, 0, 0.1f, -0.1f, 0, -0.1f, 0.1f, 0, 0.1f, 0.1f, 0};
  tav_GLVertexPointer(&gl, 3, GL_FLOAT, 0, small);
  tav_GLPanoSetShiftAmmount(&gl, 0.5, 0, 0, 0);
  tav_GLDrawArrays(&gl, GL_TRIANGLE_STRIP, 0, 4);
  EXPECT_TRUE(tgl::near(tgl::pixel(192, 128), 255, 255, 255, 0));
  EXPECT_TRUE(tgl::near(tgl::pixel(128, 128), 0, 0, 0, 0));
  tav_GLPanoSetShiftAmmount(&gl, 0, 0, 0, 0);
}

TEST_F(GLLayerTest, MatrixStackPerspectiveAndUploads) {
  auto uploaded = [&] { return fvec("mMatrix", 16); };
  tav_GLLoadIdentity(&gl);
  tav_GLScalef(&gl, 2, 3, 4);
  const std::vector<float> scaled = uploaded();
  EXPECT_EQ(scaled[0], 2.0f);
  EXPECT_EQ(scaled[5], 3.0f);
  EXPECT_EQ(scaled[10], 4.0f);
  tav_GLPushMatrix(&gl);
  tav_GLPerspective(&gl, 42.0, 1.0, 0.001, 1000.0);  // replaces, does not multiply
  EXPECT_EQ(uploaded()[0], kFocal);
  EXPECT_EQ(uploaded()[14], -0.002000002f);
  tav_GLPopMatrix(&gl);
  EXPECT_EQ(uploaded(), scaled);
  // Popping an empty stack changes nothing and uploads nothing.
  const float other[16] = {9};
  // Puts a marker in the uniform without telling the layer: an upload by the empty pop would
  // replace the 9 with the current matrix's 2.
  glUniformMatrix4fv(gl.locMatrix, 1, GL_FALSE, other);
  tav_GLPopMatrix(&gl);
  EXPECT_EQ(uploaded()[0], 9.0f);
  EXPECT_EQ(gl.matrix[0], 2.0f);

  // Orthographic: current x ortho.
  tav_GLLoadIdentity(&gl);
  tav_GLOrthof(&gl, 0, 256, 0, 128, -1, 1);
  const std::vector<float> o = uploaded();
  // Width 256, height 128 and depth 2 give 2 / 256, 2 / 128 and -2 / 2 on the diagonal. The
  // translation is -(256 + 0) / 256 = -1, likewise -1 for y, and 0 for z because -1 and 1 cancel.
  EXPECT_EQ(o[0], 2.0f / 256);
  EXPECT_EQ(o[5], 2.0f / 128);
  EXPECT_EQ(o[10], -1.0f);
  EXPECT_EQ(o[12], -1.0f);
  EXPECT_EQ(o[13], -1.0f);
  EXPECT_EQ(o[14], 0.0f);
}

TEST_F(GLLayerTest, PushesTheArenaCannotHoldStayBalanced) {
  // The 16 floats of one matrix already take 64 bytes, so a stack node that holds more than the
  // matrix cannot fit.
  std::vector<uint8_t> tiny(64);
  tav_Environment full;
  tav_construct_Environment(&full, tiny.data(), static_cast<uint32_t>(tiny.size()));
  float a[16] = {1}, b[16] = {2}, c[16] = {3};
  tav_GLLoadMatrix(&gl, a);
  tav_GLPushMatrix(&gl);  // saves a
  tav_Environment* heap = gl.heap;
  gl.heap = &full;
  tav_GLLoadMatrix(&gl, b);
  tav_GLPushMatrix(&gl);  // no node
  // full is local to this test and gone by the time TearDown runs, so gl must not be left pointing
  // at it.
  gl.heap = heap;
  tav_GLLoadMatrix(&gl, c);
  tav_GLPopMatrix(&gl);  // matches the lost push: the matrix stays
  // If the failed push were not counted, this pop would already bring back a, and the value would
  // be 1.
  EXPECT_EQ(gl.matrix[0], 3.0f);
  tav_GLPopMatrix(&gl);  // matches the first push
  EXPECT_EQ(gl.matrix[0], 1.0f);
  EXPECT_EQ(gl.stackTop, nullptr);
}

TEST_F(GLLayerTest, NullPixelsDefineAZeroTextureAndDestructIsIdempotent) {
  GLuint tex = 0, fbo = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  tav_GLTexImage2D(&gl, GL_TEXTURE_2D, 0, GL_RGBA, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  // The 0xAB filling proves that the zeros come from the texture. glReadPixels reads a
  // framebuffer, hence the attachment above.
  std::vector<uint8_t> px(8 * 4 * 4, 0xAB);
  glReadPixels(0, 0, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  for (uint8_t v : px) ASSERT_EQ(v, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &tex);

  const uint32_t program = gl.program;
  tav_destruct_GL(&gl);
  EXPECT_EQ(gl.program, 0u);
  glUseProgram(0);  // a current program is deleted once it stops being current
  EXPECT_FALSE(glIsProgram(program));
  // The program is already 0 here, and the call must still succeed without a GL error; TearDown
  // makes a third one.
  EXPECT_EQ(tav_destruct_GL(&gl), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
