// Input stream over a caller's memory range [begin, end).
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/codec/io/tav_qjx_stream.h"

extern "C" {

typedef struct tav_qjx_IStreamMemory {
  tav_qjx_IStream head;
  const uint8_t *begin;
  const uint8_t *end;
  const uint8_t *current;  // begin <= current <= end
  tav_qjx_Environment *env;
} tav_qjx_IStreamMemory;

tav_qjx_Status tav_qjx_construct_IStreamMemory(tav_qjx_IStreamMemory *s, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_IStreamMemory(tav_qjx_IStreamMemory *s);
// Closes the stream and takes the range; end before begin: 0x80000001.
tav_qjx_Status tav_qjx_IStreamMemory_setMemory(tav_qjx_IStreamMemory *s, const void *begin,
                                               const void *end);
tav_qjx_Status tav_qjx_IStreamMemory_open(void *self, const char *name);
tav_qjx_Status tav_qjx_IStreamMemory_openExt(void *self, const char *name, uint64_t extra);
tav_qjx_Status tav_qjx_IStreamMemory_close(void *self);
uint32_t tav_qjx_IStreamMemory_read(void *self, void *dst, uint32_t count);
uint32_t tav_qjx_IStreamMemory_tell(void *self);
// Positions past the end land at the end; always 0.
tav_qjx_Status tav_qjx_IStreamMemory_seek(void *self, uint32_t position);

}  // extern "C"
