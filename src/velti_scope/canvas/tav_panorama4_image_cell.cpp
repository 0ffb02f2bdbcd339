// Cells, their render-info queues and the row iterators of the canvas.
#include "foundation/tav_memory.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/canvas/tav_panorama4_spin.h"

namespace {

// A block from the render-info allocator holding a copy of info, or a clear
// request for null.
tav_Panorama4ImageCellRenderInfo* newInfo(tav_Panorama4Image* canvas, const tav_Panorama4ImageCellRenderInfo* info) {
  // Both push methods get their blocks here and turn a null return into TAV_E_NO_MEMORY, leaving
  // the queue unchanged.
  auto* ri = static_cast<tav_Panorama4ImageCellRenderInfo*>(tav_Panorama4BlockAllocator_alloc(&canvas->renderInfoAlloc));
  if (!ri) return nullptr;
  // A zero-filled block has a null srcPlanes[0], which is what getRenderType reads as a clear
  // request.
  if (info)
    tav_custom_memcpy(ri, info, sizeof(*ri));
  else
    tav_custom_memset(ri, 0, sizeof(*ri));
  // The copied record may carry a link from wherever the caller had it, so the link is cut before
  // the block joins a queue.
  ri->next = nullptr;
  return ri;
}

}  // namespace

extern "C" {

uint32_t tav_Panorama4ImageCell_init(tav_Panorama4ImageCell* cell, int32_t x, int32_t y) {
  if (!cell) return TAV_E_INVALID_ARG;
  tav_custom_memset(cell, 0, sizeof(*cell));
  cell->x = x;
  cell->y = y;
  // The rectangle 0, 0, -1, -1 is empty, so blend returns without drawing until allocateImage
  // widens it to the whole cell.
  cell->validRect[2] = cell->validRect[3] = -1;
  for (uint32_t& m : cell->cornerMetric) m = TAV_P4CELL_NO_METRIC;
  return 0;
}

uint32_t tav_Panorama4ImageCell_allocateImage(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas) {
  if (!cell || !canvas) return TAV_E_INVALID_ARG;
  const int32_t n = canvas->cellSide;
  cell->validRect[0] = cell->validRect[1] = 0;
  cell->validRect[2] = cell->validRect[3] = n;
  // One heap block holds all three planes back to back, so only planes[0] is an address the heap
  // gave out; the other two are offsets into it.
  uint8_t* block = static_cast<uint8_t*>(tav_Heap2_malloc(canvas->heap, canvas->cellBytes));
  if (!block) {
    cell->planes[0] = nullptr;
    return TAV_E_NO_MEMORY;
  }
  cell->planes[0] = block;
  cell->planes[1] = block + canvas->planeBytes[0];
  cell->planes[2] = cell->planes[1] + canvas->planeBytes[1];
  for (int i = 0; i < 3; i++) cell->pitches[i] = canvas->cellPitches[i];
  // The clear request goes to the front, so that infos queued before the cell had memory are drawn
  // after the new block is cleared.
  return tav_Panorama4ImageCell_pushFrontRenderInfo(cell, canvas, nullptr);
}

uint32_t tav_Panorama4ImageCell_pushRenderInfo(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas,
                                               const tav_Panorama4ImageCellRenderInfo* info) {
  if (!cell || !canvas) return TAV_E_INVALID_ARG;
  tav_Panorama4ImageCellRenderInfo* ri = newInfo(canvas, info);
  if (!ri) return TAV_E_NO_MEMORY;
  // Walking the address of each link makes an empty queue the same case as a filled one. Appending
  // at the tail keeps the infos in drawing order, at a cost that grows with the queue's length.
  tav_Panorama4ImageCellRenderInfo** tail = &cell->renderInfos;
  while (*tail) tail = &(*tail)->next;
  *tail = ri;
  return 0;
}

uint32_t tav_Panorama4ImageCell_pushFrontRenderInfo(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas,
                                                    const tav_Panorama4ImageCellRenderInfo* info) {
  if (!cell || !canvas) return TAV_E_INVALID_ARG;
  tav_Panorama4ImageCellRenderInfo* ri = newInfo(canvas, info);
  if (!ri) return TAV_E_NO_MEMORY;
  // The new info is linked to the old head before it becomes the head; the other order would lose
  // the queue.
  ri->next = cell->renderInfos;
  cell->renderInfos = ri;
  return 0;
}

uint32_t tav_Panorama4ImageCell_clearRenderInfo(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas) {
  if (!cell || !canvas) return TAV_E_INVALID_ARG;
  uint32_t st = 0;
  for (tav_Panorama4ImageCellRenderInfo* ri = cell->renderInfos; ri;) {
    // The link is read before the block goes back, because the allocator may reuse its bytes. A
    // failing free does not stop the walk; its status is merged into the result.
    tav_Panorama4ImageCellRenderInfo* next = ri->next;
    st |= tav_Panorama4BlockAllocator_free(&canvas->renderInfoAlloc, ri);
    ri = next;
  }
  cell->renderInfos = nullptr;
  return st;
}

uint32_t tav_Panorama4ImageCellRenderInfo_initImage(tav_Panorama4ImageCellRenderInfo* info, const tav_Image* frame) {
  if (!info || !frame) return TAV_E_INVALID_ARG;
  // Only the plane addresses are taken, so the frame's pixels must stay valid until the info is
  // drawn. Weights, corners and the colour flag are left for the caller to set.
  info->srcPlanes[0] = frame->plane0;
  info->srcPlanes[1] = frame->plane1;
  info->srcPlanes[2] = frame->plane2;
  info->srcPitches[0] = frame->pitch0;
  info->srcPitches[1] = frame->pitch1;
  info->srcPitches[2] = frame->pitch2;
  info->srcRect[0] = info->srcRect[1] = 0;
  info->srcRect[2] = frame->width;
  info->srcRect[3] = frame->height;
  return 0;
}

uint32_t tav_Panorama4ImageCellIterator_init(tav_Panorama4ImageCellIterator* it, int32_t y) {
  if (!it) return TAV_E_INVALID_ARG;
  it->currentX = TAV_P4ITER_START;
  it->rowY = y;
  it->cell = nullptr;
  tav_AtomicInt32_init(&it->lock, 0);
  return 0;
}

uint32_t tav_Panorama4ImageCellIterator_copy(tav_Panorama4ImageCellIterator* dst,
                                             const tav_Panorama4ImageCellIterator* src) {
  if (!dst || !src) return TAV_E_INVALID_ARG;
  tav_custom_memcpy(dst, src, sizeof(*dst));
  return 0;
}

// Moves to the first cell of the row at or right of x, or to the last cell if there is none. With
// cells at 2, 5 and 9, standing on 9, a seek to 4 walks back to 5 and stays there, while a seek to
// 12 stays on 9. The caller must therefore compare the cell's x with currentX before taking it as
// a hit.
uint32_t tav_Panorama4ImageCellIterator_seek(tav_Panorama4ImageCellIterator* it, int32_t x) {
  if (!it) return TAV_E_INVALID_ARG;
  it->currentX = x;
  tav_Panorama4ImageCell* c = it->cell;
  if (!c) return 0;
  while (c->prev && c->prev->x >= x) c = c->prev;
  if (x == TAV_P4ITER_START)
    while (c->prev) c = c->prev;
  while (c->x < x && c->next) c = c->next;
  it->cell = c;
  return 0;
}

uint32_t tav_Panorama4ImageCellIterator_next(tav_Panorama4ImageCellIterator* it) {
  if (!it) return TAV_E_INVALID_ARG;
  // The sum is made on unsigned values, so stepping past the largest int32_t wraps instead of
  // being undefined.
  it->currentX = tav_p4_add32(it->currentX, 1);
  tav_Panorama4ImageCell* c = it->cell;
  // The cell moves only once currentX has passed it. With cells at 2 and 5, the step to 3 moves on
  // to 5, and the steps to 4 and 5 leave it there, so gaps in the row cost no walking.
  if (c && it->currentX > c->x)
    while (c->next && it->currentX > c->x) c = c->next;
  it->cell = c;
  return 0;
}

uint32_t tav_Panorama4ImageCellIterator_lock(tav_Panorama4ImageCellIterator* it) {
  if (!it) return TAV_E_INVALID_ARG;
  // The lock is not recursive: a thread that takes it twice spins forever.
  tav_p4_spinLock(&it->lock);
  return 0;
}

uint32_t tav_Panorama4ImageCellIterator_unlock(tav_Panorama4ImageCellIterator* it) {
  if (!it) return TAV_E_INVALID_ARG;
  // Call this only while holding the lock, since the swap waits until the word is 1.
  tav_p4_spinUnlock(&it->lock);
  return 0;
}

}  // extern "C"
