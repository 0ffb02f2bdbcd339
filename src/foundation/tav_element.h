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

// Shared steps of the convention, for the containers' own use.
static inline void tav_Element_construct(tav_ElementConstructFunc construct, void* element, void* context) {
  if (construct) (void)construct(element, context);
}
static inline void tav_Element_destruct(tav_ElementDestructFunc destruct, void* element) {
  if (destruct) (void)destruct(element);
}
// copy, or a byte copy of size bytes when no copy function is set.
static inline void tav_Element_assign(tav_ElementCopyFunc copy, void* dst, const void* src, uint32_t size) {
  if (copy)
    (void)copy(dst, src);
  else
    tav_custom_memcpy(dst, src, size);
}
