#include "foundation/tav_factory.h"

namespace {

constexpr uint32_t kMinGrowth = 8;

void releaseChunks(tav_Factory* p) {
  for (tav_FactoryChunk* c = p->chunks; c;) {
    tav_FactoryChunk* next = c->next;
    tav_Heap2_free(p->heap, c);
    c = next;
  }
  p->chunks = nullptr;
  p->freeList = nullptr;
  p->blocksInUse = 0;
  p->blocksInAll = 0;
}

inline uint8_t* firstBlock(tav_FactoryChunk* c) { return reinterpret_cast<uint8_t*>(c) + sizeof(tav_FactoryChunk); }

// Adds a chunk of count blocks and puts them on the free list in address
// order.
bool addChunk(tav_Factory* p, uint32_t count) {
  const uint64_t bytes = sizeof(tav_FactoryChunk) + uint64_t(count) * p->blockSize;
  if (count == 0 || p->blockSize == 0 || bytes > 0xFFFFFFF0u || uint64_t(p->blocksInAll) + count > 0xFFFFFFFFu)
    return false;
  tav_FactoryChunk* c = static_cast<tav_FactoryChunk*>(tav_Heap2_malloc(p->heap, static_cast<uint32_t>(bytes)));
  if (!c) return false;
  c->next = p->chunks;
  p->chunks = c;
  uint8_t* b = firstBlock(c);
  for (uint32_t i = count; i-- > 0;) {
    tav_FactoryBlock* blk = reinterpret_cast<tav_FactoryBlock*>(b + uint64_t(i) * p->blockSize);
    blk->next = p->freeList;
    p->freeList = blk;
  }
  p->blocksInAll += count;
  return true;
}

// Whether the address is the start of a block in one of the pool's chunks.
// A chunk's block count is not kept; its extent is the size of the arena
// block that holds it, whose header lies 8 bytes below it.
bool ownsBlock(const tav_Factory* p, const void* block) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(block);
  for (tav_FactoryChunk* c = p->chunks; c; c = c->next) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(firstBlock(c));
    const uintptr_t header = reinterpret_cast<uintptr_t>(c) - 8;
    const uintptr_t end = header + (reinterpret_cast<const tav_Heap2Block*>(header)->sizeWord & ~15u);
    if (a >= first && a + p->blockSize <= end) return (a - first) % p->blockSize == 0;
  }
  return false;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Factory(tav_Factory* pool, tav_Environment* heap) {
  if (!pool) return TAV_E_INVALID_ARG;
  pool->growable = 0;
  pool->blockSize = 0;
  pool->chunks = nullptr;
  pool->blocksInUse = 0;
  pool->blocksInAll = 0;
  pool->freeList = nullptr;
  pool->userCount = 0;
  pool->heap = heap;
  return TAV_OK;
}

uint32_t tav_construct_SetFactory(tav_Factory* pool, tav_Environment* heap) {
  return tav_construct_Factory(pool, heap);
}

uint32_t tav_construct_ListFactory(tav_Factory* pool, tav_Environment* heap) {
  return tav_construct_Factory(pool, heap);
}

uint32_t tav_Factory_init(tav_Factory* pool, uint32_t growable, uint32_t blockSize, uint32_t initialBlocks) {
  if (!pool) return TAV_E_INVALID_ARG;
  if (pool->blocksInUse) return TAV_E_INVALID_STATE;
  if (blockSize > 0xFFFFFFF0u) return TAV_E_INVALID_ARG;
  releaseChunks(pool);
  pool->growable = growable;
  // Every block holds the free-list link while it is free.
  pool->blockSize = blockSize < 8u ? 8u : (blockSize + 7u) & ~7u;
  if (initialBlocks && !addChunk(pool, initialBlocks)) return TAV_E_NO_MEMORY;
  return TAV_OK;
}

void* tav_Factory_alloc(tav_Factory* pool) {
  if (!pool) return nullptr;
  if (!pool->freeList) {
    if (!pool->growable) return nullptr;
    const uint32_t count = pool->blocksInAll > kMinGrowth ? pool->blocksInAll : kMinGrowth;
    if (!addChunk(pool, count)) return nullptr;
  }
  tav_FactoryBlock* b = pool->freeList;
  pool->freeList = b->next;
  ++pool->blocksInUse;
  return b;
}

uint32_t tav_Factory_free(tav_Factory* pool, void* block) {
  if (!pool) return TAV_E_INVALID_ARG;
  if (!block) return TAV_OK;
  if (!ownsBlock(pool, block)) return TAV_E_INVALID_ARG;
  if (!pool->blocksInUse) return TAV_E_INVALID_STATE;
  tav_FactoryBlock* b = static_cast<tav_FactoryBlock*>(block);
  b->next = pool->freeList;
  pool->freeList = b;
  --pool->blocksInUse;
  return TAV_OK;
}

uint32_t tav_destruct_Factory(tav_Factory* pool) {
  if (!pool) return TAV_E_INVALID_ARG;
  if (pool->userCount) return TAV_E_INVALID_STATE;
  releaseChunks(pool);
  return TAV_OK;
}

uint32_t tav_construct_Container(tav_Container* container, tav_Environment* heap) {
  if (!container) return TAV_E_INVALID_ARG;
  container->pool = nullptr;
  container->ownsPool = 0;
  container->heap = heap;
  return TAV_OK;
}

uint32_t tav_destruct_Container(tav_Container* container) { return tav_Container_setFactory(container, nullptr); }

uint32_t tav_Container_setFactory(tav_Container* container, tav_Factory* pool) {
  if (!container) return TAV_E_INVALID_ARG;
  if (pool == container->pool) return TAV_OK;
  uint32_t st = TAV_OK;
  if (tav_Factory* old = container->pool) {
    if (old->userCount) --old->userCount;
    if (container->ownsPool) {
      // A pool that another container still uses is left alive rather than
      // freed under it.
      st = tav_destruct_Factory(old);
      if (st == TAV_OK) tav_Heap2_free(container->heap, old);
    }
  }
  container->pool = pool;
  container->ownsPool = 0;
  if (pool) ++pool->userCount;
  return st;
}

uint32_t tav_Container_init(tav_Container* container, uint32_t growable, uint32_t blockSize,
                            uint32_t initialBlocks) {
  if (!container) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Container_setFactory(container, nullptr);
  if (!growable && (!blockSize || !initialBlocks)) return st;
  tav_Factory* pool = static_cast<tav_Factory*>(tav_Heap2_malloc(container->heap, sizeof(tav_Factory)));
  if (!pool) return st | TAV_E_NO_MEMORY;
  tav_construct_Factory(pool, container->heap);
  st |= tav_Factory_init(pool, growable, blockSize, initialBlocks);
  tav_Container_setFactory(container, pool);
  container->ownsPool = 1;
  return st;
}

}  // extern "C"
