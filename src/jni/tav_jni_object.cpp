// The native object: creation, initialisation, finishing and deletion, the
// input-format table and the picture and slot helpers.
#include "jni/tav_jni_object.h"

#include <cstdlib>
#include <cstring>

#include "interface/tav_if_raw_image.h"
#include "jpeg/base/tav_qjx_format.h"
#include "jpeg/base/tav_qjx_format_class.h"
#include "interface/tav_if_velti_scope.h"
#include "jni/tav_jni_callbacks.h"
#include "jni/tav_jni_names.h"

namespace {

struct FormatRow {
  const char* name;
  int32_t id;
};
constexpr FormatRow kFormats[] = {{"YUV420_SEMIPLANAR", 1}, {"YVU420_SEMIPLANAR", 2}, {"YUV422_YUYV", 3},
                                  {"YUV444_YUV", 4},        {"RGB888", 5},            {nullptr, 0}};

void readColor(JNIEnv* env, jobject param, const char* field, const char* signature, float* out, int n) {
  static const char* const kNames[] = {"R", "G", "B", "A", "Width"};
  jobject color = tav_jni::objectField(env, param, field, signature);
  if (color == nullptr) return;  // a missing colour keeps zeros: the interface's default
  for (int i = 0; i < n; ++i) out[i] = tav_jni::floatField(env, color, kNames[i]);
  env->DeleteLocalRef(color);
}

void freeSegments(StitcherNativeObject* o) {
  for (AppSegmentRecord& s : o->segments) {
    std::free(s.pointer);
    s = AppSegmentRecord{};
  }
}

// Releases the interface and the work buffer.
uint32_t finish(StitcherNativeObject* o, jlong obj) {
  const uint32_t st = TAV_PANO(finalize, tav_jni::handleOf(obj));
  o->handle = nullptr;
  o->workSize = 0;
  std::free(o->work);
  o->work = nullptr;
  freeSegments(o);
  return st;
}

}  // namespace

extern "C" {

int32_t tav_jni_getImageFormatId(const char* name) {
  if (name == nullptr) return 0;
  for (const FormatRow* r = kFormats; r->name != nullptr; ++r)
    if (std::strcmp(r->name, name) == 0) return r->id;
  return 0;
}

const char* tav_jni_formatName(int32_t id) {
  for (const FormatRow* r = kFormats; r->name != nullptr; ++r)
    if (r->id == id) return r->name;
  return nullptr;
}

}  // extern "C"

namespace tav_jni {

bool wrap(RawImage* raw, void* pixels, int32_t width, int32_t height, int32_t id) {
  *raw = RawImage{static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels, nullptr, nullptr};
  const char* name = tav_jni_formatName(id);
  if (name == nullptr) return false;
  // A semiplanar picture's interleaved chroma follows its luma.
  if (tav_qjx_FormatClass_of(tav_qjx_IF_getImageFormat(name))->planes == 2 && pixels != nullptr)
    raw->plane1 = static_cast<uint8_t*>(pixels) + static_cast<size_t>(width) * static_cast<size_t>(height);
  return true;
}

uint64_t pictureBytes(int32_t width, int32_t height, int32_t id) {
  if (width < 0 || height < 0) return 0;
  // In 64 bits, so that no size wraps to a small count. The arrays go to the
  // JPEG engine and to the panorama interface alike: the count is the larger
  // of their layouts, the JPEG engine's, which rounds odd sides of the 4:2:x
  // formats up to whole chroma samples.
  const uint64_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  const uint64_t w2 = (w + 1) & ~uint64_t{1}, h2 = (h + 1) & ~uint64_t{1};
  switch (id) {
    case 1:
    case 2:
      return w2 * h2 + w2 * h2 / 2;
    case 3:
      return 2 * w2 * h;
    case 4:
    case 5:
      return 3 * w * h;
    default:
      return 0;
  }
}

RawImage* newPicture(int32_t width, int32_t height, int32_t id) {
  const uint64_t bytes = pictureBytes(width, height, id);
  if (bytes == 0) return nullptr;
  auto* r = static_cast<RawImage*>(std::calloc(1, sizeof(RawImage)));
  void* pixels = std::calloc(bytes, 1);
  if (r == nullptr || pixels == nullptr) {
    std::free(r);
    std::free(pixels);
    return nullptr;
  }
  wrap(r, pixels, width, height, id);
  return r;
}

void freePicture(RawImage* picture) {
  if (picture == nullptr) return;
  std::free(picture->plane0);
  std::free(picture);
}

void freeSlot(StitcherNativeObject* o, int32_t i) {
  if (o->stillPaths[i] != nullptr) std::free(o->stillPaths[i]->text);
  std::free(o->stillPaths[i]);
  if (o->stillData[i] != nullptr) std::free(o->stillData[i]->data);
  std::free(o->stillData[i]);
  freePicture(o->frames[i]);
  o->stillPaths[i] = nullptr;
  o->stillData[i] = nullptr;
  o->frames[i] = nullptr;
  o->decodedSlot[i] = 0;
}

void releaseAllSlots(StitcherNativeObject* o) {
  // Every slot: the registered count may exceed the table or miss slots
  // filled under engine-chosen indexes.
  for (int32_t i = 0; i < TAV_JNI_SLOTS; ++i) freeSlot(o, i);
  o->registeredCount = 0;
  o->stillBytes = 0;
}

}  // namespace tav_jni

TAV_JNI_METHOD(jlong, createNativeObject)(JNIEnv*, jobject) {
  return reinterpret_cast<jlong>(std::calloc(1, sizeof(StitcherNativeObject)));
}

TAV_JNI_METHOD(void, deleteNativeObject)(JNIEnv*, jobject, jlong obj) {
  StitcherNativeObject* o = tav_jni::object(obj);
  if (o == nullptr) return;
  // An app that deletes without nativeFinish would leave the interface's
  // worker running with callbacks into the freed object, and the host's
  // frames lent to it: the interface is finalised first.
  if (o->handle != nullptr || o->work != nullptr) finish(o, obj);
  tav_jni::releaseAllSlots(o);
  std::free(o->postview.plane0);
  if (o->created != nullptr) std::free(o->created->pixels);
  std::free(o->created);
  std::free(o);
}

TAV_JNI_METHOD(jstring, nativeGetVersion)(JNIEnv* env, jobject) {
  const char* v = tav_jni_panoramaApi()->getVersion ? tav_jni_panoramaApi()->getVersion() : "";
  return env->NewStringUTF(v != nullptr ? v : "");
}

TAV_JNI_METHOD(jint, nativeInitialize)(JNIEnv* env, jobject, jlong obj, jobject param, jintArray bufferSize) {
  TAV_JNI_OBJECT(o, obj);
  if (param == nullptr) return static_cast<jint>(TAV_JNI_E_ARG);
  // A second initialisation without nativeFinish would leak the first
  // interface and its worker.
  if (o->handle != nullptr || o->work != nullptr) finish(o, obj);
  tavrel_VeltiScopeInitParam& p = o->param;
  p = tavrel_VeltiScopeInitParam{};
  using tav_jni::intField;
  p.version = intField(env, param, "version");
  p.mode = intField(env, param, "mode");
  p.render_mode = intField(env, param, "render_mode");
  p.input_width = intField(env, param, "input_width");
  p.input_height = intField(env, param, "input_height");
  p.use_still_capture = intField(env, param, "use_still_capture");
  p.still_width = intField(env, param, "still_width");
  p.still_height = intField(env, param, "still_height");
  p.blink_preview_mode = intField(env, param, "blink_preview_mode");
  p.alpha_blending_image_frame = intField(env, param, "alpha_blending_image_frame");
  p.gradually_disp_guide_frame = intField(env, param, "gradually_disp_guide_frame");
  p.mask_poles = intField(env, param, "mask_poles");
  p.angle_fov = intField(env, param, "angle_fov");
  p.max_angle_fov = intField(env, param, "max_angle_fov");
  p.scroll_limit_type = intField(env, param, "scroll_limit_type");
  p.fix_current_image = intField(env, param, "fix_current_image");
  p.disp_current_image = intField(env, param, "disp_current_image");
  const struct {
    const char* name;
    FrameColor* color;
  } colors[] = {{"wire_frame_color", &p.wire_frame_color},
                {"preview_frame_color", &p.preview_frame_color},
                {"registered_frame_color", &p.registered_frame_color},
                {"effective_input_frame_color", &p.effective_input_frame_color},
                {"state_warning_need_to_stop_frame_color", &p.state_warning_need_to_stop_frame_color},
                {"state_info_stitchable_frame_color", &p.state_info_stitchable_frame_color},
                {"state_warning_toofast_frame_color", &p.state_warning_toofast_frame_color},
                {"state_warning_toofar_frame_color", &p.state_warning_toofar_frame_color},
                {"state_error_alignment_frame_color", &p.state_error_alignment_frame_color},
                {"state_warning_rotated_frame_color", &p.state_warning_rotated_frame_color}};
  for (const auto& c : colors) readColor(env, param, c.name, TAV_JNI_FRAME_COLOR, &c.color->R, 5);
  readColor(env, param, "bg_color", TAV_JNI_BG_COLOR, &p.bg_color.R, 4);
  readColor(env, param, "guide_frame_color", TAV_JNI_FRAME_COLOR, &p.guide_frame_color.R, 5);
  p.input_angle_of_view_degree = tav_jni::doubleField(env, param, "input_angle_of_view_degree");
  p.still_angle_of_view_degree = tav_jni::doubleField(env, param, "still_angle_of_view_degree");
  {
    auto format = static_cast<jstring>(tav_jni::objectField(env, param, "format", "Ljava/lang/String;"));
    tav_jni::Utf8 text(env, format);
    o->formatId = tav_jni_getImageFormatId(text.c_str());
    p.format = tav_jni_formatName(o->formatId);
  }
  const tavrel_VeltiScopeImageCallback callback{o, cb_panorama_getImage, cb_panorama_releaseImage,
                                                cb_panorama_eraseImage};
  p.image_callback = &callback;
  // The size stays unsigned: 0xFFFFFFFF is the interface's answer for a frame
  // below its minimum (a bad argument, not a failed allocation), 0 one for a
  // record it cannot serve, and a size beyond what initialize takes (an i32)
  // cannot be handed over.
  const uint32_t size = TAV_PANO(getBufferSize, &p);
  o->workSize = size;
  uint32_t st = TAV_JNI_E_MEMORY;
  if (size == 0xFFFFFFFFu || size == 0) {
    st = TAV_JNI_E_ARG;
  } else if (size <= static_cast<uint32_t>(INT32_MAX)) {
    o->work = std::calloc(size, 1);
    if (o->work != nullptr)
      st = TAV_PANO(initialize, tav_jni::handleOf(obj), o->work, static_cast<int32_t>(size), &p);
  }
  p.image_callback = nullptr;  // the record lived in this frame only
  {
    tav_jni::IntOut out(env, bufferSize, 1);
    if (out.ok()) out[0] = static_cast<jint>(o->workSize);  // the asked size, as Java's int
  }
  freeSegments(o);
  o->segments[1] = AppSegmentRecord{static_cast<uint8_t*>(std::calloc(TAV_JNI_XMP_CAPACITY, 1)), 0};
  o->segments[0] = AppSegmentRecord{static_cast<uint8_t*>(std::calloc(TAV_JNI_APP9_CAPACITY, 1)), 0};
  if (o->segments[1].pointer != nullptr) o->segments[1].size = TAV_JNI_XMP_CAPACITY;
  if (o->segments[0].pointer != nullptr) o->segments[0].size = TAV_JNI_APP9_CAPACITY;
  o->postviewScale = 1.0;
  return static_cast<jint>(st);
}

TAV_JNI_METHOD(jint, nativeFinish)(JNIEnv*, jobject, jlong obj) {
  TAV_JNI_OBJECT(o, obj);
  return static_cast<jint>(finish(o, obj));
}
