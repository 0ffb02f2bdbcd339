/*
 * Keeps 64-bit keys in a height-balanced search tree whose nodes carry parent links. Insert and
 * find descend through compareKeys, so the compare function must not change while the set holds
 * keys. Insert and erase alter the links, then hand the lowest changed node to rebalance, which
 * repairs heights and balance on the way up.
 */
#include "foundation/tav_set.h"

namespace {

using Node = tav_SetNode;

// Bound on the parent walk that checks a node's membership: an AVL tree of
// 2^32 nodes is less than 47 levels high.
constexpr int kMaxDepth = 64;

inline int32_t heightOf(const Node* n) { return n ? n->height : 0; }
inline int32_t computedHeight(const Node* n) {
  const int32_t l = heightOf(n->left), r = heightOf(n->right);
  return 1 + (l > r ? l : r);
}

inline int32_t compareKeys(const tav_Set* s, uint64_t a, uint64_t b) {
  if (s->compare) return s->compare(a, b);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Writes only the link from above and repl's parent; old keeps its own pointers. A null parent
// means old was the root.
void replaceChild(tav_Set* s, Node* parent, Node* old, Node* repl) {
  if (!parent)
    s->root = repl;
  else if (parent->left == old)
    parent->left = repl;
  else
    parent->right = repl;
  if (repl) repl->parent = parent;
}

Node* rotateLeft(tav_Set* s, Node* x) {
  Node* y = x->right;
  x->right = y->left;
  if (y->left) y->left->parent = x;
  replaceChild(s, x->parent, x, y);
  y->left = x;
  x->parent = y;
  // x is now a child of y, so its height has to be right before y's is computed.
  x->height = computedHeight(x);
  y->height = computedHeight(y);
  return y;
}

Node* rotateRight(tav_Set* s, Node* x) {
  Node* y = x->left;
  x->left = y->right;
  if (y->right) y->right->parent = x;
  replaceChild(s, x->parent, x, y);
  y->right = x;
  x->parent = y;
  x->height = computedHeight(x);
  y->height = computedHeight(y);
  return y;
}

// From n up to the root: heights are recomputed and nodes two levels out of
// balance rotated. Stops where a subtree has kept its height and balance.
void rebalance(tav_Set* s, Node* n) {
  while (n) {
    const int32_t before = n->height;
    const int32_t balance = heightOf(n->left) - heightOf(n->right);
    Node* top = n;
    if (balance >= 2) {
      // A taller inner grandchild needs two rotations, as one would only shift the imbalance to
      // the other side. Inserting 3, 1, 2 gives 3 a balance of 2: 1 is rotated left, then 3 right,
      // and 2 ends on top.
      if (heightOf(n->left->right) > heightOf(n->left->left)) rotateLeft(s, n->left);
      top = rotateRight(s, n);
    } else if (balance <= -2) {
      if (heightOf(n->right->left) > heightOf(n->right->right)) rotateRight(s, n->right);
      top = rotateLeft(s, n);
    } else {
      n->height = computedHeight(n);
    }
    if (top->height == before) return;
    n = top->parent;
  }
}

Node* leftmost(Node* n) {
  if (!n) return nullptr;
  while (n->left) n = n->left;
  return n;
}

bool belongs(const tav_Set* s, const Node* n) {
  int depth = 0;
  while (n->parent && depth++ < kMaxDepth) n = n->parent;
  return n == s->root;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Set(tav_Set* set, tav_Environment* heap) {
  if (!set) return TAV_E_INVALID_ARG;
  set->compare = nullptr;
  set->root = nullptr;
  set->count = 0;
  return tav_construct_Container(&set->container, heap);
}

uint32_t tav_destruct_Set(tav_Set* set) {
  if (!set) return TAV_E_INVALID_ARG;
  const uint32_t st = tav_Set_clear(set);
  return st | tav_destruct_Container(&set->container);
}

tav_SetNode* tav_Set_insert(tav_Set* set, uint64_t key) {
  if (!set) return nullptr;
  Node* parent = nullptr;
  Node** link = &set->root;
  while (*link) {
    const int32_t c = compareKeys(set, key, (*link)->key);
    // An equal key is still overwritten, which matters when compare looks at only part of it.
    if (c == 0) {
      (*link)->key = key;
      return nullptr;
    }
    parent = *link;
    link = c < 0 ? &parent->left : &parent->right;
  }
  tav_Factory* pool = set->container.pool;
  if (!pool || pool->blockSize < sizeof(Node)) return nullptr;
  Node* n = static_cast<Node*>(tav_Factory_alloc(pool));
  if (!n) return nullptr;
  n->key = key;
  n->height = 1;
  n->parent = parent;
  n->left = nullptr;
  n->right = nullptr;
  *link = n;
  ++set->count;
  rebalance(set, parent);
  return n;
}

tav_SetNode* tav_Set_find(tav_Set* set, uint64_t key) {
  if (!set) return nullptr;
  Node* n = set->root;
  while (n) {
    const int32_t c = compareKeys(set, key, n->key);
    if (c == 0) return n;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

tav_SetNode* tav_Set_getFront(tav_Set* set) { return set ? leftmost(set->root) : nullptr; }

// Finds the in-order successor from the links alone, so take it before erasing the current node.
// Without a right subtree it climbs until it leaves a left child; climbing past the root gives
// null.
tav_SetNode* tav_SetIterator_getNext(tav_SetNode* node) {
  if (!node) return nullptr;
  if (node->right) return leftmost(node->right);
  Node* p = node->parent;
  while (p && node == p->right) {
    node = p;
    p = p->parent;
  }
  return p;
}

// Relinks nodes instead of copying keys, so pointers to the other nodes stay valid.
uint32_t tav_Set_erase(tav_Set* set, tav_SetNode* node) {
  if (!set || !node || !set->root || !belongs(set, node)) return TAV_E_INVALID_ARG;
  Node* start;  // the lowest node whose subtree changed
  if (node->left && node->right) {
    // The in-order successor node takes the erased node's place.
    Node* succ = leftmost(node->right);
    if (succ->parent == node) {
      start = succ;
    } else {
      // The successor leaves a gap lower down, so the repair starts there. It has no left child,
      // so its right one can fill the gap.
      start = succ->parent;
      replaceChild(set, succ->parent, succ, succ->right);
      succ->right = node->right;
      succ->right->parent = succ;
    }
    succ->left = node->left;
    succ->left->parent = succ;
    // rebalance compares against the stored height, so the successor takes over the height this
    // position had before the erase.
    succ->height = node->height;
    replaceChild(set, node->parent, node, succ);
  } else {
    start = node->parent;
    replaceChild(set, node->parent, node, node->left ? node->left : node->right);
  }
  --set->count;
  rebalance(set, start);
  return tav_Factory_free(set->container.pool, node);
}

// Each round removes the smallest node. A failed free does not stop the loop, since erase unlinks
// the node before freeing it.
uint32_t tav_Set_clear(tav_Set* set) {
  if (!set) return TAV_E_INVALID_ARG;
  uint32_t st = TAV_OK;
  while (set->root) st |= tav_Set_erase(set, leftmost(set->root));
  return st;
}

}  // extern "C"
