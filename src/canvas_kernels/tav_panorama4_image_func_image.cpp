// Line drawing, subsampling, scrolling and shrinking to YUV 4:4:4 for every
// format family: one template over the family; each family differs only in
// where the three channel bytes of a pixel lie and in how its chroma planes
// are subsampled.
#include "canvas_kernels/tav_panorama4_image_func_image.h"

#include "foundation/tav_status.h"
#include "image/tav_image_color.h"

namespace {

// Byte positions inside a packed pixel or 4:2:2 group, from the image's format.
struct Order {
  // Offsets from the start of the packed pixel or group; channels indexes them by channel number,
  // and for 4:2:2 luma by the low bit of x.
  int32_t i[4];  // Uint8888: B, G, R, A; Yuv422Interleaved: Y0, Y1, U, V
};

// Holds no state: every member is static and F is fixed at compile time. The family tests are
// plain ifs, not if constexpr, so each branch must compile for every family even where it can
// never run.
template <tav_P4Family F>
struct Fam {
  static constexpr bool semi = F == TAV_P4FAM_YUV422_SEMIPLANAR || F == TAV_P4FAM_YUV420_SEMIPLANAR;
  static constexpr bool planar = F == TAV_P4FAM_YUV420_PLANAR || F == TAV_P4FAM_YUV422_PLANAR;
  static constexpr bool v420 = F == TAV_P4FAM_YUV420_SEMIPLANAR || F == TAV_P4FAM_YUV420_PLANAR;

  static Order orderOf(uint32_t format) {
    // The identity order stands for families without a lookup. Yuv444Interleaved depends on it in
    // shrinkToYuv444, where it maps channels 0, 1 and 2 to bytes 0, 1 and 2.
    Order o = {{0, 1, 2, 3}};
    if (F == TAV_P4FAM_UINT8888) tav_ImageUint8888_getUint8888Index(&o.i[0], &o.i[1], &o.i[2], &o.i[3], format);
    if (F == TAV_P4FAM_YUV422_INTERLEAVED)
      tav_ImageYuv422Interleaved_getYuvIndex(&o.i[0], &o.i[1], &o.i[2], &o.i[3], format);
    return o;
  }

  // The bytes that hold channels 0, 1 and 2 of pixel (x, y), x, y >= 0.
  static void channels(const tav_Image* im, const Order& o, int32_t x, int32_t y, uint8_t* c[3]) {
    // The row number is widened before the multiplication, so the offset is computed at pointer
    // width.
    uint8_t* row = im->plane0 + (intptr_t)y * im->pitch0;
    if (F == TAV_P4FAM_YUV444_INTERLEAVED) {
      uint8_t* p = row + 3 * (intptr_t)x;
      c[0] = p, c[1] = p + 1, c[2] = p + 2;
    } else if (F == TAV_P4FAM_UINT8888) {
      uint8_t* p = row + 4 * (intptr_t)x;
      c[0] = p + o.i[0], c[1] = p + o.i[1], c[2] = p + o.i[2];
    } else if (F == TAV_P4FAM_YUV422_INTERLEAVED) {
      // Two pixels share a four-byte group: x = 5 lies in group 2, at byte 8, and takes the second
      // luma byte. Writing its chroma therefore also recolours pixel 4.
      uint8_t* p = row + 4 * (intptr_t)(x >> 1);
      c[0] = p + o.i[x & 1], c[1] = p + o.i[2], c[2] = p + o.i[3];
    } else {
      // For pixel (5, 3) in 4:2:0 the chroma row is 1; the semi-planar pair starts at byte 4 and
      // the planar samples are at index 2. Semi-planar channels 1 and 2 follow the stored byte
      // order, whichever of the two chroma components comes first.
      const intptr_t cy = v420 ? y >> 1 : y;
      c[0] = row + x;
      if (semi) {
        c[1] = im->plane1 + cy * im->pitch1 + (x & ~1);
        c[2] = c[1] + 1;
      } else {
        c[1] = im->plane1 + cy * im->pitch1 + (x >> 1);
        c[2] = im->plane2 + cy * im->pitch2 + (x >> 1);
      }
    }
  }

  // Bresenham from (x0, y0) towards (x1, y1), the end point excluded; only
  // pixels inside the image are written.
  static uint32_t drawLine(tav_Image* im, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c0, uint8_t c1,
                           uint8_t c2) {
    const Order o = orderOf(im->format);
    // 64 bits hold the difference of any two 32-bit coordinates, and later let x and y step beyond
    // the 32-bit range without wrapping.
    const int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
    const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    const int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    // An exact diagonal counts as running along y. The longer side gives the number of steps, so
    // equal end points draw nothing, and a long line costs its full length even where it lies
    // outside the image.
    const bool alongX = ax > ay;
    const int64_t major = alongX ? ax : ay, minor = alongX ? ay : ax;
    int64_t x = x0, y = y0, err = 0;
    for (int64_t k = 0; k < major; ++k) {
      // The minor step is taken before the pixel is written, and only once err exceeds major, so
      // err stays between 0 and major afterwards. From (0, 0) to (4, 2), err runs 2, 4, 6 (reduced
      // to 2), 4, which gives (0, 0), (1, 0), (2, 1), (3, 1).
      err += minor;
      if (err > major) {
        if (alongX)
          y += sy;
        else
          x += sx;
        err -= major;
      }
      // Tested in 64 bits, so the casts below are exact and channels gets the non-negative
      // coordinates it needs.
      if (x >= 0 && x < im->width && y >= 0 && y < im->height) {
        uint8_t* c[3];
        channels(im, o, (int32_t)x, (int32_t)y, c);
        *c[0] = c0, *c[1] = c1, *c[2] = c2;
        // c[0] points at the blue byte; adding the distance between the two offsets reaches alpha,
        // which is made opaque.
        if (F == TAV_P4FAM_UINT8888) c[0][o.i[3] - o.i[0]] = 255;
      }
      if (alongX)
        x += sx;
      else
        y += sy;
    }
    return 0;
  }

  // The destination's size drives the loops and nothing is checked against the source, which must
  // reach s times as far in both directions. For packed pixels, (x, y) is a copy of source pixel
  // (x * s, y * s).
  static uint32_t subsampleImage(tav_Image* dst, const tav_Image* src, int32_t s) {
    const int32_t w = dst->width, h = dst->height;
    // Rounded up, so an odd width still gets its last chroma sample: width 5 has 3 pairs.
    const int32_t pairs = (w + 1) >> 1;
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* d = dst->plane0 + (intptr_t)y * dst->pitch0;
      const uint8_t* r = src->plane0 + (intptr_t)y * s * src->pitch0;
      if (F == TAV_P4FAM_YUV444_INTERLEAVED || F == TAV_P4FAM_UINT8888) {
        const int32_t bpp = F == TAV_P4FAM_UINT8888 ? 4 : 3;
        for (int32_t x = 0; x < w; ++x)
          for (int32_t b = 0; b < bpp; ++b) d[bpp * x + b] = r[(intptr_t)bpp * x * s + b];
        continue;
      }
      // Whole groups are copied, so luma stays with its own chroma: with s = 2, destination pixels
      // 2 and 3 come from source pixels 4 and 5. An odd width still writes the full last group, so
      // the row needs room for it.
      if (F == TAV_P4FAM_YUV422_INTERLEAVED) {
        for (int32_t k = 0; k < pairs; ++k)
          for (int32_t b = 0; b < 4; ++b) d[4 * k + b] = r[(intptr_t)4 * k * s + b];
        continue;
      }
      // Luma: the sample itself, or for 4:2:0 semi-planar and s >= 2 the
      // rounded mean of four samples half a step apart.
      if (F == TAV_P4FAM_YUV420_SEMIPLANAR && s >= 2) {
        // For s = 2 the four samples form a 2x2 block; for s = 4 they lie two apart. The source
        // must therefore also have the column and row hs beyond the last sampled ones.
        const intptr_t hs = s >> 1;
        const uint8_t* r2 = r + hs * src->pitch0;
        for (int32_t x = 0; x < w; ++x) {
          const intptr_t sx = (intptr_t)x * s;
          d[x] = (uint8_t)((r[sx] + r[sx + hs] + r2[sx] + r2[sx + hs] + 2) >> 2);
        }
      } else {
        for (int32_t x = 0; x < w; ++x) d[x] = r[(intptr_t)x * s];
      }
      // Chroma rows: every row (4:2:2), the even rows (4:2:0 semi-planar), or
      // row y >> 1 from every row with the odd row's value standing (4:2:0 planar).
      if (F == TAV_P4FAM_YUV420_SEMIPLANAR && (y & 1)) continue;
      const intptr_t dcy = v420 ? y >> 1 : y;
      // In 4:2:0 planar with s = 2, destination rows 2 and 3 both write chroma row 1, first from
      // source row 2 and then from row 3, which stays. Semi-planar writes row 1 once, from source
      // row 2.
      const intptr_t scy = F == TAV_P4FAM_YUV420_SEMIPLANAR ? dcy * s
                           : F == TAV_P4FAM_YUV420_PLANAR   ? ((intptr_t)y * s) >> 1
                                                            : (intptr_t)y * s;
      if (semi) {
        uint8_t* dc = dst->plane1 + dcy * dst->pitch1;
        const uint8_t* sc = src->plane1 + scy * src->pitch1;
        // Chroma is picked, not averaged, even where the luma above was. The offset 2 * k * s is
        // even, so both bytes come from the same pair.
        for (int32_t k = 0; k < pairs; ++k) {
          dc[2 * k] = sc[(intptr_t)2 * k * s];
          dc[2 * k + 1] = sc[(intptr_t)2 * k * s + 1];
        }
      } else {
        uint8_t* du = dst->plane1 + dcy * dst->pitch1;
        uint8_t* dv = dst->plane2 + dcy * dst->pitch2;
        const uint8_t* su = src->plane1 + scy * src->pitch1;
        const uint8_t* sv = src->plane2 + scy * src->pitch2;
        for (int32_t k = 0; k < pairs; ++k) {
          du[k] = su[(intptr_t)k * s];
          dv[k] = sv[(intptr_t)k * s];
        }
      }
    }
    return 0;
  }

  // Each destination pixel is the rounded mean of an s by s source block; the source must cover s
  // times the destination's size.
  static uint32_t shrinkToYuv444(tav_Image* dst, const tav_Image* src, int32_t s) {
    if (dst->format != TAV_FMT_YUV444_YUV) return TAV_E_UNSUPPORTED;
    const Order o = orderOf(src->format);
    const int64_t area = (int64_t)s * s;
    // The reciprocal of the block area in Q22, which replaces a division for each channel: s = 2
    // gives 0x100000. Since sum is at most 255 * area, sum * f stays below 2^30 and fits 32 bits.
    // An s of 0 or less, or above 2048, gives 0 and so zero means.
    const uint32_t f = s > 0 && area <= 0x400000 ? (uint32_t)(0x400000 / area) : 0u;
    for (int32_t Y = 0; Y < dst->height; ++Y) {
      uint8_t* d = dst->plane0 + (intptr_t)Y * dst->pitch0;
      for (int32_t X = 0; X < dst->width; ++X, d += 3) {
        uint32_t sum[3] = {0, 0, 0};
        if (s > 0 && (F == TAV_P4FAM_UINT8888 || F == TAV_P4FAM_YUV444_INTERLEAVED)) {
          // Packed pixels: byte sums of each block row, then the channels by position.
          constexpr int32_t bpp = F == TAV_P4FAM_UINT8888 ? 4 : 3;
          // Sums are kept by byte position and put in channel order only after the whole block;
          // for four-byte pixels the alpha lane is never picked.
          uint32_t lanes[4] = {0, 0, 0, 0};
          for (int32_t j = 0; j < s; ++j)
            tav_p4_sumPixelsRow(src->plane0 + (intptr_t)(Y * s + j) * src->pitch0 + (intptr_t)bpp * X * s, s, bpp,
                                lanes);
          for (int k = 0; k < 3; ++k) sum[k] = lanes[o.i[k]];
        } else if (s > 0) {
          // Every pixel adds its chroma, so a shared sample counts once for each pixel it covers:
          // with s = 2 in 4:2:0, one byte is added four times and the mean is that byte.
          for (int32_t j = 0; j < s; ++j)
            for (int32_t i = 0; i < s; ++i) {
              uint8_t* c[3];
              channels(src, o, X * s + i, Y * s + j, c);
              sum[0] += *c[0], sum[1] += *c[1], sum[2] += *c[2];
            }
        }
        int32_t v[3];
        // 0x200000 is one half in Q22, so halves round up: with s = 2 a sum of 42 (10.5) gives 11
        // and 41 (10.25) gives 10.
        for (int k = 0; k < 3; ++k) v[k] = (int32_t)(((sum[k] * f + 0x200000u) >> 22) & 0xFFu);
        if (F == TAV_P4FAM_UINT8888 && s > 0) {
          // v holds the means of B, G and R: BT.601 in Q15.
          const int32_t b = v[0], g = v[1], r = v[2];
          // The luma weights add up to 32768 and those of each chroma line to 0, so a grey pixel
          // keeps its value as luma and gets 128 for both chroma channels.
          int32_t yy = (19235 * g + 9798 * r + 3735 * b) >> 15;
          int32_t u = (-10846 * g - 5538 * r + 16384 * b) >> 15;
          int32_t vv = (-13730 * g + 16384 * r - 2654 * b) >> 15;
          v[0] = yy > 255 ? 255 : yy;
          // Limited before the 128 is added, which keeps the result within 0 to 255 for the byte
          // cast below.
          v[1] = (u < -128 ? -128 : (u > 127 ? 127 : u)) + 128;
          v[2] = (vv < -128 ? -128 : (vv > 127 ? 127 : vv)) + 128;
        }
        d[0] = (uint8_t)v[0], d[1] = (uint8_t)v[1], d[2] = (uint8_t)v[2];
      }
    }
    return 0;
  }

  // Pixel (x, y) takes the value of (x + dx, y + dy) where that lies inside;
  // rows and pixels run so that no source is overwritten before it is read.
  static uint32_t scrollImage(tav_Image* im, int32_t dx, int32_t dy) {
    const int32_t bpp = F == TAV_P4FAM_UINT8888 ? 4 : 3;
    const int32_t w = im->width, h = im->height;
    // A shift as large as the image leaves no overlap; it returns 0 with the image unchanged, just
    // as no shift does.
    if ((dx == 0 && dy == 0) || dy >= h || dy <= -h || dx >= w || dx <= -w) return 0;
    // With w = 10, dx = 2 fills columns 0 to 7 from 2 to 9, and dx = -2 fills columns 2 to 9 from
    // 0 to 7. The uncovered strip keeps its old pixels, so the caller has to redraw it.
    const int32_t x0 = dx < 0 ? -dx : 0, x1 = dx < 0 ? w : w - dx;  // destination columns
    const int32_t y0 = dy < 0 ? -dy : 0, y1 = dy < 0 ? h : h - dy;
    for (int32_t k = 0; k < y1 - y0; ++k) {
      // A negative dy reads from rows above, so the rows run bottom up; otherwise they run top
      // down.
      const int32_t y = dy < 0 ? y1 - 1 - k : y0 + k;
      uint8_t* d = im->plane0 + (intptr_t)y * im->pitch0;
      const uint8_t* sr = im->plane0 + (intptr_t)(y + dy) * im->pitch0;
      for (int32_t j = 0; j < x1 - x0; ++j) {
        // The column order matters when dy is 0, as source and destination then share a row: a
        // negative dx reads from the left, so the pixels run right to left.
        const int32_t x = dx < 0 ? x1 - 1 - j : x0 + j;
        for (int32_t b = 0; b < bpp; ++b) d[(intptr_t)bpp * x + b] = sr[(intptr_t)bpp * (x + dx) + b];
      }
    }
    return 0;
  }
};

}  // namespace

extern "C" {

// Gives each family's template members the external names under which they can be called without a
// table. Scrolling is left out because only the two packed-pixel families offer it.
#define TAV_P4_IMAGE_DEFS(family, F)                                                                                   \
  uint32_t tav_Panorama4ImageFunc##family##_drawLine(tav_Image* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, \
                                                     uint8_t c0, uint8_t c1, uint8_t c2) {                             \
    return Fam<F>::drawLine(image, x0, y0, x1, y1, c0, c1, c2);                                                        \
  }                                                                                                                    \
  uint32_t tav_Panorama4ImageFunc##family##_subsampleImage(tav_Image* dst, const tav_Image* src, int32_t s) {          \
    return Fam<F>::subsampleImage(dst, src, s);                                                                        \
  }                                                                                                                    \
  uint32_t tav_Panorama4ImageFunc##family##_shrinkToYuv444(tav_Image* dst, const tav_Image* src, int32_t s) {          \
    return Fam<F>::shrinkToYuv444(dst, src, s);                                                                        \
  }
TAV_P4_IMAGE_DEFS(Yuv422Semiplanar, TAV_P4FAM_YUV422_SEMIPLANAR)
TAV_P4_IMAGE_DEFS(Yuv420Semiplanar, TAV_P4FAM_YUV420_SEMIPLANAR)
TAV_P4_IMAGE_DEFS(Yuv420Planar, TAV_P4FAM_YUV420_PLANAR)
TAV_P4_IMAGE_DEFS(Uint8888, TAV_P4FAM_UINT8888)
TAV_P4_IMAGE_DEFS(Yuv444Interleaved, TAV_P4FAM_YUV444_INTERLEAVED)
TAV_P4_IMAGE_DEFS(Yuv422Interleaved, TAV_P4FAM_YUV422_INTERLEAVED)
TAV_P4_IMAGE_DEFS(Yuv422Planar, TAV_P4FAM_YUV422_PLANAR)
#undef TAV_P4_IMAGE_DEFS

uint32_t tav_Panorama4ImageFuncUint8888_scrollImage(tav_Image* image, int32_t dx, int32_t dy) {
  return Fam<TAV_P4FAM_UINT8888>::scrollImage(image, dx, dy);
}

uint32_t tav_Panorama4ImageFuncYuv444Interleaved_scrollImage(tav_Image* image, int32_t dx, int32_t dy) {
  return Fam<TAV_P4FAM_YUV444_INTERLEAVED>::scrollImage(image, dx, dy);
}

}  // extern "C"

namespace {

// Points the slots straight at the template members, not at the exported wrappers; both run the
// same code.
template <tav_P4Family F>
void install(Panorama4ImageFuncTable* t) {
  t->drawLine = Fam<F>::drawLine;
  t->subsampleImage = Fam<F>::subsampleImage;
  t->shrinkToYuv444 = Fam<F>::shrinkToYuv444;
  // The other families leave this slot as it was, so it is null only if the table was cleared
  // beforehand.
  if (F == TAV_P4FAM_UINT8888 || F == TAV_P4FAM_YUV444_INTERLEAVED) t->scrollImage = Fam<F>::scrollImage;
}

}  // namespace

// Turns the runtime family into a template argument. There is no default case, so a value outside
// the listed families would leave all four slots untouched, with no error reported.
void tav_p4_installImageSlots(Panorama4ImageFuncTable* t, tav_P4Family family) {
  switch (family) {
    case TAV_P4FAM_YUV422_SEMIPLANAR:
      return install<TAV_P4FAM_YUV422_SEMIPLANAR>(t);
    case TAV_P4FAM_YUV420_SEMIPLANAR:
      return install<TAV_P4FAM_YUV420_SEMIPLANAR>(t);
    case TAV_P4FAM_YUV420_PLANAR:
      return install<TAV_P4FAM_YUV420_PLANAR>(t);
    case TAV_P4FAM_UINT8888:
      return install<TAV_P4FAM_UINT8888>(t);
    case TAV_P4FAM_YUV444_INTERLEAVED:
      return install<TAV_P4FAM_YUV444_INTERLEAVED>(t);
    case TAV_P4FAM_YUV422_INTERLEAVED:
      return install<TAV_P4FAM_YUV422_INTERLEAVED>(t);
    case TAV_P4FAM_YUV422_PLANAR:
      return install<TAV_P4FAM_YUV422_PLANAR>(t);
  }
}
