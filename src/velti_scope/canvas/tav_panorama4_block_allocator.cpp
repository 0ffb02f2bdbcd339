// Fixed-size blocks from arena chunks. Freed blocks go onto a free list that
// is served before the current chunk; chunks go back to the arena only all at
// once (freeAll).
#include "foundation/tav_memory.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/canvas/tav_panorama4_spin.h"

namespace {

// Appends the chunk to the list without risking the list: a list that cannot
// grow would drop every chunk it holds, so growth goes through a second list
// and the old one is replaced only once the new one stands.
uint32_t addChunk(tav_Panorama4BlockAllocator* a, void* chunk) {
  tav_ArrayList* list = &a->chunks;
  if (list->size < list->capacity) return tav_ArrayList_add(list, &chunk);
  tav_ArrayList grown;
  tav_construct_ArrayList(&grown, a->heap, sizeof(void*));
  const int32_t n = list->size;
  if (tav_ArrayList_resize(&grown, n + 1) != 0) {
    tav_destruct_ArrayList(&grown);
    return TAV_E_NO_MEMORY;
  }
  if (n > 0) tav_custom_memcpy(grown.data, list->data, (uint32_t)n * (uint32_t)sizeof(void*));
  static_cast<void**>(grown.data)[n] = chunk;
  tav_destruct_ArrayList(list);
  *list = grown;
  return 0;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Panorama4BlockAllocator(tav_Panorama4BlockAllocator* a, tav_Environment* heap) {
  if (!a) return TAV_E_INVALID_ARG;
  tav_custom_memset(a, 0, sizeof(*a));
  a->heap = heap;
  a->maxChunks = -1;
  return tav_construct_ArrayList(&a->chunks, heap, sizeof(void*));
}

uint32_t tav_destruct_Panorama4BlockAllocator(tav_Panorama4BlockAllocator* a) {
  if (!a) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4BlockAllocator_freeAll(a);
  st |= tav_destruct_ArrayList(&a->chunks);
  return st;
}

uint32_t tav_Panorama4BlockAllocator_init(tav_Panorama4BlockAllocator* a, uint32_t elementSize, uint32_t perChunk,
                                          int32_t maxChunks) {
  if (!a) return TAV_E_INVALID_ARG;
  const uint32_t size = elementSize < 8 ? 8 : (elementSize + 7u) & ~7u;
  // A chunk must hold at least one element and fit in 32 bits.
  if (perChunk == 0 || elementSize > 0xFFFFFFF0u || (uint64_t)size * perChunk > 0xFFFFFFF0u) return TAV_E_INVALID_ARG;
  const uint32_t st = tav_Panorama4BlockAllocator_freeAll(a);
  a->elementSize = size;
  a->perChunk = perChunk;
  a->maxChunks = maxChunks;
  a->chunkBytes = size * perChunk;
  a->freeList = nullptr;
  a->state = 1;
  tav_AtomicInt32_init(&a->lock, 0);
  return st;
}

void* tav_Panorama4BlockAllocator_alloc(tav_Panorama4BlockAllocator* a) {
  if (!a || a->state == 0) return nullptr;
  tav_p4_spinLock(&a->lock);
  void* e = nullptr;
  if (a->freeList) {
    e = a->freeList;
    a->freeList = *static_cast<void**>(e);
  } else if (a->left > 0) {
    e = a->nextFree;
    a->nextFree += a->elementSize;
    a->left--;
  } else if (a->maxChunks >= 0 && a->chunkCount >= (uint32_t)a->maxChunks) {
    a->state = 2;
  } else {
    uint8_t* chunk = static_cast<uint8_t*>(tav_Heap2_malloc(a->heap, a->chunkBytes));
    if (chunk && addChunk(a, chunk) != 0) {
      tav_Heap2_free(a->heap, chunk);
      chunk = nullptr;
    }
    if (!chunk) {
      a->state = 3;
    } else {
      a->chunkCount++;
      e = chunk;
      a->nextFree = chunk + a->elementSize;
      a->left = a->perChunk - 1;
    }
  }
  tav_p4_spinUnlock(&a->lock);
  return e;
}

uint32_t tav_Panorama4BlockAllocator_free(tav_Panorama4BlockAllocator* a, void* e) {
  if (!a || !e) return TAV_E_INVALID_ARG;
  tav_p4_spinLock(&a->lock);
  *static_cast<void**>(e) = a->freeList;
  a->freeList = e;
  tav_p4_spinUnlock(&a->lock);
  return 0;
}

uint32_t tav_Panorama4BlockAllocator_freeAll(tav_Panorama4BlockAllocator* a) {
  if (!a) return TAV_E_INVALID_ARG;
  a->freeList = nullptr;
  a->nextFree = nullptr;
  a->left = 0;
  a->chunkCount = 0;
  void** chunks = static_cast<void**>(a->chunks.data);
  for (int32_t i = 0; i < a->chunks.size; i++) tav_Heap2_free(a->heap, chunks[i]);
  return tav_ArrayList_clear(&a->chunks);
}

}  // extern "C"
