// The register of shot geometry while the output image is made: every shot's
// global motion (base frame to shot frame, output-size pixels) with an
// optional calibration applied after it, and measured pair motions that take
// precedence over what the global motions imply.
#pragma once
#include <cstdint>

#include "foundation/tav_array_list.h"
#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"
#include "velti_scope/projection/tav_panorama4_warp_mesh.h"

extern "C" {

struct tav_Panorama4CorrespondenceShot {
  tav_Environment* heap;
  int32_t id;
  tav_Mvec8Real globalMvec;
  tav_Mvec8Real calibratedMvec;  // identity when registered
  tav_Panorama4WarpMesh* warpMesh;         // owned, null when registered
  tav_Panorama4WarpMesh* inverseWarpMesh;  // owned
};

// mvec maps points of shot id1 to points of shot id2.
struct tav_Panorama4CorrespondencePair {
  int32_t id1;
  int32_t id2;
  tav_Mvec8Real mvec;
};

struct tav_Panorama4CorrespondenceManager {
  tav_Environment* heap;
  int32_t width, height;  // frame size of the overlap ratios
  int32_t param;          // stored only
  double aov;             // stored only
  tav_ArrayList shots;    // tav_Panorama4CorrespondenceShot, registration order
  tav_ArrayList pairs;    // tav_Panorama4CorrespondencePair, registration order
};

// Ids that are not registered give 0x80000000.
uint32_t tav_construct_Panorama4CorrespondenceManager(tav_Panorama4CorrespondenceManager* mgr, tav_Environment* heap);
uint32_t tav_destruct_Panorama4CorrespondenceManager(tav_Panorama4CorrespondenceManager* mgr);
uint32_t tav_Panorama4CorrespondenceManager_memClear(tav_Panorama4CorrespondenceManager* mgr);
uint32_t tav_Panorama4CorrespondenceManager_init(tav_Panorama4CorrespondenceManager* mgr, int32_t width, int32_t height,
                                                 int32_t param, double aov);
uint32_t tav_Panorama4CorrespondenceManager_add(tav_Panorama4CorrespondenceManager* mgr, int32_t id,
                                                const tav_Mvec8Real* global);
uint32_t tav_Panorama4CorrespondenceManager_addCorrespondence(tav_Panorama4CorrespondenceManager* mgr, int32_t id1,
                                                              int32_t id2, const tav_Mvec8Real* mvec);
uint32_t tav_Panorama4CorrespondenceManager_updateMvec(tav_Panorama4CorrespondenceManager* mgr, int32_t id,
                                                       const tav_Mvec8Real* mvec);
uint32_t tav_Panorama4CorrespondenceManager_updateCalibratedMvec(tav_Panorama4CorrespondenceManager* mgr, int32_t id,
                                                                 const tav_Mvec8Real* mvec);
// withCalibration non-zero: calibrated x global.
uint32_t tav_Panorama4CorrespondenceManager_getGlobalMvec(tav_Panorama4CorrespondenceManager* mgr, tav_Mvec8Real* out,
                                                          int32_t id, uint32_t withCalibration);
uint32_t tav_Panorama4CorrespondenceManager_getCalibratedMvec(tav_Panorama4CorrespondenceManager* mgr,
                                                              tav_Mvec8Real* out, int32_t id);
// Shot id1 to shot id2: the newest pair record of the two (inverted when
// registered the other way round), else T2 x T1^-1 of the calibrated globals.
uint32_t tav_Panorama4CorrespondenceManager_getMvec(tav_Panorama4CorrespondenceManager* mgr, tav_Mvec8Real* out,
                                                    int32_t id1, int32_t id2);
uint32_t tav_Panorama4CorrespondenceManager_calcOverlapRatio(tav_Panorama4CorrespondenceManager* mgr, double* ratio,
                                                             int32_t id1, int32_t id2);
uint32_t tav_Panorama4CorrespondenceManager_getWarpMesh(tav_Panorama4CorrespondenceManager* mgr,
                                                        tav_Panorama4WarpMesh* mesh, int32_t id1, int32_t id2);
uint32_t tav_Panorama4CorrespondenceManager_updateWarpMesh(tav_Panorama4CorrespondenceManager* mgr, int32_t id,
                                                           const tav_Panorama4WarpMesh* mesh);
uint32_t tav_Panorama4CorrespondenceManager_getGlobalWarpMesh(tav_Panorama4CorrespondenceManager* mgr,
                                                              tav_Panorama4WarpMesh* mesh, int32_t id);

}  // extern "C"
