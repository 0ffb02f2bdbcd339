// Byte-order helpers of the JPEG engine's streams and the name helpers that
// the file and memory streams share.
#include "jpeg/codec/io/tav_qjx_stream.h"

#include <cstdlib>
#include <cstring>

namespace {

template <typename T>
tav_qjx_Status writeField(tav_qjx_OStream *s, const T *value, bool bigEndian) {
  if (s == nullptr || value == nullptr || s->write == nullptr) return TAV_QJX_E_ARG;
  uint8_t bytes[sizeof(T)];
  const uint64_t v = *value;
  for (unsigned i = 0; i < sizeof(T); ++i) {
    const unsigned shift = 8u * (bigEndian ? (sizeof(T) - 1 - i) : i);
    bytes[i] = static_cast<uint8_t>(v >> shift);
  }
  return s->write(s->self, bytes, sizeof(T)) == sizeof(T) ? TAV_QJX_OK : TAV_QJX_E_DATA;
}

template <typename T>
tav_qjx_Status readField(tav_qjx_IStream *s, T *value, bool bigEndian) {
  if (s == nullptr || value == nullptr || s->read == nullptr) return TAV_QJX_E_ARG;
  uint8_t bytes[sizeof(T)] = {};
  if (s->read(s->self, bytes, sizeof(T)) != sizeof(T)) {
    *value = 0;
    return TAV_QJX_E_DATA;
  }
  uint64_t v = 0;
  for (unsigned i = 0; i < sizeof(T); ++i) {
    const unsigned shift = 8u * (bigEndian ? (sizeof(T) - 1 - i) : i);
    v |= static_cast<uint64_t>(bytes[i]) << shift;
  }
  *value = static_cast<T>(v);
  return TAV_QJX_OK;
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_OStream_write16BE(tav_qjx_OStream *s, const uint16_t *v) { return writeField(s, v, true); }
tav_qjx_Status tav_qjx_OStream_write32BE(tav_qjx_OStream *s, const uint32_t *v) { return writeField(s, v, true); }
tav_qjx_Status tav_qjx_OStream_write64BE(tav_qjx_OStream *s, const uint64_t *v) { return writeField(s, v, true); }
tav_qjx_Status tav_qjx_OStream_write16LE(tav_qjx_OStream *s, const uint16_t *v) { return writeField(s, v, false); }
tav_qjx_Status tav_qjx_OStream_write32LE(tav_qjx_OStream *s, const uint32_t *v) { return writeField(s, v, false); }
tav_qjx_Status tav_qjx_OStream_write64LE(tav_qjx_OStream *s, const uint64_t *v) { return writeField(s, v, false); }
tav_qjx_Status tav_qjx_IStream_read16BE(tav_qjx_IStream *s, uint16_t *v) { return readField(s, v, true); }
tav_qjx_Status tav_qjx_IStream_read32BE(tav_qjx_IStream *s, uint32_t *v) { return readField(s, v, true); }
tav_qjx_Status tav_qjx_IStream_read64BE(tav_qjx_IStream *s, uint64_t *v) { return readField(s, v, true); }
tav_qjx_Status tav_qjx_IStream_read16LE(tav_qjx_IStream *s, uint16_t *v) { return readField(s, v, false); }
tav_qjx_Status tav_qjx_IStream_read32LE(tav_qjx_IStream *s, uint32_t *v) { return readField(s, v, false); }
tav_qjx_Status tav_qjx_IStream_read64LE(tav_qjx_IStream *s, uint64_t *v) { return readField(s, v, false); }

char *tav_qjx_Stream_copyName(const char *name) {
  const size_t n = std::strlen(name) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (copy != nullptr) std::memcpy(copy, name, n);
  return copy;
}

uint32_t tav_qjx_Stream_sameName(const char *a, const char *b) {
  return (a != nullptr && b != nullptr && std::strcmp(a, b) == 0) ? 1u : 0u;
}

}  // extern "C"
