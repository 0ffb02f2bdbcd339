// The APP9 postview record: a complete JPEG APP9 segment of 47 bytes that
// tells how a saved panorama maps onto the sphere (projection, frame size,
// angle of view, crop rectangle relative to the full panorama's centre).
//
//   0 FF E9, 2 length 00 2D (big endian), 4 "KVXR", 8 0, 9 major 1, 10 minor 2,
//   11 projection u32, 15 width u32, 19 height u32, 23 angle f64 (degrees),
//   31 left, top, right, bottom i32.
// Numbers after the length are little endian. Version 1.1 records (43 bytes)
// hold the angle as an i32 of whole degrees at 23 and the rectangle at 27;
// versions 0.x and 1.0 have the 1.2 layout.
#pragma once
#include <cstdint>

extern "C" {

enum : int32_t {
  TAV_POSTVIEW_DATA_SIZE = 47,
  TAV_POSTVIEW_DATA_SIZE_V11 = 43,
  TAV_POSTVIEW_PROJECTION_MAX = 12,  // projector types 0..12
};

typedef struct tav_PostviewInfo {
  uint32_t projection;  // the panorama object's projector type
  uint32_t width, height;  // frame size of the capture
  double angle;            // angle of view in degrees
  int32_t rect[4];         // left, top, right, bottom
} tav_PostviewInfo;

// Writes the record; *size must be at least 47 and becomes 47. 0x80000001 for
// a null argument or a smaller buffer (nothing written).
uint32_t tav_PostviewData_write(uint8_t *buffer, int32_t *size, const tav_PostviewInfo *info);

// Checks and decodes a record of size bytes. 0x80000001 when the record is
// null, shorter than its version's layout, not a postview record, of a later
// version, or when its numbers cannot describe a panorama (projection outside
// 0..12, a frame of zero or over 2^31 - 1 pixels on a side, an angle outside
// (0, 180) degrees, a rectangle with a negative extent).
uint32_t tav_PostviewData_read(const uint8_t *record, int32_t size, tav_PostviewInfo *info);

// The record's geometry for a postview image decoded at scale s: width and
// height (x s, rounded), left and top rounded half away from zero, extents
// rounded. 0x80000001 for a scale that is not a positive number, a scaled size
// of 0, or a value past the i32 range.
uint32_t tav_PostviewData_scale(const tav_PostviewInfo *info, double scale, tav_PostviewInfo *scaled);

// Checks the numbers of a decoded record or of gallery geometry (as above).
uint32_t tav_PostviewInfo_check(const tav_PostviewInfo *info);

}  // extern "C"
