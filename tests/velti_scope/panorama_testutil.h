// Helpers of the panorama object's tests: an arena with guard bytes after
// its buffer, a scripted motion engine (a table filling the 19 engine slots
// that replays given motions, verdicts and status words frame by frame), a
// panorama object driven by it, and frames.
#pragma once
#include <cstdint>
#include <vector>

#include "velti_scope/tav_panorama4.h"

namespace ptest {

constexpr int32_t kW = 160, kH = 120;
constexpr uint32_t kFormat = 26;  // YUV 4:2:0 semi-planar
constexpr double kAov = 60.0;

// One frame of the script.
struct Step {
  tav_Mvec8Real motion;
  int32_t decision = 1;
  uint32_t engineStatus = 0;
  int32_t refine = 0;  // added to the refinement generation
};

// The script the engine replays (the last step repeats). The scripted
// engine registers as engine version 2.
struct Script {
  std::vector<Step> steps;
  int32_t detects = 0;
  int32_t ends = 0;
};
void useScript(Script* script);
// Version 2 of the engine as a test wants it: a stand-in (null: none, so
// that init answers 0x80000010), or the library's own again.
void useVersion2(const tav_Panorama4EngineVersion* v);
void useRealVersion2();

tav_Mvec8Real rotation(double yaw, double pitch = 0, double roll = 0, int32_t w = kW, int32_t h = kH,
                       double aov = kAov);

struct Arena {
  explicit Arena(uint32_t bytes = 32u << 20);
  ~Arena();
  bool guardIntact() const;
  tav_Environment env;
  std::vector<uint8_t> buffer;  // the arena's bytes, then 64 guard bytes
  uint32_t size;
};

// A frame of smooth pixels in caller memory.
struct Frame {
  Frame(Arena& a, uint32_t seed, int32_t w = kW, int32_t h = kH);
  std::vector<uint8_t> pixels;
  tav_Image image;
};

// A panorama object on the scripted engine, set up by init.
struct Pano {
  explicit Pano(Arena& a, Script& s, bool doInit = true);
  ~Pano();
  uint32_t init();
  // Feeds one frame with the given id argument; returns the status.
  uint32_t add(Frame& f, int32_t* id);
  int32_t shots() const { return obj.imageIdList.size; }
  int32_t idAt(int32_t k) const { return static_cast<const int32_t*>(obj.imageIdList.data)[k]; }
  int32_t stateAt(int32_t k) const { return static_cast<const int32_t*>(obj.imageStateList.data)[k]; }
  int32_t useAt(int32_t k) const { return static_cast<const int32_t*>(obj.imageUseList.data)[k]; }
  bool listsEqual() const;
  Arena& arena;
  Script& script;
  tav_Panorama4 obj;
};

}  // namespace ptest
