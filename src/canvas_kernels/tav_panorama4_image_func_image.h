// The kernels that work on whole images of a table's format (slots 14 to 17):
// line drawing, subsampling, scrolling and shrinking to YUV 4:4:4. Pixel and
// chroma positions are those of slot 2.
#pragma once
#include <cstdint>

#include "canvas_kernels/tav_panorama4_image_func_internal.h"

extern "C" {

#define TAV_P4_IMAGE_DECL(family)                                                                                      \
  uint32_t tav_Panorama4ImageFunc##family##_drawLine(tav_Image* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, \
                                                     uint8_t c0, uint8_t c1, uint8_t c2);                              \
  uint32_t tav_Panorama4ImageFunc##family##_subsampleImage(tav_Image* dst, const tav_Image* src, int32_t s);           \
  uint32_t tav_Panorama4ImageFunc##family##_shrinkToYuv444(tav_Image* dst, const tav_Image* src, int32_t s);
TAV_P4_IMAGE_DECL(Yuv422Semiplanar)
TAV_P4_IMAGE_DECL(Yuv420Semiplanar)
TAV_P4_IMAGE_DECL(Yuv420Planar)
TAV_P4_IMAGE_DECL(Uint8888)
TAV_P4_IMAGE_DECL(Yuv444Interleaved)
TAV_P4_IMAGE_DECL(Yuv422Interleaved)
TAV_P4_IMAGE_DECL(Yuv422Planar)
#undef TAV_P4_IMAGE_DECL

uint32_t tav_Panorama4ImageFuncUint8888_scrollImage(tav_Image* image, int32_t dx, int32_t dy);
uint32_t tav_Panorama4ImageFuncYuv444Interleaved_scrollImage(tav_Image* image, int32_t dx, int32_t dy);

// Adds the bytes of count packed pixels of bpp (3 or 4) bytes to sums[0 ..
// bpp - 1] by byte position: scalar, NEON, and the wrapper that picks one.
void tav_p4_sumPixelsRow_C(const uint8_t* row, int32_t count, int32_t bpp, uint32_t* sums);
void tav_p4_sumPixelsRow_NEON(const uint8_t* row, int32_t count, int32_t bpp, uint32_t* sums);
void tav_p4_sumPixelsRow(const uint8_t* row, int32_t count, int32_t bpp, uint32_t* sums);

}  // extern "C"

// Slots 14, 15 and 17 of a family, and slot 16 where the family has it.
void tav_p4_installImageSlots(Panorama4ImageFuncTable* table, tav_P4Family family);
