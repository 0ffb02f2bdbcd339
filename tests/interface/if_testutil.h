// Shared pieces of the panorama interface tests: a parameter record with the
// usual capture fields, and a context built in a work buffer of exactly the
// size that getBufferSize asks for.
#pragma once
#include <cstdint>
#include <vector>

#include "interface/tav_if_velti_scope.h"

namespace if_test {

inline tavrel_VeltiScopeInitParam captureParam(int32_t w = 640, int32_t h = 480,
                                               const char* format = "YUV420_SEMIPLANAR") {
  tavrel_VeltiScopeInitParam p{};
  p.version = 0;
  p.mode = 0;
  p.render_mode = 0;
  p.format = format;
  p.input_width = w;
  p.input_height = h;
  p.input_angle_of_view_degree = 60.0;
  p.still_angle_of_view_degree = 60.0;
  return p;
}

struct Context {
  std::vector<uint8_t> buffer;
  tavrel_VeltiScope* ctx = nullptr;
  uint32_t status = 0;
  explicit Context(const tavrel_VeltiScopeInitParam& p) {
    const uint32_t size = tavrel_VeltiScope_getBufferSize(&p);
    buffer.resize(size);
    status = tavrel_VeltiScope_initialize(&ctx, buffer.data(), (int32_t)size, &p);
  }
  ~Context() {
    if (ctx) tavrel_VeltiScope_finalize(&ctx);
  }
  tavrel_VeltiScopeHandle h() { return &ctx; }
};

}  // namespace if_test
