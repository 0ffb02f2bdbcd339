/*
 * Compares the tav_memory.h functions with the standard library or with fixed bytes, and the
 * tav_syscall.h calls with hook functions and the running system. Copies and fills go through one
 * helper that runs the function under test and a plain reference on two equal areas. The hook
 * tests exchange values with their hooks through globals, and a scope object removes the hooks
 * when the test ends. The last test binds a real thread and skips where the machine or emulator
 * cannot do that.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "foundation/tav_memory.h"
#include "foundation/tav_syscall.h"

namespace {

// Guard bytes on both sides of the 48-byte middle. It has to be a multiple of 4: dst is
// 16-aligned, so dst + kPad + d then has remainder d modulo 4.
constexpr int kPad = 8;

// Runs op on a destination at every address remainder modulo 4 (and a source
// at every remainder for copies), for every length 0 to 40, and compares the
// whole destination area, guard bytes included, with the expected bytes.
template <typename Op, typename Expect>
void everyAlignmentAndLength(Op op, Expect expect) {
  alignas(16) uint8_t src[64];
  // 7 is odd, so the 64 values stay distinct after truncation to a byte and a copy shifted by one
  // place shows up.
  for (int i = 0; i < 64; ++i) src[i] = static_cast<uint8_t>(0x40 + i * 7);
  for (uint32_t n = 0; n <= 40; ++n) {
    for (int so = 0; so < 4; ++so) {
      for (int d = 0; d < 4; ++d) {
        alignas(16) uint8_t dst[kPad + 48 + kPad];
        std::memset(dst, 0xCD, sizeof dst);
        alignas(16) uint8_t want[sizeof dst];
        std::memcpy(want, dst, sizeof dst);
        // The reference writes to want at the offset op uses in dst, so bytes that must stay 0xCD
        // are compared too. The longest write ends at 3 + 40 = 43, inside the 48-byte middle.
        expect(want + kPad + d, src + so, n);
        op(dst + kPad + d, src + so, n);
        ASSERT_EQ(0, std::memcmp(dst, want, sizeof dst)) << "n=" << n << " src%4=" << so << " dst%4=" << d;
      }
    }
  }
}

}  // namespace

TEST(Memory, CopiesAreByteExactAtEveryAlignment) {
  const auto plain = [](uint8_t* d, const uint8_t* s, uint32_t n) { std::memcpy(d, s, n); };
  everyAlignmentAndLength([](uint8_t* d, const uint8_t* s, uint32_t n) { tav_custom_memcpy(d, s, n); }, plain);
  everyAlignmentAndLength([](uint8_t* d, const uint8_t* s, uint32_t n) { EXPECT_EQ(0, tav_8bit_memcpy(d, s, n)); },
                          plain);
}

TEST(Memory, FillsAreByteExactAtEveryAlignment) {
  // The low byte of the value is written: 0x1A5 fills with 0xA5.
  for (int32_t value : {0, 0x7F, 0x1A5, -1}) {
    const auto plain = [value](uint8_t* d, const uint8_t*, uint32_t n) {
      std::memset(d, static_cast<uint8_t>(value), n);
    };
    everyAlignmentAndLength([value](uint8_t* d, const uint8_t*, uint32_t n) { tav_custom_memset(d, value, n); },
                            plain);
    everyAlignmentAndLength(
        [value](uint8_t* d, const uint8_t*, uint32_t n) { EXPECT_EQ(0, tav_8bit_memset(d, value, n)); }, plain);
  }
}

TEST(Memory, LongCopyAndFill) {
  // 10007 is 4 * 2501 + 3, so a copy by words has a three-byte tail, and the offset of 3 puts
  // source and destination at different remainders modulo 4.
  std::vector<uint8_t> a(10007), b(10007 + 3, 0);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 131 + 7);
  tav_custom_memcpy(b.data() + 3, a.data(), static_cast<uint32_t>(a.size()));
  EXPECT_EQ(0, std::memcmp(b.data() + 3, a.data(), a.size()));
  tav_custom_memset(b.data(), 0x5A, static_cast<uint32_t>(b.size()));
  EXPECT_EQ(std::vector<uint8_t>(b.size(), 0x5A), b);
}

TEST(Memory, CompareUsesUnsignedBytes) {
  // 0x80 is 128 unsigned but -128 signed, so hi sorts above lo just for unsigned bytes. eq is a
  // separate array, so its 0 comes from the contents and not from equal addresses.
  const uint8_t hi[] = {1, 2, 0x80}, lo[] = {1, 2, 0x7F}, eq[] = {1, 2, 0x80};
  struct Case {
    const uint8_t* a;
    const uint8_t* b;
    int32_t n;
    int32_t want;
  } cases[] = {{hi, lo, 3, 1}, {lo, hi, 3, -1}, {hi, eq, 3, 0}, {hi, lo, 2, 0},
               {hi, lo, 0, 0}, {hi, lo, -1, 0}, {hi, lo, INT32_MIN, 0}};
  // A count of 2 stops before the differing third byte; a negative count compares nothing.
  for (const Case& c : cases) EXPECT_EQ(c.want, tav_custom_memcmp(c.a, c.b, c.n)) << c.n;
}

TEST(Memory, StringComparisons) {
  struct Case {
    const char* a;
    const char* b;
    int32_t cmp;
    int32_t icmp;
  } cases[] = {
      {"ABC", "abd", -1, -1},  {"abc", "abc", 0, 0},   {"ABC", "abc", -1, 0}, {"ab", "abc", -1, -1},
      {"abc", "ab", 1, 1},     {"[", "{", -1, -1},     {"", "", 0, 0},       {"\x80", "\x7f", 1, 1},
      {"Zz", "zZ", -1, 0},     {"@", "`", -1, -1},     {"a", "B", 1, -1},
  };
  // "[" (0x5B) and "{" (0x7B) lie 0x20 apart like a letter and its other case, so folding by that
  // bit alone would wrongly make them equal. "a" against "B" is 1 by bytes but -1 once case is
  // folded.
  for (const Case& c : cases) {
    EXPECT_EQ(c.cmp, tav_custom_strcmp(c.a, c.b)) << c.a << " " << c.b;
    EXPECT_EQ(c.icmp, tav_custom_stricmp(c.a, c.b)) << c.a << " " << c.b;
  }
}

TEST(Memory, StringLengthCopyAndSearch) {
  EXPECT_EQ(0u, tav_custom_strlen(nullptr));
  EXPECT_EQ(0u, tav_custom_strlen(""));
  EXPECT_EQ(5u, tav_custom_strlen("hello"));

  char dst[8];
  // The filler shows that the copy writes the NUL at index 3 and nothing behind it.
  std::memset(dst, '#', sizeof dst);
  tav_custom_strcpy(dst, "abc");
  EXPECT_EQ(0, std::memcmp(dst, "abc\0####", 8));

  const char* s = "abcabc\xE9";
  EXPECT_EQ(s + 1, tav_custom_strchr(s, 'b'));
  EXPECT_EQ(s + 4, tav_custom_strrchr(s, 'b'));
  EXPECT_EQ(s + 6, tav_custom_strchr(s, 0xE9));  // a byte above 127
  // As a char this value is -23 where char is signed, yet it must still match the byte at index 6.
  EXPECT_EQ(s + 6, tav_custom_strrchr(s, static_cast<char>(0xE9)));
  EXPECT_EQ(nullptr, tav_custom_strchr(s, 'z'));
  EXPECT_EQ(nullptr, tav_custom_strrchr(s, 'z'));
  // The standard strchr returns the terminator's address here, so these functions cannot stand in
  // for it to find a string's end.
  EXPECT_EQ(nullptr, tav_custom_strchr(s, 0));  // the terminating NUL is never found
  EXPECT_EQ(nullptr, tav_custom_strrchr(s, 0));
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(nullptr, tav_custom_strchr("", c));
    EXPECT_EQ(nullptr, tav_custom_strrchr("", c));
  }
}

TEST(Memory, NullAreasAreLeftAlone) {
  uint8_t b[4] = {1, 2, 3, 4};
  tav_custom_memcpy(nullptr, b, 4);
  tav_custom_memcpy(b, nullptr, 4);
  tav_custom_memset(nullptr, 0, 4);
  EXPECT_EQ(0, tav_8bit_memcpy(nullptr, b, 4));
  EXPECT_EQ(0, tav_8bit_memcpy(b, nullptr, 4));
  EXPECT_EQ(0, tav_8bit_memset(nullptr, 0, 4));
  EXPECT_EQ(0, tav_custom_memcmp(nullptr, b, 4));
  EXPECT_EQ(0, std::memcmp(b, "\1\2\3\4", 4));
  // A null string compares like an empty one, so it equals "" and sorts before "a".
  EXPECT_EQ(0, tav_custom_strcmp(nullptr, ""));
  EXPECT_EQ(-1, tav_custom_strcmp(nullptr, "a"));
  EXPECT_EQ(1, tav_custom_stricmp("a", nullptr));
  char s[2] = {'x', 0};
  // A null source is not treated as an empty string: the destination keeps its text.
  tav_custom_strcpy(s, nullptr);
  tav_custom_strcpy(nullptr, "abc");
  EXPECT_EQ('x', s[0]);
  EXPECT_EQ(nullptr, tav_custom_strchr(nullptr, 'a'));
  EXPECT_EQ(nullptr, tav_custom_strrchr(nullptr, 'a'));
}

TEST(Memory, ByteSwaps) {
  // Each swap works on the result of the one before. The second reverses bytes 1 to 4, turning 1 3
  // 4 5 into 5 4 3 1.
  uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(0u, tav_swapbo2(b));
  EXPECT_EQ(0, std::memcmp(b, "\2\1\3\4\5\6\7\10", 8));
  EXPECT_EQ(0u, tav_swapbo4(b + 1));  // unaligned
  EXPECT_EQ(0, std::memcmp(b, "\2\5\4\3\1\6\7\10", 8));
  EXPECT_EQ(0u, tav_swapbo8(b));
  EXPECT_EQ(0, std::memcmp(b, "\10\7\6\1\3\4\5\2", 8));
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_swapbo2(nullptr));
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_swapbo4(nullptr));
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_swapbo8(nullptr));
}

namespace {
long gReported;
long reportProcessors() { return gReported; }
uint32_t gMaskBytes;
uint8_t gMask[8];
int gAffinityResult;
int recordAffinity(uint32_t maskBytes, const void* mask) {
  gMaskBytes = maskBytes;
  // The copy is capped at the size of gMask, while gMaskBytes keeps the length that was really
  // passed.
  std::memcpy(gMask, mask, maskBytes < 8 ? maskBytes : 8);
  return gAffinityResult;
}
// Hooks outlive a test unless removed. Doing it in a destructor also covers an early return from a
// failed ASSERT.
struct RestoreHooks {
  ~RestoreHooks() { tav_Syscall_setHooks(nullptr); }
};
}  // namespace

TEST(Syscall, ProcessorCountIsAtLeastOne) {
  EXPECT_EQ(static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN)), tav_Syscall_getNumberOfProcessors());
  RestoreHooks restore;
  const tav_SyscallHooks hooks = {reportProcessors, nullptr};
  tav_Syscall_setHooks(&hooks);
  // Counts below 1, including the -1 that sysconf returns on error, become 1; positive counts pass
  // unchanged.
  const struct {
    long reported;
    int32_t want;
  } cases[] = {{0, 1}, {-1, 1}, {-100, 1}, {1, 1}, {6, 6}, {64, 64}};
  for (const auto& c : cases) {
    gReported = c.reported;
    EXPECT_EQ(c.want, tav_Syscall_getNumberOfProcessors()) << c.reported;
  }
  tav_Syscall_setHooks(nullptr);
  EXPECT_EQ(static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN)), tav_Syscall_getNumberOfProcessors());
}

TEST(Syscall, AffinityPassesAFourByteMaskAndReportsFailure) {
  RestoreHooks restore;
  const tav_SyscallHooks hooks = {nullptr, recordAffinity};
  tav_Syscall_setHooks(&hooks);
  gAffinityResult = 0;
  // 0x80000105 has bits 0, 2, 8 and 31 set, which puts a different value in bytes 0, 1 and 3.
  EXPECT_EQ(0u, tav_Syscall_setThreadAffinityMask(nullptr, 0x80000105u));
  EXPECT_EQ(4u, gMaskBytes);
  // Bit i is processor i: byte k holds processors 8k to 8k + 7.
  EXPECT_EQ(0, std::memcmp(gMask, "\x05\x01\x00\x80", 4));
  gAffinityResult = -1;
  // Address 1 is not readable, so this also relies on the handle not being dereferenced.
  EXPECT_EQ(TAV_E_SYSTEM, tav_Syscall_setThreadAffinityMask(reinterpret_cast<void*>(1), 1));
}

// The real system call, on a thread of its own so the test process keeps its
// affinity: binding to one allowed processor works, an empty mask fails.
TEST(Syscall, AffinityOnTheSystem) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(0, sched_getaffinity(0, sizeof allowed, &allowed));
  int cpu = -1;
  for (int i = 0; i < 32 && cpu < 0; ++i)
    if (CPU_ISSET(i, &allowed)) cpu = i;
  if (cpu < 0) GTEST_SKIP() << "no allowed processor below 32";
  // The starting values are the opposite of the expected ones, so results that the thread does not
  // set fail the test.
  uint32_t ok = 1, empty = 0;
  bool bound = false;
  bool shortMaskRefused = false;
  std::thread t([&] {
    ok = tav_Syscall_setThreadAffinityMask(nullptr, 1u << cpu);
    if (ok != 0) {
      // qemu-user takes only masks of whole words; the kernel takes 4 bytes.
      const uint64_t wide = 1ull << cpu;
      // If the same processor is accepted in an 8-byte mask after the call failed, the mask length
      // is to blame and not the processor.
      shortMaskRefused = syscall(SYS_sched_setaffinity, 0, sizeof wide, &wide) == 0;
    }
    cpu_set_t now;
    CPU_ZERO(&now);
    sched_getaffinity(0, sizeof now, &now);
    bound = CPU_COUNT(&now) == 1 && CPU_ISSET(cpu, &now);
    empty = tav_Syscall_setThreadAffinityMask(nullptr, 0);
  });
  // The lambda writes these locals by reference, so they may be read just after the join.
  t.join();
  if (shortMaskRefused) GTEST_SKIP() << "the emulator refuses a 4-byte affinity mask";
  EXPECT_EQ(0u, ok);
  EXPECT_TRUE(bound);
  EXPECT_EQ(TAV_E_SYSTEM, empty);
}
