#include "jpeg/codec/io/tav_qjx_ostream_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool hostReady(const tav_qjx_OStreamFile *s) { return s->env != nullptr && s->handle != 0; }

void hostSeek(tav_qjx_OStreamFile *s, int32_t position) {
  JpegEngineCallbacks &cb = s->env->callbacks;
  if (cb.seek != nullptr) cb.seek(cb.hostContext, s->handle, position);
  s->handlePosition = position;
}

void hostWrite(tav_qjx_OStreamFile *s, const void *src, int32_t count) {
  JpegEngineCallbacks &cb = s->env->callbacks;
  if (cb.write != nullptr && count > 0) cb.write(cb.hostContext, src, count, s->handle);
  s->handlePosition += count;
}

void hostClose(tav_qjx_OStreamFile *s) {
  JpegEngineCallbacks &cb = s->env->callbacks;
  if (cb.close != nullptr) cb.close(cb.hostContext, s->handle);
}

void resetCounters(tav_qjx_OStreamFile *s) {
  s->bufferStart = s->bufferFill = 0;
  s->position = s->handlePosition = 0;
  s->bufferSize = TAV_QJX_OSTREAM_BUFFER_SIZE;
  s->memoryOnly = 0;
}

// Ends an open stream: flushes and closes a file-backed one. Keeps the buffer.
void finish(tav_qjx_OStreamFile *s) {
  if (!s->openFlag) return;
  if (!s->memoryOnly && hostReady(s)) {
    tav_qjx_OStreamFile_flushBuffer(s);
    hostClose(s);
  }
  s->openFlag = 0;
}

tav_qjx_Status openWith(tav_qjx_OStreamFile *s, const char *name, bool temp) {
  bool host = !s->memoryOnly;
  if (host) {
    if (!hostReady(s)) return TAV_QJX_E_STATE;
    JpegEngineCallbacks &cb = s->env->callbacks;
    tav_qjx_CbOpen open = temp ? cb.openTemp : cb.open;
    if (open == nullptr || open(cb.hostContext, name, "wb", s->handle, 0) != 0) return TAV_QJX_E_DATA;
  }
  std::free(s->buffer);
  s->buffer = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(s->bufferSize), 1));
  if (s->buffer == nullptr) {
    if (host) hostClose(s);
    return TAV_QJX_E_NOMEM;
  }
  s->openFlag = 1;
  s->bufferStart = s->bufferFill = 0;
  s->position = s->handlePosition = 0;
  return TAV_QJX_OK;
}

// Closes whatever is open before another open, keeping the buffer size and
// the memory-only flag set for that open.
void closeKeepingSettings(tav_qjx_OStreamFile *s) {
  const int32_t size = s->bufferSize;
  const uint32_t memoryOnly = s->memoryOnly;
  tav_qjx_OStreamFile_close(s);
  s->bufferSize = size;
  s->memoryOnly = memoryOnly;
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_construct_OStreamFile(tav_qjx_OStreamFile *s, tav_qjx_Environment *env) {
  if (s == nullptr) return TAV_QJX_E_ARG;
  std::memset(s, 0, sizeof(*s));
  s->head.self = s;
  s->head.open = tav_qjx_OStreamFile_open;
  s->head.close = tav_qjx_OStreamFile_close;
  s->head.write = tav_qjx_OStreamFile_write;
  s->head.tell = tav_qjx_OStreamFile_tell;
  s->head.seek = tav_qjx_OStreamFile_seek;
  s->head.sync = tav_qjx_OStreamFile_sync;
  s->env = env;
  s->bufferSize = TAV_QJX_OSTREAM_BUFFER_SIZE;
  if (env != nullptr && env->callbacks.create != nullptr)
    s->handle = env->callbacks.create(env->callbacks.hostContext);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_destruct_OStreamFile(tav_qjx_OStreamFile *s) {
  if (s == nullptr) return TAV_QJX_E_ARG;
  tav_qjx_OStreamFile_close(s);
  if (hostReady(s) && s->env->callbacks.destroy != nullptr)
    s->env->callbacks.destroy(s->env->callbacks.hostContext, s->handle);
  s->handle = 0;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_OStreamFile_open(void *self, const char *name) {
  auto *s = static_cast<tav_qjx_OStreamFile *>(self);
  if (name == nullptr) return TAV_QJX_E_ARG;
  if (s->openFlag && tav_qjx_Stream_sameName(s->name, name)) return tav_qjx_OStreamFile_seek(s, 0);
  closeKeepingSettings(s);
  s->name = tav_qjx_Stream_copyName(name);
  if (s->name == nullptr) return TAV_QJX_E_NOMEM;
  return openWith(s, name, false);
}

tav_qjx_Status tav_qjx_OStreamFile_open_temp(tav_qjx_OStreamFile *s, const char *name) {
  if (s == nullptr || name == nullptr) return TAV_QJX_E_ARG;
  closeKeepingSettings(s);
  return openWith(s, name, true);
}

tav_qjx_Status tav_qjx_OStreamFile_close(void *self) {
  auto *s = static_cast<tav_qjx_OStreamFile *>(self);
  finish(s);
  std::free(s->buffer);
  s->buffer = nullptr;
  std::free(s->name);
  s->name = nullptr;
  resetCounters(s);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_OStreamFile_flushBuffer(tav_qjx_OStreamFile *s) {
  if (s == nullptr) return TAV_QJX_E_ARG;
  if (s->memoryOnly || !hostReady(s)) return TAV_QJX_OK;
  if (s->bufferFill != 0 && s->buffer != nullptr) {
    if (s->handlePosition != s->bufferStart) hostSeek(s, s->bufferStart);
    hostWrite(s, s->buffer, s->bufferFill);
    s->bufferStart = s->bufferFill = 0;
  }
  return TAV_QJX_OK;
}

uint32_t tav_qjx_OStreamFile_write(void *self, const void *src, uint32_t count) {
  auto *s = static_cast<tav_qjx_OStreamFile *>(self);
  if (!s->openFlag || s->buffer == nullptr || count == 0) return 0;
  if (count > 0x7FFFFFFFu - static_cast<uint32_t>(s->position)) return 0;
  const int32_t n = static_cast<int32_t>(count);
  const uint8_t *in = static_cast<const uint8_t *>(src);
  if (s->memoryOnly) {
    if (n > s->bufferSize - s->position) return 0;
    std::memcpy(s->buffer + s->position, in, count);
    s->position += n;
    s->bufferFill = std::max(s->bufferFill, s->position);
    return count;
  }
  if (!hostReady(s)) return 0;
  if (s->bufferFill != 0 &&
      (s->position < s->bufferStart || s->position > s->bufferStart + s->bufferFill))
    tav_qjx_OStreamFile_flushBuffer(s);
  if (n < s->bufferSize) {
    if (s->bufferFill == 0) s->bufferStart = s->position;
    int32_t offset = s->position - s->bufferStart;
    if (offset >= s->bufferSize) {  // the window is full up to its end
      tav_qjx_OStreamFile_flushBuffer(s);
      s->bufferStart = s->position;
      offset = 0;
    }
    const int32_t first = std::min(n, s->bufferSize - offset);
    std::memcpy(s->buffer + offset, in, static_cast<size_t>(first));
    s->bufferFill = std::max(s->bufferFill, offset + first);
    s->position += first;
    if (s->bufferFill == s->bufferSize) tav_qjx_OStreamFile_flushBuffer(s);
    const int32_t rest = n - first;
    if (rest > 0) {
      s->bufferStart = s->position;
      std::memcpy(s->buffer, in + first, static_cast<size_t>(rest));
      s->bufferFill = rest;
      s->position += rest;
    }
    return count;
  }
  tav_qjx_OStreamFile_flushBuffer(s);
  if (s->handlePosition != s->position) hostSeek(s, s->position);
  hostWrite(s, in, n);
  s->position += n;
  return count;
}

uint32_t tav_qjx_OStreamFile_tell(void *self) {
  return static_cast<uint32_t>(static_cast<tav_qjx_OStreamFile *>(self)->position);
}

tav_qjx_Status tav_qjx_OStreamFile_seek(void *self, uint32_t position) {
  auto *s = static_cast<tav_qjx_OStreamFile *>(self);
  if (s->memoryOnly) {
    if (position > static_cast<uint32_t>(s->bufferSize)) return 0xFFFFFFFFu;
    s->position = static_cast<int32_t>(position);
    // Bytes skipped over stay zero (the buffer is cleared when allocated).
    s->bufferFill = std::max(s->bufferFill, s->position);
    return TAV_QJX_OK;
  }
  if (position > 0x7FFFFFFFu) return TAV_QJX_E_ARG;
  s->position = static_cast<int32_t>(position);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_OStreamFile_sync(void *self) { return TAV_QJX_E_UNSUPPORTED; }

tav_qjx_Status tav_qjx_OStreamFile_setBufferSize(tav_qjx_OStreamFile *s, int32_t size,
                                                 uint32_t memoryOnly) {
  if (s == nullptr || size <= 0) return TAV_QJX_E_ARG;
  s->bufferSize = size;
  s->memoryOnly = memoryOnly ? 1u : 0u;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_OStreamFile_closeAndProcessBuffer(tav_qjx_OStreamFile *s, uint8_t **buffer,
                                                         int32_t *size) {
  if (s == nullptr || buffer == nullptr || size == nullptr) return TAV_QJX_E_ARG;
  *buffer = nullptr;
  *size = 0;
  if (s->openFlag && s->buffer != nullptr) {
    finish(s);
    *buffer = s->buffer;
    *size = s->bufferFill;
    s->buffer = nullptr;
  }
  resetCounters(s);
  return TAV_QJX_OK;
}

}  // extern "C"
