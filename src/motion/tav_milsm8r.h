// Rotation-only multi-image model (type 4 of tav_MILsm): the rotation of
// every image of one rotating pinhole camera relative to image 0, from
// weighted point correspondences turned into unit rays. Gauss-Newton on the
// distances between corresponding rays after rotation, with optional angles
// held at their starting values.
//
// Image k has R_k = Ry(t0) Rx(t1) Rz(t2); the angles are stored negated, so
// the homography of the angles (-t0, -t1, -t2) is the motion of image k.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"
#include "motion/tav_mvec_f32.h"

extern "C" {

// Correspondences between two free images i < j: their count and the nine
// cross moments sum(w u_r v_c) of the rays u of image i and v of image j.
struct tav_MILsm8RPairMoments {
  int32_t count;
  double cross[9];
};

struct tav_MILsm8R {
  int32_t imageNum;
  int32_t failureCode;  // 4 before the first solve; 0, 1, 2, 3 or 5 after one
  int32_t width, height;
  double aov;
  double focal;
  double centerX, centerY;
  double stepLimit;  // convergence threshold of the solve
  double* angles;    // 3 (n-1): t0, t1, t2 of image k at 3 (k-1)
  // n-1 blocks of 15: the symmetric moments xx, xy, xz, yy, yz, zz of every
  // ray of image k, then the nine cross moments with image 0 (u of image 0,
  // v of image k).
  double* imageMoments;
  // max(1, (n-1)(n-2)/2) pairs, row-major over i < j; the same arena block
  // goes on with what each pair added to the moments of its image i (kept
  // for changeImageNum, see tav_rotation_arrays.h).
  tav_MILsm8RPairMoments* pairMoments;
  tav_Mvec8Real baseMotion;
  uint8_t* fixedAngles;  // 3n bytes; a non-zero byte of an image k >= 1 holds that angle in solve
  int32_t baseRelative;
  double baseRotation[9];
  tav_Heap2* arena;
};

uint32_t tav_construct_MILsm8R(tav_MILsm8R* m, tav_Heap2* arena);
uint32_t tav_destruct_MILsm8R(tav_MILsm8R* m);
uint32_t tav_MILsm8R_memClear(tav_MILsm8R* m);
uint32_t tav_MILsm8R_init(tav_MILsm8R* m, int32_t n);
uint32_t tav_MILsm8R_clear(tav_MILsm8R* m);
uint32_t tav_MILsm8R_changeImageNum(tav_MILsm8R* m, int32_t n);
uint32_t tav_MILsm8R_copy(tav_MILsm8R* dst, const tav_MILsm8R* src);
uint32_t tav_MILsm8R_add(tav_MILsm8R* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                         int32_t w);
uint32_t tav_MILsm8R_addF32(tav_MILsm8R* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                            int32_t yj, int32_t w);
uint32_t tav_MILsm8R_addReal(tav_MILsm8R* m, int32_t i, int32_t j, double xi, double yi, double xj,
                             double yj, double w);
uint32_t tav_MILsm8R_solve(tav_MILsm8R* m);
uint32_t tav_MILsm8R_outputMvec(tav_MILsm8R* m, tav_Mvec8F32* out, int32_t k);
uint32_t tav_MILsm8R_outputMvecReal(tav_MILsm8R* m, tav_Mvec8Real* out, int32_t k);
uint32_t tav_MILsm8R_setInitialMvec(tav_MILsm8R* m, const tav_Mvec8F32* mvec, int32_t k);
uint32_t tav_MILsm8R_setInitialMvecReal(tav_MILsm8R* m, const tav_Mvec8Real* mvec, int32_t k);
uint32_t tav_MILsm8R_setCameraParam(tav_MILsm8R* m, int32_t width, int32_t height, double aov);
uint32_t tav_MILsm8R_getFailureCode(tav_MILsm8R* m, uint32_t* code);
uint32_t tav_MILsm8R_clearBlock(tav_MILsm8R* m, int32_t i, int32_t j);
uint32_t tav_MILsm8R_calcRotMat(tav_MILsm8R* m, double* out9, const tav_Mvec8Real* h);

// Index of the pair (i, j), 1 <= i < j <= n-1, in the pair-moment array.
int32_t tav_MILsm8R_pairIndex(int32_t n, int32_t i, int32_t j);

}  // extern "C"
