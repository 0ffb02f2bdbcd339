// Restrained multi-image homography model (type 3 of tav_MILsm): the
// homography model with every parameter of every image held towards a
// prior (its starting estimate) with a per-parameter width. Defaults: 1 for
// the four linear parameters, 1e10 for the translations, 0.001 for the two
// perspective parameters. Always iterative (Newton-type steps on the
// restrained objective).
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"
#include "motion/tav_mvec_f32.h"

extern "C" {

struct tav_MILsm8St {
  int32_t imageNum;
  int32_t failureCode;  // 4 before the first solve; 0, 1, 3 or 5 after one (never 2)
  double* blocks;       // as in tav_MILsm8
  double* estimates;    // (n-1) groups of h0..h7
  double* priors;       // (n-1) groups of 8: the values the restraint pulls towards
  double* widths;       // (n-1) groups of 8 restraint widths
  tav_Heap2* arena;
};

uint32_t tav_construct_MILsm8St(tav_MILsm8St* m, tav_Heap2* arena);
uint32_t tav_destruct_MILsm8St(tav_MILsm8St* m);
uint32_t tav_MILsm8St_memClear(tav_MILsm8St* m);
uint32_t tav_MILsm8St_init(tav_MILsm8St* m, int32_t n);
uint32_t tav_MILsm8St_clear(tav_MILsm8St* m);
uint32_t tav_MILsm8St_changeImageNum(tav_MILsm8St* m, int32_t n);
uint32_t tav_MILsm8St_copy(tav_MILsm8St* dst, const tav_MILsm8St* src);
uint32_t tav_MILsm8St_add(tav_MILsm8St* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                          int32_t yj, int32_t w);
uint32_t tav_MILsm8St_addF32(tav_MILsm8St* m, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                             int32_t yj, int32_t w);
uint32_t tav_MILsm8St_addReal(tav_MILsm8St* m, int32_t i, int32_t j, double xi, double yi, double xj,
                              double yj, double w);
uint32_t tav_MILsm8St_solve(tav_MILsm8St* m);
uint32_t tav_MILsm8St_outputMvec(tav_MILsm8St* m, tav_Mvec8F32* out, int32_t k);
uint32_t tav_MILsm8St_outputMvecReal(tav_MILsm8St* m, tav_Mvec8Real* out, int32_t k);
uint32_t tav_MILsm8St_setInitialMvec(tav_MILsm8St* m, const tav_Mvec8F32* mvec, int32_t k);
uint32_t tav_MILsm8St_setInitialMvecReal(tav_MILsm8St* m, const tav_Mvec8Real* mvec, int32_t k);
uint32_t tav_MILsm8St_setRestraint(tav_MILsm8St* m, const double* widths8, int32_t k);
uint32_t tav_MILsm8St_getFailureCode(tav_MILsm8St* m, uint32_t* code);
uint32_t tav_MILsm8St_clearBlock(tav_MILsm8St* m, int32_t i, int32_t j);

}  // extern "C"
