// Java arrays measured against the pictures they are taken for: sizes whose
// byte count passes 32 bits are refused as bad arguments from the JVM, and
// the size check itself against bytes counted independently here.
#include <gtest/gtest.h>

#include <cstdio>

#include "jni/tav_jni_object.h"
#include "jni_testutil.h"

namespace {

using namespace tavtest;

// Bytes of a w x h picture at the largest layout that reads or writes it (the
// JPEG engine's): for the two 4:2:0 formats luma of ceil(w / 2) * 2 columns on
// ceil(h / 2) * 2 rows and half as much interleaved chroma; YUYV rows of whole
// 4-byte pixel pairs; three bytes a pixel for the others.
uint64_t expected(uint64_t w, uint64_t h, int id) {
  switch (id) {
    case 1:
    case 2:
      return 3 * (2 * ((w + 1) / 2)) * (2 * ((h + 1) / 2)) / 2;
    case 3:
      return 2 * ((w + 1) / 2) * 2 * h;
    case 4:
    case 5:
      return 3 * w * h;
    default:
      return 0;
  }
}

TEST(ArraySize, PictureBytesIn64BitsAndNeverHeldWhenUnmeasured) {
  const struct {
    int32_t w, h;
  } sizes[] = {{1, 1}, {3, 5}, {640, 480}, {40000, 40000}, {65536, 65536}, {2147483647, 2147483647}};
  for (int id = 1; id <= 5; ++id)
    for (const auto& s : sizes) {
      const uint64_t need = expected(s.w, s.h, id);
      EXPECT_EQ(tav_jni::pictureBytes(s.w, s.h, id), need) << id << " " << s.w << "x" << s.h;
      EXPECT_FALSE(tav_jni::arrayHolds(64, tav_jni::pictureBytes(s.w, s.h, id)) && need > 64);
      EXPECT_TRUE(need > 0x7FFFFFFFu || tav_jni::arrayHolds(static_cast<int64_t>(need), need));
      EXPECT_FALSE(tav_jni::arrayHolds(static_cast<int64_t>(need) - 1, need));
    }
  // Nothing to measure: an unknown format, a negative side.
  EXPECT_EQ(tav_jni::pictureBytes(64, 48, 0), 0u);
  EXPECT_EQ(tav_jni::pictureBytes(-1, 48, 5), 0u);
  EXPECT_FALSE(tav_jni::arrayHolds(1 << 20, 0));
  EXPECT_FALSE(tav_jni::arrayHolds(-1, 1));
}

// Every method that wraps a Java array as a picture of the caller's size,
// with sizes whose byte count has no 32-bit value, against 64-byte arrays:
// 0x80000001 and nothing read or written past the array (the JVM lives).
TEST(ArraySize, OverflowingSizesAreRefusedFromTheJvm) {
  TAV_NEED_JVM();
  (void)env;
  StandInScope scope;
  const std::string jpegPath = ::testing::TempDir() + "/tav_array_size.jpg";
  const std::vector<uint8_t> jpeg = makeJpeg(64, 48, [](int x, int y, uint8_t p[3]) { p[0] = x, p[1] = y, p[2] = 9; });
  if (jpeg.empty()) GTEST_SKIP() << "no libjpeg to make the input";
  writeFile(jpegPath, jpeg);
  const std::string outPath = ::testing::TempDir() + "/tav_array_size_out.jpg";
  std::remove(outPath.c_str());
  const struct {
    const char* format;
    jint w, h;
  } cases[] = {{"RGB888", 40000, 40000},
               {"YUV420_SEMIPLANAR", 40000, 40000},
               {"RGB888", 65536, 65536},
               {"YUV420_SEMIPLANAR", 65536, 65536},
               {"YUV422_YUYV", 65536, 65536},
               {"YUV444_YUV", 40000, 40000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    jbyteArray small = bytes(64, 3);
    EXPECT_EQ(static_cast<uint32_t>(callInt("nativeDecodeJpeg", "(JLjava/lang/String;[BLjava/lang/String;II)I",
                                            jlong{0}, str(jpegPath), small, str(c.format), c.w, c.h)),
              0x80000001u);
    EXPECT_EQ(read(small), std::vector<uint8_t>(64, 3));
    EXPECT_EQ(static_cast<uint32_t>(callInt("nativeSaveJpeg", "(JLjava/lang/String;[BLjava/lang/String;IIS)I",
                                            jlong{0}, str(outPath), small, str(c.format), c.w, c.h,
                                            static_cast<jshort>(1))),
              0x80000001u);
    EXPECT_TRUE(readFile(outPath).empty());
    jobject bmp = bitmap(32, 16, 128, 1);
    EXPECT_EQ(static_cast<uint32_t>(callInt("nativeConvertImage", "(JLandroid/graphics/Bitmap;[BIIILjava/lang/String;)I",
                                            jlong{0}, bmp, small, c.w, c.h, 0, str(c.format))),
              0x80000001u);
    // The capture methods wrap output pictures of the rectangle's size.
    NativeObject o;
    ASSERT_EQ(o.init(param(c.format, 64, 48)), 0);
    standIn().calls.clear();
    EXPECT_EQ(static_cast<uint32_t>(callInt("nativeGetImage", "(J[BIIII)I", o.obj, small, 0, 0, c.w, c.h)),
              0x80000001u);
    EXPECT_EQ(static_cast<uint32_t>(callInt("nativeGetPreviewImage", "(JII[B[B)I", o.obj, c.w, c.h, small,
                                            bytes(64 * 48 * 3))),
              0x80000001u);
    EXPECT_TRUE(standIn().of(TAV_SLOT(getImage)).empty());
    EXPECT_TRUE(standIn().of(TAV_SLOT(getPreviewImage)).empty());
  }
  // Rectangles whose sides have no i32 value are refused too, not wrapped.
  NativeObject o;
  ASSERT_EQ(o.init(param("RGB888", 64, 48)), 0);
  standIn().calls.clear();
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeGetImage", "(J[BIIII)I", o.obj, bytes(64), -2147483647 - 1, 0,
                                          2147483647, 1)),
            0x80000001u);
  EXPECT_TRUE(standIn().of(TAV_SLOT(getImage)).empty());
}

}  // namespace
