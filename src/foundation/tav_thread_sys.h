// The POSIX thread, mutex, condition and clock calls behind tav_Thread,
// tav_Lock and tav_Condition, gathered in one replaceable table so that a
// test can make a single call fail and reach the error paths.
#pragma once
#include <pthread.h>
#include <time.h>

extern "C" {

struct tav_ThreadSysCalls {
  int (*threadCreate)(pthread_t* thread, void* (*routine)(void*), void* arg);  // default attributes
  int (*threadJoin)(pthread_t thread, void** result);
  int (*mutexattrInit)(pthread_mutexattr_t* attr);
  int (*mutexattrSettype)(pthread_mutexattr_t* attr, int type);
  int (*mutexattrDestroy)(pthread_mutexattr_t* attr);
  int (*mutexInit)(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr);
  int (*mutexLock)(pthread_mutex_t* mutex);
  int (*mutexTrylock)(pthread_mutex_t* mutex);
  int (*mutexUnlock)(pthread_mutex_t* mutex);
  int (*mutexDestroy)(pthread_mutex_t* mutex);
  int (*condInit)(pthread_cond_t* cond);  // default attributes
  int (*condWait)(pthread_cond_t* cond, pthread_mutex_t* mutex);
  int (*condTimedwait)(pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* deadline);
  int (*condSignal)(pthread_cond_t* cond);
  int (*condBroadcast)(pthread_cond_t* cond);
  int (*condDestroy)(pthread_cond_t* cond);
  int (*clockGettime)(clockid_t clock, struct timespec* now);
};

// The table of the real system calls.
const tav_ThreadSysCalls* tav_ThreadSys_system(void);
// The table in use.
const tav_ThreadSysCalls* tav_ThreadSys_get(void);
// Installs a table (kept by address, must outlive its use); null restores the
// system table. Not for use while other threads are inside these calls.
void tav_ThreadSys_install(const tav_ThreadSysCalls* calls);

}  // extern "C"
