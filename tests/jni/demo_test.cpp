// The README's first command on a short sweep: the Java demo drives the real
// library through the bridge and leaves a panorama JPEG that the oracle tools
// read (djpeg decodes it, exiftool finds its EXIF and GPano tags) and whose
// pixels match the scene's projection written beside it; wrong input ends
// with a message and a non-zero exit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_testutil.h"
#include "jni_testutil.h"
#include "support/photo_scene.h"

namespace {

namespace fs = std::filesystem;
using demo_test::Outcome;
using demo_test::Result;
using demo_test::outcome;
using demo_test::run;

// The demo against this build's library; the Java classes and the GL helper
// go into a folder of the build.
std::string demo(const std::string& args) { return demo_test::demo(TAV_BINARY_DIR "/demo_test", args); }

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

// The photograph of another wallpaper as a scene, converted as the build
// converts the Path photograph.
std::string otherScene() {
  const std::string ppm = TAV_BINARY_DIR "/demo_test/scene_bythewater.ppm";
  if (!fs::exists(ppm)) {
    fs::create_directories(TAV_BINARY_DIR "/demo_test");
    run("djpeg -scale 3/4 -outfile " + ppm + " /usr/share/wallpapers/BytheWater/contents/images/2560x1600.jpg");
  }
  return ppm;
}

// Sweeps held the way people hold phones: pitched up or down, rolled, with
// the matching sensor matrices. The panorama comes out level (the horizon's
// tilt against the scene below 0.3 degrees) and, pitched, keeps at least 90 %
// of the level sweep's height, with either engine and on two photographs (the
// second one's blurred stripes once made engine 1's tracker lock onto wrong
// positions, and its rolled sweeps came out tilted by a degree or more).
TEST(Demo, PitchedAndRolledSweepsComeOutLevel) {
  TAV_NEED_DEMO();
  const std::string water = otherScene();
  if (!fs::exists(water)) GTEST_SKIP() << "no BytheWater wallpaper";
  struct Case {
    const char* scene;
    int engine;
    double pitch, roll;
  };
  const std::pair<const char*, std::string> scenes[] = {{"path", TAV_BINARY_DIR "/scene_path.ppm"}, {"water", water}};
  const double poses[][2] = {{0, 0}, {10, 0}, {20, 0}, {-10, 0}, {0, 3}, {10, 3}};
  std::vector<Case> cases;
  std::vector<std::string> commands;
  for (const auto& [name, ppm] : scenes)
    for (int engine : {1, 2})
      for (const auto& pose : poses) {
        cases.push_back({name, engine, pose[0], pose[1]});
        char args[160];
        std::snprintf(args, sizeof args, "--frames-count 16 --step 2.5 --engine %d --pitch %g --roll %g --scene ",
                      engine, pose[0], pose[1]);
        commands.push_back(demo(args + ppm + " --out " TAV_BINARY_DIR "/demo_test/level/" + std::to_string(cases.size())));
      }
  // The Java classes and the GL helper are made once before the runs (the
  // short capture itself is refused, too narrow to stitch).
  run(demo("--frames-count 4 --out " TAV_BINARY_DIR "/demo_test/level/warm"));
  const std::vector<Result> runs = demo_test::runAll(commands, 6);
  std::vector<Outcome> got;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string what = std::string(c.scene) + " engine " + std::to_string(c.engine) + " pitch " +
                             std::to_string(c.pitch) + " roll " + std::to_string(c.roll) + "\n" + runs[i].out;
    ASSERT_EQ(runs[i].code, 0) << what;
    got.push_back(outcome(runs[i].out));
    const Outcome& o = got.back();
    ASSERT_GE(o.shots, 2) << what;
    EXPECT_LT(o.tilt, 0.3) << what;
    EXPECT_GE(o.psnr, 26.0) << what;
  }
  // Pitched sweeps against the level sweep of the same photograph and engine
  // (the first pose of each group).
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].pitch == 0 || cases[i].roll != 0) continue;
    const Outcome& level = got[i - i % std::size(poses)];
    EXPECT_GE(got[i].height * 10, level.height * 9)
        << cases[i].scene << " engine " << cases[i].engine << " pitch " << cases[i].pitch;
  }
}

// A recorded capture replayed with its sensor log: JPEG frames of a sweep
// pitched 10 degrees down and rolled 2, with their CSV (a header line, yaw,
// pitch and roll in degrees). With the log the panorama is level; the same
// frames without it are stitched from the images alone and keep the pitch.
const tav_test::Frame* gFrame = nullptr;

void framePixel(int x, int y, uint8_t rgb[3]) {
  const uint8_t* p = &gFrame->rgb[(static_cast<size_t>(y) * gFrame->width + x) * 3];
  rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
}

TEST(Demo, RecordedFramesWithTheirSensorLog) {
  TAV_NEED_DEMO();
  const std::string dir = TAV_BINARY_DIR "/demo_test/recorded", csv = TAV_BINARY_DIR "/demo_test/recorded.csv";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
  const tav_test::Camera cam;
  std::string log = "index,yaw,pitch,roll\n";
  for (int i = 0; i < 16; ++i) {
    // Turning right, 2.5 degrees a frame; the scene's own angles turn right
    // and look up for positive values.
    const double yaw = -2.5 * i, pitch = 10.0 + 0.3 * std::sin(i * 0.6), roll = 2.0;
    const tav_test::Frame f = scene.render(
        cam, tav_test::makeRotation(tav_test::deg2rad(-yaw), tav_test::deg2rad(-pitch), tav_test::deg2rad(roll)), 1.0,
        1.0, 100 + i);
    gFrame = &f;
    const std::vector<uint8_t> jpg = tavtest::makeJpeg(cam.width, cam.height, framePixel);
    if (jpg.empty()) GTEST_SKIP() << "no libjpeg to make frames";
    char name[32], line[96];
    std::snprintf(name, sizeof name, "/f%02d.jpg", i);
    tavtest::writeFile(dir + name, jpg);
    std::snprintf(line, sizeof line, "%d,%.6f,%.6f,%.6f\n", i, yaw, pitch, roll);
    log += line;
  }
  tavtest::writeFile(csv, std::vector<uint8_t>(log.begin(), log.end()));
  const std::string common = "--frames " + dir + " --scene-frames --scene " TAV_BINARY_DIR "/scene_path.ppm --out " +
                             TAV_BINARY_DIR "/demo_test/recorded_out";
  const Result with = run(demo(common + " --sensors " + csv));
  ASSERT_EQ(with.code, 0) << with.out;
  EXPECT_NE(with.out.find("sensors from"), std::string::npos) << with.out;
  const Outcome a = outcome(with.out);
  EXPECT_LT(a.tilt, 0.3) << with.out;
  EXPECT_GE(a.psnr, 28.0) << with.out;
  const Result without = run(demo(common));
  ASSERT_EQ(without.code, 0) << without.out;
  EXPECT_NE(without.out.find("image only"), std::string::npos) << without.out;
  EXPECT_GT(outcome(without.out).tilt, 5.0) << without.out;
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
  // A sensor log that does not fit the frames.
  struct LogCase {
    const char* text;
    const char* message;
  };
  const LogCase logs[] = {
      {"index,yaw,pitch,roll\n0,0,0,0\n", "holds 1 sensor line(s) for 2 frames"},
      {"0,0,0,0\n1,2,x,0\n", "line 2: not index,yaw,pitch,roll in degrees"},
      {"0,0,0,0\n1,2,0\n", "line 2: not index,yaw,pitch,roll in degrees"},
  };
  fs::remove_all(dir);
  fs::create_directories(dir);
  tavtest::writeFile(dir + "/a.jpg", small);
  tavtest::writeFile(dir + "/b.jpg", small);
  const std::string csv = TAV_BINARY_DIR "/demo_test/bad.csv";
  for (const LogCase& l : logs) {
    tavtest::writeFile(csv, std::vector<uint8_t>(l.text, l.text + std::string(l.text).size()));
    const Result r = run(demo("--frames " + dir + " --sensors " + csv + " --out " TAV_BINARY_DIR "/demo_test/refused"));
    EXPECT_EQ(r.code, 4) << l.text << "\n" << r.out;
    EXPECT_NE(r.out.find(l.message), std::string::npos) << l.text << "\n" << r.out;
  }
  EXPECT_EQ(run(demo("--sensors " + csv)).code, 2);
  const Result u = run(demo("--frames-count"));
  EXPECT_EQ(u.code, 2) << u.out;
  const Result h = run(demo("--help"));
  EXPECT_EQ(h.code, 0);
  for (const char* o : {"--frames DIR", "--image-only", "--sensor-noise DEG", "--sensor-drift DEG", "--sensor-bias P,R",
                        "--sensor-lag N", "--sensor-every N", "--sensor-seed N"})
    EXPECT_NE(h.out.find(o), std::string::npos) << o << "\n" << h.out;
  // The sensor-log models belong to the sweep, whose sensor matrices the
  // demo makes; a recorded capture brings its own log.
  EXPECT_EQ(run(demo("--frames " + dir + " --sensor-noise 0.3")).code, 2);
  EXPECT_EQ(run(demo("--image-only --sensor-lag 1")).code, 2);
  EXPECT_EQ(run(demo("--sensor-every 0")).code, 2);
  EXPECT_EQ(run(demo("--sensor-bias 0.5")).code, 2);
}

}  // namespace
