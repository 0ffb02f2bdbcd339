/*
 * Blurs with two one-dimensional passes over the same row filter. Both passes write input row y as
 * output column y, so the second one restores the original orientation. Rows with a radius from 0
 * to 8 use loops whose tap count is fixed at compile time, and other radii use a general loop that
 * forms the same sums.
 */
#include "softgyro/tav_float_blur.h"

namespace {

// One row of n samples filtered into out[k * stride] (k = 0..n-1).
template <int R>
void filterRowFixed(const float* row, int32_t n, float* out, int32_t stride, const float* t) {
  auto at = [&](int32_t k) { return row[k < 0 ? 0 : (k >= n ? n - 1 : k)]; };
  int32_t k = 0;
  // For n = 10 and R = 2 the interior is k = 2..7. When n <= 2 * R it is empty, and the edge
  // loops, whose at() clamps on both sides, cover the row.
  const int32_t innerEnd = n - R;
  // Left edge, clamped samples.
  for (; k < n && k < R; ++k) {
    float acc = t[0] * row[k];
    for (int32_t i = 1; i <= R; ++i) acc += t[i] * (at(k + i) + at(k - i));
    out[(int64_t)k * stride] = acc;
  }
  // Interior: no clamping needed.
  for (; k < innerEnd; ++k) {
    const float* p = row + k;
    float acc = t[0] * p[0];
    for (int32_t i = 1; i <= R; ++i) acc += t[i] * (p[i] + p[-i]);
    out[(int64_t)k * stride] = acc;
  }
  // Right edge.
  for (; k < n; ++k) {
    float acc = t[0] * row[k];
    for (int32_t i = 1; i <= R; ++i) acc += t[i] * (at(k + i) + at(k - i));
    out[(int64_t)k * stride] = acc;
  }
}

void filterRowGeneral(const float* row, int32_t n, float* out, int32_t stride, const float* t, int32_t r) {
  for (int32_t k = 0; k < n; ++k) {
    float acc = t[0] * row[k];
    for (int32_t i = 1; i <= r; ++i) {
      int32_t a = k + i, b = k - i;
      if (a >= n) a = n - 1;
      if (b < 0) b = 0;
      acc += t[i] * (row[a] + row[b]);
    }
    out[(int64_t)k * stride] = acc;
  }
}

typedef void (*RowFn)(const float*, int32_t, float*, int32_t, const float*);

void filterRow(const float* row, int32_t n, float* out, int32_t stride, const float* t, int32_t r) {
  static const RowFn fixed[9] = {filterRowFixed<0>, filterRowFixed<1>, filterRowFixed<2>,
                                 filterRowFixed<3>, filterRowFixed<4>, filterRowFixed<5>,
                                 filterRowFixed<6>, filterRowFixed<7>, filterRowFixed<8>};
  if (r >= 0 && r <= 8)
    fixed[r](row, n, out, stride, t);
  else
    filterRowGeneral(row, n, out, stride, t, r);
}

}  // namespace

extern "C" {

void tav_FloatBlur_separable(float* dst, const float* src, float* tmp, int32_t w, int32_t h, const float* taps,
                             int32_t radius) {
  if (w <= 0 || h <= 0) return;
  // Sample x of row y lands at tmp[x * h + y], so tmp must not overlap src or dst.
  for (int32_t y = 0; y < h; ++y) filterRow(src + (int64_t)y * w, w, tmp + y, h, taps, radius);
  for (int32_t x = 0; x < w; ++x) filterRow(tmp + (int64_t)x * h, h, dst + x, w, taps, radius);
}

// The kept taps are not rescaled. With taps {0.4, 0.2, 0.1, 0, 0.05} and limit 0.01 the result is
// 2, and the 0.05 is cleared as well.
int32_t tav_FloatBlur_cutKernel(float* taps, int32_t half, float limit) {
  int32_t r = 0;
  while (r + 1 <= half && taps[r + 1] > limit) ++r;
  for (int32_t i = r + 1; i <= half; ++i) taps[i] = 0.0f;
  return r;
}

}  // extern "C"
