// The panorama engine's image callbacks answered from the native object's
// frame slots, and the progress callback that reaches Java.
#pragma once
#include "exchange/tav_api.h"
#include <jni.h>

#include <cstdint>

#include "exchange/tav_raw_image.h"

extern "C" {

TAV_API uint32_t cb_panorama_getImage(void* object, RawImage** out, int32_t index);
TAV_API uint32_t cb_panorama_releaseImage(void* object, RawImage* image, int32_t index);
TAV_API uint32_t cb_panorama_eraseImage(void* object, int32_t index);

typedef struct JavaProgressContext {
  JNIEnv* env;
  jobject receiver;
} JavaProgressContext;

TAV_API uint32_t cb_panorama_updateProgress(void* context, int32_t progress);

}  // extern "C"
