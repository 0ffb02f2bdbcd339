// Scan decoders: set-up from a scan header and the restart-marker check.
#include <cstring>

#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"

namespace {

// Rows tied to the same reader share one bit position, one set of DC values and one EOB run, so
// the three pointers have to move together.
void pointRows(tav_qjx_JpegScanDec *scan, int row, int reader) {
  scan->readerByRow[row] = &scan->reader[reader];
  scan->dcByRow[row] = scan->dcSet[reader];
  scan->eobByRow[row] = &scan->eobRun[reader];
}

}  // namespace

extern "C" {

// Both readers are constructed even if the first fails, and the or of the two statuses is nonzero
// if either did. They must exist before the init call, which closes them.
tav_qjx_Status tav_qjx_construct_JpegScanDec(tav_qjx_JpegScanDec *scan, tav_qjx_Environment *env) {
  if (scan == nullptr) return TAV_QJX_E_ARG;
  std::memset(scan, 0, sizeof(*scan));
  const tav_qjx_Status a = tav_qjx_construct_JpegBitIStream(&scan->reader[0], env);
  const tav_qjx_Status b = tav_qjx_construct_JpegBitIStream(&scan->reader[1], env);
  if (a != 0 || b != 0) return a | b;
  return tav_qjx_JpegScanDec_init(scan, nullptr, nullptr);
}

// Only the two readers are torn down; the decoder, tables and coefficient pointers are borrowed
// and left alone.
tav_qjx_Status tav_qjx_destruct_JpegScanDec(tav_qjx_JpegScanDec *scan) {
  if (scan == nullptr) return TAV_QJX_E_ARG;
  tav_qjx_destruct_JpegBitIStream(&scan->reader[0]);
  tav_qjx_destruct_JpegBitIStream(&scan->reader[1]);
  return TAV_QJX_OK;
}

// Everything is cleared before the header is looked at, so a null header or decoder gives a plain
// reset with TAV_QJX_OK. A return of TAV_QJX_E_DATA leaves decode null, since it is chosen only
// after those checks.
tav_qjx_Status tav_qjx_JpegScanDec_init(tav_qjx_JpegScanDec *scan, const tav_qjx_JpegScanHeader *header,
                                        tav_qjx_JpegDec *dec) {
  if (scan == nullptr) return TAV_QJX_E_ARG;
  if (header != nullptr)
    scan->header = *header;
  else
    std::memset(&scan->header, 0, sizeof scan->header);
  scan->decoder = dec;
  scan->failsToRead = 0;
  for (int r = 0; r < 4; ++r) {
    scan->readerByRow[r] = nullptr;
    scan->dcByRow[r] = nullptr;
    scan->eobByRow[r] = nullptr;
    scan->countdown[r] = 0;
  }
  for (int j = 0; j < 3; ++j) {
    scan->dcTable[j] = scan->acTable[j] = nullptr;
    scan->component[j] = 0;
    for (int i = 0; i < 4; ++i) {
      scan->coefficients[j][i] = nullptr;
      scan->samples[j][i] = nullptr;
    }
  }
  std::memset(scan->dcSet, 0, sizeof scan->dcSet);
  tav_qjx_JpegBitIStream_close(&scan->reader[0]);
  tav_qjx_JpegBitIStream_close(&scan->reader[1]);
  scan->eobRun[0] = scan->eobRun[1] = 0;
  scan->restartInterval = 0;
  scan->limit = 0;
  scan->decode = nullptr;
  scan->twoReaders = 0;
  scan->skipped = 0;
  scan->keepsFirstRow = scan->aheadForIndexOnly = 0;
  scan->mcuBlockCount = 0;
  if (header == nullptr || dec == nullptr) return TAV_QJX_OK;

  const tav_qjx_JpegScanHeader &h = scan->header;
  if (h.Ns < 1 || h.Ns > 3) return TAV_QJX_E_DATA;
  tav_qjx_IStream *s = dec->stream;
  // The position is put back after each open, so that both readers start at the same byte.
  const uint32_t p = s->tell(s->self);
  tav_qjx_JpegBitIStream_open(&scan->reader[0], s, 0);  // out of data shows later as fails-to-read
  s->seek(s->self, p);
  for (int r = 0; r < 4; ++r) pointRows(scan, r, 0);

  // Taken before the frame marker may be changed to SOF2 below, so this scan still gets the
  // baseline decoder.
  const bool sequential = dec->frameMarker == TAV_QJX_MARKER_SOF0;
  for (uint32_t j = 0; j < h.Ns; ++j) {
    scan->dcTable[j] = dec->dcTables[h.Td[j]];
    scan->acTable[j] = dec->acTables[h.Ta[j]];
    // A progressive scan needs only the tables of its band: Ss = 0, Se = 0 asks for DC alone, Ss =
    // 1, Se = 5 for AC alone.
    const bool needDc = sequential || h.Ss == 0;
    const bool needAc = sequential || h.Se > 0;
    if ((needDc && scan->dcTable[j] == nullptr) || (needAc && scan->acTable[j] == nullptr)) return TAV_QJX_E_DATA;
    // Only the frame's own components: a scan component outside them would
    // have no sampling factors.
    const int32_t k = static_cast<int32_t>(h.Cs[j]) - dec->lowestId;
    if (k < 0 || k >= dec->componentCount) return TAV_QJX_E_DATA;
    scan->component[j] = k;
    // Indexed by the component id itself, while coefficients and samples go by k, the id less
    // lowestId: with lowestId 1, id 2 has k = 1.
    const tav_qjx_JpegDecComponent &c = dec->components[h.Cs[j]];
    for (int32_t i = 0; i < c.H * c.V; ++i) {
      scan->coefficients[j][i] = dec->coefficients[k][i];
      scan->samples[j][i] = dec->samples[k][i];
    }
  }
  // In a progressive frame Ah = 2, Al = 1 selects refinement (2 == 1 + 1), and Ah = 0, Al = 1 the
  // first pass.
  if (sequential)
    scan->decode = tav_qjx_JpegDecHuffmanFuncBaseline_decodeHuffman;
  else if (dec->frameMarker == TAV_QJX_MARKER_SOF2)
    scan->decode = h.Ah == h.Al + 1 ? tav_qjx_JpegDecHuffmanFuncProgressiveRefine_decodeHuffman
                                    : tav_qjx_JpegDecHuffmanFuncProgressiveFirst_decodeHuffman;
  else
    return TAV_QJX_E_UNSUPPORTED;
  scan->restartInterval = dec->restartInterval;
  scan->countdown[0] = scan->countdown[1] = static_cast<int32_t>(dec->restartInterval);

  // A sequential frame whose first scan leaves components out has more
  // scans: it is decoded with every scan open, like a progressive frame.
  if (sequential && static_cast<int32_t>(h.Ns) < dec->componentCount) dec->frameMarker = TAV_QJX_MARKER_SOF2;
  if (dec->frameMarker == TAV_QJX_MARKER_SOF2) {
    const int32_t v = dec->components[h.Cs[0]].V;
    if (v > 2) return TAV_QJX_E_UNSUPPORTED;  // four block rows per MCU in separate scans
    if (v == 2) {
      tav_qjx_JpegBitIStream_open(&scan->reader[1], s, 0);
      s->seek(s->self, p);
      scan->twoReaders = 1;
      // Only a one-component scan moves row 1 to the second reader; with more components all rows
      // stay on reader 0, though twoReaders is set.
      if (h.Ns == 1) pointRows(scan, 1, 1);
    }
  }
  return TAV_QJX_OK;
}

// The countdown belongs to a reader, not a row, so the row is first traced back to its reader's
// index.
tav_qjx_Status tav_qjx_JpegScanDec_handleRestart(tav_qjx_JpegScanDec *scan, int32_t r) {
  return tav_qjx_JpegScanDec_restartReader(scan, scan->readerByRow[r] == &scan->reader[1] ? 1 : 0);
}

// Counts one call per unit of the interval: with an interval of 4, three calls only count down (3,
// 2, 1) and the fourth looks for the marker. An interval of 0 turns the check off.
tav_qjx_Status tav_qjx_JpegScanDec_restartReader(tav_qjx_JpegScanDec *scan, int32_t idx) {
  if (scan->restartInterval == 0) return TAV_QJX_OK;
  if (--scan->countdown[idx] > 0) return TAV_QJX_OK;
  tav_qjx_JpegBitIStream *rd = &scan->reader[idx];
  tav_qjx_JpegBitIStream_fill(rd);
  // For example, 13 pending bits become 8, so the next take starts on a byte boundary.
  rd->bitCount &= ~7;  // drop the bits of the partial byte
  const uint32_t b = tav_qjx_JpegBitIStream_take(rd, 8);
  scan->countdown[idx] = static_cast<int32_t>(scan->restartInterval);
  std::memset(scan->dcSet[idx], 0, sizeof scan->dcSet[idx]);
  // By now the countdown is reloaded and the DC values are zero, whether or not the marker's 0xFF
  // was found.
  return b == 0xFF ? TAV_QJX_OK : TAV_QJX_E_STATE;
}

}  // extern "C"
