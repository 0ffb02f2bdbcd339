#include "jpeg/codec/io/tav_qjx_ostream_memory.h"

#include <cstdlib>
#include <cstring>

extern "C" {

tav_qjx_Status tav_qjx_construct_OStreamMemory(tav_qjx_OStreamMemory *s, tav_qjx_Environment *env) {
  if (s == nullptr) return TAV_QJX_E_ARG;
  s->head.self = s;
  s->head.open = tav_qjx_OStreamMemory_open;
  s->head.close = tav_qjx_OStreamMemory_close;
  s->head.write = tav_qjx_OStreamMemory_write;
  s->head.tell = tav_qjx_OStreamMemory_tell;
  s->head.seek = tav_qjx_OStreamMemory_seek;
  s->head.sync = tav_qjx_OStreamMemory_sync;
  s->name = nullptr;
  s->begin = s->end = s->current = s->highWater = nullptr;
  s->synced = 0;
  s->env = env;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_destruct_OStreamMemory(tav_qjx_OStreamMemory *s) {
  if (s == nullptr) return TAV_QJX_E_ARG;
  return tav_qjx_OStreamMemory_close(s);
}

tav_qjx_Status tav_qjx_OStreamMemory_setMemory(tav_qjx_OStreamMemory *s, void *begin, void *end) {
  if (s == nullptr) return TAV_QJX_E_ARG;
  uint8_t *b = static_cast<uint8_t *>(begin);
  uint8_t *e = static_cast<uint8_t *>(end);
  if ((b == nullptr) != (e == nullptr) || e < b) return TAV_QJX_E_ARG;
  tav_qjx_OStreamMemory_close(s);
  s->begin = s->current = s->highWater = b;
  s->end = e;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_OStreamMemory_open(void *self, const char *name) {
  auto *s = static_cast<tav_qjx_OStreamMemory *>(self);
  if (name == nullptr) return TAV_QJX_E_ARG;
  if (tav_qjx_Stream_sameName(s->name, name)) {
    s->synced = 0;
    return tav_qjx_OStreamMemory_seek(s, 0);
  }
  tav_qjx_OStreamMemory_close(s);
  s->name = tav_qjx_Stream_copyName(name);
  if (s->name == nullptr) return TAV_QJX_E_NOMEM;
  s->current = s->highWater = s->begin;
  s->synced = 0;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_OStreamMemory_close(void *self) {
  auto *s = static_cast<tav_qjx_OStreamMemory *>(self);
  std::free(s->name);
  s->name = nullptr;
  s->current = s->begin;
  return TAV_QJX_OK;
}

uint32_t tav_qjx_OStreamMemory_write(void *self, const void *src, uint32_t count) {
  auto *s = static_cast<tav_qjx_OStreamMemory *>(self);
  const size_t room = static_cast<size_t>(s->end - s->current);
  const uint32_t n = count < room ? count : static_cast<uint32_t>(room);
  if (n != 0) std::memcpy(s->current, src, n);
  s->current += n;
  if (s->current > s->highWater) s->highWater = s->current;
  return n;
}

uint32_t tav_qjx_OStreamMemory_tell(void *self) {
  auto *s = static_cast<tav_qjx_OStreamMemory *>(self);
  return static_cast<uint32_t>(s->current - s->begin);
}

tav_qjx_Status tav_qjx_OStreamMemory_seek(void *self, uint32_t position) {
  auto *s = static_cast<tav_qjx_OStreamMemory *>(self);
  if (position > static_cast<size_t>(s->end - s->begin)) return TAV_QJX_E_DATA;
  s->current = s->begin + position;
  if (s->current > s->highWater) s->highWater = s->current;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_OStreamMemory_sync(void *self) {
  auto *s = static_cast<tav_qjx_OStreamMemory *>(self);
  if (s->name == nullptr || s->synced) return TAV_QJX_E_STATE;
  tav_qjx_Environment *env = s->env;
  if (env == nullptr || env->callbacks.create == nullptr || env->callbacks.open == nullptr)
    return TAV_QJX_E_STATE;
  JpegEngineCallbacks &cb = env->callbacks;
  const uint64_t handle = cb.create(cb.hostContext);
  if (handle == 0) return TAV_QJX_E_STATE;
  tav_qjx_Status st = TAV_QJX_E_STATE;
  if (cb.open(cb.hostContext, s->name, "wb", handle, 0) == 0) {
    const int32_t size = static_cast<int32_t>(s->highWater - s->begin);
    const int32_t written = (size == 0 || cb.write == nullptr)
                                ? (size == 0 ? 0 : -1)
                                : cb.write(cb.hostContext, s->begin, size, handle);
    if (cb.close != nullptr) cb.close(cb.hostContext, handle);
    if (written == size) {
      s->synced = 1;
      st = TAV_QJX_OK;
    } else {
      st = TAV_QJX_E_DATA;
    }
  }
  if (cb.destroy != nullptr) cb.destroy(cb.hostContext, handle);
  return st;
}

}  // extern "C"
