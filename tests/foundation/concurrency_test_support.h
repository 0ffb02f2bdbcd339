// Helpers shared by the concurrency tests: an arena per test, a way to make
// the system calls under the thread layer fail, and an affinity guard.
#pragma once
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <vector>

#include "foundation/tav_heap2.h"
#include "foundation/tav_thread_sys.h"

namespace tavtest {

// An arena over a buffer of its own; free() tells whether every block came back.
struct Arena {
  explicit Arena(uint32_t bytes = 1u << 20) : buffer(bytes) {
    tav_construct_Environment(&env, buffer.data(), bytes);
  }
  uint32_t used() const { return env.usedBytes; }
  std::vector<uint8_t> buffer;
  tav_Environment env;
};

// The calls before the first failure: -1 never fails, 0 fails at once.
inline std::atomic<int> gCallsBeforeFailure{-1};
inline std::atomic<int> gFailures{0};
inline bool nextCallFails() {
  int n = gCallsBeforeFailure.load();
  while (n > 0 && !gCallsBeforeFailure.compare_exchange_weak(n, n - 1)) {
  }
  if (n != 0) return false;
  gFailures.fetch_add(1);
  return true;
}

#define TAVTEST_FAILING(slot, params, args)                           \
  inline int slot##Fails params {                                     \
    if (::tavtest::nextCallFails()) return EINVAL;                    \
    return tav_ThreadSys_system()->slot args;                         \
  }
TAVTEST_FAILING(threadCreate, (pthread_t * t, void* (*r)(void*), void* a), (t, r, a))
TAVTEST_FAILING(threadJoin, (pthread_t t, void** r), (t, r))
TAVTEST_FAILING(mutexattrInit, (pthread_mutexattr_t * a), (a))
TAVTEST_FAILING(mutexattrSettype, (pthread_mutexattr_t * a, int t), (a, t))
TAVTEST_FAILING(mutexInit, (pthread_mutex_t * m, const pthread_mutexattr_t* a), (m, a))
TAVTEST_FAILING(mutexLock, (pthread_mutex_t * m), (m))
TAVTEST_FAILING(mutexTrylock, (pthread_mutex_t * m), (m))
TAVTEST_FAILING(mutexUnlock, (pthread_mutex_t * m), (m))
TAVTEST_FAILING(mutexDestroy, (pthread_mutex_t * m), (m))
TAVTEST_FAILING(condInit, (pthread_cond_t * c), (c))
TAVTEST_FAILING(condWait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
TAVTEST_FAILING(condTimedwait, (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* d), (c, m, d))
TAVTEST_FAILING(condSignal, (pthread_cond_t * c), (c))
TAVTEST_FAILING(condBroadcast, (pthread_cond_t * c), (c))
TAVTEST_FAILING(condDestroy, (pthread_cond_t * c), (c))
#undef TAVTEST_FAILING

// Installs a copy of the system table for its lifetime; change `calls`, then
// call failAfter(n) to let n calls of the changed slots pass and fail the rest.
struct SysCalls {
  SysCalls() : calls(*tav_ThreadSys_system()) {
    gCallsBeforeFailure = -1;
    gFailures = 0;
    tav_ThreadSys_install(&calls);
  }
  ~SysCalls() {
    tav_ThreadSys_install(nullptr);
    gCallsBeforeFailure = -1;
  }
  void failAfter(int n) { gCallsBeforeFailure = n; }
  void heal() { gCallsBeforeFailure = -1; }
  tav_ThreadSysCalls calls;
};

// Restores the calling thread's processor set when it goes.
struct AffinityGuard {
  AffinityGuard() { saved = sched_getaffinity(0, sizeof set, &set) == 0; }
  ~AffinityGuard() {
    if (saved) sched_setaffinity(0, sizeof set, &set);
  }
  cpu_set_t set;
  bool saved;
};

inline double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace tavtest
