// A record that starts and joins one system thread. The system handle lives
// in an 8-byte arena block while a thread is held. A thread routine returns a
// pointer-sized value whose low 32 bits are its status, which join reports.
#pragma once
#include <cstdint>
#include "foundation/tav_heap2.h"

extern "C" {

typedef void* (*tav_ThreadRoutine)(void* arg);

struct tav_Thread {
  tav_Environment* heap;
  void* handle;  // arena block holding the system handle; null when none is held
  uint32_t (*join)(tav_Thread* thread);
  uint32_t (*release)(tav_Thread* thread);
};

uint32_t tav_Thread_getBufferSize(void);  // 8
uint32_t tav_ThreadImpl_getBufferSize(void);

uint32_t tav_construct_Thread(tav_Thread* thread, tav_Environment* heap);
// Waits for a thread still held; on failure the record stays as it was.
uint32_t tav_destruct_Thread(tav_Thread* thread);
// Joins a thread still held, then starts routine(arg) on a new thread.
uint32_t tav_Thread_start(tav_Thread* thread, tav_ThreadRoutine routine, void* arg);
// 0 when no thread is held; else the low 32 bits of the routine's result.
uint32_t tav_Thread_join(tav_Thread* thread);
// The calling thread's system identifier.
uintptr_t tav_Thread_getId(void);

uint32_t tav_ThreadImpl_start(tav_Thread* thread, tav_ThreadRoutine routine, void* arg);
uint32_t tav_ThreadImpl_join(tav_Thread* thread);
uint32_t tav_ThreadImpl_release(tav_Thread* thread);
uintptr_t tav_ThreadImpl_getId(void);

}  // extern "C"
