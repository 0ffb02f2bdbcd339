// Conversion interface: family entries and their dispatchers.
#include "image/tav_image_conv.h"

#include "image/tav_image_bayer.h"
#include "image/tav_image_rgb2x.h"
#include "image/tav_image_yuv2rgb.h"

namespace {

// Routes a conversion request to the routine for its pair of source and destination formats. An
// entry builds a rectangle over the whole source or passes on the caller's, and its dispatcher
// then calls front, which rejects bad arguments and handles equal formats by copying. What remains
// is chosen by the source's format code alone, and a pair with no routine ends in
// TAV_E_UNSUPPORTED. The rectangle reaches just those routines that take one; the others receive
// only the two images. No state is kept between calls.
inline bool in(uint32_t f, uint32_t lo, uint32_t hi) { return f >= lo && f <= hi; }

// A source of the destination's own format: copy the rectangle in place.
uint32_t sameFormatCopy(tav_Image* dst, const tav_Image* src, const int32_t* rect) {
  // Left and top double as the destination position, so pixels keep their coordinates: {8, 4, 16,
  // 12} lands at column 8, row 4 of dst. The destination must therefore reach at least to the
  // rectangle's right and bottom edges, or the copy returns TAV_E_INVALID_ARG.
  return tav_Image_partialCopy(dst, src, rect[0], rect[1], rect);
}

// Shared front of every dispatcher: family check, then the same-format copy.
// Returns true when the dispatcher is done (with *status set).
bool front(tav_Image* dst, const tav_Image* src, int32_t* rect, bool inFamily, uint32_t* status) {
  // Callers pass inFamily as "dst && ...", so a null dst arrives here as false instead of being
  // read. A null rect is refused even where the chosen conversion would not use it.
  if (!dst || !src || !rect || !inFamily) {
    *status = TAV_E_INVALID_ARG;
    return true;
  }
  // The exact codes are compared, not the families: two four-byte formats with different channel
  // orders do not count as equal and go on to the dispatcher's own choice.
  if (src->format == dst->format) {
    *status = sameFormatCopy(dst, src, rect);
    return true;
  }
  // status stays unset on this path, so callers may read it only after a true result.
  return false;
}

typedef uint32_t (*RectConv)(tav_Image*, const tav_Image*, int32_t*);
// The two signatures let dispatchHalf serve six targets, each supplying its own pair of routines.
typedef uint32_t (*WholeConv)(tav_Image*, const tav_Image*);

// Targets 23..28: RGB888 sources through the rectangle form, four-byte
// sources whole.
uint32_t dispatchHalf(tav_Image* dst, const tav_Image* src, int32_t* rect, uint32_t target, RectConv fromRgb,
                      WholeConv fromUint8888) {
  uint32_t st;
  if (front(dst, src, rect, dst && dst->format == target, &st)) return st;
  if (src->format == TAV_FMT_RGB888) return fromRgb(dst, src, rect);
  // rect is dropped here: a four-byte source is converted without regard to the requested
  // rectangle.
  if (tav_Image_isUint8888(src->format)) return fromUint8888(dst, src);
  return TAV_E_UNSUPPORTED;
}

}  // namespace

extern "C" {

uint32_t tav_Image_conv_dispatchToRgb565(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  uint32_t st;
  if (front(dst, src, rect, dst && dst->format == TAV_FMT_RGB565, &st)) return st;
  // RGB888 is the one source whose conversion to RGB565 honours rect; four-byte sources below
  // ignore it.
  if (src->format == TAV_FMT_RGB888) return tav_ImageRgb888_toRgb565_withRect(dst, src, rect);
  if (tav_Image_isUint8888(src->format)) return tav_ImageUint8888_toRgb565(dst, src);
  return TAV_E_UNSUPPORTED;
}

uint32_t tav_Image_conv_dispatchToRgb888(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  uint32_t st;
  if (front(dst, src, rect, dst && dst->format == TAV_FMT_RGB888, &st)) return st;
  const uint32_t f = src->format;
  // The range tests pick whole families whose routines take any member code; the switch then
  // handles single codes. The ranges and the cases do not overlap, so their order does not affect
  // the result.
  if (in(f, 3, 14)) return tav_ImageUint8888_toRgb888(dst, src);
  if (in(f, 15, 22)) return tav_ImageYuv422Interleaved_toRgb888(dst, src);
  if (in(f, 36, 39)) return tav_ImageBayer8_toRgb888(dst, src);
  if (in(f, 52, 55)) return tav_ImageBayer16_toRgb888(dst, src);
  switch (f) {
    case 0: return tav_ImageRgb565_toRgb888(dst, src);
    case 23: return tav_ImageYuv422Planar_toRgb888(dst, src);
    case 24: return tav_ImageYuv422Semiplanar_toRgb888(dst, src);
    // The three 4:2:0 layouts (25, 26 and 28) are the conversions to RGB888 that receive rect;
    // their 4:2:2 counterparts do not.
    case 25: return tav_ImageYuv420Planar_toRgb888_withRect(dst, src, rect);
    case 26: return tav_ImageYuv420Semiplanar_toRgb888_withRect(dst, src, rect);
    case 27: return tav_ImageYvu422Semiplanar_toRgb888(dst, src);
    case 28: return tav_ImageYvu420Semiplanar_toRgb888_withRect(dst, src, rect);
    case 29: return tav_ImageYuv444Interleaved_toRgb888(dst, src);
    // Codes without a route end here, for example 35, the planar 4:4:4 format.
    default: return TAV_E_UNSUPPORTED;
  }
}

uint32_t tav_Image_conv_dispatchToUint8888(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  uint32_t st;
  if (front(dst, src, rect, dst && tav_Image_isUint8888(dst->format), &st)) return st;
  const uint32_t f = src->format;
  if (in(f, 15, 22)) return tav_ImageYuv422Interleaved_toUint8888(dst, src);
  switch (f) {
    case 0: return tav_ImageRgb565_toUint8888(dst, src);
    // Only this conversion receives rect. The 4:2:0 sources below do not, unlike in the RGB888
    // dispatcher.
    case 1: return tav_ImageRgb888_toUint8888_withRect(dst, src, rect);
    case 23: return tav_ImageYuv422Planar_toUint8888(dst, src);
    case 24: return tav_ImageYuv422Semiplanar_toUint8888(dst, src);
    case 25: return tav_ImageYuv420Planar_toUint8888(dst, src);
    case 26: return tav_ImageYuv420Semiplanar_toUint8888(dst, src);
    case 27: return tav_ImageYvu422Semiplanar_toUint8888(dst, src);
    case 28: return tav_ImageYvu420Semiplanar_toUint8888(dst, src);
    // A four-byte source in another channel order also ends here, because front copies only when
    // both codes are the same.
    default: return TAV_E_UNSUPPORTED;
  }
}

uint32_t tav_Image_conv_dispatchToYuv422Interleaved(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  uint32_t st;
  if (front(dst, src, rect, dst && tav_Image_isYuv422Interleaved(dst->format), &st)) return st;
  // Only the RGB888 route receives the caller's rectangle; the two routes below pass null in its
  // place.
  if (src->format == TAV_FMT_RGB888) return tav_ImageRgb888_toYuv422Interleaved_withRect(dst, src, rect);
  if (src->format == TAV_FMT_RGB565) return tav_ImageRgb565_toYuv422Interleaved(dst, src, nullptr);
  if (tav_Image_isUint8888(src->format)) return tav_ImageUint8888_toYuv422Interleaved(dst, src, nullptr);
  return TAV_E_UNSUPPORTED;
}

uint32_t tav_Image_conv_dispatchToYuv422Planar(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return dispatchHalf(dst, src, rect, 23, tav_ImageRgb888_toYuv422Planar_withRect, tav_ImageUint8888_toYuv422Planar);
}
uint32_t tav_Image_conv_dispatchToYuv422Semiplanar(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return dispatchHalf(dst, src, rect, 24, tav_ImageRgb888_toYuv422Semiplanar_withRect,
                      tav_ImageUint8888_toYuv422Semiplanar);
}
uint32_t tav_Image_conv_dispatchToYuv420Planar(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return dispatchHalf(dst, src, rect, 25, tav_ImageRgb888_toYuv420Planar_withRect, tav_ImageUint8888_toYuv420Planar);
}
uint32_t tav_Image_conv_dispatchToYuv420Semiplanar(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return dispatchHalf(dst, src, rect, 26, tav_ImageRgb888_toYuv420Semiplanar_withRect,
                      tav_ImageUint8888_toYuv420Semiplanar);
}
uint32_t tav_Image_conv_dispatchToYvu422Semiplanar(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return dispatchHalf(dst, src, rect, 27, tav_ImageRgb888_toYvu422Semiplanar_withRect,
                      tav_ImageUint8888_toYvu422Semiplanar);
}
uint32_t tav_Image_conv_dispatchToYvu420Semiplanar(tav_Image* dst, const tav_Image* src, int32_t* rect) {
  return dispatchHalf(dst, src, rect, 28, tav_ImageRgb888_toYvu420Semiplanar_withRect,
                      tav_ImageUint8888_toYvu420Semiplanar);
}

// Generates the whole-image and rectangle entries of one family. The family name is pasted into
// the dispatcher's name, so the two must match exactly. The whole-image form tests src itself
// because it reads the size before any dispatcher runs; a null dst is left for front to reject.
#define TAV_ENTRY(family)                                                                      \
  uint32_t tav_Image_conv_to##family(tav_Image* dst, const tav_Image* src) {                   \
    if (!src) return TAV_E_INVALID_ARG;                                                        \
    int32_t rect[4] = {0, 0, src->width, src->height};                                         \
    return tav_Image_conv_dispatchTo##family(dst, src, rect);                                  \
  }                                                                                            \
  uint32_t tav_Image_conv_to##family##_withRect(tav_Image* dst, const tav_Image* src, int32_t* rect) { \
    return tav_Image_conv_dispatchTo##family(dst, src, rect);                                  \
  }
// Defines tav_Image_conv_toRgb565 and tav_Image_conv_toRgb565_withRect, both ending in
// tav_Image_conv_dispatchToRgb565.
TAV_ENTRY(Rgb565)
TAV_ENTRY(Rgb888)
TAV_ENTRY(Uint8888)
TAV_ENTRY(Yuv422Interleaved)
TAV_ENTRY(Yuv422Planar)
TAV_ENTRY(Yuv422Semiplanar)
TAV_ENTRY(Yuv420Planar)
TAV_ENTRY(Yuv420Semiplanar)
TAV_ENTRY(Yvu422Semiplanar)
TAV_ENTRY(Yvu420Semiplanar)
#undef TAV_ENTRY

uint32_t tav_Image_conv_toBayer8(tav_Image* dst, const tav_Image* src) {
  if (!src) return TAV_E_INVALID_ARG;
  // There is no rectangle entry for Bayer targets, so this rectangle serves only the same-format
  // copy in front.
  int32_t rect[4] = {0, 0, src->width, src->height};
  uint32_t st;
  if (front(dst, src, rect, dst && tav_Image_isBayer8(dst->format), &st)) return st;
  if (src->format == TAV_FMT_RGB888) return tav_ImageRgb888_toBayer8(dst, src);
  return TAV_E_UNSUPPORTED;
}

uint32_t tav_Image_conv_toBayer16(tav_Image* dst, const tav_Image* src) {
  if (!src) return TAV_E_INVALID_ARG;
  int32_t rect[4] = {0, 0, src->width, src->height};
  uint32_t st;
  if (front(dst, src, rect, dst && tav_Image_isBayerUnpacked(dst->format), &st)) return st;
  if (src->format == TAV_FMT_RGB888) return tav_ImageRgb888_toBayer16(dst, src);
  return TAV_E_UNSUPPORTED;
}

uint32_t tav_Image_conv_toUint8(tav_Image* dst, const tav_Image* src) {
  if (!src) return TAV_E_INVALID_ARG;
  int32_t rect[4] = {0, 0, src->width, src->height};
  uint32_t st;
  if (front(dst, src, rect, dst && dst->format == TAV_FMT_UINT8, &st)) return st;
  // No source is converted to this format: front has already copied a TAV_FMT_UINT8 source, and
  // every other one is refused.
  return TAV_E_UNSUPPORTED;
}

}  // extern "C"
