// Removes brightness and colour steps between overlapping shots of the
// output image. Works on the reduced YUV 4:4:4 copies of the shots: every
// shot gets a colour-correction map (three INT32 planes at the reduced size,
// the correction of each channel in Q15, 32768 = one level), built in ten
// rounds in which every shot being corrected compares its corrected pixels
// with those of each overlapping shot, turns the robust differences into a
// smooth field and adds it to its map. A calc corrects the shots added since
// the previous one against all shots; shots corrected before stay fixed.
#pragma once
#include <cstdint>

#include "foundation/tav_array_list.h"
#include "foundation/tav_atomic.h"
#include "foundation/tav_parallel_executor.h"
#include "image/tav_image.h"
#include "velti_scope/output/tav_panorama4_correspondence_manager.h"

extern "C" {

struct tav_Panorama4ColorCorrectorShot {
  tav_Environment* heap;
  int32_t blockFactor;
  int32_t id;
  uint32_t state;           // 0 new, 1 done
  tav_Image workImage;      // view of the pixels given to addImage, rewritten every round
  tav_Image originalImage;  // own copy of those pixels
  tav_Image fullImage;      // empty
  tav_Image sums[3];        // one round's packed difference sums (INT32), only during a round
  tav_Image map[3];         // Q15 corrections of Y, U, V (INT32)
  tav_AtomicInt32* lockWord;
};

struct tav_Panorama4ColorCorrector {
  tav_Environment* heap;
  int32_t method;  // 0; calc refuses others
  tav_ArrayList shots;  // tav_Panorama4ColorCorrectorShot, in adding order
  double reductionRatio;  // full frame size / reduced size
  int32_t blockFactor;    // 0
  tav_Panorama4CorrespondenceManager* correspondenceManager;
  tav_AtomicInt32 lock;  // guards the correspondence manager from pool tasks
};

uint32_t tav_construct_Panorama4ColorCorrector(tav_Panorama4ColorCorrector* cc, tav_Environment* heap);
uint32_t tav_destruct_Panorama4ColorCorrector(tav_Panorama4ColorCorrector* cc);
uint32_t tav_Panorama4ColorCorrector_memClear(tav_Panorama4ColorCorrector* cc);
uint32_t tav_Panorama4ColorCorrector_init(tav_Panorama4ColorCorrector* cc,
                                          tav_Panorama4CorrespondenceManager* manager, double reductionRatio);
// The reduced image must stay alive and unmoved for the corrector's life;
// its pixels are rewritten by every calc. Another format than 29 gives a
// shot without pixels (it matches nothing, its map is empty).
uint32_t tav_Panorama4ColorCorrector_addImage(tav_Panorama4ColorCorrector* cc, int32_t id, tav_Image* reduced);
// Corrects the new shots on the pool (null: the calling thread), with the
// same result either way. 0x80000004 ORed in when a pair or a shot could not
// get its working memory (it is then left out of that round).
uint32_t tav_Panorama4ColorCorrector_calc(tav_Panorama4ColorCorrector* cc, tav_ParallelExecutor* pool);
// *maps: the shot's Y, U, V triple, or null when no shot has the id.
uint32_t tav_Panorama4ColorCorrector_getColorCorrectMap(tav_Panorama4ColorCorrector* cc, tav_Image** maps, int32_t id);

}  // extern "C"
