/*
 * Tests the bounded text formatter tav_Msg: formatting, rollback, clearing, removal and line
 * lookup. Format calls are stored in tables as Case entries made by the FMT macro, and a loop runs
 * each one on a fresh Buffer. After a call the loops compare the status and the text, check that
 * the cursor stands on the terminating NUL, and check that the bytes behind the buffer are
 * unchanged. Appending calls build on the text already there, so most checks start from a known
 * prefix.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "foundation/tav_msg.h"

namespace {

constexpr int kGuard = 16;

// A text buffer of `size` bytes inside a larger array whose bytes behind the
// end must never change.
struct Buffer {
  // size may be at most 256, or guardIntact would read past the array. msg is set up over this
  // array, so a Buffer must not be copied: the copy's msg would still refer to the old one.
  char raw[256 + kGuard];
  tav_Msg msg;
  int size;
  explicit Buffer(int size_ = 128) : size(size_) {
    // The fill has to come before construction, or it would wipe out what construction writes.
    std::memset(raw, '~', sizeof raw);
    EXPECT_EQ(0u, tav_construct_Msg(&msg, raw, size));
  }
  bool guardIntact() const {
    for (int i = size; i < size + kGuard; ++i)
      if (raw[i] != '~') return false;
    return true;
  }
  std::string text() const { return std::string(msg.begin); }
  // Catches a rollback that restores the text but leaves the cursor behind, which would misplace
  // the next append.
  bool cursorAtEnd() const { return msg.cursor == msg.begin + std::strlen(msg.begin) && *msg.cursor == '\0'; }
};

struct Case {
  const char* label;
  // The arguments are bound inside the callable, because their number and types differ from row to
  // row.
  std::function<uint32_t(tav_Msg*)> call;
  uint32_t status;
  const char* text;  // appended text on success
};

// The arguments are used twice, as the label's source text and in the call. The lambda captures
// nothing, so they must be constants or literals and not local variables of the test.
#define FMT(expect, status, ...) \
  Case { #__VA_ARGS__, [](tav_Msg* m) { return tav_Msg_sprintf(m, __VA_ARGS__); }, status, expect }

const uint32_t OK = 0, BAD = TAV_E_INVALID_ARG;

}  // namespace

// Every case appends to a buffer that already holds "pre:"; a refused call
// must leave exactly "pre:" behind, whatever it wrote before failing.
TEST(Msg, FormatCases) {
  // The expected texts are written out because the rules differ from standard printf, which
  // therefore cannot serve as reference. Octal and hexadecimal pad with zeros without a "0" flag,
  // so "%5o" of 8 is 00010, and the width includes the prefix, so "%#6x" of 255 is 0x00ff. Size
  // letters cut the value first: 0x12345 under "%hu" becomes 0x2345, which is 9029. "ll" is
  // accepted for unsigned conversions but refused for signed ones.
  const Case cases[] = {
      // Signed decimal: width, flags, sizes.
      FMT("42", OK, "%d", 42),
      FMT("   42", OK, "%5d", 42),
      FMT("42   |", OK, "%-5d|", 42),
      FMT("-0042", OK, "%05d", -42),
      FMT("00042", OK, "%05d", 42),
      FMT("+7", OK, "%+d", 7),
      FMT(" 7", OK, "% d", 7),
      FMT("+7", OK, "% +d", 7),  // "+" cancels space
      FMT("-7", OK, "%+d", -7),
      FMT("42   ", OK, "%0-5d", 42),  // "-" cancels "0"
      FMT("+0042", OK, "%+05d", 42),
      FMT("  +42", OK, "%+5d", 42),
      FMT("0", OK, "%i", 0),
      FMT("-2147483648", OK, "%d", INT32_MIN),
      FMT("2147483647", OK, "%ld", INT32_MAX),
      FMT("-1", OK, "%hhd", 0xFF),
      FMT("127", OK, "%hhd", 0x17F),
      FMT("-32768", OK, "%hd", 0x18000),
      FMT("5", OK, "%.3d", 5),  // precision is read and ignored
      FMT("", BAD, "%lld", 1LL),
      FMT("", BAD, "%lli", 1LL),
      // Unsigned, octal, hexadecimal: no sign character.
      FMT("4294967295", OK, "%u", 0xFFFFFFFFu),
      FMT("5", OK, "%+u", 5u),
      FMT("255", OK, "%hhu", 0x1FFu),
      FMT("9029", OK, "%hu", 0x12345u),
      FMT("18446744073709551615", OK, "%llu", ~0ULL),
      FMT("10", OK, "%o", 8u),
      FMT("010", OK, "%#o", 8u),
      FMT("00010", OK, "%5o", 8u),
      FMT("1000000000000000000000", OK, "%llo", 1ULL << 63),
      FMT("377", OK, "%hho", 0xFFu),
      FMT("ff", OK, "%x", 255u),
      FMT("FF", OK, "%X", 255u),
      FMT("0xff", OK, "%#x", 255u),
      FMT("0XFF", OK, "%#X", 255u),
      FMT("000a", OK, "%4x", 10u),
      FMT("000a|", OK, "%-4x|", 10u),  // zeros up to the width whatever the flags
      FMT("0x00ff", OK, "%#6x", 255u),
      FMT("ff", OK, "%+x", 255u),
      FMT("0", OK, "%x", 0u),
      FMT("ffff", OK, "%hx", 0xFFFFFu),
      FMT("123456789abcdef0", OK, "%llx", 0x123456789ABCDEF0ULL),
      FMT("89abcdef", OK, "%lx", 0x89ABCDEFu),
      // Pointers: "#x" of the low four bytes.
      FMT("0x1234", OK, "%p", reinterpret_cast<void*>(0x1234)),
      FMT("0x00001234", OK, "%10p", reinterpret_cast<void*>(0x1234)),
      FMT("0xff", OK, "%lp", reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000000FFull))),
      FMT("", BAD, "%hp", reinterpret_cast<void*>(1)),
      FMT("", BAD, "%llp", reinterpret_cast<void*>(1)),
      // Strings and characters: the "-" flag and the width only.
      FMT("abc", OK, "%s", "abc"),
      FMT("  abc", OK, "%5s", "abc"),
      FMT("abc  |", OK, "%-5s|", "abc"),
      FMT("abc", OK, "%.1s", "abc"),
      FMT("   ab", OK, "%05s", "ab"),
      FMT("ab", OK, "%+s", "ab"),
      FMT("", OK, "%s", ""),
      FMT("", BAD, "%s", static_cast<const char*>(nullptr)),
      FMT("A", OK, "%c", 'A'),
      FMT("  A", OK, "%3c", 'A'),
      FMT("A  |", OK, "%-3c|", 'A'),
      FMT("A", OK, "%c", 0x141),
      FMT("\xE9", OK, "%c", 0xE9),
      FMT("", BAD, "%c", 0),
      FMT("", BAD, "%c", 0x100),
      FMT("", BAD, "%lc", 'A'),
      FMT("", BAD, "%hc", 'A'),
      // Percent signs, unknown conversions, mixtures.
      FMT("%", OK, "%%"),
      FMT("100%", OK, "100%%"),
      FMT("", BAD, "%q", 1),
      FMT("", BAD, "%5%"),
      FMT("", BAD, "abc%"),
      FMT("", BAD, "%lll", 1),
      FMT("", BAD, "ok %d then %q", 1, 2),  // the written part is rolled back
      FMT("3.14", OK, "%d.%d", 3, 14),
      FMT("x=\"12\" y=\"ab\"", OK, "x=\"%d\" y=\"%s\"", 12, "ab"),
      FMT("plain", OK, "plain"),
  };
  for (const Case& c : cases) {
    Buffer b;
    // The prefix puts the cursor past the start, so a rollback to the beginning of the buffer
    // instead of the call's start would be noticed.
    ASSERT_EQ(0u, tav_Msg_sprintf(&b.msg, "pre:"));
    EXPECT_EQ(c.status, c.call(&b.msg)) << c.label;
    // Refused rows ignore c.text. For "ok %d then %q" the text before the unknown conversion must
    // be gone again.
    EXPECT_EQ(c.status == OK ? std::string("pre:") + c.text : std::string("pre:"), b.text()) << c.label;
    EXPECT_TRUE(b.cursorAtEnd()) << c.label;
    EXPECT_TRUE(b.guardIntact()) << c.label;
  }
}

// Room: every byte needs a NUL behind it, a field needs max(length, width) + 1
// bytes; a call that does not fit leaves the text of before the call.
TEST(Msg, CallsThatDoNotFitRollBack) {
  // The embedded Case supplies the label, call and status; its text stays empty because after
  // holds the whole expected text. With size 8 and "1234" in place, "56" fits but 789 needs three
  // digits and a NUL where two bytes are left, so "56" is withdrawn too.
  struct Room {
    int size;
    const char* before;
    Case call;
    const char* after;
  } cases[] = {
      {8, "", FMT("", OK, "1234567"), "1234567"},
      {8, "", FMT("", TAV_E_NO_ROOM, "12345678"), ""},
      {8, "1234567", FMT("", TAV_E_NO_ROOM, "8"), "1234567"},
      {8, "1234", FMT("", TAV_E_NO_ROOM, "56%d", 789), "1234"},
      {8, "", FMT("", OK, "%7d", 1), "      1"},
      {8, "", FMT("", TAV_E_NO_ROOM, "%8d", 1), ""},
      {8, "ab", FMT("", TAV_E_NO_ROOM, "%s", "cdefgh"), "ab"},
      {8, "ab", FMT("", OK, "%s", "cdefg"), "abcdefg"},
      {8, "", FMT("", TAV_E_NO_ROOM, "%#10x", 1u), ""},
      {8, "", FMT("", TAV_E_NO_ROOM, "%99999999999999999999d", 1), ""},  // a huge width
      {1, "", FMT("", TAV_E_NO_ROOM, "x"), ""},
      {1, "", FMT("", OK, ""), ""},
      {2, "", FMT("", OK, "%c", 'z'), "z"},
  };
  for (const Room& r : cases) {
    Buffer b(r.size);
    // Passing before through "%s" keeps it from being read as a format.
    ASSERT_EQ(0u, tav_Msg_sprintf(&b.msg, "%s", r.before));
    EXPECT_EQ(r.call.status, r.call.call(&b.msg)) << r.call.label;
    EXPECT_EQ(r.after, b.text()) << r.call.label;
    EXPECT_TRUE(b.cursorAtEnd()) << r.call.label;
    EXPECT_TRUE(b.guardIntact()) << r.call.label;
  }
}

TEST(Msg, ClearLengthAndRefusals) {
  Buffer b;
  ASSERT_EQ(0u, tav_Msg_sprintf(&b.msg, "hello"));
  ASSERT_EQ(0u, tav_Msg_sprintf(&b.msg, " %s", "world"));
  EXPECT_EQ(11, tav_Msg_len(&b.msg));
  EXPECT_EQ("hello world", b.text());
  EXPECT_EQ(0u, tav_Msg_clear(&b.msg));
  EXPECT_EQ(0, tav_Msg_len(&b.msg));
  EXPECT_EQ(b.msg.begin, b.msg.cursor);
  // The same message is written to again below, so destruct must leave it usable over its buffer.
  EXPECT_EQ(0u, tav_destruct_Msg(&b.msg));

  // Construction refuses what it cannot lay a text over, touching nothing.
  char buf[4] = {'x', 'x', 'x', 'x'};
  tav_Msg m;
  // The pattern makes a write by a refused construction visible in the comparison below.
  std::memset(&m, 0x5A, sizeof m);
  tav_Msg orig = m;
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_construct_Msg(nullptr, buf, 4));
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_construct_Msg(&m, nullptr, 4));
  // A size of 0 leaves no room even for the NUL.
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_construct_Msg(&m, buf, 0));
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_construct_Msg(&m, buf, -1));
  EXPECT_EQ(0, std::memcmp(&m, &orig, sizeof m));
  EXPECT_EQ(0, std::memcmp(buf, "xxxx", 4));

  ASSERT_EQ(0u, tav_Msg_sprintf(&b.msg, "keep"));
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_Msg_sprintf(&b.msg, nullptr));
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_Msg_sprintf(nullptr, "x"));
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_Msg_clear(nullptr));
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_Msg_remove(nullptr, 0, 1));
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_destruct_Msg(nullptr));
  EXPECT_EQ(0, tav_Msg_len(nullptr));
  // Null gives 0 lines, unlike an empty text, which counts as one line.
  EXPECT_EQ(0, tav_Msg_lineNum(nullptr));
  EXPECT_EQ(0xFFFFFFFFu, tav_Msg_indexAtLine(nullptr, 0));
  EXPECT_EQ("keep", b.text());
}

TEST(Msg, Remove) {
  // from is included and to is not: 1 to 3 takes "el" out of "hello". Bounds outside the text are
  // clamped, and an empty or reversed range removes nothing yet still returns 0.
  const struct {
    int from, to;
    const char* want;
  } cases[] = {{1, 3, "hlo"}, {-5, 2, "llo"}, {3, 100, "hel"}, {0, 5, ""},
               {3, 3, "hello"}, {4, 2, "hello"}, {5, 9, "hello"}, {-3, -1, "hello"}};
  for (const auto& c : cases) {
    Buffer b(16);
    ASSERT_EQ(0u, tav_Msg_sprintf(&b.msg, "hello"));
    char* cursor = b.msg.cursor;
    EXPECT_EQ(0u, tav_Msg_remove(&b.msg, c.from, c.to));
    EXPECT_EQ(c.want, b.text()) << c.from << "," << c.to;
    // After removing 1 to 3 the text ends at index 3 while the cursor stays at 5, so cursorAtEnd
    // would not hold here.
    EXPECT_EQ(cursor, b.msg.cursor);  // the cursor does not move
    EXPECT_TRUE(b.guardIntact());
  }
}

TEST(Msg, LinesAndLineIndices) {
  // There is one more line than there are newlines. After "a\n" the second line starts at index 2,
  // on the NUL, and a line that does not exist gives 0xFFFFFFFF.
  const struct {
    const char* text;
    int lines;
    uint32_t at[4];  // tav_Msg_indexAtLine for lines 0 to 3
  } cases[] = {
      {"", 1, {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
      {"a\nb", 2, {0, 2, 0xFFFFFFFFu, 0xFFFFFFFFu}},
      {"a\n", 2, {0, 2, 0xFFFFFFFFu, 0xFFFFFFFFu}},
      {"\n\n\n", 4, {0, 1, 2, 3}},
      {"ab\ncd\nef", 3, {0, 3, 6, 0xFFFFFFFFu}},
  };
  for (const auto& c : cases) {
    Buffer b;
    ASSERT_EQ(0u, tav_Msg_sprintf(&b.msg, "%s", c.text));
    EXPECT_EQ(c.lines, tav_Msg_lineNum(&b.msg)) << c.text;
    for (int line = 0; line < 4; ++line) EXPECT_EQ(c.at[line], tav_Msg_indexAtLine(&b.msg, line)) << c.text;
    EXPECT_EQ(0xFFFFFFFFu, tav_Msg_indexAtLine(&b.msg, -1));
    EXPECT_EQ(0xFFFFFFFFu, tav_Msg_indexAtLine(&b.msg, INT32_MIN));
  }
}
