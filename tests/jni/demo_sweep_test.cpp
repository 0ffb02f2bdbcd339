// The README's first command on shaken sweeps and full turns: the Java demo
// drives the real library through the bridge over two photographs (the Path
// forest, and the summer_1am lake under a flat evening sky, which leaves the
// image matchers little to hold on to) with either motion engine and the
// matching sensor matrices. A shaken hand keeps the level sweep's width and
// picture; a full turn is kept whole: the saved picture spans the full
// panorama width of its XMP packet, that width is 360 degrees at the
// camera's focal length, and the picture runs on across the join.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_testutil.h"
#include "jni_testutil.h"

namespace {

namespace fs = std::filesystem;
using demo_test::Outcome;
using demo_test::Result;
using demo_test::outcome;
using demo_test::run;

const std::string kDir = TAV_BINARY_DIR "/demo_sweep_test";

// The demo against this build's library, its Java classes in a folder of
// this test's own.
std::string demo(const std::string& args) { return demo_test::demo(kDir, args); }

// Runs every command (each its own demo and out folder), eight at once, and
// returns their results in order. The demo's Java classes and GL helper are
// made once beforehand, so that no two runs build them together.
std::vector<Result> demos(const std::vector<std::string>& args) {
  static const bool built = [] {
    run(demo("--frames-count 4 --out " + kDir + "/warm"));
    return true;
  }();
  (void)built;
  std::vector<std::string> commands;
  for (const std::string& a : args) commands.push_back(demo(a));
  return demo_test::runAll(commands, 8);
}

std::string scene(const std::string& name) { return demo_test::scene(kDir, name); }

// An integer tag of the saved panorama as exiftool prints it (-1: missing).
int xmpInt(const std::string& jpg, const char* tag) {
  const Result r = run(std::string("exiftool -s -s -s -XMP-GPano:") + tag + " " + jpg);
  int v = -1;
  return r.code == 0 && std::sscanf(r.out.c_str(), "%d", &v) == 1 ? v : -1;
}

// Luma of the saved panorama, decoded by djpeg (the oracle).
struct Luma {
  int w = 0, h = 0;
  std::vector<double> y;
  double at(int x, int r) const { return y[static_cast<size_t>(r) * w + x]; }
};

Luma decode(const std::string& jpg) {
  Luma l;
  const std::string ppm = jpg + ".ppm";
  if (run("djpeg -outfile " + ppm + " " + jpg).code != 0) return l;
  FILE* f = std::fopen(ppm.c_str(), "rb");
  if (f == nullptr) return l;
  int maxv = 0;
  if (std::fscanf(f, "P6 %d %d %d", &l.w, &l.h, &maxv) == 3 && maxv == 255 && l.w > 0 && l.h > 0) {
    std::fgetc(f);
    std::vector<uint8_t> rgb(static_cast<size_t>(l.w) * l.h * 3);
    if (std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size())
      for (size_t i = 0; i < rgb.size(); i += 3) l.y.push_back(0.299 * rgb[i] + 0.587 * rgb[i + 1] + 0.114 * rgb[i + 2]);
  }
  std::fclose(f);
  if (l.y.empty()) l.w = l.h = 0;
  return l;
}

// Mean absolute luma difference between columns a and b.
double columnStep(const Luma& l, int a, int b) {
  double s = 0;
  for (int r = 0; r < l.h; ++r) s += std::fabs(l.at(a, r) - l.at(b, r));
  return s / l.h;
}

// How the picture runs on across the join of a full turn: the step from the
// last column to the first against the median step between neighbouring
// columns that, like the join, meet at an edge of the JPEG's 8x8 blocks.
double joinRatio(const Luma& l) {
  std::vector<double> steps;
  for (int x = 7; x + 1 < l.w; x += 8) steps.push_back(columnStep(l, x, x + 1));
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  return columnStep(l, l.w - 1, 0) / steps[steps.size() / 2];
}

// The demo's camera: 640 x 480 with a 60-degree diagonal angle of view, so a
// full turn is 2 pi f pixels wide.
const double kFullWidth = 2 * 3.14159265358979323846 * 400.0 / std::tan(3.14159265358979323846 / 6);

// Both tests' sweeps: the forest and the flat sky, each with either engine.
struct Case {
  const char* scene;
  int engine;
};
const Case cases[] = {{"Path", 1}, {"Path", 2}, {"summer_1am", 1}, {"summer_1am", 2}};

// 2 degrees of shake (wobbles of 2 degrees in pitch, 1.5 in roll, 0.75 in
// yaw) against the steady sweep of the same photograph and engine: no shot
// lost, at least 85 % of the level sweep's width, the picture still the scene,
// and both level against the scene (the demo's fit once took the saved
// picture's slightly darker sky over the lake for a pitch and measured 0.32
// degrees of tilt on level outputs there).
TEST(DemoSweep, ShakenSweepsKeepTheLevelSweepsWidth) {
  TAV_NEED_DEMO();
  const std::string sparse = scene("summer_1am");
  if (!fs::exists(sparse)) GTEST_SKIP() << "no summer_1am wallpaper";
  std::vector<std::string> args;
  for (const Case& c : cases)
    for (const double shake : {0.0, 2.0}) {
      char a[256];
      std::snprintf(a, sizeof a, "--frames-count 40 --step 2.5 --engine %d --shake %g --scene %s --out %s/shake%zu",
                    c.engine, shake, scene(c.scene).c_str(), kDir.c_str(), args.size());
      args.push_back(a);
    }
  const std::vector<Result> runs = demos(args);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string what = std::string(c.scene) + " engine " + std::to_string(c.engine);
    const Result &a = runs[2 * i], &b = runs[2 * i + 1];
    ASSERT_EQ(a.code, 0) << args[2 * i] << "\n" << a.out;
    ASSERT_EQ(b.code, 0) << args[2 * i + 1] << "\n" << b.out;
    const Outcome level = outcome(a.out), shaken = outcome(b.out);
    ASSERT_GE(level.shots, 2) << what << "\n" << a.out;
    EXPECT_GE(shaken.shots, level.shots) << what << "\n" << b.out;
    EXPECT_LT(level.tilt, 0.3) << what << "\n" << a.out;
    EXPECT_LT(shaken.tilt, 0.3) << what << "\n" << b.out;
    EXPECT_GE(shaken.width * 100, level.width * 85) << what << ": " << shaken.width << " of " << level.width;
    EXPECT_GE(shaken.psnr, 28.0) << what << "\n" << b.out;
  }
}

// 120 frames 3 degrees apart: a full turn, kept whole by either engine over
// the forest and over the flat sky.
TEST(DemoSweep, FullTurnsAreKeptWhole) {
  TAV_NEED_DEMO();
  const std::string sparse = scene("summer_1am");
  if (!fs::exists(sparse)) GTEST_SKIP() << "no summer_1am wallpaper";
  std::vector<std::string> args;
  for (const Case& c : cases) {
    const std::string out = kDir + "/turn" + std::to_string(args.size());
    fs::remove_all(out);
    char a[256];
    std::snprintf(a, sizeof a, "--frames-count 120 --turn 360 --engine %d --scene %s --out %s", c.engine,
                  scene(c.scene).c_str(), out.c_str());
    args.push_back(a);
  }
  const std::vector<Result> runs = demos(args);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Result& r = runs[i];
    const std::string what = std::string(c.scene) + " engine " + std::to_string(c.engine),
                      jpg = kDir + "/turn" + std::to_string(i) + "/panorama.jpg";
    ASSERT_EQ(r.code, 0) << what << "\n" << r.out;
    const Outcome o = outcome(r.out);
    EXPECT_GE(o.shots, 18) << what << "\n" << r.out;
    // Marked full: the saved picture is the whole panorama width.
    const int full = xmpInt(jpg, "FullPanoWidthPixels");
    EXPECT_EQ(o.width, full) << what;
    EXPECT_EQ(xmpInt(jpg, "CroppedAreaImageWidthPixels"), full) << what;
    EXPECT_EQ(xmpInt(jpg, "CroppedAreaLeftPixels"), 0) << what;
    EXPECT_NEAR(full, kFullWidth, kFullWidth * 0.005) << what;
    EXPECT_GE(o.psnr, 30.0) << what << "\n" << r.out;
    EXPECT_LT(o.tilt, 0.3) << what << "\n" << r.out;
    // The picture runs on across the join: no step beyond 1.2 times the
    // median one (a saved turn narrower than the canvas's period, which
    // left up to 2 pixels of the scene out there, gave 1.45 to 1.8).
    const Luma l = decode(jpg);
    ASSERT_EQ(l.w, o.width) << what;
    EXPECT_LE(joinRatio(l), 1.2) << what;
  }
}

// Sensor logs as phones deliver them (the demo's sensor-log models) against
// the same sweep with its exact log: white noise, a log a frame late, a
// sensor that reads only every second or third frame, a drifting heading
// with a gravity error. The panorama keeps its width (within 3 %), its
// picture (at most 2 dB below, 5 at a degree of noise), a straight horizon
// (strips at most 6 pixels apart, 12 at a degree of noise, measured on at
// least half of the strips) and its level
// (below 0.3 degrees, 1 at a degree of noise or with the gravity error), and
// no log makes it more than 1 dB worse than the pictures alone make it. A
// sensor reading every second frame once stretched a level sweep by a fifth
// with stairs in its horizon; noise of 0.3 degrees cost 7 dB.
TEST(DemoSweep, SensorLogsAsPhonesDeliverThemKeepThePicture) {
  TAV_NEED_DEMO();
  if (!fs::exists(scene("BytheWater"))) GTEST_SKIP() << "no BytheWater wallpaper";
  struct Log {
    const char* name;
    const char* args;
    double psnrLoss, tilt;
    int spread;
    bool bias;
  };
  const Log logs[] = {
      {"exact", "", 0, 0.3, 6, false},
      {"image only", "--image-only", 0, 0, 0, false},
      {"noise 0.3", "--sensor-noise 0.3", 2, 0.3, 6, false},
      {"noise 1.0", "--sensor-noise 1.0", 5, 1.0, 12, false},
      {"lag 1", "--sensor-lag 1", 2, 0.3, 6, false},
      {"every 2", "--sensor-every 2", 2, 0.3, 6, false},
      {"every 3", "--sensor-every 3", 2, 0.3, 6, false},
      {"drift and bias", "--sensor-drift 0.05 --sensor-bias 0.5,-0.5", 2, 1.0, 6, true},
  };
  struct Sweep {
    const char* scene;
    int engine;
    double pitch;
  };
  // The forest, the water and reeds, and the flat evening sky of summer_1am
  // pitched 10 degrees down (its level sweep has a test of its own below).
  // There a log a frame late once lost 5 dB (34.8 against 39.7): the first
  // frames' tracks, tried again from a sensor step a frame short, missed by
  // a whole step, and a keyframe kept that offset.
  const Sweep sweeps[] = {{"Path", 1, 0},       {"Path", 1, 10},      {"BytheWater", 1, 0},
                          {"BytheWater", 1, 10}, {"summer_1am", 1, 10}};
  std::vector<std::string> args;
  for (const Sweep& w : sweeps)
    for (const Log& l : logs) {
      char a[320];
      std::snprintf(a, sizeof a, "--frames-count 16 --step 2.5 --engine %d --pitch %g --scene %s %s --out %s/log%zu",
                    w.engine, w.pitch, scene(w.scene).c_str(), l.args, kDir.c_str(), args.size());
      args.push_back(a);
    }
  const std::vector<Result> runs = demos(args);
  const size_t n = std::size(logs);
  for (size_t i = 0; i < std::size(sweeps); ++i) {
    const Sweep& w = sweeps[i];
    std::vector<Outcome> o;
    for (size_t k = 0; k < n; ++k) {
      // The pictures alone may give too little to stitch (a flat sky).
      const Result& r = runs[i * n + k];
      if (k != 1) {
        ASSERT_EQ(r.code, 0) << args[i * n + k] << "\n" << r.out;
      }
      o.push_back(outcome(r.out));
    }
    const Outcome &exact = o[0], &images = o[1];
    ASSERT_GE(exact.shots, 2) << runs[i * n].out;
    for (size_t k = 0; k < n; ++k) {
      if (k == 1) continue;
      const Log& l = logs[k];
      const std::string what = std::string(w.scene) + " engine " + std::to_string(w.engine) + " pitch " +
                               std::to_string(static_cast<int>(w.pitch)) + ", " + l.name + "\n" + runs[i * n + k].out;
      // Widths come in steps of 32 pixels, more than 3 % of a short sweep.
      // A horizon that a gravity error tilts may make the crop trade width
      // for height (896 x 416 for 992 x 384): there the area may hold instead.
      const int area = o[k].width * o[k].height, exactArea = exact.width * exact.height;
      EXPECT_TRUE(std::abs(o[k].width - exact.width) <= std::max(32, exact.width * 3 / 100) ||
                  (l.bias && std::abs(area - exactArea) * 100 <= exactArea * 3))
          << what << "exact: " << exact.width << "x" << exact.height;
      EXPECT_GE(o[k].psnr, exact.psnr - l.psnrLoss) << what << "exact: " << exact.psnr;
      EXPECT_LE(o[k].spread, l.spread) << what;
      EXPECT_GE(2 * o[k].counted, o[k].strips) << what;
      EXPECT_LT(o[k].tilt, l.tilt) << what;
      if (w.engine == 1 && images.shots >= 2) {
        EXPECT_GE(o[k].psnr, images.psnr - 1.0) << what << "image only: " << images.psnr;
      }
    }
  }
}

// The level sweep over the flat evening sky of summer_1am: there most
// matches score low, true ones too, and a track that missed a step of a few
// degrees settles on a wrong position. A sensor that scatters, comes a frame
// late or reads only every second or third frame must not place those frames
// with its own error: the track that keeps most of its points holds, a failed
// one is tried again from the sensor's step (or, where the sensor repeats its
// matrix, from its motion per frame), and the sweep stays level, as wide and
// as clean as with the exact log, its horizon straight. A sensor at every
// second or third frame once left the repeated frames where the previous one
// was and the short sweep lost a shot (832 or 864 px against 992); the
// horizon's spread, matched on the sky's smooth gradient, once found 7 px in
// the exact log's sweep, whose shots sit right.
TEST(DemoSweep, FlatSkyLevelSweepStaysLevelUnderANoisyOrLateSensor) {
  TAV_NEED_DEMO();
  if (!fs::exists(scene("summer_1am"))) GTEST_SKIP() << "no summer_1am wallpaper";
  const char* logs[] = {"",
                        "--sensor-noise 0.1",
                        "--sensor-noise 0.3",
                        "--sensor-lag 1",
                        "--sensor-every 2",
                        "--sensor-every 3"};
  std::vector<std::string> args;
  for (const char* l : logs) {
    char a[320];
    std::snprintf(a, sizeof a, "--frames-count 16 --step 2.5 --engine 1 --pitch 0 --scene %s %s --out %s/sky%zu",
                  scene("summer_1am").c_str(), l, kDir.c_str(), args.size());
    args.push_back(a);
  }
  const std::vector<Result> runs = demos(args);
  std::vector<Outcome> o;
  for (size_t k = 0; k < runs.size(); ++k) {
    ASSERT_EQ(runs[k].code, 0) << args[k] << "\n" << runs[k].out;
    o.push_back(outcome(runs[k].out));
  }
  const Outcome& exact = o[0];
  ASSERT_GE(exact.shots, 2) << runs[0].out;
  for (size_t k = 0; k < o.size(); ++k) {
    const std::string what = args[k] + "\n" + runs[k].out;
    EXPECT_LE(std::abs(o[k].width - exact.width), std::max(32, exact.width * 3 / 100)) << what;
    EXPECT_GE(o[k].psnr, exact.psnr - 2) << what << "exact: " << exact.psnr;
    EXPECT_LT(o[k].tilt, 0.3) << what;
    // The spread stands on most of the strips: the sky's fine grain matches,
    // a plain strip is left out rather than placed anywhere.
    EXPECT_LE(o[k].spread, 6) << what;
    EXPECT_GE(2 * o[k].counted, o[k].strips) << what;
    EXPECT_GE(o[k].strips, 2) << what;
  }
}

}  // namespace
