// 32-bit cyclic redundancy check: polynomial 0x04C11DB7 processed most
// significant bit first (no reflection), initial value and final XOR
// 0xFFFFFFFF (the CRC-32/BZIP2 variant).
#pragma once
#include <cstdint>

extern "C" {

// The CRC of the length bytes at data; 0 for null data or length below 1.
uint32_t tav_crc32(const uint8_t* data, int32_t length);

// Running form: extends crc, the finished CRC of the bytes before, by the
// length bytes at data. Starting from 0 it gives tav_crc32; null data or a
// length below 1 leaves crc unchanged.
uint32_t tav_crc32_update(uint32_t crc, const uint8_t* data, int32_t length);

}  // extern "C"
