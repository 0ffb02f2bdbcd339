// tav_ArrayDeque: a double-ended queue of fixed-size elements in a ring
// buffer from the arena. The element with logical index i (head <= i < tail)
// lives in slot i mod capacity; head always lies in [0, capacity). Capacities
// are powers of two, at least minCapacity.
#pragma once
#include <cstdint>
#include "foundation/tav_element.h"
#include "foundation/tav_heap2.h"

extern "C" {

struct tav_ArrayDeque {
  tav_Environment* heap;
  void* data;
  int32_t head;
  int32_t tail;  // head + number of elements
  int32_t capacity;
  int32_t minCapacity;  // 4
  uint32_t elementSize;
  void* elementContext;
  tav_ElementConstructFunc construct;
  tav_ElementDestructFunc destruct;
  tav_ElementCopyFunc copy;
};

uint32_t tav_construct_ArrayDeque(tav_ArrayDeque* deque, tav_Environment* heap, uint32_t elementSize);
uint32_t tav_destruct_ArrayDeque(tav_ArrayDeque* deque);
uint32_t tav_ArrayDeque_setElementFunc(tav_ArrayDeque* deque, void* context, tav_ElementConstructFunc construct,
                                       tav_ElementDestructFunc destruct, tav_ElementCopyFunc copy);
uint32_t tav_ArrayDeque_clear(tav_ArrayDeque* deque);
// Without memory for growth every element is destructed, the deque is left
// empty without a buffer, and the result is TAV_E_NO_MEMORY.
uint32_t tav_ArrayDeque_addFirst(tav_ArrayDeque* deque, const void* element);
uint32_t tav_ArrayDeque_addLast(tav_ArrayDeque* deque, const void* element);
// The element's address; null when empty.
void* tav_ArrayDeque_getFirst(tav_ArrayDeque* deque);
void* tav_ArrayDeque_getLast(tav_ArrayDeque* deque);
// TAV_E_INVALID_STATE when empty.
uint32_t tav_ArrayDeque_popFirst(tav_ArrayDeque* deque);
uint32_t tav_ArrayDeque_popLast(tav_ArrayDeque* deque);
// Element size and element functions must be equal, else TAV_E_INVALID_ARG.
uint32_t tav_ArrayDeque_copy(tav_ArrayDeque* dst, const tav_ArrayDeque* src);

}  // extern "C"
