// Output stream over a caller's memory range [begin, end). It remembers the
// name it was opened with; sync writes the range up to the furthest byte ever
// written or sought to into the host file of that name.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/codec/io/tav_qjx_stream.h"

extern "C" {

typedef struct tav_qjx_OStreamMemory {
  tav_qjx_OStream head;
  char *name;
  uint8_t *begin;
  uint8_t *end;
  uint8_t *current;
  uint8_t *highWater;
  uint32_t synced;
  tav_qjx_Environment *env;
} tav_qjx_OStreamMemory;

tav_qjx_Status tav_qjx_construct_OStreamMemory(tav_qjx_OStreamMemory *s, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_OStreamMemory(tav_qjx_OStreamMemory *s);
// Closes the stream and takes the range; end before begin: 0x80000001.
tav_qjx_Status tav_qjx_OStreamMemory_setMemory(tav_qjx_OStreamMemory *s, void *begin, void *end);
// Reopening under the current name only rewinds (and clears the synced flag).
tav_qjx_Status tav_qjx_OStreamMemory_open(void *self, const char *name);
tav_qjx_Status tav_qjx_OStreamMemory_close(void *self);
uint32_t tav_qjx_OStreamMemory_write(void *self, const void *src, uint32_t count);
uint32_t tav_qjx_OStreamMemory_tell(void *self);
// A position outside 0 .. end - begin: 0x80000008.
tav_qjx_Status tav_qjx_OStreamMemory_seek(void *self, uint32_t position);
// 0x80000002 without a name, when already synced or when the host refuses the
// file; 0x80000008 when the host writes fewer bytes than asked.
tav_qjx_Status tav_qjx_OStreamMemory_sync(void *self);

}  // extern "C"
