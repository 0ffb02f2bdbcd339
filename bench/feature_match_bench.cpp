// Descriptor matcher and multi-frame detector: blob detection on a 320x240
// luminance image, feature extraction of a frame (pyramid, key points,
// descriptors), matching with the consensus estimate of two loaded feature
// sets, and one frame step of the multi-frame detector with three slots.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_scene.h"
#include "softgyro/tav_blob_detector.h"
#include "softgyro/tav_mvec_detect_multi.h"
#include "softgyro/tav_softgyro2.h"

namespace {

// Times four stages of the tracking code on synthetic luminance frames. Each benchmark makes its
// Arena first and hands that environment to the frames and detectors built after it, so the Arena
// is destroyed last. A Frame draws the shared scene moved by a given offset, which gives the
// matcher and the multi-frame detector a known motion to work on. Frames are drawn before the
// timed loops, so drawing them is not part of the figures.
constexpr int32_t kW = 320, kH = 240;

double scene(double u, double v) { return bench_scene::scene(u, v, 9, 4); }

struct Frame {
  std::vector<uint8_t> pixels;
  tav_Image image;
  Frame(tav_Environment* env, int32_t w, int32_t h, double dx, double dy) : pixels((size_t)w * h) {
    // Sampling at (x - dx, y - dy) moves the content by (dx, dy): what lies at (100, 50) with no
    // offset appears at (106.5, 47.75) for dx = 6.5, dy = -2.25.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) pixels[(size_t)y * w + x] = (uint8_t)scene(x - dx, y - dy);
    tav_construct_Image(&image, env);
    tav_Image_init(&image, w, h, pixels.data(), TAV_FMT_UINT8);
  }
};

struct Arena {
  // Must stay declared before env, since the constructor passes its address on. 64u << 20 is
  // 67108864 bytes, which fits the uint32_t size.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(64u << 20);
  tav_Environment env;
  Arena() { tav_construct_Environment(&env, buffer.data(), (uint32_t)buffer.size()); }
};

void BM_BlobKeyPoints(benchmark::State& state) {
  Arena a;
  Frame f(&a.env, kW, kH, 0, 0);
  tav_ArrayList list;
  tav_construct_ArrayList(&list, &a.env, sizeof(tav_BlobKeyPoint));
  for (auto _ : state) {
    // The detector is built and destroyed in every iteration, so both count in the time; the list
    // is made once and reused.
    tav_BlobDetector det;
    tav_construct_BlobDetector(&det, &a.env);
    tav_BlobDetector_init(&det, &f.image);
    tav_BlobDetector_getKeyPointList(&det, &list);
    tav_destruct_BlobDetector(&det);
    benchmark::DoNotOptimize(list.size);
  }
  tav_destruct_ArrayList(&list);
}
BENCHMARK(BM_BlobKeyPoints)->Unit(benchmark::kMillisecond);

void BM_ExtractFeatures(benchmark::State& state) {
  Arena a;
  Frame f(&a.env, kW, kH, 0, 0);
  tav_SoftGyro2 sg;
  tav_construct_SoftGyro2(&sg, &a.env);
  tav_SoftGyro2_init(&sg, kW, kH);
  for (auto _ : state) {
    tav_SoftGyro2_setBaseImage(&sg, &f.image);
    benchmark::DoNotOptimize(sg.totalA);
  }
  state.counters["features"] = sg.totalA;
  tav_destruct_SoftGyro2(&sg);
}
BENCHMARK(BM_ExtractFeatures)->Unit(benchmark::kMillisecond);

void BM_MatchAndEstimate(benchmark::State& state) {
  Arena a;
  Frame f0(&a.env, kW, kH, 0, 0), f1(&a.env, kW, kH, 6.5, -2.25);
  tav_SoftGyro2 sg;
  tav_construct_SoftGyro2(&sg, &a.env);
  tav_SoftGyro2_init(&sg, kW, kH);
  tav_SoftGyro2_setBaseImage(&sg, &f0.image);
  tav_SoftGyro2_addImage(&sg, &f1.image);
  for (auto _ : state) {
    // A null image brings no new pixels, so the loop times matching on the features loaded above
    // and not their extraction.
    tav_SoftGyro2_addImage(&sg, nullptr);
    benchmark::DoNotOptimize(sg.inliers);
  }
  state.counters["inliers"] = sg.inliers;
  tav_destruct_SoftGyro2(&sg);
}
BENCHMARK(BM_MatchAndEstimate)->Unit(benchmark::kMillisecond);

void BM_MultiFrameStep(benchmark::State& state) {
  Arena a;
  const int32_t w = 160, h = 120;
  std::vector<Frame*> frames;
  for (int32_t k = 0; k < 4; ++k) frames.push_back(new Frame(&a.env, w, h, 3.0 * k, 1.0 * k));
  tav_MvecDetectMulti d;
  tav_construct_MvecDetectMulti(&d, &a.env);
  tav_MvecDetectMulti_init(&d, w, h, 3);
  int32_t k = 0;
  for (auto _ : state) {
    // The index runs 0, 1, 2, 3, 0: the content moves by (3, 1) three times, then jumps back by
    // (-9, -3).
    tav_MvecDetectMulti_addImage(&d, &frames[k++ & 3]->image);
    tav_MvecDetectMulti_solve(&d);
    tav_MvecDetectMulti_updateIntermediateImage(&d);
  }
  tav_destruct_MvecDetectMulti(&d);
  for (Frame* f : frames) delete f;
}
BENCHMARK(BM_MultiFrameStep)->Unit(benchmark::kMillisecond);

}  // namespace
