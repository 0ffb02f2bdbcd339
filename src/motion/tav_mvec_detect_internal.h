// Helpers shared by the files of the block-matching motion detector.
#pragma once
#include <cstdint>

#include "motion/tav_mvec_detect.h"

// begin has made the pyramids.
bool tav_MvecDetect_begun(const tav_MvecDetect* d);
// A UINT8 image that holds pixels.
bool tav_MvecDetect_isUint8(const tav_Image* img);
// Whole-pixel translation of a motion record of the detector's model.
void tav_MvecDetect_translation(const tav_MvecDetect* d, const void* rec, int32_t* tx, int32_t* ty);
