// The arena: a first-fit allocator over memory the caller owns, with an
// address-ordered free list, 16-byte granules, guarded block headers and usage
// statistics, serialised by a spin lock so that one arena serves every thread.
//
// The record may be moved or swapped by copying its bytes: no block and no
// free-list link ever points back into it.
#pragma once
#include <cstdint>
#include "foundation/tav_status.h"

extern "C" {

// A block header (8 bytes) followed, while the block is free, by the address
// of the next free block. The free-list head node has the same layout.
struct tav_Heap2Block {
  uint32_t sizeWord;   // block size including header; bit 0 set while in use
  uint32_t guardWord;  // sizeWord ^ TAV_HEAP2_GUARD
  tav_Heap2Block* nextFree;
};

enum : uint32_t { TAV_HEAP2_GUARD = 0x19790105u };

struct tav_Heap2 {
  uint32_t lock;  // spin-lock word: 0 free, 1 held
  uint8_t* base;  // first block header
  uint32_t size;  // bytes managed from base, a multiple of 16
  tav_Heap2Block freeListHead;
  uint32_t usedBytes;
  uint32_t peakUsedBytes;
  uint32_t blockCount;
  uint32_t peakBlockCount;
};

// The handle every panorama-side constructor receives. It begins with the
// arena, so an Environment pointer is used directly wherever an arena is.
struct tav_Environment : tav_Heap2 {};

// The address every zero-byte allocation returns, in every arena. Read-only.
const void* tav_Heap2_zeroSizeMarker(void);

uint32_t tav_construct_Heap2(tav_Heap2* heap, void* buffer, uint32_t size);
uint32_t tav_destruct_Heap2(tav_Heap2* heap);
void* tav_Heap2_malloc(tav_Heap2* heap, uint32_t n);
uint32_t tav_Heap2_free(tav_Heap2* heap, void* p);
int32_t tav_Heap2_checks(tav_Heap2* heap);
void tav_Heap2_dump(tav_Heap2* heap);

uint32_t tav_construct_Environment(tav_Environment* env, void* buffer, uint32_t size);
uint32_t tav_destruct_Environment(tav_Environment* env);
void tav_swap_Environment(tav_Environment* a, tav_Environment* b);
void* tav_Env_mallocAlignment(tav_Environment* env, uint32_t size, int32_t alignment);
uint32_t tav_Env_freeAlignment(tav_Environment* env, void* p);

}  // extern "C"
