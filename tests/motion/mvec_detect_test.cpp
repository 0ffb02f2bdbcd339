// Block-matching motion detector: geometry, set-up, block search, detection
// of known motions and the quality measures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "motion/tav_mvec_detect.h"
#include "motion_testutil.h"

namespace {

using motion_test::TestArena;

constexpr double kPi = 3.14159265358979323846;

// A smooth random texture: a sum of plane waves of several directions and
// of wavelengths from 5 to 48 pixels, so that every pyramid level keeps
// some of it, and it can be sampled at any real position.
struct Texture {
  explicit Texture(uint64_t seed) {
    motion_test::Lcg rng(seed);
    for (Wave& w : waves) {
      const double angle = rng.next(0, kPi);
      const double freq = 2 * kPi / rng.next(5, 48);
      w.fx = freq * std::cos(angle);
      w.fy = freq * std::sin(angle);
      w.phase = rng.next(0, 2 * kPi);
    }
  }
  double at(double x, double y) const {
    double v = 0;
    for (const Wave& w : waves) v += std::sin(w.fx * x + w.fy * y + w.phase);
    return 128 + 110 * v / (double)kWaves;
  }
  static constexpr int kWaves = 10;
  struct Wave {
    double fx, fy, phase;
  } waves[kWaves];
};

// Motion from base to input in level-0 pixels: rotation by angle about
// (cx, cy), then a shift.
struct Motion {
  double angle, tx, ty, cx, cy;
  void map(double x, double y, double* ox, double* oy) const {
    const double c = std::cos(angle), s = std::sin(angle);
    *ox = c * (x - cx) - s * (y - cy) + cx + tx;
    *oy = s * (x - cx) + c * (y - cy) + cy + ty;
  }
  void inverse(double x, double y, double* ox, double* oy) const {
    const double c = std::cos(angle), s = std::sin(angle);
    const double u = x - cx - tx, v = y - cy - ty;
    *ox = c * u + s * v + cx;
    *oy = -s * u + c * v + cy;
  }
};

// Writes frame content into level 0 of a pyramid (an owned UINT8 image).
template <class F>
void putFrame(tav_Image* level0, int32_t w, int32_t h, F value) {
  ASSERT_EQ(tav_Image_init(level0, w, h, nullptr, TAV_FMT_UINT8), 0u);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double v = value(x, y);
      level0->plane0[(int64_t)y * level0->pitch0 + x] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
    }
}

void putTexture(tav_Image* level0, int32_t w, int32_t h, const Texture& t, const Motion* m) {
  putFrame(level0, w, h, [&](int32_t x, int32_t y) {
    double u = x, v = y;
    if (m) m->inverse(x, y, &u, &v);
    return t.at(u, v);
  });
}

void putNoise(tav_Image* level0, int32_t w, int32_t h, uint64_t seed) {
  motion_test::Lcg rng(seed);
  putFrame(level0, w, h, [&](int32_t, int32_t) { return rng.next(0, 255); });
}

// A detector for 320 x 240 input with level 0 at 160 x 120 (ratio 2) and
// four levels.
struct Detector {
  explicit Detector(int32_t model = 6) {
    tav_construct_MvecDetect(&d, &arena.env);
    d.modelCode = model;
    EXPECT_EQ(tav_MvecDetect_setInputImageParam(&d, 160, 320, 240), 2);
    EXPECT_EQ(tav_MvecDetect_setResoParam(&d, 20, 64, 16, 2, 20), 0);
    EXPECT_EQ(tav_MvecDetect_begin(&d), 0u);
  }
  ~Detector() { tav_MvecDetect_end(&d); }
  tav_Image* input() { return &d.inputPyramid[0]; }
  // The texture becomes the base, then its moved copy is detected.
  uint32_t baseThenMoved(const Texture& tex, const Motion& m, const void* guess = nullptr) {
    putTexture(input(), 160, 120, tex, nullptr);
    EXPECT_EQ(tav_MvecDetect_detectMvec(&d, nullptr, nullptr), 0u);
    putTexture(input(), 160, 120, tex, &m);
    return tav_MvecDetect_detectMvec(&d, guess, nullptr);
  }
  const tav_Mvec6F32& out() const { return *(const tav_Mvec6F32*)d.outputMvec; }
  TestArena arena{16u << 20};
  tav_MvecDetect d;
};

// Largest distance, over a grid of input-pixel positions, between the
// detected Q15 motion (taken exactly, without rounding) and the expected
// motion scaled to input pixels.
double largestError(const tav_Mvec6F32& m, const Motion& level0Motion) {
  double worst = 0;
  for (double y = 20; y <= 220; y += 50)
    for (double x = 20; x <= 300; x += 70) {
      const double gx = (m.m[0] * x + m.m[1] * y + m.m[2]) / 32768.0;
      const double gy = (m.m[3] * x + m.m[4] * y + m.m[5]) / 32768.0;
      double ex, ey;
      level0Motion.map(x / 2, y / 2, &ex, &ey);
      worst = std::fmax(worst, std::hypot(gx - 2 * ex, gy - 2 * ey));
    }
  return worst;
}

bool isIdentity(const tav_Mvec6F32& m) {
  return m.m[0] == 32768 && m.m[1] == 0 && m.m[2] == 0 && m.m[3] == 0 && m.m[4] == 32768 &&
         m.m[5] == 0;
}

// A fitted identity: the least-squares solution of exact matches comes out
// a rounding error away from 1.0 and 0, and the conversion to Q15 truncates
// toward zero, so a diagonal element may be 32767 instead of 32768 (never
// further off); the motion maps every pixel of the frame onto itself.
void expectFittedIdentity(const tav_Mvec6F32& m, int32_t w, int32_t h) {
  const int32_t want[6] = {32768, 0, 0, 0, 32768, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(m.m[i], want[i], i == 0 || i == 4 ? 1 : 0) << i;
  for (int32_t y = 0; y < h; y += 7)
    for (int32_t x = 0; x < w; x += 7) {
      int32_t ox, oy;
      tav_Mvec6F32_trans(&m, &ox, &oy, x, y);
      ASSERT_EQ(ox, x);
      ASSERT_EQ(oy, y);
    }
}

// ---- geometry and set-up --------------------------------------------------------

TEST(MvecDetect, InputGeometry) {
  struct Case {
    int32_t maxSide, w, h, ratio, pw, ph, left, top, right, bottom;
  } cases[] = {
      {160, 640, 480, 4, 160, 120, 0, 0, 640, 480},
      {200, 640, 480, 3, 200, 150, 20, 15, 620, 465},
      {400, 640, 480, 2, 320, 240, 0, 0, 640, 480},  // raised to the minimum ratio
      {100, 480, 640, 6, 75, 100, 15, 20, 465, 620},
  };
  for (const Case& c : cases) {
    tav_MvecDetect d;
    tav_construct_MvecDetect(&d, nullptr);
    EXPECT_EQ(tav_MvecDetect_setInputImageParam(&d, c.maxSide, c.w, c.h), c.ratio) << c.maxSide;
    EXPECT_EQ(d.width, c.pw);
    EXPECT_EQ(d.height, c.ph);
    EXPECT_EQ(d.cropLeft, c.left);
    EXPECT_EQ(d.cropTop, c.top);
    EXPECT_EQ(d.cropRight, c.right);
    EXPECT_EQ(d.cropBottom, c.bottom);
  }
  tav_MvecDetect d;
  tav_construct_MvecDetect(&d, nullptr);
  EXPECT_EQ(tav_MvecDetect_setInputImageParam(&d, 0, 640, 480), (int32_t)0x80000001u);
  EXPECT_EQ(tav_MvecDetect_setInputImageParam(&d, 160, 0, 480), (int32_t)0x80000001u);
  EXPECT_EQ(tav_MvecDetect_setInputImageParam(nullptr, 160, 640, 480), (int32_t)0x80000001u);
}

TEST(MvecDetect, DefaultsAndLevels) {
  tav_MvecDetect d;
  ASSERT_EQ(tav_construct_MvecDetect(&d, nullptr), 0u);
  EXPECT_EQ(d.featWindow, 4);
  EXPECT_EQ(d.blockSize, 15);
  EXPECT_EQ(d.modelCode, 6);
  EXPECT_EQ(d.minMatches, 4);
  EXPECT_EQ(d.normalize, 1);
  EXPECT_EQ(d.refine, 1);
  EXPECT_EQ(d.strengthScale, 32768);
  EXPECT_EQ(d.minShrinkRatio, 2);
  EXPECT_EQ(d.spread, 65535);
  EXPECT_EQ(d.levelCount, 0);
  EXPECT_EQ(tav_MvecDetect_setResoParam(&d, 20, 64, 16, 2, 20), -1);

  tav_MvecDetect_setInputImageParam(&d, 160, 320, 240);
  // 160x120 -> 79x59 -> 38x28 -> 18x13.
  ASSERT_EQ(tav_MvecDetect_setResoParam(&d, 20, 64, 20, 3, 50), 0);
  ASSERT_EQ(d.levelCount, 4);
  const int32_t points[] = {64, 32, 20, 0}, radius[] = {3, 3, 3, 7};  // isqrt(234) * 50 / 100
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.points[i], points[i]) << i;
    EXPECT_EQ(d.radius[i], radius[i]) << i;
  }
  // Small enough already: one globally searched level.
  ASSERT_EQ(tav_MvecDetect_setResoParam(&d, 120, 64, 20, 3, 50), 0);
  EXPECT_EQ(d.levelCount, 1);
  EXPECT_EQ(d.points[0], 0);
  EXPECT_EQ(d.radius[0], 69);  // isqrt(19200) * 50 / 100
  // At most 16 levels.
  d.width = d.height = 60000;
  ASSERT_EQ(tav_MvecDetect_setResoParam(&d, 0, 64, 20, 3, 50), 0);
  EXPECT_EQ(d.levelCount, 16);
}

TEST(MvecDetect, BeginRefusalsAndEndReleasesEverything) {
  TestArena arena;
  tav_MvecDetect d;
  tav_construct_MvecDetect(&d, &arena.env);
  EXPECT_EQ(tav_MvecDetect_begin(&d), 0x80000002u);  // no size
  tav_MvecDetect_setInputImageParam(&d, 160, 320, 240);
  tav_MvecDetect_setResoParam(&d, 20, 64, 16, 2, 20);
  d.modelCode = 5;
  const uint32_t blocks = arena.env.blockCount;
  EXPECT_EQ(tav_MvecDetect_begin(&d), 0x80000010u);
  EXPECT_EQ(arena.env.blockCount, blocks);
  for (int32_t model : {0, 2, 3, -3, 4, 6, 7}) {
    d.modelCode = model;
    ASSERT_EQ(tav_MvecDetect_begin(&d), 0u) << model;
    EXPECT_EQ(tav_MvecDetect_begin(&d), 0x80000002u);
    EXPECT_EQ(tav_MvecDetect_end(&d), 0u);
    EXPECT_EQ(arena.env.blockCount, blocks) << model;
  }
  EXPECT_EQ(tav_MvecDetect_detectMvec(&d, nullptr, nullptr), 0x80000002u);
  EXPECT_EQ(tav_MvecDetect_detectMvec(nullptr, nullptr, nullptr), 0x80000001u);
  EXPECT_EQ(tav_MvecDetect_createMultiResoImages(&d, 3), 0x80000001u);
  EXPECT_EQ(tav_MvecDetect_createFeatPntList(&d, 0), 0x80000001u);
  EXPECT_EQ(tav_MvecDetect_calcFeatSum(&d), 65535);
  EXPECT_EQ(tav_MvecDetect_calcFeatRelSum(&d), 65535);
  // Out of memory part-way: nothing is left behind.
  TestArena small(2048);
  tav_MvecDetect s;
  tav_construct_MvecDetect(&s, &small.env);
  const uint32_t smallBlocks = small.env.blockCount;
  tav_MvecDetect_setInputImageParam(&s, 160, 320, 240);
  tav_MvecDetect_setResoParam(&s, 20, 64, 16, 2, 20);
  EXPECT_EQ(tav_MvecDetect_begin(&s) & 0x80000004u, 0x80000004u);
  tav_MvecDetect_end(&s);
  EXPECT_EQ(small.env.blockCount, smallBlocks);
}

// ---- block operations -----------------------------------------------------------

TEST(MvecDetect, BlockMeanSadAndSearch) {
  TestArena arena;
  std::vector<uint8_t> flat(40 * 40, 100);
  for (int32_t size : {4, 5, 7, 15, 6}) {
    const int32_t want = size == 4 ? 100 : size == 6 ? 0 : 99;  // reciprocals round down
    EXPECT_EQ(tav_MvecDetect_calcBlockMean(flat.data(), 40, 20, 20, size), want) << size;
  }
  // The input is the base moved by (+3, -2).
  tav_Image base, input;
  tav_construct_Image(&base, &arena.env);
  tav_construct_Image(&input, &arena.env);
  Texture tex(3);
  putFrame(&base, 48, 40, [&](int32_t x, int32_t y) { return tex.at(x, y); });
  putFrame(&input, 48, 40, [&](int32_t x, int32_t y) { return tex.at(x - 3, y + 2) + 7; });
  for (int32_t size : {4, 5, 7, 15}) {
    const int32_t mean = tav_MvecDetect_calcBlockMean(base.plane0, base.pitch0, 22, 20, size);
    // Mean-compensated: a brightness offset costs nothing.
    EXPECT_LE(tav_MvecDetect_calcBlockSad(base.plane0, base.pitch0, 22, 20, mean, &input, 25, 18,
                                          0x40000000, size),
              size * size)
        << size;
    int32_t x = 23, y = 19, cost = -5;
    ASSERT_EQ(tav_MvecDetect_searchBlock(&x, &y, &cost, &base, &input, 22, 20, mean, 3, size), 0);
    EXPECT_EQ(x, 25) << size;
    EXPECT_EQ(y, 18) << size;
    EXPECT_LE(cost, 1) << size;
    // A window reaching the border: nothing changes.
    x = 40, y = 20, cost = -5;
    EXPECT_EQ(tav_MvecDetect_searchBlock(&x, &y, &cost, &base, &input, 22, 20, mean, 8, size), -1);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(cost, -5);
  }
  // Size 15 gives up on a row once the bound is passed.
  EXPECT_EQ(tav_MvecDetect_calcBlockSad(base.plane0, base.pitch0, 22, 20, 0, &input, 20, 20, 10, 15),
            0x40000000);
  // Equal costs: the position nearest the start wins.
  tav_Image flatImg;
  tav_construct_Image(&flatImg, &arena.env);
  putFrame(&flatImg, 40, 40, [](int32_t, int32_t) { return 90.0; });
  int32_t x = 20, y = 20, cost = 0;
  ASSERT_EQ(tav_MvecDetect_searchBlock(&x, &y, &cost, &flatImg, &flatImg, 20, 20, 90, 4, 7), 0);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(cost, 0);
  for (tav_Image* i : {&base, &input, &flatImg}) tav_Image_init(i, 0, 0, nullptr, TAV_FMT_NONE);
}

// ---- detection --------------------------------------------------------------------

TEST(MvecDetect, FirstFrameIsTheBaseAndIdenticalFramesGiveIdentity) {
  Detector det;
  Texture tex(11);
  putTexture(det.input(), 160, 120, tex, nullptr);
  ASSERT_EQ(tav_MvecDetect_detectMvec(&det.d, nullptr, nullptr), 0u);
  EXPECT_TRUE(isIdentity(det.out()));
  EXPECT_TRUE(isIdentity(det.d.result));
  EXPECT_EQ(det.d.basePyramid[0].width, 160);
  EXPECT_EQ(det.d.basePyramid[3].width, 18);
  EXPECT_EQ(det.d.baseFeats[0].count, 64);
  EXPECT_EQ(tav_MvecDetect_calcFeatRelSum(&det.d), 65535);  // no input yet

  putTexture(det.input(), 160, 120, tex, nullptr);
  ASSERT_EQ(tav_MvecDetect_detectMvec(&det.d, nullptr, nullptr), 0u);
  expectFittedIdentity(det.out(), 320, 240);
  for (int32_t level = det.d.levelCount - 1; level >= 0; --level) {
    ASSERT_EQ(tav_MvecDetect_detectMvecAtEachResolution(&det.d, level, nullptr, nullptr), 0u);
    const tav_Mvec6F32& m = *(const tav_Mvec6F32*)det.d.workMvec;
    if (det.d.points[level] == 0)
      EXPECT_TRUE(isIdentity(m)) << level;  // the global search finds shift 0
    else
      expectFittedIdentity(m, det.d.inputPyramid[level].width, det.d.inputPyramid[level].height);
  }
  // Every base point matched itself.
  const tav_FeatPntList& l = det.d.baseFeats[0];
  for (int32_t k = 0; k < l.count; ++k) {
    EXPECT_EQ(l.points[k].matchedX, l.points[k].x);
    EXPECT_EQ(l.points[k].matchedY, l.points[k].y);
  }
  int32_t yd[3] = {-1, -1, -1};
  ASSERT_EQ(tav_MvecDetect_calcYDiff(&det.d, yd), 0u);
  EXPECT_EQ(yd[0], 0);
  EXPECT_EQ(yd[1], 0);
  EXPECT_EQ(yd[2], 0);
  const int32_t all[4] = {0, 0, 160, 120};
  EXPECT_EQ(tav_MvecDetect_calcDiff(&det.d, all), 0);
}

TEST(MvecDetect, RecoversSubPixelShiftAndSmallRotation) {
  const Motion motions[] = {
      {0.0, 2.4, -1.6, 80, 60},
      {1.0 * kPi / 180, 2.4, -1.6, 80, 60},
      {-1.5 * kPi / 180, -5.3, 3.7, 70, 50},
  };
  for (const Motion& m : motions) {
    Detector det;
    Texture tex(29);
    ASSERT_EQ(det.baseThenMoved(tex, m), 0u);
    // Blocks match at whole pixels of level 0 (2 input pixels); the fit over
    // all points brings the motion within 1.5 input pixels everywhere and
    // the angle within 0.3 degrees.
    const tav_Mvec6F32& o = det.out();
    EXPECT_LT(largestError(o, m), 1.5) << m.angle << " " << m.tx << " " << m.ty;
    EXPECT_NEAR(std::atan2((double)(o.m[3] - o.m[1]), (double)(o.m[0] + o.m[4])), m.angle,
                0.3 * kPi / 180);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(det.d.result.m[i], det.out().m[i]);
  }
}

TEST(MvecDetect, EveryModelFollowsAShift) {
  const Motion shift = {0.0, 3.0, -2.0, 80, 60};
  for (int32_t model : {0, 2, 3, -3, 4, 6, 7}) {
    Detector det(model);
    Texture tex(41);
    ASSERT_EQ(det.baseThenMoved(tex, shift), 0u) << model;
    int32_t x = 0, y = 0;
    det.d.record.trans(det.d.outputMvec, &x, &y, 160, 120);
    if (model == 0) continue;  // fits nothing: the coarse estimate stands
    EXPECT_NEAR(x, 166, 1) << model;
    EXPECT_NEAR(y, 116, 1) << model;
  }
}

TEST(MvecDetect, InitialAndSecondImageMotions) {
  // A shift beyond the reach of the searches on their own (about 40
  // level-0 pixels) is found from an initial guess near it.
  const Motion far = {0.0, 50.0, 20.0, 80, 60};
  Detector det;
  Texture tex(5);
  tav_Mvec6F32 guess = {{32768, 0, 96 << 15, 0, 32768, 44 << 15}};  // input pixels
  ASSERT_EQ(det.baseThenMoved(tex, far, &guess), 0u);
  EXPECT_LT(largestError(det.out(), far), 1.5);

  // A second reference equal to the base, carried onto it by the identity,
  // adds its matches without changing the answer.
  const Motion m = {0.5 * kPi / 180, -2.5, 1.5, 80, 60};
  putTexture(det.input(), 160, 120, tex, nullptr);
  ASSERT_EQ(tav_MvecDetect_setBaseImage(&det.d), 0u);
  putTexture(det.input(), 160, 120, tex, &m);
  putTexture(&det.d.secondPyramid[0], 160, 120, tex, nullptr);
  tav_Mvec6F32 identity;
  tav_Mvec6F32_setIdentity(&identity);
  ASSERT_EQ(tav_MvecDetect_createMultiResoImages(&det.d, 1), 0u);
  ASSERT_EQ(tav_MvecDetect_createFeatPntList(&det.d, 1), 0u);
  ASSERT_EQ(tav_MvecDetect_detectMvec(&det.d, nullptr, &identity), 0u);
  EXPECT_LT(largestError(det.out(), m), 1.5);
  int32_t secondWeights = 0;
  for (int32_t k = 0; k < det.d.secondFeats[0].count; ++k) secondWeights += det.d.secondFeats[0].points[k].weight;
  EXPECT_GT(secondWeights, 0);
}

TEST(MvecDetect, ShiftMapBelowTheSpreadThreshold) {
  const Motion m = {0.0, 3.0, -1.0, 80, 60};
  Detector det;
  det.d.spreadThreshold = 0x7FFFFFFF;
  Texture tex(17);
  ASSERT_EQ(det.baseThenMoved(tex, m), 0u);
  // The spread: the mean over all pairs of level-0 points of
  // ((((2^25 / area) * squared distance) >> 10) * s1 * s2) >> 15, whose
  // products pass 32 bits for distant strong pairs.
  const tav_FeatPntList& l = det.d.baseFeats[0];
  ASSERT_GE(l.count, 2);
  int64_t sum = 0;
  for (int32_t i = 0; i < l.count; ++i)
    for (int32_t j = i + 1; j < l.count; ++j) {
      const tav_FeatPnt &a = l.points[i], &b = l.points[j];
      const int64_t d2 = (int64_t)(a.x - b.x) * (a.x - b.x) + (int64_t)(a.y - b.y) * (a.y - b.y);
      sum += ((((0x2000000 / (160 * 120)) * d2) >> 10) * a.strength * b.strength) >> 15;
    }
  EXPECT_EQ(det.d.spread, sum / ((int64_t)l.count * (l.count - 1) / 2));
  EXPECT_GT(det.d.spread, 0);
  EXPECT_EQ(tav_MvecDetect_calcFeatSum(&det.d), det.d.spread);
  const tav_Mvec6F32& o = det.out();
  EXPECT_EQ(o.m[0], 32768);
  EXPECT_EQ(o.m[1], 0);
  EXPECT_EQ(o.m[2], 6 << 15);
  EXPECT_EQ(o.m[5], -2 << 15);
}

TEST(MvecDetect, GlobalSearchKeepsTheFirstOfEqualShifts) {
  // One level of a flat frame: every shift matches equally well, and the
  // first one tried (rows, then columns, ascending) stays.
  TestArena arena;
  tav_MvecDetect d;
  tav_construct_MvecDetect(&d, &arena.env);
  d.normalize = 0;
  tav_MvecDetect_setInputImageParam(&d, 40, 80, 60);
  ASSERT_EQ(tav_MvecDetect_setResoParam(&d, 64, 0, 0, 0, 10), 0);
  ASSERT_EQ(d.levelCount, 1);
  ASSERT_EQ(d.radius[0], 3);  // isqrt(40 * 30) / 10
  ASSERT_EQ(tav_MvecDetect_begin(&d), 0u);
  putFrame(&d.inputPyramid[0], 40, 30, [](int32_t, int32_t) { return 0.0; });
  ASSERT_EQ(tav_MvecDetect_detectMvec(&d, nullptr, nullptr), 0u);
  putFrame(&d.inputPyramid[0], 40, 30, [](int32_t, int32_t) { return 0.0; });
  ASSERT_EQ(tav_MvecDetect_detectMvec(&d, nullptr, nullptr), 0u);
  const tav_Mvec6F32* o = (const tav_Mvec6F32*)d.outputMvec;
  EXPECT_EQ(o->m[2], -6 << 15);  // -3 level pixels, ratio 2
  EXPECT_EQ(o->m[5], -6 << 15);
  tav_MvecDetect_end(&d);
}

// ---- quality measures -----------------------------------------------------------------

TEST(MvecDetect, QualityMeasuresFallForNoise) {
  const Motion m = {0.5 * kPi / 180, 1.5, 2.0, 80, 60};
  Detector det;
  Texture tex(23);
  ASSERT_EQ(det.baseThenMoved(tex, m), 0u);
  const int32_t goodWeights = tav_MvecDetect_calcFeatRelSum(&det.d);
  int32_t good[3];
  ASSERT_EQ(tav_MvecDetect_calcYDiff(&det.d, good), 0u);
  const int32_t all[4] = {0, 0, 160, 120};
  const int32_t goodDiff = tav_MvecDetect_calcDiff(&det.d, all);

  putNoise(det.input(), 160, 120, 99);
  ASSERT_EQ(tav_MvecDetect_detectMvec(&det.d, nullptr, nullptr), 0u);
  const int32_t noiseWeights = tav_MvecDetect_calcFeatRelSum(&det.d);
  int32_t noise[3];
  ASSERT_EQ(tav_MvecDetect_calcYDiff(&det.d, noise), 0u);
  EXPECT_GT(goodWeights, 4 * noiseWeights);
  EXPECT_GT(noise[0], 2 * good[0]);
  EXPECT_GT(noise[1], good[1]);
  EXPECT_GT(tav_MvecDetect_calcDiff(&det.d, all), goodDiff);
  EXPECT_LE(tav_MvecDetect_calcDiff(&det.d, all), 255);

  // Missing or unequal images.
  putFrame(det.input(), 100, 120, [](int32_t, int32_t) { return 1.0; });
  EXPECT_EQ(tav_MvecDetect_calcYDiff(&det.d, noise), 0x80000002u);
  EXPECT_EQ(tav_MvecDetect_calcFeatSum(&det.d), 65535);
  EXPECT_EQ(tav_MvecDetect_calcYDiff(&det.d, nullptr), 0x80000001u);
}

TEST(MvecDetect, HighFrequencyMeasuresAnisotropy) {
  auto measure = [](auto value) {
    Detector det;
    putFrame(det.input(), 160, 120, value);
    EXPECT_EQ(tav_MvecDetect_detectMvec(&det.d, nullptr, nullptr), 0u);
    return tav_MvecDetect_calcHighFreq(&det.d);
  };
  motion_test::Lcg rng(7);
  const int32_t noise = measure([&](int32_t, int32_t) { return rng.next(0, 255); });
  const int32_t stripes = measure([](int32_t x, int32_t) { return (x / 2) % 2 ? 200.0 : 40.0; });
  EXPECT_GT(noise, 256);
  EXPECT_LT(noise, 512);
  EXPECT_GT(stripes, 8 * noise);
  // Flat: every direction sums the same count of ones.
  // 14 x 10 samples 12 pixels apart.
  EXPECT_EQ(measure([](int32_t, int32_t) { return 50.0; }), (140 << 8) / 141);
}

}  // namespace
