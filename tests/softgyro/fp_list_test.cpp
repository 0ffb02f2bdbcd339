// Tracked point list: filling from corner points, tracking through a motion
// (plain, on a pool, through a tone map), residual statistics, copies and
// the packed blocks.
#include <gtest/gtest.h>

#include <vector>

#include "motion/tav_feat_pnt.h"
#include "softgyro/softgyro_testutil.h"
#include "softgyro/tav_softgyro_feat_pnt_list.h"
#include "softgyro/tav_softgyro_fp_list.h"

using namespace sg_test;

namespace {

// Both marks are negative as int32_t, so one test for newX below zero skips either. set and
// loadPacked leave kNT, and updatePos writes kOut for a prediction too near the border. Real
// positions have 15 fractional bits.
constexpr int32_t kNT = (int32_t)0xc0000000, kOut = (int32_t)0xe0000000;

// Content moves by (+sx, +sy): pixel (x, y) shows what the unshifted scene has at (x - sx, y -
// sy). Inversion comes after rounding, so a table of 255 - v undoes it exactly.
tav_Image scene(Arena& a, int32_t w, int32_t h, int32_t sx, int32_t sy, bool inverted = false) {
  return makeU8(a, w, h, [&](int x, int y) {
    int v = (int)(texture((x - sx) / 3.0, (y - sy) / 3.0) + 0.5);
    return inverted ? 255 - v : v;
  });
}

// list borrows the storage of pts and owns nothing. Moving a Features keeps the vector's buffer
// and so the pointer, but a copy's list would still point into the source.
struct Features {
  std::vector<tav_FeatPnt> pts;
  tav_FeatPntList list{};
  void add(int32_t x, int32_t y, int32_t strength) {
    tav_FeatPnt p{};
    p.x = x, p.y = y, p.strength = strength;
    pts.push_back(p);
    // push_back may reallocate, so the pointer is taken again after each point.
    list.points = pts.data();
    list.count = list.capacity = (int32_t)pts.size();
  }
};

tav_Mvec8Real translation(double dx, double dy) {
  tav_Mvec8Real m;
  tav_Mvec8Real_setIdentity(&m);
  // The matrix is row-major 3 x 3, so elements 2 and 5 hold the x and y offsets in pixels.
  m.m[2] = dx, m.m[5] = dy;
  return m;
}

// Ties the list's destruct call to scope. Declare it after its Arena, so that it is destroyed
// while the arena still exists.
struct List {
  explicit List(Arena& a) { tav_construct_SoftGyroFPList(&l, &a.env); }
  ~List() { tav_destruct_SoftGyroFPList(&l); }
  tav_SoftGyroFPList l;
};

// A grid of points inside a w x h image.
Features grid(int32_t w, int32_t h, int32_t step) {
  Features f;
  // The margin of 8 keeps the points clear of the border test in set. For 160 x 120 and step 9
  // this gives 16 columns by 12 rows, 192 points.
  for (int32_t y = 8; y < h - 8; y += step)
    for (int32_t x = 8; x < w - 8; x += step) f.add(x, y, 20 + (x + y) % 60);
  return f;
}

}  // namespace

TEST(SoftGyroFPList, SetDropsBorderPointsAndCompacts) {
  Arena a;
  tav_Image img = scene(a, 64, 48, 0, 0);
  Features f;
  f.add(3, 20, 10);   // x = 3: too near the border
  f.add(20, 20, 11);
  f.add(20, 44, 12);  // y = height - 4
  f.add(59, 30, 13);
  f.add(4, 4, 14);
  List l(a);
  // Coordinates 4 and width - 5 (59 of 64) are kept, while 3 and height - 4 (44 of 48) are
  // dropped.
  ASSERT_EQ(0u, tav_SoftGyroFPList_set(&l.l, &f.list, &img, 1));
  ASSERT_EQ(3, l.l.count);
  EXPECT_EQ(1, l.l.blockKind);
  // Input points 1, 3 and 4 move down to slots 0 to 2 in their old order, and each score starts as
  // the corner's strength.
  const int32_t xs[3] = {20, 59, 4}, ys[3] = {20, 30, 4}, ss[3] = {11, 13, 14};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(xs[i], l.l.x[i]);
    EXPECT_EQ(ys[i], l.l.y[i]);
    EXPECT_EQ(ss[i], l.l.score[i]);
    EXPECT_EQ(kNT, l.l.newX[i]);
    EXPECT_EQ(kNT, l.l.newY[i]);
  }
  // Gradient blocks on a flat image are all rejected.
  tav_Image flat = makeU8(a, 64, 48, [](int, int) { return 50; });
  ASSERT_EQ(0u, tav_SoftGyroFPList_set(&l.l, &f.list, &flat, 0));
  EXPECT_EQ(0, l.l.count);
  // Kinds 0 to 4 are accepted; 5 is refused and the list stays empty.
  EXPECT_EQ(0x80000001u, tav_SoftGyroFPList_set(&l.l, &f.list, &img, 5));
  EXPECT_EQ(0, l.l.count);
}

TEST(SoftGyroFPList, TracksThroughAMotionWithOrWithoutAPool) {
  Arena a;
  Pool pool(a, 3);
  // The content moves by (2, -1), but the prediction below is (1.6, -0.6), so alignment has to
  // recover the remaining (0.4, -0.4).
  tav_Image base = scene(a, 160, 120, 0, 0), moved = scene(a, 160, 120, 2, -1);
  Features f = grid(160, 120, 9);
  // Only above 64 points does updatePos fork, so a smaller grid would leave the pool unused.
  ASSERT_GT(f.list.count, 64);
  const int32_t params[2] = {3, 3};
  for (int32_t kind : {0, 1, 3, 4}) {
    List p(a), q(a);
    ASSERT_EQ(0u, tav_SoftGyroFPList_set(&p.l, &f.list, &base, kind));
    ASSERT_EQ(0u, tav_SoftGyroFPList_set(&q.l, &f.list, &base, kind));
    const tav_Mvec8Real m = translation(1.6, -0.6);
    ASSERT_EQ(0u, tav_SoftGyroFPList_updatePos(&p.l, &moved, &m, params, nullptr));
    ASSERT_EQ(0u, tav_SoftGyroFPList_updatePos(&q.l, &moved, &m, params, &pool.p));
    int32_t found = 0;
    for (int32_t i = 0; i < p.l.count; ++i) {
      // Equality is exact, not within a tolerance: splitting the points among workers must not
      // change a single bit.
      ASSERT_EQ(p.l.newX[i], q.l.newX[i]) << kind << " " << i;
      ASSERT_EQ(p.l.newY[i], q.l.newY[i]);
      ASSERT_EQ(p.l.score[i], q.l.score[i]);
      EXPECT_EQ(0, p.l.used[i]);
      if (p.l.newX[i] < 0) continue;
      // Dividing by 32768 gives pixels. A point at x = 20 should land at 22, stored as 720896.
      double ex = p.l.newX[i] / 32768.0 - (p.l.x[i] + 2), ey = p.l.newY[i] / 32768.0 - (p.l.y[i] - 1);
      // Adds 1 for a point within 0.3 pixel of the truth. The bare prediction is about 0.57 pixel
      // off, so a point left there does not count.
      found += ex * ex + ey * ey < 0.3 * 0.3;
    }
    EXPECT_GT(found, p.l.count * 8 / 10) << "kind " << kind;
  }
  // A prediction 2 pixels from the border is not aligned.
  Features one;
  one.add(20, 60, 40);
  List e(a);
  ASSERT_EQ(0u, tav_SoftGyroFPList_set(&e.l, &one.list, &base, 1));
  // Moves x from 20 to 2 while y = 60 stays far from the border, so x alone causes the refusal,
  // yet both coordinates receive the mark.
  const tav_Mvec8Real far = translation(-18, 0);
  ASSERT_EQ(0u, tav_SoftGyroFPList_updatePos(&e.l, &base, &far, params, nullptr));
  EXPECT_EQ(kOut, e.l.newX[0]);
  EXPECT_EQ(kOut, e.l.newY[0]);
}

// Up to 64 points are tracked in the calling thread even with a pool; more
// are forked. A pool that has been shut down refuses forks, which shows
// where the work went.
TEST(SoftGyroFPList, SixtyFourPointsStayInTheCallingThread) {
  Arena a;
  Pool pool(a, 2);
  tav_ParallelExecutor_shutdown(&pool.p);
  tav_Image base = scene(a, 160, 120, 0, 0);
  const int32_t params[2] = {3, 3};
  const tav_Mvec8Real m = translation(0, 0);
  for (int32_t n : {64, 65}) {
    Features f;
    // Rows of 13 points keep x within 10 to 142 and y within 10 to 86, so set drops none and the
    // count is exactly n.
    for (int32_t i = 0; i < n; ++i) f.add(10 + (i % 13) * 11, 10 + (i / 13) * 19, 40);
    List l(a);
    ASSERT_EQ(0u, tav_SoftGyroFPList_set(&l.l, &f.list, &base, 1));
    ASSERT_EQ(n, l.l.count);
    const uint32_t st = tav_SoftGyroFPList_updatePos(&l.l, &base, &m, params, &pool.p);
    int32_t tracked = 0;
    // The shift binds tighter than the comparison, so this counts points found exactly at their
    // start. An untracked point holds a negative mark and cannot match.
    for (int32_t i = 0; i < n; ++i) tracked += l.l.newX[i] == l.l.x[i] << 15;
    if (n == 64) {
      EXPECT_EQ(0u, st);
      EXPECT_EQ(64, tracked);
    } else {
      EXPECT_EQ(2u, st);  // both forks refused: nothing tracked
      EXPECT_EQ(0, tracked);
    }
  }
}

TEST(SoftGyroFPList, ToneMappedTrackingMatchesPlainTracking) {
  Arena a;
  tav_Image base = scene(a, 96, 80, 0, 0), moved = scene(a, 96, 80, 1, 2);
  tav_Image inverted = scene(a, 96, 80, 1, 2, true);
  Features f = grid(96, 80, 11);
  uint32_t same[256], invert[256];
  // The invert entries carry extra bits above the low byte, and the results must still match, so
  // only the low byte may act as the tone. A value of 200 is stored inverted as 55, whose entry
  // 0x12c8 ends in 200.
  for (int v = 0; v < 256; ++v) same[v] = (uint32_t)v, invert[v] = 0x1200u | (uint32_t)(255 - v);
  const int32_t params[2] = {3, 2};
  const tav_Mvec8Real m = translation(1, 1);
  for (int32_t kind : {1, 3, 2}) {
    List p(a), q(a), r(a);
    tav_SoftGyroFPList_set(&p.l, &f.list, &base, kind);
    tav_SoftGyroFPList_set(&q.l, &f.list, &base, kind);
    tav_SoftGyroFPList_set(&r.l, &f.list, &base, kind);
    ASSERT_EQ(0u, tav_SoftGyroFPList_updatePos(&p.l, &moved, &m, params, nullptr));
    ASSERT_EQ(0u, tav_SoftGyroFPList_updatePos2(&q.l, &moved, &m, params, 0, 0, same));
    ASSERT_EQ(0u, tav_SoftGyroFPList_updatePos2(&r.l, &inverted, &m, params, 0, 0, invert));
    for (int32_t i = 0; i < p.l.count; ++i) {
      // A kind 2 list has an innerKind for each block, so the exception is decided point by point.
      if (kind == 2 && p.l.blocks[i].innerKind == 0) continue;  // gradient windows differ at their edge
      EXPECT_EQ(p.l.newX[i], q.l.newX[i]) << kind << " " << i;
      EXPECT_EQ(p.l.newY[i], q.l.newY[i]) << kind << " " << i;
      EXPECT_EQ(p.l.newX[i], r.l.newX[i]) << kind << " " << i;
    }
  }
}

TEST(SoftGyroFPList, ResidualStatisticsAndCopy) {
  Arena a;
  tav_Image base = scene(a, 64, 64, 0, 0);
  Features f = grid(64, 64, 12);
  List l(a), c(a);
  ASSERT_EQ(0u, tav_SoftGyroFPList_set(&l.l, &f.list, &base, 1));
  const tav_Mvec8Real id = translation(0, 0), off = translation(1, 0);
  const int32_t params[2] = {3, 3};
  ASSERT_EQ(0u, tav_SoftGyroFPList_updatePos(&l.l, &base, &id, params, nullptr));
  ASSERT_EQ(0u, tav_SoftGyroFPList_updateSt(&l.l, &id));
  // The second motion is one pixel off the tracked positions, which is 32 units in the residual;
  // the first contributed nothing.
  ASSERT_EQ(0u, tav_SoftGyroFPList_updateSt(&l.l, &off));
  EXPECT_EQ(2, l.l.updateCounter);
  for (int32_t i = 0; i < l.l.count; ++i) {
    // The residuals expected below hold only if tracking the image onto itself returned every
    // point exactly.
    ASSERT_EQ(l.l.x[i] << 15, l.l.newX[i]);
    EXPECT_EQ(32, l.l.residual[2 * i]);  // 0, then (32^2) >> 5
    // The second value of each pair counts the updates that went into the first.
    EXPECT_EQ(2, l.l.residual[2 * i + 1]);
  }
  ASSERT_EQ(0u, tav_SoftGyroFPList_copy(&c.l, &l.l));
  ASSERT_EQ(l.l.count, c.l.count);
  for (int32_t i = 0; i < l.l.count; ++i) {
    EXPECT_EQ(l.l.x[i], c.l.x[i]);
    EXPECT_EQ(l.l.newY[i], c.l.newY[i]);
    EXPECT_EQ(l.l.residual[2 * i], c.l.residual[2 * i]);
  }
  // The copy takes the points and their residuals but not the list's own update count, which is 2
  // in the source.
  EXPECT_EQ(0, c.l.updateCounter);
}

TEST(SoftGyroFPList, PackedBlocksRoundTrip) {
  Arena a;
  tav_Image base = scene(a, 96, 80, 0, 0), moved = scene(a, 96, 80, 2, 1);
  Features f = grid(96, 80, 10);
  // Bytes per packed point, indexed by kind; the dump has no header, so its size is this times the
  // count.
  const int32_t sizes[5] = {136, 68, 140, 68, 140};
  const int32_t params[2] = {3, 3};
  const tav_Mvec8Real m = translation(1.5, 0.5);
  for (int32_t kind = 0; kind < 5; ++kind) {
    List l(a), r(a);
    ASSERT_EQ(0u, tav_SoftGyroFPList_set(&l.l, &f.list, &base, kind));
    uint32_t size = 0;
    ASSERT_EQ(0u, tav_SoftGyroFPList_getDumpSize(&l.l, &size));
    ASSERT_EQ((uint32_t)(sizes[kind] * l.l.count), size);
    std::vector<uint8_t> data(size);
    ASSERT_EQ(0u, tav_SoftGyroFPList_dumpPacked(&l.l, data.data()));
    // The blob holds neither count nor kind, so the caller passes both, and no image is needed.
    ASSERT_EQ(0u, tav_SoftGyroFPList_loadPacked(&r.l, l.l.count, data.data(), kind));
    ASSERT_EQ(l.l.count, r.l.count);
    for (int32_t i = 0; i < l.l.count; ++i) {
      EXPECT_EQ(l.l.x[i], r.l.x[i]);
      EXPECT_EQ(l.l.y[i], r.l.y[i]);
      EXPECT_EQ(l.l.score[i], r.l.score[i]);
      EXPECT_EQ(kNT, r.l.newX[i]);
    }
    tav_SoftGyroFPList_updatePos(&l.l, &moved, &m, params, nullptr);
    // The reloaded list never saw the base image, so equal tracks and scores show that the blocks
    // carry all that tracking reads.
    tav_SoftGyroFPList_updatePos(&r.l, &moved, &m, params, nullptr);
    for (int32_t i = 0; i < l.l.count; ++i) {
      EXPECT_EQ(l.l.newX[i], r.l.newX[i]) << kind << " " << i;
      EXPECT_EQ(l.l.newY[i], r.l.newY[i]) << kind << " " << i;
      EXPECT_EQ(l.l.score[i], r.l.score[i]) << kind << " " << i;
    }
  }
  // A stored hybrid naming an inner kind no hybrid can hold is refused.
  List h(a);
  ASSERT_EQ(0u, tav_SoftGyroFPList_set(&h.l, &f.list, &base, 2));
  std::vector<uint8_t> data(140 * (size_t)h.l.count);
  tav_SoftGyroFPList_dumpPacked(&h.l, data.data());
  // Byte 0 of a packed hybrid is its inner kind. The first block stays valid, so the load must
  // check beyond it and still end up empty.
  data[140] = 4;  // second block
  List r(a);
  EXPECT_EQ(0x80000001u, tav_SoftGyroFPList_loadPacked(&r.l, h.l.count, data.data(), 2));
  EXPECT_EQ(0, r.l.count);
  // A null source with a nonzero count returns success.
  EXPECT_EQ(0u, tav_SoftGyroFPList_loadPacked(&r.l, 3, nullptr, 2));
}

TEST(SoftGyroFeatPntList, BandedResponseGivesTheSameList) {
  Arena a;
  Pool pool(a, 3);
  tav_FeatPntList p, q;
  ASSERT_EQ(0u, tav_construct_FeatPntList(&p, 256, &a.env));
  ASSERT_EQ(0u, tav_construct_FeatPntList(&q, 256, &a.env));
  for (int32_t w : {160, 97}) {
    tav_Image img = scene(a, w, 75, 0, 0);
    ASSERT_EQ(0u, tav_SoftGyroFeatPntList_calc(&p, &img, 256, 7, 0, 16384, 4, nullptr));
    ASSERT_EQ(0u, tav_SoftGyroFeatPntList_calc(&q, &img, 256, 7, 0, 16384, 4, &pool.p));
    ASSERT_GT(p.count, 50);
    ASSERT_EQ(p.count, q.count);
    // Comparing bytes also checks the order of the points, which must not depend on how the bands
    // were scheduled.
    EXPECT_EQ(0, memcmp(p.points, q.points, sizeof(tav_FeatPnt) * (size_t)p.count));
    // The same as the motion subsystem's own corner list.
    ASSERT_EQ(0u, tav_calcFeatPntList(&q, &img, 256, 7, 0, 16384, 4));
    ASSERT_EQ(p.count, q.count);
    EXPECT_EQ(0, memcmp(p.points, q.points, sizeof(tav_FeatPnt) * (size_t)p.count));
    release(&img);
  }
  // 23 pixels in either direction: empty and successful, both ways.
  tav_Image small = scene(a, 23, 60, 0, 0);
  // The cast gives both list elements one type; a bare nullptr beside a pointer would not deduce.
  for (tav_ParallelExecutor* ex : {(tav_ParallelExecutor*)nullptr, &pool.p}) {
    EXPECT_EQ(0u, tav_SoftGyroFeatPntList_calc(&p, &small, 256, 7, 0, 16384, 4, ex));
    EXPECT_EQ(0, p.count);
  }
  // A source that is not UINT8: refused by the plain response, an empty
  // list from the banded one.
  tav_Image rgb;
  tav_construct_Image(&rgb, &a.env);
  ASSERT_EQ(0u, tav_Image_init(&rgb, 64, 64, nullptr, TAV_FMT_RGB888));
  EXPECT_EQ(0x80000001u, tav_SoftGyroFeatPntList_calc(&p, &rgb, 256, 7, 0, 16384, 4, nullptr));
  EXPECT_EQ(0u, tav_SoftGyroFeatPntList_calc(&p, &rgb, 256, 7, 0, 16384, 4, &pool.p));
  EXPECT_EQ(0, p.count);
  tav_destruct_FeatPntList(&p);
  tav_destruct_FeatPntList(&q);
}
