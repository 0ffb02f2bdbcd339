/*
 * Joins six model types to one set of operations through tables of function pointers. Init uses
 * the type code to pick a row of kModels, takes a record of that row's size from the arena, copies
 * the row into the solver's slots and then constructs and initialises the model. Later operations
 * go through those slots and return TAV_E_INVALID_STATE while modelRecord is null, so init must
 * come before them. The solver owns the record until memClear, which destruct and a further init
 * both run.
 */
#include "motion/tav_milsm.h"

#include "foundation/tav_status.h"
#include "motion/tav_milsm3r.h"
#include "motion/tav_milsm4.h"
#include "motion/tav_milsm8.h"
#include "motion/tav_milsm8r.h"
#include "motion/tav_milsm8r_fixed_point.h"
#include "motion/tav_milsm8st.h"

namespace {

// Adapts a model operation taking its own record type to a slot taking the
// record as void*.
template <auto F>
struct Slot;
// Deduces the record type M and the remaining arguments from F itself, so call has exactly the
// slot's signature. Casting the function pointer instead and calling it through the wrong type
// would be undefined behaviour.
template <typename M, typename... A, uint32_t (*F)(M*, A...)>
struct Slot<F> {
  static uint32_t call(void* m, A... a) { return F(static_cast<M*>(m), a...); }
};
// Copying needs its own adapter because both records arrive as void pointers; Slot would leave the
// source parameter as const M*, which does not match the slot type.
template <typename M, uint32_t (*F)(M*, const M*)>
struct CopySlot {
  static uint32_t call(void* d, const void* s) { return F(static_cast<M*>(d), static_cast<const M*>(s)); }
};
// The slot carries the count unsigned while the models take it signed. The cast restores the sign:
// -1 travels as 0xFFFFFFFF and reaches the model as -1, where a check such as n < 1 can still
// reject it.
template <typename M, uint32_t (*F)(M*, int32_t)>
struct CountSlot {
  static uint32_t call(void* m, uint32_t n) { return F(static_cast<M*>(m), (int32_t)n); }
};

// Rows are initialised by position, so the field order here must match TAV_MODEL_COMMON and the
// tail of each kModels row.
struct ModelTable {
  uint32_t recordSize;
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
};

// Supplies the first 11 initialisers of a row, recordSize to solve, from the model's name. The
// remaining seven are written out per row because their names or presence differ between models.
#define TAV_MODEL_COMMON(N)                                                                        \
  sizeof(tav_##N), &Slot<tav_construct_##N>::call, &Slot<tav_destruct_##N>::call,                   \
      &CountSlot<tav_##N, tav_##N##_init>::call, &Slot<tav_##N##_clear>::call,                       \
      &CountSlot<tav_##N, tav_##N##_changeImageNum>::call, &CopySlot<tav_##N, tav_##N##_copy>::call, \
      &Slot<tav_##N##_add>::call, &Slot<tav_##N##_addF32>::call, &Slot<tav_##N##_addReal>::call,     \
      &Slot<tav_##N##_solve>::call

// The row index is the type code, so rows cannot be reordered. A null entry marks an operation the
// model lacks; nulls may stand only in slots forwarded with TAV_FORWARD_OPTIONAL, since
// TAV_FORWARD calls without a check.
const ModelTable kModels[6] = {
    {TAV_MODEL_COMMON(MILsm3R), &Slot<tav_MILsm3R_outputMvec8>::call,
     &Slot<tav_MILsm3R_outputMvec8Real>::call, &Slot<tav_MILsm3R_setInitialMvec>::call,
     &Slot<tav_MILsm3R_setInitialMvecReal>::call, nullptr, &Slot<tav_MILsm3R_getFailureCode>::call,
     &Slot<tav_MILsm3R_clearBlock>::call},
    {TAV_MODEL_COMMON(MILsm4), &Slot<tav_MILsm4_outputMvec8>::call,
     &Slot<tav_MILsm4_outputMvec8Real>::call, nullptr, nullptr, nullptr, &Slot<tav_MILsm4_getFailureCode>::call,
     &Slot<tav_MILsm4_clearBlock>::call},
    {TAV_MODEL_COMMON(MILsm8), &Slot<tav_MILsm8_outputMvec>::call,
     &Slot<tav_MILsm8_outputMvecReal>::call, &Slot<tav_MILsm8_setInitialMvec>::call,
     &Slot<tav_MILsm8_setInitialMvecReal>::call, nullptr, &Slot<tav_MILsm8_getFailureCode>::call,
     &Slot<tav_MILsm8_clearBlock>::call},
    {TAV_MODEL_COMMON(MILsm8St), &Slot<tav_MILsm8St_outputMvec>::call,
     &Slot<tav_MILsm8St_outputMvecReal>::call, &Slot<tav_MILsm8St_setInitialMvec>::call,
     &Slot<tav_MILsm8St_setInitialMvecReal>::call, nullptr, &Slot<tav_MILsm8St_getFailureCode>::call,
     &Slot<tav_MILsm8St_clearBlock>::call},
    {TAV_MODEL_COMMON(MILsm8R), &Slot<tav_MILsm8R_outputMvec>::call,
     &Slot<tav_MILsm8R_outputMvecReal>::call, &Slot<tav_MILsm8R_setInitialMvec>::call,
     &Slot<tav_MILsm8R_setInitialMvecReal>::call, &Slot<tav_MILsm8R_setCameraParam>::call,
     &Slot<tav_MILsm8R_getFailureCode>::call, &Slot<tav_MILsm8R_clearBlock>::call},
    {TAV_MODEL_COMMON(MILsm8RFixedPoint), &Slot<tav_MILsm8RFixedPoint_outputMvec>::call,
     &Slot<tav_MILsm8RFixedPoint_outputMvecReal>::call, &Slot<tav_MILsm8RFixedPoint_setInitialMvec>::call,
     &Slot<tav_MILsm8RFixedPoint_setInitialMvecReal>::call, &Slot<tav_MILsm8RFixedPoint_setCameraParam>::call,
     &Slot<tav_MILsm8RFixedPoint_getFailureCode>::call, &Slot<tav_MILsm8RFixedPoint_clearBlock>::call},
};

#undef TAV_MODEL_COMMON

// Copies every field but recordSize, which only the allocation needs. A slot added to the table
// must be added here too, or it would stay null or keep the previous model's function.
void fillSlots(tav_MILsm* s, const ModelTable& t) {
  s->construct = t.construct;
  s->destruct = t.destruct;
  s->init = t.init;
  s->clear = t.clear;
  s->changeImageNum = t.changeImageNum;
  s->copy = t.copy;
  s->add = t.add;
  s->addF32 = t.addF32;
  s->addReal = t.addReal;
  s->solve = t.solve;
  s->outputMvec = t.outputMvec;
  s->outputMvecReal = t.outputMvecReal;
  s->setInitialMvec = t.setInitialMvec;
  s->setInitialMvecReal = t.setInitialMvecReal;
  s->setCameraParam = t.setCameraParam;
  s->getFailureCode = t.getFailureCode;
  s->clearBlock = t.clearBlock;
}

}  // namespace

extern "C" {

// Overwrites the whole struct without freeing anything, so it is meant for a struct that holds no
// model. The arena is kept for every later init.
uint32_t tav_construct_MILsm(tav_MILsm* milsm, tav_Heap2* arena) {
  if (!milsm) return TAV_E_INVALID_ARG;
  *milsm = tav_MILsm{};
  milsm->arena = arena;
  return TAV_OK;
}

// The model's destruct runs before its record is freed because it reads the array pointers stored
// there. Nulling modelRecord makes a second call do nothing.
uint32_t tav_MILsm_memClear(tav_MILsm* milsm) {
  if (!milsm) return TAV_E_INVALID_ARG;
  if (!milsm->modelRecord) return TAV_OK;
  if (milsm->destruct) milsm->destruct(milsm->modelRecord);
  tav_Heap2_free(milsm->arena, milsm->modelRecord);
  milsm->modelRecord = nullptr;
  return TAV_OK;
}

uint32_t tav_destruct_MILsm(tav_MILsm* milsm) { return tav_MILsm_memClear(milsm); }

// Releases any earlier model first, so a solver can be initialised again with another type. The
// statuses of the steps are combined with OR, so an error from one is not hidden by success in the
// next. If the model's own init fails, the record stays attached until the next memClear.
uint32_t tav_MILsm_init(tav_MILsm* milsm, uint32_t type, int32_t imageCount) {
  if (!milsm) return TAV_E_INVALID_ARG;
  uint32_t s = tav_MILsm_memClear(milsm);
  milsm->type = type;
  milsm->imageNum = imageCount;
  if (type > 5) return s | TAV_E_INVALID_ARG;
  const ModelTable& t = kModels[type];
  void* model = tav_Heap2_malloc(milsm->arena, t.recordSize);
  if (!model) return s | TAV_E_NO_MEMORY;
  milsm->model = model;
  milsm->modelRecord = model;
  fillSlots(milsm, t);
  // Construct must precede init: the arena memory is raw, and a model's init may begin by freeing
  // the arrays its record points to, as tav_MILsm3R_init does.
  uint32_t c = milsm->construct(model, milsm->arena);
  uint32_t i = milsm->init(model, (uint32_t)imageCount);
  return c | i | s;
}

// Forms the whole body of an operation, including its return. __VA_OPT__ drops the comma when the
// slot takes the model alone, as clear and solve do.
#define TAV_FORWARD(slot, ...)                                         \
  if (!milsm || !milsm->modelRecord) return TAV_E_INVALID_STATE;        \
  return milsm->slot(milsm->modelRecord __VA_OPT__(, ) __VA_ARGS__)

// A model without the operation reports success, so callers can pass these settings without
// looking at the type.
#define TAV_FORWARD_OPTIONAL(slot, ...)                                \
  if (!milsm || !milsm->modelRecord) return TAV_E_INVALID_STATE;        \
  if (!milsm->slot) return TAV_OK;                                      \
  return milsm->slot(milsm->modelRecord __VA_OPT__(, ) __VA_ARGS__)

uint32_t tav_MILsm_changeImageNum(tav_MILsm* milsm, int32_t count) {
  if (!milsm || !milsm->modelRecord) return TAV_E_INVALID_STATE;
  uint32_t s = milsm->changeImageNum(milsm->modelRecord, (uint32_t)count);
  milsm->imageNum = count;
  return s;
}

uint32_t tav_MILsm_clear(tav_MILsm* milsm) { TAV_FORWARD(clear); }

// Rebuilds dst with the type and image count of src, discarding its old model, so both records
// have the same layout when the copy slot runs. Copying onto itself returns early because init
// would destroy the source. dst must already be constructed, since its own arena is used.
uint32_t tav_MILsm_copy(tav_MILsm* dst, const tav_MILsm* src) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  if (dst == src) return TAV_OK;
  uint32_t s = tav_MILsm_init(dst, src->type, src->imageNum);
  if (!dst->modelRecord) return s | TAV_E_INVALID_STATE;
  if (!src->modelRecord) return s | TAV_E_INVALID_STATE;
  return s | dst->copy(dst->modelRecord, src->modelRecord);
}

uint32_t tav_MILsm_add(tav_MILsm* milsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                       int32_t w) {
  TAV_FORWARD(add, i, xi, yi, j, xj, yj, w);
}

uint32_t tav_MILsm_addF32(tav_MILsm* milsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj,
                          int32_t yj, int32_t w) {
  TAV_FORWARD(addF32, i, xi, yi, j, xj, yj, w);
}

// Both image indices come before the coordinates here, whereas add and addF32 place each index
// beside its point.
uint32_t tav_MILsm_addReal(tav_MILsm* milsm, int32_t i, int32_t j, double xi, double yi, double xj, double yj,
                           double w) {
  TAV_FORWARD(addReal, i, j, xi, yi, xj, yj, w);
}

uint32_t tav_MILsm_solve(tav_MILsm* milsm) { TAV_FORWARD(solve); }

uint32_t tav_MILsm_outputMvec(tav_MILsm* milsm, tav_Mvec8F32* out, int32_t index) {
  TAV_FORWARD(outputMvec, out, index);
}

uint32_t tav_MILsm_outputMvecReal(tav_MILsm* milsm, tav_Mvec8Real* out, int32_t index) {
  TAV_FORWARD(outputMvecReal, out, index);
}

// Type 1 has no slot for this, and type 0 accepts the vector but ignores it; both return TAV_OK.
uint32_t tav_MILsm_setInitialMvec(tav_MILsm* milsm, const tav_Mvec8F32* mvec, int32_t index) {
  TAV_FORWARD_OPTIONAL(setInitialMvec, mvec, index);
}

uint32_t tav_MILsm_setInitialMvecReal(tav_MILsm* milsm, const tav_Mvec8Real* mvec, int32_t index) {
  TAV_FORWARD_OPTIONAL(setInitialMvecReal, mvec, index);
}

// Only types 4 and 5 receive these values; for the others they are dropped.
uint32_t tav_MILsm_setCameraParam(tav_MILsm* milsm, int32_t width, int32_t height, double fovDegrees) {
  TAV_FORWARD_OPTIONAL(setCameraParam, width, height, fovDegrees);
}

uint32_t tav_MILsm_getFailureCode(tav_MILsm* milsm, uint32_t* code) { TAV_FORWARD(getFailureCode, code); }

uint32_t tav_MILsm_clearBlock(tav_MILsm* milsm, int32_t i, int32_t j) { TAV_FORWARD(clearBlock, i, j); }

#undef TAV_FORWARD
#undef TAV_FORWARD_OPTIONAL

}  // extern "C"
