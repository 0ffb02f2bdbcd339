/*
 * Supplies the canvas kernel tests with memory and random input. Planes places image planes in one
 * random block with guard bytes between them, and firstDiff compares two whole blocks, so a stray
 * write into a guard shows up like a wrong pixel. The random helpers draw from the generator the
 * caller passes, so the order of calls decides which case a seed gives.
 */
#include "canvas_kernels/canvas_kernels_testutil.h"

namespace tck {

tav_Environment* arena() {
  static std::vector<uint8_t> buf(32u << 20);
  static tav_Environment env;
  // A static initialiser runs once, so the environment is built over the buffer on the first call
  // and shared by later ones.
  static bool made = (tav_construct_Environment(&env, buf.data(), (uint32_t)buf.size()), true);
  (void)made;
  return &env;
}

Planes::Planes(int count, const int rowBytes[3], const int rowsIn[3], std::mt19937& rng, int pad, int guard) {
  // With guard 24, pad 3 and a plane of 16 rows of 16 bytes, the pitch is 19, the plane fills
  // bytes 24 to 327 and the next one starts at 352.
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

int32_t q15(std::mt19937& rng, double lo, double hi) {
  return (int32_t)std::uniform_int_distribution<int64_t>((int64_t)(lo * 32768), (int64_t)(hi * 32768))(rng);
}

int randomSide(std::mt19937& rng, bool clipped) {
  static const int kSides[] = {8, 8, 16, 16, 16, 32, 64};
  // Side 64 is the last entry, so an upper index of 5 excludes it.
  return kSides[std::uniform_int_distribution<int>(0, clipped ? 5 : 6)(rng)];
}

void randomDrawing(tav_Panorama4ImageCellRenderInfo& ri, int valid[4], std::vector<uint8_t>& cov, int& covered, int n,
                   int W, int H, bool clipped, std::mt19937& rng) {
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  if (clipped) {
    ri.srcRect[0] = uni(0, W / 3);
    ri.srcRect[1] = uni(0, H / 3);
    ri.srcRect[2] = uni(ri.srcRect[0] + 2, W);
    ri.srcRect[3] = uni(ri.srcRect[1] + 2, H);
    for (int c = 0; c < 4; c++) {
      ri.corners[2 * c] = q15(rng, -12, W + 12);
      ri.corners[2 * c + 1] = q15(rng, -12, H + 12);
    }
    if (uni(0, 19) == 0)  // any 32-bit corners: positions wrap around
      for (int32_t& c : ri.corners) c = (int32_t)rng();
  } else {
    // The left and top edges are not set here; they keep the caller's values.
    ri.srcRect[2] = W;
    ri.srcRect[3] = H;
    // Every sampled neighbourhood inside the frame.
    for (int c = 0; c < 4; c++) {
      ri.corners[2 * c] = q15(rng, 1, W - 4);
      ri.corners[2 * c + 1] = q15(rng, 1, H - 4);
    }
  }
  switch (uni(0, 5)) {
    case 0: for (int32_t& w : ri.weights) w = 64; break;
    case 1: for (int32_t& w : ri.weights) w = uni(-5, 70); break;
    case 2: for (int32_t& w : ri.weights) w = (int32_t)rng() >> uni(0, 20); break;  // shifts wrap
    default: for (int32_t& w : ri.weights) w = uni(-60, 130);
  }
  if (uni(0, 3) == 0) {
    valid[0] = valid[1] = 0;
    valid[2] = valid[3] = n;
  } else {
    valid[0] = uni(0, n - 1);
    valid[1] = uni(0, n - 1);
    valid[2] = uni(valid[0] + 1, n);
    valid[3] = uni(valid[1] + 1, n);
  }
  // Together with the draw above, at least half of the drawings use the whole cell.
  if (uni(0, 2) == 0) {
    valid[0] = valid[1] = 0;
    valid[2] = valid[3] = n;
  }
  cov.assign((size_t)n * n + 16, 0);
  const int covMode = uni(0, 3);
  for (size_t i = 0; i < cov.size(); i++)
    cov[i] = i >= (size_t)n * n ? (uint8_t)rng() : covMode == 0 ? 0 : covMode == 1 ? 1 : (uint8_t)(rng() % 3 == 0);
  // The count is drawn independently of the coverage bytes and need not match them.
  covered = uni(0, n * n);
}

}  // namespace tck
