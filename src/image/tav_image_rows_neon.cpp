// NEON row kernels, 16 pixels per step; the scalar kernels finish each row.
// They compute exactly the scalar formulas: 32-bit products, arithmetic shifts
// by 15 or 16, saturation to 0..255.
#include <cstddef>
#include <cstdint>

#include "simd/tav_neon.h"
#include "image/tav_image_rows.h"

namespace {

// Multiplies signed chroma by a factor scaled by 32768 and drops the fraction, rounding towards
// minus infinity: -128 * 45941 >> 15 is -180, while 127 gives 178. The largest factor used here,
// 58065, stays within -227..225, so the plain narrowing to 16 bits loses nothing.
inline int16x8_t chromaOffset(int32x4_t lo, int32x4_t hi, int32_t k) {
  return vcombine_s16(vmovn_s32(vshrq_n_s32(vmulq_n_s32(lo, k), 15)),
                      vmovn_s32(vshrq_n_s32(vmulq_n_s32(hi, k), 15)));
}

// off holds one offset per pixel, pixels 0..7 in val[0] and 8..15 in val[1]. Y plus offset can
// fall below 0 or pass 255, so the sum is made in signed 16 bits and clamped by the saturating
// narrow: 250 + 178 gives 255.
inline uint8x16_t addY(uint8x16_t y, int16x8x2_t off) {
  const int16x8_t ylo = vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(y)));
  const int16x8_t yhi = vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(y)));
  return vcombine_u8(vqmovun_s16(vaddq_s16(ylo, off.val[0])), vqmovun_s16(vaddq_s16(yhi, off.val[1])));
}

// Truncated mean of channels 0 and 2 of the two rows' 16 pixels (3- or 4-byte
// pixels as loaded by vld3q/vld4q).
template <typename Pixels16>
inline void store16Mean4(uint8_t* out, const Pixels16& a, const Pixels16& b) {
  // Four bytes add up to at most 1020, so 16-bit lanes cannot overflow. The narrowing shift by 2
  // truncates: 10 + 11 + 11 + 11 = 43 gives 10.
  const uint16x8_t lo = vaddq_u16(vaddl_u8(vget_low_u8(a.val[0]), vget_low_u8(a.val[2])),
                                  vaddl_u8(vget_low_u8(b.val[0]), vget_low_u8(b.val[2])));
  const uint16x8_t hi = vaddq_u16(vaddl_u8(vget_high_u8(a.val[0]), vget_high_u8(a.val[2])),
                                  vaddl_u8(vget_high_u8(b.val[0]), vget_high_u8(b.val[2])));
  vst1q_u8(out, vcombine_u8(vshrn_n_u16(lo, 2), vshrn_n_u16(hi, 2)));
}

}  // namespace

// Each step turns 8 chroma samples into three offset vectors, doubles every offset for its two
// pixels, adds the 16 Y values and stores the channels at the positions named by out.
void tav_row_yuvHalfToRgb_NEON(const uint8_t* y, const uint8_t* u, const uint8_t* v, int step,
                               uint8_t* dst, int n, const tav_RgbOut* out) {
  int i = 0;
  // Chroma bytes are centred on 128; subtracting it gives the signed range -128..127 that the
  // products expect.
  const int16x8_t bias = vdupq_n_s16(128);
  for (; i + 16 <= n; i += 16) {
    const uint8x16_t yy = vld1q_u8(y + i);
    uint8x8_t uu, vv;
    if (step == 2) {
      // With step 2, u and v point at neighbouring bytes of the same pairs, so the lower address
      // is where the pairs start and also tells which lane is u. Loading from the higher one would
      // shift the lanes and read one byte past the last pair.
      const bool uFirst = u < v;
      const uint8x8x2_t c = vld2_u8((uFirst ? u : v) + i);
      uu = uFirst ? c.val[0] : c.val[1];
      vv = uFirst ? c.val[1] : c.val[0];
    } else {
      // Separate planes hold one sample per two pixels, so pixel 16 starts at sample 8.
      uu = vld1_u8(u + (i >> 1));
      vv = vld1_u8(v + (i >> 1));
    }
    const int16x8_t us = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(uu)), bias);
    const int16x8_t vs = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(vv)), bias);
    const int32x4_t ulo = vmovl_s16(vget_low_s16(us)), uhi = vmovl_s16(vget_high_s16(us));
    const int32x4_t vlo = vmovl_s16(vget_low_s16(vs)), vhi = vmovl_s16(vget_high_s16(vs));
    const int16x8_t rOff = chromaOffset(vlo, vhi, 45941);
    const int16x8_t bOff = chromaOffset(ulo, uhi, 58065);
    // Both green products are added before the one shift, and the sign is changed after it. The
    // order matters for exact results: v = 1, u = 0 gives 23396 >> 15 = 0 and offset 0, whereas
    // shifting the negated product would give -1.
    const int32x4_t glo = vshrq_n_s32(vaddq_s32(vmulq_n_s32(vlo, 23396), vmulq_n_s32(ulo, 11272)), 15);
    const int32x4_t ghi = vshrq_n_s32(vaddq_s32(vmulq_n_s32(vhi, 23396), vmulq_n_s32(uhi, 11272)), 15);
    const int16x8_t gOff = vnegq_s16(vcombine_s16(vmovn_s32(glo), vmovn_s32(ghi)));
    // Zipping a vector with itself repeats each lane, o0 o0 o1 o1 and so on, which gives both
    // pixels of a pair the same chroma offset.
    const uint8x16_t R = addY(yy, vzipq_s16(rOff, rOff));
    const uint8x16_t G = addY(yy, vzipq_s16(gOff, gOff));
    const uint8x16_t B = addY(yy, vzipq_s16(bOff, bOff));
    // The layout fields index the lane array directly. In the three-byte case r, g and b must be a
    // permutation of 0..2, and a is not read.
    if (out->bpp == 3) {
      uint8x16x3_t px;
      px.val[out->r] = R;
      px.val[out->g] = G;
      px.val[out->b] = B;
      vst3q_u8(dst + 3 * i, px);
    } else {
      uint8x16x4_t px;
      px.val[out->r] = R;
      px.val[out->g] = G;
      px.val[out->b] = B;
      // Alpha is constant 255. This branch uses a as an index, so a four-byte layout needs a in
      // 0..3, distinct from r, g and b.
      px.val[out->a] = vdupq_n_u8(255);
      vst4q_u8(dst + 4 * i, px);
    }
  }
  // i is a multiple of 16, so the remainder begins at an even column, as the scalar kernel
  // requires, and at a whole chroma sample.
  if (i < n)
    tav_row_yuvHalfToRgb_C(y + i, u + (i >> 1) * step, v + (i >> 1) * step, step, dst + i * out->bpp,
                           n - i, out);
}

void tav_row_rgb888ToRgb565_NEON(const uint8_t* src, uint8_t* dst, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8x16x3_t px = vld3q_u8(src + 3 * i);
    // Keeps the top 5, 6 and 5 bits by truncation. Pixel (255, 128, 8) becomes 31, 32 and 1,
    // packed below as 31 << 11 | 32 << 5 | 1 = 0xFC01.
    const uint8x16_t r = vshrq_n_u8(px.val[0], 3), g = vshrq_n_u8(px.val[1], 2),
                     b = vshrq_n_u8(px.val[2], 3);
    const uint16x8_t lo = vorrq_u16(vorrq_u16(vshlq_n_u16(vmovl_u8(vget_low_u8(r)), 11),
                                              vshlq_n_u16(vmovl_u8(vget_low_u8(g)), 5)),
                                    vmovl_u8(vget_low_u8(b)));
    const uint16x8_t hi = vorrq_u16(vorrq_u16(vshlq_n_u16(vmovl_u8(vget_high_u8(r)), 11),
                                              vshlq_n_u16(vmovl_u8(vget_high_u8(g)), 5)),
                                    vmovl_u8(vget_high_u8(b)));
    // Storing the words as bytes keeps their machine order and puts no alignment demand on dst.
    vst1q_u8(dst + 2 * i, vreinterpretq_u8_u16(lo));
    vst1q_u8(dst + 2 * i + 16, vreinterpretq_u8_u16(hi));
  }
  if (i < n) tav_row_rgb888ToRgb565_C(src + 3 * i, dst + 2 * i, n - i);
}

namespace {

// (cr * r + cg * g + cb * b) >> shift over 8 lanes of 16-bit inputs.
inline int32x4_t dot3(uint16x4_t r, uint16x4_t g, uint16x4_t b, int32_t cr, int32_t cg, int32_t cb) {
  // Works on four lanes and returns the unshifted sum, so each caller applies its own shift.
  // Inputs are at most 510 here, which makes the reinterpretation as signed harmless, and signed
  // lanes are needed for the negative chroma factors.
  const int32x4_t rr = vreinterpretq_s32_u32(vmovl_u16(r));
  const int32x4_t gg = vreinterpretq_s32_u32(vmovl_u16(g));
  const int32x4_t bb = vreinterpretq_s32_u32(vmovl_u16(b));
  return vaddq_s32(vaddq_s32(vmulq_n_s32(rr, cr), vmulq_n_s32(gg, cg)), vmulq_n_s32(bb, cb));
}

// Takes channel sums of two pixels, so the shift is 16: 15 for the factor scale and 1 for the mean
// of the pair. Each factor set passed in adds up to 0, so a grey pair gives exactly 128. A pure
// blue pair gives U = (510 * 16384 >> 16) + 128 = 127 + 128 = 255.
inline uint8x8_t pairChroma(uint16x8_t sr, uint16x8_t sg, uint16x8_t sb, int32_t cr, int32_t cg, int32_t cb) {
  const int32x4_t lo = vaddq_s32(
      vshrq_n_s32(dot3(vget_low_u16(sr), vget_low_u16(sg), vget_low_u16(sb), cr, cg, cb), 16), vdupq_n_s32(128));
  const int32x4_t hi = vaddq_s32(
      vshrq_n_s32(dot3(vget_high_u16(sr), vget_high_u16(sg), vget_high_u16(sb), cr, cg, cb), 16),
      vdupq_n_s32(128));
  return vqmovun_s16(vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi)));
}

// The three weights add up to 32768, so white gives exactly 255 and grey keeps its value. The
// fraction is truncated, with no rounding term.
inline uint8x8_t lumaHalf(uint8x8_t r, uint8x8_t g, uint8x8_t b) {
  const uint16x8_t r16 = vmovl_u8(r), g16 = vmovl_u8(g), b16 = vmovl_u8(b);
  const int32x4_t lo =
      vshrq_n_s32(dot3(vget_low_u16(r16), vget_low_u16(g16), vget_low_u16(b16), 9798, 19235, 3735), 15);
  const int32x4_t hi =
      vshrq_n_s32(dot3(vget_high_u16(r16), vget_high_u16(g16), vget_high_u16(b16), 9798, 19235, 3735), 15);
  return vqmovun_s16(vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi)));
}

}  // namespace

void tav_row_rgb888ToYuvHalf_NEON(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v, int step,
                                  int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8x16x3_t px = vld3q_u8(src + 3 * i);
    vst1q_u8(y + i, vcombine_u8(lumaHalf(vget_low_u8(px.val[0]), vget_low_u8(px.val[1]), vget_low_u8(px.val[2])),
                                lumaHalf(vget_high_u8(px.val[0]), vget_high_u8(px.val[1]),
                                         vget_high_u8(px.val[2]))));
    // Only u is tested, so u and v must be both null or both set. Y is already stored at this
    // point.
    if (!u) continue;
    // The pairwise widening add sums pixels 2k and 2k + 1 of each channel, which leaves one lane
    // per chroma sample.
    const uint16x8_t sr = vpaddlq_u8(px.val[0]), sg = vpaddlq_u8(px.val[1]), sb = vpaddlq_u8(px.val[2]);
    const uint8x8_t U = pairChroma(sr, sg, sb, -5538, -10846, 16384);
    const uint8x8_t V = pairChroma(sr, sg, sb, 16384, -13730, -2654);
    const int k = i >> 1;
    if (step == 2) {
      uint8x8x2_t c;
      // Interleaved output must start at the lower of the two addresses, and the lane order
      // follows from which pointer that is.
      const bool uFirst = u < v;
      c.val[0] = uFirst ? U : V;
      c.val[1] = uFirst ? V : U;
      vst2_u8((uFirst ? u : v) + 2 * k, c);
    } else {
      vst1_u8(u + k, U);
      vst1_u8(v + k, V);
    }
  }
  // Whole pairs have been consumed, so the remainder starts a new pair and the scalar kernel deals
  // with an odd last pixel. Null chroma pointers are passed on as null rather than offset, since
  // null is what switches chroma off.
  if (i < n) {
    const int k = i >> 1;
    tav_row_rgb888ToYuvHalf_C(src + 3 * i, y + i, u ? u + k * step : nullptr, v ? v + k * step : nullptr,
                              step, n - i);
  }
}

void tav_row_shrink8_NEON(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f) {
  int x = 0;
  switch (f) {
    case 1:
      for (; x + 16 <= w; x += 16) vst1q_u8(out + x, vld1q_u8(r0 + x));
      break;
    case 2:
      for (; x + 16 <= w; x += 16) {
        const uint8x16x2_t a = vld2q_u8(r0 + 2 * x);
        const uint8x16x2_t b = vld2q_u8(rk + 2 * x);
        // Takes the cell's diagonal: column 0 of r0 and column 1 of rk. The halving add truncates,
        // so 10 and 13 give 11.
        vst1q_u8(out + x, vhaddq_u8(a.val[0], b.val[1]));
      }
      break;
    case 3:
      for (; x + 16 <= w; x += 16) {
        // De-interleaving by 3 puts the cell's columns into separate lanes; the mean uses columns
        // 0 and 2 of both rows.
        const uint8x16x3_t a = vld3q_u8(r0 + 3 * x);
        const uint8x16x3_t b = vld3q_u8(rk + 3 * x);
        store16Mean4(out + x, a, b);
      }
      break;
    // Factor 4 also averages columns 0 and 2 of both rows; columns 1 and 3 are loaded but not
    // used. Any f outside 1..3 lands here.
    default:
      for (; x + 16 <= w; x += 16) {
        const uint8x16x4_t a = vld4q_u8(r0 + 4 * x);
        const uint8x16x4_t b = vld4q_u8(rk + 4 * x);
        store16Mean4(out + x, a, b);
      }
      break;
  }
  // One output stands for f input bytes. The factor 1 loop never reads rk, so rk may be null there
  // and stays null for the scalar call.
  if (x < w) tav_row_shrink8_C(r0 + f * x, rk ? rk + f * x : nullptr, out + x, w - x, f);
}

void tav_row_shrink422_NEON(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f, int y0, int y1) {
  int x = 0;
  if (f == 1) {
    for (; x + 32 <= w; x += 32) {
      // A 4-byte group holds two pixels, so 64 bytes give 32 outputs; storing the two Y lanes
      // interleaved restores pixel order.
      const uint8x16x4_t g = vld4q_u8(r0 + 2 * x);
      uint8x16x2_t o;
      o.val[0] = g.val[y0];
      o.val[1] = g.val[y1];
      vst2q_u8(out + x, o);
    }
  } else if (f == 2) {
    for (; x + 16 <= w; x += 16) {
      // One output covers one group here: the first Y of r0 and the second Y of rk, the same
      // diagonal as in the one-byte kernel.
      const uint8x16x4_t a = vld4q_u8(r0 + 4 * x);
      const uint8x16x4_t b = vld4q_u8(rk + 4 * x);
      vst1q_u8(out + x, vhaddq_u8(a.val[y0], b.val[y1]));
    }
  } else if (f == 4) {
    for (; x + 16 <= w; x += 16) {
      // Even pixels 4x + 4i and 4x + 4i + 2 are adjacent Y0 lanes.
      const uint8x16x4_t a0 = vld4q_u8(r0 + 8 * x), a1 = vld4q_u8(r0 + 8 * x + 64);
      const uint8x16x4_t b0 = vld4q_u8(rk + 8 * x), b1 = vld4q_u8(rk + 8 * x + 64);
      // A cell is two groups wide, so the pairwise add joins the first Y of both groups, pixels 0
      // and 2 of the cell. Adding the other row completes the four-term sum.
      const uint16x8_t lo = vaddq_u16(vpaddlq_u8(a0.val[y0]), vpaddlq_u8(b0.val[y0]));
      const uint16x8_t hi = vaddq_u16(vpaddlq_u8(a1.val[y0]), vpaddlq_u8(b1.val[y0]));
      vst1q_u8(out + x, vcombine_u8(vshrn_n_u16(lo, 2), vshrn_n_u16(hi, 2)));
    }
  } else if (f == 3) {
    // Four 12-byte units (three groups, two cells each) per step. The cell of
    // an even output takes Y0 of groups 3m and 3m + 1, the odd one Y1 of
    // groups 3m + 1 and 3m + 2; one table lookup gathers all sixteen bytes.
    uint8_t idx[16];
    // With y0 = 0 and y1 = 2, m = 1 gives bytes 12 and 16 for output 2 and bytes 18 and 22 for
    // output 3, that is pixels 6, 8, 9 and 11. The largest possible index is 36 + 8 + 3 = 47,
    // inside the 48-byte table.
    for (int m = 0; m < 4; ++m) {
      idx[m] = (uint8_t)(12 * m + y0);
      idx[4 + m] = (uint8_t)(12 * m + 4 + y0);
      idx[8 + m] = (uint8_t)(12 * m + 4 + y1);
      idx[12 + m] = (uint8_t)(12 * m + 8 + y1);
    }
    const uint8x16_t ix = vld1q_u8(idx);
    for (; x + 8 <= w; x += 8) {
      const uint8_t* a = r0 + 6 * (int64_t)x;
      const uint8_t* b = rk + 6 * (int64_t)x;
      uint8x16x3_t ta, tb;
      ta.val[0] = vld1q_u8(a), ta.val[1] = vld1q_u8(a + 16), ta.val[2] = vld1q_u8(a + 32);
      tb.val[0] = vld1q_u8(b), tb.val[1] = vld1q_u8(b + 16), tb.val[2] = vld1q_u8(b + 32);
      const uint8x16_t pa = vqtbl3q_u8(ta, ix), pb = vqtbl3q_u8(tb, ix);
      const uint16x8_t lo = vaddl_u8(vget_low_u8(pa), vget_low_u8(pb));    // even cells: 4 + 4 terms
      const uint16x8_t hi = vaddl_u8(vget_high_u8(pa), vget_high_u8(pb));  // odd cells
      // Lanes 0..3 hold the first column of four cells and lanes 4..7 the second, so adding the
      // halves completes each cell's sum.
      const uint16x4_t e = vshr_n_u16(vadd_u16(vget_low_u16(lo), vget_high_u16(lo)), 2);
      const uint16x4_t o = vshr_n_u16(vadd_u16(vget_low_u16(hi), vget_high_u16(hi)), 2);
      // Even and odd cells were computed apart; the zip puts them back into output order.
      const uint16x4x2_t z = vzip_u16(e, o);
      vst1_u8(out + x, vmovn_u16(vcombine_u16(z.val[0], z.val[1])));
    }
  }
  // At every factor x has advanced by a multiple of 8, so the offset 2 * f * x is a whole number
  // of groups and y0 and y1 remain valid. Factors without a loop above arrive here with x = 0.
  if (x < w) tav_row_shrink422_C(r0 + 2 * (int64_t)f * x, rk + 2 * (int64_t)f * x, out + x, w - x, f, y0, y1);
}

namespace {

// 16-bit rows are loaded as words; a row at an odd address takes the scalar
// kernel.
inline bool oddAddress(const void* a, const void* b, const void* c = nullptr) {
  // OR-ing the addresses sets the lowest bit if any one of them is odd. A null pointer converts to
  // 0 and so does not force the scalar path.
  return (((uintptr_t)a | (uintptr_t)b | (uintptr_t)c) & 1) != 0;
}

// Extracts bits 5..10, a value of 0..63.
inline uint16x8_t green6(uint16x8_t w) { return vandq_u16(vshrq_n_u16(w, 5), vdupq_n_u16(63)); }

}  // namespace

void tav_row_shrink565_NEON(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f) {
  int x = 0;
  const uint16_t* a = (const uint16_t*)(const void*)r0;
  const uint16_t* b = (const uint16_t*)(const void*)rk;
  switch (oddAddress(r0, rk) ? 0 : f) {  // 0: all of the row in the scalar kernel
    case 0:
      break;
    case 1:
      for (; x + 8 <= w; x += 8)
        vst1_u8(out + x, vmovn_u16(vshlq_n_u16(green6(vreinterpretq_u16_u8(vld1q_u8(r0 + 2 * x))), 2)));
      break;
    case 2:
      for (; x + 8 <= w; x += 8) {
        const uint16x8x2_t p = vld2q_u16(a + 2 * x), q = vld2q_u16(b + 2 * x);
        // Four times the mean of two greens is twice their sum, so nothing is rounded away. The
        // maximum is 2 * 126 = 252, which fits a byte.
        vst1_u8(out + x, vmovn_u16(vshlq_n_u16(vaddq_u16(green6(p.val[0]), green6(q.val[1])), 1)));
      }
      break;
    case 3:
      for (; x + 8 <= w; x += 8) {
        const uint16x8x3_t p = vld3q_u16(a + 3 * x), q = vld3q_u16(b + 3 * x);
        // Four times the mean of four greens is simply their sum, hence no shift: 10, 11, 11 and
        // 11 give 43. The maximum is 252.
        const uint16x8_t s = vaddq_u16(vaddq_u16(green6(p.val[0]), green6(p.val[2])),
                                       vaddq_u16(green6(q.val[0]), green6(q.val[2])));
        vst1_u8(out + x, vmovn_u16(s));
      }
      break;
    default:
      for (; x + 8 <= w; x += 8) {
        const uint16x8x4_t p = vld4q_u16(a + 4 * x), q = vld4q_u16(b + 4 * x);
        const uint16x8_t s = vaddq_u16(vaddq_u16(green6(p.val[0]), green6(p.val[2])),
                                       vaddq_u16(green6(q.val[0]), green6(q.val[2])));
        vst1_u8(out + x, vmovn_u16(s));
      }
      break;
  }
  if (x < w) tav_row_shrink565_C(r0 + 2 * (int64_t)f * x, rk + 2 * (int64_t)f * x, out + x, w - x, f);
}

// The byte loops use samples unscaled; s takes effect in the word loops and is handed to the
// scalar kernel.
void tav_row_shrinkGreen_NEON(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f, int ph0,
                              int bytes, int s) {
  int x = 0;
  if (bytes == 2 && oddAddress(r0, rk)) {
    // word rows at an odd address: all of the row in the scalar kernel below
  } else if (bytes == 1) {
    if (f == 1) {
      for (; x + 32 <= w; x += 32) {
        const uint8x16x2_t p = vld2q_u8(r0 + x);
        uint8x16x2_t o;
        // ph0 picks the green of each pair, and storing it in both lanes writes it twice. With ph0
        // = 1, samples 7, 9, 5, 11 become 9, 9, 11, 11.
        o.val[0] = o.val[1] = p.val[ph0];
        vst2q_u8(out + x, o);
      }
    } else if (f == 2) {
      for (; x + 16 <= w; x += 16) {
        const uint8x16x2_t p = vld2q_u8(r0 + 2 * x), q = vld2q_u8(rk + 2 * x);
        vst1q_u8(out + x, vhaddq_u8(p.val[ph0], q.val[1 - ph0]));
      }
    } else if (f == 4) {
      for (; x + 16 <= w; x += 16) {
        const uint8x16x4_t p = vld4q_u8(r0 + 4 * x), q = vld4q_u8(rk + 4 * x);
        // Greens repeat every second column, so the cell's greens lie at ph0 and ph0 + 2 in both
        // rows. With ph0 limited to 0 or 1, the lane index stays within 0..3.
        const uint16x8_t lo = vaddq_u16(vaddl_u8(vget_low_u8(p.val[ph0]), vget_low_u8(p.val[ph0 + 2])),
                                        vaddl_u8(vget_low_u8(q.val[ph0]), vget_low_u8(q.val[ph0 + 2])));
        const uint16x8_t hi = vaddq_u16(vaddl_u8(vget_high_u8(p.val[ph0]), vget_high_u8(p.val[ph0 + 2])),
                                        vaddl_u8(vget_high_u8(q.val[ph0]), vget_high_u8(q.val[ph0 + 2])));
        vst1q_u8(out + x, vcombine_u8(vshrn_n_u16(lo, 2), vshrn_n_u16(hi, 2)));
      }
    }
  } else {
    const uint16_t* a = (const uint16_t*)(const void*)r0;
    const uint16_t* b = (const uint16_t*)(const void*)rk;
    // s is known only at run time, so the shift is a left shift by a negative count, which shifts
    // right.
    const int16x8_t shift = vdupq_n_s16((int16_t)-s);
    if (f == 1) {
      for (; x + 16 <= w; x += 16) {
        const uint16x8x2_t p = vld2q_u16(a + x);
        // The narrowing keeps the low 8 bits without clamping, so s must bring the largest sample
        // down to 255: 1023 >> 2 does.
        const uint8x8_t g = vmovn_u16(vshlq_u16(p.val[ph0], shift));
        uint8x8x2_t o;
        o.val[0] = o.val[1] = g;
        vst2_u8(out + x, o);
      }
    } else if (f == 2) {
      for (; x + 8 <= w; x += 8) {
        const uint16x8x2_t p = vld2q_u16(a + 2 * x), q = vld2q_u16(b + 2 * x);
        // The halving add keeps the carry of two full 16-bit samples. Halving and then shifting by
        // s equals one shift by s + 1: 1001 and 1004 with s = 2 give 1002, then 250.
        vst1_u8(out + x, vmovn_u16(vshlq_u16(vhaddq_u16(p.val[ph0], q.val[1 - ph0]), shift)));
      }
    } else if (f == 4) {
      // Four 16-bit samples can need 18 bits, so the sums are 32-bit. One shift divides by 4 and
      // scales: 4 * 1023 = 4092 with s = 2 gives 4092 >> 4 = 255.
      const int32x4_t shift32 = vdupq_n_s32(-(s + 2));
      for (; x + 8 <= w; x += 8) {
        const uint16x8x4_t p = vld4q_u16(a + 4 * x), q = vld4q_u16(b + 4 * x);
        const uint32x4_t lo =
            vaddq_u32(vaddl_u16(vget_low_u16(p.val[ph0]), vget_low_u16(p.val[ph0 + 2])),
                      vaddl_u16(vget_low_u16(q.val[ph0]), vget_low_u16(q.val[ph0 + 2])));
        const uint32x4_t hi =
            vaddq_u32(vaddl_u16(vget_high_u16(p.val[ph0]), vget_high_u16(p.val[ph0 + 2])),
                      vaddl_u16(vget_high_u16(q.val[ph0]), vget_high_u16(q.val[ph0 + 2])));
        const uint16x8_t v = vcombine_u16(vmovn_u32(vshlq_u32(lo, shift32)), vmovn_u32(vshlq_u32(hi, shift32)));
        vst1_u8(out + x, vmovn_u16(v));
      }
    }
  }
  if (x < w) {
    // Byte offset of output x, at f samples per output. x is even, so the remainder keeps the same
    // green column, and at factor 1 it starts on a whole pair.
    const int64_t step = (int64_t)(f == 1 ? 1 : f) * x * bytes;
    tav_row_shrinkGreen_C(r0 + step, rk ? rk + step : nullptr, out + x, w - x, f, ph0, bytes, s);
  }
}

namespace {

// Lanes of cells whose corner (factor 3) is green: every second lane from
// lane 0 (first cell green) or lane 1.
inline uint16x8_t alternate16(int first) {
  // Lanes are all ones or all zeros because the bitwise select that uses them chooses bit by bit.
  static const uint16_t m[2][8] = {{0, 0xffff, 0, 0xffff, 0, 0xffff, 0, 0xffff},
                                   {0xffff, 0, 0xffff, 0, 0xffff, 0, 0xffff, 0}};
  return vld1q_u16(m[first ? 1 : 0]);
}

inline uint32x4_t alternate32(int first) {
  static const uint32_t m[2][4] = {{0, 0xffffffffu, 0, 0xffffffffu}, {0xffffffffu, 0, 0xffffffffu, 0}};
  return vld1q_u32(m[first ? 1 : 0]);
}

}  // namespace

void tav_row_shrinkGreen3_NEON(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* out, int w,
                               int corner0, int bytes, int s) {
  // Both patterns are summed for every cell; the lane mask keeps the one
  // each cell uses. Steps cover an even number of cells, so the mask stays.
  int x = 0;
  if (bytes == 1) {
    // One mask serves both halves of a step, since each half covers eight cells and the
    // alternation restarts in the same phase.
    const uint16x8_t mask = alternate16(corner0);
    for (; x + 16 <= w; x += 16) {
      const uint8x16x3_t a = vld3q_u8(r0 + 3 * x), b = vld3q_u8(r1 + 3 * x), c = vld3q_u8(r2 + 3 * x);
      const uint16x8_t cLo = vaddq_u16(vaddl_u8(vget_low_u8(a.val[0]), vget_low_u8(a.val[2])),
                                       vaddl_u8(vget_low_u8(c.val[0]), vget_low_u8(c.val[2])));
      const uint16x8_t cHi = vaddq_u16(vaddl_u8(vget_high_u8(a.val[0]), vget_high_u8(a.val[2])),
                                       vaddl_u8(vget_high_u8(c.val[0]), vget_high_u8(c.val[2])));
      // Edge centres are column 1 of rows 0 and 2 and columns 0 and 2 of row 1.
      const uint16x8_t eLo = vaddq_u16(vaddl_u8(vget_low_u8(a.val[1]), vget_low_u8(c.val[1])),
                                       vaddl_u8(vget_low_u8(b.val[0]), vget_low_u8(b.val[2])));
      const uint16x8_t eHi = vaddq_u16(vaddl_u8(vget_high_u8(a.val[1]), vget_high_u8(c.val[1])),
                                       vaddl_u8(vget_high_u8(b.val[0]), vget_high_u8(b.val[2])));
      // Where the mask is set the corner sum is kept, elsewhere the edge sum. With corner0 = 1,
      // cells 0, 2, 4 and so on use their corners.
      vst1q_u8(out + x, vcombine_u8(vshrn_n_u16(vbslq_u16(mask, cLo, eLo), 2),
                                    vshrn_n_u16(vbslq_u16(mask, cHi, eHi), 2)));
    }
  } else if (!oddAddress(r0, r1, r2)) {
    const uint16_t* a16 = (const uint16_t*)(const void*)r0;
    const uint16_t* b16 = (const uint16_t*)(const void*)r1;
    const uint16_t* c16 = (const uint16_t*)(const void*)r2;
    const uint32x4_t mask = alternate32(corner0);
    const int32x4_t shift = vdupq_n_s32(-(s + 2));
    for (; x + 8 <= w; x += 8) {
      const uint16x8x3_t a = vld3q_u16(a16 + 3 * x), b = vld3q_u16(b16 + 3 * x), c = vld3q_u16(c16 + 3 * x);
      const uint32x4_t cLo = vaddq_u32(vaddl_u16(vget_low_u16(a.val[0]), vget_low_u16(a.val[2])),
                                       vaddl_u16(vget_low_u16(c.val[0]), vget_low_u16(c.val[2])));
      const uint32x4_t cHi = vaddq_u32(vaddl_u16(vget_high_u16(a.val[0]), vget_high_u16(a.val[2])),
                                       vaddl_u16(vget_high_u16(c.val[0]), vget_high_u16(c.val[2])));
      const uint32x4_t eLo = vaddq_u32(vaddl_u16(vget_low_u16(a.val[1]), vget_low_u16(c.val[1])),
                                       vaddl_u16(vget_low_u16(b.val[0]), vget_low_u16(b.val[2])));
      const uint32x4_t eHi = vaddq_u32(vaddl_u16(vget_high_u16(a.val[1]), vget_high_u16(c.val[1])),
                                       vaddl_u16(vget_high_u16(b.val[0]), vget_high_u16(b.val[2])));
      // Selecting before shifting leaves one shift per half. As in the other word kernels, s must
      // make the mean fit 8 bits, because both narrowings drop high bits.
      const uint16x8_t v = vcombine_u16(vmovn_u32(vshlq_u32(vbslq_u32(mask, cLo, eLo), shift)),
                                        vmovn_u32(vshlq_u32(vbslq_u32(mask, cHi, eHi), shift)));
      vst1_u8(out + x, vmovn_u16(v));
    }
  }
  // Word rows with an odd address skip both loops and are done entirely here. Otherwise x is even,
  // so corner0 still describes the first remaining cell.
  if (x < w) {
    const int64_t step = 3 * (int64_t)x * bytes;
    tav_row_shrinkGreen3_C(r0 + step, r1 + step, r2 + step, out + x, w - x, corner0, bytes, s);
  }
}

void tav_row_shrinkGreen5_NEON(const uint8_t* r1, const uint8_t* r3, uint8_t* out, int w, int green0) {
  // Eight cells (40 bytes) per step: one table lookup per row gathers the two
  // samples of each cell, pairwise adds make the cell sums. The lookup reads
  // 48 bytes, so the last cells of a row go to the scalar kernel.
  uint8_t i1[16], i3[16];
  for (int k = 0; k < 8; ++k) {
    // True for even cells when green0 is set and for odd cells when it is not. With green0 = 1,
    // cell 0 takes bytes 1 and 3 of both rows, and cell 1 takes 5 and 7 of r1 and 7 and 9 of r3.
    const bool g = ((k & 1) == 0) == (green0 != 0);
    i1[2 * k] = (uint8_t)(5 * k + (g ? 1 : 0));
    i1[2 * k + 1] = (uint8_t)(5 * k + (g ? 3 : 2));
    i3[2 * k] = (uint8_t)(5 * k + (g ? 1 : 2));
    i3[2 * k + 1] = (uint8_t)(5 * k + (g ? 3 : 4));
  }
  const uint8x16_t x1 = vld1q_u8(i1), x3 = vld1q_u8(i3);
  int x = 0;
  // Ten cells guarantee 50 readable bytes for the 48-byte load; nine would give only 45. Advancing
  // by eight keeps the alternation in phase, so the index tables and green0 hold for every step
  // and for the remainder.
  for (; x + 10 <= w; x += 8) {
    const uint8_t* a = r1 + 5 * (int64_t)x;
    const uint8_t* b = r3 + 5 * (int64_t)x;
    uint8x16x3_t ta, tb;
    ta.val[0] = vld1q_u8(a), ta.val[1] = vld1q_u8(a + 16), ta.val[2] = vld1q_u8(a + 32);
    tb.val[0] = vld1q_u8(b), tb.val[1] = vld1q_u8(b + 16), tb.val[2] = vld1q_u8(b + 32);
    // Each cell's two samples sit side by side after the lookup, so the pairwise add forms its row
    // sum in one lane. Four bytes total at most 1020.
    const uint16x8_t sum = vaddq_u16(vpaddlq_u8(vqtbl3q_u8(ta, x1)), vpaddlq_u8(vqtbl3q_u8(tb, x3)));
    vst1_u8(out + x, vshrn_n_u16(sum, 2));
  }
  if (x < w) tav_row_shrinkGreen5_C(r1 + 5 * (int64_t)x, r3 + 5 * (int64_t)x, out + x, w - x, green0);
}

// Adds to whatever acc already holds, so the caller must initialise it before the first row. n
// counts samples and k counts greens, so acc needs (n + 1) / 2 entries.
void tav_row_addGreens_NEON(const uint8_t* row, uint32_t* acc, int n, int bytes) {
  int k = 0;
  if (bytes == 1) {
    for (; 2 * k + 32 <= n; k += 16) {
      const uint8x16_t g = vld2q_u8(row + 2 * k).val[0];
      const uint16x8_t lo = vmovl_u8(vget_low_u8(g)), hi = vmovl_u8(vget_high_u8(g));
      // The widening add brings 16-bit greens into 32-bit totals. A total can take 65537 samples
      // of 65535 before it wraps.
      vst1q_u32(acc + k, vaddw_u16(vld1q_u32(acc + k), vget_low_u16(lo)));
      vst1q_u32(acc + k + 4, vaddw_u16(vld1q_u32(acc + k + 4), vget_high_u16(lo)));
      vst1q_u32(acc + k + 8, vaddw_u16(vld1q_u32(acc + k + 8), vget_low_u16(hi)));
      vst1q_u32(acc + k + 12, vaddw_u16(vld1q_u32(acc + k + 12), vget_high_u16(hi)));
    }
  } else if (!oddAddress(row, row)) {
    const uint16_t* r16 = (const uint16_t*)(const void*)row;
    for (; 2 * k + 16 <= n; k += 8) {
      const uint16x8_t g = vld2q_u16(r16 + 2 * k).val[0];
      vst1q_u32(acc + k, vaddw_u16(vld1q_u32(acc + k), vget_low_u16(g)));
      vst1q_u32(acc + k + 4, vaddw_u16(vld1q_u32(acc + k + 4), vget_high_u16(g)));
    }
  }
  // Comparing 2 * k with n also catches a single last sample: n = 33 leaves k = 16, and sample 32
  // is added to acc[16].
  if (2 * k < n) tav_row_addGreens_C(row + 2 * (int64_t)k * bytes, acc + k, n - 2 * k, bytes);
}
