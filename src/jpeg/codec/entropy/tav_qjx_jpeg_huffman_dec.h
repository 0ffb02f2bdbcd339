// Stage entropy of the JPEG codec: bit streams, Huffman tables and the scan
// decoders (baseline and progressive) that turn entropy-coded bytes into
// quantised coefficients, and the Huffman encoder doing the reverse. Builds
// on io; used by decode and encode.
//
// Huffman decoding tables and the three entropy decoders of the JPEG decoder.
//
// A table resolves codes of up to 8 bits with one lookahead entry and searches
// the lengths 9 to 16 for longer codes. Beside it, a 10-bit lookahead gives
// the symbol and length of every code of up to 10 bits and, where code and
// magnitude bits fit in the 10 bits together, the signed value as well, so
// that most coefficients cost one lookup. Each entropy decoder decodes exactly
// one 8x8 block of one scan straight from a bit reader into a coefficient
// block (column-major, through the 80-entry zig-zag table). None of them stops
// at a marker or reports an error by its result: running out of data or
// meeting a bit pattern that is no code sets the scan's fails-to-read flag.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_bit_istream.h"

extern "C" {

struct tav_qjx_JpegScanDec;

typedef struct tav_qjx_JpegHuffmanDec {
  uint32_t nextLong;     // next free long-code entry while building
  uint32_t first[16];    // by length 1..16: entry index of the first code (9..16 used)
  int32_t limit[16];     // by length 1..16: one past the last canonical code of that length
  uint32_t entries[512];  // symbol << 8 | length; 0..255 lookahead, 256..511 long codes
  tav_qjx_Environment *env;
  // By the next 10 bits: value << 16 | symbol << 8 | length << 4 | total,
  // 0 when no code of up to 10 bits is a prefix. total = code length plus
  // the magnitude bits (symbol & 15) when both fit in 10 bits, else 0; value
  // = those magnitude bits extended to a signed value (0 for a size of 0).
  uint32_t fast[1024];
  // AC coefficients that are decoded only to be dropped (past the positions
  // a reduced scale keeps) are skipped several at a time: by the next 12
  // bits, the whole symbols (codes with their magnitude bits) that fit in
  // them, up to and including an end of block: bits << 8 | eob << 7 | the
  // zig-zag positions they cover. 0 where not even one fits. Built on demand
  // (skipBuilt); init clears it.
  uint32_t skipBuilt;
  uint16_t skip[4096];
  // Codes longer than 10 bits by the next 16 bits: a 10-bit prefix that no
  // shorter code resolves may have a table of its 64 continuations
  // (longSlot: its number + 1; 0: none, the lengths are searched), entries
  // symbol << 8 | length, 0 where no code matches. The first prefixes in
  // code order get one, up to TAV_QJX_HUFFMAN_LONG_TABLES.
  uint8_t longSlot[1024];
  uint16_t longCodes[8][64];
} tav_qjx_JpegHuffmanDec;

enum : uint32_t {
  TAV_QJX_HUFFMAN_FAST_BITS = 10,
  TAV_QJX_HUFFMAN_SKIP_BITS = 12,
  TAV_QJX_HUFFMAN_LONG_TABLES = 8
};

// Fields of a skip entry.
static inline uint32_t tav_qjx_JpegHuffmanSkip_bits(uint32_t e) { return e >> 8; }
static inline uint32_t tav_qjx_JpegHuffmanSkip_eob(uint32_t e) { return (e >> 7) & 1u; }
static inline uint32_t tav_qjx_JpegHuffmanSkip_positions(uint32_t e) { return e & 127u; }

// Fields of a 10-bit lookahead entry.
static inline uint32_t tav_qjx_JpegHuffmanFast_total(uint32_t e) { return e & 15u; }
static inline uint32_t tav_qjx_JpegHuffmanFast_length(uint32_t e) { return (e >> 4) & 15u; }
static inline uint32_t tav_qjx_JpegHuffmanFast_symbol(uint32_t e) { return (e >> 8) & 0xFFu; }
static inline int32_t tav_qjx_JpegHuffmanFast_value(uint32_t e) { return static_cast<int32_t>(e) >> 16; }

// One SOS header: component ids, DC and AC table ids, spectral selection and
// successive approximation; entries beyond Ns are 0.
typedef struct tav_qjx_JpegScanHeader {
  uint32_t Ns;
  uint32_t Cs[3];
  uint32_t Td[3];
  uint32_t Ta[3];
  uint32_t Ss, Se;
  uint32_t Ah, Al;
} tav_qjx_JpegScanHeader;

tav_qjx_Status tav_qjx_construct_JpegHuffmanDec(tav_qjx_JpegHuffmanDec *t, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_JpegHuffmanDec(tav_qjx_JpegHuffmanDec *t);
// Builds the skip entries of an AC table (once; later calls do nothing).
tav_qjx_Status tav_qjx_JpegHuffmanDec_buildSkip(tav_qjx_JpegHuffmanDec *t);
// counts: the 16 code-length counts of a DHT table; symbols: its symbol bytes.
// More than 256 symbols, or more codes of some length than the code space
// leaves: 0x80000008 and an empty table (every lookup then fails).
tav_qjx_Status tav_qjx_JpegHuffmanDec_init(tav_qjx_JpegHuffmanDec *t, const uint8_t counts[16],
                                           const uint8_t *symbols);

// The entropy-decoder slot of a scan decoder. The decoders read the scan's
// spectral selection and approximation (Ss, Se, Al) from its header.
typedef tav_qjx_Status (*tav_qjx_JpegDecHuffmanFunc)(
    int16_t *block, uint32_t *failsToRead, int32_t *dcPredictor, uint32_t *eobRun,
    tav_qjx_JpegBitIStream *reader, const struct tav_qjx_JpegScanDec *scan,
    const tav_qjx_JpegHuffmanDec *dcTable, const tav_qjx_JpegHuffmanDec *acTable,
    const uint8_t *zigzag, int32_t limit);

// Sequential frames: DC and AC of one block; zig-zag positions below limit
// are stored, the rest decoded and dropped.
tav_qjx_Status tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman(
    int16_t *block, uint32_t *failsToRead, int32_t *dcPredictor, uint32_t *eobRun,
    tav_qjx_JpegBitIStream *reader, const struct tav_qjx_JpegScanDec *scan,
    const tav_qjx_JpegHuffmanDec *dcTable, const tav_qjx_JpegHuffmanDec *acTable,
    const uint8_t *zigzag, int32_t limit);
// The same for several blocks read one after another through one reader
// (an interleaved MCU): block i belongs to component[i] and takes that
// component's predictor and tables. Blocks, predictors and the failure flag
// end as with one call per block; the reader's state is kept in registers
// across the blocks.
tav_qjx_Status tav_qjx_JpegDecHuffmanFuncBaseline_decodeBlocks(
    int16_t *const *blocks, const uint8_t *component, int32_t count, uint32_t *failsToRead,
    int32_t *dcPredictors, tav_qjx_JpegBitIStream *reader, const tav_qjx_JpegHuffmanDec *const *dcTables,
    const tav_qjx_JpegHuffmanDec *const *acTables, const uint8_t *zigzag, int32_t limit);
// The same with every position stored (limit 64), in a function of its own
// whose loop tests one bound.
tav_qjx_Status tav_qjx_JpegDecHuffmanFuncBaseline_decodeFullBlocks(
    int16_t *const *blocks, const uint8_t *component, int32_t count, uint32_t *failsToRead,
    int32_t *dcPredictors, tav_qjx_JpegBitIStream *reader, const tav_qjx_JpegHuffmanDec *const *dcTables,
    const tav_qjx_JpegHuffmanDec *const *acTables, const uint8_t *zigzag);
// First scans of a progressive frame (DC or one AC band, point transform Al).
tav_qjx_Status tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeHuffman(
    int16_t *block, uint32_t *failsToRead, int32_t *dcPredictor, uint32_t *eobRun,
    tav_qjx_JpegBitIStream *reader, const struct tav_qjx_JpegScanDec *scan,
    const tav_qjx_JpegHuffmanDec *dcTable, const tav_qjx_JpegHuffmanDec *acTable,
    const uint8_t *zigzag, int32_t limit);
// Refinement scans (Ah = Al + 1); always decodes its whole band.
tav_qjx_Status tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeHuffman(
    int16_t *block, uint32_t *failsToRead, int32_t *dcPredictor, uint32_t *eobRun,
    tav_qjx_JpegBitIStream *reader, const struct tav_qjx_JpegScanDec *scan,
    const tav_qjx_JpegHuffmanDec *dcTable, const tav_qjx_JpegHuffmanDec *acTable,
    const uint8_t *zigzag, int32_t limit);
// The two progressive decoders on several blocks read one after another
// through one reader, with one predictor and one end-of-band run (a block row
// of one component in a scan): the blocks, predictor, run and failure flag end
// as with one call per block; the reader's state stays in registers.
// An interleaved DC scan of a progressive frame (first or refinement) on the
// blocks of one MCU read through one reader, block i of scan component
// component[i] with that component's predictor and DC table: blocks,
// predictors and failure flag end as with one call per block.
tav_qjx_Status tav_qjx_JpegDecHuffmanFuncProgressiveDc_decodeBlocks(
    int16_t *const *blocks, const uint8_t *component, int32_t count, uint32_t *failsToRead, int32_t *dcPredictors,
    tav_qjx_JpegBitIStream *reader, const struct tav_qjx_JpegScanDec *scan,
    const tav_qjx_JpegHuffmanDec *const *dcTables);
// The nonzero coefficients of a block (block index order) in coding order:
// bit k for the coefficient at block index zigzag[k]. The vector form and its
// portable twin.
uint64_t tav_qjx_JpegDecFunc_nonzeroMask(const int16_t *block, const uint8_t *zigzag);
uint64_t tav_qjx_JpegDecFunc_nonzeroMask_C(const int16_t *block, const uint8_t *zigzag);

typedef tav_qjx_Status (*tav_qjx_JpegDecHuffmanRowFunc)(
    int16_t *const *blocks, int32_t count, uint32_t *failsToRead, int32_t *dcPredictor, uint32_t *eobRun,
    tav_qjx_JpegBitIStream *reader, const struct tav_qjx_JpegScanDec *scan, const tav_qjx_JpegHuffmanDec *dcTable,
    const tav_qjx_JpegHuffmanDec *acTable, const uint8_t *zigzag, int32_t limit);
tav_qjx_Status tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeBlocks(
    int16_t *const *blocks, int32_t count, uint32_t *failsToRead, int32_t *dcPredictor, uint32_t *eobRun,
    tav_qjx_JpegBitIStream *reader, const struct tav_qjx_JpegScanDec *scan, const tav_qjx_JpegHuffmanDec *dcTable,
    const tav_qjx_JpegHuffmanDec *acTable, const uint8_t *zigzag, int32_t limit);
tav_qjx_Status tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeBlocks(
    int16_t *const *blocks, int32_t count, uint32_t *failsToRead, int32_t *dcPredictor, uint32_t *eobRun,
    tav_qjx_JpegBitIStream *reader, const struct tav_qjx_JpegScanDec *scan, const tav_qjx_JpegHuffmanDec *dcTable,
    const tav_qjx_JpegHuffmanDec *acTable, const uint8_t *zigzag, int32_t limit);

// Codes longer than 10 bits, given the next 16 bits: the first length from 9
// on whose canonical codes hold them wins. *len is its length, or 0 (and the
// symbol 0) when no code of up to 16 bits matches.
static inline uint32_t tav_qjx_JpegHuffmanDec_matchLong(const tav_qjx_JpegHuffmanDec *t, uint32_t bits16,
                                                        int32_t *len) {
  const int32_t c16 = static_cast<int32_t>(bits16);
  for (int32_t l = 9; l <= 16; ++l) {
    const int32_t c = c16 >> (16 - l);
    if (c < t->limit[l - 1]) {
      const int64_t index = static_cast<int64_t>(t->first[l - 1]) + c -
                            2 * static_cast<int64_t>(t->limit[l - 2]);
      if (index < 256 || index >= t->nextLong) break;
      *len = l;
      return t->entries[index] >> 8;
    }
  }
  *len = 0;
  return 0;
}

// The same through the continuation tables where the prefix has one.
static inline uint32_t tav_qjx_JpegHuffmanDec_longSymbol(const tav_qjx_JpegHuffmanDec *t, uint32_t bits16,
                                                         int32_t *len) {
  const uint32_t slot = t->longSlot[bits16 >> 6];
  if (slot != 0) {
    const uint32_t e = t->longCodes[slot - 1][bits16 & 63u];
    if (e != 0) {
      *len = static_cast<int32_t>(e & 31u);
      return e >> 8;
    }
  }
  return tav_qjx_JpegHuffmanDec_matchLong(t, bits16, len);
}

// One Huffman symbol; a pattern that is no code of up to 16 bits (or a missing
// table) sets *fail and gives symbol 0 without consuming bits.
static inline uint32_t tav_qjx_JpegHuffmanDec_decodeSymbol(tav_qjx_JpegBitIStream *rd,
                                                           const tav_qjx_JpegHuffmanDec *t,
                                                           uint32_t *fail) {
  if (t == nullptr) {
    *fail = 1;
    return 0;
  }
  tav_qjx_JpegBitIStream_ensure(rd, 16);
  const uint32_t e = t->fast[tav_qjx_JpegBitIStream_peek(rd, TAV_QJX_HUFFMAN_FAST_BITS)];
  if (tav_qjx_JpegHuffmanFast_length(e) != 0) {
    rd->bitCount -= static_cast<int32_t>(tav_qjx_JpegHuffmanFast_length(e));
    return tav_qjx_JpegHuffmanFast_symbol(e);
  }
  int32_t len;
  const uint32_t symbol = tav_qjx_JpegHuffmanDec_longSymbol(t, tav_qjx_JpegBitIStream_peek(rd, 16), &len);
  if (len == 0) *fail = 1;
  rd->bitCount -= len;
  return symbol;
}

}  // extern "C"
