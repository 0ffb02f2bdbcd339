// The pure rules of the panorama interface: state words, which state and mode
// each call needs, the mapping of the panorama object's answer to a capture
// status, and the preview texture sizes of a capture.
#pragma once
#include <cstdint>

extern "C" {

enum : uint32_t {
  TAV_IF_STATE_INITIALISED = 2u,
  TAV_IF_STATE_RUNNING = 4u,
  TAV_IF_STATE_ATTACHED = 8u,
  TAV_IF_STATE_ENDED = 16u,
  TAV_IF_STATE_TILES = 32u,
  TAV_IF_STATE_LOADED = 64u,
};

// Frame ids of a capture: the per-frame tables have this many entries.
enum : int32_t { TAV_IF_MAX_FRAMES = 4096 };

inline bool tav_IF_validFrameId(int32_t id) { return id >= 0 && id < TAV_IF_MAX_FRAMES; }

// Calls with a state rule.
enum tav_IFCall : int32_t {
  TAV_IF_CALL_FINALIZE,
  TAV_IF_CALL_START,
  TAV_IF_CALL_END,
  TAV_IF_CALL_ATTACH,
  TAV_IF_CALL_GET_IMAGE,        // getImage, getImageCallback
  TAV_IF_CALL_PREVIEW_IMAGE,    // getPreviewImage
  TAV_IF_CALL_RECT,             // getBoundingRect, getClippingRect
  TAV_IF_CALL_ROTATION,         // getRotationMatrix, getGuideRotationMatrix
  TAV_IF_CALL_CAPTURE_QUERY,    // getIsStop, getIsShootable, setUseReplayMode
  TAV_IF_CALL_SET_ANGLE,        // setAngleMatrix
  TAV_IF_CALL_GUIDE_SCENE,      // setGuideType, setScene
  TAV_IF_CALL_SETTER,           // tuning setters
  TAV_IF_CALL_GETTER,           // tuning getters
  TAV_IF_CALL_NOT_RUNNING,      // setMaxOutputSize, setBlendType, setAlignmentData
  TAV_IF_CALL_INITIALISED,      // getMaxOutputSize, getBlendType, getUsedHeapSize
  TAV_IF_CALL_INIT_NOT_RUNNING, // setTextureShrinkRatio
  TAV_IF_CALL_INIT_CAPTURE,     // setUseSensorAssist, getUseSensorAssist
  TAV_IF_CALL_FREE,             // setGuideCallback, setAnimationProgress, setDrawBgBlankMode
  TAV_IF_CALL_COUNT
};

struct tav_IFCallState {
  uint32_t state;
  uint32_t mode;
  uint32_t render_mode;
  uint32_t start_flag;
  uint32_t last_status;
};

// 0 when the call is allowed, else 0x80000002.
uint32_t tav_IF_checkCall(tav_IFCall call, const tav_IFCallState* s);

// What attach learnt from the panorama object about one frame.
struct tav_IFFrameOutcome {
  int32_t guide_mode;          // -1 none
  int32_t guide_target_count;  // open targets of the guide
  int32_t grid_kind;           // 0 none, 1 or 2
  int32_t grid_end;            // isEnd's answer
  uint32_t add_status;         // addImage's status
  uint32_t status_word;        // the panorama object's status word
  int32_t sensor_assist0;      // the engine's sensor-assist-0 flag
};

// Capture status 0, 1, 2, 4 .. 10 of a frame (first match wins; any addImage
// status but 0 is a failure); the coverage statuses 11 and 12 come after,
// from tav_IF_coverageStatus.
uint32_t tav_IF_captureStatus(const tav_IFFrameOutcome* f);
// Coverage: the band's Q15 fill ratio (32768 full) and the sphere's; 11, 12 or 0.
uint32_t tav_IF_coverageStatus(int32_t band, int32_t sphere);

// Preview texture sizing of a capture with the live preview.
struct tav_IFTextureSizes {
  int32_t ratio;
  int32_t image_width, image_height;      // the preview image
  int32_t texture_width, texture_height;  // powers of two, at least 64
  int32_t still_ratio;
  int32_t still_width, still_height;      // the still after halving
};
// shrinkRatio: the caller's setting (used when 2 or more).
void tav_IF_textureSizes(tav_IFTextureSizes* out, int32_t width, int32_t height, int32_t shrinkRatio,
                         int32_t useStill, int32_t stillWidth, int32_t stillHeight);
int32_t tav_IF_textureSide(int32_t side);

}  // extern "C"
