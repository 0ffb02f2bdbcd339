// Output stream over a host file, reached only through the environment's host
// callbacks. Small writes are gathered in one buffer (16384 bytes unless
// changed) and written to the host when it fills or when a write lands
// outside the buffered window. In memory-only mode the host file is never
// touched and the buffer bounds the output; closeAndProcessBuffer hands it over.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/codec/io/tav_qjx_stream.h"

extern "C" {

enum : int32_t { TAV_QJX_OSTREAM_BUFFER_SIZE = 16384 };

typedef struct tav_qjx_OStreamFile {
  tav_qjx_OStream head;
  uint64_t handle;  // from host slot 1; 0 = none
  uint32_t openFlag;
  tav_qjx_Environment *env;
  char *name;
  uint8_t *buffer;
  int32_t bufferSize;
  int32_t bufferStart;  // file position of buffer[0]
  int32_t bufferFill;
  int32_t position;
  int32_t handlePosition;
  uint32_t memoryOnly;
} tav_qjx_OStreamFile;

tav_qjx_Status tav_qjx_construct_OStreamFile(tav_qjx_OStreamFile *s, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_OStreamFile(tav_qjx_OStreamFile *s);
// Opening again under the current name while open only rewinds. A file-backed
// stream without environment or handle stays closed: 0x80000002.
tav_qjx_Status tav_qjx_OStreamFile_open(void *self, const char *name);
// Opens through the host's temporary-file slot 47; keeps no name.
tav_qjx_Status tav_qjx_OStreamFile_open_temp(tav_qjx_OStreamFile *s, const char *name);
tav_qjx_Status tav_qjx_OStreamFile_close(void *self);
uint32_t tav_qjx_OStreamFile_write(void *self, const void *src, uint32_t count);
uint32_t tav_qjx_OStreamFile_tell(void *self);
tav_qjx_Status tav_qjx_OStreamFile_seek(void *self, uint32_t position);
tav_qjx_Status tav_qjx_OStreamFile_sync(void *self);  // always 0x80000010
tav_qjx_Status tav_qjx_OStreamFile_flushBuffer(tav_qjx_OStreamFile *s);
// Both take effect at the next open; close resets them to 16384 and 0.
tav_qjx_Status tav_qjx_OStreamFile_setBufferSize(tav_qjx_OStreamFile *s, int32_t size,
                                                 uint32_t memoryOnly);
// Ends the stream like close but hands the buffer (free() it) and the bytes it
// holds to the caller: the whole output in memory-only mode, 0 after a flush.
tav_qjx_Status tav_qjx_OStreamFile_closeAndProcessBuffer(tav_qjx_OStreamFile *s, uint8_t **buffer,
                                                         int32_t *size);

}  // extern "C"
