// Bit writer of the baseline encoder: codes are packed from the top of a
// 32-bit accumulator, completed bytes go to a 512-byte staging buffer with a
// 0x00 stuffed after every 0xFF, and the buffer is handed to the output stream
// only when fewer than 8 bytes of room remain.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/codec/io/tav_qjx_stream.h"

extern "C" {

enum : uint32_t { TAV_QJX_BIT_OBUFFER = 512 };

typedef struct tav_qjx_JpegBitOStream {
  tav_qjx_OStream *stream;
  uint32_t position;  // stream position of buffer[0]
  int32_t freeBits;   // 32 when the accumulator is empty
  uint32_t acc;
  uint8_t *buffer;
  uint8_t *writePtr;
  uint8_t *bufferEnd;
  tav_qjx_Environment *env;
  uint32_t shortWrite;  // 1 once the stream accepted fewer bytes than handed over
} tav_qjx_JpegBitOStream;

tav_qjx_Status tav_qjx_construct_JpegBitOStream(tav_qjx_JpegBitOStream *w, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_JpegBitOStream(tav_qjx_JpegBitOStream *w);
tav_qjx_Status tav_qjx_JpegBitOStream_open(tav_qjx_JpegBitOStream *w, tav_qjx_OStream *stream);
// Absolute bit position of the next bit in the output stream, stuffing counted.
uint32_t tav_qjx_JpegBitOStream_pos(tav_qjx_JpegBitOStream *w);
// Pads the last byte with 1 bits and writes everything out; 0x80000008 when
// the stream took fewer bytes than it was given since open.
tav_qjx_Status tav_qjx_JpegBitOStream_close(tav_qjx_JpegBitOStream *w);
// Completes the whole bytes held in the accumulator (and flushes the staging
// buffer first when it is nearly full).
void tav_qjx_JpegBitOStream_emit(tav_qjx_JpegBitOStream *w);
// Hands the staging buffer to the stream when fewer than 8 bytes of room
// remain, for coders that store completed bytes themselves.
void tav_qjx_JpegBitOStream_makeRoom(tav_qjx_JpegBitOStream *w);

// Puts the low n bits of code (n <= 25: emitting leaves at least 25 free bits).
static inline void tav_qjx_JpegBitOStream_put(tav_qjx_JpegBitOStream *w, uint32_t code, int32_t n) {
  if (n <= 0) return;
  if (w->freeBits < n) tav_qjx_JpegBitOStream_emit(w);
  w->acc |= (code & ((1u << n) - 1u)) << (w->freeBits - n);
  w->freeBits -= n;
}

}  // extern "C"
