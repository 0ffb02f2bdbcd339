// tav_Msg: formatted text in a fixed buffer the caller owns. Its own printf
// never writes past the buffer's end, and a call that does not fit leaves the
// text as it was before the call.
#pragma once
#include <cstdarg>
#include <cstdint>
#include "foundation/tav_status.h"

extern "C" {

struct tav_Msg {
  char* begin;   // start of the caller's buffer; the text is the string here
  char* cursor;  // where the next character goes; always at a NUL
  char* end;     // begin + buffer size
};

// A null record or buffer, or a size below 1, is refused (TAV_E_INVALID_ARG).
uint32_t tav_construct_Msg(tav_Msg* msg, char* buffer, int32_t size);
uint32_t tav_destruct_Msg(tav_Msg* msg);
uint32_t tav_Msg_clear(tav_Msg* msg);

// Appends formatted text at the cursor. 0; TAV_E_NO_ROOM when it does not
// fit; TAV_E_INVALID_ARG for an unsupported conversion or size. On failure
// nothing of the call remains. Conversions: %d %i %u %o %x %X %p %s %c %%
// with flags " #+-0", a width, an ignored precision and hh/h/l/ll sizes.
uint32_t tav_Msg_sprintf(tav_Msg* msg, const char* format, ...);
uint32_t tav_Msg_vsprintf(tav_Msg* msg, const char* format, va_list args);

int32_t tav_Msg_len(const tav_Msg* msg);
// Removes the bytes [from, to) of the text (clamped to it); the cursor stays.
uint32_t tav_Msg_remove(tav_Msg* msg, int32_t from, int32_t to);
// 1 plus the number of newlines in the text.
int32_t tav_Msg_lineNum(const tav_Msg* msg);
// Byte index just after the line-th newline (0 for line 0), or 0xFFFFFFFF.
uint32_t tav_Msg_indexAtLine(const tav_Msg* msg, int32_t line);

}  // extern "C"
