/*
 * Shrinks a source image into a destination rectangle with a kernel chosen by format and a line
 * buffer that the reducer owns. init picks the kernel and allocates the buffer for a maximum line
 * width. reduce and reduce2 check the formats, convert the Q15 ratios and offsets to Q12 and pass
 * them to draw, which clips the rectangle and calls the kernel. Rotation and source size are read
 * from the struct at each draw.
 */
#include "jpeg/resize/tav_qjx_image_size_reducer.h"

#include <algorithm>
#include <cstdlib>

#include "jpeg/resize/tav_qjx_image_size_expander.h"
#include "jpeg/resize/tav_qjx_resize_layout.h"

using namespace tav_qjx_resize;

namespace {

// Q15 to Q12 with rounding.
int32_t toQ12(int32_t v) { return int32_t((int64_t(v) + 4) >> 3); }

// Accumulator words for a line of `width` destination pixels. The 4:2:2 and
// 4:2:0 kernels keep up to width + 1 luma values and (width + 1) / 2 chroma
// pairs; the others `channels` words per pixel.
size_t lineWords(uint32_t channels, int32_t width, bool subsampled) {
  // For a subsampled line of width 7 that is 8 luma words and 4 pairs, 16 in all, within the 22
  // given here.
  return subsampled ? 2 * size_t(width) + 8 : size_t(channels) * size_t(width);
}

// Common path of reduce and reduce2; all ratios and offsets are Q12 by now. rX applies to the
// source width and rY to the source height, whatever the rotation.
tav_qjx_Status draw(tav_qjx_ImageSizeReducer *r, tav_qjx_Image *dst, const tav_qjx_Image *src,
                    const int32_t rect[4], int32_t rX, int32_t rY, int32_t oX, int32_t oY,
                    uint32_t stepMode) {
  const uint32_t rotation = r->rotation;
  if (rotation > 3) return TAV_QJX_E_ARG;
  // A ratio of 0 in Q12 leaves the area walk without progress.
  if (rX <= 0 || rY <= 0) return TAV_QJX_E_ARG;
  if (!hasPlanes(dst) || !hasPlanes(src)) return TAV_QJX_E_ARG;
  // The near edges round up here, unlike in the expander: an offset of 2048 (half a pixel) gives
  // (2048 + 4095) >> 12 = 1.
  const int32_t left = int32_t((int64_t(oX) + 4095) >> 12);
  const int32_t top = int32_t((int64_t(oY) + 4095) >> 12);
  // Width 100 at ratio 2048 (one half) with offset 2048 ends at 50.5 and gives 51. The product is
  // formed in 64 bits because it can exceed 32.
  const int32_t right = int32_t((int64_t(src->width) * rX + oX + 4095) >> 12);
  const int32_t bottom = int32_t((int64_t(src->height) * rY + oY + 4095) >> 12);
  int32_t c[4];
  clipToLanding(c, rect, dst, rotation, left, top, right, bottom);
  tav_qjx_ImageSizeReducer_adjustDrawRect(c, dst, rotation, r->mode);
  // Checked after the adjustment, which can widen the rectangle. The line buffer was sized for
  // lineWidth pixels, so a wider line would run past its end. Before a successful init lineWidth
  // is 0 and any non-empty width is turned down here.
  if (int64_t(c[2]) - c[0] > r->lineWidth) return TAV_QJX_E_ARG;
  // Nothing to draw counts as success.
  if (c[0] >= c[2] || c[1] >= c[3]) return TAV_QJX_OK;
  if (r->reduce == nullptr || r->lineBuffer == nullptr) return TAV_QJX_E_STATE;
  // The kernels clamp their source positions to this size: keep it inside the image.
  const int32_t sw = std::min(r->srcWidth, src->width), sh = std::min(r->srcHeight, src->height);
  if (sw < 1 || sh < 1) return TAV_QJX_E_ARG;
  // Every draw gets the same line buffer, so two draws on one reducer must not overlap in time.
  return r->reduce(dst, src, c, rX, rY, rotation, oX, oY, r->lineBuffer, sw, sh, stepMode);
}

}  // namespace

extern "C" {

// Must run before the first init, which compares these fields and frees lineBuffer. The values
// match what the destructor passes to init, so destroying an unused reducer does nothing.
tav_qjx_Status tav_qjx_construct_ImageSizeReducer(tav_qjx_ImageSizeReducer *r,
                                                  tav_qjx_Environment *env) {
  r->format = TAV_QJX_NONE;
  r->lineBuffer = nullptr;
  r->lineWidth = 0;
  r->mode = 0;
  r->reduce = nullptr;
  r->rotation = 0;
  r->dither = 0;
  r->srcWidth = 0;
  r->srcHeight = 0;
  r->env = env;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_destruct_ImageSizeReducer(tav_qjx_ImageSizeReducer *r) {
  // Asking for no format frees the buffer and leaves the reducer empty; a second call then returns
  // early.
  return tav_qjx_ImageSizeReducer_init(r, TAV_QJX_NONE, 0, 0);
}

tav_qjx_Status tav_qjx_ImageSizeReducer_init(tav_qjx_ImageSizeReducer *r, uint32_t format,
                                             int32_t width, int32_t mode) {
  // Unchanged settings keep the kernel and buffer, so calling init before each image is cheap.
  // After a failed allocation lineWidth is 0, so the same request tries again.
  if (r->format == format && r->lineWidth == width && r->mode == mode) return TAV_QJX_OK;
  r->mode = mode;
  uint32_t channels = 0;
  tav_qjx_ReduceKernel k = nullptr;
  if (format == 0) {
    k = tav_qjx_ImageSizeReducer_reduceRgb565, channels = 3;
  } else if (format == 1 && r->dither >= 1) {
    k = tav_qjx_ImageSizeReducer_reduceUint888WithDither, channels = 3;
  } else if (is3Byte(format)) {
    k = tav_qjx_ImageSizeReducer_reduceUint888, channels = 3;
  } else if (format >= 3 && format <= 14) {
    k = tav_qjx_ImageSizeReducer_reduceUint8888, channels = 4;
  } else if (format >= 15 && format <= 22) {
    k = tav_qjx_ImageSizeReducer_reduceYuv422Interleaved, channels = 2;
  } else if (format == 23) {
    k = tav_qjx_ImageSizeReducer_reduceYuv422Planar, channels = 2;
  } else if (format == 24 || format == 27) {
    k = tav_qjx_ImageSizeReducer_reduceYuv422Semiplanar, channels = 2;
  } else if (format == 25) {
    k = tav_qjx_ImageSizeReducer_reduceYuv420Planar, channels = 2;
  } else if (format == 26 || format == 28) {
    k = tav_qjx_ImageSizeReducer_reduceYuv420Semiplanar, channels = 2;
  }
  // May be null for an unsupported format; that is reported only when a positive width is asked
  // for.
  r->reduce = k;
  std::free(r->lineBuffer);
  r->lineBuffer = nullptr;
  r->format = format;
  // Stays 0 until the new buffer exists, so lineWidth never promises more than is allocated.
  r->lineWidth = 0;
  // A width of 0 or less is a way to release the buffer and succeeds for any format.
  if (width <= 0 || format == TAV_QJX_NONE) return TAV_QJX_OK;
  if (k == nullptr) return TAV_QJX_E_UNSUPPORTED;
  // Formats 15 to 28 are the subsampled ones, for which channels is not used. Width 100 needs 208
  // words there and 300 for a 3-channel format.
  const size_t words = lineWords(channels, width, format >= 15 && format <= 28);
  r->lineBuffer = static_cast<uint32_t *>(std::malloc(words * sizeof(uint32_t)));
  if (r->lineBuffer == nullptr) return TAV_QJX_E_NOMEM;
  r->lineWidth = width;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_ImageSizeReducer_adjustDrawRect(int32_t rect[4], const tav_qjx_Image *dst,
                                                       uint32_t rotation, int32_t mode) {
  return tav_qjx_ImageSizeExpander_adjustDrawRect(rect, dst, rotation, mode);
}

tav_qjx_Status tav_qjx_ImageSizeReducer_reduce2(tav_qjx_ImageSizeReducer *r, tav_qjx_Image *dst,
                                                const tav_qjx_Image *src, const int32_t rect[4],
                                                int32_t ratioX, int32_t ratioY, int32_t offsetX,
                                                int32_t offsetY, uint32_t stepMode) {
  // 32768 is a ratio of 1, so enlarging is refused. Zero and negative ratios are caught in draw.
  if (ratioX > 32768 || ratioY > 32768) return TAV_QJX_E_ARG;
  if (r->dither == 0) {
    // Without dithering both images must have exactly the format given to init; with it set, the
    // other kernels accept any format of the same layout.
    if (r->format != dst->format || r->format != src->format) return TAV_QJX_E_ARG;
  } else if (r->reduce == tav_qjx_ImageSizeReducer_reduceUint888WithDither) {
    // RGB888 in, RGB565 out.
    if (!is3Byte(src->format) || dst->format != 0) return TAV_QJX_E_ARG;
  } else if (!sameLayout(r->format, src->format) || !sameLayout(r->format, dst->format)) {
    return TAV_QJX_E_ARG;
  }
  // The rounding turns a Q15 ratio of 3 into (3 + 4) >> 3 = 0, which draw rejects; 4 becomes 1 and
  // passes.
  return draw(r, dst, src, rect, toQ12(ratioX), toQ12(ratioY), toQ12(offsetX), toQ12(offsetY),
              stepMode);
}

tav_qjx_Status tav_qjx_ImageSizeReducer_reduce(tav_qjx_ImageSizeReducer *r, tav_qjx_Image *dst,
                                               const tav_qjx_Image *src, const int32_t rect[4],
                                               int32_t ratio, int32_t offsetX, int32_t offsetY,
                                               uint32_t stepMode) {
  if (ratio > 32768) return TAV_QJX_E_ARG;
  if (r->format != dst->format || r->format != src->format) return TAV_QJX_E_ARG;
  // The dithering kernel writes RGB565, which cannot meet the equal-format rule above, so dithered
  // output goes through reduce2.
  if (r->reduce == tav_qjx_ImageSizeReducer_reduceUint888WithDither) return TAV_QJX_E_ARG;
  return draw(r, dst, src, rect, toQ12(ratio), toQ12(ratio), toQ12(offsetX), toQ12(offsetY),
              stepMode);
}

}  // extern "C"
