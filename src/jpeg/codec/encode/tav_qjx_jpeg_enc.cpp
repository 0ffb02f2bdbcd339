// Encoder object: work blocks, quantisation tables, header segments and the
// MCU loop (samples, edge extension, transform, entropy coding).
#include "jpeg/codec/encode/tav_qjx_jpeg_enc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "jpeg/base/tav_qjx_format_class.h"
#include "jpeg/codec/encode/tav_qjx_jpeg_enc_hooks.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_zigzag.h"

extern "C" {

// Encodes pictures as baseline JPEG into an output stream, one MCU at a time. construct, init and
// begin run in that order, then one header function attaches the stream and writes the segments up
// to the scan data. Each MCU is then loaded into the shared work blocks, edge-filled, transformed
// and entropy-coded, while coefficient input goes straight to the entropy coder. The encoder
// object carries the MCU position, DC predictors and bit writer from call to call, so MCUs must
// arrive in raster order. end flushes the bits, writes EOI and lets go of the stream; begin then
// prepares the next picture using the same work blocks.
const uint8_t tav_qjx_JpegEnc_baseTables[2][64] = {
    {16, 12, 14, 16, 24, 40,  58,  72,  12, 14, 16, 24,  40,  58,  72,  92,  14, 16, 24,  40,  58,  72,
     92, 109, 16, 24, 40, 58, 72,  92,  109, 109, 24, 40, 58,  72,  92,  109, 109, 121, 40, 58,  72,  92,
     109, 109, 121, 128, 58, 72, 92, 109, 109, 121, 128, 160, 72, 92, 109, 109, 112, 128, 160, 192},
    {17, 18, 24, 47, 99, 99, 99, 99,  18, 21, 26, 66, 99, 99,  99,  99,  24, 26,  56,  99,  99,  99,
     99, 109, 47, 66, 99, 99, 99, 99, 109, 109, 99, 99, 99, 99,  99,  109, 109, 121, 99,  99,  99,  99,
     109, 109, 121, 128, 99, 99, 99, 109, 109, 121, 128, 160, 99, 99, 109, 109, 121, 128, 160, 192}};

// Keeps every reciprocal 2^28 / (divisor x AAN scale) within 32767.
const uint8_t tav_qjx_JpegEnc_divisorFloor[64] = {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1,
                                                  1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1,
                                                  1, 1, 2, 3, 1, 1, 1, 1, 1, 2, 2, 4, 2, 2, 2, 2, 2, 3, 4, 7};

void tav_qjx_JpegEnc_scaleTables(uint32_t quality, uint32_t quant[2][64]) {
  // Limiting quality to at least 1 also keeps the division below from dividing by zero.
  const uint32_t q = std::clamp<uint32_t>(quality, 1, 256);
  // s is a factor in 1/256 steps: quality 64 gives 512 (entries doubled), 128 gives 256
  // (unchanged), 192 gives 128 (halved). Quality 256 gives 0, which the lower clamp turns into all
  // ones. The largest product, 192 x 32768, still fits in 32 bits.
  const uint32_t s = q <= 128 ? 32768 / q : (256 - q) * 2;
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 64; ++k) quant[t][k] = std::clamp<uint32_t>((tav_qjx_JpegEnc_baseTables[t][k] * s) >> 8, 1, 255);
}

}  // extern "C"

namespace {

// 16-byte-aligned block from the system heap; the raw pointer sits in the 8
// bytes in front of the returned address.
void *allocAligned(size_t size) {
  // The padding covers the 8 pointer bytes plus up to 15 bytes of rounding. A raw address ending
  // in 0x18 becomes 0x18 + 23 = 0x2F, rounded down to 0x20, so the stored pointer starts exactly
  // at the raw address and never before it.
  constexpr size_t kAlign = 16;
  uint8_t *raw = static_cast<uint8_t *>(std::malloc(size + 8 + kAlign - 1));
  if (raw == nullptr) return nullptr;
  const uintptr_t a = (reinterpret_cast<uintptr_t>(raw) + 8 + kAlign - 1) & ~uintptr_t(kAlign - 1);
  std::memcpy(reinterpret_cast<uint8_t *>(a) - 8, &raw, sizeof(raw));
  return reinterpret_cast<void *>(a);
}

// Takes only addresses that allocAligned returned, because it reads the raw pointer from just in
// front of them. Addresses inside a block, such as luma[1] or reciprocals[1], must not come here.
void freeAligned(void *p) {
  if (p == nullptr) return;
  void *raw;
  std::memcpy(&raw, static_cast<uint8_t *>(p) - 8, sizeof(raw));
  std::free(raw);
}

void putBytes(tav_qjx_JpegEnc *enc, const uint8_t *b, uint32_t n) { enc->stream->write(enc->stream->self, b, n); }
void put8(tav_qjx_JpegEnc *enc, uint32_t v) {
  const uint8_t b = uint8_t(v);
  putBytes(enc, &b, 1);
}
// Only the low 16 bits of v go out, so callers must pass segment lengths and dimensions that fit.
void put16(tav_qjx_JpegEnc *enc, uint32_t v) {
  const uint16_t w = uint16_t(v);
  tav_qjx_OStream_write16BE(enc->stream, &w);
}
void putMarker(tav_qjx_JpegEnc *enc, uint8_t first, uint8_t code) {
  const uint8_t m[2] = {first, code};
  putBytes(enc, m, 2);
}

// Grey pictures use table 0 alone. DQT and DHT both size and write their segments from this count,
// so the two stay in step.
uint32_t tableCount(const tav_qjx_JpegEnc *enc) { return enc->components == 1 ? 1 : 2; }

// Scaled tables are clamped to 255 and the divisor floor is at most 7, so only caller-supplied
// tables can make this true.
bool is16Bit(const uint32_t *table) {
  for (int k = 0; k < 64; ++k)
    if (table[k] > 255) return true;
  return false;
}

bool anyTable16Bit(const tav_qjx_JpegEnc *enc) {
  for (uint32_t t = 0; t < tableCount(enc); ++t)
    if (is16Bit(enc->quant[t])) return true;
  return false;
}

// Start of the header functions: stream, start position, map, Huffman codes.
void startHeader(tav_qjx_JpegEnc *enc, tav_qjx_OStream *stream, tav_qjx_JpegMap *map) {
  // Every segment writer takes its stream from the encoder, so this must be set before any of them
  // runs. The start position lets getWriteSize count from here even when the stream already holds
  // data.
  enc->stream = stream;
  enc->startPosition = stream->tell(stream->self);
  enc->map = map;
  // Indexing is off by default; headerMain turns it on when it has a map, while the thumbnail
  // headers leave it off even if one is passed.
  enc->indexActive = 0;
  tav_qjx_JpegHuffmanEnc_startLuminanceDC(&enc->huffman[0]);
  tav_qjx_JpegHuffmanEnc_startLuminanceAC(&enc->huffman[2]);
  if (enc->components > 1) {
    tav_qjx_JpegHuffmanEnc_startChrominanceDC(&enc->huffman[1]);
    tav_qjx_JpegHuffmanEnc_startChrominanceAC(&enc->huffman[3]);
  }
}

// APP0 .. APP15 in order; only APP1 has content (EXIF).
tav_qjx_Status writeExifStep(tav_qjx_JpegEnc *enc) {
  tav_qjx_Status st = TAV_QJX_OK;
  for (uint32_t marker = 0xE0; marker <= 0xEF; ++marker)
    if (marker == 0xE1 && enc->exif[0] != nullptr) st |= tav_qjx_JpegEnc_writeExif(enc);
  return st;
}

// A segment the host could not supply (or an EXIF segment that could not be
// written) leaves a file without it: the header reports it.
tav_qjx_Status writeTables(tav_qjx_JpegEnc *enc, bool segments) {
  // Statuses are ORed and the work goes on, so a failed application segment still leaves a
  // complete set of tables. writeSOF writes SOS as well, so the stream stands at the start of the
  // entropy-coded data afterwards.
  tav_qjx_Status st = segments ? tav_qjx_JpegEnc_writeAppSegments(enc) : TAV_QJX_OK;
  st |= tav_qjx_JpegEnc_writeDQT(enc);
  st |= tav_qjx_JpegEnc_writeDHT(enc);
  st |= tav_qjx_JpegEnc_writeSOF(enc, anyTable16Bit(enc) ? 0xC1 : 0xC0);
  return st;
}

tav_qjx_Status headerMain(tav_qjx_JpegEnc *enc, tav_qjx_OStream *stream, tav_qjx_JpegMap *map, uint8_t soiFirst) {
  if (enc == nullptr || stream == nullptr) return TAV_QJX_E_ARG;
  startHeader(enc, stream, map);
  // The index must be active before the tables are written, because writeSOS reports the scan's
  // position to it.
  if (map != nullptr) {
    enc->indexActive = 1;
    // A one-component picture is indexed by its 8x8 MCUs.
    const bool grey = enc->components == 1;
    tav_qjx_JpegEnc_indexHeader(enc, grey ? 8 : uint32_t(enc->mcuWidth), grey ? 8 : uint32_t(enc->mcuHeight));
  }
  tav_qjx_Status st = TAV_QJX_OK;
  // begin clears this flag, so a caller that has already written SOI and EXIF itself must set it
  // between begin and the header call.
  if (enc->headerBegun == 0) {
    putMarker(enc, soiFirst, 0xD8);
    st |= writeExifStep(enc);
  }
  st |= writeTables(enc, true);
  // The bit writer opens only after the last header byte, since header bytes go directly to the
  // stream and must come before any entropy-coded data.
  tav_qjx_JpegBitOStream_open(&enc->bits, stream);
  if (enc->indexActive) tav_qjx_JpegEnc_indexBegin(enc);
  enc->headerBegun = 1;
  return st;
}

// Writes the optional outer SOI, the EXIF segment, then the thumbnail's own SOI and tables. Unlike
// headerMain it ignores headerBegun and leaves out the host's application segments.
tav_qjx_Status headerThumb(tav_qjx_JpegEnc *enc, tav_qjx_OStream *stream, tav_qjx_JpegMap *map, bool soi) {
  if (enc == nullptr || stream == nullptr) return TAV_QJX_E_ARG;
  startHeader(enc, stream, map);
  if (soi) putMarker(enc, 0xFF, 0xD8);
  tav_qjx_Status st = writeExifStep(enc);
  putMarker(enc, 0xFF, 0xD8);
  st |= writeTables(enc, false);
  tav_qjx_JpegBitOStream_open(&enc->bits, stream);
  enc->headerBegun = 1;
  return st;
}

// Repeats the last valid column (from valid on) of each of the rows of an
// 8x8 block, and the last valid row downwards.
void extendColumns(uint8_t *b, int32_t valid, int32_t rows = 8) {
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = valid; c < 8; ++c) b[8 * r + c] = b[8 * r + c - 1];
}
// Needs at least one valid row, as row valid - 1 is the first source.
void extendRows(uint8_t *b, int32_t valid) {
  for (int32_t r = valid; r < 8; ++r) std::memcpy(b + 8 * r, b + 8 * (r - 1), 8);
}

// Fills every sample of the MCU outside the valid vw x vh corner from its
// nearest valid neighbour to the left or above, luminance and chroma alike.
void extendEdges(tav_qjx_JpegEnc *enc, int32_t vw, int32_t vh) {
  // Luminance blocks are addressed as 2 * by + bx whatever the MCU size, so an 8-wide, 16-high MCU
  // uses blocks 0 and 2.
  const int32_t h = enc->mcuWidth / 8, v = enc->mcuHeight / 8;
  if (vw < 8 * h) {
    for (int32_t by = 0; by < v; ++by) {
      // Block column bx holds MCU columns 8 bx .. 8 bx + 7.
      for (int32_t bx = 0; bx < h; ++bx) {
        uint8_t *b = enc->luma[2 * by + bx];
        const int32_t validHere = vw - 8 * bx;
        if (validHere >= 8) continue;
        // Cannot happen for block column 0, because the caller guarantees vw of at least 1. With
        // vw = 5 in a 16-wide MCU, block 0 has 5 valid columns and is extended first; block 1 has
        // -3 and copies the finished column 7 of block 0, so blocks must go left to right.
        if (validHere <= 0) {
          const uint8_t *left = enc->luma[2 * by + bx - 1];
          for (int32_t r = 0; r < 8; ++r) std::memset(b + 8 * r, left[8 * r + 7], 8);
        } else {
          extendColumns(b, validHere);
        }
      }
    }
    // Chroma is halved when the MCU is 16 wide, rounding up: 5 valid luminance columns give 3
    // chroma columns, and 15 give 8, which needs no extension.
    const int32_t cw = h == 2 ? (vw + 1) / 2 : vw;
    if (cw < 8) extendColumns(enc->cb, cw), extendColumns(enc->cr, cw);
  }
  // Rows come after columns so that the copied rows are already full width; this also fills the
  // bottom right corner.
  if (vh < 8 * v) {
    for (int32_t bx = 0; bx < h; ++bx) {
      for (int32_t by = 0; by < v; ++by) {
        uint8_t *b = enc->luma[2 * by + bx];
        const int32_t validHere = vh - 8 * by;
        if (validHere >= 8) continue;
        if (validHere <= 0) {
          const uint8_t *above = enc->luma[2 * (by - 1) + bx];
          for (int32_t r = 0; r < 8; ++r) std::memcpy(b + 8 * r, above + 56, 8);
        } else {
          extendRows(b, validHere);
        }
      }
    }
    const int32_t ch = v == 2 ? (vh + 1) / 2 : vh;
    if (ch < 8) extendRows(enc->cb, ch), extendRows(enc->cr, ch);
  }
}

void codeBlock(tav_qjx_JpegEnc *enc, uint32_t scanPos, const int16_t *coefficients) {
  // The DC predictor belongs to the component's position in the scan, while the Huffman tables
  // come from its selectors. Cb and Cr therefore share tables but keep separate predictors.
  enc->entropy(&enc->bits, &enc->dcPredictors[scanPos], &enc->huffman[enc->dcSelectors[scanPos]],
               &enc->huffman[2 + enc->acSelectors[scanPos]], coefficients, enc->zigzag);
}

// One-component picture: block (bx, by) of the current caller MCU, coded now
// when it lies in the MCU's upper block row, held otherwise; blocks outside
// the picture's block grid are dropped.
void greyBlock(tav_qjx_JpegEnc *enc, uint32_t bx, uint32_t by, const int16_t *coefficients) {
  // Converts to the picture's block grid. A picture 50 wide has 7 block columns; in 16-wide MCU
  // column 3, block bx = 1 gives gx = 7 and is dropped.
  const uint32_t gx = enc->mcuColumn * uint32_t(enc->mcuWidth / 8) + bx;
  const uint32_t gy = enc->mcuRow * uint32_t(enc->mcuHeight / 8) + by;
  if (gx >= enc->blocksWide || gy >= enc->blocksHigh) return;
  if (by == 0) {
    // The index entry must be taken before the block is coded, while the writer still stands at
    // the block's start.
    if (enc->indexActive) tav_qjx_JpegEnc_indexSave(enc);
    codeBlock(enc, 0, coefficients);
  } else {
    // The caller reuses its coefficient buffer for the next block, so the 64 values are copied.
    // Only 16-high MCUs get here, and begin has allocated heldRow for those.
    std::memcpy(enc->heldRow + size_t(gx) * 64, coefficients, 128);
  }
}

// After the last MCU of a row: the held lower block row, in order.
void greyRowDone(tav_qjx_JpegEnc *enc) {
  if (enc->mcuHeight != 16) return;
  // In the last MCU row the lower block row may not exist. A height of 20 gives 3 block rows, so
  // MCU row 1 would need block row 3 and stops here, leaving the old contents of heldRow uncoded.
  if (enc->mcuRow * 2 + 1 >= enc->blocksHigh) return;
  for (uint32_t gx = 0; gx < enc->blocksWide; ++gx) {
    if (enc->indexActive) tav_qjx_JpegEnc_indexSave(enc);
    codeBlock(enc, 0, enc->heldRow + size_t(gx) * 64);
  }
}

void advance(tav_qjx_JpegEnc *enc) {
  if (++enc->mcuColumn >= enc->mcuColumns) {
    // The held row must go out before mcuRow moves on, because greyRowDone uses mcuRow to tell
    // whether that row exists.
    if (enc->components == 1) greyRowDone(enc);
    enc->mcuColumn = 0;
    ++enc->mcuRow;
  }
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_construct_JpegEnc(tav_qjx_JpegEnc *enc, tav_qjx_Environment *env) {
  if (enc == nullptr) return TAV_QJX_E_ARG;
  // Null pointers are what init takes as "not yet allocated" and what destruct can release, so
  // this must come before either. It also leaves tablesSupplied at 0, making begin derive the
  // tables from quality.
  std::memset(enc, 0, sizeof(*enc));
  enc->format = TAV_QJX_NONE;
  tav_qjx_Status st = TAV_QJX_OK;
  for (auto &t : enc->huffman) st |= tav_qjx_construct_JpegHuffmanEnc(&t, env);
  st |= tav_qjx_construct_JpegBitOStream(&enc->bits, env);
  std::memcpy(enc->zigzag, tav_qjx_JpegZigzag, sizeof(enc->zigzag));
  enc->writeAppSegments = 1;
  enc->env = env;
  return st;
}

tav_qjx_Status tav_qjx_destruct_JpegEnc(tav_qjx_JpegEnc *enc) {
  if (enc == nullptr) return TAV_QJX_E_ARG;
  // One block holds both reciprocal tables and one holds all four luminance blocks, so only the
  // first pointer of each is released.
  freeAligned(enc->reciprocals[0]);
  freeAligned(enc->dctConstants);
  freeAligned(enc->coefficients);
  freeAligned(enc->luma[0]);
  freeAligned(enc->cb);
  freeAligned(enc->cr);
  // heldRow comes from plain malloc in begin, not from allocAligned, so it needs plain free.
  std::free(enc->heldRow);
  enc->reciprocals[0] = enc->reciprocals[1] = nullptr;
  enc->dctConstants = nullptr;
  enc->coefficients = nullptr;
  for (auto &b : enc->luma) b = nullptr;
  enc->cb = enc->cr = nullptr;
  enc->heldRow = nullptr;
  enc->heldCapacity = 0;
  for (auto &t : enc->huffman) tav_qjx_destruct_JpegHuffmanEnc(&t);
  tav_qjx_destruct_JpegBitOStream(&enc->bits);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegEnc_init(tav_qjx_JpegEnc *enc) {
  if (enc == nullptr) return TAV_QJX_E_ARG;
  tav_qjx_Status st = TAV_QJX_OK;
  for (auto &t : enc->huffman) st |= tav_qjx_JpegHuffmanEnc_init(&t);
  // Each block is allocated only while its pointer is null. A repeated call keeps what exists, and
  // a call after an out-of-memory return picks up the blocks still lacking.
  if (enc->reciprocals[0] == nullptr) {
    uint16_t *r = static_cast<uint16_t *>(allocAligned(256));
    if (r == nullptr) return TAV_QJX_E_NOMEM;
    enc->reciprocals[0] = r;
    enc->reciprocals[1] = r + 64;
  }
  if (enc->dctConstants == nullptr) {
    enc->dctConstants = static_cast<uint16_t *>(allocAligned(TAV_QJX_FDCT_CONSTANTS_SIZE));
    if (enc->dctConstants == nullptr) return TAV_QJX_E_NOMEM;
    tav_qjx_JpegEncFunc_initDCTConstants(enc->dctConstants);
  }
  if (enc->luma[0] == nullptr) {
    // One run of 4 x 64 bytes; writeMCU relies on this when it greys all four blocks with a single
    // memset.
    uint8_t *b = static_cast<uint8_t *>(allocAligned(256));
    if (b == nullptr) return TAV_QJX_E_NOMEM;
    for (int i = 0; i < 4; ++i) enc->luma[i] = b + 64 * i;
  }
  if (enc->cb == nullptr && (enc->cb = static_cast<uint8_t *>(allocAligned(64))) == nullptr) return TAV_QJX_E_NOMEM;
  if (enc->cr == nullptr && (enc->cr = static_cast<uint8_t *>(allocAligned(64))) == nullptr) return TAV_QJX_E_NOMEM;
  // Allocated last, so a non-null pointer here means the earlier blocks were obtained too; begin
  // tests it before accepting work.
  if (enc->coefficients == nullptr &&
      (enc->coefficients = static_cast<int16_t *>(allocAligned(128))) == nullptr)
    return TAV_QJX_E_NOMEM;
  return st;
}

tav_qjx_Status tav_qjx_JpegEnc_begin(tav_qjx_JpegEnc *enc, uint32_t format, uint32_t width, uint32_t height,
                                     int32_t mcuWidth, int32_t mcuHeight, uint32_t components, uint32_t quality,
                                     uint32_t appSegmentCount) {
  // The 65535 limit comes from the 16-bit height and width fields of SOF.
  if (enc == nullptr || width == 0 || height == 0 || width > 65535 || height > 65535 ||
      (mcuWidth != 8 && mcuWidth != 16) || (mcuHeight != 8 && mcuHeight != 16) ||
      (components != 1 && components != 3))
    return TAV_QJX_E_ARG;
  if (enc->reciprocals[0] == nullptr || enc->luma[0] == nullptr || enc->coefficients == nullptr)
    return TAV_QJX_E_STATE;
  enc->format = format;
  enc->width = width;
  enc->height = height;
  enc->mcuWidth = mcuWidth;
  enc->mcuHeight = mcuHeight;
  enc->components = components;
  enc->quality = quality;
  enc->appSegmentCount = appSegmentCount;
  enc->appSegmentBytes = 0;
  enc->stream = nullptr;
  enc->startPosition = enc->endPosition = 0;
  enc->map = nullptr;
  enc->headerBegun = 0;
  enc->indexActive = 0;
  // Rounds up without overflow: a width of 17 with 16-wide MCUs gives 16 / 16 + 1 = 2 columns. The
  // block grid is counted separately and has only 3 columns there, not 4, which is why grey
  // pictures drop blocks.
  enc->mcuColumns = (width - 1) / uint32_t(mcuWidth) + 1;
  enc->mcuRows = (height - 1) / uint32_t(mcuHeight) + 1;
  enc->blocksWide = (width + 7) / 8;
  enc->blocksHigh = (height + 7) / 8;
  // A single component is declared 1x1 (its scan is not interleaved).
  enc->compH[1] = components == 1 || mcuWidth == 8 ? 1 : 2;
  enc->compV[1] = components == 1 || mcuHeight == 8 ? 1 : 2;
  enc->compTq[1] = 0;
  // Both chroma components have one block per MCU and use quantisation table 1. A 16x16 MCU thus
  // codes four luminance blocks, one Cb and one Cr.
  for (int id = 2; id <= 3; ++id) enc->compH[id] = enc->compV[id] = 1, enc->compTq[id] = 1;
  for (uint32_t i = 0; i < 3; ++i) {
    enc->scanIds[i] = i + 1;
    enc->dcSelectors[i] = enc->acSelectors[i] = i == 0 ? 0 : 1;
  }
  // The held row only grows and is kept between pictures. It needs 128 bytes per block, so a
  // picture 1000 wide takes 125 blocks or 16000 bytes.
  if (components == 1 && mcuHeight == 16 && enc->heldCapacity < enc->blocksWide) {
    std::free(enc->heldRow);
    // Cleared before the allocation so that a failure does not leave a capacity claimed for a null
    // row, and the next begin tries again.
    enc->heldCapacity = 0;
    enc->heldRow = static_cast<int16_t *>(std::malloc(size_t(enc->blocksWide) * 128));
    if (enc->heldRow == nullptr) return TAV_QJX_E_NOMEM;
    enc->heldCapacity = enc->blocksWide;
  }
  for (auto &t : enc->huffman) tav_qjx_JpegHuffmanEnc_begin(&t);
  if (enc->tablesSupplied == 0) {
    // The stored tables are the divisors actually used, floor included.
    tav_qjx_JpegEnc_scaleTables(quality, enc->quant);
    for (auto &table : enc->quant)
      for (int k = 0; k < 64; ++k) table[k] = std::max<uint32_t>(table[k], tav_qjx_JpegEnc_divisorFloor[k]);
  }
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 64; ++k) {
      // Runs after quant is settled for this picture, since the transform is given these
      // reciprocals and never reads quant itself.
      const uint32_t d = std::max<uint32_t>(enc->quant[t][k], tav_qjx_JpegEnc_divisorFloor[k]) * tav_qjx_JpegAanScale[k];
      enc->reciprocals[t][k] = d == 0 ? 0 : uint16_t((1u << 28) / d);
    }
  // JPEG codes each DC value as a difference from the previous block of the same component, with
  // the prediction starting at 0 in a new scan.
  enc->dcPredictors[0] = enc->dcPredictors[1] = enc->dcPredictors[2] = 0;
  enc->mcuColumn = enc->mcuRow = 0;
  enc->transform = tav_qjx_JpegEncFunc_forwardDCT_SIMD;
  enc->entropy = tav_qjx_JpegEncFunc_huffmanEncBaseline;
  // Only writeMCU needs this slot and it returns TAV_QJX_E_STATE while the slot is null;
  // writeMCUDCTCoeff works without it.
  switch (tav_qjx_FormatClass_of(format)->family) {
    case TAV_QJX_FAMILY_RGB565: enc->fromImage = tav_qjx_JpegEncFunc_fromImageRgb565; break;
    case TAV_QJX_FAMILY_RGB888: enc->fromImage = tav_qjx_JpegEncFunc_fromImageRgb888; break;
    case TAV_QJX_FAMILY_UINT8888: enc->fromImage = tav_qjx_JpegEncFunc_fromImageUint8888; break;
    case TAV_QJX_FAMILY_YUV422_INTERLEAVED:
      enc->fromImage = tav_qjx_JpegEncFunc_fromImageYuv422Interleaved;
      break;
    case TAV_QJX_FAMILY_YUV422_PLANAR: enc->fromImage = tav_qjx_JpegEncFunc_fromImageYuv422Planar; break;
    case TAV_QJX_FAMILY_YUV422_SEMIPLANAR: enc->fromImage = tav_qjx_JpegEncFunc_fromImageYuv422Semiplanar; break;
    case TAV_QJX_FAMILY_YUV420_PLANAR: enc->fromImage = tav_qjx_JpegEncFunc_fromImageYuv420Planar; break;
    case TAV_QJX_FAMILY_YUV420_SEMIPLANAR: enc->fromImage = tav_qjx_JpegEncFunc_fromImageYuv420Semiplanar; break;
    case TAV_QJX_FAMILY_YUV444_YUV: enc->fromImage = tav_qjx_JpegEncFunc_fromImageYuv444Yuv; break;
    default: break;  // other codes (coefficient input) keep the slot
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegEnc_header(tav_qjx_JpegEnc *enc, tav_qjx_OStream *stream, tav_qjx_JpegMap *map) {
  return headerMain(enc, stream, map, 0xFF);
}
tav_qjx_Status tav_qjx_JpegEnc_headerCache(tav_qjx_JpegEnc *enc, tav_qjx_OStream *stream, tav_qjx_JpegMap *map) {
  return headerMain(enc, stream, map, 0xEE);
}
tav_qjx_Status tav_qjx_JpegEnc_headerWithThumb(tav_qjx_JpegEnc *enc, tav_qjx_OStream *stream,
                                               tav_qjx_JpegMap *map) {
  return headerThumb(enc, stream, map, true);
}
tav_qjx_Status tav_qjx_JpegEnc_headerWithThumb2(tav_qjx_JpegEnc *enc, tav_qjx_OStream *stream,
                                                tav_qjx_JpegMap *map) {
  return headerThumb(enc, stream, map, false);
}

tav_qjx_Status tav_qjx_JpegEnc_writeAppSegments(tav_qjx_JpegEnc *enc) {
  if (enc == nullptr || enc->stream == nullptr) return TAV_QJX_E_ARG;
  // Checked before the callback, so a host without segments need not provide one.
  if (enc->appSegmentCount == 0) return TAV_QJX_OK;
  if (enc->env == nullptr || enc->env->callbacks.getAppSegment == nullptr) return TAV_QJX_E_STATE;
  uint8_t *buffer = static_cast<uint8_t *>(std::malloc(TAV_QJX_ENC_APP_BUFFER));
  if (buffer == nullptr) return TAV_QJX_E_NOMEM;
  tav_qjx_Status st = TAV_QJX_OK;
  enc->appSegmentBytes = 0;
  for (uint32_t i = 0; i < enc->appSegmentCount; ++i) {
    // In and out value: the capacity goes in and the segment's size comes back, so it must be
    // reset for each segment.
    uint32_t size = TAV_QJX_ENC_APP_BUFFER;
    st |= enc->env->callbacks.getAppSegment(enc->env->callbacks.hostContext, buffer, &size, int32_t(i));
    // The host cannot hand back more than the buffer holds.
    size = std::min<uint32_t>(size, TAV_QJX_ENC_APP_BUFFER);
    enc->appSegmentBytes += size;
    // The bytes go out exactly as supplied with no marker or length added, so the host must
    // deliver complete segments.
    if (enc->writeAppSegments == 1) putBytes(enc, buffer, size);
  }
  std::free(buffer);
  return st;
}

tav_qjx_Status tav_qjx_JpegEnc_writeDQT(tav_qjx_JpegEnc *enc) {
  if (enc == nullptr || enc->stream == nullptr) return TAV_QJX_E_ARG;
  const uint32_t n = tableCount(enc);
  uint32_t length = 2;
  // Each table takes one identifier byte plus 64 or 128 bytes of entries. Two 8-bit tables give 2
  // + 65 + 65 = 132, and a grey picture gives 67.
  for (uint32_t t = 0; t < n; ++t) length += is16Bit(enc->quant[t]) ? 129 : 65;
  putMarker(enc, 0xFF, 0xDB);
  put16(enc, length);
  for (uint32_t t = 0; t < n; ++t) {
    const bool wide = is16Bit(enc->quant[t]);
    // The high four bits give the entry size (0 for 8-bit, 1 for 16-bit) and the low four the
    // table number.
    put8(enc, (wide ? 0x10 : 0x00) | t);
    uint8_t bytes[128];
    for (int k = 0; k < 64; ++k) {
      // quant is in block index order, but the file wants zigzag order; zigzag[k] is the block
      // index of the k-th entry written.
      const uint32_t q = enc->quant[t][enc->zigzag[k]];
      if (wide) {
        bytes[2 * k] = uint8_t(q >> 8), bytes[2 * k + 1] = uint8_t(q);
      } else {
        bytes[k] = uint8_t(q);
      }
    }
    putBytes(enc, bytes, wide ? 128 : 64);
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegEnc_writeDHT(tav_qjx_JpegEnc *enc) {
  if (enc == nullptr || enc->stream == nullptr) return TAV_QJX_E_ARG;
  const uint32_t n = tableCount(enc);
  uint32_t length = 2;
  // 34 is one class byte and 16 code-length counts for both the DC and the AC table. With the
  // typical 12 DC and 162 AC symbols each t adds 208, so the length is 210 for grey and 418 for
  // colour.
  for (uint32_t t = 0; t < n; ++t) length += 34 + enc->huffman[t].count + enc->huffman[2 + t].count;
  putMarker(enc, 0xFF, 0xC4);
  put16(enc, length);
  for (uint32_t t = 0; t < n; ++t)
    for (uint32_t cls = 0; cls < 2; ++cls) {
      // The class picks the pair and t the member, so class 1 with t = 0 is huffman[2], written
      // under identifier 0x10. The tables must have been started by a header function first.
      const tav_qjx_JpegHuffmanEnc *h = &enc->huffman[2 * cls + t];
      uint8_t counts[16], symbols[256];
      tav_qjx_JpegHuffmanEnc_getHuffmanTable(h, counts, symbols);
      put8(enc, cls * 0x10 + t);
      putBytes(enc, counts, 16);
      putBytes(enc, symbols, h->count);
    }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegEnc_writeSOF(tav_qjx_JpegEnc *enc, uint32_t marker) {
  if (enc == nullptr || enc->stream == nullptr) return TAV_QJX_E_ARG;
  if (marker != 0xC0 && marker != 0xC1) return TAV_QJX_E_UNSUPPORTED;
  putMarker(enc, 0xFF, uint8_t(marker));
  // 11 for one component, 17 for three.
  put16(enc, 3 * enc->components + 8);
  put8(enc, 8);
  put16(enc, enc->height);
  put16(enc, enc->width);
  put8(enc, enc->components);
  for (uint32_t id = 1; id <= enc->components; ++id) {
    // Sampling factors share one byte, horizontal in the high half: 2 x 2 gives 0x22. The last
    // byte names the quantisation table and must agree with compTq, which the coding loop uses.
    const uint8_t c[3] = {uint8_t(id), uint8_t(enc->compH[id] * 16 + enc->compV[id]), uint8_t(id == 1 ? 0 : 1)};
    putBytes(enc, c, 3);
  }
  return tav_qjx_JpegEnc_writeSOS(enc);
}

tav_qjx_Status tav_qjx_JpegEnc_writeSOS(tav_qjx_JpegEnc *enc) {
  if (enc == nullptr || enc->stream == nullptr) return TAV_QJX_E_ARG;
  // The position is taken before the marker is written, so the index receives the offset of SOS
  // itself.
  if (enc->indexActive) tav_qjx_JpegEnc_indexScan(enc, enc->stream->tell(enc->stream->self));
  putMarker(enc, 0xFF, 0xDA);
  put16(enc, 2 * enc->components + 6);
  put8(enc, enc->components);
  for (uint32_t i = 0; i < enc->components; ++i) {
    // DC selector in the high half, AC in the low half: 0x00 for luminance and 0x11 for
    // chrominance.
    const uint8_t c[2] = {uint8_t(i + 1), uint8_t(enc->dcSelectors[i] * 16 + enc->acSelectors[i])};
    putBytes(enc, c, 2);
  }
  // A baseline scan covers coefficients 0 to 63 in one pass, with no successive approximation.
  const uint8_t tail[3] = {0, 63, 0};
  putBytes(enc, tail, 3);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegEnc_writeMCU(tav_qjx_JpegEnc *enc, const tav_qjx_Image *image, int32_t x, int32_t y) {
  if (enc == nullptr || image == nullptr || x < 0 || y < 0) return TAV_QJX_E_ARG;
  // The row test refuses further MCUs once the picture is complete.
  if (enc->stream == nullptr || enc->fromImage == nullptr || enc->mcuRow >= enc->mcuRows) return TAV_QJX_E_STATE;
  const uint32_t h = uint32_t(enc->mcuWidth / 8), v = uint32_t(enc->mcuHeight / 8);
  // Colour pictures are indexed once per MCU, ahead of its first block; grey ones are indexed per
  // block in greyBlock and greyRowDone.
  if (enc->components == 3 && enc->indexActive) tav_qjx_JpegEnc_indexSave(enc);
  // The valid area ends at the image's edge or the picture's, whichever comes first. With width 50
  // and 16-wide MCUs, column 3 has 50 - 48 = 2 samples left, so vw becomes 2. x is separate from
  // the MCU column, so image may hold just a part of the picture.
  const int32_t xEnd = std::min<int32_t>(image->width, int32_t(enc->width - enc->mcuColumn * uint32_t(enc->mcuWidth)) + x);
  const int32_t yEnd = std::min<int32_t>(image->height, int32_t(enc->height - enc->mcuRow * uint32_t(enc->mcuHeight)) + y);
  const int32_t vw = std::min(xEnd - x, enc->mcuWidth), vh = std::min(yEnd - y, enc->mcuHeight);
  if (vw <= 0 || vh <= 0) {
    // Nothing of the image in this MCU: mid-grey throughout.
    std::memset(enc->luma[0], 128, 256);
    std::memset(enc->cb, 128, 64);
    std::memset(enc->cr, 128, 64);
  } else {
    enc->fromImage(enc->luma, enc->cb, enc->cr, image, xEnd, yEnd, x, y, h, v);
    extendEdges(enc, vw, vh);
  }
  // One buffer serves every block, so each must be coded or copied before the next transform
  // overwrites it.
  int16_t *coef = enc->coefficients;
  if (enc->components == 1) {
    for (uint32_t by = 0; by < v; ++by)
      for (uint32_t bx = 0; bx < h; ++bx) {
        enc->transform(coef, enc->luma[2 * by + bx], enc->reciprocals[0], enc->dctConstants);
        greyBlock(enc, bx, by, coef);
      }
  } else {
    // Interleaved order: all luminance blocks of the MCU row by row, then Cb, then Cr. The decoder
    // relies on this matching the factors declared in SOF.
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t id = enc->scanIds[i];
      for (uint32_t by = 0; by < enc->compV[id]; ++by)
        for (uint32_t bx = 0; bx < enc->compH[id]; ++bx) {
          const uint8_t *samples = id == 1 ? enc->luma[2 * by + bx] : (id == 2 ? enc->cb : enc->cr);
          enc->transform(coef, samples, enc->reciprocals[enc->compTq[id]], enc->dctConstants);
          codeBlock(enc, i, coef);
        }
    }
  }
  advance(enc);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegEnc_writeMCUDCTCoeff(tav_qjx_JpegEnc *enc, const tav_qjx_Image *images, uint32_t column,
                                                uint32_t row) {
  if (enc == nullptr || images == nullptr) return TAV_QJX_E_ARG;
  const uint32_t h = uint32_t(enc->mcuWidth / 8), v = uint32_t(enc->mcuHeight / 8);
  // Blocks per MCU of image i: the luminance MCU of the caller's grid for a
  // single component, the declared factors otherwise.
  auto factors = [&](uint32_t i, uint32_t *fh, uint32_t *fv) {
    const uint32_t id = enc->scanIds[i];
    *fh = enc->components == 1 ? h : enc->compH[id];
    *fv = enc->components == 1 ? v : enc->compV[id];
  };
  // All images are checked before any block is coded, since an MCU abandoned halfway could not be
  // taken back from the stream.
  for (uint32_t i = 0; i < enc->components; ++i) {
    const tav_qjx_Image &im = images[i];
    if (im.format != TAV_QJX_INT32 || im.width <= 0 || im.width % 64 != 0 || im.plane0 == nullptr)
      return TAV_QJX_E_ARG;
    uint32_t fh, fv;
    factors(i, &fh, &fv);
    // One block occupies 64 entries of an image row, and each image row holds one row of blocks.
    const uint32_t slots = uint32_t(im.width) / 64;
    // For one component only the blocks inside the picture's grid are read.
    const uint32_t needW = enc->components == 1 ? std::min((column + 1) * fh, enc->blocksWide) : (column + 1) * fh;
    const uint32_t needH = enc->components == 1 ? std::min((row + 1) * fv, enc->blocksHigh) : (row + 1) * fv;
    if (needW > slots || needH > uint32_t(im.height)) return TAV_QJX_E_ARG;
  }
  if (enc->stream == nullptr || enc->mcuRow >= enc->mcuRows) return TAV_QJX_E_STATE;
  int16_t *coef = enc->coefficients;
  for (uint32_t i = 0; i < enc->components; ++i) {
    const tav_qjx_Image &im = images[i];
    uint32_t fh, fv;
    factors(i, &fh, &fv);
    for (uint32_t by = 0; by < fv; ++by)
      for (uint32_t bx = 0; bx < fh; ++bx) {
        // column and row choose the source blocks only; the output position is the encoder's own,
        // so the caller must pass both in raster order.
        const uint32_t gx = fh * column + bx, gy = fv * row + by;
        if (enc->components == 1 && (gx >= enc->blocksWide || gy >= enc->blocksHigh)) continue;
        // Slots are 256 bytes apart but only the first 128 bytes, 64 16-bit coefficients, are
        // read. With fh = 2, column 3 and bx = 1, gx is 7 and the block starts 1792 bytes into its
        // row.
        std::memcpy(coef, im.plane0 + size_t(gx) * 256 + size_t(gy) * im.pitch0, 128);
        if (enc->components == 1) {
          greyBlock(enc, bx, by, coef);
        } else {
          codeBlock(enc, i, coef);
        }
      }
  }
  advance(enc);
  return TAV_QJX_OK;
}

uint32_t tav_qjx_JpegEnc_getWriteSize(const tav_qjx_JpegEnc *enc) {
  if (enc == nullptr) return 0;
  // Without a stream this is the size of the last finished output, or 0 after begin, which clears
  // both positions.
  if (enc->stream == nullptr) return enc->endPosition - enc->startPosition;
  // Bytes still in the bit writer's buffer have not reached the stream, so tell alone would come
  // out short during coding.
  const uint32_t pending = enc->bits.writePtr == nullptr ? 0 : uint32_t(enc->bits.writePtr - enc->bits.buffer);
  return enc->stream->tell(enc->stream->self) - enc->startPosition + pending;
}

tav_qjx_Status tav_qjx_JpegEnc_end(tav_qjx_JpegEnc *enc) {
  if (enc == nullptr) return TAV_QJX_E_ARG;
  // Makes a second end, or one without a header, succeed and write nothing.
  if (enc->stream == nullptr) return TAV_QJX_OK;
  // The remaining bits must reach the stream before EOI, or the marker would land ahead of the
  // picture's last data.
  tav_qjx_JpegBitOStream_close(&enc->bits);
  putMarker(enc, 0xFF, 0xD9);
  enc->endPosition = enc->stream->tell(enc->stream->self);
  // The end position is saved first because getWriteSize needs it from here on. With the stream
  // gone, further MCU calls return TAV_QJX_E_STATE until another header function runs.
  enc->stream = nullptr;
  return TAV_QJX_OK;
}

}  // extern "C"
