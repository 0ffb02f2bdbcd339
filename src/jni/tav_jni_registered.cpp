// Engine image callbacks and registered pictures: preview frame copies, raw
// and JPEG stills decoded on demand within a memory budget, and saving them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jni/tav_jni_callbacks.h"
#include "jni/tav_jni_jpeg.h"
#include "jni/tav_jni_names.h"
#include "jni/tav_jni_object.h"
#include "jpeg/interface/tav_image_converter_call.h"

namespace {

bool stillCapture(const StitcherNativeObject* o) { return o->param.use_still_capture == 1; }

}  // namespace

extern "C" {

uint32_t cb_panorama_getImage(void* object, RawImage** out, int32_t index) {
  auto* o = static_cast<StitcherNativeObject*>(object);
  if (out == nullptr) return 0;
  *out = nullptr;
  if (o == nullptr || !tav_jni::validSlot(index)) return 0;
  if (!stillCapture(o) || o->frames[index] != nullptr) {
    *out = o->frames[index];
    return 0;
  }
  auto* picture = static_cast<RawImage*>(std::calloc(1, sizeof(RawImage)));
  if (picture == nullptr) return 0;
  o->frames[index] = picture;
  const char* format = o->param.format;
  if (o->stillFormat == TAV_JNI_STILL_JPEG && o->stillData[index] != nullptr) {
    const tav_JniDataRecord data{o->stillData[index]->data, o->stillData[index]->size};
    jpegEngine_decodeImage(picture, format, nullptr, &data, nullptr, nullptr, nullptr, nullptr);
  } else if (o->stillPaths[index] != nullptr) {
    const tav_JniPathRecord path{o->stillPaths[index]->text, o->stillPaths[index]->length};
    jpegEngine_decodeImage(picture, format, &path, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  if (picture->plane0 != nullptr) {
    o->stillBytes += static_cast<int64_t>(
        tav_jni::pictureBytes(static_cast<int32_t>(picture->width), static_cast<int32_t>(picture->height),
                              o->formatId));
    o->decodedSlot[index] = 1;
  }
  *out = picture;
  return 0;
}

uint32_t cb_panorama_releaseImage(void* object, RawImage*, int32_t index) {
  auto* o = static_cast<StitcherNativeObject*>(object);
  if (o == nullptr || !tav_jni::validSlot(index) || !stillCapture(o)) return 0;
  // Only stills decoded on demand can be made again; raw stills stay.
  if (o->stillBytes <= TAV_JNI_STILL_BUDGET || o->frames[index] == nullptr || o->decodedSlot[index] == 0) return 0;
  const RawImage* f = o->frames[index];
  o->stillBytes -= static_cast<int64_t>(
      tav_jni::pictureBytes(static_cast<int32_t>(f->width), static_cast<int32_t>(f->height), o->formatId));
  tav_jni::freePicture(o->frames[index]);
  o->frames[index] = nullptr;
  o->decodedSlot[index] = 0;
  return 0;
}

uint32_t cb_panorama_eraseImage(void* object, int32_t index) {
  auto* o = static_cast<StitcherNativeObject*>(object);
  if (o == nullptr || !tav_jni::validSlot(index)) return 0;
  if (stillCapture(o)) {
    if (o->stillPaths[index] != nullptr) std::free(o->stillPaths[index]->text);
    std::free(o->stillPaths[index]);
    o->stillPaths[index] = nullptr;
  } else {
    tav_jni::freePicture(o->frames[index]);
    o->frames[index] = nullptr;
  }
  return 0;
}

}  // extern "C"

TAV_JNI_METHOD(jint, nativeRegisterStillImage)(JNIEnv* env, jobject, jlong obj, jbyteArray data, jint index,
                                               jint format, jstring path) {
  TAV_JNI_OBJECT(o, obj);
  if (!tav_jni::validSlot(index) || !stillCapture(o)) return 0;
  if (format == TAV_JNI_STILL_RAW && data != nullptr) {
    // A raw still must hold the whole picture: refuse a short array before
    // anything changes.
    const uint64_t bytes = tav_jni::pictureBytes(o->param.still_width, o->param.still_height, o->formatId);
    if (bytes == 0) return static_cast<jint>(TAV_JNI_E_UNSUPPORTED);
    if (static_cast<uint64_t>(env->GetArrayLength(data)) < bytes) return static_cast<jint>(TAV_JNI_E_ARG);
  }
  if (path != nullptr) {
    tav_jni::Utf8 text(env, path);
    auto* r = static_cast<StillPathRecord*>(std::calloc(1, sizeof(StillPathRecord)));
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(text.length()) + 1));
    if (r == nullptr || copy == nullptr || text.c_str() == nullptr) {
      std::free(r);
      std::free(copy);
      return static_cast<jint>(TAV_JNI_E_MEMORY);
    }
    std::memcpy(copy, text.c_str(), static_cast<size_t>(text.length()) + 1);
    *r = StillPathRecord{copy, text.length()};
    if (o->stillPaths[index] != nullptr) std::free(o->stillPaths[index]->text);
    std::free(o->stillPaths[index]);
    o->stillPaths[index] = r;
  }
  if (data != nullptr && (format == TAV_JNI_STILL_RAW || format == TAV_JNI_STILL_JPEG)) {
    tav_jni::ByteArray bytes(env, data);
    if (bytes.data() == nullptr) return static_cast<jint>(TAV_JNI_E_MEMORY);
    if (format == TAV_JNI_STILL_RAW) {
      RawImage* picture = tav_jni::newPicture(o->param.still_width, o->param.still_height, o->formatId);
      if (picture == nullptr) return static_cast<jint>(TAV_JNI_E_MEMORY);
      std::memcpy(picture->plane0, bytes.data(),
                  tav_jni::pictureBytes(o->param.still_width, o->param.still_height, o->formatId));
      if (o->decodedSlot[index] != 0 && o->frames[index] != nullptr)
        o->stillBytes -= static_cast<int64_t>(tav_jni::pictureBytes(
            static_cast<int32_t>(o->frames[index]->width), static_cast<int32_t>(o->frames[index]->height),
            o->formatId));
      tav_jni::freePicture(o->frames[index]);
      o->frames[index] = picture;
      o->decodedSlot[index] = 0;
    } else {
      auto* r = static_cast<StillDataRecord*>(std::calloc(1, sizeof(StillDataRecord)));
      auto* copy = static_cast<uint8_t*>(std::malloc(bytes.length() > 0 ? static_cast<size_t>(bytes.length()) : 1));
      if (r == nullptr || copy == nullptr) {
        std::free(r);
        std::free(copy);
        return static_cast<jint>(TAV_JNI_E_MEMORY);
      }
      std::memcpy(copy, bytes.data(), static_cast<size_t>(bytes.length()));
      *r = StillDataRecord{copy, bytes.length()};
      if (o->stillData[index] != nullptr) std::free(o->stillData[index]->data);
      std::free(o->stillData[index]);
      o->stillData[index] = r;
    }
  }
  o->stillFormat = format;
  ++o->registeredCount;
  return 0;
}

TAV_JNI_APP_METHOD(jint, nativeReleaseRegisteredImage)(JNIEnv*, jobject, jlong obj) {
  TAV_JNI_OBJECT(o, obj);
  tav_jni::releaseAllSlots(o);
  return 0;
}

TAV_JNI_METHOD(jint, nativeSaveRegisteredImage)(JNIEnv* env, jobject, jlong obj, jboolean writeStills,
                                                jobjectArray paths) {
  TAV_JNI_OBJECT(o, obj);
  // One failed file does not abandon the others: every file is tried and the
  // first failure is reported.
  uint32_t st = 0;
  auto note = [&st](uint32_t s) {
    if (st == 0) st = s;
  };
  if (writeStills) {
    for (int32_t i = 0; i < TAV_JNI_SLOTS; ++i) {
      const StillPathRecord* p = o->stillPaths[i];
      const StillDataRecord* d = o->stillData[i];
      if (p == nullptr || d == nullptr) continue;
      FILE* f = std::fopen(p->text, "wb");
      if (f == nullptr) continue;
      const size_t done = std::fwrite(d->data, 1, static_cast<size_t>(d->size), f);
      // A still that did not reach the disk whole is reported.
      if (std::fclose(f) != 0 || done != static_cast<size_t>(d->size)) note(TAV_JNI_E_IO);
    }
  }
  if (paths == nullptr) return static_cast<jint>(st);
  const char* format = o->param.format;
  if (o->formatId < 1 || o->formatId > 5) note(TAV_JNI_E_UNSUPPORTED);
  RawImage* small = tav_jni::newPicture(TAV_JNI_SAVED_WIDTH, TAV_JNI_SAVED_HEIGHT, o->formatId);
  if (small == nullptr) {
    note(TAV_JNI_E_MEMORY);
    return static_cast<jint>(st);
  }
  const jsize n = env->GetArrayLength(paths);
  for (jsize i = 0; i < n && i < TAV_JNI_SLOTS; ++i) {
    const RawImage* frame = o->frames[i];
    if (frame == nullptr) continue;
    auto path = static_cast<jstring>(env->GetObjectArrayElement(paths, i));
    if (path == nullptr) continue;
    {
      tav_jni::Utf8 text(env, path);
      // The converter has no YUYV source; the resizer scales YUYV itself.
      const int32_t dst[4] = {0, 0, TAV_JNI_SAVED_WIDTH, TAV_JNI_SAVED_HEIGHT};
      const int32_t src[4] = {0, 0, static_cast<int32_t>(frame->width), static_cast<int32_t>(frame->height)};
      const uint32_t scaled = o->formatId == 3 ? tavrel_Resizer_resize(small, frame, format)
                                               : tavrel_ImageConverter_convert(small, frame, format, format, dst,
                                                                               src, 0, 0, 0, nullptr);
      // A picture that was not made is not written: the file would be blank.
      if (scaled != 0)
        note(scaled);
      else
        note(jpegEngine_encodeImage(small, nullptr, format, text.c_str(), text.length(), nullptr, nullptr, nullptr,
                                    0, nullptr));
    }
    env->DeleteLocalRef(path);
  }
  tav_jni::freePicture(small);
  return static_cast<jint>(st);
}
