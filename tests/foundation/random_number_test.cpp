// Mersenne Twister: its seeding is its own, so the outputs are checked
// against a small model of the generator written here from its description.
#include "foundation/tav_random_number.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reference model: state seeded through the 4096-entry table of the
// quadratic map 2x^2 + 3x + 1, then the classic one-word-at-a-time twist.
struct Model {
  uint32_t n, m, a, upper, lower, u, s, b, t, c, l;
  std::vector<uint32_t> mt;
  uint32_t i = 0;

  Model(bool mt19937, uint32_t seed) {
    if (mt19937) {
      n = 624, m = 397, a = 0x9908B0DF, upper = 0x80000000, lower = 0x7FFFFFFF;
      u = 11, s = 7, b = 0x9D2C5680, t = 15, c = 0xEFC60000, l = 18;
    } else {  // MT11213B: r = 19
      n = 351, m = 175, a = 0xCCAB8EE7, upper = 0xFFF80000, lower = 0x0007FFFF;
      u = 11, s = 7, b = 0x31B6AB00, t = 15, c = 0xFFE50000, l = 17;
    }
    auto g = [](uint32_t x) { return uint32_t(2u * x * x + 3u * x + 1u); };
    std::vector<uint32_t> table;
    uint32_t x = seed;
    while (table.size() < 4096) {
      uint32_t y = g(x);
      table.push_back((y >> 16 << 16) | (x >> 16));
      x = g(y);
    }
    for (uint32_t k = 0; k < n; ++k, x = g(x)) mt.push_back(table[x >> 20]);
  }

  uint32_t next() {
    uint32_t y = (mt[i] & upper) | (mt[(i + 1) % n] & lower);
    mt[i] = mt[(i + m) % n] ^ (y >> 1) ^ ((y & 1) ? a : 0);
    uint32_t z = mt[i];
    i = (i + 1) % n;
    z ^= z >> u;
    z ^= (z << s) & b;
    z ^= (z << t) & c;
    return z ^ (z >> l);
  }
};

struct RandomNumberTest : ::testing::Test {
  alignas(16) uint8_t buffer[64 * 1024];
  tav_Environment env;
  void SetUp() override { ASSERT_EQ(0u, tav_construct_Environment(&env, buffer, sizeof buffer)); }
};

TEST_F(RandomNumberTest, BothModesMatchTheModel) {
  for (uint32_t mode : {1u, 0u}) {
    for (uint32_t seed : {0u, 1u, 5489u, 0xDEADBEEFu}) {
      tav_RandomNumber rng;
      ASSERT_EQ(0u, tav_construct_RandomNumber(&rng, &env));
      EXPECT_EQ(1u, rng.mode);
      rng.mode = mode;
      ASSERT_EQ(0u, tav_RandomNumber_init(&rng, seed));
      EXPECT_EQ(mode == 1 ? 624u : 351u, rng.n);
      Model model(mode == 1, seed);
      // Three turns through the state, so the twist reads words it rewrote.
      for (int k = 0; k < 2000; ++k) ASSERT_EQ(model.next(), tav_RandomNumber_get(&rng)) << mode << " " << seed << " " << k;
      EXPECT_EQ(0u, tav_destruct_RandomNumber(&rng));
    }
  }
  EXPECT_EQ(0u, env.usedBytes);
  EXPECT_EQ(1u, env.blockCount);
}

TEST_F(RandomNumberTest, SameSeedSameSequenceAndReinitRestarts) {
  tav_RandomNumber a, b;
  tav_construct_RandomNumber(&a, &env);
  tav_construct_RandomNumber(&b, &env);
  ASSERT_EQ(0u, tav_RandomNumber_init(&a, 42));
  ASSERT_EQ(0u, tav_RandomNumber_init(&b, 42));
  std::vector<uint32_t> first;
  for (int k = 0; k < 700; ++k) {
    first.push_back(tav_RandomNumber_get(&a));
    ASSERT_EQ(first.back(), tav_RandomNumber_get(&b));
  }
  ASSERT_EQ(0u, tav_RandomNumber_init(&a, 42));  // frees the old state first
  for (int k = 0; k < 700; ++k) ASSERT_EQ(first[k], tav_RandomNumber_get(&a));
  ASSERT_EQ(0u, tav_RandomNumber_init(&a, 43));
  EXPECT_NE(first[0], tav_RandomNumber_get(&a));
  tav_destruct_RandomNumber(&a);
  tav_destruct_RandomNumber(&b);
  EXPECT_EQ(0u, env.usedBytes);
}

TEST_F(RandomNumberTest, UnknownModeIsRefused) {
  tav_RandomNumber rng;
  tav_construct_RandomNumber(&rng, &env);
  rng.mode = 2;
  EXPECT_EQ(0x80000000u, tav_RandomNumber_init(&rng, 1));
  EXPECT_EQ(nullptr, rng.state);
  EXPECT_EQ(0u, tav_RandomNumber_get(&rng));
  EXPECT_EQ(0x80000001u, tav_RandomNumber_init(nullptr, 1));
  EXPECT_EQ(0u, env.usedBytes);
}

// An arena with room for the state words but not for the 16 KB seeding
// table: init reports out of memory and the generator holds no state.
TEST_F(RandomNumberTest, SeedingTableOutOfMemory) {
  alignas(16) static uint8_t small[4096];
  tav_Environment tiny;
  ASSERT_EQ(0u, tav_construct_Environment(&tiny, small, sizeof small));
  tav_RandomNumber rng;
  tav_construct_RandomNumber(&rng, &tiny);
  EXPECT_EQ(0x80000004u, tav_RandomNumber_init(&rng, 7));  // 624 words fit, the table does not
  EXPECT_EQ(nullptr, rng.state);
  EXPECT_EQ(0u, tav_RandomNumber_get(&rng));
  EXPECT_EQ(0u, tiny.usedBytes);
  tav_RandomNumber none;
  tav_construct_RandomNumber(&none, nullptr);
  EXPECT_EQ(0x80000004u, tav_RandomNumber_init(&none, 7));
}

}  // namespace
