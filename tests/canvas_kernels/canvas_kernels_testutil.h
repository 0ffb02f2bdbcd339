// Shared helpers of the canvas kernel tests: an arena, byte blocks with
// random guard bytes around every plane, and fixed-point helpers written from
// the kernels' formulas (independently of the library).
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "canvas_kernels/tav_panorama4_image_func.h"

namespace tck {

tav_Environment* arena();

// One block of random bytes holding up to three planes, each row `pad` bytes
// longer than it needs and each plane surrounded by `guard` random bytes.
struct Planes {
  Planes(int count, const int rowBytes[3], const int rows[3], std::mt19937& rng, int pad, int guard = 24);
  uint8_t* plane(int p) { return mem.data() + off[p]; }
  std::vector<uint8_t> mem;
  size_t off[3] = {0, 0, 0};
  int pitch[3] = {0, 0, 0};
  int rows[3] = {0, 0, 0};
};

// "" when equal, else the first differing index and both values.
std::string firstDiff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want);

// 32-bit wrap-around arithmetic of the kernels.
inline int32_t wrap(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }
inline int32_t asr(int32_t v, int s) { return v >> s; }

inline int lerp(int a, int b, int f) { return (a * (32768 - f) + b * f) >> 15; }
inline int bilinear(int tl, int tr, int bl, int br, int fx, int fy) {
  return ((32768 - fy) * lerp(tl, tr, fx) + fy * lerp(bl, br, fx)) >> 15;
}
inline int log2Side(int n) { return n == 8 ? 3 : n == 16 ? 4 : n == 32 ? 5 : 6; }

// A Q15 value uniform in [lo, hi].
int32_t q15(std::mt19937& rng, double lo, double hi);
// A cell side, 64 only for unclipped drawings.
int randomSide(std::mt19937& rng, bool clipped);
// A random drawing of a W x H frame into a cell of side n: source rectangle,
// corners (clipped: around the frame, sometimes any 32-bit values, so that
// positions wrap; unclipped: every sampled neighbourhood inside the frame),
// corner weights of every range, the valid rectangle, and n * n coverage
// bytes followed by 16 random guard bytes, with a covered count.
void randomDrawing(tav_Panorama4ImageCellRenderInfo& ri, int valid[4], std::vector<uint8_t>& cov, int& covered, int n,
                   int W, int H, bool clipped, std::mt19937& rng);

// How a clipped 4:2:0 kernel draws chroma for an inside pixel.
enum class Pick { None, Full, Vertical, Horizontal, Copy };
struct Rule {
  Pick pick;
  int dj, dr;     // offset of the anchoring sample from (A, B): next sample right, next row down
  int marks;      // scratch columns set: x only (1) or x and x + 1 (2)
  bool keepOwed;  // owed flag unchanged (else cleared)
};

inline Rule chromaRule(int x, int y, int ix, int iy, int X, int Y, bool owed, bool scratchSet) {
  const bool xe = x % 2 == 0, ye = y % 2 == 0;
  if (!xe && !owed) return {Pick::None, 0, 0, 0, false};
  if (ix == X && iy == Y) return {Pick::None, 0, 0, 0, true};
  if (ix == X) return xe && ye ? Rule{Pick::Vertical, 0, 0, 2, false} : Rule{Pick::None, 0, 0, 0, true};
  if (iy == Y) return xe && ye ? Rule{Pick::Horizontal, 0, 0, 2, false} : Rule{Pick::None, 0, 0, 0, true};
  if (xe && ye) return {Pick::Full, 0, 0, 2, false};
  if (xe) return scratchSet ? Rule{Pick::None, 0, 0, 0, true} : Rule{Pick::Horizontal, 0, 1, 1, false};
  if (ye) return {Pick::Vertical, 1, 0, 1, false};
  return scratchSet ? Rule{Pick::None, 0, 0, 0, true} : Rule{Pick::Copy, 1, 1, 1, false};
}

}  // namespace tck
