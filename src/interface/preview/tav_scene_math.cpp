// Scene arithmetic of the preview and the viewer: camera, frame extents,
// outline colour rules, ring animation, second-view geometry and viewer limits.
#include "foundation/tav_raw_double.h"
#include "interface/preview/tav_scene.h"
#include "interface/tav_if_velti_scope.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTan21 = 0.3665191429188092;  // 21 degrees in radians
constexpr double kGlobeRadius = 0.01995;
constexpr uint32_t kRingFirstPhase = 10922;  // the ring's first phase ends here

// Progress above 32767 belongs to no phase, so a call with negative t sets it back to 0.
bool laterPhase(uint32_t progress) { return progress >= 10923 && progress <= 32767; }

void midpoint(double* out, const double* a, const double* b) {
  for (int i = 0; i < 3; ++i) out[i] = 0.5 * (a[i] + b[i]);
}

}  // namespace

extern "C" {

// Focal length in pixels. With angleFov 0 the shorter side spans 42 degrees; otherwise angleFov
// lies along the diagonal and is shared out linearly: 300 x 400 with 50 gives 300 * 50 / 500 = 30
// degrees, so 150 / tan(15 degrees), about 560.
double tav_Scene_focal(double vw, double vh, int32_t angleFov) {
  const double m = vw < vh ? vw : vh;
  if (angleFov == 0) return 0.5 * m / tav_RawDouble_tan(kTan21);
  const double diag = tav_RawDouble_sqrt(vw * vw + vh * vh);
  return 0.5 * m / tav_RawDouble_tan(0.5 * (m * angleFov / diag) * kPi / 180.0);
}

double tav_Scene_fovy(double vw, double vh, int32_t angleFov) {
  return 2.0 * tav_RawDouble_atan2(0.5 * vh, tav_Scene_focal(vw, vh, angleFov)) * 180.0 / kPi;
}

void tav_Scene_halfExtents(double W, double H, double aov, double pi, double* hx, double* hy) {
  const double diag = tav_RawDouble_sqrt(W * W + H * H);
  const double t = diag > 0.0 ? tav_RawDouble_tan(aov * pi / 180.0 * 0.5) / diag : 0.0;
  *hx = W * t;
  *hy = H * t;
}

// The first match wins, so the order of the tests is the priority of the states; a frame being
// registered hides every statusWord bit.
int32_t tav_Scene_outlineColor(uint32_t lastStatus, uint32_t bgBlankMode, int32_t frameIndex,
                               uint32_t statusWord, uint32_t engineStatus) {
  if (lastStatus == 9 || lastStatus == 10) return TAV_IF_COLOR_ROTATED;
  if (bgBlankMode != 0) return TAV_IF_COLOR_PREVIEW;
  if (frameIndex >= 0) return TAV_IF_COLOR_EFFECTIVE_INPUT;
  if (statusWord & 0x1u) return TAV_IF_COLOR_NEED_TO_STOP;
  if (statusWord & 0x10000u) return TAV_IF_COLOR_STITCHABLE;
  if (statusWord & 0x2u) return TAV_IF_COLOR_TOO_FAST;
  if (statusWord & 0x80000u) return TAV_IF_COLOR_TOO_FAR;
  if ((statusWord & 0x8u) && !(engineStatus & 0x4u)) return TAV_IF_COLOR_ALIGNMENT_ERROR;
  return TAV_IF_COLOR_PREVIEW;
}

// 1 on the target, 0 at distance r3 and negative beyond: r3 = 0.2 with offsets 0.06 and 0.08 gives
// 0.5.
double tav_Scene_closeness(double r3, double pitchOff, double yawOff) {
  const double dist = tav_RawDouble_sqrt(yawOff * yawOff + pitchOff * pitchOff);
  return (r3 - dist) / r3;
}

// Steers the ring by closeness t and always leaves style 3. Once the progress is in a later phase,
// neither branch touches it, so that phase runs on undisturbed.
void tav_Scene_ringAnimation(double t, uint32_t* style, uint32_t* progress) {
  if (t < 0.0) {
    if (*style != 3) {
      *style = 3;
      *progress = 0;
    } else if (!laterPhase(*progress)) {
      *progress = 0;
    }
    return;
  }
  if (*style == 3 && laterPhase(*progress)) return;
  *style = 3;
  // Progress follows t up to 0.5 and then stays at the end of the first phase: t = 0.25 gives
  // 5461.
  const double p = 2.0 * (t > 1.0 ? 1.0 : t) * kRingFirstPhase;
  *progress = p >= kRingFirstPhase ? kRingFirstPhase : (uint32_t)p;
}

// Opacity across a border line whose middle is column 57.6; 115.2 columns count as 9 units. Column
// 80 is 1.75 units out, giving 256 - 1.5 * 85 = 128.5, stored as 128.
uint8_t tav_Scene_borderAlpha(int32_t column) {
  if (column < 0 || column > 115.2) return 0;
  const double d = (column > 57.6 ? column - 57.6 : 57.6 - column) / 115.2 * 9.0;
  if (d > 3.25) return 0;
  if (d <= 0.25) return 255;
  const double a = 256.0 - (d - 0.25) * 255.0 / 3.0;
  const int32_t v = (int32_t)a;
  return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Three passes turn 8 faces into 8 * 4 * 4 * 4 = 512, which TAV_SCENE_GLOBE_FACES has to match.
// Both buffers take nine values per face; faces is scratch space.
void tav_Scene_buildGlobe(float* out, double* faces) {
  static const double kOcta[8][9] = {
      {1, 0, 0, 0, 1, 0, 0, 0, 1},   {0, 1, 0, -1, 0, 0, 0, 0, 1},  {-1, 0, 0, 0, -1, 0, 0, 0, 1},
      {0, -1, 0, 1, 0, 0, 0, 0, 1},  {0, 1, 0, 1, 0, 0, 0, 0, -1},  {-1, 0, 0, 0, 1, 0, 0, 0, -1},
      {0, -1, 0, -1, 0, 0, 0, 0, -1}, {1, 0, 0, 0, -1, 0, 0, 0, -1}};
  int32_t n = 8;
  for (int32_t f = 0; f < 8; ++f)
    for (int i = 0; i < 9; ++i) faces[9 * f + i] = kOcta[f][i];
  for (int pass = 0; pass < 3; ++pass) {
    // The count is fixed before the loop, so faces appended in this pass are not split until the
    // next.
    const int32_t count = n;
    for (int32_t f = 0; f < count; ++f) {
      double* face = faces + 9 * f;
      double a[3], b[3], c[3], ab[3], bc[3], ca[3];
      // The corners are copied because the middle triangle overwrites the face they come from.
      for (int i = 0; i < 3; ++i) {
        a[i] = face[i];
        b[i] = face[3 + i];
        c[i] = face[6 + i];
      }
      midpoint(ab, a, b);
      midpoint(bc, b, c);
      midpoint(ca, c, a);
      const double* tri[4][3] = {{ab, bc, ca}, {a, ab, ca}, {b, bc, ab}, {c, ca, bc}};
      double* dst[4] = {face, faces + 9 * n, faces + 9 * (n + 1), faces + 9 * (n + 2)};
      for (int k = 0; k < 4; ++k)
        for (int v = 0; v < 3; ++v)
          for (int i = 0; i < 3; ++i) dst[k][3 * v + i] = tri[k][v][i];
      n += 3;
    }
  }
  // Midpoints still lie on the flat octahedron sides; this step pushes them out to the sphere.
  for (int32_t v = 0; v < 3 * TAV_SCENE_GLOBE_FACES; ++v) {
    const double* p = faces + 3 * v;
    const double len = tav_RawDouble_sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (int i = 0; i < 3; ++i) out[3 * v + i] = (float)(p[i] / len * kGlobeRadius);
  }
}

// Maps NDC bounds into a viewport a third as large, at the origin. For 600 x 600 and bounds of
// -0.5 to 0.5 the centre is (100, 100) and the radius 50.
void tav_Scene_circleMask(double vw, double vh, double minX, double maxX, double minY, double maxY,
                          double* cx, double* cy, double* radius) {
  *cx = vw / 6.0 + vw / 6.0 * (minX + maxX) / 2.0;
  *cy = vh / 6.0 + vh / 6.0 * (minY + maxY) / 2.0;
  *radius = (vw * (maxX - minX) + vh * (maxY - minY)) / 24.0;
}

// Type 1 bounds the view's centre, other types its edge: 180 degrees with fovy 40 and scale 1
// leave (180 - 52) / 2 = 64 degrees, returned in radians.
double tav_Scene_pitchLimit(uint32_t scrollLimitType, int32_t maxAngleFov, double fovy, double scale) {
  double limit;
  if (scrollLimitType == 1) {
    limit = maxAngleFov == 0 ? 1.6144295580947547 : 0.5 * maxAngleFov * kPi / 180.0;
  } else {
    const double range = maxAngleFov == 0 ? 3.2288591161895095 : maxAngleFov * kPi / 180.0;
    limit = (range - fovy * kPi / 180.0 * 1.3 / scale) / 2.0;
  }
  return limit > 0.0 ? limit : 0.0;  // also a NaN of a zero scale
}

double tav_Scene_clampScale(double scale) {
  // The negated test also sends NaN to 0.8.
  if (!(scale >= 0.8)) return 0.8;
  return scale > 3.0 ? 3.0 : scale;
}

// A pole out of view stays at -1. With fovyScaled 40 the view spans 52 degrees; at pitch 80 d is
// -16, which puts the upper pole 16 / 52 of the height from the top.
void tav_Scene_polePositions(double vw, double vh, double fovyScaled, double pitch, int32_t upper[2],
                             int32_t lower[2]) {
  const double e = 1.3 * fovyScaled, h = e / 2.0, p = pitch * 180.0 / kPi;
  upper[0] = upper[1] = lower[0] = lower[1] = -1;
  double d = 90.0 - h - p;
  if (d < 0.0 && -d < e) {
    upper[0] = (int32_t)(vw / 2.0);
    upper[1] = (int32_t)(-d / e * vh);
  }
  d = 90.0 - h + p;
  if (d < 0.0 && -d < e) {
    lower[0] = (int32_t)(vw / 2.0);
    lower[1] = (int32_t)((1.0 + d / e) * vh);
  }
}

double tav_Scene_postviewFocal(int32_t width, int32_t height, double aov) {
  const double w = width, h = height;
  return tav_RawDouble_sqrt(w * w + h * h) / (2.0 * tav_RawDouble_tan(aov * kPi / 360.0));
}

// Longer spans get larger tiles: a span of 8388608 gives s = 2 and side 256, anything longer 512.
int32_t tav_Scene_tileSide(double span) {
  if (!(span > 0.0) || span > 1e300) return 512;
  const double s = 16777216.0 / span;
  return s < 2.0 ? 512 : s < 4.0 ? 256 : s < 8.0 ? 128 : 64;
}

}  // extern "C"
