// Helpers shared by the projector sources (not part of the interface).
#pragma once
#include <cstdint>

#include "velti_scope/projection/tav_panorama4_projectors.h"

namespace tav_projection {

// Truncating 32-bit division where a divisor of 0 gives 0 (and -2^31 / -1
// wraps to -2^31).
inline int32_t div0(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return (int32_t)(0u - (uint32_t)a);
  return a / b;
}

inline uint32_t uabs(int32_t v) { return v < 0 ? 0u - (uint32_t)v : (uint32_t)v; }

}  // namespace tav_projection
