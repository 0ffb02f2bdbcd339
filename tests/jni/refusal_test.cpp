// Calls a careless or hostile app makes, through the real library: every
// native method with no native object, and the refusals of the panorama
// interface that must reach Java as they are.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "jni_testutil.h"

namespace {

using namespace tavtest;

constexpr const char* kNoObject = "80000001";

// What each native method that takes the native object answers for a native
// object of 0 (a call before createNativeObject or after deleteNativeObject).
// The three that never use the object answer for their arguments alone: the
// path given as the format name is no format (0x80000010).
const std::map<std::string, std::string>& expectedAnswers() {
  static const std::map<std::string, std::string> m = [] {
    std::map<std::string, std::string> r;
    for (const char* name :
         {"nativeInitialize", "nativeFinish", "nativeStart", "nativeAttach", "nativeEnd", "nativeGetImage",
          "nativeRenderPreview", "nativeRenderPreviewWithAnimation", "nativeRenderPostview",
          "nativeRenderPostviewAngle", "nativeRenderPostviewDefault", "nativereReRegisterTexture",
          "nativeGetPreviewImage", "nativeGetBoundingRect", "nativeGetClippingRect", "nativeGetGuideType",
          "nativeGetProjectionType", "nativeGetUsedHeapSize", "nativeGetUseSensorAssist", "nativeSetGuideType",
          "nativeSetProjectionType", "nativeSetMotionlessThreshold", "nativeSetUseThreshold",
          "nativeSetUseSensorThreshold", "nativeSetAngleMatrix", "nativeSetPostviewData", "nativeSetGalleryData",
          "nativeSetUseSensorAssist", "nativeSetTextureShrinkRatio", "nativeSetUseReplayMode", "nativeGetIsStop",
          "nativeGetIsShootable", "nativeGetPostviewParam", "nativeSetPostviewParam", "nativeSetGuideImage",
          "nativeSetScene", "nativeGetPolesDispPosition", "nativeSetDrawBgBlankMode", "nativeResetGL",
          "nativeRegisterStillImage", "nativeSaveRegisteredImage", "nativeGetPostviewDataInfoFromFile",
          "nativeGetPostviewDataInfoFromData", "nativeDecodePostviewFromFile", "nativeDecodePostviewFromData",
          "nativeDecodePostviewFromFile2", "nativeDecodePostviewFromData2", "nativeGetGalleryDataOfAppSeg",
          "nativeSaveOutputJpeg", "nativeCreateOutputImage", "nativeSaveCreatedOutputImage",
          "nativeGetThumbnailImage", "nativeReleaseRegisteredImage"})
      r[name] = kNoObject;
    for (const char* name : {"nativeDecodeJpeg", "nativeSaveJpeg", "nativeConvertImage"}) r[name] = "80000010";
    r["deleteNativeObject"] = "void";
    return r;
  }();
  return m;
}

// "name=answer" of every native method of the target's class taking the
// native object, called with 0 (tavtest.NoObject, in Java).
std::map<std::string, std::string> callAllWithNoObject(JNIEnv* env, jobject target) {
  jclass helper = env->FindClass("tavtest/NoObject");
  EXPECT_NE(helper, nullptr);
  if (helper == nullptr) return {};
  jmethodID call = env->GetStaticMethodID(helper, "callAll", "(Ljava/lang/Object;)[Ljava/lang/String;");
  auto texts = static_cast<jobjectArray>(env->CallStaticObjectMethod(helper, call, target));
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    ADD_FAILURE() << "a native method threw";
    return {};
  }
  std::map<std::string, std::string> r;
  for (jsize i = 0; i < env->GetArrayLength(texts); ++i) {
    auto s = static_cast<jstring>(env->GetObjectArrayElement(texts, i));
    const char* c = env->GetStringUTFChars(s, nullptr);
    const std::string t(c);
    env->ReleaseStringUTFChars(s, c);
    r[t.substr(0, t.find('='))] = t.substr(t.find('=') + 1);
  }
  return r;
}

TEST(NoObject, EveryNativeMethodAnswersAndTheJvmLives) {
  TAV_NEED_JVM();
  std::map<std::string, std::string> got = callAllWithNoObject(env, J->stitcher);
  for (const auto& [name, answer] : callAllWithNoObject(env, J->app)) got[name] = answer;
  const auto& expected = expectedAnswers();
  for (const auto& [name, answer] : expected) {
    ASSERT_TRUE(got.count(name)) << name << " was not called";
    EXPECT_EQ(got.at(name), answer) << name;
  }
  // A native method added later is checked too: it must have a row.
  for (const auto& [name, answer] : got) EXPECT_TRUE(expected.count(name)) << name << " answered " << answer;
  // The JVM is still usable.
  EXPECT_NE(callLong("createNativeObject", "()J"), 0);
}

TEST(Refusals, AngleMatrixRefusalsOfTheInterfaceReachJava) {
  TAV_NEED_JVM();
  jdoubleArray m = env->NewDoubleArray(9);
  const jdouble identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  env->SetDoubleArrayRegion(m, 0, 9, identity);
  auto set = [&](jlong obj, jint type) {
    return static_cast<uint32_t>(callInt("nativeSetAngleMatrix", "(J[DI)I", obj, m, type));
  };
  const struct {
    const char* when;
    int stage;  // 0 before initialize, 1 initialised and started, 2 after finish
    jint type;
    uint32_t status;
  } cases[] = {{"before initialize", 0, 0, 0x80000001u},
               {"after finish", 2, 0, 0x80000001u},
               {"matrix type 5", 1, 5, 0x80000001u},
               {"matrix type -1", 1, -1, 0x80000001u},
               {"matrix type 0 in a capture", 1, 0, 0u},
               {"matrix type 1 in a capture", 1, 1, 0u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    NativeObject o;
    if (c.stage >= 1) {
      ASSERT_EQ(o.init(param("YUV420_SEMIPLANAR", 640, 480)), 0);
      ASSERT_EQ(callInt("nativeStart", "(JI)I", o.obj, 0), 0);
    }
    if (c.stage == 2) ASSERT_EQ(callInt("nativeFinish", "(J)I", o.obj), 0);
    EXPECT_EQ(set(o.obj, c.type), c.status);
  }
}

}  // namespace
