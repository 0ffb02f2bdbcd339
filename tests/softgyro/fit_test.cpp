// Soft gyro steps: the fitters by fit kind, the global shift search, the
// pyramid build and the luminance residual.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "motion/tav_feat_pnt.h"
#include "softgyro/softgyro_testutil.h"
#include "softgyro/tav_softgyro.h"
#include "softgyro/tav_softgyro_util.h"

using namespace sg_test;

namespace {

constexpr int32_t kNT = (int32_t)0xc0000000;

// A list of grid points whose tracked positions are the base moved by (dx, dy).
void fillList(tav_SoftGyroFPList* l, int32_t n, double dx, double dy) {
  tav_SoftGyroFPList_clear(l);
  ASSERT_EQ(0u, tav_SoftGyroFPList_allocate(l, n));
  ASSERT_EQ(0u, tav_SoftGyroFPList_allocateStats(l, n));
  l->count = n;
  for (int32_t i = 0; i < n; ++i) {
    l->x[i] = 10 + (i % 8) * 17;
    l->y[i] = 8 + (i / 8) * 13;
    l->newX[i] = (int32_t)std::lround((l->x[i] + dx) * 32768);
    l->newY[i] = (int32_t)std::lround((l->y[i] + dy) * 32768);
    l->score[i] = 40 + i % 50;
    l->used[i] = 0;
  }
}

tav_Mvec8Real identity() {
  tav_Mvec8Real m;
  tav_Mvec8Real_setIdentity(&m);
  return m;
}

void expectTranslation(const tav_Mvec8Real& m, double dx, double dy, double tol) {
  for (double y : {10.0, 60.0})
    for (double x : {10.0, 120.0}) {
      double w = m.m[6] * x + m.m[7] * y + m.m[8];
      EXPECT_NEAR(x + dx, (m.m[0] * x + m.m[1] * y + m.m[2]) / w, tol);
      EXPECT_NEAR(y + dy, (m.m[3] * x + m.m[4] * y + m.m[5]) / w, tol);
    }
}

struct Gyro {
  explicit Gyro(Arena& a) { tav_construct_SoftGyro(&sg, &a.env); }
  ~Gyro() { tav_destruct_SoftGyro(&sg); }
  tav_SoftGyro sg;
};

struct Solver {
  Solver(Arena& a, uint32_t type) {
    tav_construct_MILsm(&s, &a.env);
    tav_MILsm_init(&s, type, 2);
    tav_MILsm_setCameraParam(&s, 160, 120, 61);
  }
  ~Solver() { tav_destruct_MILsm(&s); }
  tav_MILsm s;
};

}  // namespace

TEST(SoftGyroFit, EveryFitKindRecoversATranslation) {
  Arena a;
  Gyro g(a);
  tav_SoftGyroFPList lists[2];
  tav_construct_SoftGyroFPList(&lists[0], &a.env);
  tav_construct_SoftGyroFPList(&lists[1], &a.env);
  g.sg.lists = lists;
  g.sg.levelNum = 2;
  for (int32_t kind = 0; kind <= 5; ++kind) {
    Solver s(a, 2);
    fillList(&lists[0], 48, 2.5, -1.25);
    g.sg.fitKind = kind;
    g.sg.failureBits = 0;
    tav_Mvec8Real m = identity();
    const uint32_t st = tav_SoftGyro_fitByKind(&g.sg, &m, &lists[0], &s.s);
    EXPECT_EQ(0u, st) << "kind " << kind;  // kind 2 reports its success too
    EXPECT_EQ(0u, g.sg.failureBits) << "kind " << kind;
    // Kind 0 fits whole pixels: the integer parts of the tracked positions.
    if (kind == 0)
      expectTranslation(m, 2.0, -2.0, 1e-6);
    else
      expectTranslation(m, 2.5, -1.25, 0.02);
    int32_t used = 0;
    for (int32_t i = 0; i < 48; ++i) used += lists[0].used[i];
    EXPECT_EQ(48, used) << "kind " << kind;
  }
  g.sg.lists = nullptr;
  g.sg.levelNum = 0;
  tav_destruct_SoftGyroFPList(&lists[0]);
  tav_destruct_SoftGyroFPList(&lists[1]);
}

TEST(SoftGyroFit, TwoPassDropsAnOutlier) {
  Arena a;
  Solver s(a, 2);
  tav_SoftGyroFPList l;
  tav_construct_SoftGyroFPList(&l, &a.env);
  fillList(&l, 40, 1.0, 0.5);
  l.newX[7] += 3 * 32768;
  uint32_t failure = 0;
  tav_Mvec8Real m = identity();
  ASSERT_EQ(0u, tav_SoftGyro_fitMvecTwoPass(&failure, &m, &l, &s.s));
  EXPECT_EQ(0u, failure);
  EXPECT_EQ(0, l.used[7]);
  for (int32_t i = 0; i < 40; ++i)
    if (i != 7) {
      EXPECT_EQ(1, l.used[i]) << i;
    }
  expectTranslation(m, 1.0, 0.5, 0.01);
  tav_destruct_SoftGyroFPList(&l);
}

// Largest distance between the motion and a translation by (dx, dy) over
// the corners of the points' area.
double offBy(const tav_Mvec8Real& m, double dx, double dy) {
  double worst = 0;
  for (double y : {8.0, 60.0})
    for (double x : {10.0, 130.0}) {
      double w = m.m[6] * x + m.m[7] * y + m.m[8];
      double ex = (m.m[0] * x + m.m[1] * y + m.m[2]) / w - (x + dx);
      double ey = (m.m[3] * x + m.m[4] * y + m.m[5]) / w - (y + dy);
      worst = std::fmax(worst, std::sqrt(ex * ex + ey * ey));
    }
  return worst;
}

TEST(SoftGyroFit, RealFitWeighsByResidualStatistics) {
  Arena a;
  tav_SoftGyroFPList l;
  tav_construct_SoftGyroFPList(&l, &a.env);
  fillList(&l, 48, 2.5, -1.25);
  l.newX[7] += 3 * 32768;  // an outlier 3 pixels off, 96/32 px: 288 per update
  tav_Mvec8Real truth = identity();
  truth.m[2] = 2.5, truth.m[5] = -1.25;
  double error[2];
  for (int32_t updates : {2, 3}) {
    while (l.updateCounter < updates) ASSERT_EQ(0u, tav_SoftGyroFPList_updateSt(&l, &truth));
    EXPECT_EQ(288 * updates, l.residual[2 * 7]);
    EXPECT_EQ(updates, l.residual[2 * 7 + 1]);
    Solver s(a, 2);
    uint32_t failure = 0;
    tav_Mvec8Real m = identity();
    ASSERT_EQ(0u, tav_SoftGyro_fitMvecReal(&failure, &m, &l, &s.s));
    EXPECT_EQ(0u, failure);
    error[updates - 2] = offBy(m, 2.5, -1.25);
  }
  // Two updates: every weight 1, the outlier pulls the fit. Three: the
  // outlier weighs max(1, 256 - 288) = 1 against 256 for the others.
  EXPECT_GT(error[0], 0.05);
  EXPECT_LT(error[1], 0.05 * error[0]);
  tav_destruct_SoftGyroFPList(&l);
}

TEST(SoftGyroFit, ConsensusReachesEveryIndexAndStops) {
  Arena a;
  Solver s(a, 2);
  tav_SoftGyroFPList l;
  tav_construct_SoftGyroFPList(&l, &a.env);
  // Only even indices tracked, a quarter of them outliers: the draws must
  // reach even indices, and the outliers must lose the vote.
  fillList(&l, 64, -2.0, 1.5);
  for (int32_t i = 0; i < 64; ++i) {
    if (i % 2) l.newX[i] = l.newY[i] = kNT;
    else if (i % 8 == 0) l.newY[i] += 5 * 32768;
  }
  uint32_t failure = 0, seed = 12345678u;
  tav_Mvec8Real m = identity();
  EXPECT_EQ(0u, tav_SoftGyro_fitMvecConsensus(&failure, &seed, &m, &l, &s.s));
  EXPECT_EQ(0u, failure);
  EXPECT_NE(12345678u, seed);
  expectTranslation(m, -2.0, 1.5, 0.05);
  for (int32_t i = 0; i < 64; i += 2) EXPECT_EQ(i % 8 ? 1 : 0, l.used[i]) << i;
  // Nothing tracked: the draws are bounded, the prediction stays, bit 4.
  for (int32_t i = 0; i < 64; ++i) l.newX[i] = l.newY[i] = kNT;
  tav_Mvec8Real p = identity();
  p.m[2] = 0.75;
  m = p;
  EXPECT_EQ(0u, tav_SoftGyro_fitMvecConsensus(&failure, &seed, &m, &l, &s.s));
  EXPECT_EQ(4u, failure);
  EXPECT_EQ(0, std::memcmp(&p, &m, sizeof m));
  tav_destruct_SoftGyroFPList(&l);
}

TEST(SoftGyroSearch, GlobalShift) {
  Arena a;
  Gyro g(a);
  const int32_t W = 40, H = 30;
  tav_Image A = makeU8(a, W, H, [](int x, int y) { return (int)texture(x / 2.0, y / 2.0); });
  tav_Image B = makeU8(a, W, H, [](int x, int y) { return (int)texture((x - 3) / 2.0, (y + 2) / 2.0); });
  tav_Mvec8Real m = identity();
  ASSERT_EQ(0u, tav_SoftGyro_searchGlobalShift(&g.sg, &m, &A, &A));
  EXPECT_EQ(0.0, g.sg.lastShift[0]);
  EXPECT_EQ(0.0, g.sg.lastShift[1]);
  EXPECT_EQ(0u, g.sg.failureBits & 8);
  tav_Mvec8Real id = identity();
  EXPECT_EQ(0, std::memcmp(&id, &m, sizeof m));
  ASSERT_EQ(0u, tav_SoftGyro_searchGlobalShift(&g.sg, &m, &A, &B));
  EXPECT_EQ(3.0, g.sg.lastShift[0]);
  EXPECT_EQ(-2.0, g.sg.lastShift[1]);
  EXPECT_EQ(3.0, m.m[2]);
  EXPECT_EQ(-2.0, m.m[5]);
  // A motion of another scale (as setState leaves it) moves by the same
  // pixels: the shift follows the motion, whatever its scale.
  m = identity();
  for (double& v : m.m) v *= 0.5;
  ASSERT_EQ(0u, tav_SoftGyro_searchGlobalShift(&g.sg, &m, &A, &B));
  expectTranslation(m, 3.0, -2.0, 1e-12);
  // The rotation model turns the shift into a rotation about the centre.
  g.sg.modelType = 4;
  m = identity();
  ASSERT_EQ(0u, tav_SoftGyro_searchGlobalShift(&g.sg, &m, &A, &B));
  int32_t cx, cy;
  tav_Mvec8Real_trans2D(&m, &cx, &cy, W / 2, H / 2);
  EXPECT_EQ(W / 2 + 3, cx);
  EXPECT_EQ(H / 2 - 2, cy);
  g.sg.modelType = 0;
  // A prediction that leaves the image changes nothing.
  m = identity();
  m.m[2] = 25;
  g.sg.lastShift[0] = 99;
  ASSERT_EQ(0u, tav_SoftGyro_searchGlobalShift(&g.sg, &m, &A, &B));
  EXPECT_EQ(25.0, m.m[2]);
  EXPECT_EQ(99.0, g.sg.lastShift[0]);
  // Of equal means the first in spiral order wins: with a pattern of period
  // 2 across, shifts of +1 and -1 both match; +1 comes first.
  tav_Image P = makeU8(a, W, H, [](int x, int y) { return (x % 2) * 90 + hash2(0, y, 2) / 8; });
  tav_Image Q = makeU8(a, W, H, [](int x, int y) { return ((x + 1) % 2) * 90 + hash2(0, y, 2) / 8; });
  m = identity();
  ASSERT_EQ(0u, tav_SoftGyro_searchGlobalShift(&g.sg, &m, &P, &Q));
  EXPECT_EQ(1.0, g.sg.lastShift[0]);
  EXPECT_EQ(0.0, g.sg.lastShift[1]);
  // A threshold no cost can pass sets bit 8 and keeps the motion.
  g.sg.globalSearchThreshold = 0;
  m = identity();
  ASSERT_EQ(0u, tav_SoftGyro_searchGlobalShift(&g.sg, &m, &A, &B));
  EXPECT_EQ(8u, g.sg.failureBits & 8);
  EXPECT_EQ(0.0, m.m[2]);
}

TEST(SoftGyroPyramid, DefaultLevelsAndCoarsest) {
  Arena a;
  for (int32_t mode : {1, 0}) {
    Gyro g(a);
    g.sg.globalSearchMode = mode;
    ASSERT_EQ(0u, tav_SoftGyro_init(&g.sg, 160, 120));
    ASSERT_EQ(1, g.sg.shrinkRatio);
    ASSERT_EQ(3, g.sg.levelNum);
    tav_Image* p = g.sg.basePyramid;
    tav_Image src = makeU8(a, 160, 120, [](int x, int y) { return 100 + (int)(texture(x / 4.0, y / 4.0) / 8); });
    std::memcpy(p[0].plane0, src.plane0, 160 * 120);
    ASSERT_EQ(0u, tav_SoftGyro_buildPyramid(&g.sg, p, 3));
    tav_Image want, next;
    tav_construct_Image(&want, &a.env);
    tav_construct_Image(&next, &a.env);
    ASSERT_EQ(0u, tav_SoftGyroUtil_normalizeImage(&want, &src, nullptr, nullptr, 16, nullptr));
    EXPECT_EQ(0, std::memcmp(want.plane0, p[0].plane0, 160 * 120));
    ASSERT_EQ(0u, tav_SoftGyroUtil_shrink2ForMvecDetect(&next, &want, nullptr));
    ASSERT_EQ(next.width, p[1].width);
    EXPECT_EQ(0, std::memcmp(next.plane0, p[1].plane0, (size_t)next.width * next.height));
    ASSERT_EQ(0u, tav_SoftGyroUtil_shrink2ForMvecDetect(&want, &next, nullptr));
    if (mode) {
      ASSERT_EQ(0u, tav_ImageUint8_calcLocalY(&want, &want));
    }
    ASSERT_EQ(want.width, p[2].width);
    EXPECT_EQ(0, std::memcmp(want.plane0, p[2].plane0, (size_t)want.width * want.height)) << "mode " << mode;
    release(&want);
    release(&next);
    release(&src);
  }
}

TEST(SoftGyroResidual, CalcYDiff) {
  Arena a;
  Gyro g(a);
  ASSERT_EQ(0u, tav_SoftGyro_init(&g.sg, 160, 120));
  tav_Image src = makeU8(a, 160, 120, [](int x, int y) { return (int)texture(x / 3.0, y / 3.0); });
  std::memcpy(g.sg.basePyramid[0].plane0, src.plane0, 160 * 120);
  std::memcpy(g.sg.currentPyramid[0].plane0, src.plane0, 160 * 120);
  g.sg.state = 2;
  int32_t out = -1;
  tav_Mvec8Real m = identity();
  ASSERT_EQ(0u, tav_SoftGyro_calcYDiff(&g.sg, &out, &m, 0, 8, 3));
  EXPECT_EQ(0, out);
  m.m[2] = 1.0;  // misaligned by a pixel: a clear residual
  ASSERT_EQ(0u, tav_SoftGyro_calcYDiff(&g.sg, &out, &m, 0, 8, 3));
  EXPECT_GT(out, 10);
  m.m[2] = 1000.0;
  ASSERT_EQ(0u, tav_SoftGyro_calcYDiff(&g.sg, &out, &m, 0, 8, 3));
  EXPECT_EQ(0x40000000, out);
  EXPECT_EQ(0x80000001u, tav_SoftGyro_calcYDiff(&g.sg, &out, &m, 3, 8, 3));
}
