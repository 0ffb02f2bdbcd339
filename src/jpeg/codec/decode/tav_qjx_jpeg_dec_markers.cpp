// Marker parsing: start of image, tables, application segments, the frame
// header, scan headers, and the opening of every scan of the picture.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "jpeg/exif/tav_qjx_exif.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct_range.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_zigzag.h"

namespace {

bool readByte(tav_qjx_IStream *s, uint8_t *b) { return s->read(s->self, b, 1) == 1; }

bool readBytes(tav_qjx_IStream *s, uint8_t *dst, uint32_t n) { return s->read(s->self, dst, n) == n; }

bool read16(tav_qjx_IStream *s, uint32_t *v) {
  uint16_t x = 0;
  const bool ok = tav_qjx_IStream_read16BE(s, &x) == 0;
  *v = x;
  return ok;
}

// Segment length; below 2 (it counts itself) the data cannot be trusted.
tav_qjx_Status readLength(tav_qjx_IStream *s, uint32_t *length) {
  if (!read16(s, length) || *length < 2) return TAV_QJX_E_DATA;
  return TAV_QJX_OK;
}

tav_qjx_Status findStart(tav_qjx_JpegDec *dec, bool cache) {
  tav_qjx_IStream *s = dec->stream;
  for (int attempt = 0; attempt < 1024; ++attempt) {
    uint8_t b;
    if (!readByte(s, &b)) return TAV_QJX_E_DATA;
    if (b == 0xFF || (cache && b == 0xEE)) {
      if (!readByte(s, &b)) return TAV_QJX_E_DATA;
      if (b == 0xD8) return TAV_QJX_OK;
    }
  }
  return TAV_QJX_E_DATA;
}

tav_qjx_Status readHeader(tav_qjx_JpegDec *dec, tav_qjx_IStream *stream, bool cache) {
  if (dec == nullptr || stream == nullptr) return TAV_QJX_E_ARG;
  if (dec->quant[0] == nullptr || dec->huffmanPool == nullptr) return TAV_QJX_E_STATE;
  tav_qjx_JpegDec_end(dec);
  tav_qjx_JpegDec_resetHeader(dec);
  if (!cache) {
    dec->appRecordCount = 0;
    std::memset(dec->appCounts, 0, sizeof dec->appCounts);
  }
  dec->stream = stream;
  tav_qjx_Status st = cache ? tav_qjx_JpegDec_findCacheSOI(dec) : tav_qjx_JpegDec_findSOI(dec);
  if (st != 0) return st;
  st = tav_qjx_JpegDec_readFrame(dec);
  if (st != 0) return st;
  dec->headerFlag = 1;
  return TAV_QJX_OK;
}

// True when the stream has no byte left: a failed read was the end of the file.
bool atEnd(tav_qjx_IStream *s) {
  uint8_t b;
  return s->read(s->self, &b, 1) == 0;
}

// The thumbnail span of an EXIF segment whose payload (after the length
// field) begins at stream position p: IFD1's JPEG offset and length (tags 513
// and 514) taken against the TIFF header, whatever the segment's length
// field says. The offsets are read from the `got` bytes of `data`; a span
// past them is kept as the offsets give it.
bool exifThumbnailSpan(const uint8_t *data, uint32_t got, uint32_t p, uint32_t *start, uint32_t *end) {
  if (got < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return false;
  const uint8_t *t = data + 6;
  const uint32_t size = got - 6;
  const bool little = t[0] == 'I' && t[1] == 'I';
  if (!little && !(t[0] == 'M' && t[1] == 'M')) return false;
  const auto u16 = [&](uint32_t at) -> uint32_t {
    return little ? uint32_t(t[at]) | uint32_t(t[at + 1]) << 8 : uint32_t(t[at]) << 8 | t[at + 1];
  };
  const auto u32 = [&](uint32_t at) -> uint32_t {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  // IFD at `at`: its entry count fits, and so do its entries and next link.
  const auto fits = [&](uint64_t at) { return at + 2 <= size && at + 2 + 12ull * u16(uint32_t(at)) + 4 <= size; };
  const uint32_t ifd0 = u32(4);
  if (!fits(ifd0)) return false;
  const uint32_t ifd1 = u32(ifd0 + 2 + 12 * u16(ifd0));
  if (ifd1 == 0 || !fits(ifd1)) return false;
  uint64_t offset = 0, length = 0;
  for (uint32_t i = 0, n = u16(ifd1); i < n; ++i) {
    const uint32_t e = ifd1 + 2 + 12 * i;
    const uint32_t tag = u16(e), type = u16(e + 2);
    const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 513) offset = value;
    if (tag == 514) length = value;
  }
  const uint64_t s0 = uint64_t(p) + 6 + offset, s1 = s0 + length;
  if (offset == 0 || length == 0 || s1 > UINT32_MAX) return false;
  *start = uint32_t(s0);
  *end = uint32_t(s1);
  return true;
}

// Whether the embedded span begins with a start of image, as a thumbnail
// does (offsets a writer got wrong point elsewhere); the stream stays put.
bool embeddedSoi(tav_qjx_JpegDec *dec) {
  tav_qjx_IStream *s = dec->stream;
  const uint32_t back = s->tell(s->self);
  uint8_t soi[2] = {};
  s->seek(s->self, dec->embeddedStart);
  const bool found = readBytes(s, soi, 2) && soi[0] == 0xFF && soi[1] == 0xD8;
  s->seek(s->self, back);
  return found;
}

// Frame markers of the lossless, hierarchical and arithmetic-coded processes
// (0xFFC4 DHT, 0xFFC8 JPG and 0xFFCC DAC are no frames).
bool unsupportedFrame(uint32_t m) {
  return m >= 0xFFC3 && m <= 0xFFCF && m != TAV_QJX_MARKER_DHT && m != 0xFFC8 && m != 0xFFCC;
}

// Three components whose samples are R, G and B rather than Y, Cb and Cr: an
// Adobe segment saying so (transform 0) with no JFIF segment, or, with
// neither segment, the identifiers 'R', 'G', 'B'. The decoder's output
// stages take YCbCr only.
bool rgbFrame(const tav_qjx_JpegDec *dec) {
  if (dec->componentCount != 3 || dec->sawJfif) return false;
  if (dec->adobeTransform >= 0) return dec->adobeTransform == 0;
  return dec->frameIds[0] == 'R' && dec->frameIds[1] == 'G' && dec->frameIds[2] == 'B';
}

inline uint16_t quantEntry(uint32_t q, uint32_t index, uint32_t coefficientMode) {
  if (coefficientMode) return static_cast<uint16_t>(q);
  // Wide enough for 16-bit tables; an entry past the signed 16-bit range would
  // saturate every sample anyway, so it is kept at that range's top.
  const uint64_t e = (static_cast<uint64_t>(q) * tav_qjx_JpegAanScale[index] + 2048u) >> 12;
  return static_cast<uint16_t>(e > 32767u ? 32767u : e);
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_JpegDec_header(tav_qjx_JpegDec *dec, tav_qjx_IStream *stream) {
  return readHeader(dec, stream, false);
}

tav_qjx_Status tav_qjx_JpegDec_headerCache(tav_qjx_JpegDec *dec, tav_qjx_IStream *stream) {
  return readHeader(dec, stream, true);
}

tav_qjx_Status tav_qjx_JpegDec_findSOI(tav_qjx_JpegDec *dec) { return findStart(dec, false); }

tav_qjx_Status tav_qjx_JpegDec_findCacheSOI(tav_qjx_JpegDec *dec) { return findStart(dec, true); }

tav_qjx_Status tav_qjx_JpegDec_readMarkers(tav_qjx_JpegDec *dec, uint32_t *marker) {
  tav_qjx_IStream *s = dec->stream;
  for (;;) {
    uint8_t b = 0;
    do {
      if (!readByte(s, &b)) return TAV_QJX_E_DATA;
    } while (b != 0xFF);
    do {
      if (!readByte(s, &b)) return TAV_QJX_E_DATA;
    } while (b == 0xFF || b == 0x00);
    const uint32_t m = 0xFF00u | b;
    dec->lastMarker = m;
    tav_qjx_Status st = TAV_QJX_OK;
    if (m == TAV_QJX_MARKER_SOF0 || m == TAV_QJX_MARKER_SOF1 || m == TAV_QJX_MARKER_SOF2 ||
        m == TAV_QJX_MARKER_EOI || m == TAV_QJX_MARKER_SOS) {
      // A frame header inside the picture an EXIF segment embeds is the
      // thumbnail's: a segment length that lied led the walk into it.
      const uint32_t at = s->tell(s->self) - 2;
      if (dec->headerFlag == 0 && at >= dec->embeddedStart && at < dec->embeddedEnd && embeddedSoi(dec))
        return TAV_QJX_E_DATA;
      *marker = m;
      return TAV_QJX_OK;
    } else if (dec->headerFlag == 0 && unsupportedFrame(m)) {
      // A valid frame of a coding process this decoder does not have.
      return TAV_QJX_E_UNSUPPORTED;
    } else if (m == TAV_QJX_MARKER_SOI) {
      // A second start of image before the frame is that of an embedded
      // picture (a thumbnail a damaged segment length did not skip).
      if (dec->headerFlag == 0) return TAV_QJX_E_DATA;
    } else if (m == TAV_QJX_MARKER_DQT) {
      st = tav_qjx_JpegDec_readQuantTables(dec);
    } else if (m == TAV_QJX_MARKER_DHT) {
      st = tav_qjx_JpegDec_readHuffmanTables(dec);
    } else if (m == TAV_QJX_MARKER_DRI) {
      st = tav_qjx_JpegDec_readRestartInterval(dec);
    } else if (m == TAV_QJX_MARKER_COM) {
      st = tav_qjx_JpegDec_skipComment(dec);
    } else if (m >= TAV_QJX_MARKER_APP0 && m <= TAV_QJX_MARKER_APP0 + 15) {
      const uint32_t n = m - TAV_QJX_MARKER_APP0;
      if (dec->headerFlag == 0 && dec->appRecordCount < 128) {
        tav_qjx_JpegDecAppRecord &rec = dec->appRecords[dec->appRecordCount++];
        rec.position = s->tell(s->self) - 2;
        rec.reserved = 0;
        rec.number = static_cast<uint16_t>(n);
        ++dec->appCounts[n];
      }
      st = tav_qjx_JpegDec_readAppSegment(dec, n);
    }
    // Every other marker is passed over without reading a length.
    if (st != 0) return st;
  }
}

tav_qjx_Status tav_qjx_JpegDec_readFrame(tav_qjx_JpegDec *dec) {
  uint32_t m = 0;
  const tav_qjx_Status st = tav_qjx_JpegDec_readMarkers(dec, &m);
  if (st != 0) return st;
  if (m < 0xFFC0 || m > 0xFFCF) return TAV_QJX_E_DATA;
  dec->frameMarker = m == TAV_QJX_MARKER_SOF1 ? TAV_QJX_MARKER_SOF0 : m;
  return tav_qjx_JpegDec_readFrameHeader(dec);
}

tav_qjx_Status tav_qjx_JpegDec_readFrameHeader(tav_qjx_JpegDec *dec) {
  if (dec->frameMarker != TAV_QJX_MARKER_SOF0 && dec->frameMarker != TAV_QJX_MARKER_SOF2) return TAV_QJX_E_DATA;
  tav_qjx_IStream *s = dec->stream;
  uint32_t length, height, width;
  uint8_t precision, nf;
  if (!read16(s, &length) || !readByte(s, &precision) || !read16(s, &height) || !read16(s, &width) ||
      !readByte(s, &nf))
    return TAV_QJX_E_DATA;
  if (precision != 8) return TAV_QJX_E_UNSUPPORTED;
  if (width < 1 || height < 1 || nf < 1) return TAV_QJX_E_DATA;
  if (nf != 1 && nf != 3) return TAV_QJX_E_UNSUPPORTED;  // two components, CMYK, more
  std::memset(dec->components, 0, sizeof dec->components);
  struct Entry {
    uint8_t id;
    int32_t h, v, tq;
  } entries[3];
  bool unsupported = false;
  int32_t blocks = 0;
  for (uint32_t i = 0; i < nf; ++i) {
    uint8_t id, sampling, tq;
    if (!readByte(s, &id) || !readByte(s, &sampling) || !readByte(s, &tq)) return TAV_QJX_E_DATA;
    for (uint32_t j = 0; j < i; ++j)
      if (entries[j].id == id) return TAV_QJX_E_DATA;  // an identifier used twice
    int32_t h = sampling >> 4, v = sampling & 15;
    if (nf == 1) h = v = 1;
    if (h < 1 || h > 4 || v < 1 || v > 4 || tq > 3) return TAV_QJX_E_DATA;
    unsupported |= h == 3 || v == 3;
    blocks += h * v;
    entries[i] = {id, h, v, tq};
  }
  if (blocks > 10) return TAV_QJX_E_DATA;  // more blocks per MCU than a frame may have
  // Components are addressed in a four-entry table by identifier and used as
  // lowest, lowest + 1, lowest + 2. Identifiers that do not fit that (above 3,
  // or with gaps) are renumbered 1, 2, 3 in frame order, the order in which
  // such frames list Y, Cb and Cr; scan headers are mapped the same way.
  int32_t lowest = 256, highest = -1;
  for (uint32_t i = 0; i < nf; ++i) {
    lowest = entries[i].id < lowest ? entries[i].id : lowest;
    highest = entries[i].id > highest ? entries[i].id : highest;
  }
  dec->idsRenumbered = highest > 3 || highest - lowest != static_cast<int32_t>(nf) - 1 ? 1u : 0u;
  if (dec->idsRenumbered) lowest = 1;
  int32_t hmax = 1, vmax = 1;
  for (uint32_t i = 0; i < nf; ++i) {
    const Entry &e = entries[i];
    dec->frameIds[i] = e.id;
    dec->components[dec->idsRenumbered ? 1 + i : e.id] = {e.h, e.v, e.tq};
    hmax = e.h > hmax ? e.h : hmax;
    vmax = e.v > vmax ? e.v : vmax;
  }
  dec->componentCount = nf;
  // Valid frames the decoder cannot lay out: sampling factors of 3, MCUs of
  // more than four luma blocks, progressive MCUs more than two blocks high,
  // and RGB samples.
  if (unsupported || hmax * vmax > 4) return TAV_QJX_E_UNSUPPORTED;
  if (dec->frameMarker == TAV_QJX_MARKER_SOF2 && vmax > 2) return TAV_QJX_E_UNSUPPORTED;
  if (rgbFrame(dec)) return TAV_QJX_E_UNSUPPORTED;
  dec->width = static_cast<int32_t>(width);
  dec->height = static_cast<int32_t>(height);
  dec->lowestId = lowest;
  dec->mcuWidth = 8 * hmax;
  dec->mcuHeight = 8 * vmax;
  dec->mcuColumns = (dec->width - 1) / dec->mcuWidth + 1;
  dec->mcuRows = (dec->height - 1) / dec->mcuHeight + 1;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_readQuantTables(tav_qjx_JpegDec *dec) {
  tav_qjx_IStream *s = dec->stream;
  uint32_t length;
  if (readLength(s, &length) != 0) return TAV_QJX_E_DATA;
  uint32_t remaining = length - 2;
  while (remaining > 0) {
    uint8_t pqtq;
    if (!readByte(s, &pqtq)) return TAV_QJX_E_DATA;
    const uint32_t pq = (pqtq >> 4) & 1u, tq = pqtq & 15u;
    if (tq > 3) return TAV_QJX_E_DATA;
    const uint32_t bytes = (pq + 1) * 64;
    if (remaining < 1 + bytes) return TAV_QJX_E_DATA;  // the length lies
    uint8_t raw[128];
    if (!readBytes(s, raw, bytes)) return TAV_QJX_E_DATA;
    remaining -= 1 + bytes;
    uint16_t *table = dec->quant[tq];
    for (uint32_t k = 0; k < 64; ++k) {
      const uint32_t q = pq ? (static_cast<uint32_t>(raw[2 * k]) << 8 | raw[2 * k + 1]) : raw[k];
      const uint32_t index = dec->zigzag[k];
      table[index] = quantEntry(q, index, dec->coefficientMode);
      tav_qjx_idct::setQuantPosition(table, static_cast<int>(index), q);
    }
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_readHuffmanTables(tav_qjx_JpegDec *dec) {
  tav_qjx_IStream *s = dec->stream;
  uint32_t length;
  if (readLength(s, &length) != 0) return TAV_QJX_E_DATA;
  const uint32_t end = s->tell(s->self) + length - 2;
  while (s->tell(s->self) < end) {
    if (dec->huffmanUsed >= dec->huffmanCapacity) return TAV_QJX_E_DATA;
    uint8_t tcth;
    uint8_t counts[16];
    if (!readByte(s, &tcth) || !readBytes(s, counts, 16)) return TAV_QJX_E_DATA;
    uint32_t total = 0;
    for (uint8_t c : counts) total += c;
    if (total > 256) return TAV_QJX_E_DATA;
    uint8_t symbols[256];
    if (!readBytes(s, symbols, total)) return TAV_QJX_E_DATA;
    const bool dc = (tcth & 0x10) == 0;
    if (dc) {
      // A DC symbol is a magnitude category; 8-bit data has none above 16.
      for (uint32_t i = 0; i < total; ++i)
        if (symbols[i] > 16) return TAV_QJX_E_DATA;
    }
    tav_qjx_JpegHuffmanDec *t = &dec->huffmanPool[dec->huffmanUsed];
    const tav_qjx_Status st = tav_qjx_JpegHuffmanDec_init(t, counts, symbols);
    if (st != 0) return st;
    ++dec->huffmanUsed;
    (dc ? dec->dcTables : dec->acTables)[tcth & 3u] = t;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_readRestartInterval(tav_qjx_JpegDec *dec) {
  uint32_t length, interval;
  if (!read16(dec->stream, &length) || length != 4) return TAV_QJX_E_DATA;
  if (!read16(dec->stream, &interval)) return TAV_QJX_E_DATA;
  dec->restartInterval = interval;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_readAppSegment(tav_qjx_JpegDec *dec, uint32_t n) {
  tav_qjx_IStream *s = dec->stream;
  uint32_t length;
  if (readLength(s, &length) != 0) return TAV_QJX_E_DATA;
  const uint32_t p = s->tell(s->self);
  if (n == 0) {
    dec->app0Position = p;
    dec->app0Length = length - 2;
  }
  if (n == 0 || n == 14) {
    // JFIF says YCbCr; Adobe's segment carries the colour transform (byte 11).
    uint8_t head[12] = {};
    const uint32_t want = length - 2 < sizeof head ? length - 2 : static_cast<uint32_t>(sizeof head);
    const uint32_t got = s->read(s->self, head, want);
    if (n == 0 && got >= 5 && std::memcmp(head, "JFIF", 5) == 0) dec->sawJfif = 1;
    if (n == 14 && got >= 12 && std::memcmp(head, "Adobe", 5) == 0) dec->adobeTransform = head[11];
    s->seek(s->self, p);
    // A segment between the frame header and the scans that makes the frame RGB.
    if (dec->headerFlag != 0 && rgbFrame(dec)) return TAV_QJX_E_UNSUPPORTED;
  }
  if (n == 1 && dec->headerFlag == 0) {
    // Where the segment's own offsets put an embedded picture. The stream
    // goes back to the payload for the EXIF reader below.
    const uint32_t want = length - 2;
    uint8_t *head = static_cast<uint8_t *>(std::malloc(want > 0 ? want : 1));
    if (head == nullptr) return TAV_QJX_E_NOMEM;
    const uint32_t got = s->read(s->self, head, want);
    exifThumbnailSpan(head, got, p, &dec->embeddedStart, &dec->embeddedEnd);
    std::free(head);
    s->seek(s->self, p);
  }
  if (n == 1 && dec->exif[0] != nullptr) {
    // A damaged or foreign APP1 (XMP, say) is no failure of the decode.
    tav_qjx_ExifThumbnail thumbnail = {dec->thumbnailKind, dec->thumbnailOffset, dec->thumbnailLength};
    tav_qjx_Exif_read(dec->exif, &thumbnail, &dec->exifByteOrder, s, length - 2);
    dec->thumbnailKind = thumbnail.kind;
    dec->thumbnailOffset = thumbnail.offset;
    dec->thumbnailLength = thumbnail.length;
  }
  s->seek(s->self, p + length - 2);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_skipComment(tav_qjx_JpegDec *dec) {
  tav_qjx_IStream *s = dec->stream;
  uint32_t length;
  if (readLength(s, &length) != 0) return TAV_QJX_E_DATA;
  s->seek(s->self, s->tell(s->self) + length - 2);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_readScanHeader(tav_qjx_JpegDec *dec) {
  if (dec->scanUsed >= dec->scanCapacity) return TAV_QJX_E_DATA;
  tav_qjx_IStream *s = dec->stream;
  uint32_t length;
  uint8_t ns;
  if (!read16(s, &length) || !readByte(s, &ns)) return TAV_QJX_E_DATA;
  if (ns < 1 || ns > 3 || length != 2u * ns + 6) return TAV_QJX_E_DATA;
  tav_qjx_JpegScanHeader h = {};
  h.Ns = ns;
  for (uint32_t j = 0; j < ns; ++j) {
    uint8_t cs, tdta;
    if (!readByte(s, &cs) || !readByte(s, &tdta)) return TAV_QJX_E_DATA;
    uint32_t id = cs;
    if (dec->idsRenumbered) {
      id = 0;  // not a frame component: refused when the scan is set up
      for (int32_t i = 0; i < dec->componentCount; ++i)
        if (dec->frameIds[i] == cs) id = 1 + static_cast<uint32_t>(i);
    } else if (cs > 3) {
      return TAV_QJX_E_DATA;
    }
    h.Cs[j] = id;
    h.Td[j] = (tdta >> 4) & 3u;
    h.Ta[j] = tdta & 3u;
  }
  uint8_t ss, se, ahal;
  if (!readByte(s, &ss) || !readByte(s, &se) || !readByte(s, &ahal)) return TAV_QJX_E_DATA;
  h.Ss = dec->scanUsed == 0 ? 0 : (ss & 63u);
  h.Se = se & 63u;
  h.Ah = ahal >> 4;
  h.Al = ahal & 15u;
  if (h.Se < h.Ss) return TAV_QJX_E_DATA;
  const tav_qjx_Status st = tav_qjx_JpegScanDec_init(&dec->scanPool[dec->scanUsed], &h, dec);
  if (st != 0) return st;
  ++dec->scanUsed;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_readNextScan(tav_qjx_JpegDec *dec) {
  uint32_t m = 0;
  const tav_qjx_Status st = tav_qjx_JpegDec_readMarkers(dec, &m);
  if (st != 0) return st;
  if (m == TAV_QJX_MARKER_SOS) return tav_qjx_JpegDec_readScanHeader(dec);
  if (m == TAV_QJX_MARKER_EOI) return dec->scanUsed > 0 ? TAV_QJX_OK : TAV_QJX_E_DATA;
  return TAV_QJX_E_DATA;
}

tav_qjx_Status tav_qjx_JpegDec_findNextMarker(tav_qjx_JpegDec *dec) {
  // Entropy-coded data up to the next 0xFF that is neither stuffing (0xFF00)
  // nor a restart marker; the stream is left at that 0xFF (the first of a run
  // of fill bytes). Read in blocks: scans are long.
  tav_qjx_IStream *s = dec->stream;
  uint8_t buf[4096];
  uint32_t base = s->tell(s->self), ffPos = 0;
  bool afterFF = false;
  for (;;) {
    const uint32_t n = s->read(s->self, buf, sizeof buf);
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t b = buf[i];
      if (afterFF) {
        if (b != 0x00 && (b < 0xD0 || b > 0xD7)) {
          s->seek(s->self, ffPos);
          return TAV_QJX_OK;
        }
        afterFF = false;
      } else if (b == 0xFF) {
        afterFF = true;
        ffPos = base + i;
      } else {
        // Most bytes are data: jump to the next 0xFF of the block.
        const void *ff = std::memchr(buf + i + 1, 0xFF, n - i - 1);
        i = ff != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t *>(ff) - buf) - 1 : n - 1;
      }
    }
    if (n < sizeof buf) return TAV_QJX_E_DATA;
    base += n;
  }
}

tav_qjx_Status tav_qjx_JpegDec_moveToScanHead(tav_qjx_JpegDec *dec) {
  if (dec == nullptr) return TAV_QJX_E_ARG;
  if (dec->stream == nullptr || dec->headerFlag == 0) return TAV_QJX_E_STATE;
  dec->scanUsed = 0;
  // Through an index the scans are opened where it says they begin.
  if (dec->mode & TAV_QJX_DEC_MODE_USE_MAP) return tav_qjx_JpegDec_openScansFromMap(dec);
  const bool building = (dec->mode & TAV_QJX_DEC_MODE_BUILD_MAP) != 0;
  if (building) {
    const tav_qjx_Status st = tav_qjx_JpegDec_startMap(dec);
    if (st != 0) return st;
  }
  // Every scan the file holds is opened: a refinement may follow the scan
  // that completes a band, and bands may come in any order.
  for (;;) {
    const uint32_t start = dec->stream->tell(dec->stream->self);
    const int32_t before = dec->scanUsed;
    tav_qjx_Status st = tav_qjx_JpegDec_readNextScan(dec);
    if (building && dec->scanUsed > before) tav_qjx_JpegDec_addMapScan(dec, start);
    // A file cut between two scans (inside a table segment or a scan header)
    // still decodes from the scans before the cut.
    if (st == TAV_QJX_E_DATA && dec->scanUsed > 0 && atEnd(dec->stream)) break;
    if (st != 0) return st;
    if (dec->lastMarker == TAV_QJX_MARKER_EOI) break;
    if (dec->frameMarker == TAV_QJX_MARKER_SOF0) break;  // a sequential frame's single scan
    st = tav_qjx_JpegDec_findNextMarker(dec);
    if (st != 0) {
      if (dec->scanUsed == 0) return st;
      break;
    }
  }
  return building ? tav_qjx_JpegDec_finishMap(dec) : TAV_QJX_OK;
}

}  // extern "C"
