// Luminance extraction with shrinking: a rectangle of a frame becomes a UINT8
// image of (width / f) x (height / f) samples, each from one f x f cell.
// Luminance is the Y sample of YUV formats, the byte of UINT8, and the green
// channel (unchanged) of RGB, four-byte and Bayer formats.
//
// Every operation (re)initialises dst as an owned UINT8 image of the result
// size (keeping a block of that size), returns 0x80000004 when dst then has
// no block (empty result or arena exhausted), and refuses a null image, a
// null rectangle or one outside the source with 0x80000001 before touching
// dst.
#pragma once
#include <cstdint>
#include "image/tav_image.h"

extern "C" {

// f = 0: 0x80000001; sources without a member (BGR888, 57 and above): 0x80000010.
uint32_t tav_Image_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f);

uint32_t tav_ImageUint8_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f);
uint32_t tav_ImageYuvPlanarSemiplanar_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                     uint32_t f);
uint32_t tav_ImageYuv444Planar_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                              uint32_t f);
uint32_t tav_ImageYuv444Interleaved_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                   uint32_t f);
uint32_t tav_ImageYuv422Interleaved_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                   uint32_t f);
uint32_t tav_ImageRgb888_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f);
uint32_t tav_ImageUint8888_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f);
uint32_t tav_ImageRgb565_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f);

// Bayer members: green samples only.
uint32_t tav_ImageBayer8_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f);
uint32_t tav_ImageBayer10Unpacked_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                 uint32_t f);
uint32_t tav_ImageBayer12Unpacked_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                 uint32_t f);
uint32_t tav_ImageBayer16_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f);
uint32_t tav_ImageBayer10M8L2Packed_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                   uint32_t f);

// Worker of the unpacked members: gf is the green flag (1 for RGGB and BGGR),
// s the shift that scales a sample to 8 bits. The source and rectangle must
// already be checked.
uint32_t tav_ImageBayerUnpacked_shrinkGreenToUint8(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                   uint32_t f, uint32_t gf, uint32_t s);
// Factor 2 and 3 workers of the packed member; dst already has the result
// size, and plane/pitch are the source's plane 0.
void tav_ImageBayer10M8L2Packed_shrinkGreenBy2(tav_Image* dst, const uint8_t* plane, int32_t pitch, int32_t left,
                                               int32_t top, uint32_t gf);
void tav_ImageBayer10M8L2Packed_shrinkGreenBy3(tav_Image* dst, const uint8_t* plane, int32_t pitch, int32_t left,
                                               int32_t top, uint32_t gf);

}  // extern "C"
