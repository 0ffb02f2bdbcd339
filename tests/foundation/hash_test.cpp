// SHA-1 and CRC-32: standard vectors, the padding boundaries, and comparison
// with OpenSSL's SHA-1 and zlib's CRC-32 where those are available.
#include "foundation/tav_crc32.h"
#include "foundation/tav_hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifdef TAV_HAVE_OPENSSL
#include <openssl/sha.h>
#endif
#ifdef TAV_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

std::string hex(const uint8_t* d, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", d[i]);
    s += b;
  }
  return s;
}

std::string sha1(const std::string& m) {
  uint8_t d[20];
  EXPECT_EQ(0u, tav_hash(d, reinterpret_cast<const uint8_t*>(m.data()), int32_t(m.size())));
  return hex(d, 20);
}

TEST(Sha1, StandardVectors) {
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", sha1(""));
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", sha1("abc"));
  EXPECT_EQ("84983e441c3bd26ebaae4aa1f95129e5e54670f1",
            sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
  EXPECT_EQ("a49b2446a02c645bf419f995b67091253a04a259",
            sha1("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"));
  EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f", sha1(std::string(1000000, 'a')));
  EXPECT_EQ("2fd4e1c67a2d28fced849ee1bb76e7391b93eb12", sha1("The quick brown fox jumps over the lazy dog"));
}

TEST(Sha1, RefusesBadArguments) {
  uint8_t d[20];
  const uint8_t byte = 1;
  EXPECT_EQ(0x80000001u, tav_hash(nullptr, &byte, 1));
  EXPECT_EQ(0x80000001u, tav_hash(d, &byte, -1));
  EXPECT_EQ(0x80000001u, tav_hash(d, nullptr, 5));
  EXPECT_EQ(0u, tav_hash(d, nullptr, 0));
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", hex(d, 20));
}

TEST(Sha1, PaddingBoundariesAgainstOpenSsl) {
#ifndef TAV_HAVE_OPENSSL
  GTEST_SKIP() << "OpenSSL is not available in this build";
#else
  std::mt19937 rng(1);
  std::vector<uint8_t> msg(700);
  for (auto& b : msg) b = uint8_t(rng());
  // Every length up to three blocks and a bit (55, 56, 63, 64, 65 and the
  // other padding cases among them), then a few long ones.
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (size_t n : {447, 448, 511, 512, 513, 700}) lengths.push_back(n);
  for (size_t n : lengths) {
    uint8_t ours[20], ref[20];
    ASSERT_EQ(0u, tav_hash(ours, msg.data(), int32_t(n)));
    SHA1(msg.data(), n, ref);
    ASSERT_EQ(hex(ref, 20), hex(ours, 20)) << "length " << n;
  }
#endif
}

TEST(Sha1, ProcessBlockClearsTheBlock) {
  uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  uint8_t block[64] = {0x61, 0x62, 0x63, 0x80};  // "abc" padded by hand
  block[63] = 24;
  tav_hash_processBlock(state, block);
  EXPECT_EQ(0xa9993e36u, state[0]);
  EXPECT_EQ(0x9cd0d89du, state[4]);
  for (uint8_t b : block) ASSERT_EQ(0, b);
}

TEST(Crc32, CheckValueAndEmptyInput) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(0xFC891918u, tav_crc32(digits, 9));
  EXPECT_EQ(0u, tav_crc32(digits, 0));
  EXPECT_EQ(0u, tav_crc32(digits, -4));
  EXPECT_EQ(0u, tav_crc32(nullptr, 9));
  const uint8_t a = 'a';
  EXPECT_EQ(0x19939B6Bu, tav_crc32(&a, 1));  // CRC-32/BZIP2 of "a"
}

TEST(Crc32, IncrementalEqualsOneCall) {
  std::mt19937 rng(2);
  std::vector<uint8_t> data(1500);
  for (auto& b : data) b = uint8_t(rng());
  const uint32_t whole = tav_crc32(data.data(), int32_t(data.size()));
  for (size_t split = 0; split <= data.size(); split += 37) {
    uint32_t c = tav_crc32_update(0, data.data(), int32_t(split));
    c = tav_crc32_update(c, data.data() + split, int32_t(data.size() - split));
    ASSERT_EQ(whole, c) << split;
  }
  uint32_t c = 0;
  for (uint8_t b : data) c = tav_crc32_update(c, &b, 1);
  EXPECT_EQ(whole, c);
  EXPECT_EQ(whole, tav_crc32_update(whole, nullptr, 10));
}

#ifdef TAV_HAVE_ZLIB
uint8_t reflect8(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r |= uint8_t(((b >> i) & 1) << (7 - i));
  return r;
}
uint32_t reflect32(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
  return r;
}
#endif

// zlib computes the reflected variant of the same polynomial, initial value
// and final XOR; reflecting every input byte and the result turns one into
// the other.
TEST(Crc32, AgainstZlib) {
#ifndef TAV_HAVE_ZLIB
  GTEST_SKIP() << "zlib is not available in this build";
#else
  std::mt19937 rng(3);
  for (int len : {1, 2, 3, 7, 64, 255, 1000, 4096}) {
    std::vector<uint8_t> data(len), refl(len);
    for (int i = 0; i < len; ++i) {
      data[i] = uint8_t(rng());
      refl[i] = reflect8(data[i]);
    }
    uint32_t ref = reflect32(uint32_t(crc32(0L, refl.data(), uInt(len))));
    ASSERT_EQ(ref, tav_crc32(data.data(), len)) << "length " << len;
  }
#endif
}

}  // namespace
