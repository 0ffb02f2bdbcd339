// The tracked points of one soft gyro level: base positions, a block record
// per point made from the base image, and the result of the latest tracking
// into a new image (Q15 positions or a marker). Points are tracked through a
// predicted motion by the list's block aligner, on two tasks of an executor
// when there are more than 64.
#pragma once
#include <cstdint>

#include "foundation/tav_parallel_executor.h"
#include "image/tav_image.h"
#include "motion/tav_mvec8_real.h"
#include "softgyro/tav_softgyro_block.h"

extern "C" {

struct tav_FeatPntList;

struct tav_SoftGyroFPList {
  int32_t count;
  int32_t blockKind;
  int32_t* x;
  int32_t* y;
  int32_t* newX;  // Q15, or TAV_SOFTGYRO_NOT_TRACKED / TAV_SOFTGYRO_OUTSIDE
  int32_t* newY;
  int32_t* score;
  int32_t* used;
  int32_t updateCounter;
  int32_t* residual;  // per point: sum of squared residuals (1/32 px)^2, updates
  tav_SoftGyroBlock table;
  tav_SoftGyroBlockHybrid* blocks;
  tav_Environment* arena;
};

uint32_t tav_construct_SoftGyroFPList(tav_SoftGyroFPList* list, tav_Environment* arena);
uint32_t tav_destruct_SoftGyroFPList(tav_SoftGyroFPList* list);
uint32_t tav_SoftGyroFPList_clear(tav_SoftGyroFPList* list);
uint32_t tav_SoftGyroFPList_set(tav_SoftGyroFPList* list, const tav_FeatPntList* features, const tav_Image* image,
                                int32_t kind);
uint32_t tav_SoftGyroFPList_updatePos(tav_SoftGyroFPList* list, const tav_Image* image, const tav_Mvec8Real* motion,
                                      const int32_t* parameters, tav_ParallelExecutor* executor);
uint32_t tav_SoftGyroFPList_updatePos2(tav_SoftGyroFPList* list, const tav_Image* image,
                                       const tav_Mvec8Real* motion, const int32_t* parameters, int32_t unused0,
                                       int32_t unused1, const uint32_t* table);
uint32_t tav_SoftGyroFPList_updateSt(tav_SoftGyroFPList* list, const tav_Mvec8Real* motion);
uint32_t tav_SoftGyroFPList_copy(tav_SoftGyroFPList* dst, const tav_SoftGyroFPList* src);
uint32_t tav_SoftGyroFPList_getDumpSize(const tav_SoftGyroFPList* list, uint32_t* size);
uint32_t tav_SoftGyroFPList_dumpPacked(const tav_SoftGyroFPList* list, uint8_t* out);
// Reads count packed blocks of the given kind. An unreadable block (a stored
// inner kind that no hybrid can hold) clears the list and fails.
uint32_t tav_SoftGyroFPList_loadPacked(tav_SoftGyroFPList* list, int32_t count, const uint8_t* in, int32_t kind);

// Internal: allocates the six point arrays and n blocks (n >= 1).
uint32_t tav_SoftGyroFPList_allocate(tav_SoftGyroFPList* list, int32_t n);
uint32_t tav_SoftGyroFPList_allocateStats(tav_SoftGyroFPList* list, int32_t n);

}  // extern "C"
