// Corner points of one soft gyro pyramid level: the corner feature list of
// the motion subsystem, with the corner-response image optionally computed
// in four bands of grid rows on an executor.
#pragma once
#include <cstdint>

#include "foundation/tav_parallel_executor.h"
#include "image/tav_image.h"

extern "C" {

struct tav_FeatPntList;
struct tav_SoftGyro;

uint32_t tav_SoftGyroFeatPntList_calc(tav_FeatPntList* list, const tav_Image* source, int32_t n, uint32_t blockSize,
                                      uint32_t refine, uint32_t scale, uint32_t window,
                                      tav_ParallelExecutor* executor);

// Finds the corner points of base level k and makes them the level's
// tracked points; with a frame, level 0's points also become the
// full-resolution list in that frame.
uint32_t tav_SoftGyro_detectLevelPoints(tav_SoftGyro* sg, int32_t level, const tav_Image* frame);

// The local-contrast image of a UINT8 level, in place.
uint32_t tav_SoftGyro_localContrast(tav_Image* image);

}  // extern "C"
