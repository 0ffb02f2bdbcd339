// Threads, locks, conditions, atomics and the count-down latch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "foundation/concurrency_test_support.h"
#include "foundation/tav_atomic.h"
#include "foundation/tav_condition.h"
#include "foundation/tav_count_down_latch.h"
#include "foundation/tav_lock.h"
#include "foundation/tav_thread.h"

using tavtest::Arena;
using tavtest::SysCalls;

namespace {

// The comparison goes byte by byte, so padding and pointer fields count as well as the named
// values. An n of zero yields true.
bool allZero(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

// The thread's result is its own argument, so a test picks the value that join will report by
// choosing what it hands to start.
void* returnArg(void* arg) { return arg; }

}  // namespace

TEST(Concurrency, BufferSizes) {
  EXPECT_EQ(8u, tav_Thread_getBufferSize());
  EXPECT_EQ(8u, tav_ThreadImpl_getBufferSize());
  EXPECT_EQ(40u, tav_Lock_getBufferSize(0));
  EXPECT_EQ(0u, tav_Lock_getBufferSize(1));
  // Type 2 is neither of the two lock kinds. It answers with all bits set rather than 0, because 0
  // is the real answer for the spin lock, type 1.
  EXPECT_EQ(0xFFFFFFFFu, tav_Lock_getBufferSize(2));
  EXPECT_EQ(40u, tav_ReentrantLockImpl_getBufferSize());
  EXPECT_EQ(0u, tav_SpinLockImpl_getBufferSize());
  EXPECT_EQ(48u, tav_Condition_getBufferSize());
  EXPECT_EQ(48u, tav_ConditionImpl_getBufferSize());
  EXPECT_EQ(0u, tav_AtomicInt32_getBufferSize());
  EXPECT_EQ(0u, tav_AtomicPtr_getBufferSize());
  // 88 is the 40 bytes of a mutex lock plus the 48 bytes of a condition.
  EXPECT_EQ(88u, tav_CountDownLatch_getBufferSize());
}

TEST(Concurrency, NullRecordsAreRefused) {
  uint32_t acquired = 0;
  tav_Lock lock;
  // This lock is constructed but not initialised. Such a lock accepts tryLock with status 0, yet a
  // null result pointer must still be refused, which the list below checks.
  tav_construct_Lock(&lock, nullptr);
  // A braced list is evaluated left to right, so the index printed on failure is the position of
  // the call, counted from 0. Index 8, for example, is tryLock on the real lock with a null result
  // pointer.
  const uint32_t statuses[] = {
      tav_construct_Thread(nullptr, nullptr), tav_destruct_Thread(nullptr),
      tav_Thread_start(nullptr, returnArg, nullptr), tav_Thread_join(nullptr),
      tav_construct_Lock(nullptr, nullptr), tav_destruct_Lock(nullptr), tav_Lock_init(nullptr, 0),
      tav_Lock_tryLock(nullptr, &acquired), tav_Lock_tryLock(&lock, nullptr), tav_Lock_lock(nullptr),
      tav_Lock_unlock(nullptr), tav_construct_Condition(nullptr, nullptr), tav_destruct_Condition(nullptr),
      tav_Condition_init(nullptr, &lock), tav_Condition_await(nullptr), tav_Condition_awaitMillis(nullptr, 1),
      tav_Condition_signal(nullptr), tav_Condition_signalAll(nullptr), tav_AtomicInt32_init(nullptr, 1),
      tav_AtomicPtr_init(nullptr, nullptr), tav_construct_CountDownLatch(nullptr, nullptr),
      tav_destruct_CountDownLatch(nullptr), tav_CountDownLatch_init(nullptr, 1),
      tav_CountDownLatch_await(nullptr), tav_CountDownLatch_awaitMillis(nullptr, 1),
      tav_CountDownLatch_countDown(nullptr), tav_CountDownLatch_getCount(nullptr, nullptr)};
  for (size_t i = 0; i < sizeof statuses / sizeof statuses[0]; ++i)
    EXPECT_EQ(0x80000001u, statuses[i]) << "call " << i;
  tav_Condition c;
  tav_construct_Condition(&c, nullptr);
  // Here the record is valid and the second pointer is the null one: the lock for the condition,
  // and further down the entry function for the thread.
  EXPECT_EQ(0x80000001u, tav_Condition_init(&c, nullptr));
  tav_Thread t;
  tav_construct_Thread(&t, nullptr);
  EXPECT_EQ(0x80000001u, tav_Thread_start(&t, nullptr, nullptr));
}

// Constructed records without set-up, and a lock of an unknown type, accept
// every operation and do nothing.
TEST(Concurrency, InertRecordsAcceptEveryOperation) {
  Arena arena;
  tav_Lock lock, unknown;
  tav_Condition cond;
  tav_Thread thread;
  ASSERT_EQ(0u, tav_construct_Lock(&lock, &arena.env));
  ASSERT_EQ(0u, tav_construct_Lock(&unknown, &arena.env));
  ASSERT_EQ(0u, tav_construct_Condition(&cond, &arena.env));
  ASSERT_EQ(0u, tav_construct_Thread(&thread, &arena.env));
  // An unknown type has its own status, different from the 0x80000001 of a null pointer. The
  // record then behaves like one that was only constructed, which is why the loop treats both
  // locks alike.
  EXPECT_EQ(0x80000010u, tav_Lock_init(&unknown, 2));
  for (tav_Lock* l : {&lock, &unknown}) {
    // 7 is neither 0 nor 1, so finding it unchanged shows that tryLock on an inert lock reports
    // success without writing a result. A caller that reads the result therefore has to preset it.
    uint32_t acquired = 7;
    EXPECT_EQ(0u, tav_Lock_lock(l));
    EXPECT_EQ(0u, tav_Lock_tryLock(l, &acquired));
    EXPECT_EQ(7u, acquired);
    EXPECT_EQ(0u, tav_Lock_unlock(l));
  }
  EXPECT_EQ(0u, tav_Condition_await(&cond));
  EXPECT_EQ(0u, tav_Condition_awaitMillis(&cond, 10));
  EXPECT_EQ(0u, tav_Condition_signal(&cond));
  EXPECT_EQ(0u, tav_Condition_signalAll(&cond));
  EXPECT_EQ(0u, tav_Thread_join(&thread));
  // Constructing takes no arena memory even though each record was given the arena. A mutex lock
  // takes its block in init.
  EXPECT_EQ(0u, arena.used());
  EXPECT_EQ(0u, tav_destruct_Lock(&lock));
  EXPECT_EQ(0u, tav_destruct_Lock(&unknown));
  EXPECT_EQ(0u, tav_destruct_Condition(&cond));
  EXPECT_EQ(0u, tav_destruct_Thread(&thread));
}

TEST(Concurrency, SpinLockTryLock) {
  tav_Lock lock;
  tav_construct_Lock(&lock, nullptr);  // a spin lock needs no arena
  ASSERT_EQ(0u, tav_Lock_init(&lock, 1));
  uint32_t acquired = 9;
  EXPECT_EQ(0u, tav_Lock_tryLock(&lock, &acquired));
  EXPECT_EQ(1u, acquired);
  EXPECT_EQ(1u, lock.impl.spinWord);
  // The second try comes from the same thread and still gets nothing, so the spin lock is not
  // recursive. Being busy is a result of 0 with status 0, not an error.
  EXPECT_EQ(0u, tav_Lock_tryLock(&lock, &acquired));
  EXPECT_EQ(0u, acquired);
  EXPECT_EQ(0u, tav_Lock_unlock(&lock));
  EXPECT_EQ(0u, lock.impl.spinWord);
  // The lock is free again at this point. Since it is not recursive, a blocking lock by a thread
  // that already holds it would have nobody to release it.
  EXPECT_EQ(0u, tav_Lock_lock(&lock));
  EXPECT_EQ(0u, tav_Lock_tryLock(&lock, &acquired));
  EXPECT_EQ(0u, acquired);
  EXPECT_EQ(0u, tav_Lock_unlock(&lock));
  EXPECT_EQ(0u, tav_destruct_Lock(&lock));
}

TEST(Concurrency, ReentrantLockIsRecursiveAndExclusive) {
  Arena arena;
  tav_Lock lock;
  tav_construct_Lock(&lock, &arena.env);
  ASSERT_EQ(0u, tav_Lock_init(&lock, 0));
  // A lock of type 0 keeps its mutex in a block from the arena, unlike the spin lock.
  EXPECT_NE(0u, arena.used());
  uint32_t acquired = 0;
  ASSERT_EQ(0u, tav_Lock_lock(&lock));
  ASSERT_EQ(0u, tav_Lock_lock(&lock));
  ASSERT_EQ(0u, tav_Lock_tryLock(&lock, &acquired));
  EXPECT_EQ(1u, acquired);  // the holder takes it again
  // A recursive mutex lets its holder in again, so exclusion can only be probed from a second
  // thread. Joining at once makes the captured locals readable without a race. If the probe does
  // get the lock, the same thread must release it, because only the owner may. The start values 5
  // and 1 would fail the checks if tryLock wrote or returned nothing.
  auto otherTry = [&lock] {
    uint32_t got = 5, st = 1;
    std::thread([&] {
      st = tav_Lock_tryLock(&lock, &got);
      if (got == 1) tav_Lock_unlock(&lock);
    }).join();
    EXPECT_EQ(0u, st);
    return got;
  };
  // Two locks and one successful tryLock make three holds. The probe runs before each unlock and
  // must fail with 3, 2 and 1 holds left; only after the third unlock does it succeed.
  for (int holds = 3; holds > 0; --holds) {
    EXPECT_EQ(0u, otherTry()) << holds << " holds left";
    ASSERT_EQ(0u, tav_Lock_unlock(&lock));
  }
  EXPECT_EQ(1u, otherTry());
  // Re-initialising releases the old mutex first.
  ASSERT_EQ(0u, tav_Lock_init(&lock, 1));
  // The new spin lock needs no arena memory, so a use of 0 proves that the mutex block was given
  // back.
  EXPECT_EQ(0u, arena.used());
  EXPECT_EQ(0u, tav_destruct_Lock(&lock));
  EXPECT_TRUE(allZero(&lock, sizeof lock));
}

TEST(Concurrency, LocksExcludeUnderContention) {
  for (uint32_t type : {0u, 1u}) {
    Arena arena;
    struct Shared {
      tav_Lock lock;
      long counter = 0;
    } shared;
    tav_construct_Lock(&shared.lock, &arena.env);
    ASSERT_EQ(0u, tav_Lock_init(&shared.lock, type));
    const int kThreads = 4, kRounds = 5000;
    tav_Thread threads[kThreads];
    // The lambda captures nothing, so that it converts to the plain function pointer that start
    // takes. Its shared state arrives through arg instead.
    auto work = [](void* arg) -> void* {
      Shared* s = static_cast<Shared*>(arg);
      for (int i = 0; i < kRounds; ++i) {
        tav_Lock_lock(&s->lock);
        // Reading and writing a plain long in two statements leaves room for a lost update if the
        // lock fails to exclude: two threads could both read 41 and both write 42.
        long v = s->counter;
        s->counter = v + 1;
        tav_Lock_unlock(&s->lock);
      }
      return nullptr;
    };
    for (tav_Thread& t : threads) {
      tav_construct_Thread(&t, &arena.env);
      ASSERT_EQ(0u, tav_Thread_start(&t, work, &shared));
    }
    // The threads use the shared record on this stack frame, so all of them must be joined before
    // the counter is read and the lock is destructed.
    for (tav_Thread& t : threads) EXPECT_EQ(0u, tav_Thread_join(&t));
    // Four threads of 5000 rounds give 20000, and any lost update makes the total smaller.
    EXPECT_EQ(long{kThreads} * kRounds, shared.counter) << "type " << type;
    EXPECT_EQ(0u, tav_destruct_Lock(&shared.lock));
    EXPECT_EQ(0u, arena.used());
  }
}

TEST(Concurrency, LockSystemFailures) {
  // Each case replaces one step of the mutex set-up, so that init is stopped at a different point
  // every time and has to undo what came before it.
  struct Case {
    const char* name;
    void (*plug)(tav_ThreadSysCalls&);
  };
  const Case setUp[] = {
      {"mutexattr init", [](tav_ThreadSysCalls& c) { c.mutexattrInit = tavtest::mutexattrInitFails; }},
      {"mutexattr settype", [](tav_ThreadSysCalls& c) { c.mutexattrSettype = tavtest::mutexattrSettypeFails; }},
      {"mutex init", [](tav_ThreadSysCalls& c) { c.mutexInit = tavtest::mutexInitFails; }},
  };
  for (const Case& k : setUp) {
    Arena arena;
    SysCalls sys;
    k.plug(sys.calls);
    sys.failAfter(0);
    tav_Lock lock;
    tav_construct_Lock(&lock, &arena.env);
    EXPECT_EQ(0xC0000000u, tav_Lock_init(&lock, 0)) << k.name;
    EXPECT_EQ(0u, arena.used()) << k.name;  // the block went back
    EXPECT_EQ(0u, tav_Lock_lock(&lock)) << k.name;  // and the lock stayed inert
  }
  {
    // 40 is the buffer size reported for a mutex lock, yet an arena of just that many bytes cannot
    // supply the block. The status differs from the 0xC0000000 of a failed system call.
    Arena small(40);  // room for no mutex
    tav_Lock lock;
    tav_construct_Lock(&lock, &small.env);
    EXPECT_EQ(0x80000004u, tav_Lock_init(&lock, 0));
  }
  Arena arena;
  SysCalls sys;
  sys.calls.mutexLock = tavtest::mutexLockFails;
  sys.calls.mutexUnlock = tavtest::mutexUnlockFails;
  sys.calls.mutexTrylock = tavtest::mutexTrylockFails;
  sys.calls.mutexDestroy = tavtest::mutexDestroyFails;
  tav_Lock lock;
  tav_construct_Lock(&lock, &arena.env);
  ASSERT_EQ(0u, tav_Lock_init(&lock, 0));
  // The stubs are in place during init but start failing only here, so the calls below act on a
  // lock with a live mutex rather than on an inert one.
  sys.failAfter(0);
  uint32_t acquired = 3;
  EXPECT_EQ(0xC0000000u, tav_Lock_lock(&lock));
  EXPECT_EQ(0xC0000000u, tav_Lock_unlock(&lock));
  EXPECT_EQ(0xC0000000u, tav_Lock_tryLock(&lock, &acquired));  // EINVAL is no "busy"
  // A failed destroy keeps the record, so that it can be destructed again.
  tav_Lock before = lock;
  EXPECT_EQ(0xC0000000u, tav_destruct_Lock(&lock));
  EXPECT_EQ(0, std::memcmp(&before, &lock, sizeof lock));
  sys.heal();
  // The retry on the unchanged record succeeds and returns the block, so the failed destroy did
  // not leak it.
  EXPECT_EQ(0u, tav_destruct_Lock(&lock));
  EXPECT_EQ(0u, arena.used());
}

TEST(Concurrency, JoinReturnsLowBitsOfTheResult) {
  Arena arena;
  tav_Thread t;
  tav_construct_Thread(&t, &arena.env);
  // With 64-bit pointers, 0x1234580000002 has 0x12345 in its upper half and 0x80000002 in its
  // lower half, and join reports only the lower half. The set top bit also shows that the value
  // comes back as unsigned.
  void* result = reinterpret_cast<void*>(static_cast<uintptr_t>(sizeof(void*) > 4 ? 0x1234580000002ull : 0x80000002u));
  ASSERT_EQ(0u, tav_Thread_start(&t, returnArg, result));
  EXPECT_NE(nullptr, t.handle);
  EXPECT_EQ(0x80000002u, tav_Thread_join(&t));
  EXPECT_EQ(nullptr, t.handle);
  // The cleared handle turns a second join into a success with 0. A 0 from join can thus mean a
  // thread that returned 0 or no thread to wait for.
  EXPECT_EQ(0u, tav_Thread_join(&t));  // joined already
  EXPECT_EQ(0u, arena.used());
  EXPECT_EQ(0u, tav_destruct_Thread(&t));
}

TEST(Concurrency, DestructAndRestartWaitForTheRunningThread) {
  Arena arena;
  // The counter is static so that the thread function can reach it without a capture, which it
  // needs to convert to a function pointer. It is reset below because a static keeps its value if
  // the test runs again in the same process.
  static std::atomic<int> finished{0};
  finished = 0;
  auto slow = [](void*) -> void* {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    finished.fetch_add(1);
    return nullptr;
  };
  tav_Thread t;
  tav_construct_Thread(&t, &arena.env);
  ASSERT_EQ(0u, tav_Thread_start(&t, slow, nullptr));
  ASSERT_EQ(0u, tav_Thread_start(&t, slow, nullptr));  // joins the first one
  // Exactly 1 means that the second start waited for the first thread, while the second thread is
  // still expected to be in its 30 ms sleep.
  EXPECT_EQ(1, finished.load());
  EXPECT_EQ(0u, tav_destruct_Thread(&t));
  // Destruct joins as well: the second thread has finished by the time it returns.
  EXPECT_EQ(2, finished.load());
  EXPECT_TRUE(allZero(&t, sizeof t));  // heap included
  EXPECT_EQ(0u, arena.used());
}

TEST(Concurrency, ThreadSystemFailures) {
  Arena arena;
  {
    SysCalls sys;
    sys.calls.threadCreate = tavtest::threadCreateFails;
    sys.failAfter(0);
    tav_Thread t;
    tav_construct_Thread(&t, &arena.env);
    EXPECT_EQ(0xC0000000u, tav_Thread_start(&t, returnArg, nullptr));
    EXPECT_EQ(nullptr, t.handle);
    // A failed create gives its memory back and leaves the handle null, so the join that follows
    // has nothing to wait for and returns 0.
    EXPECT_EQ(0u, arena.used());
    EXPECT_EQ(0u, tav_Thread_join(&t));
  }
  {
    Arena tiny(16);
    tav_Thread t;
    tav_construct_Thread(&t, &tiny.env);
    EXPECT_EQ(0x80000004u, tav_Thread_start(&t, returnArg, nullptr));
  }
  SysCalls sys;
  sys.calls.threadJoin = tavtest::threadJoinFails;
  tav_Thread t;
  tav_construct_Thread(&t, &arena.env);
  // The result 6 cannot be mistaken for the 0 that join gives when there is no thread left, so the
  // last join below proves that the real result survived two failed attempts.
  ASSERT_EQ(0u, tav_Thread_start(&t, returnArg, reinterpret_cast<void*>(uintptr_t{6})));
  sys.failAfter(0);
  EXPECT_EQ(0xC0000000u, tav_Thread_join(&t));
  EXPECT_NE(nullptr, t.handle);  // kept for another try
  // Destruct has to join first. When that fails it keeps the handle too, as dropping it would
  // leave a thread that nobody could join.
  EXPECT_EQ(0xC0000000u, tav_destruct_Thread(&t));
  EXPECT_NE(nullptr, t.handle);
  sys.heal();
  EXPECT_EQ(6u, tav_Thread_join(&t));
  EXPECT_EQ(0u, arena.used());
}

TEST(Concurrency, ThreadIdsDiffer) {
  // The other id starts out equal to this one, so the final check also fails if the thread never
  // stored its own.
  uintptr_t self = tav_Thread_getId(), other = self;
  std::thread([&] { other = tav_Thread_getId(); }).join();
  EXPECT_EQ(self, tav_Thread_getId());
  EXPECT_EQ(self, tav_ThreadImpl_getId());
  EXPECT_NE(self, other);
}

namespace {

// Pairs a mutex lock with a condition bound to it. The lock is set up first because the
// condition's init takes it, and tearing down runs in the opposite order. The arena must outlive
// the monitor, so tests declare it earlier. The checks are EXPECT because the ASSERT macros need a
// function returning void, which constructors and destructors are not.
struct Monitor {
  explicit Monitor(tav_Environment* env) {
    tav_construct_Lock(&lock, env);
    tav_construct_Condition(&cond, env);
    EXPECT_EQ(0u, tav_Lock_init(&lock, 0));
    EXPECT_EQ(0u, tav_Condition_init(&cond, &lock));
  }
  ~Monitor() {
    EXPECT_EQ(0u, tav_destruct_Condition(&cond));
    EXPECT_EQ(0u, tav_destruct_Lock(&lock));
  }
  tav_Lock lock;
  tav_Condition cond;
};

}  // namespace

TEST(Concurrency, TimedWaitsRunOut) {
  Arena arena;
  Monitor m(&arena.env);
  // A condition wait must be entered with its mutex held. The unlock at the end succeeds because
  // each wait took the mutex back before it returned, even after a timeout.
  ASSERT_EQ(0u, tav_Lock_lock(&m.lock));
  for (int32_t ms : {-5, 0}) {
    auto t0 = std::chrono::steady_clock::now();
    // Status 4 means that the time ran out. A negative time counts as zero.
    EXPECT_EQ(4u, tav_Condition_awaitMillis(&m.cond, ms)) << ms;
    EXPECT_LT(tavtest::secondsSince(t0), 2.0) << ms;  // at once
  }
  // A short deadline is not cut short (the bound below it allows for clock
  // granularity) and is not overslept by more than a loaded machine explains.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(4u, tav_Condition_awaitMillis(&m.cond, 30));
  EXPECT_GE(tavtest::secondsSince(t0), 0.025);
  EXPECT_LT(tavtest::secondsSince(t0), 10.0);
  ASSERT_EQ(0u, tav_Lock_unlock(&m.lock));
}

namespace {
// The stubs below are plain functions and cannot carry state, so the test talks to them through
// these globals: the clock reading and the wait's result go in, the deadline comes out.
struct timespec gNow, gDeadline;
int gTimedwaitResult;
int fixedClock(clockid_t clock, struct timespec* now) {
  // Any other clock gets an error and no time, because a condition with default attributes
  // measures its deadline against the real-time clock.
  if (clock != CLOCK_REALTIME) return EINVAL;
  *now = gNow;
  return 0;
}
int failingClock(clockid_t, struct timespec*) { return -1; }
// The deadline is copied because the pointer belongs to the caller. The stub returns without
// waiting, so the cases take no real time and the test need not hold the mutex.
int recordDeadline(pthread_cond_t*, pthread_mutex_t*, const struct timespec* d) {
  gDeadline = *d;
  return gTimedwaitResult;
}
}  // namespace

// The absolute deadline is the real-time clock plus ms, with nanoseconds
// carried into seconds.
TEST(Concurrency, TimedWaitDeadline) {
  Arena arena;
  Monitor m(&arena.env);
  SysCalls sys;
  sys.calls.clockGettime = fixedClock;
  sys.calls.condTimedwait = recordDeadline;
  struct Case {
    long nowSec, nowNsec;
    int32_t ms;
    long sec, nsec;
  };
  // Take 100 s and 999999999 ns plus 1500 ms: the nanoseconds sum to 1499999999, so one second is
  // carried and 102 s and 499999999 ns remain. Adding 500 ms to 500000000 ns hits exactly one
  // billion, which must carry to 101 s and 0 ns. The largest time, 2147483647 ms, splits into
  // 2147483 s and 647 ms; turned into nanoseconds in 32 bits it would overflow. A negative time
  // leaves the clock reading as it is.
  const Case cases[] = {
      {100, 999999999, 0, 100, 999999999},  {100, 999999999, 1, 101, 999999},
      {100, 999999999, 1500, 102, 499999999}, {100, 999999999, 2000, 102, 999999999},
      {100, 0, 999, 100, 999000000},        {100, 500000000, 500, 101, 0},
      {100, 123, -5, 100, 123},             {7, 1, 0x7FFFFFFF, 7 + 2147483, 647000001},
  };
  // The wait's result maps to three statuses: ETIMEDOUT to 4, 0 to 0, and another error such as
  // EINVAL to 0xC0000000.
  gTimedwaitResult = ETIMEDOUT;
  for (const Case& k : cases) {
    gNow = {static_cast<time_t>(k.nowSec), k.nowNsec};
    EXPECT_EQ(4u, tav_Condition_awaitMillis(&m.cond, k.ms));
    EXPECT_EQ(k.sec, static_cast<long>(gDeadline.tv_sec)) << k.ms;
    EXPECT_EQ(k.nsec, gDeadline.tv_nsec) << k.ms;
  }
  gTimedwaitResult = 0;
  EXPECT_EQ(0u, tav_Condition_awaitMillis(&m.cond, 5));
  gTimedwaitResult = EINVAL;
  EXPECT_EQ(0xC0000000u, tav_Condition_awaitMillis(&m.cond, 5));
  sys.calls.clockGettime = failingClock;
  EXPECT_EQ(0xC0000000u, tav_Condition_awaitMillis(&m.cond, 5));
}

TEST(Concurrency, SignalsWakeWaiters) {
  Arena arena;
  struct Shared {
    explicit Shared(tav_Environment* env) : m(env) {}
    Monitor m;
    int ready = 0;  // guarded by m.lock
    int woken = 0;
  } s(&arena.env);
  auto waiter = [](void* arg) -> void* {
    Shared* sh = static_cast<Shared*>(arg);
    // The loop tests ready under the lock before each wait. A wake-up without a cause goes back to
    // waiting, and a thread that starts only after the signals sees ready set and does not wait at
    // all; without the flag it would sleep forever.
    uint32_t st = tav_Lock_lock(&sh->m.lock);
    while (st == 0 && sh->ready == 0) st = tav_Condition_await(&sh->m.cond);
    // Await returns with the mutex held, so this plain increment is guarded too.
    ++sh->woken;
    // The statuses are combined so that a failure of the lock, the wait or the unlock reaches the
    // join as a nonzero result.
    st |= tav_Lock_unlock(&sh->m.lock);
    return reinterpret_cast<void*>(uintptr_t{st});
  };
  tav_Thread threads[3];
  for (tav_Thread& t : threads) {
    tav_construct_Thread(&t, &arena.env);
    ASSERT_EQ(0u, tav_Thread_start(&t, waiter, &s));
  }
  ASSERT_EQ(0u, tav_Lock_lock(&s.m.lock));
  // Setting ready under the lock means that no waiter can be between its test of the flag and its
  // sleep, where it would miss the signals.
  s.ready = 1;
  EXPECT_EQ(0u, tav_Condition_signal(&s.m.cond));
  // One signal need not wake all three waiters; the broadcast releases those that still sleep, so
  // that every join returns.
  EXPECT_EQ(0u, tav_Condition_signalAll(&s.m.cond));
  ASSERT_EQ(0u, tav_Lock_unlock(&s.m.lock));
  for (tav_Thread& t : threads) EXPECT_EQ(0u, tav_Thread_join(&t));
  EXPECT_EQ(3, s.woken);
}

TEST(Concurrency, ConditionSystemFailures) {
  {
    Arena arena;
    SysCalls sys;
    sys.calls.condInit = tavtest::condInitFails;
    sys.failAfter(0);
    tav_Lock lock;
    tav_Condition cond;
    tav_construct_Lock(&lock, nullptr);
    tav_construct_Condition(&cond, &arena.env);
    // The lock was only constructed and has no mutex, but init does not refuse it with 0x80000001;
    // it gets as far as the failing system call.
    EXPECT_EQ(0xC0000000u, tav_Condition_init(&cond, &lock));
    EXPECT_EQ(0u, arena.used());
    EXPECT_EQ(nullptr, cond.await);
  }
  Arena arena;
  Monitor m(&arena.env);
  SysCalls sys;
  sys.calls.condWait = tavtest::condWaitFails;
  sys.calls.condSignal = tavtest::condSignalFails;
  sys.calls.condBroadcast = tavtest::condBroadcastFails;
  sys.calls.condDestroy = tavtest::condDestroyFails;
  sys.failAfter(0);
  ASSERT_EQ(0u, tav_Lock_lock(&m.lock));
  EXPECT_EQ(0xC0000000u, tav_Condition_await(&m.cond));
  // Only the condition calls are replaced, so the mutex still works, and the failed wait left it
  // held by this thread.
  ASSERT_EQ(0u, tav_Lock_unlock(&m.lock));
  EXPECT_EQ(0xC0000000u, tav_Condition_signal(&m.cond));
  EXPECT_EQ(0xC0000000u, tav_Condition_signalAll(&m.cond));
  tav_Condition before = m.cond;
  EXPECT_EQ(0xC0000000u, tav_destruct_Condition(&m.cond));
  EXPECT_EQ(0, std::memcmp(&before, &m.cond, sizeof before));
  sys.heal();  // the monitor's destructor now succeeds
}

// Waiting needs a mutex; a condition bound to a spin lock refuses to wait.
TEST(Concurrency, ConditionOnSpinLockDoesNotWait) {
  Arena arena;
  tav_Lock spin;
  tav_Condition cond;
  tav_construct_Lock(&spin, &arena.env);
  tav_construct_Condition(&cond, &arena.env);
  ASSERT_EQ(0u, tav_Lock_init(&spin, 1));
  ASSERT_EQ(0u, tav_Condition_init(&cond, &spin));
  tav_Lock_lock(&spin);
  // Binding to a spin lock is accepted at init and refused only when waiting. The timed form also
  // gives an error here rather than the 4 of a timeout.
  EXPECT_EQ(0xC0000000u, tav_Condition_await(&cond));
  EXPECT_EQ(0xC0000000u, tav_Condition_awaitMillis(&cond, 1));
  tav_Lock_unlock(&spin);
  EXPECT_EQ(0u, tav_destruct_Condition(&cond));
}

TEST(Concurrency, AtomicInt32Operations) {
  enum Op { kSet, kGetAndSet, kGetAndInc, kGetAndDec, kGetAndAdd, kIncAndGet, kDecAndGet, kAddAndGet };
  struct Case {
    Op op;
    int32_t start, arg, result, after;
  };
  // The result column is what the call returns and the after column is what the word then holds:
  // the getAnd forms return the old value, the AndGet forms the new one. Overflow wraps round, so
  // INT32_MAX plus 2 becomes INT32_MIN + 1 and INT32_MIN minus 1 becomes INT32_MAX.
  const Case cases[] = {
      {kGetAndSet, 5, -9, 5, -9},
      {kGetAndInc, 5, 0, 5, 6},
      {kGetAndInc, INT32_MAX, 0, INT32_MAX, INT32_MIN},
      {kGetAndDec, INT32_MIN, 0, INT32_MIN, INT32_MAX},
      {kGetAndAdd, 10, -15, 10, -5},
      {kGetAndAdd, INT32_MAX, 2, INT32_MAX, INT32_MIN + 1},
      {kIncAndGet, -1, 0, 0, 0},
      {kDecAndGet, 0, 0, -1, -1},
      {kAddAndGet, INT32_MIN, -1, INT32_MAX, INT32_MAX},
  };
  for (const Case& k : cases) {
    tav_AtomicInt32 w;
    ASSERT_EQ(0u, tav_AtomicInt32_init(&w, k.start));
    int32_t r = 0;
    switch (k.op) {
      case kSet: break;
      case kGetAndSet: r = tav_AtomicInt32_getAndSet(&w, k.arg); break;
      case kGetAndInc: r = tav_AtomicInt32_getAndIncrement(&w); break;
      case kGetAndDec: r = tav_AtomicInt32_getAndDecrement(&w); break;
      case kGetAndAdd: r = tav_AtomicInt32_getAndAdd(&w, k.arg); break;
      case kIncAndGet: r = tav_AtomicInt32_incrementAndGet(&w); break;
      case kDecAndGet: r = tav_AtomicInt32_decrementAndGet(&w); break;
      case kAddAndGet: r = tav_AtomicInt32_addAndGet(&w, k.arg); break;
    }
    EXPECT_EQ(k.result, r) << "op " << k.op << " from " << k.start;
    EXPECT_EQ(k.after, tav_AtomicInt32_get(&w)) << "op " << k.op << " from " << k.start;
  }
  tav_AtomicInt32 w;
  tav_AtomicInt32_init(&w, 3);
  // A compareAndSet whose expected value does not match returns 0 and leaves the word at 3.
  EXPECT_EQ(0u, tav_AtomicInt32_compareAndSet(&w, 4, 8));
  EXPECT_EQ(3, tav_AtomicInt32_get(&w));
  EXPECT_EQ(1u, tav_AtomicInt32_compareAndSet(&w, 3, 8));
  EXPECT_EQ(8, tav_AtomicInt32_get(&w));
  tav_AtomicInt32_set(&w, -2);
  EXPECT_EQ(-2, w.value);
  // A null word: 0 from everything, set does nothing.
  tav_AtomicInt32_set(nullptr, 1);
  EXPECT_EQ(0, tav_AtomicInt32_get(nullptr));
  // The expected value equals the 0 that get reports for a null word, but the swap still counts as
  // failed.
  EXPECT_EQ(0u, tav_AtomicInt32_compareAndSet(nullptr, 0, 1));
  EXPECT_EQ(0, tav_AtomicInt32_getAndSet(nullptr, 1));
  EXPECT_EQ(0, tav_AtomicInt32_getAndIncrement(nullptr));
  EXPECT_EQ(0, tav_AtomicInt32_decrementAndGet(nullptr));
  EXPECT_EQ(0, tav_AtomicInt32_addAndGet(nullptr, 5));
}

TEST(Concurrency, AtomicPtrOperations) {
  int a = 0, b = 0;
  tav_AtomicPtr p;
  ASSERT_EQ(0u, tav_AtomicPtr_init(&p, &a));
  EXPECT_EQ(&a, tav_AtomicPtr_get(&p));
  EXPECT_EQ(0u, tav_AtomicPtr_compareAndSet(&p, &b, nullptr));
  EXPECT_EQ(&a, tav_AtomicPtr_get(&p));
  EXPECT_EQ(1u, tav_AtomicPtr_compareAndSet(&p, &a, &b));
  EXPECT_EQ(&b, tav_AtomicPtr_getAndSet(&p, &a));
  tav_AtomicPtr_set(&p, nullptr);
  EXPECT_EQ(nullptr, tav_AtomicPtr_get(&p));
  tav_AtomicPtr_set(nullptr, &a);
  EXPECT_EQ(nullptr, tav_AtomicPtr_get(nullptr));
  // As with the integer, a null word reads as null but does not match an expected null.
  EXPECT_EQ(0u, tav_AtomicPtr_compareAndSet(nullptr, nullptr, &a));
  EXPECT_EQ(nullptr, tav_AtomicPtr_getAndSet(nullptr, &a));
}

// Every value handed out by getAndIncrement under contention is handed out
// once, and the other read-modify-writes lose no update.
TEST(Concurrency, AtomicsUnderContention) {
  const int kThreads = 4, kRounds = 4000;
  tav_AtomicInt32 ticket, sum, cas;
  tav_AtomicInt32_init(&ticket, 0);
  tav_AtomicInt32_init(&sum, 0);
  tav_AtomicInt32_init(&cas, 0);
  // The outer vector gets its full size before any thread starts and each thread appends only to
  // its own inner vector, so recording needs no lock.
  std::vector<std::vector<int32_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        got[t].push_back(tav_AtomicInt32_getAndIncrement(&ticket));
        // Each round adds 3 and takes 1 away, a net gain of 2, so 16000 rounds end at 32000.
        tav_AtomicInt32_addAndGet(&sum, 3);
        tav_AtomicInt32_getAndDecrement(&sum);
        int32_t v;
        // If another thread changed the word after it was read, the swap fails and the loop
        // retries with a fresh value. Each round therefore adds exactly 1.
        do {
          v = tav_AtomicInt32_get(&cas);
        } while (!tav_AtomicInt32_compareAndSet(&cas, v, v + 1));
      }
    });
  }
  for (auto& th : threads) th.join();
  std::vector<int> seen(kThreads * kRounds, 0);
  for (auto& g : got)
    for (int32_t v : g) {
      // The range is asserted before the value is used as an index. 16000 tickets must fill the
      // slots 0 to 15999 once each.
      ASSERT_GE(v, 0);
      ASSERT_LT(v, kThreads * kRounds);
      ++seen[v];
    }
  for (int n : seen) ASSERT_EQ(1, n);
  EXPECT_EQ(2 * kThreads * kRounds, tav_AtomicInt32_get(&sum));
  EXPECT_EQ(kThreads * kRounds, tav_AtomicInt32_get(&cas));
}

TEST(Concurrency, LatchOpensAfterTheLastCountDown) {
  Arena arena;
  tav_CountDownLatch latch;
  ASSERT_EQ(0u, tav_construct_CountDownLatch(&latch, &arena.env));
  // A latch that starts at zero is open from the beginning, so even a timed wait of 0 ms returns 0
  // rather than the timeout status 4.
  ASSERT_EQ(0u, tav_CountDownLatch_init(&latch, 0));
  EXPECT_EQ(0u, tav_CountDownLatch_await(&latch));
  EXPECT_EQ(0u, tav_CountDownLatch_awaitMillis(&latch, 0));

  ASSERT_EQ(0u, tav_CountDownLatch_init(&latch, 2));
  static std::atomic<int> released{0};
  released = 0;
  auto waiter = [](void* arg) -> void* {
    uint32_t st = tav_CountDownLatch_await(static_cast<tav_CountDownLatch*>(arg));
    released.fetch_add(1);
    return reinterpret_cast<void*>(uintptr_t{st});
  };
  tav_Thread threads[3];
  for (tav_Thread& t : threads) {
    tav_construct_Thread(&t, &arena.env);
    ASSERT_EQ(0u, tav_Thread_start(&t, waiter, &latch));
  }
  int32_t count = -1;
  EXPECT_EQ(0u, tav_CountDownLatch_countDown(&latch));
  EXPECT_EQ(0u, tav_CountDownLatch_getCount(&latch, &count));
  EXPECT_EQ(1, count);
  // With one count left no waiter may pass, so this holds whether or not the threads have reached
  // their await yet.
  EXPECT_EQ(0, released.load());
  EXPECT_EQ(0u, tav_CountDownLatch_countDown(&latch));
  // A thread that gets to await only after the last countDown finds the count at zero and goes
  // straight through, so the joins do not depend on timing.
  for (tav_Thread& t : threads) EXPECT_EQ(0u, tav_Thread_join(&t));
  EXPECT_EQ(3, released.load());
  // A countDown on an open latch succeeds and the count stays at 0.
  EXPECT_EQ(0u, tav_CountDownLatch_countDown(&latch));
  EXPECT_EQ(0u, tav_CountDownLatch_getCount(&latch, &count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(0u, tav_destruct_CountDownLatch(&latch));
  EXPECT_EQ(0u, arena.used());
}

// Racing countDowns never take the count below zero.
TEST(Concurrency, LatchUnderRacingCountDowns) {
  Arena arena;
  tav_CountDownLatch latch;
  tav_construct_CountDownLatch(&latch, &arena.env);
  // Four threads of 50 calls make 200 countDowns for a count of 100, so half of them arrive when
  // it is already zero.
  ASSERT_EQ(0u, tav_CountDownLatch_init(&latch, 100));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) tav_CountDownLatch_countDown(&latch);
    });
  EXPECT_EQ(0u, tav_CountDownLatch_await(&latch));
  // Await returns once the count is zero, while other threads may still be calling countDown. They
  // must be joined before the latch is destructed.
  for (auto& th : threads) th.join();
  int32_t count = -1;
  tav_CountDownLatch_getCount(&latch, &count);
  EXPECT_EQ(0, count);
  EXPECT_EQ(0u, tav_destruct_CountDownLatch(&latch));
}

TEST(Concurrency, LatchTimedWaitAndBadCounts) {
  Arena arena;
  tav_CountDownLatch latch;
  tav_construct_CountDownLatch(&latch, &arena.env);
  // A negative count gets the same status as a null pointer, and the record can still be
  // initialised afterwards with a valid one.
  EXPECT_EQ(0x80000001u, tav_CountDownLatch_init(&latch, -1));
  ASSERT_EQ(0u, tav_CountDownLatch_init(&latch, 1));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(4u, tav_CountDownLatch_awaitMillis(&latch, -1));
  EXPECT_LT(tavtest::secondsSince(t0), 2.0);
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(4u, tav_CountDownLatch_awaitMillis(&latch, 20));
  EXPECT_GE(tavtest::secondsSince(t0), 0.015);
  int32_t count = 0;
  EXPECT_EQ(0x80000001u, tav_CountDownLatch_getCount(&latch, nullptr));
  EXPECT_EQ(0u, tav_CountDownLatch_getCount(&latch, &count));
  // Waits that run out leave the count as it was.
  EXPECT_EQ(1, count);
  EXPECT_EQ(0u, tav_destruct_CountDownLatch(&latch));
  EXPECT_EQ(0u, arena.used());
}
