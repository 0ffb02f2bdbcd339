// The soft gyro: measures how the camera moved between a base frame and a
// new frame from the image content alone. Each frame is shrunk to a small
// luminance image and reduced into a pyramid; corner points of every base
// level become tracked blocks; for a new frame the last motion is the
// prediction, optionally corrected by a global shift search on the coarsest
// level, and from coarse to fine each level's blocks are tracked and the
// level's least-squares model is fitted, each fit predicting the next level.
//
// The owner writes configuration words between construction and init.
#pragma once
#include <cstdint>

#include "foundation/tav_parallel_executor.h"
#include "image/tav_image.h"
#include "motion/tav_milsm.h"
#include "motion/tav_mvec8_real.h"
#include "softgyro/tav_softgyro_fp_list.h"

extern "C" {

// Failure bits of the last addImage.
enum : uint32_t {
  TAV_SOFTGYRO_FAIL_TRACKS = 1u,       // too few or too weak tracks on some level
  TAV_SOFTGYRO_FAIL_SCORE = 2u,        // a level's mean score below the minimum
  TAV_SOFTGYRO_FAIL_FIT = 4u,          // a model fit failed
  TAV_SOFTGYRO_FAIL_SEARCH = 8u,       // the global search found no shift
  TAV_SOFTGYRO_FAIL_NO_FRAME = 0x40000000u,  // nothing measured yet
};

struct tav_SoftGyro {
  int32_t width, height;
  int32_t shrinkRatio;        // 0: computed by init
  int32_t levelNum;           // 0: computed by init
  int32_t targetPixels;       // 76800
  int32_t minPixelsPerLevel;  // 600
  int32_t pointsPerLevel;     // 256
  int32_t modelType;          // tav_MILsm type of the level solvers, 0
  int32_t resetPrediction;    // non-zero: every frame starts from the identity
  int32_t fitKind;            // 0..5
  int32_t globalSearchMode;   // <0 none from the coarsest, 0 none, >0 search; 1
  int32_t blockKind;          // 0..4, 4
  int32_t incrementalSearch;  // compare with the previous frame's coarse image; 1
  int32_t crop[4];            // left, top, right, bottom; empty = whole frame
  int32_t searchRadiusRatio;  // Q15 of the smaller coarse side, 8192
  int32_t levelParams[2];     // alignment parameters of the level lists, {3, 3}
  tav_Image* basePyramid;
  tav_Image* currentPyramid;
  tav_Image coarseImage;
  tav_MILsm* solvers;
  double aov;                     // diagonal angle of view, degrees, 61
  int32_t globalSearchThreshold;  // Q15 mean difference, 0x40000000
  int32_t minMeanScore;           // Q7, 0
  int32_t state;                  // 0 constructed, 1 initialised, 2 base set
  int32_t reportFailures;         // 1
  uint32_t failureBits;
  int32_t* levelStats;  // L x {tracked share Q15, used share Q15, mean score Q7}
  tav_SoftGyroFPList* lists;
  uint32_t seed;
  tav_Mvec8Real currentMotion;  // base to latest frame, working resolution
  int32_t fullResFlag;
  int32_t fullResModelType;  // 4
  int32_t fullResValid;
  tav_SoftGyroFPList fullResList;
  tav_MILsm fullResSolver;
  tav_Mvec8Real fullResResult;
  int32_t fullResParams[2];  // {3, 1}
  int32_t normalize;         // 1
  int32_t toneMap;           // 0
  int32_t toneMean, toneDeviation;
  uint32_t toneTable[256];
  int32_t rebuild;  // setBaseImage without a frame rebuilds from base level 0
  tav_ParallelExecutor* executor;
  tav_Mvec8Real* predicted;  // L
  tav_Mvec8Real* results;    // L
  double lastShift[2];
  int32_t bandPass;  // coarsest level as an INT32 band-pass image
  tav_Environment* arena;
  // What the last init computed itself (0 / empty: the owner's value was
  // used). A later init computes these again for its own frame size, so
  // that they do not go stale; values the owner wrote are kept.
  int32_t computedShrinkRatio;
  int32_t computedCrop[4];
};

uint32_t tav_construct_SoftGyro(tav_SoftGyro* sg, tav_Environment* arena);
uint32_t tav_destruct_SoftGyro(tav_SoftGyro* sg);
uint32_t tav_SoftGyro_memClear(tav_SoftGyro* sg);
uint32_t tav_SoftGyro_init(tav_SoftGyro* sg, int32_t width, int32_t height);
uint32_t tav_SoftGyro_setBaseImage(tav_SoftGyro* sg, const tav_Image* frame);
uint32_t tav_SoftGyro_addImage(tav_SoftGyro* sg, const tav_Image* frame);
uint32_t tav_SoftGyro_outputMvecReal(tav_SoftGyro* sg, tav_Mvec8Real* out);
uint32_t tav_SoftGyro_outputMvec(tav_SoftGyro* sg, int32_t* out);
uint32_t tav_SoftGyro_setState(tav_SoftGyro* sg, const tav_Image* coarse, const tav_Mvec8Real* motion);
uint32_t tav_SoftGyro_getFailureCode(tav_SoftGyro* sg, uint32_t* code);
uint32_t tav_SoftGyro_getFeatDataSize(tav_SoftGyro* sg, uint32_t* size, int32_t withImage);
uint32_t tav_SoftGyro_dumpFeatData(tav_SoftGyro* sg, uint8_t* out, int32_t withImage);
// Reads feature data of size bytes as the base. Data whose level count,
// point counts or length do not fit this soft gyro is refused with
// 0x80000001 and changes nothing.
uint32_t tav_SoftGyro_loadFeatData(tav_SoftGyro* sg, const uint8_t* in, uint32_t size);
uint32_t tav_SoftGyro_recalcMvec(tav_SoftGyro* sg, tav_Mvec8Real* out, int32_t modelType);
uint32_t tav_SoftGyro_calcYDiff(tav_SoftGyro* sg, int32_t* out, const tav_Mvec8Real* motion, int32_t level,
                                int32_t step, int32_t shift);

// Internal steps.
uint32_t tav_SoftGyro_buildPyramid(tav_SoftGyro* sg, tav_Image* pyramid, int32_t levels);
uint32_t tav_SoftGyro_fitMvec(uint32_t* failure, tav_Mvec8Real* motion, tav_SoftGyroFPList* list, tav_MILsm* solver);
uint32_t tav_SoftGyro_fitMvecWeighted(uint32_t* failure, tav_Mvec8Real* motion, tav_SoftGyroFPList* list,
                                      tav_MILsm* solver);
uint32_t tav_SoftGyro_fitMvecConsensus(uint32_t* failure, uint32_t* seed, tav_Mvec8Real* motion,
                                       tav_SoftGyroFPList* list, tav_MILsm* solver);
uint32_t tav_SoftGyro_fitMvecTwoPass(uint32_t* failure, tav_Mvec8Real* motion, tav_SoftGyroFPList* list,
                                     tav_MILsm* solver);
uint32_t tav_SoftGyro_fitMvecReal(uint32_t* failure, tav_Mvec8Real* motion, tav_SoftGyroFPList* list,
                                  tav_MILsm* solver);
uint32_t tav_SoftGyro_fitMvecAllLevels(tav_SoftGyro* sg, tav_Mvec8Real* motion, tav_SoftGyroFPList* list,
                                       tav_MILsm* solver);
// Statistics and failure bits of one tracked list, and its fit by the fit
// kind when enough points were tracked.
uint32_t tav_SoftGyro_fitLevel(tav_SoftGyro* sg, tav_Mvec8Real* motion, tav_SoftGyroFPList* list,
                               tav_MILsm* solver, int32_t* stats);
// Fits by the configured fit kind (level lists or the full-resolution list).
uint32_t tav_SoftGyro_fitByKind(tav_SoftGyro* sg, tav_Mvec8Real* motion, tav_SoftGyroFPList* list,
                                tav_MILsm* solver);
uint32_t tav_SoftGyro_searchGlobalShift(tav_SoftGyro* sg, tav_Mvec8Real* motion, const tav_Image* base,
                                        const tav_Image* current);
// Sum of |a(u, v) - b(u + dx, v + dy)| over the overlap, rows [v0, v1); 0
// when the partial sum reaches the bound test (see the search).
uint64_t tav_SoftGyro_meanAbsDiffUint8(const tav_Image* a, const tav_Image* b, int32_t dx, int32_t dy,
                                       int32_t u0, int32_t u1, int32_t v0, int32_t v1);
uint64_t tav_SoftGyro_meanAbsDiffInt32(const tav_Image* a, const tav_Image* b, int32_t dx, int32_t dy,
                                       int32_t u0, int32_t u1, int32_t v0, int32_t v1);
// New position in Q15 as a double at 1/32-pixel resolution.
double tav_SoftGyro_q15ToReal(int32_t v);

}  // extern "C"
