// Green extraction with shrinking from Bayer mosaics. A pixel at absolute
// column X and row Y is green when X + Y + gf is even (gf = 1 for RGGB and
// BGGR), so the rectangle may start at any column and row.
#include "image/tav_image_layout.h"
#include "image/tav_image_rows.h"
#include "image/tav_image_shrink.h"
#include "image/tav_image_shrink_common.h"

namespace {

enum Mode { BAYER8, UNPACKED, PACKED };

inline uint32_t greenFlag(uint32_t code) {
  const uint32_t p = (code - 36) % 4;
  return (p == 0 || p == 3) ? 1u : 0u;
}

inline bool isGreen(int64_t X, int64_t Y, uint32_t gf) { return ((X + Y + gf) & 1) == 0; }

// Walks the output samples; v(X, Y) reads the raw sample at absolute
// coordinates. srcWidth bounds the factor-1 neighbour reads.
// Output columns from x0 on are computed here; the callers hand the columns
// before x0 to the row kernels.
template <typename V>
void shrinkGreen(tav_Image* dst, int32_t w, int32_t h, int64_t left, int64_t top, uint32_t f, uint32_t gf,
                 uint32_t s, Mode mode, int64_t srcWidth, V v, int32_t x0 = 0) {
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = dst->plane0 + (int64_t)y * dst->pitch0;
    const int64_t Y0 = top + (int64_t)f * y;
    for (int32_t x = x0; x < w; ++x) {
      const int64_t X0 = left + (int64_t)f * x;
      const bool cg = isGreen(X0, Y0, gf);
      uint64_t r;
      switch (f) {
        case 1: {
          int64_t G;
          if (mode == PACKED) {
            G = cg ? X0 : X0 + 1;  // a non-green pixel takes its right neighbour
            if (G >= srcWidth) G = X0 >= 1 ? X0 - 1 : X0;
          } else {
            const int64_t pair = left + 2 * (int64_t)(x >> 1);
            G = pair + ((pair + Y0 + gf) & 1);
            if (G >= srcWidth) G = G >= 2 ? G - 2 : pair;
          }
          r = v(G, Y0) >> s;
          break;
        }
        case 2: {
          const uint64_t a = v(X0 + ((X0 + Y0 + gf) & 1), Y0);
          const uint64_t b = v(X0 + ((X0 + Y0 + 1 + gf) & 1), Y0 + 1);
          r = ((a + b) >> 1) >> s;
          break;
        }
        case 3: {
          uint64_t sum;
          if (cg)
            sum = v(X0, Y0) + v(X0 + 2, Y0) + v(X0, Y0 + 2) + v(X0 + 2, Y0 + 2);
          else
            sum = v(X0 + 1, Y0) + v(X0, Y0 + 1) + v(X0 + 2, Y0 + 1) + v(X0 + 1, Y0 + 2);
          r = (sum >> 2) >> s;
          break;
        }
        case 4: {
          const int64_t c = cg ? 0 : 1;
          const uint64_t sum = v(X0 + c, Y0) + v(X0 + c + 2, Y0) + v(X0 + c, Y0 + 2) + v(X0 + c + 2, Y0 + 2);
          r = (sum >> 2) >> s;
          break;
        }
        default: {
          if (f == 5 && mode == BAYER8) {
            uint64_t sum;
            if (isGreen(X0 + 1, Y0 + 1, gf))
              sum = v(X0 + 1, Y0 + 1) + v(X0 + 3, Y0 + 1) + v(X0 + 1, Y0 + 3) + v(X0 + 3, Y0 + 3);
            else
              sum = v(X0, Y0 + 1) + v(X0 + 2, Y0 + 1) + v(X0 + 2, Y0 + 3) + v(X0 + 4, Y0 + 3);
            r = sum >> 2;
            break;
          }
          uint64_t sum = 0, count = 0;
          for (int64_t j = 0; j < f; ++j)
            for (int64_t i = (X0 + Y0 + j + gf) & 1; i < f; i += 2) sum += v(X0 + i, Y0 + j), ++count;
          r = (mode == UNPACKED ? (sum >> s) : sum) / count;
          break;
        }
      }
      out[x] = (uint8_t)r;
    }
  }
}

struct Bytes {
  const uint8_t* plane;
  int64_t pitch;
  uint64_t operator()(int64_t X, int64_t Y) const { return plane[Y * pitch + X]; }
};
struct Words {
  const uint8_t* plane;
  int64_t pitch;
  uint64_t operator()(int64_t X, int64_t Y) const {
    uint16_t w;
    __builtin_memcpy(&w, plane + Y * pitch + 2 * X, 2);
    return w;
  }
};
struct Packed {  // upper eight bits of a 10-bit sample, four samples per 5 bytes
  const uint8_t* plane;
  int64_t pitch;
  uint64_t operator()(int64_t X, int64_t Y) const { return plane[Y * pitch + X + (X >> 2)]; }
};

// Factors 1, 2 and 4 of the 8-bit and unpacked members run through the row
// kernels; returns the first output column left to the per-sample walk.
int32_t greenRows(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f, uint32_t gf, int bytes,
                  uint32_t s, int32_t w, int32_t h) {
  if (f != 1 && f != 2 && f != 4) return 0;
  // At f = 1 the last pair of an odd width may lie at the row's end.
  const int32_t wv = f == 1 ? (w & ~1) : w;
  for (int32_t y = 0; y < h; ++y) {
    const int64_t Y0 = rect[1] + (int64_t)f * y;
    const int ph0 = (int)((rect[0] + Y0 + gf) & 1);
    const uint8_t* r0 = tav_image_row(src, 0, Y0) + (int64_t)rect[0] * bytes;
    const uint8_t* rk = f == 1 ? r0 : tav_image_row(src, 0, Y0 + (f == 2 ? 1 : 2)) + (int64_t)rect[0] * bytes;
    TAV_ROW_SHRINK(tav_row_shrinkGreen)(r0, rk, dst->plane0 + (int64_t)y * dst->pitch0, wv, (int)f, ph0, bytes,
                                        (int)s);
  }
  return wv;
}

uint32_t unpackedMember(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f, uint32_t lo,
                        uint32_t s) {
  if (!src || src->format < lo || src->format > lo + 3 || !tav_shrink_checkSource(dst, src, rect))
    return TAV_E_INVALID_ARG;
  return tav_ImageBayerUnpacked_shrinkGreenToUint8(dst, src, rect, f, greenFlag(src->format), s);
}

}  // namespace

extern "C" {

uint32_t tav_ImageBayerUnpacked_shrinkGreenToUint8(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                   uint32_t f, uint32_t gf, uint32_t s) {
  if (!tav_shrink_checkSource(dst, src, rect)) return TAV_E_INVALID_ARG;
  int32_t w, h;
  uint32_t st = tav_shrink_setupDest(dst, rect, f, &w, &h);
  if (st != TAV_OK) return st;
  gf &= 1, s &= 15;
  const int32_t x0 = greenRows(dst, src, rect, f, gf, 2, s, w, h);
  shrinkGreen(dst, w, h, rect[0], rect[1], f, gf, s, UNPACKED, src->width, Words{src->plane0, src->pitch0}, x0);
  return TAV_OK;
}

uint32_t tav_ImageBayer8_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f) {
  if (!tav_shrink_checkSource(dst, src, rect)) return TAV_E_INVALID_ARG;
  int32_t w, h;
  uint32_t st = tav_shrink_setupDest(dst, rect, f, &w, &h);
  if (st != TAV_OK) return st;
  if (!tav_Image_isBayer8(src->format)) return TAV_E_INVALID_ARG;
  const uint32_t gf = greenFlag(src->format);
  const int32_t x0 = greenRows(dst, src, rect, f, gf, 1, 0, w, h);
  shrinkGreen(dst, w, h, rect[0], rect[1], f, gf, 0, BAYER8, src->width, Bytes{src->plane0, src->pitch0}, x0);
  return TAV_OK;
}

uint32_t tav_ImageBayer10Unpacked_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                 uint32_t f) {
  return unpackedMember(dst, src, rect, f, 40, 2);
}
uint32_t tav_ImageBayer12Unpacked_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                 uint32_t f) {
  return unpackedMember(dst, src, rect, f, 48, 4);
}
uint32_t tav_ImageBayer16_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f) {
  return unpackedMember(dst, src, rect, f, 52, 8);
}

void tav_ImageBayer10M8L2Packed_shrinkGreenBy2(tav_Image* dst, const uint8_t* plane, int32_t pitch, int32_t left,
                                               int32_t top, uint32_t gf) {
  if (!dst || !dst->plane0 || !plane) return;
  shrinkGreen(dst, dst->width, dst->height, left, top, 2, gf & 1, 0, PACKED, INT64_MAX, Packed{plane, pitch});
}

void tav_ImageBayer10M8L2Packed_shrinkGreenBy3(tav_Image* dst, const uint8_t* plane, int32_t pitch, int32_t left,
                                               int32_t top, uint32_t gf) {
  if (!dst || !dst->plane0 || !plane) return;
  shrinkGreen(dst, dst->width, dst->height, left, top, 3, gf & 1, 0, PACKED, INT64_MAX, Packed{plane, pitch});
}

uint32_t tav_ImageBayer10M8L2Packed_toYUint8Shrink(tav_Image* dst, const tav_Image* src, const int32_t* rect,
                                                   uint32_t f) {
  if (!tav_shrink_checkSource(dst, src, rect)) return TAV_E_INVALID_ARG;
  int32_t w, h;
  uint32_t st = tav_shrink_setupDest(dst, rect, f, &w, &h);
  if (st != TAV_OK) return st;
  if (!tav_Image_isBayer10M8L2Packed(src->format)) return TAV_E_INVALID_ARG;
  const uint32_t gf = greenFlag(src->format);
  if (f == 2) {
    tav_ImageBayer10M8L2Packed_shrinkGreenBy2(dst, src->plane0, src->pitch0, rect[0], rect[1], gf);
  } else if (f == 3) {
    tav_ImageBayer10M8L2Packed_shrinkGreenBy3(dst, src->plane0, src->pitch0, rect[0], rect[1], gf);
  } else {
    shrinkGreen(dst, w, h, rect[0], rect[1], f, gf, 0, PACKED, src->width, Packed{src->plane0, src->pitch0});
  }
  return TAV_OK;
}

}  // extern "C"
