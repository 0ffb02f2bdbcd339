// The parameter record of the panorama interface, the work-buffer sizing rule
// and the checks and defaults that initialize applies to the record.
#pragma once
#include "exchange/tav_api.h"
#include <cstdint>

#include "interface/tav_frame_color.h"

extern "C" {

typedef struct BgColor {
  float R, G, B, A;
} BgColor;

struct tavrel_VeltiScopeImageCallback;

enum : int32_t { TAV_IF_FRAME_COLORS = 11 };

typedef struct tavrel_VeltiScopeInitParam {
  int32_t version;  // 0: motion engine 1, 1: motion engine 2
  int32_t mode;     // 0 capture, 1 viewer
  int32_t render_mode;
  int32_t blink_preview_mode;
  int32_t alpha_blending_image_frame;
  int32_t gradually_disp_guide_frame;
  int32_t fix_current_image;
  int32_t disp_current_image;
  int32_t mask_poles;
  int32_t angle_fov;
  int32_t max_angle_fov;
  int32_t scroll_limit_type;
  const tavrel_VeltiScopeImageCallback* image_callback;
  const char* format;
  int32_t input_width;
  int32_t input_height;
  double input_angle_of_view_degree;
  int32_t use_still_capture;
  int32_t still_width;
  int32_t still_height;
  double still_angle_of_view_degree;
  FrameColor wire_frame_color;
  FrameColor preview_frame_color;
  FrameColor registered_frame_color;
  FrameColor effective_input_frame_color;
  FrameColor state_warning_need_to_stop_frame_color;
  FrameColor state_info_stitchable_frame_color;
  FrameColor state_warning_toofast_frame_color;
  FrameColor state_warning_toofar_frame_color;
  FrameColor state_error_alignment_frame_color;
  FrameColor state_warning_rotated_frame_color;
  BgColor bg_color;
  FrameColor guide_frame_color;
} tavrel_VeltiScopeInitParam;

// The ten outline colours followed by the guide colour, in this order, after
// the defaults: a colour whose (int)(Width + 0.9) is 0 takes its default whole.
// `p` gives the eleven record colours in the same order.
void tav_IF_frameColorsWithDefaults(FrameColor out[TAV_IF_FRAME_COLORS],
                                    const FrameColor* const p[TAV_IF_FRAME_COLORS]);
// Angle of view defaults: outside [20, 120] (input) or [19, 121] (still) -> 61.
double tav_IF_inputAngleOfView(double degrees);
double tav_IF_stillAngleOfView(double degrees);
int32_t tav_IF_clamp(int32_t v, int32_t lo, int32_t hi);

// Every check that initialize makes on the record and its buffer arguments,
// before anything is written: 0 or 0x80000001.
uint32_t tav_IF_checkInitParam(const void* handle, const void* buffer, int32_t size,
                               const tavrel_VeltiScopeInitParam* param);

TAV_API const char* tavrel_VeltiScope_getVersion(void);
// Work-buffer bytes for the record; 0xFFFFFFFF for a frame below 64 x 64, 0
// for a combination that is not supported or a size above INT32_MAX (the
// buffer size of initialize is an i32).
TAV_API uint32_t tavrel_VeltiScope_getBufferSize(const tavrel_VeltiScopeInitParam* param);

}  // extern "C"
