// The tiled panorama canvas: cells created on demand in rows keyed by cell y,
// each row guarded by its iterator's spin lock, the row map by the canvas
// lock (always canvas before row), and the fixed-size block allocator that
// recycles cells, render infos and coverage blocks. Records are in
// canvas_kernels/tav_panorama4_image_records.h.
#pragma once
#include <cstdint>

#include "canvas_kernels/tav_panorama4_image_func.h"
#include "canvas_kernels/tav_panorama4_image_records.h"
#include "image/tav_image.h"

extern "C" {

// Lookup statuses (an out-parameter beside the returned status).
enum : uint32_t {
  TAV_P4LOOKUP_FOUND = 0,      // found or created
  TAV_P4LOOKUP_ABSENT = 1,     // absent, creation not asked for
  TAV_P4LOOKUP_CLIPPED = 2,    // outside the clip rectangle
  TAV_P4LOOKUP_TOO_LARGE = 3,  // beyond the maximum extent
  TAV_P4LOOKUP_NO_MEMORY = 4,  // no block for the cell
};

// Cell x of an iterator that stands nowhere yet; seeking to it goes to the first cell.
enum : int32_t { TAV_P4ITER_START = (int32_t)0xC0000000 };

// Cells.
uint32_t tav_Panorama4ImageCell_init(tav_Panorama4ImageCell* cell, int32_t x, int32_t y);
// Gives the cell its own pixel block and queues a clear request at the front.
uint32_t tav_Panorama4ImageCell_allocateImage(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas);
// Copies info (null: a clear request) into a block and queues it at the tail / head.
uint32_t tav_Panorama4ImageCell_pushRenderInfo(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas,
                                               const tav_Panorama4ImageCellRenderInfo* info);
uint32_t tav_Panorama4ImageCell_pushFrontRenderInfo(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas,
                                                    const tav_Panorama4ImageCellRenderInfo* info);
uint32_t tav_Panorama4ImageCell_clearRenderInfo(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas);

// Source planes, pitches and rectangle (0, 0, width, height) from a frame.
uint32_t tav_Panorama4ImageCellRenderInfo_initImage(tav_Panorama4ImageCellRenderInfo* info,
                                                    const tav_Image* frame);

// Row iterators.
uint32_t tav_Panorama4ImageCellIterator_init(tav_Panorama4ImageCellIterator* it, int32_t y);
uint32_t tav_Panorama4ImageCellIterator_copy(tav_Panorama4ImageCellIterator* dst,
                                             const tav_Panorama4ImageCellIterator* src);
uint32_t tav_Panorama4ImageCellIterator_seek(tav_Panorama4ImageCellIterator* it, int32_t x);
uint32_t tav_Panorama4ImageCellIterator_next(tav_Panorama4ImageCellIterator* it);
uint32_t tav_Panorama4ImageCellIterator_lock(tav_Panorama4ImageCellIterator* it);
uint32_t tav_Panorama4ImageCellIterator_unlock(tav_Panorama4ImageCellIterator* it);
// The cell at the iterator's current x, created when asked for; the caller
// holds the row's lock.
uint32_t tav_Panorama4ImageCellIterator_getCell(tav_Panorama4ImageCellIterator* it, tav_Panorama4ImageCell** cell,
                                                uint32_t* lookup, tav_Panorama4Image* canvas, uint32_t create);

// Block allocator.
uint32_t tav_construct_Panorama4BlockAllocator(tav_Panorama4BlockAllocator* alloc, tav_Environment* heap);
uint32_t tav_destruct_Panorama4BlockAllocator(tav_Panorama4BlockAllocator* alloc);
uint32_t tav_Panorama4BlockAllocator_init(tav_Panorama4BlockAllocator* alloc, uint32_t elementSize,
                                          uint32_t perChunk, int32_t maxChunks);
void* tav_Panorama4BlockAllocator_alloc(tav_Panorama4BlockAllocator* alloc);
uint32_t tav_Panorama4BlockAllocator_free(tav_Panorama4BlockAllocator* alloc, void* element);
// Drops every chunk; only when no other thread uses the allocator.
uint32_t tav_Panorama4BlockAllocator_freeAll(tav_Panorama4BlockAllocator* alloc);

// Canvas.
uint32_t tav_construct_Panorama4Image(tav_Panorama4Image* canvas, tav_Environment* heap);
uint32_t tav_destruct_Panorama4Image(tav_Panorama4Image* canvas);
uint32_t tav_Panorama4Image_init(tav_Panorama4Image* canvas, int32_t cellSide, uint32_t format,
                                 uint32_t externalPixels);
uint32_t tav_Panorama4Image_memClear(tav_Panorama4Image* canvas);
uint32_t tav_Panorama4Image_lock(tav_Panorama4Image* canvas);
uint32_t tav_Panorama4Image_unlock(tav_Panorama4Image* canvas);
// The row of canvas pixel row y positioned at canvas column x, returned
// locked (unlock with tav_Panorama4ImageCellIterator_unlock); null with a
// lookup status when there is none.
uint32_t tav_Panorama4Image_getCellIterator(tav_Panorama4Image* canvas, tav_Panorama4ImageCellIterator** it,
                                            uint32_t* lookup, int32_t x, int32_t y, uint32_t create);
// The cell holding canvas pixel (x, y); the row is unlocked again.
uint32_t tav_Panorama4Image_getCell(tav_Panorama4Image* canvas, tav_Panorama4ImageCell** cell, uint32_t* lookup,
                                    int32_t x, int32_t y, uint32_t create);
uint32_t tav_Panorama4Image_clear(tav_Panorama4Image* canvas);
// Lays cells over image, whose pixel (0, 0) is canvas pixel (originX,
// originY); with renderNow the covered part of the image is blackened.
uint32_t tav_Panorama4Image_setOutputImage(tav_Panorama4Image* canvas, tav_Image* image, int32_t originX,
                                           int32_t originY, uint32_t renderNow);
int32_t tav_Panorama4Image_compareKey(const void* a, const void* b);

}  // extern "C"
