// tav_Factory: a pool of equal blocks carved from arena chunks. A chunk is
// one arena block: a link to the next chunk, then its blocks. Free blocks are
// linked through their first 8 bytes. A growable pool adds a chunk of
// max(blocks in all, 8) blocks when it runs out, so it doubles.
//
// tav_Container binds a node container to a pool, which it may own.
#pragma once
#include <cstdint>
#include "foundation/tav_heap2.h"

extern "C" {

struct tav_FactoryChunk {
  tav_FactoryChunk* next;
};

struct tav_FactoryBlock {
  tav_FactoryBlock* next;
};

struct tav_Factory {
  uint32_t growable;
  uint32_t blockSize;  // a multiple of 8, at least 8 once initialised
  tav_FactoryChunk* chunks;
  uint32_t blocksInUse;
  uint32_t blocksInAll;
  tav_FactoryBlock* freeList;
  uint32_t userCount;  // containers bound to the pool
  tav_Environment* heap;
};

struct tav_Container {
  tav_Factory* pool;
  uint32_t ownsPool;
  tav_Environment* heap;
};

uint32_t tav_construct_Factory(tav_Factory* pool, tav_Environment* heap);
uint32_t tav_construct_SetFactory(tav_Factory* pool, tav_Environment* heap);
uint32_t tav_construct_ListFactory(tav_Factory* pool, tav_Environment* heap);
// TAV_E_INVALID_STATE while blocks are in use. Otherwise every chunk is
// released and the pool restarts with the given settings; a non-zero
// initialBlocks allocates the first chunk (none: TAV_E_NO_MEMORY).
uint32_t tav_Factory_init(tav_Factory* pool, uint32_t growable, uint32_t blockSize, uint32_t initialBlocks);
// A free block, or null when a fixed pool is exhausted or the arena is.
void* tav_Factory_alloc(tav_Factory* pool);
// Null is ignored. A block that is not one of the pool's is refused with
// TAV_E_INVALID_ARG, a release with no block in use with TAV_E_INVALID_STATE.
uint32_t tav_Factory_free(tav_Factory* pool, void* block);
// TAV_E_INVALID_STATE while containers use the pool (its chunks stay).
uint32_t tav_destruct_Factory(tav_Factory* pool);

uint32_t tav_construct_Container(tav_Container* container, tav_Environment* heap);
uint32_t tav_destruct_Container(tav_Container* container);
// Leaves the current pool (destroying it when owned) and joins the new one
// (null: none).
uint32_t tav_Container_setFactory(tav_Container* container, tav_Factory* pool);
// Leaves the current pool; unless growable is 0 and blockSize or
// initialBlocks is 0, makes a pool of its own with these settings.
uint32_t tav_Container_init(tav_Container* container, uint32_t growable, uint32_t blockSize,
                            uint32_t initialBlocks);

}  // extern "C"
