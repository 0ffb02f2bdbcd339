/*
 * Tests the block pool tav_Factory, the tav_Container that binds to a pool, and the tav_Set and
 * tav_List built on it. Pools take memory from a TestArena, containers join or own a pool, and set
 * and list nodes are blocks of that pool. Tests therefore check contents together with the pool's
 * counters: blocks in use reveal lost nodes, and the user count decides whether a pool may be
 * destructed. Random operations are compared step by step with std::set and std::list. Teardown
 * runs from containers to pools to the arena.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <set>
#include <vector>

#include "foundation/container_test_support.h"
#include "foundation/tav_factory.h"
#include "foundation/tav_list.h"
#include "foundation/tav_set.h"

namespace {

TEST(Factory, FixedPoolGivesItsBlocksThenNull) {
  TestArena arena(1u << 12);
  tav_Factory pool;
  ASSERT_EQ(0u, tav_construct_Factory(&pool, &arena.env));
  EXPECT_EQ(nullptr, tav_Factory_alloc(&pool)) << "no blocks before init";
  // The arguments after the pool are the growable flag, the block size and the number of blocks; 0
  // makes the pool fixed.
  ASSERT_EQ(0u, tav_Factory_init(&pool, 0, 20, 2));
  EXPECT_EQ(24u, pool.blockSize) << "rounded up to a multiple of 8";
  void* a = tav_Factory_alloc(&pool);
  void* b = tav_Factory_alloc(&pool);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  // The order in which blocks come out is left open, hence the absolute value. A distance of 24
  // also shows that nothing lies between neighbouring blocks.
  EXPECT_EQ(24, std::abs(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a)));
  EXPECT_EQ(nullptr, tav_Factory_alloc(&pool));
  EXPECT_EQ(2u, pool.blocksInUse);
  EXPECT_EQ(2u, pool.blocksInAll);
  // The refused init must change nothing, since callers still hold blocks laid out for the old
  // size.
  EXPECT_EQ(0x80000002u, tav_Factory_init(&pool, 1, 8, 4)) << "blocks in use";
  EXPECT_EQ(24u, pool.blockSize);
  EXPECT_EQ(0u, tav_Factory_free(&pool, a));
  // Freeing null succeeds without being counted: two calls lower the use count just from 2 to 1.
  EXPECT_EQ(0u, tav_Factory_free(&pool, nullptr));
  EXPECT_EQ(1u, pool.blocksInUse);
  // a is the one free block of this fixed pool, so no other address is possible.
  EXPECT_EQ(a, tav_Factory_alloc(&pool)) << "a released block is handed out again";
  EXPECT_EQ(0u, tav_Factory_free(&pool, a));
  EXPECT_EQ(0u, tav_Factory_free(&pool, b));
  EXPECT_EQ(0x80000002u, tav_Factory_free(&pool, b)) << "nothing in use";
  EXPECT_EQ(0u, tav_destruct_Factory(&pool));
}

TEST(Factory, GrowablePoolDoubles) {
  TestArena arena(1u << 14);
  tav_Factory pool;
  ASSERT_EQ(0u, tav_construct_SetFactory(&pool, &arena.env));
  ASSERT_EQ(0u, tav_Factory_init(&pool, 1, 40, 2));
  std::vector<void*> blocks;
  // Total blocks after each allocation. The third finds 2 blocks taken and adds 8, the eleventh
  // finds 10 taken and adds 10: growth matches the current total but adds at least 8.
  const uint32_t totals[] = {2, 2, 10, 10, 10, 10, 10, 10, 10, 10, 20};
  for (uint32_t expect : totals) {
    blocks.push_back(tav_Factory_alloc(&pool));
    ASSERT_NE(nullptr, blocks.back());
    EXPECT_EQ(expect, pool.blocksInAll);
  }
  // Sorting brings equal addresses together, so adjacent_find detects a block that was handed out
  // twice.
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ(blocks.end(), std::adjacent_find(blocks.begin(), blocks.end())) << "every block is distinct";
  for (void* b : blocks) EXPECT_EQ(0u, tav_Factory_free(&pool, b));
  EXPECT_EQ(0u, pool.blocksInUse);
  // init releases every chunk and starts over.
  ASSERT_EQ(0u, tav_Factory_init(&pool, 1, 0, 0));
  EXPECT_EQ(0u, pool.blocksInAll);
  // This pool is the arena's one user, so zero means that its chunks went back.
  EXPECT_EQ(0u, arena.env.usedBytes);
  EXPECT_EQ(8u, pool.blockSize) << "a block always holds the free-list link";
  // With no initial blocks, the first chunk is made by the first allocation, with the minimum of 8
  // blocks.
  void* b = tav_Factory_alloc(&pool);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(8u, pool.blocksInAll);
  EXPECT_EQ(0u, tav_Factory_free(&pool, b));
  EXPECT_EQ(0u, tav_destruct_Factory(&pool));
  EXPECT_EQ(0u, arena.env.usedBytes);
}

TEST(Factory, ForeignBlocksExhaustionAndNulls) {
  TestArena arena(256);
  tav_Factory pool, other;
  ASSERT_EQ(0u, tav_construct_ListFactory(&pool, &arena.env));
  ASSERT_EQ(0u, tav_construct_Factory(&other, &arena.env));
  // 100 blocks of 64 bytes need 6400 bytes from an arena of 256. The init below shows that the
  // pool can still be set up after the failure.
  EXPECT_EQ(0x80000004u, tav_Factory_init(&pool, 1, 64, 100)) << "first chunk does not fit";
  ASSERT_EQ(0u, tav_Factory_init(&pool, 1, 24, 2));
  ASSERT_EQ(0u, tav_Factory_init(&other, 0, 24, 1));
  void* a = tav_Factory_alloc(&pool);
  void* o = tav_Factory_alloc(&other);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, o);
  // pool has a block in use itself, so the refusal comes from the address and not from an empty
  // pool.
  EXPECT_EQ(0x80000001u, tav_Factory_free(&pool, o)) << "a block of another pool";
  // This address lies inside a chunk, but 8 is not a multiple of the block size 24.
  EXPECT_EQ(0x80000001u, tav_Factory_free(&pool, static_cast<uint8_t*>(a) + 8)) << "not a block start";
  EXPECT_EQ(1u, pool.blocksInUse);
  ASSERT_NE(nullptr, tav_Factory_alloc(&pool));
  // The next chunk would hold 8 blocks, 192 bytes. With the 72 bytes of blocks in both pools that
  // makes 264, more than the arena's 256.
  EXPECT_EQ(nullptr, tav_Factory_alloc(&pool)) << "the arena cannot hold the next chunk";
  EXPECT_EQ(2u, pool.blocksInUse);

  EXPECT_EQ(0x80000001u, tav_construct_Factory(nullptr, &arena.env));
  EXPECT_EQ(0x80000001u, tav_construct_SetFactory(nullptr, &arena.env));
  EXPECT_EQ(0x80000001u, tav_construct_ListFactory(nullptr, &arena.env));
  EXPECT_EQ(0x80000001u, tav_Factory_init(nullptr, 0, 8, 1));
  EXPECT_EQ(nullptr, tav_Factory_alloc(nullptr));
  EXPECT_EQ(0x80000001u, tav_Factory_free(nullptr, a));
  EXPECT_EQ(0x80000001u, tav_destruct_Factory(nullptr));
  // Both pools still have blocks in use, which stops an init but not a destruct; containers using
  // the pool are what stop a destruct.
  EXPECT_EQ(0u, tav_destruct_Factory(&pool));
  EXPECT_EQ(0u, tav_destruct_Factory(&other));
}

TEST(Container, BindingOwningAndLeavingPools) {
  TestArena arena(1u << 14);
  tav_Factory shared;
  ASSERT_EQ(0u, tav_construct_Factory(&shared, &arena.env));
  ASSERT_EQ(0u, tav_Factory_init(&shared, 1, 40, 4));
  tav_Container a, b;
  ASSERT_EQ(0u, tav_construct_Container(&a, &arena.env));
  ASSERT_EQ(0u, tav_construct_Container(&b, &arena.env));
  EXPECT_EQ(nullptr, a.pool);
  ASSERT_EQ(0u, tav_Container_setFactory(&a, &shared));
  ASSERT_EQ(0u, tav_Container_setFactory(&b, &shared));
  // Joining the pool a container already uses must not count it twice, or the user count could not
  // return to zero.
  ASSERT_EQ(0u, tav_Container_setFactory(&b, &shared)) << "the same pool again";
  EXPECT_EQ(2u, shared.userCount);
  EXPECT_EQ(0x80000002u, tav_destruct_Factory(&shared)) << "still used";
  EXPECT_EQ(4u, shared.blocksInAll) << "its chunks stay";

  // A pool of its own, owned and released when the container leaves it.
  const uint32_t used = arena.env.usedBytes;
  // init makes a leave the shared pool first, which lowers that pool's user count from 2 to 1. The
  // new pool's record and blocks both come from the arena, as the comparison with used below
  // shows.
  ASSERT_EQ(0u, tav_Container_init(&a, 0, 24, 3));
  EXPECT_EQ(1u, shared.userCount);
  ASSERT_NE(nullptr, a.pool);
  EXPECT_EQ(1u, a.ownsPool);
  EXPECT_EQ(3u, a.pool->blocksInAll);
  EXPECT_EQ(1u, a.pool->userCount);
  ASSERT_EQ(0u, tav_Container_init(&a, 0, 24, 0)) << "fixed without blocks: no pool";
  EXPECT_EQ(nullptr, a.pool);
  EXPECT_EQ(used, arena.env.usedBytes) << "the owned pool and its record are freed";

  // An owned pool that another container joined is not freed under it.
  ASSERT_EQ(0u, tav_Container_init(&a, 1, 24, 1));
  tav_Factory* owned = a.pool;
  // b leaves shared for a's pool. As a left earlier, shared has no users from here on.
  ASSERT_EQ(0u, tav_Container_setFactory(&b, owned));
  // The status reports that the pool could not be freed, yet a has left it: the user count falls
  // to 1, which is b.
  EXPECT_EQ(0x80000002u, tav_Container_setFactory(&a, nullptr));
  EXPECT_EQ(1u, owned->userCount);
  void* blk = tav_Factory_alloc(owned);
  EXPECT_NE(nullptr, blk);
  EXPECT_EQ(0u, tav_Factory_free(owned, blk));
  // b joined the pool without owning it, so its destruct leaves the pool in place.
  ASSERT_EQ(0u, tav_destruct_Container(&b));
  // Nobody owns this pool any more, so the test releases it by hand. The destruct has to come
  // first, because it works on the record that the next call frees.
  EXPECT_EQ(0u, tav_destruct_Factory(owned));
  tav_Heap2_free(&arena.env, owned);

  EXPECT_EQ(0u, shared.userCount);
  EXPECT_EQ(0u, tav_destruct_Factory(&shared));
  EXPECT_EQ(0u, tav_destruct_Container(&a));
  EXPECT_EQ(0x80000001u, tav_construct_Container(nullptr, &arena.env));
  EXPECT_EQ(0x80000001u, tav_destruct_Container(nullptr));
  EXPECT_EQ(0x80000001u, tav_Container_setFactory(nullptr, &shared));
  EXPECT_EQ(0x80000001u, tav_Container_init(nullptr, 1, 8, 1));
}

TEST(Container, InitWithoutRoomForThePool) {
  TestArena arena(16);
  tav_Container c;
  ASSERT_EQ(0u, tav_construct_Container(&c, &arena.env));
  // Zero initial blocks means that no chunk is requested, so it is the pool record itself that
  // does not fit into 16 bytes. The container must be left without a pool.
  EXPECT_EQ(0x80000004u, tav_Container_init(&c, 1, 40, 0));
  EXPECT_EQ(nullptr, c.pool);
}

// AVL invariants: links, order, stored heights and balance. Returns the height.
int checkAvl(const tav_Set& s, const tav_SetNode* n, const tav_SetNode* parent, uint32_t& count) {
  if (!n) return 0;
  ++count;
  EXPECT_EQ(parent, n->parent);
  // This compares a node with its direct children in the default unsigned order; the order of the
  // whole tree shows in keys(). Sets with their own compare function must not be passed here.
  if (n->left) {
    EXPECT_LT(n->left->key, n->key);
  }
  if (n->right) {
    EXPECT_GT(n->right->key, n->key);
  }
  const int l = checkAvl(s, n->left, n, count), r = checkAvl(s, n->right, n, count);
  EXPECT_LE(std::abs(l - r), 1) << "unbalanced at " << n->key;
  EXPECT_EQ(1 + std::max(l, r), n->height) << "stale height at " << n->key;
  return 1 + std::max(l, r);
}

void checkSet(const tav_Set& s) {
  uint32_t count = 0;
  checkAvl(s, s.root, nullptr, count);
  // The root must have a null parent, and a node lost by a relink shows as a difference between
  // the two counts.
  EXPECT_EQ(s.count, count);
}

std::vector<uint64_t> keys(tav_Set* s) {
  std::vector<uint64_t> out;
  // Walks by the set's own iterator, so comparing the result also tests getFront and getNext,
  // which must end with null.
  for (tav_SetNode* n = tav_Set_getFront(s); n; n = tav_SetIterator_getNext(n)) out.push_back(n->key);
  return out;
}

// A set with its own growable pool. Declare it after the arena: locals are destroyed in reverse
// order, and its destructor still gives memory back to the arena.
struct PooledSet {
  explicit PooledSet(tav_Environment* env) {
    EXPECT_EQ(0u, tav_construct_Set(&set, env));
    // The set must be constructed first, since init works on the container inside it. Blocks need
    // the size of a whole tav_SetNode, or inserts are refused.
    EXPECT_EQ(0u, tav_Container_init(&set.container, 1, sizeof(tav_SetNode), 4));
  }
  ~PooledSet() { EXPECT_EQ(0u, tav_destruct_Set(&set)); }
  tav_Set set;
};

TEST(Set, InsertInOrderGivesABalancedTree) {
  TestArena arena(1u << 14);
  PooledSet s(&arena.env);
  // Ascending keys are the worst case for a plain search tree, which would become a chain of
  // height 7. Rebalancing gives the full tree of height 3 with 4 at the root.
  for (uint64_t k = 1; k <= 7; ++k) ASSERT_NE(nullptr, tav_Set_insert(&s.set, k));
  EXPECT_EQ(3, s.set.root->height);
  EXPECT_EQ(4u, s.set.root->key);
  checkSet(s.set);
  EXPECT_EQ(nullptr, tav_Set_insert(&s.set, 5)) << "existing key";
  EXPECT_EQ(7u, s.set.count);
  // The refused duplicate must not keep a block, so the pool still counts 7.
  EXPECT_EQ(7u, s.set.container.pool->blocksInUse);
  EXPECT_EQ((std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7}), keys(&s.set));
  EXPECT_EQ(nullptr, tav_Set_find(&s.set, 8));
  ASSERT_NE(nullptr, tav_Set_find(&s.set, 6));
  EXPECT_EQ(6u, tav_Set_find(&s.set, 6)->key);
}

TEST(Set, RandomOperationsMatchStdSet) {
  TestArena arena(1u << 16);
  PooledSet s(&arena.env);
  std::set<uint64_t> oracle;
  // The fixed seed repeats the same sequence in each run, so a failing step can be reproduced.
  std::mt19937_64 rng(11);
  for (int step = 0; step < 4000; ++step) {
    // Keys on both sides of 2^63 show that the default order is unsigned.
    const uint64_t key = (rng() % 200) * 0x0200000000000001ull;
    // About half the steps insert and half look up and erase. Null from insert must mean a
    // duplicate here, so the pool has to be able to grow; 200 possible keys keep the tree small
    // and duplicates frequent.
    if (rng() % 2) {
      const bool fresh = oracle.insert(key).second;
      tav_SetNode* n = tav_Set_insert(&s.set, key);
      ASSERT_EQ(fresh, n != nullptr);
      if (n) {
        EXPECT_EQ(key, n->key);
      }
    } else {
      tav_SetNode* n = tav_Set_find(&s.set, key);
      ASSERT_EQ(oracle.count(key) == 1, n != nullptr);
      if (n) {
        ASSERT_EQ(0u, tav_Set_erase(&s.set, n));
        oracle.erase(key);
      }
    }
    ASSERT_EQ(oracle.size(), s.set.count);
    // Checked at each step, so a leaked or doubly freed node is caught at the operation that
    // caused it.
    ASSERT_EQ(oracle.size(), s.set.container.pool->blocksInUse);
    // The full walk costs time in proportion to the set's size, so it runs at one step in 40.
    if (step % 40 == 0) {
      checkSet(s.set);
      ASSERT_EQ(std::vector<uint64_t>(oracle.begin(), oracle.end()), keys(&s.set));
    }
  }
  checkSet(s.set);
  EXPECT_EQ(0u, tav_Set_clear(&s.set));
  EXPECT_EQ(nullptr, s.set.root);
  EXPECT_EQ(0u, s.set.count);
  EXPECT_EQ(0u, s.set.container.pool->blocksInUse);
}

TEST(Set, EraseRelinksTheSuccessorNode) {
  TestArena arena(1u << 14);
  PooledSet s(&arena.env);
  // 15 ascending keys give a full tree with 8 at the root, so erasing the root meets a node with
  // two children. Its successor 9 is the leftmost node of the right subtree.
  for (uint64_t k = 1; k <= 15; ++k) ASSERT_NE(nullptr, tav_Set_insert(&s.set, k));
  tav_SetNode* root = s.set.root;
  ASSERT_EQ(8u, root->key);
  tav_SetNode* succ = tav_Set_find(&s.set, 9);
  ASSERT_EQ(0u, tav_Set_erase(&s.set, root));
  // Comparing pointers tells relinking from copying the key. With relinking, a caller's pointer to
  // node 9 stays valid after another node is erased.
  EXPECT_EQ(succ, s.set.root) << "the successor node itself takes the place";
  EXPECT_EQ(9u, succ->key);
  checkSet(s.set);
}

TEST(Set, CompareFunctionAndRefusals) {
  TestArena arena(1u << 12);
  tav_Set s;
  ASSERT_EQ(0u, tav_construct_Set(&s, &arena.env));
  EXPECT_EQ(nullptr, tav_Set_insert(&s, 1)) << "no pool";
  EXPECT_EQ(0u, s.count);
  // Blocks too small for a set node are never used.
  tav_Factory small;
  ASSERT_EQ(0u, tav_construct_Factory(&small, &arena.env));
  ASSERT_EQ(0u, tav_Factory_init(&small, 1, 24, 2));
  ASSERT_EQ(0u, tav_Container_setFactory(&s.container, &small));
  EXPECT_EQ(nullptr, tav_Set_insert(&s, 1));
  EXPECT_EQ(0u, small.blocksInUse);
  ASSERT_EQ(0u, tav_Container_init(&s.container, 0, sizeof(tav_SetNode), 2));
  EXPECT_EQ(0u, small.userCount);
  // Reverses the order. It is set while the set is empty, because existing nodes would be linked
  // by the old order and lookups could miss them.
  s.compare = [](uint64_t a, uint64_t b) -> int32_t { return a > b ? -1 : (a < b ? 1 : 0); };
  ASSERT_NE(nullptr, tav_Set_insert(&s, 1));
  ASSERT_NE(nullptr, tav_Set_insert(&s, 2));
  // insert returns null both for a duplicate and for a lack of blocks, so null alone does not tell
  // a caller which one happened.
  EXPECT_EQ(nullptr, tav_Set_insert(&s, 3)) << "fixed pool exhausted";
  EXPECT_EQ(2u, s.count);
  EXPECT_EQ((std::vector<uint64_t>{2, 1}), keys(&s));

  tav_Set other;
  ASSERT_EQ(0u, tav_construct_Set(&other, &arena.env));
  ASSERT_EQ(0u, tav_Container_init(&other.container, 0, sizeof(tav_SetNode), 1));
  tav_SetNode* foreign = tav_Set_insert(&other, 5);
  ASSERT_NE(nullptr, foreign);
  // Unlinking a node of another tree would damage that tree and both counts, so both are checked
  // below.
  EXPECT_EQ(0x80000001u, tav_Set_erase(&s, foreign)) << "a node of another set";
  EXPECT_EQ(0x80000001u, tav_Set_erase(&s, nullptr));
  EXPECT_EQ(0x80000001u, tav_Set_erase(nullptr, foreign));
  EXPECT_EQ(2u, s.count);
  EXPECT_EQ(1u, other.count);
  EXPECT_EQ(nullptr, tav_Set_insert(nullptr, 1));
  EXPECT_EQ(nullptr, tav_Set_find(nullptr, 1));
  EXPECT_EQ(nullptr, tav_Set_getFront(nullptr));
  EXPECT_EQ(nullptr, tav_SetIterator_getNext(nullptr));
  EXPECT_EQ(0x80000001u, tav_Set_clear(nullptr));
  EXPECT_EQ(0x80000001u, tav_construct_Set(nullptr, &arena.env));
  EXPECT_EQ(0x80000001u, tav_destruct_Set(nullptr));
  EXPECT_EQ(0u, tav_destruct_Set(&other));
  EXPECT_EQ(0u, tav_destruct_Set(&s));
  EXPECT_EQ(0u, tav_destruct_Factory(&small));
}

// Keys that compare equal without being the same: the stored node takes the
// new key and insert reports that no node was added.
TEST(Set, InsertOfAnEqualKeyStoresTheNewKey) {
  TestArena arena(1u << 12);
  PooledSet s(&arena.env);
  // Ignores the low 8 bits, so 0x1201, 0x12FF and 0x1200 count as the same key 0x12. The last
  // comparison yields 0 or 1, which completes the three-way result.
  s.set.compare = [](uint64_t a, uint64_t b) -> int32_t { return (a >> 8) < (b >> 8) ? -1 : (a >> 8) > (b >> 8); };
  tav_SetNode* n = tav_Set_insert(&s.set, 0x1201);
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(nullptr, tav_Set_insert(&s.set, 0x12FF));
  // The node keeps its address and its place while its key changes, which does no harm to the
  // order because both keys compare equal.
  EXPECT_EQ(0x12FFu, n->key);
  EXPECT_EQ(1u, s.set.count);
  EXPECT_EQ(n, tav_Set_find(&s.set, 0x1200));
}

TEST(Set, DestructOfAPoolThatASetUsesIsRefused) {
  TestArena arena(1u << 12);
  tav_Factory pool;
  ASSERT_EQ(0u, tav_construct_SetFactory(&pool, &arena.env));
  ASSERT_EQ(0u, tav_Factory_init(&pool, 1, sizeof(tav_SetNode), 2));
  tav_Set s;
  ASSERT_EQ(0u, tav_construct_Set(&s, &arena.env));
  ASSERT_EQ(0u, tav_Container_setFactory(&s.container, &pool));
  ASSERT_NE(nullptr, tav_Set_insert(&s, 3));
  EXPECT_EQ(0x80000002u, tav_destruct_Factory(&pool));
  EXPECT_NE(nullptr, tav_Set_find(&s, 3)) << "the node stays usable";
  // The set goes first: it hands back its nodes and leaves the pool, after which the same destruct
  // call succeeds.
  EXPECT_EQ(0u, tav_destruct_Set(&s));
  EXPECT_EQ(0u, pool.userCount);
  EXPECT_EQ(0u, tav_destruct_Factory(&pool));
}

struct PooledList {
  // With a pool given, the list joins it and the caller must keep that pool alive longer than the
  // list. Otherwise the list gets its own growable pool.
  explicit PooledList(tav_Environment* env, tav_Factory* pool = nullptr) {
    EXPECT_EQ(0u, tav_construct_List(&list, env));
    if (pool)
      EXPECT_EQ(0u, tav_Container_setFactory(&list.container, pool));
    else
      EXPECT_EQ(0u, tav_Container_init(&list.container, 1, sizeof(tav_ListNode), 2));
  }
  ~PooledList() { EXPECT_EQ(0u, tav_destruct_List(&list)); }
  std::vector<uint64_t> values() const {
    std::vector<uint64_t> out;
    for (tav_ListNode* n = list.first; n; n = n->next) out.push_back(n->value);
    std::vector<uint64_t> back;
    // Inserting at the front reverses the backward walk, so both vectors have the same order when
    // the links agree.
    for (tav_ListNode* n = list.last; n; n = n->previous) back.insert(back.begin(), n->value);
    EXPECT_EQ(out, back) << "forward and backward links agree";
    EXPECT_EQ(out.size(), list.count);
    return out;
  }
  tav_List list;
};

TEST(List, InsertEraseFindAgainstStdList) {
  TestArena arena(1u << 15);
  PooledList l(&arena.env);
  // The last argument is the node to insert before; null appends.
  ASSERT_NE(nullptr, tav_List_insert(&l.list, 2, nullptr));
  ASSERT_NE(nullptr, tav_List_insert(&l.list, 1, l.list.first)) << "before the first node prepends";
  ASSERT_NE(nullptr, tav_List_insert(&l.list, 3, nullptr));
  EXPECT_EQ((std::vector<uint64_t>{1, 2, 3}), l.values());
  EXPECT_EQ(nullptr, tav_List_find(&l.list, 9));
  ASSERT_EQ(0u, tav_List_erase(&l.list, tav_List_find(&l.list, 2)));
  EXPECT_EQ((std::vector<uint64_t>{1, 3}), l.values());
  // Clearing keeps the pool, and the random part below goes on with the same list.
  ASSERT_EQ(0u, tav_List_clear(&l.list));
  EXPECT_EQ(nullptr, l.list.first);
  EXPECT_EQ(nullptr, l.list.last);

  std::list<uint64_t> oracle;
  std::mt19937 rng(4);
  for (int step = 0; step < 3000; ++step) {
    const uint64_t v = rng() % 50;
    // Two steps in three insert, so the list grows and values repeat often, which tests that find
    // returns the first match.
    if (rng() % 3) {
      // Insert before the first node holding w, or at the end.
      const uint64_t w = rng() % 50;
      tav_ListNode* before = tav_List_find(&l.list, w);
      ASSERT_NE(nullptr, tav_List_insert(&l.list, v, before));
      // When w is absent, std::find gives end() and tav_List_find gives null, and both then mean
      // an append.
      oracle.insert(std::find(oracle.begin(), oracle.end(), w), v);
    } else {
      tav_ListNode* n = tav_List_find(&l.list, v);
      auto it = std::find(oracle.begin(), oracle.end(), v);
      ASSERT_EQ(it != oracle.end(), n != nullptr);
      if (n) {
        // n and it both refer to the first holder of v, so the two lists lose the same occurrence.
        ASSERT_EQ(0u, tav_List_erase(&l.list, n));
        oracle.erase(it);
      }
    }
    ASSERT_EQ(oracle.size(), l.list.count);
    if (step % 100 == 0) {
      ASSERT_EQ(std::vector<uint64_t>(oracle.begin(), oracle.end()), l.values());
    }
  }
  EXPECT_EQ(std::vector<uint64_t>(oracle.begin(), oracle.end()), l.values());
  EXPECT_EQ(oracle.size(), l.list.container.pool->blocksInUse);
}

TEST(List, SwapExchangesContentsNotPools) {
  TestArena arena(1u << 13);
  tav_Factory pool;
  ASSERT_EQ(0u, tav_construct_ListFactory(&pool, &arena.env));
  ASSERT_EQ(0u, tav_Factory_init(&pool, 1, sizeof(tav_ListNode), 4));
  {
    // Both lists use one pool, so nodes that change lists are still returned to the pool they came
    // from. The inner block ends the lists before the pool's counters are checked and the pool is
    // destructed.
    PooledList a(&arena.env, &pool), b(&arena.env, &pool);
    for (uint64_t v : {1, 2, 3}) ASSERT_NE(nullptr, tav_List_insert(&a.list, v, nullptr));
    ASSERT_NE(nullptr, tav_List_insert(&b.list, 9, nullptr));
    ASSERT_EQ(0u, tav_List_swap(&a.list, &b.list));
    EXPECT_EQ((std::vector<uint64_t>{9}), a.values());
    EXPECT_EQ((std::vector<uint64_t>{1, 2, 3}), b.values());
    EXPECT_EQ(&pool, a.list.container.pool);
    EXPECT_EQ(&pool, b.list.container.pool);
    // The swap exchanges nodes and not memberships, so both lists still count as users.
    EXPECT_EQ(2u, pool.userCount);
  }
  EXPECT_EQ(0u, pool.blocksInUse);
  EXPECT_EQ(0u, tav_destruct_Factory(&pool));
}

TEST(List, RefusalsTouchNothing) {
  TestArena arena(1u << 12);
  tav_List l;
  ASSERT_EQ(0u, tav_construct_List(&l, &arena.env));
  EXPECT_EQ(nullptr, tav_List_insert(&l, 1, nullptr)) << "no pool";
  tav_Factory small;
  ASSERT_EQ(0u, tav_construct_Factory(&small, &arena.env));
  ASSERT_EQ(0u, tav_Factory_init(&small, 1, 16, 1));
  ASSERT_EQ(0u, tav_Container_setFactory(&l.container, &small));
  EXPECT_EQ(nullptr, tav_List_insert(&l, 1, nullptr)) << "blocks smaller than a node";
  EXPECT_EQ(0u, small.blocksInUse);
  // init leaves the unsuitable pool and creates an owned one with a single block, so the second
  // insert below has nothing to take.
  ASSERT_EQ(0u, tav_Container_init(&l.container, 0, sizeof(tav_ListNode), 1));
  tav_ListNode* n = tav_List_insert(&l, 5, nullptr);
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(nullptr, tav_List_insert(&l, 6, nullptr)) << "fixed pool exhausted";
  EXPECT_EQ(1u, l.count);
  EXPECT_EQ(0x80000001u, tav_List_erase(&l, nullptr));
  EXPECT_EQ(0x80000001u, tav_List_erase(nullptr, n));
  EXPECT_EQ(nullptr, tav_List_insert(nullptr, 1, nullptr));
  EXPECT_EQ(nullptr, tav_List_find(nullptr, 5));
  EXPECT_EQ(0x80000001u, tav_List_clear(nullptr));
  EXPECT_EQ(0x80000001u, tav_List_swap(nullptr, &l));
  EXPECT_EQ(0x80000001u, tav_List_swap(&l, nullptr));
  EXPECT_EQ(0x80000001u, tav_construct_List(nullptr, &arena.env));
  EXPECT_EQ(0x80000001u, tav_destruct_List(nullptr));
  // After the refused calls the list still holds exactly the one node.
  EXPECT_EQ(n, l.first);
  EXPECT_EQ(1u, l.count);
  EXPECT_EQ(0u, tav_destruct_List(&l));
  // The list's pool is gone and n points to released memory, so the check for an empty list has to
  // answer before the node is looked at.
  EXPECT_EQ(0x80000002u, tav_List_erase(&l, n)) << "empty";
  EXPECT_EQ(0u, tav_destruct_Factory(&small));
}

}  // namespace
