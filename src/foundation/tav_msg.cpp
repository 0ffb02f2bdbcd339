/*
 * Appends printf-style text to a caller's buffer, and offers a few edits and line lookups on the
 * result. formatAll walks the format, reads each argument and turns numbers into digits, and each
 * conversion ends in tav_Msg_formatField, which checks the room before it writes. Literal bytes
 * are checked in formatAll itself. tav_Msg_vsprintf remembers the cursor and goes back to it when
 * any part fails. The record must be constructed first, because every call relies on its three
 * pointers.
 */
#include "foundation/tav_msg.h"

#include <cstddef>

namespace {

enum : uint32_t {
  kAlt = 1,    // "#"
  kZero = 2,   // "0"
  kLeft = 4,   // "-"
  kSpace = 8,  // " "
  kPlus = 16,  // "+"
};

// Counts the byte under the cursor, which holds the NUL, so n characters need a room of at least n
// + 1.
inline size_t room(const tav_Msg* m) { return static_cast<size_t>(m->end - m->cursor); }

// Doesn't check for room; the caller must have done so.
inline void put(tav_Msg* m, char c, size_t count) {
  for (size_t i = 0; i < count; ++i) *m->cursor++ = c;
}

inline void putText(tav_Msg* m, const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) *m->cursor++ = s[i];
}

size_t textLength(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// Writes one field: leading spaces, sign, "0"-flag zeros, prefix, zeroCount
// zeros, digits, trailing spaces, NUL. sign is 0 when none is written.
uint32_t tav_Msg_formatField(tav_Msg* m, char sign, const char* prefix, size_t zeroCount, const char* digits,
                             size_t digitsLen, uint32_t flags, size_t width) {
  const size_t prefixLen = textLength(prefix);
  const size_t len = (sign ? 1u : 0u) + prefixLen + zeroCount + digitsLen;
  // The width is a minimum and never cuts text. For -42, "%05d" has len 3 and pad 2 and gives
  // "-0042", while "%-5d" gives "-42" and two spaces.
  const size_t field = len > width ? len : width;
  // With 8 bytes of room a field of 7 fits and one of 8 is refused. Nothing has been written at
  // this point.
  if (field >= room(m)) return TAV_E_NO_ROOM;  // the field and its NUL must fit
  const size_t pad = field - len;
  const size_t lead = (flags & (kZero | kLeft)) ? 0 : pad;
  const size_t zeros = (flags & kZero) ? pad : 0;
  const size_t trail = (flags & kLeft) ? pad : 0;
  put(m, ' ', lead);
  if (sign) *m->cursor++ = sign;
  // These zeros come before the prefix, but a field with a prefix comes from
  // tav_Msg_formatInteger, which has already filled the width, so pad is 0 there.
  put(m, '0', zeros);
  putText(m, prefix, prefixLen);
  put(m, '0', zeroCount);
  putText(m, digits, digitsLen);
  put(m, ' ', trail);
  *m->cursor = '\0';
  return TAV_OK;
}

// Digits of v in the given base, most significant first, into the end of buf
// (24 bytes hold any 64-bit value in octal); returns the first digit.
const char* digitsOf(uint64_t v, unsigned base, bool upper, char* buf, size_t* len) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char* p = buf + 24;
  // The body runs at least once, so 0 gives the digit "0".
  do {
    *--p = set[v % base];
    v /= base;
  } while (v != 0);
  *len = static_cast<size_t>(buf + 24 - p);
  return p;
}

// Octal and hexadecimal: always filled with zeros after the prefix up to the
// width, whatever the flags.
uint32_t tav_Msg_formatInteger(tav_Msg* m, uint64_t v, unsigned base, bool upper, const char* prefix,
                               uint32_t flags, size_t width) {
  char buf[24];
  size_t n;
  const char* d = digitsOf(v, base, upper, buf, &n);
  const size_t used = textLength(prefix) + n;
  // For 255 with "%#6x", prefix and digits take 4 places, so 2 zeros are added: "0x00ff".
  return tav_Msg_formatField(m, 0, prefix, width > used ? width - used : 0, d, n, flags, width);
}

// The value of one integer slot, read with the conversion's size.
uint64_t readUnsigned(va_list* ap, int size) {
  if (size == 8) return va_arg(*ap, unsigned long long);
  // Variadic arguments narrower than int arrive promoted, so a whole unsigned int is read and then
  // cut. With "%hhu", 300 becomes 44.
  const uint32_t w = va_arg(*ap, unsigned int);
  if (size == 1) return static_cast<uint8_t>(w);
  if (size == 2) return static_cast<uint16_t>(w);
  return w;
}

// Has no 64-bit case, because the caller refuses that size first. With "%hhd", 200 becomes -56.
int64_t readSigned(va_list* ap, int size) {
  const uint32_t w = va_arg(*ap, unsigned int);
  if (size == 1) return static_cast<int8_t>(static_cast<uint8_t>(w));
  if (size == 2) return static_cast<int16_t>(static_cast<uint16_t>(w));
  return static_cast<int32_t>(w);
}

// Takes the argument list by pointer so that each read moves it on for the next conversion. It
// stops at the first error, leaving earlier output for the caller to undo.
uint32_t formatAll(tav_Msg* m, const char* f, va_list* ap) {
  while (*f != '\0') {
    if (*f != '%' || f[1] == '%') {
      if (room(m) < 2) return TAV_E_NO_ROOM;  // the byte and a NUL behind it
      *m->cursor++ = *f;
      *m->cursor = '\0';
      f += (*f == '%') ? 2 : 1;
      continue;
    }
    ++f;
    uint32_t flags = 0;
    // Flags may come in any order and repeat. A leading 0 is taken here, so the width starts at a
    // nonzero digit.
    for (;; ++f) {
      if (*f == ' ') flags |= kSpace;
      else if (*f == '#') flags |= kAlt;
      else if (*f == '+') flags |= kPlus;
      else if (*f == '-') flags |= kLeft;
      else if (*f == '0') flags |= kZero;
      else break;
    }
    // Plus wins over space and left alignment wins over zero filling, so tav_Msg_formatField never
    // pads on both sides.
    if (flags & kPlus) flags &= ~kSpace;
    if (flags & kLeft) flags &= ~kZero;
    size_t width = 0;
    for (; *f >= '0' && *f <= '9'; ++f) {
      // Saturates: a width this large can never fit anyway.
      width = width > (SIZE_MAX - 9) / 10 ? SIZE_MAX - 1 : width * 10 + static_cast<size_t>(*f - '0');
    }
    // The precision is skipped, so "%.3d" prints like "%d". A star isn't read as a width or
    // precision and ends as an unsupported conversion.
    if (*f == '.') {
      ++f;
      while (*f >= '0' && *f <= '9') ++f;
    }
    int size = 4;
    bool sized = false;
    if (*f == 'h') {
      sized = true;
      size = 2;
      if (*++f == 'h') {
        size = 1;
        ++f;
      }
    } else if (*f == 'l') {
      sized = true;
      size = 4;
      if (*++f == 'l') {
        size = 8;
        ++f;
      }
    }
    const char type = *f;
    // The format ended inside a conversion. Returning before f advances keeps the loop from
    // reading past the NUL.
    if (type == '\0') return TAV_E_INVALID_ARG;
    ++f;
    uint32_t st;
    switch (type) {
      case 'd':
      case 'i': {
        if (size == 8) return TAV_E_INVALID_ARG;
        const int64_t v = readSigned(ap, size);
        const char sign = v < 0 ? '-' : (flags & kPlus) ? '+' : (flags & kSpace) ? ' ' : 0;
        char buf[24];
        size_t n;
        // The value is negated in 64 bits, so -2147483648 gives the digits 2147483648 without
        // overflow.
        const char* d = digitsOf(v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v), 10, false, buf, &n);
        st = tav_Msg_formatField(m, sign, "", 0, d, n, flags, width);
        break;
      }
      case 'u': {
        char buf[24];
        size_t n;
        const char* d = digitsOf(readUnsigned(ap, size), 10, false, buf, &n);
        st = tav_Msg_formatField(m, 0, "", 0, d, n, flags, width);
        break;
      }
      case 'o':
        st = tav_Msg_formatInteger(m, readUnsigned(ap, size), 8, false, (flags & kAlt) ? "0" : "", flags, width);
        break;
      case 'x':
      case 'X':
        st = tav_Msg_formatInteger(m, readUnsigned(ap, size), 16, type == 'X',
                                   (flags & kAlt) ? (type == 'X' ? "0X" : "0x") : "", flags, width);
        break;
      case 'p': {
        if (sized && size != 4) return TAV_E_INVALID_ARG;
        // The low 32 bits of the address, as "%#x".
        const uint32_t v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(va_arg(*ap, void*)));
        st = tav_Msg_formatInteger(m, v, 16, false, "0x", flags, width);
        break;
      }
      case 's': {
        const char* s = va_arg(*ap, const char*);
        if (!s) return TAV_E_INVALID_ARG;
        // Only the left flag is passed on, so text is padded with spaces even when "0" is given.
        st = tav_Msg_formatField(m, 0, "", 0, s, textLength(s), flags & kLeft, width);
        break;
      }
      case 'c': {
        if (sized) return TAV_E_INVALID_ARG;
        const char c = static_cast<char>(va_arg(*ap, unsigned int));
        // A NUL would end the text early while the cursor moved past it.
        if (c == '\0') return TAV_E_INVALID_ARG;
        st = tav_Msg_formatField(m, 0, "", 0, &c, 1, flags & kLeft, width);
        break;
      }
      default:
        return TAV_E_INVALID_ARG;
    }
    if (st != TAV_OK) return st;
  }
  return TAV_OK;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Msg(tav_Msg* msg, char* buffer, int32_t size) {
  // A size of at least 1 leaves room for the NUL of an empty text.
  if (!msg || !buffer || size < 1) return TAV_E_INVALID_ARG;
  msg->begin = buffer;
  msg->cursor = buffer;
  msg->end = buffer + size;
  *buffer = '\0';
  return TAV_OK;
}

// The buffer belongs to the caller and is left untouched.
uint32_t tav_destruct_Msg(tav_Msg* msg) { return msg ? TAV_OK : TAV_E_INVALID_ARG; }

uint32_t tav_Msg_clear(tav_Msg* msg) {
  if (!msg) return TAV_E_INVALID_ARG;
  msg->cursor = msg->begin;
  *msg->cursor = '\0';
  return TAV_OK;
}

uint32_t tav_Msg_sprintf(tav_Msg* msg, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const uint32_t st = tav_Msg_vsprintf(msg, format, ap);
  va_end(ap);
  return st;
}

uint32_t tav_Msg_vsprintf(tav_Msg* msg, const char* format, va_list args) {
  if (!msg || !format) return TAV_E_INVALID_ARG;
  char* const start = msg->cursor;
  va_list ap;
  // The copy is a true va_list object whose address can be passed on. The parameter itself may
  // have decayed to a pointer on platforms where va_list is an array.
  va_copy(ap, args);
  const uint32_t st = formatAll(msg, format, &ap);
  va_end(ap);
  if (st != TAV_OK) {
    // Fields before the failing one may already be written. Moving the cursor back and putting a
    // NUL there drops them.
    msg->cursor = start;
    *start = '\0';
  }
  return st;
}

int32_t tav_Msg_len(const tav_Msg* msg) {
  if (!msg) return 0;
  // The search also stops at end, so it never reads outside the buffer.
  const char* p = msg->begin;
  while (p < msg->end && *p != '\0') ++p;
  return static_cast<int32_t>(p - msg->begin);
}

// Clamping leaves from >= to for an empty or outside range, and then nothing changes. Removing 1
// to 3 from "hello" gives "hlo".
uint32_t tav_Msg_remove(tav_Msg* msg, int32_t from, int32_t to) {
  if (!msg) return TAV_E_INVALID_ARG;
  const int32_t len = tav_Msg_len(msg);
  if (from < 0) from = 0;
  if (to > len) to = len;
  if (from < to) {
    // The bytes from `to` onward move down, then the NUL behind them.
    for (int32_t i = to; i < len; ++i) msg->begin[from + (i - to)] = msg->begin[i];
    msg->begin[from + (len - to)] = '\0';
  }
  return TAV_OK;
}

int32_t tav_Msg_lineNum(const tav_Msg* msg) {
  if (!msg) return 0;
  const int32_t len = tav_Msg_len(msg);
  // Starts at 1, so an empty text counts as one line.
  int32_t lines = 1;
  for (int32_t i = 0; i < len; ++i) lines += msg->begin[i] == '\n';
  return lines;
}

uint32_t tav_Msg_indexAtLine(const tav_Msg* msg, int32_t line) {
  if (!msg || line < 0) return 0xFFFFFFFFu;
  if (line == 0) return 0;
  const int32_t len = tav_Msg_len(msg);
  int32_t seen = 0;
  for (int32_t i = 0; i < len; ++i) {
    if (msg->begin[i] == '\n' && ++seen == line) return static_cast<uint32_t>(i + 1);
  }
  return 0xFFFFFFFFu;
}

}  // extern "C"
