#include "foundation/tav_parallel_executor.h"

#include "foundation/tav_memory.h"

namespace {

constexpr uint32_t kTaskHeader = 16;  // result, function; the argument starts 16-aligned
static_assert(sizeof(tav_ParallelExecutorTask) <= kTaskHeader, "task header fits 16 bytes");
constexpr uint32_t kCancelled = 2;    // result of a task that was not run, status of a refused fork

// Marks the end of work in the task queue; never a task, never written.
alignas(16) const uint32_t kEndMarker[4] = {TAV_HEAP2_GUARD, 0, 0, 0};
inline void* endMarker() { return const_cast<uint32_t*>(kEndMarker); }

inline bool isShutdown(const tav_ParallelExecutor* p) { return __atomic_load_n(&p->shutdown, __ATOMIC_SEQ_CST) != 0; }
inline int32_t callerSlots(const tav_ParallelExecutor* p) { return p->settings.callerRuns ? 1 : 0; }

// The number of worker threads the pool aims at; never below what was started.
int32_t workerTarget(const tav_ParallelExecutor* p) {
  const int32_t c = callerSlots(p);
  int32_t w = p->settings.numberOfWorkers;
  if (w < 0) w = tav_Syscall_getNumberOfProcessors() - c;
  if (w < p->startedWorkers) w = p->startedWorkers;
  int32_t target = p->maxWorkers;
  const int32_t byQueue = static_cast<int32_t>(p->taskQueue.capacity) - c;
  if (byQueue < target) target = byQueue;
  return w < target ? w : target;
}

// Starts workers up to the target; the first failure stops and is returned.
uint32_t startWorkers(tav_ParallelExecutor* p) {
  if (!p->threads) return TAV_OK;
  const int32_t target = workerTarget(p);
  while (p->startedWorkers < target) {
    uint32_t st = tav_Thread_start(&p->threads[p->startedWorkers], tav_ParallelExecutor_workerMain, p);
    if (st != TAV_OK) return st;
    ++p->startedWorkers;
  }
  return TAV_OK;
}

// Binds the calling thread to the processor of worker index.
void pin(const tav_ParallelExecutor* p, int32_t index) {
  const uint32_t i = static_cast<uint32_t>(index);
  const uint32_t cpu = p->processorCount > 0 ? p->processors[i % static_cast<uint32_t>(p->processorCount)] : i;
  tav_Syscall_setThreadAffinityMask(nullptr, 1u << (cpu % 32u));
}

inline uint32_t runTask(tav_ParallelExecutor* p, tav_ParallelExecutorTask* t) {
  return isShutdown(p) ? kCancelled : t->function(tav_ParallelExecutorTask_argument(t));
}

// Collects a finished task record: its result, and the status of its release.
uint32_t collect(tav_ParallelExecutor* p, tav_ParallelExecutorTask* t) {
  const uint32_t result = t->result;
  tav_AtomicInt32_getAndDecrement(&p->outstandingTasks);
  return result | tav_ParallelExecutor_deleteTask(p, t);
}

// Queues a task record after starting workers as needed; queued tells
// whether the record went into the task queue.
uint32_t queueTask(tav_ParallelExecutor* p, tav_ParallelExecutorTask* t, bool* queued) {
  uint32_t st = startWorkers(p);
  tav_AtomicInt32_getAndIncrement(&p->outstandingTasks);
  *queued = tav_LinkedBlockingQueue_offer(&p->taskQueue, t) != 0;
  if (!*queued) {
    tav_AtomicInt32_getAndDecrement(&p->outstandingTasks);
    st |= TAV_E_INVALID_STATE;
  }
  return st;
}

// Ends every started worker with the end marker, takes the marker back and
// releases the thread array.
uint32_t stopWorkers(tav_ParallelExecutor* p, bool checkLive) {
  uint32_t st = TAV_OK;
  if (!tav_LinkedBlockingQueue_put(&p->taskQueue, endMarker())) st |= TAV_E_SYSTEM;
  for (int32_t i = 0; i < p->startedWorkers; ++i) {
    uint32_t js = tav_Thread_join(&p->threads[i]);
    if (js != TAV_OK) {
      st |= js;
      break;
    }
  }
  if (checkLive && tav_AtomicInt32_get(&p->liveWorkers) != callerSlots(p)) st |= TAV_E_INVALID_STATE;
  p->startedWorkers = 0;
  if (tav_LinkedBlockingQueue_poll(&p->taskQueue) != endMarker() ||
      tav_LinkedBlockingQueue_poll(&p->taskQueue) != nullptr)
    st |= TAV_E_INVALID_STATE;
  for (int32_t i = 0; i < p->maxWorkers; ++i) st |= tav_destruct_Thread(&p->threads[i]);
  st |= tav_Heap2_free(p->heap, p->threads);
  p->threads = nullptr;
  return st;
}

uint32_t constructParts(tav_ParallelExecutor* p, tav_Environment* heap) {
  uint32_t st = tav_construct_AtomicInt32(&p->liveWorkers);
  if (st == TAV_OK) st = tav_construct_AtomicInt32(&p->outstandingTasks);
  if (st == TAV_OK) st = tav_construct_LinkedBlockingQueue(&p->taskQueue, heap);
  if (st == TAV_OK) st = tav_construct_LinkedBlockingQueue(&p->finishedQueue, heap);
  return st;
}

int32_t fib(int32_t n) {
  if (n < 2) return 1;
  int32_t f = 1;
  for (int32_t k = 0; k <= n - 2; ++k) f += fib(k);
  return f;
}

}  // namespace

extern "C" {

void* tav_ParallelExecutorTask_argument(tav_ParallelExecutorTask* task) {
  return task ? reinterpret_cast<uint8_t*>(task) + kTaskHeader : nullptr;
}

uint32_t tav_construct_ParallelExecutor(tav_ParallelExecutor* pool, tav_Environment* heap) {
  if (!pool) return TAV_E_INVALID_ARG;
  tav_custom_memset(pool, 0, sizeof *pool);
  pool->heap = heap;
  pool->settings.numberOfWorkers = -1;
  pool->settings.callerRuns = 0;
  pool->settings.pinThreads = 1;
  pool->settings.cpuMask = 0;
  return constructParts(pool, heap);
}

uint32_t tav_destruct_ParallelExecutor(tav_ParallelExecutor* pool) {
  if (!pool) return TAV_E_INVALID_ARG;
  if (pool->settings.callerRuns && pool->settings.pinThreads) tav_Syscall_setThreadAffinityMask(nullptr, 0xFFFFFFFFu);
  uint32_t st = TAV_OK;
  // A pool whose set-up stopped half-way still owns its queues: they are
  // drained and released here too.
  if (pool->threads || pool->taskQueue.nodes) st |= tav_ParallelExecutor_shutdown(pool) | tav_ParallelExecutor_join(pool);
  if (pool->threads) {
    st |= stopWorkers(pool, true);
    if (pool->settings.callerRuns && tav_AtomicInt32_decrementAndGet(&pool->liveWorkers) != 0)
      st |= TAV_E_INVALID_STATE;
  }
  uint32_t ps = tav_destruct_AtomicInt32(&pool->liveWorkers);
  if (ps == TAV_OK) ps = tav_destruct_AtomicInt32(&pool->outstandingTasks);
  if (ps == TAV_OK) ps = tav_destruct_LinkedBlockingQueue(&pool->taskQueue);
  if (ps == TAV_OK) ps = tav_destruct_LinkedBlockingQueue(&pool->finishedQueue);
  if (ps != TAV_OK) return st | ps;
  tav_custom_memset(pool, 0, sizeof *pool);
  return st;
}

uint32_t tav_ParallelExecutor_init(tav_ParallelExecutor* pool, int32_t maxWorkers, int32_t queueCapacity) {
  if (!pool || maxWorkers < 1 || queueCapacity < 1) return TAV_E_INVALID_ARG;
  if (pool->settings.numberOfWorkers == 0 && !pool->settings.callerRuns) return TAV_E_INVALID_ARG;
  const tav_ParallelExecutorSettings settings = pool->settings;
  tav_Environment* heap = pool->heap;
  uint32_t st = tav_destruct_ParallelExecutor(pool);
  if (st != TAV_OK) return st;
  st = tav_construct_ParallelExecutor(pool, heap);
  pool->settings = settings;
  if (st != TAV_OK) return st;

  pool->maxWorkers = maxWorkers;
  tav_AtomicInt32_init(&pool->liveWorkers, callerSlots(pool));
  tav_AtomicInt32_init(&pool->outstandingTasks, 0);
  st = tav_LinkedBlockingQueue_init(&pool->taskQueue, queueCapacity);
  if (st == TAV_OK) st = tav_LinkedBlockingQueue_init(&pool->finishedQueue, queueCapacity);
  if (st != TAV_OK) return st;
  for (uint32_t bit = 0; bit < 32; ++bit)
    if (settings.cpuMask & (1u << bit)) pool->processors[pool->processorCount++] = static_cast<uint8_t>(bit);

  const uint64_t arrayBytes = static_cast<uint64_t>(maxWorkers) * sizeof(tav_Thread);
  if (arrayBytes > 0xFFFFFFFFull) return TAV_E_NO_MEMORY;
  pool->threads = static_cast<tav_Thread*>(tav_Heap2_malloc(heap, static_cast<uint32_t>(arrayBytes)));
  if (!pool->threads) return TAV_E_NO_MEMORY;
  tav_custom_memset(pool->threads, 0, static_cast<uint32_t>(arrayBytes));
  for (int32_t i = 0; i < maxWorkers; ++i) tav_construct_Thread(&pool->threads[i], heap);

  st = startWorkers(pool);
  if (st != TAV_OK) return st | stopWorkers(pool, false);
  if (settings.callerRuns && settings.pinThreads)
    tav_Syscall_setThreadAffinityMask(nullptr, 1u << (pool->processorCount > 0 ? pool->processors[0] : 0u));
  return TAV_OK;
}

uint32_t tav_ParallelExecutor_fork(tav_ParallelExecutor* pool, tav_ParallelExecutorFunction function,
                                   const void* argument, uint32_t size) {
  if (!function || (!argument && size != 0)) return TAV_E_INVALID_ARG;
  if (!pool) return function(const_cast<void*>(argument));
  if (isShutdown(pool)) return kCancelled;
  tav_ParallelExecutorTask* task = tav_ParallelExecutor_newTask(pool, function, argument, size);
  if (!task) return TAV_E_NO_MEMORY;
  bool queued = false;
  uint32_t st = queueTask(pool, task, &queued);
  if (!queued) st |= tav_ParallelExecutor_deleteTask(pool, task);  // a refused task goes back to the arena
  return st;
}

uint32_t tav_ParallelExecutor_fork_v1(tav_ParallelExecutor* pool, tav_ParallelExecutorTask* task) {
  if (!pool || !task) return TAV_E_INVALID_ARG;
  bool queued = false;
  return queueTask(pool, task, &queued);
}

uint32_t tav_ParallelExecutor_join(tav_ParallelExecutor* pool) {
  if (!pool) return TAV_OK;
  uint32_t st = TAV_OK;
  // The caller runs waiting tasks when it is a worker, and also when no
  // worker thread could be started, so that no queued task is left unrun.
  if (pool->settings.callerRuns || pool->startedWorkers == 0) {
    while (void* item = tav_LinkedBlockingQueue_poll(&pool->taskQueue)) {
      tav_ParallelExecutorTask* t = static_cast<tav_ParallelExecutorTask*>(item);
      t->result = runTask(pool, t);
      // With the finished queue full the caller collects the task itself.
      if (!tav_LinkedBlockingQueue_offer(&pool->finishedQueue, t)) st |= collect(pool, t);
    }
  }
  while (tav_AtomicInt32_get(&pool->outstandingTasks) > 0) {
    void* item = tav_LinkedBlockingQueue_take(&pool->finishedQueue);
    if (!item) return st | TAV_E_SYSTEM;
    st |= collect(pool, static_cast<tav_ParallelExecutorTask*>(item));
  }
  return st;
}

uint32_t tav_ParallelExecutor_shutdown(tav_ParallelExecutor* pool) {
  if (!pool) return TAV_E_INVALID_ARG;
  __atomic_store_n(&pool->shutdown, 1u, __ATOMIC_SEQ_CST);
  while (void* item = tav_LinkedBlockingQueue_poll(&pool->taskQueue)) {
    tav_ParallelExecutorTask* t = static_cast<tav_ParallelExecutorTask*>(item);
    t->result = kCancelled;
    if (tav_LinkedBlockingQueue_offer(&pool->finishedQueue, t)) continue;
    // The finished queue is full: the task goes back, and a worker or the
    // joining caller hands it over (with result 2, the pool being shut down).
    // Only the owner queues tasks, so the place it just left is free.
    if (tav_LinkedBlockingQueue_offer(&pool->taskQueue, t)) return TAV_OK;
    return TAV_E_INVALID_STATE | collect(pool, t);
  }
  return TAV_OK;
}

void* tav_ParallelExecutor_workerMain(void* arg) {
  tav_ParallelExecutor* pool = static_cast<tav_ParallelExecutor*>(arg);
  const int32_t index = tav_AtomicInt32_getAndIncrement(&pool->liveWorkers);
  const bool pinned = pool->settings.pinThreads != 0;
  if (pinned) pin(pool, index);
  for (;;) {
    void* item = tav_LinkedBlockingQueue_take(&pool->taskQueue);
    if (!item || item == endMarker()) {
      // The marker stays for the next worker.
      uint32_t st = item ? (tav_LinkedBlockingQueue_put(&pool->taskQueue, item) ? TAV_OK : TAV_E_SYSTEM)
                         : TAV_E_SYSTEM;
      tav_AtomicInt32_getAndDecrement(&pool->liveWorkers);
      return reinterpret_cast<void*>(static_cast<uintptr_t>(st));
    }
    tav_ParallelExecutorTask* t = static_cast<tav_ParallelExecutorTask*>(item);
    t->result = runTask(pool, t);
    tav_LinkedBlockingQueue_put(&pool->finishedQueue, t);
    if (pinned) pin(pool, index);
  }
}

tav_ParallelExecutorTask* tav_ParallelExecutor_newTask_v1(tav_ParallelExecutor* pool,
                                                          tav_ParallelExecutorFunction function, uint32_t size) {
  if (!pool || !function || size > 0xFFFFFFFFu - kTaskHeader) return nullptr;
  tav_ParallelExecutorTask* t = static_cast<tav_ParallelExecutorTask*>(tav_Heap2_malloc(pool->heap, size + kTaskHeader));
  if (!t) return nullptr;
  tav_custom_memset(t, 0, size + kTaskHeader);
  t->function = function;
  return t;
}

tav_ParallelExecutorTask* tav_ParallelExecutor_newTask(tav_ParallelExecutor* pool,
                                                       tav_ParallelExecutorFunction function,
                                                       const void* argument, uint32_t size) {
  if (!pool || !function || (!argument && size != 0)) return nullptr;
  tav_ParallelExecutorTask* t = tav_ParallelExecutor_newTask_v1(pool, function, size);
  if (t && size) tav_custom_memcpy(tav_ParallelExecutorTask_argument(t), argument, size);
  return t;
}

uint32_t tav_ParallelExecutor_deleteTask(tav_ParallelExecutor* pool, tav_ParallelExecutorTask* task) {
  if (!pool || !task) return TAV_E_INVALID_ARG;
  return tav_Heap2_free(pool->heap, task);
}

namespace {
enum Wait { kNoWait, kWaitForever, kWaitMillis };

uint32_t queueReady(tav_ParallelExecutor* pool, tav_ParallelExecutorTask* task, Wait wait, int32_t ms) {
  if (!pool || !task) return 0;
  tav_AtomicInt32_getAndIncrement(&pool->outstandingTasks);
  uint32_t queued = wait == kWaitForever ? tav_LinkedBlockingQueue_put(&pool->taskQueue, task)
                    : wait == kNoWait    ? tav_LinkedBlockingQueue_offer(&pool->taskQueue, task)
                                         : tav_LinkedBlockingQueue_offerMillis(&pool->taskQueue, task, ms);
  if (!queued) tav_AtomicInt32_getAndDecrement(&pool->outstandingTasks);
  return queued;
}

tav_ParallelExecutorTask* takeFinished(tav_ParallelExecutor* pool, Wait wait, int32_t ms) {
  if (!pool) return nullptr;
  void* item = wait == kWaitForever ? tav_LinkedBlockingQueue_take(&pool->finishedQueue)
               : wait == kNoWait    ? tav_LinkedBlockingQueue_poll(&pool->finishedQueue)
                                    : tav_LinkedBlockingQueue_pollMillis(&pool->finishedQueue, ms);
  if (item) tav_AtomicInt32_getAndDecrement(&pool->outstandingTasks);
  return static_cast<tav_ParallelExecutorTask*>(item);
}
}  // namespace

uint32_t tav_ParallelExecutor_put(tav_ParallelExecutor* pool, tav_ParallelExecutorTask* task) {
  return queueReady(pool, task, kWaitForever, 0);
}
uint32_t tav_ParallelExecutor_offer(tav_ParallelExecutor* pool, tav_ParallelExecutorTask* task) {
  return queueReady(pool, task, kNoWait, 0);
}
uint32_t tav_ParallelExecutor_offerMillis(tav_ParallelExecutor* pool, tav_ParallelExecutorTask* task, int32_t ms) {
  return queueReady(pool, task, kWaitMillis, ms);
}
tav_ParallelExecutorTask* tav_ParallelExecutor_take(tav_ParallelExecutor* pool) {
  return takeFinished(pool, kWaitForever, 0);
}
tav_ParallelExecutorTask* tav_ParallelExecutor_poll(tav_ParallelExecutor* pool) {
  return takeFinished(pool, kNoWait, 0);
}
tav_ParallelExecutorTask* tav_ParallelExecutor_pollMillis(tav_ParallelExecutor* pool, int32_t ms) {
  return takeFinished(pool, kWaitMillis, ms);
}

int32_t tav_ParallelExecutor_getNumberOfWorkers(tav_ParallelExecutor* pool) {
  return pool ? pool->startedWorkers + callerSlots(pool) : 1;
}
int32_t tav_ParallelExecutor_getNumberOfActualWorkers(tav_ParallelExecutor* pool) {
  return pool ? tav_AtomicInt32_get(&pool->liveWorkers) : 1;
}
uint32_t tav_ParallelExecutor_getNumberOfTasks(tav_ParallelExecutor* pool) {
  return pool ? static_cast<uint32_t>(tav_AtomicInt32_get(&pool->outstandingTasks)) : 0xFFFFFFFFu;
}
uint32_t tav_ParallelExecutor_getNumberOfWaitingTasks(tav_ParallelExecutor* pool) {
  return pool ? tav_LinkedBlockingQueue_size(&pool->taskQueue) : 0xFFFFFFFFu;
}
uint32_t tav_ParallelExecutor_getNumberOfFinishedTasks(tav_ParallelExecutor* pool) {
  return pool ? tav_LinkedBlockingQueue_size(&pool->finishedQueue) : 0xFFFFFFFFu;
}

uint32_t tav_ParallelExecutor_getBufferSize(int32_t maxWorkers, int32_t queueCapacity, int32_t argumentBytes,
                                            int32_t tasks) {
  if (maxWorkers < 1 || queueCapacity < 1 || argumentBytes < 0 || tasks < 0) return 0xFFFFFFFFu;
  const uint32_t queueBytes = tav_LinkedBlockingQueue_getBufferSize(queueCapacity);
  if (queueBytes == 0xFFFFFFFFu) return 0xFFFFFFFFu;
  const uint64_t bytes = 2ull * queueBytes + static_cast<uint64_t>(sizeof(tav_Thread)) * static_cast<uint64_t>(maxWorkers) +
                         (static_cast<uint64_t>(argumentBytes) + kTaskHeader) * static_cast<uint64_t>(tasks);
  return bytes >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

int32_t tav_concurrent_test_fib(int32_t n) { return fib(n); }

}  // extern "C"
