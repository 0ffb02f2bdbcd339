// The two panorama-object calls of the interface's output path: the output
// image and the re-alignment for the still size. They stand alone in their
// own source, so that a test program can link its own in their place.
#pragma once
#include <cstdint>

#include "image/tav_image.h"
#include "velti_scope/tav_panorama4.h"

extern "C" {

uint32_t tav_IF_outputImage2(tav_Panorama4* panorama, tav_Image* out, int32_t rect[4]);
uint32_t tav_IF_perturb(tav_Panorama4* panorama, int32_t width, int32_t height, double angleOfView);

}  // extern "C"
