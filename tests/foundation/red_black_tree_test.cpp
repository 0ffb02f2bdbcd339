/*
 * Exercises an ordered tree and the set built on it, checking inner structure as well as answers.
 * checkTree verifies links, order, colours and black heights, keysInOrder reads the same tree
 * through its iterator, and random runs are compared with std::set step by step. CountedTree
 * attaches the counted element functions, whose shared tallies show how many elements were
 * constructed, copied and destructed. Arena and counting scope are declared before such a tree,
 * because its destructor still uses both. Status 0 is success, 0x80000001 a refused or absent
 * argument and 0x80000004 an exhausted arena.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "foundation/container_test_support.h"
#include "foundation/tav_red_black_tree.h"
#include "foundation/tav_tree_set.h"

namespace {

using counted::Item;
using Node = tav_RedBlackTreeNode;

// Valid just for trees that hold Item. The trees of plain 2-byte or 4-byte keys must read the
// element pointer themselves.
const Item& itemOf(Node* n) { return *static_cast<Item*>(tav_RedBlackTreeNode_element(n)); }

// Checks links, order, colouring and black height of the subtree; returns its
// black height and adds its nodes to count.
int checkSubtree(const tav_RedBlackTree& t, Node* n, Node* parent, uint32_t& count) {
  // An empty subtree counts as one black leaf, so a lone black node returns 2 and a lone red one
  // returns 1.
  if (!n) return 1;
  ++count;
  // The caller passes down the node it came from, so a parent link left stale by a rotation or a
  // delete shows up here.
  EXPECT_EQ(parent, n->parent);
  EXPECT_TRUE(n->colour == TAV_RBT_RED || n->colour == TAV_RBT_BLACK);
  void* e = tav_RedBlackTreeNode_element(n);
  // Black nodes may have children of either colour, so just red nodes are examined; a missing
  // child counts as black.
  if (n->colour == TAV_RBT_RED) {
    EXPECT_FALSE(n->left && n->left->colour == TAV_RBT_RED) << "red node with a red child";
    EXPECT_FALSE(n->right && n->right->colour == TAV_RBT_RED) << "red node with a red child";
  }
  // Compares direct children alone. A node deeper down could still be on the wrong side of this
  // one; keysInOrder catches that by listing the whole sequence.
  if (n->left) {
    EXPECT_LT(t.compare(tav_RedBlackTreeNode_element(n->left), e), 0);
  }
  if (n->right) {
    EXPECT_GT(t.compare(tav_RedBlackTreeNode_element(n->right), e), 0);
  }
  const int lh = checkSubtree(t, n->left, n, count);
  const int rh = checkSubtree(t, n->right, n, count);
  // Equal black heights together with no red child under a red node keep the longest path to at
  // most twice the shortest, which is what bounds the search depth.
  EXPECT_EQ(lh, rh) << "black heights differ";
  return lh + (n->colour == TAV_RBT_BLACK ? 1 : 0);
}

void checkTree(const tav_RedBlackTree& t) {
  // An empty tree has no root to look at; the walk below then counts zero nodes, which t.count
  // must match.
  if (t.root) {
    EXPECT_EQ(uint32_t{TAV_RBT_BLACK}, t.root->colour);
  }
  uint32_t count = 0;
  checkSubtree(t, t.root, nullptr, count);
  EXPECT_EQ(t.count, count);
}

std::vector<int32_t> keysInOrder(tav_RedBlackTree* t) {
  std::vector<int32_t> keys;
  tav_RedBlackTreeIterator it;
  EXPECT_EQ(0u, tav_RedBlackTree_iterator(t, &it));
  while (tav_RedBlackTreeIterator_hasNext(&it)) keys.push_back(itemOf(tav_RedBlackTreeIterator_next(&it)).key);
  // Calling next past the end must keep returning null, since some loops below stop on that
  // instead of asking hasNext.
  EXPECT_EQ(nullptr, tav_RedBlackTreeIterator_next(&it));
  return keys;
}

struct CountedTree {
  explicit CountedTree(tav_Environment* env) {
    EXPECT_EQ(0u, tav_construct_RedBlackTree(&tree, env, sizeof(Item)));
    // The null second argument is the element context. The tree then uses its arena as the
    // context, which the ascending insert test confirms through lastContext.
    EXPECT_EQ(0u, tav_RedBlackTree_setElementFunc(&tree, nullptr, counted::construct, counted::destruct,
                                                  counted::copy, counted::compare));
  }
  // Destructs whatever elements are left and gives the nodes back to the arena, so the arena must
  // outlive this object.
  ~CountedTree() { EXPECT_EQ(0u, tav_destruct_RedBlackTree(&tree)); }
  // With replace at 0 an equal element already in the tree stays as it is; a nonzero value assigns
  // the new one over it. The probe lives on the stack, as the tree keeps its own copy.
  uint32_t insert(int32_t key, int32_t payload = 0, int32_t replace = 0) {
    const Item probe = counted::make(key, payload);
    return tav_RedBlackTree_insert(&tree, &probe, replace);
  }
  uint32_t erase(int32_t key) {
    // The key alone identifies the element: an item inserted with payload key * 10 is found by
    // this probe too.
    const Item probe = counted::make(key);
    return tav_RedBlackTree_delete(&tree, &probe);
  }
  // Returns the address of the stored element, not a copy, so tests can watch it change or check
  // that it did not move.
  Item* get(int32_t key) {
    const Item probe = counted::make(key);
    return static_cast<Item*>(tav_RedBlackTree_get(&tree, &probe));
  }
  tav_RedBlackTree tree;
};

TEST(RedBlackTree, AscendingInsertsStayBalancedAndIterateInOrder) {
  TestArena arena(1u << 20);
  counted::Scope scope;
  CountedTree t(&arena.env);
  std::vector<int32_t> expect;
  // Ascending keys are the worst case for a tree without balancing, which would become a chain
  // 1000 nodes deep.
  for (int32_t k = 1; k <= 1000; ++k) {
    ASSERT_EQ(0u, t.insert(k));
    expect.push_back(k);
    if (k % 97 == 0) checkTree(t.tree);
  }
  checkTree(t.tree);
  EXPECT_EQ(expect, keysInOrder(&t.tree));
  // Each insert costs exactly one construct and one copy; rebalancing relinks nodes and moves no
  // elements.
  EXPECT_EQ(1000, counted::stats.constructs);
  EXPECT_EQ(1000, counted::stats.copies);
  EXPECT_EQ(&arena.env, counted::lastContext) << "element context defaults to the arena";
  // Nodes are the element plus 32 bytes; a 16-byte element takes a 64-byte block.
  EXPECT_EQ(1000u * 64u, arena.env.usedBytes);
}

TEST(RedBlackTree, RandomOperationsMatchStdSet) {
  TestArena arena(1u << 20);
  counted::Scope scope;
  CountedTree t(&arena.env);
  std::set<int32_t> oracle;
  std::mt19937 rng(12345);
  for (int step = 0; step < 4000; ++step) {
    // Just 300 distinct keys over 4000 steps make repeated inserts and deletes of absent keys
    // common. Two of three steps insert, so the tree stays well filled.
    const int32_t key = static_cast<int32_t>(rng() % 300);
    const int before = counted::stats.live();
    switch (rng() % 3) {
      case 0:
      case 1: {
        const bool fresh = oracle.insert(key).second;
        ASSERT_EQ(0u, t.insert(key));
        // Inserting a key that is present must succeed without constructing anything, so the live
        // count grows for a fresh key alone.
        EXPECT_EQ(before + (fresh ? 1 : 0), counted::stats.live());
        break;
      }
      default: {
        const bool present = oracle.erase(key) == 1;
        // Deleting an absent key is reported with the same status as a null argument and must
        // leave the live count unchanged.
        ASSERT_EQ(present ? 0u : 0x80000001u, t.erase(key));
        EXPECT_EQ(before - (present ? 1 : 0), counted::stats.live());
        break;
      }
    }
    ASSERT_EQ(oracle.size(), t.tree.count);
    EXPECT_EQ(oracle.count(key) == 1, t.get(key) != nullptr);
    // The full walk is costly, so it runs on each fiftieth step; count and lookup are checked on
    // all of them.
    if (step % 50 == 0) {
      checkTree(t.tree);
      ASSERT_EQ(std::vector<int32_t>(oracle.begin(), oracle.end()), keysInOrder(&t.tree));
    }
  }
  checkTree(t.tree);
  // Live elements equal the oracle's size, so no delete forgot a destruct or ran one twice.
  EXPECT_EQ(static_cast<int>(oracle.size()), counted::stats.live());
  EXPECT_EQ(0u, tav_RedBlackTree_clear(&t.tree));
  EXPECT_EQ(0, counted::stats.live());
  EXPECT_EQ(nullptr, t.tree.root);
  EXPECT_EQ(0u, t.tree.count);
}

TEST(RedBlackTree, DefaultOrderIsTheWrappedDifferenceOfTheFirstWord) {
  TestArena arena(4096);
  tav_RedBlackTree t;
  // No element functions are set, so the built-in comparison is the one under test.
  ASSERT_EQ(0u, tav_construct_RedBlackTree(&t, &arena.env, 4));
  // The probe's wrapped difference decides: 0x7FFFFFFF - (-1) and
  // -1 - 0x7FFFFFFF both wrap to 0x80000000, so the key inserted second goes
  // before the first one. A plain signed comparison would put -1 first twice.
  for (const bool maxFirst : {false, true}) {
    const int32_t keys[2] = {maxFirst ? 0x7FFFFFFF : -1, maxFirst ? -1 : 0x7FFFFFFF};
    for (int32_t k : keys) ASSERT_EQ(0u, tav_RedBlackTree_insert(&t, &k, 0));
    tav_RedBlackTreeIterator it;
    tav_RedBlackTree_iterator(&t, &it);
    std::vector<int32_t> order;
    while (Node* n = tav_RedBlackTreeIterator_next(&it)) order.push_back(*static_cast<int32_t*>(tav_RedBlackTreeNode_element(n)));
    EXPECT_EQ((std::vector<int32_t>{keys[1], keys[0]}), order);
    // Lookup works despite the odd order, because it subtracts in the same direction as insert:
    // probing keys[1] goes left of the root keys[0], where it was placed.
    for (int32_t k : keys) EXPECT_NE(nullptr, tav_RedBlackTree_get(&t, &k));
    // The second round needs an empty tree, as the outcome depends on which key goes in first.
    EXPECT_EQ(0u, tav_RedBlackTree_clear(&t));
  }
  EXPECT_EQ(0u, tav_destruct_RedBlackTree(&t));
}

TEST(RedBlackTree, DefaultOrderOfElementsShorterThanAWord) {
  std::vector<uint8_t> buffer(4096, 0xA5);  // arena memory that is not cleared
  tav_Environment env;
  ASSERT_EQ(0u, tav_construct_Environment(&env, buffer.data(), 4000));
  tav_RedBlackTree t;
  ASSERT_EQ(0u, tav_construct_RedBlackTree(&t, &env, 2));
  // Each probe is followed by bytes that are not part of it.
  for (uint16_t k = 40; k > 0; --k) {
    const uint8_t probe[4] = {static_cast<uint8_t>(k), 0, static_cast<uint8_t>(k * 7), 0x5A};
    ASSERT_EQ(0u, tav_RedBlackTree_insert(&t, probe, 0));
  }
  EXPECT_EQ(40u, t.count);
  for (uint16_t k = 1; k <= 40; ++k) {
    // The last two bytes differ from those given at insert: key 1 went in as 1, 0, 7, 0x5A and is
    // looked up as 1, 0, 0x33, 1. A comparison reading a whole word would take them for different
    // keys.
    const uint8_t probe[4] = {static_cast<uint8_t>(k), 0, 0x33, static_cast<uint8_t>(k)};
    EXPECT_NE(nullptr, tav_RedBlackTree_get(&t, probe)) << k;
  }
  EXPECT_EQ(0u, tav_destruct_RedBlackTree(&t));
  EXPECT_EQ(0u, tav_destruct_Environment(&env));
}

TEST(RedBlackTree, InsertKeepsOrReplacesAnEqualElement) {
  TestArena arena(4096);
  counted::Scope scope;
  CountedTree t(&arena.env);
  ASSERT_EQ(0u, t.insert(3, 100));
  // Keeps the address of the stored element, so the checks below see whether its payload changes
  // in place.
  Item* stored = t.get(3);
  ASSERT_NE(nullptr, stored);
  const counted::Stats before = counted::stats;
  EXPECT_EQ(0u, t.insert(3, 200, 0));
  EXPECT_EQ(100, stored->payload);
  EXPECT_EQ(before.copies, counted::stats.copies);
  EXPECT_EQ(0u, t.insert(3, 300, 1));
  // Replacing assigns into the existing node: the address is the same, there is one more copy and
  // no new construct.
  EXPECT_EQ(stored, t.get(3));
  EXPECT_EQ(300, stored->payload);
  EXPECT_EQ(before.copies + 1, counted::stats.copies);
  EXPECT_EQ(before.constructs, counted::stats.constructs);
  EXPECT_EQ(1u, t.tree.count);
}

TEST(RedBlackTree, DeletingANodeWithTwoChildrenMovesOnlyItsPredecessor) {
  TestArena arena(1u << 16);
  counted::Scope scope;
  CountedTree t(&arena.env);
  for (int32_t k = 1; k <= 31; ++k) ASSERT_EQ(0u, t.insert(k, k * 10));
  Node* victim = t.tree.root;
  ASSERT_TRUE(victim->left && victim->right);
  const int32_t key = itemOf(victim).key;
  // The predecessor is the largest key below the victim: one step left, then right as far as
  // possible. It has no right child.
  Node* pred = victim->left;
  while (pred->right) pred = pred->right;
  const int32_t predKey = itemOf(pred).key;
  std::vector<std::pair<int32_t, Item*>> where;
  // Keys start at 1, so the entry for key k sits at index k - 1; the check on the predecessor
  // below relies on that.
  for (int32_t k = 1; k <= 31; ++k) where.emplace_back(k, t.get(k));

  const counted::Stats before = counted::stats;
  ASSERT_EQ(0u, t.erase(key));
  // The predecessor's element is copied into the victim's node and the predecessor's own node is
  // the one released, hence one copy and one destruct.
  EXPECT_EQ(before.copies + 1, counted::stats.copies);
  EXPECT_EQ(before.destructs + 1, counted::stats.destructs);
  checkTree(t.tree);
  for (auto [k, addr] : where) {
    if (k == key) {
      EXPECT_EQ(nullptr, t.get(k));
    } else if (k == predKey) {
      EXPECT_EQ(where[key - 1].second, t.get(k)) << "predecessor takes the deleted element's place";
      EXPECT_EQ(predKey * 10, t.get(k)->payload);
    } else {
      // Any other element keeps its address through the delete, so pointers to it stay usable.
      EXPECT_EQ(addr, t.get(k)) << "key " << k << " moved";
    }
  }
}

TEST(RedBlackTree, CopyBuildsNewNodesWithTheSameShape) {
  TestArena arena(1u << 18);
  counted::Scope scope;
  std::vector<int32_t> keys;
  tav_RedBlackTree copy;
  // Deliberately given a different element size and the default comparison, to show that copying
  // takes both over from the source.
  ASSERT_EQ(0u, tav_construct_RedBlackTree(&copy, &arena.env, 4));
  {
    CountedTree src(&arena.env);
    std::mt19937 rng(7);
    // Random draws can repeat, so the tree may hold fewer than 200 elements; the checks below use
    // keys.size() instead.
    for (int i = 0; i < 200; ++i) src.insert(static_cast<int32_t>(rng() % 1000), i);
    keys = keysInOrder(&src.tree);
    const counted::Stats before = counted::stats;
    ASSERT_EQ(0u, tav_RedBlackTree_copy(&copy, &src.tree));
    EXPECT_EQ(before.constructs + static_cast<int>(keys.size()), counted::stats.constructs);
    EXPECT_EQ(before.copies + static_cast<int>(keys.size()), counted::stats.copies);
    EXPECT_EQ(src.tree.count, copy.count);
    EXPECT_EQ(uint32_t{sizeof(Item)}, copy.elementSize);
    EXPECT_EQ(&counted::compare, copy.compare);
    // Same shape and colours, different nodes.
    std::vector<std::pair<Node*, Node*>> todo{{src.tree.root, copy.root}};
    while (!todo.empty()) {
      auto [a, b] = todo.back();
      todo.pop_back();
      // Both nodes must be missing together, otherwise the shapes differ. The ASSERT also keeps
      // the lines below from following a null pointer.
      ASSERT_EQ(a == nullptr, b == nullptr);
      if (!a) continue;
      EXPECT_NE(a, b);
      EXPECT_EQ(a->colour, b->colour);
      EXPECT_EQ(itemOf(a).key, itemOf(b).key);
      EXPECT_EQ(itemOf(a).payload, itemOf(b).payload);
      todo.push_back({a->left, b->left});
      todo.push_back({a->right, b->right});
    }
    // A copy that first cleared its target would lose everything here, as source and target are
    // the same tree.
    EXPECT_EQ(0u, tav_RedBlackTree_copy(&copy, &copy)) << "copying onto itself keeps everything";
    EXPECT_EQ(src.tree.count, copy.count);
  }
  checkTree(copy);
  EXPECT_EQ(keys, keysInOrder(&copy));
  // The source has been destructed by now, so the remaining live elements are the copy's own and
  // none of its nodes belonged to the source.
  EXPECT_EQ(static_cast<int>(keys.size()), counted::stats.live());
  EXPECT_EQ(0u, tav_destruct_RedBlackTree(&copy));
}

TEST(RedBlackTree, ExhaustedArenaIsReportedAndLeavesAUsableTree) {
  counted::Scope scope;
  TestArena big(1u << 16);
  CountedTree src(&big.env);
  for (int32_t k = 0; k < 100; ++k) ASSERT_EQ(0u, src.insert(k));

  TestArena small(64 * 20);  // room for fewer than 20 nodes of 64 bytes
  CountedTree t(&small.env);
  int32_t made = 0;
  uint32_t st = 0;
  while ((st = t.insert(made)) == 0) ++made;
  // The loop above ends at the first insert that fails, so made is both the number stored and the
  // key that was refused.
  EXPECT_EQ(0x80000004u, st);
  EXPECT_EQ(static_cast<uint32_t>(made), t.tree.count);
  EXPECT_EQ(nullptr, t.get(made));
  checkTree(t.tree);

  // A copy that runs out of nodes reports it; the part that was made stays
  // ordered and every element in it can still be removed.
  EXPECT_EQ(0x80000004u, tav_RedBlackTree_copy(&t.tree, &src.tree));
  EXPECT_LT(t.tree.count, 100u);
  // Elements of both trees account for all live ones, so the failed copy left no constructed
  // element outside a tree.
  EXPECT_EQ(static_cast<int>(src.tree.count + t.tree.count), counted::stats.live());
  const std::vector<int32_t> left = keysInOrder(&t.tree);
  // Order is all that is asked of a partial copy; with nodes missing, equal black heights cannot
  // be expected, so checkTree is not called.
  EXPECT_TRUE(std::is_sorted(left.begin(), left.end()));
  // Walks the saved list of keys, not the tree, because deleting during iteration would change the
  // tree under the iterator.
  for (int32_t k : left) EXPECT_EQ(0u, t.erase(k));
  EXPECT_EQ(0u, t.tree.count);
}

TEST(RedBlackTree, NullAndMissingArgumentsAreRefused) {
  TestArena arena(4096);
  tav_RedBlackTree t;
  tav_RedBlackTreeIterator it;
  const int32_t k = 1;
  EXPECT_EQ(0x80000001u, tav_construct_RedBlackTree(nullptr, &arena.env, 4));
  ASSERT_EQ(0u, tav_construct_RedBlackTree(&t, &arena.env, 4));
  // Taken after construction, so the check near the end sees whether any refused call took arena
  // memory.
  const uint32_t used = arena.env.usedBytes;
  EXPECT_EQ(0x80000001u, tav_destruct_RedBlackTree(nullptr));
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_clear(nullptr));
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_setElementFunc(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(nullptr, tav_RedBlackTree_get(nullptr, &k));
  EXPECT_EQ(nullptr, tav_RedBlackTree_get(&t, nullptr));
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_insert(nullptr, &k, 0));
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_insert(&t, nullptr, 0));
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_delete(nullptr, &k));
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_delete(&t, nullptr));
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_delete(&t, &k)) << "absent";
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_copy(nullptr, &t));
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_copy(&t, nullptr));
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_iterator(nullptr, &it));
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_iterator(&t, nullptr));
  EXPECT_EQ(0, tav_RedBlackTreeIterator_hasNext(nullptr));
  EXPECT_EQ(nullptr, tav_RedBlackTreeIterator_next(nullptr));
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_rotateLeft(nullptr, nullptr));
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_rotateLeft(&t, nullptr));
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_rotateRight(&t, nullptr));
  ASSERT_EQ(0u, tav_RedBlackTree_insert(&t, &k, 0));
  // A rotation lifts a child into its parent's place, so a lone root can be rotated neither way.
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_rotateLeft(&t, t.root)) << "no right child to lift";
  EXPECT_EQ(0x80000001u, tav_RedBlackTree_rotateRight(&t, t.root)) << "no left child to lift";
  // The single successful insert accounts for all the growth: a 4-byte element plus 32 bytes makes
  // a 36-byte node, which takes a 48-byte block.
  EXPECT_EQ(used + 48u, arena.env.usedBytes);
  EXPECT_EQ(1u, t.count);
  EXPECT_EQ(0u, tav_RedBlackTree_print());
  EXPECT_EQ(0u, tav_destruct_RedBlackTree(&t));
}

// The tree passes on what its element functions report, OR-ed per call.
TEST(RedBlackTree, ElementFunctionStatusesArePassedOn) {
  // Separate bits, so an OR-ed status shows which of the functions ran, though not how often.
  constexpr uint32_t kConstruct = 0x100, kDestruct = 0x200, kCopy = 0x400;
  TestArena arena(1u << 14);
  tav_RedBlackTree t, dst;
  ASSERT_EQ(0u, tav_construct_RedBlackTree(&t, &arena.env, 4));
  ASSERT_EQ(0u, tav_construct_RedBlackTree(&dst, &arena.env, 4));
  ASSERT_EQ(0u, tav_RedBlackTree_setElementFunc(
                    &t, nullptr, [](void*, void*) -> uint32_t { return kConstruct; },
                    [](void*) -> uint32_t { return kDestruct; },
                    [](void* d, const void* s) -> uint32_t {
                      // The bytes must really be stored, because the default comparison reads the
                      // keys back from the elements.
                      std::memcpy(d, s, 4);
                      return kCopy;
                    },
                    nullptr));
  // This order fills three complete levels with 4 at the root and needs no rotation: 1 turns 2 and
  // 6 black, and the last keys become red leaves. So 7 is a leaf and the root has two children
  // when they are deleted below.
  const int32_t keys[] = {4, 2, 6, 1, 3, 5, 7};
  for (int32_t k : keys) EXPECT_EQ(kConstruct | kCopy, tav_RedBlackTree_insert(&t, &k, 0)) << k;
  const int32_t four = 4, seven = 7;
  EXPECT_EQ(0u, tav_RedBlackTree_insert(&t, &four, 0)) << "kept as it is";
  EXPECT_EQ(kCopy, tav_RedBlackTree_insert(&t, &four, 1)) << "assigned";
  // The target takes over the element functions too, which is why destructing dst at the end
  // reports kDestruct.
  EXPECT_EQ(kConstruct | kCopy, tav_RedBlackTree_copy(&dst, &t));
  EXPECT_EQ(kDestruct, tav_RedBlackTree_delete(&t, &seven)) << "a leaf";
  ASSERT_TRUE(t.root->left && t.root->right);
  // The key passed in is the root's own stored element. The copy bit comes from the predecessor's
  // element being moved into the root's node.
  EXPECT_EQ(kCopy | kDestruct, tav_RedBlackTree_delete(&t, tav_RedBlackTreeNode_element(t.root))) << "two children";
  // Several elements are destructed, yet the status stays kDestruct because the values are OR-ed
  // and not added.
  EXPECT_EQ(kDestruct, tav_RedBlackTree_clear(&t));
  EXPECT_EQ(0u, tav_RedBlackTree_clear(&t)) << "nothing left to destruct";
  EXPECT_EQ(kDestruct, tav_destruct_RedBlackTree(&dst));
}

TEST(RedBlackTree, RotationsExchangeColours) {
  TestArena arena(4096);
  tav_RedBlackTree t;
  ASSERT_EQ(0u, tav_construct_RedBlackTree(&t, &arena.env, 4));
  // Gives a black 2 over a red 1 and a red 3, with no rebalancing on the way.
  for (int32_t k : {2, 1, 3}) ASSERT_EQ(0u, tav_RedBlackTree_insert(&t, &k, 0));
  Node* x = t.root;
  Node* y = x->right;
  ASSERT_EQ(uint32_t{TAV_RBT_BLACK}, x->colour);
  ASSERT_EQ(uint32_t{TAV_RBT_RED}, y->colour);
  // The lifted node takes the black colour and the lowered one turns red, so the root stays black.
  // Now 2 and 1 are both red, one under the other; the tree is not a valid one until the opposite
  // rotation, and just links and colours are read meanwhile.
  ASSERT_EQ(0u, tav_RedBlackTree_rotateLeft(&t, x));
  EXPECT_EQ(y, t.root);
  EXPECT_EQ(x, y->left);
  EXPECT_EQ(nullptr, y->parent);
  EXPECT_EQ(y, x->parent);
  EXPECT_EQ(uint32_t{TAV_RBT_BLACK}, y->colour);
  EXPECT_EQ(uint32_t{TAV_RBT_RED}, x->colour);
  // Rotating the other way at the new root restores the first shape and colours.
  ASSERT_EQ(0u, tav_RedBlackTree_rotateRight(&t, y));
  EXPECT_EQ(x, t.root);
  EXPECT_EQ(y, x->right);
  EXPECT_EQ(uint32_t{TAV_RBT_BLACK}, x->colour);
  EXPECT_EQ(0u, tav_destruct_RedBlackTree(&t));
}

TEST(TreeSet, AddContainsRemoveAndIterate) {
  TestArena arena(1u << 16);
  counted::Scope scope;
  tav_TreeSet s;
  ASSERT_EQ(0u, tav_construct_TreeSet(&s, &arena.env, sizeof(Item)));
  ASSERT_EQ(0u, tav_TreeSet_setElementFunc(&s, nullptr, counted::construct, counted::destruct, counted::copy,
                                           counted::compare));
  std::set<int32_t> oracle;
  std::mt19937 rng(99);
  for (int i = 0; i < 1500; ++i) {
    const Item e = counted::make(static_cast<int32_t>(rng() % 100), i);
    // Two of three steps add and the rest remove, over 100 keys, so both repeated adds and removes
    // of absent elements occur.
    if (rng() % 3) {
      oracle.insert(e.key);
      ASSERT_EQ(0u, tav_TreeSet_add(&s, &e));
    } else {
      ASSERT_EQ(oracle.erase(e.key) ? 0u : 0x80000001u, tav_TreeSet_remove(&s, &e));
    }
    // contains answers 1 or 0, which matches std::set::count directly.
    ASSERT_EQ(oracle.count(e.key), static_cast<size_t>(tav_TreeSet_contains(&s, &e)));
  }
  checkTree(s.tree);
  // add of an element already present keeps the stored one.
  const Item first = counted::make(*oracle.begin(), -1);
  tav_TreeSetIterator it;
  ASSERT_EQ(0u, tav_TreeSet_iterator(&s, &it));
  // The iterator starts at the smallest element, which has the same key as first.
  Item* stored = static_cast<Item*>(tav_TreeSetIterator_next(&it));
  ASSERT_NE(nullptr, stored);
  const int32_t payload = stored->payload;
  EXPECT_EQ(0u, tav_TreeSet_add(&s, &first));
  // Stored payloads are step numbers and never negative, so the -1 in first would show if add had
  // replaced the element.
  EXPECT_EQ(payload, stored->payload);

  std::vector<int32_t> got;
  ASSERT_EQ(0u, tav_TreeSet_iterator(&s, &it));
  while (tav_TreeSetIterator_hasNext(&it)) got.push_back(static_cast<Item*>(tav_TreeSetIterator_next(&it))->key);
  EXPECT_EQ(nullptr, tav_TreeSetIterator_next(&it));
  EXPECT_EQ(std::vector<int32_t>(oracle.begin(), oracle.end()), got);

  tav_TreeSet copy;
  // Built for 4-byte elements on purpose; copying must bring over the element size and functions
  // of s.
  ASSERT_EQ(0u, tav_construct_TreeSet(&copy, &arena.env, 4));
  ASSERT_EQ(0u, tav_TreeSet_copy(&copy, &s));
  EXPECT_EQ(s.tree.count, copy.tree.count);
  EXPECT_EQ(0u, tav_TreeSet_clear(&s));
  EXPECT_EQ(0u, s.tree.count);
  // The source is empty by now, so a hit here shows that the copy has elements of its own.
  EXPECT_EQ(1, tav_TreeSet_contains(&copy, &first));
  EXPECT_EQ(0u, tav_destruct_TreeSet(&copy));
  EXPECT_EQ(0u, tav_destruct_TreeSet(&s));

  const int32_t k = 0;
  EXPECT_EQ(0x80000001u, tav_construct_TreeSet(nullptr, &arena.env, 4));
  EXPECT_EQ(0x80000001u, tav_destruct_TreeSet(nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeSet_setElementFunc(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeSet_clear(nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeSet_copy(nullptr, &s));
  EXPECT_EQ(0x80000001u, tav_TreeSet_copy(&s, nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeSet_add(nullptr, &k));
  EXPECT_EQ(0x80000001u, tav_TreeSet_add(&s, nullptr));
  // contains returns an answer and no status, so null arguments give 0, the same as an absent
  // element.
  EXPECT_EQ(0, tav_TreeSet_contains(nullptr, &k));
  EXPECT_EQ(0, tav_TreeSet_contains(&s, nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeSet_remove(nullptr, &k));
  EXPECT_EQ(0x80000001u, tav_TreeSet_iterator(nullptr, &it));
  EXPECT_EQ(0, tav_TreeSetIterator_hasNext(nullptr));
  EXPECT_EQ(nullptr, tav_TreeSetIterator_next(nullptr));
}

}  // namespace
