// Helpers shared by the container tests: an arena that checks on destruction
// that every block came home, and element functions that count their calls
// and check that each is applied only to a slot in the right state.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/tav_heap2.h"

struct TestArena {
  explicit TestArena(uint32_t bytes) : buffer(bytes + 16u) {
    EXPECT_EQ(0u, tav_construct_Environment(&env, buffer.data(), bytes));
  }
  ~TestArena() {
    EXPECT_EQ(0u, env.usedBytes) << "blocks left in the arena";
    EXPECT_EQ(0u, tav_destruct_Environment(&env));
  }
  std::vector<uint8_t> buffer;
  tav_Environment env;
};

namespace counted {

constexpr uint32_t kLive = 0x4C495645u;
constexpr uint32_t kDead = 0x44454144u;

struct Stats {
  int constructs = 0;
  int destructs = 0;
  int copies = 0;
  int live() const { return constructs - destructs; }
};
inline Stats stats;
inline void* lastContext = nullptr;

// The element: a key that orders it, a payload that does not, and the state
// word that the functions below keep.
struct Item {
  int32_t key;
  int32_t payload;
  uint32_t state;
  uint32_t pad;
};

inline Item make(int32_t key, int32_t payload = 0) { return Item{key, payload, kLive, 0}; }

inline uint32_t construct(void* e, void* context) {
  Item* it = static_cast<Item*>(e);
  EXPECT_NE(kLive, it->state) << "construct on a live slot";
  it->key = -7777;
  it->payload = -7777;
  it->state = kLive;
  lastContext = context;
  ++stats.constructs;
  return 0;
}
inline uint32_t destruct(void* e) {
  Item* it = static_cast<Item*>(e);
  EXPECT_EQ(kLive, it->state) << "destruct of a slot that is not live";
  it->state = kDead;
  ++stats.destructs;
  return 0;
}
inline uint32_t copy(void* d, const void* s) {
  Item* to = static_cast<Item*>(d);
  const Item* from = static_cast<const Item*>(s);
  EXPECT_EQ(kLive, to->state) << "copy into a slot that is not live";
  EXPECT_EQ(kLive, from->state) << "copy from a slot that is not live";
  to->key = from->key;
  to->payload = from->payload;
  ++stats.copies;
  return 0;
}
inline int32_t compare(const void* a, const void* b) {
  const int32_t x = static_cast<const Item*>(a)->key, y = static_cast<const Item*>(b)->key;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Resets the counters at the start of a test and checks at its end that
// everything constructed was destructed.
struct Scope {
  Scope() { stats = Stats{}; }
  ~Scope() { EXPECT_EQ(0, stats.live()) << "elements left constructed"; }
};

}  // namespace counted
