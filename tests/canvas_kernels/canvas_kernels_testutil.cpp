#include "canvas_kernels/canvas_kernels_testutil.h"

namespace tck {

tav_Environment* arena() {
  static std::vector<uint8_t> buf(32u << 20);
  static tav_Environment env;
  static bool made = (tav_construct_Environment(&env, buf.data(), (uint32_t)buf.size()), true);
  (void)made;
  return &env;
}

Planes::Planes(int count, const int rowBytes[3], const int rowsIn[3], std::mt19937& rng, int pad, int guard) {
  size_t at = (size_t)guard;
  for (int p = 0; p < count; p++) {
    pitch[p] = rowBytes[p] + pad;
    rows[p] = rowsIn[p];
    off[p] = at;
    at += (size_t)pitch[p] * (size_t)rows[p] + (size_t)guard;
  }
  mem.resize(at);
  for (auto& b : mem) b = (uint8_t)rng();
}

std::string firstDiff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got.size() != want.size()) return "sizes differ";
  for (size_t i = 0; i < got.size(); i++)
    if (got[i] != want[i])
      return "byte " + std::to_string(i) + ": got " + std::to_string(got[i]) + " want " + std::to_string(want[i]);
  return "";
}

}  // namespace tck
