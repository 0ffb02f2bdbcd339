// tav_Set: an AVL tree of 64-bit keys whose nodes come from the container's
// pool (blocks of at least five words). Keys are ordered by the compare
// function, which returns exactly -1, 0 or 1; without one they compare as
// unsigned numbers.
#pragma once
#include <cstdint>
#include "foundation/tav_factory.h"

extern "C" {

typedef int32_t (*tav_SetCompareFunc)(uint64_t a, uint64_t b);

struct tav_SetNode {
  uint64_t key;
  int32_t height;  // 1 for a leaf
  tav_SetNode* parent;
  tav_SetNode* left;
  tav_SetNode* right;
};

struct tav_Set {
  tav_Container container;
  tav_SetCompareFunc compare;
  tav_SetNode* root;
  uint32_t count;
};

uint32_t tav_construct_Set(tav_Set* set, tav_Environment* heap);
uint32_t tav_destruct_Set(tav_Set* set);
// The new node; null when an equal key was present (it takes the new key),
// or when the pool gives no node.
tav_SetNode* tav_Set_insert(tav_Set* set, uint64_t key);
tav_SetNode* tav_Set_find(tav_Set* set, uint64_t key);
tav_SetNode* tav_Set_getFront(tav_Set* set);
tav_SetNode* tav_SetIterator_getNext(tav_SetNode* node);
// The node must belong to the set (TAV_E_INVALID_ARG otherwise).
uint32_t tav_Set_erase(tav_Set* set, tav_SetNode* node);
uint32_t tav_Set_clear(tav_Set* set);

}  // extern "C"
