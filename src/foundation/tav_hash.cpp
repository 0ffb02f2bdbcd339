// SHA-1 (FIPS 180-4): a fully unrolled portable compression and, on CPUs with
// SHA-1 instructions (ARMv8 SHA1, x86 SHA extensions), kernels built on them.
#include "foundation/tav_hash.h"

#include <bit>
#include <cstring>

#include "foundation/tav_hash_kernels.h"
#include "foundation/tav_memory.h"

// The ARMv8 kernel needs the SHA1 intrinsics inside a function with the
// crypto target attribute. GCC allows that; Clang gets the kernel only when
// the whole file is built for the crypto extension, as its older releases
// require.
#if defined(__aarch64__) && defined(__linux__) && \
    (!defined(__clang__) || defined(__ARM_FEATURE_SHA2) || defined(__ARM_FEATURE_CRYPTO))
#define TAV_SHA1_ARMV8 1
#endif

#if defined(TAV_SHA1_ARMV8)
#include <arm_neon.h>
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kInit[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
constexpr uint32_t kK1 = 0x5A827999u, kK2 = 0x6ED9EBA1u, kK3 = 0x8F1BBCDCu, kK4 = 0xCA62C1D6u;

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t loadBigEndian(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}

inline void putBigEndian(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The round functions: choose, parity and majority (the forms with fewest
// operations; each equals the textbook one bit for bit).
inline uint32_t choose(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t majority(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }

// The message schedule lives in a ring of 16 words: word i of the 80 is
// w[i & 15], computed from the words 3, 8, 14 and 16 back.
#define TAV_SHA1_LOAD(i) (w[(i) & 15] = loadBigEndian(p + 4 * ((i) & 15)))
#define TAV_SHA1_NEXT(i)                                                                        \
  (w[(i) & 15] = rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], \
                      1))
#define TAV_SHA1_WORD(i) ((i) < 16 ? TAV_SHA1_LOAD(i) : TAV_SHA1_NEXT(i))
// One round with the variables renamed instead of moved: e takes the new a,
// b is rotated in place.
#define TAV_SHA1_ROUND(F, K, a, b, c, d, e, i)                 \
  do {                                                         \
    e += rotl(a, 5) + F(b, c, d) + (K) + TAV_SHA1_WORD(i);     \
    b = rotl(b, 30);                                           \
  } while (0)
#define TAV_SHA1_FIVE(F, K, i)                  \
  TAV_SHA1_ROUND(F, K, a, b, c, d, e, (i));     \
  TAV_SHA1_ROUND(F, K, e, a, b, c, d, (i) + 1); \
  TAV_SHA1_ROUND(F, K, d, e, a, b, c, (i) + 2); \
  TAV_SHA1_ROUND(F, K, c, d, e, a, b, (i) + 3); \
  TAV_SHA1_ROUND(F, K, b, c, d, e, a, (i) + 4)
#define TAV_SHA1_TWENTY(F, K, i) \
  TAV_SHA1_FIVE(F, K, (i));      \
  TAV_SHA1_FIVE(F, K, (i) + 5);  \
  TAV_SHA1_FIVE(F, K, (i) + 10); \
  TAV_SHA1_FIVE(F, K, (i) + 15)

void blocksPortable(uint32_t state[5], const uint8_t* p, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (; blocks; --blocks, p += 64) {
    const uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;
    uint32_t w[16];
    TAV_SHA1_TWENTY(choose, kK1, 0);
    TAV_SHA1_TWENTY(parity, kK2, 20);
    TAV_SHA1_TWENTY(majority, kK3, 40);
    TAV_SHA1_TWENTY(parity, kK4, 60);
    a += a0;
    b += b0;
    c += c0;
    d += d0;
    e += e0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
  state[4] = e;
}

#undef TAV_SHA1_TWENTY
#undef TAV_SHA1_FIVE
#undef TAV_SHA1_ROUND
#undef TAV_SHA1_WORD
#undef TAV_SHA1_NEXT
#undef TAV_SHA1_LOAD

#if defined(TAV_SHA1_ARMV8)

// Four rounds per instruction. The e input of a group of four rounds is a of
// the group before last rotated by 30, which the hash-e instruction gives.
__attribute__((target("+crypto"))) void blocksArmv8(uint32_t state[5], const uint8_t* p,
                                                    size_t blocks) {
  const uint32x4_t k1 = vdupq_n_u32(kK1), k2 = vdupq_n_u32(kK2), k3 = vdupq_n_u32(kK3),
                   k4 = vdupq_n_u32(kK4);
  uint32x4_t abcd = vld1q_u32(state);
  uint32_t e = state[4];
  for (; blocks; --blocks, p += 64) {
    const uint32x4_t abcd0 = abcd;
    const uint32_t e0 = e;
    uint32x4_t m[4];
    for (int j = 0; j < 4; ++j) m[j] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(p + 16 * j)));
    // Group g (rounds 4g .. 4g+3) uses the schedule words m[g & 3]; after it,
    // m[g & 3] becomes the words of group g + 4.
#define TAV_SHA1_GROUP(g, OP, K)                                                    \
  do {                                                                              \
    const uint32x4_t wk = vaddq_u32(m[(g) & 3], K);                                 \
    const uint32_t eNext = vsha1h_u32(vgetq_lane_u32(abcd, 0));                     \
    abcd = OP(abcd, e, wk);                                                         \
    e = eNext;                                                                      \
    if ((g) < 16)                                                                   \
      m[(g) & 3] = vsha1su1q_u32(                                                   \
          vsha1su0q_u32(m[(g) & 3], m[((g) + 1) & 3], m[((g) + 2) & 3]), m[((g) + 3) & 3]); \
  } while (0)
    TAV_SHA1_GROUP(0, vsha1cq_u32, k1);
    TAV_SHA1_GROUP(1, vsha1cq_u32, k1);
    TAV_SHA1_GROUP(2, vsha1cq_u32, k1);
    TAV_SHA1_GROUP(3, vsha1cq_u32, k1);
    TAV_SHA1_GROUP(4, vsha1cq_u32, k1);
    TAV_SHA1_GROUP(5, vsha1pq_u32, k2);
    TAV_SHA1_GROUP(6, vsha1pq_u32, k2);
    TAV_SHA1_GROUP(7, vsha1pq_u32, k2);
    TAV_SHA1_GROUP(8, vsha1pq_u32, k2);
    TAV_SHA1_GROUP(9, vsha1pq_u32, k2);
    TAV_SHA1_GROUP(10, vsha1mq_u32, k3);
    TAV_SHA1_GROUP(11, vsha1mq_u32, k3);
    TAV_SHA1_GROUP(12, vsha1mq_u32, k3);
    TAV_SHA1_GROUP(13, vsha1mq_u32, k3);
    TAV_SHA1_GROUP(14, vsha1mq_u32, k3);
    TAV_SHA1_GROUP(15, vsha1pq_u32, k4);
    TAV_SHA1_GROUP(16, vsha1pq_u32, k4);
    TAV_SHA1_GROUP(17, vsha1pq_u32, k4);
    TAV_SHA1_GROUP(18, vsha1pq_u32, k4);
    TAV_SHA1_GROUP(19, vsha1pq_u32, k4);
#undef TAV_SHA1_GROUP
    abcd = vaddq_u32(abcd, abcd0);
    e += e0;
  }
  vst1q_u32(state, abcd);
  state[4] = e;
}

bool haveArmv8Sha1() { return (getauxval(AT_HWCAP) & HWCAP_SHA1) != 0; }

#endif

#if defined(__x86_64__)

// Four rounds per instruction, the state and the message words held with the
// first word in the highest lane. As on ARMv8, the e input of a group is a of
// the group before last rotated by 30 (added to the words by sha1nexte).
__attribute__((target("sha,ssse3,sse4.1"))) void blocksX86(uint32_t state[5], const uint8_t* p,
                                                         size_t blocks) {
  const __m128i wordsBigEndian = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks; --blocks, p += 64) {
    const __m128i abcd0 = abcd, e0 = e;
    __m128i m[4];
    for (int j = 0; j < 4; ++j)
      m[j] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j)),
                              wordsBigEndian);
    __m128i before = abcd;  // the state before the previous group
#define TAV_SHA1_GROUP(g)                                                                   \
  do {                                                                                      \
    const __m128i wk = (g) == 0 ? _mm_add_epi32(e, m[0]) : _mm_sha1nexte_epu32(before, m[(g) & 3]); \
    before = abcd;                                                                          \
    abcd = _mm_sha1rnds4_epu32(abcd, wk, (g) / 5);                                          \
    if ((g) < 16)                                                                           \
      m[(g) & 3] = _mm_sha1msg2_epu32(                                                      \
          _mm_xor_si128(_mm_sha1msg1_epu32(m[(g) & 3], m[((g) + 1) & 3]), m[((g) + 2) & 3]), \
          m[((g) + 3) & 3]);                                                                \
  } while (0)
    TAV_SHA1_GROUP(0);
    TAV_SHA1_GROUP(1);
    TAV_SHA1_GROUP(2);
    TAV_SHA1_GROUP(3);
    TAV_SHA1_GROUP(4);
    TAV_SHA1_GROUP(5);
    TAV_SHA1_GROUP(6);
    TAV_SHA1_GROUP(7);
    TAV_SHA1_GROUP(8);
    TAV_SHA1_GROUP(9);
    TAV_SHA1_GROUP(10);
    TAV_SHA1_GROUP(11);
    TAV_SHA1_GROUP(12);
    TAV_SHA1_GROUP(13);
    TAV_SHA1_GROUP(14);
    TAV_SHA1_GROUP(15);
    TAV_SHA1_GROUP(16);
    TAV_SHA1_GROUP(17);
    TAV_SHA1_GROUP(18);
    TAV_SHA1_GROUP(19);
#undef TAV_SHA1_GROUP
    e = _mm_sha1nexte_epu32(before, e0);
    abcd = _mm_add_epi32(abcd, abcd0);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

bool haveX86Sha() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c >> 9) & 1u, sse41 = (c >> 19) & 1u;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && ((b >> 29) & 1u);
}

#endif

struct KernelTable {
  tav_sha1::Kernel list[2];
  size_t count;
};

KernelTable makeKernels() {
  KernelTable t{};
  t.list[t.count++] = {"portable", blocksPortable};
#if defined(TAV_SHA1_ARMV8)
  if (haveArmv8Sha1()) t.list[t.count++] = {"armv8", blocksArmv8};
#endif
#if defined(__x86_64__)
  if (haveX86Sha()) t.list[t.count++] = {"x86-sha", blocksX86};
#endif
  return t;
}

const KernelTable& kernelTable() {
  static const KernelTable table = makeKernels();
  return table;
}

tav_sha1::Blocks best() {
  const KernelTable& t = kernelTable();
  return t.list[t.count - 1].blocks;
}

}  // namespace

namespace tav_sha1 {

const Kernel* kernels(size_t* count) {
  const KernelTable& t = kernelTable();
  *count = t.count;
  return t.list;
}

uint32_t digestWith(Blocks blocks, uint8_t* digest, const uint8_t* data, int32_t length) {
  if (!digest || length < 0 || (!data && length > 0)) return TAV_E_INVALID_ARG;
  uint32_t state[5];
  for (int i = 0; i < 5; ++i) state[i] = kInit[i];
  const uint32_t n = static_cast<uint32_t>(length);
  const uint32_t whole = n / 64;
  if (whole) blocks(state, data, whole);
  // The tail: the last bytes, 0x80, zeros and the 64-bit bit length, in one
  // block or, when fewer than 8 bytes remain after 0x80, in two.
  uint8_t tail[128] = {};
  const uint32_t rest = n % 64;
  if (rest) std::memcpy(tail, data + size_t(whole) * 64, rest);
  tail[rest] = 0x80;
  const uint32_t tailBytes = rest >= 56 ? 128 : 64;
  const uint64_t bits = uint64_t(n) * 8;
  putBigEndian(tail + tailBytes - 8, static_cast<uint32_t>(bits >> 32));
  putBigEndian(tail + tailBytes - 4, static_cast<uint32_t>(bits));
  blocks(state, tail, tailBytes / 64);
  tav_custom_memset(tail, 0, sizeof tail);
  for (int i = 0; i < 5; ++i) putBigEndian(digest + 4 * i, state[i]);
  return TAV_OK;
}

}  // namespace tav_sha1

extern "C" {

void tav_hash_processBlock(uint32_t state[5], uint8_t block[64]) {
  best()(state, block, 1);
  tav_custom_memset(block, 0, 64);
}

uint32_t tav_hash(uint8_t* digest, const uint8_t* data, int32_t length) {
  return tav_sha1::digestWith(best(), digest, data, length);
}

}  // extern "C"
