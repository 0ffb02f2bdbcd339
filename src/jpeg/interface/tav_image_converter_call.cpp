// The one-shot conversion and resize calls: images over the caller's memory,
// rectangle views into them, and one pass of the converter or the expander.
#include "jpeg/interface/tav_image_converter_call.h"

#include <initializer_list>

#include "jpeg/base/tav_qjx_format.h"
#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/convert/tav_qjx_image_converter.h"
#include "jpeg/resize/tav_qjx_image_size_expander.h"

namespace {

// Both calls follow one path: check the arguments, wrap the caller's pixels in image objects, set
// up a converter or an expander, run it once over the whole destination, then tear everything
// down. Conversion adds a second layer, views cut to the two rectangles, so the converter works
// only inside them. Once objects exist, a failure is carried in the status and skips the remaining
// work, so success and failure share one teardown. Scales are Q15 numbers, 32768 meaning 1:1.
constexpr int32_t kMaxResizeSide = 65535;

// The upper bound makes the later casts of the sides to int32_t lossless, and the lower bound
// keeps zero out of the divisions that compute the scales.
bool validImage(const RawImage *r) {
  return r != nullptr && r->width >= 1 && r->height >= 1 && r->width <= INT32_MAX && r->height <= INT32_MAX;
}

// The rectangle within an image of w x h, all zero meaning all of it. A
// rectangle reaching outside the image or enclosing nothing is refused: the
// view would address memory before or after the caller's planes, and an
// empty one leaves nothing to scale by.
bool resolveRect(const int32_t *r, int32_t w, int32_t h, tav_qjx_Rect *out) {
  if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0) {
    *out = tav_qjx_Rect{0, 0, w, h};
    return true;
  }
  // Enforces 0 <= left < right <= w, and the same for top and bottom against h. With w = 100, left
  // 90 and right 100 pass, while right 101 is refused.
  if (r[0] < 0 || r[0] >= r[2] || r[2] > w || r[1] < 0 || r[1] >= r[3] || r[3] > h) return false;
  *out = tav_qjx_Rect{r[0], r[1], r[2], r[3]};
  return true;
}

uint8_t *advance(uint8_t *plane, int32_t width, int32_t left, int32_t top, uint32_t format, uint32_t kind) {
  // An absent plane has to stay null; adding an offset would turn it into an address that looks
  // usable.
  if (plane == nullptr) return nullptr;
  return plane + tav_qjx_Image_getSize(width, top, format, kind) + tav_qjx_Image_getSize(left, 1, format, kind);
}

// A view of rectangle r of image: r's size, the image's format and pitches,
// the planes advanced to r's top-left corner. It never owns memory.
tav_qjx_Status initSubImage(tav_qjx_Image *view, const tav_qjx_Image *image, const tav_qjx_Rect &r) {
  const uint32_t f = image->format;
  const int32_t w = image->width, vw = r.x1 - r.x0, vh = r.y1 - r.y0;
  if (tav_qjx_Image_isYuvPlanar(f)) {
    // The third plane is advanced by the U size as well, so both chroma planes move by the same
    // number of bytes.
    tav_qjx_PlanesPlanar d{advance(image->plane0, w, r.x0, r.y0, f, TAV_QJX_SIZE_Y_BYTES),
                           advance(image->plane1, w, r.x0, r.y0, f, TAV_QJX_SIZE_U_BYTES),
                           advance(image->plane2, w, r.x0, r.y0, f, TAV_QJX_SIZE_U_BYTES),
                           image->pitch0,
                           image->pitch1,
                           image->pitch2};
    return tav_qjx_Image_initWithPitch(view, vw, vh, &d, f);
  }
  // Whichever of U and V comes first, they share one interleaved plane, so a single offset with
  // the combined UV size covers both orders.
  if (tav_qjx_Image_isYuvSemiplanar(f) || tav_qjx_Image_isYvuSemiplanar(f)) {
    tav_qjx_PlanesSemiplanar d{advance(image->plane0, w, r.x0, r.y0, f, TAV_QJX_SIZE_Y_BYTES),
                               advance(image->plane1, w, r.x0, r.y0, f, TAV_QJX_SIZE_UV_BYTES), image->pitch0,
                               image->pitch1};
    return tav_qjx_Image_initWithPitch(view, vw, vh, &d, f);
  }
  // Packed rows are stepped by the pitch. The product is taken in size_t so that a large pitch
  // times a large top is not confined to int range.
  tav_qjx_PlanesPacked d{image->plane0 + size_t(image->pitch0) * size_t(r.y0) +
                             tav_qjx_Image_getSize(r.x0, 1, f, TAV_QJX_SIZE_TOTAL),
                         image->pitch0};
  return tav_qjx_Image_initWithPitch(view, vw, vh, &d, f);
}

void release(tav_qjx_Image *image) { tav_qjx_Image_init(image, 0, 0, nullptr, TAV_QJX_NONE); }

// Returns a / b in Q15, rounded to nearest by adding half the divisor: 100 over 300 gives (3276800
// + 150) / 300 = 10923. The product needs 64 bits, since a = 65536 already reaches 2^31. b must be
// at least 1.
int32_t scaleOf(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * 32768 + b / 2) / b);
}

}  // namespace

extern "C" {

tav_qjx_Status tavrel_ImageConverter_convert(const RawImage *dst, const RawImage *src, const char *dstFormat,
                                             const char *srcFormat, const int32_t *dstRect, const int32_t *srcRect,
                                             int32_t degrees, int32_t dither, int32_t interpolation,
                                             const uint32_t *palette) {
  if (!validImage(dst) || !validImage(src) || dstFormat == nullptr || srcFormat == nullptr || dstRect == nullptr ||
      srcRect == nullptr)
    return TAV_QJX_E_ARG;
  const uint32_t df = tav_qjx_IF_getImageFormat(dstFormat), sf = tav_qjx_IF_getImageFormat(srcFormat);
  if (df == TAV_QJX_NONE || sf == TAV_QJX_NONE) return TAV_QJX_E_ARG;
  tav_qjx_Rect dr, sr;
  if (!resolveRect(dstRect, int32_t(dst->width), int32_t(dst->height), &dr) ||
      !resolveRect(srcRect, int32_t(src->width), int32_t(src->height), &sr))
    return TAV_QJX_E_ARG;

  tav_qjx_Image whole[2], view[2];  // destination, source
  for (int i = 0; i < 2; ++i) {
    tav_qjx_construct_Image(&whole[i], nullptr);
    tav_qjx_construct_Image(&view[i], nullptr);
  }
  tav_qjx_Status st = tav_qjx_IF_initImage(&whole[0], dst, df);
  if (st == 0) st = tav_qjx_IF_initImage(&whole[1], src, sf);
  // The views take format, pitches and plane addresses from the whole images, so those have to be
  // initialised first.
  if (st == 0) st = initSubImage(&view[0], &whole[0], dr);
  if (st == 0) st = initSubImage(&view[1], &whole[1], sr);
  tav_qjx_ImageConverter conv;
  tav_qjx_construct_ImageConverter(&conv, nullptr);
  if (st == 0) st = tav_qjx_ImageConverter_init(&conv, df, sf, degrees, dither, interpolation, palette);
  if (st == 0) {
    // The converter is given the size of the source view, not of the whole image, to match the
    // pixels it will be handed.
    conv.srcWidth = view[1].width;
    conv.srcHeight = view[1].height;
    int32_t sx, sy;
    // An odd number of quarter turns swaps the axes, so destination width is measured against
    // source height. A 400 x 300 source turned into 150 x 200 gives 16384, one half, on both axes.
    if (conv.rotation & 1) {
      sx = scaleOf(view[0].width, view[1].height);
      sy = scaleOf(view[0].height, view[1].width);
      // The two odd rotations trade places before the call. A half turn never gets here, because
      // its low bit is 0.
      conv.rotation = conv.rotation == 1 ? 3 : (conv.rotation == 3 ? 1 : conv.rotation);
    } else {
      sx = scaleOf(view[0].width, view[1].width);
      sy = scaleOf(view[0].height, view[1].height);
    }
    // The rectangle is relative to the destination view and so starts at 0, 0; where dstRect lies
    // is already part of the view's plane addresses.
    const int32_t rect[4] = {0, 0, view[0].width, view[0].height};
    st = tav_qjx_ImageConverter_convert(&conv, &view[0], &view[1], rect, sx, sy, 0, 0);
  }
  tav_qjx_destruct_ImageConverter(&conv);
  for (int i = 0; i < 2; ++i) {
    release(&view[i]);
    release(&whole[i]);
  }
  return st == 0 ? TAV_QJX_OK : TAV_QJX_E_FAIL;
}

tav_qjx_Status tavrel_Resizer_resize(const RawImage *dst, const RawImage *src, const char *format) {
  if (!validImage(dst) || !validImage(src) || format == nullptr) return TAV_QJX_E_ARG;
  // Q15 row and column positions of sides past 65535 leave 32 bits.
  for (const RawImage *r : {dst, src})
    if (r->width > kMaxResizeSide || r->height > kMaxResizeSide) return TAV_QJX_E_ARG;
  const uint32_t f = tav_qjx_IF_getImageFormat(format);
  if (f == TAV_QJX_NONE) return TAV_QJX_E_ARG;
  tav_qjx_Image d, s;
  tav_qjx_construct_Image(&d, nullptr);
  tav_qjx_construct_Image(&s, nullptr);
  tav_qjx_ImageSizeExpander e;
  tav_qjx_construct_ImageSizeExpander(&e, nullptr);
  tav_qjx_Status st = tav_qjx_IF_initImage(&d, dst, f);
  if (st == 0) st = tav_qjx_IF_initImage(&s, src, f);
  if (st == 0) st = tav_qjx_ImageSizeExpander_init(&e, f, 1, 0);
  if (st == 0) {
    e.srcWidth = s.width;
    e.srcHeight = s.height;
    // The ratio is truncated, not rounded: 100 over 300 gives 10922 here, where scaleOf gives
    // 10923.
    const double fx = double(dst->width) / double(src->width) * 32768.0;
    const double fy = double(dst->height) / double(src->height) * 32768.0;
    // A ratio whose Q15 form has no 32-bit value cannot be drawn.
    if (fx >= 2147483648.0 || fy >= 2147483648.0) st = TAV_QJX_E_ARG;
    // Converting a double outside the int32_t range is undefined behaviour, so such a value is
    // replaced by 0 before the cast.
    const auto sx = static_cast<int32_t>(fx < 2147483648.0 ? fx : 0);
    const auto sy = static_cast<int32_t>(fy < 2147483648.0 ? fy : 0);
    const int32_t rect[4] = {0, 0, d.width, d.height};
    if (st == 0) st = tav_qjx_ImageSizeExpander_expand2(&e, &d, &s, rect, sx, sy, 0, 0, 0);
  }
  tav_qjx_destruct_ImageSizeExpander(&e);
  release(&d);
  release(&s);
  return st == 0 ? TAV_QJX_OK : TAV_QJX_E_FAIL;
}

}  // extern "C"
