// Little-endian byte access of the soft gyro's packed records.
#pragma once
#include <cstdint>

// Moves words to and from bytes by shifts, so the packed layout depends on neither the host's byte
// order nor pointer alignment.
static inline void tav_sgPut16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
static inline void tav_sgPut32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
static inline uint32_t tav_sgGet16(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
static inline uint32_t tav_sgGet32(const uint8_t* p) {
  // Widening before the shift keeps a top byte of 128 or more out of the sign bit.
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
