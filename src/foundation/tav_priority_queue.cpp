#include "foundation/tav_priority_queue.h"

#include <cstddef>

namespace {

inline uint8_t* slot(const tav_PriorityQueue* q, int32_t i) {
  return static_cast<uint8_t*>(q->list.data) + static_cast<size_t>(i) * q->list.elementSize;
}

int32_t compare(const tav_PriorityQueue* q, const void* a, const void* b) {
  if (q->compare) return q->compare(a, b);
  // The first words as signed integers; shorter elements are read only as
  // far as they go.
  const uint32_t n = q->list.elementSize < 4u ? q->list.elementSize : 4u;
  int32_t x = 0, y = 0;
  tav_custom_memcpy(&x, a, n);
  tav_custom_memcpy(&y, b, n);
  return x < y ? -1 : (x > y ? 1 : 0);
}

inline void move(const tav_PriorityQueue* q, int32_t to, const void* from) {
  tav_Element_assign(q->list.copy, slot(q, to), from, q->list.elementSize);
}

bool inside(const tav_PriorityQueue* q, const void* p) {
  const uintptr_t b = reinterpret_cast<uintptr_t>(q->list.data), a = reinterpret_cast<uintptr_t>(p);
  return q->list.data && a >= b && a - b < uint64_t(q->list.capacity) * q->list.elementSize;
}

}  // namespace

extern "C" {

uint32_t tav_construct_PriorityQueue(tav_PriorityQueue* queue, tav_Environment* heap, uint32_t elementSize) {
  if (!queue) return TAV_E_INVALID_ARG;
  queue->compare = nullptr;
  return tav_construct_ArrayList(&queue->list, heap, elementSize);
}

uint32_t tav_destruct_PriorityQueue(tav_PriorityQueue* queue) {
  return queue ? tav_destruct_ArrayList(&queue->list) : TAV_E_INVALID_ARG;
}

uint32_t tav_PriorityQueue_setElementFunc(tav_PriorityQueue* queue, void* context,
                                          tav_ElementConstructFunc construct, tav_ElementDestructFunc destruct,
                                          tav_ElementCopyFunc copy, tav_ElementCompareFunc compare) {
  if (!queue) return TAV_E_INVALID_ARG;
  queue->compare = compare;
  return tav_ArrayList_setElementFunc(&queue->list, context, construct, destruct, copy);
}

uint32_t tav_PriorityQueue_clear(tav_PriorityQueue* queue) {
  return queue ? tav_ArrayList_resize(&queue->list, 0) : TAV_E_INVALID_ARG;
}

uint32_t tav_PriorityQueue_add(tav_PriorityQueue* queue, const void* element) {
  if (!queue || !element || queue->list.size == 0x7FFFFFFF) return TAV_E_INVALID_ARG;
  tav_ArrayList& l = queue->list;
  // An element of the queue itself may move or be overwritten below: stage
  // it in a slot of its own first.
  void* staged = nullptr;
  if (inside(queue, element)) {
    staged = tav_Heap2_malloc(l.heap, l.elementSize);
    if (!staged) return TAV_E_NO_MEMORY;
    tav_Element_construct(l.construct, staged, l.elementContext);
    tav_Element_assign(l.copy, staged, element, l.elementSize);
    element = staged;
  }
  uint32_t st = tav_ArrayList_resize(&l, l.size + 1);
  if (st == TAV_OK) {
    int32_t i = l.size - 1;
    while (i > 0) {
      const int32_t parent = (i - 1) / 2;
      if (compare(queue, slot(queue, parent), element) >= 0) break;
      move(queue, i, slot(queue, parent));
      i = parent;
    }
    move(queue, i, element);
  }
  if (staged) {
    tav_Element_destruct(l.destruct, staged);
    tav_Heap2_free(l.heap, staged);
  }
  return st;
}

void* tav_PriorityQueue_front(tav_PriorityQueue* queue) { return queue ? queue->list.data : nullptr; }

uint32_t tav_PriorityQueue_pop(tav_PriorityQueue* queue) {
  if (!queue) return TAV_E_INVALID_ARG;
  tav_ArrayList& l = queue->list;
  if (l.size <= 0) return TAV_E_INVALID_STATE;
  const int32_t n = l.size - 1;  // elements that stay; the last one moves
  if (n == 1) {
    move(queue, 0, slot(queue, 1));
  } else if (n >= 2) {
    const uint8_t* last = slot(queue, n);
    int32_t i = 0;
    for (;;) {
      int32_t child = 2 * i + 1;
      if (child >= n) break;
      if (child + 1 < n && compare(queue, slot(queue, child + 1), slot(queue, child)) >= 0) ++child;
      if (compare(queue, last, slot(queue, child)) >= 0) break;
      move(queue, i, slot(queue, child));
      i = child;
    }
    move(queue, i, last);
  }
  return tav_ArrayList_resize(&l, n);
}

}  // extern "C"
