// The class of every pixel-format code: how its pixels lie in memory (bytes
// per pixel, planes, chroma sampling, the order of U and V) and what they
// hold (RGB, YUV, ...), with the pixel-function family by which the decoder
// picks its output functions, the drawer its strip layout and the encoder its
// input functions. This one table is where a format is described; the image
// predicates (tav_qjx_Image_is*) read it too.
#pragma once
#include <cstdint>

#include "jpeg/base/tav_qjx_types.h"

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

}  // extern "C"

namespace tav_qjx_format_classes {

constexpr tav_qjx_FormatClass rgb(uint8_t bpp, uint8_t family) {
  return {bpp, 1, TAV_QJX_CHROMA_NONE, TAV_QJX_MODEL_RGB, family, 0};
}
constexpr tav_qjx_FormatClass yuv(uint8_t bpp, uint8_t planes, uint8_t chroma, uint8_t family, uint8_t vu = 0) {
  return {bpp, planes, chroma, TAV_QJX_MODEL_YUV, family, vu};
}
constexpr tav_qjx_FormatClass single(uint8_t bpp, uint8_t model, uint8_t family) {
  return {bpp, 1, TAV_QJX_CHROMA_NONE, model, family, 0};
}

struct Table {
  tav_qjx_FormatClass c[TAV_QJX_FORMAT_COUNT + 1];  // the last: no format
  constexpr Table() : c{} {
    for (auto &x : c) x = single(0, TAV_QJX_MODEL_OTHER, TAV_QJX_FAMILY_NONE);
    c[TAV_QJX_FORMAT_COUNT] = {0, 0, TAV_QJX_CHROMA_NONE, TAV_QJX_MODEL_NONE, TAV_QJX_FAMILY_NONE, 0};
    c[TAV_QJX_RGB565] = rgb(2, TAV_QJX_FAMILY_RGB565);
    c[TAV_QJX_RGB888] = c[TAV_QJX_BGR888] = rgb(3, TAV_QJX_FAMILY_RGB888);
    for (uint32_t f = TAV_QJX_BGRA8888; f <= TAV_QJX_ARGB8888; ++f) c[f] = rgb(4, TAV_QJX_FAMILY_UINT8888);
    for (uint32_t f = TAV_QJX_YUV422_YUYV; f <= TAV_QJX_YUV422_UVYY; ++f)
      c[f] = yuv(2, 1, TAV_QJX_CHROMA_422, TAV_QJX_FAMILY_YUV422_INTERLEAVED);
    c[TAV_QJX_YUV422_PLANAR] = yuv(1, 3, TAV_QJX_CHROMA_422, TAV_QJX_FAMILY_YUV422_PLANAR);
    c[TAV_QJX_YUV422_SEMIPLANAR] = yuv(1, 2, TAV_QJX_CHROMA_422, TAV_QJX_FAMILY_YUV422_SEMIPLANAR);
    c[TAV_QJX_YUV420_PLANAR] = yuv(1, 3, TAV_QJX_CHROMA_420, TAV_QJX_FAMILY_YUV420_PLANAR);
    c[TAV_QJX_YUV420_SEMIPLANAR] = yuv(1, 2, TAV_QJX_CHROMA_420, TAV_QJX_FAMILY_YUV420_SEMIPLANAR);
    c[TAV_QJX_YVU422_SEMIPLANAR] = yuv(1, 2, TAV_QJX_CHROMA_422, TAV_QJX_FAMILY_YUV422_SEMIPLANAR, 1);
    c[TAV_QJX_YVU420_SEMIPLANAR] = yuv(1, 2, TAV_QJX_CHROMA_420, TAV_QJX_FAMILY_YUV420_SEMIPLANAR, 1);
    c[TAV_QJX_YUV444_YUV] = yuv(3, 1, TAV_QJX_CHROMA_444, TAV_QJX_FAMILY_YUV444_YUV);
    for (uint32_t f = TAV_QJX_YUV444_YVU; f <= TAV_QJX_YUV444_VUY; ++f)
      c[f] = yuv(3, 1, TAV_QJX_CHROMA_444, TAV_QJX_FAMILY_NONE);
    c[TAV_QJX_YUV444_PLANAR] = yuv(1, 3, TAV_QJX_CHROMA_444, TAV_QJX_FAMILY_NONE);
    for (uint32_t f = TAV_QJX_BAYER8_RGGB; f <= TAV_QJX_BAYER8_BGGR; ++f)
      c[f] = single(1, TAV_QJX_MODEL_BAYER, TAV_QJX_FAMILY_NONE);
    c[TAV_QJX_UINT8] = single(1, TAV_QJX_MODEL_INDEX, TAV_QJX_FAMILY_NONE);
    c[TAV_QJX_INT32] = single(4, TAV_QJX_MODEL_COEFFICIENTS, TAV_QJX_FAMILY_COEFFICIENTS);
  }
};

inline constexpr Table kTable;

}  // namespace tav_qjx_format_classes

// The class of a code; every unknown code (255 included) has the class of no
// format (all zero). Inline: image predicates ask it per row.
inline const tav_qjx_FormatClass *tav_qjx_FormatClass_of(uint32_t code) {
  return &tav_qjx_format_classes::kTable.c[code < TAV_QJX_FORMAT_COUNT ? code : TAV_QJX_FORMAT_COUNT];
}
