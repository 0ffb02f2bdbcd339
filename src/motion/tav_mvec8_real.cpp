/*
 * Applies 3x3 matrices to points as homographies, inverts and multiplies them, and converts
 * between camera rotations and the pixel homographies they cause. The conversions share one camera
 * model, with the principal point at the image centre and a focal length derived from the image
 * diagonal. Angles become a rotation in rotationFromAngles and then a homography in
 * setRotationMatrix; the estimate functions go the other way. Matrices are row-major, and yaw,
 * pitch and roll are in radians while aov is in degrees.
 */
#include "motion/tav_mvec8_real.h"

#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "motion/tav_motion_util.h"

using namespace tav_motion;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

void setIdentity9(double* m) {
  for (int i = 0; i < 9; ++i) m[i] = 0.0;
  m[0] = m[4] = m[8] = 1.0;
}

struct Camera {
  double f, cx, cy;
};

Camera cameraOf(int32_t width, int32_t height, double aov) {
  return {tav_Mvec8Real_focalLength(width, height, aov), width * 0.5, height * 0.5};
}

}  // namespace

extern "C" {

// aov is the angle across the image diagonal: half the diagonal over the tangent of half the
// angle. A 640 x 480 image has a diagonal of 800, so 90 degrees gives a focal length of 400. The
// angle must lie strictly between 0 and 180.
double tav_Mvec8Real_focalLength(int32_t width, int32_t height, double aov) {
  // The sum is formed in 32 bits, so width^2 + height^2 must stay below 2^31.
  int32_t sq = wadd(wmul(width, width), wmul(height, height));
  return (tav_RawDouble_sqrt((double)sq) / 2.0) / tav_RawDouble_tan(aov * kPi / 180.0 / 2.0);
}

uint32_t tav_Mvec8Real_setIdentity(tav_Mvec8Real* mvec) {
  if (!mvec) return TAV_E_INVALID_ARG;
  setIdentity9(mvec->m);
  mvec->yaw = mvec->pitch = mvec->roll = 0.0;
  return TAV_OK;
}

uint32_t tav_Mvec8Real_trans2D(const tav_Mvec8Real* mvec, int32_t* outX, int32_t* outY, int32_t x,
                               int32_t y) {
  if (!mvec || !outX || !outY) return TAV_E_INVALID_ARG;
  const double* m = mvec->m;
  double dx = x, dy = y;
  // w is not tested. When it is 0 the quotients become infinite or NaN, which roundToInt32 turns
  // into the int32 limits or 0.
  double w = m[6] * dx + m[7] * dy + m[8];
  double u = (m[0] * dx + m[1] * dy + m[2]) / w;
  double v = (m[3] * dx + m[4] * dy + m[5]) / w;
  *outX = roundToInt32(u);
  *outY = roundToInt32(v);
  return TAV_OK;
}

uint32_t tav_Mvec8Real_trans2DF32(const tav_Mvec8Real* mvec, int32_t* outX, int32_t* outY, int32_t x,
                                  int32_t y) {
  if (!mvec || !outX || !outY) return TAV_E_INVALID_ARG;
  const double* m = mvec->m;
  double dx = x, dy = y;
  // Points are in Q15 here, so the constant column is scaled by 32768 to match and the quotient is
  // scaled back to Q15. With an identity matrix except m[2] = 1.5, x = 65536 (2.0) gives 32768 *
  // (65536 + 49152) / 32768 = 114688, which is 3.5.
  double w = m[6] * dx + m[7] * dy + 32768.0 * m[8];
  double u = 32768.0 * (m[0] * dx + m[1] * dy + 32768.0 * m[2]) / w;
  double v = 32768.0 * (m[3] * dx + m[4] * dy + 32768.0 * m[5]) / w;
  *outX = roundToInt32(u);
  *outY = roundToInt32(v);
  return TAV_OK;
}

uint32_t tav_Mvec8Real_trans2DReal(const tav_Mvec8Real* mvec, double* outX, double* outY, double x,
                                   double y) {
  if (!mvec || !outX || !outY) return TAV_E_INVALID_ARG;
  const double* m = mvec->m;
  double w = m[6] * x + m[7] * y + m[8];
  *outX = (m[0] * x + m[1] * y + m[2]) / w;
  *outY = (m[3] * x + m[4] * y + m[5]) / w;
  return TAV_OK;
}

uint32_t tav_Mvec8Real_trans3DReal(const tav_Mvec8Real* mvec, double* outX, double* outY, double* outZ,
                                   double x, double y, double z) {
  if (!mvec || !outX || !outY || !outZ) return TAV_E_INVALID_ARG;
  const double* m = mvec->m;
  // No division by the third component: the input is a direction or space point, and the result
  // keeps its length and sign.
  double a = m[0] * x + m[1] * y + m[2] * z;
  double b = m[3] * x + m[4] * y + m[5] * z;
  double c = m[6] * x + m[7] * y + m[8] * z;
  *outX = a;
  *outY = b;
  *outZ = c;
  return TAV_OK;
}

uint32_t tav_Mvec8Real_inv(tav_Mvec8Real* dst, const tav_Mvec8Real* src) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  const double* s = src->m;
  double c6 = s[3] * s[7] - s[4] * s[6];
  double c7 = s[1] * s[6] - s[0] * s[7];
  double c8 = s[0] * s[4] - s[1] * s[3];
  // Expanded along the third column, whose cofactors are also the last row of the inverse before
  // scaling.
  double det = c6 * s[2] + c7 * s[5] + c8 * s[8];
  // The limit is absolute while the determinant grows with the cube of the matrix's scale: the
  // identity times 1e-6 has determinant 1e-18 and counts as singular. The destination then becomes
  // the identity with zero angles, and the status tells the caller.
  if (absd(det) < 1e-16) {
    tav_Mvec8Real_setIdentity(dst);
    return TAV_ERROR;
  }
  double d = 1.0 / det;
  // All nine values are computed before the first write, so dst may be src.
  double r[9] = {s[4] * s[8] - s[5] * s[7], s[2] * s[7] - s[1] * s[8], s[1] * s[5] - s[2] * s[4],
                 s[5] * s[6] - s[3] * s[8], s[0] * s[8] - s[2] * s[6], s[2] * s[3] - s[0] * s[5],
                 c6,                        c7,                        c8};
  for (int i = 0; i < 9; ++i) dst->m[i] = d * r[i];
  return TAV_OK;
}

// The one 3x3 product of the panorama side (row-major). It goes through a
// temporary, so the destination may also be one of the factors.
void tav_Mvec8Real_multMatrix3(double* dst, const double* a, const double* b) {
  double t[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
  for (int i = 0; i < 9; ++i) dst[i] = t[i];
}

// The destination's angle doubles are left as they were: the product defines
// the matrix only.
uint32_t tav_Mvec8Real_mult(tav_Mvec8Real* dst, const tav_Mvec8Real* a, const tav_Mvec8Real* b) {
  if (!dst || !a || !b) return TAV_E_INVALID_ARG;
  tav_Mvec8Real_multMatrix3(dst->m, a->m, b->m);
  return TAV_OK;
}

uint32_t tav_Mvec8Real_normalize(tav_Mvec8Real* dst, const tav_Mvec8Real* src) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  const double* s = src->m;
  // The scale comes from the diagonal alone, so at least one diagonal element must be non-zero.
  // The identity becomes 1 / sqrt(3) on its diagonal, not 1.
  double n = tav_RawDouble_sqrt(s[0] * s[0] + s[4] * s[4] + s[8] * s[8]);
  double t[9];
  for (int i = 0; i < 9; ++i) t[i] = s[i] / n;
  for (int i = 0; i < 9; ++i) dst->m[i] = t[i];
  return TAV_OK;
}

// Builds Rz(roll) Rx(pitch) Ry(yaw). The inverse needs both the negated angles and the reversed
// order, Ry Rx Rz; negating alone would give a different rotation whenever more than one angle is
// in play.
void tav_Mvec8Real_rotationFromAngles(double* rot, double yaw, double pitch, double roll, int32_t inverse) {
  if (inverse) {
    yaw = -yaw;
    pitch = -pitch;
    roll = -roll;
  }
  double rx[9], ry[9], rz[9], t[9];
  setIdentity9(rx);
  setIdentity9(ry);
  setIdentity9(rz);
  double cp = tav_RawDouble_cos(pitch), sp = tav_RawDouble_sin(pitch);
  double cy = tav_RawDouble_cos(yaw), sy = tav_RawDouble_sin(yaw);
  double cr = tav_RawDouble_cos(roll), sr = tav_RawDouble_sin(roll);
  rx[4] = cp, rx[5] = -sp, rx[7] = sp, rx[8] = cp;
  ry[0] = cy, ry[2] = sy, ry[6] = -sy, ry[8] = cy;
  rz[0] = cr, rz[1] = -sr, rz[3] = sr, rz[4] = cr;
  if (!inverse) {
    tav_Mvec8Real_multMatrix3(t, rx, ry);
    tav_Mvec8Real_multMatrix3(rot, rz, t);
  } else {
    tav_Mvec8Real_multMatrix3(t, rx, rz);
    tav_Mvec8Real_multMatrix3(rot, ry, t);
  }
}

uint32_t tav_Mvec8Real_setRotationMatrix(tav_Mvec8Real* dst, const double* rot, int32_t width,
                                         int32_t height, int32_t inverse, double aov) {
  if (!dst || !rot) return TAV_E_INVALID_ARG;
  Camera k = cameraOf(width, height, aov);
  const double f = k.f, cx = k.cx, cy = k.cy;
  const double* r = rot;
  double* h = dst->m;
  // The matrix built here is K R K^-1 times f, where K holds the focal length and the centre; the
  // factor f removes most divisions and does not matter to a homography. For R = identity, t[0],
  // t[4] and t[8] are all f and t[2] is -f * cx + cx * f = 0.
  double h8 = f * r[8] - cx * r[6] - cy * r[7];
  double t[9];
  t[6] = r[6];
  t[7] = r[7];
  t[8] = h8;
  t[0] = f * r[0] + cx * r[6];
  t[1] = f * r[1] + cx * r[7];
  t[2] = f * (f * r[2] - cx * r[0] - cy * r[1]) + cx * h8;
  t[3] = f * r[3] + cy * r[6];
  t[4] = f * r[4] + cy * r[7];
  t[5] = f * (f * r[5] - cx * r[3] - cy * r[4]) + cy * h8;
  if (inverse) {
    // Inverted in a temporary, so that only the nine elements of dst change.
    tav_Mvec8Real tm;
    for (int i = 0; i < 9; ++i) tm.m[i] = t[i];
    tav_Mvec8Real_inv(&tm, &tm);
    for (int i = 0; i < 9; ++i) t[i] = tm.m[i];
  }
  for (int i = 0; i < 9; ++i) h[i] = t[i];
  // Scales the first two elements to unit length together. This comes after the inversion, which
  // changes the scale.
  double n = tav_RawDouble_sqrt(h[0] * h[0] + h[1] * h[1]);
  for (int i = 0; i < 9; ++i) h[i] /= n;
  return TAV_OK;
}

uint32_t tav_Mvec8Real_setRotationAngle(tav_Mvec8Real* dst, int32_t width, int32_t height, int32_t inverse,
                                        double yaw, double pitch, double roll, double aov) {
  if (!dst) return TAV_E_INVALID_ARG;
  double rot[9];
  tav_Mvec8Real_rotationFromAngles(rot, yaw, pitch, roll, inverse);
  // The inverse order is already in the rotation; the homography is not inverted again.
  return tav_Mvec8Real_setRotationMatrix(dst, rot, width, height, 0, aov);
}

void tav_Mvec8Real_unprojectHomography(double* q, const double* h, double f, double cx, double cy) {
  double q6 = h[6], q7 = h[7];
  double q8 = (h[8] + cx * h[6] + cy * h[7]) / f;
  double q0 = (h[0] - cx * h[6]) / f;
  double q1 = (h[1] - cx * h[7]) / f;
  double q3 = (h[3] - cy * h[6]) / f;
  double q4 = (h[4] - cy * h[7]) / f;
  // Algebraically this is h[8] again, the h8 term that setRotationMatrix mixed into the third
  // column.
  double e = f * q8 - cx * h[6] - cy * h[7];
  double q2 = ((h[2] - cx * e) / f + cx * q0 + cy * q1) / f;
  double q5 = ((h[5] - cy * e) / f + cx * q3 + cy * q4) / f;
  q[0] = q0, q[1] = q1, q[2] = q2, q[3] = q3, q[4] = q4, q[5] = q5, q[6] = q6, q[7] = q7, q[8] = q8;
}

uint32_t tav_Mvec8Real_estimateRotationMatrix(tav_Mvec8Real* dst, const tav_Mvec8Real* src, int32_t width,
                                              int32_t height, double aov) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  Camera k = cameraOf(width, height, aov);
  double q[9];
  tav_Mvec8Real_unprojectHomography(q, src->m, k.f, k.cx, k.cy);
  // A column of a rotation has length 1, so the third one sets the scale. The other columns are
  // not made orthogonal: a homography that is no pure rotation gives a matrix that is only close
  // to one.
  double n = tav_RawDouble_sqrt(q[2] * q[2] + q[5] * q[5] + q[8] * q[8]);
  for (int i = 0; i < 9; ++i) dst->m[i] = q[i] / n;
  return TAV_OK;
}

uint32_t tav_Mvec8Real_estimateRotationAngle(double* yawOut, double* pitchOut, double* rollOut,
                                             const tav_Mvec8Real* mvec, int32_t width, int32_t height,
                                             double aov) {
  if (!yawOut || !pitchOut || !rollOut || !mvec) return TAV_E_INVALID_ARG;
  Camera k = cameraOf(width, height, aov);
  const double f = k.f, cx = k.cx, cy = k.cy;
  tav_Mvec8Real hi;
  // A singular matrix leaves the identity in hi, so the angles come out as zero and the error
  // status is returned at the end.
  uint32_t st = tav_Mvec8Real_inv(&hi, mvec);
  const double* m = hi.m;
  // The image centre and the point one pixel to its right are carried back through the inverse.
  // The first fixes yaw and pitch, because roll turns about the optical axis and leaves the centre
  // in place; the second then shows the roll.
  double X1 = m[0] * cx + m[1] * cy + m[2];
  double Y1 = m[3] * cx + m[4] * cy + m[5];
  double Z1 = m[6] * cx + m[7] * cy + m[8];
  double X2 = m[0] * (cx + 1.0) + m[1] * cy + m[2];
  double Y2 = m[3] * (cx + 1.0) + m[4] * cy + m[5];
  double Z2 = m[6] * (cx + 1.0) + m[7] * cy + m[8];

  double yaw, pitch, roll, y1;
  // The centre's ray is at right angles to the optical axis and meets the image plane nowhere, so
  // the angles are taken from its direction instead of from a pixel position.
  if (absd(Z1) < 1e-16) {
    double s = Y1 / tav_RawDouble_sqrt(X1 * X1 + Y1 * Y1 + Z1 * Z1);
    // Rounding can push the ratio just past 1, where the arc sine is undefined.
    if (s > 1.0) s = 1.0;
    if (s < -1.0) s = -1.0;
    pitch = tav_RawDouble_asin(s);
    yaw = tav_RawDouble_atan2(-X1, Z1);
    y1 = Y1;
  } else {
    double x1 = X1 / Z1 - cx;
    y1 = Y1 / Z1 - cy;
    // A negative Z1 means the ray points backwards. Dividing by it flipped the sign of x1, so both
    // arguments are negated to get the yaw in the right half of the circle.
    yaw = Z1 > 0.0 ? tav_RawDouble_atan2(-x1, f) : tav_RawDouble_atan2(x1, -f);
    // Distance from the camera to the point in the plane of the yaw, so that y1 / d is the tangent
    // of the pitch. With f = 400 and x1 = -300, yaw has cosine 0.8 and sine 0.6 and d is 320 + 180
    // = 500.
    double d = f * tav_RawDouble_cos(yaw) - x1 * tav_RawDouble_sin(yaw);
    if (absd(d) >= 1e-16)
      pitch = tav_RawDouble_atan(y1 / d);
    else
      pitch = y1 > 0.0 ? kHalfPi : (y1 < 0.0 ? -kHalfPi : 0.0);
  }
  if (absd(Z2) < 1e-16) {
    roll = y1 > Y2 ? kHalfPi : -kHalfPi;
  } else {
    double r[9];
    // Turning the second ray by the yaw and pitch just found brings the centre back onto the axis,
    // so the direction left in the x-y plane comes from roll alone.
    tav_Mvec8Real_rotationFromAngles(r, yaw, pitch, 0.0, 0);
    double x2 = X2 / Z2 - cx, y2 = Y2 / Z2 - cy;
    double u = r[0] * x2 + r[1] * y2 + r[2] * f;
    double v = r[3] * x2 + r[4] * y2 + r[5] * f;
    roll = Z2 > 0.0 ? tav_RawDouble_atan2(-v, u) : tav_RawDouble_atan2(v, -u);
  }
  *yawOut = yaw;
  *pitchOut = pitch;
  *rollOut = roll;
  return st;
}

}  // extern "C"
