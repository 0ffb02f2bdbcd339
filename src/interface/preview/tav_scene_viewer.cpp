// The viewer scene: a stored panorama (its postview tiles) or the frames of a
// capture drawn on the inside of a sphere, steered by drag, angles or the base
// view; and the renderers' hooks into the context's lifecycle.
#include "foundation/tav_raw_double.h"
#include "interface/preview/tav_scene_internal.h"

using namespace tav_if;
using namespace tav_scene;

namespace {

constexpr int32_t kTileFloats = 3 * TAV_SCENE_TILE_VERTICES;

// Makes room for n floats of vertices (kept when large enough).
bool reserveVertices(tavrel_VeltiScope* c, int32_t n) {
  tav_SceneState& s = c->scene;
  if (s.viewer_vertices && s.viewer_capacity >= n) return true;
  tav_Heap2_free(&c->env, s.viewer_vertices);
  s.viewer_capacity = 0;
  s.viewer_vertices = n > 0 ? static_cast<float*>(tav_Heap2_malloc(&c->env, (uint32_t)n * sizeof(float))) : nullptr;
  if (!s.viewer_vertices) return false;
  s.viewer_capacity = n;
  return true;
}

bool buildTexcoords(tavrel_VeltiScope* c) {
  tav_SceneState& s = c->scene;
  if (s.viewer_texcoords) return true;
  s.viewer_texcoords =
      static_cast<float*>(tav_Heap2_malloc(&c->env, 2 * TAV_SCENE_TILE_VERTICES * (uint32_t)sizeof(float)));
  if (!s.viewer_texcoords) return false;
  float* t = s.viewer_texcoords;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const float u0 = j / 4.0f, u1 = (j + 1) / 4.0f, v0 = i / 4.0f, v1 = (i + 1) / 4.0f;
      const float q[12] = {u0, v0, u0, v1, u1, v1, u0, v0, u1, v0, u1, v1};
      for (float x : q) *t++ = x;
    }
  }
  return true;
}

// The 96 vertices of a tile: per sub-quad c0, c1, c3, c0, c2, c3.
void tileVertices(float* out, const tavrel_VeltiScopePostviewTile* t) {
  static const int kOrder[6] = {0, 1, 3, 0, 2, 3};
  for (int q = 0; q < 16; ++q)
    for (int k : kOrder)
      for (int i = 0; i < 3; ++i) *out++ = (float)(t->mesh[q][k][i] * kSphere);
}

void drawTiles(tavrel_VeltiScope* c, tav_GL* gl) {
  auto** tiles = static_cast<tavrel_VeltiScopePostviewTile**>(c->postview_tiles.data);
  const int32_t n = c->postview_tiles.size;
  tav_GLEnable(gl, GL_BLEND);
  tav_GLBlendFunc(gl, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  tav_GLDisable(gl, GL_DEPTH_TEST);
  tav_GLEnableClientState(gl, TAV_GL_VERTEX_ARRAY);
  tav_GLEnableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
  // The vertices follow the tile set of this draw, also after a rebuild with
  // more tiles.
  if (n > 0 && buildTexcoords(c) && reserveVertices(c, n * kTileFloats)) {
    for (int32_t i = 0; i < n; ++i) {
      float* v = c->scene.viewer_vertices + (size_t)i * kTileFloats;
      tileVertices(v, tiles[i]);
      tav_GLBindTexture(gl, GL_TEXTURE_2D, tiles[i]->texture);
      tav_GLVertexPointer(gl, 3, GL_FLOAT, 0, v);
      tav_GLTexCoordPointer(gl, 2, GL_FLOAT, 0, c->scene.viewer_texcoords);
      tav_GLDrawArrays(gl, GL_TRIANGLES, 0, TAV_SCENE_TILE_VERTICES);
    }
  }
  tav_GLDisableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
  tav_GLDisableClientState(gl, TAV_GL_VERTEX_ARRAY);
  tav_GLDisable(gl, GL_BLEND);
}

// Frames of a capture, placed at their current rotations (recomputed every
// draw, so the re-alignment at end shows).
void drawFrames(tavrel_VeltiScope* c, tav_GL* gl) {
  tav_PreviewState& p = c->preview;
  int32_t n = 0;
  for (int32_t i = 0; i < TAV_IF_MAX_FRAMES; ++i)
    if (c->frame_images[i]) n = i + 1;
  if (n == 0 || !reserveVertices(c, 12 * n)) return;
  double aov = 0.0;
  tav_Panorama4_getAngleOfViewDegree(&c->panorama, &aov);
  double hx, hy;
  tav_Scene_halfExtents(p.preview_image_width, p.preview_image_height, aov, kPi7, &hx, &hy);
  uint8_t placed[TAV_IF_MAX_FRAMES] = {};
  for (int32_t i = 0; i < n; ++i) {
    if (!p.frame_used[i] || !p.frame_uploaded[i]) continue;
    if (tav_failed(tav_Panorama4_getRotationMatrix(&c->panorama, c->scene.frame_rotation, i, 0))) continue;
    quad(c->scene.viewer_vertices + 12 * i, c->scene.frame_rotation, hx, hy);
    placed[i] = 1;
  }
  tav_GLEnableClientState(gl, TAV_GL_VERTEX_ARRAY);
  tav_GLEnableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) tav_GLDisable(gl, GL_DEPTH_TEST);
    for (int32_t i = 0; i < n; ++i) {
      if (!placed[i] || (pass == 1 && !p.frame_rewritten[i])) continue;
      const float u = p.texture_u_scale[i], v = p.texture_v_scale[i];
      const float uv[8] = {0, 0, 0, v, u, v, u, 0};
      tav_GLBindTexture(gl, GL_TEXTURE_2D, pass == 0 ? p.texture_names[i] : p.rewritten_texture_names[i]);
      tav_GLVertexPointer(gl, 3, GL_FLOAT, 0, c->scene.viewer_vertices + 12 * i);
      tav_GLTexCoordPointer(gl, 2, GL_FLOAT, 0, uv);
      tav_GLDrawArrays(gl, GL_TRIANGLE_FAN, 0, 4);
    }
  }
  tav_GLDisableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
  tav_GLDisableClientState(gl, TAV_GL_VERTEX_ARRAY);
}

uint32_t renderChecked(tavrel_VeltiScopeHandle handle, const tavrel_VeltiScopePostViewParam* p, int32_t mode,
                       int32_t background) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !p) return TAV_E_INVALID_ARG;
  if (!(c->state & (TAV_IF_STATE_ATTACHED | TAV_IF_STATE_TILES)) || c->render_mode != 1) return TAV_E_INVALID_STATE;
  if (!tav_GL_canDraw(glOf(c))) return TAV_E_INVALID_STATE;  // as the live preview: nothing could be drawn
  return _tavrel_VeltiScope_renderPostviewScene(handle, p, mode, background);
}

}  // namespace

namespace tav_scene {

void drawPoleCaps(tavrel_VeltiScope* c, tav_GL* gl) {
  const tav_IFPreviewMeshes& m = c->meshes;
  if (!m.pole_caps[0] || !m.pole_caps[1] || m.pole_entry_count <= 0) return;
  float saved[4];
  tav_GLGetFloatv(gl, TAV_GL_CURRENT_COLOR, saved);
  tav_GLColor4f(gl, c->bg_color.R, c->bg_color.G, c->bg_color.B, c->bg_color.A);
  tav_GLEnableClientState(gl, TAV_GL_VERTEX_ARRAY);
  for (float* cap : m.pole_caps) {
    tav_GLVertexPointer(gl, 3, GL_FLOAT, 0, cap);
    tav_GLDrawArrays(gl, GL_TRIANGLE_FAN, 0, 3 * m.pole_entry_count);
  }
  tav_GLDisableClientState(gl, TAV_GL_VERTEX_ARRAY);
  tav_GLColor4f(gl, saved[0], saved[1], saved[2], saved[3]);
}

}  // namespace tav_scene

extern "C" {

void tav_Scene_init(tavrel_VeltiScope* c) {
  tav_SceneState& s = c->scene;
  s.current_texture_name = s.current_texture_state = 0;
  s.mini_mask_set = 0;
  s.view_orientation = 0.0;
  identity9(s.frame_rotation);
}

void tav_Scene_startOver(tavrel_VeltiScope* c) {
  tav_PreviewState& p = c->preview;
  // Second textures of the last capture would be drawn over the new frames.
  for (int32_t i = 0; i < TAV_PREVIEW_FRAMES; ++i) {
    if (p.frame_rewritten[i] && p.texture_name_count < (int32_t)(sizeof p.pending_names / sizeof(uint32_t)))
      p.pending_names[p.texture_name_count++] = p.rewritten_texture_names[i];
    p.frame_rewritten[i] = 0;
    p.rewritten_texture_names[i] = 0;
  }
  c->scene.mini_mask_set = 0;
  c->scene.view_orientation = 0.0;
}

void tav_Scene_release(tavrel_VeltiScope* c) {
  tav_Scene_deleteTiles(c);
  tav_SceneState& s = c->scene;
  if (c->preview.gl_built && s.current_texture_state != 0)
    tav_GLDeleteTextures(&c->preview.gl, 1, &s.current_texture_name);
  s.current_texture_state = 0;
  tav_Heap2_free(&c->env, s.viewer_vertices);
  tav_Heap2_free(&c->env, s.viewer_texcoords);
  s.viewer_vertices = s.viewer_texcoords = nullptr;
  s.viewer_capacity = 0;
}

uint32_t _tavrel_VeltiScope_renderPostviewScene(tavrel_VeltiScopeHandle handle, const tavrel_VeltiScopePostViewParam* p,
                                                int32_t viewMode, int32_t background) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !p) return TAV_E_INVALID_ARG;
  tav_GL* gl = glOf(c);
  const Viewport vp = readViewport(gl);
  const double vw = vp.w, vh = vp.h;
  const double fovy = tav_Scene_fovy(vw, vh, c->angle_fov), aspect = vh != 0.0 ? vw / vh : 1.0;
  tav_GLClearColor(gl, c->bg_color.R, c->bg_color.G, c->bg_color.B, c->bg_color.A);
  tav_GLClear(gl, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  tav_GLLoadIdentity(gl);
  const double limit = tav_Scene_pitchLimit(c->scroll_limit_type, c->max_angle_fov, fovy, p->scale);
  const double sc = tav_Scene_clampScale(p->scale);
  c->viewer_scale[1] = sc;
  const double fovyS = fovy / sc;
  double& yaw = c->viewer_x_rotate[1];
  double pitch;
  const double toRad = kPi / 180.0;
  if (viewMode == 1) {
    yaw += p->x_rotate * toRad * fovyS * aspect * 1.3;
    pitch = c->viewer_y_rotate[1] + p->y_rotate * toRad * fovyS * 1.3;
  } else if (viewMode == 2) {
    yaw += p->x_rotate * toRad;
    pitch = c->viewer_y_rotate[1] + p->y_rotate * toRad;
  } else {
    yaw = c->viewer_x_rotate[0] + p->x_rotate * toRad;
    pitch = c->viewer_y_rotate[0] + p->y_rotate * toRad;
  }
  c->viewer_y_rotate[1] = pitch > limit ? limit : pitch < -limit ? -limit : pitch;
  double V[9];
  _tavrel_VeltiScope_rotationFromEuler(V, yaw, c->viewer_y_rotate[1], c->scene.view_orientation);
  if (background) {
    const tav_PreviewCamera cam{fovyS, aspect, kNear, kFar, V};
    _tavrel_VeltiScope_drawBackgroundSphere(&c->preview, background, &cam);
  }
  tav_GLLoadIdentity(gl);
  tav_Scene_polePositions(vw, vh, fovyS, c->viewer_y_rotate[1], c->pole_display_position,
                          c->pole_display_position + 2);
  double refT[9], S[9], E[3], U[3];
  transpose9(refT, c->preview.reference_rotation);
  _tavrel_VeltiScope_multMatrix3(S, refT, V);
  copy9(c->preview.device_rotation, S);
  tav_GLPerspective(gl, fovyS, aspect, kNear, kFar);
  axesOf(S, E, U);
  lookAlong(gl, E, U);
  tav_GLDisable(gl, GL_DEPTH_TEST);
  tav_GLDisable(gl, GL_CULL_FACE);
  tav_GLEnable(gl, TAV_GL_TEXTURE_2D);
  tav_GLEnable(gl, GL_DEPTH_TEST);
  if (c->state & TAV_IF_STATE_TILES) {
    drawTiles(c, gl);
  } else {
    drawFrames(c, gl);
  }
  if (c->mask_poles) {
    tav_GLPerspective(gl, fovyS, aspect, kNear, kFar);
    axesOf(V, E, U);
    lookAlong(gl, E, U);
    tav_GLDisable(gl, TAV_GL_TEXTURE_2D);
    tav_GLDisable(gl, GL_DEPTH_TEST);
    tav_GLRotatef(gl, (float)(-c->scene.view_orientation * 180.0 / kPi), 0.0f, 0.0f, -1.0f);
    drawPoleCaps(c, gl);
  }
  tav_GLDisable(gl, GL_DEPTH_TEST);
  tav_GLDisable(gl, GL_CULL_FACE);
  tav_GLDisable(gl, TAV_GL_TEXTURE_2D);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_renderPostview(tavrel_VeltiScopeHandle handle, const tavrel_VeltiScopePostViewParam* p,
                                          int32_t background) {
  return renderChecked(handle, p, 1, background);
}

uint32_t tavrel_VeltiScope_renderPostviewAngle(tavrel_VeltiScopeHandle handle,
                                               const tavrel_VeltiScopePostViewParam* p, int32_t background) {
  return renderChecked(handle, p, 2, background);
}

uint32_t tavrel_VeltiScope_renderPostviewDefault(tavrel_VeltiScopeHandle handle, int32_t background) {
  const tavrel_VeltiScopePostViewParam p{0.0, 0.0, 1.0};
  return renderChecked(handle, &p, 0, background);
}

uint32_t tavrel_VeltiScope_getPostViewParam(tavrel_VeltiScopeHandle handle, tavrel_VeltiScopePostViewParam* view,
                                            tavrel_VeltiScopePostViewParam* base) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !view || !base) return TAV_E_INVALID_ARG;
  if (!(c->state & TAV_IF_STATE_ATTACHED)) return TAV_E_INVALID_STATE;
  tav_Mvec8Real B;
  tav_Mvec8Real_setIdentity(&B);
  tav_Panorama4_calcBaseMvec(&c->panorama, &B);
  double aov = 0.0, a0 = 0.0, a1 = 0.0, a2 = 0.0;
  tav_Panorama4_getAngleOfViewDegree(&c->panorama, &aov);
  tav_Mvec8Real_estimateRotationAngle(&a0, &a1, &a2, &B, c->input_width, c->input_height, aov);
  *base = {a0, c->viewer_y_rotate[0], 1.0};
  *view = {a0 + c->viewer_x_rotate[1] - c->viewer_x_rotate[0], c->viewer_y_rotate[1], c->viewer_scale[1]};
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setPostViewParam(tavrel_VeltiScopeHandle handle, const tavrel_VeltiScopePostViewParam* view,
                                            const tavrel_VeltiScopePostViewParam* base) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !view || !base) return TAV_E_INVALID_ARG;
  if (!(c->state & TAV_IF_STATE_INITIALISED) || c->mode != 1) return TAV_E_INVALID_STATE;
  c->viewer_x_rotate[0] = base->x_rotate;
  c->viewer_y_rotate[0] = base->y_rotate;
  c->viewer_x_rotate[1] = view->x_rotate;
  c->viewer_y_rotate[1] = view->y_rotate;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getPolesDispPosition(tavrel_VeltiScopeHandle handle, int32_t upper[2], int32_t lower[2]) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !upper || !lower) return TAV_E_INVALID_ARG;
  if (!(c->state & TAV_IF_STATE_INITIALISED) || c->mode != 1) return TAV_E_INVALID_STATE;
  upper[0] = c->pole_display_position[0];
  upper[1] = c->pole_display_position[1];
  lower[0] = c->pole_display_position[2];
  lower[1] = c->pole_display_position[3];
  return TAV_OK;
}

}  // extern "C"
