// The decode modes through the exported calls: the geometry of the first
// step (scales, offsets, path choice), progress in steps, the two paths
// against libjpeg-turbo's djpeg on files made with cjpeg, decoding through a
// JPM1 index, the header-only mode, and broken input.
#include <gtest/gtest.h>

#include <string>

#include "engine_testutil.h"
#include "jpeg/codec/decoder_testutil.h"
#include "jpeg/codec/jpeg_testutil.h"
#include "support/tool_testutil.h"

namespace {

using tavtest::Bytes;
using tavtest::DecodeRun;
using tavtest::DecodeSetup;
using tavtest::Engine;
using tavtest::Picture;

const Bytes &frame4000x3000() {
  static const Bytes b = [] {
    tavtest::TestFrame f;
    f.width = 4000;
    f.height = 3000;
    tavtest::TestCoefficients c;
    return tavtest::makeBaselineJpeg(f, &c);
  }();
  return b;
}

// The stream decoded whole by the decoder alone at scale 1/2^scale (RGB888).
Picture plainDecode(const Bytes &jpeg, uint32_t scale) {
  tavtest::MemDecoder md(jpeg, 0);
  Picture p;
  if (tav_qjx_JpegDec_header(&md.dec, &md.mem.head) != 0 || tav_qjx_JpegDec_moveToScanHead(&md.dec) != 0 ||
      tav_qjx_JpegDec_begin(&md.dec, TAV_QJX_RGB888, scale, 0) != 0)
    return p;
  p = Picture{md.dec.outputWidth, md.dec.outputHeight, 3, Bytes(size_t(md.dec.outputWidth) * md.dec.outputHeight * 3)};
  tav_qjx_Image im;
  tav_qjx_construct_Image(&im, &md.env);
  tav_qjx_Image_init(&im, p.w, p.h, p.data.data(), TAV_QJX_RGB888);
  tav_qjx_JpegDec_read(&md.dec, &im, 0, 0);
  return p;
}

Picture columns(const Picture &p, int x0, int x1) {
  Picture r{x1 - x0, p.h, p.channels, {}};
  for (int y = 0; y < p.h; ++y) r.data.insert(r.data.end(), p.at(x0, y), p.at(x1, y));
  return r;
}

struct Geometry {
  int32_t scaling, rotation, ow, oh;
  const int32_t *rect;
  int32_t direct, decoderScale, x, y;
};

// The first step of a 4000 x 3000 decode: what the scales, the centring and
// the share of needed MCUs make of it.
TEST(EngineDecode, FirstStepGeometry) {
  static const int32_t crop[4] = {1000, 500, 1200, 600};
  const Geometry cases[] = {
      {1, 0, 500, 375, nullptr, 1, 3, 0, 0},    // s = 4096: 1/8 straight into the output
      {1, 0, 600, 375, nullptr, 1, 3, 50, 0},   // sx 4915, sy 4096: fit takes 4096, centred
      // The drawer paths: the decoder runs at the drawer's own reduction.
      {2, 0, 600, 375, nullptr, 0, 2, 0, 0},      // stretch: sx 4915 != sy 4096
      {1, 1, 375, 500, nullptr, 0, 3, 0, 0},      // a quarter turn: always drawn
      {0, 0, 200, 100, crop, 0, 0, -1000, -500},  // a small crop at full size
  };
  for (const Geometry &g : cases) {
    Engine e;
    DecodeSetup s;
    s.param.scaling = g.scaling;
    s.param.rotation = g.rotation;
    s.targetRect = g.rect;
    s.outWidth = g.ow;
    s.outHeight = g.oh;
    s.division = 1000;  // stop after the first step's share
    tavrel_JpegEngine_setFunction(&e.h, 1);
    tavrel_JpegEngine_setDivisionNum(&e.h, s.division);
    tavrel_JpegEngine_setDecodeParam(&e.h, &s.param);
    tavrel_JpegEngine_setTargetRect(&e.h, g.rect);
    tavrel_JpegEngine_setInputData(&e.h, frame4000x3000().data(), int32_t(frame4000x3000().size()));
    ASSERT_EQ(tavrel_JpegEngine_start(&e.h), 0u);
    Bytes pixels(size_t(g.ow) * g.oh * 3);
    RawImage raw{uint32_t(g.ow), uint32_t(g.oh), pixels.data(), nullptr, nullptr};
    ASSERT_EQ(tavrel_JpegEngine_setOutputImage(&e.h, &raw), 0u);
    int32_t progress;
    ASSERT_EQ(tavrel_JpegEngine_process(&e.h, &progress), 1u);
    const JpegEngineContext *c = e.ctx();
    EXPECT_EQ(c->steps.direct, g.direct) << g.ow << "x" << g.oh << " scaling " << g.scaling;
    EXPECT_EQ(int32_t(c->decoder.scale), g.decoderScale) << g.ow;
    EXPECT_EQ(c->steps.xOffset, g.x) << g.ow;
    EXPECT_EQ(c->steps.yOffset, g.y) << g.ow;
  }

  // The share of MCUs each needs.
  tavtest::MemDecoder md(frame4000x3000(), 0);
  ASSERT_EQ(tav_qjx_JpegDec_header(&md.dec, &md.mem.head), 0u);
  struct {
    int32_t ow, oh, sx, sy;
    int64_t x, y;
    int32_t ratio;
  } ratios[] = {
      {500, 375, 4096, 4096, 0, 0, 32768},
      {600, 375, 4096, 4096, 50 << 15, 0, 32768},  // the margins hold no MCU
      {200, 100, 32768, 32768, -(int64_t(1000) << 15), -(int64_t(500) << 15), 0},
  };
  for (const auto &r : ratios) {
    const tav_qjx_Rect clip = {0, 0, r.ow, r.oh};
    int32_t ratio = -1;
    ASSERT_EQ(calcDecodeAreaRatio(r.ow, r.oh, &md.dec, r.sx, r.sy, r.x, r.y, 0, &clip, &ratio), 0u);
    if (r.ratio == 0) {
      EXPECT_LT(ratio, 26213) << r.ow;
      EXPECT_GT(ratio, 0) << r.ow;
    } else {
      EXPECT_EQ(ratio, r.ratio) << r.ow;
    }
  }
}

// The fitted 1/8 picture lands where the geometry says, equal to the
// decoder's own 1/8 decode.
TEST(EngineDecode, FitIntoWiderOutputIsCentred) {
  const Picture eighth = plainDecode(frame4000x3000(), 3);
  ASSERT_EQ(eighth.w, 500);
  DecodeSetup s;
  s.param.scaling = 1;
  s.outWidth = 600;
  s.outHeight = 375;
  const DecodeRun r = tavtest::decodeMemory(frame4000x3000(), s);
  ASSERT_EQ(r.lastStatus, 0u);
  EXPECT_EQ(tavtest::compare(columns(r.out, 50, 550), eighth).maxDiff, 0);
}

// Division number 9 over 100 MCU rows: ten rows per step, and the stepped
// output equals the one-step output on both paths.
TEST(EngineDecode, ProgressInSteps) {
  tavtest::TestFrame f;
  f.width = 24;
  f.height = 800;
  f.h[0] = f.v[0] = 1;  // 8 x 8 MCUs: 100 rows
  tavtest::TestCoefficients c;
  const Bytes jpeg = tavtest::makeBaselineJpeg(f, &c);
  DecodeSetup s;
  s.param.scaling = 0;
  s.division = 9;
  const DecodeRun stepped = tavtest::decodeMemory(jpeg, s);
  EXPECT_EQ(stepped.progress,
            (std::vector<int32_t>{3276, 6553, 9830, 13107, 16384, 19660, 22937, 26214, 29491, 32768}));
  EXPECT_EQ(stepped.lastStatus, 0u);
  s.division = 0;
  const DecodeRun whole = tavtest::decodeMemory(jpeg, s);
  EXPECT_EQ(whole.progress, std::vector<int32_t>{32768});
  EXPECT_EQ(whole.out.data, stepped.out.data);
  EXPECT_EQ(whole.out.data, plainDecode(jpeg, 0).data);

  // The drawer path (a quarter turn) in steps of 32768 / 10 of its progress.
  s.param.rotation = 1;
  const DecodeRun turned = tavtest::decodeMemory(jpeg, s);
  s.division = 9;
  const DecodeRun turnedSteps = tavtest::decodeMemory(jpeg, s);
  ASSERT_EQ(turned.progress, std::vector<int32_t>{32768});
  ASSERT_GE(turnedSteps.progress.size(), 9u);
  for (size_t i = 1; i < turnedSteps.progress.size(); ++i)
    EXPECT_GT(turnedSteps.progress[i], turnedSteps.progress[i - 1]);
  EXPECT_EQ(turnedSteps.progress.back(), 32768);
  EXPECT_EQ(turned.out.data, turnedSteps.out.data);
  // The strip's rows and the output's rows may meet the decoder's vector and
  // per-pixel writers differently, and those are not bit-identical.
  EXPECT_LE(tavtest::compare(turned.out, tavtest::rotate90(whole.out)).maxDiff, 1);
}

// Every family of output formats through the exported calls: the same bytes
// as the decoder writes into an image of its own.
TEST(EngineDecode, OutputFormats) {
  tavtest::TestFrame f;
  f.width = 48;
  f.height = 32;
  tavtest::TestCoefficients c;
  const Bytes jpeg = tavtest::makeBaselineJpeg(f, &c);
  for (const char *format : {"RGB565", "BGR888", "RGBA8888", "YUV422_YUYV", "YUV422_PLANAR", "YUV422_SEMIPLANAR",
                             "YUV420_PLANAR", "YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR", "YUV444_YUV"}) {
    DecodeSetup s;
    s.format = format;
    s.param.scaling = 0;
    const DecodeRun r = tavtest::decodeMemory(jpeg, s);
    ASSERT_EQ(r.lastStatus, 0u) << format;
    const uint32_t code = tav_qjx_IF_getImageFormat(format);
    tavtest::MemDecoder md(jpeg, 0);
    ASSERT_EQ(tav_qjx_JpegDec_header(&md.dec, &md.mem.head), 0u);
    ASSERT_EQ(tav_qjx_JpegDec_moveToScanHead(&md.dec), 0u);
    ASSERT_EQ(tav_qjx_JpegDec_begin(&md.dec, code, 0, 0), 0u);
    Bytes want(r.out.data.size());
    const uint32_t y = tav_qjx_IF_getImageSizeY(48, 32, format), u = tav_qjx_IF_getImageSizeU(48, 32, format);
    uint8_t *planes[3] = {want.data(), want.data() + y, want.data() + y + u};
    RawImage raw{48, 32, planes[0], planes[1], planes[2]};
    tav_qjx_Image im;
    tav_qjx_construct_Image(&im, &md.env);
    ASSERT_EQ(tav_qjx_IF_initImage(&im, &raw, code), 0u) << format;
    ASSERT_EQ(tav_qjx_JpegDec_read(&md.dec, &im, 0, 0), 0u);
    EXPECT_EQ(r.out.data, want) << format;
  }
  // The coefficient format names no pixels: both paths refuse it.
  for (int32_t rotation : {0, 1}) {
    DecodeSetup s;
    s.format = "INT32";
    s.param.rotation = rotation;
    s.outWidth = s.outHeight = 16;
    const DecodeRun r = tavtest::decodeMemory(jpeg, s);
    EXPECT_EQ(r.lastStatus, 0x80000010u) << rotation;
    EXPECT_EQ(r.progress, std::vector<int32_t>{32768}) << rotation;
  }
}

// Sharpness and tone go to the decoder's environment before the first step.
TEST(EngineDecode, SharpnessAndToneReachTheDecoder) {
  tavtest::TestFrame f;
  f.width = 48;
  f.height = 32;
  tavtest::TestCoefficients c;
  const Bytes jpeg = tavtest::makeBaselineJpeg(f, &c);
  DecodeSetup s;
  s.param = JpegEngineDecodeParam{0, 0, 0, 0, 200, 100};
  const DecodeRun r = tavtest::decodeMemory(jpeg, s);
  ASSERT_EQ(r.lastStatus, 0u);
  tavtest::MemDecoder md(jpeg, 0);
  md.env.sharpness = 200;
  md.env.toneParam = 100;
  ASSERT_EQ(tav_qjx_JpegDec_header(&md.dec, &md.mem.head), 0u);
  ASSERT_EQ(tav_qjx_JpegDec_moveToScanHead(&md.dec), 0u);
  ASSERT_EQ(tav_qjx_JpegDec_begin(&md.dec, TAV_QJX_RGB888, 0, 0), 0u);
  Bytes want(48 * 32 * 3);
  tav_qjx_Image im;
  tav_qjx_construct_Image(&im, &md.env);
  tav_qjx_Image_init(&im, 48, 32, want.data(), TAV_QJX_RGB888);
  ASSERT_EQ(tav_qjx_JpegDec_read(&md.dec, &im, 0, 0), 0u);
  EXPECT_EQ(r.out.data, want);
  EXPECT_NE(r.out.data, plainDecode(jpeg, 0).data);
}

// ---- against libjpeg-turbo ----

struct Sampling {
  const char *name, *args;
};
const Sampling kSamplings[] = {
    {"444", "-sample 1x1"}, {"422", "-sample 2x1"}, {"420", "-sample 2x2"}, {"grey", "-grayscale"}};

Picture asRgb(const Picture &p) {
  if (p.channels == 3) return p;
  Picture r{p.w, p.h, 3, {}};
  for (uint8_t v : p.data) r.data.insert(r.data.end(), {v, v, v});
  return r;
}

void expectQuadrantCentres(const Picture &got, const Picture &ref, const std::string &what) {
  ASSERT_EQ(got.w, ref.w) << what;
  ASSERT_EQ(got.h, ref.h) << what;
  for (int q = 0; q < 4; ++q) {
    const int x = got.w / 4 + (q & 1) * got.w / 2, y = got.h / 4 + (q >> 1) * got.h / 2;
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(got.at(x, y)[ch], ref.at(x, y)[ch], 2) << what << " quadrant " << q << " channel " << ch;
  }
}

TEST(EngineDecode, AgainstDjpeg) {
  if (!tavtest::haveTools()) GTEST_SKIP() << "libjpeg-turbo tools absent";
  for (const Sampling &sm : kSamplings) {
    const Picture pic = tavtest::quadrants(256, 192, 3);
    const std::string name = std::string("quad") + sm.name + ".jpg";
    const Bytes jpeg = tavtest::cjpeg(pic, std::string(sm.args) + " -quality 90", name);
    ASSERT_FALSE(jpeg.empty()) << sm.name;
    const std::string path = tavtest::toolPath(name);

    // Full size, the direct path.
    DecodeSetup s;
    s.param.scaling = 0;
    DecodeRun r = tavtest::decodeMemory(jpeg, s);
    ASSERT_EQ(r.lastStatus, 0u) << sm.name;
    Picture ref = asRgb(tavtest::djpeg(path));
    EXPECT_GE(tavtest::compare(r.out, ref).psnr, 42.0) << sm.name;
    expectQuadrantCentres(r.out, ref, std::string(sm.name) + " 1/1");

    // Fit into an eighth: the decoder's 1/8 scale, against djpeg -scale 1/8.
    s.param.scaling = 1;
    s.outWidth = 32;
    s.outHeight = 24;
    r = tavtest::decodeMemory(jpeg, s);
    ASSERT_EQ(r.lastStatus, 0u) << sm.name;
    ref = asRgb(tavtest::djpeg(path, "-scale 1/8"));
    EXPECT_GE(tavtest::compare(r.out, ref).psnr, 31.0) << sm.name;
    expectQuadrantCentres(r.out, ref, std::string(sm.name) + " 1/8");

    // A quarter turn through the drawer, against jpegtran -rotate 90 | djpeg.
    s = DecodeSetup{};
    s.param.scaling = 0;
    s.param.rotation = 1;
    r = tavtest::decodeMemory(jpeg, s);
    ASSERT_EQ(r.lastStatus, 0u) << sm.name;
    const std::string turned = tavtest::toolPath(std::string("rot") + name);
    ASSERT_TRUE(tavtest::runCommand("jpegtran -rotate 90 -outfile '" + turned + "' '" + path + "'"));
    ref = asRgb(tavtest::djpeg(turned));
    EXPECT_GE(tavtest::compare(r.out, ref).psnr, 40.0) << sm.name;
    expectQuadrantCentres(r.out, ref, std::string(sm.name) + " rotated");
  }
}

// A photograph of the decode benchmark's size, from a host file: whole and
// fitted to an eighth.
TEST(EngineDecode, LargePhotoFromAFile) {
  if (!tavtest::haveTools()) GTEST_SKIP() << "libjpeg-turbo tools absent";
  const Bytes jpeg = tavtest::cjpeg(tavtest::photo(3264, 2448, 5), "-quality 90 -sample 2x2", "photo8mp.jpg");
  ASSERT_FALSE(jpeg.empty());
  const std::string path = tavtest::toolPath("photo8mp.jpg");
  struct {
    int scaling, w, h;
    const char *djpegArgs;
    double psnr;
  } runs[] = {{0, 3264, 2448, "", 42.0}, {1, 408, 306, "-scale 1/8", 31.0}};
  for (const auto &run : runs) {
    Engine e;
    e.host.writeFile("photo.jpg", jpeg);
    const JpegEngineDecodeParam p{run.scaling, 0, 0, 0, 0, 0};
    tavrel_JpegEngine_setFunction(&e.h, 1);
    tavrel_JpegEngine_setDecodeParam(&e.h, &p);
    ASSERT_EQ(tavrel_JpegEngine_setInputFile(&e.h, "photo.jpg", 9), 0u);
    ASSERT_EQ(tavrel_JpegEngine_start(&e.h), 0u);
    Picture out{run.w, run.h, 3, Bytes(size_t(run.w) * run.h * 3)};
    RawImage raw{uint32_t(run.w), uint32_t(run.h), out.data.data(), nullptr, nullptr};
    ASSERT_EQ(tavrel_JpegEngine_setOutputImage(&e.h, &raw), 0u);
    int32_t progress;
    ASSERT_EQ(tavrel_JpegEngine_process(&e.h, &progress), 0u);
    EXPECT_EQ(e.ctx()->steps.direct, 1);
    ASSERT_EQ(tavrel_JpegEngine_stop(&e.h), 0u);
    EXPECT_EQ(e.host.creates, e.host.destroys);  // the input stream is gone
    EXPECT_GE(tavtest::compare(out, tavtest::djpeg(path, run.djpegArgs)).psnr, run.psnr) << run.w;
  }
}

// ---- JPM1 index, header only, broken input ----

TEST(EngineDecode, ThroughAnIndexEqualsAPlainDecode) {
  tavtest::TestFrame f;
  f.width = 320;
  f.height = 240;
  tavtest::TestCoefficients c;
  const Bytes jpeg = tavtest::makeBaselineJpeg(f, &c);
  const Bytes index = tavtest::buildIndex(jpeg);
  ASSERT_FALSE(index.empty());
  static const int32_t crop[4] = {136, 88, 200, 136};
  struct {
    const int32_t *rect;
    int ow, oh, direct;
  } cases[] = {{nullptr, 320, 240, 1}, {crop, 64, 48, 0}};
  for (const auto &k : cases) {
    DecodeSetup s;
    s.param.scaling = 0;
    s.targetRect = k.rect;
    s.outWidth = k.ow;
    s.outHeight = k.oh;
    Engine plain, mapped;
    const DecodeRun a = tavtest::decodeMemory(jpeg, s, &plain);
    s.mode = TAVREL_JPEG_ENGINE_FUNCTION_DECODE_WITH_MAP;
    s.map = &index;
    const DecodeRun b = tavtest::decodeMemory(jpeg, s, &mapped);
    ASSERT_EQ(a.lastStatus, 0u);
    ASSERT_EQ(b.startStatus, 0u);
    ASSERT_EQ(b.lastStatus, 0u);
    EXPECT_EQ(a.out.data, b.out.data) << k.ow;
  }
  // An index that is no index: the start reports it and the decode runs plainly.
  DecodeSetup s;
  s.param.scaling = 0;
  s.mode = TAVREL_JPEG_ENGINE_FUNCTION_DECODE_WITH_MAP;
  const Bytes junk = {'J', 'P', 'M', '1', 0, 0, 1, 64, 0, 0, 0, 240, 16};
  s.map = &junk;
  const DecodeRun bad = tavtest::decodeMemory(jpeg, s);
  EXPECT_NE(bad.startStatus, 0u);
  EXPECT_EQ(bad.lastStatus, 0u);
  EXPECT_EQ(bad.out.data, plainDecode(jpeg, 0).data);
}

TEST(EngineDecode, HeaderOnlyAnswersTheSizeQueries) {
  Engine e;
  ASSERT_EQ(tavrel_JpegEngine_setFunction(&e.h, TAVREL_JPEG_ENGINE_FUNCTION_HEADER_ONLY), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setInputData(&e.h, frame4000x3000().data(), int32_t(frame4000x3000().size())), 0u);
  ASSERT_EQ(tavrel_JpegEngine_start(&e.h), 0u);
  EXPECT_EQ(e.ctx()->state, 3);
  int32_t w = 0, h = 0;
  ASSERT_EQ(tavrel_JpegEngine_getImageSize(&e.h, &w, &h), 0u);
  EXPECT_EQ(w, 4000);
  EXPECT_EQ(h, 3000);
  Bytes pixels(600 * 375 * 3);
  RawImage raw{600, 375, pixels.data(), nullptr, nullptr};
  ASSERT_EQ(tavrel_JpegEngine_setOutputImage(&e.h, &raw), 0u);
  int32_t fw, fh, x, y;
  ASSERT_EQ(tavrel_JpegEngine_getFitSize(&e.h, 600, 375, &fw, &fh, &x, &y), 0u);
  EXPECT_EQ((std::vector<int32_t>{fw, fh, x, y}), (std::vector<int32_t>{500, 375, 50, 0}));
  // A quarter turn: the frame stands upright in a 375 x 500 output.
  const JpegEngineDecodeParam turned{1, 1, 0, 0, 0, 0};
  ASSERT_EQ(tavrel_JpegEngine_setDecodeParam(&e.h, &turned), 0u);
  RawImage portrait{375, 500, pixels.data(), nullptr, nullptr};
  ASSERT_EQ(tavrel_JpegEngine_setOutputImage(&e.h, &portrait), 0u);
  ASSERT_EQ(tavrel_JpegEngine_getFitSize(&e.h, 375, 600, &fw, &fh, &x, &y), 0u);
  EXPECT_EQ((std::vector<int32_t>{fw, fh, x, y}), (std::vector<int32_t>{375, 500, 0, 50}));
  EXPECT_EQ(tavrel_JpegEngine_getFitSize(&e.h, 0, 600, &fw, &fh, &x, &y), 0x80000001u);
  int32_t progress;
  EXPECT_EQ(tavrel_JpegEngine_process(&e.h, &progress), 0x80000002u);
  EXPECT_EQ(tavrel_JpegEngine_stop(&e.h), 0u);
  EXPECT_EQ(e.ctx()->state, 1);
  // Not in an encode mode.
  tavrel_JpegEngine_setFunction(&e.h, 2);
  EXPECT_EQ(tavrel_JpegEngine_getImageSize(&e.h, &w, &h), 0x80000002u);
}

// Input the decoder cannot open: start reports it, the first step fails and
// ends the decode; nothing is read past the block.
TEST(EngineDecode, BrokenInputEndsTheDecode) {
  const Bytes &good = frame4000x3000();
  const Bytes cases[] = {Bytes{0xFF, 0xD8}, Bytes(good.begin(), good.begin() + 100), Bytes(64, 0xFF),
                         Bytes{0x00, 0x01, 0x02}};
  for (const Bytes &b : cases) {
    const Bytes input = b;  // exactly sized
    DecodeSetup s;
    s.outWidth = s.outHeight = 16;
    const DecodeRun r = tavtest::decodeMemory(input, s);
    EXPECT_NE(r.startStatus, 0u) << b.size();
    EXPECT_NE(r.lastStatus & 0x80000000u, 0u) << b.size();
    EXPECT_EQ(r.progress, std::vector<int32_t>{32768}) << b.size();
  }
  // A context finalized while its file input is open closes the host file.
  {
    Engine e;
    e.host.writeFile("pic.jpg", good);
    tavrel_JpegEngine_setFunction(&e.h, 1);
    ASSERT_EQ(tavrel_JpegEngine_setInputFile(&e.h, "pic.jpg", 7), 0u);
    ASSERT_EQ(tavrel_JpegEngine_start(&e.h), 0u);
    ASSERT_EQ(tavrel_JpegEngine_finalize(&e.h), 0u);
    e.h = nullptr;
    EXPECT_EQ(e.host.creates, 1);
    EXPECT_EQ(e.host.destroys, 1);
  }
  // A missing host file.
  Engine e;
  tavrel_JpegEngine_setFunction(&e.h, 1);
  ASSERT_EQ(tavrel_JpegEngine_setInputFile(&e.h, "none.jpg", 8), 0u);
  EXPECT_NE(tavrel_JpegEngine_start(&e.h), 0u);
  EXPECT_EQ(tavrel_JpegEngine_stop(&e.h), 0u);
  EXPECT_EQ(e.host.creates, e.host.destroys);
}

}  // namespace
