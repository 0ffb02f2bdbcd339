// The decoder's state at the start of an MCU row, kept and restored, so that
// a caller drawing the picture strip by strip starts a strip at a row it
// passed before instead of at the top of the stream.
#include <cstring>

#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"

namespace {

// What a scan carries from one MCU row into the next, both readers.
struct ScanRowState {
  uint32_t position[2];
  uint32_t begin[2];  // where each reader began
  int32_t dc[2][3];
  uint32_t eobRun[2];
  int32_t countdown[2];
};
static_assert(sizeof(ScanRowState) == TAV_QJX_DEC_ROW_STATE_SCAN_BYTES);

}  // namespace

extern "C" {

uint32_t tav_qjx_JpegDec_rowStateBytes(const tav_qjx_JpegDec *dec) {
  return dec == nullptr || dec->scanUsed < 1 ? 0u : uint32_t(dec->scanUsed) * uint32_t(sizeof(ScanRowState));
}

tav_qjx_Status tav_qjx_JpegDec_saveRowState(tav_qjx_JpegDec *dec, void *record, uint32_t bytes) {
  if (dec == nullptr || record == nullptr) return TAV_QJX_E_ARG;
  if (dec->mcuColumn != 0 || dec->scanUsed < 1 || bytes < tav_qjx_JpegDec_rowStateBytes(dec)) return TAV_QJX_E_STATE;
  for (int32_t s = 0; s < dec->scanUsed; ++s)
    if (dec->scanPool[s].failsToRead != 0) return TAV_QJX_E_DATA;
  ScanRowState *out = static_cast<ScanRowState *>(record);
  for (int32_t s = 0; s < dec->scanUsed; ++s) {
    tav_qjx_JpegScanDec &scan = dec->scanPool[s];
    ScanRowState r{};
    for (int i = 0; i < 2; ++i) {
      if (i == 0 || scan.twoReaders) {
        r.position[i] = tav_qjx_JpegBitIStream_pos(&scan.reader[i]);
        r.begin[i] = scan.reader[i].startPos;
        // A reader that has met the end of the data delivers what its window
        // held last from there on: no state to take up again.
        if (scan.reader[i].endOfData != 0) return TAV_QJX_E_DATA;
      }
      std::memcpy(r.dc[i], scan.dcSet[i], sizeof r.dc[i]);
      r.eobRun[i] = scan.eobRun[i];
      r.countdown[i] = scan.countdown[i];
    }
    std::memcpy(&out[s], &r, sizeof r);
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_loadRowState(tav_qjx_JpegDec *dec, const void *record, uint32_t bytes, int32_t row) {
  if (dec == nullptr || record == nullptr) return TAV_QJX_E_ARG;
  if (dec->scanUsed < 1 || bytes < tav_qjx_JpegDec_rowStateBytes(dec) || row < 0 || row >= dec->mcuRows)
    return TAV_QJX_E_STATE;
  const ScanRowState *in = static_cast<const ScanRowState *>(record);
  for (int32_t s = 0; s < dec->scanUsed; ++s) {
    tav_qjx_JpegScanDec &scan = dec->scanPool[s];
    ScanRowState r;
    std::memcpy(&r, &in[s], sizeof r);
    for (int i = 0; i < 2; ++i) {
      if (i == 0 || scan.twoReaders)
        tav_qjx_JpegBitIStream_setPosAligned(&scan.reader[i], r.position[i], r.begin[i]);
      std::memcpy(scan.dcSet[i], r.dc[i], sizeof r.dc[i]);
      scan.eobRun[i] = r.eobRun[i];
      scan.countdown[i] = r.countdown[i];
    }
    scan.failsToRead = 0;
  }
  dec->mcuRow = row;
  dec->mcuColumn = 0;
  dec->keptRowInUse = 0;
  dec->greySamples = 0;
  return TAV_QJX_OK;
}

}  // extern "C"
