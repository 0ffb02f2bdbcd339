// The engine context: mode values, the state and call-admission table, reset
// values and defaults, parameter clamping, the work-buffer estimate, the
// version text, the recording calls and the refusals that keep hostile or
// stale arguments away from the streams.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine_testutil.h"
#include "jpeg/codec/jpeg_testutil.h"

namespace {

using tavtest::Bytes;
using tavtest::Engine;

// The calls return 0 for success. process also returns 1, which means work is left and it must be
// called again. The three constants here are the refusals for a bad argument, a call in the wrong
// state or mode, and an unsupported value.
constexpr uint32_t kArg = 0x80000001u, kState = 0x80000002u, kUnsupported = 0x80000010u;

// The JPEG is built on the first call and then shared by all tests. It lives until the program
// ends, so a context may keep a pointer to its bytes. Tests must only read it.
const Bytes &smallJpeg() {
  static const Bytes b = [] {
    tavtest::TestFrame f;
    f.width = 48;
    f.height = 64;  // four MCU rows of 16
    tavtest::TestCoefficients c;
    return tavtest::makeBaselineJpeg(f, &c);
  }();
  return b;
}

TEST(Engine, ModeValues) {
  EXPECT_EQ(TAVREL_JPEG_ENGINE_FUNCTION_DECODE, 1u);
  EXPECT_EQ(TAVREL_JPEG_ENGINE_FUNCTION_ENCODE, 2u);
  EXPECT_EQ(TAVREL_JPEG_ENGINE_FUNCTION_DECODE_WITH_MAP, 4u);
  EXPECT_EQ(TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_WITH_MAP, 8u);
  EXPECT_EQ(TAVREL_JPEG_ENGINE_FUNCTION_REENCODE, 16u);
  EXPECT_EQ(TAVREL_JPEG_ENGINE_FUNCTION_REENCODE_WITH_MAP, 32u);
  EXPECT_EQ(TAVREL_JPEG_ENGINE_FUNCTION_DECODE_EXIF, 64u);
  EXPECT_EQ(TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF, 128u);
  EXPECT_EQ(TAVREL_JPEG_ENGINE_FUNCTION_DECODE_EXIF_WITH_MAP, 256u);
  EXPECT_EQ(TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF_WITH_MAP, 512u);
  EXPECT_EQ(TAVREL_JPEG_ENGINE_FUNCTION_TRANSFORM, 0x40000010u);
  EXPECT_EQ(TAVREL_JPEG_ENGINE_FUNCTION_HEADER_ONLY, 0x80000001u);
  EXPECT_EQ(TAVREL_JPEG_ENGINE_FUNCTION_THUMBNAIL_ONLY, 0x80000002u);

  // Every other value is unsupported and leaves the state as it was.
  Engine e;
  // 3 and 5 join bits that are valid alone (1 + 2 and 1 + 4), and 0x80000003 joins the two
  // header-side modes. Modes are therefore single choices compared by value, not flags that can be
  // combined.
  for (uint32_t bad : {0u, 3u, 5u, 1024u, 0x40000000u, 0x80000000u, 0x80000003u}) {
    EXPECT_EQ(tavrel_JpegEngine_setFunction(&e.h, bad), kUnsupported) << bad;
    EXPECT_EQ(e.ctx()->state, 1);
  }
  // The same refusal is tried once a mode has been chosen: 3 must not clear or replace the 64
  // recorded before it.
  ASSERT_EQ(tavrel_JpegEngine_setFunction(&e.h, 64), 0u);
  EXPECT_EQ(tavrel_JpegEngine_setFunction(&e.h, 3), kUnsupported);
  EXPECT_EQ(e.ctx()->state, 2);
  EXPECT_EQ(e.ctx()->mode, 64u);
}

// The modes whose work is not part of this build are chosen and take their
// inputs and outputs, but start refuses them and the state stays 2.
// ---- the state and call-admission table ----

enum Script { S1, S2, S3, S4, S5, kScripts };

// Brings a context in mode 4 (decode with an optional map, none given) to
// state 1 .. 5: initialize; setFunction; start with an output image and
// division number 9; one process; every process.
struct Scripted {
  // raw points at the pixels array of the same object, so a Scripted must not be copied: the
  // copy's raw would still point at the pixels of the original.
  Engine e;
  // Three bytes for each of the 48 x 64 pixels, because the scripts leave the image format at its
  // default, RGB888.
  uint8_t pixels[48 * 64 * 3] = {};
  RawImage raw{48, 64, pixels, nullptr, nullptr};
  // Each script runs the steps of the ones before it and returns early when its state is reached.
  // The checks are EXPECT because the fatal ASSERT macros return from the function and cannot be
  // used in a constructor.
  explicit Scripted(Script s) {
    if (s == S1) return;
    tavrel_JpegEngine_setFunction(&e.h, 4);
    if (s == S2) return;
    // The input has to be in place before start, which is refused in states 3 to 5 and has the
    // headers to read. The output image may follow, as it is still taken in state 3.
    tavrel_JpegEngine_setInputData(&e.h, smallJpeg().data(), int32_t(smallJpeg().size()));
    EXPECT_EQ(tavrel_JpegEngine_start(&e.h), 0u);
    EXPECT_EQ(tavrel_JpegEngine_setOutputImage(&e.h, &raw), 0u);
    // Division number 9 gives a step of 32768 / 10 = 3276, so the first process call cannot finish
    // the image. With the default of 0 the step would be the full 32768, leaving no state 4 to
    // stop in.
    EXPECT_EQ(tavrel_JpegEngine_setDivisionNum(&e.h, 9), 0u);
    if (s == S3) return;
    int32_t progress;
    EXPECT_EQ(tavrel_JpegEngine_process(&e.h, &progress), 1u);
    if (s == S4) return;
    // Any result but 1 ends the loop, an error as well as success, so a failing decode cannot keep
    // the test running forever.
    while (tavrel_JpegEngine_process(&e.h, &progress) == 1) {
    }
  }
};

TEST(Engine, StatesAndCallAdmission) {
  const int reached[kScripts] = {1, 2, 3, 4, 5};
  for (int s = 0; s < kScripts; ++s) EXPECT_EQ(Scripted(Script(s)).e.ctx()->state, reached[s]);

  using Call = std::function<uint32_t(Scripted &)>;
  struct Row {
    const char *name;
    Call call;
    uint32_t expected[kScripts];  // S1 (mode 0) .. S5
  };
  const int32_t rect[4] = {0, 0, 16, 16};
  const Bytes map = {'J', 'P', 'M', '1'};
  // Each row lists the result in states 1 to 5. The two setFunction rows also fix the order of the
  // checks: the bad value 3 is called unsupported in states 1 and 2, but gives the state error
  // from state 3 on, so the state is looked at before the value.
  const Row rows[] = {
      {"setFunction", [](Scripted &x) { return tavrel_JpegEngine_setFunction(&x.e.h, 4); }, {0, 0, kState, kState, kState}},
      {"setFunction(3)", [](Scripted &x) { return tavrel_JpegEngine_setFunction(&x.e.h, 3); },
       {kUnsupported, kUnsupported, kState, kState, kState}},
      {"setImageFormat", [](Scripted &x) { return tavrel_JpegEngine_setImageFormat(&x.e.h, "RGB888"); }, {0, 0, kState, kState, kState}},
      {"setInputFile", [](Scripted &x) { return tavrel_JpegEngine_setInputFile(&x.e.h, "a.jpg", 5); }, {kState, 0, kState, kState, kState}},
      {"setInputData", [](Scripted &x) { return tavrel_JpegEngine_setInputData(&x.e.h, x.pixels, 4); }, {kState, 0, kState, kState, kState}},
      {"setInputMapData", [&](Scripted &x) { return tavrel_JpegEngine_setInputMapData(&x.e.h, map.data(), 4); },
       {kState, 0, kState, kState, kState}},
      {"setInputMapFile", [](Scripted &x) { return tavrel_JpegEngine_setInputMapFile(&x.e.h, "a.map", 5); },
       {kState, 0, kState, kState, kState}},
      {"setOutputImage", [](Scripted &x) { return tavrel_JpegEngine_setOutputImage(&x.e.h, &x.raw); }, {kState, 0, 0, kState, kState}},
      {"setTargetRect", [&](Scripted &x) { return tavrel_JpegEngine_setTargetRect(&x.e.h, rect); }, {kState, 0, 0, kState, kState}},
      {"setDecodeParam", [](Scripted &x) {
         // Parameters can be set before a mode is chosen and still after start, but no longer once
         // the first process call has run.
         const JpegEngineDecodeParam p{1, 0, 0, 0, 0, 0};
         return tavrel_JpegEngine_setDecodeParam(&x.e.h, &p);
       }, {0, 0, 0, kState, kState}},
      {"setEncodeParam", [](Scripted &x) {
         // A decode in state 3 still takes encode parameters. The states that follow an
         // encode-side start refuse them, as OutputChangesAfterStart checks.
         const JpegEngineEncodeParam p{8, 8, 3, 90, 0};
         return tavrel_JpegEngine_setEncodeParam(&x.e.h, &p);
       }, {0, 0, 0, kState, kState}},
      {"setDivisionNum", [](Scripted &x) { return tavrel_JpegEngine_setDivisionNum(&x.e.h, 9); }, {0, 0, 0, kState, kState}},
      {"start", [](Scripted &x) { return tavrel_JpegEngine_start(&x.e.h); }, {kState, kState, kState, kState, kState}},
      {"process", [](Scripted &x) {
         // With a step of 3276, neither the first call (from S3) nor the second (from S4)
         // completes the image, so both return 1. In state 5 the decode is over and a further call
         // is a state error.
         int32_t p;
         return tavrel_JpegEngine_process(&x.e.h, &p);
       }, {kState, kState, 1, 1, kState}},
      {"getImageSize", [](Scripted &x) {
         // The size is there once start has run and stays available to the end, in states 3 to 5.
         int32_t w, h;
         return tavrel_JpegEngine_getImageSize(&x.e.h, &w, &h);
       }, {kState, kState, 0, 0, 0}},
      {"getFitSize", [](Scripted &x) {
         // 24 x 32 is half of the 48 x 64 frame. Only the admission is checked here, not the four
         // results.
         int32_t a, b, c, d;
         return tavrel_JpegEngine_getFitSize(&x.e.h, 24, 32, &a, &b, &c, &d);
       }, {kState, kState, 0, 0, 0}},
      {"getOutputSize", [](Scripted &x) {
         // None of the five scripts reaches a state that has an output size to report, so the
         // whole row is refused. The map size below behaves the same way.
         int32_t n;
         return tavrel_JpegEngine_getOutputSize(&x.e.h, &n);
       }, {kState, kState, kState, kState, kState}},
      {"getOutputMapSize", [](Scripted &x) {
         int32_t n;
         return tavrel_JpegEngine_getOutputMapSize(&x.e.h, &n);
       }, {kState, kState, kState, kState, kState}},
      {"getAppSegmentInfo", [](Scripted &x) {
         // Open only between start and the first process call: state 4 already refuses it. The
         // array has 16 entries, as many as JPEG has APPn markers.
         int32_t counts[16];
         return tavrel_JpegEngine_getAppSegmentInfo(&x.e.h, counts);
       }, {kState, kState, 0, kState, kState}},
      {"getAppSegmentPartial", [](Scripted &x) {
         uint8_t b[8];
         int32_t n = 8;
         return tavrel_JpegEngine_getAppSegmentPartial(&x.e.h, 0, 0, b, &n, 0);  // the file has no APP0
       }, {kState, kState, kState, kState, kState}},
      {"getImageFormat", [](Scripted &x) {
         // This getter and the three after it only read back recorded settings, so they work in
         // every state, even before a mode is chosen.
         char b[16];
         return tavrel_JpegEngine_getImageFormat(&x.e.h, b, 16);
       }, {0, 0, 0, 0, 0}},
      {"getDecodeParam", [](Scripted &x) {
         JpegEngineDecodeParam p;
         return tavrel_JpegEngine_getDecodeParam(&x.e.h, &p);
       }, {0, 0, 0, 0, 0}},
      {"getEncodeParam", [](Scripted &x) {
         JpegEngineEncodeParam p;
         return tavrel_JpegEngine_getEncodeParam(&x.e.h, &p);
       }, {0, 0, 0, 0, 0}},
      {"getDivisionNum", [](Scripted &x) {
         int32_t n;
         return tavrel_JpegEngine_getDivisionNum(&x.e.h, &n);
       }, {0, 0, 0, 0, 0}},
      {"stop", [](Scripted &x) { return tavrel_JpegEngine_stop(&x.e.h); }, {kState, kState, 0, 0, 0}},
  };
  for (const Row &row : rows)
    for (int s = 0; s < kScripts; ++s) {
      // Each cell gets a context of its own, because an accepted call can move the state
      // (setFunction, process, stop) and would spoil the next cell.
      Scripted x{Script(s)};
      EXPECT_EQ(row.call(x), row.expected[s]) << row.name << " in state " << reached[s];
    }
}

// ---- defaults, reset, parameters ----

TEST(Engine, DefaultsResetAndWhatStopKeeps) {
  Engine e;
  ASSERT_EQ(e.initStatus, 0u);
  // This pointer is used again after stop, so the test relies on stop resetting the context in
  // place and not replacing it.
  JpegEngineContext *c = e.ctx();
  char name[32];
  ASSERT_EQ(tavrel_JpegEngine_getImageFormat(&e.h, name, sizeof name), 0u);
  EXPECT_STREQ(name, "RGB888");
  JpegEngineDecodeParam dp;
  JpegEngineEncodeParam ep;
  tavrel_JpegEngine_getDecodeParam(&e.h, &dp);
  tavrel_JpegEngine_getEncodeParam(&e.h, &ep);
  EXPECT_EQ((std::vector<int32_t>{dp.scaling, dp.rotation, dp.expansion, dp.dither, dp.sharpness, dp.tone}),
            (std::vector<int32_t>{2, 0, 0, 0, 0, 0}));
  // The default quality, 256, is also the upper limit to which setEncodeParam clamps.
  EXPECT_EQ((std::vector<int32_t>{ep.mcuWidth, ep.mcuHeight, ep.components, ep.quality, ep.targetSize}),
            (std::vector<int32_t>{8, 8, 3, 256, 0}));

  // Run once after initialize and once after stop, so both must leave these fields with the same
  // values. A field that stop is meant to keep does not belong in here.
  auto expectReset = [&] {
    EXPECT_EQ(c->state, 1);
    EXPECT_EQ(c->mode, 0u);
    EXPECT_EQ(c->progressStep, 32768);
    EXPECT_EQ(c->progress, 0);
    EXPECT_EQ(c->divisionNumber, 0);
    EXPECT_EQ(c->thumbnailQuality, 179);
    EXPECT_EQ(c->thumbnailState, 0);
    EXPECT_EQ(c->makerNote, 0);
    EXPECT_EQ(c->appSegmentCount, 0);
    EXPECT_EQ(c->tiffByteOrder, 0u);
    EXPECT_EQ(c->encoder.tablesSupplied, 0u);
    EXPECT_EQ(c->inputKind + c->outputKind + c->inputMapKind + c->outputMapKind, 0u);
    EXPECT_EQ(c->inputData.pointer, nullptr);
    // The OR is zero only when all four corners are zero. A sum could also be zero with a negative
    // corner in it.
    EXPECT_EQ(c->targetRect.x0 | c->targetRect.y0 | c->targetRect.x1 | c->targetRect.y1, 0);
    // Decoder and encoder point at the same five directories inside this context, so entries
    // recorded through one are seen by the other. A reset has to empty the tables and leave both
    // sets of pointers aimed at them.
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(c->ifds[k].used, 0);
      EXPECT_EQ(c->ifds[k].capacity, 64);
      EXPECT_EQ(c->decoder.exif[k], &c->ifds[k]);
      EXPECT_EQ(c->encoder.exif[k], &c->ifds[k]);
    }
  };
  expectReset();

  // A mode with everything set, run and stopped.
  ASSERT_EQ(tavrel_JpegEngine_setFunction(&e.h, 16), 0u);
  // The size is accepted only in a re-encode mode, so mode 16 is chosen first. It must then
  // outlive both the change to mode 1 and the stop, as the last two checks show.
  ASSERT_EQ(tavrel_JpegEngine_setReencodeOutputSize(&e.h, 320, 240), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setFunction(&e.h, 1), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setImageFormat(&e.h, "BGR888"), 0u);
  // Every decode field differs from its default, so values kept by stop cannot be mistaken for
  // values put back by a reset. In the encode record, all but mcuHeight differ.
  const JpegEngineDecodeParam d2{1, 2, 1, 9, 30, 40};
  const JpegEngineEncodeParam e2{16, 8, 1, 77, 5000};
  ASSERT_EQ(tavrel_JpegEngine_setDecodeParam(&e.h, &d2), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setEncodeParam(&e.h, &e2), 0u);
  // Unlike the two parameter records, the division number does not survive stop: expectReset wants
  // 0 and the full step of 32768 again.
  ASSERT_EQ(tavrel_JpegEngine_setDivisionNum(&e.h, 5), 0u);
  const int32_t rect[4] = {0, 0, 8, 8};
  ASSERT_EQ(tavrel_JpegEngine_setTargetRect(&e.h, rect), 0u);
  // Both kinds of input are set because stop treats them differently: the data pointer must be
  // null again afterwards, while the file name stays in its field.
  ASSERT_EQ(tavrel_JpegEngine_setInputFile(&e.h, "in.jpg", 6), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setInputData(&e.h, smallJpeg().data(), int32_t(smallJpeg().size())), 0u);
  ASSERT_EQ(tavrel_JpegEngine_start(&e.h), 0u);
  c->encoder.tablesSupplied = 1;  // as a lossless rotation leaves it
  ASSERT_EQ(tavrel_JpegEngine_stop(&e.h), 0u);
  expectReset();
  // From here on come the settings that stop keeps: format, both parameter records, the input name
  // and the re-encode size. A caller can run again without setting them a second time.
  tavrel_JpegEngine_getImageFormat(&e.h, name, sizeof name);
  EXPECT_STREQ(name, "BGR888");
  tavrel_JpegEngine_getDecodeParam(&e.h, &dp);
  tavrel_JpegEngine_getEncodeParam(&e.h, &ep);
  EXPECT_EQ(0, std::memcmp(&dp, &d2, sizeof dp));
  EXPECT_EQ(0, std::memcmp(&ep, &e2, sizeof ep));
  EXPECT_STREQ(c->inputName, "in.jpg");
  EXPECT_EQ(c->reencodeWidth, 320);
  EXPECT_EQ(c->reencodeHeight, 240);
}

TEST(Engine, ParameterRecords) {
  Engine e;
  // Encode values out of range are corrected and the call still succeeds: width 12 becomes 8,
  // components 2 become 3, quality 0 becomes 1 and target size -5 becomes 0. The valid height 16
  // is kept.
  const JpegEngineEncodeParam clamp{12, 16, 2, 0, -5};
  ASSERT_EQ(tavrel_JpegEngine_setEncodeParam(&e.h, &clamp), 0u);
  JpegEngineEncodeParam ep;
  tavrel_JpegEngine_getEncodeParam(&e.h, &ep);
  EXPECT_EQ((std::vector<int32_t>{ep.mcuWidth, ep.mcuHeight, ep.components, ep.quality, ep.targetSize}),
            (std::vector<int32_t>{8, 16, 3, 1, 0}));
  const JpegEngineEncodeParam high{16, 8, 1, 300, 7};
  tavrel_JpegEngine_setEncodeParam(&e.h, &high);
  tavrel_JpegEngine_getEncodeParam(&e.h, &ep);
  EXPECT_EQ((std::vector<int32_t>{ep.mcuWidth, ep.mcuHeight, ep.components, ep.quality, ep.targetSize}),
            (std::vector<int32_t>{16, 8, 1, 256, 7}));

  // Decode parameters: each field taken only when valid.
  const JpegEngineDecodeParam good{1, 3, 1, 255, 0, 255};
  // Each field lies outside its range, for instance rotation 4 where 3 is accepted and dither 256
  // where 255 is. Nothing is clamped: the call returns 0 and the earlier values stay, so success
  // does not mean that a value was taken.
  const JpegEngineDecodeParam bad{3, 4, 2, 256, -1, 300};
  ASSERT_EQ(tavrel_JpegEngine_setDecodeParam(&e.h, &good), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setDecodeParam(&e.h, &bad), 0u);
  JpegEngineDecodeParam dp;
  tavrel_JpegEngine_getDecodeParam(&e.h, &dp);
  EXPECT_EQ(0, std::memcmp(&dp, &good, sizeof dp));

  // The number is limited to 0..32767 and the step is 32768 / (number + 1), rounded down: 9 gives
  // 3276 and -3 counts as 0, giving 32768. The upper limit matters because 40000 would give a step
  // of 0, and progress could not advance; 32767 still gives 1.
  struct {
    int32_t n, kept, step;
  } div[] = {{40000, 32767, 1}, {-3, 0, 32768}, {9, 9, 3276}, {0, 0, 32768}};
  for (const auto &d : div) {
    ASSERT_EQ(tavrel_JpegEngine_setDivisionNum(&e.h, d.n), 0u);
    int32_t n;
    tavrel_JpegEngine_getDivisionNum(&e.h, &n);
    EXPECT_EQ(n, d.kept) << d.n;
    EXPECT_EQ(e.ctx()->progressStep, d.step) << d.n;
  }
  EXPECT_EQ(tavrel_JpegEngine_setDecodeParam(&e.h, nullptr), kArg);
  EXPECT_EQ(tavrel_JpegEngine_setEncodeParam(&e.h, nullptr), kArg);
  EXPECT_EQ(tavrel_JpegEngine_getDivisionNum(&e.h, nullptr), kArg);

  // The re-encode size is taken in its modes and kept across stop.
  EXPECT_EQ(tavrel_JpegEngine_setReencodeOutputSize(&e.h, 0, 5), kArg);
  // The zero width above got the argument error although no mode was set, so the size is checked
  // before the mode. A valid size then runs into the state error.
  EXPECT_EQ(tavrel_JpegEngine_setReencodeOutputSize(&e.h, 64, 48), kState);
  tavrel_JpegEngine_setFunction(&e.h, 16);
  EXPECT_EQ(tavrel_JpegEngine_setReencodeOutputSize(&e.h, 64, 48), 0u);
  EXPECT_EQ(e.ctx()->reencodeWidth, 64);
}

TEST(Engine, BufferSizeVersionAndFormatName) {
  // 0xFFFFFFFF is the failure value, for a format that is not accepted, a null name or a name in
  // the wrong case (rgb888). A caller has to test for it before allocating. Mode 0 with an
  // accepted format gives 0 instead.
  struct {
    const char *format;
    int32_t w, h, ow, oh;
    uint32_t mode, size;
  } cases[] = {
      {"RGB565", 100, 100, 100, 100, 1, 275344},
      {"RGB888", 100, 100, 50, 50, 16, 539888},
      {"RGB888", 100, 100, 100, 100, 0x40000010u, 662288},
      {"RGB888", 100, 100, 800, 800, 4, 300456},
      {"RGB888", 8192, 8192, 8192, 8192, 64, 1716224},
      {"YUV420_SEMIPLANAR", 8192, 8192, 8192, 8192, 64, 1355776},
      {"RGB888", 8192, 8192, 8192, 8192, 1, 1343488},
      {"RGB888", 8192, 8192, 8192, 8192, 128, 634880},
      {"ARGB8888", 10, 10, 10, 10, 2, 0x40000},
      {"YUV444_YUV", 10, 10, 10, 10, 0, 0},
      {"YUV444_YVU", 100, 100, 100, 100, 1, 0xFFFFFFFFu},
      {"HSV", 100, 100, 100, 100, 1, 0xFFFFFFFFu},
      {"rgb888", 100, 100, 100, 100, 1, 0xFFFFFFFFu},
      {nullptr, 100, 100, 100, 100, 1, 0xFFFFFFFFu},
  };
  for (const auto &c : cases)
    EXPECT_EQ(tavrel_JpegEngine_getBufferSize(c.format, c.w, c.h, c.ow, c.oh, c.mode), c.size)
        << (c.format ? c.format : "null") << " mode " << c.mode;
  EXPECT_STREQ(tavrel_JpegEngine_getVersion(), "Tavrel Jpeg Engine Ver2.0.1.QRB-ANDROID3 2012/10/05");

  Engine e;
  char b[8];
  std::memset(b, 'x', sizeof b);
  // A short buffer is no error: size 4 takes three characters of RGB888 and the terminator. The x
  // at index 4 shows that nothing is written past the stated size.
  ASSERT_EQ(tavrel_JpegEngine_getImageFormat(&e.h, b, 4), 0u);
  EXPECT_STREQ(b, "RGB");
  EXPECT_EQ(b[4], 'x');
  EXPECT_EQ(tavrel_JpegEngine_getImageFormat(&e.h, b, 0), kArg);
  EXPECT_EQ(tavrel_JpegEngine_getImageFormat(&e.h, nullptr, 8), kArg);
  // The two refused calls must leave the buffer as the earlier one filled it.
  EXPECT_EQ(b[0], 'R');
  // Formats: codes 0..29 and 57 are taken.
  for (const char *ok : {"RGB565", "YUV444_YUV", "INT32", "YVU420_SEMIPLANAR"})
    EXPECT_EQ(tavrel_JpegEngine_setImageFormat(&e.h, ok), 0u) << ok;
  for (const char *no : {"YUV444_YVU", "BAYER8_RGGB", "HSV", "nothing"})
    EXPECT_EQ(tavrel_JpegEngine_setImageFormat(&e.h, no), kUnsupported) << no;
  EXPECT_EQ(tavrel_JpegEngine_setImageFormat(&e.h, nullptr), kArg);
}

// Every call refuses a null handle address and a handle never initialised.
TEST(Engine, NullHandles) {
  tavrel_JpegEngineHandle none = nullptr;
  // Two cases: no handle address at all, and the address of a handle that is null. The cast is
  // needed because a braced list must have elements of one type, and a bare nullptr does not match
  // &none.
  for (tavrel_JpegEngineHandle *h : {static_cast<tavrel_JpegEngineHandle *>(nullptr), &none}) {
    // v is deliberately given no value. It only supplies a non-null pointer, since the handle has
    // to be refused before the other arguments are used.
    int32_t v;
    EXPECT_EQ(tavrel_JpegEngine_setFunction(h, 1), kArg);
    EXPECT_EQ(tavrel_JpegEngine_start(h), kArg);
    EXPECT_EQ(tavrel_JpegEngine_process(h, &v), kArg);
    EXPECT_EQ(tavrel_JpegEngine_stop(h), kArg);
    EXPECT_EQ(tavrel_JpegEngine_finalize(h), kArg);
    EXPECT_EQ(tavrel_JpegEngine_setDivisionNum(h, 1), kArg);
    EXPECT_EQ(tavrel_JpegEngine_setExifTagUint16(h, 0, 274, reinterpret_cast<const uint16_t *>(&v), 1), kArg);
  }
  // Without a handle address, initialize has nowhere to put the new context.
  EXPECT_EQ(tavrel_JpegEngine_initialize(nullptr, nullptr, 0, nullptr), kArg);
}

// ---- refusals that keep arguments away from the streams ----

struct NameCall {
  // Ties a name setter to a mode that admits it and to the context field it fills, so that one
  // loop can test all four. The lambdas in the table capture nothing, which lets them convert to
  // plain function pointers.
  const char *name;
  uint32_t mode;
  tav_qjx_Status (*set)(tavrel_JpegEngineHandle *, const char *, int32_t);
  char *(*field)(JpegEngineContext *);
};

const NameCall kNameCalls[] = {
    {"input", 1, tavrel_JpegEngine_setInputFile, [](JpegEngineContext *c) { return c->inputName; }},
    {"output", 2, tavrel_JpegEngine_setOutputFile, [](JpegEngineContext *c) { return c->outputName; }},
    {"input map", 4, tavrel_JpegEngine_setInputMapFile, [](JpegEngineContext *c) { return c->inputMapName; }},
    {"output map", 8, tavrel_JpegEngine_setOutputMapFile, [](JpegEngineContext *c) { return c->outputMapName; }},
};

TEST(Engine, FileNamesAreCopiedByTheirLengthOnly) {
  // 511 characters are the longest name that fits with its terminator, and 512 the first length
  // that does not. The 600 character string serves for stated lengths that differ from the real
  // one.
  const std::string n511(511, 'a'), n512(512, 'b'), n600(600, 'c');
  for (const NameCall &nc : kNameCalls) {
    Engine e;
    // Too long for the field with its terminator: refused even before the mode is chosen.
    EXPECT_EQ(nc.set(&e.h, n512.c_str(), 512), 0x80000000u) << nc.name;
    EXPECT_EQ(nc.set(&e.h, n600.c_str(), 513), 0x80000000u) << nc.name;
    ASSERT_EQ(tavrel_JpegEngine_setFunction(&e.h, nc.mode), 0u);
    char *field = nc.field(e.ctx());
    // The fill makes every later write visible, and it leaves no terminator in the field that
    // could hide a missing one.
    std::memset(field, 'Z', TAV_QJX_ENGINE_NAME_SIZE);
    EXPECT_EQ(nc.set(&e.h, n600.c_str(), 512), 0x80000000u) << nc.name;
    EXPECT_EQ(nc.set(&e.h, nullptr, 5), kArg) << nc.name;
    EXPECT_EQ(nc.set(&e.h, "abc", 10), kArg) << nc.name;      // shorter than stated
    // Together with the line above, this sets the rule that the first zero byte must stand exactly
    // at the stated length. Here the character at index 20 is still a c, so the name is refused
    // and not cut short.
    EXPECT_EQ(nc.set(&e.h, n600.c_str(), 20), kArg) << nc.name;  // longer than stated
    // Still Z after four refusals: all checks come before the first byte is copied.
    EXPECT_EQ(field[0], 'Z') << nc.name;
    ASSERT_EQ(nc.set(&e.h, "pic.jpg", 7), 0u) << nc.name;
    EXPECT_STREQ(field, "pic.jpg");
    // pic.jpg fills indexes 0 to 6 and its terminator sits at 7, so index 8 must be untouched. A
    // copy that pads the rest with zeros, as strncpy does, would fail here.
    EXPECT_EQ(field[8], 'Z') << nc.name;  // nothing past the terminator
    ASSERT_EQ(nc.set(&e.h, n511.c_str(), 511), 0u) << nc.name;
    EXPECT_EQ(std::string(field), n511);
  }
}

// Without the host's file callbacks a file could never be read or written:
// the file kinds are refused instead of reporting success for nothing.
TEST(Engine, FileKindsNeedTheFileCallbacks) {
  for (const NameCall &nc : kNameCalls) {
    Engine e(false);
    ASSERT_EQ(tavrel_JpegEngine_setFunction(&e.h, nc.mode), 0u);
    EXPECT_EQ(nc.set(&e.h, "pic.jpg", 7), kState) << nc.name;
  }
  Engine partial(false);
  // Only the callback record of this engine is wanted. It is copied and loses its write entry, and
  // a second context is then initialized with the copy.
  JpegEngineCallbacks cb = partial.callbacks;
  cb.write = nullptr;
  tavrel_JpegEngineHandle h;
  ASSERT_EQ(tavrel_JpegEngine_initialize(&h, nullptr, 0, &cb), 0u);
  tavrel_JpegEngine_setFunction(&h, 2);
  // Each direction depends on its own callbacks: without write an output file is refused, while an
  // input file is still accepted.
  EXPECT_EQ(tavrel_JpegEngine_setOutputFile(&h, "o.jpg", 5), kState);
  tavrel_JpegEngine_setFunction(&h, 1);
  EXPECT_EQ(tavrel_JpegEngine_setInputFile(&h, "i.jpg", 5), 0u);
  // h was initialized by the test itself and not by an Engine object, so the test has to finalize
  // it.
  tavrel_JpegEngine_finalize(&h);
}

TEST(Engine, MemoryRangesNeedMemory) {
  // The two input setters take a pointer to const data, which makes them a different function
  // type. The lambdas adapt them to the common signature.
  struct {
    uint32_t mode;
    tav_qjx_Status (*set)(tavrel_JpegEngineHandle *, void *, int32_t);
  } calls[] = {
      {1, [](tavrel_JpegEngineHandle *h, void *p, int32_t n) { return tavrel_JpegEngine_setInputData(h, p, n); }},
      {2, tavrel_JpegEngine_setOutputData},
      {4, [](tavrel_JpegEngineHandle *h, void *p, int32_t n) { return tavrel_JpegEngine_setInputMapData(h, p, n); }},
      {8, tavrel_JpegEngine_setOutputMapData},
  };
  uint8_t block[4];
  for (const auto &c : calls) {
    Engine e;
    tavrel_JpegEngine_setFunction(&e.h, c.mode);
    EXPECT_EQ(c.set(&e.h, nullptr, 4), kArg) << c.mode;
    EXPECT_EQ(c.set(&e.h, block, 0), kArg) << c.mode;
    // A negative length must be refused while it is still signed. As an unsigned 32-bit value,
    // -4096 would be 4294963200 and pass for a huge block.
    EXPECT_EQ(c.set(&e.h, block, -4096), kArg) << c.mode;
    // Only the range is judged at this point: the four bytes hold no JPEG data and are accepted
    // all the same.
    EXPECT_EQ(c.set(&e.h, block, 4), 0u) << c.mode;
  }
  Engine e;
  tavrel_JpegEngine_setFunction(&e.h, 2);
  EXPECT_EQ(tavrel_JpegEngine_setInputImage(&e.h, nullptr), kArg);
  // A record with a size but no plane pointer is refused just like a null record.
  const RawImage empty{16, 16, nullptr, nullptr, nullptr};
  EXPECT_EQ(tavrel_JpegEngine_setInputImage(&e.h, &empty), kArg);
}

// Kinds set for one mode stay when the mode changes; start and process look
// at the kinds the new mode uses.
TEST(Engine, KindsLeftByAnotherModeAreNotUsed) {
  uint8_t pixels[48 * 64 * 3];
  RawImage raw{48, 64, pixels, nullptr, nullptr};
  {
    Engine e;
    // The image is recorded as input while encoding is selected, and the change to mode 1 leaves
    // it there. start refuses it and stays in state 2, where a fitting input could still be set.
    tavrel_JpegEngine_setFunction(&e.h, 2);
    ASSERT_EQ(tavrel_JpegEngine_setInputImage(&e.h, &raw), 0u);
    tavrel_JpegEngine_setFunction(&e.h, 1);
    EXPECT_EQ(tavrel_JpegEngine_start(&e.h), kState);  // an image is no decode input
    EXPECT_EQ(e.ctx()->state, 2);
  }
  {
    Engine e;
    tavrel_JpegEngine_setFunction(&e.h, 2);
    uint8_t out[256];
    ASSERT_EQ(tavrel_JpegEngine_setOutputData(&e.h, out, sizeof out), 0u);
    tavrel_JpegEngine_setFunction(&e.h, 1);
    ASSERT_EQ(tavrel_JpegEngine_setInputData(&e.h, smallJpeg().data(), int32_t(smallJpeg().size())), 0u);
    // start succeeds although the recorded output is unusable, because the output is first looked
    // at by process.
    ASSERT_EQ(tavrel_JpegEngine_start(&e.h), 0u);
    int32_t progress = -1;
    EXPECT_EQ(tavrel_JpegEngine_process(&e.h, &progress), kState);  // a memory block is no decode output
    EXPECT_EQ(e.ctx()->state, 3);
    // The refused process call left state 3, in which an output image is still taken, so the same
    // context can go on and finish without a new start.
    ASSERT_EQ(tavrel_JpegEngine_setOutputImage(&e.h, &raw), 0u);
    while (tavrel_JpegEngine_process(&e.h, &progress) == 1) {
    }
    EXPECT_EQ(progress, 32768);
    EXPECT_EQ(e.ctx()->state, 5);
  }
}

// After an encode-side start (states 6, 9 and 18) its output, maps and
// encode parameters are in use: changing them is refused. A decode start
// (state 3) still takes its output image and decode parameters.
TEST(Engine, OutputChangesAfterStart) {
  uint8_t block[64];
  const JpegEngineEncodeParam ep{8, 8, 3, 90, 0};
  // The state is written straight into the context, without running start. That is enough because
  // the calls below are admitted by state, but nothing else in the context matches a started mode.
  struct {
    int32_t state;
    uint32_t mode;
  } started[] = {{6, 8}, {6, 512}, {9, 32}, {18, 0x40000010u}};
  for (const auto &s : started) {
    Engine e;
    tavrel_JpegEngine_setFunction(&e.h, s.mode);
    e.ctx()->state = s.state;  // the start of that mode has run
    EXPECT_EQ(tavrel_JpegEngine_setOutputData(&e.h, block, 64), kState) << s.mode;
    EXPECT_EQ(tavrel_JpegEngine_setOutputFile(&e.h, "o.jpg", 5), kState) << s.mode;
    EXPECT_EQ(tavrel_JpegEngine_setOutputMapData(&e.h, block, 64), kState) << s.mode;
    EXPECT_EQ(tavrel_JpegEngine_setOutputMapFile(&e.h, "o.map", 5), kState) << s.mode;
    EXPECT_EQ(tavrel_JpegEngine_setEncodeParam(&e.h, &ep), kState) << s.mode;
    // The division number is the exception: it can still be changed in these states.
    EXPECT_EQ(tavrel_JpegEngine_setDivisionNum(&e.h, 3), 0u) << s.mode;
    // Back to 1 before the Engine is destroyed, so that the context is not torn down in a state
    // whose start never ran.
    e.ctx()->state = 1;
  }
}

TEST(Engine, TargetRectangles) {
  Engine e;
  tavrel_JpegEngine_setFunction(&e.h, 1);
  // The corners are x0, y0, x1, y1, with x1 and y1 just outside the rectangle. The rows give zero
  // width, reversed x, zero height, negative x0 and negative y0, so the rule is 0 <= x0 < x1 and 0
  // <= y0 < y1.
  const int32_t bad[][4] = {{5, 0, 5, 10}, {10, 0, 5, 10}, {0, 7, 8, 7}, {-1, 0, 5, 5}, {0, -8, 5, 5}};
  for (const auto &r : bad) EXPECT_EQ(tavrel_JpegEngine_setTargetRect(&e.h, r), kArg) << r[0] << "," << r[1];
  // Four zeros break that rule but are accepted, because they clear the rectangle, as a null
  // pointer does.
  const int32_t zero[4] = {0, 0, 0, 0}, good[4] = {8, 16, 24, 48};
  EXPECT_EQ(tavrel_JpegEngine_setTargetRect(&e.h, good), 0u);
  EXPECT_EQ(e.ctx()->targetRect.x1, 24);
  EXPECT_EQ(tavrel_JpegEngine_setTargetRect(&e.h, zero), 0u);
  EXPECT_EQ(e.ctx()->targetRect.x1, 0);
  // Set again so that the clearing by null can be seen; x1 would be 0 already otherwise.
  EXPECT_EQ(tavrel_JpegEngine_setTargetRect(&e.h, good), 0u);
  EXPECT_EQ(tavrel_JpegEngine_setTargetRect(&e.h, nullptr), 0u);
  EXPECT_EQ(e.ctx()->targetRect.x1, 0);
  tavrel_JpegEngine_setFunction(&e.h, 2);
  EXPECT_EQ(tavrel_JpegEngine_setTargetRect(&e.h, good), kState);

  // A rectangle of a size the frame has, reaching past it (the frame is
  // 48 x 64): the decode fails with the argument error.
  tavrel_JpegEngine_setFunction(&e.h, 1);
  // 40 to 56 is 16 wide and reaches 8 past the frame width of 48. The setter cannot know this, as
  // the file has not been read yet, and start lets it through too, so the error first appears in
  // process.
  const int32_t past[4] = {40, 0, 56, 16};
  ASSERT_EQ(tavrel_JpegEngine_setTargetRect(&e.h, past), 0u);
  // Replaces the default scaling of 2 with 0; the output image below has the rectangle's own size,
  // 16 x 16.
  const JpegEngineDecodeParam none{0, 0, 0, 0, 0, 0};
  tavrel_JpegEngine_setDecodeParam(&e.h, &none);
  tavrel_JpegEngine_setInputData(&e.h, smallJpeg().data(), int32_t(smallJpeg().size()));
  ASSERT_EQ(tavrel_JpegEngine_start(&e.h), 0u);
  uint8_t pixels[16 * 16 * 3];
  RawImage raw{16, 16, pixels, nullptr, nullptr};
  tavrel_JpegEngine_setOutputImage(&e.h, &raw);
  // Starting from 0 proves that the failing call itself writes the final 32768. The context also
  // moves on to state 5, so a failed decode counts as finished and cannot be continued.
  int32_t progress = 0;
  EXPECT_EQ(tavrel_JpegEngine_process(&e.h, &progress), kArg);
  EXPECT_EQ(progress, 32768);
  EXPECT_EQ(e.ctx()->state, 5);
}

}  // namespace
