/*
 * Checks the interface that names formats, reports plane sizes, picks display modes and moves raw
 * plane pointers in and out of an image. Names, sizes and modes are pure lookups tested against
 * literal values. The exchange test reuses one image throughout, so each init also has to replace
 * the planes and ownership left by the one before.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "jpeg/base/qjx_test_image.h"
#include "jpeg/base/tav_qjx_format.h"

namespace {

// The position in this table is the format code: entry 0 is RGB565 and entry 26 is
// YUV420_SEMIPLANAR. Reordering entries breaks the round trip below.
const char *const kNames[62] = {
    "RGB565", "RGB888", "BGR888", "BGRA8888", "BRGA8888", "GBRA8888", "GRBA8888", "RBGA8888",
    "RGBA8888", "ABGR8888", "ABRG8888", "AGBR8888", "AGRB8888", "ARBG8888", "ARGB8888",
    "YUV422_YUYV", "YUV422_YVYU", "YUV422_YYUV", "YUV422_YYVU", "YUV422_VYUY", "YUV422_UYVY",
    "YUV422_VUYY", "YUV422_UVYY", "YUV422_PLANAR", "YUV422_SEMIPLANAR", "YUV420_PLANAR",
    "YUV420_SEMIPLANAR", "YVU422_SEMIPLANAR", "YVU420_SEMIPLANAR", "YUV444_YUV", "YUV444_YVU",
    "YUV444_UYV", "YUV444_VYU", "YUV444_UVY", "YUV444_VUY", "YUV444_PLANAR", "BAYER8_RGGB",
    "BAYER8_GRBG", "BAYER8_GBRG", "BAYER8_BGGR", "BAYER10_UNPACKED_RGGB", "BAYER10_UNPACKED_GRBG",
    "BAYER10_UNPACKED_GBRG", "BAYER10_UNPACKED_BGGR", "BAYER10_M8L2PACKED_RGGB",
    "BAYER10_M8L2PACKED_GRBG", "BAYER10_M8L2PACKED_GBRG", "BAYER10_M8L2PACKED_BGGR",
    "BAYER12_UNPACKED_RGGB", "BAYER12_UNPACKED_GRBG", "BAYER12_UNPACKED_GBRG",
    "BAYER12_UNPACKED_BGGR", "BAYER16_RGGB", "BAYER16_GRBG", "BAYER16_GBRG", "BAYER16_BGGR",
    "UINT8", "INT32", "HSV", "LAB", "UINT16", "RGB161616"};

TEST(QjxFormat, NamesBothWays) {
  for (int code = 0; code < 62; code++) {
    ASSERT_STREQ(tav_qjx_IF_getImageFormatStr(code), kNames[code]);
    EXPECT_EQ(tav_qjx_IF_getImageFormat(kNames[code]), uint32_t(code));
  }
  for (int code : {62, 63, 255, -1, 1000}) EXPECT_EQ(tav_qjx_IF_getImageFormatStr(code), nullptr);
  // Exact, case-sensitive, whole-name matches only.
  for (const char *name : {"yuv420_semiplanar", "FLOAT", "", "RGB", "RGB8888", "RGB888 ",
                           "YUV420_SEMIPLANARX"})
    EXPECT_EQ(tav_qjx_IF_getImageFormat(name), 255u) << name;
  EXPECT_EQ(tav_qjx_IF_getImageFormat(nullptr), 255u);
}

TEST(QjxFormat, SizesByName) {
  // Luma is 640 * 480 = 307200 bytes. Chroma has half the rows, each with 320 two-byte pairs, so
  // 240 * 640 = 153600, and the total is 460800. The U size is 0 because this layout has no
  // separate U plane.
  EXPECT_EQ(tav_qjx_IF_getImageSizeUV(640, 480, "YUV420_SEMIPLANAR"), 153600u);
  EXPECT_EQ(tav_qjx_IF_getImageSizeU(640, 480, "YUV420_SEMIPLANAR"), 0u);
  EXPECT_EQ(tav_qjx_IF_getImageSizeY(640, 480, "YUV420_SEMIPLANAR"), 307200u);
  EXPECT_EQ(tav_qjx_IF_getImageSize(640, 480, "YUV420_SEMIPLANAR"), 460800u);
  EXPECT_EQ(tav_qjx_IF_getImageSizeU(640, 480, "YUV420_PLANAR"), 76800u);
  EXPECT_EQ(tav_qjx_IF_getImageSizeV(640, 480, "YUV422_PLANAR"), 153600u);
  EXPECT_EQ(tav_qjx_IF_getImageSizeUV(640, 480, "YUV420_PLANAR"), 0u);
  EXPECT_EQ(tav_qjx_IF_getImageSize(640, 480, "ARGB8888"), 1228800u);
  EXPECT_EQ(tav_qjx_IF_getImageSize(640, 480, "FLOAT"), 0u);
}

TEST(QjxFormat, DisplayModes) {
  struct Case {
    uint32_t w, h;
    int32_t mode;
  };
  // The mode follows from the pixel count. 640x480 is 307200 and gives 18, while one row less,
  // 306560, drops to 19. Anything above mode 0's 33177600 gives 24, and 100x100, below mode 22's
  // 12288, gives 23.
  const Case cases[] = {{1920, 1080, 8}, {7681, 4320, 24}, {7680, 4320, 0}, {100, 100, 23},
                        {640, 480, 18},  {640, 479, 19},   {4000, 3000, 1}, {128, 96, 22},
                        {64, 64, 23}};
  for (const Case &c : cases) EXPECT_EQ(tav_qjx_IF_getDisplayMode(c.w, c.h), c.mode) << c.w << "x" << c.h;
  EXPECT_EQ(tav_qjx_IF_getPixelSize(0), 33177600);
  EXPECT_EQ(tav_qjx_IF_getPixelSize(22), 12288);
  for (int m : {23, 24, -1, 100}) EXPECT_EQ(tav_qjx_IF_getPixelSize(m), 0);
  // Passing the pixel count as a width with height 1 must return the same mode, so each threshold
  // is inclusive and the shape of the image does not matter.
  for (int m = 0; m <= 22; m++)
    EXPECT_EQ(tav_qjx_IF_getDisplayMode(uint32_t(tav_qjx_IF_getPixelSize(m)), 1), m);
}

TEST(QjxFormat, RawImageExchange) {
  qjx_test::Image im;
  uint8_t y[16], uv[8], v[8];
  RawImage raw = {4, 4, y, uv, v};
  ASSERT_EQ(tav_qjx_IF_initImage(im.get(), &raw, 26), 0u);
  EXPECT_EQ(im->plane0, y);
  EXPECT_EQ(im->plane1, uv);
  EXPECT_EQ(im->plane2, nullptr);
  EXPECT_EQ(im->external, 1u);

  // plane2 is preset to v so the check can tell a pointer left alone from one cleared to null.
  RawImage back = {0, 0, nullptr, nullptr, v};
  ASSERT_EQ(tav_qjx_IF_initImageData(&back, im.get()), 0u);
  EXPECT_EQ(back.width, 4u);
  EXPECT_EQ(back.plane0, y);
  EXPECT_EQ(back.plane1, uv);
  EXPECT_EQ(back.plane2, v);  // not used by the format: left as it was

  raw = {4, 4, y, uv, v};
  ASSERT_EQ(tav_qjx_IF_initImage(im.get(), &raw, 1), 0u);
  EXPECT_EQ(im->plane0, y);
  back = {0, 0, nullptr, nullptr, nullptr};
  tav_qjx_IF_initImageData(&back, im.get());
  EXPECT_EQ(back.plane1, nullptr);

  // A NULL plane 0 asks for an owned block, packed or planar.
  raw = {6, 4, nullptr, nullptr, nullptr};
  ASSERT_EQ(tav_qjx_IF_initImage(im.get(), &raw, 25), 0u);
  EXPECT_EQ(im->external, 0u);
  ASSERT_NE(im->plane0, nullptr);
  EXPECT_EQ(im->plane2, im->plane1 + 6);
  // The block is 6 * 4 luma bytes plus two chroma planes of 3 * 2, so 36 in all.
  std::memset(im->plane0, 0, 36);

  uint8_t buf[3 * 32];
  RawImageEx ex = {5, 3, buf, nullptr, nullptr, 32, 0, 0};
  ASSERT_EQ(tav_qjx_IF_initImageEx(im.get(), &ex, 1), 0u);
  EXPECT_EQ(im->pitch0, 32u);
  EXPECT_EQ(im->plane0, buf);
  uint8_t ly[4 * 8], luv[2 * 8];
  RawImageEx ex2 = {4, 4, ly, luv, nullptr, 8, 8, 0};
  ASSERT_EQ(tav_qjx_IF_initImageEx(im.get(), &ex2, 28), 0u);
  EXPECT_EQ(im->plane1, luv);
  EXPECT_EQ(im->pitch1, 8u);
  // With null planes the given pitches still set the layout: four rows each of 6, 4 and 5 bytes
  // put the planes at offsets 0, 24 and 40.
  RawImageEx ex3 = {4, 4, nullptr, nullptr, nullptr, 6, 4, 5};
  ASSERT_EQ(tav_qjx_IF_initImageEx(im.get(), &ex3, 23), 0u);
  EXPECT_EQ(im->external, 0u);
  EXPECT_EQ(im->plane1, im->plane0 + 24);
  EXPECT_EQ(im->plane2, im->plane1 + 16);
  std::memset(im->plane0, 0, 24 + 16 + 20);

  // This width has the top bit set, so it has no positive value as a signed 32-bit number and is
  // refused.
  raw = {0x80000000u, 1, nullptr, nullptr, nullptr};
  EXPECT_EQ(tav_qjx_IF_initImage(im.get(), &raw, 1), 0x80000001u);
}

}  // namespace
