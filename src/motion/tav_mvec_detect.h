// Block-matching motion detector: the 2-D motion of a new frame against a
// base frame, measured on 8-bit luminance pyramids.
//
// The coarsest level is aligned by an exhaustive search of the global shift;
// every finer level refines the motion handed down from the coarser one,
// either by summing the block costs of all feature points into one map of
// shifts, or by matching each point's block and fitting a single-pair
// least-squares model to the matches twice, the second time with weights
// that fade with the distance from the first fit. An optional second
// reference image with its own motion adds correspondences of double weight.
//
// Use: construct, setInputImageParam, setResoParam, begin; then per frame put
// the reduced frame as a UINT8 image of the processed size into
// inputPyramid[0] and call detectMvec (the first call makes it the base);
// end at the close.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "image/tav_image.h"
#include "motion/tav_feat_pnt.h"
#include "motion/tav_lsm.h"
#include "motion/tav_mvec_f32.h"

extern "C" {

enum : int32_t { TAV_MVEC_DETECT_MAX_LEVELS = 16 };

// Operations on the motion record of the chosen model (a tav_Mvec6F32, or a
// tav_MvecRolling for model 7).
struct tav_MvecDetectRecordOps {
  void* (*create)(tav_Environment* arena);
  uint32_t (*destroy)(tav_Environment* arena, void* record);
  uint32_t (*copy)(void* d, const void* a);
  uint32_t (*setIdentity)(void* d);
  uint32_t (*setZero)(void* d);  // does nothing
  uint32_t (*shift)(void* d, int32_t dx, int32_t dy);
  uint32_t (*mult)(void* d, const void* a, const void* b);  // does nothing
  uint32_t (*trans)(const void* a, int32_t* outX, int32_t* outY, int32_t x, int32_t y);
  uint32_t (*changeOrigin)(void* d, int32_t ox, int32_t oy);
  uint32_t (*scale)(void* d, int32_t sx, int32_t sy);
};

struct tav_MvecDetectModel {
  void* accumulator;
  void (*init)(void* acc);
  void (*add)(void* acc, int32_t x, int32_t y, int32_t w, int32_t x2, int32_t y2);
  void (*solve)(void* acc, void* motion);
  void (*solveLowerDOF)(void* acc, void* motion);
};

struct tav_MvecDetectAccumulators {
  tav_Lsm0 lsm0;
  tav_Lsm2 lsm2;
  tav_Lsm3R lsm3R;
  tav_Lsm3S lsm3S;
  tav_Lsm4 lsm4;
  tav_Lsm6 lsm6;
  tav_LsmRolling lsmRolling;
};

struct tav_MvecDetect {
  int32_t featWindow;     // 4: window of the corner response
  int32_t blockSize;      // 15: side of matched blocks and of the response block
  int32_t modelCode;      // 6: 0, 2, 3, -3, 4, 6 or 7
  int32_t minMatches;     // 4: a fit is solved only with more matches
  int32_t normalize;      // 1: normalise level 0 of each pyramid first
  int32_t refine;         // 1: refine flag of the feature points
  int32_t strengthScale;  // 32768: Q15 strength scale, scale of calcDiff
  int32_t minShrinkRatio;  // 2: smallest integer reduction of the input
  int32_t width, height;   // processed size (level 0)
  int32_t cropLeft, cropTop, cropRight, cropBottom;  // input area of level 0
  int32_t levelCount;
  int32_t points[TAV_MVEC_DETECT_MAX_LEVELS];  // 0 marks the globally searched level
  int32_t radius[TAV_MVEC_DETECT_MAX_LEVELS];
  int32_t spreadThreshold;  // below it, levels use the shift map
  tav_Mvec6F32 result;      // output motion of the tav_Mvec6F32 models
  void* outputMvec;         // input coordinates
  void* workMvec;           // level coordinates
  tav_Image* basePyramid;
  tav_FeatPntList* baseFeats;
  tav_Image* secondPyramid;
  tav_FeatPntList* secondFeats;
  tav_Image* inputPyramid;
  int32_t spread;
  tav_MvecDetectModel model;
  tav_MvecDetectAccumulators accumulators;
  tav_MvecDetectRecordOps record;
  tav_Environment* arena;
};

uint32_t tav_construct_MvecDetect(tav_MvecDetect* detector, tav_Environment* arena);
// The reduction ratio, or 0x80000001 for a null detector or a size or
// maximum side below 1.
int32_t tav_MvecDetect_setInputImageParam(tav_MvecDetect* detector, int32_t maxSide,
                                          int32_t inputWidth, int32_t inputHeight);
int32_t tav_MvecDetect_setResoParam(tav_MvecDetect* detector, int32_t coarsestSide, int32_t points,
                                    int32_t minPoints, int32_t radius, int32_t coarsestRadiusPercent);
uint32_t tav_MvecDetect_begin(tav_MvecDetect* detector);
uint32_t tav_MvecDetect_end(tav_MvecDetect* detector);
// which: 0 input, 1 base, 2 second.
uint32_t tav_MvecDetect_createMultiResoImages(tav_MvecDetect* detector, int32_t which);
// which: 1 base, 2 second.
uint32_t tav_MvecDetect_createFeatPntList(tav_MvecDetect* detector, int32_t which);
uint32_t tav_MvecDetect_setBaseImage(tav_MvecDetect* detector);
// Motions in input coordinates, each may be null: the initial guess of the
// motion from the base to the input, and the motion that carries points of
// the second image (secondPyramid[0], filled by the caller) into the base.
uint32_t tav_MvecDetect_detectMvec(tav_MvecDetect* detector, const void* initialMvec,
                                   const void* secondMvec);
uint32_t tav_MvecDetect_detectMvecAtEachResolution(tav_MvecDetect* detector, int32_t level,
                                                   const void* initialMvec, const void* secondMvec);
uint32_t tav_MvecDetect_outputMvec(tav_MvecDetect* detector);

int32_t tav_MvecDetect_calcFeatSum(const tav_MvecDetect* detector);
int32_t tav_MvecDetect_calcFeatRelSum(const tav_MvecDetect* detector);
// 0 when either level-0 image is missing.
int32_t tav_MvecDetect_calcDiff(const tav_MvecDetect* detector, const int32_t* rect);
int32_t tav_MvecDetect_calcHighFreq(const tav_MvecDetect* detector);
uint32_t tav_MvecDetect_calcYDiff(tav_MvecDetect* detector, int32_t* out);

// Internal steps of the search. Blocks have their top-left corner at
// (x - size / 2, y - size / 2); sizes 4, 5, 7 and 15 are measured, others
// give 0.
int32_t tav_MvecDetect_calcBlockMean(const uint8_t* plane, int32_t pitch, int32_t x, int32_t y,
                                     int32_t size);
int32_t tav_MvecDetect_calcBlockSad(const uint8_t* basePlane, int32_t basePitch, int32_t baseX,
                                    int32_t baseY, int32_t baseMean, const tav_Image* input,
                                    int32_t inputX, int32_t inputY, int32_t bound, int32_t size);
// 0, or -1 (nothing changed) when the search window leaves the input.
int32_t tav_MvecDetect_searchBlock(int32_t* x, int32_t* y, int32_t* cost, const tav_Image* base,
                                   const tav_Image* input, int32_t baseX, int32_t baseY,
                                   int32_t baseMean, int32_t radius, int32_t size);

}  // extern "C"
