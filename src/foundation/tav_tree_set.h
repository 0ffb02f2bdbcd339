// tav_TreeSet: an ordered set of fixed-size elements on a tav_RedBlackTree.
#pragma once
#include <cstdint>
#include "foundation/tav_red_black_tree.h"

extern "C" {

struct tav_TreeSet {
  tav_RedBlackTree tree;
};

typedef tav_RedBlackTreeIterator tav_TreeSetIterator;

uint32_t tav_construct_TreeSet(tav_TreeSet* set, tav_Environment* heap, uint32_t elementSize);
uint32_t tav_destruct_TreeSet(tav_TreeSet* set);
uint32_t tav_TreeSet_setElementFunc(tav_TreeSet* set, void* context, tav_ElementConstructFunc construct,
                                    tav_ElementDestructFunc destruct, tav_ElementCopyFunc copy,
                                    tav_ElementCompareFunc compare);
uint32_t tav_TreeSet_clear(tav_TreeSet* set);
uint32_t tav_TreeSet_copy(tav_TreeSet* dst, const tav_TreeSet* src);
// Adds a copy of the element; an equal element already present stays as it is.
uint32_t tav_TreeSet_add(tav_TreeSet* set, const void* element);
int32_t tav_TreeSet_contains(tav_TreeSet* set, const void* element);
// TAV_E_INVALID_ARG when no equal element is present.
uint32_t tav_TreeSet_remove(tav_TreeSet* set, const void* element);
uint32_t tav_TreeSet_iterator(tav_TreeSet* set, tav_TreeSetIterator* iterator);
int32_t tav_TreeSetIterator_hasNext(const tav_TreeSetIterator* iterator);
// The next element's address in ascending order, or null at the end.
void* tav_TreeSetIterator_next(tav_TreeSetIterator* iterator);

}  // extern "C"
