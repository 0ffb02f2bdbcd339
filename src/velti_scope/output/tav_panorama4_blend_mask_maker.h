// Seams between the shots of the output image. Every shot keeps a reduced
// YUV 4:4:4 copy (the caller's pixels) and a blend mask of its size that
// starts at 128 (visible). For each shot and each earlier shot that overlaps
// it, a least-cost seam through the overlap (where the two differ least) is
// found and the later shot's mask falls to 0 beyond it with a soft edge, so
// that the earlier shot shows there. Masks only ever decrease.
#pragma once
#include <cstdint>

#include "foundation/tav_array_list.h"
#include "image/tav_image.h"
#include "velti_scope/output/tav_panorama4_correspondence_manager.h"

extern "C" {

struct tav_Panorama4BlendMaskEntry {
  tav_Environment* heap;
  uint32_t id;
  uint32_t processed;  // 1 once its seams are made
  tav_Image shot;      // format 29 over the caller's pixels (packed rows)
  tav_Image mask;      // format 56, owned; 128 visible .. 0 invisible
};

struct tav_Panorama4BlendMaskMaker {
  tav_Environment* heap;
  double scale;  // full-size frame coordinates to the reduced shots
  tav_Panorama4CorrespondenceManager* correspondenceManager;
  tav_ArrayList entries;  // tav_Panorama4BlendMaskEntry, in adding order
};

uint32_t tav_construct_Panorama4BlendMaskMaker(tav_Panorama4BlendMaskMaker* maker, tav_Environment* heap);
uint32_t tav_destruct_Panorama4BlendMaskMaker(tav_Panorama4BlendMaskMaker* maker);
uint32_t tav_Panorama4BlendMaskMaker_memClear(tav_Panorama4BlendMaskMaker* maker);
uint32_t tav_Panorama4BlendMaskMaker_init(tav_Panorama4BlendMaskMaker* maker,
                                          tav_Panorama4CorrespondenceManager* manager, double scale);
// A shot of another format than 29 gets an entry without images (id 0). No
// memory for the entry or its mask: 0x80000004 and no entry.
uint32_t tav_Panorama4BlendMaskMaker_addImage(tav_Panorama4BlendMaskMaker* maker, uint32_t id, tav_Image* shot);
// Seams of every entry not yet processed against every earlier entry that
// overlaps it by 1 % or more. A seam whose work images cannot be had is
// skipped (that mask stays) and 0x80000004 is ORed into the result.
uint32_t tav_Panorama4BlendMaskMaker_calc(tav_Panorama4BlendMaskMaker* maker);
// *mask: the first entry's mask with that id, or null.
uint32_t tav_Panorama4BlendMaskMaker_getMask(tav_Panorama4BlendMaskMaker* maker, tav_Image** mask, uint32_t id);
// Lowers i's mask beyond the seam between i (the later) and j.
uint32_t tav_Panorama4BlendMaskMaker_calcSeam(tav_Panorama4BlendMaskEntry* i, tav_Panorama4BlendMaskEntry* j,
                                              tav_Panorama4CorrespondenceManager* manager, double scale);
// Box filter of window samples along rows, then columns; formats 56 and 29
// (dst takes src's size and format). Window 0 copies.
uint32_t tav_Panorama4BlendMaskMaker_boxBlur(tav_Image* dst, const tav_Image* src, int32_t window);
// A 3x3 binomial smoothing that only raises: dst = max(dst, smooth(src));
// dst may be src. work: an INT32 image of at least width x height elements.
uint32_t tav_Panorama4BlendMaskMaker_smoothMask(uint8_t* dst, int32_t width, int32_t height, const uint8_t* src,
                                                tav_Image* work);

}  // extern "C"
