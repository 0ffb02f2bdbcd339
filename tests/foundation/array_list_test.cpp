/*
 * Checks the growable array tav_ArrayList: its capacity rule, the shifting in insert and erase,
 * copying, refused arguments and behaviour when memory runs out. A Fixture builds a list on an
 * arena over its own buffer and resets the global tracker T. In tracked mode the list calls
 * itemConstruct, itemDestruct and itemCopy, which record in T what happens to each slot address.
 * Since T is shared, one fixture is in use at a time, and tests that count calls reset the
 * counters after filling the list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "foundation/tav_array_list.h"

namespace {

// An element that knows whether it was constructed: the tracker records every
// construct, destruct and copy and flags any call on a slot in the wrong state.
struct Item {
  // Equals kMagic while the item is constructed; itemDestruct sets it to 0, so a later use of the
  // dead slot is noticed.
  uint32_t magic;
  int32_t value;
};
constexpr uint32_t kMagic = 0xC0FFEE11u;

// Filled by the callbacks, which have no parameter for it and so reach it as a global. live holds
// the addresses of the constructed slots. resetCounts leaves live and lastContext alone, because
// the elements already in the list stay constructed when a new measurement begins.
struct Tracker {
  int constructs = 0, destructs = 0, copies = 0, faults = 0;
  std::set<const void*> live;
  void* lastContext = nullptr;
  void resetCounts() { constructs = destructs = copies = faults = 0; }
} T;

// A second construct on the same address finds it already in live and counts as a fault. The value
// -1 is what slots added by a growing resize show until something is assigned to them.
uint32_t itemConstruct(void* e, void* context) {
  ++T.constructs;
  T.lastContext = context;
  if (!T.live.insert(e).second) ++T.faults;
  static_cast<Item*>(e)->magic = kMagic;
  static_cast<Item*>(e)->value = -1;
  return 0x80000002u;  // statuses are ignored
}
// Faults when the slot was never constructed or has already been destructed. Like the other two
// callbacks it returns a failure status, so a list that acted on it would fail these tests.
uint32_t itemDestruct(void* e) {
  ++T.destructs;
  if (T.live.erase(e) != 1 || static_cast<Item*>(e)->magic != kMagic) ++T.faults;
  static_cast<Item*>(e)->magic = 0;
  return 0x80000002u;
}
// Only dst is looked up in live, as src may be an item on a test's stack, outside the list. Such
// items must carry kMagic in tracked tests. The magic itself is not copied, because construction
// has already set it in dst.
uint32_t itemCopy(void* d, const void* s) {
  ++T.copies;
  // dst must be constructed; src must be a constructed element (any address).
  if (!T.live.count(d) || static_cast<const Item*>(s)->magic != kMagic) ++T.faults;
  static_cast<Item*>(d)->value = static_cast<const Item*>(s)->value;
  return 0x80000002u;
}

// The list takes its memory from buf through env, so the members must live together and a Fixture
// cannot be moved while in use. There is no destructor; tests that check for leftovers destruct
// the list themselves.
struct Fixture {
  alignas(16) uint8_t buf[1 << 16];
  tav_Environment env;
  tav_ArrayList list;
  // T is replaced first, so addresses left by an earlier fixture cannot show up as faults. A
  // smaller bufSize gives the arena just the front of buf, which is how a test makes it run out of
  // memory.
  explicit Fixture(bool tracked, uint32_t bufSize = sizeof(buf)) {
    T = Tracker();
    EXPECT_EQ(0u, tav_construct_Environment(&env, buf, bufSize));
    EXPECT_EQ(0u, tav_construct_ArrayList(&list, &env, sizeof(Item)));
    if (tracked) {
      EXPECT_EQ(0u, tav_ArrayList_setElementFunc(&list, nullptr, itemConstruct, itemDestruct, itemCopy));
    }
  }
  // Adds n items with the values 0, 10, 20 and so on, starting from 0 again on each call. A failed
  // add ends this helper but not the calling test.
  void fill(int n) {
    for (int i = 0; i < n; ++i) {
      Item it{kMagic, i * 10};
      ASSERT_EQ(0u, tav_ArrayList_add(&list, &it));
    }
  }
  // Copies the values out for comparison; an empty list gives an empty vector without touching
  // data.
  std::vector<int> values() const {
    std::vector<int> v;
    for (int i = 0; i < list.size; ++i) v.push_back(static_cast<const Item*>(list.data)[i].value);
    return v;
  }
  // Every slot below size, and nothing else, is constructed.
  bool liveMatchesSlots() const {
    std::set<const void*> want;
    for (int i = 0; i < list.size; ++i) want.insert(static_cast<const Item*>(list.data) + i);
    return want == T.live;
  }
};

}  // namespace

// Construction allocates no buffer; that waits for the first element. The arena also serves as
// element context until another is set.
TEST(ArrayList, ConstructionState) {
  Fixture f(false);
  EXPECT_EQ(&f.env, f.list.heap);
  EXPECT_EQ(nullptr, f.list.data);
  EXPECT_EQ(0, f.list.size);
  EXPECT_EQ(0, f.list.capacity);
  EXPECT_EQ(4, f.list.minCapacity);
  EXPECT_EQ(sizeof(Item), f.list.elementSize);
  EXPECT_EQ(&f.env, f.list.elementContext);
  EXPECT_EQ(nullptr, f.list.construct);
  EXPECT_EQ(nullptr, f.list.destruct);
  EXPECT_EQ(nullptr, f.list.copy);
}

// One add at a time doubles the capacity exactly when the list is full, so the fifth element
// brings 8 and the thirty-third 64. At the end 64 slots of 8 bytes give (512 + 23) & ~15 = 528
// used bytes, which also shows that the smaller buffers were returned.
TEST(ArrayList, GrowsByPowersOfTwoOnAdd) {
  Fixture f(false);
  for (int k = 1; k <= 33; ++k) {
    Item it{0, k};
    ASSERT_EQ(0u, tav_ArrayList_add(&f.list, &it));
    const int want = k <= 4 ? 4 : k <= 8 ? 8 : k <= 16 ? 16 : k <= 32 ? 32 : 64;
    EXPECT_EQ(want, f.list.capacity) << "after add " << k;
    EXPECT_EQ(k, f.list.size);
  }
  for (int i = 0; i < 33; ++i) EXPECT_EQ(i + 1, static_cast<Item*>(f.list.data)[i].value);
  // A buffer exactly of the capacity was taken from the arena.
  EXPECT_EQ(((64 * sizeof(Item) + 23) & ~15u), f.env.usedBytes);
}

// The rows follow one rule: the buffer is replaced when n exceeds the capacity or falls below a
// quarter of it, and the new capacity is the smallest power of two greater than n, but at least 4.
// So 4 elements asked of an empty list give 8, while a list of capacity 16 resized to 4 stays at
// 16.
TEST(ArrayList, ResizeCapacityTable) {
  // (capacity before, n) -> capacity after.
  const struct {
    int from, n, want;
  } cases[] = {
      {0, 0, 0},    {0, 1, 4},   {0, 3, 4},   {0, 4, 8},    {0, 7, 8},   {0, 8, 16},  {0, 40, 64},
      {64, 16, 64}, {64, 15, 16}, {64, 64, 64}, {64, 65, 128}, {8, 0, 4},  {8, 2, 8},   {16, 3, 4},
      {16, 4, 16},  {4, 0, 4},
  };
  for (const auto& c : cases) {
    Fixture f(false);
    if (c.from) {
      // Asks for one element fewer than the wanted capacity, because the new capacity is strictly
      // greater than n: 7 elements give 8, but 8 would give 16.
      ASSERT_EQ(0u, tav_ArrayList_resize(&f.list, c.from - 1));
      ASSERT_EQ(c.from, f.list.capacity);
    }
    ASSERT_EQ(0u, tav_ArrayList_resize(&f.list, c.n));
    EXPECT_EQ(c.want, f.list.capacity) << c.from << " -> " << c.n;
    EXPECT_EQ(c.n, f.list.size);
    // Only the empty list that was resized to 0 has no buffer.
    EXPECT_EQ(c.want == 0, f.list.data == nullptr);
  }
}

// The shrink limit is a quarter of the capacity: 16 of 64 keeps the buffer and 15 moves the
// elements to one of 16. Resizing to 0 still keeps a buffer of the minimum capacity, whereas clear
// returns it to the arena.
TEST(ArrayList, ShrinkKeepsElementsAndClearFrees) {
  Fixture f(false);
  f.fill(40);
  ASSERT_EQ(64, f.list.capacity);
  ASSERT_EQ(0u, tav_ArrayList_resize(&f.list, 16));
  EXPECT_EQ(64, f.list.capacity);
  ASSERT_EQ(0u, tav_ArrayList_resize(&f.list, 15));
  EXPECT_EQ(16, f.list.capacity);
  std::vector<int> want;
  for (int i = 0; i < 15; ++i) want.push_back(i * 10);
  EXPECT_EQ(want, f.values());
  ASSERT_EQ(0u, tav_ArrayList_resize(&f.list, 0));
  EXPECT_EQ(4, f.list.capacity);
  EXPECT_NE(nullptr, f.list.data);
  ASSERT_EQ(0u, tav_ArrayList_clear(&f.list));
  EXPECT_EQ(nullptr, f.list.data);
  EXPECT_EQ(0, f.list.size);
  EXPECT_EQ(0, f.list.capacity);
  EXPECT_EQ(0u, f.env.usedBytes);
}

// insert accepts indices up to and including size, erase only those below it. The second insert
// finds four elements in four slots, so it grows the buffer as well as shifting.
TEST(ArrayList, InsertAndErase) {
  Fixture f(false);
  f.fill(3);  // 0 10 20
  Item a{0, 7}, b{0, 8};
  ASSERT_EQ(0u, tav_ArrayList_insert(&f.list, 3, &a));  // at size: appends
  EXPECT_EQ((std::vector<int>{0, 10, 20, 7}), f.values());
  ASSERT_EQ(0u, tav_ArrayList_insert(&f.list, 0, &b));  // shifts every element
  EXPECT_EQ((std::vector<int>{8, 0, 10, 20, 7}), f.values());
  ASSERT_EQ(0u, tav_ArrayList_insert(&f.list, 2, &a));
  EXPECT_EQ((std::vector<int>{8, 0, 7, 10, 20, 7}), f.values());
  ASSERT_EQ(0u, tav_ArrayList_erase(&f.list, 5));  // the last: only shrinks
  EXPECT_EQ((std::vector<int>{8, 0, 7, 10, 20}), f.values());
  ASSERT_EQ(0u, tav_ArrayList_erase(&f.list, 0));
  EXPECT_EQ((std::vector<int>{0, 7, 10, 20}), f.values());
  ASSERT_EQ(0u, tav_ArrayList_erase(&f.list, 1));
  EXPECT_EQ((std::vector<int>{0, 10, 20}), f.values());
}

// Each operation calls the element functions exactly as often as described:
// a reallocation constructs and assigns the kept elements in the new buffer
// and destructs the old ones; moves inside the buffer are assignments.
TEST(ArrayList, ElementFunctionCallCounts) {
  // One row: the list is filled with before items, op runs, and the remaining numbers are the
  // callback counts, size and capacity expected afterwards.
  struct Case {
    const char* what;
    int before;
    std::function<uint32_t(tav_ArrayList*)> op;
    int constructs, destructs, copies, size, capacity;
  };
  // Static for the captureless lambdas, and marked with kMagic because itemCopy checks its source.
  static Item x{kMagic, 99};
  // Inserting at 0 into a full list of 4 makes 9 copies: 4 into the new buffer, 4 to shift them up
  // and 1 for the new element. Erasing the first of 4 makes 3 copies down and destructs the last
  // slot, not the first. Resizing 9 elements to 3 constructs and copies 3 in a new buffer and
  // destructs all 9 old ones.
  const Case cases[] = {
      {"add to empty", 0, [](tav_ArrayList* l) { return tav_ArrayList_add(l, &x); }, 1, 0, 1, 1, 4},
      {"fifth add grows", 4, [](tav_ArrayList* l) { return tav_ArrayList_add(l, &x); }, 5, 4, 5, 5, 8},
      {"insert at 0 with room", 3, [](tav_ArrayList* l) { return tav_ArrayList_insert(l, 0, &x); }, 1, 0, 4, 4, 4},
      {"insert at 0 grows", 4, [](tav_ArrayList* l) { return tav_ArrayList_insert(l, 0, &x); }, 5, 4, 9, 5, 8},
      {"erase first", 4, [](tav_ArrayList* l) { return tav_ArrayList_erase(l, 0); }, 0, 1, 3, 3, 4},
      {"erase last", 4, [](tav_ArrayList* l) { return tav_ArrayList_erase(l, 3); }, 0, 1, 0, 3, 4},
      {"shrink reallocates", 9, [](tav_ArrayList* l) { return tav_ArrayList_resize(l, 3); }, 3, 9, 3, 3, 4},
      {"grow reallocates", 2, [](tav_ArrayList* l) { return tav_ArrayList_resize(l, 6); }, 6, 2, 2, 6, 8},
      {"same size", 3, [](tav_ArrayList* l) { return tav_ArrayList_resize(l, 3); }, 0, 0, 0, 3, 4},
      {"clear", 5, [](tav_ArrayList* l) { return tav_ArrayList_clear(l); }, 0, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Fixture f(true);
    f.fill(c.before);
    // Drops the calls made by fill, so the counts belong to op alone.
    T.resetCounts();
    EXPECT_EQ(0u, c.op(&f.list)) << c.what;
    EXPECT_EQ(c.constructs, T.constructs) << c.what;
    EXPECT_EQ(c.destructs, T.destructs) << c.what;
    EXPECT_EQ(c.copies, T.copies) << c.what;
    EXPECT_EQ(0, T.faults) << c.what;
    EXPECT_EQ(c.size, f.list.size) << c.what;
    EXPECT_EQ(c.capacity, f.list.capacity) << c.what;
    EXPECT_TRUE(f.liveMatchesSlots()) << c.what;
    // Operations that construct nothing leave the context recorded during fill, which is the same
    // arena.
    EXPECT_EQ(&f.env, T.lastContext) << c.what;
    tav_destruct_ArrayList(&f.list);
    EXPECT_TRUE(T.live.empty()) << c.what;
  }
}

// After destruct the null data pointer marks the list as released. size still says 5, so it must
// not be used to decide whether elements exist, and the second destruct indeed calls no element
// function.
TEST(ArrayList, DestructReleasesEverythingAndMayBeRepeated) {
  Fixture f(true);
  f.fill(5);
  T.resetCounts();
  EXPECT_EQ(0u, tav_destruct_ArrayList(&f.list));
  EXPECT_EQ(5, T.destructs);
  EXPECT_EQ(nullptr, f.list.data);
  EXPECT_EQ(5, f.list.size);  // size and capacity are left as they were
  EXPECT_EQ(8, f.list.capacity);
  EXPECT_EQ(0u, f.env.usedBytes);
  EXPECT_EQ(0u, tav_destruct_ArrayList(&f.list));  // no buffer: no element to destruct
  EXPECT_EQ(5, T.destructs);
  EXPECT_EQ(0, T.faults);
}

TEST(ArrayList, ElementContext) {
  Fixture f(true);
  // Only its address matters: itemConstruct records the pointer and never reads through it.
  int mine;
  f.fill(1);
  EXPECT_EQ(&f.env, T.lastContext);
  ASSERT_EQ(0u, tav_ArrayList_setElementFunc(&f.list, &mine, itemConstruct, itemDestruct, itemCopy));
  f.fill(1);
  EXPECT_EQ(&mine, T.lastContext);
  ASSERT_EQ(0u, tav_ArrayList_setElementFunc(&f.list, nullptr, itemConstruct, itemDestruct, itemCopy));
  EXPECT_EQ(&mine, f.list.elementContext);  // a null context keeps the current one
  ASSERT_EQ(0u, tav_ArrayList_setElementFunc(&f.list, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(nullptr, f.list.construct);
  EXPECT_EQ(nullptr, f.list.destruct);
  EXPECT_EQ(nullptr, f.list.copy);
  // With the callbacks removed, the two items can no longer be destructed through the tracker, so
  // their addresses are dropped by hand.
  T.live.clear();
}

// The destination has 6 items in 8 slots and receives 3. Since 3 is not below a quarter of 8, the
// buffer stays: the surplus 3 items are destructed and the first 3 are assigned over, with no
// construct.
TEST(ArrayList, Copy) {
  for (bool tracked : {false, true}) {
    Fixture f(tracked);
    f.fill(3);
    // Set directly to a value other than the default 4, so that taking it over in the copy can be
    // seen.
    f.list.minCapacity = 8;
    tav_ArrayList dst;
    ASSERT_EQ(0u, tav_construct_ArrayList(&dst, &f.env, sizeof(Item)));
    if (tracked) tav_ArrayList_setElementFunc(&dst, nullptr, itemConstruct, itemDestruct, itemCopy);
    Item y{kMagic, 5};
    for (int i = 0; i < 6; ++i) tav_ArrayList_add(&dst, &y);
    T.resetCounts();
    ASSERT_EQ(0u, tav_ArrayList_copy(&dst, &f.list));
    EXPECT_EQ(3, dst.size);
    EXPECT_EQ(8, dst.minCapacity);
    EXPECT_EQ(8, dst.capacity);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(i * 10, static_cast<Item*>(dst.data)[i].value);
    if (tracked) {
      EXPECT_EQ(3, T.copies);
      EXPECT_EQ(3, T.destructs);
      EXPECT_EQ(0, T.constructs);
      EXPECT_EQ(0, T.faults);
    }
    tav_destruct_ArrayList(&dst);
    tav_destruct_ArrayList(&f.list);
    // Both lists draw from the same arena, so 0 requires that both buffers have been returned.
    EXPECT_EQ(0u, f.env.usedBytes);
  }
}

// Element size, context and copy function each differ from the source in one case. The destination
// must come out byte for byte as it was, with its element intact.
TEST(ArrayList, CopyRefusesDifferentSettings) {
  Fixture f(false);
  f.fill(2);
  struct Case {
    uint32_t elementSize;
    bool otherContext, withCopy;
  } cases[] = {{sizeof(Item) + 4, false, false}, {sizeof(Item), true, false}, {sizeof(Item), false, true}};
  for (const Case& c : cases) {
    tav_ArrayList dst;
    tav_construct_ArrayList(&dst, &f.env, c.elementSize);
    int ctx;
    // Passing null keeps the arena as context, the same as in the source list, so each case
    // differs in a single setting. With itemCopy but no itemConstruct the tracker counts a fault
    // on add, which this test does not look at.
    tav_ArrayList_setElementFunc(&dst, c.otherContext ? &ctx : nullptr, nullptr, nullptr, c.withCopy ? itemCopy : nullptr);
    const Item y[2] = {{0, 1}, {0, 0}};  // enough bytes for the wider element
    tav_ArrayList_add(&dst, y);
    const tav_ArrayList before = dst;
    EXPECT_EQ(TAV_E_INVALID_ARG, tav_ArrayList_copy(&dst, &f.list));
    EXPECT_EQ(0, std::memcmp(&before, &dst, sizeof dst));
    EXPECT_EQ(1, static_cast<Item*>(dst.data)[0].value);
    tav_ArrayList_setElementFunc(&dst, nullptr, nullptr, nullptr, nullptr);
    tav_destruct_ArrayList(&dst);
  }
}

// By the rounding seen in GrowsByPowersOfTwoOnAdd, 4 items take (32 + 23) & ~15 = 48 bytes and 8
// items take 80. Growth needs both buffers at once, 128 bytes against 120. The failed add then
// destructs the old elements too and leaves an empty list without a buffer.
TEST(ArrayList, ExhaustedArenaEmptiesTheList) {
  Fixture f(true, 120);  // room for a buffer of 4 items, not for 8 beside it
  f.fill(4);
  ASSERT_EQ(4, f.list.capacity);
  Item it{kMagic, 1};
  T.resetCounts();
  EXPECT_EQ(TAV_E_NO_MEMORY, tav_ArrayList_add(&f.list, &it));
  EXPECT_EQ(0, f.list.size);
  EXPECT_EQ(0, f.list.capacity);
  EXPECT_EQ(nullptr, f.list.data);
  EXPECT_EQ(4, T.destructs);
  EXPECT_TRUE(T.live.empty());
  EXPECT_EQ(0, T.faults);
  EXPECT_EQ(0u, f.env.usedBytes);
  EXPECT_EQ(0u, tav_ArrayList_add(&f.list, &it));  // usable again
  EXPECT_EQ(1, f.list.size);
  tav_destruct_ArrayList(&f.list);
}

// Unlike running out of memory, a refused argument costs nothing: fields, contents and callback
// counts stay as they were. This includes sizes for which no buffer can exist, such as 0x20000000
// items, whose 8 bytes each already exceed 32 bits.
TEST(ArrayList, RefusedArgumentsChangeNothing) {
  Fixture f(true);
  f.fill(3);
  Item it{kMagic, 1};
  const std::function<uint32_t()> calls[] = {
      [&] { return tav_construct_ArrayList(nullptr, &f.env, 4); },
      [&] { return tav_destruct_ArrayList(nullptr); },
      [&] { return tav_ArrayList_setElementFunc(nullptr, nullptr, nullptr, nullptr, nullptr); },
      [&] { return tav_ArrayList_clear(nullptr); },
      [&] { return tav_ArrayList_resize(nullptr, 1); },
      [&] { return tav_ArrayList_resize(&f.list, -1); },
      [&] { return tav_ArrayList_resize(&f.list, 0x7FFFFFFF); },  // no buffer of that size
      [&] { return tav_ArrayList_resize(&f.list, 0x20000000); },
      [&] { return tav_ArrayList_copy(nullptr, &f.list); },
      [&] { return tav_ArrayList_copy(&f.list, nullptr); },
      [&] { return tav_ArrayList_add(nullptr, &it); },
      [&] { return tav_ArrayList_add(&f.list, nullptr); },
      [&] { return tav_ArrayList_insert(&f.list, -1, &it); },
      [&] { return tav_ArrayList_insert(&f.list, 4, &it); },
      [&] { return tav_ArrayList_insert(&f.list, 0, nullptr); },
      [&] { return tav_ArrayList_erase(nullptr, 0); },
      [&] { return tav_ArrayList_erase(&f.list, -1); },
      [&] { return tav_ArrayList_erase(&f.list, 3); },
  };
  // One snapshot serves all the calls, as none of them may change the list.
  const tav_ArrayList before = f.list;
  for (size_t i = 0; i < std::size(calls); ++i) {
    T.resetCounts();
    EXPECT_EQ(TAV_E_INVALID_ARG, calls[i]()) << "call " << i;
    EXPECT_EQ(0, std::memcmp(&before, &f.list, sizeof before)) << "call " << i;
    EXPECT_EQ((std::vector<int>{0, 10, 20}), f.values()) << "call " << i;
    EXPECT_EQ(0, T.constructs + T.destructs + T.copies) << "call " << i;
  }
  tav_destruct_ArrayList(&f.list);
}

// The element handed to add or insert may be one of the list's own, also when
// the call moves the buffer or shifts that element.
TEST(ArrayList, ElementFromTheListItself) {
  // Runs with plain and with tracked elements, since both ways of moving them have to preserve the
  // source value.
  for (bool tracked : {false, true}) {
    Fixture f(tracked);
    f.fill(4);  // full: the add reallocates
    ASSERT_EQ(0u, tav_ArrayList_add(&f.list, static_cast<Item*>(f.list.data) + 1));
    EXPECT_EQ((std::vector<int>{0, 10, 20, 30, 10}), f.values());
    // Now 5 of 8 slots are used and the buffer stays, but the source at index 3 moves to index 4
    // while the gap opens. Reading index 3 after the shift would give 20 instead of 30.
    ASSERT_EQ(0u, tav_ArrayList_insert(&f.list, 1, static_cast<Item*>(f.list.data) + 3));
    EXPECT_EQ((std::vector<int>{0, 30, 10, 20, 30, 10}), f.values());
    // This source lies before the insertion point and does not move, so an index correction must
    // not be applied to it.
    ASSERT_EQ(0u, tav_ArrayList_insert(&f.list, 4, static_cast<Item*>(f.list.data) + 0));
    EXPECT_EQ((std::vector<int>{0, 30, 10, 20, 0, 30, 10}), f.values());
    EXPECT_EQ(0, T.faults);
    tav_destruct_ArrayList(&f.list);
  }
}

// Random operations against std::vector, with and without element functions:
// same contents, the constructed slots are exactly those below size, and the
// capacity stays a power of two between size and four times size.
TEST(ArrayList, RandomOperationsMatchVector) {
  for (bool tracked : {false, true}) {
    Fixture f(tracked);
    std::vector<int> model;
    std::mt19937 rng(7);
    for (int step = 0; step < 3000; ++step) {
      const int op = static_cast<int>(rng() % 10);
      const int n = static_cast<int>(model.size());
      Item it{kMagic, static_cast<int32_t>(rng() % 1000)};
      if (op < 4) {
        ASSERT_EQ(0u, tav_ArrayList_add(&f.list, &it));
        model.push_back(it.value);
      } else if (op < 6) {
        // The range includes n, so appending through insert is covered as well.
        const int at = static_cast<int>(rng() % (n + 1));
        ASSERT_EQ(0u, tav_ArrayList_insert(&f.list, at, &it));
        model.insert(model.begin() + at, it.value);
      } else if (op < 9) {
        // An empty list has nothing to erase, and the remainder by n would divide by zero.
        if (n == 0) continue;
        const int at = static_cast<int>(rng() % n);
        ASSERT_EQ(0u, tav_ArrayList_erase(&f.list, at));
        model.erase(model.begin() + at);
      } else {
        // Targets run from 0 to 2n + 2, so a resize can empty the list, shrink its buffer or more
        // than double it.
        const int to = static_cast<int>(rng() % (2 * n + 3));
        ASSERT_EQ(0u, tav_ArrayList_resize(&f.list, to));
        model.resize(to, -1);
        // Without callbacks nothing gives the new slots the value -1, so the test writes it; in
        // the tracked run itemConstruct has already done so.
        for (int i = n; i < to; ++i) static_cast<Item*>(f.list.data)[i].value = -1;
      }
      ASSERT_EQ(model, f.values()) << "step " << step;
      const int cap = f.list.capacity, size = f.list.size;
      if (cap != 0) {
        ASSERT_EQ(0, cap & (cap - 1)) << cap;
        ASSERT_GE(cap, size);
        // The 4 covers a list resized or erased to size 0, which keeps a buffer of the minimum
        // capacity.
        ASSERT_LE(cap, std::max(4 * size, 4));
      }
      if (tracked) {
        ASSERT_TRUE(f.liveMatchesSlots()) << "step " << step;
        ASSERT_EQ(0, T.faults);
      }
    }
    tav_destruct_ArrayList(&f.list);
    EXPECT_TRUE(T.live.empty());
    EXPECT_EQ(0u, f.env.usedBytes);
  }
}
