// Status codes of the panorama side. 0 is success, bit 31 marks an error; a
// function that runs several steps ORs the statuses of those steps.
#pragma once
#include <cstdint>

typedef uint32_t tav_Status;

enum : uint32_t {
  TAV_OK = 0u,
  TAV_TIMED_OUT = 4u,                 // a timed wait ran out (not an error)
  TAV_ERROR = 0x80000000u,            // bare error bit: singular matrix, level mismatch, empty area
  TAV_E_INVALID_ARG = 0x80000001u,    // null record, bad size, bad index, block outside the arena
  TAV_E_INVALID_STATE = 0x80000002u,  // empty container, damaged block, blocks in use, shut down
  TAV_E_NO_MEMORY = 0x80000004u,      // the arena has no block large enough
  TAV_E_IO = 0x80000008u,             // read, write or data failure
  TAV_E_NO_ROOM = 0x80000010u,        // the text buffer is full / unsupported
  TAV_E_UNSUPPORTED = 0x80000010u,
  TAV_E_NOT_FOUND = 0x80000020u,
  TAV_E_SYSTEM = 0xC0000000u,         // a system call (thread, mutex, condition, affinity) failed
};

static inline bool tav_failed(uint32_t status) { return (status & 0x80000000u) != 0; }
