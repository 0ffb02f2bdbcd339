// tav_RedBlackTree: an ordered container of fixed-size elements stored by
// value in arena nodes and ordered by the element functions' compare. Without
// a compare function the first 32-bit words are subtracted with wrap-around
// and the sign of the result decides.
//
// The rotations exchange the colours of the two nodes they move; the
// rebalancing after insert and delete relies on that exchange.
#pragma once
#include <cstdint>
#include "foundation/tav_element.h"
#include "foundation/tav_heap2.h"

extern "C" {

enum : uint32_t { TAV_RBT_BLACK = 0u, TAV_RBT_RED = 1u };

// A node is one arena block: these 32 bytes, then the element.
struct tav_RedBlackTreeNode {
  tav_RedBlackTreeNode* parent;
  tav_RedBlackTreeNode* left;
  tav_RedBlackTreeNode* right;
  uint32_t colour;  // TAV_RBT_RED or TAV_RBT_BLACK
  uint32_t reserved;
};

struct tav_RedBlackTree {
  tav_Environment* heap;
  uint32_t count;
  tav_RedBlackTreeNode* root;
  uint32_t elementSize;
  void* elementContext;
  tav_ElementConstructFunc construct;
  tav_ElementDestructFunc destruct;
  tav_ElementCopyFunc copy;
  tav_ElementCompareFunc compare;
};

struct tav_RedBlackTreeIterator {
  tav_RedBlackTree* tree;
  tav_RedBlackTreeNode* next;
};

uint32_t tav_construct_RedBlackTree(tav_RedBlackTree* tree, tav_Environment* heap, uint32_t elementSize);
uint32_t tav_destruct_RedBlackTree(tav_RedBlackTree* tree);
uint32_t tav_RedBlackTree_clear(tav_RedBlackTree* tree);
uint32_t tav_RedBlackTree_setElementFunc(tav_RedBlackTree* tree, void* context, tav_ElementConstructFunc construct,
                                         tav_ElementDestructFunc destruct, tav_ElementCopyFunc copy,
                                         tav_ElementCompareFunc compare);
// The stored element equal to the probe, or null.
void* tav_RedBlackTree_get(tav_RedBlackTree* tree, const void* probe);
// Adds a copy of the probe. An equal element is kept as it is (replace 0) or
// assigned from the probe (replace non-zero).
uint32_t tav_RedBlackTree_insert(tav_RedBlackTree* tree, const void* probe, int32_t replace);
// Removes the element equal to the probe; TAV_E_INVALID_ARG when there is none.
uint32_t tav_RedBlackTree_delete(tav_RedBlackTree* tree, const void* probe);
// Makes dst a node-by-node copy of src (element size and functions included).
uint32_t tav_RedBlackTree_copy(tav_RedBlackTree* dst, const tav_RedBlackTree* src);
uint32_t tav_RedBlackTree_iterator(tav_RedBlackTree* tree, tav_RedBlackTreeIterator* iterator);
int32_t tav_RedBlackTreeIterator_hasNext(const tav_RedBlackTreeIterator* iterator);
// The current node (null at the end); the iterator moves to its successor.
tav_RedBlackTreeNode* tav_RedBlackTreeIterator_next(tav_RedBlackTreeIterator* iterator);
uint32_t tav_RedBlackTree_rotateLeft(tav_RedBlackTree* tree, tav_RedBlackTreeNode* node);
uint32_t tav_RedBlackTree_rotateRight(tav_RedBlackTree* tree, tav_RedBlackTreeNode* node);
uint32_t tav_RedBlackTree_print(void);

}  // extern "C"

// The default order: the first 32-bit words subtracted with wrap-around.
// Elements shorter than a word are read only as far as they go (zero-extended).
static inline int32_t tav_RedBlackTree_firstWordDifference(const void* a, const void* b, uint32_t size) {
  uint32_t x = 0, y = 0;
  const uint32_t n = size < 4u ? size : 4u;
  tav_custom_memcpy(&x, a, n);
  tav_custom_memcpy(&y, b, n);
  return static_cast<int32_t>(x - y);
}

// The element stored in a node.
static inline void* tav_RedBlackTreeNode_element(tav_RedBlackTreeNode* node) {
  return node ? reinterpret_cast<uint8_t*>(node) + sizeof(tav_RedBlackTreeNode) : nullptr;
}
