// The photo-scene sweep shared by the motion engine scene tests: captures
// rendered from a real photograph by a virtual camera on a known path (a
// full turn of yaw with a small pitch and roll wobble, a little noise and a
// slow exposure drift), engine version 1 run over it, and the figures that
// compare engine motions with the truth.
#pragma once
#include <vector>

#include "support/photo_scene.h"
#include "velti_scope/engine/engine_testutil.h"

namespace engine_scene {

using tav_test::Mat3;

constexpr double kAov = 60.0;

// The turn goes in 12 legs of 30 degrees; after each leg the camera holds
// still for a few frames, as a user does between shots. Sanitizer builds and
// the emulated ARM64 build take bigger steps.
constexpr int kLegs = 12;
#if defined(__SANITIZE_ADDRESS__) || defined(__aarch64__)
constexpr int kMoving = 10;
#else
constexpr int kMoving = 15;
#endif
constexpr int kStill = 4;
constexpr int kLast = kLegs * (kMoving + kStill);  // the last frame, back at the start

struct Pose {
  double yaw, pitch, roll;  // radians
};

// Share of the turn done at frame i.
double progress(int i);
Pose poseAt(int i);
Mat3 truthRotation(int i);
// Frame i of the sweep (NV12) seen by a camera of the diagonal angle of view
// aovDeg.
std::vector<uint8_t> renderFrame(int i, double aovDeg = kAov);
// The sweep: frames 0 .. kLast, NV12.
const std::vector<std::vector<uint8_t>>& sweep();

// The rotation of an engine motion (first frame to frame).
Mat3 rotationOf(const tav_Mvec8Real& m, double aov);
// Yaw, pitch and roll (degrees) of D = Rz(roll) Rx(pitch) Ry(yaw).
void anglesOf(const Mat3& d, double* yaw, double* pitch, double* roll);

// Frame-to-frame rotation error (degrees) over the moving frames.
struct ErrorFigures {
  int count = 0;
  double median = 0, p95 = 0, max = 0;
};
ErrorFigures frameToFrame(const std::vector<Mat3>& estimates);

struct Drift {
  double total = 0, yaw = 0, pitch = 0, roll = 0;  // worst over the keyframes, degrees
};
// How far keyframes have drifted: errors are estimate x truth^T.
Drift keyframeDrift(const std::vector<Mat3>& errors);
// estimate x truth^T of a keyframe made at frame i.
Mat3 keyframeError(const Mat3& estimate, int i);

// Engine version 1 over the sweep.
struct Options {
  double aov = kAov;    // the angle of view the engine is told
  bool worker = false;  // run loop-closure and solve tasks
  bool sensor = false;  // give the true rotation as sensor matrices of slots 0 and 1
  bool calibrate = false;
};

struct SweepRun {
  std::vector<Mat3> estimates;       // per frame, first frame to frame
  std::vector<Mat3> keyframeErrors;  // per keyframe at the end, estimate x truth^T
  int keyframes = 0, matches = 0, matchResults = 0, solves = 0, dropped = 0, refinements = 0, failures = 0;
  double finalAov = 0;
};

void giveSensor(engine_test::Engine& e, int i);
SweepRun runSweep(const Options& o);

}  // namespace engine_scene
