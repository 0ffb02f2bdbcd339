#include "jpeg/codec/entropy/tav_qjx_jpeg_huffman_dec.h"

#include <cstring>

namespace {

void clearTable(tav_qjx_JpegHuffmanDec *t) {
  t->nextLong = 256;
  std::memset(t->first, 0, sizeof(t->first));
  std::memset(t->limit, 0, sizeof(t->limit));
  std::memset(t->entries, 0, sizeof(t->entries));
  std::memset(t->fast, 0, sizeof(t->fast));
  t->skipBuilt = 0;
  std::memset(t->longSlot, 0, sizeof(t->longSlot));
  std::memset(t->longCodes, 0, sizeof(t->longCodes));
}

// The continuation tables of the first prefixes (in code order) that only
// longer codes start with, each entry what the length search gives. The codes
// longer than 10 bits are canonical: they follow every shorter code in pattern
// order, each lies inside the one 10-bit prefix it starts with, and no other
// code matches a pattern there. So the codes are walked in order, each filling
// its run of patterns in its prefix's table; the patterns no code holds stay 0.
void buildLong(tav_qjx_JpegHuffmanDec *t) {
  uint32_t used = 0, last = 1024;
  for (uint32_t len = 11; len <= 16; ++len) {
    const uint32_t begin = t->first[len - 1], end = len < 16 ? t->first[len] : t->nextLong;
    uint32_t code = static_cast<uint32_t>(t->limit[len - 1]) - (end - begin);
    for (uint32_t i = begin; i < end; ++i, ++code) {
      const uint32_t prefix = code >> (len - 10);
      if (prefix != last) {
        if (used == TAV_QJX_HUFFMAN_LONG_TABLES) return;
        last = prefix;
        t->longSlot[prefix] = static_cast<uint8_t>(++used);
      }
      const uint16_t e = static_cast<uint16_t>((t->entries[i] >> 8) << 8 | len);
      uint16_t *p = t->longCodes[used - 1] + ((code << (16 - len)) & 63u);
      for (uint32_t k = 0; k < (1u << (16 - len)); ++k) p[k] = e;
    }
  }
}

// The 10-bit lookahead of a table whose code space init has checked.
void buildFast(tav_qjx_JpegHuffmanDec *t, const uint8_t counts[16], const uint8_t *symbols) {
  constexpr uint32_t kBits = TAV_QJX_HUFFMAN_FAST_BITS;
  uint32_t code = 0, next = 0;
  for (uint32_t len = 1; len <= kBits; ++len) {
    for (uint32_t n = 0; n < counts[len - 1]; ++n, ++code) {
      const uint32_t symbol = symbols[next++];
      const uint32_t s = symbol & 15u;
      const uint32_t lo = code << (kBits - len), hi = (code + 1) << (kBits - len);
      const uint32_t e = symbol << 8 | len << 4;
      uint32_t *p = t->fast + lo;
      if (len + s > kBits) {
        for (uint32_t i = lo; i < hi; ++i) *p++ = e;
        continue;
      }
      // The entries of one value of the magnitude bits form a run.
      const uint32_t run = 1u << (kBits - len - s);
      for (uint32_t m = 0; m < (1u << s); ++m) {
        int32_t v = static_cast<int32_t>(m);
        if (s != 0 && v < (1 << (s - 1))) v -= (1 << s) - 1;
        const uint32_t ev = e | (len + s) | static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16;
        for (uint32_t j = 0; j < run; ++j) *p++ = ev;
      }
    }
    code <<= 1;
  }
}

// The skip entry of a 12-bit pattern, symbol by symbol through the 10-bit
// lookahead (missing low bits read as zeros: a symbol counts only when all of
// its bits lie inside the pattern). Coefficients (size > 0) cover their run
// and themselves, a run of sixteen zeros 16 positions; an end of block ends
// the entry; any other end-of-band symbol is left to the symbol-wise path.
uint16_t skipEntry(const tav_qjx_JpegHuffmanDec *t, uint32_t pattern) {
  constexpr uint32_t kSkip = TAV_QJX_HUFFMAN_SKIP_BITS, kFast = TAV_QJX_HUFFMAN_FAST_BITS;
  uint32_t used = 0, positions = 0, eob = 0;
  while (used < kSkip) {
    const uint32_t e = t->fast[((pattern << used) & ((1u << kSkip) - 1u)) >> (kSkip - kFast)];
    const uint32_t len = tav_qjx_JpegHuffmanFast_length(e), sym = tav_qjx_JpegHuffmanFast_symbol(e);
    const uint32_t size = sym & 15u, run = sym >> 4;
    if (len == 0 || used + len + size > kSkip) break;
    if (size == 0 && sym != 0xF0u) {
      if (sym == 0) {
        used += len;
        eob = 1;
      }
      break;
    }
    const uint32_t step = size != 0 ? run + 1 : 16u;
    if (positions + step > 64) break;
    used += len + size;
    positions += step;
  }
  return static_cast<uint16_t>(positions == 0 && eob == 0 ? 0u : used << 8 | eob << 7 | positions);
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_JpegHuffmanDec_buildSkip(tav_qjx_JpegHuffmanDec *t) {
  if (t == nullptr) return TAV_QJX_E_ARG;
  if (t->skipBuilt) return TAV_QJX_OK;
  for (uint32_t p = 0; p < (1u << TAV_QJX_HUFFMAN_SKIP_BITS); ++p) t->skip[p] = skipEntry(t, p);
  t->skipBuilt = 1;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_construct_JpegHuffmanDec(tav_qjx_JpegHuffmanDec *t, tav_qjx_Environment *env) {
  if (t == nullptr) return TAV_QJX_E_ARG;
  clearTable(t);
  t->env = env;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_destruct_JpegHuffmanDec(tav_qjx_JpegHuffmanDec *t) { return TAV_QJX_OK; }

tav_qjx_Status tav_qjx_JpegHuffmanDec_init(tav_qjx_JpegHuffmanDec *t, const uint8_t counts[16],
                                           const uint8_t *symbols) {
  if (t == nullptr || counts == nullptr) return TAV_QJX_E_ARG;
  clearTable(t);
  uint32_t total = 0;
  for (int i = 0; i < 16; ++i) total += counts[i];
  if (total > 256) return TAV_QJX_E_DATA;
  if (total != 0 && symbols == nullptr) return TAV_QJX_E_ARG;
  // Canonical codes: a length may hold at most the codes that the shorter
  // lengths left free, which keeps every lookahead write below entry 256.
  uint32_t code = 0;
  uint32_t next = 0;
  for (uint32_t len = 1; len <= 8; ++len) {
    if (code + counts[len - 1] > (1u << len)) {
      clearTable(t);
      return TAV_QJX_E_DATA;
    }
    for (uint32_t i = 0; i < counts[len - 1]; ++i, ++code) {
      const uint32_t e = static_cast<uint32_t>(symbols[next++]) << 8 | len;
      const uint32_t lo = code << (8 - len), hi = (code + 1) << (8 - len);
      for (uint32_t j = lo; j < hi; ++j) t->entries[j] = e;
    }
    t->limit[len - 1] = static_cast<int32_t>(code);
    code <<= 1;
  }
  t->nextLong = 256;
  for (uint32_t len = 9; len <= 16; ++len) {
    if (code + counts[len - 1] > (1u << len)) {
      clearTable(t);
      return TAV_QJX_E_DATA;
    }
    t->first[len - 1] = t->nextLong;
    for (uint32_t i = 0; i < counts[len - 1]; ++i, ++code)
      t->entries[t->nextLong++] = static_cast<uint32_t>(symbols[next++]) << 8 | len;
    t->limit[len - 1] = static_cast<int32_t>(code);
    code <<= 1;
  }
  buildFast(t, counts, symbols);
  buildLong(t);
  return TAV_QJX_OK;
}

}  // extern "C"
