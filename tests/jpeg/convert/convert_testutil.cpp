/*
 * Computes the expected result of an image conversion pixel by pixel, with positions worked out in
 * Q15 fixed point. One routine samples any source kind, converts the colour and either writes the
 * pixel or hands it to a callback; the second uses that callback to collect RGB values and then
 * writes separate luma and chroma planes; the third resamples YUV sources straight into such
 * planes. All three walk the rectangle in unrotated coordinates and turn each position into a
 * destination column and row. The dither seed is passed in and returned, so it can be carried from
 * call to call.
 */
#include "convert_testutil.h"

#include <algorithm>
#include <cstdlib>

namespace conv_test {

// Byte offsets of the channels within a pixel, -1 where there is none. For the two-plane YUV
// formats g and b hold the offsets of U and V within a chroma pair, so 24 and 27 differ only in
// that order.
Layout layoutOf(uint32_t f) {
  switch (f) {
    case 1: case 29: return {0, 1, 2, -1};
    case 2: return {2, 1, 0, -1};
    case 3: return {2, 1, 0, 3};
    case 8: return {0, 1, 2, 3};
    case 9: return {3, 2, 1, 0};
    case 24: case 26: return {0, 0, 1, -1};
    case 27: case 28: return {0, 1, 0, -1};
    default: return {-1, -1, -1, -1};
  }
}

Kind kindOf(uint32_t f) {
  switch (f) {
    case 0: return kRgb565;
    case 1: case 2: return kUint888;
    case 3: case 8: case 9: return kUint8888;
    case 24: case 27: return kYuv422;
    case 26: case 28: return kYuv420;
    case 29: return kYuv444;
    default: return kIndex8;
  }
}

std::vector<uint32_t> formatsOf(Kind k) {
  switch (k) {
    case kRgb565: return {0};
    case kUint888: return {1, 2};
    case kUint8888: return {3, 8, 9};
    case kYuv422: return {24, 27};
    case kYuv420: return {26, 28};
    case kYuv444: return {29};
    default: return {56};
  }
}

// For the two-plane YUV kinds this is the size of a luma sample; chroma is addressed separately.
int bytesOf(Kind k) {
  switch (k) {
    case kRgb565: return 2;
    case kUint888: case kYuv444: return 3;
    case kUint8888: return 4;
    default: return 1;
  }
}

namespace {

// Plain division rounds toward zero, which would merge the columns on both sides of 0. Here -1 /
// 32768 gives -1. The divisor must be positive.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int32_t clampi(int64_t v, int64_t lo, int64_t hi) { return int32_t(v < lo ? lo : v > hi ? hi : v); }

// Centre-aligned Q15 position of the bilinear kernels: (p + 1/2) S / D - 1/2, at least 0.
int32_t centred(int64_t pos, int64_t S, int64_t D) {
  // pos is already in Q15 with the offset removed. For S = 4, D = 2 and pixel 1 the result is
  // 81920, or 2.5. Enlarging can give a negative value, such as -0.25 for S = 2, D = 4, pixel 0;
  // the callers apply the lower bound of 0.
  if (D == 0) return 0;
  const int32_t q = int32_t((2 * S * pos + (S - D) * 32768) / (2 * D));
  return q;
}

int32_t corner(int64_t p, int64_t off, int32_t scale) {
  // scale is destination over source in Q15: pixel 3 at scale 65536 (twice the size) gives 49152,
  // or 1.5. Scale 0 maps everything to position 0 instead of dividing by it.
  return scale == 0 ? 0 : int32_t((p * 32768 - off) * 32768 / scale);
}

// Number of unit moves after i steps of a remainder that starts at rem0.
int64_t moves(int64_t rem0, int64_t i, int64_t step, int64_t unit) {
  // Reaching the boundary exactly counts as a move. With rem0 = 32768, step = 16384 and unit =
  // 32768, steps 1 to 4 give 0, 1, 1 and 2 moves.
  const int64_t d = i * step - rem0;
  return d < 0 ? 0 : d / unit + 1;
}

struct Yuv {
  int32_t y, u, v;  // bytes
};

// The source's component values at a luma column, chroma pair and row.
struct Reader {
  const tav_qjx_Image *im;
  Kind k;
  Layout l;
  const uint32_t *pal;
  int32_t rgb(int32_t row, int32_t col, int ch) const {  // 8-bit (RGB565 as its field)
    const uint8_t *p = im->plane0 + size_t(row) * im->pitch0;
    if (k == kRgb565) {
      const int v = p[2 * col] | p[2 * col + 1] << 8;
      // The pixel is stored low byte first, with red in the top five bits. The fields are returned
      // unscaled, so the callers widen them.
      return ch == 0 ? v >> 11 : ch == 1 ? (v >> 5) & 63 : v & 31;
    }
    if (k == kIndex8) return (pal[p[col]] >> (8 * ch)) & 255;
    const int bpp = tav_qjx_Image_isUint8888(uint8_t(im->format)) ? 4 : 3;
    return p[col * bpp + (ch == 0 ? l.r : ch == 1 ? l.g : l.b)];
  }
  // Palette sources count as opaque; other sources without an alpha byte give 0.
  int32_t alpha(int32_t row, int32_t col) const {
    if (k == kIndex8) return 255;
    if (!tav_qjx_Image_isUint8888(uint8_t(im->format))) return 0;
    if (k != kUint8888) return 0;
    return im->plane0[size_t(row) * im->pitch0 + col * 4 + l.a];
  }
  // col and pair are separate arguments because luma and chroma are stepped by different cursors.
  // Packed 4:4:4 ignores pair, and 4:2:0 uses one chroma row for two luma rows.
  Yuv yuv(int32_t row, int32_t col, int32_t pair) const {
    if (k == kYuv444) {
      const uint8_t *p = im->plane0 + size_t(row) * im->pitch0 + 3 * col;
      return {p[0], p[1], p[2]};
    }
    const int crow = k == kYuv420 ? row / 2 : row;
    const uint8_t *c = im->plane1 + size_t(crow) * im->pitch1 + 2 * pair;
    return {im->plane0[size_t(row) * im->pitch0 + col], c[l.g], c[l.b]};
  }
};

// The factors are 1.402, 0.344, 0.714 and 1.772 in Q15, and y15 is luma in Q15. The shift rounds
// down before the clamp: luma 128 with v = 100 gives 268 for red, stored as 255.
Rgb ycc(int32_t y15, int32_t u, int32_t v) {  // u, v centred
  return {std::clamp((y15 + 45941 * v) >> 15, 0, 255),
          std::clamp((y15 + 11272 * -u + 23396 * -v) >> 15, 0, 255),
          std::clamp((y15 + 58065 * u) >> 15, 0, 255)};
}

}  // namespace

// Returns the seed after the last pixel, or the given seed untouched for a rotation above 3. With
// a sink, nothing is written to dst, but its size still determines the mapping.
uint32_t reference(tav_qjx_Image *dst, const tav_qjx_Image *src, const Call &c, bool bil,
                   bool dith, const Sink &sink) {
  const Kind sk = kindOf(src->format), dk = sink ? kUint888 : kindOf(dst->format);
  const Reader rd = {src, sk, layoutOf(src->format), c.palette};
  const Layout dl = layoutOf(dst->format);
  const int db = dk == kRgb565 ? 2 : bytesOf(dk);
  const int64_t W = dst->width, H = dst->height;
  // Source columns per destination pixel in Q15; scaleX 65536 gives 16384, half a column. Scale 0
  // keeps the whole row on one column.
  const int64_t step = c.t.scaleX == 0 ? 0 : (int64_t(1) << 30) / c.t.scaleX;
  const int32_t last = c.t.srcWidth - 1, lastPair = last / 2;
  const bool odd = c.rotation & 1;
  // D is the destination extent along x and Dy the one along y. A quarter turn lets x run down the
  // destination rows, so width and height swap.
  const int64_t D = odd ? H : W, Dy = odd ? W : H;
  int32_t start;
  if (bil) {
    if (c.rotation > 3) return c.seed;
    start = std::max(0, centred(int64_t(c.rect[0]) * 32768 - c.offX, c.t.alignWidth, D));
  } else {
    if (c.rotation > 3) return c.seed;
    start = corner(c.rect[0], c.offX, c.t.scaleX);
  }
  // The start is split into a whole column and the distance to the next one: 40960, or 1.25, gives
  // c0 = 1 and rem0 = 24576. rem0 therefore lies between 1 and 32768.
  const int64_t rem0 = 32768 - (start & 0x7FFF), c0 = start >> 15;
  // The upper limit also keeps s * amp * 512 within 32 bits, since 255 * 16383 * 512 is about 2.14
  // billion.
  const uint32_t amp = uint32_t(std::clamp(c.dither, 0, 16383));
  uint32_t seed = c.seed;
  for (int32_t y = c.rect[1]; y < c.rect[3]; y++) {
    int32_t wy = 0, top = 0, bot = 0, row = 0;
    if (bil) {
      // One row is added so that r is the lower row and r - 1 the upper. Position 1.25 becomes
      // 2.25: rows 1 and 2, with wy = 24576 for the upper one. Position -0.25 becomes 0.75, and
      // both rows then clamp to row 0.
      const int32_t sy = std::max(0, centred(int64_t(y) * 32768 - c.offY, c.t.alignHeight, Dy) + 32768);
      wy = 32768 - (sy & 0x7FFF);
      int32_t r = sy >> 15;
      if (sk == kYuv422 || sk == kYuv420) {
        r = std::min(r, src->height - 1);
        top = std::max(r - 1, 0), bot = std::max(r, 0);
      } else {
        top = clampi(r - 1, 0, c.t.srcHeight - 1), bot = clampi(r, 0, c.t.srcHeight - 1);
      }
    } else {
      row = clampi(corner(y, c.offY, c.t.scaleY) >> 15, 0, c.t.srcHeight - 1);
    }
    for (int32_t x = c.rect[0]; x < c.rect[2]; x++) {
      const int64_t i = x - c.rect[0];
      uint32_t s = 0;
      if (dith) {
        // The noise is the top byte of the seed before it advances. The seed moves once per pixel
        // in walk order, so changing the order of the loops would change the dither pattern.
        s = seed >> 24;
        seed = seed * 69069u + 1u;
      }
      int64_t col, rowD;
      // Rotation changes only where a pixel is stored, never where it is sampled. With rotation 1,
      // x = 0 lands in the bottom row and the walk goes upward.
      switch (c.rotation) {
        case 0: col = x, rowD = y; break;
        case 1: col = y, rowD = H - 1 - x; break;
        case 2: col = W - 1 - x, rowD = H - 1 - y; break;
        default: col = W - 1 - y, rowD = x; break;
      }
      uint8_t *out = sink ? nullptr : dst->plane0 + rowD * dst->pitch0 + col * db;
      // Sampling.
      int32_t r5 = 0, g6 = 0, b5 = 0;  // RGB565 destination
      Rgb o = {0, 0, 0};               // 8-bit destination
      Rgb t = {0, 0, 0};               // truncated 8-bit channels of RGB sources
      Yuv raw = {0, 0, 0};             // resampled components of YUV sources
      int32_t a = 0;
      if (!bil) {
        const int64_t pos = int64_t(start) + i * step;
        const int32_t cc = clampi(floorDiv(pos, 32768), 0, last);
        // Chroma has its own cursor, which moves once per two source columns, and it is not cc /
        // 2. From column 0 with a step of one column, pixel 1 reads luma column 1 but already
        // chroma pair 1.
        const int32_t kk = clampi(floorDiv(c0, 2) + moves(rem0, i, step, 65536), 0, lastPair);
        if (sk == kYuv422 || sk == kYuv420 || sk == kYuv444) {
          const Yuv q = rd.yuv(row, cc, kk);
          raw = q;
          const Rgb e = ycc(q.y << 15, q.u - 128, q.v - 128);
          o = e;
          if (dk == kRgb565) {
            if (sk == kYuv444) {
              // Noise in the Q15 scale of the sums below. Shifting by 18 drops 15 fraction bits
              // and 3 colour bits; green keeps one bit more, so it gets half the noise.
              const int32_t N = dith ? int32_t(s * amp * 4) : 0;
              const int32_t y15 = q.y * 32768, u = q.u - 128, v = q.v - 128;
              r5 = std::clamp((y15 + 45941 * v + N) >> 18, 0, 31);
              g6 = std::clamp((y15 - 11272 * u - 23396 * v + (N >> 1)) >> 17, 0, 63);
              b5 = std::clamp((y15 + 58065 * u + N) >> 18, 0, 31);
            } else {
              // The same noise in whole 8-bit levels: s = 128 and amp = 512 give 2^25 >> 22 = 8.
              // Here it is added after the colour has been clamped.
              const int32_t n = dith ? int32_t((s * amp * 512) >> 22) : 0;
              r5 = std::min((e.r + n) >> 3, 31), g6 = std::min((e.g + (n >> 1)) >> 2, 63);
              b5 = std::min((e.b + n) >> 3, 31);
            }
          }
        } else {
          int32_t v[3];
          for (int ch = 0; ch < 3; ch++) v[ch] = rd.rgb(row, cc, ch);
          // Fields are widened by shifting alone, so a full red of 31 becomes 248, not 255.
          if (sk == kRgb565) v[0] <<= 3, v[1] <<= 2, v[2] <<= 3;
          o = t = {v[0], v[1], v[2]};
          a = rd.alpha(row, cc);
          const int32_t n = dith ? int32_t((s * amp * 512) >> 22) : 0;
          r5 = std::min(v[0] + n, 255) >> 3, g6 = std::min(v[1] + (n >> 1), 255) >> 2;
          b5 = std::min(v[2] + n, 255) >> 3;
        }
      } else {
        const int64_t m = moves(rem0, i, step, 32768);
        // wx is the distance to the next column and so the weight of the left sample, from 1 to
        // 32768. At position 2.25 it is 24576.
        const int32_t wx = int32_t(rem0 - i * step + m * 32768);
        const int32_t cl = clampi(c0 + m, 0, last), cr = clampi(c0 + m + 1, 0, last);
        const int64_t mc = moves(rem0, i, step, 65536);
        // The right pair starts from the pair of the next column, so it equals the left one while
        // c0 is even and leads by one when c0 is odd.
        const int32_t kl = clampi(c0 / 2 + mc, 0, lastPair), kr = clampi((c0 + 1) / 2 + mc, 0, lastPair);
        // Two Q15 factors shifted by 8 give weights in Q22. Each is rounded down, so their sum can
        // fall up to 3 short of 0x400000.
        const int32_t w[4] = {(wy * wx) >> 8, ((32768 - wx) * wy) >> 8, ((32768 - wy) * wx) >> 8,
                              ((32768 - wy) * (32768 - wx)) >> 8};
        const int32_t rows[4] = {top, top, bot, bot}, cols[4] = {cl, cr, cl, cr}, prs[4] = {kl, kr, kl, kr};
        if (sk == kYuv422 || sk == kYuv420) {
          // The last weight takes up the rounding loss, so equal neighbours keep their exact
          // value.
          const int32_t w3 = 0x400000 - w[0] - w[1] - w[2];
          int64_t S[3] = {0, 0, 0};
          for (int j = 0; j < 4; j++) {
            const Yuv q = rd.yuv(rows[j], cols[j], prs[j]);
            const int64_t wj = j == 3 ? w3 : w[j];
            S[0] += wj * q.y, S[1] += wj * q.u, S[2] += wj * q.v;
          }
          const int32_t Y = int32_t((S[0] + 0x200000) >> 22), U = int32_t((S[1] + 0x200000) >> 22),
                        V = int32_t((S[2] + 0x200000) >> 22);
          raw = {Y, U, V};
          o = ycc(Y << 15, U - 128, V - 128);
          const int32_t n = dith ? int32_t((s * amp * 512) >> 22) : 0;
          r5 = std::min((o.r + n) >> 3, 31), g6 = std::min((o.g + (n >> 1)) >> 2, 63);
          b5 = std::min((o.b + n) >> 3, 31);
        } else if (sk == kYuv444) {
          int64_t S[3] = {0, 0, 0}, R[3] = {0, 0, 0};
          for (int j = 0; j < 4; j++) {
            const Yuv q = rd.yuv(rows[j], cols[j], 0);
            // Two sums are kept: S with centred chroma for the RGB conversion, R with stored
            // values for YUV output. They round differently, so one can't be derived from the
            // other.
            S[0] += int64_t(w[j]) * q.y, S[1] += int64_t(w[j]) * (q.u - 128), S[2] += int64_t(w[j]) * (q.v - 128);
            R[0] += int64_t(w[j]) * q.y, R[1] += int64_t(w[j]) * q.u, R[2] += int64_t(w[j]) * q.v;
          }
          raw = {int32_t(R[0] >> 22), int32_t(R[1] >> 22), int32_t(R[2] >> 22)};
          // Centred chroma can be negative, and floorDiv rounds it down instead of toward zero.
          const int32_t y15 = int32_t(S[0] >> 7), u = int32_t(floorDiv(S[1], 1 << 22)),
                        v = int32_t(floorDiv(S[2], 1 << 22));
          o = ycc(y15, u, v);
          const int32_t N = dith ? int32_t(s * amp * 4) : 0;
          r5 = std::clamp((y15 + 45941 * v + N) >> 18, 0, 31);
          g6 = std::clamp((y15 - 11272 * u - 23396 * v + (N >> 1)) >> 17, 0, 63);
          b5 = std::clamp((y15 + 58065 * u + N) >> 18, 0, 31);
        } else {
          uint64_t S[3] = {0, 0, 0};
          for (int j = 0; j < 4; j++)
            for (int ch = 0; ch < 3; ch++) S[ch] += uint64_t(w[j]) * rd.rgb(rows[j], cols[j], ch);
          // Alpha is not interpolated; it comes from the upper left sample.
          a = rd.alpha(top, cl);
          const uint64_t N = dith ? uint64_t(s) * amp * 512 : 0;
          if (sk == kRgb565) {
            // The sums hold 5- and 6-bit fields in Q22, so shifting by 19 or 20 scales them to 8
            // bits and keeps some of the fraction. A red field of 31 at full weight gives 248 in t
            // but 252 in o, which adds half a field step first.
            t = {int32_t(S[0] >> 19), int32_t(S[1] >> 20), int32_t(S[2] >> 19)};
            r5 = int32_t((S[0] + 0x200000) >> 22), g6 = int32_t((S[1] + 0x200000) >> 22);
            b5 = int32_t((S[2] + 0x200000) >> 22);
            o = {int32_t((S[0] + 0x200000) >> 19), int32_t((S[1] + 0x200000) >> 20),
                 int32_t((S[2] + 0x200000) >> 19)};
          } else {
            // Only palette sources get a rounding half here; the other RGB sources are cut off.
            const uint64_t rnd = sk == kIndex8 ? 0x200000 : 0;
            r5 = int32_t(std::min<uint64_t>((S[0] + N + rnd) >> 25, 31));
            g6 = int32_t(std::min<uint64_t>((S[1] + N / 2 + rnd) >> 24, 63));
            b5 = int32_t(std::min<uint64_t>((S[2] + N + rnd) >> 25, 31));
            o = t = {int32_t(S[0] >> 22), int32_t(S[1] >> 22), int32_t(S[2] >> 22)};
          }
        }
      }
      if (sink) {
        // The sink gets the truncated RGB value, which the YUV source branches leave at 0.
        sink(x, y, t);
      } else if (dk == kYuv444) {
        if (sk == kYuv422 || sk == kYuv420 || sk == kYuv444) {
          out[0] = uint8_t(raw.y), out[1] = uint8_t(raw.u), out[2] = uint8_t(raw.v);
        } else {
          // The luma factors add up to 32768 and each chroma row to 0, so white gives 255 and any
          // grey gives chroma 128.
          out[0] = uint8_t(std::min((9798 * t.r + 19235 * t.g + 3735 * t.b) >> 15, 255));
          out[1] = uint8_t(std::clamp((-5538 * t.r - 10846 * t.g + 16384 * t.b) >> 15, -128, 127) + 128);
          out[2] = uint8_t(std::clamp((16384 * t.r - 13730 * t.g - 2654 * t.b) >> 15, -128, 127) + 128);
        }
      } else if (dk == kRgb565) {
        const int p = r5 << 11 | g6 << 5 | b5;
        out[0] = uint8_t(p), out[1] = uint8_t(p >> 8);
      } else {
        out[dl.r] = uint8_t(o.r), out[dl.g] = uint8_t(o.g), out[dl.b] = uint8_t(o.b);
        if (dk == kUint8888) out[dl.a] = uint8_t(a);
      }
    }
  }
  return seed;
}

namespace {
int luma(const Rgb &t) { return std::min((9798 * t.r + 19235 * t.g + 3735 * t.b) >> 15, 255); }
int cb(const Rgb &t) { return std::clamp((-5538 * t.r - 10846 * t.g + 16384 * t.b) >> 15, -128, 127) + 128; }
int cr(const Rgb &t) { return std::clamp((16384 * t.r - 13730 * t.g - 2654 * t.b) >> 15, -128, 127) + 128; }
}  // namespace

// Covers RGB and palette sources going to a luma plane plus a plane of chroma pairs. All pixels
// are sampled first, because a chroma value may need two neighbours.
void referencePairs(tav_qjx_Image *dst, const tav_qjx_Image *src, const Call &c, bool bil) {
  // Without this return the sink would never run, and the zeros in T would be written out as
  // black.
  if (c.rotation > 3) return;
  const int32_t x0 = c.rect[0], y0 = c.rect[1], x1 = c.rect[2], y1 = c.rect[3], n = x1 - x0;
  const int W = dst->width, H = dst->height;
  const bool is420 = dst->format == 26 || dst->format == 28;
  const Layout l = layoutOf(dst->format);
  std::vector<Rgb> T(size_t(std::max(n, 0)) * std::max(y1 - y0, 0));
  reference(dst, src, c, bil, false, [&](int32_t x, int32_t y, const Rgb &t) {
    T[size_t(y - y0) * n + (x - x0)] = t;
  });
  const Kind sk = kindOf(src->format);
  auto place = [&](int i, int y, int *col, int *row) {
    const int x = x0 + i;
    switch (c.rotation) {
      case 0: *col = x, *row = y; break;
      case 1: *col = y, *row = H - 1 - x; break;
      case 2: *col = W - 1 - x, *row = H - 1 - y; break;
      default: *col = W - 1 - y, *row = x; break;
    }
  };
  auto setChroma = [&](int col, int row, const Rgb &t) {
    // Clearing the low bit finds the pair's first byte: column 5 shares bytes 4 and 5 with column
    // 4.
    uint8_t *p = dst->plane1 + (is420 ? row / 2 : row) * dst->pitch1 + (col & ~1);
    p[l.g] = uint8_t(cb(t)), p[l.b] = uint8_t(cr(t));
  };
  for (int y = y0; y < y1; y++) {
    const Rgb *row = &T[size_t(y - y0) * n];
    for (int i = 0; i < n; i++) {
      int col, r;
      place(i, y, &col, &r);
      dst->plane0[r * dst->pitch0 + col] = uint8_t(luma(row[i]));
    }
    const bool even = y % 2 == 0;
    if (c.rotation % 2 == 0) {
      // Head, pairs, tail.
      const int first = c.rotation == 0 ? x0 : W - 1 - x0;
      // A lone head pixel is one whose pair partner lies before the span. Walking right from x0 =
      // 3, that is column 3. Walking left with W = 8 and x0 = 1, the walk starts at column 6,
      // which is alone, and then takes 5 and 4 together.
      const bool head = c.rotation == 0 ? first % 2 == 1 : first % 2 == 0;
      bool pairsOn = true, lonesOn = true;
      // In 4:2:0 two rows share one chroma row. Without bilinear sampling both write and the later
      // one stays; with it only even rows write pairs, though RGB565 and palette sources still
      // write lone pixels on odd rows.
      if (is420 && bil) pairsOn = even, lonesOn = even || sk == kRgb565 || sk == kIndex8;
      auto lone = [&](int i) {
        int col, r;
        place(i, y, &col, &r);
        if (lonesOn) setChroma(col, r, row[i]);
      };
      int i = 0;
      if (head && n > 0) lone(i++);
      for (; i + 1 < n; i += 2) {
        int col, r;
        place(i, y, &col, &r);
        // A pair stores the chroma of the mean colour, rounded down per channel; a lone pixel uses
        // its own colour.
        const Rgb m = {(row[i].r + row[i + 1].r) >> 1, (row[i].g + row[i + 1].g) >> 1,
                       (row[i].b + row[i + 1].b) >> 1};
        if (pairsOn) setChroma(col, r, m);
      }
      if (i < n) lone(i);
    } else if (even) {
      // In a quarter turn one walk row fills a destination column, so rows y and y + 1 can share a
      // chroma column. Only even y writes it, from single pixels without averaging.
      for (int k = 0; k < n; k++) {
        int col, r;
        place(k, y, &col, &r);
        bool take = true;
        if (is420) {
          if (!bil) {
            // The walk's first pixel alone when its block has no other pixel in the
            // span, then every second pixel from the one after it.
            const bool loneFirst = c.rotation == 1 ? (H - 1 - x0) % 2 == 0 : x0 % 2 == 1;
            // With rotation 3 and x0 = 1 this takes k = 0, 1, 3, 5; with x0 = 0 it takes 0, 2, 4.
            take = loneFirst ? (k == 0 || k % 2 == 1) : k % 2 == 0;
          } else if (c.rotation == 1) {
            take = r % 2 == 0;
          } else {
            // The parity includes H, although the destination row is x0 + k: H = 8 and x0 = 0 take
            // k = 1, 3, 5.
            take = (H - 1 - x0 + k) % 2 == 0;
          }
        }
        if (take) setChroma(col, r, row[k]);
      }
    }
  }
}

}  // namespace conv_test

namespace conv_test {

// Luma is resampled per pixel and chroma per destination pair, without passing through RGB. The
// chroma pass first lists the pairs to write, then samples the source once or twice for each.
void referenceYuvPairs(tav_qjx_Image *dst, const tav_qjx_Image *src, const Call &c, bool bil) {
  const Kind sk = kindOf(src->format);
  const bool semi = sk != kYuv444, is420 = dst->format == 26 || dst->format == 28;
  const Layout sl = layoutOf(src->format), dl = layoutOf(dst->format);
  const int32_t x0 = c.rect[0], y0 = c.rect[1], x1 = c.rect[2], y1 = c.rect[3], n = x1 - x0;
  const int64_t W = dst->width, H = dst->height;
  const bool odd = c.rotation & 1;
  const int64_t step = c.t.scaleX == 0 ? 0 : (int64_t(1) << 30) / c.t.scaleX;
  if (c.rotation > 3) return;
  // Only bilinear sampling of two-plane sources starts from pixel centres here; packed 4:4:4
  // starts from the corner mapping even when bilinear, while its rows below are still centred.
  int32_t start;
  if (bil && semi)
    start = std::max(0, int32_t((2 * int64_t(c.t.alignWidth) * (int64_t(x0) * 32768 - c.offX) +
                                 (int64_t(c.t.alignWidth) - (odd ? H : W)) * 32768) / (2 * (odd ? H : W))));
  else
    start = c.t.scaleX == 0 ? 0 : int32_t((int64_t(x0) * 32768 - c.offX) * 32768 / c.t.scaleX);
  const int64_t rem0 = 32768 - (start & 0x7FFF), c0 = start >> 15;
  const int32_t last = c.t.srcWidth - 1, lastPair = last / 2;
  const int bpp = semi ? 1 : 3;
  auto lumaAt = [&](int row, int col) { return int(src->plane0[row * src->pitch0 + col * bpp]); };
  auto chromaAt = [&](int row, int col, int which) {  // which 0 = U, 1 = V; col a luma column
    if (!semi) return int(src->plane0[row * src->pitch0 + 3 * col + 1 + which]);
    const int crow = sk == kYuv420 ? row / 2 : row;
    return int(src->plane1[crow * src->pitch1 + 2 * (col / 2) + (which ? sl.b : sl.g)]);
  };
  for (int32_t y = y0; y < y1; y++) {
    int r = 0, top = 0, bot = 0, wy = 32768;
    if (!bil) {
      const int32_t q = c.t.scaleY == 0 ? 0 : int32_t((int64_t(y) * 32768 - c.offY) * 32768 / c.t.scaleY);
      r = std::clamp(q >> 15, 0, (semi ? src->height : c.t.srcHeight) - 1);
    } else {
      const int64_t D = odd ? W : H, S = c.t.alignHeight;
      const int32_t sy = std::max(0, int32_t((2 * S * (int64_t(y) * 32768 - c.offY) + (S - D) * 32768) / (2 * D)) + 32768);
      wy = 32768 - (sy & 0x7FFF);
      int rr = sy >> 15;
      if (semi) {
        rr = std::min(rr, src->height - 1);
        top = std::max(rr - 1, 0), bot = std::max(rr, 0);
      } else {
        top = std::clamp(rr - 1, 0, c.t.srcHeight - 1), bot = std::clamp(rr, 0, c.t.srcHeight - 1);
      }
    }
    auto w4 = [&](int64_t wx, int64_t w[4]) {
      w[0] = (wy * wx) >> 8, w[1] = ((32768 - wx) * wy) >> 8, w[2] = ((32768 - wy) * wx) >> 8;
      // Two-plane sources give the rounding loss to the last weight and later round to nearest;
      // packed 4:4:4 does neither and rounds down.
      w[3] = semi ? 0x400000 - w[0] - w[1] - w[2] : ((32768 - wy) * (32768 - wx)) >> 8;
    };
    // Luma: pixel i at column start + i * step.
    for (int i = 0; i < n; i++) {
      const int64_t x = x0 + i;
      int64_t col, row;
      switch (c.rotation) {
        case 0: col = x, row = y; break;
        case 1: col = y, row = H - 1 - x; break;
        case 2: col = W - 1 - x, row = H - 1 - y; break;
        default: col = W - 1 - y, row = x; break;
      }
      // c0 + mv is the whole part of start + i * step, so cl serves as the nearest column as well
      // as the left neighbour.
      const int64_t mv = i * step - rem0 < 0 ? 0 : (i * step - rem0) / 32768 + 1;
      const int cl = std::clamp<int64_t>(c0 + mv, 0, last), cr = std::clamp<int64_t>(c0 + mv + 1, 0, last);
      int v;
      if (!bil) {
        v = lumaAt(r, cl);
      } else {
        int64_t w[4];
        w4(rem0 - i * step + mv * 32768, w);
        v = int((w[0] * lumaAt(top, cl) + w[1] * lumaAt(top, cr) + w[2] * lumaAt(bot, cl) +
                 w[3] * lumaAt(bot, cr) + (semi ? 0x200000 : 0)) >> 22);
      }
      dst->plane0[row * dst->pitch0 + col] = uint8_t(v);
    }
    // An empty span must stop here, since the pair loops below end only on meeting their last
    // pair.
    if (n <= 0) continue;
    const bool rowWalk = !odd;
    // For packed 4:4:4 an odd walk row adds no chroma when it shares its chroma row or column with
    // another. Two-plane sources write on every row, so the later row stays.
    if (!semi && y % 2 != 0 && (is420 || !rowWalk)) continue;
    // The destination pairs of the chroma pass, in order.
    std::vector<std::pair<int64_t, int64_t>> units;  // chroma row, byte
    if (rowWalk) {
      const int64_t drow = c.rotation == 0 ? y : H - 1 - y;
      // Pairs that are only partly covered count too: x0 = 3 and x1 = 7 touch columns 3 to 6 and
      // so pairs 1, 2 and 3.
      const int64_t firstCol = c.rotation == 0 ? x0 : W - 1 - x0, lastCol = c.rotation == 0 ? x1 - 1 : W - x1;
      for (int64_t p = firstCol / 2;; p += c.rotation == 0 ? 1 : -1) {
        units.push_back({is420 ? drow / 2 : drow, 2 * p});
        if (p == lastCol / 2) break;
      }
    } else {
      const int64_t col = c.rotation == 1 ? y : W - 1 - y;
      auto rowOf = [&](int i) { return c.rotation == 1 ? H - 1 - (x0 + i) : x0 + i; };
      if (!is420) {
        for (int i = 0; i < n; i++) units.push_back({rowOf(i), col & ~1});
      } else if (semi) {
        // Lists each chroma row touched from the first to the last pixel.
        const int64_t a = rowOf(0) / 2, b = rowOf(n - 1) / 2;
        for (int64_t q = a;; q += c.rotation == 1 ? -1 : 1) {
          units.push_back({q, col & ~1});
          if (q == b) break;
        }
      } else {
        // Counts pairs from the first pixel rather than by rows touched. With rotation 3, x0 = 1
        // and n = 4 this gives chroma rows 0 and 1, where the branch above gives 0, 1 and 2.
        for (int i = 0; i < (n + 1) / 2; i++) units.push_back({rowOf(0) / 2 + (c.rotation == 1 ? -i : i), col & ~1});
      }
    }
    const bool perPixel = !rowWalk && !is420, two = !semi && !bil && rowWalk;
    // unit is the distance that triggers a move and inc the columns moved. A two-plane source
    // stepped per pixel needs two columns for the next pair. Packed 4:4:4 stepped once per pair
    // moves two columns at a time.
    const int64_t unit = semi && perPixel ? 65536 : 32768, inc = semi || perPixel || two ? 1 : 2;
    // U and V after j advances of the cursor.
    auto at = [&](int64_t j, int uv[2]) {
      const int64_t mv = j * step - rem0 < 0 ? 0 : (j * step - rem0) / unit + 1;
      const int64_t wx = rem0 - j * step + mv * unit;
      for (int which = 0; which < 2; which++) {
        if (semi) {
          const int64_t kl = std::clamp<int64_t>((c0 >> 1) + mv, 0, lastPair);
          const int64_t kr = std::clamp<int64_t>(((c0 + 1) >> 1) + mv, 0, lastPair);
          if (!bil) {
            uv[which] = chromaAt(r, int(2 * kl), which);
          } else {
            int64_t w[4];
            w4(wx, w);
            // With unit 65536 wx can exceed 32768, which makes the right-hand weights negative:
            // rem0 = 32768, step = 16384 and j = 2 give wx = 65536. The clamp keeps such results
            // within a byte.
            uv[which] = std::clamp(int((w[0] * chromaAt(top, int(2 * kl), which) + w[1] * chromaAt(top, int(2 * kr), which) +
                                        w[2] * chromaAt(bot, int(2 * kl), which) + w[3] * chromaAt(bot, int(2 * kr), which) +
                                        0x200000) >> 22), 0, 255);
          }
        } else {
          const int cl = int(std::clamp<int64_t>(c0 + inc * mv, 0, last));
          const int cr = int(std::clamp<int64_t>(c0 + 1 + inc * mv, 0, last));
          if (!bil) {
            const int a = chromaAt(r, cl, which);
            // In a quarter turn the two pixels of a pair come from neighbouring rows, so chroma is
            // averaged down the source. For row walks the caller averages sideways instead.
            uv[which] = rowWalk ? a : (a + chromaAt(std::min(r + 1, src->height - 1), cl, which)) >> 1;
          } else {
            int64_t w[4];
            w4(wx, w);
            uv[which] = int((w[0] * chromaAt(top, cl, which) + w[1] * chromaAt(top, cr, which) +
                             w[2] * chromaAt(bot, cl, which) + w[3] * chromaAt(bot, cr, which)) >> 22);
          }
        }
      }
    };
    for (size_t j = 0; j < units.size(); j++) {
      int uv[2];
      // With two samples per pair, pair 3 averages cursor positions 6 and 7.
      at(two ? 2 * int64_t(j) : int64_t(j), uv);
      if (two) {
        int uv2[2];
        at(2 * int64_t(j) + 1, uv2);
        uv[0] = (uv[0] + uv2[0]) >> 1, uv[1] = (uv[1] + uv2[1]) >> 1;
      }
      uint8_t *p = dst->plane1 + units[j].first * dst->pitch1 + units[j].second;
      p[dl.g] = uint8_t(uv[0]), p[dl.b] = uint8_t(uv[1]);
    }
  }
}

}  // namespace conv_test
