// Joint motion estimation over a short sliding set of frames. N slots each
// hold a frame as the base of their own soft gyro. A new frame becomes the
// base of the current slot's soft gyro, every other slot's soft gyro tracks
// its own base into the new frame, and the tracked points of every
// successful tracker feed one multi-image least-squares solver over the N
// frames (restrained homography model). Solving gives one motion per frame;
// the motion between any two frames is addressed by age.
//
// Slots 0 to b - 1 form a ring of base frames, b to N - 1 a ring of
// intermediate frames. A frame step is addImage, solve, outputMvecReal, then
// updateIntermediateImage or updateBaseImage to choose the next slot.
#pragma once
#include <cstdint>

#include "foundation/tav_parallel_executor.h"
#include "image/tav_image.h"
#include "motion/tav_milsm.h"
#include "motion/tav_mvec8_real.h"
#include "softgyro/tav_softgyro.h"

extern "C" {

struct tav_MvecDetectMulti {
  tav_Environment* arena;
  int32_t width, height;
  tav_MILsm solver;
  int32_t slotNum;              // N, 6 until init
  int32_t baseNum;              // b
  int32_t mode;                 // 0 or 1
  int32_t fitKind;              // 3
  int32_t targetPixels;         // -1: width * height / 4
  int32_t pointsPerLevel;       // 256
  int32_t alignerParams[2];     // 3, 1
  int32_t crop[4];              // used when a proper rectangle
  double residualFactor;        // 4
  double distanceWeightFactor;  // 1
  double baseWeightFactor;      // 1
  tav_SoftGyro** slots;         // the soft gyro of each slot
  tav_SoftGyro* softGyros;      // N records
  int32_t* imageIndices;        // solver image of each slot
  int32_t currentBaseSlot, currentSlot;
  tav_Mvec8Real* measured;  // per slot: its base to the newest frame
  tav_Mvec8Real* initial;   // per solver image: start of the next solve in mode 1
  int32_t firstFrame;
  int32_t failure;
  tav_ParallelExecutor* executor;
  int32_t allocatedNum;  // slots whose arrays and soft gyros exist (0 before init)
};

uint32_t tav_MvecDetectMulti_getBufferSize(void);
uint32_t tav_construct_MvecDetectMulti(tav_MvecDetectMulti* d, tav_Environment* arena);
uint32_t tav_destruct_MvecDetectMulti(tav_MvecDetectMulti* d);
uint32_t tav_MvecDetectMulti_setBaseNum(tav_MvecDetectMulti* d, int32_t b);
// 0x80000001 when N < 2, b > N - 1 or the mode is not 0 or 1; 0x80000004
// when the slots cannot be allocated (the detector is then left unset).
uint32_t tav_MvecDetectMulti_init(tav_MvecDetectMulti* d, int32_t width, int32_t height, int32_t n);
uint32_t tav_MvecDetectMulti_addImage(tav_MvecDetectMulti* d, const tav_Image* image);
uint32_t tav_MvecDetectMulti_solve(tav_MvecDetectMulti* d);
// The motion between the frames of ages i and j (age 0: the newest frame).
uint32_t tav_MvecDetectMulti_outputMvecReal(tav_MvecDetectMulti* d, tav_Mvec8Real* out, int32_t i, int32_t j);
uint32_t tav_MvecDetectMulti_getFailureCode(tav_MvecDetectMulti* d, int32_t* out);
uint32_t tav_MvecDetectMulti_updateIntermediateImage(tav_MvecDetectMulti* d);
uint32_t tav_MvecDetectMulti_updateBaseImage(tav_MvecDetectMulti* d);

// Internal: one slot's tracking (argument: tav_MvecDetectMultiTask).
struct tav_MvecDetectMultiTask {
  int32_t slot;
  tav_SoftGyro* tracker;
  const tav_SoftGyro* current;
  tav_Mvec8Real* out;
};
uint32_t tav_MvecDetectMulti_addImageTask(void* arg);

}  // extern "C"
