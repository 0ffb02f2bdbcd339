// Decoded pixels against libjpeg-turbo's command-line tools (native builds):
// luma planes against the fast integer inverse DCT, RGB against
// `djpeg -dct fast -nosmooth`, scaled output against `djpeg -scale`, and a
// progressive copy of a file (made by jpegtran, coefficients unchanged)
// against its baseline original in every format and at every scale.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "jpeg/codec/decoder_testutil.h"
#include "jpeg/codec/jpeg_testutil.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct.h"
#include "jpeg/codec/index/tav_qjx_jpeg_map.h"
#include "jpeg/codec/output_funcs_testutil.h"

namespace {

bool haveTools() {
#if defined(__aarch64__)
  return false;  // the oracle programs exist only in native builds
#else
  return access("/usr/bin/cjpeg", X_OK) == 0 && access("/usr/bin/djpeg", X_OK) == 0 &&
         access("/usr/bin/jpegtran", X_OK) == 0;
#endif
}

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/tav_pixels_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf " + path).c_str()); }
  std::string file(const std::string &name) const { return path + "/" + name; }
};

struct Pnm {
  int w = 0, h = 0, channels = 0;
  std::vector<uint8_t> data;
};

Pnm readPnm(const std::string &path) {
  Pnm p;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxv = 0;
  in >> magic >> p.w >> p.h >> maxv;
  in.get();
  p.channels = magic == "P6" ? 3 : 1;
  p.data.resize(size_t(p.w) * size_t(p.h) * size_t(p.channels));
  in.read(reinterpret_cast<char *>(p.data.data()), std::streamsize(p.data.size()));
  return p;
}

std::vector<uint8_t> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool run(const std::string &cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }

// A photograph-like picture: smooth shading, texture, hard edges and noise.
void writePhoto(const std::string &path, int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double shade = 40 * std::sin(x * 0.031 + y * 0.017) + 30 * std::cos(y * 0.043 - x * 0.011);
      const double tex = 18 * std::sin(x * 0.9) * std::sin(y * 0.7);
      const int edge = ((x / 41 + y / 29) & 1) ? 35 : -35;
      const int base[3] = {120, 130, 110};
      for (int c = 0; c < 3; ++c) {
        const double v = base[c] + shade * (c == 1 ? -0.7 : 1.0) + tex + edge * (c == 2 ? 0.8 : 1.0) +
                         int(rng() % 13) - 6;
        out.put(char(std::clamp(int(std::lround(v)), 0, 255)));
      }
    }
}

// Our decode of a stream into a fresh image of the format at the scale.
struct Decode {
  std::unique_ptr<tavtest::MemDecoder> md;
  std::unique_ptr<tavtest::OutImage> out;
  Decode(const std::vector<uint8_t> &jpeg, uint32_t format, uint32_t scale, int32_t dither = 0,
         int32_t sharpness = 0) {
    md = std::make_unique<tavtest::MemDecoder>(jpeg, 0);
    tav_qjx_JpegDec &d = md->dec;
    md->env.ditherAmplitude = dither;
    md->env.sharpness = sharpness;
    d.ditherAmplitude = dither;
    d.directOutput = 1;
    EXPECT_EQ(0u, tav_qjx_JpegDec_header(&d, &md->mem.head));
    EXPECT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d));
    EXPECT_EQ(0u, tav_qjx_JpegDec_begin(&d, format, scale, 0));
    out = std::make_unique<tavtest::OutImage>(&md->env, format, d.outputWidth, d.outputHeight);
    EXPECT_EQ(0u, tav_qjx_JpegDec_read(&d, &out->img, 0, 0));
    EXPECT_TRUE(out->guardsIntact());
  }
};

struct Stats {
  int maxDiff = 0;
  double mean = 0, psnr = 0;
};
// Over the common top-left area of two interleaved pictures.
Stats compare(const uint8_t *a, int aw, int ah, int astride, const uint8_t *b, int bw, int bh, int bstride,
              int channels) {
  const int w = std::min(aw, bw), h = std::min(ah, bh);
  double sum = 0, sq = 0;
  Stats s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * channels; ++x) {
      const int d = std::abs(int(a[size_t(y) * astride + x]) - int(b[size_t(y) * bstride + x]));
      s.maxDiff = std::max(s.maxDiff, d);
      sum += d;
      sq += double(d) * d;
    }
  const double n = double(w) * h * channels;
  s.mean = sum / n;
  s.psnr = sq == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sq / n));
  return s;
}

struct Corpus {
  TempDir dir;
  struct Item {
    std::string name;
    std::vector<uint8_t> baseline, progressive, split;
  };
  std::vector<Item> items;
  Corpus(int w, int h) {
    writePhoto(dir.file("photo.ppm"), w, h, 1);
    // A progressive script whose first DC scan leaves Cr out (its DC value
    // comes in a scan of its own), the AC bands as jpegtran's own.
    std::ofstream(dir.file("split.scans")) << "0,1: 0-0, 0, 1; 2: 0-0, 0, 1; 0: 1-5, 0, 2; 2: 1-63, 0, 1;\n"
                                              "1: 1-63, 0, 1; 0: 6-63, 0, 2; 0: 1-63, 2, 1; 0,1,2: 0-0, 1, 0;\n"
                                              "2: 1-63, 1, 0; 1: 1-63, 1, 0; 0: 1-63, 1, 0;\n";
    const char *samplings[] = {"2x2,1x1,1x1", "1x1,1x1,1x1", "2x1,1x1,1x1"};
    for (int q : {75, 95})
      for (const char *s : samplings) {
        const std::string name = "q" + std::to_string(q) + "_" + std::string(s).substr(0, 3);
        const std::string jpg = dir.file(name + ".jpg"), prog = dir.file(name + "_p.jpg"),
                          split = dir.file(name + "_s.jpg");
        if (!run("cjpeg -quality " + std::to_string(q) + " -sample " + s + " -outfile " + jpg + " " +
                 dir.file("photo.ppm")) ||
            !run("jpegtran -progressive -outfile " + prog + " " + jpg) ||
            !run("jpegtran -scans " + dir.file("split.scans") + " -outfile " + split + " " + jpg))
          continue;
        items.push_back({name, readFile(jpg), readFile(prog), readFile(split)});
      }
  }
};

Corpus &corpus() {
  static Corpus c(333, 251);
  return c;
}

TEST(Pixels, LumaPlaneAgainstFastIntegerIdct) {
  if (!haveTools()) GTEST_SKIP() << "libjpeg-turbo tools absent";
  Corpus &c = corpus();
  ASSERT_FALSE(c.items.empty());
  for (const auto &it : c.items) {
    const std::string jpg = c.dir.file(it.name + ".jpg"), pgm = c.dir.file(it.name + ".pgm");
    ASSERT_TRUE(run("djpeg -dct fast -grayscale -outfile " + pgm + " " + jpg));
    const Pnm ref = readPnm(pgm);
    Decode d(it.baseline, TAV_QJX_YUV420_PLANAR, 0);
    ASSERT_EQ(d.out->img.width, ref.w);
    const Stats s = compare(d.out->planes[0].data(), ref.w, ref.h, d.out->rowBytes[0], ref.data.data(), ref.w,
                            ref.h, ref.w, 1);
    EXPECT_LE(s.maxDiff, 2) << it.name;
    EXPECT_LT(s.mean, 0.25) << it.name;  // about 0.1 here
  }
}

TEST(Pixels, RgbAgainstDjpegFastNoSmooth) {
  if (!haveTools()) GTEST_SKIP() << "libjpeg-turbo tools absent";
  Corpus &c = corpus();
  for (const auto &it : c.items)
    for (int scale = 0; scale < 4; ++scale) {
      const std::string jpg = c.dir.file(it.name + ".jpg"), ppm = c.dir.file(it.name + ".ppm");
      const std::string sc = scale == 0 ? "" : " -scale 1/" + std::to_string(1 << scale);
      ASSERT_TRUE(run("djpeg -dct fast -nosmooth" + sc + " -outfile " + ppm + " " + jpg));
      const Pnm ref = readPnm(ppm);
      Decode d(it.baseline, TAV_QJX_RGB888, uint32_t(scale));
      const Stats s = compare(d.out->planes[0].data(), d.out->img.width, d.out->img.height, d.out->rowBytes[0],
                              ref.data.data(), ref.w, ref.h, 3 * ref.w, 3);
      // Full scale: the same transform family (about 50 dB here). Reduced
      // scales: our kernels average areas where libjpeg's scaled transforms
      // filter, and subsampled chroma is reduced as far as luma (libjpeg keeps
      // it at twice the scale), so 4:2:0 at 1/8 gives about 33 dB.
      const double bound[4] = {42.0, 35.0, 34.0, 31.0};
      EXPECT_GE(s.psnr, bound[scale]) << it.name << " scale 1/" << (1 << scale) << " max " << s.maxDiff
                                      << " mean " << s.mean;
    }
}

// jpegtran -progressive keeps every coefficient: both files decode to the same
// bytes in every format at every scale, with and without sharpness (which
// decides which coefficients reach the pixels at 1/8). So does a script whose
// first scan does not hold every block (the MCU's other blocks are cleared
// apart from it).
TEST(Pixels, ProgressiveEqualsBaseline) {
  if (!haveTools()) GTEST_SKIP() << "libjpeg-turbo tools absent";
  Corpus c(133, 91);  // every format at every scale: a smaller picture
  ASSERT_FALSE(c.items.empty());
  for (const auto &it : c.items) {
    if (it.name.rfind("q75", 0) != 0) continue;  // one quality suffices
    for (uint32_t fmt = 0; fmt < 30; ++fmt)
      for (int dither = 0; dither < (fmt == 0 ? 2 : 1); ++dither)
        for (uint32_t scale = 0; scale < 4; ++scale)
          for (int32_t sharpness : {0, 200}) {
            Decode a(it.baseline, fmt, scale, dither ? 40 : 0, sharpness),
                b(it.progressive, fmt, scale, dither ? 40 : 0, sharpness),
                c(it.split, fmt, scale, dither ? 40 : 0, sharpness);
            for (int p = 0; p < a.out->planeCount; ++p) {
              ASSERT_EQ(a.out->planes[p], b.out->planes[p]) << it.name << " format " << fmt << " scale " << scale
                                                            << " sharpness " << sharpness << " plane " << p;
              ASSERT_EQ(a.out->planes[p], c.out->planes[p]) << it.name << " split, format " << fmt << " scale "
                                                            << scale << " sharpness " << sharpness << " plane " << p;
            }
          }
  }
}

// The whole decoder into exactly sized images of every format, with the
// picture placed at odd offsets (partly outside, or inside a larger image):
// nothing is written past the planes or left of and above the picture.
TEST(Pixels, OffsetsStayInsidePlanes) {
  struct Sampling {
    int h, v;
  };
  const Sampling samplings[] = {{2, 2}, {1, 1}, {2, 1}, {1, 2}};
  const int offsets[][2] = {{0, 0}, {-3, -5}, {7, 3}};
  for (const Sampling &sm : samplings) {
    tavtest::TestFrame f;
    f.width = 37;
    f.height = 21;
    f.h[0] = sm.h;
    f.v[0] = sm.v;
    tavtest::TestCoefficients coef;
    const std::vector<uint8_t> jpeg = tavtest::makeBaselineJpeg(f, &coef);
    for (uint32_t fmt = 0; fmt < 30; ++fmt)
      for (uint32_t scale = 0; scale < 4; ++scale)
        for (const auto &of : offsets) {
          tavtest::MemDecoder md(jpeg, 0);
          tav_qjx_JpegDec &d = md.dec;
          ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d, &md.mem.head));
          ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d));
          ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&d, fmt, scale, 0));
          const int w = std::max(d.outputWidth + of[0] + (of[0] > 0 ? 2 : 0), 1);
          const int h = std::max(d.outputHeight + of[1] + (of[1] > 0 ? 1 : 0), 1);
          tavtest::OutImage out(&md.env, fmt, w, h);
          ASSERT_EQ(0u, tav_qjx_JpegDec_read(&d, &out.img, of[0], of[1]));
          ASSERT_TRUE(out.guardsIntact()) << "format " << fmt << " scale " << scale;
          if (of[0] > 0 && (fmt <= 14 || fmt == 29)) {  // packed: pixels left of and above the picture
            const int bpp = fmt == 0 ? 2 : (fmt <= 2 || fmt == 29 ? 3 : 4);
            for (int y = 0; y < h; ++y)
              for (int x = 0; x < w * bpp; ++x) {
                if (y < of[1] || x < of[0] * bpp) {
                  ASSERT_EQ(out.row(0, y)[x], tavtest::kFill);
                }
              }
          }
        }
  }
}

// The MCUs that lie whole inside the image are decoded in runs past the
// per-MCU checks; while an index is built every MCU goes the general way. The
// two write the same bytes: in every format, at the scales the runs serve, with
// the picture shifted against the image, with restarts, and with the stream
// cut inside an MCU row (the run stops at the MCU whose scan can read no more).
TEST(Pixels, WholeMcusInRunsWriteWhatSingleMcusWrite) {
  struct Layout {
    int components, h, v, restart;
  };
  const Layout layouts[] = {{1, 1, 1, 0}, {3, 2, 1, 0}, {3, 2, 2, 3}, {3, 1, 1, 5}, {1, 1, 1, 7}};
  const int offsets[][2] = {{0, 0}, {-11, -5}, {5, 3}};
  for (const Layout &l : layouts) {
    tavtest::TestFrame f;
    f.width = 85;
    f.height = 41;
    f.components = l.components;
    f.h[0] = l.h;
    f.v[0] = l.v;
    f.restart = l.restart;
    tavtest::TestCoefficients coef;
    const std::vector<uint8_t> full = tavtest::makeBaselineJpeg(f, &coef);
    const long data = tavtest::findMarker(full, 0xDA) + 12;
    const std::vector<uint8_t> cut(full.begin(), full.begin() + data + (static_cast<long>(full.size()) - data) * 3 / 5);
    for (const std::vector<uint8_t> *jpeg : {&full, &cut})
      for (uint32_t fmt = 0; fmt < 30; ++fmt)
        for (uint32_t scale = 0; scale < 3; ++scale)
          for (const auto &of : offsets) {
            SCOPED_TRACE(::testing::Message() << "components " << l.components << " sampling " << l.h << "x" << l.v
                                              << (jpeg == &cut ? " cut" : "") << " format " << fmt << " scale "
                                              << scale << " offset " << of[0] << "," << of[1]);
            std::vector<uint8_t> planes[2][3];
            for (int building = 0; building < 2; ++building) {
              tav_qjx_JpegMap map;
              tav_qjx_construct_JpegMap(&map, nullptr);
              tavtest::MemDecoder md(*jpeg, 0);
              tav_qjx_JpegDec &d = md.dec;
              if (building) {
                ASSERT_EQ(0u, tav_qjx_JpegDec_setMode(&d, 3, &map, 2));
              }
              ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d, &md.mem.head));
              ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d));
              if (tav_qjx_JpegDec_begin(&d, fmt, scale, 0) != 0) {
                tav_qjx_destruct_JpegMap(&map);
                break;  // a format the decoder does not write
              }
              tavtest::OutImage out(&md.env, fmt, d.outputWidth + of[0] + 3, d.outputHeight + of[1] + 2);
              tav_qjx_JpegDec_read(&d, &out.img, of[0], of[1]);
              EXPECT_TRUE(out.guardsIntact());
              for (int k = 0; k < 3; ++k) planes[building][k] = out.planes[k];
              tav_qjx_destruct_JpegMap(&map);
            }
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(planes[0][k] == planes[1][k]) << "plane " << k;
          }
  }
}

// At 1/8 the decoder runs the closed 1x1 form itself; its pictures equal, byte
// for byte, those decoded through the vector kernel, in every sampling, with
// and without sharpness, in an RGB and a YUV format.
TEST(Pixels, EighthScaleClosedFormEqualsVectorKernel) {
  const int samplings[][2] = {{2, 2}, {1, 1}, {2, 1}, {1, 2}};
  for (const auto &sm : samplings)
    for (uint32_t seed = 1; seed <= 2; ++seed)
      for (int32_t sharpness : {0, 200})
        for (uint32_t fmt : {uint32_t(TAV_QJX_RGB888), 25u}) {
          tavtest::TestFrame f;
          f.width = 77;
          f.height = 45;
          f.h[0] = sm[0];
          f.v[0] = sm[1];
          f.seed = seed;
          tavtest::TestCoefficients coef;
          const std::vector<uint8_t> jpeg = tavtest::makeBaselineJpeg(f, &coef);
          std::vector<uint8_t> planes[2][3];
          for (int vec = 0; vec < 2; ++vec) {
            tavtest::MemDecoder md(jpeg, 0);
            tav_qjx_JpegDec &d = md.dec;
            md.env.sharpness = sharpness;
            ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d, &md.mem.head));
            ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d));
            ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&d, fmt, 3, 0));
            if (vec) d.idct = tav_qjx_JpegDecFunc_inverseDCT1x1NEON;
            tavtest::OutImage out(&md.env, fmt, d.outputWidth, d.outputHeight);
            ASSERT_EQ(0u, tav_qjx_JpegDec_read(&d, &out.img, 0, 0));
            for (int p = 0; p < out.planeCount; ++p) planes[vec][p] = out.planes[p];
          }
          for (int p = 0; p < 3; ++p)
            ASSERT_EQ(planes[0][p], planes[1][p]) << sm[0] << "x" << sm[1] << " sharpness " << sharpness;
        }
}

// Extreme but valid content at quality 100, 4:4:4: a one-pixel black and
// white checkerboard and random noise, whose blocks carry values the 16-bit
// inverse DCT cannot hold and coefficients its entries for quantiser 1 cannot
// carry. Decoded within 1 dB of libjpeg-turbo's accurate integer transform
// (djpeg -dct int), both measured against the source picture: the
// checkerboard in RGB, the noise on its luma plane (apart from the output's
// colour conversion, whose truncation alone costs noise more than 1 dB).
TEST(Pixels, ExtremeContentCloseToAccurateTransform) {
  if (!haveTools()) GTEST_SKIP() << "libjpeg-turbo tools absent";
  TempDir dir;
  const int w = 64, h = 64;
  std::mt19937 rng(5);
  for (const bool noise : {false, true}) {
    const std::string ppm = dir.file("src.ppm"), jpg = dir.file("src.jpg"), ref = dir.file("ref.pnm");
    Pnm src{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          src.data[size_t(y * w + x) * 3 + size_t(c)] = noise ? uint8_t(rng()) : uint8_t((x + y) & 1 ? 255 : 0);
    {
      std::ofstream out(ppm, std::ios::binary);
      out << "P6\n" << w << " " << h << "\n255\n";
      out.write(reinterpret_cast<const char *>(src.data.data()), std::streamsize(src.data.size()));
    }
    ASSERT_TRUE(run("cjpeg -quality 100 -sample 1x1 -outfile " + jpg + " " + ppm));
    ASSERT_TRUE(run(std::string("djpeg -dct int") + (noise ? " -grayscale" : "") + " -outfile " + ref + " " + jpg));
    const Pnm accurate = readPnm(ref);
    const std::vector<uint8_t> jpeg = readFile(jpg);
    Stats ours, theirs;
    if (noise) {
      // Luma of the source as the encoder forms it (BT.601, rounded).
      std::vector<uint8_t> luma(size_t(w) * h);
      for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = uint8_t(std::lround(0.299 * src.data[3 * i] + 0.587 * src.data[3 * i + 1] +
                                      0.114 * src.data[3 * i + 2]));
      Decode d(jpeg, TAV_QJX_YUV420_PLANAR, 0);
      ours = compare(d.out->planes[0].data(), w, h, d.out->rowBytes[0], luma.data(), w, h, w, 1);
      theirs = compare(accurate.data.data(), w, h, w, luma.data(), w, h, w, 1);
    } else {
      Decode d(jpeg, TAV_QJX_RGB888, 0);
      ours = compare(d.out->planes[0].data(), w, h, d.out->rowBytes[0], src.data.data(), w, h, 3 * w, 3);
      theirs = compare(accurate.data.data(), w, h, 3 * w, src.data.data(), w, h, 3 * w, 3);
    }
    EXPECT_GE(ours.psnr, theirs.psnr - 1.0) << (noise ? "noise" : "checkerboard") << ": ours " << ours.psnr
                                            << " dB (max " << ours.maxDiff << "), djpeg -dct int " << theirs.psnr;
  }
}

}  // namespace

