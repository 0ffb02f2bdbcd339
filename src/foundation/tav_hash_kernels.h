// Block kernels of SHA-1: a portable one and those that the CPU may offer, all
// giving the same digest. tav_hash runs the fastest usable one; the table is
// visible so that each kernel can be checked on its own.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tav_sha1 {

// Compresses the blocks consecutive 64-byte blocks at data (any alignment)
// into the five-word chaining state.
using Blocks = void (*)(uint32_t state[5], const uint8_t* data, size_t blocks);

struct Kernel {
  const char* name;
  Blocks blocks;
};

// The kernels usable on this CPU, the portable one first, the fastest last;
// *count receives their number.
const Kernel* kernels(size_t* count);

// The digest of tav_hash computed with the given kernel (same arguments and
// statuses as tav_hash).
uint32_t digestWith(Blocks blocks, uint8_t* digest, const uint8_t* data, int32_t length);

}  // namespace tav_sha1
