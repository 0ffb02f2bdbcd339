/*
 * Wraps a pthread condition variable in a record whose function pointers are filled in only once
 * the system object exists. The public calls check for a null record and then go through those
 * pointers, taking a missing one as success. Initialisation binds the condition to a lock by
 * pointer, so that lock must stay in place while the condition is in use. System calls are made
 * through the table from tav_ThreadSys_get, and their failures come back as TAV_E_SYSTEM.
 */
#include "foundation/tav_condition.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>

#include "foundation/tav_memory.h"
#include "foundation/tav_thread_sys.h"

namespace {

constexpr uint32_t kCondBytes = sizeof(pthread_cond_t) > 48 ? sizeof(pthread_cond_t) : 48;

inline pthread_cond_t* condOf(tav_Condition* c) { return static_cast<pthread_cond_t*>(c->impl); }
// The bound lock's mutex; null when that lock is not a set-up reentrant lock
// (a spin word is no mutex), and the wait then fails instead of crashing.
inline pthread_mutex_t* mutexOf(tav_Condition* c) {
  // The lock's own function pointer tells its kind, so it is compared before impl is read as a
  // mutex.
  if (c->lock->lock != tav_ReentrantLockImpl_lock) return nullptr;
  return static_cast<pthread_mutex_t*>(c->lock->impl.mutex);
}

}  // namespace

extern "C" {

uint32_t tav_Condition_getBufferSize(void) { return tav_ConditionImpl_getBufferSize(); }
uint32_t tav_ConditionImpl_getBufferSize(void) { return 48; }

uint32_t tav_construct_Condition(tav_Condition* condition, tav_Environment* heap) {
  if (!condition) return TAV_E_INVALID_ARG;
  tav_custom_memset(condition, 0, sizeof *condition);
  condition->heap = heap;
  return TAV_OK;
}

uint32_t tav_destruct_Condition(tav_Condition* condition) {
  if (!condition) return TAV_E_INVALID_ARG;
  // A failure returns before the record is zeroed, so the pointer to the system condition is not
  // lost.
  if (condition->destroy) {
    uint32_t st = condition->destroy(condition);
    if (st != TAV_OK) return st;
  }
  tav_custom_memset(condition, 0, sizeof *condition);
  return TAV_OK;
}

uint32_t tav_Condition_init(tav_Condition* condition, tav_Lock* lock) {
  if (!condition || !lock) return TAV_E_INVALID_ARG;
  // Saved first because destruction zeroes the whole record, heap pointer included.
  tav_Environment* heap = condition->heap;
  uint32_t st = tav_destruct_Condition(condition);
  if (st != TAV_OK) return st;
  tav_construct_Condition(condition, heap);
  return tav_ConditionImpl_init(condition, lock);
}

uint32_t tav_Condition_await(tav_Condition* condition) {
  if (!condition) return TAV_E_INVALID_ARG;
  return condition->await ? condition->await(condition) : TAV_OK;
}
uint32_t tav_Condition_awaitMillis(tav_Condition* condition, int32_t ms) {
  if (!condition) return TAV_E_INVALID_ARG;
  // Clamped before the conversion, since -1 would turn into 4294967295 ms, a wait of over 49 days.
  return condition->awaitMillis ? condition->awaitMillis(condition, ms < 0 ? 0u : static_cast<uint32_t>(ms))
                                : TAV_OK;
}
uint32_t tav_Condition_signal(tav_Condition* condition) {
  if (!condition) return TAV_E_INVALID_ARG;
  return condition->signal ? condition->signal(condition) : TAV_OK;
}
uint32_t tav_Condition_signalAll(tav_Condition* condition) {
  if (!condition) return TAV_E_INVALID_ARG;
  return condition->signalAll ? condition->signalAll(condition) : TAV_OK;
}

uint32_t tav_ConditionImpl_init(tav_Condition* condition, tav_Lock* lock) {
  if (!condition || !lock) return TAV_E_INVALID_ARG;
  pthread_cond_t* c = static_cast<pthread_cond_t*>(tav_Heap2_malloc(condition->heap, kCondBytes));
  if (!c) return TAV_E_NO_MEMORY;
  // Nothing has been stored in the record yet, so a failure here leaves a freshly constructed one
  // as it was.
  if (tav_ThreadSys_get()->condInit(c) != 0) return TAV_E_SYSTEM | tav_Heap2_free(condition->heap, c);
  condition->impl = c;
  condition->lock = lock;
  condition->await = tav_ConditionImpl_await;
  condition->awaitMillis = tav_ConditionImpl_awaitMillis;
  condition->signal = tav_ConditionImpl_signal;
  condition->signalAll = tav_ConditionImpl_signalAll;
  condition->destroy = tav_ConditionImpl_destroy;
  return TAV_OK;
}

uint32_t tav_ConditionImpl_await(tav_Condition* condition) {
  pthread_mutex_t* m = mutexOf(condition);
  if (!m) return TAV_E_SYSTEM;
  // The wait gives up the mutex and takes it again before returning. POSIX allows a wake-up
  // without a signal, so callers must test their own state in a loop, as the latch does.
  return tav_ThreadSys_get()->condWait(condOf(condition), m) == 0 ? TAV_OK : TAV_E_SYSTEM;
}

uint32_t tav_ConditionImpl_awaitMillis(tav_Condition* condition, uint32_t ms) {
  pthread_mutex_t* m = mutexOf(condition);
  if (!m) return TAV_E_SYSTEM;
  const tav_ThreadSysCalls* sys = tav_ThreadSys_get();
  struct timespec deadline;
  // The timed wait takes an absolute time, so the interval is added to the current one.
  if (sys->clockGettime(CLOCK_REALTIME, &deadline) != 0) return TAV_E_SYSTEM;
  // Both parts stay below 2e9, so the sum fits a long on every target.
  long nsec = deadline.tv_nsec + static_cast<long>(ms % 1000u) * 1000000L;
  // From 100 s and 700000000 ns, 2500 ms gives nsec = 1200000000 and so a deadline of 103 s and
  // 200000000 ns.
  deadline.tv_sec += static_cast<time_t>(ms / 1000u) + static_cast<time_t>(nsec / 1000000000L);
  deadline.tv_nsec = nsec % 1000000000L;
  int rc = sys->condTimedwait(condOf(condition), m, &deadline);
  if (rc == 0) return TAV_OK;
  return rc == ETIMEDOUT ? TAV_TIMED_OUT : TAV_E_SYSTEM;
}

uint32_t tav_ConditionImpl_signal(tav_Condition* condition) {
  return tav_ThreadSys_get()->condSignal(condOf(condition)) == 0 ? TAV_OK : TAV_E_SYSTEM;
}

uint32_t tav_ConditionImpl_signalAll(tav_Condition* condition) {
  return tav_ThreadSys_get()->condBroadcast(condOf(condition)) == 0 ? TAV_OK : TAV_E_SYSTEM;
}

uint32_t tav_ConditionImpl_destroy(tav_Condition* condition) {
  pthread_cond_t* c = condOf(condition);
  if (!c) return TAV_OK;
  // The block is kept when the system refuses to destroy the condition, because freeing it would
  // take the memory from under an object that still exists.
  if (tav_ThreadSys_get()->condDestroy(c) != 0) return TAV_E_SYSTEM;
  uint32_t st = tav_Heap2_free(condition->heap, c);
  if (st == TAV_OK) condition->impl = nullptr;
  return st;
}

}  // extern "C"
