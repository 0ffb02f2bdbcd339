// Engine version 2 under sensor logs as phones deliver them: the demo's
// sweeps with their sensor matrices off by white noise, one frame late, or
// renewed only every second or third frame, against the same sweep with the
// exact log; and recorded frames whose sensor log steadily disagrees with
// them.
// The pictures place the shots relative to each other, so the panorama keeps
// the exact log's width, picture and straight horizon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
  // How far the PSNR may fall below the exact log's, the horizon's largest
  // spread (pixels) and the tilt it stays below (degrees).
  double below = 2.0;
  int spread = 6;
  double tilt = 0.3;
  // How many pixels wider than the exact log's the panorama may come out: a
  // log whose shots fall differently along the sweep takes its last one
  // further on.
  int wider = 0;
};

// A degree of noise on every reading (the targets for it: 5 dB, 12 pixels).
// Before, the level stood on the first reading's gravity, which the
// estimate keeps wherever the pictures carry it: tilted 0.8 to 0.9 degrees,
// and so one or two 32-pixel cells narrower (1568 against 1632 level over
// the water, 1632 against 1696 pitched).
const Log kNoise1 = {"noise 1.0", "--sensor-noise 1.0", 5.0, 12, 0.5};

// Per sweep: the exact log first, then the logs held against it. Before, each
// keyframe's own reading held its pitch (or roll) in the final solve: 0.3
// degrees of noise gave 25.9 dB against 34.9 with a horizon in 9-pixel
// stairs, a log one frame late 26.4 dB, every third frame 27.4 dB. And the
// sensor alone spaced the shots: a reading every second frame took them a
// frame late, 5 shots and 1536 pixels against 6 and 1632 (1696 pitched).
// A log one frame late was taken as it stood until its lag was told, which
// placed the first shot a frame behind, and once told it was no measurement
// for the shots' pitch and roll: 37.1 against 39.6 dB over the water.
struct Sweep {
  const char* scene;
  double pitch;
  std::vector<Log> logs;
};

// A heading that drifts 0.05 degrees a frame with a gravity error of 0.5
// degrees in pitch and roll. Before, the drifting sensor spaced the shots and
// gave the angle-of-view samples (58.6 against 60 degrees over the level
// Path sweep: 27.8 dB against 35.0; pitched 5 shots and 1504 pixels against
// 6 and 1696; over the water 5 shots, 1440 pixels against 1632), and the
// sensor's frame, tilted against the camera's, stepped the shots' pitch and
// roll against each other and tilted the horizon 0.56 to 0.89 degrees. Its
// tilt now shows against the pictures and is taken out of the level as well.
const Log kDriftAndBias = {"drift+bias", "--sensor-drift 0.05 --sensor-bias 0.5,-0.5"};

// Logs one to three frames late, held within a decibel of the exact log and
// below 0.15 degrees of tilt: once the lag is told, a late log is an exact log
// shifted. Before, the readings taken as they stood until then left the
// estimate that many frames behind the pictures, so that the readings at
// their lag lay far from it and the sensor was overruled for the rest of the
// capture (pitched Path two frames late: 22.6 dB against 32.3, tilted 1.65
// degrees); the shots before held records of the frames before them (a
// frame late over the pitched evening sky: 35.5 against 37.5 dB, tilted 0.29
// degrees; two and three frames late 5 shots, 1568 and 1536 pixels wide
// against 6 and 1696).
const Log kLag1 = {"lag 1", "--sensor-lag 1", 1.0, 2, 0.15};
const Log kLag2 = {"lag 2", "--sensor-lag 2", 1.0, 2, 0.15};
const Log kLag3 = {"lag 3", "--sensor-lag 3", 1.0, 2, 0.15};

// The exact log of a perfectly steady hand, where every lag of the readings
// agrees with the pictures alike. Before, one lag came out ahead by chance and
// the exact log was taken as 3 frames late: 32.1 against 35.0 dB with the
// hand's shake.
const Log kSteady = {"steady hand", "--shake 0", 1.0, 2, 0.15};

const std::vector<Sweep> sweeps = {
    {"Path", 0,
     {{"exact", ""}, {"noise 0.3", "--sensor-noise 0.3"}, {"lag 1", "--sensor-lag 1"},
      {"every 2", "--sensor-every 2"}, {"every 3", "--sensor-every 3"}, kDriftAndBias, kSteady}},
    // The pitched shots held the roll of their records, which the pictures'
    // steps carried from reading to reading: 0.3 degrees of noise 31.3 dB
    // against 32.3 with the exact log (30.8 with the level of every reading).
    {"Path", 10,
     {{"exact", ""}, {"noise 0.1", "--sensor-noise 0.1"}, {"noise 0.3", "--sensor-noise 0.3", 0.5},
      {"every 2", "--sensor-every 2"}, {"every 3", "--sensor-every 3"}, kNoise1, kDriftAndBias, kLag2}},
    // A shot at a repeated reading held no pitch or roll from it, though its
    // record is the pictures' motion from a reading a frame or two before:
    // every second reading 33.5 dB, every third 35.1, against 39.7 over the
    // water. And the final solve weighed each keyframe's record as if it were
    // a raw reading, though the pictures had smoothed it: 0.1 degrees of
    // noise left the held pitches to the pictures' drift over the water, 36.9
    // dB.
    {"BytheWater", 0,
     {{"exact", ""}, {"noise 0.1", "--sensor-noise 0.1"}, {"noise 0.3", "--sensor-noise 0.3"},
      {"lag 1", "--sensor-lag 1"}, {"every 2", "--sensor-every 2"}, {"every 3", "--sensor-every 3"}, kNoise1,
      kDriftAndBias}},
    // Pitched over the low-contrast water, a gravity error: the sensor's
    // tilt against the camera was fitted against the pictures' placement,
    // into which one match 0.4 degrees off in roll had put 0.2 degrees of
    // roll drift; the tilt came out 0.2 degrees short and its rest stepped
    // the held rolls from shot to shot: 33.9 dB against 37.3.
    // And the pictures' chain there drifts in pitch and roll link by link:
    // the first reading's error, told from the gathered readings against
    // that placement with every keyframe alike, took part of the drift with
    // it and turned every held roll by it: 0.1 and 0.3 degrees of noise 34.6
    // and 34.0 dB against 37.3.
    {"BytheWater", 10,
     {{"exact", ""}, {"noise 0.1", "--sensor-noise 0.1"}, {"noise 0.3", "--sensor-noise 0.3"}, kDriftAndBias}},
    // The level was the first keyframe's one reading: 0.3 degrees of noise
    // over the pitched sky tilted it 0.43 degrees.
    // Over the plain evening sky the track fails nearly every frame and the
    // readings alone place the frames. Before, a noisy reading was taken as
    // it stood (1 degree of noise: 27.5 dB against 37.6, a horizon spread of
    // 10 pixels), and between a slow sensor's readings the frames went on at
    // the turn between its last two, pitch and roll too, where the hand's
    // shake had long turned back (every third reading 32.0 dB).
    {"summer_1am", 10,
     {{"exact", ""},
      {"noise 0.3", "--sensor-noise 0.3"},
      {"noise 1.0", "--sensor-noise 1.0", 5.0, 12, 1.0},
      {"every 3", "--sensor-every 3"},
      kLag1,
      kLag2,
      kLag3}},
    // Level, 0.3 degrees of noise taken as it stood placed the shots a frame
    // late and tilted the level: 1696 pixels wide against 1632, 0.52 degrees.
    // And the sky hides a drifting heading: no shot matches the one before
    // until the treeline comes in at the fifth, and the sensor, 2 % slow,
    // spaces the shots 8 frames apart instead of 7 (17.25 degrees at the
    // least; 7 frames are 17.5). Before, it spaced the rest of the sweep too:
    // the 40th frame stood 17.23 degrees from the fifth shot, 5 shots and
    // 1408 pixels against 6 and 1632, 37.8 dB against 41.6. Once that match
    // tells the drift, the 40th frame is the sixth shot, 10 degrees (three
    // cells) further on than the exact log's last.
    // And the smoothing of the readings over the sky started from one raw
    // reading as if it were exact: with a degree of noise (seed 7) its error
    // of 2 degrees faded over 30 frames, 1568 pixels wide against 1632,
    // 30.9 dB against 41.6, a horizon spread of 18 pixels.
    {"summer_1am",
     0,
     {{"exact", ""},
      {"noise 0.3", "--sensor-noise 0.3"},
      {"drift+bias", "--sensor-drift 0.05 --sensor-bias 0.5,-0.5", 2.0, 6, 1.0, 96},
      {"noise 1.0, seed 7", "--sensor-noise 1.0 --sensor-seed 7", 5.0, 12, 1.0}}},
};

// Runs every sweep with every log (frames of `step` degrees) and holds each
// log's outcome against its sweep's exact log: width within 3 % (and at least
// one 32-pixel cell of the output's grid; wider by what the log allows), PSNR
// at most 2 dB lower (unless the log says otherwise), a horizon spread of at
// most 6 pixels and a tilt below 0.3 degrees (unless the log says otherwise).
void holdAgainstTheExactLog(const std::vector<Sweep>& sweeps, int frames, double step) {
  run(demo("--frames-count 4 --out " + kDir + "/warm"));  // Java classes and GL helper made once
  std::vector<std::string> commands, names;
  for (const Sweep& s : sweeps)
    for (const Log& l : s.logs) {
      char a[512];
      std::snprintf(a, sizeof a, "--engine 2 --frames-count %d --step %g --pitch %g --scene %s %s --out %s/run%zu",
                    frames, step, s.pitch, scene(s.scene).c_str(), l.options, kDir.c_str(), commands.size());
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
    const int slack = std::max(exact.width * 3 / 100, 32);
    for (size_t k = first + 1; k < i; ++k) {
      const Outcome o = outcome(runs[k].out);
      const std::string& what = names[k];
      EXPECT_GE(o.shots, exact.shots - 1) << what << "\n" << runs[k].out;
      const Log& l = s.logs[k - first];
      EXPECT_GE(o.width, exact.width - slack) << what << ": " << o.width << " against " << exact.width;
      EXPECT_LE(o.width, exact.width + slack + l.wider) << what << ": " << o.width << " against " << exact.width;
      EXPECT_GE(o.psnr, exact.psnr - l.below) << what << "\n" << runs[k].out;
      EXPECT_LE(o.spread, l.spread) << what << "\n" << runs[k].out;
      EXPECT_LT(o.tilt, l.tilt) << what << "\n" << runs[k].out;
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

TEST(DemoSensorV2, NoisyLateAndSlowLogsKeepTheExactLogsPanorama) {
  TAV_NEED_DEMO();
  holdAgainstTheExactLog(sweeps, 40, 2.5);
}

// Short sweeps of 3.5-degree steps, where a shot taken a frame late shows in
// the width. Before, the sensor alone spaced the shots: a reading every second
// or third frame, or 0.3 degrees of noise, took them late (every third
// reading 1120 pixels wide against 1024 level, 1088 against 992 pitched), and
// a log one frame late came out tilted 1.38 degrees pitched. And before the
// readings' noise was told (eight readings), a shot at a repeated reading
// left its pitch and roll to the pictures, though its record is the
// pictures' motion from a reading a frame or two before: every third reading
// 31.9 against 34.0 dB level.
TEST(DemoSensorV2, ShortSweepsKeepTheExactLogsSpacing) {
  TAV_NEED_DEMO();
  const std::vector<Log> logs = {{"exact", ""},
                                 {"every 2", "--sensor-every 2"},
                                 {"every 3", "--sensor-every 3"},
                                 {"noise 0.3", "--sensor-noise 0.3"},
                                 {"lag 1", "--sensor-lag 1"}};
  holdAgainstTheExactLog({{"Path", 0, logs}, {"Path", 10, logs}}, 16, 3.5);
}

// 16 crops of 640 x 480, 40 pixels apart, of a flat photograph (the Path
// PPM) as JPEG frames, and two sensor logs turning at a steady rate: 3.3
// degrees a frame, about what the crops show, and four times as fast. The
// pictures decide: the fast log's panorama has the matching log's shots and
// width at least, and no more than the crops hold. (Before, the sensor alone
// spaced the shots and judged the speed: after 2 shots every frame was held
// back as moving, 896 pixels wide against 1024, with a success status.)
TEST(DemoSensorV2, ASensorThatDisagreesWithThePicturesDoesNotCutTheCaptureShort) {
  TAV_NEED_DEMO();
  FILE* f = std::fopen(TAV_BINARY_DIR "/scene_path.ppm", "rb");
  ASSERT_NE(f, nullptr);
  int w = 0, h = 0, maxv = 0;
  ASSERT_EQ(std::fscanf(f, "P6 %d %d %d", &w, &h, &maxv), 3);
  std::fgetc(f);
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  ASSERT_EQ(std::fread(rgb.data(), 1, rgb.size(), f), rgb.size());
  std::fclose(f);
  constexpr int kFrames = 16, kW = 640, kH = 480, kStep = 40;
  ASSERT_GE(w, 40 + (kFrames - 1) * kStep + kW);
  ASSERT_GE(h, kH);
  const std::string frames = kDir + "/crops";
  std::filesystem::remove_all(frames);
  std::filesystem::create_directories(frames);
  const int top = (h - kH) / 2;
  for (int i = 0; i < kFrames; ++i) {
    const std::string ppm = kDir + "/crop.ppm";
    FILE* o = std::fopen(ppm.c_str(), "wb");
    ASSERT_NE(o, nullptr);
    std::fprintf(o, "P6\n%d %d\n255\n", kW, kH);
    for (int y = 0; y < kH; ++y)
      std::fwrite(&rgb[(static_cast<size_t>(top + y) * w + 40 + i * kStep) * 3], 1, kW * 3, o);
    std::fclose(o);
    char jpg[64];
    std::snprintf(jpg, sizeof jpg, "/f%03d.jpg", i);
    ASSERT_EQ(run("cjpeg -quality 92 -outfile " + frames + jpg + " " + ppm).code, 0);
  }
  std::vector<std::string> commands;
  for (const double rate : {3.3, 13.2}) {
    const std::string log = kDir + "/turn" + std::to_string(static_cast<int>(rate)) + ".csv";
    FILE* o = std::fopen(log.c_str(), "w");
    ASSERT_NE(o, nullptr);
    std::fprintf(o, "index,yaw,pitch,roll\n");
    for (int i = 0; i < kFrames; ++i) std::fprintf(o, "%d,%g,0,0\n", i, -rate * i);
    std::fclose(o);
    commands.push_back(demo("--engine 2 --frames " + frames + " --sensors " + log + " --out " + log + ".out"));
  }
  const std::vector<Result> runs = demo_test::runAll(commands, 2);
  ASSERT_EQ(runs[0].code, 0) << runs[0].out;
  ASSERT_EQ(runs[1].code, 0) << runs[1].out;
  const Outcome matching = outcome(runs[0].out), fast = outcome(runs[1].out);
  ASSERT_GE(matching.shots, 3) << runs[0].out;
  EXPECT_GE(fast.shots, matching.shots) << runs[1].out;
  EXPECT_GE(fast.width * 100, matching.width * 97) << runs[1].out;
  EXPECT_LE(fast.width, (kFrames - 1) * kStep + kW) << runs[1].out;
}

}  // namespace
