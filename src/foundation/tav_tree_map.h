// tav_TreeMap: a map from fixed-size keys to fixed-size values on a
// tav_RedBlackTree whose elements are entries. An entry holds the owning map's
// address (8 bytes), the key from offset 8, and the value at the next multiple
// of 8 behind the key; it fits in keySize + valueSize + 16 bytes. Keys and
// values may have element functions of their own; without a key compare the
// keys' first 32-bit words are subtracted with wrap-around.
//
// get, put and remove stage the caller's key (and value) in probes allocated
// once at construction, so they allocate nothing beyond a new node.
#pragma once
#include <cstdint>
#include "foundation/tav_red_black_tree.h"

extern "C" {

struct tav_TreeMap {
  tav_RedBlackTree tree;  // elements are entries
  uint32_t keySize;
  void* keyContext;
  tav_ElementConstructFunc keyConstruct;
  tav_ElementDestructFunc keyDestruct;
  tav_ElementCopyFunc keyCopy;
  tav_ElementCompareFunc keyCompare;
  uint32_t valueSize;
  void* valueContext;
  tav_ElementConstructFunc valueConstruct;
  tav_ElementDestructFunc valueDestruct;
  tav_ElementCopyFunc valueCopy;
  void* getProbe;  // an entry with room for a key
  void* putProbe;  // an entry with room for a key and a value
};

struct tav_TreeMapIterator {
  tav_RedBlackTreeIterator treeIterator;
  tav_TreeMap* map;
};

// The entry functions the map gives its tree (element context: the map).
uint32_t tav_construct_TreeMapElement(void* entry, void* map);
uint32_t tav_destruct_TreeMapElement(void* entry);
int32_t tav_TreeMapElement_compare(const void* a, const void* b);
uint32_t tav_TreeMapElement_copy(void* dst, const void* src);

uint32_t tav_construct_TreeMap(tav_TreeMap* map, tav_Environment* heap, uint32_t keySize, uint32_t valueSize);
uint32_t tav_destruct_TreeMap(tav_TreeMap* map);
uint32_t tav_TreeMap_setKeyFunc(tav_TreeMap* map, void* context, tav_ElementConstructFunc construct,
                                tav_ElementDestructFunc destruct, tav_ElementCopyFunc copy,
                                tav_ElementCompareFunc compare);
uint32_t tav_TreeMap_setValueFunc(tav_TreeMap* map, void* context, tav_ElementConstructFunc construct,
                                  tav_ElementDestructFunc destruct, tav_ElementCopyFunc copy);
// The stored value for an equal key, or null.
void* tav_TreeMap_get(tav_TreeMap* map, const void* key);
// Inserts the pair, or assigns key and value to the entry with an equal key.
uint32_t tav_TreeMap_put(tav_TreeMap* map, const void* key, const void* value);
// TAV_E_INVALID_ARG when no entry has an equal key.
uint32_t tav_TreeMap_remove(tav_TreeMap* map, const void* key);
uint32_t tav_TreeMap_clear(tav_TreeMap* map);
// dst and src must have equal key and value sizes.
uint32_t tav_TreeMap_copy(tav_TreeMap* dst, const tav_TreeMap* src);
uint32_t tav_TreeMap_iterator(tav_TreeMap* map, tav_TreeMapIterator* iterator);
int32_t tav_TreeMapIterator_hasNext(const tav_TreeMapIterator* iterator);
// Sets both outs (each may be null) to the next entry's key and value in
// ascending key order; at the end they are null and the result is
// TAV_E_INVALID_STATE.
uint32_t tav_TreeMapIterator_next(tav_TreeMapIterator* iterator, void** key, void** value);

}  // extern "C"
