// 64-bit block cipher: a 16-round Feistel network over a P-array and four
// key-dependent S-boxes, with a key schedule driven by a quadratic generator.
#pragma once
#include <cstdint>
#include "foundation/tav_heap2.h"

extern "C" {

struct tav_Cipher {
  uint32_t rounds;  // 16 after construction
  uint32_t* p;      // arena block of rounds + 2 words
  uint32_t* s;      // arena block of 4 x 256 words: S0, S1, S2, S3
  tav_Environment* heap;
};

// Start of the key schedule's generator: g(g(keyLength * multiplier) ^ mix)
// with g(x) = x * (x + 1) + 1. Writer and reader of enciphered data must use
// the same values.
enum : uint32_t {
  TAV_CIPHER_SEED_MULTIPLIER = 0x9E3779B1u,
  TAV_CIPHER_SEED_MIX = 0x7F4A7C15u,
};

uint32_t tav_construct_Cipher(tav_Cipher* cipher, tav_Environment* heap);
uint32_t tav_destruct_Cipher(tav_Cipher* cipher);
uint32_t tav_Cipher_memClear(tav_Cipher* cipher);
// Keys of 4 to 16 bytes. TAV_E_NO_MEMORY when the tables cannot be
// allocated; TAV_E_INVALID_ARG for another length or a null key, in which
// case the cipher is left without tables.
uint32_t tav_Cipher_init(tav_Cipher* cipher, uint32_t keyLength, const uint8_t* key);
// Block operations in place; TAV_E_INVALID_STATE without a key schedule.
uint32_t tav_Cipher_encipher(tav_Cipher* cipher, uint32_t* left, uint32_t* right);
uint32_t tav_Cipher_decipher(tav_Cipher* cipher, uint32_t* left, uint32_t* right);
uint32_t tav_Cipher_roundFunction(const tav_Cipher* cipher, uint32_t x);

}  // extern "C"
