#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "foundation/container_test_support.h"
#include "foundation/tav_priority_queue.h"
#include "foundation/tav_priority_queue_int32.h"

namespace {

using counted::Item;

void checkMaxHeap(const tav_PriorityQueueInt32& q) {
  for (int32_t i = 1; i < q.size; ++i) ASSERT_LE(q.buffer[i], q.buffer[(i - 1) / 2]) << "at " << i;
}

TEST(PriorityQueueInt32, RemovesInDescendingOrder) {
  TestArena arena(1u << 16);
  tav_PriorityQueueInt32 q;
  ASSERT_EQ(0u, tav_construct_PriorityQueueInt32(&q, &arena.env));
  EXPECT_EQ(4096, q.capacity);
  EXPECT_EQ(0, q.size);
  for (int32_t v : {5, 1, 5, 3}) ASSERT_EQ(0u, tav_PriorityQueueInt32_add(&q, v));
  std::vector<int32_t> out;
  while (q.size) out.push_back(tav_PriorityQueueInt32_remove(&q));
  EXPECT_EQ((std::vector<int32_t>{5, 5, 3, 1}), out);
  EXPECT_EQ(0, tav_PriorityQueueInt32_remove(&q)) << "an empty queue gives 0";
  EXPECT_EQ(0, q.size);
  EXPECT_EQ(0u, tav_destruct_PriorityQueueInt32(&q));
  EXPECT_EQ(nullptr, q.buffer);
}

TEST(PriorityQueueInt32, DoublesWhenFullAndKeepsOrder) {
  TestArena arena(1u << 17);
  tav_PriorityQueueInt32 q;
  ASSERT_EQ(0u, tav_construct_PriorityQueueInt32(&q, &arena.env));
  std::mt19937 rng(1);
  std::vector<int32_t> all;
  for (int i = 0; i < 4097; ++i) {
    all.push_back(static_cast<int32_t>(rng()));
    ASSERT_EQ(0u, tav_PriorityQueueInt32_add(&q, all.back()));
    EXPECT_EQ(i < 4096 ? 4096 : 8192, q.capacity);
  }
  EXPECT_EQ(8192u * 4u + 16u, arena.env.usedBytes) << "the old buffer is given back";
  checkMaxHeap(q);
  std::sort(all.rbegin(), all.rend());
  for (int32_t v : all) ASSERT_EQ(v, tav_PriorityQueueInt32_remove(&q));
  EXPECT_EQ(0u, tav_destruct_PriorityQueueInt32(&q));
}

TEST(PriorityQueueInt32, RandomAddRemoveAndRemoveXMatchAMultiset) {
  TestArena arena(1u << 16);
  tav_PriorityQueueInt32 q;
  ASSERT_EQ(0u, tav_construct_PriorityQueueInt32(&q, &arena.env));
  std::multiset<int32_t> oracle;
  std::mt19937 rng(77);
  for (int step = 0; step < 5000; ++step) {
    const int32_t v = static_cast<int32_t>(rng() % 64) - 32;
    switch (rng() % 3) {
      case 0:
        ASSERT_EQ(0u, tav_PriorityQueueInt32_add(&q, v));
        oracle.insert(v);
        break;
      case 1:
        if (!oracle.empty()) {
          ASSERT_EQ(*oracle.rbegin(), tav_PriorityQueueInt32_remove(&q));
          oracle.erase(std::prev(oracle.end()));
        }
        break;
      default: {
        auto it = oracle.find(v);
        ASSERT_EQ(it != oracle.end() ? 0u : 0x80000020u, tav_PriorityQueueInt32_removeX(&q, v));
        if (it != oracle.end()) oracle.erase(it);
      }
    }
    ASSERT_EQ(static_cast<int32_t>(oracle.size()), q.size);
    checkMaxHeap(q);
  }
  EXPECT_EQ(0u, tav_destruct_PriorityQueueInt32(&q));
}

TEST(PriorityQueueInt32, RemoveXOfAnAbsentValueChangesNothing) {
  TestArena arena(1u << 16);
  tav_PriorityQueueInt32 q;
  ASSERT_EQ(0u, tav_construct_PriorityQueueInt32(&q, &arena.env));
  EXPECT_EQ(0x80000020u, tav_PriorityQueueInt32_removeX(&q, 1)) << "empty";
  for (int32_t v : {9, 4, 7, 1, 3}) ASSERT_EQ(0u, tav_PriorityQueueInt32_add(&q, v));
  const std::vector<int32_t> before(q.buffer, q.buffer + q.size);
  EXPECT_EQ(0x80000020u, tav_PriorityQueueInt32_removeX(&q, 5));
  EXPECT_EQ(before, std::vector<int32_t>(q.buffer, q.buffer + q.size));
  // Removing a leaf whose replacement is greater than its new parent makes
  // the replacement move up.
  ASSERT_EQ(0u, tav_PriorityQueueInt32_removeX(&q, 9));
  ASSERT_EQ(0u, tav_PriorityQueueInt32_removeX(&q, 1));
  checkMaxHeap(q);
  EXPECT_EQ(7, tav_PriorityQueueInt32_remove(&q));
  EXPECT_EQ(0u, tav_destruct_PriorityQueueInt32(&q));
}

TEST(PriorityQueueInt32, ExhaustedArenaAndNullArguments) {
  TestArena arena(1024);  // too small for the first buffer
  tav_PriorityQueueInt32 q;
  EXPECT_EQ(0x80000004u, tav_construct_PriorityQueueInt32(&q, &arena.env));
  EXPECT_EQ(0, q.capacity);
  EXPECT_EQ(0x80000004u, tav_PriorityQueueInt32_add(&q, 1));
  EXPECT_EQ(0, q.size);
  EXPECT_EQ(0x80000020u, tav_PriorityQueueInt32_removeX(&q, 1));
  EXPECT_EQ(0u, tav_destruct_PriorityQueueInt32(&q));

  EXPECT_EQ(0x80000001u, tav_construct_PriorityQueueInt32(nullptr, &arena.env));
  EXPECT_EQ(0x80000001u, tav_destruct_PriorityQueueInt32(nullptr));
  EXPECT_EQ(0x80000001u, tav_PriorityQueueInt32_add(nullptr, 1));
  EXPECT_EQ(0, tav_PriorityQueueInt32_remove(nullptr));
  EXPECT_EQ(0x80000001u, tav_PriorityQueueInt32_removeX(nullptr, 1));
}

struct CountedQueue {
  explicit CountedQueue(tav_Environment* env) {
    EXPECT_EQ(0u, tav_construct_PriorityQueue(&q, env, sizeof(Item)));
    EXPECT_EQ(0u, tav_PriorityQueue_setElementFunc(&q, nullptr, counted::construct, counted::destruct,
                                                   counted::copy, counted::compare));
  }
  ~CountedQueue() { EXPECT_EQ(0u, tav_destruct_PriorityQueue(&q)); }
  const Item& top() { return *static_cast<Item*>(tav_PriorityQueue_front(&q)); }
  tav_PriorityQueue q;
};

TEST(PriorityQueue, RandomOperationsMatchStdPriorityQueue) {
  TestArena arena(1u << 18);
  counted::Scope scope;
  CountedQueue cq(&arena.env);
  std::priority_queue<int32_t> oracle;
  std::mt19937 rng(3);
  for (int step = 0; step < 4000; ++step) {
    if (rng() % 5 < 3) {
      const Item e = counted::make(static_cast<int32_t>(rng() % 500), step);
      ASSERT_EQ(0u, tav_PriorityQueue_add(&cq.q, &e));
      oracle.push(e.key);
    } else if (!oracle.empty()) {
      ASSERT_EQ(oracle.top(), cq.top().key);
      ASSERT_EQ(0u, tav_PriorityQueue_pop(&cq.q));
      oracle.pop();
    } else {
      ASSERT_EQ(0x80000002u, tav_PriorityQueue_pop(&cq.q));
    }
    ASSERT_EQ(static_cast<int32_t>(oracle.size()), cq.q.list.size);
    ASSERT_EQ(static_cast<int>(oracle.size()), counted::stats.live()) << "one live element per queued one";
    if (!oracle.empty()) {
      ASSERT_EQ(oracle.top(), cq.top().key);
    }
  }
  EXPECT_EQ(0u, tav_PriorityQueue_clear(&cq.q));
  EXPECT_EQ(0, cq.q.list.size);
  EXPECT_EQ(0, counted::stats.live());
}

TEST(PriorityQueue, PopOrderAndTies) {
  TestArena arena(1u << 14);
  tav_PriorityQueue q;
  ASSERT_EQ(0u, tav_construct_PriorityQueue(&q, &arena.env, 8));
  EXPECT_EQ(0x80000002u, tav_PriorityQueue_pop(&q));
  // Default order: the first words as signed integers.
  const int32_t two[2][2] = {{-5, 0}, {3, 0}};
  for (auto& e : two) ASSERT_EQ(0u, tav_PriorityQueue_add(&q, e));
  EXPECT_EQ(3, *static_cast<int32_t*>(tav_PriorityQueue_front(&q)));
  ASSERT_EQ(0u, tav_PriorityQueue_pop(&q));
  EXPECT_EQ(-5, *static_cast<int32_t*>(tav_PriorityQueue_front(&q)));
  ASSERT_EQ(0u, tav_PriorityQueue_pop(&q));
  EXPECT_EQ(0, q.list.size);
  // Equal keys: a new element does not pass an equal parent, and sifting
  // down follows the right child on a tie. The second words tell them apart.
  const int32_t items[][2] = {{7, 1}, {7, 2}, {7, 3}, {1, 4}};
  for (auto& e : items) ASSERT_EQ(0u, tav_PriorityQueue_add(&q, e));
  const int32_t* data = static_cast<const int32_t*>(q.list.data);
  EXPECT_EQ((std::vector<int32_t>{7, 1, 7, 2, 7, 3, 1, 4}), std::vector<int32_t>(data, data + 8));
  ASSERT_EQ(0u, tav_PriorityQueue_pop(&q));
  data = static_cast<const int32_t*>(q.list.data);
  EXPECT_EQ((std::vector<int32_t>{7, 3, 7, 2, 1, 4}), std::vector<int32_t>(data, data + 6));
  EXPECT_EQ(0u, tav_destruct_PriorityQueue(&q));
}

TEST(PriorityQueue, DefaultOrderOfElementsShorterThanAWord) {
  TestArena arena(1u << 14);
  tav_PriorityQueue q;
  ASSERT_EQ(0u, tav_construct_PriorityQueue(&q, &arena.env, 2));
  const int16_t values[] = {3, 300, -2, 7, 1000, 0, 42, 5};
  for (int16_t v : values) ASSERT_EQ(0u, tav_PriorityQueue_add(&q, &v));
  std::vector<int16_t> out;
  while (q.list.size) {
    int16_t top;
    std::memcpy(&top, tav_PriorityQueue_front(&q), 2);
    out.push_back(top);
    ASSERT_EQ(0u, tav_PriorityQueue_pop(&q));
  }
  // Read as zero-extended words: -2 is 65534 and goes first.
  EXPECT_EQ((std::vector<int16_t>{-2, 1000, 300, 42, 7, 5, 3, 0}), out);
  EXPECT_EQ(0u, tav_destruct_PriorityQueue(&q));
}

TEST(PriorityQueue, AddingAnElementOfTheQueueItself) {
  TestArena arena(1u << 14);
  counted::Scope scope;
  CountedQueue cq(&arena.env);
  for (int32_t k : {1, 2, 3, 4}) {
    const Item e = counted::make(k);
    ASSERT_EQ(0u, tav_PriorityQueue_add(&cq.q, &e));
  }
  ASSERT_EQ(4, cq.q.list.capacity);
  // The top element re-added: the buffer grows and the element moves.
  ASSERT_EQ(0u, tav_PriorityQueue_add(&cq.q, tav_PriorityQueue_front(&cq.q)));
  std::vector<int32_t> out;
  while (cq.q.list.size) {
    out.push_back(cq.top().key);
    ASSERT_EQ(0u, tav_PriorityQueue_pop(&cq.q));
  }
  EXPECT_EQ((std::vector<int32_t>{4, 4, 3, 2, 1}), out);
}

TEST(PriorityQueue, NullArgumentsAndExhaustedArena) {
  TestArena arena(64);
  tav_PriorityQueue q;
  const int32_t e = 1;
  EXPECT_EQ(0x80000001u, tav_construct_PriorityQueue(nullptr, &arena.env, 4));
  ASSERT_EQ(0u, tav_construct_PriorityQueue(&q, &arena.env, 32));
  EXPECT_EQ(0x80000001u, tav_destruct_PriorityQueue(nullptr));
  EXPECT_EQ(0x80000001u, tav_PriorityQueue_setElementFunc(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0x80000001u, tav_PriorityQueue_clear(nullptr));
  EXPECT_EQ(0x80000001u, tav_PriorityQueue_add(nullptr, &e));
  EXPECT_EQ(0x80000001u, tav_PriorityQueue_add(&q, nullptr));
  EXPECT_EQ(nullptr, tav_PriorityQueue_front(nullptr));
  EXPECT_EQ(0x80000001u, tav_PriorityQueue_pop(nullptr));
  EXPECT_EQ(0, q.list.size);
  EXPECT_EQ(0x80000004u, tav_PriorityQueue_add(&q, &e)) << "four 32-byte slots do not fit";
  EXPECT_EQ(0, q.list.size);
  EXPECT_EQ(0u, tav_destruct_PriorityQueue(&q));
}

}  // namespace
