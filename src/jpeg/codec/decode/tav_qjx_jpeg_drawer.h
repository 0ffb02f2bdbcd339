// The decode-to-output drawer: draws a decoded JPEG picture into an output
// image at any Q15 scale, turned by quarter turns, cropped to a destination
// rectangle and, for RGB565, dithered. The decoder reduces by the strongest
// inverse-DCT scale (1/1 .. 1/8) that stays at or above the requested scale
// and writes MCU rows into a strip 40 rows high; the size expander resamples
// the strip by what remains, turns it and writes the output rows. Each run
// draws one strip's worth and reports progress in Q15 (32768 = done); the
// whole picture is never held.
//
// Calling order: construct; rotation and dither amplitude written; init;
// setExpAlgo; setOutputSize; begin; run until progress is 32768; end.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/resize/tav_qjx_image_size_expander.h"
#include "jpeg/resize/tav_qjx_image_size_reducer.h"

extern "C" {

enum : uint32_t { TAV_QJX_DRAWER_STRIP_ROWS = 40, TAV_QJX_DRAWER_KEPT_ROWS = 8 };

struct tav_qjx_JpegDrawer;
// Moves the last `keep` of `rows` held strip rows to the top; w pixels wide.
typedef tav_qjx_Status (*tav_qjx_JpegDrawerShiftFunc)(tav_qjx_Image *strip, int32_t w, int32_t rows, int32_t keep,
                                                      uint32_t param);

typedef struct tav_qjx_JpegDrawer {
  int32_t outputWidth, outputHeight, outputX, outputY;  // setOutputSize's rectangle
  tav_qjx_JpegDec *decoder;
  int32_t scaleX, recipX, scaleY, recipY;  // residual Q15 scales and 2^30 / scale
  int64_t offsetX, offsetY;                // Q15 output position of decoded pixel (0, 0)
  int32_t dstLeft, dstTop, dstRight, dstBottom;  // unrotated drawing space
  int32_t firstColumn, firstRow, endColumn, endRow;  // MCUs at the decode scale
  int32_t x0, y0, x1, y1;                            // source area, whole MCUs
  int32_t progress;
  int32_t currentRow;  // first destination row not yet drawn
  int32_t stripTop;    // decoded row in strip row 0
  int32_t decodedEnd;  // decoded row after the last one in the strip
  int32_t nextMcuRow;
  uint32_t format;  // 255 = none
  tav_qjx_JpegDrawerShiftFunc shift;
  uint32_t shiftParam;
  tav_qjx_Image strip;
  void *stripBuffer;  // 16-byte aligned, owned
  int32_t stripWidth;
  tav_qjx_ImageSizeReducer reducer;
  tav_qjx_ImageSizeExpander expander;
  uint32_t rotation;        // 0..3 quarter turns, written by the caller
  int32_t ditherAmplitude;  // written by the caller
  uint32_t mode;
  uint32_t stepMode;
  uint32_t expAlgo;  // 0 nearest, 1 bilinear
  // Destination columns and rows past the picture's right and bottom edge
  // that the next begin draws with the edge repeated (a window the caller
  // moved onto the picture's edge); begin keeps those the output has, and
  // where they start (edgeLeft, edgeTop, in the drawing space).
  int32_t edgeRight, edgeBottom, edgeLeft, edgeTop;
  tav_qjx_Environment *env;
  // Decoder states at the start of MCU rows the strips have passed (see
  // keepRowStates): record i holds row (i + 1) x stride; the first `count`
  // are filled.
  uint8_t *rowStates;
  uint32_t rowStateBytes;
  int32_t rowStateCapacity, rowStateCount, rowStateStride;
  uint32_t rowStateScale;  // the decode scale they were kept at
  // Bit i: strip row i holds what a grey MCU row (one decoded after the
  // first scan ran out of data) writes there, since begin (while row states
  // are kept: since the strip was made, for the decoder writing from
  // column greyLeft at scale greyScale): greyStripRows in the first
  // greyMoved of the columns the decoder writes (those a row shift moves),
  // greyTailRows in the others. A row is grey where both bits are set.
  // Chroma rows of a 4:2:0 strip (row k pairs strip rows 2k and 2k + 1)
  // have marks of their own, bit k: greyChromaRows for the chroma of the
  // columns a row shift moves, greyChromaTail for the others.
  uint64_t greyStripRows;
  int32_t greyLeft;
  uint32_t greyScale;
  uint64_t greyTailRows;
  int32_t greyMoved;
  uint64_t greyChromaRows, greyChromaTail;
} tav_qjx_JpegDrawer;

tav_qjx_Status tav_qjx_construct_JpegDrawer(tav_qjx_JpegDrawer *d, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_JpegDrawer(tav_qjx_JpegDrawer *d);
// Strip, reducer, expander and row shift for the format; nothing happens
// when format, width and mode are unchanged. A format without a row shift:
// 0x80000010; no memory for the strip: 0x80000004 (drawing then does nothing).
tav_qjx_Status tav_qjx_JpegDrawer_init(tav_qjx_JpegDrawer *d, uint32_t format, int32_t width, uint32_t mode);
tav_qjx_Status tav_qjx_JpegDrawer_setExpAlgo(tav_qjx_JpegDrawer *d, uint32_t algorithm);
tav_qjx_Status tav_qjx_JpegDrawer_setOutputSize(tav_qjx_JpegDrawer *d, int32_t width, int32_t height,
                                                const tav_qjx_Rect *rect);
// Starts drawing the decoder's picture (header read, scans open; mode 1 or 5)
// into an output of w x h at Q15 scales with Q15 offsets, clipped to clip.
tav_qjx_Status tav_qjx_JpegDrawer_begin(tav_qjx_JpegDrawer *d, int32_t w, int32_t h, tav_qjx_JpegDec *decoder,
                                        int32_t scaleX, int32_t scaleY, int64_t offsetX, int64_t offsetY,
                                        const tav_qjx_Rect *clip);
tav_qjx_Status tav_qjx_JpegDrawer_beginForReencode(tav_qjx_JpegDrawer *d, int32_t w, int32_t h,
                                                   tav_qjx_JpegDec *decoder, int32_t scaleX, int32_t scaleY,
                                                   int64_t offsetX, int64_t offsetY, const tav_qjx_Rect *clip);
tav_qjx_Status tav_qjx_JpegDrawer_begin_mpf(tav_qjx_JpegDrawer *d, int32_t w, int32_t h, tav_qjx_JpegDec *decoder,
                                            int32_t scaleX, int32_t scaleY, int64_t offsetX, int64_t offsetY,
                                            const tav_qjx_Rect *clip, uint32_t stepMode);
// For drawing one picture many times over, strip by strip (a re-encode):
// the decoder's state is kept at up to `records` MCU rows spread over the
// picture as the strips pass them; 0 releases them. The records are made
// at the first row kept (no memory: none are kept).
tav_qjx_Status tav_qjx_JpegDrawer_keepRowStates(tav_qjx_JpegDrawer *d, int32_t records);
// After beginForReencode on the decoder of the strips before: 1 when a kept
// row lies at or above the first row the drawing needs, below the picture's
// first, and the decoder now stands there; 0 when the stream must be read
// from its start (rewound, header and scans read again, begun again).
uint32_t tav_qjx_JpegDrawer_resume(tav_qjx_JpegDrawer *d);
// Draws the output rows that the next strip covers.
tav_qjx_Status tav_qjx_JpegDrawer_run(tav_qjx_JpegDrawer *d, tav_qjx_Image *output);
tav_qjx_Status tav_qjx_JpegDrawer_end(tav_qjx_JpegDrawer *d);
tav_qjx_Status tav_qjx_JpegDrawer_fillStrip(tav_qjx_JpegDrawer *d);
tav_qjx_Status tav_qjx_JpegDrawer_shiftRowsPacked(tav_qjx_Image *strip, int32_t w, int32_t rows, int32_t keep,
                                                 uint32_t bpp);
tav_qjx_Status tav_qjx_JpegDrawer_shiftRowsPlanar(tav_qjx_Image *strip, int32_t w, int32_t rows, int32_t keep,
                                                 uint32_t layout);

}  // extern "C"
