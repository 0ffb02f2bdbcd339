// Saving: the output picture rendered and cropped to one full turn, encoded
// with its postview record, XMP packet and EXIF tags; and any caller picture.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "interface/tav_if_velti_scope.h"
#include "jni/tav_jni_callbacks.h"
#include "jni/tav_jni_jpeg.h"
#include "jni/tav_jni_names.h"
#include "jni/tav_jni_object.h"

namespace {

using tav_jni::IntOut;
using tav_jni::Utf8;

jint st(uint32_t s) { return static_cast<jint>(s); }

// Width of one full turn and height of a half turn of the panorama, even, from
// the corners of q divided by the focal length. False when the corners give
// no positive extent.
bool fullTurn(jlong obj, const int32_t q[4], int32_t* fe, int32_t* ge, uint32_t* status) {
  double corners[8] = {};
  *status = TAV_PANO(getRectLocation, tav_jni::handleOf(obj), q, corners);
  if (*status != 0) return false;
  const double d = corners[2] - corners[0];
  if (!(d > 0.0)) {
    *status = TAV_JNI_E_STATE;
    return false;
  }
  const double span = static_cast<double>(q[2]) - static_cast<double>(q[0]);
  const double w = span * 2.0 * M_PI / d, h = span * M_PI / d;
  *fe = w < 2147483647.0 ? static_cast<int32_t>(w) & ~1 : 0x7FFFFFFE;
  *ge = h < 2147483647.0 ? static_cast<int32_t>(h) & ~1 : 0x7FFFFFFE;
  return true;
}

// The segments of a save: APP9 postview record always, the XMP packet when
// asked and written. p is the postview writer's status.
int32_t writeSegments(jlong obj, StitcherNativeObject* o, const int32_t rect[4], const char* first,
                      const char* last, bool withXmp, uint32_t* p) {
  o->segments[0].size = TAV_JNI_APP9_CAPACITY;
  o->segments[1].size = TAV_JNI_XMP_CAPACITY;
  const uint32_t x = TAV_PANO(getGalleryData, tav_jni::handleOf(obj), o->segments[1].pointer, &o->segments[1].size,
                              rect, first, last);
  *p = TAV_PANO(getPostviewData, tav_jni::handleOf(obj), o->segments[0].pointer, &o->segments[0].size, rect);
  return x == 0 && withXmp ? 2 : 1;
}

// Part of the UTF-8 form of a string: the whole text, cut at no character.
char* readText(JNIEnv* env, jobject o, const char* name) {
  auto s = static_cast<jstring>(tav_jni::objectField(env, o, name, "Ljava/lang/String;"));
  if (s == nullptr) return nullptr;
  char* copy = nullptr;
  {
    Utf8 t(env, s);
    if (t.c_str() != nullptr) {
      copy = static_cast<char*>(std::malloc(static_cast<size_t>(t.length()) + 1));
      if (copy != nullptr) std::memcpy(copy, t.c_str(), static_cast<size_t>(t.length()) + 1);
    }
  }
  env->DeleteLocalRef(s);
  return copy;
}

tav_JniBytes readBytes(JNIEnv* env, jobject o, const char* name) {
  tav_JniBytes r{};
  auto a = static_cast<jbyteArray>(tav_jni::objectField(env, o, name, "[B"));
  if (a == nullptr) return r;
  const jsize n = env->GetArrayLength(a);
  r.data = static_cast<uint8_t*>(std::malloc(n > 0 ? static_cast<size_t>(n) : 1));
  if (r.data != nullptr) {
    env->GetByteArrayRegion(a, 0, n, reinterpret_cast<jbyte*>(r.data));
    r.count = n;
  }
  env->DeleteLocalRef(a);
  return r;
}

tav_JniRationals readRationals(JNIEnv* env, jobject o, const char* name) {
  tav_JniRationals r{};
  auto a = static_cast<jobjectArray>(tav_jni::objectField(env, o, name, TAV_JNI_RATIONAL_ARRAY));
  if (a == nullptr) return r;
  const jsize n = env->GetArrayLength(a);
  r.pairs = static_cast<uint32_t*>(std::calloc(n > 0 ? 2 * static_cast<size_t>(n) : 1, sizeof(uint32_t)));
  for (jsize i = 0; r.pairs != nullptr && i < n; ++i) {
    jobject e = env->GetObjectArrayElement(a, i);
    if (e == nullptr) break;  // the pairs before a null element
    r.pairs[2 * i] = static_cast<uint32_t>(tav_jni::intField(env, e, "numerator"));
    r.pairs[2 * i + 1] = static_cast<uint32_t>(tav_jni::intField(env, e, "denominator"));
    r.count = i + 1;
    env->DeleteLocalRef(e);
  }
  env->DeleteLocalRef(a);
  return r;
}

void readExifInfo(JNIEnv* env, jobject o, ExifInfo* x) {
  *x = ExifInfo{};
  x->imageWidth = static_cast<uint32_t>(tav_jni::intField(env, o, "ImageWidth"));
  x->imageHeight = static_cast<uint32_t>(tav_jni::intField(env, o, "ImageHeight"));
  x->maker = readText(env, o, "Maker");
  x->model = readText(env, o, "Model");
  x->software = readText(env, o, "Software");
  x->dateTime = readText(env, o, "DateTime");
  x->exifVersion = readBytes(env, o, "ExifVersion");
  x->dateTimeOriginal = readText(env, o, "DateTimeOriginal");
  x->dateTimeDigitized = readText(env, o, "DateTimeDigitized");
  x->maxAperture = readRationals(env, o, "MaxApertureValue");
  x->focalLength = readRationals(env, o, "FocalLength");
  x->colorSpace = static_cast<uint16_t>(tav_jni::intField(env, o, "ColorSpace"));
  x->imageUniqueId = readText(env, o, "ImageUniqueID");
  x->gpsVersion = readBytes(env, o, "GPSVersionID");
  x->gpsLatitudeRef = readText(env, o, "GPSLatitudeRef");
  x->gpsLatitude = readRationals(env, o, "GPSLatitude");
  x->gpsLongitudeRef = readText(env, o, "GPSLongitudeRef");
  x->gpsLongitude = readRationals(env, o, "GPSLongitude");
  x->gpsAltitudeRef = readBytes(env, o, "GPSAltitudeRef");
  x->gpsAltitude = readRationals(env, o, "GPSAltitude");
}

void freeCreated(StitcherNativeObject* o) {
  if (o->created != nullptr) std::free(o->created->pixels);
  std::free(o->created);
  o->created = nullptr;
}

bool twoPlanes(int32_t id) { return id == 1 || id == 2; }

// A view of w x h at (left, top) of a buffer of rows `pitchPixels` wide.
RawImageEx view(uint8_t* pixels, int32_t id, int32_t bufferWidth, int32_t bufferHeight, int32_t left, int32_t top,
                int32_t w, int32_t h) {
  const uint32_t bpp = id == 3 ? 2 : (id == 4 || id == 5) ? 3 : 1;
  const uint32_t pitch = static_cast<uint32_t>(bufferWidth) * bpp;
  RawImageEx r{};
  r.width = static_cast<uint32_t>(w);
  r.height = static_cast<uint32_t>(h);
  r.plane0 = pixels + static_cast<size_t>(pitch) * top + static_cast<size_t>(left) * bpp;
  r.pitch0 = pitch;
  if (twoPlanes(id)) {
    uint8_t* chroma = pixels + static_cast<size_t>(bufferWidth) * bufferHeight;
    r.plane1 = chroma + static_cast<size_t>(pitch) * (top >> 1) + static_cast<size_t>(left);
    r.pitch1 = pitch;
  }
  return r;
}

}  // namespace

TAV_JNI_METHOD(jint, nativeSaveOutputJpeg)(JNIEnv* env, jobject, jlong obj, jstring path, jint left, jint top,
                                           jint right, jint bottom, jshort orientation, jintArray outputSize,
                                           jstring first, jstring last, jboolean withXmp) {
  TAV_JNI_OBJECT(o, obj);
  IntOut size(env, outputSize, 1);
  Utf8 name(env, path), f(env, first), l(env, last);
  if (!size.ok() || name.c_str() == nullptr) return st(TAV_JNI_E_ARG);
  if (o->handle == nullptr || o->segments[0].pointer == nullptr || o->segments[1].pointer == nullptr)
    return st(TAV_JNI_E_STATE);
  if (o->formatId < 1 || o->formatId > 5) return st(TAV_JNI_E_UNSUPPORTED);
  int32_t w = 0, h = 0;
  if (!tav_jni::side(left, right, &w) || !tav_jni::side(top, bottom, &h) || w < 1 || h < 1)
    return st(TAV_JNI_E_ARG);
  const uint64_t bytes = tav_jni::pictureBytes(w, h, o->formatId);
  auto* pixels = static_cast<uint8_t*>(bytes != 0 ? std::calloc(bytes, 1) : nullptr);
  if (pixels == nullptr) return st(TAV_JNI_E_MEMORY);
  RawImage picture;
  tav_jni::wrap(&picture, pixels, w, h, o->formatId);
  int32_t R[4] = {left, top, right, bottom};
  uint32_t s = TAV_PANO(getImage, tav_jni::handleOf(obj), &picture, R);
  int32_t fe = 0, ge = 0;
  if (s == 0 && fullTurn(obj, R, &fe, &ge, &s)) {
    // Inside the buffer: the valid area may start right or below its corner.
    R[0] = R[0] < 0 ? 0 : R[0] > w ? w : R[0];
    R[1] = R[1] < 0 ? 0 : R[1] > h ? h : R[1];
    const int32_t ow = fe < w - R[0] ? fe : w - R[0], oh = ge < h - R[1] ? ge : h - R[1];
    R[2] = R[0] + ow;
    R[3] = R[1] + oh;
    // The encoded part starts where the metadata's rectangle does.
    const RawImageEx source = view(pixels, o->formatId, w, h, R[0], R[1], ow, oh);
    uint32_t p = 0;
    const int32_t count = writeSegments(obj, o, R, f.c_str(), l.c_str(), withXmp, &p);
    const uint16_t ori = static_cast<uint16_t>(orientation);
    s = jpegEngine_encodeImage(nullptr, &source, o->param.format, name.c_str(), name.length(), &size[0], &ori,
                               o->segments, count, nullptr) |
        p;
  }
  std::free(pixels);
  return st(s);
}

TAV_JNI_METHOD(jint, nativeCreateOutputImage)(JNIEnv* env, jobject, jlong obj, jint left, jint top, jint right,
                                              jint bottom, jobject receiver, jintArray cropOut, jboolean keepWhole) {
  TAV_JNI_OBJECT(o, obj);
  IntOut crop(env, cropOut, 4);
  if (!crop.ok()) return st(TAV_JNI_E_ARG);
  if (o->formatId < 1 || o->formatId > 5) return st(TAV_JNI_E_UNSUPPORTED);
  int32_t w = 0, h = 0;
  if (!tav_jni::side(left, right, &w) || !tav_jni::side(top, bottom, &h) || w < 1 || h < 1)
    return st(TAV_JNI_E_ARG);
  freeCreated(o);
  o->created = static_cast<CreatedOutputImage*>(std::calloc(1, sizeof(CreatedOutputImage)));
  if (o->created == nullptr) return st(TAV_JNI_E_MEMORY);
  const uint64_t bytes = tav_jni::pictureBytes(w, h, o->formatId);
  auto* pixels = static_cast<uint8_t*>(bytes != 0 ? std::calloc(bytes, 1) : nullptr);
  if (pixels == nullptr) return st(TAV_JNI_E_MEMORY);
  o->created->pixels = pixels;
  RawImage picture;
  tav_jni::wrap(&picture, pixels, w, h, o->formatId);
  int32_t R[4] = {left, top, right, bottom};
  JavaProgressContext context{env, receiver};
  const tavrel_VeltiScopeProgressCallback record{&context, cb_panorama_updateProgress};
  const tavrel_VeltiScopeProgressCallback* progress = receiver != nullptr ? &record : nullptr;
  uint32_t s = TAV_PANO(getImageCallback, tav_jni::handleOf(obj), &picture, R, progress);
  // The valid area evened inward.
  R[0] += R[0] & 1;
  R[1] += R[1] & 1;
  R[2] -= R[2] & 1;
  R[3] -= R[3] & 1;
  const int32_t Q[4] = {left, top, right, bottom};
  int32_t fe = 0, ge = 0;
  if (s == 0) fullTurn(obj, Q, &fe, &ge, &s);
  if (s != 0) {
    freeCreated(o);
    return st(s);
  }
  if (!keepWhole) {
    if (fe < w) R[0] = 0, R[2] = fe;
    if (ge < h) R[1] = 0, R[3] = ge;
  }
  auto limit = [](int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  // Inside the buffer too: the view must not reach past the rendered picture.
  const int32_t x0 = limit(R[0], w), y0 = limit(R[1], h);
  const int32_t cw = limit(limit(R[2] - x0, fe), w - x0), ch = limit(limit(R[3] - y0, ge), h - y0);
  CreatedOutputImage* c = o->created;
  c->crop[0] = left + x0;
  c->crop[1] = top + y0;
  c->crop[2] = c->crop[0] + cw;
  c->crop[3] = c->crop[1] + ch;
  c->picture = view(pixels, o->formatId, w, h, x0, y0, cw, ch);
  crop[0] = x0;
  crop[1] = y0;
  crop[2] = x0 + cw;
  crop[3] = y0 + ch;
  return 0;
}

TAV_JNI_METHOD(jint, nativeSaveCreatedOutputImage)(JNIEnv* env, jobject, jlong obj, jstring path,
                                                   jshort orientation, jintArray outputSize, jstring first,
                                                   jstring last, jboolean withXmp, jobject exif) {
  TAV_JNI_OBJECT(o, obj);
  if (o->created == nullptr) return st(TAV_JNI_E_STATE);
  // After nativeFinish the segment buffers and the interface are gone: an
  // APP9 record could not be written.
  if (o->handle == nullptr || o->segments[0].pointer == nullptr || o->segments[1].pointer == nullptr)
    return st(TAV_JNI_E_STATE);
  IntOut size(env, outputSize, 1);
  Utf8 name(env, path), f(env, first), l(env, last);
  if (!size.ok() || name.c_str() == nullptr) return st(TAV_JNI_E_ARG);
  uint32_t p = 0;
  const int32_t count = writeSegments(obj, o, o->created->crop, f.c_str(), l.c_str(), withXmp, &p);
  ExifInfo info{};
  if (exif != nullptr) readExifInfo(env, exif, &info);
  const uint16_t ori = static_cast<uint16_t>(orientation);
  const uint32_t s = jpegEngine_encodeImage(nullptr, &o->created->picture, o->param.format, name.c_str(),
                                            name.length(), &size[0], &ori, o->segments, count,
                                            exif != nullptr ? &info : nullptr) |
                     p;
  tav_jni_freeExifInfo(&info);
  return st(s);
}

TAV_JNI_METHOD(jint, nativeSaveJpeg)(JNIEnv* env, jobject, jlong, jstring path, jbyteArray picture, jstring format,
                                     jint width, jint height, jshort orientation) {
  Utf8 name(env, path), fmt(env, format);
  tav_jni::ByteArray a(env, picture);
  const int32_t id = tav_jni_getImageFormatId(fmt.c_str());
  if (id == 0) return st(TAV_JNI_E_UNSUPPORTED);
  if (width < 1 || height < 1 || name.c_str() == nullptr || !a.holds(tav_jni::pictureBytes(width, height, id)))
    return st(TAV_JNI_E_ARG);
  RawImage raw;
  tav_jni::wrap(&raw, a.data(), width, height, id);
  const uint16_t ori = static_cast<uint16_t>(orientation);
  int32_t written = 0;
  return st(jpegEngine_encodeImage(&raw, nullptr, fmt.c_str(), name.c_str(), name.length(), &written, &ori, nullptr,
                                   0, nullptr));
}
