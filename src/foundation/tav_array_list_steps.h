// List steps that cannot lose a list's contents. A failed growth of a
// tav_ArrayList empties it, and so may the shrinking of its buffer after an
// erase; lists whose entries belong together must stay equal, so room is
// made first in a separate buffer, and entries are removed in place.
// Only for lists of plain elements (no element functions).
#pragma once
#include <cstring>

#include "foundation/tav_array_list.h"
#include "foundation/tav_status.h"

namespace tav_list {

// Afterwards one add cannot fail; on failure the list is as it was.
inline uint32_t reserveOne(tav_ArrayList* l) {
  if (l->size < l->capacity) return TAV_OK;
  tav_ArrayList t;
  uint32_t st = tav_construct_ArrayList(&t, l->heap, l->elementSize);
  if (!tav_failed(st)) st = tav_ArrayList_resize(&t, l->size + 1);
  if (tav_failed(st)) {
    tav_destruct_ArrayList(&t);
    return st | TAV_E_NO_MEMORY;
  }
  if (l->size > 0) std::memcpy(t.data, l->data, (size_t)l->size * l->elementSize);
  void* data = l->data;
  const int32_t capacity = l->capacity;
  l->data = t.data;
  l->capacity = t.capacity;
  t.data = data;
  t.capacity = capacity;
  t.size = 0;
  tav_destruct_ArrayList(&t);
  return TAV_OK;
}

inline uint32_t eraseInPlace(tav_ArrayList* l, int32_t index) {
  if (index < 0 || index >= l->size) return TAV_E_INVALID_ARG;
  uint8_t* d = static_cast<uint8_t*>(l->data);
  std::memmove(d + (size_t)index * l->elementSize, d + (size_t)(index + 1) * l->elementSize,
               (size_t)(l->size - index - 1) * l->elementSize);
  --l->size;
  return TAV_OK;
}

}  // namespace tav_list
