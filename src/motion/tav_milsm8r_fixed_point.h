// Fixed-point rotation-only model (type 5 of tav_MILsm): the rotation of
// every image relative to image 0 like tav_MILsm8R, but
// - for cameras of 80 pixels or less on both sides, addF32 accumulates
//   integer moments of integer rays (1/32 pixel units, not normalised);
// - solve makes exactly one Gauss-Newton step per call, with Q15 rotations
//   from tav_mi_lsm_sin and a decomposition confined to the envelope of the
//   image-pair graph;
// - there is no base motion.
// Image k has R_k = Rz(t2) Rx(t1) Ry(t0).
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"
#include "motion/tav_mvec_f32.h"

extern "C" {

// Moments of one free image: symmetric moments xx, xy, xz, yy, yz, zz of its
// rays, then the nine cross moments with image 0. Double accumulators are
// written by addReal, int32 ones by the integer addF32; one estimation uses
// one kind.
struct tav_MILsm8RFixedPointImageMoments {
  double real[15];
  int32_t fixed[15];
};

struct tav_MILsm8RFixedPointPairMoments {
  int32_t count;
  int32_t fixed[9];
  double real[9];
};

struct tav_MILsm8RFixedPoint {
  int32_t imageNum;
  int32_t failureCode;  // 4 before the first solve; 0, 1, 2 or 5 after one
  int32_t width, height;
  double aov;
  double focal, centerX, centerY;
  double* angles;  // 3 (n-1): t0, t1, t2 of image k at 3 (k-1)
  int32_t fixedPointAdd;
  int32_t focalQ5, centerXQ5, centerYQ5;
  tav_MILsm8RFixedPointImageMoments* imageMoments;
  tav_MILsm8RFixedPointPairMoments* pairMoments;  // indexed and followed as in tav_MILsm8R
  uint8_t* fixedAngles;                           // 3n bytes
  tav_Heap2* arena;
};

uint32_t tav_construct_MILsm8RFixedPoint(tav_MILsm8RFixedPoint* m, tav_Heap2* arena);
uint32_t tav_destruct_MILsm8RFixedPoint(tav_MILsm8RFixedPoint* m);
uint32_t tav_MILsm8RFixedPoint_memClear(tav_MILsm8RFixedPoint* m);
uint32_t tav_MILsm8RFixedPoint_init(tav_MILsm8RFixedPoint* m, int32_t n);
uint32_t tav_MILsm8RFixedPoint_clear(tav_MILsm8RFixedPoint* m);
uint32_t tav_MILsm8RFixedPoint_changeImageNum(tav_MILsm8RFixedPoint* m, int32_t n);
uint32_t tav_MILsm8RFixedPoint_copy(tav_MILsm8RFixedPoint* dst, const tav_MILsm8RFixedPoint* src);
uint32_t tav_MILsm8RFixedPoint_add(tav_MILsm8RFixedPoint* m, int32_t i, int32_t xi, int32_t yi, int32_t j,
                                   int32_t xj, int32_t yj, int32_t w);
uint32_t tav_MILsm8RFixedPoint_addF32(tav_MILsm8RFixedPoint* m, int32_t i, int32_t xi, int32_t yi, int32_t j,
                                      int32_t xj, int32_t yj, int32_t w);
uint32_t tav_MILsm8RFixedPoint_addReal(tav_MILsm8RFixedPoint* m, int32_t i, int32_t j, double xi, double yi,
                                       double xj, double yj, double w);
uint32_t tav_MILsm8RFixedPoint_solve(tav_MILsm8RFixedPoint* m);
uint32_t tav_MILsm8RFixedPoint_outputMvec(tav_MILsm8RFixedPoint* m, tav_Mvec8F32* out, int32_t k);
uint32_t tav_MILsm8RFixedPoint_outputMvecReal(tav_MILsm8RFixedPoint* m, tav_Mvec8Real* out, int32_t k);
uint32_t tav_MILsm8RFixedPoint_setInitialMvec(tav_MILsm8RFixedPoint* m, const tav_Mvec8F32* mvec, int32_t k);
uint32_t tav_MILsm8RFixedPoint_setInitialMvecReal(tav_MILsm8RFixedPoint* m, const tav_Mvec8Real* mvec,
                                                  int32_t k);
uint32_t tav_MILsm8RFixedPoint_setCameraParam(tav_MILsm8RFixedPoint* m, int32_t width, int32_t height,
                                              double aov);
uint32_t tav_MILsm8RFixedPoint_getFailureCode(tav_MILsm8RFixedPoint* m, uint32_t* code);
uint32_t tav_MILsm8RFixedPoint_clearBlock(tav_MILsm8RFixedPoint* m, int32_t i, int32_t j);
uint32_t tav_MILsm8RFixedPoint_calcRotMat(tav_MILsm8RFixedPoint* m, double* out9, const tav_Mvec8Real* h);
uint32_t tav_MILsm8RFixedPoint_accumDiagF32(tav_MILsm8RFixedPoint* m, int32_t* block6, int32_t x, int32_t y,
                                            int32_t w);

}  // extern "C"
