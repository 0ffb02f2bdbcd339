// The default table: the calls the panorama interface exports today are
// referenced directly; the others come from tav_jni_panorama_weak.cpp.
#include "jni/tav_jni_panorama_api.h"

#include "interface/tav_if_velti_scope.h"

extern "C" void tav_jni_fillLateCalls(tav_JniPanoramaApi* api);

namespace {


tav_JniPanoramaApi makeDefault() {
  tav_JniPanoramaApi a{};
  a.getVersion = tavrel_VeltiScope_getVersion;
  a.getBufferSize = tavrel_VeltiScope_getBufferSize;
  a.initialize = tavrel_VeltiScope_initialize;
  a.finalize = tavrel_VeltiScope_finalize;
  a.start = tavrel_VeltiScope_start;
  a.attach = tavrel_VeltiScope_attach;
  a.end = tavrel_VeltiScope_end;
  a.getImage = tavrel_VeltiScope_getImage;
  a.getImageCallback = tavrel_VeltiScope_getImageCallback;
  a.getPreviewImage = tavrel_VeltiScope_getPreviewImage;
  a.setAnimationProgress = tavrel_VeltiScope_setAnimationProgress;
  a.getBoundingRect = tavrel_VeltiScope_getBoundingRect;
  a.getClippingRect = tavrel_VeltiScope_getClippingRect;
  a.getGuideType = tavrel_VeltiScope_getGuideType;
  a.getProjectionType = tavrel_VeltiScope_getProjectionType;
  a.getUsedHeapSize = tavrel_VeltiScope_getUsedHeapSize;
  a.getUseSensorAssist = tavrel_VeltiScope_getUseSensorAssist;
  a.setGuideType = tavrel_VeltiScope_setGuideType;
  a.setProjectionType = tavrel_VeltiScope_setProjectionType;
  a.setMotionlessThreshold = tavrel_VeltiScope_setMotionlessThreshold;
  a.setUseThreshold = tavrel_VeltiScope_setUseThreshold;
  a.setUseSensorThreshold = tavrel_VeltiScope_setUseSensorThreshold;
  a.setAngleMatrix = tavrel_VeltiScope_setAngleMatrix;
  a.setUseSensorAssist = tavrel_VeltiScope_setUseSensorAssist;
  a.setTextureShrinkRatio = tavrel_VeltiScope_setTextureShrinkRatio;
  a.setUseReplayMode = tavrel_VeltiScope_setUseReplayMode;
  a.getIsStop = tavrel_VeltiScope_getIsStop;
  a.getIsShootable = tavrel_VeltiScope_getIsShootable;
  a.setScene = tavrel_VeltiScope_setScene;
  a.setDrawBgBlankMode = tavrel_VeltiScope_setDrawBgBlankMode;
  tav_jni_fillLateCalls(&a);
  return a;
}

const tav_JniPanoramaApi kDefault = makeDefault();
const tav_JniPanoramaApi* g_api = nullptr;

}  // namespace

extern "C" {

const tav_JniPanoramaApi* tav_jni_defaultPanoramaApi(void) { return &kDefault; }

const tav_JniPanoramaApi* tav_jni_panoramaApi(void) { return g_api != nullptr ? g_api : &kDefault; }

void tav_jni_setPanoramaApi(const tav_JniPanoramaApi* api) { g_api = api; }

}  // extern "C"
