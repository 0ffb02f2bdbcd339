// Block output kernels of the decoder: one whole 8x8 luma block of an MCU,
// with the chroma samples that cover it (replicated, never interpolated), into
// 64 packed RGB pixels of the output image at (x, y), eight pixels per vector
// step. Colour arithmetic (32-bit sums, raw chroma 0..255, offsets in Q22):
//   R' = T[Y] + 45941 Cr - 5880414
//   G' = T[Y] - 11272 Cb - 23396 Cr + 4437574
//   B' = T[Y] + 58065 Cb - 7432307
// each shifted right by 15 (arithmetic) and clamped to 0..255. The sums are a
// few units above those of the per-pixel path (34, 70, 13), so a channel can
// come out one level higher than there.
//
// The dithered RGB565 kernels add a noise term per pixel to all three sums:
// four generators (the environment's dither state and the three seeds after
// it) serve columns k and k + 4 of each row; per row they are drawn twice,
// n = (s >> 24) x amplitude, s = s x 69069 + 1. Every call advances each state
// by 16 steps.
//
// The kernels trust their caller: the block lies inside the image (8 columns
// and 8 rows of room), chroma pointers address the covering samples with row
// stride 8. They touch exactly the 64 pixels and return 0.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_image.h"

extern "C" {

#define TAV_QJX_BLOCK_KERNEL_RGB888(name)                                                                      \
  tav_qjx_Status name(tav_qjx_Image *image, const uint8_t *luma, const uint8_t *cb, const uint8_t *cr, int32_t x, \
                      int32_t y, int32_t posR, int32_t posG, int32_t posB)
#define TAV_QJX_BLOCK_KERNEL_RGB565(name)                                                                      \
  tav_qjx_Status name(tav_qjx_Image *image, const uint8_t *luma, const uint8_t *cb, const uint8_t *cr, int32_t x, \
                      int32_t y)
#define TAV_QJX_BLOCK_KERNEL_UINT8888(name)                                                                    \
  tav_qjx_Status name(tav_qjx_Image *image, const uint8_t *luma, const uint8_t *cb, const uint8_t *cr, int32_t x, \
                      int32_t y, int32_t posR, int32_t posG, int32_t posB, int32_t posA)
#define TAV_QJX_BLOCK_KERNEL_DITHER(name)                                                                      \
  tav_qjx_Status name(tav_qjx_Image *image, const uint8_t *luma, const uint8_t *cb, const uint8_t *cr, int32_t x, \
                      int32_t y, int32_t amplitude, uint32_t *states)

TAV_QJX_BLOCK_KERNEL_RGB888(tav_qjx_JpegDecFunc_Yuv444toImageRgb888_NEON);
TAV_QJX_BLOCK_KERNEL_RGB888(tav_qjx_JpegDecFunc_Yuv422VtoImageRgb888_NEON);
TAV_QJX_BLOCK_KERNEL_RGB888(tav_qjx_JpegDecFunc_Yuv422HtoImageRgb888_NEON);
TAV_QJX_BLOCK_KERNEL_RGB888(tav_qjx_JpegDecFunc_Yuv420toImageRgb888_NEON);
TAV_QJX_BLOCK_KERNEL_RGB565(tav_qjx_JpegDecFunc_Yuv444toImageRgb565_NEON);
TAV_QJX_BLOCK_KERNEL_RGB565(tav_qjx_JpegDecFunc_Yuv422VtoImageRgb565_NEON);
TAV_QJX_BLOCK_KERNEL_RGB565(tav_qjx_JpegDecFunc_Yuv422HtoImageRgb565_NEON);
TAV_QJX_BLOCK_KERNEL_RGB565(tav_qjx_JpegDecFunc_Yuv420toImageRgb565_NEON);
TAV_QJX_BLOCK_KERNEL_UINT8888(tav_qjx_JpegDecFunc_Yuv444toImageUint8888_NEON);
TAV_QJX_BLOCK_KERNEL_UINT8888(tav_qjx_JpegDecFunc_Yuv422VtoImageUint8888_NEON);
TAV_QJX_BLOCK_KERNEL_UINT8888(tav_qjx_JpegDecFunc_Yuv422HtoImageUint8888_NEON);
TAV_QJX_BLOCK_KERNEL_UINT8888(tav_qjx_JpegDecFunc_Yuv420toImageUint8888_NEON);
TAV_QJX_BLOCK_KERNEL_DITHER(tav_qjx_JpegDecFunc_Yuv444toImageRgb565WithDither_NEON);
TAV_QJX_BLOCK_KERNEL_DITHER(tav_qjx_JpegDecFunc_Yuv422VtoImageRgb565WithDither_NEON);
TAV_QJX_BLOCK_KERNEL_DITHER(tav_qjx_JpegDecFunc_Yuv422HtoImageRgb565WithDither_NEON);
TAV_QJX_BLOCK_KERNEL_DITHER(tav_qjx_JpegDecFunc_Yuv420toImageRgb565WithDither_NEON);

// A whole 16 x 16 MCU of 4:2:0 (luma blocks in coding order, one chroma
// block each) at (x, y): the bytes of the 4:2:0 kernel on its four blocks.
tav_qjx_Status tav_qjx_JpegDecFunc_Yuv420McuToImageRgb888_NEON(tav_qjx_Image *image, uint8_t *const *luma,
                                                              const uint8_t *cb, const uint8_t *cr, int32_t x,
                                                              int32_t y, int32_t posR, int32_t posG, int32_t posB);

// Rectangle clears {x0, y0, x1, y1}, ends exclusive: RGB565 pixels 0; 32-bit
// pixels black with alpha 255 at the format's alpha position.
tav_qjx_Status tav_qjx_JpegDecFunc_clearImageRgb565_NEON(tav_qjx_Image *image, const tav_qjx_Rect *rect);
tav_qjx_Status tav_qjx_JpegDecFunc_clearImageUint8888_NEON(tav_qjx_Image *image, const tav_qjx_Rect *rect);

// Portable form of every block kernel, lane for lane the same result.
// h, v: luma sampling (1 or 2 each); kind: 0 RGB888/BGR888 (pos = R, G, B),
// 1 RGB565, 2 32-bit (pos = R, G, B, A), 3 dithered RGB565 (amplitude, states).
enum : int32_t {
  TAV_QJX_BLOCK_RGB888 = 0,
  TAV_QJX_BLOCK_RGB565 = 1,
  TAV_QJX_BLOCK_UINT8888 = 2,
  TAV_QJX_BLOCK_RGB565_DITHER = 3,
};
tav_qjx_Status tav_qjx_JpegDecFunc_blockToImageScalar(tav_qjx_Image *image, const uint8_t *luma, const uint8_t *cb,
                                                      const uint8_t *cr, int32_t x, int32_t y, int32_t h, int32_t v,
                                                      int32_t kind, const int32_t *pos, int32_t amplitude,
                                                      uint32_t *states);

// Whole MCUs at every scale but 1/8, in groups of eight pixels (one row part,
// or two or four short rows). The MCU has h x v blocks of n x n meaningful
// samples (n = 8, 4 or 2: scale 1/1, 1/2, 1/4; block rows of stride 8), one
// chroma block (h x v luma samples per chroma sample, replicated), and lies
// whole inside the image at (x, y). With the identity tone curve (the caller
// checks it) the per-pixel arithmetic of the row paths comes out exactly:
// u = Cb - 128, v = Cr - 128,
//   R = sat(Y + ((45941 v) >> 15)), G = sat(Y + ((-11272 u - 23396 v) >> 15)),
//   B = sat(Y + ((58065 u) >> 15)),
// kind RGB888 and 32-bit with pos as the block kernels, RGB565 packed as
// there, and TAV_QJX_BLOCK_YUV444: Y, Cb, Cr bytes as they are, three bytes
// per pixel. Touches exactly the MCU's pixels.
enum : int32_t { TAV_QJX_BLOCK_YUV444 = 4 };
tav_qjx_Status tav_qjx_JpegDecFunc_mcuToImage_NEON(tav_qjx_Image *image, uint8_t *const *luma, const uint8_t *cb,
                                                   const uint8_t *cr, int32_t x, int32_t y, int32_t h, int32_t v,
                                                   int32_t n, int32_t kind, const int32_t *pos);
// Its portable form, byte for byte the same.
tav_qjx_Status tav_qjx_JpegDecFunc_mcuToImageScalar(tav_qjx_Image *image, uint8_t *const *luma, const uint8_t *cb,
                                                    const uint8_t *cr, int32_t x, int32_t y, int32_t h, int32_t v,
                                                    int32_t n, int32_t kind, const int32_t *pos);

// One row of n pixels at (x, y) with one sample of each plane per pixel (the
// rows of 1/8 scale), the arithmetic and kinds of the MCU kernels above and
// the same identity-tone condition; touches exactly the n pixels.
tav_qjx_Status tav_qjx_JpegDecFunc_rowToImage_NEON(tav_qjx_Image *image, const uint8_t *luma, const uint8_t *cb,
                                                   const uint8_t *cr, int32_t x, int32_t y, int32_t n, int32_t kind,
                                                   const int32_t *pos);
// Its portable form, byte for byte the same.
tav_qjx_Status tav_qjx_JpegDecFunc_rowToImageScalar(tav_qjx_Image *image, const uint8_t *luma, const uint8_t *cb,
                                                    const uint8_t *cr, int32_t x, int32_t y, int32_t n, int32_t kind,
                                                    const int32_t *pos);

// A grayscale block: rows of n pixels at (x, y) from luma rows of the given
// stride (each readable to a multiple of 8 bytes), chroma 128, in the kinds and
// arithmetic of the row kernels above (with the identity tone every RGB
// channel is the luma, alpha 255; YUV444 gives Y, 128, 128); touches exactly
// the rows x n pixels.
tav_qjx_Status tav_qjx_JpegDecFunc_grayToImage_NEON(tav_qjx_Image *image, const uint8_t *luma, int32_t stride,
                                                    int32_t x, int32_t y, int32_t n, int32_t rows, int32_t kind,
                                                    const int32_t *pos);
// Its portable form, byte for byte the same.
tav_qjx_Status tav_qjx_JpegDecFunc_grayToImageScalar(tav_qjx_Image *image, const uint8_t *luma, int32_t stride,
                                                     int32_t x, int32_t y, int32_t n, int32_t rows, int32_t kind,
                                                     const int32_t *pos);

}  // extern "C"
