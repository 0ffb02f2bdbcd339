/*
 * Carves allocations out of one buffer supplied by the caller and joins them again on release.
 * Blocks lie end to end from base, so the size in a header leads to the next block, and the free
 * ones are also chained in rising address order. Allocation takes the first chain entry that fits
 * and splits off the remainder; freeing finds its place by address and merges with touching
 * neighbours. Construction must come first, as it lays out the initial block. The aligned pair is
 * layered on the plain one and stores a back pointer before its payload.
 */
#include "foundation/tav_heap2.h"

#include <cstring>

namespace {

alignas(16) const uint32_t kZeroSizeMarker[4] = {TAV_HEAP2_GUARD, 0, 0, 0};

// Sizes are multiples of 16 and bit 0 is the in-use flag, so bits 1 to 3 must be clear in a sound
// header.
inline bool headerSound(const tav_Heap2Block* b) {
  return (b->sizeWord & 0xEu) == 0 && b->guardWord == (b->sizeWord ^ TAV_HEAP2_GUARD);
}
inline bool inUse(const tav_Heap2Block* b) { return (b->sizeWord & 1u) != 0; }
inline uint32_t blockSize(const tav_Heap2Block* b) { return b->sizeWord & ~1u; }
// Both words must change together: a sizeWord written on its own makes headerSound reject the
// block.
inline void setSizeWord(tav_Heap2Block* b, uint32_t w) {
  b->sizeWord = w;
  b->guardWord = w ^ TAV_HEAP2_GUARD;
}
inline tav_Heap2Block* at(uint8_t* p) { return reinterpret_cast<tav_Heap2Block*>(p); }
inline uint8_t* addr(tav_Heap2Block* b) { return reinterpret_cast<uint8_t*>(b); }

// A free-list entry is fit to use when its header is sound and free, and when
// it lies inside the arena, on a block boundary, above the entry before it and
// wholly before the end: a damaged link then ends the walk instead of sending
// it (or a split) outside the arena or round in a cycle.
inline bool freeEntrySound(const tav_Heap2* h, const tav_Heap2Block* b, const tav_Heap2Block* before) {
  const uintptr_t lo = reinterpret_cast<uintptr_t>(h->base);
  const uintptr_t hi = lo + h->size;
  const uintptr_t a = reinterpret_cast<uintptr_t>(b);
  // Headers sit 8 bytes below a 16-byte boundary, which puts the payload right on one.
  if (a < lo || a >= hi || ((a + 8u) & 15u) != 0) return false;
  // The list head lives in the heap record, not in the arena, so its address says nothing about
  // order.
  if (before != &h->freeListHead && a <= reinterpret_cast<uintptr_t>(before)) return false;
  return headerSound(b) && !inUse(b) && b->sizeWord >= 16 && b->sizeWord <= hi - a;
}

void lock(tav_Heap2* h) {
  uint32_t expected = 0;
  while (!__atomic_compare_exchange_n(&h->lock, &expected, 1u, false, __ATOMIC_ACQUIRE,
                                      __ATOMIC_RELAXED)) {
    // A failed exchange stores the value it saw in expected; without the reset the next try would
    // match a held lock.
    expected = 0;
  }
}
void unlock(tav_Heap2* h) {
  uint32_t expected = 1;
  __atomic_compare_exchange_n(&h->lock, &expected, 0u, false, __ATOMIC_RELEASE, __ATOMIC_RELAXED);
}

// Walks every block from base; 0 when all are sound (and, with needFree, free).
uint32_t walk(const tav_Heap2* h, bool needFree) {
  uint8_t* p = h->base;
  uint8_t* end = h->base + h->size;
  while (p && p < end) {
    const tav_Heap2Block* b = at(p);
    uint32_t sz = blockSize(b);
    // A zero size or one that runs past the end is damage too: the walk must end.
    if (!headerSound(b) || sz == 0 || sz > static_cast<uint32_t>(end - p)) return TAV_E_INVALID_STATE;
    if (needFree && inUse(b)) return TAV_E_INVALID_STATE;
    // Splits and merges preserve the total size, so stepping by block size meets the free and used
    // blocks alike and lands exactly on end.
    p += sz;
  }
  return TAV_OK;
}

}  // namespace

extern "C" {

const void* tav_Heap2_zeroSizeMarker(void) { return kZeroSizeMarker; }

uint32_t tav_construct_Heap2(tav_Heap2* heap, void* buffer, uint32_t size) {
  if (!heap) return TAV_E_INVALID_ARG;
  uintptr_t b = reinterpret_cast<uintptr_t>(buffer);
  // Bytes to skip so that base is 8 modulo 16: a buffer ending in hex 0 gives 8, one ending in 8
  // gives 0. With a pad of 8, a size of 100 leaves 92, rounded down to 80.
  uint32_t pad = static_cast<uint32_t>((0u - (b + 8u)) & 15u);
  heap->lock = 0;
  heap->base = static_cast<uint8_t*>(buffer) + (buffer ? pad : 0);
  heap->size = size > pad ? ((size - pad) & ~15u) : 0;
  heap->freeListHead.sizeWord = 0;
  heap->freeListHead.guardWord = 0;
  heap->freeListHead.nextFree = nullptr;
  if (buffer && heap->size >= 16) {
    tav_Heap2Block* first = at(heap->base);
    setSizeWord(first, heap->size);
    first->nextFree = nullptr;
    heap->freeListHead.nextFree = first;
  } else {
    heap->size = 0;
  }
  heap->usedBytes = 0;
  heap->peakUsedBytes = 0;
  heap->blockCount = 1;
  heap->peakBlockCount = 1;
  return TAV_OK;
}

// Succeeds only if no block is in use and all headers are sound. It changes nothing, and the
// buffer stays with the caller.
uint32_t tav_destruct_Heap2(tav_Heap2* heap) {
  if (!heap) return TAV_E_INVALID_ARG;
  return walk(heap, true);
}

void* tav_Heap2_malloc(tav_Heap2* heap, uint32_t n) {
  if (n == 0) return const_cast<uint32_t*>(kZeroSizeMarker);
  if (!heap) return nullptr;
  if (n > 0xFFFFFFFFu - 23u) return nullptr;  // no block size can hold it
  // Adds the 8-byte header and rounds up to 16: n = 8 gives 16, n = 9 gives 32. Even the smallest
  // block thus has room for the nextFree link once it is freed.
  const uint32_t need = (n + 23u) & ~15u;

  lock(heap);
  tav_Heap2Block* prev = &heap->freeListHead;
  tav_Heap2Block* cur = prev->nextFree;
  while (cur) {
    if (!freeEntrySound(heap, cur, prev)) {
      unlock(heap);
      return nullptr;
    }
    if (cur->sizeWord >= need) break;
    prev = cur;
    cur = cur->nextFree;
  }
  if (!cur) {
    unlock(heap);
    return nullptr;
  }
  const uint32_t found = cur->sizeWord;
  // Both sizes are multiples of 16, so the else branch means an exact fit. Otherwise, a free block
  // of 80 with need 32 leaves 48, which takes over the old block's place in the list and so keeps
  // the address order.
  if (found - need >= 16) {
    tav_Heap2Block* rest = at(addr(cur) + need);
    setSizeWord(rest, found - need);
    rest->nextFree = cur->nextFree;
    prev->nextFree = rest;
    heap->blockCount++;
    if (heap->blockCount > heap->peakBlockCount) heap->peakBlockCount = heap->blockCount;
  } else {
    prev->nextFree = cur->nextFree;
  }
  setSizeWord(cur, need | 1u);
  cur->nextFree = nullptr;  // the first 8 payload bytes read 0
  // Counts whole blocks, header and rounding included: a 20-byte request adds 32.
  heap->usedBytes += need;
  if (heap->usedBytes > heap->peakUsedBytes) heap->peakUsedBytes = heap->usedBytes;
  unlock(heap);
  return addr(cur) + 8;
}

uint32_t tav_Heap2_free(tav_Heap2* heap, void* p) {
  if (!p || p == static_cast<const void*>(kZeroSizeMarker)) return TAV_OK;
  if (!heap) return TAV_E_INVALID_ARG;
  uint8_t* hp = static_cast<uint8_t*>(p) - 8;
  tav_Heap2Block* b = at(hp);
  // Payloads are 16-byte aligned; anything else cannot be one of ours.
  if ((reinterpret_cast<uintptr_t>(p) & 15u) != 0) return TAV_E_INVALID_STATE;
  if (!headerSound(b) || !inUse(b)) return TAV_E_INVALID_STATE;
  const uint32_t sz = blockSize(b);
  const uintptr_t lo = reinterpret_cast<uintptr_t>(heap->base);
  const uintptr_t hi = lo + heap->size;
  const uintptr_t hdr = reinterpret_cast<uintptr_t>(hp);
  if (hdr < lo || hdr >= hi || sz > hi - hdr) return TAV_E_INVALID_ARG;

  setSizeWord(b, sz);
  b->nextFree = nullptr;

  lock(heap);
  tav_Heap2Block* prev = &heap->freeListHead;
  tav_Heap2Block* next = prev->nextFree;
  while (next) {
    if (!freeEntrySound(heap, next, prev)) {
      unlock(heap);
      return TAV_E_INVALID_STATE;
    }
    // Stops with prev below the block and next above it, the two entries it may merge with.
    if (addr(next) >= hp) break;
    prev = next;
    next = next->nextFree;
  }
  heap->usedBytes -= sz;
  const bool nextAdjacent = next && addr(next) == hp + sz;
  // The list head is no arena block and cannot absorb anything. With prev at offset 0 of size 32,
  // the freed block at 32 of size 16 and next at 48 of size 64, prev grows to 112 and blockCount
  // drops by two.
  if (prev != &heap->freeListHead && addr(prev) + prev->sizeWord == hp) {
    uint32_t merged = prev->sizeWord + sz;
    heap->blockCount--;
    if (nextAdjacent) {
      merged += next->sizeWord;
      prev->nextFree = next->nextFree;
      heap->blockCount--;
    }
    setSizeWord(prev, merged);
  } else {
    if (nextAdjacent) {
      setSizeWord(b, sz + next->sizeWord);
      b->nextFree = next->nextFree;
      heap->blockCount--;
    } else {
      b->nextFree = next;
    }
    prev->nextFree = b;
  }
  unlock(heap);
  return TAV_OK;
}

int32_t tav_Heap2_checks(tav_Heap2* heap) {
  if (!heap) return 0;
  return walk(heap, false) == TAV_OK ? 1 : 0;
}

void tav_Heap2_dump(tav_Heap2*) {}

uint32_t tav_construct_Environment(tav_Environment* env, void* buffer, uint32_t size) {
  if (!env) return TAV_E_INVALID_ARG;
  std::memset(static_cast<void*>(env), 0, sizeof(*env));
  return tav_construct_Heap2(env, buffer, size);
}

uint32_t tav_destruct_Environment(tav_Environment* env) { return tav_destruct_Heap2(env); }

// Payloads stay where they are while the records trade places, so a block allocated through a must
// afterwards be freed through b. The lock words are swapped too, so neither heap may be in use
// meanwhile.
void tav_swap_Environment(tav_Environment* a, tav_Environment* b) {
  if (!a || !b || a == b) return;
  tav_Environment t;
  std::memcpy(static_cast<void*>(&t), a, sizeof(t));
  std::memcpy(static_cast<void*>(a), b, sizeof(t));
  std::memcpy(static_cast<void*>(b), &t, sizeof(t));
}

void* tav_Env_mallocAlignment(tav_Environment* env, uint32_t size, int32_t alignment) {
  // Alignments of 4 or less, negative ones included, become 4; others are rounded up to a power of
  // two, such as 24 to 32.
  uint32_t a = 4;
  if (alignment > 4) {
    if (alignment > (1 << 30)) return nullptr;
    a = 8;
    while (a < static_cast<uint32_t>(alignment)) a <<= 1;
  }
  if (size > 0xFFFFFFFFu - a - 8u) return nullptr;
  uint8_t* raw = static_cast<uint8_t*>(tav_Heap2_malloc(env, size + a + 8u));
  if (!raw) return nullptr;
  uintptr_t r = reinterpret_cast<uintptr_t>(raw);
  // Leaves at least 8 bytes before the result for the back pointer. With raw at 0x1010 and a = 32,
  // the result is 0x1020 and the pointer is kept at 0x1018. The extra a + 8 bytes requested cover
  // the largest shift.
  uintptr_t res = (r + 8u + a - 1u) & ~static_cast<uintptr_t>(a - 1u);
  uint8_t* out = raw + (res - r);
  std::memcpy(out - 8, &raw, sizeof(raw));
  return out;
}

uint32_t tav_Env_freeAlignment(tav_Environment* env, void* p) {
  if (!p) return TAV_OK;
  if (!env) return TAV_E_INVALID_ARG;
  uint8_t* raw;
  // Only pointers from tav_Env_mallocAlignment fit here: before a plain payload these 8 bytes are
  // the block header, not an address.
  std::memcpy(&raw, static_cast<uint8_t*>(p) - 8, sizeof(raw));
  return tav_Heap2_free(env, raw);
}

}  // extern "C"
