#include "interface/tav_if_seam.h"

#include "foundation/tav_status.h"

namespace {

uint32_t noOutput(tav_Panorama4*, tav_Image*, int32_t*) { return TAV_E_UNSUPPORTED; }
uint32_t noPerturb(tav_Panorama4*, int32_t, int32_t, double) { return TAV_E_UNSUPPORTED; }

}  // namespace

extern "C" {

const tav_IFPanoramaSeam tav_IF_panoramaSeamDefault = {noOutput, noPerturb};
tav_IFPanoramaSeam tav_IF_panoramaSeam = tav_IF_panoramaSeamDefault;

}  // extern "C"
