// Bit reader over the entropy-coded data of one scan. It keeps its own
// 4096-byte window of an input stream, so that several readers can stand at
// different places of one stream; a shared reader seeks the stream to its
// window before every refill. Each 0xFF delivers one data byte 0xFF and the
// byte after it is skipped (a stuffed 0x00 or a marker code); fill bytes 0xFF
// in front of a marker are skipped with it. Positions are reported and
// restored to the bit.
//
// The byte fetch and bit extraction are inline so that the entropy decoders
// make no calls except to refill the window. The accumulator is 64 bits wide:
// when the next eight window bytes hold no 0xFF, six of them are taken at
// once; near a 0xFF or the window's end, bytes are fetched one at a time.
#pragma once
#include <cstdint>
#include <cstring>
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/codec/io/tav_qjx_stream.h"

extern "C" {

enum : uint32_t { TAV_QJX_BIT_WINDOW = 4096 };

typedef struct tav_qjx_JpegBitIStream {
  tav_qjx_IStream *stream;  // NULL while closed
  uint32_t windowPos;       // stream position of window[0]
  int32_t bitCount;         // valid bits in acc, from its low end; may dip below 0
  uint64_t acc;             // next unread bit is bit (bitCount - 1)
  const uint8_t *cursor;    // next byte of the window to fetch
  uint8_t *window;          // own 4096-byte buffer
  const uint8_t *windowEnd;  // one past the last valid byte
  uint32_t exclusive;       // 1: sole user of the stream; 0: seek before each refill
  tav_qjx_Environment *env;
  uint32_t endOfData;       // 1 once a refill delivered no byte (until reopened or moved)
  int32_t phantomBits;      // bits fetched past the end of data (the low end of acc)
  uint32_t startPos;        // stream byte where reading began (open, setPos)
} tav_qjx_JpegBitIStream;

tav_qjx_Status tav_qjx_construct_JpegBitIStream(tav_qjx_JpegBitIStream *r, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_JpegBitIStream(tav_qjx_JpegBitIStream *r);
// Opens at the stream's current position; 0x80000008 (still open) when the
// stream has no data there.
tav_qjx_Status tav_qjx_JpegBitIStream_open(tav_qjx_JpegBitIStream *r, tav_qjx_IStream *stream,
                                           uint32_t exclusive);
tav_qjx_Status tav_qjx_JpegBitIStream_close(tav_qjx_JpegBitIStream *r);
// Stream position in bits of the next unread bit, exact after stuffed bytes,
// fill bytes and the byte skipped after a 0xFF.
uint32_t tav_qjx_JpegBitIStream_pos(tav_qjx_JpegBitIStream *r);
tav_qjx_Status tav_qjx_JpegBitIStream_setPos(tav_qjx_JpegBitIStream *r, uint32_t bitPos);
// As setPos, for a reader that read on from where it began (begin, a
// stream position): the windows read from here lie where that reader's lay,
// 4096 bytes each from begin, so that what it delivers past the end of the
// data, the stale bytes of its last window, is the same too.
tav_qjx_Status tav_qjx_JpegBitIStream_setPosAligned(tav_qjx_JpegBitIStream *r, uint32_t bitPos, uint32_t begin);
// dst continues exactly where src stands; both open on the same stream.
tav_qjx_Status tav_qjx_JpegBitIStream_copy(tav_qjx_JpegBitIStream *dst, const tav_qjx_JpegBitIStream *src);
// Moves the window on; returns the bytes delivered (0 marks the end of data).
uint32_t tav_qjx_JpegBitIStream_refill(tav_qjx_JpegBitIStream *r);

// Fetches one data byte into the accumulator.
static inline void tav_qjx_JpegBitIStream_fetch(tav_qjx_JpegBitIStream *r) {
  while (r->cursor >= r->windowEnd) {
    if (tav_qjx_JpegBitIStream_refill(r) == 0) {
      r->cursor = r->window;  // stale window bytes; never outside the window
      if (r->phantomBits < (1 << 20)) r->phantomBits += 8;
      break;
    }
  }
  const uint8_t b = *r->cursor++;
  r->acc = (r->acc << 8) | b;
  r->bitCount += 8;
  if (b == 0xFF && !r->endOfData) {
    // Skip fill bytes 0xFF and then the byte after them.
    for (;;) {
      if (r->cursor >= r->windowEnd && tav_qjx_JpegBitIStream_refill(r) == 0) {
        r->cursor = r->window;
        break;
      }
      if (*r->cursor++ != 0xFF) break;
    }
  } else if (b == 0xFF) {
    ++r->cursor;
  }
}

// 1 when bits past the end of the data have been consumed: the reader ran
// out (bits fetched ahead past the end but not used do not count).
static inline uint32_t tav_qjx_JpegBitIStream_ranOut(const tav_qjx_JpegBitIStream *r) {
  return (r->endOfData && r->bitCount < r->phantomBits) ? 1u : 0u;
}

// Six window bytes at once into an accumulator holding at most 16 bits,
// when the eight bytes at the cursor lie before end and the six hold no
// 0xFF; 0 (nothing taken) otherwise. Works on the fields of a reader or on
// a decoder's local copy of them.
static inline uint32_t tav_qjx_JpegBitIStream_fetch6Bytes(uint64_t *acc, int32_t *bitCount, const uint8_t **cursor,
                                                          const uint8_t *end) {
  if (end - *cursor < 8) return 0;
  uint64_t w;
  std::memcpy(&w, *cursor, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w >>= 16;
#else
  w = __builtin_bswap64(w) >> 16;
#endif
  const uint64_t x = ~w & 0xFFFFFFFFFFFFull;  // a zero byte here was a 0xFF
  if (((x - 0x010101010101ull) & ~x & 0x808080808080ull) != 0) return 0;
  *acc = (*acc << 48) | w;
  *bitCount += 48;
  *cursor += 6;
  return 1;
}

static inline uint32_t tav_qjx_JpegBitIStream_fetch6(tav_qjx_JpegBitIStream *r) {
  return tav_qjx_JpegBitIStream_fetch6Bytes(&r->acc, &r->bitCount, &r->cursor, r->windowEnd);
}

// Holds at least n bits (n <= 16): below n, takes six bytes at once where
// it can, else fetches byte by byte until at least `to` (17..49).
static inline void tav_qjx_JpegBitIStream_ensureTo(tav_qjx_JpegBitIStream *r, int32_t n, int32_t to) {
  if (r->bitCount < n) {
    if (tav_qjx_JpegBitIStream_fetch6(r)) return;
    // A byte that is not 0xFF, or 0xFF with its stuffed 0x00, straight from
    // the window (what fetch does with them), on local copies that stay in
    // registers; anything else through fetch.
    uint64_t acc = r->acc;
    int32_t count = r->bitCount;
    auto c = r->cursor;
    auto end = r->windowEnd;
    while (count < to) {
      if (end - c >= 2 && (c[0] != 0xFF || c[1] == 0x00)) {
        acc = (acc << 8) | c[0];
        count += 8;
        c += c[0] == 0xFF ? 2 : 1;
      } else {
        r->acc = acc;
        r->bitCount = count;
        r->cursor = c;
        tav_qjx_JpegBitIStream_fetch(r);
        acc = r->acc;
        count = r->bitCount;
        c = r->cursor;
        end = r->windowEnd;
      }
    }
    r->acc = acc;
    r->bitCount = count;
    r->cursor = c;
  }
}

static inline void tav_qjx_JpegBitIStream_ensure(tav_qjx_JpegBitIStream *r, int32_t n) {
  tav_qjx_JpegBitIStream_ensureTo(r, n, 17);
}

static inline void tav_qjx_JpegBitIStream_fill(tav_qjx_JpegBitIStream *r) {
  tav_qjx_JpegBitIStream_ensure(r, 8);
}

// Next n bits (0 <= n <= 16) without consuming them; needs ensure(n) first.
static inline uint32_t tav_qjx_JpegBitIStream_peek(const tav_qjx_JpegBitIStream *r, int32_t n) {
  return static_cast<uint32_t>(r->acc >> (r->bitCount - n)) & ((1u << n) - 1u);
}

static inline uint32_t tav_qjx_JpegBitIStream_take(tav_qjx_JpegBitIStream *r, int32_t n) {
  tav_qjx_JpegBitIStream_ensure(r, n);
  const uint32_t v = tav_qjx_JpegBitIStream_peek(r, n);
  r->bitCount -= n;
  return v;
}

}  // extern "C"
