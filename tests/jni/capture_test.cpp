// A whole capture from the JVM through the real panorama interface: frames of
// a real photograph attached from Java arrays, the output built with progress
// reported to Java, saved with EXIF and GPS tags and read back as a panorama.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#ifdef TAV_HAVE_EGL
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#endif

#include "jni/tav_jni_object.h"
#include "jni_testutil.h"
#include "support/photo_scene.h"

namespace {

using namespace tavtest;

constexpr uint32_t kMissing = 0x80000010u;  // a call this build does not contain yet

// A current OpenGL ES 2 context on a 256 x 256 pbuffer (Mesa's surfaceless
// EGL); false where there is none.
bool makeContext() {
#ifdef TAV_HAVE_EGL
  // The outcome is kept for later calls. As done is set before the first attempt, a failure is
  // remembered too and EGL is not tried again.
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay d = getDisplay != nullptr ? getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                       : EGL_NO_DISPLAY;
  if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return false;
  const EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_RED_SIZE, 8,
                          EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 16,
                          EGL_STENCIL_SIZE, 8, EGL_NONE};
  EGLConfig config;
  EGLint n = 0;
  // eglChooseConfig also succeeds when nothing matches and then reports 0 configs, so both the
  // result and n are checked.
  if (!eglChooseConfig(d, attrs, &config, 1, &n) || n < 1) return false;
  const EGLint pb[] = {EGL_WIDTH, 256, EGL_HEIGHT, 256, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(d, config, pb);
  const EGLint ctx[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  eglBindAPI(EGL_OPENGL_ES_API);
  EGLContext c = eglCreateContext(d, config, EGL_NO_CONTEXT, ctx);
  // The context becomes current on the calling thread only, so native calls that draw have to come
  // from this same thread.
  ok = surface != EGL_NO_SURFACE && c != EGL_NO_CONTEXT && eglMakeCurrent(d, surface, surface, c);
  if (ok) glViewport(0, 0, 256, 256);
  return ok;
#else
  return false;
#endif
}

// Error output is folded into the text, so an empty result from a tool that is silent on success
// means it had no complaint. The exit code is not handed back.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char b[512];
  while (std::fgets(b, sizeof b, p) != nullptr) out += b;
  pclose(p);
  return out;
}

TEST(Capture, FromTheJvmToASavedPanorama) {
  TAV_NEED_JVM();
  const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
  const int n = 16;
  // 16 frames 5 degrees apart: the last one looks 75 degrees away from the first.
  const double step = 5.0;
  // With a GL context the live preview is drawn after every frame.
  const bool gl = makeContext();
  NativeObject o;
  jobject p = param("YUV420_SEMIPLANAR", 640, 480);
  setInt(p, "render_mode", gl ? 1 : 0);
  ASSERT_EQ(o.init(p), 0);
  ASSERT_EQ(callInt("nativeStart", "(JI)I", o.obj, 0), 0);
  tav_test::Camera cam;
  int attached = 0;
  for (int i = 0; i < n; ++i) {
    const tav_test::Mat3 truth = tav_test::makeRotation(tav_test::deg2rad(step * i), 0.0, 0.0);
    const tav_test::Frame f = scene.render(cam, truth, 1.0, 1.0, 100u + static_cast<uint32_t>(i), true);
    // The transpose of a rotation is its inverse, so the library gets the opposite turn to the one
    // the scene was rendered with.
    const tav_test::Mat3 s = tav_test::matTranspose(truth);
    jdoubleArray m = env->NewDoubleArray(9);
    env->SetDoubleArrayRegion(m, 0, 9, s.data());
    // The same matrix goes in under both indices, before the frame it belongs to is attached.
    EXPECT_EQ(callInt("nativeSetAngleMatrix", "(J[DI)I", o.obj, m, 0), 0);
    EXPECT_EQ(callInt("nativeSetAngleMatrix", "(J[DI)I", o.obj, m, 1), 0);
    jintArray id = ints(1), status = ints(1);
    ASSERT_EQ(callInt("nativeAttach", "(J[BI[I[I)I", o.obj, bytes(f.yuv), 0, id, status), 0) << i;
    // Attaching succeeds even for a frame that is not taken into the panorama; a negative id tells
    // that. Only the others are counted, for the comparison with the object's own count below.
    if (read(id)[0] >= 0) ++attached;
    if (gl) EXPECT_EQ(callInt("nativeRenderPreview", "(J[BIIII)I", o.obj, bytes(f.yuv), read(id)[0], 0, 0, 1), 0) << i;
    env->DeleteLocalRef(m);
  }
  EXPECT_GT(attached, 3);
  // The Java long is the address of the native object, so its counter can be read directly.
  EXPECT_EQ(reinterpret_cast<StitcherNativeObject*>(o.obj)->registeredCount, attached);
  // The capture is ended before the bounding rectangle is asked for and the output built.
  ASSERT_EQ(callInt("nativeEnd", "(J)I", o.obj), 0);
  jintArray rect = ints(4);
  ASSERT_EQ(callInt("nativeGetBoundingRect", "(J[I)I", o.obj, rect), 0);
  std::vector<jint> r = read(rect);
  // Clearing the lowest bit makes each edge even, as 4:2:0 pictures share chroma between pairs of
  // columns and rows. It rounds down for negative values too: 101 becomes 100 and -3 becomes -4.
  r[0] &= ~1, r[1] &= ~1, r[2] &= ~1, r[3] &= ~1;
  // Wider than one 640-pixel frame, so the result cannot rest on a single shot.
  ASSERT_GT(r[2] - r[0], 640);

  jobject receiver = newObject("Progress");
  jintArray crop = ints(4);
  // The result is kept rather than asserted at once, because kMissing has to lead to a skip and
  // not a failure. A skip leaves the test, so nothing from saving onwards runs then.
  const uint32_t created = static_cast<uint32_t>(
      callInt("nativeCreateOutputImage", "(JIIIILcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$Progress;[IZ)I",
              o.obj, r[0], r[1], r[2], r[3], receiver, crop, JNI_FALSE));
  jclass pc = env->GetObjectClass(receiver);
  const jint count = env->GetIntField(receiver, env->GetFieldID(pc, "count", "I"));
  const std::vector<jint> values =
      read(static_cast<jintArray>(env->GetObjectField(receiver, env->GetFieldID(pc, "values", "[I"))));
  if (created == kMissing) GTEST_SKIP() << "the output's corner and metadata calls are not in this build yet";
  ASSERT_EQ(created, 0u);
  EXPECT_GT(count, 1);
  // Progress may stand still between two reports but never go back, and the last report must be
  // exactly 32768.
  for (jint i = 1; i < count; ++i) EXPECT_GE(values[static_cast<size_t>(i)], values[static_cast<size_t>(i) - 1]);
  EXPECT_EQ(values[static_cast<size_t>(count) - 1], 32768);

  jobject exif = newObject("ExifData");
  setString(exif, "Maker", "Tavrel");
  setString(exif, "Model", "Sweep");
  setString(exif, "GPSLatitudeRef", "N");
  setString(exif, "GPSLongitudeRef", "W");
  setObject(exif, "GPSVersionID", "[B", bytes(std::vector<uint8_t>{2, 2, 0, 0}));
  setObject(exif, "GPSAltitudeRef", "[B", bytes(std::vector<uint8_t>{0}));
  jclass rc = env->FindClass("com/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$Rational");
  jmethodID rinit = env->GetMethodID(rc, "<init>", "(II)V");
  const char* rsig = "[Lcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$Rational;";
  // Each field gets 10/1, 11/1 and 12/1; as a latitude that is 10 degrees, 11 minutes, 12 seconds.
  for (const char* f : {"GPSLatitude", "GPSLongitude", "GPSAltitude"}) {
    jobjectArray a = env->NewObjectArray(3, rc, nullptr);
    for (jsize i = 0; i < 3; ++i) env->SetObjectArrayElement(a, i, env->NewObject(rc, rinit, 10 + i, 1));
    setObject(exif, f, rsig, a);
  }
  const std::string path = ::testing::TempDir() + "/tav_capture.jpg";
  jintArray size = ints(1);
  // Writes the output built above, so it has to follow nativeCreateOutputImage and come before
  // nativeFinish. The size array receives the length of the file in bytes.
  ASSERT_EQ(callInt("nativeSaveCreatedOutputImage",
                    "(JLjava/lang/String;S[ILjava/lang/String;Ljava/lang/String;ZLcom/dvx/android/korvellix/ostrivex/"
                    "core/TavrelImageStitcher$ExifData;)I",
                    o.obj, str(path), static_cast<jshort>(1), size, str("2026:12:31 12:00:00"),
                    str("2026:12:31 12:01:00"), JNI_TRUE, exif),
            0);
  const std::vector<uint8_t> file = readFile(path);
  ASSERT_EQ(static_cast<jint>(file.size()), read(size)[0]);
  // Segment order: SOI, APP1 EXIF, APP9, APP1 XMP.
  ASSERT_GT(file.size(), 100u);
  // Starts behind the two SOI bytes. A segment's big-endian length counts its own two bytes but
  // not the two of the marker, so a length of 45 moves q on by 47. Three markers are enough for
  // the order checked below.
  size_t q = 2;
  std::vector<uint8_t> markers;
  while (q + 4 <= file.size() && markers.size() < 3) {
    markers.push_back(file[q + 1]);
    q += 2 + (static_cast<size_t>(file[q + 2]) << 8 | file[q + 3]);
  }
  EXPECT_EQ(markers, (std::vector<uint8_t>{0xE1, 0xE9, 0xE1}));
  // djpeg decodes the whole picture and prints nothing unless something is wrong with the data.
  EXPECT_EQ(run("djpeg -outfile /dev/null " + path), "");
  // With -G1 exiftool puts the group before each tag, so the three tags show that IFD0, the GPS
  // block and the XMP were each written and can be parsed.
  const std::string tags = run("exiftool -G1 -s -a -Make -GPSLatitude -XMP-GPano:ProjectionType " + path);
  EXPECT_NE(tags.find("[IFD0]"), std::string::npos) << tags;
  EXPECT_NE(tags.find("[GPS]"), std::string::npos) << tags;
  EXPECT_NE(tags.find("[XMP-GPano]"), std::string::npos) << tags;
  // The file carries GPano XMP as well, which alone would give 2; the marked APP9 takes
  // precedence.
  EXPECT_EQ(callStaticInt("nativeGetContentTypeFromFile", "(Ljava/lang/String;)I", str(path)), 1);
  EXPECT_EQ(callInt("nativeFinish", "(J)I", o.obj), 0);

  // The viewer reads it back.
  NativeObject v;
  jobject vp = param("RGB888", 640, 480, 0, 1);
  setInt(vp, "render_mode", 1);
  ASSERT_EQ(v.init(vp), 0);
  jintArray ori = ints(1), a9 = ints(1), x = ints(1);
  EXPECT_EQ(callInt("nativeGetPostviewDataInfoFromFile", "(JLjava/lang/String;[I[I[I)I", v.obj, str(path), ori, a9, x),
            0);
  EXPECT_EQ(read(ori)[0], 1);
  EXPECT_EQ(read(a9)[0], 47);
  EXPECT_GT(read(x)[0], 100);
  jintArray w = ints(1), h = ints(1);
  // No GalleryData object is passed, and decoding must still succeed without one.
  ASSERT_EQ(callInt("nativeDecodePostviewFromFile2",
                    "(JLjava/lang/String;[I[ILcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$GalleryData;)I",
                    v.obj, str(path), w, h, nullptr),
            0);
  EXPECT_GT(read(w)[0], 0);
  // The checks that need no drawing have already run by now; only the rendering is left out.
  if (!gl) GTEST_SKIP() << "no GL context: the viewer's rendering is not checked";
  ASSERT_EQ(callInt("nativeSetPostviewData", "(JII)I", v.obj, 1, 0), 0);
#ifdef TAV_HAVE_EGL
  // Clearing to black first means a pixel can count as lit only if the viewer drew it.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(callInt("nativeRenderPostviewDefault", "(JI)I", v.obj, 0), 0);
  std::vector<uint8_t> px(256 * 256 * 4);
  glReadPixels(0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  int lit = 0;
  // A pixel is lit when its channels add up to more than 60, about 20 each, which passes over
  // near-black ones. More than 16384 of the 65536 must be lit.
  for (size_t i = 0; i < px.size(); i += 4) lit += (px[i] + px[i + 1] + px[i + 2]) > 60;
  EXPECT_GT(lit, 256 * 256 / 4);  // the forest fills most of the view
#endif
}

}  // namespace
