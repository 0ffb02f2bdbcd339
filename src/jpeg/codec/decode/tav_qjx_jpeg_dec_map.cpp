// The decoder's side of the "JPM1" index: recording the scans while an index
// is built, and opening the scans of a stream through an index.
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/index/tav_qjx_jpeg_map.h"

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
  return tav_qjx_JpegMap_begin(map, dec);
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
  return tav_qjx_JpegMap_begin(map, dec);
}

}  // extern "C"
