// The "JPM1" MCU index: its records, the encoder's recording, and the file
// format. The decoder saves and restores its own state in the records
// (decode/tav_qjx_jpeg_dec_map.cpp).
#include "jpeg/codec/index/tav_qjx_jpeg_map.h"

#include <cstdlib>
#include <cstring>


namespace {

constexpr uint8_t kMagic[4] = {'J', 'P', 'M', '1'};

// The bitPos and eobRun pointers inside the group records point into the two flat arrays, so the
// three blocks are released together. The scan positions and scanCount stay, because allocMCUGroup
// calls this just before it sizes new arrays from them.
void releaseArrays(tav_qjx_JpegMap *map) {
  std::free(map->groups);
  std::free(map->bitPositions);
  std::free(map->eobRuns);
  map->groups = map->current = nullptr;
  map->bitPositions = map->eobRuns = nullptr;
  map->groupCount = 0;
}

// The stream's write returns the number of bytes it took; a partial write counts as a failure just
// like none at all.
tav_qjx_Status writeBytes(tav_qjx_OStream *s, const uint8_t *b, uint32_t n) {
  return s->write(s->self, b, n) == n ? TAV_QJX_OK : TAV_QJX_E_DATA;
}

tav_qjx_Status readBytes(tav_qjx_IStream *s, uint8_t *b, uint32_t n) {
  return s->read(s->self, b, n) == n ? TAV_QJX_OK : TAV_QJX_E_DATA;
}

// Keeps the low 8 bits only. writeVarInt8 relies on this for negative values: -5 goes out as 0xFB.
tav_qjx_Status write8(tav_qjx_OStream *s, uint32_t v) {
  const uint8_t b = static_cast<uint8_t>(v);
  return writeBytes(s, &b, 1);
}

tav_qjx_Status write16(tav_qjx_OStream *s, uint32_t v) {
  const uint16_t x = static_cast<uint16_t>(v);
  return tav_qjx_OStream_write16BE(s, &x);
}

// The byte starts at 0, so *v is defined even when the read fails; readVarInt8 converts it before
// it looks at the status.
tav_qjx_Status read8(tav_qjx_IStream *s, uint32_t *v) {
  uint8_t b = 0;
  const tav_qjx_Status st = readBytes(s, &b, 1);
  *v = b;
  return st;
}

tav_qjx_Status read16(tav_qjx_IStream *s, uint32_t *v) {
  uint16_t x = 0;
  const tav_qjx_Status st = tav_qjx_IStream_read16BE(s, &x);
  *v = x;
  return st;
}

// The header of an index: magic checked by the caller; sizes the decoder can
// hold, else 0x80000008.
tav_qjx_Status readHeader(tav_qjx_JpegMap *map, tav_qjx_IStream *s) {
  uint32_t w, h, mw, mh, comps, n;
  tav_qjx_Status st = tav_qjx_IStream_read32BE(s, &w) | tav_qjx_IStream_read32BE(s, &h);
  st |= read8(s, &mw) | read8(s, &mh) | read8(s, &comps);
  if (st != 0) return TAV_QJX_E_DATA;
  const auto mcuSize = [](uint32_t m) { return m == 8 || m == 16 || m == 32; };
  // The lower bound of 1 keeps (w - 1) and (h - 1) below from wrapping. With the upper bound and
  // the smallest MCU, 8 x 8, there are at most 8192 x 8192 = 67108864 MCUs, which fits int32_t.
  if (w < 1 || w > 65535 || h < 1 || h > 65535 || !mcuSize(mw) || !mcuSize(mh) || (comps != 1 && comps != 3))
    return TAV_QJX_E_DATA;
  // The map's earlier contents are dropped here, so a failure from this point on leaves it partly
  // filled; tav_qjx_JpegMap_read then empties it.
  tav_qjx_JpegMap_init(map, w, h, mw, mh, comps);
  if (tav_qjx_IStream_read32BE(s, &n) != 0 || n < 1 || n > TAV_QJX_MAP_MAX_SCANS) return TAV_QJX_E_DATA;
  st = tav_qjx_JpegMap_allocScanPos(map, static_cast<int32_t>(n));
  if (st != 0) return st;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t p;
    if (tav_qjx_IStream_read32BE(s, &p) != 0) return TAV_QJX_E_DATA;
    // The map's base offset is added here too, so a nonzero offset shifts the stored positions.
    tav_qjx_JpegMap_addScanPos(map, p);
  }
  uint32_t perGroup;
  if (tav_qjx_IStream_read32BE(s, &perGroup) != 0 || perGroup < 1 || perGroup > 0x7FFFFFFFu) return TAV_QJX_E_DATA;
  // Both divisions round up. A 1000 x 700 picture with 16 x 16 MCUs has 63 columns and 44 rows,
  // 2772 MCUs; at 100 MCUs per group that makes 2771 / 100 + 1 = 28 groups.
  const uint64_t columns = (w - 1) / mw + 1, rows = (h - 1) / mh + 1;
  const uint64_t groups = (columns * rows - 1) / perGroup + 1;
  // allocMCUGroup has the same limits but answers TAV_QJX_E_NOMEM; testing them first reports an
  // oversized index as bad data.
  if (groups > TAV_QJX_MAP_MAX_GROUPS || groups * n > TAV_QJX_MAP_MAX_ENTRIES) return TAV_QJX_E_DATA;
  return tav_qjx_JpegMap_allocMCUGroup(map, static_cast<int32_t>(perGroup));
}

// Undoes the delta coding of tav_qjx_JpegMap_write, value by value in the same order. The arrays
// must come from allocMCUGroup, whose zeroed memory supplies what the format leaves out: the first
// scan's EOB run and the predictors of absent components.
tav_qjx_Status readGroups(tav_qjx_JpegMap *map, tav_qjx_IStream *s) {
  int32_t dc[3] = {0, 0, 0};
  for (int32_t g = 0; g < map->groupCount; ++g) {
    tav_qjx_JpegMapGroup &rec = map->groups[g];
    for (int32_t k = 0; k < map->scanCount; ++k) {
      uint32_t delta;
      if (tav_qjx_JpegMap_readVarUint16(s, &delta) != 0) return TAV_QJX_E_DATA;
      // The sum may wrap on purpose, as the writer's subtraction does: a position falling from
      // 1000 to 900 is stored as 0xFFFFFF9C, and 1000 plus that gives 900 again.
      rec.bitPos[k] = (g == 0 ? 0u : map->groups[g - 1].bitPos[k]) + delta;
      if (k == 0) {
        for (uint32_t c = 0; c < tav_qjx_JpegMap_dcComponents(map); ++c) {
          int32_t d;
          if (tav_qjx_JpegMap_readVarInt8(s, &d) != 0) return TAV_QJX_E_DATA;
          // The predictors run on from group to group. They are added as unsigned values because a
          // large delta could overflow int32_t, which is undefined for signed arithmetic.
          dc[c] = static_cast<int32_t>(static_cast<uint32_t>(dc[c]) + static_cast<uint32_t>(d));
          rec.dc[c] = dc[c];
        }
      } else if (tav_qjx_JpegMap_readVarUint8(s, &rec.eobRun[k]) != 0) {
        return TAV_QJX_E_DATA;
      }
    }
  }
  return TAV_QJX_OK;
}

}  // namespace

extern "C" {

// Has to run before any other call on the map: init frees whatever the pointers hold, so they must
// be null first.
tav_qjx_Status tav_qjx_construct_JpegMap(tav_qjx_JpegMap *map, tav_qjx_Environment *env) {
  if (map == nullptr) return TAV_QJX_E_ARG;
  std::memset(map, 0, sizeof(*map));
  map->env = env;
  return TAV_QJX_OK;
}

// The environment and base offset survive, so the map can be filled again without a new construct.
tav_qjx_Status tav_qjx_destruct_JpegMap(tav_qjx_JpegMap *map) {
  if (map == nullptr) return TAV_QJX_E_ARG;
  return tav_qjx_JpegMap_init(map, 0, 0, 0, 0, 0);
}

// Affects later addScanPos calls only; positions already recorded keep the offset they were stored
// with.
tav_qjx_Status tav_qjx_JpegMap_setOffsetForEnc(tav_qjx_JpegMap *map, uint32_t offset) {
  if (map == nullptr) return TAV_QJX_E_ARG;
  map->baseOffset = offset;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegMap_init(tav_qjx_JpegMap *map, uint32_t width, uint32_t height, uint32_t mcuWidth,
                                    uint32_t mcuHeight, uint32_t components) {
  if (map == nullptr) return TAV_QJX_E_ARG;
  std::free(map->scanPositions);
  map->scanPositions = nullptr;
  releaseArrays(map);
  map->width = map->height = map->mcuWidth = map->mcuHeight = map->components = 0;
  map->scanCapacity = map->scanCount = 0;
  map->mcusPerGroup = map->mcuColumns = map->mcuRows = 0;
  map->countdown = 0;
  // The component count is not part of this test. Without geometry the MCU sizes stay 0, which
  // makes allocMCUGroup answer TAV_QJX_E_STATE.
  if (width != 0 && height != 0 && mcuWidth != 0 && mcuHeight != 0) {
    map->width = width;
    map->height = height;
    map->mcuWidth = mcuWidth;
    map->mcuHeight = mcuHeight;
    map->components = components;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegMap_allocScanPos(tav_qjx_JpegMap *map, int32_t n) {
  if (map == nullptr || n < 0) return TAV_QJX_E_ARG;
  std::free(map->scanPositions);
  map->scanCapacity = map->scanCount = 0;
  // For n = 0 one entry is still allocated, so that a null result can only mean lack of memory;
  // the capacity of 0 keeps addScanPos from using it.
  map->scanPositions = static_cast<uint32_t *>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(uint32_t)));
  if (map->scanPositions == nullptr) return TAV_QJX_E_NOMEM;
  map->scanCapacity = n;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegMap_addScanPos(tav_qjx_JpegMap *map, uint32_t position) {
  if (map == nullptr) return TAV_QJX_E_ARG;
  if (map->scanPositions == nullptr || map->scanCount >= map->scanCapacity) return TAV_QJX_E_STATE;
  map->scanPositions[map->scanCount++] = map->baseOffset + position;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegMap_scanPos(const tav_qjx_JpegMap *map, int32_t index, uint32_t *position) {
  if (map == nullptr || position == nullptr || index < 0 || index >= map->scanCount) return TAV_QJX_E_ARG;
  *position = map->scanPositions[index];
  return TAV_QJX_OK;
}

// Call it after the last addScanPos: each group gets scanCount entries, and the loops that fill or
// write records run up to scanCount. Groups from an earlier call are released even if this one
// then fails on a size limit.
tav_qjx_Status tav_qjx_JpegMap_allocMCUGroup(tav_qjx_JpegMap *map, int32_t mcusPerGroup) {
  if (map == nullptr) return TAV_QJX_E_ARG;
  if (map->scanCount < 1 || map->mcuWidth == 0 || map->mcuHeight == 0) return TAV_QJX_E_STATE;
  if (mcusPerGroup < 1) return TAV_QJX_E_ARG;
  releaseArrays(map);
  const uint64_t columns = (map->width - 1) / map->mcuWidth + 1, rows = (map->height - 1) / map->mcuHeight + 1;
  const uint64_t groups = (columns * rows - 1) / static_cast<uint32_t>(mcusPerGroup) + 1;
  const uint64_t entries = groups * static_cast<uint32_t>(map->scanCount);
  if (columns * rows > 0x7FFFFFFFu || groups > TAV_QJX_MAP_MAX_GROUPS || entries > TAV_QJX_MAP_MAX_ENTRIES)
    return TAV_QJX_E_NOMEM;
  map->groups = static_cast<tav_qjx_JpegMapGroup *>(std::calloc(groups, sizeof(tav_qjx_JpegMapGroup)));
  map->bitPositions = static_cast<uint32_t *>(std::calloc(entries, sizeof(uint32_t)));
  map->eobRuns = static_cast<uint32_t *>(std::calloc(entries, sizeof(uint32_t)));
  if (map->groups == nullptr || map->bitPositions == nullptr || map->eobRuns == nullptr) {
    // Frees whichever of the three allocations succeeded.
    releaseArrays(map);
    return TAV_QJX_E_NOMEM;
  }
  map->mcusPerGroup = mcusPerGroup;
  map->mcuColumns = static_cast<int32_t>(columns);
  map->mcuRows = static_cast<int32_t>(rows);
  map->groupCount = static_cast<int32_t>(groups);
  // Each record gets its slice of the flat arrays: with 3 scans, group 2 owns entries 6 to 8. The
  // slices belong to the map and are not freed singly.
  for (uint64_t g = 0; g < groups; ++g) {
    map->groups[g].bitPos = map->bitPositions + g * static_cast<uint32_t>(map->scanCount);
    map->groups[g].eobRun = map->eobRuns + g * static_cast<uint32_t>(map->scanCount);
  }
  map->current = map->groups;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegMap_begin(tav_qjx_JpegMap *map) {
  if (map == nullptr) return TAV_QJX_E_ARG;
  map->current = map->groups;
  // Any value below 1 makes the next nextRecord call hand out a record, so the first MCU gets
  // record 0.
  map->countdown = -1;
  return TAV_QJX_OK;
}

// Counts MCUs, so it must be called exactly once for each, also when the result is not needed.
// With 4 MCUs per group the countdown after MCUs 0 to 3 is 3, 2, 1, 0, and MCU 4 receives the next
// record. The map must not be null.
tav_qjx_JpegMapGroup *tav_qjx_JpegMap_nextRecord(tav_qjx_JpegMap *map) {
  tav_qjx_JpegMapGroup *rec = nullptr;
  if (map->countdown < 1) {
    if (map->current != nullptr && map->current < map->groups + map->groupCount) rec = map->current++;
    map->countdown = map->mcusPerGroup;
  }
  --map->countdown;
  return rec;
}

// The same bit position goes into every scan's entry, without the base offset. When given, eobRuns
// must hold scanCount values; null stands for no pending runs.
tav_qjx_Status tav_qjx_JpegMap_saveState4Enc(tav_qjx_JpegMap *map, uint32_t bitPos, const int16_t dc[3],
                                             const uint32_t *eobRuns) {
  if (map == nullptr || dc == nullptr) return TAV_QJX_E_ARG;
  if (tav_qjx_JpegMapGroup *rec = tav_qjx_JpegMap_nextRecord(map)) {
    for (int32_t s = 0; s < map->scanCount; ++s) {
      rec->bitPos[s] = bitPos;
      rec->eobRun[s] = s > 0 && eobRuns != nullptr ? eobRuns[s] : 0;
    }
    for (int c = 0; c < 3; ++c) rec->dc[c] = dc[c];
  }
  return TAV_QJX_OK;
}

// Every step runs only while st is 0, so the first failure is returned and nothing more is
// written. Bytes already sent stay in the stream.
tav_qjx_Status tav_qjx_JpegMap_write(const tav_qjx_JpegMap *map, tav_qjx_OStream *s) {
  if (map == nullptr || s == nullptr || s->write == nullptr) return TAV_QJX_E_ARG;
  if (map->groups == nullptr || map->groupCount < 1) return TAV_QJX_E_STATE;
  tav_qjx_Status st = writeBytes(s, kMagic, 4);
  if (st == 0) st = tav_qjx_OStream_write32BE(s, &map->width);
  if (st == 0) st = tav_qjx_OStream_write32BE(s, &map->height);
  if (st == 0) st = write8(s, map->mcuWidth);
  if (st == 0) st = write8(s, map->mcuHeight);
  if (st == 0) st = write8(s, map->components);
  const uint32_t n = static_cast<uint32_t>(map->scanCount), perGroup = static_cast<uint32_t>(map->mcusPerGroup);
  if (st == 0) st = tav_qjx_OStream_write32BE(s, &n);
  for (uint32_t i = 0; st == 0 && i < n; ++i) st = tav_qjx_OStream_write32BE(s, &map->scanPositions[i]);
  if (st == 0) st = tav_qjx_OStream_write32BE(s, &perGroup);
  for (int32_t g = 0; st == 0 && g < map->groupCount; ++g) {
    const tav_qjx_JpegMapGroup &rec = map->groups[g];
    for (uint32_t k = 0; st == 0 && k < n; ++k) {
      // Taken modulo 2^32, so a scan whose position moves backwards still survives the round trip
      // through readGroups.
      st = tav_qjx_JpegMap_writeVarUint16(s, rec.bitPos[k] - (g == 0 ? 0u : map->groups[g - 1].bitPos[k]));
      if (k > 0) {
        if (st == 0) st = tav_qjx_JpegMap_writeVarUint8(s, rec.eobRun[k]);
        continue;
      }
      for (uint32_t c = 0; st == 0 && c < tav_qjx_JpegMap_dcComponents(map); ++c) {
        const uint32_t prev = g == 0 ? 0u : static_cast<uint32_t>(map->groups[g - 1].dc[c]);
        st = tav_qjx_JpegMap_writeVarInt8(s, static_cast<int32_t>(static_cast<uint32_t>(rec.dc[c]) - prev));
      }
    }
  }
  return st;
}

// A wrong magic is found before the map is touched, but the stream has already moved on by four
// bytes.
tav_qjx_Status tav_qjx_JpegMap_read(tav_qjx_JpegMap *map, tav_qjx_IStream *s) {
  if (map == nullptr || s == nullptr || s->read == nullptr) return TAV_QJX_E_ARG;
  uint8_t magic[4];
  if (readBytes(s, magic, 4) != 0) return TAV_QJX_E_DATA;
  if (std::memcmp(magic, kMagic, 4) != 0) return TAV_QJX_E_ARG;
  tav_qjx_Status st = readHeader(map, s);
  if (st == 0) st = readGroups(map, s);
  if (st != 0) tav_qjx_JpegMap_init(map, 0, 0, 0, 0, 0);  // nothing half read stays usable
  return st;
}

// Turns the rectangle into MCU indices, those into groups, and reads the groups' bit positions as
// bytes. Parts of the rectangle outside the picture are clamped away.
tav_qjx_Status tav_qjx_JpegMap_getPosition(const tav_qjx_JpegMap *map, const tav_qjx_Rect *rect, uint32_t *begin,
                                           uint32_t *end) {
  if (map == nullptr || rect == nullptr || begin == nullptr || end == nullptr) return TAV_QJX_E_ARG;
  if (map->groups == nullptr || map->groupCount < 1 || map->mcusPerGroup < 1) return TAV_QJX_E_STATE;
  const int64_t mw = map->mcuWidth, mh = map->mcuHeight, cols = map->mcuColumns;
  const auto clamp = [](int64_t v, int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  const int64_t left = clamp(rect->x0, map->width), top = clamp(rect->y0, map->height);
  const int64_t right = clamp(rect->x1, map->width), bottom = clamp(rect->y1, map->height);
  const int64_t first = (top / mh) * cols + left / mw;
  const int64_t g0 = clamp(first / map->mcusPerGroup, map->groupCount - 1);
  if (map->scanCount < 2) {
    // The end is generous: rows and columns round up and one more group is added. With 40 columns,
    // 16 x 16 MCUs and 10 MCUs per group, the rectangle (32,16)-(64,32) gives first = 42, so group
    // 4, and last = 84, so g = 9 and the range ends where group 10 begins.
    const int64_t last = ((bottom + mh - 1) / mh) * cols + (right + mw - 1) / mw;
    const int64_t g = (last + map->mcusPerGroup - 1) / map->mcusPerGroup;
    *begin = map->groups[g0].bitPos[0] / 8;
    *end = g + 1 < map->groupCount ? map->groups[g + 1].bitPos[0] / 8 : 0x7FFFFFFFu;
    return TAV_QJX_OK;
  }
  // With several scans the group's data lies at a different place in each, so the range starts at
  // the lowest position and stays open at the end.
  uint32_t lowest = 0xFFFFFFFFu;
  for (int32_t k = 0; k < map->scanCount; ++k)
    if (map->groups[g0].bitPos[k] < lowest) lowest = map->groups[g0].bitPos[k];
  *begin = lowest / 8;
  *end = 0x7FFFFFFFu;
  return TAV_QJX_OK;
}

// 0xFFFF is the escape for a 32-bit value, so 65535 itself needs the long form: FF FF 00 00 FF FF.
tav_qjx_Status tav_qjx_JpegMap_writeVarUint16(tav_qjx_OStream *s, uint32_t v) {
  if (v <= 65534) return write16(s, v);
  const tav_qjx_Status st = write16(s, 0xFFFF);
  return st != 0 ? st : tav_qjx_OStream_write32BE(s, &v);
}

// -128 and -32768 are the escapes to the next width, hence the symmetric ranges. 5 takes one byte,
// 05; 300 takes three, 80 01 2C; -32768 takes seven, 80 80 00 FF FF 80 00.
tav_qjx_Status tav_qjx_JpegMap_writeVarInt8(tav_qjx_OStream *s, int32_t v) {
  if (v >= -127 && v <= 127) return write8(s, static_cast<uint32_t>(v));
  tav_qjx_Status st = write8(s, 0x80);
  if (st != 0) return st;
  if (v >= -32767 && v <= 32767) return write16(s, static_cast<uint32_t>(v));
  st = write16(s, 0x8000);
  const uint32_t u = static_cast<uint32_t>(v);
  return st != 0 ? st : tav_qjx_OStream_write32BE(s, &u);
}

// 255 and 65535 are the escapes here: 254 is one byte, 255 becomes FF 00 FF.
tav_qjx_Status tav_qjx_JpegMap_writeVarUint8(tav_qjx_OStream *s, uint32_t v) {
  if (v <= 254) return write8(s, v);
  tav_qjx_Status st = write8(s, 0xFF);
  if (st != 0) return st;
  if (v <= 65534) return write16(s, v);
  st = write16(s, 0xFFFF);
  return st != 0 ? st : tav_qjx_OStream_write32BE(s, &v);
}

tav_qjx_Status tav_qjx_JpegMap_readVarUint16(tav_qjx_IStream *s, uint32_t *v) {
  tav_qjx_Status st = read16(s, v);
  if (st == 0 && *v == 0xFFFF) st = tav_qjx_IStream_read32BE(s, v);
  return st;
}

// The casts to signed types restore the sign and turn the escapes 0x80 and 0x8000 into -128 and
// -32768. After a failure *v holds no usable value, so callers must check the status.
tav_qjx_Status tav_qjx_JpegMap_readVarInt8(tav_qjx_IStream *s, int32_t *v) {
  uint32_t u;
  tav_qjx_Status st = read8(s, &u);
  *v = static_cast<int8_t>(static_cast<uint8_t>(u));
  if (st != 0 || *v != -128) return st;
  st = read16(s, &u);
  *v = static_cast<int16_t>(static_cast<uint16_t>(u));
  if (st != 0 || *v != -32768) return st;
  st = tav_qjx_IStream_read32BE(s, &u);
  *v = static_cast<int32_t>(u);
  return st;
}

tav_qjx_Status tav_qjx_JpegMap_readVarUint8(tav_qjx_IStream *s, uint32_t *v) {
  tav_qjx_Status st = read8(s, v);
  if (st != 0 || *v != 0xFF) return st;
  st = read16(s, v);
  if (st != 0 || *v != 0xFFFF) return st;
  return tav_qjx_IStream_read32BE(s, v);
}

}  // extern "C"
