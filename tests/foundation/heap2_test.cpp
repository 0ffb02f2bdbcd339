#include <gtest/gtest.h>
#include <vector>
#include "foundation/tav_heap2.h"

TEST(Heap2, BlockSizesFromRequests) {
  alignas(16) static uint8_t buf[4096];
  tav_Environment env;
  ASSERT_EQ(0u, tav_construct_Environment(&env, buf, sizeof buf));
  const uint32_t req[] = {1, 8, 9, 24, 25};
  const uint32_t blk[] = {16, 16, 32, 32, 48};
  for (int i = 0; i < 5; ++i) {
    uint32_t before = env.usedBytes;
    void* p = tav_Heap2_malloc(&env, req[i]);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
    EXPECT_EQ(blk[i], env.usedBytes - before);
  }
}
