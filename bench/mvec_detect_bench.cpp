// Corner points and block-matching motion detection on textured frames:
// feature selection of one frame, and the detection of one frame against a
// base (pyramid, feature points of the base, coarse-to-fine fit).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "motion/tav_feat_pnt.h"
#include "motion/tav_mvec_detect.h"

namespace {

// A smooth texture shifted by (dx, dy) pixels.
void fillTexture(tav_Image* img, double dx, double dy) {
  for (int32_t y = 0; y < img->height; ++y)
    for (int32_t x = 0; x < img->width; ++x) {
      // Sampling at x - dx moves the texture by +dx: with dx = 2.5, pixel 10 shows what the
      // unshifted image has at 7.5.
      const double u = x - dx, v = y - dy;
      // Four waves in different directions make the brightness vary along both axes. Their sum
      // stays within -4 to 4, so 128 + 28 * t stays within 16 to 240 and the cast to a byte never
      // wraps.
      const double t = std::sin(0.31 * u + 0.17 * v) + std::sin(-0.12 * u + 0.41 * v + 1) +
                       std::sin(0.07 * u - 0.05 * v + 2) + std::sin(0.9 * u + 0.6 * v);
      img->plane0[(int64_t)y * img->pitch0 + x] = (uint8_t)(128 + 28 * t);
    }
}

// The environment works on buf, so an Arena must outlive the images and lists constructed on it;
// the benchmarks declare it first for that reason.
struct Arena {
  Arena() : buf(32u << 20) { tav_construct_Environment(&env, buf.data(), (uint32_t)buf.size()); }
  std::vector<uint8_t> buf;
  tav_Environment env;
};

void BM_CalcFeatPntList(benchmark::State& state) {
  Arena a;
  tav_Image src;
  tav_construct_Image(&src, &a.env);
  tav_Image_init(&src, (int32_t)state.range(0), (int32_t)state.range(1), nullptr, TAV_FMT_UINT8);
  fillTexture(&src, 0, 0);
  tav_FeatPntList list;
  tav_construct_FeatPntList(&list, 256, &a.env);
  for (auto _ : state) {
    uint32_t st = tav_calcFeatPntList(&list, &src, 128, 15, 1, 32768, 4);
    benchmark::DoNotOptimize(st);
  }
  tav_destruct_FeatPntList(&list);
  tav_Image_init(&src, 0, 0, nullptr, TAV_FMT_NONE);
}
BENCHMARK(BM_CalcFeatPntList)->Args({160, 120})->Args({320, 240});

void BM_DetectMvec(benchmark::State& state) {
  Arena a;
  tav_MvecDetect d;
  tav_construct_MvecDetect(&d, &a.env);
  const int32_t w = (int32_t)state.range(0), h = (int32_t)state.range(1);
  tav_MvecDetect_setInputImageParam(&d, w, 2 * w, 2 * h);
  tav_MvecDetect_setResoParam(&d, 20, 64, 16, 2, 20);
  tav_MvecDetect_begin(&d);
  tav_Image_init(&d.inputPyramid[0], w, h, nullptr, TAV_FMT_UINT8);
  fillTexture(&d.inputPyramid[0], 0, 0);
  // This untimed call sees the unshifted texture, so the timed calls have an earlier frame to be
  // measured against.
  tav_MvecDetect_detectMvec(&d, nullptr, nullptr);
  tav_Image frame;
  tav_construct_Image(&frame, &a.env);
  tav_Image_init(&frame, w, h, nullptr, TAV_FMT_UINT8);
  // The half-pixel parts of the shift mean that no whole-pixel displacement fits the frame
  // exactly.
  fillTexture(&frame, 2.5, -1.5);
  for (auto _ : state) {
    // The copy that restores the input is kept out of the measured time.
    state.PauseTiming();
    tav_Image_copy(&d.inputPyramid[0], &frame);  // detection normalises its input in place
    state.ResumeTiming();
    uint32_t st = tav_MvecDetect_detectMvec(&d, nullptr, nullptr);
    benchmark::DoNotOptimize(st);
  }
  tav_Image_init(&frame, 0, 0, nullptr, TAV_FMT_NONE);
  tav_MvecDetect_end(&d);
}
BENCHMARK(BM_DetectMvec)->Args({160, 120})->Args({320, 240});

}  // namespace
