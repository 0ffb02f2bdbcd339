#include "jni_testutil.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "interface/preview/tav_scene.h"
#include "interface/tav_if_velti_scope.h"

#ifdef TAV_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

namespace tavtest {

namespace {

constexpr const char* kCls = "com/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher";

Jvm* start() {
#ifndef TAV_LIBJVM
  return nullptr;
#else
  void* jvmLib = dlopen(TAV_LIBJVM, RTLD_NOW | RTLD_GLOBAL);
  if (jvmLib == nullptr) return nullptr;
  using Create = jint (*)(JavaVM**, void**, void*);
  auto create = reinterpret_cast<Create>(dlsym(jvmLib, "JNI_CreateJavaVM"));
  if (create == nullptr) return nullptr;
  static std::string cp = std::string("-Djava.class.path=") + TAV_JNI_CLASSES;
  JavaVMOption options[] = {{const_cast<char*>(cp.c_str()), nullptr}, {const_cast<char*>("-Xcheck:jni"), nullptr}};
  JavaVMInitArgs args{JNI_VERSION_1_8, 2, options, JNI_FALSE};
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  if (create(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) return nullptr;
  auto* j = new Jvm{};
  j->env = env;
  jclass local = env->FindClass(kCls);
  if (local == nullptr) return nullptr;
  j->cls = static_cast<jclass>(env->NewGlobalRef(local));
  jmethodID load = env->GetStaticMethodID(j->cls, "load", "(Ljava/lang/String;)V");
  env->CallStaticVoidMethod(j->cls, load, env->NewStringUTF(TAV_LIBTAVREL));
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    return nullptr;
  }
  j->stitcher = env->NewGlobalRef(env->AllocObject(j->cls));
  jclass app = env->FindClass("com/dvx/android/app/camera/ostrivan/core/TavrelImageStitcher");
  j->app = env->NewGlobalRef(env->AllocObject(app));
  j->lib = dlopen(TAV_LIBTAVREL, RTLD_NOW | RTLD_NOLOAD);
  return j->lib != nullptr ? j : nullptr;
#endif
}

void checkException(JNIEnv* env, const char* name) {
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    ADD_FAILURE() << "Java exception in " << name;
  }
}

jmethodID method(const char* name, const char* sig, bool isStatic = false, jclass c = nullptr) {
  Jvm* j = jvm();
  jclass cls = c != nullptr ? c : j->cls;
  jmethodID m = isStatic ? j->env->GetStaticMethodID(cls, name, sig) : j->env->GetMethodID(cls, name, sig);
  if (m == nullptr) {
    j->env->ExceptionClear();
    ADD_FAILURE() << "no method " << name << sig;
  }
  return m;
}

jclass nestedClass(const char* nested) {
  std::string n = std::string(kCls) + "$" + nested;
  return jvm()->env->FindClass(n.c_str());
}

jfieldID fieldOf(jobject o, const char* f, const char* sig) {
  JNIEnv* env = jvm()->env;
  jclass c = env->GetObjectClass(o);
  jfieldID id = env->GetFieldID(c, f, sig);
  env->DeleteLocalRef(c);
  if (id == nullptr) {
    env->ExceptionClear();
    ADD_FAILURE() << "no field " << f;
  }
  return id;
}

using SetApi = void (*)(const tav_JniPanoramaApi*);
using GetApi = const tav_JniPanoramaApi* (*)();

// ---- stand-in ----
StandIn g_standIn;

std::string show(tav_JniHandle h) {
  return reinterpret_cast<jlong>(h) == g_standIn.handle ? "obj" : "other";
}
std::string show(const RawImage* r) {
  if (r == nullptr) return "null";
  char b[96];
  const auto* p0 = static_cast<const uint8_t*>(r->plane0);
  const long off = r->plane1 != nullptr ? static_cast<const uint8_t*>(r->plane1) - p0 : -1;
  std::snprintf(b, sizeof b, "%ux%u b0=%d p1=%ld", r->width, r->height, p0 != nullptr ? p0[0] : -1, off);
  return b;
}
std::string show(const char* s) { return s != nullptr ? s : "null"; }
std::string show(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
std::string show(const double* m) {
  std::string s;
  for (int i = 0; i < 9; ++i) s += (i ? "," : "") + show(m[i]);
  return s;
}
std::string show(const tav_JniPvp* p) {
  return p == nullptr ? "null" : show(p->x_rotate) + "," + show(p->y_rotate) + "," + show(p->scale);
}
std::string show(const GalleryData* g) {
  char b[96];
  std::snprintf(b, sizeof b, "%d,%d,%d,%d,%d,%d", g->fullPanoWidth, g->fullPanoHeight, g->croppedAreaLeft,
                g->croppedAreaTop, g->croppedAreaImageWidth, g->croppedAreaImageHeight);
  return b;
}
std::string show(const tavrel_VeltiScopeInitParam* p) {
  return std::string(p->format != nullptr ? p->format : "null") + " " + std::to_string(p->input_width) + "x" +
         std::to_string(p->input_height) + (p->image_callback != nullptr ? " cb" : " nocb");
}
std::string show(const int32_t* v) {
  return v == nullptr ? "null" : "[" + std::to_string(v[0]) + "]";
}
std::string show(int32_t* v) { return show(static_cast<const int32_t*>(v)); }
std::string show(double*) { return "out"; }
std::string show(tav_JniPvp*) { return "out"; }
std::string show(void* p) { return p != nullptr ? "buf" : "null"; }
std::string show(const uint8_t* p) { return p != nullptr ? "bytes" : "null"; }
std::string show(int32_t v) { return std::to_string(v); }
std::string show(uint32_t v) { return std::to_string(v); }

bool isRectSlot(int s) {
  return s == TAV_SLOT(getBoundingRect) || s == TAV_SLOT(getClippingRect);
}

void touch(int, int) {}
template <class T>
void touch(int, T) {}
void touch(int s, int32_t* v) {
  if (v == nullptr) return;
  if (isRectSlot(s)) {
    for (int i = 0; i < 4; ++i) v[i] = g_standIn.rectOut[i];
  } else if (s == TAV_SLOT(getPolesDispPosition)) {
    v[0] = g_standIn.intOut, v[1] = g_standIn.intOut + 1;
  } else {
    v[0] = g_standIn.intOut;
  }
}
void touch(int, double* v) {
  if (v != nullptr) *v = g_standIn.scaleOut;
}
void touch(int, tav_JniPvp* p) {
  static int n = 0;
  if (p != nullptr) *p = (n++ % 2 == 0) ? tav_JniPvp{1, 2, 3} : tav_JniPvp{4, 5, 6};
}

template <auto M>
struct Rec;
template <class R, class... A, R (*tav_JniPanoramaApi::*M)(A...)>
struct Rec<M> {
  static R fn(A... a) {
    const int s = slotOf<M>();
    g_standIn.calls.push_back(Call{s, {show(a)...}});
    (touch(s, a), ...);
    if constexpr (std::is_same_v<R, uint32_t>) return g_standIn.status;
    else return R{};
  }
};

const char* version() {
  g_standIn.calls.push_back(Call{TAV_SLOT(getVersion), {}});
  return "stand-in 1.0";
}
uint32_t bufferSize(const tavrel_VeltiScopeInitParam* p) {
  g_standIn.calls.push_back(Call{TAV_SLOT(getBufferSize), {show(p)}});
  return g_standIn.bufferSize;
}
uint32_t initialize(tav_JniHandle h, void* buffer, int32_t size, const tavrel_VeltiScopeInitParam* p) {
  g_standIn.calls.push_back(Call{TAV_SLOT(initialize), {show(h), show(buffer), show(size), show(p)}});
  if (g_standIn.status == 0) *h = reinterpret_cast<tavrel_VeltiScope*>(buffer);
  return g_standIn.status;
}
uint32_t attach(tav_JniHandle h, const RawImage* f, int32_t index, int32_t* id, int32_t* status) {
  g_standIn.calls.push_back(Call{TAV_SLOT(attach), {show(h), show(f), show(index)}});
  *id = g_standIn.attachId;
  *status = g_standIn.attachStatus;
  return g_standIn.status;
}
void fillPicture(RawImage* out) {
  if (out == nullptr || out->plane0 == nullptr) return;
  auto* p = static_cast<uint8_t*>(out->plane0);
  p[0] = g_standIn.outputFill;
  if (!g_standIn.gradient) return;
  for (uint32_t y = 0; y < out->height; ++y)
    for (uint32_t x = 0; x < out->width; ++x) {
      uint8_t* q = p + (static_cast<size_t>(y) * out->width + x) * 3;
      q[0] = static_cast<uint8_t>(x), q[1] = static_cast<uint8_t>(y), q[2] = 77;
    }
}
uint32_t getImage(tav_JniHandle h, RawImage* out, int32_t* r) {
  g_standIn.calls.push_back(Call{TAV_SLOT(getImage),
                                 {show(h), show(out), std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                                                          std::to_string(r[2]) + "," + std::to_string(r[3])}});
  fillPicture(out);
  for (int i = 0; i < 4; ++i) r[i] = g_standIn.rectOut[i];
  return g_standIn.status;
}
uint32_t getImageCallback(tav_JniHandle h, RawImage* out, int32_t* r, const tavrel_VeltiScopeProgressCallback* p) {
  g_standIn.calls.push_back(Call{TAV_SLOT(getImageCallback),
                                 {show(h), show(out), std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                                                          std::to_string(r[2]) + "," + std::to_string(r[3]),
                                  p != nullptr ? "progress" : "null"}});
  if (p != nullptr)
    for (int32_t v : g_standIn.progress) p->function(p->context, v);
  fillPicture(out);
  for (int i = 0; i < 4; ++i) r[i] = g_standIn.rectOut[i];
  return g_standIn.status;
}
uint32_t getRectLocation(tav_JniHandle h, const int32_t* r, double* c) {
  g_standIn.calls.push_back(Call{TAV_SLOT(getRectLocation),
                                 {show(h), std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                                               std::to_string(r[2]) + "," + std::to_string(r[3])}});
  std::memcpy(c, g_standIn.corners, sizeof g_standIn.corners);
  return g_standIn.status;
}
uint32_t writeSegment(const std::vector<uint8_t>& v, uint8_t* buffer, int32_t* size, uint32_t status) {
  if (status != 0) return status;
  if (static_cast<int32_t>(v.size()) > *size) return 0x80000001u;
  std::memcpy(buffer, v.data(), v.size());
  *size = static_cast<int32_t>(v.size());
  return 0;
}
uint32_t getPostviewData(tav_JniHandle h, uint8_t* b, int32_t* size, const int32_t* r) {
  g_standIn.calls.push_back(Call{TAV_SLOT(getPostviewData),
                                 {show(h), std::to_string(*size), std::to_string(r[0]) + "," + std::to_string(r[1]) +
                                                                      "," + std::to_string(r[2]) + "," +
                                                                      std::to_string(r[3])}});
  return writeSegment(g_standIn.app9, b, size, g_standIn.postviewStatus);
}
uint32_t getGalleryData(tav_JniHandle h, uint8_t* b, int32_t* size, const int32_t* r, const char* f,
                        const char* l) {
  g_standIn.calls.push_back(Call{TAV_SLOT(getGalleryData),
                                 {show(h), std::to_string(*size),
                                  std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) +
                                      "," + std::to_string(r[3]),
                                  show(f), show(l)}});
  return writeSegment(g_standIn.xmp, b, size, g_standIn.galleryStatus);
}

tav_JniPanoramaApi makeStandIn() {
  tav_JniPanoramaApi a{};
#define TAV_REC(name) a.name = &Rec<&tav_JniPanoramaApi::name>::fn;
  TAV_REC(finalize) TAV_REC(start) TAV_REC(end) TAV_REC(getPreviewImage) TAV_REC(renderPreview)
  TAV_REC(setAnimationProgress) TAV_REC(renderPostview) TAV_REC(renderPostviewAngle) TAV_REC(renderPostviewDefault)
  TAV_REC(reRegisterTexture) TAV_REC(getBoundingRect) TAV_REC(getClippingRect) TAV_REC(getGuideType)
  TAV_REC(getProjectionType) TAV_REC(getUsedHeapSize) TAV_REC(getUseSensorAssist) TAV_REC(setGuideType)
  TAV_REC(setProjectionType) TAV_REC(setMotionlessThreshold) TAV_REC(setUseThreshold) TAV_REC(setUseSensorThreshold)
  TAV_REC(setAngleMatrix) TAV_REC(setPostviewDataWithScale) TAV_REC(setGalleryDataWithScale)
  TAV_REC(setUseSensorAssist) TAV_REC(setTextureShrinkRatio) TAV_REC(setUseReplayMode) TAV_REC(getIsStop)
  TAV_REC(getIsShootable) TAV_REC(getPostViewParam) TAV_REC(setPostViewParam) TAV_REC(setGuideImage)
  TAV_REC(setScene) TAV_REC(getPolesDispPosition) TAV_REC(setDrawBgBlankMode) TAV_REC(resetGL)
  TAV_REC(getPostviewImageScale) TAV_REC(getGalleryImageScale)
#undef TAV_REC
  a.getVersion = version;
  a.getBufferSize = bufferSize;
  a.initialize = initialize;
  a.attach = attach;
  a.getImage = getImage;
  a.getImageCallback = getImageCallback;
  a.getRectLocation = getRectLocation;
  a.getPostviewData = getPostviewData;
  a.getGalleryData = getGalleryData;
  return a;
}

}  // namespace

Jvm* jvm() {
  static Jvm* j = start();
  return j;
}

#define TAV_CALL(T, Call, cls, isStatic, target)                    \
  va_list ap;                                                        \
  va_start(ap, sig);                                                 \
  jmethodID m = method(name, sig, isStatic, cls);                    \
  T r = m != nullptr ? jvm()->env->Call(target, m, ap) : T{};        \
  va_end(ap);                                                        \
  checkException(jvm()->env, name);                                  \
  return r;

jint callInt(const char* name, const char* sig, ...) { TAV_CALL(jint, CallIntMethodV, nullptr, false, jvm()->stitcher) }
jlong callLong(const char* name, const char* sig, ...) {
  TAV_CALL(jlong, CallLongMethodV, nullptr, false, jvm()->stitcher)
}
jint callStaticInt(const char* name, const char* sig, ...) {
  TAV_CALL(jint, CallStaticIntMethodV, nullptr, true, jvm()->cls)
}
jint callAppInt(const char* name, const char* sig, ...) {
  jclass c = jvm()->env->GetObjectClass(jvm()->app);
  TAV_CALL(jint, CallIntMethodV, c, false, jvm()->app)
}
void callVoid(const char* name, const char* sig, ...) {
  va_list ap;
  va_start(ap, sig);
  jmethodID m = method(name, sig);
  if (m != nullptr) jvm()->env->CallVoidMethodV(jvm()->stitcher, m, ap);
  va_end(ap);
  checkException(jvm()->env, name);
}

jbyteArray bytes(const std::vector<uint8_t>& v) {
  JNIEnv* env = jvm()->env;
  jbyteArray a = env->NewByteArray(static_cast<jsize>(v.size()));
  env->SetByteArrayRegion(a, 0, static_cast<jsize>(v.size()), reinterpret_cast<const jbyte*>(v.data()));
  return a;
}
jbyteArray bytes(size_t n, uint8_t fill) { return bytes(std::vector<uint8_t>(n, fill)); }
std::vector<uint8_t> read(jbyteArray a) {
  JNIEnv* env = jvm()->env;
  std::vector<uint8_t> v(static_cast<size_t>(env->GetArrayLength(a)));
  env->GetByteArrayRegion(a, 0, static_cast<jsize>(v.size()), reinterpret_cast<jbyte*>(v.data()));
  return v;
}
jintArray ints(jsize n, jint fill) {
  JNIEnv* env = jvm()->env;
  jintArray a = env->NewIntArray(n);
  std::vector<jint> v(static_cast<size_t>(n), fill);
  env->SetIntArrayRegion(a, 0, n, v.data());
  return a;
}
std::vector<jint> read(jintArray a) {
  JNIEnv* env = jvm()->env;
  std::vector<jint> v(static_cast<size_t>(env->GetArrayLength(a)));
  env->GetIntArrayRegion(a, 0, static_cast<jsize>(v.size()), v.data());
  return v;
}
jstring str(const std::string& s) { return jvm()->env->NewStringUTF(s.c_str()); }

jobject newObject(const char* nested) {
  JNIEnv* env = jvm()->env;
  jclass c = nestedClass(nested);
  jmethodID init = env->GetMethodID(c, "<init>", "()V");
  return env->NewObject(c, init);
}
void setInt(jobject o, const char* f, jint v) { jvm()->env->SetIntField(o, fieldOf(o, f, "I"), v); }
void setDouble(jobject o, const char* f, jdouble v) { jvm()->env->SetDoubleField(o, fieldOf(o, f, "D"), v); }
void setString(jobject o, const char* f, const char* v) {
  jvm()->env->SetObjectField(o, fieldOf(o, f, "Ljava/lang/String;"), v != nullptr ? str(v) : nullptr);
}
void setObject(jobject o, const char* f, const char* sig, jobject v) {
  jvm()->env->SetObjectField(o, fieldOf(o, f, sig), v);
}
jint getInt(jobject o, const char* f) { return jvm()->env->GetIntField(o, fieldOf(o, f, "I")); }
jdouble getDouble(jobject o, const char* f) { return jvm()->env->GetDoubleField(o, fieldOf(o, f, "D")); }

jobject bitmap(jint w, jint h, jint stride, jint format) {
  JNIEnv* env = jvm()->env;
  jclass c = env->FindClass("android/graphics/Bitmap");
  jmethodID init = env->GetMethodID(c, "<init>", "(IIII)V");
  return env->NewObject(c, init, w, h, stride, format);
}
uint8_t* bitmapPixels(jobject b) {
  JNIEnv* env = jvm()->env;
  jobject buffer = env->GetObjectField(b, fieldOf(b, "pixels", "Ljava/nio/ByteBuffer;"));
  return static_cast<uint8_t*>(env->GetDirectBufferAddress(buffer));
}

jobject param(const char* format, jint w, jint h, jint still, jint mode) {
  jobject p = newObject("InitParam");
  setString(p, "format", format);
  setInt(p, "input_width", w);
  setInt(p, "input_height", h);
  setInt(p, "use_still_capture", still);
  setInt(p, "still_width", w * 2);
  setInt(p, "still_height", h * 2);
  setInt(p, "mode", mode);
  setDouble(p, "input_angle_of_view_degree", 60.0);
  setDouble(p, "still_angle_of_view_degree", 60.0);
  return p;
}

NativeObject::NativeObject() {
  obj = callLong("createNativeObject", "()J");
  g_standIn.handle = obj;
}
NativeObject::~NativeObject() {
  callInt("nativeFinish", "(J)I", obj);
  callVoid("deleteNativeObject", "(J)V", obj);
}
jint NativeObject::init(jobject p, jint* bufferSize) {
  jintArray size = ints(1);
  const jint s = callInt("nativeInitialize",
                         "(JLcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$InitParam;[I)I", obj, p,
                         size);
  if (bufferSize != nullptr) *bufferSize = read(size)[0];
  return s;
}

std::vector<Call> StandIn::of(int slot) const {
  std::vector<Call> r;
  for (const Call& c : calls)
    if (c.slot == slot) r.push_back(c);
  return r;
}

StandIn& standIn() { return g_standIn; }

std::vector<uint8_t> makeJpeg(int w, int h, void (*pixel)(int x, int y, uint8_t rgb[3])) {
#ifdef TAV_HAVE_LIBJPEG
  jpeg_compress_struct c{};
  jpeg_error_mgr e{};
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) pixel(x, y, &row[static_cast<size_t>(x) * 3]);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> v(out, out + size);
  jpeg_destroy_compress(&c);
  free(out);
  return v;
#else
  (void)w, (void)h, (void)pixel;
  return {};
#endif
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> v;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return v;
  uint8_t b[4096];
  size_t n;
  while ((n = std::fread(b, 1, sizeof b, f)) > 0) v.insert(v.end(), b, b + n);
  std::fclose(f);
  return v;
}

void* libSymbol(const char* name) { return dlsym(jvm()->lib, name); }

StandInScope::StandInScope() {
  static const tav_JniPanoramaApi table = makeStandIn();
  g_standIn = StandIn{};
  auto set = reinterpret_cast<SetApi>(dlsym(jvm()->lib, "tav_jni_setPanoramaApi"));
  set(&table);
}
StandInScope::~StandInScope() {
  auto set = reinterpret_cast<SetApi>(dlsym(jvm()->lib, "tav_jni_setPanoramaApi"));
  set(nullptr);
}

}  // namespace tavtest
