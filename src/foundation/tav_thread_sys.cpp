/*
 * Holds the pointer to the call table in use, which starts at the system table; tav_ThreadSys_get
 * hands it out and tav_ThreadSys_install swaps it.
 */
#include "foundation/tav_thread_sys.h"

#include <atomic>

namespace {

int sysThreadCreate(pthread_t* thread, void* (*routine)(void*), void* arg) {
  return pthread_create(thread, nullptr, routine, arg);
}
int sysCondInit(pthread_cond_t* cond) { return pthread_cond_init(cond, nullptr); }

// Filled by position, so the order here must follow the members of tav_ThreadSysCalls.
const tav_ThreadSysCalls kSystemCalls = {
    sysThreadCreate,        pthread_join,          pthread_mutexattr_init, pthread_mutexattr_settype,
    pthread_mutexattr_destroy, pthread_mutex_init, pthread_mutex_lock,     pthread_mutex_trylock,
    pthread_mutex_unlock,   pthread_mutex_destroy, sysCondInit,            pthread_cond_wait,
    pthread_cond_timedwait, pthread_cond_signal,   pthread_cond_broadcast, pthread_cond_destroy,
    clock_gettime,
};

std::atomic<const tav_ThreadSysCalls*> gCalls{&kSystemCalls};

}  // namespace

extern "C" {

const tav_ThreadSysCalls* tav_ThreadSys_system(void) { return &kSystemCalls; }

const tav_ThreadSysCalls* tav_ThreadSys_get(void) { return gCalls.load(std::memory_order_acquire); }

void tav_ThreadSys_install(const tav_ThreadSysCalls* calls) {
  // Release pairs with the acquire load in tav_ThreadSys_get, so a thread that sees the new
  // pointer also sees the table's contents.
  gCalls.store(calls ? calls : &kSystemCalls, std::memory_order_release);
}

}  // extern "C"
