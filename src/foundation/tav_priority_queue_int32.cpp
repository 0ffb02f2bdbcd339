#include "foundation/tav_priority_queue_int32.h"

#include "foundation/tav_memory.h"

namespace {

constexpr int32_t kInitialCapacity = 4096;

int32_t* allocate(tav_Environment* heap, int32_t capacity) {
  const uint64_t bytes = uint64_t(capacity) * sizeof(int32_t);
  return bytes > 0xFFFFFFF0u ? nullptr : static_cast<int32_t*>(tav_Heap2_malloc(heap, static_cast<uint32_t>(bytes)));
}

// Parents that are less than or equal to the value move down.
void siftUp(int32_t* h, int32_t i, int32_t value) {
  while (i > 0) {
    const int32_t parent = (i - 1) / 2;
    if (h[parent] > value) break;
    h[i] = h[parent];
    i = parent;
  }
  h[i] = value;
}

// The larger child (the left one on a tie) moves up while the value is not
// greater than it. Returns the final index.
int32_t siftDown(int32_t* h, int32_t size, int32_t i, int32_t value) {
  for (;;) {
    int32_t child = 2 * i + 1;
    if (child >= size) break;
    if (child + 1 < size && h[child + 1] > h[child]) ++child;
    if (value > h[child]) break;
    h[i] = h[child];
    i = child;
  }
  h[i] = value;
  return i;
}

}  // namespace

extern "C" {

uint32_t tav_construct_PriorityQueueInt32(tav_PriorityQueueInt32* queue, tav_Environment* heap) {
  if (!queue) return TAV_E_INVALID_ARG;
  queue->heap = heap;
  queue->size = 0;
  queue->buffer = allocate(heap, kInitialCapacity);
  queue->capacity = queue->buffer ? kInitialCapacity : 0;
  return queue->buffer ? TAV_OK : TAV_E_NO_MEMORY;
}

uint32_t tav_destruct_PriorityQueueInt32(tav_PriorityQueueInt32* queue) {
  if (!queue) return TAV_E_INVALID_ARG;
  tav_Heap2_free(queue->heap, queue->buffer);
  queue->heap = nullptr;
  queue->buffer = nullptr;
  queue->size = 0;
  queue->capacity = 0;
  return TAV_OK;
}

uint32_t tav_PriorityQueueInt32_add(tav_PriorityQueueInt32* queue, int32_t value) {
  if (!queue) return TAV_E_INVALID_ARG;
  if (queue->size >= queue->capacity) {
    if (queue->capacity > 0x3FFFFFFF) return TAV_E_NO_MEMORY;
    const int32_t capacity = queue->capacity ? 2 * queue->capacity : kInitialCapacity;
    int32_t* fresh = allocate(queue->heap, capacity);
    if (!fresh) return TAV_E_NO_MEMORY;  // the queue keeps what it holds
    if (queue->size) tav_custom_memcpy(fresh, queue->buffer, static_cast<uint32_t>(queue->size) * 4u);
    tav_Heap2_free(queue->heap, queue->buffer);
    queue->buffer = fresh;
    queue->capacity = capacity;
  }
  siftUp(queue->buffer, queue->size, value);
  ++queue->size;
  return TAV_OK;
}

int32_t tav_PriorityQueueInt32_remove(tav_PriorityQueueInt32* queue) {
  if (!queue || queue->size <= 0) return 0;
  int32_t* h = queue->buffer;
  const int32_t top = h[0];
  const int32_t last = h[--queue->size];
  if (queue->size > 0) siftDown(h, queue->size, 0, last);
  return top;
}

uint32_t tav_PriorityQueueInt32_removeX(tav_PriorityQueueInt32* queue, int32_t value) {
  if (!queue) return TAV_E_INVALID_ARG;
  int32_t* h = queue->buffer;
  int32_t i = 0;
  while (i < queue->size && h[i] != value) ++i;
  if (i >= queue->size) return TAV_E_NOT_FOUND;
  const int32_t last = h[--queue->size];
  if (i < queue->size && siftDown(h, queue->size, i, last) == i) siftUp(h, i, last);
  return TAV_OK;
}

}  // extern "C"
