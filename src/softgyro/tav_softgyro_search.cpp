// Global shift search of the soft gyro: a whole-pixel shift of the coarsest
// level found by direct comparison, for motions too large for block tracking.
#include "softgyro/tav_softgyro.h"
#include "softgyro/tav_softgyro_block.h"
#include "softgyro/tav_softgyro_util.h"

namespace {

typedef unsigned __int128 u128;

// Overlap of a shift (dx, dy): base pixels u in [u0, u1), v in [v0, v1).
bool overlap(int32_t w, int32_t h, int32_t dx, int32_t dy, int32_t* u0, int32_t* u1, int32_t* v0, int32_t* v1) {
  *u0 = dx < 0 ? -dx : 0;
  *u1 = dx > 0 ? w - dx : w;
  *v0 = dy < 0 ? -dy : 0;
  *v1 = dy > 0 ? h - dy : h;
  return *u0 < *u1 && *v0 < *v1;
}

}  // namespace

extern "C" {

uint64_t tav_SoftGyro_meanAbsDiffUint8(const tav_Image* a, const tav_Image* b, int32_t dx, int32_t dy, int32_t u0,
                                       int32_t u1, int32_t v0, int32_t v1) {
  uint64_t sum = 0;
  for (int32_t v = v0; v < v1; ++v) {
    const uint8_t* ra = a->plane0 + (int64_t)v * a->pitch0;
    const uint8_t* rb = b->plane0 + (int64_t)(v + dy) * b->pitch0 + dx;
    uint32_t s = 0;
    for (int32_t u = u0; u < u1; ++u) {
      int32_t d = ra[u] - rb[u];
      s += (uint32_t)(d < 0 ? -d : d);
    }
    sum += s;
  }
  return sum;
}

uint64_t tav_SoftGyro_meanAbsDiffInt32(const tav_Image* a, const tav_Image* b, int32_t dx, int32_t dy, int32_t u0,
                                       int32_t u1, int32_t v0, int32_t v1) {
  uint64_t sum = 0;
  for (int32_t v = v0; v < v1; ++v) {
    const int32_t* ra = (const int32_t*)(a->plane0 + (int64_t)v * a->pitch0);
    const int32_t* rb = (const int32_t*)(b->plane0 + (int64_t)(v + dy) * b->pitch0) + dx;
    for (int32_t u = u0; u < u1; ++u) {
      int64_t d = (int64_t)ra[u] - rb[u];
      sum += (uint64_t)(d < 0 ? -d : d);
    }
  }
  return sum;
}

uint32_t tav_SoftGyro_searchGlobalShift(tav_SoftGyro* sg, tav_Mvec8Real* motion, const tav_Image* A,
                                        const tav_Image* B) {
  if (!sg || !motion || !A || !B) return TAV_E_INVALID_ARG;
  const int32_t W = A->width, H = A->height;
  int32_t cx = 0, cy = 0;
  tav_Mvec8Real_trans2D(motion, &cx, &cy, W / 2, H / 2);
  if (cx < 0 || cx >= W || cy < 0 || cy >= H) return TAV_OK;
  const int32_t px = cx - W / 2, py = cy - H / 2;
  const int32_t radius = (int32_t)(((int64_t)sg->searchRadiusRatio * (W < H ? W : H)) >> 15);
  const bool u8 = A->format == TAV_FMT_UINT8, i32 = A->format == TAV_FMT_INT32;
  // Both images must be of one size and format for the comparison.
  const bool comparable = (u8 || i32) && B->format == A->format && B->width == W && B->height == H && A->plane0 &&
                          B->plane0;
  int32_t bestX = px, bestY = py;
  uint64_t cost = 0;
  if (comparable) {
    const uint64_t n = (uint64_t)W * (uint64_t)H;
    uint64_t bestSum = (u8 ? 256u : 65536u) * n, bestWeight = n;
    tav_SoftGyro_spiral(radius, [&](int32_t ox, int32_t oy) {
      const int32_t dx = px + ox, dy = py + oy;
      int32_t u0, u1, v0, v1;
      if (!overlap(W, H, dx, dy, &u0, &u1, &v0, &v1)) return true;
      const uint64_t weight = (uint64_t)(u1 - u0) * (uint64_t)(v1 - v0);
      uint64_t sum = 0;
      for (int32_t v = v0; v < v1; ++v) {
        sum += u8 ? tav_SoftGyro_meanAbsDiffUint8(A, B, dx, dy, u0, u1, v, v + 1)
                  : tav_SoftGyro_meanAbsDiffInt32(A, B, dx, dy, u0, u1, v, v + 1);
        if (!((u128)sum * bestWeight < (u128)weight * bestSum)) return true;
      }
      bestSum = sum, bestWeight = weight, bestX = dx, bestY = dy;
      return true;
    });
    cost = (bestSum * (u8 ? 32768u : 256u)) / bestWeight;
  }
  const double dx = bestX - px, dy = bestY - py;
  if (cost >= (uint64_t)(int64_t)sg->globalSearchThreshold || sg->globalSearchThreshold < 0) {
    sg->failureBits |= TAV_SOFTGYRO_FAIL_SEARCH;
  } else if (sg->modelType == 4) {
    tav_SoftGyroUtil_shift8R(motion, motion, B->width, B->height, dx, dy, sg->aov);
  } else {
    // The shift is one of the new image, applied after the motion: for a
    // motion scaled to m8 = 1 without perspective terms this is m2 += dx and
    // m5 += dy; any other scale (a motion given through setState is
    // normalised) moves the image by the same dx and dy.
    double* m = motion->m;
    m[0] += dx * m[6], m[1] += dx * m[7], m[2] += dx * m[8];
    m[3] += dy * m[6], m[4] += dy * m[7], m[5] += dy * m[8];
  }
  sg->lastShift[0] = dx;
  sg->lastShift[1] = dy;
  return TAV_OK;
}

}  // extern "C"
