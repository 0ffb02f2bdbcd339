// Soft gyro: addImage time per 640x480 YUV420 semi-planar frame on one
// thread and on a pool of workers, and the stages of one frame (shrink,
// pyramid, coarse search with level tracking and fits).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_scene.h"
#include "softgyro/tav_softgyro.h"
#include "softgyro/tav_softgyro_util.h"

namespace {

constexpr int32_t kW = 640, kH = 480;

double scene(double u, double v) { return bench_scene::scene(u, v, 14, 5); }

std::vector<uint8_t> frame(double dx, double dy) {
  // The vector holds 640 * 480 * 3 / 2 = 460800 bytes. The loops below overwrite only the first
  // 307200, the luma, so the interleaved chroma keeps the fill value 128, which is neutral grey.
  std::vector<uint8_t> f((size_t)kW * kH * 3 / 2, 128);
  // Sampling at x - dx and y - dy moves the content by (+dx, +dy): with (7.5, -3.25) the scene
  // sits 7.5 pixels further right and 3.25 further up than in frame(0, 0).
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) f[(size_t)y * kW + x] = (uint8_t)scene(x - dx, y - dy);
  return f;
}

// Members are destroyed in reverse order after the destructor body, so the work buffer, declared
// first, outlives the environment, pool, gyro and images set up on it.
struct Fixture {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(64u << 20);
  tav_Environment env;
  tav_ParallelExecutor pool;
  tav_SoftGyro sg;
  std::vector<uint8_t> f0 = frame(0, 0), f1 = frame(7.5, -3.25);
  tav_Image i0, i1;
  // With workers at 0 the pool is never constructed and sg.executor stays as the gyro's
  // constructor left it. The model, fit and executor fields are set between construct and init,
  // and the base image comes last, so every benchmark starts with a base to track against.
  explicit Fixture(int32_t workers) {
    tav_construct_Environment(&env, buffer.data(), (uint32_t)buffer.size());
    tav_construct_SoftGyro(&sg, &env);
    sg.modelType = 4;
    sg.fitKind = 3;
    sg.resetPrediction = 1;
    if (workers > 0) {
      tav_construct_ParallelExecutor(&pool, &env);
      tav_ParallelExecutor_init(&pool, workers, 64);
      sg.executor = &pool;
    }
    tav_SoftGyro_init(&sg, kW, kH);
    wrap(&i0, f0);
    wrap(&i1, f1);
    tav_SoftGyro_setBaseImage(&sg, &i0);
  }
  void wrap(tav_Image* img, std::vector<uint8_t>& f) {
    tav_construct_Image(img, &env);
    // The second plane starts right after the luma, at byte 307200 of the same vector.
    uint8_t* planes[2] = {f.data(), f.data() + (size_t)kW * kH};
    tav_Image_init(img, kW, kH, planes, TAV_FMT_YUV420_SEMIPLANAR);
  }
  // The gyro is destructed while the pool it points to still exists; only then is the pool shut
  // down and destructed.
  ~Fixture() {
    tav_destruct_SoftGyro(&sg);
    if (sg.executor) {
      tav_ParallelExecutor_shutdown(&pool);
      tav_destruct_ParallelExecutor(&pool);
    }
  }
};

void BM_AddImage(benchmark::State& state) {
  Fixture fx((int32_t)state.range(0));
  uint32_t code = 0;
  for (auto _ : state) {
    tav_SoftGyro_addImage(&fx.sg, &fx.i1);
    tav_SoftGyro_getFailureCode(&fx.sg, &code);
  }
  // Each call overwrites code, so this test sees the result of the last iteration.
  if (code) state.SkipWithError("tracking failed");
  // One item per iteration makes the reported item rate frames per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddImage)->Arg(0)->Arg(3)->ArgName("workers")->Unit(benchmark::kMillisecond);

void BM_StageShrink(benchmark::State& state) {
  Fixture fx((int32_t)state.range(0));
  const int32_t step = fx.sg.shrinkRatio * 32768;
  for (auto _ : state)
    tav_SoftGyroUtil_shrinkImage(&fx.sg.currentPyramid[0], &fx.i1, fx.sg.crop, step, fx.sg.executor);
}
BENCHMARK(BM_StageShrink)->Arg(0)->Arg(3)->ArgName("workers")->Unit(benchmark::kMicrosecond);

void BM_StagePyramid(benchmark::State& state) {
  Fixture fx((int32_t)state.range(0));
  const int32_t step = fx.sg.shrinkRatio * 32768;
  for (auto _ : state) {
    // Level 0 is refilled from i1 before each build with the clock stopped, so the shrink is not
    // counted in the pyramid time.
    state.PauseTiming();
    tav_SoftGyroUtil_shrinkImage(&fx.sg.currentPyramid[0], &fx.i1, fx.sg.crop, step, fx.sg.executor);
    state.ResumeTiming();
    tav_SoftGyro_buildPyramid(&fx.sg, fx.sg.currentPyramid, fx.sg.levelNum);
  }
}
BENCHMARK(BM_StagePyramid)->Arg(0)->Arg(3)->ArgName("workers")->Unit(benchmark::kMicrosecond);

// Coarse search, then tracking and fitting of every level on the pyramid
// that the last frame left (addImage without a frame).
void BM_StageTrackAndFit(benchmark::State& state) {
  Fixture fx((int32_t)state.range(0));
  // This untimed call puts i1 through the gyro once, as the fixture has only set i0 as base.
  tav_SoftGyro_addImage(&fx.sg, &fx.i1);
  for (auto _ : state) tav_SoftGyro_addImage(&fx.sg, nullptr);
}
BENCHMARK(BM_StageTrackAndFit)->Arg(0)->Arg(3)->ArgName("workers")->Unit(benchmark::kMicrosecond);

// Base frame: shrink, pyramid, corner points and blocks of every level.
void BM_SetBaseImage(benchmark::State& state) {
  Fixture fx((int32_t)state.range(0));
  // The fixture has already set i0 once, so each timed call replaces an existing base.
  for (auto _ : state) tav_SoftGyro_setBaseImage(&fx.sg, &fx.i0);
}
BENCHMARK(BM_SetBaseImage)->Arg(0)->Arg(3)->ArgName("workers")->Unit(benchmark::kMillisecond);

}  // namespace
