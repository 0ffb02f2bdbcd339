/*
 * Chooses a resampling kernel for a pixel format and runs it over the part of the destination that
 * the scaled source covers. init stores the format, mode and kernel; expand2 checks both images
 * against that choice, works out the covered area in Q15, clips it, widens slivers and calls the
 * kernel. The caller sets dither before init, and rotation and the source size before expanding.
 * The calcSrc functions work apart from this state: they map destination positions back to source
 * positions, and the bilinear YUV kernels call them.
 */
#include "jpeg/resize/tav_qjx_image_size_expander.h"

#include <algorithm>
#include <cstdint>

#include "jpeg/resize/tav_qjx_expand_kernels.h"
#include "jpeg/resize/tav_qjx_resize_layout.h"

using namespace tav_qjx_resize;

namespace {

struct KernelPair {
  tav_qjx_ExpandKernel nearest, bilinear;
};

// expand2 needs this because e->format holds only the source side of a dithering kernel, whose
// destination has another format.
bool isDitherKernel(tav_qjx_ExpandKernel k) {
  return k == tav_qjx_ImageSizeExpander_expandUint888WithDither ||
         k == tav_qjx_ImageSizeExpander_expandUint888_BilinearWithDither;
}

// Multiplying and adding as unsigned makes an overflow wrap instead of being undefined, as it
// would be for signed values.
int64_t wrapMul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
int64_t wrapAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }

// (2 S p + (S - D) 32768) / (2 D), clamped below at 0; D of 0 gives 0.
int32_t centreAligned(int64_t position, int32_t S, int32_t D) {
  if (D == 0) return 0;
  // With S = 100 and D = 200, position 32768 (pixel 1) gives (6553600 - 3276800) / 400 = 8192, a
  // quarter of a source pixel. Position 0 gives -8192, which the clamp turns into 0.
  const int64_t num = wrapAdd(wrapMul(2 * int64_t(S), position), (int64_t(S) - D) * 32768);
  const int64_t den = 2 * int64_t(D);
  if (den == -1 && num == INT64_MIN) return 0;
  return std::max<int32_t>(0, int32_t(num / den));
}

}  // namespace

extern "C" {

// The null kernel makes expand2 answer TAV_QJX_E_STATE until init succeeds. srcWidth and srcHeight
// are not set here and must be filled in by the caller.
tav_qjx_Status tav_qjx_construct_ImageSizeExpander(tav_qjx_ImageSizeExpander *e,
                                                   tav_qjx_Environment *env) {
  e->format = TAV_QJX_NONE;
  e->mode = 0;
  e->expand = nullptr;
  e->rotation = 0;
  e->dither = 0;
  e->env = env;
  e->alignWidth = 0;
  e->alignHeight = 0;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_destruct_ImageSizeExpander(tav_qjx_ImageSizeExpander *e) {
  (void)e;
  // The expander allocates nothing, and env stays with the caller.
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_ImageSizeExpander_init(tav_qjx_ImageSizeExpander *e, uint32_t format,
                                              int32_t algorithm, int32_t mode) {
  e->format = format;
  e->mode = mode;
  // Cleared first, so an unsupported format leaves no kernel of an earlier init behind.
  e->expand = nullptr;
  KernelPair k;
  if (format == 0) {
    k = {tav_qjx_ImageSizeExpander_expandRgb565, tav_qjx_ImageSizeExpander_expandRgb565_Bilinear};
  } else if (format == 1 && e->dither > 0) {
    // Tested ahead of the general 3-byte case so that dithering wins. The choice is fixed here: a
    // later change of e->dither takes effect at the next init.
    k = {tav_qjx_ImageSizeExpander_expandUint888WithDither,
         tav_qjx_ImageSizeExpander_expandUint888_BilinearWithDither};
  } else if (is3Byte(format)) {
    k = {tav_qjx_ImageSizeExpander_expandUint888, tav_qjx_ImageSizeExpander_expandUint888_Bilinear};
  } else if (format >= 3 && format <= 14) {
    k = {tav_qjx_ImageSizeExpander_expandUint8888,
         tav_qjx_ImageSizeExpander_expandUint8888_Bilinear};
  } else if (format >= 15 && format <= 22) {
    k = {tav_qjx_ImageSizeExpander_expandYuv422Interleaved,
         tav_qjx_ImageSizeExpander_expandYuv422Interleaved_Bilinear};
  } else if (format == 23) {
    k = {tav_qjx_ImageSizeExpander_expandYuv422Planar,
         tav_qjx_ImageSizeExpander_expandYuv422Planar_Bilinear};
  } else if (format == 24 || format == 27) {
    // Both formats share one kernel, which passes src->format on to its Dest and Planes helpers.
    k = {tav_qjx_ImageSizeExpander_expandYuv422Semiplanar,
         tav_qjx_ImageSizeExpander_expandYuv422Semiplanar_Bilinear};
  } else if (format == 25) {
    k = {tav_qjx_ImageSizeExpander_expandYuv420Planar,
         tav_qjx_ImageSizeExpander_expandYuv420Planar_Bilinear};
  } else if (format == 26 || format == 28) {
    k = {tav_qjx_ImageSizeExpander_expandYuv420Semiplanar,
         tav_qjx_ImageSizeExpander_expandYuv420Semiplanar_Bilinear};
  } else {
    return TAV_QJX_E_UNSUPPORTED;
  }
  e->expand = algorithm == 1 ? k.bilinear : k.nearest;
  return TAV_QJX_OK;
}

// Widens a rectangle that is below the minimum extent. The minimum of 2 belongs to a physical axis
// of the destination, so at odd rotations it moves to the other logical axis: mode 1 with rotation
// 1 turns {5, 7, 9, 8} into {5, 7, 9, 9}. Empty and inverted rectangles grow too.
tav_qjx_Status tav_qjx_ImageSizeExpander_adjustDrawRect(int32_t rect[4], const tav_qjx_Image *dst,
                                                        uint32_t rotation, int32_t mode) {
  const bool odd = (rotation & 1) != 0;
  int32_t minW = 1, minH = 1;
  if (mode == 1 || mode == 3) (odd ? minH : minW) = 2;
  if (mode == 2 || mode == 4) (odd ? minW : minH) = 2;
  const int32_t logicalW = odd ? dst->height : dst->width;
  const int32_t logicalH = odd ? dst->width : dst->height;
  // The far edge stops at the frame, so a rectangle starting in the last column stays one wide,
  // and one starting beyond the frame stays empty. The 64-bit arithmetic keeps extreme coordinates
  // from overflowing.
  if (int64_t(rect[2]) - rect[0] < minW) rect[2] = int32_t(std::min<int64_t>(int64_t(rect[0]) + minW, logicalW));
  if (int64_t(rect[3]) - rect[1] < minH) rect[3] = int32_t(std::min<int64_t>(int64_t(rect[1]) + minH, logicalH));
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_ImageSizeExpander_expand2(tav_qjx_ImageSizeExpander *e, tav_qjx_Image *dst,
                                                 const tav_qjx_Image *src, const int32_t rect[4],
                                                 int32_t scaleX, int32_t scaleY, int64_t offsetX,
                                                 int64_t offsetY, uint32_t stepMode) {
  const uint32_t rotation = e->rotation;
  if (rotation > 3) return TAV_QJX_E_ARG;
  if (e->expand == nullptr) return TAV_QJX_E_STATE;
  if (dst == nullptr || src == nullptr || rect == nullptr) return TAV_QJX_E_ARG;
  // The kernel addresses both images with the layout it was chosen for.
  const uint32_t srcFormatWanted = isDitherKernel(e->expand) ? 1u : e->format;
  // A dithering kernel reads format 1 and writes format 0; the others use one layout on both
  // sides.
  const uint32_t dstFormatWanted = isDitherKernel(e->expand) ? 0u : e->format;
  if (!sameLayout(srcFormatWanted, src->format) || !sameLayout(dstFormatWanted, dst->format))
    return TAV_QJX_E_ARG;
  // Sharing a layout is not enough for the interleaved formats: the kernel writes the destination
  // using src->format, so the two must be equal.
  if (e->format >= 15 && e->format <= 22 && dst->format != src->format) return TAV_QJX_E_ARG;
  if (!hasPlanes(dst) || !hasPlanes(src)) return TAV_QJX_E_ARG;
  if (scaleX <= 0 || scaleY <= 0) return TAV_QJX_E_ARG;

  const bool odd = (rotation & 1) != 0;
  // The kernels work along the source's axes. At odd rotations source x runs along destination y
  // and takes its scale; the offsets are already in the logical frame and are not swapped.
  const int32_t sx = odd ? scaleY : scaleX;
  const int32_t sy = odd ? scaleX : scaleY;

  // Landing area of the scaled source.
  const int32_t left = int32_t(std::max<int64_t>(offsetX >> 15, 0));
  const int32_t top = int32_t(std::max<int64_t>(offsetY >> 15, 0));
  // The near edges round down and the far edges round up, so partly covered pixels are included.
  // Width 100 at scale 49152 (1.5) with offset 16384 ends at 150.5 and gives 151.
  const int32_t right = int32_t(wrapAdd(int64_t(src->width) * sx + 32767, offsetX) >> 15);
  const int32_t bottom = int32_t(wrapAdd(int64_t(src->height) * sy + 32767, offsetY) >> 15);

  int32_t r[4];
  clipToLanding(r, rect, dst, rotation, left, top, right, bottom);
  // Must follow the clipping, which can itself cut the rectangle below the minimum.
  tav_qjx_ImageSizeExpander_adjustDrawRect(r, dst, rotation, e->mode);
  // An empty area is an error here, whereas the reducer reports success for it.
  if (r[2] <= r[0] || r[3] <= r[1]) return TAV_QJX_E_ARG;

  // The kernels clamp their source positions to srcWidth x srcHeight, which
  // must therefore lie inside the source image.
  const int32_t sw = std::min(e->srcWidth, src->width);
  const int32_t sh = std::min(e->srcHeight, src->height);
  // A size of 0 would make the kernels' last column or row -1, below the lower clamp bound of 0.
  if (sw < 1 || sh < 1) return TAV_QJX_E_ARG;
  // The align sizes set where sampling starts in the centre-aligned mapping, while the scales set
  // the step from pixel to pixel. The struct lives only for the duration of the call.
  const tav_qjx_ExpandTransform t = {sx, sy, sw, sh, e->alignWidth > 0 ? e->alignWidth : sw,
                                     e->alignHeight > 0 ? e->alignHeight : sh};
  return e->expand(dst, src, r, &t, rotation, offsetX, offsetY, stepMode);
}

tav_qjx_Status tav_qjx_ImageSizeExpander_expand(tav_qjx_ImageSizeExpander *e, tav_qjx_Image *dst,
                                                const tav_qjx_Image *src, const int32_t rect[4],
                                                int32_t scale, int64_t offsetX, int64_t offsetY,
                                                uint32_t stepMode) {
  // With equal scales the swap at odd rotations changes nothing.
  return tav_qjx_ImageSizeExpander_expand2(e, dst, src, rect, scale, scale, offsetX, offsetY,
                                           stepMode);
}

tav_qjx_Status tav_qjx_ImageSizeExpander_calcSrcXBeg(int32_t *out, int64_t position,
                                                     int32_t srcWidth, int32_t srcHeight,
                                                     int32_t dstWidth, int32_t dstHeight,
                                                     uint32_t rotation) {
  (void)srcHeight;
  // On this error *out is left unwritten.
  if (rotation > 3) return TAV_QJX_E_ARG;
  *out = centreAligned(position, srcWidth, (rotation & 1) ? dstHeight : dstWidth);
  return TAV_QJX_OK;
}

// The added row lets a bilinear kernel take (value >> 15) - 1 as its upper row and value >> 15 as
// its lower one, keeping the fraction even above the first row centre. With srcHeight 100, a
// destination extent of 200 and position 0, the result is -8192 + 32768 = 24576: both rows clamp
// to 0.
tav_qjx_Status tav_qjx_ImageSizeExpander_calcSrcYBeg(int32_t *out, int64_t position,
                                                     int32_t srcWidth, int32_t srcHeight,
                                                     int32_t dstWidth, int32_t dstHeight,
                                                     uint32_t rotation) {
  (void)srcWidth;
  if (rotation > 3) return TAV_QJX_E_ARG;
  const int32_t D = (rotation & 1) ? dstWidth : dstHeight;
  // Guards the division below; this case returns 0 without the row bias.
  if (D == 0) {
    *out = 0;
    return TAV_QJX_OK;
  }
  const int64_t num = wrapAdd(wrapMul(2 * int64_t(srcHeight), position),
                              (int64_t(srcHeight) - D) * 32768);
  // The row bias can carry the last rows of a 65536-row source past 32 bits:
  // such positions stay at the largest one.
  const int64_t biased = wrapAdd(num / (2 * int64_t(D)), 32768);
  *out = int32_t(std::clamp<int64_t>(biased, 0, INT32_MAX));
  return TAV_QJX_OK;
}

}  // extern "C"
