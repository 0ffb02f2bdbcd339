// Small 3x3 rotation helpers of the panorama interface. Matrices are nine
// doubles, row-major (element [r][c] at 3r + c); angles are radians.
#pragma once
#include <cstdint>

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

// A := A B, through a temporary.
void _tavrel_VeltiScope_multMatrix3InPlace(double* a, const double* b);
// inverse 0: Rz(c) Rx(b) Ry(a); otherwise Ry(-a) Rx(-b) Rz(-c), the inverse.
// a yaw (about y), b pitch (about x), c roll (about z).
void _tavrel_VeltiScope_rotationFromAngles(double* out, int32_t inverse, double a, double b, double c);
// (out) = rotationFromAngles(inverse, a, b, c) (x, y, z).
void _tavrel_VeltiScope_rotatePoint(double* ox, double* oy, double* oz, double a, double b, double c,
                                    double x, double y, double z);
// Point of the preview sphere (radius 0.01995) at yaw and pitch.
void _tavrel_VeltiScope_spherePoint(double* ox, double* oy, double* oz, double yaw, double pitch);
// out = M3 M2 M1: M1 about x by q, M2 about y by p (sign as below), M3 about z by r:
// M1 = (1,0,0; 0,cq,-sq; 0,sq,cq), M2 = (cp,0,-sp; 0,1,0; sp,0,cp), M3 = (cr,sr,0; -sr,cr,0; 0,0,1).
void _tavrel_VeltiScope_rotationFromEuler(double* out, double p, double q, double r);

}  // extern "C"
