// The fork/join thread pool.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/concurrency_test_support.h"
#include "foundation/tav_memory.h"
#include "foundation/tav_parallel_executor.h"
#include "foundation/tav_syscall.h"

using tavtest::AffinityGuard;
using tavtest::Arena;
using tavtest::SysCalls;

namespace {

// Reports a fixed number of online processors while it lives.
struct OnlineProcessors {
  explicit OnlineProcessors(long n) {
    count = n;
    tav_SyscallHooks hooks = {[]() { return count.load(); }, nullptr};
    tav_Syscall_setHooks(&hooks);
  }
  ~OnlineProcessors() { tav_Syscall_setHooks(nullptr); }
  static inline std::atomic<long> count{0};
};

// The low 32 processors of the calling thread's set, as a mask.
uint32_t currentMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  uint32_t mask = 0;
  for (int i = 0; i < 32; ++i)
    if (CPU_ISSET(i, &set)) mask |= 1u << i;
  return mask;
}

// Whether this system lets a thread bind itself with the pool's 4-byte mask
// (qemu-user, for one, accepts only masks of whole 8-byte words).
bool affinityWorks() {
  const uint32_t mask = currentMask();
  uint32_t st = 1;
  std::thread([&] { st = tav_Syscall_setThreadAffinityMask(nullptr, mask & (0u - mask)); }).join();
  return mask != 0 && st == 0;
}

// Waits (yielding) until pred holds; false after a generous time.
template <typename Pred>
bool eventually(Pred pred) {
  auto t0 = std::chrono::steady_clock::now();
  while (!pred()) {
    if (tavtest::secondsSince(t0) > 60.0) return false;
    std::this_thread::yield();
  }
  return true;
}

struct Pool {
  explicit Pool(Arena& a) { EXPECT_EQ(0u, tav_construct_ParallelExecutor(&p, &a.env)); }
  ~Pool() { tav_destruct_ParallelExecutor(&p); }
  tav_ParallelExecutor p;
};

uint32_t returnsArg(void* arg) { return *static_cast<uint32_t*>(arg); }

// Tasks that meet: each arrives, waits until `expected` have arrived (so
// that each runs on its own worker), then records its processor mask.
struct Meeting {
  std::atomic<int> arrived{0};
  int expected = 0;
  std::atomic<int> timeouts{0};
  std::mutex m;
  std::vector<uint32_t> masks;
  std::set<uintptr_t> threads;
};
uint32_t meet(void* arg) {
  Meeting* mt = *static_cast<Meeting**>(arg);
  mt->arrived.fetch_add(1);
  if (!eventually([&] { return mt->arrived.load() >= mt->expected; })) mt->timeouts.fetch_add(1);
  std::lock_guard<std::mutex> g(mt->m);
  mt->masks.push_back(currentMask());
  mt->threads.insert(tav_Thread_getId());
  return 0;
}

// A task that holds its worker until opened.
struct Gate {
  std::atomic<int> entered{0};
  std::atomic<int> open{0};
};
uint32_t gateTask(void* arg) {
  Gate* g = *static_cast<Gate**>(arg);
  g->entered = 1;
  eventually([&] { return g->open.load() != 0; });
  return 0;
}

std::atomic<int> gRuns{0};
uint32_t countRun(void* arg) {
  gRuns.fetch_add(1);
  return *static_cast<uint32_t*>(arg);
}

// A pool with one unpinned worker on queues of `capacity`, whose worker is
// held by a gate task; `baseline` is the arena use before the gate task.
struct HeldPool {
  HeldPool(Arena& arena, int32_t capacity) : pool(arena) {
    pool.p.settings.numberOfWorkers = 1;
    pool.p.settings.pinThreads = 0;
    EXPECT_EQ(0u, tav_ParallelExecutor_init(&pool.p, 1, capacity));
    baseline = arena.used();
    Gate* g = &gate;
    EXPECT_EQ(0u, tav_ParallelExecutor_fork(&pool.p, gateTask, &g, sizeof g));
    EXPECT_TRUE(eventually([&] { return gate.entered.load() != 0; }));
    gRuns = 0;
  }
  Pool pool;
  Gate gate;
  uint32_t baseline = 0;
};

}  // namespace

TEST(ParallelExecutor, SizesAndTestLoad) {
  EXPECT_EQ(38112u, tav_ParallelExecutor_getBufferSize(4, 1024, 32, 100));
  EXPECT_EQ(2u * 224 + 32 + 16, tav_ParallelExecutor_getBufferSize(1, 1, 0, 1));
  const int32_t bad[][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, -1, 0}, {1, 1, 0, -1}, {1, 1, INT32_MAX, INT32_MAX}};
  for (const auto& b : bad) EXPECT_EQ(0xFFFFFFFFu, tav_ParallelExecutor_getBufferSize(b[0], b[1], b[2], b[3]));
  const int32_t fib[][2] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {5, 8}, {10, 89}};
  for (const auto& f : fib) EXPECT_EQ(f[1], tav_concurrent_test_fib(f[0])) << f[0];
}

TEST(ParallelExecutor, NullPoolRunsInTheCaller) {
  uint32_t arg = 5;
  EXPECT_EQ(5u, tav_ParallelExecutor_fork(nullptr, returnsArg, &arg, sizeof arg));
  EXPECT_EQ(0x80000001u, tav_ParallelExecutor_fork(nullptr, nullptr, &arg, 4));
  EXPECT_EQ(0x80000001u, tav_ParallelExecutor_fork(nullptr, returnsArg, nullptr, 4));
  EXPECT_EQ(0u, tav_ParallelExecutor_join(nullptr));
  EXPECT_EQ(1, tav_ParallelExecutor_getNumberOfWorkers(nullptr));
  EXPECT_EQ(1, tav_ParallelExecutor_getNumberOfActualWorkers(nullptr));
  EXPECT_EQ(0xFFFFFFFFu, tav_ParallelExecutor_getNumberOfTasks(nullptr));
  EXPECT_EQ(0xFFFFFFFFu, tav_ParallelExecutor_getNumberOfWaitingTasks(nullptr));
  EXPECT_EQ(0xFFFFFFFFu, tav_ParallelExecutor_getNumberOfFinishedTasks(nullptr));
  EXPECT_EQ(0x80000001u, tav_ParallelExecutor_shutdown(nullptr));
  EXPECT_EQ(0x80000001u, tav_destruct_ParallelExecutor(nullptr));
  EXPECT_EQ(0x80000001u, tav_construct_ParallelExecutor(nullptr, nullptr));
  EXPECT_EQ(0x80000001u, tav_ParallelExecutor_fork_v1(nullptr, nullptr));
  EXPECT_EQ(nullptr, tav_ParallelExecutor_newTask(nullptr, returnsArg, &arg, 4));
  EXPECT_EQ(0x80000001u, tav_ParallelExecutor_deleteTask(nullptr, nullptr));
  EXPECT_EQ(0u, tav_ParallelExecutor_offer(nullptr, nullptr));
  EXPECT_EQ(nullptr, tav_ParallelExecutor_poll(nullptr));
}

TEST(ParallelExecutor, DefaultsAndBadSetUps) {
  Arena arena;
  Pool pool(arena);
  const tav_ParallelExecutorSettings& s = pool.p.settings;
  EXPECT_EQ(-1, s.numberOfWorkers);
  EXPECT_EQ(0u, s.callerRuns);
  EXPECT_EQ(1u, s.pinThreads);
  EXPECT_EQ(0u, s.cpuMask);
  EXPECT_EQ(0x80000001u, tav_ParallelExecutor_init(nullptr, 1, 1));
  EXPECT_EQ(0x80000001u, tav_ParallelExecutor_init(&pool.p, 0, 1));
  EXPECT_EQ(0x80000001u, tav_ParallelExecutor_init(&pool.p, 1, 0));
  pool.p.settings.numberOfWorkers = 0;
  EXPECT_EQ(0x80000001u, tav_ParallelExecutor_init(&pool.p, 1, 1));
  // A pool that was never set up refuses forks and gives its task back.
  uint32_t arg = 1;
  EXPECT_EQ(0x80000002u, tav_ParallelExecutor_fork(&pool.p, returnsArg, &arg, 4));
  EXPECT_EQ(0u, tav_ParallelExecutor_join(&pool.p));
  EXPECT_EQ(0u, arena.used());
  // A set-up that runs out of arena half-way is cleaned up by destruct.
  Arena small(4096);
  Pool partial(small);
  EXPECT_EQ(0x80000004u, tav_ParallelExecutor_init(&partial.p, 4, 150));
  EXPECT_NE(0u, small.used());
  EXPECT_EQ(0u, tav_destruct_ParallelExecutor(&partial.p));
  EXPECT_EQ(0u, small.used());
}

TEST(ParallelExecutor, ForkJoinCombinesTaskStatuses) {
  Arena arena;
  Pool pool(arena);
  pool.p.settings.numberOfWorkers = 3;
  pool.p.settings.pinThreads = 0;
  ASSERT_EQ(0u, tav_ParallelExecutor_init(&pool.p, 4, 64));
  EXPECT_EQ(3, tav_ParallelExecutor_getNumberOfWorkers(&pool.p));
  EXPECT_TRUE(eventually([&] { return tav_ParallelExecutor_getNumberOfActualWorkers(&pool.p) == 3; }));
  const uint32_t baseline = arena.used();
  for (uint32_t r : {1u, 2u}) ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool.p, returnsArg, &r, sizeof r));
  EXPECT_EQ(3u, tav_ParallelExecutor_join(&pool.p));
  EXPECT_EQ(0u, tav_ParallelExecutor_getNumberOfTasks(&pool.p));
  EXPECT_EQ(baseline, arena.used());  // every task record went back

  // Each task works on its own copy of the argument block and its own output slot.
  struct Job {
    int32_t n;
    int32_t* out;
    uintptr_t* where;
  };
  auto fibTask = [](void* arg) -> uint32_t {
    Job* j = static_cast<Job*>(arg);
    *j->where = reinterpret_cast<uintptr_t>(arg);
    *j->out = tav_concurrent_test_fib(j->n);
    return 0;
  };
  std::vector<int32_t> out(40, -1);
  std::vector<uintptr_t> where(40, 0);
  Job job;
  for (int i = 0; i < 40; ++i) {
    job = {i % 16, &out[i], &where[i]};
    ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool.p, fibTask, &job, sizeof job));
  }
  job.n = 1000;  // the tasks hold copies
  EXPECT_EQ(0u, tav_ParallelExecutor_join(&pool.p));
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(tav_concurrent_test_fib(i % 16), out[i]) << i;
    EXPECT_EQ(0u, where[i] % 16) << i;
  }
  EXPECT_EQ(baseline, arena.used());
  EXPECT_EQ(0u, tav_destruct_ParallelExecutor(&pool.p));
  EXPECT_EQ(0u, arena.used());
}

// Ready-made task records through put and the finished-task calls.
TEST(ParallelExecutor, TaskRecordsThroughTheQueues) {
  Arena arena;
  Pool pool(arena);
  pool.p.settings.numberOfWorkers = 1;
  pool.p.settings.pinThreads = 0;
  ASSERT_EQ(0u, tav_ParallelExecutor_init(&pool.p, 1, 4));
  uint32_t arg = 6;
  tav_ParallelExecutorTask* t = tav_ParallelExecutor_newTask(&pool.p, returnsArg, &arg, sizeof arg);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(tav_ParallelExecutorTask_argument(t)) % 16);
  EXPECT_EQ(1u, tav_ParallelExecutor_put(&pool.p, t));
  EXPECT_EQ(1u, tav_ParallelExecutor_getNumberOfTasks(&pool.p));
  tav_ParallelExecutorTask* done = tav_ParallelExecutor_pollMillis(&pool.p, 60000);
  ASSERT_EQ(t, done);
  EXPECT_EQ(6u, done->result);
  EXPECT_EQ(0u, tav_ParallelExecutor_getNumberOfTasks(&pool.p));
  EXPECT_EQ(0u, tav_ParallelExecutor_deleteTask(&pool.p, done));
  EXPECT_EQ(nullptr, tav_ParallelExecutor_poll(&pool.p));
  EXPECT_EQ(nullptr, tav_ParallelExecutor_newTask(&pool.p, returnsArg, nullptr, 4));
  EXPECT_EQ(nullptr, tav_ParallelExecutor_newTask_v1(&pool.p, returnsArg, 0xFFFFFFF8u));
  EXPECT_EQ(0u, tav_destruct_ParallelExecutor(&pool.p));
  EXPECT_EQ(0u, arena.used());
}

// Default settings: as many workers as processors, up to maxWorkers, worker
// i bound to processor i, which each task reads back.
TEST(ParallelExecutor, WorkersFollowTheProcessorCountAndArePinned) {
  AffinityGuard guard;
  Arena arena;
  {
    OnlineProcessors online(2);
    Pool pool(arena);
    ASSERT_EQ(0u, tav_ParallelExecutor_init(&pool.p, 4, 1024));
    EXPECT_EQ(2, tav_ParallelExecutor_getNumberOfWorkers(&pool.p));
    EXPECT_EQ(0u, tav_destruct_ParallelExecutor(&pool.p));
  }
  if ((currentMask() & 0xFu) != 0xFu || !affinityWorks())
    GTEST_SKIP() << "cannot bind threads to processors 0 to 3 here";
  OnlineProcessors online(8);
  Pool pool(arena);
  ASSERT_EQ(0u, tav_ParallelExecutor_init(&pool.p, 4, 1024));
  EXPECT_EQ(4, tav_ParallelExecutor_getNumberOfWorkers(&pool.p));
  Meeting meeting;
  meeting.expected = 4;
  Meeting* arg = &meeting;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool.p, meet, &arg, sizeof arg));
  EXPECT_EQ(0u, tav_ParallelExecutor_join(&pool.p));
  EXPECT_EQ(0, meeting.timeouts.load());
  EXPECT_EQ(4u, meeting.threads.size());
  EXPECT_EQ((std::multiset<uint32_t>{1, 2, 4, 8}), std::multiset<uint32_t>(meeting.masks.begin(), meeting.masks.end()));
  EXPECT_EQ(0u, tav_destruct_ParallelExecutor(&pool.p));
  EXPECT_EQ(0u, arena.used());
}

TEST(ParallelExecutor, CpuMaskChoosesTheProcessors) {
  AffinityGuard guard;
  std::vector<uint32_t> allowed;
  for (uint32_t i = 0; i < 32; ++i)
    if (currentMask() & (1u << i)) allowed.push_back(i);
  if (allowed.size() < 2 || !affinityWorks()) GTEST_SKIP() << "cannot bind threads to two processors here";
  const uint32_t a = allowed[0], b = allowed.back();
  Arena arena;
  Pool pool(arena);
  pool.p.settings.numberOfWorkers = 3;
  pool.p.settings.cpuMask = (1u << a) | (1u << b);
  ASSERT_EQ(0u, tav_ParallelExecutor_init(&pool.p, 3, 16));
  Meeting meeting;
  meeting.expected = 3;
  Meeting* arg = &meeting;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool.p, meet, &arg, sizeof arg));
  EXPECT_EQ(0u, tav_ParallelExecutor_join(&pool.p));
  EXPECT_EQ(0, meeting.timeouts.load());
  // Workers 0, 1 and 2 take the listed processors in turn: a, b, a.
  EXPECT_EQ((std::multiset<uint32_t>{1u << a, 1u << a, 1u << b}),
            std::multiset<uint32_t>(meeting.masks.begin(), meeting.masks.end()));
}

// With callerRuns and no workers, join runs every task in the calling
// thread, which init pinned to the first processor and destruct frees again.
TEST(ParallelExecutor, CallerRunsTasksWhileJoining) {
  AffinityGuard guard;
  const uint32_t before = currentMask();
  Arena arena;
  Pool pool(arena);
  pool.p.settings.callerRuns = 1;
  pool.p.settings.numberOfWorkers = 0;
  ASSERT_EQ(0u, tav_ParallelExecutor_init(&pool.p, 4, 16));
  EXPECT_EQ(1, tav_ParallelExecutor_getNumberOfWorkers(&pool.p));
  EXPECT_EQ(1, tav_ParallelExecutor_getNumberOfActualWorkers(&pool.p));
  const bool pinned = (before & 1u) && affinityWorks();
  if (pinned) {
    EXPECT_EQ(1u, currentMask());
  }
  Meeting meeting;
  meeting.expected = 0;
  Meeting* arg = &meeting;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool.p, meet, &arg, sizeof arg));
  EXPECT_EQ(5u, tav_ParallelExecutor_getNumberOfWaitingTasks(&pool.p));
  EXPECT_EQ(0u, tav_ParallelExecutor_join(&pool.p));
  EXPECT_EQ(5u, meeting.masks.size());
  EXPECT_EQ((std::set<uintptr_t>{tav_Thread_getId()}), meeting.threads);
  EXPECT_EQ(0u, tav_destruct_ParallelExecutor(&pool.p));
  EXPECT_EQ(before, currentMask() & before);  // bound to every processor again
  EXPECT_EQ(0u, arena.used());
}

// Tasks still waiting at shutdown come back with result 2 without running;
// later forks return 2.
TEST(ParallelExecutor, ShutdownWhileTasksAreQueued) {
  Arena arena;
  HeldPool held(arena, 8);
  tav_ParallelExecutor& pool = held.pool.p;
  uint32_t zero = 0;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool, countRun, &zero, 4));
  EXPECT_EQ(0u, tav_ParallelExecutor_shutdown(&pool));
  EXPECT_EQ(0u, tav_ParallelExecutor_getNumberOfWaitingTasks(&pool));
  EXPECT_EQ(3u, tav_ParallelExecutor_getNumberOfFinishedTasks(&pool));
  EXPECT_EQ(2u, tav_ParallelExecutor_fork(&pool, countRun, &zero, 4));
  EXPECT_EQ(4u, tav_ParallelExecutor_getNumberOfTasks(&pool));
  held.gate.open = 1;
  EXPECT_EQ(2u, tav_ParallelExecutor_join(&pool));
  EXPECT_EQ(0, gRuns.load());
  EXPECT_EQ(held.baseline, arena.used());
  EXPECT_EQ(0u, tav_destruct_ParallelExecutor(&pool));
  EXPECT_EQ(0u, arena.used());
}

// Destructing a pool with queued tasks stops them the same way.
TEST(ParallelExecutor, DestructWithQueuedTasks) {
  Arena arena;
  HeldPool held(arena, 8);
  tav_ParallelExecutor& pool = held.pool.p;
  uint32_t zero = 0;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool, countRun, &zero, 4));
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held.gate.open = 1;
  });
  EXPECT_EQ(2u, tav_destruct_ParallelExecutor(&pool));
  opener.join();
  EXPECT_EQ(0, gRuns.load());
  EXPECT_EQ(0u, arena.used());
}

// A fork refused by a full task queue gives its task record back; a record
// passed to fork_v1 stays the caller's.
TEST(ParallelExecutor, RefusedForkReleasesItsTask) {
  Arena arena;
  HeldPool held(arena, 2);
  tav_ParallelExecutor& pool = held.pool.p;
  uint32_t one = 1;
  ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool, returnsArg, &one, 4));
  ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool, returnsArg, &one, 4));
  const uint32_t full = arena.used();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0x80000002u, tav_ParallelExecutor_fork(&pool, returnsArg, &one, 4));
  EXPECT_EQ(full, arena.used());
  EXPECT_EQ(3u, tav_ParallelExecutor_getNumberOfTasks(&pool));
  tav_ParallelExecutorTask* t = tav_ParallelExecutor_newTask(&pool, returnsArg, &one, 4);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(0x80000002u, tav_ParallelExecutor_fork_v1(&pool, t) & 0x80000002u);
  EXPECT_EQ(0u, tav_ParallelExecutor_offer(&pool, t));
  EXPECT_EQ(0u, tav_ParallelExecutor_offerMillis(&pool, t, 1));
  EXPECT_EQ(0u, tav_ParallelExecutor_deleteTask(&pool, t));
  EXPECT_EQ(3u, tav_ParallelExecutor_getNumberOfTasks(&pool));
  held.gate.open = 1;
  EXPECT_EQ(1u, tav_ParallelExecutor_join(&pool));
  EXPECT_EQ(held.baseline, arena.used());
}

// While the caller joins, the finished queue may be full of the workers'
// results: the caller then collects its own task at once, and shutdown puts
// a task it cannot hand over back for later. Nothing is lost and join ends.
TEST(ParallelExecutor, FullFinishedQueueLosesNothing) {
  for (bool shutdownFirst : {false, true}) {
    Arena arena;
    Pool pool(arena);
    pool.p.settings.callerRuns = 1;
    pool.p.settings.numberOfWorkers = 1;
    pool.p.settings.pinThreads = 0;
    ASSERT_EQ(0u, tav_ParallelExecutor_init(&pool.p, 1, 2));
    const uint32_t baseline = arena.used();
    uint32_t results[] = {1, 2, 4, 8};
    gRuns = 0;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool.p, countRun, &results[i], 4));
    ASSERT_TRUE(eventually([&] { return tav_ParallelExecutor_getNumberOfFinishedTasks(&pool.p) == 2; }));
    // The third task runs and leaves its worker waiting for room.
    ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool.p, countRun, &results[2], 4));
    ASSERT_TRUE(eventually([&] { return gRuns.load() == 3; }));
    ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool.p, countRun, &results[3], 4));
    uint32_t expected = 15;
    if (shutdownFirst) {
      EXPECT_EQ(0u, tav_ParallelExecutor_shutdown(&pool.p));
      expected = 1 | 2 | 4 | 2;  // the last task was still waiting
    }
    EXPECT_EQ(expected, tav_ParallelExecutor_join(&pool.p)) << shutdownFirst;
    EXPECT_EQ(0u, tav_ParallelExecutor_getNumberOfTasks(&pool.p));
    EXPECT_EQ(baseline, arena.used());
    EXPECT_EQ(0u, tav_destruct_ParallelExecutor(&pool.p));
    EXPECT_EQ(0u, arena.used());
  }
}

// A worker that cannot be started: init stops the ones it started; a pool
// left without workers runs queued tasks in the joining caller instead of
// waiting for ever.
TEST(ParallelExecutor, WorkerStartFailures) {
  Arena arena;
  Pool pool(arena);
  pool.p.settings.numberOfWorkers = 3;
  pool.p.settings.pinThreads = 0;
  {
    SysCalls sys;
    sys.calls.threadCreate = tavtest::threadCreateFails;
    sys.failAfter(1);
    EXPECT_EQ(0xC0000000u, tav_ParallelExecutor_init(&pool.p, 3, 8));
  }
  EXPECT_EQ(0, tav_ParallelExecutor_getNumberOfWorkers(&pool.p));
  EXPECT_EQ(0, tav_ParallelExecutor_getNumberOfActualWorkers(&pool.p));
  uint32_t r[] = {1, 4};
  for (uint32_t& v : r) ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool.p, returnsArg, &v, 4));
  EXPECT_EQ(5u, tav_ParallelExecutor_join(&pool.p));
  EXPECT_EQ(0u, tav_destruct_ParallelExecutor(&pool.p));
  EXPECT_EQ(0u, arena.used());
}

// The worker target follows processors that come online later; a start that
// fails in fork is reported while the task still runs.
TEST(ParallelExecutor, ForkStartsWorkersUpToTheTarget) {
  Arena arena;
  Pool pool(arena);
  pool.p.settings.pinThreads = 0;
  OnlineProcessors online(1);
  ASSERT_EQ(0u, tav_ParallelExecutor_init(&pool.p, 3, 8));
  EXPECT_EQ(1, tav_ParallelExecutor_getNumberOfWorkers(&pool.p));
  OnlineProcessors::count = 6;
  uint32_t two = 2;
  {
    SysCalls sys;
    sys.calls.threadCreate = tavtest::threadCreateFails;
    sys.failAfter(0);
    EXPECT_EQ(0xC0000000u, tav_ParallelExecutor_fork(&pool.p, returnsArg, &two, 4));
    EXPECT_EQ(2u, tav_ParallelExecutor_join(&pool.p));
  }
  EXPECT_EQ(1, tav_ParallelExecutor_getNumberOfWorkers(&pool.p));
  EXPECT_EQ(0u, tav_ParallelExecutor_fork(&pool.p, returnsArg, &two, 4));
  EXPECT_EQ(3, tav_ParallelExecutor_getNumberOfWorkers(&pool.p));  // maxWorkers caps it
  EXPECT_EQ(2u, tav_ParallelExecutor_join(&pool.p));
  OnlineProcessors::count = 1;  // never fewer than were started
  EXPECT_EQ(0u, tav_ParallelExecutor_fork(&pool.p, returnsArg, &two, 4));
  EXPECT_EQ(3, tav_ParallelExecutor_getNumberOfWorkers(&pool.p));
  EXPECT_EQ(2u, tav_ParallelExecutor_join(&pool.p));
  EXPECT_EQ(0u, tav_destruct_ParallelExecutor(&pool.p));
  EXPECT_EQ(0u, arena.used());
}

TEST(ParallelExecutor, InitAgainKeepsTheSettings) {
  Arena arena;
  Pool pool(arena);
  pool.p.settings.numberOfWorkers = 2;
  pool.p.settings.pinThreads = 0;
  ASSERT_EQ(0u, tav_ParallelExecutor_init(&pool.p, 4, 16));
  EXPECT_EQ(2, tav_ParallelExecutor_getNumberOfWorkers(&pool.p));
  ASSERT_EQ(0u, tav_ParallelExecutor_init(&pool.p, 1, 4));
  EXPECT_EQ(1, tav_ParallelExecutor_getNumberOfWorkers(&pool.p));
  EXPECT_EQ(2, pool.p.settings.numberOfWorkers);
  EXPECT_EQ(0u, pool.p.settings.pinThreads);
  uint32_t v = 9;
  ASSERT_EQ(0u, tav_ParallelExecutor_fork(&pool.p, returnsArg, &v, 4));
  EXPECT_EQ(9u, tav_ParallelExecutor_join(&pool.p));
  EXPECT_EQ(0u, tav_destruct_ParallelExecutor(&pool.p));
  EXPECT_EQ(0u, arena.used());
}
