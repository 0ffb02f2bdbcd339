// Decoder record: construction, buffers and pools, modes and resets.
#include <cstdlib>
#include <cstring>

#include "jpeg/codec/dct/tav_qjx_jpeg_idct_range.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"

namespace {

// Fits the 16-byte vectors of the kernels, and every aligned block of this record is requested
// with it.
constexpr uint32_t kBlockAlign = 16;

// Copes with a record that init left half built: alignedFree accepts null, and each pool is walked
// only up to its recorded capacity. Pointers and counts are cleared afterwards, so a second call
// frees nothing twice.
void releaseBuffers(tav_qjx_JpegDec *dec) {
  tav_qjx_Environment *env = dec->env;
  // The four tables share one allocation owned by quant[0]; the other three point inside it and
  // must not be freed themselves.
  if (dec->quant[0] != nullptr) tav_qjx_JpegDec_alignedFree(env, dec->quant[0]);
  for (auto &q : dec->quant) q = nullptr;
  if (dec->huffmanPool != nullptr) {
    for (int32_t i = 0; i < dec->huffmanCapacity; ++i) tav_qjx_destruct_JpegHuffmanDec(&dec->huffmanPool[i]);
    std::free(dec->huffmanPool);
  }
  dec->huffmanPool = nullptr;
  dec->huffmanCapacity = dec->huffmanUsed = 0;
  if (dec->scanPool != nullptr) {
    for (int32_t i = 0; i < dec->scanCapacity; ++i) tav_qjx_destruct_JpegScanDec(&dec->scanPool[i]);
    std::free(dec->scanPool);
  }
  dec->scanPool = nullptr;
  dec->scanCapacity = dec->scanUsed = 0;
  tav_qjx_JpegDec_alignedFree(env, dec->idctConstants);
  dec->idctConstants = nullptr;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 4; ++i) {
      tav_qjx_JpegDec_alignedFree(env, dec->coefficients[c][i]);
      tav_qjx_JpegDec_alignedFree(env, dec->samples[c][i]);
      dec->coefficients[c][i] = nullptr;
      dec->samples[c][i] = nullptr;
    }
  }
  tav_qjx_JpegDec_alignedFree(env, dec->work);
  dec->work = nullptr;
}

// The keptRow entries are only nulled, not freed. Sizes and masks return to 0 with the pointers,
// so no stale size outlives its buffer.
void releaseKeptRows(tav_qjx_JpegDec *dec) {
  tav_qjx_JpegDec_alignedFree(dec->env, dec->keptRows);
  dec->keptRows = nullptr;
  for (auto &r : dec->keptRow) r = nullptr;
  dec->keptMask = dec->keptRowInUse = dec->keptRowsSize = 0;
  tav_qjx_JpegDec_alignedFree(dec->env, dec->rowSamples);
  dec->rowSamples = nullptr;
  dec->rowSamplesWidth = 0;
}

// Layout of the 160 bytes: 64 zero bytes, five groups of eight equal multipliers (k[32] to k[71],
// bytes 64 to 143), then 16 bytes of 128. Each group fills one 16-byte vector, and the values are
// K4, K2, K6, K26 and NK26 of the scalar transforms, in that order.
void fillIdctConstants(int16_t *k) {
  std::memset(k, 0, 160);
  const int16_t values[5] = {23170, 30274, 17734, 21407, -21407};
  for (int g = 0; g < 5; ++g)
    for (int i = 0; i < 8; ++i) k[32 + 8 * g + i] = values[g];
  std::memset(reinterpret_cast<uint8_t *>(k) + 144, 128, 16);
}

}  // namespace

extern "C" {

// The pointer malloc returned is stored in the 8 bytes below the aligned block, where alignedFree
// reads it back. Blocks from here must therefore go to alignedFree, never straight to free.
void *tav_qjx_JpegDec_alignedMalloc(tav_qjx_Environment *env, uint32_t size, uint32_t alignment) {
  // At least 8, so the stored pointer has room and is itself aligned.
  if (alignment < 8) alignment = 8;
  // The rounding mask below works only for a power of two.
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  uint8_t *raw = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size) + alignment + 7));
  if (raw == nullptr) return nullptr;
  // Rounding down from raw + alignment + 7 leaves at least 8 bytes ahead of the block and still
  // fits size bytes after it. With alignment 16, raw 0x1000 gives 0x1017, rounded to 0x1010, and
  // the pointer is kept at 0x1008.
  const uintptr_t block = (reinterpret_cast<uintptr_t>(raw) + alignment + 7) & ~static_cast<uintptr_t>(alignment - 1);
  uint8_t *p = reinterpret_cast<uint8_t *>(block);
  std::memcpy(p - 8, &raw, sizeof raw);
  return p;
}

void tav_qjx_JpegDec_alignedFree(tav_qjx_Environment *env, void *block) {
  if (block == nullptr) return;
  void *raw;
  std::memcpy(&raw, static_cast<uint8_t *>(block) - 8, sizeof raw);
  std::free(raw);
}

tav_qjx_Status tav_qjx_construct_JpegDec(tav_qjx_JpegDec *dec, tav_qjx_Environment *env) {
  if (dec == nullptr) return TAV_QJX_E_ARG;
  // Must precede the resets, which follow quant and keptRows and would otherwise use garbage
  // pointers.
  std::memset(dec, 0, sizeof(*dec));
  dec->env = env;
  tav_qjx_JpegDec_resetMode(dec);
  tav_qjx_JpegDec_resetHeader(dec);
  tav_qjx_JpegDec_resetScans(dec);
  tav_qjx_JpegDec_resetOutput(dec);
  std::memcpy(dec->zigzag, tav_qjx_JpegZigzag, sizeof dec->zigzag);
  // Clamp table indexed with an offset of 512, for values -512 to 511: clamp[512 - 5] is 0,
  // clamp[512 + 300] is 255.
  for (int v = -512; v < 512; ++v) dec->clamp[512 + v] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_destruct_JpegDec(tav_qjx_JpegDec *dec) { return tav_qjx_JpegDec_init(dec, 0, 0); }

// Needs a constructed record, since it resets and frees what the record holds before allocating
// anew. On failure the parts already built stay in the record; the next init or the destructor
// releases them.
tav_qjx_Status tav_qjx_JpegDec_init(tav_qjx_JpegDec *dec, int32_t huffmanCapacity, int32_t scanCapacity) {
  if (dec == nullptr || huffmanCapacity < 0 || scanCapacity < 0) return TAV_QJX_E_ARG;
  // The resets come before the release because resetHeader still writes through the quant
  // pointers.
  tav_qjx_JpegDec_resetMode(dec);
  tav_qjx_JpegDec_resetHeader(dec);
  tav_qjx_JpegDec_resetScans(dec);
  tav_qjx_JpegDec_resetOutput(dec);
  releaseBuffers(dec);
  // Two zero capacities mean release only, which is how the destructor uses this function. If just
  // one is 0, all buffers are still built.
  if (huffmanCapacity == 0 && scanCapacity == 0) return TAV_QJX_OK;
  tav_qjx_Environment *env = dec->env;
  // Each table: the kernels' entries, the stream quantisers, the range entries.
  constexpr uint32_t kTableBytes = tav_qjx_idct::kQuantEntries * sizeof(uint16_t);
  uint8_t *q = static_cast<uint8_t *>(tav_qjx_JpegDec_alignedMalloc(env, 4 * kTableBytes, kBlockAlign));
  if (q == nullptr) return TAV_QJX_E_NOMEM;
  // Zero entries agree with rangeEntry, which gives 0 when both kernel entry and stream quantiser
  // are 0.
  std::memset(q, 0, 4 * kTableBytes);
  // A table takes 320 x 2 = 640 bytes, a multiple of 16, so all four stay aligned.
  for (int i = 0; i < 4; ++i) dec->quant[i] = reinterpret_cast<uint16_t *>(q + kTableBytes * i);
  // At least one element is requested, because calloc may return null for a size of 0 and that
  // would pass for lack of memory.
  dec->huffmanPool = static_cast<tav_qjx_JpegHuffmanDec *>(
      std::calloc(static_cast<size_t>(huffmanCapacity ? huffmanCapacity : 1), sizeof(tav_qjx_JpegHuffmanDec)));
  if (dec->huffmanPool == nullptr) return TAV_QJX_E_NOMEM;
  dec->huffmanCapacity = huffmanCapacity;
  for (int32_t i = 0; i < huffmanCapacity; ++i) tav_qjx_construct_JpegHuffmanDec(&dec->huffmanPool[i], env);
  dec->scanPool = static_cast<tav_qjx_JpegScanDec *>(
      std::calloc(static_cast<size_t>(scanCapacity ? scanCapacity : 1), sizeof(tav_qjx_JpegScanDec)));
  if (dec->scanPool == nullptr) return TAV_QJX_E_NOMEM;
  for (int32_t i = 0; i < scanCapacity; ++i) {
    const tav_qjx_Status st = tav_qjx_construct_JpegScanDec(&dec->scanPool[i], env);
    dec->scanCapacity = i + 1;  // destroyed on release, even when half built
    if (st != 0) return TAV_QJX_E_NOMEM;
  }
  dec->idctConstants = static_cast<int16_t *>(tav_qjx_JpegDec_alignedMalloc(env, 160, kBlockAlign));
  if (dec->idctConstants == nullptr) return TAV_QJX_E_NOMEM;
  fillIdctConstants(dec->idctConstants);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 4; ++i) {
      // 128 bytes hold the 64 16-bit coefficients of one block.
      dec->coefficients[c][i] = static_cast<int16_t *>(tav_qjx_JpegDec_alignedMalloc(env, 128, kBlockAlign));
      if (dec->coefficients[c][i] == nullptr) return TAV_QJX_E_NOMEM;
      std::memset(dec->coefficients[c][i], 0, 128);
    }
  }
  dec->work = static_cast<int16_t *>(tav_qjx_JpegDec_alignedMalloc(env, 128, kBlockAlign));
  if (dec->work == nullptr) return TAV_QJX_E_NOMEM;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 4; ++i) {
      dec->samples[c][i] = static_cast<uint8_t *>(tav_qjx_JpegDec_alignedMalloc(env, 64, kBlockAlign));
      if (dec->samples[c][i] == nullptr) return TAV_QJX_E_NOMEM;
      // The second and third components start at 128, the neutral chroma level, the first at 0.
      std::memset(dec->samples[c][i], c == 0 ? 0 : 128, 64);
    }
  }
  dec->appRecordCount = 0;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_setMode(tav_qjx_JpegDec *dec, uint32_t mode, struct tav_qjx_JpegMap *index,
                                       uint32_t mcuGroupSize) {
  if (dec == nullptr) return TAV_QJX_E_ARG;
  const bool needsIndex = (mode & (TAV_QJX_DEC_MODE_BUILD_MAP | TAV_QJX_DEC_MODE_USE_MAP)) != 0;
  // Checked before the reset, so a refused call leaves the current mode as it was.
  if (needsIndex && index == nullptr) return TAV_QJX_E_ARG;
  // This also clears ditherAmplitude, so an amplitude has to be set after the mode.
  tav_qjx_JpegDec_resetMode(dec);
  dec->mode = mode;
  dec->index = index;
  dec->mcuGroupSize = mcuGroupSize;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_resetMode(tav_qjx_JpegDec *dec) {
  dec->mode = TAV_QJX_DEC_MODE_OUTPUT;
  // The index is only dropped here; the record does not free it.
  dec->index = nullptr;
  dec->mcuGroupSize = 0;
  dec->ditherAmplitude = 0;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_resetHeader(tav_qjx_JpegDec *dec) {
  dec->stream = nullptr;
  dec->headerFlag = 0;
  dec->thumbnailKind = dec->thumbnailOffset = dec->thumbnailLength = 0;
  dec->app0Position = dec->app0Length = 0;
  dec->frameMarker = TAV_QJX_MARKER_SOF0;
  dec->width = dec->height = 0;
  dec->mcuWidth = dec->mcuHeight = 0;
  dec->mcuColumns = dec->mcuRows = 0;
  dec->componentCount = 0;
  std::memset(dec->components, 0, sizeof dec->components);
  dec->lowestId = 0;
  std::memset(dec->frameIds, 0, sizeof dec->frameIds);
  dec->idsRenumbered = 0;
  dec->sawJfif = 0;
  // -1 marks the transform as not given, since 0 is a valid value in the Adobe marker.
  dec->adobeTransform = -1;
  dec->restartInterval = 0;
  // Clears the weighted range entries along with the quantisers, so the range test cannot use
  // those of an earlier image. The tables do not exist yet during construction.
  for (auto *q : dec->quant)
    if (q != nullptr) std::memset(q, 0, tav_qjx_idct::kQuantEntries * sizeof(uint16_t));
  for (int i = 0; i < 4; ++i) dec->dcTables[i] = dec->acTables[i] = nullptr;
  // Only the count returns to 0; the pool stays allocated for the next header.
  dec->huffmanUsed = 0;
  dec->lastMarker = 0;
  dec->embeddedStart = dec->embeddedEnd = 0;
  releaseKeptRows(dec);  // sized for the frame
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_resetScans(tav_qjx_JpegDec *dec) {
  dec->scanUsed = 0;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_resetOutput(tav_qjx_JpegDec *dec) {
  dec->outputFormat = TAV_QJX_NONE;
  dec->scale = dec->rotation = 0;
  dec->outputWidth = dec->outputHeight = 0;
  dec->outputMcuWidth = dec->outputMcuHeight = 0;
  dec->idct = nullptr;
  dec->clearImage = nullptr;
  dec->toImage = nullptr;
  dec->toImageRow = nullptr;
  dec->mcuColumn = dec->mcuRow = 0;
  releaseKeptRows(dec);
  return TAV_QJX_OK;
}

// Ends one image but keeps pools, buffers and the parsed dimensions, unlike init.
tav_qjx_Status tav_qjx_JpegDec_end(tav_qjx_JpegDec *dec) {
  if (dec == nullptr) return TAV_QJX_E_ARG;
  // Has to run before scanUsed is cleared, as that count bounds the loop.
  for (int32_t i = 0; i < dec->scanUsed; ++i) tav_qjx_JpegScanDec_init(&dec->scanPool[i], nullptr, nullptr);
  dec->scanUsed = 0;
  dec->stream = nullptr;
  dec->headerFlag = 0;
  return TAV_QJX_OK;
}

}  // extern "C"
