// 32-bit and pointer-sized atomic words. Every operation is sequentially
// consistent and a full barrier; 32-bit arithmetic wraps around.
#pragma once
#include <cstdint>
#include "foundation/tav_status.h"

extern "C" {

struct tav_AtomicInt32 {
  int32_t value;
};
struct tav_AtomicPtr {
  void* value;
};

uint32_t tav_AtomicInt32_getBufferSize(void);  // 0: the word lives in its owner
uint32_t tav_construct_AtomicInt32(tav_AtomicInt32* word);
uint32_t tav_destruct_AtomicInt32(tav_AtomicInt32* word);
// Null word: TAV_E_INVALID_ARG.
uint32_t tav_AtomicInt32_init(tav_AtomicInt32* word, int32_t value);
// Null word: nothing happens.
void tav_AtomicInt32_set(tav_AtomicInt32* word, int32_t value);
// The remaining operations give 0 for a null word.
int32_t tav_AtomicInt32_get(tav_AtomicInt32* word);
// 1 when the word held expected and now holds desired, else 0.
uint32_t tav_AtomicInt32_compareAndSet(tav_AtomicInt32* word, int32_t expected, int32_t desired);
int32_t tav_AtomicInt32_getAndSet(tav_AtomicInt32* word, int32_t value);
int32_t tav_AtomicInt32_getAndIncrement(tav_AtomicInt32* word);
int32_t tav_AtomicInt32_getAndDecrement(tav_AtomicInt32* word);
int32_t tav_AtomicInt32_getAndAdd(tav_AtomicInt32* word, int32_t delta);
int32_t tav_AtomicInt32_incrementAndGet(tav_AtomicInt32* word);
int32_t tav_AtomicInt32_decrementAndGet(tav_AtomicInt32* word);
int32_t tav_AtomicInt32_addAndGet(tav_AtomicInt32* word, int32_t delta);

uint32_t tav_AtomicPtr_getBufferSize(void);  // 0
uint32_t tav_construct_AtomicPtr(tav_AtomicPtr* word);
uint32_t tav_destruct_AtomicPtr(tav_AtomicPtr* word);
uint32_t tav_AtomicPtr_init(tav_AtomicPtr* word, void* value);  // null word: TAV_E_INVALID_ARG
void tav_AtomicPtr_set(tav_AtomicPtr* word, void* value);        // null word: nothing
void* tav_AtomicPtr_get(tav_AtomicPtr* word);                    // null word: null
uint32_t tav_AtomicPtr_compareAndSet(tav_AtomicPtr* word, void* expected, void* desired);
void* tav_AtomicPtr_getAndSet(tav_AtomicPtr* word, void* value);

}  // extern "C"
