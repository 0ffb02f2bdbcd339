// CRC-32/BZIP2: polynomial 0x04C11DB7, most significant bit first. The
// portable kernel slices sixteen bytes at a time through sixteen tables; on
// ARM64 CPUs with the CRC32 instructions those run the same polynomial on
// bit-reversed bytes, and on x86 CPUs with carry-less multiplication the data
// is folded 64 bytes at a time.
#include "foundation/tav_crc32.h"

#include <bit>
#include <cstring>

#include "foundation/tav_crc32_kernels.h"

// The ARMv8 kernel needs the CRC32 intrinsics inside a function with the crc
// target attribute. GCC allows that; Clang gets the kernel only when the
// whole file is built for the CRC extension, as its older releases require.
#if defined(__aarch64__) && defined(__linux__) && (!defined(__clang__) || defined(__ARM_FEATURE_CRC32))
#define TAV_CRC32_ARMV8 1
#endif

#if defined(TAV_CRC32_ARMV8)
#include <arm_acle.h>
#include <arm_neon.h>
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr int kSlices = 16;

// v[0] is the byte table: v[0][i] is the register after the byte i entered an
// empty register. v[k][i] is that register after k further zero bytes, so a
// byte with k bytes after it in a slice is looked up in v[k].
struct Tables {
  uint32_t v[kSlices][256];
  constexpr Tables() : v() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      v[0][i] = c;
    }
    for (int k = 1; k < kSlices; ++k)
      for (int i = 0; i < 256; ++i) v[k][i] = (v[k - 1][i] << 8) ^ v[0][v[k - 1][i] >> 24];
  }
};
constexpr Tables kTables;

inline uint32_t loadBigEndian(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}

inline uint32_t bytewise(uint32_t c, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) c = (c << 8) ^ kTables.v[0][(c >> 24) ^ p[i]];
  return c;
}

// Looks up the four bytes of w, the most significant in table k + 3.
inline uint32_t slice4(const uint32_t (*t)[256], int k, uint32_t w) {
  return (t[k + 3][w >> 24] ^ t[k + 2][(w >> 16) & 255]) ^ (t[k + 1][(w >> 8) & 255] ^ t[k][w & 255]);
}

// Sixteen bytes into the register. Only the first word depends on the
// register; the other twelve lookups are combined first so that they stay off
// the chain from one step to the next.
inline uint32_t slice16(uint32_t c, const uint8_t* p) {
  const auto* t = kTables.v;
  const uint32_t later = slice4(t, 8, loadBigEndian(p + 4)) ^
                         (slice4(t, 4, loadBigEndian(p + 8)) ^ slice4(t, 0, loadBigEndian(p + 12)));
  return slice4(t, 12, c ^ loadBigEndian(p)) ^ later;
}

// Long inputs run as three interleaved streams of kStripe bytes, each its own
// chain; the register R(c, AB) after A then B equals shift(R(c, A)) ^ R(0, B),
// where shift runs the register through kStripe zero bytes (multiplication by
// x^(8 kStripe) modulo the polynomial), looked up byte by byte in z.
constexpr size_t kStripe = 512;

constexpr uint32_t mulMod(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int i = 31; i >= 0; --i) {
    r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    if ((a >> i) & 1u) r ^= b;
  }
  return r;
}

struct ShiftTables {
  uint32_t z[4][256];
  constexpr ShiftTables() : z() {
    uint32_t x = 1;  // x^(8 kStripe) mod P, one factor x at a time
    for (size_t i = 0; i < 8 * kStripe; ++i) x = mulMod(x, 2);
    for (int k = 0; k < 4; ++k)
      for (uint32_t i = 0; i < 256; ++i) z[k][i] = mulMod(i << (8 * k), x);
  }
};
constexpr ShiftTables kShift;

inline uint32_t shiftStripe(uint32_t c) { return slice4(kShift.z, 0, c); }

uint32_t runPortable(uint32_t c, const uint8_t* p, size_t n) {
  for (; n >= 3 * kStripe; n -= 3 * kStripe, p += 3 * kStripe) {
    uint32_t c0 = c, c1 = 0, c2 = 0;
    for (size_t i = 0; i < kStripe; i += 16) {
      c0 = slice16(c0, p + i);
      c1 = slice16(c1, p + kStripe + i);
      c2 = slice16(c2, p + 2 * kStripe + i);
    }
    c = shiftStripe(shiftStripe(c0) ^ c1) ^ c2;
  }
  for (; n >= 16; n -= 16, p += 16) c = slice16(c, p);
  return bytewise(c, p, n);
}

#if defined(TAV_CRC32_ARMV8)

// The CRC32 instructions take bits least significant first; with every input
// byte and the register bit-reversed they compute this CRC exactly.
__attribute__((target("+crc"))) inline uint32_t crc16Reflected(uint32_t r, const uint8_t* p) {
  const uint64x2_t v = vreinterpretq_u64_u8(vrbitq_u8(vld1q_u8(p)));
  r = __crc32d(r, vgetq_lane_u64(v, 0));
  return __crc32d(r, vgetq_lane_u64(v, 1));
}

// Long inputs run as three streams, as in the portable kernel, to hide the
// latency of the instruction.
__attribute__((target("+crc"))) uint32_t runArmv8(uint32_t c, const uint8_t* p, size_t n) {
  for (; n >= 3 * kStripe; n -= 3 * kStripe, p += 3 * kStripe) {
    uint32_t r0 = __rbit(c), r1 = 0, r2 = 0;
    for (size_t i = 0; i < kStripe; i += 16) {
      r0 = crc16Reflected(r0, p + i);
      r1 = crc16Reflected(r1, p + kStripe + i);
      r2 = crc16Reflected(r2, p + 2 * kStripe + i);
    }
    c = shiftStripe(shiftStripe(__rbit(r0)) ^ __rbit(r1)) ^ __rbit(r2);
  }
  uint32_t r = __rbit(c);
  for (; n >= 16; n -= 16, p += 16) r = crc16Reflected(r, p);
  return bytewise(__rbit(r), p, n);
}

bool haveArmv8Crc() { return (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0; }

#endif

#if defined(__x86_64__)

// x^k modulo the polynomial, as a register value.
constexpr uint32_t xPowMod(int k) {
  uint32_t r = 1;
  for (int i = 0; i < k; ++i) r = mulMod(r, 2);
  return r;
}

// The data as polynomials of 128 bits, the first byte's top bit the highest
// term. With A the accumulator of the bytes so far (the register XOR-ed into
// the top of the first chunk), the register is A x^32 mod P. Moving A past
// 128 further bits multiplies it by x^128, which modulo P equals
// A_hi (x^192 mod P) + A_lo (x^128 mod P): two carry-less products of fewer
// than 96 bits. Four accumulators, each 512 bits ahead, keep the multiplier
// busy; at the end they are folded into one, and the table kernel reduces
// its 16 bytes from an empty register.
__attribute__((target("pclmul,ssse3"))) inline __m128i fold(__m128i a, __m128i k, __m128i next) {
  const __m128i hi = _mm_clmulepi64_si128(a, k, 0x11), lo = _mm_clmulepi64_si128(a, k, 0x00);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Sixteen bytes with the first in the top lane.
__attribute__((target("pclmul,ssse3"))) inline __m128i reversed(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL));
}
__attribute__((target("pclmul,ssse3"))) inline __m128i load(const uint8_t* q) {
  return reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
}

__attribute__((target("pclmul,ssse3"))) uint32_t runX86(uint32_t c, const uint8_t* p, size_t n) {
  if (n < 64) return runPortable(c, p, n);
  const __m128i k128 = _mm_set_epi64x(xPowMod(192), xPowMod(128));
  const __m128i k512 = _mm_set_epi64x(xPowMod(576), xPowMod(512));
  __m128i a0 = _mm_xor_si128(load(p), _mm_set_epi32(static_cast<int>(c), 0, 0, 0));
  __m128i a1 = load(p + 16), a2 = load(p + 32), a3 = load(p + 48);
  for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
    a0 = fold(a0, k512, load(p));
    a1 = fold(a1, k512, load(p + 16));
    a2 = fold(a2, k512, load(p + 32));
    a3 = fold(a3, k512, load(p + 48));
  }
  __m128i a = fold(fold(fold(a0, k128, a1), k128, a2), k128, a3);
  for (; n >= 16; p += 16, n -= 16) a = fold(a, k128, load(p));
  uint8_t bytes[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), reversed(a));
  return runPortable(slice16(0, bytes), p, n);
}

bool haveX86Clmul() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return ((c >> 1) & 1u) && ((c >> 9) & 1u);  // PCLMULQDQ, SSSE3
}

#endif

struct KernelTable {
  tav_crc::Kernel list[2];
  size_t count;
};

KernelTable makeKernels() {
  KernelTable t{};
  t.list[t.count++] = {"portable", runPortable};
#if defined(TAV_CRC32_ARMV8)
  if (haveArmv8Crc()) t.list[t.count++] = {"armv8", runArmv8};
#endif
#if defined(__x86_64__)
  if (haveX86Clmul()) t.list[t.count++] = {"x86-clmul", runX86};
#endif
  return t;
}

const KernelTable& kernelTable() {
  static const KernelTable table = makeKernels();
  return table;
}

}  // namespace

namespace tav_crc {

const Kernel* kernels(size_t* count) {
  const KernelTable& t = kernelTable();
  *count = t.count;
  return t.list;
}

}  // namespace tav_crc

extern "C" {

uint32_t tav_crc32_update(uint32_t crc, const uint8_t* data, int32_t length) {
  if (!data || length < 1) return crc;
  static const tav_crc::Run run = kernelTable().list[kernelTable().count - 1].run;
  return ~run(~crc, data, static_cast<size_t>(length));
}

uint32_t tav_crc32(const uint8_t* data, int32_t length) { return tav_crc32_update(0, data, length); }

}  // extern "C"
