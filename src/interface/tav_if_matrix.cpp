#include "interface/tav_if_matrix.h"

#include "foundation/tav_raw_double.h"

extern "C" {

void _tavrel_VeltiScope_multMatVec3(const double* m, double x, double y, double z, double* ox,
                                    double* oy, double* oz) {
  double rx = m[0] * x + m[1] * y + m[2] * z;
  double ry = m[3] * x + m[4] * y + m[5] * z;
  double rz = m[6] * x + m[7] * y + m[8] * z;
  *ox = rx;
  *oy = ry;
  *oz = rz;
}

int _tavrel_VeltiScope_multMatrix3(double* out, const double* a, const double* b) {
  double t[9];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      t[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
    }
  }
  for (int i = 0; i < 9; ++i) out[i] = t[i];
  return 0;
}

void _tavrel_VeltiScope_relativeEulerAngles(const double* a, const double* b, double* out1,
                                            double* out2, double* out3) {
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

}  // extern "C"
