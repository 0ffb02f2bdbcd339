// Whole-picture encode to memory, one thread: this encoder against
// libjpeg-turbo (fast integer forward DCT, standard Huffman tables) on the
// decode benchmark's photographs, from RGB888 and from NV21. The quality of
// this engine is on its own scale (1..256); Tav runs at the quality whose
// tables have the scale of libjpeg-turbo's (75 -> 192, 95 -> 243). libjpeg-turbo
// takes NV21 as raw 4:2:0 planes (the chroma split out of the interleaved
// pairs inside the timed loop), so the NV21 pair runs at 4:2:0 only. The
// "items" counter is input pixels.
//
// Arguments: megapixels (8 or 24), quality (75 or 95), sampling (420 or 444),
// input (0 RGB888, 1 NV21).
#include <benchmark/benchmark.h>

#include "jpeg_encode_photo.h"

namespace {

using encbench::photo;

void Tav(benchmark::State &state) {
  const encbench::Picture &p = photo(int(state.range(0)));
  encbench::TavEncoder enc(p, state.range(3) != 0, int(state.range(2)), int(state.range(1)));
  uint32_t bytes = 0;
  for (auto _ : state) {
    bytes = enc.encode();
    benchmark::DoNotOptimize(enc.memory[bytes - 1]);
  }
  state.counters["bytes"] = double(bytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * p.w * p.h);
}

void Turbo(benchmark::State &state) {
  const encbench::Picture &p = photo(int(state.range(0)));
  unsigned long bytes = 0;
  for (auto _ : state) {
    bytes = encbench::turboEncode(p, state.range(3) != 0, state.range(2) == 420, int(state.range(1)));
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = double(bytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * p.w * p.h);
}

void Args(benchmark::internal::Benchmark *b) {
  for (int mp : {8, 24})
    for (int q : {75, 95})
      for (int s : {420, 444})
        for (int nv21 : {0, 1}) b->Args({mp, q, s, nv21});
  b->ArgNames({"mp", "q", "sampling", "nv21"})->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

void TurboArgs(benchmark::internal::Benchmark *b) {
  for (int mp : {8, 24})
    for (int q : {75, 95})
      for (int s : {420, 444})
        for (int nv21 : {0, 1})
          if (!(nv21 && s == 444)) b->Args({mp, q, s, nv21});
  b->ArgNames({"mp", "q", "sampling", "nv21"})->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

BENCHMARK(Tav)->Apply(Args);
BENCHMARK(Turbo)->Apply(TurboArgs);

}  // namespace
