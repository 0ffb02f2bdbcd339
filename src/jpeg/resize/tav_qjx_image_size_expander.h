// The image size expander: resamples a source image into a rectangle of a
// destination image at any Q15 scale (it also shrinks), turned by a multiple
// of a quarter turn, with nearest or bilinear sampling, and for RGB888 sources
// optionally into dithered RGB565. init picks one kernel for the format and
// the sampling; expand/expand2 compute the destination area that the scaled
// source covers, clip it and hand it to the kernel.
//
// Coordinates: rectangles {x0, y0, x1, y1} are half-open, in destination
// pixels of the logical frame (the destination before rotation). Rotation 1
// is a quarter turn anticlockwise, 2 a half turn, 3 a quarter turn clockwise.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_image.h"

extern "C" {

// What every kernel receives, along the source's axes.
typedef struct tav_qjx_ExpandTransform {
  int32_t scaleX;  // Q15 destination pixels per source pixel along source x
  int32_t scaleY;
  int32_t srcWidth;  // last column the kernels clamp to is srcWidth - 1
  int32_t srcHeight;
  int32_t alignWidth;  // source extent spanning the whole destination width
  int32_t alignHeight;
} tav_qjx_ExpandTransform;

typedef tav_qjx_Status (*tav_qjx_ExpandKernel)(tav_qjx_Image *dst, const tav_qjx_Image *src,
                                               const int32_t rect[4],
                                               const tav_qjx_ExpandTransform *transform,
                                               uint32_t rotation, int64_t offsetX, int64_t offsetY,
                                               uint32_t stepMode);

typedef struct tav_qjx_ImageSizeExpander {
  uint32_t format;  // format the kernel was chosen for; 255 = none
  int32_t mode;     // minimum-extent mode of adjustDrawRect, 0 to 4
  tav_qjx_ExpandKernel expand;
  int32_t srcWidth;   // usable source size; set by the caller before each use
  int32_t srcHeight;
  uint32_t rotation;  // 0 to 3, set by the caller
  int32_t dither;     // above 0 with format 1: dithered RGB565 output (read by init)
  tav_qjx_Environment *env;
  int32_t alignWidth;   // 0 or less: use srcWidth
  int32_t alignHeight;  // 0 or less: use srcHeight
} tav_qjx_ImageSizeExpander;

tav_qjx_Status tav_qjx_construct_ImageSizeExpander(tav_qjx_ImageSizeExpander *e,
                                                   tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_ImageSizeExpander(tav_qjx_ImageSizeExpander *e);
// algorithm 1 = bilinear, any other value nearest. Format above 34: 0x80000010.
tav_qjx_Status tav_qjx_ImageSizeExpander_init(tav_qjx_ImageSizeExpander *e, uint32_t format,
                                              int32_t algorithm, int32_t mode);
tav_qjx_Status tav_qjx_ImageSizeExpander_adjustDrawRect(int32_t rect[4], const tav_qjx_Image *dst,
                                                        uint32_t rotation, int32_t mode);
// scaleX/scaleY along the destination's axes; offsets are Q15 positions of the
// source's left and top edges in logical destination pixels.
tav_qjx_Status tav_qjx_ImageSizeExpander_expand2(tav_qjx_ImageSizeExpander *e, tav_qjx_Image *dst,
                                                 const tav_qjx_Image *src, const int32_t rect[4],
                                                 int32_t scaleX, int32_t scaleY, int64_t offsetX,
                                                 int64_t offsetY, uint32_t stepMode);
tav_qjx_Status tav_qjx_ImageSizeExpander_expand(tav_qjx_ImageSizeExpander *e, tav_qjx_Image *dst,
                                                const tav_qjx_Image *src, const int32_t rect[4],
                                                int32_t scale, int64_t offsetX, int64_t offsetY,
                                                uint32_t stepMode);
// Centre-aligned Q15 source position of a destination position.
tav_qjx_Status tav_qjx_ImageSizeExpander_calcSrcXBeg(int32_t *out, int64_t position,
                                                     int32_t srcWidth, int32_t srcHeight,
                                                     int32_t dstWidth, int32_t dstHeight,
                                                     uint32_t rotation);
// As calcSrcXBeg along y, biased by one row (+32768).
tav_qjx_Status tav_qjx_ImageSizeExpander_calcSrcYBeg(int32_t *out, int64_t position,
                                                     int32_t srcWidth, int32_t srcHeight,
                                                     int32_t dstWidth, int32_t dstHeight,
                                                     uint32_t rotation);

}  // extern "C"
