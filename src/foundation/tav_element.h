// Element functions: how a container stores fixed-size elements by value.
// Every member is optional; a container that has none copies elements as
// plain bytes and does nothing on construction and destruction.
#pragma once
#include <cstdint>
#include "foundation/tav_memory.h"

extern "C" {

// Prepares a raw slot; context is the container's element context (its arena
// by default). The status is ignored by the containers.
typedef uint32_t (*tav_ElementConstructFunc)(void* element, void* context);
// Releases what the element owns. Status ignored.
typedef uint32_t (*tav_ElementDestructFunc)(void* element);
// Assigns src to the already constructed dst. Status ignored.
typedef uint32_t (*tav_ElementCopyFunc)(void* dst, const void* src);
// Below, equal to or above 0 as a orders before, equal to or after b.
typedef int32_t (*tav_ElementCompareFunc)(const void* a, const void* b);

// The five members in the order every container record keeps them.
struct tav_ElementFunc {
  void* elementContext;
  tav_ElementConstructFunc construct;
  tav_ElementDestructFunc destruct;
  tav_ElementCopyFunc copy;
  tav_ElementCompareFunc compare;
};

}  // extern "C"

// Shared steps of the convention, for the containers' own use. Each returns
// the element function's status (0 when it is not set); containers that
// ignore those statuses simply drop it.
static inline uint32_t tav_Element_construct(tav_ElementConstructFunc construct, void* element, void* context) {
  return construct ? construct(element, context) : 0u;
}
static inline uint32_t tav_Element_destruct(tav_ElementDestructFunc destruct, void* element) {
  return destruct ? destruct(element) : 0u;
}
// copy, or a byte copy of size bytes when no copy function is set.
static inline uint32_t tav_Element_assign(tav_ElementCopyFunc copy, void* dst, const void* src, uint32_t size) {
  if (copy) return copy(dst, src);
  tav_custom_memcpy(dst, src, size);
  return 0u;
}

// The capacity the growable containers move to: the smallest power of two
// above n (n with every bit below its highest set bit set, plus one), or
// minCapacity when that is larger. 64 bits wide, so that it never wraps.
static inline uint64_t tav_Element_capacityAbove(uint32_t n, int32_t minCapacity) {
  uint32_t m = n;
  m |= m >> 1;
  m |= m >> 2;
  m |= m >> 4;
  m |= m >> 8;
  m |= m >> 16;
  const uint64_t cap = uint64_t{m} + 1u;
  return minCapacity > 0 && cap < static_cast<uint64_t>(minCapacity) ? static_cast<uint64_t>(minCapacity) : cap;
}
