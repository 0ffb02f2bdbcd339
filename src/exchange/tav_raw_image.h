// The raw image exchange record shared by the panorama interface, the JPEG
// engine interface and the Java bridge: a size and up to three plane pointers.
// It carries no pitch and no format; rows are tightly packed and the format
// travels beside the record as a code or a name. The record owns nothing.
#pragma once
#include <cstdint>

extern "C" {

typedef struct RawImage {
  uint32_t width;
  uint32_t height;
  void *plane0;  // all pixels of packed formats, luma of planar/semiplanar
  void *plane1;  // U plane (planar) or interleaved chroma plane (semiplanar)
  void *plane2;  // V plane (planar)
} RawImage;

}  // extern "C"
