// Background meshes, the background (wire globe or textured sphere with its
// floor square) and the outline of the current frame.
#include <GLES2/gl2.h>

#include "foundation/tav_raw_double.h"
#include "interface/gl/tav_preview.h"
#include "interface/tav_if_matrix.h"

namespace {

// Builds the background geometry once in heap blocks held by the preview state, then draws it on
// demand together with the outline of the current frame, all through the state's GL layer object.
// The mesh builder must have succeeded before the background can show its globe or sphere; the
// drawers only read the vertices. Mesh points come from yaw and pitch angles, outline corners from
// a rotation applied to a plane at distance 1. Both drawers change the shared GL state and put
// back only part of it.
constexpr double kPi = 3.1415926;  // the preview geometry's own value of pi
// Radius of the wire globe. The textured sphere uses 1.2 times this value, 0.02394.
constexpr double kRadius = 0.01995;

// The point of yaw and pitch (degrees) on the preview sphere of radius r.
void spherePoint(float* out, double yawDeg, double pitchDeg, double r) {
  double yaw = yawDeg * kPi / 180.0, pitch = pitchDeg * kPi / 180.0;
  double cp = tav_RawDouble_cos(pitch);
  out[0] = static_cast<float>(r * (-tav_RawDouble_sin(yaw) * cp));
  out[1] = static_cast<float>(r * tav_RawDouble_sin(pitch));
  out[2] = static_cast<float>(r * (tav_RawDouble_cos(yaw) * cp));
}

// 0.019 R (x, y, 1) as f32.
void framePoint(float* out, const double* R, double x, double y) {
  double px, py, pz;
  _tavrel_VeltiScope_multMatVec3(R, x, y, 1.0, &px, &py, &pz);
  out[0] = static_cast<float>(0.019 * px);
  out[1] = static_cast<float>(0.019 * py);
  out[2] = static_cast<float>(0.019 * pz);
}

// Order is (-,-), (-,+), (+,+), (+,-), so consecutive corners are neighbours; the line loop and
// the fans below depend on it. The factor 0.8 shrinks the outline to 80 percent of the frame's
// half extents a and b.
void corners(float (*out)[3], const double* R, double a, double b) {
  framePoint(out[0], R, -0.8 * a, -0.8 * b);
  framePoint(out[1], R, -0.8 * a, 0.8 * b);
  framePoint(out[2], R, 0.8 * a, 0.8 * b);
  framePoint(out[3], R, 0.8 * a, -0.8 * b);
}

}  // namespace

extern "C" {

// Call once per record, since the mesh pointers are overwritten without freeing older blocks. On
// failure, blocks already obtained stay in the record and the counts are not set.
uint32_t tav_PreviewState_buildMeshes(tav_PreviewState* st) {
  if (!st) return TAV_E_INVALID_ARG;
  const uint32_t wireFloats = TAV_PREVIEW_WIRE_CELLS * 4 * 3;
  const uint32_t sphereVertices = TAV_PREVIEW_SPHERE_PAIRS * 2;
  st->wire_grid_vertices = static_cast<float*>(tav_Heap2_malloc(st->heap, wireFloats * 4));
  st->sphere_vertices = static_cast<float*>(tav_Heap2_malloc(st->heap, sphereVertices * 3 * 4));
  st->sphere_texcoords = static_cast<float*>(tav_Heap2_malloc(st->heap, sphereVertices * 2 * 4));
  if (!st->wire_grid_vertices || !st->sphere_vertices || !st->sphere_texcoords) {
    return TAV_E_NO_MEMORY;
  }
  float* w = st->wire_grid_vertices;
  for (int pitch = -90; pitch <= 85; pitch += 5) {
    for (int yaw = 0; yaw <= 355; yaw += 5) {
      spherePoint(w, yaw, pitch, kRadius);
      spherePoint(w + 3, yaw + 5, pitch, kRadius);
      // Each cell holds two separate segments from the same corner, one along the parallel and one
      // up the meridian. The neighbouring cells supply the other two sides, so no edge is stored
      // twice.
      spherePoint(w + 6, yaw, pitch, kRadius);
      spherePoint(w + 9, yaw, pitch + 5, kRadius);
      w += 12;
    }
  }
  st->wire_grid_cell_count = TAV_PREVIEW_WIRE_CELLS;
  float* v = st->sphere_vertices;
  float* t = st->sphere_texcoords;
  for (int pitch = -90; pitch <= 85; pitch += 5) {
    for (int k = 0; k <= 72; ++k) {
      int yaw = 5 * k;
      // At k = 72 the wrap gives exactly the position of k = 0, which closes the seam despite the
      // shortened pi, while the unwrapped yaw gives u = 1 instead of 0. Without that extra pair
      // the last 5 degrees would have no texture.
      spherePoint(v, yaw % 360, pitch, 1.2 * kRadius);
      spherePoint(v + 3, yaw % 360, pitch + 5, 1.2 * kRadius);
      t[0] = t[2] = static_cast<float>(yaw / 360.0);
      t[1] = static_cast<float>((pitch + 90) / 180.0);
      // The upper vertex lies at pitch + 5, hence 95: the band from 85 to 90 degrees runs from v =
      // 175/180 to 1.
      t[3] = static_cast<float>((pitch + 95) / 180.0);
      v += 6;
      t += 4;
    }
  }
  st->sphere_pair_count = TAV_PREVIEW_SPHERE_PAIRS;
  const float r = static_cast<float>(kRadius), y = 0.01197f;
  // Triangle strip order at 0.6 of the globe's radius. Positive y is down here, because the camera
  // below takes negative y as up.
  const float quad[12] = {-r, y, -r, r, y, -r, -r, y, r, r, y, r};
  const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  for (int i = 0; i < 12; ++i) st->overlay_vertices[i] = quad[i];
  for (int i = 0; i < 8; ++i) st->overlay_texcoords[i] = uv[i];
  return TAV_OK;
}

// Mode 0 draws no geometry but still switches texturing and the depth test off. Matrix and line
// width are restored; the depth test stays off.
void _tavrel_VeltiScope_drawBackgroundSphere(tav_PreviewState* st, int32_t mode,
                                             const tav_PreviewCamera* camera) {
  if (!st) return;
  tav_GL* gl = tav_PreviewState_getGL(st);
  float lineWidth = 1.0f;
  tav_GLGetFloatv(gl, GL_LINE_WIDTH, &lineWidth);
  tav_GLPushMatrix(gl);
  if (camera && camera->rotation) {
    // This replaces the current matrix, so it must follow the push and precede the look-at.
    // Without a camera the caller's matrix is used as it stands.
    tav_GLPerspective(gl, camera->fovy, camera->aspect, camera->near, camera->far);
    double f[3], u[3];
    _tavrel_VeltiScope_multMatVec3(camera->rotation, 0, 0, 1, &f[0], &f[1], &f[2]);
    _tavrel_VeltiScope_multMatVec3(camera->rotation, 0, -1, 1, &u[0], &u[1], &u[2]);
    for (int i = 0; i < 3; ++i) {
      f[i] *= 0.019;
      u[i] *= 0.019;
    }
    // The eye sits 0.3 x 0.019 = 0.0057 behind the centre, inside the globe, and looks along the
    // rotated z axis.
    tav_GLLookAt(gl, -0.3 * f[0], -0.3 * f[1], -0.3 * f[2], f[0], f[1], f[2], u[0], u[1], u[2]);
  }
  tav_GLDisable(gl, TAV_GL_TEXTURE_2D);
  tav_GLDisable(gl, GL_DEPTH_TEST);
  if (mode == 1 && st->wire_grid_vertices) {
    const FrameColor& c = st->wire_frame_color;
    tav_GLColor4f(gl, c.R, c.G, c.B, c.A);
    tav_GLLineWidth(gl, c.Width);
    tav_GLEnableClientState(gl, TAV_GL_VERTEX_ARRAY);
    tav_GLVertexPointer(gl, 3, GL_FLOAT, 0, st->wire_grid_vertices);
    tav_GLDrawArrays(gl, GL_LINES, 0, st->wire_grid_cell_count * 4);
    tav_GLDisableClientState(gl, TAV_GL_VERTEX_ARRAY);
    tav_GLColor4f(gl, 1, 1, 1, 1);
  } else if (mode == 2) {
    // Either image may be missing (the application gave none): that part is
    // left out.
    tav_PreviewTexture* sphere = st->textures[17];
    tav_PreviewTexture* floor = st->textures[18];
    tav_GLEnable(gl, TAV_GL_TEXTURE_2D);
    tav_GLEnableClientState(gl, TAV_GL_VERTEX_ARRAY);
    tav_GLEnableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
    tav_GLDisableClientState(gl, TAV_GL_COLOR_ARRAY);
    tav_GLDisable(gl, GL_BLEND);
    tav_GLColor4f(gl, 1, 1, 1, 1);
    if (sphere && st->sphere_vertices) {
      // The upload must come before the bind, because the record may have no GL name until then.
      _tavrel_VeltiScope_uploadTexture(st, sphere);
      tav_GLBindTexture(gl, GL_TEXTURE_2D, sphere->name);
      tav_GLVertexPointer(gl, 3, GL_FLOAT, 0, st->sphere_vertices);
      tav_GLTexCoordPointer(gl, 2, GL_FLOAT, 0, st->sphere_texcoords);
      for (int32_t s = 0; s < TAV_PREVIEW_SPHERE_STRIPS; ++s) {
        // One strip per 5 degree band: 73 pairs make 146 vertices, so band 1 starts at vertex 146.
        // A single draw over all bands would add triangles joining the end of one to the start of
        // the next.
        tav_GLDrawArrays(gl, GL_TRIANGLE_STRIP, s * 146, 146);
      }
    }
    // With the depth test off, drawing order decides what is visible, so the floor is blended over
    // the opaque sphere.
    tav_GLEnable(gl, GL_BLEND);
    tav_GLBlendFunc(gl, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (floor) {
      _tavrel_VeltiScope_uploadTexture(st, floor);
      tav_GLBindTexture(gl, GL_TEXTURE_2D, floor->name);
      tav_GLVertexPointer(gl, 3, GL_FLOAT, 0, st->overlay_vertices);
      tav_GLTexCoordPointer(gl, 2, GL_FLOAT, 0, st->overlay_texcoords);
      tav_GLDrawArrays(gl, GL_TRIANGLE_STRIP, 0, 4);
    }
    tav_GLDisable(gl, GL_BLEND);
    tav_GLDisable(gl, TAV_GL_TEXTURE_2D);
    tav_GLDisableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
    tav_GLDisableClientState(gl, TAV_GL_VERTEX_ARRAY);
    tav_GLDisableClientState(gl, TAV_GL_COLOR_ARRAY);
  }
  tav_GLLineWidth(gl, lineWidth);
  tav_GLPopMatrix(gl);
}

// Uses the current matrix and texturing state as the caller left them. The current colour is
// restored, but blending ends switched off whatever it was before.
void _tavrel_VeltiScope_drawFrameOutline(tav_PreviewState* st, const double* R,
                                         const FrameColor* color) {
  if (!st || !R || !color) return;
  const double W = st->preview_image_width, H = st->preview_image_height;
  const double d = tav_RawDouble_sqrt(W * W + H * H);
  // Rejects an image size that is still zero before the divisions by d and before a GL object is
  // built.
  if (!(d > 0.0)) return;
  tav_GL* gl = tav_PreviewState_getGL(st);
  const double tanH = tav_RawDouble_tan(st->angle_of_view_degree * kPi / 180.0 * 0.5);
  // The angle of view spans the diagonal, so a and b are the half extents at distance 1. For 640 x
  // 480 and 90 degrees, d = 800 and tanH is about 1, giving a = 0.8 and b = 0.6.
  const double a = W * tanH / d, b = H * tanH / d;
  float saved[4];
  tav_GLGetFloatv(gl, TAV_GL_CURRENT_COLOR, saved);
  tav_GLColor4f(gl, color->R, color->G, color->B, color->A);
  tav_GLEnable(gl, GL_BLEND);
  tav_GLBlendFunc(gl, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  tav_GLEnableClientState(gl, TAV_GL_VERTEX_ARRAY);
  float inner[4][3];
  corners(inner, R, a, b);
  // OpenGL ES guarantees only line width 1, so wider outlines are filled as a band that does not
  // depend on the device's limit.
  if (color->Width <= 2.0f) {
    float lineWidth = 1.0f;
    tav_GLGetFloatv(gl, GL_LINE_WIDTH, &lineWidth);
    tav_GLLineWidth(gl, color->Width);
    tav_GLVertexPointer(gl, 3, GL_FLOAT, 0, inner);
    tav_GLDrawArrays(gl, GL_LINE_LOOP, 0, 4);
    tav_GLLineWidth(gl, lineWidth);
  } else {
    // The width counts input image pixels and is added on both sides: W = 640 with width 5 gives
    // 650. After the 0.8 factor the band is 4 pixels wide, lying outside the inner rectangle.
    const float grow = 2.0f * color->Width;
    const double a2 = static_cast<float>(W) + grow, b2 = static_cast<float>(H) + grow;
    float outer[4][3];
    corners(outer, R, a2 * tanH / d, b2 * tanH / d);
    const float(*I)[3] = inner;
    const float(*O)[3] = outer;
    // Four trapezoids meet along the corner diagonals without overlapping, so a translucent colour
    // is not blended twice. All four have the same winding, so face culling treats them alike.
    const float* fans[4][4] = {{O[0], O[1], I[1], I[0]},
                               {O[0], I[0], I[3], O[3]},
                               {I[3], I[2], O[2], O[3]},
                               {I[1], O[1], O[2], I[2]}};
    for (auto& fan : fans) {
      float v[4][3];
      for (int i = 0; i < 4; ++i) {
        // The corners come from two separate arrays, while the vertex pointer needs twelve
        // consecutive floats.
        for (int c = 0; c < 3; ++c) v[i][c] = fan[i][c];
      }
      tav_GLVertexPointer(gl, 3, GL_FLOAT, 0, v);
      tav_GLDrawArrays(gl, GL_TRIANGLE_FAN, 0, 4);
    }
  }
  tav_GLDisable(gl, GL_BLEND);
  tav_GLDisableClientState(gl, TAV_GL_VERTEX_ARRAY);
  tav_GLColor4f(gl, saved[0], saved[1], saved[2], saved[3]);
}

}  // extern "C"
