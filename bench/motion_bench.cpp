// Solve time of the rotation models against the image count: a chain of
// images, each overlapping the previous one by 50 correspondences, solved
// from the identity (double model: to convergence; fixed-point model: one
// step per solve call, as its callers use it).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/tav_heap2.h"
#include "motion/tav_milsm.h"
#include "motion/tav_mvec8_real.h"

namespace {

constexpr int32_t kWidth = 320, kHeight = 240;
constexpr double kAov = 60.0;

struct Fixture {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(64u << 20);
  tav_Environment env;
  tav_MILsm pristine, work;

  Fixture(uint32_t type, int32_t images) {
    tav_construct_Environment(&env, buffer.data(), (uint32_t)buffer.size());
    tav_construct_MILsm(&pristine, &env);
    tav_construct_MILsm(&work, &env);
    tav_MILsm_init(&pristine, type, images);
    tav_MILsm_setCameraParam(&pristine, kWidth, kHeight, kAov);
    // Image k is turned by 0.02 rad of yaw per step and a little pitch and
    // roll: about 2 rad over 100 images, which the double model still reaches
    // from the identity (a chain turned 5 rad from its start does not
    // converge, and its solve would only measure 100 diverging iterations).
    std::vector<tav_Mvec8Real> motion(images);
    for (int32_t k = 0; k < images; ++k)
      tav_Mvec8Real_setRotationAngle(&motion[k], kWidth, kHeight, 0, 0.02 * k, 0.01 * (k % 3), 0.005 * (k % 5), kAov);
    uint64_t seed = 12345;
    auto next = [&](double lo, double hi) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      return lo + (hi - lo) * (double)(seed >> 11) * (1.0 / 9007199254740992.0);
    };
    // Points of image k - 1 carried into image k by the relative motion.
    for (int32_t k = 1; k < images; ++k) {
      tav_Mvec8Real back, rel;
      tav_Mvec8Real_inv(&back, &motion[k - 1]);
      tav_Mvec8Real_mult(&rel, &motion[k], &back);
      for (int p = 0; p < 50; ++p) {
        double x = next(40, 280), y = next(30, 210), xb, yb;
        tav_Mvec8Real_trans2DReal(&rel, &xb, &yb, x, y);
        tav_MILsm_addF32(&pristine, k - 1, (int32_t)(x * 32768), (int32_t)(y * 32768), k, (int32_t)(xb * 32768),
                         (int32_t)(yb * 32768), 32768);
      }
    }
  }
  ~Fixture() {
    tav_destruct_MILsm(&work);
    tav_destruct_MILsm(&pristine);
  }
};

void solve(benchmark::State& state, uint32_t type) {
  Fixture f(type, (int32_t)state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    tav_MILsm_copy(&f.work, &f.pristine);
    state.ResumeTiming();
    benchmark::DoNotOptimize(tav_MILsm_solve(&f.work));
  }
  uint32_t code = 0;
  tav_MILsm_getFailureCode(&f.work, &code);
  state.counters["failureCode"] = code;
}

void BM_RotationSolveDouble(benchmark::State& state) { solve(state, 4); }
void BM_RotationSolveFixedPoint(benchmark::State& state) { solve(state, 5); }

BENCHMARK(BM_RotationSolveDouble)->Arg(2)->Arg(5)->Arg(10)->Arg(20)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotationSolveFixedPoint)->Arg(2)->Arg(5)->Arg(10)->Arg(20)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
