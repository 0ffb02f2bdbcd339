/*
 * Gives one lock interface over two implementations chosen at run time. Init fills the record's
 * function pointers, and the public calls dispatch through them. The reentrant kind calls pthread
 * functions through the table from tav_ThreadSys_get, while the spin kind works on an atomic word
 * in the record. A record must be constructed before init, because init first destructs whatever
 * lock it holds.
 */
#include "foundation/tav_lock.h"

#include <pthread.h>

#include <cerrno>

#include "foundation/tav_memory.h"
#include "foundation/tav_thread_sys.h"

namespace {

// The Android target's mutex is 40 bytes; other C libraries may need more,
// so the block always holds a whole pthread_mutex_t.
constexpr uint32_t kMutexBytes = sizeof(pthread_mutex_t) > 40 ? sizeof(pthread_mutex_t) : 40;

inline pthread_mutex_t* mutexOf(tav_Lock* l) { return static_cast<pthread_mutex_t*>(l->impl.mutex); }

// The exchange is the strong form, so it fails only when the word differs from from. On failure
// the value found goes into the local copy of from and is dropped.
inline bool casSpin(tav_Lock* l, uint32_t from, uint32_t to, int order) {
  return __atomic_compare_exchange_n(&l->impl.spinWord, &from, to, false, order, __ATOMIC_RELAXED);
}

}  // namespace

extern "C" {

uint32_t tav_Lock_getBufferSize(uint32_t type) {
  if (type == TAV_LOCK_REENTRANT) return tav_ReentrantLockImpl_getBufferSize();
  if (type == TAV_LOCK_SPIN) return tav_SpinLockImpl_getBufferSize();
  return 0xFFFFFFFFu;
}
uint32_t tav_ReentrantLockImpl_getBufferSize(void) { return 40; }
uint32_t tav_SpinLockImpl_getBufferSize(void) { return 0; }

uint32_t tav_construct_Lock(tav_Lock* lock, tav_Environment* heap) {
  if (!lock) return TAV_E_INVALID_ARG;
  tav_custom_memset(lock, 0, sizeof *lock);
  lock->heap = heap;
  return TAV_OK;
}

uint32_t tav_destruct_Lock(tav_Lock* lock) {
  if (!lock) return TAV_E_INVALID_ARG;
  // Only the reentrant kind installs destroy. A spin lock owns nothing outside the record, so
  // zeroing is enough for it.
  if (lock->destroy) {
    uint32_t st = lock->destroy(lock);
    if (st != TAV_OK) return st;  // the record stays, so that it can be destructed again
  }
  tav_custom_memset(lock, 0, sizeof *lock);
  return TAV_OK;
}

uint32_t tav_Lock_init(tav_Lock* lock, uint32_t type) {
  if (!lock) return TAV_E_INVALID_ARG;
  // Destructing zeroes the record, so the heap pointer is saved first and handed back to
  // construct. With an unsupported type the former lock is already gone and the record is left
  // merely constructed.
  tav_Environment* heap = lock->heap;
  uint32_t st = tav_destruct_Lock(lock);
  if (st != TAV_OK) return st;
  tav_construct_Lock(lock, heap);
  if (type == TAV_LOCK_REENTRANT) return tav_ReentrantLockImpl_init(lock);
  if (type == TAV_LOCK_SPIN) return tav_SpinLockImpl_init(lock);
  return TAV_E_UNSUPPORTED;
}

uint32_t tav_Lock_tryLock(tav_Lock* lock, uint32_t* acquired) {
  if (!lock || !acquired) return TAV_E_INVALID_ARG;
  return lock->tryLock ? lock->tryLock(lock, acquired) : TAV_OK;
}
uint32_t tav_Lock_lock(tav_Lock* lock) {
  if (!lock) return TAV_E_INVALID_ARG;
  return lock->lock ? lock->lock(lock) : TAV_OK;
}
uint32_t tav_Lock_unlock(tav_Lock* lock) {
  if (!lock) return TAV_E_INVALID_ARG;
  return lock->unlock ? lock->unlock(lock) : TAV_OK;
}

uint32_t tav_ReentrantLockImpl_init(tav_Lock* lock) {
  if (!lock) return TAV_E_INVALID_ARG;
  // The function pointers are set only after every step has succeeded, so a failure leaves the
  // record without a half-made lock.
  pthread_mutex_t* m = static_cast<pthread_mutex_t*>(tav_Heap2_malloc(lock->heap, kMutexBytes));
  if (!m) return TAV_E_NO_MEMORY;
  const tav_ThreadSysCalls* sys = tav_ThreadSys_get();
  pthread_mutexattr_t attr;
  bool ok = sys->mutexattrInit(&attr) == 0;
  if (ok) {
    // The recursive type lets the holding thread lock again, and each lock then needs its own
    // unlock. The attributes are needed only while the mutex is created, so they are destroyed
    // right after it.
    ok = sys->mutexattrSettype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 && sys->mutexInit(m, &attr) == 0;
    sys->mutexattrDestroy(&attr);
  }
  if (!ok) return TAV_E_SYSTEM | tav_Heap2_free(lock->heap, m);
  lock->impl.mutex = m;
  lock->tryLock = tav_ReentrantLockImpl_tryLock;
  lock->lock = tav_ReentrantLockImpl_lock;
  lock->unlock = tav_ReentrantLockImpl_unlock;
  lock->destroy = tav_ReentrantLockImpl_destroy;
  return TAV_OK;
}

uint32_t tav_ReentrantLockImpl_tryLock(tav_Lock* lock, uint32_t* acquired) {
  int rc = tav_ThreadSys_get()->mutexTrylock(mutexOf(lock));
  if (rc == 0) {
    *acquired = 1;
    return TAV_OK;
  }
  // A mutex held by another thread is a normal outcome, reported through acquired with TAV_OK. Any
  // other error leaves acquired unwritten.
  if (rc == EBUSY) {
    *acquired = 0;
    return TAV_OK;
  }
  return TAV_E_SYSTEM;
}

uint32_t tav_ReentrantLockImpl_lock(tav_Lock* lock) {
  return tav_ThreadSys_get()->mutexLock(mutexOf(lock)) == 0 ? TAV_OK : TAV_E_SYSTEM;
}

uint32_t tav_ReentrantLockImpl_unlock(tav_Lock* lock) {
  return tav_ThreadSys_get()->mutexUnlock(mutexOf(lock)) == 0 ? TAV_OK : TAV_E_SYSTEM;
}

uint32_t tav_ReentrantLockImpl_destroy(tav_Lock* lock) {
  pthread_mutex_t* m = mutexOf(lock);
  if (!m) return TAV_OK;
  if (tav_ThreadSys_get()->mutexDestroy(m) != 0) return TAV_E_SYSTEM;
  uint32_t st = tav_Heap2_free(lock->heap, m);
  // The pointer is cleared only once the block has been freed, and a null pointer makes a later
  // destroy return at once.
  if (st == TAV_OK) lock->impl.mutex = nullptr;
  return st;
}

uint32_t tav_SpinLockImpl_init(tav_Lock* lock) {
  if (!lock) return TAV_E_INVALID_ARG;
  __atomic_store_n(&lock->impl.spinWord, 0u, __ATOMIC_SEQ_CST);
  lock->tryLock = tav_SpinLockImpl_tryLock;
  lock->lock = tav_SpinLockImpl_lock;
  lock->unlock = tav_SpinLockImpl_unlock;
  return TAV_OK;
}

uint32_t tav_SpinLockImpl_tryLock(tav_Lock* lock, uint32_t* acquired) {
  *acquired = casSpin(lock, 0u, 1u, __ATOMIC_ACQUIRE) ? 1u : 0u;
  return TAV_OK;
}

// Busy-waits without yielding. The word records no owner, so a thread that locks twice spins
// forever. Acquire order pairs with the release in unlock, making the previous holder's writes
// visible.
uint32_t tav_SpinLockImpl_lock(tav_Lock* lock) {
  while (!casSpin(lock, 0u, 1u, __ATOMIC_ACQUIRE)) {
  }
  return TAV_OK;
}

uint32_t tav_SpinLockImpl_unlock(tav_Lock* lock) {
  // Swaps 1 for 0, so unlocking a free lock changes nothing and still returns TAV_OK.
  casSpin(lock, 1u, 0u, __ATOMIC_RELEASE);
  return TAV_OK;
}

}  // extern "C"
