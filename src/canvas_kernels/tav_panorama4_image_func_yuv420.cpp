// Warp rendering of a frame into a 4:2:0 cell, semi-planar and planar: one
// template over the chroma layout, the sampling (bilinear or nearest) and the
// mixing (opaque or alpha), with an unclipped form (no per-pixel source test)
// and a clipped one.
//
// Positions and weights are 32-bit fixed point, stepped by arithmetic right
// shifts and accumulated by addition with wrap-around. The clipped kernels
// draw a block's chroma from whichever of its pixels is inside the source,
// by the rules in runClipped; their scratch row records the columns whose
// chroma this call has written.
#include "canvas_kernels/tav_panorama4_image_func_internal.h"
#include "canvas_kernels/tav_panorama4_yuv420_rows.h"
#include "foundation/tav_memory.h"

namespace {

// Chroma of the semi-planar family: one plane of byte pairs, both bytes alike.
struct Semi {
  static constexpr int kChannels = 2;
  static constexpr int kNext = 2;  // bytes to the next sample to the right
  static const uint8_t* src(const tav_Panorama4ImageCellRenderInfo* ri, int c, int32_t ix, int32_t row) {
    return ri->srcPlanes[1] + row * ri->srcPitches[1] + (ix & ~1) + c;
  }
  static uint8_t* dst(tav_Panorama4ImageCell* cell, int c, int32_t x, int32_t y) {
    return cell->planes[1] + (y >> 1) * cell->pitches[1] + (x & ~1) + c;
  }
};

// Chroma of the planar family: U in plane 1, V in plane 2.
struct Planar {
  static constexpr int kChannels = 2;
  static constexpr int kNext = 1;
  static const uint8_t* src(const tav_Panorama4ImageCellRenderInfo* ri, int c, int32_t ix, int32_t row) {
    return ri->srcPlanes[1 + c] + row * ri->srcPitches[1 + c] + (ix >> 1);
  }
  static uint8_t* dst(tav_Panorama4ImageCell* cell, int c, int32_t x, int32_t y) {
    return cell->planes[1 + c] + (y >> 1) * cell->pitches[1 + c] + (x >> 1);
  }
};

inline int32_t lerp(int32_t a, int32_t b, int32_t f) { return (a * (32768 - f) + b * f) >> 15; }

inline uint8_t bilinear(const uint8_t* p, int32_t right, int32_t down, int32_t fx, int32_t fy) {
  const int32_t top = lerp(p[0], p[right], fx);
  const int32_t bottom = lerp(p[down], p[down + right], fx);
  return (uint8_t)(((32768 - fy) * top + fy * bottom) >> 15);
}

inline uint8_t mix(uint8_t old, int32_t s, int32_t w) { return (uint8_t)((s * w + old * (64 - w)) >> 6); }

// Where a chroma sample comes from: the source sample at an offset of
// (0 or 1 sample right, 0 or 1 row down) from pair A of row B, and how it is
// interpolated there.
enum ChromaPick { kFull, kVertical, kHorizontal, kCopy };

// The left and right edges of the quadrilateral of source positions and of
// the weight ramp (L + 15 fraction bits), stepped row by row from row y0.
struct Edges {
  Edges(int32_t L, const tav_Panorama4ImageCellRenderInfo* ri, int32_t y0) : L(L) {
    const int32_t* k = ri->corners;
    const int32_t* wc = ri->weights;
    dxL = tav_p4_sub(k[4], k[0]) >> L, dyL = tav_p4_sub(k[5], k[1]) >> L;
    dxR = tav_p4_sub(k[6], k[2]) >> L, dyR = tav_p4_sub(k[7], k[3]) >> L;
    lx = tav_p4_add(k[0], tav_p4_mul(y0, dxL)), ly = tav_p4_add(k[1], tav_p4_mul(y0, dyL));
    rx = tav_p4_add(k[2], tav_p4_mul(y0, dxR)), ry = tav_p4_add(k[3], tav_p4_mul(y0, dyR));
    dwL = tav_p4_shl(tav_p4_sub(wc[2], wc[0]), 15), dwR = tav_p4_shl(tav_p4_sub(wc[3], wc[1]), 15);
    wl = tav_p4_add(tav_p4_shl(wc[0], L + 15), tav_p4_mul(y0, dwL));
    wr = tav_p4_add(tav_p4_shl(wc[1], L + 15), tav_p4_mul(y0, dwR));
  }
  // Positions, weight and their steps at column x0 of the current row.
  tav_P4Row row(int32_t x0) const {
    tav_P4Row r{};
    r.stepX = tav_p4_sub(rx, lx) >> L;
    r.stepY = tav_p4_sub(ry, ly) >> L;
    r.stepW = tav_p4_sub(wr, wl) >> L;
    r.sx = tav_p4_add(lx, tav_p4_mul(x0, r.stepX));
    r.sy = tav_p4_add(ly, tav_p4_mul(x0, r.stepY));
    r.weight = tav_p4_add(wl, tav_p4_mul(x0, r.stepW));
    r.weightShift = L + 15;
    return r;
  }
  void next() {
    lx = tav_p4_add(lx, dxL), ly = tav_p4_add(ly, dyL);
    rx = tav_p4_add(rx, dxR), ry = tav_p4_add(ry, dyR);
    wl = tav_p4_add(wl, dwL), wr = tav_p4_add(wr, dwR);
  }
  int32_t L, dxL, dyL, dxR, dyR, lx, ly, rx, ry, dwL, dwR, wl, wr;
};

template <class C, bool kNearest, bool kAlpha>
struct Kernel {
  // The chroma of one block from source sample (A + dx, B + dy) of the pixel's
  // source position, interpolated as pick says (nearest: the anchor alone).
  static void writeChroma(tav_Panorama4ImageCell* cell, const tav_Panorama4ImageCellRenderInfo* ri, int32_t x,
                          int32_t y, int32_t ix, int32_t iy, int32_t fx, int32_t fy, int dx, int dy, ChromaPick pick,
                          int32_t w) {
    const int32_t row = (iy >> 1) + dy;
    for (int c = 0; c < C::kChannels; c++) {
      const uint8_t* p = C::src(ri, c, ix, row) + dx * C::kNext;
      const int32_t pitch = ri->srcPitches[C::kNext == 2 ? 1 : 1 + c];
      int32_t s;
      if (kNearest || pick == kCopy)
        s = p[0];
      else if (pick == kFull)
        s = bilinear(p, C::kNext, pitch, fx, fy);
      else if (pick == kVertical)
        s = lerp(p[0], p[pitch], fy);
      else
        s = lerp(p[0], p[C::kNext], fx);
      uint8_t* d = C::dst(cell, c, x, y);
      *d = kAlpha ? mix(*d, s, w) : (uint8_t)s;
    }
  }

  // The unclipped kernels: the luma of each row by a row kernel, then the
  // chroma of the row's blocks from their top-left pixels.
  static uint32_t runUnclipped(tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas,
                               const tav_Panorama4ImageCellRenderInfo* ri, tav_P4RowForm form) {
    const int32_t x0 = cell->validRect[0], y0 = cell->validRect[1], x1 = cell->validRect[2], y1 = cell->validRect[3];
    Edges e(canvas->shift, ri, y0);
#if defined(__aarch64__) || defined(__ARM_NEON)
    const bool neon = form != TAV_P4ROW_C;
#else
    const bool neon = form == TAV_P4ROW_NEON;
#endif
    const int32_t xc = (x0 + 1) & ~1;  // first even column
    for (int32_t y = y0; y < y1; y++) {
      tav_P4Row row = e.row(x0);
      row.src = ri->srcPlanes[0];
      row.pitch = ri->srcPitches[0];
      row.dst = cell->planes[0] + y * cell->pitches[0] + x0;
      row.count = x1 - x0;
      if (neon)
        tav_p4_lumaRow_NEON(&row, kNearest, kAlpha);
      else
        tav_p4_lumaRow_C(&row, kNearest, kAlpha);
      if (!(y & 1) && x1 > xc) {
        // Blocks from the first even column on, two pixels' steps apart.
        tav_P4Row cr = tav_p4_rowAfter(&row, xc - x0, 0);
        cr.count = (x1 - xc + 1) >> 1;
        cr.stepX = tav_p4_shl(row.stepX, 1);
        cr.stepY = tav_p4_shl(row.stepY, 1);
        cr.stepW = tav_p4_shl(row.stepW, 1);
        if (C::kNext == 2) {
          cr.src = ri->srcPlanes[1];
          cr.pitch = ri->srcPitches[1];
          cr.dst = cell->planes[1] + (y >> 1) * cell->pitches[1] + xc;
          if (neon)
            tav_p4_semiChromaRow_NEON(&cr, kNearest, kAlpha);
          else
            tav_p4_semiChromaRow_C(&cr, kNearest, kAlpha);
        } else {
          for (int32_t k = 0; k < cr.count; k++) {
            const tav_P4Row b = tav_p4_rowAfter(&cr, k, 0);
            int32_t w = 64;
            if (kAlpha) {
              w = b.weight >> b.weightShift;
              w = w < 0 ? 0 : w > 64 ? 64 : w;
            }
            writeChroma(cell, ri, xc + 2 * k, y, b.sx >> 15, b.sy >> 15, b.sx & 0x7fff, b.sy & 0x7fff, 0, 0, kFull, w);
          }
        }
      }
      e.next();
    }
    return 0;
  }

  // The clipped kernels: the source test, coverage and the chroma rules.
  static uint32_t runClipped(tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas,
                             const tav_Panorama4ImageCellRenderInfo* ri) {
    const int32_t n = canvas->cellSide, wq = canvas->shift + 15;
    const int32_t x0 = cell->validRect[0], y0 = cell->validRect[1], x1 = cell->validRect[2], y1 = cell->validRect[3];
    Edges e(canvas->shift, ri, y0);
    // One byte more than the row's columns: a block at an odd right edge
    // marks the column behind it too.
    uint8_t* scratch = (uint8_t*)tav_Heap2_malloc(canvas->heap, (uint32_t)(x1 - x0 + 1));
    if (!scratch) return TAV_E_NO_MEMORY;
    tav_custom_memset(scratch, 0, (uint32_t)(x1 - x0 + 1));
    const int32_t rx0 = ri->srcRect[0], ry0 = ri->srcRect[1], rx1 = ri->srcRect[2], ry1 = ri->srcRect[3];
    const int32_t X = rx1 - 2, Y = ry1 - 2;
    const uint8_t* src0 = ri->srcPlanes[0];
    const int32_t sp0 = ri->srcPitches[0];
    int32_t added = 0;

    for (int32_t y = y0; y < y1; y++) {
      const tav_P4Row r = e.row(x0);
      const int32_t stepX = r.stepX, stepY = r.stepY, stepW = r.stepW;
      int32_t sx = r.sx, sy = r.sy, wv = r.weight;
      uint8_t* lumaRow = cell->planes[0] + y * cell->pitches[0];
      bool owed = false;
      // A block's chroma is written only when it begins inside the valid
      // rectangle (views over images with an odd origin).
      const bool rowHasBlock = (y & ~1) >= y0;
      for (int32_t x = x0; x < x1; x++, sx = tav_p4_add(sx, stepX), sy = tav_p4_add(sy, stepY),
                   wv = tav_p4_add(wv, stepW)) {
        const int32_t ix = sx >> 15, iy = sy >> 15, fx = sx & 0x7fff, fy = sy & 0x7fff;
        int32_t w = 64;
        if (kAlpha) {
          w = wv >> wq;
          w = w < 0 ? 0 : w > 64 ? 64 : w;
        }
        if (ix < rx0 || ix >= rx1 - 1 || iy < ry0 || iy >= ry1 - 1) {
          owed = true;
          continue;
        }
        uint8_t& cov = cell->coverage[y * n + x];
        if (!cov) {
          cov = 1;
          added++;
          w = 64;  // a first cover is written opaque
        }
        const uint8_t* p = src0 + iy * sp0 + ix;
        const int32_t s = kNearest ? p[0] : bilinear(p, 1, sp0, fx, fy);
        lumaRow[x] = kAlpha ? mix(lumaRow[x], s, w) : (uint8_t)s;

        const bool xEven = !(x & 1), yEven = !(y & 1);
        const bool blockOk = rowHasBlock && (x & ~1) >= x0;
        // Chroma rules of the clipped kernels, first match wins.
        uint8_t* mark = scratch + (x - x0);
        int dx = 0, dy = 0;
        ChromaPick pick;
        int marks;  // scratch bytes to set: 1 (x) or 2 (x and x + 1)
        if ((x & 1) && !owed) {
          continue;
        } else if (ix == X && iy == Y) {
          continue;
        } else if (ix == X) {
          if (!(xEven && yEven)) continue;
          pick = kVertical, marks = 2;
        } else if (iy == Y) {
          if (!(xEven && yEven)) continue;
          pick = kHorizontal, marks = 2;
        } else if (xEven && yEven) {
          pick = kFull, marks = 2;
        } else if (xEven) {
          if (*mark) continue;
          dy = 1, pick = kHorizontal, marks = 1;
        } else if (yEven) {
          dx = 1, pick = kVertical, marks = 1;
        } else {
          if (*mark) continue;
          dx = 1, dy = 1, pick = kCopy, marks = 1;
        }
        if (blockOk) writeChroma(cell, ri, x, y, ix, iy, fx, fy, dx, dy, pick, w);
        mark[0] = 1;
        if (marks == 2) mark[1] = 1;
        owed = false;
      }
      e.next();
    }
    cell->coveredCount += added;
    tav_Heap2_free(canvas->heap, scratch);
    return 0;
  }
};

}  // namespace

uint32_t tav_p4_renderYuv420Unclipped(tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas,
                                      const tav_Panorama4ImageCellRenderInfo* ri, int planar, int nearest, int alpha,
                                      tav_P4RowForm form) {
  if (planar) {
    if (nearest)
      return alpha ? Kernel<Planar, true, true>::runUnclipped(cell, canvas, ri, form)
                   : Kernel<Planar, true, false>::runUnclipped(cell, canvas, ri, form);
    return alpha ? Kernel<Planar, false, true>::runUnclipped(cell, canvas, ri, form)
                 : Kernel<Planar, false, false>::runUnclipped(cell, canvas, ri, form);
  }
  if (nearest)
    return alpha ? Kernel<Semi, true, true>::runUnclipped(cell, canvas, ri, form)
                 : Kernel<Semi, true, false>::runUnclipped(cell, canvas, ri, form);
  return alpha ? Kernel<Semi, false, true>::runUnclipped(cell, canvas, ri, form)
               : Kernel<Semi, false, false>::runUnclipped(cell, canvas, ri, form);
}

#define TAV_P4_DEFINE(family, C, sampling, nearest)                                                          \
  uint32_t tav_Panorama4ImageFunc##family##_renderOpaque##sampling(                                          \
      tav_Panorama4ImageCell* c, const tav_Panorama4Image* v, const tav_Panorama4ImageCellRenderInfo* r) {   \
    return Kernel<C, nearest, false>::runUnclipped(c, v, r, TAV_P4ROW_DEFAULT);                                                   \
  }                                                                                                          \
  uint32_t tav_Panorama4ImageFunc##family##_renderOpaqueClipped##sampling(                                   \
      tav_Panorama4ImageCell* c, const tav_Panorama4Image* v, const tav_Panorama4ImageCellRenderInfo* r) {   \
    return Kernel<C, nearest, false>::runClipped(c, v, r);                                                    \
  }                                                                                                          \
  uint32_t tav_Panorama4ImageFunc##family##_renderAlpha##sampling(                                           \
      tav_Panorama4ImageCell* c, const tav_Panorama4Image* v, const tav_Panorama4ImageCellRenderInfo* r) {   \
    return Kernel<C, nearest, true>::runUnclipped(c, v, r, TAV_P4ROW_DEFAULT);                                                    \
  }                                                                                                          \
  uint32_t tav_Panorama4ImageFunc##family##_renderAlphaClipped##sampling(                                    \
      tav_Panorama4ImageCell* c, const tav_Panorama4Image* v, const tav_Panorama4ImageCellRenderInfo* r) {   \
    return Kernel<C, nearest, true>::runClipped(c, v, r);                                                     \
  }

extern "C" {
TAV_P4_DEFINE(Yuv420Semiplanar, Semi, Bilinear, false)
TAV_P4_DEFINE(Yuv420Semiplanar, Semi, Nearest, true)
TAV_P4_DEFINE(Yuv420Planar, Planar, Bilinear, false)
TAV_P4_DEFINE(Yuv420Planar, Planar, Nearest, true)
}
