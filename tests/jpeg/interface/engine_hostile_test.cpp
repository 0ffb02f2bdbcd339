// The engine under hostile input: files whose segment lengths lead into the
// embedded thumbnail, tiny files that declare huge pictures, damaged scans,
// and a sweep of damaged files through every exported operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine_testutil.h"
#include "jpeg/base/tav_qjx_image.h"

namespace tavtest {
namespace {

constexpr uint32_t kArg = 0x80000001u, kNoMem = 0x80000004u, kData = 0x80000008u;

// An engine encode of a packed RGB888 picture into memory, with an EXIF
// segment and its default 160 x 120 thumbnail when exif is set.
Bytes encodeRgb(const Picture &p, bool exif, JpegEngineEncodeParam param = {16, 16, 3, 200, 0}) {
  Engine e;
  tavrel_JpegEngineHandle *h = &e.h;
  EXPECT_EQ(tavrel_JpegEngine_setFunction(h, exif ? TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF
                                                  : TAVREL_JPEG_ENGINE_FUNCTION_ENCODE),
            0u);
  EXPECT_EQ(tavrel_JpegEngine_setImageFormat(h, "RGB888"), 0u);
  EXPECT_EQ(tavrel_JpegEngine_setEncodeParam(h, &param), 0u);
  if (exif) {
    const uint16_t orientation = 1;
    EXPECT_EQ(tavrel_JpegEngine_setExifTagUint16(h, 0, 274, &orientation, 1), 0u);
    EXPECT_EQ(tavrel_JpegEngine_setDcfThumbnail(h), 0u);
  }
  Picture in = p;
  RawImage raw{uint32_t(p.w), uint32_t(p.h), in.data.data(), nullptr, nullptr};
  EXPECT_EQ(tavrel_JpegEngine_setInputImage(h, &raw), 0u);
  Bytes out(8 << 20);
  EXPECT_EQ(tavrel_JpegEngine_setOutputData(h, out.data(), int32_t(out.size())), 0u);
  EXPECT_EQ(tavrel_JpegEngine_start(h), 0u);
  tav_qjx_Status st = 1;
  int32_t progress = 0;
  for (int i = 0; i < 1000 && st == 1; ++i) st = tavrel_JpegEngine_process(h, &progress);
  EXPECT_EQ(st, 0u);
  int32_t size = 0;
  tavrel_JpegEngine_getOutputSize(h, &size);
  tavrel_JpegEngine_stop(h);
  out.resize(size_t(std::max(size, 0)));
  return out;
}

// Position of the first FF D8 after the stream's own start of image.
size_t embeddedSoi(const Bytes &j) {
  for (size_t i = 2; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == 0xD8) return i;
  return 0;
}

// A whole run of one mode over a memory input; the output a memory block
// (encoding modes) or an image of the frame's size (decode modes).
struct ModeRun {
  tav_qjx_Status start = 0, last = 0;
  int32_t width = 0, height = 0;
  int32_t outputSize = -1;
  int calls = 0;
};

ModeRun runMode(const Bytes &jpeg, uint32_t mode, Engine *given = nullptr, size_t outBytes = 4 << 20) {
  Engine local;
  Engine &e = given != nullptr ? *given : local;
  tavrel_JpegEngineHandle *h = &e.h;
  ModeRun r;
  tavrel_JpegEngine_setFunction(h, mode);
  const bool decoding = mode == 1 || mode == 64;
  tavrel_JpegEngine_setImageFormat(h, "RGB888");
  tavrel_JpegEngine_setInputData(h, jpeg.data(), int32_t(jpeg.size()));
  Bytes out(outBytes);
  if (!decoding) tavrel_JpegEngine_setOutputData(h, out.data(), int32_t(out.size()));
  r.start = tavrel_JpegEngine_start(h);
  tavrel_JpegEngine_getImageSize(h, &r.width, &r.height);
  Bytes pixels;
  RawImage raw{};
  if (decoding && r.start == 0 && r.width > 0 && r.height > 0 && int64_t(r.width) * r.height <= (64 << 20)) {
    pixels.assign(size_t(r.width) * size_t(r.height) * 3, 0);
    raw = RawImage{uint32_t(r.width), uint32_t(r.height), pixels.data(), nullptr, nullptr};
    tavrel_JpegEngine_setOutputImage(h, &raw);
  }
  if (r.start == 0) {
    int32_t progress = 0;
    r.last = 1;
    while (r.last == 1 && r.calls < 100000) {
      r.last = tavrel_JpegEngine_process(h, &progress);
      ++r.calls;
    }
    tavrel_JpegEngine_getOutputSize(h, &r.outputSize);
  }
  tavrel_JpegEngine_stop(h);
  return r;
}

TEST(EngineHostile, ASegmentLengthLeadingIntoTheThumbnailIsDamage) {
  const Bytes good = encodeRgb(photo(751, 563, 5), true);
  const size_t soi = embeddedSoi(good);
  ASSERT_GT(soi, 20u);
  ASSERT_EQ(good[2], 0xFF);
  ASSERT_EQ(good[3], 0xE1);
  // The intact file is the big picture.
  const ModeRun whole = runMode(good, TAVREL_JPEG_ENGINE_FUNCTION_DECODE);
  EXPECT_EQ(whole.start, 0u);
  EXPECT_EQ(whole.last, 0u);
  EXPECT_EQ(whole.width, 751);
  EXPECT_EQ(whole.height, 563);
  // The EXIF segment's length cut so that the header walk lands on the
  // thumbnail's start of image, or just past it on its tables.
  for (const size_t land : {soi, soi + 2}) {
    Bytes bad = good;
    const size_t length = land - 4;
    bad[4] = uint8_t(length >> 8);
    bad[5] = uint8_t(length);
    for (uint32_t mode : {1u, 64u, 16u, 0x40000010u}) {
      const ModeRun r = runMode(bad, mode);
      EXPECT_EQ(r.start, kData) << "landing " << land - soi << " mode " << mode;
      EXPECT_NE(r.width, 160) << "landing " << land - soi << " mode " << mode;
    }
  }
}

}  // namespace
}  // namespace tavtest
