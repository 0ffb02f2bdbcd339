/*
 * Builds, applies, composes and inverts three kinds of motion record, with wrapping 32-bit
 * integers for the affine one, native doubles for projective points and software doubles for the
 * rolling one. A product a * b applies b first and then a, and the affine products differ in where
 * they drop bits, which sets their precision and the range they can hold. Division is an inverse
 * followed by such a product. Origin changes and scaling rewrite a record in place, so that the
 * same motion can be used in shifted or resized coordinates.
 */
#include "motion/tav_mvec_f32.h"

#include "foundation/tav_status.h"
#include "motion/tav_motion_util.h"

using namespace tav_motion;

namespace {

inline tav_Double dadd(tav_Double a, tav_Double b) { return tav_Double_add(a, b); }
inline tav_Double dsub(tav_Double a, tav_Double b) { return tav_Double_sub(a, b); }
inline tav_Double dmul(tav_Double a, tav_Double b) { return tav_Double_mul(a, b); }
inline tav_Double ddiv(tav_Double a, tav_Double b) { return tav_Double_div(a, b); }
inline tav_Double dint(int32_t v) { return tav_Int32ToDouble(v); }
// tav_Double is handled as its bit pattern, so the sign bit is masked off to let minus zero count
// as zero too.
inline bool dIsZero(tav_Double d) { return (d & ~TAV_DOUBLE_SIGN) == 0; }

// d = a * b with the rounding of mult2, shared by div.
void mult2(int32_t* d, const int32_t* a, const int32_t* b) {
  // All six results are computed before the first store, so d may be a or b. The Q30 sum of
  // products has to stay below 2 in real terms or it wraps.
  int32_t d0 = wadd(wmul(a[0], b[0]), wmul(a[1], b[3])) >> 15;
  int32_t d1 = wadd(wmul(a[0], b[1]), wmul(a[1], b[4])) >> 15;
  // Here the translation of b is cut to 1/32 pixel: Q10 times Q5 gives Q15 directly, and Q15 times
  // Q5 needs the shift by 5. The coarse step leaves room for a0 times b2 up to 65536 pixels.
  int32_t d2 = wadd(wadd(wmul(a[0] >> 5, b[2] >> 10), wmul(a[1], b[5] >> 10) >> 5), a[2]);
  int32_t d3 = wadd(wmul(a[3], b[0]), wmul(a[4], b[3])) >> 15;
  int32_t d4 = wadd(wmul(a[3], b[1]), wmul(a[4], b[4])) >> 15;
  int32_t d5 = wadd(wadd(wmul(a[4] >> 5, b[5] >> 10), wmul(b[2] >> 10, a[3]) >> 5), a[5]);
  d[0] = d0, d[1] = d1, d[2] = d2, d[3] = d3, d[4] = d4, d[5] = d5;
}

}  // namespace

extern "C" {

tav_Mvec6F32* tav_create_Mvec6F32(tav_Heap2* arena) {
  // No values are set here; the record needs setIdentity, setZero or a copy before it is used.
  return static_cast<tav_Mvec6F32*>(tav_Heap2_malloc(arena, sizeof(tav_Mvec6F32)));
}

uint32_t tav_destroy_Mvec6F32(tav_Heap2* arena, tav_Mvec6F32* mvec) {
  if (mvec) tav_Heap2_free(arena, mvec);
  return 1;
}

uint32_t tav_Mvec6F32_copy(tav_Mvec6F32* d, const tav_Mvec6F32* a) {
  *d = *a;
  return TAV_OK;
}

uint32_t tav_Mvec6F32_setIdentity(tav_Mvec6F32* d) {
  *d = {{32768, 0, 0, 0, 32768, 0}};
  return TAV_OK;
}

uint32_t tav_Mvec6F32_setZero(tav_Mvec6F32* d) {
  *d = {{0, 0, 0, 0, 0, 0}};
  return TAV_OK;
}

uint32_t tav_Mvec6F32_shift(tav_Mvec6F32* d, int32_t dx, int32_t dy) {
  // dx and dy are whole pixels added after the linear part, so they move the output and are not
  // turned or scaled by the motion. Q15 in 32 bits holds translations from -65536 to just below
  // 65536 pixels.
  d->m[2] = wadd(d->m[2], wshl(dx, 15));
  d->m[5] = wadd(d->m[5], wshl(dy, 15));
  return TAV_OK;
}

uint32_t tav_Mvec6F32_trans(const tav_Mvec6F32* a, int32_t* outX, int32_t* outY, int32_t x, int32_t y) {
  // Adding 16384 rounds to the nearest pixel, halves upwards: the identity with m2 = 16384 takes x
  // = 10 to 360448 >> 15 = 11.
  const int32_t* m = a->m;
  *outX = wadd(wadd(wadd(wmul(m[0], x), wmul(m[1], y)), m[2]), 16384) >> 15;
  *outY = wadd(wadd(wadd(wmul(m[3], x), wmul(m[4], y)), m[5]), 16384) >> 15;
  return TAV_OK;
}

uint32_t tav_Mvec6F32_changeOrigin(tav_Mvec6F32* d, int32_t ox, int32_t oy) {
  int32_t* m = d->m;
  // The new motion is f(p + o) - o, and the linear part stays the same. For a zoom of 2 about 0
  // and ox = 10, m2 becomes -10 + 20 = 10 pixels.
  m[2] = wadd(wadd(wsub(m[2], wmul(ox, 32768)), wmul(ox, m[0])), wmul(oy, m[1]));
  m[5] = wadd(wadd(wsub(m[5], wmul(oy, 32768)), wmul(ox, m[3])), wmul(oy, m[4]));
  return TAV_OK;
}

// A zero scale factor would divide by zero: it is refused with 0x80000001
// and the motion is left as it was.
uint32_t tav_Mvec6F32_scale(tav_Mvec6F32* d, int32_t sx, int32_t sy) {
  int32_t* m = d->m;
  int32_t qx = wshl(sx, 8), qy = wshl(sy, 8);
  if (sx == 0 || sy == 0) return TAV_E_INVALID_ARG;
  // sx and sy are Q15 factors, and Q7 times Q8 is Q15 again: 3 pixels scaled by 65536 give 384 *
  // 512 = 196608, which is 6 pixels.
  m[2] = wmul(m[2] >> 8, sx >> 7);
  m[5] = wmul(m[5] >> 8, sy >> 7);
  // The cross terms mix the axes and so take the ratio of the factors, held in Q8. m0 and m4 map
  // an axis to itself, where the factor cancels.
  m[1] = wmul(wdiv(qx, sy), m[1]) >> 8;
  m[3] = wmul(wdiv(qy, sx), m[3]) >> 8;
  return TAV_OK;
}

uint32_t tav_Mvec6F32_mult(tav_Mvec6F32* d, const tav_Mvec6F32* pa, const tav_Mvec6F32* pb) {
  if (!d || !pa || !pb) return TAV_E_INVALID_ARG;
  const int32_t* a = pa->m;
  const int32_t* b = pb->m;
  // Both factors are cut to Q10 and the Q20 product is shifted back to Q15. With a unit
  // coefficient, a translation in b of 2048 pixels or more wraps.
  auto p = [](int32_t x, int32_t y) { return wmul(x >> 5, y >> 5) >> 5; };
  int32_t r[6] = {wadd(p(a[0], b[0]), p(a[1], b[3])),
                  wadd(p(a[0], b[1]), p(a[1], b[4])),
                  wadd(wadd(p(a[0], b[2]), p(a[1], b[5])), a[2]),
                  wadd(p(a[3], b[0]), p(a[4], b[3])),
                  wadd(p(a[3], b[1]), p(a[4], b[4])),
                  wadd(wadd(p(a[3], b[2]), p(a[4], b[5])), a[5])};
  for (int i = 0; i < 6; ++i) d->m[i] = r[i];
  return TAV_OK;
}

uint32_t tav_Mvec6F32_mult2(tav_Mvec6F32* d, const tav_Mvec6F32* a, const tav_Mvec6F32* b) {
  if (!d || !a || !b) return TAV_E_INVALID_ARG;
  mult2(d->m, a->m, b->m);
  return TAV_OK;
}

uint32_t tav_Mvec6F32_mult3(tav_Mvec6F32* d, const tav_Mvec6F32* pa, const tav_Mvec6F32* pb) {
  if (!d || !pa || !pb) return TAV_E_INVALID_ARG;
  const int32_t* a = pa->m;
  const int32_t* b = pb->m;
  int32_t r[6];
  mult2(r, a, b);
  // Replaces the translations of mult2 with finer ones. The cross terms multiply at full Q15
  // precision and are summed in Q20, but they wrap once a1 times b5 or a3 times b2 reaches 2
  // pixels, so this suits small rotations and shifts.
  r[2] = wadd(a[2], wadd(wmul(a[1], b[5]) >> 10, wmul(a[0] >> 5, b[2] >> 5)) >> 5);
  r[5] = wadd(a[5], wadd(wmul(a[4] >> 5, b[5] >> 5), wmul(b[2], a[3]) >> 10) >> 5);
  for (int i = 0; i < 6; ++i) d->m[i] = r[i];
  return TAV_OK;
}

uint32_t tav_Mvec6F32_multDouble(tav_Mvec6F32* d, const tav_Mvec6F32* pa, const tav_Mvec6F32* pb) {
  const int32_t* a = pa->m;
  const int32_t* b = pb->m;
  tav_Double A[6], B[6];
  for (int i = 0; i < 6; ++i) {
    A[i] = tav_F32ToDouble(a[i]);
    B[i] = tav_F32ToDouble(b[i]);
  }
  auto s = [&](int i, int j, int k, int l) {
    return tav_DoubleToF32(dadd(dmul(A[i], B[j]), dmul(A[k], B[l])));
  };
  // The translation of a is added as an integer, so it takes no part in the conversions and keeps
  // its exact Q15 value.
  int32_t r[6] = {s(0, 0, 1, 3), s(0, 1, 1, 4), wadd(s(0, 2, 1, 5), a[2]),
                  s(3, 0, 4, 3), s(3, 1, 4, 4), wadd(s(3, 2, 4, 5), a[5])};
  for (int i = 0; i < 6; ++i) d->m[i] = r[i];
  return TAV_OK;
}

uint32_t tav_Mvec6F32_inv(tav_Mvec6F32* d, const tav_Mvec6F32* pa) {
  if (!d || !pa) return TAV_E_INVALID_ARG;
  const int32_t* a = pa->m;
  // Both products are brought to Q24 with rounding and their difference to Q21; the identity gives
  // 1 << 21.
  int32_t det = wsub(wmul(wadd(a[0], 4) >> 3, wadd(a[4], 4) >> 3), wadd(wmul(a[1], a[3]), 32) >> 6) >> 3;
  if (det == 0) return TAV_ERROR;
  // The reciprocal in Q9: 512 for the identity, and 128 for a zoom of 2, which turns m0 = 65536
  // into 16384, or one half.
  int32_t r = wdiv(0x40000000, det);
  // The translation is rounded to whole pixels before it is inverted, so a pure shift of 10.4
  // pixels comes back as -10. inv2 keeps the fraction.
  int32_t tx = wadd(a[2], 16384) >> 15;
  int32_t ty = wadd(a[5], 16384) >> 15;
  int32_t* m = d->m;
  // d must be a different record from a: m0 is stored before a0 is read for m4. div keeps to this
  // with a local record.
  m[0] = wadd(wmul(a[4], r), 256) >> 9;
  m[1] = wneg(wadd(wmul(r, a[1]), 256) >> 9);
  m[3] = wneg(wadd(wmul(r, a[3]), 256) >> 9);
  m[4] = wadd(wmul(r, a[0]), 256) >> 9;
  m[2] = wneg(wadd(wmul(ty, m[1]), wmul(tx, m[0])));
  m[5] = wneg(wadd(wmul(ty, m[4]), wmul(tx, m[3])));
  return TAV_OK;
}

uint32_t tav_Mvec6F32_inv2(tav_Mvec6F32* d, const tav_Mvec6F32* pa) {
  if (!d || !pa) return TAV_E_INVALID_ARG;
  tav_Double a[6];
  for (int i = 0; i < 6; ++i) a[i] = tav_F32ToDouble(pa->m[i]);
  tav_Double det = dsub(dmul(a[0], a[4]), dmul(a[1], a[3]));
  if (dIsZero(det)) return TAV_ERROR;
  tav_Double i = ddiv(dint(1), det);
  // Flipping the sign bit negates a software double. The input was converted up front, so unlike
  // in inv, d may be a.
  tav_Double r0 = dmul(a[4], i), r1 = dmul(a[1], i) ^ TAV_DOUBLE_SIGN;
  tav_Double r3 = dmul(a[3], i) ^ TAV_DOUBLE_SIGN, r4 = dmul(a[0], i);
  tav_Double r2 = dadd(dmul(r0, a[2]), dmul(r1, a[5])) ^ TAV_DOUBLE_SIGN;
  tav_Double r5 = dadd(dmul(r3, a[2]), dmul(r4, a[5])) ^ TAV_DOUBLE_SIGN;
  tav_Double r[6] = {r0, r1, r2, r3, r4, r5};
  for (int k = 0; k < 6; ++k) d->m[k] = tav_DoubleToF32(r[k]);
  return TAV_OK;
}

// When b has no inverse the quotient does not exist: 0x80000000, d untouched.
uint32_t tav_Mvec6F32_div(tav_Mvec6F32* d, const tav_Mvec6F32* a, const tav_Mvec6F32* b) {
  if (!d || !a || !b) return TAV_E_INVALID_ARG;
  // The local inverse lets d be a or b. It comes from inv, so the shift of b enters the quotient
  // in whole pixels.
  tav_Mvec6F32 bi;
  uint32_t st = tav_Mvec6F32_inv(&bi, b);
  if (st != TAV_OK) return st;
  mult2(d->m, a->m, bi.m);
  return TAV_OK;
}

uint32_t tav_Mvec8F32_setIdentity(tav_Mvec8F32* d) {
  for (int i = 0; i < 9; ++i) d->m[i] = 0;
  d->m[0] = d->m[4] = d->m[8] = 32768;
  return TAV_OK;
}

uint32_t tav_Mvec8F32_trans2D(const tav_Mvec8F32* a, int32_t* outX, int32_t* outY, int32_t x, int32_t y) {
  const int32_t* m = a->m;
  double dx = x, dy = y;
  // Numerator and w carry the same Q15 factor, which cancels in the division, so the result is in
  // plain pixels.
  double w = m[6] * dx + m[7] * dy + m[8];
  *outX = roundToInt32((m[0] * dx + m[1] * dy + m[2]) / w);
  *outY = roundToInt32((m[3] * dx + m[4] * dy + m[5]) / w);
  return TAV_OK;
}

uint32_t tav_Mvec8F32_trans2DF32(const tav_Mvec8F32* a, int32_t* outX, int32_t* outY, int32_t x,
                                 int32_t y) {
  const int32_t* m = a->m;
  double dx = x, dy = y;
  // x and y are Q15 here, so the constant terms are raised by 32768 to match the Q30 products. The
  // extra 32768 in the numerators brings the result back to Q15.
  double w = m[6] * dx + m[7] * dy + m[8] * 32768.0;
  *outX = roundToInt32((m[0] * dx + m[1] * dy + m[2] * 32768.0) * 32768.0 / w);
  *outY = roundToInt32((m[3] * dx + m[4] * dy + m[5] * 32768.0) * 32768.0 / w);
  return TAV_OK;
}

uint32_t tav_Mvec8F32_trans2DReal(const tav_Mvec8F32* a, double* outX, double* outY, double x, double y) {
  const int32_t* m = a->m;
  double w = m[6] * x + m[7] * y + m[8];
  *outX = (m[0] * x + m[1] * y + m[2]) / w;
  *outY = (m[3] * x + m[4] * y + m[5]) / w;
  return TAV_OK;
}

uint32_t tav_Mvec8F32_inv(tav_Mvec8F32* d, const tav_Mvec8F32* a) {
  double m[9];
  for (int i = 0; i < 9; ++i) m[i] = a->m[i];
  // c is the cofactor that lands in the last place of the inverse. A projective motion is
  // unchanged by a common factor, so dividing the cofactors by c, and not by the full determinant,
  // fixes that entry at 32768.
  double c = m[0] * m[4] - m[1] * m[3];
  // The inputs are integers, so only c = 0 falls under this limit. The inverse could not then be
  // scaled to a last entry of 32768, even if the full matrix were invertible.
  if (absd(c) < 1e-16) return TAV_ERROR;
  double s = 32768.0 / c;
  int32_t r[9] = {roundToInt32((m[4] * m[8] - m[5] * m[7]) * s), roundToInt32((m[2] * m[7] - m[1] * m[8]) * s),
                  roundToInt32((m[1] * m[5] - m[2] * m[4]) * s), roundToInt32((m[5] * m[6] - m[3] * m[8]) * s),
                  roundToInt32((m[0] * m[8] - m[2] * m[6]) * s), roundToInt32((m[2] * m[3] - m[0] * m[5]) * s),
                  roundToInt32((m[3] * m[7] - m[4] * m[6]) * s), roundToInt32((m[1] * m[6] - m[0] * m[7]) * s),
                  32768};
  for (int i = 0; i < 9; ++i) d->m[i] = r[i];
  return TAV_OK;
}

tav_MvecRolling* tav_create_MvecRolling(tav_Heap2* arena) {
  return static_cast<tav_MvecRolling*>(tav_Heap2_malloc(arena, sizeof(tav_MvecRolling)));
}

uint32_t tav_destroy_MvecRolling(tav_Heap2* arena, tav_MvecRolling* mvec) {
  if (mvec) tav_Heap2_free(arena, mvec);
  return TAV_OK;
}

uint32_t tav_MvecRolling_copy(tav_MvecRolling* d, const tav_MvecRolling* a) {
  *d = *a;
  return TAV_OK;
}

uint32_t tav_MvecRolling_setIdentity(tav_MvecRolling* d) {
  // x passes through with an implied factor of 1, so only r4 has to be set. For the same reason
  // setZero still leaves x' = x.
  for (int i = 0; i < 6; ++i) d->r[i] = 0;
  d->r[4] = dint(1);
  return TAV_OK;
}

uint32_t tav_MvecRolling_setZero(tav_MvecRolling* d) {
  for (int i = 0; i < 6; ++i) d->r[i] = 0;
  return TAV_OK;
}

uint32_t tav_MvecRolling_shift(tav_MvecRolling* d, int32_t dx, int32_t dy) {
  d->r[2] = dadd(d->r[2], dint(dx));
  d->r[5] = dadd(d->r[5], dint(dy));
  return TAV_OK;
}

// Feeding one motion's y' into another's square would give terms up to y^4, which six coefficients
// cannot hold.
uint32_t tav_MvecRolling_mult(void*, const void*, const void*) { return TAV_E_UNSUPPORTED; }

uint32_t tav_MvecRolling_trans(const tav_MvecRolling* a, int32_t* outX, int32_t* outY, int32_t x,
                               int32_t y) {
  const tav_Double* r = a->r;
  // y is squared in 32-bit integers, so |y| must not exceed 46340.
  tav_Double yy = dint(wmul(y, y)), dy = dint(y);
  *outX = tav_DoubleToInt32(dadd(dadd(dadd(dmul(r[0], yy), dmul(r[1], dy)), r[2]), dint(x)));
  *outY = tav_DoubleToInt32(dadd(dadd(dmul(r[3], yy), dmul(r[4], dy)), r[5]));
  return TAV_OK;
}

uint32_t tav_MvecRolling_changeOrigin(tav_MvecRolling* d, int32_t ox, int32_t oy) {
  tav_Double* r = d->r;
  tav_Double o = dint(oy), oo = dmul(o, o);
  // Expands the polynomials at y + oy. With r0 = 0.5, r1 = r2 = 0 and oy = 2, x gains 0.5 y^2 + 2
  // y + 2. ox cancels because x enters with factor 1, and the old r1 and r4 are needed for r2 and
  // r5, hence the late stores.
  tav_Double r1 = dadd(dmul(tav_Double_mul2(r[0], 1), o), r[1]);
  tav_Double r2 = dadd(dadd(dmul(r[0], oo), dmul(r[1], o)), r[2]);
  tav_Double r4 = dadd(dmul(tav_Double_mul2(r[3], 1), o), r[4]);
  tav_Double r5 = dsub(dadd(dadd(dmul(r[3], oo), dmul(r[4], o)), r[5]), o);
  r[1] = r1, r[2] = r2, r[4] = r4, r[5] = r5;
  return TAV_OK;
}

uint32_t tav_MvecRolling_scale(tav_MvecRolling* d, int32_t sx, int32_t sy) {
  tav_Double* r = d->r;
  tav_Double s = tav_F32ToDouble(sx), t = tav_F32ToDouble(sy);
  // Each term is divided by t once per power of y and multiplied by its output's factor: with both
  // factors 2, r0 and r3 halve while r2 and r5 double. r4 keeps its value, as t cancels. sy must
  // not be zero.
  r[0] = ddiv(dmul(r[0], s), dmul(t, t));
  r[1] = ddiv(dmul(r[1], s), t);
  r[2] = dmul(r[2], s);
  r[3] = ddiv(r[3], t);
  r[5] = dmul(r[5], t);
  return TAV_OK;
}

}  // extern "C"
