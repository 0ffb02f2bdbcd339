// The GL side of the live preview: the GL layer object, the decoration images
// given by the application, the per-frame preview textures, the background
// meshes and the inputs of the decorations (rings, guide marks, background and
// frame outline).
//
// The interface context embeds one tav_PreviewState and keeps its fields up to
// date (device and reference rotations, animation progress, the panorama
// object's angle of view and shooting guide); the drawers read only this
// record. Everything here runs on the thread that owns the caller's GL context.
#pragma once
#include <cstdint>

#include "exchange/tav_raw_image.h"
#include "foundation/tav_heap2.h"
#include "image/tav_image.h"
#include "interface/gl/tav_gl.h"
#include "interface/tav_frame_color.h"

extern "C" {

enum : int32_t {
  TAV_PREVIEW_SLOTS = 20,     // decoration image slots 0 .. 19
  TAV_PREVIEW_FRAMES = 4096,  // frame ids 0 .. 4095
  TAV_PREVIEW_GUIDE_ROWS = 9,
  TAV_PREVIEW_WIRE_CELLS = 2592,   // 36 x 72 cells of 4 vertices
  TAV_PREVIEW_SPHERE_STRIPS = 36,  // strips of 146 vertices (73 pairs)
  TAV_PREVIEW_SPHERE_PAIRS = 2628,
  TAV_PREVIEW_RING_PAIRS = 361,
};

// One decoration image.
struct tav_PreviewTexture {
  tav_Image image;        // RGBA8888, owned
  uint32_t state;         // 0 no GL name yet, 1 name generated, 2 uploaded
  uint32_t name;          // GL texture name
  int32_t textureWidth;   // the image occupies the left part
  int32_t textureHeight;  // and the top part of the texture
};

// The panorama object's shooting grid and shot states, as the guide marks read
// them. rowCount 0 means no grid.
struct tav_PreviewGuideGrid {
  int32_t rowCount;
  int32_t rowPitch[TAV_PREVIEW_GUIDE_ROWS];  // whole degrees
  int32_t rowShots[TAV_PREVIEW_GUIDE_ROWS];
  const int32_t* targetStates;  // one per shot target, row after row; 3 = shot
  int32_t guideMode;            // the panorama object's guide mode (1 widens the outer rows)
};

// Where the frame textures come from when they are rebuilt: the panorama
// object's input format, the subsample kernel of that format and its stored
// frames.
struct tav_PreviewFrameSource {
  uint32_t format;
  // For every destination pixel the source pixel at (factor x, factor y);
  // 0 or an error status (slot 15 of the format's canvas kernel table).
  uint32_t (*subsample)(tav_Image* dst, const tav_Image* src, int32_t factor);
  void* context;
  uint32_t (*get)(void* context, tav_Image* image, int32_t id);  // 0 or an error status
  void (*release)(void* context, tav_Image* image, int32_t id);
};

// The optional camera of the background.
struct tav_PreviewCamera {
  double fovy;
  double aspect;
  double near;
  double far;
  const double* rotation;  // 3x3, row-major
};

struct tav_PreviewState {
  tav_Environment* heap;
  tav_GL gl;
  uint32_t gl_built;

  tav_PreviewTexture* textures[TAV_PREVIEW_SLOTS];

  uint8_t frame_used[TAV_PREVIEW_FRAMES];
  uint8_t frame_uploaded[TAV_PREVIEW_FRAMES];
  uint8_t frame_rewritten[TAV_PREVIEW_FRAMES];
  uint32_t texture_names[TAV_PREVIEW_FRAMES];
  uint32_t rewritten_texture_names[TAV_PREVIEW_FRAMES];
  float texture_u_scale[TAV_PREVIEW_FRAMES];
  float texture_v_scale[TAV_PREVIEW_FRAMES];
  // GL names to delete at the next draw, while the GL context is the one that
  // made them (forgotten by resetGL, when the context was lost).
  uint32_t pending_names[2 * TAV_PREVIEW_FRAMES + TAV_PREVIEW_SLOTS];
  int32_t texture_name_count;

  int32_t preview_texture_ratio;
  int32_t preview_image_width, preview_image_height;
  int32_t preview_texture_width, preview_texture_height;
  uint32_t preview_texture_format;  // RGB888
  tav_Image preview_rgb, preview_rgb_shrunk;
  int32_t still_texture_ratio;
  tav_Image still_rgb, still_rgb_shrunk;

  // Background meshes (arena blocks).
  float* wire_grid_vertices;  // TAV_PREVIEW_WIRE_CELLS x 4 x 3
  int32_t wire_grid_cell_count;
  float* sphere_vertices;   // TAV_PREVIEW_SPHERE_PAIRS x 2 x 3
  float* sphere_texcoords;  // TAV_PREVIEW_SPHERE_PAIRS x 2 x 2
  int32_t sphere_pair_count;
  float overlay_vertices[12];
  float overlay_texcoords[8];
  FrameColor wire_frame_color;

  // Inputs of the decorations, kept current by the interface.
  uint32_t animation_progress;   // Q15
  uint32_t animation_direction;  // 0 .. 3
  double device_rotation[9];
  double reference_rotation[9];
  double angle_of_view_degree;  // of the input frames, from the panorama object
  tav_PreviewGuideGrid guide;
};

// Zeroes the record, constructs its images and builds the background meshes;
// 0 or 0x80000004.
uint32_t tav_construct_PreviewState(tav_PreviewState* st, tav_Environment* heap);
// Destroys the GL object, frees every decoration record, scratch image and mesh.
uint32_t tav_destruct_PreviewState(tav_PreviewState* st);

// Builds the wire globe, the textured sphere and the floor square (called by
// the constructor); 0 or 0x80000004.
uint32_t tav_PreviewState_buildMeshes(tav_PreviewState* st);

// The GL object, built on first use (the caller's GL context must be current).
tav_GL* tav_PreviewState_getGL(tav_PreviewState* st);
// Deletes the names queued for deletion (needs the GL object).
void tav_PreviewState_deletePending(tav_PreviewState* st);
// A new capture in the same GL context: the GL object is destroyed, every
// decoration name is queued for deletion and its record goes back to state 0;
// with dropFrames the frame textures are queued too and their flags cleared.
void tav_PreviewState_startOver(tav_PreviewState* st, int32_t dropFrames);

// Makes a decoration ready for drawing: name, zero-filled texture of the
// record's texture size, the image in its top left corner.
void _tavrel_VeltiScope_uploadTexture(tav_PreviewState* st, tav_PreviewTexture* record);

// A copy of the caller's RGBA8888 image into slot 0 .. 19, halved until it
// fits a texture of at most 2048 x 2048; 0, 0x80000001 (slot, image),
// 0x80000010 (format) or 0x80000004.
uint32_t tav_PreviewState_setGuideImage(tav_PreviewState* st, int32_t slot, const RawImage* raw,
                                        const char* formatName);
// Writes the caller's frame image (in the source's format) into the frame's
// second texture at (x, y) of the input frame; 0 or 0x80000001.
uint32_t tav_PreviewState_rewriteTexture(tav_PreviewState* st, int32_t frameId, const RawImage* raw,
                                         int32_t x, int32_t y, const tav_PreviewFrameSource* src);
// Uploads again every frame texture of ids below frameCount that GL no longer
// knows, from the stored frames; frames whose get fails are skipped.
uint32_t tav_PreviewState_reRegisterTexture(tav_PreviewState* st, int32_t frameCount,
                                            const tav_PreviewFrameSource* src, int32_t useStill);
// The GL context was lost: the GL object and every GL name are forgotten
// without GL calls; decorations upload again at their next draw.
uint32_t tav_PreviewState_resetGL(tav_PreviewState* st);

// Background: mode 0 nothing, 1 wire globe, 2 textured sphere and floor.
void _tavrel_VeltiScope_drawBackgroundSphere(tav_PreviewState* st, int32_t mode,
                                             const tav_PreviewCamera* camera);
// The outline of the current frame, rotation 3x3 row-major.
void _tavrel_VeltiScope_drawFrameOutline(tav_PreviewState* st, const double* rotation,
                                         const FrameColor* color);

// Ring geometry and the colour table of the rings.
// Entry k (0 .. 359) of the colour table, three f32; null outside the table.
const float* tav_Preview_ringColor(int32_t k);
// Fills 361 pairs (outer, inner) of vertices (6 f32 a pair) and texture
// coordinates (4 f32 a pair), and with colors the per-vertex colours of the
// progress arc (8 f32 a pair; pair 360 takes entry 0, where the ring closes).
void tav_Preview_buildRing(float* vertices, float* texcoords, float* colors, const double* R,
                           uint32_t direction, float outerRadius, float innerRadius);
// Pairs of the style-1 progress arc: (progress x 361) >> 15, at most 361.
uint32_t tav_Preview_ringArcPairs(uint32_t progress);
void _tavrel_VeltiScope_drawAnimationRing1(tav_PreviewState* st, const double* R);
void _tavrel_VeltiScope_drawAnimationRing2(tav_PreviewState* st, const double* R);
void _tavrel_VeltiScope_drawAnimationRing3(tav_PreviewState* st, const double* R);

// Guide marks.
void _tavrel_VeltiScope_drawGuideMark(tav_PreviewState* st, tav_PreviewTexture* record,
                                      const double* M, const float* color, double sizeAngle);
void _tavrel_VeltiScope_placeGuideMark(tav_PreviewState* st, const float* color, int32_t direction,
                                       int32_t highlight, double angleOfView, double ratio,
                                       double diagonal);
void _tavrel_VeltiScope_drawGuide(tav_PreviewState* st, const double* target, const float* color,
                                  double angleOfView, double ratio, int32_t highlight,
                                  int32_t orientation);
// The marks that drawGuide places for a target: their drawn directions and
// highlight flags (at most 4) and their count, or -1 when the current pitch
// lies in no row of the grid (no mark then).
int32_t tav_Preview_guideMarks(const tav_PreviewState* st, const double* target, double ratio,
                               int32_t highlight, int32_t orientation, int32_t* directions,
                               int32_t* highlighted);
// The mark slot of a direction (0, 90, 180, 270), ratio and highlight flag.
int32_t tav_Preview_guideMarkSlot(int32_t direction, double ratio, int32_t highlight);

}  // extern "C"
