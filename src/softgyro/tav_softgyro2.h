// The descriptor matcher: estimates the camera motion between two images
// from matched key-point descriptors, without any tracking history. Each
// image is described once as a feature set (blob key points on an image
// pyramid, each with its descriptor and comparison code); two sets are
// matched by mutual nearest neighbours with a ratio test, and the motion is
// fitted by the multi-image least-squares solver in a random-subset
// consensus or a two-pass refit.
//
// Set A is the base image, set B the added one. Feature sets are stored and
// reloaded as byte blobs: u32 level count L, L u32 per-level counts, then the
// N features as tav_FeatVector records (4 + 4 L + 680 N bytes, little-endian).
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "image/tav_image.h"
#include "motion/tav_milsm.h"
#include "motion/tav_mvec8_real.h"
#include "softgyro/tav_feat_descriptor.h"

extern "C" {

// Flag values.
enum : uint32_t {
  TAV_SOFTGYRO2_INITIAL = 1u,       // an initial motion is given for the next addImage
  TAV_SOFTGYRO2_ALL_LEVELS = 2u,    // match all levels at once, else level by level
  TAV_SOFTGYRO2_GATE = 4u,          // position gate around the predicted position (with 1)
  TAV_SOFTGYRO2_DISPLACEMENT = 8u,  // displacement outlier removal
};

// One entry per feature of set A: matched index in set B (-1 none) and a
// weight: 0 or more is a Q15 confidence; -1 no acceptable or mutual match,
// -2 displacement outlier, -4 rejected by the estimate.
struct tav_SoftGyro2Match {
  int32_t index;
  int32_t weight;
};

struct tav_SoftGyro2 {
  tav_Environment* arena;
  int32_t totalA;
  int32_t totalB;
  int32_t* countsA;  // per level
  int32_t* countsB;
  tav_FeatVector* recordsA;  // maxFeatures records, level 0's first
  tav_FeatVector* recordsB;
  int32_t targetPixels;      // 76800
  int32_t minLevelPixels;    // 1200
  int32_t maxFeatures;       // 1024
  int32_t model;             // tav_MILsm type, 4
  int32_t shrinkRatio;       // computed by init when not positive
  int32_t levels;            // computed by init when not positive
  int32_t crop[4];           // empty: the whole image
  int32_t width, height;
  double aov;                // 60
  tav_Mvec8Real initialMotion;
  tav_Mvec8Real resultMotion;  // base-image to added-image coordinates
  uint32_t failure;            // 1 when the last estimate kept fewer than 4 matches
  int32_t gateRadius;          // 600 input pixels
  double ratio;                // 0.8
  int32_t consensusMode;       // 0 two-pass refit, 1 random-subset consensus
  int32_t inliers;             // -1 when no estimate ran
  uint32_t seed;               // 0x12345678
  uint32_t flags;              // 14
  tav_Image* basePyramid;      // optional: level 1 scores consensus candidates
  tav_Image* currentPyramid;
  // Records allocated for sets A and B (maxFeatures at init, or 0).
  int32_t capacity;
  // Levels of the count arrays (levels at init, or 0).
  int32_t countCapacity;
};

uint32_t tav_construct_SoftGyro2(tav_SoftGyro2* sg, tav_Environment* arena);
uint32_t tav_destruct_SoftGyro2(tav_SoftGyro2* sg);
uint32_t tav_SoftGyro2_memClear(tav_SoftGyro2* sg);
uint32_t tav_SoftGyro2_init(tav_SoftGyro2* sg, int32_t width, int32_t height);
uint32_t tav_SoftGyro2_setBaseImage(tav_SoftGyro2* sg, const tav_Image* image);
uint32_t tav_SoftGyro2_setInitialMvec(tav_SoftGyro2* sg, const tav_Mvec8Real* motion);
// image null: set B stays as loaded by setData.
uint32_t tav_SoftGyro2_addImage(tav_SoftGyro2* sg, const tav_Image* image);
uint32_t tav_SoftGyro2_outputMvecReal(tav_SoftGyro2* sg, tav_Mvec8Real* motion);
uint32_t tav_SoftGyro2_getFailureCode(tav_SoftGyro2* sg, uint32_t* out);
// which != 0: set A, else set B.
uint32_t tav_SoftGyro2_getDataSize(tav_SoftGyro2* sg, uint32_t* size, int32_t which);
uint32_t tav_SoftGyro2_getData(tav_SoftGyro2* sg, uint8_t* buffer, int32_t which);
// Loads a blob of size bytes. A level count other than the object's gives
// 0x80000000 (the set's records are zeroed, its counts kept). Counts that do
// not fit the blob's size or the set's capacity give 0x80000001 and change
// nothing.
uint32_t tav_SoftGyro2_setData(tav_SoftGyro2* sg, const uint8_t* blob, uint32_t size, int32_t which);
uint32_t tav_SoftGyro2_swap(tav_SoftGyro2* sg);
// Exchanges two disjoint ranges of n bytes; returns a.
void* _buffer_swap(void* a, void* b, int32_t n);

// Internal.
uint32_t tav_SoftGyro2_popCount(uint32_t v);
uint32_t tav_SoftGyro2_extractFeatures(tav_SoftGyro2* sg, const tav_Image* image, int32_t which);
uint32_t tav_SoftGyro2_matchFeatures(tav_SoftGyro2* sg, tav_SoftGyro2Match* matches);
uint32_t tav_SoftGyro2_removeDisplacementOutliers(tav_SoftGyro2* sg, tav_SoftGyro2Match* matches);
uint32_t tav_SoftGyro2_estimateMvec(tav_SoftGyro2* sg, tav_SoftGyro2Match* matches);
// Two-pass refit from start motion M (updated) on a solver of two images.
uint32_t tav_SoftGyro2_refineSolve(tav_SoftGyro2* sg, tav_MILsm* solver, tav_SoftGyro2Match* matches,
                                   tav_Mvec8Real* M);
// Luminance score of a candidate motion on level 1 of the two pyramids.
int32_t tav_SoftGyro2_luminanceScore(tav_SoftGyro2* sg, const tav_Mvec8Real* motion);

}  // extern "C"
