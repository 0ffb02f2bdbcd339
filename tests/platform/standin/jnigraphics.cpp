// Host stand-in of the platform's libjnigraphics.so, built as a shared library
// of that name for the JVM tests and the demo (never linked into the product,
// which takes the real one on a phone). It works on the small Java class
// android.graphics.Bitmap of the test harness (tests/jni/java): int fields
// "width", "height", "stride" (bytes per row), "format" (the platform's
// format codes) and "pixels", a direct java.nio.ByteBuffer of at least
// stride x height bytes.
#include <android/bitmap.h>

#include <atomic>

namespace {

std::atomic<int> g_locks{0};

bool readInt(JNIEnv* env, jobject o, jclass c, const char* name, jint* out) {
  jfieldID f = env->GetFieldID(c, name, "I");
  if (f == nullptr) {
    env->ExceptionClear();
    return false;
  }
  *out = env->GetIntField(o, f);
  return true;
}

int info(JNIEnv* env, jobject bitmap, AndroidBitmapInfo* out, void** pixels) {
  if (env == nullptr || bitmap == nullptr) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  jclass c = env->GetObjectClass(bitmap);
  jint w = 0, h = 0, stride = 0, format = 0;
  const bool ok = readInt(env, bitmap, c, "width", &w) && readInt(env, bitmap, c, "height", &h) &&
                  readInt(env, bitmap, c, "stride", &stride) && readInt(env, bitmap, c, "format", &format);
  int r = ok && w >= 0 && h >= 0 && stride >= 0 ? ANDROID_BITMAP_RESULT_SUCCESS : ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  if (r == 0 && pixels != nullptr) {
    jfieldID f = env->GetFieldID(c, "pixels", "Ljava/nio/ByteBuffer;");
    if (f == nullptr) {
      env->ExceptionClear();
      r = ANDROID_BITMAP_RESULT_BAD_PARAMETER;
    } else {
      jobject buffer = env->GetObjectField(bitmap, f);
      void* address = buffer != nullptr ? env->GetDirectBufferAddress(buffer) : nullptr;
      const jlong capacity = buffer != nullptr ? env->GetDirectBufferCapacity(buffer) : -1;
      if (address == nullptr || capacity < static_cast<jlong>(stride) * h) r = ANDROID_BITMAP_RESULT_BAD_PARAMETER;
      *pixels = r == 0 ? address : nullptr;
      if (buffer != nullptr) env->DeleteLocalRef(buffer);
    }
  }
  env->DeleteLocalRef(c);
  if (r == 0 && out != nullptr)
    *out = AndroidBitmapInfo{static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(stride),
                             format, 0};
  return r;
}

}  // namespace

extern "C" {

int AndroidBitmap_getInfo(JNIEnv* env, jobject bitmap, AndroidBitmapInfo* out) {
  if (out == nullptr) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  return info(env, bitmap, out, nullptr);
}

int AndroidBitmap_lockPixels(JNIEnv* env, jobject bitmap, void** pixels) {
  void* p = nullptr;
  const int r = info(env, bitmap, nullptr, &p);
  if (r != 0) return r;
  if (pixels != nullptr) *pixels = p;
  ++g_locks;
  return 0;
}

int AndroidBitmap_unlockPixels(JNIEnv* env, jobject bitmap) {
  if (env == nullptr || bitmap == nullptr) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  --g_locks;
  return 0;
}

// Times a bitmap is locked now (lock minus unlock calls) over every bitmap:
// lets tests see that each lock is undone.
int tav_AndroidBitmap_lockDepth(void);
int tav_AndroidBitmap_lockDepth(void) { return g_locks.load(); }

}  // extern "C"
