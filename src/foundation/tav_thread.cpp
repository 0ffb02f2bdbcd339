/*
 * Runs a routine on one POSIX thread and later collects its status. The record carries its own
 * join and release functions; both stay null until tav_ThreadImpl_start succeeds, so joining or
 * destructing a record without a thread skips the wait. The system calls for creating and joining
 * go through the table from tav_ThreadSys_get, and the handle block comes from the record's heap.
 */
#include "foundation/tav_thread.h"

#include <pthread.h>

#include "foundation/tav_memory.h"
#include "foundation/tav_thread_sys.h"

namespace {

// The target's pthread_t is 8 bytes; the block always holds a whole one.
constexpr uint32_t kHandleBytes = sizeof(pthread_t) > 8 ? sizeof(pthread_t) : 8;

}  // namespace

extern "C" {

uint32_t tav_Thread_getBufferSize(void) { return tav_ThreadImpl_getBufferSize(); }
uint32_t tav_ThreadImpl_getBufferSize(void) { return 8; }

uint32_t tav_construct_Thread(tav_Thread* thread, tav_Environment* heap) {
  if (!thread) return TAV_E_INVALID_ARG;
  tav_custom_memset(thread, 0, sizeof *thread);
  thread->heap = heap;
  return TAV_OK;
}

uint32_t tav_destruct_Thread(tav_Thread* thread) {
  if (!thread) return TAV_E_INVALID_ARG;
  if (thread->release) {
    uint32_t st = thread->release(thread);
    if (st != TAV_OK) return st;
  }
  tav_custom_memset(thread, 0, sizeof *thread);
  return TAV_OK;
}

uint32_t tav_Thread_start(tav_Thread* thread, tav_ThreadRoutine routine, void* arg) {
  if (!thread || !routine) return TAV_E_INVALID_ARG;
  // Saved first, because destructing zeroes the whole record, heap included.
  tav_Environment* heap = thread->heap;
  uint32_t st = tav_destruct_Thread(thread);
  if (st != TAV_OK) return st;
  tav_construct_Thread(thread, heap);
  return tav_ThreadImpl_start(thread, routine, arg);
}

uint32_t tav_Thread_join(tav_Thread* thread) {
  if (!thread) return TAV_E_INVALID_ARG;
  return thread->join ? thread->join(thread) : TAV_OK;
}

uintptr_t tav_Thread_getId(void) { return tav_ThreadImpl_getId(); }

uint32_t tav_ThreadImpl_start(tav_Thread* thread, tav_ThreadRoutine routine, void* arg) {
  if (!thread || !routine) return TAV_E_INVALID_ARG;
  pthread_t* handle = static_cast<pthread_t*>(tav_Heap2_malloc(thread->heap, kHandleBytes));
  if (!handle) return TAV_E_NO_MEMORY;
  if (tav_ThreadSys_get()->threadCreate(handle, routine, arg) != 0)
    return TAV_E_SYSTEM | tav_Heap2_free(thread->heap, handle);
  // The record is filled in only once the thread exists, so a failed start leaves no handle to
  // join.
  thread->handle = handle;
  thread->join = tav_ThreadImpl_join;
  thread->release = tav_ThreadImpl_release;
  return TAV_OK;
}

uint32_t tav_ThreadImpl_join(tav_Thread* thread) {
  // A successful join drops the handle, so a second join or a later release finds none and returns
  // TAV_OK.
  if (!thread || !thread->handle) return TAV_OK;
  pthread_t* handle = static_cast<pthread_t*>(thread->handle);
  void* result = nullptr;
  if (tav_ThreadSys_get()->threadJoin(*handle, &result) != 0) return TAV_E_SYSTEM;  // handle kept
  // The thread is gone now: the handle is dropped even when its block cannot
  // be freed, since waiting on a joined thread again is undefined.
  uint32_t st = tav_Heap2_free(thread->heap, handle);
  thread->handle = nullptr;
  // The routine's status shares the result with the free's: a routine returning 5 makes join
  // return 5 when the free succeeds.
  return st | static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result));
}

uint32_t tav_ThreadImpl_release(tav_Thread* thread) { return tav_ThreadImpl_join(thread); }

uintptr_t tav_ThreadImpl_getId(void) { return static_cast<uintptr_t>(pthread_self()); }

}  // extern "C"
