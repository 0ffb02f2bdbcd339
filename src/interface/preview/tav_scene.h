// The live preview and the viewer: the renderer's own record (embedded in the
// interface context), the scene arithmetic as pure functions, the postview
// tiles and the exported drawing calls.
//
// Everything that touches GL runs on the thread that owns the caller's GL
// context: renderPreview, the renderPostview calls, and the tile builds that
// setPostviewDataWithScale and setGalleryDataWithScale end in (they rebuild
// the GL object and create the tile textures).
#pragma once
#include "exchange/tav_api.h"
#include <cstdint>

#include "exchange/tav_raw_image.h"
#include "image/tav_image.h"
#include "interface/metadata/tav_postview_data.h"

extern "C" {

struct tavrel_VeltiScope;
typedef tavrel_VeltiScope** tavrel_VeltiScopeHandle;

enum : int32_t {
  TAV_SCENE_TILE_COLUMNS = 19,  // yaw centres -170 .. 190
  TAV_SCENE_TILE_ROWS = 9,      // pitch centres -80 .. 80
  TAV_SCENE_TILE_VERTICES = 96, // 16 sub-quads of two triangles
  TAV_SCENE_GLOBE_FACES = 512,
  TAV_SCENE_LINE_TEXELS = 128,  // columns of the cell-border texture
};

// One postview tile: a 20 x 20 degree cell of the sphere and its texture.
// The image comes first: a holder that knows tiles only as images can still
// release them.
typedef struct tavrel_VeltiScopePostviewTile {
  tav_Image image;             // RGBA8888 while the texture is filled
  int32_t corners[8];          // P0..P3 (x, y) in the postview, Q5 pixels
  double corner_points[4][3];  // projection 8 only
  double mesh[16][4][3];       // 16 sub-quads of 5 x 5 degrees
  uint32_t texture;            // GL name
} tavrel_VeltiScopePostviewTile;

typedef struct tavrel_VeltiScopePostViewParam {
  double x_rotate, y_rotate, scale;
} tavrel_VeltiScopePostViewParam;

// State of the renderers kept between calls.
typedef struct tav_SceneState {
  uint32_t current_texture_name;   // the current camera frame's texture
  uint32_t current_texture_state;  // 0 none, 1 name, 2 storage
  // Circle mask of the second view and the viewport it was measured for.
  uint32_t mini_mask_set;
  double mini_mask_centre_x, mini_mask_centre_y, mini_mask_radius;
  int32_t mini_mask_vw, mini_mask_vh;
  double guide_targets[4][9];
  // Viewer (the view angles and scale are the context's viewer_* pairs:
  // [0] the base view, [1] the current one).
  double view_orientation;  // radians
  float* viewer_vertices;   // arena block of viewer_capacity floats
  float* viewer_texcoords;  // 96 x 2 floats
  int32_t viewer_capacity;
  double frame_rotation[9];
  int32_t postview_full_width, postview_full_height;
} tav_SceneState;

// Context hooks: initialize (after the preview state), start, finalize (before
// the preview state goes).
void tav_Scene_init(tavrel_VeltiScope* ctx);
void tav_Scene_startOver(tavrel_VeltiScope* ctx);
void tav_Scene_release(tavrel_VeltiScope* ctx);

// ---- Scene arithmetic ----

// Focal distance (pixels) of the preview camera for a vw x vh viewport:
// angleFov 0 gives a 42-degree field across the smaller side, otherwise
// angleFov degrees across the diagonal.
double tav_Scene_focal(double vw, double vh, int32_t angleFov);
// Vertical field of view in degrees of that camera.
double tav_Scene_fovy(double vw, double vh, int32_t angleFov);
// Half extents of a W x H frame of diagonal angle aov on the plane at
// distance 1, with the given value of pi.
void tav_Scene_halfExtents(double W, double H, double aov, double pi, double* hx, double* hy);

// Index of the FrameColor the current frame's outline takes (first rule that
// applies): the context's colour order of tav_if_velti_scope.h.
int32_t tav_Scene_outlineColor(uint32_t lastStatus, uint32_t bgBlankMode, int32_t frameIndex,
                               uint32_t statusWord, uint32_t engineStatus);
// Closeness to a guide target: 1 on it, 0 at r3, negative farther.
double tav_Scene_closeness(double r3, double pitchOff, double yawOff);
// Ring animation from the closeness t of the first target.
void tav_Scene_ringAnimation(double t, uint32_t* style, uint32_t* progress);

// Alpha of column i of the cell-border texture.
uint8_t tav_Scene_borderAlpha(int32_t column);
// The geodesic globe: 512 faces (1536 vertices of 3 floats) of radius 0.01995
// into out; scratch holds 512 x 9 doubles.
void tav_Scene_buildGlobe(float* out, double* scratch);
// Circle mask of the second view from the clip extremes of the projected
// inner sphere: centre (pixels) and radius.
void tav_Scene_circleMask(double vw, double vh, double minX, double maxX, double minY, double maxY,
                          double* cx, double* cy, double* radius);

// Viewer pitch limit (radians, >= 0) for the field fovy (degrees) and the
// scale as given.
double tav_Scene_pitchLimit(uint32_t scrollLimitType, int32_t maxAngleFov, double fovy, double scale);
double tav_Scene_clampScale(double scale);
// Screen positions of the poles for the drawn field fovyScaled (degrees) and
// pitch (radians); (-1, -1) when off screen.
void tav_Scene_polePositions(double vw, double vh, double fovyScaled, double pitch, int32_t upper[2],
                             int32_t lower[2]);

// ---- Postview geometry ----

// Focal length of a width x height frame with angle aov (degrees).
double tav_Scene_postviewFocal(int32_t width, int32_t height, double aov);
// Display scale in (0, 1]: 512 pixels or fewer for 20 degrees.
uint32_t _tavrel_VeltiScope_calcPostviewScale(tavrel_VeltiScope* ctx, const int32_t rect[4], uint32_t projection,
                                              int32_t width, int32_t height, double* scale, double aov);
// Tile side for the Q15 span s = 16777216 / (x0 - x3) of the first cell; a
// span that is not a positive finite number is taken as 512.
int32_t tav_Scene_tileSide(double span);
// Replaces the tile set; 0, 0x80000001 for a postview without pixels, or
// 0x80000004 when the arena ran out (the tiles built so far stay).
uint32_t _tavrel_VeltiScope_buildPostviewTiles(tavrel_VeltiScope* ctx, const RawImage* postview, const int32_t rect[4],
                                               uint32_t projection, int32_t width, int32_t height,
                                               int32_t orientation, double aov);
// The same two over decoded postview geometry: what the readers of the
// postview record and of gallery data end in.
uint32_t tav_Scene_postviewScale(tavrel_VeltiScope* ctx, const tav_PostviewInfo* info, double* scale);
uint32_t tav_Scene_postviewTiles(tavrel_VeltiScope* ctx, const RawImage* postview, const tav_PostviewInfo* scaled,
                                 int32_t orientation);

// ---- Exported calls ----

TAV_API uint32_t tavrel_VeltiScope_renderPreview(tavrel_VeltiScopeHandle handle, const RawImage* frame, int32_t index,
                                         int32_t background, int32_t orientation, int32_t guideFlag);
TAV_API uint32_t tavrel_VeltiScope_renderPostview(tavrel_VeltiScopeHandle handle, const tavrel_VeltiScopePostViewParam* p,
                                          int32_t background);
TAV_API uint32_t tavrel_VeltiScope_renderPostviewAngle(tavrel_VeltiScopeHandle handle,
                                               const tavrel_VeltiScopePostViewParam* p, int32_t background);
TAV_API uint32_t tavrel_VeltiScope_renderPostviewDefault(tavrel_VeltiScopeHandle handle, int32_t background);
uint32_t _tavrel_VeltiScope_renderPostviewScene(tavrel_VeltiScopeHandle handle, const tavrel_VeltiScopePostViewParam* p,
                                                int32_t viewMode, int32_t background);
TAV_API uint32_t tavrel_VeltiScope_getPostViewParam(tavrel_VeltiScopeHandle handle, tavrel_VeltiScopePostViewParam* view,
                                            tavrel_VeltiScopePostViewParam* base);
TAV_API uint32_t tavrel_VeltiScope_setPostViewParam(tavrel_VeltiScopeHandle handle, const tavrel_VeltiScopePostViewParam* view,
                                            const tavrel_VeltiScopePostViewParam* base);
TAV_API uint32_t tavrel_VeltiScope_getPolesDispPosition(tavrel_VeltiScopeHandle handle, int32_t upper[2], int32_t lower[2]);

}  // extern "C"
