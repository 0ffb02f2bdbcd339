// Huffman code tables of the baseline encoder and its block coder. The four
// tables are the typical tables of the JPEG standard (luminance and
// chrominance, DC and AC), built as canonical codes from per-symbol lengths.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_bit_ostream.h"

extern "C" {

typedef struct tav_qjx_JpegHuffmanEncCode {
  uint32_t code;
  uint32_t length;  // 0 = symbol not in the table
} tav_qjx_JpegHuffmanEncCode;

enum : uint32_t { TAV_QJX_HUFFENC_ENTRIES = 512 };

typedef struct tav_qjx_JpegHuffmanEnc {
  tav_qjx_JpegHuffmanEncCode *symbols;  // 512 entries, symbols 0..255 used
  tav_qjx_JpegHuffmanEncCode **sorted;  // code order
  uint32_t count;                       // symbols with a length
  uint32_t *counters;                   // 17 length counters
  tav_qjx_Environment *env;
} tav_qjx_JpegHuffmanEnc;

tav_qjx_Status tav_qjx_construct_JpegHuffmanEnc(tav_qjx_JpegHuffmanEnc *t, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_JpegHuffmanEnc(tav_qjx_JpegHuffmanEnc *t);
// Fresh blocks; 0x80000004 when one cannot be had.
tav_qjx_Status tav_qjx_JpegHuffmanEnc_init(tav_qjx_JpegHuffmanEnc *t);
tav_qjx_Status tav_qjx_JpegHuffmanEnc_begin(tav_qjx_JpegHuffmanEnc *t);
tav_qjx_Status tav_qjx_JpegHuffmanEnc_startLuminanceDC(tav_qjx_JpegHuffmanEnc *t);
tav_qjx_Status tav_qjx_JpegHuffmanEnc_startChrominanceDC(tav_qjx_JpegHuffmanEnc *t);
tav_qjx_Status tav_qjx_JpegHuffmanEnc_startLuminanceAC(tav_qjx_JpegHuffmanEnc *t);
tav_qjx_Status tav_qjx_JpegHuffmanEnc_startChrominanceAC(tav_qjx_JpegHuffmanEnc *t);
// Orders the symbols by length, ties by value; and gives them canonical codes.
tav_qjx_Status tav_qjx_JpegHuffmanEnc_sortByLength(tav_qjx_JpegHuffmanEnc *t);
tav_qjx_Status tav_qjx_JpegHuffmanEnc_assignCodes(tav_qjx_JpegHuffmanEnc *t);
// The DHT content: counts[L - 1] codes of length L, symbols in code order.
tav_qjx_Status tav_qjx_JpegHuffmanEnc_getHuffmanTable(const tav_qjx_JpegHuffmanEnc *t, uint8_t counts[16],
                                                      uint8_t *symbols);

// Codes one quantised block (block index order) with the DC difference
// against *dcPredictor, which then takes the block's DC.
tav_qjx_Status tav_qjx_JpegEncFunc_huffmanEncBaseline(tav_qjx_JpegBitOStream *w, int16_t *dcPredictor,
                                                      const tav_qjx_JpegHuffmanEnc *dc,
                                                      const tav_qjx_JpegHuffmanEnc *ac,
                                                      const int16_t *block, const uint8_t *zigzag);

// Prepares a quantised block (block index order) for coding: sizes[k] = the
// category of the coefficient at coding position k (block index zigzag[k]),
// bits[i] = the magnitude bits of block[i] (v, or the low bits of v - 1 when
// negative); returns the nonzero map with position k on bit 63 - k. The
// vector form and its portable twin.
uint64_t tav_qjx_JpegEncFunc_prepareBlock(const int16_t *block, const uint8_t *zigzag, uint8_t sizes[64],
                                         uint16_t bits[64]);
uint64_t tav_qjx_JpegEncFunc_prepareBlock_C(const int16_t *block, const uint8_t *zigzag, uint8_t sizes[64],
                                           uint16_t bits[64]);

}  // extern "C"
