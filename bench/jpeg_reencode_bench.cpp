// Re-encode and decode-to-fit through the engine's exported calls, one
// thread, on pictures whose cost must follow their pixels or their data:
//  - Tall: a 512 x H picture (and 1 x 65535) re-encoded to half its size;
//    time per pixel stays flat as H grows. "items" counts input pixels.
//  - Declared: a 15 KB file whose frame header declares 65535 x 65535 (a
//    256 x 240 picture's data), decoded into a 300 x 200 fit and re-encoded
//    into 256 x 256: the work follows the data, not the declared frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "jpeg/interface/tav_qjx_engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Handle {
  tavrel_JpegEngineHandle h = nullptr;
  Handle() { tavrel_JpegEngine_initialize(&h, nullptr, 0, nullptr); }
  ~Handle() {
    tavrel_JpegEngine_stop(&h);
    tavrel_JpegEngine_finalize(&h);
  }
};

tav_qjx_Status runToEnd(tavrel_JpegEngineHandle *h) {
  tav_qjx_Status st = tavrel_JpegEngine_start(h);
  int32_t progress = 0;
  while (st == 0 || st == 1) {
    st = tavrel_JpegEngine_process(h, &progress);
    if (st == 0) break;
  }
  return st;
}

// A textured RGB888 picture encoded at 4:2:0 by the engine.
Bytes encodePicture(int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  uint32_t s = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      uint8_t *p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
      p[0] = uint8_t((x * 3 + y) ^ (s >> 27));
      p[1] = uint8_t((y * 5) + (s >> 28));
      p[2] = uint8_t((x + y * 2) >> 1);
    }
  Handle e;
  JpegEngineEncodeParam param{16, 16, 3, 200, 0};
  tavrel_JpegEngine_setFunction(&e.h, TAVREL_JPEG_ENGINE_FUNCTION_ENCODE);
  tavrel_JpegEngine_setImageFormat(&e.h, "RGB888");
  tavrel_JpegEngine_setEncodeParam(&e.h, &param);
  RawImage raw{uint32_t(w), uint32_t(h), rgb.data(), nullptr, nullptr};
  tavrel_JpegEngine_setInputImage(&e.h, &raw);
  Bytes out(size_t(w) * size_t(h) * 3 + (1 << 20));
  tavrel_JpegEngine_setOutputData(&e.h, out.data(), int32_t(out.size()));
  runToEnd(&e.h);
  int32_t size = 0;
  tavrel_JpegEngine_getOutputSize(&e.h, &size);
  out.resize(size_t(std::max(size, 0)));
  return out;
}

const Bytes &tall(int w, int h) {
  static std::map<std::pair<int, int>, Bytes> cache;
  auto it = cache.find({w, h});
  if (it == cache.end()) it = cache.emplace(std::make_pair(w, h), encodePicture(w, h)).first;
  return it->second;
}

// The frame header of a 256 x 240 picture's file set to 65535 x 65535.
const Bytes &declared() {
  static const Bytes j = [] {
    Bytes b = encodePicture(256, 240);
    for (size_t i = 2; i + 8 < b.size(); ++i)
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {
        b[i + 5] = b[i + 6] = b[i + 7] = b[i + 8] = 0xFF;
        break;
      }
    return b;
  }();
  return j;
}

tav_qjx_Status reencode(const Bytes &in, int32_t w, int32_t h, Bytes &out) {
  Handle e;
  tavrel_JpegEngine_setFunction(&e.h, TAVREL_JPEG_ENGINE_FUNCTION_REENCODE);
  const JpegEngineDecodeParam param{1, 0, 0, 0, 0, 0};
  tavrel_JpegEngine_setDecodeParam(&e.h, &param);
  tavrel_JpegEngine_setReencodeOutputSize(&e.h, w, h);
  tavrel_JpegEngine_setInputData(&e.h, in.data(), int32_t(in.size()));
  tavrel_JpegEngine_setOutputData(&e.h, out.data(), int32_t(out.size()));
  return runToEnd(&e.h);
}

void Tall(benchmark::State &state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const Bytes &in = tall(w, h);
  Bytes out(size_t(w) * size_t(h) + (1 << 20));
  for (auto _ : state) benchmark::DoNotOptimize(reencode(in, std::max(w / 2, 1), h / 2, out));
  state.counters["bytes"] = double(in.size());
  state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}
BENCHMARK(Tall)
    ->Args({512, 2048})
    ->Args({512, 4096})
    ->Args({512, 8192})
    ->Args({512, 16384})
    ->Args({16384, 512})
    ->Args({1, 65535})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

void DeclaredDecodeFit(benchmark::State &state) {
  const Bytes &in = declared();
  std::vector<uint8_t> pixels(300 * 200 * 3);
  for (auto _ : state) {
    Handle e;
    tavrel_JpegEngine_setFunction(&e.h, TAVREL_JPEG_ENGINE_FUNCTION_DECODE);
    tavrel_JpegEngine_setImageFormat(&e.h, "RGB888");
    const JpegEngineDecodeParam param{1, 0, 0, 0, 0, 0};
    tavrel_JpegEngine_setDecodeParam(&e.h, &param);
    tavrel_JpegEngine_setInputData(&e.h, in.data(), int32_t(in.size()));
    tav_qjx_Status st = tavrel_JpegEngine_start(&e.h);
    RawImage raw{300, 200, pixels.data(), nullptr, nullptr};
    tavrel_JpegEngine_setOutputImage(&e.h, &raw);
    int32_t progress = 0;
    while (st == 0 || st == 1) {
      st = tavrel_JpegEngine_process(&e.h, &progress);
      if (st == 0) break;
    }
    benchmark::DoNotOptimize(st);
  }
  state.counters["bytes"] = double(in.size());
}
BENCHMARK(DeclaredDecodeFit)->Unit(benchmark::kMillisecond)->MinTime(0.2);

void DeclaredReencode(benchmark::State &state) {
  const Bytes &in = declared();
  Bytes out(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(reencode(in, 256, 256, out));
  state.counters["bytes"] = double(in.size());
}
BENCHMARK(DeclaredReencode)->Unit(benchmark::kMillisecond)->MinTime(0.2);

}  // namespace
