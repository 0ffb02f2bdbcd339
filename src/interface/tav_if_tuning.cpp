// Settings of a capture: the setter and getter pairs over the panorama
// object's and the context's settings, and the placeholders.
#include "interface/tav_if_internal.h"
#include "velti_scope/engine/tav_panorama4_engine.h"
#include "velti_scope/tav_panorama4_query.h"

using namespace tav_if;

namespace {

// The setter indexes this table and the getter searches it, so the entries must stay distinct for
// a value to survive the round trip: code 2 is stored as projector type 0 and is found again at
// index 2.
constexpr int32_t kProjection[6] = {1, 7, 0, 5, 8, 6};  // interface code -> projector type

// Pointers, then the state of the call: the common head of every member.
uint32_t head(tavrel_VeltiScopeHandle handle, tav_IFCall call, tavrel_VeltiScope** out, bool argsOk = true) {
  *out = contextOf(handle);
  // A failed argsOk is reported before the state is looked at, while ranges tested after head()
  // are reported only once the state has passed. In a state that forbids the call,
  // setUseThreshold(11) therefore gives TAV_E_INVALID_ARG, but setProjectionType(6) gives the
  // state's error. The null test also keeps checkCall from receiving a null context.
  if (!*out || !argsOk) return TAV_E_INVALID_ARG;
  return checkCall(*out, call);
}

// A null rectangle fails as well, so setters that pass this as argsOk need no pointer test of
// their own.
bool nonNegative(const int32_t* r) { return r && r[0] >= 0 && r[1] >= 0 && r[2] >= 0 && r[3] >= 0; }

// The caller's (left, right, top, bottom) against the record's (left, top, right, bottom).
void toRecordOrder(int32_t* dst, const int32_t* src) {
  // Swaps the two middle values: the caller's (10, 200, 20, 100) becomes (10, 20, 200, 100). The
  // arrays must not overlap, because dst[1] is written before src[1] is read.
  dst[0] = src[0];
  dst[1] = src[2];
  dst[2] = src[1];
  dst[3] = src[3];
}

// Empties the host's record and the context's own, then hands the emptied record to the panorama.
// The order matters, since the panorama is given guide_callback as it stands at that moment.
void clearGuideCallbacks(tavrel_VeltiScope* c) {
  c->host_guide_callback = {};
  c->guide_callback = {};
  tav_Panorama4_setGuideCallback(&c->panorama, c->guide_callback);
}


}  // namespace

extern "C" {

uint32_t tavrel_VeltiScope_setGuideType(tavrel_VeltiScopeHandle handle, int32_t type) {
  tavrel_VeltiScope* c;
  // Any nonzero status ends the call here, a pattern shared by the functions below. The argsOk
  // expression is evaluated before head() sets c, so it may test only the caller's arguments and
  // never the context.
  if (const uint32_t s = head(handle, TAV_IF_CALL_GUIDE_SCENE, &c)) return s;
  if (type < -1 || type > 5) return TAV_E_INVALID_ARG;
  if (type <= 3) {
    tav_Panorama4_setGuideMode(&c->panorama, type);
  } else {
    // Types 4 and 5 are not guide modes but grids: the mode becomes -1 and the grid kind is type -
    // 3, so type 4 selects grid 1 and type 5 selects grid 2.
    tav_Panorama4_setGuideMode(&c->panorama, -1);
    tav_Panorama4_setGridKind(&c->panorama, type - 3);
  }
  // Reached only for an accepted type, so a rejected one leaves the host's guide callbacks in
  // place.
  clearGuideCallbacks(c);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getGuideType(tavrel_VeltiScopeHandle handle, int32_t* type) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_GETTER, &c, type != nullptr)) return s;
  const int32_t mode = tav_Panorama4_guideMode(&c->panorama);
  const int32_t grid = tav_Panorama4_gridKind(&c->panorama);
  // Undoes the setter's mapping: mode -1 with grid 2 reads back as 5. Mode 4 is reported as 6, a
  // value that setGuideType does not accept.
  if (mode == -1) {
    *type = grid == 1 ? 4 : (grid == 2 ? 5 : -1);
  } else if (mode >= 0 && mode <= 3) {
    *type = mode;
  } else if (mode == 4) {
    *type = 6;
  } else {
    return TAV_E_INVALID_STATE;
  }
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setProjectionType(tavrel_VeltiScopeHandle handle, uint32_t type) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_SETTER, &c)) return s;
  // Guards the table index below. The type is unsigned, so a negative value from a caller arrives
  // as a large number and is rejected too.
  if (type > 5) return TAV_E_INVALID_ARG;
  tav_Panorama4_setProjectionType(&c->panorama, kProjection[type]);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getProjectionType(tavrel_VeltiScopeHandle handle, int32_t* type) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_GETTER, &c, type != nullptr)) return s;
  for (int32_t code = 0; code < 6; ++code) {
    if (kProjection[code] == tav_Panorama4_projectionType(&c->panorama)) {
      *type = code;
      return TAV_OK;
    }
  }
  // The stored projector type has no interface code; *type has not been written.
  return TAV_E_INVALID_STATE;
}

uint32_t tavrel_VeltiScope_setBlockSize(tavrel_VeltiScopeHandle handle, uint32_t size) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_SETTER, &c)) return s;
  if (size != 8 && size != 16 && size != 32 && size != 64) return TAV_E_INVALID_ARG;
  tav_Panorama4_setCellSize(&c->panorama, (int32_t)size);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getBlockSize(tavrel_VeltiScopeHandle handle, uint32_t* size) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_GETTER, &c, size != nullptr)) return s;
  *size = (uint32_t)tav_Panorama4_cellSize(&c->panorama);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setDetectionRect(tavrel_VeltiScopeHandle handle, const int32_t rect[4]) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_SETTER, &c, nonNegative(rect))) return s;
  tav_SoftGyro* gyro = nullptr;
  const uint32_t st = tav_Panorama4Engine_getSoftGyro(tav_Panorama4_engine(&c->panorama), &gyro);
  if (tav_failed(st)) return st;
  // An engine that reports success but has no gyro is not an error: the rectangle is dropped and
  // the call still returns TAV_OK.
  if (gyro) toRecordOrder(gyro->crop, rect);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getDetectionRect(tavrel_VeltiScopeHandle handle, int32_t rect[4]) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_GETTER, &c, rect != nullptr)) return s;
  tav_SoftGyro* gyro = nullptr;
  // Unlike the setter, a failed lookup is not passed on: with no gyro to read, the caller gets an
  // all-zero rectangle and TAV_OK.
  if (tav_failed(tav_Panorama4Engine_getSoftGyro(tav_Panorama4_engine(&c->panorama), &gyro)) || !gyro) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    return TAV_OK;
  }
  toRecordOrder(rect, gyro->crop);  // the exchange is its own inverse
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setRenderingRect(tavrel_VeltiScopeHandle handle, const int32_t rect[4]) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_SETTER, &c, nonNegative(rect))) return s;
  // canvasClip yields the panorama's own rectangle, so writing through the pointer is the whole
  // update; the getter reads the same storage.
  toRecordOrder(tav_Panorama4_canvasClip(&c->panorama), rect);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getRenderingRect(tavrel_VeltiScopeHandle handle, int32_t rect[4]) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_GETTER, &c, rect != nullptr)) return s;
  toRecordOrder(rect, tav_Panorama4_canvasClip(&c->panorama));
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setMaxOutputSize(tavrel_VeltiScopeHandle handle, int32_t width, int32_t height) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_NOT_RUNNING, &c)) return s;
  if (width < 0 || height < 0) return TAV_E_INVALID_ARG;
  tav_Panorama4_setCanvasMaxSize(&c->panorama, width, height);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getMaxOutputSize(tavrel_VeltiScopeHandle handle, int32_t* width, int32_t* height) {
  tavrel_VeltiScope* c;
  // Both pointers are required; a caller interested in one dimension must still supply the other.
  if (const uint32_t s = head(handle, TAV_IF_CALL_INITIALISED, &c, width && height)) return s;
  tav_Panorama4_canvasMaxSize(&c->panorama, width, height);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setBlendType(tavrel_VeltiScopeHandle handle, uint32_t type) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_NOT_RUNNING, &c)) return s;
  if (type > 2) return TAV_E_INVALID_STATE;
  tav_Panorama4_setBlendType(&c->panorama, (int32_t)type);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getBlendType(tavrel_VeltiScopeHandle handle, uint32_t* type) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_INITIALISED, &c, type != nullptr)) return s;
  const int32_t b = tav_Panorama4_blendType(&c->panorama);
  // A stored value outside 0 .. 2 leaves *type as the caller had it, with TAV_OK returned, so the
  // caller should initialise it.
  if (b >= 0 && b <= 2) *type = (uint32_t)b;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setAngleOfViewDegree(tavrel_VeltiScopeHandle handle, double degrees) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_SETTER, &c)) return s;
  // Written as a negated range so that NaN, which fails both comparisons, is rejected; testing for
  // below 20 or above 120 would let it through.
  if (!(degrees >= 20.0 && degrees <= 120.0)) return TAV_E_INVALID_ARG;
  c->input_angle_of_view_degree = degrees;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getAngleOfViewDegree(tavrel_VeltiScopeHandle handle, double* degrees) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_GETTER, &c, degrees != nullptr)) return s;
  // Asks the panorama object rather than reading input_angle_of_view_degree, the field the setter
  // writes, so the result is not simply an echo of the last set value.
  return tav_Panorama4_getAngleOfViewDegree(&c->panorama, degrees);
}

uint32_t tavrel_VeltiScope_setMotionlessThreshold(tavrel_VeltiScopeHandle handle, uint32_t value) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_SETTER, &c, value <= 32768)) return s;
  // The limit of 32768 checked above means the cast to a signed value cannot change it.
  tav_Panorama4_setMotionlessThreshold(&c->panorama, (int32_t)value);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getMotionlessThreshold(tavrel_VeltiScopeHandle handle, uint32_t* value) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_GETTER, &c, value != nullptr)) return s;
  *value = (uint32_t)tav_Panorama4_motionlessThreshold(&c->panorama);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setUseThreshold(tavrel_VeltiScopeHandle handle, uint32_t index) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_SETTER, &c, index <= 10)) return s;
  // Only the index, 0 .. 10, is kept; no threshold is derived from it here.
  c->use_threshold_index = index;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getUseThreshold(tavrel_VeltiScopeHandle handle, uint32_t* index) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_GETTER, &c, index != nullptr)) return s;
  *index = c->use_threshold_index;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setUseSensorThreshold(tavrel_VeltiScopeHandle handle, uint32_t value) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_SETTER, &c, value <= 32768)) return s;
  c->use_sensor_threshold = value;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getUseSensorThreshold(tavrel_VeltiScopeHandle handle, uint32_t* value) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_GETTER, &c, value != nullptr)) return s;
  *value = c->use_sensor_threshold;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setBrightnessCorrection(tavrel_VeltiScopeHandle handle, uint32_t on) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_FREE, &c, on <= 1)) return s;
  // The state lives in a flag bit of the panorama, not in the context, and the getter turns the
  // same bit back into 0 or 1.
  tav_Panorama4_setFlag(&c->panorama, 1, TAV_P4_F1_COLOR_CORRECTION, on != 0);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getBrightnessCorrection(tavrel_VeltiScopeHandle handle, uint32_t* on) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_GETTER, &c, on != nullptr)) return s;
  *on = tav_Panorama4_flag(&c->panorama, 1, TAV_P4_F1_COLOR_CORRECTION) ? 1 : 0;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setPreviewImageAttr(tavrel_VeltiScopeHandle handle, uint8_t attr) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_SETTER, &c)) return s;
  // Only bit 0 counts and higher bits are ignored without an error: attr 3 sets the flag and reads
  // back as 1, attr 2 clears it and reads back as 0.
  tav_Panorama4_setFlag(&c->panorama, 0, TAV_P4_F0_PREVIEW_ATTR, (attr & 1u) != 0);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getPreviewImageAttr(tavrel_VeltiScopeHandle handle, uint32_t* attr) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_GETTER, &c, attr != nullptr)) return s;
  *attr = tav_Panorama4_flag(&c->panorama, 0, TAV_P4_F0_PREVIEW_ATTR) ? 1 : 0;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setPreviewCeilPixNum(tavrel_VeltiScopeHandle handle, int32_t pixels) {
  tavrel_VeltiScope* c;
  // The minimum of 4800 also rules out zero and negative counts.
  if (const uint32_t s = head(handle, TAV_IF_CALL_SETTER, &c, pixels >= 4800)) return s;
  tav_Panorama4_setTargetPixelCount(&c->panorama, pixels);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getPreviewCeilPixNum(tavrel_VeltiScopeHandle handle, int32_t* pixels) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_GETTER, &c, pixels != nullptr)) return s;
  *pixels = tav_Panorama4_targetPixelCount(&c->panorama);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setUseSensorAssist(tavrel_VeltiScopeHandle handle, int32_t which, uint32_t value) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_INIT_CAPTURE, &c)) return s;
  // The range of which must be checked before it indexes the two-element array. This runs after
  // head(), so a forbidden state is reported first.
  if (which < 0 || which > 1 || value > 1) return TAV_E_INVALID_ARG;
  c->use_sensor_assist[which] = value;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getUseSensorAssist(tavrel_VeltiScopeHandle handle, int32_t which, int32_t* value) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_INIT_CAPTURE, &c, value != nullptr)) return s;
  if (which < 0 || which > 1) return TAV_E_INVALID_ARG;
  *value = (int32_t)c->use_sensor_assist[which];
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setScene(tavrel_VeltiScopeHandle handle, uint32_t scene) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_GUIDE_SCENE, &c, scene <= 1)) return s;
  // The panorama's own status is returned, so an accepted argument can still end in an error from
  // there.
  return tav_Panorama4_setScene(&c->panorama, (int32_t)scene);
}

uint32_t tavrel_VeltiScope_setTextureShrinkRatio(tavrel_VeltiScopeHandle handle, int32_t ratio) {
  tavrel_VeltiScope* c;
  // Zero is a legal ratio; only negative values are refused.
  if (const uint32_t s = head(handle, TAV_IF_CALL_INIT_NOT_RUNNING, &c, ratio >= 0)) return s;
  c->texture_shrink_ratio = ratio;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setAnimationProgress(tavrel_VeltiScopeHandle handle, uint32_t style, uint32_t progress,
                                                uint32_t direction) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_FREE, &c, style <= 3 && progress <= 32768)) return s;
  c->animation_style = style;
  // Progress and direction are held twice, in the context and in the preview state, and must be
  // written together to stay equal. The style is stored in the context alone.
  c->animation_progress = c->preview.animation_progress = progress;
  c->animation_direction = c->preview.animation_direction = direction;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setDrawBgBlankMode(tavrel_VeltiScopeHandle handle, uint32_t mode) {
  tavrel_VeltiScope* c;
  if (const uint32_t s = head(handle, TAV_IF_CALL_FREE, &c, mode <= 2)) return s;
  c->bg_blank_mode = mode;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getUsedHeapSize(tavrel_VeltiScopeHandle handle, int32_t* bytes) {
  tavrel_VeltiScope* c;
  // Reads the environment's running counter, narrowed to a signed 32-bit value; nothing is
  // measured by this call.
  if (const uint32_t s = head(handle, TAV_IF_CALL_INITIALISED, &c, bytes != nullptr)) return s;
  *bytes = (int32_t)c->env.usedBytes;
  return TAV_OK;
}

// These three ignore the handle and read none of the variadic arguments, so even a null handle
// gives TAV_E_UNSUPPORTED rather than TAV_E_INVALID_ARG.
uint32_t tavrel_VeltiScope_setWholeGuidePosition(tavrel_VeltiScopeHandle, ...) { return TAV_E_UNSUPPORTED; }
uint32_t tavrel_VeltiScope_getCorrectedGuideAngle(tavrel_VeltiScopeHandle, ...) { return TAV_E_UNSUPPORTED; }
uint32_t tavrel_VeltiScope_getStitchOptimizedImage(tavrel_VeltiScopeHandle, ...) { return TAV_E_UNSUPPORTED; }

}  // extern "C"
