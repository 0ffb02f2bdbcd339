/*
 * Stresses one arena from eight threads, then inspects its record for leftovers. Each thread keeps
 * a private list of its live blocks, so the threads share only the arena, a start flag and two
 * counters. Faults are counted atomically and asserted on the main thread. The final checks read
 * the arena's fields directly, so they must come after every join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "foundation/tav_heap2.h"

namespace {

struct Live {
  uint8_t* p;
  uint32_t n;
  uint8_t canary;
  bool aligned;  // from tav_Env_mallocAlignment
};

// Byte i must be canary + i modulo 256: a canary of 250 runs 250 to 255, then 0.
bool canaryIntact(const Live& b) {
  for (uint32_t i = 0; i < b.n; ++i)
    if (b.p[i] != static_cast<uint8_t>(b.canary + i)) return false;
  return true;
}

}  // namespace

// Threads allocate and release blocks of mixed sizes from one arena at once.
// Every block is filled with its own canary bytes, checked before release:
// overlapping blocks or a header written into a live payload show up there.
TEST(Heap2Mt, ConcurrentAllocationAndReleaseKeepEveryBlockIntact) {
  constexpr int kThreads = 8;
  constexpr int kOps = 3000;
  constexpr uint32_t kBuffer = 1u << 20;
  std::vector<uint8_t> buf(kBuffer);
  tav_Environment env;
  ASSERT_EQ(0u, tav_construct_Environment(&env, buf.data(), kBuffer));
  const uint32_t total = env.size;

  std::atomic<int> bad{0}, refused{0}, go{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(1234u + static_cast<unsigned>(t));
      std::vector<Live> live;
      // Spins until the release store below, so that the threads start together.
      while (go.load(std::memory_order_acquire) == 0) {
      }
      for (int op = 0; op < kOps; ++op) {
        // An empty list forces an allocation, which also keeps the modulo by live.size() below
        // from dividing by zero; 40 live blocks force a release.
        const bool alloc = live.empty() || (live.size() < 40 && rng() % 3 != 0);
        if (alloc) {
          Live b;
          b.n = 1 + rng() % (rng() % 8 == 0 ? 2000 : 120);
          b.canary = static_cast<uint8_t>(t * 31 + op);
          b.aligned = rng() % 4 == 0;
          b.p = static_cast<uint8_t*>(b.aligned ? tav_Env_mallocAlignment(&env, b.n, 64)
                                                : tav_Heap2_malloc(&env, b.n));
          if (!b.p) {
            refused.fetch_add(1);
            continue;
          }
          if (reinterpret_cast<uintptr_t>(b.p) % (b.aligned ? 64 : 16) != 0) bad.fetch_add(1);
          for (uint32_t i = 0; i < b.n; ++i) b.p[i] = static_cast<uint8_t>(b.canary + i);
          live.push_back(b);
        } else {
          const size_t k = rng() % live.size();
          const Live b = live[k];
          // Fills the gap with the last entry; b was copied first because its slot is overwritten.
          live[k] = live.back();
          live.pop_back();
          if (!canaryIntact(b)) bad.fetch_add(1);
          // The release call must match the call that allocated the block.
          const uint32_t st = b.aligned ? tav_Env_freeAlignment(&env, b.p) : tav_Heap2_free(&env, b.p);
          if (st != 0) bad.fetch_add(1);
        }
      }
      // Without this, leftover blocks would keep usedBytes above zero.
      for (const Live& b : live) {
        if (!canaryIntact(b)) bad.fetch_add(1);
        if ((b.aligned ? tav_Env_freeAlignment(&env, b.p) : tav_Heap2_free(&env, b.p)) != 0) bad.fetch_add(1);
      }
    });
  }
  go.store(1, std::memory_order_release);
  for (auto& th : threads) th.join();

  EXPECT_EQ(0, bad.load());
  // At most 8 * 40 = 320 blocks live at once, each up to 2080 bytes with alignment overhead:
  // 665600 of 1048576.
  EXPECT_EQ(0, refused.load());  // the buffer is far larger than the peak
  EXPECT_EQ(0u, env.usedBytes);
  EXPECT_EQ(1u, env.blockCount);
  EXPECT_GT(env.peakBlockCount, static_cast<uint32_t>(kThreads));
  EXPECT_GT(env.peakUsedBytes, 0u);
  EXPECT_EQ(0u, env.lock);
  ASSERT_NE(nullptr, env.freeListHead.nextFree);
  EXPECT_EQ(reinterpret_cast<tav_Heap2Block*>(env.base), env.freeListHead.nextFree);
  // Equality also shows the in-use bit is clear.
  EXPECT_EQ(total, env.freeListHead.nextFree->sizeWord);
  EXPECT_EQ(nullptr, env.freeListHead.nextFree->nextFree);
  EXPECT_EQ(1, tav_Heap2_checks(&env));
  EXPECT_EQ(0u, tav_destruct_Environment(&env));
}
