// Re-encode through the exported calls: quadrant colours in the corners
// every rotation takes them to, black bands for a fitted turn, stretch
// without bands, odd heights, the size checks of the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine_testutil.h"
#include "support/tool_testutil.h"

namespace tavtest {
namespace {

struct ReencodeSetup {
  uint32_t mode = TAVREL_JPEG_ENGINE_FUNCTION_REENCODE;
  const Bytes *inputMap = nullptr;  // JPM1 index of the input (mode 32)
  JpegEngineDecodeParam param{1, 0, 0, 0, 0, 0};
  JpegEngineEncodeParam enc{16, 16, 3, 220, 0};
  int32_t width = 0, height = 0;  // output size, 0 = the frame's
  size_t outputSize = 1 << 20;
  void (*afterStart)(JpegEngineContext *) = nullptr;  // a look into the context once started
};

struct ReencodeRun {
  tav_qjx_Status startStatus = 0, lastStatus = 0;
  std::vector<int32_t> progress;
  Bytes jpeg;
  int32_t outputSize = -1;
  std::string formatAfter;
};

ReencodeRun reencode(const Bytes &in, const ReencodeSetup &s) {
  Engine e;
  ReencodeRun r;
  tavrel_JpegEngineHandle *h = &e.h;
  EXPECT_EQ(tavrel_JpegEngine_setFunction(h, s.mode), 0u);
  if (s.inputMap) EXPECT_EQ(tavrel_JpegEngine_setInputMapData(h, s.inputMap->data(), int32_t(s.inputMap->size())), 0u);
  EXPECT_EQ(tavrel_JpegEngine_setDecodeParam(h, &s.param), 0u);
  EXPECT_EQ(tavrel_JpegEngine_setEncodeParam(h, &s.enc), 0u);
  if (s.width > 0) EXPECT_EQ(tavrel_JpegEngine_setReencodeOutputSize(h, s.width, s.height), 0u);
  EXPECT_EQ(tavrel_JpegEngine_setInputData(h, in.data(), int32_t(in.size())), 0u);
  Bytes out(s.outputSize);
  EXPECT_EQ(tavrel_JpegEngine_setOutputData(h, out.data(), int32_t(out.size())), 0u);
  r.startStatus = tavrel_JpegEngine_start(h);
  if (r.startStatus == 0 && s.afterStart != nullptr) s.afterStart(e.ctx());
  if (r.startStatus == 0) {
    for (int i = 0; i < 10000; ++i) {
      int32_t progress = -1;
      r.lastStatus = tavrel_JpegEngine_process(h, &progress);
      r.progress.push_back(progress);
      if (r.lastStatus != 1) break;
    }
    tavrel_JpegEngine_getOutputSize(h, &r.outputSize);
    if (r.outputSize > 0) r.jpeg.assign(out.begin(), out.begin() + r.outputSize);
  }
  tavrel_JpegEngine_stop(h);
  char name[32];
  tavrel_JpegEngine_getImageFormat(h, name, sizeof name);
  r.formatAfter = name;
  return r;
}

Picture djpegClean(const Bytes &jpeg, const std::string &name) {
  const std::string path = toolPath(name);
  writeToolFile(path, jpeg);
  int status = -1;
  const std::string err = runTool("djpeg -ppm -outfile " + path + ".ppm " + path + " 2>&1", &status);
  EXPECT_EQ(status, 0) << name;
  EXPECT_EQ(err, "") << name;
  return readPnm(path + ".ppm");
}

// Colours of the four quadrants (red, green / blue, grey).
const int kColours[4][3] = {{200, 40, 30}, {40, 180, 60}, {30, 50, 190}, {128, 128, 128}};

void expectColour(const Picture &p, int x, int y, int q, const std::string &what) {
  const uint8_t *v = p.at(x, y);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], q < 0 ? (k == 0 ? 0 : 0) : kColours[q][k], 14) << what << " " << x << "," << y;
}

TEST(EngineReencode, QuadrantsLandInTheTurnedCornersWithBandsForFit) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg";
  const Bytes in = cjpeg(quadrants(192, 128, 3), "-quality 95 -sample 1x1", "quad.jpg");
  // Where the source's quadrants 0..3 (TL, TR, BL, BR) end after a clockwise turn.
  const int turned[4][4] = {{0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2}};
  for (int rotation = 0; rotation < 4; ++rotation) {
    ReencodeSetup s;
    s.param.rotation = rotation;
    const ReencodeRun r = reencode(in, s);
    ASSERT_EQ(r.startStatus, 0u);
    ASSERT_EQ(r.lastStatus, 0u) << rotation;
    EXPECT_EQ(r.progress.back(), 32768);
    const Picture d = djpegClean(r.jpeg, "quad" + std::to_string(rotation) + ".jpg");
    ASSERT_EQ(d.w, 192);
    ASSERT_EQ(d.h, 128);
    const std::string what = "rotation " + std::to_string(rotation);
    if (rotation & 1) {
      // 128 x 192 fitted into 192 x 128: 85 x 128 in the middle, bands of 53.
      for (int y : {10, 117}) {
        expectColour(d, 20, y, -1, what);
        expectColour(d, 171, y, -1, what);
      }
      expectColour(d, 70, 20, turned[rotation][0], what);
      expectColour(d, 120, 20, turned[rotation][1], what);
      expectColour(d, 70, 107, turned[rotation][2], what);
      expectColour(d, 120, 107, turned[rotation][3], what);
    } else {
      expectColour(d, 20, 20, turned[rotation][0], what);
      expectColour(d, 171, 20, turned[rotation][1], what);
      expectColour(d, 20, 107, turned[rotation][2], what);
      expectColour(d, 171, 107, turned[rotation][3], what);
    }
  }
}

// A crop of the top-left quadrant turned and fitted: the frame around the
// crop shows where there is any, black where there is none.
TEST(EngineReencode, CropShowsTheFrameAroundItAndBlackBeyond) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg";
  const Bytes in = cjpeg(quadrants(192, 128, 3), "-quality 95 -sample 1x1", "crop.jpg");
  struct Case {
    int rotation;
    int left, right;  // quadrant beside the crop on each side, -1 black
  } cases[] = {{1, 2, -1}, {3, -1, 2}};
  for (const Case &c : cases) {
    Engine e;
    ReencodeSetup s;
    s.param.rotation = c.rotation;
    const int32_t rect[4] = {0, 0, 96, 64};
    // The crop goes in through the target rectangle.
    tavrel_JpegEngineHandle *h = &e.h;
    ASSERT_EQ(tavrel_JpegEngine_setFunction(h, TAVREL_JPEG_ENGINE_FUNCTION_REENCODE), 0u);
    ASSERT_EQ(tavrel_JpegEngine_setDecodeParam(h, &s.param), 0u);
    ASSERT_EQ(tavrel_JpegEngine_setEncodeParam(h, &s.enc), 0u);
    ASSERT_EQ(tavrel_JpegEngine_setTargetRect(h, rect), 0u);
    ASSERT_EQ(tavrel_JpegEngine_setInputData(h, in.data(), int32_t(in.size())), 0u);
    Bytes out(1 << 20);
    ASSERT_EQ(tavrel_JpegEngine_setOutputData(h, out.data(), int32_t(out.size())), 0u);
    ASSERT_EQ(tavrel_JpegEngine_start(h), 0u);
    int32_t progress = 0, size = 0;
    tav_qjx_Status st;
    while ((st = tavrel_JpegEngine_process(h, &progress)) == 1) {
    }
    ASSERT_EQ(st, 0u);
    ASSERT_EQ(tavrel_JpegEngine_getOutputSize(h, &size), 0u);
    const Picture d = djpegClean(Bytes(out.begin(), out.begin() + size), "crop" + std::to_string(c.rotation) + ".jpg");
    const std::string what = "crop rotation " + std::to_string(c.rotation);
    expectColour(d, 96, 64, 0, what);
    expectColour(d, 20, 64, c.left, what);
    expectColour(d, 171, 64, c.right, what);
  }
}

TEST(EngineReencode, StretchFillsTheOutputAndTheFormatIsKept) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg";
  const Bytes in = cjpeg(quadrants(192, 128, 3), "-quality 95", "stretch.jpg");
  ReencodeSetup s;
  s.param = JpegEngineDecodeParam{2, 1, 1, 0, 0, 0};
  s.width = 100;
  s.height = 60;
  const ReencodeRun r = reencode(in, s);
  ASSERT_EQ(r.lastStatus, 0u);
  const Picture d = djpegClean(r.jpeg, "stretch.out.jpg");
  ASSERT_EQ(d.w, 100);
  ASSERT_EQ(d.h, 60);
  expectColour(d, 5, 5, 2, "stretch");
  expectColour(d, 94, 5, 0, "stretch");
  expectColour(d, 5, 54, 3, "stretch");
  expectColour(d, 94, 54, 1, "stretch");
  // The caller's format is not the working format of the re-encode.
  EXPECT_EQ(r.formatAfter, "RGB888");
}

TEST(EngineReencode, OddHeightsDecodeWithoutWarnings) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg";
  const Bytes in = cjpeg(photo(120, 90, 3), "-quality 90", "odd.jpg");
  struct Case {
    int mw, mh, w, h;
  } cases[] = {{16, 8, 80, 39}, {16, 8, 80, 41}, {8, 8, 64, 7}, {16, 16, 50, 33}, {8, 16, 40, 17}};
  for (const Case &c : cases) {
    ReencodeSetup s;
    s.param.scaling = 2;
    s.enc = JpegEngineEncodeParam{c.mw, c.mh, 3, 200, 0};
    s.width = c.w;
    s.height = c.h;
    const ReencodeRun r = reencode(in, s);
    ASSERT_EQ(r.lastStatus, 0u) << c.h;
    const Picture d = djpegClean(r.jpeg, "odd" + std::to_string(c.h) + ".jpg");
    EXPECT_EQ(d.w, c.w);
    EXPECT_EQ(d.h, c.h);
  }
}

// Bytes the input stream delivered to the decoder since the counter was
// put in (the stream's own read, wrapped).
uint64_t gInputBytes = 0;
uint32_t (*gInputRead)(void *, void *, uint32_t) = nullptr;
uint32_t countingRead(void *self, void *dst, uint32_t count) {
  const uint32_t got = gInputRead(self, dst, count);
  gInputBytes += got;
  return got;
}
void countInputBytes(JpegEngineContext *c) {
  gInputBytes = 0;
  gInputRead = c->input.current->read;
  c->input.current->read = countingRead;
}

// A tall picture re-encoded strip by strip: every strip starts at a row the
// strips before it passed, not at the top of the stream, so the input is
// read about once in all (and a window or two of 4096 bytes again where each
// strip starts),
// upright (strips walk down the picture) and turned half way (up it, after a
// first strip that reads it all), in one scan, with restarts and in
// progressive scans. Reading from the top for every strip reads it about
// strips / 2 times.
TEST(EngineReencode, TallPicturesAreReadOnceNotOncePerStrip) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg";
  const Picture p = photo(96, 3072, 4);
  const struct {
    const char *args, *name;
  } files[] = {{"-quality 90 -sample 2x2", "tall420.jpg"},
               {"-quality 90 -sample 1x1 -restart 2", "tall_restart.jpg"},
               {"-quality 90 -progressive", "tall_progressive.jpg"}};
  for (const auto &f : files) {
    const Bytes in = cjpeg(p, f.args, f.name);
    for (int32_t rotation : {0, 2}) {
      ReencodeSetup s;
      s.width = 48;
      s.height = 1536;
      s.param.rotation = rotation;
      s.afterStart = countInputBytes;
      const ReencodeRun r = reencode(in, s);
      ASSERT_EQ(r.lastStatus, 0u) << f.name << " " << rotation;
      const uint64_t strips = uint64_t(s.height) / 16;
      EXPECT_LT(gInputBytes, 2 * in.size() + strips * 2 * 4096) << f.name << " " << rotation;
      EXPECT_GT(gInputBytes, in.size() / 2) << f.name << " " << rotation;
    }
  }
}

// Mode 32 reads its input through the input's index: the same file as a
// plain re-encode at the input's size; resized, the strips are decoded from
// other MCU rectangles, where the decoder's block and pixel writers may
// differ by one level, so the pictures agree within that.
TEST(EngineReencode, ThroughTheInputIndexEqualsAPlainReencode) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg";
  const Bytes jpeg = cjpeg(quadrants(320, 240, 3), "-quality 90 -sample 2x2", "quad_index.jpg");
  const Bytes index = buildIndex(jpeg);
  ASSERT_FALSE(index.empty());
  for (int32_t w : {0, 160}) {
    ReencodeSetup s;
    s.width = w;
    s.height = w / 2;
    const ReencodeRun plain = reencode(jpeg, s);
    s.mode = TAVREL_JPEG_ENGINE_FUNCTION_REENCODE_WITH_MAP;
    s.inputMap = &index;
    const ReencodeRun mapped = reencode(jpeg, s);
    ASSERT_EQ(plain.lastStatus, 0u);
    ASSERT_EQ(mapped.startStatus, 0u) << w;
    ASSERT_EQ(mapped.lastStatus, 0u) << w;
    ASSERT_FALSE(plain.jpeg.empty());
    if (w == 0) {
      EXPECT_EQ(plain.jpeg, mapped.jpeg);
      continue;
    }
    const Picture a = djpegClean(plain.jpeg, "reencode_plain.jpg"), b = djpegClean(mapped.jpeg, "reencode_mapped.jpg");
    ASSERT_EQ(a.data.size(), b.data.size());
    double sum = 0;
    for (size_t i = 0; i < a.data.size(); ++i) sum += std::abs(int(a.data[i]) - int(b.data[i]));
    EXPECT_LT(sum / double(a.data.size()), 1.0) << "mean difference";
  }
  // The index is really read: one that is no index is reported at start.
  ReencodeSetup s;
  s.mode = TAVREL_JPEG_ENGINE_FUNCTION_REENCODE_WITH_MAP;
  const Bytes junk = {'J', 'P', 'M', '1', 0, 0, 1, 64, 0, 0, 0, 240, 16};
  s.inputMap = &junk;
  EXPECT_NE(reencode(jpeg, s).startStatus, 0u);
}

TEST(EngineReencode, OutputThatDoesNotFitIsReported) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg";
  const Bytes in = cjpeg(photo(120, 90, 3), "-quality 90", "small.jpg");
  ReencodeSetup s;
  s.outputSize = 700;
  const ReencodeRun r = reencode(in, s);
  EXPECT_EQ(r.lastStatus, 0x80000008u);
  EXPECT_EQ(r.progress.back(), 32768);
}

TEST(EngineReencode, TargetSizeIsMetOrReportedAsMissed) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg";
  const Bytes in = cjpeg(photo(320, 240, 5), "-quality 95", "target.jpg");
  ReencodeSetup full;
  full.enc.quality = 256;
  const ReencodeRun f = reencode(in, full);
  ASSERT_EQ(f.lastStatus, 0u);
  for (double fraction : {2.0, 0.7, 0.4, 0.2, 0.1, 0.01}) {
    ReencodeSetup s;
    s.enc.targetSize = int32_t(f.outputSize * fraction);
    s.param.rotation = 1;
    s.width = 200;
    s.height = 240;
    const ReencodeRun r = reencode(in, s);
    if (r.lastStatus == 0) {
      EXPECT_LE(r.outputSize, s.enc.targetSize) << fraction;
      djpegClean(r.jpeg, "target.out.jpg");
    } else {
      EXPECT_EQ(r.lastStatus, 0x80000008u) << fraction;
      EXPECT_GT(r.outputSize, s.enc.targetSize) << fraction;
    }
    EXPECT_EQ(r.progress.back(), 32768);
  }
  // An output smaller than one MCU still searches and encodes.
  ReencodeSetup tiny;
  tiny.enc.targetSize = 2000;
  tiny.width = 5;
  tiny.height = 3;
  const ReencodeRun t = reencode(in, tiny);
  EXPECT_EQ(t.lastStatus, 0u);
  const Picture d = djpegClean(t.jpeg, "tiny.out.jpg");
  EXPECT_EQ(d.w, 5);
  EXPECT_EQ(d.h, 3);
}

}  // namespace
}  // namespace tavtest
