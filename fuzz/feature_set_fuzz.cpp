// Descriptor-matcher feature sets from untrusted bytes: loading must refuse
// counts that do not fit the blob or the set, and whatever it accepts must
// match, estimate and be written out again without reading or writing outside
// its buffers, whatever the values, codes and positions of the features.
#include <cstdint>
#include <cstring>
#include <vector>

#include "softgyro/tav_softgyro2.h"

namespace {

struct Setup {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(8u << 20);
  tav_Environment env;
  Setup() { tav_construct_Environment(&env, buffer.data(), (uint32_t)buffer.size()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup s;
  if (size < 1 || size > (1u << 20)) return 0;
  // The first byte picks the match flags and the consensus mode; the rest is
  // one blob loaded as both sets (B as well from its second half).
  const uint8_t mode = data[0];
  std::vector<uint8_t> in(data + 1, data + size);
  tav_SoftGyro2 sg;
  tav_construct_SoftGyro2(&sg, &s.env);
  sg.levels = 2;
  sg.maxFeatures = 24;
  sg.flags = mode & 15u;
  sg.consensusMode = (mode >> 4) & 1;
  sg.gateRadius = (mode & 0x20) ? 2000000000 : 40;
  if (tav_SoftGyro2_init(&sg, 160, 120) == 0) {
    const uint32_t a = tav_SoftGyro2_setData(&sg, in.data(), (uint32_t)in.size(), 1);
    const size_t half = in.size() / 2;
    const uint32_t b = tav_SoftGyro2_setData(&sg, in.data() + half, (uint32_t)(in.size() - half), 0);
    if (a == 0 || b == 0) {
      tav_Mvec8Real m;
      tav_Mvec8Real_setIdentity(&m);
      m.m[2] = (mode & 0x40) ? 1e12 : 3.0;
      if (mode & 0x80) tav_SoftGyro2_setInitialMvec(&sg, &m);
      tav_SoftGyro2_addImage(&sg, nullptr);
      tav_SoftGyro2_outputMvecReal(&sg, &m);
      uint32_t n = 0;
      tav_SoftGyro2_getDataSize(&sg, &n, 1);
      std::vector<uint8_t> out(n);
      tav_SoftGyro2_getData(&sg, out.data(), 1);
      if (a == 0 && (out.size() > in.size() || std::memcmp(out.data(), in.data(), out.size()) != 0)) __builtin_trap();
    }
  }
  tav_destruct_SoftGyro2(&sg);
  return 0;
}
