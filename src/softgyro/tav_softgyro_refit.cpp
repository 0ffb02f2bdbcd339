// Refitting level 0 with another model, and the luminance residual between
// the base and the current level under a motion.
#include "softgyro/tav_softgyro.h"
#include "softgyro/tav_softgyro_util.h"

namespace {

// Position in pixels with 15 fraction bits (32768 is one pixel), held in 64 bits so that the
// products in lerpCell do not overflow.
struct Q15Point {
  int64_t x, y;
};

// Position inside a cell from its four mapped corners (u, v in [0, step)).
Q15Point lerpCell(const Q15Point* c, int32_t u, int32_t v, int32_t shift) {
  // Corners are ordered top left, top right, bottom left, bottom right. The top and bottom edges
  // are interpolated at u, then the two results at v; shift is log2 of the cell size, so with
  // shift 3 and u = 4 the point lies halfway along the edge.
  int64_t tx = c[0].x + (((c[1].x - c[0].x) * u) >> shift);
  int64_t ty = c[0].y + (((c[1].y - c[0].y) * u) >> shift);
  int64_t bx = c[2].x + (((c[3].x - c[2].x) * u) >> shift);
  int64_t by = c[2].y + (((c[3].y - c[2].y) * u) >> shift);
  return {tx + (((bx - tx) * v) >> shift), ty + (((by - ty) * v) >> shift)};
}

int32_t sample8(const tav_Image* F, int64_t px, int64_t py) {
  // Bilinear with 8 fraction bits per axis; the weights add up to 65536, hence the shift by 16.
  // For px = 49152 (1.5 pixels) ix is 1 and fx is 128. The right and lower neighbours are read
  // too, so the caller must keep the point before the last column and row.
  const int64_t ix = px >> 15, iy = py >> 15;
  const int32_t fx = (int32_t)((px >> 7) & 255), fy = (int32_t)((py >> 7) & 255);
  const uint8_t* r0 = F->plane0 + iy * F->pitch0 + ix;
  const uint8_t* r1 = r0 + F->pitch0;
  int64_t v = (int64_t)r0[0] * (256 - fx) * (256 - fy) + (int64_t)r0[1] * fx * (256 - fy) +
              (int64_t)r1[0] * (256 - fx) * fy + (int64_t)r1[1] * fx * fy;
  return (int32_t)(v >> 16);
}

int32_t sample15(const tav_Image* F, int64_t px, int64_t py) {
  const int64_t ix = px >> 15, iy = py >> 15;
  // Keeps all 15 fraction bits, so the weights add up to 2^30 and the sum needs 64 bits. The
  // neighbour rule of sample8 applies here as well.
  const int64_t fx = px & 32767, fy = py & 32767;
  const uint8_t* r0 = F->plane0 + iy * F->pitch0 + ix;
  const uint8_t* r1 = r0 + F->pitch0;
  int64_t v = (int64_t)r0[0] * (32768 - fx) * (32768 - fy) + (int64_t)r0[1] * fx * (32768 - fy) +
              (int64_t)r1[0] * (32768 - fx) * fy + (int64_t)r1[1] * fx * fy;
  return (int32_t)(v >> 30);
}

}  // namespace

extern "C" {

uint32_t tav_SoftGyro_recalcMvec(tav_SoftGyro* sg, tav_Mvec8Real* out, int32_t modelType) {
  if (!sg || !out) return TAV_E_INVALID_ARG;
  if (sg->state != 2) return TAV_E_INVALID_STATE;
  tav_MILsm solver;
  uint32_t st = tav_construct_MILsm(&solver, sg->arena);
  st |= tav_MILsm_init(&solver, (uint32_t)modelType, 2);
  if (tav_failed(st)) {
    tav_destruct_MILsm(&solver);
    return st;
  }
  const tav_Image* b0 = &sg->basePyramid[0];
  st |= tav_MILsm_setCameraParam(&solver, b0->width, b0->height, sg->aov);
  const tav_SoftGyroFPList* l = &sg->lists[0];
  for (int32_t i = 0; i < l->count; ++i) {
    // A negative newX or a cleared used flag keeps a point out of the fit.
    if (l->newX[i] < 0 || !l->used[i]) continue;
    // The score is limited to 127 either way, so the weight passed on stays within 127 * 256 =
    // 32512.
    int32_t s = l->score[i] < -127 ? -127 : l->score[i] > 127 ? 127 : l->score[i];
    st |= tav_MILsm_addF32(&solver, 0, (int32_t)((uint32_t)l->x[i] << 15), (int32_t)((uint32_t)l->y[i] << 15), 1,
                           l->newX[i], l->newY[i], s * 256);
  }
  st |= tav_MILsm_setInitialMvecReal(&solver, &sg->currentMotion, 1);
  st |= tav_MILsm_solve(&solver);
  uint32_t code = 0;
  st |= tav_MILsm_getFailureCode(&solver, &code);
  // out is written only when the solver reports no failure code. Otherwise it stays as it was and
  // the failure shows in failureBits, so a caller must not rely on the status alone.
  if (code == 0) {
    tav_Mvec8Real r = sg->currentMotion;
    st |= tav_MILsm_outputMvecReal(&solver, &r, 1);
    // Moves the fit from the cropped, reduced level 0 to full-image coordinates: with a ratio of
    // 2, a shift of 3 pixels becomes 6.
    st |= tav_SoftGyroUtil_similarTransform(out, &r, sg->crop, 0, sg->shrinkRatio);
  } else {
    sg->failureBits |= TAV_SOFTGYRO_FAIL_FIT;
  }
  tav_destruct_MILsm(&solver);
  return st;
}

uint32_t tav_SoftGyro_calcYDiff(tav_SoftGyro* sg, int32_t* out, const tav_Mvec8Real* motion, int32_t level,
                                int32_t, int32_t shift) {
  if (!sg || !out || !motion) return TAV_E_INVALID_ARG;
  if (sg->state != 2) return TAV_E_INVALID_STATE;
  if (level < 0 || level >= sg->levelNum || shift < 0 || shift > 12) return TAV_E_INVALID_ARG;
  const tav_Image* B = &sg->basePyramid[level];
  const tav_Image* F = &sg->currentPyramid[level];
  if (B->format != TAV_FMT_UINT8 || F->format != TAV_FMT_UINT8) return TAV_E_INVALID_ARG;
  const int32_t step = 1 << shift;
  // Only whole cells are compared; columns and rows left over at the right and bottom do not
  // count.
  const int32_t nx = B->width >> shift, ny = B->height >> shift;
  // Room for two rows of cell corners. Neighbouring cell rows share a corner row, so the pointers
  // are swapped after each row and only the new bottom row is mapped.
  Q15Point* rows = (Q15Point*)tav_Heap2_malloc(sg->arena, (uint32_t)(2 * (nx + 2) * sizeof(Q15Point)));
  if (!rows) return TAV_E_NO_MEMORY;
  Q15Point* top = rows;
  Q15Point* bottom = rows + nx + 2;
  auto mapRow = [&](Q15Point* dst, int32_t j) {
    for (int32_t i = 0; i <= nx; ++i) {
      int32_t x = 0, y = 0;
      tav_Mvec8Real_trans2DF32(motion, &x, &y, (i * step) << 15, (j * step) << 15);
      dst[i] = {x, y};
    }
  };
  // If all four corners pass this tighter limit, every interpolated point of the cell has its
  // neighbours inside the image, so sample8 runs without a test per pixel. Other cells test each
  // pixel against the edge limits and use sample15.
  const int64_t fullW = (int64_t)(F->width - 2) * 32768, fullH = (int64_t)(F->height - 2) * 32768;
  const int64_t edgeW = (int64_t)(F->width - 1) * 32768, edgeH = (int64_t)(F->height - 1) * 32768;
  int64_t total = 0, count = 0;
  mapRow(top, 0);
  for (int32_t j = 0; j < ny; ++j) {
    mapRow(bottom, j + 1);
    for (int32_t i = 0; i < nx; ++i) {
      const Q15Point c[4] = {top[i], top[i + 1], bottom[i], bottom[i + 1]};
      bool inside = true;
      for (const Q15Point& p : c) inside = inside && p.x >= 0 && p.x < fullW && p.y >= 0 && p.y < fullH;
      const int32_t x0 = i * step, y0 = j * step;
      const int32_t x1 = x0 + step < B->width ? x0 + step : B->width;
      const int32_t y1 = y0 + step < B->height ? y0 + step : B->height;
      int64_t sd = 0, sd2 = 0, m = 0;
      for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* br = B->plane0 + (int64_t)y * B->pitch0;
        for (int32_t x = x0; x < x1; ++x) {
          Q15Point p = lerpCell(c, x - x0, y - y0, shift);
          int32_t s;
          if (inside) {
            s = sample8(F, p.x, p.y);
          } else {
            if (p.x < 0 || p.x >= edgeW || p.y < 0 || p.y >= edgeH) continue;
            s = sample15(F, p.x, p.y);
          }
          int64_t d = br[x] - s;
          sd += d;
          sd2 += d * d;
          ++m;
        }
      }
      if (inside) {
        // Squared differences minus the squared sum over the cell's 1 << (2 * shift) pixels leave
        // the variation around the cell's mean, so a uniform brightness change costs nothing: four
        // differences of 3 give 36 - 144 / 4 = 0.
        total += sd2 - ((sd * sd) >> (2 * shift));
        count += (int64_t)step * step;
      } else if (m > 0) {
        // A partly covered cell divides by the pixels it really compared.
        total += sd2 - (sd * sd) / m;
        count += m;
      }
    }
    Q15Point* t = top;
    top = bottom;
    bottom = t;
  }
  // The result is the mean over all compared pixels; 0x40000000 stands for no overlap at all.
  tav_Heap2_free(sg->arena, rows);
  *out = count ? (int32_t)(total / count) : 0x40000000;
  return TAV_OK;
}

}  // extern "C"
