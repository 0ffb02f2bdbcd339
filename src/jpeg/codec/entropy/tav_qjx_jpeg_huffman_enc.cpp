#include "jpeg/codec/entropy/tav_qjx_jpeg_huffman_enc.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Code lengths by symbol of the typical DC tables (symbols 0..11).
constexpr uint8_t kLumDcLengths[12] = {2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9};
constexpr uint8_t kChromDcLengths[12] = {2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The typical AC tables as count-per-length and symbol lists.
constexpr uint8_t kLumAcCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kLumAcSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kChromAcCounts[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kChromAcSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// One length per symbol value, from a count-per-length list.
constexpr std::array<uint8_t, 256> lengthTable(const uint8_t (&counts)[16], const uint8_t (&symbols)[162]) {
  std::array<uint8_t, 256> lengths{};
  int next = 0;
  for (int len = 1; len <= 16; ++len)
    for (int i = 0; i < counts[len - 1]; ++i) lengths[symbols[next++]] = static_cast<uint8_t>(len);
  return lengths;
}

constexpr std::array<uint8_t, 256> kLumAcLengths = lengthTable(kLumAcCounts, kLumAcSymbols);
constexpr std::array<uint8_t, 256> kChromAcLengths = lengthTable(kChromAcCounts, kChromAcSymbols);

tav_qjx_Status startWith(tav_qjx_JpegHuffmanEnc *t, const uint8_t *lengths, uint32_t n) {
  if (t == nullptr) return TAV_QJX_E_ARG;
  if (t->symbols == nullptr || t->sorted == nullptr || t->counters == nullptr) return TAV_QJX_E_STATE;
  for (uint32_t s = 0; s < 256; ++s) {
    t->symbols[s].code = 0;
    t->symbols[s].length = s < n ? lengths[s] : 0;
  }
  tav_qjx_JpegHuffmanEnc_sortByLength(t);
  return tav_qjx_JpegHuffmanEnc_assignCodes(t);
}

// The bit writer's state held in registers over one block: the pending bits
// at the low end of a 64-bit word (fewer than 32 between puts, so a put of up
// to 32 bits always fits), completed 32-bit words stored as four bytes at
// once unless one of them is 0xFF, which takes a stuffed 0x00 after it.
struct Bits {
  tav_qjx_JpegBitOStream *w;
  uint8_t *p;
  const uint8_t *end;
  uint64_t acc;
  int32_t n;
  explicit Bits(tav_qjx_JpegBitOStream *writer)
      : w(writer), p(writer->writePtr), end(writer->bufferEnd), acc(uint64_t(writer->acc) >> writer->freeBits),
        n(32 - writer->freeBits) {
    if (n >= 32) word();  // a full accumulator left by a put outside
  }
  // The low `len` bits of `code` (nothing above them set), len <= 32.
  inline void put(uint32_t code, int32_t len) {
    acc = acc << len | code;
    n += len;
    if (n >= 32) word();
  }
  inline void word() {
    n -= 32;
    const uint32_t v = static_cast<uint32_t>(acc >> n);
    if (end - p < 8) {
      w->writePtr = p;
      tav_qjx_JpegBitOStream_makeRoom(w);
      p = w->writePtr;
    }
    const uint32_t x = ~v;  // a zero byte of it marks a 0xFF
    if (((x - 0x01010101u) & ~x & 0x80808080u) == 0) {
      const uint32_t be = __builtin_bswap32(v);
      std::memcpy(p, &be, 4);
      p += 4;
      return;
    }
    for (int s = 24; s >= 0; s -= 8) {
      const uint8_t b = static_cast<uint8_t>(v >> s);
      *p++ = b;
      if (b == 0xFF) *p++ = 0x00;
    }
  }
  // Back into the writer: the pending bits at the top of its accumulator.
  void done() {
    w->writePtr = p;
    w->freeBits = 32 - n;
    w->acc = n == 0 ? 0u : static_cast<uint32_t>(acc << (32 - n));
  }
};

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_construct_JpegHuffmanEnc(tav_qjx_JpegHuffmanEnc *t, tav_qjx_Environment *env) {
  if (t == nullptr) return TAV_QJX_E_ARG;
  std::memset(t, 0, sizeof(*t));
  t->env = env;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_destruct_JpegHuffmanEnc(tav_qjx_JpegHuffmanEnc *t) {
  if (t == nullptr) return TAV_QJX_E_ARG;
  std::free(t->symbols);
  std::free(t->sorted);
  std::free(t->counters);
  t->symbols = nullptr;
  t->sorted = nullptr;
  t->counters = nullptr;
  t->count = 0;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegHuffmanEnc_init(tav_qjx_JpegHuffmanEnc *t) {
  if (t == nullptr) return TAV_QJX_E_ARG;
  tav_qjx_destruct_JpegHuffmanEnc(t);
  t->symbols = static_cast<tav_qjx_JpegHuffmanEncCode *>(
      std::calloc(TAV_QJX_HUFFENC_ENTRIES, sizeof(tav_qjx_JpegHuffmanEncCode)));
  t->sorted = static_cast<tav_qjx_JpegHuffmanEncCode **>(
      std::calloc(TAV_QJX_HUFFENC_ENTRIES, sizeof(tav_qjx_JpegHuffmanEncCode *)));
  t->counters = static_cast<uint32_t *>(std::calloc(17, sizeof(uint32_t)));
  if (t->symbols == nullptr || t->sorted == nullptr || t->counters == nullptr) {
    tav_qjx_destruct_JpegHuffmanEnc(t);
    return TAV_QJX_E_NOMEM;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegHuffmanEnc_begin(tav_qjx_JpegHuffmanEnc *t) {
  if (t == nullptr) return TAV_QJX_E_ARG;
  if (t->symbols == nullptr || t->sorted == nullptr) return TAV_QJX_E_STATE;
  std::memset(t->symbols, 0, TAV_QJX_HUFFENC_ENTRIES * sizeof(tav_qjx_JpegHuffmanEncCode));
  std::memset(t->sorted, 0, TAV_QJX_HUFFENC_ENTRIES * sizeof(tav_qjx_JpegHuffmanEncCode *));
  t->count = 0;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegHuffmanEnc_startLuminanceDC(tav_qjx_JpegHuffmanEnc *t) {
  return startWith(t, kLumDcLengths, 12);
}
tav_qjx_Status tav_qjx_JpegHuffmanEnc_startChrominanceDC(tav_qjx_JpegHuffmanEnc *t) {
  return startWith(t, kChromDcLengths, 12);
}
tav_qjx_Status tav_qjx_JpegHuffmanEnc_startLuminanceAC(tav_qjx_JpegHuffmanEnc *t) {
  return startWith(t, kLumAcLengths.data(), 256);
}
tav_qjx_Status tav_qjx_JpegHuffmanEnc_startChrominanceAC(tav_qjx_JpegHuffmanEnc *t) {
  return startWith(t, kChromAcLengths.data(), 256);
}

tav_qjx_Status tav_qjx_JpegHuffmanEnc_sortByLength(tav_qjx_JpegHuffmanEnc *t) {
  if (t == nullptr || t->symbols == nullptr || t->sorted == nullptr || t->counters == nullptr)
    return TAV_QJX_E_ARG;
  uint32_t *count = t->counters;
  std::memset(count, 0, 17 * sizeof(uint32_t));
  for (uint32_t s = 0; s < 256; ++s)
    if (t->symbols[s].length >= 1 && t->symbols[s].length <= 16) ++count[t->symbols[s].length];
  uint32_t start[17] = {};
  for (uint32_t len = 2; len <= 16; ++len) start[len] = start[len - 1] + count[len - 1];
  t->count = 0;
  for (uint32_t s = 0; s < 256; ++s) {
    const uint32_t len = t->symbols[s].length;
    if (len >= 1 && len <= 16) {
      t->sorted[start[len]++] = &t->symbols[s];
      ++t->count;
    }
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegHuffmanEnc_assignCodes(tav_qjx_JpegHuffmanEnc *t) {
  if (t == nullptr || t->sorted == nullptr) return TAV_QJX_E_ARG;
  uint32_t code = 0;
  uint32_t i = 0;
  for (uint32_t len = 1; len <= 16 && i < t->count; ++len) {
    while (i < t->count && t->sorted[i]->length == len) t->sorted[i++]->code = code++;
    code <<= 1;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegHuffmanEnc_getHuffmanTable(const tav_qjx_JpegHuffmanEnc *t, uint8_t counts[16],
                                                      uint8_t *symbols) {
  if (t == nullptr || counts == nullptr || symbols == nullptr || t->sorted == nullptr) return TAV_QJX_E_ARG;
  std::memset(counts, 0, 16);
  for (uint32_t i = 0; i < t->count; ++i) {
    ++counts[t->sorted[i]->length - 1];
    symbols[i] = static_cast<uint8_t>(t->sorted[i] - t->symbols);
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegEncFunc_huffmanEncBaseline(tav_qjx_JpegBitOStream *w, int16_t *dcPredictor,
                                                      const tav_qjx_JpegHuffmanEnc *dc,
                                                      const tav_qjx_JpegHuffmanEnc *ac,
                                                      const int16_t *block, const uint8_t *zz) {
  uint8_t sizes[64];
  uint16_t bits[64];
  uint64_t mask = tav_qjx_JpegEncFunc_prepareBlock(block, zz, sizes, bits);
  Bits out(w);
  // DC: the difference's category code and magnitude bits in one put.
  const int32_t diff = static_cast<int32_t>(block[0]) - *dcPredictor;
  *dcPredictor = block[0];
  const uint32_t a = static_cast<uint32_t>(diff < 0 ? -diff : diff);
  const uint32_t nd = a == 0 ? 0 : 32u - static_cast<uint32_t>(__builtin_clz(a));
  const tav_qjx_JpegHuffmanEncCode &cd = dc->symbols[nd & 0xFFu];
  out.put(cd.code << nd | (static_cast<uint32_t>(diff < 0 ? diff - 1 : diff) & ((1u << nd) - 1u)),
          static_cast<int32_t>(cd.length + nd));
  // AC: the map (position k on bit 63 - k) without the DC; its leading zeros
  // are the run in front of the next nonzero coefficient. A run of r zeros is
  // r / 16 ZRL codes and symbol (r mod 16) x 16 + category, code and
  // magnitude bits in one put; zeros after the last one are a single EOB
  // (none when it is at 63).
  const tav_qjx_JpegHuffmanEncCode *const acCodes = ac->symbols;
  mask <<= 1;
  int32_t k = 0;
  while (mask != 0) {
    int32_t r = __builtin_clzll(mask);
    k += r + 1;
    mask = (mask << r) << 1;
    for (; r >= 16; r -= 16) out.put(acCodes[0xF0].code, static_cast<int32_t>(acCodes[0xF0].length));
    const uint32_t n = sizes[k];
    const tav_qjx_JpegHuffmanEncCode c = acCodes[((static_cast<uint32_t>(r) << 4) + n) & 0xFFu];
    out.put(c.code << n | bits[zz[k]], static_cast<int32_t>(c.length + n));
  }
  if (k != 63) out.put(acCodes[0].code, static_cast<int32_t>(acCodes[0].length));
  out.done();
  return TAV_QJX_OK;
}

}  // extern "C"
