/*
 * Draws shots onto a canvas through per-shot warp meshes, with a status word ORed along so that
 * one failing part does not hide the others. Init must run before attach and output: it sizes the
 * canvas, hands it to the stitcher and fixes the reduction ratio. Attach shrinks each frame, feeds
 * the copy to the colour corrector and the mask maker, then either draws the shot or lists it for
 * later. In direct mode output draws the listed shots and finishes the stitcher; in canvas mode it
 * copies the canvas out. Both drawing paths meet in stitchShot, which takes its geometry from
 * makeWarpMesh.
 */
#include "velti_scope/output/tav_panorama4_image_maker2.h"

#include <initializer_list>

#include "canvas_kernels/tav_panorama4_image_func.h"
#include "foundation/tav_array_list_steps.h"
#include "foundation/tav_memory.h"
#include "foundation/tav_status.h"
#include "velti_scope/stitch/tav_panorama4_stitcher_mesh.h"
#include "velti_scope/projection/tav_panorama4_projector.h"
#include "velti_scope/stitch/tav_panorama4_image_readout.h"

namespace {

// Shared by every mesh built here, and also the sampling step when the projector measures a
// footprint.
constexpr int32_t kMeshSpacing = 32;

bool has(const tav_Panorama4ImageMaker2* m, uint8_t bit) { return (m->flags & bit) != 0; }

// The callback's return value is dropped, so a client cannot stop the output through it.
void report(const tav_Panorama4ImageMaker2* m, int32_t v) {
  if (m->progress.function) m->progress.function(m->progress.context, v);
}

// The maker owns these pixels, so each copy is reset to zero size before the list that holds it is
// cleared.
void releaseReduced(tav_Panorama4ImageMaker2* m) {
  tav_Image* r = static_cast<tav_Image*>(m->reducedImages.data);
  for (int32_t k = 0; k < m->reducedImages.size; ++k) tav_Image_init(&r[k], 0, 0, nullptr, 255);
}

// Mesh of a homography-free node function: value(x, y, &vx, &vy) -> valid.
template <class F>
struct NodeFn {
  // The callable is held by value and reached through the void* context, which lets a capturing
  // lambda serve as a C callback. A point that cannot be mapped is marked as an invalid node and
  // is not an error: the status stays TAV_OK.
  F f;
  static uint32_t call(void* c, int32_t* valid, int32_t* x, int32_t* y, int32_t px, int32_t py) {
    *valid = static_cast<NodeFn*>(c)->f(px, py, x, y) ? 1 : 0;
    return TAV_OK;
  }
};
template <class F>
uint32_t setNodes(tav_Panorama4WarpMesh* mesh, F f) {
  // n lives on this stack frame, so the callback and its context are good only until the set call
  // returns.
  NodeFn<F> n{f};
  return tav_Panorama4WarpMesh_set(mesh, &n, &NodeFn<F>::call);
}

void widen(int32_t r[4], int32_t by) {
  r[0] -= by;
  r[1] -= by;
  r[2] += by;
  r[3] += by;
}

// The projector mesh of motion G over the canvas footprint of the frame
// rectangle `rect`, widened by 128 canvas pixels; nodes in 1/64 pixel.
uint32_t projectorMesh(tav_Panorama4ImageMaker2* m, tav_Panorama4WarpMesh* mesh, const tav_Mvec8Real* G,
                       const int32_t rect[4]) {
  // There is no early return below: every later step is skipped once st has failed, and the
  // projector is still destructed at the end. The caller constructs the mesh; this function
  // initialises it.
  tav_Panorama4Projector proj;
  uint32_t st = tav_construct_Panorama4Projector(&proj, m->heap);
  st |= tav_Panorama4Projector_init(&proj, m->projectionType, m->width, m->height, m->aov);
  st |= tav_Panorama4Projector_setMvec(&proj, G);
  int32_t R[4] = {0, 0, 0, 0};
  if (!tav_failed(st)) st |= tav_Panorama4Projector_getBoundingRect(&proj, R, rect, kMeshSpacing);
  widen(R, 128);
  if (!tav_failed(st)) st |= tav_Panorama4WarpMesh_init(mesh, R, kMeshSpacing);
  // The 6 asks for nodes with six fractional bits, the same scale that makeWarpMesh removes and
  // restores with its shifts by 6.
  if (!tav_failed(st)) st |= tav_Panorama4Projector_setTransWarpMesh(&proj, mesh, 6);
  tav_destruct_Panorama4Projector(&proj);
  return st;
}

// Draws one shot. maps and mask stay null when their flag is off, and neither is released here. A
// failing status from the mesh, map or mask step skips the drawing, while the mesh is destructed
// in either case.
uint32_t stitchShot(tav_Panorama4ImageMaker2* m, int32_t id, tav_Image* frame) {
  tav_Panorama4WarpMesh mesh;
  tav_construct_Panorama4WarpMesh(&mesh, m->heap);
  uint32_t st = tav_Panorama4ImageMaker2_makeWarpMesh(m, &mesh, id);
  tav_Image* maps = nullptr;
  tav_Image* mask = nullptr;
  if (has(m, TAV_P4MAKER_COLOR_CORRECT)) st |= tav_Panorama4ColorCorrector_getColorCorrectMap(&m->colorCorrector, &maps, id);
  if (has(m, TAV_P4MAKER_BLEND_MASK)) st |= tav_Panorama4BlendMaskMaker_getMask(&m->blendMaskMaker, &mask, (uint32_t)id);
  if (!tav_failed(st)) st |= tav_Panorama4Stitcher_stitch2(&m->stitcher, &mesh, frame, mask, maps, 1, nullptr);
  tav_destruct_Panorama4WarpMesh(&mesh);
  return st;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Panorama4ImageMaker2(tav_Panorama4ImageMaker2* m, tav_Environment* heap) {
  if (!m) return TAV_E_INVALID_ARG;
  // Must come before the part constructors, since it wipes the whole struct. It also leaves the
  // progress callback null and the canvas rectangle unset.
  tav_custom_memset(m, 0, sizeof(*m));
  m->heap = heap;
  uint32_t st = tav_construct_Panorama4Image(&m->canvas, heap);
  st |= tav_construct_Panorama4Stitcher(&m->stitcher, heap);
  st |= tav_construct_Panorama4Deformer(&m->deformer, heap);
  st |= tav_construct_Panorama4ColorCorrector(&m->colorCorrector, heap);
  st |= tav_construct_Panorama4BlendMaskMaker(&m->blendMaskMaker, heap);
  st |= tav_construct_ArrayList(&m->frames, heap, sizeof(tav_Image*));
  st |= tav_construct_ArrayList(&m->frameIds, heap, sizeof(int32_t));
  st |= tav_construct_ArrayList(&m->reducedImages, heap, sizeof(tav_Image));
  // Defaults that the client may change before init: canvas mode, shots drawn as they are
  // attached, colour correction and blend masks on, deformation off.
  m->outputMode = 0;
  m->cellSide = -1;
  m->projectionStep = 1;
  m->flags = TAV_P4MAKER_COLOR_CORRECT | TAV_P4MAKER_BLEND_MASK;
  return st;
}

// Precondition: the colour corrector and the mask maker have been emptied or destructed, because
// they view the reduced images released here. The frames themselves belong to the caller; just
// their pointers are dropped.
uint32_t tav_Panorama4ImageMaker2_memClear(tav_Panorama4ImageMaker2* m) {
  if (!m) return TAV_E_INVALID_ARG;
  releaseReduced(m);
  uint32_t st = tav_ArrayList_clear(&m->reducedImages);
  st |= tav_ArrayList_clear(&m->frames);
  return st | tav_ArrayList_clear(&m->frameIds);
}

uint32_t tav_destruct_Panorama4ImageMaker2(tav_Panorama4ImageMaker2* m) {
  if (!m) return TAV_E_INVALID_ARG;
  // The parts that view the reduced images go first.
  uint32_t st = tav_destruct_Panorama4ColorCorrector(&m->colorCorrector);
  st |= tav_destruct_Panorama4BlendMaskMaker(&m->blendMaskMaker);
  // Needs the lists still constructed, as it walks reducedImages to release the pixels; the lists
  // are destructed last.
  st |= tav_Panorama4ImageMaker2_memClear(m);
  // Goes before the canvas, whose address the stitcher was given in init.
  st |= tav_destruct_Panorama4Stitcher(&m->stitcher);
  st |= tav_destruct_Panorama4Image(&m->canvas);
  st |= tav_destruct_Panorama4Deformer(&m->deformer);
  st |= tav_destruct_ArrayList(&m->frames);
  st |= tav_destruct_ArrayList(&m->frameIds);
  return st | tav_destruct_ArrayList(&m->reducedImages);
}

// Stores the pointer only. In direct mode it has to be called before init, which lays the canvas
// over this image; in canvas mode any time before output will do.
uint32_t tav_Panorama4ImageMaker2_setOutputImage(tav_Panorama4ImageMaker2* m, tav_Image* image) {
  if (!m) return TAV_E_INVALID_ARG;
  m->outputImage = image;
  return TAV_OK;
}

// A null argument zeroes its rectangle. For canvasRect that means "not set", since left is then
// not below right. In direct mode init reads the rectangle's top-left corner, so set it
// beforehand.
uint32_t tav_Panorama4ImageMaker2_setOutputParam(tav_Panorama4ImageMaker2* m, const int32_t outputArea[4],
                                                 const int32_t canvasRect[4]) {
  if (!m) return TAV_E_INVALID_ARG;
  for (int i = 0; i < 4; ++i) {
    m->outputArea[i] = outputArea ? outputArea[i] : 0;
    m->canvasRect[i] = canvasRect ? canvasRect[i] : 0;
  }
  return TAV_OK;
}

uint32_t tav_Panorama4ImageMaker2_init(tav_Panorama4ImageMaker2* m, tav_Panorama4CorrespondenceManager* manager,
                                       int32_t width, int32_t height, uint32_t format, int32_t projectionType,
                                       double aov) {
  if (!m || !manager || width <= 0 || height <= 0) return TAV_E_INVALID_ARG;
  if (m->outputMode == 1 && !m->outputImage) return TAV_E_INVALID_STATE;
  // The corrector and the mask maker view the reduced images: empty them first.
  uint32_t st = tav_Panorama4ColorCorrector_memClear(&m->colorCorrector);
  st |= tav_Panorama4BlendMaskMaker_memClear(&m->blendMaskMaker);
  st |= tav_Panorama4ImageMaker2_memClear(m);
  m->width = width;
  m->height = height;
  m->format = format;
  m->projectionType = projectionType;
  m->aov = aov;
  const int32_t shorter = width < height ? width : height, longer = width > height ? width : height;
  // Picks the smallest power of two not below a tenth of the shorter side divided by the
  // projection step, held between 8 and a cap of 32 or 64. For 1920x1080 at step 1, tenth is 108,
  // p becomes 128 and the cap gives 32; for 320x240 at step 2, tenth is 12 and the side is 16. The
  // result is written back, so a later init keeps it unless the client sets a negative value
  // again.
  if (m->cellSide < 0) {
    const int32_t tenth = shorter / (m->projectionStep > 0 ? m->projectionStep : 1) / 10;
    int32_t p = 0;
    if (tenth > 0)
      for (p = 1; p < tenth;) p <<= 1;
    const int32_t cap = longer <= 2048 ? 32 : 64;
    m->cellSide = p < 8 ? 8 : (p < cap ? p : cap);
  }
  st |= tav_Panorama4Image_init(&m->canvas, m->cellSide, format, m->outputMode);
  // The step is handed over as a field ahead of the stitcher's init; the other settings go in as
  // arguments.
  m->stitcher.projStep = m->projectionStep;
  st |= tav_Panorama4Stitcher_init(&m->stitcher, (uint32_t)projectionType, &m->canvas, width, height,
                                   (uint32_t)m->queueMode, (uint32_t)m->alphaMode, m->kernelMode, aov);
  if (m->outputMode == 1)
    st |= tav_Panorama4Image_setOutputImage(&m->canvas, m->outputImage, m->canvasRect[0], m->canvasRect[1], 1);
  // Also serves attach and makeWarpMesh as the sign that init has run.
  m->correspondenceManager = manager;
  if (has(m, TAV_P4MAKER_DEFORM)) st |= tav_Panorama4Deformer_init(&m->deformer, manager);
  // Integer division keeps the ratio whole, so attach can cast it to the shrink factor without
  // loss. A 1920x1080 shot gives 1080 / 120 = 9 and a copy of 213x120; a shorter side below 120
  // gives 1, which keeps the full size.
  m->reductionRatio = shorter >= 120 ? (double)(shorter / 120) : 1.0;
  st |= tav_Panorama4ColorCorrector_init(&m->colorCorrector, manager, m->reductionRatio);
  st |= tav_Panorama4BlendMaskMaker_init(&m->blendMaskMaker, manager, m->reductionRatio);
  return st;
}

uint32_t tav_Panorama4ImageMaker2_attach(tav_Panorama4ImageMaker2* m, int32_t id, tav_Image* frame) {
  if (!m || !frame) return TAV_E_INVALID_ARG;
  if (!m->correspondenceManager || !m->canvas.funcs) return TAV_E_INVALID_STATE;
  uint32_t st = TAV_OK;
  // The deformer takes the full frame, not the reduced copy. Without deferral the deformation is
  // recalculated on every attach, because this shot's mesh is needed before the call returns.
  if (has(m, TAV_P4MAKER_DEFORM)) {
    st |= tav_Panorama4Deformer_addImage(&m->deformer, id, frame);
    if (!has(m, TAV_P4MAKER_DEFERRED)) st |= tav_Panorama4Deformer_calcDeform(&m->deformer);
  }
  Panorama4ImageFuncTable funcs;
  const uint32_t ts = tav_Panorama4ImageFunc_getFuncTable(&funcs, (int32_t)frame->format, -1);
  if (tav_failed(ts) || !funcs.shrinkToYuv444) return st | ts | TAV_E_UNSUPPORTED;
  // Room first in every list the shot enters: the appends below cannot fail,
  // so frames and frameIds always hold the same shots.
  const bool deferred = has(m, TAV_P4MAKER_DEFERRED);
  if (tav_failed(tav_list::reserveOne(&m->reducedImages)) ||
      (deferred && (tav_failed(tav_list::reserveOne(&m->frameIds)) || tav_failed(tav_list::reserveOne(&m->frames)))))
    return st | TAV_E_NO_MEMORY;
  tav_Image reduced;
  tav_construct_Image(&reduced, m->heap);
  const int32_t factor = (int32_t)m->reductionRatio;
  st |= tav_Image_init(&reduced, (int32_t)(frame->width / m->reductionRatio),
                       (int32_t)(frame->height / m->reductionRatio), nullptr, 29);
  if (tav_failed(st)) return st;
  const uint32_t shrunk = funcs.shrinkToYuv444(&reduced, frame, factor);
  // The copy is not in the list yet, so nothing else would release it.
  if (tav_failed(shrunk)) {
    tav_Image_init(&reduced, 0, 0, nullptr, 255);
    return st | shrunk;
  }
  // A shot the colour corrector or the mask maker could not take is still
  // drawn, without its map or mask; the failure is reported.
  if (has(m, TAV_P4MAKER_COLOR_CORRECT)) st |= tav_Panorama4ColorCorrector_addImage(&m->colorCorrector, id, &reduced);
  if (has(m, TAV_P4MAKER_BLEND_MASK))
    st |= tav_Panorama4BlendMaskMaker_addImage(&m->blendMaskMaker, (uint32_t)id, &reduced);
  // The image is stored by value: from here the list owns its pixels, and the local struct must
  // not be released.
  st |= tav_ArrayList_add(&m->reducedImages, &reduced);  // room was made
  // The id and the frame pointer go in at the same index, which is how output pairs them again.
  if (deferred) {
    st |= tav_ArrayList_add(&m->frameIds, &id);
    return st | tav_ArrayList_add(&m->frames, &frame);
  }
  // Recalculated after each attach from the shots added so far. Just the new shot is drawn;
  // earlier ones are not redrawn with the updated maps or masks.
  if (has(m, TAV_P4MAKER_COLOR_CORRECT)) st |= tav_Panorama4ColorCorrector_calc(&m->colorCorrector, nullptr);
  if (has(m, TAV_P4MAKER_BLEND_MASK)) st |= tav_Panorama4BlendMaskMaker_calc(&m->blendMaskMaker);
  return st | stitchShot(m, id, frame);
}

uint32_t tav_Panorama4ImageMaker2_output(tav_Panorama4ImageMaker2* m) {
  if (!m) return TAV_E_INVALID_ARG;
  if (!m->outputImage || !m->canvas.funcs) return TAV_E_INVALID_STATE;
  // Canvas mode ends here: the copy starts from the canvas pixel at canvasRect's top-left and
  // fills outputArea.
  if (m->outputMode != 1) {
    const int32_t origin[2] = {m->canvasRect[0], m->canvasRect[1]};
    return tav_Panorama4Image_getImage(&m->canvas, m->outputImage, m->outputArea, origin, 32768, nullptr, nullptr,
                                       nullptr);
  }
  tav_ParallelExecutor pool;
  uint32_t st = tav_construct_ParallelExecutor(&pool, m->heap);
  st |= tav_ParallelExecutor_init(&pool, 4, 1024);
  tav_ParallelExecutor* p = tav_failed(st) ? nullptr : &pool;  // no pool: the calling thread works
  // A pool that could not be set up is not an output failure, so its status is discarded and the
  // stages start from TAV_OK.
  st = TAV_OK;
  // Deformation, maps and masks are calculated over the whole set before the first shot is drawn,
  // since stitchShot reads all three. A failing stage does not stop the next; its status is ORed
  // in. The lists are kept, so another output call runs the stages and draws the shots again.
  if (has(m, TAV_P4MAKER_DEFERRED)) {
    if (has(m, TAV_P4MAKER_DEFORM)) st |= tav_Panorama4Deformer_calcDeform(&m->deformer);
    report(m, 6552);
    if (has(m, TAV_P4MAKER_COLOR_CORRECT)) st |= tav_Panorama4ColorCorrector_calc(&m->colorCorrector, p);
    report(m, 13104);
    if (has(m, TAV_P4MAKER_BLEND_MASK)) st |= tav_Panorama4BlendMaskMaker_calc(&m->blendMaskMaker);
    report(m, 19656);
    const int32_t n = m->frameIds.size;
    // Counting from 1 makes progress stand for finished shots: with n = 4 the reports are 22932,
    // 26208, 29484 and 32760. An empty list skips the loop and with it the division by n. The
    // product is taken in 64 bits so that a large count cannot overflow it.
    for (int32_t i = 1; i <= n; ++i) {
      st |= stitchShot(m, static_cast<int32_t*>(m->frameIds.data)[i - 1],
                       static_cast<tav_Image**>(m->frames.data)[i - 1]);
      if (p) st |= tav_ParallelExecutor_join(p);
      const int32_t v = 19656 + (int32_t)((13104 * (int64_t)i) / n);
      report(m, v < 32767 ? v : 32767);
    }
  }
  // For shots drawn at attach time this is the only stitching step of output.
  st |= tav_Panorama4Stitcher_stitchAll(&m->stitcher);
  tav_destruct_ParallelExecutor(&pool);
  return st;
}

// Precondition: mesh is constructed by the caller. A missing global motion returns before any
// working mesh exists, so nothing needs undoing.
uint32_t tav_Panorama4ImageMaker2_makeWarpMesh(tav_Panorama4ImageMaker2* m, tav_Panorama4WarpMesh* mesh, int32_t id) {
  if (!m || !mesh) return TAV_E_INVALID_ARG;
  tav_Panorama4CorrespondenceManager* cm = m->correspondenceManager;
  if (!cm) return TAV_E_INVALID_STATE;
  const int32_t w = m->width, h = m->height;
  tav_Mvec8Real G;
  uint32_t st = tav_Panorama4CorrespondenceManager_getGlobalMvec(cm, &G, id, 0);
  if (tav_failed(st)) return st;
  if (!has(m, TAV_P4MAKER_DEFORM)) {
    // One node spacing of margin around the frame, so that its edges lie inside the measured area.
    const int32_t frame[4] = {-32, -32, w + 32, h + 32};
    return projectorMesh(m, mesh, &G, frame);
  }
  // The deformer's correction K (undeformed to corrected frame points), its
  // inverse J, J through the calibration (A), the projector mesh (B), and
  // the output B then A.
  tav_Panorama4WarpMesh K, J, A, B;
  for (tav_Panorama4WarpMesh* x : {&K, &J, &A, &B}) tav_construct_Panorama4WarpMesh(x, m->heap);
  // The margin is the longer side, at most 1024, to leave room for corrections that move points
  // outside the frame. For 1920x1080, K covers -1024, -1024 to 2944, 2104.
  const int32_t big = (w > h ? w : h) < 1024 ? (w > h ? w : h) : 1024;
  const int32_t kr[4] = {-big, -big, w + big, h + big};
  st |= tav_Panorama4WarpMesh_init(&K, kr, kMeshSpacing);
  st |= tav_Panorama4Deformer_getWarpMesh(&m->deformer, &K, id);
  tav_Mvec8Real Mc, Mi;
  st |= tav_Panorama4CorrespondenceManager_getCalibratedMvec(cm, &Mc, id);
  tav_Mvec8Real_inv(&Mi, &Mc);
  int32_t R[4];
  // J runs opposite to K, so its domain is the area K maps onto, with two node spacings to spare.
  st |= tav_Panorama4WarpMesh_getDstBoundingRect(&K, R);
  widen(R, 64);
  st |= tav_Panorama4WarpMesh_init(&J, R, kMeshSpacing);
  st |= tav_Panorama4WarpMesh_inv(&J, &K);
  // Starts inside out, at plus and minus 2^30, so that the first corner replaces all four bounds.
  // A takes its points through Mc before J, so its domain is found by carrying J's corners back
  // through Mi.
  int32_t ar[4] = {0x40000000, 0x40000000, -0x40000000, -0x40000000};
  const int32_t cx[4] = {R[0], R[0], R[2], R[2]}, cy[4] = {R[1], R[3], R[1], R[3]};
  for (int k = 0; k < 4; ++k) {
    int32_t x = 0, y = 0;
    tav_Mvec8Real_trans2D(&Mi, &x, &y, cx[k], cy[k]);
    if (x < ar[0]) ar[0] = x;
    if (y < ar[1]) ar[1] = y;
    if (x > ar[2]) ar[2] = x;
    if (y > ar[3]) ar[3] = y;
  }
  widen(ar, 64);
  if (!tav_failed(st)) st |= tav_Panorama4WarpMesh_init(&A, ar, kMeshSpacing);
  if (!tav_failed(st))
    st |= setNodes(&A, [&](int32_t px, int32_t py, int32_t* x, int32_t* y) {
      int32_t qx = 0, qy = 0, valid = 0;
      // A point that leaves J's domain after the motion becomes an invalid node of A.
      tav_Mvec8Real_trans2D(&Mc, &qx, &qy, px, py);
      tav_Panorama4WarpMesh_trans(&J, &valid, x, y, qx, qy);
      return valid != 0;
    });
  // Measured over A's rectangle, so the canvas area of B follows the extended frame area that A
  // can answer for.
  if (!tav_failed(st)) st |= projectorMesh(m, &B, &G, A.rect);
  if (!tav_failed(st)) st |= tav_Panorama4WarpMesh_init(mesh, B.rect, kMeshSpacing);
  if (!tav_failed(st))
    st |= setNodes(mesh, [&](int32_t px, int32_t py, int32_t* x, int32_t* y) {
      // Runs from canvas to source: B gives the frame position x 64, A takes and returns whole
      // pixels, and the result is scaled up again. If B gives 6430, A is asked at 100, and an
      // answer of 103 is stored as 6592. The right shift rounds negative positions down, -10 to
      // -1. The left shifts go through uint32_t because shifting a negative int left was undefined
      // before C++20. A miss in either mesh leaves the node invalid.
      int32_t bx = 0, by = 0, valid = 0;
      tav_Panorama4WarpMesh_trans(&B, &valid, &bx, &by, px, py);
      if (!valid) return false;
      tav_Panorama4WarpMesh_trans(&A, &valid, x, y, bx >> 6, by >> 6);
      if (!valid) return false;
      *x = (int32_t)((uint32_t)*x << 6);
      *y = (int32_t)((uint32_t)*y << 6);
      return true;
    });
  // Reached on success and failure alike, as nothing returns after the four are constructed.
  for (tav_Panorama4WarpMesh* x : {&K, &J, &A, &B}) tav_destruct_Panorama4WarpMesh(x);
  return st;
}

uint32_t tav_Panorama4ImageMaker2_getPImageBoundingRect(tav_Panorama4ImageMaker2* m, int32_t rect[4]) {
  if (!m || !rect) return TAV_E_INVALID_ARG;
  return tav_Panorama4Image_getBoundingRect(&m->canvas, rect);
}

uint32_t tav_Panorama4ImageMaker2_getPImageClippingRect(tav_Panorama4ImageMaker2* m, int32_t rect[4]) {
  if (!m || !rect) return TAV_E_INVALID_ARG;
  return tav_Panorama4Image_getClippingRect(&m->canvas, rect);
}

uint32_t tav_Panorama4ImageMaker2_getBoundingRect(tav_Panorama4ImageMaker2* m, int32_t rect[4]) {
  if (!m || !rect) return TAV_E_INVALID_ARG;
  // Only the horizontal extent decides whether the rectangle counts as set.
  if (m->canvasRect[0] >= m->canvasRect[2]) return TAV_E_UNSUPPORTED;
  int32_t r[4];
  const uint32_t st = tav_Panorama4Image_getBoundingRect(&m->canvas, r);
  // i & 1 picks the x origin for entries 0 and 2 and the y origin for 1 and 3. With the canvas
  // origin at -200, -50, the canvas rectangle -100, 0, 300, 240 becomes 100, 50, 500, 290.
  for (int i = 0; i < 4; ++i) rect[i] = r[i] - m->canvasRect[i & 1];
  return st;
}

uint32_t tav_Panorama4ImageMaker2_getClippingRect(tav_Panorama4ImageMaker2* m, int32_t rect[4]) {
  if (!m || !rect) return TAV_E_INVALID_ARG;
  if (m->canvasRect[0] >= m->canvasRect[2]) return TAV_E_UNSUPPORTED;
  int32_t r[4];
  const uint32_t st = tav_Panorama4Image_getClippingRect(&m->canvas, r);
  // The same shift to output coordinates as for the bounding rectangle; rect is written even when
  // the status reports a failure.
  for (int i = 0; i < 4; ++i) rect[i] = r[i] - m->canvasRect[i & 1];
  return st;
}

uint32_t tav_Panorama4ImageMaker2_clear(tav_Panorama4ImageMaker2* m) { return m ? TAV_OK : TAV_E_INVALID_ARG; }
uint32_t tav_Panorama4ImageMaker2_reflesh(tav_Panorama4ImageMaker2* m) { return m ? TAV_OK : TAV_E_INVALID_ARG; }

}  // extern "C"
