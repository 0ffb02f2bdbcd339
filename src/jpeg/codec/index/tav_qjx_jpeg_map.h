// Stage index of the JPEG codec: the JPM1 MCU index, a plain record of
// positions, DC predictors and EOB runs with its file format. It knows no
// decoder or encoder; both fill and read its records. Builds on io.
//
// The "JPM1" MCU index of one JPEG stream: for every group of consecutive
// MCUs (raster order) it records where each scan's entropy-coded data stands
// at the group's first MCU (a bit position), the DC predictors and the
// pending EOB run of every scan. With it the decoder starts at any MCU: it
// restores the group's state and skips the few MCUs in front of the target.
//
// The index holds positions, predictors and EOB runs only: the decoder
// saves its state into the records while it decodes a whole picture and
// restores it from them (tav_qjx_JpegDec_saveMapState, _loadMapState); an
// encoder records them while it writes (setOffsetForEnc, saveState4Enc). It is
// stored as a "JPM1" file or memory block (big-endian throughout):
//   "JPM1", u32 width, u32 height, u8 MCU width, u8 MCU height,
//   u8 components, u32 N scans, N x u32 scan positions, u32 MCUs per group,
//   then per group and per scan s: VarUint16 bit-position delta to the
//   previous group (the first group absolute); for s = 0 a VarInt8 DC delta
//   per component, for s > 0 the VarUint8 EOB run.
// The group count is derived: (columns x rows - 1) / MCUs per group + 1.
//
// DC predictor c of a record belongs to frame component c and is taken from
// the first scan that codes that component's DC values: the first scan for
// the usual interleaved DC scan, a later one where components have DC scans
// of their own.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/io/tav_qjx_stream.h"

extern "C" {

enum : uint32_t {
  TAV_QJX_MAP_MAX_SCANS = 16,               // the decoder's scan pool
  TAV_QJX_MAP_MAX_GROUPS = 1u << 22,        // largest index the reader accepts
  TAV_QJX_MAP_MAX_ENTRIES = 1u << 24,       // groups x scans
};

typedef struct tav_qjx_JpegMapGroup {
  uint32_t *bitPos;  // per scan: bit position of the scan's next code bit
  uint32_t *eobRun;  // per scan; the first scan's entry stays 0
  int32_t dc[3];     // per frame component
} tav_qjx_JpegMapGroup;

typedef struct tav_qjx_JpegMap {
  uint32_t baseOffset;  // added to scan positions and (x 8) to decoder bit positions
  uint32_t width, height;
  uint32_t mcuWidth, mcuHeight;
  uint32_t components;
  int32_t scanCapacity, scanCount;
  uint32_t *scanPositions;
  int32_t mcusPerGroup;
  int32_t mcuColumns, mcuRows;
  int32_t groupCount;
  tav_qjx_JpegMapGroup *groups;
  tav_qjx_JpegMapGroup *current;  // next record to fill; the record in use when loading
  int32_t countdown;              // building: MCUs before the next record; loading: last MCU positioned
  uint32_t *bitPositions;         // groupCount x scanCount
  uint32_t *eobRuns;              // groupCount x scanCount
  tav_qjx_Environment *env;
} tav_qjx_JpegMap;

// Components whose DC predictors a record holds (at most three).
inline uint32_t tav_qjx_JpegMap_dcComponents(const tav_qjx_JpegMap *map) {
  return map->components < 3 ? map->components : 3;
}

tav_qjx_Status tav_qjx_construct_JpegMap(tav_qjx_JpegMap *map, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_JpegMap(tav_qjx_JpegMap *map);
tav_qjx_Status tav_qjx_JpegMap_setOffsetForEnc(tav_qjx_JpegMap *map, uint32_t offset);
// Releases everything but the base offset and the environment; keeps the
// geometry only when width, height and MCU size are all nonzero.
tav_qjx_Status tav_qjx_JpegMap_init(tav_qjx_JpegMap *map, uint32_t width, uint32_t height, uint32_t mcuWidth,
                                    uint32_t mcuHeight, uint32_t components);
tav_qjx_Status tav_qjx_JpegMap_allocScanPos(tav_qjx_JpegMap *map, int32_t n);
// Appends base offset + position; 0x80000002 at capacity.
tav_qjx_Status tav_qjx_JpegMap_addScanPos(tav_qjx_JpegMap *map, uint32_t position);
// The recorded position of a scan; 0x80000001 for an index out of range.
tav_qjx_Status tav_qjx_JpegMap_scanPos(const tav_qjx_JpegMap *map, int32_t index, uint32_t *position);
// 0x80000002 without geometry or scan positions, 0x80000001 for fewer than 1
// MCU per group, 0x80000004 for an index too large to hold or no memory (the
// map is then left without groups).
tav_qjx_Status tav_qjx_JpegMap_allocMCUGroup(tav_qjx_JpegMap *map, int32_t mcusPerGroup);
// The cursor at the first record, before the first MCU.
tav_qjx_Status tav_qjx_JpegMap_begin(tav_qjx_JpegMap *map);
// Before every MCU while an index is built (raster order): the record the
// MCU's state goes into when it begins a group, else null (also when every
// record is filled).
tav_qjx_JpegMapGroup *tav_qjx_JpegMap_nextRecord(tav_qjx_JpegMap *map);
// Before every MCU while an encoder writes: its bit position (without the base
// offset), DC predictors and the EOB run of every scan.
tav_qjx_Status tav_qjx_JpegMap_saveState4Enc(tav_qjx_JpegMap *map, uint32_t bitPos, const int16_t dc[3],
                                             const uint32_t *eobRuns);
// "JPM1" in and out. read refuses a wrong magic with 0x80000001 (map
// untouched); a truncated index or one whose sizes are out of range with
// 0x80000008 (map left empty).
tav_qjx_Status tav_qjx_JpegMap_read(tav_qjx_JpegMap *map, tav_qjx_IStream *stream);
tav_qjx_Status tav_qjx_JpegMap_write(const tav_qjx_JpegMap *map, tav_qjx_OStream *stream);
// Byte range of the input that decoding the pixel rectangle needs; end
// 0x7FFFFFFF when it runs to the end.
tav_qjx_Status tav_qjx_JpegMap_getPosition(const tav_qjx_JpegMap *map, const tav_qjx_Rect *rect, uint32_t *begin,
                                           uint32_t *end);

// Variable-length integers of the format (0x80000008 on a short write or read).
tav_qjx_Status tav_qjx_JpegMap_writeVarUint16(tav_qjx_OStream *s, uint32_t v);
tav_qjx_Status tav_qjx_JpegMap_writeVarInt8(tav_qjx_OStream *s, int32_t v);
tav_qjx_Status tav_qjx_JpegMap_writeVarUint8(tav_qjx_OStream *s, uint32_t v);
tav_qjx_Status tav_qjx_JpegMap_readVarUint16(tav_qjx_IStream *s, uint32_t *v);
tav_qjx_Status tav_qjx_JpegMap_readVarInt8(tav_qjx_IStream *s, int32_t *v);
tav_qjx_Status tav_qjx_JpegMap_readVarUint8(tav_qjx_IStream *s, uint32_t *v);

}  // extern "C"
