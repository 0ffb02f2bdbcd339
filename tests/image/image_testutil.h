// Shared helpers of the image tests: an arena, images in caller memory with
// random canary bytes around and between their rows, and the colour formulas
// written out independently of the library.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/tav_image.h"

namespace timg {

// One arena for owned images, shared by a test program.
tav_Environment* arena();

// Bytes per row and rows of each plane of format f at w x h, by the layout
// rules of the formats (written here independently of the library).
struct Planes {
  int count = 1;
  int64_t rowBytes[3] = {0, 0, 0};
  int64_t rows[3] = {0, 0, 0};
};
Planes planesOf(uint32_t f, int w, int h);

// An image over caller memory: every plane row is `pad` bytes longer than it
// needs, planes are separated by guard bytes, and the whole block (pixels,
// padding, guards) is filled with seeded random bytes. Tests compute the
// expected block from a copy of `mem` and compare all of it, so a write
// outside the intended bytes shows as a mismatch.
struct Canvas {
  Canvas(uint32_t format, int w, int h, uint32_t seed, int pad = 3);
  Canvas(const Canvas&) = delete;
  uint8_t* at(std::vector<uint8_t>& m, int plane, int64_t byteX, int64_t y) const {
    return &m[off[plane] + y * pitch[plane] + byteX];
  }
  uint8_t at(int plane, int64_t byteX, int64_t y) const { return mem[off[plane] + y * pitch[plane] + byteX]; }
  std::vector<uint8_t> mem;
  size_t off[3] = {0, 0, 0};
  int64_t pitch[3] = {0, 0, 0};
  Planes pl;
  tav_Image img{};
};

// Owned destinations: fills the bytes of the image's arena block behind its
// `used` bytes with a pattern, and tells whether they are still intact.
void fillSlack(const tav_Image& im, size_t used);
bool slackIntact(const tav_Image& im, size_t used);

// "" when equal, else where the first difference lies.
std::string firstDiff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want);

inline int clamp8(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// Full-range BT.601 in Q15 with arithmetic shifts.
inline int refY(int r, int g, int b) { return clamp8((9798 * r + 19235 * g + 3735 * b) >> 15); }
inline int refU1(int r, int g, int b) { return clamp8(((-5538 * r - 10846 * g + 16384 * b) >> 15) + 128); }
inline int refV1(int r, int g, int b) { return clamp8(((16384 * r - 13730 * g - 2654 * b) >> 15) + 128); }
inline int refU2(int r, int g, int b) { return clamp8(((-5538 * r - 10846 * g + 16384 * b) >> 16) + 128); }
inline int refV2(int r, int g, int b) { return clamp8(((16384 * r - 13730 * g - 2654 * b) >> 16) + 128); }
inline void refRgb(int y, int u, int v, int* r, int* g, int* b) {
  u -= 128, v -= 128;
  *r = clamp8(y + ((45941 * v) >> 15));
  *g = clamp8(y - ((23396 * v + 11272 * u) >> 15));
  *b = clamp8(y + ((58065 * u) >> 15));
}

// B, G, R, A byte positions of the four-byte formats 3..14, from their names.
void fourBytePositions(uint32_t f, int* b, int* g, int* r, int* a);

}  // namespace timg
