// Bitmaps: conversion of pictures into RGBA 8888 and RGB 565 bitmaps, refused
// formats with the lock undone, guide images and their row stride.
#include <gtest/gtest.h>

#include "jni_testutil.h"

namespace {

using namespace tavtest;

// The first two ints after the array are the picture's width and height; the third stays 0 in
// every call here.
constexpr const char* kConvert = "(JLandroid/graphics/Bitmap;[BIIILjava/lang/String;)I";
constexpr const char* kGuide = "(JILandroid/graphics/Bitmap;)I";

// Looks the counter up in the library at each call. Tests expect 0 after a conversion, whether it
// succeeded or was refused: each lock of the pixels must have been undone.
int lockDepth() { return reinterpret_cast<int (*)()>(libSymbol("tav_AndroidBitmap_lockDepth"))(); }

// An RGB888 picture whose left half is red and right half blue.
std::vector<uint8_t> halves(int w, int h) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &v[(static_cast<size_t>(y) * w + x) * 3];
      // The split is at w / 2 rounded down: with w = 640, columns 0 to 319 are red and 320 to 639
      // blue.
      p[0] = x < w / 2 ? 255 : 0, p[1] = 0, p[2] = x < w / 2 ? 0 : 255;
    }
  return v;
}

TEST(Bitmap, WholeFrameScaledIntoRgb565AndOpaqueRgba) {
  TAV_NEED_JVM();
  jbyteArray pic = bytes(halves(640, 480));
  // 4 is RGB 565 and 1, further down, RGBA 8888. The strides are packed rows: 320 * 2 = 640 bytes
  // here, 320 * 4 = 1280 there.
  jobject b565 = bitmap(320, 240, 640, 4);
  EXPECT_EQ(callInt("nativeConvertImage", kConvert, jlong{0}, b565, pic, 640, 480, 0, str("RGB888")), 0);
  const auto* p = reinterpret_cast<const uint16_t*>(bitmapPixels(b565));
  // The picture is halved each way, so column 10 comes from about column 20 and column 310 from
  // about 620, both far from the seam at 320, where scaling may mix the colours.
  EXPECT_EQ(p[100 * 320 + 10], 0xF800);   // red, left
  EXPECT_EQ(p[100 * 320 + 310], 0x001F);  // blue, right
  jobject rgba = bitmap(320, 240, 1280, 1);
  EXPECT_EQ(callInt("nativeConvertImage", kConvert, jlong{0}, rgba, pic, 640, 480, 0, str("RGB888")), 0);
  const uint8_t* q = bitmapPixels(rgba) + (120 * 320 + 300) * 4;
  EXPECT_EQ(q[0], 0);
  EXPECT_EQ(q[2], 255);
  // A source without alpha gives an opaque bitmap, not a transparent one.
  EXPECT_EQ(q[3], 255);
  EXPECT_EQ(lockDepth(), 0);
}

TEST(Bitmap, RefusedInputsLeaveNoLock) {
  TAV_NEED_JVM();
  jbyteArray pic = bytes(halves(64, 48));
  // Each row breaks one rule. A packed 565 row of 32 pixels is 64 bytes, not 200; a width of 65
  // needs 65 * 48 * 3 = 9360 bytes, but the array holds 64 * 48 * 3 = 9216.
  const struct {
    const char* name;
    jobject bitmap;
    jint width;
    const char* format;
    uint32_t result;
  } cases[] = {
      {"ALPHA_8 bitmap", bitmap(32, 24, 32, 8), 64, "RGB888", 0xFFFFFFFFu},
      {"stride beyond the row", bitmap(32, 24, 200, 4), 64, "RGB888", 0x80000001u},
      {"array shorter than the picture", bitmap(32, 24, 64, 4), 65, "RGB888", 0x80000001u},
      {"format outside the table", bitmap(32, 24, 64, 4), 64, "BGR888", 0x80000010u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(callInt("nativeConvertImage", kConvert, jlong{0}, c.bitmap, pic, c.width, 48, 0,
                                            str(c.format))),
              c.result)
        << c.name;
    EXPECT_EQ(lockDepth(), 0) << c.name;
  }
  // A bitmap without pixels: the platform's refusal comes back as it is.
  jobject empty = bitmap(32, 24, 64, 4);
  env->SetObjectField(empty, env->GetFieldID(env->GetObjectClass(empty), "pixels", "Ljava/nio/ByteBuffer;"), nullptr);
  EXPECT_EQ(callInt("nativeConvertImage", kConvert, jlong{0}, empty, pic, 64, 48, 0, str("RGB888")), -1);
  EXPECT_EQ(lockDepth(), 0);
}

TEST(Bitmap, GuideImagesAreRgbaWithPackedRows) {
  TAV_NEED_JVM();
  StandInScope scope;
  NativeObject o;
  // A 565 bitmap is turned down before the engine hears of it: no call is recorded.
  jobject wrong = bitmap(16, 8, 32, 4);
  EXPECT_EQ(callInt("nativeSetGuideImage", kGuide, o.obj, 2, wrong), -1);
  EXPECT_TRUE(standIn().calls.empty());
  EXPECT_EQ(lockDepth(), 0);
  // 16 pixels take 64 bytes, so a stride of 80 leaves 16 bytes of padding on each row.
  jobject padded = bitmap(16, 8, 80, 1);
  uint8_t* px = bitmapPixels(padded);
  px[0] = 9;
  EXPECT_EQ(callInt("nativeSetGuideImage", kGuide, o.obj, 2, padded), 0);
  ASSERT_EQ(standIn().calls.size(), 1u);
  EXPECT_EQ(standIn().calls[0].args, (std::vector<std::string>{"obj", "2", "16x8 b0=9 p1=-1", "RGBA8888"}));
  EXPECT_EQ(lockDepth(), 0);
  // An error status from the engine must reach Java unchanged.
  standIn().status = 0x80000010u;
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeSetGuideImage", kGuide, o.obj, 2, bitmap(16, 8, 64, 1))),
            0x80000010u);
}

TEST(Bitmap, ThumbnailOfARegisteredFrame) {
  TAV_NEED_JVM();
  StandInScope scope;
  NativeObject o;
  ASSERT_EQ(o.init(param("RGB888", 64, 48)), 0);
  standIn().attachId = 0;
  ASSERT_EQ(callInt("nativeAttach", "(J[BI[I[I)I", o.obj, bytes(halves(64, 48)), -1, ints(1), ints(1)), 0);
  // The sides are swapped against the 64 x 48 frame because of the quarter turn; 96 is 48 * 2
  // bytes.
  jobject b = bitmap(48, 64, 96, 4);
  // A clockwise quarter turn: the left (red) half of the frame goes to the top.
  EXPECT_EQ(callInt("nativeGetThumbnailImage", "(JLandroid/graphics/Bitmap;II)I", o.obj, b, 0, 90), 0);
  const auto* p = reinterpret_cast<const uint16_t*>(bitmapPixels(b));
  // The seam at column 32 of the frame lands on row 32, so row 5 is red and row 60 blue.
  EXPECT_EQ(p[5 * 48 + 24], 0xF800);
  EXPECT_EQ(p[60 * 48 + 24], 0x001F);
}

}  // namespace
