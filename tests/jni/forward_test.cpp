// Every forwarding native against the recording stand-in of the panorama
// interface: which call it makes, with which arguments, and what comes back.
#include <gtest/gtest.h>

#include "jni_testutil.h"

namespace {

using namespace tavtest;

struct Row {
  const char* method;
  const char* sig;
  std::vector<jvalue> args;  // after obj
  int slot;
  std::vector<std::string> expected;  // after the handle
};

jvalue I(jint v) {
  jvalue j;
  j.i = v;
  return j;
}
jvalue D(jdouble v) {
  jvalue j;
  j.d = v;
  return j;
}

TEST(Forward, ScalarMethodsPassArgumentsAndStatus) {
  TAV_NEED_JVM();
  StandInScope scope;
  NativeObject o;
  const std::vector<Row> rows = {
      {"nativeStart", "(JI)I", {I(1)}, TAV_SLOT(start), {"1"}},
      {"nativeEnd", "(J)I", {}, TAV_SLOT(end), {}},
      {"nativereReRegisterTexture", "(J)I", {}, TAV_SLOT(reRegisterTexture), {}},
      {"nativeResetGL", "(J)I", {}, TAV_SLOT(resetGL), {}},
      {"nativeRenderPostviewDefault", "(JI)I", {I(2)}, TAV_SLOT(renderPostviewDefault), {"2"}},
      {"nativeRenderPostview", "(JIDDD)I", {I(1), D(0.5), D(-1.25), D(2)}, TAV_SLOT(renderPostview),
       {"0.5,-1.25,2", "1"}},
      {"nativeRenderPostviewAngle", "(JIDDD)I", {I(0), D(3), D(4), D(5)}, TAV_SLOT(renderPostviewAngle),
       {"3,4,5", "0"}},
      {"nativeSetGuideType", "(JI)I", {I(-1)}, TAV_SLOT(setGuideType), {"-1"}},
      {"nativeSetProjectionType", "(JI)I", {I(4)}, TAV_SLOT(setProjectionType), {"4"}},
      {"nativeSetMotionlessThreshold", "(JI)I", {I(16384)}, TAV_SLOT(setMotionlessThreshold), {"16384"}},
      {"nativeSetUseThreshold", "(JI)I", {I(9)}, TAV_SLOT(setUseThreshold), {"9"}},
      {"nativeSetUseSensorThreshold", "(JI)I", {I(300)}, TAV_SLOT(setUseSensorThreshold), {"300"}},
      {"nativeSetUseSensorAssist", "(JII)I", {I(1), I(1)}, TAV_SLOT(setUseSensorAssist), {"1", "1"}},
      {"nativeSetTextureShrinkRatio", "(JI)I", {I(2)}, TAV_SLOT(setTextureShrinkRatio), {"2"}},
      {"nativeSetUseReplayMode", "(JI)I", {I(1)}, TAV_SLOT(setUseReplayMode), {"1"}},
      {"nativeSetScene", "(JI)I", {I(1)}, TAV_SLOT(setScene), {"1"}},
      {"nativeSetDrawBgBlankMode", "(JI)I", {I(2)}, TAV_SLOT(setDrawBgBlankMode), {"2"}},
  };
  for (const uint32_t status : {0u, 0x80000002u}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.method);
      standIn().calls.clear();
      standIn().status = status;
      std::vector<jvalue> args{jvalue{.j = o.obj}};
      args.insert(args.end(), r.args.begin(), r.args.end());
      jmethodID m = env->GetMethodID(J->cls, r.method, r.sig);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(static_cast<uint32_t>(env->CallIntMethodA(J->stitcher, m, args.data())), status);
      EXPECT_FALSE(env->ExceptionCheck());
      ASSERT_EQ(standIn().calls.size(), 1u);
      std::vector<std::string> want{"obj"};
      want.insert(want.end(), r.expected.begin(), r.expected.end());
      EXPECT_EQ(standIn().calls[0].slot, r.slot);
      EXPECT_EQ(standIn().calls[0].args, want);
    }
  }
}

TEST(Forward, IntResultsGoToElementZeroAndRectanglesToFour) {
  TAV_NEED_JVM();
  StandInScope scope;
  NativeObject o;
  const struct {
    const char* method;
    int slot;
  } singles[] = {{"nativeGetGuideType", TAV_SLOT(getGuideType)},
                 {"nativeGetProjectionType", TAV_SLOT(getProjectionType)},
                 {"nativeGetUsedHeapSize", TAV_SLOT(getUsedHeapSize)},
                 {"nativeGetIsStop", TAV_SLOT(getIsStop)},
                 {"nativeGetIsShootable", TAV_SLOT(getIsShootable)}};
  for (const auto& s : singles) {
    SCOPED_TRACE(s.method);
    standIn().calls.clear();
    jintArray out = ints(1);
    EXPECT_EQ(callInt(s.method, "(J[I)I", o.obj, out), 0);
    EXPECT_EQ(read(out)[0], 7);
    ASSERT_EQ(standIn().calls.size(), 1u);
    EXPECT_EQ(standIn().calls[0].slot, s.slot);
    // An empty array is refused before the interface is asked.
    standIn().calls.clear();
    EXPECT_EQ(static_cast<uint32_t>(callInt(s.method, "(J[I)I", o.obj, ints(0))), 0x80000001u);
    EXPECT_TRUE(standIn().calls.empty());
  }
  jintArray v = ints(1);
  EXPECT_EQ(callInt("nativeGetUseSensorAssist", "(JI[I)I", o.obj, 1, v), 0);
  EXPECT_EQ(read(v)[0], 7);
  EXPECT_EQ(standIn().calls.back().args, (std::vector<std::string>{"obj", "1", "[-7]"}));

  for (const char* m : {"nativeGetBoundingRect", "nativeGetClippingRect"}) {
    SCOPED_TRACE(m);
    jintArray rect = ints(4);
    standIn().status = 0;
    EXPECT_EQ(callInt(m, "(J[I)I", o.obj, rect), 0);
    EXPECT_EQ(read(rect), (std::vector<jint>{11, 12, 13, 14}));
    EXPECT_EQ(static_cast<uint32_t>(callInt(m, "(J[I)I", o.obj, ints(3))), 0x80000001u);
  }
  jintArray a = ints(2), b = ints(2);
  EXPECT_EQ(callInt("nativeGetPolesDispPosition", "(J[I[I)I", o.obj, a, b), 0);
  EXPECT_EQ(read(a), (std::vector<jint>{7, 8}));
  EXPECT_EQ(read(b), (std::vector<jint>{7, 8}));
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeGetPolesDispPosition", "(J[I[I)I", o.obj, a, ints(1))),
            0x80000001u);
}

TEST(Forward, BoundingRectOfARefusingInterfaceIsZeros) {
  TAV_NEED_JVM();
  StandInScope scope;
  NativeObject o;
  // A refusing stand-in writes nothing: the bridge's zeros reach Java.
  standIn().status = 0x80000002u;
  std::fill(std::begin(standIn().rectOut), std::end(standIn().rectOut), 0);
  jintArray rect = ints(4, 99);
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeGetBoundingRect", "(J[I)I", o.obj, rect)), 0x80000002u);
  EXPECT_EQ(read(rect), (std::vector<jint>{0, 0, 0, 0}));
}

TEST(Forward, AngleMatrixNeedsNineDoublesAndPassesTheStatus) {
  TAV_NEED_JVM();
  StandInScope scope;
  NativeObject o;
  standIn().status = 0x80000002u;
  jdoubleArray m = env->NewDoubleArray(9);
  const jdouble v[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0.5};
  env->SetDoubleArrayRegion(m, 0, 9, v);
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeSetAngleMatrix", "(J[DI)I", o.obj, m, 3)), 0x80000002u);
  ASSERT_EQ(standIn().calls.size(), 1u);
  EXPECT_EQ(standIn().calls[0].args, (std::vector<std::string>{"obj", "1,0,0,0,1,0,0,0,0.5", "3"}));
  standIn().calls.clear();
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeSetAngleMatrix", "(J[DI)I", o.obj, env->NewDoubleArray(8), 3)),
            0x80000001u);
  EXPECT_TRUE(standIn().calls.empty());
}

TEST(Forward, PostviewParamsRoundTripThroughViewingObjects) {
  TAV_NEED_JVM();
  StandInScope scope;
  NativeObject o;
  const char* sig = "(JLcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$ViewParam;"
                    "Lcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$ViewParam;)I";
  jobject a = newObject("ViewParam"), b = newObject("ViewParam");
  EXPECT_EQ(callInt("nativeGetPostviewParam", sig, o.obj, a, b), 0);
  EXPECT_EQ(getDouble(a, "x_rotate"), 1.0);
  EXPECT_EQ(getDouble(a, "scale"), 3.0);
  EXPECT_EQ(getDouble(b, "y_rotate"), 5.0);
  setDouble(a, "x_rotate", 0.25);
  setDouble(b, "scale", 1.5);
  EXPECT_EQ(callInt("nativeSetPostviewParam", sig, o.obj, a, b), 0);
  EXPECT_EQ(standIn().calls.back().args, (std::vector<std::string>{"obj", "0.25,2,3", "4,5,1.5"}));
}

TEST(Forward, VersionIsTheInterfaceText) {
  TAV_NEED_JVM();
  StandInScope scope;
  jmethodID m = env->GetMethodID(J->cls, "nativeGetVersion", "()Ljava/lang/String;");
  auto s = static_cast<jstring>(env->CallObjectMethod(J->stitcher, m));
  ASSERT_FALSE(env->ExceptionCheck());
  const char* t = env->GetStringUTFChars(s, nullptr);
  EXPECT_STREQ(t, "stand-in 1.0");
  env->ReleaseStringUTFChars(s, t);
}

}  // namespace
