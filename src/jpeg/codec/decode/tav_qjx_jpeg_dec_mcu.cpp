// Per-MCU decoding: begin (scale, output functions, tone curve, which scans
// are read), decoding and skipping one MCU, preparing an MCU row.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "jpeg/base/tav_qjx_format_class.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct_gains.h"
#include "simd/tav_neon.h"

namespace {

// Zig-zag positions that cover the top-left corner kept at each scale.
constexpr int32_t kScaleLimit[4] = {64, 25, 5, 3};
constexpr int64_t kSkipTableBlocks[4] = {0, 16384, 6144, 3072};

bool multiScan(const tav_qjx_JpegDec *dec) { return dec->frameMarker == TAV_QJX_MARKER_SOF2; }

// Block columns and rows that scan component j codes in the current MCU:
// a one-component scan codes only the blocks that hold image data.
void blockCounts(const tav_qjx_JpegDec *dec, const tav_qjx_JpegScanDec *scan, uint32_t j, int32_t mx,
                 int32_t my, int32_t *cols, int32_t *rows) {
  const tav_qjx_JpegDecComponent &c = dec->components[scan->header.Cs[j]];
  *cols = c.H;
  *rows = c.V;
  if (scan->header.Ns != 1) return;
  if (mx == dec->mcuColumns - 1) *cols = ((dec->width - 1) & (dec->mcuWidth - 1)) / (dec->mcuWidth / c.H) + 1;
  if (my == dec->mcuRows - 1) *rows = ((dec->height - 1) & (dec->mcuHeight - 1)) / (dec->mcuHeight / c.V) + 1;
}

void clearComponentBlocks(tav_qjx_JpegDec *dec) {
  for (int32_t k = 0; k < dec->componentCount; ++k) {
    const tav_qjx_JpegDecComponent &c = dec->components[dec->lowestId + k];
    for (int32_t i = 0; i < c.H * c.V; ++i) std::memset(dec->coefficients[k][i], 0, 64 * sizeof(int16_t));
  }
}

// Whether the first scan clears every block of each MCU before anything else
// writes it: a first DC scan of a progressive frame, of every component
// (each once), read as one block list (it clears each block before its DC
// value, and clearScanBlocks clears them once it cannot read).
bool clearsEveryBlock(const tav_qjx_JpegDec *dec) {
  if (dec->scanUsed < 1) return false;
  const tav_qjx_JpegScanDec &scan = dec->scanPool[0];
  uint32_t components = 0;
  for (uint32_t j = 0; j < scan.header.Ns && j < 3; ++j) components |= 1u << scan.component[j];
  return !scan.skipped && scan.decode == tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeHuffman &&
         scan.mcuBlockCount > 0 && scan.mcuBlockCount == dec->mcuPlan.count &&
         components == (1u << dec->componentCount) - 1u;
}

void clearScanBlocks(tav_qjx_JpegScanDec *scan) {
  for (uint32_t j = 0; j < scan->header.Ns; ++j)
    for (int i = 0; i < 4; ++i)
      if (scan->coefficients[j][i] != nullptr) std::memset(scan->coefficients[j][i], 0, 64 * sizeof(int16_t));
}

constexpr uint32_t kIndexModes = TAV_QJX_DEC_MODE_BUILD_MAP | TAV_QJX_DEC_MODE_USE_MAP;

bool keptComponent(const tav_qjx_JpegDec *dec, const tav_qjx_JpegScanDec *scan) {
  return scan->keepsFirstRow != 0 && ((dec->keptMask >> scan->component[0]) & 1u) != 0;
}

bool usesKeptRow(const tav_qjx_JpegDec *dec, const tav_qjx_JpegScanDec *scan) {
  return dec->keptRowInUse != 0 && keptComponent(dec, scan);
}

bool progressiveDecode(const tav_qjx_JpegScanDec &scan) {
  return scan.decode == tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeHuffman ||
         scan.decode == tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeHuffman;
}

// The components whose first block rows can be kept: two block rows per MCU
// (reader 1 passes over the first one in one-component scans). Their AC
// scans (one-component, from position 1 on) are kept; every other scan of
// theirs touches only the DC value, and those that clear the block come
// before the first kept one. So the AC values reader 1's pass builds are
// those of the MCU row, and the DC value is the other scans' alone. Marks
// the kept scans. An index records and restores reader 0's places: never
// with one.
uint32_t markKeptScans(tav_qjx_JpegDec *dec) {
  for (int32_t i = 0; i < dec->scanUsed; ++i) dec->scanPool[i].keepsFirstRow = dec->scanPool[i].aheadForIndexOnly = 0;
  if (!multiScan(dec) || (dec->mode & kIndexModes) != 0) return 0;
  uint32_t kept = 0, other = 0;
  for (int32_t i = 0; i < dec->scanUsed; ++i) {
    tav_qjx_JpegScanDec &scan = dec->scanPool[i];
    if (scan.skipped) continue;
    const tav_qjx_JpegScanHeader &h = scan.header;
    const bool progressive = progressiveDecode(scan);
    scan.keepsFirstRow = progressive && h.Ns == 1 && scan.twoReaders && h.Ss >= 1 ? 1u : 0u;
    for (uint32_t j = 0; j < h.Ns && j < 3; ++j) {
      const uint32_t bit = 1u << scan.component[j];
      if (scan.keepsFirstRow)
        kept |= bit;
      else if (!progressive || h.Se != 0 || (h.Ah == 0 && (kept & bit) != 0))
        other |= bit;
    }
  }
  const uint32_t mask = kept & ~other;
  // Interleaved scans give history (to later scans in reader 1's pass) only
  // to the blocks that are not kept.
  uint32_t needed = 0;
  for (int32_t i = dec->scanUsed - 1; i >= 0; --i) {
    tav_qjx_JpegScanDec &scan = dec->scanPool[i];
    scan.aheadForIndexOnly = 0;
    if (scan.skipped || !scan.twoReaders) continue;
    uint32_t bits = 0;
    for (uint32_t j = 0; j < scan.header.Ns && j < 3; ++j) bits |= 1u << scan.component[j];
    if (scan.header.Ns == 1) {
      if (!scan.keepsFirstRow || (mask & bits) == 0) needed |= bits;
    } else if ((needed & bits) != 0) {
      needed |= bits;
    } else {
      scan.aheadForIndexOnly = 1;
    }
  }
  return mask;
}

tav_qjx_Status allocateKeptRows(tav_qjx_JpegDec *dec) {
  const uint32_t mask = markKeptScans(dec);
  if (mask == 0) return TAV_QJX_OK;
  uint32_t blocks[3] = {}, total = 0;
  for (int32_t k = 0; k < dec->componentCount && k < 3; ++k)
    if ((mask >> k) & 1u) total += blocks[k] = static_cast<uint32_t>(dec->mcuColumns * dec->components[dec->lowestId + k].H);
  dec->keptRows = static_cast<int16_t *>(tav_qjx_JpegDec_alignedMalloc(dec->env, total * 128u, 16));
  if (dec->keptRows == nullptr) return TAV_QJX_E_NOMEM;
  int16_t *p = dec->keptRows;
  for (int32_t k = 0; k < 3; ++k) {
    dec->keptRow[k] = blocks[k] != 0 ? p : nullptr;
    p += 64 * blocks[k];
  }
  dec->keptRowsSize = total * 128u;
  dec->keptMask = mask;
  return TAV_QJX_OK;
}

// One kept scan's first block row of MCU column mx into the kept row,
// through reader idx.
// The blocks of a row through one call of the progressive decoders (none for
// other decoders).
tav_qjx_JpegDecHuffmanRowFunc rowDecoderOf(tav_qjx_JpegDecHuffmanFunc decode) {
  if (decode == tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeHuffman)
    return tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeBlocks;
  if (decode == tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeHuffman)
    return tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeBlocks;
  return nullptr;
}

void decodeKeptBlocks(tav_qjx_JpegDec *dec, tav_qjx_JpegScanDec *scan, int32_t mx, int32_t idx, uint32_t *fail) {
  int32_t cols, rows;
  blockCounts(dec, scan, 0, mx, dec->mcuRow, &cols, &rows);
  int16_t *const kept = dec->keptRow[scan->component[0]] + 64 * dec->components[scan->header.Cs[0]].H * mx;
  const tav_qjx_JpegDecHuffmanRowFunc rowDecode = rowDecoderOf(scan->decode);
  if (scan->restartInterval == 0 && rowDecode != nullptr && cols > 0 && cols <= 4) {
    int16_t *blocks[4];
    for (int32_t c = 0; c < cols; ++c) blocks[c] = kept + 64 * c;
    rowDecode(blocks, cols, fail, scan->dcSet[idx], &scan->eobRun[idx], &scan->reader[idx], scan, scan->dcTable[0],
              scan->acTable[0], dec->zigzag, scan->limit);
    return;
  }
  for (int32_t c = 0; c < cols; ++c) {
    scan->decode(kept + 64 * c, fail, scan->dcSet[idx], &scan->eobRun[idx], &scan->reader[idx], scan,
                 scan->dcTable[0], scan->acTable[0], dec->zigzag, scan->limit);
    tav_qjx_JpegScanDec_restartReader(scan, idx);
  }
}

// One kept scan's first block rows of the whole MCU row into the kept row,
// through reader idx: the blocks lie one after another there, so that a row
// goes through few calls of the row decoder.
void decodeKeptRow(tav_qjx_JpegDec *dec, tav_qjx_JpegScanDec *scan, int32_t idx, uint32_t *fail) {
  const tav_qjx_JpegDecHuffmanRowFunc rowDecode = rowDecoderOf(scan->decode);
  const int32_t last = dec->mcuColumns - 1;
  int32_t cols, rows;
  blockCounts(dec, scan, 0, last, dec->mcuRow, &cols, &rows);
  if (scan->restartInterval != 0 || rowDecode == nullptr || last < 0) {
    for (int32_t mx = 0; mx <= last; ++mx) decodeKeptBlocks(dec, scan, mx, idx, fail);
    return;
  }
  int16_t *const kept = dec->keptRow[scan->component[0]];
  const int32_t total = dec->components[scan->header.Cs[0]].H * last + cols;
  int16_t *blocks[64];
  for (int32_t i = 0; i < total;) {
    const int32_t n = total - i < 64 ? total - i : 64;
    for (int32_t c = 0; c < n; ++c) blocks[c] = kept + 64 * (i + c);
    rowDecode(blocks, n, fail, scan->dcSet[idx], &scan->eobRun[idx], &scan->reader[idx], scan, scan->dcTable[0],
              scan->acTable[0], dec->zigzag, scan->limit);
    i += n;
  }
}

// A scan that cannot read on changes what the MCUs after it take from the
// later scans: reader 0 decodes the first block rows left out up to the
// current MCU (into the kept row, whose entries there are used), and the row
// goes on the plain way.
void catchUpKeptRow(tav_qjx_JpegDec *dec) {
  dec->keptRowInUse = 0;
  for (int32_t mx = 0; mx <= dec->mcuColumn; ++mx) {
    for (int32_t k = 0; k < 3; ++k)
      if ((dec->keptMask >> k) & 1u)
        std::memset(dec->keptRow[k] + 64 * dec->components[dec->lowestId + k].H * mx, 0,
                    64 * sizeof(int16_t) * static_cast<uint32_t>(dec->components[dec->lowestId + k].H));
    for (int32_t i = 0; i < dec->scanUsed; ++i) {
      tav_qjx_JpegScanDec *scan = &dec->scanPool[i];
      if (!scan->skipped && keptComponent(dec, scan)) decodeKeptBlocks(dec, scan, mx, 0, &scan->failsToRead);
    }
  }
}

// The AC values of the current MCU's first block row of the kept components.
void takeKeptRow(tav_qjx_JpegDec *dec) {
  for (int32_t k = 0; k < 3; ++k) {
    if (((dec->keptMask >> k) & 1u) == 0) continue;
    const int32_t h = dec->components[dec->lowestId + k].H;
    const int16_t *src = dec->keptRow[k] + 64 * h * dec->mcuColumn;
    for (int32_t c = 0; c < h; ++c) std::memcpy(dec->coefficients[k][c] + 1, src + 64 * c + 1, 63 * sizeof(int16_t));
  }
}

// An interleaved sequential scan's MCU, or an interleaved DC scan's of a
// progressive frame, in one call (its block list), then the restart check.
// kReduced: the caller knows that limit is below 64 (a reduced scale).
template <bool kReduced = false>
inline void decodeMcuBlocks(tav_qjx_JpegDec *dec, tav_qjx_JpegScanDec *scan, int32_t limit) {
  if (scan->decode != tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman)
    tav_qjx_JpegDecHuffmanFuncProgressiveDc_decodeBlocks(scan->mcuBlocks, scan->mcuBlockComponent,
                                                         scan->mcuBlockCount, &scan->failsToRead, scan->dcByRow[0],
                                                         scan->readerByRow[0], scan, scan->dcTable);
  else if (!kReduced && limit >= 64)
    tav_qjx_JpegDecHuffmanFuncBaseline_decodeFullBlocks(scan->mcuBlocks, scan->mcuBlockComponent, scan->mcuBlockCount,
                                                        &scan->failsToRead, scan->dcByRow[0], scan->readerByRow[0],
                                                        scan->dcTable, scan->acTable, dec->zigzag);
  else
    tav_qjx_JpegDecHuffmanFuncBaseline_decodeBlocks(scan->mcuBlocks, scan->mcuBlockComponent, scan->mcuBlockCount,
                                                    &scan->failsToRead, scan->dcByRow[0], scan->readerByRow[0],
                                                    scan->dcTable, scan->acTable, dec->zigzag, limit);
  if (scan->restartInterval != 0) tav_qjx_JpegScanDec_handleRestart(scan, 0);
}

// Decodes the blocks of one scan for the current MCU through the readers by
// block row. Restart intervals count blocks in one-component scans and MCUs
// in interleaved ones. (decodeMCU takes an interleaved scan's block list and
// the common one-component case in line, see decodeMcuScan.)
[[gnu::noinline]] void decodeScan(tav_qjx_JpegDec *dec, tav_qjx_JpegScanDec *scan, int32_t limit, bool stopOnFail) {
  const tav_qjx_JpegScanHeader &h = scan->header;
  const tav_qjx_JpegDecHuffmanFunc decode = scan->decode;
  const uint8_t *const zigzag = dec->zigzag;
  // Restart bookkeeping per block only where a one-component scan has restarts.
  const bool blockRestarts = h.Ns == 1 && scan->restartInterval != 0;
  // A kept first block row is not read again.
  const int32_t firstRow = usesKeptRow(dec, scan) ? 1 : 0;
  // The blocks of a row through one call of the progressive decoders, unless
  // restarts or a stop on failure need a look between the blocks.
  const tav_qjx_JpegDecHuffmanRowFunc rowDecode = stopOnFail || blockRestarts ? nullptr : rowDecoderOf(decode);
  for (uint32_t j = 0; j < h.Ns; ++j) {
    const int32_t hh = dec->components[h.Cs[j]].H;
    int32_t cols, rows;
    blockCounts(dec, scan, j, dec->mcuColumn, dec->mcuRow, &cols, &rows);
    const tav_qjx_JpegHuffmanDec *const dcTable = scan->dcTable[j];
    const tav_qjx_JpegHuffmanDec *const acTable = scan->acTable[j];
    int16_t *const *const blocks = scan->coefficients[j];
    for (int32_t r = firstRow; r < rows; ++r) {
      int32_t *const dc = scan->dcByRow[r] + j;
      uint32_t *const eob = scan->eobByRow[r];
      tav_qjx_JpegBitIStream *const reader = scan->readerByRow[r];
      if (rowDecode != nullptr) {
        if (cols > 0) rowDecode(blocks + hh * r, cols, &scan->failsToRead, dc, eob, reader, scan, dcTable, acTable,
                                zigzag, limit);
        continue;
      }
      for (int32_t c = 0; c < cols; ++c) {
        if (stopOnFail && scan->failsToRead) return;
        decode(blocks[hh * r + c], &scan->failsToRead, dc, eob, reader, scan, dcTable, acTable, zigzag, limit);
        if (blockRestarts) tav_qjx_JpegScanDec_handleRestart(scan, r);
      }
    }
  }
  if (h.Ns != 1 && scan->restartInterval != 0) tav_qjx_JpegScanDec_handleRestart(scan, 0);
}

// One scan's blocks of the current MCU for decodeMCU, the common cases in
// line (no call with its frame per scan and MCU): an interleaved scan's block
// list; a one-component progressive scan without restarts whose MCU lies
// inside the picture (inside: in neither the last MCU column nor the last MCU
// row, so all its blocks are coded), one call per block row. The others
// through decodeScan.
[[gnu::always_inline]] inline void decodeMcuScan(tav_qjx_JpegDec *dec, tav_qjx_JpegScanDec *scan, bool inside) {
  if (scan->mcuBlockCount > 0) {
    decodeMcuBlocks(dec, scan, scan->limit);
    return;
  }
  const tav_qjx_JpegScanHeader &h = scan->header;
  if (inside && h.Ns == 1 && scan->restartInterval == 0) {
    if (const tav_qjx_JpegDecHuffmanRowFunc rowDecode = rowDecoderOf(scan->decode)) {
      const tav_qjx_JpegDecComponent &c = dec->components[h.Cs[0]];
      // A kept first block row is not read again.
      for (int32_t r = usesKeptRow(dec, scan) ? 1 : 0; r < c.V; ++r)
        rowDecode(scan->coefficients[0] + c.H * r, c.H, &scan->failsToRead, scan->dcByRow[r], scan->eobByRow[r],
                  scan->readerByRow[r], scan, scan->dcTable[0], scan->acTable[0], dec->zigzag, scan->limit);
      return;
    }
  }
  decodeScan(dec, scan, scan->limit, false);
}

// An interleaved sequential scan, or an interleaved DC scan of a progressive
// frame, whose MCU is read through one reader gets the list of its blocks, to
// be decoded in one call in the same order.
void planMcuBlocks(const tav_qjx_JpegDec *dec, tav_qjx_JpegScanDec *scan) {
  const tav_qjx_JpegScanHeader &h = scan->header;
  scan->mcuBlockCount = 0;
  const bool dcOnly = progressiveDecode(*scan) && (h.Ss & 63u) == 0 && (h.Se & 63u) == 0;
  // A grayscale picture's sequential scan has MCUs of one block: a list of one.
  const tav_qjx_JpegDecComponent &c0 = dec->components[h.Cs[0] & 3];
  const bool oneBlock = h.Ns == 1 && dec->componentCount == 1 && c0.H == 1 && c0.V == 1 &&
                        scan->decode == tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman;
  if (!oneBlock &&
      ((scan->decode != tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman && !dcOnly) || h.Ns < 2 || h.Ns > 3))
    return;
  int32_t n = 0;
  for (uint32_t j = 0; j < h.Ns; ++j) {
    const int32_t hh = dec->components[h.Cs[j]].H, vv = dec->components[h.Cs[j]].V;
    for (int32_t r = 0; r < vv; ++r) {
      if (scan->readerByRow[r] != scan->readerByRow[0] || scan->dcByRow[r] != scan->dcByRow[0]) return;
      for (int32_t c = 0; c < hh; ++c) {
        if (n == 10) return;
        scan->mcuBlocks[n] = scan->coefficients[j][hh * r + c];
        scan->mcuBlockComponent[n++] = static_cast<uint8_t>(j);
      }
    }
  }
  scan->mcuBlockCount = n;
}

// The rows of rowSamples, where a single interleaved sequential scan feeds a
// reduced scale and the output class has a row writer; otherwise none.
tav_qjx_Status allocateGatherRows(tav_qjx_JpegDec *dec) {
  const tav_qjx_JpegDecMcuPlan &plan = dec->mcuPlan;
  const bool gray = dec->componentCount == 1 && plan.count == 1;  // one block an MCU
  const bool rows = dec->toImageRow != nullptr && dec->scale > 0 && !multiScan(dec) && dec->scanUsed == 1 &&
                    (gray || (dec->componentCount == 3 && plan.count == plan.hv[0][0] * plan.hv[0][1] + 2)) &&
                    dec->idct != nullptr && !dec->scanPool[0].skipped && dec->scanPool[0].mcuBlockCount == plan.count;
  if (!rows) {
    dec->toImageRow = nullptr;
    return TAV_QJX_OK;
  }
  const int32_t n = 8 >> dec->scale;
  dec->rowSamplesWidth = dec->mcuColumns * plan.hv[0][0] * n;
  const uint32_t size = static_cast<uint32_t>(dec->rowSamplesWidth) * static_cast<uint32_t>((plan.hv[0][1] + 2) * n);
  dec->rowSamples = static_cast<uint8_t *>(tav_qjx_JpegDec_alignedMalloc(dec->env, size, 16));
  if (dec->rowSamples == nullptr) return TAV_QJX_E_NOMEM;
  // A grayscale picture's chroma rows hold 128 throughout; gathering leaves them.
  const uint32_t lumaBytes = static_cast<uint32_t>(dec->rowSamplesWidth) * static_cast<uint32_t>(plan.hv[0][1] * n);
  if (gray) std::memset(dec->rowSamples + lumaBytes, 128, size - lumaBytes);
  return TAV_QJX_OK;
}

// Rows y < N (N = 4 or 2) of a chroma block's samples (rows of 8 bytes), each
// sample twice, into rows of stride w: two sample rows to a vector, whose
// bytes paired with themselves give each row doubled in the low half.
template <int N>
[[gnu::always_inline]] inline void widenChromaRows(uint8_t *dst, const uint8_t *src, int32_t w) {
#pragma GCC unroll 2
  for (int r = 0; r < N; r += 2, src += 16) {
    const uint8x16_t two = vld1q_u8(src);
    const uint8x16_t first = vzip1q_u8(two, two), second = vzip2q_u8(two, two);
    if constexpr (N == 4) {
      vst1_u8(dst + r * w, vget_low_u8(first));
      vst1_u8(dst + (r + 1) * w, vget_low_u8(second));
    } else {
      const uint32_t a = vgetq_lane_u32(vreinterpretq_u32_u8(first), 0);
      const uint32_t b = vgetq_lane_u32(vreinterpretq_u32_u8(second), 0);
      std::memcpy(dst + r * w, &a, 4);
      std::memcpy(dst + (r + 1) * w, &b, 4);
    }
  }
}

// The N x N samples of an MCU's blocks (rows of 8 bytes) into the gathered
// rows of stride w: luma block i at block row i / h, column i % h; chroma
// (when the picture has it) repeated for the h pixel columns each sample covers.
template <int N, bool kChroma>
[[gnu::always_inline]] inline void copyGathered(const tav_qjx_JpegDecMcuPlan &plan, uint8_t *rows, uint8_t *cb,
                                                uint8_t *cr, int32_t w, int32_t h, int32_t luma) {
  for (int32_t i = 0; i < luma; ++i) {
    uint8_t *dst = rows + (i / h) * N * w + (i % h) * N;
    const uint8_t *src = plan.samples[i];
    for (int r = 0; r < N; ++r, dst += w, src += 8) std::memcpy(dst, src, N);
  }
  uint8_t *const chroma[2] = {cb, cr};
  for (int32_t k = 0; k < (kChroma ? 2 : 0); ++k) {
    const uint8_t *src = plan.samples[luma + k];
    uint8_t *dst = chroma[k];
    if (h != 1 && N >= 2) {
      widenChromaRows<N>(dst, src, w);
      continue;
    }
    for (int r = 0; r < N; ++r, dst += w, src += 8) {
      if (h == 1) {
        std::memcpy(dst, src, N);
      } else {
        for (int p = 0; p < 2 * N; ++p) dst[p] = src[p >> 1];
      }
    }
  }
}

// gatherSamples with the 4x4 or 2x2 vector kernel: the blocks that are not
// widened go straight into the gathered rows (the strided entries), the
// widened chroma blocks (4:2:0, 4:2:2) through their samples. Out of line:
// in line, its calls cost the run loops at 1/8 their registers.
template <int N, bool kChroma>
[[gnu::noinline]] void gatherDirect(tav_qjx_JpegDec *dec, int32_t column) {
  static_assert(N == 4 || N == 2);
  const tav_qjx_JpegDecMcuPlan &plan = dec->mcuPlan;
  const int32_t w = dec->rowSamplesWidth, h = plan.hv[0][0], luma = plan.count - (kChroma ? 2 : 0);
  uint8_t *const rows = dec->rowSamples + column;
  uint8_t *const cb = rows + plan.hv[0][1] * N * w, *const cr = cb + N * w;
  const int16_t *const constants = dec->idctConstants;
  const uint32_t *const gains = dec->env != nullptr && !dec->unitGains ? dec->env->sharpnessGain : nullptr;
  const auto direct = N == 4 ? tav_qjx_JpegDecFunc_inverseDCT4x4StridedNEON : tav_qjx_JpegDecFunc_inverseDCT2x2StridedNEON;
  const auto block = N == 4 ? tav_qjx_JpegDecFunc_inverseDCT4x4NEON : tav_qjx_JpegDecFunc_inverseDCT2x2NEON;
  if (luma == 1)
    direct(rows, w, plan.coefficients[0], plan.quant[0], constants, gains);
  else
    for (int32_t i = 0; i < luma; ++i)
      direct(rows + (i / h) * N * w + (i % h) * N, w, plan.coefficients[i], plan.quant[i], constants, gains);
  if constexpr (kChroma) {
    if (h == 1) {
      direct(cb, w, plan.coefficients[luma], plan.quant[luma], constants, gains);
      direct(cr, w, plan.coefficients[luma + 1], plan.quant[luma + 1], constants, gains);
    } else {
      uint8_t *const chroma[2] = {cb, cr};
      for (int32_t k = 0; k < 2; ++k) {
        block(plan.samples[luma + k], nullptr, plan.coefficients[luma + k], plan.quant[luma + k], 1, constants, gains);
        widenChromaRows<N>(chroma[k], plan.samples[luma + k], w);
      }
    }
  }
}

// Sample (0, 0) of the 1x1 kernel when the gains of d(1, 0) and d(0, 1) are
// 0: the DC term alone, d(0, 0) shifted and clamped.
inline uint8_t dcSample(const int16_t *c, const uint16_t *quant) {
  const int32_t v = (int32_t(c[0]) * quant[0]) >> 5;
  return static_cast<uint8_t>((v < -128 ? -128 : (v > 127 ? 127 : v)) + 128);
}

// The two gains the 1x1 kernel reads, in a local table: the sample stores
// cannot change them, so they stay in registers.
struct Gains1x1 {
  uint32_t g[9] = {};
  explicit Gains1x1(const tav_qjx_JpegDec *dec) {
    const uint32_t *gains = dec->env != nullptr && !dec->unitGains ? dec->env->sharpnessGain : nullptr;
    g[1] = gains != nullptr ? gains[1] : 256u;  // 256: unit gain
    g[8] = gains != nullptr ? gains[8] : 256u;
  }
};

void planMcu(tav_qjx_JpegDec *dec) {
  tav_qjx_JpegDecMcuPlan &plan = dec->mcuPlan;
  std::memset(&plan, 0, sizeof plan);
  for (int32_t k = 0; k < dec->componentCount && k < 3; ++k) {
    const tav_qjx_JpegDecComponent &c = dec->components[dec->lowestId + k];
    plan.hv[k][0] = c.H;
    plan.hv[k][1] = c.V;
    for (int32_t i = 0; i < c.H * c.V && plan.count < 12; ++i, ++plan.count) {
      plan.coefficients[plan.count] = dec->coefficients[k][i];
      plan.samples[plan.count] = dec->samples[k][i];
      plan.quant[plan.count] = dec->quant[c.tq];
    }
  }
}

void advance(tav_qjx_JpegDec *dec) {
  if (++dec->mcuColumn >= dec->mcuColumns) {
    dec->mcuColumn = 0;
    ++dec->mcuRow;
  }
}

// Marks the scans needed at the chosen scale: those starting below the kept
// corner, and every earlier scan whose band a needed refinement scan refines
// (its correction bits are read against that history).
void chooseScans(tav_qjx_JpegDec *dec) {
  const int32_t keep = kScaleLimit[dec->scale];
  const int32_t n = dec->scanUsed;
  for (int32_t i = 0; i < n; ++i) dec->scanPool[i].skipped = dec->scanPool[i].header.Ss < static_cast<uint32_t>(keep) ? 0 : 1;
  // An index records every scan's place before every group: all are read.
  if (dec->mode & TAV_QJX_DEC_MODE_BUILD_MAP)
    for (int32_t i = 0; i < n; ++i) dec->scanPool[i].skipped = 0;
  if (!multiScan(dec)) return;
  for (int32_t i = n - 1; i >= 0; --i) {
    const tav_qjx_JpegScanHeader &hi = dec->scanPool[i].header;
    if (dec->scanPool[i].skipped || hi.Ah == 0) continue;
    for (int32_t j = 0; j < i; ++j) {
      tav_qjx_JpegScanDec &sj = dec->scanPool[j];
      const tav_qjx_JpegScanHeader &hj = sj.header;
      if (hj.Ss > hi.Se || hj.Se < hi.Ss) continue;
      bool shared = false;
      for (uint32_t a = 0; a < hi.Ns; ++a)
        for (uint32_t b = 0; b < hj.Ns; ++b) shared |= hi.Cs[a] == hj.Cs[b];
      if (shared) sj.skipped = 0;
    }
  }
}

// Tone curve in units of `unit` per level (32768: Q15; 1: 8-bit): the upper
// half follows 127 x^e + 128 with x stepping by 1/127, the lower half mirrors it.
void buildToneCurve(uint32_t *t, int32_t p, double unit) {
  // Past 512 the exponent turns negative: pow(0, e) is infinite and its
  // conversion to an integer undefined. Below 0 the exponent grows without
  // bound. Keep p where the curve stays finite (every value the engine's
  // interface allows, 0 to 255, lies inside).
  if (p < 0) p = 0;
  if (p > 512) p = 512;
  const double e = (32768.0 - 64.0 * p) / 32768.0;
  double x = 0.0;
  for (int v = 128; v < 256; ++v) {
    const double y = e == 1.0 ? x : std::pow(x, e);  // x to the power 1 is x: the neutral curve skips pow
    t[v] = static_cast<uint32_t>(static_cast<int32_t>((127.0 * y + 128.0) * unit + 0.5));
    x += 1.0 / 127.0;
  }
  const uint32_t top = static_cast<uint32_t>(255.0 * unit);
  for (int v = 127; v >= 0; --v) t[v] = top - t[255 - v];
}

// Whether t[v] == v * unit for every v.
bool isIdentity(const uint32_t *t, uint32_t unit) {
  for (uint32_t v = 0; v < 256; ++v)
    if (t[v] != v * unit) return false;
  return true;
}

// gatherSamples at 1/8 with the closed 1x1 form.
template <bool chroma>
[[gnu::always_inline]] inline void gatherEighth(tav_qjx_JpegDec *dec, int32_t column) {
  const tav_qjx_JpegDecMcuPlan &plan = dec->mcuPlan;
  const int32_t w = dec->rowSamplesWidth, h = plan.hv[0][0], v = plan.hv[0][1], luma = plan.count - (chroma ? 2 : 0);
  uint8_t *const rows = dec->rowSamples + column;
  uint8_t *const cb = rows + v * w, *const cr = cb + w;
  // The closed 1x1 form straight into the rows; where only the DC value is
  // stored, the gains of the other two positions are 0 and the form is the
  // DC term alone.
  if (dec->scanPool[0].limit == 1) {
    for (int32_t i = 0; i < luma; ++i) rows[(i / h) * w + i % h] = dcSample(plan.coefficients[i], plan.quant[i]);
    if constexpr (chroma) {
      *cb = dcSample(plan.coefficients[luma], plan.quant[luma]);
      *cr = dcSample(plan.coefficients[luma + 1], plan.quant[luma + 1]);
    }
  } else {
    const Gains1x1 g(dec);
    for (int32_t i = 0; i < luma; ++i)
      tav_qjx_idct::inverseDCT1x1Sample0(rows + (i / h) * w + i % h, plan.coefficients[i], plan.quant[i], g.g);
    if constexpr (chroma) {
      tav_qjx_idct::inverseDCT1x1Sample0(cb, plan.coefficients[luma], plan.quant[luma], g.g);
      tav_qjx_idct::inverseDCT1x1Sample0(cr, plan.coefficients[luma + 1], plan.quant[luma + 1], g.g);
    }
  }
  for (int32_t i = 1; i < h; ++i) {
    cb[i] = cb[0];
    cr[i] = cr[0];
  }
}

// The samples of the MCU just decoded into the gathered rows (chroma: the
// picture has chroma blocks; a grayscale one's chroma rows stay as they are).
template <bool chroma>
[[gnu::always_inline]] inline void gatherSamples(tav_qjx_JpegDec *dec, int32_t column) {
  if (dec->scale == 3 && dec->idct == tav_qjx_JpegDecFunc_inverseDCT1x1Scalar) {
    gatherEighth<chroma>(dec, column);
    return;
  }
  if (dec->idct == tav_qjx_JpegDecFunc_inverseDCT4x4NEON) {
    gatherDirect<4, chroma>(dec, column);
    return;
  }
  if (dec->idct == tav_qjx_JpegDecFunc_inverseDCT2x2NEON) {
    gatherDirect<2, chroma>(dec, column);
    return;
  }
  const tav_qjx_JpegDecMcuPlan &plan = dec->mcuPlan;
  const int32_t w = dec->rowSamplesWidth, h = plan.hv[0][0], v = plan.hv[0][1], luma = plan.count - (chroma ? 2 : 0);
  const int32_t n = 8 >> dec->scale;
  uint8_t *const rows = dec->rowSamples + column;
  uint8_t *const cb = rows + v * n * w, *const cr = cb + n * w;
  const uint32_t *const gains = dec->env != nullptr && !dec->unitGains ? dec->env->sharpnessGain : nullptr;
  for (int32_t i = 0; i < plan.count; ++i)
    dec->idct(plan.samples[i], dec->work, plan.coefficients[i], plan.quant[i], 1, dec->idctConstants, gains);
  if (n == 4)
    copyGathered<4, chroma>(plan, rows, cb, cr, w, h, luma);
  else if (n == 2)
    copyGathered<2, chroma>(plan, rows, cb, cr, w, h, luma);
  else
    copyGathered<1, chroma>(plan, rows, cb, cr, w, h, luma);
}

// Up to count MCUs from the current one on (never past the row's last one),
// each decoded and gathered as gatherSamples does, at columns column,
// column + step, ...; stops before an MCU whose scan can no longer read.
// Returns the MCUs gathered. What the run's MCUs share is worked out once:
// at 1/8 with only the DC value stored, each sample is its block's DC term
// (dcSample) at a fixed offset from the MCU's column.
template <bool kChroma>
int32_t gatherRun(tav_qjx_JpegDec *dec, int32_t column, int32_t step, int32_t count) {
  tav_qjx_JpegScanDec *const scan = &dec->scanPool[0];
  const tav_qjx_JpegDecMcuPlan &plan = dec->mcuPlan;
  int32_t done = 0;
  if (dec->scale == 3 && dec->idct == tav_qjx_JpegDecFunc_inverseDCT1x1Scalar && scan->limit == 1 &&
      plan.count <= 6) {
    const int32_t w = dec->rowSamplesWidth, h = plan.hv[0][0], v = plan.hv[0][1], n = plan.count;
    const int32_t luma = n - (kChroma ? 2 : 0);
    const int16_t *coefficients[6];
    const uint16_t *quant[6];
    int32_t at[6];
    for (int32_t i = 0; i < n; ++i) {
      coefficients[i] = plan.coefficients[i];
      quant[i] = plan.quant[i];
      at[i] = i < luma ? (i / h) * w + i % h : (v + i - luma) * w;  // luma; Cb and Cr rows
    }
    uint8_t *rows = dec->rowSamples + column;
    for (; done < count && scan->failsToRead == 0; ++done, rows += step) {
      decodeMcuBlocks<true>(dec, scan, 1);
      for (int32_t i = 0; i < luma; ++i) rows[at[i]] = dcSample(coefficients[i], quant[i]);
      for (int32_t k = luma; k < n; ++k) {
        const uint8_t sample = dcSample(coefficients[k], quant[k]);
        for (int32_t p = 0; p < h; ++p) rows[at[k] + p] = sample;  // for each pixel column it covers
      }
      advance(dec);
    }
  } else {
    for (; done < count && scan->failsToRead == 0; ++done, column += step) {
      decodeMcuBlocks<true>(dec, scan, scan->limit);  // rows are gathered at reduced scales only
      gatherSamples<kChroma>(dec, column);
      advance(dec);
    }
  }
  dec->greySamples = 0;
  return done;
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_JpegDec_begin(tav_qjx_JpegDec *dec, uint32_t format, uint32_t scale, uint32_t rotation) {
  if (dec == nullptr) return TAV_QJX_E_ARG;
  if (dec->headerFlag == 0 || dec->quant[0] == nullptr) return TAV_QJX_E_STATE;
  tav_qjx_JpegDec_resetOutput(dec);
  dec->greySamples = 0;
  if (scale > 3) return TAV_QJX_E_UNSUPPORTED;
  dec->outputFormat = format;
  dec->scale = scale;
  dec->rotation = rotation;
  const int32_t half = (1 << scale) >> 1;
  dec->outputWidth = (dec->width + half) >> scale;
  dec->outputHeight = (dec->height + half) >> scale;
  dec->outputMcuWidth = dec->mcuWidth >> scale;
  dec->outputMcuHeight = dec->mcuHeight >> scale;
  tav_qjx_Status st = tav_qjx_JpegDec_selectIDCT(dec, scale);
  if (st != 0) return st;
  dec->unitGains = 1;
  if (dec->env != nullptr)
    for (const uint32_t g : dec->env->sharpnessGain) dec->unitGains &= g == 256u ? 1u : 0u;
  const tav_qjx_JpegDecComponent &y = dec->components[dec->lowestId];
  const tav_qjx_JpegDecComponent &cb = dec->components[(dec->lowestId + 1) & 3];
  const tav_qjx_JpegDecComponent &cr = dec->components[(dec->lowestId + 2) & 3];
  bool fast = y.H <= 2 && y.V <= 2;
  if (dec->componentCount == 3) fast = fast && cb.H == 1 && cb.V == 1 && cr.H == 1 && cr.V == 1;
  const tav_qjx_FormatClass &fc = *tav_qjx_FormatClass_of(format);
  const bool yuvTone = fc.model == TAV_QJX_MODEL_YUV;
  if (format != TAV_QJX_FORMAT_COEFFICIENTS) {
    // Only the formats with output functions are decoded into.
    if (fc.family == TAV_QJX_FAMILY_NONE || fc.family == TAV_QJX_FAMILY_COEFFICIENTS) return TAV_QJX_E_UNSUPPORTED;
    st = tav_qjx_JpegDec_selectOutput(dec, format, fast ? 1u : 0u);
    if (st != 0) return st;
  }
  if (dec->env != nullptr) {
    if (yuvTone)
      tav_qjx_JpegDec_buildToneCurveYuv(dec);
    else
      tav_qjx_JpegDec_buildToneCurveRgb(dec);
  }
  // Progressive scans store every position they decode: a refinement scan
  // reads its band against what the earlier scans stored, whatever the scale.
  // At 1/8 without sharpness the gains of d(0, 1) and d(1, 0) are 0: the
  // pixels take the DC value alone, and every AC value is only skipped (the
  // gain step clears the two positions before the kernel reads them).
  int32_t limit = multiScan(dec) ? 64 : kScaleLimit[scale];
  if (!multiScan(dec) && scale == 3 && format != TAV_QJX_FORMAT_COEFFICIENTS && dec->env != nullptr &&
      !dec->unitGains && dec->env->sharpnessGain[1] == 0 && dec->env->sharpnessGain[8] == 0)
    limit = 1;
  planMcu(dec);
  for (int32_t i = 0; i < dec->scanUsed; ++i) {
    dec->scanPool[i].limit = limit;
    planMcuBlocks(dec, &dec->scanPool[i]);
  }
  chooseScans(dec);
  st = allocateKeptRows(dec);
  if (st != 0) return st;
  st = allocateGatherRows(dec);
  if (st != 0) return st;
  // Reduced scales drop most AC coefficients: let their tables skip them in
  // runs. The skip entries of a table cost about as much to build as they
  // save on kSkipTableBlocks[scale] blocks: a smaller picture skips its few
  // blocks symbol by symbol; scans that store every position skip nothing.
  const int64_t frameBlocks = static_cast<int64_t>(dec->mcuColumns) * dec->mcuRows * dec->mcuPlan.count;
  if (dec->scale > 0 && limit < 64 && frameBlocks >= kSkipTableBlocks[dec->scale & 3])
    for (int32_t i = 0; i < dec->scanUsed; ++i)
      for (uint32_t j = 0; j < dec->scanPool[i].header.Ns && j < 3; ++j)
        if (dec->scanPool[i].acTable[j] != nullptr)
          tav_qjx_JpegHuffmanDec_buildSkip(const_cast<tav_qjx_JpegHuffmanDec *>(dec->scanPool[i].acTable[j]));
  dec->mcuColumn = dec->mcuRow = 0;
  if (dec->scanUsed > 0) std::memset(dec->scanPool[0].dcSet, 0, sizeof dec->scanPool[0].dcSet);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_buildToneCurveRgb(tav_qjx_JpegDec *dec) {
  buildToneCurve(dec->env->toneTable, dec->env->toneParam, 32768.0);
  dec->env->toneIdentity = isIdentity(dec->env->toneTable, 32768u) ? TAV_QJX_TONE_IDENTITY_Q15 : TAV_QJX_TONE_CURVE;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_buildToneCurveYuv(tav_qjx_JpegDec *dec) {
  buildToneCurve(dec->env->toneTable, dec->env->toneParam, 1.0);
  dec->env->toneIdentity = isIdentity(dec->env->toneTable, 1u) ? TAV_QJX_TONE_IDENTITY : TAV_QJX_TONE_CURVE;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_decodeMCU(tav_qjx_JpegDec *dec, tav_qjx_Image *image, const tav_qjx_Rect *rect) {
  // With several scans open, the MCU is built up from zero by all of them; a
  // scan that stopped leaves its share (and that of the scans after it) zero.
  // A first scan that is a first DC scan of every block of the MCU clears
  // them itself, also when it cannot read (see below).
  if (multiScan(dec) && !clearsEveryBlock(dec)) clearComponentBlocks(dec);
  // A first scan out of data leaves every block zero: the samples of the
  // previous such MCU serve again.
  const bool grey = dec->scanUsed > 0 && dec->scanPool[0].failsToRead != 0 && dec->keptRowInUse == 0;
  const bool inside = dec->mcuColumn != dec->mcuColumns - 1 && dec->mcuRow != dec->mcuRows - 1;
  uint32_t failed = 0;
  tav_qjx_Status status = TAV_QJX_OK;  // the output function's
  for (int32_t i = 0; i < dec->scanUsed; ++i) {
    tav_qjx_JpegScanDec *scan = &dec->scanPool[i];
    if (scan->skipped) continue;
    if (scan->failsToRead) {
      if (i == 0) clearScanBlocks(scan);
      break;
    }
    decodeMcuScan(dec, scan, inside);
    failed |= scan->failsToRead;
  }
  if (dec->keptRowInUse) {
    takeKeptRow(dec);
    if (failed) catchUpKeptRow(dec);
  }
  if ((dec->mode & TAV_QJX_DEC_MODE_OUTPUT) && image != nullptr && rect != nullptr && dec->idct != nullptr &&
      dec->toImage != nullptr && rect->x1 > 0 && rect->y1 > 0 && rect->x0 < image->width &&
      rect->y0 < image->height) {
    const tav_qjx_JpegDecMcuPlan &plan = dec->mcuPlan;
    const tav_qjx_JpegDecIDCTFunc idct = dec->idct;
    int16_t *const work = dec->work;
    const int16_t *const constants = dec->idctConstants;
    const uint32_t *const gains = dec->env != nullptr && !dec->unitGains ? dec->env->sharpnessGain : nullptr;
    const int32_t n = plan.count;
    if (grey && dec->greySamples != 0) {
      // The samples are those of all-zero blocks already.
    } else if (idct == tav_qjx_JpegDecFunc_inverseDCT1x1Scalar) {
      const Gains1x1 g(dec);
      for (int32_t i = 0; i < n; ++i)
        tav_qjx_idct::inverseDCT1x1Sample0(plan.samples[i], plan.coefficients[i], plan.quant[i], g.g);
    } else {
      for (int32_t i = 0; i < n; ++i) idct(plan.samples[i], work, plan.coefficients[i], plan.quant[i], 1, constants, gains);
    }
    dec->greySamples = grey ? 1u : 0u;
    const int32_t(&hv)[3][2] = plan.hv;
    int32_t x1 = (rect->x1 + 1) & ~1;
    if (x1 > static_cast<int32_t>(image->allocWidth)) x1 = static_cast<int32_t>(image->allocWidth);
    const tav_qjx_Rect r = {rect->x0, rect->y0, x1, rect->y1};
    status = dec->toImage(image, dec->samples[0], dec->samples[1], dec->samples[2], &r, hv[0][0], hv[0][1], hv[1][0],
                 hv[1][1], hv[2][0], hv[2][1], dec->scale, dec->clamp + 512);
    // At 1/8 an MCU one block wide (high) is one pixel: where the last MCU
    // column (row) ends an odd width (height), the padding column (row) that
    // completes the last chroma pair (row pair) lies in no MCU, and the last
    // MCU writes it too, with its own samples.
    if (dec->scale == 3) {
      const bool padX = hv[0][0] == 1 && dec->mcuColumn == dec->mcuColumns - 1 && r.x0 + 1 == image->width &&
                        (image->width & 1) != 0 && image->width < static_cast<int32_t>(image->allocWidth);
      const bool padY = hv[0][1] == 1 && dec->mcuRow == dec->mcuRows - 1 && r.y0 + 1 == image->height &&
                        (image->height & 1) != 0 && image->height < static_cast<int32_t>(image->allocHeight);
      const tav_qjx_Rect column = {r.x0 + 1, r.y0, r.x0 + 2, r.y1}, row = {r.x0, r.y0 + 1, r.x1, r.y0 + 2},
                         corner = {r.x0 + 1, r.y0 + 1, r.x0 + 2, r.y0 + 2};
      for (const tav_qjx_Rect *p : {padX ? &column : nullptr, padY ? &row : nullptr, padX && padY ? &corner : nullptr})
        if (p != nullptr)
          status |= dec->toImage(image, dec->samples[0], dec->samples[1], dec->samples[2], p, hv[0][0], hv[0][1],
                                 hv[1][0], hv[1][1], hv[2][0], hv[2][1], dec->scale, dec->clamp + 512);
    }
  }
  advance(dec);
  return status;
}

uint32_t tav_qjx_JpegDec_mcuRunsServed(const tav_qjx_JpegDec *dec) {
  if (multiScan(dec) || dec->scanUsed != 1 || dec->scale > 2 || (dec->mode & TAV_QJX_DEC_MODE_OUTPUT) == 0 ||
      dec->idct == nullptr || dec->idct == tav_qjx_JpegDecFunc_inverseDCT1x1Scalar || dec->toImage == nullptr)
    return 0;
  const tav_qjx_JpegScanDec &scan = dec->scanPool[0];
  return !scan.skipped && scan.mcuBlockCount > 0 && scan.mcuBlockCount == dec->mcuPlan.count &&
                 scan.decode == tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman
             ? 1u
             : 0u;
}

// What decodeMCU does for an MCU inside the image whose one scan reads, with
// the checks that such an MCU passes left out.
int32_t tav_qjx_JpegDec_decodeMCURun(tav_qjx_JpegDec *dec, tav_qjx_Image *image, const tav_qjx_Rect *rect,
                                     int32_t count, tav_qjx_Status *status) {
  tav_qjx_JpegScanDec *const scan = &dec->scanPool[0];
  const tav_qjx_JpegDecMcuPlan &plan = dec->mcuPlan;
  const tav_qjx_JpegDecIDCTFunc idct = dec->idct;
  const tav_qjx_JpegDecToImageFunc toImage = dec->toImage;
  int16_t *const work = dec->work;
  const int16_t *const constants = dec->idctConstants;
  const uint32_t *const gains = dec->env != nullptr && !dec->unitGains ? dec->env->sharpnessGain : nullptr;
  const int32_t n = plan.count, w = dec->outputMcuWidth, limit = scan->limit;
  const int32_t(&hv)[3][2] = plan.hv;
  const int32_t allocWidth = static_cast<int32_t>(image->allocWidth);
  const uint8_t *const clamp = dec->clamp + 512;
  tav_qjx_Rect r = *rect;
  int32_t done = 0;
  for (; done < count && scan->failsToRead == 0; ++done, r.x0 += w) {
    decodeMcuBlocks(dec, scan, limit);
    for (int32_t i = 0; i < n; ++i)
      idct(plan.samples[i], work, plan.coefficients[i], plan.quant[i], 1, constants, gains);
    dec->greySamples = 0;
    const int32_t x1 = (r.x0 + w + 1) & ~1;
    r.x1 = x1 < allocWidth ? x1 : allocWidth;
    *status |= toImage(image, dec->samples[0], dec->samples[1], dec->samples[2], &r, hv[0][0], hv[0][1], hv[1][0],
                       hv[1][1], hv[2][0], hv[2][1], dec->scale, clamp);
    advance(dec);
  }
  return done;
}

int32_t tav_qjx_JpegDec_gatherMCURun(tav_qjx_JpegDec *dec, int32_t column, int32_t step, int32_t count) {
  return gatherRun<true>(dec, column, step, count);
}

int32_t tav_qjx_JpegDec_gatherGrayMCURun(tav_qjx_JpegDec *dec, int32_t column, int32_t step, int32_t count) {
  return gatherRun<false>(dec, column, step, count);
}

tav_qjx_Status tav_qjx_JpegDec_skipMCU(tav_qjx_JpegDec *dec) {
  if (multiScan(dec)) clearComponentBlocks(dec);
  uint32_t failed = 0;
  for (int32_t i = 0; i < dec->scanUsed; ++i) {
    tav_qjx_JpegScanDec *scan = &dec->scanPool[i];
    if (scan->skipped) continue;
    decodeScan(dec, scan, multiScan(dec) ? scan->limit : 0, true);
    failed |= scan->failsToRead;
  }
  if (dec->keptRowInUse && failed) catchUpKeptRow(dec);
  advance(dec);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_nextMCULine(tav_qjx_JpegDec *dec, uint32_t reload) {
  dec->keptRowInUse = 0;
  if (!multiScan(dec)) return TAV_QJX_OK;
  bool any = false;
  for (int32_t i = 0; i < dec->scanUsed; ++i) {
    tav_qjx_JpegScanDec *scan = &dec->scanPool[i];
    if (!scan->twoReaders || scan->skipped) continue;
    any = true;
    if (scan->header.Ns == 1 && reload == 0) {
      tav_qjx_JpegBitIStream_copy(&scan->reader[0], &scan->reader[1]);
      std::memcpy(scan->dcSet[0], scan->dcSet[1], sizeof scan->dcSet[0]);
      scan->eobRun[0] = scan->eobRun[1];
      scan->countdown[0] = scan->countdown[1];
    } else {
      tav_qjx_JpegBitIStream_copy(&scan->reader[1], &scan->reader[0]);
      std::memcpy(scan->dcSet[1], scan->dcSet[0], sizeof scan->dcSet[1]);
      scan->eobRun[1] = scan->eobRun[0];
      scan->countdown[1] = scan->countdown[0];
    }
  }
  if (!any) return TAV_QJX_OK;
  // Reader 1 moves on by one block row (one MCU row in interleaved scans),
  // all such scans MCU by MCU in scan order, so that refinement scans see the
  // history the earlier scans give those blocks. Reading a whole row from its
  // start, it leaves the kept components' blocks in the kept row: the blocks
  // reader 0 would build again.
  // Interleaved scans then move reader 1 only for an index, and for the
  // history of scans whose blocks are not kept.
  const bool keep = dec->keptMask != 0 && reload == 0 && dec->mcuColumn == 0 && (dec->mode & kIndexModes) == 0;
  if (keep) std::memset(dec->keptRows, 0, dec->keptRowsSize);
  uint32_t fail = 0;
  for (int32_t i = 0; i < dec->scanUsed; ++i) fail |= !dec->scanPool[i].skipped && dec->scanPool[i].failsToRead;
  // The kept scans read their own readers into the kept row alone, and their
  // bands' history comes from kept scans alone: scan by scan over the whole
  // row gives what MCU by MCU gives. The other scans build their history in
  // the MCU's blocks, MCU by MCU.
  bool others = false;
  for (int32_t i = 0; i < dec->scanUsed; ++i) {
    tav_qjx_JpegScanDec *scan = &dec->scanPool[i];
    if (!scan->twoReaders || scan->skipped) continue;
    if (keep && keptComponent(dec, scan))
      decodeKeptRow(dec, scan, 1, &fail);
    else if (!keep || !scan->aheadForIndexOnly)
      others = true;
  }
  for (int32_t k = 0; others && k < dec->mcuColumns; ++k) {
    const int32_t mx = (dec->mcuColumn + k) % dec->mcuColumns;
    clearComponentBlocks(dec);
    for (int32_t i = 0; i < dec->scanUsed; ++i) {
      tav_qjx_JpegScanDec *scan = &dec->scanPool[i];
      if (!scan->twoReaders || scan->skipped) continue;
      if (keep && (keptComponent(dec, scan) || scan->aheadForIndexOnly)) continue;
      const tav_qjx_JpegScanHeader &h = scan->header;
      for (uint32_t j = 0; j < h.Ns; ++j) {
        const int32_t hh = dec->components[h.Cs[j]].H;
        int32_t cols, rows;
        blockCounts(dec, scan, j, mx, dec->mcuRow, &cols, &rows);
        if (h.Ns == 1) rows = 1;
        for (int32_t r = 0; r < rows; ++r) {
          for (int32_t c = 0; c < cols; ++c) {
            scan->decode(scan->coefficients[j][hh * r + c], &fail, scan->dcSet[1] + j, &scan->eobRun[1],
                         &scan->reader[1], scan, scan->dcTable[j], scan->acTable[j], dec->zigzag, scan->limit);
            if (h.Ns == 1) tav_qjx_JpegScanDec_restartReader(scan, 1);
          }
        }
      }
      if (h.Ns != 1) tav_qjx_JpegScanDec_restartReader(scan, 1);
    }
  }
  // Where a scan has failed, reader 0 reads the row itself (and fails the same).
  dec->keptRowInUse = keep && fail == 0 ? 1u : 0u;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_clearFailsToRead(tav_qjx_JpegDec *dec) {
  if (dec == nullptr) return TAV_QJX_E_ARG;
  for (int32_t i = 0; i < dec->scanUsed; ++i) dec->scanPool[i].failsToRead = 0;
  return TAV_QJX_OK;
}

}  // extern "C"
