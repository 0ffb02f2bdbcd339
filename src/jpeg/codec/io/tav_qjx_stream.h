// Stage io of the JPEG codec: byte streams over host files (through the
// host callbacks) and memory blocks, the only way the other stages reach
// bytes. Builds on base; used by every stage that reads or writes.
//
// The JPEG engine's abstract byte streams. Every concrete stream begins with
// one of these heads: a pointer to the stream record itself (the first
// argument of every slot) followed by the operation slots, which the concrete
// constructor fills. Callers hold only a tav_qjx_IStream* or tav_qjx_OStream*.
//
// The byte-order helpers move every multi-byte field of the JPEG, EXIF and
// "JPM1" formats with exactly one call of the read or write slot each.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_types.h"

extern "C" {

typedef struct tav_qjx_IStream {
  void *self;
  tav_qjx_Status (*open)(void *self, const char *name);
  tav_qjx_Status (*openExt)(void *self, const char *name, uint64_t extra);
  tav_qjx_Status (*close)(void *self);
  // Bytes delivered; fewer than asked means the end of the data.
  uint32_t (*read)(void *self, void *dst, uint32_t count);
  uint32_t (*tell)(void *self);
  tav_qjx_Status (*seek)(void *self, uint32_t position);
} tav_qjx_IStream;

typedef struct tav_qjx_OStream {
  void *self;
  tav_qjx_Status (*open)(void *self, const char *name);
  tav_qjx_Status (*close)(void *self);
  // Bytes accepted.
  uint32_t (*write)(void *self, const void *src, uint32_t count);
  uint32_t (*tell)(void *self);
  tav_qjx_Status (*seek)(void *self, uint32_t position);
  tav_qjx_Status (*sync)(void *self);
} tav_qjx_OStream;

// Writers: 0, or 0x80000008 when the stream accepts fewer bytes than the field
// has. Readers: 0, or 0x80000008 on a short read, in which case *value is 0.
// A missing stream or value: 0x80000001.
tav_qjx_Status tav_qjx_OStream_write16BE(tav_qjx_OStream *s, const uint16_t *value);
tav_qjx_Status tav_qjx_OStream_write32BE(tav_qjx_OStream *s, const uint32_t *value);
tav_qjx_Status tav_qjx_OStream_write64BE(tav_qjx_OStream *s, const uint64_t *value);
tav_qjx_Status tav_qjx_OStream_write16LE(tav_qjx_OStream *s, const uint16_t *value);
tav_qjx_Status tav_qjx_OStream_write32LE(tav_qjx_OStream *s, const uint32_t *value);
tav_qjx_Status tav_qjx_OStream_write64LE(tav_qjx_OStream *s, const uint64_t *value);
tav_qjx_Status tav_qjx_IStream_read16BE(tav_qjx_IStream *s, uint16_t *value);
tav_qjx_Status tav_qjx_IStream_read32BE(tav_qjx_IStream *s, uint32_t *value);
tav_qjx_Status tav_qjx_IStream_read64BE(tav_qjx_IStream *s, uint64_t *value);
tav_qjx_Status tav_qjx_IStream_read16LE(tav_qjx_IStream *s, uint16_t *value);
tav_qjx_Status tav_qjx_IStream_read32LE(tav_qjx_IStream *s, uint32_t *value);
tav_qjx_Status tav_qjx_IStream_read64LE(tav_qjx_IStream *s, uint64_t *value);

// Heap copy of a NUL-terminated name (system allocator), NULL when out of memory.
char *tav_qjx_Stream_copyName(const char *name);
// 1 when both names are present and equal byte for byte.
uint32_t tav_qjx_Stream_sameName(const char *a, const char *b);

}  // extern "C"
