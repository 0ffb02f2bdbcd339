/*
 * Exercises tav_TreeMap, a map of byte-sized keys and values held in an arena, through its C
 * calls. Each test builds its TestArena before the map, so the map is destructed while its memory
 * still exists. Results are judged against std::map oracles, exact status codes, the arena's
 * usedBytes and counts of element constructs, copies and destructs. CanvasMap and entries() carry
 * the tests on plain integers; the tests with counted::Item call the C functions directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "foundation/container_test_support.h"
#include "foundation/tav_tree_map.h"

namespace {

using counted::Item;

// The canvas's map: 32-bit keys ordered by their difference, 8-byte values.
int32_t keyDifference(const void* a, const void* b) {
  // The subtraction must fit in 32 bits: keys from -200 to 199 differ by at most 399. For -3 and 5
  // it gives -8, which puts -3 first.
  return *static_cast<const int32_t*>(a) - *static_cast<const int32_t*>(b);
}

// Ties the map's construct and destruct calls to a C++ scope. Failures are reported with EXPECT
// because the ASSERT macros return from the function, which gtest does not allow in constructors
// and destructors. The environment must outlive this object.
struct CanvasMap {
  explicit CanvasMap(tav_Environment* env) {
    EXPECT_EQ(0u, tav_construct_TreeMap(&map, env, 4, 8));
    EXPECT_EQ(0u, tav_TreeMap_setKeyFunc(&map, nullptr, nullptr, nullptr, nullptr, keyDifference));
  }
  ~CanvasMap() { EXPECT_EQ(0u, tav_destruct_TreeMap(&map)); }
  // Passes addresses of its own parameters, which die on return, so a later get() finds the entry
  // only if the map has stored copies.
  uint32_t put(int32_t k, uint64_t v) { return tav_TreeMap_put(&map, &k, &v); }
  uint64_t* get(int32_t k) { return static_cast<uint64_t*>(tav_TreeMap_get(&map, &k)); }
  uint32_t remove(int32_t k) { return tav_TreeMap_remove(&map, &k); }
  tav_TreeMap map;
};

// Walks from a new iterator until hasNext gives 0 and keeps the order met, so comparing the result
// with a sorted list checks order as well as content.
std::vector<std::pair<int32_t, uint64_t>> entries(tav_TreeMap* m) {
  std::vector<std::pair<int32_t, uint64_t>> out;
  tav_TreeMapIterator it;
  EXPECT_EQ(0u, tav_TreeMap_iterator(m, &it));
  while (tav_TreeMapIterator_hasNext(&it)) {
    void *k, *v;
    EXPECT_EQ(0u, tav_TreeMapIterator_next(&it, &k, &v));
    out.emplace_back(*static_cast<int32_t*>(k), *static_cast<uint64_t*>(v));
  }
  return out;
}

TEST(TreeMap, RandomOperationsMatchStdMap) {
  TestArena arena(1u << 20);
  CanvasMap m(&arena.env);
  std::map<int32_t, uint64_t> oracle;
  std::mt19937 rng(2024);
  for (int step = 0; step < 4000; ++step) {
    // The cast comes before the subtraction so that it is signed. With only 400 keys for 4000
    // steps, replacing puts and successful removes are frequent.
    const int32_t key = static_cast<int32_t>(rng() % 400) - 200;
    const uint64_t value = (uint64_t{rng()} << 32) | rng();
    switch (rng() % 4) {
      case 0:
      case 1:
        ASSERT_EQ(0u, m.put(key, value));
        oracle[key] = value;
        break;
      case 2:
        // erase() returns 1 or 0, which both updates the oracle and picks the expected status: 0
        // for a removed key, 0x80000001 for an absent one.
        ASSERT_EQ(oracle.erase(key) ? 0u : 0x80000001u, m.remove(key));
        break;
      default: {
        uint64_t* v = m.get(key);
        auto it = oracle.find(key);
        ASSERT_EQ(it != oracle.end(), v != nullptr);
        if (v) {
          EXPECT_EQ(it->second, *v);
        }
      }
    }
    ASSERT_EQ(oracle.size(), m.map.tree.count);
  }
  EXPECT_EQ((std::vector<std::pair<int32_t, uint64_t>>(oracle.begin(), oracle.end())), entries(&m.map));
}

TEST(TreeMap, PutReplacesInPlaceAndValuesAreAligned) {
  TestArena arena(1u << 14);
  CanvasMap m(&arena.env);
  ASSERT_EQ(0u, m.put(10, 1));
  ASSERT_EQ(0u, m.put(20, 2));
  uint64_t* v = m.get(10);
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(v) % 8) << "8-byte values lie on 8-byte boundaries";
  const uint32_t used = arena.env.usedBytes;
  ASSERT_EQ(0u, m.put(10, 99));
  // An equal address shows that the new value went into the existing entry, so a pointer from an
  // earlier get() stays usable across a replacing put.
  EXPECT_EQ(v, m.get(10));
  EXPECT_EQ(99u, *v);
  EXPECT_EQ(2u, m.map.tree.count);
  EXPECT_EQ(used, arena.env.usedBytes) << "get, put of an existing key and remove allocate nothing";
  EXPECT_EQ(nullptr, m.get(15));
  EXPECT_EQ(0x80000001u, m.remove(15));
  EXPECT_EQ(used, arena.env.usedBytes);
  EXPECT_EQ(0u, m.remove(10));
  EXPECT_EQ(nullptr, m.get(10));
  EXPECT_EQ(1u, m.map.tree.count);
}

TEST(TreeMap, IteratorEndsWithInvalidStateAndNullOuts) {
  TestArena arena(1u << 14);
  CanvasMap m(&arena.env);
  for (int32_t k : {5, -3, 9}) ASSERT_EQ(0u, m.put(k, static_cast<uint64_t>(k * 2)));
  EXPECT_EQ((std::vector<std::pair<int32_t, uint64_t>>{{-3, uint64_t(-6)}, {5, 10}, {9, 18}}), entries(&m.map));
  tav_TreeMapIterator it;
  ASSERT_EQ(0u, tav_TreeMap_iterator(&m.map, &it));
  void *k, *v;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0u, tav_TreeMapIterator_next(&it, &k, &v));
  EXPECT_EQ(0, tav_TreeMapIterator_hasNext(&it));
  // Points both outs at something non-null, so the nulls seen below must have been written by the
  // failing call.
  k = v = &it;
  EXPECT_EQ(0x80000002u, tav_TreeMapIterator_next(&it, &k, &v));
  EXPECT_EQ(nullptr, k);
  EXPECT_EQ(nullptr, v);
  ASSERT_EQ(0u, tav_TreeMap_iterator(&m.map, &it));
  EXPECT_EQ(0u, tav_TreeMapIterator_next(&it, nullptr, nullptr)) << "outs are optional";
}

// max minus -1 is 2^31, which wraps to -2^31, so max compares as the smaller and comes first. The
// reverse difference is also -2^31, so the outcome depends on -1 being inserted before max.
TEST(TreeMap, DefaultKeyOrderIsTheWrappedDifference) {
  TestArena arena(1u << 14);
  tav_TreeMap m;
  ASSERT_EQ(0u, tav_construct_TreeMap(&m, &arena.env, 4, 4));
  const int32_t minusOne = -1, max = 0x7FFFFFFF, zero = 0;
  ASSERT_EQ(0u, tav_TreeMap_put(&m, &minusOne, &zero));
  ASSERT_EQ(0u, tav_TreeMap_put(&m, &max, &zero));
  tav_TreeMapIterator it;
  tav_TreeMap_iterator(&m, &it);
  void *k, *v;
  ASSERT_EQ(0u, tav_TreeMapIterator_next(&it, &k, &v));
  EXPECT_EQ(max, *static_cast<int32_t*>(k));
  EXPECT_NE(nullptr, tav_TreeMap_get(&m, &max));
  EXPECT_NE(nullptr, tav_TreeMap_get(&m, &minusOne));
  EXPECT_EQ(0u, tav_destruct_TreeMap(&m));
}

// Keys and values with counted element functions: every staged probe and
// every entry is constructed and destructed exactly once.
TEST(TreeMap, KeyAndValueFunctionsAreBalanced) {
  TestArena arena(1u << 18);
  counted::Scope scope;
  tav_TreeMap m;
  ASSERT_EQ(0u, tav_construct_TreeMap(&m, &arena.env, sizeof(Item), sizeof(Item)));
  ASSERT_EQ(0u, tav_TreeMap_setKeyFunc(&m, nullptr, counted::construct, counted::destruct, counted::copy,
                                       counted::compare));
  ASSERT_EQ(0u, tav_TreeMap_setValueFunc(&m, nullptr, counted::construct, counted::destruct, counted::copy));
  std::map<int32_t, int32_t> oracle;
  std::mt19937 rng(5);
  for (int step = 0; step < 2000; ++step) {
    const Item key = counted::make(static_cast<int32_t>(rng() % 150));
    const Item value = counted::make(0, step);
    // Taken after both items are made, so the differences below come from the map call alone.
    const counted::Stats before = counted::stats;
    if (rng() % 3) {
      const bool fresh = oracle.count(key.key) == 0;
      ASSERT_EQ(0u, tav_TreeMap_put(&m, &key, &value));
      oracle[key.key] = step;
      // Probe: key and value constructed and copied, then destructed; a new
      // entry is constructed (key and value) and copied from the probe, an
      // existing one is only assigned.
      EXPECT_EQ(before.constructs + 2 + (fresh ? 2 : 0), counted::stats.constructs);
      // The copies are 4 either way: two into the probe and two into the entry. A fresh put thus
      // adds 4 constructs and 2 destructs, leaving two more live items, while a replacing one adds
      // 2 and 2, leaving none.
      EXPECT_EQ(before.copies + 4, counted::stats.copies);
      EXPECT_EQ(before.destructs + 2, counted::stats.destructs);
    } else {
      const bool present = oracle.erase(key.key) == 1;
      ASSERT_EQ(present ? 0u : 0x80000001u, tav_TreeMap_remove(&m, &key));
      // A remove stages a key but no value. If the key is present, the entry's key and value are
      // destructed as well, giving 3 destructs for 1 construct.
      EXPECT_EQ(before.constructs + 1, counted::stats.constructs);
      EXPECT_EQ(before.destructs + 1 + (present ? 2 : 0), counted::stats.destructs);
    }
    ASSERT_EQ(static_cast<int>(2 * oracle.size()), counted::stats.live());
  }
  for (auto [k, val] : oracle) {
    const Item key = counted::make(k);
    Item* v = static_cast<Item*>(tav_TreeMap_get(&m, &key));
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(val, v->payload);
  }
  EXPECT_EQ(&arena.env, counted::lastContext) << "key and value contexts default to the arena";
  EXPECT_EQ(0u, tav_TreeMap_clear(&m));
  EXPECT_EQ(0, counted::stats.live());
  EXPECT_EQ(0u, tav_destruct_TreeMap(&m));
}

TEST(TreeMap, CopyOutlivesItsSource) {
  TestArena arena(1u << 18);
  counted::Scope scope;
  tav_TreeMap copy;
  // The copy starts without any element functions of its own; the lookups and the live count below
  // hold only if tav_TreeMap_copy brings them over from the source.
  ASSERT_EQ(0u, tav_construct_TreeMap(&copy, &arena.env, sizeof(Item), 8));
  alignas(tav_TreeMap) unsigned char raw[sizeof(tav_TreeMap)];
  {
    tav_TreeMap* src = reinterpret_cast<tav_TreeMap*>(raw);
    ASSERT_EQ(0u, tav_construct_TreeMap(src, &arena.env, sizeof(Item), 8));
    ASSERT_EQ(0u, tav_TreeMap_setKeyFunc(src, nullptr, counted::construct, counted::destruct, counted::copy,
                                         counted::compare));
    for (int32_t k = 0; k < 50; ++k) {
      const Item key = counted::make(k * 3);
      const uint64_t v = 1000u + k;
      ASSERT_EQ(0u, tav_TreeMap_put(src, &key, &v));
    }
    ASSERT_EQ(0u, tav_TreeMap_copy(&copy, src));
    EXPECT_EQ(50u, copy.tree.count);
    const Item k0 = counted::make(0);
    EXPECT_NE(tav_TreeMap_get(src, &k0), tav_TreeMap_get(&copy, &k0)) << "new nodes";
    EXPECT_EQ(0u, tav_destruct_TreeMap(src));
    // Scribble over the dead record: the copy must not reach it.
    std::memset(raw, 0xA5, sizeof raw);
  }
  // Only keys are counted items here, the values being plain 8 bytes, so 50 rather than 100 stay
  // live after the source's keys are gone.
  EXPECT_EQ(50, counted::stats.live());
  for (int32_t k = 0; k < 50; ++k) {
    const Item key = counted::make(k * 3);
    uint64_t* v = static_cast<uint64_t*>(tav_TreeMap_get(&copy, &key));
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(1000u + k, *v);
  }
  // 3 is one of the stored multiples of 3 and 1 is not, so remove, put and remove run the copied
  // functions and leave 50 - 1 + 1 - 1 = 49 entries. The copy onto itself must keep them.
  const Item gone = counted::make(3), added = counted::make(1);
  const uint64_t v = 77;
  EXPECT_EQ(0u, tav_TreeMap_remove(&copy, &gone));
  EXPECT_EQ(0u, tav_TreeMap_put(&copy, &added, &v));
  EXPECT_EQ(0u, tav_TreeMap_remove(&copy, &added));
  EXPECT_EQ(0u, tav_TreeMap_copy(&copy, &copy));
  EXPECT_EQ(49u, copy.tree.count);
  EXPECT_EQ(0u, tav_destruct_TreeMap(&copy));
}

TEST(TreeMap, CopyBetweenMapsOfOtherSizesIsRefused) {
  TestArena arena(1u << 14);
  CanvasMap a(&arena.env);
  tav_TreeMap b;
  // The key sizes agree, so the 16-byte value alone causes the refusal, in both directions, and
  // the destination that holds an entry keeps it.
  ASSERT_EQ(0u, tav_construct_TreeMap(&b, &arena.env, 4, 16));
  ASSERT_EQ(0u, a.put(1, 1));
  EXPECT_EQ(0x80000001u, tav_TreeMap_copy(&b, &a.map));
  EXPECT_EQ(0x80000001u, tav_TreeMap_copy(&a.map, &b));
  EXPECT_EQ(1u, a.map.tree.count);
  EXPECT_EQ(0u, b.tree.count);
  EXPECT_EQ(0u, tav_destruct_TreeMap(&b));
}

TEST(TreeMap, ConstructionWithoutRoomForTheProbes) {
  TestArena arena(16);  // one 16-byte block at most
  tav_TreeMap m;
  // The failed construction still leaves a record that later calls can tell from a working one:
  // put and remove answer 0x80000002, get gives null and destruct succeeds.
  EXPECT_EQ(0x80000004u, tav_construct_TreeMap(&m, &arena.env, 4, 8));
  const int32_t k = 1;
  const uint64_t v = 2;
  EXPECT_EQ(0x80000002u, tav_TreeMap_put(&m, &k, &v));
  EXPECT_EQ(nullptr, tav_TreeMap_get(&m, &k));
  EXPECT_EQ(0x80000002u, tav_TreeMap_remove(&m, &k));
  EXPECT_EQ(0u, m.tree.count);
  EXPECT_EQ(0u, tav_destruct_TreeMap(&m));
}

TEST(TreeMap, NullArgumentsAreRefused) {
  TestArena arena(1u << 14);
  CanvasMap m(&arena.env);
  ASSERT_EQ(0u, m.put(1, 7));
  const uint32_t used = arena.env.usedBytes;
  const int32_t k = 1;
  const uint64_t v = 3;
  tav_TreeMapIterator it;
  EXPECT_EQ(0x80000001u, tav_construct_TreeMap(nullptr, &arena.env, 4, 8));
  // The two sizes add up to 0xFFFFFFF8, still inside 32 bits, so the check must look beyond that
  // bare sum. It must also refuse before touching the record, because m.map is live and holds the
  // entry read at the end.
  EXPECT_EQ(0x80000001u, tav_construct_TreeMap(&m.map, &arena.env, 0xFFFFFFF0u, 8)) << "entry size overflows";
  EXPECT_EQ(0x80000001u, tav_destruct_TreeMap(nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeMap_setKeyFunc(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeMap_setValueFunc(nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(nullptr, tav_TreeMap_get(nullptr, &k));
  EXPECT_EQ(nullptr, tav_TreeMap_get(&m.map, nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeMap_put(nullptr, &k, &v));
  EXPECT_EQ(0x80000001u, tav_TreeMap_put(&m.map, nullptr, &v));
  EXPECT_EQ(0x80000001u, tav_TreeMap_put(&m.map, &k, nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeMap_remove(nullptr, &k));
  EXPECT_EQ(0x80000001u, tav_TreeMap_remove(&m.map, nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeMap_clear(nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeMap_copy(nullptr, &m.map));
  EXPECT_EQ(0x80000001u, tav_TreeMap_copy(&m.map, nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeMap_iterator(nullptr, &it));
  EXPECT_EQ(0x80000001u, tav_TreeMap_iterator(&m.map, nullptr));
  // hasNext has no status to return, so a null iterator reads as an ended one.
  EXPECT_EQ(0, tav_TreeMapIterator_hasNext(nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeMapIterator_next(nullptr, nullptr, nullptr));
  EXPECT_EQ(0x80000001u, tav_construct_TreeMapElement(nullptr, &m.map));
  EXPECT_EQ(0x80000001u, tav_destruct_TreeMapElement(nullptr));
  EXPECT_EQ(0x80000001u, tav_TreeMapElement_copy(nullptr, nullptr));
  EXPECT_EQ(used, arena.env.usedBytes);
  ASSERT_NE(nullptr, m.get(1));
  EXPECT_EQ(7u, *m.get(1));
  EXPECT_EQ(1u, m.map.tree.count);
}

}  // namespace
