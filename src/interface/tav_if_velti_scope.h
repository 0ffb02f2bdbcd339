// The exported panorama interface: the context behind every handle, the host's
// callback records and the capture calls (lifecycle, frames and sensors,
// settings, callbacks, output).
//
// A handle is a pointer to the variable that holds the context's address. The
// context has no lock: one caller at a time. With render mode 1 (the live
// preview drawn through OpenGL ES 2) start and finalize destroy the GL objects
// of the preview, so they must then be called on the thread that owns the GL
// context, as the preview calls are.
#pragma once
#include "exchange/tav_api.h"
#include <cstdint>

#include "exchange/tav_raw_image.h"
#include "foundation/tav_array_list.h"
#include "foundation/tav_heap2.h"
#include "interface/gl/tav_preview.h"
#include "interface/preview/tav_scene.h"
#include "interface/tav_if_meshes.h"
#include "interface/tav_if_param.h"
#include "interface/tav_if_state.h"
#include "motion/tav_mvec8_real.h"
#include "velti_scope/tav_panorama4.h"

extern "C" {

typedef struct tavrel_VeltiScopeImageCallback {
  void* context;
  uint32_t (*get_image)(void* context, RawImage** out, int32_t id);
  uint32_t (*release_image)(void* context, RawImage* image, int32_t id);
  uint32_t (*erase_image)(void* context, int32_t id);
} tavrel_VeltiScopeImageCallback;

typedef struct tavrel_VeltiScopeGuideCallback {
  void* context;
  uint32_t (*init)(void* context);
  uint32_t (*getGuideRotationAngle)(void* context, int32_t* count, double (*angles)[3], int32_t max);
  uint32_t (*updateGuideRotationAngle)(void* context, int32_t index);
} tavrel_VeltiScopeGuideCallback;

typedef struct tavrel_VeltiScopeProgressCallback {
  void* context;
  uint32_t (*function)(void* context, int32_t progressQ15);
} tavrel_VeltiScopeProgressCallback;

// Indices of the context's colours (the record's order, guide last).
enum : int32_t {
  TAV_IF_COLOR_WIRE, TAV_IF_COLOR_PREVIEW, TAV_IF_COLOR_REGISTERED, TAV_IF_COLOR_EFFECTIVE_INPUT,
  TAV_IF_COLOR_NEED_TO_STOP, TAV_IF_COLOR_STITCHABLE, TAV_IF_COLOR_TOO_FAST, TAV_IF_COLOR_TOO_FAR,
  TAV_IF_COLOR_ALIGNMENT_ERROR, TAV_IF_COLOR_ROTATED, TAV_IF_COLOR_GUIDE,
};

typedef struct tavrel_VeltiScope {
  tav_Panorama4 panorama;  // first: the context is also the panorama object
  tav_Environment env;
  uint32_t state;
  uint32_t engine_version;  // 1 or 2
  uint32_t mode;
  uint32_t render_mode;
  int32_t input_width, input_height;
  double input_angle_of_view_degree;
  uint32_t use_still_capture;
  int32_t still_width, still_height;
  double still_angle_of_view_degree;
  uint32_t use_threshold_index;
  uint32_t use_sensor_threshold;
  int32_t attach_count;
  int32_t motion_measure[2];
  tav_Mvec8Real prev_sensor_mvec;
  uint32_t format;
  uint32_t has_host_image_callback;
  tavrel_VeltiScopeImageCallback host_image_callback;
  tav_Panorama4ImageCallback panorama_image_callback;
  // Per frame id: the image record over the host's frame, the host's image
  // while it is lent out and the number of gets not yet released (host
  // callbacks only; the worker may still draw a frame another task hands
  // back, so the record stays over it until the last release).
  tav_Image* frame_images[TAV_IF_MAX_FRAMES];
  RawImage* host_frame_images[TAV_IF_MAX_FRAMES];
  int32_t host_frame_lends[TAV_IF_MAX_FRAMES];
  tav_ArrayList loaded_frame_ids;  // u32 ids of loaded alignment data
  tavrel_VeltiScopeGuideCallback host_guide_callback;
  tav_Panorama4GuideCallback guide_callback;
  tavrel_VeltiScopeProgressCallback host_progress_callback;
  void* progress_context;
  tav_Panorama4ProgressFunc progress_function;
  int32_t fill_ratio_sphere, fill_ratio_band;
  uint32_t last_status;
  uint32_t start_flag;
  uint32_t replay_mode;
  uint32_t use_sensor_assist[2];
  uint32_t blink_preview_mode, alpha_blending_image_frame, gradually_disp_guide_frame;
  uint32_t disp_current_image, mask_poles;
  int32_t angle_fov, max_angle_fov;
  FrameColor colors[TAV_IF_FRAME_COLORS];
  BgColor bg_color;
  uint32_t animation_style, animation_progress, animation_direction;
  // GL object, decoration and frame textures (frame_used and frame_uploaded
  // per frame id), scratch images, meshes, device and reference rotations.
  tav_PreviewState preview;
  tav_IFPreviewMeshes meshes;
  tav_SceneState scene;  // the preview and viewer renderers' own state
  double viewer_x_rotate[2], viewer_y_rotate[2], viewer_scale[2];
  double initial_yaw;
  tav_ArrayList postview_tiles;
  uint32_t fix_current_image;
  uint32_t scroll_limit_type;
  uint32_t initial_rotation_set;
  double sensor_matrix[5][9];
  uint32_t sensor_matrix_set[5];
  double sensor_device_rotation[4][9];
  double sensor_base_matrix[4][9];
  uint32_t sensor_base_set[4];
  int32_t texture_shrink_ratio;
  uint32_t bg_blank_mode;
  int32_t pole_display_position[4];
} tavrel_VeltiScope;

typedef tavrel_VeltiScope** tavrel_VeltiScopeHandle;

// Lifecycle.
TAV_API uint32_t tavrel_VeltiScope_initialize(tavrel_VeltiScopeHandle handle, void* buffer, int32_t size,
                                      const tavrel_VeltiScopeInitParam* param);
TAV_API uint32_t tavrel_VeltiScope_finalize(tavrel_VeltiScopeHandle handle);
TAV_API uint32_t tavrel_VeltiScope_start(tavrel_VeltiScopeHandle handle, uint32_t startFlag);
TAV_API uint32_t tavrel_VeltiScope_end(tavrel_VeltiScopeHandle handle);

// Frames and sensors. `index` is the requested id (a positive value forces
// storing under it); -1 .. 4095.
//
// Sensor matrices (setAngleMatrix, nine doubles row-major) are what a phone's
// rotation sensor reports for the camera, with camera axes x right, y down,
// z forward (the picture's axes). A camera whose world-to-camera rotation is
// R = Rz(roll) Rx(pitch) Ry(yaw), in a world with y down along gravity
// (Rx(p) = (1 0 0; 0 cos p -sin p; 0 sin p cos p), Ry(a) = (cos a 0 sin a;
// 0 1 0; -sin a 0 cos a), Rz(c) = (cos c -sin c 0; sin c cos c 0; 0 0 1): a
// positive pitch looks down, a positive yaw turns left), is reported as
//   types 0, 2, 3, 4: transpose(R), the camera-to-world rotation;
//   type 1: (1 0 0; 0 0 1; 0 -1 0) x transpose(R), the same rotation into
//           the sensor world x east, y north, z up.
// Motions come from the change of a matrix since the capture's first frame;
// the level of the panorama comes from the device rotation at the first
// attach of a capture, as the attaches of a start with the start flag (the
// preview before the shutter) left it: the panorama is level when those
// attaches had the sensor matrices.
TAV_API uint32_t tavrel_VeltiScope_attach(tavrel_VeltiScopeHandle handle, const RawImage* frame, int32_t index,
                                  int32_t* id, int32_t* status);
TAV_API uint32_t tavrel_VeltiScope_setAngleMatrix(tavrel_VeltiScopeHandle handle, const double m[9], uint32_t type);
TAV_API uint32_t tavrel_VeltiScope_getRotationMatrix(tavrel_VeltiScopeHandle handle, double out[9], int32_t id);
TAV_API uint32_t tavrel_VeltiScope_getGuideRotationMatrix(tavrel_VeltiScopeHandle handle, int32_t* count, double* out,
                                                  int32_t max);
TAV_API uint32_t tavrel_VeltiScope_getIsStop(tavrel_VeltiScopeHandle handle, int32_t* out);
TAV_API uint32_t tavrel_VeltiScope_getIsShootable(tavrel_VeltiScopeHandle handle, int32_t* out);
TAV_API uint32_t tavrel_VeltiScope_setUseReplayMode(tavrel_VeltiScopeHandle handle, uint32_t flag);

// Device rotation from the stored sensor matrices (identity fallback when
// asked and no sensor is set).
void _tavrel_VeltiScope_sensorToDeviceRotation(tavrel_VeltiScope* ctx, double out[9], const double sensor[9],
                                               const double base[9]);
void _tavrel_VeltiScope_updateDeviceRotation(tavrel_VeltiScope* ctx, int32_t identityFallback);

// Settings.
TAV_API uint32_t tavrel_VeltiScope_setGuideType(tavrel_VeltiScopeHandle handle, int32_t type);
TAV_API uint32_t tavrel_VeltiScope_getGuideType(tavrel_VeltiScopeHandle handle, int32_t* type);
TAV_API uint32_t tavrel_VeltiScope_setProjectionType(tavrel_VeltiScopeHandle handle, uint32_t type);
TAV_API uint32_t tavrel_VeltiScope_getProjectionType(tavrel_VeltiScopeHandle handle, int32_t* type);
TAV_API uint32_t tavrel_VeltiScope_setBlockSize(tavrel_VeltiScopeHandle handle, uint32_t size);
TAV_API uint32_t tavrel_VeltiScope_getBlockSize(tavrel_VeltiScopeHandle handle, uint32_t* size);
TAV_API uint32_t tavrel_VeltiScope_setDetectionRect(tavrel_VeltiScopeHandle handle, const int32_t rect[4]);
TAV_API uint32_t tavrel_VeltiScope_getDetectionRect(tavrel_VeltiScopeHandle handle, int32_t rect[4]);
TAV_API uint32_t tavrel_VeltiScope_setRenderingRect(tavrel_VeltiScopeHandle handle, const int32_t rect[4]);
TAV_API uint32_t tavrel_VeltiScope_getRenderingRect(tavrel_VeltiScopeHandle handle, int32_t rect[4]);
TAV_API uint32_t tavrel_VeltiScope_setMaxOutputSize(tavrel_VeltiScopeHandle handle, int32_t width, int32_t height);
TAV_API uint32_t tavrel_VeltiScope_getMaxOutputSize(tavrel_VeltiScopeHandle handle, int32_t* width, int32_t* height);
TAV_API uint32_t tavrel_VeltiScope_setBlendType(tavrel_VeltiScopeHandle handle, uint32_t type);
TAV_API uint32_t tavrel_VeltiScope_getBlendType(tavrel_VeltiScopeHandle handle, uint32_t* type);
TAV_API uint32_t tavrel_VeltiScope_setAngleOfViewDegree(tavrel_VeltiScopeHandle handle, double degrees);
TAV_API uint32_t tavrel_VeltiScope_getAngleOfViewDegree(tavrel_VeltiScopeHandle handle, double* degrees);
TAV_API uint32_t tavrel_VeltiScope_setMotionlessThreshold(tavrel_VeltiScopeHandle handle, uint32_t value);
TAV_API uint32_t tavrel_VeltiScope_getMotionlessThreshold(tavrel_VeltiScopeHandle handle, uint32_t* value);
TAV_API uint32_t tavrel_VeltiScope_setUseThreshold(tavrel_VeltiScopeHandle handle, uint32_t index);
TAV_API uint32_t tavrel_VeltiScope_getUseThreshold(tavrel_VeltiScopeHandle handle, uint32_t* index);
TAV_API uint32_t tavrel_VeltiScope_setUseSensorThreshold(tavrel_VeltiScopeHandle handle, uint32_t value);
TAV_API uint32_t tavrel_VeltiScope_getUseSensorThreshold(tavrel_VeltiScopeHandle handle, uint32_t* value);
TAV_API uint32_t tavrel_VeltiScope_setBrightnessCorrection(tavrel_VeltiScopeHandle handle, uint32_t on);
TAV_API uint32_t tavrel_VeltiScope_getBrightnessCorrection(tavrel_VeltiScopeHandle handle, uint32_t* on);
TAV_API uint32_t tavrel_VeltiScope_setPreviewImageAttr(tavrel_VeltiScopeHandle handle, uint8_t attr);
TAV_API uint32_t tavrel_VeltiScope_getPreviewImageAttr(tavrel_VeltiScopeHandle handle, uint32_t* attr);
TAV_API uint32_t tavrel_VeltiScope_setPreviewCeilPixNum(tavrel_VeltiScopeHandle handle, int32_t pixels);
TAV_API uint32_t tavrel_VeltiScope_getPreviewCeilPixNum(tavrel_VeltiScopeHandle handle, int32_t* pixels);
TAV_API uint32_t tavrel_VeltiScope_setUseSensorAssist(tavrel_VeltiScopeHandle handle, int32_t which, uint32_t value);
TAV_API uint32_t tavrel_VeltiScope_getUseSensorAssist(tavrel_VeltiScopeHandle handle, int32_t which, int32_t* value);
TAV_API uint32_t tavrel_VeltiScope_setScene(tavrel_VeltiScopeHandle handle, uint32_t scene);
TAV_API uint32_t tavrel_VeltiScope_setTextureShrinkRatio(tavrel_VeltiScopeHandle handle, int32_t ratio);
TAV_API uint32_t tavrel_VeltiScope_setAnimationProgress(tavrel_VeltiScopeHandle handle, uint32_t style, uint32_t progress,
                                                uint32_t direction);
TAV_API uint32_t tavrel_VeltiScope_setDrawBgBlankMode(tavrel_VeltiScopeHandle handle, uint32_t mode);
// Bytes of the work buffer in use.
TAV_API uint32_t tavrel_VeltiScope_getUsedHeapSize(tavrel_VeltiScopeHandle handle, int32_t* bytes);
TAV_API uint32_t tavrel_VeltiScope_setWholeGuidePosition(tavrel_VeltiScopeHandle handle, ...);
TAV_API uint32_t tavrel_VeltiScope_getCorrectedGuideAngle(tavrel_VeltiScopeHandle handle, ...);
TAV_API uint32_t tavrel_VeltiScope_getStitchOptimizedImage(tavrel_VeltiScopeHandle handle, ...);

// Callbacks.
TAV_API uint32_t tavrel_VeltiScope_setGuideCallback(tavrel_VeltiScopeHandle handle,
                                            const tavrel_VeltiScopeGuideCallback* callback);
TAV_API uint32_t tavrel_VeltiScope_cb_getImage(void* context, tav_Image** out, int32_t id);
TAV_API uint32_t tavrel_VeltiScope_cb_eraseImage(void* context, int32_t id);
TAV_API uint32_t tavrel_VeltiScope_cb_releaseImage(void* context, tav_Image* image, int32_t id);
TAV_API uint32_t tavrel_VeltiScope_gcb_init(void* context);
TAV_API uint32_t tavrel_VeltiScope_gcb_getGuideRotationAngle(void* context, int32_t* count, double (*angles)[3],
                                                     int32_t max);
TAV_API uint32_t tavrel_VeltiScope_gcb_updateGuideRotationAngle(void* context, int32_t index);
TAV_API uint32_t tavrel_VeltiScope_gicb_updateProgress(void* context, int32_t progressQ15);
// The image record of a frame id (created on first use); null when the arena
// is exhausted or the id lies outside 0 .. 4095.
tav_Image* tav_IF_frameRecord(tavrel_VeltiScope* ctx, int32_t id);

// Output.
TAV_API uint32_t tavrel_VeltiScope_getImage(tavrel_VeltiScopeHandle handle, RawImage* out, int32_t rect[4]);
TAV_API uint32_t tavrel_VeltiScope_getImageCallback(tavrel_VeltiScopeHandle handle, RawImage* out, int32_t rect[4],
                                            const tavrel_VeltiScopeProgressCallback* progress);
TAV_API uint32_t tavrel_VeltiScope_getPreviewImage(tavrel_VeltiScopeHandle handle, RawImage* preview, RawImage* frame);
TAV_API uint32_t tavrel_VeltiScope_getBoundingRect(tavrel_VeltiScopeHandle handle, int32_t rect[4]);
TAV_API uint32_t tavrel_VeltiScope_getClippingRect(tavrel_VeltiScopeHandle handle, int32_t rect[4]);

// Parity of an output or preview size for the input format: 4:2:2 needs an
// even width, 4:2:0 an even width and height.
int32_t tav_IF_sizeFitsFormat(uint32_t width, uint32_t height, uint32_t format);

}  // extern "C"
