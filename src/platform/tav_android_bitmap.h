// Stand-in for Android's bitmap access (android/bitmap.h) outside Android,
// with the platform's names, record and codes. It works on a small Java
// class android.graphics.Bitmap of the host's test harness: int fields
// "width", "height", "stride" (bytes per row), "format" (the codes below) and
// "pixels", a direct java.nio.ByteBuffer of at least stride x height bytes.
#pragma once
#include <jni.h>

#include <cstdint>

extern "C" {

enum AndroidBitmapFormat {
  ANDROID_BITMAP_FORMAT_NONE = 0,
  ANDROID_BITMAP_FORMAT_RGBA_8888 = 1,
  ANDROID_BITMAP_FORMAT_RGB_565 = 4,
  ANDROID_BITMAP_FORMAT_RGBA_4444 = 7,
  ANDROID_BITMAP_FORMAT_A_8 = 8,
};

enum {
  ANDROID_BITMAP_RESULT_SUCCESS = 0,
  ANDROID_BITMAP_RESULT_BAD_PARAMETER = -1,
  ANDROID_BITMAP_RESULT_JNI_EXCEPTION = -2,
  ANDROID_BITMAP_RESULT_ALLOCATION_FAILED = -3,
};

typedef struct AndroidBitmapInfo {
  uint32_t width;
  uint32_t height;
  uint32_t stride;
  int32_t format;
  uint32_t flags;
} AndroidBitmapInfo;

int AndroidBitmap_getInfo(JNIEnv* env, jobject bitmap, AndroidBitmapInfo* info);
int AndroidBitmap_lockPixels(JNIEnv* env, jobject bitmap, void** pixels);
int AndroidBitmap_unlockPixels(JNIEnv* env, jobject bitmap);

// Times a bitmap is locked now (lock minus unlock calls) over every bitmap:
// lets tests see that each lock is undone.
int tav_AndroidBitmap_lockDepth(void);

}  // extern "C"
