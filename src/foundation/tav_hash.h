// SHA-1 digest of a byte string.
#pragma once
#include <cstdint>
#include "foundation/tav_status.h"

extern "C" {

// Writes the 20-byte SHA-1 digest of the length bytes at data into digest
// (big-endian word by word). 0; TAV_E_INVALID_ARG for a null digest, a
// negative length or null data with a positive length.
uint32_t tav_hash(uint8_t* digest, const uint8_t* data, int32_t length);

// One 64-byte block into the five-word chaining state; the block buffer is
// cleared afterwards.
void tav_hash_processBlock(uint32_t state[5], uint8_t block[64]);

}  // extern "C"
