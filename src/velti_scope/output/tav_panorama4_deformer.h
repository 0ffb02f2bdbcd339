// Local warps that bend each shot of the output image towards the shots it
// overlaps. Every new shot is measured again against each earlier shot that
// overlaps it by 10 % or more with the soft gyro, on pyramids kept from
// addImage and seeded with the motion the global motions imply; every
// successful measurement becomes a pair correction of the shot and a pair
// record of the correspondence manager. A shot's warp mesh (its own frame
// coordinates to corrected positions, whole pixels) moves every node towards
// where the measurements put it, most strongly on the side facing the other
// shot.
#pragma once
#include <cstdint>

#include "foundation/tav_array_list.h"
#include "image/tav_image.h"
#include "softgyro/tav_softgyro.h"
#include "velti_scope/output/tav_panorama4_correspondence_manager.h"
#include "velti_scope/projection/tav_panorama4_warp_mesh.h"

extern "C" {

struct tav_Panorama4DeformerCorrection {
  int32_t otherId;
  uint32_t otherState;  // stored only
  tav_Mvec8Real mvec;   // measured motion from this shot to the other
  tav_Panorama4DeformerCorrection* next;
};

struct tav_Panorama4DeformerShot {
  int32_t id;
  uint32_t state;  // 0 new, 2 mesh built in the current calc, 1 done
  int32_t levels;
  tav_Mvec8Real mvec;  // global motion with calibration
  tav_Panorama4DeformerCorrection* corrections;  // newest first
  tav_Image* pyramid;                            // levels owned images
  tav_Panorama4WarpMesh mesh;
  tav_Environment* heap;
};

struct tav_Panorama4Deformer {
  tav_Environment* heap;
  tav_SoftGyro softGyro;
  tav_Panorama4CorrespondenceManager* correspondenceManager;
  tav_ArrayList shots;    // tav_Panorama4DeformerShot
  tav_ArrayList enabled;  // i32 per shot
  int32_t width, height;
};

uint32_t tav_construct_Panorama4Deformer(tav_Panorama4Deformer* def, tav_Environment* heap);
uint32_t tav_destruct_Panorama4Deformer(tav_Panorama4Deformer* def);
uint32_t tav_Panorama4Deformer_memClear(tav_Panorama4Deformer* def);
uint32_t tav_Panorama4Deformer_init(tav_Panorama4Deformer* def, tav_Panorama4CorrespondenceManager* manager);
uint32_t tav_Panorama4Deformer_addImage(tav_Panorama4Deformer* def, int32_t id, tav_Image* frame);
uint32_t tav_Panorama4Deformer_calcDeform(tav_Panorama4Deformer* def);
// Fills the initialised mesh with the shot's warp; an unknown id leaves it.
uint32_t tav_Panorama4Deformer_getWarpMesh(tav_Panorama4Deformer* def, tav_Panorama4WarpMesh* mesh, int32_t id);

}  // extern "C"
