// Motion engine version 2. The rotation of every frame comes from the
// device's rotation sensor: the motion of a frame is the homography of the
// rotation between its sensor matrix and the first frame's. A soft gyro
// tracks each frame against a base image so that an image-derived rotation
// can be handed on with every keyframe. Keyframes (shots) are chosen by
// spacing or by a grid of targets, and each is queued to a background
// engine (tav_Panorama4Engine2) that matches keyframes with each other on
// its own thread and, at the end of the capture, refines all keyframe
// rotations and the angle of view jointly.
#pragma once
#include <cstdint>

#include "foundation/tav_array_list.h"
#include "foundation/tav_atomic.h"
#include "foundation/tav_linked_blocking_queue.h"
#include "foundation/tav_thread.h"
#include "motion/tav_milsm.h"
#include "softgyro/tav_softgyro.h"
#include "velti_scope/engine/tav_panorama4_engine.h"

extern "C" {

// engineStatus bits written by this engine.
enum : uint32_t {
  TAV_P4V2_STATUS_ROLLED = 0x10u,             // the current roll exceeds 0.1 radians
  TAV_P4V2_STATUS_ROLL_POSITIVE = 0x20u,      // a grid shot is near but must be rolled (positive roll)
  TAV_P4V2_STATUS_ROLL_NEGATIVE = 0x40u,      // the same with a roll of 0 or less
  TAV_P4V2_STATUS_SHOT_TOO_FAST = 0x10000u,   // a keyframe was due while the sensor moved
  TAV_P4V2_STATUS_MOVING = 0x40000u,          // the sensor moves faster than movingThreshold
  TAV_P4V2_STATUS_FAR = 0x80000u,             // farther than engineRatio from every keyframe
};

// State bits of the background engine.
enum : int32_t {
  TAV_P4E2_RUNNING = 1,
  TAV_P4E2_ENABLED = 2,
  TAV_P4E2_IDLE = 4,
  TAV_P4E2_STOP = 8,
};

// Kinds of pair records.
enum : int32_t {
  TAV_P4E2_PAIR_MEASURED = 0,  // measured, or the sensor prediction of consecutive keyframes
  TAV_P4E2_PAIR_SENSOR = 1,    // the sensor prediction of keyframes that are not consecutive
  TAV_P4E2_PAIR_CHAINED = 3,   // chained at the end of the capture
};

// One relation between two keyframes.
struct tav_Panorama4E2Pair {
  int32_t first;   // the newer keyframe when the record was made
  int32_t second;  // the older keyframe
  double aov;
  tav_Mvec8Real motion;
  int32_t kind;
  int32_t stats[3];  // tracking statistics, for information
  double overlap;    // for information
  int32_t predicted;  // the motion is the sensor's prediction, no match of the pictures
};

// Five sensor records of one queued keyframe.
struct tav_Panorama4E2SensorBlock {
  tav_Mvec8Real record[5];
  int32_t repeated;  // the keyframe's matrices repeated an earlier frame's (a sensor slower than the camera)
  int32_t carried;   // its record is then the pictures' motion from a reading a frame or two before
  int32_t pictured;  // its record's heading follows the pictures (a drifting sensor's drift taken off)
  // The keyframe's rotation as the fresh readings of a noisy sensor place it,
  // its own and those of the frames after it carried back by the pictures'
  // track: their sum and count (0: none gathered).
  double readingSum[9];
  int32_t readingCount;
};

// A keyframe on its way to the worker.
struct tav_Panorama4E2Job {
  tav_Image frame;
  uint32_t keyframe;
  int32_t block;
  int32_t stamps[5];
  tav_Mvec8Real sensor[5];
};

struct tav_Panorama4Engine2 {
  tav_Environment* arena;
  int32_t width, height;
  double aov;
  tav_ArrayList sensorBlocks;    // tav_Panorama4E2SensorBlock per queued keyframe
  tav_ArrayList refined;         // tav_Mvec8Real per keyframe after the end
  // Per keyframe stores, indexed by keyframe: an arena block each, null for
  // a keyframe whose job was skipped or whose store failed.
  tav_ArrayList featureData;     // uint8_t*: tracking feature data
  tav_ArrayList pyramids;        // tav_Image*: levelNum images
  tav_ArrayList pairs;           // tav_Panorama4E2Pair
  tav_ArrayList descriptors;     // uint8_t*: descriptor set A, u32 size first
  tav_SoftGyro tracker;
  int32_t referenceSlot;  // 1
  int32_t stamps[5];
  tav_Mvec8Real sensor[5];
  int32_t sensorRepeated;  // the next keyframe's matrices repeat an earlier frame's
  double sensorNoise;      // the records' noise per angle (squared radians) as measured, < 0 while not told
  int32_t sensorCarried;   // the next keyframe's record is carried from a recent reading
  int32_t sensorPictured;  // the next keyframe's record has the sensor's drift taken off
  double sensorTilt[3];    // the sensor's frame against the camera's (rotation vector), found at the end
  double readingNoise;     // the raw readings' noise per angle (squared radians), < 0 while not told
  double aovSum, aovCount;
  int32_t ownSlot;   // 0
  int32_t keyframe;  // latest queued keyframe, -1 after init
  uint32_t fullTurn;
  tav_Panorama4EngineParam* param;
  tav_ArrayList pitches;  // double per keyframe, filled at the end
  double levelling[9];
  double solvedAov;
  tav_ArrayList prior;  // tav_Mvec8Real of the latest solve
  tav_AtomicInt32 lock;
  tav_AtomicInt32 state;
  int32_t pollMillis;  // 10
  tav_Thread thread;
  int32_t threadStarted;
  tav_LinkedBlockingQueue jobs;  // capacity 128
  int32_t levelNum;              // pyramid levels of the stored pyramids
};

// How the foreground engine places each frame between the sensor's readings:
// the pictures' step from frame to frame carries the estimate, and each new
// reading pulls it back by a share that follows the readings' own measured
// noise.
struct tav_Panorama4V2Estimate {
  tav_Mvec8Real track;       // the soft gyro's motion of the previous frame against its base image
  int32_t trackValid;        // 1 when track holds a successful track (or the base image itself)
  tav_Mvec8Real sensor;      // the previous frame's sensor motion
  tav_Mvec8Real reading;     // the sensor motion of the latest new reading
  int32_t sinceReading;      // frames since the latest new reading
  int32_t interval;          // frames between the last two new readings
  double headingRate;        // the sensor's change of heading per frame between them (radians)
  int32_t pictured;          // 1 while the pictures stepped every frame since the latest new reading
  double readAngles[3];      // the latest new reading's heading, pitch and roll in the level frame
  int32_t readValid;
  int32_t steps;             // steps from reading to reading, a frame apart, in a row
  double lastStep[3];        // the latest of them, per level angle
  double stepMean[3];        // their mean
  double stepProduct[3];     // the mean product of consecutive deviations from it
  double spread[3];          // the estimate's variance per level angle (squared radians)
  double variance;           // of the estimate (squared radians)
  tav_Mvec8Real past[4];     // the final motions of the latest frames, by frames & 3
  int32_t frames;            // frames placed after the first
  tav_Mvec8Real pictures[4]; // the pictures' own chain of the latest frames, by frames & 3
  tav_Mvec8Real pictureNow;  // ... and of this frame
  int32_t chained;           // 1 when this frame's pictureNow continues the chain
  double lagVector[4][3];    // per lag of 0 to 3 frames: the latest reading's difference from the chain
                             // that many frames before (rotation vector)
  int32_t lagValid[4];
  double scatter[4];         // mean squared change of that difference from reading to reading
  int32_t readings[4];       // changes averaged into scatter
  int32_t lag;               // the lag of the readings, where their scatter is the smallest
  int32_t lagUsed;           // the lag the latest new reading was compared at
  double innovation[3];      // the latest new reading's disagreement with the prediction (rotation vector)
  int32_t innovations;       // disagreements in a row so far
  double delta[3];           // its change from the reading before
  double noise;              // the readings' noise (squared radians): minus the mean product of consecutive changes
  double square;             // mean squared disagreement in the run
  int32_t disagreements;     // new readings in a row far from the pictures' prediction while the track held
  int32_t byPictures;        // 1 once the sensor steadily disagreed: the pictures place the frames
  int32_t shift[4];          // the last four centre shifts of the estimate from frame to frame
  int32_t replaced;          // 1 when this frame's estimate was placed anew (the pictures took over, a lag found)
  int32_t unread;            // 1 when the frame's motion is not its own reading (repeated, late or overruled)
  // The sensor's heading drift from the pictures: a least-squares fit of the
  // new readings' heading offsets from the pictures' chain over the frame
  // index and the chain's heading, since the chain or the lag last changed.
  double driftSums[10];      // count, sums of f, p, h, f f, p p, f p, f h, p h, h h
  double heading;            // the heading p the pictures' chain turned so far (radians)
  double driftRate;          // radians per frame once told, else 0
  double drift;              // radians taken off the readings' heading so far
  int32_t fromKeyframe;      // 1 while the soft gyro tracks against the latest keyframe's image
};

struct tav_Panorama4EngineV2 {
  tav_Panorama4EngineParam* param;
  tav_SoftGyro tracker;
  tav_ArrayList keyframes;  // tav_Mvec8Real per keyframe
  tav_Mvec8Real current;
  tav_Mvec8Real previousOutput;
  int32_t referenceKeyframe;
  int32_t frameCount;
  double sensorAov;
  int32_t imageShift[4];
  int32_t sensorShift[4];
  double previousSensor[5][9];
  double baseSensor[5][9];
  double* targetRotations;  // targetCount x 9
  tav_Mvec8Real* targetMotions;
  int32_t ownSlot;  // 0
  int32_t rotated;
  double levelling[9];
  double gravity[3];
  tav_Environment* arena;
  tav_Panorama4Engine2* background;
  tav_Mvec8Real baseAccumulation;
  int32_t bestTarget;  // kept from frame to frame; -1 before any target scored
  int32_t repeats;     // frames in a row whose sensor matrices repeat the previous frame's
  tav_Panorama4V2Estimate estimate;
};

extern const tav_Panorama4EngineVersion tav_Panorama4EngineV2_version;

// Version 2: record, lifecycle and shot grid.
uint32_t tav_construct_Panorama4EngineV2(tav_Panorama4EngineV2* e, tav_Environment* arena);
uint32_t tav_destruct_Panorama4EngineV2(tav_Panorama4EngineV2* e);
uint32_t tav_Panorama4EngineV2_memClear(tav_Panorama4EngineV2* e);
uint32_t tav_Panorama4EngineV2_init(tav_Panorama4EngineV2* e, tav_Panorama4EngineParam* param);
uint32_t tav_Panorama4EngineV2_end(tav_Panorama4EngineV2* e);
uint32_t tav_Panorama4EngineV2_getVelocity(tav_Panorama4EngineV2* e, int32_t* out);
uint32_t tav_Panorama4EngineV2_getSensorVelocity(tav_Panorama4EngineV2* e, int32_t* out);
uint32_t tav_Panorama4EngineV2_getSoftGyro(tav_Panorama4EngineV2* e, tav_SoftGyro** out);
uint32_t tav_Panorama4EngineV2_setSensorRotationMatrix(tav_Panorama4EngineV2* e, const double* rotation,
                                                       int32_t slot);
uint32_t tav_Panorama4EngineV2_calcSensorMvec(tav_Panorama4EngineV2* e, tav_Mvec8Real* out, int32_t slot,
                                              int32_t set);
int32_t tav_Panorama4EngineV2_calcCenterShift(const tav_Panorama4EngineParam* param, const tav_Mvec8Real* motion,
                                              const tav_Mvec8Real* previous);
// out := a x b for row-major 3x3 doubles; out distinct from a and b.
void tav_Panorama4EngineV2_multMatrix3(double* out, const double* a, const double* b);
uint32_t tav_Panorama4EngineV2_getGuideInfo(tav_Panorama4EngineV2* e, int32_t* rows, int32_t* pitches,
                                            int32_t* counts);
uint32_t tav_Panorama4EngineV2_getGuideRotationMatrix(tav_Panorama4EngineV2* e, int32_t* count, double* matrices,
                                                      int32_t max);
// Lays the normal or rotated grid of gridKind with a roll into fresh arrays.
uint32_t tav_Panorama4EngineV2_layGrid(tav_Panorama4EngineV2* e, int32_t rotated, double roll);

// Version 2: per-frame detection, keyframes and motions.
uint32_t tav_Panorama4EngineV2_detectMotion(tav_Panorama4EngineV2* e, const tav_Image* frame);
uint32_t tav_Panorama4EngineV2_addKeyframe(tav_Panorama4EngineV2* e, const tav_Image* frame,
                                           const tav_Mvec8Real* motion, int32_t previous);
uint32_t tav_Panorama4EngineV2_outputMvec(tav_Panorama4EngineV2* e, tav_Mvec8Real* out);
uint32_t tav_Panorama4EngineV2_getCurMotionId(tav_Panorama4EngineV2* e, tav_Panorama4MotionId* id);
uint32_t tav_Panorama4EngineV2_getMotion(tav_Panorama4EngineV2* e, tav_Mvec8Real* out,
                                         const tav_Panorama4MotionId* id);
int32_t tav_Panorama4EngineV2_keyframeCount(const tav_Panorama4EngineV2* e);

// Background engine: record, job queue and worker thread.
uint32_t tav_construct_Panorama4Engine2(tav_Panorama4Engine2* e, tav_Environment* arena);
uint32_t tav_destruct_Panorama4Engine2(tav_Panorama4Engine2* e);
uint32_t tav_Panorama4Engine2_memClear(tav_Panorama4Engine2* e);
uint32_t tav_Panorama4Engine2_init(tav_Panorama4Engine2* e, int32_t width, int32_t height, double aov);
uint32_t tav_Panorama4Engine2_stop(tav_Panorama4Engine2* e);
uint32_t tav_Panorama4Engine2_setSensorRotationMatrix(tav_Panorama4Engine2* e, int32_t slot, const double* rotation);
uint32_t tav_Panorama4Engine2_detectMotion(tav_Panorama4Engine2* e, const tav_Image* frame);
uint32_t tav_Panorama4Engine2_getMotion(tav_Panorama4Engine2* e, tav_Mvec8Real* out,
                                        const tav_Panorama4MotionId* id);
uint32_t tav_Panorama4Engine2_getCurMotionId(tav_Panorama4Engine2* e, tav_Panorama4MotionId* id);
uint32_t tav_Panorama4Engine2_getAOV(tav_Panorama4Engine2* e, double* out);
void* tav_Panorama4Engine2_workerMain(void* engine);

// Background engine: keyframe matching (worker thread).
uint32_t tav_Panorama4Engine2_processFrame(tav_Panorama4Engine2* e, const tav_Image* frame, int32_t n,
                                           const int32_t* stamps, const tav_Mvec8Real* sensor, int32_t block);

// Background engine: joint refinement at the end of the capture.
uint32_t tav_Panorama4Engine2_end(tav_Panorama4Engine2* e);
uint32_t tav_Panorama4Engine2_refine(tav_Panorama4Engine2* e, double* cost, const int32_t* flags, double A,
                                     double B);
uint32_t tav_Panorama4Engine2_addPairConstraints(tav_Panorama4Engine2* e, tav_MILsm* model, const int32_t* flags,
                                                 double* cost, int32_t normalise, int32_t n, int32_t flip, double A,
                                                 double B);
double tav_Panorama4Engine2_pairWeight(tav_Panorama4Engine2* e, int32_t i, int32_t j, int32_t kind, int32_t flag,
                                       int32_t recordKind, int32_t count);
uint32_t tav_Panorama4Engine2_addGridConstraints(tav_Panorama4Engine2* e, tav_MILsm* model, int32_t i, int32_t j,
                                                 const tav_Mvec8Real* M, double weight);
double tav_Panorama4Engine2_frameDistance(tav_Panorama4Engine2* e, const tav_Mvec8Real* M, const tav_Mvec8Real* D,
                                          double weight);

}  // extern "C"
