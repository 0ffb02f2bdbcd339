// Helpers of the motion engine tests: an arena, an engine of version 1
// behind its dispatcher with task and result queues, a stand-in for the
// owner's worker that runs queued engine tasks at once and hands their
// results back, textured frames, and keyframes placed by hand.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/tav_linked_blocking_queue.h"
#include "velti_scope/engine/tav_panorama4_engine.h"
#include "velti_scope/engine/v1/tav_panorama4_engine_v1.h"
#include "velti_scope/engine/v2/tav_panorama4_engine_v2.h"

namespace engine_test {

constexpr int32_t kW = 640, kH = 480;

struct Arena {
  explicit Arena(uint32_t bytes = 96u << 20);
  ~Arena();
  tav_Environment env;
  std::vector<uint8_t> buffer;
};

// Takes every block the arena still has; gives them back on destruction.
struct Hog {
  explicit Hog(Arena& a);
  ~Hog();
  Arena& arena;
  std::vector<void*> blocks;
};

// An engine of version 1 (or 2) set up for kW x kH (or the given size) with
// a task queue of capacity 100. Options are written before init; the speed
// thresholds are out of reach.
struct Engine {
  Engine(Arena& a, double aov, int32_t gridKind = 0, int32_t width = kW, int32_t height = kH, uint32_t version = 1);
  ~Engine();
  tav_Panorama4EngineV1* v1() const { return static_cast<tav_Panorama4EngineV1*>(dispatcher.impl); }
  tav_Panorama4EngineV2* v2() const { return static_cast<tav_Panorama4EngineV2*>(dispatcher.impl); }
  tav_Panorama4EngineParam& param() { return dispatcher.param; }
  // Runs every queued task and hands the results back; counts them.
  uint32_t drain();
  // Takes the queued messages without running them.
  std::vector<tav_Panorama4MTTask*> takeTasks();
  Arena& arena;
  tav_Panorama4Engine dispatcher;
  tav_LinkedBlockingQueue tasks;
  uint32_t initStatus;
  int32_t matchesRun = 0, matchResults = 0, solvesRun = 0, solvesDropped = 0;
};

// A textured NV12 frame (hash noise smoothed a little) and its image.
struct Frame {
  Frame(Arena& a, uint32_t seed, int32_t width = kW, int32_t height = kH);
  ~Frame();
  std::vector<uint8_t> bytes;
  tav_Image image;
};

// Homography of the rotation Rz(roll) Rx(pitch) Ry(yaw) (radians).
tav_Mvec8Real rotationMotion(double yaw, double pitch, double roll, double aov, int32_t width = kW,
                             int32_t height = kH);
// Appends a keyframe with a motion and a copy of keyframe 0's feature data,
// linked to keyframe `previous` (or not when negative); it becomes current.
void addKeyframe(Engine& e, const tav_Mvec8Real& motion, int32_t previous);
// Sets relative and base motions so that the output motion is m.
void setOutput(Engine& e, const tav_Mvec8Real& m);

}  // namespace engine_test
