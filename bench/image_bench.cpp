// Per-frame image work of the capture path: NV21 preview frames to RGB888 and
// to a four-byte format, and luminance extraction for tracking at shrink
// factors 1, 2 and 4. Rates are in source megapixels per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "image/tav_image.h"
#include "image/tav_image_shrink.h"
#include "image/tav_image_yuv2rgb.h"

namespace {

// Measures colour conversion and luminance shrinking on noise images. A Frame owns the memory, the
// environment set up over it and both images, so buf has to stay declared before env and the
// images. The benchmarks build one Frame before the loop, convert the same source in each
// iteration and report through setRate. The shrink runs pass TAV_FMT_NONE, which leaves dst
// constructed but without a size or format until the shrink call receives it.
struct Frame {
  Frame(int w, int h, uint32_t dstFormat, uint32_t srcFormat = TAV_FMT_YVU420_SEMIPLANAR) : buf(48u << 20) {
    tav_construct_Environment(&env, buf.data(), (uint32_t)buf.size());
    tav_construct_Image(&src, &env);
    tav_construct_Image(&dst, &env);
    tav_Image_init(&src, w, h, nullptr, srcFormat);
    // The fixed seed gives the same bytes in each run, so results can be compared between builds.
    std::mt19937 rng(1);
    const uint32_t n = tav_Image_getSize(w, h, srcFormat, 0);
    for (uint32_t i = 0; i < n; ++i) src.plane0[i] = (uint8_t)rng();
    if (dstFormat != TAV_FMT_NONE) tav_Image_init(&dst, w, h, nullptr, dstFormat);
  }
  std::vector<uint8_t> buf;
  tav_Environment env;
  tav_Image src, dst;
};

void setRate(benchmark::State& state, int w, int h) {
  // Call it after the loop, when iterations() is final. kIsRate divides the total by the measured
  // time: 100 iterations at 640x480 give 30.72 megapixels over the elapsed seconds. Source pixels
  // are counted, so the shrink factors share one scale.
  state.counters["MP/s"] =
      benchmark::Counter((double)w * h * 1e-6 * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Nv21ToRgb888(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Frame f(w, h, TAV_FMT_RGB888);
  for (auto _ : state) {
    uint32_t st = tav_ImageYvu420Semiplanar_toRgb888(&f.dst, &f.src);
    benchmark::DoNotOptimize(st);
    benchmark::ClobberMemory();
  }
  setRate(state, w, h);
}

void BM_Nv21ToRgba8888(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  Frame f(w, h, TAV_FMT_RGBA8888);
  for (auto _ : state) {
    uint32_t st = tav_ImageYvu420Semiplanar_toUint8888(&f.dst, &f.src);
    benchmark::DoNotOptimize(st);
    benchmark::ClobberMemory();
  }
  setRate(state, w, h);
}

void runShrink(benchmark::State& state, int w, int h, uint32_t format, uint32_t factor) {
  Frame f(w, h, TAV_FMT_NONE, format);
  // The rectangle covers the whole source, in line with setRate counting w * h pixels.
  const int32_t rect[4] = {0, 0, w, h};
  for (auto _ : state) {
    uint32_t st = tav_Image_toYUint8Shrink(&f.dst, &f.src, rect, factor);
    benchmark::DoNotOptimize(st);
    benchmark::ClobberMemory();
  }
  setRate(state, w, h);
}

void BM_LumaShrink(benchmark::State& state) {
  runShrink(state, (int)state.range(0), (int)state.range(1), TAV_FMT_YVU420_SEMIPLANAR, (uint32_t)state.range(2));
}

// Luminance extraction from the other camera layouts at 1920x1080: 4:2:2
// interleaved, 8-bit, 10-bit unpacked and 10-bit packed Bayer, RGB888 and a
// four-byte format.
void BM_LumaShrinkFormat(benchmark::State& state) {
  runShrink(state, 1920, 1080, (uint32_t)state.range(0), (uint32_t)state.range(1));
}

BENCHMARK(BM_Nv21ToRgb888)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_Nv21ToRgba8888)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_LumaShrink)
    ->ArgsProduct({{640}, {480}, {1, 2, 4}})
    ->ArgsProduct({{1920}, {1080}, {1, 2, 4}});
// The first list holds raw format numbers, the second shrink factors. The products give 5, 21 and
// 6 runs, 32 in all.
BENCHMARK(BM_LumaShrinkFormat)
    ->ArgsProduct({{15}, {1, 2, 3, 4, 5}})
    ->ArgsProduct({{36, 40, 44}, {1, 2, 3, 4, 5, 6, 8}})
    ->ArgsProduct({{1, 8}, {1, 2, 4}});

}  // namespace
