/*
 * Keeps fixed-size elements in a red-black tree, each stored right behind its node's links.
 * Lookup, insert and delete share one descent, which yields the link to the matching node or the
 * empty link where it would hang; insert and delete then restore the colour rules by rotation.
 * Element handling and ordering go through functions held in the tree, so these should be settled
 * before the first insert. Statuses are OR-ed together, and work carries on after an element
 * function reports a failure.
 */
#include "foundation/tav_red_black_tree.h"

#include <cstddef>

namespace {

using Node = tav_RedBlackTreeNode;

// An absent child counts as black, so callers can pass null links.
inline bool isRed(const Node* n) { return n && n->colour == TAV_RBT_RED; }

inline const void* elementOf(const Node* n) {
  return reinterpret_cast<const uint8_t*>(n) + sizeof(Node);
}
inline void* elementOf(Node* n) { return reinterpret_cast<uint8_t*>(n) + sizeof(Node); }

// Node blocks hold at least four element bytes, so that the default compare
// always reads inside the node. 0 when the size cannot be expressed.
uint32_t nodeBytes(uint32_t elementSize) {
  // Summed in 64 bits so that a huge size cannot wrap to a small block. Size 2 gives 4 + 32 = 36,
  // while 0xFFFFFFF0 exceeds 32 bits and gives 0.
  const uint64_t e = elementSize < 4u ? 4u : elementSize;
  const uint64_t n = e + sizeof(Node);
  return n > 0xFFFFFFFFu ? 0u : static_cast<uint32_t>(n);
}

int32_t compareElements(const tav_RedBlackTree* t, const void* a, const void* b) {
  return t->compare ? t->compare(a, b) : tav_RedBlackTree_firstWordDifference(a, b, t->elementSize);
}

inline uint32_t assign(const tav_RedBlackTree* t, void* dst, const void* src) {
  return tav_Element_assign(t->copy, dst, src, t->elementSize);
}

// The link that holds the node equal to the probe, or the empty link where
// the probe belongs, with that link's parent.
Node** search(tav_RedBlackTree* t, const void* probe, Node** parentOut) {
  Node* parent = nullptr;
  // Holding the address of the link lets insert hang a node at the root or below a parent with the
  // same store.
  Node** link = &t->root;
  while (*link) {
    // The probe is the first argument, so a negative result means it belongs to the left.
    const int32_t c = compareElements(t, probe, elementOf(*link));
    if (c == 0) break;
    parent = *link;
    link = c < 0 ? &parent->left : &parent->right;
  }
  *parentOut = parent;
  return link;
}

// Changes only the downward link; the caller sets the parent pointer of repl. A null parent means
// that old was the root.
inline void replaceChild(tav_RedBlackTree* t, Node* parent, Node* old, Node* repl) {
  if (!parent)
    t->root = repl;
  else if (parent->left == old)
    parent->left = repl;
  else
    parent->right = repl;
}

inline void swapColours(Node* a, Node* b) {
  const uint32_t c = a->colour;
  a->colour = b->colour;
  b->colour = c;
}

// Lifts the right child y above x and keeps the in-order sequence. x->right must not be null. y
// takes over the colour x had, so the link from above sees no colour change.
void rotateLeft(tav_RedBlackTree* t, Node* x) {
  Node* y = x->right;
  x->right = y->left;
  if (y->left) y->left->parent = x;
  y->parent = x->parent;
  replaceChild(t, x->parent, x, y);
  y->left = x;
  x->parent = y;
  swapColours(x, y);
}

void rotateRight(tav_RedBlackTree* t, Node* x) {
  Node* y = x->left;
  x->left = y->right;
  if (y->right) y->right->parent = x;
  y->parent = x->parent;
  replaceChild(t, x->parent, x, y);
  y->right = x;
  x->parent = y;
  swapColours(x, y);
}

Node* leftmost(Node* n) {
  if (!n) return nullptr;
  while (n->left) n = n->left;
  return n;
}

// The next node in order is the leftmost one on the right or, without a right subtree, the first
// ancestor reached from its left side. Null after the largest node.
Node* successor(Node* n) {
  if (n->right) return leftmost(n->right);
  Node* p = n->parent;
  while (p && n == p->right) {
    n = p;
    p = p->parent;
  }
  return p;
}

// Repairs a red node under a red parent. Either recolouring moves the conflict two levels up, or
// at most two rotations end it.
void insertFixup(tav_RedBlackTree* t, Node* n) {
  for (;;) {
    Node* p = n->parent;
    if (!p) {
      n->colour = TAV_RBT_BLACK;
      return;
    }
    if (!isRed(p)) return;
    Node* g = p->parent;
    if (!g) {  // a red root cannot occur; keep the root black all the same
      p->colour = TAV_RBT_BLACK;
      return;
    }
    const bool leftSide = p == g->left;
    Node* u = leftSide ? g->right : g->left;
    // Red uncle: blackening both children of g and reddening g keeps the black count of each path,
    // but g may now clash with its own parent.
    if (isRed(u)) {
      g->colour = TAV_RBT_RED;
      p->colour = TAV_RBT_BLACK;
      u->colour = TAV_RBT_BLACK;
      n = g;
      continue;
    }
    if (leftSide) {
      // An inner grandchild is first turned to the outside. Both nodes are red, so the colour
      // exchange has no effect here.
      if (n == p->right) rotateLeft(t, p);
      // The exchange in this rotation makes the new top black and g red, so no recolouring
      // follows.
      rotateRight(t, g);
    } else {
      if (n == p->left) rotateRight(t, p);
      rotateLeft(t, g);
    }
    return;
  }
}

// Double-black rebalancing from the place of x (possibly absent) below parent.
// xLeft tells on which side of parent that place is. An absent sibling cannot
// occur in a sound tree; it is treated as a black leaf so that a damaged
// colouring never leads to a null access.
void deleteFixup(tav_RedBlackTree* t, Node* x, Node* parent, bool xLeft) {
  // The place of x is one black node short. A red x ends the loop, since blackening it below
  // supplies the missing one.
  while (parent && !isRed(x)) {
    if (xLeft) {
      Node* s = parent->right;
      // A red sibling is rotated up, which turns parent red and leaves x with a black sibling for
      // the cases below.
      if (isRed(s)) {
        rotateLeft(t, parent);
        s = parent->right;
      }
      if (!s || (!isRed(s->left) && !isRed(s->right))) {
        // Reddening the sibling makes both sides equally short, so the shortage moves up to
        // parent.
        if (s) s->colour = TAV_RBT_RED;
        x = parent;
      } else {
        // The far child must be red for the last rotation. If only the near one is, this rotation
        // brings it up as a black sibling with a red right child.
        if (!isRed(s->right)) {
          rotateRight(t, s);
          s = parent->right;
        }
        rotateLeft(t, parent);
        // The rotation gave s the colour of parent and made parent black, which fills the gap on
        // the left. Blackening the far child makes up for the black node its side lost.
        s->right->colour = TAV_RBT_BLACK;
        // Nothing is left to repair; pointing x at the root just lets the final line keep it
        // black.
        x = t->root;
        break;
      }
    } else {
      Node* s = parent->left;
      if (isRed(s)) {
        rotateRight(t, parent);
        s = parent->left;
      }
      if (!s || (!isRed(s->left) && !isRed(s->right))) {
        if (s) s->colour = TAV_RBT_RED;
        x = parent;
      } else {
        if (!isRed(s->left)) {
          rotateLeft(t, s);
          s = parent->left;
        }
        rotateRight(t, parent);
        s->left->colour = TAV_RBT_BLACK;
        x = t->root;
        break;
      }
    }
    // Reached only after a step up, so x is not null here even if it was at the start.
    parent = x->parent;
    if (parent) xLeft = x == parent->left;
  }
  if (x) x->colour = TAV_RBT_BLACK;
}

uint32_t destroySubtree(tav_RedBlackTree* t, Node* n) {
  if (!n) return TAV_OK;
  // Children go first because their links are read from n, which is freed at the end.
  uint32_t st = destroySubtree(t, n->left);
  st |= destroySubtree(t, n->right);
  st |= tav_Element_destruct(t->destruct, elementOf(n));
  tav_Heap2_free(t->heap, n);
  return st;
}

// Pre-order copy of the subtree at s below parent into *link.
uint32_t copySubtree(tav_RedBlackTree* t, const Node* s, Node* parent, Node** link, uint32_t bytes) {
  Node* n = static_cast<Node*>(tav_Heap2_malloc(t->heap, bytes));
  if (!n) return TAV_E_NO_MEMORY;
  n->parent = parent;
  n->left = nullptr;
  n->right = nullptr;
  // Shape and colours are taken over as they are, so no rebalancing is needed.
  n->colour = s->colour;
  n->reserved = 0;
  *link = n;
  uint32_t st = TAV_OK;
  st |= tav_Element_construct(t->construct, elementOf(n), t->elementContext);
  st |= assign(t, elementOf(n), elementOf(s));
  // The node is already linked and counted, so if a deeper allocation fails, clear can still
  // release what was copied.
  ++t->count;
  if (s->left) st |= copySubtree(t, s->left, n, &n->left, bytes);
  if (s->right) st |= copySubtree(t, s->right, n, &n->right, bytes);
  return st;
}

}  // namespace

extern "C" {

uint32_t tav_construct_RedBlackTree(tav_RedBlackTree* tree, tav_Environment* heap, uint32_t elementSize) {
  if (!tree) return TAV_E_INVALID_ARG;
  // Fields are overwritten unread, so the memory may be raw. A tree that still holds nodes must be
  // cleared first or they are lost.
  tree->heap = heap;
  tree->count = 0;
  tree->root = nullptr;
  tree->elementSize = elementSize;
  tree->elementContext = heap;
  tree->construct = nullptr;
  tree->destruct = nullptr;
  tree->copy = nullptr;
  tree->compare = nullptr;
  return TAV_OK;
}

uint32_t tav_destruct_RedBlackTree(tav_RedBlackTree* tree) { return tav_RedBlackTree_clear(tree); }

uint32_t tav_RedBlackTree_clear(tav_RedBlackTree* tree) {
  if (!tree) return TAV_E_INVALID_ARG;
  const uint32_t st = destroySubtree(tree, tree->root);
  tree->root = nullptr;
  tree->count = 0;
  return st;
}

uint32_t tav_RedBlackTree_setElementFunc(tav_RedBlackTree* tree, void* context, tav_ElementConstructFunc construct,
                                         tav_ElementDestructFunc destruct, tav_ElementCopyFunc copy,
                                         tav_ElementCompareFunc compare) {
  if (!tree) return TAV_E_INVALID_ARG;
  // A null context keeps the present one, which is the heap after construction. The four
  // functions, by contrast, are replaced even by null.
  if (context) tree->elementContext = context;
  tree->construct = construct;
  tree->destruct = destruct;
  // Replacing compare on a filled tree moves no nodes, so a new order could make search miss
  // stored elements.
  tree->copy = copy;
  tree->compare = compare;
  return TAV_OK;
}

void* tav_RedBlackTree_get(tav_RedBlackTree* tree, const void* probe) {
  if (!tree || !probe) return nullptr;
  Node* parent;
  Node** link = search(tree, probe, &parent);
  return *link ? elementOf(*link) : nullptr;
}

uint32_t tav_RedBlackTree_insert(tav_RedBlackTree* tree, const void* probe, int32_t replace) {
  if (!tree || !probe) return TAV_E_INVALID_ARG;
  Node* parent;
  Node** link = search(tree, probe, &parent);
  if (*link) return replace ? assign(tree, elementOf(*link), probe) : TAV_OK;

  const uint32_t bytes = nodeBytes(tree->elementSize);
  Node* n = bytes ? static_cast<Node*>(tav_Heap2_malloc(tree->heap, bytes)) : nullptr;
  if (!n) return TAV_E_NO_MEMORY;
  n->parent = parent;
  n->left = nullptr;
  n->right = nullptr;
  // A red node leaves all black counts unchanged, so only a red parent can need repair.
  n->colour = TAV_RBT_RED;
  n->reserved = 0;
  uint32_t st = TAV_OK;
  st |= tav_Element_construct(tree->construct, elementOf(n), tree->elementContext);
  st |= assign(tree, elementOf(n), probe);
  *link = n;
  ++tree->count;
  insertFixup(tree, n);
  return st;
}

uint32_t tav_RedBlackTree_delete(tav_RedBlackTree* tree, const void* probe) {
  if (!tree || !probe) return TAV_E_INVALID_ARG;
  Node* parent;
  Node* z = *search(tree, probe, &parent);
  if (!z) return TAV_E_INVALID_ARG;

  uint32_t st = TAV_OK;
  if (z->left && z->right) {
    // Take the in-order predecessor's element and remove its node instead.
    Node* pred = z->left;
    while (pred->right) pred = pred->right;
    // Pointers to the predecessor's element go stale here: its value now lives in z and its own
    // node is freed below.
    st |= assign(tree, elementOf(z), elementOf(pred));
    z = pred;
  }
  Node* child = z->left ? z->left : z->right;
  parent = z->parent;
  // Must be read before unlinking. With a null child, both links of parent may be null afterwards
  // and the side could not be told.
  const bool zLeft = parent && parent->left == z;
  if (child) child->parent = parent;
  replaceChild(tree, parent, z, child);
  const bool zRed = isRed(z);
  st |= tav_Element_destruct(tree->destruct, elementOf(z));
  tav_Heap2_free(tree->heap, z);
  --tree->count;

  // Removing a red node changes no black count.
  if (zRed) return st;
  // A red child takes the removed node's place and, once black, replaces its count as well.
  if (isRed(child)) {
    child->colour = TAV_RBT_BLACK;
    return st;
  }
  deleteFixup(tree, child, parent, zLeft);
  return st;
}

uint32_t tav_RedBlackTree_copy(tav_RedBlackTree* dst, const tav_RedBlackTree* src) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  if (dst == src) return TAV_OK;  // clearing first would lose the elements
  // Has to run before the functions are replaced, as the old elements need their own destruct. The
  // heap of dst is kept, and the new nodes come from it.
  uint32_t st = tav_RedBlackTree_clear(dst);
  dst->elementSize = src->elementSize;
  dst->elementContext = src->elementContext;
  dst->construct = src->construct;
  dst->destruct = src->destruct;
  dst->copy = src->copy;
  dst->compare = src->compare;
  if (!src->root) return st;
  const uint32_t bytes = nodeBytes(dst->elementSize);
  if (!bytes) return st | TAV_E_NO_MEMORY;
  return st | copySubtree(dst, src->root, nullptr, &dst->root, bytes);
}

uint32_t tav_RedBlackTree_iterator(tav_RedBlackTree* tree, tav_RedBlackTreeIterator* iterator) {
  if (!tree || !iterator) return TAV_E_INVALID_ARG;
  iterator->tree = tree;
  iterator->next = leftmost(tree->root);
  return TAV_OK;
}

int32_t tav_RedBlackTreeIterator_hasNext(const tav_RedBlackTreeIterator* iterator) {
  return iterator && iterator->next ? 1 : 0;
}

tav_RedBlackTreeNode* tav_RedBlackTreeIterator_next(tav_RedBlackTreeIterator* iterator) {
  if (!iterator || !iterator->next) return nullptr;
  Node* n = iterator->next;
  // Advancing before the return lets the caller delete the returned element: delete frees that
  // node or its predecessor, not the successor saved here.
  iterator->next = successor(n);
  return n;
}

// Needs a right child to lift. The element order survives, but no rebalancing follows.
uint32_t tav_RedBlackTree_rotateLeft(tav_RedBlackTree* tree, tav_RedBlackTreeNode* node) {
  if (!tree || !node || !node->right) return TAV_E_INVALID_ARG;
  rotateLeft(tree, node);
  return TAV_OK;
}

uint32_t tav_RedBlackTree_rotateRight(tav_RedBlackTree* tree, tav_RedBlackTreeNode* node) {
  if (!tree || !node || !node->left) return TAV_E_INVALID_ARG;
  rotateRight(tree, node);
  return TAV_OK;
}

uint32_t tav_RedBlackTree_print(void) { return TAV_OK; }

}  // extern "C"
