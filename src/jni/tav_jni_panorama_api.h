// The panorama interface as the Java bridge calls it: one table of function
// pointers, by default the exported tavrel_VeltiScope_* calls. A null slot
// (only in a table of a test's) is answered with 0x80000010 (unsupported).
// The JPEG engine's calls are made directly.
#pragma once
#include <cstdint>

#include "exchange/tav_raw_image.h"
#include "interface/metadata/tav_gallery_data.h"
#include "interface/tav_if_param.h"

extern "C" {

struct tavrel_VeltiScope;
struct tavrel_VeltiScopeProgressCallback;

// Viewing parameters {x_rotate, y_rotate, scale} (interface/preview/tav_scene.h).
struct tavrel_VeltiScopePostViewParam;

typedef tavrel_VeltiScope** tav_JniHandle;
typedef struct tavrel_VeltiScopePostViewParam tav_JniPvp;

// Every call the bridge makes, in the interface's argument order.
typedef struct tav_JniPanoramaApi {
  const char* (*getVersion)(void);
  uint32_t (*getBufferSize)(const tavrel_VeltiScopeInitParam*);
  uint32_t (*initialize)(tav_JniHandle, void*, int32_t, const tavrel_VeltiScopeInitParam*);
  uint32_t (*finalize)(tav_JniHandle);
  uint32_t (*start)(tav_JniHandle, uint32_t);
  uint32_t (*attach)(tav_JniHandle, const RawImage*, int32_t, int32_t*, int32_t*);
  uint32_t (*end)(tav_JniHandle);
  uint32_t (*getImage)(tav_JniHandle, RawImage*, int32_t*);
  uint32_t (*getImageCallback)(tav_JniHandle, RawImage*, int32_t*, const tavrel_VeltiScopeProgressCallback*);
  uint32_t (*getPreviewImage)(tav_JniHandle, RawImage*, RawImage*);
  uint32_t (*renderPreview)(tav_JniHandle, const RawImage*, int32_t, int32_t, int32_t, int32_t);
  uint32_t (*setAnimationProgress)(tav_JniHandle, uint32_t, uint32_t, uint32_t);
  uint32_t (*renderPostview)(tav_JniHandle, const tav_JniPvp*, int32_t);
  uint32_t (*renderPostviewAngle)(tav_JniHandle, const tav_JniPvp*, int32_t);
  uint32_t (*renderPostviewDefault)(tav_JniHandle, int32_t);
  uint32_t (*reRegisterTexture)(tav_JniHandle);
  uint32_t (*getBoundingRect)(tav_JniHandle, int32_t*);
  uint32_t (*getClippingRect)(tav_JniHandle, int32_t*);
  uint32_t (*getGuideType)(tav_JniHandle, int32_t*);
  uint32_t (*getProjectionType)(tav_JniHandle, int32_t*);
  uint32_t (*getUsedHeapSize)(tav_JniHandle, int32_t*);
  uint32_t (*getUseSensorAssist)(tav_JniHandle, int32_t, int32_t*);
  uint32_t (*setGuideType)(tav_JniHandle, int32_t);
  uint32_t (*setProjectionType)(tav_JniHandle, uint32_t);
  uint32_t (*setMotionlessThreshold)(tav_JniHandle, uint32_t);
  uint32_t (*setUseThreshold)(tav_JniHandle, uint32_t);
  uint32_t (*setUseSensorThreshold)(tav_JniHandle, uint32_t);
  uint32_t (*setAngleMatrix)(tav_JniHandle, const double*, uint32_t);
  uint32_t (*setPostviewDataWithScale)(tav_JniHandle, const uint8_t*, int32_t, const RawImage*, int32_t, int32_t,
                                       double);
  uint32_t (*setGalleryDataWithScale)(tav_JniHandle, const GalleryData*, const RawImage*, int32_t, int32_t, double);
  uint32_t (*setUseSensorAssist)(tav_JniHandle, int32_t, uint32_t);
  uint32_t (*setTextureShrinkRatio)(tav_JniHandle, int32_t);
  uint32_t (*setUseReplayMode)(tav_JniHandle, uint32_t);
  uint32_t (*getIsStop)(tav_JniHandle, int32_t*);
  uint32_t (*getIsShootable)(tav_JniHandle, int32_t*);
  uint32_t (*getPostViewParam)(tav_JniHandle, tav_JniPvp*, tav_JniPvp*);
  uint32_t (*setPostViewParam)(tav_JniHandle, const tav_JniPvp*, const tav_JniPvp*);
  uint32_t (*setGuideImage)(tav_JniHandle, int32_t, const RawImage*, const char*);
  uint32_t (*setScene)(tav_JniHandle, uint32_t);
  uint32_t (*getPolesDispPosition)(tav_JniHandle, int32_t*, int32_t*);
  uint32_t (*setDrawBgBlankMode)(tav_JniHandle, uint32_t);
  uint32_t (*resetGL)(tav_JniHandle);
  uint32_t (*getPostviewData)(tav_JniHandle, uint8_t*, int32_t*, const int32_t*);
  uint32_t (*getGalleryData)(tav_JniHandle, uint8_t*, int32_t*, const int32_t*, const char*, const char*);
  uint32_t (*getRectLocation)(tav_JniHandle, const int32_t*, double*);
  uint32_t (*getPostviewImageScale)(tav_JniHandle, const uint8_t*, int32_t, double*);
  uint32_t (*getGalleryImageScale)(tav_JniHandle, const GalleryData*, double*);
} tav_JniPanoramaApi;

// The table in use; never null. It is chosen in a library of its own
// (jni/panorama_table), so that a test build of the bridge can link its own
// choice (a recording stand-in) in its place.
const tav_JniPanoramaApi* tav_jni_panoramaApi(void);
// The default table.
const tav_JniPanoramaApi* tav_jni_defaultPanoramaApi(void);

}  // extern "C"

enum : uint32_t { TAV_JNI_UNSUPPORTED = 0x80000010u };

// Calls slot f of the table in use, or answers 0x80000010 when the build
// lacks it.
#define TAV_PANO(f, ...) \
  (tav_jni_panoramaApi()->f ? tav_jni_panoramaApi()->f(__VA_ARGS__) : TAV_JNI_UNSUPPORTED)
