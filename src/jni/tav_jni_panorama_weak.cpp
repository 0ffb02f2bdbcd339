// Calls of the panorama interface and of the JPEG engine's one-shot calls
// that are referenced weakly: a build without one links, its slot stays null
// and the bridge answers 0x80000010 for it. This file includes no header that
// declares them, so their own declarations never meet these.
#include "jni/tav_jni_panorama_api.h"

extern "C" {

#define TAV_WEAK __attribute__((weak))
TAV_WEAK uint32_t tavrel_VeltiScope_renderPreview(tav_JniHandle, const RawImage*, int32_t, uint32_t, uint32_t,
                                                  uint32_t);
TAV_WEAK uint32_t tavrel_VeltiScope_renderPostview(tav_JniHandle, const tav_JniPvp*, int32_t);
TAV_WEAK uint32_t tavrel_VeltiScope_renderPostviewAngle(tav_JniHandle, const tav_JniPvp*, int32_t);
TAV_WEAK uint32_t tavrel_VeltiScope_renderPostviewDefault(tav_JniHandle, int32_t);
TAV_WEAK uint32_t tavrel_VeltiScope_reRegisterTexture(tav_JniHandle);
TAV_WEAK uint32_t tavrel_VeltiScope_setPostviewDataWithScale(tav_JniHandle, const uint8_t*, int32_t, const RawImage*,
                                                             int32_t, int32_t, double);
TAV_WEAK uint32_t tavrel_VeltiScope_setGalleryDataWithScale(tav_JniHandle, const GalleryData*, const RawImage*,
                                                            int32_t, int32_t, double);
TAV_WEAK uint32_t tavrel_VeltiScope_getPostViewParam(tav_JniHandle, tav_JniPvp*, tav_JniPvp*);
TAV_WEAK uint32_t tavrel_VeltiScope_setPostViewParam(tav_JniHandle, const tav_JniPvp*, const tav_JniPvp*);
TAV_WEAK uint32_t tavrel_VeltiScope_setGuideImage(tav_JniHandle, int32_t, const RawImage*, const char*);
TAV_WEAK uint32_t tavrel_VeltiScope_getPolesDispPosition(tav_JniHandle, int32_t*, int32_t*);
TAV_WEAK uint32_t tavrel_VeltiScope_resetGL(tav_JniHandle);
TAV_WEAK uint32_t tavrel_VeltiScope_getPostviewData(tav_JniHandle, uint8_t*, int32_t*, const int32_t*);
TAV_WEAK uint32_t tavrel_VeltiScope_getGalleryData(tav_JniHandle, uint8_t*, int32_t*, const int32_t*, const char*,
                                                   const char*);
TAV_WEAK uint32_t tavrel_VeltiScope_getRectLocation(tav_JniHandle, const int32_t*, double*);
TAV_WEAK uint32_t tavrel_VeltiScope_getPostviewImageScale(tav_JniHandle, const uint8_t*, int32_t, double*);
TAV_WEAK uint32_t tavrel_VeltiScope_getGalleryImageScale(tav_JniHandle, const GalleryData*, double*);
TAV_WEAK uint32_t tavrel_ImageConverter_convert(const RawImage*, const RawImage*, const char*, const char*,
                                                const int32_t*, const int32_t*, int32_t, int32_t, int32_t,
                                                const uint32_t*);
TAV_WEAK uint32_t tavrel_Resizer_resize(const RawImage*, const RawImage*, const char*);
#undef TAV_WEAK

void tav_jni_fillLateCalls(tav_JniPanoramaApi* a) {
  a->renderPreview = tavrel_VeltiScope_renderPreview;
  a->renderPostview = tavrel_VeltiScope_renderPostview;
  a->renderPostviewAngle = tavrel_VeltiScope_renderPostviewAngle;
  a->renderPostviewDefault = tavrel_VeltiScope_renderPostviewDefault;
  a->reRegisterTexture = tavrel_VeltiScope_reRegisterTexture;
  a->setPostviewDataWithScale = tavrel_VeltiScope_setPostviewDataWithScale;
  a->setGalleryDataWithScale = tavrel_VeltiScope_setGalleryDataWithScale;
  a->getPostViewParam = tavrel_VeltiScope_getPostViewParam;
  a->setPostViewParam = tavrel_VeltiScope_setPostViewParam;
  a->setGuideImage = tavrel_VeltiScope_setGuideImage;
  a->getPolesDispPosition = tavrel_VeltiScope_getPolesDispPosition;
  a->resetGL = tavrel_VeltiScope_resetGL;
  a->getPostviewData = tavrel_VeltiScope_getPostviewData;
  a->getGalleryData = tavrel_VeltiScope_getGalleryData;
  a->getRectLocation = tavrel_VeltiScope_getRectLocation;
  a->getPostviewImageScale = tavrel_VeltiScope_getPostviewImageScale;
  a->getGalleryImageScale = tavrel_VeltiScope_getGalleryImageScale;
  a->convert = tavrel_ImageConverter_convert;
  a->resize = tavrel_Resizer_resize;
}

}  // extern "C"
