#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "interface/gl/gl_testutil.h"
#include "interface/gl/tav_preview.h"

namespace {

constexpr double kPi7 = 3.1415926;  // the preview geometry's value of pi
constexpr double kR = 0.01995;

// The sphere point of yaw and pitch in degrees at radius r.
void point(double* out, double yaw, double pitch, double r) {
  double a = yaw * kPi7 / 180, b = pitch * kPi7 / 180;
  out[0] = r * -std::sin(a) * std::cos(b);
  out[1] = r * std::sin(b);
  out[2] = r * std::cos(a) * std::cos(b);
}

void expectPoint(const float* got, double yaw, double pitch, double r) {
  double want[3];
  point(want, yaw, pitch, r);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(got[i], want[i], 1e-9) << yaw << "," << pitch << " #" << i;
}

using State = tgl::PreviewState;

TEST(PreviewMeshes, WireGlobeSphereStripsAndFloor) {
  State st;
  ASSERT_TRUE(st.ok);
  ASSERT_EQ(st->wire_grid_cell_count, 2592);  // 10,368 vertices drawn as lines
  // Cell (yaw 90, pitch 0): latitude is the outer loop.
  const float* cell = st->wire_grid_vertices + ((0 + 90) / 5 * 72 + 90 / 5) * 12;
  expectPoint(cell, 90, 0, kR);
  expectPoint(cell + 3, 95, 0, kR);
  expectPoint(cell + 6, 90, 0, kR);
  expectPoint(cell + 9, 90, 5, kR);
  const float* last = st->wire_grid_vertices + (2592 - 1) * 12;
  expectPoint(last, 355, 85, kR);
  expectPoint(last + 3, 360, 85, kR);

  ASSERT_EQ(st->sphere_pair_count, 2628);  // 36 strips of 146 vertices, starts 0 .. 5110
  for (int strip : {0, 18, 35}) {
    const int pitch = -90 + 5 * strip;
    for (int k : {0, 1, 36, 72}) {
      const int v = strip * 146 + 2 * k;
      expectPoint(st->sphere_vertices + 3 * v, (5 * k) % 360, pitch, 1.2 * kR);
      expectPoint(st->sphere_vertices + 3 * (v + 1), (5 * k) % 360, pitch + 5, 1.2 * kR);
      EXPECT_FLOAT_EQ(st->sphere_texcoords[2 * v], 5 * k / 360.0f);
      EXPECT_FLOAT_EQ(st->sphere_texcoords[2 * v + 1], (pitch + 90) / 180.0f);
      EXPECT_FLOAT_EQ(st->sphere_texcoords[2 * v + 3], (pitch + 95) / 180.0f);
    }
  }
  EXPECT_EQ(35 * 146, 5110);
  const float floor[12] = {-0.01995f, 0.01197f, -0.01995f, 0.01995f, 0.01197f, -0.01995f,
                           -0.01995f, 0.01197f, 0.01995f,  0.01995f, 0.01197f, 0.01995f};
  const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(st->overlay_vertices[i], floor[i]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(st->overlay_texcoords[i], uv[i]);
}

TEST(PreviewRing, ArcLengthColourTableAndGeometry) {
  struct Arc {
    uint32_t progress, pairs;
  } arcs[] = {{0, 0},       {90, 0},      {91, 1},           {16384, 180},
              {32767, 360}, {32768, 361}, {0xFFFFFFFFu, 361}};
  for (const Arc& a : arcs) EXPECT_EQ(tav_Preview_ringArcPairs(a.progress), a.pairs) << a.progress;

  struct Entry {
    int k;
    float r, g, b;
  } keys[] = {{0, 0.00392f, 0.98824f, 1.0f},
              {119, 0.16863f, 0.84314f, 0.92157f},
              {239, 0.10980f, 0.58431f, 0.78824f},
              {359, 0.15686f, 0.41176f, 0.69804f}};
  for (const Entry& e : keys) {
    const float* c = tav_Preview_ringColor(e.k);
    EXPECT_EQ(c[0], e.r) << e.k;
    EXPECT_EQ(c[1], e.g) << e.k;
    EXPECT_EQ(c[2], e.b) << e.k;
  }
  // Between the keys the table ramps linearly (kept to five decimals).
  const float* mid = tav_Preview_ringColor(60);
  EXPECT_NEAR(mid[0], (1 + 42.0 * 60 / 119) / 255, 6e-6);
  EXPECT_NEAR(mid[1], (252 - 37.0 * 60 / 119) / 255, 6e-6);
  EXPECT_EQ(tav_Preview_ringColor(360), nullptr);

  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<float> v(361 * 6), t(361 * 4), c(361 * 8);
  tav_Preview_buildRing(v.data(), t.data(), c.data(), I, 0, 2.0f, 1.0f);
  // Direction 0 starts at (0, -0.3) and turns counter-clockwise.
  for (int k : {0, 90, 180, 270, 360}) {
    const double a = k * kPi7 / 180;
    const double x = 0.3 * std::sin(a), y = -0.3 * std::cos(a);
    EXPECT_NEAR(v[6 * k], 0.019 * x * 2, 1e-8) << k;
    EXPECT_NEAR(v[6 * k + 1], 0.019 * y * 2, 1e-8) << k;
    EXPECT_NEAR(v[6 * k + 3], 0.019 * x, 1e-8) << k;
    EXPECT_NEAR(v[6 * k + 4], 0.019 * y, 1e-8) << k;
    EXPECT_EQ(v[6 * k + 2], 0.0f);
    EXPECT_EQ(t[4 * k], static_cast<float>(k) / 361.0f);
    EXPECT_EQ(t[4 * k + 1], 0.0f);
    EXPECT_EQ(t[4 * k + 3], 1.0f);
  }
  // 361 pairs, 360 colours: the closing pair takes entry 0, where the ring closes.
  for (int j = 0; j < 8; ++j) EXPECT_EQ(c[8 * 360 + j], c[j]) << j;
  EXPECT_EQ(c[8 * 359], tav_Preview_ringColor(359)[0]);
  EXPECT_EQ(c[8 * 359 + 3], 1.0f);
  // Direction 4 collapses the ring to the centre.
  tav_Preview_buildRing(v.data(), t.data(), nullptr, I, 4, 2.0f, 1.0f);
  for (float e : v) ASSERT_EQ(e, 0.0f);
}

// The grid of engine grid kind 1 (upright): 9 rows, 64 shots.
void setGrid(tav_PreviewState* st, std::vector<int32_t>& states) {
  const int32_t pitch[9] = {-90, -60, -40, -20, 0, 20, 40, 60, 90};
  const int32_t shots[9] = {1, 5, 9, 11, 12, 11, 9, 5, 1};
  st->guide.rowCount = 9;
  for (int i = 0; i < 9; ++i) {
    st->guide.rowPitch[i] = pitch[i];
    st->guide.rowShots[i] = shots[i];
  }
  states.assign(64, 0);
  st->guide.targetStates = states.data();
}

// Marks rows [from, to) as shot.
void shoot(std::vector<int32_t>& states, int from, int to) {
  const int shots[9] = {1, 5, 9, 11, 12, 11, 9, 5, 1};
  int index = 0;
  for (int r = 0; r < 9; ++r) {
    for (int s = 0; s < shots[r]; ++s, ++index) {
      if (r >= from && r < to) states[index] = 3;
    }
  }
}

TEST(PreviewGuide, MarkChoiceFollowsTheRemainingShots) {
  State st;
  std::vector<int32_t> states;
  setGrid(st.get(), states);
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  struct Case {
    int shotFrom, shotTo;  // rows already shot
    double ratio;
    int highlight, orientation;
    std::vector<int> dirs, lit;
  } cases[] = {
      {0, 0, 1.5, 1, 0, {0, 90, 180, 270}, {0, 0, 0, 1}},
      {4, 5, 1.5, 0, 0, {0, 180}, {0, 0}},  // current row done: up and down
      {4, 5, 0.75, 0, 0, {90, 270}, {0, 0}},
      {5, 9, 1.5, 0, 0, {0, 90, 270}, {0, 0, 0}},   // rows above done
      {0, 4, 0.75, 0, 0, {0, 90, 180}, {0, 0, 0}},  // rows below done
      {0, 0, 1.5, 1, 1, {270, 0, 90, 180}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    states.assign(64, 0);
    shoot(states, c.shotFrom, c.shotTo);
    int32_t dirs[4], lit[4];
    const int32_t n =
        tav_Preview_guideMarks(st.get(), I, c.ratio, c.highlight, c.orientation, dirs, lit);
    ASSERT_EQ(n, static_cast<int32_t>(c.dirs.size()))
        << c.shotFrom << "-" << c.shotTo << " " << c.ratio;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(dirs[i], c.dirs[i]) << i;
      EXPECT_EQ(lit[i], c.lit[i]) << i;
    }
  }
}

TEST(PreviewGuide, PitchOfNinetyDegreesLiesInNoRowAndIsTraced) {
  State st;
  std::vector<int32_t> states;
  setGrid(st.get(), states);
  const double up[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};  // element (1, 2) = 1: pitch +90
  for (int i = 0; i < 9; ++i) st->device_rotation[i] = up[i];
  int32_t dirs[4], lit[4];
  EXPECT_EQ(tav_Preview_guideMarks(st.get(), up, 1.5, 0, 0, dirs, lit), -1);
  tgl::LogCapture log;
  const float white[4] = {1, 1, 1, 1};
  _tavrel_VeltiScope_drawGuide(st.get(), up, white, 60.0, 1.5, 0, 0);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].prio, 4);
  EXPECT_EQ(log.entries[0].tag, "TAVREL_TEST");
  EXPECT_EQ(log.entries[0].text.rfind("error ... ", 0), 0u);
  EXPECT_EQ(st->gl_built, 0u);  // nothing was drawn
}

TEST(PreviewGuide, MarkSlots) {
  struct Case {
    int dir;
    double ratio;
    int highlight, slot;
  } cases[] = {{0, 1.5, 0, 5},   {0, 1.0, 0, 4},   {90, 1.5, 0, 4},  {90, 1.0, 0, 3},
               {180, 1.5, 0, 3}, {180, 1.0, 0, 2}, {270, 1.5, 0, 2}, {270, 1.0, 0, 5},
               {0, 1.5, 1, 9},   {270, 1.0, 1, 9}, {180, 1.0, 1, 6}, {45, 1.5, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(tav_Preview_guideMarkSlot(c.dir, c.ratio, c.highlight), c.slot)
        << c.dir << " " << c.ratio;
  }
}

// ---- Pixels on a live context ----

class PreviewPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    TGL_REQUIRE_CONTEXT();
    tgl::clear();
    gl = tav_PreviewState_getGL(st.get());
    ASSERT_NE(gl->program, 0u);
  }
  std::vector<int> flags() {
    std::vector<int> v(4, -1);
    glGetUniformiv(gl->program, glGetUniformLocation(gl->program, "gvFlag"), v.data());
    return v;
  }
  uint32_t setImage(int slot, std::vector<uint8_t>& px, int w, int h) {
    RawImage raw{static_cast<uint32_t>(w), static_cast<uint32_t>(h), px.data(), nullptr, nullptr};
    return tav_PreviewState_setGuideImage(st.get(), slot, &raw, "RGBA8888");
  }
  State st;
  tav_GL* gl = nullptr;
};

TEST_F(PreviewPixels, WireGlobeLinesInTheWireColour) {
  st->wire_frame_color = FrameColor{0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  tav_PreviewCamera camera{90.0, 1.0, 0.001, 1000.0, I};
  _tavrel_VeltiScope_drawBackgroundSphere(st.get(), 1, &camera);
  int lit = 0, wrong = 0;
  for (int y = 0; y < tgl::kSide; y += 2) {
    for (int x = 0; x < tgl::kSide; x += 2) {
      tgl::Rgba p = tgl::pixel(x, y);
      if (p.r == 0 && p.g == 0 && p.b == 0) continue;
      tgl::near(p, 0, 255, 0, 40) ? ++lit : ++wrong;
    }
  }
  EXPECT_GT(lit, 300);
  EXPECT_EQ(wrong, 0);
  // The meridian of yaw 0 runs down the middle of the view.
  for (int y = 48; y < 208; y += 16) {
    const bool onLine = tgl::near(tgl::pixel(127, y), 0, 255, 0, 40) ||
                        tgl::near(tgl::pixel(128, y), 0, 255, 0, 40);
    EXPECT_TRUE(onLine) << y;
  }
  float w = 0;
  tav_GLGetFloatv(gl, GL_LINE_WIDTH, &w);
  EXPECT_EQ(w, 1.0f);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(PreviewPixels, TwoColourSphereAtKnownScreenPoints) {
  // Left half of the image red (yaw 0 .. 180), right half blue.
  std::vector<uint8_t> px(64 * 64 * 4);
  for (int i = 0; i < 64 * 64; ++i) {
    const bool left = (i % 64) < 32;
    px[4 * i] = left ? 255 : 0;
    px[4 * i + 2] = left ? 0 : 255;
    px[4 * i + 3] = 255;
  }
  ASSERT_EQ(setImage(17, px, 64, 64), 0u);
  // Looking towards yaw 90 and yaw 270: P(yaw, 0) = (-sin yaw, 0, cos yaw).
  const double towards90[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
  const double towards270[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  struct View {
    const double* R;
    int r, b;
  } views[] = {{towards90, 255, 0}, {towards270, 0, 255}};
  for (const View& v : views) {
    tgl::clear();
    tav_PreviewCamera camera{60.0, 1.0, 0.001, 1000.0, v.R};
    _tavrel_VeltiScope_drawBackgroundSphere(st.get(), 2, &camera);  // no floor image: left out
    for (int p : {64, 128, 192}) {
      EXPECT_TRUE(tgl::near(tgl::pixel(p, 128), v.r, 0, v.b, 12)) << p;
      EXPECT_TRUE(tgl::near(tgl::pixel(128, p), v.r, 0, v.b, 12)) << p;
    }
  }
  EXPECT_EQ(st->textures[17]->state, 2u);
  EXPECT_EQ(flags()[0], 0);  // texturing ends off
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // Only a floor image: the sphere is left out, the floor drawn.
  std::vector<uint8_t> floorPx(64 * 64 * 4, 255);
  State other;
  RawImage raw{64, 64, floorPx.data(), nullptr, nullptr};
  ASSERT_EQ(tav_PreviewState_setGuideImage(other.get(), 18, &raw, "RGBA8888"), 0u);
  tgl::clear();
  tav_PreviewCamera down{90.0, 1.0, 0.001, 1000.0, towards90};
  _tavrel_VeltiScope_drawBackgroundSphere(other.get(), 2, &down);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The ring drawn with an identity rotation, scaled so that radius 0.074823
// lands at 0.8 of the half view; ndcRadius (0.8 at the default outer edge)
// converts a ring radius to screen pixels from the centre.
class RingPixels : public PreviewPixels {
 protected:
  void SetUp() override {
    PreviewPixels::SetUp();
    if (IsSkipped()) return;
    const float k = 0.8f / (0.019f * 0.3f * 0.074823f);
    tav_GLLoadIdentity(gl);
    tav_GLScalef(gl, k, k, k);
    tav_GLColor4f(gl, 1, 0, 0, 1);
  }
  // The pixel at ring radius r (in ring units) and screen angle deg.
  tgl::Rgba at(double r, double deg) {
    const double n = 0.8 * r / 0.074823, a = deg * M_PI / 180;
    return tgl::pixel(static_cast<int>((n * std::cos(a) + 1) * 128),
                      static_cast<int>((n * std::sin(a) + 1) * 128));
  }
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

TEST_F(RingPixels, HalfProgressCoversHalfTheRingFromItsStart) {
  const double mid = (0.074823 + 0.043406) / 2;
  struct Case {
    uint32_t progress, direction;
    double arcFrom, arcTo;  // screen angles (degrees) of the arc
  } cases[] = {{16384, 0, -90, 90}, {16384, 1, 180, 360}, {0, 0, 0, 0}, {32768, 3, -360, 360}};
  for (const Case& c : cases) {
    tgl::clear();
    st->animation_progress = c.progress;
    st->animation_direction = c.direction;
    _tavrel_VeltiScope_drawAnimationRing1(st.get(), I);
    auto within = [&](double d, double margin) {
      return (d >= c.arcFrom + margin && d <= c.arcTo - margin) ||
             (d + 360 >= c.arcFrom + margin && d + 360 <= c.arcTo - margin);
    };
    for (int deg = -170; deg < 190; deg += 20) {
      tgl::Rgba p = at(mid, deg);
      if (within(deg, 3)) {
        EXPECT_TRUE(p.r < 80 && p.g > 90 && p.b > 150)
            << c.progress << "/" << c.direction << " at " << deg;
      } else if (!within(deg, -3)) {
        EXPECT_TRUE(tgl::near(p, 255, 0, 0, 8))
            << c.progress << "/" << c.direction << " at " << deg;
      }
    }
  }
  EXPECT_TRUE(tgl::near(tgl::pixel(128, 128), 0, 0, 0, 0));  // the hole in the middle
}

TEST_F(RingPixels, TexturedStyleOneDrawsTheArcWithTheSecondImage) {
  std::vector<uint8_t> green(64 * 64 * 4, 0), blue(64 * 64 * 4, 0);
  for (int i = 0; i < 64 * 64; ++i) {
    green[4 * i + 1] = blue[4 * i + 2] = 255;
    green[4 * i + 3] = blue[4 * i + 3] = 255;
  }
  ASSERT_EQ(setImage(13, green, 64, 64), 0u);
  ASSERT_EQ(setImage(14, blue, 64, 64), 0u);
  st->animation_progress = 16384;
  st->animation_direction = 0;  // from the bottom, counter-clockwise over the right half
  _tavrel_VeltiScope_drawAnimationRing1(st.get(), I);
  for (int deg : {-60, 0, 60}) EXPECT_TRUE(tgl::near(at(0.06, deg), 0, 0, 255)) << deg;
  for (int deg : {120, 180, 240}) EXPECT_TRUE(tgl::near(at(0.06, deg), 0, 255, 0)) << deg;
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(flags()[0], 0);
}

TEST_F(RingPixels, StylesTwoAndThreeAnimateRadiusAndOpacity) {
  // Style 2 below 6000: one band from 0.033406 to 0.074823 in the current colour.
  st->animation_progress = 0;
  _tavrel_VeltiScope_drawAnimationRing2(st.get(), I);
  EXPECT_TRUE(tgl::near(at(0.038, 30), 255, 0, 0));
  EXPECT_TRUE(tgl::near(at(0.028, 30), 0, 0, 0, 0));
  // Style 3 at 5461: the band from 0.043406 drawn again in cyan at opacity 0.5.
  tgl::clear();
  st->animation_progress = 5461;
  _tavrel_VeltiScope_drawAnimationRing3(st.get(), I);
  EXPECT_TRUE(tgl::near(at(0.06, 200), 128, 126, 128, 6));
  EXPECT_TRUE(tgl::near(at(0.038, 200), 0, 0, 0, 0));
  // Style 3 at 16383: both radii 0.01 smaller, opaque cyan.
  tgl::clear();
  st->animation_progress = 16383;
  _tavrel_VeltiScope_drawAnimationRing3(st.get(), I);
  EXPECT_TRUE(tgl::near(at(0.038, 200), 1, 252, 255, 6));
  EXPECT_TRUE(tgl::near(at(0.072, 200), 0, 0, 0, 0));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_TRUE(depthWrites);
}

TEST_F(PreviewPixels, FrameOutlineIsALineUpToWidthTwoAndABandBeyond) {
  st->preview_image_width = 160;
  st->preview_image_height = 120;
  st->angle_of_view_degree = 60.0;
  tav_GLPerspective(gl, 60.0, 1.0, 0.001, 1000.0);
  tav_GLLookAt(gl, 0, 0, 0, 0, 0, 1, 0, 1, 0);
  tav_GLColor4f(gl, 0.2f, 0.4f, 0.6f, 1.0f);
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Inner edges at 0.8 a g and 0.8 b g in normalised coordinates, with
  // a = W tan 30 / d, b = H tan 30 / d, d = 200 and g = 1 / tan 30.
  const int top = static_cast<int>((1 + 0.8 * 0.6) * 128);     // 189
  const int outerX = static_cast<int>((1 - 0.8 * 0.9) * 128);  // band edge of width 10: 35
  const FrameColor thin{1, 1, 0, 1, 2.0f}, wide{1, 1, 0, 1, 10.0f};
  _tavrel_VeltiScope_drawFrameOutline(st.get(), I, &thin);
  EXPECT_TRUE(tgl::near(tgl::pixel(128, top), 255, 255, 0) ||
              tgl::near(tgl::pixel(128, top + 1), 255, 255, 0));
  EXPECT_TRUE(tgl::near(tgl::pixel(128, 128), 0, 0, 0, 0));
  EXPECT_TRUE(tgl::near(tgl::pixel(outerX + 4, 128), 0, 0, 0, 0));
  tgl::clear();
  _tavrel_VeltiScope_drawFrameOutline(st.get(), I, &wide);
  EXPECT_TRUE(tgl::near(tgl::pixel(outerX + 4, 128), 255, 255, 0));
  EXPECT_TRUE(tgl::near(tgl::pixel(outerX - 3, 128), 0, 0, 0, 0));
  EXPECT_TRUE(tgl::near(tgl::pixel(128, 128), 0, 0, 0, 0));
  // The current colour and line width come back.
  float c[4], w = 0;
  tav_GLGetFloatv(gl, TAV_GL_CURRENT_COLOR, c);
  tav_GLGetFloatv(gl, GL_LINE_WIDTH, &w);
  EXPECT_EQ(c[1], 0.4f);
  EXPECT_EQ(w, 1.0f);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// The pixels brighter than half: their count, centroid and bounding box.
struct WhiteArea {
  double sx = 0, sy = 0;
  int n = 0, minX = 999, maxX = -1, minY = 999, maxY = -1;
};
WhiteArea whiteArea() {
  WhiteArea w;
  std::vector<uint8_t> px(tgl::kSide * tgl::kSide * 4);
  glReadPixels(0, 0, tgl::kSide, tgl::kSide, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  for (int y = 0; y < tgl::kSide; ++y) {
    for (int x = 0; x < tgl::kSide; ++x) {
      if (px[(y * tgl::kSide + x) * 4] < 128) continue;
      w.sx += x + 0.5;
      w.sy += y + 0.5;
      ++w.n;
      w.minX = std::min(w.minX, x), w.maxX = std::max(w.maxX, x);
      w.minY = std::min(w.minY, y), w.maxY = std::max(w.maxY, y);
    }
  }
  if (w.n > 0) {
    w.sx /= w.n;
    w.sy /= w.n;
  }
  return w;
}

TEST_F(PreviewPixels, GuideMarkIsCentredOnItsProjectedTarget) {
  std::vector<uint8_t> px(32 * 32 * 4, 255);  // white, opaque; the texture is 64 x 64
  ASSERT_EQ(setImage(6, px, 32, 32), 0u);
  // Camera at the origin looking along +z; x is mirrored by the look-at.
  tav_GLPerspective(gl, 60.0, 1.0, 0.001, 1000.0);
  tav_GLLookAt(gl, 0, 0, 0, 0, 0, 1, 0, 1, 0);
  const double t = 10 * M_PI / 180;  // target 10 degrees about y, then 5 about x
  const double ry[9] = {std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t)};
  const double s = 5 * M_PI / 180;
  const double rx[9] = {1, 0, 0, 0, std::cos(s), -std::sin(s), 0, std::sin(s), std::cos(s)};
  double M[9];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      M[3 * r + c] = ry[3 * r] * rx[c] + ry[3 * r + 1] * rx[3 + c] + ry[3 * r + 2] * rx[6 + c];
  }
  const float white[4] = {1, 1, 1, 1};
  _tavrel_VeltiScope_drawGuideMark(st.get(), st->textures[6], M, white, 10.0);
  // Expected centre: the target axis M (0, 0, 1) through the camera.
  const double g = 1 / std::tan(30 * M_PI / 180);
  const double X = M[2], Y = M[5], Z = M[8];
  const double cx = (-X / Z * g + 1) * 128, cy = (Y / Z * g + 1) * 128;
  const WhiteArea w = whiteArea();
  const double sx = w.sx, sy = w.sy;
  const int n = w.n, minX = w.minX, maxX = w.maxX, minY = w.minY, maxY = w.maxY;
  ASSERT_GT(n, 50);
  EXPECT_NEAR(sx, cx, 1.5);
  EXPECT_NEAR(sy, cy, 1.5);
  // Only the image part of the texture is drawn: the whole quad is white, and square.
  EXPECT_NEAR(maxX - minX, maxY - minY, 1);
  EXPECT_GE(n, (maxX - minX + 1) * (maxY - minY + 1) - 2 * (maxX - minX + maxY - minY));
  const double halfSide = 32 * std::tan(5 * M_PI / 180) / std::sqrt(2.0 * 32 * 32) * 128;
  EXPECT_NEAR(maxX - minX + 1, 2 * halfSide, 2);
  EXPECT_EQ(flags()[0], 0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(gl->stackTop, nullptr);

  // On a portrait viewport the quad is widened by height / width: still square.
  tgl::clear();
  glViewport(0, 0, 128, 256);
  _tavrel_VeltiScope_drawGuideMark(st.get(), st->textures[6], M, white, 10.0);
  const WhiteArea p = whiteArea();
  ASSERT_GT(p.n, 50);
  EXPECT_NEAR(p.maxX - p.minX, p.maxY - p.minY, 1);
  EXPECT_NEAR(p.maxX - p.minX + 1, 2 * halfSide, 2);
}

TEST_F(PreviewPixels, MissingDecorationImagesAreLeftOut) {
  tav_GLLoadIdentity(gl);
  const float white[4] = {1, 1, 1, 1};
  _tavrel_VeltiScope_placeGuideMark(st.get(), white, 0, 1, 60.0, 1.5, 100.0);  // slot 9 empty
  _tavrel_VeltiScope_drawGuideMark(st.get(), nullptr, st->device_rotation, white, 5.0);
  _tavrel_VeltiScope_drawBackgroundSphere(st.get(), 2, nullptr);
  EXPECT_TRUE(tgl::near(tgl::pixel(128, 128), 0, 0, 0, 0));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
