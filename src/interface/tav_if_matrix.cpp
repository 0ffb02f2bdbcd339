/*
 * Builds, combines and takes apart 3x3 rotations for the interface. Every product goes through
 * _tavrel_VeltiScope_multMatrix3, whose temporary lets the builders accumulate factors in their
 * output array. The functions keep no state, and their sign and order conventions differ, so a
 * matrix must be read back with the convention it was built with.
 */
#include "interface/tav_if_matrix.h"

#include "foundation/tav_raw_double.h"
#include "motion/tav_mvec8_real.h"

extern "C" {

void _tavrel_VeltiScope_multMatVec3(const double* m, double x, double y, double z, double* ox,
                                    double* oy, double* oz) {
  // The sums are finished before anything is stored, so the outputs may point into m.
  double rx = m[0] * x + m[1] * y + m[2] * z;
  double ry = m[3] * x + m[4] * y + m[5] * z;
  double rz = m[6] * x + m[7] * y + m[8] * z;
  *ox = rx;
  *oy = ry;
  *oz = rz;
}

int _tavrel_VeltiScope_multMatrix3(double* out, const double* a, const double* b) {
  tav_Mvec8Real_multMatrix3(out, a, b);
  return 0;
}

void _tavrel_VeltiScope_relativeEulerAngles(const double* a, const double* b, double* out1,
                                            double* out2, double* out3) {
  // P equals Ry(-out3) Rx(out2) Rz(out1). With a the identity and b built by rotationFromAngles
  // with inverse 1, the results are -c, -b and a. Near a pitch of 90 degrees both atan2 calls get
  // arguments close to 0, and roll and yaw can no longer be told apart.
  double p[9];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      p[3 * r + c] = a[r] * b[c] + a[3 + r] * b[3 + c] + a[6 + r] * b[6 + c];
    }
  }
  *out1 = tav_RawDouble_atan2(p[3], p[4]);
  *out2 = tav_RawDouble_asin(-p[5]);
  *out3 = tav_RawDouble_atan2(-p[2], p[8]);
}

void _tavrel_VeltiScope_multMatrix3InPlace(double* a, const double* b) {
  _tavrel_VeltiScope_multMatrix3(a, a, b);
}

void _tavrel_VeltiScope_rotationFromAngles(double* out, int32_t inverse, double a, double b, double c) {
  const double ca = tav_RawDouble_cos(a), sa = tav_RawDouble_sin(a);
  const double cb = tav_RawDouble_cos(b), sb = tav_RawDouble_sin(b);
  const double cc = tav_RawDouble_cos(c), sc = tav_RawDouble_sin(c);
  const double ry[9] = {ca, 0, sa, 0, 1, 0, -sa, 0, ca};
  const double rx[9] = {1, 0, 0, 0, cb, -sb, 0, sb, cb};
  const double rz[9] = {cc, -sc, 0, sc, cc, 0, 0, 0, 1};
  if (inverse) {
    // The transposes, in reverse order.
    const double ryi[9] = {ca, 0, -sa, 0, 1, 0, sa, 0, ca};
    const double rxi[9] = {1, 0, 0, 0, cb, sb, 0, -sb, cb};
    const double rzi[9] = {cc, sc, 0, -sc, cc, 0, 0, 0, 1};
    _tavrel_VeltiScope_multMatrix3(out, ryi, rxi);
    _tavrel_VeltiScope_multMatrix3(out, out, rzi);
  } else {
    _tavrel_VeltiScope_multMatrix3(out, rz, rx);
    _tavrel_VeltiScope_multMatrix3(out, out, ry);
  }
}

void _tavrel_VeltiScope_rotatePoint(double* ox, double* oy, double* oz, double a, double b, double c,
                                    double x, double y, double z) {
  double m[9];
  // Uses the inverse form: a yaw of 90 degrees takes (0, 0, 1) to (-1, 0, 0).
  _tavrel_VeltiScope_rotationFromAngles(m, 1, a, b, c);
  _tavrel_VeltiScope_multMatVec3(m, x, y, z, ox, oy, oz);
}

void _tavrel_VeltiScope_spherePoint(double* ox, double* oy, double* oz, double yaw, double pitch) {
  const double r = 0.01995;
  // The sign changes cancel in y, so this is the point tav_IF_meshPoint gives for the same radius:
  // yaw 0 and pitch 90 degrees yield (0, 0.01995, 0).
  const double cp = tav_RawDouble_cos(-pitch), sp = tav_RawDouble_sin(-pitch);
  *ox = cp * tav_RawDouble_sin(-yaw) * r;
  *oy = -sp * r;
  *oz = tav_RawDouble_cos(-yaw) * cp * r;
}

void _tavrel_VeltiScope_rotationFromEuler(double* out, double p, double q, double r) {
  const double cp = tav_RawDouble_cos(p), sp = tav_RawDouble_sin(p);
  const double cq = tav_RawDouble_cos(q), sq = tav_RawDouble_sin(q);
  const double cr = tav_RawDouble_cos(r), sr = tav_RawDouble_sin(r);
  const double m1[9] = {1, 0, 0, 0, cq, -sq, 0, sq, cq};
  // M2 and M3 turn the opposite way to ry and rz of rotationFromAngles, and the factor order
  // differs too, so the two builders are not interchangeable.
  const double m2[9] = {cp, 0, -sp, 0, 1, 0, sp, 0, cp};
  const double m3[9] = {cr, sr, 0, -sr, cr, 0, 0, 0, 1};
  _tavrel_VeltiScope_multMatrix3(out, m3, m2);
  _tavrel_VeltiScope_multMatrix3(out, out, m1);
}

}  // extern "C"
