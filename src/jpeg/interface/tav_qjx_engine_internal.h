// Shared pieces of the JPEG engine interface: the context behind a handle,
// Q15 helpers, the reset, and opening and closing the input.
#pragma once
#include <cstdint>

#include "jpeg/interface/tav_qjx_engine.h"
#include "jpeg/interface/tav_qjx_engine_states.h"

namespace tav_qjx_engine {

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
