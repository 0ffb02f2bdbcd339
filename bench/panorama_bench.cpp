// The panorama object with 640 x 480 frames on a stand-in engine that sweeps
// the camera 1.5 degrees per frame and asks for a shot every fourth frame:
// the caller's cost of addImage while the worker stitches, and the worker's
// cost of one stitch task run on the calling thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "velti_scope/tav_panorama4.h"

namespace {

constexpr int32_t kW = 640, kH = 480;
constexpr uint32_t kFormat = 26;  // YUV 4:2:0 semi-planar
constexpr double kAov = 65.0;

struct Sweep {
  tav_Panorama4EngineParam* param;
  int64_t frame;
  tav_Mvec8Real now;
};

uint32_t swInit(void* impl, tav_Panorama4EngineParam* p) {
  auto* e = static_cast<Sweep*>(impl);
  e->param = p;
  e->frame = 0;
  tav_Mvec8Real_setIdentity(&e->now);
  return 0;
}
uint32_t swDetect(void* impl, const tav_Image*) {
  auto* e = static_cast<Sweep*>(impl);
  const double yaw = (double)(e->frame % 240) * 0.026179938779914945;
  tav_Mvec8Real_setRotationAngle(&e->now, kW, kH, 0, yaw, 0, 0, kAov);
  e->param->decision = e->frame % 4 == 0 ? 2 : 1;
  ++e->frame;
  return 0;
}
uint32_t swOutput(void* impl, tav_Mvec8Real* out) {
  *out = static_cast<Sweep*>(impl)->now;
  return 0;
}
uint32_t swId(void* impl, tav_Panorama4MotionId* id) {
  id->keyframe = 0;
  id->motion = static_cast<Sweep*>(impl)->now;
  return 0;
}
uint32_t swMotion(void*, tav_Mvec8Real* out, const tav_Panorama4MotionId* id) {
  *out = id->motion;
  return 0;
}
uint32_t swConstruct(void*, tav_Environment*) { return 0; }
const tav_Panorama4EngineOps kOps = {nullptr, nullptr, swInit, swDetect, swOutput, swId, swMotion};
const tav_Panorama4EngineVersion kSweep = {sizeof(Sweep), swConstruct, &kOps};

}  // namespace

// The benchmark links this in place of the library's choice of engine:
// version 2 is the scripted sweep.
const tav_Panorama4EngineVersion* tav_Panorama4Engine_findVersion(uint32_t version) {
  return version == 2 ? &kSweep : nullptr;
}

namespace {

struct Capture {
  Capture() : arena(256u << 20), pixels((size_t)kW * kH * 3 / 2) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)(i * 2654435761u >> 24);
    tav_construct_Environment(&env, arena.data(), (uint32_t)arena.size());
    tav_construct_Panorama4(&obj, &env);
    uint8_t* planes[2] = {pixels.data(), pixels.data() + kW * kH};
    tav_construct_Image(&frame, &env);
    tav_Image_init(&frame, kW, kH, planes, kFormat);
  }
  ~Capture() {
    tav_destruct_Panorama4(&obj);
    tav_destruct_Environment(&env);
  }
  void start() { tav_Panorama4_init(&obj, kW, kH, kFormat, 2, kAov); }
  std::vector<uint8_t> arena, pixels;
  tav_Environment env;
  tav_Panorama4 obj;
  tav_Image frame;
};

// Caller's thread: addImage with the worker stitching behind it. A new
// capture every 240 frames keeps the canvas to one turn.
void BM_AddImageCaller(benchmark::State& state) {
  Capture c;
  c.start();
  int64_t n = 0;
  for (auto _ : state) {
    int32_t id = 0;
    benchmark::DoNotOptimize(tav_Panorama4_addImage(&c.obj, &c.frame, &id));
    if (++n % 240 == 0) {
      state.PauseTiming();
      c.start();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddImageCaller)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Worker's cost per shot: one stitch task, handled on this thread, onto a
// canvas that already holds the shots before it.
void BM_WorkerStitch(benchmark::State& state) {
  Capture c;
  c.start();
  tav_Panorama4MT_stop(c.obj.worker);
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (n % 60 == 0) {
      c.start();
      tav_Panorama4MT_stop(c.obj.worker);
    }
    tav_Mvec8Real m;
    tav_Mvec8Real_setRotationAngle(&m, kW, kH, 0, (double)(n % 60) * 0.1, 0, 0, kAov);
    tav_Panorama4MTTask* task = tav_Panorama4MTTask_create(&c.env);
    tav_Panorama4MTTask_initStitchTask(task, &c.obj.stitcher, &c.frame, &m);
    tav_Panorama4MTTask* result = nullptr;
    state.ResumeTiming();
    tav_Panorama4MT_handle(task, &result);
    tav_Panorama4Stitcher_stitchPartial(&c.obj.stitcher, -1);  // the deferred cells, drawn
    state.PauseTiming();
    tav_Panorama4MTTask_release(task);
    tav_Panorama4MTTask_release(result);
    ++n;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkerStitch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
