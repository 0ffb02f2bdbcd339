// Shared pieces of the JPEG engine interface: the states each call admits, the
// modes, and the per-mode work behind start, process and stop.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "jpeg/interface/tav_qjx_engine.h"

namespace tav_qjx_engine {

constexpr uint32_t bit(int state) { return 1u << state; }
constexpr uint32_t range(int first, int last) {
  uint32_t m = 0;
  for (int s = first; s <= last; ++s) m |= bit(s);
  return m;
}

// States in which each group of calls is admitted.
enum : uint32_t {
  kBeforeStart = bit(1) | bit(2),
  // Parameters that a started decode still takes before its first step.
  kNotRunning = range(1, 20) & ~(bit(4) | bit(5) | bit(7) | bit(8) | bit(10) | bit(11) | bit(19) | bit(20)),
  // Outputs, maps and encode parameters: an encode, re-encode or transform
  // has opened its output and begun its encoder at start, so only a decode
  // start (state 3, whose output image is set once the size is known) still
  // takes them.
  kOutputChange = bit(1) | bit(2) | bit(3),
  kStartStates = bit(2),
  kProcessStates = bit(3) | bit(4) | bit(6) | bit(7) | bit(9) | bit(10) | bit(18) | bit(19),
  kStopStates = range(3, 20),
  kImageSizeStates = bit(3) | bit(4) | bit(5) | bit(9) | bit(10) | bit(11),
  kDecodeStates = bit(3) | bit(4) | bit(5),
  kOutputSizeStates = bit(8) | bit(11) | bit(20),
  kOutputMapSizeStates = bit(8),
  kModeChosen = bit(2),
  kDecodeStarted = bit(3),
};

inline bool admits(uint32_t states, int32_t state) {
  return state >= 0 && state < 32 && (states & (1u << state)) != 0;
}

inline bool oneOf(uint32_t mode, std::initializer_list<uint32_t> modes) {
  for (uint32_t m : modes)
    if (m == mode) return true;
  return false;
}

inline bool isDecodeMode(uint32_t m) { return oneOf(m, {1, 4, 64, 256}); }
inline bool isMapDecodeMode(uint32_t m) { return m == 4 || m == 256; }
// The modes that read their input through an index: the two map decodes and
// the re-encode with maps.
inline bool usesInputMap(uint32_t m) { return isMapDecodeMode(m) || m == 32; }

// The context behind a handle address; null for a null address or handle.
inline JpegEngineContext *contextOf(tavrel_JpegEngineHandle *handle) {
  return handle == nullptr ? nullptr : *handle;
}

// Q15 helpers.
// Whether buffers of `bytes` in all fit the context's memory budget.
inline bool withinBudget(const JpegEngineContext *c, int64_t bytes) { return bytes <= c->memoryBudget; }

// Bytes of the drawer's strip (40 rows of the widest pixel) over a width.
inline int64_t drawerStripBytes(int64_t width) { return width * 40 * 4; }

inline int64_t mulQ15r(int64_t a, int64_t b) { return (a * b + 16384) >> 15; }
inline int64_t divRound(int64_t a, int64_t b) { return b == 0 ? 0 : (a + b / 2) / b; }
inline int32_t saturate32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

// Re-applies the values every stop returns to.
void reset(JpegEngineContext *c);
// Opening and closing the input of a decode.
tav_qjx_Status openInput(JpegEngineContext *c);
tav_qjx_Status closeInput(JpegEngineContext *c);
tav_qjx_Status closeOutput(JpegEngineContext *c);

// One decode step (state 3 or 4): 1 while work remains, 0 when done.
tav_qjx_Status decodeStep(JpegEngineContext *c);

}  // namespace tav_qjx_engine
