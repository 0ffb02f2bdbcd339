/*
 * Packs variable-length codes into a byte stream: bits gather at the top of a 32-bit accumulator,
 * emit moves the complete bytes into the staging buffer, and flushStaging passes that buffer to
 * the stream. The order is construct, open, any number of puts, then close, which pads and flushes
 * the rest.
 */
#include "jpeg/codec/entropy/tav_qjx_jpeg_bit_ostream.h"

#include <cstdlib>
#include <cstring>

namespace {

void flushStaging(tav_qjx_JpegBitOStream *w) {
  const uint32_t n = static_cast<uint32_t>(w->writePtr - w->buffer);
  if (n == 0) return;
  // A short write is only latched here and surfaces at close; position still advances by n, so
  // reported positions stay consistent.
  if (w->stream == nullptr || w->stream->write(w->stream->self, w->buffer, n) != n) w->shortWrite = 1;
  w->position += n;
  w->writePtr = w->buffer;
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_construct_JpegBitOStream(tav_qjx_JpegBitOStream *w, tav_qjx_Environment *env) {
  if (w == nullptr) return TAV_QJX_E_ARG;
  std::memset(w, 0, sizeof(*w));
  w->freeBits = 32;
  w->env = env;
  w->buffer = static_cast<uint8_t *>(std::malloc(TAV_QJX_BIT_OBUFFER));
  if (w->buffer == nullptr) return TAV_QJX_E_NOMEM;
  w->bufferEnd = w->buffer + TAV_QJX_BIT_OBUFFER;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_destruct_JpegBitOStream(tav_qjx_JpegBitOStream *w) {
  if (w == nullptr) return TAV_QJX_E_ARG;
  std::free(w->buffer);
  w->buffer = w->writePtr = w->bufferEnd = nullptr;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegBitOStream_open(tav_qjx_JpegBitOStream *w, tav_qjx_OStream *stream) {
  if (w == nullptr || stream == nullptr) return TAV_QJX_E_ARG;
  if (w->buffer == nullptr) return TAV_QJX_E_NOMEM;
  w->stream = stream;
  w->position = stream->tell(stream->self);
  w->freeBits = 32;
  w->acc = 0;
  w->writePtr = w->buffer;
  w->shortWrite = 0;
  return TAV_QJX_OK;
}

void tav_qjx_JpegBitOStream_makeRoom(tav_qjx_JpegBitOStream *w) {
  // One emit adds at most 8 bytes: four 0xFF, each with its stuffed 0x00.
  if (w->bufferEnd - w->writePtr < 8) flushStaging(w);
}

void tav_qjx_JpegBitOStream_emit(tav_qjx_JpegBitOStream *w) {
  tav_qjx_JpegBitOStream_makeRoom(w);
  const uint32_t whole = static_cast<uint32_t>(32 - w->freeBits) >> 3;  // complete bytes, 0..4
  if (whole == 0) return;
  // Without a 0xFF among the complete bytes they go out in one store (the
  // buffer has room for 8); a byte of the complement being 0 marks a 0xFF.
  const uint32_t keep = whole == 4 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (8 * whole));
  // Bytes not yet complete are forced to 0xFF so they cannot match: with two whole bytes, acc
  // 0x12FF8000 gives x 0xED00FFFF, whose zero byte selects the stuffing loop.
  const uint32_t x = ~w->acc | ~keep;
  if (((x - 0x01010101u) & ~x & 0x80808080u) == 0) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(w->acc >> 24), static_cast<uint8_t>(w->acc >> 16),
                              static_cast<uint8_t>(w->acc >> 8), static_cast<uint8_t>(w->acc)};
    // Stores four bytes but advances by whole; later output overwrites the surplus.
    std::memcpy(w->writePtr, bytes, 4);
    w->writePtr += whole;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case.
    w->acc = whole == 4 ? 0u : w->acc << (8 * whole);
    w->freeBits += static_cast<int32_t>(8 * whole);
    return;
  }
  while (w->freeBits <= 24) {
    const uint8_t b = static_cast<uint8_t>(w->acc >> 24);
    *w->writePtr++ = b;
    if (b == 0xFF) *w->writePtr++ = 0x00;
    w->acc <<= 8;
    w->freeBits += 8;
  }
}

uint32_t tav_qjx_JpegBitOStream_pos(tav_qjx_JpegBitOStream *w) {
  tav_qjx_JpegBitOStream_emit(w);
  return (w->position + static_cast<uint32_t>(w->writePtr - w->buffer)) * 8u +
         static_cast<uint32_t>(32 - w->freeBits);
}

tav_qjx_Status tav_qjx_JpegBitOStream_close(tav_qjx_JpegBitOStream *w) {
  if (w == nullptr) return TAV_QJX_E_ARG;
  // writePtr is null until open has succeeded.
  if (w->buffer == nullptr || w->writePtr == nullptr) return TAV_QJX_E_STATE;
  const int32_t pad = w->freeBits & 7;
  const int32_t whole = w->freeBits & ~7;
  // With freeBits 13, pad is 5 and whole is 8, so bits 8 to 12 become 1 and three bytes go out. An
  // empty accumulator gives whole 32 and is skipped.
  if (whole < 32) w->acc |= ((1u << pad) - 1u) << whole;
  w->freeBits = whole;
  tav_qjx_JpegBitOStream_emit(w);
  flushStaging(w);
  return w->shortWrite ? TAV_QJX_E_DATA : TAV_QJX_OK;
}

}  // extern "C"
