// Shared pieces of the interface's units.
#pragma once
#include "foundation/tav_status.h"
#include "interface/tav_if_velti_scope.h"

namespace tav_if {

inline tavrel_VeltiScope* contextOf(tavrel_VeltiScopeHandle h) { return h ? *h : nullptr; }

inline uint32_t checkCall(const tavrel_VeltiScope* c, tav_IFCall call) {
  tav_IFCallState s{c->state, c->mode, c->render_mode, c->start_flag, c->last_status};
  return tav_IF_checkCall(call, &s);
}

inline void identity9(double* m) {
  for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

inline void copy9(double* dst, const double* src) {
  for (int i = 0; i < 9; ++i) dst[i] = src[i];
}

inline void transpose9(double* dst, const double* src) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) dst[3 * c + r] = src[3 * r + c];
}

// Releases an image record's pixels or detaches it from caller planes.
inline void detach(tav_Image* image) {
  if (image) tav_Image_init(image, 0, 0, nullptr, 255);
}

// Rotation angles (yaw, pitch, roll) of a world-to-camera rotation, through
// the homography of the input size and the panorama object's angle of view.
void anglesOfRotation(tavrel_VeltiScope* c, const double* rotation, double* yaw, double* pitch, double* roll);

}  // namespace tav_if
