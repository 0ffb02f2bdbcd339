// The three entropy decoders. Arithmetic on coefficients and predictors runs
// in unsigned 32-bit and is cut to the 16 bits of a coefficient, so damaged
// data wraps instead of overflowing.
#include <cstring>

#include "jpeg/codec/tav_qjx_jpeg_dec.h"

namespace {

using Reader = tav_qjx_JpegBitIStream;
using Table = tav_qjx_JpegHuffmanDec;

inline int16_t low16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

inline void dropBits(Reader *rd, uint32_t s) { rd->bitCount -= static_cast<int32_t>(s); }

inline int32_t clampLimit(int32_t limit) { return limit < 0 ? 0 : (limit > 64 ? 64 : limit); }

// DC difference category; categories above 16 do not exist in 8-bit data.
inline uint32_t dcCategory(Reader *rd, const Table *dc, uint32_t *fail) {
  uint32_t s = tav_qjx_JpegHuffmanDec_decodeSymbol(rd, dc, fail);
  if (s > 16) {
    *fail = 1;
    s = 0;
  }
  return s;
}

// DC difference added (shifted by al) to the predictor; the block takes it.
inline void decodeDc(int16_t *block, Reader *rd, const Table *dc, uint32_t *fail, int32_t *pred, uint32_t al) {
  const uint32_t s = dcCategory(rd, dc, fail);
  *pred = static_cast<int32_t>(static_cast<uint32_t>(*pred) +
                               (static_cast<uint32_t>(tav_qjx_JpegHuffmanDec_receiveExtend(rd, s)) << al));
  block[0] = low16(static_cast<uint32_t>(*pred));
}

inline void noteEnd(const Reader *rd, uint32_t *fail) {
  if (tav_qjx_JpegBitIStream_ranOut(rd)) *fail = 1;
}

// Correction bit of a refinement scan for a coefficient with history.
inline void refineCoefficient(Reader *rd, int16_t *c, uint32_t p) {
  if (tav_qjx_JpegBitIStream_take(rd, 1) != 0)
    *c = low16(static_cast<uint32_t>(*c) + (*c >= 0 ? p : 0u - p));
}

// AC symbols from zig-zag position k up to end: values (shifted by al) are
// added at the positions below stored, the others decoded and dropped.
// Returns r of the end-of-band symbol that stopped the band, or -1.
inline int32_t decodeAcBand(int16_t *block, Reader *rd, const Table *ac, uint32_t *fail,
                            const uint8_t *zz, int32_t k, int32_t end, int32_t stored, uint32_t al) {
  while (k < end) {
    const uint32_t rs = tav_qjx_JpegHuffmanDec_decodeSymbol(rd, ac, fail);
    const uint32_t r = rs >> 4, s = rs & 15u;
    if (s != 0) {
      k += static_cast<int32_t>(r);
      if (k < stored) {
        int16_t &c = block[zz[k]];
        c = low16(static_cast<uint32_t>(c) +
                  (static_cast<uint32_t>(tav_qjx_JpegHuffmanDec_receiveExtend(rd, s)) << al));
      } else {
        tav_qjx_JpegBitIStream_ensure(rd, static_cast<int32_t>(s));
        dropBits(rd, s);
      }
      ++k;
    } else if (r == 15) {
      k += 16;
    } else {
      return static_cast<int32_t>(r);
    }
  }
  return -1;
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman(
    int16_t *block, uint32_t *fail, int32_t *pred, uint32_t *eobRun, Reader *rd,
    const tav_qjx_JpegScanDec *scan, const Table *dc, const Table *ac, const uint8_t *zz,
    int32_t limit) {
  limit = clampLimit(limit);
  if (limit >= 64) {
    std::memset(block + 1, 0, 63 * sizeof(int16_t));
  } else {
    for (int32_t k = 1; k < limit; ++k) block[zz[k]] = 0;
  }
  decodeDc(block, rd, dc, fail, pred, 0);
  decodeAcBand(block, rd, ac, fail, zz, 1, 64, limit, 0);
  noteEnd(rd, fail);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeHuffman(
    int16_t *block, uint32_t *fail, int32_t *pred, uint32_t *eobRun, Reader *rd,
    const tav_qjx_JpegScanDec *scan, const Table *dc, const Table *ac, const uint8_t *zz,
    int32_t limit) {
  const uint32_t ss = scan->header.Ss & 63u, se = scan->header.Se & 63u, al = scan->header.Al & 15u;
  const int32_t end = static_cast<int32_t>(se) + 1;
  limit = clampLimit(limit);
  int32_t k;
  if (ss == 0) {
    std::memset(block, 0, 64 * sizeof(int16_t));
    decodeDc(block, rd, dc, fail, pred, al);
    k = 1;
  } else {
    k = static_cast<int32_t>(ss);
  }
  if (se == 0 || *eobRun > 0) {
    if (se != 0) --*eobRun;
    noteEnd(rd, fail);
    return TAV_QJX_OK;
  }
  const int32_t r = decodeAcBand(block, rd, ac, fail, zz, k, end, end < limit ? end : limit, al);
  if (r >= 0) *eobRun = (1u << r) + tav_qjx_JpegBitIStream_take(rd, r) - 1u;
  noteEnd(rd, fail);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeHuffman(
    int16_t *block, uint32_t *fail, int32_t *pred, uint32_t *eobRun, Reader *rd,
    const tav_qjx_JpegScanDec *scan, const Table *dc, const Table *ac, const uint8_t *zz,
    int32_t limit) {
  const uint32_t ss = scan->header.Ss & 63u, se = scan->header.Se & 63u, al = scan->header.Al & 15u;
  const uint32_t p = 1u << al;
  const int32_t end = static_cast<int32_t>(se) + 1;
  int32_t k = static_cast<int32_t>(ss);
  if (ss == 0) {
    const uint32_t b = tav_qjx_JpegBitIStream_take(rd, 1);
    block[0] = low16(static_cast<uint32_t>(block[0]) | (b << al));
    k = 1;
  }
  if (*eobRun == 0) {
    while (k < end) {
      const uint32_t rs = tav_qjx_JpegHuffmanDec_decodeSymbol(rd, ac, fail);
      int32_t r = static_cast<int32_t>(rs >> 4);
      const uint32_t s = rs & 15u;
      uint32_t value = 0;
      if (s != 0) {
        value = tav_qjx_JpegBitIStream_take(rd, 1) != 0 ? p : 0u - p;
      } else if (r < 15) {
        *eobRun = (1u << r) + tav_qjx_JpegBitIStream_take(rd, r);
        break;
      }
      while (k < end) {
        int16_t *c = &block[zz[k]];
        if (*c != 0) {
          refineCoefficient(rd, c, p);
        } else if (--r < 0) {
          break;
        }
        ++k;
      }
      if (s != 0 && k < end) block[zz[k]] = low16(value);  // no room left: damaged data
      ++k;
    }
  }
  if (*eobRun > 0) {
    for (; k < end; ++k) {
      int16_t *c = &block[zz[k]];
      if (*c != 0) refineCoefficient(rd, c, p);
    }
    --*eobRun;
  }
  noteEnd(rd, fail);
  return TAV_QJX_OK;
}

}  // extern "C"
