/*
 * Builds the table that describes each pixel format by bytes per pixel, planes, chroma sampling,
 * colour model and function family. The small helpers fill in the fields that a group of formats
 * has in common, and the constructor assigns the groups by code. Everything is constexpr, so the
 * table is computed at compile time and needs no start-up order.
 */
#include "jpeg/base/tav_qjx_format_class.h"

#include "jpeg/base/tav_qjx_types.h"

namespace {

constexpr tav_qjx_FormatClass kNone = {0, 0, TAV_QJX_CHROMA_NONE, TAV_QJX_MODEL_NONE, TAV_QJX_FAMILY_NONE, 0};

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
  tav_qjx_FormatClass c[TAV_QJX_FORMAT_COUNT];
  constexpr Table() : c{} {
    // Every code first gets the fallback class; the lines below overwrite those with a known
    // layout. The 10, 12 and 16 bit Bayer formats, HSV, LAB, UINT16 and RGB161616 keep it, with 0
    // bytes per pixel.
    for (auto &x : c) x = single(0, TAV_QJX_MODEL_OTHER, TAV_QJX_FAMILY_NONE);
    c[TAV_QJX_RGB565] = rgb(2, TAV_QJX_FAMILY_RGB565);
    c[TAV_QJX_RGB888] = c[TAV_QJX_BGR888] = rgb(3, TAV_QJX_FAMILY_RGB888);
    // The range loops rely on the codes of a group being consecutive; a code inserted within a
    // range would silently take on its class.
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
    // The layout of these orders is recorded, but family NONE keeps them from being given pixel
    // functions.
    for (uint32_t f = TAV_QJX_YUV444_YVU; f <= TAV_QJX_YUV444_VUY; ++f)
      c[f] = yuv(3, 1, TAV_QJX_CHROMA_444, TAV_QJX_FAMILY_NONE);
    c[TAV_QJX_YUV444_PLANAR] = yuv(1, 3, TAV_QJX_CHROMA_444, TAV_QJX_FAMILY_NONE);
    for (uint32_t f = TAV_QJX_BAYER8_RGGB; f <= TAV_QJX_BAYER8_BGGR; ++f)
      c[f] = single(1, TAV_QJX_MODEL_BAYER, TAV_QJX_FAMILY_NONE);
    c[TAV_QJX_UINT8] = single(1, TAV_QJX_MODEL_INDEX, TAV_QJX_FAMILY_NONE);
    c[TAV_QJX_INT32] = single(4, TAV_QJX_MODEL_COEFFICIENTS, TAV_QJX_FAMILY_COEFFICIENTS);
  }
};

constexpr Table kTable;

}  // namespace

extern "C" {

const tav_qjx_FormatClass *tav_qjx_FormatClass_of(uint32_t code) {
  return code < TAV_QJX_FORMAT_COUNT ? &kTable.c[code] : &kNone;
}

}  // extern "C"
