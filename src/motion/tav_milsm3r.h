// Multi-image rigid model (type 0 of tav_MILsm): one rotation angle and
// translation per image k > 0, mapping a point (x, y) of image k to the
// reference point (cos a x - sin a y + tx, sin a x + cos a y + ty). Solved
// by Gauss-Newton from zero motion (at most 100 iterations) over 13 sums per
// image pair.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"
#include "motion/tav_mvec_f32.h"

extern "C" {

struct tav_MILsm3R {
  int32_t imageNum;
  int32_t rowLength;    // imageNum again: the row length of the block table
  int32_t failureCode;  // 4 before the first solve; 0, 1, 2, 3 or 5 after one
  double* blocks;       // imageNum^2 blocks of 13 sums, block (i, j) at i * n + j
  double* estimates;    // imageNum groups of (angle, tx, ty), image 0 included
  tav_Heap2* arena;
};

uint32_t tav_construct_MILsm3R(tav_MILsm3R* m, tav_Heap2* arena);
uint32_t tav_destruct_MILsm3R(tav_MILsm3R* m);
uint32_t tav_MILsm3R_memClear(tav_MILsm3R* m);
uint32_t tav_MILsm3R_init(tav_MILsm3R* m, int32_t n);
uint32_t tav_MILsm3R_clear(tav_MILsm3R* m);
uint32_t tav_MILsm3R_changeImageNum(tav_MILsm3R* m, int32_t n);
uint32_t tav_MILsm3R_copy(tav_MILsm3R* dst, const tav_MILsm3R* src);
uint32_t tav_MILsm3R_add(tav_MILsm3R* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                         int32_t w);
uint32_t tav_MILsm3R_addF32(tav_MILsm3R* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                            int32_t yj, int32_t w);
uint32_t tav_MILsm3R_addReal(tav_MILsm3R* m, int32_t i, int32_t j, double xi, double yi, double xj,
                             double yj, double w);
uint32_t tav_MILsm3R_solve(tav_MILsm3R* m);
uint32_t tav_MILsm3R_outputMvec(tav_MILsm3R* m, int32_t* out6, int32_t k);
uint32_t tav_MILsm3R_outputMvec8(tav_MILsm3R* m, tav_Mvec8F32* out, int32_t k);
uint32_t tav_MILsm3R_outputMvec8Real(tav_MILsm3R* m, tav_Mvec8Real* out, int32_t k);
uint32_t tav_MILsm3R_setInitialMvec(tav_MILsm3R* m, const tav_Mvec8F32* mvec, int32_t k);
uint32_t tav_MILsm3R_setInitialMvecReal(tav_MILsm3R* m, const tav_Mvec8Real* mvec, int32_t k);
uint32_t tav_MILsm3R_getFailureCode(tav_MILsm3R* m, uint32_t* code);
uint32_t tav_MILsm3R_clearBlock(tav_MILsm3R* m, int32_t i, int32_t j);

}  // extern "C"
