// The bounded blocking queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include "foundation/concurrency_test_support.h"
#include "foundation/tav_linked_blocking_queue.h"

using tavtest::Arena;
using tavtest::SysCalls;

namespace {

// The queue just passes pointers through, so a small number can stand for an item. It must not be
// 0: a null item is refused on the way in and means "nothing" on the way out.
void* item(uintptr_t v) { return reinterpret_cast<void*>(v); }
uintptr_t value(void* p) { return reinterpret_cast<uintptr_t>(p); }

// Keeps a ready queue for one test. The arena must be declared first, so that it outlives the
// queue.
struct Queue {
  explicit Queue(Arena& a, int32_t capacity) {
    EXPECT_EQ(0u, tav_construct_LinkedBlockingQueue(&q, &a.env));
    EXPECT_EQ(0u, tav_LinkedBlockingQueue_init(&q, capacity));
  }
  ~Queue() {
    // Destruct refuses a queue that still holds items, so whatever a test left behind is taken out
    // first.
    while (tav_LinkedBlockingQueue_poll(&q)) {
    }
    EXPECT_EQ(0u, tav_destruct_LinkedBlockingQueue(&q));
  }
  tav_LinkedBlockingQueue q;
};

}  // namespace

// The three sizes fit 16 bytes per slot plus 208: 100 slots give 1600 + 208 = 1808. A capacity of
// 0, or one whose size does not fit 32 bits, gives 0xFFFFFFFF.
TEST(BlockingQueue, BufferSize) {
  EXPECT_EQ(1808u, tav_LinkedBlockingQueue_getBufferSize(100));
  EXPECT_EQ(224u, tav_LinkedBlockingQueue_getBufferSize(1));
  EXPECT_EQ(16592u, tav_LinkedBlockingQueue_getBufferSize(1024));
  EXPECT_EQ(0xFFFFFFFFu, tav_LinkedBlockingQueue_getBufferSize(0));
  EXPECT_EQ(0xFFFFFFFFu, tav_LinkedBlockingQueue_getBufferSize(INT32_MAX));
}

// Init may be repeated as long as the queue is empty, and the unchanged arena use shows that the
// old ring was given back. With an item inside, both init and destruct are refused and the queue
// keeps its capacity and contents, so no item is lost unnoticed.
TEST(BlockingQueue, SetUpAndTearDown) {
  Arena arena;
  tav_LinkedBlockingQueue q;
  EXPECT_EQ(0x80000001u, tav_construct_LinkedBlockingQueue(nullptr, &arena.env));
  ASSERT_EQ(0u, tav_construct_LinkedBlockingQueue(&q, &arena.env));
  EXPECT_EQ(0x80000001u, tav_LinkedBlockingQueue_init(nullptr, 4));
  EXPECT_EQ(0x80000001u, tav_LinkedBlockingQueue_init(&q, 0));
  ASSERT_EQ(0u, tav_LinkedBlockingQueue_init(&q, 4));
  EXPECT_EQ(4u, tav_LinkedBlockingQueue_getCapacity(&q));
  EXPECT_EQ(0u, tav_LinkedBlockingQueue_size(&q));
  const uint32_t used = arena.used();
  ASSERT_EQ(0u, tav_LinkedBlockingQueue_init(&q, 4));  // an empty queue is built again
  EXPECT_EQ(used, arena.used());

  ASSERT_EQ(1u, tav_LinkedBlockingQueue_offer(&q, item(11)));
  EXPECT_EQ(0x80000002u, tav_LinkedBlockingQueue_init(&q, 8));
  EXPECT_EQ(0x80000002u, tav_destruct_LinkedBlockingQueue(&q));
  EXPECT_EQ(4u, tav_LinkedBlockingQueue_getCapacity(&q));
  EXPECT_EQ(1u, tav_LinkedBlockingQueue_size(&q));
  EXPECT_EQ(item(11), tav_LinkedBlockingQueue_poll(&q));
  EXPECT_EQ(0u, tav_destruct_LinkedBlockingQueue(&q));
  EXPECT_EQ(0u, arena.used());
  EXPECT_EQ(0xFFFFFFFFu, tav_LinkedBlockingQueue_size(nullptr));
  EXPECT_EQ(0xFFFFFFFFu, tav_LinkedBlockingQueue_getCapacity(nullptr));
  EXPECT_EQ(0x80000001u, tav_destruct_LinkedBlockingQueue(nullptr));

  // A ring the arena cannot hold, also one whose byte size exceeds 32 bits.
  for (int32_t capacity : {100000, INT32_MAX}) {
    // After a failed init the queue behaves like one that was just constructed: offer refuses the
    // item, destruct succeeds and the arena holds nothing.
    ASSERT_EQ(0u, tav_construct_LinkedBlockingQueue(&q, &arena.env));
    EXPECT_EQ(0x80000004u, tav_LinkedBlockingQueue_init(&q, capacity));
    EXPECT_EQ(0u, tav_LinkedBlockingQueue_offer(&q, item(1)));
    EXPECT_EQ(0u, tav_destruct_LinkedBlockingQueue(&q));
    EXPECT_EQ(0u, arena.used());
  }
}

// Two items queued before the first take both come out, in order; a model
// run over many rounds makes the ring wrap around many times.
TEST(BlockingQueue, ItemsComeOutInOrder) {
  Arena arena;
  {
    Queue w(arena, 4);
    EXPECT_EQ(1u, tav_LinkedBlockingQueue_offer(&w.q, item(1)));
    EXPECT_EQ(1u, tav_LinkedBlockingQueue_put(&w.q, item(2)));
    EXPECT_EQ(item(1), tav_LinkedBlockingQueue_poll(&w.q));
    EXPECT_EQ(item(2), tav_LinkedBlockingQueue_take(&w.q));
    EXPECT_EQ(nullptr, tav_LinkedBlockingQueue_poll(&w.q));
  }
  // Capacity 1 makes the queue switch between full and empty, while 2 and 5 also pass through
  // states in between.
  for (int32_t capacity : {1, 2, 5}) {
    Queue w(arena, capacity);
    std::deque<uintptr_t> model;
    std::mt19937 rng(capacity);
    uintptr_t next = 1;
    for (int step = 0; step < 3000; ++step) {
      if (rng() % 2) {
        const uint32_t queued = tav_LinkedBlockingQueue_offer(&w.q, item(next));
        // The non-blocking offer must accept exactly when the model has room, so a wrong full
        // check shows up at once.
        ASSERT_EQ(model.size() < size_t(capacity) ? 1u : 0u, queued) << step;
        if (queued) model.push_back(next);
        // Advances after a refusal too, so a refused item that surfaced later would not match any
        // number in the model.
        ++next;
      } else {
        void* got = tav_LinkedBlockingQueue_poll(&w.q);
        // An empty queue polls null, which value() turns into 0; real items start at 1 and cannot
        // be confused with it.
        ASSERT_EQ(model.empty() ? 0u : model.front(), value(got)) << step;
        if (!model.empty()) model.pop_front();
      }
      ASSERT_EQ(model.size(), tav_LinkedBlockingQueue_size(&w.q));
    }
  }
}

// Refusals come back as 0 or null rather than as a status. A queue without a ring could never gain
// room or items, so put and take return instead of blocking for good, and the timed calls do not
// depend on their timeout.
TEST(BlockingQueue, RefusedItemsAndUnsetQueues) {
  Arena arena;
  Queue w(arena, 2);
  EXPECT_EQ(0u, tav_LinkedBlockingQueue_put(&w.q, nullptr));
  EXPECT_EQ(0u, tav_LinkedBlockingQueue_offer(&w.q, nullptr));
  EXPECT_EQ(0u, tav_LinkedBlockingQueue_offerMillis(&w.q, nullptr, 5));
  EXPECT_EQ(0u, tav_LinkedBlockingQueue_size(&w.q));
  EXPECT_EQ(0u, tav_LinkedBlockingQueue_put(nullptr, item(1)));
  EXPECT_EQ(nullptr, tav_LinkedBlockingQueue_take(nullptr));
  // A queue that was only constructed neither waits nor takes anything.
  tav_LinkedBlockingQueue unset;
  tav_construct_LinkedBlockingQueue(&unset, &arena.env);
  EXPECT_EQ(0u, tav_LinkedBlockingQueue_put(&unset, item(1)));
  EXPECT_EQ(0u, tav_LinkedBlockingQueue_offerMillis(&unset, item(1), 1000));
  EXPECT_EQ(nullptr, tav_LinkedBlockingQueue_take(&unset));
  EXPECT_EQ(nullptr, tav_LinkedBlockingQueue_pollMillis(&unset, 1000));
  EXPECT_EQ(0u, tav_destruct_LinkedBlockingQueue(&unset));
}

TEST(BlockingQueue, TimedOperationsRunOut) {
  Arena arena;
  Queue w(arena, 1);
  // Zero and negative timeouts mean "do not wait". The 2 second limit is wide enough for a busy
  // machine and still catches a negative value taken as an endless wait.
  for (int32_t ms : {0, -1}) {
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(nullptr, tav_LinkedBlockingQueue_pollMillis(&w.q, ms));
    EXPECT_LT(tavtest::secondsSince(t0), 2.0);
  }
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(nullptr, tav_LinkedBlockingQueue_pollMillis(&w.q, 10));
  // The lower limit leaves 2 ms of tolerance under the requested 10 ms, and the upper one just
  // separates a slow machine from a hang.
  EXPECT_GE(tavtest::secondsSince(t0), 0.008);
  EXPECT_LT(tavtest::secondsSince(t0), 10.0);

  ASSERT_EQ(1u, tav_LinkedBlockingQueue_offerMillis(&w.q, item(5), 10));
  for (int32_t ms : {0, -3}) {
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(0u, tav_LinkedBlockingQueue_offerMillis(&w.q, item(6), ms));
    EXPECT_LT(tavtest::secondsSince(t0), 2.0);
  }
  EXPECT_EQ(0u, tav_LinkedBlockingQueue_offer(&w.q, item(6)));
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(0u, tav_LinkedBlockingQueue_offerMillis(&w.q, item(6), 10));
  EXPECT_GE(tavtest::secondsSince(t0), 0.008);
  EXPECT_LT(tavtest::secondsSince(t0), 10.0);
  EXPECT_EQ(1u, tav_LinkedBlockingQueue_size(&w.q));
  // Getting 5 shows that none of the refused offers of 6 replaced or displaced the queued item.
  EXPECT_EQ(item(5), tav_LinkedBlockingQueue_pollMillis(&w.q, 10));
}

TEST(BlockingQueue, BlockedSidesWake) {
  Arena arena;
  Queue w(arena, 1);
  void* got = nullptr;
  std::thread consumer([&] { got = tav_LinkedBlockingQueue_take(&w.q); });
  // Gives the consumer time to block in take, which is the case of interest. The result is the
  // same if it starts late, so the sleep cannot make the test fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(1u, tav_LinkedBlockingQueue_put(&w.q, item(7)));
  consumer.join();
  // got is written by the other thread without a lock; the join before this line makes reading it
  // valid.
  EXPECT_EQ(item(7), got);

  ASSERT_EQ(1u, tav_LinkedBlockingQueue_put(&w.q, item(8)));
  uint32_t queued = 0;
  std::thread producer([&] { queued = tav_LinkedBlockingQueue_put(&w.q, item(9)); });
  std::thread timedProducer([&] {
    // Room may take longer than one timeout to appear, so the offer is repeated until it succeeds.
    while (!tav_LinkedBlockingQueue_offerMillis(&w.q, item(10), 5)) {
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // With a single slot, each take lets one of the two waiting producers in. Which one comes first
  // is not defined, so the test compares the sum 9 + 10 = 19.
  EXPECT_EQ(item(8), tav_LinkedBlockingQueue_take(&w.q));
  void* second = tav_LinkedBlockingQueue_take(&w.q);
  void* third = tav_LinkedBlockingQueue_pollMillis(&w.q, 60000);
  producer.join();
  timedProducer.join();
  EXPECT_EQ(1u, queued);
  EXPECT_EQ(19u, value(second) + value(third));  // 9 and 10, in either order
}

// An item that was queued is reported as queued, and one that was taken is
// handed back, even when a later signal or lock of the hand-over fails; an
// item that never got in is reported as refused.
TEST(BlockingQueue, ResultsFollowTheItemWhenCallsFail) {
  // plug installs a failing replacement for one system call, and callsBeforeFailure says how many
  // calls to it still succeed. For the lock it is 1: the first lock guards the item's own side and
  // must work, the second belongs to the side to be woken.
  struct Case {
    const char* name;
    void (*plug)(tav_ThreadSysCalls&);
    int callsBeforeFailure;
  };
  const Case afterTheItem[] = {
      {"signal", [](tav_ThreadSysCalls& c) { c.condSignal = tavtest::condSignalFails; }, 0},
      {"lock of the other side", [](tav_ThreadSysCalls& c) { c.mutexLock = tavtest::mutexLockFails; }, 1},
  };
  for (const Case& k : afterTheItem) {
    Arena arena;
    // With one slot, a single offer goes from empty to full and a single poll back to empty, so
    // both have to signal the other side.
    Queue w(arena, 1);
    {
      SysCalls sys;
      k.plug(sys.calls);
      // Into an empty queue: the consumers' side is signalled.
      sys.failAfter(k.callsBeforeFailure);
      EXPECT_EQ(1u, tav_LinkedBlockingQueue_offer(&w.q, item(3))) << k.name;
      // Confirms that the injected failure really happened; otherwise the good result would prove
      // nothing. The counter runs on to 2 for the poll.
      EXPECT_EQ(1, tavtest::gFailures.load()) << k.name;
      EXPECT_EQ(1u, tav_LinkedBlockingQueue_size(&w.q)) << k.name;
      // Out of a full queue: the producers' side is signalled.
      sys.failAfter(k.callsBeforeFailure);
      EXPECT_EQ(item(3), tav_LinkedBlockingQueue_poll(&w.q)) << k.name;
      EXPECT_EQ(2, tavtest::gFailures.load()) << k.name;
      EXPECT_EQ(0u, tav_LinkedBlockingQueue_size(&w.q)) << k.name;
    }
    // The queue still works afterwards.
    EXPECT_EQ(1u, tav_LinkedBlockingQueue_offer(&w.q, item(4)));
    EXPECT_EQ(item(4), tav_LinkedBlockingQueue_poll(&w.q));
  }
  Arena arena;
  // One item in two slots: neither side would have to wait, so the refusals below come from the
  // failing lock alone.
  Queue w(arena, 2);
  ASSERT_EQ(1u, tav_LinkedBlockingQueue_offer(&w.q, item(1)));
  {
    SysCalls sys;
    sys.calls.mutexLock = tavtest::mutexLockFails;
    sys.failAfter(0);
    EXPECT_EQ(0u, tav_LinkedBlockingQueue_put(&w.q, item(2)));
    EXPECT_EQ(0u, tav_LinkedBlockingQueue_offerMillis(&w.q, item(2), 5));
    EXPECT_EQ(nullptr, tav_LinkedBlockingQueue_take(&w.q));
    EXPECT_EQ(nullptr, tav_LinkedBlockingQueue_pollMillis(&w.q, 5));
  }
  // The item put in before is still there and the refused ones are not. The next offer fills the
  // queue, so that put has to wait.
  EXPECT_EQ(1u, tav_LinkedBlockingQueue_size(&w.q));
  ASSERT_EQ(1u, tav_LinkedBlockingQueue_offer(&w.q, item(2)));
  {
    SysCalls sys;  // a failing wait on a full queue refuses the item
    sys.calls.condWait = tavtest::condWaitFails;
    sys.failAfter(0);
    EXPECT_EQ(0u, tav_LinkedBlockingQueue_put(&w.q, item(5)));
  }
  EXPECT_EQ(item(1), tav_LinkedBlockingQueue_poll(&w.q));
  EXPECT_EQ(item(2), tav_LinkedBlockingQueue_poll(&w.q));
  {
    SysCalls sys;  // and on an empty queue takes nothing
    sys.calls.condWait = tavtest::condWaitFails;
    sys.failAfter(0);
    EXPECT_EQ(nullptr, tav_LinkedBlockingQueue_take(&w.q));
  }
}

// Several producers and consumers with every put and take flavour: each item
// arrives exactly once, and each consumer sees every producer's items in the
// order that producer queued them.
TEST(BlockingQueue, ManyProducersManyConsumers) {
  Arena arena;
  Queue w(arena, 8);
  const int kProducers = 4, kConsumers = 4, kItems = 2500;
  // Encoded items are even and at least 1 << 20, so 1 cannot be one of them.
  const uintptr_t kStop = 1;
  // The producer number plus one goes above bit 20 and the sequence number, shifted by one, below
  // it. Producer 2 with sequence 5 gives 3 << 20 | 10 = 3145738.
  auto encode = [](int producer, int seq) { return (uintptr_t(producer + 1) << 20) | uintptr_t(seq) << 1; };
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p)
    threads.emplace_back([&, p] {
      for (int s = 0; s < kItems; ++s) {
        void* it = item(encode(p, s));
        // Mixes the waiting, timed and immediate calls within each producer, and starts each at a
        // different one. The latter two repeat the same item until it is accepted, which keeps the
        // producer's order.
        switch ((p + s) % 3) {
          case 0: ASSERT_EQ(1u, tav_LinkedBlockingQueue_put(&w.q, it)); break;
          case 1: while (!tav_LinkedBlockingQueue_offerMillis(&w.q, it, 2)) {} break;
          default: while (!tav_LinkedBlockingQueue_offer(&w.q, it)) std::this_thread::yield();
        }
      }
    });
  // Each consumer appends to its own list, so no lock is needed, and the lists are read after the
  // consumers are joined.
  std::vector<std::vector<uintptr_t>> got(kConsumers);
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c)
    consumers.emplace_back([&, c] {
      for (int n = 0;; ++n) {
        void* it = nullptr;
        switch ((c + n) % 3) {
          case 0: it = tav_LinkedBlockingQueue_take(&w.q); break;
          case 1: while (!(it = tav_LinkedBlockingQueue_pollMillis(&w.q, 2))) {} break;
          default: while (!(it = tav_LinkedBlockingQueue_poll(&w.q))) std::this_thread::yield();
        }
        // A consumer leaves at its first stop marker, so it cannot take one meant for another
        // consumer.
        if (value(it) == kStop) return;
        got[c].push_back(value(it));
      }
    });
  // The producers must finish before the markers go in. Items come out in queue order, so every
  // real item is then taken before the first marker.
  for (auto& t : threads) t.join();
  for (int c = 0; c < kConsumers; ++c) ASSERT_EQ(1u, tav_LinkedBlockingQueue_put(&w.q, item(kStop)));
  for (auto& t : consumers) t.join();

  std::vector<std::vector<int>> seen(kProducers, std::vector<int>(kItems, 0));
  for (const auto& list : got) {
    // Kept per consumer, because the order between two consumers' lists says nothing about the
    // order in the queue.
    std::vector<int> last(kProducers, -1);
    for (uintptr_t v : list) {
      // Reverses encode: 3145738 >> 20 is 3, so producer 2, and the 19 bits above bit 0 give
      // sequence 5.
      const int p = int(v >> 20) - 1, s = int((v >> 1) & 0x7FFFF);
      ASSERT_TRUE(p >= 0 && p < kProducers && s < kItems) << v;
      // Gaps are expected, as other consumers take the items between; only a step back or a repeat
      // is an error.
      ASSERT_LT(last[p], s) << "producer " << p << " out of order";
      last[p] = s;
      ++seen[p][s];
    }
  }
  // Exactly one sighting per item rules out both lost and duplicated items across all consumers.
  for (int p = 0; p < kProducers; ++p)
    for (int s = 0; s < kItems; ++s) ASSERT_EQ(1, seen[p][s]) << p << ":" << s;
  EXPECT_EQ(0u, tav_LinkedBlockingQueue_size(&w.q));
}
