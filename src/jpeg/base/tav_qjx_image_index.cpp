// Channel-order lookups and clears of the per-format image helpers.
#include "jpeg/base/tav_qjx_image_helpers.h"
#include "jpeg/base/tav_qjx_util.h"

namespace {

// Byte positions of the components inside one pixel group, used as indices from the group's first
// byte. Three-component rows set d to 0, and nobody reads it.
struct Order4 {
  uint8_t a, b, c, d;
};

// Y0, Y1, U, V of codes 15-22.
const Order4 kYuv422[8] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
                           {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}};
// Y, U, V of codes 29-34.
const Order4 kYuv444[6] = {{0, 1, 2, 0}, {0, 2, 1, 0}, {1, 0, 2, 0},
                           {1, 2, 0, 0}, {2, 0, 1, 0}, {2, 1, 0, 0}};
// B, G, R, A of codes 3-14.
const Order4 kUint8888[12] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {2, 0, 1, 3},
                              {1, 2, 0, 3}, {2, 1, 0, 3}, {1, 2, 3, 0}, {1, 3, 2, 0},
                              {2, 1, 3, 0}, {3, 1, 2, 0}, {2, 3, 1, 0}, {3, 2, 1, 0}};

// Writes the pattern of n bytes count times per row, over every row.
void fillRows(uint8_t *plane, uint32_t pitch, int32_t rows, const uint8_t *pattern, uint32_t n,
              uint32_t count) {
  // Only n * count bytes of a row are written, so padding up to the pitch keeps its contents. A
  // height of zero or below writes nothing.
  for (int32_t y = 0; y < rows; y++) {
    // The row index is widened to size_t before the product, so the offset is not limited to 32
    // bits.
    uint8_t *p = plane + size_t(y) * pitch;
    for (uint32_t i = 0; i < count; i++, p += n)
      for (uint32_t k = 0; k < n; k++) p[k] = pattern[k];
  }
}

// Shared by the 4:2:2 and 4:2:0 clears, which differ only in the number of chroma rows they pass.
tav_qjx_Status semiplanarClear(tav_qjx_Image *im, uint8_t y, uint8_t u, uint8_t v,
                               int32_t chromaRows) {
  const uint32_t w = uint32_t(im->width);
  for (int32_t r = 0; r < im->height; r++)
    tav_qjx_custom_memset(im->plane0 + size_t(r) * im->pitch0, y, w);
  const uint8_t uv[2] = {u, v};
  // An odd width still gets a chroma pair for its last column: width 5 gives 3 pairs, so 6 bytes
  // per row, one more than the luma row, and pitch1 has to hold them.
  fillRows(im->plane1, im->pitch1, chromaRows, uv, 2, (w + 1) / 2);
  return TAV_QJX_OK;
}

}  // namespace

extern "C" {

uint32_t tav_qjx_ImageYuv422Interleaved_getYuvIndex(uint32_t *y0, uint32_t *y1, uint32_t *u,
                                                    uint32_t *v, uint32_t format) {
  // The range test comes before the subtraction because the unsigned difference is used directly
  // as a table index. Code 17 picks row 2, {0, 1, 2, 3}: both lumas first, then U and V.
  if (format < 15 || format > 22) return 0;
  const Order4 &o = kYuv422[format - 15];
  *y0 = o.a;
  *y1 = o.b;
  *u = o.c;
  *v = o.d;
  return 1;
}

uint32_t tav_qjx_ImageYuv444Interleaved_getYuvIndex(uint32_t *y, uint32_t *u, uint32_t *v,
                                                    uint32_t format) {
  if (format < 29 || format > 34) return 0;
  // Code 31 picks row 2, {1, 0, 2, 0}: Y at byte 1, U at byte 0, V at byte 2.
  const Order4 &o = kYuv444[format - 29];
  *y = o.a;
  *u = o.b;
  *v = o.c;
  return 1;
}

tav_qjx_Status tav_qjx_ImageUint8888_getUint8888Index(uint32_t *b, uint32_t *g, uint32_t *r,
                                                      uint32_t *a, uint32_t format) {
  if (format < 3 || format > 14) return TAV_QJX_E_UNSUPPORTED;
  // Code 9 picks row 6, {1, 2, 3, 0}: alpha leads and B, G, R follow at bytes 1 to 3.
  const Order4 &o = kUint8888[format - 3];
  *b = o.a;
  *g = o.b;
  *r = o.c;
  *a = o.d;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_ImageRgb888_getRgbIndex(const tav_qjx_Image *image, uint32_t *r, uint32_t *g,
                                               uint32_t *b) {
  *r = *g = *b = 0;
  if (image->format == TAV_QJX_RGB888) {
    *r = 0, *g = 1, *b = 2;
  } else if (image->format == TAV_QJX_BGR888) {
    *r = 2, *g = 1, *b = 0;
  } else {
    return TAV_QJX_E_UNSUPPORTED;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_ImageRgb888_clear(tav_qjx_Image *image, uint8_t r, uint8_t g, uint8_t b) {
  uint32_t ir, ig, ib;
  // The lookup writes its outputs for any format, so the indices into px are always defined.
  tav_qjx_ImageRgb888_getRgbIndex(image, &ir, &ig, &ib);
  uint8_t px[3] = {0, 0, 0};
  px[ir] = r;
  px[ig] = g;
  px[ib] = b;
  fillRows(image->plane0, image->pitch0, image->height, px, 3, uint32_t(image->width));
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_ImageUint8888_clear(tav_qjx_Image *image, uint8_t b, uint8_t g, uint8_t r,
                                           uint8_t a) {
  // These defaults matter: the lookup leaves its outputs untouched for an unknown code, and the
  // fill then uses B, G, R, A order.
  uint32_t ib = 0, ig = 1, ir = 2, ia = 3;
  tav_qjx_ImageUint8888_getUint8888Index(&ib, &ig, &ir, &ia, image->format);
  uint8_t px[4];
  px[ib] = b;
  px[ig] = g;
  px[ir] = r;
  px[ia] = a;
  fillRows(image->plane0, image->pitch0, image->height, px, 4, uint32_t(image->width));
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_ImageYuv422Interleaved_clear_sub(tav_qjx_Image *image, uint8_t c0,
                                                        uint8_t c1, uint8_t c2, uint8_t c3) {
  // The bytes go out in memory order without consulting the format, so the caller must have
  // arranged them already.
  const uint8_t px[4] = {c0, c1, c2, c3};
  // Each four-byte group covers two pixels, and an odd width rounds up: width 5 writes 3 groups,
  // 12 bytes.
  fillRows(image->plane0, image->pitch0, image->height, px, 4, (uint32_t(image->width) + 1) / 2);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_ImageYuv444Interleaved_clear_sub(tav_qjx_Image *image, uint8_t c0,
                                                        uint8_t c1, uint8_t c2) {
  const uint8_t px[3] = {c0, c1, c2};
  fillRows(image->plane0, image->pitch0, image->height, px, 3, uint32_t(image->width));
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_ImageYuv422Semiplanar_clear(tav_qjx_Image *image, uint8_t y, uint8_t u,
                                                   uint8_t v) {
  return semiplanarClear(image, y, u, v, image->height);
}

tav_qjx_Status tav_qjx_ImageYuv420Semiplanar_clear(tav_qjx_Image *image, uint8_t y, uint8_t u,
                                                   uint8_t v) {
  // Chroma rows are halved and rounded up, so a height of 5 clears 3 of them.
  return semiplanarClear(image, y, u, v, (image->height + 1) / 2);
}

}  // extern "C"
