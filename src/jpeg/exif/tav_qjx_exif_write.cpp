// EXIF writer: the APP1 segment laid out from the five containers, the
// pointer and thumbnail tags filled in as it is written, and the patch of the
// lengths once a thumbnail has been written inside the segment.
#include <cstdlib>
#include <cstring>

#include "jpeg/exif/tav_qjx_exif.h"
#include "jpeg/exif/tav_qjx_exif_layout.h"
#include "jpeg/exif/tav_qjx_exif_swap.h"

namespace {

// The bytes each IFD takes, from the entries themselves, so that the lengths
// written always match the entries written.
void layoutBytes(tav_qjx_Exif *const ifds[5], uint32_t bytes[5]) {
  for (uint32_t k = 0; k < 5; ++k) {
    uint64_t b = 0;
    // A missing container counts as 0 bytes, which the layout treats like an empty IFD.
    if (ifds[k] != nullptr)
      for (int32_t i = 0; i < ifds[k]->used; ++i) {
        const uint32_t size = ifds[k]->entries[i].size;
        // A value of up to 4 bytes sits inside its 12-byte entry, a larger one follows the
        // directory: one SHORT costs 12 bytes, one RATIONAL 12 + 8 = 20.
        b += 12u + (size > 4 ? size : 0u);
      }
    // Saturates instead of wrapping, so an oversized IFD still fails the 65535 check in
    // tav_qjx_ExifList_write2.
    bytes[k] = b > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(b);
  }
}

void put16(uint8_t *p, uint32_t v, bool be) {
  p[be ? 0 : 1] = static_cast<uint8_t>(v >> 8);
  p[be ? 1 : 0] = static_cast<uint8_t>(v);
}

void put32(uint8_t *p, uint32_t v, bool be) {
  // i = 0 takes the top byte, which goes to p[0] in big endian and p[3] in little endian.
  for (uint32_t i = 0; i < 4; ++i) p[be ? i : 3 - i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Value that the writer gives a pointer or thumbnail-offset tag; false for
// the other tags, which are written as held.
bool linkValue(uint32_t ifd, uint32_t tag, const uint32_t bytes[5], uint32_t *value) {
  uint32_t target;
  if (ifd == TAV_QJX_EXIF_IFD0 && tag == TAV_QJX_EXIF_TAG_EXIF_IFD) {
    target = TAV_QJX_EXIF_IFD_EXIF;
  } else if (ifd == TAV_QJX_EXIF_IFD0 && tag == TAV_QJX_EXIF_TAG_GPS_IFD) {
    target = TAV_QJX_EXIF_IFD_GPS;
  } else if (ifd == TAV_QJX_EXIF_IFD_EXIF && tag == TAV_QJX_EXIF_TAG_INTEROP_IFD) {
    target = TAV_QJX_EXIF_IFD_INTEROP;
  } else if (ifd == TAV_QJX_EXIF_IFD1 && tag == TAV_QJX_EXIF_TAG_THUMBNAIL_OFFSET) {
    target = 5;  // just after the last IFD, where the thumbnail's stream begins
  } else {
    return false;
  }
  *value = static_cast<uint32_t>(tav_qjx_ExifLayout_ifdStart(bytes, target));
  return true;
}

// Guards the 4-byte copies into and out of a value: with count 1 these types hold exactly 4 bytes.
bool isSingleLong(const tav_qjx_ExifData &e) {
  return (e.type == TAV_QJX_EXIF_LONG || e.type == TAV_QJX_EXIF_SLONG) && e.count == 1;
}

// Lays IFD k out at TIFF offset `at` of tiff (the segment's TIFF data).
void layIfd(tav_qjx_Exif *ifd, uint32_t k, const uint32_t bytes[5], uint8_t *tiff, uint32_t at, bool be,
            uint32_t tiffPosition) {
  const int32_t n = ifd != nullptr ? ifd->used : 0;
  put16(tiff + at, static_cast<uint32_t>(n), be);
  uint32_t entryAt = at + 2;
  // Large values start behind the entries and the 4-byte next-IFD offset. IFD0 at 8 with two
  // entries has its first entry at 10 and its values from 10 + 24 + 4 = 38.
  uint32_t valueAt = entryAt + 12u * static_cast<uint32_t>(n) + 4;
  for (int32_t i = 0; i < n; ++i, entryAt += 12) {
    tav_qjx_ExifData &e = ifd->entries[i];
    put16(tiff + entryAt, e.tag, be);
    put16(tiff + entryAt + 2, e.type, be);
    put32(tiff + entryAt + 4, e.count, be);
    uint8_t *field = tiff + entryAt + 8;
    std::memset(field, 0, 4);
    uint32_t link;
    if (isSingleLong(e) && linkValue(k, e.tag, bytes, &link)) {
      // The link is stored in the container itself, in host order, so writing changes the set; the
      // conversion below then treats it like any other value.
      std::memcpy(e.value, &link, 4);
    } else if (k == TAV_QJX_EXIF_IFD1 && e.tag == TAV_QJX_EXIF_TAG_THUMBNAIL_LENGTH && isSingleLong(e)) {
      // Remembers the absolute stream position of this value field, which tav_qjx_Exif_updateSize
      // needs to patch the length later.
      e.position = static_cast<int32_t>(tiffPosition + entryAt + 8);
    }
    if (e.size > 4) {
      // Offsets count from the TIFF header. Values are packed without gaps, matching the sums of
      // layoutBytes; padding added here alone would run into the next IFD.
      put32(field, valueAt, be);
      field = tiff + valueAt;
      valueAt += e.size;
    }
    if (e.size > 0) {
      std::memcpy(field, e.value, e.size);
      // Converts the copy in the segment, so the container's value stays in host order.
      tav_qjx_exif_swap::convert(e.tag, e.type, field, e.size, be);
    }
  }
  const uint32_t next = (k == TAV_QJX_EXIF_IFD0 && bytes[TAV_QJX_EXIF_IFD1] != 0)
                            ? static_cast<uint32_t>(tav_qjx_ExifLayout_ifdStart(bytes, TAV_QJX_EXIF_IFD1))
                            : 0u;
  // After the loop entryAt stands just past the last entry, where the next-IFD offset belongs.
  put32(tiff + entryAt, next, be);
}

}  // namespace

extern "C" {

uint32_t tav_qjx_ExifList_segmentLength(tav_qjx_Exif *const ifds[5]) {
  if (ifds == nullptr) return 0;
  uint32_t bytes[5];
  layoutBytes(ifds, bytes);
  const uint64_t length = tav_qjx_ExifLayout_app1Length(bytes);
  return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(length);
}

tav_qjx_Status tav_qjx_ExifList_write(tav_qjx_Exif *const ifds[5], tav_qjx_OStream *out, uint32_t byteOrder) {
  return tav_qjx_ExifList_write2(ifds, out, 0, byteOrder);
}

tav_qjx_Status tav_qjx_ExifList_write2(tav_qjx_Exif *const ifds[5], tav_qjx_OStream *out, uint32_t extraLength,
                                       uint32_t byteOrder) {
  // IFD0 is mandatory because it is written even when empty; the other containers may be null.
  if (ifds == nullptr || ifds[0] == nullptr || out == nullptr) return TAV_QJX_E_ARG;
  const bool be = byteOrder != TAV_QJX_EXIF_WRITE_II;
  uint32_t bytes[5];
  layoutBytes(ifds, bytes);
  const uint64_t length = tav_qjx_ExifLayout_app1Length(bytes);
  // The length field has 16 bits: a longer segment cannot be written.
  if (length + extraLength > 65535u) return TAV_QJX_E_DATA;
  // The length field does not count the 2 marker bytes. An empty IFD0 alone gives length 8 + 8 + 6
  // = 22 and 24 bytes in total. extraLength is left out, since the caller writes those bytes.
  const uint32_t total = static_cast<uint32_t>(length) + 2;
  uint8_t *seg = static_cast<uint8_t *>(std::calloc(total, 1));
  if (seg == nullptr) return TAV_QJX_E_NOMEM;
  static const uint8_t kHead[10] = {0xFF, 0xE1, 0, 0, 0x45, 0x78, 0x69, 0x66, 0x00, 0x00};
  std::memcpy(seg, kHead, sizeof kHead);
  // JPEG marker lengths are big endian whatever order the TIFF data uses.
  put16(seg + 2, static_cast<uint32_t>(length) + extraLength, true);
  uint8_t *tiff = seg + 10;
  tiff[0] = tiff[1] = be ? 0x4D : 0x49;
  put16(tiff + 2, 42, be);
  put32(tiff + 4, 8, be);
  // Taken before the write, so it is the segment's start plus 10 bytes of marker, length and
  // signature; right after SOI that is 2 + 10 = 12.
  const uint32_t tiffPosition = out->tell(out->self) + 10;
  for (uint32_t k = 0; k < 5; ++k)
    if (k == TAV_QJX_EXIF_IFD0 || bytes[k] != 0)
      layIfd(ifds[k], k, bytes, tiff, static_cast<uint32_t>(tav_qjx_ExifLayout_ifdStart(bytes, k)), be,
             tiffPosition);
  const uint32_t written = out->write(out->self, seg, total);
  std::free(seg);
  return written == total ? TAV_QJX_OK : TAV_QJX_E_DATA;
}

tav_qjx_Status tav_qjx_Exif_updateSize(tav_qjx_Exif *const ifds[5], tav_qjx_OStream *out, uint32_t app1Length,
                                       uint32_t byteOrder) {
  if (ifds == nullptr || out == nullptr) return TAV_QJX_E_ARG;
  uint32_t bytes[5];
  // Recomputed from the containers, so the entries must not change between writing the segment and
  // this call.
  layoutBytes(ifds, bytes);
  const uint64_t ifdLength = tav_qjx_ExifLayout_app1Length(bytes);
  if (app1Length > 65535u || app1Length < ifdLength) return TAV_QJX_E_ARG;
  tav_qjx_ExifData *length = nullptr;
  if (ifds[TAV_QJX_EXIF_IFD1] != nullptr) {
    tav_qjx_Exif *ifd1 = ifds[TAV_QJX_EXIF_IFD1];
    const int32_t i = tav_qjx_Exif_find(ifd1, TAV_QJX_EXIF_TAG_THUMBNAIL_LENGTH);
    // The find returns used when the tag is absent; length then stays null and only the APP1
    // length is patched.
    if (i < ifd1->used) length = &ifd1->entries[i];
  }
  // Tag 514 is patched where the writer put its value field.
  if (length != nullptr && (!isSingleLong(*length) || length->position < 0)) return TAV_QJX_E_STATE;
  const uint32_t back = out->tell(out->self);
  const uint16_t l16 = static_cast<uint16_t>(app1Length);
  // SOI and the APP1 marker take 2 bytes each, so the length field lies at 4.
  tav_qjx_Status st = out->seek(out->self, 4);
  if (st == 0) st = tav_qjx_OStream_write16BE(out, &l16);
  if (st == 0 && length != nullptr) {
    // What the segment holds beyond the IFDs is the thumbnail: app1Length 5200 with ifdLength 200
    // gives 5000.
    const uint32_t thumbnail = app1Length - static_cast<uint32_t>(ifdLength);
    st = out->seek(out->self, static_cast<uint32_t>(length->position));
    if (st == 0)
      st = byteOrder == TAV_QJX_EXIF_WRITE_II ? tav_qjx_OStream_write32LE(out, &thumbnail)
                                               : tav_qjx_OStream_write32BE(out, &thumbnail);
    // Keeps the held value equal to the one in the stream.
    if (st == 0) std::memcpy(length->value, &thumbnail, 4);
  }
  // The position is restored even when a patch failed, and the earlier error takes precedence in
  // the result.
  const tav_qjx_Status back_st = out->seek(out->self, back);
  return st != 0 ? st : back_st;
}

}  // extern "C"
