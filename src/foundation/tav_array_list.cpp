/*
 * Keeps a growable array of fixed-size elements in one contiguous buffer. Adding, inserting,
 * erasing and copying all go through resize, which alone allocates buffers, moves elements between
 * them, and constructs or destructs elements as the size changes. Insert and erase only shift
 * values between live slots around that call. A resize may replace the buffer, so element
 * addresses taken earlier can go stale, and a failed allocation leaves the list empty.
 */
#include "foundation/tav_array_list.h"

#include <cstddef>

namespace {

inline uint8_t* slot(const tav_ArrayList* l, int32_t i) {
  return static_cast<uint8_t*>(l->data) + static_cast<size_t>(i) * l->elementSize;
}

void destructRange(const tav_ArrayList* l, int32_t from, int32_t to) {
  if (!l->destruct || !l->data) return;
  for (int32_t i = from; i < to; ++i) l->destruct(slot(l, i));
}

// Capacity for n elements: the smallest power of two above n, at least
// minCapacity. 0 when the buffer could not be addressed with 32-bit sizes.
uint32_t capacityFor(const tav_ArrayList* l, int32_t n) {
  // Because the result lies above n, a list of 4 elements gets 8 slots, leaving room for the next
  // add.
  const uint64_t cap = tav_Element_capacityAbove(static_cast<uint32_t>(n), l->minCapacity);
  if (cap > 0x7FFFFFFFu) return 0;
  // This bound lets resize multiply capacity by element size in 32 bits without wrapping; the zero
  // test guards the division.
  if (l->elementSize != 0 && cap > 0xFFFFFFFFu / l->elementSize) return 0;
  return static_cast<uint32_t>(cap);
}

// Where a pointer into the list's buffer points after the buffer moved; the
// element pointer given to add or insert may be one of the list's own.
struct Alias {
  bool inside = false;
  size_t offset = 0;
};
Alias aliasOf(const tav_ArrayList* l, const void* p) {
  Alias a;
  if (!l->data || l->elementSize == 0) return a;
  const uintptr_t b = reinterpret_cast<uintptr_t>(l->data);
  const uintptr_t q = reinterpret_cast<uintptr_t>(p);
  // The lower bound is tested first because the unsigned difference would wrap for a pointer
  // before the buffer. Only live elements count, not spare capacity.
  if (q >= b && q - b < static_cast<uintptr_t>(l->size) * l->elementSize) {
    a.inside = true;
    a.offset = q - b;
  }
  return a;
}

}  // namespace

extern "C" {

uint32_t tav_construct_ArrayList(tav_ArrayList* list, tav_Environment* heap, uint32_t elementSize) {
  if (!list) return TAV_E_INVALID_ARG;
  list->heap = heap;
  list->data = nullptr;
  list->size = 0;
  list->capacity = 0;
  list->minCapacity = 4;
  list->elementSize = elementSize;
  list->elementContext = heap;
  list->construct = nullptr;
  list->destruct = nullptr;
  list->copy = nullptr;
  return TAV_OK;
}

uint32_t tav_destruct_ArrayList(tav_ArrayList* list) {
  if (!list) return TAV_E_INVALID_ARG;
  destructRange(list, 0, list->size);
  tav_Heap2_free(list->heap, list->data);
  // Size and capacity keep their old values here; clear is the call that makes the list ready for
  // reuse.
  list->data = nullptr;
  return TAV_OK;
}

uint32_t tav_ArrayList_setElementFunc(tav_ArrayList* list, void* context, tav_ElementConstructFunc construct,
                                      tav_ElementDestructFunc destruct, tav_ElementCopyFunc copy) {
  if (!list) return TAV_E_INVALID_ARG;
  if (context) list->elementContext = context;
  list->construct = construct;
  list->destruct = destruct;
  list->copy = copy;
  return TAV_OK;
}

uint32_t tav_ArrayList_clear(tav_ArrayList* list) {
  if (!list) return TAV_E_INVALID_ARG;
  tav_destruct_ArrayList(list);
  // Without these zeros, a later resize would believe the freed buffer still had room.
  list->size = 0;
  list->capacity = 0;
  return TAV_OK;
}

uint32_t tav_ArrayList_resize(tav_ArrayList* list, int32_t n) {
  if (!list || n < 0) return TAV_E_INVALID_ARG;
  // The buffer is also replaced when it is more than four times too large: capacity 16 stays for n
  // = 4 but is given up for n = 3. The comparison is done in 64 bits so 4 * n cannot overflow.
  const bool realloc = n > list->capacity || static_cast<int64_t>(list->capacity) > 4 * static_cast<int64_t>(n);
  const uint32_t newCap = realloc ? capacityFor(list, n) : 0;
  // This exit comes before any element is destructed, so the list is unchanged.
  if (realloc && newCap == 0) return TAV_E_INVALID_ARG;  // no buffer of that size can exist

  if (n < list->size) destructRange(list, n, list->size);
  const int32_t keep = n < list->size ? n : list->size;

  // The new capacity can equal the old one: emptying a list of capacity 4 asks for the minimum of
  // 4 again, and the buffer stays.
  if (realloc && newCap != static_cast<uint32_t>(list->capacity)) {
    void* fresh = tav_Heap2_malloc(list->heap, newCap * list->elementSize);
    if (!fresh) {
      // The elements past n are already gone, so destructing the kept ones leaves none behind
      // before the buffer is freed.
      destructRange(list, 0, keep);
      tav_Heap2_free(list->heap, list->data);
      list->data = nullptr;
      list->size = 0;
      list->capacity = 0;
      return TAV_E_NO_MEMORY;
    }
    uint8_t* to = static_cast<uint8_t*>(fresh);
    if (list->copy || list->construct) {
      for (int32_t i = 0; i < keep; ++i) {
        uint8_t* d = to + static_cast<size_t>(i) * list->elementSize;
        tav_Element_construct(list->construct, d, list->elementContext);
        tav_Element_assign(list->copy, d, slot(list, i), list->elementSize);
      }
    } else if (keep > 0) {
      tav_custom_memcpy(to, list->data, static_cast<uint32_t>(keep) * list->elementSize);
    }
    // The originals are destructed only after every kept element has its copy in the new buffer.
    destructRange(list, 0, keep);
    tav_Heap2_free(list->heap, list->data);
    list->data = fresh;
    list->capacity = static_cast<int32_t>(newCap);
  }

  // Without a construct function, the added slots keep whatever bytes the buffer holds, and the
  // caller has to fill them.
  if (list->construct && n > list->size) {
    for (int32_t i = list->size; i < n; ++i) list->construct(slot(list, i), list->elementContext);
  }
  list->size = n;
  return TAV_OK;
}

uint32_t tav_ArrayList_copy(tav_ArrayList* dst, const tav_ArrayList* src) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  if (dst->elementSize != src->elementSize || dst->elementContext != src->elementContext ||
      dst->construct != src->construct || dst->destruct != src->destruct || dst->copy != src->copy)
    return TAV_E_INVALID_ARG;
  if (dst == src) return TAV_OK;
  dst->minCapacity = src->minCapacity;
  // Elements dst already holds are not cleared first; those that remain are overwritten by the
  // copy below.
  const uint32_t st = tav_ArrayList_resize(dst, src->size);
  if (st != TAV_OK) return st;
  if (dst->copy) {
    for (int32_t i = 0; i < src->size; ++i) dst->copy(slot(dst, i), slot(src, i));
  } else if (src->size > 0) {
    tav_custom_memcpy(dst->data, src->data, static_cast<uint32_t>(src->size) * src->elementSize);
  }
  return TAV_OK;
}

uint32_t tav_ArrayList_add(tav_ArrayList* list, const void* element) {
  // A null list is passed on with index 0, and insert rejects it.
  return tav_ArrayList_insert(list, list ? list->size : 0, element);
}

uint32_t tav_ArrayList_insert(tav_ArrayList* list, int32_t index, const void* element) {
  if (!list || !element || index < 0 || index > list->size || list->size == 0x7FFFFFFF)
    return TAV_E_INVALID_ARG;
  // The position must be taken before the resize, which may free the buffer that element points
  // into.
  const Alias alias = aliasOf(list, element);
  const uint32_t st = tav_ArrayList_resize(list, list->size + 1);
  if (st != TAV_OK) return st;
  // Shifting runs from the back so that no value is overwritten before it has been moved.
  for (int32_t i = list->size - 1; i > index; --i)
    tav_Element_assign(list->copy, slot(list, i), slot(list, i - 1), list->elementSize);
  if (alias.inside) {
    // The element was one of the list's own: follow it to its slot now.
    size_t off = alias.offset;
    // An element at or behind the insertion point has moved up one slot. With 4-byte elements,
    // inserting element 2 at index 1 turns offset 8 into 12.
    if (off / list->elementSize >= static_cast<size_t>(index)) off += list->elementSize;
    element = static_cast<uint8_t*>(list->data) + off;
  }
  tav_Element_assign(list->copy, slot(list, index), element, list->elementSize);
  return TAV_OK;
}

uint32_t tav_ArrayList_erase(tav_ArrayList* list, int32_t index) {
  if (!list || index < 0 || index >= list->size) return TAV_E_INVALID_ARG;
  for (int32_t i = index; i < list->size - 1; ++i)
    tav_Element_assign(list->copy, slot(list, i), slot(list, i + 1), list->elementSize);
  // The last slot now holds a surplus value, which the resize destructs. The resize may also move
  // to a smaller buffer, so erase can return TAV_E_NO_MEMORY, with the list emptied.
  return tav_ArrayList_resize(list, list->size - 1);
}

}  // extern "C"
