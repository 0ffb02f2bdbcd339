// The Java bridge's native object (one per Java stitcher, handed to Java as a
// long), its input-format table and the helpers shared by the native methods.
#pragma once
#include <jni.h>

#include <cstdint>

#include "exchange/tav_raw_image.h"
#include "interface/metadata/tav_gallery_data.h"
#include "interface/tav_if_param.h"
#include "jni/tav_jni_panorama_api.h"
#include "jpeg/base/tav_qjx_format.h"

extern "C" {

enum : int32_t {
  TAV_JNI_SLOTS = 1024,
  TAV_JNI_STILL_RAW = 17,
  TAV_JNI_STILL_JPEG = 256,
  TAV_JNI_APP9_CAPACITY = 47,
  TAV_JNI_XMP_CAPACITY = 4096,
  TAV_JNI_SAVED_WIDTH = 320,
  TAV_JNI_SAVED_HEIGHT = 240,
};
enum : int64_t { TAV_JNI_STILL_BUDGET = 104857600 };

enum : uint32_t {
  TAV_JNI_OK = 0,
  TAV_JNI_E_ARG = 0x80000001u,
  TAV_JNI_E_STATE = 0x80000002u,
  TAV_JNI_E_MEMORY = 0x80000004u,
  TAV_JNI_E_IO = 0x80000008u,
  TAV_JNI_E_UNSUPPORTED = 0x80000010u,
  TAV_JNI_NO_METADATA = 0xFFFFFFFFu,
};

typedef struct StillPathRecord {
  char* text;  // zero-terminated UTF-8 file name
  int32_t length;
} StillPathRecord;

typedef struct StillDataRecord {
  uint8_t* data;
  int32_t size;
} StillDataRecord;

typedef struct AppSegmentRecord {
  uint8_t* pointer;
  int32_t size;  // capacity before a fill, bytes written after it
} AppSegmentRecord;

typedef struct CreatedOutputImage {
  RawImageEx picture;  // the cropped view into pixels
  int32_t crop[4];     // panorama coordinates
  uint8_t* pixels;     // the whole rendered picture
} CreatedOutputImage;

typedef struct StitcherNativeObject {
  tavrel_VeltiScope* handle;  // first: the object's address is the handle address
  tavrel_VeltiScopeInitParam param;
  uint32_t workSize;  // as the interface answered: unsigned
  void* work;
  int32_t formatId;
  RawImage* frames[TAV_JNI_SLOTS];
  StillPathRecord* stillPaths[TAV_JNI_SLOTS];
  StillDataRecord* stillData[TAV_JNI_SLOTS];
  int32_t stillFormat;
  int64_t stillBytes;
  int32_t registeredCount;
  RawImage postview;
  AppSegmentRecord segments[2];  // APP9 postview record, XMP packet
  CreatedOutputImage* created;
  double postviewScale;
  // Frame slots holding a JPEG still decoded on demand (the only ones that
  // may be dropped under memory pressure).
  uint8_t decodedSlot[TAV_JNI_SLOTS];
} StitcherNativeObject;

// Input-format id of a name: 1..5, 0 when the name is not in the table.
int32_t tav_jni_getImageFormatId(const char* name);
// The table's own name text of an id, null for 0.
const char* tav_jni_formatName(int32_t id);

}  // extern "C"

// The first step of every native method that takes the native object: a Java
// long of 0 (a call before createNativeObject or after deleteNativeObject)
// names no object and is answered with 0x80000001 before anything is touched.
// Declares `o`, the object. The methods that take the long without using it
// (nativeDecodeJpeg, nativeSaveJpeg, nativeConvertImage) and deleteNativeObject
// (nothing to answer) do without it.
#define TAV_JNI_OBJECT(o, obj)                                           \
  [[maybe_unused]] StitcherNativeObject* const o = tav_jni::object(obj); \
  if (o == nullptr) return static_cast<jint>(TAV_JNI_E_ARG)

namespace tav_jni {

inline StitcherNativeObject* object(jlong obj) { return reinterpret_cast<StitcherNativeObject*>(obj); }
inline tav_JniHandle handleOf(jlong obj) { return reinterpret_cast<tav_JniHandle>(obj); }
inline bool validSlot(jint index) { return index >= 0 && index < TAV_JNI_SLOTS; }
// The side b - a of a Java rectangle, taken in 64 bits: false (and 0) when it
// is negative or has no i32 value.
inline bool side(jint a, jint b, int32_t* out) {
  const int64_t d = static_cast<int64_t>(b) - a;
  *out = d >= 0 && d <= INT32_MAX ? static_cast<int32_t>(d) : 0;
  return d >= 0 && d <= INT32_MAX;
}

// Wraps pixels as a width x height picture of an input-format id: plane 1
// after width x height bytes for ids 1 and 2. False for an id outside 1..5.
bool wrap(RawImage* raw, void* pixels, int32_t width, int32_t height, int32_t id);
// Bytes a picture of the size needs in the id's format, in 64 bits (0 for id
// 0 or a negative side, never 0 for an overflowing size).
uint64_t pictureBytes(int32_t width, int32_t height, int32_t id);
// Whether an array of `length` elements holds a picture of `bytes`: a need of
// 0 (no picture the bridge can measure) is never held.
constexpr bool arrayHolds(int64_t length, uint64_t bytes) {
  return bytes != 0 && length >= 0 && static_cast<uint64_t>(length) >= bytes;
}
// A new owned picture of the id's format; null on allocation failure.
RawImage* newPicture(int32_t width, int32_t height, int32_t id);
void freePicture(RawImage* picture);
void freeSlot(StitcherNativeObject* o, int32_t index);
void releaseAllSlots(StitcherNativeObject* o);

// Java arrays: the elements of an array with at least `need` elements (null
// array or a shorter one: null, and *ok false). Release with copy-back when
// `write`.
class ByteArray {
 public:
  ByteArray(JNIEnv* env, jbyteArray array) : env_(env), array_(array) {
    if (array != nullptr) {
      length_ = env->GetArrayLength(array);
      data_ = env->GetByteArrayElements(array, nullptr);
    }
  }
  ~ByteArray() {
    if (data_ != nullptr) env_->ReleaseByteArrayElements(array_, data_, write_ ? 0 : JNI_ABORT);
  }
  ByteArray(const ByteArray&) = delete;
  ByteArray& operator=(const ByteArray&) = delete;
  void writeBack() { write_ = true; }
  uint8_t* data() const { return reinterpret_cast<uint8_t*>(data_); }
  jsize length() const { return length_; }
  bool holds(uint64_t bytes) const { return data_ != nullptr && arrayHolds(length_, bytes); }

 private:
  JNIEnv* env_;
  jbyteArray array_;
  jbyte* data_ = nullptr;
  jsize length_ = 0;
  bool write_ = false;
};

// An int[] result of at least `need` elements, always copied back.
class IntOut {
 public:
  IntOut(JNIEnv* env, jintArray array, jsize need) : env_(env), array_(array) {
    if (array != nullptr && env->GetArrayLength(array) >= need) data_ = env->GetIntArrayElements(array, nullptr);
  }
  ~IntOut() {
    if (data_ != nullptr) env_->ReleaseIntArrayElements(array_, data_, 0);
  }
  IntOut(const IntOut&) = delete;
  IntOut& operator=(const IntOut&) = delete;
  bool ok() const { return data_ != nullptr; }
  jint& operator[](int i) { return data_[i]; }

 private:
  JNIEnv* env_;
  jintArray array_;
  jint* data_ = nullptr;
};

// A Java string as UTF-8 (null for a null string); length in bytes.
class Utf8 {
 public:
  Utf8(JNIEnv* env, jstring s) : env_(env), s_(s) {
    if (s != nullptr) {
      text_ = env->GetStringUTFChars(s, nullptr);
      length_ = env->GetStringUTFLength(s);
    }
  }
  ~Utf8() {
    if (text_ != nullptr) env_->ReleaseStringUTFChars(s_, text_);
  }
  Utf8(const Utf8&) = delete;
  Utf8& operator=(const Utf8&) = delete;
  const char* c_str() const { return text_; }
  int32_t length() const { return length_; }

 private:
  JNIEnv* env_;
  jstring s_;
  const char* text_ = nullptr;
  int32_t length_ = 0;
};

// Field access by name (the class taken from the object).
jint intField(JNIEnv* env, jobject o, const char* name);
jfloat floatField(JNIEnv* env, jobject o, const char* name);
jdouble doubleField(JNIEnv* env, jobject o, const char* name);
jobject objectField(JNIEnv* env, jobject o, const char* name, const char* signature);
void setDoubleField(JNIEnv* env, jobject o, const char* name, jdouble v);

void readPostviewParam(JNIEnv* env, jobject o, tav_JniPvp* p);
void writePostviewParam(JNIEnv* env, jobject o, const tav_JniPvp* p);
void readGalleryData(JNIEnv* env, jobject o, GalleryData* g);

// Fills an Android bitmap from a picture of the named format.
jint convertImageToBitmap(JNIEnv* env, jobject bitmap, const RawImage* source, const char* format, jint degrees);

}  // namespace tav_jni
