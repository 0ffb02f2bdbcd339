// Input stream over a host file, reached only through the environment's host
// callbacks. Mode 0 reads through one normal buffer (16384 bytes unless
// changed); mode 1 (compound) also keeps the head of the file in a caller's
// extend buffer, read once and grown in large chunks, and serves the rest
// through the normal buffer. The host handle is moved lazily: a host seek is
// issued only when the handle stands elsewhere than the stream position.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/codec/io/tav_qjx_stream.h"

extern "C" {

enum : uint32_t {
  TAV_QJX_ISTREAMFILE_NORMAL = 0,
  TAV_QJX_ISTREAMFILE_COMPOUND = 1,
  TAV_QJX_STREAM_BUFFER_SIZE = 16384,
};

typedef struct tav_qjx_IStreamFile {
  tav_qjx_IStream head;
  uint64_t handle;  // from host slot 1; 0 = none
  uint32_t openFlag;
  tav_qjx_Environment *env;
  char *name;
  uint32_t mode;
  uint8_t *buffer;
  int32_t bufferSize;
  int32_t bufferStart;  // file position of buffer[0]
  int32_t bufferFill;
  uint32_t position;
  uint32_t handlePosition;
  uint8_t *extendBuffer;  // caller memory, compound mode only
  int32_t extendFill;
  int32_t extendLimit;
  uint32_t extendCapacity;
} tav_qjx_IStreamFile;

tav_qjx_Status tav_qjx_construct_IStreamFile(tav_qjx_IStreamFile *s, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_IStreamFile(tav_qjx_IStreamFile *s);
tav_qjx_Status tav_qjx_IStreamFile_open(void *self, const char *name);
// Opening again under the current name while open only rewinds.
tav_qjx_Status tav_qjx_IStreamFile_openExt(void *self, const char *name, uint64_t extra);
tav_qjx_Status tav_qjx_IStreamFile_close(void *self);
uint32_t tav_qjx_IStreamFile_read(void *self, void *dst, uint32_t count);
uint32_t tav_qjx_IStreamFile_read_NormalBuffer(void *self, void *dst, uint32_t count);
uint32_t tav_qjx_IStreamFile_read_ExtendBuffer(void *self, void *dst, uint32_t count);
uint32_t tav_qjx_IStreamFile_read_CompoundBuffer(void *self, void *dst, uint32_t count);
uint32_t tav_qjx_IStreamFile_tell(void *self);
tav_qjx_Status tav_qjx_IStreamFile_seek(void *self, uint32_t position);
tav_qjx_Status tav_qjx_IStreamFile_setMode(tav_qjx_IStreamFile *s, uint32_t mode);
tav_qjx_Status tav_qjx_IStreamFile_changeModeForce(tav_qjx_IStreamFile *s, uint32_t mode);
tav_qjx_Status tav_qjx_IStreamFile_setBufferSize(tav_qjx_IStreamFile *s, int32_t size);
tav_qjx_Status tav_qjx_IStreamFile_getBufferSize(tav_qjx_IStreamFile *s, int32_t *size);
tav_qjx_Status tav_qjx_IStreamFile_setBuffer(tav_qjx_IStreamFile *s, void *buffer, uint32_t capacity);

}  // extern "C"
