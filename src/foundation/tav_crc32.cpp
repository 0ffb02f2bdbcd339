// CRC-32/BZIP2: polynomial 0x04C11DB7, most significant bit first.
#include "foundation/tav_crc32.h"

namespace {

struct Table {
  uint32_t v[256];
  constexpr Table() : v() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      v[i] = c;
    }
  }
};
constexpr Table kTable;

}  // namespace

extern "C" {

uint32_t tav_crc32_update(uint32_t crc, const uint8_t* data, int32_t length) {
  if (!data || length < 1) return crc;
  uint32_t c = ~crc;
  for (int32_t i = 0; i < length; ++i) c = (c << 8) ^ kTable.v[(c >> 24) ^ data[i]];
  return ~c;
}

uint32_t tav_crc32(const uint8_t* data, int32_t length) { return tav_crc32_update(0, data, length); }

}  // extern "C"
