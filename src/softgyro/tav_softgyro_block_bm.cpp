// Zero-mean 7x7 block matcher on whole pixels, searched in a square spiral
// around the prediction.
#include <cstring>

#include "softgyro/tav_softgyro_block.h"
#include "softgyro/tav_softgyro_bytes.h"

namespace {

// Cuts a 7x7 template out of the base image, then scores the whole-pixel shifts within a radius
// and keeps the cheapest. Init stores the pixels and their mean. Both searches walk outwards from
// the predicted position and hand calcSad the cost still to be beaten, so a poor candidate is
// dropped after a few rows. Positions arrive in Q15 and leave on whole pixels, and a search reads
// the block without changing it.
struct Best {
  int32_t cost, x, y;
};

// True when every window of the search square lies inside the image: with r = 5 and a width of
// 100, cx0 may run from 8 to 91. The not-tracked marker shifts down to -32768 and fails here, so
// the searches leave such a point as it is.
bool searchFits(const tav_Image* image, int32_t cx0, int32_t cy0, int32_t r) {
  return !(cy0 - r - 3 < 0 || cy0 + 3 + r >= image->height || cx0 - r - 3 < 0 || cx0 + 3 + r >= image->width);
}

}  // namespace

extern "C" {

uint32_t tav_SoftGyroBlockBM7x7_init(void* block, const tav_Image* image, int32_t x, int32_t y, int32_t) {
  if (!block || !image || !image->plane0) return TAV_E_INVALID_ARG;
  if (x < 3 || x > image->width - 4 || y < 3 || y > image->height - 4) return TAV_ERROR;
  tav_SoftGyroBlockBM7x7* b = (tav_SoftGyroBlockBM7x7*)block;
  std::memset(b, 0, sizeof *b);
  int32_t sum = 0;
  for (int32_t j = 0; j < 7; ++j) {
    const uint8_t* r = image->plane0 + (int64_t)(y - 3 + j) * image->pitch0 + (x - 3);
    for (int32_t i = 0; i < 7; ++i) {
      b->templ[7 * j + i] = r[i];
      sum += r[i];
    }
  }
  // 1337 / 65536 is just under 1 / 49, so this divides without a division and rounds down: a flat
  // block of 100 gives 99. calcSad must use the same formula, so that the rounding largely cancels
  // between template and window.
  b->mean = (sum * 1337) >> 16;
  return TAV_OK;
}

// Zero-mean absolute difference at centre (cx, cy); 1 with *cost set when the
// cost is complete and below bound, 0 when abandoned or not evaluated.
uint32_t tav_SoftGyroBlockBM7x7_calcSad(const tav_SoftGyroBlockBM7x7* b, const tav_Image* image, int32_t cx,
                                        int32_t cy, int32_t bound, int32_t* cost) {
  if (cx < 3 || cx > image->width - 4 || cy < 3 || cy > image->height - 4) return 0;
  const uint8_t* base = image->plane0 + (int64_t)(cy - 3) * image->pitch0 + (cx - 3);
  int32_t sum = 0;
  for (int32_t j = 0; j < 7; ++j) {
    const uint8_t* r = base + (int64_t)j * image->pitch0;
    for (int32_t i = 0; i < 7; ++i) sum += r[i];
  }
  const int32_t m = (sum * 1337) >> 16;
  // (T - t) - (I - m) = T - I + off; a mean from loaded data may be anything,
  // and beyond +-512 every pixel's difference is already above 256.
  int64_t off64 = (int64_t)m - b->mean;
  // A uniform brightness change costs nothing: template all 100 (mean 99) against window all 120
  // (mean 119) gives off = 20 and d = 100 - 120 + 20 = 0. The clamp also keeps the sum of 49
  // differences far inside 32 bits.
  const int32_t off = (int32_t)(off64 < -4096 ? -4096 : off64 > 4096 ? 4096 : off64);
  int32_t acc = 0;
  for (int32_t j = 0; j < 7; ++j) {
    const uint8_t* r = base + (int64_t)j * image->pitch0;
    const uint8_t* t = b->templ + 7 * j;
    for (int32_t i = 0; i < 7; ++i) {
      int32_t d = t[i] - r[i] + off;
      acc += d < 0 ? -d : d;
    }
    // An equal cost is refused too, so among ties the candidate visited first, on the inner ring,
    // wins.
    if (acc >= bound) return 0;
  }
  *cost = acc;
  return 1;
}

uint32_t tav_SoftGyroBlockBM7x7_alignment(void* block, const tav_Image* image, int32_t* x, int32_t* y,
                                          const int32_t* parameters, int32_t*) {
  const tav_SoftGyroBlockBM7x7* b = (const tav_SoftGyroBlockBM7x7*)block;
  const int32_t r = parameters[0];
  const int32_t cx0 = *x >> 15, cy0 = *y >> 15;
  // A search that does not fit is not an error: the position keeps its value, fraction included,
  // and the status is still TAV_OK.
  if (!searchFits(image, cx0, cy0, r)) return TAV_OK;
  // 12544 is 49 * 256, the cost to beat at first. If no candidate does, the result is the
  // prediction cut to whole pixels.
  Best best{12544, cx0, cy0};
  tav_SoftGyro_spiral(r, [&](int32_t dx, int32_t dy) {
    int32_t c;
    if (tav_SoftGyroBlockBM7x7_calcSad(b, image, cx0 + dx, cy0 + dy, best.cost, &c)) best = {c, cx0 + dx, cy0 + dy};
    return true;
  });
  *x = best.x << 15;
  *y = best.y << 15;
  return TAV_OK;
}

uint32_t tav_SoftGyroBlockBM7x7_alignmentWithRel(void* block, const tav_Image* image, int32_t* x, int32_t* y,
                                                 const int32_t* parameters, int32_t* score) {
  const tav_SoftGyroBlockBM7x7* b = (const tav_SoftGyroBlockBM7x7*)block;
  const int32_t r = parameters[0];
  const int32_t cx0 = *x >> 15, cy0 = *y >> 15;
  if (!searchFits(image, cx0, cy0, r)) return TAV_OK;
  Best best{12544, cx0, cy0}, second{12544, cx0, cy0};
  tav_SoftGyro_spiral(r, [&](int32_t dx, int32_t dy) {
    int32_t c;
    // The bound is the second-best cost, not the best, because a candidate between the two must
    // still be seen in full to become the new second.
    if (tav_SoftGyroBlockBM7x7_calcSad(b, image, cx0 + dx, cy0 + dy, second.cost, &c)) {
      if (c < best.cost) {
        second = best;
        best = {c, cx0 + dx, cy0 + dy};
      } else {
        second = {c, cx0 + dx, cy0 + dy};
      }
    }
    return true;
  });
  *x = best.x << 15;
  *y = best.y << 15;
  // Never negative. Costs 120 and 180 give 60; a tie for best gives 0, as does a search in which
  // nothing beat the starting cost.
  int32_t rel = second.cost - best.cost;
  if (score) *score = rel < 255 ? rel : 255;
  return TAV_OK;
}

int32_t tav_SoftGyroBlockBM7x7_getPackedSize(void) { return TAV_SOFTGYRO_PACKED_BM; }

uint32_t tav_SoftGyroBlockBM7x7_pack(const void* block, uint8_t* out, int32_t x, int32_t y, int32_t score) {
  if (!block || !out) return TAV_E_INVALID_ARG;
  tav_SoftGyroBlockBM7x7 b = *(const tav_SoftGyroBlockBM7x7*)block;
  b.x = x, b.y = y, b.score = score;
  static_assert(sizeof(tav_SoftGyroBlockBM7x7) == 68, "packed form is the record");
  // The first 52 bytes are the 49 template pixels and 3 reserved bytes, which have no byte order;
  // the four words after them are written little-endian.
  std::memcpy(out, &b, 52);
  tav_sgPut32(out + 52, (uint32_t)b.x);
  tav_sgPut32(out + 56, (uint32_t)b.y);
  tav_sgPut32(out + 60, (uint32_t)b.score);
  tav_sgPut32(out + 64, (uint32_t)b.mean);
  return TAV_OK;
}

uint32_t tav_SoftGyroBlockBM7x7_unpack(void* block, int32_t* x, int32_t* y, int32_t* score, const uint8_t* in) {
  if (!block || !in || !x || !y || !score) return TAV_E_INVALID_ARG;
  tav_SoftGyroBlockBM7x7* b = (tav_SoftGyroBlockBM7x7*)block;
  std::memcpy(b, in, 52);
  b->x = (int32_t)tav_sgGet32(in + 52);
  b->y = (int32_t)tav_sgGet32(in + 56);
  b->score = (int32_t)tav_sgGet32(in + 60);
  b->mean = (int32_t)tav_sgGet32(in + 64);
  *x = b->x, *y = b->y, *score = b->score;
  return TAV_OK;
}

}  // extern "C"
