// The interface's pure rules: which state and mode each call needs, the
// capture status of a frame, the preview texture sizes, the matrix helpers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "interface/tav_if_matrix.h"
#include "interface/tav_if_state.h"

namespace {

using M = std::array<double, 9>;

// Row-major 3x3 product, the tests' own reference for the library's matrix code. The sum builds up
// in r, so r has to start at zero.
M mul(const M& a, const M& b) {
  M r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return r;
}
// These three turn column vectors by t about one axis. Negating t gives the transpose, which is
// also the inverse; the tests below use that for inverses and for the opposite sign layout.
M rx(double t) { return {1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t)}; }
M ry(double t) { return {std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t)}; }
M rz(double t) { return {std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1}; }

// The tolerance is absolute and applies to each element, which suits rotation matrices because
// their entries stay within -1 and 1.
void expectNear(const M& want, const double* got, double tol, const char* what) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(want[i], got[i], tol) << what << " element " << i;
}

TEST(InterfaceRules, CallByStateTable) {
  // States: initialised; started; frames attached; ended after frames; ended
  // without frames; alignment data loaded.
  const uint32_t states[6] = {2, 6, 14, 26, 18, 66};
  const struct Row {
    tav_IFCall call;
    const char* name;
    // One column for each entry of states, in the same order.
    int allowed[6];
  } rows[] = {
      {TAV_IF_CALL_FINALIZE, "finalize", {1, 1, 1, 1, 1, 1}},
      {TAV_IF_CALL_START, "start", {1, 0, 0, 1, 1, 1}},
      {TAV_IF_CALL_END, "end", {0, 1, 1, 0, 0, 0}},
      {TAV_IF_CALL_ATTACH, "attach", {0, 1, 1, 0, 0, 0}},
      {TAV_IF_CALL_GET_IMAGE, "getImage", {0, 0, 0, 1, 0, 1}},
      {TAV_IF_CALL_PREVIEW_IMAGE, "getPreviewImage", {0, 0, 1, 1, 0, 0}},
      {TAV_IF_CALL_RECT, "getBoundingRect", {0, 0, 1, 1, 0, 1}},
      {TAV_IF_CALL_ROTATION, "getRotationMatrix", {0, 0, 1, 1, 0, 0}},
      {TAV_IF_CALL_CAPTURE_QUERY, "getIsStop", {0, 0, 1, 0, 0, 0}},
      {TAV_IF_CALL_SET_ANGLE, "setAngleMatrix", {0, 1, 1, 1, 1, 0}},
      {TAV_IF_CALL_GUIDE_SCENE, "setGuideType", {1, 0, 0, 1, 1, 1}},
      {TAV_IF_CALL_SETTER, "setter", {1, 0, 0, 1, 1, 1}},
      {TAV_IF_CALL_GETTER, "getter", {1, 1, 1, 1, 1, 1}},
      {TAV_IF_CALL_NOT_RUNNING, "setBlendType", {1, 0, 0, 1, 1, 1}},
      {TAV_IF_CALL_NOT_RUNNING, "setAlignmentData", {1, 0, 0, 1, 1, 1}},
      {TAV_IF_CALL_INITIALISED, "getUsedHeapSize", {1, 1, 1, 1, 1, 1}},
      {TAV_IF_CALL_INIT_NOT_RUNNING, "setTextureShrinkRatio", {1, 0, 0, 1, 1, 1}},
      {TAV_IF_CALL_INIT_CAPTURE, "setUseSensorAssist", {1, 1, 1, 1, 1, 1}},
      {TAV_IF_CALL_FREE, "setAnimationProgress", {1, 1, 1, 1, 1, 1}},
  };
  for (const Row& r : rows) {
    for (int k = 0; k < 6; ++k) {
      // Mode, render mode, start flag and last status stay at zero, so this table varies the state
      // alone. The extras below change the other fields.
      const tav_IFCallState s{states[k], 0, 0, 0, 0};
      EXPECT_EQ(r.allowed[k] ? 0u : 0x80000002u, tav_IF_checkCall(r.call, &s)) << r.name << " in state "
                                                                               << states[k];
    }
  }
  // Mode, render mode, start flag and the last capture status.
  const struct Extra {
    tav_IFCall call;
    // In the order state, mode, render mode, start flag, last status. The start flag opens the
    // guide calls during a capture, though not the ordinary setters. For attach, the last statuses
    // 1 to 4 and 13 end the capture, while 5 and 12 let the caller go on with another frame.
    tav_IFCallState s;
    bool allowed;
  } extras[] = {
      {TAV_IF_CALL_START, {2, 1, 1, 0, 0}, false},
      {TAV_IF_CALL_SETTER, {2, 1, 1, 0, 0}, false},
      {TAV_IF_CALL_GETTER, {2, 1, 1, 0, 0}, false},
      {TAV_IF_CALL_INIT_CAPTURE, {2, 1, 1, 0, 0}, false},
      {TAV_IF_CALL_NOT_RUNNING, {2, 1, 1, 0, 0}, true},
      {TAV_IF_CALL_INITIALISED, {2, 1, 1, 0, 0}, true},
      {TAV_IF_CALL_INIT_NOT_RUNNING, {2, 1, 1, 0, 0}, true},
      {TAV_IF_CALL_ROTATION, {14, 1, 1, 0, 0}, true},
      {TAV_IF_CALL_CAPTURE_QUERY, {14, 1, 1, 0, 0}, false},
      {TAV_IF_CALL_RECT, {14, 1, 1, 0, 0}, false},
      {TAV_IF_CALL_PREVIEW_IMAGE, {14, 0, 1, 0, 0}, false},
      {TAV_IF_CALL_GUIDE_SCENE, {6, 0, 0, 1, 0}, true},
      {TAV_IF_CALL_SETTER, {6, 0, 0, 1, 0}, false},
      {TAV_IF_CALL_ATTACH, {14, 0, 0, 0, 1}, false},
      {TAV_IF_CALL_ATTACH, {14, 0, 0, 0, 2}, false},
      {TAV_IF_CALL_ATTACH, {14, 0, 0, 0, 3}, false},
      {TAV_IF_CALL_ATTACH, {14, 0, 0, 0, 4}, false},
      {TAV_IF_CALL_ATTACH, {14, 0, 0, 0, 5}, true},
      {TAV_IF_CALL_ATTACH, {14, 0, 0, 0, 12}, true},
      {TAV_IF_CALL_ATTACH, {14, 0, 0, 0, 13}, false},
      {TAV_IF_CALL_ATTACH, {14, 1, 0, 0, 0}, false},
      {TAV_IF_CALL_FINALIZE, {0, 0, 0, 0, 0}, false},
  };
  for (const Extra& e : extras) {
    EXPECT_EQ(e.allowed ? 0u : 0x80000002u, tav_IF_checkCall(e.call, &e.s))
        << "call " << e.call << " state " << e.s.state << " mode " << e.s.mode << " last " << e.s.last_status;
  }
}

// Several conditions can hold for one frame, and the rows pair neighbours to fix which is
// reported. A finished guide or grid comes first, then a failed addImage, then the bits of the
// status word. In that word 0x20000 means success whatever else is set; after it come 0x20, 0x40,
// 0x1 or 0x10000, 0x80000, 0x40000 and last 0x8, which a nonzero assist field silences. For
// example, 0x80000 with 0x40000 gives 7 and not 6.
TEST(InterfaceRules, CaptureStatusFirstMatchWins) {
  const struct Case {
    // A guide mode of -1 means no guide, so zero targets left does not end the capture in those
    // rows. An add_status of 4 without the top bit is a plain failure, 4, and not out of memory,
    // 1.
    tav_IFFrameOutcome f;
    uint32_t status;
  } cases[] = {
      // guide mode, targets, grid kind, grid end, addImage, status word, assist 0
      {{0, 0, 0, 0, 0x80000004u, 0x20000u, 0}, 2},  // no guide target left beats everything
      {{3, 0, 0, 0, 0, 0, 0}, 2},
      {{-1, 0, 1, 1, 0x80000004u, 0, 0}, 2},  // the grid is shot
      {{-1, 0, 0, 1, 0, 0, 0}, 0},            // no grid: its end is not asked
      {{-1, 0, 2, 0, 0, 0, 0}, 0},
      {{1, 2, 0, 0, 0x80000004u, 0, 0}, 1},
      {{-1, 0, 0, 0, 0x80000001u, 0, 0}, 4},
      {{-1, 0, 0, 0, 0x80000010u, 0x20000u, 0}, 4},
      {{-1, 0, 0, 0, 0x80000005u, 0, 0}, 1},   // out of memory among other bits
      {{-1, 0, 0, 0, 1u, 0x20u, 0}, 4},        // without the error bit still a failure
      {{-1, 0, 0, 0, 4u, 0x20000u, 0}, 4},
      {{-1, 0, 0, 0, 0, 0x20000u | 0x20u | 0x1u, 0}, 0},
      {{-1, 0, 0, 0, 0, 0x20u | 0x40u, 0}, 9},
      {{-1, 0, 0, 0, 0, 0x40u | 0x1u, 0}, 10},
      {{-1, 0, 0, 0, 0, 0x1u | 0x80000u, 0}, 5},
      {{-1, 0, 0, 0, 0, 0x10000u | 0x40000u, 0}, 5},
      {{-1, 0, 0, 0, 0, 0x80000u | 0x40000u, 0}, 7},
      {{-1, 0, 0, 0, 0, 0x40000u | 0x8u, 0}, 6},
      {{-1, 0, 0, 0, 0, 0x8u, 0}, 8},
      {{-1, 0, 0, 0, 0, 0x8u, 1}, 0},
      {{-1, 0, 0, 0, 0, 0x2u | 0x4u, 0}, 0},
      {{2, 4, 0, 0, 0, 0x40000u, 0}, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status, tav_IF_captureStatus(&c.f))
        << "guide " << c.f.guide_mode << " grid " << c.f.grid_kind << " add " << std::hex << c.f.add_status
        << " word " << c.f.status_word;
  }
  // The second value is looked at once the first has reached 32768, so 40000 does not help a first
  // value of 32767. Both limits are inclusive.
  EXPECT_EQ(0u, tav_IF_coverageStatus(32767, 40000));
  EXPECT_EQ(11u, tav_IF_coverageStatus(32768, 32767));
  EXPECT_EQ(12u, tav_IF_coverageStatus(32768, 32768));
}

// A shrink of 0 lets the function choose the ratio, and another value is used as given. Image
// sizes are divided and rounded down, then each texture side is the next power of two that holds
// them: 640 / 3 = 213 needs 256. Without stills the still ratio is 1 and its size 0.
TEST(InterfaceRules, PreviewTextureSizes) {
  const struct Case {
    int32_t w, h, shrink, still, sw, sh;
    tav_IFTextureSizes want;
  } cases[] = {
      {1920, 1080, 0, 0, 0, 0, {4, 480, 270, 512, 512, 1, 0, 0}},
      {640, 480, 0, 0, 0, 0, {2, 320, 240, 512, 256, 1, 0, 0}},
      {512, 384, 0, 0, 0, 0, {1, 512, 384, 512, 512, 1, 0, 0}},
      {64, 64, 1, 0, 0, 0, {1, 64, 64, 64, 64, 1, 0, 0}},
      {640, 480, 3, 0, 0, 0, {3, 213, 160, 256, 256, 1, 0, 0}},
      // The height limits (256 / 2448 < 512 / 3264): halved until 153 rows.
      {640, 480, 0, 1, 3264, 2448, {2, 320, 240, 512, 256, 16, 204, 153}},
  };
  for (const Case& c : cases) {
    // Left unset on purpose of the comparison below: the function has to fill the eight fields
    // itself, with stills or without.
    tav_IFTextureSizes t;
    tav_IF_textureSizes(&t, c.w, c.h, c.shrink, c.still, c.sw, c.sh);
    const int32_t got[8] = {t.ratio, t.image_width, t.image_height, t.texture_width,
                            t.texture_height, t.still_ratio, t.still_width, t.still_height};
    // Both records are copied to arrays in the same order, so the field number in a failure
    // message is the position in this list.
    const int32_t want[8] = {c.want.ratio, c.want.image_width, c.want.image_height, c.want.texture_width,
                             c.want.texture_height, c.want.still_ratio, c.want.still_width, c.want.still_height};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(want[i], got[i]) << c.w << "x" << c.h << " field " << i;
  }
}

// The expected matrices are built from the single-axis helpers, which pins down the order of the
// factors as well as the signs. Swapping two factors would still give a valid rotation, but a
// different one.
TEST(InterfaceMatrix, RotationsAgainstTheirFormulas) {
  const double a = 0.7, b = -0.3, c = 1.1;
  double f[9], inv[9], prod[9];
  _tavrel_VeltiScope_rotationFromAngles(f, 0, a, b, c);
  expectNear(mul(rz(c), mul(rx(b), ry(a))), f, 1e-12, "forward");
  // The second argument selects the inverse: the factors run in reverse order with negated angles.
  _tavrel_VeltiScope_rotationFromAngles(inv, 1, a, b, c);
  expectNear(mul(ry(-a), mul(rx(-b), rz(-c))), inv, 1e-12, "inverse");
  _tavrel_VeltiScope_multMatrix3(prod, inv, f);
  expectNear({1, 0, 0, 0, 1, 0, 0, 0, 1}, prod, 1e-12, "inverse x forward");

  double x, y, z;
  _tavrel_VeltiScope_rotatePoint(&x, &y, &z, a, b, c, 0.2, -0.5, 0.9);
  // rotatePoint applies the inverse rotation and not the forward one. The point's y is -0.5, hence
  // the minus signs in the middle terms below.
  const M& r = mul(ry(-a), mul(rx(-b), rz(-c)));
  EXPECT_NEAR(r[0] * 0.2 - r[1] * 0.5 + r[2] * 0.9, x, 1e-12);
  EXPECT_NEAR(r[3] * 0.2 - r[4] * 0.5 + r[5] * 0.9, y, 1e-12);
  EXPECT_NEAR(r[6] * 0.2 - r[7] * 0.5 + r[8] * 0.9, z, 1e-12);

  // M3 (about z, sin above the diagonal) x M2 (about y, -sin top right) x M1 (about x).
  const double p = 0.4, q = -0.9, s = 2.0;
  // The arguments are taken in the order y, x, z, while the product applies x first. Negated
  // angles give ry and rz the sign layout described above.
  const M m1 = rx(q), m2 = ry(-p), m3 = rz(-s);
  double e[9];
  _tavrel_VeltiScope_rotationFromEuler(e, p, q, s);
  expectNear(mul(m3, mul(m2, m1)), e, 1e-12, "euler");

  // Products may overwrite an operand.
  M want = mul(M{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]}, M{e[0], e[1], e[2], e[3], e[4], e[5], e[6],
                                                                         e[7], e[8]});
  // The expected product is worked out first, because this call overwrites f. Storing into the
  // result before every element of the left operand has been read would spoil it.
  _tavrel_VeltiScope_multMatrix3(f, f, e);
  expectNear(want, f, 1e-12, "aliased product");
  double g[9];
  // f no longer holds the rotation, so it is built again from the same angles.
  _tavrel_VeltiScope_rotationFromAngles(g, 0, a, b, c);
  want = mul(M{g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8]}, m1);
  // The second matrix multiplies from the right: g becomes g x m1.
  _tavrel_VeltiScope_multMatrix3InPlace(g, m1.data());
  expectNear(want, g, 1e-12, "in place");
}

// Zero angles give a point on the positive z axis at radius 0.01995. The first angle swings it
// towards negative x, and the second lifts it along y by the sine, which is 0.5 at 30 degrees.
TEST(InterfaceMatrix, SpherePointsAndRelativeAngles) {
  double x, y, z;
  _tavrel_VeltiScope_spherePoint(&x, &y, &z, 0.0, 0.0);
  EXPECT_EQ(0.0, x);
  EXPECT_EQ(0.0, y);
  EXPECT_DOUBLE_EQ(0.01995, z);
  _tavrel_VeltiScope_spherePoint(&x, &y, &z, M_PI / 2, 0.0);
  EXPECT_NEAR(-0.01995, x, 1e-15);
  // The cosine of the rounded M_PI / 2 is tiny but not zero, so an exact comparison would fail
  // here.
  EXPECT_NEAR(0.0, z, 1e-15);
  _tavrel_VeltiScope_spherePoint(&x, &y, &z, 0.0, M_PI / 6);
  EXPECT_NEAR(0.01995 * 0.5, y, 1e-15);

  double r[9], o1, o2, o3;
  _tavrel_VeltiScope_rotationFromAngles(r, 0, 0.5, 0.2, -0.1);
  // A rotation measured against itself has to give three zero angles, even when it turns about
  // several axes.
  _tavrel_VeltiScope_relativeEulerAngles(r, r, &o1, &o2, &o3);
  EXPECT_NEAR(0.0, o1, 1e-12);
  EXPECT_NEAR(0.0, o2, 1e-12);
  EXPECT_NEAR(0.0, o3, 1e-12);
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  _tavrel_VeltiScope_rotationFromAngles(r, 0, 0.0, 0.0, 0.3);
  // The first matrix is the reference and the second is measured from it. A turn of 0.3 about z
  // appears in the first output with its sign kept; exchanging the matrices would turn the sign
  // round.
  _tavrel_VeltiScope_relativeEulerAngles(id, r, &o1, &o2, &o3);
  EXPECT_NEAR(0.3, o1, 1e-12);
  EXPECT_NEAR(0.0, o2, 1e-12);
  EXPECT_NEAR(0.0, o3, 1e-12);
}

}  // namespace
