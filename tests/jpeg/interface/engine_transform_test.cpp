// The lossless quarter-turn transform against jpegtran, its progress through
// the four sub-steps, the EXIF it carries over and the inputs it refuses.
#include <gtest/gtest.h>

#include <string>

#include "engine_testutil.h"
#include "support/tool_testutil.h"

namespace tavtest {
namespace {

struct TransformRun {
  tav_qjx_Status startStatus = 0;
  // One entry per process call, with the value at the same index in progress belonging to it. Both
  // vectors and jpeg stay empty when start refuses the input.
  std::vector<tav_qjx_Status> results;
  std::vector<int32_t> progress;
  Bytes jpeg;
  int32_t coefficientSizes[3][2] = {};
};

TransformRun transform(const Bytes &in, int32_t rotation, int32_t division = 0, size_t outSize = 0) {
  Engine e;
  TransformRun r;
  tavrel_JpegEngineHandle *h = &e.h;
  // The checks here are EXPECT because ASSERT needs a function returning void, and this one
  // returns the run.
  EXPECT_EQ(tavrel_JpegEngine_setFunction(h, TAVREL_JPEG_ENGINE_FUNCTION_TRANSFORM), 0u);
  const JpegEngineDecodeParam p{0, rotation, 0, 0, 0, 0};
  EXPECT_EQ(tavrel_JpegEngine_setDecodeParam(h, &p), 0u);
  EXPECT_EQ(tavrel_JpegEngine_setDivisionNum(h, division), 0u);
  EXPECT_EQ(tavrel_JpegEngine_setInputData(h, in.data(), int32_t(in.size())), 0u);
  // The default leaves room for a result larger than the input; a test passes a small outSize to
  // provoke a failing write.
  Bytes out(outSize ? outSize : in.size() * 2 + 65536);
  EXPECT_EQ(tavrel_JpegEngine_setOutputData(h, out.data(), int32_t(out.size())), 0u);
  r.startStatus = tavrel_JpegEngine_start(h);
  for (int k = 0; k < 3; ++k) {
    // Read straight from the context between start and the first process call, since the public
    // calls used here do not report these sizes.
    r.coefficientSizes[k][0] = e.ctx()->coefficients[k].width;
    r.coefficientSizes[k][1] = e.ctx()->coefficients[k].height;
  }
  if (r.startStatus == 0) {
    for (int i = 0; i < 1000; ++i) {
      int32_t progress = -1;
      r.results.push_back(tavrel_JpegEngine_process(h, &progress));
      r.progress.push_back(progress);
      if (r.results.back() != 1) break;
    }
    int32_t size = 0;
    // The buffer is larger than the file, so the result is cut to the size the engine reports, and
    // stays empty if it reports none.
    if (tavrel_JpegEngine_getOutputSize(h, &size) == 0) r.jpeg.assign(out.begin(), out.begin() + size);
  }
  tavrel_JpegEngine_stop(h);
  return r;
}

// Whole MCUs are 16 x 16 here: 1000 / 16 = 62 gives 992 and 750 / 16 = 46 gives 736, so the
// partial MCUs at the right and bottom are dropped. Without division each of the four sub-steps
// takes one call.
TEST(EngineTransform, QuarterTurnOf4to2to0TakesFourCallsOverTheMcuArea) {
  const Picture p = photo(1000, 750, 21);
  if (!haveTools()) GTEST_SKIP() << "cjpeg";
  const Bytes in = cjpeg(p, "-quality 85 -sample 2x2", "golden.jpg");
  const TransformRun r = transform(in, 1);
  ASSERT_EQ(r.startStatus, 0u);
  EXPECT_EQ(r.results, (std::vector<tav_qjx_Status>{1, 1, 1, 0}));
  EXPECT_EQ(r.progress, (std::vector<int32_t>{1024, 16384, 31744, 32768}));
  // The 992 x 736 coefficient area, turned: 736 x 992; chroma halved both ways.
  EXPECT_EQ(r.coefficientSizes[0][0], 736 * 8);
  // One row holds a whole row of blocks with 64 coefficients each: 736 / 8 = 92 blocks make 92 *
  // 64 = 736 * 8 values, and there are 992 / 8 = 124 such rows.
  EXPECT_EQ(r.coefficientSizes[0][1], 992 / 8);
  EXPECT_EQ(r.coefficientSizes[1][0], 368 * 8);
  EXPECT_EQ(r.coefficientSizes[1][1], 496 / 8);
  EXPECT_EQ(r.coefficientSizes[2][0], 368 * 8);
  const std::string path = toolPath("golden.out.jpg");
  writeToolFile(path, r.jpeg);
  const Picture d = djpeg(path);
  EXPECT_EQ(d.w, 736);
  EXPECT_EQ(d.h, 992);
}

TEST(EngineTransform, DivisionSpreadsTheReadAndTheWrite) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg";
  const Bytes in = cjpeg(photo(128, 64, 2), "-sample 2x2", "division.jpg");  // 4 MCU rows of 8 MCUs
  const TransformRun r = transform(in, 2, 3);
  ASSERT_EQ(r.startStatus, 0u);
  EXPECT_EQ(r.results.back(), 0u);
  // Reading and writing each own 15360 units of the scale, split here into four equal steps of
  // 3840, as many as there are MCU rows: 1024 + 4 * 3840 = 16384. That makes ten calls where the
  // undivided run needs four.
  EXPECT_EQ(r.progress, (std::vector<int32_t>{1024, 1024 + 3840, 1024 + 7680, 1024 + 11520, 16384, 16384 + 3840,
                                              16384 + 7680, 16384 + 11520, 31744, 32768}));
}

// ours: turn then decode; jpegtran: crop to whole MCUs, turn, decode.
TEST(EngineTransform, MatchesJpegtranForEverySamplingAndTurn) {
  if (!haveTools()) GTEST_SKIP() << "jpegtran";
  struct Sampling {
    const char *args;
    int mcuW, mcuH;
    int channels;
  } samplings[] = {{"-sample 1x1", 8, 8, 3}, {"-sample 2x1", 16, 8, 3}, {"-sample 2x2", 16, 16, 3},
                   {"-grayscale", 8, 8, 1}, {"-sample 1x2", 8, 16, 3}};
  const Picture p = photo(203, 117, 4);
  for (const Sampling &s : samplings) {
    // Grayscale shares the 8 x 8 MCU with 1x1 sampling, so the "g" keeps the two cases from using
    // the same file names.
    const std::string name = std::string("turn") + std::to_string(s.mcuW) + "x" + std::to_string(s.mcuH) +
                             (s.channels == 1 ? "g" : "");
    const Bytes in = cjpeg(p, std::string("-quality 90 ") + s.args, name + ".jpg");
    ASSERT_FALSE(in.empty());
    // For 2x2 sampling the crop is 192 x 112. jpegtran would otherwise leave partial edge blocks
    // in place, whereas the engine drops them, and the two pictures could not match.
    const int cw = 203 / s.mcuW * s.mcuW, ch = 117 / s.mcuH * s.mcuH;
    const std::string src = toolPath(name + ".jpg"), cropped = toolPath(name + ".crop.jpg");
    ASSERT_TRUE(runCommand("jpegtran -copy none -crop " + std::to_string(cw) + "x" + std::to_string(ch) +
                           "+0+0 -outfile " + cropped + " " + src));
    for (int rotation = 0; rotation < 4; ++rotation) {
      const TransformRun r = transform(in, rotation);
      ASSERT_EQ(r.startStatus, 0u) << name;
      ASSERT_EQ(r.results.back(), 0u) << name << " " << rotation;
      const std::string ours = toolPath(name + std::to_string(rotation) + ".ours.jpg");
      writeToolFile(ours, r.jpeg);
      const std::string theirs = toolPath(name + std::to_string(rotation) + ".ref.jpg");
      // jpegtran's -rotate takes 90, 180 or 270 only, so the unturned reference is a plain copy.
      if (rotation == 0)
        ASSERT_TRUE(runCommand("cp " + cropped + " " + theirs));
      else
        ASSERT_TRUE(runCommand("jpegtran -copy none -rotate " + std::to_string(90 * rotation) + " -outfile " +
                               theirs + " " + cropped));
      int st1 = -1, st2 = -1;
      // The decoder's messages are merged into its picture output, so a warning on one side alone
      // also breaks the equality below. Comparing decoded pixels, not files, leaves the two
      // encoders free to write different headers and tables.
      const std::string a = runTool("djpeg " + ours + " 2>&1", &st1);
      const std::string b = runTool("djpeg " + theirs + " 2>&1", &st2);
      EXPECT_EQ(st1, 0);
      EXPECT_EQ(st2, 0);
      ASSERT_FALSE(a.empty());
      EXPECT_TRUE(a == b) << name << " rotation " << rotation;
    }
  }
}

TEST(EngineTransform, InputExifWithGpsSurvivesAndTheThumbnailTagsGo) {
  if (!haveTools() || !haveExiftool()) GTEST_SKIP() << "tools";
  Bytes in = cjpeg(photo(160, 96, 6), "-sample 2x2", "exif.jpg");
  const std::string path = toolPath("exif.jpg"), thumb = toolPath("exif.thumb.jpg");
  // Called for the file it leaves in the tool folder, which exiftool embeds below; the returned
  // bytes are not needed.
  cjpeg(photo(32, 24, 1), "", "exif.thumb.jpg");
  // exiftool rewrites the file in place, so the bytes have to be loaded again afterwards. The
  // thumbnail argument is quoted because the shell would take its < as a redirection.
  ASSERT_TRUE(runCommand("exiftool -q -overwrite_original -Make=Tavrel -Model=Test -ExposureTime=0.01 "
                         "-GPSLatitude=51.5 -GPSLatitudeRef=N -GPSAltitude=12 -InteropIndex=R98 "
                         "'-ThumbnailImage<=" + thumb + "' " + path));
  in = readToolFile(path);
  const TransformRun r = transform(in, 3);
  ASSERT_EQ(r.results.back(), 0u);
  const std::string out = toolPath("exif.out.jpg");
  writeToolFile(out, r.jpeg);
  // The strings searched below depend on these options: -G1 puts the group in front of each tag
  // name and -n prints plain numbers, so the latitude reads 51.5 and not degrees and minutes.
  const std::string tags = runTool("exiftool -j -n -a -G1 " + out);
  for (const char *want : {"\"IFD0:Make\": \"Tavrel\"", "\"IFD0:Model\": \"Test\"", "\"ExifIFD:ExposureTime\": 0.01",
                           "\"GPS:GPSLatitude\": 51.5", "\"GPS:GPSLatitudeRef\": \"N\"", "\"GPS:GPSAltitude\": 12",
                           "\"InteropIFD:InteropIndex\": \"R98\""})
    EXPECT_NE(tags.find(want), std::string::npos) << want << "\n" << tags;
  EXPECT_EQ(tags.find("ThumbnailOffset"), std::string::npos) << tags;
  EXPECT_EQ(tags.find("ThumbnailLength"), std::string::npos) << tags;
  // The greps drop the summary line, minor warnings and those about missing required tags;
  // whatever is left fails the test.
  const std::string v = runTool("exiftool -validate -warning -a " + out +
                                " | grep Warning | grep -v 'Missing required' | grep -v Warnings | grep -v 'minor'");
  EXPECT_EQ(v, "");
  int st = -1;
  // The order of the redirections matters: stderr is sent to the captured output first, then
  // stdout alone to /dev/null, so the string holds just the warnings.
  EXPECT_EQ(runTool("djpeg " + out + " 2>&1 > /dev/null", &st), "");
  EXPECT_EQ(st, 0);
}

TEST(EngineTransform, RefusesWhatTheEncoderCannotWriteAgain) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg";
  const Picture p = photo(64, 64, 3);
  // The first three cases vary the sampling factors. In the last one quality 1 scales the standard
  // quantisation tables by 50, so entries such as 16 become 800 and no longer fit in 8 bits.
  for (const char *args : {"-sample 4x1", "-sample 1x1,2x2,2x2", "-sample 2x2,1x1,2x1", "-quality 1"}) {
    const Bytes in = cjpeg(p, args, "refused.jpg");
    ASSERT_FALSE(in.empty()) << args;
    EXPECT_EQ(transform(in, 1).startStatus, 0x80000010u) << args;
  }
  // A write that fails is reported on the call after it.
  const Bytes ok = cjpeg(p, "-sample 2x2", "short.jpg");
  const TransformRun r = transform(ok, 1, 0, 300);
  EXPECT_EQ(r.results, (std::vector<tav_qjx_Status>{1, 1, 1, 0x80000002u}));
  // Smaller than one MCU: no coefficient area.
  const Bytes tiny = cjpeg(photo(12, 40, 1), "-sample 2x2", "tiny.jpg");
  // The width alone is too small: 12 / 16 = 0 MCUs across, although 40 / 16 = 2 fit down.
  EXPECT_EQ(transform(tiny, 1).startStatus, 0x80000001u);
}

}  // namespace
}  // namespace tavtest
