/*
 * Serves a file, opened through the host's callbacks, as a byte stream behind the function table
 * in head. The stream keeps its own read position apart from the host's, so a seek only stores a
 * number and the next read moves the host if the two differ. In normal mode reads pass through one
 * window buffer that the stream owns. In compound mode the head of the file is also collected in a
 * buffer lent by the caller, and the window serves what lies behind it. That buffer has to be set
 * before the file is opened in compound mode.
 */
#include "jpeg/codec/io/tav_qjx_istream_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The handle is made once by the constructor and outlives single files, so it alone does not show
// that a file is open; openFlag does.
bool hostReady(const tav_qjx_IStreamFile *s) {
  return s->env != nullptr && s->handle != 0 && s->openFlag != 0;
}

void hostSeek(tav_qjx_IStreamFile *s, uint32_t position) {
  JpegEngineCallbacks &cb = s->env->callbacks;
  if (cb.seek != nullptr) cb.seek(cb.hostContext, s->handle, static_cast<int32_t>(position));
  // handlePosition mirrors where the host stands; read_NormalBuffer compares it with position to
  // leave out needless seeks.
  s->handlePosition = position;
}

// Reads through host slot 5; a host answer outside 0 .. count counts as 0 or count.
uint32_t hostRead(tav_qjx_IStreamFile *s, void *dst, uint32_t count) {
  JpegEngineCallbacks &cb = s->env->callbacks;
  if (cb.read == nullptr || count == 0) return 0;
  const int32_t got = cb.read(cb.hostContext, dst, static_cast<int32_t>(count), s->handle);
  // The clamp keeps a host answer larger than the request from moving the positions past the bytes
  // that dst can hold.
  const uint32_t n = got < 0 ? 0u : std::min(static_cast<uint32_t>(got), count);
  s->handlePosition += n;
  return n;
}

void hostClose(tav_qjx_IStreamFile *s) {
  JpegEngineCallbacks &cb = s->env->callbacks;
  if (cb.close != nullptr) cb.close(cb.hostContext, s->handle);
}

// With a fill of 0 no request of one byte or more can be met from the window, so the next read
// goes to the host.
void emptyWindow(tav_qjx_IStreamFile *s) { s->bufferStart = s->bufferFill = 0; }

// Callers read through head.read, so this must follow each change of mode, or they would keep
// using the former mode's reader.
void installRead(tav_qjx_IStreamFile *s) {
  if (s->mode == TAV_QJX_ISTREAMFILE_NORMAL)
    s->head.read = tav_qjx_IStreamFile_read_NormalBuffer;
  else if (s->mode == TAV_QJX_ISTREAMFILE_COMPOUND)
    s->head.read = tav_qjx_IStreamFile_read_CompoundBuffer;
  else
    s->head.read = tav_qjx_IStreamFile_read;
}

// Frees the window, which belongs to the stream, but not the extend buffer, which belongs to the
// caller. Setting extendFill to 0 forgets the file head held there, so the next file does not see
// it.
tav_qjx_Status closeMode(tav_qjx_IStreamFile *s) {
  if (s->mode == TAV_QJX_ISTREAMFILE_NORMAL) {
    if (!hostReady(s)) return TAV_QJX_E_STATE;
  } else if (s->mode == TAV_QJX_ISTREAMFILE_COMPOUND) {
    if (s->env == nullptr || s->openFlag == 0) return TAV_QJX_E_STATE;
    s->extendFill = 0;
  } else {
    return TAV_QJX_E_STATE;
  }
  hostClose(s);
  s->openFlag = 0;
  std::free(s->buffer);
  s->buffer = nullptr;
  return TAV_QJX_OK;
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_construct_IStreamFile(tav_qjx_IStreamFile *s, tav_qjx_Environment *env) {
  if (s == nullptr) return TAV_QJX_E_ARG;
  std::memset(s, 0, sizeof(*s));
  s->head.self = s;
  s->head.open = tav_qjx_IStreamFile_open;
  s->head.openExt = tav_qjx_IStreamFile_openExt;
  s->head.close = tav_qjx_IStreamFile_close;
  s->head.tell = tav_qjx_IStreamFile_tell;
  s->head.seek = tav_qjx_IStreamFile_seek;
  s->env = env;
  s->mode = TAV_QJX_ISTREAMFILE_NORMAL;
  s->bufferSize = TAV_QJX_STREAM_BUFFER_SIZE;
  installRead(s);
  // Without a create callback the handle stays 0, and a later open answers TAV_QJX_E_STATE.
  if (env != nullptr && env->callbacks.create != nullptr)
    s->handle = env->callbacks.create(env->callbacks.hostContext);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_destruct_IStreamFile(tav_qjx_IStreamFile *s) {
  if (s == nullptr) return TAV_QJX_E_ARG;
  // The status is of no interest: it is TAV_QJX_E_STATE when no file is open. Closing comes before
  // destroy because it still needs the handle.
  tav_qjx_IStreamFile_close(s);
  std::free(s->buffer);
  s->buffer = nullptr;
  if (s->env != nullptr && s->handle != 0 && s->env->callbacks.destroy != nullptr)
    s->env->callbacks.destroy(s->env->callbacks.hostContext, s->handle);
  s->handle = 0;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_IStreamFile_open(void *self, const char *name) {
  return tav_qjx_IStreamFile_openExt(self, name, 0);
}

// The name is stored before anything can fail, and the positions are reset on every path below,
// whether or not the open succeeds.
tav_qjx_Status tav_qjx_IStreamFile_openExt(void *self, const char *name, uint64_t extra) {
  auto *s = static_cast<tav_qjx_IStreamFile *>(self);
  if (name == nullptr) return TAV_QJX_E_ARG;
  if (s->name != nullptr) {
    // The same file, still open: only rewind. A stream whose last open failed
    // holds the name but no file, so it opens for real.
    if (s->openFlag && tav_qjx_Stream_sameName(s->name, name))
      return tav_qjx_IStreamFile_seek(s, 0);
    tav_qjx_IStreamFile_close(s);
  }
  std::free(s->name);
  s->name = tav_qjx_Stream_copyName(name);
  tav_qjx_Status st;
  if (s->name == nullptr) {
    st = TAV_QJX_E_NOMEM;
  } else if (s->mode != TAV_QJX_ISTREAMFILE_NORMAL && s->mode != TAV_QJX_ISTREAMFILE_COMPOUND) {
    st = TAV_QJX_E_STATE;
  } else if (s->env == nullptr || s->handle == 0 ||
             (s->mode == TAV_QJX_ISTREAMFILE_COMPOUND && s->extendBuffer == nullptr)) {
    st = TAV_QJX_E_STATE;
  } else {
    JpegEngineCallbacks &cb = s->env->callbacks;
    if (s->openFlag) {
      hostClose(s);
      s->openFlag = 0;
    }
    // The host answers 0 for success; anything else is reported as TAV_QJX_E_DATA.
    if (cb.open == nullptr || cb.open(cb.hostContext, s->name, "rb", s->handle, extra) != 0) {
      st = TAV_QJX_E_DATA;
    } else {
      s->openFlag = 1;
      std::free(s->buffer);
      s->buffer = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(s->bufferSize)));
      st = TAV_QJX_OK;
      if (s->buffer == nullptr) {
        // Without a window the open counts as failed, so the host's file is closed again rather
        // than left open behind a cleared flag.
        hostClose(s);
        s->openFlag = 0;
        st = TAV_QJX_E_NOMEM;
      } else if (s->mode == TAV_QJX_ISTREAMFILE_COMPOUND) {
        // Nothing is loaded yet; the limit only says how much of the file's head may go into the
        // caller's buffer.
        s->extendLimit = static_cast<int32_t>(std::min<uint32_t>(s->extendCapacity, 0x7FFFFFFFu));
      }
    }
  }
  s->bufferStart = s->bufferFill = 0;
  s->position = s->handlePosition = 0;
  s->extendFill = 0;
  return st;
}

// Name and positions are cleared even when closeMode finds no open file. Handle, mode and the
// caller's buffer stay, so the stream can be opened again.
tav_qjx_Status tav_qjx_IStreamFile_close(void *self) {
  auto *s = static_cast<tav_qjx_IStreamFile *>(self);
  const tav_qjx_Status st = closeMode(s);
  std::free(s->name);
  s->name = nullptr;
  s->bufferStart = s->bufferFill = 0;
  s->position = s->handlePosition = 0;
  return st;
}

uint32_t tav_qjx_IStreamFile_read(void *self, void *dst, uint32_t count) {
  auto *s = static_cast<tav_qjx_IStreamFile *>(self);
  if (s->mode == TAV_QJX_ISTREAMFILE_NORMAL) return tav_qjx_IStreamFile_read_NormalBuffer(s, dst, count);
  if (s->mode == TAV_QJX_ISTREAMFILE_COMPOUND)
    return tav_qjx_IStreamFile_read_CompoundBuffer(s, dst, count);
  return 0;  // no bytes: an unknown mode has nothing to read from
}

uint32_t tav_qjx_IStreamFile_read_NormalBuffer(void *self, void *dst, uint32_t count) {
  auto *s = static_cast<tav_qjx_IStreamFile *>(self);
  if (!hostReady(s) || count == 0) return 0;
  const int64_t offset = static_cast<int64_t>(s->position) - s->bufferStart;
  // Only a request that lies wholly in the window is a hit. With a window over bytes 1000 to 1999,
  // 10 bytes at 1990 are copied from it, while 20 bytes there reload the window from 1990.
  if (s->buffer != nullptr && offset >= 0 && count <= s->bufferFill - offset) {
    std::memcpy(dst, s->buffer + offset, count);
    s->position += count;
    return count;
  }
  // A request larger than the window goes straight to dst; the window keeps its contents, which
  // still match the file.
  const bool direct = count > static_cast<uint32_t>(s->bufferSize) || s->buffer == nullptr;
  if (s->handlePosition != s->position) hostSeek(s, s->position);
  uint32_t result;
  if (direct) {
    result = hostRead(s, dst, count);
  } else {
    const uint32_t got = hostRead(s, s->buffer, static_cast<uint32_t>(s->bufferSize));
    s->bufferStart = static_cast<int32_t>(s->position);
    s->bufferFill = static_cast<int32_t>(got);
    // Near the end of the file the host delivers less than asked, and position advances only by
    // what was copied.
    result = std::min(count, got);
    std::memcpy(dst, s->buffer, result);
  }
  s->position += result;
  return result;
}

// The extend buffer always holds the file's first extendFill bytes without gaps. A read further on
// therefore first loads everything up to its end, as far as extendLimit allows.
uint32_t tav_qjx_IStreamFile_read_ExtendBuffer(void *self, void *dst, uint32_t count) {
  auto *s = static_cast<tav_qjx_IStreamFile *>(self);
  if (!hostReady(s) || s->extendBuffer == nullptr) return 0;
  const int64_t want = static_cast<int64_t>(s->position) + count;
  if (want > s->extendFill) {
    const int64_t need = want - s->extendFill;
    // Loads at least 16 KiB at a time, or 1 MiB once position is past 65535. With 16384 bytes
    // held, 10 bytes at 20000 need only 3626 more, but 16384 are loaded.
    const int64_t minChunk = s->position <= 65535 ? 16384 : 1048576;
    int64_t chunk = std::max(need, minChunk);
    chunk = std::min<int64_t>(chunk, static_cast<int64_t>(s->extendLimit) - s->extendFill);
    if (chunk > 0) {
      // Window reads may have moved the host elsewhere, so it is set to the end of the loaded part
      // each time.
      hostSeek(s, static_cast<uint32_t>(s->extendFill));
      const uint32_t got = hostRead(s, s->extendBuffer + s->extendFill, static_cast<uint32_t>(chunk));
      s->extendFill += static_cast<int32_t>(got);
      s->handlePosition = static_cast<uint32_t>(s->extendFill);
      // A short answer is taken as the end of the data: the lowered limit stops further loading
      // and sends later positions to the window.
      if (got < chunk) s->extendLimit = s->extendFill;
    }
  }
  if (s->position >= static_cast<uint32_t>(s->extendFill)) return 0;
  const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(s->extendFill) - s->position);
  std::memcpy(dst, s->extendBuffer + s->position, n);
  s->position += n;
  return n;
}

uint32_t tav_qjx_IStreamFile_read_CompoundBuffer(void *self, void *dst, uint32_t count) {
  auto *s = static_cast<tav_qjx_IStreamFile *>(self);
  if (s->extendBuffer != nullptr && s->extendLimit > 0 &&
      s->position < static_cast<uint32_t>(s->extendLimit)) {
    const uint32_t got = tav_qjx_IStreamFile_read_ExtendBuffer(s, dst, count);
    // The limit is looked at again because the call above may have lowered it. With a limit of
    // 1000, 300 bytes at 900 come as 100 from the extend buffer and 200 from the window, placed
    // behind them in dst.
    if (got < count && s->position >= static_cast<uint32_t>(s->extendLimit))
      return got + tav_qjx_IStreamFile_read_NormalBuffer(s, static_cast<uint8_t *>(dst) + got, count - got);
    return got;
  }
  return tav_qjx_IStreamFile_read_NormalBuffer(s, dst, count);
}

uint32_t tav_qjx_IStreamFile_tell(void *self) {
  return static_cast<tav_qjx_IStreamFile *>(self)->position;
}

// A position past the end of the file is accepted; it shows only when a later read returns no
// bytes. The window is kept, so going back inside it costs no host call.
tav_qjx_Status tav_qjx_IStreamFile_seek(void *self, uint32_t position) {
  auto *s = static_cast<tav_qjx_IStreamFile *>(self);
  if (!hostReady(s)) return TAV_QJX_E_DATA;
  s->position = position;
  return TAV_QJX_OK;
}

// An unknown mode is accepted here, but open then refuses it. A change of mode also puts the
// window size back to the default.
tav_qjx_Status tav_qjx_IStreamFile_setMode(tav_qjx_IStreamFile *s, uint32_t mode) {
  if (s == nullptr) return TAV_QJX_E_ARG;
  if (s->openFlag) return TAV_QJX_E_STATE;
  if (s->mode == mode) return TAV_QJX_OK;
  std::free(s->buffer);
  s->buffer = nullptr;
  s->bufferSize = 0;
  if (s->mode == TAV_QJX_ISTREAMFILE_COMPOUND) {
    // Only the pointer is dropped; the memory is the caller's to free.
    s->extendBuffer = nullptr;
    s->extendFill = s->extendLimit = 0;
    s->extendCapacity = 0;
  }
  s->mode = mode;
  if (mode == TAV_QJX_ISTREAMFILE_NORMAL || mode == TAV_QJX_ISTREAMFILE_COMPOUND)
    s->bufferSize = TAV_QJX_STREAM_BUFFER_SIZE;
  installRead(s);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_IStreamFile_changeModeForce(tav_qjx_IStreamFile *s, uint32_t mode) {
  if (s == nullptr) return TAV_QJX_E_ARG;
  if (s->mode == mode) return TAV_QJX_OK;
  if (!s->openFlag) return tav_qjx_IStreamFile_setMode(s, mode);
  // The position is kept. The caller's buffer can be set only after this switch, and until then
  // reads go through the window.
  if (mode == TAV_QJX_ISTREAMFILE_COMPOUND) {
    emptyWindow(s);
    s->extendFill = 0;
  } else if (mode == TAV_QJX_ISTREAMFILE_NORMAL) {
    if (s->buffer == nullptr) {
      s->buffer = static_cast<uint8_t *>(std::malloc(TAV_QJX_STREAM_BUFFER_SIZE));
      if (s->buffer == nullptr) return TAV_QJX_E_NOMEM;
    }
    s->bufferSize = TAV_QJX_STREAM_BUFFER_SIZE;
    emptyWindow(s);
    s->extendBuffer = nullptr;
    s->extendFill = s->extendLimit = 0;
    s->extendCapacity = 0;
    if (s->env != nullptr && s->handle != 0) hostSeek(s, 0);
    s->position = s->handlePosition = 0;
  } else {
    return TAV_QJX_E_ARG;
  }
  s->mode = mode;
  installRead(s);
  return TAV_QJX_OK;
}

// On an open stream a new size discards the window and rewinds to 0, so the caller must seek back.
// On a closed one the size is only noted for the next open.
tav_qjx_Status tav_qjx_IStreamFile_setBufferSize(tav_qjx_IStreamFile *s, int32_t size) {
  if (s == nullptr || size <= 0) return TAV_QJX_E_ARG;
  if (s->openFlag && size != s->bufferSize) {
    std::free(s->buffer);
    s->buffer = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size)));
    // The stream stays open without a window, and reads go directly to the host.
    if (s->buffer == nullptr) return TAV_QJX_E_NOMEM;
    s->bufferSize = size;
    emptyWindow(s);
    if (s->env != nullptr && s->handle != 0) hostSeek(s, 0);
    s->position = s->handlePosition = 0;
    return TAV_QJX_OK;
  }
  s->bufferSize = size;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_IStreamFile_getBufferSize(tav_qjx_IStreamFile *s, int32_t *size) {
  if (s == nullptr || size == nullptr) return TAV_QJX_E_ARG;
  *size = s->bufferSize;
  return TAV_QJX_OK;
}

// The memory stays the caller's and must remain valid while the stream uses it. Passing the same
// buffer and capacity again keeps the loaded head; otherwise it is read anew from the start of the
// file, while position does not change.
tav_qjx_Status tav_qjx_IStreamFile_setBuffer(tav_qjx_IStreamFile *s, void *buffer, uint32_t capacity) {
  if (s == nullptr) return TAV_QJX_E_ARG;
  if (s->mode != TAV_QJX_ISTREAMFILE_COMPOUND) return TAV_QJX_E_STATE;
  if (buffer != s->extendBuffer || capacity != s->extendCapacity) {
    emptyWindow(s);
    s->extendFill = 0;
    s->extendBuffer = static_cast<uint8_t *>(buffer);
    s->extendCapacity = buffer != nullptr ? capacity : 0;
    // While open, the old limit may exceed the new buffer: serve no more of
    // the file's head than the new buffer holds.
    if (s->openFlag)
      s->extendLimit = static_cast<int32_t>(std::min<uint32_t>(s->extendCapacity, 0x7FFFFFFFu));
  }
  return TAV_QJX_OK;
}

}  // extern "C"
