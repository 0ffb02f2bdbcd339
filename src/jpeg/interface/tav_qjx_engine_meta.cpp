// Metadata calls: EXIF tags into an encode and out of a decode, the embedded
// thumbnail and maker-note requests, the TIFF byte order, and the caller's
// application segments.
#include "jpeg/interface/tav_qjx_engine_internal.h"

using namespace tav_qjx_engine;

namespace {

// Tags the engine manages itself: IFD pointers, thumbnail place and size,
// the maker note.
bool isReserved(uint32_t tag) {
  // setTag refuses these tags. The thumbnail and maker-note calls below add theirs by calling
  // tav_qjx_Exif_setEntry directly, which does not pass through this check.
  return tag == TAV_QJX_EXIF_TAG_THUMBNAIL_OFFSET || tag == TAV_QJX_EXIF_TAG_THUMBNAIL_LENGTH ||
         tag == TAV_QJX_EXIF_TAG_EXIF_IFD || tag == TAV_QJX_EXIF_TAG_GPS_IFD || tag == TAV_QJX_EXIF_TAG_MAKER_NOTE ||
         tag == TAV_QJX_EXIF_TAG_INTEROP_IFD;
}

// All typed setters end here; the type code is the only thing that tells them apart. Arguments are
// judged before the state, and the status of the entry call is returned unchanged.
tav_qjx_Status setTag(tavrel_JpegEngineHandle *handle, uint32_t ifd, uint32_t tag, uint32_t type, const void *data,
                      uint32_t count) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || data == nullptr || ifd > 4 || isReserved(tag)) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kSetExif)) return TAV_QJX_E_STATE;
  return tav_qjx_Exif_setEntry(c->ifdSet, ifd, type, tag, data, count);
}

// Hands out the entry's own value pointer instead of a copy, so the result is usable only while
// the context keeps that entry. On failure neither output is written.
tav_qjx_Status getTag(tavrel_JpegEngineHandle *handle, uint32_t ifd, uint32_t tag, uint32_t type, const void **data,
                      uint32_t *count) {
  JpegEngineContext *c = contextOf(handle);
  // The count is written with the value: a null count pointer is refused too.
  if (c == nullptr || data == nullptr || count == nullptr || ifd > 4) return TAV_QJX_E_ARG;
  if (type == TAV_QJX_EXIF_SSHORT && isReserved(tag)) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kGetExif)) return TAV_QJX_E_STATE;
  const tav_qjx_Exif &box = c->ifds[ifd];
  const uint32_t at = tav_qjx_Exif_findExistence(&box, tag);
  // The search returns either an index or this status in the same number, so it must be tested
  // before it is used as an index.
  if (at == TAV_QJX_E_NOTFOUND) return TAV_QJX_E_NOTFOUND;
  const tav_qjx_ExifData &e = box.entries[at];
  // The stored type must match exactly and nothing is converted: a SHORT entry asked for through
  // the Uint32 call is refused.
  if (e.type != type) return TAV_QJX_E_ARG;
  *data = e.value;
  *count = e.count;
  return TAV_QJX_OK;
}

// Notes that a thumbnail is wanted and at what size. The first request also adds the offset and
// length entries to IFD1; later ones only replace the size.
tav_qjx_Status requestThumbnail(JpegEngineContext *c, int32_t width, int32_t height) {
  if (!admits(c, Call::kSetExif)) return TAV_QJX_E_STATE;
  if (c->thumbnailState == 0) {
    // Both entries go in with the value 0, one LONG each.
    const uint32_t zero = 0;
    tav_qjx_Status st = tav_qjx_Exif_setEntry(c->ifdSet, TAV_QJX_EXIF_IFD1, TAV_QJX_EXIF_LONG,
                                              TAV_QJX_EXIF_TAG_THUMBNAIL_OFFSET, &zero, 1);
    if (st == 0)
      st = tav_qjx_Exif_setEntry(c->ifdSet, TAV_QJX_EXIF_IFD1, TAV_QJX_EXIF_LONG, TAV_QJX_EXIF_TAG_THUMBNAIL_LENGTH,
                                 &zero, 1);
    // Leaving before the state is set means that a later request tries to add both entries again.
    if (st != 0) return st;
  }
  c->thumbnailState = 1;
  c->thumbnailWidth = width;
  c->thumbnailHeight = height;
  return TAV_QJX_OK;
}

}  // namespace

extern "C" {

// Makes a typed setter and getter for each EXIF type around setTag and getTag. The getter goes
// through a local void pointer, since the address of a typed pointer does not convert to the
// untyped one. A null data pointer is passed on as null so that getTag refuses it, and the
// caller's pointer is written only on success.
#define TAV_QJX_ENGINE_EXIF_TAG_CALLS(Name, T, type)                                                              \
  tav_qjx_Status tavrel_JpegEngine_setExifTag##Name(tavrel_JpegEngineHandle *handle, uint32_t ifd, uint32_t tag,   \
                                                    const T *data, uint32_t count) {                              \
    return setTag(handle, ifd, tag, type, data, count);                                                           \
  }                                                                                                               \
  tav_qjx_Status tavrel_JpegEngine_getExifTag##Name(tavrel_JpegEngineHandle *handle, uint32_t ifd, uint32_t tag,   \
                                                    const T **data, uint32_t *count) {                            \
    const void *p = nullptr;                                                                                      \
    const tav_qjx_Status st = getTag(handle, ifd, tag, type, data == nullptr ? nullptr : &p, count);              \
    if (st == 0) *data = static_cast<const T *>(p);                                                               \
    return st;                                                                                                    \
  }
// Uint8 and Undefined share a C type but not a type code, so an entry stored by one is not
// readable through the other. The rational calls use 32-bit elements because a TIFF rational is a
// pair, numerator then denominator.
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Uint8, uint8_t, TAV_QJX_EXIF_BYTE)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Ascii, char, TAV_QJX_EXIF_ASCII)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Uint16, uint16_t, TAV_QJX_EXIF_SHORT)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Uint32, uint32_t, TAV_QJX_EXIF_LONG)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Urational, uint32_t, TAV_QJX_EXIF_RATIONAL)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Int8, int8_t, TAV_QJX_EXIF_SBYTE)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Undefined, uint8_t, TAV_QJX_EXIF_UNDEFINED)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Int16, int16_t, TAV_QJX_EXIF_SSHORT)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Int32, int32_t, TAV_QJX_EXIF_SLONG)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Rational, int32_t, TAV_QJX_EXIF_SRATIONAL)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Float, float, TAV_QJX_EXIF_FLOAT)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Double, double, TAV_QJX_EXIF_DOUBLE)
#undef TAV_QJX_ENGINE_EXIF_TAG_CALLS

tav_qjx_Status tavrel_JpegEngine_setTiffEndian(tavrel_JpegEngineHandle *handle, uint32_t order) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || order > 1) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kSetExif)) return TAV_QJX_E_STATE;
  // The order is stored in the context and in the encoder, and the two must stay equal. The getter
  // below reads neither: it reports the order found by the decoder.
  c->tiffByteOrder = order;
  c->encoder.tiffByteOrder = order;
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_getTiffEndian(tavrel_JpegEngineHandle *handle, uint32_t *order) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || order == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kGetExif)) return TAV_QJX_E_STATE;
  *order = c->decoder.exifByteOrder;
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_setDcfThumbnail(tavrel_JpegEngineHandle *handle) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  // 0 x 0 cannot come from setExifThumbnail, whose sides are at least 4, so it marks a request
  // without a size of its own.
  return requestThumbnail(c, 0, 0);
}

tav_qjx_Status tavrel_JpegEngine_setExifThumbnail(tavrel_JpegEngineHandle *handle, int32_t width, int32_t height) {
  JpegEngineContext *c = contextOf(handle);
  // The area in 64 bits: 65536 x 65536 must not pass as 0.
  if (c == nullptr || width < 4 || height < 4 || int64_t(width) * height > 76800) return TAV_QJX_E_ARG;
  return requestThumbnail(c, width, height);
}

tav_qjx_Status tavrel_JpegEngine_setExifMakernote(tavrel_JpegEngineHandle *handle) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kSetExif)) return TAV_QJX_E_STATE;
  if (c->makerNote) return TAV_QJX_OK;  // one maker note per file
  // The entry is added with a count of 0; this byte only supplies a valid address.
  const uint8_t none = 0;
  const tav_qjx_Status st =
      tav_qjx_Exif_setEntry(c->ifdSet, TAV_QJX_EXIF_IFD_EXIF, TAV_QJX_EXIF_UNDEFINED, TAV_QJX_EXIF_TAG_MAKER_NOTE,
                            &none, 0);
  // Set only on success, so a failed call can be repeated.
  if (st == 0) c->makerNote = 1;
  return st;
}

tav_qjx_Status tavrel_JpegEngine_setAppSegment(tavrel_JpegEngineHandle *handle, int32_t count) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || count < 0) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kSetAppSegment)) return TAV_QJX_E_STATE;
  c->appSegmentCount = count;
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_getAppSegmentInfo(tavrel_JpegEngineHandle *handle, int32_t counts[16]) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || counts == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kGetAppSegment)) return TAV_QJX_E_STATE;
  // One count for each marker from APP0 to APP15; the caller's array must have room for all 16.
  for (int n = 0; n < 16; ++n) counts[n] = static_cast<int32_t>(c->decoder.appCounts[n]);
  return TAV_QJX_OK;
}

// Copies a piece of the index-th APPn segment. The offset counts from the marker itself, so offset
// 0 yields the marker and the length field before the payload. On return size holds the bytes
// read, which lets a caller fetch a long segment in turns by advancing the offset.
tav_qjx_Status tavrel_JpegEngine_getAppSegmentPartial(tavrel_JpegEngineHandle *handle, int32_t n, int32_t index,
                                                      uint8_t *buffer, int32_t *size, int32_t offset) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || buffer == nullptr || size == nullptr || n < 0 || n > 15 || index < 0 || offset < 0 ||
      *size < 0)
    return TAV_QJX_E_ARG;
  if (!admits(c, Call::kGetAppSegment)) return TAV_QJX_E_STATE;
  const tav_qjx_JpegDec &d = c->decoder;
  // At most 128 records are searched, even if the count is higher.
  const uint32_t records = d.appRecordCount < 128 ? d.appRecordCount : 128;
  int32_t seen = 0;
  const tav_qjx_JpegDecAppRecord *found = nullptr;
  // The index counts only segments with the number n, because seen grows only when the number
  // matches. With APP1, APP2, APP1 in the file, n = 1 and index 1 find the third.
  for (uint32_t i = 0; i < records && found == nullptr; ++i)
    if (d.appRecords[i].number == n && seen++ == index) found = &d.appRecords[i];
  tav_qjx_IStream *s = c->input.current;
  if (found == nullptr || s == nullptr) return TAV_QJX_E_STATE;
  // The decode reads from this same stream, so its position is kept here and put back before
  // returning, whether or not the read worked.
  const uint32_t kept = s->tell(s->self);
  tav_qjx_Status st = TAV_QJX_OK;
  uint16_t marker = 0, length = 0;
  s->seek(s->self, found->position);
  // Marker and length are read again from the input itself. The length field counts its own two
  // bytes, so less than 2 is not valid.
  if (tav_qjx_IStream_read16BE(s, &marker) != 0 || tav_qjx_IStream_read16BE(s, &length) != 0 || marker < 0xFFE0 ||
      marker > 0xFFEF || length < 2) {
    st = TAV_QJX_E_STATE;
  } else if (static_cast<uint32_t>(offset) >= uint32_t(length) + 2) {
    st = TAV_QJX_E_ARG;
  } else {
    // The length leaves out the two marker bytes, hence the + 2. A length of 16 makes 18 bytes in
    // all: offset 10 leaves 8, so a buffer of 100 gets 8, and offset 18 was already refused above.
    const uint32_t left = uint32_t(length) + 2 - static_cast<uint32_t>(offset);
    const uint32_t want = static_cast<uint32_t>(*size) < left ? static_cast<uint32_t>(*size) : left;
    s->seek(s->self, found->position + static_cast<uint32_t>(offset));
    *size = static_cast<int32_t>(s->read(s->self, buffer, want));
  }
  s->seek(s->self, kept);
  return st;
}

}  // extern "C"
