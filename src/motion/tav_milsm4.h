// Multi-image similarity model (type 1 of tav_MILsm): one similarity
// (a, b, tx, ty) per image k > 0, mapping a point (x, y) of image k to the
// reference point (a x - b y + tx, b x + a y + ty). Linear in its
// parameters: one LDL^T solve of the joint normal equations, reduced to 7
// sums per image pair.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"
#include "motion/tav_mvec_f32.h"

extern "C" {

struct tav_MILsm4 {
  int32_t imageNum;
  uint32_t unknownNum;   // imageNum - 1
  int32_t failureCode;   // 4 before the first solve; 0, 2 or 5 after one
  // unknownNum^2 blocks of 7 sums (P, Q, Xi, Yi, Xj, Yj, W) at r * unknownNum + c.
  // Blocks r <= c form the normal matrix; a block (c, r) below the diagonal
  // holds the P, Xi, Yi and W that the pair of images r+1 < c+1 added to the
  // diagonal block of image r+1.
  double* blocks;
  double* rhs;           // unknownNum groups of 4
  double* estimates;     // unknownNum groups of (a, b, tx, ty)
  tav_Heap2* arena;
};

uint32_t tav_construct_MILsm4(tav_MILsm4* m, tav_Heap2* arena);
uint32_t tav_destruct_MILsm4(tav_MILsm4* m);
uint32_t tav_MILsm4_memClear(tav_MILsm4* m);
uint32_t tav_MILsm4_init(tav_MILsm4* m, int32_t n);
uint32_t tav_MILsm4_clear(tav_MILsm4* m);
uint32_t tav_MILsm4_changeImageNum(tav_MILsm4* m, int32_t n);
uint32_t tav_MILsm4_copy(tav_MILsm4* dst, const tav_MILsm4* src);
uint32_t tav_MILsm4_add(tav_MILsm4* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                        int32_t w);
uint32_t tav_MILsm4_addF32(tav_MILsm4* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                           int32_t yj, int32_t w);
uint32_t tav_MILsm4_addReal(tav_MILsm4* m, int32_t i, int32_t j, double xi, double yi, double xj, double yj,
                            double w);
uint32_t tav_MILsm4_solve(tav_MILsm4* m);
uint32_t tav_MILsm4_outputMvec(tav_MILsm4* m, int32_t* out6, int32_t k);
uint32_t tav_MILsm4_outputMvec8(tav_MILsm4* m, tav_Mvec8F32* out, int32_t k);
uint32_t tav_MILsm4_outputMvec8Real(tav_MILsm4* m, tav_Mvec8Real* out, int32_t k);
uint32_t tav_MILsm4_getFailureCode(tav_MILsm4* m, uint32_t* code);
uint32_t tav_MILsm4_clearBlock(tav_MILsm4* m, int32_t i, int32_t j);

}  // extern "C"
