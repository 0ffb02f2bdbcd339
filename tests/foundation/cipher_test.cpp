// Block cipher: round trips for every key length, refused lengths, table
// reuse on re-initialisation, and a fixed key and block against a model of
// the cipher written here from its description.
#include "foundation/tav_cipher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Reference model: plain arrays, the generator stepped by hand.
struct Model {
  // Sixteen entries feed the rounds in encrypt; P[16] and P[17] are mixed in after the last round.
  std::array<uint32_t, 18> P;
  std::array<std::array<uint32_t, 256>, 4> S;

  uint32_t F(uint32_t x) const {
    // The sums wrap modulo 2^32, so the grouping of add, xor, add matters. For x = 0x01020304 the
    // result is ((S[0][1] + S[1][2]) ^ S[2][3]) + S[3][4].
    return ((S[0][x >> 24] + S[1][(x >> 16) & 0xff]) ^ S[2][(x >> 8) & 0xff]) + S[3][x & 0xff];
  }
  void encrypt(uint32_t& L, uint32_t& R) const {
    for (int i = 0; i < 16; i += 2) {  // two rounds per step, no exchanges
      L ^= P[i];
      R ^= F(L);
      R ^= P[i + 1];
      L ^= F(R);
    }
    L ^= P[16];
    R ^= P[17];
    std::swap(L, R);
  }

  Model(const std::vector<uint8_t>& key) {
    // The product of two neighbours is even, so g yields odd numbers, also after wrapping modulo
    // 2^32: g(2) = 7, g(7) = 57.
    auto g = [](uint32_t x) { return x * (x + 1) + 1; };
    // The key length enters the seed, so keys that repeat to the same byte stream still get
    // different tables.
    uint32_t x = g(g(uint32_t(key.size()) * TAV_CIPHER_SEED_MULTIPLIER) ^ TAV_CIPHER_SEED_MIX);
    size_t k = 0;
    uint32_t mask = 0;
    // Each word takes four key bytes and four generator steps. k and x run on between calls: with
    // a 5-byte key the first word uses bytes 0 to 3 and the second bytes 4, 0, 1, 2.
    auto word = [&]() {
      uint32_t kw = 0;
      mask = 0;
      for (int j = 0; j < 4; ++j) {
        kw = kw << 8 | key[k++ % key.size()];
        x = g(x);
        mask = mask << 8 | x >> 24;
      }
      return kw ^ mask;
    };
    for (auto& p : P) p = word();
    for (auto& box : S)
      for (auto& v : box) v = word();
    // R starts as the mask of the last S-box word, which is why mask lives outside the lambda.
    uint32_t L = g(x), R = mask;
    for (int i = 0; i < 18; i += 2) {
      // Each call encrypts the previous output with tables already partly replaced, so the order P
      // first, then the boxes in sequence, is part of the result. That makes 9 + 512 = 521
      // encryptions.
      encrypt(L, R);
      P[i] = L;
      P[i + 1] = R;
    }
    for (auto& box : S)
      for (int i = 0; i < 256; i += 2) {
        encrypt(L, R);
        box[i] = L;
        box[i + 1] = R;
      }
  }
};

struct CipherTest : ::testing::Test {
  alignas(16) uint8_t buffer[32 * 1024];
  tav_Environment env;
  tav_Cipher cipher;
  void SetUp() override {
    ASSERT_EQ(0u, tav_construct_Environment(&env, buffer, sizeof buffer));
    ASSERT_EQ(0u, tav_construct_Cipher(&cipher, &env));
    EXPECT_EQ(16u, cipher.rounds);
  }
  void TearDown() override {
    // The tables must go back before the arena is checked, otherwise usedBytes would still count
    // them.
    EXPECT_EQ(0u, tav_destruct_Cipher(&cipher));
    EXPECT_EQ(0u, env.usedBytes);
  }
};

const uint8_t kKey[16] = {0x3a, 0x91, 0x07, 0xcc, 0x5e, 0x12, 0xf0, 0x88,
                          0x41, 0x6d, 0xb2, 0x29, 0x9f, 0x03, 0x7e, 0xe5};

TEST_F(CipherTest, FixedKeyAndBlockMatchTheModel) {
  // Computed once with the model above for this key and block.
  const uint32_t expectedL = 0x392ebd55u, expectedR = 0xa1d715ccu;
  Model model(std::vector<uint8_t>(kKey, kKey + 16));
  uint32_t mL = 0x01234567u, mR = 0x89abcdefu;
  model.encrypt(mL, mR);
  ASSERT_EQ(0u, tav_Cipher_init(&cipher, 16, kKey));
  uint32_t l = 0x01234567u, r = 0x89abcdefu;
  ASSERT_EQ(0u, tav_Cipher_encipher(&cipher, &l, &r));
  EXPECT_EQ(mL, l);
  EXPECT_EQ(mR, r);
  // The literals catch a change that hits the model and the cipher alike, which the comparison
  // with mL and mR would miss.
  EXPECT_EQ(expectedL, l) << std::hex << l;
  EXPECT_EQ(expectedR, r) << std::hex << r;
  for (int i = 0; i < 18; ++i) EXPECT_EQ(model.P[i], cipher.p[i]) << i;
  // The cipher keeps its four boxes in one flat array: entry 700 is S[2][188].
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(model.S[i / 256][i % 256], cipher.s[i]) << i;
}

TEST_F(CipherTest, RoundTripForEveryKeyLength) {
  for (uint32_t len = 4; len <= 16; ++len) {
    ASSERT_EQ(0u, tav_Cipher_init(&cipher, len, kKey)) << len;
    Model model(std::vector<uint8_t>(kKey, kKey + len));
    for (uint32_t i = 0; i < 200; ++i) {
      uint32_t l0 = i * 0x9E3779B9u, r0 = ~i * 0x85EBCA6Bu;
      uint32_t l = l0, r = r0, ml = l0, mr = r0;
      ASSERT_EQ(0u, tav_Cipher_encipher(&cipher, &l, &r));
      model.encrypt(ml, mr);
      ASSERT_EQ(ml, l);
      ASSERT_EQ(mr, r);
      // A cipher that left the block unchanged would also pass the round trip below.
      ASSERT_FALSE(l == l0 && r == r0);
      ASSERT_EQ(0u, tav_Cipher_decipher(&cipher, &l, &r));
      ASSERT_EQ(l0, l);
      ASSERT_EQ(r0, r);
    }
  }
}

TEST_F(CipherTest, KeyLengthsOutsideAreRefused) {
  for (uint32_t len : {0u, 1u, 3u, 17u, 100u}) {
    EXPECT_EQ(0x80000001u, tav_Cipher_init(&cipher, len, kKey)) << len;
    uint32_t l = 1, r = 2;
    // No schedule, no tables: nothing is enciphered with unfilled tables.
    EXPECT_EQ(0x80000002u, tav_Cipher_encipher(&cipher, &l, &r));
    EXPECT_EQ(1u, l);
    EXPECT_EQ(2u, r);
  }
  EXPECT_EQ(0x80000001u, tav_Cipher_init(&cipher, 8, nullptr));
  EXPECT_EQ(0x80000001u, tav_Cipher_init(nullptr, 8, kKey));
  EXPECT_EQ(0u, env.usedBytes);
}

TEST_F(CipherTest, SameKeySameOutputAndLengthMatters) {
  tav_Cipher other;
  tav_construct_Cipher(&other, &env);
  ASSERT_EQ(0u, tav_Cipher_init(&cipher, 8, kKey));
  ASSERT_EQ(0u, tav_Cipher_init(&other, 8, kKey));
  uint32_t a = 5, b = 6, c = 5, d = 6;
  tav_Cipher_encipher(&cipher, &a, &b);
  tav_Cipher_encipher(&other, &c, &d);
  EXPECT_EQ(a, c);
  EXPECT_EQ(b, d);
  // The same cyclic byte stream under two lengths: the generator's start differs.
  const uint8_t twice[8] = {1, 2, 3, 4, 1, 2, 3, 4};
  // Both keys yield the stream 1, 2, 3, 4, 1, 2, ..., so only the length in the seed can make the
  // tables differ.
  ASSERT_EQ(0u, tav_Cipher_init(&cipher, 4, twice));
  ASSERT_EQ(0u, tav_Cipher_init(&other, 8, twice));
  EXPECT_NE(0, std::memcmp(cipher.p, other.p, 18 * 4));
  EXPECT_NE(0, std::memcmp(cipher.s, other.s, 1024 * 4));
  tav_destruct_Cipher(&other);
}

TEST_F(CipherTest, ReinitialisationReusesTheArena) {
  // 4 + i % 13 runs through all lengths from 4 to 16, several times over.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(0u, tav_Cipher_init(&cipher, 4 + i % 13, kKey)) << i;
  EXPECT_EQ(2u + 1u, env.blockCount);  // P-array, S-boxes and the free rest
}

TEST_F(CipherTest, OutOfMemory) {
  // The P-array's 72 bytes would fit here, but the S-boxes' 4096 cannot. The checks below demand
  // that a failed init leaves neither table behind.
  alignas(16) static uint8_t small[2048];
  tav_Environment tiny;
  ASSERT_EQ(0u, tav_construct_Environment(&tiny, small, sizeof small));
  tav_Cipher c;
  tav_construct_Cipher(&c, &tiny);
  EXPECT_EQ(0x80000004u, tav_Cipher_init(&c, 16, kKey));
  EXPECT_EQ(nullptr, c.p);
  EXPECT_EQ(nullptr, c.s);
  EXPECT_EQ(0u, tiny.usedBytes);
  uint32_t l = 0, r = 0;
  EXPECT_EQ(0x80000002u, tav_Cipher_decipher(&c, &l, &r));
  // The cipher still has no tables, yet the code differs from the line above: the null argument is
  // reported first.
  EXPECT_EQ(0x80000001u, tav_Cipher_decipher(&c, nullptr, &r));
}

}  // namespace
