#include "foundation/tav_linked_blocking_queue.h"

#include "foundation/tav_memory.h"

namespace {

constexpr uint32_t kNodeBytes = sizeof(tav_LinkedBlockingQueueNode);
static_assert(kNodeBytes == 16, "a node is two pointer-sized words");

// How a put or take behaves while it cannot proceed.
enum Wait { kNoWait, kWaitForever, kWaitMillis };

// Ring bytes for a capacity, or 0 when they do not fit 32 bits.
uint32_t ringBytes(int32_t capacity) {
  uint64_t bytes = (static_cast<uint64_t>(capacity) + 2u) * kNodeBytes;
  return bytes > 0xFFFFFFFFull ? 0u : static_cast<uint32_t>(bytes);
}

// Hands out the ring index that follows the current one; indices run from 0
// to capacity + 1. Producers hold putLock, so the loop rarely repeats.
tav_LinkedBlockingQueueNode* nextRingNode(tav_LinkedBlockingQueue* q) {
  int32_t i;
  do {
    i = tav_AtomicInt32_get(&q->nextNode);
  } while (!tav_AtomicInt32_compareAndSet(&q->nextNode, i,
                                          static_cast<uint32_t>(i) > q->capacity ? 0 : i + 1));
  return &q->nodes[i];
}

// Waits on cond (whose lock is held) once; the wait's status.
uint32_t waitOnce(tav_Condition* cond, Wait wait, int32_t ms) {
  return wait == kWaitForever ? tav_Condition_await(cond) : tav_Condition_awaitMillis(cond, ms);
}

// Signals cond under its own lock: the cross signal to the other side.
uint32_t signalUnder(tav_Lock* lock, tav_Condition* cond) {
  uint32_t st = tav_Lock_lock(lock);
  if (st != TAV_OK) return st;
  st = tav_Condition_signal(cond);
  return st | tav_Lock_unlock(lock);
}

uint32_t enqueue(tav_LinkedBlockingQueue* q, void* item, Wait wait, int32_t ms) {
  if (!q || !item || !q->nodes) return 0;
  if (wait == kWaitMillis && ms <= 0) wait = kNoWait;
  if (tav_Lock_lock(&q->putLock) != TAV_OK) return 0;
  while (static_cast<uint32_t>(tav_AtomicInt32_get(&q->count)) >= q->capacity) {
    if (wait == kNoWait || waitOnce(&q->notFull, wait, ms) != TAV_OK) {
      tav_Lock_unlock(&q->putLock);
      return 0;
    }
  }
  tav_LinkedBlockingQueueNode* node = nextRingNode(q);
  node->item = item;
  node->next = nullptr;
  q->tail->next = node;
  q->tail = node;
  const uint32_t c = static_cast<uint32_t>(tav_AtomicInt32_getAndIncrement(&q->count));
  // From here on the item is in the queue: a failing signal or unlock can
  // only delay a waiter and never turns the result into "not queued".
  if (c + 1 < q->capacity) tav_Condition_signal(&q->notFull);
  tav_Lock_unlock(&q->putLock);
  if (c == 0) signalUnder(&q->takeLock, &q->notEmpty);
  return 1;
}

void* dequeue(tav_LinkedBlockingQueue* q, Wait wait, int32_t ms) {
  if (!q || !q->nodes) return nullptr;
  if (wait == kWaitMillis && ms <= 0) wait = kNoWait;
  if (tav_Lock_lock(&q->takeLock) != TAV_OK) return nullptr;
  while (tav_AtomicInt32_get(&q->count) <= 0) {
    if (wait == kNoWait || waitOnce(&q->notEmpty, wait, ms) != TAV_OK) {
      tav_Lock_unlock(&q->takeLock);
      return nullptr;
    }
  }
  tav_LinkedBlockingQueueNode* first = q->head->next;
  q->head = first;  // the old dummy is free again
  void* item = first->item;
  first->item = nullptr;
  const uint32_t c = static_cast<uint32_t>(tav_AtomicInt32_getAndDecrement(&q->count));
  // The item has left the queue: it is handed back whatever the signals do.
  if (c > 1) tav_Condition_signal(&q->notEmpty);
  tav_Lock_unlock(&q->takeLock);
  if (c == q->capacity) signalUnder(&q->putLock, &q->notFull);
  return item;
}

}  // namespace

extern "C" {

uint32_t tav_LinkedBlockingQueue_getBufferSize(int32_t capacity) {
  if (capacity < 1) return 0xFFFFFFFFu;
  const uint64_t bytes = (static_cast<uint64_t>(capacity) + 2u) * kNodeBytes +
                         2u * tav_Lock_getBufferSize(TAV_LOCK_REENTRANT) + 2u * tav_Condition_getBufferSize();
  return bytes >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

uint32_t tav_construct_LinkedBlockingQueue(tav_LinkedBlockingQueue* queue, tav_Environment* heap) {
  if (!queue) return TAV_E_INVALID_ARG;
  tav_custom_memset(queue, 0, sizeof *queue);
  queue->heap = heap;
  uint32_t st = tav_construct_AtomicInt32(&queue->count);
  if (st == TAV_OK) st = tav_construct_AtomicInt32(&queue->nextNode);
  if (st == TAV_OK) st = tav_construct_Lock(&queue->putLock, heap);
  if (st == TAV_OK) st = tav_construct_Lock(&queue->takeLock, heap);
  if (st == TAV_OK) st = tav_construct_Condition(&queue->notFull, heap);
  if (st == TAV_OK) st = tav_construct_Condition(&queue->notEmpty, heap);
  return st;
}

uint32_t tav_destruct_LinkedBlockingQueue(tav_LinkedBlockingQueue* queue) {
  if (!queue) return TAV_E_INVALID_ARG;
  if (queue->head != queue->tail) return TAV_E_INVALID_STATE;
  if (queue->nodes) {
    uint32_t st = tav_Heap2_free(queue->heap, queue->nodes);
    if (st != TAV_OK) return st;
    queue->nodes = queue->head = queue->tail = nullptr;
  }
  // A part that fails to go keeps the record, so that destruct can be repeated.
  uint32_t st = tav_destruct_AtomicInt32(&queue->count);
  if (st == TAV_OK) st = tav_destruct_AtomicInt32(&queue->nextNode);
  if (st == TAV_OK) st = tav_destruct_Condition(&queue->notFull);
  if (st == TAV_OK) st = tav_destruct_Condition(&queue->notEmpty);
  if (st == TAV_OK) st = tav_destruct_Lock(&queue->putLock);
  if (st == TAV_OK) st = tav_destruct_Lock(&queue->takeLock);
  if (st != TAV_OK) return st;
  tav_custom_memset(queue, 0, sizeof *queue);
  return TAV_OK;
}

uint32_t tav_LinkedBlockingQueue_init(tav_LinkedBlockingQueue* queue, int32_t capacity) {
  if (!queue || capacity < 1) return TAV_E_INVALID_ARG;
  tav_Environment* heap = queue->heap;
  uint32_t st = tav_destruct_LinkedBlockingQueue(queue);
  if (st != TAV_OK) return st;
  st = tav_construct_LinkedBlockingQueue(queue, heap);
  if (st != TAV_OK) return st;
  tav_AtomicInt32_init(&queue->count, 0);
  // Ring index 0 is the dummy, so the hand-out starts behind it.
  tav_AtomicInt32_init(&queue->nextNode, 1);
  st = tav_Lock_init(&queue->putLock, TAV_LOCK_REENTRANT);
  if (st == TAV_OK) st = tav_Lock_init(&queue->takeLock, TAV_LOCK_REENTRANT);
  if (st == TAV_OK) st = tav_Condition_init(&queue->notFull, &queue->putLock);
  if (st == TAV_OK) st = tav_Condition_init(&queue->notEmpty, &queue->takeLock);
  if (st != TAV_OK) return st;
  const uint32_t bytes = ringBytes(capacity);
  queue->nodes = bytes ? static_cast<tav_LinkedBlockingQueueNode*>(tav_Heap2_malloc(heap, bytes)) : nullptr;
  if (!queue->nodes) return TAV_E_NO_MEMORY;
  queue->nodes[0].item = nullptr;
  queue->nodes[0].next = nullptr;
  queue->head = queue->tail = &queue->nodes[0];
  queue->capacity = static_cast<uint32_t>(capacity);
  return TAV_OK;
}

uint32_t tav_LinkedBlockingQueue_getCapacity(tav_LinkedBlockingQueue* queue) {
  return queue ? queue->capacity : 0xFFFFFFFFu;
}

uint32_t tav_LinkedBlockingQueue_size(tav_LinkedBlockingQueue* queue) {
  return queue ? static_cast<uint32_t>(tav_AtomicInt32_get(&queue->count)) : 0xFFFFFFFFu;
}

uint32_t tav_LinkedBlockingQueue_put(tav_LinkedBlockingQueue* queue, void* item) {
  return enqueue(queue, item, kWaitForever, 0);
}
uint32_t tav_LinkedBlockingQueue_offer(tav_LinkedBlockingQueue* queue, void* item) {
  return enqueue(queue, item, kNoWait, 0);
}
uint32_t tav_LinkedBlockingQueue_offerMillis(tav_LinkedBlockingQueue* queue, void* item, int32_t ms) {
  return enqueue(queue, item, kWaitMillis, ms);
}
void* tav_LinkedBlockingQueue_take(tav_LinkedBlockingQueue* queue) { return dequeue(queue, kWaitForever, 0); }
void* tav_LinkedBlockingQueue_poll(tav_LinkedBlockingQueue* queue) { return dequeue(queue, kNoWait, 0); }
void* tav_LinkedBlockingQueue_pollMillis(tav_LinkedBlockingQueue* queue, int32_t ms) {
  return dequeue(queue, kWaitMillis, ms);
}

}  // extern "C"
