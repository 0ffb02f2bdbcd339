// Java field access, the progress callback and bitmap filling.
#include <cstdint>

#include "jni/tav_jni_callbacks.h"
#include "interface/preview/tav_scene.h"
#include "jni/tav_jni_names.h"
#include "jni/tav_jni_object.h"
#include <android/bitmap.h>
#include "jpeg/interface/tav_image_converter_call.h"

namespace tav_jni {

namespace {

// The field of the object's class; a missing field clears the exception and
// gives null (the value then reads as zero).
jfieldID field(JNIEnv* env, jobject o, const char* name, const char* signature) {
  jclass c = env->GetObjectClass(o);
  jfieldID f = env->GetFieldID(c, name, signature);
  // A failed lookup leaves a Java exception pending, and most JNI calls are not allowed until it
  // is cleared.
  if (f == nullptr) env->ExceptionClear();
  // One native call can make many lookups (readGalleryData makes six), so the class reference is
  // dropped at once and doesn't pile up in the local reference table.
  env->DeleteLocalRef(c);
  return f;
}

}  // namespace

// The type is part of the lookup: a Java field of this name declared as long is not found under
// "I" and reads as 0.
jint intField(JNIEnv* env, jobject o, const char* name) {
  jfieldID f = field(env, o, name, "I");
  return f != nullptr ? env->GetIntField(o, f) : 0;
}

jfloat floatField(JNIEnv* env, jobject o, const char* name) {
  jfieldID f = field(env, o, name, "F");
  return f != nullptr ? env->GetFloatField(o, f) : 0.0f;
}

jdouble doubleField(JNIEnv* env, jobject o, const char* name) {
  jfieldID f = field(env, o, name, "D");
  return f != nullptr ? env->GetDoubleField(o, f) : 0.0;
}

// Null can mean a missing field or a field that holds null. A non-null result is a new local
// reference.
jobject objectField(JNIEnv* env, jobject o, const char* name, const char* signature) {
  jfieldID f = field(env, o, name, signature);
  return f != nullptr ? env->GetObjectField(o, f) : nullptr;
}

// A missing field is skipped without any sign to the caller.
void setDoubleField(JNIEnv* env, jobject o, const char* name, jdouble v) {
  jfieldID f = field(env, o, name, "D");
  if (f != nullptr) env->SetDoubleField(o, f, v);
}

// The names must match the Java class letter for letter. After a rename there the value silently
// reads as 0.0.
void readPostviewParam(JNIEnv* env, jobject o, tavrel_VeltiScopePostViewParam* p) {
  p->x_rotate = doubleField(env, o, "x_rotate");
  p->y_rotate = doubleField(env, o, "y_rotate");
  p->scale = doubleField(env, o, "scale");
}

void writePostviewParam(JNIEnv* env, jobject o, const tavrel_VeltiScopePostViewParam* p) {
  setDoubleField(env, o, "x_rotate", p->x_rotate);
  setDoubleField(env, o, "y_rotate", p->y_rotate);
  setDoubleField(env, o, "scale", p->scale);
}

void readGalleryData(JNIEnv* env, jobject o, GalleryData* g) {
  g->fullPanoWidth = intField(env, o, "full_pano_width");
  g->fullPanoHeight = intField(env, o, "full_pano_height");
  g->croppedAreaLeft = intField(env, o, "cropped_area_left");
  g->croppedAreaTop = intField(env, o, "cropped_area_top");
  g->croppedAreaImageWidth = intField(env, o, "cropped_area_image_width");
  g->croppedAreaImageHeight = intField(env, o, "cropped_area_image_height");
}

// Draws the whole source over the whole bitmap, turned by `degrees`. Negative Android codes are
// returned as they are, otherwise the converter's status.
jint convertImageToBitmap(JNIEnv* env, jobject bitmap, const RawImage* source, const char* format, jint degrees) {
  AndroidBitmapInfo info{};
  const int gi = AndroidBitmap_getInfo(env, bitmap, &info);
  if (gi < 0) return gi;
  void* pixels = nullptr;
  const int lk = AndroidBitmap_lockPixels(env, bitmap, &pixels);
  if ((gi | lk) < 0) return gi | lk;
  const char* dstFormat = info.format == ANDROID_BITMAP_FORMAT_RGBA_8888 ? "RGBA8888"
                          : info.format == ANDROID_BITMAP_FORMAT_RGB_565 ? "RGB565"
                                                                          : nullptr;
  // The 2 also covers layouts that are neither of the two, but those have a null dstFormat and are
  // turned away before the size matters.
  const uint32_t pixelSize = info.format == ANDROID_BITMAP_FORMAT_RGBA_8888 ? 4 : 2;
  uint32_t st;
  if (dstFormat == nullptr) {
    // Arrives in Java as -1, the same value nativeSetGuideImage gives for a layout it doesn't
    // take.
    st = 0xFFFFFFFFu;
  } else if (info.stride != info.width * pixelSize) {
    // The converter takes packed rows only.
    st = TAV_JNI_E_ARG;
  } else {
    // The target picture lies directly over the locked pixels, so the conversion needs no second
    // buffer.
    const RawImage dst{info.width, info.height, pixels, nullptr, nullptr};
    const int32_t dstRect[4] = {0, 0, static_cast<int32_t>(info.width), static_cast<int32_t>(info.height)};
    const int32_t srcRect[4] = {0, 0, static_cast<int32_t>(source->width), static_cast<int32_t>(source->height)};
    st = tavrel_ImageConverter_convert(&dst, source, dstFormat, format, dstRect, srcRect, degrees, 0, 0, nullptr);
    // Sources without alpha leave the converter's alpha at 0: the picture
    // would be transparent. Bitmaps shown as pictures are made opaque.
    if (st == 0 && pixelSize == 4) {
      auto* p = static_cast<uint8_t*>(pixels);
      // Alpha is the fourth byte of each RGBA pixel: for a 2 x 1 bitmap this touches bytes 3 and
      // 7. Widening to size_t first keeps the product from overflowing 32 bits.
      for (size_t i = 3; i < static_cast<size_t>(info.width) * info.height * 4; i += 4) p[i] = 0xFF;
    }
  }
  // Reached on each path after a successful lock; its own result is not reported.
  AndroidBitmap_unlockPixels(env, bitmap);
  return static_cast<jint>(st);
}

}  // namespace tav_jni

// Returns 0 in all cases, so neither a missing listener nor a Java exception stops the engine's
// work. The stored env belongs to one thread, so the engine has to call this on that thread.
extern "C" uint32_t cb_panorama_updateProgress(void* context, int32_t progress) {
  auto* c = static_cast<JavaProgressContext*>(context);
  if (c == nullptr || c->env == nullptr || c->receiver == nullptr) return 0;
  JNIEnv* env = c->env;
  jclass cls = env->GetObjectClass(c->receiver);
  jmethodID m = env->GetMethodID(cls, "updateGetImageProgress", "(I)V");
  if (m != nullptr) env->CallVoidMethod(c->receiver, m, progress);
  // Clears both a failed method lookup and an exception thrown by the Java method, so that the
  // engine's caller can go on using JNI.
  if (env->ExceptionCheck()) env->ExceptionClear();
  env->DeleteLocalRef(cls);
  return 0;
}

TAV_JNI_METHOD(jint, nativeGetThumbnailImage)(JNIEnv* env, jobject, jlong obj, jobject bitmap, jint index,
                                              jint degrees) {
  TAV_JNI_OBJECT(o, obj);
  // The range test must come first, as it guards the array access. An empty slot gives -1 too.
  if (!tav_jni::validSlot(index) || o->frames[index] == nullptr) return -1;
  return tav_jni::convertImageToBitmap(env, bitmap, o->frames[index], tav_jni_formatName(o->formatId), degrees);
}

// Needs no native object, so the handle is ignored and the format comes as a name.
TAV_JNI_METHOD(jint, nativeConvertImage)(JNIEnv* env, jobject, jlong, jobject bitmap, jbyteArray picture, jint width,
                                         jint height, jint degrees, jstring format) {
  tav_jni::Utf8 name(env, format);
  const int32_t id = tav_jni_getImageFormatId(name.c_str());
  tav_jni::ByteArray a(env, picture);
  a.writeBack();
  RawImage raw;
  // An unknown name gives id 0 and has to leave before the byte count below is computed from it.
  if (id == 0) return static_cast<jint>(TAV_JNI_E_UNSUPPORTED);
  if (width < 1 || height < 1 || !a.holds(tav_jni::pictureBytes(width, height, id)))
    return static_cast<jint>(TAV_JNI_E_ARG);
  tav_jni::wrap(&raw, a.data(), width, height, id);
  return tav_jni::convertImageToBitmap(env, bitmap, &raw, name.c_str(), degrees);
}
