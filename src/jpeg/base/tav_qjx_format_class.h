// The class of every pixel-format code: how its pixels lie in memory (bytes
// per pixel, planes, chroma sampling, the order of U and V) and what they
// hold (RGB, YUV, ...), with the pixel-function family by which the decoder
// picks its output functions, the drawer its strip layout and the encoder its
// input functions. This one table is where a format is described; the image
// predicates (tav_qjx_Image_is*) read it too.
#pragma once
#include <cstdint>

extern "C" {

enum : uint8_t {
  TAV_QJX_MODEL_NONE = 0,  // no format
  TAV_QJX_MODEL_RGB = 1,
  TAV_QJX_MODEL_YUV = 2,
  TAV_QJX_MODEL_BAYER = 3,
  TAV_QJX_MODEL_INDEX = 4,         // one byte per pixel (UINT8: grey or palette index)
  TAV_QJX_MODEL_COEFFICIENTS = 5,  // INT32: DCT coefficient blocks
  TAV_QJX_MODEL_OTHER = 6,         // named, with no pixel functions
};

enum : uint8_t {
  TAV_QJX_CHROMA_NONE = 0,
  TAV_QJX_CHROMA_444 = 1,
  TAV_QJX_CHROMA_422 = 2,  // chroma halved across
  TAV_QJX_CHROMA_420 = 3,  // chroma halved across and down
};

// The families the decoder output, drawer and encoder input are chosen by.
enum : uint8_t {
  TAV_QJX_FAMILY_NONE = 0,  // none of the three takes the format
  TAV_QJX_FAMILY_RGB565 = 1,
  TAV_QJX_FAMILY_RGB888 = 2,    // RGB888, BGR888
  TAV_QJX_FAMILY_UINT8888 = 3,  // the twelve four-byte orders
  TAV_QJX_FAMILY_YUV422_INTERLEAVED = 4,
  TAV_QJX_FAMILY_YUV422_PLANAR = 5,
  TAV_QJX_FAMILY_YUV422_SEMIPLANAR = 6,  // YUV and YVU
  TAV_QJX_FAMILY_YUV420_PLANAR = 7,
  TAV_QJX_FAMILY_YUV420_SEMIPLANAR = 8,  // YUV and YVU
  TAV_QJX_FAMILY_YUV444_YUV = 9,         // the one interleaved 4:4:4 order with pixel functions
  TAV_QJX_FAMILY_COEFFICIENTS = 10,      // the encoder's coefficient input (lossless rotation)
};

typedef struct tav_qjx_FormatClass {
  uint8_t bytesPerPixel;  // of the first plane: 2, 3 or 4 packed; 1 for a luma plane, Bayer, UINT8; 0 unknown
  uint8_t planes;         // 1 packed, 2 luma and interleaved chroma, 3 luma, U, V; 0 unknown
  uint8_t chroma;         // TAV_QJX_CHROMA_*
  uint8_t model;          // TAV_QJX_MODEL_*
  uint8_t family;         // TAV_QJX_FAMILY_*
  uint8_t vuOrder;        // 1: V before U (the YVU semiplanar formats)
} tav_qjx_FormatClass;

// The class of a code; every unknown code (255 included) has the class of no
// format (all zero).
const tav_qjx_FormatClass *tav_qjx_FormatClass_of(uint32_t code);

}  // extern "C"
