/*
 * Builds a baseline JPEG in memory from seeded random coefficients. The coefficients are drawn
 * first; the header segments then go byte by byte into one vector, while the entropy-coded scan
 * passes through the codec's bit writer into a separate buffer that is appended afterwards. The
 * Huffman tables written to the header are the same objects that code the scan, so the two agree.
 * A small byte search finds markers in the finished stream.
 */
#include "jpeg/codec/jpeg_testutil.h"

#include <random>

#include "jpeg/codec/entropy/tav_qjx_jpeg_bit_ostream.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_huffman_enc.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_zigzag.h"
#include "jpeg/codec/io/tav_qjx_ostream_memory.h"

namespace tavtest {
namespace {

struct Out {
  std::vector<uint8_t> bytes;
  void put8(int b) { bytes.push_back(static_cast<uint8_t>(b)); }
  // JPEG stores 16-bit values high byte first, so 0xFFD8 goes out as FF, D8.
  void put16(int v) {
    put8(v >> 8);
    put8(v & 255);
  }
};

}  // namespace

std::vector<uint8_t> makeBaselineJpeg(const TestFrame &f, TestCoefficients *coef) {
  const int nf = f.components;
  int hmax = 1, vmax = 1;
  // A single component is coded block by block whatever its sampling factors say, so the maxima
  // stay 1 and the MCU is one block.
  for (int c = 0; c < nf && nf > 1; ++c) {
    hmax = std::max(hmax, f.h[c]);
    vmax = std::max(vmax, f.v[c]);
  }
  // Partial MCUs round up: width 33 with hmax 2 gives (33 + 15) / 16 = 3 columns.
  const int mcuCols = (f.width + 8 * hmax - 1) / (8 * hmax);
  const int mcuRows = (f.height + 8 * vmax - 1) / (8 * vmax);
  std::mt19937 rng(f.seed);
  for (int c = 0; c < nf; ++c) {
    const int hc = nf == 1 ? 1 : f.h[c], vc = nf == 1 ? 1 : f.v[c];
    coef->blocksWide[c] = mcuCols * hc;
    coef->blocksHigh[c] = mcuRows * vc;
    coef->blocks[c].assign(static_cast<size_t>(coef->blocksWide[c]) * coef->blocksHigh[c] * 64, 0);
    for (size_t b = 0; b < coef->blocks[c].size() / 64; ++b) {
      int16_t *blk = &coef->blocks[c][b * 64];
      blk[0] = static_cast<int16_t>(static_cast<int>(rng() % 1001) - 500);
      const int nz = static_cast<int>(rng() % 24);
      for (int i = 0; i < nz; ++i) {
        // Position 0 is the DC value and is left out. Positions may repeat and values may be 0, so
        // nz is only an upper bound on the nonzero AC values.
        const int k = 1 + static_cast<int>(rng() % (rng() % 2 ? 63 : 10));
        blk[tav_qjx_JpegZigzag[k]] = static_cast<int16_t>(static_cast<int>(rng() % 401) - 200);
      }
    }
  }

  Out o;
  o.put16(0xFFD8);
  o.put16(0xFFDB);
  // Length 67 is 2 length bytes, 1 table byte and 64 steps.
  o.put16(67);
  o.put8(0);
  for (int k = 0; k < 64; ++k) o.put8(1 + k);
  o.put16(0xFFC0);
  o.put16(8 + 3 * nf);
  o.put8(8);
  o.put16(f.height);
  o.put16(f.width);
  o.put8(nf);
  for (int c = 0; c < nf; ++c) {
    o.put8(f.ids[c]);
    o.put8(f.h[c] << 4 | f.v[c]);
    o.put8(0);
  }
  tav_qjx_JpegHuffmanEnc tables[4];
  tav_qjx_Status (*start[4])(tav_qjx_JpegHuffmanEnc *) = {
      tav_qjx_JpegHuffmanEnc_startLuminanceDC, tav_qjx_JpegHuffmanEnc_startLuminanceAC,
      tav_qjx_JpegHuffmanEnc_startChrominanceDC, tav_qjx_JpegHuffmanEnc_startChrominanceAC};
  // Table class in the high nibble, table id in the low one; the order must match start[] above.
  const int tcth[4] = {0x00, 0x10, 0x01, 0x11};
  for (int i = 0; i < 4; ++i) {
    tav_qjx_construct_JpegHuffmanEnc(&tables[i], nullptr);
    tav_qjx_JpegHuffmanEnc_init(&tables[i]);
    tav_qjx_JpegHuffmanEnc_begin(&tables[i]);
    start[i](&tables[i]);
    uint8_t counts[16], symbols[256];
    tav_qjx_JpegHuffmanEnc_getHuffmanTable(&tables[i], counts, symbols);
    o.put16(0xFFC4);
    o.put16(2 + 17 + static_cast<int>(tables[i].count));
    o.put8(tcth[i]);
    for (uint8_t c : counts) o.put8(c);
    for (uint32_t k = 0; k < tables[i].count; ++k) o.put8(symbols[k]);
  }
  if (f.restart > 0) {
    o.put16(0xFFDD);
    o.put16(4);
    o.put16(f.restart);
  }
  o.put16(0xFFDA);
  o.put16(6 + 2 * nf);
  o.put8(nf);
  for (int c = 0; c < nf; ++c) {
    o.put8(f.ids[c]);
    o.put8(c == 0 ? 0x00 : 0x11);
  }
  o.put8(0);
  o.put8(63);
  o.put8(0);

  std::vector<uint8_t> scan(1u << 22);
  tav_qjx_OStreamMemory mem;
  tav_qjx_construct_OStreamMemory(&mem, nullptr);
  tav_qjx_OStreamMemory_setMemory(&mem, scan.data(), scan.data() + scan.size());
  mem.head.open(&mem, "scan");
  tav_qjx_JpegBitOStream w;
  tav_qjx_construct_JpegBitOStream(&w, nullptr);
  tav_qjx_JpegBitOStream_open(&w, &mem.head);
  int16_t pred[3] = {};
  int restarts = 0;
  for (int my = 0; my < mcuRows; ++my) {
    for (int mx = 0; mx < mcuCols; ++mx) {
      const int n = my * mcuCols + mx;
      // No marker comes before the first MCU: with restart 2 and 5 MCUs, markers precede MCUs 2
      // and 4.
      if (f.restart > 0 && n > 0 && n % f.restart == 0) {
        // Fill bytes and marker go straight to the memory stream, past the bit writer, so the
        // writer is closed before them and reopened after.
        tav_qjx_JpegBitOStream_close(&w);
        for (int i = 0; i < f.fillBytes; ++i) mem.head.write(&mem, "\xFF", 1);
        const uint8_t marker[2] = {0xFF, static_cast<uint8_t>(0xD0 + (restarts++ & 7))};
        mem.head.write(&mem, marker, 2);
        tav_qjx_JpegBitOStream_open(&w, &mem.head);
        // DC prediction starts again from 0 in each restart interval.
        pred[0] = pred[1] = pred[2] = 0;
      }
      for (int c = 0; c < nf; ++c) {
        const int hc = nf == 1 ? 1 : f.h[c], vc = nf == 1 ? 1 : f.v[c];
        for (int r = 0; r < vc; ++r)
          for (int col = 0; col < hc; ++col)
            tav_qjx_JpegEncFunc_huffmanEncBaseline(&w, &pred[c], &tables[c == 0 ? 0 : 2], &tables[c == 0 ? 1 : 3],
                                                   coef->block(c, mx * hc + col, my * vc + r), tav_qjx_JpegZigzag);
      }
    }
  }
  tav_qjx_JpegBitOStream_close(&w);
  o.bytes.insert(o.bytes.end(), scan.begin(), scan.begin() + mem.head.tell(&mem));
  for (int i = 0; i < f.fillBytes; ++i) o.put8(0xFF);
  o.put16(0xFFD9);
  tav_qjx_destruct_JpegBitOStream(&w);
  tav_qjx_destruct_OStreamMemory(&mem);
  for (auto &t : tables) tav_qjx_destruct_JpegHuffmanEnc(&t);
  return o.bytes;
}

// Compares byte pairs without reading segment lengths. To find the next occurrence, pass the
// returned offset as from.
long findMarker(const std::vector<uint8_t> &jpeg, uint8_t code, size_t from) {
  for (size_t i = from; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return static_cast<long>(i + 2);
  return -1;
}

}  // namespace tavtest
