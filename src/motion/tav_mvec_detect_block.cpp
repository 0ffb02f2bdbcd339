// Block means, mean-compensated block costs and the block search of the
// block-matching motion detector.
#include "motion/tav_mvec_detect.h"

namespace {

// Sum of a size x size block to its mean: reciprocals of 25, 49 and 225 in
// 1/65536 that round down, and a rounded shift for 16 pixels.
int32_t normalizeBlockSum(int32_t sum, int32_t size) {
  // Rounding down can cost one level: a flat 15x15 block of value 100 sums to 22500, and 22500 *
  // 291 >> 16 is 99. The two means of a comparison should both be made this way, so that the loss
  // largely cancels.
  switch (size) {
    case 4: return (sum + 8) >> 4;
    case 5: return (sum * 2621) >> 16;
    case 7: return (sum * 1337) >> 16;
    case 15: return (sum * 291) >> 16;
    default: return sum;
  }
}

// The sizes normalizeBlockSum has a divisor for; a new size has to be added in both places.
bool measuredSize(int32_t size) { return size == 4 || size == 5 || size == 7 || size == 15; }

inline int32_t absI(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

extern "C" {

int32_t tav_MvecDetect_calcBlockMean(const uint8_t* plane, int32_t pitch, int32_t x, int32_t y,
                                     int32_t size) {
  if (!measuredSize(size)) return 0;
  const uint8_t* p = plane + (int64_t)(y - size / 2) * pitch + (x - size / 2);
  int32_t sum = 0;
  for (int32_t r = 0; r < size; ++r, p += pitch)
    for (int32_t c = 0; c < size; ++c) sum += p[c];
  return normalizeBlockSum(sum, size);
}

int32_t tav_MvecDetect_calcBlockSad(const uint8_t* basePlane, int32_t basePitch, int32_t baseX,
                                    int32_t baseY, int32_t baseMean, const tav_Image* input,
                                    int32_t inputX, int32_t inputY, int32_t bound, int32_t size) {
  if (!measuredSize(size)) return 0;
  // Brightness offset between the blocks, taken out of every pixel difference below: flat blocks
  // of 100 and 120 have means 99 and 119, so d is -20 and the cost is 0.
  const int32_t d =
      baseMean - tav_MvecDetect_calcBlockMean(input->plane0, input->pitch0, inputX, inputY, size);
  const uint8_t* b = basePlane + (int64_t)(baseY - size / 2) * basePitch + (baseX - size / 2);
  const uint8_t* in =
      input->plane0 + (int64_t)(inputY - size / 2) * input->pitch0 + (inputX - size / 2);
  int32_t cost = 0;
  for (int32_t r = 0; r < size; ++r, b += basePitch, in += input->pitch0) {
    for (int32_t c = 0; c < size; ++c) cost += absI((int32_t)b[c] - (int32_t)in[c] - d);
    // Checked once per row. The test is strict, so a cost equal to the bound is still returned
    // exactly and searchBlock can settle the tie by distance.
    if (size == 15 && cost > bound) return 0x40000000;
  }
  return cost;
}

int32_t tav_MvecDetect_searchBlock(int32_t* x, int32_t* y, int32_t* cost, const tav_Image* base,
                                   const tav_Image* input, int32_t baseX, int32_t baseY,
                                   int32_t baseMean, int32_t radius, int32_t size) {
  const int32_t h = size >> 1, cx = *x, cy = *y, r = radius;
  // Every candidate block must lie inside the input, since calcBlockSad checks no bounds. With
  // width 64, size 15 and radius 4, cx may run from 11 to 52.
  if (r < 0 || (int64_t)cx - r < h || (int64_t)cx + r >= (int64_t)input->width - h ||
      (int64_t)cy - r < h || (int64_t)cy + r >= (int64_t)input->height - h)
    return -1;
  int32_t best = 0x40000000, bestX = cx, bestY = cy, bestDist = INT32_MAX;
  for (int32_t py = cy - r; py <= cy + r; ++py)
    for (int32_t px = cx - r; px <= cx + r; ++px) {
      const int32_t c = tav_MvecDetect_calcBlockSad(base->plane0, base->pitch0, baseX, baseY,
                                                    baseMean, input, px, py, best, size);
      const int32_t dist = absI(px - cx) + absI(py - cy);
      // Equal costs go to the candidate nearest the start, so flat areas do not drift to the
      // window's corner.
      if (c < best || (c == best && dist < bestDist)) {
        best = c;
        bestX = px;
        bestY = py;
        bestDist = dist;
      }
    }
  *x = bestX;
  *y = bestY;
  *cost = normalizeBlockSum(best, size);
  return 0;
}

}  // extern "C"
