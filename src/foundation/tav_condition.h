// A condition variable bound to a reentrant tav_Lock: it waits with that
// lock's mutex, which the caller holds around every wait. A record that was
// only constructed accepts every operation as a no-op returning 0.
#pragma once
#include <cstdint>
#include "foundation/tav_heap2.h"
#include "foundation/tav_lock.h"

extern "C" {

struct tav_Condition {
  tav_Environment* heap;
  void* impl;  // the system condition's arena block
  tav_Lock* lock;
  uint32_t (*await)(tav_Condition* condition);
  uint32_t (*awaitMillis)(tav_Condition* condition, uint32_t ms);
  uint32_t (*signal)(tav_Condition* condition);
  uint32_t (*signalAll)(tav_Condition* condition);
  uint32_t (*destroy)(tav_Condition* condition);
};

uint32_t tav_Condition_getBufferSize(void);  // 48
uint32_t tav_ConditionImpl_getBufferSize(void);

uint32_t tav_construct_Condition(tav_Condition* condition, tav_Environment* heap);
uint32_t tav_destruct_Condition(tav_Condition* condition);
uint32_t tav_Condition_init(tav_Condition* condition, tav_Lock* lock);
uint32_t tav_Condition_await(tav_Condition* condition);
// Waits at most ms milliseconds (negative: 0). 0 when woken, TAV_TIMED_OUT
// when the deadline passed.
uint32_t tav_Condition_awaitMillis(tav_Condition* condition, int32_t ms);
uint32_t tav_Condition_signal(tav_Condition* condition);
uint32_t tav_Condition_signalAll(tav_Condition* condition);

uint32_t tav_ConditionImpl_init(tav_Condition* condition, tav_Lock* lock);
uint32_t tav_ConditionImpl_await(tav_Condition* condition);
uint32_t tav_ConditionImpl_awaitMillis(tav_Condition* condition, uint32_t ms);
uint32_t tav_ConditionImpl_signal(tav_Condition* condition);
uint32_t tav_ConditionImpl_signalAll(tav_Condition* condition);
uint32_t tav_ConditionImpl_destroy(tav_Condition* condition);

}  // extern "C"
