#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/tav_heap2.h"

namespace {

struct Block {
  uint32_t size;
  bool used;
  bool operator==(const Block&) const = default;
};

// The blocks from base to the end, as sizes and in-use bits.
std::vector<Block> layout(const tav_Heap2& h) {
  std::vector<Block> out;
  for (uint32_t off = 0; off < h.size;) {
    uint32_t w;
    std::memcpy(&w, h.base + off, 4);
    if ((w & ~1u) == 0) break;
    out.push_back({w & ~1u, (w & 1u) != 0});
    off += w & ~1u;
  }
  return out;
}

std::vector<uint8_t> bytesOf(const tav_Environment& env) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&env);
  return std::vector<uint8_t>(p, p + sizeof env);
}

uint32_t headerWord(const void* payload) {
  uint32_t w;
  std::memcpy(&w, static_cast<const uint8_t*>(payload) - 8, 4);
  return w;
}

// A buffer whose arena covers exactly `managed` bytes (base = buffer + 8).
struct Arena {
  alignas(16) uint8_t buf[8192];
  tav_Environment env;
  explicit Arena(uint32_t managed = 4096) {
    std::memset(buf, 0xA5, sizeof buf);
    EXPECT_EQ(0u, tav_construct_Environment(&env, buf, managed + 8));
    EXPECT_EQ(buf + 8, env.base);
    EXPECT_EQ(managed, env.size);
  }
};

}  // namespace

TEST(Heap2, BlockSizesFromRequests) {
  Arena a;
  const uint32_t req[] = {1, 8, 9, 24, 25, 40, 41};
  const uint32_t blk[] = {16, 16, 32, 32, 48, 48, 64};
  for (int i = 0; i < 7; ++i) {
    const uint32_t before = a.env.usedBytes;
    void* p = tav_Heap2_malloc(&a.env, req[i]);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
    EXPECT_EQ(blk[i], a.env.usedBytes - before) << "request " << req[i];
    EXPECT_EQ(blk[i] | 1u, headerWord(p));
    EXPECT_EQ(blk[i] ^ 1u ^ TAV_HEAP2_GUARD, headerWord(static_cast<uint8_t*>(p) + 4));
  }
}

TEST(Heap2, FirstEightPayloadBytesReadZeroOnReuse) {
  Arena a;
  uint8_t* p = static_cast<uint8_t*>(tav_Heap2_malloc(&a.env, 64));
  ASSERT_NE(nullptr, p);
  std::memset(p, 0xFF, 64);
  ASSERT_EQ(0u, tav_Heap2_free(&a.env, p));
  uint8_t* q = static_cast<uint8_t*>(tav_Heap2_malloc(&a.env, 64));
  ASSERT_EQ(p, q);
  const uint8_t zero[8] = {};
  EXPECT_EQ(0, std::memcmp(q, zero, 8));
  EXPECT_EQ(0xFF, q[8]);  // the rest of the payload is not cleared
}

TEST(Heap2, ConstructionAlignsBaseAndSize) {
  alignas(16) static uint8_t buf[256];
  for (uint32_t off = 0; off < 16; ++off) {
    tav_Heap2 h;
    ASSERT_EQ(0u, tav_construct_Heap2(&h, buf + off, 200));
    const uint32_t pad = (24 - off) % 16;  // (-(buffer + 8)) mod 16
    EXPECT_EQ(buf + off + pad, h.base) << off;
    EXPECT_EQ(8u, reinterpret_cast<uintptr_t>(h.base) % 16);
    EXPECT_EQ((200 - pad) & ~15u, h.size);
    EXPECT_EQ(reinterpret_cast<tav_Heap2Block*>(h.base), h.freeListHead.nextFree);
    EXPECT_EQ((std::vector<Block>{{h.size, false}}), layout(h));
    EXPECT_EQ(0u, h.lock);
    EXPECT_EQ(0u, h.usedBytes);
    EXPECT_EQ(1u, h.blockCount);
    EXPECT_EQ(1u, h.peakBlockCount);
  }
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_construct_Heap2(nullptr, buf, 200));
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_construct_Environment(nullptr, buf, 200));
}

TEST(Heap2, TooSmallOrNullBufferGivesArenaWithoutBlocks) {
  alignas(16) static uint8_t buf[64];
  struct Case {
    void* buffer;
    uint32_t size;
  } cases[] = {{buf, 0}, {buf, 8}, {buf, 23}, {buf + 9, 16}, {buf + 8, 15}, {nullptr, 4096}};
  for (const Case& c : cases) {
    tav_Environment env;
    ASSERT_EQ(0u, tav_construct_Environment(&env, c.buffer, c.size));
    EXPECT_EQ(0u, env.size);
    EXPECT_EQ(nullptr, env.freeListHead.nextFree);
    EXPECT_EQ(1u, env.blockCount);
    EXPECT_EQ(nullptr, tav_Heap2_malloc(&env, 1));
    EXPECT_EQ(nullptr, tav_Env_mallocAlignment(&env, 1, 16));
    EXPECT_EQ(0u, tav_destruct_Environment(&env));
    EXPECT_EQ(1, tav_Heap2_checks(&env));
  }
  // The smallest arena that holds a block: 24 bytes from an aligned buffer.
  tav_Environment env;
  ASSERT_EQ(0u, tav_construct_Environment(&env, buf, 24));
  EXPECT_EQ(16u, env.size);
  void* p = tav_Heap2_malloc(&env, 8);
  EXPECT_EQ(buf + 16, p);
  EXPECT_EQ(nullptr, tav_Heap2_malloc(&env, 1));
  EXPECT_EQ(0u, tav_Heap2_free(&env, p));
}

TEST(Heap2, ZeroByteRequestsShareOneReadOnlyMarker) {
  Arena a, b;
  void* m = tav_Heap2_malloc(&a.env, 0);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(m, tav_Heap2_malloc(&b.env, 0));
  EXPECT_EQ(m, tav_Heap2_malloc(nullptr, 0));
  EXPECT_EQ(m, tav_Heap2_zeroSizeMarker());
  uint32_t w;
  std::memcpy(&w, m, 4);
  EXPECT_EQ(0x19790105u, w);
  const std::vector<uint8_t> before = bytesOf(a.env);
  EXPECT_EQ(0u, a.env.usedBytes);
  EXPECT_EQ(0u, tav_Heap2_free(&a.env, m));
  EXPECT_EQ(0u, tav_Heap2_free(nullptr, m));
  EXPECT_EQ(0u, tav_Heap2_free(&a.env, nullptr));
  EXPECT_EQ(before, bytesOf(a.env));
  EXPECT_EQ(0u, tav_destruct_Environment(&a.env));
}

TEST(Heap2, SplitLeavesSixteenByteRestAndExactFitTakesWholeBlock) {
  Arena a(64);
  // need 48 from a 64-byte block: split, the rest is one 16-byte free block.
  void* p = tav_Heap2_malloc(&a.env, 40);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ((std::vector<Block>{{48, true}, {16, false}}), layout(a.env));
  EXPECT_EQ(2u, a.env.blockCount);
  EXPECT_EQ(reinterpret_cast<tav_Heap2Block*>(a.buf + 8 + 48), a.env.freeListHead.nextFree);
  // need 16 from the 16-byte block: taken whole, the free list is empty.
  void* q = tav_Heap2_malloc(&a.env, 8);
  EXPECT_EQ(a.buf + 8 + 48 + 8, q);
  EXPECT_EQ((std::vector<Block>{{48, true}, {16, true}}), layout(a.env));
  EXPECT_EQ(2u, a.env.blockCount);
  EXPECT_EQ(nullptr, a.env.freeListHead.nextFree);
  EXPECT_EQ(64u, a.env.usedBytes);
  EXPECT_EQ(nullptr, tav_Heap2_malloc(&a.env, 1));
  EXPECT_EQ(0u, tav_Heap2_free(&a.env, q));
  EXPECT_EQ(0u, tav_Heap2_free(&a.env, p));
  EXPECT_EQ((std::vector<Block>{{64, false}}), layout(a.env));
}

TEST(Heap2, FirstFitInAddressOrder) {
  Arena a;
  void* p[5];
  for (auto& x : p) x = tav_Heap2_malloc(&a.env, 100);  // 112-byte blocks
  ASSERT_EQ(0u, tav_Heap2_free(&a.env, p[3]));
  ASSERT_EQ(0u, tav_Heap2_free(&a.env, p[1]));
  EXPECT_EQ(p[1], tav_Heap2_malloc(&a.env, 50));  // lowest fitting block, split
  EXPECT_EQ(p[3], tav_Heap2_malloc(&a.env, 100));  // the rest of p[1] is too small
}

// Three blocks released in every order merge back to one free block.
TEST(Heap2, ReleasesInEveryOrderMergeToOneBlock) {
  int order[3] = {0, 1, 2};
  do {
    Arena a(512);
    void* p[3];
    for (int i = 0; i < 3; ++i) p[i] = tav_Heap2_malloc(&a.env, 100);
    EXPECT_EQ(4u, a.env.blockCount);
    EXPECT_EQ(336u, a.env.usedBytes);
    for (int i : order) ASSERT_EQ(0u, tav_Heap2_free(&a.env, p[i]));
    EXPECT_EQ((std::vector<Block>{{512, false}}), layout(a.env));
    EXPECT_EQ(reinterpret_cast<tav_Heap2Block*>(a.env.base), a.env.freeListHead.nextFree);
    EXPECT_EQ(nullptr, a.env.freeListHead.nextFree->nextFree);
    EXPECT_EQ(1u, a.env.blockCount);
    EXPECT_EQ(0u, a.env.usedBytes);
    EXPECT_EQ(336u, a.env.peakUsedBytes);
    EXPECT_EQ(4u, a.env.peakBlockCount);
    EXPECT_EQ(0u, tav_destruct_Environment(&a.env));
  } while (std::next_permutation(order, order + 3));
}

TEST(Heap2, MiddleReleaseMergesWithNeighboursOnly) {
  Arena a(512);
  void* p[3];
  for (auto& x : p) x = tav_Heap2_malloc(&a.env, 24);  // 32 each, rest 416
  ASSERT_EQ(0u, tav_Heap2_free(&a.env, p[1]));
  EXPECT_EQ((std::vector<Block>{{32, true}, {32, false}, {32, true}, {416, false}}), layout(a.env));
  EXPECT_EQ(4u, a.env.blockCount);
  ASSERT_EQ(0u, tav_Heap2_free(&a.env, p[2]));  // merges both ways
  EXPECT_EQ((std::vector<Block>{{32, true}, {480, false}}), layout(a.env));
  EXPECT_EQ(2u, a.env.blockCount);
  EXPECT_EQ(32u, a.env.usedBytes);
}

TEST(Heap2, RefusedReleasesChangeNothing) {
  Arena a;
  void* p = tav_Heap2_malloc(&a.env, 40);
  void* keep = tav_Heap2_malloc(&a.env, 40);
  ASSERT_EQ(0u, tav_Heap2_free(&a.env, p));

  // A sound in-use header outside the arena: below base and beyond the end.
  alignas(16) uint8_t foreign[64];
  const uint32_t w = 32u | 1u;
  const uint32_t g = w ^ TAV_HEAP2_GUARD;
  std::memcpy(foreign + 8, &w, 4);
  std::memcpy(foreign + 12, &g, 4);
  // A sound header inside the arena whose block runs past the end.
  uint8_t* last = a.env.base + a.env.size - 16;
  const uint32_t big = 64u | 1u, bigGuard = big ^ TAV_HEAP2_GUARD;

  std::memcpy(last, &big, 4);
  std::memcpy(last + 4, &bigGuard, 4);
  const std::vector<uint8_t> snapshot(a.buf, a.buf + sizeof a.buf);
  const std::vector<uint8_t> rec = bytesOf(a.env);

  struct Case {
    tav_Environment* env;
    void* p;
    uint32_t status;
  } cases[] = {
      {&a.env, p, TAV_E_INVALID_STATE},                                   // second release
      {&a.env, foreign + 16, TAV_E_INVALID_ARG},                          // header outside
      {&a.env, last + 8, TAV_E_INVALID_ARG},                              // block beyond the end
      {&a.env, static_cast<uint8_t*>(keep) + 4, TAV_E_INVALID_STATE},     // not a payload
      {&a.env, static_cast<uint8_t*>(keep) + 16, TAV_E_INVALID_STATE},    // unsound header
      {nullptr, keep, TAV_E_INVALID_ARG},                                 // no arena
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status, tav_Heap2_free(c.env, c.p));
    EXPECT_EQ(rec, bytesOf(a.env));
    EXPECT_TRUE(std::equal(snapshot.begin(), snapshot.end(), a.buf));
  }
  // A foreign block beyond the arena's end is refused the same way.
  Arena other;
  void* far = tav_Heap2_malloc(&other.env, 8);
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_Heap2_free(&a.env, far));
  EXPECT_EQ(0u, tav_Heap2_free(&other.env, far));
}

TEST(Heap2, DamagedHeadersAreDetected) {
  Arena a(512);
  void* p = tav_Heap2_malloc(&a.env, 24);
  void* q = tav_Heap2_malloc(&a.env, 24);
  ASSERT_EQ(1, tav_Heap2_checks(&a.env));
  uint8_t* h = static_cast<uint8_t*>(q) - 8;
  h[4] ^= 0x40;  // guard no longer matches
  EXPECT_EQ(0, tav_Heap2_checks(&a.env));
  EXPECT_EQ(TAV_E_INVALID_STATE, tav_destruct_Environment(&a.env));
  EXPECT_EQ(TAV_E_INVALID_STATE, tav_Heap2_free(&a.env, q));
  h[4] ^= 0x40;
  EXPECT_EQ(1, tav_Heap2_checks(&a.env));
  h[0] |= 2;  // a size bit that is never set
  h[4] ^= 2;  // guard matching it
  EXPECT_EQ(0, tav_Heap2_checks(&a.env));
  h[0] &= ~2;
  h[4] ^= 2;
  ASSERT_EQ(0u, tav_Heap2_free(&a.env, q));
  ASSERT_EQ(0u, tav_Heap2_free(&a.env, p));
  EXPECT_EQ(0u, tav_destruct_Environment(&a.env));
}

// A free list whose link leaves the arena ends the walk: no allocation from
// it, releases refused, and nothing written outside the arena.
TEST(Heap2, DamagedFreeListLinkIsNotFollowed) {
  Arena a(512);
  void* p = tav_Heap2_malloc(&a.env, 24);
  void* q = tav_Heap2_malloc(&a.env, 24);
  ASSERT_EQ(0u, tav_Heap2_free(&a.env, p));
  alignas(16) uint8_t outside[64] = {};
  const uint32_t w = 48, g = w ^ TAV_HEAP2_GUARD;  // a sound free header
  std::memcpy(outside + 8, &w, 4);
  std::memcpy(outside + 12, &g, 4);
  tav_Heap2Block* fake = reinterpret_cast<tav_Heap2Block*>(outside + 8);
  tav_Heap2Block* first = a.env.freeListHead.nextFree;
  first->nextFree = fake;
  const std::vector<uint8_t> before(outside, outside + sizeof outside);
  const uint32_t used = a.env.usedBytes;
  EXPECT_EQ(nullptr, tav_Heap2_malloc(&a.env, 40));  // walks past the 32-byte block
  EXPECT_EQ(TAV_E_INVALID_STATE, tav_Heap2_free(&a.env, q));
  EXPECT_EQ(used, a.env.usedBytes);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), outside));
  EXPECT_EQ(0u, a.env.lock);
  // A link that points backwards would make a cycle; it is refused too.
  first->nextFree = first;
  EXPECT_EQ(nullptr, tav_Heap2_malloc(&a.env, 100));
  EXPECT_EQ(0u, a.env.lock);
}

TEST(Heap2, HugeRequestsAreRefused) {
  Arena a;
  for (uint32_t n : {0xFFFFFFFFu, 0xFFFFFFE9u, 0xFFFFFFE8u, 0x80000000u, 4097u}) {
    EXPECT_EQ(nullptr, tav_Heap2_malloc(&a.env, n)) << n;
    EXPECT_EQ(nullptr, tav_Env_mallocAlignment(&a.env, n, 64)) << n;
  }
  EXPECT_EQ((std::vector<Block>{{4096, false}}), layout(a.env));
  EXPECT_NE(nullptr, tav_Heap2_malloc(&a.env, 4096 - 8));  // the whole arena
}

TEST(Heap2, DestructWithBlockInUseReportsAndKeepsBlockUsable) {
  Arena a;
  uint8_t* p = static_cast<uint8_t*>(tav_Heap2_malloc(&a.env, 100));
  ASSERT_NE(nullptr, p);
  const std::vector<uint8_t> rec = bytesOf(a.env);
  const std::vector<uint8_t> mem(a.buf, a.buf + sizeof a.buf);
  EXPECT_EQ(TAV_E_INVALID_STATE, tav_destruct_Environment(&a.env));
  EXPECT_EQ(TAV_E_INVALID_STATE, tav_destruct_Heap2(&a.env));
  EXPECT_EQ(rec, bytesOf(a.env));
  EXPECT_TRUE(std::equal(mem.begin(), mem.end(), a.buf));
  std::memset(p, 0x3C, 100);
  EXPECT_EQ(1, tav_Heap2_checks(&a.env));
  EXPECT_EQ(0u, tav_Heap2_free(&a.env, p));
  EXPECT_EQ(0u, tav_destruct_Environment(&a.env));
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_destruct_Heap2(nullptr));
}

// The interface's set-up: an Environment on the stack allocates a context,
// an empty Environment is built inside it and the two are swapped, so the
// context holds the arena that contains it. Finalisation copies it out.
TEST(Heap2, RecordMovedByCopyingItsBytes) {
  alignas(16) static uint8_t buf[4096];
  struct Context {
    tav_Environment env;
    void* early;
  };
  tav_Environment stackEnv;
  ASSERT_EQ(0u, tav_construct_Environment(&stackEnv, buf, sizeof buf));
  Context* ctx = static_cast<Context*>(tav_Heap2_malloc(&stackEnv, sizeof(Context)));
  ASSERT_NE(nullptr, ctx);
  ctx->early = tav_Heap2_malloc(&stackEnv, 64);
  ASSERT_EQ(0u, tav_construct_Environment(&ctx->env, nullptr, 0));
  tav_swap_Environment(&stackEnv, &ctx->env);
  EXPECT_EQ(0u, stackEnv.size);

  void* later = tav_Heap2_malloc(&ctx->env, 200);
  ASSERT_NE(nullptr, later);
  EXPECT_EQ(0u, tav_Heap2_free(&ctx->env, ctx->early));  // allocated before the swap
  EXPECT_EQ(0u, tav_Heap2_free(&ctx->env, later));

  tav_Environment out;
  std::memcpy(static_cast<void*>(&out), &ctx->env, sizeof out);
  EXPECT_EQ(0u, tav_Heap2_free(&out, ctx));
  EXPECT_EQ(0u, tav_destruct_Environment(&out));
  EXPECT_EQ(1u, out.blockCount);
  EXPECT_EQ(0u, out.usedBytes);
}

TEST(Heap2, AlignedBlocks) {
  Arena a;
  const struct {
    int32_t alignment;
    uint32_t a;
  } cases[] = {{-3, 4}, {0, 4}, {1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}, {16, 16}, {33, 64}, {256, 256}, {1024, 1024}};
  for (const auto& c : cases) {
    for (uint32_t size : {0u, 1u, 100u}) {
      const uint32_t used = a.env.usedBytes;
      uint8_t* p = static_cast<uint8_t*>(tav_Env_mallocAlignment(&a.env, size, c.alignment));
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % c.a) << c.alignment;
      uint8_t* raw;
      std::memcpy(&raw, p - 8, sizeof raw);
      // raw is the block's payload: the lowest multiple of a at least 8 above it.
      EXPECT_GE(p, raw + 8);
      EXPECT_LT(p, raw + 8 + c.a);
      EXPECT_EQ(((size + c.a + 8 + 23) & ~15u), a.env.usedBytes - used);
      std::memset(p, 0xEE, size);
      EXPECT_EQ(0u, tav_Env_freeAlignment(&a.env, p));
      EXPECT_EQ(used, a.env.usedBytes);
    }
  }
  EXPECT_EQ(0u, tav_Env_freeAlignment(&a.env, nullptr));
  EXPECT_EQ(nullptr, tav_Env_mallocAlignment(nullptr, 16, 16));
  void* p = tav_Env_mallocAlignment(&a.env, 16, 16);
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_Env_freeAlignment(nullptr, p));
  EXPECT_EQ(0u, tav_Env_freeAlignment(&a.env, p));
  EXPECT_EQ(1u, a.env.blockCount);
  EXPECT_EQ(0u, tav_destruct_Environment(&a.env));
}

// Calls without a record: statuses or nulls, and a swap with one missing
// record leaves the other as it was.
TEST(Heap2, MissingRecordsAreRefused) {
  Arena a;
  void* p = tav_Heap2_malloc(&a.env, 32);
  const std::vector<uint8_t> rec = bytesOf(a.env);
  EXPECT_EQ(nullptr, tav_Heap2_malloc(nullptr, 32));
  EXPECT_EQ(0, tav_Heap2_checks(nullptr));
  tav_Heap2_dump(nullptr);
  tav_Heap2_dump(&a.env);
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_destruct_Environment(nullptr));
  tav_swap_Environment(&a.env, nullptr);
  tav_swap_Environment(nullptr, &a.env);
  tav_swap_Environment(&a.env, &a.env);
  EXPECT_EQ(rec, bytesOf(a.env));
  EXPECT_EQ(0u, tav_Heap2_free(&a.env, p));
}
