// Live preview image and the rectangle and coverage queries.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>

#include "foundation/tav_status.h"
#include "motion/tav_mi_lsm_math.h"
#include "velti_scope/projection/tav_panorama4_projectors.h"
#include "velti_scope/stitch/tav_panorama4_image_readout.h"
#include "velti_scope/tav_panorama4_internal.h"

using namespace tav_p4obj;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Copies the bounds under their spin lock so the four values belong together, then turns cells
// into pixels. The caller must not hold boundsLock, or the loop never ends. The shift is done
// unsigned because cells can be negative: cell -2 with a shift of 5 gives -64.
void boundingCells(tav_Panorama4Image* c, int32_t out[4]) {
  while (!tav_AtomicInt32_compareAndSet(&c->boundsLock, 0, 1)) {
  }
  for (int i = 0; i < 4; ++i) out[i] = (int32_t)((uint32_t)c->bounds[i] << c->shift);
  tav_AtomicInt32_compareAndSet(&c->boundsLock, 1, 0);
}

// Expects the preview lock to be held, since it rewrites the masks and the key kept in the record.
// A preview with a size keeps it and the view is shrunk to fit; one without is allocated here at
// full canvas scale. A null frame still gives the stitched canvas and the outline of the current
// position.
uint32_t drawPreview(tav_Panorama4* o, tav_Image* preview, tav_Image* frame) {
  tav_Panorama4Image* canvas = &o->image;
  tav_Panorama4Stitcher* stc = &o->stitcher;
  const int32_t side = canvas->cellSide, L = canvas->shift;
  if (side <= 0 || L < 0) return TAV_E_INVALID_STATE;
  tav_Mvec8Real m;
  uint32_t st = toCanvasScale(o, &m, &o->previewMotion);
  int32_t cells[4], frameRect[4] = {0, 0, 0, 0};
  boundingCells(canvas, cells);
  const int32_t r = o->shrinkRatio * (stc->projStep > 0 ? stc->projStep : 1);
  const int32_t src[4] = {0, 0, o->width / r, o->height / r};
  st |= tav_Panorama4Stitcher_getBoundaryRect(stc, frameRect, &m, src);
  int32_t area[4];
  // An empty canvas has no extent, and its bounds must not stretch the area around the frame.
  const bool haveCells = cells[2] > cells[0] && cells[3] > cells[1];
  for (int i = 0; i < 4; ++i) area[i] = frameRect[i];
  if (haveCells) {
    area[0] = std::min(area[0], cells[0]);
    area[1] = std::min(area[1], cells[1]);
    area[2] = std::max(area[2], cells[2]);
    area[3] = std::max(area[3], cells[3]);
  }
  // The left and top edges go down to a cell border. The shift rounds towards minus infinity, so
  // with 32-pixel cells -70 becomes -96, where a division would give -64 and cut off part of the
  // area.
  area[0] = (int32_t)((uint32_t)(area[0] >> L) << L);
  area[1] = (int32_t)((uint32_t)(area[1] >> L) << L);
  if (canvas->maxWidth > 0) {
    // A frame may extend the view only as far as the canvas could still grow: with cells from 0 to
    // 800 and a maximum width of 1000, the left edge stops at -200 and the right at 1000.
    area[0] = std::max(area[0], cells[2] - canvas->maxWidth);
    area[2] = std::min(area[2], cells[0] + canvas->maxWidth);
  }
  if (canvas->maxHeight > 0) {
    area[1] = std::max(area[1], cells[3] - canvas->maxHeight);
    area[3] = std::min(area[3], cells[1] + canvas->maxHeight);
  }
  const int32_t aw = area[2] - area[0], ah = area[3] - area[1];
  if (aw <= 0 || ah <= 0) return st | TAV_ERROR;
  // k is the smallest whole shrink that fits both axes. An area 3000 wide in a 640 wide preview
  // needs k = 5, as 3000 / 4 = 750 is still too wide.
  int32_t k = 1;
  if (preview->width > 0 && preview->height > 0) {
    while (aw / k > preview->width || ah / k > preview->height) ++k;
    // The preview is centred on the area and its origin moved to a multiple of the cell side. For
    // an area from 0 to 3000 with k = 5 and cells of 32, 1500 - 1600 = -100 becomes -96.
    area[0] = ((area[0] + area[2]) / 2 - preview->width * k / 2) / side * side;
    area[1] = ((area[1] + area[3]) / 2 - preview->height * k / 2) / side * side;
  } else {
    st |= tav_Image_init(preview, aw & ~1, ah & ~1, nullptr, o->format);
    if (tav_failed(st)) return st;
  }
  tav_Image count;
  st |= tav_construct_Image(&count, o->heap);
  // One byte per cell of the preview, with two spare cells for those cut by its edges.
  const int32_t cw = (preview->width + 2 * side) >> L, ch = (preview->height + 2 * side) >> L;
  st |= tav_Image_init(&count, cw, ch, nullptr, 56);
  if (!tav_failed(st)) st |= tav_ImageUint8_clear(&count, 0);
  if (tav_failed(st)) {
    tav_Image_init(&count, 0, 0, nullptr, 255);
    return st;
  }
  const int32_t origin[2] = {area[0], area[1]};
  const uint8_t mark[3] = {(uint8_t)o->markColor[0], (uint8_t)o->markColor[1], (uint8_t)o->markColor[2]};
  if (flag0(o, TAV_P4_F0_PREVIEW_ATTR)) {
    // The masks count canvas cells, and k of them fit in one preview cell along each axis.
    const int32_t key = (cw + 1) * k;
    if (o->previewCellMask.width != key) {
      st |= tav_Panorama4BinaryImage_init(&o->previewCellMask, key, (ch + 1) * k, 0);
      st |= tav_Panorama4BinaryImage_init(&o->previewRowMask, 1, (ch + 1) * k, 0);
    } else if (!(o->previewKey[0] == area[0] && o->previewKey[1] == area[1] && o->previewKey[4] == k)) {
      st |= tav_Panorama4BinaryImage_init(&o->previewCellMask, key, (ch + 1) * k, 0);
      st |= tav_Panorama4BinaryImage_init(&o->previewRowMask, 1, (ch + 1) * k, 0);
    }
    st |= tav_Panorama4Stitcher_getImage(stc, preview, &count, origin, k, &o->previewCellMask, &o->previewRowMask);
    // getImage has to see the masks as the previous call left them, so all bits are set only after
    // it and before the live frame is drawn.
    for (tav_Panorama4BinaryImage* b : {&o->previewCellMask, &o->previewRowMask})
      if (b->bits) std::memset(b->bits, 0xFF, sizeof(uint32_t) * (size_t)b->wordsPerRow * (size_t)b->height);
    if (frame)
      st |= tav_Panorama4Stitcher_drawImage(stc, preview, origin, frame, &m, 128, k, &count, o->shrinkRatio,
                                            &o->previewCellMask, &o->previewRowMask);
    st |= tav_Panorama4Stitcher_drawFrame(stc, preview, origin, &m, k, 0, 0, mark);
    o->previewKey[0] = area[0];
    o->previewKey[1] = area[1];
    o->previewKey[2] = area[2];
    o->previewKey[3] = area[3];
    o->previewKey[4] = k;
  } else {
    st |= tav_Panorama4Stitcher_getImage(stc, preview, &count, origin, k, nullptr, nullptr);
    if (frame)
      st |= tav_Panorama4Stitcher_drawImage(stc, preview, origin, frame, &m, 128, k, &count, o->shrinkRatio, nullptr,
                                            nullptr);
    st |= tav_Panorama4Stitcher_drawFrame(stc, preview, origin, &m, k, 0, 0, mark);
  }
  tav_Image_init(&count, 0, 0, nullptr, 255);
  if (o->guideMode >= 0) {
    tav_Mvec8Real targets[TAV_P4GUIDE_MAX_TARGETS];
    int32_t n = 0;
    st |= tav_Panorama4Guide_getMvec(&o->guide, &n, targets, TAV_P4GUIDE_MAX_TARGETS);
    const uint8_t green[3] = {128, 255, 0};
    for (int32_t i = 0; i < n; ++i) {
      tav_Mvec8Real t;
      st |= toCanvasScale(o, &t, &targets[i]);
      st |= tav_Panorama4Stitcher_drawFrame(stc, preview, origin, &t, k, 0, 0, green);
    }
  }
  return st;
}

// Stitches every used shot (placed by the base motion) onto a temporary
// canvas and reads one rectangle of it.
uint32_t shotsRect(tav_Panorama4* o, int32_t rect[4], bool clipping) {
  // With clipping set it returns the rectangle from the coverage canvas, otherwise the bounds in
  // whole cells. The rectangle is zeroed first, so an early failure leaves an empty one. Besides
  // the temporary canvas it also rewrites initialMvec in the record.
  rect[0] = rect[1] = rect[2] = rect[3] = 0;
  uint32_t st = tav_Mvec8Real_setRotationMatrix(&o->initialMvec, o->initialRotation, o->width, o->height, 0,
                                                o->engine.param.angleOfView);
  auto* canvas = static_cast<tav_Panorama4Image*>(tav_Heap2_malloc(o->heap, sizeof(tav_Panorama4Image)));
  auto* stc = static_cast<tav_Panorama4Stitcher*>(tav_Heap2_malloc(o->heap, sizeof(tav_Panorama4Stitcher)));
  if (!canvas || !stc) {
    tav_Heap2_free(o->heap, canvas);
    tav_Heap2_free(o->heap, stc);
    return st | TAV_E_NO_MEMORY;
  }
  st |= tav_construct_Panorama4Image(canvas, o->heap);
  st |= tav_construct_Panorama4Stitcher(stc, o->heap);
  tav_Image blank;
  tav_construct_Image(&blank, o->heap);
  st |= tav_Panorama4Image_init(canvas, clipping ? 32 : o->cellSize, o->format, 1);
  stc->projStep = 1;
  stc->srcRect[0] = stc->srcRect[1] = 0;
  stc->srcRect[2] = o->width;
  stc->srcRect[3] = o->height;
  // The bounds need no pixels, so stitching is deferred and shots are passed without an image.
  // Clipping needs real coverage and uses the blank frame in place of each shot.
  st |= tav_Panorama4Stitcher_init(stc, (uint32_t)o->projectionType, canvas, o->width, o->height,
                                   clipping ? TAV_STITCH_QUEUE_COVERAGE : TAV_STITCH_QUEUE_DEFER,
                                   (uint32_t)o->blendType, clipping ? 0 : 1, o->engine.param.angleOfView);
  if (clipping) st |= tav_Image_init(&blank, o->width, o->height, nullptr, o->format);
  tav_Mvec8Real base;
  st |= tav_Panorama4_computeBaseMvec(o, &base);
  for (int32_t k = 0; k < shotCount(o) && !tav_failed(st); ++k) {
    // A shot beyond the end of the use list counts as used; a listed one must hold exactly 1.
    if (k < o->imageUseList.size && uses(o)[k] != 1) continue;
    tav_Mvec8Real m, mb;
    st |= tav_Panorama4_getShotMotion(o, k, &m);
    st |= tav_Mvec8Real_mult(&mb, &m, &base);
    st |= tav_Panorama4Stitcher_stitch(stc, clipping ? &blank : nullptr, &mb, clipping ? 1 : 0);
  }
  if (clipping) {
    st |= tav_Panorama4Image_getClippingRect(canvas, rect);
  } else {
    boundingCells(canvas, rect);
  }
  tav_Image_init(&blank, 0, 0, nullptr, 255);
  // The stitcher was set up on this canvas, so it is destroyed first. The memory of both is freed
  // only after their destructors have run.
  st |= tav_destruct_Panorama4Stitcher(stc);
  st |= tav_destruct_Panorama4Image(canvas);
  tav_Heap2_free(o->heap, stc);
  tav_Heap2_free(o->heap, canvas);
  return st;
}

}  // namespace

extern "C" {

uint32_t tav_Panorama4_getPreviewImage(tav_Panorama4* o, tav_Image* preview, tav_Image* frame) {
  if (!o || !preview) return TAV_E_INVALID_ARG;
  if (!flag0(o, TAV_P4_F0_STITCH_PREVIEW)) return TAV_E_UNSUPPORTED;
  lockPreview(o);
  // All returns of drawPreview lead back here, so the lock is released on failure as well.
  const uint32_t st = drawPreview(o, preview, frame);
  unlockPreview(o);
  return st;
}

uint32_t tav_Panorama4_getBoundingRect(tav_Panorama4* o, int32_t rect[4]) {
  if (!o || !rect) return TAV_E_INVALID_ARG;
  return shotsRect(o, rect, false);
}

uint32_t tav_Panorama4_getClippingRect(tav_Panorama4* o, int32_t rect[4]) {
  if (!o || !rect) return TAV_E_INVALID_ARG;
  return shotsRect(o, rect, true);
}

// Tests a grid of 64 x 32 directions against every shot. The result counts hits times 16, so all
// 2048 give 32768 and 512 give 8192, a quarter. Grid points weigh the same at any height, so this
// is a share of the window in angles, not of the sphere's surface.
uint32_t tav_Panorama4_getFillRatio(tav_Panorama4* o, int32_t* ratio, const int32_t* window) {
  if (!o || !ratio) return TAV_E_INVALID_ARG;
  // Left, top, right and bottom in 1/32768 radian: 102943 is pi and 51471 half of it, which spans
  // the whole sphere.
  static const int32_t kSphere[4] = {-102943, -51471, 102943, 51471};
  const int32_t* w = window ? window : kSphere;
  constexpr int32_t kCols = 64, kRows = 32;
  auto* grid = static_cast<int32_t*>(tav_Heap2_malloc(o->heap, sizeof(int32_t) * 3 * kCols * kRows));
  if (!grid) return TAV_E_NO_MEMORY;
  for (int32_t i = 0; i < kRows; ++i) {
    // Dividing by one less than the number of rows puts the first and last rows exactly on the
    // window's edges.
    const int32_t p = (int32_t)(w[1] + i * ((double)w[3] - w[1]) / (kRows - 1));
    int32_t sp = 0, cp = 0;
    tav_mi_lsm_sincos(&sp, &cp, p);
    for (int32_t j = 0; j < kCols; ++j) {
      const int32_t y = (int32_t)(w[0] + j * ((double)w[2] - w[0]) / (kCols - 1));
      int32_t sy = 0, cy = 0;
      tav_mi_lsm_sincos(&sy, &cy, y);
      int32_t* d = grid + 3 * (i * kCols + j);
      // A unit vector in 1/32768 units; the shift brings the product of two such factors back to
      // that scale.
      d[0] = (cp * sy) >> 15;
      d[1] = sp;
      d[2] = (cp * cy) >> 15;
    }
  }
  uint8_t covered[kCols * kRows];
  std::memset(covered, 0, sizeof covered);
  tav_Panorama4ProjectorCylindrical proj;
  uint32_t st = tav_construct_Panorama4ProjectorCylindrical(&proj, o->heap);
  st |= tav_Panorama4ProjectorCylindrical_init(&proj, o->width, o->height, o->engine.param.angleOfView);
  tav_Mvec8Real m;
  tav_Mvec8Real_setIdentity(&m);
  st |= tav_Panorama4ProjectorCylindrical_setMvec(&proj, &m);
  int32_t a0 = 0, b0 = 0, a1 = 0, b1 = 0;
  st |= tav_Panorama4ProjectorCylindrical_srcCoord2Rad(&proj, &a0, &b0, 0, 0);
  // The projector takes pixel positions times 32768, so a side must stay below 65536 to fit in 32
  // bits. The two opposite corners under the identity motion give the frame's extent, valid for
  // any shot because the shot's own motion is set later.
  st |= tav_Panorama4ProjectorCylindrical_srcCoord2Rad(&proj, &a1, &b1, o->width * 32768, o->height * 32768);
  const int32_t xlo = std::min(a0, a1), xhi = std::max(a0, a1), ylo = std::min(b0, b1), yhi = std::max(b0, b1);
  tav_Mvec8Real base;
  st |= tav_Panorama4_computeBaseMvec(o, &base);
  int32_t count = 0;
  for (int32_t k = 0; k < shotCount(o) && !tav_failed(st); ++k) {
    tav_Mvec8Real s, mb;
    st |= tav_Panorama4_getShotMotion(o, k, &s);
    st |= tav_Mvec8Real_mult(&mb, &s, &base);
    st |= tav_Panorama4ProjectorCylindrical_setMvec(&proj, &mb);
    for (int32_t c = 0; c < kCols * kRows; ++c) {
      // A direction already seen is skipped, so overlapping shots count it once.
      if (covered[c]) continue;
      const int32_t* d = grid + 3 * c;
      // The flag starts at 1 and a hit needs 0, so a direction the projector does not accept stays
      // uncovered.
      int32_t flag = 1, x = 0, y = 0;
      tav_Panorama4ProjectorCylindrical_transF32_3D2D(&proj, &flag, &x, &y, d[0], d[1], d[2]);
      if (flag == 0 && x >= xlo && x <= xhi && y >= ylo && y <= yhi) {
        covered[c] = 1;
        ++count;
      }
    }
  }
  st |= tav_destruct_Panorama4ProjectorCylindrical(&proj);
  tav_Heap2_free(o->heap, grid);
  *ratio = count * 16;
  return st;
}

uint32_t tav_Panorama4_roundTheWorld(tav_Panorama4* o, int32_t* coverage) {
  if (!o || !coverage) return TAV_E_INVALID_ARG;
  *coverage = 0;
  const double aov = o->engine.param.angleOfView;
  const double w = o->width, h = o->height;
  // The angle of view spans the diagonal in degrees, and the shorter side gets its proportional
  // share. For 4000 x 3000 at 60 degrees that is 36 degrees, and the tangent of half of it, 0.325,
  // is the reach on each side of the yaw.
  const double half = std::fabs(std::tan(std::fmin(w, h) * aov / std::sqrt(w * w + h * h) * kPi / 360));
  tav_Mvec8Real base;
  uint32_t st = tav_Panorama4_computeBaseMvec(o, &base);
  const int32_t n = shotCount(o);
  if (n == 0) return st;
  // Disjoint intervals, at most two per shot.
  auto* iv = static_cast<double*>(tav_Heap2_malloc(o->heap, (uint32_t)(sizeof(double) * 4u * (uint32_t)n)));
  if (!iv) return st | TAV_E_NO_MEMORY;
  int32_t count = 0;
  auto addInterval = [&](double a, double b) {
    // Merge with every interval it overlaps.
    for (int32_t i = 0; i < count;) {
      // One pass is enough although a and b grow: an interval passed over earlier touches neither
      // the new one nor any stored one, hence not their union.
      if (iv[2 * i] <= b && a <= iv[2 * i + 1]) {
        a = std::fmin(a, iv[2 * i]);
        b = std::fmax(b, iv[2 * i + 1]);
        // The last interval fills the gap, so i stays where it is to test the one moved in.
        iv[2 * i] = iv[2 * (count - 1)];
        iv[2 * i + 1] = iv[2 * (count - 1) + 1];
        --count;
      } else {
        ++i;
      }
    }
    iv[2 * count] = a;
    iv[2 * count + 1] = b;
    ++count;
  };
  for (int32_t k = 0; k < n; ++k) {
    tav_Mvec8Real m, mb;
    st |= tav_Panorama4_getShotMotion(o, k, &m);
    st |= tav_Mvec8Real_mult(&mb, &m, &base);
    double yaw = 0, pitch = 0, roll = 0;
    st |= tav_Mvec8Real_estimateRotationAngle(&yaw, &pitch, &roll, &mb, o->width, o->height, aov);
    const double a = yaw - half, b = yaw + half;
    // A span across the seam is cut in two. Yaw -3.0 with a reach of 0.325 starts at -3.325, which
    // gives -3.142 to -2.675 and 2.958 to 3.142.
    if (a < -kPi) {
      addInterval(-kPi, b);
      addInterval(a + 2 * kPi, kPi);
    } else if (b > kPi) {
      addInterval(a, kPi);
      addInterval(-kPi, b - 2 * kPi);
    } else {
      addInterval(a, b);
    }
  }
  double total = 0;
  // The intervals are disjoint, so their lengths simply add up. A full turn is reported as 32768
  // and half a turn as 16384.
  for (int32_t i = 0; i < count; ++i) total += iv[2 * i + 1] - iv[2 * i];
  tav_Heap2_free(o->heap, iv);
  *coverage = (int32_t)(total * 32768 / (2 * kPi) + 0.5);
  return st;
}

}  // extern "C"
