/*
 * Checks the byte, string and arithmetic helpers against results worked out in each test: block
 * copy, fill and comparison, string length and search, integer square root and byte-order
 * reversal. The copy and fill tests put a known pattern in the whole destination first, so a write
 * outside the requested range shows up as well as a wrong byte inside it. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "jpeg/base/tav_qjx_util.h"

namespace {

TEST(QjxUtil, MemcpyAlignedAndUnaligned) {
  alignas(8) uint8_t src[16], a[16], b[16];
  for (int i = 0; i < 16; i++) src[i] = uint8_t(i + 1);
  // Offsets up to 3 and lengths up to 11 end at index 13 at the latest, so guard bytes remain
  // after the copy; length 0 must change nothing.
  for (uint32_t n = 0; n <= 11; n++)
    for (int off = 0; off < 4; off++) {
      std::memset(a, 0xee, 16);
      std::memset(b, 0xee, 16);
      tav_qjx_custom_memcpy(a + off, src + off, n);   // both aligned alike
      tav_qjx_custom_memcpy(b + off, src + 1, n);     // source misaligned
      for (uint32_t i = 0; i < 16; i++) {
        const bool in = i >= uint32_t(off) && i < off + n;
        EXPECT_EQ(a[i], in ? src[i] : 0xee) << n << " " << off << " " << i;
        // b took its bytes from src + 1, so the source index drops the offset and adds one: at off
        // 2, b[3] must equal src[2], which is 3.
        EXPECT_EQ(b[i], in ? src[i - off + 1] : 0xee);
      }
    }
  uint8_t c[8] = {};
  EXPECT_EQ(tav_qjx_8bit_memcpy(c, src, 7), 0u);
  EXPECT_EQ(std::memcmp(c, src, 7), 0);
  EXPECT_EQ(c[7], 0);
}

TEST(QjxUtil, MemsetEveryStartAndLength) {
  alignas(8) uint8_t buf[20];
  for (int off = 0; off < 4; off++)
    for (uint32_t n = 0; n <= 12; n++) {
      std::memset(buf, 0, sizeof(buf));
      tav_qjx_custom_memset(buf + off, 0x7c, n);
      for (uint32_t i = 0; i < sizeof(buf); i++)
        EXPECT_EQ(buf[i], i >= uint32_t(off) && i < off + n ? 0x7c : 0) << off << " " << n;
    }
  uint8_t d[5] = {};
  EXPECT_EQ(tav_qjx_8bit_memset(d, 3, 4), 0u);
  EXPECT_EQ(d[3], 3);
  EXPECT_EQ(d[4], 0);
}

TEST(QjxUtil, Compare) {
  const uint8_t a[] = {1, 2, 0x80}, b[] = {1, 2, 0x7f};
  EXPECT_EQ(tav_qjx_custom_memcmp(a, b, 3), 1);  // unsigned bytes
  EXPECT_EQ(tav_qjx_custom_memcmp(b, a, 3), -1);
  EXPECT_EQ(tav_qjx_custom_memcmp(a, b, 2), 0);
  EXPECT_EQ(tav_qjx_custom_memcmp(a, b, 0), 0);
  EXPECT_EQ(tav_qjx_custom_memcmp(a, b, -5), 0);

  EXPECT_EQ(tav_qjx_custom_strcmp("abc", "abd"), -1);
  EXPECT_EQ(tav_qjx_custom_strcmp("abd", "abc"), 1);
  EXPECT_EQ(tav_qjx_custom_strcmp("abc", "ab"), 1);
  EXPECT_EQ(tav_qjx_custom_strcmp("ab", "abc"), -1);
  EXPECT_EQ(tav_qjx_custom_strcmp("abc", "abc"), 0);
  EXPECT_EQ(tav_qjx_custom_strcmp("\x80", "\x7f"), 1);
  EXPECT_EQ(tav_qjx_custom_stricmp("YUV420_SEMIPLANAR", "yuv420_semiplanar"), 0);
  EXPECT_EQ(tav_qjx_custom_stricmp("A", "b"), -1);
  // '[' (0x5b) lies between 'Z' and 'a' (0x61). Setting bit 0x20 without a letter check would turn
  // it into '{' and give 1, and so would folding letters to upper case.
  EXPECT_EQ(tav_qjx_custom_stricmp("[", "a"), -1);  // '[' is not folded
}

TEST(QjxUtil, Strings) {
  EXPECT_EQ(tav_qjx_custom_strlen(nullptr), 0u);
  EXPECT_EQ(tav_qjx_custom_strlen(""), 0u);
  EXPECT_EQ(tav_qjx_custom_strlen("file.jpg"), 8u);
  char buf[16];
  std::memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(tav_qjx_custom_strcpy(buf, "name"), buf);
  EXPECT_STREQ(buf, "name");
  // buf[4] holds the terminator; the byte after it must stay as it was.
  EXPECT_EQ(buf[5], 'x');
  const char *s = "a/b/c";
  EXPECT_EQ(tav_qjx_custom_strchr(s, '/'), s + 1);
  EXPECT_EQ(tav_qjx_custom_strrchr(s, '/'), s + 3);
  // Differs from the standard strchr, which finds the terminator: here a search for 0 gives null.
  EXPECT_EQ(tav_qjx_custom_strchr(s, 0), nullptr);
  EXPECT_EQ(tav_qjx_custom_strrchr(s, 0), nullptr);
  EXPECT_EQ(tav_qjx_custom_strchr(s, 'z'), nullptr);
  EXPECT_EQ(tav_qjx_custom_strchr(nullptr, 'a'), nullptr);
  const char *hi = "a\xff";
  EXPECT_EQ(tav_qjx_custom_strrchr(hi, 0xff), hi + 1);  // bytes compare unsigned
}

TEST(QjxUtil, IsqrtExhaustiveAndLimits) {
  EXPECT_EQ(tav_qjx_isqrt(0), 0);
  EXPECT_EQ(tav_qjx_isqrt(1), 1);
  EXPECT_EQ(tav_qjx_isqrt(15), 3);
  EXPECT_EQ(tav_qjx_isqrt(16), 4);
  // Every n up to 2^22.
  int32_t r = 0;
  // r carries over between passes and so stays the floor of the root without calling the function
  // under test.
  for (int32_t n = 1; n <= (1 << 22); n++) {
    while (int64_t(r + 1) * (r + 1) <= n) r++;
    ASSERT_EQ(tav_qjx_isqrt(n), r) << n;
  }
  // Around every square near the top, and the top itself.
  for (int64_t q = 46000; q <= 46340; q++)
    for (int64_t n : {q * q - 1, q * q, q * q + 1}) {
      if (n > INT32_MAX) continue;
      ASSERT_EQ(tav_qjx_isqrt(int32_t(n)), n < q * q ? q - 1 : q) << n;
    }
  // 46340 squared is 2147395600, while 46341 squared is 2147488281, past INT32_MAX.
  EXPECT_EQ(tav_qjx_isqrt(INT32_MAX), 46340);
  // Negative input is refused with a status, never a root.
  for (int32_t n : {-1, -16, INT32_MIN}) EXPECT_EQ(uint32_t(tav_qjx_isqrt(n)), 0x80000001u) << n;
}

TEST(QjxUtil, ByteOrder) {
  uint8_t b2[2] = {1, 2}, b4[4] = {1, 2, 3, 4}, b8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(tav_qjx_swapbo2(b2), 0u);
  EXPECT_EQ(tav_qjx_swapbo4(b4), 0u);
  EXPECT_EQ(tav_qjx_swapbo8(b8), 0u);
  const uint8_t w2[2] = {2, 1}, w4[4] = {4, 3, 2, 1}, w8[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(b2, w2, 2), 0);
  EXPECT_EQ(std::memcmp(b4, w4, 4), 0);
  EXPECT_EQ(std::memcmp(b8, w8, 8), 0);
  EXPECT_EQ(tav_qjx_swapbo2(nullptr), 0x80000001u);
  EXPECT_EQ(tav_qjx_swapbo4(nullptr), 0x80000001u);
  EXPECT_EQ(tav_qjx_swapbo8(nullptr), 0x80000001u);
}

}  // namespace
