// Engine version 2 under sensor logs as phones deliver them: the demo's
// sweeps with their sensor matrices off by white noise, one frame late, or
// renewed only every third frame, against the same sweep with the exact log.
// The pictures place the shots relative to each other, so the panorama keeps
// the exact log's width, picture and straight horizon.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_testutil.h"
#include "jni_testutil.h"

namespace {

using demo_test::Outcome;
using demo_test::Result;
using demo_test::outcome;
using demo_test::run;

const std::string kDir = TAV_BINARY_DIR "/demo_sensor_v2_test";

std::string demo(const std::string& args) { return demo_test::demo(kDir, args); }
std::string scene(const std::string& name) { return demo_test::scene(kDir, name); }

struct Log {
  const char* what;
  const char* options;
  // How far the PSNR may fall below the exact log's.
  double below = 2.0;
};

// A late log disagrees with the pictures by a frame's shake and leaves the
// shots' pitch to them, while the exact log agrees and sets it: 32.4 against
// 34.9 dB over the level Path sweep, 37.6 against 39.7 over the water (with
// the pictures' pitches for both, 32.3 against 33.2 and 37.4 against 36.3).
// So do the logs below that leave the shots to the pictures.
constexpr double kLate = 3.0;

// Per sweep: the exact log first, then the logs held against it. Before, each
// keyframe's own reading held its pitch (or roll) in the final solve: 0.3
// degrees of noise gave 25.9 dB against 34.9 with a horizon in 9-pixel
// stairs, a log one frame late 26.4 dB, every third frame 27.4 dB.
struct Sweep {
  const char* scene;
  double pitch;
  std::vector<Log> logs;
};

const Sweep sweeps[] = {
    {"Path", 0,
     {{"exact", ""}, {"noise 0.3", "--sensor-noise 0.3"}, {"lag 1", "--sensor-lag 1", kLate},
      {"every 3", "--sensor-every 3"}}},
    {"Path", 10, {{"exact", ""}, {"noise 0.1", "--sensor-noise 0.1"}, {"every 3", "--sensor-every 3"}}},
    {"BytheWater", 0, {{"exact", ""}, {"noise 0.3", "--sensor-noise 0.3"}, {"lag 1", "--sensor-lag 1", kLate}}},
    // The level was the first keyframe's one reading: 0.3 degrees of noise
    // over the pitched sky tilted it 0.43 degrees. (The exact log sets the
    // shots' roll there, 38.4 dB; the noisy one leaves it to the pictures,
    // 36.3.)
    {"summer_1am", 10, {{"exact", ""}, {"noise 0.3", "--sensor-noise 0.3", kLate}}},
};

// Against the exact log: PSNR at most 2 dB lower (3 for a late log), a horizon spread of at most
// 6 pixels and a tilt below 0.3 degrees.
TEST(DemoSensorV2, NoisyLateAndSlowLogsKeepTheExactLogsPanorama) {
  TAV_NEED_DEMO();
  run(demo("--frames-count 4 --out " + kDir + "/warm"));  // Java classes and GL helper made once
  std::vector<std::string> commands, names;
  for (const Sweep& s : sweeps)
    for (const Log& l : s.logs) {
      char a[256];
      std::snprintf(a, sizeof a, "--engine 2 --frames-count 40 --step 2.5 --pitch %g --scene %s %s --out %s/run%zu",
                    s.pitch, scene(s.scene).c_str(), l.options, kDir.c_str(), commands.size());
      commands.push_back(demo(a));
      names.push_back(std::string(s.scene) + " pitch " + std::to_string(static_cast<int>(s.pitch)) + ", " + l.what);
    }
  const std::vector<Result> runs = demo_test::runAll(commands, 4);
  size_t i = 0;
  for (const Sweep& s : sweeps) {
    const size_t first = i;
    for (size_t k = 0; k < s.logs.size(); ++k, ++i) ASSERT_EQ(runs[i].code, 0) << names[i] << "\n" << runs[i].out;
    const Outcome exact = outcome(runs[first].out);
    ASSERT_GE(exact.shots, 2) << names[first] << "\n" << runs[first].out;
    EXPECT_LT(exact.tilt, 0.3) << names[first] << "\n" << runs[first].out;
    for (size_t k = first + 1; k < i; ++k) {
      const Outcome o = outcome(runs[k].out);
      const std::string& what = names[k];
      // The sensor still spaces the shots, so a stale or late reading may
      // take the last one a frame earlier or later: no shot is lost and the
      // capture is not cut short.
      EXPECT_GE(o.shots, exact.shots - 1) << what << "\n" << runs[k].out;
      EXPECT_GE(o.width * 100, exact.width * 80) << what << ": " << o.width << " against " << exact.width;
      EXPECT_GE(o.psnr, exact.psnr - s.logs[k - first].below) << what << "\n" << runs[k].out;
      EXPECT_LE(o.spread, 6) << what << "\n" << runs[k].out;
      EXPECT_LT(o.tilt, 0.3) << what << "\n" << runs[k].out;
    }
  }
}

// An exact log agrees with the pictures to a few hundredths of a degree and
// is trusted for the shots' pitch and roll; over the low-contrast water the
// pictures alone place them less well. Before, the image-placed pitches held
// the level BytheWater sweep at 36.3 dB where the images alone (engine 1)
// give 39.5 dB.
TEST(DemoSensorV2, AnExactLogIsNoWorseThanTheImagesAlone) {
  TAV_NEED_DEMO();
  run(demo("--frames-count 4 --out " + kDir + "/warm"));
  const std::string sweep = "--frames-count 40 --step 2.5 --pitch 0 --scene " + scene("BytheWater");
  const std::vector<Result> runs = demo_test::runAll(
      {demo("--engine 2 " + sweep + " --out " + kDir + "/exact"),
       demo("--engine 1 --image-only " + sweep + " --out " + kDir + "/images")},
      2);
  for (const Result& r : runs) ASSERT_EQ(r.code, 0) << r.out;
  const Outcome exact = outcome(runs[0].out), images = outcome(runs[1].out);
  ASSERT_GE(images.shots, 2) << runs[1].out;
  EXPECT_GE(exact.psnr, images.psnr - 1.0) << runs[0].out << "\n" << runs[1].out;
  EXPECT_LT(exact.tilt, 0.3) << runs[0].out;
  EXPECT_LE(exact.spread, 2) << runs[0].out;
}

}  // namespace
