// tav_PriorityQueueInt32: a max-heap of 32-bit integers in an arena buffer
// (parent of i is (i - 1) / 2). The buffer starts at 4096 integers and doubles
// when it is full.
#pragma once
#include <cstdint>
#include "foundation/tav_heap2.h"

extern "C" {

struct tav_PriorityQueueInt32 {
  tav_Environment* heap;
  int32_t* buffer;
  int32_t size;
  int32_t capacity;
};

// Without room for the first buffer the queue starts with capacity 0 and the
// result is TAV_E_NO_MEMORY; add tries again.
uint32_t tav_construct_PriorityQueueInt32(tav_PriorityQueueInt32* queue, tav_Environment* heap);
uint32_t tav_destruct_PriorityQueueInt32(tav_PriorityQueueInt32* queue);
uint32_t tav_PriorityQueueInt32_add(tav_PriorityQueueInt32* queue, int32_t value);
// The greatest value. Callers test the size first: an empty queue gives 0
// and stays as it is.
int32_t tav_PriorityQueueInt32_remove(tav_PriorityQueueInt32* queue);
// Removes the first occurrence of value in index order; TAV_E_NOT_FOUND when
// the queue is empty or holds no such value.
uint32_t tav_PriorityQueueInt32_removeX(tav_PriorityQueueInt32* queue, int32_t value);

}  // extern "C"
