// The default table: every call of the panorama interface.
#include "jni/tav_jni_panorama_api.h"

#include "interface/preview/tav_scene.h"
#include "interface/tav_if_metadata.h"
#include "interface/tav_if_textures.h"
#include "interface/tav_if_velti_scope.h"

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
  a.renderPreview = tavrel_VeltiScope_renderPreview;
  a.renderPostview = tavrel_VeltiScope_renderPostview;
  a.renderPostviewAngle = tavrel_VeltiScope_renderPostviewAngle;
  a.renderPostviewDefault = tavrel_VeltiScope_renderPostviewDefault;
  a.reRegisterTexture = tavrel_VeltiScope_reRegisterTexture;
  a.setPostviewDataWithScale = tavrel_VeltiScope_setPostviewDataWithScale;
  a.setGalleryDataWithScale = tavrel_VeltiScope_setGalleryDataWithScale;
  a.getPostViewParam = tavrel_VeltiScope_getPostViewParam;
  a.setPostViewParam = tavrel_VeltiScope_setPostViewParam;
  a.setGuideImage = tavrel_VeltiScope_setGuideImage;
  a.getPolesDispPosition = tavrel_VeltiScope_getPolesDispPosition;
  a.resetGL = tavrel_VeltiScope_resetGL;
  a.getPostviewData = tavrel_VeltiScope_getPostviewData;
  a.getGalleryData = tavrel_VeltiScope_getGalleryData;
  a.getRectLocation = tavrel_VeltiScope_getRectLocation;
  a.getPostviewImageScale = tavrel_VeltiScope_getPostviewImageScale;
  a.getGalleryImageScale = tavrel_VeltiScope_getGalleryImageScale;
  return a;
}

const tav_JniPanoramaApi kDefault = makeDefault();

}  // namespace

extern "C" {

const tav_JniPanoramaApi* tav_jni_defaultPanoramaApi(void) { return &kDefault; }

}  // extern "C"
