// Scene arithmetic against the formulas written out here: camera, frame
// extents, outline colour rules, ring animation, border texture, globe,
// viewer limits and pole positions, postview scale and tile sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "interface/preview/tav_scene.h"
#include "interface/tav_if_velti_scope.h"

namespace {

constexpr double kPi = 3.141592653589793;

TEST(SceneCamera, FocalAndFieldOfView) {
  // angle_fov 0: 42 degrees across the smaller side.
  for (auto [w, h] : {std::pair{256.0, 256.0}, {320.0, 240.0}, {240.0, 320.0}}) {
    // 0.36651914 is 21 degrees in radians, half of the 42. The vertical field therefore equals 42
    // for 320 x 240 and grows to about 54.2 for the upright 240 x 320.
    const double m = std::min(w, h);
    EXPECT_DOUBLE_EQ(tav_Scene_focal(w, h, 0), 0.5 * m / std::tan(0.3665191429188092));
    const double fovy = tav_Scene_fovy(w, h, 0);
    EXPECT_NEAR(fovy, 2 * std::atan2(0.5 * h, 0.5 * m / std::tan(21 * kPi / 180)) * 180 / kPi, 1e-12);
  }
  EXPECT_NEAR(tav_Scene_fovy(256, 256, 0), 42.0, 1e-12);
  // Otherwise angle_fov degrees across the diagonal.
  const double w = 320, h = 240, d = 400;
  // The diagonal angle is shared out in proportion to length, not by tangents: 240 / 400 of 70
  // degrees is again 42, so f is about 312.6.
  const double f = 0.5 * 240 / std::tan(0.5 * (240 * 70 / d) * kPi / 180);
  EXPECT_NEAR(tav_Scene_focal(w, h, 70), f, 1e-9);
}

TEST(SceneCamera, HalfExtents) {
  double hx, hy;
  // Extents at distance 1: the half diagonal is tan(30 degrees) = 0.57735, of which the sides take
  // 160 / 200 and 120 / 200. Pi is handed in by the caller.
  tav_Scene_halfExtents(320, 240, 60, 3.1415926, &hx, &hy);
  EXPECT_NEAR(hx, 0.461880, 5e-7);
  EXPECT_NEAR(hy, 0.346410, 5e-7);
  tav_Scene_halfExtents(0, 0, 60, 3.1415926, &hx, &hy);  // no frame yet: nothing, no NaN
  EXPECT_EQ(hx, 0.0);
  EXPECT_EQ(hy, 0.0);
}

TEST(SceneOutline, FirstRuleThatApplies) {
  // Rows follow the order of the rules, and the early ones also carry inputs that a later rule
  // would pick: the first has blank mode, a frame index and a state bit set, and rotated still
  // wins. Index 0 counts as a frame, -1 as none. Bit 19 turns stitchable into too fast and the
  // alignment error into too far.
  struct Case {
    uint32_t last, blank;
    int32_t index;
    uint32_t word, engine;
    int32_t want;
  } cases[] = {
      {9, 1, 3, 0x1, 0, TAV_IF_COLOR_ROTATED},  // rotated wins, also in blank mode
      {10, 0, -1, 0, 0, TAV_IF_COLOR_ROTATED},
      {0, 1, 3, 0x1, 0, TAV_IF_COLOR_PREVIEW},
      {0, 0, 0, 0x1, 0, TAV_IF_COLOR_EFFECTIVE_INPUT},
      {0, 0, -1, 0x10001, 0, TAV_IF_COLOR_NEED_TO_STOP},  // bit 0 before bit 16
      {0, 0, -1, 0x10002, 0, TAV_IF_COLOR_STITCHABLE},
      {0, 0, -1, 0x80002, 0, TAV_IF_COLOR_TOO_FAST},
      {0, 0, -1, 0x80008, 0, TAV_IF_COLOR_TOO_FAR},
      {0, 0, -1, 0x8, 0, TAV_IF_COLOR_ALIGNMENT_ERROR},
      {0, 0, -1, 0x8, 0x4, TAV_IF_COLOR_PREVIEW},  // engine bit 2 hides the alignment state
      {0, 0, -1, 0x20000, 0, TAV_IF_COLOR_PREVIEW},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tav_Scene_outlineColor(c.last, c.blank, c.index, c.word, c.engine), c.want)
        << c.last << " " << c.blank << " " << c.index << " " << std::hex << c.word;
}

TEST(SceneRing, AnimationFromCloseness) {
  const double r3 = 0.1;
  EXPECT_DOUBLE_EQ(tav_Scene_closeness(r3, 0, 0), 1.0);
  // Closeness is 1 minus distance over r3, and it goes on below zero outside the radius.
  EXPECT_NEAR(tav_Scene_closeness(r3, 0.06, 0.045), 0.25, 1e-12);  // distance 0.75 r3
  EXPECT_DOUBLE_EQ(tav_Scene_closeness(r3, 0.2, 0), -1.0);
  // Progress is 21844 t cut to a whole number and held within 0 to 10922: 0.4 gives 8737.6 and so
  // 8737, and 0.6 would give 13106 and is capped. A progress above 10922 is left alone only if the
  // style is already 3; style 2 at 15000 is reset.
  struct Case {
    uint32_t style, progress;
    double t;
    uint32_t wantStyle, wantProgress;
  } cases[] = {
      {0, 0, 1.0, 3, 10922},      // on the target
      {1, 500, 0.25, 3, 5461},    // 0.75 r3 away
      {3, 20000, 1.0, 3, 20000},  // the ring's own phases stay
      {3, 20000, -2.0, 3, 20000},
      {3, 20000, 0.0, 3, 20000},
      {3, 10922, 0.1, 3, 2184},
      {3, 5000, -0.5, 3, 0},
      {2, 15000, -0.5, 3, 0},
      {3, 40000, 0.4, 3, 8737},
      {0, 0, 0.6, 3, 10922},  // capped at the first phase's end
  };
  for (const Case& c : cases) {
    uint32_t s = c.style, p = c.progress;
    tav_Scene_ringAnimation(c.t, &s, &p);
    EXPECT_EQ(s, c.wantStyle) << c.style << " " << c.progress << " " << c.t;
    EXPECT_EQ(p, c.wantProgress) << c.style << " " << c.progress << " " << c.t;
  }
}

TEST(SceneSecondView, BorderTextureAlpha) {
  for (int i = 0; i < 128; ++i) {
    int want = 0;
    // 115.2 is 0.9 x 128 and the line's centre is 57.6. One unit of d is 12.8 texels, so alpha is
    // full within 3.2 texels of the centre (55 to 60) and fades out by 41.6.
    if (i <= 115.2) {
      const double d = std::fabs(i - 57.6) / 115.2 * 9;
      if (d <= 0.25) {
        want = 255;
      } else if (d <= 3.25) {
        want = std::clamp((int)(256 - (d - 0.25) * 255 / 3), 0, 255);
      }
    }
    EXPECT_EQ(tav_Scene_borderAlpha(i), want) << i;
  }
  EXPECT_EQ(tav_Scene_borderAlpha(57), 255);
  EXPECT_EQ(tav_Scene_borderAlpha(116), 0);
}

TEST(SceneSecondView, GeodesicGlobe) {
  // The caller provides both buffers: nine floats of output and nine doubles of working space per
  // face.
  std::vector<float> v(3 * 3 * TAV_SCENE_GLOBE_FACES);
  std::vector<double> scratch(9 * TAV_SCENE_GLOBE_FACES);
  tav_Scene_buildGlobe(v.data(), scratch.data());
  ASSERT_EQ(TAV_SCENE_GLOBE_FACES, 512);
  int octant[8] = {};
  double area = 0;
  for (int f = 0; f < 512; ++f) {
    const float* p = &v[9 * f];
    double c[3] = {};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(std::sqrt(p[3 * k] * p[3 * k] + p[3 * k + 1] * p[3 * k + 1] + p[3 * k + 2] * p[3 * k + 2]),
                  0.01995, 1e-8);
      for (int i = 0; i < 3; ++i) c[i] += p[3 * k + i];
    }
    // The sum of the corners has the same signs as the face's centre, which is enough to pick the
    // octant. 512 faces over 8 octants makes 64 in each.
    ++octant[(c[0] > 0) + 2 * (c[1] > 0) + 4 * (c[2] > 0)];
    const double a[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]}, b[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    const double x[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    area += 0.5 * std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  }
  for (int o = 0; o < 8; ++o) EXPECT_EQ(octant[o], 64) << o;
  // The faces close the sphere: their area approaches 4 pi r^2 from below.
  const double sphere = 4 * kPi * 0.01995 * 0.01995;
  // Flat faces with corners on the sphere lie inside it, so a correct globe falls slightly short;
  // gaps would lower the area and overlaps raise it.
  EXPECT_LT(area, sphere);
  EXPECT_GT(area, 0.97 * sphere);
}

TEST(SceneSecondView, CircleMask) {
  double cx, cy, r;
  // The box spans -0.5 to 0.3 across and -0.2 to 0.6 up, within a third of the viewport, 100 x 80
  // pixels. Its centre (-0.1, 0.2) lands at 45 and 48; the radius is the mean of the half sides 20
  // and 16, so 18.
  tav_Scene_circleMask(300, 240, -0.5, 0.3, -0.2, 0.6, &cx, &cy, &r);
  EXPECT_DOUBLE_EQ(cx, 50 + 50 * (-0.1));
  EXPECT_DOUBLE_EQ(cy, 40 + 40 * 0.2);
  EXPECT_DOUBLE_EQ(r, (300 * 0.8 + 240 * 0.8) / 24);
}

TEST(SceneViewer, PitchLimitsAndScale) {
  const double deg = kPi / 180;
  // The field seen is 1.3 times the angle given, divided by the scale: 42 gives 54.6. A second
  // argument of 0 stands for a span of 185 degrees. With a first argument of 1 the field is not
  // subtracted, and the limit is half the span at whatever scale.
  EXPECT_NEAR(tav_Scene_pitchLimit(0, 0, 42, 1.0) / deg, 65.2, 1e-9);  // (185 - 54.6) / 2
  EXPECT_NEAR(tav_Scene_pitchLimit(1, 0, 42, 1.0) / deg, 92.5, 1e-9);
  EXPECT_NEAR(tav_Scene_pitchLimit(1, 120, 42, 3.0) / deg, 60.0, 1e-9);
  EXPECT_NEAR(tav_Scene_pitchLimit(0, 180, 42, 2.0) / deg, (180 - 27.3) / 2, 1e-9);
  // The scale as given, not clamped: 0.5 widens the field to 84 degrees.
  EXPECT_NEAR(tav_Scene_pitchLimit(0, 0, 42, 0.5) / deg, (185 - 109.2) / 2, 1e-9);
  // 1.3 x 150 = 195 degrees exceeds the span, so the limit stops at 0 instead of going negative; a
  // scale of 0 gives 0 as well.
  EXPECT_EQ(tav_Scene_pitchLimit(0, 0, 150, 1.0), 0.0);
  EXPECT_EQ(tav_Scene_pitchLimit(0, 0, 42, 0.0), 0.0);
  struct {
    double in, out;
  } scales[] = {{0.5, 0.8}, {5.0, 3.0}, {2.0, 2.0}, {0.8, 0.8}, {3.0, 3.0}, {NAN, 0.8}};
  // NaN must end at the lower bound, since a plain pair of comparisons could let it through.
  for (auto s : scales) EXPECT_EQ(tav_Scene_clampScale(s.in), s.out) << s.in;
}

TEST(SceneViewer, PolePositions) {
  int32_t up[2], lo[2];
  // Level view of 42 degrees: both poles off screen.
  tav_Scene_polePositions(256, 256, 42, 0, up, lo);
  // Half the field is 27.3 degrees and the poles are 90 away, so both coordinates are set to -1.
  EXPECT_EQ(up[0], -1);
  EXPECT_EQ(up[1], -1);
  EXPECT_EQ(lo[0], -1);
  EXPECT_EQ(lo[1], -1);
  // Looking up 80 degrees with a 60-degree field (78 seen): d = 90 - 39 - 80 = -29.
  const double pitch = 80 * kPi / 180;
  tav_Scene_polePositions(320, 240, 60, pitch, up, lo);
  EXPECT_EQ(up[0], 160);
  EXPECT_EQ(up[1], (int32_t)(29.0 / 78.0 * 240));
  EXPECT_EQ(lo[0], -1);
  tav_Scene_polePositions(320, 240, 60, -pitch, up, lo);
  EXPECT_EQ(up[0], -1);
  EXPECT_EQ(lo[0], 160);
  // The flip comes before the cut to a whole number: 150.77 gives 150, whereas 240 minus the upper
  // pole's 89 would be 151.
  EXPECT_EQ(lo[1], (int32_t)((1 - 29.0 / 78.0) * 240));
}

TEST(ScenePostview, DisplayScaleAndTileSide) {
  // 640 x 480 at 60 degrees: f = 692.82, about 242 pixels per 20 degrees.
  const double f = tav_Scene_postviewFocal(640, 480, 60);
  EXPECT_NEAR(f, 800 / (2 * std::tan(kPi / 6)), 1e-9);
  const int32_t rect[4] = {-2176, -1088, 2176, 1088};
  double scale = 0;
  EXPECT_EQ(_tavrel_VeltiScope_calcPostviewScale(nullptr, rect, 5, 640, 480, &scale, 60), 0u);
  EXPECT_EQ(scale, 1.0);
  // Four times the frame: 968 pixels per 20 degrees.
  EXPECT_EQ(_tavrel_VeltiScope_calcPostviewScale(nullptr, rect, 8, 2560, 1920, &scale, 60), 0u);
  // Width of a 20-degree cell in 1/32768 pixel, both edges rounded before the subtraction.
  // 16777216 is 512 x 32768, so the scale shrinks a cell of about 967 pixels to 512; the 242-pixel
  // cell above already fits and keeps scale 1.
  const double span = (int64_t)((4 * f * 10 * kPi / 180) * 32768 + 0.5) - (int64_t)((-4 * f * 10 * kPi / 180) * 32768 + 0.5);
  EXPECT_NEAR(scale, 16777216 / span, 1e-6);
  EXPECT_LT(scale, 0.53);

  const double q15 = f * 20 * kPi / 180 * 32768;  // x0 - x3 of a cell at scale 1
  // s is 512 over the cell's width in pixels, and the side is 512 divided by the largest power of
  // two not above s: 2.11 gives 256, 8.5 gives 64. Widths that are zero, negative or not finite
  // fall back to 512.
  EXPECT_EQ(tav_Scene_tileSide(q15), 256);         // s = 2.11
  EXPECT_EQ(tav_Scene_tileSide(q15 * 0.25), 64);   // s = 8.5
  EXPECT_EQ(tav_Scene_tileSide(q15 * 0.5), 128);
  EXPECT_EQ(tav_Scene_tileSide(q15 * 2), 512);
  for (double bad : {0.0, -q15, (double)NAN, (double)INFINITY}) EXPECT_EQ(tav_Scene_tileSide(bad), 512) << bad;
}

}  // namespace
