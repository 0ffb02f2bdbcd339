// Kernels of the CRC-32 (polynomial 0x04C11DB7, most significant bit first):
// a portable table one and those that the CPU may offer, all giving the same
// value. tav_crc32 runs the fastest usable one; the table is visible so that
// each kernel can be checked on its own.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tav_crc {

// Advances the CRC register (before the final XOR) over the n bytes at data
// (any alignment).
using Run = uint32_t (*)(uint32_t reg, const uint8_t* data, size_t n);

struct Kernel {
  const char* name;
  Run run;
};

// The kernels usable on this CPU, the portable one first, the fastest last;
// *count receives their number.
const Kernel* kernels(size_t* count);

}  // namespace tav_crc
