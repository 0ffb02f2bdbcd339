// The README's first command on a short sweep: the Java demo drives the real
// library through the bridge and leaves a panorama JPEG that the oracle tools
// read (djpeg decodes it, exiftool finds its EXIF and GPano tags) and whose
// pixels match the scene's projection written beside it; wrong input ends
// with a message and a non-zero exit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "jni_testutil.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int code;
  std::string out;
};

Result run(const std::string& command) {
  Result r{-1, ""};
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char b[512];
  while (std::fgets(b, sizeof b, p) != nullptr) r.out += b;
  const int s = pclose(p);
  r.code = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return r;
}

// The demo against this build's library; the Java classes and the GL helper
// go into a folder of the build.
std::string demo(const std::string& args) {
  return "TAV_DEMO_LIB=" TAV_LIBTAVREL " TAV_DEMO_BUILD=" TAV_BINARY_DIR "/demo_test bash " TAV_SOURCE_DIR
         "/scripts/demo.sh " + args;
}

#define TAV_NEED_DEMO()                                                                    \
  if (!kDemoRuns) GTEST_SKIP() << "the demo needs a host JVM and an uninstrumented library"

#ifdef TAV_DEMO_RUNS
constexpr bool kDemoRuns = true;
#else
constexpr bool kDemoRuns = false;
#endif

struct Ppm {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

Ppm readPpm(const std::string& path) {
  Ppm p;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return p;
  int maxv = 0;
  if (std::fscanf(f, "P6 %d %d %d", &p.w, &p.h, &maxv) == 3 && maxv == 255 && p.w > 0 && p.h > 0) {
    std::fgetc(f);
    p.rgb.resize(static_cast<size_t>(p.w) * p.h * 3);
    if (std::fread(p.rgb.data(), 1, p.rgb.size(), f) != p.rgb.size()) p.rgb.clear();
  }
  std::fclose(f);
  return p;
}

double luma(const Ppm& p, size_t i) { return 0.299 * p.rgb[i * 3] + 0.587 * p.rgb[i * 3 + 1] + 0.114 * p.rgb[i * 3 + 2]; }

TEST(Demo, ShortSweepToAPanoramaThatMatchesTheScene) {
  TAV_NEED_DEMO();
  const std::string out = TAV_BINARY_DIR "/demo_test/out";
  fs::remove_all(out);
  const Result r = run(demo("--frames-count 24 --out " + out));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("summary"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("100%"), std::string::npos) << r.out;
  const std::string jpg = out + "/panorama.jpg";
  const Result d = run("djpeg -outfile " + out + "/decoded.ppm " + jpg);
  ASSERT_EQ(d.code, 0) << d.out;
  EXPECT_EQ(d.out, "");
  const std::string tags =
      run("exiftool -G1 -s -a -Make -Model -DateTimeOriginal -GPSLatitude -XMP-GPano:ProjectionType "
          "-XMP-GPano:FullPanoWidthPixels -XMP-GPano:CroppedAreaImageWidthPixels " + jpg).out;
  for (const char* t : {"[IFD0]          Make                            : Tavrel", "[ExifIFD]", "[GPS]",
                        "ProjectionType                  : equirectangular", "FullPanoWidthPixels",
                        "CroppedAreaImageWidthPixels"})
    EXPECT_NE(tags.find(t), std::string::npos) << t << "\n" << tags;

  // Luma PSNR of the decoded panorama against the reference over the whole
  // saved picture (the crop).
  const Ppm a = readPpm(out + "/decoded.ppm"), b = readPpm(out + "/reference.ppm");
  ASSERT_FALSE(a.rgb.empty());
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  EXPECT_GT(a.w, 640);
  double sq = 0;
  const size_t n = static_cast<size_t>(a.w) * a.h;
  for (size_t i = 0; i < n; ++i) sq += (luma(a, i) - luma(b, i)) * (luma(a, i) - luma(b, i));
  const double psnr = 10 * std::log10(255.0 * 255.0 / (sq / static_cast<double>(n)));
  EXPECT_GE(psnr, 30.0) << r.out;
  for (const char* png : {"/preview.png", "/viewer.png"}) {
    const std::vector<uint8_t> f = tavtest::readFile(out + png);
    ASSERT_GT(f.size(), 8u) << png;
    EXPECT_EQ(std::string(f.begin() + 1, f.begin() + 4), "PNG") << png;
  }
}

// The demo's folder input: every refusal names its cause (with the engine's
// status and its meaning where the engine refused) and ends with the demo's
// exit code (2 usage, 3 capture refused by the engine, 4 input).
TEST(Demo, RefusedInputEndsWithAMessage) {
  TAV_NEED_DEMO();
  const std::string dir = TAV_BINARY_DIR "/demo_test/frames";
  auto fill = [](int x, int y, uint8_t rgb[3]) {
    rgb[0] = static_cast<uint8_t>(x * 3), rgb[1] = static_cast<uint8_t>(y * 5), rgb[2] = static_cast<uint8_t>(x ^ y);
  };
  const std::vector<uint8_t> small = tavtest::makeJpeg(320, 240, fill), other = tavtest::makeJpeg(160, 120, fill);
  if (small.empty()) GTEST_SKIP() << "no libjpeg to make frames";
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::vector<uint8_t>>> files;  // none: the folder is missing
    int code;
    const char* message;
  };
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};
  // A frame header of 12-bit samples, which the engine does not decode.
  std::vector<uint8_t> deep = small;
  for (size_t i = 2; i + 4 < deep.size(); ++i)
    if (deep[i] == 0xFF && deep[i + 1] == 0xC0) {
      deep[i + 4] = 12;
      break;
    }
  const Case cases[] = {
      {"missing folder", {}, 4, "no such folder"},
      {"not a JPEG", {{"a.jpg", small}, {"b.jpg", text}}, 4, "b.jpg is not a JPEG file"},
      {"different sizes", {{"a.jpg", small}, {"b.jpg", other}}, 4, "frames of different sizes"},
      {"undecodable frame", {{"a.jpg", small}, {"b.jpg", deep}}, 4,
       "b.jpg cannot be decoded: status 0x80000010 (unsupported)"},
      // The same picture three times: nothing to stitch.
      {"refused capture", {{"a.jpg", small}, {"b.jpg", small}, {"c.jpg", small}}, 3, "the engine refused"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir);
    if (!c.files.empty()) fs::create_directories(dir);
    for (const auto& [name, bytes] : c.files) tavtest::writeFile(dir + "/" + name, bytes);
    const Result r = run(demo("--frames " + dir + " --out " TAV_BINARY_DIR "/demo_test/refused"));
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << "\n" << r.out;
  }
  const Result u = run(demo("--frames-count"));
  EXPECT_EQ(u.code, 2) << u.out;
  const Result h = run(demo("--help"));
  EXPECT_EQ(h.code, 0);
  EXPECT_NE(h.out.find("--frames DIR"), std::string::npos) << h.out;
}

}  // namespace
