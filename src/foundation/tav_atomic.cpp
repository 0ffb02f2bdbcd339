/*
 * Gives 32-bit integers and pointers atomic reads, writes, exchanges and, for the integers,
 * arithmetic on top of the __atomic builtins. Additions and subtractions funnel into two helpers,
 * one handing back the value before the change and the other the value after it; the rest call a
 * builtin directly. Words are storage owned by the caller, and construction leaves them untouched,
 * so init or set has to write a value before the first read.
 */
#include "foundation/tav_atomic.h"

namespace {

// Arithmetic runs on the unsigned view of the word so that wrap-around is
// defined; signed and unsigned views of one object may alias.
inline uint32_t* bits(tav_AtomicInt32* w) { return reinterpret_cast<uint32_t*>(&w->value); }
// Brings a wrapped result back to the signed view, so 0xFFFFFFFF becomes -1.
inline int32_t asSigned(uint32_t v) { return static_cast<int32_t>(v); }
// Plain stores and loads are fenced on both sides so that they order the
// surrounding ordinary accesses too. ThreadSanitizer does not model fences;
// the sequentially consistent accesses alone are what it checks.
#if defined(__SANITIZE_THREAD__)
inline void fullBarrier() {}
#else
inline void fullBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
#endif

// Returns the value from before the addition; the 0 given for a null word looks the same as a word
// that held 0.
int32_t fetchAdd(tav_AtomicInt32* w, uint32_t delta) {
  return w ? asSigned(__atomic_fetch_add(bits(w), delta, __ATOMIC_SEQ_CST)) : 0;
}
int32_t addFetch(tav_AtomicInt32* w, uint32_t delta) {
  return w ? asSigned(__atomic_add_fetch(bits(w), delta, __ATOMIC_SEQ_CST)) : 0;
}

}  // namespace

extern "C" {

uint32_t tav_AtomicInt32_getBufferSize(void) { return 0; }
uint32_t tav_construct_AtomicInt32(tav_AtomicInt32*) { return TAV_OK; }
uint32_t tav_destruct_AtomicInt32(tav_AtomicInt32*) { return TAV_OK; }

uint32_t tav_AtomicInt32_init(tav_AtomicInt32* word, int32_t value) {
  if (!word) return TAV_E_INVALID_ARG;
  tav_AtomicInt32_set(word, value);
  return TAV_OK;
}

void tav_AtomicInt32_set(tav_AtomicInt32* word, int32_t value) {
  if (!word) return;
  fullBarrier();
  __atomic_store_n(&word->value, value, __ATOMIC_SEQ_CST);
  fullBarrier();
}

int32_t tav_AtomicInt32_get(tav_AtomicInt32* word) {
  if (!word) return 0;
  // No fence follows the load: its own ordering includes acquire, which keeps later accesses
  // behind it.
  fullBarrier();
  return __atomic_load_n(&word->value, __ATOMIC_SEQ_CST);
}

uint32_t tav_AtomicInt32_compareAndSet(tav_AtomicInt32* word, int32_t expected, int32_t desired) {
  if (!word) return 0;
  // A failed exchange writes the value it found into expected, which is this function's own copy,
  // so the caller must read the word again before retrying. The false argument asks for the strong
  // form, which does not fail while the values match.
  return __atomic_compare_exchange_n(&word->value, &expected, desired, false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST)
             ? 1u
             : 0u;
}

int32_t tav_AtomicInt32_getAndSet(tav_AtomicInt32* word, int32_t value) {
  return word ? __atomic_exchange_n(&word->value, value, __ATOMIC_SEQ_CST) : 0;
}
int32_t tav_AtomicInt32_getAndIncrement(tav_AtomicInt32* word) { return fetchAdd(word, 1u); }
// Adding 0xFFFFFFFF modulo 2^32 subtracts 1: a word of 5 becomes 4 and the call returns 5.
int32_t tav_AtomicInt32_getAndDecrement(tav_AtomicInt32* word) { return fetchAdd(word, 0xFFFFFFFFu); }
int32_t tav_AtomicInt32_getAndAdd(tav_AtomicInt32* word, int32_t delta) {
  return fetchAdd(word, static_cast<uint32_t>(delta));
}
int32_t tav_AtomicInt32_incrementAndGet(tav_AtomicInt32* word) { return addFetch(word, 1u); }
int32_t tav_AtomicInt32_decrementAndGet(tav_AtomicInt32* word) { return addFetch(word, 0xFFFFFFFFu); }
int32_t tav_AtomicInt32_addAndGet(tav_AtomicInt32* word, int32_t delta) {
  // A negative delta relies on the same wrap: -3 turns into 0xFFFFFFFD, so 10 becomes 7 and 7 is
  // returned.
  return addFetch(word, static_cast<uint32_t>(delta));
}

uint32_t tav_AtomicPtr_getBufferSize(void) { return 0; }
uint32_t tav_construct_AtomicPtr(tav_AtomicPtr*) { return TAV_OK; }
uint32_t tav_destruct_AtomicPtr(tav_AtomicPtr*) { return TAV_OK; }

uint32_t tav_AtomicPtr_init(tav_AtomicPtr* word, void* value) {
  if (!word) return TAV_E_INVALID_ARG;
  tav_AtomicPtr_set(word, value);
  return TAV_OK;
}

void tav_AtomicPtr_set(tav_AtomicPtr* word, void* value) {
  if (!word) return;
  fullBarrier();
  __atomic_store_n(&word->value, value, __ATOMIC_SEQ_CST);
  fullBarrier();
}

void* tav_AtomicPtr_get(tav_AtomicPtr* word) {
  if (!word) return nullptr;
  fullBarrier();
  return __atomic_load_n(&word->value, __ATOMIC_SEQ_CST);
}

uint32_t tav_AtomicPtr_compareAndSet(tav_AtomicPtr* word, void* expected, void* desired) {
  if (!word) return 0;
  return __atomic_compare_exchange_n(&word->value, &expected, desired, false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST)
             ? 1u
             : 0u;
}

void* tav_AtomicPtr_getAndSet(tav_AtomicPtr* word, void* value) {
  return word ? __atomic_exchange_n(&word->value, value, __ATOMIC_SEQ_CST) : nullptr;
}

}  // extern "C"
