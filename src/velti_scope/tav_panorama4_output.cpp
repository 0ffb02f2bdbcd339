// The output image: every used shot with its final motion (placed by the
// base motion) is handed to the output image maker, which builds the
// cylindrical panorama with colour correction and seam blend masks; and the
// older output that stitches the shots onto a temporary canvas.
#include "foundation/tav_memory.h"
#include "foundation/tav_status.h"
#include "velti_scope/output/tav_panorama4_image_maker2.h"
#include "velti_scope/tav_panorama4_internal.h"

using namespace tav_p4obj;

namespace {

void progress(tav_Panorama4* o, int32_t v) {
  if (o->progressFunction) o->progressFunction(o->progressContext, v);
}

double aovOf(const tav_Panorama4* o) { return o->engine.param.angleOfView; }

// Both output functions refresh this motion from the initial rotation before they compute the base
// motion.
uint32_t setInitialMvec(tav_Panorama4* o) {
  return tav_Mvec8Real_setRotationMatrix(&o->initialMvec, o->initialRotation, o->width, o->height, 0, aovOf(o));
}

// The motion of shot k placed by the base motion.
uint32_t placed(tav_Panorama4* o, int32_t k, const tav_Mvec8Real* base, tav_Mvec8Real* m) {
  tav_Mvec8Real s;
  uint32_t st = tav_Panorama4_getShotMotion(o, k, &s);
  // The shot's motion is the first factor and the base the second; a product of motions depends on
  // this order.
  return st | tav_Mvec8Real_mult(m, &s, base);
}

}  // namespace

extern "C" {

// Without rect the output image is allocated here to fit the whole panorama. With rect the
// caller's image is filled, and rect is rewritten to the part covered, relative to its old top
// left corner.
uint32_t tav_Panorama4_outputImage2(tav_Panorama4* o, tav_Image* output, int32_t rect[4]) {
  if (!o || !output) return TAV_E_INVALID_ARG;
  if (o->width <= 0 || o->height <= 0) return TAV_E_INVALID_STATE;
  auto* maker = static_cast<tav_Panorama4ImageMaker2*>(tav_Heap2_malloc(o->heap, sizeof(tav_Panorama4ImageMaker2)));
  if (!maker) return TAV_E_NO_MEMORY;
  // No early return from here on: errors gather in st, so the maker and the correspondence manager
  // are destroyed on every path.
  uint32_t st = tav_construct_Panorama4ImageMaker2(maker, o->heap);
  tav_Panorama4CorrespondenceManager cm;
  st |= tav_construct_Panorama4CorrespondenceManager(&cm, o->heap);
  st |= setInitialMvec(o);
  if (flag1(o, TAV_P4_F1_COLOR_CORRECTION))
    maker->flags |= TAV_P4MAKER_COLOR_CORRECT;
  else
    maker->flags &= (uint8_t)~TAV_P4MAKER_COLOR_CORRECT;
  tav_Mvec8Real base;
  st |= tav_Panorama4_computeBaseMvec(o, &base);
  const int32_t n = shotCount(o);
  // Used only with rect, where frames stay fetched until the output has run. Otherwise each frame
  // goes back right after it is attached.
  tav_Image** held = nullptr;
  if (rect) {
    maker->outputMode = 1;
    st |= tav_Panorama4ImageMaker2_setOutputImage(maker, output);
    st |= tav_Panorama4ImageMaker2_setOutputParam(maker, nullptr, rect);
    maker->flags |= TAV_P4MAKER_DEFERRED;
    held = static_cast<tav_Image**>(tav_Heap2_malloc(o->heap, (uint32_t)(sizeof(tav_Image*) * (n > 0 ? n : 1))));
    if (!held) st |= TAV_E_NO_MEMORY;
  }
  // Comes before the maker's init, which receives this manager.
  st |= tav_Panorama4CorrespondenceManager_init(&cm, o->width, o->height, 4, aovOf(o));
  if (!tav_failed(st)) st |= tav_Panorama4ImageMaker2_init(maker, &cm, o->width, o->height, o->format, 5, aovOf(o));
  if (!tav_failed(st)) {
    for (int32_t k = 0; k < n; ++k) {
      if (held) held[k] = nullptr;
      if (uses(o)[k] != 1) continue;
      const int32_t id = ids(o)[k];
      tav_Image* img = nullptr;
      const uint32_t gs = tav_Panorama4ImageListManager_get(&o->sourceImages, &img, id);
      // Kept apart from st so that one failed fetch skips only its own shot, while the error still
      // reaches the caller.
      st |= gs;
      if (tav_failed(gs) || !img) continue;
      tav_Mvec8Real m;
      st |= placed(o, k, &base, &m);
      // The id ties the motion stored here to the frame attached to the maker below.
      st |= tav_Panorama4CorrespondenceManager_add(&cm, id, &m);
      st |= tav_Panorama4ImageMaker2_attach(maker, id, img);
      if (held)
        held[k] = img;
      else
        st |= tav_Panorama4ImageListManager_release(&o->sourceImages, img, id);
    }
    // About a tenth of the final 32768. The maker gets the callback only after this, so its own
    // reports follow.
    progress(o, 3276);
    maker->progress.context = o->progressContext;
    maker->progress.function = o->progressFunction;
    if (!rect) {
      // The bounds depend on the motions, so they are asked for after the loop. Bounds of -40, 10,
      // 600, 250 give an image of 640 x 240.
      int32_t b[4] = {0, 0, 0, 0};
      st |= tav_Panorama4ImageMaker2_getPImageBoundingRect(maker, b);
      st |= tav_Image_init(output, b[2] - b[0], b[3] - b[1], nullptr, o->format);
      const int32_t area[4] = {0, 0, output->width, output->height};
      st |= tav_Panorama4ImageMaker2_setOutputImage(maker, output);
      st |= tav_Panorama4ImageMaker2_setOutputParam(maker, area, b);
      if (!tav_failed(st)) st |= tav_Panorama4ImageMaker2_output(maker);
    } else {
      st |= tav_Panorama4ImageMaker2_output(maker);
      int32_t c[4] = {0, 0, 0, 0};
      st |= tav_Panorama4ImageMaker2_getPImageClippingRect(maker, c);
      // Saved first, because rect[0] and rect[1] are overwritten before the last two entries need
      // them. With a corner of 100, 50 and a clip of 120, 50, 400, 300, rect becomes 20, 0, 300,
      // 250.
      const int32_t left = rect[0], top = rect[1];
      rect[0] = c[0] - left;
      rect[1] = c[1] - top;
      rect[2] = c[2] - left;
      rect[3] = c[3] - top;
    }
  }
  if (held) {
    for (int32_t k = 0; k < n; ++k)
      if (held[k]) st |= tav_Panorama4ImageListManager_release(&o->sourceImages, held[k], ids(o)[k]);
    tav_Heap2_free(o->heap, held);
  }
  st |= tav_destruct_Panorama4CorrespondenceManager(&cm);
  st |= tav_destruct_Panorama4ImageMaker2(maker);
  tav_Heap2_free(o->heap, maker);
  // Reported after a failure too, so it marks the end and not success.
  progress(o, 32768);
  return st;
}

uint32_t tav_Panorama4_outputImage(tav_Panorama4* o, tav_Image* output, int32_t rect[4]) {
  if (!o || !output) return TAV_E_INVALID_ARG;
  uint32_t st = setInitialMvec(o);
  // Queued work is finished and the worker released before the shots are read, so the rest runs on
  // the calling thread alone.
  if (o->worker) {
    st |= tav_Panorama4_flushWorker(o);
    st |= releaseWorker(o);
  }
  const int32_t n = shotCount(o);
  if (flag1(o, TAV_P4_F1_COLOR_CORRECTION) && !o->loadedMotions && n > 0) {
    tav_Image* first = nullptr;
    st |= tav_Panorama4ImageListManager_get(&o->sourceImages, &first, ids(o)[0]);
    if (first) {
      // The size is copied out because the frame must not be used after its release.
      const int32_t w = first->width, h = first->height;
      st |= tav_Panorama4ImageListManager_release(&o->sourceImages, first, ids(o)[0]);
      st |= tav_Panorama4_perturb(o, w, h, -1.0);
    }
  }
  tav_Panorama4Image canvas;
  tav_Panorama4Stitcher stitcher;
  st |= tav_construct_Panorama4Image(&canvas, o->heap);
  st |= tav_construct_Panorama4Stitcher(&stitcher, o->heap);
  st |= tav_Panorama4Image_init(&canvas, o->cellSize, o->format, 1);
  // Without rect the output size is known only when every shot has extended the canvas bounds, so
  // the shots are queued and drawn by stitchAll at the end.
  st |= tav_Panorama4Stitcher_init(&stitcher, (uint32_t)o->projectionType, &canvas, o->width, o->height,
                                   rect ? TAV_STITCH_QUEUE_RENDER : TAV_STITCH_QUEUE_DEFER, (uint32_t)o->blendType, 0,
                                   aovOf(o));
  if (rect && !tav_failed(st)) {
    st |= tav_Panorama4Image_setOutputImage(&canvas, output, rect[0], rect[1], 1);
    const int32_t side = canvas.cellSide;
    // Integer division cuts each edge to a multiple of the cell side: with side 64, the edges 130,
    // 70, 700, 500 become 128, 64, 640, 448.
    for (int i = 0; i < 4; ++i) canvas.clip[i] = rect[i] / side * side;
  }
  tav_Mvec8Real base;
  st |= tav_Panorama4_computeBaseMvec(o, &base);
  // Unlike outputImage2, the first failure ends the loop; the clean-up below still runs.
  for (int32_t k = 0; k < n && !tav_failed(st); ++k) {
    if (uses(o)[k] != 1) continue;
    tav_Image* img = nullptr;
    const uint32_t gs = tav_Panorama4ImageListManager_get(&o->sourceImages, &img, ids(o)[k]);
    st |= gs;
    if (tav_failed(gs) || !img) continue;
    tav_Mvec8Real m;
    st |= placed(o, k, &base, &m);
    st |= tav_Panorama4Stitcher_stitch(&stitcher, img, &m, 1);
    st |= tav_Panorama4ImageListManager_release(&o->sourceImages, img, ids(o)[k]);
  }
  if (!rect && !tav_failed(st)) {
    const int32_t side = canvas.cellSide;
    const int32_t* b = canvas.bounds;
    // The bounds count cells, not pixels. With side 64, bounds of -2, 0, 8, 5 give 640 x 320
    // pixels, and the output's corner lies at -128, 0.
    st |= tav_Image_init(output, (b[2] - b[0]) * side, (b[3] - b[1]) * side, nullptr, o->format);
    if (!tav_failed(st)) st |= tav_Panorama4Image_setOutputImage(&canvas, output, b[0] * side, b[1] * side, 1);
  }
  if (!tav_failed(st)) st |= tav_Panorama4Stitcher_stitchAll(&stitcher);
  // The stitcher goes first, since it was set up with a pointer to the canvas.
  st |= tav_destruct_Panorama4Stitcher(&stitcher);
  st |= tav_destruct_Panorama4Image(&canvas);
  return st;
}

}  // extern "C"
