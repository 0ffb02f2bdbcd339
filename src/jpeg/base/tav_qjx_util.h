// Byte, string and numeric helpers of the JPEG engine. Sizes are 32-bit and
// byte comparisons unsigned.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_types.h"

extern "C" {

// Forward copy; 32-bit words when both pointers are 4-byte aligned. No overlap.
void tav_qjx_custom_memcpy(void *dst, const void *src, uint32_t n);
void tav_qjx_custom_memset(void *dst, uint8_t value, uint32_t n);
uint32_t tav_qjx_8bit_memcpy(void *dst, const void *src, uint32_t n);
uint32_t tav_qjx_8bit_memset(void *dst, uint8_t value, uint32_t n);
int32_t tav_qjx_custom_memcmp(const void *a, const void *b, int32_t n);
uint32_t tav_qjx_custom_strlen(const char *s);
int32_t tav_qjx_custom_strcmp(const char *a, const char *b);
int32_t tav_qjx_custom_stricmp(const char *a, const char *b);
char *tav_qjx_custom_strcpy(char *dst, const char *src);
const char *tav_qjx_custom_strchr(const char *s, uint8_t c);
const char *tav_qjx_custom_strrchr(const char *s, uint8_t c);
// Floor of the square root; 0 for 0. A negative n is refused: the result is
// then 0x80000001 as a (negative) i32, never a valid root.
int32_t tav_qjx_isqrt(int32_t n);
tav_qjx_Status tav_qjx_swapbo2(void *p);
tav_qjx_Status tav_qjx_swapbo4(void *p);
tav_qjx_Status tav_qjx_swapbo8(void *p);

}  // extern "C"
