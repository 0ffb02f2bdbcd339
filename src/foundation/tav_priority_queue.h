// tav_PriorityQueue: a binary heap of fixed-size elements over a
// tav_ArrayList, greatest element (by compare) at index 0. Without a compare
// function the first 32-bit words are compared as signed integers.
#pragma once
#include <cstdint>
#include "foundation/tav_array_list.h"

extern "C" {

struct tav_PriorityQueue {
  tav_ArrayList list;
  tav_ElementCompareFunc compare;
};

uint32_t tav_construct_PriorityQueue(tav_PriorityQueue* queue, tav_Environment* heap, uint32_t elementSize);
uint32_t tav_destruct_PriorityQueue(tav_PriorityQueue* queue);
uint32_t tav_PriorityQueue_setElementFunc(tav_PriorityQueue* queue, void* context,
                                          tav_ElementConstructFunc construct, tav_ElementDestructFunc destruct,
                                          tav_ElementCopyFunc copy, tav_ElementCompareFunc compare);
uint32_t tav_PriorityQueue_clear(tav_PriorityQueue* queue);
uint32_t tav_PriorityQueue_add(tav_PriorityQueue* queue, const void* element);
// The element buffer's start: the top element when the queue is not empty.
void* tav_PriorityQueue_front(tav_PriorityQueue* queue);
// Removes the top element; TAV_E_INVALID_STATE when empty.
uint32_t tav_PriorityQueue_pop(tav_PriorityQueue* queue);

}  // extern "C"
