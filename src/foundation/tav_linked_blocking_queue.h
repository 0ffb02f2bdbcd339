// A bounded first-in first-out queue of non-null pointers shared between
// threads. Producers and consumers take separate reentrant locks (the
// two-lock linked queue), so one producer and one consumer never block each
// other; the item count is an atomic word both sides read. Nodes come from a
// ring of capacity + 2 entries allocated at set-up, so queueing never
// allocates. Queue operations report only through their results: 1 or 0 for
// the puts, the item or null for the takes.
#pragma once
#include <cstdint>
#include "foundation/tav_atomic.h"
#include "foundation/tav_condition.h"
#include "foundation/tav_heap2.h"
#include "foundation/tav_lock.h"

extern "C" {

struct tav_LinkedBlockingQueueNode {
  void* item;
  tav_LinkedBlockingQueueNode* next;
};

struct tav_LinkedBlockingQueue {
  tav_Environment* heap;
  uint32_t capacity;
  tav_LinkedBlockingQueueNode* nodes;  // the ring, capacity + 2 nodes
  tav_LinkedBlockingQueueNode* head;   // the dummy; the first item is in the node after it
  tav_LinkedBlockingQueueNode* tail;   // the last node
  tav_AtomicInt32 count;
  tav_AtomicInt32 nextNode;  // ring index that the next enqueue takes
  tav_Lock putLock;
  tav_Lock takeLock;
  tav_Condition notFull;   // bound to putLock
  tav_Condition notEmpty;  // bound to takeLock
};

// (capacity + 2) * 16 + 176; 0xFFFFFFFF for a capacity below 1 or too large.
uint32_t tav_LinkedBlockingQueue_getBufferSize(int32_t capacity);

uint32_t tav_construct_LinkedBlockingQueue(tav_LinkedBlockingQueue* queue, tav_Environment* heap);
// TAV_E_INVALID_STATE while items remain (nothing changes then).
uint32_t tav_destruct_LinkedBlockingQueue(tav_LinkedBlockingQueue* queue);
uint32_t tav_LinkedBlockingQueue_init(tav_LinkedBlockingQueue* queue, int32_t capacity);
uint32_t tav_LinkedBlockingQueue_getCapacity(tav_LinkedBlockingQueue* queue);  // null: 0xFFFFFFFF
uint32_t tav_LinkedBlockingQueue_size(tav_LinkedBlockingQueue* queue);         // null: 0xFFFFFFFF

// 1 when the item was queued, 0 when it was not (null item, full, timed out,
// failed). put waits while full, offer never waits, offerMillis bounds each
// wait by ms.
uint32_t tav_LinkedBlockingQueue_put(tav_LinkedBlockingQueue* queue, void* item);
uint32_t tav_LinkedBlockingQueue_offer(tav_LinkedBlockingQueue* queue, void* item);
uint32_t tav_LinkedBlockingQueue_offerMillis(tav_LinkedBlockingQueue* queue, void* item, int32_t ms);
// The item taken, or null when none was (empty, timed out, failed). take
// waits while empty, poll never waits, pollMillis bounds each wait by ms.
void* tav_LinkedBlockingQueue_take(tav_LinkedBlockingQueue* queue);
void* tav_LinkedBlockingQueue_poll(tav_LinkedBlockingQueue* queue);
void* tav_LinkedBlockingQueue_pollMillis(tav_LinkedBlockingQueue* queue, int32_t ms);

}  // extern "C"
