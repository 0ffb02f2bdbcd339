/*
 * Provides byte copies and fills, comparisons, string searches, an integer square root and
 * in-place byte reversal without allocating or keeping state. The custom copy and fill work in
 * 32-bit words where alignment allows and finish byte by byte. Both string comparisons share one
 * loop, and the searches take their bounds from the length helper, so they inherit its handling of
 * null.
 */
#include "jpeg/base/tav_qjx_util.h"

#include <cstring>

extern "C" {

uint32_t tav_qjx_8bit_memcpy(void *dst, const void *src, uint32_t n) {
  auto *d = static_cast<uint8_t *>(dst);
  auto *s = static_cast<const uint8_t *>(src);
  for (uint32_t i = 0; i < n; i++) d[i] = s[i];
  return 0;
}

uint32_t tav_qjx_8bit_memset(void *dst, uint8_t value, uint32_t n) {
  auto *d = static_cast<uint8_t *>(dst);
  for (uint32_t i = 0; i < n; i++) d[i] = value;
  return 0;
}

void tav_qjx_custom_memcpy(void *dst, const void *src, uint32_t n) {
  // ORing the addresses merges their low bits, so one test catches a misaligned pointer on either
  // side.
  if (((uintptr_t(dst) | uintptr_t(src)) & 3) != 0) {
    tav_qjx_8bit_memcpy(dst, src, n);
    return;
  }
  auto *d = static_cast<uint8_t *>(dst);
  auto *s = static_cast<const uint8_t *>(src);
  const uint32_t words = n / 4;
  for (uint32_t i = 0; i < words; i++) {
    uint32_t w;
    // Going through a local with memcpy avoids reading the buffers through a uint32_t pointer,
    // which would break the aliasing rules.
    std::memcpy(&w, s + 4 * i, 4);
    std::memcpy(d + 4 * i, &w, 4);
  }
  // The tail: n = 11 copies two words, then bytes 8 to 10.
  for (uint32_t i = words * 4; i < n; i++) d[i] = s[i];
}

void tav_qjx_custom_memset(void *dst, uint8_t value, uint32_t n) {
  auto *d = static_cast<uint8_t *>(dst);
  // Single bytes bring d to a 4-byte boundary; a short fill may end here.
  while (n != 0 && (uintptr_t(d) & 3) != 0) {
    *d++ = value;
    n--;
  }
  // Repeats the byte in all four positions (0xAB gives 0xABABABAB), so byte order does not matter.
  const uint32_t word = value * 0x01010101u;
  for (; n >= 4; n -= 4, d += 4) std::memcpy(d, &word, 4);
  while (n-- != 0) *d++ = value;
}

int32_t tav_qjx_custom_memcmp(const void *a, const void *b, int32_t n) {
  auto *p = static_cast<const uint8_t *>(a);
  auto *q = static_cast<const uint8_t *>(b);
  for (int32_t i = 0; i < n; i++)
    if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
  return 0;
}

uint32_t tav_qjx_custom_strlen(const char *s) {
  if (s == nullptr) return 0;
  uint32_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

static int32_t compareStrings(const char *a, const char *b, bool fold) {
  auto lower = [fold](uint8_t c) -> uint8_t { return fold && c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (uint32_t i = 0;; i++) {
    const uint8_t p = lower(uint8_t(a[i])), q = lower(uint8_t(b[i]));
    if (p != q) return p < q ? -1 : 1;
    // Both strings end here, since p equals q. When one is a prefix, its terminator has already
    // compared lower: "ab" against "abc" gives -1.
    if (p == 0) return 0;
  }
}

int32_t tav_qjx_custom_strcmp(const char *a, const char *b) { return compareStrings(a, b, false); }
int32_t tav_qjx_custom_stricmp(const char *a, const char *b) { return compareStrings(a, b, true); }

char *tav_qjx_custom_strcpy(char *dst, const char *src) {
  uint32_t i = 0;
  do {
    dst[i] = src[i];
  } while (src[i++] != 0);
  return dst;
}

const char *tav_qjx_custom_strchr(const char *s, uint8_t c) {
  const uint32_t n = tav_qjx_custom_strlen(s);
  // The terminator lies outside the range, so searching for 0 returns null, unlike the standard
  // strchr.
  for (uint32_t i = 0; i < n; i++)
    if (uint8_t(s[i]) == c) return s + i;
  return nullptr;
}

const char *tav_qjx_custom_strrchr(const char *s, uint8_t c) {
  for (uint32_t i = tav_qjx_custom_strlen(s); i-- > 0;)
    if (uint8_t(s[i]) == c) return s + i;
  return nullptr;
}

int32_t tav_qjx_isqrt(int32_t n) {
  if (n < 0) return int32_t(TAV_QJX_E_ARG);
  // Zero must leave early: the iteration below would bring x to 0 and then divide by it.
  if (n == 0) return 0;
  int32_t x = 1, y = n;
  // Finds a power of two not below the floored root, from which Newton steps descend until they
  // stop shrinking. For n = 10, x starts at 4, becomes 3, stays 3, and 3 is returned.
  while (x < y) {
    x <<= 1;
    y >>= 1;
  }
  int32_t previous;
  do {
    previous = x;
    x = (n / x + x) >> 1;
  } while (x < previous);
  return previous;
}

static tav_qjx_Status reverseBytes(void *p, int n) {
  if (p == nullptr) return TAV_QJX_E_ARG;
  auto *b = static_cast<uint8_t *>(p);
  // Swaps from both ends inwards one byte at a time, so p needs no alignment.
  for (int i = 0; i < n / 2; i++) {
    const uint8_t t = b[i];
    b[i] = b[n - 1 - i];
    b[n - 1 - i] = t;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_swapbo2(void *p) { return reverseBytes(p, 2); }
tav_qjx_Status tav_qjx_swapbo4(void *p) { return reverseBytes(p, 4); }
tav_qjx_Status tav_qjx_swapbo8(void *p) { return reverseBytes(p, 8); }

}  // extern "C"
