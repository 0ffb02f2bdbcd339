// Capture, preview and viewer methods: each hands one Java call to one call of
// the panorama interface. Java arrays are checked against what is read or
// written before their elements are used.
#include <cstdlib>
#include <cstring>

#include "interface/tav_if_raw_image.h"
#include "interface/preview/tav_scene.h"
#include "jni/tav_jni_names.h"
#include "jni/tav_jni_object.h"
#include <android/bitmap.h>
#include "jpeg/interface/tav_image_converter_call.h"

namespace {

using tav_jni::ByteArray;
using tav_jni::handleOf;
using tav_jni::IntOut;

// The status keeps its bit pattern on the way to Java, so a code with the top bit set arrives as a
// negative int: 0xFFFFFFFF becomes -1.
jint st(uint32_t s) { return static_cast<jint>(s); }

// Ids 1 to 5 are the only ones accepted. Methods that wrap a Java array test this first, because
// the byte count of a picture depends on the id.
bool knownFormat(const StitcherNativeObject* o) { return o->formatId >= 1 && o->formatId <= 5; }

// A camera frame of the input size over the array; false when the array is
// shorter than the frame.
bool wrapFrame(const StitcherNativeObject* o, const ByteArray& a, RawImage* raw) {
  // The size comes from the native object and not from Java, so a frame can only be checked
  // against the input size that was configured earlier.
  const int32_t w = o->param.input_width, h = o->param.input_height;
  if (!a.holds(tav_jni::pictureBytes(w, h, o->formatId))) return false;
  return tav_jni::wrap(raw, a.data(), w, h, o->formatId);
}

// A w x h picture over the array.
bool wrapPicture(const StitcherNativeObject* o, const ByteArray& a, int32_t w, int32_t h, RawImage* raw) {
  // Here the sides come from the Java call, so negative ones are refused before a byte count is
  // worked out from them.
  if (w < 0 || h < 0 || !a.holds(tav_jni::pictureBytes(w, h, o->formatId))) return false;
  return tav_jni::wrap(raw, a.data(), w, h, o->formatId);
}

// Keeps the bridge's copy of a registered preview frame in its slot.
void keepFrameCopy(StitcherNativeObject* o, const RawImage* frame, int32_t slot) {
  // The new copy is allocated before the old one is given up. Without memory the slot and the
  // count stay as they were.
  RawImage* copy = tav_jni::newPicture(o->param.input_width, o->param.input_height, o->formatId);
  if (copy == nullptr) return;
  // One copy starting at plane0 takes the whole picture, which relies on any further planes
  // following the first in the same block. That holds for a frame wrapped over a single Java
  // array.
  std::memcpy(copy->plane0, frame->plane0,
              tav_jni::pictureBytes(o->param.input_width, o->param.input_height, o->formatId));
  tav_jni::freePicture(o->frames[slot]);  // a slot number given again: the old copy is not lost
  o->frames[slot] = copy;
  ++o->registeredCount;
}

// Shared body of the rectangle getters. The caller names the table entry by a member pointer; an
// entry that is null gives TAV_JNI_UNSUPPORTED instead of a call through null.
jint rectQuery(JNIEnv* env, jlong obj, jintArray out,
               uint32_t (*tav_JniPanoramaApi::*slot)(tav_JniHandle, int32_t*)) {
  IntOut r(env, out, 4);
  if (!r.ok()) return st(TAV_JNI_E_ARG);
  // The entry writes to this local array, which starts at zero. As the copy below runs whatever
  // the status is, Java sees four zeros when the entry is missing, and must look at the status to
  // tell that from a real empty rectangle.
  int32_t rect[4] = {0, 0, 0, 0};
  const auto f = tav_jni_panoramaApi()->*slot;
  const uint32_t s = f ? f(handleOf(obj), rect) : TAV_JNI_UNSUPPORTED;
  for (int i = 0; i < 4; ++i) r[i] = rect[i];
  return st(s);
}

// The single-value counterpart of rectQuery. It passes the output element straight to the entry,
// so with a missing entry nothing is assigned to the element here.
jint intQuery(JNIEnv* env, jlong obj, jintArray out, uint32_t (*tav_JniPanoramaApi::*slot)(tav_JniHandle, int32_t*)) {
  IntOut r(env, out, 1);
  if (!r.ok()) return st(TAV_JNI_E_ARG);
  const auto f = tav_jni_panoramaApi()->*slot;
  return st(f ? f(handleOf(obj), &r[0]) : TAV_JNI_UNSUPPORTED);
}

}  // namespace

// Expands to a complete exported method: the object line, then one call of the table entry. `name`
// has to match the Java declaration, while `call` is the entry's name in the table, and the two
// may differ.
#define TAV_JNI_FORWARD_0(name, call)                  \
  TAV_JNI_METHOD(jint, name)(JNIEnv*, jobject, jlong obj) { \
    TAV_JNI_OBJECT(o, obj);                               \
    return st(TAV_PANO(call, handleOf(obj)));             \
  }
// T decides how a negative Java int reaches the entry: int32_t keeps -1 as it is, while uint32_t
// turns it into 4294967295.
#define TAV_JNI_FORWARD_1(name, call, T)                          \
  TAV_JNI_METHOD(jint, name)(JNIEnv*, jobject, jlong obj, jint v) { \
    TAV_JNI_OBJECT(o, obj);                                       \
    return st(TAV_PANO(call, handleOf(obj), static_cast<T>(v)));  \
  }

TAV_JNI_FORWARD_1(nativeStart, start, uint32_t)
TAV_JNI_FORWARD_0(nativeEnd, end)
TAV_JNI_FORWARD_0(nativereReRegisterTexture, reRegisterTexture)
TAV_JNI_FORWARD_0(nativeResetGL, resetGL)
TAV_JNI_FORWARD_1(nativeRenderPostviewDefault, renderPostviewDefault, int32_t)
TAV_JNI_FORWARD_1(nativeSetGuideType, setGuideType, int32_t)
TAV_JNI_FORWARD_1(nativeSetProjectionType, setProjectionType, uint32_t)
TAV_JNI_FORWARD_1(nativeSetMotionlessThreshold, setMotionlessThreshold, uint32_t)
TAV_JNI_FORWARD_1(nativeSetUseThreshold, setUseThreshold, uint32_t)
TAV_JNI_FORWARD_1(nativeSetUseSensorThreshold, setUseSensorThreshold, uint32_t)
TAV_JNI_FORWARD_1(nativeSetTextureShrinkRatio, setTextureShrinkRatio, int32_t)
TAV_JNI_FORWARD_1(nativeSetUseReplayMode, setUseReplayMode, uint32_t)
TAV_JNI_FORWARD_1(nativeSetScene, setScene, uint32_t)
TAV_JNI_FORWARD_1(nativeSetDrawBgBlankMode, setDrawBgBlankMode, uint32_t)

TAV_JNI_METHOD(jint, nativeSetUseSensorAssist)(JNIEnv*, jobject, jlong obj, jint which, jint value) {
  TAV_JNI_OBJECT(o, obj);
  return st(TAV_PANO(setUseSensorAssist, handleOf(obj), which, static_cast<uint32_t>(value)));
}

// Registers one camera frame. Both output arrays and the frame are checked before the engine is
// called, so a bad argument can't leave a frame attached whose index Java never learns.
TAV_JNI_METHOD(jint, nativeAttach)(JNIEnv* env, jobject, jlong obj, jbyteArray frame, jint index, jintArray indexOut,
                                   jintArray statusOut) {
  TAV_JNI_OBJECT(o, obj);
  ByteArray a(env, frame);
  IntOut id(env, indexOut, 1), status(env, statusOut, 1);
  if (!knownFormat(o)) return st(TAV_JNI_E_UNSUPPORTED);
  RawImage raw;
  if (!id.ok() || !status.ok() || !wrapFrame(o, a, &raw)) return st(TAV_JNI_E_ARG);
  // `index` is only what Java passes in; the copy below is filed under id[0], the number the
  // engine hands back. That is why validSlot tests id[0] before it is used to index the slots.
  // With use_still_capture set, no copy is kept.
  const uint32_t s = TAV_PANO(attach, handleOf(obj), &raw, index, &id[0], &status[0]);
  // The engine fetches preview frames again; a refused attach keeps nothing.
  if (s == 0 && tav_jni::validSlot(id[0]) && o->param.use_still_capture == 0) keepFrameCopy(o, &raw, id[0]);
  return st(s);
}

// Fetches a rectangle of the panorama into the Java array, whose required length follows from the
// rectangle.
TAV_JNI_METHOD(jint, nativeGetImage)(JNIEnv* env, jobject, jlong obj, jbyteArray picture, jint left, jint top,
                                     jint right, jint bottom) {
  TAV_JNI_OBJECT(o, obj);
  ByteArray a(env, picture);
  // This array is the output. The frames in nativeAttach and nativeRenderPreview are only inputs
  // and go without this call.
  a.writeBack();
  if (!knownFormat(o)) return st(TAV_JNI_E_UNSUPPORTED);
  RawImage raw;
  int32_t w = 0, h = 0;
  // The conditions run left to right, so w and h are set by the two side calls before wrapPicture
  // uses them. Reordering them would check the array against a 0 x 0 picture.
  if (!tav_jni::side(left, right, &w) || !tav_jni::side(top, bottom, &h) || !wrapPicture(o, a, w, h, &raw))
    return st(TAV_JNI_E_ARG);
  int32_t rect[4] = {left, top, right, bottom};
  return st(TAV_PANO(getImage, handleOf(obj), &raw, rect));
}

TAV_JNI_METHOD(jint, nativeRenderPreview)(JNIEnv* env, jobject, jlong obj, jbyteArray frame, jint frameIndex,
                                          jint background, jint orientation, jint guide) {
  TAV_JNI_OBJECT(o, obj);
  // A null frame is a valid request here and goes to the engine as a null picture. It leaves
  // before the format check, so it reaches the engine even when the format id is outside 1 to 5.
  if (frame == nullptr)
    return st(TAV_PANO(renderPreview, handleOf(obj), nullptr, frameIndex, static_cast<uint32_t>(background),
                       static_cast<uint32_t>(orientation), static_cast<uint32_t>(guide)));
  ByteArray a(env, frame);
  if (!knownFormat(o)) return st(TAV_JNI_E_UNSUPPORTED);
  RawImage raw;
  if (!wrapFrame(o, a, &raw)) return st(TAV_JNI_E_ARG);
  return st(TAV_PANO(renderPreview, handleOf(obj), &raw, frameIndex, static_cast<uint32_t>(background),
                     static_cast<uint32_t>(orientation), static_cast<uint32_t>(guide)));
}

// Two engine calls make one step: the animation state is set first, then the frame is drawn with
// it. Unlike nativeRenderPreview, there is no separate path for a null frame.
TAV_JNI_METHOD(jint, nativeRenderPreviewWithAnimation)(JNIEnv* env, jobject, jlong obj, jbyteArray frame,
                                                       jint frameIndex, jint background, jint orientation,
                                                       jint style, jint progress, jint direction) {
  TAV_JNI_OBJECT(o, obj);
  ByteArray a(env, frame);
  if (!knownFormat(o)) return st(TAV_JNI_E_UNSUPPORTED);
  RawImage raw;
  if (!wrapFrame(o, a, &raw)) return st(TAV_JNI_E_ARG);
  const uint32_t s = TAV_PANO(setAnimationProgress, handleOf(obj), static_cast<uint32_t>(style),
                              static_cast<uint32_t>(progress), static_cast<uint32_t>(direction));
  // Nothing is drawn when the animation state was refused, and Java gets the status of that first
  // call.
  if (s != 0) return st(s);
  // The direction goes to both calls; here it takes the argument place that nativeRenderPreview
  // fills with the guide.
  return st(TAV_PANO(renderPreview, handleOf(obj), &raw, frameIndex, static_cast<uint32_t>(background),
                     static_cast<uint32_t>(orientation), static_cast<uint32_t>(direction)));
}

TAV_JNI_METHOD(jint, nativeRenderPostview)(JNIEnv*, jobject, jlong obj, jint flag, jdouble x, jdouble y, jdouble s) {
  TAV_JNI_OBJECT(o, obj);
  // The struct is filled by position, so x, y and s must stay in the order of its members.
  const tavrel_VeltiScopePostViewParam p{x, y, s};
  return st(TAV_PANO(renderPostview, handleOf(obj), &p, flag));
}

// Takes the same three values as nativeRenderPostview but ends in a different table entry.
TAV_JNI_METHOD(jint, nativeRenderPostviewAngle)(JNIEnv*, jobject, jlong obj, jint flag, jdouble x, jdouble y,
                                                jdouble s) {
  TAV_JNI_OBJECT(o, obj);
  const tavrel_VeltiScopePostViewParam p{x, y, s};
  return st(TAV_PANO(renderPostviewAngle, handleOf(obj), &p, flag));
}

// Works with two pictures of the same format but different origin: the preview's size is given by
// Java, while the current frame must have the configured input size.
TAV_JNI_METHOD(jint, nativeGetPreviewImage)(JNIEnv* env, jobject, jlong obj, jint width, jint height,
                                            jbyteArray preview, jbyteArray frame) {
  TAV_JNI_OBJECT(o, obj);
  ByteArray p(env, preview), f(env, frame);
  p.writeBack();
  if (!knownFormat(o)) return st(TAV_JNI_E_UNSUPPORTED);
  RawImage out, cur;
  if (!wrapPicture(o, p, width, height, &out) || !wrapFrame(o, f, &cur)) return st(TAV_JNI_E_ARG);
  return st(TAV_PANO(getPreviewImage, handleOf(obj), &out, &cur));
}

// The member pointer is resolved against the table inside rectQuery at each call, so a new
// rectangle getter needs only an entry with the same signature.
TAV_JNI_METHOD(jint, nativeGetBoundingRect)(JNIEnv* env, jobject, jlong obj, jintArray rect) {
  TAV_JNI_OBJECT(o, obj);
  return rectQuery(env, obj, rect, &tav_JniPanoramaApi::getBoundingRect);
}
TAV_JNI_METHOD(jint, nativeGetClippingRect)(JNIEnv* env, jobject, jlong obj, jintArray rect) {
  TAV_JNI_OBJECT(o, obj);
  return rectQuery(env, obj, rect, &tav_JniPanoramaApi::getClippingRect);
}
TAV_JNI_METHOD(jint, nativeGetGuideType)(JNIEnv* env, jobject, jlong obj, jintArray out) {
  TAV_JNI_OBJECT(o, obj);
  return intQuery(env, obj, out, &tav_JniPanoramaApi::getGuideType);
}
TAV_JNI_METHOD(jint, nativeGetProjectionType)(JNIEnv* env, jobject, jlong obj, jintArray out) {
  TAV_JNI_OBJECT(o, obj);
  return intQuery(env, obj, out, &tav_JniPanoramaApi::getProjectionType);
}
TAV_JNI_METHOD(jint, nativeGetUsedHeapSize)(JNIEnv* env, jobject, jlong obj, jintArray out) {
  TAV_JNI_OBJECT(o, obj);
  return intQuery(env, obj, out, &tav_JniPanoramaApi::getUsedHeapSize);
}
TAV_JNI_METHOD(jint, nativeGetIsStop)(JNIEnv* env, jobject, jlong obj, jintArray out) {
  TAV_JNI_OBJECT(o, obj);
  return intQuery(env, obj, out, &tav_JniPanoramaApi::getIsStop);
}
TAV_JNI_METHOD(jint, nativeGetIsShootable)(JNIEnv* env, jobject, jlong obj, jintArray out) {
  TAV_JNI_OBJECT(o, obj);
  return intQuery(env, obj, out, &tav_JniPanoramaApi::getIsShootable);
}

// This getter can't use intQuery, since its entry takes the extra selector `which` before the
// output pointer.
TAV_JNI_METHOD(jint, nativeGetUseSensorAssist)(JNIEnv* env, jobject, jlong obj, jint which, jintArray out) {
  TAV_JNI_OBJECT(o, obj);
  IntOut r(env, out, 1);
  if (!r.ok()) return st(TAV_JNI_E_ARG);
  return st(TAV_PANO(getUseSensorAssist, handleOf(obj), which, &r[0]));
}

TAV_JNI_METHOD(jint, nativeSetAngleMatrix)(JNIEnv* env, jobject, jlong obj, jdoubleArray matrix, jint type) {
  TAV_JNI_OBJECT(o, obj);
  // Null is tested first because GetArrayLength needs a real array. A shorter array would make the
  // region copy below throw and leave m unset; a longer one is accepted and its first nine values
  // are used.
  if (matrix == nullptr || env->GetArrayLength(matrix) < 9) return st(TAV_JNI_E_ARG);
  double m[9];
  env->GetDoubleArrayRegion(matrix, 0, 9, m);
  return st(TAV_PANO(setAngleMatrix, handleOf(obj), m, static_cast<uint32_t>(type)));
}

// Only format and flag come from Java. The first segment, the postview picture and its scale are
// read from the native object, so they have to be filled before this call.
TAV_JNI_METHOD(jint, nativeSetPostviewData)(JNIEnv*, jobject, jlong obj, jint format, jint flag) {
  TAV_JNI_OBJECT(o, obj);
  return st(TAV_PANO(setPostviewDataWithScale, handleOf(obj), o->segments[0].pointer, o->segments[0].size,
                     &o->postview, format, flag, o->postviewScale));
}

TAV_JNI_METHOD(jint, nativeSetGalleryData)(JNIEnv* env, jobject, jlong obj, jobject gallery, jint format, jint flag) {
  TAV_JNI_OBJECT(o, obj);
  if (gallery == nullptr) return st(TAV_JNI_E_ARG);
  GalleryData g;
  tav_jni::readGalleryData(env, gallery, &g);
  const double s = o->postviewScale;
  // Adding 0.5 before the cut rounds to the nearest pixel: a cropped width of 1001 at scale 0.5
  // gives 500.5 + 0.5 = 501.
  const int32_t W = static_cast<int32_t>(g.croppedAreaImageWidth * s + 0.5);
  const int32_t H = static_cast<int32_t>(g.croppedAreaImageHeight * s + 0.5);
  if (o->postview.width != static_cast<uint32_t>(W) || o->postview.height != static_cast<uint32_t>(H)) {
    RawImage* fitted = tav_jni::newPicture(g.croppedAreaImageWidth, g.croppedAreaImageHeight, o->formatId);
    if (fitted == nullptr) return st(TAV_JNI_E_MEMORY);
    // The resize goes into a separate picture, so a failure can return with o->postview unchanged
    // and only the new picture to free.
    const uint32_t r = tavrel_Resizer_resize(fitted, &o->postview, o->param.format);
    if (r != 0) {
      tav_jni::freePicture(fitted);
      return st(r);
    }
    // Ownership moves in three steps: the old pixels are freed, the struct is copied so that
    // o->postview owns the new pixels, and then only the empty shell is freed. Using freePicture
    // on the shell would be wrong, as its pixels are now in use.
    std::free(o->postview.plane0);
    o->postview = *fitted;
    std::free(fitted);
  }
  return st(TAV_PANO(setGalleryDataWithScale, handleOf(obj), &g, &o->postview, format, flag, s));
}

TAV_JNI_METHOD(jint, nativeGetPostviewParam)(JNIEnv* env, jobject, jlong obj, jobject first, jobject second) {
  TAV_JNI_OBJECT(o, obj);
  if (first == nullptr || second == nullptr) return st(TAV_JNI_E_ARG);
  // Both start at zero and are written to the Java objects even when the call fails, so Java never
  // receives uninitialised numbers.
  tavrel_VeltiScopePostViewParam a{}, b{};
  const uint32_t s = TAV_PANO(getPostViewParam, handleOf(obj), &a, &b);
  tav_jni::writePostviewParam(env, first, &a);
  tav_jni::writePostviewParam(env, second, &b);
  return st(s);
}

TAV_JNI_METHOD(jint, nativeSetPostviewParam)(JNIEnv* env, jobject, jlong obj, jobject first, jobject second) {
  TAV_JNI_OBJECT(o, obj);
  if (first == nullptr || second == nullptr) return st(TAV_JNI_E_ARG);
  tavrel_VeltiScopePostViewParam a, b;
  tav_jni::readPostviewParam(env, first, &a);
  tav_jni::readPostviewParam(env, second, &b);
  return st(TAV_PANO(setPostViewParam, handleOf(obj), &a, &b));
}

TAV_JNI_METHOD(jint, nativeGetPolesDispPosition)(JNIEnv* env, jobject, jlong obj, jintArray first, jintArray second) {
  TAV_JNI_OBJECT(o, obj);
  IntOut a(env, first, 2), b(env, second, 2);
  if (!a.ok() || !b.ok()) return st(TAV_JNI_E_ARG);
  // Local pairs that start at zero; they are copied out whatever the status is, as in rectQuery.
  int32_t p[2] = {0, 0}, q[2] = {0, 0};
  const uint32_t s = TAV_PANO(getPolesDispPosition, handleOf(obj), p, q);
  a[0] = p[0], a[1] = p[1], b[0] = q[0], b[1] = q[1];
  return st(s);
}

TAV_JNI_METHOD(jint, nativeSetGuideImage)(JNIEnv* env, jobject, jlong obj, jint index, jobject bitmap) {
  TAV_JNI_OBJECT(o, obj);
  AndroidBitmapInfo info{};
  const int gi = AndroidBitmap_getInfo(env, bitmap, &info);
  if (gi < 0) return gi;
  // Only RGBA 8888 is what the guide texture takes; other layouts would be
  // read with the wrong pixel size.
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888) return -1;
  void* pixels = nullptr;
  const int lk = AndroidBitmap_lockPixels(env, bitmap, &pixels);
  // A negative number has its top bit set, so the joined value is negative as soon as either code
  // is.
  if ((gi | lk) < 0) return gi | lk;
  const size_t row = static_cast<size_t>(info.width) * 4;
  uint8_t* packed = nullptr;
  // The memory error is the starting value, so a failed malloc needs no branch of its own: packed
  // stays null, the engine call is skipped and this status is returned.
  uint32_t s = TAV_JNI_E_MEMORY;
  // The engine is given no stride, so rows must lie without gaps. For a width of 100 a row is 400
  // bytes: a stride of 400 is used in place, 416 is copied row by row, and 396 is refused.
  if (info.stride == row) {
    packed = static_cast<uint8_t*>(pixels);
  } else if (info.stride > row) {
    packed = static_cast<uint8_t*>(std::malloc(row * info.height));
    for (uint32_t y = 0; packed != nullptr && y < info.height; ++y)
      std::memcpy(packed + row * y, static_cast<uint8_t*>(pixels) + static_cast<size_t>(info.stride) * y, row);
  } else {
    s = TAV_JNI_E_ARG;
  }
  if (packed != nullptr) {
    const RawImage raw{info.width, info.height, packed, nullptr, nullptr};
    s = TAV_PANO(setGuideImage, handleOf(obj), index, &raw, "RGBA8888");
  }
  // Only the separate copy is freed; packed may also be the bitmap's own memory, which belongs to
  // Android.
  if (packed != pixels) std::free(packed);
  // The unlock comes after the engine call, which may read directly from the locked pixels. Each
  // path since the lock must reach this line, so don't add an early return above it.
  const int ul = AndroidBitmap_unlockPixels(env, bitmap);
  // Zero only if the engine call, the unlock and the lock all gave zero. With several failures the
  // codes are mixed by the OR, so only zero against non-zero is dependable.
  return static_cast<jint>(s | static_cast<uint32_t>(ul) | static_cast<uint32_t>(lk));
}
