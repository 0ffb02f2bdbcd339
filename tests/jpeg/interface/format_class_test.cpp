// Every format code's class, against a reference read from the format's name,
// and the stages that take pixels of a format agreeing with it: the
// decoder's output functions, the drawer's strip, the encoder's input
// functions, the converter and the engine's own format checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jpeg/base/tav_qjx_format.h"
#include "jpeg/base/tav_qjx_format_class.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_drawer.h"
#include "jpeg/codec/encode/tav_qjx_jpeg_enc.h"
#include "jpeg/interface/tav_image_converter_call.h"
#include "jpeg/interface/tav_qjx_engine.h"

namespace {

struct Expected {
  int bpp, planes, chroma;
  uint8_t model;
};

bool startsWith(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }
bool endsWith(const std::string &s, const char *p) {
  const size_t n = std::strlen(p);
  return s.size() >= n && s.compare(s.size() - n, n, p) == 0;
}

// The layout a format's name states: RGB565; three-letter orders of 888;
// four-letter orders of 8888; YUV/YVU 4:2:2, 4:2:0 and 4:4:4, interleaved,
// planar or semiplanar; 8-bit Bayer mosaics; UINT8 and INT32 single values.
Expected fromName(const std::string &n) {
  if (n == "RGB565") return {2, 1, TAV_QJX_CHROMA_NONE, TAV_QJX_MODEL_RGB};
  if (n.size() == 6 && endsWith(n, "888")) return {3, 1, TAV_QJX_CHROMA_NONE, TAV_QJX_MODEL_RGB};
  if (n.size() == 8 && endsWith(n, "8888")) return {4, 1, TAV_QJX_CHROMA_NONE, TAV_QJX_MODEL_RGB};
  if (startsWith(n, "YUV") || startsWith(n, "YVU")) {
    const int chroma = n.compare(3, 3, "444") == 0   ? TAV_QJX_CHROMA_444
                       : n.compare(3, 3, "422") == 0 ? TAV_QJX_CHROMA_422
                                                     : TAV_QJX_CHROMA_420;
    const int planes = endsWith(n, "_SEMIPLANAR") ? 2 : (endsWith(n, "_PLANAR") ? 3 : 1);
    const int bpp = planes > 1 ? 1 : (chroma == TAV_QJX_CHROMA_444 ? 3 : 2);
    return {bpp, planes, chroma, TAV_QJX_MODEL_YUV};
  }
  if (startsWith(n, "BAYER8_")) return {1, 1, TAV_QJX_CHROMA_NONE, TAV_QJX_MODEL_BAYER};
  if (n == "UINT8") return {1, 1, TAV_QJX_CHROMA_NONE, TAV_QJX_MODEL_INDEX};
  if (n == "INT32") return {4, 1, TAV_QJX_CHROMA_NONE, TAV_QJX_MODEL_COEFFICIENTS};
  return {0, 1, TAV_QJX_CHROMA_NONE, TAV_QJX_MODEL_OTHER};
}

// The families with pixel functions in the decoder and the encoder.
bool hasPixelFunctions(uint8_t family) {
  return family != TAV_QJX_FAMILY_NONE && family != TAV_QJX_FAMILY_COEFFICIENTS;
}

TEST(FormatClass, EveryCodeAsItsNameStates) {
  for (uint32_t code = 0; code < TAV_QJX_FORMAT_COUNT; ++code) {
    const char *name = tav_qjx_IF_getImageFormatStr(int32_t(code));
    ASSERT_NE(name, nullptr) << code;
    const Expected e = fromName(name);
    const tav_qjx_FormatClass &fc = *tav_qjx_FormatClass_of(code);
    EXPECT_EQ(fc.bytesPerPixel, e.bpp) << name;
    EXPECT_EQ(fc.planes, e.planes) << name;
    EXPECT_EQ(fc.chroma, e.chroma) << name;
    EXPECT_EQ(fc.model, e.model) << name;
    EXPECT_EQ(fc.vuOrder, startsWith(name, "YVU") ? 1 : 0) << name;
  }
  for (uint32_t code : {62u, 200u, 255u, 0xFFFFFFFFu}) {
    const tav_qjx_FormatClass &fc = *tav_qjx_FormatClass_of(code);
    EXPECT_EQ(fc.model, TAV_QJX_MODEL_NONE) << code;
    EXPECT_EQ(fc.family, TAV_QJX_FAMILY_NONE) << code;
    EXPECT_EQ(fc.bytesPerPixel, 0) << code;
  }
}

// A packed picture is bytes per pixel x pixels; a subsampled one a full luma
// plane and its chroma samples.
TEST(FormatClass, ImageSizesFollowTheClass) {
  const int32_t w = 6, h = 4;
  for (uint32_t code = 0; code < TAV_QJX_FORMAT_COUNT; ++code) {
    const tav_qjx_FormatClass &fc = *tav_qjx_FormatClass_of(code);
    uint32_t expected = uint32_t(fc.bytesPerPixel) * w * h;
    if (fc.chroma == TAV_QJX_CHROMA_422) expected = w * h * 2;
    if (fc.chroma == TAV_QJX_CHROMA_420) expected = w * h * 3 / 2;
    if (fc.chroma == TAV_QJX_CHROMA_444) expected = w * h * 3;
    EXPECT_EQ(tav_qjx_Image_getSize(w, h, code, TAV_QJX_SIZE_TOTAL), expected)
        << tav_qjx_IF_getImageFormatStr(int32_t(code));
  }
}

TEST(FormatClass, DecoderDrawerEncoderAndEngineAgree) {
  tav_qjx_Environment env;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  tav_qjx_JpegDec dec;
  tav_qjx_construct_JpegDec(&dec, &env);
  tav_qjx_JpegEnc enc;
  tav_qjx_construct_JpegEnc(&enc, &env);
  ASSERT_EQ(tav_qjx_JpegEnc_init(&enc), 0u);
  tav_qjx_JpegDrawer drawer;
  tav_qjx_construct_JpegDrawer(&drawer, &env);
  tavrel_JpegEngineHandle h = nullptr;
  ASSERT_EQ(tavrel_JpegEngine_initialize(&h, nullptr, 0, nullptr), 0u);
  for (uint32_t code = 0; code < TAV_QJX_FORMAT_COUNT; ++code) {
    const char *name = tav_qjx_IF_getImageFormatStr(int32_t(code));
    const tav_qjx_FormatClass &fc = *tav_qjx_FormatClass_of(code);
    const bool pixels = hasPixelFunctions(fc.family);

    // The decoder writes exactly the formats with pixel functions.
    EXPECT_EQ(tav_qjx_JpegDec_selectOutput(&dec, code, 0) == 0, pixels) << name;
    EXPECT_EQ(dec.toImage != nullptr, pixels) << name;

    // The encoder reads the same ones.
    enc.fromImage = nullptr;
    EXPECT_EQ(tav_qjx_JpegEnc_begin(&enc, code, 32, 16, 16, 16, 3, 200, 0), 0u) << name;
    EXPECT_EQ(enc.fromImage != nullptr, pixels) << name;

    // The drawer takes every RGB or YUV picture it can shift by rows, among
    // them all the decoder writes, in a strip of the same format.
    const bool drawable = (fc.model == TAV_QJX_MODEL_RGB || fc.model == TAV_QJX_MODEL_YUV) &&
                          !(fc.planes == 3 && fc.chroma == TAV_QJX_CHROMA_444);
    EXPECT_EQ(tav_qjx_JpegDrawer_init(&drawer, code, 24, 0) == 0, drawable) << name;
    if (pixels) {
      EXPECT_TRUE(drawable) << name;
    }
    if (drawable) {
      EXPECT_EQ(drawer.strip.format, code) << name;
      EXPECT_EQ(drawer.strip.plane1 != nullptr, fc.planes > 1) << name;
      EXPECT_EQ(drawer.strip.plane2 != nullptr, fc.planes > 2) << name;
    }

    // The engine's mode takes the formats some stage has functions for.
    const bool engine = fc.family != TAV_QJX_FAMILY_NONE;
    EXPECT_EQ(tavrel_JpegEngine_setImageFormat(&h, name) == 0, engine) << name;
    EXPECT_EQ(tavrel_JpegEngine_getBufferSize(name, 16, 16, 16, 16, 1) != 0xFFFFFFFFu, engine) << name;
  }
  tavrel_JpegEngine_finalize(&h);
  tav_qjx_destruct_JpegDrawer(&drawer);
  tav_qjx_destruct_JpegEnc(&enc);
  tav_qjx_destruct_JpegDec(&dec);
  tav_qjx_destruct_Environment(&env);
}

// The converter writes into a destination of exactly the class's size: every
// format it accepts is one with a class, and its planes lie where the class
// puts them (the guard bytes after the buffer stay untouched).
TEST(FormatClass, ConverterWritesWithinTheClassSize) {
  const uint32_t w = 8, h = 4;
  std::vector<uint8_t> rgb(w * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37);
  const RawImage src{w, h, rgb.data(), nullptr, nullptr};
  const int32_t whole[4] = {0, 0, 0, 0};
  int accepted = 0;
  for (uint32_t code = 0; code < TAV_QJX_FORMAT_COUNT; ++code) {
    const char *name = tav_qjx_IF_getImageFormatStr(int32_t(code));
    const tav_qjx_FormatClass &fc = *tav_qjx_FormatClass_of(code);
    const uint32_t luma = w * h, bytes = tav_qjx_Image_getSize(int32_t(w), int32_t(h), code, TAV_QJX_SIZE_TOTAL);
    if (bytes == 0) continue;  // nothing to convert into
    std::vector<uint8_t> out(bytes + 16, 0xA5);
    uint8_t *p = out.data();
    RawImage dst{w, h, p, nullptr, nullptr};
    if (fc.planes >= 2) dst.plane1 = p + luma;
    if (fc.planes == 3)
      dst.plane2 = p + luma + tav_qjx_Image_getSize(int32_t(w), int32_t(h), code, TAV_QJX_SIZE_U_BYTES);
    const uint32_t palette[256] = {};
    const tav_qjx_Status st = tavrel_ImageConverter_convert(&dst, &src, name, "RGB888", whole, whole, 0, 0, 0,
                                                            code == TAV_QJX_UINT8 ? palette : nullptr);
    if (st != 0) continue;
    ++accepted;
    EXPECT_NE(fc.model, TAV_QJX_MODEL_OTHER) << name;
    for (size_t i = bytes; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << name << " wrote past its size at " << i;
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
