// The motion record of the panorama side: a 3x3 plane-to-plane transform
// (a homography) in doubles, row-major, followed by three rotation angles.
//
// A point (x, y) maps to ((m0 x + m1 y + m2) / w, (m3 x + m4 y + m5) / w) with
// w = m6 x + m7 y + m8. The rotation operations work with an ideal pinhole
// camera given by its width and height in pixels and its diagonal angle of
// view in degrees: focal length (sqrt(w^2 + h^2) / 2) / tan(aov / 2),
// principal point at the image centre, rotation Rz(roll) * Rx(pitch) * Ry(yaw).
#pragma once
#include <cstdint>

extern "C" {

struct tav_Mvec8Real {
  double m[9];
  double yaw;    // radians, about the vertical (y) axis
  double pitch;  // radians, about the horizontal (x) axis
  double roll;   // radians, about the optical (z) axis
};

uint32_t tav_Mvec8Real_setIdentity(tav_Mvec8Real* mvec);
uint32_t tav_Mvec8Real_trans2D(const tav_Mvec8Real* mvec, int32_t* outX, int32_t* outY, int32_t x,
                               int32_t y);
uint32_t tav_Mvec8Real_trans2DF32(const tav_Mvec8Real* mvec, int32_t* outX, int32_t* outY, int32_t x,
                                  int32_t y);
uint32_t tav_Mvec8Real_trans2DReal(const tav_Mvec8Real* mvec, double* outX, double* outY, double x,
                                   double y);
uint32_t tav_Mvec8Real_trans3DReal(const tav_Mvec8Real* mvec, double* outX, double* outY, double* outZ,
                                   double x, double y, double z);
uint32_t tav_Mvec8Real_inv(tav_Mvec8Real* dst, const tav_Mvec8Real* src);
uint32_t tav_Mvec8Real_mult(tav_Mvec8Real* dst, const tav_Mvec8Real* a, const tav_Mvec8Real* b);
uint32_t tav_Mvec8Real_normalize(tav_Mvec8Real* dst, const tav_Mvec8Real* src);
uint32_t tav_Mvec8Real_estimateRotationAngle(double* yawOut, double* pitchOut, double* rollOut,
                                             const tav_Mvec8Real* mvec, int32_t width, int32_t height,
                                             double aov);
uint32_t tav_Mvec8Real_estimateRotationMatrix(tav_Mvec8Real* dst, const tav_Mvec8Real* src, int32_t width,
                                              int32_t height, double aov);
uint32_t tav_Mvec8Real_setRotationAngle(tav_Mvec8Real* dst, int32_t width, int32_t height, int32_t inverse,
                                        double yaw, double pitch, double roll, double aov);
uint32_t tav_Mvec8Real_setRotationMatrix(tav_Mvec8Real* dst, const double* rot, int32_t width,
                                         int32_t height, int32_t inverse, double aov);

// Internal helpers shared with the rotation models.
// dst = a * b on nine row-major doubles; dst must differ from a and b.
void tav_Mvec8Real_multMatrix3(double* dst, const double* a, const double* b);
// Rz(roll) * Rx(pitch) * Ry(yaw), or with the inverse flag Ry(-yaw) * Rx(-pitch) * Rz(-roll).
void tav_Mvec8Real_rotationFromAngles(double* rot, double yaw, double pitch, double roll, int32_t inverse);
// Focal length of the camera: (sqrt(w*w + h*h) / 2) / tan(aov / 2), the square sum in 32 bits.
double tav_Mvec8Real_focalLength(int32_t width, int32_t height, double aov);
// q = K^-1 * h * K / f for the camera K = [[f, 0, cx], [0, f, cy], [0, 0, 1]].
void tav_Mvec8Real_unprojectHomography(double* q, const double* h, double f, double cx, double cy);

}  // extern "C"
