#include "jpeg/codec/entropy/tav_qjx_jpeg_bit_istream.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t readWindow(tav_qjx_JpegBitIStream *r) {
  const uint32_t got = r->stream != nullptr ? r->stream->read(r->stream->self, r->window, TAV_QJX_BIT_WINDOW) : 0;
  const uint32_t n = got > TAV_QJX_BIT_WINDOW ? TAV_QJX_BIT_WINDOW : got;
  r->windowEnd = r->window + n;
  if (n == 0) r->endOfData = 1;
  return n;
}

// Stream byte q: from the window when it holds it, else read from the stream,
// which is left where it stood.
uint8_t byteAt(tav_qjx_JpegBitIStream *r, uint32_t q) {
  const uint32_t length = static_cast<uint32_t>(r->windowEnd - r->window);
  if (q >= r->windowPos && q - r->windowPos < length) return r->window[q - r->windowPos];
  tav_qjx_IStream *s = r->stream;
  if (s == nullptr) return 0;
  const uint32_t here = s->tell(s->self);
  uint8_t b = 0;
  s->seek(s->self, q);
  if (s->read(s->self, &b, 1) != 1) b = 0;
  s->seek(s->self, here);
  return b;
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_construct_JpegBitIStream(tav_qjx_JpegBitIStream *r, tav_qjx_Environment *env) {
  if (r == nullptr) return TAV_QJX_E_ARG;
  std::memset(r, 0, sizeof(*r));
  r->env = env;
  r->exclusive = 1;
  r->window = static_cast<uint8_t *>(std::calloc(TAV_QJX_BIT_WINDOW, 1));
  r->cursor = r->windowEnd = r->window;
  if (r->window == nullptr) {
    tav_qjx_destruct_JpegBitIStream(r);
    return TAV_QJX_E_NOMEM;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_destruct_JpegBitIStream(tav_qjx_JpegBitIStream *r) {
  if (r == nullptr) return TAV_QJX_E_ARG;
  std::free(r->window);
  r->window = nullptr;
  r->cursor = r->windowEnd = nullptr;
  r->stream = nullptr;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegBitIStream_open(tav_qjx_JpegBitIStream *r, tav_qjx_IStream *stream,
                                           uint32_t exclusive) {
  if (r == nullptr || stream == nullptr) return TAV_QJX_E_ARG;
  if (r->window == nullptr) return TAV_QJX_E_NOMEM;
  tav_qjx_JpegBitIStream_close(r);
  r->stream = stream;
  r->windowPos = stream->tell(stream->self);
  r->startPos = r->windowPos;
  r->exclusive = exclusive;
  tav_qjx_JpegBitIStream_fill(r);
  return r->endOfData ? TAV_QJX_E_DATA : TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegBitIStream_close(tav_qjx_JpegBitIStream *r) {
  if (r == nullptr) return TAV_QJX_E_ARG;
  r->stream = nullptr;
  r->windowPos = 0;
  r->bitCount = 0;
  r->acc = 0;
  r->endOfData = 0;
  r->phantomBits = 0;
  r->startPos = 0;
  r->cursor = r->windowEnd = r->window;
  return TAV_QJX_OK;
}

uint32_t tav_qjx_JpegBitIStream_refill(tav_qjx_JpegBitIStream *r) {
  const uint32_t length = static_cast<uint32_t>(r->windowEnd - r->window);
  const size_t overshoot = static_cast<size_t>(r->cursor - r->windowEnd);
  r->windowPos += length;
  r->cursor = r->window + (overshoot < TAV_QJX_BIT_WINDOW ? overshoot : 0);
  if (!r->exclusive && r->stream != nullptr) r->stream->seek(r->stream->self, r->windowPos);
  return readWindow(r);
}

uint32_t tav_qjx_JpegBitIStream_pos(tav_qjx_JpegBitIStream *r) {
  tav_qjx_JpegBitIStream_fill(r);
  // Bytes fetched past the end of the data hold no stream bytes: they are the
  // low end of the accumulator. Once bits of them are consumed the position
  // lies past the end.
  const int32_t phantom = r->endOfData ? r->phantomBits : 0;
  if (r->endOfData && r->bitCount <= phantom)
    return r->windowPos * 8u + static_cast<uint32_t>(phantom - r->bitCount);
  const int32_t bits = r->bitCount - phantom;
  // The stream position after the last byte taken: at the end of the data the
  // window has moved past it.
  uint32_t p = r->endOfData ? r->windowPos : r->windowPos + static_cast<uint32_t>(r->cursor - r->window);
  // Walk back over the data bytes held, newest first. A data byte 0xFF took
  // the fill bytes 0xFF after it and then one byte that is not 0xFF (missing
  // only where the data ended), so its run of 0xFF bytes ends there.
  int32_t v = 0;
  for (; v < bits; v += 8) {
    const uint32_t b = static_cast<uint32_t>(r->acc >> (phantom + v)) & 0xFFu;
    if (b != 0xFFu) {
      p -= 1;
      continue;
    }
    if (p > r->startPos && byteAt(r, p - 1) != 0xFF) p -= 1;
    while (p > r->startPos && byteAt(r, p - 1) == 0xFF) p -= 1;
  }
  return p * 8u + static_cast<uint32_t>(v - bits);
}

tav_qjx_Status tav_qjx_JpegBitIStream_setPos(tav_qjx_JpegBitIStream *r, uint32_t bitPos) {
  if (r == nullptr || r->stream == nullptr || r->window == nullptr) return TAV_QJX_OK;
  const uint32_t byte = bitPos / 8;
  const uint32_t length = static_cast<uint32_t>(r->windowEnd - r->window);
  r->endOfData = 0;
  r->phantomBits = 0;
  r->startPos = byte;
  if (byte >= r->windowPos && byte - r->windowPos < length) {
    r->cursor = r->window + (byte - r->windowPos);
  } else if (byte < r->windowPos || byte - r->windowPos >= length + TAV_QJX_BIT_WINDOW) {
    r->stream->seek(r->stream->self, byte);
    r->windowPos = byte;
    readWindow(r);
    r->cursor = r->window;
  } else {
    const uint32_t oldPos = r->windowPos;
    r->cursor = r->windowEnd;
    tav_qjx_JpegBitIStream_refill(r);
    r->cursor = r->window + (byte - oldPos - length);  // below 4096: inside the buffer
  }
  r->bitCount = 0;
  r->acc = 0;
  tav_qjx_JpegBitIStream_fill(r);
  r->bitCount -= static_cast<int32_t>(bitPos & 7u);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegBitIStream_setPosAligned(tav_qjx_JpegBitIStream *r, uint32_t bitPos, uint32_t begin) {
  if (r == nullptr || r->stream == nullptr || r->window == nullptr) return TAV_QJX_OK;
  const uint32_t byte = bitPos / 8;
  if (byte < begin) return tav_qjx_JpegBitIStream_setPos(r, bitPos);
  // The window of the reader that read on from begin holding the position;
  // read again unless it is the one held.
  const uint32_t base = begin + (byte - begin) / TAV_QJX_BIT_WINDOW * TAV_QJX_BIT_WINDOW;
  const bool held = r->windowPos == base && r->windowEnd > r->window && !r->endOfData && r->exclusive == 0;
  r->endOfData = 0;
  r->phantomBits = 0;
  if (!held) {
    r->stream->seek(r->stream->self, base);
    r->windowPos = base;
    readWindow(r);
  }
  const size_t offset = byte - base, length = static_cast<size_t>(r->windowEnd - r->window);
  if (offset > length) return tav_qjx_JpegBitIStream_setPos(r, bitPos);  // past the data
  r->cursor = r->window + offset;
  r->startPos = begin;
  r->bitCount = 0;
  r->acc = 0;
  tav_qjx_JpegBitIStream_fill(r);
  r->bitCount -= static_cast<int32_t>(bitPos & 7u);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegBitIStream_copy(tav_qjx_JpegBitIStream *dst, const tav_qjx_JpegBitIStream *src) {
  if (dst == nullptr || src == nullptr) return TAV_QJX_E_ARG;
  if (dst == src) return TAV_QJX_OK;
  if (dst->window == nullptr || src->window == nullptr) return TAV_QJX_E_ARG;
  dst->windowPos = src->windowPos;
  dst->bitCount = src->bitCount;
  dst->acc = src->acc;
  dst->exclusive = src->exclusive;
  dst->endOfData = src->endOfData;
  dst->phantomBits = src->phantomBits;
  dst->startPos = src->startPos;
  const size_t length = static_cast<size_t>(src->windowEnd - src->window);
  std::memcpy(dst->window, src->window, length);
  dst->cursor = dst->window + (src->cursor - src->window);
  dst->windowEnd = dst->window + length;
  return TAV_QJX_OK;
}

}  // extern "C"
