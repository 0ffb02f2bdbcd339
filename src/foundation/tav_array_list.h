// tav_ArrayList: a growable array of fixed-size elements in arena memory.
// Element i lies at data + i * elementSize. Capacities move in powers of two
// (at least minCapacity); the buffer shrinks when capacity exceeds 4 * size.
#pragma once
#include <cstdint>
#include "foundation/tav_element.h"
#include "foundation/tav_heap2.h"

extern "C" {

struct tav_ArrayList {
  tav_Environment* heap;
  void* data;  // element buffer from the arena, null when none
  int32_t size;
  int32_t capacity;
  int32_t minCapacity;  // 4 after construction
  uint32_t elementSize;
  void* elementContext;
  tav_ElementConstructFunc construct;
  tav_ElementDestructFunc destruct;
  tav_ElementCopyFunc copy;
};

uint32_t tav_construct_ArrayList(tav_ArrayList* list, tav_Environment* heap, uint32_t elementSize);
uint32_t tav_destruct_ArrayList(tav_ArrayList* list);
uint32_t tav_ArrayList_setElementFunc(tav_ArrayList* list, void* context, tav_ElementConstructFunc construct,
                                      tav_ElementDestructFunc destruct, tav_ElementCopyFunc copy);
uint32_t tav_ArrayList_clear(tav_ArrayList* list);
uint32_t tav_ArrayList_resize(tav_ArrayList* list, int32_t n);
uint32_t tav_ArrayList_copy(tav_ArrayList* dst, const tav_ArrayList* src);
uint32_t tav_ArrayList_add(tav_ArrayList* list, const void* element);
uint32_t tav_ArrayList_insert(tav_ArrayList* list, int32_t index, const void* element);
uint32_t tav_ArrayList_erase(tav_ArrayList* list, int32_t index);

}  // extern "C"
