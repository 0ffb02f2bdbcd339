// Multi-image homography model (type 2 of tav_MILsm): one 8-parameter
// homography per image k > 0, mapping image k to the reference, fitted to
// the cross-multiplied (algebraic) transfer error of all correspondences.
// Correspondences are reduced to 36 moments per image pair; two images are
// solved by one linear solve, more by Gauss-Newton with a Cholesky solve.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"
#include "motion/tav_mvec_f32.h"

extern "C" {

struct tav_MILsm8 {
  int32_t imageNum;
  int32_t failureCode;  // 4 before the first solve; 0, 1, 2, 3 or 5 after one
  double* blocks;       // (n-1)^2 blocks of 36 moments, block (r, c) at r (n-1) + c, r <= c used
  double* estimates;    // (n-1) groups of h0..h7, image k at k - 1
  tav_Heap2* arena;
};

uint32_t tav_construct_MILsm8(tav_MILsm8* m, tav_Heap2* arena);
uint32_t tav_destruct_MILsm8(tav_MILsm8* m);
uint32_t tav_MILsm8_memClear(tav_MILsm8* m);
uint32_t tav_MILsm8_init(tav_MILsm8* m, int32_t n);
uint32_t tav_MILsm8_clear(tav_MILsm8* m);
uint32_t tav_MILsm8_changeImageNum(tav_MILsm8* m, int32_t n);
uint32_t tav_MILsm8_copy(tav_MILsm8* dst, const tav_MILsm8* src);
uint32_t tav_MILsm8_add(tav_MILsm8* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                        int32_t w);
uint32_t tav_MILsm8_addF32(tav_MILsm8* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                           int32_t yj, int32_t w);
uint32_t tav_MILsm8_addReal(tav_MILsm8* m, int32_t i, int32_t j, double xi, double yi, double xj, double yj,
                            double w);
uint32_t tav_MILsm8_solve(tav_MILsm8* m);
uint32_t tav_MILsm8_outputMvec(tav_MILsm8* m, tav_Mvec8F32* out, int32_t k);
uint32_t tav_MILsm8_outputMvecReal(tav_MILsm8* m, tav_Mvec8Real* out, int32_t k);
uint32_t tav_MILsm8_setInitialMvec(tav_MILsm8* m, const tav_Mvec8F32* mvec, int32_t k);
uint32_t tav_MILsm8_setInitialMvecReal(tav_MILsm8* m, const tav_Mvec8Real* mvec, int32_t k);
uint32_t tav_MILsm8_getFailureCode(tav_MILsm8* m, uint32_t* code);
uint32_t tav_MILsm8_clearBlock(tav_MILsm8* m, int32_t i, int32_t j);

}  // extern "C"
