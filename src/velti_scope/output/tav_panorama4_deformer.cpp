/*
 * Measures each new shot against the earlier ones it overlaps and turns the results into one warp
 * mesh per shot. addImage stores a pyramid and the global motion, which it reads from the
 * correspondence manager, so init and the shot's registration there come first. calcDeform lends
 * the stored pyramids to the single soft gyro, chains the successful measurements to the shot and
 * has getWarpMesh build the mesh, with nodeValue working out each node. Shots are handled in list
 * order, so a later shot can follow the finished mesh of an earlier one.
 */
#include "velti_scope/output/tav_panorama4_deformer.h"

#include <cmath>

#include "foundation/tav_array_list_steps.h"
#include "foundation/tav_memory.h"
#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"

namespace {

using Shot = tav_Panorama4DeformerShot;
using Correction = tav_Panorama4DeformerCorrection;

Shot* shotsOf(tav_Panorama4Deformer* d) { return static_cast<Shot*>(d->shots.data); }
int32_t* enabledOf(tav_Panorama4Deformer* d) { return static_cast<int32_t*>(d->enabled.data); }

Shot* findShot(tav_Panorama4Deformer* d, int32_t id) {
  for (int32_t k = 0; k < d->shots.size; ++k)
    if (shotsOf(d)[k].id == id) return &shotsOf(d)[k];
  return nullptr;
}

// Frees through the shot's own heap and touches no list, so addImage can also use it on a record
// that was never stored. The next pointer is read before its node is freed, and the pyramid's
// images are emptied before the array that holds them goes.
void releaseShot(Shot* s) {
  for (Correction* c = s->corrections; c;) {
    Correction* next = c->next;
    tav_Heap2_free(s->heap, c);
    c = next;
  }
  s->corrections = nullptr;
  if (s->pyramid) {
    for (int32_t l = 0; l < s->levels; ++l) tav_Image_init(&s->pyramid[l], 0, 0, nullptr, 255);
    tav_Heap2_free(s->heap, s->pyramid);
    s->pyramid = nullptr;
  }
  tav_destruct_Panorama4WarpMesh(&s->mesh);
}

// One pair correction of shot S towards shot O, prepared for the nodes.
struct Term {
  // P is the motion from S to O that the stored global motions imply and N the measured one. corr
  // goes to O by measurement and back by P, so it is the identity when the two agree.
  tav_Mvec8Real corr;  // P^-1 x N
  tav_Mvec8Real back;  // P^-1
  tav_Mvec8Real measured;
  const tav_Panorama4WarpMesh* otherMesh;  // null when O has no mesh
  // (dx, dy) is twice the way from the centre of S to the centre of O, in coordinates of S, and
  // (mx, my) is the point halfway. length is the size of (dx, dy) times the shorter frame side.
  double dx, dy, mx, my, length;
};

struct NodeContext {
  const Term* terms;
  int32_t count;
};

double weightOf(const Term& t, double x, double y) {
  if (!(t.length > 0)) return 0.5;
  double w = ((x - t.mx) * t.dx + (y - t.my) * t.dy) / t.length * 0.5 + 0.5;
  return w < 0 ? 0 : (w > 0.5 ? 0.5 : w);
}

// Averages the positions the terms propose, by weight, and fills a total below 0.5 up with the
// node's own position. A single term of weight 0.25 that shifts the node by 8 therefore moves it
// by 4, and without terms the node stays where it is.
uint32_t nodeValue(void* context, int32_t* valid, int32_t* outX, int32_t* outY, int32_t px, int32_t py) {
  const NodeContext* c = static_cast<const NodeContext*>(context);
  const double x = px, y = py;
  double W = 0, X = 0, Y = 0;
  for (int32_t k = 0; k < c->count; ++k) {
    const Term& t = c->terms[k];
    const double tp = weightOf(t, x, y);
    double zx, zy, z;
    tav_Mvec8Real_trans3DReal(&t.corr, &zx, &zy, &z, x, y, 1.0);
    // A depth near or below zero would throw the projected point far off or mirror it. The skipped
    // term adds no weight, so the others or the node's own position take its share.
    if (z < 0.1) continue;
    double ux, uy;
    tav_Mvec8Real_trans2DReal(&t.corr, &ux, &uy, x, y);
    // O may itself have been bent, so the measured point is first moved by O's mesh and then
    // brought back by P^-1. Outside that mesh the plain measured point is used.
    if (t.otherMesh) {
      double sx, sy;
      tav_Mvec8Real_trans2DReal(&t.measured, &sx, &sy, x, y);
      int32_t ok = 0, ox = 0, oy = 0;
      // Converting a double that does not fit int32 is undefined, so the range is tested first.
      // NaN fails the comparisons too and leaves ok at 0.
      if (sx > -1e9 && sx < 1e9 && sy > -1e9 && sy < 1e9)
        tav_Panorama4WarpMesh_trans(t.otherMesh, &ok, &ox, &oy, (int32_t)sx, (int32_t)sy);
      if (ok)
        tav_Mvec8Real_trans2DReal(&t.back, &ux, &uy, ox, oy);
      else
        tav_Mvec8Real_trans2DReal(&t.back, &ux, &uy, sx, sy);
    }
    W += tp;
    X += tp * ux;
    Y += tp * uy;
  }
  if (W < 0.5) {
    X += x * (0.5 - W);
    Y += y * (0.5 - W);
    W = 0.5;
  }
  // Nodes hold whole pixels. One that would move more than 4095 pixels along either axis is marked
  // invalid, which also keeps the casts in range.
  const double rx = std::trunc(X / W), ry = std::trunc(Y / W);
  *valid = std::fabs(rx - x) <= 4095 && std::fabs(ry - y) <= 4095;
  *outX = *valid ? (int32_t)rx : 0;
  *outY = *valid ? (int32_t)ry : 0;
  return TAV_OK;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Panorama4Deformer(tav_Panorama4Deformer* def, tav_Environment* heap) {
  if (!def) return TAV_E_INVALID_ARG;
  tav_custom_memset(def, 0, sizeof(*def));
  def->heap = heap;
  uint32_t st = tav_construct_ArrayList(&def->shots, heap, sizeof(Shot));
  st |= tav_construct_ArrayList(&def->enabled, heap, sizeof(int32_t));
  st |= tav_construct_SoftGyro(&def->softGyro, heap);
  tav_SoftGyro& g = def->softGyro;
  g.targetPixels = 76800;
  g.minPixelsPerLevel = 2400;
  g.modelType = 3;
  g.fitKind = 3;
  g.globalSearchMode = 0;
  g.incrementalSearch = 0;
  g.searchRadiusRatio = 4096;
  g.rebuild = 0;
  g.executor = nullptr;
  return st;
}

uint32_t tav_Panorama4Deformer_memClear(tav_Panorama4Deformer* def) {
  if (!def) return TAV_E_INVALID_ARG;
  // Clearing the list drops the records but not the corrections, pyramids and meshes they own.
  for (int32_t k = 0; k < def->shots.size; ++k) releaseShot(&shotsOf(def)[k]);
  uint32_t st = tav_ArrayList_clear(&def->shots);
  return st | tav_ArrayList_clear(&def->enabled);
}

uint32_t tav_destruct_Panorama4Deformer(tav_Panorama4Deformer* def) {
  if (!def) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4Deformer_memClear(def);
  st |= tav_destruct_SoftGyro(&def->softGyro);
  st |= tav_destruct_ArrayList(&def->shots);
  return st | tav_destruct_ArrayList(&def->enabled);
}

uint32_t tav_Panorama4Deformer_init(tav_Panorama4Deformer* def, tav_Panorama4CorrespondenceManager* manager) {
  if (!def || !manager) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4Deformer_memClear(def);
  // The manager is borrowed and not released here. Its size is copied now, so it has to be
  // initialised before this call.
  def->correspondenceManager = manager;
  def->width = manager->width;
  def->height = manager->height;
  return st | tav_SoftGyro_init(&def->softGyro, def->width, def->height);
}

uint32_t tav_Panorama4Deformer_addImage(tav_Panorama4Deformer* def, int32_t id, tav_Image* frame) {
  if (!def || !frame) return TAV_E_INVALID_ARG;
  // Room in both lists first: a failed growth would empty one of them, and
  // entry k of the two belongs to the same shot.
  if (tav_failed(tav_list::reserveOne(&def->shots)) || tav_failed(tav_list::reserveOne(&def->enabled)))
    return TAV_E_NO_MEMORY;
  uint32_t st = tav_SoftGyro_setBaseImage(&def->softGyro, frame);
  if (tav_failed(st)) return st;
  Shot s;
  tav_custom_memset(&s, 0, sizeof(s));
  s.id = id;
  s.heap = def->heap;
  s.levels = def->softGyro.levelNum;
  tav_construct_Panorama4WarpMesh(&s.mesh, def->heap);
  tav_Mvec8Real_setIdentity(&s.mvec);
  // The motion is fixed at this moment: getWarpMesh goes on using it even if the manager's is
  // updated later. An id unknown to the manager leaves the identity.
  tav_Panorama4CorrespondenceManager_getGlobalMvec(def->correspondenceManager, &s.mvec, id, 1);
  if (s.levels > 0) {
    s.pyramid = static_cast<tav_Image*>(tav_Heap2_malloc(def->heap, (uint32_t)(sizeof(tav_Image) * s.levels)));
    if (!s.pyramid) return TAV_E_NO_MEMORY;
    for (int32_t l = 0; l < s.levels; ++l) {
      tav_construct_Image(&s.pyramid[l], def->heap);
      // The gyro has one base pyramid for all frames, so the shot needs its own copy of each
      // level.
      st |= tav_Image_copy(&s.pyramid[l], &def->softGyro.basePyramid[l]);
    }
  }
  const int32_t one = 1;
  if (tav_failed(st)) {
    releaseShot(&s);
    return st;
  }
  st |= tav_ArrayList_add(&def->shots, &s);  // room was made
  st |= tav_ArrayList_add(&def->enabled, &one);
  return st;
}

uint32_t tav_Panorama4Deformer_calcDeform(tav_Panorama4Deformer* def) {
  if (!def) return TAV_E_INVALID_ARG;
  tav_SoftGyro& g = def->softGyro;
  // The gyro's own pyramids are put back at the end. Otherwise it would keep pointing at images
  // that belong to the shots and are freed with them.
  tav_Image* keepBase = g.basePyramid;
  tav_Image* keepCurrent = g.currentPyramid;
  tav_Panorama4CorrespondenceManager* cm = def->correspondenceManager;
  uint32_t st = TAV_OK;
  for (int32_t i = 0; i < def->shots.size; ++i) {
    Shot* S = &shotsOf(def)[i];
    if (S->state != 0 || enabledOf(def)[i] != 1) continue;
    bool based = false;
    for (int32_t j = 0; j < i; ++j) {
      Shot* O = &shotsOf(def)[j];
      double r = 0;
      tav_Panorama4CorrespondenceManager_calcOverlapRatio(cm, &r, S->id, O->id);
      if (!(r >= 0.1) || !S->pyramid || !O->pyramid) continue;
      // The base side is prepared once per shot, at the first overlap that qualifies; after that
      // only the current side changes.
      if (!based) {
        g.basePyramid = S->pyramid;
        tav_SoftGyro_setBaseImage(&g, nullptr);
        based = true;
      }
      tav_Mvec8Real M;
      tav_Mvec8Real_setIdentity(&M);
      tav_Panorama4CorrespondenceManager_getMvec(cm, &M, S->id, O->id);
      tav_SoftGyro_setState(&g, nullptr, &M);
      g.currentPyramid = O->pyramid;
      tav_SoftGyro_addImage(&g, nullptr);
      // Preset to failure, so a query that writes nothing does not count as a success.
      uint32_t failure = 1;
      tav_SoftGyro_getFailureCode(&g, &failure);
      if (failure != 0) continue;
      tav_SoftGyro_outputMvecReal(&g, &M);
      auto* c = static_cast<Correction*>(tav_Heap2_malloc(def->heap, sizeof(Correction)));
      if (!c) {
        st |= TAV_E_NO_MEMORY;
        continue;
      }
      c->otherId = O->id;
      c->otherState = O->state;
      c->mvec = M;
      c->next = S->corrections;
      S->corrections = c;
      // From here on getMvec answers for this pair with the measurement instead of the global
      // motions.
      tav_Panorama4CorrespondenceManager_addCorrespondence(cm, S->id, O->id, &M);
    }
    S->state = 2;
    // The spacing is a power of two from 32 to 256, doubled until it reaches 1/32 of the longer
    // side: 4000 / 32 = 125 gives 128. The mesh extends beyond the frame by the longer side all
    // round, so 4000 x 3000 covers -4000..8000 by -4000..7000.
    const int32_t w = def->width, h = def->height, m = w > h ? w : h;
    int32_t spacing = 32;
    while (spacing < m / 32 && spacing < 256) spacing <<= 1;
    const int32_t rect[4] = {-m, -m, w + m, h + m};
    st |= tav_Panorama4WarpMesh_init(&S->mesh, rect, spacing);
    st |= tav_Panorama4Deformer_getWarpMesh(def, &S->mesh, S->id);
  }
  // Shots that were not enabled are marked done as well, so a later call does not measure them.
  for (int32_t i = 0; i < def->shots.size; ++i) shotsOf(def)[i].state = 1;
  g.basePyramid = keepBase;
  g.currentPyramid = keepCurrent;
  return st;
}

uint32_t tav_Panorama4Deformer_getWarpMesh(tav_Panorama4Deformer* def, tav_Panorama4WarpMesh* mesh, int32_t id) {
  if (!def || !mesh) return TAV_E_INVALID_ARG;
  Shot* S = findShot(def, id);
  if (!S) return TAV_OK;
  int32_t count = 0;
  for (Correction* c = S->corrections; c; c = c->next) ++count;
  Term* terms = nullptr;
  if (count > 0) {
    terms = static_cast<Term*>(tav_Heap2_malloc(def->heap, (uint32_t)(sizeof(Term) * count)));
    if (!terms) return TAV_E_NO_MEMORY;
  }
  const int32_t w = def->width, h = def->height;
  int32_t k = 0;
  for (Correction* c = S->corrections; c; c = c->next, ++k) {
    Term& t = terms[k];
    const Shot* O = findShot(def, c->otherId);
    tav_Mvec8Real si, P;
    tav_Mvec8Real_inv(&si, &S->mvec);
    tav_Mvec8Real_mult(&P, O ? &O->mvec : &S->mvec, &si);
    tav_Mvec8Real_inv(&t.back, &P);
    t.measured = c->mvec;
    tav_Mvec8Real_mult(&t.corr, &t.back, &c->mvec);
    t.otherMesh = O && O->mesh.nodes ? &O->mesh : nullptr;
    // O's centre seen from S. The factor 2 in dx and dy is also in length and cancels in weightOf.
    const int32_t cx = w / 2, cy = h / 2;
    int32_t tx = 0, ty = 0;
    tav_Mvec8Real_trans2D(&t.back, &tx, &ty, cx, cy);
    t.dx = 2.0 * (tx - cx);
    t.dy = 2.0 * (ty - cy);
    t.mx = (cx + tx) * 0.5;
    t.my = (cy + ty) * 0.5;
    t.length = std::sqrt(t.dx * t.dx + t.dy * t.dy) * (w < h ? w : h);
  }
  NodeContext ctx = {terms, count};
  // The terms are freed right after this, so the context must not be used once the mesh is set.
  const uint32_t st = tav_Panorama4WarpMesh_set(mesh, &ctx, nodeValue);
  tav_Heap2_free(def->heap, terms);
  return st;
}

}  // extern "C"
