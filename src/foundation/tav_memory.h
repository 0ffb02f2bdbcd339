// Memory copy and fill, string, byte-order and system helpers of the panorama
// side. The panorama side copies and fills memory only through these routines.
#pragma once
#include <cstdint>
#include "foundation/tav_status.h"

extern "C" {

// Memory. Lengths are byte counts; source and destination must not overlap.
// A null area makes a copy or fill do nothing and a comparison give 0.
// Copies n bytes forward; word-wise when both addresses are multiples of 4.
void tav_custom_memcpy(void* dst, const void* src, uint32_t n);
// Writes the low byte of value into n bytes.
void tav_custom_memset(void* dst, int32_t value, uint32_t n);
// Byte-wise copy (16-byte groups when the areas allow); returns 0.
int32_t tav_8bit_memcpy(void* dst, const void* src, uint32_t n);
// Byte-wise fill (16-byte groups, then single bytes); returns 0.
int32_t tav_8bit_memset(void* dst, int32_t value, uint32_t n);
// -1, 0 or 1 by the first differing byte (as unsigned); 0 when n < 1.
int32_t tav_custom_memcmp(const void* a, const void* b, int32_t n);

// Strings: NUL-terminated, bytes compared as unsigned values. A null string
// reads as empty; strcpy with a null argument does nothing.
uint32_t tav_custom_strlen(const char* s);  // 0 for null
int32_t tav_custom_strcmp(const char* a, const char* b);
int32_t tav_custom_stricmp(const char* a, const char* b);  // A-Z fold to a-z only
void tav_custom_strcpy(char* dst, const char* src);
// First / last byte equal to c among the string's bytes (never the NUL).
char* tav_custom_strchr(const char* s, int32_t c);
char* tav_custom_strrchr(const char* s, int32_t c);

// Byte order, in place. Null gives TAV_E_INVALID_ARG, else 0.
uint32_t tav_swapbo2(void* p);
uint32_t tav_swapbo4(void* p);
uint32_t tav_swapbo8(void* p);

// System.
// Processors currently online; at least 1.
int32_t tav_Syscall_getNumberOfProcessors(void);
// Binds the calling thread to the processors whose bits are set in mask
// (bit i = processor i). thread is ignored. 0, or TAV_E_SYSTEM on failure.
uint32_t tav_Syscall_setThreadAffinityMask(void* thread, uint32_t mask);

}  // extern "C"
