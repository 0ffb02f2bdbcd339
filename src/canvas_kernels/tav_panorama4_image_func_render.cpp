// Warp rendering of a frame into a cell, for every format family: one
// template over the family (the table of differences below), the sampling
// (bilinear or nearest), the mixing (opaque or alpha) and the colour offsets
// (the corrected kernels, always bilinear), each with an unclipped form (no
// per-pixel source test) and a clipped one.
//
// Positions, weights and colour offsets are 32-bit fixed point, stepped by
// arithmetic right shifts and accumulated by addition with wrap-around. The
// clipped 4:2:0 kernels draw a block's chroma from whichever of its pixels is
// inside the source, by the rules in blockChroma; their scratch row records
// the columns whose chroma this call has written. The clipped 4:2:2 kernels
// let an odd pixel stand in for its outside left neighbour. The bilinear
// 4:2:2 kernels never read a lower source row at or past an end offset of the
// source rectangle: they read the last bytes before it instead.
//
// The unclipped kernels of the families with a luma plane (4:2:0 and 4:2:2,
// planar and semi-planar, plain and corrected) draw through the row kernels
// of tav_panorama4_yuv420_rows (scalar, or NEON on ARM); the others draw
// pixel by pixel. In the 4:2:2 interleaved family a pixel whose group begins
// left of the valid rectangle (an odd first column of a view over an image)
// is not drawn, so that no byte before the view's rows is written.
#include <cstdint>

#include "canvas_kernels/tav_panorama4_image_func_internal.h"
#include "canvas_kernels/tav_panorama4_yuv420_rows.h"
#include "foundation/tav_memory.h"
#include "image/tav_image_color.h"

namespace {

// How a family shares chroma between pixels.
enum Share { kNoShare, kPairs, kBlocks };
// Where a family keeps its samples: luma plane and one plane of chroma
// pairs, luma plane and U and V planes, 4-byte groups of two pixels, or
// packed pixels of bpp bytes.
enum Store { kSemi, kPlanar, kGroups, kPacked };

// The table of differences between the families.
template <Share S, Store T, int Bpp, int Window>
struct Fam {
  static constexpr Share share = S;
  static constexpr Store store = T;
  static constexpr int bpp = Bpp;        // bytes per pixel of the packed families
  static constexpr int window = Window;  // bilinear lower-row window in bytes; 0: no limit
  // Bytes from a chroma sample to the next one to the right.
  static constexpr int right = T == kSemi ? 2 : T == kPlanar ? 1 : 4;
};
using Semi420 = Fam<kBlocks, kSemi, 1, 0>;
using Planar420 = Fam<kBlocks, kPlanar, 1, 0>;
using Semi422 = Fam<kPairs, kSemi, 1, 4>;
using Planar422 = Fam<kPairs, kPlanar, 1, 2>;
using Groups422 = Fam<kPairs, kGroups, 1, 8>;
using Packed444 = Fam<kNoShare, kPacked, 3, 0>;
using Packed8888 = Fam<kNoShare, kPacked, 4, 0>;

inline int32_t lerp(int32_t a, int32_t b, int32_t f) { return (a * (32768 - f) + b * f) >> 15; }

inline int32_t bilinear(int32_t tl, int32_t tr, int32_t bl, int32_t br, int32_t fx, int32_t fy) {
  return ((32768 - fy) * lerp(tl, tr, fx) + fy * lerp(bl, br, fx)) >> 15;
}

inline uint8_t mix(uint8_t old, int32_t s, int32_t w) { return (uint8_t)((s * w + old * (64 - w)) >> 6); }

inline int32_t clampWeight(int32_t w) { return w < 0 ? 0 : w > 64 ? 64 : w; }

// How a chroma sample is interpolated from its anchoring source sample.
enum Pick { kFull, kVertical, kHorizontal, kCopy };

// One value spread over the cell from its left and right edges: the edges
// start at row y0 and step once per row; a row's pixel step is the edge
// difference >> L.
struct Ramp {
  Ramp() = default;
  Ramp(int32_t left, int32_t dLeft, int32_t right, int32_t dRight, int32_t y0)
      : l(tav_p4_add(left, tav_p4_mul(y0, dLeft))), r(tav_p4_add(right, tav_p4_mul(y0, dRight))), dl(dLeft),
        dr(dRight) {}
  // Corner values TL, TR, BL, BR with the position steps (difference >> L).
  static Ramp corners(int32_t tl, int32_t tr, int32_t bl, int32_t br, int32_t L, int32_t y0) {
    return Ramp(tl, tav_p4_sub(bl, tl) >> L, tr, tav_p4_sub(br, tr) >> L, y0);
  }
  int32_t step(int32_t L) const { return tav_p4_sub(r, l) >> L; }
  int32_t at(int32_t x0, int32_t L) const { return tav_p4_add(l, tav_p4_mul(x0, step(L))); }
  void next() { l = tav_p4_add(l, dl), r = tav_p4_add(r, dr); }
  int32_t l = 0, r = 0, dl = 0, dr = 0;
};

// Source positions, weights (L + 15 fraction bits) and, for the corrected
// kernels, the three colour offsets (Q15) of the rows, stepped from row y0.
struct Edges {
  Edges(int32_t L, const tav_Panorama4ImageCellRenderInfo* ri, int32_t y0, bool offsets) : L(L) {
    const int32_t* k = ri->corners;
    const int32_t* wc = ri->weights;
    x = Ramp::corners(k[0], k[2], k[4], k[6], L, y0);
    y = Ramp::corners(k[1], k[3], k[5], k[7], L, y0);
    w = Ramp(tav_p4_shl(wc[0], L + 15), tav_p4_shl(tav_p4_sub(wc[2], wc[0]), 15), tav_p4_shl(wc[1], L + 15),
             tav_p4_shl(tav_p4_sub(wc[3], wc[1]), 15), y0);
    if (offsets) {
      const int32_t* o = ri->colorOffsets;
      for (int c = 0; c < 3; c++) q[c] = Ramp::corners(o[c], o[3 + c], o[6 + c], o[9 + c], L, y0);
    }
  }
  // Positions, weight and their steps at column x0 of the current row.
  tav_P4Row row(int32_t x0) const {
    tav_P4Row r{};
    r.stepX = x.step(L), r.stepY = y.step(L), r.stepW = w.step(L);
    r.sx = x.at(x0, L), r.sy = y.at(x0, L), r.weight = w.at(x0, L);
    r.weightShift = L + 15;
    return r;
  }
  void next() {
    x.next(), y.next(), w.next();
    for (Ramp& c : q) c.next();
  }
  int32_t L;
  Ramp x, y, w, q[3];
};

// One call's cell, render info and family constants.
struct Ctx {
  tav_Panorama4ImageCell* cell;
  const tav_Panorama4ImageCellRenderInfo* ri;
  int32_t x0, y0, x1, y1;
  int32_t ord[4];  // four-byte pixels: B, G, R, A; 4:2:2 groups: Y0, Y1, U, V
  int32_t end[3];  // lower-row end offset per source plane
  uint8_t* scratch;
  int32_t X, Y;  // largest ix and iy of an inside pixel
};

// One drawn pixel: cell position, source position, weight and whole-number offsets.
struct Px {
  int32_t x, y, ix, iy, fx, fy, w;
  int32_t q[3];
};

template <class F, bool kNearest, bool kAlpha, bool kCorr>
struct Kernel {
  static void put(uint8_t* d, int32_t v, const Px& p, int channel) {
    if (kCorr) {
      v += p.q[channel];
      v = v < 0 ? 0 : v > 255 ? 255 : v;
    }
    *d = kAlpha ? mix(*d, v, p.w) : (uint8_t)v;
  }

  // Source plane of chroma channel c.
  static int srcPlane(int c) { return F::store == kSemi ? 1 : F::store == kPlanar ? 1 + c : 0; }
  // Byte offset of chroma sample j (pair, column or group) of channel c within its row.
  static int32_t chromaByte(const Ctx& k, int c, int32_t j) {
    return F::store == kSemi ? 2 * j + c : F::store == kPlanar ? j : 4 * j + k.ord[2 + c];
  }
  // Start of the bytes read in source row `row` at byte `at` of plane p: as
  // they are, or for a lower row of the 4:2:2 families the last window bytes
  // before the plane's end offset when the window would reach it.
  static const uint8_t* rowBytes(const Ctx& k, int p, int32_t row, int32_t at, bool lower) {
    int32_t off = tav_p4_add(tav_p4_mul(row, k.ri->srcPitches[p]), at);
    if (!kNearest && lower && F::window && off > k.end[p] - F::window) off = k.end[p] - F::window;
    return k.ri->srcPlanes[p] + off;
  }
  static uint8_t* cellChroma(const Ctx& k, int c, int32_t x, int32_t y) {
    const tav_Panorama4ImageCell* cell = k.cell;
    const int32_t cy = F::share == kBlocks ? y >> 1 : y;
    if (F::store == kSemi) return cell->planes[1] + cy * cell->pitches[1] + (x & ~1) + c;
    if (F::store == kPlanar) return cell->planes[1 + c] + cy * cell->pitches[1 + c] + (x >> 1);
    return cell->planes[0] + y * cell->pitches[0] + 4 * (x >> 1) + k.ord[2 + c];
  }

  // The chroma of the pixel's pair or block from source sample (j + dj) of
  // chroma row (r + dr), j and r those of the pixel's source position,
  // interpolated as pick says (nearest: the anchor alone).
  static void chroma(const Ctx& k, const Px& p, int dj, int dr, Pick pick) {
    const int32_t j = p.ix >> 1, row = (F::share == kBlocks ? p.iy >> 1 : p.iy) + dr;
    // The bytes read in a row start at sample j's first byte.
    const int32_t base = F::store == kGroups ? 4 * j : F::store == kSemi ? 2 * j : j;
    for (int c = 0; c < 2; c++) {
      const int pl = srcPlane(c);
      const int32_t inWindow = chromaByte(k, c, j) - base + dj * F::right;
      const uint8_t* t = rowBytes(k, pl, row, base, false) + inWindow;
      int32_t s;
      if (kNearest || pick == kCopy) {
        s = t[0];
      } else if (pick == kHorizontal) {
        s = lerp(t[0], t[F::right], p.fx);
      } else {
        const uint8_t* b = rowBytes(k, pl, row + 1, base, true) + inWindow;
        s = pick == kFull ? bilinear(t[0], t[F::right], b[0], b[F::right], p.fx, p.fy) : lerp(t[0], b[0], p.fy);
      }
      put(cellChroma(k, c, p.x, p.y), s, p, 1 + c);
    }
  }

  // The bytes of plane 0: luma, or the three channels of a packed pixel.
  static void plane0(const Ctx& k, const Px& p) {
    uint8_t* row = k.cell->planes[0] + p.y * k.cell->pitches[0];
    if (F::store == kPacked) {
      const int32_t at = F::bpp * p.ix, pitch = k.ri->srcPitches[0];
      const uint8_t* t = rowBytes(k, 0, p.iy, at, false);
      uint8_t* d = row + F::bpp * p.x;
      for (int c = 0; c < 3; c++) {
        const int32_t b = F::bpp == 4 ? k.ord[c] : c;
        put(d + b, kNearest ? t[b] : bilinear(t[b], t[b + F::bpp], t[b + pitch], t[b + pitch + F::bpp], p.fx, p.fy),
            p, c);
      }
      if (F::bpp == 4) d[k.ord[3]] = 255;
    } else if (F::store == kGroups) {
      // The source pair of (ix, iy): Y0 and Y1 of its group, or Y1 and the
      // next group's Y0.
      const int32_t at = 4 * (p.ix >> 1);
      const int32_t a = p.ix & 1 ? k.ord[1] : k.ord[0], b = p.ix & 1 ? 4 + k.ord[0] : k.ord[1];
      const uint8_t* t = rowBytes(k, 0, p.iy, at, false);
      int32_t v = t[a];
      if (!kNearest) {
        const uint8_t* lo = rowBytes(k, 0, p.iy + 1, at, true);
        v = bilinear(t[a], t[b], lo[a], lo[b], p.fx, p.fy);
      }
      put(row + 4 * (p.x >> 1) + k.ord[p.x & 1], v, p, 0);
    } else {
      const int32_t pitch = k.ri->srcPitches[0];
      const uint8_t* t = rowBytes(k, 0, p.iy, p.ix, false);
      put(row + p.x, kNearest ? t[0] : bilinear(t[0], t[1], t[pitch], t[pitch + 1], p.fx, p.fy), p, 0);
    }
  }

  // Chroma rules of the clipped 4:2:0 kernels for an inside pixel, first match wins.
  static void blockChroma(const Ctx& k, const Px& p, bool& owed) {
    const int32_t x = p.x, y = p.y;
    const bool xEven = !(x & 1), yEven = !(y & 1);
    uint8_t* mark = k.scratch + (x - k.x0);
    int dj = 0, dr = 0;
    Pick pick;
    int marks;  // scratch bytes to set: 1 (x) or 2 (x and x + 1)
    if ((x & 1) && !owed) {
      return;
    } else if (p.ix == k.X && p.iy == k.Y) {
      return;
    } else if (p.ix == k.X) {
      if (!(xEven && yEven)) return;
      pick = kVertical, marks = 2;
    } else if (p.iy == k.Y) {
      if (!(xEven && yEven)) return;
      pick = kHorizontal, marks = 2;
    } else if (xEven && yEven) {
      pick = kFull, marks = 2;
    } else if (xEven) {
      if (*mark) return;
      dr = 1, pick = kHorizontal, marks = 1;
    } else if (yEven) {
      dj = 1, pick = kVertical, marks = 1;
    } else {
      if (*mark) return;
      dj = 1, dr = 1, pick = kCopy, marks = 1;
    }
    // A block's chroma is written only when it begins inside the valid
    // rectangle (views over images with an odd origin).
    if ((y & ~1) >= k.y0 && (x & ~1) >= k.x0) chroma(k, p, dj, dr, pick);
    mark[0] = 1;
    if (marks == 2) mark[1] = 1;
    owed = false;
  }

  // Shared chroma of an inside pixel.
  static void pixelChroma(const Ctx& k, const Px& p, bool clipped, bool& owed) {
    if (F::share == kNoShare) return;
    const bool xEven = !(p.x & 1);
    if (F::share == kPairs) {
      if (xEven)
        chroma(k, p, 0, 0, kFull);
      else if (clipped && owed)
        chroma(k, p, 1, 0, kVertical);  // stands in for its outside left neighbour
      owed = false;
      return;
    }
    if (clipped)
      blockChroma(k, p, owed);
    else if (xEven && !(p.y & 1))
      chroma(k, p, 0, 0, kFull);
  }

  static void setUp(Ctx& k, tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas,
                    const tav_Panorama4ImageCellRenderInfo* ri) {
    k.cell = cell, k.ri = ri, k.scratch = nullptr;
    k.x0 = cell->validRect[0], k.y0 = cell->validRect[1], k.x1 = cell->validRect[2], k.y1 = cell->validRect[3];
    k.ord[0] = 0, k.ord[1] = 1, k.ord[2] = 2, k.ord[3] = 3;
    if (F::store == kPacked && F::bpp == 4)
      tav_ImageUint8888_getUint8888Index(&k.ord[0], &k.ord[1], &k.ord[2], &k.ord[3], canvas->format);
    if (F::store == kGroups) tav_ImageYuv422Interleaved_getYuvIndex(&k.ord[0], &k.ord[1], &k.ord[2], &k.ord[3], canvas->format);
    const int32_t area = tav_p4_mul(ri->srcRect[2], ri->srcRect[3]);
    k.end[0] = F::store == kGroups ? tav_p4_mul(2, area) : area;
    k.end[1] = k.end[2] = F::store == kPlanar ? area >> 1 : area;
    k.X = ri->srcRect[2] - 2, k.Y = ri->srcRect[3] - 2;
  }

  // Every pixel of the valid rectangle, with the source test and coverage
  // when clipped.
  static uint32_t run(tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas,
                      const tav_Panorama4ImageCellRenderInfo* ri, bool clipped) {
    Ctx k;
    setUp(k, cell, canvas, ri);
    const int32_t n = canvas->cellSide, wq = canvas->shift + 15;
    // One byte more than the row's columns: a block at an odd right edge
    // marks the column behind it too.
    const uint32_t scratchBytes = (uint32_t)(k.x1 - k.x0 + 1);
    if (F::share == kBlocks && clipped) {
      k.scratch = (uint8_t*)tav_Heap2_malloc(canvas->heap, scratchBytes);
      if (!k.scratch) return TAV_E_NO_MEMORY;
      tav_custom_memset(k.scratch, 0, scratchBytes);
    }
    const int32_t rx0 = ri->srcRect[0], ry0 = ri->srcRect[1], rx1 = ri->srcRect[2], ry1 = ri->srcRect[3];
    Edges e(canvas->shift, ri, k.y0, kCorr);
    int32_t added = 0;
    for (int32_t y = k.y0; y < k.y1; y++, e.next()) {
      const tav_P4Row r = e.row(k.x0);
      int32_t sx = r.sx, sy = r.sy, wv = r.weight, q[3] = {0, 0, 0}, dq[3] = {0, 0, 0};
      if (kCorr)
        for (int c = 0; c < 3; c++) q[c] = e.q[c].at(k.x0, e.L), dq[c] = e.q[c].step(e.L);
      bool owed = false;
      for (int32_t x = k.x0; x < k.x1; x++) {
        Px p;
        p.x = x, p.y = y, p.ix = sx >> 15, p.iy = sy >> 15, p.fx = sx & 0x7fff, p.fy = sy & 0x7fff;
        p.w = kAlpha ? clampWeight(wv >> wq) : 64;
        for (int c = 0; c < 3; c++) p.q[c] = q[c] >> 15;
        sx = tav_p4_add(sx, r.stepX), sy = tav_p4_add(sy, r.stepY), wv = tav_p4_add(wv, r.stepW);
        if (kCorr)
          for (int c = 0; c < 3; c++) q[c] = tav_p4_add(q[c], dq[c]);
        // An odd first column of a 4:2:2 group view: its group begins left
        // of the valid rectangle, so the pixel is not drawn.
        if (F::store == kGroups && (x & 1) && x == k.x0) continue;
        if (clipped) {
          if (p.ix < rx0 || p.ix >= rx1 - 1 || p.iy < ry0 || p.iy >= ry1 - 1) {
            owed = true;
            continue;
          }
          uint8_t& cov = cell->coverage[y * n + x];
          if (!cov) {
            cov = 1;
            added++;
            p.w = 64;  // a first cover is written opaque
          }
        }
        plane0(k, p);
        pixelChroma(k, p, clipped, owed);
      }
    }
    if (clipped) cell->coveredCount += added;
    if (k.scratch) tav_Heap2_free(canvas->heap, k.scratch);
    return 0;
  }

  // The unclipped kernels of the families with a luma plane: the luma of
  // each row by a row kernel, then the chroma of the row's pairs or blocks.
  static uint32_t runRows(tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas,
                          const tav_Panorama4ImageCellRenderInfo* ri, tav_P4RowForm form) {
    Ctx k;
    setUp(k, cell, canvas, ri);
    Edges e(canvas->shift, ri, k.y0, kCorr);
#if defined(__aarch64__) || defined(__ARM_NEON)
    const bool neon = form != TAV_P4ROW_C;
#else
    const bool neon = form == TAV_P4ROW_NEON;
#endif
    const int32_t x0 = k.x0, x1 = k.x1, xc = (x0 + 1) & ~1;  // first even column
    for (int32_t y = k.y0; y < k.y1; y++, e.next()) {
      tav_P4Row row = e.row(x0);
      row.src = ri->srcPlanes[0];
      row.pitch = ri->srcPitches[0];
      row.dst = cell->planes[0] + y * cell->pitches[0] + x0;
      row.count = x1 - x0;
      if (kCorr)
        for (int c = 0; c < 3; c++) row.q[c] = e.q[c].at(x0, e.L), row.stepQ[c] = e.q[c].step(e.L);
      if (neon)
        tav_p4_lumaRow_NEON(&row, kNearest, kAlpha, kCorr);
      else
        tav_p4_lumaRow_C(&row, kNearest, kAlpha, kCorr);
      if ((F::share == kBlocks && (y & 1)) || x1 <= xc) continue;
      // Pairs or blocks from the first even column on, two pixels' steps apart.
      tav_P4Row cr = tav_p4_rowAfter(&row, xc - x0, 0);
      cr.count = (x1 - xc + 1) >> 1;
      cr.stepX = tav_p4_shl(row.stepX, 1);
      cr.stepY = tav_p4_shl(row.stepY, 1);
      cr.stepW = tav_p4_shl(row.stepW, 1);
      for (int c = 0; c < 3; c++) cr.stepQ[c] = tav_p4_shl(row.stepQ[c], 1);
      if (F::store == kSemi) {
        cr.src = ri->srcPlanes[1];
        cr.pitch = ri->srcPitches[1];
        cr.dst = cell->planes[1] + (F::share == kBlocks ? y >> 1 : y) * cell->pitches[1] + xc;
        cr.rowShift = F::share == kBlocks ? 16 : 15;
        cr.lowerEnd = F::window && !kNearest ? k.end[1] : INT32_MAX;
        if (neon)
          tav_p4_semiChromaRow_NEON(&cr, kNearest, kAlpha, kCorr);
        else
          tav_p4_semiChromaRow_C(&cr, kNearest, kAlpha, kCorr);
        continue;
      }
      for (int32_t i = 0; i < cr.count; i++) {
        const tav_P4Row b = tav_p4_rowAfter(&cr, i, 0);
        Px p;
        p.x = xc + 2 * i, p.y = y, p.ix = b.sx >> 15, p.iy = b.sy >> 15, p.fx = b.sx & 0x7fff, p.fy = b.sy & 0x7fff;
        p.w = kAlpha ? clampWeight(b.weight >> b.weightShift) : 64;
        for (int c = 0; c < 3; c++) p.q[c] = b.q[c] >> 15;
        chroma(k, p, 0, 0, kFull);
      }
    }
    return 0;
  }

  static uint32_t unclipped(tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas,
                            const tav_Panorama4ImageCellRenderInfo* ri) {
    if (F::store == kSemi || F::store == kPlanar) return runRows(cell, canvas, ri, TAV_P4ROW_DEFAULT);
    return run(cell, canvas, ri, false);
  }
  static uint32_t clipped(tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas,
                          const tav_Panorama4ImageCellRenderInfo* ri) {
    return run(cell, canvas, ri, true);
  }
};

}  // namespace

namespace {

template <class F>
uint32_t rowsOf(tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas,
                const tav_Panorama4ImageCellRenderInfo* ri, int nearest, int alpha, int corrected, tav_P4RowForm form) {
  if (corrected)
    return alpha ? Kernel<F, false, true, true>::runRows(cell, canvas, ri, form)
                 : Kernel<F, false, false, true>::runRows(cell, canvas, ri, form);
  if (nearest)
    return alpha ? Kernel<F, true, true, false>::runRows(cell, canvas, ri, form)
                 : Kernel<F, true, false, false>::runRows(cell, canvas, ri, form);
  return alpha ? Kernel<F, false, true, false>::runRows(cell, canvas, ri, form)
               : Kernel<F, false, false, false>::runRows(cell, canvas, ri, form);
}

}  // namespace

uint32_t tav_p4_renderUnclippedRows(tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas,
                                    const tav_Panorama4ImageCellRenderInfo* ri, int32_t format, int nearest, int alpha,
                                    int corrected, tav_P4RowForm form) {
  switch (format) {
    case TAV_FMT_YUV420_SEMIPLANAR:
    case TAV_FMT_YVU420_SEMIPLANAR: return rowsOf<Semi420>(cell, canvas, ri, nearest, alpha, corrected, form);
    case TAV_FMT_YUV420_PLANAR: return rowsOf<Planar420>(cell, canvas, ri, nearest, alpha, corrected, form);
    case TAV_FMT_YUV422_SEMIPLANAR:
    case TAV_FMT_YVU422_SEMIPLANAR: return rowsOf<Semi422>(cell, canvas, ri, nearest, alpha, corrected, form);
    case TAV_FMT_YUV422_PLANAR: return rowsOf<Planar422>(cell, canvas, ri, nearest, alpha, corrected, form);
    default: return TAV_E_UNSUPPORTED;
  }
}

#define TAV_P4_KERNEL(name, F, nearest, alpha, corr, form)                                                   \
  uint32_t name(tav_Panorama4ImageCell* c, const tav_Panorama4Image* v, const tav_Panorama4ImageCellRenderInfo* r) { \
    return Kernel<F, nearest, alpha, corr>::form(c, v, r);                                                    \
  }
#define TAV_P4_DEFINE(family, F, sampling, nearest)                                                          \
  TAV_P4_KERNEL(tav_Panorama4ImageFunc##family##_renderOpaque##sampling, F, nearest, false, false, unclipped) \
  TAV_P4_KERNEL(tav_Panorama4ImageFunc##family##_renderOpaqueClipped##sampling, F, nearest, false, false, clipped) \
  TAV_P4_KERNEL(tav_Panorama4ImageFunc##family##_renderAlpha##sampling, F, nearest, true, false, unclipped)  \
  TAV_P4_KERNEL(tav_Panorama4ImageFunc##family##_renderAlphaClipped##sampling, F, nearest, true, false, clipped)
#define TAV_P4_DEFINE_CORRECTED(family, F)                                                                    \
  TAV_P4_KERNEL(tav_Panorama4ImageFunc##family##_renderOpaqueCorrected, F, false, false, true, unclipped)     \
  TAV_P4_KERNEL(tav_Panorama4ImageFunc##family##_renderOpaqueClippedCorrected, F, false, false, true, clipped) \
  TAV_P4_KERNEL(tav_Panorama4ImageFunc##family##_renderAlphaCorrected, F, false, true, true, unclipped)      \
  TAV_P4_KERNEL(tav_Panorama4ImageFunc##family##_renderAlphaClippedCorrected, F, false, true, true, clipped)
#define TAV_P4_DEFINE_FAMILY(family, F)       \
  TAV_P4_DEFINE(family, F, Bilinear, false)   \
  TAV_P4_DEFINE(family, F, Nearest, true)     \
  TAV_P4_DEFINE_CORRECTED(family, F)

extern "C" {
TAV_P4_DEFINE_FAMILY(Yuv420Semiplanar, Semi420)
TAV_P4_DEFINE_FAMILY(Yuv420Planar, Planar420)
TAV_P4_DEFINE_FAMILY(Yuv422Semiplanar, Semi422)
TAV_P4_DEFINE_FAMILY(Yuv422Planar, Planar422)
TAV_P4_DEFINE_FAMILY(Yuv422Interleaved, Groups422)
TAV_P4_DEFINE_FAMILY(Yuv444Interleaved, Packed444)
TAV_P4_DEFINE(Uint8888, Packed8888, Bilinear, false)
TAV_P4_DEFINE_CORRECTED(Uint8888, Packed8888)
}
