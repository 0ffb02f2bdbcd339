// Soft gyro feature data from untrusted bytes: loading must refuse what does
// not fit, and whatever it accepts must track a frame and dump again without
// reading or writing outside its buffers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "softgyro/tav_softgyro.h"

namespace {

constexpr int32_t kW = 96, kH = 72;

struct Setup {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(16u << 20);
  tav_Environment env;
  std::vector<uint8_t> pixels = std::vector<uint8_t>((size_t)kW * kH);
  tav_Image frame;
  Setup() {
    tav_construct_Environment(&env, buffer.data(), (uint32_t)buffer.size());
    uint32_t h = 1;
    for (size_t i = 0; i < pixels.size(); ++i) {
      h = h * 1664525u + 1013904223u;
      pixels[i] = (uint8_t)(((i % kW) * 7 + (i / kW) * 3 + (h >> 27)) & 255);
    }
    tav_construct_Image(&frame, &env);
    tav_Image_init(&frame, kW, kH, pixels.data(), TAV_FMT_UINT8);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup s;
  if (size > (1u << 20)) return 0;
  // The first byte picks the block kind the reader is configured with.
  const int32_t kind = size ? data[0] % 5 : 4;
  tav_SoftGyro sg;
  tav_construct_SoftGyro(&sg, &s.env);
  sg.blockKind = kind;
  sg.modelType = 4;
  sg.fitKind = 3;
  if (tav_SoftGyro_init(&sg, kW, kH) == 0 && size > 0) {
    std::vector<uint8_t> in(data + 1, data + size);
    if (tav_SoftGyro_loadFeatData(&sg, in.data(), (uint32_t)in.size()) == 0) {
      tav_SoftGyro_addImage(&sg, &s.frame);
      tav_Mvec8Real m;
      tav_SoftGyro_outputMvecReal(&sg, &m);
      uint32_t n = 0;
      if (tav_SoftGyro_getFeatDataSize(&sg, &n, 1) == 0 && n < (8u << 20)) {
        std::vector<uint8_t> out(n);
        tav_SoftGyro_dumpFeatData(&sg, out.data(), 1);
      }
    }
  }
  tav_destruct_SoftGyro(&sg);
  return 0;
}
