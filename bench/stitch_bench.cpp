// Stitching a 640x480 YUV 4:2:0 frame into the cylindrical preview canvas
// (render infos built and rendered at once), frames per second; the preview
// drawing: copying the canvas into a preview at step 2, the live-frame
// overlay and the frame outline. The frames show a value-noise scene.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_scene.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/stitch/tav_panorama4_stitcher.h"

namespace {

constexpr int32_t kW = 640, kH = 480;
constexpr uint32_t kFormat = 26;

struct Setup {
  explicit Setup(uint32_t alphaMode = 0)
      : buffer(96u << 20), pixels((size_t)kW * kH * 3 / 2), previewPixels((size_t)kW * kH * 3 / 2, 0) {
    tav_construct_Environment(&env, buffer.data(), (uint32_t)buffer.size());
    tav_construct_Panorama4Image(&canvas, &env);
    tav_Panorama4Image_init(&canvas, 32, kFormat, 0);
    tav_construct_Panorama4Stitcher(&st, &env);
    tav_Panorama4Stitcher_init(&st, 5, &canvas, kW, kH, TAV_STITCH_QUEUE_RENDER, alphaMode, 0, 60.0);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) pixels[(size_t)y * kW + x] = (uint8_t)bench_scene::scene(x, y, 24.0, 5.0);
    for (size_t i = (size_t)kW * kH; i < pixels.size(); ++i) pixels[i] = (uint8_t)(96 + i % 64);
    uint8_t* planes[2] = {pixels.data(), pixels.data() + kW * kH};
    tav_construct_Image(&frame, &env);
    tav_Image_init(&frame, kW, kH, planes, kFormat);
    uint8_t* pp[2] = {previewPixels.data(), previewPixels.data() + kW * kH};
    tav_construct_Image(&preview, &env);
    tav_Image_init(&preview, kW, kH, pp, kFormat);
  }
  ~Setup() {
    tav_destruct_Panorama4Stitcher(&st);
    tav_destruct_Panorama4Image(&canvas);
  }
  tav_Mvec8Real yaw(double radians) {
    tav_Mvec8Real m;
    tav_Mvec8Real_setRotationAngle(&m, kW, kH, 0, radians, 0.05, 0, 60.0);
    return m;
  }
  std::vector<uint8_t> buffer, pixels, previewPixels;
  tav_Environment env;
  tav_Panorama4Image canvas;
  tav_Panorama4Stitcher st;
  tav_Image frame, preview;
};

// Alpha mode 4 (the newest frame wins): every frame is drawn over the whole
// area it covers, so each iteration renders a full frame.
void BM_StitchFrame(benchmark::State& state) {
  Setup s(4);
  int k = 0;
  for (auto _ : state) {
    const tav_Mvec8Real m = s.yaw(0.02 * (k++ % 50));  // frames panning over the canvas
    benchmark::DoNotOptimize(tav_Panorama4Stitcher_stitch(&s.st, &s.frame, &m, 1));
  }
  state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StitchFrame)->Unit(benchmark::kMillisecond);

void BM_PreviewCopy(benchmark::State& state) {
  Setup s;
  for (int k = 0; k < 20; ++k) {
    const tav_Mvec8Real m = s.yaw(0.05 * k);
    tav_Panorama4Stitcher_stitch(&s.st, &s.frame, &m, 1);
  }
  const int32_t origin[2] = {-640, -320};
  for (auto _ : state)
    benchmark::DoNotOptimize(tav_Panorama4Stitcher_getImage(&s.st, &s.preview, nullptr, origin, 2, nullptr, nullptr));
}
BENCHMARK(BM_PreviewCopy)->Unit(benchmark::kMillisecond);

void BM_PreviewOverlayAndOutline(benchmark::State& state) {
  Setup s;
  const tav_Mvec8Real m = s.yaw(0.3);
  const int32_t origin[2] = {-640, -320};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tav_Panorama4Stitcher_drawImage(&s.st, &s.preview, origin, &s.frame, &m, 128, 2, nullptr, 1, nullptr, nullptr));
    benchmark::DoNotOptimize(tav_Panorama4Stitcher_drawFrame(&s.st, &s.preview, origin, &m, 2, 0, 0, nullptr));
  }
}
BENCHMARK(BM_PreviewOverlayAndOutline)->Unit(benchmark::kMillisecond);

}  // namespace
