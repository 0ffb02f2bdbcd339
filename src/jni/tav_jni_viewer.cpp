// Viewer methods: content type, panorama metadata and the decoded postview.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "jni/tav_jni_jpeg.h"
#include "jni/tav_jni_names.h"
#include "jni/tav_jni_object.h"

namespace {

using tav_jni::ByteArray;
using tav_jni::IntOut;
using tav_jni::Utf8;

// Status codes are unsigned and Java's int is signed, so a code with the top bit set reaches Java
// as a negative number with the same bits: 0x80000001 becomes -2147483647.
jint st(uint32_t s) { return static_cast<jint>(s); }

// The input of a viewer method: a path or a byte array.
struct Source {
  // Both records hold pointers taken from the Utf8 or ByteArray they were built from. That object
  // has to outlive the decoder call, which is why the entry points keep it in a local variable.
  tav_JniPathRecord path{};
  tav_JniDataRecord data{};
  bool isPath = false;
  bool ok = false;
  // For one Source exactly one of the two accessors returns non-null, and that is how the decoder
  // learns which kind of input it got.
  const tav_JniPathRecord* pathOrNull() const { return isPath ? &path : nullptr; }
  const tav_JniDataRecord* dataOrNull() const { return isPath ? nullptr : &data; }
};

// Only a null string clears ok. An empty path still passes and is left for the decoder to deal
// with.
Source fromPath(const Utf8& s) {
  Source r;
  r.isPath = true;
  r.path = tav_JniPathRecord{s.c_str(), s.length()};
  r.ok = s.c_str() != nullptr;
  return r;
}

// Unlike a path, an empty array is refused here, so the decoder is not handed a zero-length input.
Source fromData(const ByteArray& a) {
  Source r;
  r.data = tav_JniDataRecord{a.data(), a.length()};
  r.ok = a.data() != nullptr && a.length() > 0;
  return r;
}

// The size field works in both directions: before a decoder call it states the room in the buffer,
// afterwards it is read back as the segment length. It therefore has to be preset before every
// such call, or the length left by the previous image would pass for the capacity. A segment
// without a buffer gets capacity 0.
void presetCapacities(StitcherNativeObject* o) {
  o->segments[0].size = o->segments[0].pointer != nullptr ? TAV_JNI_APP9_CAPACITY : 0;
  o->segments[1].size = o->segments[1].pointer != nullptr ? TAV_JNI_XMP_CAPACITY : 0;
}

bool haveSegments(const StitcherNativeObject* o) {
  return o->segments[0].pointer != nullptr && o->segments[1].pointer != nullptr;
}

// Reads orientation and the two segments without touching the postview pixels. Bad arguments are
// reported ahead of missing segment buffers, and neither case alters the segment sizes. The
// segment contents stay in the native object, where nativeGetGalleryDataOfAppSeg and the scaled
// decode pick them up.
jint postviewInfo(JNIEnv* env, StitcherNativeObject* o, const Source& in, jintArray orientation, jintArray app9,
                  jintArray xmp) {
  IntOut ori(env, orientation, 1), a(env, app9, 1), x(env, xmp, 1);
  if (!ori.ok() || !a.ok() || !x.ok() || !in.ok) return st(TAV_JNI_E_ARG);
  if (!haveSegments(o)) return st(TAV_JNI_E_STATE);
  presetCapacities(o);
  // Orientation starts at 1, so Java gets that value if the reader does not set one. The count is
  // required by the call but not passed on.
  int32_t orient = 1, count = 1;
  const uint32_t s = jpegEngine_readPanoramaInfo(o->param.format,
                                                 in.pathOrNull(), in.dataOrNull(), &o->segments[0],
                                                 &o->segments[1], &orient, &count);
  // The outputs are filled whatever the status is, so the caller must look at the returned status
  // before using them.
  ori[0] = orient;
  a[0] = o->segments[0].size;
  x[0] = o->segments[1].size;
  return st(s);
}

// Follows the same steps as postviewInfo, but also decodes into the object's postview and reports
// its dimensions.
jint decodePostview(JNIEnv* env, StitcherNativeObject* o, const Source& in, jintArray width, jintArray height,
                    jintArray orientation, jintArray app9, jintArray xmp) {
  IntOut w(env, width, 1), h(env, height, 1), ori(env, orientation, 1), a(env, app9, 1), x(env, xmp, 1);
  if (!w.ok() || !h.ok() || !ori.ok() || !a.ok() || !x.ok() || !in.ok) return st(TAV_JNI_E_ARG);
  if (!haveSegments(o)) return st(TAV_JNI_E_STATE);
  presetCapacities(o);
  int32_t orient = 1, count = 1;
  const uint32_t s = jpegEngine_decodeImage(&o->postview, o->param.format, in.pathOrNull(), in.dataOrNull(),
                                            &o->segments[0], &o->segments[1], &orient, &count);
  ori[0] = orient;
  a[0] = o->segments[0].size;
  x[0] = o->segments[1].size;
  // Taken from the postview record only after the decode, because the input carries no dimensions
  // of its own.
  w[0] = static_cast<jint>(o->postview.width);
  h[0] = static_cast<jint>(o->postview.height);
  return st(s);
}

// Picks a scale, snaps it, then decodes with it. With gallery data the scale and the expected
// cropped size come from that object. Without it the scale comes from segment 0 as an earlier info
// or decode call left it, so that call has to come first, and the expected size stays 0 by 0.
jint decodePostviewScaled(JNIEnv* env, jlong obj, const Source& in, jintArray width, jintArray height,
                          jobject gallery) {
  TAV_JNI_OBJECT(o, obj);
  IntOut w(env, width, 1), h(env, height, 1);
  if (!w.ok() || !h.ok() || !in.ok) return st(TAV_JNI_E_ARG);
  int32_t ew = 0, eh = 0;
  if (gallery != nullptr) {
    GalleryData g;
    tav_jni::readGalleryData(env, gallery, &g);
    TAV_PANO(getGalleryImageScale, tav_jni::handleOf(obj), &g, &o->postviewScale);
    ew = g.croppedAreaImageWidth;
    eh = g.croppedAreaImageHeight;
  } else {
    TAV_PANO(getPostviewImageScale, tav_jni::handleOf(obj), o->segments[0].pointer, o->segments[0].size,
             &o->postviewScale);
  }
  // Snapping must come before the decode, which takes the scale from this same field.
  o->postviewScale = tav_jni_snapScale(o->postviewScale);
  const uint32_t s = jpegEngine_decodeImageScaled(&o->postview, o->param.format, in.pathOrNull(), in.dataOrNull(),
                                                  &o->postviewScale, ew, eh);
  w[0] = static_cast<jint>(o->postview.width);
  h[0] = static_cast<jint>(o->postview.height);
  return st(s);
}

}  // namespace

// Returns 0 for every failure to open, measure or map the file, the same value the type starts
// with, so Java cannot tell an unreadable file from one whose type was left at 0.
TAV_JNI_METHOD(jint, nativeGetContentTypeFromFile)(JNIEnv* env, jobject, jstring path) {
  Utf8 name(env, path);
  if (name.c_str() == nullptr) return 0;
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat s {};
  // A zero-length mapping is an error for mmap, so an empty file is turned away here.
  if (fstat(fd, &s) != 0 || s.st_size <= 0) {
    close(fd);
    return 0;
  }
  void* map = mmap(nullptr, static_cast<size_t>(s.st_size), PROT_READ, MAP_SHARED, fd, 0);
  // The mapping stays valid after its descriptor is closed, so closing here covers both the
  // success and the failure path.
  close(fd);
  if (map == MAP_FAILED) return 0;
  int32_t type = 0;
  getContentType(static_cast<const uint8_t*>(map), s.st_size, &type);
  munmap(map, static_cast<size_t>(s.st_size));
  return type;
}

TAV_JNI_METHOD(jint, nativeGetContentTypeFromData)(JNIEnv* env, jobject, jbyteArray data) {
  ByteArray a(env, data);
  if (a.data() == nullptr || a.length() == 0) return 0;
  int32_t type = 0;
  getContentType(a.data(), a.length(), &type);
  return type;
}

TAV_JNI_METHOD(jint, nativeGetPostviewDataInfoFromFile)(JNIEnv* env, jobject, jlong obj, jstring path,
                                                        jintArray orientation, jintArray app9, jintArray xmp) {
  TAV_JNI_OBJECT(o, obj);
  Utf8 name(env, path);
  return postviewInfo(env, o, fromPath(name), orientation, app9, xmp);
}

TAV_JNI_METHOD(jint, nativeGetPostviewDataInfoFromData)(JNIEnv* env, jobject, jlong obj, jbyteArray data,
                                                        jintArray orientation, jintArray app9, jintArray xmp) {
  TAV_JNI_OBJECT(o, obj);
  ByteArray a(env, data);
  return postviewInfo(env, o, fromData(a), orientation, app9, xmp);
}

TAV_JNI_METHOD(jint, nativeDecodePostviewFromFile)(JNIEnv* env, jobject, jlong obj, jstring path, jintArray width,
                                                   jintArray height, jintArray orientation, jintArray app9,
                                                   jintArray xmp) {
  TAV_JNI_OBJECT(o, obj);
  Utf8 name(env, path);
  return decodePostview(env, o, fromPath(name), width, height, orientation, app9, xmp);
}

TAV_JNI_METHOD(jint, nativeDecodePostviewFromData)(JNIEnv* env, jobject, jlong obj, jbyteArray data,
                                                   jintArray width, jintArray height, jintArray orientation,
                                                   jintArray app9, jintArray xmp) {
  TAV_JNI_OBJECT(o, obj);
  ByteArray a(env, data);
  return decodePostview(env, o, fromData(a), width, height, orientation, app9, xmp);
}

// Passes the handle rather than the resolved object, because the scale lookups in
// decodePostviewScaled need the handle itself.
TAV_JNI_METHOD(jint, nativeDecodePostviewFromFile2)(JNIEnv* env, jobject, jlong obj, jstring path, jintArray width,
                                                    jintArray height, jobject gallery) {
  TAV_JNI_OBJECT(o, obj);
  Utf8 name(env, path);
  return decodePostviewScaled(env, obj, fromPath(name), width, height, gallery);
}

TAV_JNI_METHOD(jint, nativeDecodePostviewFromData2)(JNIEnv* env, jobject, jlong obj, jbyteArray data,
                                                    jintArray width, jintArray height, jobject gallery) {
  TAV_JNI_OBJECT(o, obj);
  ByteArray a(env, data);
  return decodePostviewScaled(env, obj, fromData(a), width, height, gallery);
}

TAV_JNI_METHOD(jint, nativeGetGalleryDataOfAppSeg)(JNIEnv* env, jobject, jlong obj, jbyteArray destination) {
  TAV_JNI_OBJECT(o, obj);
  const AppSegmentRecord& x = o->segments[1];
  // The array must match the stored XMP length exactly. If the preceding info or decode call
  // reported 1200 in xmp, a byte[1200] is filled and a byte[1201] gets TAV_JNI_E_ARG.
  if (destination == nullptr || x.pointer == nullptr || env->GetArrayLength(destination) != x.size)
    return st(TAV_JNI_E_ARG);
  env->SetByteArrayRegion(destination, 0, x.size, reinterpret_cast<const jbyte*>(x.pointer));
  return 0;
}

TAV_JNI_METHOD(jint, nativeDecodeJpeg)(JNIEnv* env, jobject, jlong, jstring path, jbyteArray picture, jstring format,
                                       jint width, jint height) {
  Utf8 name(env, path), fmt(env, format);
  ByteArray a(env, picture);
  a.writeBack();
  // The format is resolved first because the size check below needs its id to work out how many
  // bytes the picture takes.
  const int32_t id = tav_jni_getImageFormatId(fmt.c_str());
  if (id == 0) return st(TAV_JNI_E_UNSUPPORTED);
  // The picture must be the caller's array: a zero size would decode into a
  // buffer of the routine's own that never reaches Java.
  if (width < 1 || height < 1 || name.c_str() == nullptr || !a.holds(tav_jni::pictureBytes(width, height, id)))
    return st(TAV_JNI_E_ARG);
  RawImage raw;
  // The record points at the array's own elements, so the decoder writes its pixels there without
  // an intermediate image.
  tav_jni::wrap(&raw, a.data(), width, height, id);
  const tav_JniPathRecord p{name.c_str(), name.length()};
  // Only the path is given as input; the remaining nulls mean that no segments, orientation or
  // count are asked for.
  return st(jpegEngine_decodeImage(&raw, fmt.c_str(), &p, nullptr, nullptr, nullptr, nullptr, nullptr));
}
