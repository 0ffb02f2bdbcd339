// Runs motion engine version 1 over the first n of 64 rendered frames (the
// benchmark sweep, 1.5 degrees a frame); the frames are rendered whatever n
// is, so the difference of two counts is the engine's work on the frames
// between them. Usage: engine_frames N (N <= 64).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../engine_scene.h"
#include "velti_scope/engine/tav_panorama4_engine.h"
#include "velti_scope/engine/v1/tav_panorama4_engine_v1.h"

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 64;
  std::vector<std::vector<uint8_t>> frames = engine_scene::sweep(64, 1.5 * M_PI / 180.0);
  std::vector<uint8_t> buffer(96u << 20);
  tav_Environment env;
  tav_construct_Environment(&env, buffer.data(), (uint32_t)buffer.size());
  tav_Panorama4Engine engine;
  tav_construct_Panorama4Engine(&engine, &env);
  engine.param.motionlessThreshold = 1e9;
  tav_Panorama4Engine_init(&engine, engine_scene::kW, engine_scene::kH, 1, engine_scene::kAov);
  uint32_t status = 0, failures = 0;
  for (int i = 0; i < n && i < 64; ++i) {
    tav_Image img;
    tav_construct_Image(&img, &env);
    uint8_t* planes[2] = {frames[i].data(), frames[i].data() + (size_t)engine_scene::kW * engine_scene::kH};
    tav_Image_init(&img, engine_scene::kW, engine_scene::kH, planes, TAV_FMT_YUV420_SEMIPLANAR);
    status |= tav_Panorama4Engine_detectMotion(&engine, &img);
    failures += (engine.param.engineStatus & TAV_P4V1_STATUS_TRACK_FAILED) ? 1 : 0;
  }
  std::printf("frames %d, keyframes %d, tracking failures %u, status %08x\n", n,
              tav_Panorama4EngineV1_keyframeCount(static_cast<tav_Panorama4EngineV1*>(engine.impl)), failures, status);
  tav_destruct_Panorama4Engine(&engine);
  return 0;
}
