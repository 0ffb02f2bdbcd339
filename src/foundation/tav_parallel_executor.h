// A fork/join pool of worker threads for short tasks. The owner forks tasks
// (each with its own copy of an argument block), then joins, which waits for
// all of them and returns the OR of their statuses. Workers may be pinned to
// processors, and the owner may run tasks itself while it joins. A null pool
// runs every fork at once in the caller, so forking code works with or
// without threads.
#pragma once
#include <cstdint>
#include "foundation/tav_atomic.h"
#include "foundation/tav_heap2.h"
#include "foundation/tav_linked_blocking_queue.h"
#include "foundation/tav_thread.h"

extern "C" {

// Takes the address of the task's argument bytes; returns the task's status.
typedef uint32_t (*tav_ParallelExecutorFunction)(void* argument);

// Adjusted by the caller between construction and init; init keeps them.
struct tav_ParallelExecutorSettings {
  int32_t numberOfWorkers;  // -1: online processors (minus one when the caller runs tasks)
  uint32_t callerRuns;      // the joining caller runs tasks too (it counts as worker 0)
  uint32_t pinThreads;      // bind workers (and a running caller) to processors
  uint32_t cpuMask;         // bit i allows processor i; 0: processor = worker index
  uint32_t reserved[4];
};

// One arena block per task; the argument bytes follow at offset 16.
struct tav_ParallelExecutorTask {
  uint32_t result;
  tav_ParallelExecutorFunction function;
};

struct tav_ParallelExecutor {
  tav_Environment* heap;
  tav_ParallelExecutorSettings settings;
  uint32_t shutdown;  // set by shutdown; read by the workers
  int32_t maxWorkers;
  int32_t startedWorkers;
  tav_AtomicInt32 liveWorkers;
  tav_AtomicInt32 outstandingTasks;  // queued and not yet collected
  tav_LinkedBlockingQueue taskQueue;
  tav_LinkedBlockingQueue finishedQueue;
  tav_Thread* threads;  // maxWorkers records
  uint8_t processors[32];  // set bits of cpuMask, ascending
  int32_t processorCount;
};

// The address of a task's argument bytes.
void* tav_ParallelExecutorTask_argument(tav_ParallelExecutorTask* task);

uint32_t tav_construct_ParallelExecutor(tav_ParallelExecutor* pool, tav_Environment* heap);
uint32_t tav_destruct_ParallelExecutor(tav_ParallelExecutor* pool);
uint32_t tav_ParallelExecutor_init(tav_ParallelExecutor* pool, int32_t maxWorkers, int32_t queueCapacity);
// Queues a task with a copy of size argument bytes; a null pool runs it at
// once. 2 after shutdown, TAV_E_INVALID_STATE when the task queue is full.
uint32_t tav_ParallelExecutor_fork(tav_ParallelExecutor* pool, tav_ParallelExecutorFunction function,
                                   const void* argument, uint32_t size);
// Queues a task record made by newTask. The record stays the caller's when
// it was not queued (TAV_E_INVALID_STATE in the status).
uint32_t tav_ParallelExecutor_fork_v1(tav_ParallelExecutor* pool, tav_ParallelExecutorTask* task);
// Waits for every outstanding task; the OR of their results.
uint32_t tav_ParallelExecutor_join(tav_ParallelExecutor* pool);
// Waiting tasks come back with result 2, later forks return 2.
uint32_t tav_ParallelExecutor_shutdown(tav_ParallelExecutor* pool);
// The worker thread's routine (argument: the pool).
void* tav_ParallelExecutor_workerMain(void* pool);

tav_ParallelExecutorTask* tav_ParallelExecutor_newTask_v1(tav_ParallelExecutor* pool,
                                                          tav_ParallelExecutorFunction function, uint32_t size);
tav_ParallelExecutorTask* tav_ParallelExecutor_newTask(tav_ParallelExecutor* pool,
                                                       tav_ParallelExecutorFunction function,
                                                       const void* argument, uint32_t size);
uint32_t tav_ParallelExecutor_deleteTask(tav_ParallelExecutor* pool, tav_ParallelExecutorTask* task);

// Ready task records onto the task queue: 1 when queued, else 0.
uint32_t tav_ParallelExecutor_put(tav_ParallelExecutor* pool, tav_ParallelExecutorTask* task);
uint32_t tav_ParallelExecutor_offer(tav_ParallelExecutor* pool, tav_ParallelExecutorTask* task);
uint32_t tav_ParallelExecutor_offerMillis(tav_ParallelExecutor* pool, tav_ParallelExecutorTask* task, int32_t ms);
// Finished task records from the finished queue, or null; free them with deleteTask.
tav_ParallelExecutorTask* tav_ParallelExecutor_take(tav_ParallelExecutor* pool);
tav_ParallelExecutorTask* tav_ParallelExecutor_poll(tav_ParallelExecutor* pool);
tav_ParallelExecutorTask* tav_ParallelExecutor_pollMillis(tav_ParallelExecutor* pool, int32_t ms);

int32_t tav_ParallelExecutor_getNumberOfWorkers(tav_ParallelExecutor* pool);        // null: 1
int32_t tav_ParallelExecutor_getNumberOfActualWorkers(tav_ParallelExecutor* pool);  // null: 1
uint32_t tav_ParallelExecutor_getNumberOfTasks(tav_ParallelExecutor* pool);          // null: 0xFFFFFFFF
uint32_t tav_ParallelExecutor_getNumberOfWaitingTasks(tav_ParallelExecutor* pool);
uint32_t tav_ParallelExecutor_getNumberOfFinishedTasks(tav_ParallelExecutor* pool);
uint32_t tav_ParallelExecutor_getBufferSize(int32_t maxWorkers, int32_t queueCapacity, int32_t argumentBytes,
                                            int32_t tasks);

// A test load: 1 for n < 2, else 1 + f(n - 2) + ... + f(0), the Fibonacci number F(n + 1).
int32_t tav_concurrent_test_fib(int32_t n);

}  // extern "C"
