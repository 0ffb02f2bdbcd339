// Internal area walk of the reduction kernels: destination pixel x covers
// [x 4096, (x + 1) 4096), source column c covers [c rX + oX, (c + 1) rX + oX)
// (Q12), and every source sample is weighted by its exact overlap, the
// horizontal overlap times the vertical one, so that a covered pixel collects
// weights summing to 2^24. Positions past the source's last column or row
// reuse that column or row.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tav_qjx_reduce {

// Start of a walk along one axis: first source index and the part of it that
// falls inside the first destination pixel.
struct Start {
  int32_t index, cover;
};

inline Start startOf(int32_t p, int32_t ratio, int32_t offset) {
  const int32_t num = int32_t(uint32_t(p) << 12) - offset;
  const int32_t i = num / ratio;
  return {i, (i + 1) * ratio + offset - int32_t(uint32_t(p) << 12)};
}

// Adds one source row with vertical weight v to the accumulators of count
// destination units (ch words each). add(acc, index, weight) adds the sample
// at (clamped) index; the walk starts at index `first` covering `cover`.
template <int ch, class Add>
void walkRow(uint32_t *acc, int32_t count, Start s, int32_t ratio, int32_t last, uint32_t v, Add add) {
  int32_t g = s.index, h = s.cover;
  auto at = [last](int32_t i) { return i < 0 ? 0 : (i < last ? i : last); };
  for (int32_t p = 0; p < count; p++, acc += ch) {
    int32_t W = 4096;
    do {
      add(acc, at(g), uint32_t(h) * v);
      g++;
      W -= h;
      h = ratio;
    } while (ratio < W);
    add(acc, at(g), uint32_t(W) * v);
    h = ratio - W;
    if (h == 0) {
      g++;
      h = ratio;
    }
  }
}

// Runs the vertical walk of destination row y: row(r, v) is called for every
// source row r (clamped to lastRow) under the row, with its weight v.
template <class Row>
void walkRows(int32_t y, int32_t ratioY, int32_t offsetY, int32_t lastRow, Row row) {
  const Start s = startOf(y, ratioY, offsetY);
  int32_t r = std::clamp(s.index, 0, lastRow), v = s.cover, R = 4096;
  while (R > 0) {
    v = std::min(v, R);
    row(r, uint32_t(v));
    R -= v;
    v = ratioY;
    r = std::min(r + 1, lastRow);
  }
}

}  // namespace tav_qjx_reduce
