// Small 3x3 rotation helpers of the panorama interface. Matrices are nine
// doubles, row-major (element [r][c] at 3r + c); angles are radians.
#pragma once

extern "C" {

// (x', y', z') = M (x, y, z).
void _tavrel_VeltiScope_multMatVec3(const double* m, double x, double y, double z, double* ox,
                                    double* oy, double* oz);
// out = a b, formed in a temporary: out may be a or b. Returns 0.
int _tavrel_VeltiScope_multMatrix3(double* out, const double* a, const double* b);
// With P = transpose(a) b: out1 = atan2(P[1][0], P[1][1]) (roll), out2 =
// asin(-P[1][2]) (pitch), out3 = atan2(-P[0][2], P[2][2]) (yaw) of b relative to a.
void _tavrel_VeltiScope_relativeEulerAngles(const double* a, const double* b, double* out1,
                                            double* out2, double* out3);

}  // extern "C"
