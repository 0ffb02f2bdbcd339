// Test JPEG streams made with the codec's own bit writer and Huffman coder:
// a baseline frame with one interleaved scan over random quantised
// coefficients, so that the decoder can be checked against the coefficients
// that went in, on every platform.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavtest {

struct TestFrame {
  int width = 32, height = 16;
  int components = 3;
  int h[3] = {2, 1, 1}, v[3] = {2, 1, 1};
  int ids[3] = {1, 2, 3};
  int restart = 0;        // MCUs per restart interval, 0 = none
  int fillBytes = 0;      // extra 0xFF bytes in front of every restart marker
  uint32_t seed = 1;
};

// Quantised coefficients per component, blocks in raster order over the
// MCU-padded block grid, 64 values each in block order (index 8u + v).
struct TestCoefficients {
  int blocksWide[3] = {}, blocksHigh[3] = {};
  std::vector<int16_t> blocks[3];
  const int16_t *block(int c, int bx, int by) const { return &blocks[c][(static_cast<size_t>(by) * blocksWide[c] + bx) * 64]; }
};

std::vector<uint8_t> makeBaselineJpeg(const TestFrame &frame, TestCoefficients *coefficients);

// Offset of the first byte after the first marker FF xx with that code; -1 if absent.
long findMarker(const std::vector<uint8_t> &jpeg, uint8_t code, size_t from = 0);

}  // namespace tavtest
