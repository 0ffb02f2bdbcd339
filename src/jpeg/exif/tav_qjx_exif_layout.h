// Layout of the APP1 EXIF segment as the writer lays it out: from the marker,
// FF E1, the 16-bit length, "Exif\0\0", the 8-byte TIFF header, then IFD0, the
// Exif, Interoperability and GPS IFDs and IFD1, each only when it has entries
// (IFD0 always). An IFD takes its IFD bytes + 6 (entry count and next-IFD
// offset); an empty IFD0 takes 6.
#pragma once
#include <cstdint>

// TIFF offset (from the TIFF header) at which IFD k starts; k = 5 gives the end
// of the last IFD. bytes[k] are the containers' IFD bytes (0 = not written).
inline uint64_t tav_qjx_ExifLayout_ifdStart(const uint32_t bytes[5], uint32_t k) {
  uint64_t at = 8;
  for (uint32_t j = 0; j < k; ++j) {
    if (bytes[j] != 0)
      at += static_cast<uint64_t>(bytes[j]) + 6;
    else if (j == 0)
      at += 6;
  }
  return at;
}

// APP1 length field: itself (2), "Exif\0\0" (6) and the TIFF data.
inline uint64_t tav_qjx_ExifLayout_app1Length(const uint32_t bytes[5]) {
  return 8 + tav_qjx_ExifLayout_ifdStart(bytes, 5);
}
