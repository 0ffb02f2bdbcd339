/*
 * Forwards its calls to the red-black tree inside the set, which holds nothing else. The functions
 * that take a set check it for null and leave the element handling and the status to the tree.
 * Element functions belong in place before the first add, since the tree orders elements by its
 * compare. The iterator is the tree's own type, so its calls pass straight through.
 */
#include "foundation/tav_tree_set.h"

extern "C" {

uint32_t tav_construct_TreeSet(tav_TreeSet* set, tav_Environment* heap, uint32_t elementSize) {
  return set ? tav_construct_RedBlackTree(&set->tree, heap, elementSize) : TAV_E_INVALID_ARG;
}

uint32_t tav_destruct_TreeSet(tav_TreeSet* set) {
  return set ? tav_destruct_RedBlackTree(&set->tree) : TAV_E_INVALID_ARG;
}

uint32_t tav_TreeSet_setElementFunc(tav_TreeSet* set, void* context, tav_ElementConstructFunc construct,
                                    tav_ElementDestructFunc destruct, tav_ElementCopyFunc copy,
                                    tav_ElementCompareFunc compare) {
  return set ? tav_RedBlackTree_setElementFunc(&set->tree, context, construct, destruct, copy, compare)
             : TAV_E_INVALID_ARG;
}

uint32_t tav_TreeSet_clear(tav_TreeSet* set) { return set ? tav_RedBlackTree_clear(&set->tree) : TAV_E_INVALID_ARG; }

uint32_t tav_TreeSet_copy(tav_TreeSet* dst, const tav_TreeSet* src) {
  return dst && src ? tav_RedBlackTree_copy(&dst->tree, &src->tree) : TAV_E_INVALID_ARG;
}

uint32_t tav_TreeSet_add(tav_TreeSet* set, const void* element) {
  // The 0 makes an equal element stay as it is, where tav_TreeMap_put passes 1 to overwrite.
  return set ? tav_RedBlackTree_insert(&set->tree, element, 0) : TAV_E_INVALID_ARG;
}

int32_t tav_TreeSet_contains(tav_TreeSet* set, const void* element) {
  return set && tav_RedBlackTree_get(&set->tree, element) ? 1 : 0;
}

uint32_t tav_TreeSet_remove(tav_TreeSet* set, const void* element) {
  return set ? tav_RedBlackTree_delete(&set->tree, element) : TAV_E_INVALID_ARG;
}

uint32_t tav_TreeSet_iterator(tav_TreeSet* set, tav_TreeSetIterator* iterator) {
  return set ? tav_RedBlackTree_iterator(&set->tree, iterator) : TAV_E_INVALID_ARG;
}

int32_t tav_TreeSetIterator_hasNext(const tav_TreeSetIterator* iterator) {
  return tav_RedBlackTreeIterator_hasNext(iterator);
}

void* tav_TreeSetIterator_next(tav_TreeSetIterator* iterator) {
  // At the end the tree gives a null node, whose element is passed on as null.
  return tav_RedBlackTreeNode_element(tav_RedBlackTreeIterator_next(iterator));
}

}  // extern "C"
