// Inverse-compositional gradient aligner on 7x7 blocks with 1/32-pixel
// positions.
#include <cstring>

#include "softgyro/tav_softgyro_block.h"
#include "softgyro/tav_softgyro_bytes.h"

namespace {

// Sums of the template gradients times the image window at corner (ix, iy).
void windowSums(const tav_SoftGyroBlockICIA7x7* b, const tav_Image* img, int32_t ix, int32_t iy, int32_t* sx,
                int32_t* sy) {
  // Gradients lie within -256..255 and pixels within 0..255, so 49 products stay near 3.2 million
  // and fit 32 bits.
  int32_t ax = 0, ay = 0;
  const int32_t* g = b->gradients;
  for (int32_t j = 0; j < 7; ++j) {
    const uint8_t* r = img->plane0 + (int64_t)(iy + j) * img->pitch0 + ix;
    for (int32_t i = 0; i < 7; ++i, g += 2) {
      ax += g[0] * r[i];
      ay += g[1] * r[i];
    }
  }
  *sx = ax;
  *sy = ay;
}

int32_t stepOf(int32_t i, int32_t c, int32_t h) {
  // Init never leaves a zero here, but a loaded record may hold one.
  if (h == 0) return 0;
  // Division truncates towards zero, so a remainder smaller than h gives no step, which is how the
  // iteration comes to rest. The limit of 32 is one pixel, so a single carry can bring the
  // fraction back into 0..31.
  int64_t s = ((int64_t)i - c) / h;
  return (int32_t)(s < -32 ? -32 : s > 32 ? 32 : s);
}

}  // namespace

extern "C" {

uint32_t tav_SoftGyroBlockICIA7x7_init(void* block, const tav_Image* image, int32_t x, int32_t y, int32_t) {
  if (!block || !image || !image->plane0) return TAV_E_INVALID_ARG;
  // The margin is 4, one more than the block's half width, because the gradients read one pixel
  // beyond it.
  if (x < 4 || y < 4 || x > image->width - 5 || y > image->height - 5) return TAV_ERROR;
  tav_SoftGyroBlockICIA7x7* b = (tav_SoftGyroBlockICIA7x7*)block;
  const int32_t p = image->pitch0;
  int32_t sxx = 0, syy = 0, cx = 0, cy = 0;
  int32_t* g = b->gradients;
  for (int32_t r = y - 3; r <= y + 3; ++r) {
    const uint8_t* row = image->plane0 + (int64_t)r * p;
    for (int32_t c = x - 3; c <= x + 3; ++c, g += 2) {
      int32_t gx = row[c - 1] - row[c + 1];
      int32_t gy = row[c - p] - row[c + p];
      g[0] = gx;
      g[1] = gy;
      sxx += gx * gx;
      syy += gy * gy;
      cx += gx * row[c];
      cy += gy * row[c];
    }
  }
  // Both directions need gradient, and neither may have less than about 1/32 of the other's
  // energy, or the point could slide along an edge: sxx = 6400 needs syy of at least 200. The
  // gradients are already overwritten by now, so a refused block must not be used.
  if (sxx < 32 || syy < 32 || syy < (sxx >> 5) || sxx < (syy >> 5)) return TAV_ERROR;
  b->cx = 32 * cx;
  b->cy = 32 * cy;
  // Halved because a difference across two pixels is twice the slope. For a ramp of 10 per pixel,
  // g is -20 and hx is 9800; a window one pixel too far left gives a sum difference of 9800, and
  // 32 * 9800 / 9800 = 32 steps, one pixel right.
  b->hx = sxx >> 1;
  b->hy = syy >> 1;
  return TAV_OK;
}

uint32_t tav_SoftGyroBlockICIA7x7_alignment(void* block, const tav_Image* image, int32_t* x, int32_t* y,
                                            const int32_t* parameters, int32_t*) {
  const tav_SoftGyroBlockICIA7x7* b = (const tav_SoftGyroBlockICIA7x7*)block;
  const int32_t r = parameters[0];
  // Window corner and 1/32 fraction: x = 344064 (10.5 pixels) gives ix = 7 and fx = 16.
  int32_t ix = (*x >> 15) - 3, iy = (*y >> 15) - 3;
  int32_t fx = (*x >> 10) & 31, fy = (*y >> 10) & 31;
  // The limits stay fixed around the starting corner. The width - 8 leaves room for the window at
  // ix + 1, whose last column is ix + 7.
  const int32_t minX = ix - r > 0 ? ix - r : 0, maxX = ix + r < image->width - 8 ? ix + r : image->width - 8;
  const int32_t minY = iy - r > 0 ? iy - r : 0, maxY = iy + r < image->height - 8 ? iy + r : image->height - 8;
  auto lost = [&]() {
    *x = (int32_t)TAV_SOFTGYRO_NOT_TRACKED;
    *y = (int32_t)TAV_SOFTGYRO_NOT_TRACKED;
    return TAV_OK;
  };
  if (ix < minX || ix > maxX || iy < minY || iy > maxY) return lost();
  int32_t sx[4], sy[4];  // corners (0,0), (1,0), (0,1), (1,1)
  auto refresh = [&]() {
    windowSums(b, image, ix, iy, &sx[0], &sy[0]);
    windowSums(b, image, ix + 1, iy, &sx[1], &sy[1]);
    windowSums(b, image, ix, iy + 1, &sx[2], &sy[2]);
    windowSums(b, image, ix + 1, iy + 1, &sx[3], &sy[3]);
  };
  refresh();
  int64_t prevX = 32 * (int64_t)ix + fx, prevY = 32 * (int64_t)iy + fy;
  int64_t backX = INT64_MIN, backY = INT64_MIN;
  for (int32_t it = 0; it < 20; ++it) {
    // Blending the four corner sums stands in for blending pixels, as the sums are linear in the
    // image. One shift by 5 is left out, so the result carries the same factor 32 as cx.
    int32_t gx = (fy * ((fx * sx[3] + (32 - fx) * sx[2]) >> 5) + (32 - fy) * ((fx * sx[1] + (32 - fx) * sx[0]) >> 5));
    int32_t gy = (fy * ((fx * sy[3] + (32 - fx) * sy[2]) >> 5) + (32 - fy) * ((fx * sy[1] + (32 - fx) * sy[0]) >> 5));
    fx += stepOf(gx, b->cx, b->hx);
    fy += stepOf(gy, b->cy, b->hy);
    int64_t posX = 32 * (int64_t)ix + fx, posY = 32 * (int64_t)iy + fy;
    // No movement in either axis means convergence. The comparison uses the combined position,
    // which a carry between ix and fx does not change.
    if (posX == prevX && posY == prevY) {
      *x = (ix + 3) * 32768 + fx * 1024;
      *y = (iy + 3) * 32768 + fy * 1024;
      return TAV_OK;
    }
    // Back where it was two steps ago: the search would swing between two positions for ever, so
    // the point is given up.
    if (posX == backX && posY == backY) return lost();
    backX = prevX, backY = prevY;
    prevX = posX, prevY = posY;
    if (fx >= 32) ++ix, fx -= 32;
    else if (fx < 0) --ix, fx += 32;
    if (fy >= 32) ++iy, fy -= 32;
    else if (fy < 0) --iy, fy += 32;
    if (ix < minX || ix > maxX || iy < minY || iy > maxY) return lost();
    refresh();
  }
  return lost();
}

int32_t tav_SoftGyroBlockICIA7x7_getPackedSize(void) { return TAV_SOFTGYRO_PACKED_ICIA; }

uint32_t tav_SoftGyroBlockICIA7x7_pack(const void* block, uint8_t* out, int32_t x, int32_t y, int32_t score) {
  if (!block || !out) return TAV_E_INVALID_ARG;
  const tav_SoftGyroBlockICIA7x7* b = (const tav_SoftGyroBlockICIA7x7*)block;
  // Only the low 16 bits are kept and unpack does not extend the sign, so only values in 0..65535
  // come back unchanged.
  tav_sgPut16(out, (uint32_t)x);
  tav_sgPut16(out + 2, (uint32_t)y);
  tav_sgPut16(out + 4, (uint32_t)score);
  tav_sgPut32(out + 8, (uint32_t)b->cx);
  tav_sgPut32(out + 12, (uint32_t)b->cy);
  tav_sgPut32(out + 16, (uint32_t)b->hx);
  tav_sgPut32(out + 20, (uint32_t)b->hy);
  // A gradient needs 9 bits: the upper 8 go here, the lowest into the bit bytes from 122 on. -255
  // is stored as -128 and 1, and unpack forms 2 * -128 + 1.
  for (int32_t i = 0; i < 98; ++i) out[24 + i] = (uint8_t)(int8_t)(b->gradients[i] >> 1);
  for (int32_t k = 0; k < 14; ++k) {
    uint8_t bits = 0;
    for (int32_t i = 0; i < 7; ++i) bits |= (uint8_t)((b->gradients[7 * k + i] & 1) << (6 - i));
    out[122 + k] = bits;
  }
  return TAV_OK;
}

uint32_t tav_SoftGyroBlockICIA7x7_unpack(void* block, int32_t* x, int32_t* y, int32_t* score, const uint8_t* in) {
  if (!block || !in || !x || !y || !score) return TAV_E_INVALID_ARG;
  tav_SoftGyroBlockICIA7x7* b = (tav_SoftGyroBlockICIA7x7*)block;
  *x = (int32_t)tav_sgGet16(in);
  *y = (int32_t)tav_sgGet16(in + 2);
  *score = (int32_t)tav_sgGet16(in + 4);
  b->cx = (int32_t)tav_sgGet32(in + 8);
  b->cy = (int32_t)tav_sgGet32(in + 12);
  b->hx = (int32_t)tav_sgGet32(in + 16);
  b->hy = (int32_t)tav_sgGet32(in + 20);
  for (int32_t i = 0; i < 98; ++i) {
    int32_t bit = (in[122 + i / 7] >> (6 - i % 7)) & 1;
    b->gradients[i] = 2 * (int32_t)(int8_t)in[24 + i] + bit;
  }
  return TAV_OK;
}

}  // extern "C"
