/*
 * Holds two lists, one of shots with their global motion and calibration and one of measured pair
 * motions, and answers from them how one shot lies relative to another. Shot queries go through
 * findShot, while getMvec looks at the pair records first and derives the motion from the shots if
 * none fits; calcOverlapRatio and getWarpMesh build on getMvec. memClear empties both lists and
 * releases the meshes the shots own, and both init and destruct run through it. Nothing here takes
 * a lock, so threads that share a manager must take turns outside it.
 */
#include "velti_scope/output/tav_panorama4_correspondence_manager.h"

#include "foundation/tav_array_list_steps.h"
#include "foundation/tav_memory.h"
#include "foundation/tav_status.h"
#include "velti_scope/projection/tav_panorama4_util.h"

namespace {

using Shot = tav_Panorama4CorrespondenceShot;
using Pair = tav_Panorama4CorrespondencePair;

// Scans from the front, and add does not check for duplicates, so of two shots with the same id
// the one registered first answers. The pointer leads into the list's storage and should not be
// kept across an add or a clear.
Shot* findShot(tav_Panorama4CorrespondenceManager* mgr, int32_t id) {
  Shot* s = static_cast<Shot*>(mgr->shots.data);
  for (int32_t k = 0; k < mgr->shots.size; ++k)
    if (s[k].id == id) return &s[k];
  return nullptr;
}

// Takes the address of the owning pointer so that it can be nulled, which makes a second release
// do nothing. The mesh is destructed before its block is freed, because the free alone would not
// reach what the mesh holds.
void releaseMesh(tav_Environment* heap, tav_Panorama4WarpMesh** mesh) {
  if (!*mesh) return;
  tav_destruct_Panorama4WarpMesh(*mesh);
  tav_Heap2_free(heap, *mesh);
  *mesh = nullptr;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Panorama4CorrespondenceManager(tav_Panorama4CorrespondenceManager* mgr, tav_Environment* heap) {
  if (!mgr) return TAV_E_INVALID_ARG;
  tav_custom_memset(mgr, 0, sizeof(*mgr));
  mgr->heap = heap;
  uint32_t st = tav_construct_ArrayList(&mgr->shots, heap, sizeof(Shot));
  return st | tav_construct_ArrayList(&mgr->pairs, heap, sizeof(Pair));
}

uint32_t tav_destruct_Panorama4CorrespondenceManager(tav_Panorama4CorrespondenceManager* mgr) {
  if (!mgr) return TAV_E_INVALID_ARG;
  // Meshes set by updateWarpMesh go too, so that nothing outlives the record.
  uint32_t st = tav_Panorama4CorrespondenceManager_memClear(mgr);
  st |= tav_destruct_ArrayList(&mgr->shots);
  return st | tav_destruct_ArrayList(&mgr->pairs);
}

uint32_t tav_Panorama4CorrespondenceManager_memClear(tav_Panorama4CorrespondenceManager* mgr) {
  if (!mgr) return TAV_E_INVALID_ARG;
  Shot* s = static_cast<Shot*>(mgr->shots.data);
  // The records hold the owning pointers to the meshes, so these must go before the list is
  // cleared.
  for (int32_t k = 0; k < mgr->shots.size; ++k) {
    releaseMesh(mgr->heap, &s[k].warpMesh);
    releaseMesh(mgr->heap, &s[k].inverseWarpMesh);
  }
  uint32_t st = tav_ArrayList_clear(&mgr->shots);
  return st | tav_ArrayList_clear(&mgr->pairs);
}

// Drops all shots and pairs registered so far, so it has to come before the first add. The size is
// the frame that calcOverlapRatio measures on.
uint32_t tav_Panorama4CorrespondenceManager_init(tav_Panorama4CorrespondenceManager* mgr, int32_t width, int32_t height,
                                                 int32_t param, double aov) {
  if (!mgr) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4CorrespondenceManager_memClear(mgr);
  mgr->width = width;
  mgr->height = height;
  mgr->param = param;
  mgr->aov = aov;
  return st;
}

uint32_t tav_Panorama4CorrespondenceManager_add(tav_Panorama4CorrespondenceManager* mgr, int32_t id,
                                                const tav_Mvec8Real* global) {
  if (!mgr || !global) return TAV_E_INVALID_ARG;
  // A failed growth would empty the list and lose every shot in it.
  if (tav_failed(tav_list::reserveOne(&mgr->shots))) return TAV_E_NO_MEMORY;
  Shot s;
  // The zero fill leaves both mesh pointers null, which releaseMesh depends on for a shot that
  // never received a mesh.
  tav_custom_memset(&s, 0, sizeof(s));
  s.heap = mgr->heap;
  s.id = id;
  s.globalMvec = *global;
  tav_Mvec8Real_setIdentity(&s.calibratedMvec);
  return tav_ArrayList_add(&mgr->shots, &s);
}

// The ids are not checked against the shot list, so a pair may be recorded before its shots. A
// repeated pair is appended beside the older record, and getMvec then finds the newer one first.
uint32_t tav_Panorama4CorrespondenceManager_addCorrespondence(tav_Panorama4CorrespondenceManager* mgr, int32_t id1,
                                                              int32_t id2, const tav_Mvec8Real* mvec) {
  if (!mgr || !mvec) return TAV_E_INVALID_ARG;
  if (tav_failed(tav_list::reserveOne(&mgr->pairs))) return TAV_E_NO_MEMORY;
  Pair p;
  tav_custom_memset(&p, 0, sizeof(p));
  p.id1 = id1;
  p.id2 = id2;
  p.mvec = *mvec;
  return tav_ArrayList_add(&mgr->pairs, &p);
}

// Changes the global motion alone. Where a pair record exists, getMvec keeps answering with the
// record and does not notice the new value.
uint32_t tav_Panorama4CorrespondenceManager_updateMvec(tav_Panorama4CorrespondenceManager* mgr, int32_t id,
                                                       const tav_Mvec8Real* mvec) {
  if (!mgr || !mvec) return TAV_E_INVALID_ARG;
  Shot* s = findShot(mgr, id);
  if (!s) return TAV_ERROR;
  s->globalMvec = *mvec;
  return TAV_OK;
}

uint32_t tav_Panorama4CorrespondenceManager_updateCalibratedMvec(tav_Panorama4CorrespondenceManager* mgr, int32_t id,
                                                                 const tav_Mvec8Real* mvec) {
  if (!mgr || !mvec) return TAV_E_INVALID_ARG;
  Shot* s = findShot(mgr, id);
  if (!s) return TAV_ERROR;
  s->calibratedMvec = *mvec;
  return TAV_OK;
}

uint32_t tav_Panorama4CorrespondenceManager_getGlobalMvec(tav_Panorama4CorrespondenceManager* mgr, tav_Mvec8Real* out,
                                                          int32_t id, uint32_t withCalibration) {
  if (!mgr || !out) return TAV_E_INVALID_ARG;
  Shot* s = findShot(mgr, id);
  if (!s) return TAV_ERROR;
  *out = s->globalMvec;
  // The global motion is applied first and the calibration after it. out is the right operand and
  // the result at once, so tav_Mvec8Real_mult has to allow that overlap.
  if (withCalibration) return tav_Mvec8Real_mult(out, &s->calibratedMvec, out);
  return TAV_OK;
}

uint32_t tav_Panorama4CorrespondenceManager_getCalibratedMvec(tav_Panorama4CorrespondenceManager* mgr,
                                                              tav_Mvec8Real* out, int32_t id) {
  if (!mgr || !out) return TAV_E_INVALID_ARG;
  Shot* s = findShot(mgr, id);
  if (!s) return TAV_ERROR;
  *out = s->calibratedMvec;
  return TAV_OK;
}

uint32_t tav_Panorama4CorrespondenceManager_getMvec(tav_Panorama4CorrespondenceManager* mgr, tav_Mvec8Real* out,
                                                    int32_t id1, int32_t id2) {
  if (!mgr || !out) return TAV_E_INVALID_ARG;
  const Pair* p = static_cast<const Pair*>(mgr->pairs.data);
  // Runs from the newest record to the oldest and accepts either direction. With (1, 2, A)
  // recorded and (2, 1, B) after it, a query for 1 to 2 gives the inverse of B.
  for (int32_t k = mgr->pairs.size - 1; k >= 0; --k) {
    if (p[k].id1 == id1 && p[k].id2 == id2) {
      *out = p[k].mvec;
      return TAV_OK;
    }
    if (p[k].id1 == id2 && p[k].id2 == id1) {
      tav_Mvec8Real_inv(out, &p[k].mvec);
      return TAV_OK;
    }
  }
  Shot* s1 = findShot(mgr, id1);
  Shot* s2 = findShot(mgr, id2);
  // out is still untouched here; calcOverlapRatio and getWarpMesh rely on this by presetting it to
  // identity.
  if (!s1 || !s2) return TAV_ERROR;
  tav_Mvec8Real t1, t2, t1i;
  tav_Mvec8Real_mult(&t1, &s1->calibratedMvec, &s1->globalMvec);
  tav_Mvec8Real_mult(&t2, &s2->calibratedMvec, &s2->globalMvec);
  // Each product leads from the base frame to its shot, so going back through the first and on
  // through the second joins the two. For plain shifts of 10 and 25, point 10 of shot 1 returns to
  // 0 and lands on 25, a motion of 15.
  tav_Mvec8Real_inv(&t1i, &t1);
  tav_Mvec8Real_mult(out, &t2, &t1i);
  return TAV_OK;
}

uint32_t tav_Panorama4CorrespondenceManager_calcOverlapRatio(tav_Panorama4CorrespondenceManager* mgr, double* ratio,
                                                             int32_t id1, int32_t id2) {
  if (!mgr || !ratio) return TAV_E_INVALID_ARG;
  tav_Mvec8Real m;
  tav_Mvec8Real_setIdentity(&m);
  tav_Panorama4CorrespondenceManager_getMvec(mgr, &m, id1, id2);
  tav_Panorama4Util_calcOverlapRatio(ratio, &m, mgr->width, mgr->height);
  return TAV_OK;
}

uint32_t tav_Panorama4CorrespondenceManager_getWarpMesh(tav_Panorama4CorrespondenceManager* mgr,
                                                        tav_Panorama4WarpMesh* mesh, int32_t id1, int32_t id2) {
  if (!mgr || !mesh) return TAV_E_INVALID_ARG;
  tav_Mvec8Real m;
  tav_Mvec8Real_setIdentity(&m);
  tav_Panorama4CorrespondenceManager_getMvec(mgr, &m, id1, id2);
  tav_Panorama4WarpMesh_setMvec(mesh, m.m, 0);
  return TAV_OK;
}

uint32_t tav_Panorama4CorrespondenceManager_updateWarpMesh(tav_Panorama4CorrespondenceManager* mgr, int32_t id,
                                                           const tav_Panorama4WarpMesh* mesh) {
  if (!mgr || !mesh) return TAV_E_INVALID_ARG;
  Shot* s = findShot(mgr, id);
  if (!s) return TAV_ERROR;
  // Both pointers are null from here until the two new meshes are complete, so a shot holds a mesh
  // together with its inverse or neither of them.
  releaseMesh(mgr->heap, &s->warpMesh);
  releaseMesh(mgr->heap, &s->inverseWarpMesh);
  auto* a = static_cast<tav_Panorama4WarpMesh*>(tav_Heap2_malloc(mgr->heap, sizeof(tav_Panorama4WarpMesh)));
  auto* b = static_cast<tav_Panorama4WarpMesh*>(tav_Heap2_malloc(mgr->heap, sizeof(tav_Panorama4WarpMesh)));
  if (!a || !b) {
    tav_Heap2_free(mgr->heap, a);
    tav_Heap2_free(mgr->heap, b);
    return TAV_OK;
  }
  tav_construct_Panorama4WarpMesh(a, mgr->heap);
  tav_construct_Panorama4WarpMesh(b, mgr->heap);
  tav_Panorama4WarpMesh_copy(a, mesh);
  // The inverse is defined over the area the forward mesh maps to, so its rectangle can be taken
  // only after the copy has filled a. It shares the node spacing of a.
  int32_t r[4];
  tav_Panorama4WarpMesh_getDstBoundingRect(a, r);
  tav_Panorama4WarpMesh_init(b, r, a->spacing);
  tav_Panorama4WarpMesh_inv(b, a);
  s->warpMesh = a;
  s->inverseWarpMesh = b;
  return TAV_OK;
}

uint32_t tav_Panorama4CorrespondenceManager_getGlobalWarpMesh(tav_Panorama4CorrespondenceManager* mgr,
                                                              tav_Panorama4WarpMesh*, int32_t id) {
  if (!mgr) return TAV_E_INVALID_ARG;
  return findShot(mgr, id) ? TAV_E_UNSUPPORTED : TAV_ERROR;
}

}  // extern "C"
