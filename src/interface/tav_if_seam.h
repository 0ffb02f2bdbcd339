// Operations of the panorama object that the interface calls through a
// table a test may replace: the output image and the re-alignment for the
// still size; the defaults are the panorama object's own.
#pragma once
#include <cstdint>

#include "image/tav_image.h"
#include "velti_scope/tav_panorama4.h"

extern "C" {

struct tav_IFPanoramaSeam {
  uint32_t (*outputImage2)(tav_Panorama4* panorama, tav_Image* out, int32_t rect[4]);
  uint32_t (*perturb)(tav_Panorama4* panorama, int32_t width, int32_t height, double angleOfView);
};

extern tav_IFPanoramaSeam tav_IF_panoramaSeam;
// The defaults.
extern const tav_IFPanoramaSeam tav_IF_panoramaSeamDefault;

}  // extern "C"
