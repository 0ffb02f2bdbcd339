// Keeps the frames of the stored shots under their ids, or hands every
// request to a callback record. Modes: 1 keep nothing (get answers a 4 x 4
// placeholder that carries the frames' size), 2 keep the caller's pointer,
// 3 deep copy, 4 subsampled copy (dst(x, y) = src(ratio x, ratio y)).
// get and release take the arguments of the callbacks in the same order, so
// one manager can forward to another.
#pragma once
#include <cstdint>

#include "foundation/tav_array_list.h"
#include "foundation/tav_heap2.h"
#include "image/tav_image.h"

extern "C" {

enum : uint32_t {
  TAV_P4LIST_KEEP_NOTHING = 1u,
  TAV_P4LIST_KEEP_POINTER = 2u,
  TAV_P4LIST_DEEP_COPY = 3u,
  TAV_P4LIST_SUBSAMPLE = 4u,
};

typedef uint32_t (*tav_Panorama4GetImageFunc)(void* context, tav_Image** image, int32_t id);
typedef uint32_t (*tav_Panorama4EraseImageFunc)(void* context, int32_t id);
typedef uint32_t (*tav_Panorama4ReleaseImageFunc)(void* context, tav_Image* image, int32_t id);

struct tav_Panorama4ImageCallback {
  void* context;
  tav_Panorama4GetImageFunc getImage;
  tav_Panorama4EraseImageFunc eraseImage;
  tav_Panorama4ReleaseImageFunc releaseImage;
};

struct tav_Panorama4ImageListManager {
  void* context;
  tav_Panorama4GetImageFunc getImage;
  tav_Panorama4EraseImageFunc eraseImage;
  tav_Panorama4ReleaseImageFunc releaseImage;
  uint32_t mode;  // TAV_P4LIST_*; 0 before the owner sets one
  int32_t storedWidth, storedHeight;
  uint32_t storedFormat;
  int32_t subsampleRatio;
  tav_ArrayList idList;     // i32
  tav_ArrayList imageList;  // tav_Image*, entry k belongs to id k
  tav_Image dummyImage;
  tav_Environment* heap;
};

uint32_t tav_construct_Panorama4ImageListManager(tav_Panorama4ImageListManager* mgr, tav_Environment* heap);
uint32_t tav_destruct_Panorama4ImageListManager(tav_Panorama4ImageListManager* mgr);
uint32_t tav_Panorama4ImageListManager_init(tav_Panorama4ImageListManager* mgr);
uint32_t tav_Panorama4ImageListManager_clear(tav_Panorama4ImageListManager* mgr);
uint32_t tav_Panorama4ImageListManager_memClear(tav_Panorama4ImageListManager* mgr);
// No memory: 0x80000004 and nothing appended (both lists keep their length).
uint32_t tav_Panorama4ImageListManager_add(tav_Panorama4ImageListManager* mgr, int32_t id, const tav_Image* image);
uint32_t tav_Panorama4ImageListManager_get(void* mgr, tav_Image** image, int32_t id);
uint32_t tav_Panorama4ImageListManager_release(void* mgr, tav_Image* image, int32_t id);
uint32_t tav_Panorama4ImageListManager_erase(tav_Panorama4ImageListManager* mgr, int32_t id);
uint32_t tav_Panorama4ImageListManager_getImageIDList(tav_Panorama4ImageListManager* mgr, int32_t* count,
                                                      const int32_t** ids);

}  // extern "C"
