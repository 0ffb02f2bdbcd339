// SHA-1 (FIPS 180-4).
#include "foundation/tav_hash.h"

#include "foundation/tav_memory.h"

namespace {

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline void putBigEndian(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

extern "C" {

void tav_hash_processBlock(uint32_t state[5], uint8_t block[64]) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    const uint8_t* q = block + 4 * i;
    w[i] = (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3];
  }
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  auto round = [&](uint32_t f, uint32_t k, uint32_t wi) {
    uint32_t t = rotl(a, 5) + f + e + k + wi;
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  };
  for (int i = 0; i < 20; ++i) round((b & c) | (~b & d), 0x5A827999u, w[i]);
  for (int i = 20; i < 40; ++i) round(b ^ c ^ d, 0x6ED9EBA1u, w[i]);
  for (int i = 40; i < 60; ++i) round((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, w[i]);
  for (int i = 60; i < 80; ++i) round(b ^ c ^ d, 0xCA62C1D6u, w[i]);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  tav_custom_memset(block, 0, 64);
}

uint32_t tav_hash(uint8_t* digest, const uint8_t* data, int32_t length) {
  if (!digest || length < 0 || (!data && length > 0)) return TAV_E_INVALID_ARG;
  uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  uint8_t block[64] = {};
  uint32_t n = static_cast<uint32_t>(length);
  uint32_t pos = 0;
  for (; n - pos >= 64; pos += 64) {
    tav_custom_memcpy(block, data + pos, 64);
    tav_hash_processBlock(state, block);
  }
  uint32_t rest = n - pos;
  if (rest) tav_custom_memcpy(block, data + pos, rest);
  block[rest] = 0x80;
  if (rest >= 56) {  // no room for the bit length: one more block
    tav_hash_processBlock(state, block);
  }
  uint64_t bits = uint64_t(n) * 8;
  putBigEndian(block + 56, static_cast<uint32_t>(bits >> 32));
  putBigEndian(block + 60, static_cast<uint32_t>(bits));
  tav_hash_processBlock(state, block);
  for (int i = 0; i < 5; ++i) putBigEndian(digest + 4 * i, state[i]);
  return TAV_OK;
}

}  // extern "C"
