// A count-down latch: waiters block until the count has gone down to 0.
#pragma once
#include <cstdint>
#include "foundation/tav_atomic.h"
#include "foundation/tav_condition.h"
#include "foundation/tav_heap2.h"
#include "foundation/tav_lock.h"

extern "C" {

struct tav_CountDownLatch {
  tav_Environment* heap;
  tav_AtomicInt32 count;
  tav_Lock lock;
  tav_Condition condition;
};

uint32_t tav_CountDownLatch_getBufferSize(void);  // 88: one mutex and one condition

uint32_t tav_construct_CountDownLatch(tav_CountDownLatch* latch, tav_Environment* heap);
uint32_t tav_destruct_CountDownLatch(tav_CountDownLatch* latch);
// Re-creates the latch with the count (at least 0).
uint32_t tav_CountDownLatch_init(tav_CountDownLatch* latch, int32_t count);
uint32_t tav_CountDownLatch_await(tav_CountDownLatch* latch);
// Each wait is bounded by ms; TAV_TIMED_OUT when one runs out.
uint32_t tav_CountDownLatch_awaitMillis(tav_CountDownLatch* latch, int32_t ms);
uint32_t tav_CountDownLatch_countDown(tav_CountDownLatch* latch);
uint32_t tav_CountDownLatch_getCount(tav_CountDownLatch* latch, int32_t* count);

}  // extern "C"
