/*
 * Provides memory, string and byte-order helpers, plus two processor queries to the system. Copies
 * and fills move 16 bytes at a time where they can and finish with smaller steps. The string
 * searches build on the length routine, and the byte swaps share one reversing loop. The system
 * calls go through two atomic function pointers, which tav_Syscall_setHooks can replace at run
 * time.
 */
#include "foundation/tav_memory.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "foundation/tav_syscall.h"

namespace {

// A fixed-size builtin copy makes no alignment or aliasing demands on the pointers.
inline void copy16(uint8_t* d, const uint8_t* s) { __builtin_memcpy(d, s, 16); }
inline void copy4(uint8_t* d, const uint8_t* s) { __builtin_memcpy(d, s, 4); }

long systemOnlineProcessors(void) { return sysconf(_SC_NPROCESSORS_ONLN); }

int systemSetAffinity(uint32_t maskBytes, const void* mask) {
  // Pid 0: the calling thread. The raw call takes the mask length as given.
  return static_cast<int>(syscall(SYS_sched_setaffinity, 0, static_cast<unsigned long>(maskBytes), mask));
}

// Both pointers start at the system functions, so the calls work without any hook being set.
std::atomic<long (*)(void)> gOnlineProcessors{systemOnlineProcessors};
std::atomic<int (*)(uint32_t, const void*)> gSetAffinity{systemSetAffinity};

inline int32_t sign(int d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

inline uint8_t foldAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

}  // namespace

extern "C" {

void tav_custom_memcpy(void* dst, const void* src, uint32_t n) {
  if (n == 0 || !dst || !src) return;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  // The low two bits of the combined addresses are clear only when both addresses are multiples of
  // 4. Otherwise the byte-wise routine takes over.
  if (((reinterpret_cast<uintptr_t>(d) | reinterpret_cast<uintptr_t>(s)) & 3u) != 0) {
    tav_8bit_memcpy(dst, src, n);
    return;
  }
  // For n = 23, words is 20: one group of 16, one word of 4, then 3 single bytes.
  uint32_t words = n & ~3u;
  uint32_t i = 0;
  for (; i + 16 <= words; i += 16) copy16(d + i, s + i);
  for (; i < words; i += 4) copy4(d + i, s + i);
  for (; i < n; ++i) d[i] = s[i];
}

// Single bytes are written until the address is a multiple of 4. With an address ending in 3 and n
// = 24, that is 1 byte, then one group of 16, one word and 3 single bytes.
void tav_custom_memset(void* dst, int32_t value, uint32_t n) {
  if (!dst) return;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t v = static_cast<uint8_t>(value);
  uint32_t i = 0;
  while (i < n && (reinterpret_cast<uintptr_t>(d + i) & 3u) != 0) d[i++] = v;
  // The multiplication repeats the byte in all four places, so 0xAB becomes 0xABABABAB in either
  // byte order.
  const uint32_t word = 0x01010101u * v;
  uint8_t group[16];
  for (int k = 0; k < 4; ++k) __builtin_memcpy(group + 4 * k, &word, 4);
  for (; n - i >= 16; i += 16) __builtin_memcpy(d + i, group, 16);
  for (; n - i >= 4; i += 4) __builtin_memcpy(d + i, &word, 4);
  for (; i < n; ++i) d[i] = v;
}

int32_t tav_8bit_memcpy(void* dst, const void* src, uint32_t n) {
  if (!dst || !src) return 0;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint32_t i = 0;
  // Groups are used only when the areas start at least 16 bytes apart, so that no group overlaps
  // its own source. Closer areas are copied one byte at a time, from the front.
  const uintptr_t gap = d > s ? reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s)
                              : reinterpret_cast<uintptr_t>(s) - reinterpret_cast<uintptr_t>(d);
  if (n >= 16 && gap >= 16) {
    for (; n - i >= 16; i += 16) copy16(d + i, s + i);
  }
  for (; i < n; ++i) d[i] = s[i];
  return 0;
}

int32_t tav_8bit_memset(void* dst, int32_t value, uint32_t n) {
  if (!dst) return 0;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t v = static_cast<uint8_t>(value);
  uint8_t group[16];
  for (auto& g : group) g = v;
  uint32_t i = 0;
  for (; n - i >= 16; i += 16) __builtin_memcpy(d + i, group, 16);
  for (; i < n; ++i) d[i] = v;
  return 0;
}

int32_t tav_custom_memcmp(const void* a, const void* b, int32_t n) {
  if (!a || !b) return 0;
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  for (int32_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

uint32_t tav_custom_strlen(const char* s) {
  if (!s) return 0;
  uint32_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

int32_t tav_custom_strcmp(const char* a, const char* b) {
  const uint8_t* x = reinterpret_cast<const uint8_t*>(a ? a : "");
  const uint8_t* y = reinterpret_cast<const uint8_t*>(b ? b : "");
  // The difference is tested before the end. When one string is shorter, its NUL differs from the
  // other's byte, so neither is read past its end.
  for (;; ++x, ++y) {
    if (*x != *y) return sign(static_cast<int>(*x) - static_cast<int>(*y));
    if (*x == 0) return 0;
  }
}

int32_t tav_custom_stricmp(const char* a, const char* b) {
  const uint8_t* x = reinterpret_cast<const uint8_t*>(a ? a : "");
  const uint8_t* y = reinterpret_cast<const uint8_t*>(b ? b : "");
  for (;; ++x, ++y) {
    const uint8_t cx = foldAscii(*x), cy = foldAscii(*y);
    if (cx != cy) return sign(static_cast<int>(cx) - static_cast<int>(cy));
    if (cx == 0) return 0;
  }
}

// The NUL is copied too, so dst needs room for the length of src plus one byte.
void tav_custom_strcpy(char* dst, const char* src) {
  if (!dst || !src) return;
  uint32_t i = 0;
  do {
    dst[i] = src[i];
  } while (src[i++] != '\0');
}

char* tav_custom_strchr(const char* s, int32_t c) {
  const uint32_t n = tav_custom_strlen(s);
  const char ch = static_cast<char>(c);
  for (uint32_t i = 0; i < n; ++i)
    if (s[i] == ch) return const_cast<char*>(s + i);
  return nullptr;
}

char* tav_custom_strrchr(const char* s, int32_t c) {
  const uint32_t n = tav_custom_strlen(s);
  const char ch = static_cast<char>(c);
  // i stays one above the index tested, so the unsigned counter stops at 0 without wrapping.
  for (uint32_t i = n; i > 0; --i)
    if (s[i - 1] == ch) return const_cast<char*>(s + i - 1);
  return nullptr;
}

static uint32_t reverseBytes(void* p, uint32_t n) {
  if (!p) return TAV_E_INVALID_ARG;
  uint8_t* b = static_cast<uint8_t*>(p);
  // Swaps the outer pair and moves inward: 11 22 33 44 becomes 44 33 22 11. n must be at least 1,
  // because n - 1 would wrap for 0. Working on bytes means p needs no alignment.
  for (uint32_t i = 0, j = n - 1; i < j; ++i, --j) {
    const uint8_t t = b[i];
    b[i] = b[j];
    b[j] = t;
  }
  return TAV_OK;
}

uint32_t tav_swapbo2(void* p) { return reverseBytes(p, 2); }
uint32_t tav_swapbo4(void* p) { return reverseBytes(p, 4); }
uint32_t tav_swapbo8(void* p) { return reverseBytes(p, 8); }

int32_t tav_Syscall_getNumberOfProcessors(void) {
  const long n = gOnlineProcessors.load(std::memory_order_acquire)();
  // This also covers the -1 that sysconf returns on failure.
  if (n < 1) return 1;
  return n > 0x7FFFFFFFL ? 0x7FFFFFFF : static_cast<int32_t>(n);
}

// A mask of 5 selects processors 0 and 2. With 32 bits, only processors 0 to 31 can be named.
uint32_t tav_Syscall_setThreadAffinityMask(void* thread, uint32_t mask) {
  (void)thread;
  unsigned char bytes[4];
  std::memcpy(bytes, &mask, 4);  // the kernel reads the mask as bytes of a native word
  return gSetAffinity.load(std::memory_order_acquire)(4u, bytes) == 0 ? TAV_OK : TAV_E_SYSTEM;
}

// Null hooks, or a null member, put the system function back. The two stores are separate, so a
// concurrent caller may meet one new and one old function. Release order pairs with the acquire
// loads, so a hook's earlier set-up is visible to its callers.
void tav_Syscall_setHooks(const tav_SyscallHooks* hooks) {
  long (*n)(void) = hooks && hooks->onlineProcessors ? hooks->onlineProcessors : systemOnlineProcessors;
  int (*a)(uint32_t, const void*) = hooks && hooks->setAffinity ? hooks->setAffinity : systemSetAffinity;
  gOnlineProcessors.store(n, std::memory_order_release);
  gSetAffinity.store(a, std::memory_order_release);
}

}  // extern "C"
