// EXIF reader: one APP1 payload, "Exif\0\0" then a TIFF structure, into the
// five IFD containers. Every read is bounded by the bytes the stream actually
// delivered; an entry that cannot be held is left out and the rest of its IFD
// is still read.
#include <cstdlib>
#include <cstring>

#include "jpeg/exif/tav_qjx_exif.h"
#include "jpeg/exif/tav_qjx_exif_swap.h"

namespace {

struct Tiff {
  const uint8_t *base;  // the TIFF header
  uint32_t size;        // bytes from the TIFF header to the end of what was read
  uint32_t position;    // stream position of the TIFF header
  bool bigEndian;

  bool holds(uint64_t offset, uint64_t length) const { return offset + length <= size; }
  uint32_t u16(uint32_t at) const {
    const uint8_t *p = base + at;
    return bigEndian ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
  }
  uint32_t u32(uint32_t at) const {
    const uint8_t *p = base + at;
    return bigEndian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                     : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
  }
};

// Parses the 12-byte directory entry at `at` into the container's next entry.
tav_qjx_Status readEntry(const Tiff &t, uint32_t at, tav_qjx_Exif *ifd) {
  tav_qjx_Status st = tav_qjx_Exif_add(ifd);
  if (st != 0) return st;
  tav_qjx_ExifData *e = &ifd->entries[ifd->used - 1];
  const uint32_t tag = t.u16(at), type = t.u16(at + 2), count = t.u32(at + 4);
  st = tav_qjx_ExifData_init(e, tag, type, count);
  if (st == 0 && e->value == nullptr && e->tag == 0 && e->type == TAV_QJX_EXIF_UNDEFINED) {
    --ifd->used;  // tag 0, type 7, count 0 carries nothing
    return TAV_QJX_OK;
  }
  if (st == 0 && e->size > 0) {
    uint32_t valueAt = at + 8;
    if (e->size > 4) valueAt = t.u32(at + 8);
    if (!t.holds(valueAt, e->size)) {
      st = TAV_QJX_E_DATA;
    } else {
      e->position = static_cast<int32_t>(t.position + valueAt);
      std::memcpy(e->value, t.base + valueAt, e->size);
      if (e->type == TAV_QJX_EXIF_ASCII) e->value[e->size - 1] = 0;
      tav_qjx_exif_swap::convert(e->tag, e->type, e->value, e->size, t.bigEndian);
    }
  }
  if (st != 0) {
    // Refused (unknown type, oversized, data outside the segment): the entry
    // is taken back so that the container holds only what it counts.
    tav_qjx_ExifData_init(e, 0, TAV_QJX_EXIF_UNDEFINED, 0);
    --ifd->used;
  }
  return st;
}

// Reads the IFD at TIFF offset `at` into ifd; *next receives its next-IFD offset.
tav_qjx_Status readIfd(const Tiff &t, uint32_t at, tav_qjx_Exif *ifd, uint32_t index, uint32_t *next) {
  ifd->index = index;
  if (!t.holds(at, 2)) return TAV_QJX_E_DATA;
  const uint32_t n = t.u16(at);
  tav_qjx_Status joined = TAV_QJX_OK;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t entryAt = uint64_t{at} + 2 + 12ull * i;
    if (!t.holds(entryAt, 12)) return joined | TAV_QJX_E_DATA;
    const tav_qjx_Status st = readEntry(t, static_cast<uint32_t>(entryAt), ifd);
    joined |= st;
    if (st == TAV_QJX_E_STATE) return joined;  // the container is full
  }
  if (next != nullptr) {
    const uint64_t nextAt = uint64_t{at} + 2 + 12ull * n;
    if (!t.holds(nextAt, 4)) return joined | TAV_QJX_E_DATA;
    *next = t.u32(static_cast<uint32_t>(nextAt));
  }
  return joined;
}

// A pointer tag's target: taken out of `from`, followed when it is positive.
tav_qjx_Status followPointer(const Tiff &t, tav_qjx_Exif *from, uint32_t tag, tav_qjx_Exif *to, uint32_t index) {
  if (from == nullptr) return TAV_QJX_OK;
  const uint32_t offset = tav_qjx_Exif_getOffsetAndDelPointerExif(from, tag);
  if (static_cast<int32_t>(offset) <= 0 || to == nullptr) return TAV_QJX_OK;
  return readIfd(t, offset, to, index, nullptr);
}

// The thumbnail of tags (offsetTag, lengthTag) when it lies inside the data.
bool locate(const Tiff &t, const tav_qjx_Exif *ifd1, uint32_t offsetTag, uint32_t lengthTag,
            tav_qjx_ExifThumbnail *thumbnail, uint32_t kind) {
  const uint32_t a = tav_qjx_Exif_getOffset(ifd1, offsetTag), l = tav_qjx_Exif_getOffset(ifd1, lengthTag);
  if (static_cast<int32_t>(a) <= 0 || static_cast<int32_t>(l) <= 0 || !t.holds(a, l)) return false;
  thumbnail->kind = kind;
  thumbnail->offset = t.position + a;
  thumbnail->length = l;
  return true;
}

tav_qjx_Status walk(tav_qjx_Exif *const ifds[5], tav_qjx_ExifThumbnail *thumbnail, uint32_t *byteOrder, Tiff t) {
  if (!t.holds(0, 8)) return TAV_QJX_E_DATA;
  static const uint8_t kII[4] = {0x49, 0x49, 0x2A, 0x00}, kMM[4] = {0x4D, 0x4D, 0x00, 0x2A};
  if (std::memcmp(t.base, kII, 4) == 0) {
    t.bigEndian = false;
  } else if (std::memcmp(t.base, kMM, 4) == 0) {
    t.bigEndian = true;
  } else {
    return TAV_QJX_E_DATA;
  }
  *byteOrder = t.bigEndian ? TAV_QJX_EXIF_READ_MM : TAV_QJX_EXIF_READ_II;
  uint32_t next = 0;
  tav_qjx_Status st = readIfd(t, t.u32(4), ifds[0], TAV_QJX_EXIF_IFD0, &next);
  st |= followPointer(t, ifds[0], TAV_QJX_EXIF_TAG_EXIF_IFD, ifds[1], TAV_QJX_EXIF_IFD_EXIF);
  st |= followPointer(t, ifds[1], TAV_QJX_EXIF_TAG_INTEROP_IFD, ifds[2], TAV_QJX_EXIF_IFD_INTEROP);
  st |= followPointer(t, ifds[0], TAV_QJX_EXIF_TAG_GPS_IFD, ifds[3], TAV_QJX_EXIF_IFD_GPS);
  *thumbnail = {};
  if (next != 0 && ifds[4] != nullptr) {
    st |= readIfd(t, next, ifds[4], TAV_QJX_EXIF_IFD1, nullptr);
    if (!locate(t, ifds[4], TAV_QJX_EXIF_TAG_THUMBNAIL_OFFSET, TAV_QJX_EXIF_TAG_THUMBNAIL_LENGTH, thumbnail,
                TAV_QJX_EXIF_THUMB_JPEG))
      locate(t, ifds[4], TAV_QJX_EXIF_TAG_STRIP_OFFSETS, TAV_QJX_EXIF_TAG_STRIP_BYTE_COUNTS, thumbnail,
             TAV_QJX_EXIF_THUMB_STRIPS);
  }
  return st;
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_Exif_read(tav_qjx_Exif *const ifds[5], tav_qjx_ExifThumbnail *thumbnail, uint32_t *byteOrder,
                                 tav_qjx_IStream *stream, uint32_t payloadLength) {
  if (ifds == nullptr || ifds[0] == nullptr || thumbnail == nullptr || byteOrder == nullptr || stream == nullptr)
    return TAV_QJX_E_ARG;
  if (payloadLength > 65536u) return TAV_QJX_E_ARG;
  uint8_t *buffer = static_cast<uint8_t *>(std::malloc(payloadLength > 0 ? payloadLength : 1));
  if (buffer == nullptr) return TAV_QJX_E_NOMEM;
  const uint32_t position = stream->tell(stream->self);
  // The walk sees only what arrived: a short stream ends the data early.
  const uint32_t got = stream->read(stream->self, buffer, payloadLength);
  static const uint8_t kSignature[6] = {0x45, 0x78, 0x69, 0x66, 0x00, 0x00};
  tav_qjx_Status st = TAV_QJX_E_DATA;
  if (got >= 6 && std::memcmp(buffer, kSignature, 6) == 0)
    st = walk(ifds, thumbnail, byteOrder, Tiff{buffer + 6, got - 6, position + 6, false});
  std::free(buffer);
  return st;
}

}  // extern "C"
