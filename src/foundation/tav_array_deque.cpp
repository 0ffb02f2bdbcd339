/*
 * Keeps a double-ended queue in a ring buffer that is allocated on the first add and replaced by a
 * larger one when full. Elements are addressed by logical indices from head up to tail, which are
 * folded into slots only on access, so growth can move the elements without changing head or tail.
 * Adds and pops at the front shift both indices by one capacity when head would leave its range.
 * Elements go through the optional construct, copy and destruct functions, which should be set
 * before the first element is added.
 */
#include "foundation/tav_array_deque.h"

#include <cstddef>

namespace {

// One subtraction is enough because head < capacity and at most capacity elements follow it, so i
// stays below 2 * capacity.
inline int32_t mod(int32_t i, int32_t capacity) { return i < capacity ? i : i - capacity; }

// Unlike slot, this takes the buffer and capacity as arguments, so it can address a new buffer
// before the deque owns it.
inline uint8_t* slotAt(const tav_ArrayDeque* d, void* data, int32_t capacity, int32_t i) {
  return static_cast<uint8_t*>(data) + static_cast<size_t>(i % capacity) * d->elementSize;
}
inline uint8_t* slot(const tav_ArrayDeque* d, int32_t i) {
  return static_cast<uint8_t*>(d->data) + static_cast<size_t>(mod(i, d->capacity)) * d->elementSize;
}

void destructAll(tav_ArrayDeque* d) {
  if (d->destruct && d->data)
    for (int32_t i = d->head; i < d->tail; ++i) d->destruct(slot(d, i));
}

// The elements are destructed while the buffer still exists. The heap, element size and element
// functions are kept, so the deque can be filled again.
void release(tav_ArrayDeque* d) {
  destructAll(d);
  tav_Heap2_free(d->heap, d->data);
  d->data = nullptr;
  d->head = 0;
  d->tail = 0;
  d->capacity = 0;
}

// Moves the live elements into a buffer of the given capacity. Without
// memory the deque is emptied.
uint32_t reallocate(tav_ArrayDeque* d, int32_t capacity) {
  // The product is formed in 64 bits so that an oversized request is refused rather than wrapped
  // to a small allocation.
  const uint64_t bytes = uint64_t(capacity) * d->elementSize;
  void* fresh = bytes <= 0xFFFFFFF0u ? tav_Heap2_malloc(d->heap, static_cast<uint32_t>(bytes)) : nullptr;
  if (!fresh) {
    release(d);
    return TAV_E_NO_MEMORY;
  }
  // Elements with a construct or copy function are rebuilt one by one in the new buffer; the
  // originals are destructed further down, once all copies exist.
  if (d->construct || d->copy) {
    for (int32_t i = d->head; i < d->tail; ++i) {
      uint8_t* to = slotAt(d, fresh, capacity, i);
      tav_Element_construct(d->construct, to, d->elementContext);
      tav_Element_assign(d->copy, to, slot(d, i), d->elementSize);
    }
  } else {
    // Byte copies in contiguous runs: at most two when growing.
    for (int32_t i = d->head; i < d->tail;) {
      const int32_t from = mod(i, d->capacity), to = i % capacity;
      // A run ends at the last element or at the end of either buffer. Growing from 4 to 8 with
      // head 3 and tail 7 copies slot 3 to slot 3, then slots 0 to 2 to slots 4 to 6.
      int32_t run = d->tail - i;
      if (run > d->capacity - from) run = d->capacity - from;
      if (run > capacity - to) run = capacity - to;
      tav_custom_memcpy(static_cast<uint8_t*>(fresh) + size_t(to) * d->elementSize,
                        static_cast<uint8_t*>(d->data) + size_t(from) * d->elementSize,
                        static_cast<uint32_t>(run) * d->elementSize);
      i += run;
    }
  }
  destructAll(d);
  tav_Heap2_free(d->heap, d->data);
  d->data = fresh;
  d->capacity = capacity;
  return TAV_OK;
}

// Grows a full deque to the next power of two (at least minCapacity).
uint32_t makeRoom(tav_ArrayDeque* d) {
  // A new deque has capacity 0, so its first add falls through to the allocation.
  if (d->tail - d->head < d->capacity) return TAV_OK;
  const uint64_t capacity = tav_Element_capacityAbove(static_cast<uint32_t>(d->capacity), d->minCapacity);
  // With at most 2^30 slots, tail can reach 2^31 - 1 at most, which still fits int32_t.
  if (capacity > 0x40000000u) return TAV_E_NO_MEMORY;
  return reallocate(d, static_cast<int32_t>(capacity));
}

// Where an element of the deque itself lies, as a logical index, or -1.
int32_t logicalIndexOf(const tav_ArrayDeque* d, const void* p) {
  if (!d->data || d->elementSize == 0) return -1;
  const uintptr_t b = reinterpret_cast<uintptr_t>(d->data), a = reinterpret_cast<uintptr_t>(p);
  if (a < b || a - b >= uint64_t(d->capacity) * d->elementSize) return -1;
  int32_t s = static_cast<int32_t>((a - b) / d->elementSize);
  // A slot before head can only belong to the wrapped part. With capacity 4, head 3 and tail 5,
  // slot 0 is index 4, while slot 1 becomes index 5 and is rejected as free.
  if (s < d->head) s += d->capacity;
  return s < d->tail ? s : -1;
}

uint32_t add(tav_ArrayDeque* d, const void* element, bool first) {
  // The element may be one of the deque's own, which growth moves.
  const int32_t own = logicalIndexOf(d, element);
  // The pointer may aim into the middle of an element, so its distance from the element's start is
  // kept too.
  const size_t within = own < 0 ? 0 : (reinterpret_cast<uintptr_t>(element) - reinterpret_cast<uintptr_t>(d->data)) %
                                          d->elementSize;
  const uint32_t st = makeRoom(d);
  if (st != TAV_OK) return st;
  // Growth keeps logical indices, so the index found earlier still names the same element in the
  // new buffer.
  if (own >= 0) element = slot(d, own) + within;
  int32_t i;
  if (first) {
    // With capacity 4, head 0 and tail 2, the new head is 3 and tail becomes 6; the old elements
    // are now indices 4 and 5, still in slots 0 and 1.
    if (--d->head < 0) {
      d->head += d->capacity;
      d->tail += d->capacity;
    }
    i = d->head;
  } else {
    i = d->tail++;
  }
  uint8_t* to = slot(d, i);
  tav_Element_construct(d->construct, to, d->elementContext);
  tav_Element_assign(d->copy, to, element, d->elementSize);
  return TAV_OK;
}

}  // namespace

extern "C" {

uint32_t tav_construct_ArrayDeque(tav_ArrayDeque* deque, tav_Environment* heap, uint32_t elementSize) {
  if (!deque) return TAV_E_INVALID_ARG;
  // No memory is taken here; the heap also serves as the element context until another one is set.
  deque->heap = heap;
  deque->data = nullptr;
  deque->head = 0;
  deque->tail = 0;
  deque->capacity = 0;
  deque->minCapacity = 4;
  deque->elementSize = elementSize;
  deque->elementContext = heap;
  deque->construct = nullptr;
  deque->destruct = nullptr;
  deque->copy = nullptr;
  return TAV_OK;
}

uint32_t tav_destruct_ArrayDeque(tav_ArrayDeque* deque) {
  if (!deque) return TAV_E_INVALID_ARG;
  release(deque);
  return TAV_OK;
}

uint32_t tav_ArrayDeque_setElementFunc(tav_ArrayDeque* deque, void* context, tav_ElementConstructFunc construct,
                                       tav_ElementDestructFunc destruct, tav_ElementCopyFunc copy) {
  if (!deque) return TAV_E_INVALID_ARG;
  // A null context keeps the current one, whereas null functions do replace the current ones.
  if (context) deque->elementContext = context;
  deque->construct = construct;
  deque->destruct = destruct;
  deque->copy = copy;
  return TAV_OK;
}

uint32_t tav_ArrayDeque_clear(tav_ArrayDeque* deque) { return tav_destruct_ArrayDeque(deque); }

uint32_t tav_ArrayDeque_addFirst(tav_ArrayDeque* deque, const void* element) {
  return deque && element ? add(deque, element, true) : TAV_E_INVALID_ARG;
}

uint32_t tav_ArrayDeque_addLast(tav_ArrayDeque* deque, const void* element) {
  return deque && element ? add(deque, element, false) : TAV_E_INVALID_ARG;
}

void* tav_ArrayDeque_getFirst(tav_ArrayDeque* deque) {
  if (!deque || !deque->data || deque->capacity <= 0 || deque->head >= deque->tail) return nullptr;
  // The address points into the ring buffer and goes stale when a later add grows it.
  return slot(deque, deque->head);
}

void* tav_ArrayDeque_getLast(tav_ArrayDeque* deque) {
  if (!deque || !deque->data || deque->capacity <= 0 || deque->head >= deque->tail) return nullptr;
  return slot(deque, deque->tail - 1);
}

uint32_t tav_ArrayDeque_popFirst(tav_ArrayDeque* deque) {
  if (!deque) return TAV_E_INVALID_ARG;
  if (deque->head >= deque->tail) return TAV_E_INVALID_STATE;
  tav_Element_destruct(deque->destruct, slot(deque, deque->head));
  // When head reaches capacity, both indices drop by it, which keeps head in range and the element
  // count unchanged.
  if (++deque->head >= deque->capacity) {
    deque->head -= deque->capacity;
    deque->tail -= deque->capacity;
  }
  return TAV_OK;
}

uint32_t tav_ArrayDeque_popLast(tav_ArrayDeque* deque) {
  if (!deque) return TAV_E_INVALID_ARG;
  if (deque->head >= deque->tail) return TAV_E_INVALID_STATE;
  tav_Element_destruct(deque->destruct, slot(deque, deque->tail - 1));
  --deque->tail;
  return TAV_OK;
}

uint32_t tav_ArrayDeque_copy(tav_ArrayDeque* dst, const tav_ArrayDeque* src) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  if (dst->elementSize != src->elementSize || dst->elementContext != src->elementContext ||
      dst->construct != src->construct || dst->destruct != src->destruct || dst->copy != src->copy)
    return TAV_E_INVALID_ARG;
  if (dst == src) return TAV_OK;  // clearing first would lose the elements
  dst->minCapacity = src->minCapacity;
  release(dst);
  uint32_t st = TAV_OK;
  // After the release dst has capacity 0, so this allocates whenever src has a buffer. Taking the
  // full capacity at once spares the adds below from growing step by step.
  if (src->capacity != dst->capacity) st |= reallocate(dst, src->capacity);
  for (int32_t i = src->head; i < src->tail; ++i) st |= add(dst, slot(src, i), false);
  return st;
}

}  // extern "C"
