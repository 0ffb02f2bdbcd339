// Allocation and release of mixed sizes: the arena against the system heap,
// from one thread and from eight threads sharing one arena.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "foundation/tav_heap2.h"

namespace {

constexpr int kBatch = 32;
constexpr uint32_t kArenaBytes = 64u << 20;

std::vector<uint8_t> gBuffer(kArenaBytes);
tav_Environment gEnv;

// Sizes as the panorama side asks for them: mostly small records, now and
// then a row buffer.
std::vector<uint32_t> mixedSizes(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> s(kBatch);
  for (auto& n : s) n = rng() % 8 == 0 ? 1024 + rng() % 8192 : 8 + rng() % 248;
  return s;
}

void BM_Arena(benchmark::State& state) {
  if (state.thread_index() == 0) tav_construct_Environment(&gEnv, gBuffer.data(), kArenaBytes);
  const std::vector<uint32_t> sizes = mixedSizes(17u + static_cast<unsigned>(state.thread_index()));
  void* p[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) p[i] = tav_Heap2_malloc(&gEnv, sizes[i]);
    // Release every other block first, then the rest, so merges happen both ways.
    for (int i = 0; i < kBatch; i += 2) tav_Heap2_free(&gEnv, p[i]);
    for (int i = 1; i < kBatch; i += 2) tav_Heap2_free(&gEnv, p[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  if (state.thread_index() == 0 && tav_destruct_Environment(&gEnv) != 0) state.SkipWithError("blocks left in use");
}

void BM_SystemHeap(benchmark::State& state) {
  const std::vector<uint32_t> sizes = mixedSizes(17u + static_cast<unsigned>(state.thread_index()));
  void* p[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) p[i] = std::malloc(sizes[i]);
    benchmark::DoNotOptimize(p);
    for (int i = 0; i < kBatch; i += 2) std::free(p[i]);
    for (int i = 1; i < kBatch; i += 2) std::free(p[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

}  // namespace

BENCHMARK(BM_Arena)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SystemHeap)->Threads(1)->Threads(8)->UseRealTime();
