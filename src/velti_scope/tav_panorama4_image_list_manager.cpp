#include "velti_scope/tav_panorama4_image_list_manager.h"

#include <cstring>

#include "canvas_kernels/tav_panorama4_image_func.h"
#include "foundation/tav_array_list_steps.h"
#include "foundation/tav_status.h"

namespace {

int32_t findId(const tav_Panorama4ImageListManager* m, int32_t id) {
  const int32_t* ids = static_cast<const int32_t*>(m->idList.data);
  for (int32_t k = 0; k < m->idList.size; ++k)
    if (ids[k] == id) return k;
  return -1;
}

tav_Image* imageAt(const tav_Panorama4ImageListManager* m, int32_t k) {
  return static_cast<tav_Image* const*>(m->imageList.data)[k];
}

bool owns(uint32_t mode) { return mode == TAV_P4LIST_DEEP_COPY || mode == TAV_P4LIST_SUBSAMPLE; }

void freeImage(tav_Panorama4ImageListManager* m, tav_Image* img) {
  if (!img) return;
  tav_Image_init(img, 0, 0, nullptr, 255);
  tav_Heap2_free(m->heap, img);
}

uint32_t makeCopy(tav_Panorama4ImageListManager* m, const tav_Image* src, tav_Image** out) {
  *out = nullptr;
  auto* img = static_cast<tav_Image*>(tav_Heap2_malloc(m->heap, sizeof(tav_Image)));
  if (!img) return TAV_E_NO_MEMORY;
  uint32_t st = tav_construct_Image(img, m->heap);
  if (m->mode == TAV_P4LIST_DEEP_COPY) {
    st |= tav_Image_copy(img, src);
  } else {
    const int32_t r = m->subsampleRatio > 0 ? m->subsampleRatio : 1;
    Panorama4ImageFuncTable table;
    st |= tav_Panorama4ImageFunc_getFuncTable(&table, (int32_t)src->format, 0);
    if (!tav_failed(st)) st |= tav_Image_init(img, src->width / r, src->height / r, nullptr, src->format);
    if (!tav_failed(st)) st |= table.subsampleImage ? table.subsampleImage(img, src, r) : TAV_E_UNSUPPORTED;
    if (!tav_failed(st)) {
      m->storedWidth = img->width;
      m->storedHeight = img->height;
    }
  }
  if (tav_failed(st)) {
    freeImage(m, img);
    return st;
  }
  *out = img;
  return st;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Panorama4ImageListManager(tav_Panorama4ImageListManager* mgr, tav_Environment* heap) {
  if (!mgr) return TAV_E_INVALID_ARG;
  std::memset(mgr, 0, sizeof *mgr);
  mgr->heap = heap;
  uint32_t st = tav_construct_ArrayList(&mgr->idList, heap, sizeof(int32_t));
  st |= tav_construct_ArrayList(&mgr->imageList, heap, sizeof(tav_Image*));
  return st | tav_construct_Image(&mgr->dummyImage, heap);
}

uint32_t tav_destruct_Panorama4ImageListManager(tav_Panorama4ImageListManager* mgr) {
  if (!mgr) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4ImageListManager_memClear(mgr);
  st |= tav_destruct_ArrayList(&mgr->idList);
  st |= tav_destruct_ArrayList(&mgr->imageList);
  tav_Image_init(&mgr->dummyImage, 0, 0, nullptr, 255);
  return st;
}

uint32_t tav_Panorama4ImageListManager_init(tav_Panorama4ImageListManager* mgr) {
  return tav_Panorama4ImageListManager_clear(mgr);
}

uint32_t tav_Panorama4ImageListManager_clear(tav_Panorama4ImageListManager* mgr) {
  if (!mgr) return TAV_E_INVALID_ARG;
  if (mgr->mode < TAV_P4LIST_KEEP_NOTHING || mgr->mode > TAV_P4LIST_SUBSAMPLE) return TAV_E_INVALID_STATE;
  if (owns(mgr->mode))
    for (int32_t k = 0; k < mgr->imageList.size; ++k) freeImage(mgr, imageAt(mgr, k));
  uint32_t st = tav_ArrayList_clear(&mgr->idList);
  return st | tav_ArrayList_clear(&mgr->imageList);
}

uint32_t tav_Panorama4ImageListManager_memClear(tav_Panorama4ImageListManager* mgr) {
  if (!mgr) return TAV_E_INVALID_ARG;
  return mgr->mode != 0 ? tav_Panorama4ImageListManager_clear(mgr) : TAV_OK;
}

uint32_t tav_Panorama4ImageListManager_add(tav_Panorama4ImageListManager* mgr, int32_t id, const tav_Image* image) {
  if (!mgr || !image) return TAV_E_INVALID_ARG;
  if (mgr->mode < TAV_P4LIST_KEEP_NOTHING || mgr->mode > TAV_P4LIST_SUBSAMPLE) return TAV_E_INVALID_STATE;
  if (mgr->storedWidth < 1) {
    mgr->storedWidth = image->width;
    mgr->storedHeight = image->height;
    mgr->storedFormat = image->format;
  }
  // Room in both lists first: entry k of the two always belong together.
  if (tav_failed(tav_list::reserveOne(&mgr->idList)) || tav_failed(tav_list::reserveOne(&mgr->imageList)))
    return TAV_E_NO_MEMORY;
  tav_Image* kept = nullptr;
  uint32_t st = TAV_OK;
  if (mgr->mode == TAV_P4LIST_KEEP_POINTER) {
    kept = const_cast<tav_Image*>(image);
  } else if (owns(mgr->mode)) {
    st = makeCopy(mgr, image, &kept);
    if (tav_failed(st)) return st;
  }
  st |= tav_ArrayList_add(&mgr->idList, &id);
  return st | tav_ArrayList_add(&mgr->imageList, &kept);
}

uint32_t tav_Panorama4ImageListManager_get(void* context, tav_Image** image, int32_t id) {
  auto* mgr = static_cast<tav_Panorama4ImageListManager*>(context);
  if (!mgr || !image) return TAV_E_INVALID_ARG;
  if (mgr->getImage) return mgr->getImage(mgr->context, image, id);
  const int32_t k = findId(mgr, id);
  if (k < 0) return TAV_ERROR;
  switch (mgr->mode) {
    case TAV_P4LIST_KEEP_NOTHING:
      if (!mgr->dummyImage.plane0) {
        const uint32_t st = tav_Image_init(&mgr->dummyImage, 4, 4, nullptr, mgr->storedFormat);
        if (tav_failed(st)) return st;
      }
      // Carries the size of the frames, not their pixels.
      mgr->dummyImage.width = mgr->storedWidth;
      mgr->dummyImage.height = mgr->storedHeight;
      *image = &mgr->dummyImage;
      return TAV_OK;
    case TAV_P4LIST_KEEP_POINTER:
    case TAV_P4LIST_DEEP_COPY:
    case TAV_P4LIST_SUBSAMPLE:
      *image = imageAt(mgr, k);
      return TAV_OK;
    default:
      return TAV_E_INVALID_STATE;
  }
}

uint32_t tav_Panorama4ImageListManager_release(void* context, tav_Image* image, int32_t id) {
  auto* mgr = static_cast<tav_Panorama4ImageListManager*>(context);
  if (!mgr) return TAV_E_INVALID_ARG;
  if (mgr->releaseImage) return mgr->releaseImage(mgr->context, image, id);
  return mgr->mode >= TAV_P4LIST_KEEP_NOTHING && mgr->mode <= TAV_P4LIST_SUBSAMPLE ? TAV_OK : TAV_E_INVALID_STATE;
}

uint32_t tav_Panorama4ImageListManager_erase(tav_Panorama4ImageListManager* mgr, int32_t id) {
  if (!mgr) return TAV_E_INVALID_ARG;
  const int32_t k = findId(mgr, id);
  if (k < 0) return TAV_ERROR;
  uint32_t st = tav_list::eraseInPlace(&mgr->idList, k);
  if (mgr->eraseImage) {
    st |= mgr->eraseImage(mgr->context, id);
  } else if (owns(mgr->mode)) {
    freeImage(mgr, imageAt(mgr, k));
  } else if (mgr->mode != TAV_P4LIST_KEEP_NOTHING && mgr->mode != TAV_P4LIST_KEEP_POINTER) {
    return st | TAV_E_INVALID_STATE;
  }
  return st | tav_list::eraseInPlace(&mgr->imageList, k);
}

uint32_t tav_Panorama4ImageListManager_getImageIDList(tav_Panorama4ImageListManager* mgr, int32_t* count,
                                                      const int32_t** ids) {
  if (!mgr || !count || !ids) return TAV_E_INVALID_ARG;
  *count = mgr->idList.size;
  *ids = static_cast<const int32_t*>(mgr->idList.data);
  return TAV_OK;
}

}  // extern "C"
