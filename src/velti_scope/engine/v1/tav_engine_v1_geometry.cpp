// Engine version 1, geometry: rotation matrices, overlap and distance of
// motions, and the change between the working and the input frame sizes.
#include "foundation/tav_status.h"
#include "softgyro/tav_softgyro_util.h"
#include "velti_scope/projection/tav_panorama4_util.h"
#include "velti_scope/engine/v1/tav_engine_v1_internal.h"

namespace tav_p4v1 {

void rotationMatrix(double* out, int32_t inverse, double a, double b, double c) {
  tav_Panorama4Util_calcRotationMatrix(out, inverse, a, b, c);
}

double overlapRatio(const tav_Mvec8Real* m, int32_t width, int32_t height) {
  double r = 0;
  tav_Panorama4Util_calcOverlapRatio(&r, m, width, height);
  return r;
}

// The distance is measured from identity, so two motions are compared by passing their relative
// motion from multInv. The angle of view is the tracker's aov, not the parameters' angleOfView.
double distance(const tav_Panorama4EngineV1* e, const tav_Mvec8Real* m) {
  tav_Mvec8Real id;
  identity(&id);
  double d = 0;
  tav_Panorama4Util_calcDistance(&d, m, &id, e->tracker.modelType, e->param->width, e->param->height, e->tracker.aov);
  return d;
}

// Rescales by the tracker's shrinkRatio into the scale the solver works in. toInput is the
// reverse, and a motion must pass through exactly one of them when it crosses.
uint32_t toWorking(const tav_Panorama4EngineV1* e, tav_Mvec8Real* out, const tav_Mvec8Real* in) {
  return tav_SoftGyroUtil_similarTransform(out, in, nullptr, 1, (double)e->tracker.shrinkRatio);
}

uint32_t toInput(const tav_Panorama4EngineV1* e, tav_Mvec8Real* out, const tav_Mvec8Real* in) {
  return tav_SoftGyroUtil_similarTransform(out, in, nullptr, 0, (double)e->tracker.shrinkRatio);
}

// Rewrites the three angles of m in place from its matrix. Needed after a matrix product, whose
// angles are not meaningful.
uint32_t estimateAngles(const tav_Panorama4EngineV1* e, tav_Mvec8Real* m) {
  return tav_Mvec8Real_estimateRotationAngle(&m->yaw, &m->pitch, &m->roll, m, e->param->width, e->param->height,
                                             e->tracker.aov);
}

}  // namespace tav_p4v1
