// Conversion of an EXIF value between the host's byte order and a file's:
// components are reversed by their natural unit (2 bytes for SHORT and SSHORT,
// 4 for LONG, SLONG, FLOAT and each half of RATIONAL and SRATIONAL, 8 for
// DOUBLE), and a PrintIM value (tag 50341, UNDEFINED) by its fields: 14 raw
// bytes, a u16, then records of a u16 and a u32, a last part shorter than a
// record raw. The conversion is its own inverse, so reader and writer share it.
#pragma once
#include <bit>
#include <cstdint>
#include <utility>

#include "jpeg/exif/tav_qjx_exif.h"

namespace tav_qjx_exif_swap {

inline void reverse(uint8_t *p, uint32_t n) {
  for (uint32_t i = 0; i < n / 2; ++i) std::swap(p[i], p[n - 1 - i]);
}

// In place, over size bytes, when the file's order differs from the host's.
inline void convert(uint32_t tag, uint32_t type, uint8_t *bytes, uint32_t size, bool bigEndianFile) {
  if (bigEndianFile == (std::endian::native == std::endian::big)) return;
  uint32_t unit = 1;
  switch (type) {
    case TAV_QJX_EXIF_SHORT:
    case TAV_QJX_EXIF_SSHORT: unit = 2; break;
    case TAV_QJX_EXIF_LONG:
    case TAV_QJX_EXIF_SLONG:
    case TAV_QJX_EXIF_FLOAT:
    case TAV_QJX_EXIF_RATIONAL:
    case TAV_QJX_EXIF_SRATIONAL: unit = 4; break;
    case TAV_QJX_EXIF_DOUBLE: unit = 8; break;
    case TAV_QJX_EXIF_UNDEFINED:
      if (tag == TAV_QJX_EXIF_TAG_PRINT_IM && size >= 16) {
        reverse(bytes + 14, 2);
        for (uint32_t at = 16; at + 6 <= size; at += 6) {
          reverse(bytes + at, 2);
          reverse(bytes + at + 2, 4);
        }
      }
      return;
    default: return;
  }
  for (uint32_t at = 0; at + unit <= size; at += unit) reverse(bytes + at, unit);
}

}  // namespace tav_qjx_exif_swap
