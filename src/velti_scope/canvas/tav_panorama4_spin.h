// Spin locks of the canvas: compare-and-swap 0 -> 1 to take, 1 -> 0 to give
// back, sequentially consistent.
#pragma once
#include "foundation/tav_atomic.h"

static inline void tav_p4_spinLock(tav_AtomicInt32* word) {
  while (!tav_AtomicInt32_compareAndSet(word, 0, 1)) {
  }
}
static inline void tav_p4_spinUnlock(tav_AtomicInt32* word) {
  while (!tav_AtomicInt32_compareAndSet(word, 1, 0)) {
  }
}

static inline int32_t tav_p4_add32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
