// Still pictures: registration, decoding on demand through the engine's image
// callback, the 100 MiB budget, erasing and releasing.
#include <gtest/gtest.h>

#include <cstdio>

#include "jni/tav_jni_object.h"
#include "jni_testutil.h"

namespace {

using namespace tavtest;

using GetImage = uint32_t (*)(void*, RawImage**, int32_t);
using ReleaseImage = uint32_t (*)(void*, RawImage*, int32_t);

StitcherNativeObject* native(jlong obj) { return reinterpret_cast<StitcherNativeObject*>(obj); }

void grey(int, int, uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 128; }
void ramp(int x, int y, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>(x * 4);
  rgb[1] = static_cast<uint8_t>(y * 4);
  rgb[2] = 60;
}

constexpr const char* kRegister = "(J[BIILjava/lang/String;)I";

TEST(Stills, RegistrationNeedsStillCaptureAndASlot) {
  TAV_NEED_JVM();
  StandInScope scope;
  NativeObject preview;
  ASSERT_EQ(preview.init(param("YUV422_YUYV", 64, 48, 0)), 0);
  EXPECT_EQ(callInt("nativeRegisterStillImage", kRegister, preview.obj, bytes(10), 0, 256, str("/x")), 0);
  EXPECT_EQ(native(preview.obj)->registeredCount, 0);
  EXPECT_EQ(native(preview.obj)->stillData[0], nullptr);

  NativeObject o;
  ASSERT_EQ(o.init(param("YUV422_YUYV", 64, 48, 1)), 0);
  StitcherNativeObject* n = native(o.obj);
  for (jint index : {-1, 1024}) {
    EXPECT_EQ(callInt("nativeRegisterStillImage", kRegister, o.obj, bytes(10), index, 256, str("/x")), 0);
    EXPECT_EQ(n->registeredCount, 0);
  }
  // Raw stills are frames of the still size (128 x 96 here): a short array is refused.
  const size_t raw = 128 * 96 * 2;
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeRegisterStillImage", kRegister, o.obj, bytes(raw - 1), 2, 17,
                                          nullptr)),
            0x80000001u);
  EXPECT_EQ(n->frames[2], nullptr);
  EXPECT_EQ(callInt("nativeRegisterStillImage", kRegister, o.obj, bytes(raw, 7), 2, 17, nullptr), 0);
  ASSERT_NE(n->frames[2], nullptr);
  EXPECT_EQ(n->frames[2]->width, 128u);
  EXPECT_EQ(static_cast<uint8_t*>(n->frames[2]->plane0)[raw - 1], 7);
  // Registering the slot again replaces what it held (ASan sees a leak otherwise).
  EXPECT_EQ(callInt("nativeRegisterStillImage", kRegister, o.obj, bytes(raw, 8), 2, 17, str("/tmp/a")), 0);
  EXPECT_EQ(callInt("nativeRegisterStillImage", kRegister, o.obj, nullptr, 2, 256, str("/tmp/b")), 0);
  EXPECT_STREQ(n->stillPaths[2]->text, "/tmp/b");
  EXPECT_EQ(n->stillFormat, 256);
  EXPECT_EQ(n->registeredCount, 3);
  // A path of non-ASCII text keeps its whole UTF-8 form.
  EXPECT_EQ(callInt("nativeRegisterStillImage", kRegister, o.obj, nullptr, 3, 256, str("/tmp/\xc3\xa9t\xc3\xa9")), 0);
  EXPECT_EQ(n->stillPaths[3]->length, 10);
  EXPECT_STREQ(n->stillPaths[3]->text, "/tmp/\xc3\xa9t\xc3\xa9");

  // Release covers every slot, also one far beyond the registered count.
  EXPECT_EQ(callInt("nativeRegisterStillImage", kRegister, o.obj, bytes(raw), 1023, 17, nullptr), 0);
  EXPECT_EQ(callAppInt("nativeReleaseRegisteredImage", "(J)I", o.obj), 0);
  EXPECT_EQ(n->frames[1023], nullptr);
  EXPECT_EQ(n->frames[2], nullptr);
  EXPECT_EQ(n->stillPaths[3], nullptr);
  EXPECT_EQ(n->registeredCount, 0);
}

TEST(Stills, JpegStillsDecodeOnDemandWithinTheBudget) {
  TAV_NEED_JVM();
  const std::vector<uint8_t> jpeg = makeJpeg(2560, 2560, grey);
  if (jpeg.empty()) GTEST_SKIP() << "libjpeg not available";
  StandInScope scope;
  NativeObject o;
  ASSERT_EQ(o.init(param("YUV422_YUYV", 1280, 1280, 1)), 0);
  StitcherNativeObject* n = native(o.obj);
  auto get = reinterpret_cast<GetImage>(libSymbol("cb_panorama_getImage"));
  auto release = reinterpret_cast<ReleaseImage>(libSymbol("cb_panorama_releaseImage"));
  jbyteArray data = bytes(jpeg);
  for (jint i = 0; i < 9; ++i) ASSERT_EQ(callInt("nativeRegisterStillImage", kRegister, o.obj, data, i, 256, nullptr), 0);
  // Eight YUYV stills of 2560 x 2560 are exactly the budget.
  for (int32_t i = 0; i < 8; ++i) {
    RawImage* r = nullptr;
    EXPECT_EQ(get(n, &r, i), 0u);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 2560u);
    EXPECT_EQ(r->height, 2560u);
    RawImage* again = nullptr;
    get(n, &again, i);
    EXPECT_EQ(again, r);  // handed out as it is, not decoded again
  }
  EXPECT_EQ(n->stillBytes, 104857600);
  release(n, nullptr, 0);
  EXPECT_NE(n->frames[0], nullptr);
  RawImage* ninth = nullptr;
  get(n, &ninth, 8);
  ASSERT_NE(ninth, nullptr);
  // Luma of a grey picture.
  EXPECT_NEAR(static_cast<uint8_t*>(ninth->plane0)[0], 128, 2);
  release(n, nullptr, 0);
  EXPECT_EQ(n->frames[0], nullptr);
  EXPECT_EQ(n->stillBytes, 104857600);
  release(n, nullptr, 1);  // back at the budget: kept
  EXPECT_NE(n->frames[1], nullptr);
  // Erasing in still capture drops the path only.
  auto erase = reinterpret_cast<uint32_t (*)(void*, int32_t)>(libSymbol("cb_panorama_eraseImage"));
  erase(n, 1);
  EXPECT_NE(n->frames[1], nullptr);
  EXPECT_NE(n->stillData[1], nullptr);
}

TEST(Stills, RawStillsAreNeverDroppedAndPathStillsDecodeFromTheFile) {
  TAV_NEED_JVM();
  const std::vector<uint8_t> jpeg = makeJpeg(64, 48, ramp);
  if (jpeg.empty()) GTEST_SKIP() << "libjpeg not available";
  StandInScope scope;
  NativeObject o;
  ASSERT_EQ(o.init(param("RGB888", 32, 24, 1)), 0);
  StitcherNativeObject* n = native(o.obj);
  auto get = reinterpret_cast<GetImage>(libSymbol("cb_panorama_getImage"));
  auto release = reinterpret_cast<ReleaseImage>(libSymbol("cb_panorama_releaseImage"));
  ASSERT_EQ(callInt("nativeRegisterStillImage", kRegister, o.obj, bytes(64 * 48 * 3, 3), 0, 17, nullptr), 0);
  n->stillBytes = 200000000;  // far over the budget
  release(n, nullptr, 0);
  EXPECT_NE(n->frames[0], nullptr);
  n->stillBytes = 0;

  const std::string path = ::testing::TempDir() + "/tav_still.jpg";
  writeFile(path, jpeg);
  ASSERT_EQ(callInt("nativeRegisterStillImage", kRegister, o.obj, nullptr, 1, 256, str(path)), 0);
  RawImage* r = nullptr;
  get(n, &r, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 64u);
  EXPECT_EQ(r->height, 48u);
  const uint8_t* p = static_cast<uint8_t*>(r->plane0) + (10 * 64 + 20) * 3;
  EXPECT_NEAR(p[0], 80, 6);
  EXPECT_NEAR(p[1], 40, 6);
  EXPECT_EQ(n->stillBytes, 64 * 48 * 3);
  // An index outside the table hands out nothing.
  RawImage* none = reinterpret_cast<RawImage*>(1);
  get(n, &none, 1024);
  EXPECT_EQ(none, nullptr);
}

TEST(Stills, SavingWritesStoredStills) {
  TAV_NEED_JVM();
  StandInScope scope;
  NativeObject o;
  ASSERT_EQ(o.init(param("YUV422_YUYV", 64, 48, 1)), 0);
  const std::string path = ::testing::TempDir() + "/tav_saved_still.jpg";
  const std::vector<uint8_t> data = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
  ASSERT_EQ(callInt("nativeRegisterStillImage", kRegister, o.obj, bytes(data), 0, 256, str(path)), 0);
  EXPECT_EQ(callInt("nativeSaveRegisteredImage", "(JZ[Ljava/lang/String;)I", o.obj, JNI_TRUE, nullptr), 0);
  EXPECT_EQ(readFile(path), data);

  // Every registered frame as a 320 x 240 JPEG (camera frames: 4:2:0 semiplanar).
  NativeObject nv;
  ASSERT_EQ(nv.init(param("YUV420_SEMIPLANAR", 64, 48, 1)), 0);
  ASSERT_EQ(callInt("nativeRegisterStillImage", kRegister, nv.obj, bytes(128 * 96 * 3 / 2, 100), 1, 17, nullptr), 0);
  jclass sc = env->FindClass("java/lang/String");
  jobjectArray paths = env->NewObjectArray(3, sc, nullptr);
  const std::string small = ::testing::TempDir() + "/tav_small.jpg";
  env->SetObjectArrayElement(paths, 1, str(small));
  std::remove(small.c_str());
  EXPECT_EQ(callInt("nativeSaveRegisteredImage", "(JZ[Ljava/lang/String;)I", nv.obj, JNI_FALSE, paths), 0);
  const std::vector<uint8_t> f = readFile(small);
  ASSERT_GT(f.size(), 200u);
  // Frame size from SOF0.
  size_t q = 2;
  while (q + 9 < f.size() && !(f[q] == 0xFF && f[q + 1] == 0xC0)) q += 2 + (static_cast<size_t>(f[q + 2]) << 8 | f[q + 3]);
  ASSERT_LT(q + 9, f.size());
  EXPECT_EQ(f[q + 5] << 8 | f[q + 6], 240);
  EXPECT_EQ(f[q + 7] << 8 | f[q + 8], 320);
}

// One failed still write abandons nothing: the others and every small save
// follow, the first failure is reported. YUYV frames are scaled (not left
// blank), and a frame whose scaling fails writes no file at all.
TEST(Stills, SavingGoesOnAfterAFailureAndWritesNoBlankFile) {
  TAV_NEED_JVM();
  FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  std::fclose(full);
  StandInScope scope;
  NativeObject o;
  ASSERT_EQ(o.init(param("YUV422_YUYV", 64, 48, 1)), 0);
  const std::string dir = ::testing::TempDir();
  const std::vector<uint8_t> data = {0xFF, 0xD8, 7, 8, 9, 0xFF, 0xD9};
  const std::string still = dir + "/tav_still_after_full.jpg";
  std::remove(still.c_str());
  ASSERT_EQ(callInt("nativeRegisterStillImage", kRegister, o.obj, bytes(data), 0, 256, str("/dev/full")), 0);
  ASSERT_EQ(callInt("nativeRegisterStillImage", kRegister, o.obj, bytes(data), 1, 256, str(still)), 0);
  // A raw YUYV still of 128 x 96: Y 200, U and V 128 (a light grey).
  std::vector<uint8_t> yuyv(128 * 96 * 2);
  for (size_t i = 0; i < yuyv.size(); ++i) yuyv[i] = i % 2 == 0 ? 200 : 128;
  ASSERT_EQ(callInt("nativeRegisterStillImage", kRegister, o.obj, bytes(yuyv), 2, 17, nullptr), 0);
  // Slot 3 holds a picture no scaler can read.
  StitcherNativeObject* n = native(o.obj);
  ASSERT_EQ(n->frames[3], nullptr);
  n->frames[3] = static_cast<RawImage*>(std::calloc(1, sizeof(RawImage)));

  jclass sc = env->FindClass("java/lang/String");
  jobjectArray paths = env->NewObjectArray(4, sc, nullptr);
  const std::string small = dir + "/tav_small_yuyv.jpg", unread = dir + "/tav_small_unread.jpg";
  env->SetObjectArrayElement(paths, 2, str(small));
  env->SetObjectArrayElement(paths, 3, str(unread));
  std::remove(small.c_str());
  std::remove(unread.c_str());
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeSaveRegisteredImage", "(JZ[Ljava/lang/String;)I", o.obj, JNI_TRUE,
                                          paths)),
            0x80000008u);
  EXPECT_EQ(readFile(still), data);
  EXPECT_TRUE(readFile(unread).empty());
  int w = 0, h = 0;
  const std::vector<uint8_t> px = decodeJpeg(readFile(small), &w, &h);
#ifdef TAV_HAVE_LIBJPEG
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  for (size_t i : {size_t{0}, size_t{(120 * 320 + 160) * 3}, px.size() - 3}) {
    EXPECT_NEAR(px[i], 200, 3) << i;
    EXPECT_NEAR(px[i + 1], 200, 3) << i;
  }
#endif
  // Without the stills the failed scaling is the first failure.
  std::remove(small.c_str());
  const uint32_t s = static_cast<uint32_t>(
      callInt("nativeSaveRegisteredImage", "(JZ[Ljava/lang/String;)I", o.obj, JNI_FALSE, paths));
  EXPECT_NE(s & 0x80000000u, 0u);
  EXPECT_NE(s, 0x80000008u);
  EXPECT_FALSE(readFile(small).empty());
  EXPECT_TRUE(readFile(unread).empty());
}

}  // namespace
