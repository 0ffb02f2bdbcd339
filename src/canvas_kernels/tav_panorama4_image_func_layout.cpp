// Cell layout, pixel addresses, clearing and copying cells into images, for
// every format family: one template over the family, with the differences
// spelled out per family where they lie.
//
// Views of cells over images may start at an odd column or row (an output
// image whose origin is odd). Chroma shared by a pixel pair or a 2x2 block is
// then written only for pairs and blocks that begin inside the valid
// rectangle: a pair that begins one column left of it would lie two bytes
// before the image's chroma plane, a block that begins one row above it a
// chroma row above the plane. Canvas cells begin at (0, 0) and are unaffected.
#include "canvas_kernels/tav_panorama4_image_func_internal.h"
#include "foundation/tav_memory.h"
#include "image/tav_image_color.h"

namespace {

// First column of the valid rectangle at which a chroma pair or block may begin.
inline int32_t firstPair(int32_t x0) { return (x0 + 1) & ~1; }

template <tav_P4Family F>
struct Fam {
  static constexpr bool semi = F == TAV_P4FAM_YUV422_SEMIPLANAR || F == TAV_P4FAM_YUV420_SEMIPLANAR;
  static constexpr bool planar = F == TAV_P4FAM_YUV420_PLANAR || F == TAV_P4FAM_YUV422_PLANAR;
  static constexpr bool v420 = F == TAV_P4FAM_YUV420_SEMIPLANAR || F == TAV_P4FAM_YUV420_PLANAR;
  // Bytes per pixel of plane 0 for the packed families (the 4:2:2 groups aside).
  static constexpr int32_t bpp = F == TAV_P4FAM_UINT8888 ? 4 : F == TAV_P4FAM_YUV444_INTERLEAVED ? 3 : 1;

  static uint32_t getPixelLayout(uint32_t* units, uint32_t ch[3]) {
    *units = 1;
    if (semi) {
      ch[0] = 1;
      ch[1] = 2;
    } else if (planar) {
      ch[0] = ch[1] = ch[2] = 1;
    } else {
      ch[0] = F == TAV_P4FAM_UINT8888 ? 4 : 3;
    }
    return 0;
  }

  static uint32_t getCellLayout(uint32_t* total, uint32_t bytes[3], uint32_t pitch[3], int32_t n) {
    const uint32_t un = (uint32_t)n, m = (uint32_t)((n + 1) >> 1);
    uint32_t b[3] = {0, 0, 0}, p[3] = {0, 0, 0}, t = 0;
    switch (F) {
      case TAV_P4FAM_YUV422_SEMIPLANAR:
        b[0] = un * un, b[1] = 2 * un * m, p[0] = p[1] = un, t = b[0] + b[1];
        break;
      case TAV_P4FAM_YUV420_SEMIPLANAR:
        // The total is twice what the planes use; every 4:2:0 cell block has it.
        b[0] = un * un, b[1] = un * m, p[0] = p[1] = un, t = 3 * un * un;
        break;
      case TAV_P4FAM_YUV420_PLANAR:
        b[0] = un * un, b[1] = b[2] = m * m, p[0] = un, p[1] = p[2] = m, t = 3 * un * un;
        break;
      case TAV_P4FAM_UINT8888:
        b[0] = t = 4 * un * un, p[0] = 4 * un;
        break;
      case TAV_P4FAM_YUV444_INTERLEAVED:
        b[0] = t = 3 * un * un, p[0] = 3 * un;
        break;
      case TAV_P4FAM_YUV422_INTERLEAVED:
        b[0] = t = un * un + 2 * un * m, p[0] = 2 * un;
        break;
      case TAV_P4FAM_YUV422_PLANAR:
        b[0] = un * un, b[1] = b[2] = un * m, p[0] = un, p[1] = p[2] = m, t = b[0] + b[1] + b[2];
        break;
    }
    *total = t;
    for (int i = 0; i < 3; i++) bytes[i] = b[i], pitch[i] = p[i];
    return 0;
  }

  // Offsets in 32-bit signed arithmetic (x and y may be negative).
  static uint32_t getPixelAddress(uint8_t* planes[3], const tav_Image* im, int32_t x, int32_t y) {
    const int32_t cy = v420 ? y >> 1 : y;
    if (F == TAV_P4FAM_YUV422_INTERLEAVED) {
      planes[0] = im->plane0 + tav_p4_add(tav_p4_mul(y, im->pitch0), tav_p4_mul(4, x >> 1));
      return 0;
    }
    planes[0] = im->plane0 + tav_p4_add(tav_p4_mul(y, im->pitch0), tav_p4_mul(bpp, x));
    if (semi) planes[1] = im->plane1 + tav_p4_add(tav_p4_mul(cy, im->pitch1), x & ~1);
    if (planar) {
      planes[1] = im->plane1 + tav_p4_add(tav_p4_mul(cy, im->pitch1), x >> 1);
      planes[2] = im->plane2 + tav_p4_add(tav_p4_mul(cy, im->pitch2), x >> 1);
    }
    return 0;
  }

  static uint32_t clearCell(tav_Panorama4ImageCell* c, int32_t format) {
    const int32_t x0 = c->validRect[0], y0 = c->validRect[1], x1 = c->validRect[2], y1 = c->validRect[3];
    if (y0 >= y1 || x0 >= x1) return 0;
    const int32_t w = x1 - x0, xs = firstPair(x0);
    if (F == TAV_P4FAM_UINT8888 || F == TAV_P4FAM_YUV444_INTERLEAVED) {
      uint8_t px[4] = {0, 0, 0, 0};
      if (F == TAV_P4FAM_UINT8888) {
        int32_t b = 0, g = 1, r = 2, a = 3;
        tav_ImageUint8888_getUint8888Index(&b, &g, &r, &a, (uint32_t)format);
        px[a] = 255;
      } else if (format == TAV_FMT_YUV444_YUV) {
        px[1] = px[2] = 128;
      }
      for (int32_t y = y0; y < y1; y++) {
        uint8_t* row = c->planes[0] + y * c->pitches[0] + bpp * x0;
        for (int32_t i = 0; i < w; i++)
          for (int32_t k = 0; k < bpp; k++) row[bpp * i + k] = px[k];
      }
      return 0;
    }
    if (F == TAV_P4FAM_YUV422_INTERLEAVED) {
      int32_t iy0 = 0, iy1 = 2, iu = 1, iv = 3;
      tav_ImageYuv422Interleaved_getYuvIndex(&iy0, &iy1, &iu, &iv, (uint32_t)format);
      uint8_t g[4];
      g[iy0] = g[iy1] = 0;
      g[iu] = g[iv] = 128;
      if (x1 <= xs) return 0;
      for (int32_t y = y0; y < y1; y++) {
        uint8_t* row = c->planes[0] + y * c->pitches[0] + 2 * xs;
        for (int32_t k = 0; k < (x1 - xs) >> 1; k++) tav_custom_memcpy(row + 4 * k, g, 4);
      }
      return 0;
    }
    for (int32_t y = y0; y < y1; y++) tav_custom_memset(c->planes[0] + y * c->pitches[0] + x0, 0, (uint32_t)w);
    if (x1 <= xs) return 0;
    const int32_t ys = v420 ? firstPair(y0) : y0;
    for (int32_t y = ys; y < y1; y++) {
      const int32_t cy = v420 ? y >> 1 : y;
      if (semi) {
        if (v420 && ((y - ys) & 1)) continue;
        const int32_t count = v420 ? (x1 - xs) & ~1 : x1 - xs;
        tav_custom_memset(c->planes[1] + cy * c->pitches[1] + xs, 128, (uint32_t)count);
      } else {
        for (int p = 1; p <= 2; p++)
          tav_custom_memset(c->planes[p] + cy * c->pitches[p] + (xs >> 1), 128, (uint32_t)((x1 - xs) >> 1));
      }
    }
    return 0;
  }

  // Packed pixels (or 4:2:2 groups) of one destination row: pixel/group k
  // from source k * step; the 4:2:2 groups cover 2w bytes.
  static void copyPackedRow(uint8_t* d, const uint8_t* s, int32_t w, int32_t step) {
    if (F == TAV_P4FAM_YUV422_INTERLEAVED) {
      if (step == 1) {
        tav_custom_memcpy(d, s, (uint32_t)(2 * w));
        return;
      }
      int32_t k = 0;
      for (; k < w >> 1; k++) tav_custom_memcpy(d + 4 * k, s + 4 * k * step, 4);
      if (w & 1) tav_custom_memcpy(d + 4 * k, s + 4 * k * step, 2);
      return;
    }
    if (step == 1) {
      tav_custom_memcpy(d, s, (uint32_t)(bpp * w));
      return;
    }
    for (int32_t k = 0; k < w; k++)
      for (int32_t b = 0; b < bpp; b++) d[bpp * k + b] = s[bpp * k * step + b];
  }

  // Pairs (semi-planar, 2 bytes) or samples (planar, 1 byte): unit k from source unit k * step.
  static void copyUnits(uint8_t* d, const uint8_t* s, int32_t units, int32_t unitBytes, int32_t step) {
    if (step == 1) {
      tav_custom_memcpy(d, s, (uint32_t)(units * unitBytes));
      return;
    }
    for (int32_t k = 0; k < units; k++)
      for (int32_t b = 0; b < unitBytes; b++) d[unitBytes * k + b] = s[unitBytes * k * step + b];
  }

  static uint8_t* dstByte(tav_Image* im, int p, int32_t byteX, int32_t y) {
    uint8_t* base = p == 0 ? im->plane0 : p == 1 ? im->plane1 : im->plane2;
    const int32_t pitch = p == 0 ? im->pitch0 : p == 1 ? im->pitch1 : im->pitch2;
    return base + y * pitch + byteX;
  }

  // Destination byte offset of pixel x in plane 0.
  static int32_t plane0Byte(int32_t x) { return F == TAV_P4FAM_YUV422_INTERLEAVED ? 4 * (x >> 1) : bpp * x; }

  static void copyPlane0(tav_Image* dst, const int32_t* r, const tav_Panorama4ImageCell* c, int32_t sx, int32_t sy,
                         int32_t step) {
    const int32_t w = r[2] - r[0];
    for (int32_t y = r[1], j = 0; y < r[3]; y++, j++)
      copyPackedRow(dstByte(dst, 0, plane0Byte(r[0]), y),
                    c->planes[0] + (sy + step * j) * c->pitches[0] + plane0Byte(sx), w, step);
  }

  static uint32_t copyCellToImage(tav_Image* dst, const int32_t rect[4], const tav_Panorama4ImageCell* c,
                                  int32_t step) {
    const int32_t x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3], w = x1 - x0;
    if (y0 >= y1) return 0;
    copyPlane0(dst, rect, c, 0, 0, step);
    if (semi) {
      for (int32_t y = y0, r = 0; y < y1; y += v420 ? 2 : 1, r++) {
        const uint8_t* s = c->planes[1] + r * step * c->pitches[1];
        uint8_t* d = dstByte(dst, 1, x0 & ~1, v420 ? y >> 1 : y);
        if (!v420 && step == 1)
          tav_custom_memcpy(d, s, (uint32_t)w);
        else
          copyUnits(d, s, w >> 1, 2, step);
      }
    } else if (planar) {
      for (int32_t y = y0, r = 0; y < y1; y += v420 ? 2 : 1, r++)
        for (int p = 1; p <= 2; p++)
          copyUnits(dstByte(dst, p, x0 >> 1, v420 ? y >> 1 : y), c->planes[p] + r * step * c->pitches[p], w >> 1, 1,
                    step);
    }
    return 0;
  }

  static uint32_t copyCellToImageQ15(tav_Image* dst, const int32_t rect[4], const tav_Panorama4ImageCell* c,
                                     const int32_t start[2], int32_t stepQ15) {
    if (stepQ15 & 0x7fff) return TAV_E_UNSUPPORTED;
    const int32_t step = stepQ15 >> 15, sx = start[0], sy = start[1];
    const int32_t x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    if (y0 >= y1) return 0;
    if (F == TAV_P4FAM_YUV422_INTERLEAVED) return copyQ15Groups(dst, rect, c, sx, sy, step);
    copyPlane0(dst, rect, c, sx, sy, step);
    if (semi) {
      const int32_t units = v420 ? (x1 >> 1) - (x0 >> 1) : ((x1 & ~1) - (x0 & ~1)) >> 1;
      const int32_t yStart = v420 ? y0 & ~1 : y0;
      for (int32_t y = yStart, r = 0; y < y1; y += v420 ? 2 : 1, r++) {
        const int32_t srow = (v420 ? sy >> 1 : sy) + r * step;
        copyUnits(dstByte(dst, 1, x0 & ~1, v420 ? y >> 1 : y), c->planes[1] + srow * c->pitches[1] + (sx & ~1),
                  units, 2, step);
      }
    } else if (planar) {
      const int32_t units = v420 ? (x1 >> 1) - (x0 >> 1) : ((x1 & ~1) - (x0 & ~1)) >> 1;
      const int32_t yEnd = v420 ? y1 & ~1 : y1;
      for (int32_t y = v420 ? y0 & ~1 : y0, r = 0; y < yEnd; y += v420 ? 2 : 1, r++) {
        const int32_t srow = (v420 ? sy >> 1 : sy) + r * step;
        for (int p = 1; p <= 2; p++)
          copyUnits(dstByte(dst, p, x0 >> 1, v420 ? y >> 1 : y), c->planes[p] + srow * c->pitches[p] + (sx >> 1),
                    units, 1, step);
      }
    }
    return 0;
  }

  // 4:2:2 interleaved read-out from source group sx >> 1 of row sy: a pixel
  // gets its own Y byte, an even pixel also its group's U and V. From an odd
  // x0 the first group gets only the Y1 of pixel x0 and every even pixel after
  // it takes Y0, U and V from the group after the odd pixel's source group.
  static uint32_t copyQ15Groups(tav_Image* dst, const int32_t* r, const tav_Panorama4ImageCell* c, int32_t sx,
                                int32_t sy, int32_t step) {
    int32_t iy0 = 0, iy1 = 2, iu = 1, iv = 3;
    tav_ImageYuv422Interleaved_getYuvIndex(&iy0, &iy1, &iu, &iv, dst->format);
    const int32_t x0 = r[0], odd = x0 & 1;
    for (int32_t y = r[1], j = 0; y < r[3]; y++, j++) {
      uint8_t* d = dstByte(dst, 0, 4 * (x0 >> 1), y);
      const uint8_t* s = c->planes[0] + (sy + step * j) * c->pitches[0] + 4 * (sx >> 1);
      for (int32_t x = x0; x < r[2]; x++) {
        const int32_t k = (x >> 1) - (x0 >> 1);
        uint8_t* dg = d + 4 * k;
        if (x & 1) {
          dg[iy1] = s[4 * k * step + iy1];
        } else {
          const uint8_t* sg = odd ? s + 4 * ((k - 1) * step + 1) : s + 4 * k * step;
          dg[iy0] = sg[iy0];
          dg[iu] = sg[iu];
          dg[iv] = sg[iv];
        }
      }
    }
    return 0;
  }

  static void install(Panorama4ImageFuncTable* t) {
    t->getPixelLayout = getPixelLayout;
    t->getCellLayout = getCellLayout;
    t->getPixelAddress = getPixelAddress;
    t->clearCell = clearCell;
    t->copyCellToImage = copyCellToImage;
    t->copyCellToImageQ15 = copyCellToImageQ15;
  }
};

}  // namespace

void tav_p4_installLayoutSlots(Panorama4ImageFuncTable* table, tav_P4Family family) {
  switch (family) {
    case TAV_P4FAM_YUV422_SEMIPLANAR: Fam<TAV_P4FAM_YUV422_SEMIPLANAR>::install(table); break;
    case TAV_P4FAM_YUV420_SEMIPLANAR: Fam<TAV_P4FAM_YUV420_SEMIPLANAR>::install(table); break;
    case TAV_P4FAM_YUV420_PLANAR: Fam<TAV_P4FAM_YUV420_PLANAR>::install(table); break;
    case TAV_P4FAM_UINT8888: Fam<TAV_P4FAM_UINT8888>::install(table); break;
    case TAV_P4FAM_YUV444_INTERLEAVED: Fam<TAV_P4FAM_YUV444_INTERLEAVED>::install(table); break;
    case TAV_P4FAM_YUV422_INTERLEAVED: Fam<TAV_P4FAM_YUV422_INTERLEAVED>::install(table); break;
    case TAV_P4FAM_YUV422_PLANAR: Fam<TAV_P4FAM_YUV422_PLANAR>::install(table); break;
  }
}
