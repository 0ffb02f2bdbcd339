// The perspective projector: the canvas is the image plane of the reference
// frame and a frame's motion is applied as a plain homography; the inverse is
// computed once per motion, on first use.
#include "foundation/tav_status.h"
#include "velti_scope/projection/tav_panorama4_projectors.h"

namespace {

// Both inverse mappings call this before they read p->inverse, and setMvec clears the flag it
// tests. It dereferences p at once, so callers check for null first.
uint32_t ensureInverse(tav_Panorama4ProjectorPerspective* p) {
  if (p->inverseValid) return TAV_OK;
  uint32_t st = tav_Mvec8Real_inv(&p->inverse, &p->motion);
  p->inverseValid = 1;
  return st;
}

}  // namespace

extern "C" {

// Writes no field: setMvec is what supplies motion and resets inverseValid, so it has to run
// before the first mapping call.
uint32_t tav_construct_Panorama4ProjectorPerspective(tav_Panorama4ProjectorPerspective* p, tav_Heap2* heap) {
  return p ? TAV_OK : TAV_E_INVALID_ARG;
}

uint32_t tav_destruct_Panorama4ProjectorPerspective(tav_Panorama4ProjectorPerspective* p) { return TAV_OK; }

// The size and angle of view are not stored, because the homography works on point coordinates
// directly and needs no focal length.
uint32_t tav_Panorama4ProjectorPerspective_init(tav_Panorama4ProjectorPerspective* p, int32_t width, int32_t height,
                                                double aov) {
  return p ? TAV_OK : TAV_E_INVALID_ARG;
}

uint32_t tav_Panorama4ProjectorPerspective_setMvec(tav_Panorama4ProjectorPerspective* p, const tav_Mvec8Real* m) {
  if (!p || !m) return TAV_E_INVALID_ARG;
  // The cached inverse belongs to the previous motion; without this reset the inverse mappings
  // would keep using it while transF32 and transReal already follow the new one.
  p->inverseValid = 0;
  p->motion = *m;
  return TAV_OK;
}

uint32_t tav_Panorama4ProjectorPerspective_transF32(tav_Panorama4ProjectorPerspective* p, int32_t* fx, int32_t* fy,
                                                    int32_t cx, int32_t cy) {
  if (!p) return TAV_E_INVALID_ARG;
  return tav_Mvec8Real_trans2DF32(&p->motion, fx, fy, cx, cy);
}

uint32_t tav_Panorama4ProjectorPerspective_transReal(tav_Panorama4ProjectorPerspective* p, double* fx, double* fy,
                                                     double cx, double cy) {
  if (!p) return TAV_E_INVALID_ARG;
  return tav_Mvec8Real_trans2DReal(&p->motion, fx, fy, cx, cy);
}

uint32_t tav_Panorama4ProjectorPerspective_invTransF32(tav_Panorama4ProjectorPerspective* p, int32_t* cx, int32_t* cy,
                                                       int32_t fx, int32_t fy) {
  if (!p) return TAV_E_INVALID_ARG;
  uint32_t st = ensureInverse(p);
  // The mapping is carried out even when the inversion reports an error, and the OR keeps the bits
  // of both status codes.
  return st | tav_Mvec8Real_trans2DF32(&p->inverse, cx, cy, fx, fy);
}

uint32_t tav_Panorama4ProjectorPerspective_invTransReal(tav_Panorama4ProjectorPerspective* p, double* cx, double* cy,
                                                        double fx, double fy) {
  if (!p) return TAV_E_INVALID_ARG;
  uint32_t st = ensureInverse(p);
  return st | tav_Mvec8Real_trans2DReal(&p->inverse, cx, cy, fx, fy);
}

}  // extern "C"
