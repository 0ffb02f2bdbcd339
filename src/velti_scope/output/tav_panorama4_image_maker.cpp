/*
 * Draws frames into a canvas of cells through a stitcher and copies the result into an output
 * image. attach adds a frame for good, whereas the frame given to setCurrentFrame is blended over
 * the output image on every output and never enters the main canvas there. In incremental mode two
 * bit masks carry over from one output to the next which cells are already copied. The projection
 * step and the other options are read by init and must be set before it; the output image must be
 * set before output, and before init too when externalPixels is 1.
 */
#include "velti_scope/output/tav_panorama4_image_maker.h"

#include <cstddef>

#include "foundation/tav_memory.h"
#include "foundation/tav_status.h"
#include "softgyro/tav_softgyro_util.h"
#include "velti_scope/projection/tav_panorama4_projector.h"
#include "velti_scope/stitch/tav_panorama4_image_readout.h"

namespace {

bool emptyRange(const int32_t r[4], int i) { return r[i] >= r[i + 2]; }
bool emptyRect(const int32_t r[4]) { return emptyRange(r, 0) || emptyRange(r, 1); }

// A null source gives the zero rectangle, which emptyRect reports as empty, so passing null means
// "not set".
void copyRect(int32_t dst[4], const int32_t* src) {
  for (int i = 0; i < 4; ++i) dst[i] = src ? src[i] : 0;
}

// Every cell over the output image becomes full, so that the overlay blends
// into the output pixels already there instead of writing over empty cells.
uint32_t markFull(tav_Panorama4Image* c, const tav_Image* image, int32_t originX, int32_t originY) {
  const int32_t L = c->shift, n = c->cellSide;
  // The first cell is rounded down and the end up; the 64-bit sum keeps origin plus width from
  // overflowing. With side 32, origin 10 and width 100, the range is 0 to 141 >> 5 = 4, so cells 0
  // to 3.
  const int32_t cx0 = originX >> L, cx1 = (int32_t)(((int64_t)originX + image->width + n - 1) >> L);
  const int32_t cy0 = originY >> L, cy1 = (int32_t)(((int64_t)originY + image->height + n - 1) >> L);
  // Each row is looked up under the canvas lock and returned row-locked.
  uint32_t st = 0;
  for (int32_t cy = cy0; cy < cy1; ++cy) {
    tav_Panorama4ImageCellIterator* row = nullptr;
    uint32_t lookup = 0;
    st |= tav_Panorama4Image_getCellIterator(c, &row, &lookup, cx0 << L, cy << L, 0);
    if (!row) continue;
    for (int32_t cx = cx0; cx < cx1; ++cx) {
      tav_Panorama4ImageCell* cell = nullptr;
      tav_Panorama4ImageCellIterator_seek(row, cx);
      tav_Panorama4ImageCellIterator_getCell(row, &cell, &lookup, c, 0);
      // The lookup may yield no cell or one at another position; only the cell asked for is
      // changed.
      if (!cell || cell->x != cx) continue;
      cell->coveredCount = c->cellPixels;
      cell->coverage = c->fullCoverage;
      cell->state = TAV_P4CELL_FULL;
    }
    st |= tav_Panorama4ImageCellIterator_unlock(row);
  }
  return st;
}

// Blends the current frame at half weight into the output image through a
// temporary canvas laid over it; with masks, clears the mask bits of the
// cells it touches so that the next incremental output copies them again.
uint32_t overlay(tav_Panorama4ImageMaker* m, const int32_t origin[2], bool masks) {
  tav_Panorama4Image tmp;
  tav_Panorama4Stitcher ts;
  // Both temporaries are constructed before anything can fail, and later steps are skipped on
  // failure instead of returning early, so the two destructs at the end run on every path.
  uint32_t st = tav_construct_Panorama4Image(&tmp, m->heap);
  st |= tav_construct_Panorama4Stitcher(&ts, m->heap);
  st |= tav_Panorama4Image_init(&tmp, m->canvas.cellSide, m->format, 1);
  if (!tav_failed(st)) st |= tav_Panorama4Image_setOutputImage(&tmp, m->outputImage, origin[0], origin[1], 0);
  if (!tav_failed(st)) st |= markFull(&tmp, m->outputImage, origin[0], origin[1]);
  ts.projStep = 1;
  if (!tav_failed(st))
    st |= tav_Panorama4Stitcher_init(&ts, m->projectionType, &tmp, m->width, m->height, TAV_STITCH_QUEUE_RENDER, 3,
                                     (int32_t)m->kernelMode, m->aov);
  if (!tav_failed(st)) st |= tav_Panorama4Stitcher_stitch(&ts, m->currentFrame, &m->currentMvec, 1);
  if (masks && !tav_failed(st)) {
    const int32_t s = m->projectionStep > 0 ? m->projectionStep : 1;
    const int32_t src[4] = {0, 0, m->width / s, m->height / s};
    int32_t b[4] = {0, 0, 0, 0};
    st |= tav_Panorama4Stitcher_getBoundaryRect(&ts, b, &m->currentMvec, src);
    const int32_t L = m->canvas.shift;
    // The frame's bounds become cell indices with one spare cell on each side. At shift 5 and
    // origin 0, a span of 100 to 200 touches cells 3 to 6 and clears 2 to 7. The clamps after it
    // keep the writes inside the mask.
    int32_t x0 = ((b[0] - origin[0]) >> L) - 1, y0 = ((b[1] - origin[1]) >> L) - 1;
    int32_t x1 = ((b[2] - origin[0]) >> L) + 2, y1 = ((b[3] - origin[1]) >> L) + 2;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > m->cellMask.width) x1 = m->cellMask.width;
    if (y1 > m->cellMask.height) y1 = m->cellMask.height;
    for (int32_t y = y0; y < y1; ++y) {
      // The row mask is one column wide, so bit 0 stands for the whole row; it is cleared as well
      // to keep the two masks in agreement.
      m->rowMask.bits[(size_t)y * m->rowMask.wordsPerRow] &= ~1u;
      uint32_t* w = m->cellMask.bits + (size_t)y * m->cellMask.wordsPerRow;
      // Each word holds 32 cells: cell 37 is bit 5 of word 1.
      for (int32_t x = x0; x < x1; ++x) w[x >> 5] &= ~(1u << (x & 31));
    }
  }
  // The stitcher refers to the canvas and so goes first.
  st |= tav_destruct_Panorama4Stitcher(&ts);
  st |= tav_destruct_Panorama4Image(&tmp);
  return st;
}

// Fills whole words, including the bits past the width in the last word of a row.
void setAllBits(tav_Panorama4BinaryImage* b) {
  const size_t words = (size_t)b->wordsPerRow * (size_t)b->height;
  for (size_t k = 0; k < words; ++k) b->bits[k] = ~0u;
}

// A canvas rectangle moved into output coordinates.
uint32_t inOutput(tav_Panorama4ImageMaker* m, int32_t rect[4], uint32_t (*get)(tav_Panorama4Image*, int32_t*)) {
  if (!m || !rect) return TAV_E_INVALID_ARG;
  // Without an output origin there are no output coordinates to convert to.
  if (emptyRange(m->outputOrigin, 0)) return TAV_E_UNSUPPORTED;
  const uint32_t st = get(&m->canvas, rect);
  // i & 1 picks x for entries 0 and 2 and y for 1 and 3. An origin of (100, 40) turns {100, 50,
  // 300, 250} into {0, 10, 200, 210}. Unsigned arithmetic makes an overflow wrap instead of being
  // undefined.
  for (int i = 0; i < 4; ++i) rect[i] = (int32_t)((uint32_t)rect[i] - (uint32_t)m->outputOrigin[i & 1]);
  return st;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Panorama4ImageMaker(tav_Panorama4ImageMaker* m, tav_Environment* heap) {
  if (!m) return TAV_E_INVALID_ARG;
  tav_custom_memset(m, 0, sizeof(*m));
  m->heap = heap;
  uint32_t st = tav_construct_Panorama4Image(&m->canvas, heap);
  st |= tav_construct_Panorama4Stitcher(&m->stitcher, heap);
  st |= tav_construct_Panorama4BinaryImage(&m->cellMask, heap);
  st |= tav_construct_Panorama4BinaryImage(&m->rowMask, heap);
  m->projectionStep = 1;
  // A negative side lets init choose one from the frame size.
  m->cellSide = -1;
  st |= tav_Mvec8Real_setIdentity(&m->initialMvec);
  st |= tav_Mvec8Real_setIdentity(&m->currentMvec);
  return st;
}

// The stitcher was set up on the canvas and is torn down before it. The current frame and the
// output image belong to the caller and are left alone.
uint32_t tav_destruct_Panorama4ImageMaker(tav_Panorama4ImageMaker* m) {
  if (!m) return TAV_E_INVALID_ARG;
  uint32_t st = tav_destruct_Panorama4Stitcher(&m->stitcher);
  st |= tav_destruct_Panorama4Image(&m->canvas);
  st |= tav_destruct_Panorama4BinaryImage(&m->cellMask);
  return st | tav_destruct_Panorama4BinaryImage(&m->rowMask);
}

uint32_t tav_Panorama4ImageMaker_memClear(tav_Panorama4ImageMaker* m) {
  if (!m) return TAV_E_INVALID_ARG;
  return tav_Panorama4BinaryImage_memClear(&m->cellMask) | tav_Panorama4BinaryImage_memClear(&m->rowMask);
}

uint32_t tav_Panorama4ImageMaker_init(tav_Panorama4ImageMaker* m, int32_t width, int32_t height, uint32_t format,
                                      uint32_t projectionType, double aov) {
  if (!m || width <= 0 || height <= 0 || m->projectionStep <= 0) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4ImageMaker_memClear(m);
  m->width = width;
  m->height = height;
  m->format = format;
  m->projectionType = projectionType;
  m->aov = aov;
  if (m->cellSide < 0) {
    // A tenth of the shorter reduced side, rounded up to a power of two and held within 8 to 32:
    // 640 x 480 at step 4 gives 12 and then 16, at step 1 it gives 48, 64 and finally 32. The
    // choice is stored, so a later init with another frame size keeps it unless cellSide is made
    // negative again.
    const int32_t q = (width < height ? width : height) / m->projectionStep / 10;
    int32_t p = q > 0 ? 1 : 0;
    while (p > 0 && p < q) p <<= 1;
    m->cellSide = p < 8 ? 8 : (p < 32 ? p : 32);
  }
  st |= tav_Panorama4Image_init(&m->canvas, m->cellSide, format, m->externalPixels);
  // The stitcher's init needs the step in place and the canvas initialised.
  m->stitcher.projStep = m->projectionStep;
  st |= tav_Panorama4Stitcher_init(&m->stitcher, projectionType, &m->canvas, width, height, m->queueMode, m->alphaMode,
                                   (int32_t)m->kernelMode, aov);
  if (m->externalPixels == 1) {
    if (!m->outputImage) return st | TAV_E_INVALID_STATE;
    st |= tav_Panorama4Image_setOutputImage(&m->canvas, m->outputImage, m->outputOrigin[0], m->outputOrigin[1], 1);
  }
  return st;
}

// The initial motion is applied first and the frame's motion after it, as in setCurrentFrame and
// transform, so that all three agree on the position.
uint32_t tav_Panorama4ImageMaker_attach(tav_Panorama4ImageMaker* m, tav_Image* frame, const tav_Mvec8Real* motion) {
  if (!m || !frame || !motion) return TAV_E_INVALID_ARG;
  tav_Mvec8Real g;
  uint32_t st = tav_Mvec8Real_mult(&g, motion, &m->initialMvec);
  return st | tav_Panorama4Stitcher_stitch(&m->stitcher, frame, &g, 1);
}

// Affects later calls only; a current motion that is already set was combined with the old value.
uint32_t tav_Panorama4ImageMaker_setInitialMvec(tav_Panorama4ImageMaker* m, const tav_Mvec8Real* motion) {
  if (!m) return TAV_E_INVALID_ARG;
  if (!motion) return tav_Mvec8Real_setIdentity(&m->initialMvec);
  m->initialMvec = *motion;
  return TAV_OK;
}

// Keeps the pointer alone, so the frame must live until the last output that uses it. A null frame
// turns the overlay off, and a null motion keeps the previous one.
uint32_t tav_Panorama4ImageMaker_setCurrentFrame(tav_Panorama4ImageMaker* m, tav_Image* frame,
                                                 const tav_Mvec8Real* motion) {
  if (!m) return TAV_E_INVALID_ARG;
  m->currentFrame = frame;
  return motion ? tav_Mvec8Real_mult(&m->currentMvec, motion, &m->initialMvec) : TAV_OK;
}

uint32_t tav_Panorama4ImageMaker_setOutputImage(tav_Panorama4ImageMaker* m, tav_Image* image) {
  if (!m) return TAV_E_INVALID_ARG;
  m->outputImage = image;
  return TAV_OK;
}

uint32_t tav_Panorama4ImageMaker_setOutputParam(tav_Panorama4ImageMaker* m, const int32_t area[4],
                                                const int32_t origin[4]) {
  if (!m) return TAV_E_INVALID_ARG;
  copyRect(m->outputArea, area);
  copyRect(m->outputOrigin, origin);
  return TAV_OK;
}

uint32_t tav_Panorama4ImageMaker_output(tav_Panorama4ImageMaker* m) {
  if (!m || !m->outputImage) return TAV_E_INVALID_ARG;
  if (!m->canvas.funcs) return TAV_E_INVALID_STATE;
  const int32_t* area = emptyRect(m->outputArea) ? nullptr : m->outputArea;
  const int32_t* origin = emptyRect(m->outputOrigin) ? nullptr : m->outputOrigin;
  const bool masks = (m->flags & TAV_P4IMAKER_INCREMENTAL) != 0;
  uint32_t st = 0;
  if (masks) {
    const int32_t L = m->canvas.shift;
    // The shift drops a partial cell, and an image that starts inside a cell can reach one more.
    // With side 32, a width of 34 starting at 31 covers 31 to 64, which is three cells: 34 >> 5 =
    // 1, plus 2.
    const int32_t mw = (m->outputImage->width >> L) + 2, mh = (m->outputImage->height >> L) + 2;
    if (m->cellMask.width != mw || m->cellMask.height != mh) {
      st |= tav_Panorama4BinaryImage_init(&m->cellMask, mw, mh, 0);
      st |= tav_Panorama4BinaryImage_init(&m->rowMask, 1, mh, 0);
      if (tav_failed(st)) return st;
    }
    st |= tav_Panorama4Image_getImage(&m->canvas, m->outputImage, area, origin, 32768, nullptr, &m->cellMask,
                                      &m->rowMask);
    // All cells now count as copied. The overlay comes later and clears the marks where it draws,
    // because the output no longer shows the plain canvas there.
    setAllBits(&m->cellMask);
    setAllBits(&m->rowMask);
  } else {
    st |= tav_Panorama4Image_getImage(&m->canvas, m->outputImage, area, origin, 32768, nullptr, nullptr, nullptr);
  }
  if (!m->currentFrame || tav_failed(st)) return st;
  const int32_t L = m->canvas.shift;
  // Without an origin the overlay starts at the corner of the canvas's first cell. The bounds
  // count cells, hence the shift, done unsigned because they may be negative.
  const int32_t at[2] = {origin ? origin[0] : (int32_t)((uint32_t)m->canvas.bounds[0] << L),
                         origin ? origin[1] : (int32_t)((uint32_t)m->canvas.bounds[1] << L)};
  return st | overlay(m, at, masks);
}

uint32_t tav_Panorama4ImageMaker_getBoundingRect(tav_Panorama4ImageMaker* m, int32_t rect[4]) {
  return inOutput(m, rect, tav_Panorama4Image_getBoundingRect);
}

uint32_t tav_Panorama4ImageMaker_getClippingRect(tav_Panorama4ImageMaker* m, int32_t rect[4]) {
  return inOutput(m, rect, tav_Panorama4Image_getClippingRect);
}

uint32_t tav_Panorama4ImageMaker_getPImageBoundingRect(tav_Panorama4ImageMaker*, int32_t*) { return TAV_E_UNSUPPORTED; }
uint32_t tav_Panorama4ImageMaker_getPImageClippingRect(tav_Panorama4ImageMaker*, int32_t*) { return TAV_E_UNSUPPORTED; }
uint32_t tav_Panorama4ImageMaker_clear(tav_Panorama4ImageMaker*) { return TAV_OK; }
uint32_t tav_Panorama4ImageMaker_reflesh(tav_Panorama4ImageMaker*) { return TAV_OK; }

// Takes a frame point to output coordinates in Q15, working on the grid reduced by the projection
// step: motion, frame size and point are all scaled to it. x / s and y / s drop the remainder, so
// points within one step give the same result.
uint32_t tav_Panorama4ImageMaker_transform(tav_Panorama4ImageMaker* m, const tav_Mvec8Real* motion, int32_t x,
                                           int32_t y, int32_t* outX, int32_t* outY) {
  if (!m || !motion || !outX || !outY || m->projectionStep <= 0) return TAV_E_INVALID_ARG;
  const int32_t s = m->projectionStep;
  tav_Mvec8Real g, scaled;
  uint32_t st = tav_Mvec8Real_mult(&g, motion, &m->initialMvec);
  st |= tav_SoftGyroUtil_similarTransform(&scaled, &g, nullptr, 1, (double)s);
  tav_Panorama4Projector p;
  st |= tav_construct_Panorama4Projector(&p, m->heap);
  st |= tav_Panorama4Projector_init(&p, (int32_t)m->projectionType, m->width / s, m->height / s, m->aov);
  if (!tav_failed(st)) st |= tav_Panorama4Projector_setMvec(&p, &scaled);
  int32_t cx = 0, cy = 0;
  if (!tav_failed(st)) st |= tav_Panorama4Projector_invTransF32(&p, &cx, &cy, x / s, y / s);
  // Destructed before the status is tested, so a failure releases the projector too. outX and outY
  // are written only on success: a point at 12.5 with origin 10 gives 409600 - 327680 = 81920,
  // which is 2.5 pixels.
  tav_destruct_Panorama4Projector(&p);
  if (tav_failed(st)) return st;
  *outX = (int32_t)((uint32_t)cx - ((uint32_t)m->outputOrigin[0] << 15));
  *outY = (int32_t)((uint32_t)cy - ((uint32_t)m->outputOrigin[1] << 15));
  return st;
}

}  // extern "C"
