// The decoder's side of the "JPM1" index: recording the scans while an index
// is built, saving its own state (reader positions, DC predictors, EOB runs)
// into the index's records, opening the scans of a stream through an index,
// and restoring the state of a record to start at any MCU.
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/index/tav_qjx_jpeg_map.h"

namespace {

// Where frame component k has its DC values coded first: scan and scan
// component; false when no open scan codes them.
bool dcOwner(const tav_qjx_JpegDec *dec, int32_t k, int32_t *scan, uint32_t *j) {
  for (int32_t s = 0; s < dec->scanUsed; ++s) {
    const tav_qjx_JpegScanDec &sc = dec->scanPool[s];
    if (sc.header.Ss != 0 || sc.header.Ah != 0) continue;
    for (uint32_t c = 0; c < sc.header.Ns && c < 3; ++c) {
      if (sc.component[c] == k) {
        *scan = s;
        *j = c;
        return true;
      }
    }
  }
  return false;
}

// Restart units (blocks in one-component scans, MCUs in interleaved ones)
// that the scan's first reader has passed when the decoder stands at MCU
// (row, col) before the row is prepared.
uint64_t restartUnits(const tav_qjx_JpegDec *dec, const tav_qjx_JpegScanDec *scan, int32_t row, int32_t col) {
  if (scan->header.Ns != 1) return static_cast<uint64_t>(row) * static_cast<uint32_t>(dec->mcuColumns) + static_cast<uint32_t>(col);
  const tav_qjx_JpegDecComponent &c = dec->components[scan->header.Cs[0]];
  const int32_t lastCols = ((dec->width - 1) & (dec->mcuWidth - 1)) / (dec->mcuWidth / c.H) + 1;
  const uint64_t perRow = static_cast<uint64_t>(dec->mcuColumns - 1) * static_cast<uint32_t>(c.H) + static_cast<uint32_t>(lastCols);
  // With two readers, the first one stands at the row's end of the previous
  // odd block row until the row is prepared.
  uint64_t rowsBefore = static_cast<uint64_t>(row) * static_cast<uint32_t>(c.V);
  if (scan->twoReaders && col == 0 && row > 0) rowsBefore -= 1;
  return rowsBefore * perRow + static_cast<uint64_t>(col) * static_cast<uint32_t>(c.H);
}

// Puts the decoder at the first MCU of group g, as it stood when the group
// was recorded, the row not yet prepared; then prepares the second readers.
void restoreGroup(tav_qjx_JpegMap *map, tav_qjx_JpegDec *dec, int32_t g) {
  map->current = &map->groups[g];
  const tav_qjx_JpegMapGroup &rec = *map->current;
  const int32_t start = g * map->mcusPerGroup;
  const int32_t row = start / map->mcuColumns, col = start % map->mcuColumns;
  const int32_t scans = map->scanCount < dec->scanUsed ? map->scanCount : dec->scanUsed;
  for (int32_t s = 0; s < scans; ++s) {
    tav_qjx_JpegScanDec *scan = &dec->scanPool[s];
    tav_qjx_JpegBitIStream_setPos(&scan->reader[0], rec.bitPos[s]);
    scan->eobRun[0] = scan->eobRun[1] = s > 0 ? rec.eobRun[s] : 0;
    const uint32_t r = scan->restartInterval;
    if (r != 0) {
      const int32_t left = static_cast<int32_t>(r - static_cast<uint32_t>(restartUnits(dec, scan, row, col) % r));
      scan->countdown[0] = scan->countdown[1] = left;
    }
  }
  for (int32_t k = 0; k < static_cast<int32_t>(tav_qjx_JpegMap_dcComponents(map)); ++k) {
    int32_t s;
    uint32_t j;
    if (dcOwner(dec, k, &s, &j) && s < scans) dec->scanPool[s].dcSet[0][j] = rec.dc[k];
  }
  dec->mcuRow = row;
  dec->mcuColumn = col;
  tav_qjx_JpegDec_nextMCULine(dec, 1);
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_JpegDec_startMap(tav_qjx_JpegDec *dec) {
  tav_qjx_JpegMap *map = dec->index;
  if (map == nullptr) return TAV_QJX_E_STATE;
  tav_qjx_JpegMap_init(map, static_cast<uint32_t>(dec->width), static_cast<uint32_t>(dec->height),
                       static_cast<uint32_t>(dec->mcuWidth), static_cast<uint32_t>(dec->mcuHeight),
                       static_cast<uint32_t>(dec->componentCount));
  return tav_qjx_JpegMap_allocScanPos(map, dec->scanCapacity);
}

tav_qjx_Status tav_qjx_JpegDec_addMapScan(tav_qjx_JpegDec *dec, uint32_t position) {
  return tav_qjx_JpegMap_addScanPos(dec->index, position);
}

tav_qjx_Status tav_qjx_JpegDec_finishMap(tav_qjx_JpegDec *dec) {
  tav_qjx_JpegMap *map = dec->index;
  const int64_t perGroup = static_cast<int64_t>(dec->mcuGroupSize) * map->scanCount;
  if (perGroup < 1 || perGroup > 0x7FFFFFFF) return TAV_QJX_E_ARG;
  const tav_qjx_Status st = tav_qjx_JpegMap_allocMCUGroup(map, static_cast<int32_t>(perGroup));
  if (st != 0) return st;
  return tav_qjx_JpegMap_begin(map);
}

tav_qjx_Status tav_qjx_JpegDec_openScansFromMap(tav_qjx_JpegDec *dec) {
  tav_qjx_JpegMap *map = dec->index;
  if (map == nullptr) return TAV_QJX_E_STATE;
  // The index must describe this frame: its grid, its components and a scan
  // count the decoder can open; a record's arrays are then as wide as the
  // scans opened.
  const bool fits = map->width == static_cast<uint32_t>(dec->width) &&
                    map->height == static_cast<uint32_t>(dec->height) &&
                    map->mcuWidth == static_cast<uint32_t>(dec->mcuWidth) &&
                    map->mcuHeight == static_cast<uint32_t>(dec->mcuHeight) &&
                    map->components == static_cast<uint32_t>(dec->componentCount) && map->scanCount >= 1 &&
                    map->scanCount <= dec->scanCapacity && map->groups != nullptr && map->mcusPerGroup >= 1 &&
                    map->mcuColumns == dec->mcuColumns && map->mcuRows == dec->mcuRows;
  if (!fits) return TAV_QJX_E_DATA;
  tav_qjx_IStream *s = dec->stream;
  for (int32_t i = 0; i < map->scanCount; ++i) {
    uint32_t position = 0;
    tav_qjx_JpegMap_scanPos(map, i, &position);
    s->seek(s->self, position);
    const tav_qjx_Status st = tav_qjx_JpegDec_readNextScan(dec);
    if (st != 0) return st;
    if (dec->scanUsed != i + 1) return TAV_QJX_E_DATA;  // no scan where the index has one
  }
  return tav_qjx_JpegMap_begin(map);
}

tav_qjx_Status tav_qjx_JpegDec_saveMapState(tav_qjx_JpegDec *dec) {
  tav_qjx_JpegMap *map = dec->index;
  if (map == nullptr) return TAV_QJX_E_ARG;
  tav_qjx_JpegMapGroup *rec = tav_qjx_JpegMap_nextRecord(map);
  if (rec == nullptr) return TAV_QJX_OK;
  const int32_t scans = map->scanCount < dec->scanUsed ? map->scanCount : dec->scanUsed;
  for (int32_t s = 0; s < scans; ++s) {
    tav_qjx_JpegScanDec &scan = dec->scanPool[s];
    rec->bitPos[s] = tav_qjx_JpegBitIStream_pos(&scan.reader[0]) + 8u * map->baseOffset;
    rec->eobRun[s] = s > 0 ? scan.eobRun[0] : 0;
  }
  for (int32_t k = 0; k < static_cast<int32_t>(tav_qjx_JpegMap_dcComponents(map)); ++k) {
    int32_t s;
    uint32_t j;
    rec->dc[k] = dcOwner(dec, k, &s, &j) && s < scans ? dec->scanPool[s].dcSet[0][j] : 0;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_loadMapState(tav_qjx_JpegDec *dec, int32_t mx, int32_t my) {
  tav_qjx_JpegMap *map = dec->index;
  if (map == nullptr) return TAV_QJX_E_ARG;
  if (map->groups == nullptr || map->mcusPerGroup < 1) return TAV_QJX_E_STATE;
  if (map->mcuColumns != dec->mcuColumns || map->mcuRows != dec->mcuRows) return TAV_QJX_E_STATE;
  if (mx < 0 || mx >= map->mcuColumns || my < 0 || my >= map->mcuRows) return TAV_QJX_E_ARG;
  const int32_t t = map->mcuColumns * my + mx;
  const int32_t g = t / map->mcusPerGroup;
  if (g >= map->groupCount) return TAV_QJX_E_STATE;
  const int32_t c = map->current != nullptr ? static_cast<int32_t>(map->current - map->groups) : -1;
  const int32_t last = map->countdown;
  // The decoder continues from where the last positioned MCU left it only
  // when it really stands right after that MCU.
  const bool inStep = last >= 0 && dec->mcuRow * dec->mcuColumns + dec->mcuColumn == last + 1;
  if (inStep && g == c && last < t) {
    // continue within the group
  } else if (inStep && g == c + 1 && t == last + 1) {
    map->current = &map->groups[g];
  } else {
    restoreGroup(map, dec, g);
  }
  while (dec->mcuRow * dec->mcuColumns + dec->mcuColumn < t) {
    if (dec->mcuColumn == 0 && dec->mcuRow != 0) tav_qjx_JpegDec_nextMCULine(dec, 0);
    tav_qjx_JpegDec_skipMCU(dec);
  }
  map->countdown = t;
  return TAV_QJX_OK;
}

}  // extern "C"
