#include "jpeg/codec/io/tav_qjx_istream_memory.h"

#include <cstring>

extern "C" {

tav_qjx_Status tav_qjx_construct_IStreamMemory(tav_qjx_IStreamMemory *s, tav_qjx_Environment *env) {
  if (s == nullptr) return TAV_QJX_E_ARG;
  s->head.self = s;
  s->head.open = tav_qjx_IStreamMemory_open;
  s->head.openExt = tav_qjx_IStreamMemory_openExt;
  s->head.close = tav_qjx_IStreamMemory_close;
  s->head.read = tav_qjx_IStreamMemory_read;
  s->head.tell = tav_qjx_IStreamMemory_tell;
  s->head.seek = tav_qjx_IStreamMemory_seek;
  s->begin = s->end = s->current = nullptr;
  s->env = env;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_destruct_IStreamMemory(tav_qjx_IStreamMemory *s) { return TAV_QJX_OK; }

tav_qjx_Status tav_qjx_IStreamMemory_setMemory(tav_qjx_IStreamMemory *s, const void *begin,
                                               const void *end) {
  if (s == nullptr) return TAV_QJX_E_ARG;
  const uint8_t *b = static_cast<const uint8_t *>(begin);
  const uint8_t *e = static_cast<const uint8_t *>(end);
  if ((b == nullptr) != (e == nullptr) || e < b) return TAV_QJX_E_ARG;
  tav_qjx_IStreamMemory_close(s);
  s->begin = s->current = b;
  s->end = e;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_IStreamMemory_open(void *self, const char *name) {
  return tav_qjx_IStreamMemory_seek(self, 0);
}

tav_qjx_Status tav_qjx_IStreamMemory_openExt(void *self, const char *name, uint64_t extra) {
  return tav_qjx_IStreamMemory_seek(self, 0);
}

tav_qjx_Status tav_qjx_IStreamMemory_close(void *self) {
  auto *s = static_cast<tav_qjx_IStreamMemory *>(self);
  s->current = s->begin;
  return TAV_QJX_OK;
}

uint32_t tav_qjx_IStreamMemory_read(void *self, void *dst, uint32_t count) {
  auto *s = static_cast<tav_qjx_IStreamMemory *>(self);
  const size_t left = static_cast<size_t>(s->end - s->current);
  const uint32_t n = count < left ? count : static_cast<uint32_t>(left);
  if (n != 0) std::memcpy(dst, s->current, n);
  s->current += n;
  return n;
}

uint32_t tav_qjx_IStreamMemory_tell(void *self) {
  auto *s = static_cast<tav_qjx_IStreamMemory *>(self);
  return static_cast<uint32_t>(s->current - s->begin);
}

tav_qjx_Status tav_qjx_IStreamMemory_seek(void *self, uint32_t position) {
  auto *s = static_cast<tav_qjx_IStreamMemory *>(self);
  const size_t size = static_cast<size_t>(s->end - s->begin);
  s->current = s->begin + (position < size ? position : size);
  return TAV_QJX_OK;
}

}  // extern "C"
