// Channel-position lookups of the interleaved formats.
#include "image/tav_image_color.h"

extern "C" {

// Turns a format code into the byte positions of its channels within one pixel or one 4:2:2 group,
// so callers can treat a whole format family alike. The four-byte, 4:2:2 and 4:4:4 lookups use the
// code minus the family's first code as a row number in a constant table, and write their results
// only once the range check has passed.
uint32_t tav_ImageRgb888_getRgbIndex(const tav_Image* image, int32_t* r, int32_t* g, int32_t* b) {
  *r = *g = *b = 0;
  if (!image) return TAV_E_UNSUPPORTED;
  if (image->format == TAV_FMT_RGB888) {
    *r = 0, *g = 1, *b = 2;
    return TAV_OK;
  }
  if (image->format == TAV_FMT_BGR888) {
    *r = 2, *g = 1, *b = 0;
    return TAV_OK;
  }
  return TAV_E_UNSUPPORTED;
}

uint32_t tav_ImageUint8888_getUint8888Index(int32_t* b, int32_t* g, int32_t* r, int32_t* a,
                                            uint32_t format) {
  // B, G, R, A positions for codes 3..14.
  static const int8_t pos[12][4] = {
      {0, 1, 2, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {2, 0, 1, 3}, {1, 2, 0, 3}, {2, 1, 0, 3},
      {1, 2, 3, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {3, 1, 2, 0}, {2, 3, 1, 0}, {3, 2, 1, 0},
  };
  // Must come before the subtraction: format is unsigned, so code 0 minus 3 would wrap to a huge
  // row number.
  if (format < 3 || format > 14) return TAV_E_UNSUPPORTED;
  // Code 5 picks row 2, {1, 0, 2, 3}: G is byte 0 and B is byte 1.
  const int8_t* p = pos[format - 3];
  *b = p[0], *g = p[1], *r = p[2], *a = p[3];
  return TAV_OK;
}

uint32_t tav_ImageYuv422Interleaved_getYuvIndex(int32_t* y0, int32_t* y1, int32_t* u, int32_t* v,
                                                uint32_t format) {
  static const int8_t pos[8][4] = {
      {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
      {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1},
  };
  if (format < 15 || format > 22) return TAV_E_UNSUPPORTED;
  // Code 15 picks row 0, {0, 2, 1, 3}, which is the byte order Y0 U Y1 V.
  const int8_t* p = pos[format - 15];
  *y0 = p[0], *y1 = p[1], *u = p[2], *v = p[3];
  return TAV_OK;
}

uint32_t tav_ImageYuv444Interleaved_getYuvIndex(int32_t* y, int32_t* u, int32_t* v, uint32_t format) {
  static const int8_t pos[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  if (format < 29 || format > 34) return TAV_E_UNSUPPORTED;
  const int8_t* p = pos[format - 29];
  *y = p[0], *u = p[1], *v = p[2];
  return TAV_OK;
}

}  // extern "C"
