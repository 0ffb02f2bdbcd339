// The capture guide: up to four targets, each a camera orientation. Every
// frame is tested against them; a frame that reaches a target moves it on by
// the pattern of the mode: 0 horizontal, 1 vertical, 2 square spiral, 3 a
// fixed route of fifteen positions, 4 targets given by the host through
// callbacks (at most four, whatever count the host writes).
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"

extern "C" {

enum : int32_t { TAV_P4GUIDE_MAX_TARGETS = 4, TAV_P4GUIDE_ROUTE_LENGTH = 15 };

struct tav_Panorama4GuideCallback {
  void* context;
  uint32_t (*resetTargets)(void* context);
  // in/out count; angles: yaw, pitch, roll triples (radians); max entries.
  uint32_t (*fillTargets)(void* context, int32_t* count, double (*angles)[3], int32_t max);
  uint32_t (*targetReached)(void* context, int32_t index);
};

struct tav_Panorama4Guide {
  tav_Mvec8Real targetMvec[4];
  double targetRotation[4][9];
  double targetAngle[4][3];
  double stepAngle[4][3];
  double threshold;
  uint32_t mode;
  uint32_t motionModel;
  int32_t targetCount;
  int32_t width, height;
  double angleOfView;  // diagonal, degrees
  int32_t stepIndex, runLength, direction;
  int32_t* route;  // owned, mode 3
  tav_Panorama4GuideCallback callback;
  tav_Environment* heap;
};

uint32_t tav_construct_Panorama4Guide(tav_Panorama4Guide* guide, tav_Environment* heap);
uint32_t tav_destruct_Panorama4Guide(tav_Panorama4Guide* guide);
uint32_t tav_Panorama4Guide_init(tav_Panorama4Guide* guide, int32_t mode, int32_t width, int32_t height,
                                 uint32_t motionModel, double threshold, double angleOfViewDegrees);
// *hit = 1 when the frame of `motion` reaches a target; with noAdvance clear
// the hit target moves on.
uint32_t tav_Panorama4Guide_update(tav_Panorama4Guide* guide, int32_t* hit, const tav_Mvec8Real* motion,
                                   int32_t noAdvance);
uint32_t tav_Panorama4Guide_getMvec(const tav_Panorama4Guide* guide, int32_t* count, tav_Mvec8Real* motions,
                                    int32_t max);
uint32_t tav_Panorama4Guide_getRotationMatrix(const tav_Panorama4Guide* guide, int32_t* count, double* matrices,
                                              int32_t max);
// i < 0: every target.
uint32_t tav_Panorama4Guide_updateTarget(tav_Panorama4Guide* guide, int32_t i);
uint32_t tav_Panorama4Guide_updateAllTargets(tav_Panorama4Guide* guide);

}  // extern "C"
