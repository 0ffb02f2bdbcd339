/*
 * Forwards both calls unchanged to the panorama object and returns its status; getImage reaches
 * the object through here.
 */
#include "interface/tav_if_panorama_calls.h"

extern "C" {

uint32_t tav_IF_outputImage2(tav_Panorama4* panorama, tav_Image* out, int32_t rect[4]) {
  return tav_Panorama4_outputImage2(panorama, out, rect);
}
uint32_t tav_IF_perturb(tav_Panorama4* panorama, int32_t width, int32_t height, double angleOfView) {
  return tav_Panorama4_perturb(panorama, width, height, angleOfView);
}

}  // extern "C"
