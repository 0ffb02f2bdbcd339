#include "convert_testutil.h"

#include <algorithm>
#include <cstdlib>

namespace conv_test {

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

int bytesOf(Kind k) {
  switch (k) {
    case kRgb565: return 2;
    case kUint888: case kYuv444: return 3;
    case kUint8888: return 4;
    default: return 1;
  }
}

namespace {

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int32_t clampi(int64_t v, int64_t lo, int64_t hi) { return int32_t(v < lo ? lo : v > hi ? hi : v); }

// Centre-aligned Q15 position of the bilinear kernels: (p + 1/2) S / D - 1/2, at least 0.
int32_t centred(int64_t pos, int64_t S, int64_t D) {
  if (D == 0) return 0;
  const int32_t q = int32_t((2 * S * pos + (S - D) * 32768) / (2 * D));
  return q;
}

int32_t corner(int64_t p, int64_t off, int32_t scale) {
  return scale == 0 ? 0 : int32_t((p * 32768 - off) * 32768 / scale);
}

// Number of unit moves after i steps of a remainder that starts at rem0.
int64_t moves(int64_t rem0, int64_t i, int64_t step, int64_t unit) {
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
      return ch == 0 ? v >> 11 : ch == 1 ? (v >> 5) & 63 : v & 31;
    }
    if (k == kIndex8) return (pal[p[col]] >> (8 * ch)) & 255;
    const int bpp = tav_qjx_Image_isUint8888(uint8_t(im->format)) ? 4 : 3;
    return p[col * bpp + (ch == 0 ? l.r : ch == 1 ? l.g : l.b)];
  }
  int32_t alpha(int32_t row, int32_t col) const {
    if (k == kIndex8) return 255;
    if (!tav_qjx_Image_isUint8888(uint8_t(im->format))) return 0;
    if (k != kUint8888) return 0;
    return im->plane0[size_t(row) * im->pitch0 + col * 4 + l.a];
  }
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

struct Rgb {
  int32_t r, g, b;
};

Rgb ycc(int32_t y15, int32_t u, int32_t v) {  // u, v centred
  return {std::clamp((y15 + 45941 * v) >> 15, 0, 255),
          std::clamp((y15 + 11272 * -u + 23396 * -v) >> 15, 0, 255),
          std::clamp((y15 + 58065 * u) >> 15, 0, 255)};
}

}  // namespace

uint32_t reference(tav_qjx_Image *dst, const tav_qjx_Image *src, const Call &c, bool bil,
                   bool dith) {
  const Kind sk = kindOf(src->format), dk = kindOf(dst->format);
  const Reader rd = {src, sk, layoutOf(src->format), c.palette};
  const Layout dl = layoutOf(dst->format);
  const int db = dk == kRgb565 ? 2 : bytesOf(dk);
  const int64_t W = dst->width, H = dst->height;
  const int64_t step = c.t.scaleX == 0 ? 0 : (int64_t(1) << 30) / c.t.scaleX;
  const int32_t last = c.t.srcWidth - 1, lastPair = last / 2;
  const bool odd = c.rotation & 1;
  const int64_t D = odd ? H : W, Dy = odd ? W : H;
  int32_t start;
  if (bil) {
    if (c.rotation > 3) return c.seed;
    start = std::max(0, centred(int64_t(c.rect[0]) * 32768 - c.offX, c.t.alignWidth, D));
  } else {
    if (c.rotation > 3) return c.seed;
    start = corner(c.rect[0], c.offX, c.t.scaleX);
  }
  const int64_t rem0 = 32768 - (start & 0x7FFF), c0 = start >> 15;
  const uint32_t amp = uint32_t(std::clamp(c.dither, 0, 16383));
  uint32_t seed = c.seed;
  for (int32_t y = c.rect[1]; y < c.rect[3]; y++) {
    int32_t wy = 0, top = 0, bot = 0, row = 0;
    if (bil) {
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
        s = seed >> 24;
        seed = seed * 69069u + 1u;
      }
      int64_t col, rowD;
      switch (c.rotation) {
        case 0: col = x, rowD = y; break;
        case 1: col = y, rowD = H - 1 - x; break;
        case 2: col = W - 1 - x, rowD = H - 1 - y; break;
        default: col = W - 1 - y, rowD = x; break;
      }
      uint8_t *out = dst->plane0 + rowD * dst->pitch0 + col * db;
      // Sampling.
      int32_t r5 = 0, g6 = 0, b5 = 0;  // RGB565 destination
      Rgb o = {0, 0, 0};               // 8-bit destination
      int32_t a = 0;
      if (!bil) {
        const int64_t pos = int64_t(start) + i * step;
        const int32_t cc = clampi(floorDiv(pos, 32768), 0, last);
        const int32_t kk = clampi(floorDiv(c0, 2) + moves(rem0, i, step, 65536), 0, lastPair);
        if (sk == kYuv422 || sk == kYuv420 || sk == kYuv444) {
          const Yuv q = rd.yuv(row, cc, kk);
          const Rgb e = ycc(q.y << 15, q.u - 128, q.v - 128);
          o = e;
          if (dk == kRgb565) {
            if (sk == kYuv444) {
              const int32_t N = dith ? int32_t(s * amp * 4) : 0;
              const int32_t y15 = q.y * 32768, u = q.u - 128, v = q.v - 128;
              r5 = std::clamp((y15 + 45941 * v + N) >> 18, 0, 31);
              g6 = std::clamp((y15 - 11272 * u - 23396 * v + (N >> 1)) >> 17, 0, 63);
              b5 = std::clamp((y15 + 58065 * u + N) >> 18, 0, 31);
            } else {
              const int32_t n = dith ? int32_t((s * amp * 512) >> 22) : 0;
              r5 = std::min((e.r + n) >> 3, 31), g6 = std::min((e.g + (n >> 1)) >> 2, 63);
              b5 = std::min((e.b + n) >> 3, 31);
            }
          }
        } else {
          int32_t v[3];
          for (int ch = 0; ch < 3; ch++) v[ch] = rd.rgb(row, cc, ch);
          if (sk == kRgb565) v[0] <<= 3, v[1] <<= 2, v[2] <<= 3;
          o = {v[0], v[1], v[2]};
          a = rd.alpha(row, cc);
          const int32_t n = dith ? int32_t((s * amp * 512) >> 22) : 0;
          r5 = std::min(v[0] + n, 255) >> 3, g6 = std::min(v[1] + (n >> 1), 255) >> 2;
          b5 = std::min(v[2] + n, 255) >> 3;
        }
      } else {
        const int64_t m = moves(rem0, i, step, 32768);
        const int32_t wx = int32_t(rem0 - i * step + m * 32768);
        const int32_t cl = clampi(c0 + m, 0, last), cr = clampi(c0 + m + 1, 0, last);
        const int64_t mc = moves(rem0, i, step, 65536);
        const int32_t kl = clampi(c0 / 2 + mc, 0, lastPair), kr = clampi((c0 + 1) / 2 + mc, 0, lastPair);
        const int32_t w[4] = {(wy * wx) >> 8, ((32768 - wx) * wy) >> 8, ((32768 - wy) * wx) >> 8,
                              ((32768 - wy) * (32768 - wx)) >> 8};
        const int32_t rows[4] = {top, top, bot, bot}, cols[4] = {cl, cr, cl, cr}, prs[4] = {kl, kr, kl, kr};
        if (sk == kYuv422 || sk == kYuv420) {
          const int32_t w3 = 0x400000 - w[0] - w[1] - w[2];
          int64_t S[3] = {0, 0, 0};
          for (int j = 0; j < 4; j++) {
            const Yuv q = rd.yuv(rows[j], cols[j], prs[j]);
            const int64_t wj = j == 3 ? w3 : w[j];
            S[0] += wj * q.y, S[1] += wj * q.u, S[2] += wj * q.v;
          }
          const int32_t Y = int32_t((S[0] + 0x200000) >> 22), U = int32_t((S[1] + 0x200000) >> 22),
                        V = int32_t((S[2] + 0x200000) >> 22);
          o = ycc(Y << 15, U - 128, V - 128);
          const int32_t n = dith ? int32_t((s * amp * 512) >> 22) : 0;
          r5 = std::min((o.r + n) >> 3, 31), g6 = std::min((o.g + (n >> 1)) >> 2, 63);
          b5 = std::min((o.b + n) >> 3, 31);
        } else if (sk == kYuv444) {
          int64_t S[3] = {0, 0, 0};
          for (int j = 0; j < 4; j++) {
            const Yuv q = rd.yuv(rows[j], cols[j], 0);
            S[0] += int64_t(w[j]) * q.y, S[1] += int64_t(w[j]) * (q.u - 128), S[2] += int64_t(w[j]) * (q.v - 128);
          }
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
          a = rd.alpha(top, cl);
          const uint64_t N = dith ? uint64_t(s) * amp * 512 : 0;
          if (sk == kRgb565) {
            r5 = int32_t((S[0] + 0x200000) >> 22), g6 = int32_t((S[1] + 0x200000) >> 22);
            b5 = int32_t((S[2] + 0x200000) >> 22);
            o = {int32_t((S[0] + 0x200000) >> 19), int32_t((S[1] + 0x200000) >> 20),
                 int32_t((S[2] + 0x200000) >> 19)};
          } else {
            const uint64_t rnd = sk == kIndex8 ? 0x200000 : 0;
            r5 = int32_t(std::min<uint64_t>((S[0] + N + rnd) >> 25, 31));
            g6 = int32_t(std::min<uint64_t>((S[1] + N / 2 + rnd) >> 24, 63));
            b5 = int32_t(std::min<uint64_t>((S[2] + N + rnd) >> 25, 31));
            o = {int32_t(S[0] >> 22), int32_t(S[1] >> 22), int32_t(S[2] >> 22)};
          }
        }
      }
      if (dk == kRgb565) {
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

}  // namespace conv_test
