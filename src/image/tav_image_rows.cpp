// Scalar row kernels (see tav_image_rows.h).
#include "image/tav_image_rows.h"

#include "image/tav_image_color.h"
#include "image/tav_image_layout.h"

// Processes single image rows in plain C++: YUV to RGB, RGB888 to RGB565 or YUV, and reduction by
// a factor f to one 8-bit value per cell. The kernels keep no state and check no bounds, so
// callers supply rows long enough for the count given. The shrink kernels average one, two or four
// samples of a cell, taken from its first row r0 and a second row rk, and always round down. Those
// for mosaic data select green samples by column parity. Colour output goes through putRgb, which
// fills alpha with 255 only where the layout has it.
static inline void putRgb(uint8_t* px, const tav_RgbOut* out, uint8_t r, uint8_t g, uint8_t b) {
  px[out->r] = r;
  px[out->g] = g;
  px[out->b] = b;
  if (out->a >= 0) px[out->a] = 255;
}

// Two neighbouring pixels share a chroma sample, and step is the distance between samples: 1 for
// separate planes, 2 for interleaved ones. Five pixels use chroma 0, 0, 1, 1, 2, so y has to start
// on the first pixel of a pair.
void tav_row_yuvHalfToRgb_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, int step,
                            uint8_t* dst, int n, const tav_RgbOut* out) {
  for (int i = 0; i < n; ++i) {
    uint8_t r, g, b;
    tav_yuvToRgb(y[i], u[(i >> 1) * step], v[(i >> 1) * step], &r, &g, &b);
    putRgb(dst + i * out->bpp, out, r, g, b);
  }
}

void tav_row_rgb888ToRgb565_C(const uint8_t* src, uint8_t* dst, int n) {
  for (int i = 0; i < n; ++i) {
    const uint16_t w = tav_packRgb565(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
    // Stored by copy because dst need not be 2-byte aligned; the word keeps the machine's byte
    // order.
    __builtin_memcpy(dst + 2 * i, &w, 2);
  }
}

void tav_row_rgb888ToYuvHalf_C(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v, int step, int n) {
  for (int i = 0; i < n; ++i) y[i] = tav_rgbToY(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
  // A null u asks for luma only; v is then not looked at either.
  if (!u) return;
  int k = 0;
  // Each full pair gives one chroma sample from its channel sums. For n = 5 the loop handles pairs
  // 0 and 1 and leaves k = 2, so pixel 4 is converted alone below.
  for (; 2 * k + 1 < n; ++k) {
    const uint8_t* p = src + 6 * k;
    const int32_t sr = p[0] + p[3], sg = p[1] + p[4], sb = p[2] + p[5];
    u[k * step] = tav_rgbPairToU(sr, sg, sb);
    v[k * step] = tav_rgbPairToV(sr, sg, sb);
  }
  if (2 * k < n) {
    const uint8_t* p = src + 6 * k;
    u[k * step] = tav_rgbToU(p[0], p[1], p[2]);
    v[k * step] = tav_rgbToV(p[0], p[1], p[2]);
  }
}

void tav_row_shrink8_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f) {
  switch (f) {
    case 1:
      for (int x = 0; x < w; ++x) out[x] = r0[x];
      break;
    case 2:
      // Two samples on a diagonal stand for the 2 by 2 cell. The sum is formed as int, so it
      // cannot overflow, and 10 and 11 give 10.
      for (int x = 0; x < w; ++x) out[x] = (uint8_t)((r0[2 * x] + rk[2 * x + 1]) >> 1);
      break;
    default:  // 3 and 4: four samples two apart
      for (int x = 0; x < w; ++x) {
        // Cell 1 reads columns 3 and 5 for f = 3, and columns 4 and 6 for f = 4, in both rows.
        const int c = f * x;
        out[x] = (uint8_t)((r0[c] + r0[c + 2] + rk[c] + rk[c + 2]) >> 2);
      }
      break;
  }
}

namespace {

// Same sampling as tav_row_shrink8_C, but on one byte of each Bpp-byte pixel. That byte is the one
// r0 and rk point at, so another channel is chosen by advancing both pointers. Each loop of four
// is followed by one that finishes the remaining cells from the same x.
template <int Bpp>
void shrinkPixelByteRow(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f) {
  int x = 0;
  switch (f) {
    case 1:
      for (; x + 4 <= w; x += 4) {
        const uint8_t* a = r0 + (int64_t)Bpp * x;
        out[x] = a[0], out[x + 1] = a[Bpp], out[x + 2] = a[2 * Bpp], out[x + 3] = a[3 * Bpp];
      }
      for (; x < w; ++x) out[x] = r0[(int64_t)Bpp * x];
      break;
    case 2: {
      auto cell = [&](int i) {
        const int64_t c = 2 * (int64_t)Bpp * i;
        return (uint8_t)((r0[c] + rk[c + Bpp]) >> 1);
      };
      for (; x + 4 <= w; x += 4) out[x] = cell(x), out[x + 1] = cell(x + 1), out[x + 2] = cell(x + 2), out[x + 3] = cell(x + 3);
      for (; x < w; ++x) out[x] = cell(x);
      break;
    }
    default: {  // 3 and 4: four samples two apart
      auto cell = [&](int i) {
        const int64_t c = (int64_t)f * Bpp * i;
        return (uint8_t)((r0[c] + r0[c + 2 * Bpp] + rk[c] + rk[c + 2 * Bpp]) >> 2);
      };
      for (; x + 4 <= w; x += 4) out[x] = cell(x), out[x + 1] = cell(x + 1), out[x + 2] = cell(x + 2), out[x + 3] = cell(x + 3);
      for (; x < w; ++x) out[x] = cell(x);
      break;
    }
  }
}

}  // namespace

// Any bpp other than 3 is handled as 4.
void tav_row_shrinkPixelByte_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f, int bpp) {
  if (bpp == 3) shrinkPixelByteRow<3>(r0, rk, out, w, f);
  else shrinkPixelByteRow<4>(r0, rk, out, w, f);
}

void tav_row_shrink422_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f, int y0, int y1) {
  // Pixel 2g is byte y0 of group g, pixel 2g + 1 byte y1; each loop reads the
  // groups its rule names directly.
  int x = 0;
  switch (f) {
    case 1:
      for (; x + 2 <= w; x += 2) {
        out[x] = r0[2 * x + y0];
        out[x + 1] = r0[2 * x + y1];
      }
      if (x < w) out[x] = r0[2 * x + y0];
      break;
    case 2:  // even pixel 2x of row 0, odd pixel 2x + 1 of row 1: both in group x
      for (; x < w; ++x) out[x] = (uint8_t)((r0[4 * x + y0] + rk[4 * x + y1]) >> 1);
      break;
    case 3:  // two cells per unit of three groups: even pixels, then odd pixels
      // Three pixels per cell is odd, so cells alternate between the two luma bytes. Cell 0 uses
      // pixels 0 and 2, which are y0 of groups 0 and 1; cell 1 uses pixels 3 and 5, which are y1
      // of groups 1 and 2. Two cells cover 12 bytes, hence 6 * x for even x.
      for (; x + 2 <= w; x += 2) {
        const uint8_t* a = r0 + 6 * (int64_t)x;
        const uint8_t* b = rk + 6 * (int64_t)x;
        out[x] = (uint8_t)((a[y0] + a[4 + y0] + b[y0] + b[4 + y0]) >> 2);
        out[x + 1] = (uint8_t)((a[4 + y1] + a[8 + y1] + b[4 + y1] + b[8 + y1]) >> 2);
      }
      if (x < w) {
        const uint8_t* a = r0 + 6 * (int64_t)x;
        const uint8_t* b = rk + 6 * (int64_t)x;
        out[x] = (uint8_t)((a[y0] + a[4 + y0] + b[y0] + b[4 + y0]) >> 2);
      }
      break;
    default:  // 4: even pixels 4x and 4x + 2, groups 2x and 2x + 1
      for (; x < w; ++x) {
        const uint8_t* a = r0 + 8 * (int64_t)x;
        const uint8_t* b = rk + 8 * (int64_t)x;
        out[x] = (uint8_t)((a[y0] + a[4 + y0] + b[y0] + b[4 + y0]) >> 2);
      }
      break;
  }
}

static inline uint32_t green565(const uint8_t* row, int64_t i) {
  uint16_t w;
  __builtin_memcpy(&w, row + 2 * i, 2);
  return (w >> 5) & 63u;
}

// Green has six bits, and each branch scales its sum to four samples' worth. The maximum is 4 * 63
// = 252 for any factor, so the result fits a byte without a shift.
void tav_row_shrink565_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f) {
  for (int x = 0; x < w; ++x) {
    const int64_t c = (int64_t)f * x;
    uint32_t v;
    if (f == 1) v = 4 * green565(r0, c);
    else if (f == 2) v = 2 * (green565(r0, c) + green565(rk, c + 1));
    else v = green565(r0, c) + green565(r0, c + 2) + green565(rk, c) + green565(rk, c + 2);
    out[x] = (uint8_t)v;
  }
}

namespace {

template <int Bytes>
inline uint32_t sampleAt(const uint8_t* row, int64_t i) {
  return tav_image_sample<Bytes>(row, i);
}

// ph0, 0 or 1, is the column of the first green in r0. For f = 2 rk has its greens in the opposite
// columns, hence 1 - ph0; in the last branch rk shares r0's columns. s reduces deeper samples
// after averaging: 400 and 403 with s = 2 give 401, then 100.
template <int Bytes>
void shrinkGreenRow(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f, int ph0, int s) {
  int x = 0;
  if (f == 1) {
    // Only every second sample is green, so both outputs of a pair take the same one.
    for (; x + 2 <= w; x += 2) out[x] = out[x + 1] = (uint8_t)(sampleAt<Bytes>(r0, x + ph0) >> s);
    if (x < w) out[x] = (uint8_t)(sampleAt<Bytes>(r0, x + ph0) >> s);
  } else if (f == 2) {
    for (; x < w; ++x)
      out[x] = (uint8_t)(((sampleAt<Bytes>(r0, 2 * (int64_t)x + ph0) + sampleAt<Bytes>(rk, 2 * (int64_t)x + 1 - ph0)) >>
                          1) >> s);
  } else {
    for (; x < w; ++x) {
      const int64_t c = 4 * (int64_t)x + ph0;
      out[x] = (uint8_t)(((sampleAt<Bytes>(r0, c) + sampleAt<Bytes>(r0, c + 2) + sampleAt<Bytes>(rk, c) +
                           sampleAt<Bytes>(rk, c + 2)) >> 2) >> s);
    }
  }
}

// Neighbouring 3 by 3 cells start on opposite parity, so their greens alternate between the
// corners and the middles of the sides. corner0 says which pattern cell 0 has. Both take four
// samples, so a shift by 2 gives the mean.
template <int Bytes>
void shrinkGreen3Row(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* out, int w, int corner0,
                     int s) {
  auto corner = [&](int64_t c) {
    return (uint8_t)(((sampleAt<Bytes>(r0, c) + sampleAt<Bytes>(r0, c + 2) + sampleAt<Bytes>(r2, c) +
                       sampleAt<Bytes>(r2, c + 2)) >> 2) >> s);
  };
  auto edge = [&](int64_t c) {
    return (uint8_t)(((sampleAt<Bytes>(r0, c + 1) + sampleAt<Bytes>(r1, c) + sampleAt<Bytes>(r1, c + 2) +
                       sampleAt<Bytes>(r2, c + 1)) >> 2) >> s);
  };
  int x = 0;
  for (; x + 2 <= w; x += 2) {  // one cell of each pattern
    const int64_t c = 3 * (int64_t)x;
    if (corner0) {
      out[x] = corner(c);
      out[x + 1] = edge(c + 3);
    } else {
      out[x] = edge(c);
      out[x + 1] = corner(c + 3);
    }
  }
  if (x < w) out[x] = corner0 ? corner(3 * (int64_t)x) : edge(3 * (int64_t)x);
}

}  // namespace

void tav_row_shrinkGreen_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f, int ph0,
                           int bytes, int s) {
  if (bytes == 1) shrinkGreenRow<1>(r0, rk, out, w, f, ph0, s);
  else shrinkGreenRow<2>(r0, rk, out, w, f, ph0, s);
}

void tav_row_shrinkGreen3_C(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* out, int w,
                            int corner0, int bytes, int s) {
  if (bytes == 1) shrinkGreen3Row<1>(r0, r1, r2, out, w, corner0, s);
  else shrinkGreen3Row<2>(r0, r1, r2, out, w, corner0, s);
}

void tav_row_shrinkGreen5_C(const uint8_t* r1, const uint8_t* r3, uint8_t* out, int w, int green0) {
  auto green = [&](const uint8_t* a, const uint8_t* b) {  // cell with (1, 1) green
    return (uint8_t)((a[1] + a[3] + b[1] + b[3]) >> 2);
  };
  // Here the greens of both rows lie in columns 0, 2 and 4. Taking 0 and 2 above, 2 and 4 below
  // gives four samples centred on column 2.
  auto other = [&](const uint8_t* a, const uint8_t* b) { return (uint8_t)((a[0] + a[2] + b[2] + b[4]) >> 2); };
  int x = 0;
  for (; x + 2 <= w; x += 2) {  // one cell of each pattern
    const uint8_t* a = r1 + 5 * (int64_t)x;
    const uint8_t* b = r3 + 5 * (int64_t)x;
    if (green0) {
      out[x] = green(a, b);
      out[x + 1] = other(a + 5, b + 5);
    } else {
      out[x] = other(a, b);
      out[x + 1] = green(a + 5, b + 5);
    }
  }
  if (x < w) {
    const uint8_t* a = r1 + 5 * (int64_t)x;
    const uint8_t* b = r3 + 5 * (int64_t)x;
    out[x] = green0 ? green(a, b) : other(a, b);
  }
}

// Adds to acc without clearing it, so the caller zeroes it before the first row. row must point at
// a green sample; n = 5 adds samples 0, 2 and 4 to three sums.
void tav_row_addGreens_C(const uint8_t* row, uint32_t* acc, int n, int bytes) {
  if (bytes == 1) {
    for (int k = 0; 2 * k < n; ++k) acc[k] += row[2 * k];
  } else {
    for (int k = 0; 2 * k < n; ++k) acc[k] += sampleAt<2>(row, 2 * k);
  }
}
