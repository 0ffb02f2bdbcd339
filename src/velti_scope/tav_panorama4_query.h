// The panorama object as the exported interface, the preview and the bridge
// see it: its status and guide state, the settings they make before a
// capture starts (and read back), and the engine options they choose.
// Outside the panorama engine nothing reads or writes the object's fields
// but through these, so that the record can change without them.
#pragma once
#include <cstdint>

#include "foundation/tav_array_list.h"
#include "velti_scope/tav_panorama4.h"

// ---- state ----
inline uint32_t tav_Panorama4_statusWord(const tav_Panorama4* o) { return o->status; }
inline int32_t tav_Panorama4_guideMode(const tav_Panorama4* o) { return o->guideMode; }
inline int32_t tav_Panorama4_gridKind(const tav_Panorama4* o) { return o->gridKind; }
inline int32_t tav_Panorama4_guideTargetCount(const tav_Panorama4* o) { return o->guide.targetCount; }
inline int32_t tav_Panorama4_nextImageId(const tav_Panorama4* o) { return o->nextImageId; }
inline int32_t tav_Panorama4_frameWidth(const tav_Panorama4* o) { return o->width; }
inline int32_t tav_Panorama4_frameHeight(const tav_Panorama4* o) { return o->height; }
// The ids of the stored frames, in capture order (i32).
inline tav_ArrayList* tav_Panorama4_imageIds(tav_Panorama4* o) { return &o->imageIdList; }
inline tav_Panorama4ImageListManager* tav_Panorama4_sourceImages(tav_Panorama4* o) { return &o->sourceImages; }
// The motion engine, for the dispatcher's calls.
inline tav_Panorama4Engine* tav_Panorama4_engine(tav_Panorama4* o) { return &o->engine; }
inline uint32_t tav_Panorama4_engineStatus(const tav_Panorama4* o) { return o->engine.param.engineStatus; }
inline bool tav_Panorama4_engineFallsBackOnSensor(const tav_Panorama4* o) {
  return (o->engine.param.engineFlags & TAV_P4ENGINE_FLAG_SENSOR_FALLBACK) != 0;
}
// Whether the capture's base orientation came from the sensor.
inline bool tav_Panorama4_hasBaseOrientation(const tav_Panorama4* o) {
  return o->engine.param.baseOrientationWord != 0;
}

// ---- settings ----
// A bit of flag word 0 or 1 (TAV_P4_F0_*, TAV_P4_F1_*).
inline bool tav_Panorama4_flag(const tav_Panorama4* o, int word, uint8_t bit) { return (o->flags[word] & bit) != 0; }
inline void tav_Panorama4_setFlag(tav_Panorama4* o, int word, uint8_t bit, bool on) {
  o->flags[word] = on ? (uint8_t)(o->flags[word] | bit) : (uint8_t)(o->flags[word] & ~bit);
}
inline void tav_Panorama4_setFormat(tav_Panorama4* o, uint32_t format) { o->format = format; }
inline int32_t tav_Panorama4_projectionType(const tav_Panorama4* o) { return o->projectionType; }
inline void tav_Panorama4_setProjectionType(tav_Panorama4* o, int32_t type) { o->projectionType = type; }
inline int32_t tav_Panorama4_cellSize(const tav_Panorama4* o) { return o->cellSize; }
inline void tav_Panorama4_setCellSize(tav_Panorama4* o, int32_t size) { o->cellSize = size; }
inline int32_t tav_Panorama4_blendType(const tav_Panorama4* o) { return o->blendType; }
inline void tav_Panorama4_setBlendType(tav_Panorama4* o, int32_t type) { o->blendType = type; }
inline int32_t tav_Panorama4_targetPixelCount(const tav_Panorama4* o) { return o->targetPixelCount; }
inline void tav_Panorama4_setTargetPixelCount(tav_Panorama4* o, int32_t pixels) { o->targetPixelCount = pixels; }
inline int32_t tav_Panorama4_motionlessThreshold(const tav_Panorama4* o) { return o->motionlessThreshold; }
inline void tav_Panorama4_setMotionlessThreshold(tav_Panorama4* o, int32_t v) { o->motionlessThreshold = v; }
inline void tav_Panorama4_setMovingThreshold(tav_Panorama4* o, int32_t v) { o->movingThreshold = v; }
inline double tav_Panorama4_useThreshold(const tav_Panorama4* o) { return o->useThreshold; }
inline void tav_Panorama4_setUseThreshold(tav_Panorama4* o, double v) { o->useThreshold = v; }
inline void tav_Panorama4_setGuideMode(tav_Panorama4* o, int32_t mode) { o->guideMode = mode; }
inline void tav_Panorama4_setGridKind(tav_Panorama4* o, int32_t kind) { o->gridKind = kind; }
inline void tav_Panorama4_setGuideCallback(tav_Panorama4* o, const tav_Panorama4GuideCallback& cb) {
  o->guide.callback = cb;
}
inline void tav_Panorama4_setProgress(tav_Panorama4* o, tav_Panorama4ProgressFunc f, void* context) {
  o->progressFunction = f;
  o->progressContext = context;
}
// Canvas clip {x0, y0, x1, y1} (an empty range: no clipping) and the largest
// canvas (<= 0: no limit).
inline int32_t* tav_Panorama4_canvasClip(tav_Panorama4* o) { return o->canvasClip; }
inline void tav_Panorama4_canvasMaxSize(const tav_Panorama4* o, int32_t* w, int32_t* h) {
  *w = o->canvasMaxWidth;
  *h = o->canvasMaxHeight;
}
inline void tav_Panorama4_setCanvasMaxSize(tav_Panorama4* o, int32_t w, int32_t h) {
  o->canvasMaxWidth = w;
  o->canvasMaxHeight = h;
}
// The engine's options for the next capture: sensor fallback, angle-of-view
// calibration, the sensor threshold; and the sensor slot it takes first.
inline void tav_Panorama4_setEngineOptions(tav_Panorama4* o, bool sensorFallback, bool aovCalibration,
                                           int32_t sensorThreshold) {
  uint32_t f = o->engine.param.engineFlags;
  f = sensorFallback ? (f | TAV_P4ENGINE_FLAG_SENSOR_FALLBACK) : (f & ~(uint32_t)TAV_P4ENGINE_FLAG_SENSOR_FALLBACK);
  f = aovCalibration ? (f | TAV_P4ENGINE_FLAG_AOV_CALIBRATION) : (f & ~(uint32_t)TAV_P4ENGINE_FLAG_AOV_CALIBRATION);
  o->engine.param.engineFlags = (uint8_t)(f & ~(uint32_t)TAV_P4ENGINE_FLAG_RESERVED);
  o->engine.param.sensorThreshold = sensorThreshold;
}
inline int32_t tav_Panorama4_primarySensorSlot(const tav_Panorama4* o) { return o->engine.param.sensorSlot; }
inline void tav_Panorama4_setPrimarySensorSlot(tav_Panorama4* o, int32_t slot) { o->engine.param.sensorSlot = slot; }
