// Q15 motion records: affine and projective motions in fixed point and the
// rolling-shutter motion in software doubles.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/tav_double.h"
#include "foundation/tav_status.h"
#include "motion/tav_mvec_f32.h"
#include "motion_testutil.h"

namespace {

using motion_test::TestArena;

tav_Mvec6F32 m6(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) { return {{a, b, c, d, e, f}}; }

double q(int32_t v) { return v / 32768.0; }

TEST(Mvec6F32, MappingIdentityAndRounding) {
  tav_Mvec6F32 id;
  tav_Mvec6F32_setIdentity(&id);
  int32_t x, y;
  for (int32_t p : {0, 1, -1, 37, -1000, 20000}) {
    tav_Mvec6F32_trans(&id, &x, &y, p, -p);
    EXPECT_EQ(x, p);
    EXPECT_EQ(y, -p);
  }
  tav_Mvec6F32 half = m6(32768, 0, 16384, 0, 32768, -16384);
  tav_Mvec6F32_trans(&half, &x, &y, 0, 0);
  EXPECT_EQ(x, 1);  // +0.5 rounds up
  EXPECT_EQ(y, 0);  // -0.5 stays
  tav_Mvec6F32_shift(&half, 3, -2);
  EXPECT_EQ(half.m[2], 16384 + 3 * 32768);
  EXPECT_EQ(half.m[5], -16384 - 2 * 32768);
  tav_Mvec6F32 z = id;
  tav_Mvec6F32_setZero(&z);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(z.m[i], 0);
}

TEST(Mvec6F32, ChangeOriginAndScaleDescribeTheSameMotion) {
  tav_Mvec6F32 id;
  tav_Mvec6F32_setIdentity(&id);
  tav_Mvec6F32 t = id;
  tav_Mvec6F32_changeOrigin(&t, 17, -9);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.m[i], id.m[i]);
  tav_Mvec6F32 tr = m6(32768, 0, 5 * 32768, 0, 32768, -7 * 32768), tr2 = tr;
  tav_Mvec6F32_changeOrigin(&tr2, 100, 50);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tr2.m[i], tr.m[i]);
  // A rotation with scale: moved origin, M'(p - o) = M(p) - o.
  tav_Mvec6F32 a = m6(30000, -5000, 3 * 32768, 5000, 30000, -4 * 32768), b = a;
  tav_Mvec6F32_changeOrigin(&b, 40, 30);
  for (int32_t px : {-20, 0, 55})
    for (int32_t py : {-10, 7, 90}) {
      int32_t x1, y1, x2, y2;
      tav_Mvec6F32_trans(&a, &x1, &y1, px, py);
      tav_Mvec6F32_trans(&b, &x2, &y2, px - 40, py - 30);
      EXPECT_EQ(x2, x1 - 40);
      EXPECT_EQ(y2, y1 - 30);
    }
  // Scaling by 2 horizontally and 1/2 vertically.
  tav_Mvec6F32 s = m6(30000, -4000, 10 * 32768, 6000, 31000, 8 * 32768);
  ASSERT_EQ(tav_Mvec6F32_scale(&s, 65536, 16384), TAV_OK);
  EXPECT_EQ(s.m[0], 30000);
  EXPECT_EQ(s.m[4], 31000);
  EXPECT_EQ(s.m[2], 20 * 32768);
  EXPECT_EQ(s.m[5], 4 * 32768);
  EXPECT_EQ(s.m[1], -4000 * 4);
  EXPECT_EQ(s.m[3], 6000 / 4);
  EXPECT_EQ(tav_Mvec6F32_scale(&s, 0, 32768), TAV_E_INVALID_ARG);  // would divide by zero
}

TEST(Mvec6F32, ProductsRoundAsDocumented) {
  tav_Mvec6F32 id, d;
  tav_Mvec6F32_setIdentity(&id);
  tav_Mvec6F32 b = m6(30001, -4097, 123457, 5003, 29999, -98765);
  tav_Mvec6F32_mult2(&d, &id, &b);
  EXPECT_EQ(d.m[0], 30001);
  EXPECT_EQ(d.m[1], -4097);
  EXPECT_EQ(d.m[3], 5003);
  EXPECT_EQ(d.m[4], 29999);
  EXPECT_EQ(d.m[2], (123457 >> 10) << 10);  // translation of b through whole 1/32 pixels
  EXPECT_EQ(d.m[5], (-98765 >> 10) << 10);
  tav_Mvec6F32_mult3(&d, &id, &b);
  EXPECT_EQ(d.m[0], 30001);
  EXPECT_EQ(d.m[2], (123457 >> 5) << 5);
  EXPECT_EQ(d.m[5], (-98765 >> 5) << 5);
  tav_Mvec6F32_mult(&d, &id, &b);
  EXPECT_EQ(d.m[0], (30001 >> 5) << 5);
  EXPECT_EQ(d.m[1], (-4097 >> 5) << 5);
  EXPECT_EQ(tav_Mvec6F32_mult(&d, nullptr, &b), TAV_E_INVALID_ARG);
  EXPECT_EQ(tav_Mvec6F32_mult2(nullptr, &id, &b), TAV_E_INVALID_ARG);
  EXPECT_EQ(tav_Mvec6F32_mult3(&d, &id, nullptr), TAV_E_INVALID_ARG);

  // Every variant against the product in doubles, the destination aliasing
  // a source; tolerance in Q15 units of the linear part and of the translation.
  tav_Mvec6F32 a = m6(31000, -3000, 5 * 32768 + 123, 2800, 33000, -9 * 32768);
  double ref[6] = {q(a.m[0]) * q(b.m[0]) + q(a.m[1]) * q(b.m[3]), q(a.m[0]) * q(b.m[1]) + q(a.m[1]) * q(b.m[4]),
                   q(a.m[0]) * q(b.m[2]) + q(a.m[1]) * q(b.m[5]) + q(a.m[2]),
                   q(a.m[3]) * q(b.m[0]) + q(a.m[4]) * q(b.m[3]), q(a.m[3]) * q(b.m[1]) + q(a.m[4]) * q(b.m[4]),
                   q(a.m[3]) * q(b.m[2]) + q(a.m[4]) * q(b.m[5]) + q(a.m[5])};
  struct Variant {
    uint32_t (*fn)(tav_Mvec6F32*, const tav_Mvec6F32*, const tav_Mvec6F32*);
    double linTol, transTol;
  };
  // mult drops 5 low bits of every factor; mult2 takes b's translation in
  // whole 1/32 pixels (up to 1023 units per term); mult3 drops 5 bits of it
  // and of a0 (about 1/1000 of the translation).
  const Variant variants[] = {{tav_Mvec6F32_mult, 70, 130},
                              {tav_Mvec6F32_mult2, 1, 2100},
                              {tav_Mvec6F32_mult3, 1, 130},
                              {tav_Mvec6F32_multDouble, 1, 2}};
  // The three fixed-point variants worked by hand from their shift rules
  // (arithmetic shifts, so -98765 >> 10 is -97).
  const int32_t byHand[3][6] = {{27885, -6656, 289735, 7573, 29837, -383884},
                                {27924, -6623, 289216, 7601, 29861, -384419},
                                {27924, -6623, 289709, 7601, 29861, -383822}};
  for (int k = 0; k < 3; ++k) {
    tav_Mvec6F32 dst;
    variants[k].fn(&dst, &a, &b);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dst.m[i], byHand[k][i]) << k << "," << i;
  }
  for (const Variant& v : variants) {
    tav_Mvec6F32 dst = a;
    v.fn(&dst, &dst, &b);
    for (int i = 0; i < 6; ++i) {
      double tol = (i == 2 || i == 5) ? v.transTol : v.linTol;
      EXPECT_NEAR(dst.m[i], ref[i] * 32768.0, tol) << i;
    }
  }
}

TEST(Mvec6F32, Inverses) {
  tav_Mvec6F32 id, d;
  tav_Mvec6F32_setIdentity(&id);
  ASSERT_EQ(tav_Mvec6F32_inv(&d, &id), TAV_OK);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.m[i], id.m[i]);
  tav_Mvec6F32 t = m6(32768, 0, 10 * 32768, 0, 32768, -3 * 32768);
  ASSERT_EQ(tav_Mvec6F32_inv(&d, &t), TAV_OK);
  EXPECT_EQ(d.m[2], -10 * 32768);
  EXPECT_EQ(d.m[5], 3 * 32768);
  // 2x2 part with a zero fixed-point determinant: refused, destination kept.
  tav_Mvec6F32 s = m6(32768, 32768, 0, 32768, 32768, 0), keep = m6(1, 2, 3, 4, 5, 6);
  d = keep;
  EXPECT_EQ(tav_Mvec6F32_inv(&d, &s), TAV_ERROR);
  EXPECT_EQ(tav_Mvec6F32_inv2(&d, &s), TAV_ERROR);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.m[i], keep.m[i]);
  EXPECT_EQ(tav_Mvec6F32_inv(nullptr, &s), TAV_E_INVALID_ARG);
  EXPECT_EQ(tav_Mvec6F32_inv2(&d, nullptr), TAV_E_INVALID_ARG);

  // Both inverses against the double inverse.
  tav_Mvec6F32 a = m6(30000, -5000, 12 * 32768, 5000, 30000, -7 * 32768);
  double det = q(a.m[0]) * q(a.m[4]) - q(a.m[1]) * q(a.m[3]);
  double i0 = q(a.m[4]) / det, i1 = -q(a.m[1]) / det, i3 = -q(a.m[3]) / det, i4 = q(a.m[0]) / det;
  double ref[6] = {i0, i1, -(i0 * 12 + i1 * -7), i3, i4, -(i3 * 12 + i4 * -7)};
  tav_Mvec6F32 r1, r2;
  ASSERT_EQ(tav_Mvec6F32_inv(&r1, &a), TAV_OK);
  ASSERT_EQ(tav_Mvec6F32_inv2(&r2, &a), TAV_OK);
  // The fixed-point steps worked by hand: det = ((3750 * 3750) - (-25000000 +
  // 32) >> 6) >> 3 = 1806640 (Q21), r = 2^30 / det = 594 (Q9), translations
  // in whole pixels 12 and -7 (floor of -6.5).
  const int32_t byHand[6] = {34805, 5801, -377053, -5801, 34805, 313247};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r1.m[i], byHand[i]) << i;
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(r1.m[i], ref[i] * 32768.0, (i == 2 || i == 5) ? 600 : 40) << i;  // whole-pixel translations
    EXPECT_NEAR(r2.m[i], ref[i] * 32768.0, 2) << i;
  }
  // Quotient: a / a is about the identity; a singular divisor is refused.
  ASSERT_EQ(tav_Mvec6F32_div(&d, &a, &a), TAV_OK);
  EXPECT_NEAR(d.m[0], 32768, 40);
  EXPECT_NEAR(d.m[1], 0, 40);
  EXPECT_NEAR(d.m[2], 0, 2048);
  d = keep;
  EXPECT_EQ(tav_Mvec6F32_div(&d, &a, &s), TAV_ERROR);
  EXPECT_EQ(d.m[0], 1);
}

TEST(Mvec6F32, ArenaRecords) {
  TestArena arena(4096);
  tav_Mvec6F32* m = tav_create_Mvec6F32(arena.heap());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(tav_destroy_Mvec6F32(arena.heap(), m), 1u);
  EXPECT_EQ(tav_destroy_Mvec6F32(arena.heap(), nullptr), 1u);
  tav_MvecRolling* r = tav_create_MvecRolling(arena.heap());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(tav_destroy_MvecRolling(arena.heap(), r), 0u);
  EXPECT_EQ(arena.env.usedBytes, 0u);
  TestArena tiny(32);
  EXPECT_EQ(tav_create_MvecRolling(tiny.heap()), nullptr);
}

TEST(Mvec8F32, ProjectiveMappingAndInverse) {
  tav_Mvec8F32 id, d;
  tav_Mvec8F32_setIdentity(&id);
  int32_t x, y;
  tav_Mvec8F32_trans2D(&id, &x, &y, 123, -45);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, -45);
  tav_Mvec8F32_trans2DF32(&id, &x, &y, 123457, -45679);
  EXPECT_EQ(x, 123457);
  EXPECT_EQ(y, -45679);
  ASSERT_EQ(tav_Mvec8F32_inv(&d, &id), TAV_OK);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(d.m[i], id.m[i]);

  // A projective motion: the inverse maps the image back to within rounding.
  tav_Mvec8F32 h = {{33000, 2000, 15 * 32768, -1500, 32000, -8 * 32768, 3, -2, 32768}};
  ASSERT_EQ(tav_Mvec8F32_inv(&d, &h), TAV_OK);
  // The adjugate times 32768 / (m0 m4 - m1 m3), each element rounded half
  // away from zero (worked apart from the library).
  const int32_t byHand[9] = {32429, -2058, -502905, 1497, 33414, 244862, -3, 2, 32768};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(d.m[i], byHand[i]) << i;
  for (int32_t px : {-100, 0, 150})
    for (int32_t py : {-80, 5, 120}) {
      double rx, ry, bx, by;
      tav_Mvec8F32_trans2DReal(&h, &rx, &ry, px, py);
      tav_Mvec8F32_trans2DReal(&d, &bx, &by, rx, ry);
      // The inverse's perspective terms are whole Q15 units per pixel.
      EXPECT_NEAR(bx, px, 0.5);
      EXPECT_NEAR(by, py, 0.5);
      tav_Mvec8F32_trans2D(&h, &x, &y, px, py);
      EXPECT_EQ(x, (int32_t)std::lround(rx));
      EXPECT_EQ(y, (int32_t)std::lround(ry));
      tav_Mvec8F32_trans2DF32(&h, &x, &y, px * 32768, py * 32768);
      EXPECT_NEAR(x, rx * 32768.0, 0.5);
      EXPECT_NEAR(y, ry * 32768.0, 0.5);
    }
  tav_Mvec8F32 s = {{32768, 65536, 0, 16384, 32768, 0, 0, 0, 32768}}, keep = d;
  EXPECT_EQ(tav_Mvec8F32_inv(&d, &s), TAV_ERROR);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(d.m[i], keep.m[i]);
}

tav_Double dd(double v) {
  tav_Double d;
  static_assert(sizeof d == sizeof v);
  __builtin_memcpy(&d, &v, sizeof d);
  return d;
}

TEST(MvecRolling, OperationsDescribeTheSameMotion) {
  tav_MvecRolling r;
  tav_MvecRolling_setIdentity(&r);
  int32_t x, y;
  tav_MvecRolling_trans(&r, &x, &y, 17, -23);
  EXPECT_EQ(x, 17);
  EXPECT_EQ(y, -23);
  EXPECT_EQ(tav_MvecRolling_mult(&r, &r, &r), TAV_E_UNSUPPORTED);
  tav_MvecRolling_setZero(&r);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.r[i], 0u);

  tav_MvecRolling a = {{dd(1.0 / 1024), dd(0.0625), dd(3.0), dd(-1.0 / 1024), dd(1.0), dd(-2.0)}};
  tav_MvecRolling_shift(&a, 2, -1);
  EXPECT_EQ(a.r[2], dd(5.0));
  EXPECT_EQ(a.r[5], dd(-3.0));
  tav_MvecRolling_trans(&a, &x, &y, 10, 64);
  EXPECT_EQ(x, 10 + 4 + 4 + 5);  // 64^2 / 1024 + 64 / 16 + 5
  EXPECT_EQ(y, -4 + 64 - 3);
  // Moved origin: M'(p - o) = M(p) - o; ox has no effect.
  tav_MvecRolling b = a;
  tav_MvecRolling_changeOrigin(&b, 7, 32);
  tav_MvecRolling c = a;
  tav_MvecRolling_changeOrigin(&c, -100, 32);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.r[i], c.r[i]);
  for (int32_t py : {32, 96, 160}) {
    int32_t x1, y1, x2, y2;
    tav_MvecRolling_trans(&a, &x1, &y1, 10, py);
    tav_MvecRolling_trans(&b, &x2, &y2, 10, py - 32);
    EXPECT_EQ(x2, x1);
    EXPECT_EQ(y2, y1 - 32);
  }
  // Doubled coordinates: the same motion seen at twice the size.
  tav_MvecRolling s = a;
  tav_MvecRolling_scale(&s, 65536, 65536);
  int32_t x1, y1, x2, y2;
  tav_MvecRolling_trans(&a, &x1, &y1, 10, 64);
  tav_MvecRolling_trans(&s, &x2, &y2, 20, 128);
  EXPECT_EQ(x2, 2 * x1);
  EXPECT_EQ(y2, 2 * y1);
  EXPECT_EQ(s.r[4], a.r[4]);
}

}  // namespace
