// The multi-image least-squares solver: one interface through which the
// motions of several images are estimated jointly from point
// correspondences between pairs of them. Image 0 is the reference. A type
// code chosen at init selects the model and fills a table of 17 operation
// slots; every operation forwards through that table.
//
// Types: 0 rigid (tav_MILsm3R), 1 similarity (tav_MILsm4), 2 homography
// (tav_MILsm8), 3 restrained homography (tav_MILsm8St), 4 rotation of a
// calibrated camera (tav_MILsm8R), 5 the same in fixed point
// (tav_MILsm8RFixedPoint).
//
// Every model keeps a failure word apart from the status: 4 before the
// first solve, then 0 success, 1 decomposition pivot, 2 substitution pivot,
// 3 no convergence, 5 no working memory. A numerical failure leaves the
// solve's status at 0.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"
#include "motion/tav_mvec_f32.h"

extern "C" {

typedef uint32_t (*tav_MILsm_constructFn)(void* model, tav_Heap2* arena);
typedef uint32_t (*tav_MILsm_modelFn)(void* model);
typedef uint32_t (*tav_MILsm_countFn)(void* model, uint32_t count);
typedef uint32_t (*tav_MILsm_copyFn)(void* dst, const void* src);
typedef uint32_t (*tav_MILsm_addFn)(void* model, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                                    int32_t yj, int32_t w);
typedef uint32_t (*tav_MILsm_addRealFn)(void* model, int32_t i, int32_t j, double xi, double yi, double xj,
                                        double yj, double w);
typedef uint32_t (*tav_MILsm_outputMvecFn)(void* model, tav_Mvec8F32* out, int32_t index);
typedef uint32_t (*tav_MILsm_outputMvecRealFn)(void* model, tav_Mvec8Real* out, int32_t index);
typedef uint32_t (*tav_MILsm_setInitialMvecFn)(void* model, const tav_Mvec8F32* mvec, int32_t index);
typedef uint32_t (*tav_MILsm_setInitialMvecRealFn)(void* model, const tav_Mvec8Real* mvec, int32_t index);
typedef uint32_t (*tav_MILsm_setCameraParamFn)(void* model, int32_t width, int32_t height, double fovDegrees);
typedef uint32_t (*tav_MILsm_getFailureCodeFn)(void* model, uint32_t* code);
typedef uint32_t (*tav_MILsm_clearBlockFn)(void* model, int32_t i, int32_t j);

struct tav_MILsm {
  void* model;        // the model record; owners set model parameters through it
  void* modelRecord;  // the same pointer; null while no model exists
  tav_MILsm_constructFn construct;
  tav_MILsm_modelFn destruct;
  tav_MILsm_countFn init;
  tav_MILsm_modelFn clear;
  tav_MILsm_countFn changeImageNum;
  tav_MILsm_copyFn copy;
  tav_MILsm_addFn add;
  tav_MILsm_addFn addF32;
  tav_MILsm_addRealFn addReal;
  tav_MILsm_modelFn solve;
  tav_MILsm_outputMvecFn outputMvec;
  tav_MILsm_outputMvecRealFn outputMvecReal;
  tav_MILsm_setInitialMvecFn setInitialMvec;
  tav_MILsm_setInitialMvecRealFn setInitialMvecReal;
  tav_MILsm_setCameraParamFn setCameraParam;
  tav_MILsm_getFailureCodeFn getFailureCode;
  tav_MILsm_clearBlockFn clearBlock;
  uint32_t type;
  int32_t imageNum;
  tav_Heap2* arena;
};

uint32_t tav_construct_MILsm(tav_MILsm* milsm, tav_Heap2* arena);
uint32_t tav_destruct_MILsm(tav_MILsm* milsm);
uint32_t tav_MILsm_memClear(tav_MILsm* milsm);
uint32_t tav_MILsm_init(tav_MILsm* milsm, uint32_t type, int32_t imageCount);
uint32_t tav_MILsm_changeImageNum(tav_MILsm* milsm, int32_t count);
uint32_t tav_MILsm_clear(tav_MILsm* milsm);
uint32_t tav_MILsm_copy(tav_MILsm* dst, const tav_MILsm* src);
uint32_t tav_MILsm_add(tav_MILsm* milsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                       int32_t w);
uint32_t tav_MILsm_addF32(tav_MILsm* milsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                          int32_t yj, int32_t w);
uint32_t tav_MILsm_addReal(tav_MILsm* milsm, int32_t i, int32_t j, double xi, double yi, double xj, double yj,
                           double w);
uint32_t tav_MILsm_solve(tav_MILsm* milsm);
uint32_t tav_MILsm_outputMvec(tav_MILsm* milsm, tav_Mvec8F32* out, int32_t index);
uint32_t tav_MILsm_outputMvecReal(tav_MILsm* milsm, tav_Mvec8Real* out, int32_t index);
uint32_t tav_MILsm_setInitialMvec(tav_MILsm* milsm, const tav_Mvec8F32* mvec, int32_t index);
uint32_t tav_MILsm_setInitialMvecReal(tav_MILsm* milsm, const tav_Mvec8Real* mvec, int32_t index);
uint32_t tav_MILsm_setCameraParam(tav_MILsm* milsm, int32_t width, int32_t height, double fovDegrees);
uint32_t tav_MILsm_getFailureCode(tav_MILsm* milsm, uint32_t* code);
uint32_t tav_MILsm_clearBlock(tav_MILsm* milsm, int32_t i, int32_t j);

}  // extern "C"
