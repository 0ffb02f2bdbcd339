/*
 * Checks the ring-buffer deque tav_ArrayDeque against literal results, a std::deque and counted
 * element callbacks. Elements occupy logical positions head to tail - 1, mapped to slots modulo
 * the capacity, so tail may run past the capacity while head stays below it. The tests construct a
 * deque on a TestArena, drive it through the C functions and read its fields directly to see
 * layout, growth and freed memory. Those with Item elements install the counted callbacks before
 * the first add and compare the shared counters in counted::stats afterwards.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>
#include <vector>

#include "foundation/container_test_support.h"
#include "foundation/tav_array_deque.h"

namespace {

using counted::Item;

// Reads the elements front to back without popping them, taking the first four bytes of each slot.
// For Item elements the result is compared with keys, so key has to sit at the start of the
// struct. With head 2, tail 9 and capacity 8 the positions 2 to 8 map to slots 2 to 7 and then 0.
// An empty deque skips the loop, so a capacity of 0 is never used as divisor.
std::vector<int32_t> contents(tav_ArrayDeque* d) {
  std::vector<int32_t> out;
  for (int32_t i = d->head; i < d->tail; ++i)
    out.push_back(*reinterpret_cast<int32_t*>(static_cast<uint8_t*>(d->data) +
                                              static_cast<size_t>(i % d->capacity) * d->elementSize));
  return out;
}

// Index rules that hold between calls: head lies inside the buffer, tail is not reduced modulo the
// capacity, and tail - head is the element count. Without a buffer the capacity is 0, which the
// second check admits explicitly and the last one passes because 0 & -1 is 0.
void checkIndices(const tav_ArrayDeque& d) {
  EXPECT_LE(0, d.head);
  EXPECT_TRUE(d.capacity == 0 || d.head < d.capacity);
  EXPECT_LE(d.head, d.tail);
  EXPECT_LE(d.tail - d.head, d.capacity);
  EXPECT_EQ(0, d.capacity & (d.capacity - 1)) << "capacity is a power of two";
}

// Owns a deque of 4-byte integers without element callbacks. It must be declared after the arena,
// so that its destructor runs while the arena still exists. The checks are EXPECT because a fatal
// gtest assertion cannot return from a constructor or destructor. first() and last() dereference
// the result at once and therefore need a non-empty deque.
struct IntDeque {
  explicit IntDeque(tav_Environment* env) { EXPECT_EQ(0u, tav_construct_ArrayDeque(&d, env, 4)); }
  ~IntDeque() { EXPECT_EQ(0u, tav_destruct_ArrayDeque(&d)); }
  uint32_t addLast(int32_t v) { return tav_ArrayDeque_addLast(&d, &v); }
  uint32_t addFirst(int32_t v) { return tav_ArrayDeque_addFirst(&d, &v); }
  int32_t first() { return *static_cast<int32_t*>(tav_ArrayDeque_getFirst(&d)); }
  int32_t last() { return *static_cast<int32_t*>(tav_ArrayDeque_getLast(&d)); }
  tav_ArrayDeque d;
};

TEST(ArrayDeque, StackUseReturnsElementsInReverse) {
  TestArena arena(1u << 14);
  IntDeque q(&arena.env);
  EXPECT_EQ(nullptr, tav_ArrayDeque_getLast(&q.d));
  EXPECT_EQ(nullptr, tav_ArrayDeque_getFirst(&q.d));
  for (int32_t v = 1; v <= 10; ++v) ASSERT_EQ(0u, q.addLast(v));
  std::vector<int32_t> out;
  // The null result of getLast on an empty deque ends the loop, so no separate count is needed.
  while (tav_ArrayDeque_getLast(&q.d)) {
    out.push_back(q.last());
    ASSERT_EQ(0u, tav_ArrayDeque_popLast(&q.d));
  }
  EXPECT_EQ((std::vector<int32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}), out);
  EXPECT_EQ(0x80000002u, tav_ArrayDeque_popLast(&q.d));
  EXPECT_EQ(0x80000002u, tav_ArrayDeque_popFirst(&q.d));
}

// Follows head and tail through one deque; the later steps depend on the state the earlier ones
// leave.
TEST(ArrayDeque, SlotsGrowthAndWrapAround) {
  TestArena arena(1u << 14);
  IntDeque q(&arena.env);
  ASSERT_EQ(0u, q.addFirst(42));
  EXPECT_EQ(4, q.d.capacity);
  EXPECT_EQ(3, q.d.head) << "addFirst on an empty deque of capacity 4 uses slot 3";
  EXPECT_EQ(4, q.d.tail);
  EXPECT_EQ(static_cast<int32_t*>(q.d.data) + 3, tav_ArrayDeque_getFirst(&q.d));
  ASSERT_EQ(0u, tav_ArrayDeque_popFirst(&q.d));
  EXPECT_EQ(0, q.d.head) << "head wraps back into [0, capacity)";
  EXPECT_EQ(0, q.d.tail);

  for (int32_t v = 1; v <= 4; ++v) ASSERT_EQ(0u, q.addLast(v));
  EXPECT_EQ(4, q.d.capacity);
  ASSERT_EQ(0u, q.addLast(5));
  EXPECT_EQ(8, q.d.capacity);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), contents(&q.d));
  // Two pops move head to 2 while tail stays 5. Adding 6 to 9 then brings tail to 9, one past the
  // capacity of 8, so the value 9 lands in slot 0 and seven elements fit without growth.
  ASSERT_EQ(0u, tav_ArrayDeque_popFirst(&q.d));
  ASSERT_EQ(0u, tav_ArrayDeque_popFirst(&q.d));
  for (int32_t v = 6; v <= 9; ++v) ASSERT_EQ(0u, q.addLast(v));
  EXPECT_EQ(8, q.d.capacity);
  EXPECT_GT(q.d.tail, q.d.capacity) << "the elements wrap around the end";
  EXPECT_EQ((std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9}), contents(&q.d));
  // Growth of a wrapped buffer keeps the order.
  ASSERT_EQ(0u, q.addLast(10));
  // The add of 10 has filled all eight slots (head 2, tail 10), so this addFirst has to grow a
  // buffer whose contents wrap around, and then place 2 in front of the moved elements.
  ASSERT_EQ(0u, q.addFirst(2));
  EXPECT_EQ(16, q.d.capacity);
  EXPECT_EQ((std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10}), contents(&q.d));
  checkIndices(q.d);
}

// Clearing gives the buffer back to the arena instead of keeping it for reuse, which is why
// usedBytes drops to 0. The next add starts over at capacity 4, not at the 8 reached before.
TEST(ArrayDeque, ClearFreesTheBufferAndAddAllocatesANewOne) {
  TestArena arena(1u << 14);
  IntDeque q(&arena.env);
  for (int32_t v = 0; v < 6; ++v) ASSERT_EQ(0u, q.addLast(v));
  ASSERT_EQ(0u, tav_ArrayDeque_clear(&q.d));
  EXPECT_EQ(nullptr, q.d.data);
  EXPECT_EQ(0, q.d.capacity);
  EXPECT_EQ(0, q.d.head);
  EXPECT_EQ(0, q.d.tail);
  EXPECT_EQ(0u, arena.env.usedBytes);
  ASSERT_EQ(0u, q.addLast(7));
  EXPECT_NE(nullptr, q.d.data);
  EXPECT_EQ(4, q.d.capacity);
  EXPECT_EQ(7, q.first());
}

TEST(ArrayDeque, RandomOperationsMatchStdDeque) {
  TestArena arena(1u << 18);
  counted::Scope scope;
  tav_ArrayDeque d;
  ASSERT_EQ(0u, tav_construct_ArrayDeque(&d, &arena.env, sizeof(Item)));
  ASSERT_EQ(0u, tav_ArrayDeque_setElementFunc(&d, nullptr, counted::construct, counted::destruct, counted::copy));
  EXPECT_EQ(&arena.env, d.elementContext) << "a null context keeps the arena";
  std::deque<int32_t> oracle;
  // The fixed seed makes a failing step repeatable.
  std::mt19937 rng(8);
  for (int step = 0; step < 5000; ++step) {
    const Item e = counted::make(static_cast<int32_t>(rng()), step);
    // Drift towards growth in the first half and back in the second.
    const unsigned r = rng() % 10;
    // Six of ten draws add in the first half and four of ten in the second, so the deque first
    // gains about 500 elements and then loses most of them again. Both growth and popping down to
    // empty get exercised.
    const bool add = step < 2500 ? r < 6 : r < 4;
    if (add) {
      if (rng() & 1) {
        ASSERT_EQ(0u, tav_ArrayDeque_addFirst(&d, &e));
        oracle.push_front(e.key);
      } else {
        ASSERT_EQ(0u, tav_ArrayDeque_addLast(&d, &e));
        oracle.push_back(e.key);
      }
    } else if (oracle.empty()) {
      // A pop with nothing to remove must report a status and leave the indices alone; the checks
      // after the branches confirm the latter.
      ASSERT_EQ(0x80000002u, tav_ArrayDeque_popFirst(&d));
    } else if (rng() & 1) {
      ASSERT_EQ(oracle.front(), static_cast<Item*>(tav_ArrayDeque_getFirst(&d))->key);
      ASSERT_EQ(0u, tav_ArrayDeque_popFirst(&d));
      oracle.pop_front();
    } else {
      ASSERT_EQ(oracle.back(), static_cast<Item*>(tav_ArrayDeque_getLast(&d))->key);
      ASSERT_EQ(0u, tav_ArrayDeque_popLast(&d));
      oracle.pop_back();
    }
    ASSERT_EQ(static_cast<int32_t>(oracle.size()), d.tail - d.head);
    // Live elements are constructs without a matching destruct. Equality with the oracle's size in
    // each step means that no slot is left constructed after a pop or after growth.
    ASSERT_EQ(static_cast<int>(oracle.size()), counted::stats.live());
    checkIndices(d);
    if (step % 100 == 0) {
      ASSERT_EQ(std::vector<int32_t>(oracle.begin(), oracle.end()), contents(&d));
    }
  }
  EXPECT_EQ(std::vector<int32_t>(oracle.begin(), oracle.end()), contents(&d));

  tav_ArrayDeque copy;
  ASSERT_EQ(0u, tav_construct_ArrayDeque(&copy, &arena.env, sizeof(Item)));
  ASSERT_EQ(0u, tav_ArrayDeque_setElementFunc(&copy, nullptr, counted::construct, counted::destruct, counted::copy));
  // The copy starts at slot 0 wherever the source's head was, so the element order is compared
  // rather than the raw buffers.
  ASSERT_EQ(0u, tav_ArrayDeque_copy(&copy, &d));
  EXPECT_EQ(d.capacity, copy.capacity);
  EXPECT_EQ(0, copy.head);
  EXPECT_EQ(std::vector<int32_t>(oracle.begin(), oracle.end()), contents(&copy));
  EXPECT_EQ(0u, tav_ArrayDeque_copy(&copy, &copy)) << "copying onto itself keeps everything";
  EXPECT_EQ(std::vector<int32_t>(oracle.begin(), oracle.end()), contents(&copy));
  // Both deques hold the full set here. A self-copy that cleared its destination first would have
  // lost the elements of copy, and one that appended would have doubled them.
  EXPECT_EQ(2 * static_cast<int>(oracle.size()), counted::stats.live());
  EXPECT_EQ(0u, tav_destruct_ArrayDeque(&copy));
  EXPECT_EQ(0u, tav_destruct_ArrayDeque(&d));
}

// Each operation calls the element functions exactly as often as described:
// a new slot is constructed and assigned; growth constructs and assigns the
// live elements in the new buffer and destructs the old ones; a pop destructs
// the one element; a copy clears dst and appends src's elements one by one.
TEST(ArrayDeque, ElementFunctionCallCounts) {
  // One row of the table: before is the number of elements put into the first deque, op the call
  // being measured, and the numbers are the expected callback counts followed by the element count
  // and capacity afterwards.
  struct Case {
    const char* what;
    int before;
    std::function<uint32_t(tav_ArrayDeque*, tav_ArrayDeque*)> op;
    int constructs, destructs, copies, count, capacity;
    bool checksDst = false;  // the counts and capacity after the call are dst's
  };
  // Static so that the lambdas below can use it without capturing anything.
  static const Item x = counted::make(99);
  // For the fifth addLast, four elements are constructed and assigned in the eight new slots and
  // the added one makes five of each, while the four old slots are destructed. For the copy, dst
  // destructs its own two elements, then constructs and assigns three.
  const Case cases[] = {
      {"addLast to empty", 0, [](tav_ArrayDeque* d, tav_ArrayDeque*) { return tav_ArrayDeque_addLast(d, &x); }, 1, 0,
       1, 1, 4},
      {"addFirst with room", 2, [](tav_ArrayDeque* d, tav_ArrayDeque*) { return tav_ArrayDeque_addFirst(d, &x); }, 1,
       0, 1, 3, 4},
      {"fifth addLast grows", 4, [](tav_ArrayDeque* d, tav_ArrayDeque*) { return tav_ArrayDeque_addLast(d, &x); }, 5,
       4, 5, 5, 8},
      {"fifth addFirst grows", 4, [](tav_ArrayDeque* d, tav_ArrayDeque*) { return tav_ArrayDeque_addFirst(d, &x); },
       5, 4, 5, 5, 8},
      {"popFirst", 3, [](tav_ArrayDeque* d, tav_ArrayDeque*) { return tav_ArrayDeque_popFirst(d); }, 0, 1, 0, 2, 4},
      {"popLast", 3, [](tav_ArrayDeque* d, tav_ArrayDeque*) { return tav_ArrayDeque_popLast(d); }, 0, 1, 0, 2, 4},
      {"clear", 5, [](tav_ArrayDeque* d, tav_ArrayDeque*) { return tav_ArrayDeque_clear(d); }, 0, 5, 0, 0, 0},
      // dst holds two elements of its own; src holds three in four slots.
      {"copy", 3, [](tav_ArrayDeque* d, tav_ArrayDeque* dst) { return tav_ArrayDeque_copy(dst, d); }, 3, 2, 3, 3, 4,
       true},
  };
  for (const Case& c : cases) {
    TestArena arena(1u << 12);
    counted::Scope scope;
    tav_ArrayDeque d, dst;
    for (tav_ArrayDeque* q : {&d, &dst}) {
      ASSERT_EQ(0u, tav_construct_ArrayDeque(q, &arena.env, sizeof(Item)));
      ASSERT_EQ(0u, tav_ArrayDeque_setElementFunc(q, nullptr, counted::construct, counted::destruct, counted::copy));
    }
    for (int i = 0; i < c.before; ++i) {
      const Item e = counted::make(i);
      ASSERT_EQ(0u, tav_ArrayDeque_addLast(&d, &e));
    }
    // dst gets its two elements in each case, although only the copy case touches it, so the setup
    // is the same throughout.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(0u, tav_ArrayDeque_addLast(&dst, &x));
    // Taken after both deques are filled, so the differences below count the measured call alone.
    const counted::Stats before = counted::stats;
    EXPECT_EQ(0u, c.op(&d, &dst)) << c.what;
    EXPECT_EQ(c.constructs, counted::stats.constructs - before.constructs) << c.what;
    EXPECT_EQ(c.destructs, counted::stats.destructs - before.destructs) << c.what;
    EXPECT_EQ(c.copies, counted::stats.copies - before.copies) << c.what;
    const tav_ArrayDeque& result = c.checksDst ? dst : d;
    EXPECT_EQ(c.count, result.tail - result.head) << c.what;
    EXPECT_EQ(c.capacity, result.capacity) << c.what;
    EXPECT_EQ(&arena.env, counted::lastContext) << c.what;
    EXPECT_EQ(0u, tav_destruct_ArrayDeque(&d));
    EXPECT_EQ(0u, tav_destruct_ArrayDeque(&dst));
  }
}

// A copy is refused when the element sizes differ (8 against 4) or when just one side has a copy
// function. The check comes before the destination is cleared, since b still holds its 2.
TEST(ArrayDeque, CopyNeedsEqualSettings) {
  TestArena arena(1u << 14);
  IntDeque a(&arena.env), b(&arena.env);
  tav_ArrayDeque wide;
  ASSERT_EQ(0u, tav_construct_ArrayDeque(&wide, &arena.env, 8));
  ASSERT_EQ(0u, a.addLast(1));
  ASSERT_EQ(0u, b.addLast(2));
  EXPECT_EQ(0x80000001u, tav_ArrayDeque_copy(&wide, &a.d));
  ASSERT_EQ(0u, tav_ArrayDeque_setElementFunc(&b.d, nullptr, nullptr, nullptr, counted::copy));
  EXPECT_EQ(0x80000001u, tav_ArrayDeque_copy(&b.d, &a.d));
  EXPECT_EQ(2, b.first()) << "a refused copy leaves dst as it was";
  EXPECT_EQ(0u, tav_destruct_ArrayDeque(&wide));
}

// The deque is full at capacity 4, so the first add replaces the buffer its argument points into.
// The value has to be carried over before the old buffer is gone.
TEST(ArrayDeque, AddingAnElementOfTheDequeItselfWhileGrowing) {
  TestArena arena(1u << 14);
  IntDeque q(&arena.env);
  for (int32_t v = 1; v <= 4; ++v) ASSERT_EQ(0u, q.addLast(v));
  ASSERT_EQ(0u, tav_ArrayDeque_addLast(&q.d, tav_ArrayDeque_getFirst(&q.d)));
  // Here five of eight slots are used and nothing is reallocated; head steps back from 0 to slot
  // 7. The last element is the 1 appended just before, hence a 1 at both ends.
  ASSERT_EQ(0u, tav_ArrayDeque_addFirst(&q.d, tav_ArrayDeque_getLast(&q.d)));
  EXPECT_EQ((std::vector<int32_t>{1, 1, 2, 3, 4, 1}), contents(&q.d));
}

// A failed growth costs the caller the elements already stored, not just the new one. Code that
// adds elements must treat this status as the loss of the whole contents.
TEST(ArrayDeque, GrowthWithoutMemoryEmptiesTheDeque) {
  TestArena arena(128);  // four 16-byte slots fit, eight do not
  counted::Scope scope;
  tav_ArrayDeque d;
  ASSERT_EQ(0u, tav_construct_ArrayDeque(&d, &arena.env, sizeof(Item)));
  ASSERT_EQ(0u, tav_ArrayDeque_setElementFunc(&d, nullptr, counted::construct, counted::destruct, counted::copy));
  for (int32_t v = 0; v < 4; ++v) {
    const Item e = counted::make(v);
    ASSERT_EQ(0u, tav_ArrayDeque_addLast(&d, &e));
  }
  const Item e = counted::make(9);
  EXPECT_EQ(0x80000004u, tav_ArrayDeque_addLast(&d, &e));
  EXPECT_EQ(0, counted::stats.live()) << "every element is destructed";
  EXPECT_EQ(nullptr, d.data);
  EXPECT_EQ(0, d.capacity);
  EXPECT_EQ(0, d.head);
  EXPECT_EQ(0, d.tail);
  EXPECT_EQ(0u, arena.env.usedBytes);
  ASSERT_EQ(0u, tav_ArrayDeque_addLast(&d, &e)) << "usable again";
  EXPECT_EQ(0u, tav_destruct_ArrayDeque(&d));
}

// Functions that return a status answer a null argument with 0x80000001, while the two getters
// have no status and return null, the same as for an empty deque.
TEST(ArrayDeque, NullArgumentsAreRefused) {
  TestArena arena(1u << 12);
  IntDeque q(&arena.env);
  ASSERT_EQ(0u, q.addLast(5));
  const int32_t v = 1;
  EXPECT_EQ(0x80000001u, tav_construct_ArrayDeque(nullptr, &arena.env, 4));
  EXPECT_EQ(0x80000001u, tav_destruct_ArrayDeque(nullptr));
  EXPECT_EQ(0x80000001u, tav_ArrayDeque_setElementFunc(nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0x80000001u, tav_ArrayDeque_clear(nullptr));
  EXPECT_EQ(0x80000001u, tav_ArrayDeque_addFirst(nullptr, &v));
  EXPECT_EQ(0x80000001u, tav_ArrayDeque_addFirst(&q.d, nullptr));
  EXPECT_EQ(0x80000001u, tav_ArrayDeque_addLast(nullptr, &v));
  EXPECT_EQ(0x80000001u, tav_ArrayDeque_addLast(&q.d, nullptr));
  EXPECT_EQ(nullptr, tav_ArrayDeque_getFirst(nullptr));
  EXPECT_EQ(nullptr, tav_ArrayDeque_getLast(nullptr));
  EXPECT_EQ(0x80000001u, tav_ArrayDeque_popFirst(nullptr));
  EXPECT_EQ(0x80000001u, tav_ArrayDeque_popLast(nullptr));
  EXPECT_EQ(0x80000001u, tav_ArrayDeque_copy(nullptr, &q.d));
  EXPECT_EQ(0x80000001u, tav_ArrayDeque_copy(&q.d, nullptr));
  // The refused calls that were given the valid deque, among them a copy in each direction, left
  // its single element in place.
  EXPECT_EQ((std::vector<int32_t>{5}), contents(&q.d));
}

}  // namespace
