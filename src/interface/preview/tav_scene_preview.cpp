// The live capture preview: frames on a small sphere seen from inside, the
// current frame with its state-coloured outline, the guide with its ring and
// marks, pole masks and a second view of the whole sphere in the lower left.
#include <initializer_list>

#include "canvas_kernels/tav_panorama4_image_func.h"
#include "foundation/tav_raw_double.h"
#include "image/tav_image_conv.h"
#include "interface/gl/tav_gles.h"
#include "interface/preview/tav_scene_internal.h"
#include "interface/tav_if_raw_image.h"
#include "velti_scope/tav_panorama4_query.h"

using namespace tav_if;
using namespace tav_scene;

namespace {

// Indexed by orientation - 1 for orientations 1 to 3; any other orientation counts as 0 degrees.
constexpr double kOrientation[3] = {90.0, 180.0, 270.0};
constexpr int32_t kStrips = 36, kStripVertices = 146;
// Shift in clip space, handed to GL by secondView and applied by project() when circleMask
// measures the sphere. Both must use the same values, or the mask misses what is drawn.
constexpr float kShift[4] = {-0.43415f, -0.19091f, 0.0f, -0.233f};

const tav_GLESApi& api() { return *tav_GLES_api(); }

// What one call works with.
struct Frame {
  tavrel_VeltiScope* c;
  tavrel_VeltiScopeHandle handle;
  tav_GL* gl;
  // Slot in the frame tables for a frame being registered; negative when the image is merely
  // shown.
  int32_t index;
  double vw, vh;
  int32_t ivw, ivh;
  double fovy, aspect, aov;
  // D is the device rotation after correction, M1 is D with the screen orientation applied, B is
  // the base for background and second view, and Q is the correction that registered frames need
  // as well. viewRotation fills them.
  double D[9], M1[9], B[9], Q[9];
  bool haveQ;
  double E[3], U[3];
  double hx, hy;  // half extents (the frame-extent pi)
  // Stays 0 until textures() has uploaded something; currentImage then draws nothing.
  uint32_t currentTexture;
  // Borrowed: points at the wrapped input or at one of the preview record's buffers, so it must
  // not be used after the wrapped image is detached.
  const tav_Image* source;
  float saved[4];
};

// There is one slot for the saved colour, so save and restore pairs must not be nested.
void saveColor(Frame& f) { tav_GLGetFloatv(f.gl, TAV_GL_CURRENT_COLOR, f.saved); }
void restoreColor(Frame& f) { tav_GLColor4f(f.gl, f.saved[0], f.saved[1], f.saved[2], f.saved[3]); }

// The drawers read the panorama object's state through the preview record.
void syncPreviewInputs(tavrel_VeltiScope* c) {
  tav_PreviewState& p = c->preview;
  double aov = 0.0;
  tav_Panorama4_getAngleOfViewDegree(&c->panorama, &aov);
  p.angle_of_view_degree = aov > 0.0 ? aov : c->input_angle_of_view_degree;
  p.animation_progress = c->animation_progress;
  p.animation_direction = c->animation_direction;
  tav_PreviewGuideGrid& g = p.guide;
  // The grid is emptied first, so each early exit below leaves no rows and the cell drawers have
  // nothing to walk.
  g.rowCount = 0;
  g.targetStates = nullptr;
  g.guideMode = tav_Panorama4_guideMode(&c->panorama);
  // The shooting grid's rows, where the engine has them.
  int32_t rows = 0;
  int32_t pitch[TAV_PREVIEW_GUIDE_ROWS], shots[TAV_PREVIEW_GUIDE_ROWS];
  tav_Panorama4_getGuideGridInfo(&c->panorama, &rows, pitch, shots);
  if (rows <= 0 || rows > TAV_PREVIEW_GUIDE_ROWS) return;
  int32_t total = 0, count = 0, mode = 0;
  for (int32_t r = 0; r < rows; ++r) {
    g.rowPitch[r] = pitch[r];
    g.rowShots[r] = shots[r];
    total += shots[r];
  }
  const int32_t* states = nullptr;
  tav_Panorama4_getGuideGridState(&c->panorama, &states, &count, &mode);
  // The states are read per shot: only a complete table is used.
  if (states && count >= total) {
    g.rowCount = rows;
    // The table is kept by pointer and read later in the same call by forEachCell, one entry per
    // shot in row order.
    g.targetStates = states;
  }
}

// The frame in the preview texture's source form (shrunk and converted).
const tav_Image* sourceForm(tavrel_VeltiScope* c, tav_Image* wrapped) {
  tav_PreviewState& p = c->preview;
  const tav_Image* cur = wrapped;
  if (p.preview_texture_ratio > 1) {
    Panorama4ImageFuncTable table;
    if (tav_failed(tav_Panorama4ImageFunc_getFuncTable(&table, (int32_t)c->format, 0)) || !table.subsampleImage)
      return nullptr;
    tav_Image* shrunk = &p.preview_rgb_shrunk;
    // The shrunk buffer has to be covered by the source: at ratio 4 a source 1920 wide allows at
    // most 480.
    if (shrunk->width * p.preview_texture_ratio > wrapped->width ||
        shrunk->height * p.preview_texture_ratio > wrapped->height || !shrunk->plane0)
      return nullptr;
    if (tav_failed(table.subsampleImage(shrunk, wrapped, p.preview_texture_ratio))) return nullptr;
    cur = shrunk;
  }
  if (c->format != p.preview_texture_format) {
    tav_Image* rgb = &p.preview_rgb;
    // The conversion keeps the size, so the RGB buffer must match the image exactly.
    if (!rgb->plane0 || rgb->width != cur->width || rgb->height != cur->height) return nullptr;
    if (tav_failed(tav_Image_conv_toRgb888(rgb, cur))) return nullptr;
    cur = rgb;
  }
  // The texture holds at most its own size.
  if (cur->width > p.preview_texture_width || cur->height > p.preview_texture_height) return nullptr;
  return cur;
}

// Works on the texture bound at the time, so the caller binds first. Filters belong to the texture
// object and are therefore set for each one.
void uploadSource(tav_GL* gl, const tav_Image* s) {
  tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // RGB rows need not end on a multiple of four bytes: 318 pixels take 954 bytes, which the
  // default alignment would read as 956.
  tav_GLPixelStorei(gl, GL_UNPACK_ALIGNMENT, 1);
  tav_GLTexSubImage2D(gl, GL_TEXTURE_2D, 0, 0, 0, s->width, s->height, GL_RGB, GL_UNSIGNED_BYTE, s->plane0);
}

// Uploads the frame either into the texture of its slot or, when it is merely shown, into the
// shared current texture. The scales and names it records are what registeredFrames and
// currentImage draw with later in the call.
void textures(Frame& f, tav_Image* wrapped) {
  tavrel_VeltiScope* c = f.c;
  tav_PreviewState& p = c->preview;
  tav_SceneState& s = c->scene;
  tav_GL* gl = f.gl;
  // State 0 has no texture, 1 has a name and 2 has storage as well. The two tests follow each
  // other, so a first call goes from 0 to 2 at once.
  if (s.current_texture_state == 0) {
    tav_GLEnable(gl, TAV_GL_TEXTURE_2D);
    tav_GLGenTextures(gl, 1, &s.current_texture_name);
    s.current_texture_state = 1;
  }
  if (s.current_texture_state == 1) {
    tav_GLBindTexture(gl, GL_TEXTURE_2D, s.current_texture_name);
    tav_GLTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGB, p.preview_texture_width, p.preview_texture_height, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, nullptr);
    s.current_texture_state = 2;
  }
  tav_PreviewState_deletePending(&p);
  // Shrinking and converting cost time, so they are done only when the frame is registered or
  // shown.
  if (f.index >= 0 || c->disp_current_image || c->start_flag) f.source = sourceForm(c, wrapped);
  if (!f.source) return;
  if (f.index >= 0) {
    const int32_t i = f.index;
    tav_GLEnable(gl, TAV_GL_TEXTURE_2D);
    // A frame drawn again under its id keeps its texture name.
    if (!p.frame_uploaded[i] || !p.texture_names[i]) tav_GLGenTextures(gl, 1, &p.texture_names[i]);
    tav_GLBindTexture(gl, GL_TEXTURE_2D, p.texture_names[i]);
    tav_GLTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGB, p.preview_texture_width, p.preview_texture_height, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, nullptr);
    uploadSource(gl, f.source);
    // The storage has the full texture size while the image may fill just a part of it: 480 pixels
    // in a texture 512 wide give a scale of 0.9375. Texture coordinates have to be multiplied by
    // it.
    p.texture_u_scale[i] = (float)f.source->width / (float)p.preview_texture_width;
    p.texture_v_scale[i] = (float)f.source->height / (float)p.preview_texture_height;
    p.frame_uploaded[i] = 1;
    // A frame being registered is also drawn from its own texture as the current image, which
    // saves a second upload.
    f.currentTexture = p.texture_names[i];
  } else if (c->disp_current_image || c->start_flag) {
    tav_GLEnable(gl, TAV_GL_TEXTURE_2D);
    tav_GLBindTexture(gl, GL_TEXTURE_2D, s.current_texture_name);
    uploadSource(gl, f.source);
    f.currentTexture = s.current_texture_name;
  }
}

// View rotation, base and camera vectors of this call.
void viewRotation(Frame& f, int32_t orientation) {
  tavrel_VeltiScope* c = f.c;
  double* D = c->preview.device_rotation;
  const double* Ref = c->preview.reference_rotation;
  double Ro[9];
  const double angle = (orientation >= 1 && orientation <= 3) ? kOrientation[orientation - 1] : 0.0;
  _tavrel_VeltiScope_rotationFromAngles(Ro, 0, 0.0, 0.0, angle * kPi / 180.0);
  f.haveQ = false;
  // With start_flag or blank mode set, the stored device rotation is used as it stands, with
  // neither engine rotation nor reference correction.
  if (!c->start_flag && !c->bg_blank_mode) {
    double latest[9];
    if (!tav_failed(tav_Panorama4_getRotationMatrix(&c->panorama, latest, -1, 0))) copy9(D, latest);
    // The first sensor whose matrix is set decides; the break at the end keeps later ones from
    // being applied on top.
    for (int32_t t = 0; t < 3; ++t) {
      if (c->sensor_matrix_set[t] != 1) continue;
      // While status bit 0x8 is set outside replay, the engine's rotation is carried on by the
      // sensor: its matrix at the first such call becomes the base, and the rotation derived from
      // the current matrix and that base is multiplied onto D.
      if (c->replay_mode == 0 && (tav_Panorama4_statusWord(&c->panorama) & 0x8u)) {
        if (!c->sensor_base_set[t]) {
          copy9(c->sensor_base_matrix[t], c->sensor_matrix[t]);
          c->sensor_base_set[t] = 1;
        }
        _tavrel_VeltiScope_sensorToDeviceRotation(c, c->sensor_device_rotation[t], c->sensor_matrix[t],
                                                  c->sensor_base_matrix[t]);
        _tavrel_VeltiScope_multMatrix3InPlace(D, c->sensor_device_rotation[t]);
      } else {
        // Dropping the base makes the next period with the bit set start from a fresh sensor
        // matrix.
        c->sensor_base_set[t] = 0;
      }
      break;
    }
    // Modes 0 and 2 show the scene turned by the reference rotation. Q = D D0t, which for a proper
    // rotation D0 is the reference itself; frameRotation applies it so that registered frames turn
    // together with the device.
    if (c->fix_current_image == 0 || c->fix_current_image == 2) {
      double D0[9], D0t[9];
      // D is both a factor and the result of the next product, so the old value is kept aside; Q
      // needs it too.
      copy9(D0, D);
      _tavrel_VeltiScope_multMatrix3(D, Ref, D0);
      transpose9(D0t, D0);
      _tavrel_VeltiScope_multMatrix3(f.Q, D, D0t);
      f.haveQ = true;
    }
  }
  copy9(f.D, D);
  _tavrel_VeltiScope_multMatrix3(f.M1, D, Ro);
  // Without start_flag and blank mode the base is the reference rotation; otherwise it is the
  // identity.
  if (c->start_flag || c->bg_blank_mode) {
    identity9(f.B);
  } else {
    copy9(f.B, Ref);
  }
  // Mode 1 locks the camera to the device, including pitch and screen orientation, and needs none
  // of the steps below.
  if (c->fix_current_image == 1) {
    axesOf(f.M1, f.E, f.U);
    return;
  }
  double Dt[9], yaw, pitch, roll, V0[9], V[9];
  transpose9(Dt, D);
  anglesOfRotation(c, Dt, &yaw, &pitch, &roll);
  // The pitch is replaced by 0, so the camera follows the device's yaw and roll but stays level
  // while the frame moves up and down in the picture.
  _tavrel_VeltiScope_rotationFromAngles(V0, 1, yaw, 0.0, roll);
  _tavrel_VeltiScope_multMatrix3(V, V0, Ro);
  axesOf(V, f.E, f.U);
  if (c->fix_current_image != 2) return;
  double Ed[3], Ud[3];
  axesOf(D, Ed, Ud);
  const double len = tav_RawDouble_sqrt(Ed[0] * Ed[0] + Ed[1] * Ed[1] + Ed[2] * Ed[2]);
  // The slightly short value of pi can carry the result just past 90 degrees; the two lines after
  // it fold that back.
  double p = tav_RawDouble_asin(Ed[1] / len) * 180.0 / 3.14159265;
  if (p > 90.0) p = 180.0 - p;
  if (p < -90.0) p = -180.0 - p;
  const double ar = (double)c->input_width / (double)c->input_height;
  // Vertical share of the diagonal angle: a 4:3 input at 60 degrees gives 60 / (5 / 3) = 36.
  const double v = tav_RawDouble_sqrt(f.aov * f.aov / (ar * ar + 1.0));
  // Pitch from which the camera starts to follow the device: fovy 54 and v = 36 give (81 - 36) / 2
  // = 22.5 degrees.
  const double T = (1.5 * f.fovy - v) * 0.5, ap = p < 0 ? -p : p;
  if (ap > T) {
    // Grows from 0 at T to about 1 at 90 degrees along a quarter sine. With T = 22.5 a pitch of
    // 56.25 is halfway and gives about 0.71, so the camera is already nearer the device than the
    // level view.
    const double s = tav_RawDouble_sin((ap - T) / (90.0 - T) * 3.1415 * 0.5);
    for (int i = 0; i < 3; ++i) {
      f.E[i] += (Ed[i] - f.E[i]) * s;
      f.U[i] += (Ud[i] - f.U[i]) * s;
    }
  }
}

void mainCamera(Frame& f, double nearPlane) {
  tav_GLPerspective(f.gl, f.fovy, f.aspect, nearPlane, kFar);
  lookAlong(f.gl, f.E, f.U);
}

// Takes four corners in order around the quad, as quad() writes them. The vertex array has to be
// enabled by the caller.
void drawQuad(tav_GL* gl, const float* v) {
  tav_GLVertexPointer(gl, 3, GL_FLOAT, 0, v);
  tav_GLDrawArrays(gl, GL_TRIANGLE_FAN, 0, 4);
}

// Rotation of a registered frame as drawn in this call; false when unknown.
uint32_t frameRotation(Frame& f, int32_t id, double* F) {
  const uint32_t st = tav_Panorama4_getRotationMatrix(&f.c->panorama, F, id, 0);
  if (!tav_failed(st) && f.haveQ) {
    double t[9];
    _tavrel_VeltiScope_multMatrix3(t, f.Q, F);
    copy9(F, t);
  }
  return st;
}

bool takesPart(const tav_PreviewState& p, int32_t i) { return p.frame_used[i] == 1 && p.frame_uploaded[i] == 1; }

// Runs in two passes, all borders first and then all images. Depth testing is off here, so a
// single pass would let the border of a later frame cover the picture of an earlier one.
void registeredFrames(Frame& f) {
  tavrel_VeltiScope* c = f.c;
  tav_PreviewState& p = c->preview;
  tav_GL* gl = f.gl;
  const FrameColor& rc = c->colors[TAV_IF_COLOR_REGISTERED];
  // The border stands out by Width preview pixels: the same tangent over the
  // unenlarged diagonal.
  const double W = p.preview_image_width, H = p.preview_image_height;
  const double diag = tav_RawDouble_sqrt(W * W + H * H);
  const double tanD = diag > 0 ? tav_RawDouble_tan(f.aov * kPi7 / 180.0 * 0.5) / diag : 0.0;
  // For a width of 640 and a border of 4 the quad is 648 / 640 = 1.0125 times as wide as the image
  // quad drawn over it, and the rim that remains visible is the border.
  const double hxw = (W + 2.0 * rc.Width) * tanD, hyw = (H + 2.0 * rc.Width) * tanD;
  double F[9];
  float v[12];
  saveColor(f);
  tav_GLColor4f(gl, rc.R, rc.G, rc.B, rc.A);
  tav_GLEnable(gl, GL_BLEND);
  tav_GLBlendFunc(gl, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  tav_GLEnableClientState(gl, TAV_GL_VERTEX_ARRAY);
  for (int32_t i = 0; i < TAV_IF_MAX_FRAMES; ++i) {
    if (!takesPart(p, i) || frameRotation(f, i, F) == TAV_E_NOT_FOUND) continue;
    quad(v, F, 0.8 * hxw, 0.8 * hyw);
    drawQuad(gl, v);
  }
  tav_GLDisableClientState(gl, TAV_GL_VERTEX_ARRAY);
  restoreColor(f);
  tav_GLDisable(gl, GL_BLEND);

  tav_GLEnable(gl, TAV_GL_TEXTURE_2D);
  saveColor(f);
  const bool feather = c->alpha_blending_image_frame != 0;
  for (int32_t i = 0; i < TAV_IF_MAX_FRAMES; ++i) {
    if (!takesPart(p, i)) continue;
    // The frame is gone from the panorama: its texture is deleted and both entries are cleared, so
    // takesPart skips the slot and textures() makes a new name if the id comes back.
    if (frameRotation(f, i, F) == TAV_E_NOT_FOUND) {
      tav_GLDeleteTextures(gl, 1, &p.texture_names[i]);
      p.texture_names[i] = 0;
      p.frame_uploaded[i] = 0;
      continue;
    }
    const float u = p.texture_u_scale[i], w = p.texture_v_scale[i];
    // Same corner order as quad(). For an image that fills its texture, 0.1 to 0.9 leaves out a
    // tenth at each edge, which fits the factor 0.8 on the quad's extents.
    const float uv[8] = {0.1f, 0.1f, 0.1f, 0.9f * w, 0.9f * u, 0.9f * w, 0.9f * u, 0.1f};
    quad(v, F, 0.8 * f.hx, 0.8 * f.hy);
    tav_GLBindTexture(gl, GL_TEXTURE_2D, p.texture_names[i]);
    tav_GLEnableClientState(gl, TAV_GL_VERTEX_ARRAY);
    tav_GLEnableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
    if (!feather) {
      tav_GLTexCoordPointer(gl, 2, GL_FLOAT, 0, uv);
      drawQuad(gl, v);
    } else {
      // Inner corners 5 % towards the opposite corner.
      float iv[12], iuv[8];
      for (int k = 0; k < 4; ++k) {
        // Two steps on in the corner order is the diagonally opposite corner.
        const int o = (k + 2) % 4;
        for (int j = 0; j < 3; ++j) iv[3 * k + j] = 0.95f * v[3 * k + j] + 0.05f * v[3 * o + j];
        for (int j = 0; j < 2; ++j) iuv[2 * k + j] = 0.95f * uv[2 * k + j] + 0.05f * uv[2 * o + j];
      }
      tav_GLEnableClientState(gl, TAV_GL_COLOR_ARRAY);
      // The colour array stays enabled for the strips as well, so the inner part needs opaque
      // white of its own.
      static const uint8_t kOpaque[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                          255, 255, 255, 255, 255, 255, 255, 255};
      // Positions and texture coordinates are reordered together, so the picture is not mirrored.
      // The direction of the fan turns round, which is harmless while face culling is off.
      static const int kInner[4] = {0, 3, 2, 1};
      float fv[12], fuv[8];
      for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 3; ++j) fv[3 * k + j] = iv[3 * kInner[k] + j];
        for (int j = 0; j < 2; ++j) fuv[2 * k + j] = iuv[2 * kInner[k] + j];
      }
      tav_GLColorPointer(gl, 4, GL_UNSIGNED_BYTE, 0, kOpaque);
      tav_GLTexCoordPointer(gl, 2, GL_FLOAT, 0, fuv);
      drawQuad(gl, fv);
      tav_GLEnable(gl, GL_BLEND);
      tav_GLBlendFunc(gl, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // The blended rim leaves the depth buffer alone; writing is switched on again after the last
      // strip.
      tav_GLDepthMask(gl, GL_FALSE);
      // Strips (O1, O2, I2, I1), (O1, I1, I4, O4), (I4, I3, O3, O4), (I2, O2, O3, I3):
      // outer corners are 0..3, inner 4..7.
      static const int kStripsOf[4][4] = {{0, 1, 5, 4}, {0, 4, 7, 3}, {7, 6, 2, 3}, {5, 1, 2, 6}};
      for (const auto& s : kStripsOf) {
        uint8_t col[16];
        for (int k = 0; k < 4; ++k) {
          const bool outer = s[k] < 4;
          const float* pv = outer ? v + 3 * s[k] : iv + 3 * (s[k] - 4);
          const float* pt = outer ? uv + 2 * s[k] : iuv + 2 * (s[k] - 4);
          for (int j = 0; j < 3; ++j) fv[3 * k + j] = pv[j];
          for (int j = 0; j < 2; ++j) fuv[2 * k + j] = pt[j];
          col[4 * k] = col[4 * k + 1] = col[4 * k + 2] = 255;
          // Alpha runs from 250 at the inner edge to 10 at the outer one, so neighbouring frames
          // melt into each other instead of meeting at a hard edge.
          col[4 * k + 3] = outer ? 10 : 250;
        }
        tav_GLColorPointer(gl, 4, GL_UNSIGNED_BYTE, 0, col);
        tav_GLTexCoordPointer(gl, 2, GL_FLOAT, 0, fuv);
        drawQuad(gl, fv);
      }
      tav_GLDepthMask(gl, GL_TRUE);
      tav_GLDisable(gl, GL_BLEND);
      tav_GLDisableClientState(gl, TAV_GL_COLOR_ARRAY);
    }
    tav_GLDisableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
    tav_GLDisableClientState(gl, TAV_GL_VERTEX_ARRAY);
  }
  restoreColor(f);
  // The drawers called after this one start with depth test, culling and texturing off.
  tav_GLDisable(gl, GL_DEPTH_TEST);
  tav_GLDisable(gl, GL_CULL_FACE);
  tav_GLDisable(gl, TAV_GL_TEXTURE_2D);
}

// The uniform goes to the program in use, so gl->program has to be the current one; without a
// program nothing is set.
void setAmbient(tav_GL* gl, float r, float g, float b, float a) {
  if (!gl->program) return;
  api().glUniform4f(api().glGetUniformLocation(gl->program, "material.ambient_color"), r, g, b, a);
}

// Projects p with the column-major matrix m; NDC into out, false behind the eye.
bool project(const float* m, const float* p, const float* shift, double* out) {
  double clip[4];
  for (int r = 0; r < 4; ++r) clip[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
  const double w = clip[3] + (shift ? shift[3] * clip[3] : 0.0);
  // With w at 0 the division has no result, so the point is dropped.
  if (w == 0.0) return false;
  for (int i = 0; i < 3; ++i) out[i] = (clip[i] + (shift ? shift[i] * clip[3] : 0.0)) / w;
  return true;
}

// Reads the current matrix, so secondView must have set its camera and scale before the call. The
// measured circle is kept in the scene state and reused while the viewport size stays the same.
void circleMask(Frame& f) {
  tav_SceneState& s = f.c->scene;
  const float* v = f.c->meshes.inner_sphere_vertices;
  // Measured again whenever the viewport differs from the one it was made for.
  if (!s.mini_mask_set || s.mini_mask_vw != f.ivw || s.mini_mask_vh != f.ivh) {
    // The bounds start inside out, so the first projected point replaces them all.
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (int32_t k = 0; k < kStrips * kStripVertices; ++k) {
      double n[3];
      if (!project(f.gl->matrix, v + 3 * k, kShift, n)) continue;
      for (int i = 0; i < 2; ++i) {
        lo[i] = n[i] < lo[i] ? n[i] : lo[i];
        hi[i] = n[i] > hi[i] ? n[i] : hi[i];
      }
    }
    tav_Scene_circleMask(f.vw, f.vh, lo[0], hi[0], lo[1], hi[1], &s.mini_mask_centre_x, &s.mini_mask_centre_y,
                         &s.mini_mask_radius);
    s.mini_mask_set = 1;
    s.mini_mask_vw = f.ivw;
    s.mini_mask_vh = f.ivh;
  }
  // The circle is cut 5 % inside the measured outline.
  tav_GLPanoEnableCircleMask(f.gl, s.mini_mask_centre_x, s.mini_mask_centre_y, 0.95 * s.mini_mask_radius);
}

// Draws just where the stencil holds 1, which is where the sphere strips of secondView have marked
// it; those must come first. It also switches colour and depth writing back on, which the cells
// and borders drawn next depend on.
void globe(Frame& f) {
  tavrel_VeltiScope* c = f.c;
  tav_GL* gl = f.gl;
  tav_GLColorMask(gl, 1, 1, 1, 1);
  tav_GLDepthMask(gl, GL_TRUE);
  tav_GLStencilOp(gl, GL_KEEP, GL_KEEP, GL_KEEP);
  tav_GLStencilFunc(gl, GL_EQUAL, 1, 0xFFFFFFFFu);
  // These two flags stay set through the cell fills; shotCells puts them back to 0 when it is
  // done.
  gl->flag[1] = 2;
  gl->flag[3] = 1;
  tav_GL_uploadFlags(gl);
  setAmbient(gl, 0.7059f, 0.7059f, 0.7059f, 1.0f);
  // Nine floats per face for GL and nine doubles per face as scratch space. If either allocation
  // fails, the globe is left out and the rest of the view is still drawn.
  auto* verts = static_cast<float*>(tav_Heap2_malloc(&c->env, 3 * 3 * TAV_SCENE_GLOBE_FACES * sizeof(float)));
  auto* faces = static_cast<double*>(tav_Heap2_malloc(&c->env, 9 * TAV_SCENE_GLOBE_FACES * sizeof(double)));
  if (verts && faces) {
    tav_Scene_buildGlobe(verts, faces);
    api().glDisable(GL_DEPTH_TEST);
    tav_GLVertexPointer(gl, 3, GL_FLOAT, 0, verts);
    tav_GLDrawArrays(gl, GL_TRIANGLES, 0, 3 * TAV_SCENE_GLOBE_FACES);
  }
  tav_Heap2_free(&c->env, faces);
  tav_Heap2_free(&c->env, verts);
}

// Row boundaries of the grid in radians.
void rowBounds(const tav_PreviewGuideGrid& g, int32_t r, double* p0, double* p1) {
  auto bound = [&](int32_t i) -> double {
    if (i <= 0) return -90.0 * 32768;
    if (i >= g.rowCount) return 90.0 * 32768;
    // Degrees in units of 1 / 32768: half the sum times 32768 is the sum times 16384. The divisor
    // below is 180 * 32768.
    return (double)(g.rowPitch[i - 1] + g.rowPitch[i]) * 16384.0;
  };
  *p0 = bound(r) * kPi / 5898240.0;
  *p1 = bound(r + 1) * kPi / 5898240.0;
}

void spherePt(float* out, double yaw, double pitch) {
  double x, y, z;
  _tavrel_VeltiScope_spherePoint(&x, &y, &z, yaw, pitch);
  out[0] = (float)x;
  out[1] = (float)y;
  out[2] = (float)z;
}

struct Cell {
  double y0, y1, p0, p1;
  // Number of steps the cell is cut into, so that flat pieces follow the sphere.
  int32_t nLat, nLon;
  bool polarRow;  // a row of one shot
};

// Calls fn once per shot, row by row. The index runs on across rows, because the state table is
// one flat list of all shots.
template <class Fn>
void forEachCell(const tav_PreviewGuideGrid& g, double yaw0, Fn fn) {
  constexpr double kTen = 10.0 * kPi / 180.0;
  int32_t index = 0;
  for (int32_t r = 0; r < g.rowCount; ++r) {
    const int32_t n = g.rowShots[r];
    Cell cell;
    rowBounds(g, r, &cell.p0, &cell.p1);
    // Keeps each step below 10 degrees and gives at least two: 45 degrees make 4 + 2 = 6 steps of
    // 7.5.
    cell.nLat = (int32_t)((cell.p1 - cell.p0) / kTen) + 2;
    cell.polarRow = n == 1;
    for (int32_t j = 0; j < n; ++j, ++index) {
      // Shot j sits in the middle of its cell: with 8 shots the first one covers 22.5 degrees to
      // either side of yaw0.
      cell.y0 = yaw0 + (j - 0.5) * 2 * kPi / n;
      cell.y1 = yaw0 + (j + 0.5) * 2 * kPi / n;
      cell.nLon = (int32_t)((cell.y1 - cell.y0) / kTen) + 2;
      fn(cell, g.targetStates ? g.targetStates[index] : 0);
    }
  }
}

// Fills the cells whose state is 3 and leaves the others open. At the end it sets up blending,
// culling and texture coordinates for cellBorders, which has to follow directly.
void shotCells(Frame& f) {
  tavrel_VeltiScope* c = f.c;
  tav_GL* gl = f.gl;
  setAmbient(gl, 0.8f, 0.8f, 1.0f, 0.0f);
  tav_GLDisable(gl, GL_CULL_FACE);
  const double* Ref = c->preview.reference_rotation;
  // Heading of the reference rotation, so the grid turns with it. cellBorders derives the same
  // angle; if they differed, fills and outlines would come apart.
  const double yaw0 = tav_RawDouble_atan2(-Ref[2], Ref[8]);
  static const uint8_t kColor[16] = {0, 252, 255, 204, 0, 252, 255, 204, 0, 252, 255, 204, 0, 252, 255, 204};
  forEachCell(c->preview.guide, yaw0, [&](const Cell& cell, int32_t state) {
    if (state != 3) return;
    tav_GLEnableClientState(gl, TAV_GL_COLOR_ARRAY);
    tav_GLColorPointer(gl, 4, GL_UNSIGNED_BYTE, 0, kColor);
    const double dy = (cell.y1 - cell.y0) / cell.nLon, dp = (cell.p1 - cell.p0) / cell.nLat;
    for (int32_t a = 0; a < cell.nLon; ++a) {
      for (int32_t b = 0; b < cell.nLat; ++b) {
        const double ya = cell.y0 + a * dy, yb = ya + dy, pa = cell.p0 + b * dp, pb = pa + dp;
        float v[12];
        spherePt(v, ya, pa);
        spherePt(v + 3, yb, pa);
        spherePt(v + 6, yb, pb);
        spherePt(v + 9, ya, pb);
        drawQuad(gl, v);
      }
    }
    tav_GLDisableClientState(gl, TAV_GL_COLOR_ARRAY);
  });
  // The borders are textured lines, so the flags set in globe() go back to 0 before they are
  // drawn.
  gl->flag[1] = 0;
  gl->flag[3] = 0;
  tav_GL_uploadFlags(gl);
  tav_GLEnable(gl, GL_CULL_FACE);
  tav_GLEnable(gl, GL_BLEND);
  tav_GLBlendFunc(gl, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  tav_GLEnable(gl, TAV_GL_TEXTURE_2D);
  tav_GLEnableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
}

// One border segment from a to b (sphere points), as a widened quad in NDC.
void segment(tav_GL* gl, const float* m, const float* a, const float* b, double w2, double h2) {
  double s[3], e[3];
  if (!project(m, a, nullptr, s) || !project(m, b, nullptr, e)) return;
  const double ex = e[0] - s[0], ey = e[1] - s[1], L = tav_RawDouble_sqrt(ex * ex + ey * ey);
  // A segment with no length has no direction to widen; the negated test catches NaN too.
  if (!(L > 0.0)) return;
  // Offset to the side: for a horizontal segment 3.5 / h2 in NDC, which is 1.75 pixels before the
  // shift is applied. NDC is twice the viewport size, hence the odd-looking factor.
  const double nx = 3.5 / L * (-ey / w2), ny = 3.5 / L * (ex / h2);
  // Lengthens both ends by about a quarter pixel, which closes the gaps between neighbouring
  // segments.
  const double lx = 0.5 / L * (ex / w2), ly = 0.5 / L * (ey / h2);
  // Counter-clockwise in device coordinates whatever the direction, so the
  // culling of back faces keeps every segment.
  const float v[12] = {(float)(s[0] - nx - lx), (float)(s[1] - ny - ly), (float)s[2],
                       (float)(e[0] - nx + lx), (float)(e[1] - ny + ly), (float)e[2],
                       (float)(e[0] + nx + lx), (float)(e[1] + ny + ly), (float)e[2],
                       (float)(s[0] + nx - lx), (float)(s[1] + ny - ly), (float)s[2]};
  // The first coordinate runs across the line, not along it, so the opacity profile of
  // tav_Scene_borderAlpha gives a solid middle and soft edges.
  static const float kUv[8] = {0.0f, 0.5f, 0.0f, 0.5f, 0.9f, 0.5f, 0.9f, 0.5f};
  tav_GLTexCoordPointer(gl, 2, GL_FLOAT, 0, kUv);
  drawQuad(gl, v);
}

// Draws the grid lines as quads of constant width on screen, whatever the distance or slope. The
// line texture is built for this call and deleted at its end.
void cellBorders(Frame& f) {
  tav_GL* gl = f.gl;
  uint8_t texels[4 * TAV_SCENE_LINE_TEXELS * 4];
  // The four rows are identical; the lines sample the middle of them.
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t i = 0; i < TAV_SCENE_LINE_TEXELS; ++i) {
      uint8_t* t = texels + 4 * (row * TAV_SCENE_LINE_TEXELS + i);
      const bool on = i <= 115.2;
      t[0] = t[1] = t[2] = on ? 128 : 0;
      t[3] = tav_Scene_borderAlpha(i);
    }
  }
  uint32_t name = 0;
  tav_GLGenTextures(gl, 1, &name);
  tav_GLBindTexture(gl, GL_TEXTURE_2D, name);
  tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  tav_GLPixelStorei(gl, GL_UNPACK_ALIGNMENT, 1);
  tav_GLTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA, TAV_SCENE_LINE_TEXELS, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  float m[16];
  // Saved before the identity is loaded, as segment() still needs the camera to project with.
  for (int i = 0; i < 16; ++i) m[i] = gl->matrix[i];
  tav_GLPushMatrix(gl);
  tav_GLLoadIdentity(gl);
  // At this point the viewport is the small one of the second view, so line widths are in its
  // pixels.
  const Viewport vp2 = readViewport(gl);
  const double w2 = vp2.w, h2 = vp2.h;
  const double* Ref = f.c->preview.reference_rotation;
  const double yaw0 = tav_RawDouble_atan2(-Ref[2], Ref[8]);
  // Row bounds come from a rounded product with pi, so a bound at the pole is compared with a
  // small tolerance.
  constexpr double kPoleEps = 1e-8;
  forEachCell(f.c->preview.guide, yaw0, [&](const Cell& cell, int32_t) {
    const bool upperPole = cell.polarRow && cell.p1 >= kPi / 2 - kPoleEps;
    const bool lowerPole = cell.polarRow && cell.p0 <= -kPi / 2 + kPoleEps;
    // A row of one shot that reaches a pole is a cap going all the way round. It has no sides, and
    // its edge at the pole shrinks to a point, so what remains is the circle at its other edge.
    const bool sides = !(upperPole || lowerPole);
    float a[3], b[3];
    const double dp = (cell.p1 - cell.p0) / cell.nLat, dy = (cell.y1 - cell.y0) / cell.nLon;
    if (sides) {
      for (double yaw : {cell.y0, cell.y1}) {
        for (int32_t k = 0; k < cell.nLat; ++k) {
          spherePt(a, yaw, cell.p0 + k * dp);
          spherePt(b, yaw, cell.p0 + (k + 1) * dp);
          segment(gl, m, a, b, w2, h2);
        }
      }
    }
    for (int edge = 0; edge < 2; ++edge) {
      if ((edge == 0 && lowerPole) || (edge == 1 && upperPole)) continue;
      const double pitch = edge == 0 ? cell.p0 : cell.p1;
      for (int32_t k = 0; k < cell.nLon; ++k) {
        spherePt(a, cell.y0 + k * dy, pitch);
        spherePt(b, cell.y0 + (k + 1) * dy, pitch);
        segment(gl, m, a, b, w2, h2);
      }
    }
  });
  tav_GLPopMatrix(gl);
  tav_GLDeleteTextures(gl, 1, &name);
  tav_GL_uploadFlags(gl);
}

// The order matters: the sphere strips mark the stencil, the globe is painted inside that mark,
// then come the filled cells and last their borders. All of them share the matrix set up here.
void secondView(Frame& f) {
  tavrel_VeltiScope* c = f.c;
  tav_GL* gl = f.gl;
  // A third in both directions keeps the aspect ratio, so f.aspect holds for this view too.
  tav_GLViewport(gl, 0, 0, (int32_t)(f.vw / 3), (int32_t)(f.vh / 3));
  tav_GLPanoSetShiftAmmount(gl, kShift[0], kShift[1], kShift[2], kShift[3]);
  if (!c->start_flag && c->meshes.inner_sphere_vertices) {
    tav_GLEnable(gl, GL_STENCIL_TEST);
    // The strips write no colour or depth, just a 1 in the stencil. Replacing on depth failure as
    // well makes the mark independent of what the depth buffer holds.
    tav_GLStencilFunc(gl, GL_ALWAYS, 1, 0xFFFFFFFFu);
    tav_GLStencilOp(gl, GL_KEEP, GL_REPLACE, GL_REPLACE);
    tav_GLColorMask(gl, 0, 0, 0, 0);
    tav_GLDepthMask(gl, GL_FALSE);
    tav_GLPushMatrix(gl);
    tav_GLLoadIdentity(gl);
    tav_GLPerspective(gl, f.fovy, f.aspect, 0.005, kFar);
    double E[3], U[3];
    // This view looks along the base rotation, not the device, so it stays still while the device
    // turns.
    axesOf(f.B, E, U);
    lookAlong(gl, E, U);
    tav_GLScalef(gl, 0.07f, 0.07f, 0.07f);
    tav_GLEnableClientState(gl, TAV_GL_VERTEX_ARRAY);
    tav_GLDisableClientState(gl, TAV_GL_COLOR_ARRAY);
    tav_GLVertexPointer(gl, 3, GL_FLOAT, 0, c->meshes.inner_sphere_vertices);
    circleMask(f);
    // 36 strips, first vertices 0 .. 5110: the buffer holds 5256 vertices.
    for (int32_t s = 0; s < kStrips; ++s) tav_GLDrawArrays(gl, GL_TRIANGLE_STRIP, s * kStripVertices, kStripVertices);
    globe(f);
    shotCells(f);
    cellBorders(f);
    tav_GLDisableClientState(gl, TAV_GL_VERTEX_ARRAY);
    tav_GLPopMatrix(gl);
  }
  tav_GLPushMatrix(gl);
  tav_GLLoadIdentity(gl);
  tav_GLDisable(gl, TAV_GL_TEXTURE_2D);
  tav_GLEnable(gl, GL_CULL_FACE);
  tav_GLCullFace(gl, GL_BACK);
  saveColor(f);
  tav_GLMatrixMode(gl, TAV_GL_MODELVIEW);
  mainCamera(f, kNear);
  tav_GLScalef(gl, 0.07f, 0.07f, 0.07f);
  // The circle mask has to be off before the large view is drawn again, or it would clip the
  // current image and the guide.
  tav_GLPanoDisableCircleMask(gl);
  restoreColor(f);
  tav_GLDisable(gl, GL_STENCIL_TEST);
  tav_GLDisable(gl, GL_DEPTH_TEST);
  tav_GLDisable(gl, GL_CULL_FACE);
  tav_GLDisable(gl, TAV_GL_TEXTURE_2D);
  tav_GLPopMatrix(gl);
  // Every state the view changed is back, also when a drawing was skipped.
  tav_GLColorMask(gl, 1, 1, 1, 1);
  tav_GLDepthMask(gl, GL_TRUE);
  tav_GLPanoSetShiftAmmount(gl, 0, 0, 0, 0);
  tav_GLViewport(gl, 0, 0, f.ivw, f.ivh);
}

// The matrix is pushed and popped around the turn, so the drawers that follow still have the main
// camera.
void poleMasks(Frame& f) {
  tavrel_VeltiScope* c = f.c;
  tav_GL* gl = f.gl;
  tav_GLPushMatrix(gl);
  if (c->fix_current_image == 1) {
    double E[3], U[3];
    axesOf(f.B, E, U);
    tav_GLPerspective(gl, f.fovy, f.aspect, kNear, kFar);
    lookAlong(gl, E, U);
    tav_GLDisable(gl, TAV_GL_TEXTURE_2D);
    tav_GLDisable(gl, GL_DEPTH_TEST);
  }
  tav_GLDisable(gl, TAV_GL_TEXTURE_2D);
  // view_orientation is kept in radians, while the GL rotation takes degrees.
  tav_GLRotatef(gl, (float)(c->scene.view_orientation * 180.0 / kPi), 0.0f, 0.0f, -1.0f);
  drawPoleCaps(c, gl);
  tav_GLPopMatrix(gl);
}

// Nothing is drawn unless textures() has uploaded this frame in the same call.
void currentImage(Frame& f) {
  tavrel_VeltiScope* c = f.c;
  tav_PreviewState& p = c->preview;
  tav_GL* gl = f.gl;
  if (!f.source || !f.currentTexture) return;
  tav_GLEnable(gl, TAV_GL_TEXTURE_2D);
  saveColor(f);
  tav_GLColor4f(gl, f.saved[0], f.saved[1], f.saved[2], 0.99f);
  const float u = (float)f.source->width / (float)p.preview_texture_width;
  const float v = (float)f.source->height / (float)p.preview_texture_height;
  const float uv[8] = {0.1f, 0.1f, 0.1f, 0.9f * v, 0.9f * u, 0.9f * v, 0.9f * u, 0.1f};
  tav_GLEnable(gl, GL_BLEND);
  // For a frame being registered the image is weighted by 1 minus the alpha already in the buffer
  // and added: over alpha 1 it adds nothing, over alpha 0 it counts in full. Otherwise it is
  // blended normally at 0.99.
  if (f.index >= 0) {
    tav_GLBlendFunc(gl, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
  } else {
    tav_GLBlendFunc(gl, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  tav_GLBindTexture(gl, GL_TEXTURE_2D, f.currentTexture);
  float q[12];
  // D and not M1: frame quads are placed by the device rotation without the screen orientation, as
  // in outline().
  quad(q, f.D, 0.8 * f.hx, 0.8 * f.hy);
  tav_GLEnableClientState(gl, TAV_GL_VERTEX_ARRAY);
  tav_GLEnableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
  tav_GLTexCoordPointer(gl, 2, GL_FLOAT, 0, uv);
  drawQuad(gl, q);
  tav_GLDisableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
  tav_GLDisableClientState(gl, TAV_GL_VERTEX_ARRAY);
  tav_GLDisable(gl, GL_BLEND);
  restoreColor(f);
  tav_GLDisable(gl, TAV_GL_TEXTURE_2D);
}

// In blank mode there is no image, so a veil of 20 % black marks where the frame would be.
void blankQuad(Frame& f) {
  tav_GL* gl = f.gl;
  saveColor(f);
  tav_GLColor4f(gl, 0.0f, 0.0f, 0.0f, 0.2f);
  tav_GLEnable(gl, GL_BLEND);
  tav_GLBlendFunc(gl, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  float q[12];
  quad(q, f.D, 0.8 * f.hx, 0.8 * f.hy);
  tav_GLEnableClientState(gl, TAV_GL_VERTEX_ARRAY);
  drawQuad(gl, q);
  tav_GLDisableClientState(gl, TAV_GL_VERTEX_ARRAY);
  tav_GLDisable(gl, GL_BLEND);
  restoreColor(f);
}

void outline(Frame& f) {
  tavrel_VeltiScope* c = f.c;
  const int32_t k = tav_Scene_outlineColor(c->last_status, c->bg_blank_mode, f.index,
                                           tav_Panorama4_statusWord(&c->panorama),
                                           tav_Panorama4_engineStatus(&c->panorama));
  _tavrel_VeltiScope_drawFrameOutline(&c->preview, f.D, &c->colors[k]);
}

// Closeness of the device rotation to guide target G (corrected by the
// reference rotation when the view is).
double closeness(Frame& f, const double* target, double* G) {
  tavrel_VeltiScope* c = f.c;
  if (c->fix_current_image == 0 || c->fix_current_image == 2) {
    _tavrel_VeltiScope_multMatrix3(G, c->preview.reference_rotation, target);
  } else {
    copy9(G, target);
  }
  double hx, hy;
  tav_Scene_halfExtents(c->preview.preview_image_width, c->preview.preview_image_height, f.aov, kPi, &hx, &hy);
  // hx and hy span the half diagonal, so r3 is a third of tan(aov / 2). Closeness reaches 0 when
  // the offset equals it.
  const double r3 = tav_RawDouble_sqrt(hx * hx + hy * hy) / 3.0;
  double o1, o2, o3;
  // The first offset is not used; the second and third make up the distance.
  _tavrel_VeltiScope_relativeEulerAngles(G, f.D, &o1, &o2, &o3);
  return tav_Scene_closeness(r3, o2, o3);
}

// Fills the scene's table of at most four targets and returns how many are valid; a failing query
// counts as none. Each call replaces the table.
int32_t guideTargets(Frame& f) {
  int32_t n = 0;
  if (tav_failed(tavrel_VeltiScope_getGuideRotationMatrix(f.handle, &n, &f.c->scene.guide_targets[0][0], 4)))
    return 0;
  return n < 0 ? 0 : n > 4 ? 4 : n;
}

// Draws the ring first, then either the single mark used while start_flag is set or one mark per
// target. The first target alone drives the ring's progress.
void guide(Frame& f, int32_t guideFlag) {
  tavrel_VeltiScope* c = f.c;
  tav_PreviewState& p = c->preview;
  tav_GL* gl = f.gl;
  int32_t shootable = 0;
  if (c->start_flag) tavrel_VeltiScope_getIsShootable(f.handle, &shootable);
  const bool ringSlot12 = c->start_flag ? shootable == 1 : f.index >= 0;
  double G[9];
  // Without the ring texture the progress is not advanced either.
  if (p.textures[ringSlot12 ? 12 : 13]) {
    const int32_t n = guideTargets(f);
    if (n > 0) tav_Scene_ringAnimation(closeness(f, c->scene.guide_targets[0], G), &c->animation_style,
                                       &c->animation_progress);
    // The ring drawers read the preview record, and syncPreviewInputs copied the progress there
    // before this update.
    p.animation_progress = c->animation_progress;
    saveColor(f);
    tav_GLDisable(gl, GL_DEPTH_TEST);
    tav_GLColor4f(gl, 1, 1, 1, 1);
    tav_GLEnableClientState(gl, TAV_GL_VERTEX_ARRAY);
    // With a target present the style is 3 by now; 1 and 2 can occur just when there is none.
    switch (c->animation_style) {
      case 1: _tavrel_VeltiScope_drawAnimationRing1(&p, f.M1); break;
      case 2: _tavrel_VeltiScope_drawAnimationRing2(&p, f.M1); break;
      case 3: _tavrel_VeltiScope_drawAnimationRing3(&p, f.M1); break;
      default: break;
    }
    tav_GLDisableClientState(gl, TAV_GL_VERTEX_ARRAY);
    restoreColor(f);
  }
  float color[4];
  tav_GLGetFloatv(gl, TAV_GL_CURRENT_COLOR, color);
  // The mark grows with the angle of view: 73 degrees give 5.
  const double markSize = f.aov / 14.6;
  if (c->start_flag) {
    tav_PreviewTexture* mark = p.textures[shootable ? 15 : 16];
    if (!mark) return;
    double Mt[9], yaw, pitch, roll, R[9], N[9], E[3], U[3];
    transpose9(Mt, f.M1);
    anglesOfRotation(c, Mt, &yaw, &pitch, &roll);
    // R keeps pitch and roll but has no yaw. The combined N is used for the camera alone, while
    // the mark itself is still placed by M1.
    _tavrel_VeltiScope_rotationFromAngles(R, 1, 0.0, pitch, roll);
    _tavrel_VeltiScope_multMatrix3(N, f.M1, R);
    // The mark gets its own camera; the pop brings the main one back.
    tav_GLPushMatrix(gl);
    tav_GLLoadIdentity(gl);
    tav_GLPerspective(gl, f.fovy, f.aspect, kNear, kFar);
    axesOf(N, E, U);
    lookAlong(gl, E, U);
    _tavrel_VeltiScope_drawGuideMark(&p, mark, f.M1, color, markSize);
    tav_GLPopMatrix(gl);
    return;
  }
  if (tav_Panorama4_guideMode(&c->panorama) == -1 && tav_Panorama4_gridKind(&c->panorama) <= 0) return;
  const FrameColor& gc = c->colors[TAV_IF_COLOR_GUIDE];
  const int32_t n = guideTargets(f);
  // With no target the guide is drawn at the device rotation itself, and the argument that is 1
  // for real targets is 0.
  if (n == 0) {
    _tavrel_VeltiScope_drawGuide(&p, f.D, color, f.aov, f.aspect, 0, guideFlag);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    double t = closeness(f, c->scene.guide_targets[i], G);
    // At 0.3 r3 from the target t is 0.7: mark 15 and no guide. At 0.6 r3 it is 0.4: mark 16
    // together with the guide. Between 0.5 and 0.65 mark 16 stands alone.
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    if (tav_PreviewTexture* mark = p.textures[t > 0.65 ? 15 : 16])
      _tavrel_VeltiScope_drawGuideMark(&p, mark, G, color, markSize);
    if (t < 0.5) _tavrel_VeltiScope_drawGuide(&p, G, color, f.aov, f.aspect, 1, guideFlag);
    // Statuses 9 and 10 are the ones for which outline() uses the rotated colour; the target's
    // frame is then outlined as well.
    if (c->last_status == 9 || c->last_status == 10) _tavrel_VeltiScope_drawFrameOutline(&p, G, &gc);
  }
}

// A null frame is refused. The size must equal the input size exactly, because the buffers used by
// sourceForm are matched against it.
bool frameFits(const tavrel_VeltiScope* c, const RawImage* frame) {
  return frame && frame->width == (uint32_t)c->input_width && frame->height == (uint32_t)c->input_height &&
         tav_IF_hasPlanes(frame, c->format);
}

}  // namespace

extern "C" {

// Checks come first, so an error returns before anything is uploaded or drawn. After that the
// inputs are synchronised, textures uploaded, camera and rotations set, and the layers painted
// back to front.
uint32_t tavrel_VeltiScope_renderPreview(tavrel_VeltiScopeHandle handle, const RawImage* frame, int32_t index,
                                         int32_t background, int32_t orientation, int32_t guideFlag) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c) return TAV_E_INVALID_ARG;
  // Zeroed on purpose: source and currentTexture must read as empty when no upload takes place.
  Frame f{};
  f.c = c;
  f.handle = handle;
  f.gl = glOf(c);
  f.index = index;
  const uint32_t blank = c->bg_blank_mode;
  // Blank mode needs no frame, so the state and frame checks apply to the other case alone.
  if (blank) {
    _tavrel_VeltiScope_updateDeviceRotation(c, 0);
  } else {
    if (!(c->state & TAV_IF_STATE_ATTACHED) || c->mode != 0 || c->render_mode != 1) return TAV_E_INVALID_STATE;
    // The frame must be the capture's and the index one of the frame tables'.
    if (!frameFits(c, frame) || index >= TAV_IF_MAX_FRAMES) return TAV_E_INVALID_ARG;
  }
  tav_GL* gl = f.gl;
  syncPreviewInputs(c);
  f.aov = c->preview.angle_of_view_degree;
  tav_Image wrapped;
  // Constructed in blank mode too, so that the detach at the end has a valid image to work on.
  tav_construct_Image(&wrapped, &c->env);
  if (!blank) {
    // A frame that cannot be wrapped is not an error: the scene is drawn without a new image.
    if (!tav_failed(tav_IF_initImage(&wrapped, frame, c->format))) textures(f, &wrapped);
  }
  // A copy, so the brighter background of a registering call does not stay in the context. GL
  // limits sums above 1 to 1.
  BgColor bg = c->bg_color;
  if (c->blink_preview_mode && index >= 0) {
    bg.R += 0.3f;
    bg.G += 0.3f;
    bg.B += 0.3f;
  }
  tav_GLClearColor(gl, bg.R, bg.G, bg.B, bg.A);
  // The stencil is cleared as well, since marks left from the last call would let the globe show
  // outside its outline.
  tav_GLClear(gl, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  const Viewport vp = readViewport(gl);
  f.ivw = vp.w;
  f.ivh = vp.h;
  f.vw = vp.w;
  f.vh = vp.h;
  f.fovy = tav_Scene_fovy(f.vw, f.vh, c->angle_fov);
  // A viewport without height would divide by zero; 1 stands in for the ratio.
  f.aspect = f.vh != 0.0 ? f.vw / f.vh : 1.0;
  tav_Scene_halfExtents(c->preview.preview_image_width, c->preview.preview_image_height, f.aov, kPi7, &f.hx, &f.hy);
  tav_GLLoadIdentity(gl);
  tav_GLMatrixMode(gl, TAV_GL_MODELVIEW);
  viewRotation(f, orientation);
  mainCamera(f, kNear);
  if (background != 0) {
    // cam refers to f.B, so the product formed on the next line is what the sphere is drawn with.
    // In mode 1 f.B stays multiplied and is then also the base for secondView and poleMasks.
    tav_PreviewCamera cam{f.fovy, f.aspect, kNear, kFar, f.B};
    if (c->fix_current_image == 1) _tavrel_VeltiScope_multMatrix3InPlace(f.B, f.M1);
    _tavrel_VeltiScope_drawBackgroundSphere(&c->preview, background, c->fix_current_image == 1 ? &cam : nullptr);
  }
  // From here on the order of drawing decides what lies on top.
  tav_GLDisable(gl, GL_DEPTH_TEST);
  tav_GLDisable(gl, GL_CULL_FACE);
  if (blank == 1) {
    blankQuad(f);
    outline(f);
  } else if (blank == 0) {
    // Later layers cover earlier ones: registered frames, the small view, pole caps, current
    // image, outline and last the guide.
    registeredFrames(f);
    secondView(f);
    if (c->mask_poles) poleMasks(f);
    if (c->disp_current_image || c->start_flag) currentImage(f);
    outline(f);
    guide(f, guideFlag);
  }
  // Not earlier: f.source may point at this image while currentImage draws.
  detach(&wrapped);
  // Alpha of the whole colour buffer ends at 1; colours stay as drawn.
  tav_GLColorMask(gl, 0, 0, 0, 1);
  tav_GLClearColor(gl, 0, 0, 0, 1);
  tav_GLClear(gl, GL_COLOR_BUFFER_BIT);
  tav_GLColorMask(gl, 1, 1, 1, 1);
  return TAV_OK;
}

}  // extern "C"
