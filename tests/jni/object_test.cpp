// The native object's life (create, initialise, finish, delete), the input
// format table and the preview frame copies kept by nativeAttach.
#include <gtest/gtest.h>

#include "jni/tav_jni_object.h"
#include "jni_testutil.h"

namespace {

using namespace tavtest;

StitcherNativeObject* native(jlong obj) { return reinterpret_cast<StitcherNativeObject*>(obj); }

TEST(FormatTable, IdsOfNames) {
  const struct {
    const char* name;
    int32_t id;
  } cases[] = {{"YUV420_SEMIPLANAR", 1}, {"YVU420_SEMIPLANAR", 2}, {"YUV422_YUYV", 3}, {"YUV444_YUV", 4},
               {"RGB888", 5},            {"RGBA8888", 0},          {"", 0},            {"RGB8888", 0},
               {"yuv422_yuyv", 0}};
  for (const auto& c : cases) EXPECT_EQ(tav_jni_getImageFormatId(c.name), c.id) << c.name;
  EXPECT_EQ(tav_jni_getImageFormatId(nullptr), 0);
}

TEST(NativeObject, InitializeFillsTheRecordAndSegmentBuffers) {
  TAV_NEED_JVM();
  StandInScope scope;
  NativeObject o;
  jobject p = param("YUV420_SEMIPLANAR", 64, 48);
  jobject color = newObject("FrameColor");
  jclass fc = env->GetObjectClass(color);
  env->SetFloatField(color, env->GetFieldID(fc, "G", "F"), 0.5f);
  env->SetFloatField(color, env->GetFieldID(fc, "Width", "F"), 3.0f);
  setObject(p, "state_warning_rotated_frame_color",
            "Lcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$FrameColor;", color);
  setInt(p, "scroll_limit_type", 2);
  standIn().bufferSize = 5000;
  jint size = 0;
  EXPECT_EQ(o.init(p, &size), 0);
  EXPECT_EQ(size, 5000);
  StitcherNativeObject* n = native(o.obj);
  EXPECT_EQ(n->formatId, 1);
  EXPECT_STREQ(n->param.format, "YUV420_SEMIPLANAR");
  EXPECT_EQ(n->param.scroll_limit_type, 2);
  EXPECT_EQ(n->param.state_warning_rotated_frame_color.G, 0.5f);
  EXPECT_EQ(n->param.state_warning_rotated_frame_color.Width, 3.0f);
  EXPECT_EQ(n->param.input_angle_of_view_degree, 60.0);
  EXPECT_EQ(n->segments[0].size, 47);
  EXPECT_EQ(n->segments[1].size, 4096);
  EXPECT_EQ(n->postviewScale, 1.0);
  const auto init = standIn().of(TAV_SLOT(initialize));
  ASSERT_EQ(init.size(), 1u);
  // The callback record is handed over during the call only.
  EXPECT_EQ(init[0].args, (std::vector<std::string>{"obj", "buf", "5000", "YUV420_SEMIPLANAR 64x48 cb"}));
  EXPECT_EQ(n->param.image_callback, nullptr);
}

TEST(NativeObject, RefusalsStillLeaveFreshSegmentBuffers) {
  TAV_NEED_JVM();
  StandInScope scope;
  {
    NativeObject o;
    standIn().status = 0x80000001u;
    EXPECT_EQ(static_cast<uint32_t>(o.init(param("RGBA8888", 64, 48))), 0x80000001u);
    EXPECT_EQ(native(o.obj)->formatId, 0);
    EXPECT_EQ(native(o.obj)->param.format, nullptr);
    EXPECT_EQ(native(o.obj)->segments[0].size, 47);
    EXPECT_EQ(native(o.obj)->segments[1].size, 4096);
  }
  // Sizes the interface answers that no work buffer can serve: the input below
  // 64 x 64 (0xFFFFFFFF) and an unserved record (0) are bad arguments, a size
  // beyond what initialize takes (an i32) cannot be handed over. The asked size
  // still reaches Java.
  const struct {
    uint32_t size, status;
  } refused[] = {{0xFFFFFFFFu, 0x80000001u}, {0u, 0x80000001u}, {0x80000000u, 0x80000004u}};
  for (const auto& c : refused) {
    NativeObject o;
    standIn().status = 0;
    standIn().calls.clear();
    standIn().bufferSize = c.size;
    jint size = 0;
    EXPECT_EQ(static_cast<uint32_t>(o.init(param("RGB888", 32, 32), &size)), c.status) << c.size;
    EXPECT_EQ(static_cast<uint32_t>(size), c.size);
    EXPECT_TRUE(standIn().of(TAV_SLOT(initialize)).empty());
    EXPECT_EQ(native(o.obj)->work, nullptr);
    EXPECT_EQ(native(o.obj)->segments[0].size, 47);
  }
}

TEST(NativeObject, TinyFramesAreABadArgumentOfTheRealInterface) {
  TAV_NEED_JVM();
  // 2 x 2 frames: no "out of memory" from a size misread as -1.
  NativeObject o;
  jint size = 0;
  EXPECT_EQ(static_cast<uint32_t>(o.init(param("YUV420_SEMIPLANAR", 2, 2), &size)), 0x80000001u);
  EXPECT_EQ(size, -1);
}

TEST(NativeObject, SecondInitializeFinishesTheFirstAndFinishKeepsPictures) {
  TAV_NEED_JVM();
  StandInScope scope;
  NativeObject o;
  ASSERT_EQ(o.init(param("YUV422_YUYV", 64, 48)), 0);
  ASSERT_EQ(o.init(param("YUV422_YUYV", 64, 48)), 0);
  // The first interface is finalised before the second is built.
  ASSERT_EQ(standIn().calls.size(), 5u);
  EXPECT_EQ(standIn().calls[2].slot, TAV_SLOT(finalize));
  EXPECT_EQ(standIn().calls[4].slot, TAV_SLOT(initialize));
  jintArray id = ints(1), st = ints(1);
  EXPECT_EQ(callInt("nativeAttach", "(J[BI[I[I)I", o.obj, bytes(64 * 48 * 2, 9), -1, id, st), 0);
  EXPECT_EQ(callInt("nativeFinish", "(J)I", o.obj), 0);
  StitcherNativeObject* n = native(o.obj);
  EXPECT_EQ(n->handle, nullptr);
  EXPECT_EQ(n->work, nullptr);
  EXPECT_EQ(n->segments[0].pointer, nullptr);
  EXPECT_EQ(n->segments[1].size, 0);
  EXPECT_NE(n->frames[3], nullptr);  // registered pictures stay
  // Initialising again after finish frees nothing twice (ASan would tell).
  ASSERT_EQ(o.init(param("YUV422_YUYV", 64, 48)), 0);
  EXPECT_EQ(n->segments[0].size, 47);
}

TEST(NativeObject, DeleteWithoutFinishFinalisesTheInterface) {
  TAV_NEED_JVM();
  StandInScope scope;
  const jlong obj = callLong("createNativeObject", "()J");
  standIn().handle = obj;
  ASSERT_EQ(callInt("nativeInitialize",
                    "(JLcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$InitParam;[I)I", obj,
                    param("YUV420_SEMIPLANAR", 64, 48), ints(1)),
            0);
  standIn().calls.clear();
  callVoid("deleteNativeObject", "(J)V", obj);
  const auto finalized = standIn().of(TAV_SLOT(finalize));
  ASSERT_EQ(finalized.size(), 1u);
  EXPECT_EQ(finalized[0].args, (std::vector<std::string>{"obj"}));
}

TEST(Attach, KeepsACopyOfEveryRegisteredPreviewFrame) {
  TAV_NEED_JVM();
  StandInScope scope;
  NativeObject o;
  ASSERT_EQ(o.init(param("YUV420_SEMIPLANAR", 64, 48)), 0);
  StitcherNativeObject* n = native(o.obj);
  const char* sig = "(J[BI[I[I)I";
  jintArray id = ints(1), st = ints(1);
  standIn().attachId = 3;
  standIn().attachStatus = 5;
  EXPECT_EQ(callInt("nativeAttach", sig, o.obj, bytes(64 * 48 * 3 / 2, 42), 8, id, st), 0);
  EXPECT_EQ(read(id)[0], 3);
  EXPECT_EQ(read(st)[0], 5);
  EXPECT_EQ(standIn().of(TAV_SLOT(attach)).back().args,
            (std::vector<std::string>{"obj", "64x48 b0=42 p1=3072", "8"}));
  ASSERT_NE(n->frames[3], nullptr);
  EXPECT_EQ(n->frames[3]->width, 64u);
  EXPECT_EQ(static_cast<uint8_t*>(n->frames[3]->plane0)[100], 42);
  EXPECT_EQ(static_cast<uint8_t*>(n->frames[3]->plane1) - static_cast<uint8_t*>(n->frames[3]->plane0), 3072);
  EXPECT_EQ(n->registeredCount, 1);
  // The same slot number again replaces the copy without losing it (ASan).
  EXPECT_EQ(callInt("nativeAttach", sig, o.obj, bytes(64 * 48 * 3 / 2, 43), 8, id, st), 0);
  EXPECT_EQ(static_cast<uint8_t*>(n->frames[3]->plane0)[0], 43);

  const struct {
    const char* name;
    int32_t id;
    uint32_t status;
    size_t length;
    uint32_t result;
    bool called;
  } refused[] = {
      {"no slot", -1, 0, 4608, 0, true},
      {"slot beyond the table", 1024, 0, 4608, 0, true},
      {"refused attach", 4, 0x80000002u, 4608, 0x80000002u, true},
      {"short frame", 4, 0, 4607, 0x80000001u, false},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    standIn().calls.clear();
    standIn().attachId = r.id;
    standIn().status = r.status;
    const int before = n->registeredCount;
    EXPECT_EQ(static_cast<uint32_t>(callInt("nativeAttach", sig, o.obj, bytes(r.length, 1), 0, id, st)), r.result);
    EXPECT_EQ(standIn().of(TAV_SLOT(attach)).size(), r.called ? 1u : 0u);
    EXPECT_EQ(n->registeredCount, before);
    EXPECT_EQ(n->frames[4], nullptr);
  }
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeAttach", sig, o.obj, bytes(4608, 1), 0, ints(0), st)),
            0x80000001u);

  // Erased by the engine: the copy goes and the thumbnail has nothing to show.
  auto erase = reinterpret_cast<uint32_t (*)(void*, int32_t)>(libSymbol("cb_panorama_eraseImage"));
  erase(n, 3);
  EXPECT_EQ(n->frames[3], nullptr);
  EXPECT_EQ(callInt("nativeGetThumbnailImage", "(JLandroid/graphics/Bitmap;II)I", o.obj, bitmap(32, 24, 64, 4), 3, 0),
            -1);
  EXPECT_EQ(callInt("nativeGetThumbnailImage", "(JLandroid/graphics/Bitmap;II)I", o.obj, bitmap(32, 24, 64, 4), 5000,
                    0),
            -1);
}

TEST(Attach, StillCaptureAndUnknownFormatsKeepNothing) {
  TAV_NEED_JVM();
  StandInScope scope;
  {
    NativeObject o;
    ASSERT_EQ(o.init(param("YUV422_YUYV", 64, 48, 1)), 0);
    EXPECT_EQ(callInt("nativeAttach", "(J[BI[I[I)I", o.obj, bytes(64 * 48 * 2), 0, ints(1), ints(1)), 0);
    EXPECT_EQ(native(o.obj)->frames[3], nullptr);
    EXPECT_EQ(native(o.obj)->registeredCount, 0);
  }
  {
    NativeObject o;
    o.init(param("RGBA8888", 64, 48));
    standIn().calls.clear();
    const char* arrays[] = {"nativeAttach", "nativeRenderPreview", "nativeGetImage"};
    EXPECT_EQ(static_cast<uint32_t>(
                  callInt(arrays[0], "(J[BI[I[I)I", o.obj, bytes(64 * 48 * 4), 0, ints(1), ints(1))),
              0x80000010u);
    EXPECT_EQ(static_cast<uint32_t>(callInt(arrays[1], "(J[BIIII)I", o.obj, bytes(64 * 48 * 4), 0, 0, 0, 0)),
              0x80000010u);
    EXPECT_EQ(static_cast<uint32_t>(callInt(arrays[2], "(J[BIIII)I", o.obj, bytes(64 * 48 * 4), 0, 0, 64, 48)),
              0x80000010u);
    EXPECT_TRUE(standIn().calls.empty());
  }
}

TEST(Preview, FramesAndPicturesAreWrappedAtTheirSizes) {
  TAV_NEED_JVM();
  StandInScope scope;
  NativeObject o;
  ASSERT_EQ(o.init(param("YVU420_SEMIPLANAR", 64, 48)), 0);
  const jint frameBytes = 64 * 48 * 3 / 2;
  standIn().calls.clear();
  EXPECT_EQ(callInt("nativeRenderPreview", "(J[BIIII)I", o.obj, nullptr, -1, 2, 3, 1), 0);
  EXPECT_EQ(standIn().calls.back().args, (std::vector<std::string>{"obj", "null", "-1", "2", "3", "1"}));
  EXPECT_EQ(callInt("nativeRenderPreview", "(J[BIIII)I", o.obj, bytes(frameBytes, 5), 4, 0, 1, 0), 0);
  EXPECT_EQ(standIn().calls.back().args, (std::vector<std::string>{"obj", "64x48 b0=5 p1=3072", "4", "0", "1", "0"}));
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeRenderPreview", "(J[BIIII)I", o.obj, bytes(frameBytes - 1), 4, 0,
                                          1, 0)),
            0x80000001u);

  // Animation: its state first, then the render whose guide flag is the direction.
  standIn().calls.clear();
  EXPECT_EQ(callInt("nativeRenderPreviewWithAnimation", "(J[BIIIIII)I", o.obj, bytes(frameBytes, 6), 2, 1, 0, 3,
                    16384, 1),
            0);
  ASSERT_EQ(standIn().calls.size(), 2u);
  EXPECT_EQ(standIn().calls[0].args, (std::vector<std::string>{"obj", "3", "16384", "1"}));
  EXPECT_EQ(standIn().calls[1].args, (std::vector<std::string>{"obj", "64x48 b0=6 p1=3072", "2", "1", "0", "1"}));
  standIn().calls.clear();
  standIn().status = 0x80000001u;
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeRenderPreviewWithAnimation", "(J[BIIIIII)I", o.obj,
                                          bytes(frameBytes), 2, 1, 0, 9, 0, 0)),
            0x80000001u);
  EXPECT_EQ(standIn().calls.size(), 1u);  // no render after a refused animation state
  standIn().status = 0;

  // Output pictures are copied back; the current frame is read only.
  jbyteArray pic = bytes(40 * 20 * 3 / 2, 0);
  EXPECT_EQ(callInt("nativeGetImage", "(J[BIIII)I", o.obj, pic, 10, 20, 50, 40), 0);
  EXPECT_EQ(standIn().calls.back().args, (std::vector<std::string>{"obj", "40x20 b0=0 p1=800", "10,20,50,40"}));
  EXPECT_EQ(read(pic)[0], 0x80);
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeGetImage", "(J[BIIII)I", o.obj, bytes(40 * 20), 10, 20, 50, 40)),
            0x80000001u);
  jbyteArray preview = bytes(32 * 16 * 3 / 2, 1);
  EXPECT_EQ(callInt("nativeGetPreviewImage", "(JII[B[B)I", o.obj, 32, 16, preview, bytes(frameBytes, 2)), 0);
  EXPECT_EQ(standIn().calls.back().args,
            (std::vector<std::string>{"obj", "32x16 b0=1 p1=512", "64x48 b0=2 p1=3072"}));
  EXPECT_EQ(static_cast<uint32_t>(
                callInt("nativeGetPreviewImage", "(JII[B[B)I", o.obj, 32, 16, preview, bytes(frameBytes - 2))),
            0x80000001u);
}

}  // namespace
