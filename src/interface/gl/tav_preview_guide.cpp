// Guide marks: small images around the view centre that point towards the
// next shot of the shooting grid.
#include <GLES2/gl2.h>

#include "foundation/tav_raw_double.h"
#include "interface/gl/tav_preview.h"
#include "interface/tav_if_matrix.h"
#include <android/log.h>

namespace {

// Chooses which direction marks surround the view centre and draws each as an upright textured
// quad. drawGuide is the entry: it asks guideMarks for up to four directions in steps of 90
// degrees, then hands each to placeGuideMark, which picks an image slot and builds a rotation for
// drawGuideMark to project and draw. The choice rests on the device rotation, the target and the
// shots still open in the grid held by the shared preview state. guideMarks only reads that state,
// while drawing may upload a mark's image.
constexpr double kPi = 3.141592653589793;

// 3x3 rotations about z and x.
void rotZ(double* m, double g) {
  double c = tav_RawDouble_cos(g), s = tav_RawDouble_sin(g);
  const double r[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) m[i] = r[i];
}

void rotX(double* m, double b) {
  double c = tav_RawDouble_cos(b), s = tav_RawDouble_sin(b);
  const double r[9] = {1, 0, 0, 0, c, -s, 0, s, c};
  for (int i = 0; i < 9; ++i) m[i] = r[i];
}

// The C++ remainder keeps the dividend's sign, so 360 is added before the second one: -90 becomes
// 270. Callers rely on a result of 0 to 359 when they index tables by dir / 90.
int32_t mod360(int32_t d) { return ((d % 360) + 360) % 360; }

// Projects p through the column-major matrix m with the division by w.
void project(const float* m, const float* p, double* out) {
  double r[4];
  for (int i = 0; i < 4; ++i) {
    r[i] = static_cast<double>(m[i]) * p[0] + static_cast<double>(m[4 + i]) * p[1] +
           static_cast<double>(m[8 + i]) * p[2] + static_cast<double>(m[12 + i]);
  }
  // The division is unguarded, so the point must not project to a w of zero.
  for (int i = 0; i < 3; ++i) out[i] = r[i] / r[3];
}

}  // namespace

extern "C" {

// Highlighted images sit four slots above the plain ones: direction 90 with ratio 1.5 gives slot
// 4, or 8 when highlighted. A direction that is no multiple of 90 gives -1, and placeGuideMark
// then draws nothing.
int32_t tav_Preview_guideMarkSlot(int32_t direction, double ratio, int32_t highlight) {
  // By direction 0, 90, 180, 270: the slot for a ratio above 1.0, and at most 1.0.
  static const int32_t kSlot[4][2] = {{5, 4}, {4, 3}, {3, 2}, {2, 5}};
  const int32_t dir = mod360(direction);
  if (dir % 90 != 0) return -1;
  const int32_t slot = kSlot[dir / 90][ratio > 1.0 ? 0 : 1];
  return highlight ? slot + 4 : slot;
}

void _tavrel_VeltiScope_drawGuideMark(tav_PreviewState* st, tav_PreviewTexture* record,
                                      const double* M, const float* color, double sizeAngle) {
  if (!st || !record || !M || !color) return;
  if (record->textureWidth <= 0 || record->textureHeight <= 0) return;
  tav_GL* gl = tav_PreviewState_getGL(st);
  // sizeAngle spans the texture's full diagonal in degrees, and a and b are half sides at distance
  // 1. A 300 by 400 texture has diagonal 500, so a is 0.6 and b 0.8 times tan(eta).
  const double eta = sizeAngle * kPi / 180.0 * 0.5;
  const double tw = record->textureWidth, th = record->textureHeight;
  const double td = tav_RawDouble_sqrt(tw * tw + th * th);
  const double tanEta = tav_RawDouble_tan(eta);
  double a = tw * tanEta / td, b = th * tanEta / td;
  // The texture may be larger than the image stored in its corner, so sampling ends at the image's
  // edge: 40 rows in a 64 row texture give v = 0.625.
  const float u = static_cast<float>(record->image.width / tw);
  const float v = static_cast<float>(record->image.height / th);

  tav_GLDisable(gl, GL_DEPTH_TEST);
  tav_GLEnable(gl, TAV_GL_TEXTURE_2D);
  tav_GLEnable(gl, GL_BLEND);
  tav_GLBlendFunc(gl, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  _tavrel_VeltiScope_uploadTexture(st, record);
  float saved[4];
  tav_GLGetFloatv(gl, TAV_GL_CURRENT_COLOR, saved);
  tav_GLColor4f(gl, color[0], color[1], color[2], color[3]);
  tav_GLBindTexture(gl, GL_TEXTURE_2D, record->name);
  tav_GLEnableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
  tav_GLEnableClientState(gl, TAV_GL_VERTEX_ARRAY);

  const double sx[4] = {-a, -a, a, a}, sy[4] = {-b, b, b, -b};
  // The rotated corners only fix the position, as the mean of their projections; the quad drawn
  // below has sides parallel to the screen instead.
  double centre[3] = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    double x, y, z;
    _tavrel_VeltiScope_multMatVec3(M, sx[i], sy[i], 1.0, &x, &y, &z);
    const float corner[3] = {static_cast<float>(0.019 * x), static_cast<float>(0.019 * y),
                             static_cast<float>(0.019 * z)};
    double p[3];
    project(gl->matrix, corner, p);
    for (int c = 0; c < 3; ++c) centre[c] += p[c] / 4.0;
  }
  // Keep square images square on screen.
  int32_t viewport[4] = {0, 0, 0, 0};
  tav_GLGetIntegerv(gl, GL_VIEWPORT, viewport);
  const double P = viewport[3] - viewport[1], Q = viewport[2] - viewport[0];
  if (P > 0 && Q > 0) {
    // The half side along the shorter viewport dimension is enlarged. At 1080 by 1920, a grows by
    // 1920 / 1080 = 1.78, so equal a and b cover equal pixel lengths.
    if (P >= Q) {
      a = a * P / Q;
    } else {
      b = b * Q / P;
    }
  }
  tav_GLPushMatrix(gl);
  // The quad's corners are already projected, so the current matrix must not transform them again.
  tav_GLLoadIdentity(gl);
  const float cz = static_cast<float>(centre[2]);
  const float quad[12] = {static_cast<float>(centre[0] - a), static_cast<float>(centre[1] - b), cz,
                          static_cast<float>(centre[0] - a), static_cast<float>(centre[1] + b), cz,
                          static_cast<float>(centre[0] + a), static_cast<float>(centre[1] + b), cz,
                          static_cast<float>(centre[0] + a), static_cast<float>(centre[1] - b), cz};
  const float uv[8] = {0, 0, 0, v, u, v, u, 0};
  tav_GLVertexPointer(gl, 3, GL_FLOAT, 0, quad);
  tav_GLTexCoordPointer(gl, 2, GL_FLOAT, 0, uv);
  tav_GLDrawArrays(gl, GL_TRIANGLE_FAN, 0, 4);
  tav_GLDisableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
  tav_GLDisableClientState(gl, TAV_GL_VERTEX_ARRAY);
  tav_GLDisable(gl, TAV_GL_TEXTURE_2D);
  tav_GLDisable(gl, GL_BLEND);
  tav_GLColor4f(gl, saved[0], saved[1], saved[2], saved[3]);
  tav_GLPopMatrix(gl);
}

void _tavrel_VeltiScope_placeGuideMark(tav_PreviewState* st, const float* color, int32_t direction,
                                       int32_t highlight, double angleOfView, double ratio,
                                       double diagonal) {
  if (!st || !color || !(diagonal > 0.0)) return;
  const int32_t slot = tav_Preview_guideMarkSlot(direction, ratio, highlight);
  // A mark image the application did not give is not drawn.
  if (slot < 0 || !st->textures[slot]) return;
  const int32_t dir = mod360(direction);
  const bool vertical = dir == 0 || dir == 180;
  const double side = vertical ? st->preview_image_height : st->preview_image_width;
  const double spread = vertical ? 2.144 : 2.246;
  const double divisor = vertical ? 10.6 : 12.0;
  const double e = 2.0 * tav_RawDouble_tan(angleOfView * kPi / 180.0 / spread) * side / diagonal;
  // The result is in radians. For an 800 by 600 preview, direction 0 and a 60 degree angle of
  // view, e is 2 * tan(27.99 degrees) * 0.6 = 0.638, and tilt is 0.465 * 0.638 + 0.052 = 0.349,
  // about 20 degrees.
  const double tilt = 0.5 * 0.93 * e + 0.05235987755982988;
  double rz[9], rx[9], m[9];
  rotZ(rz, dir * kPi / 180.0);
  rotX(rx, tilt);
  _tavrel_VeltiScope_multMatrix3(m, st->device_rotation, rz);
  // The output is also the left operand, so multMatrix3 has to accept that aliasing.
  _tavrel_VeltiScope_multMatrix3(m, m, rx);
  _tavrel_VeltiScope_drawGuideMark(st, st->textures[slot], m, color, angleOfView / divisor);
}

// Returns the number of marks written, 0 to 4, or -1 when no grid row holds the device pitch. Both
// output arrays need room for four entries, and the pointers must be valid, which drawGuide checks
// for st and target.
int32_t tav_Preview_guideMarks(const tav_PreviewState* st, const double* target, double ratio,
                               int32_t highlight, int32_t orientation, int32_t* directions,
                               int32_t* highlighted) {
  double a0, a1, a2;
  _tavrel_VeltiScope_relativeEulerAngles(target, st->device_rotation, &a0, &a1, &a2);
  const int32_t quadrant = (a0 > -kPi / 4 && a0 <= kPi / 4)        ? 0
                           : (a0 > kPi / 4 && a0 <= 3 * kPi / 4)   ? 1
                           : (a0 > -3 * kPi / 4 && a0 <= -kPi / 4) ? 3
                                                                   : 2;
  int32_t start;
  if (a1 * a1 > a2 * a2) {
    start = a1 > 0 ? 270 : 90;
  } else {
    start = a2 > 0 ? 180 : 0;
  }
  // With a0 at 100 degrees, a1 at 10 and a2 at -20, quadrant is 1 and start is 0, so base is 270
  // and towards is 180.
  const int32_t base = mod360(start - 90 * quadrant);
  const int32_t towards = mod360(base - 90);

  // Row boundaries in Q15 degrees.
  const tav_PreviewGuideGrid& g = st->guide;
  // The clamp keeps the writes inside bound. With no rows, both end values go to bound[0], the
  // search finds nothing and the result is -1.
  const int32_t n = g.rowCount < 0                        ? 0
                    : g.rowCount > TAV_PREVIEW_GUIDE_ROWS ? TAV_PREVIEW_GUIDE_ROWS
                                                          : g.rowCount;
  double bound[TAV_PREVIEW_GUIDE_ROWS + 1];
  bound[0] = -90.0 * 32768;
  bound[n] = 90.0 * 32768;
  for (int32_t i = 1; i < n; ++i) {
    // The factor 16384 averages the two pitches and scales to Q15 at once: -30 and 0 give -491520,
    // which is -15 degrees, or -22.5 after the factor of mode 1. Pitches have to rise with the row
    // index for the intervals to be usable.
    bound[i] = static_cast<double>(g.rowPitch[i - 1] + g.rowPitch[i]) * 16384;
    if (g.guideMode == 1 && (i == 1 || i == n - 1)) bound[i] *= 1.5;
  }
  double rd[9];
  _tavrel_VeltiScope_multMatrix3(rd, st->reference_rotation, st->device_rotation);
  const double pitch = tav_RawDouble_asin(rd[5]) * 180.0 / kPi * 32768;
  int32_t row = -1;
  for (int32_t r = 0; r < n; ++r) {
    // Both comparisons are strict, so a pitch exactly on a boundary belongs to no row.
    if (bound[r] < pitch && pitch < bound[r + 1]) row = r;
  }
  if (row < 0) return -1;

  // Shots left in the current row, the rows above it and the rows below it.
  int32_t current = 0, larger = 0, smaller = 0, index = 0;
  for (int32_t r = 0; r < n; ++r) {
    // index runs on through all rows, because targetStates is one flat array in row order; it
    // advances for finished shots too.
    for (int32_t s = 0; s < g.rowShots[r]; ++s, ++index) {
      const bool left = !g.targetStates || g.targetStates[index] != 3;
      if (!left) continue;
      // A row with a single shot offers no sideways move, so it never counts towards current.
      if (r == row && g.rowShots[r] > 1) ++current;
      if (r > row) ++larger;
      if (r < row) ++smaller;
    }
  }
  bool suppressed[4] = {false, false, false, false};  // by direction / 90
  const bool wide = ratio > 1.0;
  // For a wide ratio the sideways directions are 90 and 270, otherwise 0 and 180. If a wide grid
  // has open shots only in higher rows, just 180 survives.
  if (current == 0) suppressed[wide ? 1 : 0] = suppressed[wide ? 3 : 2] = true;
  if (larger == 0) suppressed[wide ? 2 : 1] = true;
  if (smaller == 0) suppressed[wide ? 0 : 3] = true;
  static const int32_t kShift[4] = {0, 270, 180, 90};
  const int32_t shift = orientation >= 1 && orientation <= 3 ? kShift[orientation] : 0;
  int32_t count = 0;
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t dir = mod360(base + 90 * k);
    // Suppression is indexed by the direction before the orientation shift, so the shift must come
    // after this test.
    if (suppressed[dir / 90]) continue;
    const int32_t drawn = mod360(dir + shift);
    directions[count] = drawn;
    highlighted[count] = (drawn == towards && highlight) ? 1 : 0;
    ++count;
  }
  return count;
}

void _tavrel_VeltiScope_drawGuide(tav_PreviewState* st, const double* target, const float* color,
                                  double angleOfView, double ratio, int32_t highlight,
                                  int32_t orientation) {
  if (!st || !target || !color) return;
  int32_t directions[4], highlighted[4];
  const int32_t count =
      tav_Preview_guideMarks(st, target, ratio, highlight, orientation, directions, highlighted);
  if (count < 0) {
    // zero holds the identity matrix, so the logged angles describe rd itself, first in radians
    // and then in degrees.
    double rd[9], zero[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, r, p, y;
    _tavrel_VeltiScope_multMatrix3(rd, st->reference_rotation, st->device_rotation);
    _tavrel_VeltiScope_relativeEulerAngles(zero, rd, &r, &p, &y);
    __android_log_print(ANDROID_LOG_INFO, "TAVREL_TEST",
                        "error ... %10.6lf,%10.6lf,%10.6lf / %10.6lf,%10.6lf,%10.6lf\n", r, p, y,
                        r * 180.0 / kPi, p * 180.0 / kPi, y * 180.0 / kPi);
    return;
  }
  const double w = st->preview_image_width, h = st->preview_image_height;
  const double diagonal = tav_RawDouble_sqrt(w * w + h * h);
  for (int32_t i = 0; i < count; ++i) {
    _tavrel_VeltiScope_placeGuideMark(st, color, directions[i], highlighted[i], angleOfView, ratio,
                                      diagonal);
  }
}

}  // extern "C"
