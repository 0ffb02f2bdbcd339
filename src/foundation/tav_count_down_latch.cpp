/*
 * Holds threads back until a counter reaches 0, by pairing an atomic count with a lock and a
 * condition bound to that lock. Counting down works on the atomic word without the lock, and the
 * call that brings it to 0 then takes the lock to wake all waiters. Waiters test the count under
 * the lock, sleep on the condition and test again after a wake-up. Since the condition points at
 * the lock inside the latch, an initialised latch must not be moved.
 */
#include "foundation/tav_count_down_latch.h"

#include "foundation/tav_memory.h"

namespace {

// Waits until the count is 0; timed when ms >= 0 (each wait bounded by ms).
uint32_t awaitZero(tav_CountDownLatch* latch, bool timed, int32_t ms) {
  if (!latch) return TAV_E_INVALID_ARG;
  for (;;) {
    uint32_t st = tav_Lock_lock(&latch->lock);
    if (st != TAV_OK) return st;
    // Testing under the lock closes the gap before the wait: the broadcast needs the lock too, so
    // it comes either before this test, which then sees 0, or once the waiter is asleep.
    if (tav_AtomicInt32_get(&latch->count) < 1) return tav_Lock_unlock(&latch->lock);
    st = timed ? tav_Condition_awaitMillis(&latch->condition, ms) : tav_Condition_await(&latch->condition);
    if (st != TAV_OK) {
      if (st == TAV_TIMED_OUT && tav_AtomicInt32_get(&latch->count) < 1) st = TAV_OK;  // opened meanwhile
      return st | tav_Lock_unlock(&latch->lock);
    }
    st = tav_Lock_unlock(&latch->lock);
    if (st != TAV_OK) return st;
  }
}

}  // namespace

extern "C" {

uint32_t tav_CountDownLatch_getBufferSize(void) {
  return tav_AtomicInt32_getBufferSize() + tav_Lock_getBufferSize(TAV_LOCK_REENTRANT) +
         tav_Condition_getBufferSize();
}

uint32_t tav_construct_CountDownLatch(tav_CountDownLatch* latch, tav_Environment* heap) {
  if (!latch) return TAV_E_INVALID_ARG;
  tav_custom_memset(latch, 0, sizeof *latch);
  latch->heap = heap;
  uint32_t st = tav_construct_AtomicInt32(&latch->count);
  if (st == TAV_OK) st = tav_construct_Lock(&latch->lock, heap);
  if (st == TAV_OK) st = tav_construct_Condition(&latch->condition, heap);
  return st;
}

uint32_t tav_destruct_CountDownLatch(tav_CountDownLatch* latch) {
  if (!latch) return TAV_E_INVALID_ARG;
  uint32_t st = tav_destruct_AtomicInt32(&latch->count);
  // The condition goes before the lock it is bound to, and a failure stops the sequence.
  if (st == TAV_OK) st = tav_destruct_Condition(&latch->condition);
  if (st == TAV_OK) st = tav_destruct_Lock(&latch->lock);
  return st;
}

uint32_t tav_CountDownLatch_init(tav_CountDownLatch* latch, int32_t count) {
  if (!latch || count < 0) return TAV_E_INVALID_ARG;
  tav_Environment* heap = latch->heap;
  uint32_t st = tav_destruct_CountDownLatch(latch);
  if (st != TAV_OK) return st;
  st = tav_construct_CountDownLatch(latch, heap);
  if (st != TAV_OK) return st;
  tav_AtomicInt32_init(&latch->count, count);
  st = tav_Lock_init(&latch->lock, TAV_LOCK_REENTRANT);
  if (st != TAV_OK) return st;
  return tav_Condition_init(&latch->condition, &latch->lock);
}

uint32_t tav_CountDownLatch_await(tav_CountDownLatch* latch) { return awaitZero(latch, false, 0); }

uint32_t tav_CountDownLatch_awaitMillis(tav_CountDownLatch* latch, int32_t ms) {
  return awaitZero(latch, true, ms);
}

uint32_t tav_CountDownLatch_countDown(tav_CountDownLatch* latch) {
  if (!latch) return TAV_E_INVALID_ARG;
  // Decrement only a positive count, so that racing calls never take it below 0.
  int32_t c = tav_AtomicInt32_get(&latch->count);
  do {
    if (c < 1) return TAV_OK;
  } while (!__atomic_compare_exchange_n(&latch->count.value, &c, c - 1, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST));
  // A successful exchange leaves c at the value before the decrement. With a count of 2 and two
  // racing calls, one moves 2 to 1 and returns here; the other fails, reloads c as 1, moves it to
  // 0 and goes on to broadcast.
  if (c != 1) return TAV_OK;
  uint32_t st = tav_Lock_lock(&latch->lock);
  if (st != TAV_OK) return st;
  st = tav_Condition_signalAll(&latch->condition);
  return st | tav_Lock_unlock(&latch->lock);
}

uint32_t tav_CountDownLatch_getCount(tav_CountDownLatch* latch, int32_t* count) {
  if (!latch || !count) return TAV_E_INVALID_ARG;
  *count = tav_AtomicInt32_get(&latch->count);
  return TAV_OK;
}

}  // extern "C"
