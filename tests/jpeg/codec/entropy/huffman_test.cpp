// Bit reader and writer, Huffman tables, the entropy decoders and the
// baseline block coder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_bit_istream.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_bit_ostream.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_huffman_dec.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_huffman_enc.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_zigzag.h"
#include "jpeg/codec/io/tav_qjx_ostream_memory.h"

namespace {

// A scan decoder that carries only a header: all the entropy decoders read of it.
struct ScanDec {
  tav_qjx_JpegScanDec s{};
  explicit ScanDec(const tav_qjx_JpegScanHeader &h) { s.header = h; }
};

// A bit reader over a byte vector.
struct Reader {
  tav_qjx_IStreamMemory mem;
  tav_qjx_JpegBitIStream r;
  explicit Reader(const std::vector<uint8_t> &bytes, uint32_t at = 0) {
    tav_qjx_construct_IStreamMemory(&mem, nullptr);
    tav_qjx_IStreamMemory_setMemory(&mem, bytes.data(), bytes.data() + bytes.size());
    mem.head.seek(&mem, at);
    tav_qjx_construct_JpegBitIStream(&r, nullptr);
    status = tav_qjx_JpegBitIStream_open(&r, &mem.head, 1);
  }
  ~Reader() { tav_qjx_destruct_JpegBitIStream(&r); }
  uint32_t bits(int n) { return tav_qjx_JpegBitIStream_take(&r, n); }
  tav_qjx_Status status;
};

// A bit writer into a growing memory range.
struct Writer {
  std::vector<uint8_t> mem;
  tav_qjx_OStreamMemory out;
  tav_qjx_JpegBitOStream w;
  explicit Writer(size_t capacity, uint32_t at = 0) : mem(capacity) {
    tav_qjx_construct_OStreamMemory(&out, nullptr);
    tav_qjx_OStreamMemory_setMemory(&out, mem.data(), mem.data() + mem.size());
    out.head.open(&out, "bits");
    out.head.seek(&out, at);
    tav_qjx_construct_JpegBitOStream(&w, nullptr);
    tav_qjx_JpegBitOStream_open(&w, &out.head);
  }
  ~Writer() {
    tav_qjx_destruct_JpegBitOStream(&w);
    tav_qjx_destruct_OStreamMemory(&out);
  }
  std::vector<uint8_t> finish() {
    EXPECT_EQ(0u, tav_qjx_JpegBitOStream_close(&w));
    return std::vector<uint8_t>(mem.begin(), mem.begin() + out.head.tell(&out));
  }
};

// The four typical tables of the encoder, with their DHT content.
struct Tables {
  tav_qjx_JpegHuffmanEnc enc[4];
  tav_qjx_JpegHuffmanDec dec[4];
  uint8_t counts[4][16];
  uint8_t symbols[4][256];
  Tables() {
    tav_qjx_Status (*start[4])(tav_qjx_JpegHuffmanEnc *) = {
        tav_qjx_JpegHuffmanEnc_startLuminanceDC, tav_qjx_JpegHuffmanEnc_startChrominanceDC,
        tav_qjx_JpegHuffmanEnc_startLuminanceAC, tav_qjx_JpegHuffmanEnc_startChrominanceAC};
    for (int i = 0; i < 4; ++i) {
      tav_qjx_construct_JpegHuffmanEnc(&enc[i], nullptr);
      EXPECT_EQ(0u, tav_qjx_JpegHuffmanEnc_init(&enc[i]));
      tav_qjx_JpegHuffmanEnc_begin(&enc[i]);
      start[i](&enc[i]);
      tav_qjx_JpegHuffmanEnc_getHuffmanTable(&enc[i], counts[i], symbols[i]);
      tav_qjx_construct_JpegHuffmanDec(&dec[i], nullptr);
      EXPECT_EQ(0u, tav_qjx_JpegHuffmanDec_init(&dec[i], counts[i], symbols[i]));
    }
  }
  ~Tables() {
    for (auto &t : enc) tav_qjx_destruct_JpegHuffmanEnc(&t);
  }
};

// Bits packed one at a time, a 0x00 after every 0xFF byte; done() pads with
// ones and appends what follows a scan, for the entropy decoder cases.
struct BitBuilder {
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int n = 0;
  BitBuilder &put(uint32_t v, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc = acc << 1 | ((v >> i) & 1u);
      if (++n == 8) {
        bytes.push_back(static_cast<uint8_t>(acc));
        if (bytes.back() == 0xFF) bytes.push_back(0);
        acc = 0;
        n = 0;
      }
    }
    return *this;
  }
  uint32_t bitCount() const { return static_cast<uint32_t>(bytes.size() * 8 + n); }
  std::vector<uint8_t> done() {
    while (n != 0) put(1, 1);
    for (int i = 0; i < 8; ++i) bytes.push_back(0);
    return bytes;
  }
};

TEST(BitIStream, StuffingMarkersAndFillBytes) {
  struct Case {
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;  // data bytes delivered
  } cases[] = {
      {{0x12, 0xFF, 0x00, 0x34}, {0x12, 0xFF, 0x34}},
      {{0xFF, 0xD3, 0x56, 0x78}, {0xFF, 0x56, 0x78}},               // marker code skipped
      {{0xAB, 0xFF, 0xFF, 0xFF, 0xD0, 0x9A}, {0xAB, 0xFF, 0x9A}},   // fill bytes before a marker
      {{0xFF, 0x00, 0xFF, 0x00, 0x01}, {0xFF, 0xFF, 0x01}},
  };
  for (const Case &c : cases) {
    Reader rd(c.in);
    ASSERT_EQ(0u, rd.status);
    for (uint8_t b : c.out) EXPECT_EQ(b, rd.bits(8));
  }
  // 0xFF as the last byte of a window: the first byte of the next is skipped.
  std::vector<uint8_t> big(8192, 0x11);
  big[4095] = 0xFF;
  big[4096] = 0x00;
  big[4097] = 0x42;
  Reader rd(big, 4000);
  for (int i = 0; i < 95; ++i) ASSERT_EQ(0x11u, rd.bits(8));
  EXPECT_EQ(0xFFu, rd.bits(8));
  EXPECT_EQ(0x42u, rd.bits(8));
  EXPECT_EQ(0x11u, rd.bits(8));
  // An empty stream is reported by open; reading on stays inside the window.
  std::vector<uint8_t> none;
  Reader empty(none);
  EXPECT_EQ(0x80000008u, empty.status);
  for (int i = 0; i < 10000; ++i) empty.bits(16);
  EXPECT_EQ(1u, empty.r.endOfData);
}

// Several bytes are taken at once only where none of them is 0xFF: a 0xFF at
// any distance ahead of the reader still has the byte after it skipped.
TEST(BitIStream, WideFetchesStopAtEvery0xFF) {
  const std::vector<uint8_t> escapes[] = {{0xFF, 0x00}, {0xFF, 0xD3}, {0xFF, 0xFF, 0xFF, 0xD0}};
  for (const std::vector<uint8_t> &esc : escapes) {
    for (size_t at = 0; at < 20; ++at) {
      std::vector<uint8_t> in, out;
      for (size_t i = 0; i < 40; ++i) {
        if (i == at) {
          in.insert(in.end(), esc.begin(), esc.end());
          out.push_back(0xFF);
        }
        in.push_back(static_cast<uint8_t>(0x31 + 7 * i));
        out.push_back(static_cast<uint8_t>(0x31 + 7 * i));
      }
      Reader rd(in);
      // Taking 4 and 12 bits by turns crosses the wide fetches at every alignment.
      for (size_t i = 0; i + 1 < out.size(); i += 2) {
        ASSERT_EQ(out[i] >> 4u, rd.bits(4)) << esc.size() << " at " << at << " byte " << i;
        ASSERT_EQ(((out[i] & 15u) << 8) | out[i + 1], rd.bits(12)) << esc.size() << " at " << at << " byte " << i;
      }
    }
  }
}

TEST(BitIStream, PositionsRestoreTheSameBits) {
  std::vector<uint8_t> data(40000);
  std::mt19937 rng(11);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(rng());
    if (data[i] == 0xFF) data[++i < data.size() ? i : i - 1] = 0x00;
  }
  Reader rd(data, 100);
  EXPECT_EQ(800u, tav_qjx_JpegBitIStream_pos(&rd.r));
  struct Mark {
    uint32_t pos;
    uint32_t next;
  };
  std::vector<Mark> marks;
  while (rd.r.windowPos + static_cast<size_t>(rd.r.cursor - rd.r.window) < data.size() - 8) {
    rd.bits(static_cast<int>(rng() % 17));
    const uint32_t p = tav_qjx_JpegBitIStream_pos(&rd.r);
    const uint32_t next = rd.bits(16) << 16 | rd.bits(16);
    marks.push_back({p, next});
  }
  ASSERT_GT(marks.size(), 5000u);
  // Restore in an order that jumps before, inside, just past and far past the window.
  Reader other(data);
  std::shuffle(marks.begin(), marks.end(), rng);
  for (size_t i = 0; i < marks.size(); i += 7) {
    ASSERT_EQ(0u, tav_qjx_JpegBitIStream_setPos(&other.r, marks[i].pos));
    ASSERT_EQ(marks[i].pos, tav_qjx_JpegBitIStream_pos(&other.r));
    ASSERT_EQ(marks[i].next, other.bits(16) << 16 | other.bits(16)) << "at bit " << marks[i].pos;
  }
  // Sequential step into the next window.
  Reader seq(data);
  seq.bits(8);
  const Mark &m = *std::find_if(marks.begin(), marks.end(), [](const Mark &k) {
    return k.pos / 8 >= 4096 + 10 && k.pos / 8 < 8000;
  });
  ASSERT_EQ(0u, tav_qjx_JpegBitIStream_setPos(&seq.r, m.pos));
  EXPECT_EQ(m.next, seq.bits(16) << 16 | seq.bits(16));
}

TEST(BitIStream, CopyNearTheEndContinuesIdentically) {
  std::vector<uint8_t> data = std::vector<uint8_t>(5000, 0x5A);
  for (size_t i = 0; i < data.size(); i += 97) data[i] = static_cast<uint8_t>(i);
  // Shared readers on one stream, as the scan decoders use them.
  tav_qjx_IStreamMemory mem;
  tav_qjx_construct_IStreamMemory(&mem, nullptr);
  tav_qjx_IStreamMemory_setMemory(&mem, data.data(), data.data() + data.size());
  tav_qjx_JpegBitIStream a, b;
  tav_qjx_construct_JpegBitIStream(&a, nullptr);
  tav_qjx_construct_JpegBitIStream(&b, nullptr);
  mem.head.seek(&mem, 4000);
  ASSERT_EQ(0u, tav_qjx_JpegBitIStream_open(&a, &mem.head, 0));
  mem.head.seek(&mem, 0);
  ASSERT_EQ(0u, tav_qjx_JpegBitIStream_open(&b, &mem.head, 0));
  for (int i = 0; i < 37; ++i) tav_qjx_JpegBitIStream_take(&a, 3);
  EXPECT_LT(a.windowEnd - a.window, 4096);
  EXPECT_EQ(0x80000001u, tav_qjx_JpegBitIStream_copy(&b, nullptr));
  ASSERT_EQ(0u, tav_qjx_JpegBitIStream_copy(&b, &a));
  EXPECT_EQ(tav_qjx_JpegBitIStream_pos(&a), tav_qjx_JpegBitIStream_pos(&b));
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(tav_qjx_JpegBitIStream_take(&a, 13), tav_qjx_JpegBitIStream_take(&b, 13));
    ASSERT_EQ(a.windowPos, b.windowPos);
  }
  EXPECT_EQ(1u, b.endOfData);
  tav_qjx_destruct_JpegBitIStream(&a);
  tav_qjx_destruct_JpegBitIStream(&b);
}

// The canonical table-building example: the typical luminance DC table.
TEST(HuffmanDec, BuildsTheLuminanceDcTable) {
  const uint8_t counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t symbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  tav_qjx_JpegHuffmanDec t;
  tav_qjx_construct_JpegHuffmanDec(&t, nullptr);
  ASSERT_EQ(0u, tav_qjx_JpegHuffmanDec_init(&t, counts, symbols));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(2u, t.entries[i]);
  for (int i = 64; i < 96; ++i) ASSERT_EQ(259u, t.entries[i]);
  EXPECT_EQ(0u, t.entries[255]);
  EXPECT_EQ(255, t.limit[7]);
  EXPECT_EQ(511, t.limit[8]);
  EXPECT_EQ(256u, t.first[8]);
  EXPECT_EQ((11u << 8) | 9u, t.entries[256]);
  // The 10-bit lookahead: value << 16 | symbol << 8 | length << 4 | (length + size).
  EXPECT_EQ(0x00000022u, t.fast[0]);
  EXPECT_EQ(0x00000022u, t.fast[255]);
  EXPECT_EQ(0xFFFF0134u, t.fast[256]);  // 010 0: symbol 1, magnitude -1
  EXPECT_EQ(0x00010134u, t.fast[320]);  // 010 1: +1
  EXPECT_EQ(0xFFF90336u, t.fast[512]);  // 100 000: symbol 3, -7
  EXPECT_EQ(0x00070336u, t.fast[624]);  // 100 111: +7
  EXPECT_EQ(0xFFC1064Au, t.fast[896]);  // 1110 000000: symbol 6, -63, ten bits in all
  EXPECT_EQ(0x003F064Au, t.fast[959]);  // 1110 111111: +63
  EXPECT_EQ(0x00000750u, t.fast[960]);  // 11110: symbol 7, whose 7 bits do not fit
  EXPECT_EQ(0x00000A80u, t.fast[1016]);  // 11111110: symbol 10
  EXPECT_EQ(0x00000B90u, t.fast[1020]);  // 111111110: symbol 11 of 9 bits
  EXPECT_EQ(0u, t.fast[1023]);
  // 111111110 decodes through the long-code entry; 16 ones are no code.
  Reader rd({0xFF, 0x00, 0x7F, 0xFF, 0x00, 0xFF, 0x00});
  uint32_t fail = 0;
  EXPECT_EQ(11u, tav_qjx_JpegHuffmanDec_decodeSymbol(&rd.r, &t, &fail));
  EXPECT_EQ(0u, fail);
  rd.bits(7);
  EXPECT_EQ(0u, tav_qjx_JpegHuffmanDec_decodeSymbol(&rd.r, &t, &fail));
  EXPECT_EQ(1u, fail);
  EXPECT_EQ(0xFFFFu, rd.bits(16)) << "nothing consumed";
}

// Hostile code lengths are refused and leave an empty table behind.
TEST(HuffmanDec, RefusesHostileTables) {
  std::vector<uint8_t> symbols(300, 7);
  struct Case {
    const char *what;
    uint8_t counts[16];
  } cases[] = {
      {"three 1-bit codes", {3}},
      {"lookahead over-subscribed at 8 bits", {0, 0, 0, 0, 0, 0, 2, 255}},
      {"long codes over-subscribed", {0, 0, 0, 0, 0, 0, 0, 128, 200}},
      {"over-subscribed only at 16 bits", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"more than 256 symbols", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, }},
  };
  cases[4].counts[14] = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tav_qjx_JpegHuffmanDec t;
    tav_qjx_construct_JpegHuffmanDec(&t, nullptr);
    std::memset(&t, 0xCD, sizeof t);  // the build must clear everything it leaves
    EXPECT_EQ(0x80000008u, tav_qjx_JpegHuffmanDec_init(&t, c.counts, symbols.data()));
    for (uint32_t e : t.entries) ASSERT_EQ(0u, e);
    Reader rd({0x12, 0x34, 0x56});
    uint32_t fail = 0;
    EXPECT_EQ(0u, tav_qjx_JpegHuffmanDec_decodeSymbol(&rd.r, &t, &fail));
    EXPECT_EQ(1u, fail);
  }
  // A complete code space is fine: two 1-bit codes.
  const uint8_t full[16] = {2};
  const uint8_t two[2] = {5, 9};
  tav_qjx_JpegHuffmanDec t;
  tav_qjx_construct_JpegHuffmanDec(&t, nullptr);
  EXPECT_EQ(0u, tav_qjx_JpegHuffmanDec_init(&t, full, two));
  EXPECT_EQ((9u << 8) | 1u, t.entries[255]);
}

// A million symbols per typical table (with magnitude bits between them)
// come back identically, and writer and reader agree on every position.
TEST(HuffmanRoundTrip, MillionSymbolsPerTable) {
  Tables tables;
  for (int ti = 0; ti < 4; ++ti) {
    SCOPED_TRACE(ti);
    const int n = 1000000;
    const uint32_t count = tables.enc[ti].count;
    std::mt19937 rng(ti + 1);
    std::vector<uint8_t> syms(n), extra(n);
    std::vector<uint16_t> extraBits(n);
    for (int i = 0; i < n; ++i) {
      syms[i] = tables.symbols[ti][rng() % count];
      extra[i] = static_cast<uint8_t>(rng() % 16);
      extraBits[i] = static_cast<uint16_t>(rng());
    }
    Writer wr(4u << 20, 3);
    std::vector<uint32_t> positions;
    for (int i = 0; i < n; ++i) {
      if (i % 1000 == 0) positions.push_back(tav_qjx_JpegBitOStream_pos(&wr.w));
      const tav_qjx_JpegHuffmanEncCode &c = tables.enc[ti].symbols[syms[i]];
      tav_qjx_JpegBitOStream_put(&wr.w, c.code, static_cast<int32_t>(c.length));
      tav_qjx_JpegBitOStream_put(&wr.w, extraBits[i], extra[i]);
    }
    const std::vector<uint8_t> bytes = wr.finish();
    ASSERT_EQ(24u, positions[0]);
    Reader rd(bytes, 3);
    uint32_t fail = 0;
    for (int i = 0; i < n; ++i) {
      if (i % 1000 == 0) {
        ASSERT_EQ(positions[i / 1000], tav_qjx_JpegBitIStream_pos(&rd.r)) << i;
      }
      ASSERT_EQ(syms[i], tav_qjx_JpegHuffmanDec_decodeSymbol(&rd.r, &tables.dec[ti], &fail)) << i;
      ASSERT_EQ(extraBits[i] & ((1u << extra[i]) - 1u), tav_qjx_JpegBitIStream_take(&rd.r, extra[i]));
    }
    EXPECT_EQ(0u, fail);
  }
}

TEST(BitOStream, StuffingPaddingAndPosition) {
  Writer wr(64, 5);
  EXPECT_EQ(40u, tav_qjx_JpegBitOStream_pos(&wr.w));
  tav_qjx_JpegBitOStream_put(&wr.w, 0xFF, 8);     // a whole 0xFF byte
  tav_qjx_JpegBitOStream_put(&wr.w, 0x3, 2);
  EXPECT_EQ(40u + 16 + 2, tav_qjx_JpegBitOStream_pos(&wr.w)) << "stuffed byte counted";
  tav_qjx_JpegBitOStream_put(&wr.w, 0x3F, 6);     // completes another 0xFF
  tav_qjx_JpegBitOStream_put(&wr.w, 0x1, 1);      // 1 bit, padded with ones -> 0xFF again
  const std::vector<uint8_t> out = wr.finish();
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}), out);
}

// Encode blocks of the given coefficients; returns the stream bytes.
std::vector<uint8_t> encodeBlocks(Tables &t, const std::vector<std::vector<int16_t>> &blocks) {
  Writer wr(1 << 20);
  int16_t pred = 0;
  for (const auto &b : blocks)
    tav_qjx_JpegEncFunc_huffmanEncBaseline(&wr.w, &pred, &t.enc[0], &t.enc[2], b.data(), tav_qjx_JpegZigzag);
  return wr.finish();
}

std::vector<int16_t> blockWith(std::initializer_list<std::pair<int, int16_t>> zzValues) {
  std::vector<int16_t> b(64, 0);
  for (auto [k, v] : zzValues) b[tav_qjx_JpegZigzag[k]] = v;
  return b;
}

TEST(HuffmanEnc, BlockCodingCases) {
  Tables t;
  // Zero block: DC category 0 (00) and EOB (1010), padded with ones.
  EXPECT_EQ((std::vector<uint8_t>{0x2B}), encodeBlocks(t, {blockWith({})}));
  // -1: category 1 (010) and bit 0; -3: category 2 (011) and bits 00.
  EXPECT_EQ((std::vector<uint8_t>{0x4A}), encodeBlocks(t, {blockWith({{0, -1}})}));
  EXPECT_EQ((std::vector<uint8_t>{0x65, 0x7F}), encodeBlocks(t, {blockWith({{0, -3}})}));
  // Last coefficient at position 63: no EOB after it. AC 1 at position 63
  // after 62 zeros: 3 ZRL (11111111001) then symbol 0xE1 (16 bits), bit 1.
  const std::vector<uint8_t> last = encodeBlocks(t, {blockWith({{63, 1}})});
  Reader rd(last);
  EXPECT_EQ(0u, rd.bits(2));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0x7F9u, rd.bits(11));
  EXPECT_EQ(16u, t.enc[2].symbols[0xE1].length);
  EXPECT_EQ(t.enc[2].symbols[0xE1].code, rd.bits(16));
  EXPECT_EQ(1u, rd.bits(1));
  EXPECT_EQ(0xFu, rd.bits(4)) << "padding only, no EOB";
  // 32 zeros then a coefficient: two ZRL codes; trailing zero runs: one EOB.
  const std::vector<uint8_t> zrl = encodeBlocks(t, {blockWith({{33, 1}})});
  Reader r2(zrl);
  EXPECT_EQ(0u, r2.bits(2));
  EXPECT_EQ(0x7F9u, r2.bits(11));
  EXPECT_EQ(0x7F9u, r2.bits(11));
  EXPECT_EQ(0u, r2.bits(2)) << "0x01: 00";
  EXPECT_EQ(1u, r2.bits(1));
  EXPECT_EQ(0xAu, r2.bits(4)) << "EOB";
}

// Encoder output decodes back with the baseline decoder, block for block.
TEST(HuffmanRoundTrip, BaselineBlocksEncodeAndDecode) {
  Tables t;
  std::mt19937 rng(5);
  std::vector<std::vector<int16_t>> blocks(3000, std::vector<int16_t>(64, 0));
  for (auto &b : blocks) {
    b[0] = static_cast<int16_t>(static_cast<int>(rng() % 2047) - 1023);  // DC differences up to category 11
    const int nz = static_cast<int>(rng() % 64);
    for (int i = 0; i < nz; ++i) {
      const int mag = static_cast<int>(rng() % 10);
      b[tav_qjx_JpegZigzag[1 + rng() % 63]] =
          static_cast<int16_t>((rng() & 1 ? 1 : -1) * static_cast<int>((1u << mag) + rng() % (1u << mag)) / 2 | 1);
    }
  }
  std::vector<uint8_t> bytes = encodeBlocks(t, blocks);
  bytes.insert(bytes.end(), {0xFF, 0xD9, 0, 0, 0});  // what follows a scan in a file
  Reader rd(bytes);
  int32_t pred = 0;
  uint32_t fail = 0, eob = 0;
  ScanDec scan(tav_qjx_JpegScanHeader{});
  scan.s.header.Se = 63;
  for (size_t i = 0; i < blocks.size(); ++i) {
    int16_t out[64];
    std::memset(out, 0x55, sizeof out);
    tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman(out, &fail, &pred, &eob, &rd.r, &scan.s, &t.dec[0],
                                                     &t.dec[2], tav_qjx_JpegZigzag, 64);
    ASSERT_EQ(0, std::memcmp(out, blocks[i].data(), sizeof out)) << "block " << i;
  }
  EXPECT_EQ(0u, fail);
}

// Dropped AC coefficients skipped several symbols a step give what one symbol
// at a time gives: the kept positions, the predictor and the bits consumed,
// for every kept-position limit and for blocks that end without an end of
// block (up to position 63) or with one.
TEST(HuffmanRoundTrip, SkippedCoefficientsMatchSymbolBySymbol) {
  Tables t;
  std::mt19937 rng(9);
  std::vector<std::vector<int16_t>> blocks(4000, std::vector<int16_t>(64, 0));
  for (auto &b : blocks) {
    b[0] = static_cast<int16_t>(static_cast<int>(rng() % 255) - 127);
    const int kind = static_cast<int>(rng() % 4);
    const int nz = kind == 0 ? 63 : static_cast<int>(rng() % 24);
    for (int i = 0; i < nz; ++i) {
      const int pos = kind == 0 ? 1 + i : 1 + static_cast<int>(rng() % 63);
      b[tav_qjx_JpegZigzag[pos]] = static_cast<int16_t>((rng() & 1 ? 1 : -1) * (1 + static_cast<int>(rng() % 3)));
    }
  }
  std::vector<uint8_t> bytes = encodeBlocks(t, blocks);
  bytes.insert(bytes.end(), {0xFF, 0xD9, 0, 0, 0});
  ScanDec scan(tav_qjx_JpegScanHeader{});
  scan.s.header.Se = 63;
  tav_qjx_JpegHuffmanDec plain = t.dec[2];
  tav_qjx_JpegHuffmanDec skipping = t.dec[2];
  ASSERT_EQ(0u, tav_qjx_JpegHuffmanDec_buildSkip(&skipping));
  // The luminance AC table: 00 is size 1 at run 0, 1010 the end of block.
  EXPECT_EQ(12u << 8 | 4u, skipping.skip[0]) << "four 3-bit coefficients";
  EXPECT_EQ(4u << 8 | 1u << 7, skipping.skip[0xA00]) << "an end of block alone";
  EXPECT_EQ(7u << 8 | 1u << 7 | 1u, skipping.skip[0x14 << 4]) << "a coefficient, then the end of block";
  for (int32_t limit : {1, 3, 5, 25}) {
    SCOPED_TRACE(limit);
    Reader a(bytes), b(bytes);
    int32_t pa = 0, pb = 0;
    uint32_t fa = 0, fb = 0, ea = 0, eb = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
      int16_t oa[64], ob[64];
      std::memset(oa, 0x55, sizeof oa);
      std::memset(ob, 0x55, sizeof ob);
      tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman(oa, &fa, &pa, &ea, &a.r, &scan.s, &t.dec[0], &plain,
                                                       tav_qjx_JpegZigzag, limit);
      tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman(ob, &fb, &pb, &eb, &b.r, &scan.s, &t.dec[0], &skipping,
                                                       tav_qjx_JpegZigzag, limit);
      ASSERT_EQ(0, std::memcmp(oa, ob, sizeof oa)) << "block " << i;
      ASSERT_EQ(pa, pb);
      ASSERT_EQ(tav_qjx_JpegBitIStream_pos(&a.r), tav_qjx_JpegBitIStream_pos(&b.r)) << "block " << i;
    }
    EXPECT_EQ(0u, fa);
    EXPECT_EQ(0u, fb);
  }
}

// The continuation tables give, for every 16-bit pattern whose 10-bit prefix
// has one, what the length search gives: tables with long codes spread over
// more prefixes than get a table, bunched into few, and an incomplete one.
TEST(HuffmanTables, ContinuationTablesMatchTheLengthSearch) {
  const uint8_t cases[][16] = {{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 20, 20, 20, 30, 30, 33},
                               {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
                               {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 2, 4, 4, 5}};
  for (const auto &counts : cases) {
    std::vector<uint8_t> symbols(256);
    for (size_t i = 0; i < symbols.size(); ++i) symbols[i] = static_cast<uint8_t>(i * 7 + 3);
    tav_qjx_JpegHuffmanDec t;
    tav_qjx_construct_JpegHuffmanDec(&t, nullptr);
    ASSERT_EQ(0u, tav_qjx_JpegHuffmanDec_init(&t, counts, symbols.data()));
    uint32_t slots = 0;
    for (uint32_t bits = 0; bits < 65536; ++bits) {
      if (t.longSlot[bits >> 6] == 0) continue;
      ++slots;
      int32_t a = -1, b = -1;
      const uint32_t sa = tav_qjx_JpegHuffmanDec_longSymbol(&t, bits, &a);
      const uint32_t sb = tav_qjx_JpegHuffmanDec_matchLong(&t, bits, &b);
      ASSERT_EQ(a, b) << "pattern " << bits;
      ASSERT_EQ(sa, sb) << "pattern " << bits;
    }
    EXPECT_GT(slots, 0u);
  }
}

// An AC table whose codes past 10 bits start with more distinct 10-bit
// prefixes than get a continuation table, so that long codes decode both
// through those tables and through the length search. Blocks are written bit
// by bit with the canonical codes (assigned here in code-length order) and
// decode, at every kept-position limit, to their coefficients, every bit
// read.
TEST(HuffmanRoundTrip, LongCodesThroughTablesAndSearch) {
  // 9 codes of 2..10 bits, then 153 codes of 11..16 bits: every run/size
  // symbol with sizes 1..10, the end of block and the run of sixteen zeros.
  const uint8_t counts[16] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 20, 20, 20, 30, 30, 33};
  std::vector<uint8_t> symbols;
  for (int s = 1; s <= 10; ++s)
    for (int r = 0; r < 16; ++r) symbols.push_back(static_cast<uint8_t>(r << 4 | s));
  symbols.push_back(0x00);
  symbols.push_back(0xF0);
  std::mt19937 rng(23);
  std::shuffle(symbols.begin(), symbols.end(), rng);
  ASSERT_EQ(162u, symbols.size());
  uint32_t code[256] = {}, length[256] = {};
  for (uint32_t len = 1, c = 0, next = 0; len <= 16; ++len, c <<= 1)
    for (uint32_t i = 0; i < counts[len - 1]; ++i, ++c, ++next) {
      code[symbols[next]] = c;
      length[symbols[next]] = len;
    }
  tav_qjx_JpegHuffmanDec ac;
  tav_qjx_construct_JpegHuffmanDec(&ac, nullptr);
  ASSERT_EQ(0u, tav_qjx_JpegHuffmanDec_init(&ac, counts, symbols.data()));
  uint32_t prefixes = 0, withTable = 0;
  for (uint32_t p = 0; p < 1024; ++p) {
    bool starts = false;
    for (uint8_t sym : symbols) starts |= length[sym] > 10 && (code[sym] >> (length[sym] - 10)) == p;
    prefixes += starts;
    withTable += ac.longSlot[p] != 0;
  }
  ASSERT_GT(prefixes, withTable);
  ASSERT_GT(withTable, 0u);
  Tables t;  // the typical DC table

  std::vector<std::vector<int16_t>> blocks(3000, std::vector<int16_t>(64, 0));
  BitBuilder bits;
  int32_t pred = 0;
  for (auto &b : blocks) {
    const int32_t dc = static_cast<int32_t>(rng() % 255) - 127;
    b[0] = static_cast<int16_t>(pred + dc);
    pred += dc;
    const uint32_t cat = dc == 0 ? 0 : 32 - static_cast<uint32_t>(__builtin_clz(static_cast<uint32_t>(std::abs(dc))));
    const tav_qjx_JpegHuffmanEncCode &dcCode = t.enc[0].symbols[cat];
    bits.put(dcCode.code, static_cast<int>(dcCode.length));
    bits.put(static_cast<uint32_t>(dc < 0 ? dc - 1 : dc), static_cast<int>(cat));
    for (int k = 1; k < 64;) {
      const uint32_t pick = rng() % 20;
      uint8_t sym;
      if (pick == 0) {
        sym = 0x00;  // end of block
      } else if (pick == 1 && k + 16 <= 63) {
        sym = 0xF0;
      } else {
        const int run = static_cast<int>(rng() % static_cast<uint32_t>(std::min(16, 64 - k)));
        sym = static_cast<uint8_t>(run << 4 | (1 + rng() % 10));
      }
      bits.put(code[sym], static_cast<int>(length[sym]));
      if (sym == 0x00) break;
      if (sym == 0xF0) {
        k += 16;
        continue;
      }
      const int s = sym & 15;
      const uint32_t magnitude = rng() & ((1u << s) - 1u);
      bits.put(magnitude, s);
      k += sym >> 4;
      b[tav_qjx_JpegZigzag[k]] = static_cast<int16_t>(magnitude >= (1u << (s - 1)) ? static_cast<int32_t>(magnitude)
                                                                                    : static_cast<int32_t>(magnitude) - ((1 << s) - 1));
      ++k;
    }
  }
  const uint32_t written = bits.bitCount();
  const std::vector<uint8_t> bytes = bits.done();
  ScanDec scan(tav_qjx_JpegScanHeader{});
  scan.s.header.Se = 63;
  tav_qjx_JpegHuffmanDec skipping = ac;
  ASSERT_EQ(0u, tav_qjx_JpegHuffmanDec_buildSkip(&skipping));
  for (int32_t limit : {64, 25, 5, 3}) {
    SCOPED_TRACE(limit);
    Reader rd(bytes);
    int32_t p = 0;
    uint32_t fail = 0, eob = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
      int16_t out[64];
      std::memset(out, 0, sizeof out);
      tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman(out, &fail, &p, &eob, &rd.r, &scan.s, &t.dec[0],
                                                       limit == 64 ? &ac : &skipping, tav_qjx_JpegZigzag, limit);
      for (int k = 0; k < limit; ++k)
        ASSERT_EQ(blocks[i][tav_qjx_JpegZigzag[k]], out[tav_qjx_JpegZigzag[k]]) << "block " << i << " position " << k;
    }
    EXPECT_EQ(0u, fail);
    EXPECT_EQ(written, tav_qjx_JpegBitIStream_pos(&rd.r)) << "every bit read";
  }
}

TEST(EntropyDec, BaselineLimits) {
  Tables t;
  ScanDec scan(tav_qjx_JpegScanHeader{});
  scan.s.header.Se = 63;
  // DC +5 (category 3: 100, bits 101); AC 0/2 value 3 (01 at 0x02: 01, bits 11),
  // 0/1 value -1 (00, bit 0), 0/1 value 1, 0/1 value 1, EOB.
  const std::vector<uint8_t> bits =
      BitBuilder().put(4, 3).put(5, 3).put(1, 2).put(3, 2).put(0, 2).put(0, 1).put(0, 2).put(1, 1)
          .put(0, 2).put(1, 1).put(0xA, 4).done();
  for (int32_t limit : {0, 3, 64}) {
    SCOPED_TRACE(limit);
    Reader rd(bits);
    int16_t block[64];
    for (auto &c : block) c = 77;
    int32_t pred = 10;
    uint32_t fail = 0, eob = 0;
    tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman(block, &fail, &pred, &eob, &rd.r, &scan.s, &t.dec[0],
                                                     &t.dec[2], tav_qjx_JpegZigzag, limit);
    EXPECT_EQ(15, pred);
    EXPECT_EQ(15, block[0]);
    EXPECT_EQ(limit >= 3 ? 3 : 77, block[8]);
    EXPECT_EQ(limit >= 3 ? -1 : 77, block[1]);
    EXPECT_EQ(limit == 64 ? 1 : (limit == 3 ? 77 : 77), block[2]);
    EXPECT_EQ(0u, fail);
    EXPECT_EQ(23u, tav_qjx_JpegBitIStream_pos(&rd.r)) << "same bits consumed at every limit";
  }
  // A block without AC values at limit 3: the stored positions become 0
  // instead of keeping what an earlier block left there.
  Reader rd(BitBuilder().put(0, 2).put(0xA, 4).done());
  int16_t block[64];
  for (auto &c : block) c = 77;
  int32_t pred = 4;
  uint32_t fail = 0, eob = 0;
  tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman(block, &fail, &pred, &eob, &rd.r, &scan.s, &t.dec[0], &t.dec[2],
                                                   tav_qjx_JpegZigzag, 3);
  EXPECT_EQ(4, block[0]);
  EXPECT_EQ(0, block[8]);
  EXPECT_EQ(0, block[1]);
}

// The full band's loop (every position stored) against the general one at
// limit 64, on valid blocks and on random bytes (runs carried past the last
// position, runs of 16 zeros, patterns that are no code, markers): the same
// blocks, predictors, failure flags and bit positions, call by call.
TEST(EntropyDec, FullBandEqualsTheGeneralLoop) {
  Tables t;
  std::mt19937 rng(17);
  std::vector<std::vector<int16_t>> blocks(600, std::vector<int16_t>(64, 0));
  for (auto &b : blocks) {
    b[0] = static_cast<int16_t>(static_cast<int>(rng() % 511) - 255);
    const int nz = static_cast<int>(rng() % 64);
    for (int i = 0; i < nz; ++i)
      b[tav_qjx_JpegZigzag[1 + rng() % 63]] = static_cast<int16_t>(static_cast<int>(rng() % 2047) - 1023);
  }
  std::vector<uint8_t> valid = encodeBlocks(t, blocks);
  valid.insert(valid.end(), {0xFF, 0xD9, 0, 0, 0});
  std::vector<uint8_t> noise(3000);
  for (auto &c : noise) c = static_cast<uint8_t>(rng());
  for (const std::vector<uint8_t> *bytes : {&valid, &noise}) {
    SCOPED_TRACE(bytes == &valid ? "valid" : "noise");
    Reader a(*bytes), b(*bytes);
    int32_t pa[2] = {3, -7}, pb[2] = {3, -7};
    uint32_t fa = 0, fb = 0;
    const tav_qjx_JpegHuffmanDec *dc[2] = {&t.dec[0], &t.dec[1]}, *ac[2] = {&t.dec[2], &t.dec[3]};
    // The valid blocks are all luminance; the noise goes through both tables.
    const uint8_t component[3] = {0, 0, static_cast<uint8_t>(bytes == &valid ? 0 : 1)};
    for (int call = 0; call < 200; ++call) {
      int16_t oa[3][64], ob[3][64];
      std::memset(oa, 0x55, sizeof oa);
      std::memset(ob, 0x55, sizeof ob);
      int16_t *ra[3] = {oa[0], oa[1], oa[2]}, *rb[3] = {ob[0], ob[1], ob[2]};
      tav_qjx_JpegDecHuffmanFuncBaseline_decodeBlocks(ra, component, 3, &fa, pa, &a.r, dc, ac, tav_qjx_JpegZigzag, 64);
      tav_qjx_JpegDecHuffmanFuncBaseline_decodeFullBlocks(rb, component, 3, &fb, pb, &b.r, dc, ac, tav_qjx_JpegZigzag);
      ASSERT_EQ(0, std::memcmp(oa, ob, sizeof oa)) << "call " << call;
      ASSERT_EQ(pa[0], pb[0]);
      ASSERT_EQ(pa[1], pb[1]);
      ASSERT_EQ(fa, fb) << "call " << call;
      ASSERT_EQ(tav_qjx_JpegBitIStream_pos(&a.r), tav_qjx_JpegBitIStream_pos(&b.r)) << "call " << call;
    }
    EXPECT_EQ(bytes == &noise ? 1u : 0u, fa);
  }
}

TEST(EntropyDec, ProgressiveFirstAndRefineCases) {
  Tables t;
  const uint8_t *zz = tav_qjx_JpegZigzag;
  // First AC scan: symbol 0x20 (EOB run class 2) with bits 10: run 4 + 2 - 1 = 5.
  // 0x20 is not in the typical table, so build a small AC table with it.
  const uint8_t counts[16] = {0, 2};
  const uint8_t syms[2] = {0x20, 0x01};
  tav_qjx_JpegHuffmanDec ac;
  tav_qjx_construct_JpegHuffmanDec(&ac, nullptr);
  ASSERT_EQ(0u, tav_qjx_JpegHuffmanDec_init(&ac, counts, syms));
  ScanDec scan({1, {1}, {0}, {0}, 1, 5, 0, 0});
  {
    Reader rd(BitBuilder().put(0, 2).put(2, 2).put(1, 2).put(1, 1).put(0, 2).put(0, 2).done());
    int16_t block[64] = {};
    uint32_t fail = 0, eob = 0;
    int32_t pred = 0;
    tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeHuffman(block, &fail, &pred, &eob, &rd.r, &scan.s,
                                                             nullptr, &ac, zz, 64);
    EXPECT_EQ(5u, eob);
    for (int i = 0; i < 5; ++i)
      tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeHuffman(block, &fail, &pred, &eob, &rd.r, &scan.s,
                                                               nullptr, &ac, zz, 64);
    EXPECT_EQ(0u, eob);
    EXPECT_EQ(4u, tav_qjx_JpegBitIStream_pos(&rd.r)) << "the run blocks read nothing";
    tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeHuffman(block, &fail, &pred, &eob, &rd.r, &scan.s,
                                                             nullptr, &ac, zz, 64);
    EXPECT_EQ(1, block[zz[1]]);
    EXPECT_EQ(0u, fail);
  }
  // DC refinement: bit 1 on -6 at Al = 0 gives -5.
  {
    ScanDec dc({1, {1}, {0}, {0}, 0, 0, 1, 0});
    Reader rd(BitBuilder().put(1, 1).done());
    int16_t block[64] = {-6};
    uint32_t fail = 0, eob = 0;
    tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeHuffman(block, &fail, nullptr, &eob, &rd.r, &dc.s,
                                                              nullptr, nullptr, zz, 64);
    EXPECT_EQ(-5, block[0]);
  }
  // Refinement with r = 2, s = 1 over a band with history at its first two
  // positions: both get correction bits, the new value lands on the third
  // zero-history position.
  {
    ScanDec ref({1, {1}, {0}, {0}, 1, 63, 2, 1});
    const uint8_t rc[16] = {2};
    const uint8_t rs[2] = {0x21, 0x00};  // 0: 0x21, 1: EOB
    tav_qjx_JpegHuffmanDec rt;
    tav_qjx_construct_JpegHuffmanDec(&rt, nullptr);
    ASSERT_EQ(0u, tav_qjx_JpegHuffmanDec_init(&rt, rc, rs));
    // 0x21, sign 1 (+2), corrections 1 and 0, then EOB (run 1) over the rest.
    Reader rd(BitBuilder().put(0, 1).put(1, 1).put(1, 1).put(0, 1).put(1, 1).put(1, 1).done());
    int16_t block[64] = {};
    block[zz[1]] = 2;
    block[zz[2]] = -2;
    block[zz[7]] = 4;
    uint32_t fail = 0, eob = 0;
    tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeHuffman(block, &fail, nullptr, &eob, &rd.r, &ref.s,
                                                              nullptr, &rt, zz, 3);
    EXPECT_EQ(4, block[zz[1]]);
    EXPECT_EQ(-2, block[zz[2]]);
    EXPECT_EQ(0, block[zz[3]]);
    EXPECT_EQ(0, block[zz[4]]);
    EXPECT_EQ(2, block[zz[5]]) << "third zero-history position";
    EXPECT_EQ(6, block[zz[7]]) << "EOB run still refines history (limit ignored)";
    EXPECT_EQ(0u, eob);
    EXPECT_EQ(0u, fail);
  }
}

// Refinement scans over random history, written by a generator that follows
// the successive-approximation rules position by position (new values land
// on the (r + 1)-th position without history, every position with history
// passed or left for an end-of-band run takes one correction bit, a run of 16
// zero positions, end-of-band runs across blocks). The decoder, one block per
// call and a row of blocks per call, gives the generator's blocks, run and
// bit position; cut short, both forms still agree with each other.
TEST(EntropyDec, RefinementScansMatchThePositionWalk) {
  // Table 0: 32 symbols with 5-bit codes, code i for symbol i: end-of-band
  // runs 0x00..0xE0, the zero run 0xF0, then new values 0x01..0xF1. Table 1:
  // the same symbols and new values of size 2 (0x02..0xF2, which a damaged
  // scan may hold: they take one sign bit as well), codes of 3 to 13 bits, so
  // that codes with their sign bit (or with two magnitude bits) do and do not
  // fit the 10-bit lookahead: short codes for the first runs of each kind.
  uint8_t syms[2][48];
  for (int i = 0; i < 16; ++i) syms[0][i] = uint8_t(i << 4), syms[0][16 + i] = uint8_t(i << 4 | 1);
  {
    int n = 0;
    for (int i = 0; i < 3; ++i) syms[1][n++] = uint8_t(i << 4);
    for (int i = 0; i < 4; ++i) syms[1][n++] = uint8_t(i << 4 | 2);
    for (int i = 0; i < 4; ++i) syms[1][n++] = uint8_t(i << 4 | 1);
    for (int i = 3; i < 16; ++i) syms[1][n++] = uint8_t(i << 4);
    for (int i = 4; i < 16; ++i) syms[1][n++] = uint8_t(i << 4 | 1);
    for (int i = 4; i < 16; ++i) syms[1][n++] = uint8_t(i << 4 | 2);
  }
  const uint8_t counts[2][16] = {{0, 0, 0, 0, 32}, {0, 0, 3, 4, 4, 4, 4, 4, 4, 4, 8, 8, 1}};
  const int symbolCount[2] = {32, 48};
  for (int table = 0; table < 2; ++table) {
  SCOPED_TRACE(table);
  // Canonical codes by symbol: lengths in order, each code one more than the
  // last, shifted left where the length grows.
  uint32_t codeOf[256] = {}, lengthOf[256] = {};
  for (uint32_t len = 1, code = 0, i = 0; len <= 16; ++len, code <<= 1)
    for (uint32_t n = 0; n < counts[table][len - 1]; ++n, ++code, ++i) {
      codeOf[syms[table][i]] = code;
      lengthOf[syms[table][i]] = len;
    }
  tav_qjx_JpegHuffmanDec ac;
  tav_qjx_construct_JpegHuffmanDec(&ac, nullptr);
  ASSERT_EQ(0u, tav_qjx_JpegHuffmanDec_init(&ac, counts[table], syms[table]));
  const uint8_t *zz = tav_qjx_JpegZigzag;
  std::mt19937 rng(2027 + table);
  for (int iter = 0; iter < 300; ++iter) {
    const uint32_t ss = 1 + rng() % 20, se = ss + rng() % (64 - ss), al = rng() % 3;
    const int32_t p = 1 << al;
    ScanDec scan({1, {1}, {0}, {0}, ss, se, al + 1, al});
    const int nblocks = 1 + int(rng() % 9);
    std::vector<std::array<int16_t, 64>> start(static_cast<size_t>(nblocks)), expect;
    const int density = 1 + int(rng() % 6);
    for (auto &b : start)
      for (int i = 0; i < 64; ++i)
        b[size_t(i)] = rng() % 8 < unsigned(density) ? int16_t((rng() % 2 ? 1 : -1) * p * 2 * (1 + rng() % 20)) : 0;
    expect = start;
    BitBuilder bits;
    uint32_t run = 0;  // end-of-band run of the generator
    for (auto &b : expect) {
      uint32_t k = ss;
      auto correct = [&](uint32_t pos) {
        const uint32_t bit = rng() % 2;
        bits.put(bit, 1);
        int16_t &c = b[zz[pos]];
        if (bit) c = int16_t(c + (c >= 0 ? p : -p));
      };
      if (run == 0) {
        while (k <= se) {
          int zeros = 0;
          for (uint32_t q = k; q <= se; ++q) zeros += b[zz[q]] == 0;
          const uint32_t pick = rng() % 8;
          if (zeros == 0 || pick == 0) {  // end of band, a run of 2^r + extra blocks
            const uint32_t r = rng() % 4, extra = r ? rng() % (1u << r) : 0;
            bits.put(codeOf[r << 4], int(lengthOf[r << 4]));
            bits.put(extra, int(r));
            run = (1u << r) + extra;
            break;
          }
          const bool zrl = zeros > 16 && pick == 1;
          const int r = zrl ? 15 : int(rng() % uint32_t(std::min(zeros, 16)));
          const uint32_t symbol = zrl ? 0xF0u : uint32_t(r << 4 | (symbolCount[table] > 32 ? 1 + rng() % 2 : 1));
          bits.put(codeOf[symbol], int(lengthOf[symbol]));
          const uint32_t sign = rng() % 2;
          if (!zrl) bits.put(sign, 1);
          for (int left = r;; ++k) {
            if (b[zz[k]] != 0) {
              correct(k);
            } else if (left-- == 0) {
              if (!zrl) b[zz[k]] = int16_t(sign ? p : -p);
              ++k;
              break;
            }
          }
        }
      }
      if (run > 0) {
        for (; k <= se; ++k)
          if (b[zz[k]] != 0) correct(k);
        --run;
      }
    }
    const std::vector<uint8_t> data = bits.done();
    const uint32_t total = uint32_t(data.size()) * 8;
    for (int cut = 0; cut < 2; ++cut) {
      // Cut short: the data ends a few bytes into the scan.
      const std::vector<uint8_t> used = cut ? std::vector<uint8_t>(data.begin(), data.begin() + data.size() / 3)
                                            : data;
      Reader one(used), row(used);
      std::vector<std::array<int16_t, 64>> a = start, b = start;
      uint32_t fa = 0, fb = 0, ea = 0, eb = 0;
      for (auto &blk : a)
        tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeHuffman(blk.data(), &fa, nullptr, &ea, &one.r, &scan.s,
                                                                  nullptr, &ac, zz, 3);
      for (int i = 0; i < nblocks;) {
        const int n = std::min(nblocks - i, 1 + int(rng() % 3));
        int16_t *ptrs[3];
        for (int j = 0; j < n; ++j) ptrs[j] = b[size_t(i + j)].data();
        tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeBlocks(ptrs, n, &fb, nullptr, &eb, &row.r, &scan.s,
                                                                 nullptr, &ac, zz, 3);
        i += n;
      }
      ASSERT_EQ(a, b) << "iter " << iter << " cut " << cut;
      ASSERT_EQ(ea, eb);
      ASSERT_EQ(fa, fb);
      ASSERT_EQ(tav_qjx_JpegBitIStream_pos(&one.r), tav_qjx_JpegBitIStream_pos(&row.r));
      if (cut) continue;
      ASSERT_EQ(expect, a) << "iter " << iter;
      ASSERT_EQ(run, ea);
      ASSERT_EQ(0u, fa);
      ASSERT_LE(tav_qjx_JpegBitIStream_pos(&one.r), total);
    }
  }
  }
}

// The decoder's nonzero map: vector and portable forms, bit k for coding
// position k, on blocks of every density and extreme values.
TEST(EntropyDec, NonzeroMaskVectorAndPortableFormsAgree) {
  std::mt19937 rng(33);
  for (int trial = 0; trial < 3000; ++trial) {
    int16_t b[64];
    const uint32_t density = rng() % 9;
    for (auto &v : b) v = rng() % 8 < density ? int16_t(rng()) : 0;
    if (trial == 0) std::fill(b, b + 64, int16_t(-32768));
    if (trial == 1) std::fill(b, b + 64, int16_t(1));
    const uint64_t m = tav_qjx_JpegDecFunc_nonzeroMask(b, tav_qjx_JpegZigzag);
    ASSERT_EQ(tav_qjx_JpegDecFunc_nonzeroMask_C(b, tav_qjx_JpegZigzag), m) << trial;
    for (int k = 0; k < 64; ++k) ASSERT_EQ(b[tav_qjx_JpegZigzag[k]] != 0, ((m >> k) & 1) != 0) << trial << " " << k;
  }
}

// Out of data and hostile tables: the flag is set and nothing leaves the block.
TEST(EntropyDec, EndOfDataAndBadDcCategory) {
  Tables t;
  ScanDec scan(tav_qjx_JpegScanHeader{});
  scan.s.header.Se = 63;
  Reader rd({0x12});
  int16_t block[64];
  int32_t pred = 0;
  uint32_t fail = 0, eob = 0;
  for (int i = 0; i < 100; ++i)
    tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman(block, &fail, &pred, &eob, &rd.r, &scan.s, &t.dec[0],
                                                     &t.dec[2], tav_qjx_JpegZigzag, 64);
  EXPECT_EQ(1u, fail);
  // A DC table whose only symbol is 17: refused as a magnitude.
  const uint8_t counts[16] = {1};
  const uint8_t sym[1] = {17};
  tav_qjx_JpegHuffmanDec dc;
  tav_qjx_construct_JpegHuffmanDec(&dc, nullptr);
  ASSERT_EQ(0u, tav_qjx_JpegHuffmanDec_init(&dc, counts, sym));
  Reader r2(std::vector<uint8_t>(64, 0));
  fail = 0;
  pred = 3;
  tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman(block, &fail, &pred, &eob, &r2.r, &scan.s, &dc, &t.dec[2],
                                                   tav_qjx_JpegZigzag, 64);
  EXPECT_EQ(1u, fail);
  EXPECT_EQ(3, pred);
}

}  // namespace

#ifdef TAV_HAVE_LIBJPEG
#include <cstdio>
#include <jpeglib.h>

namespace {

// The encoder's DHT content equals libjpeg-turbo's typical tables.
TEST(HuffmanEnc, TablesEqualTheReferenceTypicalTables) {
  Tables t;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  JHUFF_TBL *ref[4] = {cinfo.dc_huff_tbl_ptrs[0], cinfo.dc_huff_tbl_ptrs[1], cinfo.ac_huff_tbl_ptrs[0],
                       cinfo.ac_huff_tbl_ptrs[1]};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    int total = 0;
    for (int len = 1; len <= 16; ++len) {
      EXPECT_EQ(ref[i]->bits[len], t.counts[i][len - 1]) << "length " << len;
      total += ref[i]->bits[len];
    }
    ASSERT_EQ(static_cast<uint32_t>(total), t.enc[i].count);
    for (int k = 0; k < total; ++k) EXPECT_EQ(ref[i]->huffval[k], t.symbols[i][k]) << k;
  }
  jpeg_destroy_compress(&cinfo);
}

}  // namespace
#endif

namespace {

// The block preparation's vector and portable forms agree, and both give the
// categories, the magnitude bits (value = bits - 2^n + 1 when negative) and
// the nonzero map in coding order.
TEST(HuffmanEnc, BlockPreparationVectorAndPortableFormsAgree) {
  std::mt19937 rng(21);
  for (int trial = 0; trial < 5000; ++trial) {
    int16_t b[64];
    const uint32_t density = rng() % 9;
    for (auto &v : b) v = rng() % 8 < density ? int16_t(rng()) : 0;
    if (trial == 0) std::fill(b, b + 64, int16_t(-1));
    if (trial == 1) std::fill(b, b + 64, int16_t(-32768));
    if (trial == 2) std::fill(b, b + 64, int16_t(32767));
    uint8_t sizes[64], sizesC[64];
    uint16_t bits[64], bitsC[64];
    const uint64_t m = tav_qjx_JpegEncFunc_prepareBlock(b, tav_qjx_JpegZigzag, sizes, bits);
    ASSERT_EQ(tav_qjx_JpegEncFunc_prepareBlock_C(b, tav_qjx_JpegZigzag, sizesC, bitsC), m) << trial;
    ASSERT_EQ(0, std::memcmp(sizes, sizesC, sizeof sizes)) << trial;
    ASSERT_EQ(0, std::memcmp(bits, bitsC, sizeof bits)) << trial;
    for (int k = 0; k < 64; ++k) {
      const int32_t v = b[tav_qjx_JpegZigzag[k]];
      ASSERT_EQ(v != 0, ((m >> (63 - k)) & 1) != 0) << trial << " " << k;
      int n = 0;
      while (n < 16 && (1 << n) <= std::abs(v)) ++n;
      ASSERT_EQ(n, sizes[k]) << trial << " " << k;
      const int32_t got = bits[tav_qjx_JpegZigzag[k]];
      ASSERT_LT(got, 1 << n);
      ASSERT_EQ(v, v < 0 ? got - (1 << n) + 1 : got) << trial << " " << k;
    }
  }
}

// Bit for bit what the coding rules give, written one bit at a time: random
// blocks of every density (many 0xFF bytes among them through all-ones
// magnitudes), with loose bits put between blocks, over enough blocks that the
// staging buffer is handed to the stream many times; the position after
// every block counts the stuffed bytes.
TEST(HuffmanEnc, BlocksEqualABitByBitReferenceCoder) {
  Tables t;
  std::mt19937 rng(77);
  Writer wr(1 << 22);
  BitBuilder ref;
  int16_t pred[2] = {0, 0};
  int32_t refPred[2] = {0, 0};
  for (int i = 0; i < 20000; ++i) {
    const int c = i % 3 == 0 ? 0 : 1;  // luminance, then chrominance tables
    int16_t b[64] = {};
    const int kind = int(rng() % 5);
    const int nz = kind == 0 ? 63 : kind == 1 ? 0 : int(rng() % 40);
    for (int j = 0; j < nz; ++j) {
      const int pos = kind == 0 ? 1 + j : 1 + int(rng() % 63);
      const int cat = 1 + int(rng() % 10);
      // All-ones magnitudes (2^cat - 1) often, to make 0xFF bytes.
      const int mag = rng() % 3 == 0 ? (1 << cat) - 1 : (1 << (cat - 1)) + int(rng() % (1u << (cat - 1)));
      b[tav_qjx_JpegZigzag[pos]] = int16_t(rng() & 1 ? mag : -mag);
    }
    b[0] = int16_t(int(rng() % 4095) - 2047);
    if (rng() % 7 == 0) {  // loose bits through the writer's own put
      const int n = 1 + int(rng() % 16);
      const uint32_t v = rng() & ((1u << n) - 1u);
      tav_qjx_JpegBitOStream_put(&wr.w, v, n);
      ref.put(v, n);
    }
    tav_qjx_JpegEncFunc_huffmanEncBaseline(&wr.w, &pred[c], &t.enc[c], &t.enc[2 + c], b, tav_qjx_JpegZigzag);
    // The reference: category and magnitude by counting, symbols from the tables.
    auto value = [&](const tav_qjx_JpegHuffmanEnc &h, int sym, int32_t v) {
      int n = 0;
      while ((1 << n) <= std::abs(v)) ++n;
      ref.put(h.symbols[sym + n].code, int(h.symbols[sym + n].length));
      ref.put(uint32_t(v < 0 ? v + (1 << n) - 1 : v), n);
    };
    value(t.enc[c], 0, b[0] - refPred[c]);
    refPred[c] = b[0];
    int run = 0, last = 0;
    for (int k = 1; k < 64; ++k)
      if (b[tav_qjx_JpegZigzag[k]] != 0) last = k;
    for (int k = 1; k <= last; ++k) {
      const int32_t v = b[tav_qjx_JpegZigzag[k]];
      if (v == 0) {
        ++run;
        continue;
      }
      for (; run >= 16; run -= 16) ref.put(t.enc[2 + c].symbols[0xF0].code, int(t.enc[2 + c].symbols[0xF0].length));
      value(t.enc[2 + c], run * 16, v);
      run = 0;
    }
    if (last != 63) ref.put(t.enc[2 + c].symbols[0].code, int(t.enc[2 + c].symbols[0].length));
    ASSERT_EQ(ref.bitCount(), tav_qjx_JpegBitOStream_pos(&wr.w)) << "block " << i;
  }
  const std::vector<uint8_t> out = wr.finish();
  std::vector<uint8_t> expected = ref.done();
  expected.resize(expected.size() - 8);  // the bytes done() appends after the scan
  ASSERT_EQ(expected, out);
}

}  // namespace
