// A lock that is either a recursive mutex (type 0, "reentrant") or a spin
// lock (type 1). The mutex lives in an arena block; the spin word lives in the
// record. A record that was only constructed accepts every operation as a
// no-op returning 0.
#pragma once
#include <cstdint>
#include "foundation/tav_heap2.h"

extern "C" {

enum : uint32_t { TAV_LOCK_REENTRANT = 0u, TAV_LOCK_SPIN = 1u };

struct tav_Lock {
  tav_Environment* heap;
  union {
    void* mutex;        // reentrant: the recursive mutex's arena block
    uint32_t spinWord;  // spin: 0 free, 1 held
  } impl;
  uint32_t (*tryLock)(tav_Lock* lock, uint32_t* acquired);
  uint32_t (*lock)(tav_Lock* lock);
  uint32_t (*unlock)(tav_Lock* lock);
  uint32_t (*destroy)(tav_Lock* lock);
};

// Arena bytes beyond the record: 40 for type 0, 0 for type 1, 0xFFFFFFFF else.
uint32_t tav_Lock_getBufferSize(uint32_t type);
uint32_t tav_ReentrantLockImpl_getBufferSize(void);
uint32_t tav_SpinLockImpl_getBufferSize(void);

uint32_t tav_construct_Lock(tav_Lock* lock, tav_Environment* heap);
uint32_t tav_destruct_Lock(tav_Lock* lock);
// Re-creates the lock as the given type; TAV_E_UNSUPPORTED for other types.
uint32_t tav_Lock_init(tav_Lock* lock, uint32_t type);
uint32_t tav_Lock_tryLock(tav_Lock* lock, uint32_t* acquired);
uint32_t tav_Lock_lock(tav_Lock* lock);
uint32_t tav_Lock_unlock(tav_Lock* lock);

uint32_t tav_ReentrantLockImpl_init(tav_Lock* lock);
uint32_t tav_ReentrantLockImpl_tryLock(tav_Lock* lock, uint32_t* acquired);
uint32_t tav_ReentrantLockImpl_lock(tav_Lock* lock);
uint32_t tav_ReentrantLockImpl_unlock(tav_Lock* lock);
uint32_t tav_ReentrantLockImpl_destroy(tav_Lock* lock);

uint32_t tav_SpinLockImpl_init(tav_Lock* lock);
uint32_t tav_SpinLockImpl_tryLock(tav_Lock* lock, uint32_t* acquired);
uint32_t tav_SpinLockImpl_lock(tav_Lock* lock);
uint32_t tav_SpinLockImpl_unlock(tav_Lock* lock);

}  // extern "C"
