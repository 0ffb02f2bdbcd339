// The three entropy decoders. Arithmetic on coefficients and predictors runs
// in unsigned 32-bit and is cut to the 16 bits of a coefficient, so damaged
// data wraps instead of overflowing.
//
// A block is decoded on a local copy of the reader's accumulator, bit count
// and cursor, which stays in registers; the reader itself is brought up to
// date only around a byte-by-byte fill (near a 0xFF or the window's end) and
// when the block is done.
#include <cstdint>
#include <cstring>

#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_nonzero_mask_neon.h"

#if defined(__aarch64__) && defined(__ELF__)
// The bit readers' byte-by-byte fill (see Bits::slowEnsure).
extern "C" __attribute__((used, visibility("hidden"))) void tav_qjx_entropy_fillReader(tav_qjx_JpegBitIStream *rd,
                                                                                       int32_t n) {
  tav_qjx_JpegBitIStream_ensureTo(rd, n, 49);
}

// x0: the reader, w1: bits wanted. Saves x0..x15, x18 and v8..v15 (whose
// upper halves a callee need not keep) around the fill; x16, x17, x30 and the
// other vector registers are the caller's clobbers. The call frame is
// described for unwinders (the frame record at the bottom of the 288 bytes),
// so that a backtrace taken inside the fill reaches the decoder's callers.
asm(R"(
  .pushsection .text
  .p2align 4
  .macro tav_qjx_entropy_keptRegisters op
  \op x0, x1, [sp, #16]
  \op x2, x3, [sp, #32]
  \op x4, x5, [sp, #48]
  \op x6, x7, [sp, #64]
  \op x8, x9, [sp, #80]
  \op x10, x11, [sp, #96]
  \op x12, x13, [sp, #112]
  \op x14, x15, [sp, #128]
  \op x18, xzr, [sp, #144]
  \op q8, q9, [sp, #160]
  \op q10, q11, [sp, #192]
  \op q12, q13, [sp, #224]
  \op q14, q15, [sp, #256]
  .endm
  .type tav_qjx_entropy_fillReaderKeepingRegisters, %function
tav_qjx_entropy_fillReaderKeepingRegisters:
  .cfi_startproc
  sub sp, sp, #288
  .cfi_def_cfa_offset 288
  stp x29, x30, [sp]
  .cfi_offset x29, -288
  .cfi_offset x30, -280
  mov x29, sp
  tav_qjx_entropy_keptRegisters stp
  bl tav_qjx_entropy_fillReader
  tav_qjx_entropy_keptRegisters ldp
  ldp x29, x30, [sp]
  .cfi_restore x29
  .cfi_restore x30
  add sp, sp, #288
  .cfi_def_cfa_offset 0
  ret
  .cfi_endproc
  .size tav_qjx_entropy_fillReaderKeepingRegisters, .-tav_qjx_entropy_fillReaderKeepingRegisters
  .purgem tav_qjx_entropy_keptRegisters
  .popsection
)");
#endif

namespace {

using Reader = tav_qjx_JpegBitIStream;
using Table = tav_qjx_JpegHuffmanDec;

inline int16_t low16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

inline int32_t clampLimit(int32_t limit) { return limit < 0 ? 0 : (limit > 64 ? 64 : limit); }

class Bits {
 public:
  explicit Bits(Reader *rd) : rd_(rd) { load(); }
  ~Bits() { store(); }
  Bits(const Bits &) = delete;
  Bits &operator=(const Bits &) = delete;

  // At least n bits held (n <= 16), by the reader's rule.
  void ensure(int32_t n) {
    if (count_ < n) {
      if (tav_qjx_JpegBitIStream_fetch6Bytes(&acc_, &count_, &cursor_, end_)) return;
      slowEnsure(n);
    }
  }
  // Next n bits (n <= 16) without consuming them.
  uint32_t peek(int32_t n) const {
    return static_cast<uint32_t>(acc_ >> (count_ - n)) & ((1u << n) - 1u);
  }
  void drop(uint32_t n) { count_ -= static_cast<int32_t>(n); }
  uint32_t take(int32_t n) {
    ensure(n);
    const uint32_t v = peek(n);
    count_ -= n;
    return v;
  }
  // Signed value of s magnitude bits (s <= 16).
  int32_t receiveExtend(uint32_t s) {
    if (s == 0) return 0;
    const uint32_t v = take(static_cast<int32_t>(s));
    return v >= (1u << (s - 1)) ? static_cast<int32_t>(v)
                                : static_cast<int32_t>(v) - static_cast<int32_t>((1u << s) - 1u);
  }
  // One symbol through the 10-bit lookahead, the longer codes searched; a
  // pattern that is no code sets *fail and gives 0 without consuming bits.
  // Needs 16 bits held.
  uint32_t symbol(const Table *t, uint32_t e, uint32_t *fail) {
    if (tav_qjx_JpegHuffmanFast_length(e) != 0) {
      drop(tav_qjx_JpegHuffmanFast_length(e));
      return tav_qjx_JpegHuffmanFast_symbol(e);
    }
    int32_t len;
    const uint32_t s = tav_qjx_JpegHuffmanDec_longSymbol(t, peek(16), &len);
    if (len == 0) *fail = 1;
    count_ -= len;
    return s;
  }
  uint32_t symbol(const Table *t, uint32_t *fail) {
    if (t == nullptr) {
      *fail = 1;
      return 0;
    }
    ensure(16);
    return symbol(t, lookahead(t), fail);
  }
  uint32_t lookahead(const Table *t) const { return t->fast[peek(TAV_QJX_HUFFMAN_FAST_BITS)]; }
  // Bits past the end of the data consumed.
  void noteEnd(uint32_t *fail) {
    store();
    if (tav_qjx_JpegBitIStream_ranOut(rd_)) *fail = 1;
  }

 private:
  void load() {
    acc_ = rd_->acc;
    count_ = rd_->bitCount;
    cursor_ = rd_->cursor;
    end_ = rd_->windowEnd;
  }
  void store() {
    rd_->acc = acc_;
    rd_->bitCount = count_;
    rd_->cursor = cursor_;
  }
  // The byte-by-byte fill, out of line and taking the local state by value,
  // so that the state's address never escapes and it stays in registers.
  struct State {
    uint64_t acc;
    int32_t count;
    const uint8_t *cursor;
  };
  __attribute__((noinline)) static State slowFill(Reader *rd, State s, int32_t n) {
    rd->acc = s.acc;
    rd->bitCount = s.count;
    rd->cursor = s.cursor;
    // Near a 0xFF six bytes cannot go at once: filling on to 49 bits keeps the
    // next symbols from coming back here (the same bits, fetched earlier).
    tav_qjx_JpegBitIStream_ensureTo(rd, n, 49);
    return {rd->acc, rd->bitCount, rd->cursor};
  }
#if defined(__aarch64__) && defined(__ELF__)
  // On ARM64 the fill goes through a stub that keeps every general register
  // but the link register and the two scratch registers (see above): a
  // decoder's loop, which holds more values than there are callee-saved
  // registers, need not move them to the stack for a call it rarely makes.
  void slowEnsure(int32_t n) {
    rd_->acc = acc_;
    rd_->bitCount = count_;
    rd_->cursor = cursor_;
    register Reader *x0 asm("x0") = rd_;
    register int32_t w1 asm("w1") = n;
    asm volatile("bl tav_qjx_entropy_fillReaderKeepingRegisters"
                 : "+r"(x0), "+r"(w1)
                 :
                 : "x16", "x17", "x30", "cc", "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v16",
                   "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27", "v28", "v29", "v30",
                   "v31");
    acc_ = rd_->acc;
    count_ = rd_->bitCount;
    cursor_ = rd_->cursor;
    end_ = rd_->windowEnd;
  }
#else
  void slowEnsure(int32_t n) {
    const State s = slowFill(rd_, {acc_, count_, cursor_}, n);
    acc_ = s.acc;
    count_ = s.count;
    cursor_ = s.cursor;
    end_ = rd_->windowEnd;
  }
#endif
  Reader *rd_;
  uint64_t acc_;
  int32_t count_;
  const uint8_t *cursor_;
  const uint8_t *end_;
};

inline uint32_t entryTotal(uint32_t e) { return tav_qjx_JpegHuffmanFast_total(e); }
inline uint32_t entrySymbol(uint32_t e) { return tav_qjx_JpegHuffmanFast_symbol(e); }
inline int32_t entryValue(uint32_t e) { return tav_qjx_JpegHuffmanFast_value(e); }

// DC difference; categories above 16 do not exist in 8-bit data.
inline int32_t dcDifference(Bits &b, const Table *dc, uint32_t *fail) {
  if (dc == nullptr) {
    *fail = 1;
    return 0;
  }
  b.ensure(16);
  const uint32_t e = b.lookahead(dc);
  if (entryTotal(e) != 0 && entrySymbol(e) < 16) {
    b.drop(entryTotal(e));
    return entryValue(e);
  }
  uint32_t s = b.symbol(dc, e, fail);
  if (s > 16) {
    *fail = 1;
    s = 0;
  }
  return b.receiveExtend(s);
}

// DC difference added (shifted by al) to the predictor; the block takes it.
inline void decodeDc(int16_t *block, Bits &b, const Table *dc, uint32_t *fail, int32_t *pred, uint32_t al) {
  *pred = static_cast<int32_t>(static_cast<uint32_t>(*pred) + (static_cast<uint32_t>(dcDifference(b, dc, fail)) << al));
  block[0] = low16(static_cast<uint32_t>(*pred));
}

// Correction bit of a refinement scan for a coefficient with history.
inline void refineCoefficient(Bits &b, int16_t *c, uint32_t p) {
  if (b.take(1) != 0) *c = low16(static_cast<uint32_t>(*c) + (*c >= 0 ? p : 0u - p));
}

// One AC symbol at zig-zag position k: a coefficient (value shifted by al,
// added to the block when kStore and k < stored, else decoded and dropped;
// without kAdd the position is known to hold 0 and the value is stored) or
// a run of 16 zeros moves k on and gives -1; an end of band gives its r.
template <bool kStore, bool kAdd>
[[gnu::always_inline]] inline int32_t acSymbol(int16_t *block, Bits &b, const Table *ac, uint32_t *fail, const uint8_t *zz, int32_t &k,
                        int32_t stored, uint32_t al) {
  b.ensure(16);
  const uint32_t e = b.lookahead(ac);
  uint32_t rs;
  if (entryTotal(e) != 0) {
    // Code and magnitude bits in one step. The size field of the entry's
    // symbol tells a coefficient at once; a run of 16 zeros would add a
    // value 0, which changes nothing.
    b.drop(entryTotal(e));
    if ((e & 0xF00u) != 0) {
      k += static_cast<int32_t>((e >> 12) & 15u);
      if (kStore && k < stored) {
        int16_t &c = block[zz[k]];
        c = low16((kAdd ? static_cast<uint32_t>(c) : 0u) + (static_cast<uint32_t>(entryValue(e)) << al));
      }
      ++k;
      return -1;
    }
    rs = entrySymbol(e);
  } else {
    rs = b.symbol(ac, e, fail);
    const uint32_t s = rs & 15u;
    if (s != 0) {
      k += static_cast<int32_t>(rs >> 4);
      if (kStore && k < stored) {
        int16_t &c = block[zz[k]];
        c = low16((kAdd ? static_cast<uint32_t>(c) : 0u) + (static_cast<uint32_t>(b.receiveExtend(s)) << al));
      } else {
        b.ensure(static_cast<int32_t>(s));
        b.drop(s);
      }
      ++k;
      return -1;
    }
  }
  const uint32_t r = rs >> 4;
  if (r != 15) return static_cast<int32_t>(r);
  k += 16;
  return -1;
}

// AC symbols from zig-zag position k up to end: values (shifted by al) are
// added (kAdd) or, on a cleared block, stored at the positions below stored,
// the others decoded and dropped (a
// loop without stores once k has passed the stored positions).
// Returns r of the end-of-band symbol that stopped the band, or -1.
template <bool kAdd>
[[gnu::always_inline]] inline int32_t decodeAcBand(int16_t *block, Bits &b, const Table *ac, uint32_t *fail, const uint8_t *zz,
                            int32_t k, int32_t end, int32_t stored, uint32_t al) {
  if (ac == nullptr) {
    if (k >= end) return -1;
    *fail = 1;  // every symbol would fail as 0: an end of band
    return 0;
  }
  while (k < end && k < stored) {
    const int32_t r = acSymbol<true, kAdd>(block, b, ac, fail, zz, k, stored, al);
    if (r >= 0) return r;
  }
  if (ac->skipBuilt) {
    // Several dropped symbols a step while they lie wholly inside the band:
    // the same positions and bits as one symbol at a time.
    while (k < end) {
      b.ensure(16);
      const uint32_t e = ac->skip[b.peek(TAV_QJX_HUFFMAN_SKIP_BITS)];
      const int32_t after = k + static_cast<int32_t>(tav_qjx_JpegHuffmanSkip_positions(e));
      if (e != 0 && (tav_qjx_JpegHuffmanSkip_eob(e) ? after < end : after <= end)) {
        b.drop(tav_qjx_JpegHuffmanSkip_bits(e));
        k = after;
        if (tav_qjx_JpegHuffmanSkip_eob(e)) return 0;
        continue;
      }
      const int32_t r = acSymbol<false, kAdd>(block, b, ac, fail, zz, k, stored, al);
      if (r >= 0) return r;
    }
    return -1;
  }
  while (k < end) {
    const int32_t r = acSymbol<false, kAdd>(block, b, ac, fail, zz, k, stored, al);
    if (r >= 0) return r;
  }
  return -1;
}

// The AC band of a sequential block whose every position is stored (scale
// 1/1): as decodeAcBand with stored = end = 64, its loop testing one bound and
// the common symbol (a value whose code and magnitude bits fit in the
// lookahead) taken from its entry alone, through the lookahead's address held
// in a register.
[[gnu::always_inline]] inline void fullAcBand(int16_t *block, Bits &b, const Table *ac, uint32_t *fail,
                                              const uint8_t *zz) {
  if (ac == nullptr) {
    *fail = 1;  // every symbol would fail as 0: an end of band
    return;
  }
  const uint32_t *const fast = ac->fast;
  int32_t k = 1;
  while (k < 64) {
    b.ensure(16);
    const uint32_t e = fast[b.peek(TAV_QJX_HUFFMAN_FAST_BITS)];
    if (__builtin_expect(entryTotal(e) != 0 && (e & 0xF00u) != 0, 1)) {
      b.drop(entryTotal(e));
      k += static_cast<int32_t>((e >> 12) & 15u);
      if (__builtin_expect(k < 64, 1)) block[zz[k]] = low16(static_cast<uint32_t>(entryValue(e)));
      ++k;
      continue;
    }
    if (acSymbol<true, false>(block, b, ac, fail, zz, k, 64, 0) >= 0) return;
  }
}

// One block of a sequential scan: the kept positions cleared, DC, then AC
// (kFull: limit is 64).
// Past 16 kept positions the whole block is cleared (a few vector stores cost
// less than one store per kept position; the others are written by nothing).
template <bool kFull>
[[gnu::always_inline]] inline void decodeBaselineBlock(int16_t *block, Bits &b, const Table *dc, const Table *ac,
                                                       uint32_t *fail, int32_t *pred, const uint8_t *zz,
                                                       int32_t limit) {
  if (limit > 16) {
    std::memset(block + 1, 0, 63 * sizeof(int16_t));
  } else {
    for (int32_t k = 1; k < limit; ++k) block[zz[k]] = 0;
  }
  decodeDc(block, b, dc, fail, pred, 0);
  if constexpr (kFull)
    fullAcBand(block, b, ac, fail, zz);
  else
    decodeAcBand<false>(block, b, ac, fail, zz, 1, 64, limit, 0);
}

// Blocks of a sequential scan read one after another through one reader
// (block i of component component[i], with its predictor and tables). Running
// out of data is sticky, so one check after the last block flags exactly what
// a check after every block would.
template <bool kFull>
[[gnu::always_inline]] inline void baselineBlocks(int16_t *const *blocks, const uint8_t *component, int32_t count,
                                                  uint32_t *fail, int32_t *pred, Reader *rd, const Table *const *dc,
                                                  const Table *const *ac, const uint8_t *zz, int32_t limit) {
  Bits b(rd);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t j = component[i];
    decodeBaselineBlock<kFull>(blocks[i], b, dc[j], ac[j], fail, pred + j, zz, limit);
  }
  b.noteEnd(fail);
}

// The band of a progressive scan: Ss, end = Se + 1, Al.
struct Band {
  uint32_t ss, se, al;
  int32_t end;
  explicit Band(const tav_qjx_JpegScanDec *scan)
      : ss(scan->header.Ss & 63u), se(scan->header.Se & 63u), al(scan->header.Al & 15u),
        end(static_cast<int32_t>(scan->header.Se & 63u) + 1) {}
};

// The AC band of a first scan where every position of it is stored: as
// decodeAcBand<true>, with the common symbol (a value whose code and
// magnitude bits fit in the lookahead) taken from its entry alone.
[[gnu::always_inline]] inline int32_t firstAcBand(int16_t *block, Bits &b, const Table *ac, uint32_t *fail,
                                                  const uint8_t *zz, int32_t k, int32_t end, uint32_t al) {
  while (k < end) {
    b.ensure(16);
    const uint32_t e = b.lookahead(ac);
    if (entryTotal(e) != 0 && (e & 0xF00u) != 0) {
      b.drop(entryTotal(e));
      k += static_cast<int32_t>((e >> 12) & 15u);
      if (k < end) {
        int16_t &c = block[zz[k]];
        c = low16(static_cast<uint32_t>(c) + (static_cast<uint32_t>(entryValue(e)) << al));
      }
      ++k;
      continue;
    }
    const int32_t r = acSymbol<true, true>(block, b, ac, fail, zz, k, end, al);
    if (r >= 0) return r;
  }
  return -1;
}

// One block of a first scan: DC (clearing the block) or one AC band.
[[gnu::always_inline]] inline void firstBlock(int16_t *block, Bits &b, const Band &band, uint32_t *fail,
                                              int32_t *pred, uint32_t *eobRun, const Table *dc, const Table *ac,
                                              const uint8_t *zz, int32_t limit) {
  int32_t k;
  if (band.ss == 0) {
    std::memset(block, 0, 64 * sizeof(int16_t));
    decodeDc(block, b, dc, fail, pred, band.al);
    k = 1;
  } else {
    k = static_cast<int32_t>(band.ss);
  }
  if (band.se == 0 || *eobRun > 0) {
    if (band.se != 0) --*eobRun;
    return;
  }
  const int32_t end = band.end;
  const int32_t r = ac != nullptr && end <= limit ? firstAcBand(block, b, ac, fail, zz, k, end, band.al)
                                                  : decodeAcBand<true>(block, b, ac, fail, zz, k, end,
                                                                       end < limit ? end : limit, band.al);
  if (r >= 0) *eobRun = (1u << r) + b.take(r) - 1u;
}

// Correction bits for the positions set in m, in position order: up to 16
// bits taken at once (the same bits as one at a time).
inline void refinePositions(Bits &b, int16_t *block, const uint8_t *zz, uint64_t m, uint32_t p) {
  while (m != 0) {
    const int32_t total = __builtin_popcountll(m);
    const int32_t n = total < 16 ? total : 16;
    const uint32_t bits = b.take(n);
    if (total <= 16) {
      // The last bits: most are 0 and change nothing, so the positions are
      // passed in runs up to each bit 1 (the first position's bit on top).
      uint64_t rest = static_cast<uint64_t>(bits) << (64 - n);
      while (rest != 0) {
        const int32_t z = __builtin_clzll(rest);
        for (int32_t i = 0; i < z; ++i) m &= m - 1u;
        int16_t *c = &block[zz[__builtin_ctzll(m)]];
        *c = low16(static_cast<uint32_t>(*c) + (*c >= 0 ? p : 0u - p));
        m &= m - 1u;
        rest = (rest << z) << 1;
      }
      return;
    }
    for (int32_t i = n - 1; i >= 0; --i, m &= m - 1u) {
      if (((bits >> i) & 1u) == 0) continue;
      int16_t *c = &block[zz[__builtin_ctzll(m)]];
      *c = low16(static_cast<uint32_t>(*c) + (*c >= 0 ? p : 0u - p));
    }
  }
}

// Positions lo <= k < hi as bits (0 <= lo, hi <= 64).
inline uint64_t positionsBetween(int32_t lo, int32_t hi) {
  if (lo >= hi) return 0;
  const uint64_t upTo = hi >= 64 ? ~uint64_t(0) : (uint64_t(1) << hi) - 1u;
  return upTo & (~uint64_t(0) << lo);
}

// One block of a refinement scan, given which of its positions have history
// (nonzero, in coding order).
//
// The walk keeps two sets of the band's positions not yet passed: those with
// history and those without. A new value goes to the (r + 1)-th position
// without history; the positions with history before it take their
// correction bits. The common symbol (a new value, size 1, its code and sign
// bit inside the 10-bit lookahead) is handled from its lookahead entry alone;
// end-of-band runs, the run of 16 zeros, longer codes and sizes other than 1
// (damaged data: one sign bit all the same) go the general way.
// kTable: ac is not null (without a table every symbol fails as an end of
// band).
template <bool kTable>
[[gnu::always_inline]] inline void refineBlock(int16_t *block, Bits &b, const Band &band, uint32_t *fail,
                                               uint32_t *eobRun, const Table *ac, const uint8_t *zz,
                                               uint64_t history) {
  const uint32_t p = 1u << band.al;
  int32_t k = static_cast<int32_t>(band.ss);
  if (band.ss == 0) {
    block[0] = low16(static_cast<uint32_t>(block[0]) | (b.take(1) << band.al));
    k = 1;
  }
  if (k >= band.end) {
    if (*eobRun > 0) --*eobRun;
    return;
  }
  const uint64_t inBand = positionsBetween(k, band.end);
  uint64_t withHistory = history & inBand, without = ~history & inBand;
  if (*eobRun == 0) {
    for (;;) {
      b.ensure(16);
      const uint32_t e = kTable ? b.lookahead(ac) : 0u;
      uint32_t r, value;
      if ((e & 0xF0Fu) > 0x100u && (e & 0xF0Fu) < 0x110u) {
        // Size 1 and code plus sign bit in the lookahead: the entry's value
        // is the sign (+1 or -1).
        b.drop(entryTotal(e));
        r = (e >> 12) & 15u;
        value = static_cast<uint32_t>(entryValue(e)) << band.al;
      } else {
        const uint32_t rs = b.symbol(ac, fail);
        r = rs >> 4;
        if ((rs & 15u) != 0) {
          value = b.take(1) != 0 ? p : 0u - p;
        } else if (r < 15) {
          *eobRun = (1u << r) + b.take(static_cast<int32_t>(r));
          break;
        } else {
          value = 0;  // 16 zeros: the last of them stays 0
        }
      }
      for (; r > 0; --r) without &= without - 1u;
      // The position the value goes to (none left: damaged data, every
      // remaining position with history is passed).
      const uint64_t at = without & (uint64_t(0) - without);
      const uint64_t passed = withHistory & (at - 1u);
      withHistory ^= passed;
      without ^= at;
      if (passed != 0) refinePositions(b, block, zz, passed, p);
      if (at == 0) break;
      block[zz[__builtin_ctzll(at)]] = low16(value);
      if ((without | withHistory) == 0) break;
    }
  }
  if (*eobRun > 0) {
    // The rest of the band: a correction bit for each position with history.
    refinePositions(b, block, zz, withHistory, p);
    --*eobRun;
  }
}

// Blocks of a progressive scan read one after another through one reader
// whose state stays in registers; running out of data is sticky, so one check
// after the last block flags what a check after every block would.
template <bool kRefine>
[[gnu::always_inline]] inline void progressiveRow(int16_t *const *blocks, int32_t count, uint32_t *fail,
                                                  int32_t *pred, uint32_t *eobRun, Reader *rd,
                                                  const tav_qjx_JpegScanDec *scan, const Table *dc, const Table *ac,
                                                  const uint8_t *zz, int32_t limit) {
  const Band band(scan);
  if constexpr (kRefine) {
    const bool hasAc = band.end > (band.ss == 0 ? 1 : static_cast<int32_t>(band.ss));
    Bits b(rd);
    for (int32_t i = 0; i < count; ++i) {
      // The history of the block's band, by vector code in line.
      const uint64_t history = hasAc ? tav_qjx_JpegDecFunc_nonzeroMaskInline(blocks[i], zz) : 0;
      if (ac != nullptr)
        refineBlock<true>(blocks[i], b, band, fail, eobRun, ac, zz, history);
      else
        refineBlock<false>(blocks[i], b, band, fail, eobRun, ac, zz, history);
    }
    b.noteEnd(fail);
  } else {
    const int32_t stored = clampLimit(limit);
    Bits b(rd);
    for (int32_t i = 0; i < count; ++i) firstBlock(blocks[i], b, band, fail, pred, eobRun, dc, ac, zz, stored);
    b.noteEnd(fail);
  }
}

// The DC values of an interleaved DC scan's MCU: block i belongs to scan
// component component[i], with its predictor and table; a first scan clears
// the block and sets its DC value, a refinement scan adds one bit to it.
[[gnu::always_inline]] inline void dcBlocks(int16_t *const *blocks, const uint8_t *component, int32_t count,
                                            uint32_t *fail, int32_t *pred, Reader *rd,
                                            const tav_qjx_JpegScanDec *scan, const Table *const *dc) {
  const uint32_t al = scan->header.Al & 15u;
  Bits b(rd);
  if (scan->decode != tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeHuffman) {
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t j = component[i];
      std::memset(blocks[i], 0, 64 * sizeof(int16_t));
      decodeDc(blocks[i], b, dc[j], fail, pred + j, al);
    }
  } else {
    for (int32_t i = 0; i < count; ++i) blocks[i][0] = low16(static_cast<uint32_t>(blocks[i][0]) | (b.take(1) << al));
  }
  b.noteEnd(fail);
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman(
    int16_t *block, uint32_t *fail, int32_t *pred, uint32_t *eobRun, Reader *rd,
    const tav_qjx_JpegScanDec *scan, const Table *dc, const Table *ac, const uint8_t *zz,
    int32_t limit) {
  static const uint8_t kComponent = 0;
  if (clampLimit(limit) == 64)
    return tav_qjx_JpegDecHuffmanFuncBaseline_decodeFullBlocks(&block, &kComponent, 1, fail, pred, rd, &dc, &ac, zz);
  return tav_qjx_JpegDecHuffmanFuncBaseline_decodeBlocks(&block, &kComponent, 1, fail, pred, rd, &dc, &ac, zz, limit);
}

// The two sequential decoders start on a 64-byte line: where their loops
// begin relative to the padding the compiler puts before loop heads then does
// not move with the code laid out before them.
__attribute__((aligned(64))) tav_qjx_Status tav_qjx_JpegDecHuffmanFuncBaseline_decodeBlocks(
    int16_t *const *blocks, const uint8_t *component, int32_t count, uint32_t *fail, int32_t *pred, Reader *rd,
    const Table *const *dc, const Table *const *ac, const uint8_t *zz, int32_t limit) {
  baselineBlocks<false>(blocks, component, count, fail, pred, rd, dc, ac, zz, clampLimit(limit));
  return TAV_QJX_OK;
}

__attribute__((aligned(64))) tav_qjx_Status tav_qjx_JpegDecHuffmanFuncBaseline_decodeFullBlocks(
    int16_t *const *blocks, const uint8_t *component, int32_t count, uint32_t *fail, int32_t *pred, Reader *rd,
    const Table *const *dc, const Table *const *ac, const uint8_t *zz) {
  baselineBlocks<true>(blocks, component, count, fail, pred, rd, dc, ac, zz, 64);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecHuffmanFuncProgressiveDc_decodeBlocks(int16_t *const *blocks, const uint8_t *component,
                                                                   int32_t count, uint32_t *fail, int32_t *pred,
                                                                   Reader *rd, const tav_qjx_JpegScanDec *scan,
                                                                   const Table *const *dc) {
  dcBlocks(blocks, component, count, fail, pred, rd, scan, dc);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeBlocks(
    int16_t *const *blocks, int32_t count, uint32_t *fail, int32_t *pred, uint32_t *eobRun, Reader *rd,
    const tav_qjx_JpegScanDec *scan, const Table *dc, const Table *ac, const uint8_t *zz, int32_t limit) {
  progressiveRow<false>(blocks, count, fail, pred, eobRun, rd, scan, dc, ac, zz, limit);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeBlocks(
    int16_t *const *blocks, int32_t count, uint32_t *fail, int32_t *pred, uint32_t *eobRun, Reader *rd,
    const tav_qjx_JpegScanDec *scan, const Table *dc, const Table *ac, const uint8_t *zz, int32_t limit) {
  progressiveRow<true>(blocks, count, fail, pred, eobRun, rd, scan, dc, ac, zz, limit);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeHuffman(
    int16_t *block, uint32_t *fail, int32_t *pred, uint32_t *eobRun, Reader *rd,
    const tav_qjx_JpegScanDec *scan, const Table *dc, const Table *ac, const uint8_t *zz,
    int32_t limit) {
  const Band band(scan);
  Bits b(rd);
  firstBlock(block, b, band, fail, pred, eobRun, dc, ac, zz, clampLimit(limit));
  b.noteEnd(fail);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeHuffman(
    int16_t *block, uint32_t *fail, int32_t *pred, uint32_t *eobRun, Reader *rd,
    const tav_qjx_JpegScanDec *scan, const Table *dc, const Table *ac, const uint8_t *zz,
    int32_t limit) {
  progressiveRow<true>(&block, 1, fail, pred, eobRun, rd, scan, dc, ac, zz, limit);
  return TAV_QJX_OK;
}

}  // extern "C"
