// Pieces shared by the preview and viewer renderers.
#pragma once
#include <cstddef>

#include "interface/gl/tav_gles.h"

#include "interface/gl/tav_gl.h"
#include "interface/preview/tav_scene.h"
#include "interface/tav_if_internal.h"
#include "interface/tav_if_matrix.h"

namespace tav_scene {

constexpr double kPi = 3.141592653589793;
constexpr double kPi7 = 3.1415926;  // the frame extents' own value of pi
constexpr double kSphere = 0.019;   // distance of the frame plane
constexpr double kNear = 0.001, kFar = 1000.0;

struct Viewport {
  int32_t w, h;  // width minus x, height minus y
};

inline Viewport readViewport(tav_GL* gl) {
  int32_t v[4] = {0, 0, 0, 0};
  tav_GLGetIntegerv(gl, GL_VIEWPORT, v);
  return {v[2] - v[0], v[3] - v[1]};
}

// Look-at of the camera just behind the centre along E with up U.
inline void lookAlong(tav_GL* gl, const double* E, const double* U) {
  tav_GLLookAt(gl, -0.3 * kSphere * E[0], -0.3 * kSphere * E[1], -0.3 * kSphere * E[2], kSphere * E[0],
               kSphere * E[1], kSphere * E[2], kSphere * U[0], kSphere * U[1], kSphere * U[2]);
}

// E = R (0, 0, 1) and U = R (0, -1, 1).
inline void axesOf(const double* R, double* E, double* U) {
  _tavrel_VeltiScope_multMatVec3(R, 0, 0, 1, &E[0], &E[1], &E[2]);
  _tavrel_VeltiScope_multMatVec3(R, 0, -1, 1, &U[0], &U[1], &U[2]);
}

// The quad R (+-hx, +-hy, 1) x 0.019, corners (-,-), (-,+), (+,+), (+,-).
inline void quad(float* out, const double* R, double hx, double hy) {
  const double sx[4] = {-hx, -hx, hx, hx}, sy[4] = {-hy, hy, hy, -hy};
  for (int k = 0; k < 4; ++k) {
    double x, y, z;
    _tavrel_VeltiScope_multMatVec3(R, sx[k], sy[k], 1.0, &x, &y, &z);
    out[3 * k] = (float)(x * kSphere);
    out[3 * k + 1] = (float)(y * kSphere);
    out[3 * k + 2] = (float)(z * kSphere);
  }
}

inline tav_GL* glOf(tavrel_VeltiScope* c) { return tav_PreviewState_getGL(&c->preview); }

// Draws the two pole caps in the background colour (vertex arrays only).
void drawPoleCaps(tavrel_VeltiScope* c, tav_GL* gl);

}  // namespace tav_scene

extern "C" void tav_Scene_deleteTiles(tavrel_VeltiScope* c);
