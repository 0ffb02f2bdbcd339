// Stage exif of the JPEG engine: the IFD containers and the APP1 EXIF reader
// and writer the decoder and the encoder call. Builds on io and base.
//
// EXIF metadata: five IFD containers of entries, the reader of an APP1 EXIF
// segment and its writer.
//
// An IFD set is an array of five container pointers in index order: 0 IFD0,
// 1 Exif IFD, 2 Interoperability IFD, 3 GPS IFD, 4 IFD1 (the thumbnail IFD).
// The IFDs are linked by the pointer tags 34665 (IFD0 -> Exif IFD), 34853
// (IFD0 -> GPS IFD) and 40965 (Exif IFD -> Interoperability IFD); IFD1 follows
// IFD0 through its next-IFD offset. Values are held in the host's byte order;
// the file's order applies only while reading and writing.
//
// Byte-order codes differ between the two directions: the reader reports 0 for
// "II" (little endian) and 1 for "MM"; the writer takes 1 for little endian and
// any other value for big endian.
//
// Writing a JPEG with EXIF (and an embedded thumbnail):
//   tav_qjx_Exif_setEntry(ifds, ...) for every tag;
//   [tag 37500 set with count 0, tav_qjx_Exif_getMakerNoteOffset, then
//    tav_qjx_Exif_setReEntry with the maker note's bytes];
//   after SOI: tav_qjx_ExifList_write(ifds, out, order);
//   [thumbnail JPEG stream, then tav_qjx_Exif_updateSize(ifds, out,
//    bytes written so far - 4, order)].
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/codec/io/tav_qjx_stream.h"

extern "C" {

enum : uint32_t {
  TAV_QJX_EXIF_IFD0 = 0,
  TAV_QJX_EXIF_IFD_EXIF = 1,
  TAV_QJX_EXIF_IFD_INTEROP = 2,
  TAV_QJX_EXIF_IFD_GPS = 3,
  TAV_QJX_EXIF_IFD1 = 4,
  TAV_QJX_EXIF_IFD_COUNT = 5,
  TAV_QJX_EXIF_CAPACITY = 64,  // entries per IFD in the engine

  TAV_QJX_EXIF_BYTE = 1,
  TAV_QJX_EXIF_ASCII = 2,
  TAV_QJX_EXIF_SHORT = 3,
  TAV_QJX_EXIF_LONG = 4,
  TAV_QJX_EXIF_RATIONAL = 5,
  TAV_QJX_EXIF_SBYTE = 6,
  TAV_QJX_EXIF_UNDEFINED = 7,
  TAV_QJX_EXIF_SSHORT = 8,
  TAV_QJX_EXIF_SLONG = 9,
  TAV_QJX_EXIF_SRATIONAL = 10,
  TAV_QJX_EXIF_FLOAT = 11,
  TAV_QJX_EXIF_DOUBLE = 12,

  TAV_QJX_EXIF_TAG_STRIP_OFFSETS = 273,
  TAV_QJX_EXIF_TAG_STRIP_BYTE_COUNTS = 279,
  TAV_QJX_EXIF_TAG_THUMBNAIL_OFFSET = 513,
  TAV_QJX_EXIF_TAG_THUMBNAIL_LENGTH = 514,
  TAV_QJX_EXIF_TAG_EXIF_IFD = 34665,
  TAV_QJX_EXIF_TAG_GPS_IFD = 34853,
  TAV_QJX_EXIF_TAG_MAKER_NOTE = 37500,
  TAV_QJX_EXIF_TAG_INTEROP_IFD = 40965,
  TAV_QJX_EXIF_TAG_PRINT_IM = 50341,

  TAV_QJX_EXIF_READ_II = 0,   // reader: little endian
  TAV_QJX_EXIF_READ_MM = 1,   // reader: big endian
  TAV_QJX_EXIF_WRITE_II = 1,  // writer: little endian (anything else: big endian)

  TAV_QJX_EXIF_THUMB_NONE = 0,
  TAV_QJX_EXIF_THUMB_STRIPS = 1,  // uncompressed, from tags 273/279
  TAV_QJX_EXIF_THUMB_JPEG = 2,    // JPEG stream, from tags 513/514
};

struct tav_qjx_Exif;

// One IFD entry.
typedef struct tav_qjx_ExifData {
  uint32_t tag;
  uint32_t type;        // 1..12; an empty entry holds 7 (and tag 0)
  int32_t position;     // -1 unknown; stream position of the value bytes after
                        // reading; after writing tag 514, of its value field
  uint32_t count;       // components
  uint32_t size;        // component size x count
  uint8_t *value;       // owned, size bytes, host byte order; null for size 0
  struct tav_qjx_Exif *owner;
} tav_qjx_ExifData;

// One IFD container. Both counters follow the entries held exactly.
typedef struct tav_qjx_Exif {
  uint32_t index;       // which IFD (0..4)
  int32_t used;         // entries 0 .. used - 1 in insertion (= writing) order
  int32_t capacity;
  tav_qjx_ExifData *entries;
  uint32_t valueBytes;  // sum of the values' sizes
  uint32_t ifdBytes;    // 12 per entry + sizes of the values over 4 bytes
  tav_qjx_Environment *env;
} tav_qjx_Exif;

// Where an embedded thumbnail lies (absolute stream positions).
typedef struct tav_qjx_ExifThumbnail {
  uint32_t kind;  // TAV_QJX_EXIF_THUMB_*
  uint32_t offset;
  uint32_t length;
} tav_qjx_ExifThumbnail;

// Size of one component of a TIFF type; 0 for a type outside 1..12.
uint32_t tav_qjx_ExifDataType_componentSize(uint32_t type);

tav_qjx_Status tav_qjx_construct_Exif(tav_qjx_Exif *ifd, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_Exif(tav_qjx_Exif *ifd);
// Releases every entry and the array, then allocates capacity empty entries.
tav_qjx_Status tav_qjx_Exif_init(tav_qjx_Exif *ifd, uint32_t index, int32_t capacity);
tav_qjx_Status tav_qjx_Exif_clear(tav_qjx_Exif *ifd);
// used += 1; 0x80000002 when full.
tav_qjx_Status tav_qjx_Exif_add(tav_qjx_Exif *ifd);
// Removes entries [from, to) (clipped to the entries in use).
tav_qjx_Status tav_qjx_Exif_del(tav_qjx_Exif *ifd, int32_t from, int32_t to);
// Index of the first entry with the tag; used when there is none.
int32_t tav_qjx_Exif_find(const tav_qjx_Exif *ifd, uint32_t tag);
// Index of the first entry with the tag, or 0x80000020.
uint32_t tav_qjx_Exif_findExistence(const tav_qjx_Exif *ifd, uint32_t tag);
// Value of a single LONG or SLONG entry; 0xFFFFFFFF otherwise.
uint32_t tav_qjx_Exif_getOffset(const tav_qjx_Exif *ifd, uint32_t tag);
// As getOffset, and the first entry with the tag is deleted.
uint32_t tav_qjx_Exif_getOffsetAndDelPointerExif(tav_qjx_Exif *ifd, uint32_t tag);

// Releases the entry's value, then sets it up as tag/type with count
// zero-filled components, keeping the owner's counters. Tag 0, type 7, count 0
// empties the entry. A type outside 1..12: 0x80000001; a value over 65535
// bytes or the owner's values reaching 65536 bytes: 0x80000008; on any
// failure the entry is left empty.
tav_qjx_Status tav_qjx_ExifData_init(tav_qjx_ExifData *entry, uint32_t tag, uint32_t type, uint32_t count);

// Appends an entry with count components copied from data to IFD ifdIndex,
// and the pointer tags that link that IFD. 0x80000001 for a bad argument, a
// full IFD (also one a pointer tag must go to) or a segment that would pass
// 65535 bytes; statuses of tav_qjx_ExifData_init otherwise.
tav_qjx_Status tav_qjx_Exif_setEntry(tav_qjx_Exif *const ifds[5], uint32_t ifdIndex, uint32_t type, uint32_t tag,
                                     const void *data, uint32_t count);
// Replaces type, count and value of the first entry with the tag, in place.
// Absent tag or a segment that would pass 65535 bytes: 0x80000001.
tav_qjx_Status tav_qjx_Exif_setReEntry(tav_qjx_Exif *const ifds[5], uint32_t ifdIndex, uint32_t type, uint32_t tag,
                                       const void *data, uint32_t count);
// Adds the pointer tags (LONG, value 0) that the IFDs with entries need and do
// not hold: a set read from a file has lost them, since the reader consumes
// them. 0x80000001 when an IFD that must take one is full or missing.
tav_qjx_Status tav_qjx_ExifList_addPointerTags(tav_qjx_Exif *const ifds[5]);
// File position (SOI at 0, the APP1 right after it) at which the value of a
// maker note begins that is the last value over 4 bytes of the Exif IFD.
tav_qjx_Status tav_qjx_Exif_getMakerNoteOffset(tav_qjx_Exif *const ifds[5], uint32_t *offset);

// Reads one APP1 payload (the stream stands after the length field) into the
// set, after the entries already held. A payload that is not EXIF: 0x80000008
// and nothing changes. Refused entries are left out and the rest is read;
// their statuses are joined into the result.
tav_qjx_Status tav_qjx_Exif_read(tav_qjx_Exif *const ifds[5], tav_qjx_ExifThumbnail *thumbnail, uint32_t *byteOrder,
                                 tav_qjx_IStream *stream, uint32_t payloadLength);

// Writes the whole APP1 EXIF segment (marker included). extraLength is added
// to the APP1 length (bytes that the caller writes inside the segment after
// the IFDs). A segment longer than 65535 bytes: 0x80000008, nothing written.
tav_qjx_Status tav_qjx_ExifList_write(tav_qjx_Exif *const ifds[5], tav_qjx_OStream *out, uint32_t byteOrder);
tav_qjx_Status tav_qjx_ExifList_write2(tav_qjx_Exif *const ifds[5], tav_qjx_OStream *out, uint32_t extraLength,
                                       uint32_t byteOrder);
// APP1 length of the segment the set writes, without extra bytes.
uint32_t tav_qjx_ExifList_segmentLength(tav_qjx_Exif *const ifds[5]);
// After a thumbnail was written inside the APP1 (which follows SOI at the
// start of the stream): patches the APP1 length to app1Length and tag 514 to
// the thumbnail's length, then returns to the current position. app1Length
// over 65535 or shorter than the IFDs: 0x80000001, nothing patched.
tav_qjx_Status tav_qjx_Exif_updateSize(tav_qjx_Exif *const ifds[5], tav_qjx_OStream *out, uint32_t app1Length,
                                       uint32_t byteOrder);

}  // extern "C"
