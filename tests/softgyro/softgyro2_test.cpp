// Descriptor matcher: alignment of two rendered frames related by a camera
// rotation, stored feature sets that reload to identical matching, checks of
// loaded blobs, the match rules on hand-made feature sets, the consensus
// fallback, the luminance score and the byte swap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "softgyro/softgyro_testutil.h"
#include "softgyro/tav_softgyro2.h"
#include "softgyro/tav_softgyro_util.h"

namespace {

using sg_test::Arena;

constexpr int32_t kW = 320, kH = 240;

// Homography of pixel coordinates from the camera turned by (yaw, pitch,
// roll) a to the one turned by b, for the renderer's camera.
void trueMotion(double* H, const sg_test::Camera& cam, const double* a, const double* b) {
  auto rot = [](const double* ang, double* R) {
    const double ca = std::cos(ang[0]), sa = std::sin(ang[0]), cb = std::cos(ang[1]), sb = std::sin(ang[1]),
                 cc = std::cos(ang[2]), sc = std::sin(ang[2]);
    const double Ry[9] = {ca, 0, sa, 0, 1, 0, -sa, 0, ca}, Rx[9] = {1, 0, 0, 0, cb, -sb, 0, sb, cb},
                 Rz[9] = {cc, -sc, 0, sc, cc, 0, 0, 0, 1};
    double T[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) T[3 * i + j] = Rx[3 * i] * Ry[j] + Rx[3 * i + 1] * Ry[3 + j] + Rx[3 * i + 2] * Ry[6 + j];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) R[3 * i + j] = Rz[3 * i] * T[j] + Rz[3 * i + 1] * T[3 + j] + Rz[3 * i + 2] * T[6 + j];
  };
  double Ra[9], Rb[9], M[9];
  rot(a, Ra);
  rot(b, Rb);
  for (int i = 0; i < 3; ++i)  // M = Rb Ra^T
    for (int j = 0; j < 3; ++j) M[3 * i + j] = Rb[3 * i] * Ra[3 * j] + Rb[3 * i + 1] * Ra[3 * j + 1] + Rb[3 * i + 2] * Ra[3 * j + 2];
  const double f = cam.focal(), c[2] = {cam.width * 0.5 - 0.5, cam.height * 0.5 - 0.5};
  // H = K M K^-1 with the principal point at the centre of pixel indices.
  double KM[9];
  for (int j = 0; j < 3; ++j) {
    KM[j] = f * M[j] + c[0] * M[6 + j];
    KM[3 + j] = f * M[3 + j] + c[1] * M[6 + j];
    KM[6 + j] = M[6 + j];
  }
  for (int i = 0; i < 3; ++i) {
    H[3 * i] = KM[3 * i] / f;
    H[3 * i + 1] = KM[3 * i + 1] / f;
    H[3 * i + 2] = KM[3 * i + 2] - KM[3 * i] * c[0] / f - KM[3 * i + 1] * c[1] / f;
  }
}

void apply(const double* H, double x, double y, double& u, double& v) {
  const double w = H[6] * x + H[7] * y + H[8];
  u = (H[0] * x + H[1] * y + H[2]) / w;
  v = (H[3] * x + H[4] * y + H[5]) / w;
}

struct Matcher {
  tav_SoftGyro2 sg;
  explicit Matcher(Arena& a) { tav_construct_SoftGyro2(&sg, &a.env); }
  ~Matcher() { tav_destruct_SoftGyro2(&sg); }
  std::vector<uint8_t> blob(int32_t which) {
    uint32_t n = 0;
    tav_SoftGyro2_getDataSize(&sg, &n, which);
    std::vector<uint8_t> b(n);
    tav_SoftGyro2_getData(&sg, b.data(), which);
    return b;
  }
};

struct Scene {
  sg_test::Camera cam{kW, kH, 60.0};
  std::vector<uint8_t> a, b;
  double angA[3] = {0, 0, 0}, angB[3] = {0.07, 0.01, 0.14};  // yaw 4, pitch 0.6, roll 8 degrees
  Scene() {
    sg_test::renderFrame(cam, angA[0], angA[1], angA[2], a);
    sg_test::renderFrame(cam, angB[0], angB[1], angB[2], b);
  }
};

const Scene& scene() {
  static Scene s;
  return s;
}

// Angle of the rotation K^-1 H K of a motion between two views of the camera.
double turnAngle(const double* H, const sg_test::Camera& cam) {
  const double f = cam.focal(), cx = cam.width * 0.5 - 0.5, cy = cam.height * 0.5 - 0.5;
  // R = K^-1 H K, K = [[f, 0, cx], [0, f, cy], [0, 0, 1]].
  double HK[9], R[9];
  for (int i = 0; i < 3; ++i) {
    HK[3 * i] = H[3 * i] * f;
    HK[3 * i + 1] = H[3 * i + 1] * f;
    HK[3 * i + 2] = H[3 * i] * cx + H[3 * i + 1] * cy + H[3 * i + 2];
  }
  for (int j = 0; j < 3; ++j) {
    R[j] = (HK[j] - cx * HK[6 + j]) / f;
    R[3 + j] = (HK[3 + j] - cy * HK[6 + j]) / f;
    R[6 + j] = HK[6 + j];
  }
  const double det = R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
                     R[2] * (R[3] * R[7] - R[4] * R[6]);
  const double s = std::cbrt(det);
  const double c = ((R[0] + R[4] + R[8]) / s - 1) / 2;
  return std::acos(c > 1 ? 1 : c);
}

double maxError(const tav_Mvec8Real& m, const double* H) {
  double worst = 0;
  for (double x : {40.0, 160.0, 280.0})
    for (double y : {40.0, 120.0, 200.0}) {
      double u, v, p, q;
      apply(m.m, x, y, u, v);
      apply(H, x, y, p, q);
      worst = std::max(worst, std::hypot(u - p, v - q));
    }
  return worst;
}

TEST(SoftGyro2, AlignsRotatedFramesAndReloadsIdentically) {
  Arena a(64u << 20);
  Scene s = scene();
  tav_Image fa = sg_test::wrapNv12(a, kW, kH, s.a), fb = sg_test::wrapNv12(a, kW, kH, s.b);
  Matcher m(a);
  ASSERT_EQ(tav_SoftGyro2_init(&m.sg, kW, kH), 0u);
  EXPECT_EQ(m.sg.shrinkRatio, 1);
  EXPECT_EQ(m.sg.levels, 4);
  ASSERT_EQ(tav_SoftGyro2_setBaseImage(&m.sg, &fa), 0u);
  ASSERT_EQ(tav_SoftGyro2_addImage(&m.sg, &fb), 0u);
  uint32_t failure = 9;
  tav_SoftGyro2_getFailureCode(&m.sg, &failure);
  EXPECT_EQ(failure, 0u);
  EXPECT_GT(m.sg.inliers, 10);
  EXPECT_GT(m.sg.totalA, 100);
  tav_Mvec8Real r;
  tav_SoftGyro2_outputMvecReal(&m.sg, &r);
  double H[9];
  trueMotion(H, s.cam, s.angA, s.angB);
  EXPECT_LT(maxError(r, H), 1.5);  // pixels
  // The camera turned by the angle of the true rotation (9 degrees), within
  // half a degree; the coarser levels' positions carry their reduction's offset.
  EXPECT_NEAR(turnAngle(r.m, s.cam), turnAngle(H, s.cam), 0.5 * M_PI / 180);
  EXPECT_EQ(m.sg.flags & TAV_SOFTGYRO2_INITIAL, 0u);

  // Blob sizes and contents.
  const std::vector<uint8_t> blobA = m.blob(1), blobB = m.blob(0);
  EXPECT_EQ(blobA.size(), 4u + 4u * 4 + 680u * m.sg.totalA);
  uint32_t levels, c0;
  std::memcpy(&levels, blobA.data(), 4);
  std::memcpy(&c0, blobA.data() + 4, 4);
  EXPECT_EQ(levels, 4u);
  EXPECT_EQ((int32_t)c0, m.sg.countsA[0]);
  EXPECT_EQ(std::memcmp(blobA.data() + 20, m.sg.recordsA, 680), 0);

  // A second matcher loads both sets and matches them to the same result.
  Matcher m2(a);
  ASSERT_EQ(tav_SoftGyro2_init(&m2.sg, kW, kH), 0u);
  ASSERT_EQ(tav_SoftGyro2_setData(&m2.sg, blobA.data(), (uint32_t)blobA.size(), 1), 0u);
  ASSERT_EQ(tav_SoftGyro2_setData(&m2.sg, blobB.data(), (uint32_t)blobB.size(), 0), 0u);
  ASSERT_EQ(tav_SoftGyro2_addImage(&m2.sg, nullptr), 0u);
  tav_Mvec8Real r2;
  tav_SoftGyro2_outputMvecReal(&m2.sg, &r2);
  EXPECT_EQ(m2.sg.inliers, m.sg.inliers);
  EXPECT_EQ(std::memcmp(&r, &r2, sizeof r), 0);
  EXPECT_EQ(m2.sg.seed, m.sg.seed);

  // Swapping the sets twice restores them.
  tav_SoftGyro2_swap(&m2.sg);
  EXPECT_EQ(m2.blob(0), blobA);
  tav_SoftGyro2_swap(&m2.sg);
  EXPECT_EQ(m2.blob(1), blobA);
  EXPECT_EQ(m2.blob(0), blobB);
}

// The luminance score (both pyramid pointers set) picks the candidates.
TEST(SoftGyro2, AlignsWithLuminanceScore) {
  Arena a(64u << 20);
  Scene s = scene();
  tav_Image fa = sg_test::wrapNv12(a, kW, kH, s.a), fb = sg_test::wrapNv12(a, kW, kH, s.b);
  tav_Image pyrA[2], pyrB[2];
  for (tav_Image* p : {pyrA, pyrB}) {
    tav_construct_Image(&p[0], &a.env);
    tav_construct_Image(&p[1], &a.env);
  }
  auto luma = [&](const std::vector<uint8_t>& f, tav_Image* p) {
    tav_Image_init(&p[0], kW, kH, nullptr, TAV_FMT_UINT8);
    std::memcpy(p[0].plane0, f.data(), kW * kH);
    tav_SoftGyroUtil_shrink2ForMvecDetect(&p[1], &p[0], nullptr);
  };
  luma(s.a, pyrA);
  luma(s.b, pyrB);
  Matcher m(a);
  ASSERT_EQ(tav_SoftGyro2_init(&m.sg, kW, kH), 0u);
  ASSERT_EQ(tav_SoftGyro2_setBaseImage(&m.sg, &fa), 0u);
  m.sg.basePyramid = pyrA;
  m.sg.currentPyramid = pyrB;
  ASSERT_EQ(tav_SoftGyro2_addImage(&m.sg, &fb), 0u);
  EXPECT_EQ(m.sg.failure, 0u);
  EXPECT_GT(m.sg.inliers, 10);
  tav_Mvec8Real r;
  tav_SoftGyro2_outputMvecReal(&m.sg, &r);
  double H[9];
  trueMotion(H, s.cam, s.angA, s.angB);
  EXPECT_LT(maxError(r, H), 1.5);  // pixels
  for (tav_Image* p : {pyrA, pyrB}) sg_test::release(&p[0]), sg_test::release(&p[1]);
}

TEST(SoftGyro2, LuminanceScoreIgnoresBrightnessOffset) {
  Arena a(8u << 20);
  auto tex = [](int32_t x, int32_t y) { return (int32_t)(sg_test::texture(x * 0.3, y * 0.3) * 0.8); };
  tav_Image U = sg_test::makeU8(a, 80, 60, tex);
  tav_Image Q = sg_test::makeU8(a, 80, 60, [&](int32_t x, int32_t y) { return tex(x, y) + 30; });
  tav_Image pU[2] = {U, U}, pQ[2] = {Q, Q};
  Matcher m(a);
  m.sg.width = 160;
  m.sg.height = 120;
  m.sg.basePyramid = pU;
  m.sg.currentPyramid = pQ;
  tav_Mvec8Real id, shifted;
  tav_Mvec8Real_setIdentity(&id);
  shifted = id;
  shifted.m[2] = 12.0;  // 3 level-1 pixels (level 0 here is half the frame, level 1 a quarter)
  const int32_t same = tav_SoftGyro2_luminanceScore(&m.sg, &id);
  EXPECT_EQ(same, 1 << 30);  // every cell's differences are a constant offset
  m.sg.currentPyramid = pU;
  EXPECT_EQ(tav_SoftGyro2_luminanceScore(&m.sg, &id), same);
  EXPECT_LT(tav_SoftGyro2_luminanceScore(&m.sg, &shifted), same / 8);
  // Every cell mapped outside the current level, or a level of fewer than 8
  // rows: the score is 1.
  shifted.m[2] = 1e6;
  EXPECT_EQ(tav_SoftGyro2_luminanceScore(&m.sg, &shifted), 1);
  tav_Image low = sg_test::makeU8(a, 80, 7, tex);
  tav_Image pLow[2] = {low, low};
  m.sg.basePyramid = pLow;
  EXPECT_EQ(tav_SoftGyro2_luminanceScore(&m.sg, &id), 1);
  sg_test::release(&low);
  sg_test::release(&U);
  sg_test::release(&Q);
}

// The pyramids of the engine's tracker: level 0 the frame halved by 2 x 2
// averages, level 1 from it by the edge-keeping halving (narrower than half,
// 159 x 119 here, its pixels still two level-0 pixels apart). Two frames of
// a texture shifted by 200 pixels: among motions of that shift scaled by up
// to 1 %, the score is best at the true one (a level-1 scale taken from the
// ratio of the widths favours the one 0.6 % too long).
TEST(SoftGyro2, LuminanceScoreIsBestAtTheTrueShift) {
  Arena a(16u << 20);
  constexpr int32_t W = 640, H = 480;
  constexpr double kShift = 200.0;
  auto tex = [](double x, double y) { return sg_test::texture(x * 0.04, y * 0.04); };
  tav_Image fa = sg_test::makeU8(a, W, H, [&](int32_t x, int32_t y) { return tex(x, y); });
  tav_Image fb = sg_test::makeU8(a, W, H, [&](int32_t x, int32_t y) { return tex(x + kShift, y); });
  tav_Image pa[2], pb[2];
  const int32_t rect[4] = {0, 0, W, H};
  for (auto [f, p] : {std::pair{&fa, pa}, std::pair{&fb, pb}}) {
    tav_construct_Image(&p[0], &a.env);
    tav_construct_Image(&p[1], &a.env);
    ASSERT_EQ(tav_Image_init(&p[0], W / 2, H / 2, nullptr, TAV_FMT_UINT8), 0u);
    ASSERT_EQ(tav_SoftGyroUtil_shrinkImage(&p[0], f, rect, 2 * 32768, nullptr), 0u);
    ASSERT_EQ(tav_SoftGyroUtil_shrink2ForMvecDetect(&p[1], &p[0], nullptr), 0u);
  }
  ASSERT_EQ(pa[1].width, 159);
  Matcher m(a);
  m.sg.width = W;
  m.sg.height = H;
  m.sg.basePyramid = pa;
  m.sg.currentPyramid = pb;
  auto score = [&](double scale) {
    tav_Mvec8Real g;
    tav_Mvec8Real_setIdentity(&g);
    g.m[2] = -kShift * scale;  // a base point x lies at x - 200 in the current frame
    return tav_SoftGyro2_luminanceScore(&m.sg, &g);
  };
  const int32_t best = score(1.0);
  for (const double s : {0.99, 0.994, 0.997, 1.003, 1.006, 1.01}) EXPECT_GT(best, score(s)) << "scale " << s;
  for (tav_Image* p : {pa, pb}) sg_test::release(&p[0]), sg_test::release(&p[1]);
  sg_test::release(&fa);
  sg_test::release(&fb);
}

// Hand-made sets on one level: values, codes and positions chosen per case.
struct Feature {
  int32_t value0;
  int32_t x, y;
  uint32_t code0 = 0;
};

std::vector<uint8_t> makeBlob(const std::vector<Feature>& fs, int32_t levels = 1) {
  std::vector<uint8_t> b(4 + 4 * levels + 680 * fs.size(), 0);
  uint32_t v = (uint32_t)levels, n = (uint32_t)fs.size();
  std::memcpy(b.data(), &v, 4);
  std::memcpy(b.data() + 4, &n, 4);
  for (size_t i = 0; i < fs.size(); ++i) {
    int32_t w[170] = {0};
    w[0] = fs[i].value0;
    w[128] = (int32_t)fs[i].code0;
    w[160] = fs[i].x * 32768;
    w[161] = fs[i].y * 32768;
    w[162] = 2;
    std::memcpy(b.data() + 8 + 680 * i, w, 680);
  }
  return b;
}

struct Hand {
  Arena a{4u << 20};
  Matcher m{a};
  Hand() {
    m.sg.levels = 1;
    m.sg.maxFeatures = 16;
    m.sg.flags = TAV_SOFTGYRO2_ALL_LEVELS;  // no gate, no displacement removal
    EXPECT_EQ(tav_SoftGyro2_init(&m.sg, kW, kH), 0u);
  }
  std::vector<tav_SoftGyro2Match> match(const std::vector<Feature>& A, const std::vector<Feature>& B) {
    std::vector<uint8_t> ba = makeBlob(A), bb = makeBlob(B);
    EXPECT_EQ(tav_SoftGyro2_setData(&m.sg, ba.data(), (uint32_t)ba.size(), 1), 0u);
    EXPECT_EQ(tav_SoftGyro2_setData(&m.sg, bb.data(), (uint32_t)bb.size(), 0), 0u);
    std::vector<tav_SoftGyro2Match> r(A.size());
    EXPECT_EQ(tav_SoftGyro2_matchFeatures(&m.sg, r.data()), 0u);
    return r;
  }
};

TEST(SoftGyro2, MatchRules) {
  struct Case {
    const char* name;
    std::vector<Feature> A, B;
    std::vector<tav_SoftGyro2Match> want;
  } cases[] = {
      // A lone candidate passes the ratio test with 32768 - d / 32.
      {"lone", {{100, 10, 10}}, {{110, 10, 10}}, {{0, 32767}}},
      // Ratio of the two nearest: 32768 - 10 * 32768 / 110 and / 90.
      {"ratio", {{100, 10, 10}, {200, 50, 50}}, {{110, 10, 10}, {210, 50, 50}}, {{0, 29789}, {1, 29127}}},
      // Equal nearest distances fail the ratio test; the first B is named.
      {"tie", {{100, 10, 10}}, {{110, 10, 10}, {90, 20, 20}}, {{0, -1}}},
      // B0 is nearer to A1: A0 loses the mutual check.
      {"mutual", {{100, 10, 10}, {105, 20, 20}}, {{110, 10, 10}}, {{0, -1}, {0, 32767}}},
      // 15 differing code bits in the first word reject the candidate.
      {"hamming", {{100, 10, 10, 0x7fffu}}, {{100, 10, 10}}, {{-1, -1}}},
      {"hamming14", {{100, 10, 10, 0x3fffu}}, {{100, 10, 10}}, {{0, 32768}}},
      // No B at all.
      {"empty", {{100, 10, 10}, {5, 1, 1}}, {}, {{-1, -1}, {-1, -1}}},
      // A lone candidate passes the ratio test below 0.8 x 1048576 only.
      {"lone bound", {{0, 10, 10}}, {{838860, 10, 10}}, {{0, 6553}}},
      {"lone beyond", {{0, 10, 10}}, {{838861, 10, 10}}, {{0, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hand h;
    std::vector<tav_SoftGyro2Match> r = h.match(c.A, c.B);
    ASSERT_EQ(r.size(), c.want.size());
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].index, c.want[i].index) << i;
      EXPECT_EQ(r[i].weight, c.want[i].weight) << i;
    }
  }
}

TEST(SoftGyro2, PositionGate) {
  Hand h;
  h.m.sg.flags = TAV_SOFTGYRO2_ALL_LEVELS | TAV_SOFTGYRO2_GATE | TAV_SOFTGYRO2_INITIAL;
  h.m.sg.gateRadius = 20;
  tav_Mvec8Real_setIdentity(&h.m.sg.initialMotion);
  h.m.sg.initialMotion.m[2] = 100;  // predicted 100 pixels to the right
  // B0 is the descriptor twin but lies at the old place; B1 is farther in
  // descriptor space but at the predicted place.
  std::vector<tav_SoftGyro2Match> r = h.match({{100, 50, 50}}, {{100, 50, 50}, {130, 160, 50}});
  EXPECT_EQ(r[0].index, 1);
  EXPECT_EQ(r[0].weight, (int32_t)(32768 - 30 / 32.0));
}

// Eight valid matches run the consensus (the generator advances); seven fall
// back to the two-pass refit. An empty B fails with no inliers.
TEST(SoftGyro2, ConsensusNeedsEightMatches) {
  for (int32_t n : {7, 8, 0}) {
    SCOPED_TRACE(n);
    Hand h;
    std::vector<Feature> A, B;
    for (int32_t i = 0; i < std::max(n, 4); ++i) {
      A.push_back({40 * i, 30 + 37 * i, 20 + 25 * i});
      if (n) B.push_back({40 * i, 30 + 37 * i + 2, 20 + 25 * i});
    }
    std::vector<uint8_t> ba = makeBlob(A), bb = makeBlob(B);
    ASSERT_EQ(tav_SoftGyro2_setData(&h.m.sg, ba.data(), (uint32_t)ba.size(), 1), 0u);
    ASSERT_EQ(tav_SoftGyro2_setData(&h.m.sg, bb.data(), (uint32_t)bb.size(), 0), 0u);
    ASSERT_EQ(tav_SoftGyro2_addImage(&h.m.sg, nullptr), 0u);
    if (n == 0) {
      EXPECT_EQ(h.m.sg.failure, 1u);
      EXPECT_EQ(h.m.sg.inliers, 0);
      continue;
    }
    EXPECT_EQ(h.m.sg.seed != 0x12345678u, n == 8);
    EXPECT_EQ(h.m.sg.failure, 0u);
    EXPECT_EQ(h.m.sg.inliers, n);
    tav_Mvec8Real r;
    tav_SoftGyro2_outputMvecReal(&h.m.sg, &r);
    double u, v;
    apply(r.m, 160, 120, u, v);
    EXPECT_NEAR(u, 162, 0.5);
    EXPECT_NEAR(v, 120, 0.5);
  }
}

// Without flag value 2 each level of A meets only the same level of B, and a
// match names its B feature by its index in the whole set.
TEST(SoftGyro2, MatchesLevelByLevel) {
  auto blob = [](const std::vector<std::vector<int32_t>>& levels) {
    size_t n = 0;
    for (const auto& l : levels) n += l.size();
    std::vector<uint8_t> b(4 + 4 * levels.size() + 680 * n, 0);
    const uint32_t count = (uint32_t)levels.size();
    std::memcpy(b.data(), &count, 4);
    size_t k = 0;
    for (size_t l = 0; l < levels.size(); ++l) {
      const uint32_t c = (uint32_t)levels[l].size();
      std::memcpy(b.data() + 4 + 4 * l, &c, 4);
      for (int32_t v : levels[l]) {
        int32_t w[170] = {0};
        w[0] = v;
        w[160] = w[161] = 20 << 15;
        std::memcpy(b.data() + 4 + 4 * levels.size() + 680 * k++, w, 680);
      }
    }
    return b;
  };
  const std::vector<uint8_t> A = blob({{100}, {200}}), B = blob({{200}, {100, 205}});
  struct Case {
    uint32_t flags;
    tav_SoftGyro2Match want[2];
  } cases[] = {
      {0, {{0, 32764}, {2, 31129}}},  // 32768 - 100 / 32; 32768 - 5 * 32768 / 100
      {TAV_SOFTGYRO2_ALL_LEVELS, {{1, 32768}, {0, 32768}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Arena a(4u << 20);
    Matcher m(a);
    m.sg.levels = 2;
    m.sg.maxFeatures = 8;
    ASSERT_EQ(tav_SoftGyro2_init(&m.sg, kW, kH), 0u);
    m.sg.flags = c.flags;
    ASSERT_EQ(tav_SoftGyro2_setData(&m.sg, A.data(), (uint32_t)A.size(), 1), 0u);
    ASSERT_EQ(tav_SoftGyro2_setData(&m.sg, B.data(), (uint32_t)B.size(), 0), 0u);
    tav_SoftGyro2Match r[2];
    ASSERT_EQ(tav_SoftGyro2_matchFeatures(&m.sg, r), 0u);
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(r[i].index, c.want[i].index) << i;
      EXPECT_EQ(r[i].weight, c.want[i].weight) << i;
    }
  }
}

// Ten matches shifted alike and one far off: the displacement removal marks
// the odd one -2 and leaves discarded entries alone; the two-pass refit keeps
// the ones within 8 pixels and marks the rest -4.
TEST(SoftGyro2, DisplacementOutliersAndRefit) {
  Hand h;
  std::vector<Feature> A, B;
  for (int32_t i = 0; i < 11; ++i) {
    A.push_back({40 * i, 20 + 25 * i, 15 + 19 * i});
    B.push_back({40 * i, 20 + 25 * i + 3, 15 + 19 * i + 1});
  }
  B[7].x += 14, B[7].y -= 10;
  const std::vector<uint8_t> ba = makeBlob(A), bb = makeBlob(B);
  ASSERT_EQ(tav_SoftGyro2_setData(&h.m.sg, ba.data(), (uint32_t)ba.size(), 1), 0u);
  ASSERT_EQ(tav_SoftGyro2_setData(&h.m.sg, bb.data(), (uint32_t)bb.size(), 0), 0u);
  std::vector<tav_SoftGyro2Match> r(11);
  for (int32_t i = 0; i < 11; ++i) r[i] = {i, 1000};
  r[10] = {10, -1};
  ASSERT_EQ(tav_SoftGyro2_removeDisplacementOutliers(&h.m.sg, r.data()), 0u);
  for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(r[i].weight, i == 7 ? -2 : i == 10 ? -1 : 1000) << i;

  for (int32_t i = 0; i < 11; ++i) r[i] = {i, 1000};
  h.m.sg.consensusMode = 0;
  ASSERT_EQ(tav_SoftGyro2_estimateMvec(&h.m.sg, r.data()), 0u);
  for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(r[i].weight, i == 7 ? -4 : 1000) << i;
  EXPECT_EQ(h.m.sg.inliers, 10);
  EXPECT_EQ(h.m.sg.failure, 0u);
  double u, v;
  apply(h.m.sg.resultMotion.m, 160, 120, u, v);
  EXPECT_NEAR(u, 163, 0.5);
  EXPECT_NEAR(v, 121, 0.5);
}

// A consensus mode other than 0 and 1 estimates nothing: the result is the
// initial motion while flag value 1 lasts (one addImage), then the identity;
// the failure word is 0 and the inlier count -1.
TEST(SoftGyro2, NoEstimateKeepsTheStart) {
  Hand h;
  const std::vector<uint8_t> ba = makeBlob({{100, 30, 30}}), bb = makeBlob({{100, 40, 30}});
  ASSERT_EQ(tav_SoftGyro2_setData(&h.m.sg, ba.data(), (uint32_t)ba.size(), 1), 0u);
  ASSERT_EQ(tav_SoftGyro2_setData(&h.m.sg, bb.data(), (uint32_t)bb.size(), 0), 0u);
  h.m.sg.consensusMode = 2;
  tav_Mvec8Real start, r;
  tav_Mvec8Real_setIdentity(&start);
  start.m[2] = 12.5, start.m[5] = -3.0;
  ASSERT_EQ(tav_SoftGyro2_setInitialMvec(&h.m.sg, &start), 0u);
  for (int32_t round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(tav_SoftGyro2_addImage(&h.m.sg, nullptr), 0u);
    tav_SoftGyro2_outputMvecReal(&h.m.sg, &r);
    for (int32_t k = 0; k < 9; ++k) EXPECT_EQ(r.m[k], round == 0 ? start.m[k] : k % 4 == 0 ? 1.0 : 0.0) << k;
    EXPECT_EQ(h.m.sg.failure, 0u);
    EXPECT_EQ(h.m.sg.inliers, -1);
    EXPECT_EQ(h.m.sg.flags & TAV_SOFTGYRO2_INITIAL, 0u);
  }
}

// Loaded blobs: counts are checked against the blob's size and the set's
// room, and a refused blob changes nothing.
TEST(SoftGyro2, SetDataRefusesWhatDoesNotFit) {
  Hand h;
  const std::vector<uint8_t> good = makeBlob({{1, 2, 3}, {4, 5, 6}});
  ASSERT_EQ(tav_SoftGyro2_setData(&h.m.sg, good.data(), (uint32_t)good.size(), 1), 0u);
  EXPECT_EQ(h.m.sg.totalA, 2);
  auto withCount = [&](uint32_t count) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + 4, &count, 4);
    return b;
  };
  std::vector<uint8_t> many = makeBlob(std::vector<Feature>(17, Feature{1, 1, 1}));  // 17 > 16 records
  struct Case {
    const char* name;
    std::vector<uint8_t> blob;
    uint32_t size;
    uint32_t status;
  } cases[] = {
      {"short by a byte", good, (uint32_t)good.size() - 1, 0x80000001u},
      {"count beyond the blob", withCount(3), (uint32_t)good.size(), 0x80000001u},
      {"count beyond the set", many, (uint32_t)many.size(), 0x80000001u},
      {"huge count", withCount(0xffffffffu), (uint32_t)good.size(), 0x80000001u},
      {"no level count", good, 3, 0x80000001u},
      {"no counts", good, 7, 0x80000001u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tav_SoftGyro2_setData(&h.m.sg, c.blob.data(), c.size, 1), c.status);
    EXPECT_EQ(h.m.blob(1), good);
  }
  // Another level count: 0x80000000, the records zeroed and the counts kept.
  const std::vector<uint8_t> two = makeBlob({{1, 2, 3}}, 2);
  EXPECT_EQ(tav_SoftGyro2_setData(&h.m.sg, two.data(), (uint32_t)two.size(), 1), 0x80000000u);
  EXPECT_EQ(h.m.sg.totalA, 2);
  EXPECT_EQ(h.m.sg.recordsA[0].w[0], 0);
}

TEST(SoftGyro2, InitReportsMissingRoom) {
  Arena a(256u << 10);  // less than two sets of 1024 records
  Matcher m(a);
  EXPECT_EQ(tav_SoftGyro2_init(&m.sg, kW, kH), 0x80000004u);
  EXPECT_EQ(m.sg.recordsA, nullptr);
  uint32_t n = 1;
  tav_SoftGyro2_getDataSize(&m.sg, &n, 1);
  EXPECT_EQ(n, 4u);
  const std::vector<uint8_t> b = makeBlob({});
  EXPECT_EQ(tav_SoftGyro2_setData(&m.sg, b.data(), (uint32_t)b.size(), 1), 0x80000002u);
  EXPECT_EQ(tav_SoftGyro2_addImage(&m.sg, nullptr), 0x80000002u);
  EXPECT_EQ(m.sg.failure, 1u);
  tav_SoftGyro2_memClear(&m.sg);
  EXPECT_EQ(a.env.usedBytes, 0u);
}

TEST(SoftGyro2, PopCountAndBufferSwap) {
  const uint32_t words[] = {0, 1, 0x80000000u, 0xffffffffu, 0x12345678u, 0xf0f0f0f0u};
  for (uint32_t w : words) EXPECT_EQ(tav_SoftGyro2_popCount(w), (uint32_t)__builtin_popcount(w)) << w;
  for (int32_t n : {0, 1, 15, 16, 17, 33, 48}) {
    std::vector<uint8_t> buf(2 * 48 + 3);
    for (size_t k = 0; k < buf.size(); ++k) buf[k] = (uint8_t)(k * 7 + 1);
    const std::vector<uint8_t> before = buf;
    uint8_t* p = buf.data() + 1;
    uint8_t* q = buf.data() + 1 + 48;
    EXPECT_EQ(_buffer_swap(p, q, n), p);
    for (int32_t k = 0; k < n; ++k) {
      EXPECT_EQ(p[k], before[1 + 48 + k]);
      EXPECT_EQ(q[k], before[1 + k]);
    }
    EXPECT_EQ(buf[0], before[0]);
    for (int32_t k = n; k < 48; ++k) EXPECT_EQ(p[k], before[1 + k]);
  }
}

}  // namespace
