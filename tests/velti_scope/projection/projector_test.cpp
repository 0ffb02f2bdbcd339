// The projector dispatcher and every projector: the maps of the sphere
// against references written from their definitions, round trips over a grid
// of rotations and frame points, and the agreement of Q15 and double paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/tav_status.h"
#include "motion/tav_mi_lsm_math.h"
#include "projection_helpers.h"
#include "velti_scope/projection/tav_panorama4_projector.h"
#include "velti_scope/projection/tav_panorama4_projectors.h"

using namespace projection_test;

namespace {

// The diagonal is exactly 800, so the focal length is 400 / tan(30 degrees) = 692.8 pixels; the
// numbers in the tests below build on it.
constexpr int32_t kW = 640, kH = 480;
constexpr double kAov = 60.0;
// As a signed Q15 number this is -2^30 / 2^15 = -32768.0, the value that marks an unmapped point
// when a Q15 result is handed out as a double.
constexpr int32_t kUnmapped = (int32_t)0xC0000000;

// Ties a projector's construction and destruction to a scope. The init status is stored instead of
// asserted, so a test can check it itself.
struct Projector {
  explicit Projector(Arena& a, int32_t type, int32_t w = kW, int32_t h = kH, double aov = kAov) {
    tav_construct_Panorama4Projector(&p, a.heap());
    status = tav_Panorama4Projector_init(&p, type, w, h, aov);
  }
  ~Projector() { tav_destruct_Panorama4Projector(&p); }
  // Builds the motion from the projector's own size and angle of view, so that its focal length
  // matches the one the projector was set up with. The motion lives in a member and stays valid as
  // long as the projector. A failing ASSERT leaves this function only, not the calling test.
  void set(const Angles& a) {
    ASSERT_EQ(tav_Panorama4Projector_setMvec(&p, &(m = motionOf(a, p.width, p.height, p.aov))), 0u);
  }
  tav_Panorama4Projector p;
  tav_Mvec8Real m;
  uint32_t status;
};

// The Q15 projectors convert canvas and frame offsets to angles in steps of
// diagonal / 2^10 pixels (0.78 pixels for 640 by 480; the fisheye halves the
// canvas first), which bounds their precision.
struct TypeCase {
  int32_t type;
  Map map;
  bool doublePath;   // maps in doubles (the cylindrical types), else through Q15
  double tolerance;  // frame pixels, against the reference and over a round trip
};

// Several types share one map: 5, 10 and 12, then 8 and 11, then 1 to 4. Type 0 is missing because
// it is a plain homography and has its own test. The 2.5 pixels allowed on the Q15 path are about
// three angle steps of 0.78; the fisheye gets more because halving the canvas coarsens its steps.
const TypeCase kTypeCases[] = {
    {5, Map::Cylindrical, true, 1e-6},   {10, Map::Cylindrical, true, 1e-6}, {12, Map::Cylindrical, true, 1e-6},
    {11, Map::CylindricalY, true, 1e-6}, {8, Map::CylindricalY, true, 1e-6}, {1, Map::Mercator, false, 2.5},
    {2, Map::Mercator, false, 2.5},      {3, Map::Mercator, false, 2.5},     {4, Map::Mercator, false, 2.5},
    {7, Map::MercatorY, false, 2.5},     {6, Map::Fisheye, false, 4.0},      {9, Map::Conical, false, 2.5},
};

// Yaw -2.9 lays the frame across the longitude seam at pi: half the frame width spans atan(320 /
// 692.8) = 0.43 rad, and 2.9 + 0.43 is more than 3.14.
const Angles kRotations[] = {
    {0, 0, 0}, {0.3, 0, 0}, {-1.0, 0.2, 0}, {2.5, -0.3, 0.1}, {-2.9, 0.5, -0.2}, {0.7, -0.6, 0.3}, {1.6, 0.1, 0},
};

// Each frame point goes to the canvas through the projector and comes back twice: through the
// projector and through the reference formulas. The round trip alone would miss an error that both
// directions share and cancel; the reference catches it.
TEST(Projector, MapsOfTheSphereMatchTheirDefinitionsAndRoundTrip) {
  Arena arena;
  for (const TypeCase& tc : kTypeCases) {
    Projector pr(arena, tc.type);
    ASSERT_EQ(pr.status, 0u) << tc.type;
    const double f = focalOf(kW, kH, kAov);
    for (const Angles& a : kRotations) {
      pr.set(a);
      double r[9];
      rotation(a, r);
      double worst = 0;
      // The odd steps give 9 rows (8 to 472) and 11 columns (8 to 618), which reach close to every
      // border without relying on round coordinates.
      for (int32_t fy = 8; fy < kH; fy += 58) {
        for (int32_t fx = 8; fx < kW; fx += 61) {
          // The conical map folds the plane Z = 0 of the canvas directions
          // onto two points; near it no mapping is well conditioned.
          double ray[3] = {(fx - kW / 2.0) / f, (fy - kH / 2.0) / f, 1.0};
          // The matrix takes canvas directions to the camera, so going back uses its transpose:
          // the third column times the normalized ray is the Z of the canvas direction. The limit
          // of 0.35 below leaves out about 20 degrees on either side of the plane.
          double z = (r[2] * ray[0] + r[5] * ray[1] + r[8] * ray[2]) / std::sqrt(1 + ray[0] * ray[0] + ray[1] * ray[1]);
          if (tc.map == Map::Conical && std::fabs(z) < 0.35) continue;
          double cx, cy, bx, by, rx, ry;
          ASSERT_EQ(tav_Panorama4Projector_invTransReal(&pr.p, &cx, &cy, fx, fy), 0u);
          ASSERT_EQ(tav_Panorama4Projector_transReal(&pr.p, &bx, &by, cx, cy), 0u);
          double d[3];
          canvasDirection(tc.map, f, cx, cy, d);
          // The canvas point came from a visible pixel, so its direction must lie in front of the
          // camera; a failure here means that the two maps disagree grossly.
          ASSERT_TRUE(directionToFrame(r, f, kW, kH, d, &rx, &ry))
              << tc.type << " " << a.yaw << " " << fx << "," << fy << " -> " << cx << "," << cy;
          worst = std::fmax(worst, std::fmax(std::fabs(rx - fx), std::fabs(ry - fy)));
          worst = std::fmax(worst, std::fmax(std::fabs(bx - fx), std::fabs(by - fy)));
          // The two checks above would allow the returned and the reference point to differ by
          // twice the tolerance; this one holds them to it directly.
          worst = std::fmax(worst, std::fmax(std::fabs(bx - rx), std::fabs(by - ry)));
        }
      }
      EXPECT_LE(worst, tc.tolerance) << "type " << tc.type << " yaw " << a.yaw << " pitch " << a.pitch;
    }
  }
}

// Each type computes in one number format and converts for the other, so the two entry points must
// agree exactly and not just closely. Which side is converted depends on doublePath.
TEST(Projector, Q15AndDoublePathsAgree) {
  Arena arena;
  for (const TypeCase& tc : kTypeCases) {
    Projector pr(arena, tc.type);
    pr.set({0.4, -0.2, 0.1});
    for (int32_t k = 0; k < 40; ++k) {
      // Canvas and frame points in Q15 with fractional parts, some off the frame.
      int32_t qx = (k * 37 - 700) * 32768 + k * 1237, qy = (k * 23 - 400) * 32768 - k * 911;
      // The points run from (-700, -400) to about (743, 497) pixels and serve as canvas points for
      // one direction and as frame points for the other. Dividing by 32768.0 is exact in a double,
      // so both paths start from the same value.
      int32_t ix, iy;
      double dx, dy;
      ASSERT_EQ(tav_Panorama4Projector_transF32(&pr.p, &ix, &iy, qx, qy), 0u);
      ASSERT_EQ(tav_Panorama4Projector_transReal(&pr.p, &dx, &dy, qx / 32768.0, qy / 32768.0), 0u);
      int32_t jx, jy;
      double ex, ey;
      ASSERT_EQ(tav_Panorama4Projector_invTransF32(&pr.p, &jx, &jy, qx, qy), 0u);
      ASSERT_EQ(tav_Panorama4Projector_invTransReal(&pr.p, &ex, &ey, qx / 32768.0, qy / 32768.0), 0u);
      if (tc.doublePath) {
        // Q15 = the double result times 32768, truncated; unmapped for NaN.
        if (std::isnan(dx)) {
          EXPECT_EQ(ix, kUnmapped);
          EXPECT_EQ(iy, kUnmapped);
        } else {
          EXPECT_EQ(ix, (int32_t)(dx * 32768.0));
          EXPECT_EQ(iy, (int32_t)(dy * 32768.0));
        }
        // No unmapped case is needed in this direction: a frame point, even one outside the frame,
        // has a viewing ray and so a place on the canvas.
        EXPECT_EQ(jx, (int32_t)(ex * 32768.0));
        EXPECT_EQ(jy, (int32_t)(ey * 32768.0));
      } else {
        // Doubles are the Q15 result exactly; unmapped comes back as -32768.0.
        EXPECT_EQ(dx, ix / 32768.0);
        EXPECT_EQ(dy, iy / 32768.0);
        EXPECT_EQ(ex, jx / 32768.0);
        EXPECT_EQ(ey, jy / 32768.0);
      }
    }
  }
}

TEST(Projector, IdentityMapsCanvasOriginAndFrameCentre) {
  Arena arena;
  for (int32_t type = 1; type <= 12; ++type) {
    if (type == 9) continue;  // the conical canvas is centred on the vertical axis
    Projector pr(arena, type);
    pr.set({0, 0, 0});
    int32_t x, y;
    ASSERT_EQ(tav_Panorama4Projector_transF32(&pr.p, &x, &y, 0, 0), 0u);
    // kW << 14 is half the width in Q15: 640 * 16384 = 320 * 32768. The tolerance of 2 is in Q15
    // units, far below a pixel.
    EXPECT_NEAR(x, kW << 14, 2) << type;
    EXPECT_NEAR(y, kH << 14, 2) << type;
    ASSERT_EQ(tav_Panorama4Projector_invTransF32(&pr.p, &x, &y, kW << 14, kH << 14), 0u);
    EXPECT_NEAR(x, 0, 2) << type;
    EXPECT_NEAR(y, 0, 2) << type;
  }
}

TEST(Projector, UnmappablePoints) {
  Arena arena;
  const double f = focalOf(kW, kH, kAov);
  // 95 degrees from the axis: beyond every camera.
  for (int32_t type : {5, 8, 11}) {
    Projector pr(arena, type);
    pr.set({0, 0, 0});
    double x, y;
    // Radians times f give canvas pixels. Both axis orders put this point behind the camera, since
    // Z = cos(1.66) * cos(0.1) = -0.089.
    tav_Panorama4Projector_transReal(&pr.p, &x, &y, 1.66 * f, 0.1 * f);
    EXPECT_TRUE(std::isnan(x) && std::isnan(y)) << type;
    int32_t qx, qy;
    tav_Panorama4Projector_transF32(&pr.p, &qx, &qy, (int32_t)(1.66 * f * 32768), (int32_t)(0.1 * f * 32768));
    EXPECT_EQ(qx, kUnmapped);
    EXPECT_EQ(qy, kUnmapped);
  }
  // 77 degrees: the double path maps it, the Q15 path refuses rotated Z at most 8192.
  Projector cyl(arena, 5), merc(arena, 1);
  cyl.set({0, 0, 0});
  merc.set({0, 0, 0});
  int32_t qx, qy;
  // Read as Q15, the limit of 8192 is 0.25, the cosine of 75.5 degrees; cos(1.345) is 0.224 and
  // falls below it, yet is still positive, so the double path accepts it.
  tav_Panorama4Projector_transF32(&cyl.p, &qx, &qy, (int32_t)(1.345 * f * 32768), 0);
  EXPECT_NE(qx, kUnmapped);
  tav_Panorama4Projector_transF32(&merc.p, &qx, &qy, (int32_t)(1.345 * f * 32768), 0);
  EXPECT_EQ(qx, kUnmapped);
  EXPECT_EQ(qy, kUnmapped);
  double x, y;
  tav_Panorama4Projector_transReal(&merc.p, &x, &y, 1.345 * f, 0);
  EXPECT_EQ(x, -32768.0);
  EXPECT_EQ(y, -32768.0);
  int32_t flag, u, v;
  auto* c = (tav_Panorama4ProjectorCylindrical*)cyl.p.impl;
  // Calls the Q15 step directly to pin the limit to the unit: flag 1 means refused, and 8192
  // itself is still refused.
  tav_Panorama4ProjectorCylindrical_transF32_3D2D(c, &flag, &u, &v, 0, 0, 8192);
  EXPECT_EQ(flag, 1);
  tav_Panorama4ProjectorCylindrical_transF32_3D2D(c, &flag, &u, &v, 0, 0, 8193);
  EXPECT_EQ(flag, 0);
}

// These values must be ready after init alone, as no motion is set here.
TEST(Projector, CylindricalConstantsOf640x480) {
  Arena arena;
  Projector pr(arena, 5);
  auto* c = (tav_Panorama4ProjectorCylindrical*)pr.p.impl;
  EXPECT_EQ(c->diagonal, 800);
  EXPECT_EQ(c->shift, 5);
  // 25600 is the diagonal 800 shifted left by 5, so the expected limit is 2147483648 / 25600 =
  // 83886 after truncation.
  EXPECT_EQ(c->radLimit, 0x80000000u / 25600u);
  EXPECT_NEAR(c->tanScale, 2 * 32768 * std::tan(30.0 * M_PI / 180.0), 8);
  EXPECT_NEAR(c->imagePixelPerRad, focalOf(kW, kH, kAov), 1e-9);
  // Canvas and frame share one scale, so near the frame centre a canvas pixel covers the same
  // angle as a frame pixel.
  EXPECT_EQ(c->imagePixelPerRad, c->canvasPixelPerRad);
  EXPECT_EQ(c->imageRadPerPixel, c->canvasRadPerPixel);
}

TEST(Projector, TypeTable) {
  Arena arena;
  struct Row {
    int32_t type;
    uint32_t implSize;
    int32_t flags;  // -1: no cylindrical record
    bool mesh;
  };
  const Row rows[] = {{0, 200, -1, false}, {1, 216, 3, false}, {2, 216, 3, false}, {3, 216, 3, false},
                      {4, 216, 3, false},  {5, 208, 3, true},  {6, 216, 3, false}, {7, 216, 0, false},
                      {8, 208, 2, true},   {9, 224, 3, false}, {10, 208, 3, true}, {11, 208, 2, true},
                      {12, 208, 3, true}};
  for (const Row& r : rows) {
    Projector pr(arena, r.type);
    ASSERT_EQ(pr.status, 0u);
    EXPECT_EQ(pr.p.implSize, r.implSize) << r.type;
    EXPECT_EQ(pr.p.impl, pr.p.base);
    // No type provides a copy function of its own; tav_Panorama4Projector_copy has to manage
    // without one, as the copy test shows for type 5.
    EXPECT_EQ(pr.p.copy, nullptr);
    EXPECT_EQ(pr.p.setTransWarpMesh != nullptr, r.mesh) << r.type;
    if (r.flags >= 0) {
      // The conical implementation holds 8 bytes ahead of its cylindrical record, which is also
      // why it measures 224 bytes and not 216.
      const uint8_t* rec = (const uint8_t*)pr.p.impl + (r.type == 9 ? 8 : 0);
      EXPECT_EQ((int32_t)((const tav_Panorama4ProjectorCylindrical*)rec)->flags, r.flags) << r.type;
    }
  }
  tav_Panorama4WarpMesh mesh;
  tav_construct_Panorama4WarpMesh(&mesh, arena.heap());
  Projector merc(arena, 1);
  // A type whose mesh slot is null must answer with a status instead of calling through it.
  EXPECT_EQ(tav_Panorama4Projector_setTransWarpMesh(&merc.p, &mesh, 6), 0x80000010u);
}

TEST(Projector, Type8HasScalesAndMapsLikeType11) {
  Arena arena;
  Projector t8(arena, 8), t11(arena, 11);
  t8.set({0.5, 0.2, 0});
  t11.set({0.5, 0.2, 0});
  auto* c = (tav_Panorama4ProjectorCylindrical*)t8.p.impl;
  EXPECT_GT(c->imagePixelPerRad, 0.0);
  double a, b, x, y;
  tav_Panorama4Projector_invTransReal(&t8.p, &a, &b, 100, 50);
  tav_Panorama4Projector_invTransReal(&t11.p, &x, &y, 100, 50);
  EXPECT_EQ(a, x);
  EXPECT_EQ(b, y);
  // Guards the equalities above, which would also hold if both types mapped everything to zero.
  EXPECT_NE(a, 0.0);
}

TEST(Projector, MercatorNamesAreOneMapping) {
  Arena arena;
  Projector merc(arena, 1);
  merc.set({-2.2, 0.3, 0.05});
  for (int32_t type : {2, 3, 4}) {
    Projector other(arena, type);
    other.set({-2.2, 0.3, 0.05});
    for (int32_t k = 0; k < 50; ++k) {
      // Sweeps about -275 to 942 pixels, so the exact comparison includes points far outside the
      // frame.
      int32_t q = k * 813457 - 9000000, a, b, c, d;
      tav_Panorama4Projector_transF32(&merc.p, &a, &b, q, -q / 3);
      tav_Panorama4Projector_transF32(&other.p, &c, &d, q, -q / 3);
      EXPECT_EQ(a, c);
      EXPECT_EQ(b, d);
      tav_Panorama4Projector_invTransF32(&merc.p, &a, &b, q / 2, q / 5);
      tav_Panorama4Projector_invTransF32(&other.p, &c, &d, q / 2, q / 5);
      EXPECT_EQ(a, c);
      EXPECT_EQ(b, d);
    }
  }
}

TEST(Projector, FisheyeAndConicalSpecialPoints) {
  Arena arena;
  const double f = focalOf(kW, kH, kAov);
  // Fisheye: the frame point on the reference axis has radius 0.
  Projector fish(arena, 6);
  fish.set({0, 0, 0});
  int32_t x, y;
  tav_Panorama4Projector_invTransF32(&fish.p, &x, &y, kW << 14, kH << 14);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Canvas coordinates are halved first: an odd Q15 coordinate maps like the even one below it.
  for (int32_t q : {12345, -777777, 3000001}) {
    int32_t ax, ay, bx, by;
    tav_Panorama4Projector_transF32(&fish.p, &ax, &ay, q, q / 3 | 1);
    tav_Panorama4Projector_transF32(&fish.p, &bx, &by, q & ~1, (q / 3 | 1) & ~1);
    EXPECT_EQ(ax, bx);
    EXPECT_EQ(ay, by);
  }
  // Conical: a direction with Y = 0 (frame centre under a yaw) lies pi/2 * f
  // from the origin in the direction of its azimuth.
  Projector con(arena, 9);
  con.set({0.6, 0, 0});
  double cx, cy;
  tav_Panorama4Projector_invTransReal(&con.p, &cx, &cy, kW / 2.0, kH / 2.0);
  EXPECT_NEAR(std::hypot(cx, cy), M_PI / 2 * f, 1.0);
  // Under a yaw of 0.6 the centre ray is the third row of the rotation, (-sin 0.6, 0, cos 0.6), so
  // its azimuth is -0.6. The radius checked above is 1.5708 * 692.8, about 1088 pixels.
  EXPECT_NEAR(std::atan2(cy, cx), std::atan2(std::sin(-0.6), std::cos(-0.6)), 2e-3);
}

TEST(Projector, InitFailuresAndLifecycle) {
  Arena arena;
  tav_Panorama4Projector p;
  tav_construct_Panorama4Projector(&p, arena.heap());
  // The values directly outside the valid range 0 to 12. A refused init still records its
  // arguments but leaves no implementation, and mapping calls then answer 0x80000002.
  for (int32_t type : {13, -1}) {
    EXPECT_EQ(tav_Panorama4Projector_init(&p, type, 320, 240, 55.0), 0x80000001u);
    EXPECT_EQ(p.impl, nullptr);
    EXPECT_EQ(p.type, type);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(p.aov, 55.0);
    int32_t x, y;
    EXPECT_EQ(tav_Panorama4Projector_transF32(&p, &x, &y, 0, 0), 0x80000002u);
  }
  uint32_t before = arena.env.usedBytes;
  ASSERT_EQ(tav_Panorama4Projector_init(&p, 9, kW, kH, kAov), 0u);
  uint32_t one = arena.env.usedBytes;
  EXPECT_GT(one, before);
  ASSERT_EQ(tav_Panorama4Projector_init(&p, 9, kW, kH, kAov), 0u);
  // A repeated init must not pile up memory: the earlier implementation's space has to be released
  // or used again.
  EXPECT_EQ(arena.env.usedBytes, one);
  tav_destruct_Panorama4Projector(&p);
  EXPECT_EQ(arena.env.usedBytes, before);

  // No memory for the implementation.
  Arena tiny(1024);
  // Takes 16-byte blocks until the heap refuses one, so the 208 bytes of a type 5 implementation
  // cannot fit.
  while (tav_Heap2_malloc(tiny.heap(), 16)) {
  }
  tav_construct_Panorama4Projector(&p, tiny.heap());
  EXPECT_EQ(tav_Panorama4Projector_init(&p, 5, kW, kH, kAov), 0x80000004u);
  EXPECT_EQ(p.impl, nullptr);
}

TEST(Projector, CopyGivesTheSameMapping) {
  Arena arena;
  Projector src(arena, 5);
  src.set({0.9, -0.1, 0.2});
  tav_Panorama4Projector dst;
  tav_construct_Panorama4Projector(&dst, arena.heap());
  ASSERT_EQ(tav_Panorama4Projector_copy(&dst, &src.p), 0u);
  // Each projector needs its own implementation, since both are destroyed separately. The copy
  // must also bring the motion along, as none is set on dst.
  EXPECT_NE(dst.impl, src.p.impl);
  for (int32_t k = 0; k < 20; ++k) {
    int32_t a, b, c, d;
    tav_Panorama4Projector_transF32(&src.p, &a, &b, k * 1000003, -k * 700001);
    tav_Panorama4Projector_transF32(&dst, &c, &d, k * 1000003, -k * 700001);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
  }
  tav_Panorama4Projector empty;
  tav_construct_Panorama4Projector(&empty, arena.heap());
  // A source that was never initialized has no implementation to copy.
  EXPECT_EQ(tav_Panorama4Projector_copy(&dst, &empty), 0x80000002u);
  tav_destruct_Panorama4Projector(&dst);
}

TEST(Projector, PerspectiveIsThePlainHomography) {
  Arena arena;
  Projector pr(arena, 0);
  pr.set({0, 0, 0});
  int32_t x, y;
  for (int32_t q : {0, 1, -1, 12345678, -98765}) {
    tav_Panorama4Projector_transF32(&pr.p, &x, &y, q, -q);
    EXPECT_EQ(x, q);
    EXPECT_EQ(y, -q);
    tav_Panorama4Projector_invTransF32(&pr.p, &x, &y, q, -q);
    EXPECT_EQ(x, q);
    EXPECT_EQ(y, -q);
  }
  // Takes canvas (x, y) to frame (2x + 10, 2y - 4), so the inverse of (30, 6) is (10, 5). The loop
  // above has already used the identity's inverse; if setMvec left that one in place, the result
  // would be (30, 6).
  tav_Mvec8Real m = {{2, 0, 10, 0, 2, -4, 0, 0, 1}, 0, 0, 0};
  tav_Panorama4Projector_setMvec(&pr.p, &m);
  double fx, fy;
  tav_Panorama4Projector_invTransReal(&pr.p, &fx, &fy, 30, 6);  // the new motion's inverse
  EXPECT_DOUBLE_EQ(fx, 10.0);
  EXPECT_DOUBLE_EQ(fy, 5.0);
  // The first two rows are proportional and the last is zero, so no inverse exists. The inverse is
  // worked out on demand, which is why the failure shows at the first inverse call.
  tav_Mvec8Real singular = {{1, 2, 0, 2, 4, 0, 0, 0, 0}, 0, 0, 0};
  tav_Panorama4Projector_setMvec(&pr.p, &singular);
  EXPECT_EQ(tav_Panorama4Projector_invTransReal(&pr.p, &fx, &fy, 3, 4), 0x80000000u);
  EXPECT_EQ(tav_Panorama4Projector_invTransReal(&pr.p, &fx, &fy, 3, 4), 0u);  // only on the computing call
  EXPECT_DOUBLE_EQ(fx, 3.0);                                                  // identity inverse
}

TEST(Projector, BoundingRectSamplesCornersAndCentre) {
  Arena arena;
  Projector pr(arena, 0);
  // A homography that bulges: the extremes lie at the corners.
  tav_Mvec8Real m = {{1, 0, 0, 0, 1, 0, 0.001, 0.0005, 1}, 0, 0, 0};
  tav_Panorama4Projector_setMvec(&pr.p, &m);
  const int32_t rect[4] = {-20, 10, 50, 40};
  int32_t out[4];
  // The step of 1000 exceeds the 70 by 30 rectangle, so the samples come down to the corners and
  // the centre.
  ASSERT_EQ(tav_Panorama4Projector_getBoundingRect(&pr.p, out, rect, 1000), 0u);
  tav_Mvec8Real inv;
  tav_Mvec8Real_inv(&inv, &m);
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (double px : {-20.0, 50.0, 15.0})
    for (double py : {10.0, 40.0, 25.0}) {
      // Keeps x and y either both at the centre or both at an edge: 5 of the 9 pairs remain, the
      // four corners and (15, 25).
      if ((px == 15.0) != (py == 25.0)) continue;
      double qx, qy;
      tav_Mvec8Real_trans2DReal(&inv, &qx, &qy, px, py);
      minX = std::fmin(minX, qx), maxX = std::fmax(maxX, qx), minY = std::fmin(minY, qy), maxY = std::fmax(maxY, qy);
    }
  EXPECT_EQ(out[0], (int32_t)std::floor(minX));
  EXPECT_EQ(out[1], (int32_t)std::floor(minY));
  // The far edges are rounded down as well, not up. floor also differs from a plain cast for
  // negative coordinates: -20.4 becomes -21.
  EXPECT_EQ(out[2], (int32_t)std::floor(maxX));
  EXPECT_EQ(out[3], (int32_t)std::floor(maxY));
  // A step of 0 would never advance along the rectangle, so it is refused.
  EXPECT_EQ(tav_Panorama4Projector_getBoundingRect(&pr.p, out, rect, 0), 0x80000001u);
}

TEST(Projector, DegenerateFramesDoNotFault) {
  Arena arena;
  // A frame without size or angle of view: divisions by zero give 0 and
  // points come out unmapped or at the origin, never a fault.
  for (int32_t type = 0; type <= 12; ++type) {
    // By the formula in focalOf, a zero size gives focal length 0 at 60 degrees and 0 / 0 at 0
    // degrees, two different ways to degenerate.
    for (double aov : {0.0, 60.0}) {
      Projector pr(arena, type, 0, 0, aov);
      pr.set({0.1, 0.1, 0});
      int32_t x, y;
      double a, b;
      EXPECT_EQ(tav_Panorama4Projector_transF32(&pr.p, &x, &y, 12345, -999), pr.p.type == 0 ? 0u : 0u);
      // From here on neither status nor value is checked; the calls just have to return. The
      // rectangle below is a single point, which adds an empty extent to the empty frame.
      tav_Panorama4Projector_invTransF32(&pr.p, &x, &y, 12345, -999);
      tav_Panorama4Projector_transReal(&pr.p, &a, &b, 3.5, 1.0);
      tav_Panorama4Projector_invTransReal(&pr.p, &a, &b, 3.5, 1.0);
      int32_t rect[4] = {0, 0, 0, 0}, out[4];
      tav_Panorama4Projector_getBoundingRect(&pr.p, out, rect, 32);
    }
  }
}

}  // namespace
