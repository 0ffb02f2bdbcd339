// Fuzzes the Huffman table builder and the three entropy decoders.
// Input: [kind/limit][Ss][Se][AhAl] [16 counts + symbols] x 2 (DC, AC), then
// the entropy-coded bytes. Tables are built from untrusted counts; blocks are
// decoded until the data runs out or 512 blocks are done.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>

#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_bit_istream.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_huffman_dec.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_zigzag.h"

namespace {

// Takes one DHT-style table from the input; false when the input ends.
bool takeTable(const uint8_t *&p, const uint8_t *end, tav_qjx_JpegHuffmanDec *t) {
  if (end - p < 16) return false;
  const uint8_t *counts = p;
  p += 16;
  size_t total = 0;
  for (int i = 0; i < 16; ++i) total += counts[i];
  const size_t have = static_cast<size_t>(end - p);
  const size_t n = total < have ? total : have;
  uint8_t symbols[4096] = {};
  std::memcpy(symbols, p, n < sizeof symbols ? n : sizeof symbols);
  p += n;
  const tav_qjx_Status st = tav_qjx_JpegHuffmanDec_init(t, counts, symbols);
  if (st != 0) {
    for (uint32_t e : t->entries)
      if (e != 0) abort();  // a refused table must hold nothing
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const uint8_t *p = data + 4;
  const uint8_t *end = data + size;
  tav_qjx_JpegHuffmanDec dc, ac;
  tav_qjx_construct_JpegHuffmanDec(&dc, nullptr);
  tav_qjx_construct_JpegHuffmanDec(&ac, nullptr);
  if (!takeTable(p, end, &dc) || !takeTable(p, end, &ac)) return 0;

  tav_qjx_JpegScanDec scanDec = {};
  tav_qjx_JpegScanHeader &scan = scanDec.header;
  scan.Ns = 1;
  scan.Ss = data[1] & 63u;
  scan.Se = data[2] & 63u;
  if (scan.Se < scan.Ss) scan.Se = scan.Ss;
  scan.Ah = data[3] >> 4;
  scan.Al = data[3] & 15u;
  const int kind = data[0] % 3;
  const int32_t limits[5] = {64, 25, 5, 3, 0};
  const int32_t limit = limits[(data[0] >> 2) % 5];
  tav_qjx_JpegDecHuffmanFunc decode = kind == 0   ? tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman
                                      : kind == 1 ? tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeHuffman
                                                  : tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeHuffman;

  // The entropy data in an exactly sized heap copy, so reads past it are caught.
  const size_t n = static_cast<size_t>(end - p);
  uint8_t *copy = static_cast<uint8_t *>(malloc(n ? n : 1));
  if (n) std::memcpy(copy, p, n);
  tav_qjx_IStreamMemory mem;
  tav_qjx_construct_IStreamMemory(&mem, nullptr);
  tav_qjx_IStreamMemory_setMemory(&mem, copy, copy + n);
  tav_qjx_JpegBitIStream rd;
  if (tav_qjx_construct_JpegBitIStream(&rd, nullptr) == 0) {
    tav_qjx_JpegBitIStream_open(&rd, &mem.head, (data[0] & 0x80) ? 1u : 0u);
    int16_t *block = static_cast<int16_t *>(malloc(64 * sizeof(int16_t)));
    std::memset(block, 0, 64 * sizeof(int16_t));
    int32_t pred = 0;
    uint32_t fail = 0, eob = 0;
    for (int i = 0; i < 512 && !fail; ++i) {
      decode(block, &fail, &pred, &eob, &rd, &scanDec, &dc, &ac, tav_qjx_JpegZigzag, limit);
      if ((i & 63) == 0) tav_qjx_JpegBitIStream_setPos(&rd, tav_qjx_JpegBitIStream_pos(&rd));
    }
    free(block);
    tav_qjx_destruct_JpegBitIStream(&rd);
  }
  free(copy);
  return 0;
}
