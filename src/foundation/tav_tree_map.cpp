/*
 * Turns a tree of raw entries into a map by giving the tree its own construct, destruct, copy and
 * compare functions. Those work from entry addresses, so each entry starts with its map's address,
 * which leads them to the sizes and the key and value functions. A lookup builds a temporary entry
 * in a probe, lets the tree compare it with the stored ones and destructs it again. The probes are
 * shared state, so even tav_TreeMap_get must not run on one map from two threads at once.
 */
#include "foundation/tav_tree_map.h"

#include <cstddef>

namespace {

constexpr uint32_t kKeyOffset = 8;

// The key size is rounded up to a multiple of 8: a 5-byte key puts the value at 8 + 8 = 16, a
// 12-byte key at 8 + 16 = 24. The sum is 64-bit so that a huge key size cannot wrap.
inline uint64_t valueOffset(const tav_TreeMap* m) { return kKeyOffset + ((uint64_t{m->keySize} + 7u) & ~uint64_t{7}); }

inline tav_TreeMap* ownerOf(const void* entry) {
  tav_TreeMap* m;
  tav_custom_memcpy(&m, entry, sizeof m);
  return m;
}
inline void setOwner(void* entry, tav_TreeMap* m) { tav_custom_memcpy(entry, &m, sizeof m); }
inline uint8_t* keyOf(void* entry) { return static_cast<uint8_t*>(entry) + kKeyOffset; }
inline const uint8_t* keyOf(const void* entry) { return static_cast<const uint8_t*>(entry) + kKeyOffset; }
inline uint8_t* valueOf(const tav_TreeMap* m, void* entry) { return static_cast<uint8_t*>(entry) + valueOffset(m); }
inline const uint8_t* valueOf(const tav_TreeMap* m, const void* entry) {
  return static_cast<const uint8_t*>(entry) + valueOffset(m);
}

// Owner, key construct and key copy into a probe entry.
uint32_t stageKey(tav_TreeMap* m, void* probe, const void* key) {
  setOwner(probe, m);
  const uint32_t st = tav_Element_construct(m->keyConstruct, keyOf(probe), m->keyContext);
  return st | tav_Element_assign(m->keyCopy, keyOf(probe), key, m->keySize);
}

// Undoes the key construct of stageKey; each use of a probe needs both, since the next one
// constructs the key anew.
uint32_t unstageKey(tav_TreeMap* m, void* probe) { return tav_Element_destruct(m->keyDestruct, keyOf(probe)); }

}  // namespace

extern "C" {

uint32_t tav_construct_TreeMapElement(void* entry, void* map) {
  if (!entry || !map) return TAV_E_INVALID_ARG;
  tav_TreeMap* m = static_cast<tav_TreeMap*>(map);
  // The owner goes in first, as the destruct, compare and copy functions look it up in the entry.
  setOwner(entry, m);
  const uint32_t st = tav_Element_construct(m->keyConstruct, keyOf(entry), m->keyContext);
  return st | tav_Element_construct(m->valueConstruct, valueOf(m, entry), m->valueContext);
}

uint32_t tav_destruct_TreeMapElement(void* entry) {
  if (!entry) return TAV_E_INVALID_ARG;
  tav_TreeMap* m = ownerOf(entry);
  if (!m) return TAV_E_INVALID_ARG;
  const uint32_t st = tav_Element_destruct(m->keyDestruct, keyOf(entry));
  return st | tav_Element_destruct(m->valueDestruct, valueOf(m, entry));
}

// Only a's owner is asked, so both entries must share one key layout. With a null owner a key size
// of 4 is assumed.
int32_t tav_TreeMapElement_compare(const void* a, const void* b) {
  const tav_TreeMap* m = ownerOf(a);
  if (m && m->keyCompare) return m->keyCompare(keyOf(a), keyOf(b));
  return tav_RedBlackTree_firstWordDifference(keyOf(a), keyOf(b), m ? m->keySize : 4u);
}

// dst must be constructed already: its owner supplies the sizes and functions, and its owner word
// is not overwritten with src's.
uint32_t tav_TreeMapElement_copy(void* dst, const void* src) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  const tav_TreeMap* m = ownerOf(dst);
  if (!m) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Element_assign(m->keyCopy, keyOf(dst), keyOf(src), m->keySize);
  return st | tav_Element_assign(m->valueCopy, valueOf(m, dst), valueOf(m, src), m->valueSize);
}

uint32_t tav_construct_TreeMap(tav_TreeMap* map, tav_Environment* heap, uint32_t keySize, uint32_t valueSize) {
  if (!map) return TAV_E_INVALID_ARG;
  // The 16 extra bytes cover the owner (8) and at most 7 of padding: with a 5-byte key and a
  // 4-byte value the entry ends at 16 + 4 = 20, within 25.
  const uint64_t entryBytes = uint64_t{keySize} + valueSize + 16u;
  if (entryBytes > 0xFFFFFFFFu) return TAV_E_INVALID_ARG;
  uint32_t st = tav_construct_RedBlackTree(&map->tree, heap, static_cast<uint32_t>(entryBytes));
  st |= tav_RedBlackTree_setElementFunc(&map->tree, map, tav_construct_TreeMapElement, tav_destruct_TreeMapElement,
                                        tav_TreeMapElement_copy, tav_TreeMapElement_compare);
  map->keySize = keySize;
  map->keyContext = heap;
  map->keyConstruct = nullptr;
  map->keyDestruct = nullptr;
  map->keyCopy = nullptr;
  map->keyCompare = nullptr;
  map->valueSize = valueSize;
  map->valueContext = heap;
  map->valueConstruct = nullptr;
  map->valueDestruct = nullptr;
  map->valueCopy = nullptr;
  // keySize + 16 cannot wrap here, because it is no larger than entryBytes, which was checked
  // above.
  map->getProbe = tav_Heap2_malloc(heap, keySize + 16u);
  map->putProbe = tav_Heap2_malloc(heap, static_cast<uint32_t>(entryBytes));
  // With its probe missing, get returns null, while put and remove return TAV_E_INVALID_STATE.
  if (!map->getProbe || !map->putProbe) st |= TAV_E_NO_MEMORY;
  return st;
}

uint32_t tav_destruct_TreeMap(tav_TreeMap* map) {
  if (!map) return TAV_E_INVALID_ARG;
  tav_Heap2_free(map->tree.heap, map->getProbe);
  tav_Heap2_free(map->tree.heap, map->putProbe);
  map->getProbe = nullptr;
  map->putProbe = nullptr;
  return tav_destruct_RedBlackTree(&map->tree);
}

uint32_t tav_TreeMap_setKeyFunc(tav_TreeMap* map, void* context, tav_ElementConstructFunc construct,
                                tav_ElementDestructFunc destruct, tav_ElementCopyFunc copy,
                                tav_ElementCompareFunc compare) {
  if (!map) return TAV_E_INVALID_ARG;
  // A null context keeps the earlier one, at first the heap, while null functions do replace the
  // earlier ones. Set them before the first put, since stored entries are compared and destructed
  // by whatever is set at that time.
  if (context) map->keyContext = context;
  map->keyConstruct = construct;
  map->keyDestruct = destruct;
  map->keyCopy = copy;
  map->keyCompare = compare;
  return TAV_OK;
}

uint32_t tav_TreeMap_setValueFunc(tav_TreeMap* map, void* context, tav_ElementConstructFunc construct,
                                  tav_ElementDestructFunc destruct, tav_ElementCopyFunc copy) {
  if (!map) return TAV_E_INVALID_ARG;
  if (context) map->valueContext = context;
  map->valueConstruct = construct;
  map->valueDestruct = destruct;
  map->valueCopy = copy;
  return TAV_OK;
}

void* tav_TreeMap_get(tav_TreeMap* map, const void* key) {
  if (!map || !key || !map->getProbe) return nullptr;
  // Only the key part is staged: comparing entries does not touch values, and getProbe has no room
  // reserved for one.
  stageKey(map, map->getProbe, key);
  void* entry = tav_RedBlackTree_get(&map->tree, map->getProbe);
  unstageKey(map, map->getProbe);
  return entry ? valueOf(map, entry) : nullptr;
}

uint32_t tav_TreeMap_put(tav_TreeMap* map, const void* key, const void* value) {
  if (!map || !key || (!value && map->valueSize != 0)) return TAV_E_INVALID_ARG;
  if (!map->putProbe) return TAV_E_INVALID_STATE;
  void* probe = map->putProbe;
  uint32_t st = stageKey(map, probe, key);
  st |= tav_Element_construct(map->valueConstruct, valueOf(map, probe), map->valueContext);
  if (map->valueSize) st |= tav_Element_assign(map->valueCopy, valueOf(map, probe), value, map->valueSize);
  // The 1 has an equal entry assigned the new key and value. The tree keeps its own copy, so the
  // probe's parts are destructed right after.
  st |= tav_RedBlackTree_insert(&map->tree, probe, 1);
  st |= unstageKey(map, probe);
  st |= tav_Element_destruct(map->valueDestruct, valueOf(map, probe));
  return st;
}

uint32_t tav_TreeMap_remove(tav_TreeMap* map, const void* key) {
  if (!map || !key) return TAV_E_INVALID_ARG;
  if (!map->getProbe) return TAV_E_INVALID_STATE;
  uint32_t st = stageKey(map, map->getProbe, key);
  st |= tav_RedBlackTree_delete(&map->tree, map->getProbe);
  return st | unstageKey(map, map->getProbe);
}

uint32_t tav_TreeMap_clear(tav_TreeMap* map) {
  if (!map) return TAV_E_INVALID_ARG;
  return tav_RedBlackTree_clear(&map->tree);
}

uint32_t tav_TreeMap_copy(tav_TreeMap* dst, const tav_TreeMap* src) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  if (dst == src) return TAV_OK;
  // The probes and the entry layout follow the sizes.
  if (dst->keySize != src->keySize || dst->valueSize != src->valueSize) return TAV_E_INVALID_ARG;
  // Cleared before the functions change, because dst's old entries must be destructed by the
  // functions they were built with.
  uint32_t st = tav_TreeMap_clear(dst);
  dst->keyContext = src->keyContext;
  dst->keyConstruct = src->keyConstruct;
  dst->keyDestruct = src->keyDestruct;
  dst->keyCopy = src->keyCopy;
  dst->keyCompare = src->keyCompare;
  dst->valueContext = src->valueContext;
  dst->valueConstruct = src->valueConstruct;
  dst->valueDestruct = src->valueDestruct;
  dst->valueCopy = src->valueCopy;
  st |= tav_RedBlackTree_copy(&dst->tree, &src->tree);
  // The tree copy took src as the entries' owner; the copy must not depend
  // on src staying alive.
  dst->tree.elementContext = dst;
  tav_RedBlackTreeIterator it;
  tav_RedBlackTree_iterator(&dst->tree, &it);
  while (tav_RedBlackTreeNode* n = tav_RedBlackTreeIterator_next(&it)) setOwner(tav_RedBlackTreeNode_element(n), dst);
  return st;
}

uint32_t tav_TreeMap_iterator(tav_TreeMap* map, tav_TreeMapIterator* iterator) {
  if (!map || !iterator) return TAV_E_INVALID_ARG;
  iterator->map = map;
  return tav_RedBlackTree_iterator(&map->tree, &iterator->treeIterator);
}

int32_t tav_TreeMapIterator_hasNext(const tav_TreeMapIterator* iterator) {
  return iterator ? tav_RedBlackTreeIterator_hasNext(&iterator->treeIterator) : 0;
}

uint32_t tav_TreeMapIterator_next(tav_TreeMapIterator* iterator, void** key, void** value) {
  // The outs are nulled before anything can fail, so they hold no stale pointers on an error.
  if (key) *key = nullptr;
  if (value) *value = nullptr;
  if (!iterator || !iterator->map) return TAV_E_INVALID_ARG;
  tav_RedBlackTreeNode* n = tav_RedBlackTreeIterator_next(&iterator->treeIterator);
  if (!n) return TAV_E_INVALID_STATE;
  void* entry = tav_RedBlackTreeNode_element(n);
  // Points into the live entry; changing the key there could break the tree's order.
  if (key) *key = keyOf(entry);
  if (value) *value = valueOf(iterator->map, entry);
  return TAV_OK;
}

}  // extern "C"
