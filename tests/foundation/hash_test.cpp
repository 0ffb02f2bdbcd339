// SHA-1 and CRC-32: standard vectors, the padding boundaries, every kernel the
// CPU offers at every short length and start, and comparison with OpenSSL's
// SHA-1 and zlib's CRC-32 where those are available.
#include "foundation/tav_crc32.h"
#include "foundation/tav_crc32_kernels.h"
#include "foundation/tav_hash.h"
#include "foundation/tav_hash_kernels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifdef TAV_HAVE_OPENSSL
#include <openssl/sha.h>
#endif
#ifdef TAV_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// Two lowercase digits per byte, zero-padded, so 0x0a gives "0a"; b holds the two digits and the
// terminator.
std::string hex(const uint8_t* d, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", d[i]);
    s += b;
  }
  return s;
}

// Digest through the exported call; a nonzero status is recorded as a failure without ending the
// test.
std::string sha1(const std::string& m) {
  uint8_t d[20];
  EXPECT_EQ(0u, tav_hash(d, reinterpret_cast<const uint8_t*>(m.data()), int32_t(m.size())));
  return hex(d, 20);
}

std::vector<tav_sha1::Kernel> sha1Kernels() {
  size_t n = 0;
  const tav_sha1::Kernel* k = tav_sha1::kernels(&n);
  return {k, k + n};
}

// Hands one kernel's block function to digestWith, so that a chosen kernel is measured instead of
// going through tav_hash.
std::string sha1With(const tav_sha1::Kernel& k, const uint8_t* p, size_t n) {
  uint8_t d[20];
  EXPECT_EQ(0u, tav_sha1::digestWith(k.blocks, d, p, int32_t(n)));
  return hex(d, 20);
}

TEST(Sha1, StandardVectors) {
  // The 56-byte message needs 9 more bytes for the 0x80 marker and the length, 65 in all, so its
  // padding spills into a second block. A million bytes are exactly 15625 blocks, so the padding
  // gets a block of its own.
  const std::pair<std::string, const char*> cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "a49b2446a02c645bf419f995b67091253a04a259"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
  };
  for (const auto& [msg, digest] : cases) {
    EXPECT_EQ(digest, sha1(msg)) << msg.size() << " bytes";
    for (const auto& k : sha1Kernels())
      EXPECT_EQ(digest, sha1With(k, reinterpret_cast<const uint8_t*>(msg.data()), msg.size()))
          << k.name << ", " << msg.size() << " bytes";
  }
}

TEST(Sha1, RefusesBadArguments) {
  uint8_t d[20];
  const uint8_t byte = 1;
  EXPECT_EQ(0x80000001u, tav_hash(nullptr, &byte, 1));
  EXPECT_EQ(0x80000001u, tav_hash(d, &byte, -1));
  EXPECT_EQ(0x80000001u, tav_hash(d, nullptr, 5));
  // A null message is accepted only with length 0; d must then hold the digest of the empty
  // message.
  EXPECT_EQ(0u, tav_hash(d, nullptr, 0));
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", hex(d, 20));
}

// Every length up to a few blocks (55, 56, 63, 64, 65 and the other padding
// cases among them) and some long ones, from unaligned starts, through every
// kernel: all kernels agree, and agree with OpenSSL where it is available.
TEST(Sha1, EveryKernelAtEveryLengthAndOffset) {
  std::mt19937 rng(1);
  std::vector<uint8_t> buf(4100);
  // The fixed seed gives the same bytes on every run, so a reported length and offset can be
  // reproduced.
  for (auto& b : buf) b = uint8_t(rng());
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  // 447 and 448 lie at the edge of seven blocks, 511 to 513 around eight. The longest read ends at
  // 3 + 4093 = 4096, inside the 4100-byte buffer.
  for (size_t n : {447, 448, 511, 512, 513, 700, 4093}) lengths.push_back(n);
  const auto kernels = sha1Kernels();
  for (size_t offset = 0; offset < 4; ++offset) {
    for (size_t n : lengths) {
      const uint8_t* msg = buf.data() + offset;
      uint8_t ours[20];
      ASSERT_EQ(0u, tav_hash(ours, msg, int32_t(n)));
      // The exported call's digest is the yardstick for the kernels; the OpenSSL comparison, when
      // built in, checks the yardstick itself first.
      const std::string expect = hex(ours, 20);
#ifdef TAV_HAVE_OPENSSL
      uint8_t ref[20];
      SHA1(msg, n, ref);
      ASSERT_EQ(hex(ref, 20), expect) << "length " << n << ", offset " << offset;
#endif
      for (const auto& k : kernels)
        ASSERT_EQ(expect, sha1With(k, msg, n)) << k.name << ", length " << n << ", offset " << offset;
    }
  }
}

TEST(Sha1, ProcessBlockClearsTheBlock) {
  // The five initial state words of SHA-1; processBlock updates them in place.
  uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  uint8_t block[64] = {0x61, 0x62, 0x63, 0x80};  // "abc" padded by hand
  // The last eight bytes hold the message length in bits, big-endian: 3 bytes are 24 bits, which
  // fit in the final byte.
  block[63] = 24;
  tav_hash_processBlock(state, block);
  // First and last words of the "abc" digest. They are compared as integers, so no byte order is
  // involved.
  EXPECT_EQ(0xa9993e36u, state[0]);
  EXPECT_EQ(0x9cd0d89du, state[4]);
  for (uint8_t b : block) ASSERT_EQ(0, b);
}

std::vector<tav_crc::Kernel> crcKernels() {
  size_t n = 0;
  const tav_crc::Kernel* k = tav_crc::kernels(&n);
  return {k, k + n};
}

// run works on the raw register, so the all-ones start and the final complement are applied here.
// Kernel results can then be compared directly with tav_crc32.
uint32_t crcWith(const tav_crc::Kernel& k, const uint8_t* p, size_t n) {
  return ~k.run(0xFFFFFFFFu, p, n);
}

// The CRC one bit at a time, most significant bit first.
uint32_t crcBitwise(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i)
    for (int bit = 7; bit >= 0; --bit) {
      const uint32_t in = (p[i] >> bit) & 1u;
      // The polynomial is applied when the bit shifted out differs from the message bit. For the
      // first bit of 'a' (0x61) these are 1 and 0, so 0xFFFFFFFF becomes 0xFFFFFFFE ^ 0x04C11DB7 =
      // 0xFB3EE249.
      c = ((c >> 31) ^ in) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    }
  return ~c;
}

TEST(Crc32, CheckValueAndEmptyInput) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(0xFC891918u, tav_crc32(digits, 9));
  EXPECT_EQ(0xFC891918u, crcBitwise(digits, 9));
  for (const auto& k : crcKernels()) EXPECT_EQ(0xFC891918u, crcWith(k, digits, 9)) << k.name;
  // Zero length, negative length and null data all return 0, which is also the CRC of no bytes, so
  // a caller cannot tell them apart by the result.
  EXPECT_EQ(0u, tav_crc32(digits, 0));
  EXPECT_EQ(0u, tav_crc32(digits, -4));
  EXPECT_EQ(0u, tav_crc32(nullptr, 9));
  const uint8_t a = 'a';
  EXPECT_EQ(0x19939B6Bu, tav_crc32(&a, 1));  // CRC-32/BZIP2 of "a"
}

// Every length up to several slices from every start within eight bytes,
// through every kernel and the exported call, against the bitwise model.
TEST(Crc32, EveryKernelAtEveryLengthAndOffset) {
  std::mt19937 rng(4);
  std::vector<uint8_t> buf(4200);
  for (auto& b : buf) b = uint8_t(rng());
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  // Lengths on and beside multiples of 512. The longest read ends at 7 + 4096 = 4103, within the
  // 4200 bytes.
  for (size_t n : {1023, 1024, 1025, 1535, 1536, 1537, 3089, 4096}) lengths.push_back(n);
  const auto kernels = crcKernels();
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t n : lengths) {
      const uint8_t* p = buf.data() + offset;
      const uint32_t expect = crcBitwise(p, n);
      ASSERT_EQ(expect, tav_crc32(p, int32_t(n))) << "length " << n << ", offset " << offset;
      for (const auto& k : kernels)
        ASSERT_EQ(expect, crcWith(k, p, n)) << k.name << ", length " << n << ", offset " << offset;
    }
  }
}

TEST(Crc32, IncrementalEqualsOneCall) {
  std::mt19937 rng(2);
  std::vector<uint8_t> data(5000);
  for (auto& b : data) b = uint8_t(rng());
  const uint32_t whole = tav_crc32(data.data(), int32_t(data.size()));
  // Split 0 covers an empty first part; the last split, 4947, leaves 53 bytes for the second call.
  for (size_t split = 0; split <= data.size(); split += 97) {
    // The update call takes and returns finished CRCs, not the raw register: it starts from 0, the
    // CRC of no bytes, and its result is passed on unchanged.
    uint32_t c = tav_crc32_update(0, data.data(), int32_t(split));
    c = tav_crc32_update(c, data.data() + split, int32_t(data.size() - split));
    ASSERT_EQ(whole, c) << split;
  }
  uint32_t c = 0;
  for (uint8_t b : data) c = tav_crc32_update(c, &b, 1);
  EXPECT_EQ(whole, c);
  // Null data leaves the running CRC as it was, even with a nonzero length.
  EXPECT_EQ(whole, tav_crc32_update(whole, nullptr, 10));
}

#ifdef TAV_HAVE_ZLIB
// Bit i moves to bit 7 - i, so 0x61 becomes 0x86.
uint8_t reflect8(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r |= uint8_t(((b >> i) & 1) << (7 - i));
  return r;
}
// The same for 32 bits: 0x04C11DB7 becomes 0xEDB88320, the polynomial in zlib's bit order.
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
  for (int len : {1, 2, 3, 7, 64, 255, 1000, 4096, 100003}) {
    std::vector<uint8_t> data(len), refl(len);
    for (int i = 0; i < len; ++i) {
      data[i] = uint8_t(rng());
      refl[i] = reflect8(data[i]);
    }
    // The all-ones start and final XOR read the same in either bit order, so only the bytes and
    // the result need reflecting.
    uint32_t ref = reflect32(uint32_t(crc32(0L, refl.data(), uInt(len))));
    ASSERT_EQ(ref, tav_crc32(data.data(), len)) << "length " << len;
  }
#endif
}

}  // namespace
