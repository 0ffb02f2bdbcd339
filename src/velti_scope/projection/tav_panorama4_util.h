// Stateless geometry shared by the panorama object, the motion engines, the
// canvas and the exported interface. A motion maps points of the reference
// (first) frame to points of the frame it belongs to.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"

extern "C" {

// k with 2^k = n, or -1 when n is not a power of two.
int32_t tav_Panorama4Util_calcShift(uint32_t n);
// out = a * b (3x3, row-major); out may not alias a or b.
void tav_Panorama4Util_multMatrix3(double out[9], const double a[9], const double b[9]);
// Rz(c) Rx(b) Ry(a), or with inverse set Ry(-a) Rx(-b) Rz(-c).
uint32_t tav_Panorama4Util_calcRotationMatrix(double out[9], int32_t inverse, double a, double b, double c);
// Share of sample points of a width x height frame that m keeps inside the frame.
uint32_t tav_Panorama4Util_calcOverlapRatio(double* ratio, const tav_Mvec8Real* m, int32_t width, int32_t height);
// How far apart frames a and b look (model: motion-model code; 4 and 5 rotations).
uint32_t tav_Panorama4Util_calcDistance(double* d, const tav_Mvec8Real* a, const tav_Mvec8Real* b, int32_t model,
                                        int32_t width, int32_t height, double aov);
// Whether frame b lies near frame a (centre within ratio of the frame size).
uint32_t tav_Panorama4Util_calcDistance2(int32_t* nearOut, const tav_Mvec8Real* a, const tav_Mvec8Real* b,
                                         int32_t model, int32_t width, int32_t height, double ratio, double aov);
// Canvas rectangle of a frame rectangle at the working scale width / shrink.
uint32_t tav_Panorama4Util_calcBoundaryRect(int32_t out[4], const tav_Mvec8Real* motion, const int32_t rect[4],
                                            int32_t type, int32_t width, int32_t height, int32_t shrink,
                                            tav_Heap2* heap, double aov);

}  // extern "C"
