// The writing modes of the engine context: encode (with thumbnail, maker
// note, caller segments and a target size), the thumbnail-only encode,
// re-encode and the lossless transform, and the size prediction they share.
#pragma once
#include "exchange/tav_api.h"
#include <algorithm>
#include <cstdint>

#include "jpeg/base/tav_qjx_util.h"

#include "jpeg/interface/tav_qjx_engine.h"

namespace tav_qjx_engine {

// Opens the output (and the output map of the map modes), initialises and
// begins the encoder for the input image.
tav_qjx_Status openOutput(JpegEngineContext *c, uint32_t format, int32_t width, int32_t height);
// The streams alone.
tav_qjx_Status openOutputStreams(JpegEngineContext *c);
// Rewinds the output and its map to their start (a file is closed and opened
// again under its name, a memory block starts over).
tav_qjx_Status reopenOutput(JpegEngineContext *c);
// Writes the output map when there is one.
tav_qjx_Status writeMap(JpegEngineContext *c);
// The output map stream, or none.
tav_qjx_JpegMap *outputMapOf(JpegEngineContext *c);

// What every stop releases of the writing modes (the thumbnail).
void releaseWriting(JpegEngineContext *c);

tav_qjx_Status encodeStart(JpegEngineContext *c);
tav_qjx_Status encodeStep(JpegEngineContext *c);
tav_qjx_Status thumbnailOnlyStep(JpegEngineContext *c);
tav_qjx_Status reencodeStart(JpegEngineContext *c);
tav_qjx_Status reencodeStep(JpegEngineContext *c);
tav_qjx_Status transformStart(JpegEngineContext *c);
tav_qjx_Status transformStep(JpegEngineContext *c);

// The size table from the predictions at qualities 40, 170, 220 and 252,
// and the quality it gives for the target.
int32_t buildSizeTable(int32_t table[256], int32_t s40, int32_t s170, int32_t s220, int32_t s252, int32_t target);
// Quality after an output of size bytes at quality, walking the table down
// to the target lowered by the retry factor k (in 1/256).
int32_t retryQuality(const int32_t table[256], int32_t target, int32_t k, int32_t quality, int64_t size);

// Which MCUs of a columns x rows grid a size prediction writes: calls
// write(column, row) for each; the number sampled.
// k = 5 below 55 MCUs, n / 11 below 1419, else 128 (at most n), spread over
// the grid at a pitch of sqrt(n / k) MCUs.
template <typename F>
int32_t sampleMcus(int32_t columns, int32_t rows, F &&write) {
  const int64_t n = int64_t(columns) * rows;
  if (n <= 0) return 0;
  int64_t k = n < 55 ? 5 : (n < 1419 ? n / 11 : 128);
  if (k > n) k = n;
  const int64_t q = n * 256 / k;
  const int32_t r = tav_qjx_isqrt(int32_t(q > INT32_MAX ? INT32_MAX : q));
  if (r <= 0) return 0;
  int32_t written = 0;
  for (int64_t gy = 0; gy <= int64_t(rows) * 16 / r && written < k; ++gy)
    for (int64_t gx = 0; gx <= int64_t(columns) * 16 / r && written < k; ++gx) {
      const int64_t col = std::min<int64_t>(((gx * r) >> 4) + (r >> 5), columns - 1);
      const int64_t row = std::min<int64_t>(((gy * r) >> 4) + (r >> 5), rows - 1);
      if (write(int32_t(col), int32_t(row)) != 0) return -1;
      ++written;
    }
  return written;
}

}  // namespace tav_qjx_engine

extern "C" {
// Predicted output size in bytes of an encode with the current parameters,
// quality and thumbnail; refused (0x80000002) while a write is under way.
TAV_API tav_qjx_Status tavrel_JpegEngine_getExpectedOutputSize(tavrel_JpegEngineHandle *handle, int32_t *size);
}
