/*
 * Starts the replaceable call table as a copy of the constant defaults.
 */
#include "interface/tav_if_seam.h"

extern "C" {

const tav_IFPanoramaSeam tav_IF_panoramaSeamDefault = {tav_Panorama4_outputImage2, tav_Panorama4_perturb};
tav_IFPanoramaSeam tav_IF_panoramaSeam = tav_IF_panoramaSeamDefault;

}  // extern "C"
