// Blob key points: Gaussian scale space taps, detection of synthetic blobs
// with sub-pixel position, ranking of the strongest, and the second
// (corner-type) selection's per-cell cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "softgyro/softgyro_testutil.h"
#include "motion/tav_mvec8_real.h"
#include "softgyro/tav_blob_detector.h"

namespace {

using sg_test::Arena;

struct Blob {
  double x, y, sigma, amplitude;
};

tav_Image blobImage(Arena& a, int32_t w, int32_t h, const std::vector<Blob>& blobs, double background = 40) {
  return sg_test::makeU8(a, w, h, [&](int32_t x, int32_t y) {
    double v = background;
    for (const Blob& b : blobs) {
      const double dx = x - b.x, dy = y - b.y;
      v += b.amplitude * std::exp(-(dx * dx + dy * dy) / (2 * b.sigma * b.sigma));
    }
    return v < 0 ? 0 : v > 255 ? 255 : (int32_t)(v + 0.5);
  });
}

struct Detected {
  std::vector<tav_BlobKeyPoint> points;
  uint32_t status;
};

// A detector with its output list, released at the end of the scope.
struct DetectorRun {
  tav_BlobDetector det;
  tav_ArrayList list;
  explicit DetectorRun(Arena& a) {
    EXPECT_EQ(tav_construct_BlobDetector(&det, &a.env), 0u);
    EXPECT_EQ(det.maxPoints, 256);
    tav_construct_ArrayList(&list, &a.env, sizeof(tav_BlobKeyPoint));
  }
  ~DetectorRun() {
    tav_destruct_ArrayList(&list);
    tav_destruct_BlobDetector(&det);
  }
  const tav_BlobKeyPoint* points() const { return (const tav_BlobKeyPoint*)list.data; }
};

Detected detect(Arena& a, const tav_Image& img, int32_t maxPoints = 256, bool second = false) {
  DetectorRun run(a);
  run.det.maxPoints = maxPoints;
  EXPECT_EQ(tav_BlobDetector_init(&run.det, &img), 0u);
  Detected d;
  d.status = second ? tav_BlobDetector_getKeyPoints(&run.det, &run.list)
                    : tav_BlobDetector_getKeyPointList(&run.det, &run.list);
  d.points.assign(run.points(), run.points() + run.list.size);
  return d;
}

// Radius and values of the blur: an impulse blurred in two passes gives the
// outer product of the kernel with itself. Reference taps from the formula,
// normalised, cut at 1/2048 and normalised again, in double.
TEST(BlobDetector, BlurKernelRadiusAndTaps) {
  struct Case {
    float sigma;
    int32_t radius;
  } cases[] = {{0.9726800f, 3}, {1.226274f, 4}, {1.25f, 4}, {1.545008f, 5}, {1.8f, 6},
               {1.946588f, 6},  {2.452547f, 8}, {3.090016f, 10}};
  Arena a(4u << 20);
  const int32_t n = 41, c = 20;
  tav_Image img = sg_test::makeU8(a, n, n, [&](int32_t x, int32_t y) { return x == c && y == c ? 255 : 0; });
  tav_BlobDetector det;
  tav_construct_BlobDetector(&det, &a.env);
  ASSERT_EQ(tav_BlobDetector_init(&det, &img), 0u);
  std::vector<float> out((size_t)n * n);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sigma);
    tav_BlobDetector_gaussianBlur(&det, out.data(), &det.base, k.sigma);
    double taps[22];
    double sum = 0;
    for (int32_t i = 0; i <= 21; ++i) sum += (i ? 2 : 1) * (taps[i] = std::exp(-i * i / (2.0 * k.sigma * k.sigma)));
    int32_t r = 0;
    while (r < 21 && taps[r + 1] / sum > 1.0 / 2048) ++r;
    EXPECT_EQ(r, k.radius);
    double cut = 0;
    for (int32_t i = 0; i <= r; ++i) cut += (i ? 2 : 1) * taps[i];
    for (int32_t dx = 0; dx <= 11; ++dx) {
      const double want = dx <= r ? 255.0 * taps[0] / cut * taps[dx] / cut : 0.0;
      EXPECT_NEAR(out[c * n + c + dx], want, 1e-4) << dx;
      EXPECT_FLOAT_EQ(out[c * n + c + dx], out[c * n + c - dx]);
      EXPECT_FLOAT_EQ(out[(c + dx) * n + c], out[c * n + c + dx]);
    }
  }
  tav_destruct_BlobDetector(&det);
  sg_test::release(&img);
}

TEST(BlobDetector, FindsBlobsAtSubPixelPositions) {
  Arena a(8u << 20);
  const std::vector<Blob> blobs = {
      {30.3, 28.6, 2.0, 150}, {90.7, 30.2, 2.5, 150}, {32.5, 92.25, 1.8, 150}, {95.1, 88.8, 3.0, 150}};
  tav_Image img = blobImage(a, 128, 128, blobs);
  Detected d = detect(a, img);
  ASSERT_EQ(d.status, 0u);
  ASSERT_GE(d.points.size(), blobs.size());
  std::vector<int32_t> scaleOf(blobs.size(), 0);
  for (size_t k = 0; k < blobs.size(); ++k) {
    SCOPED_TRACE(k);
    // The nearest detection lies within a quarter pixel of the true centre.
    double best = 1e9;
    const tav_BlobKeyPoint* hit = nullptr;
    for (const tav_BlobKeyPoint& p : d.points) {
      const double dx = p.x / 32768.0 - blobs[k].x, dy = p.y / 32768.0 - blobs[k].y;
      if (dx * dx + dy * dy < best) best = dx * dx + dy * dy, hit = &p;
    }
    ASSERT_TRUE(hit);
    EXPECT_LT(std::sqrt(best), 0.25);
    EXPECT_GT(hit->response, 128);
    // The scale-weighted response of a Gaussian blob of variance s^2 (the
    // blob's own and the 1.8 pre-blur) peaks where sigma^2 = s^2 / 3.
    const double expected = std::sqrt((blobs[k].sigma * blobs[k].sigma + 1.8 * 1.8) / 3.0);
    EXPECT_NEAR(hit->scale / 8192.0, expected, 0.06 * expected);
    scaleOf[k] = hit->scale;
  }
  // Larger blobs are found at larger scales: sigma 1.8 < 2.0 < 2.5 < 3.0.
  EXPECT_LT(scaleOf[2], scaleOf[0]);
  EXPECT_LT(scaleOf[0], scaleOf[1]);
  EXPECT_LT(scaleOf[1], scaleOf[3]);
  // Strongest first (responses of these blobs stay below the 32768 clamp or
  // tie at it).
  for (size_t k = 1; k < d.points.size(); ++k)
    EXPECT_GE(std::min(d.points[k - 1].response, 32768), std::min(d.points[k].response, 32768));
  sg_test::release(&img);
}

TEST(BlobDetector, KeepsStrongestInOrder) {
  Arena a(8u << 20);
  // Faint blobs rank by response; three points are asked for.
  const std::vector<Blob> faint = {{30, 30, 2.5, 10}, {90, 30, 2.5, 18}, {30, 90, 2.5, 14}, {90, 90, 2.5, 22}};
  tav_Image img = blobImage(a, 128, 128, faint, 100);
  Detected all = detect(a, img);
  Detected top = detect(a, img, 3);
  ASSERT_EQ(top.points.size(), 3u);
  ASSERT_GE(all.points.size(), 4u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(top.points[k].x, all.points[k].x);
    EXPECT_EQ(top.points[k].response, all.points[k].response);
  }
  EXPECT_LT(top.points[0].response, 32768);
  const int32_t order[3][2] = {{90, 90}, {90, 30}, {30, 90}};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(top.points[k].x / 32768.0, order[k][0], 0.5) << k;
    EXPECT_NEAR(top.points[k].y / 32768.0, order[k][1], 0.5) << k;
    if (k) {
      EXPECT_GT(top.points[k - 1].response, top.points[k].response);
    }
  }
  sg_test::release(&img);

  // Strong blobs all clamp to 32768: the one found later (lower row) comes first.
  const std::vector<Blob> strong = {{40, 30, 2.0, 200}, {80, 90, 2.0, 170}};
  tav_Image img2 = blobImage(a, 128, 128, strong);
  Detected s = detect(a, img2, 2);
  ASSERT_EQ(s.points.size(), 2u);
  EXPECT_GT(s.points[0].response, 32768);
  EXPECT_GT(s.points[1].response, 32768);
  EXPECT_NEAR(s.points[0].y / 32768.0, 90, 0.5);
  EXPECT_NEAR(s.points[1].y / 32768.0, 30, 0.5);
  sg_test::release(&img2);
}

TEST(BlobDetector, EmptyResults) {
  Arena a(4u << 20);
  const std::vector<Blob> one = {{20, 4, 1.5, 200}};
  struct Case {
    int32_t w, h, maxPoints;
    bool flat;
  } cases[] = {{40, 8, 256, false}, {40, 40, 0, false}, {64, 64, 256, true}, {1, 1, 256, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " max " << c.maxPoints);
    tav_Image img = c.flat ? sg_test::makeU8(a, c.w, c.h, [](int32_t, int32_t) { return 77; })
                           : blobImage(a, c.w, c.h, {{c.w / 2.0, c.h / 2.0, 1.5, 200}});
    Detected d = detect(a, img, c.maxPoints);
    EXPECT_EQ(d.status, 0u);
    EXPECT_TRUE(d.points.empty());
    sg_test::release(&img);
  }
}

TEST(BlobDetector, PointsStayInsideTheImage) {
  Arena a(8u << 20);
  // Blobs hugging the borders, on an image of odd size.
  const std::vector<Blob> blobs = {{5, 5, 2.0, 200}, {60, 5, 2.5, 200}, {5, 44, 2.0, 200}, {61, 44, 3.0, 200}};
  tav_Image img = blobImage(a, 67, 51, blobs);
  Detected d = detect(a, img);
  for (const tav_BlobKeyPoint& p : d.points) {
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x, 66 * 32768);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.y, 50 * 32768);
    EXPECT_GE(p.scale, 1024);
    EXPECT_LE(p.scale, 32768);
  }
  EXPECT_FALSE(d.points.empty());
  sg_test::release(&img);
}

// The corner-type selection: unrefined grid positions at the level's scale,
// strongest first, maxPoints ignored.
TEST(BlobDetector, SecondSelection) {
  Arena a(8u << 20);
  tav_Image img = sg_test::makeU8(a, 160, 160, [](int32_t x, int32_t y) {
    return x < 60 && y < 60 ? (int32_t)sg_test::hash2(x, y, 7) : 100;
  });
  Detected d = detect(a, img, 2, true);
  EXPECT_EQ(d.status, 0u);
  EXPECT_GT(d.points.size(), 2u);
  for (size_t k = 0; k < d.points.size(); ++k) {
    const tav_BlobKeyPoint& p = d.points[k];
    EXPECT_EQ(p.x % 32768, 0);
    EXPECT_EQ(p.y % 32768, 0);
    EXPECT_GE(p.x, 6 * 32768);
    EXPECT_GE(p.y, 6 * 32768);
    bool tableScale = false;
    for (int32_t s = 1; s <= 3; ++s) tableScale |= p.scale == (int32_t)(tav_BlobDetector_scales[s] * 8192.0);
    EXPECT_TRUE(tableScale) << p.scale;
    if (k) {
      EXPECT_GE(std::min(d.points[k - 1].response, 16384), std::min(p.response, 16384));
    }
  }
  sg_test::release(&img);
}

// The last scale level's candidates rebuilt from the response ring that the
// detector leaves behind (D(2), D(3), D(4) in ring slots 2, 0 and 1): strict
// maxima above 128 among 26 neighbours, the quadratic refinement with its
// one-pixel moves, and the Q15 position, scale and response of each accepted
// point, all in double as written for the detector. Every such point is in
// the detector's list, exactly.
TEST(BlobDetector, LastLevelPointsMatchReferenceRefinement) {
  Arena a(8u << 20);
  const std::vector<Blob> blobs = {{24.3, 22.6, 2.6, 150}, {70.7, 25.2, 3.0, 140}, {26.5, 70.25, 2.4, 160},
                                   {68.1, 66.8, 3.4, 150}, {47.6, 46.1, 2.8, -120}};
  tav_Image img = blobImage(a, 96, 90, blobs, 110);
  DetectorRun run(a);
  tav_BlobDetector& det = run.det;
  det.maxPoints = 1 << 20;
  ASSERT_EQ(tav_BlobDetector_init(&det, &img), 0u);
  ASSERT_EQ(tav_BlobDetector_getKeyPointList(&det, &run.list), 0u);
  const tav_BlobKeyPoint* got = run.points();
  const int32_t w = 96, h = 90, W2 = 94, H2 = 88;
  const float* Dm = (const float*)det.responses[2].plane0;
  const float* D0 = (const float*)det.responses[0].plane0;
  const float* Dp = (const float*)det.responses[1].plane0;
  auto at = [&](const float* D, int32_t x, int32_t y) { return (double)D[y * w + x]; };
  int32_t expected = 0;
  for (int32_t y0 = 4; y0 < H2 - 2; ++y0)
    for (int32_t x0 = 4; x0 < W2 - 2; ++x0) {
      const float v = D0[y0 * w + x0];
      bool isMax = v > 128.0f;
      for (int32_t j = -1; j <= 1; ++j)
        for (int32_t i = -1; i <= 1; ++i) {
          const int32_t k = (y0 + j) * w + x0 + i;
          isMax = isMax && v > Dm[k] && v > Dp[k] && ((i == 0 && j == 0) || v > D0[k]);
        }
      if (!isMax) continue;
      int32_t x = x0, y = y0;
      double dx = 0, dy = 0, ds = 0;
      for (int32_t iter = 0; iter < 3; ++iter) {
        const double g0 = -(at(D0, x + 1, y) - at(D0, x - 1, y)) / 2, g1 = -(at(D0, x, y + 1) - at(D0, x, y - 1)) / 2,
                     g2 = -(at(Dp, x, y) - at(Dm, x, y)) / 2;
        tav_Mvec8Real H;
        H.m[0] = at(D0, x + 1, y) + at(D0, x - 1, y) - 2 * at(D0, x, y);
        H.m[4] = at(D0, x, y + 1) + at(D0, x, y - 1) - 2 * at(D0, x, y);
        H.m[8] = at(Dp, x, y) + at(Dm, x, y) - 2 * at(D0, x, y);
        H.m[1] = H.m[3] = (at(D0, x + 1, y + 1) - at(D0, x - 1, y + 1) - at(D0, x + 1, y - 1) + at(D0, x - 1, y - 1)) / 4;
        H.m[2] = H.m[6] = (at(Dp, x + 1, y) - at(Dp, x - 1, y) - at(Dm, x + 1, y) + at(Dm, x - 1, y)) / 4;
        H.m[5] = H.m[7] = (at(Dp, x, y + 1) - at(Dp, x, y - 1) - at(Dm, x, y + 1) + at(Dm, x, y - 1)) / 4;
        tav_Mvec8Real_inv(&H, &H);
        dx = H.m[0] * g0 + H.m[1] * g1 + H.m[2] * g2;
        dy = H.m[3] * g0 + H.m[4] * g1 + H.m[5] * g2;
        ds = H.m[6] * g0 + H.m[7] * g1 + H.m[8] * g2;
        if (std::fabs(dx) < 1 && std::fabs(dy) < 1) break;
        if (dx < -1 && x >= 3) --x;
        if (dx > 1 && x < W2 - 1) ++x;
        if (dy < -1 && y >= 3) --y;
        if (dy > 1 && y < H2 - 1) ++y;
      }
      if (!(std::fabs(dx) < 1.5 && std::fabs(dy) < 1.5 && std::fabs(ds) < 1.5)) continue;
      tav_BlobKeyPoint want;
      want.x = std::clamp((int32_t)((x + dx) * 32768), 0, (w - 1) * 32768);
      want.y = std::clamp((int32_t)((y + dy) * 32768), 0, (h - 1) * 32768);
      const int32_t s0 = (int32_t)(tav_BlobDetector_scales[3] * 8192.0);
      const double s = ds > 0 ? s0 + ds * (1.2599 * s0 - s0) : s0 - ds * (s0 / 1.2599 - s0);
      want.scale = std::clamp((int32_t)s, 1024, 32768);
      want.response = (int32_t)v;
      ++expected;
      bool found = false;
      for (int32_t k = 0; k < run.list.size && !found; ++k)
        found = got[k].x == want.x && got[k].y == want.y && got[k].scale == want.scale && got[k].response == want.response;
      EXPECT_TRUE(found) << "candidate at " << x0 << "," << y0 << " scale " << want.scale;
    }
  EXPECT_GE(expected, 3);
  sg_test::release(&img);
}

// Nine rows are the fewest that are scanned: the same blob near the top of a
// strip is found with nine rows and not with eight.
TEST(BlobDetector, NineRowsAreScanned) {
  Arena a(4u << 20);
  for (int32_t h : {8, 9}) {
    SCOPED_TRACE(h);
    tav_Image img = blobImage(a, 48, h, {{24.2, 4.6, 0.9, 220}}, 20);
    Detected d = detect(a, img);
    EXPECT_EQ(d.status, 0u);
    EXPECT_EQ(d.points.empty(), h == 8);
    sg_test::release(&img);
  }
}

// Noise everywhere gives more corner candidates than the selection keeps: it
// stops at 1024 points, the strongest (the clamped responses do not rise),
// none of them in a cell of the 16 x 16 grid beyond its 31st.
TEST(BlobDetector, SecondSelectionStopsAt1024) {
  Arena a(32u << 20);
  const int32_t w = 640, h = 400;
  tav_Image img = sg_test::makeU8(a, w, h, [](int32_t x, int32_t y) { return (int32_t)sg_test::hash2(x, y, 5); });
  Detected d = detect(a, img, 256, true);
  EXPECT_EQ(d.status, 0u);
  EXPECT_EQ(d.points.size(), 1024u);
  int32_t cells[256] = {0};
  for (size_t k = 0; k < d.points.size(); ++k) {
    const tav_BlobKeyPoint& p = d.points[k];
    ++cells[(p.y / 32768 * 16 / h) * 16 + p.x / 32768 * 16 / w];
    if (k) {
      EXPECT_GE(std::min(d.points[k - 1].response, 16384), std::min(p.response, 16384));
    }
  }
  for (int32_t c : cells) EXPECT_LE(c, 31);
  sg_test::release(&img);
}

// On an odd width the window of the last response column reaches one column
// past the row; that sample is the row's own edge, so the responses there do
// not depend on the first column (the start of the next row in memory),
// which the blurs do not carry that far.
TEST(BlobDetector, SecondSelectionStaysInTheRow) {
  Arena a(8u << 20);
  const int32_t w = 61, h = 40, lastX = ((w - 3) & ~1) - 1, H3 = (h - 3) & ~1;
  auto tex = [](int32_t x, int32_t y) { return (int32_t)(sg_test::texture(x * 0.4, y * 0.4) * 0.9); };
  std::vector<std::vector<int32_t>> last;
  for (int32_t firstColumn : {-1, 0, 255}) {
    tav_Image img = sg_test::makeU8(a, w, h, [&](int32_t x, int32_t y) {
      return x == 0 && firstColumn >= 0 ? (y % 2 ? firstColumn : 255 - firstColumn) : tex(x, y);
    });
    {
      DetectorRun run(a);
      ASSERT_EQ(tav_BlobDetector_init(&run.det, &img), 0u);
      ASSERT_EQ(tav_BlobDetector_getKeyPoints(&run.det, &run.list), 0u);
      std::vector<int32_t> col;
      for (int32_t k = 0; k < 3; ++k)
        for (int32_t y = 4; y <= H3 - 1; ++y)
          col.push_back(((const int32_t*)run.det.responses[k].plane0)[y * w + lastX]);
      last.push_back(col);
    }
    sg_test::release(&img);
  }
  EXPECT_EQ(last[1], last[0]);
  EXPECT_EQ(last[2], last[0]);
}

// Without room for its images the detector reports it and finds nothing.
TEST(BlobDetector, NoRoomFindsNothing) {
  Arena a(64u << 10);
  tav_Image img;
  tav_construct_Image(&img, &a.env);
  std::vector<uint8_t> pixels(200 * 200, 0);
  for (int32_t y = 90; y < 110; ++y)
    for (int32_t x = 90; x < 110; ++x) pixels[y * 200 + x] = 200;
  tav_Image_init(&img, 200, 200, pixels.data(), TAV_FMT_UINT8);
  {
    DetectorRun run(a);
    EXPECT_EQ(tav_BlobDetector_init(&run.det, &img), 0x80000004u);
    EXPECT_EQ(tav_BlobDetector_getKeyPointList(&run.det, &run.list), 0u);
    EXPECT_EQ(run.list.size, 0);
  }
  EXPECT_EQ(tav_Heap2_checks(&a.env), 1);
  EXPECT_EQ(a.env.usedBytes, 0u);
}

}  // namespace
