// The operating-system calls behind tav_Syscall_*, behind a replaceable table
// so that tests can make them report odd values or fail.
#pragma once
#include <cstdint>

extern "C" {

struct tav_SyscallHooks {
  // Processors online, as the system reports it (may be 0 or negative).
  long (*onlineProcessors)(void);
  // Binds the calling thread to the mask of maskBytes bytes; 0 on success.
  int (*setAffinity)(uint32_t maskBytes, const void* mask);
};

// Installs hooks (copied); null restores the system calls. Members left null
// use the system call too. Not for use while other threads make these calls.
void tav_Syscall_setHooks(const tav_SyscallHooks* hooks);

}  // extern "C"
