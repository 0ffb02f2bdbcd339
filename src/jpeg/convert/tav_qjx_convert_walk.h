// The kernel templates of the converter and their table of differences.
//
// A kernel into a one-plane destination is expand<Src, Dst, bilinear,
// dither>: the walk over the upright frame (rows of the draw rectangle, each
// landing on a destination row or column by the rotation), the Sampler's
// nearest stepping or bilinear sampling of the source, and the colour finish
// of the destination kind. The source kinds (Src*) say how a sample is read
// and which quirks their kernels keep; the destination kinds (Dst*) say how a
// sample becomes destination bytes. The semiplanar destinations have two
// walkers of their own: expandPairs (RGB and palette sources, chroma from the
// mean of pixel pairs) and expandYuvPairs (YUV sources, a luma pass and a
// chroma pass per row).
//
// A sample is three components in Q22 units: a nearest sample is its
// components times 2^22, a bilinear one the weighted sum of its four
// neighbours. RGB kinds carry R, G, B (RGB565 as its 5/6/5 fields, whose
// sums widen to 8 bits by shifts of 19/20/19 instead of 22); YUV kinds carry
// Y, U, V, centred against the sum of the weights where a kind needs it.
//
// Source positions are Q15. Columns advance by a remainder that counts down
// by the step 2^30 / scaleX; a column below 0 reads column 0 and every column
// is held at the row's last sample (chroma pairs at the row's last pair).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/convert/tav_qjx_convert_rows.h"
#include "jpeg/convert/tav_qjx_image_converter.h"
#include "jpeg/resize/tav_qjx_image_size_expander.h"

namespace tav_qjx_convert {

inline int32_t wrapSub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t wrapAdd32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int32_t q15(int32_t v) { return int32_t(uint32_t(v) << 15); }

// a / b truncated toward zero; 0 for b == 0 and no trap for INT64_MIN / -1.
inline int64_t divTrunc(int64_t a, int64_t b) {
  if (b == 0) return 0;
  if (b == -1) return int64_t(0 - uint64_t(a));
  return a / b;
}

// Q15 source advance per destination pixel.
inline int32_t stepOf(int32_t scale) { return int32_t(divTrunc(int64_t(1) << 30, scale)); }

// Corner-aligned Q15 source position of upright position p (nearest start and rows).
inline int32_t nearestPos(int32_t p, int64_t off, int32_t scale) {
  const int64_t num = int64_t((uint64_t(int64_t(q15(p))) - uint64_t(off)) * 32768u);
  return int32_t(divTrunc(num, scale));
}

// Dither amplitudes are bounded so that amplitude << 17 stays within 32 bits.
constexpr int32_t kMaxDither = 16383;
inline uint32_t ditherFactor(int32_t amp, int shift) {
  return uint32_t(clamp(amp, 0, kMaxDither)) << (shift - 8);
}

inline uint32_t drawSeed(uint32_t &seed) {
  const uint32_t s = seed >> 24;
  seed = seed * 69069u + 1u;
  return s;
}

struct Sample {
  int32_t c[3];
  uint32_t a;
  int32_t wsum;  // sum of the weights: 2^22 for nearest samples
};

enum Space { kRgb, kYuv };
enum Alpha { kAlphaZero, kAlphaSource, kAlphaOpaque };

inline int32_t offsetOf(uint32_t format, int which) {
  int32_t o[4];
  tav_qjx_ImageConverter_getElementsOffset(&o[0], &o[1], &o[2], &o[3], format);
  return o[which];
}

// ---- Source kinds ----------------------------------------------------------
// Rows: nearest kernels read one row, bilinear kernels a top and a bottom row.
// Each kind gives the components of column c of a row (semiplanar kinds also
// chroma pair k of a chroma row).

struct SrcBase {
  static constexpr bool kSemi = false;
  static constexpr int kChromaShift = 0;  // semiplanar chroma rows: luma row >> kChromaShift
  static constexpr bool kPacked = false;  // 3- or 4-byte RGB pixels
  static constexpr bool kRoundYuv = false, kDitherQ15 = false;
  static constexpr bool kRound565 = false, kRound888 = false;
  static constexpr int kSh[3] = {22, 22, 22};
  static constexpr bool kFromImageHeight = false;  // bilinear rows limited by the image's height
  static constexpr bool kComplementWeight = false;  // wBR = 2^22 minus the other three
  // Bilinear kernels into 4:2:0: lone pixels at the span's ends write chroma
  // on every draw row (pairs only on even ones), instead of even rows only.
  static constexpr bool kLonesEveryRow = false;
  const uint8_t *plane;
  size_t pitch;
  const uint8_t *row(int32_t r) const { return plane + size_t(r) * pitch; }
};

struct SrcRgb565 : SrcBase {
  static constexpr Space kSpace = kRgb;
  static constexpr bool kLonesEveryRow = true;
  static constexpr int kSh[3] = {19, 20, 19};  // Q22 field sums to 8-bit channels
  static constexpr bool kRound565 = true, kRound888 = true;
  static constexpr Alpha kAlpha = kAlphaZero;
  void init(const tav_qjx_Image *s, const uint32_t *) { plane = s->plane0, pitch = s->pitch0; }
  void comps(const uint8_t *r, int32_t c, int32_t o[3], uint32_t *) const {
    const uint32_t v = uint32_t(r[2 * c]) | uint32_t(r[2 * c + 1]) << 8;
    o[0] = int32_t(v >> 11), o[1] = int32_t((v >> 5) & 63), o[2] = int32_t(v & 31);
  }
};

// 3- or 4-byte pixels. kBytes 0: by tav_qjx_Image_isUint8888 of the source's code.
template <int kBytes>
struct SrcPacked : SrcBase {
  static constexpr Space kSpace = kRgb;
  static constexpr bool kPacked = true;
  static constexpr int kSh[3] = {22, 22, 22};
  static constexpr bool kRound565 = false, kRound888 = false;
  static constexpr Alpha kAlpha = kAlphaSource;
  int32_t bpp, oR, oG, oB, oA;
  uint32_t aMask;
  void init(const tav_qjx_Image *s, const uint32_t *) {
    plane = s->plane0, pitch = s->pitch0;
    bpp = kBytes ? kBytes : (tav_qjx_Image_isUint8888(uint8_t(s->format)) ? 4 : 3);
    oR = offsetOf(s->format, 0), oG = offsetOf(s->format, 1), oB = offsetOf(s->format, 2);
    oA = bpp == 4 ? offsetOf(s->format, 3) : 0;
    aMask = bpp == 4 ? 0xFF : 0;  // 3-byte pixels carry no alpha: 0
  }
  void comps(const uint8_t *r, int32_t c, int32_t o[3], uint32_t *a) const {
    const uint8_t *p = r + ptrdiff_t(c) * bpp;
    o[0] = p[oR], o[1] = p[oG], o[2] = p[oB];
    if (a) *a = p[oA] & aMask;
  }
};

struct SrcIndex8 : SrcBase {
  static constexpr Space kSpace = kRgb;
  static constexpr bool kLonesEveryRow = true;
  static constexpr int kSh[3] = {22, 22, 22};
  static constexpr bool kRound565 = true, kRound888 = false;
  static constexpr Alpha kAlpha = kAlphaOpaque;
  const uint32_t *pal;
  void init(const tav_qjx_Image *s, const uint32_t *palette) {
    plane = s->plane0, pitch = s->pitch0, pal = palette;
  }
  void comps(const uint8_t *r, int32_t c, int32_t o[3], uint32_t *) const {
    const uint32_t e = pal[r[c]];
    o[0] = int32_t(e & 255), o[1] = int32_t((e >> 8) & 255), o[2] = int32_t((e >> 16) & 255);
  }
};

// 4:4:4 interleaved: luma kept in Q15 and chroma floored, no rounding term;
// chroma is centred against the weights' own sum.
struct SrcYuv444 : SrcBase {
  static constexpr Space kSpace = kYuv;
  static constexpr bool kRoundYuv = false;
  static constexpr bool kDitherQ15 = true;  // RGB565 noise enters the Q15 sums
  static constexpr Alpha kAlpha = kAlphaZero;
  void init(const tav_qjx_Image *s, const uint32_t *) { plane = s->plane0, pitch = s->pitch0; }
  void comps(const uint8_t *r, int32_t c, int32_t o[3], uint32_t *) const {
    const uint8_t *p = r + 3 * ptrdiff_t(c);
    o[0] = p[0], o[1] = p[1], o[2] = p[2];
  }
};

// Semiplanar: luma plane 0, chroma pairs in plane 1. kShift420 is the chroma
// row shift (1 for 4:2:0). The bilinear kernels limit their row to the image's
// height, take the fourth weight as the complement and round Y, U and V.
template <int kShift420>
struct SrcSemi : SrcBase {
  static constexpr Space kSpace = kYuv;
  static constexpr bool kSemi = true;
  static constexpr int kChromaShift = kShift420;
  static constexpr bool kFromImageHeight = true, kComplementWeight = true;
  static constexpr bool kRoundYuv = true;
  static constexpr bool kDitherQ15 = false;  // RGB565 noise added to the 8-bit channels
  static constexpr Alpha kAlpha = kAlphaZero;
  const uint8_t *cplane;
  size_t cpitch;
  int32_t oU, oV;
  void init(const tav_qjx_Image *s, const uint32_t *) {
    plane = s->plane0, pitch = s->pitch0, cplane = s->plane1, cpitch = s->pitch1;
    oU = offsetOf(s->format, 1), oV = offsetOf(s->format, 2);
  }
  const uint8_t *chromaRow(int32_t r) const { return cplane + size_t(r >> kShift420) * cpitch; }
  void comps(const uint8_t *r, const uint8_t *cr, int32_t c, int32_t k, int32_t o[3]) const {
    o[0] = r[c], o[1] = cr[2 * k + oU], o[2] = cr[2 * k + oV];
  }
};

// ---- Colour finishes -------------------------------------------------------

// The noise of one dithered pixel: n8 whole 8-bit steps (nearest RGB and
// semiplanar kernels), or N in Q22 units (bilinear RGB kernels) or Q15 units
// (4:4:4 kernels). Green takes half.
struct Noise {
  uint32_t r, g;
};

struct Rgb8 {
  int32_t r, g, b;
};

inline Rgb8 yuvToRgb(int32_t y15, int32_t u, int32_t v) {
  return {clamp((y15 + 45941 * v) >> 15, 0, 255),
          clamp((y15 - 11272 * u - 23396 * v) >> 15, 0, 255),
          clamp((y15 + 58065 * u) >> 15, 0, 255)};
}

// Y in Q15 and U', V' of a YUV sample.
template <class Src, bool kBil>
inline void yuvOf(const Sample &s, int32_t *y15, int32_t *u, int32_t *v) {
  if constexpr (Src::kRoundYuv) {
    *y15 = ((s.c[0] + 0x200000) >> 22) << 15;
    *u = ((s.c[1] + 0x200000) >> 22) - 128, *v = ((s.c[2] + 0x200000) >> 22) - 128;
  } else {
    *y15 = s.c[0] >> 7, *u = (s.c[1] - 128 * s.wsum) >> 22, *v = (s.c[2] - 128 * s.wsum) >> 22;
  }
}

// 8-bit R, G, B of any sample, for the 24- and 32-bit destinations.
template <class Src, bool kBil>
inline Rgb8 rgbOf(const Sample &s) {
  if constexpr (Src::kSpace == kRgb) {
    const uint32_t add = kBil && Src::kRound888 ? 0x200000u : 0u;
    return {int32_t((uint32_t(s.c[0]) + add) >> Src::kSh[0]),
            int32_t((uint32_t(s.c[1]) + add) >> Src::kSh[1]),
            int32_t((uint32_t(s.c[2]) + add) >> Src::kSh[2])};
  } else {
    int32_t y15, u, v;
    yuvOf<Src, kBil>(s, &y15, &u, &v);
    return yuvToRgb(y15, u, v);
  }
}

struct Dst565 {
  static constexpr int kBytes = 2;
  RowLayout layout = kRowRgb565;  // of the undithered semiplanar rows
  void init(const tav_qjx_Image *) {}
  template <class Src, bool kBil, bool kDither>
  static Noise noise(uint32_t s, uint32_t A) {
    if constexpr (Src::kSpace == kRgb && kBil) {
      return {s * A, (s * A) >> 1};
    } else if constexpr (Src::kSpace == kYuv && Src::kDitherQ15) {
      return {s * A, uint32_t(int32_t(s * A) >> 1)};
    } else {
      const uint32_t n = (s * A) >> 22;
      return {n, n >> 1};
    }
  }
  // Amplitude factor: 512 x amplitude, 4 x for the Q15 noise of 4:4:4.
  template <class Src>
  static uint32_t factor(int32_t amp) {
    if constexpr (Src::kSpace == kYuv && Src::kDitherQ15) return ditherFactor(amp, 10);
    return ditherFactor(amp, 17);
  }
  template <class Src, bool kBil, bool kDither>
  void put(uint8_t *d, const Sample &s, Noise n) const {
    uint32_t r5, g6, b5;
    if constexpr (Src::kSpace == kRgb) {
      const uint32_t add = kBil && Src::kRound565 ? 0x200000u : 0u;
      uint32_t nr = 0, ng = 0;
      if constexpr (kDither) {
        nr = kBil ? n.r : n.r << 22;
        ng = kBil ? n.g : n.g << 22;
      }
      r5 = (uint32_t(s.c[0]) + nr + add) >> (Src::kSh[0] + 3);
      g6 = (uint32_t(s.c[1]) + ng + add) >> (Src::kSh[1] + 2);
      b5 = (uint32_t(s.c[2]) + nr + add) >> (Src::kSh[2] + 3);
      if constexpr (kDither) r5 = std::min(r5, 31u), g6 = std::min(g6, 63u), b5 = std::min(b5, 31u);
    } else if constexpr (Src::kDitherQ15) {
      int32_t y15, u, v;
      yuvOf<Src, kBil>(s, &y15, &u, &v);
      const int32_t nr = kDither ? int32_t(n.r) : 0, ng = kDither ? int32_t(n.g) : 0;
      r5 = uint32_t(clamp((y15 + 45941 * v + nr) >> 18, 0, 31));
      g6 = uint32_t(clamp((y15 - 11272 * u - 23396 * v + ng) >> 17, 0, 63));
      b5 = uint32_t(clamp((y15 + 58065 * u + nr) >> 18, 0, 31));
    } else {
      const Rgb8 c = rgbOf<Src, kBil>(s);
      const uint32_t nr = kDither ? n.r : 0, ng = kDither ? n.g : 0;
      r5 = std::min((uint32_t(c.r) + nr) >> 3, 31u);
      g6 = std::min((uint32_t(c.g) + ng) >> 2, 63u);
      b5 = std::min((uint32_t(c.b) + nr) >> 3, 31u);
    }
    const uint32_t p = r5 << 11 | g6 << 5 | b5;
    d[0] = uint8_t(p), d[1] = uint8_t(p >> 8);
  }
};

// 24- and 32-bit RGB destinations; offsets from the destination's own code.
template <int kB>
struct DstRgb {
  static constexpr int kBytes = kB;
  int32_t oR, oG, oB, oA;
  RowLayout layout;
  void init(const tav_qjx_Image *d) {
    oR = offsetOf(d->format, 0), oG = offsetOf(d->format, 1), oB = offsetOf(d->format, 2);
    oA = offsetOf(d->format, 3);
    layout = rowLayoutOf(oR, oG, oB, oA, kB);
  }
  template <class Src, bool, bool>
  static Noise noise(uint32_t, uint32_t) { return {0, 0}; }
  template <class Src>
  static uint32_t factor(int32_t) { return 0; }
  template <class Src, bool kBil, bool>
  void put(uint8_t *d, const Sample &s, Noise) const {
    const Rgb8 c = rgbOf<Src, kBil>(s);
    d[oR] = uint8_t(c.r), d[oG] = uint8_t(c.g), d[oB] = uint8_t(c.b);
    if constexpr (kB == 4) {
      d[oA] = Src::kAlpha == kAlphaSource ? uint8_t(s.a) : Src::kAlpha == kAlphaOpaque ? 255 : 0;
    }
  }
};

// Truncated 8-bit channels of an RGB sample (the YUV destinations' input).
template <class Src>
inline Rgb8 rgbTruncated(const Sample &s) {
  return {int32_t(uint32_t(s.c[0]) >> Src::kSh[0]), int32_t(uint32_t(s.c[1]) >> Src::kSh[1]),
          int32_t(uint32_t(s.c[2]) >> Src::kSh[2])};
}
inline uint8_t lumaOf(const Rgb8 &c) {
  return uint8_t(std::min((9798 * c.r + 19235 * c.g + 3735 * c.b) >> 15, 255));
}
inline uint8_t cbOf(const Rgb8 &c) {
  return uint8_t(clamp((-5538 * c.r - 10846 * c.g + 16384 * c.b) >> 15, -128, 127) + 128);
}
inline uint8_t crOf(const Rgb8 &c) {
  return uint8_t(clamp((16384 * c.r - 13730 * c.g - 2654 * c.b) >> 15, -128, 127) + 128);
}

// YUV 4:4:4 interleaved destination: Y, U, V at bytes 0, 1, 2. RGB sources
// are converted from their truncated 8-bit channels; YUV sources are
// resampled component by component (semiplanar sums rounded, 4:4:4 sums
// truncated).
struct DstYuv444 {
  static constexpr int kBytes = 3;
  RowLayout layout = kRowNone;
  void init(const tav_qjx_Image *) {}
  template <class Src, bool, bool>
  static Noise noise(uint32_t, uint32_t) { return {0, 0}; }
  template <class Src>
  static uint32_t factor(int32_t) { return 0; }
  template <class Src, bool kBil, bool>
  void put(uint8_t *d, const Sample &s, Noise) const {
    if constexpr (Src::kSpace == kRgb) {
      const Rgb8 c = rgbTruncated<Src>(s);
      d[0] = lumaOf(c), d[1] = cbOf(c), d[2] = crOf(c);
    } else {
      const int32_t add = Src::kRoundYuv ? 0x200000 : 0;
      d[0] = uint8_t((s.c[0] + add) >> 22), d[1] = uint8_t((s.c[1] + add) >> 22);
      d[2] = uint8_t((s.c[2] + add) >> 22);
    }
  }
};

// ---- The walk --------------------------------------------------------------

struct Line {
  uint8_t *first;
  ptrdiff_t advance;
};

// Where upright row y of the rectangle starts and how it advances.
inline Line lineOf(tav_qjx_Image *dst, uint32_t rotation, int32_t x0, int32_t y, int bytes) {
  const ptrdiff_t P = dst->pitch0, b = bytes, W = dst->width, H = dst->height;
  uint8_t *p0 = dst->plane0;
  switch (rotation) {
    case 0: return {p0 + ptrdiff_t(y) * P + ptrdiff_t(x0) * b, b};
    case 1: return {p0 + (H - 1 - x0) * P + ptrdiff_t(y) * b, -P};
    case 2: return {p0 + (H - 1 - y) * P + (W - 1 - x0) * b, -b};
    default: return {p0 + ptrdiff_t(x0) * P + (W - 1 - y) * b, P};
  }
}

// The remainder counts down by the step; each time it reaches 0 or less the
// column moves on one unit. Returns the number of units moved.
inline int32_t advance(int32_t &rem, int32_t step, int32_t unit) {
  int32_t moved = 0;
  rem = wrapSub32(rem, step);
  while (rem <= 0) {
    moved++;
    rem = wrapAdd32(rem, unit);
  }
  return moved;
}

// The source side of a kernel: the start column and remainder once per call,
// the source rows once per row, then one sample per destination pixel in
// walk order, the remainders moving the columns (and the chroma pairs of
// semiplanar sources, which keep a remainder of their own in units of two
// columns, started like the luma remainder).
template <class Src, bool kBil>
struct Sampler {
  Src s;
  const tav_qjx_Image *src, *dst;
  const tav_qjx_ImageConverterTransform *t;
  int64_t offY;
  uint32_t rotation;
  int32_t step, last, lastPair, rem0, c0;
  const uint8_t *row, *crow, *rt, *rb, *ct, *cb;
  int32_t wy, c, rem, k, kR, remC;

  // 0, or 0x80000001 when the bilinear start refuses the rotation.
  tav_qjx_Status init(const tav_qjx_Image *d, const tav_qjx_Image *sImg, int32_t x0,
                      const tav_qjx_ImageConverterTransform *tr, uint32_t rot, int64_t offX,
                      int64_t oY, const uint32_t *palette) {
    src = sImg, dst = d, t = tr, offY = oY, rotation = rot;
    step = stepOf(t->scaleX), last = t->srcWidth - 1, lastPair = last >> 1;
    int32_t start;
    if constexpr (kBil) {
      if (tav_qjx_ImageSizeExpander_calcSrcXBeg(&start, int64_t(q15(x0)) - offX, t->alignWidth,
                                                t->alignHeight, d->width, d->height, rot) != 0)
        return TAV_QJX_E_ARG;
    } else {
      start = nearestPos(x0, offX, t->scaleX);
    }
    rem0 = 32768 - (start & 0x7FFF), c0 = start >> 15;
    s.init(src, palette);
    row = crow = rt = rb = ct = cb = nullptr;
    return TAV_QJX_OK;
  }

  void beginRow(int32_t y) {
    c = c0, rem = rem0, k = c0 >> 1, kR = (c0 + 1) >> 1, remC = rem0;
    if constexpr (!kBil) {
      const int32_t sy = clamp(nearestPos(y, offY, t->scaleY) >> 15, 0, t->srcHeight - 1);
      row = s.row(sy);
      if constexpr (Src::kSemi) crow = s.chromaRow(sy);
    } else {
      int32_t sy;
      tav_qjx_ImageSizeExpander_calcSrcYBeg(&sy, int64_t(q15(y)) - offY, t->alignWidth,
                                            t->alignHeight, dst->width, dst->height, rotation);
      wy = 32768 - (sy & 0x7FFF);
      int32_t r = sy >> 15, top, bot;
      if constexpr (Src::kFromImageHeight) {
        r = std::min(r, src->height - 1);
        top = std::max(r - 1, 0), bot = std::max(r, 0);
      } else {
        top = clamp(r - 1, 0, t->srcHeight - 1), bot = clamp(r, 0, t->srcHeight - 1);
      }
      rt = s.row(top), rb = s.row(bot);
      if constexpr (Src::kSemi) ct = s.chromaRow(top), cb = s.chromaRow(bot);
    }
  }

  // The sample of the current pixel; then the walk moves on one pixel.
  Sample next() {
    Sample v;
    v.a = 0;
    if constexpr (!kBil) {
      const int32_t cc = clamp(c, 0, last);
      if constexpr (Src::kSemi) {
        s.comps(row, crow, cc, clamp(k, 0, lastPair), v.c);
      } else {
        s.comps(row, cc, v.c, &v.a);
      }
      v.c[0] *= 1 << 22, v.c[1] *= 1 << 22, v.c[2] *= 1 << 22;
      v.wsum = 1 << 22;
    } else {
      const int32_t wx = rem;
      const int32_t wTL = (wy * wx) >> 8, wTR = ((32768 - wx) * wy) >> 8;
      const int32_t wBL = ((32768 - wy) * wx) >> 8;
      const int32_t wBR = Src::kComplementWeight ? 0x400000 - wTL - wTR - wBL
                                                 : ((32768 - wy) * (32768 - wx)) >> 8;
      const int32_t cl = std::min(c, last), cr = std::min(c + 1, last);
      int32_t q[4][3];
      if constexpr (Src::kSemi) {
        const int32_t kl = std::min(k, lastPair), kr = std::min(kR, lastPair);
        s.comps(rt, ct, cl, kl, q[0]), s.comps(rt, ct, cr, kr, q[1]);
        s.comps(rb, cb, cl, kl, q[2]), s.comps(rb, cb, cr, kr, q[3]);
      } else {
        s.comps(rt, cl, q[0], &v.a), s.comps(rt, cr, q[1], nullptr);
        s.comps(rb, cl, q[2], nullptr), s.comps(rb, cr, q[3], nullptr);
      }
      v.wsum = wTL + wTR + wBL + wBR;
      for (int j = 0; j < 3; j++)
        v.c[j] = int32_t(uint32_t(wTL) * uint32_t(q[0][j]) + uint32_t(wTR) * uint32_t(q[1][j]) +
                         uint32_t(wBL) * uint32_t(q[2][j]) + uint32_t(wBR) * uint32_t(q[3][j]));
    }
    c = std::min(c + advance(rem, step, 32768), std::max(last, c));
    if constexpr (Src::kSemi) {
      const int32_t m = advance(remC, step, 65536);
      k = std::min(k + m, std::max(lastPair, k));
      if constexpr (kBil) kR = std::min(kR + m, std::max(lastPair, kR));
    }
    return v;
  }

  // The common case of a nearest semiplanar row read at one column per pixel
  // (step 32768) from column 0 or more: the pixels whose column lies inside
  // the row go through the row functions, and the walk moves past them as
  // the remainders would have. Pixel i reads column c0 + i and pair
  // (c0 >> 1) + ((i + 1) >> 1), held at the row's last pair (of an even width
  // the last column is such a pixel). Returns the pixels written.
  template <class Dst>
  int32_t fastRow(const Dst &d, const Line &line, int32_t n, uint8_t *&out) {
    if (step != 32768 || c0 < 0 || d.layout == kRowNone) return 0;
    const int32_t k0 = c0 >> 1, pairs = lastPair - k0 + 1;
    const int32_t m = std::min(n, last - c0 + 1);
    if (m <= 0 || pairs <= 0) return 0;
    const int32_t uo = s.oU;
    constexpr int B = Dst::kBytes;
    if (line.advance == B) {
      yuvRow(d.layout, row + c0, crow + 2 * k0, uo, out, m, true, pairs);
      out += ptrdiff_t(m) * B;
    } else {
      // Turned walks: chunks of contiguous pixels, then placed along the walk;
      // each chunk starts at an even pixel, alone on its pair.
      constexpr int32_t kChunk = 64;
      uint8_t buf[kChunk * B];
      for (int32_t j = 0; j < m; j += kChunk) {
        const int32_t len = std::min(kChunk, m - j), p = j >> 1;
        yuvRow(d.layout, row + c0 + j, crow + 2 * (k0 + p), uo, buf, len, true, pairs - p);
        for (int32_t q = 0; q < len; q++, out += line.advance) std::memcpy(out, buf + q * B, B);
      }
    }
    c = std::min(c0 + m, last);
    k = std::min(k0 + ((m + 1) >> 1), lastPair);
    remC = (m & 1) ? rem0 + 32768 : rem0;
    return m;
  }
};

template <class Src, class Dst, bool kBil, bool kDither>
tav_qjx_Status expand(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],
                      const tav_qjx_ImageConverterTransform *t, uint32_t rotation, int32_t dither,
                      uint32_t *seeds, int64_t offX, int64_t offY, const uint32_t *palette) {
  const int32_t x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
  if (!kBil && rotation > 3) return TAV_QJX_OK;
  Sampler<Src, kBil> w;
  if (w.init(dst, src, x0, t, rotation, offX, offY, palette) != TAV_QJX_OK) return TAV_QJX_E_ARG;
  Dst d;
  d.init(dst);
  const uint32_t A = kDither ? Dst::template factor<Src>(dither) : 0;
  uint32_t seed = kDither ? seeds[0] : 0;
  const int32_t n = x1 - x0;
  if constexpr (Src::kSemi && !kBil && !kDither) {
    // Upright rows whose every pixel reads its own column of the source row:
    // the row function alone, in a loop of its own.
    if (rotation == 0 && w.step == 32768 && w.c0 >= 0 && n > 0 && n <= w.last - w.c0 + 1 &&
        d.layout != kRowNone) {
      for (int32_t y = y0; y < y1; y++) {
        const Line line = lineOf(dst, 0, x0, y, Dst::kBytes);
        uint8_t *out = line.first;
        w.beginRow(y);
        w.fastRow(d, line, n, out);
      }
      return TAV_QJX_OK;
    }
  }
  for (int32_t y = y0; y < y1; y++) {
    const Line line = lineOf(dst, rotation, x0, y, Dst::kBytes);
    uint8_t *out = line.first;
    w.beginRow(y);
    int32_t i = 0;
    if constexpr (Src::kSemi && !kBil && !kDither) i = w.fastRow(d, line, n, out);
    for (; i < n; i++) {
      Noise nz = {0, 0};
      if constexpr (kDither) nz = Dst::template noise<Src, kBil, kDither>(drawSeed(seed), A);
      d.template put<Src, kBil, kDither>(out, w.next(), nz);
      out += line.advance;
    }
  }
  if constexpr (kDither) seeds[0] = seed;
  return TAV_QJX_OK;
}

// Pair writers: RGB and palette sources into the semiplanar destinations.
// Every pixel gets the Y of its own R, G, B. Chroma: in the row walks
// (rotations 0, 2) the walk's pixels group by the chroma pair of their
// destination column: a pair of two gets the U and V of the mean of the two
// (each channel (a + b) >> 1), a lone pixel at an end of the span its own.
// In the column walks (1, 3) only even draw rows write chroma, each taken
// pixel alone into the pair of its own destination row (4:2:2: every pixel;
// 4:2:0: one pixel of each block, see takes()). Into 4:2:0 from row walks,
// every draw row writes its chroma (the later one stays) for nearest
// kernels, only even draw rows for bilinear ones, except that the lone
// pixels of the Rgb565 and palette bilinear kernels write on every row.
template <class Src, bool k420, bool kBil>
tav_qjx_Status expandPairs(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],
                           const tav_qjx_ImageConverterTransform *t, uint32_t rotation,
                           int64_t offX, int64_t offY, const uint32_t *palette) {
  const int32_t x0 = rect[0], x1 = rect[2], y1 = rect[3];
  int32_t y0 = rect[1];
  if (!kBil && rotation > 3) return TAV_QJX_OK;
  Sampler<Src, kBil> w;
  if (w.init(dst, src, x0, t, rotation, offX, offY, palette) != TAV_QJX_OK) return TAV_QJX_E_ARG;
  const int32_t oU = offsetOf(dst->format, 1), oV = offsetOf(dst->format, 2);
  const ptrdiff_t W = dst->width, H = dst->height, P0 = dst->pitch0, P1 = dst->pitch1;
  const bool rowWalk = (rotation & 1) == 0;
  const int32_t last = t->srcWidth - 1;
  auto chroma = [&](ptrdiff_t col, ptrdiff_t row, const Rgb8 &c) {
    uint8_t *p = dst->plane1 + (k420 ? row >> 1 : row) * P1 + (col & ~ptrdiff_t(1));
    p[oU] = cbOf(c), p[oV] = crOf(c);
  };
  // 4:2:0 column walks: which pixel of each block gives its chroma; i counts
  // the walk's pixels, row is the pixel's destination row.
  auto takes = [&](int32_t i, ptrdiff_t row) {
    if constexpr (!kBil) return rotation == 1 ? ((row & 1) == 1 || i == 0) : ((row & 1) == 0 || i == 0);
    return rotation == 1 ? (row & 1) == 0 : ((H - 1 - x0 + i) & 1) == 0;
  };
  // One column per pixel from an even destination column, upright: whole
  // pairs through the row functions, m pixels of each row. Into 4:2:0 the
  // even draw row's chroma is left out when the next draw row writes the
  // same pairs. Returns the pixels written.
  const bool pairRows =
      Src::kPacked && !kBil && rotation == 0 && w.step == 32768 && w.c0 >= 0 && (x0 & 1) == 0;
  const int32_t m = pairRows ? std::max(0, std::min(x1 - x0, last - w.c0 + 1) & ~1) : 0;
  auto rowPairs = [&](int32_t y) -> int32_t {
    if constexpr (Src::kPacked && !kBil) {
      const bool chromaNow = !k420 || (uint32_t(y) & 1) != 0 || y + 1 >= y1;
      uint8_t *pairs = chromaNow ? dst->plane1 + (k420 ? y >> 1 : y) * P1 + x0 : nullptr;
      if (m > 0 && rgbToYuvRow(w.row + ptrdiff_t(w.c0) * w.s.bpp, w.s.bpp, w.s.oR, w.s.oG, w.s.oB,
                               dst->plane0 + y * P0 + x0, pairs, oU == 0, m / 2)) {
        w.c = std::min(w.c0 + m, last);
        return m;
      }
    }
    return 0;
  };
  // Rows made of such pairs alone: the row functions in a loop of their own.
  if (m > 0 && m == x1 - x0) {
    int32_t y = y0;
    for (; y < y1; y++) {
      w.beginRow(y);
      if (rowPairs(y) != m) break;
    }
    if (y == y1) return TAV_QJX_OK;
    y0 = y;  // a layout the row functions do not take: the walk below
  }
  for (int32_t y = y0; y < y1; y++) {
    w.beginRow(y);
    const bool even = (uint32_t(y) & 1) == 0;
    const bool pairsOk = !k420 || !kBil || even;
    const bool lonesOk = !k420 || !kBil || even || Src::kLonesEveryRow;
    bool pending = false;
    Rgb8 held = {0, 0, 0};
    ptrdiff_t heldCol = 0, heldRow = 0;
    int32_t i = pairRows ? rowPairs(y) : 0;
    for (; i < x1 - x0; i++) {
      const ptrdiff_t x = x0 + i;
      ptrdiff_t col, row;
      switch (rotation) {
        case 0: col = x, row = y; break;
        case 1: col = y, row = H - 1 - x; break;
        case 2: col = W - 1 - x, row = H - 1 - y; break;
        default: col = W - 1 - y, row = x; break;
      }
      const Rgb8 c = rgbTruncated<Src>(w.next());
      dst->plane0[row * P0 + col] = lumaOf(c);
      if (rowWalk) {
        if (pending && (heldCol >> 1) == (col >> 1)) {
          if (pairsOk) chroma(col, row, {(held.r + c.r) >> 1, (held.g + c.g) >> 1, (held.b + c.b) >> 1});
          pending = false;
        } else {
          if (pending && lonesOk) chroma(heldCol, heldRow, held);
          pending = true, held = c, heldCol = col, heldRow = row;
        }
      } else if (even && (!k420 || takes(i, row))) {
        chroma(col, row, c);
      }
    }
    if (pending && lonesOk) chroma(heldCol, heldRow, held);
  }
  return TAV_QJX_OK;
}

// Nearest upright copies between semiplanar images of one chroma sampling,
// whole rows at one column and one row per pixel from the top-left corner,
// the rows' bytes filling the pitches of both images: the rows' luma and
// their chroma rows (pairs exchanged between the two orders) as one run
// each, the bytes the row walk below writes. False when the call is not such
// a copy.
template <bool k420>
bool copyPlanes(tav_qjx_Image *dst, const tav_qjx_Image *src, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1, uint32_t rotation, int32_t step, int32_t c0, int32_t scaleY, int64_t offY,
                int32_t last, int32_t lastRow, int32_t sU, int32_t dU) {
  const int32_t n = x1 - x0;
  if (rotation != 0 || step != 32768 || c0 != 0 || x0 != 0 || scaleY != 32768 || offY != 0 || y0 < 0 ||
      y1 <= y0 || y1 - 1 > lastRow || n <= 0 || n > last + 1)
    return false;
  constexpr int sh = k420;
  const int64_t pairBytes = 2 * ((int64_t(n) + 1) >> 1);
  const int64_t c0Row = y0 >> sh, cRows = ((y1 - 1) >> sh) - c0Row + 1;
  if (dst->pitch0 != uint32_t(n) || src->pitch0 != uint32_t(n) || dst->pitch1 != pairBytes ||
      src->pitch1 != pairBytes || pairBytes / 2 * cRows > INT32_MAX)
    return false;
  std::memcpy(dst->plane0 + ptrdiff_t(y0) * n, src->plane0 + ptrdiff_t(y0) * n, size_t(n) * size_t(y1 - y0));
  const uint8_t *from = src->plane1 + c0Row * pairBytes;
  uint8_t *to = dst->plane1 + c0Row * pairBytes;
  if (sU == dU)
    std::memcpy(to, from, size_t(pairBytes * cRows));
  else
    swapPairs(from, to, int32_t(pairBytes / 2 * cRows));
  return true;
}

// YUV sources into the semiplanar kinds: nothing is converted. Each draw row
// is walked twice from its start: a luma pass writes every pixel's Y, then a
// chroma pass writes pairs, each unit of it reading the source at a chroma
// cursor that moves by the step in its own units:
// - row walks: one unit per pair of the span (4:2:0: per block), in walk order;
// - column walks: into 4:2:2 one unit per pixel (its own pair), into 4:2:0
//   one per block (the 4:4:4 kernels count ceil(n / 2) blocks from the walk's
//   first row, the semiplanar ones take the blocks the span touches).
// 4:4:4 sources: corner-aligned columns for both samplings, sums truncated,
// chroma only on even draw rows except in 4:2:2 row walks; a nearest row walk
// takes the mean of two successive samples per pair and a nearest column walk
// the mean of the sample's row and the next. Semiplanar sources copy or
// interpolate (rounded, complement weight) their pairs on every draw row.
template <class Src, bool k420, bool kBil>
tav_qjx_Status expandYuvPairs(tav_qjx_Image *dst, const tav_qjx_Image *src, const int32_t rect[4],
                              const tav_qjx_ImageConverterTransform *t, uint32_t rotation,
                              int64_t offX, int64_t offY) {
  constexpr bool kSemi = Src::kSemi;
  const int32_t x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3], n = x1 - x0;
  int32_t start;
  if constexpr (kBil && kSemi) {
    if (tav_qjx_ImageSizeExpander_calcSrcXBeg(&start, int64_t(q15(x0)) - offX, t->alignWidth,
                                              t->alignHeight, dst->width, dst->height,
                                              rotation) != 0)
      return TAV_QJX_E_ARG;
  } else {
    if (rotation > 3) return TAV_QJX_OK;
    start = nearestPos(x0, offX, t->scaleX);
  }
  Src s;
  s.init(src, nullptr);
  const int32_t step = stepOf(t->scaleX), last = t->srcWidth - 1, lastPair = last >> 1;
  const int32_t rem0 = 32768 - (start & 0x7FFF), c0 = start >> 15;
  const int32_t sU = kSemi ? offsetOf(src->format, 1) : 1, sV = kSemi ? offsetOf(src->format, 2) : 2;
  const int32_t dU = offsetOf(dst->format, 1), dV = offsetOf(dst->format, 2);
  const ptrdiff_t W = dst->width, H = dst->height, P1 = dst->pitch1;
  const bool rowWalk = (rotation & 1) == 0;
  const int32_t lastRow = (kSemi ? src->height : t->srcHeight) - 1;
  const int32_t lastImageRow = src->height - 1;
  if constexpr (kSemi && !kBil && Src::kChromaShift == int(k420)) {
    if (copyPlanes<k420>(dst, src, x0, y0, x1, y1, rotation, step, c0, t->scaleY, offY, last, lastRow, sU, dU))
      return TAV_QJX_OK;
  }

  for (int32_t y = y0; y < y1; y++) {
    // Source rows.
    int32_t r = 0, top = 0, bot = 0, wy = 32768;
    if constexpr (!kBil) {
      r = clamp(nearestPos(y, offY, t->scaleY) >> 15, 0, lastRow);
    } else {
      int32_t sy;
      tav_qjx_ImageSizeExpander_calcSrcYBeg(&sy, int64_t(q15(y)) - offY, t->alignWidth,
                                            t->alignHeight, dst->width, dst->height, rotation);
      wy = 32768 - (sy & 0x7FFF);
      r = sy >> 15;
      if constexpr (kSemi) {
        r = std::min(r, lastImageRow);
        top = std::max(r - 1, 0), bot = std::max(r, 0);
      } else {
        top = clamp(r - 1, 0, t->srcHeight - 1), bot = clamp(r, 0, t->srcHeight - 1);
      }
    }
    // The chroma remainder of the column walks into 4:2:2 runs up to 65536,
    // past one column: its weights extrapolate, formed without overflow
    // (64-bit products) and the interpolated values limited to 0..255.
    auto weights = [&](int32_t wx, int32_t w[4]) {
      const int64_t X = wx, Y = wy;
      w[0] = int32_t((Y * X) >> 8), w[1] = int32_t(((32768 - X) * Y) >> 8);
      w[2] = int32_t(((32768 - Y) * X) >> 8);
      w[3] = kSemi ? 0x400000 - w[0] - w[1] - w[2] : int32_t(((32768 - Y) * (32768 - X)) >> 8);
    };
    const int32_t round = kSemi ? 0x200000 : 0;
    // Nearest upright rows at one column per pixel copy runs of luma bytes
    // and of chroma pairs (unit j of the chroma pass reads pair (c0 >> 1) + j).
    const bool copyRun = kSemi && !kBil && rotation == 0 && step == 32768 && c0 >= 0;
    // Luma pass.
    {
      const Line line = lineOf(dst, rotation, x0, y, 1);
      uint8_t *out = line.first;
      int32_t c = c0, rem = rem0, i = 0;
      if (copyRun) {
        i = std::max(0, std::min(n, last - c0 + 1));
        std::memcpy(out, s.row(r) + c0, size_t(i));
        out += i, c = std::min(c0 + i, last);
      }
      for (; i < n; i++, out += line.advance) {
        const int32_t cl = clamp(c, 0, last), cr = clamp(c + 1, 0, last);
        const int32_t bpp = kSemi ? 1 : 3;
        if constexpr (!kBil) {
          *out = s.row(r)[ptrdiff_t(cl) * bpp];
        } else {
          int32_t w[4];
          weights(rem, w);
          const uint8_t *rt = s.row(top), *rb = s.row(bot);
          const uint32_t sum = uint32_t(w[0]) * rt[ptrdiff_t(cl) * bpp] + uint32_t(w[1]) * rt[ptrdiff_t(cr) * bpp] +
                               uint32_t(w[2]) * rb[ptrdiff_t(cl) * bpp] + uint32_t(w[3]) * rb[ptrdiff_t(cr) * bpp];
          *out = uint8_t((sum + uint32_t(round)) >> 22);
        }
        c = std::min(c + advance(rem, step, 32768), std::max(last, c));
      }
    }
    // Chroma pass: which rows write, the units and the cursor's moves.
    const bool even = (uint32_t(y) & 1) == 0;
    if (!kSemi && !even && (k420 || !rowWalk)) continue;
    // Upright copies into 4:2:0: the next draw row writes the same pairs again.
    if (copyRun && k420 && even && y + 1 < y1) continue;
    const int32_t lastPos = kSemi ? lastPair : last;  // pairs or columns
    int32_t pos = kSemi ? c0 >> 1 : c0, posR = kSemi ? (c0 + 1) >> 1 : c0 + 1, rem = rem0;
    // Units per pixel along the column walks into 4:2:2 move in 65536 for
    // semiplanar sources (two pixels per source pair), everything else 32768;
    // 4:4:4 sources move two columns per unit where one sample serves a
    // unit of two pixels, one column where each pixel or sample has its own.
    const bool perPixel = !rowWalk && !k420;
    const int32_t unit = kSemi && perPixel ? 65536 : 32768;
    const bool twoSamples = !kSemi && !kBil && rowWalk;
    const int32_t inc = kSemi || perPixel || twoSamples ? 1 : 2;
    auto move = [&](int32_t by) {
      const int32_t m = advance(rem, step, unit) * by;
      pos = std::min(pos + m, std::max(lastPos, pos)), posR = std::min(posR + m, std::max(lastPos, posR));
    };
    // U and V at the cursor.
    auto sample = [&](int32_t uv[2]) {
      if constexpr (kSemi) {
        const uint8_t *ct = s.chromaRow(kBil ? top : r), *cb = s.chromaRow(bot);
        if constexpr (!kBil) {
          const int32_t k = clamp(pos, 0, lastPair);
          uv[0] = ct[2 * k + sU], uv[1] = ct[2 * k + sV];
        } else {
          int32_t w[4];
          weights(rem, w);
          const int32_t kl = std::min(pos, lastPair), kr = std::min(posR, lastPair);
          for (int j = 0; j < 2; j++) {
            const int32_t o = j ? sV : sU;
            const int64_t sum = int64_t(w[0]) * ct[2 * kl + o] + int64_t(w[1]) * ct[2 * kr + o] +
                                int64_t(w[2]) * cb[2 * kl + o] + int64_t(w[3]) * cb[2 * kr + o] + 0x200000;
            uv[j] = int32_t(std::clamp<int64_t>(sum >> 22, 0, 255));
          }
        }
      } else {
        const int32_t cl = clamp(pos, 0, last), cr = clamp(posR, 0, last);
        if constexpr (!kBil) {
          const uint8_t *a = s.row(r) + 3 * ptrdiff_t(cl);
          if (rowWalk) {
            uv[0] = a[1], uv[1] = a[2];
          } else {  // the sample's row and the next one
            const uint8_t *b = s.row(std::min(r + 1, lastImageRow)) + 3 * ptrdiff_t(cl);
            uv[0] = (a[1] + b[1]) >> 1, uv[1] = (a[2] + b[2]) >> 1;
          }
        } else {
          int32_t w[4];
          weights(rem, w);
          const uint8_t *rt = s.row(top), *rb = s.row(bot);
          for (int j = 1; j < 3; j++)
            uv[j - 1] = int32_t((uint32_t(w[0]) * rt[3 * cl + j] + uint32_t(w[1]) * rt[3 * cr + j] +
                                 uint32_t(w[2]) * rb[3 * cl + j] + uint32_t(w[3]) * rb[3 * cr + j]) >> 22);
        }
      }
    };
    auto put = [&](ptrdiff_t crow, ptrdiff_t byte) {
      int32_t uv[2];
      sample(uv);
      move(inc);
      if (twoSamples) {
        int32_t uv2[2];
        sample(uv2);
        move(inc);
        uv[0] = (uv[0] + uv2[0]) >> 1, uv[1] = (uv[1] + uv2[1]) >> 1;
      }
      uint8_t *p = dst->plane1 + crow * P1 + byte;
      p[dU] = uint8_t(uv[0]), p[dV] = uint8_t(uv[1]);
    };
    if (n <= 0) continue;
    if (rowWalk) {
      const ptrdiff_t drow = rotation == 0 ? y : H - 1 - y, crow = k420 ? drow >> 1 : drow;
      const ptrdiff_t first = rotation == 0 ? x0 >> 1 : (W - 1 - x0) >> 1;
      const ptrdiff_t lastP = rotation == 0 ? (x1 - 1) >> 1 : (W - x1) >> 1;
      const ptrdiff_t dir = rotation == 0 ? 1 : -1;
      ptrdiff_t pr = first;
      if constexpr (kSemi) {
        if (copyRun) {
        const ptrdiff_t runs = std::max<ptrdiff_t>(0, std::min<ptrdiff_t>(lastP - first + 1, lastPair - pos + 1));
        const uint8_t *from = s.chromaRow(r) + 2 * ptrdiff_t(pos);
        uint8_t *to = dst->plane1 + crow * P1 + 2 * first;
        if (sU == dU)
          std::memcpy(to, from, size_t(2 * runs));
        else
          swapPairs(from, to, int32_t(runs));
        pr += runs, pos = std::min(pos + int32_t(runs), lastPair);
        }
      }
      for (; dir > 0 ? pr <= lastP : pr >= lastP; pr += dir) put(crow, 2 * pr);
    } else {
      const ptrdiff_t col = rotation == 1 ? y : W - 1 - y, byte = col & ~ptrdiff_t(1);
      const ptrdiff_t firstRow = rotation == 1 ? H - 1 - x0 : x0, dir = rotation == 1 ? -1 : 1;
      if (!k420) {
        for (int32_t i = 0; i < n; i++) put(firstRow + dir * i, byte);
      } else {
        const ptrdiff_t b0 = firstRow >> 1;
        const ptrdiff_t blocks = kSemi ? ((rotation == 1 ? (H - x1) : (x1 - 1)) >> 1) * dir - b0 * dir + 1
                                       : (n + 1) / 2;
        for (ptrdiff_t b = 0; b < blocks; b++) put(b0 + dir * b, byte);
      }
    }
  }
  return TAV_QJX_OK;
}

}  // namespace tav_qjx_convert

// Defines one kernel as an instance of the template.
#define TAV_QJX_CONVERTER_DEFINE(name, Src, Dst, bil, dith)                                   \
  extern "C" TAV_QJX_CONVERTER_KERNEL(name) {                                                  \
    return tav_qjx_convert::expand<Src, Dst, bil, dith>(dst, src, rect, transform, rotation, \
                                                          dither, seeds, offX, offY, palette);  \
  }
#define TAV_QJX_CONVERTER_DEFINE_NB(name, Src, Dst)        \
  TAV_QJX_CONVERTER_DEFINE(name, Src, Dst, false, false)   \
  TAV_QJX_CONVERTER_DEFINE(name##_Bilinear, Src, Dst, true, false)
#define TAV_QJX_CONVERTER_DEFINE_NBD(name, Src, Dst)              \
  TAV_QJX_CONVERTER_DEFINE_NB(name, Src, Dst)                     \
  TAV_QJX_CONVERTER_DEFINE(name##_Dither, Src, Dst, false, true)  \
  TAV_QJX_CONVERTER_DEFINE(name##_Bilinear_Dither, Src, Dst, true, true)
#define TAV_QJX_CONVERTER_DEFINE_PAIRS(name, Src, k420)                                     \
  extern "C" TAV_QJX_CONVERTER_KERNEL(name) {                                                 \
    return tav_qjx_convert::expandPairs<Src, k420, false>(dst, src, rect, transform, rotation, \
                                                            offX, offY, palette);               \
  }                                                                                           \
  extern "C" TAV_QJX_CONVERTER_KERNEL(name##_Bilinear) {                                      \
    return tav_qjx_convert::expandPairs<Src, k420, true>(dst, src, rect, transform, rotation,  \
                                                           offX, offY, palette);                \
  }
#define TAV_QJX_CONVERTER_DEFINE_YUV_PAIRS(name, Src, k420)                                 \
  extern "C" TAV_QJX_CONVERTER_KERNEL(name) {                                                 \
    return tav_qjx_convert::expandYuvPairs<Src, k420, false>(dst, src, rect, transform,       \
                                                               rotation, offX, offY);           \
  }                                                                                           \
  extern "C" TAV_QJX_CONVERTER_KERNEL(name##_Bilinear) {                                      \
    return tav_qjx_convert::expandYuvPairs<Src, k420, true>(dst, src, rect, transform,        \
                                                              rotation, offX, offY);            \
  }
// A forwarding entry: all ten arguments to the kernel of the same suffix.
#define TAV_QJX_CONVERTER_FORWARD(name, target)                                             \
  extern "C" TAV_QJX_CONVERTER_KERNEL(name) {                                                \
    return tav_qjx_ImageConverter_expand##target(dst, src, rect, transform, rotation, dither, \
                                                 seeds, offX, offY, palette);                 \
  }
