// Motion engines: cost per 640x480 frame on the caller's thread, along a
// yaw sweep of 1.5 degrees a frame. Version 1 tracks against the keyframe,
// switches and makes keyframes, searches loop closures and, with a grid,
// updates the targets and decides shots; worker tasks it queues are
// counted but not run (they belong to the owner's worker thread). Version
// 2 takes the motion from sensor matrices given with every frame, tracks
// against its base image, keeps the grid and copies every keyframe to its
// background engine, whose own worker thread matches keyframes meanwhile.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine_scene.h"
#include "velti_scope/engine/tav_panorama4_engine.h"
#include "velti_scope/engine/v1/tav_panorama4_engine_v1.h"

namespace {

using engine_scene::kAov;
using engine_scene::kH;
using engine_scene::kW;

constexpr int kFrames = 48;

const std::vector<std::vector<uint8_t>>& frames() {
  static const std::vector<std::vector<uint8_t>> f = engine_scene::sweep(kFrames, 1.5 * M_PI / 180.0);
  return f;
}

struct Fixture {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(96u << 20);
  tav_Environment env;
  tav_LinkedBlockingQueue tasks;
  tav_Panorama4Engine engine;
  std::vector<std::vector<uint8_t>> copies = frames();
  std::vector<tav_Image> images;
  int32_t gridKind;
  uint32_t version;
  int64_t queued = 0;
  Fixture(int32_t grid, uint32_t v) : gridKind(grid), version(v) {
    tav_construct_Environment(&env, buffer.data(), (uint32_t)buffer.size());
    tav_construct_LinkedBlockingQueue(&tasks, &env);
    tav_LinkedBlockingQueue_init(&tasks, 100);
    tav_construct_Panorama4Engine(&engine, &env);
    for (auto& f : copies) {
      tav_Image img;
      tav_construct_Image(&img, &env);
      uint8_t* planes[2] = {f.data(), f.data() + (size_t)kW * kH};
      tav_Image_init(&img, kW, kH, planes, TAV_FMT_YUV420_SEMIPLANAR);
      images.push_back(img);
    }
    restart();
  }
  void restart() {
    drop();
    engine.param.gridKind = gridKind;
    engine.param.taskQueue = &tasks;
    engine.param.motionlessThreshold = 1e9;
    engine.param.movingThreshold = 1e9;
    tav_Panorama4Engine_init(&engine, kW, kH, version, kAov);
  }
  // Sensor matrices of slots 0 and 1 for frame i of the sweep: a device
  // held upright turned by the frame's yaw (F^T Ry(yaw)^T).
  void giveSensor(int i) {
    const double a = i * 1.5 * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double m[9] = {c, s, 0, 0, 0, 1, -s, c, 0};
    for (int32_t slot : {0, 1}) tav_Panorama4Engine_setSensorRotationMatrix(&engine, m, slot);
  }
  void drop() {
    while (void* m = tav_LinkedBlockingQueue_poll(&tasks)) {
      tav_Panorama4MTTask_release(static_cast<tav_Panorama4MTTask*>(m));
      ++queued;
    }
  }
  ~Fixture() {
    drop();
    tav_destruct_Panorama4Engine(&engine);
    tav_destruct_LinkedBlockingQueue(&tasks);
  }
};

void BM_EngineFrame(benchmark::State& state) {
  Fixture fx((int32_t)state.range(1), (uint32_t)state.range(0));
  int i = 0;
  uint32_t status = 0;
  for (auto _ : state) {
    if (i == kFrames) {
      state.PauseTiming();
      fx.restart();
      i = 0;
      state.ResumeTiming();
    }
    if (fx.version == 2) fx.giveSensor(i);
    status |= tav_Panorama4Engine_detectMotion(&fx.engine, &fx.images[i++]);
    if (fx.version == 1 && (fx.engine.param.engineStatus & TAV_P4V1_STATUS_TRACK_FAILED))
      state.SkipWithError("tracking failed");
  }
  if (status & 0x80000000u) state.SkipWithError("detection failed");
  fx.drop();
  state.counters["tasks/frame"] = benchmark::Counter((double)fx.queued / (double)state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineFrame)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->ArgNames({"version", "grid"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
