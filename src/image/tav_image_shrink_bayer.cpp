// Green extraction with shrinking from Bayer mosaics. A pixel at absolute
// column X and row Y is green when X + Y + gf is even (gf = 1 for RGGB and
// BGGR), so the rectangle may start at any column and row.
#include <cstddef>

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

// Columns per pass of the general rule: the column sums of one pass live on
// the stack, and a pass holds whole cells.
constexpr int kSumColumns = 2048;

// General rule of the 8-bit and unpacked members: per output row, each source
// row of the band adds its greens into per-column sums (vector rows); each
// cell then adds up its f columns. Cells wider than a pass are left to the
// per-sample walk (returns false).
bool greenGeneral(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f, uint32_t gf, int bytes,
                  uint32_t s, int32_t w, int32_t h) {
  if (f > (uint32_t)kSumColumns) return false;
  // acc[p][k]: the sum of column 2k + p of the pass.
  uint32_t acc[2][kSumColumns / 2];
  const int32_t cellsPerPass = kSumColumns / (int32_t)f;
  const uint64_t fullCount = (uint64_t)f * f;  // greens: half of it, the corner's colour taking the odd one
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = dst->plane0 + (int64_t)y * dst->pitch0;
    const int64_t Y0 = rect[1] + (int64_t)f * y;
    for (int32_t x0 = 0; x0 < w; x0 += cellsPerPass) {
      const int32_t cells = w - x0 < cellsPerPass ? w - x0 : cellsPerPass;
      const int32_t cols = cells * (int32_t)f;
      const int64_t X = rect[0] + (int64_t)f * x0;
      __builtin_memset(acc[0], 0, sizeof(uint32_t) * (size_t)((cols + 1) / 2));
      __builtin_memset(acc[1], 0, sizeof(uint32_t) * (size_t)((cols + 1) / 2));
      for (uint32_t j = 0; j < f; ++j) {
        const int ph = (int)((X + Y0 + j + gf) & 1);  // first green column of the row
        const uint8_t* row = tav_image_row(src, 0, Y0 + j) + (X + ph) * bytes;
        TAV_ROW_SHRINK(tav_row_addGreens)(row, acc[ph], cols - ph, bytes);
      }
      for (int32_t k = 0; k < cells; ++k) {
        const int32_t c0 = k * (int32_t)f;
        uint64_t sum = 0;
        for (int32_t c = c0; c < c0 + (int32_t)f; ++c) sum += acc[c & 1][c >> 1];
        const bool cornerGreen = isGreen(X + c0, Y0, gf);
        const uint64_t count = (f & 1) ? (cornerGreen ? fullCount + 1 : fullCount - 1) / 2 : fullCount / 2;
        out[x0 + k] = (uint8_t)((bytes == 2 ? (sum >> s) : sum) / count);
      }
    }
  }
  return true;
}

// The 8-bit and unpacked members' rows: factors 1 to 4, factor 5 of the 8-bit
// member and the general rule run through the row kernels. Returns the first
// output column left to the per-sample walk (w when none is).
int32_t greenRows(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t f, uint32_t gf, int bytes,
                  uint32_t s, int32_t w, int32_t h) {
  const int64_t L = rect[0];
  auto row = [&](int64_t Y) { return tav_image_row(src, 0, Y) + L * bytes; };
  if (f == 3 || (f == 5 && bytes == 1)) {
    for (int32_t y = 0; y < h; ++y) {
      const int64_t Y0 = rect[1] + (int64_t)f * y;
      // At f = 5 the cell's pixel (1, 1) has the corner's colour.
      const int first = isGreen(L, Y0, gf) ? 1 : 0;
      uint8_t* out = dst->plane0 + (int64_t)y * dst->pitch0;
      if (f == 3)
        TAV_ROW_SHRINK(tav_row_shrinkGreen3)(row(Y0), row(Y0 + 1), row(Y0 + 2), out, w, first, bytes, (int)s);
      else
        TAV_ROW_SHRINK(tav_row_shrinkGreen5)(row(Y0 + 1), row(Y0 + 3), out, w, first);
    }
    return w;
  }
  if (f != 1 && f != 2 && f != 4) return greenGeneral(dst, src, rect, f, gf, bytes, s, w, h) ? w : 0;
  // At f = 1 the last pair of an odd width may lie at the row's end.
  const int32_t wv = f == 1 ? (w & ~1) : w;
  for (int32_t y = 0; y < h; ++y) {
    const int64_t Y0 = rect[1] + (int64_t)f * y;
    const int ph0 = (int)((L + Y0 + gf) & 1);
    const uint8_t* r0 = row(Y0);
    const uint8_t* rk = f == 1 ? r0 : row(Y0 + (f == 2 ? 1 : 2));
    TAV_ROW_SHRINK(tav_row_shrinkGreen)(r0, rk, dst->plane0 + (int64_t)y * dst->pitch0, wv, (int)f, ph0, bytes,
                                        (int)s);
  }
  return wv;
}

// Packed 10-bit rows: pixel e of a row, counted from a start pixel of phase
// p (its column mod 4), lies e + ((p + e) >> 2) bytes behind the start pixel's
// byte, so every 4 pixels advance one 5-byte group. The tables hold these
// offsets per phase and colour of the first pixel.
constexpr uint8_t packedOffset(int p, int e) { return (uint8_t)(e + ((p + e) >> 2)); }

inline const uint8_t* packedRow(const uint8_t* plane, int64_t pitch, int64_t left, int64_t Y) {
  return plane + Y * pitch + left + (left >> 2);
}

// f = 1: offsets of the four outputs of a group; [phase][first pixel green]:
// a green pixel gives itself, any other its right neighbour.
struct PackedBy1 {
  uint8_t off[4];
};
constexpr PackedBy1 makeBy1(int p, int green0) {
  PackedBy1 t{};
  for (int d = 0; d < 4; ++d) t.off[d] = packedOffset(p, ((d & 1) == 0) == (green0 != 0) ? d : d + 1);
  return t;
}
constexpr PackedBy1 kPackedBy1[4][2] = {{makeBy1(0, 0), makeBy1(0, 1)},
                                        {makeBy1(1, 0), makeBy1(1, 1)},
                                        {makeBy1(2, 0), makeBy1(2, 1)},
                                        {makeBy1(3, 0), makeBy1(3, 1)}};

// f = 2: the green of row 0 and of row 1 of both cells of a group;
// [(gf XOR top) parity][phase].
struct PackedBy2 {
  uint8_t off[4];
};
constexpr PackedBy2 makeBy2(int gfTop, int p) {
  const int q = (gfTop ^ p) & 1;  // column offset of row 0's green
  return PackedBy2{{packedOffset(p, q), packedOffset(p, 1 - q), packedOffset(p, 2 + q), packedOffset(p, 3 - q)}};
}
constexpr PackedBy2 kPackedBy2[2][4] = {{makeBy2(0, 0), makeBy2(0, 1), makeBy2(0, 2), makeBy2(0, 3)},
                                        {makeBy2(1, 0), makeBy2(1, 1), makeBy2(1, 2), makeBy2(1, 3)}};

// f = 3: two cells of three pixels per step; [phase][first cell's corner
// green]. Each cell has the offsets of its four samples: rows 0, 0, 2, 2 in
// the corner pattern, rows 0, 1, 1, 2 in the edge-centre pattern.
struct PackedBy3 {
  uint8_t off[2][4];
  uint8_t advance;     // bytes of six pixels: 7 or 8
  uint8_t next;        // phase of the next step
  uint8_t cornerCell;  // the cell (0 or 1) with the corner pattern
};
constexpr PackedBy3 makeBy3(int p, int cornerFirst) {
  PackedBy3 t{};
  t.cornerCell = (uint8_t)(cornerFirst ? 0 : 1);
  for (int c = 0; c < 2; ++c) {
    const int b = 3 * c;
    if (c == t.cornerCell) {
      t.off[c][0] = packedOffset(p, b), t.off[c][1] = packedOffset(p, b + 2);
      t.off[c][2] = packedOffset(p, b), t.off[c][3] = packedOffset(p, b + 2);
    } else {
      t.off[c][0] = packedOffset(p, b + 1), t.off[c][1] = packedOffset(p, b);
      t.off[c][2] = packedOffset(p, b + 2), t.off[c][3] = packedOffset(p, b + 1);
    }
  }
  t.advance = packedOffset(p, 6);
  t.next = (uint8_t)((p + 2) & 3);
  return t;
}
constexpr PackedBy3 kPackedBy3[4][2] = {{makeBy3(0, 0), makeBy3(0, 1)},
                                        {makeBy3(1, 0), makeBy3(1, 1)},
                                        {makeBy3(2, 0), makeBy3(2, 1)},
                                        {makeBy3(3, 0), makeBy3(3, 1)}};

// f = 4: one cell per group, samples c and c + 2 of rows 0 and 2;
// [phase][corner green].
struct PackedBy4 {
  uint8_t off[2];
};
constexpr PackedBy4 makeBy4(int p, int cornerGreen) {
  const int c = cornerGreen ? 0 : 1;
  return PackedBy4{{packedOffset(p, c), packedOffset(p, c + 2)}};
}
constexpr PackedBy4 kPackedBy4[4][2] = {{makeBy4(0, 0), makeBy4(0, 1)},
                                        {makeBy4(1, 0), makeBy4(1, 1)},
                                        {makeBy4(2, 0), makeBy4(2, 1)},
                                        {makeBy4(3, 0), makeBy4(3, 1)}};

void packedBy1(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t gf) {
  const int64_t left = rect[0];
  for (int32_t y = 0; y < dst->height; ++y) {
    const int64_t Y = rect[1] + (int64_t)y;
    const PackedBy1& t = kPackedBy1[left & 3][isGreen(left, Y, gf) ? 1 : 0];
    const uint8_t* r = packedRow(src->plane0, src->pitch0, left, Y);
    uint8_t* out = dst->plane0 + (int64_t)y * dst->pitch0;
    int32_t x = 0;
    // Whole groups while the right neighbour of the group's last pixel exists.
    for (; x + 4 <= dst->width && left + x + 4 < src->width; x += 4, r += 5) {
      out[x] = r[t.off[0]], out[x + 1] = r[t.off[1]], out[x + 2] = r[t.off[2]], out[x + 3] = r[t.off[3]];
    }
    for (int d = 0; x < dst->width; ++x, ++d) {
      const int64_t X = left + x;
      if (isGreen(X, Y, gf) || X + 1 < src->width) {
        out[x] = r[t.off[d]];
      } else {  // the right neighbour lies beyond the row: its left one
        const int64_t G = X >= 1 ? X - 1 : X;
        out[x] = src->plane0[Y * src->pitch0 + G + (G >> 2)];
      }
    }
  }
}

void packedBy4(tav_Image* dst, const tav_Image* src, const int32_t* rect, uint32_t gf) {
  const int64_t left = rect[0];
  const PackedBy4& t = kPackedBy4[left & 3][isGreen(left, rect[1], gf) ? 1 : 0];
  for (int32_t y = 0; y < dst->height; ++y) {
    const uint8_t* r0 = packedRow(src->plane0, src->pitch0, left, rect[1] + 4 * (int64_t)y);
    const uint8_t* r2 = r0 + 2 * (int64_t)src->pitch0;
    uint8_t* out = dst->plane0 + (int64_t)y * dst->pitch0;
    for (int32_t x = 0; x < dst->width; ++x, r0 += 5, r2 += 5)
      out[x] = (uint8_t)((r0[t.off[0]] + r0[t.off[1]] + r2[t.off[0]] + r2[t.off[1]]) >> 2);
  }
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
  if (!dst || !dst->plane0 || !plane || left < 0 || top < 0) return;
  const PackedBy2& t = kPackedBy2[(gf ^ (uint32_t)top) & 1][left & 3];
  for (int32_t y = 0; y < dst->height; ++y) {
    const uint8_t* r0 = packedRow(plane, pitch, left, top + 2 * (int64_t)y);
    const uint8_t* r1 = r0 + pitch;
    uint8_t* out = dst->plane0 + (int64_t)y * dst->pitch0;
    int32_t x = 0;
    for (; x + 2 <= dst->width; x += 2, r0 += 5, r1 += 5) {  // two cells per 5-byte group
      out[x] = (uint8_t)((r0[t.off[0]] + r1[t.off[1]]) >> 1);
      out[x + 1] = (uint8_t)((r0[t.off[2]] + r1[t.off[3]]) >> 1);
    }
    if (x < dst->width) out[x] = (uint8_t)((r0[t.off[0]] + r1[t.off[1]]) >> 1);
  }
}

void tav_ImageBayer10M8L2Packed_shrinkGreenBy3(tav_Image* dst, const uint8_t* plane, int32_t pitch, int32_t left,
                                               int32_t top, uint32_t gf) {
  if (!dst || !dst->plane0 || !plane || left < 0 || top < 0) return;
  for (int32_t y = 0; y < dst->height; ++y) {
    const int64_t Y0 = top + 3 * (int64_t)y;
    const int cornerFirst = isGreen(left, Y0, gf & 1) ? 1 : 0;  // chosen anew for each row
    const uint8_t* r0 = packedRow(plane, pitch, left, Y0);
    const uint8_t* r1 = r0 + pitch;
    const uint8_t* r2 = r1 + pitch;
    uint8_t* out = dst->plane0 + (int64_t)y * dst->pitch0;
    auto corner = [&](const uint8_t* o) { return (uint8_t)((r0[o[0]] + r0[o[1]] + r2[o[2]] + r2[o[3]]) >> 2); };
    auto edge = [&](const uint8_t* o) { return (uint8_t)((r0[o[0]] + r1[o[1]] + r1[o[2]] + r2[o[3]]) >> 2); };
    // The phase returns after two steps (12 pixels, 15 bytes): both entries
    // of the cycle are taken once per row.
    const PackedBy3& first = kPackedBy3[left & 3][cornerFirst];
    const PackedBy3 t[2] = {first, kPackedBy3[first.next][cornerFirst]};
    const int cc = t[0].cornerCell;  // the same in both entries
    int32_t x = 0;
    for (; x + 4 <= dst->width; x += 4) {
      out[x + cc] = corner(t[0].off[cc]);
      out[x + 1 - cc] = edge(t[0].off[1 - cc]);
      r0 += t[0].advance, r1 += t[0].advance, r2 += t[0].advance;
      out[x + 2 + cc] = corner(t[1].off[cc]);
      out[x + 3 - cc] = edge(t[1].off[1 - cc]);
      r0 += t[1].advance, r1 += t[1].advance, r2 += t[1].advance;
    }
    const PackedBy3* last = &t[0];
    if (x + 2 <= dst->width) {
      out[x + cc] = corner(t[0].off[cc]);
      out[x + 1 - cc] = edge(t[0].off[1 - cc]);
      r0 += t[0].advance, r1 += t[0].advance, r2 += t[0].advance;
      x += 2;
      last = &t[1];
    }
    if (x < dst->width) out[x] = cc == 0 ? corner(last->off[0]) : edge(last->off[0]);
  }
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
  } else if (f == 1) {
    packedBy1(dst, src, rect, gf);
  } else if (f == 4) {
    packedBy4(dst, src, rect, gf);
  } else {
    shrinkGreen(dst, w, h, rect[0], rect[1], f, gf, 0, PACKED, src->width, Packed{src->plane0, src->pitch0});
  }
  return TAV_OK;
}

}  // extern "C"
